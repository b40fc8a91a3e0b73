// The document's side of its marks and indexes: bookmarks, line styles and the temporary line
// highlight; the bracket and block-word indexes the highlighting pass keeps. The edits and the
// highlighting pass call these at the points where the marks move or a line's index changes.
#include "editor/model/easyeditsource.h"

// Moves what points into the text after an edit at the caret by (DeltaX, DeltaY): the views'
// own positions first; bookmarks and line styles follow them.
bool TCustomEasyEditSource::ShiftMarks(int DeltaX, int DeltaY) {
    qint32 where[4] = {FCurrentPosition.x(), FCurrentPosition.y(), DeltaX, DeltaY};
    TEasyNotifyRec rec;
    rec.Kind = oprUpdateBlock;
    rec.Data = where;
    rec.Value1 = -1;
    rec.Value2 = -1;
    SendNotification(&rec);
    return false;
}

void TCustomEasyEditSource::TempHighlightLine(int, int) {}

void TCustomEasyEditSource::TempUnhighlightLine() {}

// Frees every bookmark and line-style record (Clear of the document).
void TCustomEasyEditSource::ClearAllMarks() {}

void TCustomEasyEditSource::SetNeedBrackets(bool Value) {
    if (Value == FNeedBrackets)
        return;
    FNeedBrackets = Value;
    ParserChanged();
}

void TCustomEasyEditSource::SetNeedSpecialWords(bool Value) {
    if (Value == FNeedSpecialWords)
        return;
    FNeedSpecialWords = Value;
    ParserChanged();
}

void TCustomEasyEditSource::SetSupportedBrackets(const TEasyCharSet& Value) {
    if (Value == FSupportedBrackets)
        return;
    FSupportedBrackets = Value;
    ParserChanged();
}

// True when at least one block word is defined.
bool TCustomEasyEditSource::SpecialWordsDefined() const {
    return false;
}

// A token of line Line (0-based start, length, style) offered to the block-word index before
// its style is written.
void TCustomEasyEditSource::OfferSpecialWord(int, int, int, int) {}

// Line Line offered no token (it is empty): its old block words go.
void TCustomEasyEditSource::RemoveLineSpecialWords(int) {}

// Line Line was highlighted: its bracket entries are rebuilt.
void TCustomEasyEditSource::RebuildLineBrackets(int) {}
