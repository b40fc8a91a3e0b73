/*
 * Holds the formatting state of a rich text editor: font conversion to and from QFont, character
 * attributes, paragraph settings, embedded object properties, and tables built from rows and
 * cells. Setters compare first, store the value and then notify, so setting the same value again
 * on a paragraph, object or table causes no update. In tables, values flow down and notifications
 * flow up. A table value is copied into the rows that follow it and from there into their
 * following cells, while a changed cell tells its row and the row tells the table. Update counters
 * on the table and its row list hold back those notifications until the outermost EndUpdate.
 */
#include "editor/model/easyrtf.h"

// ---------------------------------------------------------------------------------------------
// TEasyFont

TEasyFont TEasyFont::FromQFont(const QFont& Font, TEasyColor Color, quint8 Charset) {
    // A QFont has its size in either points or pixels, and the getter for the unit not in use
    // returns -1. If neither is positive, Size keeps the default of TEasyFont. Color and Charset
    // come from the caller because they are not read from the QFont.
    TEasyFont f;
    f.Name = Font.family();
    // Pixels are converted at 96 dots per inch and 72 points per inch, and adding 48 (half of 96)
    // rounds to the nearest point. For example, 13 pixels give (936 + 48) / 96 = 10 points, where
    // plain division would give 9.
    if (Font.pointSize() > 0)
        f.Size = Font.pointSize();
    else if (Font.pixelSize() > 0)
        f.Size = std::max(1, (Font.pixelSize() * 72 + 48) / 96);
    f.Color = Color;
    f.Charset = Charset;
    f.Style = TEasyFontStyles((Font.bold() ? fsBold : 0) | (Font.italic() ? fsItalic : 0) |
                              (Font.underline() ? fsUnderline : 0) |
                              (Font.strikeOut() ? fsStrikeOut : 0));
    f.Pitch = Font.fixedPitch() ? fpFixed : fpDefault;
    return f;
}

// Color and Charset are not carried over, so a round trip through QFont loses them unless the
// caller passes them to FromQFont again.
QFont TEasyFont::ToQFont() const {
    QFont f(Name);
    // QFont rejects point sizes of zero or less with a warning, so such a size leaves the default
    // size of the new QFont in place.
    if (Size > 0)
        f.setPointSize(Size);
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    if (Pitch == fpFixed)
        f.setFixedPitch(true);
    return f;
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyEditorAttributes

void TCustomEasyEditorAttributes::Given(TEasyConsistentAttr Attr) {
    // Records that the attribute has been set explicitly, which is kept apart from its value: an
    // attribute can be given and still hold its default.
    FGivenAttributes.Include(Attr);
}

void TCustomEasyEditorAttributes::SetCharset(quint8 Value) {
    if (Unchanged(Value == FCharset, caCharSet))
        return;
    // The setters of this class share one order: store the value, mark the attribute as given,
    // then notify. AttributesChanged comes last so that whatever it triggers sees both the new
    // value and the updated set.
    FCharset = Value;
    Given(caCharSet);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetColor(TEasyColor Value) {
    if (Unchanged(Value == FColor, caColor))
        return;
    FColor = Value;
    Given(caColor);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetBkColor(TEasyColor Value) {
    if (Unchanged(Value == FBkColor, caBkColor))
        return;
    FBkColor = Value;
    Given(caBkColor);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetName(const QString& Value) {
    if (Unchanged(Value == FName, caFace))
        return;
    FName = Value;
    Given(caFace);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetPitch(TEasyFontPitch Value) {
    if (Unchanged(Value == FPitch, caPitch))
        return;
    FPitch = Value;
    Given(caPitch);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetSize(int Value) {
    if (Unchanged(Value == FSize, caSize))
        return;
    FSize = Value;
    Given(caSize);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetStyle(TEasyFontStyles Value) {
    if (Unchanged(Value == FStyle, caStyle))
        return;
    FStyle = Value;
    // The style is tracked as a whole through caStyle and also by single flags. Setting fsBold |
    // fsItalic, for instance, marks caStyle, caBold and caItalic.
    Given(caStyle);
    if (Value & fsBold)
        Given(caBold);
    if (Value & fsItalic)
        Given(caItalic);
    if (Value & fsUnderline)
        Given(caUnderline);
    if (Value & fsStrikeOut)
        Given(caStrikeOut);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetScriptStyle(TEasyScriptStyle Value) {
    if (Unchanged(Value == FScriptStyle, caScriptStyle))
        return;
    FScriptStyle = Value;
    // Both flags are dropped before one is added, so at most one of caSubScript and caSuperScript
    // is given after a change. Going from subscript to superscript would otherwise leave both in
    // the set.
    FGivenAttributes.Exclude(caSubScript);
    FGivenAttributes.Exclude(caSuperScript);
    Given(caScriptStyle);
    if (Value == ssSubScript)
        Given(caSubScript);
    else if (Value == ssSuperScript)
        Given(caSuperScript);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetUserData(qint32 Value) {
    if (Unchanged(Value == FUserData, caUserData))
        return;
    FUserData = Value;
    Given(caUserData);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetUrl(const QString& Value) {
    if (Unchanged(Value == FUrl, caUrl))
        return;
    FUrl = Value;
    Given(caUrl);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::SetProtected(bool Value) {
    if (Unchanged(Value == FProtected, caProtected))
        return;
    FProtected = Value;
    Given(caProtected);
    AttributesChanged();
}

void TCustomEasyEditorAttributes::Assign(const TEasyFont& Font) {
    // The update bracket groups the seven setter calls below into one change.
    BeginUpdate();
    SetColor(Font.Color);
    SetName(Font.Name);
    SetCharset(Font.Charset);
    SetStyle(Font.Style);
    SetSize(Font.Size);
    SetPitch(Font.Pitch);
    // TEasyFont has no script style, so taking over a font returns the text to the normal
    // baseline.
    SetScriptStyle(ssNormal);
    EndUpdate();
}

void TCustomEasyEditorAttributes::Assign(const TCustomEasyEditorAttributes& Source) {
    SetColor(Source.Color());
    SetBkColor(Source.BkColor());
    SetName(Source.Name());
    SetCharset(Source.Charset());
    SetSize(Source.Size());
    SetStyle(Source.Style());
    SetPitch(Source.Pitch());
    SetScriptStyle(Source.ScriptStyle());
    SetUserData(Source.UserData());
    SetUrl(Source.Url());
    SetProtected(Source.Protected());
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyParagraph

void TCustomEasyParagraph::SetLeftIndent(int Value) {
    if (Value == FLeftIndent)
        return;
    FLeftIndent = Value;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetFirstIndent(int Value) {
    if (Value == FFirstIndent)
        return;
    FFirstIndent = Value;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetRightIndent(int Value) {
    if (Value == FRightIndent)
        return;
    FRightIndent = Value;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetNumbering(TEasyNumberingStyle Value) {
    if (Value == FNumbering)
        return;
    FNumbering = Value;
    // The indents are written to the fields directly rather than through their setters, so that
    // the whole change ends in the single ParagraphChanged call below. A stored first indent of
    // -24 reads as 0 through GetFirstIndent, because that adds 24 back while numbering is on.
    if (Value != nbsNone && FFirstIndent != 0) {
        FFirstIndent = -24;
        FLeftIndent = 48;
    }
    // A change of numbering style restarts the count at 1, so a caller who wants another number
    // must call SetNumber after this method.
    FNumber = 1;
    FNumberingChanged = true;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetAlignment(TEasyAlignment Value) {
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetPageBreak(bool Value) {
    if (Value == FPageBreak)
        return;
    FPageBreak = Value;
    ParagraphChanged();
}

void TCustomEasyParagraph::SetNumber(int Value) {
    if (Value == FNumber)
        return;
    FNumber = Value;
    ParagraphChanged();
}

// Gives the first indent with the 24 units for the number added back. With numbering on, a stored
// -24 returns 0 and a stored 0 returns 24; with numbering off, the stored value is returned as it
// is.
int TCustomEasyParagraph::GetFirstIndent() const {
    return FNumbering != nbsNone ? FFirstIndent + 24 : FFirstIndent;
}

void TCustomEasyParagraph::ParagraphChanged() {
    if (FUpdateCount == 0)
        UpdateParagraph();
}

// Calls may be nested, and only the one that brings the count back to zero triggers
// UpdateParagraph. It does so even if nothing changed in between. A call without a matching
// BeginUpdate is ignored, so the count cannot go negative here.
void TCustomEasyParagraph::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    --FUpdateCount;
    if (FUpdateCount == 0)
        UpdateParagraph();
}

void TCustomEasyParagraph::Assign(const TCustomEasyParagraph& Source) {
    BeginUpdate();
    // Numbering has to be copied first because SetNumbering may overwrite both the left and the
    // first indent and resets the number to 1. The indents and the number that follow then replace
    // those side effects with the source's values.
    SetNumbering(Source.Numbering());
    SetLeftIndent(Source.LeftIndent());
    SetFirstIndent(Source.FirstIndent());
    SetRightIndent(Source.RightIndent());
    SetAlignment(Source.Alignment());
    SetPageBreak(Source.PageBreak());
    SetNumber(Source.Number());
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyEditorObject

void TCustomEasyEditorObject::SetWidth(int Value) {
    if (Value == FWidth)
        return;
    FWidth = Value;
    ObjectChanged(0);
}

void TCustomEasyEditorObject::SetHeight(int Value) {
    if (Value == FHeight)
        return;
    FHeight = Value;
    ObjectChanged(1);
}

void TCustomEasyEditorObject::SetStretch(bool Value) {
    if (Value == FStretch)
        return;
    FStretch = Value;
    ObjectChanged(1);
}

void TCustomEasyEditorObject::SetTransparent(bool Value) {
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    ObjectChanged(1);
}

// ---------------------------------------------------------------------------------------------
// TEasyTableDataCells

TCustomEasyTableDataCell* TEasyTableDataCells::Items(int Index) const {
    // The access below has no further check, so it relies on EasyListError not returning for a bad
    // index.
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[size_t(Index)].get();
}

// Compares addresses, not contents, and returns -1 if the cell is not in this row. The search is
// linear, and Index and the neighbour lookups of a cell go through it on each call.
int TEasyTableDataCells::IndexOf(const TCustomEasyTableDataCell* Cell) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Cell)
            return i;
    return -1;
}

TCustomEasyTableDataCell* TEasyTableDataCells::Add() {
    return Insert(Count());
}

TCustomEasyTableDataCell* TEasyTableDataCells::Insert(int Index) {
    // An index equal to Count is valid here and appends, which is how Add uses it.
    if (Index < 0 || Index > Count())
        EasyListError(Index);
    // A row that belongs to a table lets the table create the cell, so the table decides which
    // cell class is used. A row without a table falls back to the plain class.
    std::unique_ptr<TCustomEasyTableDataCell> cell =
        FRow->Table() ? FRow->Table()->CreateCell(FRow)
                      : std::make_unique<TCustomEasyTableDataCell>(FRow);
    // The raw pointer must be taken before the move, which leaves the unique_ptr empty. The list
    // owns the cell, so the returned pointer is valid only until the cell is deleted, the list is
    // cleared or the row is destroyed.
    TCustomEasyTableDataCell* result = cell.get();
    FItems.insert(FItems.begin() + Index, std::move(cell));
    Changed();
    return result;
}

void TEasyTableDataCells::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TEasyTableDataCells::Clear() {
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

void TEasyTableDataCells::Changed() {
    FRow->ParagraphChanged();
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyTableRow

TCustomEasyTableRow::TCustomEasyTableRow(QObject* AOwner, TCustomEasyTable* ATable)
    : FCells(this), FTable(ATable), FOwner(AOwner) {
    // A new row starts with the table's current values, so it matches the table before any link or
    // own value comes into play.
    if (ATable)
        FValues = ATable->Values();
}

TCustomEasyTableRow::~TCustomEasyTableRow() = default;

// Writes straight into the cells' values instead of calling their SetValue. SetValue would clear
// the parent flag and cut the cell off from later changes, and it would notify once per cell.
// Callers send a single ParagraphChanged afterwards. Cells whose parent flag is off keep their own
// value.
void TCustomEasyTableRow::PassToCells(TEasyTableValue Which) {
    for (int i = 0; i < FCells.Count(); ++i) {
        TCustomEasyTableDataCell* cell = FCells.Items(i);
        if (cell->Parent(Which))
            cell->FValues[Which] = FValues[Which];
    }
}

void TCustomEasyTableRow::SetValue(TEasyTableValue Which, qint32 Value) {
    if (FValues[Which] == Value)
        return;
    FValues[Which] = Value;
    // A value set on the row itself ends its link to the table for that value, so later table
    // changes pass it by. Setting the value it already holds returns above and leaves the link as
    // it was.
    FParents.Exclude(Which);
    PassToCells(Which);
    ParagraphChanged();
}

void TCustomEasyTableRow::SetParent(TEasyTableValue Which, bool Value) {
    if (!Value) {
        FParents.Exclude(Which);
        return;
    }
    // Turning the link on pulls in the table's value at once and hands it on to the following
    // cells. Turning it off only removes the flag, and the current value stays. Without a table,
    // the flag alone is recorded.
    FParents.Include(Which);
    if (FTable && FValues[Which] != FTable->Value(Which)) {
        FValues[Which] = FTable->Value(Which);
        PassToCells(Which);
        ParagraphChanged();
    }
}

// Used by the table to push a value down. Unlike SetValue it leaves FParents alone, so the row
// goes on following the table.
void TCustomEasyTableRow::TakeFromTable(TEasyTableValue Which, qint32 Value) {
    FValues[Which] = Value;
    PassToCells(Which);
    ParagraphChanged();
}

int TCustomEasyTableRow::Left() const {
    return GetFirstIndent() + LeftIndent();
}

int TCustomEasyTableRow::Width() const {
    int result = 0;
    for (int i = 0; i < FCells.Count(); ++i)
        result += FCells.Items(i)->GetWidth();
    return result;
}

// Returns -1 for a row without a table as well as for one not in the table's list. NextRow and
// PrevRow depend on this: their test of the index also keeps them from using a null FTable.
int TCustomEasyTableRow::Index() const {
    return FTable ? FTable->RowItems().IndexOf(this) : -1;
}

bool TCustomEasyTableRow::IsFirstRow() const {
    return Index() == 0;
}

bool TCustomEasyTableRow::IsLastRow() const {
    return FTable && Index() == FTable->RowCount() - 1;
}

TCustomEasyTableRow* TCustomEasyTableRow::FirstRow() const {
    return FTable && FTable->RowCount() > 0 ? FTable->Rows(0) : nullptr;
}

TCustomEasyTableRow* TCustomEasyTableRow::LastRow() const {
    return FTable && FTable->RowCount() > 0 ? FTable->Rows(FTable->RowCount() - 1) : nullptr;
}

TCustomEasyTableRow* TCustomEasyTableRow::NextRow() const {
    const int i = Index();
    return i >= 0 && i + 1 < FTable->RowCount() ? FTable->Rows(i + 1) : nullptr;
}

TCustomEasyTableRow* TCustomEasyTableRow::PrevRow() const {
    const int i = Index();
    return i > 0 ? FTable->Rows(i - 1) : nullptr;
}

// Finds the cell whose text covers the character position, counting the start as inside and the
// end as outside. With cells at 0 (length 5) and 6 (length 4), position 4 gives the first cell, 5
// falls between them and gives null, and 10 gives the last cell through the fallback below.
TCustomEasyTableDataCell* TCustomEasyTableRow::GetCellAt(int Char) const {
    for (int i = 0; i < FCells.Count(); ++i) {
        TCustomEasyTableDataCell* cell = FCells.Items(i);
        // The end is added up in 64 bits so that a large position plus length cannot overflow int.
        if (cell->TextPosition() <= Char &&
            qint64(Char) < qint64(cell->TextPosition()) + cell->TextLength())
            return cell;
    }
    // A position at or past the start of the last cell counts as that cell, however far it lies
    // beyond its text. An empty last cell can only be reached this way, since a length of zero
    // never matches in the loop.
    if (FCells.Count() > 0) {
        TCustomEasyTableDataCell* last = FCells.Items(FCells.Count() - 1);
        if (Char >= last->TextPosition())
            return last;
    }
    return nullptr;
}

void TCustomEasyTableRow::UpdateParagraph() {
    // This does not loop, because ParagraphChanged of a row reports to the table instead of
    // calling UpdateParagraph.
    ParagraphChanged();
}

void TCustomEasyTableRow::ParagraphChanged() {
    // The table is told only when neither it nor its row list is in an update. A change made
    // during one is not lost, as the closing EndUpdate reports it. A row without a table has
    // nothing to notify.
    if (FTable && FTable->RowItems().UpdateCount() == 0 && FTable->UpdateCount() == 0)
        FTable->TableChanged();
}

void TCustomEasyTableRow::Assign(const TCustomEasyParagraph& Source) {
    BeginUpdate();
    TCustomEasyParagraph::Assign(Source);
    // Any paragraph can be the source, but only a row supplies values and cells. The test against
    // this matters because the cells are cleared before copying, so assigning a row to itself
    // would destroy what it is about to read.
    if (const auto* row = dynamic_cast<const TCustomEasyTableRow*>(&Source); row && row != this) {
        FValues = row->FValues;
        FParents = row->FParents;
        FRealHeight = row->FRealHeight;
        FCells.Clear();
        // The cells are newly created through Add and then filled, so they belong to this row and
        // have the class chosen by this row's table, not the source's.
        for (int i = 0; i < row->FCells.Count(); ++i)
            FCells.Add()->Assign(*row->FCells.Items(i));
    }
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyTableDataCell

TCustomEasyTableDataCell::TCustomEasyTableDataCell(TCustomEasyTableRow* Row) : FRow(Row) {
    // The frame is not inherited: a new cell starts with all four sides whatever the row holds.
    // The values listed below are copied from the row.
    FValues[tvFrame] = qint32(EasyAllFrames.Bits());
    if (Row) {
        for (TEasyTableValue v : {tvAlignment, tvVertAlignment, tvBorderColor, tvBackColor,
                                  tvLeftMargin, tvRightMargin, tvTopMargin, tvBottomMargin})
            FValues[v] = Row->Value(v);
    }
}

void TCustomEasyTableDataCell::SetValue(TEasyTableValue Which, qint32 Value) {
    if (FValues[Which] == Value)
        return;
    FValues[Which] = Value;
    // Setting an own value stops the cell from following its row for that value, in the same way
    // as a row stops following its table.
    FParents.Exclude(Which);
    CellChanged();
}

void TCustomEasyTableDataCell::SetParent(TEasyTableValue Which, bool Value) {
    if (!Value) {
        FParents.Exclude(Which);
        return;
    }
    FParents.Include(Which);
    if (FRow && FValues[Which] != FRow->Value(Which)) {
        FValues[Which] = FRow->Value(Which);
        CellChanged();
    }
}

void TCustomEasyTableDataCell::SetWidth(int Value) {
    if (Value == FWidth)
        return;
    FWidth = Value;
    CellChanged();
}

void TCustomEasyTableDataCell::SetColSpan(int Value) {
    // A span of 1 means the same as no span and is stored as 0. Setting 1 on a cell that holds 0
    // is therefore no change and sends no notification.
    if (Value == 1)
        Value = 0;
    if (Value == FColSpan)
        return;
    FColSpan = Value;
    CellChanged();
}

void TCustomEasyTableDataCell::SetRowSpan(int Value) {
    if (Value == FRowSpan)
        return;
    FRowSpan = Value;
    CellChanged();
}

int TCustomEasyTableDataCell::Index() const {
    return FRow ? FRow->Cells().IndexOf(this) : -1;
}

// Adds the widths of the cells before this one to the left edge of the row. With a row edge at 48
// and two cells of 100 and 80 in front, the result is 228. A cell without a row returns 0.
int TCustomEasyTableDataCell::Left() const {
    if (!FRow)
        return 0;
    int result = FRow->Left();
    const TEasyTableDataCells& cells = FRow->Cells();
    for (int i = 0; i < cells.Count() && cells.Items(i) != this; ++i)
        result += cells.Items(i)->Width();
    return result;
}

TEasyTableBorders TCustomEasyTableDataCell::Border() const {
    const TEasyTableFrames f = Frame();
    // Four sides are reported together with tbOutsideBorders. Otherwise only the single sides are
    // listed, and a cell with no sides yields tbNoBorders rather than an empty set.
    if (f == EasyAllFrames)
        return {tbLeftBorder, tbTopBorder, tbRightBorder, tbBottomBorder, tbOutsideBorders};
    TEasyTableBorders result;
    if (f.Contains(tfAbove))
        result.Include(tbTopBorder);
    if (f.Contains(tfBelow))
        result.Include(tbBottomBorder);
    if (f.Contains(tfLeftSide))
        result.Include(tbLeftBorder);
    if (f.Contains(tfRightSide))
        result.Include(tbRightBorder);
    if (result.IsEmpty())
        result.Include(tbNoBorders);
    return result;
}

void TCustomEasyTableDataCell::SetBorder(TEasyTableBorders Value) {
    // With all four flags true the cell is treated as a table of its own, so tbOutsideBorders
    // draws every side and the inside options add none.
    ApplyBorders(Value, true, true, true, true);
}

// Turns a border choice into the sides of one cell, using its place in the table, and then copies
// each shared edge to the neighbour. tbNoBorders wins over everything else, and tbAllBorders wins
// over the remaining options.
void TCustomEasyTableDataCell::ApplyBorders(TEasyTableBorders Value, bool FirstRow, bool LastRow,
                                            bool FirstCell, bool LastCell) {
    TEasyTableFrames frame;
    if (Value.Contains(tbNoBorders)) {
        // no sides
    } else if (Value.Contains(tbAllBorders)) {
        frame = EasyAllFrames;
    } else {
        const bool outside = Value.Contains(tbOutsideBorders);
        const bool insideHorz =
            Value.Contains(tbInsideBorders) || Value.Contains(tbInsideHorzBorders);
        const bool insideVert =
            Value.Contains(tbInsideBorders) || Value.Contains(tbInsideVertBorders);
        frame.Set(tfAbove, Value.Contains(tbTopBorder) || (outside && FirstRow) ||
                               (insideHorz && !FirstRow));
        // An inside line below the first row is not set here but arrives from the second row,
        // whose top side is copied up to its neighbour. In a table of two rows with
        // tbInsideHorzBorders, the first row gets no side at first; the second then sets its own
        // top and the first row's bottom.
        frame.Set(tfBelow, Value.Contains(tbBottomBorder) || (outside && LastRow) ||
                               (insideHorz && !FirstRow && !LastRow));
        frame.Set(tfLeftSide, Value.Contains(tbLeftBorder) || (outside && FirstCell) ||
                                  (insideVert && !FirstCell));
        frame.Set(tfRightSide, Value.Contains(tbRightBorder) || (outside && LastCell) ||
                                   (insideVert && !FirstCell && !LastCell));
    }
    SetFrame(frame);
    if (!FRow)
        return;
    const int index = Index();
    // Takes the frame by value, so the neighbour's other sides are kept and only the shared one
    // changes.
    auto withSide = [](TEasyTableFrames f, TEasyTableFrame side, bool on) {
        f.Set(side, on);
        return f;
    };
    // Two adjoining cells both store their common edge, so both must agree. The neighbours are
    // updated with SetFrame and not with ApplyBorders, which would spread the change on through
    // the table. Neighbours above and below are matched by cell index, and a shorter row without
    // that index is skipped.
    if (TCustomEasyTableRow* above = FRow->PrevRow(); above && index < above->GetCellCount()) {
        TCustomEasyTableDataCell* c = above->Cells().Items(index);
        c->SetFrame(withSide(c->Frame(), tfBelow, frame.Contains(tfAbove)));
    }
    if (TCustomEasyTableRow* below = FRow->NextRow(); below && index < below->GetCellCount()) {
        TCustomEasyTableDataCell* c = below->Cells().Items(index);
        c->SetFrame(withSide(c->Frame(), tfAbove, frame.Contains(tfBelow)));
    }
    if (TCustomEasyTableDataCell* prev = PrevCell())
        prev->SetFrame(withSide(prev->Frame(), tfRightSide, frame.Contains(tfLeftSide)));
    if (TCustomEasyTableDataCell* next = NextCell())
        next->SetFrame(withSide(next->Frame(), tfLeftSide, frame.Contains(tfRightSide)));
}

bool TCustomEasyTableDataCell::IsFirstCell() const {
    return Index() == 0;
}

bool TCustomEasyTableDataCell::IsLastCell() const {
    return FRow && Index() == FRow->GetCellCount() - 1;
}

TCustomEasyTableDataCell* TCustomEasyTableDataCell::FirstCell() const {
    return FRow && FRow->GetCellCount() > 0 ? FRow->Cells().Items(0) : nullptr;
}

TCustomEasyTableDataCell* TCustomEasyTableDataCell::LastCell() const {
    return FRow && FRow->GetCellCount() > 0 ? FRow->Cells().Items(FRow->GetCellCount() - 1)
                                            : nullptr;
}

TCustomEasyTableDataCell* TCustomEasyTableDataCell::NextCell() const {
    const int i = Index();
    // The index test comes first because Index returns -1 when FRow is null, which keeps the rest
    // from using it.
    return i >= 0 && i + 1 < FRow->GetCellCount() ? FRow->Cells().Items(i + 1) : nullptr;
}

TCustomEasyTableDataCell* TCustomEasyTableDataCell::PrevCell() const {
    const int i = Index();
    return i > 0 ? FRow->Cells().Items(i - 1) : nullptr;
}

void TCustomEasyTableDataCell::BeginUpdate() {
    if (FRow)
        FRow->BeginUpdate();
}

void TCustomEasyTableDataCell::EndUpdate() {
    if (FRow)
        FRow->EndUpdate();
}

void TCustomEasyTableDataCell::CellChanged() {
    if (FRow)
        FRow->ParagraphChanged();
}

void TCustomEasyTableDataCell::Assign(const TCustomEasyTableDataCell& Source) {
    BeginUpdate();
    for (int v = 0; v < EasyTableValueCount; ++v)
        SetValue(TEasyTableValue(v), Source.Value(TEasyTableValue(v)));
    SetWidth(Source.Width());
    SetColSpan(Source.ColSpan());
    SetRowSpan(Source.RowSpan());
    FTextPosition = Source.FTextPosition;
    FTextLength = Source.FTextLength;
    FRealTextLength = Source.FRealTextLength;
    FRealWidth = Source.FRealWidth;
    // The flags must be copied after the values, because SetValue removes the parent flag for each
    // value it changes. Copied earlier, the links would be lost again.
    FParents = Source.FParents;
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// TEasyTableRows

TEasyTableRowItem* TEasyTableRows::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[size_t(Index)].get();
}

// Rows are held inside list items, so the comparison is with the row in the item, by address. The
// result is -1 if it is not found.
int TEasyTableRows::IndexOf(const TCustomEasyTableRow* Row) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Row() == Row)
            return i;
    return -1;
}

TEasyTableRowItem* TEasyTableRows::Add() {
    return Insert(Count());
}

TEasyTableRowItem* TEasyTableRows::Insert(int Index) {
    if (Index < 0 || Index > Count())
        EasyListError(Index);
    // The table creates the row, which arrives with the table's values but no cells. Filling it is
    // left to the caller, as InsertRow does.
    auto item = std::make_unique<TEasyTableRowItem>(FTable->CreateRow());
    TEasyTableRowItem* result = item.get();
    FItems.insert(FItems.begin() + Index, std::move(item));
    Changed();
    return result;
}

void TEasyTableRows::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TEasyTableRows::Clear() {
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

void TEasyTableRows::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TEasyTableRows::Changed() {
    // If the table is still in its own update when the list's ends, nothing is sent here and the
    // table's EndUpdate reports the change.
    if (FUpdateCount == 0 && FTable->UpdateCount() == 0)
        FTable->TableChanged();
}

// ---------------------------------------------------------------------------------------------
// TCustomEasyTable

TCustomEasyTable::TCustomEasyTable(QObject* AOwner)
    : FInActiveBorderColor(EasyColorBtnShadow), FOwner(AOwner), FRows(this) {
    // These are the values that new rows copy in their constructor and pass on to their cells.
    FValues[tvAlignment] = algLeft;
    FValues[tvVertAlignment] = algTop;
    FValues[tvBackColor] = EasyColorWindow;
    FValues[tvBorderColor] = EasyColorWindowText;
    FValues[tvLeftMargin] = 4;
    FValues[tvRightMargin] = 4;
    FValues[tvTopMargin] = 2;
    FValues[tvBottomMargin] = 2;
    FValues[tvFrame] = qint32(EasyAllFrames.Bits());
}

TCustomEasyTable::~TCustomEasyTable() = default;

void TCustomEasyTable::SetValue(TEasyTableValue Which, qint32 Value) {
    if (FValues[Which] == Value)
        return;
    // The bracket silences the rows, which check the table's update count, so that the change ends
    // in one TableChanged. Changing a margin from 4 to 6 reaches the rows that follow the table,
    // while a row with its own 8 keeps it.
    BeginUpdate();
    FValues[Which] = Value;
    for (int i = 0; i < RowCount(); ++i) {
        TCustomEasyTableRow* row = Rows(i);
        if (row->Parent(Which))
            row->TakeFromTable(Which, Value);
    }
    EndUpdate();
}

void TCustomEasyTable::SetInActiveBorderColor(TEasyColor Value) {
    if (Value == FInActiveBorderColor)
        return;
    FInActiveBorderColor = Value;
    TableChanged();
}

int TCustomEasyTable::ColumnCount() const {
    // The first row stands for the whole table, although rows may differ in their number of cells.
    return RowCount() > 0 ? Rows(0)->GetCellCount() : 0;
}

int TCustomEasyTable::Width() const {
    int result = 0;
    for (int i = 0; i < RowCount(); ++i)
        result = std::max(result, Rows(i)->Width());
    return result;
}

int TCustomEasyTable::Height() const {
    int result = 0;
    for (int i = 0; i < RowCount(); ++i)
        result += Rows(i)->Height();
    return result;
}

// Works by elimination: it assumes that every border option holds and removes those that a missing
// side disproves. A cell of the first row without a top side rules out tbTopBorder,
// tbOutsideBorders and tbAllBorders but says nothing about the inside lines.
TEasyTableBorders TCustomEasyTable::Borders() const {
    // The mask sets ten bits, one for each border option, and tbNoBorders is then taken out
    // because it is decided at the end.
    TEasyTableBorders result = TEasyTableBorders::FromBits(0x3FF);
    result.Exclude(tbNoBorders);
    bool anySide = false;
    for (int r = 0; r < RowCount(); ++r) {
        const TCustomEasyTableRow* row = Rows(r);
        const bool firstRow = r == 0;
        const bool lastRow = r == RowCount() - 1;
        for (int c = 0; c < row->GetCellCount(); ++c) {
            const TEasyTableFrames f = row->Cells().Items(c)->Frame();
            if (!f.IsEmpty())
                anySide = true;
            if (f == EasyAllFrames)
                continue;
            const bool firstCell = c == 0;
            const bool lastCell = c == row->GetCellCount() - 1;
            auto drop = [&result](std::initializer_list<TEasyTableBorder> Borders) {
                for (TEasyTableBorder b : Borders)
                    result.Exclude(b);
            };
            if (!f.Contains(tfAbove)) {
                if (firstRow)
                    drop({tbTopBorder, tbOutsideBorders, tbAllBorders});
                else
                    drop({tbAllBorders, tbInsideHorzBorders, tbInsideBorders});
            }
            if (!f.Contains(tfBelow)) {
                if (lastRow)
                    drop({tbBottomBorder, tbOutsideBorders, tbAllBorders});
                else
                    drop({tbAllBorders, tbInsideHorzBorders, tbInsideBorders});
            }
            if (!f.Contains(tfLeftSide)) {
                if (firstCell)
                    drop({tbLeftBorder, tbOutsideBorders, tbAllBorders});
                else
                    drop({tbAllBorders, tbInsideVertBorders, tbInsideBorders});
            }
            if (!f.Contains(tfRightSide)) {
                if (lastCell)
                    drop({tbRightBorder, tbOutsideBorders, tbAllBorders});
                else
                    drop({tbAllBorders, tbInsideVertBorders, tbInsideBorders});
            }
        }
    }
    // With fewer than two rows there is no line between rows that could be reported.
    if (RowCount() <= 1)
        result.Exclude(tbInsideHorzBorders);
    // An empty result does not by itself mean there are no borders: scattered sides can disprove
    // every option. Only when no cell has any side is it reported as tbNoBorders; otherwise the
    // set stays empty.
    if (result.IsEmpty() && !anySide)
        result.Include(tbNoBorders);
    return result;
}

void TCustomEasyTable::SetBorders(TEasyTableBorders Value) {
    BeginUpdate();
    // The order from top to bottom and left to right matters, because each cell overwrites the
    // shared edge of its neighbours. For inside lines the later cell has the right answer; going
    // backwards, the first row or column would wipe the line that the second had just set.
    for (int r = 0; r < RowCount(); ++r) {
        TCustomEasyTableRow* row = Rows(r);
        for (int c = 0; c < row->GetCellCount(); ++c)
            row->Cells().Items(c)->ApplyBorders(Value, r == 0, r == RowCount() - 1, c == 0,
                                                c == row->GetCellCount() - 1);
    }
    EndUpdate();
}

void TCustomEasyTable::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        TableChanged();
}

std::unique_ptr<TCustomEasyTableDataCell> TCustomEasyTable::CreateCell(TCustomEasyTableRow* Row) {
    return std::make_unique<TCustomEasyTableDataCell>(Row);
}

std::unique_ptr<TCustomEasyTableRow> TCustomEasyTable::CreateRow() {
    // The new row receives the table as well as the owner, which lets it copy the table's values
    // and report its changes.
    return std::make_unique<TCustomEasyTableRow>(FOwner, this);
}

// Inserts a row shaped like its neighbour and returns it; the row list keeps ownership. AIndex may
// equal RowCount, which appends.
TCustomEasyTableRow* TCustomEasyTable::InsertRow(int AIndex, int ALine) {
    Q_UNUSED(ALine);
    if (AIndex < 0 || AIndex > RowCount())
        EasyListError(AIndex);
    BeginUpdate();
    TCustomEasyTableRow* row = FRows.Insert(AIndex)->Row();
    // The row above serves as the model. At index 0 there is none, so the former first row is
    // used, which the insertion has moved to index 1. RowCount already includes the new row, so a
    // count of 1 means the table was empty, and the row then stays without cells.
    if (AIndex > 0)
        row->Assign(*Rows(AIndex - 1));
    else if (RowCount() > 1)
        row->Assign(*Rows(1));
    EndUpdate();
    return row;
}

TCustomEasyTableRow* TCustomEasyTable::AddRow(int ALine) {
    return InsertRow(RowCount(), ALine);
}

void TCustomEasyTable::DeleteRow(int AIndex, int ALine) {
    Q_UNUSED(ALine);
    // The index is checked before BeginUpdate, so a bad one cannot leave the update count raised.
    if (AIndex < 0 || AIndex >= RowCount())
        EasyListError(AIndex);
    BeginUpdate();
    FRows.Delete(AIndex);
    EndUpdate();
}

void TCustomEasyTable::InsertColumn(int AIndex, int ALine) {
    Q_UNUSED(ALine);
    if (AIndex < 0)
        EasyListError(AIndex);
    BeginUpdate();
    // A row shorter than AIndex gets the cell at its end rather than failing half way through
    // the table.
    for (int i = 0; i < RowCount(); ++i) {
        TEasyTableDataCells& cells = Rows(i)->Cells();
        // The new cell takes its colours, margins and alignment from the row it goes into, not
        // from the cell beside it.
        cells.Insert(std::min(AIndex, cells.Count()));
    }
    EndUpdate();
}

void TCustomEasyTable::DeleteColumn(int AIndex, int ALine) {
    Q_UNUSED(ALine);
    BeginUpdate();
    for (int i = 0; i < RowCount(); ++i) {
        TEasyTableDataCells& cells = Rows(i)->Cells();
        // Rows too short to have this column are left alone. An index outside all rows removes
        // nothing and raises no error.
        if (AIndex >= 0 && AIndex < cells.Count())
            cells.Delete(AIndex);
    }
    EndUpdate();
}

void TCustomEasyTable::AddColumn(int ALine) {
    // The length of the first row decides where the column goes. If it has 3 cells, a row of 5
    // gets the new cell at index 3, before its last two, and a row of 2 gets it at the end. A
    // table without rows is left unchanged.
    if (RowCount() > 0)
        InsertColumn(Rows(0)->GetCellCount(), ALine);
}
