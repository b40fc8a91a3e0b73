#pragma once
// The AI Chat panel: the dockable form in which the user talks to the AI assistant. Its whole
// area is the chat page scripts/aichat/chat.htm beside the program; the panel draws nothing of
// the conversation itself. It is the host side of the page's protocol: named messages with one
// text argument to the page ("sendnowait", handled by the page's Larkwell_OnData), and JSON
// commands from the page on the channel "Webkit GPT Channel". Besides it keeps the messages
// posted before the page can take them, records what it shows into the conversation's display
// history and replays it when the page is reloaded, drains the AI request queue, animates the
// busy mark in its dock panel's caption, and renders answers from Markdown before they go to
// the page (assistant/aichatrender.h). At most one panel exists: AIChatPanel while it does.
#include "assistant/aichatview.h"
#include "assistant/aitoolexec.h"
#include "assistant/aitoolround.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QToolBar;
class QToolButton;

// What the panel needs of its page: a browser showing it, or a recording stand-in in tests.
class TAIChatPage {
public:
    virtual ~TAIChatPage();
    // The widget that shows the page (none for a stand-in).
    virtual QWidget* Widget() { return nullptr; }
    // The page object exists and can be sent messages once it has loaded.
    virtual bool Exists() const = 0;
    // Loads (or reloads) the page from Url.
    virtual void Load(const QUrl& Url) = 0;
    // A named message to the page's Larkwell_OnData.
    virtual void SendMessage(const QString& Name, const QString& Data) = 0;
    // A script run in the page's main frame.
    virtual void RunScript(const QString& Script) = 0;

    // Set by the panel: the main frame has finished loading; the data of a page command; a
    // navigation the page must not make (the panel decides what to do with its address).
    std::function<void()> OnLoaded;
    std::function<void(const QString& Data)> OnCommand;
    std::function<void(const QUrl& Url, bool LinkClicked)> OnRefusedNavigation;
    // The page's process ended (a crash): the page is being made again.
    std::function<void()> OnPageLost;
};

// The page on the web engine, with the page bridge: only the chat page itself is shown; every
// other navigation is refused and handed to OnRefusedNavigation.
std::unique_ptr<TAIChatPage> MakeAIChatWebPage(QWidget* Parent);

// What the panel hands to the dialogs of the program. Unset, the panel does
// without: editing a question resends the page's text at once, Add Files does nothing, the
// follow-up focuses the chat's own input.
struct TAIChatPanelHooks {
    // The prompt dialog opened to edit a question; Continue takes the text and the files the
    // person submits.
    std::function<void(const QString& Text, int MessageIndex, const QStringList& Files,
                       std::function<void(const QString&, const QStringList&)> Continue)>
        EditPrompt;
    // The Add Files dialog with the suggested paths (checked) of the page's command.
    std::function<void(const QStringList& Suggested)> AddFiles;
    // The prompt dialog of a kind (100: a follow-up).
    std::function<void(int Kind)> ShowPromptDialog;
    // Whether the assistant is busy (IsAIBusy unless set).
    std::function<bool()> IsBusy;
};
TAIChatPanelHooks& AIChatPanelHooks();

class TpnAIChat : public QWidget, public TAIChatView, public TToolRoundHost {
    Q_OBJECT
public:
    // Page: the page transport; none makes the web engine's.
    explicit TpnAIChat(QWidget* Parent = nullptr, std::unique_ptr<TAIChatPage> Page = nullptr);
    ~TpnAIChat() override;

    // ---- what the request and answer code shows ----
    void AddAIChatQuestion(const QString& Text, bool Editable) override;
    void AddAIChatCode(const QString& Code) override;
    void AddAIChatResponse(const QString& Answer) override;
    void AddAIChatThought(const QString& Text) override;
    void AddAIChatError(const QString& Text) override;
    void AddAIChatErrorWithCompressionButton(const QString& Text) override;
    void AddToolsStatus() override;
    void AddAISentFiles(const QString& FileNames) override;
    void SendFileSentInfo(const QString& FileName) override;
    void ClearAIChat() override;
    void ShowUsage(qint64 PromptTokens, qint64 CompletionTokens) override;
    void ShowAbortButton() override;
    void SendGPT40Hint() override;
    void ShowLongWarning(int UserMessageCount, bool Severe) override;
    void StartHistoryRecording() override;
    void StopHistoryRecording() override;
    void BeginConversationSegment(const QString& SegmentType) override;
    void EndConversationSegment() override;

    // ---- the tool round ----
    // Opens a round from the model's calls (a JSON array); a text that is not one goes back to
    // the model as a request error.
    void ProcessToolsRequest(const QString& RequestJson) override;
    bool HasOpenRound() const override;
    bool RoundHasRunningSlots() const override;
    void CancelRoundSilently(const QString& Why) override;
    // A new request of the user taken into the open round as its reply (DenyPending: the calls
    // still waiting are denied).
    void ReplyInsteadOfRound(const QString& Prompt, const QString& ShownPrompt, int Action,
                             const QStringList& Files, bool FromDialog, bool DenyPending) override;
    // A button of a card: the action for the slot ToolCallId of the round RoundId (empty: any).
    void HandleRoundAction(const QString& Action, const QString& RoundId,
                           const QString& ToolCallId);
    void AbortRound();
    void FinishSlot(int Generation, const QString& ToolCallId, const QStringList& Files,
                    const QString& DisplayStatus, bool IsError, const QString& Content,
                    const QString& FunctionName) override;
    void SetSlotResult(int Generation, const QString& ToolCallId, TToolSlotState State,
                       const QStringList& Files, const QString& DisplayStatus,
                       const QString& ResultJson) override;
    // Sends the results and the reply of a round whose slots are all final (the 100 ms tick).
    void SubmitResolvedRound();
    void ExecuteToolAction(const QString& Action, const QString& CommandJson);
    int RoundGeneration() const override;
    bool RoundHasSlot(const QString& ToolCallId) const override;
    std::vector<TDeferredToolAction>& DeferredToolActions() override;
    QObject* RoundContext() override;
    // The open round, null without one.
    const TToolRound* Round() const { return FRound.get(); }

    // The answer so far (Markdown) and the reasoning so far, while the answer streams in.
    void UpdatePartialResponse(const QString& Answer);
    void UpdatePartialThought(const QString& Text);
    void SendFileValidationResult(const QString& FileNames);
    void SendSelectionStatus(bool HasSelection);
    // The document window's selection or caret changed: the page hears of it when whether text
    // is selected changed.
    void SelectionUpdated();
    void InitializeHomePanel();
    void SendTranslations();
    // Text is the question as it was asked; Edited, when the page's own editor changed it, the
    // text that goes instead (the prompt dialog, when there is one, gets Text to edit).
    void EditAIMessage(const QString& Text, int MessageIndex, const QString& FilesStr,
                       const QString& Edited = QString());
    void RestoreConversationHistory();
    // The colours and font of the editor's styles as CSS variables, one script.
    void SendEditorStyles();
    // Focuses the page's input box; before the page has loaded, the page's view, and the box
    // once the page is there.
    void FocusInput();
    // What a panel command and the keyboard's walk through the panels give the focus to: the
    // input box (see TToolPanels::FocusPanel).
    Q_INVOKABLE void FocusFirstControl() { FocusInput(); }

    // ---- the page ----
    // A message to the page: recorded when history recording is on and the message is one that
    // is recorded, sent at once when the page can take it, else kept until it can.
    void PostPageMessage(const QString& Name, const QString& Data);
    // A page command (the JSON text the page sent), run on the user-interface thread.
    void ExecutePageCommand(const QString& Data);
    void PageLoaded();
    // The page went (its process ended): what was queued for it is dropped and it loads again,
    // where the conversation comes back by the replay.
    void PageLost();
    // The two timers' work: the waiting messages; the queue and the busy mark.
    void BrowserMessageTimerTimer();
    void AIRequestQueueTimerTimer();
    void UpdateBusyCaption();
    // The tools status line of the current settings and engine.
    static QString ToolsStatusText();
    // The home screen's data ("title", "buttons", "models").
    QJsonObject HomePanelData() const;

    bool CanPreview() const { return FCanPreview; }
    int QueuedMessageCount() const { return int(FMsgQueue.size()); }
    TAIChatPage* Page() const { return FPage.get(); }
    const QString& DefaultUrl() const { return FDefaultUrl; }
    // The caption the busy mark animates: the dock panel's, or the panel's own title without one.
    QString Caption() const;
    void SetCaption(const QString& Value);

    // The toolbar buttons and the hidden label whose caption names the model list.
    QToolBar* Toolbar = nullptr;
    QToolButton* btnAsk = nullptr;
    QToolButton* btnWrite = nullptr;
    QToolButton* btnModify = nullptr;
    QToolButton* btnCheck = nullptr;
    QToolButton* btnExplain = nullptr;
    QToolButton* btnSimplify = nullptr;
    QToolButton* btnComments = nullptr;
    QToolButton* btnHistory = nullptr;
    QLabel* lbSelectAiModel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TQueuedMessage {
        QString Name;
        QString Data;
        bool Recorded = false;
    };
    void DeliverNow(const QString& Name, const QString& Data);
    void ProcessResponseTags(const QString& Answer);
    void RefusedNavigation(const QUrl& Url, bool LinkClicked);
    void AddFilesCommand(const QString& Text);
    void Abort();
    // The page's New Chat button: what runs stops, the conversation is kept in the history and
    // the chat starts over at the home screen.
    void NewChat();
    void ValidateFilePaths(const QString& Text);
    void ToolbarCommand(const QString& Name);
    void EngineChoice(const QString& Name);
    void SendMessageCommand(const QString& Text);
    QList<QToolButton*> ToolbarButtons() const;
    // A message straight to the page, unrecorded, only when the page can take it now.
    void SendDirectly(const QString& Name, const QString& Data);
    void StartToolRound(const nlohmann::ordered_json& Calls);
    void AllowSlot(int Index, const QString& Action);
    void DenySlot(int Index, const QString& Reason, const QStringList& Files, const QString& Status,
                  TToolSlotState State);
    void StopSlot(int Index);
    void OpenDenyMessagePrompt(const QStringList& Ids);
    void DenyWithMessage(const QStringList& Ids, const QString& Text, const QStringList& Files);
    void FoldFilesIntoReply(QString& Text, QStringList& Files);
    void CloseRound(const QString& Reason, const QString& Why);
    void DiscardRound();
    void UpdateRoundSubmitPending();
    void SendRoundShow(bool Direct);
    void SendRoundUpdate(int Index);
    void SendRoundClose(const QString& Reason);

    std::unique_ptr<TAIChatPage> FPage;
    QString FDefaultFile = QStringLiteral("chat.htm");
    QString FDefaultUrl;
    bool FCanPreview = false;
    bool FFocusInputOnLoad = false; // FocusInput came before the page had loaded
    bool FLoadAsked = false;
    std::vector<TQueuedMessage> FMsgQueue;
    bool SelectionSent = false;
    bool LastSelectionSentStatus = false;
    bool FBusyCaptionOn = false;
    QString FBusyCaptionBase;
    int FBusyCaptionTick = 0;
    int FBusyIdleTicks = 0;
    bool FHistoryLoadedOnce = false;
    QTimer BrowserMessageTimer;
    QTimer AIRequestQueueTimer;
    std::unique_ptr<TToolRound> FRound;
    int FRoundGeneration = 0;
    bool FRoundSubmitPending = false;
    std::vector<TDeferredToolAction> FDeferredToolActions;
};

// Whether Name is one of the engines the list offers: a whole line of the list text, not a
// part of one.
bool IsListedAIEngine(const QString& Name, const QString& ListText);
