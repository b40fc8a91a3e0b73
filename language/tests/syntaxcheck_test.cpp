/*
 * Feeds checker output to the parsers and compares the line, message and flags they hand back. One
 * half covers PHP lint text, first from canned strings and then from a real php run over fixture
 * files, so that the wording assumed in the table is held against the interpreter's own. The other
 * half covers script engine messages: a single message, several read in turn through one moving
 * position, and a whole output reduced to a verdict. Results are mostly preset to marker values
 * before a call, which shows whether the parser wrote them or left them alone.
 */
#include "language/syntaxcheck.h"

#include "language/tests/rtfreadback.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString U(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(SyntaxCheck, PhpLintOutput) {
    const struct {
        const char* Output;
        const char* RunName;
        const char* ShowName;
        bool Compact;
        bool NoErrors;
        bool CheckerRuns;
        int Line; // -1: left as it was
        const char* Message;
    } cases[] = {
        {"No syntax errors detected in x.php", "x.php", "y.php", false, true, true, -1, "keep"},
        {"PHP Parse error:  syntax error, unexpected end of file in C:\\t\\a.php on line 7",
         "C:\\t\\a.php", "a.php", true, false, true, 7,
         "Syntax error, unexpected end of file on line 7"},
        {"PHP Parse error:  syntax error, unexpected end of file in C:\\t\\a.php on line 7",
         "C:\\t\\a.php", "a.php", false, false, true, 7,
         "Syntax error, unexpected end of file in a.php on line 7"},
        // Without "Parse error:" the text is kept from its start, after the leading break.
        {"\nFatal error: Cannot re-assign $this in /tmp/r.php on line 2\nErrors parsing",
         "/tmp/r.php", "r.php", false, false, true, 2,
         "Fatal error: Cannot re-assign $this in r.php on line 2"},
        {"warning: odd thing on line 4\nmore", "", "", false, false, true, 4,
         "Warning: odd thing on line 4"},
        // The HTML form of the report.
        {"<br />\n<b>Parse error</b>:  syntax error, unexpected '}' in <b>/tmp/x.php</b> on "
         "line <b>12</b><br />\n",
         "/tmp/x.php", "a.php", false, false, true, 12,
         "Syntax error, unexpected '}' in a.php on line 12"},
        {"<br />\n<b>Parse error</b>:  syntax error, unexpected '}' in <b>/tmp/x.php</b> on "
         "line <b>12</b><br />\n",
         "/tmp/x.php", "a.php", true, false, true, 12, "Syntax error, unexpected '\\}' on line 12"},
        // Compact messages escape backslashes as well as braces.
        {"Parse error: syntax error, unexpected fully qualified name \"\\Foo\\Bar\" in a.php on "
         "line 3",
         "a.php", "a.php", true, false, true, 3,
         "Syntax error, unexpected fully qualified name \"\\\\Foo\\\\Bar\" on line 3"},
        {"Parse error: x in a.php on line", "", "s.php", false, false, true, 0,
         "X in a.php on line"},
        {"Parse error: x on line 99999999999999", "", "", false, false, true, 0,
         "X on line 99999999999999"},
        {"", "", "", false, false, true, 0, ""},
        {"The specified module could not be found.", "", "", false, false, false, 0,
         "The specified module could not be found."},
    };
    for (const auto& c : cases) {
        int line = -1;
        QString msg = QStringLiteral("keep");
        // Both flags start as the opposite of what is expected, so a parser that forgets to set
        // one fails the case.
        bool noErrors = !c.NoErrors;
        bool runs = !c.CheckerRuns;
        ParseSyntaxCheckOutput(line, msg, U(c.RunName), U(c.ShowName), U(c.Output), noErrors, runs,
                               c.Compact);
        EXPECT_EQ(noErrors, c.NoErrors) << c.Output;
        EXPECT_EQ(runs, c.CheckerRuns) << c.Output;
        EXPECT_EQ(line, c.Line) << c.Output;
        EXPECT_EQ(msg, U(c.Message)) << c.Output;
    }
}

// The checker the program runs, on files with known faults: the line and the message as the
// interpreter words them, and compact messages that a rich-text reader shows unchanged.
TEST(SyntaxCheck, RealPhpLint) {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    // A missing interpreter fails the test instead of skipping it.
    ASSERT_FALSE(php.isEmpty()) << "php (php-cli) is needed; scripts/install-deps.sh installs it";

    const struct {
        const char* File;
        bool NoErrors;
        int Line;
        const char* Message;
        const char* CompactShown; // what the rich-text reader shows of the compact message
    } cases[] = {
        {"lint_clean.php", true, -1, "keep", "keep"},
        // The first "on line" gives the line, here where the brace was opened.
        {"lint_unclosed_brace.php", false, 2, "Unclosed '{' on line 2 in shown.php on line 5",
         "Unclosed '{' on line 2 on line 5"},
        {"lint_unexpected_token.php", false, 3,
         "Syntax error, unexpected variable \"$z\" in shown.php on line 3",
         "Syntax error, unexpected variable \"$z\" on line 3"},
        {"lint_unexpected_eof.php", false, 3,
         "Syntax error, unexpected end of file, expecting variable or \"${\" or \"{$\" in "
         "shown.php on line 3",
         "Syntax error, unexpected end of file, expecting variable or \"${\" or \"{$\" on line 3"},
        {"lint_namespaced_name.php", false, 3,
         "Syntax error, unexpected fully qualified name \"\\Foo\\Bar\" in shown.php on line 3",
         "Syntax error, unexpected fully qualified name \"\\Foo\\Bar\" on line 3"},
        // Reported without "Parse error:", after a leading line break.
        {"lint_redeclared_function.php", false, 3,
         "Fatal error: Cannot redeclare f() (previously declared in shown.php:2) in shown.php on "
         "line 3",
         nullptr},
    };
    for (const auto& c : cases) {
        // The path is made absolute because it serves twice: php receives it as the file to check,
        // and the parser later looks for the same text in the report to put shown.php in its
        // place.
        const QString file = QFileInfo(U(CORVEL_TEST_DATA "/") + U(c.File)).absoluteFilePath();
        QProcess process;
        // PHP may report on standard output, standard error or both, depending on its settings;
        // merging them lets the single readAll() below collect the whole report.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // "-n" ignores any php.ini, so local settings cannot change the report, and "-l" checks
        // the syntax without running the file.
        process.start(php, {QStringLiteral("-n"), QStringLiteral("-l"), file});
        // Also false when php could not be started, not only after 30 seconds.
        ASSERT_TRUE(process.waitForFinished(30000)) << c.File;
        const QString output = QString::fromUtf8(process.readAll());

        for (const bool compact : {false, true}) {
            int line = -1;
            QString msg = QStringLiteral("keep");
            bool noErrors = false;
            bool runs = false;
            ParseSyntaxCheckOutput(line, msg, file, QStringLiteral("shown.php"), output, noErrors,
                                   runs, compact);
            EXPECT_TRUE(runs) << c.File;
            EXPECT_EQ(noErrors, c.NoErrors) << c.File << "\n" << output.toStdString();
            EXPECT_EQ(line, c.Line) << c.File;
            if (!compact) {
                EXPECT_EQ(msg, U(c.Message)) << c.File;
            } else if (c.CompactShown && !c.NoErrors) {
                // Compact messages carry escapes such as "\}" for "}", so they are compared after
                // the rich-text reader has resolved them. The clean file is left out because its
                // message is still the preset "keep", and a null CompactShown means the compact
                // wording is not checked.
                EXPECT_EQ(ReadRtfFragment(msg).Text, U(c.CompactShown)) << c.File;
            }
        }
    }
}

TEST(SyntaxCheck, ScriptEngineMessages) {
    // Length is the column of the caret under the source line, counted from 1: six blanks before
    // "^" give 7, and no caret line gives 0. Labels match in any case but are shown as written. A
    // label that is cut keeps its first 30 characters, then "..", and is followed by one blank
    // rather than three.
    const struct {
        const char* Output;
        bool ErrorsOnly;
        bool Read;
        int Start;
        TMsgTYPE Type;
        const char* Shown;
        const char* Source;
        int Length;
    } cases[] = {
        {"C:\\t\\x.js(3): SyntaxError: Expected ';'\r\n  var a = 1 b = 2;\r\n            ^\r\n",
         true, true, 3, msgError, "SyntaxError:   Expected ';'", "  var a = 1 b = 2;", 13},
        {"x.js(5): Warning:\t Unused variable 'b' \n  var b;\n      ^", false, true, 5, msgWarning,
         "Warning:   Unused variable 'b'", "  var b;", 7},
        // With errors only a warning is passed over.
        {"x.js(5): warning: w\n a\n ^\nx.js(9): SYNTAXERROR: e\n b\n ^", true, true, 9, msgError,
         "SYNTAXERROR:   e", " b", 2},
        {"x.js(5): warning: w\n a\n ^\nx.js(9): SyntaxError: e\n b\n ^", false, true, 5, msgWarning,
         "warning:   w", " a", 2},
        // A label over 30 characters is cut.
        {"x.js(2): Uncaught exception in the module loader SyntaxError: bad\nsrc\n^", true, true, 2,
         msgError, "Uncaught exception in the modu..: bad", "src", 1},
        // No line number, no source lines.
        {"SyntaxError: Unexpected end of input", true, true, 1, msgError,
         "SyntaxError:   Unexpected end of input", "", 0},
        {"all fine", true, false, 0, msgInfo, "untouched", "", 0},
        {"x.js(1): Warning: only a warning", true, false, 0, msgInfo, "untouched", "", 0},
        {"", false, false, 0, msgInfo, "untouched", "", 0},
    };
    for (const auto& c : cases) {
        TVldtnMsg msg;
        // When no message is read, the preset type and text must survive the call.
        msg.MsgType = msgInfo;
        msg.MsgToShow = QStringLiteral("untouched");
        // Positions count from 1, so this starts at the first character.
        int pos = 1;
        EXPECT_EQ(ParseLintMessage(pos, U(c.Output), c.ErrorsOnly, msg), c.Read) << c.Output;
        EXPECT_EQ(msg.Start, c.Start) << c.Output;
        EXPECT_EQ(msg.MsgType, c.Type) << c.Output;
        EXPECT_EQ(msg.MsgToShow, U(c.Shown)) << c.Output;
        EXPECT_EQ(msg.str1, U(c.Source)) << c.Output;
        EXPECT_EQ(msg.Length, c.Length) << c.Output;
    }
}

TEST(SyntaxCheck, ScriptEngineMessagesOneAfterAnother) {
    const QString output = U("a.js(2): SyntaxError: one\nx\n^\n"
                             "a.js(4): Warning: two\ny\n ^\n"
                             "a.js(6): SyntaxError: three\nz\n  ^\n");
    QStringList read;
    int pos = 1;
    TVldtnMsg msg;
    // Each call resumes where the previous one left pos. The loop relies on a successful call
    // moving pos forward; otherwise the same message would be read for ever.
    while (ParseLintMessage(pos, output, false, msg))
        read << QString::number(msg.Start) + u' ' + msg.MsgToShow;
    EXPECT_EQ(read, QStringList({U("2 SyntaxError:   one"), U("4 Warning:   two"),
                                 U("6 SyntaxError:   three")}));
    // Counted from 1, this is the final line break, just after the last caret, and the failed
    // fourth call has not moved beyond it.
    EXPECT_EQ(pos, int(output.size()));
}

TEST(SyntaxCheck, CheckLintOutput) {
    TVldtnMsg msg;
    bool noErrors = false;
    CheckLintOutput(msg, U("x.js(1): Warning: w\nsrc\n^"), noErrors);
    // Warnings alone count as no errors. The flag starts false here and is true before the next
    // call, so both calls have to change it.
    EXPECT_TRUE(noErrors);
    CheckLintOutput(msg, U("x.js(1): Warning: w\nsrc\n^\nx.js(8): SyntaxError: e\nsrc\n ^"),
                    noErrors);
    EXPECT_FALSE(noErrors);
    EXPECT_EQ(msg.Start, 8);
    EXPECT_EQ(msg.MsgToShow, U("SyntaxError:   e"));
    EXPECT_EQ(msg.Length, 2);
}

} // namespace
