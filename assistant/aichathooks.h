#pragma once
// The parts of the program the AI chat's request and answer code hands over to and that are
// built elsewhere or later: the prompt dialog, the coding agents, the main window's panel and
// focus, and the questions asked of the person. The program connects them; an unset hook does
// nothing and answers "no dialog" / "no". Tests put recording ones in.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TAIChatHooks {
    // The prompt dialog exists; shows it again (after an error or a cancelled request).
    std::function<bool()> PromptDialogExists;
    std::function<void()> ShowPromptDialogAgain;
    // The prompt dialog's window while it is visible (null otherwise), for the focus test.
    std::function<QWidget*()> PromptDialogWidget;
    // The coding agents: a session started with a prompt (and the files for the one that takes
    // them).
    std::function<void(const QString& Prompt, const QStringList& Files)> LaunchCodexSession;
    std::function<void(const QString& Prompt)> LaunchClaudeCode;
    // The prompt a coding agent gets for Prompt and Action (unset: Prompt itself).
    std::function<QString(const QString& Prompt, int Action)> DefaultSelectionPrompt;
    // A Yes/No question with the application title as its caption (unset: No).
    std::function<bool(const QString& Question)> AskYesNo;
    // Opens the AI Chat panel (Shown) or only makes sure it exists (unset: the main window's
    // tool panels).
    std::function<void(bool Shown)> ShowAIChatPanel;
    // Gives the active editor the focus (unset: the main window's).
    std::function<void()> SetEditorFocus;
};
TAIChatHooks& AIChatHooks();

// A message of the AI chat in the interface language.
QString AIChatTr(const char* Text);

// The hooks above, with their defaults where unset.
bool AIPromptDialogExists();
void ShowAIPromptDialogAgain();
void ShowAIChatPanelIgnoringErrors(bool Shown);
void SetAIEditorFocus();
