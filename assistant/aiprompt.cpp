/*
 * Runs the AI prompt window, the list editor for saved prompts and the ini file that keeps saved
 * and recent prompts. ShowAIPromptDialog reuses one shared dialog: it resets it, picks a mode and
 * shows it. ShowCustomPromptDialog makes a separate dialog that hands its text to a callback and
 * deletes itself after closing. On submit the dialog closes first and the request or callback
 * starts after that. Attached files travel in FilesToSend, which the Add Files picker fills.
 * Showing a dialog reads the prompt file again, and changed lists are written back whole.
 */
#include "assistant/aiprompt.h"

#include "assistant/aiaddfile.h"
#include "assistant/aichathooks.h"
#include "assistant/airequestqueue.h"
#include "assistant/conversation.h"
#include "commands/dataactions.h"
#include "commands/preferenceservices.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "language/codeindexscanner.h"
#include "platform/userinterface.h"
#include "search/projectfolder.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/inwindowoverlay.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// An eleventh different prompt pushes the oldest one off the end of the list.
const int MaxRecentPrompts = 10;
// Menu tags: recent prompts 1 to 999, saved prompts from 1000.
const int SavedPromptTagBase = 1000;

// The prefixes passed in end with a space, so "Save " and 3 give the section "Save 3".
QString SectionName(const char* Prefix, int Number) {
    return QLatin1String(Prefix) + QString::number(Number);
}

// Reads from number 1 up to the first number that is missing. With sections 1, 2 and 4 in the file
// only two prompts are loaded, so the numbering on disk must have no gaps; WritePromptSections
// keeps it that way.
void ReadPromptSections(const TMemDataFile& File, const char* Prefix, TSavedPromptArr& List) {
    List.clear();
    for (int i = 1;; ++i) {
        const QString section = SectionName(Prefix, i);
        if (!File.SectionExists(section))
            break;
        List.push_back(
            {File.ReadString(section, QStringLiteral("Name"), QStringLiteral("Untitled")),
             UnescapeSettingString(File.ReadString(section, QStringLiteral("PromptEnc")))});
    }
}

// Writes sections Prefix 1 to N and erases those after N that exist.
void WritePromptSections(const QString& FileName, const char* Prefix, const TSavedPromptArr& List) {
    // Only sections with this prefix are touched, so writing the recent prompts leaves the saved
    // ones in the same file alone, and the other way round.
    TMemDataFile file(FileName, NoBOMUtf8Encoding());
    int i = 1;
    for (const TSavedPrompt& p : List) {
        const QString section = SectionName(Prefix, i++);
        file.EraseSection(section);
        file.WriteString(section, QStringLiteral("Name"), p.Name);
        file.WriteString(section, QStringLiteral("PromptEnc"), EscapeSettingString(p.Prompt));
    }
    // After the loop i is one past the last number written. Going from five prompts to three
    // leaves i at 4, so sections 4 and 5 are erased and the loop stops at 6. Without this, deleted
    // prompts would come back at the next load.
    while (file.SectionExists(SectionName(Prefix, i)))
        file.EraseSection(SectionName(Prefix, i++));
    file.UpdateFile();
}

// Asks for one line of text, through Hook when it is set and otherwise through Qt's input box.
// Value goes in as the suggested text; with the input box it changes only when the user confirms.
// The result tells whether the answer was confirmed.
bool AskText(const std::function<bool(const QString&, const QString&, QString&)>& Hook,
             QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
    if (Hook)
        return Hook(Caption, Prompt, Value);
    bool ok = false;
    const QString text =
        QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Value, &ok);
    if (ok)
        Value = text;
    return ok;
}

QString SelectTextFirst() {
    return AIChatTr("Please select some text first.");
}

// False without an active editor as well as with an empty selection.
bool EditorHasSelection() {
    TEasyEdit* editor = GetActiveEditor();
    return editor && !editor->GetSelText().isEmpty();
}

// The shared dialog and the guard against a second opening while one is in progress.
QPointer<TfmAIPrompt> SharedDialog;
bool OpeningDialog = false;

// Ties the flag to a scope, so it is cleared on each way out of the opening functions, an
// exception included. A flag left set would block all later openings.
struct TOpeningGuard {
    TOpeningGuard() { OpeningDialog = true; }
    ~TOpeningGuard() { OpeningDialog = false; }
};

} // namespace

// ---- the prompt file ---------------------------------------------------------------------------

QString SavedPromptsFileName() {
    return SettingsFolder() + QStringLiteral("savedaiprompts.ini");
}

void LoadPromptFile(TSavedPromptArr& Saved, TSavedPromptArr& Recent) {
    // Clearing up front means that a file that cannot be opened leaves empty lists, not the
    // entries of an earlier load.
    Saved.clear();
    Recent.clear();
    try {
        const TMemDataFile file(SavedPromptsFileName(), NoBOMUtf8Encoding());
        ReadPromptSections(file, "Save ", Saved);
        ReadPromptSections(file, "Recent ", Recent);
    } catch (const ETextFileError&) {
        // An unreadable file offers no prompts; the next write reports what is wrong with it.
    }
}

void WriteSavedPromptFile(const TSavedPromptArr& Saved) {
    // Makes up to three tries with 50 ms between them, so the calling thread sleeps for 100 ms at
    // most. The third failure goes on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            WritePromptSections(SavedPromptsFileName(), "Save ", Saved);
            return;
        } catch (const ETextFileError&) {
            if (attempt >= 3)
                throw;
            // Another copy of the program may be writing the file just now.
            QThread::msleep(50);
        }
    }
}

// Tries once only, unlike the saved list; a failure goes straight to the caller.
void WriteRecentPromptFile(const TSavedPromptArr& Recent) {
    WritePromptSections(SavedPromptsFileName(), "Recent ", Recent);
}

// Makes the menu caption of a recent prompt. Line breaks and tabs are removed, not turned into
// spaces, so words on neighbouring lines run together. Up to 20 characters stay whole; 21 or more
// become the first 17 and "...", which is 20 again.
QString RecentPromptName(const QString& Prompt) {
    QString name = Prompt;
    name.remove(u'\r').remove(u'\n').remove(u'\t');
    if (name.size() > 20)
        name = name.left(17) + QStringLiteral("...");
    return name;
}

// Keeps the newest prompt first and each text once: a prompt sent again moves to the front. The
// full text is compared, not the caption, so two long prompts that begin alike keep separate
// entries.
void PushRecentPrompt(TSavedPromptArr& Recent, const QString& Prompt) {
    const auto same = std::find_if(Recent.begin(), Recent.end(),
                                   [&](const TSavedPrompt& P) { return P.Prompt == Prompt; });
    if (same != Recent.end())
        Recent.erase(same);
    Recent.insert(Recent.begin(), {RecentPromptName(Prompt), Prompt});
    if (Recent.size() > size_t(MaxRecentPrompts))
        Recent.resize(MaxRecentPrompts);
}

// ---- TfmAIPrompt -------------------------------------------------------------------------------

TfmAIPrompt::TfmAIPrompt(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AIPrompt"));
    // A box over the main window's documents, part of that window: what is typed into it
    // stays in the window the person works in, and it shows where it is put, on Wayland too.
    if (Parent)
        MakeInWindowOverlay(this, Parent);
    setWindowTitle(AIChatTr("AI Prompt"));
    setSizeGripEnabled(true);
    setAcceptDrops(true);
    SetShortcutFormKind(this, sfkAIPrompt);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    SideToolbar = new QToolBar(this);
    SideToolbar->setObjectName(QStringLiteral("SideToolbar"));
    SideToolbar->setOrientation(Qt::Vertical);
    SideToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Checking one mode unchecks the others. btnSubmitClick relies on this when it tests the modes
    // one after another.
    FModeGroup = new QActionGroup(this);
    FModeGroup->setExclusive(true);
    const auto mode = [this](const QString& Text, QStyle::StandardPixmap Icon) {
        QAction* a = SideToolbar->addAction(style()->standardIcon(Icon), Text);
        a->setCheckable(true);
        FModeGroup->addAction(a);
        return a;
    };
    tbAsk = mode(AIChatTr("Ask Anything"), QStyle::SP_MessageBoxQuestion);
    tbWrite = mode(AIChatTr("Write Code"), QStyle::SP_FileIcon);
    tbWrite->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    tbWrite->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context covers a widget and its children. With the toolbar alone as that
    // widget, Ctrl+F would not work while the memo has the focus; adding the action to the dialog
    // covers the memo too.
    addAction(tbWrite);
    tbModify = mode(AIChatTr("Modify"), QStyle::SP_FileDialogDetailedView);
    SideToolbar->addSeparator();
    tbFollowup = mode(AIChatTr("Followup"), QStyle::SP_ArrowForward);
    tbAsk->setChecked(true);
    // These actions come from the program and are not put into the mode group, so using them
    // leaves the chosen mode as it is. Adding an existing action to a toolbar does not pass on its
    // ownership.
    if (TDataActions* actions = DataActions()) {
        QAction* tools = actions->Action(QStringLiteral("ActAITools"));
        QAction* disable = actions->Action(QStringLiteral("ActAIToolsDisable"));
        if (tools || disable)
            SideToolbar->addSeparator();
        if (tools)
            SideToolbar->addAction(tools);
        if (disable)
            SideToolbar->addAction(disable);
    }
    SideToolbar->setIconSize(QSize(16, 16));
    // The buttons take the toolbar's whole width, so that they line up.
    for (QAction* a : SideToolbar->actions())
        if (QWidget* button = SideToolbar->widgetForAction(a))
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(SideToolbar);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(right, 1);

    // Inside the main window the box has no title bar: its caption (a custom prompt's own, such
    // as "Deny") heads it instead.
    auto* caption = new QLabel(windowTitle(), this);
    caption->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // ShowCustomPromptDialog sets its caption after construction; this connection carries it to
    // the label.
    connect(this, &QWidget::windowTitleChanged, caption, &QLabel::setText);
    right->addWidget(caption);

    edQuery = new QPlainTextEdit(this);
    edQuery->setObjectName(QStringLiteral("edQuery"));
    edQuery->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Files dropped on the memo go to the dialog, which offers them as attachments.
    edQuery->setAcceptDrops(false);
    // Drag events arrive at the widget under the pointer, which is the viewport and not the memo
    // itself, so both have to refuse them.
    edQuery->viewport()->setAcceptDrops(false);
    // The filter sees key presses before the memo does. That is how Enter submits and how a pasted
    // image becomes an attached file.
    edQuery->installEventFilter(this);
    DefaultPlaceholderText = AIChatTr("Enter your prompt...");
    right->addWidget(edQuery, 1);

    // Belongs to no layout: ShowOverlay and resizeEvent lay it over the memo by hand.
    pnlOverlay = new QFrame(this);
    pnlOverlay->setObjectName(QStringLiteral("pnlOverlay"));
    pnlOverlay->setAutoFillBackground(true);
    pnlOverlay->setBackgroundRole(QPalette::Window);
    pnlOverlay->setStyleSheet(QStringLiteral("#pnlOverlay { border: 2px dashed gray; }"));
    auto* overlayLayout = new QVBoxLayout(pnlOverlay);
    lbDropFiles = new QLabel(AIChatTr("Drop files here"), pnlOverlay);
    lbDropFiles->setAlignment(Qt::AlignCenter);
    lbDropFiles->setStyleSheet(QStringLiteral("color: gray; font-size: 16px;"));
    lbImagePasted = new QLabel(AIChatTr("Image pasted"), pnlOverlay);
    lbImagePasted->setAlignment(Qt::AlignCenter);
    lbImagePasted->setStyleSheet(QStringLiteral("color: gray; font-size: 16px;"));
    lbImagePasted->hide();
    overlayLayout->addWidget(lbDropFiles);
    overlayLayout->addWidget(lbImagePasted);
    pnlOverlay->hide();

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("TopPanel"));
    btnAddFiles = new QPushButton(AIChatTr("&Add files..."), this);
    // Push buttons in a QDialog are auto-default, and one with the focus would take the default
    // role from Submit.
    btnAddFiles->setAutoDefault(false);
    cbxAIEngine = new QComboBox(this);
    cbxAIEngine->setMaxVisibleItems(16);
    cbxAIEngine->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnHelp = new QToolButton(this);
    btnHelp->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
    if (btnHelp->icon().isNull())
        btnHelp->setText(QStringLiteral("?"));
    btnHelp->setToolTip(AIChatTr("Help"));
    btnFavorites = new QToolButton(this);
    btnFavorites->setIcon(QIcon::fromTheme(QStringLiteral("bookmarks")));
    if (btnFavorites->icon().isNull())
        btnFavorites->setText(QStringLiteral("\u2605"));
    btnFavorites->setToolTip(AIChatTr("Saved and recent prompts"));
    btnFavorites->setPopupMode(QToolButton::InstantPopup);
    lbFilesAdded = new QLabel(this);
    lbFilesAdded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbFilesAdded->hide();
    btnSubmit = new QPushButton(AIChatTr("&Submit"), this);
    btnSubmit->setDefault(true);
    btnSubmit->setEnabled(false);
    bottom->addWidget(btnAddFiles);
    bottom->addWidget(cbxAIEngine);
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnFavorites);
    bottom->addStretch(1);
    bottom->addWidget(lbFilesAdded);
    bottom->addWidget(btnSubmit);
    right->addLayout(bottom);

    PopupMenu = new QMenu(this);
    miSavePrompt = PopupMenu->addAction(AIChatTr("Save Prompt..."));
    miEditSavedPrompts = PopupMenu->addAction(AIChatTr("Edit Saved Prompts..."));
    btnFavorites->setMenu(PopupMenu);

    // Opens the picker from the event loop shortly after a drop, so that dropEvent has returned
    // before the picker runs.
    FDropTimer = new QTimer(this);
    FDropTimer->setSingleShot(true);
    FDropTimer->setInterval(1);
    connect(FDropTimer, &QTimer::timeout, this, [this] { btnAddFilesClick(); });

    connect(edQuery, &QPlainTextEdit::textChanged, this, [this] { UpdateSubmitState(); });
    connect(btnSubmit, &QPushButton::clicked, this, [this] { btnSubmitClick(); });
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { btnAddFilesClick(); });
    connect(btnHelp, &QToolButton::clicked, this, [] {
        const QUrl page = ProductHelpPage(TGuidePage::Index);
        if (page.isValid())
            OpenDesktopUrl(page);
    });
    connect(miSavePrompt, &QAction::triggered, this, [this] { SavePromptAs(); });
    connect(miEditSavedPrompts, &QAction::triggered, this, [this] { EditSavedPrompts(); });

    // The order counts: the minimum height is used by resize(), and centring over the editor needs
    // the final width.
    UpdateMinimumSize();
    resize(601 + SideToolbar->sizeHint().width(), minimumHeight());
    UpdatePlaceholder();
    PlaceOverEditor();
}

TfmAIPrompt::~TfmAIPrompt() = default;

// Over the active editor's top, centred across it; else at the top of the main window's client
// area, centred across the window.
void TfmAIPrompt::PlaceOverEditor() {
    QWidget* over = GetActiveEditor();
    QWidget* main = TLarkwell::MainForm();
    if (!over && !main)
        return;
    // As a box inside the main window the dialog is a child widget, for which move() takes parent
    // coordinates; the global ones worked out below would put it in the wrong place. The editor
    // passed on is null when only the main window exists.
    if (!isWindow()) {
        PlaceOverlayAtTop(this, over);
        return;
    }
    QPoint topLeft;
    int width = 0;
    if (over) {
        topLeft = over->mapToGlobal(QPoint(0, 0));
        width = over->width();
    } else {
        topLeft = main->mapToGlobal(QPoint(0, 0));
        width = main->width();
    }
    // An editor 1000 wide at x 200 and a dialog 700 wide give 200 + 150 = 350. A dialog wider than
    // the editor gets a negative offset and sticks out equally on both sides.
    move(topLeft.x() + (width - this->width()) / 2, topLeft.y());
}

// 480 x 120, and tall enough for the side toolbar's buttons while it shows.
void TfmAIPrompt::UpdateMinimumSize() {
    // isHidden() tells the toolbar's own state, so its height counts once Reset has switched it
    // on, although the dialog may not be on screen yet. isVisible() would still be false at that
    // point.
    const int toolbar = SideToolbar->isHidden() ? 0 : SideToolbar->sizeHint().height();
    setMinimumSize(480, std::max(120, toolbar));
}

// Drops what one prompt could leave to the next: attached files, callback and custom placeholder,
// and brings back a hidden toolbar. The text is left to ShowForInput and the mode to the opening
// functions, which call this first.
void TfmAIPrompt::Reset() {
    SideToolbar->setVisible(true);
    UpdateMinimumSize();
    FilesToSend.clear();
    lbFilesAdded->hide();
    FSubmitCallback = nullptr;
    CustomPlaceholderText.clear();
    UpdatePlaceholder();
}

// Btn has to be one of the four modes. Another action would leave none checked, which
// btnSubmitClick treats like Ask Anything.
void TfmAIPrompt::SelectPromptMode(QAction* Btn) {
    for (QAction* a : {tbAsk, tbWrite, tbModify, tbFollowup})
        a->setChecked(a == Btn);
}

// No files hide the label, one gives "1 file", three give "3 files".
void TfmAIPrompt::UpdateFilesAddedLabel() {
    const qsizetype n = FilesToSend.size();
    lbFilesAdded->setText(QString::number(n) + u' ' +
                          (n >= 2 ? AIChatTr("files") : AIChatTr("file")));
    lbFilesAdded->setVisible(n > 0);
}

// Nothing is trimmed, so a text of spaces alone enables Submit.
void TfmAIPrompt::UpdateSubmitState() {
    btnSubmit->setEnabled(!edQuery->toPlainText().isEmpty());
}

void TfmAIPrompt::UpdatePlaceholder() {
    edQuery->setPlaceholderText(CustomPlaceholderText.isEmpty() ? DefaultPlaceholderText
                                                                : CustomPlaceholderText);
}

// Last step of both opening functions and of the hook that brings the dialog back. Without
// KeepText the memo starts empty. The placeholder is set here again, so a caller only has to fill
// in CustomPlaceholderText beforehand.
void TfmAIPrompt::ShowForInput(bool KeepText) {
    FClosingWithOK = false;
    UpdatePlaceholder();
    if (!isWindow())
        KeepOverlayInside(this);
    show();
    raise();
    activateWindow();
    if (!KeepText)
        edQuery->clear();
    UpdateSubmitState();
    edQuery->setFocus();
}

void TfmAIPrompt::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Filling the engine list again then would undo a choice already made in it.
    if (!Event->spontaneous())
        FormShow();
}

void TfmAIPrompt::FormShow() {
    cbxAIEngine->clear();
    cbxAIEngine->addItems(EngineListWithoutThinking());
    if (cbxAIEngine->count() > 0) {
        cbxAIEngine->setCurrentIndex(0);
        // The list holds plain engine names, so the stored name is converted before the search,
        // and btnSubmitClick converts the chosen one back. findText() gives -1 for an engine no
        // longer listed; the first entry then stays selected.
        const int own = cbxAIEngine->findText(PlainEngineName(AppSettings.AIEngine));
        if (own >= 0)
            cbxAIEngine->setCurrentIndex(own);
    }
    UpdateSubmitState();
    BuildPromptMenu();
}

bool TfmAIPrompt::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == edQuery && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->matches(QKeySequence::Paste)) {
            // Without a usable image on the clipboard the key goes on to the memo, which pastes
            // text as usual.
            if (PasteClipboardImage())
                return true;
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                // Only Shift+Enter makes a line break, and a plain one.
                FAllowNextNewline = true;
                edQuery->insertPlainText(QStringLiteral("\n"));
                FAllowNextNewline = false;
                return true;
            }
            FAllowNextNewline = false;
            // Modifiers other than Shift are not looked at, so Ctrl+Enter submits too. Returning
            // true afterwards keeps the line break out of the memo.
            btnSubmitClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmAIPrompt::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Enter is the memo's (it submits from there); the default button takes no other Enter.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// QDialog's accept() and reject() both end here, which makes it the one place for closing work.
// The flag is read and cleared first: FormClose needs to know how this closing came about, and the
// next one must start from false.
void TfmAIPrompt::done(int Result) {
    const bool ok = FClosingWithOK;
    FClosingWithOK = false;
    ReturnFocusFromOverlay(this, GetActiveEditor());
    QDialog::done(Result);
    FormClose(ok);
}

// Ends what belongs to a single showing: a picker opening still waiting on the timer, the drop
// panel and the picker itself, which is built anew when needed. The focus goes to the editor only
// when nothing was submitted.
void TfmAIPrompt::FormClose(bool Submitted) {
    FDropTimer->stop();
    ShowOverlay(false);
    FAddFile.reset();
    if (!Submitted)
        SetAIEditorFocus();
    // Deletion has to wait for the event loop, because done() and possibly btnSubmitClick are
    // still running on this object.
    if (FFreeOnClose)
        deleteLater();
}

void TfmAIPrompt::RememberSentFiles() {
    for (const QString& f : std::as_const(FilesToSend))
        TfmAIAddFile::AddRecentlySentFile(f);
}

// First half of a submit in the four built-in modes; the caller starts the request after it, with
// the dialog already closed. FClosingWithOK must be set before accept(), which runs done() and
// FormClose at once.
void TfmAIPrompt::Finish(const QString& Prompt) {
    AddRecentPrompt(Prompt);
    RememberSentFiles();
    FClosingWithOK = true;
    accept();
}

void TfmAIPrompt::btnSubmitClick() {
    // The engine is stored before the checks below, so the choice is kept even when the submit
    // stops at an empty prompt or a missing selection. An empty engine list leaves the setting
    // alone.
    if (cbxAIEngine->currentIndex() >= 0)
        AppSettings.AIEngine = ThinkingEngineName(cbxAIEngine->currentText());
    const QString prompt = edQuery->toPlainText();
    if (FSubmitCallback) {
        // A callback takes an empty text too: denying a tool request without a reason.
        TSubmitCallback callback = std::move(FSubmitCallback);
        // A move does not promise an empty source, so the member is cleared by hand. A second
        // submit can then not run the same callback again.
        FSubmitCallback = nullptr;
        // A copy, because a Reset during the callback would empty the member.
        const QStringList files = FilesToSend;
        if (!prompt.isEmpty())
            AddRecentPrompt(prompt);
        RememberSentFiles();
        FClosingWithOK = true;
        // The callback can run any code, and a custom dialog is already due for deletion after
        // accept(). The signal is sent only if the dialog still exists by then.
        QPointer<TfmAIPrompt> self(this);
        accept();
        callback(prompt, files);
        if (self)
            emit self->Submitted();
        return;
    }
    // Enter reaches here with Submit disabled: an empty prompt is never sent (nor charged).
    if (prompt.isEmpty())
        return;
    const QStringList files = FilesToSend;
    if (tbModify->isChecked()) {
        // The selection can change while the dialog is open, so it is tested again. Without one
        // the dialog stays open with its text.
        if (!EditorHasSelection()) {
            ShowInformationMessage(AppTitle, SelectTextFirst());
            return;
        }
        Finish(prompt);
        AIRequestWithMeta(prompt, prompt, 2, false, true, true, files, {}, ahmNewConversation);
    } else if (tbWrite->isChecked()) {
        Finish(prompt);
        AIRequestWithMeta(prompt, prompt, 1, false, true, true, files, {}, ahmNewConversation);
    } else if (tbFollowup->isChecked()) {
        // Followup alone continues the last conversation; the other three modes begin a new one.
        // The numbers 0, 1, 2 and 100 passed on here are the ones ShowAIPromptDialog takes for the
        // same modes.
        Finish(prompt);
        SubmitAIRequest(prompt, prompt, 100, {}, true, true, false, files, {}, ahmContinueLast);
    } else {
        Finish(prompt);
        AIRequestWithMeta(prompt, prompt, 0, true, true, false, files, {}, ahmNewConversation);
    }
    emit Submitted();
}

// Makes the picker when first needed and keeps it until the dialog closes or another project is
// selected, since its file list belongs to one project. FAddFile stays the owner, so callers must
// not hold the pointer beyond that.
TfmAIAddFile* TfmAIPrompt::EnsureAddFileDialog() {
    if (FAddFile && FAddFile->ProjectName != AppSettings.SelectedProject)
        FAddFile.reset();
    if (!FAddFile) {
        FAddFile = std::make_unique<TfmAIAddFile>(this);
        FAddFile->LoadProjectFilesAsync(AppSettings.SelectedProject, fcProject, false);
    }
    return FAddFile.get();
}

void TfmAIPrompt::btnAddFilesClick() {
    TfmAIAddFile* picker = EnsureAddFileDialog();
    picker->PopulateList(GetOpenFileNames().join(u'\n'), fcOpen, false);
    if (TChildForm* active = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr) {
        if (!active->FName.startsWith(u'*'))
            picker->PopulateList(active->FName, fcSuggested, false);
    }
    // Files already sent matter only to a followup; a new conversation has not seen them, so the
    // picker gets an empty list.
    picker->SetAlreadySentFiles(tbFollowup->isChecked() ? AIFilesSent.join(u'\n') : QString());
    picker->PopulateRecentlySentList();
    // The picker runs above this dialog, which stops staying on top meanwhile.
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const bool wasVisible = isVisible();
    if (onTop && wasVisible) {
        // Changing a window flag hides the window in Qt, so show() has to follow here and again
        // below. A dialog that was not visible is left alone.
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
    }
    // Events are handled while the picker runs, and this dialog may be deleted meanwhile. No
    // member may be touched before the test that follows.
    QPointer<TfmAIPrompt> self(this);
    const bool ok = OnRunAddFiles ? OnRunAddFiles(*picker) : RunAIAddFileDialog(*picker);
    if (!self)
        return;
    if (onTop && wasVisible) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
    }
    // Closing this dialog meanwhile resets FAddFile, hence the second test. A confirmed picker
    // replaces the earlier files instead of adding to them; a cancelled one leaves them as they
    // were.
    if (ok && FAddFile)
        FilesToSend = FAddFile->GetSelectedFilesFullPath();
    UpdateFilesAddedLabel();
}

// Saves a clipboard image as a temporary PNG and offers it in the picker. The result tells
// eventFilter whether the paste is dealt with: true also covers an image that could not be saved,
// so that the memo does not paste something after the error message.
bool TfmAIPrompt::PasteClipboardImage() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return false;
    const QString folder = GetTempDir();
    QString file;
    for (int n = 1;; ++n) {
        // Takes the first free number: with ai_paste_1.png and ai_paste_2.png present the new file
        // is ai_paste_3.png. exists() follows links and is false for one whose target is gone, so
        // links are tested separately and count as taken.
        file = folder + QStringLiteral("ai_paste_%1.png").arg(n);
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
            break;
    }
    if (!image.save(file, "PNG")) {
        ShowErrorMessage(AIChatTr("The pasted image could not be saved to \"%1\".").arg(file));
        return true;
    }
    // The picker and the request need the file after this method has ended, so it goes on the main
    // window's list instead of being deleted here.
    if (TLarkwell* main = TLarkwell::MainForm())
        main->TempFilesToDelete << file;
    // btnAddFilesClick gets this same picker from EnsureAddFileDialog, so the image is already
    // listed when it opens.
    EnsureAddFileDialog()->PopulateList(file, fcAdditional, true);
    btnAddFilesClick();
    return true;
}

void TfmAIPrompt::DropFiles(const QStringList& Paths) {
    ShowOverlay(false);
    if (Paths.isEmpty())
        return;
    // The paths go into the picker at once, while opening it is left to the timer. A second drop
    // before the timer fires restarts it, and one picker shows both sets.
    EnsureAddFileDialog()->PopulateList(Paths.join(u'\n'), fcAdditional, true);
    FDropTimer->start();
}

// One panel serves two messages, and the flag decides which label shows. The memo's geometry is
// taken at each showing, as the dialog may have been resized since the last one.
void TfmAIPrompt::ShowOverlay(bool Shown, bool ImagePasted) {
    lbDropFiles->setVisible(!ImagePasted);
    lbImagePasted->setVisible(ImagePasted);
    if (Shown) {
        pnlOverlay->setGeometry(edQuery->geometry());
        pnlOverlay->raise();
    }
    pnlOverlay->setVisible(Shown);
}

void TfmAIPrompt::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    if (pnlOverlay->isVisible())
        pnlOverlay->setGeometry(edQuery->geometry());
}

void TfmAIPrompt::dragEnterEvent(QDragEnterEvent* Event) {
    // Returning without accepting refuses the drag, so dragged text brings up no drop panel.
    if (!Event->mimeData()->hasUrls())
        return;
    Event->setDropAction(Event->proposedAction() == Qt::LinkAction ? Qt::LinkAction
                                                                   : Qt::CopyAction);
    Event->accept();
    ShowOverlay(true);
}

void TfmAIPrompt::dragLeaveEvent(QDragLeaveEvent* Event) {
    ShowOverlay(false);
    QDialog::dragLeaveEvent(Event);
}

void TfmAIPrompt::dropEvent(QDropEvent* Event) {
    // A drag can carry URLs that name no local file, such as web links. The list is then empty and
    // only the panel is taken away.
    const QStringList paths = LocalFilesOf(Event->mimeData());
    Event->acceptProposedAction();
    if (paths.isEmpty())
        ShowOverlay(false);
    else
        DropFiles(paths);
}

// Rebuilds the variable part of the menu from the prompt file. The data of an action tells the
// entries apart: the two fixed ones have none, which toInt() reads as 0, recent prompts start at
// 1, saved ones at 1000, and separators carry -1. All that is not 0 is removed and made anew.
void TfmAIPrompt::BuildPromptMenu() {
    LoadPromptFile(SavedPrompts, RecentPrompts);
    for (QAction* a : PopupMenu->actions())
        if (a->data().toInt() != 0) {
            // removeAction() only takes the action out of the menu, so it must be deleted as well.
            // The loop runs over the list returned by actions(), which these removals do not
            // change.
            PopupMenu->removeAction(a);
            a->deleteLater();
        }
    const auto item = [this](const QString& Caption, int Tag) {
        QString text = Caption;
        // A single "&" would mark a shortcut letter and vanish from the caption; "Q&A" becomes
        // "Q&&A" and shows as typed.
        QAction* a = PopupMenu->addAction(text.replace(u'&', QStringLiteral("&&")));
        a->setData(Tag);
        connect(a, &QAction::triggered, this, [this, Tag] { PromptMenuItemClick(Tag); });
    };
    const auto separator = [this] { PopupMenu->addSeparator()->setData(-1); };
    if (!SavedPrompts.empty()) {
        separator();
        for (size_t i = 0; i < SavedPrompts.size(); ++i)
            item(SavedPrompts[i].Name, SavedPromptTagBase + int(i));
    }
    if (!RecentPrompts.empty()) {
        separator();
        for (size_t i = 0; i < RecentPrompts.size(); ++i)
            item(RecentPrompts[i].Name, int(i) + 1);
    }
}

// Tags above 0 leave out the fixed entries and the separators. Saved prompts come first, as in the
// menu.
QList<QAction*> TfmAIPrompt::PromptMenuItems() const {
    QList<QAction*> items;
    for (QAction* a : PopupMenu->actions())
        if (a->data().toInt() > 0)
            items << a;
    return items;
}

// Turns a tag back into an index: 1002 is entry 2 of the saved prompts, 3 is entry 2 of the recent
// ones. The bounds are checked because the lists can change after the menu was built. The chosen
// prompt replaces the whole text of the memo.
void TfmAIPrompt::PromptMenuItemClick(int Tag) {
    if (Tag >= SavedPromptTagBase) {
        const size_t i = size_t(Tag - SavedPromptTagBase);
        if (i < SavedPrompts.size())
            edQuery->setPlainText(SavedPrompts[i].Prompt);
    } else if (Tag >= 1) {
        const size_t i = size_t(Tag - 1);
        if (i < RecentPrompts.size())
            edQuery->setPlainText(RecentPrompts[i].Prompt);
    }
}

void TfmAIPrompt::SavePromptAs() {
    // The trimmed text is both the prompt to be saved and the suggested name.
    const QString text = edQuery->toPlainText().trimmed();
    QString name = text;
    if (!AskText(OnInputQuery, this, AIChatTr("Saved Prompt"), AIChatTr("Name the Saved Prompt:"),
                 name))
        return;
    AddSavedPrompt(name, text);
    // Reads the lists back from the file, so the menu shows what was really stored.
    BuildPromptMenu();
}

// Appends without looking for an equal name or text. Sections are numbered, so two saved prompts
// may share a name.
void TfmAIPrompt::AddSavedPrompt(const QString& Name, const QString& Prompt) {
    SavedPrompts.push_back({Name, Prompt});
    try {
        WriteSavedPromptFile(SavedPrompts);
    } catch (const ETextFileError& e) {
        ShowErrorMessage(e.Message());
    }
}

void TfmAIPrompt::EditSavedPrompts() {
    TfmSavedPrompts dialog(this);
    // The editor changes its own copy, which is taken over below however the dialog was closed;
    // even its Close button calls reject(). It therefore has no way to discard changes.
    dialog.WorkItems = SavedPrompts;
    dialog.OnInputQuery = OnInputQuery;
    if (OnEditSavedPrompts) {
        // The list is otherwise filled by showEvent, and the hook need not show the dialog.
        dialog.FillList();
        OnEditSavedPrompts(dialog);
    } else {
        dialog.exec();
    }
    SavedPrompts = dialog.WorkItems;
    try {
        WriteSavedPromptFile(SavedPrompts);
    } catch (const ETextFileError& e) {
        ShowErrorMessage(e.Message());
    }
    BuildPromptMenu();
}

// Adds to the list loaded at the last showing and writes all of it back, so entries beyond the
// limit leave the file too.
void TfmAIPrompt::AddRecentPrompt(const QString& Prompt) {
    PushRecentPrompt(RecentPrompts, Prompt);
    try {
        WriteRecentPromptFile(RecentPrompts);
    } catch (const ETextFileError& e) {
        // The prompt itself still goes out: losing it for a settings file would be worse.
        ShowErrorMessage(e.Message());
    }
}

// ---- TfmSavedPrompts ---------------------------------------------------------------------------

TfmSavedPrompts::TfmSavedPrompts(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(AIChatTr("Saved Prompts"));
    auto* layout = new QHBoxLayout(this);
    List = new QListWidget(this);
    List->setUniformItemSizes(true);
    layout->addWidget(List, 1);
    auto* buttons = new QVBoxLayout;
    btnUp = new QPushButton(this);
    btnUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnUp->setToolTip(AIChatTr("Move up"));
    btnDown = new QPushButton(this);
    btnDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnDown->setToolTip(AIChatTr("Move down"));
    btnRename = new QPushButton(AIChatTr("Rename"), this);
    btnDelete = new QPushButton(AIChatTr("Delete"), this);
    btnClose = new QPushButton(AIChatTr("Close"), this);
    // With no auto-default button, Enter in the list does not press one of them.
    for (QPushButton* b : {btnUp, btnDown, btnRename, btnDelete, btnClose})
        b->setAutoDefault(false);
    buttons->addWidget(btnUp);
    buttons->addWidget(btnDown);
    buttons->addWidget(btnRename);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Nothing is selected yet; EnableButtons decides from the current row later on.
    for (QPushButton* b : {btnUp, btnDown, btnRename, btnDelete})
        b->setEnabled(false);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnRename, &QPushButton::clicked, this, [this] { btnRenameClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
    connect(List, &QListWidget::currentRowChanged, this, [this] { EnableButtons(); });
    connect(List, &QListWidget::itemDoubleClicked, this, [this] { btnRenameClick(); });
    resize(420, 300);
}

void TfmSavedPrompts::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A window restored by the window system keeps its list and its selected row.
    if (!Event->spontaneous())
        FillList();
}

// Row i of the list and WorkItems[i] must stay the same prompt. The methods below use the row as
// an index into WorkItems, so each change has to be made in both.
void TfmSavedPrompts::FillList() {
    List->clear();
    for (const TSavedPrompt& p : WorkItems)
        List->addItem(p.Name);
    EnableButtons();
}

void TfmSavedPrompts::EnableButtons() {
    // currentRow() is -1 without a selection, which switches off all four buttons. The first row
    // has no way up and the last none down.
    const int i = List->currentRow();
    btnUp->setEnabled(i > 0);
    btnDown->setEnabled(i >= 0 && i < List->count() - 1);
    btnRename->setEnabled(i >= 0);
    btnDelete->setEnabled(i >= 0);
}

void TfmSavedPrompts::btnDeleteClick() {
    const int i = List->currentRow();
    if (i < 0 || i >= int(WorkItems.size()))
        return;
    WorkItems.erase(WorkItems.begin() + i);
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete List->takeItem(i);
    // With four rows, deleting row 1 selects the new row 1; deleting row 3 leaves three rows and
    // selects min(3, 2) = 2.
    if (List->count() > 0) {
        // The item that took the deleted one's place, else the new last one.
        List->setCurrentRow(i == 0 ? 0 : std::min(i, List->count() - 1));
    }
    EnableButtons();
}

void TfmSavedPrompts::btnRenameClick() {
    const int i = List->currentRow();
    if (i < 0 || i >= int(WorkItems.size()))
        return;
    QString name = WorkItems[size_t(i)].Name;
    // A cancelled question leaves both the stored name and the row as they were. The prompt text
    // is not changed in either case.
    if (!AskText(OnInputQuery, this, AIChatTr("Saved Prompt"), AIChatTr("Name the Saved Prompt:"),
                 name))
        return;
    WorkItems[size_t(i)].Name = name;
    List->item(i)->setText(name);
}

// Exchanges two entries, which must both exist, and writes the names into the rows anew instead of
// moving the items. The selection goes to B, where the moved prompt now stands, so pressing the
// same button again carries it further.
void TfmSavedPrompts::Swap(int A, int B) {
    std::swap(WorkItems[size_t(A)], WorkItems[size_t(B)]);
    List->item(A)->setText(WorkItems[size_t(A)].Name);
    List->item(B)->setText(WorkItems[size_t(B)].Name);
    List->setCurrentRow(B);
    EnableButtons();
}

void TfmSavedPrompts::btnUpClick() {
    const int i = List->currentRow();
    if (i > 0 && i < int(WorkItems.size()))
        Swap(i, i - 1);
}

void TfmSavedPrompts::btnDownClick() {
    const int i = List->currentRow();
    // With three entries, rows 0 and 1 can go down; for row 2 the test 3 < 3 fails.
    if (i >= 0 && i + 1 < int(WorkItems.size()))
        Swap(i, i + 1);
}

// ---- opening -----------------------------------------------------------------------------------

TfmAIPrompt* AIPromptDialog() {
    return SharedDialog.data();
}

void FreeAIPromptDialog() {
    // Deleting null does nothing, and the QPointer turns null with the dialog, so the next
    // ShowAIPromptDialog makes a new one.
    delete SharedDialog.data();
}

// Actions 0, 1, 2 and 100 open the shared dialog for asking, writing, modifying and following up.
// Actions 3 to 6 send a request without the dialog, and other numbers do nothing. A call that
// arrives while a dialog is being opened is dropped.
void ShowAIPromptDialog(int Action) {
    if (OpeningDialog)
        return;
    if (Action >= 3 && Action <= 6) {
        // The selection goes at once; simplifying and commenting wait for their answer.
        if (!EditorHasSelection()) {
            ShowInformationMessage(AppTitle, SelectTextFirst());
            return;
        }
        SubmitAIRequest(QString(), QString(), Action, {}, true, false, Action == 5 || Action == 6,
                        {}, {}, ahmNewConversation);
        return;
    }
    if (Action != 0 && Action != 1 && Action != 2 && Action != 100)
        return;
    // The Add Files picker finds the project's file list under way.
    TSearchProject project;
    if (LoadCurrentProject(project))
        StartPreCacheFiles(project.Name, project.LibraryPaths, project.FileTypes,
                           project.ExcludeFilters, project.RootFolder);
    const TOpeningGuard guard;
    // The dialog is kept between openings. The main window is its parent and may delete it, which
    // the QPointer notices.
    if (!SharedDialog)
        SharedDialog = new TfmAIPrompt(TLarkwell::MainForm());
    TfmAIPrompt* dialog = SharedDialog.data();
    dialog->Reset();
    // A followup is offered only when there is a conversation to continue.
    dialog->tbFollowup->setVisible(!AIConversation.empty());
    // Disabling the button does not stop action 2 from checking it below; btnSubmitClick then asks
    // for a selection when the prompt is sent.
    dialog->tbModify->setEnabled(EditorHasSelection());
    switch (Action) {
    case 1:
        dialog->SelectPromptMode(dialog->tbWrite);
        break;
    case 2:
        dialog->SelectPromptMode(dialog->tbModify);
        break;
    case 100:
        dialog->SelectPromptMode(dialog->tbFollowup);
        break;
    default:
        dialog->SelectPromptMode(dialog->tbAsk);
    }
    dialog->ShowForInput();
}

// Makes a new dialog for each call and leaves the shared one, with any text typed in it, alone.
// The result is null while another opening is under way, and Callback is then never called. The
// dialog deletes itself after closing, so a caller that keeps the result needs a guarded pointer.
TfmAIPrompt* ShowCustomPromptDialog(TSubmitCallback Callback, const QString& Caption,
                                    const QString& Placeholder) {
    if (OpeningDialog)
        return nullptr;
    const TOpeningGuard guard;
    auto* dialog = new TfmAIPrompt(TLarkwell::MainForm());
    dialog->FFreeOnClose = true;
    // Has to come before the settings below, because it clears the callback and the placeholder
    // and shows the toolbar.
    dialog->Reset();
    dialog->FSubmitCallback = std::move(Callback);
    if (!Placeholder.isEmpty())
        dialog->CustomPlaceholderText = Placeholder;
    if (!Caption.isEmpty())
        dialog->setWindowTitle(Caption);
    dialog->tbFollowup->setVisible(true);
    // The mode does not steer the submit here, as the callback branch returns before the modes are
    // tested. It does make btnAddFilesClick tell the picker which files were already sent.
    dialog->SelectPromptMode(dialog->tbFollowup);
    for (QAction* a : {dialog->tbAsk, dialog->tbWrite, dialog->tbModify})
        a->setVisible(false);
    dialog->SideToolbar->setVisible(false);
    // With the toolbar hidden the minimum height falls back to 120.
    dialog->UpdateMinimumSize();
    dialog->ShowForInput();
    return dialog;
}

// Lets the chat reach the shared dialog without knowing its class; custom dialogs are not covered.
// The functions look at SharedDialog at each call, so they can be installed before a dialog
// exists.
void InstallAIPromptHooks() {
    TAIChatHooks& hooks = AIChatHooks();
    hooks.PromptDialogExists = [] { return !SharedDialog.isNull(); };
    hooks.ShowPromptDialogAgain = [] {
        // Passing true keeps the text already typed.
        if (SharedDialog)
            SharedDialog->ShowForInput(true);
    };
    hooks.PromptDialogWidget = []() -> QWidget* {
        return SharedDialog && SharedDialog->isVisible() ? SharedDialog.data() : nullptr;
    };
}
