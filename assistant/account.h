#pragma once
// The online account: logging in (which gets the account token every AI request carries),
// registering, logging out and checking at start-up whether the stored token is still valid.
// Each request is one POST of a JSON body to the account service's base address + method +
// ".php" on the UI thread's network manager; its answer is handled on the UI thread, where the
// token setting changes, messages are shown and the Preferences' Account page is refreshed.
// Credentials go only over https, or plain http to this machine: to any other http address
// nothing is sent and the request fails as a connection error.
#include "assistant/aiservice.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkReply;

namespace Account {

using TLoginServerRequestCallback = std::function<void(const THttpRequestResult&)>;

// One request to the account service. Made by the request functions below; it frees itself
// once its callback has run. The result starts as (-1, ""); the answer makes it (status, body)
// (also for an error status), a failure of the transport (0, error text); a cancelled request
// keeps -1.
class THttpGetThread : public QObject {
public:
    // ApiMethod is "auth", "register", "logout" or "checktoken"; AResultRequest, when given,
    // receives the result too.
    THttpGetThread(const QString& ApiMethod, const QByteArray& Json,
                   THttpRequestResult* AResultRequest, TLoginServerRequestCallback Callback);
    ~THttpGetThread() override;
    // Posts the body; the callback runs later on the UI thread, whatever happens.
    void Start();
    // Drops the exchange: the result stays -1 and the callback still runs.
    void CancelRequest();
    const QString& Url() const { return FUrl; }

private:
    void Finish();

    QString FUrl;
    QByteArray FJson;
    QPointer<QNetworkReply> FHttp;
    bool FCancelled = false;
    THttpRequestResult* FResultRequest = nullptr;
    TLoginServerRequestCallback FCallback;
    THttpRequestResult TmpResultRequest;
    bool FFinished = false;
};

// What the account client calls outside itself. The coding agents set UpdateAgentEngines (the
// engine list offers them only to a signed-in user); the program sets OnTokenChanged to write
// the settings soon after the token was stored or cleared.
struct TAccountHooks {
    std::function<void()> UpdateAgentEngines;
    std::function<void()> OnTokenChanged;
};
TAccountHooks& AccountHooks();

// The account requests running now (their callbacks not yet run).
int PendingRequests();

} // namespace Account

// Posts "auth" with the e-mail address and password; "Validated" stores the returned token.
// Silent (the start-up login) shows no message.
void LoginRequest(const QString& User, const QString& Password, const QString& Product,
                  bool Silent);
// Posts "register"; "Registered" turns the automatic login on.
void RegisterRequest(const QString& User, const QString& Password, const QString& Product);
// Turns the automatic login off and posts "logout" with the stored token; "OK" clears it.
void LogoutRequest();
// With a stored token, posts "checktoken"; "Not authenticated" clears the token. Without one
// nothing is sent.
void CheckTokenRequest(const QString& Product, bool Silent);
// At start-up: a stored token is checked; without one, with the automatic login on and a user
// name and password stored, the user is logged in. Both silent.
void StartAccountSession(const QString& Product);
