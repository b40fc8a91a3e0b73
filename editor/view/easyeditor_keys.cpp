// Key commands of the editor control: the key path from Qt's key and input-method events to the
// key list and to typed text, caret movement, deleting and inserting, Enter, Tab and Escape,
// undo and redo, bookmarks and the replay of recorded macro operations. Every caret move ends
// in the document's caret operations, which clamp it and tell every view.
#include "editor/view/easyeditor.h"

#include "editor/view/easykeymap.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>

namespace EasyKeyCommands {

constexpr char16_t ObjectChar = 1; // an embedded object: word movement stops on it

// Only the space and the tab count as blanks here; other control characters and wider Unicode
// spaces are ordinary characters to the word movement unless the delimiter set holds them.
bool IsBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

// The character classes of word-part movement.
bool IsPartPunctuation(char16_t C) {
    // The gaps in the ranges matter: the apostrophe (39), the underscore (95), the backquote (96)
    // and the tilde (126) are not punctuation here. NextWordEnd adds the apostrophe itself when it
    // builds its delimiter set.
    return (C >= 33 && C <= 38) || (C >= 40 && C <= 47) || (C >= 58 && C <= 64) ||
           (C >= 91 && C <= 94) || (C >= 123 && C <= 125);
}
bool IsPartWhite(char16_t C) {
    // Code 1 is left out of the range, so an embedded object is not taken for white space and
    // skipped.
    return C == 0 || (C >= 2 && C <= 32);
}

// The length of S without its trailing characters up to code 32 (an object is kept).
int LengthWithoutTrail(const QString& S) {
    int n = int(S.size());
    while (n > 0 && S[n - 1].unicode() <= 32 && S[n - 1].unicode() != ObjectChar)
        --n;
    return n;
}

// Word right within a line from column X (below the line's length): over the word or the run
// of delimiters at X, then over blanks. Legacy: over blanks, then the word, and only when no
// word character was passed, over delimiters.
int WordRightInLine(const QString& S, int X, const TEasyCharSet& Delims, bool Legacy) {
    // With blanks among the delimiters, "foo  bar" from column 0 gives 5, the start of the next
    // word. The legacy movement gives 3, the end of the word, and from 3 it passes the blanks and
    // the word and gives 8.
    const int len = int(S.size());
    auto delim = [&](int I) { return IsCharInSet(S[I], Delims); };
    int p = X;
    if (Legacy) {
        while (p < len && IsBlank(S[p]))
            ++p;
        const int start = p;
        while (p < len && !delim(p) && !IsBlank(S[p])) {
            // An object is a word of its own: it is stepped over when the movement starts on it,
            // otherwise the movement ends in front of it.
            if (S[p] == ObjectChar) {
                if (p == start)
                    ++p;
                break;
            }
            ++p;
        }
        if (p == start)
            while (p < len && delim(p) && !IsBlank(S[p]))
                ++p;
        return p;
    }
    // S[p] is read without a length test, which is why the caller must pass a column inside the
    // text. If X is on a blank that is also a delimiter, the first loop ends at once and the blank
    // loop at the end does the moving.
    if (delim(p)) {
        while (p < len && delim(p) && !IsBlank(S[p]))
            ++p;
    } else {
        // Blanks are not tested apart here: the word ends at one only because the delimiter set
        // contains it.
        while (p < len && !delim(p)) {
            if (S[p] == ObjectChar) {
                if (p == X)
                    ++p;
                break;
            }
            ++p;
        }
    }
    while (p < len && IsBlank(S[p]))
        ++p;
    return p;
}

// Word left within a line from column P (1..length, the character before it not a blank):
// over the run of delimiters without blanks or of word characters before it. Legacy: over
// the word only.
int WordLeftInLine(const QString& S, int P, const TEasyCharSet& Delims, bool Legacy) {
    // The legacy movement treats blanks as delimiters even when the set does not hold them, so the
    // word always ends at a blank.
    auto delim = [&](int I) { return IsCharInSet(S[I], Delims) || (Legacy && IsBlank(S[I])); };
    const int start = P;
    // The character before P decides which kind of run is passed, so P must be at least 1. In "a
    // ++b" from column 4 it is a plus sign and the result is 2, the start of the run.
    const bool delimRun = !Legacy && delim(P - 1);
    while (P > 0) {
        const QChar c = S[P - 1];
        if (c == ObjectChar) {
            if (P == start)
                --P;
            break;
        }
        // A delimiter run ends at a blank or at a word character; a word run ends at any
        // delimiter.
        if (delimRun ? !(delim(P - 1) && !IsBlank(c)) : delim(P - 1))
            break;
        --P;
    }
    return P;
}

// Code points of S from index From on that Count code points take (a surrogate pair is one).
int UnitsOfCodePoints(const QString& S, int From, int Count) {
    // The count stops at the end of S, so the result never reaches past the text and is 0 when
    // From is already there. For a surrogate pair followed by "a", two code points from index 0
    // give 3 units. A high surrogate without its partner counts as one unit.
    int i = From;
    for (int n = 0; n < Count && i < S.size(); ++n)
        i += (S[i].isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) ? 2 : 1;
    return i - From;
}

int CodePoints(const QString& S) {
    return int(S.toUcs4().size());
}

} // namespace EasyKeyCommands

// ---- the key map --------------------------------------------------------------------------------

void TCustomEasyEdit::SetKeyMapping(TEasyKeyMapping Value) {
    if (Value == FKeyMapping)
        return;
    // The new list replaces the old entries, and a prefix still waiting is dropped with them: its
    // state number belongs to the old list and could match an unrelated entry of the new one.
    FKeyMapping = Value;
    EasyFillKeyMap(*FKeys, Value);
    FKeyState = 0;
}

// ---- the key path -------------------------------------------------------------------------------

bool TCustomEasyEdit::TakesSecondKey(quint16 Key, int Shift) {
    // This only looks the key up and runs no command. A modifier or an unknown key returns before
    // the lookup and leaves the prefix waiting.
    if (FKeyState == 0 || Key == vkNone || EasyIsModifierKey(Key))
        return false;
    if (FKeys->FindKeyData(Key, Shift, qint8(FKeyState & 0xFF)))
        return true;
    // A real key that does not complete the prefix ends it, just as a miss in KeyDown does.
    FKeyState = 0;
    return false;
}

bool TCustomEasyEdit::KeyDown(quint16 Key, int Shift) {
    // The result tells keyPressEvent whether the key is used up: after false it may still type the
    // key's text. FKeyProcessed is cleared first so that each early return leaves it false.
    FKeyProcessed = false;
    // A shift key alone is no key: Ctrl+K, then Ctrl pressed again for Ctrl+B, keeps the
    // prefix waiting.
    if (EasyIsModifierKey(Key))
        return false;
    // KeyUp reads FLastKey to decide on auto-correction, so the character of an earlier key must
    // not survive into this one.
    FLastKey = QChar();
    if (Key == vkNone) {
        FKeyState = 0;
        return false;
    }
    // When the editor does not want Enter or Tab, the plain key is left to the surrounding window.
    // With Ctrl held it still reaches the editor and is looked up as the plain key, because all
    // the shift flags are cleared.
    if ((Key == vkReturn && !FWantReturns) || (Key == vkTab && !FWantTabs)) {
        if (!(Shift & ssCtrlFlag))
            return false;
        Shift = 0;
    }
    ActivateForEdit();
    const qint8 state = qint8(FKeyState & 0xFF);
    // The entry is looked up before the selection is handled, because the test below needs to know
    // whether the arrow key belongs to the waiting prefix state.
    const TEasyKeyData* found = FKeys->FindKeyData(Key, Shift, state);
    // A prefix state with arrow keys of its own (a marking mode) extends the selection with
    // them: they are not taken to the selection's ends.
    const bool ownEntry = found && state != 0 && found->ActiveState == state;
    if (FSelType == slStream && SelAvail() && (Key == vkLeft || Key == vkRight) &&
        !(Shift & ssShiftFlag) && !ownEntry) {
        // Left and Right first take the caret to the selection's start or end.
        const QPoint to =
            Key == vkLeft ? FSelRect.topLeft() : QPoint(FSelRect.right(), FSelRect.bottom());
        SetSelType(slNone);
        FVertNavigateFlag = false;
        JumpCaret(to.x(), to.y());
        // The arrow key is used up by leaving the selection, so a waiting prefix ends here and the
        // entry found for the key is not run.
        FKeyState = 0;
        FKeyProcessed = true;
        return true;
    }
    if (!found) {
        FKeyState = 0;
        return false;
    }
    // The command may change the key list (a new key map): it runs on a copy of the entry.
    const TEasyKeyData entry = *found;
    FKeyProcessed = true;
    // The next state is set before the command runs, so a command that changes FKeyState has the
    // last word. An entry without an action does nothing but set this state, which is how the
    // first key of a two-key command starts the wait.
    FKeyState = entry.LeaveState;
    if (Key == vkTab || Key == vkReturn) {
        // The position is taken before the command runs, since Enter moves the caret to another
        // line while KeyUp must check the word that stood before the key.
        FLastKey = Key == vkTab ? u'\t' : u'\r';
        FLastKeyAt = CurrentPosition();
    }
    if (entry.ActionCode)
        (this->*entry.ActionCode)(entry.Param);
    return true;
}

// The key is offered in a fixed order: completion list, incremental search, OnKeyDown, the key
// list in KeyDown, OnKeyPress, and last InsertTypedText. The first one that takes it ends the
// path, and a key nobody takes is ignored so that Qt offers it to the parent widget.
void TCustomEasyEdit::keyPressEvent(QKeyEvent* Event) {
    // An open completion list takes the keys first; the completion short-cut is swallowed.
    if (PopupKeyPress(Event))
        return;
    const TEasyKeyStroke k = EasyKeyStroke(*Event);
    const QString text = EasyTypedText(*Event);
    const QPoint caret = CurrentPosition();
    // The caret and the revision from before the key let finish tell whether the command changed
    // anything.
    const quint64 revision = Lines().Revision();
    // An incremental search takes the text typed, Backspace and Escape.
    if (FKeyState == 0 && IncrementalSearchKey(k.Key, k.Shift, text)) {
        Event->accept();
        return;
    }
    // The pointer is valid only while Qt delivers the event. The rollback restores the former
    // value on each return, also when a command causes a nested key event.
    QScopedValueRollback<const QKeyEvent*> current(FCurrentKeyEvent, Event);
    const auto finish = [&] {
        Event->accept();
        // The view scrolls to the caret only after a real change. Without this test a command that
        // moves the window alone, such as codes 49 and 50 of Navigate, would be pulled back to the
        // caret at once.
        if (CurrentPosition() != caret || Lines().Revision() != revision) {
            EnsureCaretVisible();
            if (hasFocus())
                QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
        }
    };
    // The host first: it may take the key over or change it. A changed key types nothing. A
    // key without a code that types text reaches it as vkNoCode.
    quint16 key = k.Key;
    if (OnKeyDown && !EasyIsModifierKey(key) && (key != vkNone || !text.isEmpty())) {
        const quint16 asked = key == vkNone ? quint16(vkNoCode) : key;
        quint16 answer = asked;
        OnKeyDown(this, answer, k.Shift);
        if (answer == 0) {
            FKeyProcessed = false;
            finish();
            return;
        }
        if (answer != asked)
            key = answer;
    }
    QString typed = key == k.Key ? text : QString();
    bool done = false;
    // AltGr characters are typed although Ctrl and Alt look held, unless a two-key command
    // waits for its second key.
    if (!typed.isEmpty() && EasyAltGrText(*Event) && FKeyState == 0)
        FKeyProcessed = false;
    else
        done = KeyDown(key, k.Shift);
    // A miss in KeyDown has already cleared the prefix, so a second key that matches no entry
    // still types its text. The state test keeps text out of the document in the cases where
    // KeyDown returns early and leaves the prefix waiting.
    if (!done && !typed.isEmpty() && FKeyState == 0 && !ReadOnly()) {
        // The character the key types goes to the host first, too.
        if (OnKeyPress && typed.size() == 1) {
            // The host's handler works on one QChar, so a surrogate pair or a longer text goes
            // past it. The handler may replace the character or set it to null, which drops the
            // key without typing.
            QChar ch = typed.front();
            OnKeyPress(this, ch);
            if (ch.isNull()) {
                finish();
                return;
            }
            typed = QString(ch);
        }
        StopAutoCompleteTimer();
        StopHintTimer();
        if (!FKeepHint)
            HidePopupHint();
        InsertTypedText(typed);
        // KeyDown cleared FLastKey at its start, so it is set again after the insertion. KeyUp
        // uses it together with FLastKeyAt, which InsertTypedText has set to the position before
        // the text.
        FLastKey = typed.back();
        AfterTypedChar(typed.back());
        done = true;
    }
    if (!done) {
        Event->ignore();
        return;
    }
    finish();
}

bool TCustomEasyEdit::event(QEvent* Event) {
    // Qt sends this event before it tries short-cuts; accepting it makes the key arrive as an
    // ordinary key press. The list is only searched here, and the command runs later from
    // keyPressEvent.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const TEasyKeyStroke k = EasyKeyStroke(*key);
        // The second key of a two-key command and the editor's Alt keys come before the menus'
        // short-cuts, and so does text typed with AltGr.
        const bool listed = (FKeyState != 0 || (k.Shift & ssAltFlag)) && k.Key != vkNone &&
                            !EasyIsModifierKey(k.Key) &&
                            FKeys->FindKeyData(k.Key, k.Shift, qint8(FKeyState & 0xFF));
        if (listed || (EasyAltGrText(*key) && FKeyState == 0 && !ReadOnly())) {
            Event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(Event);
}

// Qt asks this before it handles Tab as a focus change. False keeps the focus here and lets the
// key go on to keyPressEvent.
bool TCustomEasyEdit::focusNextPrevChild(bool Next) {
    // Tab and Shift+Tab are the editor's own keys while it wants tabs.
    if (FWantTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(Next);
}

void TCustomEasyEdit::KeyPressChar(QChar Key) {
    // Control characters and DEL are dropped, so they cannot get into the text this way. The rest
    // goes straight to InsertTypedText without asking OnKeyPress.
    if (Key.unicode() < 32 || Key.unicode() == 127)
        return;
    InsertTypedText(QString(Key));
}

void TCustomEasyEdit::InsertTypedText(const QString& Text) {
    if (Text.isEmpty())
        return;
    ActivateForEdit();
    TCustomEasyEditSource* doc = EditSource();
    // The bracket lasts until the method returns, so that removing the selection, overwriting,
    // inserting and moving the caret fall into one source update.
    TEasySourceUpdate update(*doc, oprInsert);
    // The macro gets one record with the text and the caret position. The state is then changed,
    // so code that records only in csRecordingMacro adds nothing for the steps below, and a replay
    // does not repeat them on top of the text.
    const bool recording = doc->MacroState() == csRecordingMacro;
    if (recording) {
        TEasyUndoPayload payload;
        payload.Rec.AString = Text;
        payload.Rec.Pt = doc->CurrentPosition();
        doc->AddMacroRecord(oprKeyPressDoInsertString, std::move(payload), 0);
        doc->SetMacroState(csRecordingMacroWaitingString);
    }
    const auto restore = qScopeGuard([&] {
        if (recording)
            doc->SetMacroState(csRecordingMacro);
    });
    // The selection goes first, because its removal changes the caret and the line that the
    // overwrite step reads.
    if (NeedDeleteBlock())
        ProcessBlock(25);
    if (Overwrite()) {
        // As many characters as the text has, a surrogate pair counting as one: never half
        // of a pair.
        const QPoint c = doc->CurrentPosition();
        // Typing "x" over a surrogate pair removes two units, and typing a pair over "ab" removes
        // only the "a". At or past the end of the line there is nothing to overwrite.
        const QString line = Lines().Get(c.y());
        if (c.x() < line.size())
            doc->DeleteString(
                EasyKeyCommands::UnitsOfCodePoints(line, c.x(), EasyKeyCommands::CodePoints(Text)));
    }
    // Taken after the deletions and before the insertion, this is the column where the word before
    // the typed text ends. AutoCorrectWord accepts a word only if it ends exactly here.
    FLastKeyAt = doc->CurrentPosition();
    doc->InsertString(Text, true);
    // The caret is moved on separately, by the length of the text in UTF-16 units rather than in
    // code points.
    doc->Navigate(int(Text.size()), 0);
    FVertNavigateFlag = false;
}

void TCustomEasyEdit::inputMethodEvent(QInputMethodEvent* Event) {
    // The preedit rectangle hangs on the caret, so it is taken before the commit moves the caret.
    // The old window position is kept to see later whether the view scrolled.
    const QRect oldPreedit = PreeditRect();
    const int oldLine = FWindowLine;
    const int oldChar = FWindowChar;
    const QString commit = Event->commitString();
    if (!ReadOnly() && (!commit.isEmpty() || Event->replacementLength() > 0)) {
        ActivateForEdit();
        // Committed text does not come through KeyDown, so a waiting prefix has to be ended here.
        FKeyState = 0;
        TCustomEasyEditSource* doc = EditSource();
        TEasySourceUpdate update(*doc, oprInsert);
        if (Event->replacementLength() > 0) {
            // The input method takes back characters around the caret on its line.
            const QPoint c = CurrentPosition();
            // The event counts characters of the stored line, while the caret counts columns. The
            // range is worked out in characters and turned back into columns for the deletion:
            // with the caret at character 5, a start of -3 and a length of 3 cover characters 2 to
            // 5.
            const QString line = Lines().GetStr(c.y());
            const qsizetype at = doc->GetRealChar(c.y(), c.x());
            // Both ends are clamped, so a range that reaches over the start or the end of the line
            // shrinks to what the line holds.
            const qsizetype from =
                std::clamp<qsizetype>(at + Event->replacementStart(), 0, line.size());
            const qsizetype to =
                std::clamp<qsizetype>(from + Event->replacementLength(), from, line.size());
            const int fromCol = doc->GetRelativeChar(c.y(), int(from));
            const int toCol = doc->GetRelativeChar(c.y(), int(to));
            if (toCol > fromCol) {
                JumpCaret(fromCol, c.y());
                doc->DeleteString(toCol - fromCol);
            }
        }
        // An empty commit returns at once there, so an event that only replaces text ends with the
        // deletion.
        InsertTypedText(commit);
    }
    Event->accept();
    // The text being composed is the view's alone: it goes with a commit or a cancel (an empty
    // composition).
    const QString preedit = ReadOnly() ? QString() : Event->preeditString();
    const bool preeditChanged = preedit != FPreeditText;
    FPreeditText = preedit;
    if (preeditChanged)
        viewport()->update(oldPreedit);
    EnsureCaretVisible();
    // After a scroll the old rectangle no longer lies where it was painted, so the whole viewport
    // is repainted. Otherwise the old and the new rectangle are enough.
    if (FWindowLine != oldLine || FWindowChar != oldChar)
        viewport()->update();
    else if (preeditChanged)
        viewport()->update(PreeditRect());
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QRect TCustomEasyEdit::PreeditRect() const {
    if (FPreeditText.isEmpty())
        return QRect();
    const QPoint p = TextToPixelPoint(CurrentPosition(), FLineEnd.FPos);
    // INT_MAX in either coordinate means the caret has no pixel position. The empty rectangle
    // makes PaintPreedit return without drawing.
    if (p.x() == INT_MAX || p.y() == INT_MAX)
        return QRect();
    // The width comes from the same font that PaintPreedit sets; if the two differed, the
    // background and the underline would not fit the text.
    const int w = QFontMetrics(font()).horizontalAdvance(FPreeditText);
    return QRect(p.x(), p.y(), std::max(w, 1), FPainter->GetDefaultLineHeight());
}

void TCustomEasyEdit::PaintPreedit(QPainter& P, const QRegion& Region) {
    const QRect r = PreeditRect();
    if (r.isEmpty() || !Region.intersects(r))
        return;
    const QPalette& pal = palette();
    const int left = FPageType == ptPageLayout ? GetRulerLeft() : GetTextLeft();
    P.save();
    P.setClipRegion(Region);
    // A QRect made from two points includes both corners, hence the subtraction of 1 on the right
    // and at the bottom. The clip keeps a long composition out of the ruler and the margins.
    P.setClipRect(
        QRect(QPoint(left, GetRulerTop()), QPoint(GetTextRight() - 1, viewport()->height() - 1)),
        Qt::IntersectClip);
    // The composed text is not in the document, so the line does not make room for it. The fill
    // covers the characters underneath before the text is drawn.
    P.fillRect(r, EasyToQColor(CurrentBackColor(), &pal));
    P.setFont(font());
    P.setPen(pal.color(QPalette::Text));
    P.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FPreeditText);
    P.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    P.restore();
}

QVariant TCustomEasyEdit::inputMethodQuery(Qt::InputMethodQuery Query) const {
    const QPoint caret = CurrentPosition();
    switch (Query) {
    case Qt::ImEnabled:
        return !ReadOnly();
    case Qt::ImCursorRectangle: {
        // In this widget's coordinates: the candidate window opens at the caret.
        const QPoint p = TextToPixelPoint(caret, FLineEnd.FPos);
        if (p.x() == INT_MAX || p.y() == INT_MAX)
            return QRect();
        const QSize size(std::max(FPainter->GetCaretSize().width(), 1),
                         FPainter->GetDefaultLineHeight());
        // TextToPixelPoint works in viewport coordinates, so the viewport's offset within the
        // widget is added.
        return QRect(p + viewport()->geometry().topLeft(), size);
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
        // Cursor and anchor are the same, in line with the empty current selection reported below.
        // The index counts in the string given as surrounding text and is limited to its length,
        // since the caret may stand past the end of the line.
        const int n = int(Lines().GetStr(caret.y()).size());
        return std::min(EditSource()->GetRealChar(caret.y(), caret.x()), n);
    }
    case Qt::ImSurroundingText:
        return Lines().GetStr(caret.y());
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(Query);
    }
}

// ---- helpers ------------------------------------------------------------------------------------

void TCustomEasyEdit::JumpCaret(int Char, int Line) {
    // At a wrap one text position can be shown at the end of a row or at the start of the next.
    // Jumps made here choose the next row; LineEnd and MoveCaret need the other side, so they set
    // the flag themselves and call JumpTo directly.
    FLineEnd.FPos = false;
    EditSource()->JumpTo(Char, Line);
}

void TCustomEasyEdit::Deselect() {
    // DeleteToNavigation raises FSelUpdateCount so that the moves it makes through Navigate do not
    // clear the selection here.
    if (FOptions.Contains(eoPersistentBlocks) || FSelUpdateCount > 0 || FSelType == slNone)
        return;
    SetSelType(slNone);
}

// ---- navigation ---------------------------------------------------------------------------------

void TCustomEasyEdit::Navigate(quint8 Code) {
    ActivateForEdit();
    TCustomEasyEditSource* doc = EditSource();
    // The code itself is recorded, and ExecuteMacroOperation plays it back through this same
    // method. Inside DeleteStr the state is a different one, so the move that measures a deletion
    // is not recorded as well.
    if (doc->MacroState() == csRecordingMacro)
        doc->AddMacroRecordEx2(oprMacroNavigating, Code, 0);
    // In page layout the window position counts pixels, so one step is a line height there and one
    // row elsewhere.
    const int rowStep = FPageType == ptPageLayout ? FPainter->GetDefaultLineHeight() : 1;
    switch (Code) {
    case 0:
    case 1:
        // With the caret hidden, the arrow keys scroll the window and leave the caret where it is.
        if (FHideCaret)
            SetWindowLine(FWindowLine + (Code == 0 ? -rowStep : rowStep));
        else
            MoveCaret(0, Code == 0 ? -1 : 1);
        break;
    case 2:
    case 3: {
        FVertNavigateFlag = false;
        if (FHideCaret) {
            SetWindowChar(FWindowChar + (Code == 2 ? -1 : 1));
            break;
        }
        if (Code == 2)
            doc->MoveLeft();
        else
            doc->MoveRight();
        // Never between the two halves of a surrogate pair.
        const QPoint c = doc->CurrentPosition();
        const QString s = Lines().Get(c.y());
        // With a pair at columns 4 and 5, a move right from 4 lands on 5 and is repeated to 6; a
        // move left from 6 also lands on 5 and is repeated to 4.
        if (c.x() > 0 && c.x() < s.size() && s[c.x()].isLowSurrogate() &&
            s[c.x() - 1].isHighSurrogate()) {
            if (Code == 2)
                doc->MoveLeft();
            else
                doc->MoveRight();
        }
        break;
    }
    case 4:
    case 5:
        MovePage(Code == 4);
        break;
    case 8:
    case 9:
        if (FHideCaret)
            SetWindowChar(FWindowChar + (Code == 8 ? -1 : 1));
        else if (Code == 8)
            WordLeft();
        else
            WordRight();
        break;
    case 10:
        LineStart();
        break;
    case 11:
    case 73:
        LineEnd(Code == 73);
        break;
    case 12:
    case 13: {
        FVertNavigateFlag = false;
        const QPoint c = CurrentPosition();
        doc->PlaceNavigateBackMark(c.y(), c.x(), c, true);
        if (Code == 12) {
            JumpCaret(0, 0);
        } else {
            // An empty text has no last line, so the line number is held at 0.
            const int last = std::max(LineCount() - 1, 0);
            JumpCaret(int(Lines().Get(last).size()), last);
        }
        break;
    }
    case 14:
    case 15:
        WindowEdge(Code == 15);
        break;
    case 42:
    case 43:
        if (SelAvail()) {
            const int l = FSelRect.left(), r = FSelRect.right();
            if (Code == 42)
                JumpCaret(FSelType == slBlock ? std::min(l, r) : l, FSelRect.top());
            else
                JumpCaret(FSelType == slBlock ? std::max(l, r) : r, FSelRect.bottom());
        }
        break;
    case 49:
    case 50:
        SetWindowLine(FWindowLine + (Code == 49 ? -rowStep : rowStep));
        break;
    case 52:
        CenterCurrentLine(false);
        break;
    case 67:
        NextWordEnd();
        break;
    default: // 61 and 62 (the keys of the brackets) and unknown codes: nothing
        break;
    }
}

void TCustomEasyEdit::LineStart() {
    FVertNavigateFlag = false;
    const QPoint c = CurrentPosition();
    int col = 0;
    if (FWordWrap) {
        // The start of the display row that holds the caret.
        const QPoint d = FWrapList->PointToWrapPoint(c, FLineEnd.FPos);
        const int index = FWrapList->IndexFromWrapPoint(QPoint(0, d.y()));
        // If the row is not found or belongs to another line, the column stays 0, the start of the
        // text line.
        if (index >= 0 && (*FWrapList)[index].Line == c.y())
            col = (*FWrapList)[index].StartChar;
    }
    JumpCaret(col, c.y());
    Deselect();
    if (FHideCaret)
        SetWindowChar(0);
}

void TCustomEasyEdit::LineEnd(bool WithBlanks) {
    FVertNavigateFlag = false;
    TCustomEasyEditSource* doc = EditSource();
    const QPoint c = CurrentPosition();
    const QString s = Lines().Get(c.y());
    // For "ab" followed by two blanks this gives 2, or 4 when the blanks are asked for or the
    // document keeps them.
    int col = WithBlanks || doc->Options().Contains(srLeaveTrailSpaces)
                  ? int(s.size())
                  : EasyKeyCommands::LengthWithoutTrail(s);
    {
        QScopedValueRollback<int> keep(FEndOfLineUpdateCount, FEndOfLineUpdateCount + 1);
        bool rowEnd = false;
        if (FWordWrap) {
            // The end of the display row that holds the caret, on the upper side of the wrap.
            const QPoint d = FWrapList->PointToWrapPoint(c, FLineEnd.FPos);
            const int index = FWrapList->IndexFromWrapPoint(QPoint(0, d.y()));
            // An EndChar of INT_MAX sets no limit to the row. With 120 characters wrapped at 80, a
            // caret at 30 goes to 80 and stays on the upper row, while one at 100 goes to 120.
            if (index >= 0 && (*FWrapList)[index].Line == c.y() &&
                (*FWrapList)[index].EndChar != INT_MAX && (*FWrapList)[index].EndChar < col) {
                col = (*FWrapList)[index].EndChar;
                rowEnd = true;
            }
        }
        FLineEnd.FPos = rowEnd;
        // JumpCaret would clear the FLineEnd.FPos just set and show the caret at the start of the
        // next row.
        doc->JumpTo(col, c.y());
    }
    Deselect();
}

void TCustomEasyEdit::WordLeft() {
    TCustomEasyEditSource* doc = EditSource();
    const QPoint c = CurrentPosition();
    const bool legacy = FOptions2.Contains(eoLegacyWordNavigate);
    const QString s = Lines().Get(c.y());
    const TEasyCharSet& delims = doc->Delimiters();
    auto skipped = [&](int I) {
        return EasyKeyCommands::IsBlank(s[I]) || (legacy && IsCharInSet(s[I], delims));
    };
    // The caret may stand past the end of the text, so the search starts at the last character at
    // most. In "foo bar" with two blanks behind it, column 9 first goes back to 7 and then over
    // the word to 4.
    int p = std::min(c.x(), int(s.size()));
    while (p > 0 && skipped(p - 1))
        --p;
    FVertNavigateFlag = false;
    if (p > 0) {
        JumpCaret(EasyKeyCommands::WordLeftInLine(s, p, delims, legacy), c.y());
        return;
    }
    // To the end of a line above: its text without trailing blanks. Lines that end up at
    // column 0 are passed (only one line up with the legacy movement).
    const bool keepTrail = doc->Options().Contains(srLeaveTrailSpaces);
    int line = c.y();
    int col = 0;
    while (line > 0) {
        --line;
        const QString t = Lines().Get(line);
        col = keepTrail ? int(t.size()) : EasyKeyCommands::LengthWithoutTrail(t);
        if (legacy || col > 0)
            break;
    }
    JumpCaret(col, line);
}

void TCustomEasyEdit::WordRight() {
    TCustomEasyEditSource* doc = EditSource();
    const QPoint c = CurrentPosition();
    const bool legacy = FOptions2.Contains(eoLegacyWordNavigate);
    const QString s = Lines().Get(c.y());
    FVertNavigateFlag = false;
    if (c.x() < s.size()) {
        JumpCaret(EasyKeyCommands::WordRightInLine(s, c.x(), doc->Delimiters(), legacy), c.y());
        return;
    }
    const int count = LineCount();
    // At the end of the last line there is no next word, so the caret stays.
    if (c.y() + 1 >= count)
        return;
    int line = c.y() + 1;
    if (legacy) {
        JumpCaret(0, line);
        return;
    }
    // Empty lines are passed; the caret lands on the first non-blank column.
    while (Lines().Get(line).isEmpty() && line < count - 1)
        ++line;
    const QString t = Lines().Get(line);
    int col = 0;
    while (col < t.size() && EasyKeyCommands::IsBlank(t[col]))
        ++col;
    JumpCaret(col, line);
}

void TCustomEasyEdit::NextWordEnd() {
    FVertNavigateFlag = false;
    TCustomEasyEditSource* doc = EditSource();
    TEasySourceUpdate update(*doc, oprNavigate);
    const TEasyCharSet saved = doc->Delimiters();
    // The delimiters are document state that other code reads, so the guard restores them on
    // return. It is declared after the update and therefore runs before the update ends.
    const auto restore = qScopeGuard([&] { doc->SetDelimiters(saved); });
    TEasyCharSet white;
    TEasyCharSet parts;
    for (int i = 0; i < 256; ++i) {
        if (EasyKeyCommands::IsPartWhite(char16_t(i)))
            white.set(i);
        if (EasyKeyCommands::IsPartWhite(char16_t(i)) ||
            EasyKeyCommands::IsPartPunctuation(char16_t(i)) || i == '\'')
            parts.set(i);
    }
    doc->SetDelimiters(parts);
    const QPoint c = CurrentPosition();
    const int x = c.x();
    const QString s = Lines().Get(c.y());
    const int len = int(s.size());
    int target = -1;
    if (x < len && EasyKeyCommands::IsPartPunctuation(s[x].unicode())) {
        target = x + 1;
    } else if (x < len && EasyKeyCommands::IsPartWhite(s[x].unicode())) {
        // The run of white space is left at its end or at the last character of the line: "a",
        // three blanks and "b" from column 1 give 4, but without the "b" the result is 3.
        int p = x + 1;
        while (p < len && EasyKeyCommands::IsPartWhite(s[p].unicode()) && p + 1 < len)
            ++p;
        target = p;
    } else {
        int b = 0;
        int e = 0;
        doc->GetWord(c, b, e, wsWordAndSpace);
        // GetWord counts from 1, so b - 1 is the column where the word starts and e is the column
        // just behind its last character. A word starting to the right of the caret is the target
        // first; otherwise its end is.
        if (b > 0 && b > x + 1) {
            target = b - 1;
        } else if (e >= x + 1 && e > 0) {
            target = e;
        } else {
            // When no word is found with punctuation as a delimiter, the search is repeated with
            // white space alone.
            doc->SetDelimiters(white);
            doc->GetWord(c, b, e, wsToNextWord);
            if (e >= x + 1 && e > 0)
                target = e;
        }
    }
    // The caret never moves left.
    if (target > x)
        JumpCaret(target, c.y());
}

void TCustomEasyEdit::WindowEdge(bool Bottom) {
    FVertNavigateFlag = false;
    const QPoint c = CurrentPosition();
    if (FPageType == ptPageLayout) {
        const QPoint p = PixelToTextPoint(QPoint(0, Bottom ? viewport()->height() : 0));
        JumpCaret(p.x(), p.y());
        return;
    }
    const int rows = std::max(GetPageSize().height(), 1);
    // The row is limited to the rows that exist, and the line is limited again below, because the
    // last row need not stand for a text line.
    const int row = std::clamp(FWindowLine + (Bottom ? rows - 1 : 0), 0, MaxVisibleLine());
    if (FWordWrap) {
        const QPoint p = FWrapList->WrapPointToPoint(QPoint(0, row));
        JumpCaret(p.x(), std::min(p.y(), std::max(LineCount() - 1, 0)));
        return;
    }
    JumpCaret(c.x(), std::min(DisplayLineToLine(row), std::max(LineCount() - 1, 0)));
}

void TCustomEasyEdit::MoveCaret(int DeltaX, int DeltaY) {
    TCustomEasyEditSource* doc = EditSource();
    // Without wrapping, folding or a kept column a display row is a text line, and the document's
    // own step is enough.
    if (!FWordWrap && !FOptions.Contains(eoKeepColumn) && !HiddenLinesAllowed()) {
        doc->Navigate(DeltaX, DeltaY);
        return;
    }
    const QPoint c = CurrentPosition();
    // The caret as a display point: its column within its row and the row.
    const QPoint d = FWordWrap ? FWrapList->PointToWrapPoint(c, FLineEnd.FPos)
                               : QPoint(c.x(), LineToDisplayLine(c.y()));
    const int lastRow = std::max(VisibleLineCount() - (EofMarkRow() ? 1 : 0) - 1, 0);
    auto toText = [&](QPoint P) {
        if (FWordWrap)
            return FWrapList->WrapPointToPoint(P);
        return QPoint(P.x(), P.y() > lastRow ? LineCount() - 1 + (P.y() - lastRow)
                                             : DisplayLineToLine(P.y()));
    };
    if (DeltaX != 0) {
        FVertNavigateFlag = false;
        const QPoint t = toText(QPoint(std::max(d.x() + DeltaX, 0), std::max(d.y() + DeltaY, 0)));
        JumpCaret(t.x(), t.y());
        return;
    }
    // The pixel column is remembered at the first vertical move only, so the caret can pass a
    // short line and come back to its old column. Horizontal moves and edits clear the flag, which
    // makes the next vertical move measure afresh.
    if (!FVertNavigateFlag) {
        FVertNavigateX = TextToPixelPoint(c, FLineEnd.FPos).x();
        FVertNavigateChar = FWindowChar;
        FVertNavigateFlag = true;
    }
    const bool beyondEof = doc->Options().Contains(srBeyondEof);
    int row = d.y() + DeltaY;
    // Past the end while the last line is folded away: no move.
    if (HiddenLinesAllowed() && !beyondEof && row > lastRow && LineCount() > 0 &&
        !Lines().GetLineVisible(LineCount() - 1))
        row = d.y();
    row = std::max(row, 0);
    // Rows below the text can be reached only on a normal page with srBeyondEof set.
    if (!(beyondEof && FPageType == ptNormal))
        row = std::min(row, lastRow);
    int col = 0;
    int line = 0;
    bool rowEnd = false;
    {
        // The column under the remembered pixel, measured as the window stood then.
        QScopedValueRollback<int> window(FWindowChar, FVertNavigateChar);
        // PixelXToChar takes the display row in r; with word wrap r is read back afterwards as the
        // text line.
        int r = row;
        col = PixelXToChar(r, FVertNavigateX, true, true, true);
        if (FWordWrap) {
            line = r;
            const int index = FWrapList->IndexFromWrapPoint(QPoint(0, row));
            // A column at the end of a wrapped row is also the start of the next one, so the flag
            // keeps the caret on the row it was moved to.
            rowEnd = index >= 0 && (*FWrapList)[index].EndChar != INT_MAX &&
                     col >= (*FWrapList)[index].EndChar;
        } else {
            line = toText(QPoint(0, row)).y();
        }
    }
    QScopedValueRollback<int> keep(FEndOfLineUpdateCount, FEndOfLineUpdateCount + 1);
    // The column found is the one wanted, also past the wrap width: the jump is not sent on to
    // the next line.
    QScopedValueRollback<bool> skip(FSkipNavigate, true);
    FLineEnd.FPos = rowEnd;
    doc->JumpTo(std::max(col, 0), line);
}

bool TCustomEasyEdit::MovePage(bool Up) {
    TCustomEasyEditSource* doc = EditSource();
    const QPoint c = CurrentPosition();
    // The remembered position holds only while the caret stays where the last page move
    // left it.
    if (FStorePageFlag && c != FStorePageCaret)
        FStorePageFlag = false;
    QPoint px = TextToPixelPoint(c, FLineEnd.FPos);
    // A caret outside the window gives no useful position to keep, so the view is first scrolled
    // to it and the position measured again.
    if (px.y() < 0 || px.y() > viewport()->height()) {
        EnsureCaretVisible();
        px = TextToPixelPoint(c, FLineEnd.FPos);
    }
    if (!FStorePageFlag)
        FStorePosition = px;
    const int lh = FPainter->GetDefaultLineHeight();
    // One line less than the window's height is moved, so a line of the old page remains in view:
    // 40 rows give a step of 39. The step is at least 1, even in a very low window.
    int page = FPageType == ptPageLayout ? viewport()->height() - lh
                                         : std::max(GetPageSize().height(), 1) - 1;
    page = std::max(page, 1);
    if (Up)
        page = -page;
    const int target = FWindowLine + page;
    const int lastRow = std::max(VisibleLineCount() - (EofMarkRow() ? 1 : 0) - 1, 0);
    const int oldLine = FWindowLine;
    const int oldChar = FWindowChar;
    {
        // The window moves without shifting pixels on the way: it is painted once at the end.
        QScopedValueRollback<bool> still(FDisableUpdate, true);
        {
            TEasySourceUpdate update(*doc, oprNavigate);
            SetWindowLine(target);
            // The target is tested as calculated. A page up past the top goes to the first line,
            // and a page down that reaches the last row goes to the last line.
            if (target < 0) {
                if (FWordWrap) {
                    const QPoint p = PixelToTextPoint(QPoint(FStorePosition.x(), GetTextTop()));
                    JumpCaret(p.x(), 0);
                } else {
                    JumpCaret(c.x(), 0);
                }
            } else if (!Up && target >= lastRow && FPageType != ptPageLayout) {
                JumpCaret(c.x(), std::max(LineCount() - 1, 0));
            } else {
                // The window has already moved, so the same pixel position now names the text one
                // page further, and the caret keeps its height in the window.
                const QPoint p = PixelToTextPoint(FStorePosition, FLineEnd.FPos);
                if (p.x() != INT_MAX && p.y() != INT_MAX)
                    JumpCaret(p.x(), p.y());
            }
        }
        EnsureCaretVisible();
    }
    if (FWindowLine != oldLine || FWindowChar != oldChar)
        viewport()->update();
    // After a page up that ran past the top, the old pixel position no longer describes the caret,
    // so the next page move measures it anew.
    FStorePageFlag = target >= 0;
    FStorePageCaret = CurrentPosition();
    return FStorePageFlag;
}

// ---- deleting -----------------------------------------------------------------------------------

void TCustomEasyEdit::DeleteRange(QPoint From, QPoint To) {
    TCustomEasyEditSource* doc = EditSource();
    TEasySourceUpdate update(*doc, oprDelete);
    // The document's delete calls work from the caret, so it must stand at From before the first
    // one. From must not lie behind To.
    JumpCaret(From.x(), From.y());
    if (From.y() == To.y()) {
        if (To.x() > From.x())
            doc->DeleteString(To.x() - From.x());
        return;
    }
    // The rest of the first line and every line up to the last go; then the last line's text
    // before To.
    for (int i = From.y(); i < To.y(); ++i) {
        doc->DeleteString(EasyLineEnd);
        doc->JoinStrings();
    }
    if (To.x() > 0)
        doc->DeleteString(To.x());
}

void TCustomEasyEdit::DeleteToNavigation(quint8 Code) {
    const QPoint from = CurrentPosition();
    {
        // The move serves only to find the other end of the range. The raised count keeps Deselect
        // from acting until the text is gone.
        QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
        Navigate(Code);
    }
    const QPoint to = CurrentPosition();
    if (to == from)
        return;
    // The move may go either way, while DeleteRange needs its ends in text order.
    const bool forward = to.y() > from.y() || (to.y() == from.y() && to.x() > from.x());
    DeleteRange(forward ? from : to, forward ? to : from);
    SetSelType(slNone);
}

void TCustomEasyEdit::DeleteStr(quint8 Code) {
    ActivateForEdit();
    TCustomEasyEditSource* doc = EditSource();
    const bool recording = doc->MacroState() == csRecordingMacro;
    if (recording) {
        doc->AddMacroRecordEx2(oprMacroDelete, Code, 0);
        // The record holds the delete code, and the changed state keeps the moves and edits below
        // from being recorded in addition to it.
        doc->SetMacroState(csRecordingMacroBlockingState);
    }
    const auto restore = qScopeGuard([&] {
        if (recording)
            doc->SetMacroState(csRecordingMacro);
    });
    if (ReadOnly())
        return;
    if (SelAvail() && !FOptions.Contains(eoPersistentBlocks)) {
        ProcessBlock(25);
        return;
    }
    TEasySourceUpdate update(*doc, oprDelete);
    const QPoint c = CurrentPosition();
    const int x = c.x();
    const int y = c.y();
    const QString s = Lines().Get(y);
    const int len = int(s.size());
    switch (Code) {
    case 2:
        if (x > 0) {
            if (x > len || y >= LineCount()) {
                // Past the end of the text, or below the last line, there is no character to the
                // left: the caret only returns to the line's end and nothing is deleted.
                LineEnd(false);
            } else if (x >= 2 && s[x - 1].isLowSurrogate() && s[x - 2].isHighSurrogate()) {
                // A surrogate pair goes whole.
                JumpCaret(x - 2, y);
                doc->DeleteString(2);
            } else {
                doc->DeleteLeft();
            }
        } else if (y > 0) {
            // Joined at the previous line's text: its trailing blanks go first, or the join
            // would stop short of them.
            const QString prev = Lines().Get(y - 1);
            const int end = doc->Options().Contains(srLeaveTrailSpaces)
                                ? int(prev.size())
                                : EasyKeyCommands::LengthWithoutTrail(prev);
            JumpCaret(end, y - 1);
            if (prev.size() > end)
                doc->DeleteString(int(prev.size()) - end);
            doc->JoinStrings();
        }
        break;
    case 3:
        if (x < len)
            doc->DeleteString(EasyKeyCommands::UnitsOfCodePoints(s, x, 1));
        else
            doc->JoinStrings();
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 67:
        // At the end of a line there is no word end to delete to, so code 67 joins the next line.
        // Code 11 moves by 73 instead, so that trailing blanks are deleted along with the rest of
        // the line.
        if (Code == 67 && x >= len)
            doc->JoinStrings();
        else
            DeleteToNavigation(Code == 11 ? 73 : Code);
        break;
    case 48:
    case 60:
        // The first call sets up the block and the second, with code 25, deletes it.
        ProcessBlock(Code == 48 ? 34 : 44);
        ProcessBlock(25);
        break;
    default:
        break;
    }
}

// ---- inserting ----------------------------------------------------------------------------------

void TCustomEasyEdit::InsertStr(quint8 Code) {
    if (Code != 51)
        return;
    ActivateForEdit();
    EditSource()->BreakString();
}

int TCustomEasyEdit::GetIndentColumn(bool ForTab) {
    TCustomEasyEditSource* doc = EditSource();
    const QPoint c = CurrentPosition();
    const int x = c.x();
    const int fallback = ForTab ? doc->TabStopList().Get(x) : 0;
    const TEasySourceOptions o = doc->Options();
    if (ForTab ? !o.Contains(srSmartTab) : !(x > 0 && o.Contains(srAutoIndent)))
        return fallback;
    // Tab looks at the lines above the caret, Enter starts with the caret's own line. Lines that
    // are blank or folded away give no indent and are passed.
    for (int line = std::min(ForTab ? c.y() - 1 : c.y(), LineCount() - 1); line >= 0; --line) {
        const QString s = TrimTrailingBlanks(Lines().Get(line));
        if (s.isEmpty() || (HiddenLinesAllowed() && !Lines().GetLineVisible(line)))
            continue;
        // With word wrap the indent is that of the display row the line ends on.
        int start = 0;
        if (FWordWrap) {
            const TPointIndex i = FWrapList->IndexFromPoint(QPoint(int(s.size()), line), true);
            if (i.RealIndex >= 0 && (*FWrapList)[i.RealIndex].Line == line)
                start = (*FWrapList)[i.RealIndex].StartChar;
        }
        const QString t = s.mid(start);
        int indent = 0;
        while (indent < t.size() && t[indent] == u' ')
            ++indent;
        if (!ForTab) {
            // For Enter, a line indented by 4 gives 4 when the caret is at column 10. If the caret
            // stands inside the indent, the search goes on upwards for a smaller one.
            if (x >= indent)
                return indent;
            continue;
        }
        // A line that does not reach past the caret has nothing to align with. Since x is below
        // the length of t, it is also inside the full line, as WordRightInLine requires.
        if (x >= t.size())
            continue;
        // Below a line with four blanks and "foo bar", a caret at 0 goes to 4. From 4 it goes to
        // 8, the start of "bar", with the non-legacy movement and blanks among the delimiters.
        if (x < indent)
            return indent;
        // The start of the next word on that line.
        const QString full = Lines().Get(line);
        const int p = EasyKeyCommands::WordRightInLine(full, x, doc->Delimiters(),
                                                       FOptions2.Contains(eoLegacyWordNavigate));
        return p <= full.size() ? p : fallback;
    }
    return fallback;
}

void TCustomEasyEdit::InsertTab() {
    TCustomEasyEditSource* doc = EditSource();
    if (doc->Options().Contains(srUseTab)) {
        doc->InsertString(QStringLiteral("\t"));
        if (FHideCaret)
            Navigate(3);
        else
            doc->StepRight(true);
        FVertNavigateFlag = false;
        return;
    }
    // Tab fills up to the target column: from column 5 to 8 it inserts three blanks. A target that
    // is not to the right of the caret inserts nothing.
    const int n = GetIndentColumn(true) - CurrentPosition().x();
    if (n <= 0)
        return;
    doc->InsertString(QString(n, u' '));
    doc->Navigate(n, 0);
    FVertNavigateFlag = false;
}

void TCustomEasyEdit::ProcessKey(quint8 Code) {
    ActivateForEdit();
    TCustomEasyEditSource* doc = EditSource();
    if (doc->MacroState() == csRecordingMacro)
        doc->AddMacroRecordEx2(oprMacroProcessKey, Code, 0);
    // This is tested before any edit, because the cases below may remove the selection.
    const bool multiLineSel = SelAvail() && FSelRect.top() != FSelRect.bottom();
    switch (Code) {
    case 16: {
        // In a read-only text Enter is a movement, to the start of the next line.
        if (ReadOnly()) {
            MoveCaret(0, 1);
            LineStart();
            break;
        }
        // The edits inside are this command's: the macro has the command, not them.
        const bool recording = doc->MacroState() == csRecordingMacro;
        if (recording)
            doc->SetMacroState(csRecordingMacroBlockingState);
        const auto restoreMacro = qScopeGuard([&] {
            if (recording)
                doc->SetMacroState(csRecordingMacro);
        });
        TEasySourceUpdate update(*doc, oprBreak);
        if (NeedDeleteBlock())
            ProcessBlock(25);
        // The line is read after the selection is gone, since removing it can put the caret on
        // another line.
        const int y = CurrentPosition().y();
        {
            const TEasySourceOptions saved = doc->Options();
            if (!saved.Contains(srBeyondEol)) {
                TEasySourceOptions o = saved;
                o.Include(srBeyondEol);
                doc->SetOptions(o);
            }
            const auto restoreOptions = qScopeGuard([&] {
                // The guard starts from the options as they are then and puts back only
                // srBeyondEol, so any other option changed during the break is kept.
                TEasySourceOptions o = doc->Options();
                o.Set(srBeyondEol, saved.Contains(srBeyondEol));
                doc->SetOptions(o);
            });
            if (!Overwrite()) {
                doc->BreakString();
            } else if (y >= LineCount() - 1) {
                // Overwrite mode inserts a line only at the end of the text.
                LineEnd(false);
                doc->BreakString();
            }
        }
        int indent = 0;
        {
            // The former value is restored rather than cleared, since the setting may already have
            // been on.
            const bool had = doc->DoNotExpandLinesAutomatically();
            doc->SetDoNotExpandLinesAutomatically(true);
            const auto restoreExpand =
                qScopeGuard([&] { doc->SetDoNotExpandLinesAutomatically(had); });
            // The indent is worked out from the caret's column and must come before the jump: at
            // column 0 GetIndentColumn would return its fallback, 0.
            indent = GetIndentColumn(false);
        }
        JumpCaret(0, y + 1);
        if (doc->Options().Contains(srAutoIndent))
            doc->InsertIndent(!Overwrite(), indent);
        FVertNavigateFlag = false;
        doc->ViewHook(16);
        break;
    }
    case 17:
        doc->ViewHook(17);
        break;
    case 18:
        if (ReadOnly())
            break;
        // With this option, Tab on a selection over several lines indents them; otherwise the
        // selection is replaced like any typed text.
        if (FOptions.Contains(eoEnTabBlock) && multiLineSel) {
            EnTabBlock();
            break;
        }
        {
            TEasySourceUpdate update(*doc, oprInsert);
            if (NeedDeleteBlock())
                ProcessBlock(25);
            InsertTab();
        }
        break;
    case 19:
        if (FOptions.Contains(eoEnTabBlock) && multiLineSel) {
            if (!ReadOnly())
                DeTabBlock();
            break;
        }
        {
            // Without a block to unindent, code 19 only moves the caret to the previous tab stop.
            // No text changes, so this also works when the text is read-only.
            const QPoint c = CurrentPosition();
            JumpCaret(doc->TabStopList().GetPrev(c.x()), c.y());
        }
        break;
    default:
        break;
    }
}

// ---- undo, bookmarks, indenting -----------------------------------------------------------------

void TCustomEasyEdit::UndoOrRedo(quint8 Code) {
    ActivateForEdit();
    if (Code == 20)
        EditSource()->Undo();
    else if (Code == 21)
        EditSource()->Redo();
}

void TCustomEasyEdit::ToggleBookMark(quint8 N) {
    ActivateForEdit();
    EditSource()->ToggleBookMark(N, CurrentPosition());
}

void TCustomEasyEdit::GoToBookMark(quint8 N) {
    ActivateForEdit();
    const int oldTop = FWindowLine;
    EditSource()->GoToBookmark(N);
    EnsureCaretVisible();
    // The correction below counts in rows, which does not fit the pixel positions of page layout.
    if (FPageType == ptPageLayout)
        return;
    const int h = std::max(GetPageSize().height(), 1);
    const QPoint c = CurrentPosition();
    const int r =
        FWordWrap ? FWrapList->PointToWrapPoint(c, FLineEnd.FPos).y() : LineToDisplayLine(c.y());
    // A bookmark near the edge the window moved towards is brought a quarter of the height
    // inwards. With 40 rows, a window that moved down to 100 and a caret on row 138 leave 2 rows
    // below, so the window goes to 108 and 10 remain.
    if (FWindowLine < oldTop && r - FWindowLine < h / 4)
        SetWindowLine(r - h / 4);
    else if (FWindowLine > oldTop && FWindowLine + h - r < h / 4)
        SetWindowLine(r + h / 4 - h);
}

void TCustomEasyEdit::EnTabBlock() {
    // FIndentStr serves only the ProcessBlock call below; the guard empties it however the method
    // is left.
    const auto clear = qScopeGuard([this] { FIndentStr.clear(); });
    // The indent is a tab or as many blanks as a Tab at the caret would insert. The limit at 0
    // covers a target column left of the caret, which would give a negative count.
    FIndentStr = EditSource()->Options().Contains(srUseTab)
                     ? QStringLiteral("\t")
                     : QString(std::max(GetIndentColumn(true) - CurrentPosition().x(), 0), u' ');
    ProcessBlock(33);
}

void TCustomEasyEdit::DeTabBlock() {
    const auto clear = qScopeGuard([this] { FIndentStr.clear(); });
    // The string is worked out exactly as in EnTabBlock, so from the same caret column both
    // commands use the same step.
    FIndentStr = EditSource()->Options().Contains(srUseTab)
                     ? QStringLiteral("\t")
                     : QString(std::max(GetIndentColumn(true) - CurrentPosition().x(), 0), u' ');
    ProcessBlock(37);
}

void TCustomEasyEdit::EnTabLine() {
    // The block commands need a block and may move the caret, so the position is kept and set
    // again at the end.
    const QPoint c = CurrentPosition();
    ProcessBlock(34);
    ProcessBlock(64);
    SetCurrentPosition(c);
}

void TCustomEasyEdit::DeTabLine() {
    const QPoint c = CurrentPosition();
    ProcessBlock(34);
    ProcessBlock(65);
    SetCurrentPosition(c);
}

// ---- macros -------------------------------------------------------------------------------------

void TCustomEasyEdit::ExecuteMacroOperation(TEasyMacroViewOperation ID, int Code,
                                            const TEasyUndoPayload* Data) {
    const quint8 code = quint8(Code);
    // Each operation clears the flag, and only a replayed selection sets it, so it always tells
    // about the last operation played.
    FKeepPlayedSelection = false;
    switch (ID) {
    case TEasyMacroViewOperation::CaretMove:
        Navigate(code);
        break;
    case TEasyMacroViewOperation::SelectBlock:
        if (Data) {
            // The block comes from the recorded data; without data the operation does nothing and
            // the flag stays false.
            ReplaySelectBlock(Data->Block);
            FKeepPlayedSelection = true;
        }
        break;
    case TEasyMacroViewOperation::ProcessBlock:
        ProcessBlock(code);
        break;
    case TEasyMacroViewOperation::Delete:
        DeleteStr(code);
        break;
    case TEasyMacroViewOperation::Key:
        ProcessKey(code);
        break;
    case TEasyMacroViewOperation::SetSelection:
        // The full number is checked before the cast, so a value outside the enumeration is
        // ignored. The rectangle stays and only the kind of selection changes.
        if (Code >= slNone && Code <= slBlock)
            SetSelection(FSelRect, TEasySelType(Code));
        break;
    case TEasyMacroViewOperation::TypedText:
        if (Data)
            InsertTypedText(Data->Rec.AString);
        break;
    }
}

// ---- auto-correct -------------------------------------------------------------------------------

void TCustomEasyEdit::keyReleaseEvent(QKeyEvent* Event) {
    // A held key sends releases between its repeats; the host is not told about those.
    if (OnKeyUp && !Event->isAutoRepeat()) {
        QScopedValueRollback<const QKeyEvent*> current(FCurrentKeyEvent, Event);
        const TEasyKeyStroke k = EasyKeyStroke(*Event);
        quint16 key = k.Key == vkNone && !Event->text().isEmpty() ? quint16(vkNoCode) : k.Key;
        if (key != vkNone)
            OnKeyUp(this, key, k.Shift);
    }
    KeyUp();
    QAbstractScrollArea::keyReleaseEvent(Event);
}

void TCustomEasyEdit::KeyUp() {
    const QChar key = FLastKey;
    // The key is cleared at once, so one typed character leads to one check at most: releasing
    // Shift after a delimiter finds nothing left to do.
    FLastKey = QChar();
    FKeyProcessed = false;
    if (key.isNull() || !EditSource()->Options().Contains(srAutoCorrect))
        return;
    // Tab and Enter end a word whatever the list of delimiters holds.
    if (key == u'\t' || key == u'\n' || key == u'\r' ||
        FAutoCorrectDelims.contains(key, Qt::CaseInsensitive))
        AutoCorrectWord(FLastKeyAt);
}

bool TCustomEasyEdit::DoWordAutoCorrect(const QString& Word, QString& CorrectWord) {
    // The result starts as the word itself, so a handler that reports a correction without giving
    // one leaves the text unchanged: the caller compares the two.
    CorrectWord = Word;
    bool has = false;
    if (OnWordAutoCorrect)
        OnWordAutoCorrect(this, Word, CorrectWord, has);
    return has;
}

void TCustomEasyEdit::AutoCorrectWord(QPoint At) {
    TCustomEasyEditSource* doc = EditSource();
    if (ReadOnly() || At.y() < 0 || At.y() >= LineCount())
        return;
    // The word runs back to a blank or a punctuation character ("(teh," gives "teh").
    int b = 0;
    int e = 0;
    {
        const TEasyCharSet saved = doc->Delimiters();
        const auto restore = qScopeGuard([&] { doc->SetDelimiters(saved); });
        // Punctuation is added to the document's delimiters for this one lookup; the guard puts
        // the saved set back at the end of the block.
        doc->SetDelimiters(saved | EasyPunctuation());
        doc->GetWord(At, b, e, wsWord);
    }
    // Only a word that ends where the delimiter went in.
    if (b <= 0 || e < b || e != At.x())
        return;
    const QString word = Lines().Get(At.y()).mid(b - 1, e - b + 1);
    // A word that passes the spelling check is left alone, but the check is asked only when a
    // spelling handler is set.
    if (doc->OnWordSpell && doc->CheckWordSpelling(word))
        return;
    QString correct;
    if (!DoWordAutoCorrect(word, correct) || correct == word)
        return;
    ActivateForEdit();
    const QPoint caret = CurrentPosition();
    TEasySourceUpdate update(*doc, oprOther);
    // The caret follows the change of its line's text.
    PushPosition(caret);
    QPoint moved;
    {
        // The guard takes the saved position back on every way out of the block, so each push has
        // its pop. With "dont" corrected to "don't", a caret at 5 behind the delimiter comes back
        // as 6.
        const auto pop = qScopeGuard([&] { moved = PopPosition(); });
        JumpCaret(b - 1, At.y());
        doc->DeleteString(e - b + 1);
        doc->InsertString(correct);
    }
    // After Enter the caret is on another line than the word, and it returns to exactly where it
    // was.
    if (caret.y() == At.y())
        JumpCaret(moved.x(), At.y());
    else
        JumpCaret(caret.x(), caret.y());
}
