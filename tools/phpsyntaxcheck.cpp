#include "tools/phpsyntaxcheck.h"

#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/editprocs.h"
#include "documents/syntaxchecker.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "language/syntaxcheck.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "tools/phptools.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace {

const QString CheckCaption = QStringLiteral("PHP Syntax Check");

// The load warning is shown once per program run.
bool LoadWarningShown = false;

// The one run on demand, owned by the application: its end (or the program's) kills php.
TConsoleCapture& OnDemandRun() {
    static QPointer<TConsoleCapture> run;
    if (!run)
        run = new TConsoleCapture(QCoreApplication::instance());
    return *run;
}

void ShowSyntaxCheckResult(TChildForm* Form, int Line, const QString& Message, bool NoErrors,
                           bool CheckerRuns) {
    if (NoErrors) {
        AskUser(CheckCaption, QStringLiteral("No syntax errors were found."),
                QMessageBox::Information, QMessageBox::Ok);
    } else if (!Message.isEmpty()) {
        if (Form && Line > 0 && Form->Editor())
            JumpToTextPoint(*Form->Editor(), QPoint(0, Line - 1), true);
        AskUser(CheckCaption, Message, QMessageBox::Warning, QMessageBox::Ok);
    }
    if (!CheckerRuns && !LoadWarningShown) {
        LoadWarningShown = true;
        AskUser(AppTitle,
                QStringLiteral("It appears the PHP Syntax Checker fails to load correctly itself, "
                               "and possibly gives warning messages to screen.\r\nPlease refer to "
                               "PHP web server manuall to learn how to configure PHP correctly."),
                QMessageBox::Information, QMessageBox::Ok);
    }
    if (Form && Form->Editor())
        Form->Editor()->setFocus();
}

// Language 0: Ruby documents to Ruby; else PHP when its live check is on and the caret is in PHP
// code (or the document is PHP), JavaScript when that check is on and the caret is in a script.
int ChooseChecker(TChildForm& Form, int Language) {
    switch (Language) {
    case 1:
        return 9;
    case 2:
        return 12;
    case 3:
        return 4;
    default:
        break;
    }
    if (Form.DocType == 12)
        return 12;
    const int code = Form.GetCodeData();
    const bool php = AppSettings.SilentSyntaxChckPHP;
    if (php && (code == 6 || (code != 4 && Form.DocType == 9)))
        return 9;
    if (AppSettings.SilentSyntaxChckJavaScript && code == 4)
        return 4;
    return -1;
}

} // namespace

int& PhpSyntaxCheckTimeLimit() {
    static int limit = ConsoleCaptureTimeoutMs;
    return limit;
}

bool PhpSyntaxCheckRunning() {
    return OnDemandRun().Running();
}

int CheckSyntaxExternal(TChildForm* Form, bool Live, int& Checker, int& CommandTag, int Language) {
    if (Live) {
        // The window's background check chooses for itself.
        Checker = -1;
        return Form ? CheckSyntaxExternal(*Form, Checker, CommandTag) : 0;
    }
    Checker = -1;
    SyntaxCheckRunner().StopSyntaxCheck(0, true);
    if (!Form || !Form->Editor())
        return 0;
    Checker = ChooseChecker(*Form, Language);
    if (Checker == 12 || Checker < 0)
        return 0;
    if (Checker == 9 && (!EnsurePhpExePath() || !CheckBundledPhpRuntime(FoundPhpExe(), false)))
        return 0;
    // One check at a time: a second Syntax Check while php still runs waits for nothing.
    TConsoleCapture& run = OnDemandRun();
    if (run.Running())
        return 0;
    const QString file = GetTempDir() + QStringLiteral("SynCheck") +
                         (Checker == 9 ? QStringLiteral(".php") : QStringLiteral("Lint.txt"));
    // The copy in the document's own encoding: php reads the bytes the file will hold.
    if (!SaveTextToFile(Form->Editor()->Lines().Snapshot().Text(), file, Form->TextEncoding))
        return 0;
    if (Checker == 4) {
        // JavaScript is checked live, in the tool page, not on demand.
        QFile::remove(file);
        AskUser(AppTitle, QStringLiteral("Not Supported"), QMessageBox::Critical, QMessageBox::Ok);
        return 0;
    }
    const QString shown =
        DisplayFileName(Form->Caption().isEmpty() ? Form->FName : Form->Caption());
    QPointer<TChildForm> form(Form);
    run.OnFinished = [form, file, shown](int Result, const QString& Output) {
        QFile::remove(file);
        // A run that did not start has been reported; one killed at its limit says nothing.
        if (Result != ccrSuccess)
            return;
        int line = 0;
        QString message;
        bool noErrors = false;
        bool runs = true;
        ParseSyntaxCheckOutput(line, message, file, shown, Output, noErrors, runs, false);
        // The interpreter's own start-up warnings: an extension it was told to load is missing.
        if (Output.contains(QLatin1String("PHP Startup: Unable to load"), Qt::CaseInsensitive))
            runs = false;
        ShowSyntaxCheckResult(form.data(), line, message, noErrors, runs);
    };
    run.Start(FoundPhpExe(), {QStringLiteral("-n"), QStringLiteral("-l"), file}, false, true,
              PhpSyntaxCheckTimeLimit());
    return 1;
}
