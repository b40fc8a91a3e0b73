/*
 * Shows the FTP connections as a tree, edits the site list behind it, and connects a TFtpThread as
 * the selected node says. A site is known by position: its index among the children of the
 * Connections node is its index in FtpSites, so adding and deleting must change both alike.
 * Filling the tree also stores the provider of the project's folder, which the project connection
 * reads later. Connecting to a stored site clears the worker's pending handlers, then gets the
 * login data, which may prompt, and then sets up the worker and connects.
 */
#include "remote/ftpconnections.h"

#include "commands/userprompts.h"
#include "remote/connectdialog.h"
#include "remote/projectstore.h"
#include "remote/remotenames.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cmath>

const QString QuickConnectNodeText = QStringLiteral("Quick Connect");
const QString ProjectFtpNodeText = QStringLiteral("Current Project's FTP");
const QString FtpConnectionsNodeText = QStringLiteral("FTP Connections");

namespace {

// The node's kind lives in its data, so a caption equal to a root's (a site named "Quick
// Connect") never passes for that root.
constexpr int NodeKindRole = Qt::UserRole + 1;

QIcon NodeIcon(TFtpTreeNode Kind) {
    QStyle* style = QApplication::style();
    switch (Kind) {
    case TFtpTreeNode::QuickConnect:
        return QIcon::fromTheme(QStringLiteral("network-connect"),
                                style->standardIcon(QStyle::SP_CommandLink));
    case TFtpTreeNode::Connections:
        return QIcon::fromTheme(QStringLiteral("folder-remote"),
                                style->standardIcon(QStyle::SP_DirIcon));
    default:
        return QIcon::fromTheme(QStringLiteral("network-server"),
                                style->standardIcon(QStyle::SP_DriveNetIcon));
    }
}

// The node has no owner yet: the caller must put it into a tree or under a parent.
QTreeWidgetItem* MakeNode(const QString& Text, TFtpTreeNode Kind) {
    auto* node = new QTreeWidgetItem(QStringList{Text});
    node->setData(0, NodeKindRole, int(Kind));
    node->setIcon(0, NodeIcon(Kind));
    node->setSizeHint(0, QSize(-1, int(std::lround(20 * ScreenScaleFactor))));
    return node;
}

QTreeWidgetItem* SelectedNode(const QTreeWidget* Tree) {
    if (!Tree)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = Tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Searched by kind because the position varies: the node is at index 0, 1 or 2, depending on which
// of the two optional roots were added before it.
QTreeWidgetItem* ConnectionsNode(const QTreeWidget* Tree) {
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        if (FtpTreeNodeKind(Tree->topLevelItem(i)) == TFtpTreeNode::Connections)
            return Tree->topLevelItem(i);
    return nullptr;
}

// The selected site's index in Settings, -1 when no site node is selected or the tree and the
// list disagree.
int SelectedSiteIndex(const QTreeWidget* Tree, const TFtpSettings& Settings) {
    const int index = FtpTreeSiteIndex(SelectedNode(Tree));
    // An index of -1 also passes this test and is returned as it is. With three sites, 2 is
    // returned and 3 gives -1.
    return index < Settings.FtpSites.size() ? index : -1;
}

// The connection dialog as adding and editing show it.
void PrepareSiteDialog(TfrmConnect& Dialog) {
    Dialog.setWindowTitle(QStringLiteral("Connection Settings"));
    Dialog.btnOK()->setText(QStringLiteral("Save"));
}

// The dialog's fields into Site, under a name unique among the other sites.
void TakeSiteFields(const TfrmConnect& Dialog, int OwnIndex, const TFtpSettings& Settings,
                    TFtpSite& Site) {
    Site.Name = MakeUniqueSiteName(Dialog.edLabel()->text(), OwnIndex, Settings);
    Site.Host = Dialog.edHost()->text().trimmed();
    Site.Port = Dialog.edPort()->text().toInt();
    // The combo's row number is read as a stored server type, and EditFtpSite selects the row by
    // that value, so the order of the rows must match.
    Site.ServerType = ServerTypeFromStored(Dialog.cbxServerType()->currentIndex());
    Site.Username = Dialog.edUser()->text();
    Site.Password = Dialog.edPassword()->text();
    Site.Passive = Dialog.cbPassive()->isChecked();
    Site.Compression = Dialog.cbCompression()->isChecked();
    Site.InitialDir = Dialog.edInitialDir()->text();
    Site.RemDir = Dialog.cbRememberDir()->isChecked();
    Site.KeyFile = Dialog.edKeyFile()->text();
    Site.KeyPassPhrase = Dialog.KeyPassPhrase;
    // A changed site may log in differently: the next connection asks again unless the
    // password is saved.
    Site.RememberedPassword.clear();
}

void ConnectWith(TFtpThread& Worker, const TFtpConnectionData& Data, const QString& InitialDir) {
    Worker.SetConnection(Data);
    ApplyFtpProxySettings(Worker);
    Worker.SetInitialDirectory(InitialDir);
    Worker.Connect();
}

// A password typed for an earlier login that never succeeded must not be remembered when this
// worker's next login (to whatever) does: only GetSiteConnectionData binds a new one.
// Nor may a certificate accepted for this connection be pinned to the site of an earlier one.
void ForgetPendingLogin(TFtpThread& Worker) {
    Worker.OnConnectedOnce = nullptr;
    Worker.OnCertificatePinned = nullptr;
}

} // namespace

TFtpTreeNode FtpTreeNodeKind(const QTreeWidgetItem* Node) {
    if (!Node)
        return TFtpTreeNode::None;
    return static_cast<TFtpTreeNode>(Node->data(0, NodeKindRole).toInt());
}

// The first site gives 0. Other kinds of node, a null node and a site node without a parent give
// -1. The cast is there because indexOfChild takes a non-const pointer; the node is not changed.
int FtpTreeSiteIndex(const QTreeWidgetItem* Node) {
    if (FtpTreeNodeKind(Node) != TFtpTreeNode::Site || !Node->parent())
        return -1;
    return Node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(Node));
}

void FillFtpConnectionsTree(QTreeWidget* Tree, const TFtpSettings& Settings,
                            std::function<QString()> Provider, bool WithQuickConnect) {
    // Read before the move below, which leaves Provider in an unspecified state. Both values are
    // stored even without a tree, and each fill replaces those of the fill before, whichever tree
    // it was for.
    ProjectNodeShown = bool(Provider);
    ProjectFtpPathProvider = std::move(Provider);
    if (!Tree)
        return;
    const bool updates = Tree->updatesEnabled();
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    QList<QTreeWidgetItem*> roots;
    if (WithQuickConnect)
        roots << MakeNode(QuickConnectNodeText, TFtpTreeNode::QuickConnect);
    if (ProjectNodeShown)
        roots << MakeNode(ProjectFtpNodeText, TFtpTreeNode::ProjectFtp);
    QTreeWidgetItem* connections = MakeNode(FtpConnectionsNodeText, TFtpTreeNode::Connections);
    roots << connections;
    for (const TFtpSite& site : Settings.FtpSites)
        connections->addChild(MakeNode(site.Name, TFtpTreeNode::Site));
    Tree->addTopLevelItems(roots);
    Tree->expandAll();
    Tree->setUpdatesEnabled(updates);
}

bool AddFtpSite(QTreeWidget* Tree, TFtpSettings& Settings) {
    TfrmConnect dialog(Tree ? Tree->window() : nullptr);
    PrepareSiteDialog(dialog);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    TFtpSite site;
    TakeSiteFields(dialog, -1, Settings, site);
    // Goes to the end of the list and, when there is a tree, of its site nodes: with three sites,
    // the new one has index 3 in each.
    Settings.FtpSites.append(site);
    if (Tree)
        if (QTreeWidgetItem* connections = ConnectionsNode(Tree))
            connections->addChild(MakeNode(site.Name, TFtpTreeNode::Site));
    return true;
}

bool EditFtpSite(QTreeWidget* Tree, TFtpSettings& Settings) {
    const int index = SelectedSiteIndex(Tree, Settings);
    if (index < 0)
        return false;
    // Used to fill the dialog and not after it: a change to the list during the modal loop could
    // leave this reference dangling, so the site is fetched anew below.
    const TFtpSite& site = Settings.FtpSites[index];
    TfrmConnect dialog(Tree->window());
    PrepareSiteDialog(dialog);
    // Filling in the key file of a stored site asks for no passphrase: it comes with the site.
    dialog.Updating = true;
    dialog.edLabel()->setText(site.Name);
    dialog.edHost()->setText(site.Host);
    dialog.edPort()->setText(QString::number(site.Port));
    dialog.cbxServerType()->setCurrentIndex(site.ServerType);
    dialog.edUser()->setText(site.Username);
    dialog.edPassword()->setText(site.Password);
    dialog.cbPassive()->setChecked(site.Passive);
    dialog.cbCompression()->setChecked(site.Compression);
    dialog.edInitialDir()->setText(site.InitialDir);
    dialog.cbRememberDir()->setChecked(site.RemDir);
    // TakeSiteFields reads the passphrase back from this member, so without this line saving would
    // not keep the stored one.
    dialog.KeyPassPhrase = site.KeyPassPhrase;
    dialog.edKeyFile()->setText(site.KeyFile);
    dialog.Updating = false;
    dialog.UpdateGUI();
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    // The list may have changed while the dialog was open; the node still says which site.
    const int now = SelectedSiteIndex(Tree, Settings);
    // If another site is selected by now, or none, the entered fields are dropped rather than
    // written to the wrong site.
    if (now != index)
        return false;
    TFtpSite& edited = Settings.FtpSites[index];
    TakeSiteFields(dialog, index, Settings, edited);
    SelectedNode(Tree)->setText(0, edited.Name);
    return true;
}

bool DeleteFtpSite(QTreeWidget* Tree, TFtpSettings& Settings) {
    const int index = SelectedSiteIndex(Tree, Settings);
    if (index < 0)
        return false;
    if (AskUser(AppTitle, QStringLiteral("Are you sure you want to delete the selected FTP site?"),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    QTreeWidgetItem* node = SelectedNode(Tree);
    if (FtpTreeSiteIndex(node) != index)
        return false;
    // takeChild hands over the ownership, hence the delete. Removing the same index from the list
    // moves the later sites up together: after deleting 1, the site that was at 2 is at 1 on both
    // sides.
    delete node->parent()->takeChild(index);
    Settings.FtpSites.removeAt(index);
    return true;
}

QString QuickConnectionName(const TFtpConnectionData& Connection) {
    return Connection.Server + u':' + QString::number(Connection.Port);
}

// ConName stays empty on every path that starts no connection. It is set once Connect has been
// called and does not tell whether the login succeeded.
void ConnectSelectedSite(QWidget* Owner, QTreeWidget* Tree, TFtpThread& Worker, QString& ConName,
                         const TSitePrompts& Prompts) {
    QTreeWidgetItem* node = SelectedNode(Tree);
    const TFtpTreeNode kind = FtpTreeNodeKind(node);
    ConName.clear();
    switch (kind) {
    // With nothing selected the command acts as Quick Connect.
    case TFtpTreeNode::None:
    case TFtpTreeNode::QuickConnect:
        // A cancelled dialog connects nothing, so there is no connection to name.
        if (QuickConnectDialog(Owner, Worker))
            ConName = QuickConnectionName(Worker.Connection());
        return;
    case TFtpTreeNode::ProjectFtp:
        // The flag belongs to the latest fill, which may have been for another tree than this one.
        if (ProjectNodeShown)
            ConnectProjectFtp(Owner, Worker, ConName, Prompts);
        return;
    case TFtpTreeNode::Connections:
        if (node->childCount() == 0 && AddFtpSite(Tree, FtpSettings))
            Tree->expandAll();
        return;
    case TFtpTreeNode::Site: {
        const int index = FtpTreeSiteIndex(node);
        if (index >= FtpSettings.FtpSites.size())
            return;
        // A copy: the password prompt runs a modal loop in which the list may change.
        const TFtpSite site = FtpSettings.FtpSites[index];
        // Must come before GetSiteConnectionData, which may set the handlers for this login;
        // clearing them afterwards would lose the newly typed password.
        ForgetPendingLogin(Worker);
        bool cancelled = false;
        const TFtpConnectionData data =
            GetSiteConnectionData(index, Owner, Worker, cancelled, Prompts);
        if (cancelled)
            return;
        ConnectWith(Worker, data, site.InitialDir);
        ConName = site.Name;
        return;
    }
    }
}

bool QuickConnectDialog(QWidget* Owner, TFtpThread& Worker) {
    TFtpConnectionData data;
    QString initialDir;
    if (!QuickConnectDialog(Owner, data, initialDir))
        return false;
    // Cleared after OK, so a cancelled dialog leaves the worker's handlers as they were.
    ForgetPendingLogin(Worker);
    ConnectWith(Worker, data, initialDir);
    return true;
}

// The provider is asked here for the sake of the message, and again by ConnectProjectFtpPath,
// which returns without a message when the site is not found.
void ConnectProjectFtp(QWidget* Owner, TFtpThread& Worker, QString& ConName,
                       const TSitePrompts& Prompts) {
    const QString folder = ProjectFtpPathProvider ? ProjectFtpPathProvider() : QString();
    if (folder.isEmpty()) {
        AskUser(AppTitle,
                QStringLiteral("The project FTP directory has not been specified or does not "
                               "exist. Please specify a valid FTP directory."),
                QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    ConnectProjectFtpPath(Owner, Worker, ConName, Prompts);
}

void ConnectProjectFtpPath(QWidget* Owner, TFtpThread& Worker, QString& ConName,
                           const TSitePrompts& Prompts) {
    ConName.clear();
    const QString folder = ProjectFtpPathProvider ? ProjectFtpPathProvider() : QString();
    const int index = FindFtpSite(FtpPathSite(folder), FtpSettings);
    if (index < 0)
        return;
    // Copied before the password prompt, during which the list may change.
    const QString siteName = FtpSettings.FtpSites[index].Name;
    ForgetPendingLogin(Worker);
    bool cancelled = false;
    const TFtpConnectionData data = GetSiteConnectionData(index, Owner, Worker, cancelled, Prompts);
    if (cancelled)
        return;
    // The start folder comes from the project's reference, not from the site's InitialDir.
    ConnectWith(Worker, data, FtpPathFolder(folder));
    // The site's name, not the project's: remote document names and the site's bookmarks and
    // remembered folder are found by it.
    ConName = siteName;
}

// Takes over the other worker's connection data and its present folder, so nothing is asked here.
void ConnectLikeThread(TFtpThread& Worker, const TFtpThread& Other) {
    ForgetPendingLogin(Worker);
    ConnectWith(Worker, Other.Connection(), Other.CurrentDirectory());
}

void FillFtpConnectionsTreeForProject(QTreeWidget* Tree, bool WithQuickConnect) {
    TProjectFolder project;
    const bool withProject = !AppSettings.SelectedProject.isEmpty() &&
                             LoadProject(AppSettings.SelectedProject, project) &&
                             !project.FtpFolder.isEmpty();
    // The function is passed rather than the folder, so the folder is read when the user connects.
    // An empty function leaves the project node out.
    FillFtpConnectionsTree(Tree, FtpSettings,
                           withProject ? std::function<QString()>(GetCurrentProjectFtpFolder)
                                       : std::function<QString()>(),
                           WithQuickConnect);
}
