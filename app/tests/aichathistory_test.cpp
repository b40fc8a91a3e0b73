// AI Chat History as a person meets it in the assembled window: a conversation saved earlier is
// listed, chosen with the mouse and loaded with Enter; it becomes the current conversation (in
// memory and in the settings file) and is handed to the chat for its replay, and the AI Chat
// panel opens. The assistant here lends the dialogs' feature, which the program turns on once
// its prompt dialog is part of it too.
#include "app/assistanthooks.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aihistory.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "assistant/tests/savedconversation.h"
#include "commands/featureservices.h"
#include "commands/servicefeatures.h"
#include "foundation/registryapi.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program's assistant with the dialogs' feature on.
class THistoryAssistants : public TAssistants {
public:
    bool Provides(TServiceFeature Feature) const override {
        return Feature == TServiceFeature::AiSettings || Feature == TServiceFeature::AiDialogs;
    }
};

QString StoredCurrentConversation() {
    TRegistryAPI store(PortableMode);
    if (!store.OpenKey(SettingsRootPath + QStringLiteral("Tools"), false))
        return QString();
    return store.ReadString(QStringLiteral("AICurrentConversationFile"));
}

} // namespace

TEST(AIChatHistory, AnEarlierConversationIsLoadedFromTheList) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // A conversation of an earlier session: answered, with its display history, saved.
    const QString saved = assistantfiles::SaveAnsweredConversation(
        QStringLiteral("Why is the cart empty after login?"),
        QStringLiteral("The session id changes at login."),
        QStringLiteral("Cart empty after login"));
    ASSERT_FALSE(saved.isEmpty());
    const TAIMessage question = CloneMessage(AIConversation[0]);
    const TAIMessage answer = CloneMessage(AIConversation[1]);
    TAIChatHistoryManager& history = AIChatHistoryManager();
    // This session starts empty.
    history.Clear();
    history.StopRecording();
    SetConversation(TAIMessagesHistory());
    AppSettings.AICurrentConversationFile.clear();
    SaveCurrentConversationFile();
    int replays = 0;
    OnRestoreConversationHistory = [&replays] { ++replays; };
    SetAssistants(std::make_unique<THistoryAssistants>());
    const auto restore = qScopeGuard([] {
        OnRestoreConversationHistory = {};
        SetAssistants(MakeProgramAssistants(TestProgram().Window()));
        AIChatHistoryManager().Clear();
        SetConversation(TAIMessagesHistory());
        AppSettings.AICurrentConversationFile.clear();
        SaveCurrentConversationFile();
        CloseAllTestDocuments();
    });
    ASSERT_NE(OpenMarked("cart.php", "<?php |"), nullptr);
    QAction* command = ProgramAction("ActAILoadChat");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled()) << command->statusTip().toStdString();

    QStringList listed;
    bool chosen = false;
    // The dialog is modal: what the person does in it runs from its own loop.
    QTimer step;
    step.setInterval(20);
    QObject::connect(&step, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfmAIHistory*>(QApplication::activeModalWidget());
        if (!dialog || chosen)
            return;
        chosen = true;
        for (const TConversationItem& item : dialog->FilteredConversations())
            listed << item.Title;
        const QModelIndex row = dialog->List->model()->index(0, 0);
        QTest::mouseClick(dialog->List->viewport(), Qt::LeftButton, Qt::NoModifier,
                          dialog->List->visualRect(row).center());
        PressKey(dialog->List, Qt::Key_Return);
    });
    step.start();
    TriggerCommand("ActAILoadChat");
    step.stop();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(listed.contains(QStringLiteral("Cart empty after login")));
    EXPECT_EQ(AppSettings.AICurrentConversationFile, saved);
    EXPECT_EQ(StoredCurrentConversation(), saved);
    EXPECT_EQ(replays, 1);
    ASSERT_EQ(AIConversation.size(), 2u);
    EXPECT_EQ(AIConversation[1].content, answer.content);
    ASSERT_EQ(AIChatHistoryManager().History().DisplayEvents.size(), 1);
    EXPECT_EQ(AIChatHistoryManager().History().DisplayEvents[0].Data, question.content);
    // The command opens the chat panel after a conversation was loaded.
    EXPECT_TRUE(WaitUntil([] {
        return TestProgram().Window().ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelAIChat"));
    }));
}
