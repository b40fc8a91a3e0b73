#pragma once
// A stand-in for the update feed on loopback: php -S over the fixture router, which serves the
// feed file of a temporary folder (404 while there is none).
#include "commands/tests/phpserver.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class TUpdateFeed {
public:
    bool Start() {
        QProcessEnvironment env;
        // One process: a lone server ends with its kill.
        env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVEL_UPDATE_DIR"), Folder.path());
        return Server.Start(
            QStringLiteral(CORVEL_SOURCE_DIR "/tools/tests/fixtures/update/router.php"), env);
    }
    // The feed's address.
    QString Address() const { return Server.Url(QStringLiteral("/chkver/corvelphp.ver")); }
    // An address of the server itself (the product site's pages).
    QString Url(const QString& Path) const { return Server.Url(Path); }
    // The feed's text; a null Text takes the feed away.
    bool Publish(const QByteArray& Text) {
        QFile f(Folder.filePath(QStringLiteral("corvelphp.ver")));
        if (Text.isNull())
            return !f.exists() || f.remove();
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Text) == Text.size();
    }
    // A feed that offers Build with its message and download address.
    bool Offer(int Build, const QString& Url) {
        return Publish(QStringLiteral("Build=%1\r\nMessage=A newer version is ready.\r\nURL=%2\r\n")
                           .arg(Build)
                           .arg(Url)
                           .toUtf8());
    }

private:
    QTemporaryDir Folder;
    TPhpTestServer Server;
};
