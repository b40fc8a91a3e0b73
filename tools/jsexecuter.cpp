#include "tools/jsexecuter.h"

#include "foundation/myunicode.h"
#include "foundation/stringprocs.h"
#include "language/jsxparser.h"
#include "shell/appfolders.h"
#include "webbridge/pagebridge.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <deque>
#include <exception>
#include <vector>

TJsExtraObject::~TJsExtraObject() = default;

namespace {

// How often the runner loads its page before it gives up waiting for the bridge.
constexpr int MaxLoadAttempts = 10;

enum TTool { ttJsHint, ttCssComb, ttPrettier, ttCsso, ttHtmlBeautify, ttTerser, ttCount };

// What the runs of each tool differ in.
struct TToolSpec {
    QStringList Libraries; // in the folder of the tool's script, sent on its first run
    bool LibraryApart;     // the library runs as a script of its own, before the rest
    bool EntryEveryRun;    // the tool's script goes with every run, not only the first
    bool HasOptions;       // the data text starts with the file name and the option text
    bool NeedsLines;       // nothing happens without input lines
};

const TToolSpec& Spec(int Tool) {
    static const TToolSpec specs[ttCount] = {
        {{QStringLiteral("jshint.js")}, false, false, true, false},
        {{QStringLiteral("bundle.js")}, false, false, true, true},
        {{QStringLiteral("standalone.js"), QStringLiteral("babel.js"), QStringLiteral("estree.js"),
          QStringLiteral("postcss.js"), QStringLiteral("postcssextended.js")},
         false,
         true,
         true,
         true},
        {{QStringLiteral("csso.js")}, false, false, false, true},
        {{QStringLiteral("bundle.js")}, true, false, true, true},
        {{QStringLiteral("bundle.min.js")}, true, false, false, true},
    };
    return specs[Tool];
}

// The data texts a live check over more than this many characters sends empty.
constexpr qsizetype MaxLiveLintText = 1000000;

const char ScriptAddress[] = "//# sourceURL=jsexec";

QString ReadScript(const QString& FileName) {
    return ReadTextFile(FileName).Text;
}

// Appends a file's text, starting the next one on a line of its own: a library that ends in a
// line comment (a source map's, typically) would otherwise swallow the first line of the next.
void AppendScript(QString& Script, const QString& Text) {
    Script += Text;
    if (!Script.isEmpty() && !Script.endsWith(u'\n'))
        Script += u'\n';
}

// The option file as one line ("{}" when it is missing or empty).
QString OptionText(const QString& SettingsFile) {
    if (SettingsFile.isEmpty() || !QFileInfo::exists(SettingsFile))
        return QStringLiteral("{}");
    QString text = ReadScript(SettingsFile);
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.isEmpty() ? QStringLiteral("{}") : text;
}

// Every JSX element becomes the empty string literal '' padded with spaces; its line breaks stay,
// so the linter's lines and columns are the document's.
void NeutraliseJsx(QString& Data) {
    int pos = 1;
    TJsxTagMarkers markers;
    TJsxParser::ListJsxTags(Data, pos, markers);
    for (const TJsxTagMarker& m : markers) {
        const qsizetype start = m.Start - 1;
        if (m.Length < 2 || start < 0 || start + m.Length > Data.size())
            continue;
        for (qsizetype i = start; i < start + m.Length; ++i)
            if (Data[i] != u'\r' && Data[i] != u'\n')
                Data[i] = u' ';
        Data[start] = u'\'';
        Data[start + 1] = u'\'';
    }
}

// The hidden page: its console lines go to the runner.
class TJsExecuterPage : public QWebEnginePage {
public:
    TJsExecuterPage(TChromiumJsExecuter* Owner, QWebEngineProfile* Profile)
        : QWebEnginePage(Profile ? Profile : QWebEngineProfile::defaultProfile(), Owner),
          FOwner(Owner) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message,
                                  int LineNumber, const QString& SourceID) override {
        const QString line = QStringLiteral("[%1] %2").arg(LineNumber).arg(Message);
        qDebug().noquote() << line;
        if (FOwner && FOwner->OnConsoleMessage)
            FOwner->OnConsoleMessage(line);
        if (FOwner && FOwner->OnConsoleEntry)
            FOwner->OnConsoleEntry(Message, SourceID, LineNumber);
    }

private:
    QPointer<TChromiumJsExecuter> FOwner;
};

} // namespace

struct TChromiumJsExecuter::TPrivate {
    // One queued reply.
    struct TParameters {
        QString Channel;
        TJsExtra ExtraObject;
        TJsReplyMessage Msg;
    };
    QPointer<QWebEnginePage> Page;
    QPointer<TPageBridge> Bridge;
    QString ScriptsFolder;
    // Runs asked for before the page's first load ended wait here.
    bool Loaded = false;
    int LoadAttempts = 0;
    QUrl Start;
    std::vector<std::function<void()>> Waiting;
    bool IsLoaded[ttCount] = {};
    std::map<QString, TJSExecuterResponseEvent> RegisteredEvents;
    std::map<QString, TJsExtra> RegisteredEventsExtraData;
    std::deque<TParameters> CallbackQueue;
    bool DeliveryPosted = false;
};

TChromiumJsExecuter::TChromiumJsExecuter(QObject* Owner, const QUrl& DefaultUrl,
                                         QWebEngineProfile* Profile)
    : QObject(Owner), d(std::make_unique<TPrivate>()) {
    auto* page = new TJsExecuterPage(this, Profile);
    d->Page = page;
    d->Bridge = TPageBridge::Install(page);
    connect(d->Bridge, &TPageBridge::PageMessage, this,
            [this](const QString& Name, const QVariantList& Args) { Intake(Name, Args); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) { CheckBridge(); });
    const QUrl start = DefaultUrl.isEmpty() ? QUrl(QStringLiteral("about:blank")) : DefaultUrl;
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, start](QWebEnginePage::RenderProcessTerminationStatus Status, int) {
                if (Status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // A new render process starts with an empty page: runs wait for its load, and
                // every tool's libraries go again.
                d->Loaded = false;
                d->LoadAttempts = 0;
                std::fill(std::begin(d->IsLoaded), std::end(d->IsLoaded), false);
                if (d->Page)
                    d->Page->load(start);
                if (OnPageLost)
                    OnPageLost();
            });
    d->Start = start;
    page->load(start);
}

void TChromiumJsExecuter::CheckBridge() {
    if (d->Loaded || !d->Page)
        return;
    // The runs go once the document holds the bridge's script. A page made while another page's
    // render process goes down can load without its scripts: they are given to the page again
    // and the page loaded again a moment later, a few times at most.
    const QPointer<TChromiumJsExecuter> self(this);
    d->Page->runJavaScript(
        QStringLiteral("typeof window.__larkwellHost"), QWebEngineScript::MainWorld,
        [self](const QVariant& Type) {
            if (!self || self->d->Loaded || !self->d->Page)
                return;
            if (Type.toString() != QLatin1String("object")) {
                {
                    QWebEngineScriptCollection& scripts = self->d->Page->scripts();
                    const QList<QWebEngineScript> all = scripts.toList();
                    scripts.clear();
                    for (const QWebEngineScript& one : all)
                        scripts.insert(one);
                }
                if (++self->d->LoadAttempts < MaxLoadAttempts)
                    QTimer::singleShot(100 * self->d->LoadAttempts, self, [self] {
                        if (self && self->d->Page && !self->d->Loaded)
                            self->d->Page->load(self->d->Start);
                    });
                return;
            }
            self->d->Loaded = true;
            for (auto& action : std::exchange(self->d->Waiting, {}))
                action();
        });
}

TChromiumJsExecuter::~TChromiumJsExecuter() {
    if (d->Bridge)
        disconnect(d->Bridge, nullptr, this, nullptr);
    // The page goes with the runner (it is the runner's child).
}

bool TChromiumJsExecuter::HasBrowser() const {
    return d->Page != nullptr;
}

QWebEnginePage* TChromiumJsExecuter::Page() const {
    return d->Page;
}

TPageBridge* TChromiumJsExecuter::Bridge() const {
    return d->Bridge;
}

QString TChromiumJsExecuter::ScriptsFolder() const {
    if (!d->ScriptsFolder.isEmpty())
        return d->ScriptsFolder;
    return ProgramFolder() + QStringLiteral("scripts/");
}

void TChromiumJsExecuter::SetScriptsFolder(const QString& Folder) {
    const QString before = ScriptsFolder();
    d->ScriptsFolder = Folder;
    if (!d->ScriptsFolder.isEmpty() && !d->ScriptsFolder.endsWith(u'/'))
        d->ScriptsFolder += u'/';
    // The libraries the page holds came from the other folder: each tool sends its own again.
    if (ScriptsFolder() != before)
        std::fill(std::begin(d->IsLoaded), std::end(d->IsLoaded), false);
}

void TChromiumJsExecuter::RegisterEvent(const QString& ChannelName, TJSExecuterResponseEvent Event,
                                        TJsExtra ExtraData) {
    d->RegisteredEvents[ChannelName] = std::move(Event);
    // The earlier object goes unless a queued reply still holds it.
    d->RegisteredEventsExtraData[ChannelName] = std::move(ExtraData);
}

void TChromiumJsExecuter::UnregisterEvent(const QString& ChannelName) {
    d->RegisteredEvents.erase(ChannelName);
    d->RegisteredEventsExtraData.erase(ChannelName);
}

void TChromiumJsExecuter::Post(std::function<void()> Action) {
    if (d->Loaded)
        Action();
    else
        d->Waiting.push_back(std::move(Action));
}

void TChromiumJsExecuter::RunTool(int Tool, const QString& FileName, const QString& SettingsFile,
                                  const std::optional<QStringList>& Strings, const QString& Channel,
                                  int OverrideMaxErr) {
    if (!HasBrowser())
        return;
    const TToolSpec& spec = Spec(Tool);
    std::optional<QStringList> lines = Strings;
    if (!lines && OnActiveLines)
        lines = OnActiveLines();
    if (spec.NeedsLines && !lines)
        return;

    // Every file is read before anything goes to the page: a missing one throws and sends
    // nothing.
    QString script;
    AppendScript(script, ReadScript(ScriptsFolder() + QStringLiteral("handler.js")));
    QString apart;
    const QString folder = QFileInfo(FileName).absolutePath() + u'/';
    const bool first = !d->IsLoaded[Tool];
    if (first) {
        for (const QString& library : spec.Libraries) {
            if (spec.LibraryApart)
                AppendScript(apart, ReadScript(folder + library));
            else
                AppendScript(script, ReadScript(folder + library));
        }
    }
    if (first || spec.EntryEveryRun)
        AppendScript(script, ReadScript(FileName));
    script += QLatin1String(ScriptAddress);
    if (!apart.isEmpty())
        apart += QLatin1String(ScriptAddress);

    QString data;
    if (spec.HasOptions) {
        QString options = OptionText(SettingsFile);
        if (Tool == ttJsHint && OverrideMaxErr > 0)
            options = RegExReplace(options, QStringLiteral("\"maxerr\": *\\d+"),
                                   QStringLiteral("\"maxerr\":%1").arg(OverrideMaxErr), false);
        data = (OnActiveFileName ? OnActiveFileName() : QString()) + u'\n' + options + u'\n';
    }
    if (lines)
        for (const QString& line : *lines)
            data += line + u'\n';
    if (Tool == ttJsHint) {
        if (OverrideMaxErr > 0 && data.size() > MaxLiveLintText)
            data.clear();
        else if (!data.isEmpty())
            NeutraliseJsx(data);
    }
    if (first)
        d->IsLoaded[Tool] = true;

    Post([page = d->Page, bridge = d->Bridge, apart, script, Channel, data] {
        if (!page || !bridge)
            return;
        if (!apart.isEmpty())
            page->runJavaScript(apart, QWebEngineScript::MainWorld);
        page->runJavaScript(script, QWebEngineScript::MainWorld);
        bridge->SendNoWait(Channel, data);
    });
}

void TChromiumJsExecuter::ExecJsLint(const QString& FileName, const QString& SettingsFile,
                                     const std::optional<QStringList>& Strings,
                                     int OverrideMaxErr) {
    RunTool(ttJsHint, FileName, SettingsFile, Strings, QStringLiteral("LW_EXEC_JSHINT"),
            OverrideMaxErr);
}

void TChromiumJsExecuter::ExecCSSComb(const QString& FileName, const QString& SettingsFile,
                                      const std::optional<QStringList>& Strings,
                                      const QString& DataChannelName) {
    RunTool(ttCssComb, FileName, SettingsFile, Strings, DataChannelName, 0);
}

void TChromiumJsExecuter::ExecPrettier(const QString& FileName, const QString& SettingsFile,
                                       const std::optional<QStringList>& Strings,
                                       const QString& DataChannelName) {
    RunTool(ttPrettier, FileName, SettingsFile, Strings, DataChannelName, 0);
}

void TChromiumJsExecuter::ExecCSSO(const QString& FileName,
                                   const std::optional<QStringList>& Strings,
                                   const QString& DataChannelName) {
    RunTool(ttCsso, FileName, QString(), Strings, DataChannelName, 0);
}

void TChromiumJsExecuter::ExecHTMLBeautify(const QString& FileName, const QString& SettingsFile,
                                           const std::optional<QStringList>& Strings) {
    RunTool(ttHtmlBeautify, FileName, SettingsFile, Strings, QStringLiteral("LW_EXEC_HTMLBEAUTIFY"),
            0);
}

void TChromiumJsExecuter::ExecTerser(const QString& FileName,
                                     const std::optional<QStringList>& Strings) {
    RunTool(ttTerser, FileName, QString(), Strings, QStringLiteral("LW_EXEC_TERSER"), 0);
}

void TChromiumJsExecuter::ExecJavaScript(const QString& Script, const QString& ChannelName,
                                         const QString& Params) {
    if (!HasBrowser())
        return;
    Post([page = d->Page, bridge = d->Bridge, Script, ChannelName, Params] {
        if (!page || !bridge)
            return;
        if (!Script.isEmpty())
            page->runJavaScript(Script, QWebEngineScript::MainWorld);
        bridge->SendNoWait(ChannelName, Params);
    });
}

void TChromiumJsExecuter::RunJavaScript(const QString& Script) {
    if (!HasBrowser() || Script.isEmpty())
        return;
    Post([page = d->Page, Script] {
        if (page)
            page->runJavaScript(Script, QWebEngineScript::MainWorld);
    });
}

void TChromiumJsExecuter::Intake(const QString& Name, const QVariantList& Args) {
    if (Name != QLatin1String("sendtobrowsernative"))
        return;
    TJsReplyMessage msg;
    msg.Name = Name;
    for (const QVariant& arg : Args)
        msg.Args << VariantToText(arg);
    const QString channel = msg.Channel();
    const auto handler = d->RegisteredEvents.find(channel);
    if (handler == d->RegisteredEvents.end() || !handler->second)
        return;
    TJsExtra extra;
    if (const auto it = d->RegisteredEventsExtraData.find(channel);
        it != d->RegisteredEventsExtraData.end())
        extra = it->second;
    d->CallbackQueue.push_back({channel, std::move(extra), std::move(msg)});
    if (!d->DeliveryPosted) {
        d->DeliveryPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
    }
}

void TChromiumJsExecuter::Deliver() {
    d->DeliveryPosted = false;
    QPointer<TChromiumJsExecuter> self(this);
    while (self && !d->CallbackQueue.empty()) {
        TPrivate::TParameters reply = std::move(d->CallbackQueue.front());
        d->CallbackQueue.pop_front();
        const auto it = d->RegisteredEvents.find(reply.Channel);
        if (it == d->RegisteredEvents.end() || !it->second)
            continue;
        // A copy: the handler may register its channel again while it runs.
        const TJSExecuterResponseEvent handler = it->second;
        try {
            handler(reply.Msg, reply.ExtraObject);
        } catch (const std::exception& E) {
            qWarning().noquote() << "A tool reply's handler failed:" << E.what();
        }
    }
}

namespace {
QPointer<TChromiumJsExecuter>& GlobalRunner() {
    static QPointer<TChromiumJsExecuter> runner;
    return runner;
}
} // namespace

void CreateJsExecuter(QObject* Owner) {
    if (!GlobalRunner())
        GlobalRunner() = new TChromiumJsExecuter(Owner);
}

TChromiumJsExecuter* GetJsExecuter() {
    return GlobalRunner();
}
