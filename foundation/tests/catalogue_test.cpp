/*
 * Checks the table of user-visible texts that MessageCatalogue returns: how many entries it has,
 * that keys are distinct, which entry stands at which index, and how escapes and translation
 * behave. An entry pairs a key, which may be empty, with a pointer to a global string, so the
 * tests can compare that string through the table or through its own name. TranslateMessages
 * overwrites those shared strings in place. The translation test therefore saves the texts first
 * and puts them back at the end, because the other tests expect the English wording.
 */
#include "foundation/messagetexts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

TEST(MessageCatalogue, KeysUniqueAndTextsPresent) {
    const auto catalogue = MessageCatalogue();
    // The catalogue as the program ships it: 490 texts, 461 of them translated.
    EXPECT_EQ(catalogue.size(), 490u);

    const QRegularExpression keyForm(u"^[A-Za-z][A-Za-z0-9_]*$"_s);
    QSet<QString> keys;
    // Holds addresses, not wording: two entries may read alike, but two entries pointing at the
    // same string would make this set smaller than the catalogue.
    QSet<const QString*> texts;
    int keyed = 0;
    for (const TMessageText& message : catalogue) {
        const QString key = QString::fromLatin1(message.Key);
        EXPECT_FALSE(message.Text->isEmpty()) << message.Key;
        // Must come before the skip below, so that entries without a key count towards the final
        // size comparison too.
        texts.insert(message.Text);
        if (key.isEmpty())
            continue;
        ++keyed;
        EXPECT_TRUE(keyForm.match(key).hasMatch()) << message.Key;
        // Translation files may look keys up without regard to case.
        EXPECT_FALSE(keys.contains(key.toLower())) << "duplicate key " << message.Key;
        keys.insert(key.toLower());
    }
    // With 490 entries in all, this leaves 29 without a key.
    EXPECT_EQ(keyed, 461);
    EXPECT_EQ(texts.size(), qsizetype(catalogue.size()));
}

TEST(MessageCatalogue, EntriesStandInTheirPlaces) {
    // Translation files and the preferences refer to texts by key; the order is the catalogue's
    // own, so a text that went missing shifts every later one.
    struct Case {
        size_t Index;
        const char* Key;
        QString Text;
    };
    const Case cases[] = {
        {0, "strItemGeneral", u"General"_s},
        {36, "", u"Default"_s},
        {100, "strWantReload",
         u"Another application has updated file\r\n%s\r\nLoad it and discard your unsaved "
         "changes?"_s},
        {273, "strGlob", u"Glob \"%s\""_s},
        {294, "strAIWantsToListFilesWithRegexInDirectory",
         u"AI wants to list %sfiles matching pattern \"%s\" with regex filter \"%s\" in "
         "directory \"%s\""_s},
        {400, "FindCapt", u"Find"_s},
        {453, "CheckBox", u"Checkbox"_s},
        {454, "RadioButton", u"Radio button"_s},
        {455, "CheckedCapt", u"&Checked"_s},
        {456, "SelectedCapt", u"&Selected"_s},
        {457, "strSearchTooComplex",
         u"The search stopped: the pattern is too complex for this text."_s},
        {467, "strAIAccountNeeded", u"To use AI features, you need to create a user account"_s},
        {468, "captTagLink", u"Hyperlink"_s},
        {488, "captTagListItem", u"Add List Item"_s},
    };
    const auto catalogue = MessageCatalogue();
    for (const Case& c : cases) {
        // Ends the test here if the catalogue is too short, since the next two lines index into
        // it.
        ASSERT_LT(c.Index, catalogue.size());
        EXPECT_STREQ(catalogue[c.Index].Key, c.Key) << c.Index;
        EXPECT_EQ(*catalogue[c.Index].Text, c.Text) << c.Index;
    }
}

TEST(MessageCatalogue, EscapesKeepTheirMeaning) {
    EXPECT_EQ(InvalidFileName,
              u"A filename must be at least one character long and cannot contain any of the "
              "following characters:\r\n/ \\ : * ? \" < > |"_s);
    EXPECT_EQ(fSpecial, u"resources\\special.gif"_s);
    EXPECT_TRUE(strPluginOlderVersion.contains(u"installed.\n\rWould"_s));
    EXPECT_TRUE(ScriptError.contains(u"\r\nLine:\t%s\r\nChar:\t%s"_s));
    // The blank at the end here, and the one at the start of the next text, are part of the
    // wording; trimming either fails the test.
    EXPECT_EQ(strSaveChanges, u"Do you want to save the changes you made to "_s);
    EXPECT_EQ(Recvd, u" bytes received"_s);
    // Fills the placeholders in order, a string and then two integers, so a changed order or type
    // in the text would break this call.
    EXPECT_EQ(QString::asprintf(strReadFileLinesFromTo.toUtf8().constData(), "a.php", 3, 9),
              u"Read file a.php (lines 3-9)"_s);
}

TEST(MessageCatalogue, TranslationReplacesKeyedTextsOnly) {
    std::vector<QString> saved;
    for (const TMessageText& message : MessageCatalogue())
        saved.push_back(*message.Text);

    const QHash<QString, QString> german = {
        {u"strSave"_s, u"Speichern"_s},
        {u"strCancel"_s, u"Abbrechen"_s},
        {u"strDefault"_s, u"Standard"_s}, // a text without key is never looked up
    };
    QSet<QString> asked;
    TranslateMessages([&](const QString& key, const QString& current) {
        asked.insert(key);
        // Returning the current text for an unknown key leaves that message as it was, which is
        // why strClose stays "Close" below.
        return german.value(key, current);
    });
    EXPECT_EQ(strSave, u"Speichern"_s);
    EXPECT_EQ(strCancel, u"Abbrechen"_s);
    EXPECT_EQ(strClose, u"Close"_s);
    EXPECT_EQ(strDefault, u"Default"_s);
    EXPECT_EQ(asked.size(), 461);
    EXPECT_FALSE(asked.contains(QString()));

    // A second language lacking a key keeps what the first one set.
    TranslateMessages([](const QString& key, const QString& current) {
        return key == u"strClose"_s ? u"Fermer"_s : current;
    });
    EXPECT_EQ(strSave, u"Speichern"_s);
    EXPECT_EQ(strClose, u"Fermer"_s);

    // Restoring by index relies on the catalogue keeping its order between calls. The checks above
    // are EXPECT, not ASSERT, so a failed one still reaches this loop.
    const auto catalogue = MessageCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        *catalogue[i].Text = saved[i];
}
