#pragma once
// Indexes of a document's structure, rebuilt line by line by the highlighting pass: where the
// bracket characters are (one sorted list per kind) and where the block keywords are (words
// that open or close a foldable or highlightable block, defined per token style by the
// program). The views use them to find the bracket pair round the caret, to fold and to
// highlight matching keywords. The text scan that finds a bracket's partner while skipping
// comments lives here too.
#include "editor/model/easyclasses.h"
#include "editor/model/easylineitems.h"
#include "editor/model/easyutils.h"

#include <QPoint>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <vector>

// ---- brackets ---------------------------------------------------------------------------------

// One bracket character: FPoint is (character index, line).
struct TEasyBracketItem {
    QPoint FPoint;
    bool FOpen = false;
};

// Brackets ordered by line, then column; duplicates accepted. Re-indexing a line and
// inserting or deleting lines cost the entries near the edit, not the entries of the document.
class TEasyBracketsList : public TEasyLineItems<TEasyBracketItem> {
public:
    // APosition lies before CheckPoint (or at it with OrEquals).
    static bool PosIsLess(QPoint APosition, QPoint CheckPoint, bool OrEquals);
    // APosition lies at or after CheckPoint.
    static bool PosIsGreater(QPoint APosition, QPoint CheckPoint);

    // The position of the first bracket at or after APoint; Count() when there is none, or
    // with DoCheck the result limited to 0..Count() - 1.
    int FindFirstGreater(QPoint APoint, bool DoCheck) const;
    // The position of the last bracket before APoint; 0 when none lies before it.
    int FindFirstSmaller(QPoint APoint) const;
    // From the first bracket at or after APoint (the place right after an opening bracket),
    // the closing bracket that balances it; APoint receives its point.
    bool FindCloseBracket(QPoint& APoint) const;
    // For the closing bracket at APoint, the opening bracket that balances it; APoint
    // receives its point. APoint's column is moved one on first, also when nothing is found.
    bool FindOpenBracket(QPoint& APoint) const;

    // Removes the entries of a line.
    void RemoveLine(int Line);
    // The entries of a line become Items (all on that line, in column order).
    void ReplaceLine(int Line, const std::vector<TEasyBracketItem>& Items);
    // The entries of lines FromLine..ToLine become Items (all on those lines, in order).
    void ReplaceLines(int FromLine, int ToLine, const std::vector<TEasyBracketItem>& Items);
    // Keeps the entries in step with the lines: DeltaLines > 0 lines were inserted after Line;
    // DeltaLines < 0 the lines after Line were joined into it (their entries go, the joined
    // text is indexed again with Line).
    void ShiftLines(int Line, int DeltaLines);
    // Removes the entries of Line and every later line.
    void RemoveFromLine(int Line);
};

// The four bracket lists of a document; any of them may be missing.
struct TEasyBracketLists {
    TEasyBracketsList* Curly = nullptr;
    TEasyBracketsList* Round = nullptr;
    TEasyBracketsList* Square = nullptr;
    TEasyBracketsList* Angle = nullptr;
};

// The characters indexed by default: ( ) [ ] { }.
TEasyCharSet EasyDefaultBrackets();

// Rebuilds a line's entries: every character of Text (code at most 255) in Supported becomes a
// bracket, open for ( < [ {; ( ) go to Round, [ ] to Square, { } to Curly, any other supported
// character to Angle.
void EasyIndexLineBrackets(const TEasyBracketLists& Lists, int Line, QStringView Text,
                           const TEasyCharSet& Supported);
// The same for lines FromLine..ToLine at once, LineText giving each line's text.
void EasyIndexBracketLines(const TEasyBracketLists& Lists, int FromLine, int ToLine,
                           const std::function<QStringView(int Line)>& LineText,
                           const TEasyCharSet& Supported);

// Where the text scan for a bracket's partner reads: the number of lines, a line as
// displayed, and whether a character (line, 0-based index) lies in a comment.
struct TEasyBracketScanSource {
    int LineCount = 0;
    std::function<QString(int Line)> LineText;
    std::function<bool(int Line, int Char)> InComment;
};

// The partner of the opening bracket Ch at APoint ((, <, [ or {), found by scanning the text
// forwards and skipping brackets in comments. On success APoint is the partner's point.
bool EasyScanCloseBracket(const TEasyBracketScanSource& Source, QChar Ch, QPoint& APoint);
// The partner of the closing bracket Ch at APoint (), >, ] or }), scanning backwards.
bool EasyScanOpenBracket(const TEasyBracketScanSource& Source, QChar Ch, QPoint& APoint);

// ---- block keywords ---------------------------------------------------------------------------

// The type identifier meaning "no matching word".
inline constexpr quint16 EasyNoMatchingWord = 65535;
// At most this many keyword definitions per document.
inline constexpr int EasyMaxSpecialSearchWords = 256;
// At most this many occurrences are kept for highlighting.
inline constexpr int EasyMaxSpecialWords = 100000;

// One occurrence of a block keyword in the text.
struct TEasySpecialWordItem {
    QPoint FPoint;          // character index of the first character, line
    QPoint FPointDrawCheck; // the same start as a screen column, line
    qint32 FLength = 0;
    quint16 FStartType = 0; // the block the word opens or belongs to
    quint16 FEndtype = 0;   // the word that closes it
    bool FOpen = false;
    bool FDontHighlightIfNotClosed = false;
    quint16 FDimension = 0;
};

// Occurrences ordered by line, then column; duplicates accepted. Kept as the bracket lists
// are: an edit costs the entries near it.
class TEasySpecialWordsList : public TEasyLineItems<TEasySpecialWordItem> {
public:
    // The word starts before CheckPoint (or at it with OrEqual).
    static bool PosIsLess(const TEasySpecialWordItem& Item, QPoint CheckPoint, bool OrEqual);
    // The word ends after CheckPoint (or at it with OrEqual), or lies on a later line.
    static bool PosIsGreater(const TEasySpecialWordItem& Item, QPoint CheckPoint, bool OrEqual);
    // The first word that does not start before APoint, or the word before it when that one
    // still reaches past APoint; Count() when there is none, or with DoCheck the result
    // limited to 0..Count() - 1.
    int FindFirstGreater(QPoint APoint, bool DoCheck) const;
    // Removes the entries of a line; true when there were any.
    bool RemoveLine(int Line);
    // The entries of a line become Items (all on that line, in column order); true when the
    // line had entries before.
    bool ReplaceLine(int Line, const std::vector<TEasySpecialWordItem>& Items);
    // How many entries lie on a line.
    int LineCount(int Line) const;
    // As for the bracket lists; true when entries were removed.
    bool ShiftLines(int Line, int DeltaLines);
    bool RemoveFromLine(int Line);

private:
    std::vector<TEasySpecialWordItem> FOld; // scratch: a line's entries before it changes
};

// One block-keyword definition.
struct TEasySpecialWordSearchItem {
    quint16 SelfTokID = 0;
    quint16 MatchingTokID = EasyNoMatchingWord;
    QString SpWName; // the token style's index in decimal followed by the word
    bool IsOpening = false;
    bool IsClosing = false;
    bool IsHTMLToken = false;
    bool UsedInCollapse = false;
    bool UsedInHighlighting = false;
    bool DontHighlightUnmatched = false;
    quint16 Dimension = 0;
};

// The definitions in the order they were made (a definition's position is its SelfTokID).
// Names compare without regard to case; a second definition of a name is an error.
class TEasySpecialWordSearchList : public TEasySortedList<TEasySpecialWordSearchItem, QString> {
public:
    TEasySpecialWordSearchList();
    // Appends; throws EEasyListError "String list does not allow duplicates" for a name that
    // is already defined.
    int AddDefinition(const TEasySpecialWordSearchItem& Item);

protected:
    int Compare(const TEasySpecialWordSearchItem& Item1,
                const TEasySpecialWordSearchItem& Item2) const override;
    int CompareByKey(const TEasySpecialWordSearchItem& Item, const QString& Key) const override;
};

// The key of a keyword: the style in decimal followed by the word.
QString EasySpecialWordKey(int Style, QStringView Word);

// The open-addressed table from a keyword key (compared in lower case) to its definition's
// position: 256 slots of a key and a byte.
class TEasySpecialWordHash {
public:
    static constexpr int Size = 256;

    // The slot a key starts probing at.
    static int HashOf(QStringView LowerKey);
    // The slot holding Key; -1 when absent.
    int IndexOf(QStringView Key) const;
    // Stores Key in the first free slot from its hash on; the slot, or -1 when every slot is
    // taken (the key is refused) or the table is not allocated.
    int Insert(QStringView Key);
    // 256 empty slots.
    void Allocate();
    // No slots at all.
    void Reset();
    bool Allocated() const { return !FKeys.empty(); }

    quint8 Position(int Slot) const { return FPositions[Slot]; }
    void SetPosition(int Slot, quint8 Value) { FPositions[Slot] = Value; }
    const std::vector<QString>& Keys() const { return FKeys; }

private:
    std::vector<QString> FKeys;
    std::array<quint8, Size> FPositions{};
};

// What a definition makes of a token it recognises: the occurrence (without its screen
// column). LineText is the whole line, so that a markup word can see a "</" before it.
TEasySpecialWordItem EasyMakeSpecialWord(const TEasySpecialWordSearchItem& Definition, int Line,
                                         int TokenStart, int TokenLength, QStringView LineText);
// Files an occurrence into the highlighting list, the folding list or both, as its definition
// says; an occurrence is dropped while the highlighting list is full. Missing lists are
// skipped.
void EasyStoreSpecialWord(const TEasySpecialWordSearchItem& Definition,
                          const TEasySpecialWordItem& Word, TEasySpecialWordsList* Words,
                          TEasySpecialWordsList* CollapseWords);
// The same into the occurrences of the line being indexed (put into the lists at its end);
// WordsHeld counts the highlighting entries of the other lines.
void EasyStoreSpecialWord(const TEasySpecialWordSearchItem& Definition,
                          const TEasySpecialWordItem& Word,
                          std::vector<TEasySpecialWordItem>& Words,
                          std::vector<TEasySpecialWordItem>& CollapseWords, int WordsHeld);
