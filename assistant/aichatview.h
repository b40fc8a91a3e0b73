#pragma once
// What the assistant's request, queue and answer code shows in the AI Chat panel. The panel
// (TpnAIChat) is the one implementation in the program; AIChatPanel is null while no panel
// exists, and every caller checks it. Tests put a recording view of their own in its place.
// User-interface thread only.
#include <QString>
#include <QStringList>

class TAIChatView {
public:
    virtual ~TAIChatView();

    // A question of the user; Editable lets the page offer to edit and resend it.
    virtual void AddAIChatQuestion(const QString& Text, bool Editable) = 0;
    // The code a question was asked about.
    virtual void AddAIChatCode(const QString& Code) = 0;
    // An answer of the model (Markdown, with the special tags), rendered by the panel; the
    // file-edit tags it holds are carried out first.
    virtual void AddAIChatResponse(const QString& Answer) = 0;
    virtual void AddAIChatThought(const QString& Text) = 0;
    // An error box (HTML-escaped text), without and with the compression button.
    virtual void AddAIChatError(const QString& Text) = 0;
    virtual void AddAIChatErrorWithCompressionButton(const QString& Text) = 0;
    // The tools status line of the current settings and engine.
    virtual void AddToolsStatus() = 0;
    // Display names joined by "|"; one display name.
    virtual void AddAISentFiles(const QString& FileNames) = 0;
    virtual void SendFileSentInfo(const QString& FileName) = 0;
    virtual void ClearAIChat() = 0;
    virtual void ShowAbortButton() = 0;
    virtual void SendGPT40Hint() = 0;
    virtual void ShowLongWarning(int UserMessageCount, bool Severe) = 0;
    virtual void StartHistoryRecording() = 0;
    virtual void StopHistoryRecording() = 0;
    virtual void BeginConversationSegment(const QString& SegmentType) = 0;
    virtual void EndConversationSegment() = 0;

    // Tool rounds. Until the program runs tool rounds, requests go without tool definitions, no
    // call arrives and no round is ever open.
    virtual void ProcessToolsRequest(const QString& RequestJson);
    virtual bool HasOpenRound() const;
    virtual bool RoundHasRunningSlots() const;
    virtual void CancelRoundSilently(const QString& Why);
    virtual void ReplyInsteadOfRound(const QString& Prompt, const QString& ShownPrompt, int Action,
                                     const QStringList& Files, bool FromDialog, bool DenyPending);

    // The tokens the last answer took in and gave out, as the endpoint counted them.
    virtual void ShowUsage(qint64 PromptTokens, qint64 CompletionTokens);
};

// The panel, null while it does not exist.
extern TAIChatView* AIChatPanel;
