#pragma once
// The account service's four methods ("auth.php", "register.php", "logout.php",
// "checktoken.php") and the AI service's "remaining-credits", scripted on a loopback stand-in
// (aistandin.h): one known account, the token it issues on a good login, the balance that token
// has. A reply set in Replies answers its method instead, as long as it is set (an error status,
// a body that is not JSON, a connection closed without an answer).
#include "tests/support/aistandin.h"

#include <QJsonObject>
#include <QString>

#include <map>

class TAccountStandIn {
public:
    // Routes the account methods under AccountPrefix and "remaining-credits" under AIPrefix.
    explicit TAccountStandIn(TAIStandIn& Server,
                             const QString& AccountPrefix = QStringLiteral("account/"),
                             const QString& AIPrefix = QStringLiteral("api/"));

    // The base addresses the program's settings take.
    QString AccountAddress() const;
    QString AIAddress() const;

    // The account it knows, and whether its e-mail address was confirmed.
    QString User = QStringLiteral("ada@example.org");
    QString Password = QStringLiteral("correct horse");
    bool Verified = true;
    // The token a good login gets; the service forgets it when it is logged out.
    QString Token = QStringLiteral("tok-4f1c9a");
    bool TokenValid = false;
    int Remaining = 1234;

    // Replies by method ("auth", "register", "logout", "checktoken", "remaining-credits").
    std::map<QString, TStandInReply> Replies;

    // The requests to a method, and the last one's body as an object.
    QList<TStandInRequest> RequestsTo(const QString& Method) const;
    QJsonObject LastBody(const QString& Method) const;

private:
    TStandInReply Answer(const QString& Method, const TStandInRequest& Request);
    QString PathOf(const QString& Method) const;

    TAIStandIn& FServer;
    QString FAccountPrefix;
    QString FAIPrefix;
};
