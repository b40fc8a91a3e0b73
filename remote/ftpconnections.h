#pragma once
// The connections tree of the two FTP browsing windows and the commands that connect a window's
// worker to what the person picked there: Quick Connect, the current project's remote folder or
// a defined site. The tree's site nodes are the sites of the settings in list order, so a site
// node's row under "FTP Connections" is the site's index; adding, editing and deleting keep it
// so. Site changes made here stay in the settings until the caller saves them. The connect
// commands give the connection name that the window puts into the remote document names it
// makes: a site's name, or "host:port" for Quick Connect. Everything here runs on the
// user-interface thread; dialogs and questions go through the program's prompt hooks.
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The root nodes' texts, in the order they appear.
extern const QString QuickConnectNodeText;
extern const QString ProjectFtpNodeText;
extern const QString FtpConnectionsNodeText;

enum class TFtpTreeNode { None, QuickConnect, ProjectFtp, Connections, Site };
// What a node of a filled tree stands for; None for no node.
TFtpTreeNode FtpTreeNodeKind(const QTreeWidgetItem* Node);
// The site index of a site node; -1 for any other node.
int FtpTreeSiteIndex(const QTreeWidgetItem* Node);

// Rebuilds the tree: "Quick Connect" (unless WithQuickConnect is false), "Current Project's
// FTP" when Provider is given, and "FTP Connections" with one child per site, all expanded. The
// provider (or none) becomes ProjectFtpPathProvider and ProjectNodeShown says whether the
// project node was added.
void FillFtpConnectionsTree(QTreeWidget* Tree, const TFtpSettings& Settings,
                            std::function<QString()> Provider, bool WithQuickConnect = true);
// FillFtpConnectionsTree with the stored sites, and with the project node when the selected
// project has a remote folder.
void FillFtpConnectionsTreeForProject(QTreeWidget* Tree, bool WithQuickConnect = true);

// Asks for a new site with the connection dialog and appends it under a name no other site has
// (also without regard to case), with a node under "FTP Connections". True when added.
bool AddFtpSite(QTreeWidget* Tree, TFtpSettings& Settings);
// Edits the selected site in the connection dialog; a new label that another site has gets a
// " (1)" suffix. The remembered password is forgotten. False unless a site node is selected
// and the dialog was confirmed.
bool EditFtpSite(QTreeWidget* Tree, TFtpSettings& Settings);
// Deletes the selected site after a question; the sites after it move up by one, with the tree.
// False unless a site node is selected and the answer was Yes.
bool DeleteFtpSite(QTreeWidget* Tree, TFtpSettings& Settings);

// "host:port" of a connection: the connection name of a Quick Connect.
QString QuickConnectionName(const TFtpConnectionData& Connection);

// Connects Worker to the selected node's target and gives the connection name in ConName:
// Quick Connect (also with nothing selected) asks in its dialog; the project node connects to
// the project's remote folder; a site connects with its login data; "FTP Connections" without
// sites opens the add dialog instead and connects nothing. ConName is empty when nothing was
// connected (a cancelled prompt, an unknown project site, the "FTP Connections" node). Prompts
// answer the password and passphrase questions; empty ones show the program's dialogs.
void ConnectSelectedSite(QWidget* Owner, QTreeWidget* Tree, TFtpThread& Worker, QString& ConName,
                         const TSitePrompts& Prompts = {});
// Asks for a connection in Quick Connect mode and connects Worker. False when cancelled;
// nothing changes then.
bool QuickConnectDialog(QWidget* Owner, TFtpThread& Worker);
// Connects to the project's remote folder (ProjectFtpPathProvider). Without one, tells the
// person so and leaves ConName as it was.
void ConnectProjectFtp(QWidget* Owner, TFtpThread& Worker, QString& ConName,
                       const TSitePrompts& Prompts = {});
// Connects to the site and folder of the project's remote folder; ConName becomes the site's
// name, or empty when the site is unknown (silently) or the password prompt was cancelled.
void ConnectProjectFtpPath(QWidget* Owner, TFtpThread& Worker, QString& ConName,
                           const TSitePrompts& Prompts = {});
// Connects Worker with Other's connection, in Other's current folder.
void ConnectLikeThread(TFtpThread& Worker, const TFtpThread& Other);
