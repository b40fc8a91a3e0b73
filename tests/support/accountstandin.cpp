/*
 * Decides each reply from public fields that a test may change between requests. The constructor
 * routes five method names to one shared Answer, and PathOf turns a name into its path both there
 * and when recorded requests are looked up, so the two agree. A login sets TokenValid and a logout
 * clears it; checktoken and the credits request succeed only while it is set and the body carries
 * the matching token.
 */
#include "tests/support/accountstandin.h"

#include <QJsonDocument>

namespace {

TStandInReply JsonReply(const QJsonObject& Object, int Status = 200) {
    return TStandInReply::Json(QJsonDocument(Object).toJson(QJsonDocument::Compact), Status);
}

} // namespace

TAccountStandIn::TAccountStandIn(TAIStandIn& Server, const QString& AccountPrefix,
                                 const QString& AIPrefix)
    : FServer(Server), FAccountPrefix(AccountPrefix), FAIPrefix(AIPrefix) {
    // The handlers keep a pointer to this object, so it has to stay alive for as long as the
    // server can receive requests on these paths.
    for (const char* method : {"auth", "register", "logout", "checktoken", "remaining-credits"}) {
        const QString name = QLatin1String(method);
        FServer.Route(PathOf(name), [this, name](const TStandInRequest& Request) {
            return Answer(name, Request);
        });
    }
}

QString TAccountStandIn::AccountAddress() const {
    return FServer.BaseUrl(FAccountPrefix);
}

QString TAccountStandIn::AIAddress() const {
    return FServer.BaseUrl(FAIPrefix);
}

QString TAccountStandIn::PathOf(const QString& Method) const {
    // With the default prefixes, "auth" becomes "account/auth.php" and this one
    // "api/remaining-credits". Prefixes are joined as they are, so they need their closing slash.
    if (Method == QLatin1String("remaining-credits"))
        return FAIPrefix + Method;
    return FAccountPrefix + Method + QStringLiteral(".php");
}

QList<TStandInRequest> TAccountStandIn::RequestsTo(const QString& Method) const {
    return FServer.RequestsTo(PathOf(Method));
}

QJsonObject TAccountStandIn::LastBody(const QString& Method) const {
    const QList<TStandInRequest> requests = RequestsTo(Method);
    // A last body that is not a JSON object gives an empty object too.
    return requests.isEmpty() ? QJsonObject()
                              : QJsonDocument::fromJson(requests.last().Body).object();
}

TStandInReply TAccountStandIn::Answer(const QString& Method, const TStandInRequest& Request) {
    // A scripted reply returns before any state changes: with one set for "auth", a correct login
    // leaves TokenValid as it was.
    if (const auto it = Replies.find(Method); it != Replies.end())
        return it->second;
    const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
    const QString token = body.value(QLatin1String("token")).toString();
    // Without the empty check, a body with no token would match an empty Token.
    const bool signedIn = TokenValid && !token.isEmpty() && token == Token;
    if (Method == QLatin1String("auth")) {
        // Refusals here keep status 200, so a client has to read "response" to notice them.
        if (body.value(QLatin1String("user")).toString() != User ||
            body.value(QLatin1String("pass")).toString() != Password)
            return JsonReply({{QStringLiteral("response"), QStringLiteral("No account")}});
        if (!Verified)
            return JsonReply({{QStringLiteral("response"), QStringLiteral("Unverified email")}});
        TokenValid = true;
        return JsonReply({{QStringLiteral("response"), QStringLiteral("Validated")},
                          {QStringLiteral("token"), Token}});
    }
    if (Method == QLatin1String("register")) {
        // Any other name is accepted but not stored; login still knows only User.
        if (body.value(QLatin1String("user")).toString() == User)
            return JsonReply(
                {{QStringLiteral("response"), QStringLiteral("Error")},
                 {QStringLiteral("error_message"), QStringLiteral("This e-mail is taken.")}});
        return JsonReply({{QStringLiteral("response"), QStringLiteral("Registered")}});
    }
    if (Method == QLatin1String("logout")) {
        if (!signedIn)
            return JsonReply({{QStringLiteral("response"), QStringLiteral("Unknown token")}});
        TokenValid = false;
        return JsonReply({{QStringLiteral("response"), QStringLiteral("OK")}});
    }
    if (Method == QLatin1String("checktoken"))
        return JsonReply({{QStringLiteral("response"),
                           signedIn ? QStringLiteral("OK") : QStringLiteral("Not authenticated")}});
    // Only "remaining-credits" gets this far, and its refusal is the one built-in reply with an
    // HTTP error status.
    if (!signedIn)
        return JsonReply({{QStringLiteral("error"), QStringLiteral("Not authenticated")}}, 401);
    return JsonReply({{QStringLiteral("remaining"), Remaining}});
}
