// The bridge of a Codex session on a sandboxed main window with real documents: which paths a
// session may use, reading live buffers and files, and the review that saves only what the user
// accepted, and only when nothing changed meanwhile.
#include "agents/agentbridge.h"
#include "agents/claudecodemcp.h"
#include "agents/tests/codextesting.h"

#include "assistant/aiidetools.h"
#include "documents/childform.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Gives the "text" of each content item in reply order. An item without one still yields an empty
// string, so the positions the tests index stay those of the reply. Result must have a "content"
// member, since a const lookup cannot add a missing one.
QStringList Texts(const TMcpJson& Result) {
    QStringList texts;
    for (const auto& item : Result["content"])
        texts << QString::fromStdString(item.value("text", std::string()));
    return texts;
}

// A reply without the flag counts as a success.
bool IsError(const TMcpJson& Result) {
    return Result.value("isError", false);
}

// Each test gets a fresh bridge on an existing folder, while Desk answers the reviews in place of
// a person: a test sets Decision, Message, FinalText or WhileShown beforehand, and reads Shown and
// Last afterwards.
class BridgeTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Proj = Box.Path(QStringLiteral("proj"));
        QDir().mkpath(Proj + QStringLiteral("/src"));
        // The folder is handed over with a trailing slash that Proj itself lacks. The expected
        // paths are built from Proj, so they also show that the slash is neither doubled nor kept.
        Bridge = std::make_unique<TIDEAgentBridge>(Proj + u'/');
        Desk.Install();
    }
    void TearDown() override {
        // The hook outlives the fixture, and EditorToolsWorkOnTheSessionFolder stores lambdas in
        // it that capture this. Left set, it would call into a destroyed object during a later
        // test.
        IdeToolsHooks().ProjectRoot = nullptr;
        Bridge.reset();
        DocumentTest::TearDown();
    }
    // Runs one tool under a fixed request key and context. Failures come back in two ways: a
    // broken session rule is thrown as TAgentToolError, to be caught with Refusal, while other
    // errors are a normal reply with isError set. Bridge->Call must return true in the second case
    // too.
    TMcpJson Call(const QString& Tool, const TMcpJson& Args) {
        TMcpJson result;
        EXPECT_TRUE(Bridge->Call(QStringLiteral("7"), Tool, QStringLiteral("ctx"), &Args, result));
        return result;
    }
    // The message of the session rule a call broke; empty when it broke none.
    QString Refusal(const std::function<void()>& Run) {
        // Only the session's own error type is turned into text. Any other exception leaves the
        // helper and fails the test instead of passing for a refusal.
        try {
            Run();
        } catch (const TAgentToolError& e) {
            return e.Text;
        }
        return QString();
    }
    // Passes the same path as old and new, because openDiff refuses a rename. The review has been
    // decided by the time this returns, so the reply, the file and Desk.Last can be checked at
    // once.
    TMcpJson Diff(const QString& Path, const QString& Proposal) {
        return Call(QStringLiteral("openDiff"), {{"old_file_path", Path.toStdString()},
                                                 {"new_file_path", Path.toStdString()},
                                                 {"new_file_contents", Proposal.toStdString()},
                                                 {"tab_name", "t1"}});
    }

    QString Proj;
    std::unique_ptr<TIDEAgentBridge> Bridge;
    TTestReviewDesk Desk;
};

TEST_F(BridgeTest, SessionPathsStayInTheSessionFolderUnlessOpen) {
    const QString outside = Box.Path(QStringLiteral("elsewhere/open.php"));
    // "proj2" begins with the letters of "proj", so a plain prefix comparison without the
    // separator would let this path in.
    const QString sibling = Box.Path(QStringLiteral("proj2/a.php"));
    QString otherCase = Proj + QStringLiteral("/a.php");
    // Gives the same path with /PROJ/ in place of /proj/, which must count as another folder: the
    // comparison is case-sensitive.
    otherCase.replace(QStringLiteral("/proj/"), QStringLiteral("/PROJ/"));
    const QString outsideMsg =
        QStringLiteral("File is outside this session's project. Open it in the IDE first.");
    const QString localMsg = QStringLiteral("This tool requires a named local file.");
    const QString requiredMsg = QStringLiteral("A file path is required.");
    struct Case {
        QString Text, Path, Error;
    };
    // No file of this table is created here, so a path is resolved from its text alone. "
    // ./src/../b.php " loses its blanks, enters src, leaves it again and ends as b.php in the
    // session folder; "src/../../x.php" climbs one level more and ends outside. The check
    // therefore has to come after the dots are resolved.
    const Case cases[] = {
        {QStringLiteral("src/a.php"), Proj + QStringLiteral("/src/a.php"), {}},
        {QStringLiteral("src\\a.php"), Proj + QStringLiteral("/src/a.php"), {}},
        {QStringLiteral("  ./src/../b.php "), Proj + QStringLiteral("/b.php"), {}},
        {Proj + QStringLiteral("/src/c.php"), Proj + QStringLiteral("/src/c.php"), {}},
        {Proj, Proj, {}},
        {QStringLiteral("../x.php"), {}, outsideMsg},
        {QStringLiteral("src/../../x.php"), {}, outsideMsg},
        {sibling, {}, outsideMsg},
        {otherCase, {}, outsideMsg},
        {outside, {}, outsideMsg},
        {QStringLiteral("FTP::site/www/a.php"), {}, localMsg},
        {QStringLiteral("ftp::site/www/a.php"), {}, localMsg},
        {QStringLiteral("*Untitled1.php"), {}, localMsg},
        {QString(), {}, requiredMsg},
        {QStringLiteral("  "), {}, requiredMsg},
    };
    for (const Case& c : cases) {
        QString got;
        // On a refusal got is never assigned, which is why the path is compared only for the cases
        // that expect no error.
        const QString error = Refusal([&] { got = ResolveSessionPath(Bridge->WorkDir(), c.Text); });
        EXPECT_EQ(error.toStdString(), c.Error.toStdString()) << c.Text.toStdString();
        if (c.Error.isEmpty()) {
            EXPECT_EQ(got.toStdString(), c.Path.toStdString()) << c.Text.toStdString();
        }
    }

    // A file outside is the session's while the program has it open.
    WriteFile(outside, "<?php\n");
    TChildForm* form = Open(outside);
    ASSERT_TRUE(form);
    EXPECT_EQ(ResolveSessionPath(Bridge->WorkDir(), outside).toStdString(), outside.toStdString());
    // Closing the document withdraws the access again: the rule looks at what is open at the
    // moment of the call and remembers no earlier permission.
    CloseAll();
    EXPECT_EQ(Refusal([&] { ResolveSessionPath(Bridge->WorkDir(), outside); }).toStdString(),
              outsideMsg.toStdString());
}

TEST_F(BridgeTest, ReadDocumentGivesTheLiveBufferOrTheFileWithinEightMegabytes) {
    const QString a = Proj + QStringLiteral("/src/a.php");
    WriteFile(a, "<?php\necho 'disk';\n");
    // The reply's first text is itself a JSON object. Parsing does not throw, but on a malformed
    // reply the value() calls below do, so such a reply cannot pass.
    auto read = [this](const QString& Path) {
        const TMcpJson r = Call(QStringLiteral("readDocument"), {{"filePath", Path.toStdString()}});
        return nlohmann::json::parse(Texts(r).value(0).toStdString(), nullptr, false);
    };
    nlohmann::json j = read(QStringLiteral("src/a.php"));
    EXPECT_EQ(j.value("text", std::string()), "<?php\necho 'disk';\n");
    // The fallback is the opposite of the expected value, so a reply without "dirty" fails here
    // and also in the check for true further down.
    EXPECT_FALSE(j.value("dirty", true));
    // The call used a relative path; the answer names the resolved one.
    EXPECT_EQ(j.value("filePath", std::string()), a.toStdString());

    ASSERT_TRUE(OpenFile(a, false));
    TChildForm* form = FindDocumentByFileName(a);
    ASSERT_TRUE(form);
    // From here the window says 'typed' while the file still says 'disk', so the next read shows
    // which of the two is used.
    ReloadDocumentText(form, QStringLiteral("<?php\necho 'typed';\n"), true, true, true);
    j = read(a);
    EXPECT_EQ(j.value("text", std::string()), "<?php\necho 'typed';\n");
    EXPECT_TRUE(j.value("dirty", false));

    // The limit is 8388608 bytes: a file of that size is read, one byte more is refused.
    const QString atLimit = Proj + QStringLiteral("/big8.txt");
    const QString over = Proj + QStringLiteral("/big9.txt");
    WriteFile(atLimit, QByteArray(8388608, 'a'));
    WriteFile(over, QByteArray(8388609, 'a'));
    EXPECT_EQ(read(atLimit).value("text", std::string()).size(), 8388608u);
    // The limit is reported by throwing, so the parsing in read is not reached.
    EXPECT_EQ(Refusal([&] { read(over); }).toStdString(),
              "File is too large for the editor tool (8 MB limit).");
}

TEST_F(BridgeTest, PipesAndFoldersAreNeitherReadNorReviewed) {
    const QString pipe = Proj + QStringLiteral("/pipe.php");
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // here does. A bridge that opened the path before checking its type would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        QString Tool;
        TMcpJson Args;
        QString Error;
    };
    // The arguments are relative but the messages carry the resolved path. A missing file has its
    // own message for readDocument, distinct from that for something that exists but is no regular
    // file.
    const Case cases[] = {
        {QStringLiteral("readDocument"),
         {{"filePath", "pipe.php"}},
         QStringLiteral("Not a regular file: ") + pipe},
        {QStringLiteral("readDocument"),
         {{"filePath", "src"}},
         QStringLiteral("Not a regular file: ") + Proj + QStringLiteral("/src")},
        {QStringLiteral("readDocument"),
         {{"filePath", "missing.php"}},
         QStringLiteral("File not found: ") + Proj + QStringLiteral("/missing.php")},
        {QStringLiteral("openDiff"),
         {{"new_file_path", "pipe.php"}, {"new_file_contents", "x"}, {"tab_name", "t"}},
         QStringLiteral("Not a regular file: ") + pipe},
        {QStringLiteral("openDiff"),
         {{"new_file_path", "src"}, {"new_file_contents", "x"}, {"tab_name", "t"}},
         QStringLiteral("Not a regular file: ") + Proj + QStringLiteral("/src")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal([&] { Call(c.Tool, c.Args); }).toStdString(), c.Error.toStdString())
            << c.Args.dump();
    // The openDiff cases must fail before a review is shown, and must leave no entry among the
    // active ones.
    EXPECT_EQ(Desk.Shown, 0);
    EXPECT_TRUE(Bridge->Impl().ActiveDiffs().empty());
}

TEST_F(BridgeTest, OpenDiffRefusesRenamesAndMissingContentsBeforeAnyDialog) {
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\n");
    struct Case {
        TMcpJson Args;
        QString Error;
    };
    const QString renaming =
        QStringLiteral("Renaming through openDiff is not supported; use the same path.");
    const QString contents =
        QStringLiteral("new_file_contents is required (an empty string is allowed).");
    // These mistakes are answered with an error reply rather than thrown, hence Call without
    // Refusal. A number or null as contents is treated like a missing value, and the last case,
    // which leaves out old_file_path, is not taken for a rename.
    const Case cases[] = {
        {{{"old_file_path", "a.php"}, {"new_file_path", "b.php"}, {"new_file_contents", "x"}},
         renaming},
        {{{"old_file_path", "a.php"}, {"new_file_path", "a.php"}, {"new_file_contents", 5}},
         contents},
        {{{"old_file_path", "a.php"}, {"new_file_path", "a.php"}, {"new_file_contents", nullptr}},
         contents},
        {{{"new_file_path", "a.php"}}, contents},
    };
    for (const Case& c : cases) {
        const TMcpJson r = Call(QStringLiteral("openDiff"), c.Args);
        EXPECT_TRUE(IsError(r)) << c.Args.dump();
        EXPECT_EQ(Texts(r).value(0).toStdString(), c.Error.toStdString()) << c.Args.dump();
    }
    EXPECT_EQ(Desk.Shown, 0);
    EXPECT_EQ(ReadBytes(a), "<?php\n");
    EXPECT_TRUE(Bridge->Impl().ActiveDiffs().empty());
}

TEST_F(BridgeTest, AcceptedReviewIsSavedThroughTheDocumentWindow) {
    const QString a = Proj + QStringLiteral("/src/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    const QString proposal = QStringLiteral("<?php\necho 2;\n");
    // The dialog hands back CR LF and trailing blanks: the proposal is what is saved.
    Desk.FinalText = QStringLiteral("<?php  \r\necho 2;\r\n");
    const TMcpJson r = Diff(QStringLiteral("src/a.php"), proposal);
    ASSERT_FALSE(IsError(r)) << r.dump();
    // The order of the three texts is fixed: the marker, the content as saved, then the note to
    // the agent. Other checks rely on it when they take value(1) as the saved content.
    EXPECT_EQ(Texts(r),
              (QStringList{QStringLiteral("FILE_SAVED"), proposal,
                           QStringLiteral("The IDE saved this content. Respect any user changes "
                                          "and do not write it again.")}));
    EXPECT_EQ(ReadBytes(a), proposal.toUtf8());
    EXPECT_EQ(Desk.Last.BaseText.toStdString(), "<?php\necho 1;\n");
    EXPECT_FALSE(Desk.Last.IsNewFile);
    EXPECT_TRUE(Desk.Last.AllowDenyWithMessage);
    // The test never opened this file; accepting the review did. The window must end up
    // unmodified, in step with the file.
    TChildForm* form = FindDocumentByFileName(a);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Editor()->Modified());
    EXPECT_TRUE(Bridge->Impl().ActiveDiffs().empty());

    // An open window's unsaved text is what the review starts from; the user's edit is saved.
    ReloadDocumentText(form, QStringLiteral("<?php\necho 3;\n"), true, true, true);
    Desk.FinalText = QStringLiteral("<?php\necho 5; // mine\n");
    // Four versions differ at this point: the file has echo 2, the window echo 3, the proposal
    // echo 4 and the user's final text echo 5. The review must start from 3, and 5 must reach the
    // file, the reply and the window.
    const TMcpJson edited = Diff(a, QStringLiteral("<?php\necho 4;\n"));
    ASSERT_FALSE(IsError(edited)) << edited.dump();
    EXPECT_EQ(Desk.Last.BaseText.toStdString(), "<?php\necho 3;\n");
    EXPECT_EQ(ReadBytes(a), "<?php\necho 5; // mine\n");
    EXPECT_EQ(Texts(edited).value(1).toStdString(), "<?php\necho 5; // mine\n");
    EXPECT_FALSE(form->Editor()->Modified());
}

TEST_F(BridgeTest, AcceptedNewFileCreatesItsFolderDocumentAndFile) {
    // SetUp made only src, so both lib and deep have to be created by the save.
    const QString path = Proj + QStringLiteral("/lib/deep/new.php");
    const QString proposal = QStringLiteral("<?php\nfunction f() {}\n");
    const TMcpJson r = Diff(QStringLiteral("lib/deep/new.php"), proposal);
    ASSERT_FALSE(IsError(r)) << r.dump();
    EXPECT_TRUE(Desk.Last.IsNewFile);
    EXPECT_TRUE(Desk.Last.BaseText.isEmpty());
    ASSERT_TRUE(QFileInfo(path).isFile());
    // The answer is the file as saved.
    EXPECT_EQ(Texts(r).value(0).toStdString(), "FILE_SAVED");
    // The reply must equal the file byte for byte, line ends included. Only the comparison with
    // the proposal drops CR, so it holds whichever line ends a new document gets.
    EXPECT_EQ(Texts(r).value(1).toUtf8(), ReadBytes(path));
    EXPECT_EQ(QString::fromUtf8(ReadBytes(path)).remove(u'\r').toStdString(),
              proposal.toStdString());
    TChildForm* form = FindDocumentByFileName(path);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Editor()->Modified());
}

TEST_F(BridgeTest, NothingIsSavedWhenTheReviewWasRejectedOrItsGroundsChanged) {
    const QString a = Proj + QStringLiteral("/a.php");
    const QString fresh = Proj + QStringLiteral("/fresh.php");
    struct Case {
        const char* Name;
        // 0 accepts, 1 rejects, and 2 rejects with Desk.Message.
        int Decision;
        std::function<void()> WhileShown;
        QStringList Answer;
        // A rejection is a regular answer, not an error; only a review whose grounds changed sets
        // the flag.
        bool Error;
        // Empty for the case that removes the file.
        QByteArray Disk; // a.php afterwards
    };
    const Case cases[] = {
        {"rejected with a message",
         2,
         nullptr,
         {QStringLiteral("DIFF_REJECTED"), QStringLiteral("use sprintf")},
         false,
         "<?php\necho 1;\n"},
        {"rejected",
         1,
         nullptr,
         {QStringLiteral("DIFF_REJECTED"), QString()},
         false,
         "<?php\necho 1;\n"},
        {"file changed on disk",
         0,
         [a] { WriteFile(a, "<?php\necho 'other';\n"); },
         {QStringLiteral("File changed on disk during review. Read it again.")},
         true,
         "<?php\necho 'other';\n"},
        {"file removed",
         0,
         [a] { QFile::remove(a); },
         {QStringLiteral("File was created or removed during review. Read it again.")},
         true,
         QByteArray()},
        {"editor changed",
         0,
         [a] {
             OpenFile(a, false);
             ReloadDocumentText(FindDocumentByFileName(a), QStringLiteral("typed\n"), true, true,
                                true);
         },
         {QStringLiteral("Editor changed during review. Read it again and propose a fresh diff.")},
         true,
         "<?php\necho 1;\n"},
    };
    for (const Case& c : cases) {
        // Close first, then write: a window left by the previous case would become the base of the
        // next review instead of the file restored here.
        CloseAll();
        WriteFile(a, "<?php\necho 1;\n");
        Desk.Decision = c.Decision;
        // Set for the plain rejection too, which must still answer with an empty second text.
        Desk.Message = QStringLiteral("use sprintf");
        Desk.WhileShown = c.WhileShown;
        const TMcpJson r = Diff(a, QStringLiteral("<?php\necho 2;\n"));
        EXPECT_EQ(IsError(r), c.Error) << c.Name;
        EXPECT_EQ(Texts(r), c.Answer) << c.Name;
        EXPECT_EQ(ReadBytes(a), c.Disk) << c.Name;
    }
    // A new file that appeared meanwhile is not overwritten.
    CloseAll();
    Desk.Decision = 0;
    // The file does not exist when the review starts and does when it is accepted, the reverse of
    // the "file removed" case, with the same message.
    Desk.WhileShown = [fresh] { WriteFile(fresh, "theirs\n"); };
    const TMcpJson r = Diff(fresh, QStringLiteral("mine\n"));
    EXPECT_EQ(Texts(r).value(0).toStdString(),
              "File was created or removed during review. Read it again.");
    EXPECT_EQ(ReadBytes(fresh), "theirs\n");
}

TEST_F(BridgeTest, EditorToolsWorkOnTheSessionFolder) {
    // 15 is the count with the editor tools present. It has to follow the tool list, because any
    // other count skips the test.
    if (Bridge->Tools().size() != 15)
        GTEST_SKIP() << "the editor tools are not in this build";
    const QString a = Proj + QStringLiteral("/src/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    const auto json = [](const TMcpJson& R) {
        return nlohmann::json::parse(Texts(R).value(0).toStdString(), nullptr, false);
    };
    // The session's folder, whatever the program's own workspace is.
    IdeToolsHooks().ProjectRoot = [this] { return Box.Path(QStringLiteral("other")); };
    // The program's root stays on "other" until the symbol search below, which depends on it for
    // its refusal.
    const auto folders = json(Call(QStringLiteral("getWorkspaceFolders"), TMcpJson::object()));
    EXPECT_EQ(folders.value("rootPath", std::string()), Proj.toStdString());

    // Paths of the file tools are the session's.
    const TMcpJson opened = Call(QStringLiteral("openFile"), {{"filePath", "src/a.php"}});
    EXPECT_EQ(Texts(opened).value(0).toStdString(), "Opened file: " + a.toStdString());
    EXPECT_TRUE(FindDocumentByFileName(a));
    const auto dirty =
        json(Call(QStringLiteral("checkDocumentDirty"), {{"filePath", "src/a.php"}}));
    EXPECT_EQ(dirty.value("success", false), true);
    EXPECT_EQ(dirty.value("isDirty", true), false);
    // The session's path rule covers the editor tools as well, and is thrown here just as for
    // readDocument.
    EXPECT_EQ(Refusal([&] {
                  Call(QStringLiteral("saveDocument"), {{"filePath", "../x.php"}});
              }).toStdString(),
              "File is outside this session's project. Open it in the IDE first.");

    // Symbols are searched only while the program's project is the session's.
    TMcpJson r = Call(QStringLiteral("search_php_symbols"), {{"symbol", "f"}});
    EXPECT_TRUE(IsError(r));
    EXPECT_EQ(Texts(r).value(0).toStdString(),
              "The active IDE project changed. Switch back to this session's project to search "
              "its symbols.");
    IdeToolsHooks().ProjectRoot = [this] { return Proj; };
    // With the roots now equal, an empty symbol gets the search's own complaint. That shows the
    // project check was passed without needing any symbol to be found.
    r = Call(QStringLiteral("search_php_symbols"), {{"symbol", ""}});
    EXPECT_TRUE(IsError(r));
    EXPECT_EQ(Texts(r).value(0).toStdString(), "symbol is required");
}

TEST_F(BridgeTest, ToolListAndLaunchContext) {
    const TMcpJson tools = Bridge->Tools();
    // Must stop the test on failure: with fewer than two tools the unsigned size() - 2 below would
    // wrap around.
    ASSERT_GE(tools.size(), 2u);
    EXPECT_EQ(tools[tools.size() - 2]["name"], "getLaunchContext");
    EXPECT_EQ(tools.back()["name"], "readDocument");
    EXPECT_EQ(tools.back()["inputSchema"]["required"], TMcpJson::array({"filePath"}));
    for (const auto& tool : tools)
        if (tool["name"] == "openDiff") {
            // The description is the session's own and comes last.
            EXPECT_EQ(tool.items().begin().key(), "name");
            // This depends on TMcpJson keeping the order of insertion. A plain nlohmann::json
            // sorts its keys, which would put "description" before "name".
            EXPECT_EQ((--tool.end()).key(), "description");
            EXPECT_NE(tool["description"].get<std::string>().find("the IDE SAVES the file"),
                      std::string::npos);
        }
    // The context is the one passed along with this call, not something the bridge was created
    // with.
    const TMcpJson r = Call(QStringLiteral("getLaunchContext"), TMcpJson::object());
    EXPECT_EQ(Texts(r), QStringList{QStringLiteral("ctx")});
    // An unknown name still counts as handled: Bridge->Call returns true and the error is in the
    // reply.
    const TMcpJson unknown = Call(QStringLiteral("nosuch"), TMcpJson::object());
    EXPECT_TRUE(IsError(unknown));
    EXPECT_EQ(Texts(unknown).value(0).toStdString(), "Unknown tool: nosuch");
}

} // namespace
