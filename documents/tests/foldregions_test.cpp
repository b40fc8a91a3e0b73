#include "blockfoldtesting.h"

#include "editor/model/easybrackets.h"

#include <cmath>
#include <tuple>

namespace {

// Selects from (Left, Top) to (Right, Bottom) as a stream.
void Select(TEasyEdit& E, int Left, int Top, int Right, int Bottom) {
    E.SetSelection(QRect(QPoint(Left, Top), QPoint(Right, Bottom)), slStream);
}

void Unselect(TEasyEdit& E) {
    E.SetSelection(QRect(QPoint(0, 0), QPoint(0, 0)), slNone);
}

// Puts a line in at Line through the document's editing primitives.
void InsertLine(TCustomEasyEditSource& Doc, int Line, const char* Text) {
    // The line before breaks at its end, the first line at its start.
    if (Line > 0)
        Doc.JumpTo(Doc.LineEndCol(Line - 1), Line - 1);
    else
        Doc.JumpTo(0, 0);
    Doc.BreakString();
    Doc.JumpTo(0, Line);
    Doc.InsertString(QString::fromUtf8(Text));
}

QString Numbered(int Count) {
    QStringList lines;
    for (int i = 0; i < Count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}

struct TFoldState {
    QString Inc, Dec, Expanded, LineVisible, Visible;
    bool operator==(const TFoldState&) const = default;
};

std::ostream& operator<<(std::ostream& S, const TFoldState& F) {
    return S << "inc [" << F.Inc.toStdString() << "] dec [" << F.Dec.toStdString() << "] expanded ["
             << F.Expanded.toStdString() << "] shown [" << F.LineVisible.toStdString()
             << "] visible [" << F.Visible.toStdString() << "]";
}

TFoldState Save(TEasyEdit& E) {
    TFoldState f;
    SaveFoldState(E, f.Inc, f.Dec, f.Expanded, f.LineVisible, f.Visible);
    return f;
}

void Restore(TEasyEdit& E, const TFoldState& F) {
    RestoreFoldState(E, F.Inc, F.Dec, F.Expanded, F.LineVisible, F.Visible);
}

} // namespace

using FoldRegions = BlockFoldTest;

// Regions from the braces of a script: a region runs from the line after its opening brace
// through the line of its closing one, inner regions one level deeper.
TEST_F(FoldRegions, BlockWordRegionsOfAScript) {
    const struct {
        const char* Name;
        std::initializer_list<const char*> Lines;
        const char* Expected;
    } cases[] = {
        {"else goes on with the region",
         {"if (a) {", "  x();", "} else {", "  y();", "}", "z();"},
         "-. 2 2 2 2 ."},
        {"braces on one line", {"a = { };", "b();"}, ". ."},
        {"nested", {"function f() {", "  if (a) {", "    b();", "  }", "}"}, "-. -2 3 3 2"},
        {"two regions end on one line",
         {"f(function () {", "  g(function () {", "    x();", "  }) })", "y();"},
         "-. -2 3 3 ."},
        {"siblings",
         {"function a() {", "  x();", "}", "function b() {", "  y();", "}"},
         "-. 2 2 -. 2 2"},
        {"closing brace first", {"}", "a();", "{", "b();", "}"}, ". . -. 2 2"},
        {"never closed", {"if (a) {", "b();"}, ". ."},
    };
    for (const auto& c : cases) {
        TBlockDoc d(Parser("JSParser"), dtJavaScript, Text(c.Lines));
        RefreshBlockWordFolding(d.Edit);
        EXPECT_EQ(FoldMarks(d.Lines()), c.Expected) << c.Name;
    }
}

// A region closed before an edit is closed again after the rebuild, also when lines were
// inserted above it; a new region comes open.
TEST_F(FoldRegions, ClosedRegionSurvivesTheRebuild) {
    TBlockDoc d(Parser("JSParser"), dtJavaScript,
                Text({"function f() {", "  x();", "}", "function g() {", "  y();", "}", "z();"}));
    RefreshBlockWordFolding(d.Edit);
    d.Lines().SetCollapsed(3, true);
    ASSERT_EQ(FoldMarks(d.Lines()), "-. 2 2 +. 2h 2h .");

    // A new region below.
    InsertLine(d.Doc(), 7, "if (b) {");
    InsertLine(d.Doc(), 8, "}");
    RefreshBlockWordFolding(d.Edit);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. 2 2 +. 2h 2h . -. 2");

    // A line above: the closed start moved with its text.
    InsertLine(d.Doc(), 0, "// head");
    RefreshBlockWordFolding(d.Edit);
    EXPECT_EQ(FoldMarks(d.Lines()), ". -. 2 2 +. 2h 2h . -. 2");
}

// Block words left behind past the end of the text are dropped before the regions are built;
// with none left the marks stay as they were.
TEST_F(FoldRegions, StaleWordsPastTheEndAreRemoved) {
    TBlockDoc d(Parser("JSParser"), dtJavaScript, Text({"function f() {", "  x();", "}", "y();"}));
    d.Doc().ParseToLine(3);
    TEasySpecialWordsList& words = *d.Doc().SpecialCollapseWords();
    TEasySpecialWordItem stale = words[0];
    stale.FPoint = QPoint(0, 9);
    stale.FOpen = false;
    words.Add(stale);
    RefreshBlockWordFolding(d.Edit);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. 2 2 .");
    for (int i = 0; i < words.Count(); ++i)
        EXPECT_LT(words[i].FPoint.y(), d.Lines().Count());

    // Only stale words: nothing to build from, the region stays.
    words.Clear();
    words.Add(stale);
    RefreshBlockWordFolding(d.Edit);
    EXPECT_EQ(words.Count(), 0);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. 2 2 .");
}

// Deep nesting: every line is marked a bounded number of times however deep the regions nest,
// and levels beyond a byte stay at its top instead of wrapping to "outside every region".
TEST_F(FoldRegions, DeepNestingCostsLinearWorkAndKeepsLevels) {
    constexpr int depth = 3000;
    QStringList lines;
    for (int i = 0; i < depth; ++i)
        lines << QStringLiteral("{");
    for (int i = 0; i < depth; ++i)
        lines << QStringLiteral("}");
    TBlockDoc d(Parser("JSParser"), dtJavaScript, lines.join(u'\n'));
    RefreshBlockWordFolding(d.Edit);
    EXPECT_LE(BlockFoldLinesMarked, 2 * qint64(lines.size()));
    const TEasyStrings& s = d.Lines();
    int deepest = 0;
    for (int i = 1; i < s.Count(); ++i) {
        ASSERT_FALSE(s.GetVisible(i)) << i;
        ASSERT_GT(s.GetHiddenLevel(i), 0) << i;
        deepest = std::max(deepest, int(s.GetHiddenLevel(i)));
    }
    EXPECT_EQ(deepest, 255);
    EXPECT_EQ(s.GetHiddenLevel(1), 2);
    EXPECT_TRUE(s.GetExpanded(0));
}

TEST_F(FoldRegions, SelectionFoldsComeAndGo) {
    TBlockDoc d(Parser("TxtParser"), dtText, Numbered(10));
    ApplyFoldingMode(d.Edit, true, true);
    TEasyEdit& e = d.Edit;

    // Lines 3 to 6 selected: line 3 starts an open region; a click elsewhere drops it.
    Select(e, 2, 3, 1, 6);
    UpdateSelectionFold(e, false);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . -. 1 1 1 . . .");
    Unselect(e);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . . . . . . . .");

    // Closed by the user, it survives the next click and key; another selection folds too.
    Select(e, 0, 3, 0, 6);
    UpdateSelectionFold(e, false);
    d.Lines().SetCollapsed(3, true);
    Unselect(e);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . +. 1h 1h 1h . . .");
    Select(e, 0, 7, 2, 8);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . +. 1h 1h 1h -. 1 .");

    // Around the closed region: its lines go one level deeper, and dropping the open region
    // leaves the closed one as it was.
    Select(e, 0, 0, 0, 9);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. 1 1 +1 2h 2h 2h 1 1 1");
    Unselect(e);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . +. 2h 2h 2h . . .");

    // A selection on one line, or starting on a fold start, folds nothing.
    Select(e, 0, 5, 3, 5);
    UpdateSelectionFold(e, true);
    Select(e, 0, 3, 0, 8);
    UpdateSelectionFold(e, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . +. 2h 2h 2h . . .");
}

TEST_F(FoldRegions, SelectionFoldingNeedsHiddenLines) {
    TBlockDoc d(Parser("TxtParser"), dtText, Numbered(6));
    ApplyFoldingMode(d.Edit, false, true);
    Select(d.Edit, 0, 1, 0, 4);
    UpdateSelectionFold(d.Edit, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . . . .");
}

// Dragging the line of a closed region drags its hidden body along.
TEST_F(FoldRegions, DragOverAClosedLineTakesItsBody) {
    const struct {
        const char* Name;
        QPoint From, To;
        int MouseLine;
        QPoint ExpectedFrom, ExpectedTo;
    } cases[] = {
        {"within the line", {2, 3}, {5, 3}, 3, {0, 3}, {0, 7}},
        {"the whole line", {0, 3}, {0, 4}, 3, {0, 3}, {0, 7}},
        {"an open region's line", {2, 1}, {4, 1}, 1, {2, 1}, {4, 1}},
        {"mouse on another line", {2, 3}, {5, 3}, 2, {2, 3}, {5, 3}},
        {"more than the line", {2, 2}, {5, 3}, 3, {2, 2}, {5, 3}},
        {"closed to the end", {0, 8}, {2, 8}, 8, {0, 8}, {6, 9}},
    };
    for (const auto& c : cases) {
        TBlockDoc d(Parser("TxtParser"), dtText, Numbered(10));
        ApplyFoldingMode(d.Edit, true, true);
        for (const auto& [first, last, closed] :
             {std::tuple{1, 2, false}, std::tuple{3, 6, true}, std::tuple{8, 9, true}}) {
            Select(d.Edit, 0, first, 0, last);
            FoldSelection(d.Edit);
            if (closed)
                d.Lines().SetCollapsed(first, true);
        }
        Select(d.Edit, c.From.x(), c.From.y(), c.To.x(), c.To.y());
        ExtendDragOverFold(d.Edit, c.MouseLine);
        EXPECT_EQ(d.Edit.SelRect().topLeft(), c.ExpectedFrom) << c.Name;
        EXPECT_EQ(QPoint(d.Edit.SelRect().right(), d.Edit.SelRect().bottom()), c.ExpectedTo)
            << c.Name;
    }
}

TEST_F(FoldRegions, SaveKeepsOnlyClosedRegions) {
    TBlockDoc d(
        Parser("JSParser"), dtJavaScript,
        Text({"function a() {", "}", "function b() {", "  x();", "}", "function c() {", "  x();",
              "}", "function d() {", "  x();", "}", "function e() {", "  x();", "}"}));
    RefreshBlockWordFolding(d.Edit);
    for (int start : {2, 5, 11})
        d.Lines().SetCollapsed(start, true);
    ASSERT_EQ(FoldMarks(d.Lines()), "-. 2 +. 2h 2h +. 2h 2h -. 2 2 +. 2h 2h");
    const TFoldState f = Save(d.Edit);
    EXPECT_EQ(f, (TFoldState{"2,5,11", "4,7,13", "", "3,5,6,8,12,14", "3,5,6,8,12,14"}));
    // The open regions went from the editor too.
    EXPECT_EQ(FoldMarks(d.Lines()), ". . +. 2h 2h +. 2h 2h . . . +. 2h 2h");
}

// What was saved comes back: closed starts, their hidden bodies one level per nesting, open
// starts inside closed regions; saving again gives the same record.
TEST_F(FoldRegions, SaveAndRestoreRoundTrip) {
    const struct {
        const char* Name;
        std::initializer_list<const char*> Lines;
        std::initializer_list<int> Collapse;
        const char* Restored;
    } cases[] = {
        {"one region: its body at level 1",
         {"function f() {", "  x();", "}", "y();"},
         {0},
         "+. 1h 1h ."},
        {"an open region inside a closed one",
         {"function f() {", "  if (a) {", "    b();", "  }", "}", "z();"},
         {0},
         "+. -1h 2h 2h 1h ."},
        {"a closed region inside a closed one",
         {"function f() {", "  if (a) {", "    b();", "  }", "}", "z();"},
         {1, 0},
         "+. +1h 2h 2h 1h ."},
        {"two regions end on one line, one follows",
         {"f(function () {", "  g(function () {", "    x();", "  }) })", "h(function () {",
          "  y();", "})"},
         {1, 0, 4},
         "+. +1h 2h 2h +. 1h 1h"},
        {"closed to the last line", {"if (a) {", "  b();", "  c();", "}"}, {0}, "+. 1h 1h 1h"},
    };
    for (const auto& c : cases) {
        TFoldState saved;
        {
            TBlockDoc d(Parser("JSParser"), dtJavaScript, Text(c.Lines));
            RefreshBlockWordFolding(d.Edit);
            for (int line : c.Collapse)
                d.Lines().SetCollapsed(line, true);
            saved = Save(d.Edit);
        }
        TBlockDoc d(Parser("JSParser"), dtJavaScript, Text(c.Lines));
        ApplyFoldingMode(d.Edit, true, true);
        Restore(d.Edit, saved);
        EXPECT_EQ(FoldMarks(d.Lines()), c.Restored) << c.Name << ": " << saved;
        EXPECT_EQ(Save(d.Edit), saved) << c.Name;
        // A rebuild from the block words finds the closed regions again.
        RefreshBlockWordFolding(d.Edit);
        for (int line : c.Collapse)
            EXPECT_TRUE(d.Lines().GetCollapsed(line)) << c.Name << " line " << line;
    }
}

// A record that does not fit the text (the file changed since, or the record is damaged)
// cannot hide lines outside a closed region, nor stop the lists that follow.
TEST_F(FoldRegions, RestoreOfADamagedRecord) {
    const struct {
        const char* Name;
        TFoldState Record;
        const char* Expected;
    } cases[] = {
        {"shown flags without regions", {"", "", "", "2,5", ""}, ". . . . . . . ."},
        {"body marks without a start", {"", "", "", "2,5", "2,5"}, ". . 0 0 0 . . ."},
        {"words and blanks", {"x,1,,", "y,3", "", "", "2,4"}, ". +. 1h 1h . . . ."},
        {"entries out of order", {"5,1", "6,3", "", "", "6,2,4"}, ". . . . . +. 1h ."},
        {"past the end", {"6,20", "40", "", "", "7,21"}, ". . . . . . +. 1h"},
    };
    for (const auto& c : cases) {
        TBlockDoc d(Parser("TxtParser"), dtText, Numbered(8));
        ApplyFoldingMode(d.Edit, true, true);
        Restore(d.Edit, c.Record);
        EXPECT_EQ(FoldMarks(d.Lines()), c.Expected) << c.Name;
    }
}

TEST_F(FoldRegions, ApplyFoldingMode) {
    TBlockDoc d(Parser("JSParser"), dtJavaScript,
                Text({"function f() {", "  x();", "}", "a();", "b();"}));
    const int indent = LineNumberIndent(d.Edit);
    // Marks made before are removed; block-word folding builds its regions.
    Select(d.Edit, 0, 3, 0, 4);
    FoldSelection(d.Edit);
    ApplyFoldingMode(d.Edit, true, false);
    EXPECT_TRUE(d.Edit.SourceOptions().Contains(srAllowHiddenLines));
    EXPECT_EQ(d.Edit.LineNumbers().LeftIndent(), indent);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. 2 2 . .");

    // Selection folding starts from no regions.
    d.Lines().SetCollapsed(0, true);
    ApplyFoldingMode(d.Edit, true, true);
    EXPECT_EQ(FoldMarks(d.Lines()), ". . . . .");

    ApplyFoldingMode(d.Edit, false, false);
    EXPECT_FALSE(d.Edit.SourceOptions().Contains(srAllowHiddenLines));
    EXPECT_EQ(d.Edit.LineNumbers().LeftIndent(), indent);
    EXPECT_EQ(d.Lines().HiddenLineCount(), 0);
}
