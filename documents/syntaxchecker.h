#pragma once
// The background syntax check's outside checker: the PHP interpreter in lint mode
// ("php -n -l file") run on a copy of the document in the private temporary folder. One console
// command runs at a time for the whole program: a new one stops the one before, whose window
// then hears "finished" with no output. A command that does not end within TimeLimit is killed
// and counts as not executed, like one that could not start.
#include "editor/model/easystrings.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class TChildForm;

class TSyntaxCheckRunner : public QObject {
    Q_OBJECT
public:
    enum TResult { srRunning = 0, srFinished = 1, srNotExecuted = 2 };
    explicit TSyntaxCheckRunner(QObject* AParent = nullptr);
    ~TSyntaxCheckRunner() override;

    // Stops the running command and starts Program with Arguments; TempFile is deleted when the
    // command is over. The command's tag (from 1).
    int Start(const QString& Program, const QStringList& Arguments, const QString& TempFile);
    // The same once TempFile is written from Snapshot (each line followed by CR LF, in UTF-8)
    // on the background writer's thread; the time limit counts from now.
    int StartOnCopy(const QString& Program, const QStringList& Arguments, const QString& TempFile,
                    TEasyTextSnapshot Snapshot);
    // srRunning while the command of Tag runs; srFinished with empty output when a newer one
    // replaced it; else how it ended and what it printed (both channels).
    int GetSyntaxCheckResult(QString& Output, int Tag) const;
    // Stops the command and drops its output when Tag is its tag or Always is set.
    void StopSyntaxCheck(int Tag, bool Always);
    bool Running() const { return FProcess != nullptr || FWriting; }
    int TimeLimit = 10000;
    // The tag of the last command (0 before the first); the next one is 1 after LastTag. Tests
    // set it near the end of the count.
    static constexpr int LastTag = 2147483646;
    int CurrentTag() const { return FTag; }
    void SetCurrentTag(int Tag) { FTag = Tag; }

signals:
    // A command ended (finished, failed or killed by the limit); queued after the fact.
    void CommandEnded(int Tag);

private:
    void Ended(int Status);
    void Release();
    void Launch(const QString& Program, const QStringList& Arguments);
    void NextTag();

    std::unique_ptr<QProcess> FProcess;
    QTimer FLimit;
    int FTag = 0;
    int FStatus = srFinished;
    QString FOutput;
    QString FTempFile;
    bool FWriting = false; // the copy of the running command is still being written
};

// The program's one runner.
TSyntaxCheckRunner& SyntaxCheckRunner();

// The PHP interpreter the checks run: the "PHPExe" setting, else "php" from PATH.
QString SyntaxCheckPhpProgram();

// The background entry of the checker for Form: stops a running console check, picks the
// checker (Validator: 12 Ruby for Ruby documents; 4 JavaScript when that check is on and the
// caret is in a script, or the PHP check is off; 9 PHP when that check is on and the caret is in
// PHP code or the document is PHP; -1 none) and starts it. 1: a console check started, its tag
// in CommandTag; 2: a JavaScript check started in the hidden tool page, its reply to come
// through Form's ProcessJsHintResults; 0: nothing started (the Ruby checker is not part of the
// program, nor the JavaScript one until LiveJavaScriptCheck is set).
int CheckSyntaxExternal(TChildForm& Form, int& Validator, int& CommandTag);

// Starts the live JavaScript check of a document window, its reply to reach that window's
// ProcessJsHintResults; true when a check was sent. Set by the program (the tools live above
// the documents); unset, the JavaScript checker starts nothing.
std::function<bool(TChildForm& Form)>& LiveJavaScriptCheck();
