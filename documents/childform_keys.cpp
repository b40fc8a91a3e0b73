// The document window's own handling of its editor's keys, before the editor's: Smart Home,
// Tab and Shift+Tab as indent and unindent, blanks for a tab, typing over a closing character
// the window put in, the typing aids, auto-replace, the clipboard keys, the context-menu key,
// the plug-in signals, and what follows a key once it is up (the commands' states, the
// completion list and the parameter hint, a closing tag moved to its element's indentation).
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/pluginsignals.h"
#include "documents/smarttag.h"
#include "documents/textchars.h"
#include "editor/view/easykeymap.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QHash>
#include <QKeyEvent>
#include <QScopeGuard>

#include <utility>

namespace {

// The characters an abbreviation may follow (or it starts the line).
bool IsAbbreviationBoundary(QChar C) {
    // Letters, digits and the underscore are not in the list, so a name that is only the tail of a
    // longer word is left alone: with "fn" in the list, "myfn" stays.
    static const QString boundary = QStringLiteral("\n\r !#$%&()*+,-./:;<=>?@[\\]^{}");
    return boundary.contains(C);
}

// The auto-replace list by escaped name, and the longest name: built again when the list
// changes.
struct TAutoReplaceIndex {
    // Copy of the list the index was built from; a difference from the current list triggers the
    // rebuild.
    QStringList Source;
    // Names and values stay in their escaped form here. AutoReplace escapes the typed text to look
    // it up and unescapes the value it finds.
    QHash<QString, QString> Values;
    int Longest = 0;
};

// The reference is to one static object that a later call may rebuild in place, so use it at once
// and do not keep it.
const TAutoReplaceIndex& AutoReplaceIndex() {
    static TAutoReplaceIndex index;
    const QStringList& list = Environment().AutoReplace;
    if (index.Source != list) {
        index.Source = list;
        index.Values.clear();
        index.Longest = 0;
        for (const QString& line : list) {
            // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c".
            // Lines without '=' or with an empty name are skipped.
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString name = line.left(eq);
            // Of several lines with the same name the first one counts.
            if (!index.Values.contains(name))
                index.Values.insert(name, line.mid(eq + 1));
            index.Longest = std::max(index.Longest, int(name.size()));
        }
    }
    return index;
}

// A stream selection between two points in either order, the caret at To.
void SelectStream(TCustomEasyEdit& Edit, QPoint From, QPoint To) {
    const bool forward = From.y() < To.y() || (From.y() == To.y() && From.x() <= To.x());
    const QPoint a = forward ? From : To;
    const QPoint b = forward ? To : From;
    Edit.SetCurrentPosition(To);
    // The rectangle needs its ends in text order, while SetSelPoints gets them as passed. From
    // column 8 to column 3 of one line, the rectangle runs from 3 to 8 and the caret stays at 3.
    Edit.SetSelection(QRect(a, b), slStream);
    Edit.SetSelPoints(From, To);
}

} // namespace

// ---- later work ---------------------------------------------------------------------------------

void TChildForm::ExecAutoComplete(QChar Key) {
    if (ChildFormHooks().AutoComplete)
        ChildFormHooks().AutoComplete(this, Key, false);
}

// Differs from ExecAutoComplete only in the last argument given to the hook. EditorKeyUp uses it
// for the parameter hint after an opening round bracket.
void TChildForm::ExecAutoCompleteNow(QChar Key) {
    if (ChildFormHooks().AutoComplete)
        ChildFormHooks().AutoComplete(this, Key, true);
}

void TChildForm::RefreshActiveParamHint() {
    if (ChildFormHooks().RefreshActiveParamHint)
        ChildFormHooks().RefreshActiveParamHint(this);
}

void TChildForm::SyncCodeExplorerWithCode() {
    if (ChildFormHooks().SyncCodeExplorerWithCode)
        ChildFormHooks().SyncCodeExplorerWithCode(this);
}

// ---- keys ---------------------------------------------------------------------------------------

bool TChildForm::KeyProducesChar(QChar Ch, const QKeyEvent* Event) {
    // The event's text must be exactly this one character, and without an event the answer is no.
    // Comparing text instead of key codes keeps the test independent of the keyboard layout.
    if (!Event || Event->text() != QString(Ch))
        return false;
    const Qt::KeyboardModifiers m = Event->modifiers();
    // Ctrl and Alt combinations are commands, not typing, except where the text comes from AltGr:
    // many layouts type brackets and braces that way, and it can arrive as Ctrl+Alt.
    return !(m & (Qt::ControlModifier | Qt::AltModifier)) || EasyAltGrText(*Event);
}

void TChildForm::ShowEditorMenuBelowCaret() {
    TEasyEdit& e = *FEditor;
    const QPoint caret = e.CurrentPosition();
    // Measured at column 0, so the menu opens at the start of the caret's line however far right
    // the caret is. INT_MAX means there is no pixel position, and the top left corner is used
    // instead.
    QPoint at = e.TextToPixelPoint(QPoint(0, caret.y()));
    if (at.x() == INT_MAX || at.y() == INT_MAX)
        at = QPoint(0, 0);
    // One line height down keeps the caret's line uncovered. The viewport's offset turns the point
    // into the editor's own coordinates, which the signal carries.
    at += QPoint(0, e.Painter().GetDefaultLineHeight()) + e.viewport()->geometry().topLeft();
    emit e.customContextMenuRequested(at);
}

// Setting Key to 0 takes the key from the editor; returning with Key unchanged lets the editor
// handle it as well. The order of the blocks matters, because most of them return and so decide
// which aid gets the key.
void TChildForm::EditorKeyDown(quint16& Key, int Shift) {
    // The desktop may have asked for the menu of the context-menu key before the key came.
    const bool menuShown = std::exchange(FMenuKeyShowedMenu, false);
    // These resets come before the macro test, so they happen for keys of a macro too.
    ResetCodeDataCache();
    StopCountingIdle();
    CloseSmartTag();
    // A macro records or replays the keys as the editor handles them.
    if (FEditSource->MacroState() != csNoAction)
        return;
    TEasyEdit& e = *FEditor;
    // Shift must equal Ctrl exactly, so Ctrl+Shift+C passes on. The window must be the active
    // child because the clipboard functions called here work on the active editor, not on this
    // one.
    if (Shift == ssCtrlFlag && (Key == 'C' || Key == 'X' || Key == 'V') &&
        ChildFormManager->ActiveChild() == this) {
        if (Key != 'C' && e.PopupListVisible())
            e.HidePopupListBox();
        if (Key == 'C')
            CopyFromActiveEditor();
        else if (Key == 'X')
            CutFromActiveEditor();
        else
            PasteToActiveEditor();
        // Done once here: the editor's own clipboard keys must not do it again.
        Key = 0;
        return;
    }
    // Plug-ins see the key after the clipboard keys and before the aids below. A plug-in that sets
    // Key to 0 ends the handling here.
    FireKeyDownSignal(Key, Shift);
    if (Key == 0)
        return;
    const bool ctrl = Shift & ssCtrlFlag;
    const bool alt = Shift & ssAltFlag;
    const bool shift = Shift & ssShiftFlag;
    const QKeyEvent* event = e.CurrentKeyEvent();

    if (Key == vkHome) {
        if (AppSettings.SmartHome && !ctrl && DoSmartHome(Shift))
            Key = 0;
        return;
    }
    // The first press closes a visible hint and leaves the error mark; with no hint showing,
    // Escape removes the mark. The key still goes on to the editor.
    if (Key == vkEscape) {
        if (e.PopupHintVisible())
            e.HidePopupHint();
        else
            ChangeInvalidSyntaxLine(-1);
        return;
    }
    if (Key == vkTab && !ctrl && !alt && !e.ReadOnly()) {
        // TabAsIndent declines only a plain Tab without visible characters selected. That Tab then
        // becomes blanks, or goes to the editor if tabs are kept or smart tabs are on.
        if (AppSettings.TabIndent && TabAsIndent(shift)) {
            Key = 0;
            return;
        }
        if (!shift && AppSettings.TabsToSpaces && !AppSettings.SmartTabs) {
            BlanksForTab();
            Key = 0;
        }
        return;
    }
    // A closing character typed where the same one stands (the partner an opening character
    // brought) is typed over.
    static const struct {
        char16_t Close;
        bool TAppSettings::*Setting;
    } closings[] = {{u'}', &TAppSettings::CurlyBracketAutoComplete},
                    {u']', &TAppSettings::SquareBracketAutoComplete},
                    {u')', &TAppSettings::optRoundBracketAutoComplete},
                    {u'\'', &TAppSettings::SingleQuoteAutoComplete},
                    {u'"', &TAppSettings::DoubleQuoteAutoComplete}};
    if (!e.SelAvail() && !e.ReadOnly()) {
        const QPoint caret = e.CurrentPosition();
        const QString line = e.Lines().GetStr(caret.y());
        // The caret's x is a display column, while the string needs a character index; a tab
        // before the caret makes the two differ.
        const int index = FEditSource->GetRealChar(caret.y(), caret.x());
        for (const auto& c : closings) {
            // Who put the closing character there is not checked. In "f()" with the caret at index
            // 2, typing ')' moves the caret to index 3 and leaves the text unchanged.
            if (AppSettings.*c.Setting && index < line.size() && line[index] == c.Close &&
                KeyProducesChar(QChar(c.Close), event)) {
                // Forgets the last pair, so that EditorKeyPress will pair the next quote again.
                ACType0 = -1;
                e.SetCurrentPosition(
                    QPoint(FEditSource->GetRelativeChar(caret.y(), index + 1), caret.y()));
                Key = 0;
                return;
            }
        }
    }
    // Braces are tried before tags. If neither applies, Return falls through to the auto-replace
    // below.
    if (Key == vkReturn && !ctrl && !e.ReadOnly()) {
        if (AppSettings.CurlyBracketAutoIndent && SplitBracesOnEnter()) {
            ShowSmartTag(sbtCurlyBracketIndent, sbpLowerRight, 1);
            Key = 0;
            return;
        }
        if (AppSettings.HtmlAutoIndent && SplitTagOnEnter()) {
            ShowSmartTag(sbtTagAutoIndent, sbpLowerRight, 1);
            Key = 0;
            return;
        }
    }
    if ((Key == vkReturn || Key == vkSpace) && !ctrl && !alt && AppSettings.AutoReplace &&
        !e.ReadOnly()) {
        if (AutoReplace(Key))
            Key = 0;
        return;
    }
    if (Key == vkApps) {
        if (!menuShown)
            ShowEditorMenuBelowCaret();
        Key = 0;
    }
}

// The aids are tried in turn until one takes the character. A taken character is emptied, so it is
// not entered a second time, and the plug-ins get no signal for it.
void TChildForm::EditorKeyPress(QChar& Key) {
    if (FEditSource->MacroState() != csNoAction)
        return;
    TEasyEdit& e = *FEditor;
    if (QStringLiteral("\"':=>").contains(Key) && e.PopupListVisible())
        e.HidePopupListBox();
    bool taken = false;
    if (Key == u'>' && AppSettings.HtmlAutoComplete)
        taken = AutoCloseTag(true);
    bool cssBraces = false;
    if (!taken && Key == u'{' && !e.KeyProcessed() && AppSettings.CompleteBraces) {
        cssBraces = taken = CompleteCssBraces();
        if (cssBraces && ChildFormHooks().RefreshCSSToolbar)
            ChildFormHooks().RefreshCSSToolbar(this);
    }
    if (!taken && !cssBraces && !e.KeyProcessed()) {
        static const struct {
            char16_t Open;
            int Code;
            TSmartButtonType Type;
            bool TAppSettings::*Setting;
        } pairs[] = {
            {u'{', 98, sbtCurlyBracketComplete, &TAppSettings::CurlyBracketAutoComplete},
            {u'[', 97, sbtSquareBracketComplete, &TAppSettings::SquareBracketAutoComplete},
            {u'(', 96, sbtRoundBracketComplete, &TAppSettings::optRoundBracketAutoComplete},
            {u'\'', 95, sbtSingleQuoteComplete, &TAppSettings::SingleQuoteAutoComplete},
            {u'"', 94, sbtDoubleQuoteComplete, &TAppSettings::DoubleQuoteAutoComplete},
        };
        // A character matches at most one row. With its setting off no row applies, and the
        // character is entered as typed.
        for (const auto& p : pairs) {
            if (Key != p.Open || !(AppSettings.*p.Setting))
                continue;
            // The quote that closes a pair just typed is not paired again.
            if ((p.Code == 95 || p.Code == 94) && ACType0 == p.Code)
                break;
            // On success the pair is already in the text. The follow-up is only noted in
            // ActionAfterAC and carried out by EditorKeyUp; on failure the character goes on as
            // ordinary typing.
            if (InsertClosingPair(p.Code)) {
                if (p.Code == 98 && DocType == dtSmarty)
                    ActionAfterAC = acaDisplayAC;
                else if (p.Code == 96)
                    ActionAfterAC = acaHint;
                ShowSmartTag(p.Type, sbpLowerRight, 1);
                taken = true;
            }
            break;
        }
    }
    if (taken) {
        Key = QChar();
        return;
    }
    FireKeyPressSignal(Key);
}

void TChildForm::EditorKeyUp(quint16& Key, int Shift) {
    // The flag skips one key release and clears itself.
    if (TLarkwell* main = TLarkwell::MainForm(); main && main->FlagLockEditorKeyUp) {
        main->FlagLockEditorKeyUp = false;
        return;
    }
    // Kept because ActionAfterAC changes below: once the hint request is served it reads
    // acaNoRestriction, and only this copy still stops Return from opening the completion list as
    // well.
    const TACAction remembered = ActionAfterAC;
    ManageActns(true);
    switch (Key) {
    case vkBack:
    case vkReturn:
    case vkPrior:
    case vkNext:
    case vkEnd:
    case vkHome:
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown:
    case vkDelete:
        SyncCodeExplorerWithCode();
        break;
    default:
        break;
    }
    // What a completion asked for once the key is up.
    if (FEditor->PopupHintVisible()) {
        RefreshActiveParamHint();
    } else if (ActionAfterAC == acaHint) {
        ExecAutoCompleteNow(u'(');
        // Resetting the request makes it run once, not again at the next key release.
        ActionAfterAC = acaNoRestriction;
    }
    if (ActionAfterAC == acaDisplayAC) {
        ExecAutoComplete(u' ');
        ActionAfterAC = acaReject;
    } else if (Key == vkReturn && remembered != acaHint && !FlagAfterPopup) {
        ExecAutoComplete(u'\n');
    }
    if (ActionAfterAC == acaAddClosing)
        ActionAfterAC = acaReject;
    FlagAfterPopup = false;

    if (FEditSource->MacroState() != csNoAction || (Shift & ssCtrlFlag) ||
        !AppSettings.HtmlAutoIndent)
        return;
    // The numeric keypad's slash is recognised by its key code, any other slash by its text, since
    // its key depends on the layout.
    if ((Key == vkDivide || KeyProducesChar(u'/', FEditor->CurrentKeyEvent())) &&
        AlignClosingTagIndent()) {
        ShowSmartTag(sbtTagAutoIndent, sbpLowerRight, 1);
        ExecAutoComplete(u' ');
    }
}

// ---- the keys' own aids -------------------------------------------------------------------------

bool TChildForm::DoSmartHome(int Shift) {
    TEasyEdit& e = *FEditor;
    const QPoint caret = e.CurrentPosition();
    const QString line = e.Lines().GetStr(caret.y());
    // On a line of blanks only, this ends at the line's length, so Home goes to the end of the
    // line.
    int first = 0;
    while (first < line.size() && IsIndentBlank(line[first]))
        ++first;
    const int column = FEditSource->GetRelativeChar(caret.y(), first);
    // With four blanks of indentation, a caret at column 6 goes to 4. Pressed again at 4 this
    // returns false and the editor's own Home runs, as it does for an unindented line without word
    // wrap.
    if (!(column > 0 || AppSettings.WordWrap) || caret.x() == column)
        return false;
    const QPoint to(column, caret.y());
    if (!(Shift & ssShiftFlag)) {
        e.SetSelection(QRect(caret, caret), slNone);
        e.SetCurrentPosition(to);
        return true;
    }
    // The selection's fixed end stays where it is (its end away from the caret).
    QPoint anchor = caret;
    if (e.SelAvail()) {
        const QRect r = e.SelRect();
        const QPoint end(r.right(), r.bottom());
        // With columns 6 to 10 selected, the caret at 10 and the text starting at 4, the anchor is
        // 6 and the new selection runs from 6 back to 4.
        anchor = caret == r.topLeft() ? end : r.topLeft();
    }
    SelectStream(e, anchor, to);
    return true;
}

bool TChildForm::TabAsIndent(bool Unindent) {
    TEasyEdit& e = *FEditor;
    const QString selected = e.GetSelText();
    // No selection counts as blank too, as does one of only spaces, tabs and line breaks.
    bool blank = true;
    for (const QChar c : selected)
        if (c.unicode() > 32)
            blank = false;
    if (Unindent && blank) {
        // The caret line one step to the left, the caret behind its new indentation.
        const int line = e.CurrentPosition().y();
        // Locals are destroyed in reverse order, so the undo is unlocked before this update ends,
        // on every way out.
        TEasySourceUpdate update(*FEditSource, oprOther);
        FEditSource->LockUndo();
        const auto unlock = qScopeGuard([this] { FEditSource->UnlockUndo(); });
        const QString text = e.Lines().GetStr(line);
        int lead = 0;
        while (lead < text.size() && IsIndentBlank(text[lead]))
            ++lead;
        const QPoint to(FEditSource->GetRelativeChar(line, lead), line);
        e.SetCurrentPosition(to);
        // Only the indentation is selected, from column 0 to the first character that is not
        // blank, so the block command leaves the rest of the line out.
        e.SetSelection(QRect(QPoint(0, line), to), slStream);
        e.ProcessBlock(AppSettings.TabsToSpaces ? 37 : 65);
        // The command has changed the line, so the indentation must be measured again; the earlier
        // column would now be wrong.
        const QString after = e.Lines().GetStr(line);
        lead = 0;
        while (lead < after.size() && IsIndentBlank(after[lead]))
            ++lead;
        const QPoint caret(FEditSource->GetRelativeChar(line, lead), line);
        e.SetSelection(QRect(caret, caret), slNone);
        e.SetCurrentPosition(caret);
        return true;
    }
    if (!blank) {
        IndentSelection(e, Unindent);
        return true;
    }
    return false;
}

void TChildForm::BlanksForTab() {
    TEasyEdit& e = *FEditor;
    TEasySourceUpdate update(*FEditSource, oprInsert);
    FEditSource->LockUndo();
    const auto unlock = qScopeGuard([this] { FEditSource->UnlockUndo(); });
    if (e.SelAvail())
        e.ClearSelection();
    // At least 1, because a tab size of 0 would make the remainder below a division by zero.
    const int size = std::max(AppSettings.TabSize, 1);
    // Read after the selection is cleared, since that can move the caret.
    const int column = e.CurrentPosition().x();
    // Fills up to the next tab stop: with size 4, column 6 gets 4 - 2 = 2 blanks and column 8 gets
    // 4.
    InsertAtCaret(QString(size - column % size, u' '), true);
}

bool TChildForm::AutoReplace(quint16 Key) {
    const TAutoReplaceIndex& index = AutoReplaceIndex();
    if (index.Values.isEmpty())
        return false;
    TEasyEdit& e = *FEditor;
    const QPoint caret = e.CurrentPosition();
    const QString line = e.Lines().GetStr(caret.y());
    // The caret may stand beyond the end of the line, so the index is limited to the line's
    // length.
    const int at = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    // The shortest abbreviation ending at the caret that starts the line or follows a
    // boundary; no abbreviation is longer than the longest name of the list.
    QString value;
    int start = -1;
    // With "fn=function" and the caret at the end of "x = fn", "n" is not found, then "fn" is,
    // behind a blank, so start is 4. A match without a boundary before it does not end the search;
    // a longer name may still fit.
    for (int n = 1; n <= at; ++n) {
        const QString escaped = EscapeSettingString(line.mid(at - n, n));
        if (escaped.size() > index.Longest)
            break;
        const auto it = index.Values.constFind(escaped);
        if (it != index.Values.constEnd() &&
            (at - n == 0 || IsAbbreviationBoundary(line[at - n - 1]))) {
            value = UnescapeSettingString(*it);
            start = at - n;
            break;
        }
    }
    if (start < 0)
        return false;
    // "<..." inside a tag stays as it is.
    if (line[start] == u'<') {
        const QString rest = line.mid(at);
        // Being inside a tag is judged by the text behind the caret on this line: a '>' that comes
        // before any '<' means the tag is still open.
        const qsizetype gt = rest.indexOf(u'>');
        const qsizetype lt = rest.indexOf(u'<');
        if (gt >= 0 && (lt < 0 || gt < lt))
            return false;
    }
    // The first '|' in the value marks where the caret goes and is taken out: "if (|)" gives bar 4
    // and the text "if ()", with the caret 4 characters after start. Further bars remain as text.
    const qsizetype bar = value.indexOf(u'|');
    if (bar >= 0)
        value.remove(bar, 1);
    const bool multiLine = value.contains(u'\r') || value.contains(u'\n');
    {
        TEasySourceUpdate update(*FEditSource, oprInsert);
        FEditSource->LockUndo();
        const auto unlock = qScopeGuard([this] { FEditSource->UnlockUndo(); });
        const QPoint from(FEditSource->GetRelativeChar(caret.y(), start), caret.y());
        // The typed abbreviation is selected and removed first, so the value takes its place.
        SelectStream(e, from, caret);
        e.ClearSelection();
        e.SetCurrentPosition(from);
        if (!multiLine) {
            InsertAtCaret(value, true);
            if (bar >= 0)
                e.SetCurrentPosition(
                    QPoint(FEditSource->GetRelativeChar(caret.y(), start + int(bar)), caret.y()));
        } else if (bar < 0) {
            InsertTextAtCaret(e, value);
        } else {
            // The selection is empty by now, so the two halves meet at the caret's place.
            SurroundSelection(e, value.left(bar), value.mid(bar));
        }
    }
    // Done after the block, when the replacement is complete and the undo unlocked.
    if (bar < 0 && value.endsWith(u' '))
        ExecAutoComplete(u' ');
    ShowSmartTag(sbtAutoReplace, sbpLowerRight, 1);
    // True swallows the key. A Space that triggered a replacement is not entered; Return still
    // breaks the line after a single-line value without a caret mark, but not after the others.
    return Key == vkSpace || bar >= 0 || !multiLine;
}
