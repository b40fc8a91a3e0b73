/*
 * Runs the dialogs in which projects are created, edited, renamed and deleted, and saves what they
 * hold. ManageProjectsDialog lists the projects; its buttons lead to NewProjectDialog and
 * EditProjectDialog, which fill a TfmProjectEditor, run it and write its fields only after it was
 * accepted. The editor checks name and root folder in Confirm and, when its refresh flag is set,
 * has the library folders scanned before it closes. Its fields must be filled before the first
 * show, because showEvent takes the old name and the state of the library list from them.
 */
#include "remote/projectdialogs.h"

#include "commands/featureservices.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/codeindexscanner.h"
#include "platform/userinterface.h"
#include "remote/browseftpwindow.h"
#include "remote/currentproject.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString strDuplicateName =
    QStringLiteral("A project with the specified name already exists. Please enter a different "
                   "name.");
const QString strInvalidName =
    QStringLiteral("Please enter a project name. It may not begin or end with a blank, nor hold "
                   "\"[\", \"]\" or a line break.");
const QString strInvalidRoot =
    QStringLiteral("Please specify a valid and existing project root folder.");
const QString strFileOutsideRoot =
    QStringLiteral("The file must be saved in the current project root folder or its subfolders.");
const QString strAIPlaceholder = QStringLiteral(
    "Example: PHP bakery ordering system using MySQL and PSR coding standards. Follows \n"
    "MVC pattern. Uses Bootstrap 5.");

QLabel* Note(const QString& Html, QWidget* Parent) {
    auto* label = new QLabel(Html, Parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

// A folder with "/" at its end, as the relative paths below it are cut from paths.
QString WithDelimiter(const QString& Folder) {
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// Path below Root as the exclusion list writes it (folders separated by "\"); empty when Path
// is not below Root.
QString ExcludeRelativePath(const QString& Root, const QString& Path) {
    const QString root = WithDelimiter(Root);
    // The startsWith test guards the cut below: mid drops root.size() characters, which is right
    // only when Path begins with exactly those. With Root /srv/shop, Path /srv/shop/css/a.css
    // loses 10 characters and gives css\a.css; /srv/shop itself has 9 characters, not more than
    // 10, and gives an empty result.
    if (!PathIsInFolder(Path, Root) || Path.size() <= root.size() || !Path.startsWith(root))
        return QString();
    QString relative = Path.mid(root.size());
    relative.replace(u'/', u'\\');
    return relative;
}

QStringList ListLines(const QListWidget* List) {
    QStringList lines;
    for (int i = 0; i < List->count(); ++i)
        lines << List->item(i)->text();
    return lines;
}

void FireProjectSignal(const QString& Signal) {
    TLarkwell* window = TLarkwell::MainForm();
    // Without a main window or a listener the signal is dropped silently. The listener gets an
    // empty QVariant, so the signal does not tell which project it is about.
    if (window && window->OnPluginSignal)
        window->OnPluginSignal(Signal, QVariant());
}

QWidget* DialogOwner() {
    // A dialog opened from another one, such as the editor from the project manager, is owned by
    // that one and not by the main window, so it stays in front of the modal dialog it came from.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return TLarkwell::MainForm();
}

// Fills the properties dialog from the section of Name (a missing section leaves it empty).
void FillEditor(TfmProjectEditor& Editor, const QString& Name, const TMemDataFile& Ini) {
    Editor.edName->setText(Name);
    Editor.edRoot->setText(PathFromPortable(Ini.ReadString(Name, QStringLiteral("RootFolder"))));
    const QString types = Ini.ReadString(Name, QStringLiteral("FileTypes"));
    Editor.edFileTypes->setEditText(types);
    Editor.SetExcludeItems(
        ProjectListItems(Ini.ReadString(Name, QStringLiteral("ExcludeFilters"))));
    Editor.edFtpFolder->setText(Ini.ReadString(Name, QStringLiteral("FtpFolder")));
    // Comes after the root text on purpose: setting that text fires RootChanged, which may write
    // to the library list. SetLibraryItems clears the list first, so the stored paths win.
    Editor.SetLibraryItems(ProjectListItems(Ini.ReadString(Name, QStringLiteral("LibraryPaths"))));
    Editor.edAIProjectContext->setPlainText(
        ProjectContextFromStored(Ini.ReadString(Name, QStringLiteral("ProjectContext"))));
}

// The edit, written on OK into a projects.ini read afresh (what others wrote while the dialog
// was open stays). Name follows a rename.
bool EditProject(QString& Name) {
    TfmProjectEditor editor(DialogOwner());
    try {
        const TMemDataFile ini(ProjectsIniFile());
        FillEditor(editor, Name, ini);
    } catch (const EProgramError& e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    if (ExecModal(editor) != QDialog::Accepted)
        return false;
    const QString oldName = Name;
    const QString newName = editor.edName->text();
    try {
        // The section keeps its place; the colours, upload dates and publishing choices move
        // with the name.
        if (newName != oldName)
            RenameProjectSections(oldName, newName);
        // Built only after RenameProjectSections: a copy read earlier would still hold the section
        // under its old name, and UpdateFile would write that back.
        TMemDataFile ini(ProjectsIniFile());
        RenameProjectLibraryFile(oldName, newName);
        // From here on a failure counts as a rename: the catch below returns true once Name has
        // changed, so the caller follows the new name although the fields were not saved.
        Name = newName;
        const QString root = PathToPortable(editor.edRoot->text());
        ini.WriteString(newName, QStringLiteral("RootFolder"), root);
        ini.WriteString(newName, QStringLiteral("FileTypes"), editor.edFileTypes->currentText());
        ini.WriteString(newName, QStringLiteral("ExcludeFilters"),
                        JoinDialogList(editor.ExcludeItems()));
        ini.WriteString(newName, QStringLiteral("FtpFolder"), editor.edFtpFolder->text());
        ini.WriteString(newName, QStringLiteral("LibraryPaths"),
                        JoinDialogList(editor.LibraryItems()));
        // The context loses blanks and line breaks at both ends, so one that holds nothing else is
        // stored as empty. Line breaks inside it stay and are left to ProjectContextToStored.
        static const QRegularExpression edges(QStringLiteral("^[\\s]+|[\\s]+$"));
        QString context = editor.edAIProjectContext->toPlainText();
        context.remove(edges);
        ini.WriteString(newName, QStringLiteral("ProjectContext"), ProjectContextToStored(context));
        ini.WriteString(newName, QStringLiteral("BrowseFolder"), root);
        ini.UpdateFile();
    } catch (const EProgramError& e) {
        ShowErrorMessage(QStringLiteral("The project could not be saved.\n") + e.Message());
        return Name != oldName;
    }
    FireProjectSignal(QStringLiteral("project_edited"));
    if (TLarkwell* window = TLarkwell::MainForm()) {
        if (window->OnFileExplorerChecked && window->OnFileExplorerChecked() &&
            window->OnFileExplorerActivateProject)
            window->OnFileExplorerActivateProject(AppSettings.SelectedProject);
    }
    return true;
}

} // namespace

// One instance for the whole program, made at the first call and handed out by reference, so that
// a hook set by one caller is seen by the dialogs. A hook that is set takes the place of the real
// folder, file or scan call; an unset one leaves the normal way.
TProjectDialogHooks& ProjectDialogHooks() {
    static TProjectDialogHooks hooks;
    return hooks;
}

// Each entry ends with "|", the last one too: the lines a and b become a|b| and an empty list
// becomes an empty text. Code that splits the result has to drop the final "|" first, as
// RefreshLibraryData does, or it gets an extra empty entry.
QString JoinDialogList(const QStringList& Lines) {
    QString text;
    for (const QString& line : Lines)
        text += ProjectListToStored(line) + u'|';
    return text;
}

// ---- TfmProjectAddExclude ----------------------------------------------------------------------

TfmProjectAddExclude::TfmProjectAddExclude(const QString& Root, QWidget* Parent)
    : QDialog(Parent), FRoot(Root) {
    setObjectName(QStringLiteral("fmProjectAddExclude"));
    setWindowTitle(QStringLiteral("Add Excluded Files or Folders"));
    auto* layout = new QVBoxLayout(this);
    rbAll = new QRadioButton(QStringLiteral("In &all folders"), this);
    rbThis = new QRadioButton(QStringLiteral("Only in &selected folder(s):"), this);
    rbThis->setChecked(true);
    layout->addWidget(rbAll);
    layout->addWidget(rbThis);

    // Only folders are shown, hidden ones too. Root becomes the view's root index, so the tree
    // shows what lies below it and offers no row for Root itself.
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    FModel->setRootPath(Root);
    tvFolders = new QTreeView(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setModel(FModel);
    tvFolders->setRootIndex(FModel->index(Root));
    tvFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFolders->setHeaderHidden(true);
    for (int c = 1; c < FModel->columnCount(); ++c)
        tvFolders->hideColumn(c);
    layout->addWidget(tvFolders, 1);

    auto* typesRow = new QHBoxLayout;
    auto* typesLabel = new QLabel(QStringLiteral("Exclude &files of type:"), this);
    edFileTypes = new QComboBox(this);
    edFileTypes->setEditable(true);
    edFileTypes->addItems({QStringLiteral("*.*"), QStringLiteral("*")});
    edFileTypes->setEditText(QStringLiteral("*.*"));
    typesLabel->setBuddy(edFileTypes);
    typesRow->addWidget(typesLabel);
    typesRow->addWidget(edFileTypes, 1);
    typesRow->addWidget(new QLabel(QStringLiteral("(separate with ;)"), this));
    layout->addLayout(typesRow);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole keeps the button box from accepting by itself, so that Confirm can refuse an
    // empty mask first.
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::ActionRole);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(rbAll, &QRadioButton::clicked, this, [this] { UpdateTree(); });
    connect(rbThis, &QRadioButton::clicked, this, [this] { UpdateTree(); });
    resize(420, 440);
}

void TfmProjectAddExclude::UpdateTree() {
    tvFolders->setEnabled(rbThis->isChecked());
}

void TfmProjectAddExclude::SelectFolder(const QString& Folder) {
    const QModelIndex index = FModel->index(Folder);
    // Select without a clear flag adds to the folders already picked, so several calls build up
    // one selection. A folder the model has no index for is ignored.
    if (index.isValid())
        tvFolders->selectionModel()->select(index, QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
}

// Turns the choice into lines for the exclusion list. With all folders chosen the mask stands
// alone, with no folder before it; otherwise each selected folder gives one line: css below the
// root with the mask *.* becomes css\*.*. With no folder selected the result is empty, and the
// caller then adds nothing.
QStringList TfmProjectAddExclude::ExcludeLines() const {
    const QString masks = edFileTypes->currentText();
    if (rbAll->isChecked())
        return {masks};
    QStringList lines;
    for (const QModelIndex& index : tvFolders->selectionModel()->selectedRows()) {
        const QString relative = ExcludeRelativePath(FRoot, FModel->filePath(index));
        if (!relative.isEmpty())
            lines << relative + u'\\' + masks;
    }
    return lines;
}

void TfmProjectAddExclude::Confirm() {
    if (edFileTypes->currentText().isEmpty()) {
        QApplication::beep();
        edFileTypes->setFocus();
        edFileTypes->showPopup();
        return;
    }
    accept();
}

// ---- TfmProjectEditor ---------------------------------------------------------------------------

TfmProjectEditor::TfmProjectEditor(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmProjectEditor"));
    setWindowTitle(QStringLiteral("Project Properties"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // General
    tsGeneral = new QWidget(PageControl);
    auto* general = new QGridLayout(tsGeneral);
    edName = new QLineEdit(tsGeneral);
    edName->setObjectName(QStringLiteral("edName"));
    auto* nameLabel = new QLabel(QStringLiteral("&Project Name:"), tsGeneral);
    nameLabel->setBuddy(edName);
    general->addWidget(nameLabel, 0, 0, 1, 3);
    general->addWidget(edName, 1, 0, 1, 3);
    edRoot = new QLineEdit(tsGeneral);
    edRoot->setObjectName(QStringLiteral("edRoot"));
    auto* rootLabel = new QLabel(QStringLiteral("&Root Folder:"), tsGeneral);
    rootLabel->setBuddy(edRoot);
    btnBrowse = new QPushButton(QStringLiteral("Browse..."), tsGeneral);
    btnBrowse->setToolTip(QStringLiteral("Select Local Folder"));
    general->addWidget(rootLabel, 2, 0, 1, 3);
    general->addWidget(edRoot, 3, 0, 1, 2);
    general->addWidget(btnBrowse, 3, 2);
    edFileTypes = new QComboBox(tsGeneral);
    edFileTypes->setObjectName(QStringLiteral("edFileTypes"));
    edFileTypes->setEditable(true);
    // "*" takes every file, those without an extension too, and says so as a Linux mask does;
    // "*.*" would read as "names with a dot" though it meant the same.
    edFileTypes->addItems(
        {QStringLiteral("*.htm;*.html;*.css;*.js;*.php;*.asp;*.xml;*.gif;*.jpg;*.png;*.swf;"
                        "*.twig;*.less"),
         QStringLiteral("*")});
    edFileTypes->setEditText(QStringLiteral("*"));
    auto* typesLabel = new QLabel(QStringLiteral("Included &File Types:"), tsGeneral);
    typesLabel->setBuddy(edFileTypes);
    general->addWidget(typesLabel, 4, 0, 1, 3);
    general->addWidget(edFileTypes, 5, 0, 1, 2);
    general->addWidget(new QLabel(QStringLiteral("(separate with ;)"), tsGeneral), 5, 2);
    general->setRowStretch(6, 1);
    PageControl->addTab(tsGeneral, QStringLiteral("General"));

    // Excluded files and folders
    tsExcludes = new QWidget(PageControl);
    auto* excludes = new QGridLayout(tsExcludes);
    excludes->addWidget(Note(QStringLiteral("Specify files and folders that you <b>do not want to "
                                            "include</b> in your project."),
                             tsExcludes),
                        0, 0, 1, 2);
    lbExcludes = new QListWidget(tsExcludes);
    lbExcludes->setObjectName(QStringLiteral("lbExcludes"));
    // Several rows can be selected here, and RemoveExcludes takes them all at once. The library
    // list keeps the single selection of a plain QListWidget, and RemoveLibraryFolder takes one
    // row.
    lbExcludes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    excludes->addWidget(lbExcludes, 1, 0, 4, 1);
    btnAddPath = new QPushButton(QStringLiteral("Add Folder..."), tsExcludes);
    btnAddFile = new QPushButton(QStringLiteral("Add File..."), tsExcludes);
    btnRemovePath = new QPushButton(QStringLiteral("Remove"), tsExcludes);
    excludes->addWidget(btnAddPath, 1, 1);
    excludes->addWidget(btnAddFile, 2, 1);
    excludes->addWidget(btnRemovePath, 3, 1);
    excludes->setRowStretch(4, 1);
    PageControl->addTab(tsExcludes, QStringLiteral("Excluded Files and Folders"));

    // Publishing settings
    tsPublish = new QWidget(PageControl);
    auto* publish = new QGridLayout(tsPublish);
    publish->addWidget(
        Note(QStringLiteral("To use the automated project publishing features, please define the "
                            "remote FTP/SFTP directory that links to your project root folder."),
             tsPublish),
        0, 0, 1, 2);
    edFtpFolder = new QLineEdit(tsPublish);
    edFtpFolder->setObjectName(QStringLiteral("edFtpFolder"));
    edFtpFolder->setReadOnly(true);
    edFtpFolder->setBackgroundRole(QPalette::Window);
    auto* ftpLabel = new QLabel(QStringLiteral("FTP &Directory:"), tsPublish);
    ftpLabel->setBuddy(edFtpFolder);
    btnFTP = new QPushButton(QStringLiteral("Select..."), tsPublish);
    btnFTP->setToolTip(QStringLiteral("Select FTP Folder"));
    btnFTP->setObjectName(QStringLiteral("btnFTP"));
    // The remote folder is picked in the Browse FTP window's folder mode; the box stays
    // read-only so that only a folder the server showed gets in. The project's transfers log
    // in with the site the folder names, so only defined sites are offered there.
    connect(btnFTP, &QPushButton::clicked, this, [this] {
        QString folder;
        if (BrowseFtpFolder(folder, true))
            edFtpFolder->setText(folder);
        // A person without a site adds one in that window: the File Explorer lists it too.
        RemoteSites().RefreshFtpConnections();
    });
    publish->addWidget(ftpLabel, 1, 0, 1, 2);
    publish->addWidget(edFtpFolder, 2, 0);
    publish->addWidget(btnFTP, 2, 1);
    publish->setRowStretch(3, 1);
    PageControl->addTab(tsPublish, QStringLiteral("Publishing Settings"));

    // Library paths
    tsLibrary = new QWidget(PageControl);
    auto* library = new QGridLayout(tsLibrary);
    library->addWidget(
        Note(QStringLiteral("Specify folders containing <b>CSS</b> as well as <b>JavaScript and "
                            "PHP library</b> files. Members and classes defined in these files "
                            "will be listed in the Auto Complete at all times."),
             tsLibrary),
        0, 0, 1, 2);
    lbLibraryPaths = new QListWidget(tsLibrary);
    lbLibraryPaths->setObjectName(QStringLiteral("lbLibraryPaths"));
    library->addWidget(lbLibraryPaths, 1, 0, 4, 1);
    btnAdd = new QPushButton(QStringLiteral("Add..."), tsLibrary);
    btnRemoveLib = new QPushButton(QStringLiteral("Remove"), tsLibrary);
    btnRefresh = new QPushButton(QStringLiteral("Refresh Library Data"), tsLibrary);
    library->addWidget(btnAdd, 1, 1);
    library->addWidget(btnRemoveLib, 2, 1);
    library->addWidget(btnRefresh, 3, 1);
    library->setRowStretch(4, 1);
    PageControl->addTab(tsLibrary, QStringLiteral("Library Paths"));

    // AI
    tsAI = new QWidget(PageControl);
    auto* ai = new QVBoxLayout(tsAI);
    ai->addWidget(
        Note(QStringLiteral("Set project instructions for AI chats and code generation."), tsAI));
    edAIProjectContext = new QPlainTextEdit(tsAI);
    edAIProjectContext->setObjectName(QStringLiteral("edAIProjectContext"));
    edAIProjectContext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edAIProjectContext->setPlaceholderText(strAIPlaceholder);
    ai->addWidget(edAIProjectContext, 1);
    PageControl->addTab(tsAI, QStringLiteral("AI"));

    auto* buttons = new QDialogButtonBox(this);
    btnHelp = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    // As in the exclusion dialog, OK has no accepting role: Confirm must check the fields first
    // and is the place that calls accept.
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::ActionRole);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    layout->addWidget(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::RemoteSites)); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { BrowseRoot(); });
    // Typing, browsing and a setText from outside all raise textChanged when the text differs, so
    // RootChanged also sees changes made before the dialog is shown.
    connect(edRoot, &QLineEdit::textChanged, this, [this] { RootChanged(); });
    connect(btnAddPath, &QPushButton::clicked, this, [this] { AddExcludeFolder(); });
    connect(btnAddFile, &QPushButton::clicked, this, [this] { AddExcludeFiles(); });
    connect(btnRemovePath, &QPushButton::clicked, this, [this] { RemoveExcludes(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddLibraryFolder(); });
    connect(btnRemoveLib, &QPushButton::clicked, this, [this] { RemoveLibraryFolder(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { RefreshLibraryData(); });
    resize(520, 420);
}

QStringList TfmProjectEditor::ExcludeItems() const {
    return ListLines(lbExcludes);
}

QStringList TfmProjectEditor::LibraryItems() const {
    return ListLines(lbLibraryPaths);
}

void TfmProjectEditor::SetExcludeItems(const QStringList& Items) {
    lbExcludes->clear();
    lbExcludes->addItems(Items);
}

void TfmProjectEditor::SetLibraryItems(const QStringList& Items) {
    lbLibraryPaths->clear();
    lbLibraryPaths->addItems(Items);
}

// For a project that does not exist yet; it is called after the root text is set and before the
// dialog is shown. An empty library list gets the root as its one entry and follows it from then
// on, and the refresh flag makes Confirm scan the libraries even when nobody touches the list.
void TfmProjectEditor::SetNewProjectProperties() {
    FUntouchedLibraryPaths = true;
    RootChanged();
    FFlagNeedRefreshLibs = true;
}

void TfmProjectEditor::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A dialog can get more than one show event, for instance after it was hidden. A second pass
    // would take a name edited meanwhile for the old one and judge the library list afresh.
    if (FFlagShown)
        return;
    FFlagShown = true;
    const QString root = edRoot->text();
    const int count = lbLibraryPaths->count();
    // Works out whether the library list still mirrors the root. One entry equal to the root does:
    // root /srv/shop and the single entry /srv/shop stay linked. An empty list does only while the
    // root is empty too, and two or more entries do not, so RootChanged leaves a list that someone
    // arranged alone.
    if (count == 0)
        FUntouchedLibraryPaths = root.isEmpty();
    else if (count == 1)
        FUntouchedLibraryPaths = lbLibraryPaths->item(0)->text() == root;
    else
        FUntouchedLibraryPaths = false;
    // The name as it was loaded; an empty one marks a new project. Confirm compares the entered
    // name with it, and RefreshLibraryData scans under it.
    FPrevName = edName->text();
    PageControl->setCurrentIndex(0);
    // Typing starts with the name, as the dialog is read.
    edName->setFocus();
}

// Keeps a library list nobody has edited in step with the root: the first text becomes its entry
// and later ones overwrite it, so typing on from /sr to /srv changes the same line. The refresh
// flag is set because a scan of the former folder no longer fits.
void TfmProjectEditor::RootChanged() {
    if (!FUntouchedLibraryPaths)
        return;
    const QString root = edRoot->text();
    if (lbLibraryPaths->count() == 0)
        lbLibraryPaths->addItem(root);
    else if (lbLibraryPaths->count() == 1)
        lbLibraryPaths->item(0)->setText(root);
    FFlagNeedRefreshLibs = true;
}

// Guards the commands that add exclusions, since their lines are paths relative to the root and
// mean nothing without one. Those commands sit on another tab, so the General tab is brought to
// the front before the root field gets the focus.
bool TfmProjectEditor::CheckRootFolder() {
    const QString root = edRoot->text();
    if (!root.isEmpty() && QFileInfo(root).isDir())
        return true;
    QApplication::beep();
    PageControl->setCurrentWidget(tsGeneral);
    edRoot->setFocus();
    return false;
}

void TfmProjectEditor::BrowseRoot() {
    // Goes in with the present root and is read back as the folder chosen. If nothing was chosen
    // the field keeps its text; a new text runs RootChanged through textChanged.
    QString folder = edRoot->text();
    const QString title = QStringLiteral("Select the root folder of your project.");
    const bool chosen = ProjectDialogHooks().BrowseFolder
                            ? ProjectDialogHooks().BrowseFolder(folder, title, true)
                            : BrowseForFolder(folder, title, true);
    if (chosen)
        edRoot->setText(folder);
    edRoot->setFocus();
}

void TfmProjectEditor::AddLibraryFolder() {
    QString folder = edRoot->text();
    const QString title = QStringLiteral("Select the folder containing library files.");
    const bool chosen = ProjectDialogHooks().BrowseFolder
                            ? ProjectDialogHooks().BrowseFolder(folder, title, false)
                            : BrowseForFolder(folder, title, false);
    // Folders compare with letter case: /srv/Lib and /srv/lib are two folders here.
    if (chosen && !folder.isEmpty() && !LibraryItems().contains(folder)) {
        lbLibraryPaths->addItem(folder);
        lbLibraryPaths->setCurrentRow(lbLibraryPaths->count() - 1);
        // The list is now the person's own: from here on a change of the root leaves it alone.
        FUntouchedLibraryPaths = false;
    }
    lbLibraryPaths->setFocus();
    // Set even when the choice was cancelled or the folder was listed already; the cost is one
    // more scan at OK.
    FFlagNeedRefreshLibs = true;
}

void TfmProjectEditor::RemoveLibraryFolder() {
    FFlagNeedRefreshLibs = true;
    const int row = lbLibraryPaths->currentRow();
    // A row can be current without being selected, so both are asked for: nothing is removed that
    // is not highlighted.
    if (row < 0 || !lbLibraryPaths->item(row)->isSelected()) {
        QApplication::beep();
        return;
    }
    delete lbLibraryPaths->takeItem(row);
    if (lbLibraryPaths->count() > 0)
        lbLibraryPaths->setCurrentRow(0);
    FUntouchedLibraryPaths = false;
}

// Scans the library folders with what the fields hold now, not with what is saved, so it serves
// the button as well as Confirm. During a rename FPrevName is still the old name: the scan runs
// under it, and EditProject later passes both names to RenameProjectLibraryFile.
void TfmProjectEditor::RefreshLibraryData() {
    // A new project without a name leaves below without a scan, so its flag has to stay set for
    // Confirm to scan later.
    if (!FPrevName.isEmpty())
        FFlagNeedRefreshLibs = false;
    static const QRegularExpression ends(QStringLiteral("^[|\\s]+|[|\\s]+$"));
    QString excludeText = JoinDialogList(ExcludeItems());
    // Uncut, the text css\*.*|a.css| would split into three parts, the last one empty; cut, it
    // gives two. An empty text is handled apart, because split would make one empty entry of it.
    excludeText.remove(ends);
    const QStringList excludes = excludeText.isEmpty() ? QStringList() : excludeText.split(u'|');
    const QString root = WithDelimiter(edRoot->text());
    const QString folders = JoinDialogList(LibraryItems());
    // A new project before OK has no name yet: nothing to index under.
    if (FPrevName.isEmpty())
        return;
    const QString types = edFileTypes->currentText();
    if (ProjectDialogHooks().ScanLibraries)
        ProjectDialogHooks().ScanLibraries(FPrevName, types, folders, excludes, root);
    else
        ScanProject(FPrevName, types, folders, QString(), excludes, root, true);
}

void TfmProjectEditor::AddExcludeFolder() {
    if (!CheckRootFolder())
        return;
    TfmProjectAddExclude dialog(edRoot->text(), this);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    lbExcludes->addItems(dialog.ExcludeLines());
}

void TfmProjectEditor::AddExcludeFiles() {
    if (!CheckRootFolder())
        return;
    const QString root = edRoot->text();
    const QString start = FFilesFolder.isEmpty() ? root : FFilesFolder;
    const QStringList files = ProjectDialogHooks().ChooseFiles
                                  ? ProjectDialogHooks().ChooseFiles(start)
                                  : QFileDialog::getOpenFileNames(this, QString(), start,
                                                                  QStringLiteral("All Files (*)"));
    // Each file is judged by itself: one outside the root brings a message, and the others are
    // still added.
    for (const QString& file : files) {
        // Inside the root by whole path components, with letter case: /srv/shop2/a.css is not
        // a file of /srv/shop.
        const QString relative = ExcludeRelativePath(root, file);
        if (!relative.isEmpty())
            lbExcludes->addItem(relative);
        else
            AskUser(AppTitle, strFileOutsideRoot, QMessageBox::Information, QMessageBox::Ok);
    }
    if (!files.isEmpty())
        FFilesFolder = QFileInfo(files.last()).absolutePath();
}

void TfmProjectEditor::RemoveExcludes() {
    const QList<QListWidgetItem*> selected = lbExcludes->selectedItems();
    if (selected.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Goes from the last row up: taking a row moves those below it up by one, so a forward loop
    // would miss some. With rows 1 and 2 selected, taking row 1 puts the other at row 1 while the
    // loop goes on to row 2.
    for (int i = lbExcludes->count() - 1; i >= 0; --i)
        if (lbExcludes->item(i)->isSelected())
            delete lbExcludes->takeItem(i);
    if (lbExcludes->count() > 0)
        lbExcludes->setCurrentRow(0);
}

// The common way out for a refused field on the General tab: the message comes first, then the tab
// and the focus, so the cursor is in the field once the message is closed. The dialog stays open
// because accept is not called.
void TfmProjectEditor::Refuse(const QString& Text, QLineEdit* Field) {
    AskUser(windowTitle(), Text, QMessageBox::Information, QMessageBox::Ok);
    PageControl->setCurrentWidget(tsGeneral);
    Field->setFocus();
}

// Checks the name, then duplicates, then the root; the first failure returns, so a person sees one
// message at a time. The scan of the libraries follows if it is due, and accept comes last, so the
// caller saves only fields that passed.
void TfmProjectEditor::Confirm() {
    const QString name = edName->text();
    if (!IsValidProjectName(name)) {
        Refuse(strInvalidName, edName);
        return;
    }
    // A name that differs from the old one in letter case only is not looked up: Shop may become
    // shop although the list of projects still holds Shop. A new project has an empty old name, so
    // its name is looked up in any case.
    if (name != FPrevName && name.compare(FPrevName, Qt::CaseInsensitive) != 0) {
        const QStringList names = ListProjects(false);
        if (names.contains(name, Qt::CaseInsensitive)) {
            Refuse(strDuplicateName, edName);
            return;
        }
    }
    const QString root = edRoot->text();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        Refuse(strInvalidRoot, edRoot);
        return;
    }
    // A new project gets its name here because RefreshLibraryData scans nothing without one. On a
    // rename the old name stays.
    if (FPrevName.isEmpty())
        FPrevName = name;
    if (FFlagNeedRefreshLibs)
        RefreshLibraryData();
    accept();
}

// ---- TfmProjects --------------------------------------------------------------------------------

TfmProjects::TfmProjects(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmProjects"));
    setWindowTitle(QStringLiteral("Projects"));
    auto* layout = new QHBoxLayout(this);
    lvProjects = new QTreeWidget(this);
    lvProjects->setObjectName(QStringLiteral("lvProjects"));
    lvProjects->setHeaderLabels({QStringLiteral("Project name")});
    lvProjects->setRootIsDecorated(false);
    lvProjects->setSelectionMode(QAbstractItemView::SingleSelection);
    lvProjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvProjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvProjects->setSortingEnabled(true);
    lvProjects->sortByColumn(0, Qt::AscendingOrder);
    // The filter lets this dialog see the Delete key before the list handles it.
    lvProjects->installEventFilter(this);
    layout->addWidget(lvProjects, 1);
    auto* column = new QVBoxLayout;
    btnNew = new QPushButton(QStringLiteral("&New..."), this);
    btnEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnOK = new QPushButton(QStringLiteral("Close"), this);
    btnOK->setDefault(true);
    column->addWidget(btnNew);
    column->addWidget(btnEdit);
    column->addWidget(btnDelete);
    column->addStretch(1);
    column->addWidget(btnOK);
    layout->addLayout(column);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewClicked(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClicked(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(lvProjects, &QTreeWidget::itemDoubleClicked, this, [this] { EditClicked(); });
    connect(lvProjects, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });

    for (const QString& name : ListProjects(true))
        AddItem(name);
    const QString selected = AppSettings.SelectedProject;
    // Preselects the current project, compared with letter case. When it is not listed, for
    // instance because no project is current, this loop selects nothing.
    for (int i = 0; i < lvProjects->topLevelItemCount(); ++i)
        if (lvProjects->topLevelItem(i)->text(0) == selected)
            lvProjects->setCurrentItem(lvProjects->topLevelItem(i));
    // Called by hand because no selection signal comes when no row was selected, and Edit and
    // Delete would then stay enabled.
    SelectionChanged();
    resize(420, 320);
}

void TfmProjects::AddItem(const QString& Name) {
    auto* item = new QTreeWidgetItem(lvProjects, {Name});
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
}

void TfmProjects::SelectionChanged() {
    const bool selected = !lvProjects->selectedItems().isEmpty();
    btnEdit->setEnabled(selected);
    btnDelete->setEnabled(selected);
}

void TfmProjects::NewClicked() {
    QString name;
    if (!NewProjectDialog(name))
        return;
    AddItem(name);
    // Sorting decides where the new row lands, so it is looked up by its exact name before it is
    // made current.
    const QList<QTreeWidgetItem*> found = lvProjects->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        lvProjects->setCurrentItem(found.first());
}

void TfmProjects::EditClicked() {
    const QList<QTreeWidgetItem*> selected = lvProjects->selectedItems();
    if (selected.isEmpty())
        return;
    // Goes in as the name shown and comes back as the one now valid. The row takes it only when
    // the edit returns true; after a cancel it stays as it is.
    QString name = selected.first()->text(0);
    // A renamed current project stays current here too: closing the manager must not leave
    // the person without one.
    if (EditProjectDialog(name))
        selected.first()->setText(0, name);
}

// Serves both the button and the Delete key. The button is disabled without a selection, but the
// key still arrives here, so an empty selection has to be checked.
void TfmProjects::DeleteClicked() {
    const QList<QTreeWidgetItem*> selected = lvProjects->selectedItems();
    if (selected.isEmpty())
        return;
    const QString name = selected.first()->text(0);
    if (AskUser(windowTitle(), QStringLiteral("Delete project %1?").arg(name),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The stored project goes before its row, and the plug-ins are told last, when both steps are
    // done.
    DeleteProject(name);
    delete selected.first();
    if (lvProjects->topLevelItemCount() > 0)
        lvProjects->setCurrentItem(lvProjects->topLevelItem(0));
    lvProjects->setFocus();
    FireProjectSignal(QStringLiteral("project_deleted"));
}

// Takes the plain Delete key away from the list; returning true ends its handling there. With Ctrl
// or Shift held, the key goes on to the list as usual.
bool TfmProjects::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lvProjects && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
        DeleteClicked();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- the operations -----------------------------------------------------------------------------

bool NewProjectDialog(QString& Name) {
    TfmProjectEditor editor(DialogOwner());
    // An opened folder is what a new project is most likely made of; else the folder of the
    // file in front.
    TProjectFolder opened;
    // A temporary current project that has a root lends its folder, without the slash at the end;
    // a permanent one does not. Failing that, the folder of the active document is taken, unless
    // there is no document, its name starts with "*" or it is an FTP path; then the root is not
    // filled in here.
    if (!AppSettings.SelectedProject.isEmpty() &&
        LoadProject(AppSettings.SelectedProject, opened) && opened.Temporary &&
        !opened.RootFolder.isEmpty())
        editor.edRoot->setText(ExcludeTrailingSlash(opened.RootFolder));
    else if (TChildForm* f = ChildFormManager->ActiveChild();
             f && !f->FName.startsWith(u'*') && !IsFtpPath(f->FName))
        editor.edRoot->setText(QFileInfo(f->FName).absolutePath());
    editor.SetNewProjectProperties();
    if (ExecModal(editor) != QDialog::Accepted)
        return false;
    const QString name = editor.edName->text();
    TProjectFolder project;
    project.RootFolder = editor.edRoot->text();
    project.FileTypes = editor.edFileTypes->currentText();
    project.ExcludeFilters = JoinDialogList(editor.ExcludeItems());
    project.FtpFolder = editor.edFtpFolder->text();
    project.LibraryPaths = JoinDialogList(editor.LibraryItems());
    project.ProjectContext = editor.edAIProjectContext->toPlainText();
    project.BrowseFolder = project.RootFolder;
    project.Temporary = false;
    try {
        WriteProject(name, project);
    } catch (const EProgramError& e) {
        ShowErrorMessage(QStringLiteral("The project could not be saved.\n") + e.Message());
        return false;
    }
    // Name and LastCreatedProjectName change only once WriteProject has returned, so after a
    // cancel or a reported failure both still hold what they held before.
    Name = name;
    TLarkwell::LastCreatedProjectName = name;
    return true;
}

bool EditProjectDialog(QString& Name) {
    const QString oldName = Name;
    // Settled before the edit, because EditProject may change Name and the comparison needs the
    // old one.
    const bool current = !oldName.isEmpty() && oldName == AppSettings.SelectedProject;
    if (!EditProject(Name))
        return false;
    if (current && Name != oldName) {
        // The current project keeps being current under its new name: the code index and the
        // searches would otherwise go on asking for a name that is gone. The plug-ins hear of
        // the edit, not of a switch.
        QString root;
        QString browse;
        SetCurrentProject(Name, root, browse);
        AppSettings.SelectedProject = Name;
        if (TLarkwell* window = TLarkwell::MainForm()) {
            window->StatusPanelProject()->setText(Name);
            QComboBox* list = window->cbxProjects();
            // The entry is renamed in place rather than removed and added again, so the list keeps
            // its order and its chosen row. A list without the old name is left as it is.
            const int row = list->findText(oldName, Qt::MatchExactly);
            if (row >= 0)
                list->setItemText(row, Name);
        }
    }
    return true;
}

void ManageProjectsDialog() {
    TfmProjects dialog(DialogOwner());
    ExecModal(dialog);
}
