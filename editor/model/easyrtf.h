#pragma once
// The rich-text model: character attributes, paragraph formats, embedded objects (pictures) and
// tables with rows and cells. The RTF reader fills these objects, the RTF writer and the painter
// read them. A line of the buffer may point to a paragraph and to a table.
//
// Table values (alignment, vertical alignment, border and background colours, the four margins
// and the frame) are inherited table -> row -> cell: each row and cell keeps an inherit flag per
// value. Setting an own value that differs clears the flag; setting a flag copies the parent's
// value; a parent's change is copied into every child that still inherits it.
//
//     TCustomEasyTable table;
//     TCustomEasyTableRow* row = table.AddRow(0);
//     table.AddColumn(0);                       // one cell in every row
//     table.SetTopMargin(5);                    // row and cell follow while they inherit
//     row->Cells().Items(0)->SetTopMargin(1);   // the cell stops inheriting its top margin
#include "editor/model/easyclasses.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

#include <array>
#include <memory>
#include <vector>

// What reports progress: a reader or a writer of formatted text. The event hands itself over
// as the sender; a handler that needs the kind casts it.
class TEasyProgressSender {
public:
    virtual ~TEasyProgressSender() = default;
};
using TEasyProgressEvent = std::function<void(TEasyProgressSender* Sender, int Pos, int Size)>;

enum TEasyAlignment { algLeft = 0, algCenter = 1, algRight = 2, algJustify = 3 };
enum TEasyVertAlignment { algTop = 0, algMiddle = 1, algBottom = 2, algBaseLine = 3 };

enum TEasyTableFrame { tfAbove = 0, tfBelow = 1, tfLeftSide = 2, tfRightSide = 3 };
using TEasyTableFrames = TEasySet<TEasyTableFrame>;
inline constexpr TEasyTableFrames EasyAllFrames{tfAbove, tfBelow, tfLeftSide, tfRightSide};

enum TEasyTableBorder {
    tbNoBorders = 0,
    tbLeftBorder = 1,
    tbTopBorder = 2,
    tbRightBorder = 3,
    tbBottomBorder = 4,
    tbInsideBorders = 5,
    tbOutsideBorders = 6,
    tbInsideVertBorders = 7,
    tbInsideHorzBorders = 8,
    tbAllBorders = 9,
};
using TEasyTableBorders = TEasySet<TEasyTableBorder>;

enum TEasyScriptStyle { ssNormal = 0, ssSubScript = 1, ssSuperScript = 2 };

enum TEasyNumberingStyle { nbsNone = 0, nbsBullet = 1, nbsNumber = 2 };

// The pitch of a font face as documents name it.
enum TEasyFontPitch { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// The attributes a piece of rich text gave explicitly.
enum TEasyConsistentAttr {
    caColor,
    caBkColor,
    caFace,
    caCharSet,
    caPitch,
    caSize,
    caBold,
    caItalic,
    caStrikeOut,
    caUnderline,
    caSubScript,
    caSuperScript,
    caStyle,
    caScriptStyle,
    caUserData,
    caUrl,
    caProtected,
};
using TEasyConsistentAttrs = TEasySet<TEasyConsistentAttr>;

// A font as rich text describes it: face, size in points, colour, character set, styles and
// pitch. QFont carries neither colour nor character set, so the readers keep this instead.
// A * B / C rounded to the nearest integer, halves away from zero (C above 0): the unit
// conversions of the rich-text readers and writers.
inline qint64 EasyMulDivRound(qint64 A, qint64 B, qint64 C) {
    const qint64 p = A * B;
    return p >= 0 ? (p + C / 2) / C : -((-p + C / 2) / C);
}

struct TEasyFont {
    QString Name = QStringLiteral("Liberation Serif");
    int Size = 10;
    TEasyColor Color = EasyColorWindowText;
    quint8 Charset = 1; // the "default" character set of RTF font tables
    TEasyFontStyles Style = 0;
    TEasyFontPitch Pitch = fpDefault;

    // Face, point size, styles and pitch of a QFont; colour and character set as given.
    static TEasyFont FromQFont(const QFont& Font, TEasyColor Color = EasyColorWindowText,
                               quint8 Charset = 1);
    QFont ToQFont() const;
    bool operator==(const TEasyFont&) const = default;
};

// Character formatting of a run of rich text. Every setter stores a changed value, records the
// attribute as given and calls AttributesChanged.
class TCustomEasyEditorAttributes {
public:
    TCustomEasyEditorAttributes() = default;
    virtual ~TCustomEasyEditorAttributes() = default;
    TCustomEasyEditorAttributes(const TCustomEasyEditorAttributes&) = delete;
    TCustomEasyEditorAttributes& operator=(const TCustomEasyEditorAttributes&) = delete;

    quint8 Charset() const { return FCharset; }
    void SetCharset(quint8 Value);
    TEasyColor Color() const { return FColor; }
    void SetColor(TEasyColor Value);
    TEasyColor BkColor() const { return FBkColor; }
    void SetBkColor(TEasyColor Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    TEasyFontPitch Pitch() const { return FPitch; }
    void SetPitch(TEasyFontPitch Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    TEasyFontStyles Style() const { return FStyle; }
    void SetStyle(TEasyFontStyles Value);
    TEasyScriptStyle ScriptStyle() const { return FScriptStyle; }
    void SetScriptStyle(TEasyScriptStyle Value);
    qint32 UserData() const { return FUserData; }
    void SetUserData(qint32 Value);
    const QString& Url() const { return FUrl; }
    void SetUrl(const QString& Value);
    bool Protected() const { return FProtected; }
    void SetProtected(bool Value);

    // The attributes the setters were given so far.
    TEasyConsistentAttrs GivenAttributes() const { return FGivenAttributes; }
    void SetGivenAttributes(TEasyConsistentAttrs Value) { FGivenAttributes = Value; }

    // The attributes that are the same over the whole text these attributes describe; a setter
    // given such an attribute's current value does nothing. Empty here.
    virtual TEasyConsistentAttrs ConsistentAttributes() const { return {}; }
    virtual void AttributesChanged() {}
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void Clear() {}

    // Colour, face, character set, styles, size and pitch of the font; normal script.
    virtual void Assign(const TEasyFont& Font);
    // Every attribute value, through the setters.
    virtual void Assign(const TCustomEasyEditorAttributes& Source);

private:
    // True when the setter has nothing to do.
    bool Unchanged(bool Equal, TEasyConsistentAttr Attr) const {
        return Equal && ConsistentAttributes().Contains(Attr);
    }
    void Given(TEasyConsistentAttr Attr);

    quint8 FCharset = 1;
    TEasyColor FColor = EasyNoColor;
    TEasyColor FBkColor = EasyNoColor;
    QString FName;
    TEasyFontPitch FPitch = fpDefault;
    int FSize = 0;
    TEasyFontStyles FStyle = 0;
    TEasyScriptStyle FScriptStyle = ssNormal;
    TEasyConsistentAttrs FGivenAttributes;
    qint32 FUserData = 0;
    QString FUrl;
    bool FProtected = false;
};

// Paragraph formatting: indents in pixels, numbering, alignment, page break. Every change goes
// through ParagraphChanged, which calls UpdateParagraph outside an update.
class TCustomEasyParagraph {
public:
    TCustomEasyParagraph() = default;
    virtual ~TCustomEasyParagraph() = default;
    TCustomEasyParagraph(const TCustomEasyParagraph&) = delete;
    TCustomEasyParagraph& operator=(const TCustomEasyParagraph&) = delete;

    int LeftIndent() const { return FLeftIndent; }
    void SetLeftIndent(int Value);
    int FirstIndent() const { return FFirstIndent; }
    void SetFirstIndent(int Value);
    int RightIndent() const { return FRightIndent; }
    void SetRightIndent(int Value);
    TEasyNumberingStyle Numbering() const { return FNumbering; }
    // A bullet or number moves a paragraph with a first-line indent to the list's own indents
    // and restarts the count.
    void SetNumbering(TEasyNumberingStyle Value);
    TEasyAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TEasyAlignment Value);
    bool PageBreak() const { return FPageBreak; }
    void SetPageBreak(bool Value);
    int Number() const { return FNumber; }
    void SetNumber(int Value);
    bool NumberingChanged() const { return FNumberingChanged; }
    void SetNumberingChanged(bool Value) { FNumberingChanged = Value; }
    int UpdateCount() const { return FUpdateCount; }

    // The first-line indent where the text starts: past the bullet or number when there is one.
    int GetFirstIndent() const;

    virtual void UpdateParagraph() {}
    virtual void ParagraphChanged();
    virtual void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate();
    virtual bool IsTable() const { return false; }

    // Numbering, indents, alignment, page break and number, inside one update.
    virtual void Assign(const TCustomEasyParagraph& Source);

private:
    int FLeftIndent = 0;
    int FFirstIndent = 0;
    int FRightIndent = 0;
    TEasyNumberingStyle FNumbering = nbsNone;
    TEasyAlignment FAlignment = algLeft;
    bool FPageBreak = false;
    int FNumber = 1;
    bool FNumberingChanged = false;
    int FUpdateCount = 0;
};

// An embedded object of rich text; for a picture the image is its content.
class TCustomEasyEditorObject {
public:
    TCustomEasyEditorObject() = default;
    virtual ~TCustomEasyEditorObject() = default;
    TCustomEasyEditorObject(const TCustomEasyEditorObject&) = delete;
    TCustomEasyEditorObject& operator=(const TCustomEasyEditorObject&) = delete;

    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // The picture (implicitly shared, so copying the object's content is cheap).
    const QImage& InternalObject() const { return FInternalObject; }
    void SetInternalObject(const QImage& Value) { FInternalObject = Value; }
    const QString& Source() const { return FSource; }
    void SetSource(const QString& Value) { FSource = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }

    // Kind 0: the width changed; 1: the height, stretching or transparency.
    virtual void ObjectChanged(int Kind) { Q_UNUSED(Kind); }

private:
    int FWidth = 16;
    int FHeight = 16;
    bool FStretch = false;
    bool FTransparent = false;
    QImage FInternalObject;
    QString FSource;
    QString FFileName;
};

// The nine values a table passes to its rows and a row to its cells.
enum TEasyTableValue {
    tvAlignment,
    tvVertAlignment,
    tvBorderColor,
    tvBackColor,
    tvLeftMargin,
    tvRightMargin,
    tvTopMargin,
    tvBottomMargin,
    tvFrame,
};
inline constexpr int EasyTableValueCount = 9;
using TEasyTableValues = TEasySet<TEasyTableValue>;
inline constexpr TEasyTableValues EasyAllTableValues = TEasyTableValues::FromBits(0x1FF);

class TCustomEasyTable;
class TCustomEasyTableRow;
class TCustomEasyTableDataCell;

// The nine values in one place, each as a 32-bit number (alignments as their ordinal, the
// frame as its bits), so that inheritance is written once for all of them.
class TEasyTableValueHolder {
public:
    qint32 Value(TEasyTableValue Which) const { return FValues[Which]; }
    const std::array<qint32, EasyTableValueCount>& Values() const { return FValues; }

    TEasyAlignment Alignment() const { return TEasyAlignment(FValues[tvAlignment]); }
    TEasyVertAlignment VertAlignment() const {
        return TEasyVertAlignment(FValues[tvVertAlignment]);
    }
    TEasyColor BorderColor() const { return FValues[tvBorderColor]; }
    TEasyColor BackColor() const { return FValues[tvBackColor]; }
    int LeftMargin() const { return FValues[tvLeftMargin]; }
    int RightMargin() const { return FValues[tvRightMargin]; }
    int TopMargin() const { return FValues[tvTopMargin]; }
    int BottomMargin() const { return FValues[tvBottomMargin]; }
    TEasyTableFrames Frame() const {
        return TEasyTableFrames::FromBits(quint32(FValues[tvFrame]) & 15u);
    }

protected:
    std::array<qint32, EasyTableValueCount> FValues{};
};

// A row or cell: the nine values and their inherit flags.
class TEasyInheritingTableValues : public TEasyTableValueHolder {
public:
    bool Parent(TEasyTableValue Which) const { return FParents.Contains(Which); }
    TEasyTableValues Parents() const { return FParents; }

    bool ParentAlignment() const { return Parent(tvAlignment); }
    bool ParentVertAlignment() const { return Parent(tvVertAlignment); }
    bool ParentBorderColor() const { return Parent(tvBorderColor); }
    bool ParentBackColor() const { return Parent(tvBackColor); }
    bool ParentLeftMargin() const { return Parent(tvLeftMargin); }
    bool ParentRightMargin() const { return Parent(tvRightMargin); }
    bool ParentTopMargin() const { return Parent(tvTopMargin); }
    bool ParentBottomMargin() const { return Parent(tvBottomMargin); }
    bool ParentFrame() const { return Parent(tvFrame); }

protected:
    TEasyTableValues FParents = EasyAllTableValues;
};

// The named setters of the nine values, over the owner's own SetValue: the table, a row and a
// cell each decide what a change also reaches (the rows and cells that inherit it).
template <class TOwner> class TEasyTableValueSetters {
public:
    void SetAlignment(TEasyAlignment Value) { Owner().SetValue(tvAlignment, Value); }
    void SetVertAlignment(TEasyVertAlignment Value) { Owner().SetValue(tvVertAlignment, Value); }
    void SetBorderColor(TEasyColor Value) { Owner().SetValue(tvBorderColor, Value); }
    void SetBackColor(TEasyColor Value) { Owner().SetValue(tvBackColor, Value); }
    void SetLeftMargin(int Value) { Owner().SetValue(tvLeftMargin, Value); }
    void SetRightMargin(int Value) { Owner().SetValue(tvRightMargin, Value); }
    void SetTopMargin(int Value) { Owner().SetValue(tvTopMargin, Value); }
    void SetBottomMargin(int Value) { Owner().SetValue(tvBottomMargin, Value); }
    void SetFrame(TEasyTableFrames Value) { Owner().SetValue(tvFrame, qint32(Value.Bits())); }

private:
    TOwner& Owner() { return static_cast<TOwner&>(*this); }
};

// The named setters of the inherit flags of a row or cell, over its own SetParent.
template <class TOwner> class TEasyTableParentSetters {
public:
    void SetParentAlignment(bool Value) { Owner().SetParent(tvAlignment, Value); }
    void SetParentVertAlignment(bool Value) { Owner().SetParent(tvVertAlignment, Value); }
    void SetParentBorderColor(bool Value) { Owner().SetParent(tvBorderColor, Value); }
    void SetParentBackColor(bool Value) { Owner().SetParent(tvBackColor, Value); }
    void SetParentLeftMargin(bool Value) { Owner().SetParent(tvLeftMargin, Value); }
    void SetParentRightMargin(bool Value) { Owner().SetParent(tvRightMargin, Value); }
    void SetParentTopMargin(bool Value) { Owner().SetParent(tvTopMargin, Value); }
    void SetParentBottomMargin(bool Value) { Owner().SetParent(tvBottomMargin, Value); }
    void SetParentFrame(bool Value) { Owner().SetParent(tvFrame, Value); }

private:
    TOwner& Owner() { return static_cast<TOwner&>(*this); }
};

// The cells of a row, in order; owns them. Every change tells the row.
class TEasyTableDataCells {
public:
    explicit TEasyTableDataCells(TCustomEasyTableRow* Row) : FRow(Row) {}
    TEasyTableDataCells(const TEasyTableDataCells&) = delete;
    TEasyTableDataCells& operator=(const TEasyTableDataCells&) = delete;

    int Count() const { return int(FItems.size()); }
    // Throws EEasyListError out of range.
    TCustomEasyTableDataCell* Items(int Index) const;
    TCustomEasyTableDataCell* operator[](int Index) const { return Items(Index); }
    int IndexOf(const TCustomEasyTableDataCell* Cell) const;
    TCustomEasyTableDataCell* Add();
    TCustomEasyTableDataCell* Insert(int Index);
    void Delete(int Index);
    void Clear();
    TCustomEasyTableRow* Row() const { return FRow; }

private:
    void Changed();

    TCustomEasyTableRow* FRow;
    std::vector<std::unique_ptr<TCustomEasyTableDataCell>> FItems;
};

// One row of a table: a paragraph with the table values and its cells.
class TCustomEasyTableRow : public TCustomEasyParagraph,
                            public TEasyInheritingTableValues,
                            public TEasyTableValueSetters<TCustomEasyTableRow>,
                            public TEasyTableParentSetters<TCustomEasyTableRow> {
public:
    // Takes the table's values; AOwner is the table's owner (not owned).
    TCustomEasyTableRow(QObject* AOwner, TCustomEasyTable* ATable);
    ~TCustomEasyTableRow() override;

    TCustomEasyTable* Table() const { return FTable; }
    QObject* Owner() const { return FOwner; }
    TEasyTableDataCells& Cells() { return FCells; }
    const TEasyTableDataCells& Cells() const { return FCells; }

    // The row's own table values (the paragraph's alignment is TCustomEasyParagraph's).
    using TEasyTableValueHolder::Alignment;
    using TEasyTableValueSetters<TCustomEasyTableRow>::SetAlignment;
    void SetValue(TEasyTableValue Which, qint32 Value);
    void SetParent(TEasyTableValue Which, bool Value);

    int RealHeight() const { return FRealHeight; }
    void SetRealHeight(int Value) { FRealHeight = Value; }

    // First-line indent (past a bullet) plus the left indent.
    int Left() const;
    // The sum of the cells' widths.
    int Width() const;
    int Height() const { return FRealHeight; }
    int GetCellCount() const { return FCells.Count(); }
    // Position in the table's rows; -1 when the row is not in a table.
    virtual int Index() const;
    bool IsFirstRow() const;
    bool IsLastRow() const;
    TCustomEasyTableRow* FirstRow() const;
    TCustomEasyTableRow* LastRow() const;
    // Null beyond the ends.
    TCustomEasyTableRow* NextRow() const;
    TCustomEasyTableRow* PrevRow() const;
    // The cell whose text holds the character Char (0-based in the row's line); the last cell
    // for a character past its start; null when none.
    TCustomEasyTableDataCell* GetCellAt(int Char) const;

    void UpdateParagraph() override;
    void ParagraphChanged() override;
    bool IsTable() const override { return true; }
    // From a row: also the nine values and flags, the height and copies of all cells.
    void Assign(const TCustomEasyParagraph& Source) override;

private:
    friend class TCustomEasyTable;
    // A table value arriving from the table: stored, the flag kept, passed on to the cells
    // that inherit it.
    void TakeFromTable(TEasyTableValue Which, qint32 Value);
    void PassToCells(TEasyTableValue Which);

    int FRealHeight = 0;
    TEasyTableDataCells FCells;
    TCustomEasyTable* FTable;
    QObject* FOwner;
};

// One cell of a row: the table values, a width, spans and the layout values the reader and the
// painter fill.
class TCustomEasyTableDataCell : public TEasyInheritingTableValues,
                                 public TEasyTableValueSetters<TCustomEasyTableDataCell>,
                                 public TEasyTableParentSetters<TCustomEasyTableDataCell> {
public:
    // Takes alignment, vertical alignment, colours and margins from the row.
    explicit TCustomEasyTableDataCell(TCustomEasyTableRow* Row);
    virtual ~TCustomEasyTableDataCell() = default;
    TCustomEasyTableDataCell(const TCustomEasyTableDataCell&) = delete;
    TCustomEasyTableDataCell& operator=(const TCustomEasyTableDataCell&) = delete;

    TCustomEasyTableRow* Row() const { return FRow; }
    TCustomEasyTable* Table() const { return FRow ? FRow->Table() : nullptr; }

    using TEasyTableValueHolder::Alignment;
    void SetValue(TEasyTableValue Which, qint32 Value);
    void SetParent(TEasyTableValue Which, bool Value);

    int Width() const { return FWidth; }
    void SetWidth(int Value);
    // 0: no span. A span of one cell is no span.
    int ColSpan() const { return FColSpan; }
    void SetColSpan(int Value);
    int RowSpan() const { return FRowSpan; }
    void SetRowSpan(int Value);

    int RealWidth() const { return FRealWidth; }
    void SetRealWidth(int Value) { FRealWidth = Value; }
    int TextPosition() const { return FTextPosition; }
    void SetTextPosition(int Value) { FTextPosition = Value; }
    int TextLength() const { return FTextLength; }
    void SetTextLength(int Value) { FTextLength = Value; }
    int RealTextLength() const { return FRealTextLength; }
    void SetRealTextLength(int Value) { FRealTextLength = Value; }

    // max(Width, RealWidth).
    int GetWidth() const { return std::max(FWidth, FRealWidth); }
    int Height() const { return FRow ? FRow->Height() : 0; }
    // The row's left plus the widths of the cells before this one.
    int Left() const;
    int Index() const;

    // The frame as borders, and borders set as a frame with the cell alone in its row and
    // column (the neighbours are made to agree).
    TEasyTableBorders Border() const;
    void SetBorder(TEasyTableBorders Value);

    bool IsFirstCell() const;
    bool IsLastCell() const;
    TCustomEasyTableDataCell* FirstCell() const;
    TCustomEasyTableDataCell* LastCell() const;
    // Null beyond the ends.
    TCustomEasyTableDataCell* NextCell() const;
    TCustomEasyTableDataCell* PrevCell() const;
    void BeginUpdate();
    void EndUpdate();

    virtual void CellChanged();
    virtual QString GetText(int Line) const {
        Q_UNUSED(Line);
        return {};
    }
    virtual void SetText(int Line, const QString& Value) {
        Q_UNUSED(Line);
        Q_UNUSED(Value);
    }
    virtual TCustomEasyEditorAttributes* CellAttribute(int TableLine) const {
        Q_UNUSED(TableLine);
        return nullptr;
    }

    // The nine values, width and spans through the setters, the layout values, then the flags.
    virtual void Assign(const TCustomEasyTableDataCell& Source);

private:
    friend class TCustomEasyTableRow;
    friend class TCustomEasyTable;
    // Sets the frame from borders for a cell at the given place in its table.
    void ApplyBorders(TEasyTableBorders Value, bool FirstRow, bool LastRow, bool FirstCell,
                      bool LastCell);

    TCustomEasyTableRow* FRow;
    int FWidth = 60;
    int FColSpan = 0;
    int FRowSpan = 0;
    int FRealWidth = 0;
    int FTextPosition = 0;
    int FTextLength = 0;
    int FRealTextLength = 0;
};

// An entry of a table's rows: holds the row.
class TEasyTableRowItem {
public:
    explicit TEasyTableRowItem(std::unique_ptr<TCustomEasyTableRow> Row) : FRow(std::move(Row)) {}
    TCustomEasyTableRow* Row() const { return FRow.get(); }

private:
    std::unique_ptr<TCustomEasyTableRow> FRow;
};

// The rows of a table, in order; owns them. A completed change tells the table.
class TEasyTableRows {
public:
    explicit TEasyTableRows(TCustomEasyTable* Table) : FTable(Table) {}
    TEasyTableRows(const TEasyTableRows&) = delete;
    TEasyTableRows& operator=(const TEasyTableRows&) = delete;

    int Count() const { return int(FItems.size()); }
    // Throws EEasyListError out of range.
    TEasyTableRowItem* Items(int Index) const;
    int IndexOf(const TCustomEasyTableRow* Row) const;
    TEasyTableRowItem* Add();
    TEasyTableRowItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

private:
    void Changed();

    TCustomEasyTable* FTable;
    std::vector<std::unique_ptr<TEasyTableRowItem>> FItems;
    int FUpdateCount = 0;
};

// A table: the values its rows and cells inherit, and its rows.
class TCustomEasyTable : public TEasyTableValueHolder,
                         public TEasyTableValueSetters<TCustomEasyTable> {
public:
    explicit TCustomEasyTable(QObject* AOwner = nullptr);
    virtual ~TCustomEasyTable();
    TCustomEasyTable(const TCustomEasyTable&) = delete;
    TCustomEasyTable& operator=(const TCustomEasyTable&) = delete;

    QObject* Owner() const { return FOwner; }
    TEasyTableRows& RowItems() { return FRows; }
    const TEasyTableRows& RowItems() const { return FRows; }
    TCustomEasyTableRow* Rows(int Index) const { return FRows.Items(Index)->Row(); }

    // Stores the value and copies it into every row that inherits it (and on into its cells).
    void SetValue(TEasyTableValue Which, qint32 Value);
    TEasyColor InActiveBorderColor() const { return FInActiveBorderColor; }
    void SetInActiveBorderColor(TEasyColor Value);
    // Always 1.
    int BorderWidth() const { return 1; }
    void SetBorderWidth(int Value) { Q_UNUSED(Value); }

    int RowCount() const { return FRows.Count(); }
    // Cells of the first row; 0 without rows.
    int ColumnCount() const;
    // The widest row.
    int Width() const;
    // The rows' heights together.
    int Height() const;
    TEasyTableBorders Borders() const;
    void SetBorders(TEasyTableBorders Value);

    int UpdateCount() const { return FUpdateCount; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Makes the cells and rows of this table; descendants return their own kinds.
    virtual std::unique_ptr<TCustomEasyTableDataCell> CreateCell(TCustomEasyTableRow* Row);
    virtual std::unique_ptr<TCustomEasyTableRow> CreateRow();
    virtual void TableChanged() {}
    // A new row at AIndex, a copy of the row above it (or below it when it is the first).
    virtual TCustomEasyTableRow* InsertRow(int AIndex, int ALine);
    virtual void DeleteRow(int AIndex, int ALine);
    // A new cell at AIndex in every row.
    virtual void InsertColumn(int AIndex, int ALine);
    // Cell AIndex of every row that has it.
    virtual void DeleteColumn(int AIndex, int ALine);
    TCustomEasyTableRow* AddRow(int ALine);
    void AddColumn(int ALine);

private:
    TEasyColor FInActiveBorderColor;
    int FUpdateCount = 0;
    QObject* FOwner;
    TEasyTableRows FRows;
};
