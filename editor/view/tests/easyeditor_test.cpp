#include "editor/view/easyeditor.h"
#include "foldtesting.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <optional>

namespace {
// An editor of a fixed size showing Text, line numbers on, the window at the top.
struct TEditorFixture {
    TEasyEdit Edit;
    explicit TEditorFixture(const QString& Text, QSize Size = QSize(640, 400)) {
        Edit.resize(Size);
        Edit.Lines().SetText(Text);
        Edit.LineNumbers().SetVisible(true);
        Edit.UpdateScrollBars();
    }
    int Cw() { return Edit.Painter().GetDefaultCharWidth(); }
    int Lh() { return Edit.Painter().GetDefaultLineHeight(); }
};
} // namespace

namespace {
// The document keeps its tab characters (they are expanded only on screen).
void KeepTabs(TEasyEdit& E, const QString& Text) {
    TEasySourceOptions o = E.EditSource()->Options();
    o.Include(srLeaveTabs);
    E.EditSource()->SetOptions(o);
    E.Lines().SetText(Text);
}

} // namespace

TEST(EasyEditGeometry, TextPointToPixelAndBack) {
    // Tab stops every 8 columns; the document keeps its tabs, so columns are display columns.
    TEditorFixture f(QStringLiteral("a\tb\n\xE4\xB8\xAD\xE6\x96\x87x\n") +
                     QString::fromUtf16(u"\U0001F600z") + QStringLiteral("\nlast"));
    TEasyEdit& e = f.Edit;
    const int left = e.GetTextLeft();
    const int cw = f.Cw();
    const int lh = f.Lh();
    ASSERT_GT(left, 0);
    struct Case {
        QPoint Text;
        QPoint Pixel;
    } cases[] = {
        {{0, 0}, {left, 0}},
        {{8, 0}, {left + 8 * cw, 0}},      // the "b" after a tab stands in column 8
        {{1, 1}, {left + cw, lh}},         // a Han character takes one cell
        {{2, 2}, {left + 2 * cw, 2 * lh}}, // the surrogate pair takes two
        {{3, 3}, {left + 3 * cw, 3 * lh}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.TextToPixelPoint(c.Text), c.Pixel) << c.Text.x() << "," << c.Text.y();
        EXPECT_EQ(e.PixelToTextPoint(c.Pixel + QPoint(1, 1)), c.Text) << c.Text.x();
    }
    // A click in the second half of the surrogate pair's cells names the pair, never its
    // second half.
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + cw + 1, 2 * lh + 1)), QPoint(0, 2));
    // Not exact: the right half of a cell gives the next column.
    EXPECT_EQ(e.PixelToTextPointEx(QPoint(left + 3 * cw - 1, 3 * lh + 1), false, false),
              QPoint(3, 3));
    // Scrolled: the window's first row and column are subtracted.
    e.SetMaxScrollPos(100);
    e.SetWindowChar(2);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(8, 0)).x(), left + 6 * cw);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(INT_MAX, 0)).x(), INT_MAX);
}

TEST(EasyEditGeometry, FoldedLinesAreLeftOutOfTheRows) {
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TEditorFixture f(lines.join(QLatin1Char('\n')));
    TEasyEdit& e = f.Edit;
    TEasyStrings& s = e.Lines();
    FoldLines(e, 3, 5);
    ASSERT_FALSE(s.GetLineVisible(4));
    EXPECT_EQ(e.VisibleLineCount(), 7);
    struct Case {
        int Line, Row;
    } cases[] = {{0, 0}, {2, 2}, {6, 3}, {9, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(e.LineToDisplayLine(c.Line), c.Row) << c.Line;
        EXPECT_EQ(e.DisplayLineToLine(c.Row), c.Line) << c.Row;
        EXPECT_EQ(e.TextToPixelPoint(QPoint(0, c.Line)).y(), c.Row * f.Lh()) << c.Line;
        EXPECT_EQ(e.PixelToTextPoint(QPoint(e.GetTextLeft(), c.Row * f.Lh() + 1)).y(), c.Line);
    }
    // A point folded away has no place on the screen, and making it visible scrolls no column.
    EXPECT_EQ(e.TextToPixelPoint(QPoint(2, 4)), QPoint(INT_MAX, INT_MAX));
    e.SetMaxScrollPos(100);
    e.SetWindowChar(3);
    e.EnsureVisible(QPoint(0, 4));
    EXPECT_EQ(e.WindowChar(), 3);
    // The end-of-file mark takes a row of its own, unless its character is 0.
    TEasyEditorOptions eo = e.Options();
    eo.Include(eoPaintFormattingMarks);
    e.SetOptions(eo);
    EXPECT_EQ(e.VisibleLineCount(), 8);
    EXPECT_EQ(e.MaxVisibleLine(), 7);
    e.OnGetFormattingMark = [](TCustomEasyEdit*, int, TEasyFormattingMark M, QChar& C) {
        if (M == fmEof)
            C = QChar();
    };
    EXPECT_EQ(e.VisibleLineCount(), 7);
}

TEST(EasyEditGeometry, PixelXToCharCountsFromTheWindowsFirstColumn) {
    TEditorFixture f(QStringLiteral("0123456789abcdefghij"));
    TEasyEdit& e = f.Edit;
    const int left = e.GetTextLeft();
    const int cw = f.Cw();
    e.SetMaxScrollPos(100);
    e.SetWindowChar(4);
    struct Case {
        int X;
        bool Exact;
        int Char;
    } cases[] = {
        {left + 1, true, 4},
        {left + 3 * cw + cw - 1, true, 7},
        {left + 3 * cw + cw - 1, false, 8}, // the right half of a cell gives the next column
        {left - 5 * cw, true, 0},           // left of the text area: column 0
        {INT_MAX, true, INT_MAX},
    };
    for (const Case& c : cases) {
        int row = 0;
        EXPECT_EQ(e.PixelXToChar(row, c.X, false, false, c.Exact), c.Char) << c.X;
        EXPECT_EQ(row, 0);
    }
}

TEST(EasyEditGeometry, TextRangeRectangleTakesInTheGutterOnlyWhereItShowsTheLines) {
    TEditorFixture f(QStringLiteral("one\ntwo\nthree"));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions eo = e.Options();
    eo.Include(eoPaintGutter);
    e.SetOptions(eo);
    const int left = e.GetTextLeft();
    const int numbers = e.LineNumberWidth();
    ASSERT_GT(numbers, 0);
    // Plain text change: the line numbers repaint with the text, the gutter does not.
    QRect r = e.TextRangeToRect(0, 2, 1, 1);
    EXPECT_EQ(r.left(), left - numbers);
    EXPECT_EQ(r.top(), f.Lh());
    EXPECT_EQ(r.bottom() + 1, 2 * f.Lh());
    EXPECT_EQ(r.right(), left + 2 * f.Cw() - 1);
    // Numbers painted on the gutter: the whole gutter repaints.
    TEasyLineNumbersOptions lo = e.LineNumbers().Options();
    lo.Include(lnPaintOnGutter);
    e.LineNumbers().SetOptions(lo);
    EXPECT_EQ(e.TextRangeToRect(0, 2, 1, 1).left(), 0);
    lo.Exclude(lnPaintOnGutter);
    e.LineNumbers().SetOptions(lo);
    ASSERT_EQ(e.TextRangeToRect(0, 2, 1, 1).left(), left - numbers);
    // A bookmark set on a line: the gutter shows it.
    e.EditSource()->SetBookMark(0, QPoint(0, 1));
    EXPECT_EQ(e.TextRangeToRect(0, 2, 1, 1).left(), 0);
    // The range to the end reaches the bottom of the window.
    r = e.TextRangeToRect(0, 0, 1, EasyLineEnd);
    EXPECT_EQ(r.bottom() + 1, e.viewport()->height());
    EXPECT_EQ(r.right(), e.GetTextRight() - 1);
}

TEST(EasyEditGeometry, LineNumberColumnWidensAtOneHundredLines) {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("x");
    TEditorFixture f(lines.join(QLatin1Char('\n')));
    TEasyEdit& e = f.Edit;
    ASSERT_EQ(e.LineCount(), 100);
    EXPECT_EQ(e.LineNumberDigits(), 2); // 0 .. 99
    e.LineNumbers().SetStartFrom(1);
    EXPECT_EQ(e.LineNumberDigits(), 3); // 1 .. 100
    EXPECT_EQ(e.LineNumberWidth(), 3 * f.Cw() + 2 + 0 + 5);
}

TEST(EasyEditGeometry, EnsureVisibleScrollsFiveColumnsFurtherWhileTyping) {
    TEditorFixture f(QString(300, QLatin1Char('x')));
    TEasyEdit& e = f.Edit;
    const int cols = e.GetPageSize().width();
    ASSERT_GT(cols, 10);
    const QPoint pt(cols + 10, 0);
    e.EnsureVisible(pt);
    const int typed = e.WindowChar();
    e.SetWindowChar(0);
    e.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)), slStream);
    e.EnsureVisible(pt);
    // Selecting scrolls just far enough for the point to stand inside the text area.
    const int x = e.TextToPixelPoint(pt).x();
    EXPECT_LE(x, e.GetTextRight() - 2);
    EXPECT_GT(x + f.Cw(), e.GetTextRight() - 2);
    // Typing scrolls five columns further (less the cell the selection rounds up).
    EXPECT_GE(typed - e.WindowChar(), 4);
    EXPECT_LE(typed - e.WindowChar(), 5);
}

TEST(EasyEditPaint, PaintCostsWhatTheWindowShows) {
    // A million lines: a paint highlights and paints the rows in the window, no more.
    QString text;
    text.reserve(1000000 * 12);
    for (int i = 0; i < 1000000; ++i)
        text += QStringLiteral("$a = %1;\n").arg(i);
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    TEasyEdit e;
    e.SetScrollBars(ssBoth);
    e.resize(800, 600);
    e.Lines().SetText(text);
    e.SetParser(&parser);
    e.EditSource()->ResetHighlightedLineCount();
    e.SetWindowLine(500000);
    e.Painter().PaintedLines = 0;
    (void)e.grab();
    // The rows that fit, and the part of one more at the bottom.
    const int rows = e.viewport()->height() / e.Painter().GetDefaultLineHeight() + 1;
    EXPECT_LE(e.EditSource()->HighlightedLineCount(), 600000); // only up to the window
    EXPECT_LE(e.EditSource()->ParserStr(), 500000 + rows + 1);
    EXPECT_LE(e.LastPaintRows, rows + 1);
    EXPECT_LE(e.Painter().PaintedLines, rows + 1);
    EXPECT_GT(e.LastPaintRows, 10);
    EXPECT_EQ(e.verticalScrollBar()->value(), 500000);
    e.SetParser(nullptr);
}

TEST(EasyEditPaint, AJumpFarDownCostsTheRowsWhenLinesAreIndependent) {
    // Plain text: no line's highlighting depends on the lines above, so a caret jump to line
    // 900,000 highlights the rows painted there. The bracket pair round the caret is found
    // from the bracket index, which the background pass fills in between the events: the
    // jump itself does not wait for it.
    QStringList lines;
    for (int i = 0; i < 1000000; ++i)
        lines.append(QStringLiteral("see http://x.org/%1 here").arg(i));
    lines[10] = QStringLiteral("f(");
    lines[900000] = QStringLiteral("a)");
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/TxtParser.dat")));
    ASSERT_TRUE(parser.LinesIndependent());
    TEasyEdit e;
    e.SetScrollBars(ssBoth);
    e.resize(800, 600);
    TEasyEditorOptions o = e.Options();
    o.Include(eoHighlightBrackets);
    e.SetOptions(o);
    e.Lines().SetText(lines.join(u'\n'));
    e.SetParser(&parser);
    e.EditSource()->ResetHighlightedLineCount();
    e.SetCurrentPosition(QPoint(1, 900000));
    e.CenterCurrentLine(false);
    (void)e.grab();
    const int rows = e.viewport()->height() / e.Painter().GetDefaultLineHeight() + 1;
    EXPECT_LE(e.EditSource()->HighlightedLineCount(), rows + 1);
    EXPECT_EQ(e.EditSource()->ParserStr(), 0);
    const int window = e.WindowLine();
    const QString url = e.Lines().GetStrData(window + 1);
    EXPECT_EQ(url.size(), lines[window + 1].size());
    EXPECT_EQ(int(url[5].unicode()), parser.GetStyleByName(QStringLiteral("turl")))
        << "the painted rows are highlighted";
    EXPECT_EQ(e.OpenBracket(), QPoint(-1, -1));
    ASSERT_TRUE(e.BackgroundParseRunning());
    while (e.BackgroundParseRunning())
        QCoreApplication::processEvents();
    EXPECT_EQ(e.OpenBracket(), QPoint(1, 10));
    EXPECT_EQ(e.CloseBracket(), QPoint(1, 900000));
    e.SetParser(nullptr);
}

TEST(EasyEditPaint, AKeyRepaintsTheRowsWhoseHighlightingItChanged) {
    // The edited line is the window's top row. A letter leaves the highlighting of the rows
    // under it as it was: the background pass that follows the key paints none of them. An
    // opened comment changes every row under it: they are painted again, as a comment.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("$a = %1;\n").arg(i);
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    ASSERT_FALSE(parser.LinesIndependent());
    TEasyEdit e;
    e.resize(600, 400);
    e.Lines().SetText(QStringLiteral("<?php\n") + text);
    e.SetParser(&parser);
    e.show();
    e.setFocus();
    e.SetWindowLine(2000);
    e.SetCurrentPosition(QPoint(0, 2000));
    const auto settle = [&e] {
        QCoreApplication::processEvents();
        while (e.BackgroundParseRunning())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    settle();
    const int rows = e.viewport()->height() / e.Painter().GetDefaultLineHeight();
    ASSERT_GT(rows, 10);
    const auto type = [&](const QString& Text) {
        for (const QChar c : Text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&e, &press);
        }
    };
    e.Painter().PaintedLines = 0;
    type(QStringLiteral("x"));
    settle();
    EXPECT_EQ(e.Lines().Get(2000), QStringLiteral("x$a = 1999;"));
    EXPECT_LE(e.Painter().PaintedLines, 2) << "a letter repaints its own row";
    const auto styleAt = [&](int Line) {
        (void)e.grab(); // a view styles the rows it paints
        return int(e.Lines().GetStrData(Line).at(1).unicode());
    };
    const int codeStyle = styleAt(2010);
    e.Painter().PaintedLines = 0;
    type(QStringLiteral("/*"));
    settle();
    EXPECT_GE(e.Painter().PaintedLines, rows) << "the rows under an opened comment";
    EXPECT_NE(styleAt(2010), codeStyle);
    e.SetParser(nullptr);
}

TEST(EasyEditViews, AnEditInOneViewRepaintsTheOtherAndClampsItsCaret) {
    TEasyEditSource doc;
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("line %1").arg(i);
    doc.Strings().SetText(lines.join(QLatin1Char('\n')));
    TEasyEdit a, b;
    a.resize(400, 300);
    b.resize(400, 300);
    a.SetEditSource(&doc);
    b.SetEditSource(&doc);
    EXPECT_EQ(doc.NotifierCount(), 2);
    b.SetCurrentPosition(QPoint(2, 45));
    b.SetWindowLine(40);
    int bChanges = 0;
    b.OnSourceChanged = [&](TCustomEasyEdit*, TEasyEditSourceStates S) {
        if (S.Contains(csEdit))
            ++bChanges;
    };
    // View a deletes everything but ten lines.
    a.SetCurrentPosition(QPoint(0, 10));
    doc.BeginSourceUpdate(oprDelete);
    while (doc.Strings().Count() > 10)
        doc.Strings().Delete(doc.Strings().Count() - 1);
    doc.MarkChanged(0, EasyLineEnd, 10, EasyLineEnd, true);
    doc.EndSourceUpdate();
    EXPECT_GE(bChanges, 1);
    EXPECT_LE(b.CurrentPosition().y(), 9);
    EXPECT_LE(b.WindowLine(), b.MaxVisibleLine());
    (void)b.grab(); // paints without touching lines that are gone
    // The other document's view detaches when its document goes.
    {
        TEasyEditSource temp;
        a.SetEditSource(&temp);
    }
    EXPECT_EQ(a.EditSource(), a.InternalEditSource());
}

namespace {
// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
};
} // namespace

TEST(EasyEditViews, TypingInOneViewRepaintsTheOtherWithTheNewText) {
    TEasyEditSource doc;
    doc.Strings().SetText(QStringLiteral("first line\nsecond line\nthird line"));
    TEasyEdit a, b;
    for (TEasyEdit* e : {&a, &b}) {
        e->resize(300, 120);
        e->SetEditSource(&doc);
        e->show();
    }
    QCoreApplication::processEvents();
    const QImage before = b.grab().toImage();
    TPaintCounter counter;
    b.viewport()->installEventFilter(&counter);
    // An edit through view a only.
    doc.SetActiveEdit(&a);
    a.SetCurrentPosition(QPoint(0, 1));
    doc.InsertString(QStringLiteral("WWWWWWWW"));
    ASSERT_EQ(doc.Strings().Get(1), QStringLiteral("WWWWWWWWsecond line"));
    QCoreApplication::processEvents();
    EXPECT_GE(counter.Paints, 1);
    // What b shows now differs from before in the edited row and nowhere above it.
    const QImage after = b.grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    const int lh = b.Painter().GetDefaultLineHeight();
    EXPECT_EQ(before.copy(0, 0, before.width(), lh), after.copy(0, 0, after.width(), lh));
    EXPECT_NE(before.copy(0, lh, before.width(), lh), after.copy(0, lh, after.width(), lh));
    b.viewport()->removeEventFilter(&counter);
}

TEST(EasyEditPaint, ScrollingByOneLinePaintsOnlyTheRowThatComesIntoView) {
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TEditorFixture f(lines.join(QLatin1Char('\n')), QSize(400, 300));
    TEasyEdit& e = f.Edit;
    e.show();
    QCoreApplication::processEvents();
    e.SetWindowLine(100);
    QCoreApplication::processEvents();
    ASSERT_GT(e.LastPaintRows, 10); // a jump repaints the window
    e.SetWindowLine(101);
    QCoreApplication::processEvents();
    EXPECT_LE(e.LastPaintRows, 2); // the new bottom row (and the partial one under it)
    e.SetWindowLine(100);
    QCoreApplication::processEvents();
    EXPECT_LE(e.LastPaintRows, 1); // the new top row
    // The window shows what a full paint shows.
    EXPECT_EQ(e.WindowLine(), 100);
    EXPECT_EQ(e.PixelToTextPoint(QPoint(e.GetTextLeft(), 1)).y(), 100);
}

TEST(EasyEditWordWrap, TextPointsAndPixelsGoThroughTheDisplayRows) {
    // Rows break at ten cells (the margin), after the last blank that fits, or after the
    // tenth cell when there is none. The tab stands for six blanks (columns 2..7).
    TEditorFixture f(QStringLiteral("aaaa bbbb cccc dddd\n"
                                    "ab\tcdefghijk\n"
                                    "0123456789012345\n"
                                    "\n"
                                    "h4\n"
                                    "h5\n"
                                    "after"));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    e.SetOptions(o);
    e.Margin().SetPosition(10);
    FoldLines(e, 4, 5);
    e.SetWordWrap(true);
    ASSERT_TRUE(e.WordWrap());
    const int left = e.GetTextLeft();
    const int cw = f.Cw();
    const int lh = f.Lh();
    struct Case {
        QPoint Text;
        bool LineEnd;
        int Row, Col;
    } cases[] = {
        {{0, 0}, false, 0, 0},  {{10, 0}, false, 1, 0}, // a row boundary: the lower row
        {{10, 0}, true, 0, 10},                         // or the end of the upper one
        {{12, 0}, false, 1, 2}, {{8, 1}, false, 3, 0},  // the tab's blanks end row 2
        {{9, 1}, false, 3, 1},  {{15, 2}, false, 5, 5}, // no blank: ten cells a row
        {{0, 3}, false, 6, 0},                          // an empty line is one row
        {{2, 6}, false, 7, 2},                          // the folded lines have no rows
    };
    for (const Case& c : cases) {
        const QPoint pixel(left + c.Col * cw, c.Row * lh);
        EXPECT_EQ(e.TextToPixelPoint(c.Text, c.LineEnd), pixel)
            << c.Text.x() << "," << c.Text.y() << (c.LineEnd ? " end" : "");
        EXPECT_EQ(e.PixelToTextPointEx(pixel + QPoint(1, 1), c.LineEnd, true), c.Text)
            << c.Text.x() << "," << c.Text.y();
    }
    // Right of a wrapped row's text: its last character, or its end with the line-end flag;
    // never a column of the row below.
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 15 * cw, 1)), QPoint(9, 0));
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 15 * cw, 1), true), QPoint(10, 0));
    // The last row of a line is open to the right, as without wrap.
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 15 * cw, lh + 1)), QPoint(25, 0));
    EXPECT_EQ(e.VisibleLineCount(), 8);
    EXPECT_EQ(e.WrapLineCount(), 10);
    EXPECT_EQ(e.LineToDisplayLine(2), 4);
    EXPECT_EQ(e.DisplayLineToLine(7), 6);
    // Without wrap the same points stand on one row per shown line.
    e.SetWordWrap(false);
    EXPECT_EQ(e.VisibleLineCount(), 5);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(12, 0)), QPoint(left + 12 * cw, 0));
    EXPECT_EQ(e.TextToPixelPoint(QPoint(2, 6)), QPoint(left + 2 * cw, 4 * lh));
    EXPECT_EQ(e.WrapList().Count(), 0);
}

TEST(EasyEditWordWrap, RowsFollowEditsAndTheWindowWidth) {
    TEditorFixture f(QStringLiteral("one two\nthree\nfour"), QSize(400, 300));
    TEasyEdit& e = f.Edit;
    e.show(); // a hidden widget hears of its new size only when shown
    e.LineNumbers().SetVisible(false);
    e.SetWordWrap(true);
    const int cols = (e.GetTextRight() - e.GetTextLeft()) / f.Cw();
    ASSERT_GT(cols, 10);
    EXPECT_EQ(e.VisibleLineCount(), 3);
    // Typing makes line 0 three rows long: the lines below move down two rows.
    TCustomEasyEditSource* doc = e.EditSource();
    e.SetCurrentPosition(QPoint(7, 0));
    doc->InsertString(QStringLiteral(" ") + QString(2 * cols, QLatin1Char('x')));
    EXPECT_EQ(e.VisibleLineCount(), 5);
    EXPECT_EQ(e.LineToDisplayLine(1), 3);
    // A line inserted above renumbers the rows below it.
    e.SetCurrentPosition(QPoint(0, 0));
    doc->InsertString(QStringLiteral("new"));
    doc->BreakString();
    ASSERT_EQ(e.LineCount(), 4);
    EXPECT_EQ(e.LineToDisplayLine(1), 1);
    EXPECT_EQ(e.LineToDisplayLine(3), 5);
    EXPECT_EQ(e.DisplayLineToLine(5), 3);
    // A narrower window wraps at its new width; the text at the top stays at the top.
    e.SetWindowLine(2);
    const QPoint top = e.PixelToTextPoint(QPoint(e.GetTextLeft(), 1));
    e.resize(200, 300);
    const int narrow = (e.GetTextRight() - e.GetTextLeft()) / f.Cw();
    ASSERT_LT(narrow, cols);
    EXPECT_EQ(e.Painter().WrapLen(), narrow);
    EXPECT_GT(e.VisibleLineCount(), 5);
    EXPECT_EQ(e.PixelToTextPoint(QPoint(e.GetTextLeft(), 1)).y(), top.y());
    // Deleting the long line's rows leaves no rows of lines that are gone.
    doc->Strings().SetText(QStringLiteral("a"));
    EXPECT_EQ(e.VisibleLineCount(), 1);
    EXPECT_EQ(e.WrapList().Count(), 1);
}

TEST(EasyEditWordWrap, AMillionLinesAreWrappedOnlyAsFarAsTheWindowNeeds) {
    QString text;
    text.reserve(1000000 * 12);
    for (int i = 0; i < 1000000; ++i)
        text += QStringLiteral("$a = %1;\n").arg(i);
    TEasyEdit e;
    e.resize(800, 600);
    e.Lines().SetText(text);
    e.SetWordWrap(true);
    const int budget = 2000; // the window, the look-ahead and a margin
    EXPECT_LT(e.WrapList().Count(), budget);
    (void)e.grab();
    EXPECT_LT(e.WrapList().Count(), budget);
    EXPECT_GT(e.LastPaintRows, 10);
    // An edit at the top re-wraps what the window needs, not the rest of the document.
    e.SetCurrentPosition(QPoint(0, 0));
    e.EditSource()->InsertString(QStringLiteral("x"));
    e.EditSource()->BreakString();
    (void)e.grab();
    EXPECT_LT(e.WrapList().Count(), budget);
    EXPECT_EQ(e.DisplayLineToLine(1), 1);
}

TEST(EasyEditLinePainting, IndentGuidesReachTheDeeperNeighbourOnBlankLines) {
    TEditorFixture f{QString()};
    TEasyEdit& e = f.Edit;
    KeepTabs(e, QStringLiteral("a\n"
                               "    b\n"
                               "\n"
                               "        c\n"
                               "   \n"
                               "d\n"
                               "\tx\n" // tabs do not count
                               ""));
    TIndentPainter& ip = e.IndentPainter();
    const int depths[] = {0, 4, 8, 8, 8, 0, 0, 0};
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(ip.Depth(line), depths[line]) << line;
    // An edit forgets the measured indents.
    e.SetCurrentPosition(QPoint(0, 5));
    e.EditSource()->InsertString(QStringLiteral("      "));
    EXPECT_EQ(ip.Depth(5), 6);
    EXPECT_EQ(ip.Depth(4), 8);
}

TEST(EasyEditLinePainting, FormattingMarksAndFoldMarkFollowTheText) {
    TEditorFixture f{QString()};
    TEasyEdit& e = f.Edit;
    KeepTabs(e, QStringLiteral("a b\tc\nhead\nbody\nend"));
    ASSERT_TRUE(e.EditSource()->NeedTabs());
    TEasyEditorOptions o = e.Options();
    o.Include(eoPaintFormattingMarks);
    e.SetOptions(o);
    QString s, fmt;
    e.GetPaintText(0, s, fmt);
    // The tab fills columns 3..7; its mark stands one cell in. One blank more for the line end.
    EXPECT_EQ(s, QStringLiteral("a b     c "));
    EXPECT_EQ(fmt, QString::fromUtf16(u"a\u00B7b\u00B7\u00BB\u00B7\u00B7\u00B7c\u00B6"));
    // A folded line shows its fold mark after the text.
    FoldLines(e, 2, 2);
    e.Lines().SetHiddenMark(1, QStringLiteral("{...}"));
    e.GetPaintText(1, s, fmt);
    EXPECT_EQ(s, QStringLiteral("head      "));
    EXPECT_EQ(fmt, QString::fromUtf16(u"head{...}\u00B6"));
    // A mark of character 0 is a blank; without marks nothing is built.
    e.OnGetFormattingMark = [](TCustomEasyEdit*, int, TEasyFormattingMark M, QChar& C) {
        if (M == fmSpace)
            C = QChar();
    };
    e.GetPaintText(0, s, fmt);
    EXPECT_EQ(fmt, QString::fromUtf16(u"a b \u00BB   c\u00B6"));
    o.Exclude(eoPaintFormattingMarks);
    e.SetOptions(o);
    e.GetPaintText(3, s, fmt);
    EXPECT_EQ(s, QStringLiteral("end"));
    EXPECT_TRUE(fmt.isEmpty());
}

TEST(EasyEditLinePainting, TheEndOfFileMarkHasARowOfItsOwn) {
    TEditorFixture f(QStringLiteral("ab\ncd"));
    TEasyEdit& e = f.Edit;
    e.OnGetFormattingMark = [](TCustomEasyEdit*, int, TEasyFormattingMark M, QChar& C) {
        if (M == fmEof)
            C = QLatin1Char('W');
    };
    const int cw = f.Cw();
    const int lh = f.Lh();
    // Ink in the first cell of the row below the last line.
    auto inkBelow = [&]() {
        const QImage img = e.viewport()->grab().toImage();
        const QColor back = img.pixelColor(e.GetTextLeft() + 5 * cw, 2 * lh + lh / 2);
        for (int x = e.GetTextLeft(); x < e.GetTextLeft() + cw; ++x)
            for (int y = 2 * lh; y < 3 * lh; ++y)
                if (img.pixelColor(x, y) != back)
                    return true;
        return false;
    };
    EXPECT_FALSE(inkBelow());
    EXPECT_EQ(e.LastPaintRows, 2);
    TEasyEditorOptions o = e.Options();
    o.Include(eoPaintFormattingMarks);
    e.SetOptions(o);
    EXPECT_TRUE(inkBelow());
    EXPECT_EQ(e.LastPaintRows, 3);
    // A mark of character 0: no row.
    e.OnGetFormattingMark = [](TCustomEasyEdit*, int, TEasyFormattingMark M, QChar& C) {
        if (M == fmEof)
            C = QChar();
    };
    EXPECT_FALSE(inkBelow());
    EXPECT_EQ(e.LastPaintRows, 2);
}

TEST(EasyEditLinePainting, BookmarkTrianglesStandUnderTheirColumnOnItsRowOnly) {
    TEditorFixture f(QStringLiteral("0123456789abcdefghij\nshort"));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    o.Exclude(eoPaintMargin);
    e.SetOptions(o);
    e.Margin().SetPosition(10);
    e.SetWordWrap(true);
    e.EditSource()->SetBookMark(1, QPoint(12, 0)); // on the second row of line 0
    const int cw = f.Cw();
    const int lh = f.Lh();
    auto redAt = [&](const QImage& I, int Col, int Row) {
        // The triangle's tip column, a little above the row's bottom.
        const QColor c = I.pixelColor(e.GetTextLeft() + Col * cw, (Row + 1) * lh - 2);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    QImage shot = e.viewport()->grab().toImage();
    EXPECT_FALSE(redAt(shot, 2, 1));
    e.SetDrawLineBookmarks(true);
    shot = e.viewport()->grab().toImage();
    EXPECT_TRUE(redAt(shot, 2, 1));
    EXPECT_FALSE(redAt(shot, 2, 0)); // the same cell of the first row stays clear
    EXPECT_FALSE(redAt(shot, 12, 0));
}

TEST(EasyEditPaint, ADoubleDensityScreenGetsTheSameLayoutWithTwiceThePixels) {
    TEditorFixture f(QStringLiteral("    x = 1;\nsecond"), QSize(300, 120));
    TEasyEdit& e = f.Edit;
    // The first dark pixel of the first row's text, in device pixels.
    auto firstInk = [&](qreal Dpr) {
        QImage img((QSizeF(e.viewport()->size()) * Dpr).toSize(), QImage::Format_RGB32);
        img.setDevicePixelRatio(Dpr);
        img.fill(Qt::white);
        e.viewport()->render(&img);
        const int y0 = 0, y1 = int(f.Lh() * Dpr);
        for (int x = int(e.GetTextLeft() * Dpr); x < img.width(); ++x)
            for (int y = y0; y < y1; ++y)
                if (qGray(img.pixel(x, y)) < 100)
                    return x;
        return -1;
    };
    const int plain = firstInk(1.0);
    const int dbl = firstInk(2.0);
    ASSERT_GT(plain, e.GetTextLeft() + 3 * f.Cw()); // after the four blanks
    EXPECT_NEAR(dbl, 2 * plain, 3);
}

TEST(EasyEditLinePainting, SelectedFillCoversOnlyItsPixelSpan) {
    TEditorFixture f(QStringLiteral("x"), QSize(300, 100));
    TEasyEdit& e = f.Edit;
    QImage img(100, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        e.Painter().DoFillSelRect(p, QRect(10, 0, 60, 10), 30, 50, EasyNoColor, EasyNoColor);
    }
    const QColor back = EasyToQColor(e.CurrentBackColor(), &e.palette());
    const QColor sel = EasyToQColor(e.Colors().GetSelBackColor(e.hasFocus()), &e.palette());
    ASSERT_NE(back, sel);
    struct Case {
        int X;
        QColor C;
    } cases[] = {{5, Qt::black}, {10, back}, {29, back}, {30, sel},
                 {49, sel},      {50, back}, {69, back}, {70, Qt::black}};
    for (const Case& c : cases)
        EXPECT_EQ(img.pixelColor(c.X, 5), c.C) << c.X;
}

TEST(EasyEditPaint, TheApplicationMaySplitRuns) {
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    TEditorFixture f(QStringLiteral("abcdefgh"), QSize(400, 100));
    TEasyEdit& e = f.Edit;
    e.SetParser(&parser);
    (void)e.viewport()->grab();
    e.Painter().PaintedPieces = 0;
    (void)e.viewport()->grab();
    const qint64 plain = e.Painter().PaintedPieces;
    std::vector<int> asked;
    e.OnSplitDraw = [&](TCustomEasyEdit*, int Line, int Char, bool& Split) {
        if (Line == 0)
            asked.push_back(Char);
        Split = Line == 0 && (Char == 2 || Char == 5);
    };
    e.Painter().PaintedPieces = 0;
    (void)e.viewport()->grab();
    EXPECT_EQ(e.Painter().PaintedPieces, plain + 2);
    // Every column after the row's first, once per paint of the row.
    ASSERT_GE(asked.size(), 7u);
    EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 7),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    e.SetParser(nullptr);
}

TEST(EasyEditPaint, TheApplicationMayDrawPiecesItselfOrRecolourRuns) {
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    TEditorFixture f(QStringLiteral("WWWW\nWWWW"), QSize(400, 100));
    TEasyEdit& e = f.Edit;
    e.SetParser(&parser);
    const int lh = f.Lh();
    const int left = e.GetTextLeft();
    const int cw = f.Cw();
    auto count = [&](const QImage& I, int Row, auto Pred) {
        int n = 0;
        for (int x = left; x < left + 4 * cw; ++x)
            for (int y = Row * lh; y < (Row + 1) * lh; ++y)
                n += Pred(I.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    auto red = [](const QColor& C) { return C.red() > 200 && C.green() < 60 && C.blue() < 60; };
    auto green = [](const QColor& C) { return C.green() > 200 && C.red() < 60 && C.blue() < 60; };
    // The highlighter's custom style turns the second line red; it sees the row's slice.
    int seenPos = -1, seenChar = -1;
    QString seenSlice;
    parser.CustomStyleFunction = [&](TCustomEasyParser*, QObject*, int Char, int Line, int, int,
                                     const QString& LineStr, int PosInLine, const QString&,
                                     const QString&, TEasyColor&, TEasyColor& Font,
                                     TEasyFontStyles&) {
        if (Line != 1)
            return;
        seenPos = PosInLine;
        seenChar = Char;
        seenSlice = LineStr;
        Font = EasyRgb(255, 0, 0);
    };
    QImage img = e.viewport()->grab().toImage();
    EXPECT_EQ(count(img, 0, red), 0);
    EXPECT_GT(count(img, 1, red), 0);
    EXPECT_EQ(seenPos, 1);
    EXPECT_EQ(seenChar, 0);
    EXPECT_EQ(seenSlice, QStringLiteral("WWWW"));
    // The first line's text is drawn by the application: green cells, no glyphs of ours.
    std::vector<TEasyDrawStates> calls;
    e.OnCustomDraw = [&](TCustomEasyEdit*, QPainter& P, const QRect& R, int Line, int, QStringView,
                         TEasyDrawStates States, bool& Handled) {
        if (Line != 0)
            return;
        calls.push_back(States);
        if (States.Contains(csdBeforePaint) && States.Contains(csdText)) {
            P.fillRect(R, Qt::green);
            Handled = true;
        }
    };
    img = e.viewport()->grab().toImage();
    EXPECT_EQ(count(img, 0, green), 4 * cw * lh);
    EXPECT_GT(count(img, 1, red), 0);
    // Before and after the text piece, before and after the rest of the row.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], (TEasyDrawStates{csdText, csdBeforePaint}));
    EXPECT_EQ(calls[1], (TEasyDrawStates{csdText, csdAfterPaint}));
    EXPECT_EQ(calls[2], (TEasyDrawStates{csdAfterText, csdBeforePaint}));
    EXPECT_EQ(calls[3], (TEasyDrawStates{csdAfterText, csdAfterPaint}));
    e.SetParser(nullptr);
}

TEST(EasyEditWordWrap, ACaretSentPastTheWrapWidthGoesToTheNextLine) {
    TEditorFixture f(QStringLiteral("0123456789abcdef\nxy\nlast"));
    TEasyEdit& e = f.Edit;
    TCustomEasyEditSource* doc = e.EditSource();
    TEasySourceOptions so = doc->Options();
    so.Include(srBeyondEol);
    doc->SetOptions(so);
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    e.SetOptions(o);
    e.Margin().SetPosition(10);
    e.SetWordWrap(true);
    struct Case {
        QPoint From;
        int Dx, Dy;
        QPoint To;
    } cases[] = {
        {{1, 1}, 5, 0, {6, 1}},   // beyond the line's end, inside the wrap width
        {{1, 1}, 9, 0, {10, 1}},  // at the margin itself
        {{1, 1}, 12, 0, {0, 2}},  // past it: the next line's start
        {{1, 2}, 12, 0, {1, 2}},  // on the last line the column stays
        {{7, 0}, 10, 0, {17, 0}}, // the last row of a wrapped line counts from its start
        {{7, 0}, 15, 0, {0, 1}},  // and past the width there: the next line
    };
    for (const Case& c : cases) {
        doc->SetCurrentPosition(c.From);
        doc->Navigate(c.Dx, c.Dy);
        EXPECT_EQ(doc->CurrentPosition(), c.To) << c.From.x() << "," << c.From.y() << " +" << c.Dx;
    }
    // A move that asks for no correction goes where it was sent.
    e.SetSkipNavigate(true);
    doc->SetCurrentPosition(QPoint(1, 1));
    doc->Navigate(12, 0);
    EXPECT_EQ(doc->CurrentPosition(), QPoint(13, 1));
    e.SetSkipNavigate(false);
    // Without word wrap the caret goes where it was sent.
    e.SetWordWrap(false);
    doc->SetCurrentPosition(QPoint(1, 1));
    doc->Navigate(12, 0);
    EXPECT_EQ(doc->CurrentPosition(), QPoint(13, 1));
}

TEST(EasyEditWordWrap, RowsBelowTheTextMapPastItsEndOnlyWhileAskedTo) {
    TEditorFixture f(QStringLiteral("0123456789abcdef\nxy\nlast"));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    e.SetOptions(o);
    e.Margin().SetPosition(10);
    e.SetWordWrap(true);
    ASSERT_EQ(e.VisibleLineCount(), 4); // line 0 takes two rows
    TEasyPainter& p = e.Painter();
    struct Case {
        int Row;
        bool Beyond;
        int Line;
    } cases[] = {
        {1, false, 0}, {3, false, 2}, {6, false, 2}, // below the text: the last line
        {1, true, 0},  {3, true, 2},  {4, true, 3},  {6, true, 5},
    };
    for (const Case& c : cases) {
        std::optional<TEasyBeyondEofScope> scope;
        if (c.Beyond)
            scope.emplace(p);
        int row = c.Row;
        p.PixelToTextChar(row, 0, false, false, true);
        EXPECT_EQ(row, c.Line) << c.Row << " " << c.Beyond;
    }
    EXPECT_EQ(p.BeyondEof(), 0);
    // A paint record that starts two rows below the text starts two lines past its end.
    const int lh = f.Lh();
    TSimplePainterRecord r;
    r.PageRect = QRect(e.GetTextLeft(), 0, 400, 10000);
    r.PaintRect = QRect(e.GetTextLeft(), 5 * lh + 1, 400, lh);
    p.InitPainterRecord(r);
    EXPECT_EQ(r.StartLine, 4);
    EXPECT_EQ(r.StartChar, 0);
    EXPECT_EQ(r.PaintRect.top(), 5 * lh);
    r.PaintRect = QRect(e.GetTextLeft(), lh, 400, lh); // the second row of line 0
    p.InitPainterRecord(r);
    EXPECT_EQ(r.StartLine, 0);
    EXPECT_EQ(r.StartChar, 11);
    EXPECT_EQ(p.BeyondEof(), 0);
}

TEST(EasyEditGeometry, NumbersBelowTheTextCountOneLineARow) {
    // 5 lines of 4 rows each when wrapped.
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines << QString(35, QLatin1Char('x'));
    TEditorFixture f(lines.join(QLatin1Char('\n')));
    TEasyEdit& e = f.Edit;
    const int bottomRow = e.viewport()->height() / f.Lh(); // the row the bottom pixel is in
    ASSERT_GE(bottomRow, 21);
    TEasyLineNumbersOptions lo = e.LineNumbers().Options();
    lo.Include(lnPaintBeyondEof);
    e.LineNumbers().SetOptions(lo);
    // The bottom row's number is 100 without wrapping.
    e.LineNumbers().SetStartFrom(100 - bottomRow);
    EXPECT_EQ(e.LineNumberDigits(), 3);
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    e.SetOptions(o);
    e.Margin().SetPosition(10);
    e.SetWordWrap(true);
    ASSERT_EQ(e.VisibleLineCount(), 20);
    // Wrapped, the 20 rows of text hold 5 lines: the bottom row is 15 numbers lower.
    EXPECT_EQ(e.LineNumberDigits(), 2);
}

TEST(EasyEditGeometry, PageLayoutMeasuresFromThePageThatHoldsThePoint) {
    TEditorFixture f(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9"), QSize(400, 200));
    TEasyEdit& e = f.Edit;
    const int cw = f.Cw();
    const int lh = f.Lh();
    const int h = 10 + 5 * lh + 6; // top indent, five rows, a little blank below
    TEasyPageArea p0;
    p0.Rect = QRect(10, 0, 300, h);
    p0.TextLeft = 20;
    p0.LeftIndent = 5;
    p0.TopIndent = 10;
    p0.EndLine = 4;
    TEasyPageArea p1 = p0;
    const int t1 = std::max(h + 30, e.viewport()->height()); // below the window
    p1.Rect.moveTop(t1);
    p1.StartLine = 5;
    p1.EndLine = 9;
    e.SetPageLayout(ptPageLayout, {p0, p1});
    ASSERT_EQ(e.PageType(), ptPageLayout);
    const int left = e.GetTextLeft() + 25;
    struct Case {
        QPoint Text;
        QPoint Pixel;
    } cases[] = {
        {{0, 0}, {left, 10}},
        {{2, 1}, {left + 2 * cw, 10 + lh}},
        {{0, 5}, {left, t1 + 10}}, // the second page's first row
        {{1, 7}, {left + cw, t1 + 10 + 2 * lh}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.TextToPixelPoint(c.Text), c.Pixel) << c.Text.y();
        EXPECT_EQ(e.PixelToTextPoint(c.Pixel + QPoint(1, 1)), c.Text) << c.Text.y();
    }
    // Above the first page's text: its first row. Right of a page: the page's last column.
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 1, 0)), QPoint(0, 0));
    EXPECT_EQ(e.PixelToTextPoint(QPoint(390, 10 + lh + 1)).y(), 1);
    EXPECT_EQ(e.PixelToTextPoint(QPoint(390, 10 + lh + 1)).x(),
              e.PixelToTextPoint(QPoint(10 + 299, 10 + lh + 1)).x());
    // The gap between the pages belongs to the lower page.
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 1, h + 5)).y(), 5);
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 1, t1 - 1)).y(), 5);
    int row = 7;
    EXPECT_EQ(e.PixelXToChar(row, left + 3 * cw + 1, false, false, true), 3);

    // The window scrolls by pixels: a point below it comes to the bottom, the caret's height
    // above the edge; scrolled down, the points move up by the same pixels.
    const int ch = e.Painter().GetCaretSize().height();
    e.EnsureVisible(QPoint(0, 9));
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 9)).y(), e.viewport()->height() - ch);
    const int wl = e.WindowLine();
    EXPECT_GT(wl, 0);
    EXPECT_EQ(e.PixelToTextPoint(QPoint(left + 1, t1 + 10 + 4 * lh + 1 - wl)), QPoint(0, 9));
    e.EnsureVisible(QPoint(0, 0));
    // Above the window: up exactly to the point, the page's top indent out of sight.
    EXPECT_EQ(e.WindowLine(), 10);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 0)).y(), 0);

    // The repaint of one line ends at its page's right edge.
    const QRect r = e.TextRangeToRect(0, 100, 1, 1);
    EXPECT_EQ(r.top(), lh);
    EXPECT_EQ(r.bottom(), 2 * lh - 1);
    EXPECT_LE(r.right(), 10 + 299);

    // Centring puts the caret's row in the middle of the window; asked only when it is out
    // of sight, a visible caret line stays where it is.
    e.SetCurrentPosition(QPoint(0, 7));
    const int shown = e.TextToPixelPoint(QPoint(0, 7)).y();
    e.CenterCurrentLine(true);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 7)).y(), shown);
    e.CenterCurrentLine(false);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 7)).y(), (e.viewport()->height() - ch) / 2);

    // No pages: the normal layout.
    e.SetPageLayout(ptPageLayout, {});
    EXPECT_EQ(e.PageType(), ptNormal);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 1)).y(), lh);
}

TEST(EasyEditGeometry, PageLayoutNumbersRunToTheLastPagesEnd) {
    TEditorFixture f(QStringLiteral("a\nb\nc"));
    TEasyEdit& e = f.Edit;
    TEasyLineNumbersOptions lo = e.LineNumbers().Options();
    lo.Include(lnPaintBeyondEof);
    e.LineNumbers().SetOptions(lo);
    TEasyPageArea p;
    p.Rect = QRect(0, 0, 300, 100);
    p.EndLine = 120; // the page holds rows down to line 120
    e.SetPageLayout(ptPageLayout, {p});
    EXPECT_EQ(e.LineNumberDigits(), 3);
}

TEST(EasyEditPaint, PageLayoutPaintsEachPageFromItsOwnFirstLine) {
    TEditorFixture f(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9"), QSize(400, 300));
    TEasyEdit& e = f.Edit;
    const int lh = f.Lh();
    const int h = 4 + 5 * lh;
    TEasyPageArea p0;
    p0.Rect = QRect(0, 0, 300, h);
    p0.TopIndent = 4;
    p0.EndLine = 4;
    TEasyPageArea p1 = p0;
    p1.Rect.moveTop(h + 10);
    p1.StartLine = 5;
    p1.EndLine = 9;
    TEasyPageArea p2 = p1; // below the window
    p2.Rect.moveTop(3000);
    p2.StartLine = 10;
    p2.EndLine = 12;
    e.SetPageLayout(ptPageLayout, {p0, p1, p2});
    // Two rows of the second page show: the window ends there.
    const int shown = std::min(e.viewport()->height(), h + 10 + 4 + 2 * lh);
    QImage img(e.viewport()->size(), QImage::Format_RGB32);
    e.viewport()->render(&img, QPoint(), QRegion(0, 0, img.width(), shown));
    ASSERT_EQ(e.PageRecords().size(), 2u);
    EXPECT_EQ(e.PageRecords()[0].StartLine, 0);
    EXPECT_EQ(e.PageRecords()[1].StartLine, 5);
    EXPECT_EQ(e.PageRecords()[1].PageIndex, 1);
    EXPECT_EQ(e.LastPaintRows, 7); // five rows of the first page, two of the second
    // A paint of one row inside the first page starts at that row.
    e.viewport()->render(&img, QPoint(), QRegion(0, 4 + 2 * lh, img.width(), lh));
    ASSERT_EQ(e.PageRecords().size(), 1u);
    EXPECT_EQ(e.PageRecords()[0].StartLine, 2);
    EXPECT_EQ(e.LastPaintRows, 1);
}

TEST(EasyEditGeometry, PageLayoutLeavesFoldedLinesOutOfAPagesRows) {
    TEditorFixture f(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7"));
    TEasyEdit& e = f.Edit;
    TEasyStrings& s = e.Lines();
    FoldLines(e, 1, 2);
    FoldLines(e, 5, 5);
    ASSERT_FALSE(s.GetLineVisible(5));
    const int lh = f.Lh();
    TEasyPageArea p0;
    p0.Rect = QRect(0, 0, 300, 4 * lh);
    p0.EndLine = 3;
    TEasyPageArea p1 = p0;
    p1.Rect.moveTop(4 * lh);
    p1.StartLine = 4;
    p1.EndLine = 7;
    e.SetPageLayout(ptPageLayout, {p0, p1});
    // Line 3 is the first page's second row; line 6 the second page's second row.
    for (auto [line, y] : {std::pair{3, lh}, {4, 4 * lh}, {6, 5 * lh}, {7, 6 * lh}}) {
        EXPECT_EQ(e.TextToPixelPoint(QPoint(0, line)).y(), y) << line;
        EXPECT_EQ(e.PixelToTextPoint(QPoint(e.GetTextLeft() + 1, y + 1)).y(), line) << line;
    }
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 5)).y(), INT_MAX); // folded away
}

TEST(EasyEditPaint, TheMinimapShowsEveryCharacterAsACellOfOneByTwoPixels) {
    TEditorFixture f(QStringLiteral("WW W\n\nMMMM"), QSize(400, 200));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    QImage img = e.viewport()->grab().toImage(); // lays the viewport out first
    const int w = e.MiniMap().GetWidth();
    ASSERT_GT(w, 4);
    const int left = e.viewport()->width() - w;
    ASSERT_EQ(img.width(), e.viewport()->width());
    EXPECT_EQ(e.GetTextRight(), left - e.MiniMap().ShadowWidth() - e.MiniMap().PaddingWidth());
    const QRgb back = img.pixel(left + w - 2, 20);
    auto cell = [&](int Col, int Row) {
        return std::pair{img.pixel(left + Col, 2 * Row), img.pixel(left + Col, 2 * Row + 1)};
    };
    // Ink where there are letters, background in the blank, on the empty line and below.
    auto inked = [&](std::pair<QRgb, QRgb> c) { return c.first != back || c.second != back; };
    EXPECT_TRUE(inked(cell(0, 0)));
    EXPECT_TRUE(inked(cell(1, 0)));
    EXPECT_FALSE(inked(cell(2, 0)));
    EXPECT_TRUE(inked(cell(3, 0)));
    EXPECT_FALSE(inked(cell(0, 1)));
    EXPECT_TRUE(inked(cell(0, 2)));
    EXPECT_FALSE(inked(cell(0, 3)));
    EXPECT_EQ(cell(0, 0), cell(1, 0)); // one glyph, one cell picture
    // Each character, font and colour pair is drawn once; later paints copy the cells.
    const qint64 rendered = e.Painter().MinimapGlyphsRendered;
    EXPECT_EQ(rendered, 3); // W, blank, M
    e.viewport()->grab();
    EXPECT_EQ(e.Painter().MinimapGlyphsRendered, rendered);
    // The shadow strip darkens towards the minimap.
    const int sx = left - e.MiniMap().ShadowBitmap().width();
    EXPECT_GT(QColor(img.pixel(sx, 50)).lightness(), QColor(img.pixel(sx + 2, 50)).lightness());
}

TEST(EasyEditLinePainting, TheSelectionPastARowsEndCoversOnlyItsColumns) {
    TEditorFixture f(QStringLiteral("ab\nabcdefghijkl\nab"), QSize(400, 200));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoSelectBeyondEol);
    e.SetOptions(o);
    const int cw = f.Cw();
    const int lh = f.Lh();
    const QColor back = EasyToQColor(e.CurrentBackColor(), &e.palette());
    auto selectedAt = [&](const QImage& Img, int Col, int Line) {
        const QColor c = Img.pixelColor(e.GetTextLeft() + Col * cw + cw / 2, Line * lh + 1);
        return c != back;
    };
    struct Case {
        const char* Name;
        TEasySelType Type;
        QRect Sel;
        int Line;
        std::vector<int> Selected, Clear; // columns past the line's text
    } cases[] = {
        // A block: its own columns on every line, not the rest of the row. Its right column
        // is one of its own.
        {"block", slBlock, QRect(QPoint(4, 0), QPoint(7, 2)), 0, {4, 7}, {3, 8, 20}},
        {"block last", slBlock, QRect(QPoint(4, 0), QPoint(7, 2)), 2, {4, 7}, {3, 8, 20}},
        // A stream on its last line ends at its end column, even past the text.
        {"stream end", slStream, QRect(QPoint(1, 1), QPoint(6, 2)), 2, {2, 5}, {6, 20}},
        // A line the stream runs through is selected to the window's edge.
        {"stream through", slStream, QRect(QPoint(1, 0), QPoint(6, 2)), 0, {2, 20}, {}},
    };
    for (const Case& c : cases) {
        e.SetSelection(c.Sel, c.Type);
        const QImage img = e.viewport()->grab().toImage();
        for (int col : c.Selected)
            EXPECT_TRUE(selectedAt(img, col, c.Line)) << c.Name << " column " << col;
        for (int col : c.Clear)
            EXPECT_FALSE(selectedAt(img, col, c.Line)) << c.Name << " column " << col;
    }
}

TEST(EasyEditGeometry, RowsBelowFoldedTextCountOneLineARow) {
    // Ten lines; a fold in the middle (3..5 under 2) and one at the end (8..9 under 7).
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TEditorFixture f(lines.join(QLatin1Char('\n')));
    TEasyEdit& e = f.Edit;
    FoldLines(e, 3, 5);
    FoldLines(e, 8, 9);
    ASSERT_EQ(e.VisibleLineCount(), 5); // rows 0 1 2 6 7
    TEasyPainter& p = e.Painter();
    TEasyBeyondEofScope beyond(p);
    const int lh = f.Lh();
    // Below the last row the lines that would follow the text, one a row.
    struct Case {
        int Row, Line;
    } cases[] = {{3, 6}, {4, 7}, {5, 10}, {6, 11}, {8, 13}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.PixelToTextPoint(QPoint(0, c.Row * lh + 1), QPoint(0, 0), INT_MAX, true, false,
                                     false, true)
                      .y(),
                  c.Line)
            << c.Row;
    }
}

TEST(EasyEditLinePainting, ABackgroundPictureShowsWhereNothingHasAColourOfItsOwn) {
    TEditorFixture f(QStringLiteral("abc\nxyz"), QSize(300, 150));
    TEasyEdit& e = f.Edit;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    e.SetBackgroundPicture(picture);
    e.SetSelection(QRect(QPoint(1, 1), QPoint(2, 1)), slStream);
    const int cw = f.Cw();
    const int lh = f.Lh();
    const QImage img = e.viewport()->grab().toImage();
    const QColor pic(255, 0, 255);
    const QColor sel = EasyToQColor(e.Colors().GetSelBackColor(e.hasFocus()), &e.palette());
    auto at = [&](int Col, int Row) {
        return img.pixelColor(e.GetTextLeft() + Col * cw, Row * lh); // a cell's corner
    };
    EXPECT_EQ(at(0, 0), pic);  // an unselected character's cell
    EXPECT_EQ(at(10, 0), pic); // past the text
    EXPECT_EQ(at(1, 1), sel);  // the selection keeps its colour
    EXPECT_EQ(at(2, 1), pic);
    EXPECT_EQ(at(0, 5), pic); // below the text
    e.SetBackgroundPicture(QImage());
    const QImage plain = e.viewport()->grab().toImage();
    EXPECT_EQ(plain.pixelColor(e.GetTextLeft() + 10 * cw, 0),
              EasyToQColor(e.CurrentBackColor(), &e.palette()));
}

TEST(EasyEditPaint, AMinimapRunRecolouredByTheHighlighterShowsOverTheLineBackground) {
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    TEditorFixture f(QStringLiteral("  WW\n  WW"), QSize(400, 150));
    TEasyEdit& e = f.Edit;
    e.SetParser(&parser);
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    // The current line (0) has a line background.
    e.LineDivider().SetOptions({ldHighlightCurrentLine});
    e.LineDivider().SetBrush({EasyRgb(0x00, 0x00, 0xFF), false});
    e.SetCurrentPosition(QPoint(0, 0));
    // Every run green.
    parser.CustomStyleFunction = [&](TCustomEasyParser*, QObject*, int, int, int, int,
                                     const QString&, int, const QString&, const QString&,
                                     TEasyColor& Back, TEasyColor&,
                                     TEasyFontStyles&) { Back = EasyRgb(0, 255, 0); };
    const QImage img = e.viewport()->grab().toImage();
    const int left = e.viewport()->width() - e.MiniMap().GetWidth();
    // The blank cells of both lines show the run's colour, not the current line's blue (both
    // rows lie in the window's shaded part of the minimap: a light background darkened).
    const QColor green(0, int(std::lround(255 * e.PageLightness())), 0);
    for (int row : {0, 1})
        EXPECT_EQ(img.pixelColor(left, 2 * row), green) << row;
    e.SetParser(nullptr);
}

TEST(EasyEditPaint, AnEmptyDocumentShowsTheCurrentLineBandOnItsOnlyRow) {
    TEditorFixture f(QString(), QSize(400, 150));
    TEasyEdit& e = f.Edit;
    e.LineDivider().SetOptions({ldHighlightCurrentLine});
    e.LineDivider().SetBrush({EasyRgb(0x00, 0x00, 0xFF), false});
    const QImage img = e.viewport()->grab().toImage();
    const int x = e.GetTextLeft() + 20;
    EXPECT_EQ(img.pixelColor(x, 1), QColor(0, 0, 0xFF));
    // The row below is the page's own colour.
    EXPECT_EQ(img.pixelColor(x, f.Lh() + 2), EasyToQColor(e.CurrentBackColor(), &e.palette()));
}
