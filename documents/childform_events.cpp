// The document window's answers to its editor's events: text and caret changes, mouse buttons
// and moves, clicks, drops, the gutter, formatting marks, the live spelling, the completion
// list's closing and the completion word.
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "documents/foldregions.h"
#include "documents/smarttag.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easygutterimages.h"
#include "editor/view/easypopup.h"
#include "editor/view/easyviewutils.h"
#include "foundation/proclib.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/spellchecker.h"
#include "shell/statustexts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>

// The handlers by panel name, the same name MakePanelDragData writes into the drag. The table is
// created at the first call and returned by reference, so callers can add to it. A name without an
// entry yields an empty handler, which both drag events test for.
QHash<QString, TPanelDropHandler>& PanelDropHandlers() {
    static QHash<QString, TPanelDropHandler> handlers;
    return handlers;
}

// Packs the two names as UTF-8 text with a line feed between them. ReadPanelDrag splits at the
// first one, so an item may contain line feeds but a panel name may not: "Tags", then "a" and "b"
// on two lines, comes back as panel "Tags" and an item of two lines. The caller owns the returned
// object.
QMimeData* MakePanelDragData(const QString& Panel, const QString& Item) {
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(PanelDragMimeType), (Panel + u'\n' + Item).toUtf8());
    return data;
}

namespace {
void FireSignal(TChildForm* Form, const char* Signal) {
    if (ChildFormHooks().DocumentSignal)
        ChildFormHooks().DocumentSignal(Form, QString::fromLatin1(Signal));
}

// The panel and the item of a panel drag; false for other data.
bool ReadPanelDrag(const QMimeData* Data, QString& Panel, QString& Item) {
    if (!Data || !Data->hasFormat(QString::fromLatin1(PanelDragMimeType)))
        return false;
    const QString text = QString::fromUtf8(Data->data(QString::fromLatin1(PanelDragMimeType)));
    const qsizetype lf = text.indexOf(u'\n');
    // Without a line feed the whole text is the panel and the item stays empty.
    Panel = lf < 0 ? text : text.left(lf);
    Item = lf < 0 ? QString() : text.mid(lf + 1);
    return true;
}

bool ActiveWindowIsMain() {
    TLarkwell* main = TLarkwell::MainForm();
    return main && QApplication::activeWindow() == main;
}
} // namespace

// ---- text and caret
// -------------------------------------------------------------------------------

void TChildForm::EditorSourceChanged(TEasyEditSourceStates State) {
    // Dropped for each kind of change, before anything below can ask for the code context, since
    // the kept answer holds positions in the old text.
    ResetCodeDataCache();
    // The status bar shows the active document, so a change in another one updates only its own
    // caption and flags.
    const bool active = ChildFormManager->ActiveChild() == this;
    if (State.Contains(csModifiedChanged)) {
        UpdateDocumentCaption(this, 1);
        if (active)
            SetStatusModified(FEditor->Modified());
    }
    // Changes made before the window was first shown do not mark the document as edited and start
    // no syntax check.
    if (State.Contains(csEdit) && !FlagNotYetActuallyVisible) {
        // EditorSelectionChanged compares the caret with this line and starts a check once the
        // caret has left it.
        LastEditedLineForSyntaxCheck = FEditor->CurrentPosition().y();
        // A check waiting to start waits for the pause in the typing: each check copies and
        // reads the whole text, so one per line typed would cost a large document dearly.
        if (FSyntaxCheckPending && FSilentSyntaxCheckTimer.isActive())
            FSilentSyntaxCheckTimer.start(SyntaxCheckDelay());
        if (active)
            SetStatusModified(FEditor->Modified());
        FlagIsDirty = true;
        FlagModifiedAfterTransfer = true;
        NeedRefresh = true;
        NeedRefreshForSync = true;
        // A large text has its size and caption updated once the typing pauses.
        if (FPauseTag == 1) {
            FPauseTimer.start();
        } else {
            // The first edit above DeferredStatusLength is still measured in full here; it sets
            // FPauseTag, and the edits after it only restart the timer.
            const qint64 length = DocumentTextLength(FEditor->Lines());
            if (active)
                SetStatusSize(DocumentByteSize(FEditor->Lines(), TextEncoding));
            UpdateDocumentCaption(this, 1);
            if (length > DeferredStatusLength)
                FPauseTag = 1;
        }
        if (FEditSource->InvalidSyntaxLine() != -1) {
            // On this copy, a change that trimmed a line is no longer an edit, so trimming keeps
            // the error mark. A change in the number of lines is left to the csCountChanged branch
            // below, which resets the mark and also starts a new check.
            TEasyEditSourceStates f = State;
            if (f.Contains(csLineTrimmed))
                f.Exclude(csEdit);
            // Editing the error line takes its mark away at once.
            if (f.Contains(csEdit) && !f.Contains(csCountChanged)) {
                MustResetInvalidSyntaxLine = true;
                StopSyntaxCheck(true);
            }
        }
        FlagRefreshCollapseNeeded = true;
        FireSignal(this, "modified");
    }
    if (State.Contains(csCountChanged) && !FlagNotYetActuallyVisible) {
        MustResetInvalidSyntaxLine = true;
        StartSyntaxCheckCounter();
    }
    if (State.Contains(csBookMarkChanged)) {
        RefreshBookmarkViews(*FEditor);
        if (active)
            UpdateBookmarkActions();
    }
    // Both branches above only set the flag, so one change posts one reset at most.
    FlushInvalidSyntaxLineReset();
}

// Turns the request into a single queued call. PostResetInvalidSyntaxLineInProgress stays true
// until that call runs, so ten requests before then still post one. With this form as the context
// object, Qt drops the call if the form is destroyed first.
void TChildForm::FlushInvalidSyntaxLineReset() {
    if (!MustResetInvalidSyntaxLine)
        return;
    MustResetInvalidSyntaxLine = false;
    if (!PostResetInvalidSyntaxLineInProgress) {
        PostResetInvalidSyntaxLineInProgress = true;
        QMetaObject::invokeMethod(
            this, [this] { PostResetInvalidSyntaxLine(); }, Qt::QueuedConnection);
    }
}

void TChildForm::PostResetInvalidSyntaxLine() {
    // A result that arrived meanwhile cleared the flag and keeps its mark.
    if (!PostResetInvalidSyntaxLineInProgress)
        return;
    PostResetInvalidSyntaxLineInProgress = false;
    ChangeInvalidSyntaxLine(-1);
}

void TChildForm::EditorSelectionChanged() {
    // Read again when first asked for: an edit moves the caret several times before the key is
    // done, and the context is wanted only for where it ends.
    ResetCodeDataCache();
    if (ACType0 >= 94 && ACType0 <= 98)
        ACType0 = -1;
    // The selected word's marks follow the selection the event ends with: an edit selects and
    // moves several times on its way, and each marking walks the whole text.
    if ((FlagSelectionHighlighted || AppSettings.HighlightSelectedWord) &&
        !std::exchange(FSelectedWordPending, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the update, so a selection change during it posts another update
                // instead of being lost.
                FSelectedWordPending = false;
                UpdateSelectedWordHighlight();
            },
            Qt::QueuedConnection);
    // A large text updates the rest once the typing pauses.
    if (FPauseTimer.isActive())
        return;
    const bool active = ChildFormManager->ActiveChild() == this;
    if (active) {
        const QPoint p = FEditor->CurrentPosition();
        // Caret positions count from 0 and the status bar from 1: the start of the text shows as
        // 1, 1.
        SetStatusPosition(p.x() + 1, p.y() + 1);
        ManageActns(false);
    }
    if (LastEditedLineForSyntaxCheck >= 0 &&
        FEditor->CurrentPosition().y() != LastEditedLineForSyntaxCheck) {
        MustResetInvalidSyntaxLine = true;
        StartSyntaxCheckCounter();
        // Posted now: a reset left for the next text change would take the mark of the result
        // this check brings.
        FlushInvalidSyntaxLineReset();
    }
    // Only a colour hint closes when the caret moves; hints of other modes stay.
    if (FEditor->PopupHintVisible() && FEditor->PopupHint()->Mode() == ehwmColor)
        FEditor->HidePopupHint();
    if (ChildFormHooks().SelectionUpdated)
        ChildFormHooks().SelectionUpdated(this);
    FireSignal(this, "cursor_move");
}

// Old marks go first, once the selection is empty or no longer equals the word at the cursor. This
// does not depend on the setting, so marks made earlier still disappear after
// HighlightSelectedWord is switched off.
void TChildForm::UpdateSelectedWordHighlight() {
    if (FlagSelectionHighlighted) {
        const QString selected = FEditor->SelText();
        if (selected.isEmpty() || selected != FEditSource->TextAtCursor())
            DoUnHighlightSelectedWords();
    }
    if (AppSettings.HighlightSelectedWord && FEditor->SelLength() != 0)
        DoHighlightSelectedWord();
}

void TChildForm::EditorScroll(bool /*Vertical*/, int /*Code*/) {
    // Only a hint flagged as weak gives way to scrolling, and the flag goes with it.
    if (WeakHint) {
        FEditor->HidePopupHint();
        WeakHint = false;
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void TChildForm::EditorMouseDown(Qt::MouseButton /*Button*/, int /*Shift*/, QPoint P) {
    ResetCodeDataCache();
    StopCountingIdle();
    CloseSmartTag();
    if (ChildFormHooks().PostInspectorEdit)
        ChildFormHooks().PostInspectorEdit();
    // The press is kept for EditorGutterClick, which needs both ends of the click and whether it
    // began on the gutter.
    FMouseStartPos = P;
    FMouseStartedOnGutter = FEditor->PointOnGutter(P);
    if (!AppSettings.CodeCollapse2 && !FMouseStartedOnGutter)
        DropOpenFoldRegions(*FEditor);
}

void TChildForm::EditorMouseMove(Qt::MouseButtons Buttons, QPoint P) {
    // Moving with the left button held is a drag or a selection and does not start the idle count.
    if (!(Buttons & Qt::LeftButton))
        StartCountingIdle();
    if (AppSettings.CodeCollapse2) {
        if (FlagRefreshCollapseNeeded) {
            // An edit only sets the flag; the folding is rebuilt at the first mouse move after it,
            // so a run of edits costs one rebuild.
            FlagRefreshCollapseNeeded = false;
            RefreshBlockWordFolding(*FEditor);
        }
    } else if ((Buttons & Qt::LeftButton) && FEditor->TextIsDragging()) {
        ExtendDragOverFold(*FEditor, FEditor->PixelToTextPoint(P).y());
    }
}

void TChildForm::EditorMouseUp(Qt::MouseButton Button, QPoint P) {
    // Stored before the closing test and used by EditorGutterClick as the click's other end.
    FMouseEndPos = P;
    if (FlagClosed)
        return;
    FlagIsDirty = true;
    ManageActns(true);
    // The token is taken from the kept answer and not worked out here, so without a valid answer
    // the selection stays as it is.
    if (FlagDblClick && CodeDataCache.Valid) {
        FlagDblClick = false;
        // A double click on a colour's digits takes its "#" along.
        const QString token = CodeDataCache.TokenPrev;
        // With "#" at 10 and "ff0000" selected, the start is 11 and the length 6; the character
        // before is "#", and the selection becomes start 10, length 7. The character is read from
        // the text around the caret, hence ToText. At start 0 there is nothing before it.
        const int start = FEditor->SelStart();
        const QString before =
            start > 0 ? CaretText().Text.mid(CaretText().ToText(start) - 1, 1) : QString();
        if (before == QLatin1String("#") &&
            (token == QLatin1String("tstring") || token == QLatin1String("tcssinteger") ||
             token == QLatin1String("tcsscolor"))) {
            // Read before the start moves, so the new length does not depend on what SetSelStart
            // leaves selected.
            const int length = FEditor->SelLength();
            FEditor->SetSelStart(start - 1);
            FEditor->SetSelLength(length + 1);
        }
    }
    // Also cleared when the block above was skipped, so that a double click cannot affect a later,
    // single one.
    FlagDblClick = false;
    SyncCodeExplorerWithCode();
    if (Button == Qt::RightButton)
        return; // the editor's menu comes with its context-menu request
    if (FEditor->PopupHintVisible()) {
        RefreshActiveParamHint();
    } else if (ActionAfterAC == acaHint) {
        // No hint is showing but one is due: it is opened as if "(" had just been typed.
        ExecAutoCompleteNow(u'(');
        ActionAfterAC = acaNoRestriction;
    }
    if (!AppSettings.CodeCollapse2) {
        // Qt does not support exceptions leaving an event handler. Caught here, the error is
        // reported and the rest of the release still runs.
        try {
            UpdateSelectionFold(*FEditor, false);
        } catch (const std::exception&) {
            QMessageBox::critical(this, AppTitle,
                                  QStringLiteral("Code collapse exception: If you see this, "
                                                 "please report it (Help > Online Support "
                                                 "says how)."));
        }
    }
    // A pending action lasts for one release. After acaHint, for example, the value is
    // acaNoRestriction by now: no list opens, and it falls back to acaReject. The right button has
    // returned earlier and leaves the pending action in place.
    if (ActionAfterAC != acaReject) {
        if (ActionAfterAC == acaDisplayAC)
            ExecAutoComplete(u' ');
        ActionAfterAC = acaReject;
        FlagAfterPopup = false;
    }
}

void TChildForm::EditorClick() {
    FireSignal(this, "click");
}

void TChildForm::EditorDblClick() {
    // Only noted here; EditorMouseUp acts on it at the release that ends the double click.
    FlagDblClick = true;
    FireSignal(this, "double_click");
}

void TChildForm::EditorExit() {
    FEditor->HidePopupHint();
}

// ---- drops ------------------------------------------------------------------------------------

void TChildForm::EditorDropFiles(const QStringList& Files) {
    // Of several dropped files only the first is opened.
    if (!Files.isEmpty())
        OpenFile(Files.first(), false);
}

void TChildForm::EditorDragOver(const QMimeData* Data, QPoint P, bool& Accept) {
    QString panel, item;
    // Other data leaves Accept as the caller set it.
    if (!ReadPanelDrag(Data, panel, item))
        return;
    NeedActivate = false;
    // Covers the early return as well, and sets the flag to true whatever it was before.
    const auto restore = qScopeGuard([this] { NeedActivate = true; });
    const TPanelDropHandler handler = PanelDropHandlers().value(panel);
    // False asks the handler whether it would take the item; EditorDragDrop passes true when the
    // item is really dropped.
    Accept = handler && handler(this, item, false);
    if (!Accept)
        return;
    FEditor->setFocus();
    // The caret follows the mouse during the drag, which is why EditorDragDrop can ignore its own
    // point.
    JumpToTextPoint(*FEditor, FEditor->PixelToTextPoint(P), true);
}

void TChildForm::EditorDragDrop(const QMimeData* Data, QPoint /*P*/) {
    QString panel, item;
    if (!ReadPanelDrag(Data, panel, item))
        return;
    if (const TPanelDropHandler handler = PanelDropHandlers().value(panel))
        handler(this, item, true);
}

// ---- gutter, marks, drawing -------------------------------------------------------------------

bool GutterClickTogglesBreakpoint(QPoint Start, QPoint End, bool StartedOnGutter,
                                  bool LineStartsFold, int Dpi) {
    if (!StartedOnGutter)
        return false;
    // A release 7 or more pixels away on either axis is a drag: a shift of 6 still counts as a
    // click.
    if (std::abs(End.x() - Start.x()) >= 7 || std::abs(End.y() - Start.y()) >= 7)
        return false;
    // The fold button takes the left band of a fold's first line.
    const int from = LineStartsFold ? EasyScaleToScreen(17, Dpi) : 0;
    // With a scale that leaves the numbers unchanged, x from 1 to 16 counts on a plain line and
    // from 18 to 29 on a fold's first line; the limits themselves are outside. Both the press and
    // the release must lie in the band.
    const int to = EasyScaleToScreen(LineStartsFold ? 30 : 17, Dpi);
    const auto inside = [&](int X) { return X > from && X < to; };
    return inside(Start.x()) && inside(End.x());
}

void TChildForm::EditorGutterClick(int Line, int Index) {
    const TEasyStrings& lines = FEditor->Lines();
    // Clamped to the document: a document of one line has no line count - 2.
    const int L = std::clamp(std::min(Line, lines.Count() - 2), 0, std::max(0, lines.Count() - 1));
    const bool fold = lines.Count() > 0 && (lines.GetExpanded(L) || lines.GetCollapsed(L));
    if (Index == TEasyGutterImages::CollapsedButton || Index == TEasyGutterImages::ExpandedButton)
        return;
    if (!GutterClickTogglesBreakpoint(FMouseStartPos, FMouseEndPos, FMouseStartedOnGutter, fold,
                                      FEditor->logicalDpiX()))
        return;
    // Type 9 is the one the highlighter table gives PHPParser. Names beginning with "*" and FTP
    // paths get no breakpoints.
    if (DocType != 9 || FName.startsWith(u'*') || IsFtpPath(FName))
        return;
    if (ChildFormHooks().ToggleBreakpoint)
        ChildFormHooks().ToggleBreakpoint();
}

void TChildForm::EditorGetFormattingMark(int /*Line*/, TEasyFormattingMark Mark, QChar& FmtChar) {
    // A null character replaces the line-end mark; the other marks keep the one they came with.
    if (!ShowNewlinesAsHiddenCharacters && Mark == fmEol)
        FmtChar = QChar(0);
}

void TChildForm::EditorCustomDraw(QPainter& Canvas, const QRect& R, int Line, int Char,
                                  TEasyDrawStates States, bool& /*Handled*/) {
    // An exact comparison: both states and no others, so a call with a further state does not
    // reach the hook.
    if (States == TEasyDrawStates({csdBeforePaint, csdCustomGutterImage}) &&
        ChildFormHooks().GutterImageSignal)
        ChildFormHooks().GutterImageSignal(this, Line, Char, R, Canvas);
}

bool WordSpellCountsCorrect(const QString& Word) {
    // Words of one or two letters and those with an underscore or a digit pass unasked: "is",
    // "my_var" and "utf8" do, "teh" goes to the spell checker.
    if (Word.size() <= 2 || Word.contains(u'_'))
        return true;
    for (const QChar c : Word)
        if (c.isDigit())
            return true;
    return false;
}

void TChildForm::EditorWordSpell(const QString& Word, bool& Correct) {
    Correct = WordSpellCountsCorrect(Word) || IsWordCorrect(ProgramSpellChecker(), Word);
}

// ---- completion ---------------------------------------------------------------------------------

void TChildForm::EditorPopupClosed() {
    // A button still down suggests a click elsewhere closed the list; the focus is then left where
    // the click put it, unless an entry was accepted.
    const bool button = QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton);
    const bool accepted = CurrentPopup() && CurrentPopup()->Accepted();
    TLarkwell* main = TLarkwell::MainForm();
    if ((!button || accepted) && main && !ActiveWindowIsMain() && !FlagAlreadySentFocus) {
        if (TChildForm* f = ChildFormManager->ActiveChild())
            f->Editor()->setFocus();
    }
    // The flag holds back the focus change for one closing only.
    FlagAlreadySentFocus = false;
    if (ActiveWindowIsMain()) {
        // After the current event, when the final window is known.
        QTimer::singleShot(0, [] {
            // Asked again, because another window may have become active since the call was
            // posted. The form is looked up anew too, so one closed in between is not touched.
            if (!ActiveWindowIsMain())
                return;
            TChildForm* f = ChildFormManager->ActiveChild();
            QWidget* focus = QApplication::focusWidget();
            // A focus that sits in another window, such as a dialog, is not taken away.
            if (f && f->NeedFocusToEditor() && (!focus || focus->window() == TLarkwell::MainForm()))
                f->Editor()->setFocus();
        });
    }
}

void TChildForm::EditorGetACWord(QString& Word) {
    TEasyEditSource& doc = *FEditSource;
    const TEasyCharSet delimiters = doc.Delimiters();
    // The delimiters belong to the document, not to this call, so they are put back on each way
    // out, the early return included.
    const auto restore = qScopeGuard([&] { doc.SetDelimiters(delimiters); });
    // A namespaced PHP name counts as one word.
    if (GetCodeData() == 6) {
        TEasyCharSet d = delimiters;
        d.reset('\\');
        doc.SetDelimiters(d);
    }
    const QPoint caret = FEditor->CurrentPosition();
    // A caret beyond the end of its line touches no word.
    if (caret.x() > FEditor->Lines().GetLength(caret.y())) {
        Word.clear();
        return;
    }
    // The character before the caret comes first, so a caret right after "foo" still finds it. The
    // one at the caret is tried only when that gives nothing or the caret is in column 0.
    Word = caret.x() > 0 ? doc.GetTextAt(QPoint(caret.x() - 1, caret.y()), true) : QString();
    if (Word.isEmpty())
        Word = doc.GetTextAt(caret, true);
}

void TChildForm::EditSourceBeforeNavItemAdded(quint32& Index) {
    // Without a main window the index stays as it was passed in.
    if (TLarkwell* main = TLarkwell::MainForm())
        Index = quint32(main->GetNavBackItemCounter());
}
