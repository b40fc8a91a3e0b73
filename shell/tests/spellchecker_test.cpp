/*
 * Runs the spell checker against the system's real en_US dictionary, so the expected verdicts are
 * those of that word list. Each test makes its own checker, sets a user word file first where it
 * needs one, then opens the dictionary and asks about single words. The tests on added words also
 * look at what reaches the disk, and the last one takes its expected suggestions from the hunspell
 * program instead of a fixed list.
 */
#include "shell/spellchecker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The English dictionary of the system; the tests need it (hunspell-en-us).
bool OpenEnglish(TSpellChecker& Spell) {
    // Callers assert the result: a checker without a dictionary accepts every word, so going on
    // would only give misleading failures.
    return Spell.Open(QStringLiteral("en_US"));
}

TEST(SpellChecker, TellsKnownFromUnknownWords) {
    TSpellChecker spell;
    ASSERT_TRUE(OpenEnglish(spell));
    const struct {
        const char* Word;
        bool Correct;
    } cases[] = {
        {"", true},         {"house", true},  {"House", true},   {"receive", true},
        {"recieve", false}, {"xqzzv", false}, {"naive", true},   {"houses", true},
        {"häuser", false},  {"don't", true},  {"colour", false},
    };
    // The table holds a word with an umlaut, hence the conversion from UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(IsWordCorrect(spell, QString::fromUtf8(c.Word)), c.Correct) << c.Word;
}

TEST(SpellChecker, ExcludedWordsAreRefusedOnlyWithExclusionOn) {
    TSpellChecker spell;
    ASSERT_TRUE(OpenEnglish(spell));
    spell.SetExcludedWords({QStringLiteral("House")});
    // The list is set but exclusion is still off, so it has no effect yet. Once on, the entry
    // "House" also refuses "house".
    EXPECT_TRUE(IsWordCorrect(spell, QStringLiteral("house")));
    spell.SetUseExclude(true);
    EXPECT_FALSE(IsWordCorrect(spell, QStringLiteral("house")));
    EXPECT_TRUE(IsWordCorrect(spell, QStringLiteral("garden")));
    EXPECT_TRUE(IsWordCorrect(spell, QString()));
}

TEST(SpellChecker, WithoutDictionaryEveryWordIsAcceptedAndNothingSuggested) {
    QTemporaryDir empty;
    TSpellChecker spell;
    // The folder list names only an empty folder, so the open fails even where the system has the
    // dictionary.
    EXPECT_FALSE(spell.Open(QStringLiteral("en_US"), {empty.path()}));
    EXPECT_FALSE(spell.IsOpen());
    EXPECT_TRUE(IsWordCorrect(spell, QStringLiteral("xqzzv")));
    EXPECT_TRUE(spell.Suggestions(QStringLiteral("recieve")).isEmpty());
}

TEST(SpellChecker, AddedWordsAreKnownAndKeptForTheNextRun) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; adding the first word has to create it.
    const QString list = QDir(dir.path()).filePath(QStringLiteral("sub/userwords.dic"));
    {
        TSpellChecker spell;
        spell.SetUserWordsFile(list);
        ASSERT_TRUE(OpenEnglish(spell));
        EXPECT_FALSE(IsWordCorrect(spell, QStringLiteral("Corvelish")));
        EXPECT_TRUE(spell.AddWord(QStringLiteral("Corvelish")));
        // Adding a known word again succeeds but writes no second line, as the file's content
        // below shows.
        EXPECT_TRUE(spell.AddWord(QStringLiteral("Corvelish")));
        EXPECT_TRUE(IsWordCorrect(spell, QStringLiteral("Corvelish")));
        QString error;
        EXPECT_FALSE(spell.AddWord(QStringLiteral("two words"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(spell.AddWord(QStringLiteral("  ")));
    }
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Corvelish\n"));
    TSpellChecker again;
    again.SetUserWordsFile(list);
    ASSERT_TRUE(OpenEnglish(again));
    EXPECT_TRUE(IsWordCorrect(again, QStringLiteral("Corvelish")));
}

TEST(SpellChecker, AnUnwritableWordListFailsAndAddsNothingForLater) {
    QTemporaryDir dir;
    // A plain file stands where the list's folder would be, so the write fails whatever rights the
    // user has.
    const QString blocker = QDir(dir.path()).filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TSpellChecker spell;
    spell.SetUserWordsFile(blocker + QStringLiteral("/userwords.dic"));
    ASSERT_TRUE(OpenEnglish(spell));
    QString error;
    EXPECT_FALSE(spell.AddWord(QStringLiteral("Corvelish"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A word that could not be stored is not known to the running checker either.
    EXPECT_FALSE(IsWordCorrect(spell, QStringLiteral("Corvelish")));
}

// The suggestions are the hunspell program's own for the same dictionary.
TEST(SpellChecker, SuggestionsEqualTheHunspellProgram) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("hunspell"));
    if (program.isEmpty())
        GTEST_SKIP() << "hunspell is not installed";
    TSpellChecker spell;
    ASSERT_TRUE(OpenEnglish(spell));
    const QStringList words = {QStringLiteral("recieve"), QStringLiteral("teh"),
                               QStringLiteral("definately"), QStringLiteral("house"),
                               QStringLiteral("functon")};
    QProcess p;
    p.start(program, {QStringLiteral("-d"), QStringLiteral("en_US"), QStringLiteral("-a")});
    ASSERT_TRUE(p.waitForStarted());
    p.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // hunspell reads until its input ends; left open, it would keep waiting and the wait below
    // would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    int found = 0;
    for (const QString& line : lines) {
        QStringList expected;
        QString word;
        if (line.startsWith(QLatin1Char('&'))) {
            // "& word count offset: s1, s2, ..."
            word = line.section(QLatin1Char(' '), 1, 1);
            // From "& teh 2 0: the, tech" this takes "the" and "tech"; their order counts in the
            // comparison.
            expected = line.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
        } else if (line.startsWith(QLatin1Char('#'))) {
            word = line.section(QLatin1Char(' '), 1, 1);
        } else {
            // The banner, blank lines and the "*" of a correct word carry no suggestions.
            continue;
        }
        ++found;
        EXPECT_EQ(spell.Suggestions(word), expected) << word.toStdString();
    }
    // Four of the five words are misspelt; without this count, output with no result lines would
    // pass unnoticed.
    EXPECT_EQ(found, 4);
    EXPECT_TRUE(spell.Suggestions(QStringLiteral("house")).isEmpty());
}

} // namespace
