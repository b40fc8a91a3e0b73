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
