/*
 * Walks a text word by word, looks the words up and stops at unknown ones, reaching the text
 * through a parser interface so that the walk needs no knowledge of the editor. Step pulls
 * characters with MoveNext and GetChar, has the parser select an unknown word and returns. The
 * caller then answers with Ignore, IgnoreAll, Change, ChangeAll or Add before stepping on; the
 * answer moves the parser past the word, and without it the walk would resume inside that word.
 * The parser's column counts characters already passed: at column x, GetChar gives the character
 * at x - 1.
 */
#include "tools/spellcheck.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypainter.h"
#include "shell/spellchecker.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>

TControlParser::~TControlParser() = default;

// The default for parsers that cannot tell kinds of text apart: everything is checked.
bool TControlParser::InCheckedText(int) {
    return true;
}

// ---- the parser over the code editor -----------------------------------------------------------

void TEasyAddictParser::Initialize(QWidget* EditControl) {
    // A widget that is not this editor gives null. The line count is then 0 and loading fails, so
    // a walk ends at its first step.
    FEdit = dynamic_cast<TCustomEasyEdit*>(EditControl);
    FEnd = false;
    FPt = QPoint(0, 0);
    FEndPt = QPoint(0, 0);
    FDirty = true;
    FLength = 0;
    FIndex = -1;
    FLine.clear();
    FCount = FEdit ? FEdit->Lines().Count() : 0;
}

// Brings the cached line in step with FPt and wraps the column at the line's ends. Stepping past
// the end goes to column 0 of the next line, where GetChar gives a null character, which the walk
// treats as a separator. Stepping before the start goes to the previous line, with -1 as a marker
// until that line's length is known.
bool TEasyAddictParser::LoadCurrentLine() {
    if (FPt.y() == FIndex) {
        if (FPt.x() > FLength)
            FPt = QPoint(0, FPt.y() + 1);
        else if (FPt.x() < 0)
            FPt = QPoint(-1, FPt.y() - 1);
    }
    if (FPt.y() == FIndex && !FDirty)
        return true;
    // A line above the first (a walk backward past the start) is no line either.
    const bool result = FEdit && FPt.y() >= 0 && FPt.y() < FCount;
    if (result) {
        FDirty = false;
        // The added space gives the last word of a line a separator on that same line, so the word
        // is finished before the walk moves on.
        FLine = FEdit->Lines().Get(FPt.y()) + u' ';
        FLength = int(FLine.size());
        FIndex = FPt.y();
        FCount = FEdit->Lines().Count();
    }
    if (FPt.x() == -1)
        FPt.setX(FLength - 1);
    return result;
}

QChar TEasyAddictParser::GetChar() {
    if (LoadCurrentLine() && FPt.x() > 0 && FPt.x() <= FLine.size())
        return FLine.at(FPt.x() - 1);
    return QChar(0);
}

void TEasyAddictParser::GetLine(QString& S) {
    S = LoadCurrentLine() ? FLine : QString();
}

// One column beyond the range's end is still allowed, because the walk needs the separator after
// the last word to finish it. With the end at column 3 in "teh cat", column 4 is read and column 5
// stops.
bool TEasyAddictParser::MoveNext() {
    FPt.rx() += 1;
    const bool loaded = LoadCurrentLine();
    if (FEnd && FPt.x() > FEndPt.x() + 1 && FPt.y() >= FEndPt.y())
        return false;
    // Past the end line of a range the walk is over whatever the column.
    if (FEnd && FPt.y() > FEndPt.y())
        return false;
    return loaded;
}

bool TEasyAddictParser::MovePrevious() {
    FPt.rx() -= 1;
    return LoadCurrentLine();
}

// Negative values are raised to 0. An end position turns on the range limit, which stays until
// Initialize clears it.
void TEasyAddictParser::SetPosition(int XPos, int YPos, TPositionType PosType) {
    switch (PosType) {
    case ptCurrent:
        FDirty = true;
        FPt = QPoint(std::max(XPos, 0), std::max(YPos, 0));
        break;
    case ptEnd:
        FEnd = true;
        FEndPt = QPoint(std::max(XPos, 0), std::max(YPos, 0));
        break;
    }
}

void TEasyAddictParser::GetPosition(int& XPos, int& YPos) {
    XPos = FPt.x();
    YPos = FPt.y();
}

void TEasyAddictParser::SelectWord(int Length) {
    if (!FEdit)
        return;
    const int y = FPt.y();
    // Called with the position on the separator after the word. In "teh cat" that is column 4, so
    // Length 3 selects columns 0 to 3 and moves the position back to 1. IgnoreWord and ReplaceWord
    // rely on that step back when they add a length again.
    if (FPt.x() > 0) {
        const int end = FPt.x() - 1;
        const int start = std::max(FPt.x() - Length - 1, 0);
        FEdit->SetCurrentPosition(QPoint(end, y));
        FEdit->SetSelection(QRect(QPoint(start, y), QPoint(end, y)), slStream);
        FPt.rx() -= Length;
        return;
    }
    FEdit->SetCurrentPosition(QPoint(0, y));
    if (y > 0) {
        const int length = int(FEdit->Lines().Get(y - 1).size());
        FEdit->SetSelection(
            QRect(QPoint(std::max(length - Length, 0), y - 1), QPoint(length, y - 1)), slStream);
    }
}

// Works on the selection SelectWord left, which must be measured before the deletion removes it.
// On the range's last line the end shifts with the text: "teh" replaced by "their" moves it by 2.
void TEasyAddictParser::ReplaceWord(const QString& Replacement, int) {
    if (!FEdit)
        return;
    int xs = 0, ys = 0, xe = 0, ye = 0;
    GetSelectionPosition(xs, ys, xe, ye);
    if (FEnd && FPt.y() == FEndPt.y())
        FEndPt.rx() += int(Replacement.size()) - std::abs(xe - xs);
    TCustomEasyEditSource* doc = FEdit->EditSource();
    doc->LockUndo();
    {
        // The guard releases the lock even if the deletion or the insertion throws.
        const auto unlock = qScopeGuard([doc] { doc->UnlockUndo(); });
        FEdit->DeleteBlock();
        doc->InsertString(Replacement);
    }
    FPt.rx() += int(Replacement.size());
    // The line index is unchanged but its text is not, so the cached copy must not be reused.
    FDirty = true;
}

void TEasyAddictParser::IgnoreWord(int) {
    if (!FEdit)
        return;
    int xs = 0, ys = 0, xe = 0, ye = 0;
    GetSelectionPosition(xs, ys, xe, ye);
    // Undoes the step back made by SelectWord: from column 1 with a selection of 3, the position
    // returns to column 4, the separator.
    FPt.rx() += xe - xs;
    TCustomEasyEditSource* doc = FEdit->EditSource();
    TEasySourceUpdate update(*doc, oprOther);
    doc->MarkChanged(0, INT_MAX, FPt.y(), FPt.y(), false);
    doc->InvalidateLines(FPt.y(), FPt.y());
    // Only redrawn: a paragraph change would flag the untouched document as modified.
    doc->IncludeState(csBlockChanged);
}

void TEasyAddictParser::CenterSelection() {
    if (!FEdit)
        return;
    TEasySourceUpdate update(*FEdit->EditSource(), oprNavigate);
    const QPoint caret = FEdit->CurrentPosition();
    // The selection goes with the caret moves: put it back as it was.
    const QRect selection = FEdit->SelRect();
    const TEasySelType kind = FEdit->SelType();
    int xs = 0, ys = 0, xe = 0, ye = 0;
    GetSelectionPosition(xs, ys, xe, ye);
    FEdit->SetCurrentPosition(ys == ye ? QPoint(xs, ys) : QPoint(0, (ys + ye) / 2));
    FEdit->CenterCurrentLine(false);
    FEdit->SetCurrentPosition(caret);
    if (kind != slNone)
        FEdit->SetSelection(selection, kind);
}

void TEasyAddictParser::GetCursorPosition(int& XPos, int& YPos) {
    int xe = 0, ye = 0;
    GetSelectionPosition(XPos, YPos, xe, ye);
}

// Without a selection, start and end are both the caret. QRect keeps its two corners as given, so
// right() minus left() is the number of selected characters, whereas width() would be one more.
void TEasyAddictParser::GetSelectionPosition(int& XPosStart, int& YPosStart, int& XPosEnd,
                                             int& YPosEnd) {
    if (!FEdit) {
        XPosStart = YPosStart = XPosEnd = YPosEnd = 0;
        return;
    }
    if (FEdit->SelType() != slNone) {
        const QRect r = FEdit->SelRect();
        XPosStart = r.left();
        YPosStart = r.top();
        XPosEnd = r.right();
        YPosEnd = r.bottom();
        return;
    }
    const QPoint p = FEdit->CurrentPosition();
    XPosStart = XPosEnd = p.x();
    YPosStart = YPosEnd = p.y();
}

void TEasyAddictParser::GetControlScreenPosition(QRect& ControlPosition) {
    if (!FEdit) {
        ControlPosition = QRect();
        return;
    }
    QWidget* client = FEdit->viewport();
    ControlPosition = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

void TEasyAddictParser::GetSelectionScreenPosition(QRect& SelectionPosition) {
    if (!FEdit) {
        SelectionPosition = QRect();
        return;
    }
    int xs = 0, ys = 0, xe = 0, ye = 0;
    GetSelectionPosition(xs, ys, xe, ye);
    QWidget* client = FEdit->viewport();
    const QPoint topLeft = client->mapToGlobal(FEdit->TextToPixelPoint(QPoint(xs, ys)));
    QPoint bottomRight = client->mapToGlobal(FEdit->TextToPixelPoint(QPoint(xe, ye)));
    // The pixel point is the top of the text line, so a line height is added to take in the last
    // line.
    bottomRight.ry() += FEdit->Painter().GetLineHeight();
    SelectionPosition = QRect(topLeft, bottomRight).normalized();
}

void TEasyAddictParser::UndoLast(int, int, int&) {}

// Must run before SelectWord, while the position is still on the separator: column 4 with Length 3
// gives 1, the first letter counted from 1. Without a parser or spell tokens the whole text is
// checked.
bool TEasyAddictParser::InCheckedText(int Length) {
    const int first = FPt.x() - Length;
    if (!FEdit || first < 1)
        return true;
    TCustomEasyEditSource* doc = FEdit->EditSource();
    if (!doc->Parser() || doc->SpellTokens().isEmpty())
        return true;
    // The highlighting is lazy: the walk reads a line's styles only after it is current.
    doc->ParseToLine(FPt.y());
    return doc->IsSpellToken(FPt.y(), first);
}

// ---- the walk ----------------------------------------------------------------------------------

namespace {

bool IsApostrophe(QChar C) {
    return C == u'\'' || C == QChar(0x2019);
}

bool IsWordLetter(QChar C) {
    return C.isLetter() || C.isMark();
}

} // namespace

TSpellCheckWalk::TSpellCheckWalk(TControlParser& Parser, TSpellChecker& Spell)
    : FParser(Parser), FSpell(Spell) {}

// Ignored words are tested before the cache, so IgnoreAll takes effect although the word already
// has a negative verdict stored.
bool TSpellCheckWalk::Known(const QString& Word) {
    if (FIgnored.contains(Word))
        return true;
    const auto it = FVerdicts.constFind(Word);
    if (it != FVerdicts.constEnd())
        return *it;
    const bool known = IsWordCorrect(FSpell, Word);
    FVerdicts.insert(Word, known);
    return known;
}

bool TSpellCheckWalk::FindNext() {
    TWalkStep step;
    while ((step = Step(INT_MAX)) == TWalkStep::Paused) {
    }
    return step == TWalkStep::Found;
}

// Collects letters and digits until a separator, then judges the word. Known words, words with
// digits and text not meant for checking are passed over, and a word with a ChangeAll entry is
// replaced without stopping. MaxChars lets a caller do the walk in slices; a word in progress is
// finished first, so a slice may run over.
TWalkStep TSpellCheckWalk::Step(int MaxChars) {
    FWord.clear();
    QString word;
    bool digits = false;
    int chars = 0;
    while (true) {
        // A pause only between words: the walk goes on from the parser's position.
        if (word.isEmpty() && chars >= MaxChars)
            return TWalkStep::Paused;
        if (!FParser.MoveNext())
            break;
        ++chars;
        const QChar c = FParser.GetChar();
        if (IsWordLetter(c) || c.isDigit()) {
            digits = digits || c.isDigit();
            word += c;
            continue;
        }
        // An apostrophe belongs to a word only between two letters: "don't", not "'quoted'".
        if (IsApostrophe(c) && !word.isEmpty() && IsWordLetter(word.back())) {
            word += c;
            continue;
        }
        int trailing = 0;
        // In "'dogs' " the closing apostrophe was taken in as if more letters might follow. It is
        // cut off here and the parser steps back by one, so the selection covers just "dogs".
        while (trailing < word.size() && IsApostrophe(word.at(word.size() - 1 - trailing)))
            ++trailing;
        if (trailing > 0) {
            // The apostrophes ended the word: the walk stands after its last letter again, and
            // reads them once more as what they are, separators.
            word.chop(trailing);
            for (int i = 0; i < trailing; ++i)
                FParser.MovePrevious();
        }
        if (word.isEmpty())
            continue;
        const QString w = word;
        const bool skip = digits;
        word.clear();
        digits = false;
        if (skip || !FParser.InCheckedText(int(w.size())))
            continue;
        ++FWordsChecked;
        if (Known(w))
            continue;
        // The selection comes before the lookup because both outcomes need it: ReplaceWord
        // replaces it, and a found word is shown by it.
        FParser.SelectWord(int(w.size()));
        const auto change = FChangeAll.constFind(w);
        if (change != FChangeAll.constEnd()) {
            FParser.ReplaceWord(*change, 0);
            ++FReplacements;
            continue;
        }
        FWord = w;
        return TWalkStep::Found;
    }
    return TWalkStep::End;
}

QStringList TSpellCheckWalk::Suggestions() const {
    return FWord.isEmpty() ? QStringList() : FSpell.Suggestions(FWord);
}

void TSpellCheckWalk::Ignore() {
    FParser.IgnoreWord(0);
}

void TSpellCheckWalk::IgnoreAll() {
    FIgnored.insert(FWord);
    FParser.IgnoreWord(0);
}

// An unchanged word is passed over like an ignored one, so the document is not edited and the
// count of replacements stays true.
void TSpellCheckWalk::Change(const QString& Replacement) {
    if (Replacement == FWord) {
        FParser.IgnoreWord(0);
        return;
    }
    FParser.ReplaceWord(Replacement, 0);
    ++FReplacements;
}

// The pair is stored for later occurrences, which Step replaces itself; the present one is
// replaced here.
void TSpellCheckWalk::ChangeAll(const QString& Replacement) {
    if (Replacement != FWord)
        FChangeAll.insert(FWord, Replacement);
    Change(Replacement);
}

// On failure the word stays selected and unanswered, so the caller can still choose another
// answer. On success the stored negative verdict has to be overwritten, or the next occurrence
// would stop the walk again.
bool TSpellCheckWalk::Add(QString* Error) {
    if (!FSpell.AddWord(FWord, Error))
        return false;
    FWordsAdded = true;
    FVerdicts.insert(FWord, true);
    FParser.IgnoreWord(0);
    return true;
}
