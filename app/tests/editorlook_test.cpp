// What the editor draws of a file the moment it is shown, and what the status bar says of it:
// the fold buttons and indent guides of a reopened file, a bookmarked line's colours and glyph,
// and the file's size in bytes and its encoding's name.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyeditsettings.h"
#include "editor/view/easygutterimages.h"
#include "editor/view/easypainter.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The fixture copied into a folder of the test's own, so that what the program remembers of it
// (its caret, folds and bookmarks) stays out of the sources.
QString FixtureCopy(const char* Name, const char* As) {
    const QByteArray bytes =
        FileBytes(QStringLiteral(CORVEL_SOURCE_DIR "/app/tests/fixtures/") + QLatin1String(Name));
    EXPECT_FALSE(bytes.isEmpty()) << Name;
    return WriteTestFile(As, bytes);
}

// The fold buttons the gutter shows, by line, as the pointer finds them on the screen.
QMap<int, int> ShownFoldButtons(TCustomEasyEdit* Editor) {
    QMap<int, int> buttons;
    const int lh = Editor->Painter().GetDefaultLineHeight();
    const int right = Editor->GetRulerLeft() + Editor->GutterWidth(true);
    for (int y = Editor->GetTextTop() + lh / 2; y < Editor->viewport()->height(); y += lh)
        for (int x = Editor->GetRulerLeft(); x < right; ++x) {
            int line = -1;
            const int image = Editor->GutterImageAt(QPoint(x, y), line);
            if (image == TEasyGutterImages::CollapsedButton ||
                image == TEasyGutterImages::ExpandedButton) {
                buttons[line] = image;
                break;
            }
        }
    return buttons;
}

// The lines that start a fold, expanded or collapsed.
QMap<int, int> FoldStarts(TCustomEasyEdit* Editor, int Last) {
    QMap<int, int> starts;
    for (int line = 0; line <= Last && line < Editor->LineCount(); ++line) {
        if (!Editor->Lines().GetLineVisible(line))
            continue;
        if (Editor->Lines().GetExpanded(line))
            starts[line] = TEasyGutterImages::ExpandedButton;
        else if (Editor->Lines().GetCollapsed(line))
            starts[line] = TEasyGutterImages::CollapsedButton;
    }
    return starts;
}

QImage Picture(TCustomEasyEdit* Editor) {
    return Editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The top of Line's row in the window; -1 when it is not shown.
int RowTop(TCustomEasyEdit* Editor, int Line) {
    const int row = Editor->Lines().LineToVisibleLine(Line) - Editor->WindowLine();
    if (row < 0)
        return -1;
    return Editor->GetTextTop() + row * Editor->Painter().GetDefaultLineHeight();
}

// How many pixels of the column X in Line's row have Color.
int PixelsInColumn(const QImage& Image, TCustomEasyEdit* Editor, int Line, int X, QRgb Color) {
    const int top = RowTop(Editor, Line);
    int n = 0;
    for (int y = top; y >= 0 && y < top + Editor->Painter().GetDefaultLineHeight(); ++y)
        n += Image.pixel(X, y) == Color;
    return n;
}

// The x of the text column Column in the window.
int ColumnX(TCustomEasyEdit* Editor, int Line, int Column) {
    return Editor->TextToPixelPoint(QPoint(Column, Line)).x();
}

// The colours of the pixels over the characters [From, To) of Line's row.
std::set<QRgb> ColoursOver(const QImage& Image, TCustomEasyEdit* Editor, int Line, int From,
                           int To) {
    std::set<QRgb> colours;
    const int top = RowTop(Editor, Line);
    const int lh = Editor->Painter().GetDefaultLineHeight();
    for (int y = top; y < top + lh; ++y)
        for (int x = ColumnX(Editor, Line, From); x < ColumnX(Editor, Line, To); ++x)
            colours.insert(Image.pixel(x, y));
    return colours;
}

// The most frequent colour over the characters [From, To) of Line other than Background.
QRgb TextColourOver(const QImage& Image, TCustomEasyEdit* Editor, int Line, int From, int To,
                    QRgb Background) {
    QMap<QRgb, int> counts;
    const int top = RowTop(Editor, Line);
    const int lh = Editor->Painter().GetDefaultLineHeight();
    for (int y = top; y < top + lh; ++y)
        for (int x = ColumnX(Editor, Line, From); x < ColumnX(Editor, Line, To); ++x)
            if (Image.pixel(x, y) != Background)
                ++counts[Image.pixel(x, y)];
    QRgb best = Background;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Folding by the code's structure on for the test, as its menu item switches it on (a document
// open); the setting back as it was at the end.
class TCodeFolding {
public:
    TCodeFolding() : FWas(AppSettings.CodeCollapse2) {
        if (!AppSettings.CodeCollapse2)
            TriggerCommand("ActCodeCollapse2");
    }
    ~TCodeFolding() {
        AppSettings.CodeCollapse2 = FWas;
        ProgramAction("ActCodeCollapse2")->setChecked(FWas);
    }
    TCodeFolding(const TCodeFolding&) = delete;
    TCodeFolding& operator=(const TCodeFolding&) = delete;

private:
    bool FWas;
};

// Closes one document as its tab's close button does.
void CloseDocument(TChildForm* Form) {
    Form->CloseForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The method bodies of the fixture: the line of a method's "{" and of its indented "if".
constexpr int ClassBrace = 6;
int MethodBrace(int K) {
    return 10 + 9 * K;
}
int DeepLine(int K) { // "$this->width = ..." inside the if, twelve blanks in
    return 12 + 9 * K;
}

} // namespace

// A file opened, or closed and opened again, shows every fold button and its indent guides as
// soon as it is shown, before the pointer has moved over it or a key was pressed; the fold it
// was left with closed comes back closed, with its bookmark.
TEST(EditorLook, AShownFileHasEveryFoldButtonAndItsGuides) {
    // Another document stays open, as the reopen command asks.
    ASSERT_NE(OpenTestFile(WriteTestFile("other.php", "<?php\n")), nullptr);
    TCodeFolding folding;
    const QString name = FixtureCopy("folding.php", "shown-folds.php");
    enum TWay { wOpen, wReopenClosed, wRecentList };
    const struct {
        const char* Name;
        TWay Way;
    } cases[] = {{"opened", wOpen}, {"reopened closed", wReopenClosed}, {"recent", wRecentList}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = nullptr;
        switch (c.Way) {
        case wOpen:
            form = OpenTestFile(name);
            break;
        case wReopenClosed:
            TriggerCommand("ActTabReopenClosed");
            form = ChildFormManager->ActiveChild();
            break;
        case wRecentList:
            ASSERT_TRUE(ChooseFromMenuList("ReopenMenuList", name));
            form = ChildFormManager->ActiveChild();
            break;
        }
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->FName, name);
        TCustomEasyEdit* editor = form->Editor();
        QCoreApplication::processEvents();
        const QImage picture = Picture(editor);

        // Every region's button on the lines in view, the one closed before closed.
        const QMap<int, int> shown = ShownFoldButtons(editor);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown, FoldStarts(editor, shown.lastKey()));
        EXPECT_TRUE(shown.contains(ClassBrace));
        EXPECT_EQ(shown.value(MethodBrace(0)),
                  first ? TEasyGutterImages::ExpandedButton : TEasyGutterImages::CollapsedButton);
        EXPECT_EQ(shown.value(MethodBrace(1)), TEasyGutterImages::ExpandedButton);
        EXPECT_EQ(shown.value(MethodBrace(1) + 1), TEasyGutterImages::ExpandedButton);
        ASSERT_LT(RowTop(editor, DeepLine(2)), editor->viewport()->height());

        // The guides of a line twelve blanks in, at the fourth and the eighth column (every block
        // indent), none at the twelfth, where its text starts.
        const QRgb guide = EasyToQColor(editor->IndentPainter().Color(), &editor->palette()).rgb();
        const int deep = DeepLine(first ? 1 : 2);
        for (int column : {4, 8})
            EXPECT_GT(PixelsInColumn(picture, editor, deep, ColumnX(editor, deep, column), guide),
                      2)
                << "guide at column " << column;
        EXPECT_EQ(PixelsInColumn(picture, editor, deep, ColumnX(editor, deep, 2), guide), 0);

        if (first) {
            // The first method's fold closed with its button, a bookmark on the class's brace.
            const QMap<int, int> before = shown;
            QPoint button(-1, -1);
            const int lh = editor->Painter().GetDefaultLineHeight();
            for (int x = editor->GetRulerLeft(); x < editor->GetTextLeft() && button.x() < 0; ++x) {
                int line = -1;
                const QPoint p(x, RowTop(editor, MethodBrace(0)) + lh / 2);
                if (editor->GutterImageAt(p, line) == TEasyGutterImages::ExpandedButton)
                    button = p;
            }
            ASSERT_GE(button.x(), 0);
            ClickText(editor, QPoint(0, ClassBrace), Qt::LeftButton);
            TriggerCommand("ActBookmark");
            QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, button);
            QCoreApplication::processEvents();
            ASSERT_TRUE(editor->Lines().GetCollapsed(MethodBrace(0)));
            first = false;
        } else {
            QPoint bookmark;
            EXPECT_TRUE(form->EditSource()->FindBookMark(0, bookmark));
            EXPECT_EQ(bookmark.y(), ClassBrace);
        }
        CloseDocument(form);
    }
    CloseAllTestDocuments();
}

// A bookmarked line keeps its syntax colours on the bookmark's background, and the bookmark's
// glyph takes the gutter's first cell, beside the line number, which it leaves whole.
TEST(EditorLook, ABookmarkedLineKeepsItsColoursAndItsNumber) {
    const QString name = FixtureCopy("folding.php", "bookmarked.php");
    TChildForm* form = OpenTestFile(name);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    // "return $this;" on two lines in view, the first of them past the ninety-ninth, so that
    // its number has three digits.
    const int plain = 15 + 9 * 10;  // the return of method 10
    const int marked = 15 + 9 * 11; // and of method 11
    ASSERT_EQ(editor->Lines().GetStr(plain), editor->Lines().GetStr(marked));
    const int from = int(editor->Lines().GetStr(plain).indexOf(u'$'));
    const int to = from + 5; // "$this"
    // The caret on a third line, so that neither is the highlighted current line.
    editor->SetWindowLine(editor->Lines().LineToVisibleLine(plain - 3));
    ClickText(editor, QPoint(0, plain - 2), Qt::LeftButton);
    const QImage without = Picture(editor);
    ASSERT_GE(RowTop(editor, marked), 0);

    ClickText(editor, QPoint(0, marked), Qt::LeftButton);
    TriggerCommand("ActBookmark");
    ClickText(editor, QPoint(0, plain - 2), Qt::LeftButton);
    const QImage with = Picture(editor);
    QPoint p;
    ASSERT_TRUE(form->EditSource()->FindBookMark(0, p));
    ASSERT_EQ(p.y(), marked);

    // "$this" in the variable colour on both lines; the bookmarked line on its own background.
    const QRgb background = with.pixel(ColumnX(editor, plain, 40), RowTop(editor, plain) + 1);
    const QRgb markedBack = with.pixel(ColumnX(editor, marked, 40), RowTop(editor, marked) + 1);
    EXPECT_NE(markedBack, background);
    // The variable colour is a clear red here; the bookmarked line's text was once all black.
    const auto reddest = [&](int Line) {
        int best = -255;
        for (const QRgb c : ColoursOver(with, editor, Line, from, to))
            best = std::max(best, qRed(c) - std::max(qGreen(c), qBlue(c)));
        return best;
    };
    const QRgb variable = TextColourOver(with, editor, plain, from, to, background);
    ASSERT_NE(variable, background);
    ASSERT_GT(reddest(plain), 120);
    EXPECT_GT(reddest(marked), 120);

    // The glyph is drawn in the gutter's first cell; the number's digits look as they did.
    const int top = RowTop(editor, marked);
    const int lh = editor->Painter().GetDefaultLineHeight();
    const int left = editor->GetRulerLeft();
    const int imageRight = left + 2 + editor->Gutter().ImagesWidth();
    auto differs = [&](int FromX, int ToX) {
        for (int y = top; y < top + lh; ++y)
            for (int x = FromX; x < ToX; ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(left, imageRight)) << "no bookmark glyph";
    const int gutterRight = left + editor->Gutter().GetWidth() - 2;
    EXPECT_FALSE(differs(imageRight, gutterRight)) << "the glyph covers the line number";
    // And the number is there, right of the glyph: pixels other than the gutter's own.
    const QRgb gutter = with.pixel(left + 1, RowTop(editor, plain) + 1);
    int digits = 0;
    for (int y = top; y < top + lh; ++y)
        for (int x = imageRight; x < gutterRight; ++x)
            digits += with.pixel(x, y) != gutter;
    EXPECT_GT(digits, 10);
    CloseAllTestDocuments();
}

// The status bar gives the size of the file in bytes as it is saved: the byte-order mark, every
// character in the bytes of the file's encoding and the line breaks as they are; the encoding by
// its name. A character typed changes the size by what it takes in that encoding, and the file
// saved has the size shown.
TEST(EditorLook, TheStatusBarGivesTheFileSizeInBytesAndTheEncodingByName) {
    const QByteArray utf8 = "<?php // caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n\necho 1;\n";
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Encoding;
        int Grows; // bytes an "é" typed adds
    } cases[] = {
        {"size-utf8.php", utf8, "UTF-8 without BOM", 2},
        {"size-bom.php", "\xef\xbb\xbf" + utf8, "UTF-8", 2},
        {"size-crlf.php", "<?php\r\n// caf\xc3\xa9\r\necho 1;\r\n", "UTF-8 without BOM", 2},
        {"size-nofinal.php", "<?php\necho '\xc3\xa9';", "UTF-8 without BOM", 2},
        {"size-1252.php", "<?php // caf\xe9 \x80 na\xefve\r\necho 1;\r\n", "windows-1252", 1},
        {"size-utf16.php", QByteArray("\xff\xfe<\0?\0p\0h\0p\0\n\0\xe9\0\n\0", 18), "UTF-16", 2},
        {"size-utf16be.php", QByteArray("\xfe\xff\0<\0?\0p\0h\0p\0\n\0\xe9\0\n", 18), "UTF-16BE",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = WriteTestFile(c.Name, c.Bytes);
        TChildForm* form = OpenTestFile(name);
        ASSERT_NE(form, nullptr);
        TShellStatusBar* bar = ShellStatusBar();
        const auto shown = [&](qint64 Size) { return QStringLiteral("%1 bytes").arg(Size); };
        EXPECT_EQ(bar->StatusPanelSize()->text(), shown(c.Bytes.size()));
        EXPECT_EQ(bar->StatusPanelEncoding()->text(), QLatin1String(c.Encoding));

        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        RunSteps(editor, QStringLiteral("Ctrl+End 'é'"));
        EXPECT_EQ(bar->StatusPanelSize()->text(), shown(c.Bytes.size() + c.Grows));
        TriggerCommand("ActFileSave");
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(FileBytes(name).size(), c.Bytes.size() + c.Grows);
        EXPECT_EQ(bar->StatusPanelSize()->text(), shown(FileBytes(name).size()));
        EXPECT_EQ(bar->StatusPanelEncoding()->text(), QLatin1String(c.Encoding));
        CloseAllTestDocuments();
    }
}
