#pragma once
// The hidden page the program's JavaScript tools (CSScomb, Prettier, CSSO, js-beautify, Terser,
// JSHint) run in: one viewless browser page with the page bridge. A run sends the tool's script
// text to the page (its libraries only on the tool's first run), then the input as a
// "sendnowait" message on a request channel; the page answers with LarkwellData.SendNative on
// the reply channel. Replies reach the handler registered for their channel on the
// user-interface thread, one queued call draining them in arrival order; a handler may register
// or unregister channels meanwhile.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class TPageBridge;

// One reply of the page: the message name and its arguments (0 the channel, 1 the value, 2 the
// extra text).
struct TJsReplyMessage {
    QString Name;
    QStringList Args;
    QString Channel() const { return Args.value(0); }
    QString Value() const { return Args.value(1); }
    QString Extra() const { return Args.value(2); }
};

// The object registered with a channel beside its handler and handed to it with each reply.
// Held by shared ownership: a reply still queued keeps its object alive after the channel was
// registered again.
class TJsExtraObject {
public:
    virtual ~TJsExtraObject();
};
using TJsExtra = std::shared_ptr<TJsExtraObject>;

using TJSExecuterResponseEvent =
    std::function<void(const TJsReplyMessage& Msg, const TJsExtra& ExtraObject)>;

class TChromiumJsExecuter : public QObject {
    Q_OBJECT
public:
    // The page starts at DefaultUrl ("about:blank" when empty). Owner is the QObject parent.
    // Profile: the engine profile of the page, the engine's default one when null.
    explicit TChromiumJsExecuter(QObject* Owner, const QUrl& DefaultUrl = QUrl(),
                                 QWebEngineProfile* Profile = nullptr);
    ~TChromiumJsExecuter() override;

    // False when the hidden page could not be made: then every run does nothing.
    bool HasBrowser() const;
    QWebEnginePage* Page() const;
    TPageBridge* Bridge() const;

    // The folder handler.js lies in ("<program folder>scripts/" unless set: the tests point it
    // at a folder of their own), "/" at the end.
    QString ScriptsFolder() const;
    void SetScriptsFolder(const QString& Folder);

    // Sets (adds or replaces) the handler and the extra object of a reply channel.
    void RegisterEvent(const QString& ChannelName, TJSExecuterResponseEvent Event,
                       TJsExtra ExtraData = {});
    // Removes the channel's handler and extra object.
    void UnregisterEvent(const QString& ChannelName);

    // One run of a shipped tool. FileName: the full path of the tool's script.js (or Prettier's
    // entry script); SettingsFile: the full path of its option file. Strings: the input lines;
    // none for the lines of the active document (OnActiveLines). A missing handler.js, tool
    // script or library throws ETextFileError (nothing is sent then).
    void ExecJsLint(const QString& FileName, const QString& SettingsFile,
                    const std::optional<QStringList>& Strings, int OverrideMaxErr);
    void ExecCSSComb(const QString& FileName, const QString& SettingsFile,
                     const std::optional<QStringList>& Strings, const QString& DataChannelName);
    void ExecPrettier(const QString& FileName, const QString& SettingsFile,
                      const std::optional<QStringList>& Strings, const QString& DataChannelName);
    void ExecCSSO(const QString& FileName, const std::optional<QStringList>& Strings,
                  const QString& DataChannelName);
    void ExecHTMLBeautify(const QString& FileName, const QString& SettingsFile,
                          const std::optional<QStringList>& Strings);
    void ExecTerser(const QString& FileName, const std::optional<QStringList>& Strings);
    // Runs Script in the page (when not empty), then sends "sendnowait" [ChannelName, Params].
    void ExecJavaScript(const QString& Script, const QString& ChannelName, const QString& Params);
    // Runs Script in the page and nothing else, once the page has loaded.
    void RunJavaScript(const QString& Script);

    // The active document's file name (empty without one) and lines (none without one), as the
    // program's main window gives them.
    std::function<QString()> OnActiveFileName;
    std::function<std::optional<QStringList>()> OnActiveLines;
    // The page's console lines, "[" line "] " text.
    std::function<void(const QString& Line)> OnConsoleMessage;
    // The same console line as its parts: the message, the script's address and its line.
    std::function<void(const QString& Message, const QString& Source, int Line)> OnConsoleEntry;
    // The page's render process ended abnormally: the runs sent to it will never be answered.
    // The page is loaded again at once and each tool sends its libraries again on its next run.
    std::function<void()> OnPageLost;

private:
    struct TPrivate;
    void Post(std::function<void()> Action);
    void RunTool(int Tool, const QString& FileName, const QString& SettingsFile,
                 const std::optional<QStringList>& Strings, const QString& Channel,
                 int OverrideMaxErr);
    void CheckBridge();
    void Intake(const QString& Name, const QVariantList& Args);
    void Deliver();
    std::unique_ptr<TPrivate> d;
};

// The program's own runner, made by the main window (CreateJsExecuter) and read with
// GetJsExecuter (null before).
void CreateJsExecuter(QObject* Owner);
TChromiumJsExecuter* GetJsExecuter();
