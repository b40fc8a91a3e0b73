/*
 * Prepares the text of a document for the JSHint tool script, sends it off, and turns the JSON
 * report that comes back into validation messages. A check picks its input lines first and its
 * option file second, then hands both to SendJsToolRun; the reply arrives at the handler given
 * with the run. An on-demand reply is parsed here and shown through hooks the program sets, while
 * a live reply is passed unparsed to its document window. Live checks share one counter, kept as a
 * property of that window, by which an outdated reply is recognised.
 */
#include "tools/jslint.h"

#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringprocs.h"
#include "language/markuptags.h"
#include "shell/appfolders.h"
#include "tools/codeformatters.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString JsHintFolder = QStringLiteral("jshint");
const QString JsHintRc = QStringLiteral(".jshintrc");

// The number of the latest live check sent for each document window.
const char* const LiveRunProperty = "corvelLiveJsHintRun";

// Server code inside a script block is not JavaScript, so checking it while the person types would
// report errors that are none. For type 9, "var a = <?= 1 ?>;" gives true and the block is left
// alone.
bool SkippedLiveBlock(int DocType, const QString& Contents) {
    if (DocType == 9)
        return Contents.contains(QLatin1String("<?"));
    if (DocType == 10 || DocType == 12 || DocType == 13 || DocType == 14)
        return Contents.contains(QLatin1String("<%"));
    return false;
}

} // namespace

bool JSHintInput(const QStringList& Lines, int DocType, int SelStart, int SelLength, bool Live,
                 QStringList& Input) {
    Input.clear();
    if (DocType == 4) {
        Input = Lines;
        return true;
    }
    // The tag search takes positions in one string where a line break counts as two characters, so
    // SelStart and SelLength must count breaks the same way. Position 0 is raised to 1 for it.
    const QString text = Lines.join(QStringLiteral("\r\n"));
    TMarkupBlock block;
    if (!GetEnclosingTagBlock(text, std::max(1, SelStart + SelLength), QStringLiteral("script"),
                              block) &&
        !GetTagBlock(text, std::max(1, SelStart), QStringLiteral("script"), block))
        return false;
    if (Live && SkippedLiveBlock(DocType, block.Contents))
        return false;
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    OffsetToLineCol(Lines, block.Position - 1, startLine, startColumn);
    OffsetToLineCol(Lines, block.Position - 1 + int(block.Contents.size()), endLine, endColumn);
    Input = Lines;
    for (int i = 0; i < Input.size(); ++i) {
        if (i < startLine || i > endLine) {
            Input[i].clear();
            continue;
        }
        // Cutting the end and overwriting the start with as many spaces both leave the remaining
        // characters in their columns, even when the block starts and ends on one line.
        if (i == endLine)
            Input[i].truncate(endColumn);
        if (i == startLine)
            Input[i].replace(0, std::min<qsizetype>(startColumn, Input[i].size()),
                             QString(std::min<qsizetype>(startColumn, Input[i].size()), u' '));
    }
    return true;
}

QString JSHintOptionFile(const QString& FileName, bool Live) {
    QString option = JsToolOptionFile(JsHintFolder, JsHintRc);
    // A name starting with "*" or one that is no file on disk gives no folder to search from.
    if (Live && !FileName.startsWith(u'*') && QFileInfo(FileName).isFile()) {
        // A project's own options: the nearest ".jshintrc" above the document, up to "/".
        QString folder = QFileInfo(FileName).absolutePath();
        // For "/home/a/b.html" this looks in "/home/a", then "/home", then "/". At the root the
        // cleaned parent is the folder itself, which ends the loop.
        while (QDir(folder).exists()) {
            const QString candidate = QDir(folder).filePath(JsHintRc);
            if (QFileInfo(candidate).isFile()) {
                option = candidate;
                break;
            }
            const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    // The settings folder's own file wins over the project's.
    if (!SettingsFolder().isEmpty() && QFileInfo(SettingsFolder() + JsHintRc).isFile())
        option = SettingsFolder() + JsHintRc;
    return option;
}

void LintJavaScriptWithJSHint(TChildForm* Form, bool Live, TJSExecuterResponseEvent Handler,
                              int DocType, bool& Started) {
    Started = DocType == 4;
    if (!Form || !Form->Editor())
        return;
    TCustomEasyEdit& edit = *Form->Editor();
    QStringList input;
    Started = JSHintInput(edit.Lines().ToStringList(), DocType, edit.SelStart(), edit.SelLength(),
                          Live, input);
    if (!Started)
        return;
    const QString option = JSHintOptionFile(Form->FName, Live);
    // The hook gets the path of the options in force; when no hook is set, the command goes on
    // without asking.
    if (!Live && JsToolDialogs().OnJsHintOptions && !JsToolDialogs().OnJsHintOptions(option))
        return;
    TJsToolRun run;
    run.Tool = TJsTool::JSHint;
    run.Script = JsToolScript(JsHintFolder);
    if (!QFileInfo::exists(run.Script))
        return;
    // The dialog may have written the settings folder's file.
    run.Options = JSHintOptionFile(Form->FName, Live);
    run.Lines = input;
    run.Channel = QStringLiteral("LW_EXEC_JSHINT");
    run.MaxErr = Live ? 999 : 0;
    SendJsToolRun(run, std::move(Handler), nullptr, Live);
}

// An unset property reads as 0, so the first check is number 1. If checks 4 and 5 are both under
// way, the reply to 4 finds 5 on the window and is dropped. The QPointer turns null when the
// window is destroyed before its reply comes.
bool StartLiveJSHint(TChildForm& Form) {
    const int run = Form.property(LiveRunProperty).toInt() + 1;
    Form.setProperty(LiveRunProperty, run);
    QPointer<TChildForm> form(&Form);
    bool started = false;
    LintJavaScriptWithJSHint(
        &Form, true,
        [form, run](const TJsReplyMessage& Msg, const TJsExtra&) {
            // A newer check of the same document answers for the text as it is now.
            if (!form || form->FlagClosed || form->property(LiveRunProperty).toInt() != run)
                return;
            form->ProcessJsHintResults(Msg.Extra());
        },
        Form.DocType, started);
    return started;
}

bool ParseJSHintResults(const TJsReplyMessage& Msg, TVldtnMsgs& Msgs) {
    Msgs.clear();
    const QString report = Msg.Extra();
    // The length is tested before the conversion to UTF-8 and the parsing, so an oversized report
    // costs neither.
    if (report.size() > 400000)
        return false;
    const QByteArray bytes = report.toUtf8();
    if (bytes.size() > 1000000)
        return false;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return false;
    // A report without "errors" is a successful check with no findings; an "errors" that is no
    // array is refused.
    const QJsonValue errors = json.object().value(QLatin1String("errors"));
    if (errors.isUndefined())
        return true;
    if (!errors.isArray())
        return false;
    for (const QJsonValue& v : errors.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject e = v.toObject();
        TVldtnMsg m;
        // Start and Length carry a line and a column here, not an offset and a length; a missing
        // number becomes 0. A code such as "W033" makes a warning, "E" an error, and anything
        // else, a missing code included, information.
        m.Start = e.value(QLatin1String("line")).toInt();
        m.Length = e.value(QLatin1String("character")).toInt();
        const QString code = e.value(QLatin1String("code")).toString();
        m.MsgType = code.startsWith(u'W') ? msgWarning : code.startsWith(u'E') ? msgError : msgInfo;
        m.MsgToShow = e.value(QLatin1String("reason")).toString();
        Msgs << m;
    }
    return true;
}

void ShowJSHintResults(const TJsReplyMessage& Msg) {
    TVldtnMsgs msgs;
    // A report that cannot be read shows nothing, so the box saying that no errors were found
    // appears only after a report that was understood.
    if (ParseJSHintResults(Msg, msgs))
        ShowValidationMessages(QStringLiteral("JavaScript Lint Errors and Warnings"), msgs,
                               QStringLiteral("JavaScript Syntax Check"));
}

QList<TValidationRow> ValidationRows(const TVldtnMsgs& Msgs) {
    QList<TValidationRow> rows;
    for (const TVldtnMsg& m : Msgs) {
        TValidationRow row;
        row.Caption = QStringLiteral("  ") + m.MsgToShow.trimmed();
        row.Data = QString::number(m.Start) + u';' + QString::number(m.Length);
        row.ImageIndex = m.MsgType == msgWarning ? 1 : m.MsgType == msgError ? 2 : -1;
        rows << row;
    }
    return rows;
}

void ShowValidationMessages(const QString& ColumnCaption, const TVldtnMsgs& Msgs,
                            const QString& Caption) {
    if (Msgs.isEmpty()) {
        AskUser(Caption, QStringLiteral("No syntax errors and warnings found."),
                QMessageBox::Information, QMessageBox::Ok);
        if (JsLintHooks().OnClearVisible)
            JsLintHooks().OnClearVisible();
        return;
    }
    if (JsLintHooks().OnShowRows)
        JsLintHooks().OnShowRows(ColumnCaption, ValidationRows(Msgs));
}

TJsLintHooks& JsLintHooks() {
    // Built on the first call, so the hooks can be set whatever the start-up order.
    static TJsLintHooks hooks;
    return hooks;
}
