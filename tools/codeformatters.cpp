/*
 * Runs CSS, JavaScript and HTML tools as scripts on a tool page and puts their replies into the
 * document. A Format or Minify function chooses script, options and channel; RunTool sends the
 * whole text or one run per markup block; SendJsToolRun queues the run under its reply channel.
 * When the page answers, DispatchReply takes the run from the front, sends the next and calls the
 * handler, which for a document is the one from ToolReplyHandler and ends in ProcessResults. The
 * page object and the pending queues are shared by all of this, so a page must be set before a run
 * can go.
 */
#include "tools/codeformatters.h"

#include "commands/commandediting.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/editprocs.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/programerror.h"
#include "foundation/stringprocs.h"
#include "language/markuptags.h"
#include "language/textscan.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/statustexts.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <deque>
#include <map>

TJsToolPage::~TJsToolPage() = default;

QString TJsToolPage::ScriptsFolder() const {
    return ProgramFolder() + QStringLiteral("scripts/");
}

// SendJsToolRun uses this name for a run that has none; a page that knows the active document
// overrides it.
QString TJsToolPage::ActiveFileName() const {
    return QString();
}

namespace {

std::unique_ptr<TJsToolPage>& PageObject() {
    static std::unique_ptr<TJsToolPage> page;
    return page;
}

// A run on a reply channel: the one at the front has been sent and waits for its reply; the
// others go one after the other as the replies come. The page answers every request once, but
// its tools may finish out of order (some work asynchronously): one run in flight per channel
// keeps each reply with the run it answers.
struct TPendingReply {
    TJsToolRun Run;
    TJSExecuterResponseEvent Handler;
    // Held here until the reply comes, which keeps a block's info, and through it the whole block
    // set, alive.
    TJsExtra Extra;
    bool Quiet = false;
};

// Keyed by reply channel. References to a queue stay valid while other channels are added, but not
// after the map is cleared.
std::map<QString, std::deque<TPendingReply>>& Pending() {
    static std::map<QString, std::deque<TPendingReply>> pending;
    return pending;
}

// Sends the run at the front of Channel's queue; one that cannot be sent leaves the queue and
// the next is tried. Their errors are shown afterwards, when the queue is in order again. True
// when a run is on its way.
bool SendFront(const QString& Channel) {
    std::deque<TPendingReply>& queue = Pending()[Channel];
    QStringList errors;
    bool sent = false;
    while (!queue.empty() && !sent) {
        QString error;
        try {
            const TJsToolPage* page = JsToolPage();
            // Without a page, or when Exec returns false, there is no error text and the run is
            // dropped silently. With no page this empties the whole queue.
            sent = page && JsToolPage()->Exec(queue.front().Run);
        } catch (const EProgramError& e) {
            error = e.Message();
        }
        if (sent)
            break;
        if (!error.isEmpty() && !queue.front().Quiet)
            errors << error;
        // The handler of a dropped run is never called.
        queue.pop_front();
    }
    // The queue is not touched from here on, so it does not matter if the map changes while a
    // message is open.
    for (const QString& error : errors)
        ShowToolError(nullptr, error, 0, false);
    return sent;
}

// The one handler of a reply channel: the run in flight gets the reply, and the next one goes.
void DispatchReply(const QString& Channel, const TJsReplyMessage& Msg) {
    auto found = Pending().find(Channel);
    // A reply that comes after the queues were cleared finds nothing waiting and is ignored.
    if (found == Pending().end() || found->second.empty())
        return;
    // Taken out before the next run is sent, because SendFront treats the front as the run to
    // send.
    TPendingReply reply = std::move(found->second.front());
    found->second.pop_front();
    SendFront(Channel);
    // Called last: a handler that starts another run on this channel queues it behind the one just
    // sent, and nothing here depends on the queue any more.
    if (reply.Handler)
        reply.Handler(Msg, reply.Extra);
}

QString ToolsFolder() {
    const TJsToolPage* page = PageObject().get();
    return page ? page->ScriptsFolder() : ProgramFolder() + QStringLiteral("scripts/");
}

// The file name a preview run goes with: the options dialogs' samples are a style sheet, a
// script or a page whatever the active document is (a Sass document's name would have the tool
// parse the CSS sample as Sass).
QString PreviewSampleName(const QString& Extension) {
    return QStringLiteral("preview.") + (Extension.isEmpty() ? QStringLiteral("css") : Extension);
}

const QString ErrorIntro =
    QStringLiteral("The operation could not be performed due to following error:\r\n\r\n");

// What a dropped reply says in the status bar.
void NoteDropped(const TToolReplyRoute& Route, bool Error) {
    // The caller has already found no target. A form that still exists then means a changed
    // document, and no form means a closed one.
    const QString what = Error ? QStringLiteral("The formatter's error was not shown")
                               : QStringLiteral("The formatter's result was not applied");
    const QString why = Route.Form() ? QStringLiteral("the document changed meanwhile.")
                                     : QStringLiteral("the document was closed meanwhile.");
    SetStatusText(what + QStringLiteral(": ") + why, true);
}

QString CrLfJoined(const QStringList& Lines) {
    return Lines.join(QStringLiteral("\r\n"));
}

// One block's contents as input lines.
QStringList BlockLines(const QString& Text, const TTextBlock& Block) {
    // Start counts from 1 and QString from 0. The text was joined with CR LF, so splitting there
    // gives back the lines without stray CRs.
    return Text.mid(Block.Start - 1, Block.Length).split(QStringLiteral("\r\n"));
}

TTextBlock MakeBlock(const QString& Text, const TMarkupBlock& Found) {
    TTextBlock block;
    block.Start = Found.Position;
    block.Length = int(Found.Contents.size());
    int pos = Found.TagStart - 1;
    // The text before the tag on its line becomes as many spaces: four characters give four
    // spaces, and a tab counts as one. ApplyTextBlocks indents the new contents with it.
    block.Padding = QString(TakeUntilCharInSetBack(Text, TTextCharSet("\r\n"), pos).size(), u' ');
    return block;
}

// Gives each block of Blocks its info object.
void LinkInfos(const std::shared_ptr<TTextBlocks>& Blocks,
               QList<std::shared_ptr<TTextBlockProcessInfo>>& Infos) {
    // Each info carries the shared set and its own index, so a single reply can find its block and
    // see whether the others are done.
    for (int i = 0; i < Blocks->FItems.size(); ++i) {
        auto info = std::make_shared<TTextBlockProcessInfo>();
        info->TextBlocks = Blocks;
        info->BlockIndex = i;
        Blocks->FItems[i].ReferenceToInfo = info;
        Infos << info;
    }
}

// One tool run in whole or block mode: nothing when its script is missing.
void RunTool(TJsToolRun Run, const TJSExecuterResponseEvent& Handler, const QStringList& Strings,
             bool InBlocks, const QString& Element) {
    // The callers still return true in this case, so their result does not prove that a run was
    // sent.
    if (!QFileInfo::exists(Run.Script))
        return;
    if (!InBlocks) {
        Run.Lines = Strings;
        SendJsToolRun(Run, Handler);
        return;
    }
    const QString text = CrLfJoined(Strings);
    // With no such element in the text the list is empty, nothing is sent and the handler is never
    // called.
    const std::shared_ptr<TTextBlocks> blocks = FindTextBlocks(text, Element);
    QList<std::shared_ptr<TTextBlockProcessInfo>> infos;
    LinkInfos(blocks, infos);
    const QString request = Run.Channel;
    for (int i = 0; i < infos.size(); ++i) {
        // The number gives each block its own reply channel, such as "LW_EXEC_CSSO:0" and
        // "LW_EXEC_CSSO:1", so blocks do not wait for one another and may be answered in any
        // order.
        Run.Channel = request + u':' + QString::number(i);
        Run.Lines = BlockLines(text, blocks->FItems[i]);
        if (!SendJsToolRun(Run, Handler, infos[i])) {
            // The blocks already sent are answered and stored, and the set is never complete:
            // nothing is changed.
            return;
        }
    }
}

// With LineJump a "[n]" at the start of an error line is taken as a line number; with Plain the
// message is shown as it came.
enum class TErrorDisplay { Plain, LineJump };

// The result procedure every tool shares.
void ProcessResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg, const TJsExtra& Extra,
                    TErrorDisplay Display, bool Terser) {
    QString result = Msg.Value();
    const QString error = Msg.Extra();
    // Null for a whole-document run, which then takes the short path below.
    const auto info = std::dynamic_pointer_cast<TTextBlockProcessInfo>(Extra);
    const bool jump = Display == TErrorDisplay::LineJump;
    if (!info) {
        TChildForm* form = Route.Target();
        if (!form) {
            NoteDropped(Route, !error.isEmpty());
            return;
        }
        // An error wins over any result text, and the document is left alone.
        if (!error.isEmpty())
            ShowToolError(form, error, 0, jump);
        else
            ReplaceDocumentText(*form, result);
        return;
    }
    // The last line break puts the closing tag on a line of its own, since ApplyTextBlocks adds
    // the padding after it. An empty result gets none.
    if (Terser && !result.isEmpty() && !result.endsWith(u'\n'))
        result += u'\n';
    TTextBlocks& blocks = *info->TextBlocks;
    if (info->BlockIndex < 0 || info->BlockIndex >= blocks.FItems.size())
        return;
    TTextBlock& block = blocks.FItems[info->BlockIndex];
    // A failed block counts as answered too; otherwise the set would never be complete and its
    // error never shown.
    block.Processed = true;
    if (!error.isEmpty())
        block.Error = error;
    else
        block.ReplacementText = result;
    // Replies before the last one stop here, so the document is written once for the whole set.
    for (const TTextBlock& b : blocks.FItems)
        if (!b.Processed)
            return;
    const TTextBlock* failed = nullptr;
    // The first failure in document order is reported, whatever order the replies came in. One
    // failed block keeps all the blocks from being applied.
    for (const TTextBlock& b : blocks.FItems)
        if (!b.Error.isEmpty()) {
            failed = &b;
            break;
        }
    TChildForm* form = Route.Target();
    if (!form) {
        NoteDropped(Route, failed != nullptr);
        return;
    }
    const QStringList lines = form->Editor()->Lines().ToStringList();
    if (failed) {
        int line = 0;
        int column = 0;
        // The block starts were measured in the CR LF text that was sent. The line found here
        // becomes the base for the tool's own line number, which counts within the block.
        OffsetToLineCol(lines, failed->Start - 1, line, column);
        ShowToolError(form, failed->Error, line, jump);
        return;
    }
    // Joined with CR LF again, because the stored starts and lengths count two characters for each
    // line break.
    ReplaceDocumentText(*form, ApplyTextBlocks(CrLfJoined(lines), blocks));
}

} // namespace

TJsToolPage* JsToolPage() {
    return PageObject().get();
}

void SetJsToolPage(std::unique_ptr<TJsToolPage> Page) {
    // Runs waiting for the old page's replies never get them.
    Pending().clear();
    // Takes ownership and destroys the old page. A null page is allowed: later runs are then
    // refused.
    PageObject() = std::move(Page);
}

QString JsToolReplyChannel(const QString& RequestChannel) {
    // The suffix goes before the block number: "LW_EXEC_CSSO:2" becomes "LW_EXEC_CSSO_RESULTS:2",
    // and "LW_EXEC_CSSO" becomes "LW_EXEC_CSSO_RESULTS".
    const qsizetype colon = RequestChannel.indexOf(u':');
    if (colon < 0)
        return RequestChannel + QStringLiteral("_RESULTS");
    return RequestChannel.left(colon) + QStringLiteral("_RESULTS") + RequestChannel.mid(colon);
}

// True means that the run was sent or is waiting its turn, not that it succeeded. A waiting run
// can still be dropped later without a call to its handler.
bool SendJsToolRun(const TJsToolRun& Run, TJSExecuterResponseEvent Handler, TJsExtra Extra,
                   bool Quiet) {
    TJsToolPage* page = JsToolPage();
    if (!page)
        return false;
    const QString reply = JsToolReplyChannel(Run.Channel);
    std::deque<TPendingReply>& queue = Pending()[reply];
    // Read before the push, after which the queue is never empty.
    const bool idle = queue.empty();
    TJsToolRun run = Run;
    // Filled in now, so a run that waits keeps the document name of the moment it was asked for.
    if (run.FileName.isEmpty())
        run.FileName = page->ActiveFileName();
    queue.push_back({std::move(run), std::move(Handler), std::move(Extra), Quiet});
    // Registered before the run goes, so its reply finds a handler. The extra is null here because
    // the queue entry holds the caller's own.
    page->RegisterEvent(
        reply, [reply](const TJsReplyMessage& Msg, const TJsExtra&) { DispatchReply(reply, Msg); },
        nullptr);
    // Behind a run still waiting for its reply: it goes when that reply has come.
    if (!idle)
        return true;
    return SendFront(reply);
}

void JsToolPageLost() {
    // Counted before the queues are cleared; without waiting runs the loss goes unreported. The
    // page object itself stays in place.
    const bool waiting = PendingJsToolReplies() > 0;
    Pending().clear();
    if (waiting)
        SetStatusText(QStringLiteral("The tool page stopped before it answered: run the command "
                                     "again."),
                      true);
}

// Counts the runs in flight as well as those queued behind them.
int PendingJsToolReplies() {
    int count = 0;
    for (const auto& [channel, queue] : Pending())
        count += int(queue.size());
    return count;
}

int PendingJsToolReplies(const QString& ReplyChannel) {
    // A lookup with find, since the index operator would add an empty queue for an unknown
    // channel.
    const auto found = Pending().find(ReplyChannel);
    return found == Pending().end() ? 0 : int(found->second.size());
}

std::shared_ptr<TTextBlocks> FindTextBlocks(const QString& Text, const QString& Element) {
    auto blocks = std::make_shared<TTextBlocks>();
    int from = 1;
    TMarkupBlock found;
    while (from <= Text.size() && GetTagBlock(Text, from, Element, found)) {
        blocks->FItems << MakeBlock(Text, found);
        // Ends the search when the position would not move on, which would otherwise find the same
        // block forever.
        if (found.TagEnd <= from)
            break;
        from = found.TagEnd;
    }
    return blocks;
}

QString ApplyTextBlocks(QString Text, const TTextBlocks& Blocks) {
    // Blocks were found from front to back and are replaced from back to front: a replacement that
    // changes the length moves only text behind it, so the earlier starts still fit.
    for (auto b = Blocks.FItems.crbegin(); b != Blocks.FItems.crend(); ++b) {
        // The new contents begin on the line after the opening tag, and each line gets the
        // padding: "a\nb" with two spaces becomes a break, "  a", a break and "  b".
        QString contents = u'\n' + b->ReplacementText;
        contents.replace(u'\n', u'\n' + b->Padding);
        Text.replace(b->Start - 1, b->Length, contents);
    }
    return Text;
}

// A hook that is not set is skipped; one that is set and returns false cancels the command before
// anything is sent.
TJsToolDialogs& JsToolDialogs() {
    static TJsToolDialogs dialogs;
    return dialogs;
}

QString JsToolOptionFile(const QString& Tool, const QString& Name) {
    // A file of the user's own takes precedence over the one in the tool's folder, whose existence
    // is not checked here.
    if (!SettingsFolder().isEmpty()) {
        const QString own = SettingsFolder() + Name;
        if (QFileInfo(own).isFile())
            return own;
    }
    return ToolsFolder() + Tool + u'/' + Name;
}

QString JsToolScript(const QString& Tool, const QString& Script) {
    return ToolsFolder() + Tool + u'/' + Script;
}

// Mode 0 takes the minifying options, 1 the preview's and any other the normal ones; only 2 asks
// with the options dialog first.
bool FormatCSSWithCSScomb(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                          bool InBlocks) {
    if (!Handler)
        return false;
    const QString name = Mode == 0   ? QStringLiteral(".min.csscomb.json")
                         : Mode == 1 ? QStringLiteral(".preview.csscomb.json")
                                     : QStringLiteral(".csscomb.json");
    // Comes before the option file is looked up, so a file the dialog has just saved in the
    // settings folder is the one used.
    if (Mode == 2 && JsToolDialogs().OnCssCombOptions && !JsToolDialogs().OnCssCombOptions())
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::CSSComb;
    run.Script = JsToolScript(QStringLiteral("csscomb"));
    run.Options = JsToolOptionFile(QStringLiteral("csscomb"), name);
    run.Channel = QStringLiteral("LW_EXEC_CSSCOMB");
    if (Mode == 1)
        run.FileName = PreviewSampleName(QStringLiteral("css"));
    RunTool(run, Handler, Strings, InBlocks, QStringLiteral("style"));
    return true;
}

bool FormatCSSWithPrettier(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                           const QString& CssLanguageName, bool InBlocks) {
    // Mode 0, the minifying mode of FormatCSSWithCSScomb, is refused here.
    if (!Handler || Mode == 0)
        return false;
    const QString name =
        Mode == 1 ? QStringLiteral(".preview.prettierrc.json") : QStringLiteral(".prettierrc.json");
    if (Mode == 2 && JsToolDialogs().OnCssPrettierOptions &&
        !JsToolDialogs().OnCssPrettierOptions(CssLanguageName))
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::CSSPrettier;
    run.Script = JsToolScript(QStringLiteral("prettier"), QStringLiteral("scriptcss.js"));
    run.Options = JsToolOptionFile(QStringLiteral("prettier"), name);
    run.Channel = QStringLiteral("LW_EXEC_CSSPRETTIER");
    if (Mode == 1)
        run.FileName = PreviewSampleName(CssLanguageName);
    RunTool(run, Handler, Strings, InBlocks, QStringLiteral("style"));
    return true;
}

// The modes are numbered differently from the CSS functions: 0 is the preview and 1 asks with the
// dialog.
bool FormatJSWithPrettier(int Mode, TJSExecuterResponseEvent Handler, const QStringList& Strings,
                          bool InBlocks) {
    if (!Handler)
        return false;
    const QString name = Mode == 0 ? QStringLiteral(".preview.jsprettierrc.json")
                                   : QStringLiteral(".jsprettierrc.json");
    if (Mode == 1 && JsToolDialogs().OnJsPrettierOptions && !JsToolDialogs().OnJsPrettierOptions())
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::Prettier;
    run.Script = JsToolScript(QStringLiteral("prettier"));
    run.Options = JsToolOptionFile(QStringLiteral("prettier"), name);
    run.Channel = QStringLiteral("LW_EXEC_PRETTIER");
    if (Mode == 0)
        run.FileName = PreviewSampleName(QStringLiteral("js"));
    RunTool(run, Handler, Strings, InBlocks, QStringLiteral("script"));
    return true;
}

bool MinifyCSSWithCSSO(TJSExecuterResponseEvent Handler, const QStringList& Strings,
                       bool InBlocks) {
    if (!Handler)
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::CSSO;
    run.Script = JsToolScript(QStringLiteral("csso"));
    run.Channel = QStringLiteral("LW_EXEC_CSSO");
    RunTool(run, Handler, Strings, InBlocks, QStringLiteral("style"));
    return true;
}

bool FormatHTMLWithJsBeautify(int Mode, TJSExecuterResponseEvent Handler,
                              const QStringList& Strings) {
    if (!Handler)
        return false;
    const QString name =
        Mode == 0 ? QStringLiteral(".preview.jsbeautifyrc") : QStringLiteral(".jsbeautifyrc");
    if (Mode == 1 && JsToolDialogs().OnHtmlBeautifyOptions &&
        !JsToolDialogs().OnHtmlBeautifyOptions())
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::HTMLBeautify;
    run.Script = JsToolScript(QStringLiteral("beautifyhtml"));
    run.Options = JsToolOptionFile(QStringLiteral("beautifyhtml"), name);
    run.Channel = QStringLiteral("LW_EXEC_HTMLBEAUTIFY");
    if (Mode == 0)
        run.FileName = PreviewSampleName(QStringLiteral("html"));
    // HTML is handled as a whole document, so no element name is needed.
    RunTool(run, Handler, Strings, false, QString());
    return true;
}

bool MinifyJSWithTerser(TJSExecuterResponseEvent Handler, const QStringList& Strings, bool InBlock,
                        int SelStart, int SelLength, bool& Started) {
    // Started separates two cases that both return true: it stays false when block mode finds no
    // script element to work on.
    Started = false;
    if (!Handler)
        return false;
    TJsToolRun run;
    run.Tool = TJsTool::Terser;
    run.Script = JsToolScript(QStringLiteral("terser"));
    run.Channel = QStringLiteral("LW_EXEC_TERSER");
    if (!InBlock) {
        Started = true;
        RunTool(run, Handler, Strings, false, QString());
        return true;
    }
    const QString text = CrLfJoined(Strings);
    TMarkupBlock found;
    // The script around the end of the selection is preferred; failing that, one searched for from
    // its start. Positions count from 1, so a caret at 0 is raised to 1.
    if (!GetEnclosingTagBlock(text, std::max(1, SelStart + SelLength), QStringLiteral("script"),
                              found) &&
        !GetTagBlock(text, std::max(1, SelStart), QStringLiteral("script"), found))
        return true;
    Started = true;
    if (!QFileInfo::exists(run.Script))
        return true;
    // A set of one block, complete with its single reply. Its channel has no number, so it waits
    // behind a whole-document run of the same tool.
    auto blocks = std::make_shared<TTextBlocks>();
    blocks->FItems << MakeBlock(text, found);
    QList<std::shared_ptr<TTextBlockProcessInfo>> infos;
    LinkInfos(blocks, infos);
    run.Lines = BlockLines(text, blocks->FItems[0]);
    SendJsToolRun(run, Handler, infos[0]);
    return true;
}

void ProcessCSSCombResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                           const TJsExtra& Extra) {
    ProcessResults(Route, Msg, Extra, TErrorDisplay::LineJump, false);
}

void ProcessPrettierResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                            const TJsExtra& Extra) {
    ProcessResults(Route, Msg, Extra, TErrorDisplay::LineJump, false);
}

void ProcessCSSOResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                        const TJsExtra& Extra) {
    ProcessResults(Route, Msg, Extra, TErrorDisplay::LineJump, false);
}

void ProcessTerserResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                          const TJsExtra& Extra) {
    // The last argument asks for the closing line break that the other tools' results do not get.
    ProcessResults(Route, Msg, Extra, TErrorDisplay::LineJump, true);
}

void ProcessHTMLBeautifyResults(const TToolReplyRoute& Route, const TJsReplyMessage& Msg,
                                const TJsExtra&) {
    // Never in block mode.
    ProcessResults(Route, Msg, nullptr, TErrorDisplay::Plain, false);
}

TJSExecuterResponseEvent ToolReplyHandler(TToolReply Route) {
    // An empty handler makes the Format and Minify functions return false without sending
    // anything.
    if (!Route)
        return {};
    // The route is captured by value, so it is still there when the reply comes long after this
    // call has returned.
    return [Route](const TJsReplyMessage& Msg, const TJsExtra& Extra) {
        switch (Route->Applier()) {
        case TToolReplyApplier::Prettier:
            ProcessPrettierResults(*Route, Msg, Extra);
            break;
        case TToolReplyApplier::CSSComb:
            ProcessCSSCombResults(*Route, Msg, Extra);
            break;
        case TToolReplyApplier::CSSO:
            ProcessCSSOResults(*Route, Msg, Extra);
            break;
        case TToolReplyApplier::Terser:
            ProcessTerserResults(*Route, Msg, Extra);
            break;
        case TToolReplyApplier::HTMLBeautify:
            ProcessHTMLBeautifyResults(*Route, Msg, Extra);
            break;
        // A reply of this kind changes nothing in the document here.
        case TToolReplyApplier::JSHint:
            break;
        }
    };
}

void ReplaceDocumentText(TChildForm& Form, const QString& Text) {
    TCustomEasyEdit* e = Form.Editor();
    if (!e)
        return;
    // The tools end their text with a line break (LF); the document's last line needs none.
    QString text = StripTrailingLineBreak(Text);
    if (text.endsWith(u'\n'))
        text.chop(1);
    // A text the tool left as it was is not written again: no undo step, no change mark, the
    // bookmarks kept.
    if (e->Lines().ToStringList().join(u'\n') == text) {
        // The caret goes to the start here too, so it ends in the same place whether or not the
        // text changed.
        e->SetSelStart(0);
        return;
    }
    ReplaceWholeEditorText(*e, text);
    e->SetSelStart(0);
}

// BaseLine is the zero-based line where the tool's text begins: 0 for a whole document, the
// block's first line otherwise.
void ShowToolError(TChildForm* Form, const QString& Error, int BaseLine, bool LineJump) {
    QString message = Error;
    if (LineJump) {
        // In multiline mode "^" matches at each line start, so the numbers are removed from all
        // lines of the message, while the first one sets the jump.
        static const QRegularExpression bracket(QStringLiteral("^\\[([0-9]+)\\] ?"),
                                                QRegularExpression::MultilineOption);
        const QRegularExpressionMatch first = bracket.match(message);
        if (first.hasMatch()) {
            message.remove(bracket);
            if (Form && Form->Editor())
                JumpToTextPoint(*Form->Editor(),
                                QPoint(0, std::max(0, BaseLine + first.captured(1).toInt() - 1)),
                                false);
        }
    }
    AskUser(AppTitle, ErrorIntro + message, QMessageBox::Warning, QMessageBox::Ok);
    // The message took the focus, so it is given back to the editor, where the caret may now be on
    // the faulty line.
    if (Form && Form->Editor())
        Form->Editor()->setFocus();
}
