/*
 * Exercises the editor's text attributes, paragraphs, embedded objects and tables through their
 * public setters and getters. Small subclasses override the change hooks to count or record
 * notices, so a test can check both the new value and how often the model spoke. The table tests
 * share one pattern: Fill builds the grid, a few cells or rows get values of their own, and a
 * change higher up is then read back from below. Building a grid raises notices too, so tests that
 * count them set the counter to zero first. No state outlives a test, so the tests can run in any
 * order.
 */
#include "editor/model/easyrtf.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Attributes whose consistent set is chosen by the test and whose changes are counted.
class TCountingAttributes : public TCustomEasyEditorAttributes {
public:
    // Starts empty, which means no attribute is consistent and even a value equal to the current
    // one counts as a change. A test that wants equal values ignored must put the attribute in
    // here first.
    TEasyConsistentAttrs Consistent;
    int Changes = 0;
    TEasyConsistentAttrs ConsistentAttributes() const override { return Consistent; }
    void AttributesChanged() override { ++Changes; }
};

// Counts calls of the paragraph's change hook, which is how the tests see whether BeginUpdate and
// EndUpdate hold notices back and merge them.
class TCountingParagraph : public TCustomEasyParagraph {
public:
    int Updates = 0;
    void UpdateParagraph() override { ++Updates; }
};

// Counts the table's own hook. Changes made on a row or a cell arrive here as well, so one counter
// covers the whole grid.
class TCountingTable : public TCustomEasyTable {
public:
    int Changes = 0;
    void TableChanged() override { ++Changes; }
};

// A table of Rows rows with Cells cells each.
void Fill(TCustomEasyTable& Table, int Rows, int Cells) {
    // Rows come first so that each AddColumn finds all of them and gives each one a cell. Fill(t,
    // 2, 3) thus ends with two rows of three cells.
    for (int r = 0; r < Rows; ++r)
        Table.AddRow(0);
    for (int c = 0; c < Cells; ++c)
        Table.AddColumn(0);
}

// The table is taken as const but the cell comes back mutable, so a test can change the grid
// through the result. A row index past the end throws EEasyListError instead of giving null.
TCustomEasyTableDataCell* CellAt(const TCustomEasyTable& Table, int Row, int Cell) {
    return Table.Rows(Row)->Cells().Items(Cell);
}

// Turns a border set into text, so that a failed comparison shows readable words instead of bits.
QString BordersText(TEasyTableBorders B) {
    // The position of each word is cast to TEasyTableBorder below, so the words must keep the
    // order of the enumerators, and the loop bound of ten must change along with them.
    static const char* const names[] = {"none", "left", "top", "right", "bottom",
                                        "in",   "out",  "inV", "inH",   "all"};
    // The words come out in enumerator order, whatever order the set was written in: a cell with
    // the frame {tfBelow, tfRightSide} gives "right bottom". Expected strings must be written in
    // that order.
    QStringList parts;
    for (int i = 0; i < 10; ++i)
        if (B.Contains(TEasyTableBorder(i)))
            parts << QLatin1String(names[i]);
    return parts.join(u' ');
}

} // namespace

TEST(RichTextAttributes, SettersRecordWhatWasGiven) {
    using Set = std::function<void(TCustomEasyEditorAttributes&)>;
    // Given is the complete expected set. The comparison is for equality, so a flag too many fails
    // just like a missing one.
    struct Case {
        const char* Name;
        Set Apply;
        TEasyConsistentAttrs Given;
    };
    const Case cases[] = {
        {"colour", [](auto& a) { a.SetColor(0x0000FF); }, {caColor}},
        {"background", [](auto& a) { a.SetBkColor(0x00FF00); }, {caBkColor}},
        {"face", [](auto& a) { a.SetName(QStringLiteral("Liberation Mono")); }, {caFace}},
        {"charset", [](auto& a) { a.SetCharset(204); }, {caCharSet}},
        {"pitch", [](auto& a) { a.SetPitch(fpFixed); }, {caPitch}},
        {"size", [](auto& a) { a.SetSize(14); }, {caSize}},
        {"bold italic",
         [](auto& a) { a.SetStyle(fsBold | fsItalic); },
         {caStyle, caBold, caItalic}},
        {"underline strike",
         [](auto& a) { a.SetStyle(fsUnderline | fsStrikeOut); },
         {caStyle, caUnderline, caStrikeOut}},
        {"no style still given", [](auto& a) { a.SetStyle(0); }, {caStyle}},
        {"subscript", [](auto& a) { a.SetScriptStyle(ssSubScript); }, {caScriptStyle, caSubScript}},
        {"superscript after subscript",
         [](auto& a) {
             // The script flags exclude each other: the second call takes caSubScript out and puts
             // caSuperScript in, while caScriptStyle stays.
             a.SetScriptStyle(ssSubScript);
             a.SetScriptStyle(ssSuperScript);
         },
         {caScriptStyle, caSuperScript}},
        {"normal after superscript",
         [](auto& a) {
             // Going back to normal drops caSuperScript but keeps caScriptStyle, since a script
             // style was still given; there is no flag of its own for normal.
             a.SetScriptStyle(ssSuperScript);
             a.SetScriptStyle(ssNormal);
         },
         {caScriptStyle}},
        {"styles never removed",
         [](auto& a) {
             // Unlike the script flags, the style flags add up: caBold from the first call
             // survives the second one, which names only italic.
             a.SetStyle(fsBold);
             a.SetStyle(fsItalic);
         },
         {caStyle, caBold, caItalic}},
        {"user data", [](auto& a) { a.SetUserData(7); }, {caUserData}},
        {"url", [](auto& a) { a.SetUrl(QStringLiteral("https://x.test/")); }, {caUrl}},
        {"protected", [](auto& a) { a.SetProtected(true); }, {caProtected}},
    };
    for (const Case& c : cases) {
        // A new object for each case, because given flags pile up over calls and would leak from
        // one case into the next.
        TCountingAttributes a;
        c.Apply(a);
        EXPECT_EQ(a.GivenAttributes(), c.Given) << c.Name;
        // At least one rather than exactly one, since some cases call two setters and so cause
        // more than one change.
        EXPECT_GE(a.Changes, 1) << c.Name;
    }
}

TEST(RichTextAttributes, AnEqualValueChangesNothingOnlyWhenConsistent) {
    TCountingAttributes a;
    a.SetSize(0); // equal to the initial value, but not consistent: still a change
    EXPECT_EQ(a.Changes, 1);
    EXPECT_TRUE(a.GivenAttributes().Contains(caSize));
    // Size is now consistent and still 0, so the next SetSize(0) has nothing to do. The given set
    // is emptied because it still holds caSize from the first call, which would hide whether the
    // second call recorded anything.
    a.Consistent = {caSize};
    a.SetGivenAttributes({});
    a.SetSize(0);
    EXPECT_EQ(a.Changes, 1);
    EXPECT_FALSE(a.GivenAttributes().Contains(caSize));
    // A different value counts even when the attribute is consistent, so the counter goes from 1
    // to 2.
    a.SetSize(12);
    EXPECT_EQ(a.Changes, 2);
    EXPECT_EQ(a.Size(), 12);
}

TEST(RichTextAttributes, AssignFromFontAndFromAttributes) {
    TEasyFont font;
    font.Name = QStringLiteral("Liberation Mono");
    font.Size = 9;
    font.Color = 0x112233;
    font.Charset = 0;
    font.Style = fsItalic;
    font.Pitch = fpFixed;
    TCustomEasyEditorAttributes a;
    // Both are set before the font is assigned, to show what Assign does with attributes a font
    // lacks: the script style falls back to normal, while the background keeps its value.
    a.SetScriptStyle(ssSuperScript);
    a.SetBkColor(0x445566);
    a.Assign(font);
    EXPECT_EQ(a.Name(), font.Name);
    EXPECT_EQ(a.Size(), 9);
    EXPECT_EQ(a.Color(), 0x112233);
    EXPECT_EQ(a.Charset(), 0);
    EXPECT_EQ(a.Style(), fsItalic);
    EXPECT_EQ(a.Pitch(), fpFixed);
    EXPECT_EQ(a.ScriptStyle(), ssNormal);
    EXPECT_EQ(a.BkColor(), 0x445566) << "a font has no background";

    // Url, user data and protection have no counterpart in a font, so only the overload that takes
    // other attributes can carry them over.
    a.SetUrl(QStringLiteral("https://x.test/"));
    a.SetUserData(3);
    a.SetProtected(true);
    TCustomEasyEditorAttributes b;
    b.Assign(a);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.BkColor(), a.BkColor());
    EXPECT_EQ(b.Url(), a.Url());
    EXPECT_EQ(b.UserData(), 3);
    EXPECT_TRUE(b.Protected());
    EXPECT_EQ(b.Pitch(), fpFixed);

    // A QFont holds neither a colour nor a charset, so both must be handed over separately for the
    // round trip to give back an equal font.
    const TEasyFont back = TEasyFont::FromQFont(font.ToQFont(), font.Color, font.Charset);
    EXPECT_EQ(back, font);
}

TEST(RichTextParagraph, NumberingMovesIndentsOnlyWithAFirstIndent) {
    struct Case {
        int First, Left;
        TEasyNumberingStyle Numbering;
        int WantFirst, WantLeft, WantGetFirst;
    };
    // With a first indent other than 0, positive or negative, numbering replaces the pair with -24
    // and 48; with 0 both indents stay as they are. GetFirstIndent adds 24 when the paragraph is
    // numbered: 0 + 24 = 24 and -24 + 24 = 0, but 10 stays 10 without numbering.
    const Case cases[] = {
        {0, 0, nbsBullet, 0, 0, 24},    {10, 5, nbsBullet, -24, 48, 0},
        {10, 5, nbsNumber, -24, 48, 0}, {-12, 30, nbsNumber, -24, 48, 0},
        {10, 5, nbsNone, 10, 5, 10},    {0, 20, nbsNumber, 0, 20, 24},
    };
    for (const Case& c : cases) {
        TCustomEasyParagraph p;
        // The indents must be in place before SetNumbering, which looks at the first indent at the
        // moment of the call. Set afterwards, they would simply overwrite its result.
        p.SetFirstIndent(c.First);
        p.SetLeftIndent(c.Left);
        // A count other than 1 makes the restart visible. The nbsNone case is no change of
        // numbering, so it keeps the 5 and NumberingChanged stays false.
        p.SetNumber(5);
        p.SetNumbering(c.Numbering);
        EXPECT_EQ(p.FirstIndent(), c.WantFirst) << c.First << " " << c.Numbering;
        EXPECT_EQ(p.LeftIndent(), c.WantLeft) << c.First << " " << c.Numbering;
        EXPECT_EQ(p.GetFirstIndent(), c.WantGetFirst) << c.First << " " << c.Numbering;
        EXPECT_EQ(p.NumberingChanged(), c.Numbering != nbsNone);
        EXPECT_EQ(p.Number(), c.Numbering != nbsNone ? 1 : 5) << "the count restarts";
    }
}

TEST(RichTextParagraph, ChangesInsideAnUpdateAreReportedOnce) {
    TCountingParagraph p;
    p.SetLeftIndent(3);
    p.SetLeftIndent(3);
    EXPECT_EQ(p.Updates, 1) << "an unchanged value is no change";
    // Updates nest. The inner EndUpdate below only lowers the count, and the outer one sends a
    // single notice for both the indent and the alignment.
    p.BeginUpdate();
    p.BeginUpdate();
    p.SetRightIndent(4);
    p.SetAlignment(algCenter);
    p.EndUpdate();
    EXPECT_EQ(p.Updates, 1);
    p.EndUpdate();
    EXPECT_EQ(p.Updates, 2);
    p.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(p.UpdateCount(), 0);
    EXPECT_EQ(p.Updates, 2);

    TCountingParagraph q;
    // Numbering is set while the first indent is still 0, so it moves nothing and the indents
    // given next stand as written.
    q.SetNumbering(nbsBullet);
    q.SetFirstIndent(-24);
    // 60 differs from the 48 that numbering would put here. Were Assign to copy the indents and
    // then apply that rule again, the copy would end up with 48 and the check below would fail.
    q.SetLeftIndent(60);
    q.SetPageBreak(true);
    q.SetAlignment(algJustify);
    TCountingParagraph copy;
    copy.Assign(q);
    // Assign changes several properties but counts as one update.
    EXPECT_EQ(copy.Updates, 1);
    EXPECT_EQ(copy.Numbering(), nbsBullet);
    EXPECT_EQ(copy.FirstIndent(), -24);
    EXPECT_EQ(copy.LeftIndent(), 60);
    EXPECT_TRUE(copy.PageBreak());
    EXPECT_EQ(copy.Alignment(), algJustify);
}

TEST(RichTextObject, SettersReportTheirKind) {
    class TObj : public TCustomEasyEditorObject {
    public:
        // Keeps the kinds in the order they were reported, so the test sees which setters spoke as
        // well as how many.
        QList<int> Kinds;
        void ObjectChanged(int Kind) override { Kinds << Kind; }
    } o;
    EXPECT_EQ(o.Width(), 16);
    EXPECT_EQ(o.Height(), 16);
    o.SetWidth(16);
    o.SetWidth(20);
    o.SetHeight(30);
    o.SetStretch(true);
    o.SetTransparent(true);
    // Five setter calls give four reports. SetWidth(16) equals the initial width and stays silent,
    // the width of 20 reports 0, and height, stretch and transparent report 1 each.
    EXPECT_EQ(o.Kinds, (QList<int>{0, 1, 1, 1}));
}

TEST(RichTextTable, NewRowsAndCellsTakeTheirParentsValues) {
    TCustomEasyTable t;
    EXPECT_EQ(t.BackColor(), EasyColorWindow);
    EXPECT_EQ(t.BorderColor(), EasyColorWindowText);
    EXPECT_EQ(t.InActiveBorderColor(), EasyColorBtnShadow);
    EXPECT_EQ(t.LeftMargin(), 4);
    EXPECT_EQ(t.TopMargin(), 2);
    EXPECT_EQ(t.Frame(), EasyAllFrames);
    t.SetBorderWidth(5);
    EXPECT_EQ(t.BorderWidth(), 1);
    // Set before the row exists, so the 9 must travel from the table to the new row and from there
    // to the new cell.
    t.SetLeftMargin(9);
    TCustomEasyTableRow* row = t.AddRow(0);
    EXPECT_EQ(row->LeftMargin(), 9);
    // A cell's parent is its row, not the table. The colour set here reaches the cell added next,
    // although the table keeps its own background.
    row->SetBackColor(0x123456);
    t.AddColumn(0);
    const TCustomEasyTableDataCell* cell = row->Cells().Items(0);
    EXPECT_EQ(cell->LeftMargin(), 9);
    EXPECT_EQ(cell->BackColor(), 0x123456);
    EXPECT_EQ(cell->Width(), 60);
    // A new cell inherits all of the values, including the background that the row itself no
    // longer inherits.
    EXPECT_EQ(cell->Parents(), EasyAllTableValues);
    EXPECT_EQ(t.ColumnCount(), 1);
}

TEST(RichTextTable, TableValuesReachEveryInheritor) {
    // For each of the nine values: the table's change reaches a row and cell that inherit it,
    // and stops at a cell (or row) that set its own value, which keeps it.
    const qint32 fresh[EasyTableValueCount] = {
        algRight, algBottom, 0x0000FF,
        0x00FF00, 11,        12,
        5,        13,        int(TEasyTableFrames{tfBelow}.Bits())};
    // Both arrays are indexed by TEasyTableValue and must follow its order. They differ at each
    // index, so a value that reached the wrong place shows up. Frames travel as their bits, since
    // Value and SetValue use one integer type for all nine values.
    const qint32 own[EasyTableValueCount] = {
        algCenter, algMiddle, 0x111111,
        0x222222,  21,        22,
        23,        24,        int(TEasyTableFrames{tfAbove}.Bits())};
    for (int v = 0; v < EasyTableValueCount; ++v) {
        const auto which = TEasyTableValue(v);
        TCountingTable t;
        // Two by two is enough for each path: cell (0, 0) inherits all the way from the table,
        // cell (0, 1) has its own value, and the cells of row 1 inherit from a row that has its
        // own.
        Fill(t, 2, 2);
        TCustomEasyTableDataCell* ownCell = CellAt(t, 0, 1);
        // Setting a value directly also ends its inheritance, which is what later shields the cell
        // from the table's change.
        ownCell->SetValue(which, own[v]);
        EXPECT_FALSE(ownCell->Parent(which)) << v;
        TCustomEasyTableRow* ownRow = t.Rows(1);
        ownRow->SetValue(which, own[v]);
        EXPECT_FALSE(ownRow->Parent(which)) << v;
        EXPECT_EQ(CellAt(t, 1, 0)->Value(which), own[v]) << v << ": a row passes its value on";
        EXPECT_TRUE(CellAt(t, 1, 0)->Parent(which)) << v << ": and the cell keeps inheriting";

        // Filling the table and setting the own values have already raised notices.
        t.Changes = 0;
        t.SetValue(which, fresh[v]);
        EXPECT_EQ(t.Changes, 1) << v << ": one notice for the whole change";
        EXPECT_EQ(t.Rows(0)->Value(which), fresh[v]) << v;
        EXPECT_TRUE(t.Rows(0)->Parent(which)) << v;
        EXPECT_EQ(CellAt(t, 0, 0)->Value(which), fresh[v]) << v;
        EXPECT_TRUE(CellAt(t, 0, 0)->Parent(which)) << v;
        EXPECT_EQ(ownCell->Value(which), own[v]) << v;
        EXPECT_EQ(ownRow->Value(which), own[v]) << v;
        EXPECT_EQ(CellAt(t, 1, 0)->Value(which), own[v]) << v;
        // Every other value is untouched.
        for (int o = 0; o < EasyTableValueCount; ++o) {
            // Nothing but the value under test was set on the table or on cell (0, 0), so the
            // other eight must still agree between them.
            if (o != v) {
                EXPECT_EQ(CellAt(t, 0, 0)->Value(TEasyTableValue(o)), t.Value(TEasyTableValue(o)))
                    << v << "/" << o;
            }
        }

        // Inheriting again takes the parent's current value.
        ownRow->SetParent(which, true);
        // The row takes the table's value at once, without waiting for the next change, and passes
        // it on to its cells, which had been inheriting from it all along.
        EXPECT_EQ(ownRow->Value(which), fresh[v]) << v;
        EXPECT_EQ(CellAt(t, 1, 1)->Value(which), fresh[v]) << v;
        ownCell->SetParent(which, true);
        EXPECT_EQ(ownCell->Value(which), fresh[v]) << v;
        // Giving up inheritance keeps the value.
        ownCell->SetParent(which, false);
        EXPECT_EQ(ownCell->Value(which), fresh[v]) << v;
        EXPECT_FALSE(ownCell->Parent(which)) << v;
    }
}

TEST(RichTextTable, InheritingOneValueLeavesTheOthersAlone) {
    TCustomEasyTable t;
    Fill(t, 1, 1);
    TCustomEasyTableDataCell* cell = CellAt(t, 0, 0);
    cell->SetTopMargin(1);
    cell->SetLeftMargin(2);
    // The cell has a top margin of its own, so the row's 7 passes it by. It arrives only when the
    // cell inherits again below.
    t.Rows(0)->SetTopMargin(7);
    EXPECT_EQ(cell->TopMargin(), 1);
    cell->SetParentTopMargin(true);
    EXPECT_EQ(cell->TopMargin(), 7);
    EXPECT_TRUE(cell->ParentTopMargin());
    // Inheritance is kept for each value separately: taking back the top margin must not touch the
    // left one, and the bottom margin, which was never set, still inherits.
    EXPECT_EQ(cell->LeftMargin(), 2);
    EXPECT_FALSE(cell->ParentLeftMargin());
    EXPECT_TRUE(cell->ParentBottomMargin());
}

TEST(RichTextTable, SpansAndWidths) {
    TCustomEasyTable t;
    Fill(t, 2, 3);
    TCustomEasyTableRow* row = t.Rows(0);
    TCustomEasyTableDataCell* cell = row->Cells().Items(1);
    // A span of one column is no span and is stored as 0, so code that reads ColSpan must treat 0
    // as a single column.
    cell->SetColSpan(1);
    EXPECT_EQ(cell->ColSpan(), 0);
    cell->SetColSpan(2);
    EXPECT_EQ(cell->ColSpan(), 2);
    // RealWidth takes precedence in GetWidth, while the Width field keeps its 60. The row's width
    // adds up GetWidth, giving 60 + 100 + 60 = 220; the span of 2 adds nothing to it.
    cell->SetRealWidth(100);
    EXPECT_EQ(cell->GetWidth(), 100);
    EXPECT_EQ(row->Width(), 60 + 100 + 60);
    EXPECT_EQ(t.Width(), 220);
    row->SetLeftIndent(10);
    EXPECT_EQ(row->Left(), 10);
    // Left is the row's indent plus the Width fields of the cells before: 10 + 60 + 60 = 130. Had
    // it used GetWidth, the result would be 170.
    EXPECT_EQ(row->Cells().Items(2)->Left(), 10 + 60 + 60) << "Left adds the Width fields";
    // Heights belong to rows. The table adds them up, 15 + 20 = 35, and a cell reports the height
    // of its row.
    row->SetRealHeight(15);
    t.Rows(1)->SetRealHeight(20);
    EXPECT_EQ(t.Height(), 35);
    EXPECT_EQ(cell->Height(), 15);
}

TEST(RichTextTable, InsertRowCopiesItsNeighbour) {
    TCountingTable t;
    Fill(t, 1, 3);
    TCustomEasyTableRow* old = t.Rows(0);
    // The row, one cell's width and another cell's margin are each changed, so the copy must go
    // down to the single cell and must carry the inheritance flags as well as the values.
    old->SetAlignment(algRight);
    old->Cells().Items(2)->SetWidth(77);
    old->Cells().Items(1)->SetTopMargin(9);
    old->SetRealHeight(18);
    t.Changes = 0;
    // The new row takes index 0 and pushes the old one to index 1. Its cells are created and
    // filled within the call, yet only one notice goes out.
    TCustomEasyTableRow* first = t.InsertRow(0, 0);
    EXPECT_EQ(t.Changes, 1);
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Rows(0), first);
    EXPECT_EQ(t.Rows(1), old);
    ASSERT_EQ(first->GetCellCount(), 3);
    EXPECT_EQ(first->Alignment(), algRight);
    EXPECT_FALSE(first->ParentAlignment());
    EXPECT_EQ(first->RealHeight(), 18);
    EXPECT_EQ(first->Cells().Items(2)->Width(), 77);
    EXPECT_EQ(first->Cells().Items(1)->TopMargin(), 9);
    EXPECT_FALSE(first->Cells().Items(1)->ParentTopMargin());
    // A value that was inherited in the source is still inherited in the copy; copying it as an
    // own value would cut the new cell off from later changes to its row.
    EXPECT_TRUE(first->Cells().Items(0)->ParentTopMargin());
    EXPECT_NE(first->Cells().Items(0), old->Cells().Items(0)) << "copies, not shared cells";

    // AddRow copies the cell count too, so the grid stays even. The order is now first, old, last.
    TCustomEasyTableRow* last = t.AddRow(0);
    EXPECT_EQ(last->GetCellCount(), 3);
    EXPECT_TRUE(last->IsLastRow());
    EXPECT_TRUE(first->IsFirstRow());
    EXPECT_EQ(first->PrevRow(), nullptr);
    EXPECT_EQ(last->NextRow(), nullptr);
    EXPECT_EQ(first->NextRow(), old);
    EXPECT_EQ(last->FirstRow(), first);
    EXPECT_EQ(first->LastRow(), last);
    EXPECT_EQ(old->Index(), 1);

    // With three rows the valid indices are 0 to 2. Rows and DeleteRow already refuse 3, the
    // position just past the end.
    EXPECT_THROW(t.InsertRow(9, 0), EEasyListError);
    EXPECT_THROW(t.DeleteRow(3, 0), EEasyListError);
    EXPECT_THROW(t.Rows(3), EEasyListError);
    // Removes old, so that pointer must not be used from here on; last moves up from index 2 to 1.
    t.DeleteRow(1, 0);
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Rows(1), last);
}

TEST(RichTextTable, ColumnsComeAndGoWhereTheyExist) {
    TCustomEasyTable t;
    Fill(t, 3, 2);
    // Adding straight to one row's cells makes the grid uneven, which the column functions have to
    // cope with.
    t.Rows(1)->Cells().Add();
    t.Rows(1)->Cells().Add(); // row 1 has four cells
    t.DeleteColumn(3, 0);
    EXPECT_EQ(t.Rows(0)->GetCellCount(), 2);
    EXPECT_EQ(t.Rows(1)->GetCellCount(), 3);
    EXPECT_EQ(t.Rows(2)->GetCellCount(), 2);
    // A column that no row has is ignored, below zero as well as past the end. DeleteRow throws in
    // such a case, and so does InsertColumn for a negative index.
    t.DeleteColumn(7, 0);
    t.DeleteColumn(-1, 0);
    EXPECT_EQ(t.Rows(1)->GetCellCount(), 3);
    t.InsertColumn(3, 0); // past the shorter rows: appended there
    EXPECT_EQ(t.Rows(0)->GetCellCount(), 3);
    EXPECT_EQ(t.Rows(1)->GetCellCount(), 4);
    // The rows now hold 4, 5 and 4 cells. ColumnCount gives 4, so it is not the length of the
    // longest row and must not be used as a bound for row 1.
    t.AddColumn(0);
    EXPECT_EQ(t.ColumnCount(), 4);
    EXPECT_THROW(t.InsertColumn(-1, 0), EEasyListError);

    TCustomEasyTableDataCell* c = CellAt(t, 0, 1);
    EXPECT_EQ(c->PrevCell(), CellAt(t, 0, 0));
    EXPECT_EQ(c->NextCell(), CellAt(t, 0, 2));
    EXPECT_EQ(c->FirstCell()->PrevCell(), nullptr);
    EXPECT_EQ(c->LastCell()->NextCell(), nullptr);
    EXPECT_TRUE(c->LastCell()->IsLastCell());
    EXPECT_TRUE(c->FirstCell()->IsFirstCell());
    EXPECT_EQ(c->Table(), &t);
}

TEST(RichTextTable, CellAtACharacter) {
    TCustomEasyTable t;
    Fill(t, 1, 3);
    TCustomEasyTableRow* row = t.Rows(0);
    // Start and length of each cell's text: the cells cover characters 0 to 2, 4 to 5 and 7 to 11,
    // with one character between neighbours that belongs to neither.
    const int pos[3][2] = {{0, 3}, {4, 2}, {7, 5}};
    for (int i = 0; i < 3; ++i) {
        row->Cells().Items(i)->SetTextPosition(pos[i][0]);
        row->Cells().Items(i)->SetTextLength(pos[i][1]);
    }
    // A Cell of -1 stands for a null result, as for the gaps at 3 and 6 and for a negative
    // position. The last cell also takes what lies behind its text, so 50 still finds cell 2.
    const struct {
        int Char;
        int Cell;
    } cases[] = {{0, 0}, {2, 0}, {3, -1}, {4, 1}, {6, -1}, {7, 2}, {11, 2}, {50, 2}, {-1, -1}};
    for (const auto& c : cases) {
        const TCustomEasyTableDataCell* got = row->GetCellAt(c.Char);
        EXPECT_EQ(got ? got->Index() : -1, c.Cell) << c.Char;
    }
}

TEST(RichTextTable, ChangeNoticesWaitForTheOutermostUpdate) {
    TCountingTable t;
    Fill(t, 2, 2);
    t.Changes = 0;
    CellAt(t, 0, 0)->SetWidth(80);
    EXPECT_EQ(t.Changes, 1);
    t.Rows(1)->SetTopMargin(3);
    EXPECT_EQ(t.Changes, 2);
    // The counter stands at 2 here. The changes to the cell, the row and the row list are held
    // back, the inactive border colour makes it 3 at once, and EndUpdate adds one notice for the
    // rest, making 4.
    t.BeginUpdate();
    CellAt(t, 0, 0)->SetWidth(81);
    t.Rows(1)->SetTopMargin(4);
    t.AddRow(0);
    t.SetInActiveBorderColor(0x1);
    const int inside = t.Changes;
    t.EndUpdate();
    EXPECT_EQ(inside, 3) << "only the inactive border colour speaks inside an update";
    EXPECT_EQ(t.Changes, 4);
    // An update opened on the row list holds back more than changes to the list: the margin of a
    // row stays silent too until it ends.
    t.RowItems().BeginUpdate();
    t.RowItems().Add();
    t.Rows(0)->SetLeftMargin(1);
    EXPECT_EQ(t.Changes, 4);
    t.RowItems().EndUpdate();
    EXPECT_EQ(t.Changes, 5);
}

TEST(RichTextTable, CellBorderReadsTheFrame) {
    // "out" appears only when all four sides are present; three sides, as in the last case, list
    // just themselves.
    const struct {
        TEasyTableFrames Frame;
        const char* Want;
    } cases[] = {
        {EasyAllFrames, "left top right bottom out"},
        {{}, "none"},
        {{tfAbove}, "top"},
        {{tfBelow, tfRightSide}, "right bottom"},
        {{tfLeftSide, tfAbove, tfBelow}, "left top bottom"},
    };
    TCustomEasyTable t;
    Fill(t, 1, 1);
    for (const auto& c : cases) {
        // The same cell serves all cases, because SetFrame replaces the whole frame and leaves
        // nothing of the case before.
        CellAt(t, 0, 0)->SetFrame(c.Frame);
        EXPECT_EQ(BordersText(CellAt(t, 0, 0)->Border()), QLatin1String(c.Want)) << c.Want;
    }
}

TEST(RichTextTable, BordersOfATable) {
    // Borders set on a 3x3 table, the frames of the corner, edge and middle cells that result,
    // and the borders the table then reports.
    struct Case {
        TEasyTableBorders Set;
        // These three cells tell the rules apart: the corners touch the table's edge on two sides,
        // while the middle cell has a neighbour on each side. Inside borders thus give the top
        // left corner only its right and lower side, but the middle cell all four.
        TEasyTableFrames TopLeft, Middle, BottomRight;
        const char* Want;
    };
    const TEasyTableFrames all = EasyAllFrames;
    // In the last case each cell first gets a top and a left side. The middle cell then gains its
    // right side from the cell to its right and its lower side from the cell beneath. The bottom
    // right corner has no such neighbours and keeps two, so the table reports neither right nor
    // bottom.
    const Case cases[] = {
        {{tbAllBorders}, all, all, all, "left top right bottom in out inV inH all"},
        {{tbNoBorders}, {}, {}, {}, "none"},
        {{tbOutsideBorders},
         {tfAbove, tfLeftSide},
         {},
         {tfBelow, tfRightSide},
         "left top right bottom out"},
        {{tbInsideBorders}, {tfBelow, tfRightSide}, all, {tfAbove, tfLeftSide}, "in inV inH"},
        {{tbInsideVertBorders}, {tfRightSide}, {tfLeftSide, tfRightSide}, {tfLeftSide}, "inV"},
        {{tbInsideHorzBorders}, {tfBelow}, {tfAbove, tfBelow}, {tfAbove}, "inH"},
        // Each cell's left and top side become its neighbours' right and bottom sides.
        {{tbTopBorder, tbLeftBorder}, all, all, {tfAbove, tfLeftSide}, "left top in inV inH"},
    };
    for (const Case& c : cases) {
        TCountingTable t;
        Fill(t, 3, 3);
        t.Changes = 0;
        t.SetBorders(c.Set);
        // One notice for nine cells, and also for tbAllBorders, where a new table's cells have all
        // their sides already.
        EXPECT_EQ(t.Changes, 1) << c.Want;
        EXPECT_EQ(CellAt(t, 0, 0)->Frame(), c.TopLeft) << c.Want;
        EXPECT_EQ(CellAt(t, 1, 1)->Frame(), c.Middle) << c.Want;
        EXPECT_EQ(CellAt(t, 2, 2)->Frame(), c.BottomRight) << c.Want;
        EXPECT_EQ(BordersText(t.Borders()), QLatin1String(c.Want)) << c.Want;
    }
}

TEST(RichTextTable, BordersOfSmallTables) {
    {
        TCustomEasyTable t;
        Fill(t, 1, 1);
        // Even without any side, the single cell makes the table report in and inV, though not
        // inH. Neither word proves that a line is drawn.
        CellAt(t, 0, 0)->SetFrame({});
        EXPECT_EQ(BordersText(t.Borders()), QStringLiteral("in inV"));
    }
    {
        TCustomEasyTable t;
        EXPECT_EQ(BordersText(t.Borders()), QStringLiteral("left top right bottom in out inV all"));
    }
    {
        // Setting one cell's borders makes its neighbours agree.
        TCustomEasyTable t;
        Fill(t, 3, 3);
        // A line between two cells is stored in both, so clearing it in one must clear the facing
        // side of the neighbour, or the line would remain.
        CellAt(t, 1, 1)->SetBorder({tbNoBorders});
        EXPECT_EQ(CellAt(t, 1, 1)->Frame(), TEasyTableFrames{});
        EXPECT_FALSE(CellAt(t, 0, 1)->Frame().Contains(tfBelow));
        EXPECT_FALSE(CellAt(t, 2, 1)->Frame().Contains(tfAbove));
        EXPECT_FALSE(CellAt(t, 1, 0)->Frame().Contains(tfRightSide));
        EXPECT_FALSE(CellAt(t, 1, 2)->Frame().Contains(tfLeftSide));
        // Only the facing side changes. The neighbour's far side is not shared with the middle
        // cell and stays.
        EXPECT_TRUE(CellAt(t, 1, 2)->Frame().Contains(tfRightSide));
        CellAt(t, 1, 1)->SetBorder({tbOutsideBorders});
        EXPECT_EQ(CellAt(t, 1, 1)->Frame(), EasyAllFrames) << "alone in its row and column";
        EXPECT_TRUE(CellAt(t, 0, 1)->Frame().Contains(tfBelow));
    }
}
