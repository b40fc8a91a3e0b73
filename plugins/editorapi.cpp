/*
 * Gives plug-in scripts the objects Editor, Document and Documents, through which they read and
 * change editors and document windows. Unbound objects look up what is active when they are
 * called; bound ones keep to the editor or window they were given and have no target once it has
 * closed. Without a target, text reads as empty, counts read as 0 and changes do nothing.
 * Positions are either offsets into the text with CR LF between lines, or zero-based lines with
 * the editor's columns. Opening, saving and closing documents goes through RunForScript.
 */
#include "plugins/editorapi.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTabBar>

#include <algorithm>
#include <tuple>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The document windows showing Editor.
QList<TChildForm*> FormsOfEditor(const TCustomEasyEdit* Editor) {
    // A list, because nothing here limits an editor to a single window.
    QList<TChildForm*> forms;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (TChildForm* f = ChildFormManager->GetChild(i); f->Editor() == Editor)
            forms << f;
    return forms;
}

bool LineInRange(const TCustomEasyEdit* Editor, int Line) {
    return Editor && Line >= 0 && Line < Editor->LineCount();
}

} // namespace

// ---- the selection ------------------------------------------------------------------------------

TScriptableEditorSelection::TScriptableEditorSelection(QObject* AParent) : QObject(AParent) {
    // The object lives as long as its C++ side wants it; otherwise the script's garbage collector
    // might delete something C++ still points to.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

// The record describes a selection in two ways: by the lines and columns of its corners, or by
// start and length. FSetBySelRect tells ApplyTo which to use, and each setter switches to its own
// kind without recalculating the other, so the last setter called decides.
void TScriptableEditorSelection::SetSelStartLine(int Value) {
    FSelStartLine = Value;
    FSetBySelRect = true;
}

void TScriptableEditorSelection::SetSelStartCol(int Value) {
    FSelStartCol = Value;
    FSetBySelRect = true;
}

void TScriptableEditorSelection::SetSelEndLine(int Value) {
    FSelEndLine = Value;
    FSetBySelRect = true;
}

void TScriptableEditorSelection::SetSelEndCol(int Value) {
    FSelEndCol = Value;
    FSetBySelRect = true;
}

// Resets the length, so a script must set the start first: start 10 and then length 5 selects 10
// to 15, while the reverse order leaves only a caret at 10.
void TScriptableEditorSelection::SetSelStart(int Value) {
    FSelStart = Value;
    FSelLength = 0;
    FSetBySelRect = false;
}

void TScriptableEditorSelection::SetSelLength(int Value) {
    FSelLength = Value;
    FSetBySelRect = false;
}

// Turns an editor column into a character index within the line, held at the line's length.
// Without an editor, or for a line that does not exist, the answer is 0.
int TScriptableEditorSelection::RealColumn(int Line, int Col) const {
    const TCustomEasyEdit* e = FEasyEditor.data();
    if (!LineInRange(e, Line))
        return 0;
    return std::min(e->GetRealChar(Line, Col), e->Lines().GetLength(Line));
}

// The reverse of RealColumn. The index is cut to the line's length before the conversion, so 50 on
// a line of 12 characters is converted as 12.
int TScriptableEditorSelection::RelativeColumn(int Line, int Value) const {
    const TCustomEasyEdit* e = FEasyEditor.data();
    const int length = LineInRange(e, Line) ? e->Lines().GetLength(Line) : 0;
    return e ? e->GetRelativeChar(Line, std::min(Value, length)) : 0;
}

int TScriptableEditorSelection::SelStartColReal() const {
    return RealColumn(FSelStartLine, FSelStartCol);
}

int TScriptableEditorSelection::SelEndColReal() const {
    return RealColumn(FSelEndLine, FSelEndCol);
}

// Converted at once against the line the record holds now, so a script has to set the line before
// this column; changing the line later does not convert it again. Without an editor the column
// stays as it was, yet the record still switches to the corner form.
void TScriptableEditorSelection::SetSelStartColReal(int Value) {
    if (FEasyEditor)
        FSelStartCol = RelativeColumn(FSelStartLine, Value);
    FSetBySelRect = true;
}

void TScriptableEditorSelection::SetSelEndColReal(int Value) {
    if (FEasyEditor)
        FSelEndCol = RelativeColumn(FSelEndLine, Value);
    FSetBySelRect = true;
}

void TScriptableEditorSelection::ReadFrom(TCustomEasyEdit* Editor) {
    FEasyEditor = Editor;
    if (!Editor)
        return;
    if (Editor->SelAvail()) {
        // The rectangle is only a pair of points. right() and bottom() give back the end point
        // itself, whereas a width or height would count one more.
        const QRect r = Editor->SelRect();
        FSelStartLine = r.top();
        FSelStartCol = r.left();
        FSelEndLine = r.bottom();
        FSelEndCol = r.right();
    } else {
        const QPoint caret = Editor->CurrentPosition();
        FSelStartLine = FSelEndLine = caret.y();
        FSelStartCol = FSelEndCol = caret.x();
    }
    FSelStart = Editor->SelStart();
    FSelLength = Editor->SelLength();
    // Within one line the length becomes the difference of the two character indices, both held at
    // the line's end. On a line of 10 plain characters, a selection from column 3 to column 20
    // counts 7.
    if (FSelStartLine == FSelEndLine && FSelLength > 0)
        FSelLength = SelEndColReal() - SelStartColReal();
    // Read back unchanged, the record applies by start and length.
    FSetBySelRect = false;
}

// Applies the record as it stands. SetSelection calls OutsideOf first, because nothing here checks
// the range.
void TScriptableEditorSelection::ApplyTo(TCustomEasyEdit* Editor) const {
    if (!Editor)
        return;
    if (FSetBySelRect) {
        const QPoint start(FSelStartCol, FSelStartLine);
        const QPoint end(FSelEndCol, FSelEndLine);
        // The caret moves to the start in any case; when both corners are equal that is the whole
        // job, and no selection is made.
        Editor->SetCurrentPosition(start);
        if (start != end)
            Editor->SetSelection(QRect(start, end), slStream);
    } else {
        // Start comes before length, as the length is counted from it.
        Editor->SetSelStart(FSelStart);
        Editor->SetSelLength(FSelLength);
    }
}

// Says why the record does not fit the editor's text, or returns an empty string when it does.
// Only the form in force is tested, since ApplyTo ignores the other.
QString TScriptableEditorSelection::OutsideOf(const TCustomEasyEdit& Editor) const {
    if (FSetBySelRect) {
        const int lines = Editor.LineCount();
        for (const auto& [line, col, name] : {std::tuple(FSelStartLine, FSelStartCol, "start"),
                                              std::tuple(FSelEndLine, FSelEndCol, "end")}) {
            if (line < 0 || line >= std::max(1, lines))
                return QStringLiteral("the %1 line %2 is not one of the document's %3 lines")
                    .arg(QLatin1String(name))
                    .arg(line)
                    .arg(lines);
            const int end = line < lines ? Editor.EditSource()->LineEndCol(line) : 0;
            if (col < 0 || col > end)
                return QStringLiteral("the %1 column %2 is outside line %3 (0 to %4)")
                    .arg(QLatin1String(name))
                    .arg(col)
                    .arg(line)
                    .arg(end);
        }
        return QString();
    }
    const qint64 length = Editor.GetTextLen();
    // Added in 64 bits because two large ints would overflow. A negative length is accepted while
    // the end stays inside the text: start 10 with length -4 ends at 6.
    const qint64 end = qint64(FSelStart) + FSelLength;
    if (FSelStart < 0 || FSelStart > length || end < 0 || end > length)
        return QStringLiteral("start %1 and length %2 are outside the text of %3 characters")
            .arg(FSelStart)
            .arg(FSelLength)
            .arg(length);
    return QString();
}

// Copied field by field because a QObject cannot be assigned. A field added to the record has to
// be added here too, or an assigned selection would silently lose it.
void TScriptableEditorSelection::CopyFrom(const TScriptableEditorSelection& Other) {
    FSelStartLine = Other.FSelStartLine;
    FSelStartCol = Other.FSelStartCol;
    FSelEndLine = Other.FSelEndLine;
    FSelEndCol = Other.FSelEndCol;
    FEasyEditor = Other.FEasyEditor;
    FSelStart = Other.FSelStart;
    FSelLength = Other.FSelLength;
    FSetBySelRect = Other.FSetBySelRect;
}

// ---- the editor ---------------------------------------------------------------------------------

TScriptableEditor::TScriptableEditor(QObject* AParent) : QObject(AParent) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // The lambdas capture this object, which is also passed as the owner, so the property is not
    // meant to outlive it.
    FLines = new TIndexedProperty(
        this, [this](int Index) { return QJSValue(GetLine(Index)); },
        [this](int Index, const QJSValue& Value) { SetLine(Index, Value.toString()); });
    // Given a getter only, which makes the displayed lines readable but not assignable.
    FLinesAsDisplayed = new TIndexedProperty(
        this, [this](int Index) { return QJSValue(GetLineAsDisplayed(Index)); });
}

// Bound with a null Editor means an object without a target, which is different from an unbound
// one that follows the active editor.
void TScriptableEditor::Bind(TCustomEasyEdit* Editor, bool Bound) {
    FEditor = Editor;
    FBound = Bound;
}

TCustomEasyEdit* TScriptableEditor::Editor() const {
    // A bound editor that has closed is none: it never falls back to the active one.
    if (FBound)
        return FEditor.data();
    return GetActiveEditor();
}

void TScriptableEditor::SelectAll() {
    if (TCustomEasyEdit* e = Editor())
        e->SelectAll();
}

// Opens an undo group that lasts until EndEditing, so that a script's changes are undone together.
// Calls do not nest: a second one does nothing, and the first EndEditing closes the group.
void TScriptableEditor::BeginEditing() {
    TCustomEasyEdit* e = Editor();
    if (!e || FIsEditing)
        return;
    FIsEditing = true;
    FEditingEditor = e;
    e->EditSource()->LockUndo();
}

void TScriptableEditor::EndEditing() {
    if (!FIsEditing)
        return;
    FIsEditing = false;
    // The group closes on the editor it was opened on, wherever the active one went since.
    if (TCustomEasyEdit* e = FEditingEditor.data())
        e->EditSource()->UnlockUndo();
    FEditingEditor = nullptr;
}

void TScriptableEditor::Focus() {
    if (TCustomEasyEdit* e = Editor())
        e->setFocus();
}

// The script receives an object with X and Y, for lack of output parameters. Without an editor
// both are 0.
QJSValue TScriptableEditor::TextPosToCursorPos(int TextPos) {
    QJSEngine* engine = EngineOf(this);
    if (!engine)
        return QJSValue();
    QPoint p;
    if (TCustomEasyEdit* e = Editor())
        p = e->PosToTextPoint(TextPos);
    return VarResult(*engine, {{"X", p.x()}, {"Y", p.y()}});
}

// The counterpart of TextPosToCursorPos: X is the column and Y the line, and the offset comes back
// as TextPos, 0 without an editor.
QJSValue TScriptableEditor::CursorPosToTextPos(int X, int Y) {
    QJSEngine* engine = EngineOf(this);
    if (!engine)
        return QJSValue();
    int pos = 0;
    if (TCustomEasyEdit* e = Editor())
        pos = e->TextPointToPos(QPoint(X, Y));
    return VarResult(*engine, {{"TextPos", pos}});
}

bool TScriptableEditor::IsLineCollapsed(int Y) {
    TCustomEasyEdit* e = Editor();
    return LineInRange(e, Y) && e->Lines().GetCollapsed(Y);
}

bool TScriptableEditor::IsLineExpanded(int Y) {
    TCustomEasyEdit* e = Editor();
    return LineInRange(e, Y) && e->Lines().GetExpanded(Y);
}

// Leaves the document alone when the editor does not allow hidden lines, and also when the line is
// neither collapsed nor expanded and so has no fold to toggle.
void TScriptableEditor::ToggleLineCollapse(int Y) {
    TCustomEasyEdit* e = Editor();
    if (!LineInRange(e, Y) || !e->SourceOptions().Contains(srAllowHiddenLines))
        return;
    TEasyStrings& lines = e->Lines();
    if (lines.GetCollapsed(Y)) {
        lines.SetExpanded(Y, true);
    } else if (lines.GetExpanded(Y)) {
        lines.SetCollapsed(Y, true);
        // A caret inside the block that closed goes to its first line, as a click on the
        // fold button does.
        const QPoint c = e->CurrentPosition();
        if (c.y() > Y && !lines.GetLineVisible(c.y()))
            e->SetCurrentPosition(QPoint(std::min(c.x(), lines.GetLength(Y)), Y));
    } else {
        return;
    }
    // Reached only after a fold has changed. One call tells the source about it, once the caret is
    // already out of the hidden lines.
    e->EditSource()->LinesCollapseChanged();
}

// Converts a start and length counted with CR LF into ones counted with LF alone. Each pair before
// the start takes one off the start, and each pair from there to the end takes one off the length.
// In "ab\r\ncd\r\nef", start 4 and length 4 become 3 and 3: the LF at 3 lowers the start, the LF
// at 7 the length.
void TScriptableEditor::UnixSelection(const QString& Text, int& SelStart, int& SelLen) {
    // A copy of the original start, since SelStart shrinks during the loop and would shift the
    // border between the two cases.
    const int start = SelStart;
    // The sum is made in the wider type so that it cannot overflow, and cut to the text's size so
    // that Text[i] stays inside it.
    const int end = std::min<qsizetype>(qsizetype(SelStart) + SelLen, Text.size());
    for (int i = 1; i < end; ++i) {
        if (Text[i - 1] == u'\r' && Text[i] == u'\n') {
            if (i < start)
                --SelStart;
            else
                --SelLen;
        }
    }
}

QJSValue TScriptableEditor::GetSelectionForUnixNewlines() {
    QJSEngine* engine = EngineOf(this);
    if (!engine)
        return QJSValue();
    int selStart = 0;
    int selLen = 0;
    if (TCustomEasyEdit* e = Editor()) {
        selStart = e->SelStart();
        selLen = e->SelLength();
        // Text() joins the lines with CR LF, the same form the editor's offsets count in, so the
        // offsets can be used as indices into it.
        UnixSelection(Text(), selStart, selLen);
    }
    return VarResult(*engine, {{"SelStart", selStart}, {"SelLen", selLen}});
}

void TScriptableEditor::ExecAutoCompleteNow(const QString& CharStr) {
    // Only the first character is passed on; an empty string is sent as '!', because front() needs
    // at least one character.
    if (TCustomEasyEdit* e = Editor())
        e->ExecAutoCompleteNow(CharStr.isEmpty() ? QChar(u'!') : CharStr.front());
}

// One record serves the object for its whole life and is filled again at each read. Setting its
// fields does not touch the editor until a script assigns the record back, and values not assigned
// are overwritten by the next read. Without an editor the last values remain.
QObject* TScriptableEditor::Selection() {
    if (!FSel)
        FSel = new TScriptableEditorSelection(this);
    if (TCustomEasyEdit* e = Editor())
        FSel->ReadFrom(e);
    return FSel;
}

// An object of another class is ignored, as is any assignment without an editor. The record is
// checked against the editor that is the target now, which need not be the one it was read from.
void TScriptableEditor::SetSelection(QObject* Value) {
    TCustomEasyEdit* e = Editor();
    auto* sel = qobject_cast<TScriptableEditorSelection*>(Value);
    if (!e || !sel)
        return;
    // The assigned record becomes this object's: its values are taken over, so that a record
    // of another editor object stays that object's own.
    if (!FSel)
        FSel = new TScriptableEditorSelection(this);
    if (sel != FSel)
        FSel->CopyFrom(*sel);
    // A position past the text would put the caret two billion columns to its right, and the
    // next key would fill them with blanks.
    if (const QString outside = FSel->OutsideOf(*e); !outside.isEmpty()) {
        // throwError only records the exception for the script and the C++ code runs on, so the
        // return below is what keeps the selection from being applied.
        if (QJSEngine* engine = EngineOf(this))
            engine->throwError(QJSValue::RangeError,
                               QStringLiteral("Editor.Selection: ") + outside);
        return;
    }
    FSel->ApplyTo(e);
}

QString TScriptableEditor::SelText() const {
    const TCustomEasyEdit* e = Editor();
    return e ? e->SelText() : QString();
}

void TScriptableEditor::SetSelText(const QString& Value) {
    if (TCustomEasyEdit* e = Editor())
        e->SetSelText(Value);
}

QString TScriptableEditor::Text() const {
    const TCustomEasyEdit* e = Editor();
    if (!e)
        return QString();
    // Every line followed by CR LF, the last one's taken off again: the form the offsets
    // count in, whatever line breaks the document saves with.
    const TEasyStrings& lines = e->Lines();
    QString text;
    text.reserve(lines.TextLength() + 2 * qsizetype(lines.Count()));
    for (int i = 0; i < lines.Count(); ++i) {
        // Breaks go in front of every line but the first: the lines "a" and "b" give four
        // characters, with "b" at offset 3.
        if (i > 0)
            text += CrLf;
        text += lines.GetStrView(i);
    }
    return text;
}

void TScriptableEditor::SetText(const QString& Value) {
    TCustomEasyEdit* e = Editor();
    if (!e)
        return;
    // The source is fetched once, so that the undo lock is opened and released on the same one.
    TCustomEasyEditSource* source = e->EditSource();
    // One undo step, unless BeginEditing has opened the group already.
    const bool group = !(FIsEditing && FEditingEditor == e);
    if (group)
        source->LockUndo();
    // Releases the lock however the method is left, but only when it was taken here; a group
    // opened by BeginEditing must stay open for the script's next changes.
    const auto unlock = qScopeGuard([&] {
        if (group)
            source->UnlockUndo();
    });
    // Declared after the guard and so destroyed before it: the update ends while the undo group is
    // still open.
    TEasySourceUpdate update(*source, oprOther);
    e->SelectAll();
    e->SetSelText(Value);
    // Drops whatever selection the replacement left behind, so that typing next does not overwrite
    // the new text.
    e->SetSelLength(0);
}

int TScriptableEditor::LineCount() const {
    const TCustomEasyEdit* e = Editor();
    return e ? e->LineCount() : 0;
}

bool TScriptableEditor::Modified() const {
    const TCustomEasyEdit* e = Editor();
    return e && e->Modified();
}

// The flag belongs to the editor and not to a window, so the caption of each window that shows
// this editor is brought up to date.
void TScriptableEditor::SetModified(bool Value) {
    TCustomEasyEdit* e = Editor();
    if (!e)
        return;
    e->SetModified(Value);
    for (TChildForm* f : FormsOfEditor(e))
        UpdateDocumentCaption(f, 1);
}

int TScriptableEditor::TopLine() const {
    const TCustomEasyEdit* e = Editor();
    // The window's first display row as a document line (folds and wrapped rows counted).
    return e ? e->DisplayLineToLine(e->WindowLine()) : 0;
}

// Held within the document: with 100 lines, 500 becomes 99 and -3 becomes 0. The inner max keeps
// the upper bound from being -1 for a document with no lines, which std::clamp does not allow.
void TScriptableEditor::SetTopLine(int Value) {
    if (TCustomEasyEdit* e = Editor())
        e->SetWindowLine(
            e->LineToDisplayLine(std::clamp(Value, 0, std::max(0, e->LineCount() - 1))));
}

// Scripts index the returned proxy, and it passes each access to GetLine or SetLine through the
// lambdas given in the constructor.
QJSValue TScriptableEditor::LinesProxy() {
    QJSEngine* engine = EngineOf(this);
    return engine ? FLines->Proxy(*engine) : QJSValue();
}

QJSValue TScriptableEditor::LinesAsDisplayedProxy() {
    QJSEngine* engine = EngineOf(this);
    return engine ? FLinesAsDisplayed->Proxy(*engine) : QJSValue();
}

// Reading a line that does not exist gives an empty string, whereas SetLine reports it as an
// error.
QString TScriptableEditor::GetLine(int Index) const {
    const TCustomEasyEdit* e = Editor();
    return LineInRange(e, Index) ? e->Lines().GetStr(Index) : QString();
}

QString TScriptableEditor::GetLineAsDisplayed(int Index) const {
    const TCustomEasyEdit* e = Editor();
    return LineInRange(e, Index) ? e->Lines().Get(Index) : QString();
}

void TScriptableEditor::SetLine(int Index, const QString& Value) {
    TCustomEasyEdit* e = Editor();
    if (!e)
        return;
    // A write outside the document raises a RangeError, so that the text is not lost unnoticed.
    // This includes the index just past the last line: assigning there does not append a line.
    if (!LineInRange(e, Index)) {
        if (QJSEngine* engine = EngineOf(this))
            engine->throwError(QJSValue::RangeError,
                               QStringLiteral("Lines[%1]: the document has %2 lines")
                                   .arg(Index)
                                   .arg(e->LineCount()));
        return;
    }
    // Selects the line from column 0 to its end column, without its break, and replaces that, so
    // the neighbouring lines stay separate. The user's caret and selection are moved by it.
    const QPoint start(0, Index);
    e->SetCurrentPosition(start);
    e->SetSelection(QRect(start, QPoint(e->EditSource()->LineEndCol(Index), Index)), slStream);
    e->SetSelText(Value);
}

// ---- a document window --------------------------------------------------------------------------

TScriptableDocumentWindow::TScriptableDocumentWindow(QObject* AParent)
    : QObject(AParent), FEditor(new TScriptableEditor(this)) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

// A null Form releases the binding and the object follows the active window again. A bound window
// that closes later does not do that; it leaves the object without a target. The editor object is
// always switched along with the window.
void TScriptableDocumentWindow::SetForm(TChildForm* Form) {
    FChildForm = Form;
    FBound = Form != nullptr;
    FEditor->Bind(Form ? Form->Editor() : nullptr, FBound);
}

TChildForm* TScriptableDocumentWindow::Form() const {
    // The active window may be none, so callers must test the result in either case.
    if (!FBound)
        return ChildFormManager->ActiveChild();
    TChildForm* f = FChildForm.data();
    // A window on its way out (closed, deleted later) is gone for scripts.
    return f && !f->FlagClosed ? f : nullptr;
}

void TScriptableDocumentWindow::Activate() {
    if (TChildForm* f = Form()) {
        UpdateDocumentCaption(f, 2);
        f->FormShow();
    }
}

void TScriptableDocumentWindow::Save(const QString& FileName) {
    // An untitled document's own name ("*" and a mask) makes the save ask for one.
    // A Save As dialog or a question waits for the person, not for the script.
    const TScriptWait wait;
    // An empty FileName saves under the name the document already has.
    if (TChildForm* f = Form())
        RunForScript(this, [&] { f->SaveFile(FileName.isEmpty() ? f->FName : FileName, false); });
}

void TScriptableDocumentWindow::Close(bool NoSaving) {
    TChildForm* f = Form();
    if (!f)
        return;
    // The flag outlives this call, so its old value is kept and put back by the guard below. Left
    // set, it would also affect documents closed later by other means.
    const bool previous = FlagNoToAll;
    if (NoSaving)
        FlagNoToAll = true;
    const auto restore = qScopeGuard([&] {
        if (NoSaving)
            FlagNoToAll = previous;
    });
    // A question raised by closing waits for the user too, just as in Save.
    const TScriptWait wait;
    RunForScript(this, [f] { f->CloseForm(); });
}

// 0 is also the answer for a window without tabs, so it does not prove that the first tab is
// shown.
int TScriptableDocumentWindow::PreviewTabIndex() const {
    const TChildForm* f = Form();
    return f && f->TabSet() ? f->TabSet()->currentIndex() : 0;
}

// Ignored without an error when the document's type has no use of the preview tabs or when the
// index is outside 0 to count - 1.
void TScriptableDocumentWindow::SetPreviewTabIndex(int Value) {
    TChildForm* f = Form();
    if (!f || !f->TabSet() || !CanUsePreviewTabs(f->DocType))
        return;
    if (Value >= 0 && Value < f->TabSet()->count())
        f->TabSet()->setCurrentIndex(Value);
}

// A path only if it names a file that exists on disk. Untitled documents, whose names begin with
// "*", FTP documents and files deleted meanwhile all give an empty string; FtpFileName answers for
// the FTP ones.
QString TScriptableDocumentWindow::FileName() const {
    const TChildForm* f = Form();
    if (!f || f->FName.startsWith(u'*') || IsFtpPath(f->FName))
        return QString();
    return QFileInfo::exists(f->FName) ? f->FName : QString();
}

// Gives the open document another name without saving it here. The name has to be in place before
// InitDocType and the caption update run, since both follow from the document's new identity.
void TScriptableDocumentWindow::SetFileName(const QString& Value) {
    TChildForm* f = Form();
    if (!f)
        return;
    f->FName = Value;
    f->SetCaption(DisplayFileName(Value));
    RunForScript(this, [f] {
        f->InitDocType(true);
        UpdateDocumentCaption(f, 1);
    });
}

QString TScriptableDocumentWindow::FtpFileName() const {
    const TChildForm* f = Form();
    return f && IsFtpPath(f->FName) ? f->FName : QString();
}

QObject* TScriptableDocumentWindow::EditorObject() const {
    return FEditor;
}

bool TScriptableDocumentWindow::IsActive() const {
    const TChildForm* f = Form();
    return f && f == ChildFormManager->ActiveChild();
}

int TScriptableDocumentWindow::DocType() const {
    const TChildForm* f = Form();
    return f ? f->DocType : 0;
}

int TScriptableDocumentWindow::CurrentCodeType() const {
    TChildForm* f = Form();
    return f ? f->GetCodeData() : 0;
}

// 0 also stands for no window, so a script cannot tell that case from an encoding whose code is 0.
int TScriptableDocumentWindow::Encoding() const {
    const TChildForm* f = Form();
    return f ? EncodingToCode(f->TextEncoding, AppSettings.DefaultEncoding) : 0;
}

// Codes outside 0 to 3 are ignored without an error. Only the window's encoding setting changes
// here; the text in the editor is not touched.
void TScriptableDocumentWindow::SetEncoding(int Value) {
    TChildForm* f = Form();
    if (!f || Value < 0 || Value > 3)
        return;
    f->TextEncoding = EncodingFromCode(Value);
    // The status bar speaks of the active document only.
    if (f == ChildFormManager->ActiveChild())
        SetStatusEncoding(f->TextEncoding);
}

// ---- every document window ----------------------------------------------------------------------

TScriptableDocumentWindows::TScriptableDocumentWindows(QObject* AParent)
    : QObject(AParent), FTab(new TIndexedProperty(this, [this](int Index) {
          // The engine is looked up at each access, and without one the script gets undefined.
          QJSEngine* engine = EngineOf(this);
          return engine ? WrapObject(*engine, Tab(Index)) : QJSValue();
      })) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

int TScriptableDocumentWindows::Count() const {
    return ChildFormManager->FormCount();
}

QJSValue TScriptableDocumentWindows::TabProxy() {
    QJSEngine* engine = EngineOf(this);
    return engine ? FTab->Proxy(*engine) : QJSValue();
}

// Wrappers are kept by position, created on demand and bound again at each call to the window now
// in that place. A script that keeps one may therefore find it standing for another window: with
// A, B and C open, closing A and asking for tab 0 makes the object that meant A mean B.
TScriptableDocumentWindow* TScriptableDocumentWindows::Tab(int Index) {
    if (Index < 0 || Index >= Count())
        return nullptr;
    // Fills the list up to the index: asking for tab 3 first creates the wrappers for 0 to 3,
    // though only the last is bound by this call.
    while (FDocumentWindows.size() <= Index)
        FDocumentWindows << new TScriptableDocumentWindow(this);
    TScriptableDocumentWindow* window = FDocumentWindows[Index];
    window->SetForm(ChildFormManager->GetChild(Index));
    return window;
}

// Names are compared exactly, including case. Windows without a file on disk report an empty name,
// so an empty argument finds the first of those. The search goes through Tab and so binds each
// wrapper it passes again.
QObject* TScriptableDocumentWindows::TabByFileName(const QString& FileName) {
    for (int i = 0; i < Count(); ++i) {
        TScriptableDocumentWindow* window = Tab(i);
        if (window->FileName() == FileName)
            return window;
    }
    return nullptr;
}

void TScriptableDocumentWindows::NewDocument(const QString& ext) {
    RunForScript(this, [&] { NewDocumentFromTemplate(ext); });
}

void TScriptableDocumentWindows::OpenDocument(const QString& FileName) {
    RunForScript(this, [&] {
        if (FileName.isEmpty()) {
            // Only the dialog is marked as waiting for the user; opening a named file runs without
            // the mark.
            const TScriptWait wait;
            OpenFilesWithDialog();
        } else
            OpenFile(FileName, false);
    });
}

// ---- registration -------------------------------------------------------------------------------

void RegisterEditorObjects(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    QJSValue global = engine.globalObject();
    // The three objects are children of the plug-in and are deleted with it. No Bind or SetForm
    // follows, so Editor and Document stand for whatever is active at the time of a call.
    auto* editor = new TScriptableEditor(&PS);
    editor->setObjectName(QStringLiteral("Editor"));
    auto* document = new TScriptableDocumentWindow(&PS);
    document->setObjectName(QStringLiteral("Document"));
    auto* documents = new TScriptableDocumentWindows(&PS);
    documents->setObjectName(QStringLiteral("Documents"));
    global.setProperty(QStringLiteral("Editor"), WrapObject(engine, editor));
    global.setProperty(QStringLiteral("Document"), WrapObject(engine, document));
    global.setProperty(QStringLiteral("Documents"), WrapObject(engine, documents));
}

// Each plug-in has one such object, bound again at every call, so a script that keeps it from an
// earlier call sees the window of the latest one. With a null Form it follows the active window.
QJSValue SharedDocumentObject(TPluginScript& PS, TChildForm* Form) {
    const QString name = QStringLiteral("SharedDocument");
    // The name tells it apart from Document, which has the same class and parent; searching direct
    // children only leaves out the wrappers that belong to Documents.
    auto* shared = PS.findChild<TScriptableDocumentWindow*>(name, Qt::FindDirectChildrenOnly);
    if (!shared) {
        shared = new TScriptableDocumentWindow(&PS);
        shared->setObjectName(name);
    }
    shared->SetForm(Form);
    return WrapObject(PS.Engine(), shared);
}
