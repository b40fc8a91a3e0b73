#pragma once
// The PHP formatter: the options file it reads (".phpfmt.ini": a base standard, an indent and
// the formatting passes to include or exclude), the coding-standard rule set that file becomes
// for the code sniffer's fixer, and the runs that format a text with it. A run first asks the
// PHP interpreter for its version (5.6 or newer), then formats: with "fmt.phar" when the
// program's scripts folder holds one ("phpfmt/fmt.phar"), else with the fixer of the system's
// code sniffer ("phpcbf"), the text on its standard input and the result on its output. Every
// program runs through TConsoleCapture on the event loop: nothing waits on the user-interface
// thread, and a program that outlives its time limit is killed with its children.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TConsoleCapture;

// What an options file says. Only the lines before the first one starting with "[" count;
// names are compared without regard to case; "psr1" and "psr2" count when not empty.
struct TPhpFmtOptions {
    bool Psr1 = false;
    bool Psr2 = false;
    // 0 when absent or not a number above 0.
    int IndentWithSpace = 0;
    QStringList Passes;   // "passes"
    QStringList Excludes; // "exclude"
};
TPhpFmtOptions ParsePhpFmtOptions(const QString& Text);
// The file read as UTF-8; empty options when it cannot be read.
TPhpFmtOptions ReadPhpFmtOptions(const QString& FileName);

// The rule set (XML) for the fixer that Options describe: the base standard, the indent and,
// for each pass with a fixing sniff, that sniff. The passes without one are listed in
// docs/architecture.md.
QString PhpCodeSnifferRuleset(const TPhpFmtOptions& Options);

// The time limits of the two runs (the tests shorten them). The format run gets FormatMs and
// FormatMsPerMB for each megabyte of input: the fixer takes tens of seconds on a megabyte, and
// the run goes on in the background, so a large document is not refused for its size.
struct TPhpFormatterLimits {
    int VersionCheckMs = 10000;
    int FormatMs = 20000;
    int FormatMsPerMB = 120000;
};
TPhpFormatterLimits& PhpFormatterLimits();
// The format run's time limit for an input of Bytes.
int PhpFormatTimeLimit(qint64 Bytes);

// "<scripts folder>phpfmt/fmt.phar" (the scripts folder of the tool page, else the program's).
QString PhpFmtPhar();
// The code sniffer's fixer found on the PATH; empty when there is none. Tests may point it
// elsewhere.
QString& PhpCodeSnifferFixer();

// One formatting run; destroying it stops the program it waits for (killed and reaped).
class TPhpFormatRun : public QObject {
public:
    using TDone =
        std::function<void(bool Success, const QString& Output, const QString& ErrorText)>;
    explicit TPhpFormatRun(QObject* Parent = nullptr);
    ~TPhpFormatRun() override;

    // Formats Lines (joined with LF, no line break after the last) with the options file
    // SettingsFile; Done is called once, later, from the event loop, unless the run is
    // destroyed first. It may destroy the run.
    void Start(const QString& SettingsFile, const QStringList& Lines, TDone Done);
    bool Running() const { return FRunning; }

private:
    void Fail(const QString& ErrorText);
    void Finish(bool Success, const QString& Output, const QString& ErrorText);
    void VersionChecked(int Result, const QString& Output);
    void Formatted(int Result, const QString& Output);

    std::unique_ptr<TConsoleCapture> FCapture;
    TDone FDone;
    QString FSettingsFile;
    QString FPhp;
    QString FPhar;
    QString FInputFile;
    QString FOutputFile;
    bool FUseFixer = false;
    bool FBlankInput = false;
    bool FRunning = false;
};

// Starts formatting Strings, or the active editor's lines when Strings is null, with the
// options file SettingsFile. Without an active editor Done is called (later) with failure.
// The run goes on while the returned object lives.
std::unique_ptr<TPhpFormatRun> FormatPHPWithPHPFmt(const QString& SettingsFile,
                                                   const QStringList* Strings,
                                                   TPhpFormatRun::TDone Done);

// The options file the formatting command uses: ".phpfmt.ini" in the settings folder when it
// exists, else the program's "phpfmt/.phpfmt.ini".
QString PhpFmtOptionFile();
