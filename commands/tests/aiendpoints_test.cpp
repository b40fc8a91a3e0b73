// The AI engines' OpenAI-compatible endpoints: kept per engine in the settings store with the
// key out of the file's clear text, and set on the Preferences' AI page (loaded per engine,
// stored on OK only, the credits then not applicable).
#include "commands/aiendpoints.h"
#include "commands/preferencesdialog.h"
#include "commands/preferenceservices.h"
#include "documents/tests/documenttesting.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace aiendpoints_test {

QByteArray StoreFileBytes() {
    TRegistryAPI store(PortableMode);
    QFile file(store.FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool EndpointKeyExists(const QString& Engine) {
    TRegistryAPI store(PortableMode);
    return store.KeyExists(SettingsRootPath + QStringLiteral("Tools\\AI Engines\\") + Engine);
}

TCompatibleEndpoint Endpoint(const char* Address, const char* Key, const char* Model) {
    TCompatibleEndpoint e;
    e.Address = QString::fromUtf8(Address);
    e.Key = QString::fromUtf8(Key);
    e.Model = QString::fromUtf8(Model);
    return e;
}

class AiEndpointsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FHome = qgetenv("HOME");
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        PreferencesServices() = {};
        PreferencesServices().OnRequestRemainingCredits =
            [this](std::function<void(int, const QByteArray&)> Completion) {
                ++CreditRequests;
                Completion(200, QByteArray("{\"remaining\": 42}"));
            };
        Data->MemLastPrefPage = 0;
    }
    void TearDown() override {
        Dialog.reset();
        PreferencesServices() = {};
        qputenv("HOME", FHome);
        DocumentTest::TearDown();
    }
    TfmPreferences& Open() {
        Dialog = std::make_unique<TfmPreferences>(Window.get());
        Dialog->OnBeep = [] {};
        Dialog->OnMessage = [](const QString&) {};
        Dialog->OnOpenUrl = [](const QString&) {};
        Dialog->show();
        Dialog->SelectPage(QStringLiteral("AI"));
        return *Dialog;
    }
    void Type(QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
    }
    // The dialog as the active window, so that focus moves reach its fields (an address is
    // checked when its field is left).
    TfmPreferences& OpenActive() {
        TfmPreferences& d = Open();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }
    QStringList Fields() const {
        return {Dialog->edAIEndpointAddress->text(), Dialog->edAIEndpointKey->text(),
                Dialog->edAIEndpointModel->text()};
    }

    std::unique_ptr<TfmPreferences> Dialog;
    int CreditRequests = 0;
    QByteArray FHome;
};

} // namespace aiendpoints_test

using namespace aiendpoints_test;

// An engine and its thinking variant share one entry; the key is not in the file in clear; an
// endpoint without an address removes the entry and its key.
TEST_F(AiEndpointsTest, StoreRoundTripKeepsTheKeyOutOfTheFile) {
    const char* key = "sk-stored-key-98765";
    SetCompatibleEndpoint(QStringLiteral("Claude Opus thinking"),
                          Endpoint(" http://127.0.0.1:11434/v1/ ", key, "qwen2.5-coder"));
    SetCompatibleEndpoint(QStringLiteral("OpenAI GPT Luna"),
                          Endpoint("https://models.example.org/v1", "", "luna-local"));
    const struct {
        const char* Engine;
        const char* Address;
        const char* Key;
        const char* Model;
    } cases[] = {
        {"Claude Opus", "http://127.0.0.1:11434/v1/", key, "qwen2.5-coder"},
        {"Claude Opus thinking", "http://127.0.0.1:11434/v1/", key, "qwen2.5-coder"},
        {"OpenAI GPT Luna", "https://models.example.org/v1", "", "luna-local"},
        {"Claude Haiku", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Engine);
        const TCompatibleEndpoint e = CompatibleEndpointFor(QString::fromUtf8(c.Engine));
        EXPECT_EQ(e.Address, QString::fromUtf8(c.Address));
        EXPECT_EQ(e.Key, QString::fromUtf8(c.Key));
        EXPECT_EQ(e.Model, QString::fromUtf8(c.Model));
        EXPECT_EQ(e.IsSet(), *c.Address != 0);
    }
    EXPECT_TRUE(EndpointKeyExists(QStringLiteral("Claude Opus")));
    EXPECT_FALSE(EndpointKeyExists(QStringLiteral("Claude Opus thinking")));
    const QByteArray file = StoreFileBytes();
    EXPECT_TRUE(file.contains("http://127.0.0.1:11434/v1/"));
    EXPECT_FALSE(file.contains(key));
    EXPECT_FALSE(file.contains("sk-stored"));

    SetCompatibleEndpoint(QStringLiteral("Claude Opus"), Endpoint("  ", key, "qwen2.5-coder"));
    EXPECT_FALSE(CompatibleEndpointFor(QStringLiteral("Claude Opus thinking")).IsSet());
    EXPECT_TRUE(CompatibleEndpointFor(QStringLiteral("Claude Opus thinking")).Key.isEmpty());
    EXPECT_FALSE(StoreFileBytes().contains("11434"));
    EXPECT_EQ(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).Model,
              QStringLiteral("luna-local"));
}

// The AI page: the fields follow the engine chosen, Cancel stores nothing, OK stores what was
// changed, an engine with an endpoint shows its credits as not applicable and asks for none.
TEST_F(AiEndpointsTest, PreferencesPageEditsEachEnginesEndpoint) {
    SetCompatibleEndpoint(QStringLiteral("OpenAI GPT Luna"),
                          Endpoint("http://127.0.0.1:8080/v1/", "sk-luna", "luna-7b"));
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    AppSettings.AccountToken = QStringLiteral("token");
    AppSettings.AICreditsLeft = 5;

    {
        TfmPreferences& d = Open();
        EXPECT_EQ(Fields(), (QStringList{"http://127.0.0.1:8080/v1/", "sk-luna", "luna-7b"}));
        EXPECT_EQ(d.edAIEndpointKey->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.lbCredits->text(), QStringLiteral("Not applicable"));
        EXPECT_EQ(CreditRequests, 0);
        // An engine of the AI service: empty fields, and the balance is asked for.
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Opus"));
        EXPECT_EQ(Fields(), (QStringList{"", "", ""}));
        EXPECT_EQ(CreditRequests, 1);
        EXPECT_EQ(d.lbCredits->text(), QStringLiteral("42"));
        Type(d.edAIEndpointAddress, QStringLiteral("http://localhost:11434/v1"));
        EXPECT_EQ(d.lbCredits->text(), QStringLiteral("Not applicable"));
        Type(d.edAIEndpointModel, QStringLiteral("opus-local"));
        // Back to the first engine: its fields as they were, then edited.
        d.cbxAIEngine->setCurrentText(QStringLiteral("OpenAI GPT Luna"));
        EXPECT_EQ(Fields(), (QStringList{"http://127.0.0.1:8080/v1/", "sk-luna", "luna-7b"}));
        Type(d.edAIEndpointModel, QStringLiteral("luna-13b"));
        // And again the second: what was typed there is kept while the dialog is open.
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Opus"));
        EXPECT_EQ(Fields(), (QStringList{"http://localhost:11434/v1", "", "opus-local"}));
        d.btnCancel->click();
    }
    EXPECT_FALSE(CompatibleEndpointFor(QStringLiteral("Claude Opus")).IsSet());
    EXPECT_FALSE(EndpointKeyExists(QStringLiteral("Claude Opus")));
    EXPECT_EQ(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).Model,
              QStringLiteral("luna-7b"));
    EXPECT_EQ(AppSettings.AIEngine, QStringLiteral("OpenAI GPT Luna"));

    {
        TfmPreferences& d = Open();
        // Only looked at: no entry is made for it.
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Haiku"));
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Opus"));
        Type(d.edAIEndpointAddress, QStringLiteral("http://localhost:11434/v1"));
        Type(d.edAIEndpointKey, QStringLiteral("sk-opus"));
        Type(d.edAIEndpointModel, QStringLiteral("opus-local"));
        d.cbxAIEngine->setCurrentText(QStringLiteral("OpenAI GPT Luna"));
        Type(d.edAIEndpointModel, QStringLiteral("luna-13b"));
        d.btnOK->click();
    }
    const TCompatibleEndpoint opus = CompatibleEndpointFor(QStringLiteral("Claude Opus thinking"));
    EXPECT_EQ(opus.Address, QStringLiteral("http://localhost:11434/v1"));
    EXPECT_EQ(opus.Key, QStringLiteral("sk-opus"));
    EXPECT_EQ(opus.Model, QStringLiteral("opus-local"));
    const TCompatibleEndpoint luna = CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna"));
    EXPECT_EQ(luna.Model, QStringLiteral("luna-13b"));
    EXPECT_EQ(luna.Key, QStringLiteral("sk-luna"));
    EXPECT_FALSE(EndpointKeyExists(QStringLiteral("Claude Haiku")));
    EXPECT_FALSE(StoreFileBytes().contains("sk-opus"));
    EXPECT_EQ(AppSettings.AIEngine, QStringLiteral("OpenAI GPT Luna"));

    // Emptying the address on OK removes the engine's endpoint.
    {
        TfmPreferences& d = Open();
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Opus"));
        Type(d.edAIEndpointAddress, QString());
        EXPECT_EQ(d.lbCredits->text(), QStringLiteral("42"));
        d.btnOK->click();
    }
    EXPECT_FALSE(EndpointKeyExists(QStringLiteral("Claude Opus")));
    AppSettings.AccountToken.clear();
}

// The address is checked as the person enters it: what would never reach a server is named, and
// plain http is told apart from this machine's loopback names.
TEST_F(AiEndpointsTest, AddressesAreCheckedAndPlainHttpToAnotherMachineIsKnown) {
    const struct {
        const char* Address;
        bool Problem;
        bool PlainHttpElsewhere;
    } cases[] = {
        {"", false, false},
        {"http://127.0.0.1:8080/v1/", false, false},
        {"http://localhost:11434/v1", false, false},
        {"http://[::1]:8080/v1/", false, false},
        {"https://models.example.org/v1", false, false},
        {"http://192.168.1.20:8080/v1/", false, true},
        {"HTTP://gpu-box.lan:8000/v1", false, true},
        {"127.0.0.1:8080/v1", true, false},
        {"ftp://example.org/v1", true, false},
        {"http:///v1", true, false},
        {"http://host:99999/v1", true, true},
        {"http://host/v1?x=1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        const QString address = QString::fromUtf8(c.Address);
        EXPECT_EQ(!EndpointAddressProblem(address).isEmpty(), c.Problem)
            << EndpointAddressProblem(address).toStdString();
        EXPECT_EQ(PlainHttpToAnotherMachine(address), c.PlainHttpElsewhere);
    }
}

// OK refuses an address that is no address (the dialog stays, nothing is stored); plain http to
// another machine is warned of once: No keeps the dialog open, Yes stores it, and a later OK on
// the same address asks no more.
TEST_F(AiEndpointsTest, OkChecksTheAddressAndWarnsOnceOfPlainHttp) {
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    QStringList messages;
    QStringList warnings;
    bool goOn = false;
    const auto open = [&]() -> TfmPreferences& {
        TfmPreferences& d = OpenActive();
        d.OnMessage = [&](const QString& Text) { messages << Text; };
        d.OnWarningGoOn = [&](const QString& Text) {
            warnings << Text;
            return goOn;
        };
        return d;
    };
    {
        TfmPreferences& d = open();
        Type(d.edAIEndpointAddress, QStringLiteral("192.168.1.20:8080/v1"));
        d.edAIEndpointKey->setFocus();
        EXPECT_FALSE(d.lbAIEndpointStatus->text().isEmpty());
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("http://"))) << messages[0].toStdString();
        EXPECT_FALSE(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).IsSet());

        Type(d.edAIEndpointAddress, QStringLiteral("http://192.168.1.20:8080/v1/"));
        Type(d.edAIEndpointKey, QStringLiteral("sk-lan"));
        EXPECT_TRUE(d.lbAIEndpointStatus->text().contains(QStringLiteral("unencrypted")))
            << d.lbAIEndpointStatus->text().toStdString();
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("192.168.1.20")));
        EXPECT_FALSE(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).IsSet());
        goOn = true;
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(warnings.size(), 2);
    }
    EXPECT_EQ(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).Address,
              QStringLiteral("http://192.168.1.20:8080/v1/"));
    {
        TfmPreferences& d = open();
        Type(d.edAIEndpointModel, QStringLiteral("lan-model"));
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(CompatibleEndpointFor(QStringLiteral("OpenAI GPT Luna")).Model,
              QStringLiteral("lan-model"));
    SetCompatibleEndpoint(QStringLiteral("OpenAI GPT Luna"), TCompatibleEndpoint());
}

// The engine shown is the engine used: with a stored engine the list does not hold (none yet,
// or a coding agent no longer found) the page shows the first entry; an endpoint typed in for
// it takes that entry on OK, while OK with the page untouched keeps the stored engine.
TEST_F(AiEndpointsTest, AnEndpointTypedForTheShownEngineMakesItTheEngineUsed) {
    const QString first = EngineListWithoutThinking().value(0);
    for (const char* stored : {"", "Claude Code"}) {
        SCOPED_TRACE(stored);
        AppSettings.AIEngine = QString::fromUtf8(stored);
        {
            TfmPreferences& d = Open();
            EXPECT_EQ(d.cbxAIEngine->currentText(), first);
            d.btnOK->click();
        }
        EXPECT_EQ(AppSettings.AIEngine, QString::fromUtf8(stored));
        {
            TfmPreferences& d = Open();
            Type(d.edAIEndpointAddress, QStringLiteral("http://127.0.0.1:8080/v1/"));
            Type(d.edAIEndpointModel, QStringLiteral("local"));
            d.btnOK->click();
        }
        EXPECT_EQ(AppSettings.AIEngine, ThinkingEngineName(first));
        EXPECT_TRUE(CompatibleEndpointFor(AppSettings.AIEngine).IsSet());
        SetCompatibleEndpoint(first, TCompatibleEndpoint());
    }
}

// Without an AI service address nothing answers until an endpoint is set: the page says how to
// set up a model server and shows no credits, no "Buy AI Credits..." and no paid-service note;
// an address typed in takes the note away. With a service address the credits are there.
TEST_F(AiEndpointsTest, WithoutAServiceThePageSaysHowToSetUpAModelServer) {
    const QString service = AppSettings.AIServiceAddress;
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    AppSettings.AIServiceAddress.clear();
    {
        TfmPreferences& d = Open();
        EXPECT_TRUE(d.lbAISetupNote->isVisible());
        EXPECT_TRUE(d.lbAISetupNote->text().contains(QStringLiteral("model server")));
        EXPECT_FALSE(d.pnlAICredits->isVisible());
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("btnBuyCredits"))->isVisible());
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("lbAINote"))->isVisible());
        Type(d.edAIEndpointAddress, QStringLiteral("http://127.0.0.1:8080/v1/"));
        EXPECT_FALSE(d.lbAISetupNote->isVisible());
        // Another engine, none of its own: an endpoint is still set up for the first.
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Haiku"));
        EXPECT_FALSE(d.lbAISetupNote->isVisible());
        d.btnCancel->click();
    }
    AppSettings.AIServiceAddress = QStringLiteral("https://ai.example.org/api/");
    {
        TfmPreferences& d = Open();
        EXPECT_FALSE(d.lbAISetupNote->isVisible());
        EXPECT_TRUE(d.pnlAICredits->isVisible());
        d.btnCancel->click();
    }
    AppSettings.AIServiceAddress = service;
}

// The models the endpoint lists fill the model name's list (asked once the address is entered,
// with the key); a name typed stays as typed; a stale answer is dropped. Test connection shows
// the answer or the error in words.
TEST_F(AiEndpointsTest, TheModelListAndTestConnectionAskTheEndpoint) {
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    QStringList asked;
    std::function<void(const QStringList&, const QString&)> pending;
    PreferencesServices().OnListEndpointModels =
        [&](const QString& Address, const QString& Key,
            std::function<void(const QStringList&, const QString&)> Completion) {
            asked << Address + u'|' + Key;
            pending = std::move(Completion);
        };
    QStringList tested;
    PreferencesServices().OnTestEndpoint = [&](const QString& Address, const QString& Key,
                                               const QString& Model,
                                               std::function<void(bool, const QString&)> Done) {
        tested << Address + u'|' + Key + u'|' + Model;
        Done(false, QStringLiteral("The endpoint answered with status 401: Bad key."));
    };
    TfmPreferences& d = OpenActive();
    Type(d.edAIEndpointAddress, QStringLiteral("http://127.0.0.1:8080/v1/"));
    Type(d.edAIEndpointKey, QStringLiteral("sk-1"));
    Type(d.edAIEndpointModel, QStringLiteral("my-own"));
    // The key's end asks again: the first answer is stale by then.
    ASSERT_EQ(asked, (QStringList{"http://127.0.0.1:8080/v1/|", "http://127.0.0.1:8080/v1/|sk-1"}));
    ASSERT_TRUE(pending);
    pending({QStringLiteral("qwen2.5-coder"), QStringLiteral("llama3.1")}, QString());
    EXPECT_EQ(d.cbxAIEndpointModel->count(), 2);
    EXPECT_EQ(d.cbxAIEndpointModel->itemText(1), QStringLiteral("llama3.1"));
    EXPECT_EQ(d.edAIEndpointModel->text(), QStringLiteral("my-own"));
    EXPECT_TRUE(d.lbAIEndpointStatus->text().contains(QStringLiteral("2 models")));
    d.cbxAIEndpointModel->setCurrentIndex(1);
    EXPECT_EQ(d.edAIEndpointModel->text(), QStringLiteral("llama3.1"));
    QTest::mouseClick(d.btnAITestEndpoint, Qt::LeftButton);
    EXPECT_EQ(tested, QStringList{"http://127.0.0.1:8080/v1/|sk-1|llama3.1"});
    EXPECT_EQ(d.lbAIEndpointStatus->text(),
              QStringLiteral("The endpoint answered with status 401: Bad key."));
    d.btnCancel->click();
}
