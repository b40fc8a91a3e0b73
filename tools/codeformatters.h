#pragma once
// The formatting and minifying commands of the JavaScript tools (CSScomb, Prettier for CSS and
// for JavaScript, CSSO, js-beautify for HTML, Terser) and their result procedures. A command
// sends the whole text, or each style or script block of a markup document, to the hidden tool
// page; the reply comes back later on the user-interface thread to the handler the caller built
// from the matching result procedure. A result is applied only to the document the run was
// asked for, and only while that document's text is the one the tool was given (its route):
// otherwise it is dropped with a note in the status bar.
#include "commands/authoring.h"
#include "tools/jsexecuter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TChildForm;

// ---- the tool page the commands send their runs to ----------------------------------------

enum class TJsTool { CSSComb, CSSPrettier, Prettier, CSSO, HTMLBeautify, Terser, JSHint };

// One run of a tool: its script, its option file (none for CSSO and Terser), the input lines,
// the request channel ("LW_EXEC_CSSCOMB" or "LW_EXEC_CSSCOMB:1") and JSHint's error limit.
struct TJsToolRun {
    TJsTool Tool = TJsTool::Prettier;
    QString Script;
    QString Options;
    QStringList Lines;
    QString Channel;
    int MaxErr = 0;
    // The active document's file name when the run was asked for (the tools read the file's
    // type from it), whenever the run reaches the page.
    QString FileName;
};

// Where the runs go: the program's hidden page (its runner, installed by the program), or a
// recording page in the tests.
class TJsToolPage {
public:
    virtual ~TJsToolPage();
    virtual void RegisterEvent(const QString& ChannelName, TJSExecuterResponseEvent Event,
                               TJsExtra ExtraData) = 0;
    // False when nothing was sent (no page to send to); throws (ETextFileError) when a script
    // or library of the tool cannot be read.
    virtual bool Exec(const TJsToolRun& Run) = 0;
    // The folder of the tools' scripts and default option files, "/" at the end:
    // "<program folder>scripts/" unless the page says otherwise.
    virtual QString ScriptsFolder() const;
    // The active document's file name, empty without one.
    virtual QString ActiveFileName() const;
    // Whether runs can go anywhere: the program's page needs its browser and the dispatcher
    // script (handler.js) in the scripts folder. Without, the tools' commands are greyed.
    virtual bool Available() const { return true; }
};
// Null until one is set: then the commands start nothing.
TJsToolPage* JsToolPage();
void SetJsToolPage(std::unique_ptr<TJsToolPage> Page);

// The channel the page answers a request channel on: the tool part followed by "_RESULTS" and
// the request's suffix ("LW_EXEC_CSSCOMB:1" -> "LW_EXEC_CSSCOMB_RESULTS:1").
QString JsToolReplyChannel(const QString& RequestChannel);
// Sends Run and waits for one reply on its reply channel, handed to Handler with Extra. One run
// per reply channel is in flight at a time and the others wait their turn, so each reply goes
// to the run it answers even when several runs (of several documents, or the live check beside
// the command) use the same channel. False when nothing was sent: no page, or the tool could
// not be loaded (its error is shown then, unless Quiet: the live check runs while the person
// types).
bool SendJsToolRun(const TJsToolRun& Run, TJSExecuterResponseEvent Handler, TJsExtra Extra = {},
                   bool Quiet = false);
// The runs on ReplyChannel still waiting for their reply, the one in flight and those behind it.
int PendingJsToolReplies(const QString& ReplyChannel);
// The runs of every channel still waiting for their reply.
int PendingJsToolReplies();
// The page stopped (its render process ended) before it answered: the runs waiting for a reply
// are forgotten, so that the channels take new runs, and the status bar says so.
void JsToolPageLost();

// ---- the blocks of one run in block mode ----------------------------------------------------

class TTextBlockProcessInfo;
class TTextBlocks;

// One style or script block of a document: Start is the 1-based position of its contents in
// the document text (lines joined with CR LF) and Length their length; Padding the spaces
// before its opening tag on its line, put after every line break of its new contents.
struct TTextBlock {
    QString Padding;
    int Start = 0;
    int Length = 0;
    bool Processed = false;
    QString ReplacementText;
    QString Error;
    std::weak_ptr<TTextBlockProcessInfo> ReferenceToInfo;
};

// The blocks of one command run, in document order; freed with the last reply's info object.
class TTextBlocks {
public:
    QList<TTextBlock> FItems;
};

// The extra object of one block's reply channel: the set it belongs to and its index.
class TTextBlockProcessInfo : public TJsExtraObject {
public:
    std::shared_ptr<TTextBlocks> TextBlocks;
    int BlockIndex = 0;
};

// The blocks of the elements named Element in Text (lines joined with CR LF), one after the
// other; each with a new info object.
std::shared_ptr<TTextBlocks> FindTextBlocks(const QString& Text, const QString& Element);
// Text with every block's contents replaced by LF + its replacement text, each LF followed by
// the block's padding; the later blocks first, so that the earlier offsets stay valid.
QString ApplyTextBlocks(QString Text, const TTextBlocks& Blocks);

// ---- the options dialogs --------------------------------------------------------------------

// The options dialogs shown before a run in its dialog mode: false is Cancel (the command ends,
// returning false); unset, the run goes on as after OK. The dialog may write its option file
// into the settings folder, which is looked at again afterwards.
struct TJsToolDialogs {
    std::function<bool()> OnCssCombOptions;                               // mode 2
    std::function<bool(const QString& CssLanguage)> OnCssPrettierOptions; // mode 2
    std::function<bool()> OnJsPrettierOptions;                            // mode 1
    std::function<bool()> OnHtmlBeautifyOptions;                          // mode 1
    std::function<bool(const QString& OptionFile)> OnJsHintOptions;       // on demand
};
TJsToolDialogs& JsToolDialogs();

// "<scripts folder><Tool>/<Name>", or the settings folder's file of that name when it exists.
// The scripts folder is the page's (normally "<program folder>scripts/").
QString JsToolOptionFile(const QString& Tool, const QString& Name);
// "<scripts folder><Tool>/<Script>".
QString JsToolScript(const QString& Tool, const QString& Script = QStringLiteral("script.js"));

// ---- the commands ---------------------------------------------------------------------------

// Each returns false (and does nothing) without a handler or when its options dialog was
// cancelled; otherwise true, also when the tool's script is missing and nothing runs.
bool FormatCSSWithCSScomb(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                          bool InBlocks);
bool FormatCSSWithPrettier(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                           const QString& CssLanguageName, bool InBlocks);
bool FormatJSWithPrettier(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                          bool InBlocks);
bool MinifyCSSWithCSSO(TJSExecuterResponseEvent Handler, const QStringList& Strings, bool InBlocks);
bool FormatHTMLWithJsBeautify(int Mode, TJSExecuterResponseEvent Handler,
                              const QStringList& Strings);
// InBlock: the script block around the end of the selection (SelStart + SelLength, editor
// offsets), else the next one after SelStart; Started false when there is none.
bool MinifyJSWithTerser(TJSExecuterResponseEvent Handler, const QStringList& Strings, bool InBlock,
                        int SelStart, int SelLength, bool& Started);

// ---- the result procedures ------------------------------------------------------------------

// A reply applied to the route's document: the whole text replaced (whole mode, Extra null) or
// the block stored and, with the set's last reply, every block replaced at once; an error shown
// (with the caret on its line for the tools that name one).
void ProcessCSSCombResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                           const TJsExtra& Extra);
void ProcessPrettierResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                            const TJsExtra& Extra);
void ProcessCSSOResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                        const TJsExtra& Extra);
void ProcessTerserResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                          const TJsExtra& Extra);
void ProcessHTMLBeautifyResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                                const TJsExtra& Extra);
// The handler of a route: its applier's result procedure.
TJSExecuterResponseEvent ToolReplyHandler(TToolReply Route);

// The document's whole text replaced by Text (without its trailing CR LF) as one undo step: the
// bookmarks cleared, the caret at the start.
void ReplaceDocumentText(TChildForm& Form, const QString& Text);
// The tool's error in a message box; with LineJump a "[n]" at the start of a line is taken out
// and the caret of Form (when given) goes to line BaseLine + n - 1 (0-based) first.
void ShowToolError(TChildForm* Form, const QString& Error, int BaseLine, bool LineJump);
