/*
 * Runs the AI chat panel, which is a toolbar above a web page that shows the conversation. Output
 * goes to the page as named messages through PostPageMessage, which records them for a later
 * replay and delivers them, or queues them until the page has loaded. Input comes back as JSON
 * commands that reach ExecutePageCommand on a later turn of the event loop. One timer empties the
 * message queue; the other moves the tool round and the request queue on and animates the caption.
 * FCanPreview decides between delivery and queueing: it goes up in PageLoaded and down whenever
 * the page is lost or loaded again, after which the recorded history is replayed.
 */
#include "assistant/aichatpanel.h"

#include "assistant/aianswer.h"
#include "assistant/aichathooks.h"
#include "assistant/aichatrender.h"
#include "assistant/aicodepreview.h"
#include "assistant/aicontentsearch.h"
#include "assistant/aidiffedit.h"
#include "assistant/aiengines.h"
#include "assistant/aiidetools.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "commands/dataactions.h"
#include "commands/preferenceservices.h"
#include "commands/viewcommands.h"
#include "documents/activeeditor.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyedittypes.h"
#include "foundation/sysprocs.h"
#include "language/colorvalue.h"
#include "platform/userinterface.h"
#include "search/projectfolder.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "webbridge/hostedpage.h"
#include "webbridge/pagebridge.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

Q_LOGGING_CATEGORY(lcChat, "corvel.ai.chat")

const QString ChatChannel = QStringLiteral("Webkit GPT Channel");

// The messages that are never written to the display history.
bool IsUnrecordedMessage(const QString& Name) {
    // PostPageMessage records any name that is not in this list while recording is on, so a new
    // message that only describes a passing state must be added here or it comes back in the
    // replay. The translations, for example, are sent afresh on each page load.
    static const QStringList names = {QStringLiteral("home_init"),
                                      QStringLiteral("set_translations"),
                                      QStringLiteral("show_abort_button"),
                                      QStringLiteral("show_long_warning"),
                                      QStringLiteral("set_restoring"),
                                      QStringLiteral("add_error"),
                                      QStringLiteral("add_error_with_compression"),
                                      QStringLiteral("round_update"),
                                      QStringLiteral("set_usage")};
    return names.contains(Name);
}

// Goes along with the clear message, so that the emptied page is told which theme to use.
QString DarkFlag() {
    return DarkInterfaceActive ? QStringLiteral("1") : QStringLiteral("0");
}

// True once the application object is being destroyed. The timers and the queued page callbacks
// test it because the page and the shared history may no longer be usable by then.
bool ApplicationClosing() {
    return QCoreApplication::closingDown();
}

void Inform(const QString& Text) {
    ShowInformationMessage(AppTitle, Text);
}

QString GPT5MiniHint() {
    return AIChatTr("Switch to GPT 5 mini for much faster and only a little bit less accurate "
                    "results.");
}

// The engine descriptions of the home screen, as "name=description" pairs joined with "|".
const QString AIModelDescriptions = QStringLiteral(
    "ChatGPT 3.5=Obsolete|"
    "OpenAI GPT-4o mini=Good for quick info. Very fast. Very cheap.|"
    "OpenAI GPT-4o=Good for various tasks. Fast. Expensive.|"
    "OpenAI GPT-5=Strong general-purpose model, but superseded by newer models.|"
    "OpenAI GPT-5 mini=Great for quick tasks and coding. Very fast.|"
    "OpenAI GPT Astra=Best for the hardest coding, reasoning and agentic tasks. Extremely "
    "expensive.|"
    "OpenAI GPT Sol=Excellent for complex coding, reasoning and professional tasks. Expensive.|"
    "OpenAI GPT Terra=Balanced for coding and everyday complex tasks. Fast and affordable.|"
    "OpenAI GPT Luna=Fast and very affordable for high-volume tasks and coding.|"
    "OpenAI GPT-4.1=Good for various tasks and coding. Fast. Expensive.|"
    "OpenAI GPT-4.1 mini=Good for quick info and tasks. Very fast.|"
    "OpenAI o3-mini=Good for coding tasks.|"
    "OpenAI o4-mini=Good for coding tasks.|"
    "OpenAI o3-mini-high=Great for coding tasks.|"
    "OpenAI o4-mini-high=Great for coding tasks.|"
    "Claude Opus thinking=Top-tier for complex coding, reasoning and planning. Very expensive.|"
    "Claude Opus=Excellent for coding tasks. Very expensive.|"
    "Claude Fable=Best for the hardest coding, reasoning and long-running tasks. Extremely "
    "expensive.|"
    "Claude Sonnet=Strong for coding and complex tasks. Good balance of quality and cost.|"
    "Claude Sonnet thinking=Very strong for difficult coding and reasoning tasks. Good balance "
    "of quality and cost.|"
    "Claude Haiku=Fast and economical for simple tasks, quick answers and light coding.|"
    "DeepSeek-R1 on AWS=Great for coding tasks.|"
    "Google Gemini 2.5 Pro=Great for coding tasks.|"
    "Google Gemini 3 Pro=Excellent for complex tasks, coding and general-purpose work.|"
    "Google Gemini 3 Flash=Strong, fast model for coding, reasoning and agentic tasks. "
    "Affordable.");

// Compares the whole name without regard to case and cuts at the first equals sign, so a
// description may contain one but no vertical bar. "openai o3-mini" gives "Good for coding
// tasks."; a name that is not in the table gives an empty text.
QString ModelDescription(const QString& Name) {
    for (const QString& pair : AIModelDescriptions.split(u'|')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0 && pair.left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1);
    }
    return QString();
}

// Accepts the three usual line ends; the two-character one stands first in the pattern so that it
// counts as one break. Lines are trimmed and blank ones dropped: "A", an empty line and " B " give
// "A" and "B".
QStringList EngineListLines(const QString& ListText) {
    QStringList lines;
    for (const QString& line :
         ListText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// The chat page on the web engine. Only the page's own address loads in it.
class TAIChatWebPage : public TAIChatPage {
public:
    // The callbacks handed to the hosted page look up this object's own On... members at the time
    // of the call. The panel can therefore set them after construction, and clear them again in
    // its destructor, without touching the web page.
    explicit TAIChatWebPage(QWidget* Parent) {
        FView = new QWebEngineView(Parent);
        FView->setContextMenuPolicy(Qt::NoContextMenu);
        FWebPage = new THostedPage(ChatChannel, FView);
        FView->setPage(FWebPage);
        FWebPage->OnRefusedNavigation = [this](const QUrl& Url, bool Clicked) {
            if (OnRefusedNavigation)
                OnRefusedNavigation(Url, Clicked);
        };
        FWebPage->OnChannelMessage = [this](const QString& Data) {
            if (OnCommand)
                OnCommand(Data);
        };
        FWebPage->OnRendererGone = [this](QWebEnginePage::RenderProcessTerminationStatus Status,
                                          int) {
            // A renderer that ended normally is not reported as lost, since the report makes the
            // panel load the page again.
            if (Status != QWebEnginePage::NormalTerminationStatus && OnPageLost)
                OnPageLost();
        };
        // Only a successful load is passed on. After a failed one the panel never sets FCanPreview
        // for it, and messages go on collecting in the queue.
        QObject::connect(FView, &QWebEngineView::loadFinished, FView, [this](bool Ok) {
            if (Ok && OnLoaded)
                OnLoaded();
        });
    }
    QWidget* Widget() override { return FView; }
    // The view belongs to its parent widget and may be destroyed before this object; the QPointer
    // turns null then. FWebPage is a plain pointer without that protection, so the message paths
    // ask this first.
    bool Exists() const override { return FView != nullptr; }
    void Load(const QUrl& Url) override { FWebPage->LoadOwn(Url); }
    void SendMessage(const QString& Name, const QString& Data) override {
        FWebPage->Bridge()->SendNoWait(Name, Data);
    }
    void RunScript(const QString& Script) override { FWebPage->runJavaScript(Script); }

private:
    QPointer<QWebEngineView> FView;
    THostedPage* FWebPage = nullptr;
};

} // namespace

TAIChatPage::~TAIChatPage() = default;

std::unique_ptr<TAIChatPage> MakeAIChatWebPage(QWidget* Parent) {
    return std::make_unique<TAIChatWebPage>(Parent);
}

TAIChatPanelHooks& AIChatPanelHooks() {
    // One set of hooks for the whole program, made on the first call. The users here fetch it at
    // the moment of use, so a hook set later takes effect from then on.
    static TAIChatPanelHooks hooks;
    return hooks;
}

bool IsListedAIEngine(const QString& Name, const QString& ListText) {
    // Compares whole trimmed lines, case included. A part of an engine's name or an empty name is
    // not listed.
    return !Name.isEmpty() && EngineListLines(ListText).contains(Name);
}

// ---- creation ----------------------------------------------------------------------------------

TpnAIChat::TpnAIChat(QWidget* Parent, std::unique_ptr<TAIChatPage> Page) : QWidget(Parent) {
    // Builds the toolbar and the page, connects the page's callbacks and the timers, and then
    // makes this panel the one the program talks to. A page passed in is used as it is; with none,
    // the web engine page is made.
    setObjectName(QStringLiteral("pnAIChat"));
    setWindowTitle(QStringLiteral("AI Chat"));
    FDefaultUrl =
        QUrl::fromLocalFile(
            QDir(ProgramFolder()).filePath(QStringLiteral("scripts/aichat/") + FDefaultFile))
            .toString();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setIconSize(QSize(16, 16));
    layout->addWidget(Toolbar);
    // The object names are more than labels: HomePanelData sends them to the page as the command
    // of each home screen button, and ToolbarCommand finds the button again by the same name. A
    // renamed button must keep the two in step.
    const struct {
        QToolButton** Button;
        const char* Name;
        const char* Action;
        bool SeparatorBefore;
    } buttons[] = {{&btnAsk, "btnAsk", "ActAIAsk", false},
                   {&btnWrite, "btnWrite", "ActAIWrite", false},
                   {&btnModify, "btnModify", "ActAIModify", false},
                   {&btnCheck, "btnCheck", "ActAICheck", true},
                   {&btnExplain, "btnExplain", "ActAIExplain", false},
                   {&btnSimplify, "btnSimplify", "ActAISimplify", false},
                   {&btnComments, "btnComments", "ActAIComments", false},
                   {&btnHistory, "btnHistory", "ActAILoadChat", true}};
    for (const auto& b : buttons) {
        if (b.SeparatorBefore)
            Toolbar->addSeparator();
        auto* button = new QToolButton(Toolbar);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        QAction* action =
            DataActions() ? DataActions()->Action(QString::fromLatin1(b.Action)) : nullptr;
        if (action)
            button->setDefaultAction(action);
        else {
            // Without the action the button still shows a caption, taken from the action's name
            // without its first five characters: "ActAIAsk" becomes "Ask". It is disabled because
            // there is nothing to run.
            button->setText(QString::fromLatin1(b.Action).mid(5));
            button->setEnabled(false);
        }
        Toolbar->addWidget(button);
        *b.Button = button;
    }
    // Hidden and placed in no layout; it only holds the translated text that SendTranslations
    // reads for the key translate_select_ai_model.
    lbSelectAiModel = new QLabel(AIChatTr("Select AI Model"), this);
    lbSelectAiModel->setObjectName(QStringLiteral("lbSelectAiModel"));
    lbSelectAiModel->setVisible(false);

    FPage = Page ? std::move(Page) : MakeAIChatWebPage(this);
    if (QWidget* view = FPage->Widget())
        layout->addWidget(view, 1);
    else
        layout->addStretch(1);
    // The page's callbacks below only queue a call. A command can open a modal preview or load the
    // page again, which should not happen inside the page's own callback. The guarded pointer
    // turns null when the panel is destroyed, so a call that comes too late does nothing.
    QPointer<TpnAIChat> self(this);
    FPage->OnLoaded = [self] {
        // The page's load end is taken up on the user-interface thread's next turn, and only by
        // the panel that is still the program's.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && AIChatPanel == self.data() && !ApplicationClosing())
                    self->PageLoaded();
            },
            Qt::QueuedConnection);
    };
    FPage->OnCommand = [self](const QString& Data) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, Data] {
                if (self)
                    self->ExecutePageCommand(Data);
            },
            Qt::QueuedConnection);
    };
    FPage->OnRefusedNavigation = [self](const QUrl& Url, bool LinkClicked) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, Url, LinkClicked] {
                if (self)
                    self->RefusedNavigation(Url, LinkClicked);
            },
            Qt::QueuedConnection);
    };

    // Done before the first answer can be rendered with highlighted code.
    PrepareChatHighlighters();
    FPage->OnPageLost = [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && !ApplicationClosing())
                    self->PageLost();
            },
            Qt::QueuedConnection);
    };
    connect(&BrowserMessageTimer, &QTimer::timeout, this, &TpnAIChat::BrowserMessageTimerTimer);
    connect(&AIRequestQueueTimer, &QTimer::timeout, this, &TpnAIChat::AIRequestQueueTimerTimer);
    BrowserMessageTimer.setInterval(50);
    // UpdateBusyCaption counts the ticks of this timer: a caption frame lasts 3 ticks, about 300
    // ms, and the busy mark goes away after 5 idle ticks, about half a second. Another interval
    // changes both.
    AIRequestQueueTimer.setInterval(100);
    BrowserMessageTimer.start();
    AIRequestQueueTimer.start();

    // The panel made last becomes the program's, and the three callbacks below are replaced along
    // with the pointer. The destructor takes them back only while the pointer still names this
    // panel.
    AIChatPanel = this;
    OnRestoreConversationHistory = [self] {
        if (self)
            self->RestoreConversationHistory();
    };
    OnChatPartialResponse = [self](const QString& Text) {
        if (self)
            self->UpdatePartialResponse(Text);
    };
    OnChatPartialThought = [self](const QString& Text) {
        if (self)
            self->UpdatePartialThought(Text);
    };
    // Without a show (a panel made for a test, or docked hidden) the page still loads once the
    // panel is shown; a stand-in page is loaded at once.
    if (!FPage->Widget()) {
        // Marked as asked, so that a later showEvent does not load the page a second time.
        FLoadAsked = true;
        FPage->Load(QUrl(FDefaultUrl));
    }
}

TpnAIChat::~TpnAIChat() {
    FMsgQueue.clear();
    // If another panel has taken over meanwhile, the pointer and the callbacks belong to that one
    // and must stay.
    if (AIChatPanel == this) {
        AIChatPanel = nullptr;
        OnRestoreConversationHistory = nullptr;
        OnChatPartialResponse = nullptr;
        OnChatPartialThought = nullptr;
    }
    ClearAIRequestQueue();
    BrowserMessageTimer.stop();
    AIRequestQueueTimer.stop();
    // The page is a member and outlives this body for a moment. It is cut off first, so that
    // whatever it still reports is not queued for a panel that is going away.
    if (FPage) {
        FPage->OnLoaded = nullptr;
        FPage->OnCommand = nullptr;
        FPage->OnRefusedNavigation = nullptr;
        FPage->OnPageLost = nullptr;
    }
}

void TpnAIChat::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The page is loaded on the first show only. Hiding the panel and showing it again keeps the
    // page and what it displays.
    if (!FLoadAsked) {
        FLoadAsked = true;
        FPage->Load(QUrl(FDefaultUrl));
    }
}

// ---- the page ----------------------------------------------------------------------------------

void TpnAIChat::DeliverNow(const QString& Name, const QString& Data) {
    // Neither records nor queues. Callers must have checked FCanPreview and that the page exists,
    // as PostPageMessage, SendDirectly, the replay and the timer do.
    FPage->SendMessage(Name, Data);
}

// The ordinary way to the page. Recording comes first and does not depend on the page being ready,
// so a message that has to wait is already part of the history.
void TpnAIChat::PostPageMessage(const QString& Name, const QString& Data) {
    if (ApplicationClosing())
        return;
    bool recorded = false;
    TAIChatHistoryManager& history = AIChatHistoryManager();
    if (history.RecordingEnabled() && !IsUnrecordedMessage(Name)) {
        // The event is tied to the newest message of the model's conversation by its zero-based
        // index: with 4 messages it gets 3, and with none yet it gets -1.
        history.RecordDisplayEvent(Name, Data, history.GetCurrentAPIMessageCount() - 1);
        recorded = true;
    }
    // A queued message remembers whether it was recorded. On a reload PageLoaded throws out the
    // recorded ones, because the replay brings them back and they would otherwise appear twice.
    if (FCanPreview && FPage->Exists())
        DeliverNow(Name, Data);
    else
        FMsgQueue.push_back({Name, Data, recorded});
}

void TpnAIChat::PageLoaded() {
    // Must come first: FocusInput, the translations and the replay below reach the page at once
    // only while this is set. Otherwise FocusInput would just put its request off again.
    FCanPreview = true;
    // The panel was opened to type in: the box takes the keys once the page is there, unless
    // the person went elsewhere meanwhile.
    if (std::exchange(FFocusInputOnLoad, false)) {
        // The request has already been taken back by the exchange above, so a later reload of the
        // page does not pull the focus into the input box.
        const QWidget* focus = QApplication::focusWidget();
        if (QWidget* view = FPage->Widget();
            view && focus && (focus == view || view->isAncestorOf(focus)))
            FocusInput();
    }
    if (DarkInterfaceActive)
        FPage->RunScript(QStringLiteral(
            "try { $(\"body\").addClass(\"dark-mode\");$(\"html\").attr(\"data-color-scheme\", "
            "\"dark\"); } catch(e) {};"));
    // Goes straight to the page, since FCanPreview is set. Messages that were waiting follow with
    // the next tick of BrowserMessageTimer, after the translations.
    SendTranslations();
    // Only the panel's first load takes up the stored conversation. A later load, after a lost
    // renderer or a NeedsReload command, finds the history still in memory and replays that.
    if (!FHistoryLoadedOnce) {
        FHistoryLoadedOnce = true;
        PruneConversationFiles();
        RestoreCurrentConversation();
    } else if (AIChatHistoryManager().HasHistory()) {
        // What was recorded comes back through the replay; the rest is still to be shown.
        std::erase_if(FMsgQueue, [](const TQueuedMessage& M) { return M.Recorded; });
        RestoreConversationHistory();
    }
    // Asked again after the restore, because the first branch may or may not have brought a
    // conversation back. The home screen is for an empty chat only.
    if (!AIChatHistoryManager().HasHistory())
        InitializeHomePanel();
}

void TpnAIChat::PageLost() {
    // Messages posted from here on are queued until the new page has loaded. Of the dropped ones,
    // those that were recorded return with the replay in PageLoaded; the others were meant for the
    // page that is gone.
    FCanPreview = false;
    FMsgQueue.clear();
    FPage->Load(QUrl(FDefaultUrl));
}

// Rebuilds the page from the recorded events: it is cleared, told that a restore is running, given
// the events in order and told that the restore has ended. With an empty history nothing happens,
// and recording stays as it was.
void TpnAIChat::RestoreConversationHistory() {
    TAIChatHistoryManager& history = AIChatHistoryManager();
    if (!history.HasHistory())
        return;
    // Recording is off during the replay, so that nothing posted meanwhile enters the history a
    // second time.
    history.StopRecording();
    const QList<TAIChatDisplayEvent> events = history.GetDisplayEventsForReplay();
    // Without a loaded page nothing is sent, but recording is still switched on at the end.
    if (FCanPreview && FPage->Exists()) {
        DeliverNow(QStringLiteral("clear"), DarkFlag());
        DeliverNow(QStringLiteral("set_restoring"), QStringLiteral("1"));
        for (const TAIChatDisplayEvent& event : events) {
            QString data = event.Data;
            // The open round's own cards come back whole after the replay.
            if (FRound &&
                (event.Command == QLatin1String("round_show") ||
                 event.Command == QLatin1String("round_close")) &&
                QJsonDocument::fromJson(data.toUtf8())
                        .object()
                        .value(QStringLiteral("id"))
                        .toString() == FRound->Id)
                continue;
            // Replayed JSON objects are marked with dontSendResponse, to tell them from live
            // messages: {"id":"r1"} becomes {"dontSendResponse":true,"id":"r1"}. A mark that is
            // already there keeps its value. Data that is not a JSON object, such as an answer's
            // HTML, and the tools_request_command event go out unchanged.
            if (event.Command != QLatin1String("tools_request_command")) {
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &error);
                if (error.error == QJsonParseError::NoError && doc.isObject()) {
                    QJsonObject object = doc.object();
                    if (!object.contains(QStringLiteral("dontSendResponse"))) {
                        object.insert(QStringLiteral("dontSendResponse"), true);
                        data =
                            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
                    }
                }
            }
            DeliverNow(event.Command, data);
        }
        DeliverNow(QStringLiteral("set_restoring"), QStringLiteral("0"));
        // Comes after the end of the restore, so the open round's cards are not among the replayed
        // events; the loop above left its recorded ones out.
        if (FRound)
            SendRoundShow(true);
    }
    // Recording is on after a replay: the restored conversation goes on being recorded.
    history.StartRecording();
}

void TpnAIChat::BrowserMessageTimerTimer() {
    if (ApplicationClosing())
        return;
    if (!FCanPreview || !FPage->Exists())
        return;
    // The queue is taken over whole before the first delivery. A message posted while this loop
    // runs lands in the new queue or goes out directly, and cannot disturb the iteration.
    std::vector<TQueuedMessage> queued = std::exchange(FMsgQueue, {});
    for (const TQueuedMessage& message : queued)
        DeliverNow(message.Name, message.Data);
}

// For messages that matter only to the page as it is now: they are not recorded, and are dropped
// instead of queued when the page is not ready.
void TpnAIChat::SendDirectly(const QString& Name, const QString& Data) {
    if (FCanPreview && FPage->Exists())
        DeliverNow(Name, Data);
}

void TpnAIChat::AIRequestQueueTimerTimer() {
    // A round whose requests are all settled is handed on before the queue is looked at. The
    // caption comes last, so that it shows the state the two steps before it have left.
    SubmitResolvedRound();
    ProcessAIRequestQueue();
    UpdateBusyCaption();
}

QString TpnAIChat::Caption() const {
    // The title belongs to the nearest dock widget around the panel. A panel that is not docked
    // uses its own window title; SetCaption makes the same choice, so both work on the same text.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w))
            return dock->windowTitle();
    return windowTitle();
}

void TpnAIChat::SetCaption(const QString& Value) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->setWindowTitle(Value);
            return;
        }
    setWindowTitle(Value);
}

// Puts a turning clock sign before the caption while the AI is busy. The plain caption is
// remembered on the first busy tick and put back later; in between Caption() returns the decorated
// text, which is why HomePanelData uses FBusyCaptionBase then.
void TpnAIChat::UpdateBusyCaption() {
    const TAIChatPanelHooks& hooks = AIChatPanelHooks();
    const bool busy = hooks.IsBusy ? hooks.IsBusy() : IsAIBusy();
    if (busy) {
        FBusyIdleTicks = 0;
        if (!FBusyCaptionOn) {
            FBusyCaptionOn = true;
            FBusyCaptionTick = 0;
            FBusyCaptionBase = Caption();
        }
    } else if (FBusyCaptionOn) {
        // The sign goes only after five idle ticks in a row, and keeps turning until then. A short
        // gap between two requests, as between tool results and the next answer, therefore does
        // not make the caption flicker. A busy tick sets the count back to 0.
        if (++FBusyIdleTicks >= 5) {
            FBusyCaptionOn = false;
            SetCaption(FBusyCaptionBase);
            return;
        }
    }
    if (!FBusyCaptionOn)
        return;
    // The count goes up before it is used, so the first frame shows for ticks 1 and 2, the second
    // for 3 to 5, the third for 6 to 8 and the fourth for 9 to 11. Tick 12 gives 12 / 3 = 4, and 4
    // % 4 = 0 is the first frame again.
    ++FBusyCaptionTick;
    static const char16_t frames[] = {u'\u25F4', u'\u25F7', u'\u25F6', u'\u25F5'};
    const QString caption =
        QChar(frames[(FBusyCaptionTick / 3) % 4]) + QLatin1Char(' ') + FBusyCaptionBase;
    // The title is set only when the frame has changed, which is about every third tick.
    if (Caption() != caption)
        SetCaption(caption);
}

void TpnAIChat::RefusedNavigation(const QUrl& Url, bool LinkClicked) {
    const QString scheme = Url.scheme().toLower();
    // The page's own links to the web open in the browser; anything else only when the user
    // clicked it, and then OpenLinkAddress asks first.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || LinkClicked)
        OpenLinkAddress(Url.toString(), window());
}

// ---- the operations ----------------------------------------------------------------------------

void TpnAIChat::AddAIChatQuestion(const QString& Text, bool Editable) {
    PostPageMessage(
        Editable ? QStringLiteral("add_question") : QStringLiteral("add_question_readonly"), Text);
}

void TpnAIChat::AddAIChatCode(const QString& Code) {
    PostPageMessage(QStringLiteral("add_code"), Code);
}

// Carries out the file edits an answer asks for and, when they leave something to report to the
// model, queues that report as the next request. Answer must already be in its escaped form, as
// AddAIChatResponse prepares it.
void TpnAIChat::ProcessResponseTags(const QString& Answer) {
    if (RoundCancelledByUser) {
        qCDebug(lcChat) << "AI response tags skipped: round was cancelled by user";
        return;
    }
    QString prompt;
    QString shown;
    bool anyDone = false;
    // Stays set while the edits are worked through, which can include a review by the person. Tool
    // calls allowed in that time are held back for RunDeferredToolActions, so the flag has to be
    // down again before that call.
    AIResponseTagsBusy = true;
    try {
        ProcessFileEditTags(Answer, prompt, shown, anyDone);
    } catch (...) {
        // A failure only loses the follow-up request. It must not leave this function, because the
        // busy flag still has to be cleared and the deferred tool calls still have to run.
        prompt.clear();
    }
    AIResponseTagsBusy = false;
    // Tool calls allowed while the tags' changes were reviewed run now.
    RunDeferredToolActions(*this);
    // The cancel mark is tested again, since the person may have aborted while the changes were
    // being reviewed. The report goes to the front of the queue and continues the last
    // conversation, so it reaches the model before other waiting requests.
    if (!prompt.isEmpty() && !RoundCancelledByUser)
        EnqueueAIRequestFirst(prompt, shown, 100, TPromptMetaAnalysisResult(), true, false, false,
                              {}, {}, ahmContinueLast);
}

void TpnAIChat::AddAIChatResponse(const QString& Answer) {
    // The tags are looked for in their escaped form; an answer that holds them raw is escaped
    // for the scan.
    QString scanned = Answer;
    // Only an answer with raw tags is escaped, which turns "<apply_diff_content" into
    // "&lt;apply_diff_content". Escaping one that is already escaped would make "&amp;lt;" of it,
    // and the scan would miss the tag. The display below uses the untouched answer.
    if (Answer.contains(QLatin1String("<write_to_ide_file_content")) ||
        Answer.contains(QLatin1String("<apply_diff_content")))
        scanned = Answer.toHtmlEscaped();
    if (HasFileEditTags(scanned))
        ProcessResponseTags(scanned);
    // Sent again with each answer, because the colours and the font depend on the active editor,
    // which may have changed since the last one.
    SendEditorStyles();
    PostPageMessage(QStringLiteral("add_response"), RenderChatAnswer(Answer));
}

void TpnAIChat::UpdatePartialResponse(const QString& Answer) {
    PostPageMessage(QStringLiteral("add_partial_response"), RenderChatAnswer(Answer));
}

void TpnAIChat::UpdatePartialThought(const QString& Text) {
    PostPageMessage(QStringLiteral("add_partial_thought"), Text);
}

void TpnAIChat::AddAIChatThought(const QString& Text) {
    PostPageMessage(QStringLiteral("add_thought"), Text);
}

void TpnAIChat::AddAIChatError(const QString& Text) {
    PostPageMessage(QStringLiteral("add_error"), Text);
}

void TpnAIChat::AddAIChatErrorWithCompressionButton(const QString& Text) {
    PostPageMessage(QStringLiteral("add_error_with_compression"), Text);
}

// The first reason that applies wins: tools switched off or without any permission, then an engine
// that cannot use them, then the permitted groups. With reading and searching above 0 and the
// other two at 0, the line is "Tools: Read, Search".
QString TpnAIChat::ToolsStatusText() {
    const int read = AppSettings.AIToolsReadPermission;
    const int write = AppSettings.AIToolsWritePermission;
    const int search = AppSettings.AIToolsSearchPermission;
    const int browse = AppSettings.AIToolsBrowsePermission;
    if (!AppSettings.AIEnableTools || (read == 0 && write == 0 && search == 0 && browse == 0))
        return QStringLiteral("All tools disabled");
    if (!EngineSupportsTools(AppSettings.AIEngine))
        return AIChatTr("Tools not supported by this engine");
    QStringList groups;
    if (read > 0)
        groups << AIChatTr("Read");
    if (write > 0)
        groups << AIChatTr("Write");
    if (search > 0)
        groups << AIChatTr("Search");
    if (browse > 0)
        groups << AIChatTr("Browse");
    return AIChatTr("Tools:") + QLatin1Char(' ') + groups.join(QStringLiteral(", "));
}

void TpnAIChat::AddToolsStatus() {
    const QString line = ToolsStatusText();
    if (!line.isEmpty())
        PostPageMessage(QStringLiteral("add_tools_status"), line);
}

void TpnAIChat::AddAISentFiles(const QString& FileNames) {
    PostPageMessage(QStringLiteral("add_sent_files"), FileNames);
}

void TpnAIChat::SendFileSentInfo(const QString& FileName) {
    PostPageMessage(QStringLiteral("file_sent"), FileName);
}

void TpnAIChat::SendFileValidationResult(const QString& FileNames) {
    PostPageMessage(QStringLiteral("file_validation_result"), FileNames);
}

void TpnAIChat::ClearAIChat() {
    FMsgQueue.clear();
    CancelRoundSilently(QStringLiteral("clear"));
    TAIChatHistoryManager& history = AIChatHistoryManager();
    // The conversation is saved while its history and its current file name are still there, and
    // after the open round was cancelled. Both are cleared only afterwards; the other way round
    // there would be nothing left to save.
    if (history.HasHistory())
        SaveCurrentConversation();
    CancelAllToolSearches();
    history.Clear();
    AppSettings.AICurrentConversationFile.clear();
    SaveCurrentConversationFile();
    PostPageMessage(QStringLiteral("clear"), DarkFlag());
}

void TpnAIChat::ShowUsage(qint64 PromptTokens, qint64 CompletionTokens) {
    // The two counts travel as one text: 1200 and 350 tokens become "1200|350".
    PostPageMessage(QStringLiteral("set_usage"),
                    QString::number(PromptTokens) + u'|' + QString::number(CompletionTokens));
}

void TpnAIChat::ShowAbortButton() {
    PostPageMessage(QStringLiteral("show_abort_button"),
                    AppSettings.AIEngine == QLatin1String("OpenAI GPT-4o")
                        ? QStringLiteral("20|") + GPT5MiniHint()
                        : QString());
}

void TpnAIChat::SendGPT40Hint() {
    const QString& engine = AppSettings.AIEngine;
    if (engine == QLatin1String("OpenAI GPT-4o") ||
        engine == QLatin1String("OpenAI o3-mini-high") ||
        engine == QLatin1String("OpenAI o4-mini-high"))
        PostPageMessage(QStringLiteral("add_timeout_hint"), QStringLiteral("20|") + GPT5MiniHint());
}

void TpnAIChat::ShowLongWarning(int UserMessageCount, bool Severe) {
    // The number of messages and the level are joined by a bar: 12 messages give "12|1", and
    // "12|2" when the warning is severe.
    PostPageMessage(QStringLiteral("show_long_warning"),
                    QString::number(UserMessageCount) +
                        (Severe ? QStringLiteral("|2") : QStringLiteral("|1")));
}

void TpnAIChat::SendSelectionStatus(bool HasSelection) {
    PostPageMessage(QStringLiteral("set_selection_status"),
                    HasSelection ? QStringLiteral("1") : QStringLiteral("0"));
}

// Tells the page only about changes, however often the selection moves. SelectionSent makes the
// first call send its status even when it equals the initial value of LastSelectionSentStatus.
// Without an open editor the answer is "no selection".
void TpnAIChat::SelectionUpdated() {
    TEasyEdit* editor = GetActiveEditor();
    const bool hasSelection = editor && editor->SelLength() > 0;
    if (!SelectionSent || hasSelection != LastSelectionSentStatus) {
        LastSelectionSentStatus = hasSelection;
        SelectionSent = true;
        SendSelectionStatus(hasSelection);
    }
}

void TpnAIChat::StartHistoryRecording() {
    AIChatHistoryManager().StartRecording();
}
void TpnAIChat::StopHistoryRecording() {
    AIChatHistoryManager().StopRecording();
}
void TpnAIChat::BeginConversationSegment(const QString& SegmentType) {
    AIChatHistoryManager().BeginSegment(SegmentType);
}
void TpnAIChat::EndConversationSegment() {
    AIChatHistoryManager().EndSegment();
}

QList<QToolButton*> TpnAIChat::ToolbarButtons() const {
    // HomePanelData offers the buttons to the page in this order, and ToolbarCommand accepts only
    // names found here.
    return {btnAsk,     btnWrite,    btnModify,   btnCheck,
            btnExplain, btnSimplify, btnComments, btnHistory};
}

// Gathers what the home screen shows: the title, one entry for each toolbar button and the engines
// to choose from. It is read afresh from the buttons and settings, so InitializeHomePanel can be
// called whenever the page needs it.
QJsonObject TpnAIChat::HomePanelData() const {
    QJsonArray buttons;
    for (QToolButton* button : ToolbarButtons()) {
        QString hint =
            button->defaultAction() ? button->defaultAction()->toolTip() : button->toolTip();
        // A hint may hold a short and a long text with a bar between them; the part after the
        // first bar is used. "Ask|Ask the AI" gives "Ask the AI", and a hint without a bar is
        // taken whole. An empty result falls back to the button's caption, whose accelerator mark
        // is removed below.
        const qsizetype bar = hint.indexOf(u'|');
        QString name = bar >= 0 ? hint.mid(bar + 1) : hint;
        if (name.isEmpty())
            name = button->text();
        name.remove(u'&');
        buttons.append(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("command"), button->objectName()}});
    }
    QJsonArray models;
    for (const QString& entry : EngineListLines(AIModelListText)) {
        // The coding agents are left out of the engine choice on the home screen;
        // SendMessageCommand hands messages to them instead of the request queue.
        if (entry == QLatin1String("Claude Code") || entry == QLatin1String("OpenAI Codex"))
            continue;
        // An engine sent to an endpoint of the person's own is that endpoint's model.
        const QString inUse = EndpointModelInUse(entry);
        // The page gets the plain name, not the list entry. When it sends a choice back,
        // EngineChoice passes the name through ThinkingEngineName before looking it up in the
        // list.
        QJsonObject model{
            {QStringLiteral("name"), PlainEngineName(entry)},
            {QStringLiteral("description"), inUse.isEmpty() ? ModelDescription(entry) : inUse}};
        if (entry == AppSettings.AIEngine)
            model.insert(QStringLiteral("selected"), 1);
        models.append(model);
    }
    // While the AI is busy the caption starts with the clock sign, so the remembered caption is
    // used for the title.
    QString title = FBusyCaptionOn ? FBusyCaptionBase : Caption();
    if (const QString inUse = EndpointModelInUse(AppSettings.AIEngine); !inUse.isEmpty())
        title += QStringLiteral(" - ") + inUse;
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("buttons"), buttons},
                       {QStringLiteral("models"), models}};
}

void TpnAIChat::InitializeHomePanel() {
    PostPageMessage(
        QStringLiteral("home_init"),
        QString::fromUtf8(QJsonDocument(HomePanelData()).toJson(QJsonDocument::Compact)));
}

void TpnAIChat::SendTranslations() {
    // The keys in this order; "%d" is filled in by the page.
    const std::pair<const char*, const char*> texts[] = {
        {"continue_conversation", "Continue conversation"},
        {"waiting_for_response", "Waiting for response..."},
        {"abort", "Abort"},
        {"conversation_getting_long",
         "The conversation is getting long. Start a new conversation to improve "
         "speed and reduce credit consumption."},
        {"conversation_very_long",
         "The conversation is very long. Every message now consumes a large "
         "amount of credits, and responses may become slower and less accurate. "
         "Use Summarize & Continue or start a new conversation."},
        {"add_source_code", "Add files"},
        {"translate_select_ai_model", nullptr},
        {"copy", "Copy"},
        {"insert", "Insert"},
        {"diff", "Diff"},
        {"open", "Open"},
        {"summarize_continue", "Summarize & Continue"},
        {"reason", "Reason:"},
        {"writing_file", "Writing file:"},
        {"applying_changes_to", "Applying changes to:"},
        {"error", "Error:"},
        {"already_exists", "already exists"},
        {"file_does_not_exist", "does not exist"},
        {"file_not_in_project", "is not in the current project or working directory"},
        {"file_successfully_written", "has been successfully written to disk"},
        {"file_successfully_updated", "has been successfully updated"},
        {"file_successfully_deleted", "has been successfully deleted"},
        {"task_status_finished", "Finished"},
        {"task_status_error", "Error"},
        {"task_status_stopped", "Stopped"},
        {"sending_results", "Sending results to the AI..."},
        {"waiting_for_decisions_header", "AI is waiting for %d decision(s)"},
        {"running_tools_header", "Running tools, %d of %d done"},
        {"reply_queued", "Your reply is queued"},
        {"allow", "Allow"},
        {"deny", "Deny"},
        {"deny_with_message", "Deny with message"},
        {"allow_all", "Allow all (%d)"},
        {"deny_all", "Deny all"},
        {"round_cancel", "Cancel"},
        {"reply", "Reply..."},
        {"stop", "Stop"},
        {"stopping", "Stopping..."},
        {"executing", "Executing..."},
        {"request_denied", "Request denied"},
        {"denied_replied_instead", "Denied, you replied instead"},
        {"error_invalid_params", "Error, invalid parameters"},
        {"stopped_partial", "Stopped, partial result"},
        {"cancelled", "Cancelled"},
        {"of_done", "%d of %d done"},
        {"preview_content", "Preview content"},
        {"show_changes", "Show changes"},
        {"hide", "Hide"},
        {"selected", "Selected:"},
        {"unresolved_note", "Session ended before the requests were answered"},
        {"thinking", "Thinking..."},
        {"thought", "Thought"},
        {"new_chat", "New Chat"},
        {"usage", "Last answer: %d tokens in, %d out"},
    };
    // An object with the keys in this order (QJsonObject would sort them).
    auto quoted = [](const QString& Text) {
        // Lets the JSON writer do the quoting and escaping of a single string: it writes an array
        // with that one text, and the brackets at both ends are cut off. A text a"b becomes
        // ["a\"b"] and then "a\"b".
        const QString array =
            QString::fromUtf8(QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact));
        return array.mid(1, array.size() - 2);
    };
    QString json = QStringLiteral("{");
    for (const auto& [key, english] : texts) {
        // More than the opening brace means that a pair has been written, so a comma stands
        // between pairs but not before the first.
        if (json.size() > 1)
            json += u',';
        // A key without an English text takes its translation from the hidden label;
        // translate_select_ai_model is the one such key in the table.
        json += quoted(QString::fromLatin1(key)) + u':' +
                quoted(english ? AIChatTr(english) : lbSelectAiModel->text());
    }
    json += u'}';
    PostPageMessage(QStringLiteral("set_translations"), json);
}

// Gives the page the editor's look as CSS variables, so that code in the chat is coloured like
// code in the editor. One script is put together for the four languages and the font, and is run
// once at the end.
void TpnAIChat::SendEditorStyles() {
    // The script first checks that the page still has its message receiver. If not, it sends the
    // NeedsReload command, on which ExecutePageCommand loads the page again.
    QString script = QStringLiteral(
        "if (window.Larkwell_OnData === undefined) { LarkwellData.Send(\"Webkit GPT Channel\", "
        "JSON.stringify({ command: \"NeedsReload\", text: \"\"})); }");
    auto set = [&script](const QString& Name, const QString& Value) {
        // Name and value are quoted as script strings, so no character in them can end the string
        // early. Both are filled in by one arg call, so a "%1" or "%2" inside a style's text is
        // not taken for a placeholder.
        script += QStringLiteral("document.documentElement.style.setProperty(%1, %2);")
                      .arg(TPageBridge::JsString(Name), TPageBridge::JsString(Value));
    };
    static const std::pair<const char*, const char*> languages[] = {{"html", "HTMLParser"},
                                                                    {"php", "PHPParser"},
                                                                    {"css", "CSSParser"},
                                                                    {"javascript", "JSParser"}};
    QString fontName = QStringLiteral("Liberation Mono");
    if (TDataMain* data = DataMain()) {
        for (const auto& [language, component] : languages) {
            // A language whose parser is missing is passed over, and the others are still sent.
            // The parser is set up by InitParserScript before its styles are read.
            TEasyEditorParser* parser = data->ParserByName(QString::fromLatin1(component));
            if (!parser)
                continue;
            data->InitParserScript(parser);
            const TEasyParserStyles& styles = parser->Styles();
            // A style whose background is the editor's own lets the chat's code background show:
            // the editor's is the active editor's, else the one most styles share.
            TEasyColor editorBackground = ColorNone;
            if (TEasyEdit* editor = GetActiveEditor())
                editorBackground = editor->Color();
            else {
                QHash<TEasyColor, int> counts;
                int best = 0;
                for (int i = 0; i < styles.Count(); ++i) {
                    const TEasyColor c = styles.GetItem(i)->Color();
                    // Counts each colour and keeps the one that first gets ahead. For the colours
                    // A, B, B, A the choice is A with 1, then B with 2; the last A also reaches 2,
                    // which is not more, so B stays. Styles without a colour are not counted.
                    if (c != ColorNone && ++counts[c] > best) {
                        best = counts[c];
                        editorBackground = c;
                    }
                }
            }
            for (int i = 0; i < styles.Count(); ++i) {
                const TEasyParserStyle* style = styles.GetItem(i);
                // A style's name becomes part of a CSS variable, so characters other than letters,
                // digits, "_" and "-" turn into "_". The style "Tag name" of the html parser
                // yields variables such as --html-Tag_name-text.
                QString name;
                for (const QChar c : style->Name())
                    name += c.isLetterOrNumber() || c == u'_' || c == u'-' ? c : QChar(u'_');
                const QString prefix =
                    QStringLiteral("--%1-%2-").arg(QString::fromLatin1(language), name);
                const TEasyFontStyles font = style->FontStyle();
                set(prefix + QStringLiteral("text"),
                    EasyToQColor(style->FontColor()).name(QColor::HexRgb));
                set(prefix + QStringLiteral("background"),
                    style->Color() == ColorNone || style->Color() == editorBackground
                        ? QStringLiteral("transparent")
                        : EasyToQColor(style->Color()).name(QColor::HexRgb));
                set(prefix + QStringLiteral("bold"),
                    font & fsBold ? QStringLiteral("bold") : QStringLiteral("normal"));
                set(prefix + QStringLiteral("italic"),
                    font & fsItalic ? QStringLiteral("italic") : QStringLiteral("normal"));
                set(prefix + QStringLiteral("underline"),
                    font & fsUnderline ? QStringLiteral("underline") : QStringLiteral("none"));
                set(prefix + QStringLiteral("strike"),
                    font & fsStrikeOut ? QStringLiteral("line-through") : QStringLiteral("none"));
            }
        }
        // The chat's code uses the active editor's font; with no editor open the name set above
        // stays.
        if (TEasyEdit* editor = GetActiveEditor())
            fontName = editor->font().family();
    }
    // The name goes in quoted, so any font name stays one value.
    set(QStringLiteral("--editor-font"),
        QLatin1Char('\'') + fontName + QStringLiteral("',monospace"));
    FPage->RunScript(QStringLiteral("try { ") + script + QStringLiteral("} catch(e) {}"));
}

void TpnAIChat::FocusInput() {
    // The focus has two halves: the script puts the cursor into the page's input box, and the call
    // below gives the view the keys. Before the page has loaded only the second is possible; the
    // first is noted for PageLoaded, which checks that the view still has the focus.
    if (FCanPreview)
        FPage->RunScript(QStringLiteral(
            "try { if (window.corvelChatFocusInput) corvelChatFocusInput(); } catch(e) {}"));
    else
        FFocusInputOnLoad = true;
    if (QWidget* view = FPage->Widget())
        view->setFocus(Qt::OtherFocusReason);
}

// Asks a former question again with a new text. Everything from that question on is dropped from
// the page and from the model's conversation, and the request then starts from there. The
// conversation as it was is saved first.
void TpnAIChat::EditAIMessage(const QString& Text, int MessageIndex, const QString& FilesStr,
                              const QString& Edited) {
    QStringList files = FilesStr.split(u'|');
    TSearchProject project;
    if (LoadCurrentProject(project) && !project.RootFolder.isEmpty()) {
        QString root = project.RootFolder;
        if (!root.endsWith(u'/'))
            root += u'/';
        // The page may name files relative to the project. An entry that is a file as it stands is
        // kept; otherwise the project root is put before it if that gives a file, so "src/a.cpp"
        // becomes "/home/p/src/a.cpp" for the root "/home/p". An entry that fits neither way stays
        // unchanged.
        for (QString& entry : files)
            if (!entry.isEmpty() && !QFileInfo(entry).isFile() && QFileInfo(root + entry).isFile())
                entry = root + entry;
    }
    files.removeAll(QString());
    QPointer<TpnAIChat> self(this);
    // Written as a callback because the EditPrompt hook may run it later, or not at all when the
    // person gives up. Nothing is changed before it runs, and it does nothing if the panel is gone
    // by then.
    auto proceed = [self, Text, MessageIndex](const QString& NewText, const QStringList& NewFiles) {
        if (!self)
            return;
        // An open tool round belongs to the part of the conversation that is about to be cut off,
        // so it is closed before the history is saved.
        if (self->HasOpenRound())
            self->CancelRoundSilently(QStringLiteral("message edited"));
        TAIChatHistoryManager& history = AIChatHistoryManager();
        if (history.HasHistory())
            SaveCurrentConversation();
        // Cleared only after the save, so the edited conversation goes on without the old one's
        // file name and with a start time of its own.
        AppSettings.AICurrentConversationFile.clear();
        SaveCurrentConversationFile();
        history.ResetConversationStartTime();
        self->PostPageMessage(QStringLiteral("clear_from_message"), QString::number(MessageIndex));
        // Index 0 is the first question: nothing before it remains, and the request opens a new
        // conversation. For a later question the messages before it are kept and the request
        // continues them.
        if (MessageIndex != 0) {
            SetConversation(TruncateConversationAtQuestion(Text, MessageIndex));
            SubmitAIRequest(NewText, NewText, 100, TPromptMetaAnalysisResult(), true, true, false,
                            NewFiles, {}, ahmContinueLast);
        } else {
            AIRequestWithMeta(NewText, NewText, 0, true, true, false, NewFiles, {},
                              ahmNewConversation);
        }
    };
    const TAIChatPanelHooks& hooks = AIChatPanelHooks();
    if (hooks.EditPrompt)
        hooks.EditPrompt(Text, MessageIndex, files, proceed);
    else
        proceed(Edited.isEmpty() ? Text : Edited, files);
}

// ---- page commands -----------------------------------------------------------------------------

void TpnAIChat::SendMessageCommand(const QString& Text) {
    const QString& engine = AppSettings.AIEngine;
    const bool codex = engine == QLatin1String("OpenAI Codex");
    const bool claude = engine == QLatin1String("Claude Code");
    // The coding agents work in a terminal window of their own. The message is handed over to
    // them, does not enter the request queue, and the chat shows only a note of where it went.
    if (codex || claude) {
        const TAIChatHooks& hooks = AIChatHooks();
        if (codex && hooks.LaunchCodexSession) {
            hooks.LaunchCodexSession(Text, {});
            AddAIChatResponse(QStringLiteral("Opened in the OpenAI Codex terminal window."));
        } else if (claude && hooks.LaunchClaudeCode) {
            hooks.LaunchClaudeCode(Text);
            AddAIChatResponse(QStringLiteral("Opened in the Claude Code terminal window."));
        } else {
            // The chat shows errors as HTML, so the engine name is escaped before it goes in.
            AddAIChatError(QStringLiteral("The coding agent %1 is not available.")
                               .arg(engine.toHtmlEscaped()));
        }
        return;
    }
    // Not from the prompt dialog: an error or an Abort leaves the message in the chat instead of
    // bringing back the dialog with whatever prompt it held last.
    EnqueueAIRequestFirst(Text, Text, 100, TPromptMetaAnalysisResult(), true, false, false, {}, {},
                          ahmContinueLast);
}

// Text may be a JSON object such as {"files":[{"path":"src/a.cpp"}]}, whose paths are suggested to
// the file dialog. An object without "files" does nothing, while text that is not an object calls
// the hook with no suggestions.
void TpnAIChat::AddFilesCommand(const QString& Text) {
    QStringList suggested;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8());
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        if (!object.contains(QStringLiteral("files")))
            return;
        for (const QJsonValue& file : object.value(QStringLiteral("files")).toArray())
            if (file.isObject()) {
                const QString path = file.toObject().value(QStringLiteral("path")).toString();
                if (!path.isEmpty())
                    suggested << path;
            }
    }
    if (const auto& hook = AIChatPanelHooks().AddFiles)
        hook(suggested);
}

void TpnAIChat::Abort() {
    // Set before anything is stopped, so that code still at work on an answer sees it:
    // ProcessResponseTags then queues no follow-up request.
    RoundCancelledByUser = true;
    CancelCurrentAIRequest();
    // Without this the next tick of AIRequestQueueTimer could start a waiting request right after
    // the running one was cancelled.
    ClearAIRequestQueue();
    CancelAllToolSearches();
    if (FRound)
        AbortRound();
}

void TpnAIChat::NewChat() {
    // Running work is stopped before the chat is cleared, so that the old conversation is saved in
    // its final state and no late request adds to the new one.
    Abort();
    ClearAIChat();
    // The next message starts a conversation of its own (system prompt, files sent again).
    SetConversation({});
    AIFilesSent.clear();
    InitializeHomePanel();
}

// Answers which of the names, separated by bars, are files of the project. The page gets an answer
// in each case, an empty one when no project with a root folder is loaded. Names are sent back
// exactly as they came, so that the page can match them.
void TpnAIChat::ValidateFilePaths(const QString& Text) {
    TSearchProject project;
    if (!LoadCurrentProject(project) || project.RootFolder.isEmpty()) {
        SendFileValidationResult(QString());
        return;
    }
    QString root = project.RootFolder;
    if (!root.endsWith(u'/'))
        root += u'/';
    QStringList kept;
    for (const QString& entry : Text.split(u'|')) {
        if (entry.isEmpty())
            continue;
        // A copy is normalised for the test: "\src\a.cpp" becomes "src/a.cpp". The check for ".."
        // compares whole path parts, so "a/../b.cpp" is refused while "a..b.cpp" is not.
        QString path = entry;
        path.replace(u'\\', u'/');
        if (path.startsWith(u'/'))
            path.remove(0, 1);
        // A name that climbs out of the project is no file of it.
        if (path.isEmpty() || path.split(u'/').contains(QStringLiteral("..")))
            continue;
        if (QFileInfo(root + path).isFile())
            kept << entry;
    }
    SendFileValidationResult(kept.join(u'|'));
}

void TpnAIChat::ToolbarCommand(const QString& Name) {
    for (QToolButton* button : ToolbarButtons()) {
        if (button->objectName() != Name)
            continue;
        QAction* action = button->defaultAction();
        // A button that can run is triggered through its action. One that cannot gives the likely
        // reason: no selection when an editor is open, or no open file. With an open editor and a
        // selection nothing is said.
        if (button->isEnabled() && (!action || action->isEnabled())) {
            if (action)
                action->trigger();
            else
                button->click();
        } else if (TEasyEdit* editor = GetActiveEditor()) {
            if (!editor->SelAvail())
                Inform(AIChatTr("Please select some text first."));
        } else {
            Inform(AIChatTr(
                "AI functionality expects a file to work with, but there are no open files."));
        }
    }
}

void TpnAIChat::EngineChoice(const QString& Name) {
    // The page sends the name it was shown, which is first turned back into the engine's own. If
    // the result is not in the list, the engine in use stays.
    const QString engine = ThinkingEngineName(Name);
    // Whole names only: a part of a name ("GPT", "o3") is no engine.
    if (IsListedAIEngine(engine, AIModelListText))
        AppSettings.AIEngine = engine;
}

// Entry point for whatever the page sends: a JSON object with a "command" and mostly a "text",
// plus further fields for some commands. Anything else, and an unknown command, is ignored; a
// missing text counts as empty.
void TpnAIChat::ExecutePageCommand(const QString& Data) {
    const QJsonDocument doc = QJsonDocument::fromJson(Data.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject message = doc.object();
    if (!message.value(QStringLiteral("command")).isString())
        return;
    const QString command = message.value(QStringLiteral("command")).toString();
    const QString text = message.value(QStringLiteral("text")).toString();
    try {
        if (command == QLatin1String("InsertText")) {
            if (TEasyEdit* editor = GetActiveEditor()) {
                // The preview is not shown here. It only turns the page's text into the code to
                // insert, the same way as for DiffText, where the person sees it. The result
                // replaces the selection, if there is one.
                TfmAICodePreview preview(window());
                preview.SetPreview(text, QString(), false);
                editor->SetSelText(preview.GetPreview());
                if (TLarkwell* main = TLarkwell::MainForm())
                    main->SetEditorFocus();
                else
                    editor->setFocus();
            }
        } else if (command == QLatin1String("DiffText")) {
            // Comparing needs something to compare with, so a selection is required. The selected
            // code is replaced only when the preview is closed with OK.
            TEasyEdit* editor = GetActiveEditor();
            if (!editor || editor->SelLength() <= 0) {
                Inform(AIChatTr("Please select some text first."));
                return;
            }
            TfmAICodePreview preview(window());
            preview.SetPreview(text, QString(), true);
            if (preview.exec() == TfmAICodePreview::mrOK) {
                editor->SetSelText(preview.GetPreview());
                if (TLarkwell* main = TLarkwell::MainForm())
                    main->SetEditorFocus();
            }
        } else if (command == QLatin1String("ToEditor")) {
            if (GetActiveEditor())
                if (TLarkwell* main = TLarkwell::MainForm())
                    main->SetEditorFocus();
        } else if (command == QLatin1String("ShowFileToUser")) {
            OpenFileLink(text);
        } else if (command == QLatin1String("SendMessage")) {
            SendMessageCommand(text);
        } else if (command == QLatin1String("Followup")) {
            if (const auto& hook = AIChatPanelHooks().ShowPromptDialog)
                hook(100);
            else
                FocusInput();
        } else if (command == QLatin1String("EditMessage")) {
            EditAIMessage(text, message.value(QStringLiteral("index")).toInt(0),
                          message.value(QStringLiteral("files")).toString(),
                          message.value(QStringLiteral("edited")).toString());
        } else if (command == QLatin1String("CompressConversation")) {
            // The summary replaces the conversation, so tool requests still waiting in it would
            // lose the place their results belong to. They must be finished or aborted first.
            if (HasOpenRound())
                AddAIChatError(QStringLiteral("Finish or abort the pending tool requests before "
                                              "summarizing the conversation."));
            else
                CompressConversation();
        } else if (command == QLatin1String("Add Files")) {
            AddFilesCommand(text);
        } else if (command == QLatin1String("Abort")) {
            Abort();
        } else if (command == QLatin1String("NewChat")) {
            NewChat();
        } else if (command == QLatin1String("OpenPreferences")) {
            // An error's link to the place that fixes it; the page names no other page.
            if (ViewCommandHooks().OnPreferences)
                ViewCommandHooks().OnPreferences(QStringLiteral("AI"));
        } else if (command == QLatin1String("Close")) {
            if (TLarkwell* main = TLarkwell::MainForm())
                if (main->ToolPanels())
                    main->ToolPanels()->CloseAIChatPanel();
        } else if (command == QLatin1String("NeedsReload")) {
            // Works like PageLost, but at the page's own request: delivery is switched off before
            // the load, and PageLoaded brings the recorded history back.
            FCanPreview = false;
            FMsgQueue.clear();
            FPage->Load(QUrl(FDefaultUrl));
        } else if (command == QLatin1String("ValidateFilePaths")) {
            ValidateFilePaths(text);
        } else if (command == QLatin1String("ProcessToolsRequest")) {
            ProcessToolsRequest(text);
        } else if (command == QLatin1String("ExecuteToolAction")) {
            qCDebug(lcChat) << "ExecuteToolAction from a legacy card ignored";
        } else if (command == QLatin1String("RoundAction")) {
            HandleRoundAction(message.value(QStringLiteral("action")).toString(),
                              message.value(QStringLiteral("id")).toString(),
                              message.value(QStringLiteral("slot")).toString());
        } else if (command == QLatin1String("StopSearch")) {
            // A search is stopped through the round's "stop" action, with the tool call's id as
            // the slot and no round id. Without an id there is nothing to stop.
            const QString id = message.value(QStringLiteral("toolCallId")).toString();
            if (!id.isEmpty())
                HandleRoundAction(QStringLiteral("stop"), QString(), id);
        } else if (command == QLatin1String("AIAction")) {
            ToolbarCommand(text);
        } else if (command == QLatin1String("AIModel")) {
            EngineChoice(text);
        }
    } catch (...) {
        // A page command that fails changes nothing further and says nothing.
    }
}
