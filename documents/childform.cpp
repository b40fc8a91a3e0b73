#include "documents/childform.h"

#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "documents/documentpreview.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "documents/filememory.h"
#include "documents/foldregions.h"
#include "documents/reindent.h"
#include "documents/smarttag.h"
#include "editor/view/easygutterimages.h"
#include "platform/docksite.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

int EditorFocusLock = 0;
bool LegacyWordNavigation = false;
bool ShowNewlinesAsHiddenCharacters = false;

qint64 DocumentTextLength(const TEasyStrings& Lines) {
    const int count = Lines.Count();
    if (count == 0)
        return 0;
    const int breakSize = Lines.LineBreak() == lbCRLF ? 2 : 1;
    // The text as saved ends with a break when the file had one.
    return Lines.TextLength() + qint64(count - 1 + (Lines.FinalLineBreak() ? 1 : 0)) * breakSize;
}

qint64 DocumentByteSize(const TEasyStrings& Lines, const TEncodingPtr& Encoding) {
    const TEncodingPtr encoding =
        Encoding ? Encoding : EncodingFromCode(AppSettings.DefaultEncoding);
    const qint64 chars = DocumentTextLength(Lines);
    const qint64 mark = encoding->GetPreamble().size();
    if (dynamic_cast<const TUTF8Encoding*>(encoding.get()))
        return mark + chars + Lines.Utf8Extra();
    if (dynamic_cast<const TUnicodeEncoding*>(encoding.get()))
        return mark + 2 * chars;
    if (encoding->IsSingleByte())
        return mark + chars;
    // A page of one to four bytes a character: only writing the text tells.
    return mark + encoding->Encode(Lines.Snapshot().Text()).size();
}

TChildForm::TChildForm(QWidget* AParent, TChildForm* Share, std::shared_ptr<TEasyEditSource> Source)
    : QWidget(AParent), FEditSource(Share    ? Share->FEditSource
                                    : Source ? std::move(Source)
                                             : std::make_shared<TEasyEditSource>()) {
    setObjectName(QStringLiteral("ChildForm"));
    // Made hidden: the document service shows and docks the window once it is filled.
    hide();
    resize(1020, 623);

    auto* childPanel = new QVBoxLayout(this);
    childPanel->setContentsMargins(0, 0, 0, 0);
    childPanel->setSpacing(0);
    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("RzSplitter"));
    FSplitter->setChildrenCollapsible(false);
    FSplitter->setOpaqueResize(true);
    childPanel->addWidget(FSplitter, 1);

    FEditor = std::make_unique<TEasyEdit>();
    FEditor->setObjectName(QStringLiteral("Editor"));
    FEditor->SetEditSource(FEditSource.get());
    FSplitter->addWidget(FEditor.get());
    // The window's focus is its editor's: a click on the document's tab gives the window the
    // focus, and the keys typed next are the editor's.
    setFocusProxy(FEditor.get());

    // The preview pane: its toolbar strip and the area the preview engines draw into.
    FLowerPane = new QWidget(FSplitter);
    auto* lower = new QVBoxLayout(FLowerPane);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    FSpacer = new QWidget(FLowerPane);
    FSpacer->setObjectName(QStringLiteral("Spacer"));
    FSpacer->setFixedHeight(28);
    auto* bar = new QHBoxLayout(FSpacer);
    bar->setContentsMargins(4, 2, 4, 2);
    FFileLocation = new QComboBox(FSpacer);
    FFileLocation->setObjectName(QStringLiteral("cbxFileLocation"));
    bar->addWidget(FFileLocation, 1);
    FActShowRulers = new QAction(QStringLiteral("Show Rulers"), this);
    FActShowRulers->setObjectName(QStringLiteral("ActShowRulers"));
    FActShowRulers->setCheckable(true);
    FActSynchronize = new QAction(QStringLiteral("Synchronize with Cursor"), this);
    FActSynchronize->setObjectName(QStringLiteral("ActSynchronize"));
    FActSynchronize->setCheckable(true);
    // The preview's commands join the strip's toolbar when the window gets its preview.
    FToolbar = new QToolBar(FSpacer);
    FToolbar->setObjectName(QStringLiteral("TBXToolbar"));
    FToolbar->setIconSize(QSize(16, 16));
    FToolbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addWidget(FToolbar);
    lower->addWidget(FSpacer);
    FBrowserArea = new QWidget(FLowerPane);
    FBrowserArea->setObjectName(QStringLiteral("lmdBrowserDockSite"));
    lower->addWidget(FBrowserArea, 1);
    FSplitter->addWidget(FLowerPane);
    FLowerPane->hide();
    FSplitter->setStretchFactor(0, 51);
    FSplitter->setStretchFactor(1, 49);

    FTabSet = new QTabBar(this);
    FTabSet->setObjectName(QStringLiteral("TabSet"));
    FTabSet->setShape(QTabBar::RoundedSouth);
    FTabSet->setDrawBase(false);
    FTabSet->setExpanding(false);
    for (const char* t : {"Code Editor", "Preview", "H-Split Preview", "V-Split Preview"})
        FTabSet->addTab(QString::fromLatin1(t));
    // The preview tabs stay visible but cannot be chosen until the window gets its preview.
    for (int i = tabPreview; i <= tabVSplitPreview; ++i)
        FTabSet->setTabEnabled(i, false);
    connect(FTabSet, &QTabBar::currentChanged, this, &TChildForm::TabSetChange);
    childPanel->addWidget(FTabSet);

    FRefreshTimer.setInterval(2000);
    FPauseTimer.setInterval(500);
    FPauseTimer.setSingleShot(true);
    connect(&FPauseTimer, &QTimer::timeout, this, &TChildForm::PauseTimerEvent);
    FGiveMyCaretBackTimer.setInterval(10);
    FGiveMyCaretBackTimer.setSingleShot(true);
    connect(&FGiveMyCaretBackTimer, &QTimer::timeout, this, [this] {
        if (NeedFocusToEditor())
            FEditor->setFocus();
    });

    FormCreate(Share != nullptr);
}

TChildForm::~TChildForm() {
    FPreview.reset();
    // A document the data module held for shared views is this window's own once no other
    // window shows it; the shared pointer frees it with the last view.
    for (const QString& f : std::as_const(TempFiles))
        QFile::remove(f);
    ChildFormManager->CloseForm(this);
    WatchDocumentFiles();
    if (TLarkwell* main = TLarkwell::MainForm()) {
        if (main->CurrChild == this)
            main->CurrChild = nullptr;
        main->UpdateAppTitle();
    }
    // The editor detaches from the document before the document can go.
    setFocusProxy(nullptr);
    FEditor.reset();
}

void TChildForm::FormCreate(bool SharedView) {
    setToolTip(QStringLiteral(" "));
    ChildFormManager->AddForm(this);
    // Both records of the code context keep their attributes and declarations in one list.
    CodeDataCache.HtmlTagData.Params = &CodeDataCacheStrings;
    CodeDataCache.CssData.Params = &CodeDataCacheStrings;
    ResetCodeDataCache();
    FileBoxExtraWidth = LegacyFileBoxExtraWidth = 160 * logicalDpiX() / 96;

    TEasyEdit& e = *FEditor;
    e.SetScrollBars(ssBoth);
    e.SetWantTabs(true);
    e.SetBlockSelMode(bsBoth);
    e.LineNumbers().SetVisible(true);
    e.LineNumbers().SetStartFrom(1);
    e.LineNumbers().SetOptions({lnPaintOnGutter});
    e.LineNumbers().SetAlignment(lnRight);
    e.Gutter().SetIndent(4);
    if (!SharedView) {
        TEasySourceOptions o = FEditSource->Options();
        for (TEasySourceOption opt : {srAutoIndent, srBackUnindents, srAllowUndo, srBeyondEol,
                                      srAllowHiddenLines, srUndoOnlyChanges, srUndoAfterSave})
            o.Include(opt);
        FEditSource->SetOptions(o);
        FEditSource->SetTabStops(QStringLiteral("4"));
    }
    e.LineStyles().Clear();
    // Marked lines keep readable text on their colour; a breakpoint is white on red.
    for (const char* name : {"Bookmarked", "Debugger Break", "Breakpoint", "Error"}) {
        TEasyLineStyle& style = e.LineStyles().Add();
        style.Name = QString::fromLatin1(name);
        style.Color = EasyColorWindowText;
    }
    // A bookmarked line keeps its syntax colours on its own background.
    TEasyLineStyle bookmarked = *e.LineStyles().Item(0);
    bookmarked.Color = EasyNoColor;
    e.LineStyles().SetItem(0, bookmarked);
    TEasyLineStyle current = *e.LineStyles().Item(1);
    current.ImageIndex = TEasyGutterImages::DebuggerBreak;
    e.LineStyles().SetItem(1, current);
    TEasyLineStyle breakpoint = *e.LineStyles().Item(2);
    breakpoint.Color = TEasyColor(0x00FFFFFF);
    breakpoint.BackColor = TEasyColor(0x002F32DC);
    breakpoint.ImageIndex = TEasyGutterImages::Breakpoint;
    e.LineStyles().SetItem(2, breakpoint);

    RefreshEditor(false);
    FName = QStringLiteral("*.htm");
    FAge = 0;
    PName.clear();
    DocType = 0;
    ActionAfterAC = acaNoRestriction;
    FActShowRulers->setChecked(AppSettings.PreviewRulers);
    FActSynchronize->setChecked(AppSettings.PreviewSynch);
    TextEncoding = EncodingFromCode(AppSettings.DefaultEncoding);
    FlagNotYetActuallyVisible = true;
    LastEditedLineForSyntaxCheck = -1;

    e.OnSourceChanged = [this](TCustomEasyEdit*, TEasyEditSourceStates State) {
        EditorSourceChanged(State);
    };
    e.OnSelectionChanged = [this](TCustomEasyEdit*) { EditorSelectionChanged(); };
    e.OnBeforePaste = [this](TCustomEasyEdit*, TEasyStrings& Lines) { EditorBeforePaste(Lines); };
    e.OnKeyDown = [this](TCustomEasyEdit*, quint16& Key, int Shift) { EditorKeyDown(Key, Shift); };
    e.OnKeyPress = [this](TCustomEasyEdit*, QChar& Key) { EditorKeyPress(Key); };
    e.OnKeyUp = [this](TCustomEasyEdit*, quint16& Key, int Shift) { EditorKeyUp(Key, Shift); };
    e.OnScroll = [this](TCustomEasyEdit*, bool Vertical, int Code) {
        EditorScroll(Vertical, Code);
    };
    e.OnGutterClick = [this](TCustomEasyEdit*, int Line, int Index, int) {
        EditorGutterClick(Line, Index);
    };
    e.OnGetFormattingMark = [this](TCustomEasyEdit*, int Line, TEasyFormattingMark Mark,
                                   QChar& FmtChar) {
        EditorGetFormattingMark(Line, Mark, FmtChar);
    };
    e.OnCustomDraw = [this](TCustomEasyEdit*, QPainter& P, const QRect& R, int Line, int Char,
                            QStringView, TEasyDrawStates States,
                            bool& Handled) { EditorCustomDraw(P, R, Line, Char, States, Handled); };
    e.OnPopupClosed = [this](TCustomEasyEdit*) { EditorPopupClosed(); };
    e.OnGetACWord = [this](TCustomEasyEdit*, QString& S) { EditorGetACWord(S); };
    e.OnDropFiles = [this](TCustomEasyEdit*, const QStringList& Files, QPoint) {
        EditorDropFiles(Files);
    };
    if (!SharedView) {
        // The document's events reach the window that made it.
        FEditSource->OnWordSpell = [this](QObject*, const QString& S, bool& Correct) {
            EditorWordSpell(S, Correct);
        };
        FEditSource->OnBeforeNavItemAdded = [this](QObject*, quint32& Index) {
            EditSourceBeforeNavItemAdded(Index);
        };
    }

    FEditor->viewport()->setMouseTracking(true);
    FEditor->viewport()->installEventFilter(this);
    FEditor->installEventFilter(this);
}

QList<TChildForm*> TChildForm::DocumentViews() const {
    QList<TChildForm*> views;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        if (f == this || f->FEditSource == FEditSource)
            views << f;
    }
    // A window that has left the list still shows its document.
    if (!views.contains(this))
        views << const_cast<TChildForm*>(this);
    return views;
}

void TChildForm::ShareDocumentOf(TChildForm& Other) {
    if (Other.FEditSource == FEditSource)
        return;
    FEditor->SetEditSource(Other.FEditSource.get());
    FEditSource = Other.FEditSource;
    FCrLfText.clear();
    FCrLfLines = nullptr;
    ResetCodeDataCache();
}

void TChildForm::SetPreview(std::unique_ptr<TDocumentPreview> Value) {
    FPreview = std::move(Value);
    for (int i = tabPreview; i <= tabVSplitPreview; ++i)
        FTabSet->setTabEnabled(i, FPreview != nullptr);
    if (FPreview)
        FPreview->DocTypeChanged(false);
}

TDockPanel* TChildForm::DockPanel() const {
    return qobject_cast<TDockPanel*>(parentWidget());
}

void TChildForm::EditorBeforePaste(TEasyStrings& Lines) {
    if (!AppSettings.ReindentOnPaste)
        return;
    const QStringList before = Lines.ToStringList();
    if (!ReindentPastedText(*FEditor, Lines, FEditor->BlockIndent(), !AppSettings.TabsToSpaces) ||
        !AppSettings.SmartButton)
        return;
    SmartTag()->CacheUndoPos(FEditor.get(), FEditSource->UndoList().Count(), before);
    SmartTag()->ExecuteSmartTag(sbtReindentOnPaste, sbpLowerRight, 1);
}

// ---- life ---------------------------------------------------------------------------------------

// The window the plug-ins were last told has the focus; none after its blur (or its end).
QPointer<TChildForm>& TChildForm::FocusSignalled() {
    static QPointer<TChildForm> form;
    return form;
}

void TChildForm::FormActivate() {
    TChildForm* previous = ChildFormManager->ActiveChild();
    if (previous && previous != this)
        previous->FormDeactivate();
    ChildFormManager->SetActiveChild(this);
    ApplySharedDocumentRule();
    RefreshStatus();
    TLarkwell* main = TLarkwell::MainForm();
    if (main) {
        main->RefreshKeyboard(TCustomEasyEdit::Overwrite());
        main->ActiveWindowChanged();
    }
    if (NeedActivate && (!main || main->CurrChild != this)) {
        ManageActns(true);
        if (main)
            main->TmpTimer().start();
        NeedRefresh = true;
    }
    if (main)
        main->CurrChild = this;
    FlagNotYetActuallyVisible = false;
    if (main)
        main->UpdateAppTitle();
    UpdateBookmarkActions();
    if (OnActivated)
        OnActivated(this);
    if (previous != this && !FlagAppClosing && ChildFormHooks().ActiveDocumentChanged)
        ChildFormHooks().ActiveDocumentChanged(this);
    // A window activated again while it is the one in front (a new document is activated as
    // it is made and again as it is shown) is no new focus for the plug-ins.
    if (!FlagAppClosing && ChildFormHooks().DocumentSignal && FocusSignalled() != this) {
        FocusSignalled() = this;
        ChildFormHooks().DocumentSignal(this, QStringLiteral("document_focus"));
    }
}

void TChildForm::FormDeactivate() {
    FEditor->StopAutoCompleteTimer();
    // A value typed into the Inspector for this document goes into it while it is still the
    // active one: after the switch it would have no place to go.
    if (ChildFormHooks().PostInspectorEdit)
        ChildFormHooks().PostInspectorEdit();
    if (FocusSignalled() == this)
        FocusSignalled() = nullptr;
    if (ChildFormHooks().DocumentSignal)
        ChildFormHooks().DocumentSignal(this, QStringLiteral("document_blur"));
}

void TChildForm::FormShow() {
    FormActivate();
    if (NeedFocusToEditor() || !ChildFormManager->ActiveChild())
        FEditor->setFocus();
}

bool TChildForm::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::FocusIn:
        // A click or key in the editor makes this the active document.
        if (Watched == FEditor.get() && ChildFormManager->ActiveChild() != this)
            FormActivate();
        break;
    case QEvent::FocusOut:
        if (Watched == FEditor.get())
            EditorExit();
        break;
    case QEvent::MouseMove:
        if (Watched == FEditor->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(Event);
            EditorMouseMove(m->buttons(), m->position().toPoint());
        }
        break;
    case QEvent::MouseButtonPress:
        if (Watched == FEditor->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(Event);
            EditorMouseDown(m->button(), 0, m->position().toPoint());
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (Watched == FEditor->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(Event);
            EditorMouseDown(m->button(), 0, m->position().toPoint());
            EditorDblClick();
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (Watched == FEditor->viewport()) {
            auto* d = static_cast<QDropEvent*>(Event);
            if (d->mimeData()->hasFormat(QString::fromLatin1(PanelDragMimeType))) {
                bool accept = false;
                EditorDragOver(d->mimeData(), d->position().toPoint(), accept);
                if (accept)
                    d->acceptProposedAction();
                else
                    d->ignore();
                return true;
            }
        }
        break;
    case QEvent::Drop:
        if (Watched == FEditor->viewport()) {
            auto* d = static_cast<QDropEvent*>(Event);
            if (d->mimeData()->hasFormat(QString::fromLatin1(PanelDragMimeType))) {
                EditorDragDrop(d->mimeData(), d->position().toPoint());
                d->acceptProposedAction();
                return true;
            }
        }
        break;
    case QEvent::ContextMenu:
        // The menu asked for from the keyboard opens at the start of the line below the
        // caret; the context-menu key that may follow opens it no second time.
        if (Watched == FEditor.get() &&
            static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard &&
            FEditor->contextMenuPolicy() == Qt::CustomContextMenu) {
            ShowEditorMenuBelowCaret();
            FMenuKeyShowedMenu = true;
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (AppSettings.CodeCollapse && !AppSettings.CodeCollapse2)
            UpdateSelectionFold(*FEditor, true);
        break;
    case QEvent::MouseButtonRelease:
        if (Watched == FEditor->viewport()) {
            // Known before the editor raises its gutter click for this release.
            const auto* m = static_cast<QMouseEvent*>(Event);
            FMouseEndPos = m->position().toPoint();
            QMetaObject::invokeMethod(
                this,
                [this, button = m->button(), at = FMouseEndPos] {
                    EditorMouseUp(button, at);
                    if (button == Qt::LeftButton)
                        EditorClick();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TChildForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FormResize();
}

void TChildForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

void TChildForm::FormResize() {
    FFileLocation->setMaximumWidth(std::max(40, FSpacer->width() - FileBoxExtraWidth));
}

void TChildForm::CloseForm() {
    if (FlagClosed)
        return;
    // A close that did not come from the tab goes through the panel, whose close handler
    // closes the window again.
    if (!FlagTabClosing) {
        if (TDockPanel* panel = DockPanel()) {
            panel->ClosePanel();
            return;
        }
    }
    // The tab's close has asked already.
    if (!FlagTabClosing && !FormCloseQuery())
        return;
    const bool wasActive = ChildFormManager->ActiveChild() == this;
    FlagClosed = true;
    if (FPreview)
        FPreview->WindowClosing();
    if (TLarkwell* main = TLarkwell::MainForm())
        main->ClosedWindow(wasActive);
    if (OnClosed)
        OnClosed(this);
    deleteLater();
}

void TChildForm::LoadSettings() {
    LoadFileMemory(this);
    // Folding by the code's structure: every region shows its button from the start, not only
    // once the pointer first moves over the text. The regions the memory closed stay closed.
    if (AppSettings.CodeCollapse2 && FEditor->SourceOptions().Contains(srAllowHiddenLines)) {
        RefreshBlockWordFolding(*FEditor);
        FlagRefreshCollapseNeeded = false;
    }
    DebuggerGlue().PaintBreakpoints(FName, *FEditSource);
}

void TChildForm::ScaleForPPI(int NewPPI) {
    if (NewPPI <= FPreviousPPI)
        return;
    FPreviousPPI = NewPPI;
    FileBoxExtraWidth = LegacyFileBoxExtraWidth = 160 * NewPPI / 96;
    FEditor->LineNumbers().SetLeftIndent(LineNumberIndent(*FEditor));
}

// ---- status and focus ---------------------------------------------------------------------------

void TChildForm::RefreshStatus() {
    const QPoint p = FEditor->CurrentPosition();
    SetStatusPosition(p.x() + 1, p.y() + 1);
    SetStatusSize(DocumentByteSize(FEditor->Lines(), TextEncoding));
    SetStatusModified(FEditor->Modified());
    SetStatusEncoding(TextEncoding);
    // The syntax error of this document, or no stale one of another.
    int type = 0;
    QString text;
    ReadSyntaxError(type, text);
    SetStatusText(text, type == 1);
}

void TChildForm::PauseTimerEvent() {
    FPauseTimer.stop();
    const qint64 length = DocumentTextLength(FEditor->Lines());
    SetStatusSize(DocumentByteSize(FEditor->Lines(), TextEncoding));
    const QPoint p = FEditor->CurrentPosition();
    SetStatusPosition(p.x() + 1, p.y() + 1);
    ManageActns(false);
    if (length <= DeferredStatusLength)
        FPauseTag = 0;
    // The caret has left the edited line while the typing went on.
    if (LastEditedLineForSyntaxCheck >= 0 && p.y() != LastEditedLineForSyntaxCheck) {
        MustResetInvalidSyntaxLine = true;
        StartSyntaxCheckCounter();
        FlushInvalidSyntaxLineReset();
    }
}

bool TChildForm::NeedFocusToEditor() const {
    if (ChildFormManager->ActiveChild() != this || BlockEditorAutoFocus || EditorFocusLock > 0)
        return false;
    QWidget* active = QApplication::activeWindow();
    TLarkwell* main = TLarkwell::MainForm();
    if (!active ||
        (main && active != main && active != GetTopParent(const_cast<TChildForm*>(this))))
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == FEditor.get())
        return true;
    // A text box keeps the keyboard it was given.
    return !qobject_cast<QLineEdit*>(focused) && !qobject_cast<QTextEdit*>(focused) &&
           !qobject_cast<QPlainTextEdit*>(focused) && !qobject_cast<QComboBox*>(focused);
}

// ---- tabs and the delayed jump
// --------------------------------------------------------------------

void TChildForm::TabSetChange(int Index) {
    // The view modes are the preview's; without one only the code view exists.
    if (FPreview)
        FPreview->TabSetChange(Index);
    else
        FLowerPane->setVisible(Index != tabCodeEditor && Index >= 0);
    FormResize();
}

void TChildForm::SetTabVisibility() {
    const bool split = DocType == 1 || DocType == 3 || DocType == 9 || DocType == 10 ||
                       DocType == 13 || DocType == 14 || DocType == 22 || DocType == 23;
    const bool preview = split || DocType == 2;
    FTabSet->setTabVisible(tabPreview, preview);
    FTabSet->setTabVisible(tabHSplitPreview, split);
    FTabSet->setTabVisible(tabVSplitPreview, split);
}

void TChildForm::DelayedJump(int Column, int Line) {
    TempJumpX = Column;
    TempJumpY = Line;
    if (!FTempTimer) {
        FTempTimer = std::make_unique<QTimer>();
        FTempTimer->setSingleShot(true);
        FTempTimer->setInterval(100);
        connect(FTempTimer.get(), &QTimer::timeout, this, [this] {
            FTabSet->setCurrentIndex(tabCodeEditor);
            FEditor->SetCurrentPosition(QPoint(TempJumpX, TempJumpY));
            // Freed after it fired, but not from inside its own signal.
            QTimer::singleShot(0, this, [this] { FTempTimer.reset(); });
        });
    }
    FTempTimer->start();
}

// ---- commands
// -------------------------------------------------------------------------------------

void TChildForm::ManageActns(bool FullCheck) {
    const TEasyStrings& lines = FEditor->Lines();
    TActionStateInput in;
    in.HasText = lines.Count() > 1 || (lines.Count() == 1 && lines.GetLength(0) >= 2);
    in.Selection = FEditor->SelLength() != 0;
    in.WordAtCaret = in.Selection || !FEditSource->GetTextAtCursor().isEmpty();
    in.CanUndo = FEditor->CanUndo();
    in.CanRedo = FEditor->CanRedo();
    const QPoint open = FEditor->OpenBracket();
    const QPoint close = FEditor->CloseBracket();
    in.BracketPairValid = open.x() >= 0 && open.y() >= 0 && close.x() >= 0 && close.y() >= 0;
    in.ClosedTabs = DataMain() && !DataMain()->GetLastClosedTab().isEmpty();
    in.DocType = DocType;
    if (FullCheck)
        in.CodeType = GetCodeData();
    for (const TActionState& s : DocumentActionStates(in, FullCheck)) {
        if (s.Reason)
            SetDocumentActionEnabled(QString::fromLatin1(s.Name), s.Enabled,
                                     QString::fromUtf8(s.Reason));
        else
            SetDocumentActionEnabled(QString::fromLatin1(s.Name), s.Enabled);
    }
}
