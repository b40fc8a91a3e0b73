#pragma once
// The rich-text readers: they turn rich text into a stream of calls to their receiver, one per
// text run with its character attributes, one per line break with the format of the line that
// follows (or the table row that ends), and one per embedded picture. They build no document:
// the receiver of OnParseText does.
//
//     TEasyRtfImporter reader;
//     reader.SetOnParseText([&](TCustomEasyImporter*, const QString& S,
//                               const TCustomEasyEditorAttributes* Attributes,
//                               const TCustomEasyParagraph* Paragraph,
//                               const TCustomEasyEditorObject* Picture) { ... });
//     reader.ParseString(rtfText);
//
// The attributes, paragraph, row and picture handed over belong to the reader and change or go
// after the call: the receiver copies what it keeps.
//
// RTF reaches the reader from completion items and plug-ins, so it trusts nothing in it: every
// count and index taken from the text is bounded (font numbers, colour entries, \binN, \ucN,
// picture and font sizes, group nesting, cells and rows), the work is linear in the text and
// what it keeps is a small multiple of the text's size.
#include "editor/model/easyrtf.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TCustomEasyImporter;

using TParseTextEvent = std::function<void(
    TCustomEasyImporter* Sender, const QString& S, const TCustomEasyEditorAttributes* Attributes,
    const TCustomEasyParagraph* Paragraph, const TCustomEasyEditorObject* AObject)>;
// Offered a picture the reader could not load itself (Source names it); Handled says whether
// Graphic now holds it.
using TReadImageEvent = std::function<void(TCustomEasyImporter* Sender, const QString& Source,
                                           QImage& Graphic, bool& Handled)>;

// The control words of RTF the reader knows, in the order of its table; a word's position is
// its code.
enum TEasyRtfWord {
    rwAuthor,
    rwB,
    rwBlue,
    rwBrdrnone,
    rwBrdrs,
    rwBrdrw,
    rwCell,
    rwCellx,
    rwCf,
    rwClbrdrb,
    rwClbrdrh,
    rwClbrdrl,
    rwClbrdrr,
    rwClbrdrt,
    rwClbrdrv,
    rwClcbpat,
    rwClcfpat,
    rwClFitText,
    rwClftsWidth,
    rwClNoWrap,
    rwClpaddb,
    rwClpaddl,
    rwClpaddr,
    rwClpaddt,
    rwClwWidth,
    rwColortbl,
    rwDeff,
    rwDeflang,
    rwEndash,
    rwF,
    rwFcharset,
    rwFi,
    rwField,
    rwFnil,
    rwFonttbl,
    rwFprq,
    rwFs,
    rwGreen,
    rwHighlight,
    rwI,
    rwIntbl,
    rwLi,
    rwLine,
    rwListtext,
    rwLquote,
    rwNosupersub,
    rwObject,
    rwOperator,
    rwPar,
    rwPard,
    rwPict,
    rwPlain,
    rwPnf,
    rwPnlvlblt,
    rwPnlvlbody,
    rwPntext,
    rwPropname,
    rwQc,
    rwQj,
    rwQl,
    rwQr,
    rwRed,
    rwRi,
    rwRow,
    rwRquote,
    rwRtf,
    rwStaticval,
    rwStrike,
    rwStylesheet,
    rwSub,
    rwSuper,
    rwTab,
    rwTitle,
    rwTrautofit,
    rwTrbrdrb,
    rwTrbrdrh,
    rwTrbrdrl,
    rwTrbrdrr,
    rwTrbrdrt,
    rwTrbrdrv,
    rwTrgaph,
    rwTrleft,
    rwTrowd,
    rwTrpaddb,
    rwTrpaddl,
    rwTrpaddr,
    rwTrpaddt,
    rwTrqc,
    rwTrql,
    rwTrqr,
    rwTrrh,
    rwU,
    rwUl,
    rwUlnone,
    rwV,
};
inline constexpr int EasyRtfWordCount = 95;
// The words of a picture's group.
enum TEasyRtfPictureWord {
    pwDibitmap,
    pwEmfblip,
    pwJpegblip,
    pwMacpict,
    pwPich,
    pwPicscaled,
    pwPicscalex,
    pwPicscaley,
    pwPicw,
    pwPmmetafile,
    pwPngblip,
    pwWbitmap,
    pwWmetafile,
};
inline constexpr int EasyRtfPictureWordCount = 13;

// The word with code Word as RTF spells it.
QLatin1StringView EasyRtfWordText(TEasyRtfWord Word);
QLatin1StringView EasyRtfPictureWordText(TEasyRtfPictureWord Word);
// The code of a control word (without backslash or parameter), found without regard to case;
// -1 when the table does not hold it.
int EasyRtfWordCode(QStringView Word);
int EasyRtfPictureWordCode(QStringView Word);

// Twips (1/1440 inch) as pixels at 96 dots per inch, in the two rounded steps the writer
// inverts: 300 twips are 20 pixels, 1440 are 96.
int EasyRtfTwipsToPixels(qint64 Twips);
// The indent of a bullet or number in the rich-text painter: 50 pixels at 96 dots per inch,
// scaled to the screen's resolution, which the view layer tells the model.
int EasyRtfBulletIndent();
void SetEasyRtfPixelsPerInch(int PixelsPerInch);

// The base of the readers: the receiver's events and reading text held in a string.
class TCustomEasyImporter : public TEasyProgressSender {
public:
    TCustomEasyImporter() = default;
    virtual ~TCustomEasyImporter() = default;
    TCustomEasyImporter(const TCustomEasyImporter&) = delete;
    TCustomEasyImporter& operator=(const TCustomEasyImporter&) = delete;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    const TParseTextEvent& OnParseText() const { return FOnParseText; }
    void SetOnParseText(TParseTextEvent Value) { FOnParseText = std::move(Value); }
    const TEasyProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TEasyProgressEvent Value) { FOnProgress = std::move(Value); }
    const TReadImageEvent& OnReadImage() const { return FOnReadImage; }
    void SetOnReadImage(TReadImageEvent Value) { FOnReadImage = std::move(Value); }

    // Whether the stream holds what this reader reads; the stream is rewound afterwards.
    virtual bool IsValidStream(QIODevice& Stream);
    // Reads the stream (UTF-16 little-endian text) from its current position to its end.
    virtual void ParseStream(QIODevice& Stream) = 0;
    // Reads the UTF-16 text of S; an empty S does nothing.
    void ParseString(const QString& S);

protected:
    virtual void DoParseText(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                             const TCustomEasyParagraph* Paragraph,
                             const TCustomEasyEditorObject* AObject);
    void DoProgress(int Pos, int Size);

private:
    QString FFileName;
    TParseTextEvent FOnParseText;
    TEasyProgressEvent FOnProgress;
    TReadImageEvent FOnReadImage;
};

// The character formatting one group of rich text gives; unset values leave the enclosing
// group's in force.
struct TEasyRtfRecord {
    int Id = -1;
    TEasyFontStyles FFontStyle = 0;    // styles switched on
    TEasyFontStyles FExcludeStyle = 0; // styles switched off
    TEasyColor FFontColor = EasyNoColor;
    int FFontSize = -1;
    TEasyColor FColor = EasyNoColor; // background
    bool FColorValid = false;
    bool FStyleValid = false;
    QString FFontName;
    quint8 FFontCharSet = 1;
    bool FScriptStyleValid = false;
    TEasyScriptStyle FScriptStyle = ssNormal;
    QString FUrl;
    int FUnicodeSkip = 1; // characters that stand in for each \u character
};

// What every rich-text reader keeps while reading: the group stack, the current paragraph and
// the table being read.
class TCustomEasyImporterEx : public TCustomEasyImporter {
public:
    // Reads with AFont as the default font (null: the serif face at 10 points).
    explicit TCustomEasyImporterEx(const TEasyFont* AFont = nullptr);
    ~TCustomEasyImporterEx() override;

    const TEasyFont& DefaultFont() const { return FDefaultFont; }
    void SetDefaultFont(const TEasyFont& Value) { FDefaultFont = Value; }

    // Groups deeper than this share the innermost record: nesting costs no memory beyond it.
    static constexpr int MaxGroupDepth = 256;

protected:
    // Runs before every emission.
    virtual void FlushLine() {}
    // FAttribute := the records merged from the outermost to the innermost.
    virtual void MergeAttributes();

    void ResetState();
    void PushGroup();
    void PopGroup();
    // The innermost record, to change it.
    TEasyRtfRecord& Top();
    int Depth() const { return FDepth; }

    std::vector<TEasyRtfRecord> FStack;
    std::unique_ptr<TCustomEasyEditorAttributes> FAttribute;
    std::unique_ptr<TCustomEasyParagraph> FParagraph;
    TEasyFont FDefaultFont;
    std::unique_ptr<TCustomEasyTable> FTable;
    bool FInTableRow = false;
    bool FCellFrame = false;
    int FCellIndex = 0;
    int FCurCell = 0;
    int FCellX = 0;
    TEasyTableFrames FFrames;
    TEasyTableFrames FCellFrames;
    TEasyTableFrame FLastFrame = tfAbove;
    TEasyTableFrame FLastCellFrame = tfAbove;

private:
    // The attributes of records 0..i merged, kept per record so that a text run costs one
    // merge step however deep it sits.
    struct TMerged {
        QString Name;
        quint8 Charset = 1;
        int Size = 0;
        TEasyColor Color = EasyNoColor;
        TEasyColor BkColor = EasyNoColor;
        TEasyFontStyles Style = 0;
        TEasyScriptStyle ScriptStyle = ssNormal;
        QString Url;
        TEasyConsistentAttrs Given;
    };
    static TMerged Apply(const TMerged& Outer, const TEasyRtfRecord& Record);

    TMerged FBase;
    std::vector<TMerged> FMerged;
    bool FTopDirty = false;
    int FDepth = 0; // open groups, also those past MaxGroupDepth
};

// One token of RTF text.
enum TEasyRtfTokenKind { rtNone, rtGroupStart, rtGroupEnd, rtText, rtControl };

struct TEasyRtfToken {
    TEasyRtfTokenKind Kind = rtNone;
    QStringView Text; // the token as written (a control token with its backslash)
    int Line = 0;     // 0-based line of the token's start
};

// The RTF tokenizer: splits the text into group marks, text runs and control tokens. Line
// breaks of the text end a token and never belong to one.
class TEasyRtfParser {
public:
    void Reset(const QString& Text);
    TEasyRtfToken NextToken();
    bool EndOfSource() const;
    int LineCount() const { return FLineCount; }
    // Skips Count characters of the text (the data of \binN); never past its end.
    void SkipChars(qint64 Count);

    struct TState {
        qsizetype Pos;
        int Line;
    };
    TState SaveState() const { return {FPos, FLine}; }
    void RestoreState(const TState& State) {
        FPos = State.Pos;
        FLine = State.Line;
    }
    // Tokens handed out since Reset, rescans included: the reader's work.
    qint64 TokensRead() const { return FTokensRead; }

private:
    void SkipLineBreaks();

    QString FText;
    qsizetype FPos = 0;
    int FLine = 0;
    int FLineCount = 0;
    qint64 FTokensRead = 0;
};

// A font of the font table.
struct TEasyRtfFontEntry {
    QString Name;
    quint8 Charset = 0;
};

// The RTF reader.
class TEasyRtfImporter : public TCustomEasyImporterEx {
public:
    explicit TEasyRtfImporter(const TEasyFont* AFont = nullptr);
    ~TEasyRtfImporter() override;

    // True when the stream holds more than four bytes and starts with the UTF-16 text "{\rtf".
    bool IsValidStream(QIODevice& Stream) override;
    void ParseStream(QIODevice& Stream) override;

    // The colour table of the text read last (entry 0 is the automatic colour when the table
    // starts with ";").
    const QList<TEasyColor>& ColorTable() const { return FColorTable; }
    // The font table of the text read last, by font number.
    const std::map<int, TEasyRtfFontEntry>& FontTable() const { return FFontTable; }
    qint64 TokensRead() const { return FParser.TokensRead(); }

    // Limits on what the text may ask for.
    static constexpr int MaxCellsPerRow = 256;
    static constexpr int MaxTableCells = 4096; // rows kept while a table is read, all cells
    static constexpr int MaxUnicodeSkip = 16;
    static constexpr int MaxFontSize = 1638;     // points
    static constexpr int MaxPictureSide = 16384; // pixels, as shown

protected:
    void FlushLine() override;
    // A control token (with its backslash) other than a group mark; PrevToken is the kind of
    // the token before it.
    virtual void ProcessResWord(QStringView S, TEasyRtfTokenKind PrevToken);

private:
    struct TWord {
        QStringView Name;
        int Param = -1;
        bool HasParam = false;
    };
    static TWord SplitWord(QStringView Token);

    void ReadText(const QString& Text);
    void EmitText(const QString& S);
    void FlushPending();
    void AddText(QStringView S);
    void AddUnicode(int Code);
    // The next token of the group being read: false at the group's closing brace (left for the
    // main loop) or at the end of the text. Groups inside it are counted in Depth.
    bool NextInGroup(int& Depth, TEasyRtfToken& Tok);
    void SkipGroup();
    void ReadFontTable();
    void ReadColorTable();
    void ReadField();
    void ReadPicture();
    bool LoadPicture(const QByteArray& Data, int Type, int MapMode, int& Width, int& Height,
                     QImage& Image) const;
    TCustomEasyTableRow* CurrentRow() const;
    TCustomEasyTableDataCell* CellAt(int Index) const;
    void AddRow();
    void SetFontFromTable(int Index);

    TEasyRtfParser FParser;
    QList<TEasyColor> FColorTable;
    std::map<int, TEasyRtfFontEntry> FFontTable;
    QString FPending; // text collected for the next text call
    int FSkipFallback = 0;
    bool FInBullets = false;
    bool FNewLine = false;
    bool FFirstWord = true;
    bool FParChanged = false;
    TEasyRtfTokenKind FPrevToken = rtNone;
    int FLastLine = -1;
    bool FReading = false;
};
