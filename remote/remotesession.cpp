/*
 * Carries session failures as typed exceptions and looks up a single entry through its parent's
 * listing. The failure kind steers what happens next: StatFromParentListing takes a Protocol
 * failure as "no entry" and passes other kinds on, while RemoteFailureEndsSession names the kinds
 * after which a session cannot go on.
 */
#include "remote/remotesession.h"

// The text is held twice: as UTF-8 for what(), and as a QString for Text().
ERemote::ERemote(TRemoteFailureKind Kind, const QString& Text, int ReplyCode, int CurlCode)
    : std::runtime_error(Text.toStdString()), FKind(Kind), FText(Text), FReplyCode(ReplyCode),
      FCurlCode(CurlCode) {}

const char* RemoteFailureKindName(TRemoteFailureKind Kind) {
    switch (Kind) {
    case TRemoteFailureKind::Protocol:
        return "Protocol";
    case TRemoteFailureKind::WriteFailed:
        return "WriteFailed";
    case TRemoteFailureKind::Closed:
        return "Closed";
    case TRemoteFailureKind::SocketDropped:
        return "SocketDropped";
    case TRemoteFailureKind::Resolve:
        return "Resolve";
    case TRemoteFailureKind::Socket:
        return "Socket";
    case TRemoteFailureKind::Aborted:
        return "Aborted";
    case TRemoteFailureKind::LoginDenied:
        return "LoginDenied";
    case TRemoteFailureKind::NoCommonAlgorithm:
        return "NoCommonAlgorithm";
    case TRemoteFailureKind::HostKeyRejected:
        return "HostKeyRejected";
    case TRemoteFailureKind::CertificateRejected:
        return "CertificateRejected";
    case TRemoteFailureKind::Other:
        break;
    }
    return "Other";
}

// "/www/css/" is first trimmed to "/www/css"; then "/www" is listed and searched for "css".
std::optional<TRemoteFileItem> StatFromParentListing(TRemoteSession& Session, const QString& Path) {
    const QString path = AbsoluteRemotePath(QStringLiteral("/"), Path);
    // The root has no parent whose listing could show it, so it is answered without asking the
    // server.
    if (path == QLatin1String("/")) {
        TRemoteFileItem root;
        root.Name = path;
        root.ItemType = ritDirectory;
        return root;
    }
    const QString name = RemoteFileName(path);
    TRemoteFileList list;
    try {
        list = Session.List(RemoteParentDir(path));
    } catch (const ERemote& error) {
        // No parent folder, no entry.
        if (error.Kind() == TRemoteFailureKind::Protocol)
            return std::nullopt;
        throw;
    }
    // Names are compared exactly, case included, and the first match wins.
    for (const TRemoteFileItem& item : list)
        if (item.Name == name)
            return item;
    return std::nullopt;
}

bool RemoteFailureEndsSession(TRemoteFailureKind Kind) {
    return Kind == TRemoteFailureKind::Aborted || Kind == TRemoteFailureKind::Closed ||
           Kind == TRemoteFailureKind::SocketDropped;
}
