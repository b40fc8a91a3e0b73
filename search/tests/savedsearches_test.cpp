#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "search/savedsearches.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SavedSearchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        FileName = Dir.filePath(QStringLiteral("savedsearches.ini"));
        SetSavedSearchesFile(FileName);
        SavedSearches().RetryPause = 0;
    }
    void TearDown() override {
        SetSavedSearchesFile(QString());
        OnAskSavedSearchName = nullptr;
        OnRunSavedSearchesDialog = nullptr;
    }
    static void Add(const QString& Find, bool CaseSensitive = false, bool HasReplace = false,
                    const QString& Replace = QString()) {
        SavedSearches().AddRecentFind(Find, HasReplace, false, false, false, CaseSensitive,
                                      Replace);
    }
    static QStringList RecentTexts() {
        QStringList out;
        for (const TSavedFind& f : SavedSearches().RecentFinds())
            out << f.FindVal + (f.HasReplace ? QStringLiteral("/") + f.ReplaceVal : QString());
        return out;
    }
    // The lists as a fresh program run reads them from the file.
    void ReadBack(TSavedFindArr& Saved, TSavedFindArr& Recent) const {
        const TMemDataFile file(FileName, NoBOMUtf8Encoding());
        ReadSavedFinds(file, Saved, Recent);
    }
    QByteArray FileText() const {
        QFile f(FileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    QString FileName;
};

TEST(SavedFind, RecentNames) {
    const struct {
        const char* Find;
        bool HasReplace;
        const char* Replace;
        const char* Name;
    } cases[] = {
        {"short", false, "", "short"},
        {"exactly twenty chars", false, "", "exactly twenty chars"},
        {"twenty-five characters!!", false, "", "twenty-five chara..."},
        {"a\r\nb\tc", false, "", "abc"},
        {"find", true, "replace", "find / replace"},
        {"find", true, "a replacement that is long enough!",
         "find / a replacement that is long eno..."},
        {"x", true, "line\r\nbreak", "x / linebreak"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentFindName(QLatin1String(c.Find), c.HasReplace, QLatin1String(c.Replace)),
                  QLatin1String(c.Name))
            << c.Find;
    EXPECT_EQ(RecentFindName(QStringLiteral("find"), true, QString(60, u'r')).size(), 40);
}

// What the file keeps of a search text survives the way through it, "=", "\", tabs, blanks at
// the ends and line breaks included.
TEST_F(SavedSearchesTest, TextsRoundTripThroughTheFile) {
    const QStringList texts = {
        QStringLiteral("a=b"),          QStringLiteral("C:\\path\\n"),
        QStringLiteral("tab\there"),    QStringLiteral("line\r\nbreak"),
        QStringLiteral("lone\nfeed"),   QStringLiteral("  blanks  "),
        QStringLiteral("\\e and \\\\"), QStringLiteral("ünïcödé ☃"),
    };
    for (const QString& t : texts)
        Add(t, false, true, QStringLiteral("=") + t);
    ASSERT_TRUE(SavedSearches().Flush());
    TSavedFindArr saved, recent;
    ReadBack(saved, recent);
    ASSERT_EQ(recent.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const TSavedFind& f = recent[int(texts.size()) - 1 - i];
        EXPECT_EQ(f.FindVal, texts[i]);
        EXPECT_EQ(f.ReplaceVal, QStringLiteral("=") + texts[i]);
        EXPECT_TRUE(f.HasFind && f.HasReplace && f.HasCaseSensitive && f.HasRegex);
    }
    EXPECT_TRUE(saved.isEmpty());
    // One value per line: no line break of a text reaches the file.
    EXPECT_FALSE(FileText().contains("line\r\nbreak"));
}

// Sections written by hand or by older versions: plain "Find" and "Replace", booleans that
// are missing, a gap that ends the list, a section without a name.
TEST_F(SavedSearchesTest, ReadsOlderAndIncompleteSections) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Save 1]\nName=Plain\nFind=a\\nb\nReplace=x=y\nRegex=1\n\n"
            "[Save 2]\nFindEnc=q\\e\n\n"
            "[Save 4]\nName=after the gap\n\n"
            "[Recent 1]\nName=r\nFindEnc=r\nCaseSensitive=0\n");
    f.close();
    const TSavedFindArr& saved = SavedSearches().SavedFinds();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].Name, QStringLiteral("Plain"));
    EXPECT_EQ(saved[0].FindVal, QStringLiteral("a\\nb"));
    EXPECT_EQ(saved[0].ReplaceVal, QStringLiteral("x=y"));
    EXPECT_TRUE(saved[0].HasRegex && saved[0].Regex);
    EXPECT_FALSE(saved[0].HasCaseSensitive || saved[0].CaseSensitive);
    EXPECT_EQ(saved[1].Name, QStringLiteral("Untitled"));
    EXPECT_EQ(saved[1].FindVal, QStringLiteral("q="));
    EXPECT_FALSE(saved[1].HasReplace);
    ASSERT_EQ(SavedSearches().RecentFinds().size(), 1);
    EXPECT_TRUE(SavedSearches().RecentFinds()[0].HasCaseSensitive);
}

// The recent list: the newest first, ten at most, one entry per search text and replacement
// (the newer options win), a search run again moved to the top.
TEST_F(SavedSearchesTest, RecentListRules) {
    for (int i = 1; i <= 11; ++i)
        Add(QStringLiteral("s%1").arg(i));
    EXPECT_EQ(RecentTexts(),
              (QStringList{"s11", "s10", "s9", "s8", "s7", "s6", "s5", "s4", "s3", "s2"}));
    Add(QStringLiteral("s5"));
    EXPECT_EQ(RecentTexts().size(), 10);
    EXPECT_EQ(RecentTexts().first(), QStringLiteral("s5"));
    EXPECT_EQ(RecentTexts()[6], QStringLiteral("s6"));
    // Other options: still one entry, with the newer options.
    Add(QStringLiteral("s8"), true);
    EXPECT_EQ(RecentTexts().count(QStringLiteral("s8")), 1);
    EXPECT_TRUE(SavedSearches().RecentFinds().first().CaseSensitive);
    // A replacement makes another search; so does another replacement.
    Add(QStringLiteral("s8"), false, true, QStringLiteral("x"));
    Add(QStringLiteral("s8"), false, true, QStringLiteral("y"));
    EXPECT_EQ(RecentTexts().mid(0, 3), (QStringList{"s8/y", "s8/x", "s8"}));
    TSavedFind a, b;
    a.FindVal = b.FindVal = QStringLiteral("t");
    a.HasCaseSensitive = true;
    EXPECT_FALSE(TSavedFind::EqualForMRU(a, b));
    b.HasCaseSensitive = true;
    b.CaseSensitive = true;
    a.ReplaceVal = QStringLiteral("ignored without a replacement");
    EXPECT_TRUE(TSavedFind::EqualForMRU(a, b));
}

// The file is written when the recent list changed, not for every search: a search repeated
// with F3 writes nothing, and changes in quick succession are written together.
TEST_F(SavedSearchesTest, RecentSearchesAreWrittenOnlyWhenChangedAndAtMostOnceAnInterval) {
    TSavedSearches& store = SavedSearches();
    store.RecentWriteInterval = 200;
    Add(QStringLiteral("one"));
    EXPECT_EQ(store.Writes(), 1);
    for (int i = 0; i < 20; ++i)
        Add(QStringLiteral("one"));
    EXPECT_EQ(store.Writes(), 1);
    Add(QStringLiteral("two"));
    Add(QStringLiteral("three"));
    EXPECT_EQ(store.Writes(), 1);
    QTest::qWait(400);
    EXPECT_EQ(store.Writes(), 2);
    TSavedFindArr saved, recent;
    ReadBack(saved, recent);
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].FindVal, QStringLiteral("three"));
    // A change still pending is written when the store goes.
    Add(QStringLiteral("four"));
    SetSavedSearchesFile(QString());
    ReadBack(saved, recent);
    EXPECT_EQ(recent[0].FindVal, QStringLiteral("four"));
}

TEST_F(SavedSearchesTest, SavingAndEditingTheSavedSearches) {
    QStringList asked;
    OnAskSavedSearchName = [&asked](QString& Name) {
        asked << Name;
        if (Name == QLatin1String("cancel"))
            return false;
        Name = Name.toUpper();
        return true;
    };
    for (const char* name : {"alpha", "beta", "gamma", "delta", "cancel"})
        SaveSearch(QLatin1String(name), QLatin1String(name), true, QStringLiteral("r"), true, false,
                   true, false);
    EXPECT_EQ(asked.size(), 5);
    const TSavedFindArr& saved = SavedSearches().SavedFinds();
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[0].Name, QStringLiteral("ALPHA"));
    EXPECT_TRUE(saved[0].HasPreserveCase && saved[0].PreserveCase && saved[0].HasRegex &&
                !saved[0].Regex && saved[0].WholeWords);
    // Delete the second (the third moves into its place and is selected), then the last (the
    // new last is selected), move the remaining first one down, rename it.
    OnRunSavedSearchesDialog = [](TfmSavedSearches& D) {
        EXPECT_FALSE(D.btnDelete()->isEnabled());
        D.List()->setCurrentRow(1);
        EXPECT_TRUE(D.btnUp()->isEnabled() && D.btnDown()->isEnabled());
        D.btnDeleteClick();
        EXPECT_EQ(D.List()->currentItem()->text(), QStringLiteral("GAMMA"));
        D.List()->setCurrentRow(2);
        EXPECT_FALSE(D.btnDown()->isEnabled());
        D.btnDeleteClick();
        EXPECT_EQ(D.List()->currentRow(), 1);
        D.List()->setCurrentRow(0);
        EXPECT_FALSE(D.btnUp()->isEnabled());
        D.btnDownClick();
        EXPECT_EQ(D.List()->currentRow(), 1);
        D.btnRenameClick();
    };
    EditSavedSearches(nullptr);
    TSavedFindArr onDisk, recent;
    ReadBack(onDisk, recent);
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0].Name, QStringLiteral("GAMMA"));
    EXPECT_EQ(onDisk[1].Name, QStringLiteral("ALPHA"));
    EXPECT_EQ(onDisk[1].FindVal, QStringLiteral("alpha"));
    // The sections of the deleted searches are gone.
    EXPECT_FALSE(FileText().contains("[Save 3]"));
}

// A window's menu: its fixed items stay, then the saved and the recent searches, tagged;
// choosing one applies it to the window's controls.
TEST_F(SavedSearchesTest, MenuItemsAndApplyingAChosenSearch) {
    OnAskSavedSearchName = [](QString&) { return true; };
    SaveSearch(QStringLiteral("Tom & Jerry"), QStringLiteral("tom"), false, QString(), false, true,
               false, true);
    Add(QStringLiteral("recent"), false, true, QStringLiteral("r2"));
    QMenu menu;
    menu.addAction(QStringLiteral("Save Search..."))->setData(0);
    menu.addAction(QStringLiteral("Edit Saved Searches..."))->setData(0);
    int chosen = 0;
    LoadPopupValues(&menu, [&chosen](int Tag) { chosen = Tag; });
    LoadPopupValues(&menu, [&chosen](int Tag) { chosen = Tag; });
    QStringList items;
    for (QAction* a : menu.actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text()) + u':' +
                     QString::number(a->data().toInt());
    EXPECT_EQ(items, (QStringList{"Save Search...:0", "Edit Saved Searches...:0", "-:-1",
                                  "Tom && Jerry:1000", "-:-1", "recent / r2:1"}));
    menu.actions()[5]->trigger();
    EXPECT_EQ(chosen, 1);

    QWidget form;
    QLineEdit find(&form), replace(&form);
    QPlainTextEdit find2(&form);
    QCheckBox regex(&form), matchCase(&form), whole(&form);
    whole.setChecked(true);
    TSearchControls controls;
    controls.Find = &find;
    controls.Find2 = &find2;
    controls.Replace = &replace;
    controls.Regex = &regex;
    controls.MatchCase = &matchCase;
    controls.WholeWord = &whole;
    TSavedFind f;
    ASSERT_TRUE(SavedFindOfTag(1000, f));
    replace.setText(QStringLiteral("kept"));
    ApplySavedFind(f, controls);
    EXPECT_EQ(find.text(), QStringLiteral("tom"));
    EXPECT_EQ(find2.toPlainText(), QStringLiteral("tom"));
    EXPECT_EQ(replace.text(), QStringLiteral("kept"));
    EXPECT_TRUE(regex.isChecked() && matchCase.isChecked());
    EXPECT_FALSE(whole.isChecked());
    EXPECT_FALSE(SavedFindOfTag(0, f));
    EXPECT_FALSE(SavedFindOfTag(2, f));
    EXPECT_FALSE(SavedFindOfTag(1001, f));
}

} // namespace
