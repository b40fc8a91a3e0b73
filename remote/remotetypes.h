#pragma once
// The records and enumerations every part of the remote-site client shares: the worker's
// commands, the server and proxy kinds (stored by number in the site list), one listed entry and
// the login and connection options, and small helpers over remote paths and names.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The worker's commands. The numbers are kept: owners compare them.
enum TFtpCommand : int {
    fcNone = 0,
    fcConnect,
    fcDisconnect,
    fcList,
    fcChangeDir,
    fcMakeDir,
    fcPutFilesAndDirs,
    fcGetFilesAndDirs,
    fcGetFilesAndDirsFromFolder,
    fcRemoveDir,
    fcRemoveDirs,
    fcRename,
    fcRenameCustomDir,
    fcDeleteFile,
    fcDeleteFiles,
    fcDeleteFilesAndDirs,
    fcMoveFilesAndDirs,
    fcGetFile,
    fcGetFiles,
    fcPutFile,
    fcPutFiles,
    fcGetAndPutFile,
    fcChmod,
    fcChmods,
    fcKeepAlive
};

// Stored by number in the site list.
enum TFtpServerType : int { fstFTP = 0, fstSFTP, fstFTPSImplicit, fstFTPSExplicit };
enum TFtpProxyType : int {
    proxNone = 0,
    proxUserSite,
    proxSite,
    proxOpen,
    proxUserPass,
    proxTransparent,
    proxSocks4,
    proxSocks5
};
enum TFtpTransferMode : int { fmodeAscii = 0, fmodeBinary };
enum TFtpError : int { feUnknown = 0, feProtocolError, feSocketError };
// foaCancel skips this one file; foaNone (nobody answered) skips it too.
enum TFtpOverwriteAction : int { foaNone = 0, foaCancel, foaResume, foaOverwrite };
enum TFtpInfoType : int { fitNone = 0, fitFileUpload, fitFileDownload, fitMakingDirs, fitOther };
enum TRemoteItemType : int { ritDirectory = 0, ritFile, ritLink };

// A stored number out of range reads as the first kind: a damaged or newer site list never
// selects a kind that does not exist.
TFtpServerType ServerTypeFromStored(int Value);
TFtpProxyType ProxyTypeFromStored(int Value);
bool IsFtpFamily(TFtpServerType Type);

// One entry of a remote folder listing.
struct TRemoteFileItem {
    QString Name;
    // Only in collected tree walks: the entry's whole remote path.
    QString RelativeName;
    qint64 Size = 0;
    TRemoteItemType ItemType = ritFile;
    QDateTime ModifiedDate;
    // The Unix permission text: a type letter and nine permission letters ("-rw-r--r--").
    QString ItemAttrib;
    QString OwnerName;
    QString GroupName;
    // A symbolic link, also when the listing shows it as a folder: a tree walk never enters it.
    bool IsLink = false;
    // The link's target as listed ("name -> target"), empty when none was shown.
    QString LinkTarget;

    bool IsDirectory() const { return ItemType == ritDirectory && !IsLink; }
    bool operator==(const TRemoteFileItem&) const = default;
};
using TRemoteFileList = QList<TRemoteFileItem>;

// One server login, copied into the worker.
struct TFtpConnectionData {
    QString Server;
    QString Username;
    QString Password;
    int Port = 0;
    TFtpServerType ServerType = fstFTP;
    bool Passive = true;
    QString KeyFile;
    QString KeyPassPhrase;
    // SFTP: the SSH connection compresses what it carries. Off by default: on a fast link the
    // compressor, not the network, sets the pace, and PHP sites carry mostly images and archives
    // that do not shrink.
    bool Compression = false;
    // SHA-256 of the server certificate the user accepted for this site ("AB:CD:..."); empty
    // when only certificates the system trusts are accepted.
    QString CertSha256;
    // That certificate itself (DER), when the site kept it: shown beside a changed one.
    QByteArray Certificate;
};

// Proxy and listing options.
struct TFtpConnectionSettings {
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;
    TFtpProxyType ProxyType = proxNone;
    bool ProxyAuth = false;
    // Appended to the LIST command ("-a"); empty for none.
    QString ListFilter;
};

// The extensions transferred as text unless the settings say otherwise: none.
extern const QString DefaultAsciiExts;

// The port a server type uses when the site has none: 21, 22, 990, 21.
int DefaultPort(TFtpServerType Type);
// "-rw-r--r--" (or "rw-r--r--") as the octal digits read as a decimal number (644); 0 when the
// text has no nine permission letters.
int PermissionTextToNumber(const QString& Text);
// The permission text of a number read as octal digits (644 -> "rw-r--r--"), nine letters.
QString PermissionNumberToText(int Number);
// Name joined to CurrentDir unless it is absolute already; "/" for an empty result.
QString AbsoluteRemotePath(const QString& CurrentDir, const QString& Name);
// "/a/b" -> "/a"; "/a" -> "/"; "/" -> "/".
QString RemoteParentDir(const QString& Path);
// The last segment of a remote path.
QString RemoteFileName(const QString& Path);
// The extension without the dot in upper case ("PHP"); empty for ".htaccess" or "README".
QString RemoteExtension(const QString& Name);
// Whether Extension (as RemoteExtension gives it) is in the comma-separated list, without case.
bool IsAsciiExt(const QString& List, const QString& Extension);
// A single listed name that may be joined to a path: not empty, ".", or "..", and without "/",
// "\", CR, LF or NUL.
bool IsSafeRemoteName(const QString& Name);
// A CR, LF or NUL would end a command on the control channel: such names are refused before
// anything is sent.
bool HasLineBreakOrNul(const QString& Text);
