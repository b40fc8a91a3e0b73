// Word wrap in the editor control: the display rows against rows recomputed from scratch after
// random folds, edits, undos and width changes, and what a rebuild and the lazy wrapping of
// the rest cost.
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tests/testseeds.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easypages.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// One display row: the line, its first character and the end the wrap list keeps (the next
// row's first character, INT_MAX for a line's last row).
struct TNaiveRow {
    int Line = 0;
    int Start = 0;
    int End = INT_MAX;
    bool Hidden = false;
    bool operator==(const TNaiveRow&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TNaiveRow& R) {
    return Out << "{line " << R.Line << ", " << R.Start << ".."
               << (R.End == INT_MAX ? QStringLiteral("end") : QString::number(R.End)).toStdString()
               << (R.Hidden ? ", hidden}" : "}");
}

// The rows of every line, from scratch: a row takes as many cells as the wrap width; a longer
// rest breaks after the last delimiter among them, before an embedded object (code 1), or
// after the last cell when there is neither; an object at a row's start goes alone.
// With CellsAt the cells of a row depend on where it lands: the number of shown rows above it.
std::vector<TNaiveRow> NaiveRows(TEasyEdit& E, const std::function<int(int)>& CellsAt = {}) {
    const TEasyCharSet& delims = E.EditSource()->Delimiters();
    std::vector<TNaiveRow> rows;
    int shown = 0;
    for (int line = 0; line < E.LineCount(); ++line) {
        const QString s = E.GetDisplayText(line);
        const bool hidden = E.HiddenLinesAllowed() && !E.Lines().GetLineVisible(line);
        const size_t first = rows.size();
        int start = 0;
        for (int row = 0;; ++row) {
            const int n =
                std::max(CellsAt ? CellsAt(shown + (hidden ? 0 : row)) : E.Painter().WrapLen(), 1);
            if (s.size() - start <= n) {
                rows.push_back({line, start, INT_MAX, hidden});
                break;
            }
            int end = start + n;
            for (int j = start + n - 1; j >= start; --j) {
                const char16_t c = s[j].unicode();
                if (c == 1) {
                    end = j;
                    break;
                }
                if (c < 256 && delims.test(c)) {
                    end = j + 1;
                    break;
                }
            }
            if (end == start)
                ++end;
            if (end >= s.size()) {
                rows.push_back({line, start, INT_MAX, hidden});
                break;
            }
            rows.push_back({line, start, end, hidden});
            start = end;
        }
        if (!hidden)
            shown += int(rows.size() - first);
    }
    return rows;
}

std::vector<TNaiveRow> ShownRows(const std::vector<TNaiveRow>& Rows) {
    std::vector<TNaiveRow> shown;
    for (const TNaiveRow& r : Rows)
        if (!r.Hidden)
            shown.push_back(r);
    return shown;
}

// The wrap list's entries as rows.
std::vector<TNaiveRow> MapRows(const TEasyEdit& E) {
    std::vector<TNaiveRow> rows;
    const TEasyWrapList& w = E.WrapList();
    for (int i = 0; i < w.Count(); ++i)
        rows.push_back({w[i].Line, w[i].StartChar, w[i].EndChar, w[i].Hidden});
    return rows;
}

void AllowFolds(TEasyEdit& E) {
    TEasySourceOptions o = E.EditSource()->Options();
    o.Include(srAllowHiddenLines);
    E.EditSource()->SetOptions(o);
    E.Lines().SetHideLines(true);
}

// Folds lines First..Last under the line before them (the document tells its views).
void Fold(TEasyEdit& E, int First, int Last) {
    TEasyStrings& s = E.Lines();
    for (int i = First; i <= Last; ++i) {
        TEasyItemStates st = s.GetItemState(i);
        st.Include(istHidden);
        s.SetItemState(i, st);
        s.SetHiddenLevel(i, 1);
    }
    s.SetCollapsed(First - 1, true);
}

void BreakAtMargin(TEasyEdit& E, int Columns) {
    TEasyEditorOptions o = E.Options();
    o.Include(eoBreakWordsAtMargin);
    E.SetOptions(o);
    E.Margin().SetPosition(Columns);
}

// A line of words, or now and then a long run without a delimiter, an embedded object or
// nothing at all.
QString RandomLine(QRandomGenerator& R) {
    switch (R.bounded(10)) {
    case 0:
        return QString();
    case 1:
        return QString(int(R.bounded(1, 90)), QLatin1Char('x'));
    case 2:
        return QStringLiteral("obj") + QChar(1) + QStringLiteral("ect ") + QChar(1);
    default:
        break;
    }
    QString s;
    const int words = int(R.bounded(1, 16));
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            s += R.bounded(4) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
        s += QString(int(R.bounded(1, 12)), QChar(u'a' + char16_t(R.bounded(26))));
    }
    return s;
}

// What the view shows checked against rows recomputed from scratch: the wrap list holds the
// rows of lines 0 .. LastWrappedLine without a gap, the row count never exceeds the real one
// (and equals it once everything is wrapped), and rows and lines probed anywhere convert as
// the full rows say (which wraps them on demand).
void CheckAgainstNaive(TEasyEdit& E, QRandomGenerator& R, int Probes,
                       const std::function<int(int)>& CellsAt = {}) {
    const std::vector<TNaiveRow> all = NaiveRows(E, CellsAt);
    const std::vector<TNaiveRow> shown = ShownRows(all);
    auto checkPrefix = [&] {
        const std::vector<TNaiveRow> map = MapRows(E);
        const int wrapped = E.LastWrappedLine();
        ASSERT_LT(wrapped, E.LineCount());
        ASSERT_LE(map.size(), all.size());
        size_t expected = 0;
        while (expected < all.size() && all[expected].Line <= wrapped)
            ++expected;
        ASSERT_EQ(map.size(), expected) << "rows of lines 0.." << wrapped;
        for (size_t i = 0; i < map.size(); ++i)
            ASSERT_EQ(map[i], all[i]) << "row " << i;
        const int count = E.VisibleLineCount();
        ASSERT_LE(count, int(shown.size())) << "the estimate is above the real count";
        if (wrapped == E.LineCount() - 1) {
            ASSERT_EQ(count, int(shown.size()));
        }
    };
    checkPrefix();
    if (::testing::Test::HasFatalFailure() || shown.empty())
        return;
    const int lh = E.Painter().GetDefaultLineHeight();
    for (int p = 0; p < Probes; ++p) {
        const int row = int(R.bounded(int(shown.size())));
        const TNaiveRow& r = shown[size_t(row)];
        ASSERT_EQ(E.DisplayLineToLine(row), r.Line) << "row " << row;
        // The line's first shown row.
        int first = row;
        while (first > 0 && shown[size_t(first) - 1].Line == r.Line)
            --first;
        ASSERT_EQ(E.LineToDisplayLine(r.Line), first) << "line " << r.Line;
        if (E.PageType() == ptPageLayout)
            continue; // rows stand on pages there, not one under the other
        const int col = r.End == INT_MAX ? r.Start : int(R.bounded(r.Start, r.End));
        const QPoint px = E.TextToPixelPoint(QPoint(col, r.Line));
        ASSERT_EQ(px.y(), (row - E.WindowLine()) * lh + E.GetTextTop())
            << "column " << col << " of line " << r.Line;
    }
    checkPrefix();
}

} // namespace

namespace {
// The cells of a row in the page-layout view: the text width of the page it lands on, the
// pages holding their whole rows one after the other (pages still to come copy the first).
int PageCellsAt(TEasyEdit& E, int Row) {
    if (E.Options().Contains(eoBreakWordsAtMargin))
        return E.Painter().WrapLen();
    const int lh = E.Painter().GetDefaultLineHeight();
    const int cw = E.Painter().GetDefaultCharWidth();
    TEasyPages& pages = E.PageList();
    for (int i = 0, start = 0;; ++i) {
        const TEasyPage& p = *pages.Items(i < pages.Count() ? i : 0);
        const QPoint size = p.GetRealPageSize();
        const int rows = std::max((size.y() - p.TopIndent() - p.BottomIndent()) / lh, 1);
        if (Row < start + rows || i >= pages.Count())
            return std::max((size.x() - p.LeftIndent() - p.RightIndent() - E.GetTextLeft()) / cw,
                            1);
        start += rows;
    }
}

// One random step: a fold, an unfold, an edit, an undo or redo, a new width, a scroll, a
// caret jump or a paint. Returns its name.
const char* RandomStep(TEasyEdit& E, QRandomGenerator& R, bool Pages) {
    TCustomEasyEditSource* doc = E.EditSource();
    const int count = E.LineCount();
    // Mostly anywhere; often at the edge of the wrapped part, where rows end.
    int line = int(R.bounded(std::max(count, 1)));
    if (R.bounded(4) == 0)
        line = std::clamp(E.LastWrappedLine() + int(R.bounded(5)) - 2, 0, std::max(count - 1, 0));
    else if (Pages && R.bounded(2) == 0) // rows moving onto pages of other widths
        line = int(R.bounded(std::max(std::min(count, 40), 1)));
    switch (R.bounded(13)) {
    case 0: { // fold a few lines
        const int first = line + 1;
        const int last = std::min(first + int(R.bounded(1, 40)), count - 1);
        if (first <= last)
            Fold(E, first, last);
        return "fold";
    }
    case 1: // open a fold
        for (int i = 0; i < count; ++i) {
            const int l = (line + i) % count;
            if (E.Lines().GetCollapsed(l)) {
                E.Lines().SetExpanded(l, true);
                break;
            }
        }
        return "unfold";
    case 2:
    case 3: // type into a line
        E.SetCurrentPosition(QPoint(int(R.bounded(E.Lines().GetLength(line) + 1)), line));
        doc->InsertString(RandomLine(R));
        return "type";
    case 4:
        E.SetCurrentPosition(QPoint(int(R.bounded(E.Lines().GetLength(line) + 1)), line));
        doc->BreakString();
        return "break";
    case 5: { // delete across lines
        const int last = std::min(line + int(R.bounded(4)), count - 1);
        E.SetSelection(QRect(QPoint(int(R.bounded(5)), line), QPoint(int(R.bounded(5)), last)),
                       slStream);
        E.DeleteBlock();
        return "delete";
    }
    case 6:
        E.SetCurrentPosition(QPoint(0, line));
        E.PasteStrings({RandomLine(R), RandomLine(R), RandomLine(R)}, slStream);
        return "paste";
    case 7:
        E.Undo();
        return "undo";
    case 8:
        E.Redo();
        return "redo";
    case 9: { // a new width: the margin, the window, or one page's margin
        TEasyEditorOptions o = E.Options();
        const int kind = int(R.bounded(3));
        if (kind == 0) {
            BreakAtMargin(E, int(R.bounded(4, 70)));
        } else {
            o.Exclude(eoBreakWordsAtMargin);
            E.SetOptions(o);
            if (kind == 1 || !Pages) {
                E.resize(int(R.bounded(150, 700)), 200);
            } else {
                TEasyPages& pages = E.PageList();
                TEasyPage* p = pages.Items(int(R.bounded(std::min(pages.Count(), 6))));
                p->SetLeftIndent(int(R.bounded(10, 200)));
            }
        }
        QCoreApplication::processEvents();
        return "width";
    }
    case 10: // scroll somewhere (a later rebuild starts from there)
        E.SetWindowLine(Pages ? int(R.bounded(20000)) : int(R.bounded(E.VisibleLineCount())));
        return "scroll";
    case 11: // the caret to a line far down, the window following it
        E.SetCurrentPosition(QPoint(0, line));
        E.EnsureCaretVisible();
        return "jump";
    default:
        (void)E.grab();
        return "paint";
    }
}
} // namespace

TEST(EasyWrapView, RandomFoldsEditsUndosAndWidthsMatchRowsRecomputedFromScratch) {
    for (const bool pages : {false, true}) {
        for (const unsigned seed : TestSeeds(pages ? 6 : 12)) {
            SCOPED_TRACE(::testing::Message() << (pages ? "page layout, " : "") << "seed " << seed
                                              << " (replay: CORVEL_SEED=" << seed << ")");
            QRandomGenerator rnd(seed);
            TEasyEdit e;
            e.resize(420, 200); // a window of a dozen rows: most rows lie below it
            e.show();
            QCoreApplication::processEvents();
            QStringList text;
            for (int i = 0; i < 500; ++i)
                text << RandomLine(rnd);
            e.Lines().SetText(text.join(QLatin1Char('\n')));
            AllowFolds(e);
            e.SetWordWrap(true);
            std::function<int(int)> cellsAt;
            if (pages) {
                // Small pages, the second and the fourth narrower than the rest.
                TEasyPage* first = e.DefaultPage();
                first->SetPageHeight(60);
                e.SetPageType(ptPageLayout);
                e.PageList().LayOutTo(2000);
                e.PageList().Items(1)->SetLeftIndent(120);
                e.PageList().Items(3)->SetRightIndent(200);
                cellsAt = [&e](int Row) { return PageCellsAt(e, Row); };
            }
            for (int step = 0; step < 160 && !::testing::Test::HasFailure(); ++step) {
                const char* op = RandomStep(e, rnd, pages);
                QCoreApplication::processEvents();
                SCOPED_TRACE(::testing::Message() << "step " << step << " " << op);
                // Probes wrap rows on demand: only now and then, so that much stays unwrapped.
                CheckAgainstNaive(e, rnd, rnd.bounded(3) == 0 ? 4 : 0, cellsAt);
            }
        }
    }
}

namespace {
// Lines of 30 or 150 characters: every third line takes two rows in a window 100 cells wide.
QString MixedLines(int Count) {
    QString text;
    text.reserve(Count * 80);
    for (int i = 0; i < Count; ++i) {
        text += i % 3 == 0
                    ? QStringLiteral("$long_%1 = f(").arg(i, 6, 10, QLatin1Char('0')) +
                          QString(12, QLatin1Char(' ')).repeated(10) + QStringLiteral(");")
                    : QStringLiteral("$short_%1 = g($x, $y);").arg(i, 6, 10, QLatin1Char('0'));
        text += QLatin1Char('\n');
    }
    text.chop(1);
    return text;
}
} // namespace

// The faults of lazy wrapping: a line or a row below the wrapped part asked for on demand was
// cut short by the rebuild's stop rule (a row past the window named the line of the wrapped
// part's end, a line far down its own number as its row), and rows below a fold longer than
// the look-ahead were never reached.
TEST(EasyWrapView, LinesAndRowsFarBelowTheWrappedPartConvertExactly) {
    const int lines = 100000;
    TEasyEdit e;
    e.resize(800, 400);
    e.Lines().SetText(MixedLines(lines));
    BreakAtMargin(e, 100);
    e.SetWordWrap(true);
    ASSERT_LT(e.LastWrappedLine(), 1000);
    // Line L (counted from 0) stands on row L + (L + 2) / 3: the long lines before it take a
    // second row each.
    auto rowOf = [](int L) { return L + (L + 2) / 3; };
    struct Case {
        int Line;
    } cases[] = {{99999}, {50000}, {70001}, {1234}};
    for (const Case& c : cases) {
        EXPECT_EQ(e.LineToDisplayLine(c.Line), rowOf(c.Line)) << c.Line;
        EXPECT_EQ(e.DisplayLineToLine(rowOf(c.Line)), c.Line) << c.Line;
        EXPECT_EQ(e.DisplayLineToLine(rowOf(c.Line) - 1), c.Line - 1) << c.Line;
    }
    EXPECT_EQ(e.VisibleLineCount(), rowOf(lines));

    // A fold of 30,000 lines below the wrapped part: the rows after it are found.
    TEasyEdit f;
    f.resize(800, 400);
    f.Lines().SetText(MixedLines(lines));
    AllowFolds(f);
    Fold(f, 1001, 31000);
    BreakAtMargin(f, 100);
    f.SetWordWrap(true);
    ASSERT_LT(f.LastWrappedLine(), 1001);
    const int afterFold = rowOf(1001); // line 31001 takes the row line 1001 had
    const qint64 visited = f.WrapList().EntriesVisited();
    EXPECT_EQ(f.DisplayLineToLine(afterFold), 31001);
    // In one go: the map's index of shown rows is built a few times, not once for every
    // look-ahead's stretch of folded lines.
    EXPECT_LT(f.WrapList().EntriesVisited() - visited, 4 * qint64(f.WrapList().Count()));
    EXPECT_EQ(f.LineToDisplayLine(31002), afterFold + rowOf(31002) - rowOf(31001));
    // The folded rows are left out of the count: an estimate below the real one, exact once
    // the last line has its rows.
    const int shown = rowOf(lines) - (rowOf(31001) - rowOf(1001));
    EXPECT_LE(f.VisibleLineCount(), shown);
    EXPECT_EQ(f.LineToDisplayLine(lines - 1), shown - 2); // a long line: two rows
    EXPECT_EQ(f.VisibleLineCount(), shown);
}

namespace {
// The PHP highlighter, read from the program's rule file.
struct TPhpHighlighter {
    TEasyEditorParser Parser;
    TPhpHighlighter() {
        EXPECT_TRUE(SchemeDumpLoad(
            Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    }
};
} // namespace

// A new width (window, font or margin) wraps a look-ahead below the window and highlights
// nothing itself; the paint that follows highlights what it shows. (A rebuild used to run to
// a row limit of five rows a line, which never came, after highlighting the whole document.)
TEST(EasyWrapView, ANewWidthWrapsAndHighlightsAboutAWindowOfLines) {
    TPhpHighlighter php;
    struct Case {
        const char* Name;
        std::function<void(TEasyEdit&)> Change;
    } cases[] = {
        {"narrower window", [](TEasyEdit& E) { E.resize(560, 500); }},
        {"wider window", [](TEasyEdit& E) { E.resize(1100, 500); }},
        {"larger font",
         [](TEasyEdit& E) {
             QFont f = E.font();
             f.setPointSize(f.pointSize() + 4);
             E.setFont(f);
         }},
        {"margin", [](TEasyEdit& E) { BreakAtMargin(E, 60); }},
    };
    for (const int topLine : {0, 50000}) {
        TEasyEdit e;
        e.resize(800, 500);
        e.show();
        QCoreApplication::processEvents();
        e.Lines().SetText(QStringLiteral("<?php\n") + MixedLines(100000));
        e.SetParser(&php.Parser);
        e.SetWordWrap(true);
        e.SetCurrentPosition(QPoint(0, topLine));
        e.CenterCurrentLine(false);
        (void)e.grab();
        // The background pass makes the rest of the text current between the events; what
        // is counted here is what the changes themselves highlight.
        while (e.BackgroundParseRunning())
            QCoreApplication::processEvents();
        TCustomEasyEditSource* doc = e.EditSource();
        // One change after the other, each from where the last one left the window.
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.Name << ", window near line " << topLine);
            const int top = e.DisplayLineToLine(e.WindowLine());
            doc->ResetHighlightedLineCount();
            const qint64 wrapped = e.LinesWrapped;
            // No paint may come between the change and the count: on a busy machine the
            // window's update timer runs out inside processEvents, and its paint highlights
            // what it shows.
            e.setUpdatesEnabled(false);
            c.Change(e);
            QCoreApplication::processEvents();
            const int rows = e.GetPageSize().height();
            // Every line above the window is wrapped again (the rows are numbered from the
            // top), then a look-ahead below it; nothing is highlighted.
            EXPECT_LE(e.LinesWrapped - wrapped, top + rows + TEasyWrapList::WrapLookAhead + 2);
            EXPECT_EQ(doc->HighlightedLineCount(), 0);
            EXPECT_EQ(e.DisplayLineToLine(e.WindowLine()), top) << "the top line stays";
            e.setUpdatesEnabled(true);
            (void)e.grab();
            EXPECT_LE(doc->HighlightedLineCount(), rows + 1);
            EXPECT_LE(e.LastWrappedLine(), top + rows + TEasyWrapList::WrapLookAhead + 2);
        }
        e.SetParser(nullptr);
    }
}

// In the page-layout view the window's offset is in pixels. A rebuild scrolled ten pages down
// took it for a row and wrapped some four thousand rows where the pages above the window hold
// two hundred; the row count asked for as many again.
TEST(EasyWrapView, ThePageLayoutViewStopsItsRebuildByRowsNotPixels) {
    TEasyEdit e;
    e.resize(640, 400);
    e.Lines().SetText(MixedLines(100000));
    TEasyEditorOptions o = e.Options();
    o.Exclude(eoPaintGutter);
    e.SetOptions(o);
    const int lh = e.Painter().GetDefaultLineHeight();
    const int rowsPerPage = 20;
    TEasyPage* page = e.DefaultPage();
    page->BeginUpdate();
    page->SetPageHeight(100);
    page->SetTopIndent(20);
    page->SetBottomIndent(page->GetRealPageSize().y() - 20 - rowsPerPage * lh - 3);
    page->EndUpdate();
    e.SetWordWrap(true);
    e.SetPageType(ptPageLayout);
    const int pages = 10;
    e.SetWindowLine(pages * (page->GetRealPageSize().y() + page->TopGutterHeight()));
    QImage img(e.viewport()->size(), QImage::Format_RGB32);
    e.viewport()->render(&img);
    ASSERT_GT(e.LastPaintRows, 0);
    // The rows of the pages down to the window and below it, the look-ahead, a little more.
    const int budget =
        (pages + 2) * rowsPerPage + e.viewport()->height() / lh + TEasyWrapList::WrapLookAhead + 8;
    const qint64 wrapped = e.LinesWrapped;
    page->SetRightIndent(page->RightIndent() + 5 * e.Painter().GetDefaultCharWidth());
    e.viewport()->render(&img);
    (void)e.VisibleLineCount(); // as the minimap and the page keys ask
    EXPECT_LE(e.LinesWrapped - wrapped, budget);
    EXPECT_LE(e.LastWrappedLine(), budget);
}

// Rows below the wrapped part come into view by every way of scrolling; the scroll bar's range
// meanwhile is an estimate that is never above the real one and becomes exact once the last
// line is wrapped.
TEST(EasyWrapView, ScrollingReachesRowsNotWrappedYet) {
    const int lines = 60000;
    const int rows = lines + (lines + 2) / 3; // every third line takes two rows
    TEasyEdit e;
    e.resize(800, 400);
    e.SetScrollBars(ssBoth);
    e.Lines().SetText(MixedLines(lines));
    BreakAtMargin(e, 100);
    e.SetWordWrap(true);
    e.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = e.verticalScrollBar();
    const int page = e.GetPageSize().height();
    auto barEnd = [&] { return bar->maximum() + bar->pageStep() - 1; }; // the last row
    const int estimate = barEnd();
    EXPECT_LT(estimate, rows - 1);
    EXPECT_GE(estimate, lines - 1);
    // A paint from top row Row finds text for every row of the window down to the last one.
    auto paintsRowsFrom = [&](int Row) {
        (void)e.grab();
        return e.LastPaintRows >= std::min(page, rows - Row);
    };

    // Page Down moves by a page of rows, wherever wrapping stood.
    for (int i = 0; i < 30; ++i)
        e.ScrollByCode(true, 3);
    EXPECT_EQ(e.WindowLine(), 30 * page);
    EXPECT_TRUE(paintsRowsFrom(30 * page));
    EXPECT_GE(barEnd(), estimate) << "the range grows as the rows are wrapped";

    // The thumb let go in the middle: the rows there, and the range follows them.
    const int middle = bar->maximum() / 2;
    e.ScrollByCode(true, 4, middle);
    e.ScrollByCode(true, 8, middle);
    EXPECT_EQ(e.WindowLine(), middle);
    EXPECT_TRUE(paintsRowsFrom(middle));
    EXPECT_LE(barEnd(), rows - 1);

    // The thumb at the end of the estimated range is the end of the text.
    e.ScrollByCode(true, 4, bar->maximum());
    EXPECT_EQ(e.WindowLine(), rows - page);
    EXPECT_EQ(barEnd(), rows - 1);
    EXPECT_TRUE(paintsRowsFrom(rows - page));

    // The same from a fresh start by the bar's bottom code and by Ctrl+End.
    struct Case {
        const char* Name;
        std::function<void(TEasyEdit&)> Go;
        int Top; // the row at the window's top afterwards
    } ends[] = {
        {"to the bottom", [](TEasyEdit& E) { E.ScrollByCode(true, 7); }, rows - 1},
        {"Ctrl+End",
         [](TEasyEdit& E) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
             QCoreApplication::sendEvent(&E, &key);
         },
         rows - page},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.Name);
        e.SetWordWrap(false);
        e.SetWordWrap(true);
        e.SetWindowLine(0);
        ASSERT_LT(e.LastWrappedLine(), 1000);
        c.Go(e);
        EXPECT_EQ(e.WindowLine(), c.Top);
        EXPECT_EQ(barEnd(), rows - 1);
        EXPECT_TRUE(paintsRowsFrom(c.Top));
    }
    EXPECT_EQ(e.CurrentPosition().y(), lines - 1);
}

// The minimap costs what changed on the screen: a typed character draws its line again (in the
// text and in the minimap), a scroll by a row the rows coming into view. (A scroll made the
// minimap's strip three pieces of the paint, and five pieces were painted as the whole window.)
TEST(EasyWrapView, TheMinimapRedrawsOnlyWhatChanged) {
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "word wrap" : "no word wrap");
        TEasyEdit e;
        e.resize(800, 500);
        TEasyEditorOptions2 o = e.Options2();
        o.Include(eoMinimap);
        e.SetOptions2(o);
        e.show();
        QCoreApplication::processEvents();
        e.Lines().SetText(MixedLines(100000));
        BreakAtMargin(e, 100);
        e.SetWordWrap(wrap);
        e.SetCurrentPosition(QPoint(0, 50001));
        e.CenterCurrentLine(false);
        QCoreApplication::processEvents();
        const qint64& painted = e.Painter().PaintedLines;
        qint64 before = painted;
        const qint64 wrapped = e.LinesWrapped;
        e.EditSource()->InsertString(QStringLiteral("y"));
        QCoreApplication::processEvents();
        EXPECT_EQ(painted - before, 2) << "the line in the text and in the minimap";
        EXPECT_LE(e.LinesWrapped - wrapped, 1);
        before = painted;
        e.SetWindowLine(e.WindowLine() + 1);
        QCoreApplication::processEvents();
        // The new bottom row, and the caret's row where it was and where it went.
        EXPECT_LE(e.LastPaintRows, 4);
        EXPECT_LE(painted - before, 6);
    }
}

namespace {
// Records the rows the control adds and the lines it wraps, and the page-type changes.
class TRecordingEdit : public TEasyEdit {
public:
    struct TAdded {
        int Line, Start, Row, End;
        bool operator==(const TAdded&) const = default;
        friend std::ostream& operator<<(std::ostream& Out, const TAdded& A) {
            return Out << "{line " << A.Line << ", from " << A.Start << ", row " << A.Row
                       << ", next " << A.End << "}";
        }
    };
    std::vector<TAdded> Added;
    std::vector<int> Before;
    int PageTypeChanges = 0;
    void PageTypeChanged() override {
        ++PageTypeChanges;
        TEasyEdit::PageTypeChanged();
    }

protected:
    void AddWrapItem(const QString& S, int Line, int StartChar, int Row, int EndChar) override {
        Added.push_back({Line, StartChar, Row, EndChar});
        TEasyEdit::AddWrapItem(S, Line, StartChar, Row, EndChar);
    }
    void BeforeWrapLine(int Line) override { Before.push_back(Line); }
};
} // namespace

TEST(EasyWrapView, TheWrapRuleAtItsEdges) {
    constexpr int M = INT_MAX;
    const QString object(QChar(1));
    struct Case {
        const char* Name;
        QString Text;
        int Margin;
        std::vector<std::pair<int, int>> Rows; // (first character, next row's first or M)
    } cases[] = {
        {"no delimiter: broken after the last character that fits",
         "0123456789abc",
         10,
         {{0, 10}, {10, M}}},
        {"fits exactly: one row", "0123456789", 10, {{0, M}}},
        {"empty line: one row", "", 10, {{0, M}}},
        {"after the last delimiter that fits", "aaaa bbbbb cc", 10, {{0, 5}, {5, M}}},
        {"an object goes to the next row whole", "abcdefgh" + object + "xyz", 9, {{0, 8}, {8, M}}},
        {"an object alone at a row's start",
         object + object + object + "ab",
         1,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, M}}},
        {"the margin, whatever the window", QString(200, u'x'), 80, {{0, 80}, {80, 160}, {160, M}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingEdit e;
        e.resize(300, 200);                                // narrower than 80 cells
        e.Lines().SetText(c.Text + QStringLiteral("\n.")); // and a line that always fits
        BreakAtMargin(e, c.Margin);
        e.SetWordWrap(true);
        std::vector<TRecordingEdit::TAdded> expected;
        for (size_t i = 0; i < c.Rows.size(); ++i) {
            const int end = c.Rows[i].second;
            expected.push_back({0, c.Rows[i].first, int(i), end == M ? M : end + 1});
        }
        expected.push_back({1, 0, 0, M});
        EXPECT_EQ(e.Added, expected);
        EXPECT_EQ(e.Before, (std::vector<int>{0, 1}));
        ASSERT_EQ(e.WrapList().Count(), int(c.Rows.size()) + 1);
        for (size_t i = 0; i < c.Rows.size(); ++i)
            EXPECT_EQ(e.WrapList()[int(i)].EndChar, c.Rows[i].second) << "row " << i;
    }
}

TEST(EasyWrapView, PagesOfTheControl) {
    TRecordingEdit e;
    e.resize(640, 400);
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    e.Lines().SetText(lines.join(QLatin1Char('\n')));
    TEasyPage* first = e.DefaultPage();
    ASSERT_NE(first, nullptr);
    first->SetPageHeight(100);
    // Outside the page views the caret's page is the default page.
    e.SetCurrentPosition(QPoint(0, 50));
    EXPECT_EQ(e.CurrentPage(), first);
    // A switch to a page view is reported once; switching to the view shown reports nothing.
    e.SetPageType(ptPageLayout);
    e.SetPageType(ptPageLayout);
    EXPECT_EQ(e.PageTypeChanges, 1);
    // The caret's page in the page views, laid out as far as the caret.
    const int rowsPerPage = e.Pages()[0].EndLine + 1;
    ASSERT_GT(rowsPerPage, 1);
    ASSERT_LT(rowsPerPage, 25);
    EXPECT_EQ(e.CurrentPage()->Index(), 50 / rowsPerPage);
    e.SetPageType(ptNormal);
    EXPECT_EQ(e.PageTypeChanges, 2);
    // An added page copies the default one; the default page takes another page's values.
    TEasyPage* added = e.AddPage();
    EXPECT_EQ(added->PageHeight(), 100);
    added->SetPageHeight(150);
    e.SetDefaultPage(*added);
    EXPECT_EQ(e.DefaultPage()->PageHeight(), 150);
}

TEST(EasyWrapView, LinesAssignedFromAnotherEditorAreWrapped) {
    TEasyEdit source;
    source.Lines().SetText(QStringLiteral("short\n") + QString(50, u'y') +
                           QStringLiteral("\nlast"));
    source.SetSelection(QRect(QPoint(0, 1), QPoint(4, 2)), slStream);
    TEasyEdit e;
    BreakAtMargin(e, 20);
    e.SetWordWrap(true);
    e.AssignLinesFrom(&source, true);
    EXPECT_EQ(e.Lines().ToStringList(), (QStringList{QString(50, u'y'), QStringLiteral("last")}));
    EXPECT_EQ(MapRows(e), NaiveRows(e));
    EXPECT_EQ(e.VisibleLineCount(), 4);
    e.AssignLinesFrom(&source, false);
    EXPECT_EQ(e.LineCount(), 3);
    EXPECT_EQ(MapRows(e), NaiveRows(e));
    // The editor's own font is the default editor font again, whatever was set.
    QFont f = e.font();
    f.setPointSize(f.pointSize() + 7);
    e.setFont(f);
    e.InitFont();
    QFont expected = e.font();
    SetDefaultEditorFont(expected);
    EXPECT_EQ(e.font(), expected);
}

// In the page-layout view a wrapped row takes the text width of the page it lands on: a page
// given a wider left margin (say by the ruler) holds shorter rows. (Every row took the first
// page's width, and the narrower pages cut their rows off at the margin.) When rows above
// move, by an edit or a fold, the rows that land on other pages are wrapped again.
TEST(EasyWrapView, RowsTakeTheWidthOfThePageTheyLandOn) {
    TEasyEdit e;
    e.resize(640, 400);
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("%1 ").arg(i).repeated(60);
    e.Lines().SetText(lines.join(QLatin1Char('\n')));
    AllowFolds(e);
    TEasyEditorOptions o = e.Options();
    o.Exclude(eoPaintGutter);
    e.SetOptions(o);
    const int lh = e.Painter().GetDefaultLineHeight();
    const int cw = e.Painter().GetDefaultCharWidth();
    const int rowsPerPage = 8;
    TEasyPage* first = e.DefaultPage();
    first->BeginUpdate();
    first->SetPageHeight(100);
    first->SetTopIndent(20);
    first->SetBottomIndent(first->GetRealPageSize().y() - 20 - rowsPerPage * lh - 3);
    first->EndUpdate();
    e.SetWordWrap(true);
    e.SetPageType(ptPageLayout);
    TEasyPages& pages = e.PageList();
    pages.LayOutTo(INT_MAX / 2);
    ASSERT_GT(pages.Count(), 6);
    const int wide = e.Painter().WrapLen();
    // The third and fourth pages 20 cells narrower.
    pages.BeginUpdate();
    for (const int i : {2, 3})
        pages.Items(i)->SetLeftIndent(first->LeftIndent() + 20 * cw);
    pages.EndUpdate();
    auto cellsAt = [&](int Row) {
        const int page = Row / rowsPerPage;
        return page == 2 || page == 3 ? wide - 20 : wide;
    };
    auto check = [&](const char* When) {
        SCOPED_TRACE(When);
        e.LineToDisplayLine(e.LineCount() - 1); // every row wrapped
        EXPECT_EQ(MapRows(e), NaiveRows(e, cellsAt));
        // Every row fits the text width of the page it is painted on.
        pages.LayOutTo(INT_MAX / 2);
        for (int i = 0; i < pages.ChangedPageIndex(); ++i) {
            const TEasyPage& p = *pages.Items(i);
            const int cells = (p.PageRect().width()) / cw;
            for (int row = p.StartRow(); row <= p.EndRow(); ++row) {
                const int index = e.WrapList().IndexFromWrapPoint(QPoint(0, row));
                const TEasyWrapItem& r = e.WrapList()[index];
                const int end = r.EndChar == INT_MAX ? e.Lines().GetLength(r.Line) : r.EndChar;
                EXPECT_LE(end - r.StartChar, cells) << "page " << i << ", row " << row;
            }
        }
    };
    check("narrower pages");
    // Two more rows on the first page push every later row two rows on.
    e.SetCurrentPosition(QPoint(0, 0));
    e.EditSource()->InsertString(QStringLiteral("x").repeated(2 * wide));
    check("rows added above");
    e.Undo();
    check("undone");
    Fold(e, 3, 5);
    check("folded above");
    e.Lines().SetExpanded(2, true);
    check("unfolded");
    // Pages past the end of a shorter text go, and their widths with them: a longer text
    // again has rows of the first page's width on every page.
    e.Lines().SetText(lines.mid(0, 4).join(QLatin1Char('\n')));
    pages.LayOutTo(INT_MAX / 2);
    QCoreApplication::processEvents();
    ASSERT_LT(pages.Count(), 3);
    e.Lines().SetText(lines.join(QLatin1Char('\n')));
    e.LineToDisplayLine(e.LineCount() - 1);
    EXPECT_EQ(MapRows(e), NaiveRows(e));
}
