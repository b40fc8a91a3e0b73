// Script > AI > Ask Anything... in the assembled window: the menu item opens the AI prompt
// dialog over the editor, the person types a question and presses Enter, and the question
// reaches the AI service's stand-in and the recent prompts of savedaiprompts.ini. Enter on the
// empty dialog sends nothing.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aiprompt.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/conversation.h"
#include "commands/servicefeatures.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/aiservicestandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

TEST(AIPromptDialog, AskAnythingFromTheMenuSendsTheTypedQuestion) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TAIStandIn server;
    ASSERT_TRUE(server.Start());
    TAIServiceStandIn service(server);
    const TAppSettings before = AppSettings;
    QFile::remove(SavedPromptsFileName());
    const auto restore = qScopeGuard([&before] {
        CancelCurrentAIRequest();
        RunEventsFor(30);
        ClearAIRequestQueue();
        FreeAIPromptDialog();
        AppSettings.AIServiceAddress = before.AIServiceAddress;
        AppSettings.AIEngine = before.AIEngine;
        SetConversation({});
        QFile::remove(SavedPromptsFileName());
        CloseAllTestDocuments();
        QApplication::setActiveWindow(&TestProgram().Window());
    });
    AppSettings.AIServiceAddress = service.BaseUrl();
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    ASSERT_NE(OpenMarked("ask.php", "<?php |echo 1;"), nullptr);

    QAction* ask = ProgramAction("ActAIAsk");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(MissingCommandNeed(QStringLiteral("ActAIAsk")).isEmpty());
    ASSERT_TRUE(ask->isEnabled()) << ask->statusTip().toStdString();
    ASSERT_TRUE(ClickMenuCommand("ActAIAsk"));
    TfmAIPrompt* dialog = AIPromptDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([dialog] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AI Prompt"));
    EXPECT_TRUE(dialog->tbAsk->isChecked());
    // A part of the main window over its documents, not a window of its own.
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), &TestProgram().Window());
    EXPECT_FALSE(dialog->btnSubmit->isEnabled());

    // Enter on nothing: nothing goes out and the dialog waits.
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    RunEventsFor(100);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(service.Requests(QStringLiteral("ai-prompt")).isEmpty());

    service.AnswerPrompt(TStandInReply::Json(
        "{\"response\":\"Use a prepared statement.\",\"history\":[{\"role\":\"system\","
        "\"content\":\"s\"},{\"role\":\"user\",\"content\":\"q\"},{\"role\":\"assistant\","
        "\"content\":\"Use a prepared statement.\"}],\"remaining_credits\":7}"));
    QTest::keyClicks(dialog->edQuery, QStringLiteral("How do I stop SQL injection?"));
    EXPECT_TRUE(dialog->btnSubmit->isEnabled());
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(
        WaitUntil([&] { return !service.Requests(QStringLiteral("ai-prompt")).isEmpty(); }, 5000));
    const QString body =
        QString::fromUtf8(service.Requests(QStringLiteral("ai-prompt")).first().Body);
    EXPECT_TRUE(body.contains(QStringLiteral("How do I stop SQL injection?")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("\"action\":\"ask\""))) << body.toStdString();
    EXPECT_TRUE(WaitUntil([] { return !CurrentAIRequest && !AIResultPending; }, 5000));
    // The question is the newest recent prompt, on disk.
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].Name, QStringLiteral("How do I stop SQL..."));
    EXPECT_EQ(recent[0].Prompt, QStringLiteral("How do I stop SQL injection?"));
}
