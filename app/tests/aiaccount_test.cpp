// The online account and the AI credits as a person meets them in the assembled window, against
// a loopback stand-in of the account and AI services: Options > Preferences, the Account page,
// the e-mail address and password typed and Login clicked; the status shows the account, the AI
// page the balance the service reports; Logout clears both, and the settings keep no token.
// The AI menu turns on what the assistant serves so far (AI Tools...) and names what the rest
// waits for.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/preferencesdialog.h"
#include "commands/servicefeatures.h"
#include "documents/childform.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/accountstandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The navigator's node of a page clicked with the mouse.
void ClickPreferencesNode(TfmPreferences* Preferences, const QString& Caption) {
    QTreeWidget* tree = Preferences->tvNavigator;
    const QList<QTreeWidgetItem*> found =
        tree->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << Caption.toStdString();
    tree->scrollToItem(found[0]);
    const QRect at = tree->visualItemRect(found[0]);
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    ASSERT_EQ(Preferences->PageCaption(Preferences->CurrentPage()), Caption);
}

// A field clicked into and the text typed there.
void TypeInto(QLineEdit* Field, const QString& Text) {
    QTest::mouseClick(Field, Qt::LeftButton);
    TypeText(Field, Text);
}

// The account token as the settings file keeps it.
QString StoredAccountToken() {
    TRegistryAPI store(PortableMode);
    const QString key = SettingsRootPath + QStringLiteral("Tools");
    if (!store.OpenKey(key, false))
        return QString();
    return ReadSecret(store, key, QStringLiteral("AccountToken"));
}

QString AppFolderPicture(const char* Name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(Name);
}

} // namespace

TEST(AIAccount, TheAIMenuTurnsOnWhatTheAssistantServes) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // The AI commands work on a document: one is open, with text selected for the actions
    // that send the selection.
    TChildForm* form = OpenMarked("ask.php", "<?php |echo 1;");
    ASSERT_NE(form, nullptr);
    RunSteps(form->Editor(), QStringLiteral("Shift+End"));
    const struct {
        const char* Action;
        const char* Need; // empty: on
    } cases[] = {
        {"ActAITools", ""}, {"ActAIToolsDisable", ""}, {"ActAIChat", ""},
        {"ActAIAsk", ""},   {"ActAIComments", ""},     {"ActAILoadChat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        QAction* a = ProgramAction(c.Action);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(MissingCommandNeed(QLatin1String(c.Action)), QLatin1String(c.Need));
        EXPECT_EQ(a->isEnabled(), !*c.Need);
        if (*c.Need) {
            EXPECT_EQ(a->statusTip(), QLatin1String(c.Need));
        }
    }
    CloseAllTestDocuments();
}

TEST(AIAccount, PreferencesLogInShowTheBalanceAndLogOut) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TAIStandIn server;
    ASSERT_TRUE(server.Start());
    TAccountStandIn service(server);
    service.Remaining = 4321;
    const TAppSettings before = AppSettings;
    const auto restore = qScopeGuard([&before] {
        AppSettings.AccountServiceAddress = before.AccountServiceAddress;
        AppSettings.AIServiceAddress = before.AIServiceAddress;
        AppSettings.AccountUsername = before.AccountUsername;
        AppSettings.AccountPassword = before.AccountPassword;
        AppSettings.AccountToken = before.AccountToken;
        AppSettings.AutoLoginIfLoggedOut = before.AutoLoginIfLoggedOut;
        QApplication::setActiveWindow(&TestProgram().Window());
    });
    AppSettings.AccountServiceAddress = service.AccountAddress();
    AppSettings.AIServiceAddress = service.AIAddress();
    AppSettings.AccountUsername.clear();
    AppSettings.AccountPassword.clear();
    AppSettings.AccountToken.clear();
    AppSettings.AutoLoginIfLoggedOut = true;

    bool done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr);
        ClickPreferencesNode(preferences, QStringLiteral("Account"));
        EXPECT_EQ(preferences->lbAccountStatus->text(), QStringLiteral("Not logged in"));
        ASSERT_TRUE(preferences->btnLogin->isVisible());
        ASSERT_TRUE(preferences->btnLogin->isEnabled());
        TypeInto(preferences->edAccountEmail, service.User);
        TypeInto(preferences->edAccountPassword, service.Password);
        QTest::mouseClick(preferences->btnLogin, Qt::LeftButton);
        // Signed in: the status says so, the fields hold the account and wait, Logout is offered.
        ASSERT_TRUE(WaitUntil(
            [&] { return preferences->lbAccountStatus->text() == QLatin1String("Logged in"); }));
        EXPECT_EQ(AppSettings.AccountToken, service.Token);
        EXPECT_EQ(preferences->edAccountEmail->text(), service.User);
        EXPECT_FALSE(preferences->edAccountEmail->isEnabled());
        EXPECT_TRUE(preferences->btnLogout->isVisible());
        EXPECT_FALSE(preferences->btnLogin->isVisible());
        const QJsonObject sent = service.LastBody(QStringLiteral("auth"));
        EXPECT_EQ(sent.value(QLatin1String("user")).toString(), service.User);
        EXPECT_EQ(sent.value(QLatin1String("pass")).toString(), service.Password);
        EXPECT_TRUE(preferences->grab().save(AppFolderPicture("preferences-account.png")));
        // The token is written to the settings soon, not only when the dialog closes.
        EXPECT_TRUE(WaitUntil([&] { return StoredAccountToken() == service.Token; }));

        // The AI page asks the service for the balance of that token.
        ClickPreferencesNode(preferences, QStringLiteral("AI"));
        ASSERT_TRUE(
            WaitUntil([&] { return preferences->lbCredits->text() == QLatin1String("4321"); }));
        ASSERT_EQ(service.RequestsTo(QStringLiteral("remaining-credits")).size(), 1);
        EXPECT_EQ(service.LastBody(QStringLiteral("remaining-credits"))
                      .value(QLatin1String("token"))
                      .toString(),
                  service.Token);
        EXPECT_TRUE(preferences->grab().save(AppFolderPicture("preferences-ai.png")));

        // Logged out: the status and the balance are cleared.
        ClickPreferencesNode(preferences, QStringLiteral("Account"));
        QTest::mouseClick(preferences->btnLogout, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] {
            return preferences->lbAccountStatus->text() == QLatin1String("Not logged in");
        }));
        EXPECT_TRUE(AppSettings.AccountToken.isEmpty());
        EXPECT_FALSE(AppSettings.AutoLoginIfLoggedOut);
        EXPECT_EQ(service.LastBody(QStringLiteral("logout")).value(QLatin1String("token")),
                  service.Token);
        EXPECT_TRUE(preferences->btnLogin->isVisible());
        EXPECT_TRUE(preferences->edAccountEmail->isEnabled());
        ClickPreferencesNode(preferences, QStringLiteral("AI"));
        EXPECT_EQ(preferences->lbCredits->text(), QStringLiteral("0"));
        QTest::mouseClick(preferences->btnOK, Qt::LeftButton);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActPreferences"));
    ASSERT_TRUE(WaitUntil([&] { return done && !TfmPreferences::Instance(); }, 20000));
    // The settings afterwards: the account's name and password kept, no token, in memory and in
    // the settings file.
    EXPECT_TRUE(AppSettings.AccountToken.isEmpty());
    EXPECT_EQ(AppSettings.AccountUsername, service.User);
    EXPECT_EQ(AppSettings.AccountPassword, service.Password);
    EXPECT_TRUE(StoredAccountToken().isEmpty());
    EXPECT_EQ(service.RequestsTo(QStringLiteral("auth")).size(), 1);
    EXPECT_EQ(service.RequestsTo(QStringLiteral("logout")).size(), 1);
}
