#pragma once
// The line buffer of every editor document: the lines' text with, per line, the highlighter's
// style of every character, the highlighter state at the line's end, fold flags and fold text,
// a read-only mark and an attached object; plus the sorted index of the lines not displayed and
// the navigate-back marks.
//
// Storage is built for files of millions of lines. Every line is one small record in a gap
// array (repeated inserts or deletes at one place move no records). A loaded file stays one
// decoded block in which each line ends in a zero; a line's text is handed out as a QString
// that shares that block (no copy, still zero-terminated). A line that is written gets its own
// string. Styles, save-state stacks, objects, rich-text indexes and fold texts live in side
// tables, allocated only for lines that have them.
//
// Revision() counts the changes of the text: a worker that took a copy of the lines (to
// highlight or check it on its own thread) compares it to know whether its result still fits.
#include "editor/model/easyclasses.h"
#include "editor/model/easynavigatebacklineslist.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyvisiblelineslist.h"
#include "foundation/myunicode.h"

#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TEasyWrapList;
class TEasyStrings;

// Line flags.
enum TEasyItemState {
    istParsed,    // the highlighter has processed the line; states and styles are current
    istReadolny,  // not used by the buffer itself
    istHidden,    // the line belongs to the body of a foldable block
    istExpanded,  // the line starts an open fold
    istCollapsed, // the line starts a closed fold
};
using TEasyItemStates = TEasySet<TEasyItemState>;

enum TEasyLineBreak { lbCRLF, lbCR, lbLF };

// Encodings asked of SaveToStream. esDefault saves in the buffer's Encoding() (what the last
// load found, UTF-8 without BOM for new text); the others name an encoding with its mark
// (esLegacy: the program's legacy code page, TEncoding::ANSI()).
enum TEasyStreamEncoding { esDefault, esLegacy, esUtf8, esUtf16LE, esUtf16BE };

// The style index meaning "no style".
constexpr quint16 EasyNoStyle = 65535;

using TEasyNotifyStringsEvent = std::function<void(TEasyStrings* Sender)>;
// Filter of text read through Get (ChangeTabs false) and stored by Put, Insert, Add and loading
// (ChangeTabs true).
using TEasyGetStringEvent = std::function<void(TEasyStrings* Sender, QString& S, bool ChangeTabs)>;
using TEasyNavMarkAddedEvent = std::function<void(TEasyStrings* Sender, quint32& Idx)>;

// The text of a buffer as it stood at one moment, for a worker thread to encode and write while
// the person goes on typing: the lines share the buffer's storage (taking one copies no
// characters), each with its own line break where it has one.
struct TEasyTextSnapshot {
    // Where each line's text lies: a block of Blocks (no block for an empty line), its first
    // character and length, and its own break (0 the snapshot's LineBreak, else 1 + its own).
    struct TLine {
        quint32 Block;
        quint32 Start;
        quint32 Len;
        quint8 Break;
    };
    // Read only: the buffer that made the snapshot takes the table back for its next snapshot
    // and rewrites only the lines changed since.
    std::vector<TLine> Lines;
    std::vector<QString> Blocks; // shared with the buffer: no character is copied
    TEasyLineBreak LineBreak = lbLF;
    // Off: every line ends with LineBreak, whatever its own break.
    bool KeepLineBreaks = true;
    bool FinalLineBreak = true;
    TEncodingPtr Encoding;
    quint64 Revision = 0;
    // The snapshot of its buffer whose line table this is; 0 for none.
    quint64 TableToken = 0;

    TEasyTextSnapshot() = default;
    TEasyTextSnapshot(const TEasyTextSnapshot&) = default;
    TEasyTextSnapshot(TEasyTextSnapshot&&) = default;
    TEasyTextSnapshot& operator=(const TEasyTextSnapshot&) = default;
    TEasyTextSnapshot& operator=(TEasyTextSnapshot&&) = default;
    // A large line table goes back to the buffers' pool for the next snapshot.
    ~TEasyTextSnapshot();

    // The text as saved: each line with its break, the last one only with FinalLineBreak.
    QString Text() const;
    // Appends the lines First to Last (not included) as Text gives them.
    void AppendText(QString& Out, size_t First, size_t Last) const;
    // At least the length of Text (each break counted as two characters).
    qsizetype TextLengthBound() const;
    // Text() in Encoding (with its mark) as TEasyStrings::SaveToBytes gives it.
    bool ToBytes(QByteArray& Bytes, TEasyStreamEncoding Encoding = esDefault,
                 QString* Error = nullptr) const;
};

// The bytes Text takes in UTF-8 beyond one per character.
qint64 EasyUtf8Extra(QStringView Text);

class TEasyStrings {
public:
    TEasyStrings();
    ~TEasyStrings();
    TEasyStrings(const TEasyStrings&) = delete;
    TEasyStrings& operator=(const TEasyStrings&) = delete;

    TEasyNotifyStringsEvent OnChange;
    TEasyNotifyStringsEvent OnChanging;
    TEasyNavMarkAddedEvent OnNavMarkAdded;
    TEasyGetStringEvent OnGet;

    // ---- string list ----
    int Count() const { return FLines.Count(); }
    int Capacity() const { return FLines.Capacity(); }
    // The memory the buffer holds, in bytes: the text's storage, the line records with their
    // spare room, the styles and the side tables. Shared text is counted once per block.
    qint64 HeldBytes() const;
    // Line records moved in memory so far (gap moves and growth): the work an edit cost.
    qint64 MovedLineRecords() const { return FLines.Moved(); }
    // Values below the line count are ignored.
    void SetCapacity(int Value);
    // The line's text through OnGet; empty out of range.
    QString Get(int Index) const;
    void Put(int Index, const QString& S);
    void* GetObject(int Index) const;
    void PutObject(int Index, void* AObject);
    int Add(const QString& S);
    void Insert(int Index, const QString& S);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    // The lines, each followed by CR LF.
    QString Text() const;
    // The copies of the whole text made so far (Text and ToStringList): a million-line document
    // copies 30 MB each time, not something a key may cost.
    qint64 WholeTextCopies() const { return FWholeTextCopies; }
    // Replaces all lines; a final line break adds no line.
    void SetText(const QString& Value);
    void Assign(const QStringList& Lines);
    void Assign(const TEasyStrings& Source);
    QStringList ToStringList() const;

    // Replaces the lines by decoded bytes. The encoding is foundation's decision
    // (DecodeBytesLossless; Encoding, when given, is used instead of detection); the buffer
    // keeps it, the file's line-break style (the most frequent break; each line whose break
    // differs keeps its own), and whether the last line ends in a break, so that saving text
    // nobody changed gives the same bytes back.
    void LoadFromBytes(QByteArrayView Bytes, const TEncodingPtr& Encoding = nullptr);
    // Reads the rest of the stream and loads it as LoadFromBytes does.
    void LoadFromStream(QIODevice& Stream);
    // The stored text (no OnGet filter) with its line breaks, encoded in Encoding (with its
    // mark). False, with Error set and Bytes untouched, when a character has no form in that
    // encoding: nothing is ever written in place of a character.
    bool SaveToBytes(QByteArray& Bytes, TEasyStreamEncoding Encoding = esDefault,
                     QString* Error = nullptr) const;
    // SaveToBytes to a stream. False when the text cannot be encoded (nothing is written then)
    // or the stream could not be written.
    bool SaveToStream(QIODevice& Stream, TEasyStreamEncoding Encoding = esDefault) const;
    // The text as it stands now, to be saved elsewhere (another thread) later.
    TEasyTextSnapshot Snapshot() const;
    // The lines written since a mark, for one owner that keeps a copy of the text up to date by
    // the lines it changed (the recovery journal): MarkChanges marks the text as it stands;
    // ChangesSinceMark then tells that the lines above First and the last Tail lines are as they
    // were at the mark, when the text had MarkedCount lines. False when no mark was set or the
    // whole text was replaced since (a load, SetText, a new line-break style).
    void MarkChanges();
    bool ChangesSinceMark(int& First, int& Tail, int& MarkedCount) const;
    // Appends the stored lines First to Last (not included) as a save writes them: each with
    // its break, the last line of the text only with FinalLineBreak.
    void AppendSavedLines(QString& Out, int First, int Last) const;
    // The break a save writes after the line: its own, else the buffer's style.
    TEasyLineBreak LineBreakOf(int Index) const;

    // ---- line data ----
    // The stored text (no filter): shares the buffer's storage, no copy.
    QString GetStr(int Index) const;
    // The same as a view, valid until the buffer changes; the character after it is a zero.
    QStringView GetStrView(int Index) const;
    // S shares the stored text of line Index (the same characters in memory; no character is
    // compared or counted as read, the line is counted as compared): a copy of the lines finds
    // those nobody wrote since it was taken, the text written anew having storage of its own.
    bool SharesLine(int Index, const QString& S) const;
    int GetLength(int Index) const;
    // The characters of all lines together, line breaks not counted: kept up to date as lines
    // are written, so that nobody walks a million lines to learn a document's size.
    qint64 TextLength() const { return FTextLength; }
    // What the characters of all lines take in UTF-8 beyond one byte each, kept up to date the
    // same way.
    qint64 Utf8Extra() const { return FUtf8Extra; }
    // The style string: one 16-bit style per character; may be shorter than the text.
    QString GetStrData(int Index) const;
    // The line holds styles (a line highlighted only for its state holds none).
    bool HasStrData(int Index) const;
    void SetStrData(int Index, const QString& Data);
    // Cuts or lengthens the style string to Len (new elements are EasyNoStyle).
    void SetDataLength(int Index, int Len);
    // Sets Len styles from the 1-based CharPos; no notification.
    void PutData(int Index, int CharPos, int Len, quint16 Data);
    // Style of the character at the 1-based CharPos; EasyNoStyle when there is none.
    quint16 GetData(int Index, int CharPos) const;
    // Every line followed by the LineBreak, in one allocation.
    QString GetTextAsStr() const;

    // The highlighter state at the line's end; the default value for a line not highlighted
    // yet and out of range. It stays with the line's position when lines are exchanged.
    TEasyLineState GetLineState(int Index) const;
    void SetLineState(int Index, const TEasyLineState& State);
    TEasyItemStates GetItemState(int Index) const;
    // Direct write of the flags (no notification, no fold update).
    void SetItemState(int Index, TEasyItemStates Value);
    // How many lines lack istParsed: a walk over the lines for the ones not current can stop
    // once it has passed this many, instead of going on over current lines to the end.
    int UnparsedLines() const { return FLines.Unparsed(); }
    quint16 GetParagraph(int Index) const;
    void SetParagraph(int Index, quint16 Value);
    quint16 GetTable(int Index) const;
    void SetTable(int Index, quint16 Value);
    quint16 GetAttribute(int Index) const;
    void SetAttribute(int Index, quint16 Value);
    quint8 GetHiddenLevel(int Index) const;
    void SetHiddenLevel(int Index, quint8 Value);

    bool GetLineReadOnly(int Index) const;
    void SetLineReadOnly(int Index, bool Value);

    // ---- folding and hidden lines ----
    // False when the line belongs to a fold body.
    bool GetVisible(int Index) const;
    void SetVisible(int Index, bool Value);
    // False only when hiding is on and the line is not displayed.
    bool GetLineVisible(int Index) const;
    void SetLineVisible(int Index, bool Value);
    bool GetExpanded(int Index) const;
    bool GetCollapsed(int Index) const;
    void SetExpanded(int Index, bool Value);
    void SetCollapsed(int Index, bool Value);
    void ExpandCollapsedAbove(int Index);
    // Opens the closed folds that hide a line, outermost first, until it is displayed.
    void ShowLine(int Index);
    QString GetHiddenMark(int Index) const;
    void SetHiddenMark(int Index, const QString& Value);
    int VisibleCount() const;
    int HiddenLineCount() const;
    int LineToVisibleLine(int Index, TEasyWrapList* WrapList = nullptr) const;
    int VisibleLineToLine(int Row, TEasyWrapList* WrapList = nullptr) const;
    void SynchronizeHiddenLinesWithWrapList(TEasyWrapList* WrapList) const;
    bool HideLines() const { return FHideLines; }
    void SetHideLines(bool Value);
    const TEasyVisibleLinesList& InVisibleLines() const { return FInVisibleLines; }
    // Every line's fold flags and fold level cleared and every line displayed, the fold texts
    // kept: one pass, reported as one fold change when anything was folded.
    void ClearFolds();
    // Which lines are displayed, derived anew from every line's fold flags and fold level (a
    // line is hidden in the block of a collapsed fold start, by the rule a toggled fold start
    // applies to its block), and the index of the lines not displayed rebuilt once: one pass,
    // reported as one fold change. For writers that set the flags of many lines directly
    // (SetItemState, SetHiddenLevel), where toggling fold after fold would cost a walk and an
    // index update each.
    void UpdateAllFoldVisibility();
    // True only while a visibility or fold change is being reported.
    bool VisibleChanged() const { return FVisibleChanged; }

    // ---- navigate-back marks ----
    void PlaceNavigateBackMark(int Line, int Char, QPoint OldPos, bool Forced);
    void NavigateBack(bool MoveUp, int& Line, int& Char);
    void ResetNavigateBackMarks();
    void PutNavigateBackMark(int Line);
    TEasyNavigateBackLinesList& NavigateBackLines() { return FNavigateBackLines; }

    // ---- changed range ----
    int FirstChangedLine() const { return FFirstChangedLine; }
    int LastChangedLine() const { return FLastChangedLine; } // INT_MAX: to the end
    // Lines inserted and deleted since the range was last reset.
    int InsertedLines() const { return FInsertedLines; }
    int DeletedLines() const { return FDeletedLines; }
    void ResetChangedRange();
    // Raised by every change of the text (a line written, inserted, deleted or exchanged, the
    // whole text replaced, a line's object or read-only mark set); not by what the
    // highlighting pass derives from it (styles, states, flags) nor by folding. Only the
    // buffer's thread writes it; other threads may read it.
    quint64 Revision() const { return FRevision.load(std::memory_order_relaxed); }

    // The line-break style: the file's (its most frequent break) after a load, LF for new text.
    TEasyLineBreak LineBreak() const { return FLineBreak; }
    // Sets the style for every line: lines that kept a break of their own from a file with mixed
    // breaks take it too.
    void SetLineBreak(TEasyLineBreak Value);
    // Whether saving ends the last line with a break: as the loaded file did; true for new text.
    bool FinalLineBreak() const { return FFinalLineBreak; }
    void SetFinalLineBreak(bool Value) { FFinalLineBreak = Value; }
    // The encoding the text is saved in by default: what the last load found (UTF-16 BE, marks
    // or their absence included), UTF-8 without BOM for new text.
    const TEncodingPtr& Encoding() const { return FEncoding; }
    void SetEncoding(const TEncodingPtr& Value);
    // Set when the last load could not keep the file's bytes in the page asked for and read it
    // in one that does (see TDecodedText); empty otherwise.
    const QString& LoadWarning() const { return FLoadWarning; }
    // Whether the encoding is UTF-16; setting it true changes any other encoding to UTF-16 LE.
    bool LoadSaveAsUnicode() const;
    void SetLoadSaveAsUnicode(bool Value);
    // The kind of encoding the last load found.
    TEasyStreamEncoding LoadEncoding() const;

private:
    static constexpr quint32 NoSlot = 0xFFFFFFFFu;
    enum : quint8 { flHidden = 1, flReadOnly = 2 };

    // One line: 32 bytes.
    struct TLineRec {
        quint32 Chunk; // text block, NoSlot for an empty line
        quint32 Start; // first character in the block
        quint32 Len;   // characters
        // The line's TEasyLineState: the two states here, its record in the side table.
        qint32 State;
        qint32 SaveState;
        quint32 Data;  // style string slot, NoSlot for none
        quint32 Extra; // side record slot, NoSlot for none
        quint8 ItemState;
        quint8 HiddenLevel;
        quint8 Flags;
        quint8 Break; // 0: the buffer's LineBreak; else 1 + the line's own TEasyLineBreak
    };

    // The line records with a gap where the last insert or delete happened.
    class TLineArray {
    public:
        int Count() const { return int(FBuf.size() - (FGapEnd - FGapStart)); }
        int Capacity() const { return int(FBuf.size()); }
        TLineRec& operator[](int I) { return FBuf[size_t(I < FGapStart ? I : I + Gap())]; }
        const TLineRec& operator[](int I) const {
            return FBuf[size_t(I < FGapStart ? I : I + Gap())];
        }
        void Insert(int Index, const TLineRec& Rec);
        void Erase(int Index);
        void Clear();
        void SetCapacity(int Value);
        // Takes ready records (the gap goes to the end).
        void Adopt(std::vector<TLineRec>&& Recs);
        qint64 Moved() const { return FMoved; }
        // The records whose ItemState lacks istParsed; the flag of a record in the array
        // changes through SetItemState alone.
        int Unparsed() const { return FUnparsed; }
        void SetItemState(int Index, quint8 Bits);

    private:
        int Gap() const { return FGapEnd - FGapStart; }
        void MoveGap(int Index);
        static bool IsUnparsed(const TLineRec& Rec) { return !(Rec.ItemState & (1u << istParsed)); }
        std::vector<TLineRec> FBuf;
        int FGapStart = 0;
        int FGapEnd = 0;
        qint64 FMoved = 0;
        int FUnparsed = 0;
    };

    struct TChunk {
        QString Text;
        qint32 Lines = 0;
    };

    struct TExtra {
        void* Object = nullptr;
        std::shared_ptr<const TEasyLineState::TTail> LineState; // the line state's record
        QString HiddenMark;
        quint16 Paragraph = 65535;
        quint16 Table = 65535;
        quint16 Attribute = 65535;
        bool IsDefaultBesideState() const {
            return !Object && HiddenMark.isEmpty() && Paragraph == 65535 && Table == 65535 &&
                   Attribute == 65535;
        }
        bool IsDefault() const { return !LineState && IsDefaultBesideState(); }
    };
    // A line whose only side data is its state's record (a line inside a nesting: most lines
    // of a file of PHP in markup) takes a slot of the tail table, which all lines sharing the
    // record share, instead of a side record each. Its Extra is TailBit | the slot.
    static constexpr quint32 TailBit = 0x80000000u;
    static bool IsTailSlot(quint32 Extra) { return Extra != NoSlot && (Extra & TailBit); }
    struct TTailSlot {
        std::shared_ptr<const TEasyLineState::TTail> Tail;
        quint32 Users = 0;
    };
    // The line's side data becomes Tail alone (none for null).
    void TakeTail(TLineRec& R, std::shared_ptr<const TEasyLineState::TTail> Tail);

    static TLineRec NewRec();
    bool InRange(int Index) const { return Index >= 0 && Index < Count(); }
    TLineRec& Rec(int Index) { return FLines[Index]; }
    const TLineRec& Rec(int Index) const { return FLines[Index]; }

    // Text storage.
    quint32 NewChunk(QString Text, int Lines);
    void ReleaseText(TLineRec& R);
    void StoreText(TLineRec& R, const QString& S);
    QString ChunkSlice(quint32 Chunk, quint32 Start, quint32 Len) const;

    // Style and side tables.
    QString* DataOf(TLineRec& R);
    QString& DataFor(TLineRec& R);
    void ReleaseData(TLineRec& R);
    const TExtra* ExtraOf(const TLineRec& R) const;
    TExtra& ExtraFor(TLineRec& R);
    void TrimExtra(TLineRec& R);
    // One field of a line's side record: a line without one reads the field's default, and
    // writing the default neither makes a record nor keeps one that is left all defaults.
    template <class T> T ExtraField(int Index, T TExtra::*Field) const {
        const TExtra* e = InRange(Index) ? ExtraOf(Rec(Index)) : nullptr;
        return e ? e->*Field : TExtra().*Field;
    }
    template <class T> void SetExtraField(int Index, T TExtra::*Field, const T& Value) {
        if (!InRange(Index) || (Value == TExtra().*Field && Rec(Index).Extra == NoSlot))
            return;
        ExtraFor(Rec(Index)).*Field = Value;
        TrimExtra(Rec(Index));
    }
    void ReleaseExtra(TLineRec& R);
    void ReleaseLine(TLineRec& R);

    void Changed();
    void Changing();
    void SetUpdateState(bool Updating);
    void WidenChanged(int A, int B);
    void InsertItem(int Index, const QString& S);
    void FreeAll();
    void RebuildInvisibleLines();
    void SetFoldState(int Index, bool Expanded, bool Collapsed);
    // Shows or hides the block below fold start N by its flags; the lines whose visibility
    // it set go to Touched. Returns the first line after the block. Iterative: the nesting
    // of fold starts is data, not a bound on the stack.
    int UpdateFoldVisibility(int N, std::vector<int>& Touched);
    // Splits Text into lines (replacing each line's break by a zero) and takes it as the
    // buffer's content; used by loading and SetText. With KeepBreaks the line-break style, the
    // lines' own breaks and the final break are taken from the text.
    void TakeText(QString Text, bool KeepBreaks = false);

    // Lines Index..Index + Lines - 1 of the text as it now stands were written (inserted or
    // changed; none for a deletion at Index): the next snapshot rewrites them, and keeps the
    // lines above and below from the table of the last one.
    void NoteSnapshotChange(int Index, int Lines);
    // The next snapshot copies every line.
    void ForgetSnapshot();

    TLineArray FLines;
    // The snapshots whose tables the next one may patch (their tokens, the newest first; 0 for
    // none) and what changed since each: the lines above First and the last Tail lines are as
    // it has them. A recovery copy and a syntax check taken together keep two tables going:
    // while the newer snapshot is still being written, the next one patches the other table.
    struct TSnapshotBase {
        quint64 Token = 0;
        int First = INT_MAX;
        int Tail = INT_MAX;
    };
    mutable std::array<TSnapshotBase, 4> FSnapshotBases;
    // The changes since MarkChanges, as a snapshot base keeps them; MarkedCount < 0: no mark.
    TSnapshotBase FMark;
    int FMarkedCount = -1;
    // The pools grow without moving what they hold: a vector's growth would copy a million
    // entries at once, a stall in the middle of typing.
    std::deque<TChunk> FChunks;
    qint64 FTextLength = 0;
    qint64 FUtf8Extra = 0;
    mutable qint64 FWholeTextCopies = 0;
    std::vector<quint32> FFreeChunks;
    std::deque<QString> FDataPool;
    std::vector<quint32> FFreeData;
    std::deque<TExtra> FExtraPool;
    std::vector<quint32> FFreeExtra;
    std::deque<TTailSlot> FTails;
    std::vector<quint32> FFreeTails;
    std::unordered_map<const void*, quint32> FTailSlots; // a record's slot in FTails

    TEasyVisibleLinesList FInVisibleLines;
    TEasyNavigateBackLinesList FNavigateBackLines;
    int FUpdateCount = 0;   // 1 inside BeginUpdate/EndUpdate
    int FUpdateNesting = 0; // nesting of BeginUpdate
    int FFirstChangedLine = -1;
    int FLastChangedLine = -1;
    TEasyLineBreak FLineBreak = lbLF;
    TEncodingPtr FEncoding = NoBOMUtf8Encoding();
    QString FLoadWarning;
    bool FFinalLineBreak = true;
    int FInsertedLines = 0;
    int FDeletedLines = 0;
    std::atomic<quint64> FRevision{0};
    bool FHideLines = false;
    bool FVisibleChanged = false;
};
