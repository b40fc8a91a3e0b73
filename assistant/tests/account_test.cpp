// The account client against a loopback stand-in of the account service: what each answer of
// each request does (token, automatic login, message boxes, silent or not), the request bodies
// as sent, the store file that keeps the account, no credential in a debug line, and no
// credential sent unencrypted across the network.
#include "assistant/account.h"
#include "assistant/aiengines.h"
#include "assistant/servicepost.h"
#include "commands/userprompts.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "tests/support/accountstandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

namespace {

// The settings the account client reads and writes, and the hooks it calls, kept and put back;
// the store file and the session bus the test's own (no keyring: secrets stay in the file).
class AccountClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        FSaved = AppSettings;
        FRegistry = RegistryFileName;
        FBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        FRuntime = qgetenv("XDG_RUNTIME_DIR");
        RegistryFileName = Root.filePath(QStringLiteral("registry.dat"));
        QDir().mkpath(Root.filePath(QStringLiteral("run")));
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(Root.filePath(QStringLiteral("no-bus"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Root.filePath(QStringLiteral("run"))));
        RecheckSecretPlace();
        ResetInstallIdent();
        ASSERT_TRUE(Server.Start());
        AppSettings.AccountServiceAddress = Service.AccountAddress();
        AppSettings.AIServiceAddress = Service.AIAddress();
        AppSettings.AccountToken.clear();
        AppSettings.AccountUsername.clear();
        AppSettings.AccountPassword.clear();
        AppSettings.AutoLoginIfLoggedOut = false;
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text,
                                   QMessageBox::Icon Icon, QMessageBox::StandardButtons) {
            const char* kind = Icon == QMessageBox::Critical      ? "error"
                               : Icon == QMessageBox::Warning     ? "warning"
                               : Icon == QMessageBox::Information ? "information"
                                                                  : "other";
            EXPECT_EQ(Caption, AppTitle);
            Boxes << QLatin1String(kind) + u':' + Text;
            return QMessageBox::Ok;
        };
        Account::AccountHooks().UpdateAgentEngines = [this] { ++AgentUpdates; };
        Account::AccountHooks().OnTokenChanged = [this] { ++TokenChanges; };
    }
    void TearDown() override {
        UserPrompts() = TUserPrompts();
        Account::AccountHooks() = Account::TAccountHooks();
        AppSettings = FSaved;
        RegistryFileName = FRegistry;
        qputenv("DBUS_SESSION_BUS_ADDRESS", FBus);
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        RecheckSecretPlace();
        ResetInstallIdent();
    }
    // Runs the event loop until every account request has been handled.
    static void WaitHandled() {
        EXPECT_TRUE(WaitUntil([] { return Account::PendingRequests() == 0; }));
    }

    QTemporaryDir Root;
    TAIStandIn Server;
    TAccountStandIn Service{Server};
    QStringList Boxes;
    int AgentUpdates = 0;
    int TokenChanges = 0;

private:
    TAppSettings FSaved;
    QString FRegistry;
    QByteArray FBus, FRuntime;
};

TStandInReply Answer(const char* Json) {
    return TStandInReply::Json(QByteArray(Json));
}

TStandInReply NotJson() {
    TStandInReply r = TStandInReply::Json("<html>busy</html>");
    r.ContentType = "text/html";
    return r;
}

TStandInReply Failing() {
    return TStandInReply::Json("{\"response\":\"Validated\",\"token\":\"T9\"}", 500);
}

TStandInReply Closed() {
    TStandInReply r;
    r.CloseWithoutAnswer = true;
    return r;
}

enum class TRequestKind { Login, SilentLogin, Register, Logout, Check, SilentCheck };

const char* MethodOf(TRequestKind Kind) {
    switch (Kind) {
    case TRequestKind::Login:
    case TRequestKind::SilentLogin:
        return "auth";
    case TRequestKind::Register:
        return "register";
    case TRequestKind::Logout:
        return "logout";
    case TRequestKind::Check:
    case TRequestKind::SilentCheck:
        return "checktoken";
    }
    return "";
}

void Send(TRequestKind Kind) {
    const QString user = QStringLiteral("ada@example.org");
    const QString pass = QStringLiteral("correct horse");
    switch (Kind) {
    case TRequestKind::Login:
        LoginRequest(user, pass, AppTitle, false);
        break;
    case TRequestKind::SilentLogin:
        LoginRequest(user, pass, AppTitle, true);
        break;
    case TRequestKind::Register:
        RegisterRequest(user, pass, AppTitle);
        break;
    case TRequestKind::Logout:
        LogoutRequest();
        break;
    case TRequestKind::Check:
        CheckTokenRequest(AppTitle, false);
        break;
    case TRequestKind::SilentCheck:
        CheckTokenRequest(AppTitle, true);
        break;
    }
}

} // namespace

// Every request against every kind of answer: the token and the automatic login afterwards, the
// message box shown (none when silent), the coding agents' engines updated when the token
// changed hands.
TEST_F(AccountClient, WhatEachAnswerDoes) {
    using enum TRequestKind;
    const QString serverError = QStringLiteral("error:Server response error.");
    const QString connectionError = QStringLiteral("error:Connection error.");
    const struct {
        const char* Why;
        TRequestKind Kind;
        TStandInReply Reply;
        QString Box; // "kind:text", empty for none
        const char* Token;
        bool AutoLogin;
        int AgentUpdates;
    } cases[] = {
        // ---- login (the stored token is "T1", the automatic login on)
        {"validated",
         Login,
         Answer("{\"response\":\"Validated\",\"token\":\"T2\"}"),
         {},
         "T2",
         true,
         1},
        {"validated, silent",
         SilentLogin,
         Answer("{\"response\":\"Validated\",\"token\":\"T2\"}"),
         {},
         "T2",
         true,
         1},
        {"validated without a token",
         Login,
         Answer("{\"response\":\"Validated\"}"),
         {},
         "T1",
         true,
         0},
        {"no account", Login, Answer("{\"response\":\"No account\"}"),
         QStringLiteral("error:Invalid login credentials."), "T1", true, 0},
        {"no account, silent",
         SilentLogin,
         Answer("{\"response\":\"No account\"}"),
         {},
         "T1",
         true,
         0},
        {"unverified", Login, Answer("{\"response\":\"Unverified email\"}"),
         QStringLiteral("warning:Your email address has not been verified. Please check your "
                        "inbox for the verification email to complete your registration."),
         "T1", true, 0},
        {"unverified, silent",
         SilentLogin,
         Answer("{\"response\":\"Unverified email\"}"),
         {},
         "T1",
         true,
         0},
        {"another response", Login, Answer("{\"response\":\"Maintenance\"}"), {}, "T1", true, 0},
        {"no response at all", Login, Answer("{}"), {}, "T1", true, 0},
        {"a response that is not a text", Login, Answer("{\"response\":7}"), {}, "T1", true, 0},
        {"not JSON", Login, NotJson(), serverError, "T1", true, 0},
        {"JSON but not an object", Login, Answer("[\"Validated\"]"), serverError, "T1", true, 0},
        {"not JSON, silent", SilentLogin, NotJson(), {}, "T1", true, 0},
        {"an error status", Login, Failing(), serverError, "T1", true, 0},
        {"an error status, silent", SilentLogin, Failing(), {}, "T1", true, 0},
        {"no connection", Login, Closed(), connectionError, "T1", true, 0},
        {"no connection, silent", SilentLogin, Closed(), {}, "T1", true, 0},
        // ---- register (automatic login off before)
        {"registered", Register, Answer("{\"response\":\"Registered\"}"),
         QStringLiteral("information:Registration Almost Complete! Please check your email to "
                        "verify your account and finalize the process."),
         "T1", true, 0},
        {"refused with a message", Register,
         Answer("{\"response\":\"Error\",\"error_message\":\"Taken.\"}"),
         QStringLiteral("error:Taken."), "T1", false, 0},
        {"refused with an empty message", Register,
         Answer("{\"response\":\"Error\",\"error_message\":\"\"}"),
         QStringLiteral("error:Invalid credentials."), "T1", false, 0},
        {"refused without a message",
         Register,
         Answer("{\"response\":\"Error\"}"),
         {},
         "T1",
         false,
         0},
        {"register: not JSON", Register, NotJson(), serverError, "T1", false, 0},
        {"register: an error status", Register, Failing(), serverError, "T1", false, 0},
        {"register: no connection", Register, Closed(), connectionError, "T1", false, 0},
        // ---- logout (automatic login on before: always off after)
        {"logged out", Logout, Answer("{\"response\":\"OK\"}"), {}, "", false, 1},
        {"logout refused", Logout, Answer("{\"response\":\"Unknown token\"}"), {}, "T1", false, 0},
        {"logout: not JSON", Logout, NotJson(), serverError, "T1", false, 0},
        {"logout: an error status", Logout, Failing(), serverError, "T1", false, 0},
        {"logout: no connection", Logout, Closed(), serverError, "T1", false, 0},
        // ---- token check
        {"not authenticated",
         Check,
         Answer("{\"response\":\"Not authenticated\"}"),
         {},
         "",
         true,
         1},
        {"not authenticated, silent",
         SilentCheck,
         Answer("{\"response\":\"Not authenticated\"}"),
         {},
         "",
         true,
         1},
        {"still valid", Check, Answer("{\"response\":\"OK\"}"), {}, "T1", true, 0},
        {"check: not JSON", Check, NotJson(), serverError, "T1", true, 0},
        {"check: an error status", Check, Failing(), serverError, "T1", true, 0},
        {"check: no connection", Check, Closed(), serverError, "T1", true, 0},
        {"check: no connection, silent", SilentCheck, Closed(), {}, "T1", true, 0},
        {"check: an error status, silent", SilentCheck, Failing(), {}, "T1", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        Boxes.clear();
        AgentUpdates = 0;
        Server.ClearRequests();
        AppSettings.AccountToken = QStringLiteral("T1");
        AppSettings.AutoLoginIfLoggedOut = c.Kind != Register;
        Service.Replies.clear();
        Service.Replies[QLatin1String(MethodOf(c.Kind))] = c.Reply;
        Send(c.Kind);
        EXPECT_TRUE(Boxes.isEmpty()) << "a box came up before the answer";
        WaitHandled();
        // One request; a connection closed without a word is tried again by the network layer.
        const qsizetype sent = Service.RequestsTo(QLatin1String(MethodOf(c.Kind))).size();
        EXPECT_TRUE(sent == 1 || (sent == 2 && c.Reply.CloseWithoutAnswer)) << sent;
        EXPECT_EQ(Boxes, c.Box.isEmpty() ? QStringList() : QStringList{c.Box});
        EXPECT_EQ(AppSettings.AccountToken, QLatin1String(c.Token));
        EXPECT_EQ(AppSettings.AutoLoginIfLoggedOut, c.AutoLogin);
        EXPECT_EQ(AgentUpdates, c.AgentUpdates);
    }
}

// A session as the scripted service plays it: a wrong password, the right one, the token
// checked, the balance asked, logged out, the old token no longer valid.
TEST_F(AccountClient, ASessionAgainstTheService) {
    LoginRequest(Service.User, QStringLiteral("wrong"), AppTitle, false);
    WaitHandled();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("error:Invalid login credentials.")});
    EXPECT_TRUE(AppSettings.AccountToken.isEmpty());

    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    EXPECT_EQ(AppSettings.AccountToken, Service.Token);
    EXPECT_EQ(TokenChanges, 1);

    CheckTokenRequest(AppTitle, true);
    WaitHandled();
    EXPECT_EQ(AppSettings.AccountToken, Service.Token);

    std::optional<THttpRequestResult> credits;
    RequestRemainingCredits([&](const THttpRequestResult& Result) { credits = Result; });
    ASSERT_TRUE(WaitUntil([&] { return credits.has_value(); }));
    EXPECT_EQ(credits->Code, 200);
    EXPECT_EQ(credits->Content, QStringLiteral("{\"remaining\":1234}"));

    const QString oldToken = AppSettings.AccountToken;
    LogoutRequest();
    WaitHandled();
    EXPECT_TRUE(AppSettings.AccountToken.isEmpty());
    EXPECT_EQ(TokenChanges, 2);
    EXPECT_EQ(Service.LastBody(QStringLiteral("logout")).value(QLatin1String("token")), oldToken);

    // The service forgot the token: a check of it clears it.
    AppSettings.AccountToken = oldToken;
    CheckTokenRequest(AppTitle, false);
    WaitHandled();
    EXPECT_TRUE(AppSettings.AccountToken.isEmpty());
    EXPECT_EQ(Boxes.size(), 1);

    // Registering the known address is refused with the service's message; a new one goes
    // through and turns the automatic login on.
    RegisterRequest(Service.User, QStringLiteral("x"), AppTitle);
    WaitHandled();
    EXPECT_EQ(Boxes.last(), QStringLiteral("error:This e-mail is taken."));
    EXPECT_FALSE(AppSettings.AutoLoginIfLoggedOut);
    RegisterRequest(QStringLiteral("new@example.org"), QStringLiteral("x"), AppTitle);
    WaitHandled();
    EXPECT_TRUE(Boxes.last().startsWith(QLatin1String("information:Registration Almost")));
    EXPECT_TRUE(AppSettings.AutoLoginIfLoggedOut);
}

// The bodies as the service gets them: its keys in their order, plain ASCII with "\u" escapes,
// posted as UTF-8 JSON to the base address + method + ".php".
TEST_F(AccountClient, TheBodiesAsSent) {
    const QString ident = GetInstallIdent();
    ASSERT_FALSE(ident.isEmpty());
    AppSettings.AccountToken = QStringLiteral("tök\"1");
    Service.Replies[QStringLiteral("auth")] = Answer("{}");
    Service.Replies[QStringLiteral("register")] = Answer("{}");
    Service.Replies[QStringLiteral("logout")] = Answer("{}");
    Service.Replies[QStringLiteral("checktoken")] = Answer("{}");
    const QByteArray product =
        "\"product\":\"Corvel PHP 2025\",\"comp\":\"" + ident.toLatin1() + "\"";
    const struct {
        TRequestKind Kind;
        QByteArray Body;
    } cases[] = {
        {TRequestKind::Login,
         "{\"user\":\"ada@example.org\",\"pass\":\"correct horse\"," + product + "}"},
        {TRequestKind::Register,
         "{\"user\":\"ada@example.org\",\"pass\":\"correct horse\"," + product + "}"},
        {TRequestKind::Check, "{\"token\":\"t\\u00f6k\\\"1\"," + product + "}"},
        {TRequestKind::Logout, "{\"token\":\"t\\u00f6k\\\"1\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MethodOf(c.Kind));
        Server.ClearRequests();
        Send(c.Kind);
        WaitHandled();
        const QList<TStandInRequest> sent = Service.RequestsTo(QLatin1String(MethodOf(c.Kind)));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].Method, "POST");
        EXPECT_EQ(sent[0].Path, "account/" + QByteArray(MethodOf(c.Kind)) + ".php");
        EXPECT_EQ(sent[0].Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(sent[0].Body.toStdString(), c.Body.toStdString());
    }
    // Non-ASCII credentials travel escaped, and arrive as they were typed.
    Server.ClearRequests();
    LoginRequest(QStringLiteral("zoë@example.org"), QStringLiteral("пароль"), AppTitle, false);
    WaitHandled();
    const QList<TStandInRequest> sent = Service.RequestsTo(QStringLiteral("auth"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].Body.startsWith("{\"user\":\"zo\\u00eb@example.org\",\"pass\":\"\\u043f"))
        << sent[0].Body.toStdString();
    EXPECT_EQ(Service.LastBody(QStringLiteral("auth")).value(QLatin1String("pass")).toString(),
              QStringLiteral("пароль"));

    // Without a stored token there is nothing to check: nothing is sent.
    Server.ClearRequests();
    AppSettings.AccountToken.clear();
    CheckTokenRequest(AppTitle, false);
    EXPECT_EQ(Account::PendingRequests(), 0);
    RunEventsFor(50);
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// The start-up rule: a stored token is checked; without one the automatic login runs only when
// it is on and a user name and password are stored. Both are silent.
TEST_F(AccountClient, TheStartUpRule) {
    const struct {
        const char* Why;
        const char* Token;
        bool AutoLogin;
        const char* User;
        const char* Password;
        const char* Sent; // the method posted, empty for none
    } cases[] = {
        {"a stored token is checked", "T1", true, "ada@example.org", "pw", "checktoken"},
        {"the automatic login", "", true, "ada@example.org", "pw", "auth"},
        {"automatic login off", "", false, "ada@example.org", "pw", ""},
        {"no password stored", "", true, "ada@example.org", "", ""},
        {"no user stored", "", true, "", "pw", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        Server.ClearRequests();
        Boxes.clear();
        // The service is down: the silent start shows nothing and keeps the token.
        for (const char* method : {"auth", "checktoken"})
            Service.Replies[QLatin1String(method)] = Closed();
        AppSettings.AccountToken = QLatin1String(c.Token);
        AppSettings.AutoLoginIfLoggedOut = c.AutoLogin;
        AppSettings.AccountUsername = QLatin1String(c.User);
        AppSettings.AccountPassword = QLatin1String(c.Password);
        StartAccountSession(AppTitle);
        WaitHandled();
        RunEventsFor(20);
        if (*c.Sent) {
            // The network layer tries a connection closed without a word again.
            ASSERT_FALSE(Server.Requests().isEmpty());
            for (const TStandInRequest& r : Server.Requests())
                EXPECT_EQ(r.Path, "account/" + QByteArray(c.Sent) + ".php");
        } else {
            EXPECT_TRUE(Server.Requests().isEmpty());
        }
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_EQ(AppSettings.AccountToken, QLatin1String(c.Token));
    }
}

// A request dropped before its answer comes back as -1: no box, no change, the callback still
// runs once. One that outlasts the time-out is a connection error.
TEST_F(AccountClient, CancelledAndTimedOut) {
    TStandInReply late = Answer("{\"response\":\"Validated\",\"token\":\"T2\"}");
    late.DelayMs = 3000;
    Service.Replies[QStringLiteral("auth")] = late;
    QList<THttpRequestResult> results;
    auto* request = new Account::THttpGetThread(
        QStringLiteral("auth"), "{}", nullptr,
        [&results](const THttpRequestResult& Result) { results << Result; });
    request->Start();
    ASSERT_TRUE(WaitUntil([&] { return !Server.Requests().isEmpty(); }));
    request->CancelRequest();
    WaitHandled();
    RunEventsFor(20);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].Code, -1);

    const double scale = AITimeScale;
    const auto restore = qScopeGuard([scale] { AITimeScale = scale; });
    // 60 s scaled to 60 ms against an answer 3 s late.
    AITimeScale = 0.001;
    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("error:Connection error.")});
    EXPECT_TRUE(AppSettings.AccountToken.isEmpty());
}

// Credentials never cross the network unencrypted: to a plain http address that is not this
// machine nothing is sent (a proxy that records everything shows it), and the user is told of a
// connection error. The same request through the same proxy by another client arrives.
TEST_F(AccountClient, NoCredentialsOverPlainHttpAcrossTheNetwork) {
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), Server.Port());
    ServiceNetwork().setProxy(proxy);
    const auto restore =
        qScopeGuard([] { ServiceNetwork().setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); });
    {
        QNetworkAccessManager other;
        other.setProxy(proxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://accounts.example.com/auth.php")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = other.post(request, QByteArray("{}"));
        ASSERT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
        ASSERT_EQ(Server.Requests().size(), 1) << "the proxy does not record";
    }
    Server.ClearRequests();
    for (const char* address : {"http://accounts.example.com/", "http://192.0.2.10/account/",
                                "HTTP://accounts.example.com/", "ftp://accounts.example.com/"}) {
        SCOPED_TRACE(address);
        Boxes.clear();
        AppSettings.AccountServiceAddress = QLatin1String(address);
        LoginRequest(Service.User, Service.Password, AppTitle, false);
        RegisterRequest(Service.User, Service.Password, AppTitle);
        WaitHandled();
        RunEventsFor(50);
        EXPECT_TRUE(Server.Requests().isEmpty());
        EXPECT_EQ(Boxes, QStringList({QStringLiteral("error:Connection error."),
                                      QStringLiteral("error:Connection error.")}));
    }
    // No address set up: the same, at once.
    Boxes.clear();
    AppSettings.AccountServiceAddress.clear();
    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("error:Connection error.")});
}

// No debug line of a session carries the password, the token or a body, whatever the outcome.
TEST_F(AccountClient, NoSecretInTheDebugOutput) {
    static QStringList* lines = nullptr;
    QStringList captured;
    lines = &captured;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& Context, const QString& M) {
            if (lines)
                *lines << QLatin1String(Context.category ? Context.category : "") + u' ' + M;
        });
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        lines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    });
    Service.Password = QStringLiteral("pw-Hidden-7731");
    Service.Token = QStringLiteral("tok-Hidden-5519");
    LoginRequest(Service.User, QStringLiteral("pw-Wrong-2024"), AppTitle, false);
    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    ASSERT_EQ(AppSettings.AccountToken, Service.Token);
    CheckTokenRequest(AppTitle, false);
    std::optional<THttpRequestResult> credits;
    RequestRemainingCredits([&](const THttpRequestResult& Result) { credits = Result; });
    WaitHandled();
    ASSERT_TRUE(WaitUntil([&] { return credits.has_value(); }));
    // An error answer that echoes what it got.
    Service.Replies[QStringLiteral("logout")] =
        TStandInReply::Json("{\"echo\":\"tok-Hidden-5519 pw-Hidden-7731\"}", 500);
    LogoutRequest();
    WaitHandled();
    Service.Replies.clear();
    LogoutRequest();
    WaitHandled();
    AppSettings.AccountServiceAddress = QStringLiteral("http://accounts.example.com/");
    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    lines = nullptr;
    EXPECT_TRUE(captured.filter(QStringLiteral("corvel.account")).size() >= 6)
        << captured.join(u'\n').toStdString();
    for (const QString& line : std::as_const(captured))
        for (const char* secret : {"pw-Hidden-7731", "pw-Wrong-2024", "tok-Hidden-5519", "echo",
                                   "remaining\"", "Validated"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

// The settings store that keeps the account (no keyring here: the secrets are in it) is the
// owner's alone, also when it was readable by others before; the token and the password are not
// in it as they are, and come back from it.
TEST_F(AccountClient, TheStoreFileKeepsTheAccountPrivately) {
    ASSERT_EQ(SecretPlace(), TSecretPlace::SettingsFile);
    LoginRequest(Service.User, Service.Password, AppTitle, false);
    WaitHandled();
    ASSERT_EQ(AppSettings.AccountToken, Service.Token);
    const TAppSettings account = AppSettings;
    {
        QFile wide(RegistryFileName);
        ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
        wide.write("[Software\\Quillmere Works\\Common\\General]\n");
    }
    ASSERT_TRUE(QFile::setPermissions(RegistryFileName, QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ReadGroup | QFile::ReadOther));
    ResetGlobalSettings();
    InitFileTypeGroups();
    AppSettings.AccountUsername = Service.User;
    AppSettings.AccountPassword = Service.Password;
    AppSettings.AccountToken = account.AccountToken;
    SaveGlobalSettings();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(RegistryFileName).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(RegistryFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("AccountToken")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(Service.Token.toUtf8()));
    EXPECT_FALSE(bytes.contains(Service.Password.toUtf8()));

    ResetGlobalSettings();
    InitFileTypeGroups();
    LoadGlobalSettings();
    EXPECT_EQ(AppSettings.AccountToken, Service.Token);
    EXPECT_EQ(AppSettings.AccountPassword, Service.Password);
    EXPECT_EQ(AppSettings.AccountUsername, Service.User);
}
