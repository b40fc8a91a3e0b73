/*
 * Sends the request as a D-Bus call when a file manager runs on the session bus or can be started
 * there, and otherwise opens one folder through the desktop. FileManagerOnBus decides between the
 * two ways, and AskFileManager then takes exactly one of them.
 */
#include "platform/filemanager.h"

#include "platform/userinterface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

namespace {

const char FileManagerService[] = "org.freedesktop.FileManager1";

bool FileManagerOnBus(QDBusConnection& Bus) {
    if (!Bus.isConnected() || !Bus.interface())
        return false;
    const QString service = QString::fromLatin1(FileManagerService);
    if (Bus.interface()->isServiceRegistered(service))
        return true;
    // A service that is not running still counts if the bus can start it, because the call itself
    // then brings it up.
    const QDBusReply<QStringList> startable = Bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(service);
}

} // namespace

bool AskFileManager(TFileManagerRequest Request, const QStringList& Paths) {
    if (Paths.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FileManagerOnBus(bus)) {
        const char* method = Request == TFileManagerRequest::ShowFolders ? "ShowFolders"
                             : Request == TFileManagerRequest::ShowItems ? "ShowItems"
                                                                         : "ShowItemProperties";
        QStringList urls;
        for (const QString& path : Paths)
            urls << QUrl::fromLocalFile(path).toString();
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(FileManagerService),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QString::fromLatin1(FileManagerService), QString::fromLatin1(method));
        // The interface's methods take the list of URLs and a startup id, in this order.
        call << urls << QString();
        // Not waited for: the file manager may take its time to start.
        return bus.send(call);
    }
    if (Request == TFileManagerRequest::ShowItemProperties)
        return false;
    // Only the first path counts here: for /a/b.txt the folder /a opens, while a directory opens
    // itself.
    const QFileInfo first(Paths.first());
    const QString folder = Request == TFileManagerRequest::ShowFolders || first.isDir()
                               ? first.absoluteFilePath()
                               : first.absolutePath();
    return OpenDesktopUrl(QUrl::fromLocalFile(folder));
}
