/*
 * Runs the dialogs that choose files for an FTP upload and starts the upload for a path picked in
 * the File Explorer. The two functions behind the publish dialog each set UploadPathPrefix, fill a
 * TfmPublishProject and hand it to RunPublishDialog, which shows it and copies the checked files
 * out; OpenPublishDialog keeps the two from overlapping. PublishExplorerPath sends a single file
 * straight on, but takes a folder through the folder dialog and then to the transfer starter.
 * TfmPublish is a separate checklist that SelectLinkedFilesToUpload fills, shows and reads back.
 */
#include "remote/publishdialogs.h"

#include "commands/userprompts.h"
#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "remote/projectrecord.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialog.h"
#include "remote/remotenames.h"
#include "remote/transferstarters.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One publish dialog at a time: a second entry while it is open does nothing.
QPointer<TfmPublishProject> OpenPublishDialog;

// The dialog lives on the caller's stack, and the QPointer becomes null by itself when it is
// destroyed, so no return path has to reset it. Files and BaseFolders are written only after the
// dialog is accepted; on cancel the caller's lists stay as they were.
bool RunPublishDialog(TfmPublishProject& Dialog, bool MarkAll, QStringList& Files,
                      QStringList& BaseFolders) {
    OpenPublishDialog = &Dialog;
    Dialog.LoadFileList();
    if (MarkAll)
        Dialog.MarkAllWhenListed();
    if (ExecModal(Dialog) != QDialog::Accepted)
        return false;
    Dialog.CheckedFiles(Files, BaseFolders);
    return true;
}

QStringList ExcludePatterns(const QString& Stored) {
    QStringList patterns;
    // The replacement works on a copy. A CR becomes an LF, so "*.bak\r\n*.tmp" splits with an
    // empty piece between the two patterns; the test for blank patterns below keeps such pieces
    // out of the result.
    for (const QString& item : QString(Stored).replace(u'\r', u'\n').split(u'\n'))
        for (const QString& pattern : ProjectListItems(item))
            if (!pattern.trimmed().isEmpty())
                patterns.append(pattern.trimmed());
    return patterns;
}

// Whole components with letter case: "/srv/shop2" is not inside "/srv/shop".
bool FolderIsInside(const QString& Folder, const QString& Root) {
    // A Root that already ends in a slash, such as "/", is used as it is: a second slash would
    // make "//", and "/srv" does not start with that.
    return Folder == Root || Folder.startsWith(Root.endsWith(u'/') ? Root : Root + u'/');
}

} // namespace

bool SelectFilesToPublish(QWidget* Owner, QStringList& Files, QStringList& BaseFolders,
                          bool SelectUnpublished, const TProjectFolder& Project,
                          const QString& ProjectName) {
    // Tested before UploadPathPrefix is touched: a refused second call must leave the prefix set
    // for the open dialog alone.
    if (OpenPublishDialog)
        return false;
    // A whole project has no subfolder prefix, and one left by an earlier folder dialog must not
    // carry over.
    UploadPathPrefix.clear();
    TfmPublishProject dialog(Owner, false, ProjectName);
    dialog.ProjectFolder = Project.RootFolder;
    dialog.ProjectFilter = Project.FileTypes;
    dialog.ProjectExcludeFilters = ExcludePatterns(Project.ExcludeFilters);
    if (SelectUnpublished)
        dialog.SetFilter(pfUnpublished);
    return RunPublishDialog(dialog, SelectUnpublished, Files, BaseFolders);
}

bool SelectFolderFilesToPublish(QWidget* Owner, QStringList& Files, QStringList& BaseFolders,
                                bool MarkAll, const QString& ProjectName, const QString& Prefix,
                                const QStringList& Items) {
    if (OpenPublishDialog)
        return false;
    UploadPathPrefix = Prefix;
    TfmPublishProject dialog(Owner, true, ProjectName);
    dialog.PublishProjectFoldersAndFiles = Items;
    dialog.ProjectFilter = QStringLiteral("*");
    return RunPublishDialog(dialog, MarkAll, Files, BaseFolders);
}

void PublishExplorerPath(QWidget* Owner, const QString& Path) {
    if (Path.isEmpty())
        return;
    const QString projectName = AppSettings.SelectedProject;
    TProjectFolder project;
    if (projectName.isEmpty() || !LoadProject(projectName, project) || project.FtpFolder.isEmpty())
        return;
    const QString path = QDir::cleanPath(Path);
    const QFileInfo info(path);
    // A file leaves nothing to choose, so it goes out without a dialog and before the checks that
    // apply to folders.
    if (info.isFile()) {
        UploadProjectFile(path, project, projectName);
        return;
    }
    if (!info.isDir())
        return;
    const QString root = ExcludeTrailingSlash(QDir::cleanPath(project.RootFolder));
    const QString parent = ExcludeTrailingSlash(info.absolutePath());
    // The root itself and folders outside the project are not published from here.
    if (root.isEmpty() || !FolderIsInside(parent, root))
        return;
    // For root "/srv/shop" and path "/srv/shop/css/img" the parent is "/srv/shop/css", rel is
    // "/css/" and prefix is "css/". A folder directly under the root gives rel "/" and an empty
    // prefix.
    const QString rel = parent.mid(root.size()) + u'/';
    const QString prefix = rel.mid(1);
    if (!CheckProjectFolder(project.FtpFolder))
        return;
    QStringList files;
    QStringList bases;
    if (!SelectFolderFilesToPublish(Owner, files, bases, false, projectName, prefix, {path}))
        return;
    // rel brings its own leading slash, so the one at the end of the FTP folder is dropped first:
    // "/www/" and "/css/" become "/www/css". This is the remote counterpart of the parent, not of
    // the chosen folder itself.
    const QString remoteFolder =
        ExcludeTrailingSlash(ExcludeTrailingSlash(FtpPathFolder(project.FtpFolder)) + rel);
    const QString target =
        QStringLiteral("FTP::") + FtpPathSite(project.FtpFolder) + u'\\' + remoteFolder + u'|';
    // The prefix goes with the transfer: a dialog opened before it ends cannot change it.
    ProjectTransferStarters().Publish(files, bases, target, projectName,
                                      RecordDroppedUploadDates(projectName, prefix));
}

// ---- Upload Linked Files

TfmPublish::TfmPublish(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("fmPublish"));
    setWindowTitle(QStringLiteral("Upload Linked Files"));
    resize(460, 340);
    auto* label = new QLabel(
        QStringLiteral("There are one or more <B>files linked</B> to your document.<BR>Please "
                       "<B>mark the files</B> you wish <B>to upload</B> with your document."),
        this);
    label->setTextFormat(Qt::RichText);
    lvFiles = new QListWidget(this);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnMarkAll = new QPushButton(QStringLiteral("&Mark All"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnSkip = new QPushButton(QStringLiteral("Skip"), this);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // over the Enter key. With that off here, Enter stays with OK until the user deliberately
    // activates another button.
    btnMarkAll->setAutoDefault(false);
    btnSkip->setAutoDefault(false);
    btnOk->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setToolTip(QStringLiteral("Help"));
    help->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(btnMarkAll);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSkip);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(lvFiles, 1);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::RemoteSites)); });
    connect(btnMarkAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lvFiles->count(); ++i)
            lvFiles->item(i)->setCheckState(Qt::Checked);
        btnOk->setFocus();
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSkip, &QPushButton::clicked, this, &QDialog::reject);
    // Setting the foreground emits itemChanged once more. The second round sets an equal brush,
    // which the item ignores, so the recursion stops there.
    connect(lvFiles, &QListWidget::itemChanged, this, [](QListWidgetItem* Item) {
        Item->setForeground(Item->checkState() == Qt::Checked ? QBrush(CheckedFileColor())
                                                              : QBrush());
    });
}

void TfmPublish::SetFiles(const QStringList& Files) {
    lvFiles->clear();
    for (const QString& file : Files) {
        auto* item = new QListWidgetItem(file, lvFiles);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row shows a check box only once it has a check state, so Unchecked has to be set
        // outright even though nothing is ticked.
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList TfmPublish::CheckedFiles() const {
    QStringList files;
    for (int i = 0; i < lvFiles->count(); ++i)
        if (lvFiles->item(i)->checkState() == Qt::Checked)
            files.append(lvFiles->item(i)->text());
    return files;
}

void SelectLinkedFilesToUpload(QWidget* Owner, QStringList& Files) {
    TfmPublish dialog(Owner);
    dialog.SetFiles(Files);
    // Cleared after the rows are filled and before the dialog runs, so that Skip or closing the
    // window leaves an empty list.
    Files.clear();
    if (ExecModal(dialog) == QDialog::Accepted)
        Files = dialog.CheckedFiles();
}
