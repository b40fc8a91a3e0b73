#include "search/findinfiles.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/popuppanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Reads the list entries from top to bottom. Text that was typed but is not yet an entry is left
// out.
QStringList ComboItems(const QComboBox* Box) {
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

} // namespace

// The order of construction matters. ReEnable asks FJob whether it runs and reads edDirectory and
// the three action buttons, so nothing here may change a field connected to it until all of these
// exist. The explicit ReEnable at the end sets the first state.
TfmFindInFiles::TfmFindInFiles(QWidget* Parent) : TSearchDialog(Parent) {
    setObjectName(QStringLiteral("fmFindInFiles"));
    setWindowTitle(QStringLiteral("Find in Files"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    SetShortcutFormKind(this, sfkFindInFilesDialog);
    // The job's callbacks capture this dialog and write to its members, so the job must not call
    // them once the dialog is gone.
    FJob = new TFileSearchJob(this);
    FJob->OnBatch = [this](std::vector<TFileSearchResult>& Batch) { RunBatch(Batch); };
    // The totals are kept because RunBatch passes them on with its status updates, and RunFinished
    // compares the excluded count with the final one.
    FJob->OnListed = [this](int Files, int Excluded) {
        FListed = Files;
        FExcluded = Excluded;
    };
    FJob->OnFinished = [this](const TFileSearchSummary& S) { RunFinished(S); };

    auto* findLabel = new QLabel(QStringLiteral("&Search for:"), this);
    MakeSearchFields(QStringLiteral("Replace wi&th:"));
    findLabel->setBuddy(edFind);
    // textEdited is emitted for typing but not for setText, so filling a field from code does not
    // open the history list.
    for (QLineEdit* e : {edFind, edReplace}) {
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            ReEnable();
            if (!FlagLockDropDown && isVisible())
                DropDownHistory(e == edReplace, true);
        });
    }
    // Unlike textEdited, textChanged also reports changes made by code, so the buttons follow a
    // text that SetFindText puts in.
    connect(edFind, &QLineEdit::textChanged, this, &TfmFindInFiles::ReEnable);
    connect(edFind2, &QPlainTextEdit::textChanged, this, &TfmFindInFiles::ReEnable);

    auto* dirLabel = new QLabel(QStringLiteral("&Look in:"), this);
    edDirectory = new QComboBox(this);
    edDirectory->setEditable(true);
    // Pressing Enter must not add an entry by itself. btnFindClick adds the folder once it has
    // proved to exist.
    edDirectory->setInsertPolicy(QComboBox::NoInsert);
    edDirectory->setObjectName(QStringLiteral("edDirectory"));
    dirLabel->setBuddy(edDirectory);
    connect(edDirectory, &QComboBox::editTextChanged, this, &TfmFindInFiles::ReEnable);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setToolTip(QStringLiteral("Browse"));
    // Push buttons in a QDialog are auto-default at first, so one with the focus would take Enter
    // away from Find.
    btnBrowse->setAutoDefault(false);
    connect(btnBrowse, &QPushButton::clicked, this, &TfmFindInFiles::BrowseClick);
    rbProject = new QRadioButton(QStringLiteral("Current project"), this);
    rbFolder = new QRadioButton(QStringLiteral("Folder"), this);
    rbFolder->setChecked(true);
    // clicked reports the user's choice but not setChecked. Code that checks a radio button
    // therefore has to do the rest itself, as showEvent does by calling ApplyFindInProject. The
    // true passed here also replaces the filter by the project's file types.
    connect(rbProject, &QRadioButton::clicked, this, [this] { ApplyFindInProject(true); });
    connect(rbFolder, &QRadioButton::clicked, this, [this] {
        AppSettings.FindCurrentProjectPreselected = false;
        edDirectory->setEnabled(true);
        btnBrowse->setEnabled(true);
        ReEnable();
    });
    cbSubfolders = new QCheckBox(QStringLiteral("Look in s&ubfolders"), this);
    cbSubfolders->setChecked(true);
    auto* filterLabel = new QLabel(QStringLiteral("F&ile filter:"), this);
    edFilter = new QComboBox(this);
    edFilter->setEditable(true);
    edFilter->setInsertPolicy(QComboBox::NoInsert);
    // Every file, those without an extension too (Makefile, artisan).
    edFilter->setEditText(QStringLiteral("*"));
    filterLabel->setBuddy(edFilter);
    auto* filterNote = new QLabel(QStringLiteral("(separate with ;)"), this);

    cbMatchCase = new QCheckBox(QStringLiteral("&Case sensitive"), this);
    cbWholeWord = new QCheckBox(QStringLiteral("&Whole words"), this);
    cbRegExpr = new QCheckBox(QStringLiteral("Reg&ular expressions"), this);
    cbAdvResults = new QCheckBox(QStringLiteral("&Detailed results"), this);
    cbPresCase = new QCheckBox(QStringLiteral("&Preserve case"), this);
    // The choice is written to the settings at once. Because clicked ignores setChecked, loading
    // the box in InitiateControlValues does not write it back.
    connect(cbAdvResults, &QCheckBox::clicked, this,
            [this] { AppSettings.FindAdvanced = cbAdvResults->isChecked(); });
    pnlOptions = new QGroupBox(QStringLiteral("Options"), this);
    auto* options = new QGridLayout(pnlOptions);
    options->addWidget(cbMatchCase, 0, 0);
    options->addWidget(cbWholeWord, 1, 0);
    options->addWidget(cbRegExpr, 2, 0);
    options->addWidget(cbAdvResults, 0, 1);
    options->addWidget(cbPresCase, 1, 1);
    cbClose = new QCheckBox(QStringLiteral("Cl&ose when the search is completed"), this);
    connect(cbClose, &QCheckBox::clicked, this,
            [this] { AppSettings.CloseFindInFiles = cbClose->isChecked(); });

    btnFind = new QPushButton(QStringLiteral("&Find"), this);
    btnFind->setDefault(true);
    btnReplace = new QPushButton(QStringLiteral("&Replace"), this);
    btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    btnMulti = new QPushButton(QStringLiteral("Multi Line"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {btnReplace, btnReplaceAll, btnMulti, btnHelp, btnClose})
        b->setAutoDefault(false);
    // The button itself is handed over as the sender, and btnFindClick picks the kind of run from
    // it.
    for (QPushButton* b : {btnFind, btnReplace, btnReplaceAll})
        connect(b, &QPushButton::clicked, this, [this, b] { btnFindClick(b); });
    connect(btnMulti, &QPushButton::clicked, this, &TfmFindInFiles::MultiClick);
    // During a run the button cancels it; else it closes the dialog.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (Running())
            StopSearch();
        else
            hide();
    });
    connect(btnHelp, &QPushButton::clicked, this, [] {
        const QUrl page = ProductHelpPage(TGuidePage::MenuSearch);
        if (page.isValid())
            OpenDesktopUrl(page);
    });
    Progress = new QProgressBar(this);
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    Progress->setRange(0, 0);
    Progress->setTextVisible(false);
    Progress->setMaximumHeight(ScaleToDpi(8));
    Progress->hide();

    // A search saved in Replace in Files keeps its replacement.
    MakeSearchMenu([this] { return Replace; });

    SideBar = new QToolBar(this);
    SideBar->setOrientation(Qt::Vertical);
    SideBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbFind =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QStringLiteral("Find"));
    tbReplace = SideBar->addAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")),
                                   QStringLiteral("Replace"));
    tbFindInFiles = SideBar->addAction(QIcon::fromTheme(QStringLiteral("folder-saved-search")),
                                       QStringLiteral("Find in Files"));
    tbReplaceInFiles =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("document-replace"),
                                            QIcon::fromTheme(QStringLiteral("edit-find-replace"))),
                           QStringLiteral("Replace in Files"));
    tbDock =
        SideBar->addAction(QIcon::fromTheme(QStringLiteral("go-down")), QStringLiteral("Dock"));
    // A click flips the check mark of a checkable action, even when it already stands for the
    // current mode. SideToolbarClick therefore calls UpdateLayout, which sets the four marks again
    // from the mode.
    for (QAction* a : {tbFind, tbReplace, tbFindInFiles, tbReplaceInFiles}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { SideToolbarClick(a); });
    }
    connect(tbDock, &QAction::triggered, this, [this] { SideToolbarClick(tbDock); });

    auto* fields = new QGridLayout;
    // The single-line and multi-line editors have rows of their own. AlignControls hides one of
    // each pair, and a hidden widget takes no room in the grid.
    fields->addWidget(findLabel, 0, 0, Qt::AlignTop);
    fields->addWidget(edFind, 0, 1, 1, 2);
    fields->addWidget(edFind2, 1, 1, 1, 2);
    fields->addWidget(btnRegexpr, 0, 3, Qt::AlignTop);
    fields->addWidget(lblReplace, 2, 0, Qt::AlignTop);
    fields->addWidget(edReplace, 2, 1, 1, 2);
    fields->addWidget(edReplace2, 3, 1, 1, 2);
    auto* scope = new QHBoxLayout;
    scope->addWidget(rbFolder);
    scope->addWidget(rbProject);
    scope->addStretch();
    fields->addLayout(scope, 4, 1, 1, 2);
    fields->addWidget(dirLabel, 5, 0);
    fields->addWidget(edDirectory, 5, 1, 1, 2);
    fields->addWidget(btnBrowse, 5, 3);
    fields->addWidget(filterLabel, 6, 0);
    fields->addWidget(edFilter, 6, 1);
    fields->addWidget(filterNote, 6, 2);
    fields->addWidget(cbSubfolders, 7, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(fields, 1);
    left->addWidget(pnlOptions);
    left->addWidget(cbClose);
    left->addWidget(Progress);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnFind);
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnReplaceAll);
    buttons->addSpacing(ScaleToDpi(8));
    buttons->addWidget(btnMulti);
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(SideBar);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    edFind2->hide();
    edReplace2->hide();
    AlignControls(sdlSingleFind);
    setMinimumWidth(sizeHint().width());
    ReEnable();
}

TfmFindInFiles::~TfmFindInFiles() = default;

// ---- fields ------------------------------------------------------------------------------------

void TfmFindInFiles::SetFindText(const QString& Text) {
    // The lock is held while code rather than the user changes the fields, and the rollback
    // restores its former value on leaving.
    QScopedValueRollback<bool> lock(FlagLockDropDown, true);
    // The single-line field gets the first line whichever line ending is used: "a\r\nb" and "a\nb"
    // both give "a". The multi-line field gets the whole text, so a later MultiClick can show all
    // of it.
    edFind->setText(Text.section(u'\r', 0, 0).section(u'\n', 0, 0));
    edFind2->setPlainText(Text);
}

QStringList TfmFindInFiles::FolderHistory() const {
    return ComboItems(edDirectory);
}
QStringList TfmFindInFiles::FilterHistory() const {
    return ComboItems(edFilter);
}

bool TfmFindInFiles::Running() const {
    return FJob->Running();
}

void TfmFindInFiles::StopSearch() {
    LastFileSearch().StopFlag = true;
    FJob->Stop();
}

void TfmFindInFiles::WaitForRun() {
    FJob->WaitForFinished();
}

void TfmFindInFiles::ReEnable() {
    // A run needs a search text and a folder, and no other run under way. The state of btnFind
    // also decides whether Enter in a field starts a search, see eventFilter.
    const bool ok = !FindText().isEmpty() && !edDirectory->currentText().isEmpty() && !Running();
    for (QPushButton* b : {btnFind, btnReplace, btnReplaceAll})
        b->setEnabled(ok);
}

void TfmFindInFiles::Message(const QString& Caption, const QString& Text) const {
    // An installed hook replaces the message box entirely.
    if (Hooks().OnMessage)
        Hooks().OnMessage(Caption, Text);
    else
        ShowInformationMessage(Caption, Text);
}

// ---- layout ------------------------------------------------------------------------------------

void TfmFindInFiles::AlignControls(TSearchDialogLayout Layout) {
    // Stored before anything is resized, because adjustSize below can enter resizeEvent, which
    // reads CurrentLayout to decide whether to switch to the multi-line fields.
    CurrentLayout = Layout;
    const bool multi = Layout == sdlMultiFind || Layout == sdlMultiReplace;
    const bool replace = Layout == sdlSingleReplace || Layout == sdlMultiReplace;
    edFind->setVisible(!multi);
    edFind2->setVisible(multi);
    lblReplace->setVisible(replace);
    edReplace->setVisible(replace && !multi);
    edReplace2->setVisible(replace && multi);
    btnReplace->setVisible(replace);
    btnReplaceAll->setVisible(replace);
    cbPresCase->setEnabled(replace);
    btnMulti->setText(multi ? QStringLiteral("Single Line") : QStringLiteral("Multi Line"));
    tbFind->setChecked(false);
    tbReplace->setChecked(false);
    tbFindInFiles->setChecked(!replace);
    tbReplaceInFiles->setChecked(replace);
    // A minimum height left in force would keep adjustSize from shrinking the dialog when a layout
    // with fewer fields takes over.
    setMinimumHeight(0);
    adjustSize();
    // The field that takes the focus depends on the layout. It is left alone while the dialog is
    // not visible, and also during a run, when SetRunning has disabled the fields.
    QWidget* first = multi ? static_cast<QWidget*>(edFind2) : edFind;
    if (isVisible() && first->isEnabled())
        first->setFocus();
    ReEnable();
}

void TfmFindInFiles::UpdateLayout() {
    const bool multi = CurrentLayout == sdlMultiFind || CurrentLayout == sdlMultiReplace;
    // The layout is computed as a number: 1 for replace plus 2 for multi-line, so replacing with
    // multi-line fields gives 3. This needs the enum values to stay in the order single find,
    // single replace, multi find, multi replace, starting at 0.
    AlignControls(TSearchDialogLayout((Replace ? 1 : 0) + (multi ? 2 : 0)));
    setWindowTitle(Replace ? QStringLiteral("Replace in Files") : QStringLiteral("Find in Files"));
}

void TfmFindInFiles::MultiClick() {
    const bool multi = CurrentLayout == sdlMultiFind || CurrentLayout == sdlMultiReplace;
    // Both branches copy texts between the editors before AlignControls swaps them, so the field
    // that appears already holds its text.
    QScopedValueRollback<bool> lock(FlagLockDropDown, true);
    if (multi) {
        // The search text is cut at a carriage return, but the replacement at a line feed, because
        // toPlainText separates lines with line feeds alone. The multi-line editors are not
        // changed here, so their further lines survive the switch.
        edFind->setText(FindText().section(u'\r', 0, 0));
        edReplace->setText(edReplace2->toPlainText().section(u'\n', 0, 0));
        AlignControls(Replace ? sdlSingleReplace : sdlSingleFind);
    } else {
        // The multi-line text is overwritten when its first line no longer matches the single-line
        // field. With "a\nb" kept from before, an unchanged "a" brings both lines back, while "ax"
        // replaces them by "ax".
        if (edFind2->toPlainText().section(u'\n', 0, 0) != edFind->text())
            edFind2->setPlainText(edFind->text());
        if (edReplace2->toPlainText().section(u'\n', 0, 0) != edReplace->text())
            edReplace2->setPlainText(edReplace->text());
        AlignControls(Replace ? sdlMultiReplace : sdlMultiFind);
    }
}

void TfmFindInFiles::resizeEvent(QResizeEvent* Event) {
    // If ScaleToDpi leaves its values unscaled, a minimum hint of 300 means the switch comes above
    // a height of 364. MultiClick changes CurrentLayout to a multi-line one first, so the resize
    // it causes does not switch again.
    QDialog::resizeEvent(Event);
    // Made taller by the user: the fields become multi-line.
    if ((CurrentLayout == sdlSingleFind || CurrentLayout == sdlSingleReplace) && isVisible() &&
        height() > minimumSizeHint().height() + ScaleToDpi(4) + ScaleToDpi(60))
        MultiClick();
}

// ---- showing -----------------------------------------------------------------------------------

void TfmFindInFiles::InitiateControlValues() {
    LoadHistories(QStringLiteral("MRU\\FindInFiles"), QStringLiteral("MRU\\ReplaceInFiles"));
    // An empty list marks the first filling. On later showings the entries gathered since then are
    // kept rather than read again.
    if (edDirectory->count() == 0) {
        // Adding the first entry to an empty combo box makes it current and overwrites the edit
        // text, so the text is saved here and put back afterwards.
        const QString text = edDirectory->currentText();
        for (const QString& folder : StoredHistory(QStringLiteral("MRU\\FindDirectory"), false))
            edDirectory->addItem(PathFromPortable(folder));
        edDirectory->setEditText(text);
    }
    // Unlike the folder, the first stored filter becomes the current text. Without any stored
    // filter, the "*" set in the constructor stays.
    if (edFilter->count() == 0) {
        const QStringList masks = StoredHistory(QStringLiteral("MRU\\FindFilter"), PortableMode);
        edFilter->addItems(masks);
        if (!masks.isEmpty())
            edFilter->setCurrentIndex(0);
    }
    LoadSavedSearchesMenu();
    // A search looks in the work that is open: a project or folder made current since the
    // last showing is offered once (a folder typed afterwards stays); without one, the folder of
    // the file in front.
    TSearchProject current;
    const QString root = LoadCurrentProject(current) && !current.RootFolder.isEmpty()
                             ? ExcludeTrailingSlash(current.RootFolder)
                             : QString();
    // If /work/a was offered and the user typed /tmp, the next showing keeps /tmp, as the root has
    // not changed. An empty root is remembered as well, so a project that was closed in between is
    // offered again when it comes back.
    if (root != FOfferedProjectRoot) {
        FOfferedProjectRoot = root;
        if (!root.isEmpty())
            edDirectory->setEditText(root);
    }
    // A document without a name, one whose name starts with an asterisk, or one on FTP gives no
    // folder, and the field then stays empty.
    if (edDirectory->currentText().isEmpty()) {
        if (TChildForm* f = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr)
            if (!f->FName.isEmpty() && !f->FName.startsWith(u'*') && !IsFtpPath(f->FName))
                edDirectory->setEditText(ExcludeTrailingSlash(QFileInfo(f->FName).path()));
    }
    cbClose->setChecked(AppSettings.CloseFindInFiles);
    cbAdvResults->setChecked(AppSettings.FindAdvanced);
    // The project is preselected if the setting asks for it, a project is selected and the last
    // run from this dialog did not use the Folder choice. Checking the button does not lock the
    // folder field; the ApplyFindInProject call at the end of showEvent does that.
    if (AppSettings.FindCurrentProjectPreselected && !AppSettings.SelectedProject.isEmpty() &&
        !LastSearchedFolder)
        rbProject->setChecked(true);
}

void TfmFindInFiles::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The layout comes first, since the code below asks which search field is hidden.
    // ApplyFindInProject comes last, since it acts on the radio button that InitiateControlValues
    // may have checked.
    UpdateLayout();
    InitiateControlValues();
    TCustomEasyEdit* e = GetActiveEditor();
    // SideToolbarClick sets this flag on the find dialog to keep texts from being replaced by the
    // editor's. Here the flag protects this dialog's own fields in the same way.
    if (!DoNotInitializeSearchField && e) {
        const QString text = GetFindTextFromEditor(*e);
        if (!text.isEmpty()) {
            // SetFindText puts the whole text in edFind2 and its first line in edFind. When
            // MultiClick then compares the first lines it finds them equal and keeps the full
            // text.
            SetFindText(text);
            if (text.contains(u'\r') && !edFind->isHidden())
                MultiClick();
        }
    }
    // isHidden tells what AlignControls chose for the field itself, whereas isVisible would also
    // depend on the windows around it.
    QWidget* field = edFind->isHidden() ? static_cast<QWidget*>(edFind2) : edFind;
    if (field->isEnabled())
        field->setFocus();
    edFind->selectAll();
    ReEnable();
    ApplyFindInProject(false);
}

// Returns false and leaves the controls untouched when there is no current project. Otherwise the
// folder is shown but locked, and the caller has to unlock it when the user goes back to the
// Folder choice. The filter is replaced on request, so that a filter already entered can survive a
// new showing.
bool ShowCurrentProjectFolder(QComboBox* Directory, QWidget* Browse, QComboBox* Filter,
                              bool MustSetFilter) {
    TSearchProject project;
    if (!LoadCurrentProject(project))
        return false;
    Directory->setEnabled(false);
    Browse->setEnabled(false);
    Directory->setEditText(ExcludeTrailingSlash(project.RootFolder));
    if (MustSetFilter)
        Filter->setEditText(project.FileTypes);
    return true;
}

void TfmFindInFiles::ApplyFindInProject(bool MustSetFilter) {
    // The setting follows the radio button, and is taken back below if there turns out to be no
    // project.
    AppSettings.FindCurrentProjectPreselected = rbProject->isChecked();
    if (rbProject->isChecked()) {
        if (!ShowCurrentProjectFolder(edDirectory, btnBrowse, edFilter, MustSetFilter)) {
            Message(AppTitle, strNoProjectSelected);
            // setChecked does not emit clicked, so the handler of rbFolder does not run. The
            // setting and the two controls are therefore reset by hand, with the controls left
            // disabled if a run is under way.
            rbFolder->setChecked(true);
            AppSettings.FindCurrentProjectPreselected = false;
            edDirectory->setEnabled(!Running());
            btnBrowse->setEnabled(!Running());
        }
    }
    ReEnable();
}

void TfmFindInFiles::BrowseClick() {
    ChooseFolder(edDirectory);
}

void TfmFindInFiles::ChooseFolder(QComboBox* Field) {
    QString folder = Field->currentText();
    // The text in the field is the starting folder, and the same variable receives the choice.
    // Cancelling leaves the field as it was.
    const bool chosen = Hooks().OnBrowseFolder ? Hooks().OnBrowseFolder(folder)
                                               : BrowseForFolder(folder, strSelectFolder, true);
    if (chosen)
        Field->setEditText(ExcludeTrailingSlash(folder));
    Field->setFocus();
}

void TfmFindInFiles::SideToolbarClick(QAction* Action) {
    // Hands a command name to the application's hook, and does nothing when no hook is installed.
    const auto run = [](const char* Name) {
        if (Hooks().OnRunCommand)
            Hooks().OnRunCommand(QLatin1String(Name));
    };
    if (Action == tbFindInFiles || Action == tbReplaceInFiles) {
        QScopedValueRollback<bool> keep(DoNotInitializeSearchField, true);
        // UpdateLayout derives the layout, the title and the check marks from Replace, so the mode
        // is set first.
        Replace = Action == tbReplaceInFiles;
        UpdateLayout();
        return;
    }
    if (Action == tbDock) {
        AppSettings.FindDocked = true;
        hide();
        if (Hooks().OnDock)
            Hooks().OnDock();
        return;
    }
    // Find and Replace: the find dialog takes over with this dialog's texts.
    TfmFind* find = TfmFind::Instance();
    // This dialog gives way when the find dialog is about to appear. If that one is already
    // visible, both stay open.
    if (!find->isVisible())
        hide();
    const QString search = FindText();
    const QString replacement = ReplaceText();
    {
        // The flag covers the command, so that showing the find dialog does not load a text from
        // the editor. The texts are copied after the command has run, so they replace whatever it
        // left in the fields.
        QScopedValueRollback<bool> keep(find->DoNotInitializeSearchField, true);
        run(Action == tbFind ? "ActFind" : "ActReplace");
        QScopedValueRollback<bool> lock(find->FlagLockDropDown, true);
        find->edFind->setText(search);
        find->edFind2->setPlainText(search);
        find->edReplace->setText(replacement);
        find->edReplace2->setPlainText(replacement);
    }
    // The click has checked tbFind or tbReplace, and this puts the marks back to the mode of this
    // dialog.
    UpdateLayout();
}

bool TfmFindInFiles::eventFilter(QObject* Watched, QEvent* Event) {
    // The keys are handled for the single-line fields. In the multi-line editors Enter keeps its
    // usual meaning of a new line.
    if (Event->type() == QEvent::KeyPress && (Watched == edFind || Watched == edReplace)) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (btnFind->isEnabled())
                btnFindClick(btnFind);
            // Enter is swallowed even when Find is disabled, so that it does not travel on to the
            // dialog's default button.
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            DropDownHistory(Watched == edReplace, false);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmFindInFiles::reject() {
    // Escape during a run cancels it, as the close button does.
    if (Running())
        StopSearch();
    else
        QDialog::reject();
}

// ---- a run -------------------------------------------------------------------------------------

void TfmFindInFiles::btnFindClick(QObject* Sender) {
    if (Running())
        return;
    // A sender other than the two replace buttons means a plain search, which also covers Enter
    // from eventFilter.
    const TFileSearchType type = Sender == btnReplaceAll ? fstReplaceAll
                                 : Sender == btnReplace  ? fstReplace
                                                         : fstFind;
    // Replace All asks first, with No as the default button. Refusing returns before the histories
    // or the last search are touched.
    if (type == fstReplaceAll) {
        const bool go =
            Hooks().OnConfirmReplaceAll
                ? Hooks().OnConfirmReplaceAll()
                : QMessageBox::warning(this, QStringLiteral("Replace in Files"),
                                       strReplaceAllWarning, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
        if (!go)
            return;
    }
    const QString folder = edDirectory->currentText();
    if (FindText().isEmpty() || folder.isEmpty())
        return;
    // The folder is checked before the histories are updated, so a mistyped path does not end up
    // in the list.
    if (!QFileInfo(folder).isDir()) {
        Message(QStringLiteral("Find in Files"), strFolderNotExist);
        edDirectory->setFocus();
        return;
    }
    // The popup histories take texts from the single-line fields. A search from the multi-line
    // editors leaves them unchanged.
    if (!edFind->isHidden()) {
        QStringList finds = popFind->Items();
        AddToRecentList(finds, edFind->text(), 10, Qt::CaseSensitive);
        popFind->SetItems(finds);
        QStringList replacements = popReplace->Items();
        AddToRecentList(replacements, edReplace->text(), 10, Qt::CaseSensitive);
        popReplace->SetItems(replacements);
    }
    AddToRecentList(edDirectory, folder, 10);
    AddToRecentList(edFilter, edFilter->currentText(), 10);
    ExecuteSearch(type);
}

void TfmFindInFiles::SetRunning(bool Running) {
    Progress->setVisible(Running);
    btnClose->setText(Running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    // Inside this method Running is the parameter, which hides the method of that name. btnClose
    // is not in the list, because it serves as the cancel button during the run.
    for (QWidget* w : std::initializer_list<QWidget*>{btnBrowse, cbSubfolders, edDirectory,
                                                      pnlOptions, edFind, edFind2, edReplace,
                                                      edReplace2, edFilter, rbProject, rbFolder})
        w->setEnabled(!Running);
    // The loop has just enabled the folder and its browse button. With the project chosen they
    // must stay locked, so they are disabled again.
    if (!Running && rbProject->isChecked()) {
        edDirectory->setEnabled(false);
        btnBrowse->setEnabled(false);
    }
    ReEnable();
}

void TfmFindInFiles::ExecuteSearch(TFileSearchType SearchType) {
    TLastFileSearch& last = LastFileSearch();
    last.LastSearch = FindText();
    last.LastReplace = ReplaceText();
    last.LastMatchCase = cbMatchCase->isChecked();
    last.LastPresCase = cbPresCase->isChecked();
    last.LastRegExpr = cbRegExpr->isChecked();
    // Whole-word matching is dropped if IsWholeWordSearchText does not accept the text, even
    // though the box stays checked.
    last.LastWholeWord = cbWholeWord->isChecked() && IsWholeWordSearchText(last.LastSearch);
    // A flag left over from a cancelled run would make RunBatch stop the new job at its first
    // batch.
    last.StopFlag = false;
    // InitiateControlValues reads this at the next showing, so that a search in a folder is not
    // followed by a preselected project.
    LastSearchedFolder = rbFolder->isChecked();
    TFileSearchParams params;
    params.Folder = edDirectory->currentText();
    params.Filter = edFilter->currentText();
    params.Subfolders = cbSubfolders->isChecked();
    params.SearchType = SearchType;
    params.Options.Search = last.LastSearch;
    params.Options.Replace = last.LastReplace;
    params.Options.CaseSensitive = last.LastMatchCase;
    params.Options.WholeWords = last.LastWholeWord;
    params.Options.RegEx = last.LastRegExpr;
    params.Options.PreserveCase = last.LastPresCase;
    TSearchProject project;
    if (rbProject->isChecked() && LoadCurrentProject(project)) {
        params.ExcludeFilters = project.ExcludeFilters;
        params.ProjectRoot = project.RootFolder;
    }
    // The Output panel's nodes are made on the searching threads.
    if (SearchType != fstReplaceAll) {
        // The three values are captured by copy because the function runs on other threads, where
        // it must not read widgets or locals of this method.
        const bool advanced = cbAdvResults->isChecked();
        const bool toBeReplaced = SearchType == fstReplace;
        const int image = toBeReplaced ? TpnOutput::imgReplaceFile : TpnOutput::imgFindFile;
        params.Prepare = [advanced, toBeReplaced, image](TFileSearchResult& File) {
            // A file without matches gets no node, but it stays in its batch and still counts as
            // searched in RunBatch.
            if (File.Matches == 0)
                return;
            File.Node = TpnOutput::MakeFindResultsNode(
                File.FileName, File.Text, advanced, toBeReplaced, File.Records, image, File.Starts);
            // The node now stands for the file's results, so the text need not be held until the
            // batch arrives. RunBatch reads Text for to-do runs alone, and those set no Prepare
            // function.
            File.Text.clear();
        };
        // The nodes read no more of a file than the lines of its matches.
        params.MatchedLinesOnly = true;
    }
    // An invalid pattern: one message, and nothing runs.
    if (params.Options.RegEx && !TTextSearch(params.Options, this).Valid())
        return;
    // The callbacks work from these copies. cbClose, for example, remains enabled during the run,
    // but changing it then affects the next run and not this one.
    FRunType = SearchType;
    FRefusalsListed = false;
    FAdvanced = cbAdvResults->isChecked();
    FCloseAfterRun = cbClose->isChecked();
    FListed = FExcluded = 0;
    if (SearchType != fstReplaceAll) {
        if (Hooks().OnShowOutputPanel)
            Hooks().OnShowOutputPanel();
        // The hook above is called first, so that a panel it brings up can be found here. Without
        // a panel the search still runs.
        if (TpnOutput* out = TpnOutput::Instance()) {
            out->Initialize2(opiFindResults, 0);
            out->Model()->ResultsBase = ExcludeTrailingSlash(
                params.ProjectRoot.isEmpty() ? params.Folder : params.ProjectRoot);
        }
    }
    SavedSearches().AddRecentFind(last.LastSearch, SearchType != fstFind, last.LastPresCase,
                                  last.LastRegExpr, last.LastWholeWord, last.LastMatchCase,
                                  last.LastReplace);
    // The job is started before SetRunning, because ReEnable asks the job itself whether it runs
    // and would otherwise leave the buttons enabled.
    FJob->Start(params);
    SetRunning(true);
}

void TfmFindInFiles::ToDoSearch(const TSearchProject& Project) {
    // A request made during another run is dropped without a message, since the job and the run
    // fields serve one run at a time.
    if (Running())
        return;
    // The commands stay disabled until RunFinished enables them again for this kind of run, so a
    // return added between here and the start would have to enable them itself.
    if (Hooks().OnEnableCommands)
        Hooks().OnEnableCommands(false);
    hide();
    LastFileSearch().StopFlag = false;
    if (Hooks().OnShowOutputPanel)
        Hooks().OnShowOutputPanel();
    if (TpnOutput* out = TpnOutput::Instance())
        out->Initialize2(opiTodo, 0);
    TFileSearchParams params;
    // Folder, filter and exclusions come from the project passed in, not from the dialog's fields,
    // and LastFileSearch() keeps the user's last search text. No Prepare function is set, so the
    // file texts reach RunBatch intact.
    params.Folder = Project.RootFolder;
    params.Filter = Project.FileTypes;
    params.Subfolders = true;
    params.SearchType = fstTodo;
    params.Options.Search = GetTodoPattern();
    params.ExcludeFilters = Project.ExcludeFilters;
    params.ProjectRoot = Project.RootFolder;
    FRunType = fstTodo;
    FCloseAfterRun = false;
    FListed = FExcluded = 0;
    FJob->Start(params);
    SetRunning(true);
}

void TfmFindInFiles::RunBatch(std::vector<TFileSearchResult>& Batch) {
    TpnOutput* out = TpnOutput::Instance();
    // The flag is passed on to the job here, so setting it is enough to cancel. The batch already
    // delivered is still processed.
    if (LastFileSearch().StopFlag)
        FJob->Stop();
    if (FRunType == fstReplaceAll) {
        // The files left as they were are listed as the run meets them.
        for (const TFileSearchResult& r : Batch) {
            // Lacking is filled for files that could not take the replacement; the others need no
            // entry.
            if (r.Lacking.isEmpty())
                continue;
            // The panel is brought up for the first refused file. FRefusalsListed is set once an
            // entry has been listed, and its inverse tells ListRefusedReplacement that this is the
            // first.
            if (!FRefusalsListed && Hooks().OnShowOutputPanel)
                Hooks().OnShowOutputPanel();
            if (TpnOutput* panel = TpnOutput::Instance()) {
                ListRefusedReplacement(*panel, !FRefusalsListed, r.FileName, r.EncodingName,
                                       r.Lacking);
                FRefusalsListed = true;
            }
        }
        return;
    }
    if (!out)
        return;
    std::vector<std::unique_ptr<TOutputNode>> nodes;
    int matchFiles = 0;
    int matches = 0;
    for (TFileSearchResult& r : Batch) {
        if (FRunType == fstTodo) {
            // To-do results are added file by file, with a status update before each, while find
            // results are collected and added together after the loop.
            out->vstLoadTodo_UpdateStatus(FListed, FExcluded, r.Matches, 1);
            if (r.Matches > 0)
                out->vstLoadTodo_AddResults(r.FileName, r.Text, r.Records);
            if (LastFileSearch().StopFlag)
                FJob->Stop();
            continue;
        }
        // For a batch of three files with 2, 0 and 5 matches, matchFiles becomes 2 and matches 7.
        // The panel is told of three searched files and receives two nodes.
        if (r.Matches != 0)
            ++matchFiles;
        matches += r.Matches;
        // The node's content is moved out of the batch into an object that the vector owns, so
        // r.Node must not be used afterwards.
        if (r.Node)
            nodes.push_back(std::make_unique<TOutputNode>(std::move(*r.Node)));
    }
    // The status as it stands after the batch (nothing is painted in between).
    if (FRunType != fstTodo)
        out->CountSearchedFiles(FExcluded, int(Batch.size()), matchFiles, matches);
    out->AddFindResultsNodes(nodes, FAdvanced);
}

void TfmFindInFiles::RunFinished(const TFileSearchSummary& Summary) {
    TpnOutput* out = TpnOutput::Instance();
    // Replace All did not reset the panel at its start, so its status is left alone here as well.
    if (out && FRunType != fstReplaceAll) {
        const bool todo = FRunType == fstTodo;
        const int excluded = Summary.Excluded;
        if (Summary.Files == 0) {
            if (todo)
                out->vstLoadTodo_UpdateStatus(0, excluded, 0, 3);
            else
                out->vstAddLoadTree_UpdateStatus(0, excluded, 0, 3);
        } else if (excluded != FExcluded) {
            // Binary files found while searching are counted too.
            if (todo)
                out->vstLoadTodo_UpdateStatus(Summary.Files, excluded, 0, 3);
            else
                out->vstAddLoadTree_UpdateStatus(Summary.Files, excluded, 0, 3);
        }
        if (todo)
            out->vstLoadTodo_UpdateStatus(0, 0, 0, 0);
        else
            out->vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
    }
    // The controls are restored before a message is shown or the hooks are called, so these find
    // the dialog in its idle state.
    SetRunning(false);
    if (FRunType == fstTodo && Hooks().OnEnableCommands)
        Hooks().OnEnableCommands(true);
    // An error takes the place of the replacement summary. Otherwise, 12 replacements put "12"
    // where the text has %d, and the sentence about files left alone is added when at least one
    // was refused.
    if (!Summary.Error.isEmpty())
        Message(windowTitle(), Summary.Error);
    else if (FRunType == fstReplaceAll)
        Message(windowTitle(),
                QString(strReplaceComplete)
                        .replace(QLatin1String("%d"), QString::number(Summary.Replacements)) +
                    (Summary.Refused > 0
                         ? QStringLiteral("\r\n%1 file(s) were left as they were: their "
                                          "encoding cannot hold the replacement (see the Output "
                                          "panel).")
                               .arg(Summary.Refused)
                         : QString()));
    if (FRunType != fstTodo) {
        if (FCloseAfterRun)
            hide();
        // A document whose file the run rewrote is reloaded, or the user asked.
        if (FRunType == fstReplaceAll && ChildFormManager)
            if (TChildForm* f = ChildFormManager->ActiveChild())
                f->OnActivateTimer();
    }
    // The hook is called last, after the panel, the controls and the active document have been
    // dealt with.
    if (Hooks().OnRunEnded)
        Hooks().OnRunEnded();
}
