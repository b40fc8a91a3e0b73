/*
 * Turns a phpfmt options text into a coding-standard rule set and formats PHP text by running
 * outside programs without blocking. Start writes the text to a temporary file and asks the
 * interpreter for its version; VersionChecked then launches either fmt.phar or the code sniffer's
 * fixer, and Formatted reads the result back from the output file. These stages share the run's
 * member fields, so their order matters, and they end in Finish, which hands the answer to the
 * caller's handler. The rule set is needed just for the fixer; fmt.phar gets the options file
 * itself.
 */
#include "tools/phpformatter.h"

#include "documents/activeeditor.h"
#include "documents/syntaxchecker.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "tools/codeformatters.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// Whole names are compared, whatever their case, so "shortarray" in an options file still selects
// ShortArray.
bool HasPass(const QStringList& List, const QString& Name) {
    return List.contains(Name, Qt::CaseInsensitive);
}

// The name is joined directly to the folder, so GetTempDir has to end with a separator. The names
// are fixed: a new run writes over the files of the one before.
QString TempFile(const char* Name) {
    return GetTempDir() + QLatin1String(Name);
}

// The rule set's writer: one rule with its properties, severity and excluded parts.
class TRulesetWriter {
public:
    // The writer keeps a pointer to Out, so the string must outlive it; PhpCodeSnifferRuleset
    // declares the string first for that reason. The root element stays open for the calls to Arg
    // and Rule until End closes it.
    explicit TRulesetWriter(QString& Out) : FXml(&Out) {
        FXml.setAutoFormatting(true);
        FXml.setAutoFormattingIndent(4);
        FXml.writeStartDocument();
        FXml.writeStartElement(QStringLiteral("ruleset"));
        FXml.writeAttribute(QStringLiteral("name"), QStringLiteral("phpfmt"));
        FXml.writeTextElement(QStringLiteral("description"),
                              QStringLiteral("The PHP formatter's options as fixing sniffs."));
    }
    void Arg(const QString& Name, const QString& Value) {
        FXml.writeEmptyElement(QStringLiteral("arg"));
        FXml.writeAttribute(QStringLiteral("name"), Name);
        FXml.writeAttribute(QStringLiteral("value"), Value);
    }
    // A Severity below 0 means that none is written, while 0 is written and silences the message
    // that Ref names. A rule with nothing but its reference becomes a single empty element;
    // otherwise the exclusions, the severity and the properties are nested inside it.
    void Rule(const QString& Ref, const QList<std::pair<QString, QString>>& Properties = {},
              const QStringList& Excludes = {}, int Severity = -1) {
        if (Properties.isEmpty() && Excludes.isEmpty() && Severity < 0) {
            FXml.writeEmptyElement(QStringLiteral("rule"));
            FXml.writeAttribute(QStringLiteral("ref"), Ref);
            return;
        }
        FXml.writeStartElement(QStringLiteral("rule"));
        // Attributes must follow their start tag at once: QXmlStreamWriter closes the tag as soon
        // as any child is written.
        FXml.writeAttribute(QStringLiteral("ref"), Ref);
        for (const QString& exclude : Excludes) {
            FXml.writeEmptyElement(QStringLiteral("exclude"));
            FXml.writeAttribute(QStringLiteral("name"), exclude);
        }
        if (Severity >= 0)
            FXml.writeTextElement(QStringLiteral("severity"), QString::number(Severity));
        if (!Properties.isEmpty()) {
            FXml.writeStartElement(QStringLiteral("properties"));
            for (const auto& [name, value] : Properties) {
                FXml.writeEmptyElement(QStringLiteral("property"));
                FXml.writeAttribute(QStringLiteral("name"), name);
                FXml.writeAttribute(QStringLiteral("value"), value);
            }
            FXml.writeEndElement();
        }
        FXml.writeEndElement();
    }
    // Call it once, after the last rule: before it the string holds an unclosed document.
    void End() {
        FXml.writeEndElement();
        FXml.writeEndDocument();
    }

private:
    QXmlStreamWriter FXml;
};

} // namespace

// Reads "name=value" lines; lines without "=" and unknown names are skipped, and a name given
// twice keeps its last value. The split is at the first "=", so a value may contain further ones.
TPhpFmtOptions ParsePhpFmtOptions(const QString& Text) {
    TPhpFmtOptions options;
    const QStringList lines = QString(Text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")));
    // Splits at commas, trims the items and drops the blank ones: "AlignEquals, ,ShortArray" gives
    // two items.
    const auto list = [](const QString& Value) {
        QStringList items;
        for (const QString& item : Value.split(u','))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        return items;
    };
    for (const QString& line : lines) {
        // The test is on the untrimmed line, so a "[" after leading blanks does not end the
        // reading.
        if (line.startsWith(u'['))
            break;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("psr1"))
            options.Psr1 = !value.isEmpty();
        else if (name == QLatin1String("psr2"))
            options.Psr2 = !value.isEmpty();
        else if (name == QLatin1String("indent_with_space")) {
            bool ok = false;
            const int number = value.toInt(&ok);
            // "2" gives 2, while "0", "-2" and "yes" all give 0, which leaves the choice of indent
            // to the standard and the passes.
            options.IndentWithSpace = ok && number > 0 ? number : 0;
        } else if (name == QLatin1String("passes"))
            options.Passes = list(value);
        else if (name == QLatin1String("exclude"))
            options.Excludes = list(value);
    }
    return options;
}

TPhpFmtOptions ReadPhpFmtOptions(const QString& FileName) {
    QFile file(FileName);
    // An unreadable file is no error: the default options lead PhpCodeSnifferRuleset to tabs and
    // K&R braces, with no base standard.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParsePhpFmtOptions(QString::fromUtf8(file.readAll()));
}

// Builds the rule set in one go: first it settles the indent and the brace style, then writes the
// base standard without the parts that contradict them, then the rules added for single passes. A
// new choice that conflicts with PSR-2 needs both an exclusion in the base part and its own rule
// further down.
QString PhpCodeSnifferRuleset(const TPhpFmtOptions& O) {
    const auto in = [&O](const char* Pass) { return HasPass(O.Passes, QLatin1String(Pass)); };
    const auto out = [&O](const char* Pass) { return HasPass(O.Excludes, QLatin1String(Pass)); };
    const bool psr2 = O.Psr2;
    // PSR-2 includes PSR-1, so from here on psr1 means that some base standard is written.
    const bool psr1 = O.Psr1 || O.Psr2;

    // The indent: tabs unless spaces are asked for (a number, or the PSR-2 standard or pass
    // with its four), and tabs whenever the PSR-2 indent pass is excluded.
    bool tabs = true;
    // Stays 4 for tabs too, where it is the number of columns a tab counts for. With
    // indent_with_space=2 and PSR2IndentWithSpace excluded, the result is tabs of width 4: the 2
    // is not used.
    int width = 4;
    if (!out("PSR2IndentWithSpace")) {
        if (O.IndentWithSpace > 0) {
            tabs = false;
            width = O.IndentWithSpace;
        } else if (psr2 || in("PSR2IndentWithSpace")) {
            tabs = false;
        }
    }

    // The brace style: a pass chosen, else the one of the base standard (PSR-2's own, none
    // for PSR-1, K&R without a standard).
    enum class TBraces { Base, KandR, Psr2, Allman } braces = TBraces::Base;
    // The order decides when options overlap: AllmanStyleBraces wins over PSR2CurlyOpenNextLine,
    // and a chosen pass wins over the exclusions. Excluding both passes gives K&R even under
    // PSR-2.
    if (in("AllmanStyleBraces"))
        braces = TBraces::Allman;
    else if (in("PSR2CurlyOpenNextLine"))
        braces = TBraces::Psr2;
    else if (out("PSR2CurlyOpenNextLine") && out("AllmanStyleBraces"))
        braces = TBraces::KandR;
    else if (!psr1)
        braces = TBraces::KandR;

    QString xml;
    TRulesetWriter w(xml);
    w.Arg(QStringLiteral("tab-width"), QString::number(width));

    // The base standard with what the options take out of it.
    if (psr1) {
        QStringList excludes;
        if (out("PSR1OpenTags"))
            excludes << QStringLiteral("Generic.PHP.DisallowShortOpenTag");
        if (psr2) {
            // PSR-2 forbids tabs, which would contradict the tab indent set below.
            if (tabs)
                excludes << QStringLiteral("Generic.WhiteSpace.DisallowTabIndent");
            // Under PSR-2 this happens just when both brace passes are excluded. The two parts
            // left out want the opening brace of a function or class on its own line, against the
            // K&R rules added later.
            if (braces == TBraces::KandR)
                excludes << QStringLiteral("Squiz.Functions.MultiLineFunctionDeclaration")
                         << QStringLiteral("PSR2.Classes.ClassDeclaration.OpenBraceNewLine");
            // This sniff wants the opening brace of a control structure on the line of its
            // condition, which is not the Allman style.
            if (braces == TBraces::Allman)
                excludes << QStringLiteral("Squiz.ControlStructures.ControlSignature");
            if (out("PSR2SingleEmptyLineAndStripClosingTag"))
                excludes << QStringLiteral("PSR2.Files.ClosingTag")
                         << QStringLiteral("PSR2.Files.EndFileNewline");
            if (out("StripSpaceWithinControlStructures"))
                excludes << QStringLiteral("Squiz.WhiteSpace.ControlStructureSpacing");
        }
        w.Rule(psr2 ? QStringLiteral("PSR2") : QStringLiteral("PSR1"), {}, excludes);
    }

    // The indent, and trailing blanks trimmed, in every standard.
    w.Rule(
        QStringLiteral("Generic.WhiteSpace.ScopeIndent"),
        {{QStringLiteral("indent"), QString::number(width)},
         {QStringLiteral("tabIndent"), tabs ? QStringLiteral("true") : QStringLiteral("false")}});
    // ScopeIndent sets the depth of the indent; this second rule converts the indent characters of
    // the other kind.
    w.Rule(tabs ? QStringLiteral("Generic.WhiteSpace.DisallowSpaceIndent")
                : QStringLiteral("Generic.WhiteSpace.DisallowTabIndent"));
    // Blank lines ignored means their count too: duplicated ones go only when they are not.
    const bool emptyLines = in("EliminateDuplicatedEmptyLines");
    w.Rule(QStringLiteral("Squiz.WhiteSpace.SuperfluousWhitespace"),
           {{QStringLiteral("ignoreBlankLines"),
             emptyLines ? QStringLiteral("false") : QStringLiteral("true")}});
    // The sniff reports under several codes. Blank lines at the start and end of the file are
    // silenced here, so trimming blanks at line ends is what remains, plus the blank-line count
    // when asked for.
    w.Rule(QStringLiteral("Squiz.WhiteSpace.SuperfluousWhitespace.StartFile"), {}, {}, 0);
    w.Rule(QStringLiteral("Squiz.WhiteSpace.SuperfluousWhitespace.EndFile"), {}, {}, 0);
    // 5 is the sniffer's default severity, so the message counts as usual; 0 turns it off and
    // keeps runs of blank lines.
    w.Rule(QStringLiteral("Squiz.WhiteSpace.SuperfluousWhitespace.EmptyLines"), {}, {},
           emptyLines ? 5 : 0);

    switch (braces) {
    // Nothing to add: PSR-2 brings its own brace rules, and under PSR-1 the braces stay as they
    // are.
    case TBraces::Base:
        break;
    case TBraces::KandR:
        w.Rule(QStringLiteral("Generic.Functions.OpeningFunctionBraceKernighanRitchie"));
        w.Rule(QStringLiteral("Generic.Classes.OpeningBraceSameLine"));
        w.Rule(QStringLiteral("Squiz.ControlStructures.ControlSignature"));
        break;
    // Functions and classes open on the next line while control structures keep the brace on the
    // same line. Allman below differs by leaving out the control structure rule.
    case TBraces::Psr2:
        w.Rule(QStringLiteral("Generic.Functions.OpeningFunctionBraceBsdAllman"));
        w.Rule(QStringLiteral("PSR2.Classes.ClassDeclaration"));
        w.Rule(QStringLiteral("Squiz.ControlStructures.ControlSignature"));
        break;
    case TBraces::Allman:
        w.Rule(QStringLiteral("Generic.Functions.OpeningFunctionBraceBsdAllman"));
        w.Rule(QStringLiteral("PSR2.Classes.ClassDeclaration"));
        break;
    }

    if (in("AlignEquals"))
        w.Rule(QStringLiteral("Generic.Formatting.MultipleStatementAlignment"));
    // A reference that ends in a message code takes in that one message, not the whole sniff.
    if (in("SpaceAroundControlStructures"))
        w.Rule(QStringLiteral("Squiz.WhiteSpace.ControlStructureSpacing.NoLineAfterClose"));
    // One blank is required inside the parentheses of calls and control structures: "foo($a)"
    // becomes "foo( $a )".
    if (in("SpaceAroundParentheses")) {
        const QList<std::pair<QString, QString>> one = {
            {QStringLiteral("requiredSpacesAfterOpen"), QStringLiteral("1")},
            {QStringLiteral("requiredSpacesBeforeClose"), QStringLiteral("1")}};
        w.Rule(QStringLiteral("PSR2.Methods.FunctionCallSignature"), one);
        w.Rule(QStringLiteral("PSR2.ControlStructures.ControlStructureSpacing"), one);
    }
    if (in("SpaceBetweenMethods"))
        w.Rule(QStringLiteral("Squiz.WhiteSpace.FunctionSpacing"),
               {{QStringLiteral("spacing"), QStringLiteral("1")},
                {QStringLiteral("spacingBeforeFirst"), QStringLiteral("0")},
                {QStringLiteral("spacingAfterLast"), QStringLiteral("0")}});
    if (in("StripSpaceWithinControlStructures")) {
        w.Rule(QStringLiteral("Squiz.WhiteSpace.ControlStructureSpacing.SpacingAfterOpen"));
        w.Rule(QStringLiteral("Squiz.WhiteSpace.ControlStructureSpacing.SpacingBeforeClose"));
    }
    if (in("PSR2SingleEmptyLineAndStripClosingTag")) {
        w.Rule(QStringLiteral("PSR2.Files.ClosingTag"));
        w.Rule(QStringLiteral("PSR2.Files.EndFileNewline"));
    }
    // The two array passes contradict each other: when both are named neither rule is written,
    // since the fixer would otherwise be told to undo its own changes.
    if (in("ShortArray") && !in("LongArray"))
        w.Rule(QStringLiteral("Generic.Arrays.DisallowLongArraySyntax"));
    if (in("LongArray") && !in("ShortArray"))
        w.Rule(QStringLiteral("Generic.Arrays.DisallowShortArraySyntax"));
    // PSR-1 already holds this rule, so it is added just when there is no base standard. The
    // EchoFound message is silenced so that "<?=" stays allowed.
    if (in("PSR1OpenTags") && !psr1) {
        w.Rule(QStringLiteral("Generic.PHP.DisallowShortOpenTag"));
        w.Rule(QStringLiteral("Generic.PHP.DisallowShortOpenTag.EchoFound"), {}, {}, 0);
    }
    w.End();
    return xml;
}

// One shared object, returned by reference: a change applies to each program started afterwards,
// as the limits are read at the start.
TPhpFormatterLimits& PhpFormatterLimits() {
    static TPhpFormatterLimits limits;
    return limits;
}

// Half a megabyte gets 20000 + 60000 = 80000 ms with the default limits. The sum is computed in 64
// bits and capped at 30 minutes, so the conversion to int cannot overflow.
int PhpFormatTimeLimit(qint64 Bytes) {
    const TPhpFormatterLimits& limits = PhpFormatterLimits();
    const qint64 extra = qint64(limits.FormatMsPerMB) * Bytes / (1024 * 1024);
    return int(std::min<qint64>(limits.FormatMs + extra, 30 * 60 * 1000));
}

QString PhpFmtPhar() {
    return JsToolScript(QStringLiteral("phpfmt"), QStringLiteral("fmt.phar"));
}

// The PATH is searched at the first call and the answer kept, an empty one too. Assigning to the
// reference replaces it for later runs.
QString& PhpCodeSnifferFixer() {
    static QString fixer = QStandardPaths::findExecutable(QStringLiteral("phpcbf"));
    return fixer;
}

QString PhpFmtOptionFile() {
    const QString user = SettingsFolder() + QStringLiteral(".phpfmt.ini");
    // With an empty settings folder the path would be relative and could pick up a file from the
    // current directory, hence the first test.
    if (!SettingsFolder().isEmpty() && QFileInfo::exists(user))
        return user;
    return JsToolScript(QStringLiteral("phpfmt"), QStringLiteral(".phpfmt.ini"));
}

// ---- the run ----------------------------------------------------------------------------------

TPhpFormatRun::TPhpFormatRun(QObject* Parent) : QObject(Parent) {}

// Defined here because the header just declares TConsoleCapture, and unique_ptr needs the complete
// type to delete it.
TPhpFormatRun::~TPhpFormatRun() = default;

// The one place that calls the handler. FRunning is cleared first, so a second call does nothing,
// and no member may be touched after the handler returns.
void TPhpFormatRun::Finish(bool Success, const QString& Output, const QString& ErrorText) {
    if (!FRunning)
        return;
    FRunning = false;
    // A copy: the handler may destroy this run.
    const TDone done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done(Success, Output, ErrorText);
}

// Used by Start, whose caller must have its run object before the answer arrives. With this as the
// timer's context, destroying the run cancels the call. The later stages already run from a
// capture's callback and call Finish directly.
void TPhpFormatRun::Fail(const QString& ErrorText) {
    // Always later, from the event loop, as a finished program reports.
    QTimer::singleShot(0, this, [this, ErrorText] { Finish(false, QString(), ErrorText); });
}

void TPhpFormatRun::Start(const QString& SettingsFile, const QStringList& Lines, TDone Done) {
    FCapture.reset();
    FRunning = true;
    FDone = std::move(Done);
    FSettingsFile = SettingsFile;
    FPhar = PhpFmtPhar();
    // fmt.phar has precedence; the fixer is looked for just when that file does not exist. The
    // choice holds for the whole run, as both later stages branch on it.
    FUseFixer = !QFileInfo::exists(FPhar);
    if (FUseFixer && PhpCodeSnifferFixer().isEmpty()) {
        Fail(FPhar + QStringLiteral(" not found."));
        return;
    }
    FPhp = SyntaxCheckPhpProgram();
    const QString text = Lines.join(u'\n');
    // Kept for the later stages: VersionChecked skips the fixer for blank text, and Formatted
    // accepts an empty result just for blank input.
    FBlankInput = text.trimmed().isEmpty();
    FInputFile = TempFile("phpfmt.php");
    FOutputFile = TempFile("phpfmt_output.php");
    // Formatted takes the existence of this file as a sign of output, so one left by an earlier
    // run must go first.
    QFile::remove(FOutputFile);
    QString error;
    if (!WriteFileAtomic(FInputFile, text.toUtf8(), true, error)) {
        Fail(error);
        return;
    }
    FCapture = std::make_unique<TConsoleCapture>();
    FCapture->OnFinished = [this](int Result, const QString& Output) {
        VersionChecked(Result, Output);
    };
    FCapture->Start(FPhp, {QStringLiteral("-v")}, false, true, PhpFormatterLimits().VersionCheckMs);
}

void TPhpFormatRun::VersionChecked(int Result, const QString& Output) {
    // The multiline option lets the version line follow other output, such as start-up warnings.
    // "PHP 7.4.3 (cli)" gives 7 and 4.
    static const QRegularExpression version(QStringLiteral("^PHP ([0-9]+)\\.([0-9]+)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = version.match(Output);
    if (Result != ccrSuccess || !m.hasMatch()) {
        Finish(false, QString(),
               QStringLiteral(
                   "PHP formatter was unable to run due to misconfigured or invalid php.exe."));
        return;
    }
    const int major = m.captured(1).toInt();
    const int minor = m.captured(2).toInt();
    // 5.5 is refused, 5.6 and any higher major version pass. The numbers are compared apart, so
    // 5.10 would count as newer than 5.6.
    if (major < 5 || (major == 5 && minor < 6)) {
        const QString shipped = SharedPhpFolder() + QStringLiteral("php");
        // When the program is too old the shared one takes its place, unless there is none or it
        // was the one just asked.
        if (!HasPhpExecutables() || FPhp == shipped) {
            Finish(false, QString(),
                   QStringLiteral("PHP version 5.6 or newer is required for formatter to run."));
            return;
        }
        FPhp = shipped;
    }
    if (FUseFixer && FBlankInput) {
        // The fixer reads no blank input: there is nothing to format.
        QFile input(FInputFile);
        input.open(QIODevice::ReadOnly);
        Finish(true, QString::fromUtf8(input.readAll()), QString());
        return;
    }
    // A new capture: this one is still inside its own finish.
    FCapture.release()->deleteLater();
    // ExitCode in Formatted is read from this capture, so it has to stay in FCapture until the run
    // ends.
    FCapture = std::make_unique<TConsoleCapture>();
    FCapture->OnFinished = [this](int Result, const QString& Output) { Formatted(Result, Output); };
    QStringList arguments;
    if (FUseFixer) {
        QFile ruleset(TempFile("phpfmt.ruleset.xml"));
        QString error;
        if (!WriteFileAtomic(ruleset.fileName(),
                             PhpCodeSnifferRuleset(ReadPhpFmtOptions(FSettingsFile)).toUtf8(), true,
                             error)) {
            Finish(false, QString(), error);
            return;
        }
        // The text goes in on standard input and comes back on standard output (into the
        // output file); the interpreter's own notices go to standard error, not into the text.
        FCapture->InputFile = FInputFile;
        FCapture->OutputFile = FOutputFile;
        // The interpreter's options must come before the script's path: what follows the path
        // belongs to the script. The fixer is started through FPhp, so it runs on the interpreter
        // whose version was checked. The final "-" makes it read standard input.
        arguments << QStringLiteral("-d") << QStringLiteral("display_errors=stderr")
                  << PhpCodeSnifferFixer() << QStringLiteral("--standard=") + ruleset.fileName()
                  << QStringLiteral("-");
    } else {
        // fmt.phar opens the input and writes the output by name, so the capture needs no
        // redirection here.
        arguments << FPhar << QStringLiteral("-o=") + FOutputFile
                  << QStringLiteral("--config=") + FSettingsFile << FInputFile;
    }
    FCapture->Start(FPhp, arguments, false, true, PhpFormatTimeLimit(QFileInfo(FInputFile).size()));
}

void TPhpFormatRun::Formatted(int Result, const QString& Output) {
    // What the program printed is kept in a log for both outcomes; failing to write it does not
    // affect the run.
    if (!Output.isEmpty()) {
        QString ignored;
        WriteFileAtomic(TempFile("phpfmt.log"), Output.toUtf8(), true, ignored);
    }
    // The fixer answers 0 (nothing to fix) or 1 (fixed) with the text; anything else is a
    // failure (a rule set it cannot read, a crash).
    const bool ran = Result == ccrSuccess &&
                     (!FUseFixer || FCapture->ExitCode() == 0 || FCapture->ExitCode() == 1);
    const QString unable = QStringLiteral("PHP formatter was unable to format this file.");
    if (ran && QFileInfo::exists(FOutputFile)) {
        QFile file(FOutputFile);
        if (!file.open(QIODevice::ReadOnly)) {
            Finish(false, QString(), QStringLiteral("Error while reading formatter output."));
            return;
        }
        const QString text = QString::fromUtf8(file.readAll());
        // Empty output for text that was not blank counts as failure, so that a caller does not
        // replace the document with nothing.
        if (text.isEmpty() && !FBlankInput) {
            Finish(false, QString(), unable);
            return;
        }
        Finish(true, text, QString());
        return;
    }
    QString error = unable;
    const QString name = QFileInfo(FPhp).fileName();
    // The hint depends on the file name alone: "php8.2" adds it, "php" in any folder does not.
    if (name.compare(QLatin1String("php"), Qt::CaseInsensitive) != 0)
        error += QStringLiteral("\r\n\r\nMake sure you have correctly configured php.exe path in "
                                "settings (currently set to ") +
                 name + QStringLiteral(" instead of php.exe)");
    Finish(false, QString(), error);
}

std::unique_ptr<TPhpFormatRun> FormatPHPWithPHPFmt(const QString& SettingsFile,
                                                   const QStringList* Strings,
                                                   TPhpFormatRun::TDone Done) {
    auto run = std::make_unique<TPhpFormatRun>();
    // Strings is read during this call, so it need not outlive it. On each path the handler runs
    // after the return, when the caller already holds the run.
    if (Strings) {
        run->Start(SettingsFile, *Strings, std::move(Done));
        return run;
    }
    TEasyEdit* edit = GetActiveEditor();
    if (!edit) {
        // No text to format: failure, with no text of its own, later as any answer.
        QTimer::singleShot(0, run.get(), [done = std::move(Done)] {
            if (done)
                done(false, QString(), QString());
        });
        return run;
    }
    run->Start(SettingsFile, edit->Lines().ToStringList(), std::move(Done));
    return run;
}
