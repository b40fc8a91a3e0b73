// The model's file tools on a fixture tree the tests make: read_file and list_files give their
// exact texts, write_entire_file goes through the editor and onto disk, and no tool reaches a
// file outside the project folder unless that file is open in the program.
#include "assistant/aifiletools.h"
#include "assistant/aitoolpaths.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/tests/documenttesting.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace aifiletoolstest {

// A file that cannot be opened gives "<missing>" and not an empty array, so a test can tell it
// from an empty file. The file is opened without text mode, so CR LF arrives as two bytes and the
// line break checks hold.
QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Both ends are included and each line ends with LF. The tools count the empty line after the last
// break too, so Numbered(1, 1200) is a file of 1201 lines.
QString Numbered(int From, int To) {
    QString s;
    for (int i = From; i <= To; ++i)
        s += QStringLiteral("line %1\n").arg(i);
    return s;
}

// Each test gets a fresh tree below Root, with a folder "outside" next to it that the tools must
// not reach. The project "shop" exists only through the OnLoadProject hook, so no stored project
// is needed.
class AIFileTools : public DocumentTest {
protected:
    void SetUp() override {
        // The base comes first, because the paths below are built from Box.
        DocumentTest::SetUp();
        // Root ends with a slash, so names are simply appended to it, and it compares equal to the
        // folder names the tools return.
        Root = Box.Path(QStringLiteral("proj")) + u'/';
        // a.php ends with a line break and b.php does not; the difference decides whether a read
        // block carries ends_without_newline.
        Put("src/a.php", "a\r\nb\r\n");
        Put("src/b.php", "a\r\nb");
        Put("src/lf.txt", "x\ny\n");
        Put("src/empty.txt", "");
        // UTF-16 LE with its mark: "hé", CR LF, "lo".
        Put("src/utf16.txt", QByteArray("\xFF\xFEh\0\xE9\0\r\0\n\0l\0o\0", 14));
        Put("vendor/lib.php", "<?php\n");
        Put("vendor/deep/x.php", "<?php\n");
        // Two names with a leading dot, a file and a folder, which a listing leaves out unless
        // hidden entries are asked for.
        Put(".env", "SECRET=1\n");
        Put(".git/config", "[core]\n");
        // Both files are longer than the 500 lines one read shows. big.txt also reaches line
        // numbers of four digits.
        Put("big.txt", Numbered(1, 1200).toUtf8());
        Put("six.txt", Numbered(1, 600).toUtf8());
        WriteFile(Box.Path(QStringLiteral("outside/secret.txt")), "outside\n");
        // The two links have names inside the project but lead out of it, one as a folder and one
        // as a file. A check of the name alone would let them pass.
        QFile::link(Box.Path(QStringLiteral("outside")), Root + QStringLiteral("out"));
        QFile::link(Box.Path(QStringLiteral("outside/secret.txt")),
                    Root + QStringLiteral("outlink.txt"));
        // Answers for "shop" alone; for another name it returns false. Tests that want no project
        // clear the selected name, and with it the hook is not enough to supply one.
        ProjectHooks().OnLoadProject = [this](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = Root;
            // Excludes the content of vendor, which the listing test then expects to be missing
            // from the project's own listing.
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
        // With 1 a write is first shown to OnReviewFileChange; tests that want to write without
        // asking set 2.
        AppSettings.AIToolsWritePermission = 1;
    }
    // The hooks are shared by the whole program, and some hold references to this fixture or to a
    // test's local variables. They are cleared here so that none is called after those are gone.
    void TearDown() override {
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        OnReviewFileChange = nullptr;
        OnListingClock = nullptr;
        OnToolPathOpenInProgram = nullptr;
        AIToolAllowedPaths.clear();
        DocumentTest::TearDown();
    }
    // Name is relative to Root. The bytes are written as given, so each test decides on the line
    // breaks itself.
    void Put(const char* Name, const QByteArray& Bytes) {
        WriteFile(Root + QLatin1String(Name), Bytes);
    }
    QString Root;
};

QString Block(const QString& Name, const QString& Inner) {
    return QStringLiteral("<file>\r\n<path>") + Name + QStringLiteral("</path>\r\n") + Inner;
}

// A range of 0 to 0 means the whole file. "a", CR LF, "b", CR LF counts as three lines, the last
// one empty, so the block says 1-3. Line numbers are padded to three places.
TEST_F(AIFileTools, ReadFileGivesTheExactBlocks) {
    const QString head = QStringLiteral(" format=\"[line-number] | [line-content]\"");
    const struct {
        const char* Name;
        int From, To;
        QString Expected;
    } cases[] = {
        {"src/a.php", 0, 0,
         Block("src/a.php", "<content lines=\"1-3\"" + head +
                                ">\r\n  1 | a\r\n  2 | b\r\n  3 | \r\n</content>\r\n</file>\r\n")},
        {"src/b.php", 0, 0,
         Block("src/b.php", "<content lines=\"1-2\"" + head +
                                " ends_without_newline=\"true\">\r\n  1 | a\r\n  2 | "
                                "b\r\n</content>\r\n</file>\r\n")},
        {"src/b.php", 2, 2,
         Block("src/b.php",
               "<content lines=\"2-2\"" + head +
                   " ends_without_newline=\"true\">\r\n  2 | b\r\n</content>\r\n</file>\r\n")},
        {"src/b.php", 1, 1,
         Block("src/b.php",
               "<content lines=\"1-1\"" + head + ">\r\n  1 | a\r\n</content>\r\n</file>\r\n")},
        {"src/lf.txt", 0, 0,
         Block("src/lf.txt", "<content lines=\"1-3\"" + head +
                                 ">\r\n  1 | x\r\n  2 | y\r\n  3 | \r\n</content>\r\n</file>\r\n")},
        {"src/utf16.txt", 0, 0,
         Block("src/utf16.txt", "<content lines=\"1-2\"" + head +
                                    " ends_without_newline=\"true\">\r\n  1 | h\u00E9\r\n  2 | "
                                    "lo\r\n</content>\r\n</file>\r\n")},
        {"src/empty.txt", 0, 0,
         Block("src/empty.txt", "<notice>File is empty.</notice>\r\n</file>")},
        {"src/none.php", 0, 0, Block("src/none.php", "<error>File not found.</error>\r\n</file>")},
        {"six.txt", 700, 760, Block("six.txt", "<error>Invalid line range.</error>\r\n</file>")},
        {"six.txt", 10, 60, QString()}, // checked below: lines 10-60
    };
    // ends_without_newline depends on the last line being part of the range: b.php read from 2 to
    // 2 has it, and read from 1 to 1 does not. six.txt has 601 lines, so a range starting at 700
    // is an error and not an empty block.
    for (const auto& c : cases) {
        const QString text = ReadFileWithLineNumbers(QLatin1String(c.Name), c.From, c.To);
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(text.toStdString(), c.Expected.toStdString()) << c.Name << " " << c.From;
        }
    }
    const QString part = ReadFileWithLineNumbers(QStringLiteral("six.txt"), 10, 60);
    EXPECT_TRUE(part.contains(QLatin1String("<content lines=\"10-60\"")));
    EXPECT_TRUE(part.contains(QLatin1String(" 10 | line 10\r\n")));
    EXPECT_TRUE(part.contains(QLatin1String(" 60 | line 60\r\n</content>")));
}

TEST_F(AIFileTools, ALongFileIsCutAt500LinesWithItsNotices) {
    // A To of 0 with a From of 1 means up to the end. The 1200 written lines are reported as 1201
    // because of the empty line after the last break.
    const QString text = ReadFileWithLineNumbers(QStringLiteral("big.txt"), 1, 0);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("<file>\r\n<path>big.txt</path>\r\n<notice>Showing only 500 of 1201 lines. "
                       "Use line_from and line_to if you need to read more.</notice>\r\n"
                       "<notice>This file has 1201 lines total. Consider using search_content "
                       "tool with this file if applicable.</notice>\r\n<content lines=\"1-500\"")))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("500 | line 500\r\n</content>\r\n</file>\r\n")));
    // Numbers of four digits are printed in full; no notice of the total away from line 1.
    const QString late = ReadFileWithLineNumbers(QStringLiteral("big.txt"), 1000, 1200);
    EXPECT_TRUE(late.contains(QLatin1String("\r\n1000 | line 1000\r\n")));
    // 1000 to 1200 are 201 lines, so nothing is cut and that notice has no cause to appear either.
    EXPECT_FALSE(late.contains(QLatin1String("<notice>")));
}

TEST_F(AIFileTools, TheNameFormsReachTheSameFile) {
    const QString expected = ReadFileWithLineNumbers(QStringLiteral("src/a.php"), 0, 0);
    for (const char* name :
         {"./src/a.php", ".\\src\\a.php", "\\src\\a.php", "/src/a.php", " src/a.php "}) {
        QString text = ReadFileWithLineNumbers(QLatin1String(name), 0, 0);
        // If the block repeats the name as it was asked for, the replacement brings it to the
        // plain form; if it already shows the plain form, nothing changes. In both cases the rest
        // of the block must be identical.
        text.replace(QLatin1String(name), QStringLiteral("src/a.php"));
        EXPECT_EQ(text.toStdString(), expected.toStdString()) << name;
    }
    // An empty name and "." mean the base folder itself, returned with its slash.
    EXPECT_EQ(ResolveToolPath(QString(), Root), Root);
    EXPECT_EQ(ResolveToolPath(QStringLiteral("."), Root), Root);
}

TEST_F(AIFileTools, WithoutProjectOrDocumentARelativeNameReachesNothing) {
    // With neither a project nor an open document there is no base folder. The read answers "File
    // not found", while the listing and the write say that a project or file has to be opened.
    ProjectHooks() = {};
    AppSettings.SelectedProject.clear();
    EXPECT_EQ(ReadFileWithLineNumbers(QStringLiteral("src/a.php"), 0, 0).toStdString(),
              "<file>\r\n<path>a.php</path>\r\n<error>File not found.</error>\r\n</file>");
    EXPECT_EQ(
        ListDirectory(QString(), QStringLiteral("*.*"), QString(), 60, true, false, 200, 5, true)
            .toStdString(),
        "# Directory listing\r\n\r\nNo project is open and no file is currently active. "
        "Open a project or file first.\r\n");
    // The refusal comes back as a result with IsError set, and its Text and Summary are worded
    // differently, so both are compared.
    const TToolWriteResult w = WriteEntireFile(QStringLiteral("n.php"), QStringLiteral("x\n"));
    EXPECT_TRUE(w.IsError);
    EXPECT_EQ(w.Text.toStdString(), "Error: No project is open and no file is currently active. "
                                    "Open a project or file first.");
    EXPECT_EQ(w.Summary.toStdString(),
              "AI functionality expects a file to work with, but there are no open files.");
}

// In the calls here the fourth argument is the time limit in seconds, the sixth asks for hidden
// entries and the seventh is the entry limit.
TEST_F(AIFileTools, ListingLeavesOutHiddenExcludedAndOutwardEntries) {
    const QString text =
        ListDirectory(QString(), QStringLiteral("*.*"), QString(), 60, true, false, 200, 5, true);
    // Missing from the listing are .env and .git as hidden, vendor as excluded, and out and
    // outlink.txt because they lead outside. A folder is first named among its parent's entries
    // and later gets a block of its own.
    EXPECT_EQ(text.toStdString(),
              "# Directory listing\r\nPattern: *.*\r\n\r\n"
              "  big.txt\r\n  six.txt\r\n  src/ [dir]\r\n\r\n[dir] src/\r\n  a.php\r\n  "
              "b.php\r\n  empty.txt\r\n  lf.txt\r\n  utf16.txt\r\n");
    // Hidden entries on request; the regex and a pattern narrow the names.
    EXPECT_TRUE(
        ListDirectory(QString(), QStringLiteral("*.*"), QString(), 60, true, true, 200, 5, true)
            .contains(QLatin1String("  .env\r\n")));
    // Pattern and regex must both match: "*.php" leaves a.php and b.php, and "^a" then leaves
    // a.php.
    EXPECT_EQ(ListDirectory(QStringLiteral("src"), QStringLiteral("*.php"), QStringLiteral("^a"),
                            60, true, false, 200, 5, true)
                  .toStdString(),
              "# Directory listing\r\nPath: src/\r\nPattern: *.php\r\nRegex: ^a\r\n\r\n"
              "\r\n[dir] src/\r\n  a.php\r\n");
    // An excluded folder asked for by name still shows its content.
    EXPECT_EQ(ListDirectory(QStringLiteral("vendor"), QStringLiteral("*.*"), QString(), 60, true,
                            false, 200, 5, true)
                  .toStdString(),
              "# Directory listing\r\nPath: vendor/\r\nPattern: *.*\r\n\r\n\r\n[dir] vendor/\r\n"
              "  deep/ [dir]\r\n\r\n  [dir] vendor/deep/\r\n    x.php\r\n\r\n[dir] vendor/\r\n"
              "  lib.php\r\n");
    // A regex that does not compile is answered, not taken as "no names".
    EXPECT_EQ(ListDirectory(QStringLiteral("src"), QStringLiteral("*.*"), QStringLiteral("(a"), 60,
                            true, false, 200, 5, true)
                  .left(47)
                  .toStdString(),
              "# Directory listing\r\n\r\nInvalid filename_regex: ");
    // A folder that does not exist is answered with the name that was asked for, not with an empty
    // listing.
    EXPECT_EQ(ListDirectory(QStringLiteral("nowhere"), QStringLiteral("*.*"), QString(), 60, true,
                            false, 200, 5, true)
                  .toStdString(),
              "# Directory listing\r\n\r\nDirectory not found: nowhere\r\n");
}

TEST_F(AIFileTools, ListingStopsAtTheEntryLimitAndTheTimeLimit) {
    // The numbers are padded to three digits, f000 to f499, which makes 500 files for a limit of
    // 200.
    for (int i = 0; i < 500; ++i)
        Put(QStringLiteral("many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData(),
            "x");
    const QString text = ListDirectory(QStringLiteral("many"), QStringLiteral("*.*"), QString(), 60,
                                       true, false, 200, 5, true);
    // Two spaces and an "f" stand at the start of each file's line and nowhere else in this
    // output, so the count is the number of files listed.
    EXPECT_EQ(text.count(QLatin1String("  f")), 200);
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "\r\n...\r\n\r\n**Note:** Output truncated. Showing first 200 files found.\r\nUse a more "
        "specific path, pattern, or reduce recursion depth for a complete listing.\r\n")));

    // The folder holds 60 folders and no files. With the limit of 1000 entries used below, only
    // the time can cut this listing short.
    for (int i = 0; i < 60; ++i)
        QDir().mkpath(Root + QStringLiteral("tree/d%1").arg(i));
    qint64 now = 0;
    // Each reading moves the clock on by 5000, so the limit of one second has passed at the next
    // reading and the test does not depend on the real speed of the disk.
    OnListingClock = [&now] { return now += 5000; };
    const QString timed = ListDirectory(QStringLiteral("tree"), QStringLiteral("*.*"), QString(), 1,
                                        true, false, 1000, 5, true);
    // The 60 folder names of the first level are already listed when the time is found to be up,
    // and the note counts them as files.
    EXPECT_TRUE(timed.endsWith(QStringLiteral(
        "\r\n...\r\n\r\n**Note:** Output truncated due to timeout (1s). Showing first 60 files "
        "found.\r\nUse a more specific path or pattern to reduce scan time.\r\n")))
        << timed.right(300).toStdString();
}

// Every tool refuses a name whose real location is outside the project, "allow" or not.
TEST_F(AIFileTools, NoToolReachesOutsideTheProject) {
    // With 2 no review stands in the way of a write, so a refusal can come only from the check of
    // the path.
    AppSettings.AIToolsWritePermission = 2;
    const QByteArray secret = ReadBytes(Box.Path(QStringLiteral("outside/secret.txt")));
    // The names try a different way out each: climbing up, an absolute path, a linked folder, a
    // linked file, the home folder and the neighbouring folder.
    const char* names[] = {"../../etc/hostname", "/etc/hostname", "out/secret.txt",
                           "outlink.txt",        "~/.ssh/x",      "../outside/secret.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString n = QLatin1String(name);
        EXPECT_TRUE(ReadFileWithLineNumbers(n, 0, 0).contains(QLatin1String("Access denied")));
        EXPECT_TRUE(
            ListDirectory(n, QStringLiteral("*.*"), QString(), 60, true, false, 200, 5, true)
                .contains(QLatin1String("Access denied")));
        const TToolWriteResult w = WriteEntireFile(n, QStringLiteral("taken\n"));
        EXPECT_TRUE(w.IsError);
        EXPECT_TRUE(w.Text.contains(QLatin1String("Access denied")));
        // The last two checks work on the resolved path, without the tool functions in front of
        // them. ApplyTextToEditorFile has to refuse by itself, since it is what puts text into a
        // file.
        const QString full = QDir::cleanPath(ResolveToolPath(n, Root));
        EXPECT_FALSE(ToolPathRefusal(full, Root).isEmpty());
        EXPECT_EQ(
            ApplyTextToEditorFile(QStringLiteral("taken\n"), {}, -1, -1, false, full, n).IsError,
            true);
    }
    // Checked once after the loop, so it covers the write attempts made under each of the names.
    EXPECT_EQ(ReadBytes(Box.Path(QStringLiteral("outside/secret.txt"))), secret);
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/.ssh/x")));
    // A refused name must not even be opened as a document on the way.
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    // The listing of the project does not follow the outward link either.
    EXPECT_FALSE(
        ListDirectory(QString(), QStringLiteral("*.*"), QString(), 60, true, true, 200, 5, true)
            .contains(QLatin1String("secret")));
}

TEST_F(AIFileTools, AFileOpenInTheProgramMayBeReadAndWritten) {
    // Connects the path check to the program's real list of open files. The first read below is
    // still refused, which shows that the hook alone permits nothing until the file is open.
    OnToolPathOpenInProgram = [](const QString& Name) { return IsFileOpen(Name); };
    const QString outside = Box.Path(QStringLiteral("outside/secret.txt"));
    EXPECT_TRUE(ReadFileWithLineNumbers(outside, 0, 0).contains(QLatin1String("Access denied")));
    ASSERT_TRUE(OpenFile(outside, false));
    // The same absolute name that was refused a moment ago is now read.
    EXPECT_TRUE(ReadFileWithLineNumbers(outside, 0, 0).contains(QLatin1String("  1 | outside")));
    AppSettings.AIToolsWritePermission = 2;
    const TToolWriteResult w = WriteEntireFile(outside, QStringLiteral("changed\n"));
    EXPECT_FALSE(w.IsError) << w.Text.toStdString();
    EXPECT_EQ(ReadBytes(outside), QByteArray("changed\n"));
}

// write_entire_file with "allow" on a document open in the editor: the window shows the new
// text and the file holds it, in the document's own line breaks.
TEST_F(AIFileTools, AnAllowedWriteChangesTheOpenDocumentAndTheFile) {
    AppSettings.AIToolsWritePermission = 2;
    bool previewed = false;
    // Serves as an alarm: it notes that it was called and would cancel the write, so a review in
    // spite of "allow" shows twice.
    OnReviewFileChange = [&previewed](const QString&, const QString&, const QString&, bool) {
        previewed = true;
        return TChangeReview{1, {}, {}};
    };
    const QString file = Root + QStringLiteral("src/a.php");
    ASSERT_TRUE(OpenFile(file, false));
    TChildForm* form = FindDocumentByFileName(file);
    // An ASSERT, because form is dereferenced below.
    ASSERT_NE(form, nullptr);
    const TToolWriteResult w =
        WriteEntireFile(QStringLiteral("src/a.php"), QStringLiteral("one\ntwo\n"));
    EXPECT_FALSE(previewed);
    EXPECT_FALSE(w.IsError);
    EXPECT_EQ(w.Summary.toStdString(),
              "File rewritten successfully: <file_link>src/a.php</file_link>");
    EXPECT_TRUE(w.Text.startsWith(QStringLiteral(
        "# File Update Result\r\n\r\nFile \"src/a.php\" has been rewritten and is open in the "
        "editor.\r\n\r\n# Note to AI\r\n")));
    // The editor holds two lines; the final break of the text does not show as a third.
    EXPECT_EQ(form->Editor()->Lines().ToStringList().join(u'|').toStdString(), "one|two");
    // The document was saved as part of the write, so it is not left marked as changed.
    EXPECT_FALSE(form->Editor()->Modified());
    // The model sent LF, but the file used CR LF before and keeps it.
    EXPECT_EQ(ReadBytes(file), QByteArray("one\r\ntwo\r\n"));
    // Without a final break the file ends without one.
    EXPECT_FALSE(
        WriteEntireFile(QStringLiteral("src/a.php"), QStringLiteral("one\nthree")).IsError);
    EXPECT_EQ(ReadBytes(file), QByteArray("one\r\nthree"));
}

// Without a project the tools work in the folder of the tab that was active when the
// conversation started: the file a write opens takes the tab, and the names that follow still
// mean what they meant (they were looked for below the new file's folder). A conversation that
// started with no folder takes the first one there is and keeps it.
TEST_F(AIFileTools, WithoutAProjectAConversationKeepsTheFolderItStartedIn) {
    // The hook is still set, but with no project selected the folder has to come from the active
    // tab.
    AppSettings.SelectedProject.clear();
    AppSettings.AIToolsWritePermission = 2;
    OnReviewFileChange = [](const QString&, const QString&, const QString&, bool) {
        return TChangeReview{1, {}, {}};
    };
    // The conversation's folder is shared state that TearDown does not reset. The guard ends it
    // even when an ASSERT leaves the test early.
    const auto end = qScopeGuard([] { EndConversationToolBase(); });
    Put("main.php", "<?php\n");
    Put("src/crlf.php", "a\r\nb\r\n");
    ASSERT_TRUE(OpenFile(Root + QStringLiteral("main.php"), false));
    StartConversationToolBase();
    // main.php lies directly in Root, so the conversation is tied to Root.
    EXPECT_EQ(GetToolBaseFolder(), Root);
    const TToolWriteResult w =
        WriteEntireFile(QStringLiteral("src/b.php"), QStringLiteral("<?php\necho 2;\n"));
    ASSERT_FALSE(w.IsError) << w.Text.toStdString();
    // b.php had CR LF and is rewritten with it.
    EXPECT_EQ(ReadBytes(Root + QStringLiteral("src/b.php")), QByteArray("<?php\r\necho 2;\r\n"));
    // The written file takes the tab.
    EXPECT_EQ(GetActiveFileName(), Root + QStringLiteral("src/b.php"));
    // The two functions now differ: CurrentToolBaseFolder follows the active tab into src/, while
    // GetToolBaseFolder stays with the conversation's folder.
    EXPECT_EQ(CurrentToolBaseFolder(), Root + QStringLiteral("src/"));
    EXPECT_EQ(GetToolBaseFolder(), Root);
    // Looked up from Root the name is found; from the new tab's folder it would mean
    // src/src/crlf.php, which does not exist.
    const QString read = ReadFileWithLineNumbers(QStringLiteral("src/crlf.php"), 0, 0);
    EXPECT_FALSE(read.contains(QLatin1String("File not found"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QLatin1String("<path>crlf.php</path>"))) << read.toStdString();

    // Restored without a folder: the first one there is, kept when the tab changes.
    RestoreConversationToolBase(QString());
    // The first question settles the folder, here src/ of the active b.php. Opening main.php next
    // would lead back to Root if the folder were not kept.
    EXPECT_EQ(GetToolBaseFolder(), Root + QStringLiteral("src/"));
    ASSERT_TRUE(OpenFile(Root + QStringLiteral("main.php"), false));
    EXPECT_EQ(GetToolBaseFolder(), Root + QStringLiteral("src/"));
    // No conversation: the active tab's folder, as before.
    EndConversationToolBase();
    EXPECT_EQ(GetToolBaseFolder(), Root);
}

// The review decides: denied, denied with a message, accepted with the user's own edits, and
// a new file created in a folder that did not exist.
TEST_F(AIFileTools, TheReviewDecidesTheWrite) {
    int outcome = 1;
    QString edited;
    QString seenCurrent;
    // The stub reads outcome and edited by reference, so the test steers it by changing them
    // between writes. It sends "not now" each time, but a plain cancel (1) does not show the
    // message, while a denial (2) does.
    OnReviewFileChange = [&](const QString&, const QString& Current, const QString& Proposed,
                             bool) {
        seenCurrent = Current;
        return TChangeReview{outcome, edited.isEmpty() ? Proposed : edited,
                             QStringLiteral("not now")};
    };
    const QString file = Root + QStringLiteral("src/lf.txt");
    TToolWriteResult w = WriteEntireFile(QStringLiteral("src/lf.txt"), QStringLiteral("z\n"));
    // The review is given the file's text as it is on disk, with its LF breaks.
    EXPECT_EQ(seenCurrent.toStdString(), "x\ny\n");
    EXPECT_EQ(w.Summary.toStdString(), "File write cancelled");
    EXPECT_TRUE(w.Text.startsWith(QStringLiteral("# File Update Cancelled\r\n\r\nUser cancelled "
                                                 "the file write operation for \"src/lf.txt\"")));
    outcome = 2;
    w = WriteEntireFile(QStringLiteral("src/lf.txt"), QStringLiteral("z\n"));
    EXPECT_EQ(w.Text.toStdString(), "# File Update Denied\r\n\r\nUser denied the file write "
                                    "operation for \"src/lf.txt\".\r\nUser message: not now\r\n");
    EXPECT_EQ(w.Summary.toStdString(), "File write rejected: not now");
    // After two refusals the file still has its old bytes, and no document was left open.
    EXPECT_EQ(ReadBytes(file), QByteArray("x\ny\n"));
    EXPECT_EQ(ChildFormManager->FormCount(), 0);

    // 0 accepts. The text returned differs from the one proposed, and that is what must be
    // written; the answer says "updated" instead of "rewritten" and tells the model about the
    // user's changes.
    outcome = 0;
    edited = QStringLiteral("z\nmine\n");
    w = WriteEntireFile(QStringLiteral("src/lf.txt"), QStringLiteral("z\n"));
    EXPECT_TRUE(w.Text.contains(QLatin1String("has been updated and is open in the editor.\r\n"
                                              "The user intentionally modified")));
    EXPECT_EQ(w.Summary.toStdString(),
              "File updated successfully: <file_link>src/lf.txt</file_link>");
    EXPECT_EQ(ReadBytes(file), QByteArray("z\nmine\n"));

    // With edited cleared the stub returns the proposal unchanged.
    edited.clear();
    w = WriteEntireFile(QStringLiteral("src/new/n.php"), QStringLiteral("<?php\necho 2;"));
    EXPECT_EQ(w.Summary.toStdString(),
              "File created successfully: <file_link>src/new/n.php</file_link>");
    EXPECT_TRUE(
        w.Text.contains(QLatin1String("has been created, saved, and opened in the editor.")));
    // There are no older line breaks to follow in a new file, so the text lands as it was sent,
    // with LF and without a final break.
    EXPECT_EQ(ReadBytes(Root + QStringLiteral("src/new/n.php")), QByteArray("<?php\necho 2;"));
}

// The two counts treat a final break differently: "a", CR LF, "b", CR LF splits into 2 lines but
// counts as 3, and the empty text gives 0 and 1. CR LF is one break, and a lone CR or LF is one
// too.
TEST(AIFileToolTexts, SplitCountAndCompare) {
    const struct {
        const char* Text;
        int Lines; // SplitTextLines
        int Count; // CountTextLines
    } cases[] = {{"", 0, 1},        {"a", 1, 1},      {"a\r\nb\r\n", 2, 3},
                 {"a\rb\nc", 3, 3}, {"a\n\nb", 3, 3}, {"\r\n", 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(SplitTextLines(QLatin1String(c.Text)).size(), c.Lines) << c.Text;
        EXPECT_EQ(CountTextLines(QLatin1String(c.Text)), c.Count) << c.Text;
    }
    // Spaces and tabs at line ends, the kind of break and a final break make no difference. The
    // two checks after it show that a leading space and an additional line do.
    EXPECT_TRUE(
        TextsEqualIgnoringTrailingSpaces(QStringLiteral("a  \r\nb\t"), QStringLiteral("a\nb\n")));
    EXPECT_FALSE(TextsEqualIgnoringTrailingSpaces(QStringLiteral("a\nb"), QStringLiteral("a\n b")));
    EXPECT_FALSE(
        TextsEqualIgnoringTrailingSpaces(QStringLiteral("a\nb"), QStringLiteral("a\nb\nc")));
}

TEST(AIFileToolBusy, ANameIsBusyUntilCleared) {
    EXPECT_FALSE(IsFileBusyInTurn(QStringLiteral("src/a.php")));
    EXPECT_TRUE(MarkFileBusyInTurn(QStringLiteral("src/a.php")));
    // Marking a second time returns false, which tells the caller that the name is already taken;
    // the name stays busy.
    EXPECT_FALSE(MarkFileBusyInTurn(QStringLiteral("src/a.php")));
    EXPECT_TRUE(IsFileBusyInTurn(QStringLiteral("src/a.php")));
    // Names are compared as they are written, so another spelling of the same file is not
    // recognised as busy.
    EXPECT_FALSE(IsFileBusyInTurn(QStringLiteral("./src/a.php")));
    ClearFileBusyInTurn(QStringLiteral("src/a.php"));
    EXPECT_FALSE(IsFileBusyInTurn(QStringLiteral("src/a.php")));
}

} // namespace aifiletoolstest
