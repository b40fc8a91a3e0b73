// The document window's background syntax check: scheduled when the user has left the edited
// line or the line count changed, run by the outside checker, and shown as the error line's
// mark, a hint above it and the status text.
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "documents/documentprompts.h"
#include "documents/syntaxchecker.h"
#include "foundation/messagetexts.h"
#include "language/syntaxcheck.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace {
// The question about a checker that fails to load is asked once per run.
bool CheckerQuestionAsked = false;

const QString TooLongToCheckMessage =
    QStringLiteral("The syntax is not checked while you type in this file: it has more than %1 "
                   "characters.");

bool JavaScriptCheckedType(int DocType) {
    switch (DocType) {
    case 1:
    case 4:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
        return true;
    default:
        return false;
    }
}
} // namespace

void TChildForm::StartSyntaxCheckCounter() {
    StopSyntaxCheck(true);
    LastEditedLineForSyntaxCheck = -1;
    if (FlagClosed)
        return;
    const int code = GetCodeData();
    const TAppSettings& s = AppSettings;
    // A PHP page is checked as PHP wherever the caret is, but in a script when that check is
    // on: markup around the PHP code is the PHP interpreter's too.
    const bool php =
        s.SilentSyntaxChckPHP && DocType == 9 && (code != 4 || !s.SilentSyntaxChckJavaScript);
    const bool js = s.SilentSyntaxChckJavaScript && JavaScriptCheckedType(DocType) &&
                    (code == 4 || !s.SilentSyntaxChckPHP);
    if ((php || js) && FEditor && FEditor->Lines().TextLength() > LiveSyntaxCheckMaxLength) {
        // An error marked before the text grew this long is no longer looked after.
        if (FEditSource->InvalidSyntaxLine() != -1)
            ChangeInvalidSyntaxLine(-1);
        if (ChildFormManager->ActiveChild() == this)
            SetStatusText(TooLongToCheckMessage.arg(QLocale().toString(LiveSyntaxCheckMaxLength)),
                          true);
        return;
    }
    if ((php || js) && !FSyntaxCheckPending) {
        if (!FSilentSyntaxCheckTimer.property("Connected").toBool()) {
            FSilentSyntaxCheckTimer.setProperty("Connected", true);
            FSilentSyntaxCheckTimer.setSingleShot(true);
            connect(&FSilentSyntaxCheckTimer, &QTimer::timeout, this,
                    &TChildForm::OnSilentSyntaxCheckTimer1);
            // The console check reports its end instead of being polled.
            connect(&SyntaxCheckRunner(), &TSyntaxCheckRunner::CommandEnded, this, [this](int Tag) {
                if (FWaitingForConsole && Tag == SilentComadID)
                    OnSilentSyntaxCheckTimer2();
            });
        }
        FSyntaxCheckPending = true;
        FSilentSyntaxCheckTimer.start(SyntaxCheckDelay());
    }
}

int TChildForm::SyntaxCheckDelay() const {
    const qint64 length = FEditor ? FEditor->Lines().TextLength() : 0;
    return int(SyntaxCheckDelayMs + std::min(length, LiveSyntaxCheckMaxLength) / 10000);
}

void TChildForm::StopSyntaxCheck(bool Force) {
    if (ChildFormManager->ActiveChild() == this) {
        int type = 0;
        QString text;
        ReadSyntaxError(type, text);
        SetStatusText(text, type == 1);
    }
    if (!FSyntaxCheckPending)
        return;
    FSilentSyntaxCheckTimer.stop();
    FSyntaxCheckPending = false;
    if (Force && FWaitingForConsole)
        SyntaxCheckRunner().StopSyntaxCheck(SilentComadID, false);
    FWaitingForConsole = false;
}

void TChildForm::OnSilentSyntaxCheckTimer1() {
    FSilentSyntaxCheckTimer.stop();
    if (FlagClosed)
        return;
    switch (CheckSyntaxExternal(*this, gIntSilentValidator, SilentComadID)) {
    case 1:
        FWaitingForConsole = true;
        break;
    case 0:
        StopSyntaxCheck(true);
        break;
    default:
        // The JavaScript checker answers through ProcessJsHintResults.
        break;
    }
}

void TChildForm::OnSilentSyntaxCheckTimer2() {
    if (FlagClosed)
        return;
    if (!JavaScriptCheckedType(DocType) && DocType != 12) {
        StopSyntaxCheck(true);
        LoadSyntaxCheckRes(true, QString(), 1, 0);
        return;
    }
    QString output;
    const int r = SyntaxCheckRunner().GetSyntaxCheckResult(output, SilentComadID);
    if (r <= 0)
        return;
    StopSyntaxCheck(false);
    if (r == TSyntaxCheckRunner::srNotExecuted || output.isEmpty()) {
        LoadSyntaxCheckRes(true, QString(), r, 0);
        return;
    }
    if (gIntSilentValidator == 9) {
        int line = 0;
        QString message;
        bool noErrors = false;
        bool runs = true;
        ParseSyntaxCheckOutput(line, message, QString(), QString(), output, noErrors, runs, true);
        // The interpreter's own start-up warnings: an extension it was told to load is missing.
        if (output.contains(QLatin1String("PHP Startup: Unable to load"), Qt::CaseInsensitive))
            runs = false;
        LoadSyntaxCheckRes(noErrors, message, r, line);
        if (!runs && !CheckerQuestionAsked) {
            CheckerQuestionAsked = true;
            if (AskDocumentQuestion(strPHPSilentCheckOff, QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                AppSettings.SilentSyntaxChckPHP = false;
        }
    } else if (gIntSilentValidator == 4) {
        TVldtnMsg msg;
        bool noErrors = true;
        CheckLintOutput(msg, output, noErrors);
        QString text = msg.MsgToShow;
        text.replace(u'}', QStringLiteral("\\}")).replace(u'{', QStringLiteral("\\{"));
        LoadSyntaxCheckRes(noErrors, text, r, msg.Start);
    } else {
        LoadSyntaxCheckRes(true, QString(), r, 0);
    }
}

void TChildForm::ProcessJsHintResults(const QString& Message) {
    if (FlagClosed || Message.size() > 400000)
        return;
    const QJsonDocument json = QJsonDocument::fromJson(Message.toUtf8());
    if (!json.isObject() || !json.object().value(QLatin1String("errors")).isArray())
        return;
    bool ok = true;
    QString text;
    int line = 0;
    for (const QJsonValue& v : json.object().value(QLatin1String("errors")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString code = e.value(QLatin1String("code")).toString();
        const QString reason = e.value(QLatin1String("reason")).toString();
        // Warnings and information pass; the "Too many errors" stop is no error of its own.
        if (!code.startsWith(u'E') || reason.startsWith(QLatin1String("Too many errors")))
            continue;
        ok = false;
        text = reason;
        line = e.value(QLatin1String("line")).toInt();
        const int count = FEditor->Lines().Count();
        // A missing end is reported on the line after the last one.
        if (count > 0 && line == count + 1)
            --line;
        break;
    }
    LoadSyntaxCheckRes(ok, text, 0, ok ? 0 : line);
}

void TChildForm::LoadSyntaxCheckRes(bool SyntaxOk, const QString& ErrorMessage, int CallResult,
                                    int Line) {
    if (CallResult == TSyntaxCheckRunner::srNotExecuted || SyntaxOk || Line == 0) {
        ChangeInvalidSyntaxLine(-1);
    } else {
        // A removal posted before this result must not take this error's mark.
        PostResetInvalidSyntaxLineInProgress = false;
        ChangeInvalidSyntaxLine(Line - 1);
        const bool visible =
            Line - 1 >= FEditor->WindowLine() && Line - 1 <= FEditor->WindowLastLine();
        if (visible && ErrorMessage != SilentSyntaxCheckHint) {
            SilentSyntaxCheckHint = ErrorMessage;
            if (ChildFormManager->ActiveChild() == this)
                FEditor->DisplayHintAbove(ErrorMessage, true, QPoint(0, Line - 1));
        }
    }
    if (ChildFormManager->ActiveChild() != this)
        return;
    if (CallResult == TSyntaxCheckRunner::srNotExecuted) {
        SetStatusText(strParserNotExecuted, true);
    } else {
        int type = 0;
        QString text;
        ReadSyntaxError(type, text);
        SetStatusText(text, type == 1);
    }
}

void TChildForm::ReadSyntaxError(int& StatusType, QString& Text) const {
    const int line = FEditSource->InvalidSyntaxLine();
    if (line == -1) {
        StatusType = 0;
        Text = GetStatusText();
        // An error reported earlier is no longer true.
        if (Text.contains(strErrorOnLine))
            Text.clear();
        return;
    }
    StatusType = 1;
    QString prefix;
    if (gIntSilentValidator == 9)
        prefix = QStringLiteral("PHP ");
    else if (gIntSilentValidator == 12)
        prefix = QStringLiteral("Ruby ");
    else if (gIntSilentValidator == 4)
        prefix = QStringLiteral("JavaScript ");
    Text = prefix + strErrorOnLine + u' ' + QString::number(line + 1);
}

void TChildForm::ChangeInvalidSyntaxLine(int Line) {
    TDebuggerGlue& glue = DebuggerGlue();
    glue.ClearInvalidSyntaxLine(FName, *FEditSource);
    FEditSource->SetInvalidSyntaxLine(Line);
    if (Line != -1)
        glue.SetInvalidSyntaxLine(FName, *FEditSource);
    FEditor->viewport()->update();
}
