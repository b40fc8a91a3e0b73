// The per-file memory: what a window writes to "memory.ini" and what a window of the same file
// gets back, folds included, through a real close and reopen.
#include "documents/filememory.h"
#include "documents/foldregions.h"
#include "documents/tests/blockfoldtesting.h"
#include "documents/tests/documenttesting.h"
#include "foundation/datafiles.h"
#include "shell/documenttext.h"

#include <QComboBox>

#include <map>

namespace {

using namespace Qt::StringLiterals;

class FileMemory : public DocumentTest {
protected:
    // A window of a file as the document service opens one: read from disk, shown.
    TChildForm* OpenFromDisk(const QString& Name) {
        QString text;
        TEncodingPtr encoding;
        EXPECT_TRUE(LoadDocumentText(Name, text, encoding));
        return CreateDocumentWindow(Name, Name, text, encoding, false, false);
    }
    void Close(TChildForm* Form) {
        Form->CloseForm();
        Settle();
    }
    // A section of memory.ini as name=value pairs, letter case of the section name counting.
    static std::map<QString, QString> Section(const QString& Name) {
        TMemDataFile file(FileMemoryFileName());
        file.SetCaseSensitiveSections(true);
        QStringList lines;
        file.ReadSectionValues(Name, lines);
        std::map<QString, QString> values;
        for (const QString& line : lines)
            values[line.section(u'=', 0, 0)] = line.section(u'=', 1);
        return values;
    }
    static std::string Keys(const std::map<QString, QString>& Values) {
        QStringList keys;
        for (const auto& [key, value] : Values)
            keys << key;
        return keys.join(u',').toStdString();
    }
    static QString Bookmarks(TChildForm* Form) {
        QStringList out;
        for (int n = 0; n <= 9; ++n) {
            QPoint point;
            if (Form->EditSource()->FindBookMark(n, point))
                out << QStringLiteral("%1:%2").arg(n).arg(point.y());
        }
        return out.join(u' ');
    }
};

// A PHP file whose first function is a fold region (lines 1 to 4), long enough to scroll.
QByteArray FoldingFile() {
    QByteArray text = "<?php\nfunction a() {\n  echo 1;\n  echo 2;\n}\n";
    for (int i = 0; i < 200; ++i)
        text += "echo " + QByteArray::number(i) + ";\n";
    return text;
}

TEST_F(FileMemory, FoldsCaretTopLineAndBookmarksComeBackAfterReopening) {
    AppSettings.CodeCollapse2 = true;
    const QString name = File(u"fold.php"_s, FoldingFile());
    TChildForm* form = OpenFromDisk(name);
    TEasyEdit& editor = *form->Editor();
    form->RefreshEditor(false);
    ASSERT_TRUE(editor.Lines().GetExpanded(1)) << FoldMarks(editor.Lines());
    editor.Lines().SetCollapsed(1, true);
    ASSERT_FALSE(editor.Lines().GetLineVisible(2));
    const std::string folded = FoldMarks(editor.Lines());
    editor.SetSelStart(editor.TextPointToPos(QPoint(3, 120)));
    const int cursor = editor.SelStart();
    editor.SetWindowLine(100);
    ASSERT_EQ(editor.WindowLine(), 100);
    // Row 100 with three lines folded away above it.
    const int topLine = editor.Lines().VisibleLineToLine(100);
    ASSERT_EQ(topLine, 103);
    form->EditSource()->SetBookMark(2, QPoint(4, 10));
    form->EditSource()->SetBookMark(7, QPoint(0, 150));

    SaveFileMemory(form);
    const auto saved = Section(name);
    EXPECT_EQ(Keys(saved), "Bookmark2,Bookmark7,Cursor,DecCollapse,IncCollapse,TopLine,"
                           "sExpanded,sLineVisible,sVisible");
    EXPECT_EQ(saved.at(u"Cursor"_s), QString::number(cursor));
    EXPECT_EQ(saved.at(u"TopLine"_s), u"100"_s);
    EXPECT_EQ(saved.at(u"Bookmark2"_s), u"10"_s);
    EXPECT_EQ(saved.at(u"Bookmark7"_s), u"150"_s);
    EXPECT_FALSE(saved.at(u"IncCollapse"_s).isEmpty());
    Close(form);

    // Reopened: the memory is applied as the window is filled, before the block words made
    // their regions; the rebuild that follows keeps the region closed. (Whatever the window
    // took from the memory by itself is undone first.)
    form = OpenFromDisk(name);
    TEasyEdit& again = *form->Editor();
    again.Lines().ClearFolds();
    again.SetSelStart(0);
    again.SetWindowLine(0);
    form->EditSource()->ClearAllBookmarks();
    ASSERT_FALSE(again.Lines().GetCollapsed(1));
    LoadFileMemory(form);
    EXPECT_TRUE(again.Lines().GetCollapsed(1));
    for (int line = 2; line <= 4; ++line)
        EXPECT_FALSE(again.Lines().GetLineVisible(line)) << line;
    EXPECT_TRUE(again.Lines().GetLineVisible(5));
    RefreshBlockWordFolding(again);
    EXPECT_EQ(FoldMarks(again.Lines()), folded);
    EXPECT_EQ(again.SelStart(), cursor);
    EXPECT_EQ(again.CurrentPosition(), QPoint(3, 120));
    EXPECT_EQ(again.WindowLine(), 100);
    EXPECT_EQ(again.Lines().VisibleLineToLine(again.WindowLine()), topLine);
    EXPECT_EQ(Bookmarks(form), u"2:10 7:150"_s);
}

// Which keys a save writes, by the settings and the window's state; every save replaces the
// whole section, so keys of an earlier save go when their condition is gone.
TEST_F(FileMemory, SaveWritesWhatTheSettingsAskFor) {
    const QString name = File(u"keys.php"_s, FoldingFile());
    TChildForm* form = OpenFromDisk(name);
    struct {
        const char* Case;
        bool CodeCollapse2;
        bool RememberCursor;
        bool RememberBookmarks;
        int Caret;
        int Bookmark; // -1: none
        bool SkipFolding;
        const char* Keys;
    } const cases[] = {
        {"everything", true, true, true, 40, 3, false,
         "Bookmark3,Cursor,DecCollapse,IncCollapse,TopLine,sExpanded,sLineVisible,sVisible"},
        {"caret at the start", true, true, true, 0, -1, false,
         "DecCollapse,IncCollapse,sExpanded,sLineVisible,sVisible"},
        {"recovery pass", true, true, true, 40, 3, true, "Bookmark3,Cursor,TopLine"},
        {"nothing remembered", true, false, false, 40, 3, true, ""},
        {"folding off", false, true, false, 40, -1, false,
         "Cursor,DecCollapse,IncCollapse,TopLine,sExpanded,sLineVisible,sVisible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        AppSettings.CodeCollapse2 = c.CodeCollapse2;
        AppSettings.RememberCursorPos = c.RememberCursor;
        AppSettings.RememberBookmarks = c.RememberBookmarks;
        form->RefreshEditor(false);
        form->EditSource()->ClearAllBookmarks();
        if (c.Bookmark >= 0)
            form->EditSource()->SetBookMark(c.Bookmark, QPoint(0, 5));
        form->Editor()->SetSelStart(c.Caret);
        SaveFileMemory(form, c.SkipFolding);
        const auto values = Section(name);
        EXPECT_EQ(Keys(values), c.Keys);
        if (!c.CodeCollapse2 && values.count(u"IncCollapse"_s)) {
            for (const char* key :
                 {"IncCollapse", "DecCollapse", "sExpanded", "sLineVisible", "sVisible"})
                EXPECT_TRUE(values.at(QString::fromLatin1(key)).isEmpty()) << key;
        }
    }
    // An untitled document has no memory.
    TChildForm* untitled =
        CreateDocumentWindow(u"*.php"_s, QString(), u"<?php\n\necho 1;\n"_s, nullptr, false, false);
    untitled->Editor()->SetSelStart(3);
    SaveFileMemory(untitled);
    SaveFileMemory(nullptr);
    QStringList sections;
    TMemDataFile(FileMemoryFileName()).ReadSections(sections);
    EXPECT_EQ(sections, QStringList({name}));
}

// A file that changed since its memory was written: what no longer fits is passed over, what
// still fits is applied.
TEST_F(FileMemory, ValuesThatNoLongerFitAreIgnored) {
    const QString name = File(u"short.php"_s, "<?php\necho 1;\necho 2;\n");
    struct {
        const char* Case;
        QStringList Lines;
        int Caret;
        QString Bookmarks;
    } const cases[] = {
        {"beyond the shrunk text",
         {"Cursor=5000", "TopLine=300", "Bookmark1=40", "Bookmark4=3"},
         0,
         u"4:3"_s},
        {"inside it", {"Cursor=8", "Bookmark0=0"}, 8, u"0:0"_s},
        {"malformed", {"Cursor=x", "TopLine=", "Bookmark2=-5", "Bookmark3=two"}, 0, QString()},
        {"at the very end", {"Cursor=25"}, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        {
            TMemDataFile file(FileMemoryFileName());
            file.EraseSection(name);
            for (const QString& line : c.Lines)
                file.WriteString(name, line.section(u'=', 0, 0), line.section(u'=', 1));
            file.UpdateFile();
        }
        TChildForm* form = OpenFromDisk(name);
        ASSERT_EQ(form->Editor()->GetTextLen(), 25);
        LoadFileMemory(form);
        EXPECT_EQ(form->Editor()->SelStart(), c.Caret);
        EXPECT_EQ(form->Editor()->WindowLine(), 0);
        EXPECT_EQ(Bookmarks(form), c.Bookmarks);
        Close(form);
    }
}

TEST_F(FileMemory, FilesDifferingInLetterCaseKeepSeparateSections) {
    const QString lower = File(u"readme.php"_s, FoldingFile());
    const QString upper = File(u"README.php"_s, FoldingFile());
    // An older section whose name differs only in case belongs to another file.
    {
        TMemDataFile file(FileMemoryFileName());
        file.WriteString(Box.Path(u"docs/Readme.php"_s), u"Cursor"_s, u"77"_s);
        file.UpdateFile();
    }
    TChildForm* a = OpenFromDisk(lower);
    TChildForm* b = OpenFromDisk(upper);
    LoadFileMemory(a);
    EXPECT_EQ(a->Editor()->SelStart(), 0);
    a->Editor()->SetSelStart(11);
    b->Editor()->SetSelStart(20);
    SaveFileMemory(a);
    SaveFileMemory(b);
    SaveFileMemory(a);
    Close(a);
    Close(b);

    QStringList sections;
    TMemDataFile(FileMemoryFileName()).ReadSections(sections);
    // Closing a document writes its section again, at the end.
    sections.sort();
    QStringList expected({Box.Path(u"docs/Readme.php"_s), upper, lower});
    expected.sort();
    EXPECT_EQ(sections, expected);
    a = OpenFromDisk(lower);
    b = OpenFromDisk(upper);
    LoadFileMemory(a);
    LoadFileMemory(b);
    EXPECT_EQ(a->Editor()->SelStart(), 11);
    EXPECT_EQ(b->Editor()->SelStart(), 20);
}

// A memory file that cannot be read or written is passed over in silence: the window opens
// as it would without one.
TEST_F(FileMemory, AnUnusableMemoryFileIsPassedOver) {
    const QString name = File(u"plain.php"_s, FoldingFile());
    QDir().mkpath(FileMemoryFileName());
    TChildForm* form = OpenFromDisk(name);
    form->Editor()->SetSelStart(30);
    form->EditSource()->SetBookMark(1, QPoint(0, 3));
    SaveFileMemory(form);
    LoadFileMemory(form);
    EXPECT_EQ(form->Editor()->SelStart(), 30);
    EXPECT_TRUE(QFileInfo(FileMemoryFileName()).isDir());
}

TEST_F(FileMemory, PreviewFileIsKeptOnlyWhenAnotherEntryIsChosen) {
    const QString name = File(u"page.php"_s, "<?php\necho 1;\n");
    TChildForm* form = OpenFromDisk(name);
    QComboBox* box = form->cbxFileLocation();
    box->addItems({u"page.php"_s, u"index.php"_s, u"other.php"_s});
    box->setCurrentIndex(2);
    SaveFileMemory(form);
    EXPECT_EQ(Section(name)[u"PreviewFile"_s], u"other.php"_s);
    box->setCurrentIndex(0);
    LoadFileMemory(form);
    EXPECT_EQ(box->currentIndex(), 2);
    box->setCurrentIndex(0);
    SaveFileMemory(form);
    EXPECT_EQ(Section(name).count(u"PreviewFile"_s), 0u);
    AppSettings.RememberPreviewFile = false;
    box->setCurrentIndex(1);
    SaveFileMemory(form);
    EXPECT_EQ(Section(name).count(u"PreviewFile"_s), 0u);
}

} // namespace
