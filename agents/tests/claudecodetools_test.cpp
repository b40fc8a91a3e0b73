// The coding agents' editor tools on a sandboxed main window with real documents: the tool table,
// paths and file URLs, reviews through a test dialog and through the real AI Code Preview (for a
// new file, which needs no web page), cancellations and close_tab during a review, openFile's
// selections, the selection and open editors, diagnostics from the real php's live check, dirty
// and save with the bytes on disk, and documents an agent changed on disk read again.
#include "agents/agenttools.h"
#include "agents/claudecodemcp.h"
#include "assistant/aicodepreview.h"
#include "assistant/aiidetools.h"
#include "documents/syntaxchecker.h"
#include "documents/tests/documenttesting.h"
#include "terminal/agentlog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <utime.h>

namespace {

// Runs the event loop until Done, at most CeilingMs (a ceiling, never a pace).
template <typename F> bool WaitFor(F Done, int CeilingMs = 10000) {
    // The condition is tested before the clock, so one that already holds returns true at once,
    // and one that came true during the last round still counts. Events are handled for at most 5
    // ms a round, and the 2 ms sleep keeps the loop from using a whole processor. False means that
    // the ceiling was passed.
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > CeilingMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Throws when the value is not a string, which fails the test instead of comparing an empty text.
QString QJ(const TMcpJson& Value) {
    return QString::fromStdString(Value.get<std::string>());
}

// The texts of a tool result, in order.
QStringList Texts(const TMcpJson& Result) {
    // Read with at(), so a result without "content" or an item without "text" throws and fails the
    // test.
    QStringList texts;
    for (const TMcpJson& item : Result.at("content"))
        texts << Q(item.at("text").get<std::string>());
    return texts;
}

// A result without the field counts as a success, since the tools add it on errors.
bool IsError(const TMcpJson& Result) {
    return Result.value("isError", false);
}

// The single text of a result parsed as JSON.
TMcpJson JsonOf(const TMcpJson& Result) {
    // A result without texts gives an empty string here, and parsing that throws.
    return TMcpJson::parse(Texts(Result).value(0).toStdString());
}

// Moves a file's modification time by Seconds, so that a change within the same millisecond
// as the last load is still a change.
void Touch(const QString& Path, int Seconds) {
    // Works in whole seconds, as utime does: a file dated 1000 with 5 to add becomes 1005. The
    // step is counted from the file's current date, so it goes forward even when the file was
    // written a moment ago. Access time and modification time get the same value.
    const QFileInfo info(Path);
    const time_t t = info.lastModified().toSecsSinceEpoch() + Seconds;
    utimbuf times{t, t};
    ASSERT_EQ(utime(QFile::encodeName(Path).constData(), &times), 0);
}

// The bytes written by another process.
void WriteFromOtherProcess(const QString& Path, const QByteArray& Bytes) {
    // The path reaches the shell as $1, with "sh" as $0, so blanks or quotes in it cannot change
    // the command. The redirection empties and refills the existing file and does not replace it
    // with a new one.
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("cat > \"$1\""), QStringLiteral("sh"), Path});
    ASSERT_TRUE(p.waitForStarted());
    p.write(Bytes);
    // Ends cat's input. Without this cat would go on reading, and the wait below would run into
    // its limit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
}

class AgentToolsTest : public DocumentTest {
protected:
    // The hooks are global, so they are put back to their defaults before each test, and the
    // server is made after that. Tests then replace the hooks they need.
    void SetUp() override {
        DocumentTest::SetUp();
        IdeToolsHooks() = TIdeToolsHooks();
        AgentToolHooks().Review = DefaultAgentReview;
        Server = std::make_unique<TClaudeCodeMcpServer>();
        // The reload runs when a test ticks it.
        Server->ReloadTimer().stop();
    }
    // The server goes first, while the hooks are still in place. One test has already freed it;
    // resetting an empty pointer does nothing. The syntax check is stopped before the base class
    // clears up.
    void TearDown() override {
        Server.reset();
        AgentToolHooks().Review = DefaultAgentReview;
        IdeToolsHooks() = TIdeToolsHooks();
        SyntaxCheckRunner().StopSyntaxCheck(0, true);
        DocumentTest::TearDown();
    }

    // Calls a tool without a connection. Key is the request's id as JSON text, so a string id
    // needs its quotes: "1" for a number, "\"req-7\"" for a string. Answered tells whether the
    // server wants a reply sent; when it does not, the result returned is not an answer to
    // compare.
    TMcpJson Call(const QString& Tool, const TMcpJson& Args = TMcpJson::object(),
                  const QString& Key = QStringLiteral("1"), bool* Answered = nullptr) {
        TMcpJson result;
        const bool answered = Server->CallTool(nullptr, Key, &Args, Tool, result);
        if (Answered)
            *Answered = answered;
        return result;
    }

    // Writes the file, opens it and returns its window, or null after a recorded failure when the
    // document cannot be found. Text goes to disk as given, which the later comparisons of bytes
    // rely on.
    TChildForm* OpenDoc(const QString& Name, const QByteArray& Text) {
        const QString path = File(Name, Text);
        EXPECT_TRUE(OpenFile(path, false));
        TChildForm* f = FindDocumentByFileName(path);
        if (f)
            f->FlagNotYetActuallyVisible = false;
        return f;
    }

    // The whole log is read at each call, so a line found may stem from an earlier step of the
    // same test.
    static QString Log() { return QString::fromUtf8(ReadFile(AgentLogFileName())); }
    static QString Note() { return QString::fromUtf8(ReadFile(AgentEditNoteFileName())); }

    // Owned by a pointer and not as a plain member, so that a test can free the server in the
    // middle of a review.
    std::unique_ptr<TClaudeCodeMcpServer> Server;
};

// ---- the tool table -----------------------------------------------------------------------------

TEST(AgentToolTable, NamesRequiredAndProperties) {
    // Rows are in the order of BuildToolList, as the loop pairs them by index. A new tool needs a
    // row at the same place, and the last two checks of this test use fixed indexes that move with
    // it.
    const struct {
        const char* Name;
        std::vector<std::string> Required;
        std::vector<std::string> Properties;
    } table[] = {
        {"openDiff",
         {"old_file_path", "new_file_path", "new_file_contents", "tab_name"},
         {"old_file_path", "new_file_path", "new_file_contents", "tab_name"}},
        {"openFile",
         {"filePath"},
         {"filePath", "preview", "startText", "endText", "selectToEndOfLine", "makeFrontmost"}},
        {"getCurrentSelection", {}, {}},
        {"getLatestSelection", {}, {}},
        {"getOpenEditors", {}, {}},
        {"getWorkspaceFolders", {}, {}},
        {"getDiagnostics", {}, {"uri"}},
        {"checkDocumentDirty", {"filePath"}, {"filePath"}},
        {"saveDocument", {"filePath"}, {"filePath"}},
        {"close_tab", {"tab_name"}, {"tab_name"}},
        {"closeAllDiffTabs", {}, {}},
        {"search_php_symbols", {"symbol"}, {"symbol"}},
        {"ide_info", {}, {"keywords"}},
    };
    const TMcpJson tools = TClaudeCodeMcpServer::BuildToolList();
    // Has to stop the test on a mismatch, because the loop runs to the number of tools and reads
    // the table with the same index.
    ASSERT_EQ(tools.size(), std::size(table));
    for (size_t i = 0; i < tools.size(); ++i) {
        const TMcpJson& tool = tools[i];
        SCOPED_TRACE(table[i].Name);
        EXPECT_EQ(tool.at("name"), table[i].Name);
        EXPECT_FALSE(tool.at("description").get<std::string>().empty());
        const TMcpJson& schema = tool.at("inputSchema");
        EXPECT_EQ(schema.at("type"), "object");
        // Read with at(), so "required" must be there even for a tool that requires nothing; it is
        // an empty array then.
        EXPECT_EQ(schema.at("required").get<std::vector<std::string>>(), table[i].Required);
        std::vector<std::string> properties;
        // Property names are compared in the order they are declared, and each must have a type of
        // string or boolean.
        for (const auto& [key, value] : schema.at("properties").items()) {
            properties.push_back(key);
            EXPECT_TRUE(value.at("type") == "string" || value.at("type") == "boolean") << key;
        }
        EXPECT_EQ(properties, table[i].Properties);
    }
    // The two whose properties describe themselves.
    EXPECT_EQ(tools[11]["inputSchema"]["properties"]["symbol"]["description"],
              "Symbol name or partial name to search for");
    // Index 11 is search_php_symbols and index 12 is ide_info, the last two rows of the table
    // above.
    EXPECT_EQ(tools[12]["inputSchema"]["properties"]["keywords"]["description"],
              "Space separated keywords to filter by");
}

// ---- paths, URLs and languages
// --------------------------------------------------------------------

TEST_F(AgentToolsTest, PathsUrlsAndLanguages) {
    const struct {
        const char* Path;
        const char* Url;
    } urls[] = {
        {"/srv/web/index.php", "file:///srv/web/index.php"},
        {"/srv/my site/a#b%c.php", "file:///srv/my%20site/a%23b%25c.php"},
        {"/srv/\xc3\xa9t\xc3\xa9/x.php", "file:///srv/%C3%A9t%C3%A9/x.php"},
    };
    // Each pair is tested in both directions. Slashes stay, while a blank becomes %20, # becomes
    // %23, % becomes %25, and letters outside ASCII are written as their UTF-8 bytes, so é gives
    // %C3%A9.
    for (const auto& c : urls) {
        EXPECT_EQ(FileUrl(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Url));
        EXPECT_EQ(FileUrlToPath(QString::fromUtf8(c.Url)), QString::fromUtf8(c.Path));
    }
    EXPECT_EQ(FileUrlToPath(QStringLiteral("FILE:///srv/a%20b.php")),
              QStringLiteral("/srv/a b.php"));
    // A text without the file scheme is taken as a path already and comes back unchanged.
    EXPECT_EQ(FileUrlToPath(QStringLiteral("/srv/plain.php")), QStringLiteral("/srv/plain.php"));

    // The root: the project's, else the active document's folder, else the home folder.
    const QString home = qEnvironmentVariable("HOME");
    // With no project and no document the home folder is left. A slash at its end is cut off,
    // except when the whole path is just "/".
    EXPECT_EQ(AgentWorkspaceRoot(),
              home.endsWith(u'/') && home.size() > 1 ? home.chopped(1) : home);
    OpenDoc(QStringLiteral("sub/a.php"), "<?php\n");
    EXPECT_EQ(AgentWorkspaceRoot(), Box.Path(QStringLiteral("docs/sub")));
    const QString project = Box.Path(QStringLiteral("proj"));
    // The hook gives the folder with a slash at its end and the root comes back without it, so
    // paths can be joined with one slash.
    IdeToolsHooks().ProjectRoot = [project] { return project + u'/'; };
    EXPECT_EQ(AgentWorkspaceRoot(), project);

    // Blanks around the text are dropped, a relative path is put under the root, and dots are
    // resolved: "src/../b.php" gives b.php directly under the project. An absolute path is only
    // tidied. A blank text gives an empty path and not the root itself.
    const struct {
        const char* Text;
        QString Expected;
    } paths[] = {
        {"src/a.php", project + QStringLiteral("/src/a.php")},
        {"  src/../b.php  ", project + QStringLiteral("/b.php")},
        {"/etc/./hosts", QStringLiteral("/etc/hosts")},
        {"", QString()},
        {"   ", QString()},
    };
    for (const auto& c : paths)
        EXPECT_EQ(ResolveAgentPath(QString::fromUtf8(c.Text)), c.Expected) << c.Text;

    const struct {
        const char* File;
        const char* Id;
    } languages[] = {
        // The file type groups this product has; a type it has no group for is plain text.
        {"a.php", "php"},       {"a.html", "html"},     {"a.xml", "xml"},
        {"a.svg", "xml"},       {"a.css", "css"},       {"a.scss", "scss"},
        {"a.less", "less"},     {"a.js", "javascript"}, {"a.tpl", "php"},
        {"a.twig", "php"},      {"a.sql", "sql"},       {"a.md", "markdown"},
        {"a.txt", "plaintext"}, {"a.py", "plaintext"},  {"a.unknownext", "plaintext"},
    };
    for (const auto& c : languages)
        EXPECT_EQ(LanguageIdForFile(QString::fromLatin1(c.File)), QString::fromLatin1(c.Id))
            << c.File;
}

// ---- openDiff -----------------------------------------------------------------------------------

// What the test dialog decides, and what it saw.
struct TReviewScript {
    // What the review returns: 0 accepts, 1 rejects, and 2 rejects with the words in Message.
    int Result = 0;
    QString FinalText; // empty: the proposal as it came
    QString Message;
    // The review as the tool passed it in, kept so that tests can check the file name, the base
    // text and the flags.
    TAgentReview Seen;
    // Lets a test show that no review was started at all.
    int Calls = 0;
};

// Replaces the review by one that decides at once. Script is held by reference: a test changes it
// between calls without setting the hook again, and it has to live as long as reviews may run.
void ScriptReview(TReviewScript& Script) {
    AgentToolHooks().Review = [&Script](const TAgentReview& Review,
                                        std::function<void(QDialog*)> OnShown) {
        ++Script.Calls;
        Script.Seen = Review;
        // The dialog is not shown, but it is announced and withdrawn in the same order as by a
        // real review: OnShown with the dialog, then with null before the dialog is destroyed.
        QDialog dialog;
        OnShown(&dialog);
        OnShown(nullptr);
        TAgentReviewResult r;
        r.Result = Script.Result;
        // Tested for null and not for empty, so a script could also answer with an empty text that
        // counts as the user's version.
        r.FinalText = Script.FinalText.isNull() ? Review.ProposedText : Script.FinalText;
        r.Message = Script.Message;
        return r;
    };
}

TEST_F(AgentToolsTest, OpenDiffOutcomesAsData) {
    const QString proposal = QStringLiteral("<?php\necho 2;\n$x = 3;\n");
    // Line ends, blanks at the end of a line and a missing last newline do not count as an edit:
    // in those cases the agent gets its own proposal back and no note is written. A real change,
    // $x = 4, sends the user's text with LF line ends, plus a note. A rejection leaves a note only
    // if the message is more than blanks.
    const struct {
        const char* Name;
        int Result;
        QString FinalText;
        QString Message;
        QStringList Answer; // "PROPOSAL" stands for the proposal
        const char* Note;   // a part of the note, or "" for none
    } cases[] = {
        {"accepted", 0, QString(), {}, {"FILE_SAVED", "PROPOSAL"}, ""},
        {"accepted, dialog gave CR LF",
         0,
         QStringLiteral("<?php\r\necho 2;\r\n$x = 3;\r\n"),
         {},
         {"FILE_SAVED", "PROPOSAL"},
         ""},
        {"accepted, dialog trimmed and added blanks",
         0,
         QStringLiteral("<?php  \necho 2;\t\n$x = 3;"),
         {},
         {"FILE_SAVED", "PROPOSAL"},
         ""},
        {"accepted edited",
         0,
         QStringLiteral("<?php\r\necho 2;\r\n$x = 4;\r\n"),
         {},
         {"FILE_SAVED", "<?php\necho 2;\n$x = 4;\n"},
         "modified it before accepting. The saved file must contain the user's version"},
        {"rejected", 1, QString(), {}, {"DIFF_REJECTED", "tab-1"}, ""},
        {"rejected with a blank message",
         2,
         QString(),
         QStringLiteral("  "),
         {"DIFF_REJECTED", "tab-1"},
         ""},
        {"rejected with a message",
         2,
         QString(),
         QStringLiteral("use printf"),
         {"DIFF_REJECTED", "tab-1"},
         "rejected the change in the IDE diff dialog with this message: \"use printf\". Address "
         "the user's feedback before retrying."},
    };
    const QString path = File(QStringLiteral("diff.php"), "<?php\necho 1;\n");
    TReviewScript script;
    ScriptReview(script);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removed before each case, so a note found afterwards belongs to this case and the check
        // for its absence means something.
        QFile::remove(AgentEditNoteFileName());
        // The hook refers to this object, so assigning to it resets what the running hook will
        // use.
        script = TReviewScript();
        script.Result = c.Result;
        script.FinalText = c.FinalText;
        script.Message = c.Message;
        TMcpJson args = {{"old_file_path", path.toStdString()},
                         {"new_file_path", path.toStdString()},
                         {"new_file_contents", proposal.toStdString()},
                         {"tab_name", "tab-1"}};
        bool answered = false;
        const TMcpJson r = Call(QStringLiteral("openDiff"), args, QStringLiteral("5"), &answered);
        ASSERT_TRUE(answered);
        EXPECT_FALSE(IsError(r));
        // The placeholder is exchanged for the proposal here, which keeps the rows short and makes
        // clear where the answer must equal the proposal to the letter.
        QStringList expected = c.Answer;
        expected.replaceInStrings(QStringLiteral("PROPOSAL"), proposal);
        EXPECT_EQ(Texts(r), expected);
        if (*c.Note) {
            EXPECT_TRUE(Note().contains(QString::fromUtf8(c.Note))) << Note().toStdString();
            EXPECT_TRUE(Note().startsWith(QStringLiteral("IDE note about the ")));
            EXPECT_TRUE(Note().contains(QLatin1Char('"') + path + QLatin1Char('"')));
        } else {
            EXPECT_FALSE(QFile::exists(AgentEditNoteFileName()));
        }
        // The review is taken off the list on each way out, accepted or rejected, as close_tab and
        // the cancellations search that list.
        EXPECT_TRUE(Server->ActiveDiffs().empty());
        // The file on disk is the agent's to write.
        EXPECT_EQ(ReadFile(path), QByteArray("<?php\necho 1;\n"));
        // The review starts from the text on disk, since no window has this file open, and an
        // existing file is not marked as new.
        EXPECT_EQ(script.Seen.FileName, path);
        EXPECT_EQ(script.Seen.BaseText, QStringLiteral("<?php\necho 1;\n"));
        EXPECT_FALSE(script.Seen.IsNewFile);
        EXPECT_FALSE(script.Seen.AllowDenyWithMessage);
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("openDiff \"tab-1\": FILE_SAVED (harness writes)")));
    EXPECT_TRUE(Log().contains(
        QStringLiteral("openDiff \"tab-1\": FILE_SAVED (user-modified, harness writes)")));
    EXPECT_TRUE(Log().contains(QStringLiteral("openDiff \"tab-1\": DIFF_REJECTED")));
    EXPECT_TRUE(Log().contains(QStringLiteral("edit note: IDE note about the rejected edit")));

    // A note that cannot be written is logged; the answer is the same.
    QFile::remove(AgentEditNoteFileName());
    // A folder in the place of the note file makes opening it for writing fail, whatever the
    // rights of the user who runs the test.
    ASSERT_TRUE(QDir().mkpath(AgentEditNoteFileName()));
    script = TReviewScript();
    script.Result = 2;
    script.Message = QStringLiteral("no");
    const TMcpJson r = Call(
        QStringLiteral("openDiff"),
        {{"new_file_path", path.toStdString()}, {"new_file_contents", "x"}, {"tab_name", "tab-2"}});
    EXPECT_EQ(Texts(r), QStringList({QStringLiteral("DIFF_REJECTED"), QStringLiteral("tab-2")}));
    EXPECT_TRUE(Log().contains(QStringLiteral("write failed: ") + AgentEditNoteFileName() +
                               QStringLiteral(": ")));
}

// Which text the review starts from, and the paths it takes.
TEST_F(AgentToolsTest, OpenDiffBaseTextAndPaths) {
    TReviewScript script;
    script.Result = 1;
    ScriptReview(script);
    // Takes the two paths alone; the text and the tab name play no part in what is checked here.
    // Both path arguments are passed even when empty.
    const auto openDiff = [&](const std::string& Old, const std::string& New) {
        return Call(QStringLiteral("openDiff"), {{"old_file_path", Old},
                                                 {"new_file_path", New},
                                                 {"new_file_contents", "new\n"},
                                                 {"tab_name", "t"}});
    };
    // An open window: its text, unsaved edits included.
    TChildForm* f = OpenDoc(QStringLiteral("open.php"), "<?php\necho 1;\n");
    // Changes the window only. The file on disk still has echo 1, so the base text shows which of
    // the two was taken.
    f->Editor()->Lines().SetText(QStringLiteral("<?php\necho 'edited';\n"));
    openDiff(f->FName.toStdString(), f->FName.toStdString());
    EXPECT_EQ(script.Seen.BaseText, QStringLiteral("<?php\necho 'edited';\n"));
    EXPECT_FALSE(script.Seen.IsNewFile);

    // Only the old path: it is the new one too; a relative path lies under the root.
    IdeToolsHooks().ProjectRoot = [this] { return Box.Path(QStringLiteral("docs")); };
    File(QStringLiteral("disk.php"), "on disk\n");
    // Given an empty new path, the tool uses the old one for both. The root is the docs folder
    // here, so disk.php means docs/disk.php.
    openDiff("disk.php", "");
    EXPECT_EQ(script.Seen.FileName, Box.Path(QStringLiteral("docs/disk.php")));
    EXPECT_EQ(script.Seen.BaseText, QStringLiteral("on disk\n"));

    // Only the new path of an existing file: that file is the base, not a file to create.
    openDiff("", "disk.php");
    EXPECT_FALSE(script.Seen.IsNewFile);
    EXPECT_EQ(script.Seen.BaseText, QStringLiteral("on disk\n"));

    // A file that does not exist is new, and no caret moves afterwards.
    const QPoint caret = f->Editor()->CurrentPosition();
    script.Result = 0;
    const TMcpJson r = openDiff("", "brand/new.php");
    EXPECT_TRUE(script.Seen.IsNewFile);
    EXPECT_EQ(script.Seen.BaseText, QString());
    EXPECT_EQ(Texts(r), QStringList({QStringLiteral("FILE_SAVED"), QStringLiteral("new\n")}));
    EXPECT_EQ(f->Editor()->CurrentPosition(), caret);
    // Accepting creates neither the file nor its folder: the answer hands the text to the agent,
    // which does the writing.
    EXPECT_FALSE(QFile::exists(Box.Path(QStringLiteral("docs/brand/new.php"))));

    // Both empty: no dialog at all.
    const int calls = script.Calls;
    // A path of blanks counts as empty, so the tool fails before the review hook is called; the
    // unchanged number of calls shows that.
    const TMcpJson none = openDiff("", "  ");
    EXPECT_TRUE(IsError(none));
    EXPECT_EQ(Texts(none), QStringList({QStringLiteral("openDiff: no file path provided")}));
    EXPECT_EQ(script.Calls, calls);
}

// A review shown by a real modal dialog, ended from outside while it runs its loop.
class ShownReview {
public:
    // The hook holds a pointer to this object, so it has to stay where it is while reviews run.
    // The tests keep it as a local variable around their calls.
    ShownReview() {
        AgentToolHooks().Review = [this](const TAgentReview&,
                                         std::function<void(QDialog*)> OnShown) {
            // At this point the server has the review on its list but has not been told of a
            // dialog, which is the moment the test of an early cancellation needs.
            if (BeforeShown)
                BeforeShown();
            QDialog dialog;
            // The server learns of the dialog before exec(), so that it can end it from inside the
            // dialog's own event loop.
            OnShown(&dialog);
            Shown = &dialog;
            // A dialog nobody ends is accepted after a generous while: a failure, not a hang.
            QTimer::singleShot(20000, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
            // Blocks in a nested event loop. The test's timers fire in that loop, which is how the
            // tests act while the tool call is still running.
            const int result = dialog.exec();
            LastResult = result;
            Shown = nullptr;
            // Withdraws the dialog before it is destroyed at the end of this function, so the
            // server keeps no pointer to it.
            OnShown(nullptr);
            TAgentReviewResult r;
            // Only Accepted becomes 0; a close from outside and a plain reject both become 1. The
            // emergency timer above ends with Accepted, so a dialog that was not ended in time
            // looks like an acceptance and fails tests that expect a rejection.
            r.Result = result == AgentReviewClosedWithNo ? 1 : result == QDialog::Accepted ? 0 : 1;
            return r;
        };
    }
    // Set just before exec() and cleared after it, so the polls can use it to tell whether a
    // review is on screen. As a QPointer it also turns null if the dialog is destroyed.
    QPointer<QDialog> Shown;
    // Runs while the review is being prepared, before its dialog is shown.
    std::function<void()> BeforeShown;
    // What the last dialog ended with.
    int LastResult = -1;
};

TEST_F(AgentToolsTest, ReviewsEndedWhileShown) {
    ShownReview review;
    const QString path = File(QStringLiteral("r.php"), "<?php\n");
    const TMcpJson args = {{"old_file_path", path.toStdString()},
                           {"new_file_path", path.toStdString()},
                           {"new_file_contents", "<?php\necho 1;\n"},
                           {"tab_name", "my tab"}};
    // Answered tells the two kinds of ending apart. A cancelled request gets no reply at all,
    // while a review closed by a tab tool is answered as a rejection.
    const struct {
        const char* Name;
        std::function<void(TClaudeCodeMcpServer&)> Action;
        bool Answered;
    } cases[] = {
        {"cancelled by request",
         [](TClaudeCodeMcpServer& S) { S.CancelDiffsOfRequest(QStringLiteral("\"req-7\"")); },
         false},
        {"close_tab",
         [this](TClaudeCodeMcpServer&) {
             // A second tool call runs here while openDiff is still waiting further up the stack,
             // so CallTool has to cope with being entered again.
             const TMcpJson r = Call(QStringLiteral("close_tab"), {{"tab_name", "my tab"}});
             EXPECT_EQ(Texts(r), QStringList({QStringLiteral("TAB_CLOSED")}));
         },
         true},
        {"closeAllDiffTabs",
         [this](TClaudeCodeMcpServer&) {
             // A name that matches nothing leaves the dialog open.
             const TMcpJson r = Call(QStringLiteral("close_tab"), {{"tab_name", "other"}});
             // The answer is TAB_CLOSED also when no tab has that name; what counts is that the
             // review is still on the list with its dialog.
             EXPECT_EQ(Texts(r), QStringList({QStringLiteral("TAB_CLOSED")}));
             EXPECT_FALSE(Server->ActiveDiffs().front()->Form.isNull());
             const TMcpJson all = Call(QStringLiteral("closeAllDiffTabs"));
             EXPECT_EQ(Texts(all), QStringList({QStringLiteral("CLOSED_ALL_DIFF_TABS")}));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool acted = false;
        QTimer poll;
        // The call to openDiff below does not return until the dialog ends, so the action has to
        // come from a timer that fires in the dialog's event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || !review.Shown)
                return;
            // Set before the action, because the action may run events, and this timer could then
            // fire again and act twice.
            acted = true;
            // An assertion that fails here leaves only this function. The dialog stays open until
            // its emergency timer ends it, and then the checks below fail as well.
            ASSERT_EQ(Server->ActiveDiffs().size(), 1u);
            EXPECT_EQ(Server->ActiveDiffs().front()->Form.data(), review.Shown.data());
            EXPECT_EQ(Server->ActiveDiffs().front()->TabName, QStringLiteral("my tab"));
            c.Action(*Server);
        });
        poll.start(5);
        bool answered = true;
        // The key is the id with its quotes, exactly as the first case passes it to
        // CancelDiffsOfRequest; the two must be the same text to match.
        const TMcpJson r =
            Call(QStringLiteral("openDiff"), args, QStringLiteral("\"req-7\""), &answered);
        poll.stop();
        EXPECT_TRUE(acted);
        EXPECT_EQ(answered, c.Answered);
        if (c.Answered) {
            EXPECT_EQ(Texts(r),
                      QStringList({QStringLiteral("DIFF_REJECTED"), QStringLiteral("my tab")}));
        }
        EXPECT_TRUE(Server->ActiveDiffs().empty());
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("openDiff \"my tab\" cancelled, no response sent")));

    // A closed connection gives up its reviews; another connection's review stays.
    alignas(8) char connA[8];
    // No connection object is built in these buffers. They only give two distinct addresses, so
    // this part holds as long as the calls made here compare the pointers and do not read through
    // them.
    alignas(8) char connB[8];
    auto* a = reinterpret_cast<TWsConn*>(connA);
    auto* b = reinterpret_cast<TWsConn*>(connB);
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted || !review.Shown)
            return;
        acted = true;
        Server->CancelDiffsOfConnection(b);
        EXPECT_FALSE(review.Shown.isNull());
        Server->CancelDiffsOfConnection(a);
    });
    poll.start(5);
    TMcpJson result;
    // False means that no reply is to be sent: the connection that asked is the one given up.
    EXPECT_FALSE(
        Server->CallTool(a, QStringLiteral("9"), &args, QStringLiteral("openDiff"), result));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(Server->ActiveDiffs().empty());
}

// A cancellation that arrives while the dialog is being prepared closes it once it shows.
TEST_F(AgentToolsTest, CancelledBeforeTheDialogShows) {
    ShownReview review;
    // Runs inside the hook, before a dialog exists. The review must already be on the list by
    // then, or the cancellation would find nothing to mark.
    review.BeforeShown = [this] {
        ASSERT_EQ(Server->ActiveDiffs().size(), 1u);
        Server->CancelDiffsOfRequest(QStringLiteral("4"));
    };
    // Only the new path is given and the file does not exist, so this is a review for a new file.
    const TMcpJson args = {{"new_file_path", Box.Path(QStringLiteral("docs/p.php")).toStdString()},
                           {"new_file_contents", "x"},
                           {"tab_name", "t"}};
    bool answered = true;
    Call(QStringLiteral("openDiff"), args, QStringLiteral("4"), &answered);
    EXPECT_FALSE(answered);
    // Closed by the cancellation, not left for the user.
    EXPECT_EQ(review.LastResult, AgentReviewClosedWithNo);
    EXPECT_TRUE(Server->ActiveDiffs().empty());
}

// The server freed while its review is shown: the review ends unanswered and nothing touches the
// server afterwards.
TEST_F(AgentToolsTest, ServerFreedDuringReview) {
    ShownReview review;
    const TMcpJson args = {{"new_file_path", Box.Path(QStringLiteral("docs/x.php")).toStdString()},
                           {"new_file_contents", "x"},
                           {"tab_name", "t"}};
    // Fires in the first event loop that runs, which is the one inside the dialog. The wait makes
    // sure that the dialog is announced before the server is freed.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return !review.Shown.isNull(); }));
        // Destroys the object whose CallTool is still waiting further up the stack. After the
        // review returns, that function has to notice this and leave without using its members.
        Server.reset();
    });
    // The call goes through a plain pointer, since the owning one is emptied while the call is
    // running.
    auto* server = Server.get();
    TMcpJson result;
    EXPECT_FALSE(
        server->CallTool(nullptr, QStringLiteral("1"), &args, QStringLiteral("openDiff"), result));
    // Shows that the server really was freed during the call and that the review did not end for
    // another reason.
    EXPECT_EQ(Server, nullptr);
}

// The real AI Code Preview for a new file (no web page needed): closed by close_tab it is a
// rejection; "Accept and Save" answers the proposal.
TEST_F(AgentToolsTest, RealCodePreviewForANewFile) {
    const TMcpJson args = {
        {"new_file_path", Box.Path(QStringLiteral("docs/fresh.php")).toStdString()},
        {"new_file_contents", "<?php\necho 'fresh';\n"},
        {"tab_name", "fresh"}};
    // Null when no modal window is active or when it is of another class, so the poll simply tries
    // again.
    const auto shownPreview = [] {
        return qobject_cast<TfmAICodePreview*>(QApplication::activeModalWidget());
    };
    // The rejection comes first. Neither round writes the file, so it is a new file in the second
    // round as well.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "closed by close_tab");
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfmAICodePreview* preview = shownPreview();
            if (acted || !preview)
                return;
            acted = true;
            // A new file is shown in the preview's file mode, and the button for denying with a
            // message stays hidden, matching the flag the scripted reviews see.
            EXPECT_TRUE(preview->FileMode());
            EXPECT_FALSE(preview->btnDenyWithMessage->isVisible());
            // One round presses the button as a user would, the other closes the preview through
            // the tool, from within the preview's own event loop.
            if (accept)
                preview->btnAcceptFile->click();
            else
                Call(QStringLiteral("close_tab"), {{"tab_name", "fresh"}});
        });
        poll.start(5);
        bool answered = false;
        const TMcpJson r = Call(QStringLiteral("openDiff"), args, QStringLiteral("3"), &answered);
        poll.stop();
        ASSERT_TRUE(acted);
        EXPECT_TRUE(answered);
        EXPECT_EQ(Texts(r),
                  accept ? QStringList({QStringLiteral("FILE_SAVED"),
                                        QStringLiteral("<?php\necho 'fresh';\n")})
                         : QStringList({QStringLiteral("DIFF_REJECTED"), QStringLiteral("fresh")}));
    }
}

// An accepted change far down an open document is shown: the caret at its line, in view, with
// navigate-back marks at both ends of the jump.
TEST_F(AgentToolsTest, AcceptedChangeIsRevealed) {
    QByteArray text = "<?php\n";
    for (int i = 1; i < 300; ++i)
        text += "$v" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    TChildForm* f = OpenDoc(QStringLiteral("long.php"), text);
    Settle();
    TEasyEdit* e = f->Editor();
    e->SetCurrentPosition(QPoint(3, 5));
    QString proposal = QString::fromLatin1(text);
    proposal.replace(QStringLiteral("$v200 = 200;"), QStringLiteral("$v200 = 'changed';"));
    TReviewScript script;
    ScriptReview(script);
    Call(QStringLiteral("openDiff"), {{"new_file_path", f->FName.toStdString()},
                                      {"new_file_contents", proposal.toStdString()},
                                      {"tab_name", "t"}});
    // The caret goes to the start of the changed line, although the document's own text is still
    // the old one.
    EXPECT_EQ(e->CurrentPosition(), QPoint(0, 200));
    // The window's first and last line are counted as displayed, so the document line is converted
    // before it is compared.
    EXPECT_GE(e->LineToDisplayLine(200), e->WindowLine());
    EXPECT_LE(e->LineToDisplayLine(200), e->WindowLastLine());
    QList<int> marks;
    // Two steps back collect the two marks. They are sorted, because the test asks for both ends
    // of the jump and not for the order in which they come.
    for (int i = 0; i < 2; ++i) {
        int line = -1;
        int ch = -1;
        e->EditSource()->NavigateBack(true, line, ch);
        marks << line;
    }
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, QList<int>({5, 200}));

    // A change already in view moves nothing.
    e->SetCurrentPosition(QPoint(2, 201));
    proposal.replace(QStringLiteral("$v202 = 202;"), QStringLiteral("$v202 = 0;"));
    Call(QStringLiteral("openDiff"), {{"new_file_path", f->FName.toStdString()},
                                      {"new_file_contents", proposal.toStdString()},
                                      {"tab_name", "t"}});
    EXPECT_EQ(e->CurrentPosition(), QPoint(2, 201));
}

// ---- openFile -----------------------------------------------------------------------------------

TEST_F(AgentToolsTest, OpenFileSelectionsAsData) {
    const QByteArray text = "<?php\nfunction alpha() {\n\treturn 1;\n}\nfunction beta() {}\n";
    const QString path = File(QStringLiteral("sel.php"), text);
    const struct {
        const char* Name;
        const char* Start;
        const char* End;
        QRect Selection; // empty: none
        const char* Selected;
    } cases[] = {
        {"start and end", "function alpha", "}\n", QRect(QPoint(0, 1), QPoint(0, 4)),
         "function alpha() {\r\n\treturn 1;\r\n}\r\n"},
        {"end not found", "alpha()", "nowhere", QRect(QPoint(9, 1), QPoint(16, 1)), "alpha()"},
        {"end before start is looked for after it", "beta", "function",
         QRect(QPoint(9, 4), QPoint(13, 4)), "beta"},
        {"a tab before the text counts as shown", "return 1", "", QRect(), "return 1"},
        {"start not found", "gamma", "", QRect(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMcpJson r =
            Call(QStringLiteral("openFile"),
                 {{"filePath", path.toStdString()}, {"startText", c.Start}, {"endText", c.End}});
        // The answer is the same whether the texts were found or not: opening the file is the
        // success, the selection an extra.
        EXPECT_EQ(Texts(r), QStringList({QStringLiteral("Opened file: ") + path}));
        TChildForm* f = FindDocumentByFileName(path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ChildFormManager->ActiveChild(), f);
        TEasyEdit* e = f->Editor();
        EXPECT_EQ(e->GetSelText(), QString::fromUtf8(c.Selected));
        // Rows without a rectangle check the selected text only; the tab row gets its position
        // checked below, where the column is computed.
        if (!c.Selection.isNull()) {
            EXPECT_EQ(e->SelRect().topLeft(), c.Selection.topLeft());
            EXPECT_EQ(e->SelRect().bottomRight(), c.Selection.bottomRight());
            // The caret stands at the start of the selection, not at its end.
            EXPECT_EQ(e->CurrentPosition(), c.Selection.topLeft());
        }
        if (std::string(c.Name).rfind("a tab", 0) == 0) {
            // The tab before "return" is shown as several columns: the selection starts there.
            EXPECT_EQ(e->SelRect().top(), 2);
            EXPECT_EQ(e->SelRect().left(), e->EditSource()->GetRelativeChar(2, 1));
            EXPECT_GT(e->SelRect().left(), 1);
        }
        // Clears the selection for the next round. Otherwise the last case, where nothing is
        // found, would still show the text selected before it.
        e->SetSelection(QRect(e->CurrentPosition(), e->CurrentPosition()), slNone);
    }
    // Five calls for one path leave a single window: an open document is brought forward and not
    // opened a second time.
    EXPECT_EQ(ChildFormManager->FormCount(), 1);

    // makeFrontmost false opens behind the active document.
    TChildForm* active = ChildFormManager->ActiveChild();
    const QString other = File(QStringLiteral("behind.php"), "<?php\n");
    const TMcpJson r = Call(QStringLiteral("openFile"),
                            {{"filePath", other.toStdString()}, {"makeFrontmost", false}});
    EXPECT_FALSE(IsError(r));
    EXPECT_NE(FindDocumentByFileName(other), nullptr);
    EXPECT_EQ(ChildFormManager->ActiveChild(), active);

    // An empty path and one without a file get the same kind of error, and the message repeats the
    // path, so for the empty one it ends after the colon and the blank.
    for (const std::string& missing :
         {std::string(), Box.Path(QStringLiteral("docs/none.php")).toStdString()}) {
        const TMcpJson e = Call(QStringLiteral("openFile"), {{"filePath", missing}});
        EXPECT_TRUE(IsError(e));
        EXPECT_EQ(Texts(e), QStringList({QStringLiteral("File not found: ") + Q(missing)}));
    }
}

// ---- selection, editors, workspace
// -----------------------------------------------------------------

TEST_F(AgentToolsTest, SelectionEditorsAndWorkspace) {
    // No editor at all.
    for (const char* tool : {"getCurrentSelection", "getLatestSelection"}) {
        const TMcpJson none = JsonOf(Call(QString::fromLatin1(tool)));
        EXPECT_EQ(none, TMcpJson::parse(R"({"success":false,"message":"No active editor"})"));
    }
    TChildForm* php = OpenDoc(QStringLiteral("one.php"), "<?php\necho 'x';\n$y = 2;\n");
    TChildForm* css = OpenDoc(QStringLiteral("my style.css"), "a { color: red; }\n");
    // A document that has no file yet. It must not appear in the list of open editors, which is
    // why the expected list below has two entries for three windows.
    NewDocument(QStringLiteral("*.js"), QString(), false);
    css->Editor()->Lines().SetText(QStringLiteral("b {}\n"));
    // Marks the style sheet as changed, so that its isDirty differs from that of the PHP file.
    css->Editor()->SetModified(true);
    ShowDocumentAtPosition(php->FName, 0, 0);
    TEasyEdit* e = php->Editor();
    e->SetCurrentPosition(QPoint(5, 1));
    e->SetSelection(QRect(QPoint(5, 1), QPoint(2, 2)), slStream);

    for (const char* tool : {"getCurrentSelection", "getLatestSelection"}) {
        const TMcpJson sel = JsonOf(Call(QString::fromLatin1(tool)));
        EXPECT_EQ(sel.at("success"), true);
        EXPECT_EQ(QJ(sel.at("text")), QStringLiteral("'x';\n$y"));
        EXPECT_EQ(QJ(sel.at("filePath")), php->FName);
        // No character of this path needs escaping, so the URL is the scheme in front of the path.
        EXPECT_EQ(QJ(sel.at("fileUrl")), QStringLiteral("file://") + php->FName);
        EXPECT_EQ(sel.at("selection"),
                  TMcpJson::parse(R"({"start":{"line":1,"character":5},)"
                                  R"("end":{"line":2,"character":2},"isEmpty":false})"));
    }
    // Without a selection, start and end are both the caret and isEmpty is true. The tools and
    // this snapshot use the same fields for it.
    e->SetSelection(QRect(QPoint(3, 2), QPoint(3, 2)), slNone);
    e->SetCurrentPosition(QPoint(3, 2));
    bool hasEditor = false;
    const TMcpJson caret = TClaudeCodeMcpServer::SelectionSnapshot(hasEditor);
    EXPECT_TRUE(hasEditor);
    EXPECT_EQ(caret.at("text"), "");
    EXPECT_EQ(caret.at("selection"),
              TMcpJson::parse(R"({"start":{"line":2,"character":3},)"
                              R"("end":{"line":2,"character":3},"isEmpty":true})"));

    const TMcpJson editors = JsonOf(Call(QStringLiteral("getOpenEditors")));
    const TMcpJson expected = TMcpJson::parse(
        QStringLiteral(R"({"tabs":[)"
                       R"({"uri":"%1","isActive":true,"label":"one.php","languageId":"php",)"
                       R"("isDirty":false},)"
                       R"({"uri":"%2","isActive":false,"label":"my style.css",)"
                       R"("languageId":"css","isDirty":true}]})")
            .arg(FileUrl(php->FName), FileUrl(css->FName))
            .toStdString());
    EXPECT_EQ(editors, expected);
    // The blank in "my style.css" must be escaped in the URL, while the label keeps the name as it
    // is on disk.
    EXPECT_TRUE(editors.dump().find("%20") != std::string::npos);

    // The workspace: the project's root, or the session folder of a bridge.
    const QString root = Box.Path(QStringLiteral("proj/site"));
    IdeToolsHooks().ProjectRoot = [root] { return root; };
    const TMcpJson folders = JsonOf(Call(QStringLiteral("getWorkspaceFolders")));
    // The folder's name is the last part of the root, and the root appears a second time as
    // rootPath.
    EXPECT_EQ(folders, TMcpJson::parse(QStringLiteral(R"({"success":true,"folders":[)"
                                                      R"({"name":"site","uri":"%1","path":"%2"}],)"
                                                      R"("rootPath":"%2"})")
                                           .arg(FileUrl(root), root)
                                           .toStdString()));
    // The project hook is still set here, so this also shows that the session folder goes before
    // the project's root.
    Server->SetWorkspaceOverride(Box.Path(QStringLiteral("session")));
    EXPECT_EQ(QJ(JsonOf(Call(QStringLiteral("getWorkspaceFolders"))).at("rootPath")),
              Box.Path(QStringLiteral("session")));
}

// ---- diagnostics, dirty and save
// ---------------------------------------------------------------------

// Runs the window's live check now and waits for its result.
bool CheckNow(TChildForm* F) {
    // Skips the waiting time of the live check: the timer is stopped, so that it does not fire a
    // second time, and its handler is called directly. The check itself ends later, so events run
    // until nothing is pending. False means that no check was due or that it took more than 20
    // seconds.
    F->StartSyntaxCheckCounter();
    if (!F->SyntaxCheckPending())
        return false;
    F->SilentSyntaxCheckTimer().stop();
    F->OnSilentSyntaxCheckTimer1();
    return WaitFor([F] { return !F->SyntaxCheckPending(); }, 20000);
}

TEST_F(AgentToolsTest, DiagnosticsFromTheLiveCheck) {
    // The errors come from the real php program, so the test fails at once where it is not
    // installed and does not report missing diagnostics.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty());
    SyntaxCheckRunner().TimeLimit = 10000;
    TChildForm* broken = OpenDoc(QStringLiteral("broken.php"), "<?php\n$a = 1;\n$b = ;\n$c = 3;\n");
    ASSERT_TRUE(CheckNow(broken));
    TChildForm* fine = OpenDoc(QStringLiteral("fine.php"), "<?php\necho 1;\n");
    ASSERT_TRUE(CheckNow(fine));
    // Lines count from zero: the broken "$b = ;" is the third line, so it has number 2, the same
    // number the diagnostic must carry.
    ASSERT_EQ(broken->EditSource()->InvalidSyntaxLine(), 2);
    // A second view of the broken document reports nothing twice.
    ShowDocumentAtPosition(broken->FName, 0, 0);
    // With two windows on one file, a list built window by window would name the file twice; the
    // single entry expected below rules that out. The document without errors is left out of the
    // list too.
    ASSERT_NE(DuplicateActiveDocument(0), nullptr);

    const TMcpJson all = JsonOf(Call(QStringLiteral("getDiagnostics")));
    ASSERT_EQ(all.size(), 1u) << all.dump();
    EXPECT_EQ(QJ(all[0].at("uri")), FileUrl(broken->FName));
    const TMcpJson& d = all[0].at("diagnostics").at(0);
    // The range covers the line from its start to a fixed column of 1000, not to the column of the
    // error.
    EXPECT_EQ(d.at("range"), TMcpJson::parse(R"({"start":{"line":2,"character":0},)"
                                             R"("end":{"line":2,"character":1000}})"));
    EXPECT_EQ(d.at("severity"), 1);
    EXPECT_EQ(d.at("source"), "ide");
    // php's own words for the error.
    EXPECT_EQ(QJ(d.at("message")), broken->SyntaxCheckErrorHint());
    EXPECT_TRUE(QJ(d.at("message")).contains(QStringLiteral("syntax error"), Qt::CaseInsensitive))
        << d.at("message");

    const struct {
        QString Uri;
        size_t Count;
    } byUri[] = {
        {FileUrl(broken->FName), 1},
        {FileUrl(broken->FName).toUpper().left(7) + FileUrl(broken->FName).mid(7), 1},
        {FileUrl(fine->FName), 0},
        {FileUrl(Box.Path(QStringLiteral("docs/not-open.php"))), 0},
    };
    for (const auto& c : byUri) {
        const TMcpJson r = Call(QStringLiteral("getDiagnostics"), {{"uri", c.Uri.toStdString()}});
        EXPECT_EQ(JsonOf(r).size(), c.Count) << c.Uri.toStdString();
        if (c.Count == 0) {
            // Compared as text too, since the agent gets exactly these two characters and not an
            // empty answer.
            EXPECT_EQ(Texts(r), QStringList({QStringLiteral("[]")}));
        }
    }

    // Fixed and checked again: nothing left.
    broken->Editor()->Lines().SetText(QStringLiteral("<?php\n$b = 2;\n"));
    // The diagnostics come from the last check, so the corrected text has to be checked again
    // before the old error can go.
    ASSERT_TRUE(CheckNow(broken));
    EXPECT_EQ(Texts(Call(QStringLiteral("getDiagnostics"))), QStringList({QStringLiteral("[]")}));
}

TEST_F(AgentToolsTest, DirtyAndSave) {
    TChildForm* f = OpenDoc(QStringLiteral("save.php"), "<?php\necho 1;\n");
    const std::string path = f->FName.toStdString();
    // Asks afresh at each use, so the same line serves before the edit, after it and after the
    // save.
    const auto dirty = [&] {
        return JsonOf(Call(QStringLiteral("checkDocumentDirty"), {{"filePath", path}}));
    };
    EXPECT_EQ(dirty(),
              TMcpJson::parse(R"({"success":true,"filePath":")" + path + R"(","isDirty":false})"));
    f->Editor()->SetCurrentPosition(QPoint(0, 1));
    f->Editor()->SetSelText(QStringLiteral("// saved by the agent\r\n"));
    EXPECT_EQ(dirty().at("isDirty"), true);

    const TMcpJson saved = Call(QStringLiteral("saveDocument"), {{"filePath", path}});
    EXPECT_EQ(Texts(saved), QStringList({QStringLiteral("Saved: ") + f->FName}));
    // The inserted line end comes out as LF like the others, so saving keeps the line ends of the
    // file and does not mix them.
    EXPECT_EQ(ReadFile(f->FName), QByteArray("<?php\n// saved by the agent\necho 1;\n"));
    EXPECT_EQ(dirty().at("isDirty"), false);

    // A relative path lies under the root (the active document's folder here).
    EXPECT_EQ(Texts(Call(QStringLiteral("saveDocument"), {{"filePath", "save.php"}})),
              QStringList({QStringLiteral("Saved: ") + f->FName}));

    // Not open in a window. Asking about it is answered with success false as ordinary data, while
    // saving it is an error result.
    const QString gone = Box.Path(QStringLiteral("docs/closed.php"));
    EXPECT_EQ(
        JsonOf(Call(QStringLiteral("checkDocumentDirty"), {{"filePath", gone.toStdString()}})),
        TMcpJson::parse(R"({"success":false,"message":"Document not open: )" + gone.toStdString() +
                        R"("})"));
    const TMcpJson notOpen =
        Call(QStringLiteral("saveDocument"), {{"filePath", gone.toStdString()}});
    EXPECT_TRUE(IsError(notOpen));
    EXPECT_EQ(Texts(notOpen), QStringList({QStringLiteral("Document not open: ") + gone}));

    // A file whose folder became a plain file cannot be written.
    TChildForm* g = OpenDoc(QStringLiteral("sub/inner.php"), "<?php\n");
    g->Editor()->Lines().SetText(QStringLiteral("<?php\necho 2;\n"));
    g->Editor()->SetModified(true);
    const QString folder = Box.Path(QStringLiteral("docs/sub"));
    // The folder is replaced by a plain file of the same name, so writing below it fails for every
    // user, even one whom file permissions do not stop.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    WriteFile(folder, "not a folder");
    const TMcpJson failed =
        Call(QStringLiteral("saveDocument"), {{"filePath", g->FName.toStdString()}});
    EXPECT_TRUE(IsError(failed));
    EXPECT_EQ(Texts(failed), QStringList({QStringLiteral("Save failed for: ") + g->FName}));
    // The failed save must not have touched what now lies in the folder's place, and the document
    // stays marked as changed, so the text is not taken for saved.
    EXPECT_EQ(ReadFile(folder), QByteArray("not a folder"));
    EXPECT_TRUE(g->Editor()->Modified());
}

// The two tools the chat shares: the active document's declarations without a project, and the
// program's description.
TEST_F(AgentToolsTest, SymbolsAndIdeInfo) {
    OpenDoc(QStringLiteral("funcs.php"), "<?php\n\nfunction agentHelper() {}\n");
    const TMcpJson found = Call(QStringLiteral("search_php_symbols"), {{"symbol", "agentHelper"}});
    EXPECT_FALSE(IsError(found));
    // The tool must give the text of the shared function unchanged. The next check makes sure that
    // this text really holds the declaration and that the two are not just equally empty.
    EXPECT_EQ(Texts(found), QStringList({SearchPhpSymbols(QStringLiteral("agentHelper"))}));
    EXPECT_TRUE(Texts(found).value(0).contains(QStringLiteral("function agentHelper()")));
    const TMcpJson info = Call(QStringLiteral("ide_info"), {{"keywords", "save"}});
    EXPECT_FALSE(IsError(info));
    EXPECT_EQ(Texts(info), QStringList({BuildIdeInfo(QStringLiteral("save"))}));
}

TEST_F(AgentToolsTest, UnknownToolsAndFailures) {
    const TMcpJson unknown = Call(QStringLiteral("rm_rf"));
    EXPECT_TRUE(IsError(unknown));
    EXPECT_EQ(Texts(unknown), QStringList({QStringLiteral("Unknown tool: rm_rf")}));

    // An argument that is present but empty is treated like a missing one.
    const TMcpJson noSymbol = Call(QStringLiteral("search_php_symbols"), {{"symbol", ""}});
    EXPECT_EQ(Texts(noSymbol), QStringList({QStringLiteral("symbol parameter is required")}));
    EXPECT_TRUE(IsError(noSymbol));

    // A failure inside a tool is its error result, logged with its kind.
    AgentToolHooks().Review = [](const TAgentReview&,
                                 std::function<void(QDialog*)>) -> TAgentReviewResult {
        throw std::runtime_error("the dialog broke");
    };
    // The exception thrown in the review has to be turned into a result inside CallTool; if it
    // came through, it would leave the server's event handling.
    const TMcpJson failed =
        Call(QStringLiteral("openDiff"),
             {{"new_file_path", "/tmp/x.php"}, {"new_file_contents", "x"}, {"tab_name", "t"}});
    EXPECT_TRUE(IsError(failed));
    EXPECT_EQ(Texts(failed), QStringList({QStringLiteral("Tool failed: the dialog broke")}));
    // The review is also taken off the list when it ends by an exception, so no entry is left
    // behind for a dialog that is gone.
    EXPECT_TRUE(Server->ActiveDiffs().empty());
    EXPECT_TRUE(Log().contains(
        QStringLiteral("tool openDiff EXCEPTION: std::runtime_error: the dialog broke")));

    // Arguments of the wrong kinds count as missing.
    TMcpJson wrong = {{"filePath", 42}};
    EXPECT_EQ(Texts(Call(QStringLiteral("openFile"), wrong)),
              QStringList({QStringLiteral("File not found: ")}));
    // The arguments may also be absent altogether, passed as a null pointer, for a tool that needs
    // none.
    TMcpJson result;
    EXPECT_TRUE(Server->CallTool(nullptr, QStringLiteral("1"), nullptr,
                                 QStringLiteral("closeAllDiffTabs"), result));
    EXPECT_EQ(Texts(result), QStringList({QStringLiteral("CLOSED_ALL_DIFF_TABS")}));
}

// ---- documents changed on disk
// --------------------------------------------------------------------

TEST_F(AgentToolsTest, ChangedFilesReloadOnTheScan) {
    QByteArray text = "<?php\n";
    for (int i = 1; i < 120; ++i)
        text += "$v" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    TChildForm* clean = OpenDoc(QStringLiteral("clean.php"), text);
    TChildForm* edited = OpenDoc(QStringLiteral("edited.php"), "<?php\necho 'mine';\n");
    edited->Editor()->SetCurrentPosition(QPoint(0, 1));
    // Gives this document an unsaved edit. It is the one the agent's change on disk must not
    // overwrite.
    edited->Editor()->SetSelText(QStringLiteral("// unsaved\r\n"));
    ShowDocumentAtPosition(clean->FName, 0, 0);
    Settle();
    TEasyEdit* e = clean->Editor();
    e->SetWindowLine(40);
    e->SetCurrentPosition(QPoint(4, 50));
    // Read back and not assumed to be 40, since the comparison after the reload is with where the
    // window really stood.
    const int top = e->WindowLine();

    QByteArray changed = text;
    // Changes a line well above the window without changing the number of lines, so the same caret
    // and scroll position are right afterwards.
    changed.replace("$v1 = 1;", "$v1 = 'agent';");
    WriteFromOtherProcess(clean->FName, changed);
    Touch(clean->FName, 5);
    WriteFromOtherProcess(edited->FName, "<?php\necho 'agent';\n");
    Touch(edited->FName, 5);

    // Without a client or a session asking for it, nothing is looked at.
    for (int i = 0; i < 8; ++i)
        Server->ReloadTick();
    // Ticks that come while the reload is off are not even counted, so eight of them, enough for
    // two scans, leave both the counter and the text alone.
    EXPECT_EQ(Server->ReloadTickCount(), 0u);
    EXPECT_EQ(e->Lines().Get(1), QStringLiteral("$v1 = 1;"));

    // With a session: read again within four ticks (2 s), caret and scroll kept, unmodified.
    Server->SetAgentReloadEnabled(true);
    int ticks = 0;
    // A scan comes round within four ticks, so 4 ticks for 2 s are 500 ms each. The loop stops as
    // soon as the text changes and gives up after four; the check after it decides which it was.
    while (e->Lines().Get(1) == QStringLiteral("$v1 = 1;") && ticks < 4) {
        Server->ReloadTick();
        ++ticks;
    }
    EXPECT_EQ(e->Lines().Get(1), QStringLiteral("$v1 = 'agent';"));
    EXPECT_EQ(e->CurrentPosition(), QPoint(4, 50));
    EXPECT_EQ(e->WindowLine(), top);
    EXPECT_FALSE(e->Modified());
    // The window must take over the new date of the file, or the next scan would find the file
    // changed again.
    EXPECT_EQ(clean->FAge, TChildForm::FileAgeOf(clean->FName));
    EXPECT_TRUE(Log().contains(
        QStringLiteral("auto-reload (changed on disk while CLI connected): ") + clean->FName));

    // The unsaved window never: not on the scans, not on the watcher's notices.
    for (int i = 0; i < 12; ++i) {
        Server->ReloadTick();
        emit DocumentFileEvents().FileChanged(edited->FName);
        QApplication::processEvents();
    }
    EXPECT_EQ(edited->Editor()->Lines().Get(1), QStringLiteral("// unsaved"));
    EXPECT_TRUE(edited->Editor()->Modified());
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();

    // A file with only a new date: the date is taken, the text stays (no undo step either).
    Touch(clean->FName, 10);
    // Remembered and compared later: whether undo was possible after the earlier reload does not
    // matter, only that a new date alone does not change it.
    const bool couldUndo = e->CanUndo();
    for (int i = 0; i < 4; ++i)
        Server->ReloadTick();
    EXPECT_EQ(clean->FAge, TChildForm::FileAgeOf(clean->FName));
    EXPECT_EQ(e->CanUndo(), couldUndo);
}

// The watcher's notice of a change under the root reads the file at once, without waiting for
// the 2 s scan; one outside the root waits for it.
TEST_F(AgentToolsTest, WatcherNoticeReloadsAtOnce) {
    TChildForm* f = OpenDoc(QStringLiteral("w/watched.php"), "<?php\necho 1;\n");
    // Notices are acted on only when the reload is wanted, and the root set next decides which
    // files they may concern.
    Server->SetAgentReloadEnabled(true);
    Server->SetWorkspaceOverride(Box.Path(QStringLiteral("docs/w")));
    Server->ReloadTick();

    // The real watcher tells of a change made by another process.
    QSignalSpy spy(&DocumentFileEvents(), &TDocumentFileEvents::FileChanged);
    // The bytes are written by another program, so the real watcher has to see the change; then
    // the date is moved, so that the file differs from the loaded one by its age too.
    WriteFromOtherProcess(f->FName, "<?php\necho 'agent';\n");
    Touch(f->FName, 5);
    // No tick is made during this wait, and the server's own timer is stopped in SetUp, so the new
    // text can only come through the notice.
    ASSERT_TRUE(WaitFor([&] { return f->Editor()->Lines().Get(1) == "echo 'agent';"; }));
    // At least one and not exactly one: emptying the file, writing it and moving its date may each
    // cause a notice.
    EXPECT_GE(spy.count(), 1);
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();

    // Deterministically: a notice alone, no tick.
    const quint64 ticks = Server->ReloadTickCount();
    WriteFromOtherProcess(f->FName, "<?php\necho 'again';\n");
    Touch(f->FName, 10);
    // Sent by hand, so this part does not depend on when the real watcher speaks up; the events
    // run afterwards handle whatever was queued.
    emit DocumentFileEvents().FileChanged(f->FName);
    QApplication::processEvents();
    EXPECT_EQ(f->Editor()->Lines().Get(1), QStringLiteral("echo 'again';"));

    // Outside the root: the notice is not the agent's business.
    Server->SetWorkspaceOverride(Box.Path(QStringLiteral("elsewhere")));
    // A tick is made after the root has changed and before the file does, so it finds nothing to
    // read, and the notice that follows is judged with the new root in place.
    Server->ReloadTick();
    WriteFromOtherProcess(f->FName, "<?php\necho 'third';\n");
    Touch(f->FName, 15);
    emit DocumentFileEvents().FileChanged(f->FName);
    QApplication::processEvents();
    EXPECT_EQ(f->Editor()->Lines().Get(1), QStringLiteral("echo 'again';"));
    // The one tick is the call made just above. The notices have added none, so the earlier reload
    // by notice did not go through a tick either.
    EXPECT_EQ(Server->ReloadTickCount(), ticks + 1);
}

} // namespace
