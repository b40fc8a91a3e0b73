#pragma once
// A conversation as the chat leaves it: one question answered, with its display history, saved
// as the current conversation.
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "shell/globalsettings.h"

#include <QString>

namespace assistantfiles {

// The saved file's name; empty when it could not be saved.
inline QString SaveAnsweredConversation(const QString& Question, const QString& Answer,
                                        const QString& Title) {
    TAIMessage question;
    question.role = QStringLiteral("user");
    question.content = Question;
    TAIMessage answer;
    answer.role = QStringLiteral("assistant");
    answer.content = Answer;
    SetConversation({question, answer});
    TAIChatHistoryManager& history = AIChatHistoryManager();
    history.Clear();
    history.StartRecording();
    history.SetConversationTitle(Title);
    history.BeginSegment(QStringLiteral("user_question"));
    history.RecordDisplayEvent(QStringLiteral("addQuestion"), Question, 0);
    history.EndSegment();
    return SaveCurrentConversation() ? AppSettings.AICurrentConversationFile : QString();
}

} // namespace assistantfiles
