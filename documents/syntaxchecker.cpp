#include "documents/syntaxchecker.h"

#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/backgroundwriter.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

TSyntaxCheckRunner::TSyntaxCheckRunner(QObject* AParent) : QObject(AParent) {
    FLimit.setSingleShot(true);
    connect(&FLimit, &QTimer::timeout, this, [this] { Ended(srNotExecuted); });
}

TSyntaxCheckRunner::~TSyntaxCheckRunner() {
    // At the end of the program no event loop frees a killed process later: it goes now.
    FLimit.stop();
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->disconnect(this);
        FProcess->kill();
        FProcess->waitForFinished(1000);
    }
    FProcess.reset();
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

void TSyntaxCheckRunner::Release() {
    FLimit.stop();
    FWriting = false;
    if (FProcess) {
        // Killed without waiting: the process object goes once the child is reaped.
        QProcess* p = FProcess.release();
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            connect(p, &QProcess::finished, p, &QObject::deleteLater);
            p->kill();
        } else {
            p->deleteLater();
        }
    }
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
    FTempFile.clear();
}

int TSyntaxCheckRunner::Start(const QString& Program, const QStringList& Arguments,
                              const QString& TempFile) {
    Release();
    NextTag();
    FStatus = srRunning;
    FOutput.clear();
    FTempFile = TempFile;
    Launch(Program, Arguments);
    return FTag;
}

int TSyntaxCheckRunner::StartOnCopy(const QString& Program, const QStringList& Arguments,
                                    const QString& TempFile, TEasyTextSnapshot Snapshot) {
    Release();
    NextTag();
    FStatus = srRunning;
    FOutput.clear();
    FTempFile = TempFile;
    FWriting = true;
    FLimit.start(TimeLimit);
    // The copy of a large document is joined and encoded on the writer's thread; the checker
    // starts when it is on disk, unless a newer command or a stop came first (then the copy
    // goes).
    Snapshot.LineBreak = lbCRLF;
    Snapshot.KeepLineBreaks = false;
    Snapshot.FinalLineBreak = true;
    Snapshot.Encoding = NoBOMUtf8Encoding();
    QPointer<TSyntaxCheckRunner> self(this);
    BackgroundFileWriter().Write(
        TempFile,
        [Snapshot = std::move(Snapshot)](QByteArray& Bytes, QString&) {
            // Encoded a stretch of lines at a time: the text of a large document (twice its
            // size in bytes) is not built whole beside its bytes for every check. A text the
            // encoder refuses (a lone surrogate) is checked as Qt writes it.
            if (!Snapshot.ToBytes(Bytes))
                Bytes = Snapshot.Text().toUtf8();
            return true;
        },
        [self, tag = FTag, Program, Arguments, TempFile](const QString& Error, qint64) {
            if (!self || tag != self->FTag || !self->FWriting) {
                QFile::remove(TempFile);
                return;
            }
            if (!Error.isEmpty()) {
                self->Ended(srNotExecuted);
                return;
            }
            self->FWriting = false;
            self->Launch(Program, Arguments);
        });
    return FTag;
}

void TSyntaxCheckRunner::Launch(const QString& Program, const QStringList& Arguments) {
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    connect(FProcess.get(), &QProcess::finished, this, [this] { Ended(srFinished); });
    connect(FProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError E) {
        if (E == QProcess::FailedToStart)
            Ended(srNotExecuted);
    });
    if (!FLimit.isActive())
        FLimit.start(TimeLimit);
    FProcess->start(Program, Arguments);
}

void TSyntaxCheckRunner::Ended(int Status) {
    // The command may end before its copy was even written (the limit, a failed write).
    if (!FProcess && !FWriting)
        return;
    FOutput =
        Status == srFinished && FProcess ? QString::fromLocal8Bit(FProcess->readAll()) : QString();
    FStatus = Status;
    Release();
    QMetaObject::invokeMethod(
        this, [this, tag = FTag] { emit CommandEnded(tag); }, Qt::QueuedConnection);
}

int TSyntaxCheckRunner::GetSyntaxCheckResult(QString& Output, int Tag) const {
    Output.clear();
    if (Tag != FTag)
        return srFinished;
    if (FStatus == srRunning)
        return srRunning;
    Output = FOutput;
    return FStatus;
}

void TSyntaxCheckRunner::StopSyntaxCheck(int Tag, bool Always) {
    if (!Always && Tag != FTag)
        return;
    Release();
    FOutput.clear();
    // The stopped command's window hears "finished" with nothing to show.
    FStatus = srFinished;
    NextTag();
}

void TSyntaxCheckRunner::NextTag() {
    // Tags stay positive: after the largest one the count starts again from 1.
    FTag = FTag >= LastTag ? 1 : FTag + 1;
}

TSyntaxCheckRunner& SyntaxCheckRunner() {
    // Owned by the application, which stops a running check when it ends.
    static QPointer<TSyntaxCheckRunner> runner;
    if (!runner)
        runner = new TSyntaxCheckRunner(QCoreApplication::instance());
    return *runner;
}

QString SyntaxCheckPhpProgram() {
    if (!AppSettings.PHPExe.isEmpty())
        return AppSettings.PHPExe;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("php"));
    return found.isEmpty() ? QStringLiteral("php") : found;
}

namespace {

// The live check needs an interpreter that is there: a configured one whose file exists, or php
// on the PATH when none is configured. Without one the check is turned off, saying so once.
bool EnsureLivePhpExe() {
    const bool found = AppSettings.PHPExe.isEmpty()
                           ? !QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty()
                           : QFileInfo(AppSettings.PHPExe).isFile();
    if (found)
        return true;
    AppSettings.SilentSyntaxChckPHP = false;
    AskDocumentQuestion(QStringLiteral("Can not execute Live Syntax Check. It will be turned off "
                                       "now.\r\n\r\nYou must specify the correct path to your "
                                       "%1 under Options > Preferences.")
                            .arg(QStringLiteral("php")),
                        QMessageBox::Warning, QMessageBox::Ok);
    return false;
}

// Nothing but blanks (or nothing at all): there is nothing to check. Stops at the first
// character that is not a blank, so a real document costs a few characters.
bool BlankText(const TEasyStrings& Lines) {
    for (int i = 0; i < Lines.Count(); ++i) {
        for (const QChar c : Lines.Get(i))
            if (!c.isSpace())
                return false;
    }
    return true;
}

} // namespace

std::function<bool(TChildForm& Form)>& LiveJavaScriptCheck() {
    static std::function<bool(TChildForm & Form)> check;
    return check;
}

int CheckSyntaxExternal(TChildForm& Form, int& Validator, int& CommandTag) {
    TSyntaxCheckRunner& runner = SyntaxCheckRunner();
    if (runner.Running())
        runner.StopSyntaxCheck(0, true);
    Validator = -1;
    const int code = Form.GetCodeData();
    if (Form.DocType == 12) {
        Validator = 12;
        return 0;
    }
    if (AppSettings.SilentSyntaxChckJavaScript && (code == 4 || !AppSettings.SilentSyntaxChckPHP)) {
        Validator = 4;
        return LiveJavaScriptCheck() && LiveJavaScriptCheck()(Form) ? 2 : 0;
    }
    if (!AppSettings.SilentSyntaxChckPHP || (code != 6 && Form.DocType != 9))
        return 0;
    Validator = 9;
    if (!EnsureLivePhpExe() || BlankText(Form.Editor()->Lines()))
        return 0;
    static int copies = 0;
    const QString file = GetTempDir() + QStringLiteral("silentcheck-%1.php").arg(++copies % 100);
    CommandTag = runner.StartOnCopy(SyntaxCheckPhpProgram(),
                                    {QStringLiteral("-n"), QStringLiteral("-l"), file}, file,
                                    Form.Editor()->Lines().Snapshot());
    return 1;
}
