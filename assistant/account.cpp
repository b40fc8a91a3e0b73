/*
 * Sends the account requests and applies their answers to the stored settings. A request function
 * builds a JSON body and hands it to Post, which starts a THttpGetThread; its Finish runs the
 * callback into HandleResult, which picks the handler for that request. The handlers change the
 * token through SetToken and have the agent engines updated, and the Preferences page is refreshed
 * last. The stored token in AppSettings and the Pending counter are the state shared between
 * requests.
 */
#include "assistant/account.h"
#include "assistant/conversation.h"

#include "assistant/servicepost.h"
#include "commands/preferencesdialog.h"
#include "commands/userprompts.h"
#include "foundation/messagetexts.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace {

// The lines here name the method and the outcome only: never a body, a token or a password.
Q_LOGGING_CATEGORY(lcAccount, "corvel.account")

using TJson = nlohmann::ordered_json;

// Raised in the THttpGetThread constructor and lowered in Finish just before the callback, so a
// callback that asks for the number no longer counts its own request.
int Pending = 0;

// The account service answers within a minute or is given up.
constexpr int ReadTimeoutMs = 60000;

// The JSON library keeps its strings as UTF-8, which is what toStdString gives, so names and
// passwords outside ASCII survive.
std::string Utf8(const QString& Text) {
    return Text.toStdString();
}

void Say(QMessageBox::Icon Icon, const QString& Text) {
    AskUser(AppTitle, Text, Icon, QMessageBox::Ok);
}

void SetToken(const QString& Token) {
    // An unchanged token stops here, so logging in again with the same token does not call
    // OnTokenChanged.
    if (AppSettings.AccountToken == Token)
        return;
    AppSettings.AccountToken = Token;
    if (Account::AccountHooks().OnTokenChanged)
        Account::AccountHooks().OnTokenChanged();
}

void UpdateAgentEngines() {
    if (Account::AccountHooks().UpdateAgentEngines)
        Account::AccountHooks().UpdateAgentEngines();
}

// The Account page shows what the handler left, while the Preferences are up.
void RefreshAccountPage() {
    // There may be no Preferences dialog, or a hidden one; then there is nothing to refresh.
    TfmPreferences* preferences = TfmPreferences::Instance();
    if (preferences && preferences->isVisible())
        preferences->AccountToControls();
}

// An answer of status 200 read as a JSON object; none when it is not one.
std::optional<TJson> AnswerObject(const THttpRequestResult& Result) {
    // The last argument turns exceptions off: malformed text gives a discarded value, tested
    // below, instead of a throw out of the network callback. A valid array or bare string is
    // refused too, since the handlers look up members.
    TJson json = TJson::parse(Result.Content.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// A string member of an answer; none when it is missing or not a string.
std::optional<QString> Member(const TJson& Object, const char* Key) {
    const auto it = Object.find(Key);
    if (it == Object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Travels with the request inside its callback, so HandleResult knows which question an answer
// belongs to.
enum class TAccountMethod { Login, Register, Logout, CheckToken };

void HandleLogin(const TJson& Answer, bool Silent) {
    const std::optional<QString> response = Member(Answer, "response");
    if (!response)
        return;
    if (*response == QLatin1String("Validated")) {
        const std::optional<QString> token = Member(Answer, "token");
        if (!token)
            return;
        // An empty token does not overwrite the stored one, though the login still counts as
        // validated and the engines are updated.
        if (!token->isEmpty())
            SetToken(*token);
        UpdateAgentEngines();
    } else if (*response == QLatin1String("No account")) {
        if (!Silent)
            Say(QMessageBox::Critical, strInvalidLoginCredentials);
    } else if (*response == QLatin1String("Unverified email")) {
        if (!Silent)
            Say(QMessageBox::Warning, strYourEmailNotVerified);
    }
}

// Takes no Silent flag because a registration is posted with messages on. A refusal with an empty
// error_message shows the general text; one without that member shows nothing.
void HandleRegister(const TJson& Answer) {
    const std::optional<QString> response = Member(Answer, "response");
    if (!response)
        return;
    if (*response == QLatin1String("Registered")) {
        AppSettings.AutoLoginIfLoggedOut = true;
        Say(QMessageBox::Information, strRegistrationAlmostComplete);
        return;
    }
    const std::optional<QString> error = Member(Answer, "error_message");
    if (!error)
        return;
    Say(QMessageBox::Critical, error->isEmpty() ? strInvalidCredentials : *error);
}

void HandleLogout(const TJson& Answer) {
    // Member gives an empty optional for a missing or non-string value, which compares unequal to
    // the text, so the token stays unless the service plainly said OK.
    if (Member(Answer, "response") == QStringLiteral("OK")) {
        SetToken(QString());
        UpdateAgentEngines();
    }
}

// Just this one reply drops the token. A timeout, an error status or any other text keeps it, so
// starting without a network does not sign the user out.
void HandleCheckToken(const TJson& Answer) {
    if (Member(Answer, "response") == QStringLiteral("Not authenticated")) {
        SetToken(QString());
        UpdateAgentEngines();
    }
}

// What every answer of the account service comes to: the table of outcomes by request, then the
// Account page refreshed.
void HandleResult(TAccountMethod Method, const THttpRequestResult& Result, bool Silent) {
    // A code of -1 marks a cancelled request: no handler runs and no message appears, and the page
    // is still refreshed. Otherwise a status other than 200 counts as no answer. A login with code
    // 0 reports a connection error, while a login with 500, or a logout with 0, reports a wrong
    // server response.
    if (Result.Code != -1) {
        const std::optional<TJson> answer =
            Result.Code == 200 ? AnswerObject(Result) : std::nullopt;
        if (answer) {
            switch (Method) {
            case TAccountMethod::Login:
                HandleLogin(*answer, Silent);
                break;
            case TAccountMethod::Register:
                HandleRegister(*answer);
                break;
            case TAccountMethod::Logout:
                HandleLogout(*answer);
                break;
            case TAccountMethod::CheckToken:
                HandleCheckToken(*answer);
                break;
            }
        } else if (!Silent) {
            // Logging in and registering tell a service that cannot be reached from one that
            // answered wrongly; logging out and the token check do not.
            const bool connection = Result.Code == 0 && (Method == TAccountMethod::Login ||
                                                         Method == TAccountMethod::Register);
            Say(QMessageBox::Critical, connection ? strConnectionError : strServerResponseError);
        }
    }
    RefreshAccountPage();
}

// The request object is not kept here: it deletes itself in Finish. The null result pointer makes
// it use its own result record, so nothing of the caller's has to outlive the call.
void Post(const QString& Method, const TJson& Body, TAccountMethod Kind, bool Silent) {
    auto* request = new Account::THttpGetThread(
        Method, AIJsonAscii(Body), nullptr,
        [Kind, Silent](const THttpRequestResult& Result) { HandleResult(Kind, Result, Silent); });
    request->Start();
}

// Login and registration send the same four members, in this order, since ordered_json keeps the
// order of insertion.
TJson Credentials(const QString& User, const QString& Password, const QString& Product) {
    TJson body = TJson::object();
    body["user"] = Utf8(User);
    body["pass"] = Utf8(Password);
    body["product"] = Utf8(Product);
    body["comp"] = Utf8(GetInstallIdent());
    return body;
}

} // namespace

namespace Account {

TAccountHooks& AccountHooks() {
    static TAccountHooks hooks;
    return hooks;
}

int PendingRequests() {
    return Pending;
}

THttpGetThread::THttpGetThread(const QString& ApiMethod, const QByteArray& Json,
                               THttpRequestResult* AResultRequest,
                               TLoginServerRequestCallback Callback)
    : FUrl(AppSettings.AccountServiceAddress + ApiMethod + QStringLiteral(".php")), FJson(Json),
      FResultRequest(AResultRequest ? AResultRequest : &TmpResultRequest),
      FCallback(std::move(Callback)) {
    // Written in the body because TmpResultRequest is declared after FResultRequest: the
    // initialiser list may take its address, but it is constructed only by the time the body runs.
    FResultRequest->Code = -1;
    FResultRequest->Content.clear();
    ++Pending;
}

THttpGetThread::~THttpGetThread() {
    if (FHttp) {
        // abort emits finished, whose handler would run Finish on an object being destroyed, so
        // the connection is cut first.
        FHttp->disconnect(this);
        FHttp->abort();
        FHttp->deleteLater();
    }
}

void THttpGetThread::Start() {
    // Cuts the service address off again to get the name for the log, such as "auth.php". This
    // relies on the address being the same as when the constructor built FUrl.
    const QString method = FUrl.mid(AppSettings.AccountServiceAddress.size());
    QString error;
    if (AppSettings.AccountServiceAddress.isEmpty()) {
        error = QStringLiteral("The account service's address is not set up.");
    } else {
        // The scaled time is cut to a whole number and kept at 1 or more: a scale of 0.5 gives
        // 30000, and one of 0.00001 gives 0.6, cut to 0 and raised to 1.
        FHttp = PostServiceJson(ServiceNetwork(), QUrl(FUrl), FJson,
                                std::max(1, int(ReadTimeoutMs * AITimeScale)), error);
    }
    if (!FHttp) {
        // Refused before anything was sent (an address that is not set up, or one that would
        // carry the credentials unencrypted across the network).
        qCDebug(lcAccount) << "account request" << method << "not sent";
        *FResultRequest = THttpRequestResult{0, error};
        // Finish is put off to the event loop so that the callback does not run inside Start, just
        // as with a request that was sent.
        QTimer::singleShot(0, this, [this] { Finish(); });
        return;
    }
    connect(FHttp, &QNetworkReply::finished, this, [this, method] {
        if (!FCancelled)
            *FResultRequest = ServiceReplyResult(FHttp);
        qCDebug(lcAccount) << "account request" << method << "ended with" << FResultRequest->Code;
        FHttp->deleteLater();
        Finish();
    });
}

void THttpGetThread::CancelRequest() {
    if (FFinished || FCancelled)
        return;
    // Set before abort, because abort emits finished at once and the handler must already see the
    // flag to leave the result at -1. Finish, with the callback, then runs within this call.
    FCancelled = true;
    if (FHttp)
        FHttp->abort();
}

void THttpGetThread::Finish() {
    // Guards the counter and the callback against a second run.
    if (FFinished)
        return;
    FFinished = true;
    --Pending;
    // The callback gets a copy, so it may change or release the caller's result record without
    // altering what it is reading.
    const THttpRequestResult result = *FResultRequest;
    if (FCallback)
        FCallback(result);
    // Finish is called from a handler bound to this object, so the deletion waits for the event
    // loop.
    deleteLater();
}

} // namespace Account

void LoginRequest(const QString& User, const QString& Password, const QString& Product,
                  bool Silent) {
    Post(QStringLiteral("auth"), Credentials(User, Password, Product), TAccountMethod::Login,
         Silent);
}

void RegisterRequest(const QString& User, const QString& Password, const QString& Product) {
    Post(QStringLiteral("register"), Credentials(User, Password, Product), TAccountMethod::Register,
         false);
}

void LogoutRequest() {
    // Whatever the service answers, the user asked not to be signed in again by itself.
    AppSettings.AutoLoginIfLoggedOut = false;
    TJson body = TJson::object();
    body["token"] = Utf8(AppSettings.AccountToken);
    Post(QStringLiteral("logout"), body, TAccountMethod::Logout, false);
}

void CheckTokenRequest(const QString& Product, bool Silent) {
    if (AppSettings.AccountToken.isEmpty())
        return;
    TJson body = TJson::object();
    body["token"] = Utf8(AppSettings.AccountToken);
    body["product"] = Utf8(Product);
    body["comp"] = Utf8(GetInstallIdent());
    Post(QStringLiteral("checktoken"), body, TAccountMethod::CheckToken, Silent);
}

void StartAccountSession(const QString& Product) {
    if (!AppSettings.AccountToken.isEmpty())
        CheckTokenRequest(Product, true);
    else if (AppSettings.AutoLoginIfLoggedOut && !AppSettings.AccountUsername.isEmpty() &&
             !AppSettings.AccountPassword.isEmpty())
        LoginRequest(AppSettings.AccountUsername, AppSettings.AccountPassword, Product, true);
}
