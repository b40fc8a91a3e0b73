// The document's side of its marks and indexes: bookmarks, line styles and the temporary line
// highlight; the bracket and block-word indexes the highlighting pass keeps. The edits and the
// highlighting pass call these at the points where the marks move or a line's index changes.
#include "editor/model/easyeditsource.h"

#include "editor/model/easyparser.h"

#include <QScopeGuard>

#include <algorithm>

// ---- shifting after edits ---------------------------------------------------------------------

// Moves what points into the text after an edit at the caret by (DeltaX, DeltaY): the views'
// own positions first; bookmarks and line styles follow them.
bool TCustomEasyEditSource::ShiftMarks(int DeltaX, int DeltaY) {
    const QPoint at = FCurrentPosition;
    TEasyNotice notice = TEasyShiftNotice{at, DeltaX, DeltaY};
    SendNotification(notice);
    FollowRestoredText(at, DeltaX, DeltaY);
    bool moved = false;
    if (FBookMarks.ShiftPoints(at.x(), at.y(), DeltaY, DeltaX)) {
        FChangedState.Include(csBookMarkChanged);
        moved = true;
    }
    // Line styles belong to whole lines: they never move sideways.
    if (DeltaY != 0 && FLineStyles.ShiftPoints(at.x(), at.y(), DeltaY, 0)) {
        FChangedState.Include(csLineStyleChanged);
        moved = true;
    }
    // The bracket and block-word indexes follow the buffer's own inserts and deletes (see
    // NoteTextChange); the syntax marks follow the edit.
    if (DeltaY != 0)
        ShiftSyntaxLines(at, DeltaX, DeltaY);
    return moved;
}

// The lines the syntax check marked move as the line styles do, so that the number, the mark
// drawn through the line style and the hint stay on the same text. A join that takes a marked
// line with no text left on it deletes that line: its mark goes.
void TCustomEasyEditSource::ShiftSyntaxLines(QPoint At, int DeltaX, int DeltaY) {
    if (FInvalidSyntaxLine < 0 && FOldInvalidSyntaxLine < 0)
        return;
    // After a join line At.y() holds the first line's text up to column DeltaX, then the text
    // of the joined one.
    bool firstBlank = false;
    bool joinedBlank = false;
    if (DeltaY < 0 && At.y() < FStrings->Count()) {
        const QString s = FStrings->GetStr(At.y());
        int dif = 0;
        const qsizetype split = std::min<qsizetype>(PosToRealPos(s, DeltaX, dif), s.size());
        const auto blank = [](QStringView Part) {
            return std::all_of(Part.begin(), Part.end(), [](QChar c) { return c.isSpace(); });
        };
        firstBlank = blank(QStringView(s).left(split));
        joinedBlank = blank(QStringView(s).mid(split));
    }
    for (int* line : {&FInvalidSyntaxLine, &FOldInvalidSyntaxLine}) {
        if (*line < 0)
            continue;
        if (DeltaY < 0 && ((*line == At.y() && firstBlank) ||
                           (qint64(*line) == qint64(At.y()) - DeltaY && joinedBlank))) {
            *line = -1;
            continue;
        }
        TEasyBookMark mark{0, *line, 0};
        TEasyBookMarkList::ShiftPoint(mark, At.x(), At.y(), DeltaY, 0);
        *line = mark.Y;
    }
}

// ---- bookmarks --------------------------------------------------------------------------------

void TCustomEasyEditSource::BookMarkLineChanged(int Line) {
    if (Line < 0 || Line >= FStrings->Count())
        return;
    MarkChanged(0, EasyLineEnd, Line, Line, false);
    FChangedState.Include(csBookMarkChanged);
}

int TCustomEasyEditSource::GetLineBookMark(int Index) const {
    return FBookMarks.ValueOfLine(Index);
}

void TCustomEasyEditSource::SetLineBookMark(int Index, int Value) {
    if (Value < 0)
        return;
    TEasySourceUpdate update(*this, oprOther);
    ClearBookmark(Value);
    FBookMarks.AddMark(QPoint(0, Index), Value);
    BookMarkLineChanged(Index);
}

void TCustomEasyEditSource::SetBookMark(int Number, QPoint APoint) {
    if (Number < 0)
        return;
    TEasySourceUpdate update(*this, oprOther);
    ClearBookmark(Number);
    FBookMarks.AddMark(APoint, Number);
    BookMarkLineChanged(APoint.y());
}

void TCustomEasyEditSource::ClearBookmark(int Number) {
    if (Number < 0)
        return;
    TEasySourceUpdate update(*this, oprOther);
    int line = -1;
    if (FBookMarks.RemoveValue(Number, line))
        BookMarkLineChanged(line);
}

void TCustomEasyEditSource::ToggleBookMark(int Number, QPoint Point) {
    if (Number < 0)
        return;
    QPoint at;
    if (FindBookMark(Number, at) && at.y() == Point.y())
        ClearBookmark(Number);
    else
        SetBookMark(Number, Point);
}

void TCustomEasyEditSource::GoToBookmark(int Number) {
    QPoint at;
    if (!FindBookMark(Number, at))
        return;
    // The views may centre the line while this is set.
    struct TFlag {
        bool& F;
        explicit TFlag(bool& Flag) : F(Flag) { F = true; }
        ~TFlag() { F = false; }
    } flag(FJumpToBookMark);
    JumpTo(at.x(), at.y());
}

bool TCustomEasyEditSource::FindBookMark(int Number, QPoint& APoint) const {
    int index = -1;
    if (Number < 0 || !FBookMarks.IndexOfValue(Number, index)) {
        APoint = QPoint(-1, -1);
        return false;
    }
    APoint = QPoint(FBookMarks[index].X, FBookMarks[index].Y);
    return true;
}

int TCustomEasyEditSource::MaxBookMarkNumber() const {
    int result = -1;
    for (const TEasyBookMark& m : FBookMarks.Items())
        result = std::max(result, m.Value);
    return result;
}

void TCustomEasyEditSource::ClearAllBookmarks() {
    TEasySourceUpdate update(*this, oprOther);
    // The views must repaint the gutter of every line that lost a mark.
    for (const TEasyBookMark& m : FBookMarks.Items())
        BookMarkLineChanged(m.Y);
    if (FBookMarks.Count() > 0)
        FChangedState.Include(csBookMarkChanged);
    FBookMarks.Clear();
}

// Frees every bookmark and line-style record (Clear of the document); the emptied document
// has no brackets, block words or syntax error lines either.
void TCustomEasyEditSource::ClearAllMarks() {
    FBookMarks.Clear();
    FLineStyles.Clear();
    FInvalidSyntaxLine = FOldInvalidSyntaxLine = -1;
    for (TEasyBracketsList* list :
         {FCurlyBrackets.get(), FRoundBrackets.get(), FSquareBrackets.get(), FAngleBrackets.get()})
        if (list)
            list->Clear();
    for (TEasySpecialWordsList* list : {FSpecialWords.get(), FSpecialCollapseWords.get()}) {
        if (list && list->Count() > 0) {
            list->Clear();
            FSpecDeleted = true;
        }
    }
}

void TCustomEasyEditSource::ShiftIndexLines(int Line, int DeltaLines) {
    for (TEasyBracketsList* list :
         {FCurlyBrackets.get(), FRoundBrackets.get(), FSquareBrackets.get(), FAngleBrackets.get()})
        if (list)
            list->ShiftLines(Line, DeltaLines);
    for (TEasySpecialWordsList* list : {FSpecialWords.get(), FSpecialCollapseWords.get()})
        if (list && list->ShiftLines(Line, DeltaLines))
            FSpecDeleted = true;
}

// ---- line styles ------------------------------------------------------------------------------

int TCustomEasyEditSource::GetLineStyle(int Index) const {
    return FLineStyles.ValueOfLine(Index);
}

void TCustomEasyEditSource::SetLineStyle(int Index, int Value) {
    TEasySourceUpdate update(*this, oprOther);
    int first = 0;
    bool changed = false;
    if (FLineStyles.FindByKey(Index, first)) {
        // A join can bring a second style onto a line; the line keeps one.
        int last = first + 1;
        while (last < FLineStyles.Count() && FLineStyles[last].Y == Index)
            ++last;
        if (last - first > 1 || Value < 0) {
            FLineStyles.DeleteRange(first + 1, last - first - 1);
            changed = last - first > 1;
        }
        if (Value < 0) {
            FLineStyles.Delete(first);
            changed = true;
        } else if (FLineStyles[first].Value != Value) {
            FLineStyles.Item(first).Value = Value;
            changed = true;
        }
    } else if (Value >= 0) {
        FLineStyles.AddMark(QPoint(0, Index), Value);
        changed = true;
    }
    if (!changed)
        return;
    FChangedState.Include(csLineStyleChanged);
    if (Index >= 0 && Index < FStrings->Count())
        MarkChanged(0, EasyLineEnd, Index, Index, false);
}

void TCustomEasyEditSource::ToggleLineStyle(int Index, int Value) {
    SetLineStyle(Index, GetLineStyle(Index) == Value ? -1 : Value);
}

// A line shown in a style until the next change of the document (a found line, the line of a
// compiler message). Its own style comes back afterwards.
void TCustomEasyEditSource::TempHighlightLine(int Index, int StyleIndex) {
    TempUnhighlightLine();
    const int previous = GetLineStyle(Index);
    SetLineStyle(Index, StyleIndex);
    FTempHighlightIdx = previous;
    FTempHighlightStr = Index;
}

void TCustomEasyEditSource::TempUnhighlightLine() {
    if (FTempHighlightStr < 0 || FTempUnHighlightIdx >= 0)
        return;
    FTempUnHighlightIdx = FTempHighlightStr;
    const int line = FTempHighlightStr;
    const int style = FTempHighlightIdx;
    FTempHighlightStr = -1;
    FTempHighlightIdx = -1;
    const auto done = qScopeGuard([this] { FTempUnHighlightIdx = -1; });
    SetLineStyle(line, style);
}

// ---- navigate-back marks ----------------------------------------------------------------------

void TCustomEasyEditSource::PlaceNavigateBackMark(int Line, int Char, QPoint OldPos, bool Forced) {
    if (Line < 0 || Line >= FStrings->Count() ||
        Line == FStrings->NavigateBackLines().CachedAddedLine())
        return;
    FStrings->PlaceNavigateBackMark(Line, Char, OldPos, Forced);
}

void TCustomEasyEditSource::NavigateBack(bool MoveUp, int& Line, int& Char) {
    FStrings->NavigateBack(MoveUp, Line, Char);
}

void TCustomEasyEditSource::ResetNavigateBackMarks() {
    FStrings->ResetNavigateBackMarks();
}

// ---- switches ---------------------------------------------------------------------------------

void TCustomEasyEditSource::SetNeedBrackets(bool Value) {
    if (Value == FNeedBrackets)
        return;
    FNeedBrackets = Value;
    if (Value) {
        for (auto* list : {&FCurlyBrackets, &FRoundBrackets, &FSquareBrackets, &FAngleBrackets})
            if (!*list)
                *list = std::make_unique<TEasyBracketsList>();
    }
    ParserChanged();
}

void TCustomEasyEditSource::CreateSpecialWordLists() {
    if (!FSpecialWords)
        FSpecialWords = std::make_unique<TEasySpecialWordsList>();
    if (!FSpecialCollapseWords)
        FSpecialCollapseWords = std::make_unique<TEasySpecialWordsList>();
    if (!FSpecialSearchWords)
        FSpecialSearchWords = std::make_unique<TEasySpecialWordSearchList>();
}

void TCustomEasyEditSource::SetNeedSpecialWords(bool Value) {
    if (Value == FNeedSpecialWords)
        return;
    FNeedSpecialWords = Value;
    if (Value)
        CreateSpecialWordLists();
    ParserChanged();
}

void TCustomEasyEditSource::SetSupportedBrackets(const TEasyCharSet& Value) {
    if (Value == FSupportedBrackets)
        return;
    FSupportedBrackets = Value;
    ParserChanged();
}

// ---- block keywords ---------------------------------------------------------------------------

int TCustomEasyEditSource::AddSpecialSearchWord(const QString& SpecWord, const QString& TokenType,
                                                quint16 WordType, quint16 WordTypeMatch,
                                                quint16 Dimension, bool IsHTMLToken,
                                                bool IsHighlighted, bool IsUsedInCollapse) {
    if (!FParser)
        return -1;
    const int style = FParser->GetStyleByName(TokenType);
    if (style < 0)
        return -1;
    // Kinds other than these have no meaning; a document holds at most 256 definitions (the
    // position of each is kept in a byte).
    if (WordType < 1 || WordType > 4)
        return -1;
    CreateSpecialWordLists();
    if (FSpecialSearchWords->Count() >= EasyMaxSpecialSearchWords)
        return -1;
    if (!FSpcSrchWrdsHash.Allocated())
        FSpcSrchWrdsHash.Allocate();

    TEasySpecialWordSearchItem d;
    d.SelfTokID = quint16(FSpecialSearchWords->Count());
    d.SpWName = EasySpecialWordKey(style, SpecWord);
    d.MatchingTokID = WordTypeMatch;
    d.IsHTMLToken = IsHTMLToken;
    d.UsedInCollapse = IsUsedInCollapse;
    d.UsedInHighlighting = IsHighlighted;
    d.Dimension = Dimension;
    switch (WordType) {
    case 1:
        d.IsOpening = true;
        break;
    case 4:
        d.IsOpening = true;
        d.DontHighlightUnmatched = true;
        break;
    case 2:
        d.IsClosing = true;
        d.MatchingTokID = EasyNoMatchingWord;
        break;
    case 3:
        d.IsOpening = true;
        d.IsClosing = true;
        d.MatchingTokID = d.SelfTokID;
        break;
    }
    const int index = FSpecialSearchWords->AddDefinition(d);
    const int slot = DoSpcSrchWrdsHash(d.SpWName);
    if (slot < 0) {
        // Only possible when keys were stored past the definitions; refuse this one too.
        FSpecialSearchWords->Delete(index);
        return -1;
    }
    FSpcSrchWrdsHash.SetPosition(slot, quint8(d.SelfTokID));
    if (std::find(FSupportedSpecialWordIDs.begin(), FSupportedSpecialWordIDs.end(), style) ==
        FSupportedSpecialWordIDs.end())
        FSupportedSpecialWordIDs.push_back(style);
    return d.SelfTokID;
}

void TCustomEasyEditSource::ClearSpecialSearchWords() {
    FSupportedSpecialWordIDs.clear();
    if (FSpecialWords)
        FSpecialWords->Clear();
    if (FSpecialCollapseWords)
        FSpecialCollapseWords->Clear();
    if (FSpecialSearchWords)
        FSpecialSearchWords->Clear();
    FSpecDeleted = true;
    FSpcSrchWrdsHash.Allocate();
}

int TCustomEasyEditSource::GetSpcSrchWrdsHashIdx(const QString& aStr) const {
    return FSpcSrchWrdsHash.IndexOf(aStr);
}

int TCustomEasyEditSource::DoSpcSrchWrdsHash(const QString& aStr) {
    return FSpcSrchWrdsHash.Insert(aStr);
}

// True when at least one block word is defined.
bool TCustomEasyEditSource::SpecialWordsDefined() const {
    return FSpecialSearchWords && FSpecialSearchWords->Count() > 0;
}

// Line Line is being highlighted afresh: its block words are collected anew.
void TCustomEasyEditSource::BeginLineSpecialWords(int Line) {
    FLineWords.clear();
    FLineCollapseWords.clear();
    FLineWordsHeld = FSpecialWords ? FSpecialWords->Count() - FSpecialWords->LineCount(Line) : 0;
    FLineCacheRes = FLineCacheLen = FLineCacheP = -1;
}

// A token of line Line (0-based start, length, style) offered to the block-word index before
// its style is written.
void TCustomEasyEditSource::OfferSpecialWord(int Line, int Start, int Len, int Style) {
    if (Len <= 0 || Style < 0 ||
        std::find(FSupportedSpecialWordIDs.begin(), FSupportedSpecialWordIDs.end(), Style) ==
            FSupportedSpecialWordIDs.end())
        return;
    const QStringView text = FStrings->GetStrView(Line);
    if (Start + Len > text.size())
        return;
    const int slot = GetSpcSrchWrdsHashIdx(EasySpecialWordKey(Style, text.mid(Start, Len)));
    if (slot < 0)
        return;
    const int position = FSpcSrchWrdsHash.Position(slot);
    if (position >= FSpecialSearchWords->Count())
        return;
    const TEasySpecialWordSearchItem& d = (*FSpecialSearchWords)[position];
    TEasySpecialWordItem w = EasyMakeSpecialWord(d, Line, Start, Len, text);
    // Tokens come in ascending order: the cached conversion keeps a long line linear.
    w.FPointDrawCheck = QPoint(GetRelativeCharCache(Line, Start, int(text.size()), FLineCacheRes,
                                                    FLineCacheLen, FLineCacheP),
                               Line);
    EasyStoreSpecialWord(d, w, FLineWords, FLineCollapseWords, FLineWordsHeld);
}

// The line's words replace its old ones. With the last line, entries left behind by lines
// that no longer exist (a shorter text was loaded) go too.
void TCustomEasyEditSource::EndLineSpecialWords(int Line) {
    const bool last = Line == FStrings->Count() - 1;
    bool removed = false;
    if (FSpecialWords && FSpecialWords->ReplaceLine(Line, FLineWords))
        removed = true;
    if (FSpecialCollapseWords && FSpecialCollapseWords->ReplaceLine(Line, FLineCollapseWords))
        removed = true;
    if (last) {
        for (TEasySpecialWordsList* list : {FSpecialWords.get(), FSpecialCollapseWords.get()})
            if (list && list->RemoveFromLine(Line + 1))
                removed = true;
    }
    if (removed)
        FSpecDeleted = true;
    FLineWords.clear();
    FLineCollapseWords.clear();
}

// ---- brackets ---------------------------------------------------------------------------------

// Line Line was highlighted: its bracket entries are rebuilt.
void TCustomEasyEditSource::RebuildLineBrackets(int Line) {
    const TEasyBracketLists lists{FCurlyBrackets.get(), FRoundBrackets.get(), FSquareBrackets.get(),
                                  FAngleBrackets.get()};
    EasyIndexLineBrackets(lists, Line, FStrings->GetStrView(Line), FSupportedBrackets);
    // Nothing may stay behind the last line (a shorter text was loaded).
    if (Line == FStrings->Count() - 1)
        for (TEasyBracketsList* list : {lists.Curly, lists.Round, lists.Square, lists.Angle})
            if (list)
                list->RemoveFromLine(Line + 1);
}

void TCustomEasyEditSource::IndexBracketLines(int FromLine, int ToLine) {
    const TEasyBracketLists lists{FCurlyBrackets.get(), FRoundBrackets.get(), FSquareBrackets.get(),
                                  FAngleBrackets.get()};
    EasyIndexBracketLines(
        lists, FromLine, ToLine, [this](int Line) { return FStrings->GetStrView(Line); },
        FSupportedBrackets);
    if (ToLine == FStrings->Count() - 1)
        for (TEasyBracketsList* list : {lists.Curly, lists.Round, lists.Square, lists.Angle})
            if (list)
                list->RemoveFromLine(ToLine + 1);
}

TEasyBracketScanSource TCustomEasyEditSource::BracketScanSource() const {
    TEasyBracketScanSource source;
    source.LineCount = FStrings->Count();
    source.LineText = [this](int Line) { return FStrings->Get(Line); };
    // Brackets in comments do not count; those in strings do.
    source.InComment = [this](int Line, int Char) {
        const int pos = GetRealChar(Line, Char) + 1;
        return IsSpellToken(Line, pos) && !IsStringToken(Line, pos, false);
    };
    return source;
}

bool TCustomEasyEditSource::FindCloseBracket(QChar ch, QPoint& APoint) const {
    return EasyScanCloseBracket(BracketScanSource(), ch, APoint);
}

bool TCustomEasyEditSource::FindOpenBracket(QChar ch, QPoint& APoint) const {
    return EasyScanOpenBracket(BracketScanSource(), ch, APoint);
}
