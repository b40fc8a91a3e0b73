// SEARCH/REPLACE editing: the grammar's validation and parsing, one edit on a text, a list of
// edits on a file (all or nothing, line hints, review), the JSON blocks of the tool call and the
// file-edit tags of a plain-text answer.
#include "assistant/aidiffedit.h"
#include "assistant/aitoolpaths.h"
#include "assistant/tests/filetesting.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace diffedittest {

using assistantfiles::FileBytes;
using assistantfiles::PutFile;

// The tests compare bytes and not decoded text, so that a changed line break, byte-order mark or
// encoding shows up as a failure.
QByteArray ReadBytes(const QString& File) {
    return FileBytes(File);
}
void WriteBytes(const QString& File, const QByteArray& Bytes) {
    PutFile(File, Bytes);
}

// "line 1" .. "line N", LF after each.
QByteArray NumberedLines(int Count) {
    QByteArray text;
    for (int i = 1; i <= Count; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    return text;
}

// Builds one complete block. Search and Replace are passed without a final break, since the text
// around them supplies it. A non-empty Marker gets a line of its own before the '-------', where a
// line hint belongs. The block ends with LF, so several can be joined with + to form one diff.
QString Block(const QString& Search, const QString& Replace, const QString& Marker = {}) {
    return QStringLiteral("<<<<<<< SEARCH\n") + (Marker.isEmpty() ? QString() : Marker + u'\n') +
           QStringLiteral("-------\n") + Search + QStringLiteral("\n=======\n") + Replace +
           QStringLiteral("\n>>>>>>> REPLACE\n");
}

// A folder the tools may work in, and hooks back to their defaults afterwards.
class DiffEditTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and GoogleTest then skips the test body, so no test
    // runs without a working folder. The hooks and the path list are global and outlive the
    // fixture, so they are set here and again in TearDown.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        DiffEditHooks() = TDiffEditHooks();
        OnReviewFileChange = nullptr;
        AIToolAllowedPaths = {Dir.path()};
    }
    // Several tests install lambdas that capture their local variables by reference. Those locals
    // are gone once the test body returns, so the hooks must be dropped here, before other code
    // could call them.
    void TearDown() override {
        DiffEditHooks() = TDiffEditHooks();
        OnReviewFileChange = nullptr;
        AIToolAllowedPaths.clear();
    }
    // Joins the name to the folder without creating anything, which lets a test name a file that
    // does not exist.
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    // GoogleTest builds a new fixture object for each test, so each gets a fresh folder, removed
    // when the object is destroyed. Tests can therefore reuse file names without seeing each
    // other's files.
    QTemporaryDir Dir;
};

TEST(DiffEditValidation, EveryErrorTextWithItsLine) {
    // The diffs below use LF, but the longer messages break their lines with CR LF.
    const QString crlf = QStringLiteral("\r\n");
    struct Case {
        const char* Name;
        QString Diff;
        QString Error;
    };
    const QList<Case> cases = {
        {"divider outside a block", QStringLiteral("text\n=======\n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '=======' found at line 2. "
                        "Expected: <<<<<<< SEARCH")},
        {"replace outside a block", QStringLiteral("  >>>>>>> REPLACE  \n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '>>>>>>> REPLACE' found at line "
                        "1. Expected: <<<<<<< SEARCH")},
        {"search inside search", QStringLiteral("<<<<<<< SEARCH\na\n<<<<<<< SEARCH\n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '<<<<<<< SEARCH' found at line "
                        "3. Expected: =======")},
        {"replace inside search", QStringLiteral("<<<<<<< SEARCH\n>>>>>>> REPLACE\n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '>>>>>>> REPLACE' found at line "
                        "2. Expected: =======")},
        {"search inside replace",
         QStringLiteral("<<<<<<< SEARCH\n-------\na\n=======\nb\n"
                        "<<<<<<< SEARCH\n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '<<<<<<< SEARCH' found at line "
                        "6. Expected: >>>>>>> REPLACE")},
        {"divider inside replace",
         QStringLiteral("<<<<<<< SEARCH\n-------\na\n=======\n"
                        "=======\n"),
         QStringLiteral("ERROR: Diff block is malformed: marker '=======' found at line 5. "
                        "Expected: >>>>>>> REPLACE")},
        {"line marker repeated in replace",
         QStringLiteral("<<<<<<< SEARCH\n:start_line:5\n-------\na\n=======\n:start_line:5\n"
                        "-------\nb\n>>>>>>> REPLACE\n"),
         QStringLiteral("ERROR: Invalid diff format: line marker ':start_line:5' found in "
                        "REPLACE section at line 6. ") +
             crlf +
             QStringLiteral("This line marker should only appear in the SEARCH section, not in "
                            "the REPLACE section.") +
             crlf + crlf +
             QStringLiteral("TO FIX: Delete these two lines after the ======= marker:") + crlf +
             QStringLiteral(":start_line:5") + crlf + QStringLiteral("-------") + crlf + crlf +
             QStringLiteral("The REPLACE section must start DIRECTLY with your new content "
                            "(e.g., the PHPDoc comment).")},
        {"separator starting replace",
         QStringLiteral("<<<<<<< SEARCH\n-------\na\n=======\n-------\nb\n>>>>>>> REPLACE\n"),
         QStringLiteral("ERROR: Invalid diff format: '-------' separator found immediately after "
                        "'=======' at line 5. ") +
             crlf +
             QStringLiteral("The '-------' separator should only appear once in the SEARCH "
                            "section after the line marker.") +
             crlf + crlf +
             QStringLiteral("TO FIX: Remove the '-------' line from the REPLACE section. The "
                            "REPLACE section should start directly with the new content.")},
        {"end inside search", QStringLiteral("<<<<<<< SEARCH\n-------\na\n"),
         QStringLiteral("ERROR: Unexpected end of sequence: Expected '=======' was not found.")},
        {"end inside replace", QStringLiteral("<<<<<<< SEARCH\n-------\na\n=======\nb\n"),
         QStringLiteral("ERROR: Unexpected end of sequence: Expected '>>>>>>> REPLACE' was not "
                        "found.")},
    };
    for (const Case& c : cases) {
        QString error;
        // EXPECT and not ASSERT, so one wrong message does not keep the remaining cases from
        // running; the case name tells which one failed.
        EXPECT_FALSE(ValidateDiffMarkers(c.Diff, error)) << c.Name;
        EXPECT_EQ(error, c.Error) << c.Name;
    }
    // Two blocks in a row, one with a line marker and one without, are valid, and a successful
    // check leaves the error empty.
    QString error;
    EXPECT_TRUE(ValidateDiffMarkers(
        Block(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(":start_line:3")) +
            Block(QStringLiteral("c"), QStringLiteral("d")),
        error));
    EXPECT_TRUE(error.isEmpty());
}

// Five blocks go in and four edits come out. Text before the first block is skipped, and the last
// block, which never reaches its REPLACE marker, yields no edit.
TEST(DiffEditParsing, MarkersLineNumbersEscapesAndSeparators) {
    const TDiffEditArray edits = ParseDiffBlocks(
        QStringLiteral("intro text\n"
                       "<<<<<<< SEARCH\n:start_line: 12:\n-------\n\n  a\n\\=======\n=======\n\n"
                       "\\>>>>>>> REPLACE\n  b\n>>>>>>> REPLACE\n"
                       "<<<<<<< SEARCH\n:33\n-------\nc\n=======\nd\n>>>>>>> REPLACE\n"
                       "<<<<<<< SEARCH\n:start_line:x\n-------\ne\n=======\n>>>>>>> REPLACE\n"
                       "<<<<<<< SEARCH\n:start_line:7\nno separator\n=======\nf\n"
                       ">>>>>>> REPLACE\n"
                       "<<<<<<< SEARCH\n-------\nunclosed\n=======\ng\n"));
    // ASSERT, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(edits.size(), 4);
    // The marker was ":start_line: 12:", so a space before the number and a colon after it are
    // both accepted.
    EXPECT_EQ(edits[0].StartLine, 12);
    // The blank line after the separator is dropped while the indentation of "a" stays. The
    // backslash before ======= is removed, which is how file text that looks like a marker can be
    // searched for. Lines are joined with CR LF although the diff used LF.
    EXPECT_EQ(edits[0].SearchContent, QStringLiteral("  a\r\n======="));
    EXPECT_EQ(edits[0].ReplaceContent, QStringLiteral(">>>>>>> REPLACE\r\n  b"));
    EXPECT_TRUE(edits[0].ErrorMsg.isEmpty());
    // A bare ":33" is a shorter way to write the hint.
    EXPECT_EQ(edits[1].StartLine, 33);
    EXPECT_EQ(edits[1].SearchContent, QStringLiteral("c"));
    EXPECT_EQ(edits[1].ReplaceContent, QStringLiteral("d"));
    // ":start_line:x" holds no number, and the edit falls back to 0, the value for "no hint". Its
    // replacement is empty, which stands for deleting the match.
    EXPECT_EQ(edits[2].StartLine, 0);
    EXPECT_EQ(edits[2].ReplaceContent, QString());
    // Without the '-------' line the parser cannot tell where the content begins. It still returns
    // the edit, with its hint, an empty search and a code in ErrorMsg; ApplyOneDiffEdit later
    // turns that code into the full explanation.
    EXPECT_EQ(edits[3].StartLine, 7);
    EXPECT_TRUE(edits[3].SearchContent.isEmpty());
    EXPECT_EQ(edits[3].ErrorMsg, QStringLiteral("MISSING_SEPARATOR"));

    // Escapes are removed in the middle of a line too: here '|' and not a line break separates the
    // markers.
    EXPECT_EQ(UnescapeDiffMarkers(QStringLiteral("\\<<<<<<< SEARCH|\\-------|\\:start_line:4")),
              QStringLiteral("<<<<<<< SEARCH|-------|:start_line:4"));
}

TEST(DiffEditOneEdit, MatchesReplacesAndExplains) {
    const QString text = QStringLiteral("a\r\nb\r\nc\r\nb\r\nd");
    // An empty Text marks a case that must fail, so this table cannot hold an edit that succeeds
    // and leaves nothing.
    struct Case {
        const char* Name;
        TDiffEdit Edit;
        QString Text;  // the result, or empty when the edit fails
        QString Error; // the error, when it fails
        TDiffRange Range = {};
    };
    const QList<Case> cases = {
        {"deleting the first lines",
         {0, QStringLiteral("a\nb\nc"), {}, {}},
         QStringLiteral("b\r\nd"),
         {},
         {0, 2, -3}},
        {"deleting in the middle",
         {0, QStringLiteral("c"), {}, {}},
         QStringLiteral("a\r\nb\r\nb\r\nd"),
         {},
         {2, 2, -1}},
        {"two matches",
         {0, QStringLiteral("b"), QStringLiteral("x"), {}},
         {},
         QStringLiteral("Multiple matches found (2 occurrences). To avoid ambiguity, either "
                        "specify a start_line parameter (e.g., start_line: 2 for the first "
                        "occurrence) or expand the search block to include more unique "
                        "context.")},
        {"the second match by its line",
         {4, QStringLiteral("b"), QStringLiteral("x\ny"), {}},
         QStringLiteral("a\r\nb\r\nc\r\nx\r\ny\r\nd"),
         {},
         {3, 3, 1}},
        {"a hint a little below the only match",
         {4, QStringLiteral("c"), QStringLiteral("x"), {}},
         QStringLiteral("a\r\nb\r\nx\r\nb\r\nd"),
         {},
         {2, 2, 0}},
        {"a start beyond the end",
         {9, QStringLiteral("a"), QStringLiteral("x"), {}},
         {},
         QStringLiteral("Invalid start line: 9. File has 5 lines.")},
        {"no match with a hint",
         {2, QStringLiteral("zz"), QStringLiteral("x"), {}},
         {},
         QStringLiteral("No match found for search content starting at line 2")},
        {"line numbers copied from the read tool",
         {0, QStringLiteral("  2 | b"), QStringLiteral("x"), {}},
         {},
         QStringLiteral("No match found for search content. Note: It appears your search block "
                        "includes line numbers (e.g., \"123 | ...\"). Line numbers shown by the "
                        "Read tool are not part of the actual file content and should not be "
                        "included in the search block.")},
        {"identical",
         {0, QStringLiteral("c"), QStringLiteral("c"), {}},
         {},
         QStringLiteral("Search and replace content are identical - no changes would be made")},
        {"missing separator",
         {3, {}, QStringLiteral("f"), QStringLiteral("MISSING_SEPARATOR")},
         {},
         QStringLiteral("Invalid diff format: Missing '-------' separator in SEARCH section. "
                        "\r\nThe SEARCH section must include the '-------' marker after the line "
                        "number to indicate where content begins.\r\n\r\nExample:\r\n<<<<<<< "
                        "SEARCH\r\n:start_line:42\r\n-------\r\n[search content here]")},
        {"separator in the replacement",
         {0, {}, QStringLiteral("-------\nx"), {}},
         {},
         QStringLiteral("Invalid diff format: Found '-------' separator in REPLACE content. The "
                        "'-------' marker should only appear in the SEARCH section after the "
                        "line marker.")},
        {"line marker in the replacement",
         {0, {}, QStringLiteral(":12\nx"), {}},
         {},
         QStringLiteral("Invalid diff format: Found line number marker in REPLACE content. Line "
                        "markers should only appear in the SEARCH section.")},
        {"empty search",
         {0, {}, QStringLiteral("x"), {}},
         {},
         QStringLiteral("Empty search content is not allowed")},
    };
    for (const Case& c : cases) {
        // The edit changes the text in place, so each case works on its own copy.
        QString t = text;
        QString error;
        TDiffRange range;
        const bool ok = ApplyOneDiffEdit(t, c.Edit, error, range);
        EXPECT_EQ(ok, !c.Text.isEmpty()) << c.Name;
        if (ok) {
            EXPECT_EQ(t, c.Text) << c.Name;
            EXPECT_EQ(range.StartLine, c.Range.StartLine) << c.Name;
            EXPECT_EQ(range.EndLine, c.Range.EndLine) << c.Name;
            EXPECT_EQ(range.LinesAdded, c.Range.LinesAdded) << c.Name;
        } else {
            EXPECT_EQ(error, c.Error) << c.Name;
            // A failed edit must leave the text as it was, not half changed.
            EXPECT_EQ(t, text) << c.Name;
        }
    }
    // A text that ended with a line break still does.
    QString t = QStringLiteral("a\nb\n");
    QString error;
    TDiffRange range;
    ASSERT_TRUE(
        ApplyOneDiffEdit(t, {0, QStringLiteral("b"), QStringLiteral("c"), {}}, error, range));
    // The LF input comes back with CR LF, the form these texts have in memory. Restoring a file's
    // own line breaks is a later step, covered by the tests that read the file back.
    EXPECT_EQ(t, QStringLiteral("a\r\nc\r\n"));
}

// Each range counts lines in the text that the ranges before it have produced, so a line is passed
// through them in list order and the result of one step is the input of the next.
TEST(DiffEditMapping, LinesFollowTheEditsOneAfterAnother) {
    // Line 9 replaced by five lines (10-14 move down by 4), then lines 2-3 removed.
    const TDiffRangeArray ranges = {{9, 10, 3}, {2, 3, -2}};
    // Above both ranges, so nothing moves it.
    EXPECT_EQ(MapLineThroughDiffRanges(0, ranges), 0);
    EXPECT_EQ(MapLineThroughDiffRanges(3, ranges), 2);
    EXPECT_EQ(MapLineThroughDiffRanges(10, ranges), 7);
    // Below both ranges, only the added lines count: 20 + 3 - 2 = 21.
    EXPECT_EQ(MapLineThroughDiffRanges(20, ranges), 21);
}

TEST_F(DiffEditTest, HintsTenAndFortyWithThreeLinesAdded) {
    const QString file = Path(QStringLiteral("hints.php"));
    WriteBytes(file, NumberedLines(60));
    // Line 42 repeats line 40's text, so the second edit must land where its hint says.
    QByteArray bytes = ReadBytes(file);
    bytes.replace("line 42\n", "line 40\n");
    WriteBytes(file, bytes);
    QString result;
    QString summary;
    ApplyDiffText(file,
                  Block(QStringLiteral("line 40"), QStringLiteral("forty"),
                        QStringLiteral(":start_line:40")) +
                      Block(QStringLiteral("line 10\nline 11"), QStringLiteral("a\nb\nc\nd\ne"),
                            QStringLiteral(":start_line:10")),
                  result, summary);
    EXPECT_EQ(result, QStringLiteral("# Diff Application Result\r\n\r\nSuccessfully applied 2 "
                                     "diff(s) to file \"") +
                          file + u'"');
    const QList<QByteArray> lines = ReadBytes(file).split('\n');
    ASSERT_EQ(lines.size(), 64); // 63 lines and the final break
    // The five new lines take indexes 9 to 13, in place of the old 9 and 10.
    EXPECT_EQ(lines[9], "a");
    EXPECT_EQ(lines[13], "e");
    EXPECT_EQ(lines[42], "forty");
    EXPECT_EQ(lines[44], "line 40");
    // The empty last element is what follows the final LF, so the file still ends with a single
    // break.
    EXPECT_EQ(lines[63], "");
}

TEST_F(DiffEditTest, UnhintedEditsBelowDoNotShiftHintsAndMatchesAboveAHintAreFound) {
    const QString file = Path(QStringLiteral("order.php"));
    WriteBytes(file, "header\nalpha\nbeta\ngamma\nalpha\ndelta\nepsilon\n");
    TDiffEditArray edits = {
        // Unhinted, below the hinted one, adding two lines.
        {0, QStringLiteral("epsilon"), QStringLiteral("e1\ne2\ne3"), {}},
        // Hint 5 names the second "alpha"; counted after the edit above it must still land
        // there.
        {5, QStringLiteral("alpha"), QStringLiteral("ALPHA"), {}},
        // The hint is two lines too low: the nearest match above it is the one meant.
        {4, QStringLiteral("beta"), QStringLiteral("BETA"), {}},
    };
    QString result;
    QString summary;
    ApplyDiffBlocks(file, edits, result, summary);
    // Only the heading is compared here; the whole result is streamed out on failure, since it
    // names the block that did not match.
    EXPECT_TRUE(result.startsWith(QStringLiteral("# Diff Application Result")))
        << result.toStdString();
    // The whole file is compared: the first "alpha" must stay, and the two lines that "epsilon"
    // gained sit at the end without having pushed another edit off its line.
    EXPECT_EQ(ReadBytes(file), "header\nalpha\nBETA\ngamma\nALPHA\ndelta\ne1\ne2\ne3\n");
}

TEST_F(DiffEditTest, AllOrNothingAndTheFailureTexts) {
    const QString file = Path(QStringLiteral("all.txt"));
    const QByteArray original = "one\r\ntwo\r\nthree";
    WriteBytes(file, original);
    QString result;
    QString summary;
    // The first edit matches and the second does not. Nothing may be written then, not even the
    // edit that would have worked.
    ApplyDiffBlocks(file,
                    {{0, QStringLiteral("one"), QStringLiteral("1"), {}},
                     {0, QStringLiteral("four"), QStringLiteral("4"), {}}},
                    result, summary);
    // The message counts the failed blocks against the total and names each by its 1-based place
    // in the list, so "four" is diff block 2.
    EXPECT_EQ(result, QStringLiteral("# Diff Application Failed\r\n\r\n1 of 2 diff blocks failed "
                                     "to match.\r\n\r\nThe search_content in the following diff "
                                     "blocks was not found in the file:\r\nDiff block 2 failed: "
                                     "No match found for search content\r\nThis usually means "
                                     "the file content has changed or differs from what was "
                                     "expected.\r\nNo changes were made to the file.\r\n"));
    EXPECT_EQ(summary, QStringLiteral("Diff failed: search content not found"));
    EXPECT_EQ(ReadBytes(file), original);

    // With a single edit the count and the block number are left out, and the text is shorter.
    ApplyDiffBlocks(file, {{0, QStringLiteral("four"), QStringLiteral("4"), {}}}, result, summary);
    EXPECT_EQ(result, QStringLiteral("# Diff Application Failed\r\n\r\nThe search_content was "
                                     "not found in the file.\r\n\r\nThis usually means the file "
                                     "content has changed or differs from what was expected.\r\n"
                                     "No changes were made to the file.\r\n"));

    // An empty list is an error of its own, not a success that changes nothing.
    ApplyDiffBlocks(file, {}, result, summary);
    EXPECT_EQ(result,
              QStringLiteral("# Diff Application Error\r\n\r\nNo diff blocks provided.\r\n"));
    EXPECT_EQ(summary, QStringLiteral("No diffs to apply"));
    // The missing file lies inside the allowed folder, so the answer is about the file and not
    // about access.
    ApplyDiffBlocks(Path(QStringLiteral("missing.txt")),
                    {{0, QStringLiteral("a"), QStringLiteral("b"), {}}}, result, summary);
    EXPECT_EQ(summary, QStringLiteral("File not found"));
    EXPECT_TRUE(
        result.startsWith(QStringLiteral("# Diff Application Error\r\n\r\nFile not found: ")));

    // CR LF and the missing final break stay as they were.
    ApplyDiffBlocks(file, {{0, QStringLiteral("two"), QStringLiteral("2"), {}}}, result, summary);
    // The calls before this one all failed, so the edit still starts from the original bytes.
    EXPECT_EQ(ReadBytes(file), "one\r\n2\r\nthree");
}

// Written back without a review hook: the file's encoding, byte-order mark and line breaks stay.
TEST_F(DiffEditTest, EncodingAndLineBreaksOfTheFileStay) {
    // Before and After are raw bytes and differ just in the edited letter, so any change of
    // encoding, mark or line break fails the comparison.
    struct Case {
        const char* Name;
        QByteArray Before;
        QByteArray After;
    };
    // Builds UTF-16 with the little-endian mark FF FE in front. The characters are copied as they
    // lie in memory, which matches that mark on a little-endian machine. The lengths are given
    // explicitly, two bytes per unit, because ASCII letters contain zero bytes in UTF-16 that
    // would otherwise end the string.
    auto utf16 = [](const QString& Text) {
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        return bytes;
    };
    // The literals with the UTF-8 mark are split after \xBF because a hex escape takes in all hex
    // digits that follow, and the letter "a" is one. In the last case a lone E9 at the end is not
    // valid UTF-8, so the text can match "é" only if the file is read with a legacy code page.
    const QList<Case> cases = {
        {"UTF-16 with CR LF", utf16(QStringLiteral("a\r\nb\u00e9\r\n")),
         utf16(QStringLiteral("a\r\nc\u00e9\r\n"))},
        {"UTF-8 mark and CR",
         "\xEF\xBB\xBF"
         "a\rb\xC3\xA9\r",
         "\xEF\xBB\xBF"
         "a\rc\xC3\xA9\r"},
        {"legacy page, LF, no final break", "a\nb\xE9", "a\nc\xE9"},
    };
    for (const Case& c : cases) {
        const QString file = Path(QStringLiteral("enc.txt"));
        WriteBytes(file, c.Before);
        QString result;
        QString summary;
        // The same edit with hint 2 serves all cases, so CR alone, LF and CR LF must all count as
        // one line break.
        ApplyDiffBlocks(file, {{2, QStringLiteral("b\u00e9"), QStringLiteral("c\u00e9"), {}}},
                        result, summary);
        EXPECT_TRUE(result.contains(QStringLiteral("Successfully applied 1 diff(s)"))) << c.Name;
        EXPECT_EQ(ReadBytes(file), c.After) << c.Name;
    }
}

TEST_F(DiffEditTest, ReviewRejectsOrEditsTheProposal) {
    const QString file = Path(QStringLiteral("review.php"));
    WriteBytes(file, "<?php\n$a = 1;\n");
    QString seenOld;
    QString seenNew;
    TDiffReview answer;
    // The hook captures answer by reference and returns a copy, so the test changes the reviewer's
    // reply between calls without installing the hook again.
    OnReviewFileChange = [&](const QString&, const QString& Old, const QString& New, bool IsNew) {
        // The file is already on disk, so the review must not present it as new.
        EXPECT_FALSE(IsNew);
        seenOld = Old;
        seenNew = New;
        return answer;
    };
    // One list serves three calls. That works because the first two are rejected and leave "$a =
    // 1;" in the file to be found again.
    const TDiffEditArray edits = {{0, QStringLiteral("$a = 1;"), QStringLiteral("$a = 2;"), {}}};
    QString result;
    QString summary;

    // Outcome 2 is a rejection with a message, which goes into both the result and the summary.
    answer.Outcome = 2;
    answer.Message = QStringLiteral("keep it at one");
    ApplyDiffBlocks(file, edits, result, summary);
    // The review sees the final line break on both sides: no false last-line change.
    EXPECT_EQ(seenOld, QStringLiteral("<?php\r\n$a = 1;\r\n"));
    EXPECT_EQ(seenNew, QStringLiteral("<?php\r\n$a = 2;\r\n"));
    EXPECT_EQ(result, QStringLiteral("# Diff Application Rejected\r\n\r\nUser rejected the diff "
                                     "application for \"") +
                          file + QStringLiteral("\".\r\n\r\nUser message: keep it at one\r\n"));
    EXPECT_EQ(summary, QStringLiteral("Diff rejected: keep it at one"));
    EXPECT_EQ(ReadBytes(file), "<?php\n$a = 1;\n");

    // Message still holds the text from the call before, yet the result must say that no reason
    // was given: the outcome decides, not whether a message is present.
    answer.Outcome = 1;
    ApplyDiffBlocks(file, edits, result, summary);
    EXPECT_EQ(summary, QStringLiteral("Diff rejected"));
    EXPECT_TRUE(result.contains(QStringLiteral("without providing a reason")));

    // Outcome 0 accepts, but the returned text has 3 where the proposal had 2. This difference
    // makes the result speak of a partial application, and the reviewer's text is what gets
    // written.
    answer = TDiffReview{0, QStringLiteral("<?php\r\n$a = 3;\r\n"), {}};
    ApplyDiffBlocks(file, edits, result, summary);
    EXPECT_EQ(result, QStringLiteral("# Diff Application Result\r\n\r\nPartially applied diffs to "
                                     "file \"") +
                          file +
                          QStringLiteral("\" - user selectively accepted only some changes and "
                                         "intentionally rejected others. Respect these selective "
                                         "edits and do not re-apply what was rejected. Continue "
                                         "with other aspects of the task as needed.\r\nFailed "
                                         "diffs:\r\n"));
    // The reviewer's text came with CR LF; the file keeps its LF.
    EXPECT_EQ(ReadBytes(file), "<?php\n$a = 3;\n");

    // With "allow" there is no review.
    DiffEditHooks().WritePermission = [] { return 2; };
    // The review hook is still installed and would fill seenNew, so clearing it first makes an
    // empty value afterwards proof that the hook was not called.
    seenNew.clear();
    ApplyDiffBlocks(file, {{0, QStringLiteral("$a = 3;"), QStringLiteral("$a = 4;"), {}}}, result,
                    summary);
    EXPECT_TRUE(seenNew.isEmpty());
    EXPECT_EQ(ReadBytes(file), "<?php\n$a = 4;\n");
}

TEST_F(DiffEditTest, OpenDocumentGoesThroughTheEditorHook) {
    const QString file = Path(QStringLiteral("open.php"));
    // The text on disk has no line "b", so the edit can succeed only on the text that the hook
    // supplies.
    WriteBytes(file, "on disk\n");
    // Returning true says that the file is open in an editor; its text, caret line and top line
    // then come from the hook. Both lines are 0-based: caret 3 is the line "d".
    DiffEditHooks().FindDocumentText = [&](const QString& Full, QString& Text, int& Caret,
                                           int& Top) {
        EXPECT_EQ(Full, file);
        Text = QStringLiteral("a\r\nb\r\nc\r\nd");
        Caret = 3;
        Top = 1;
        return true;
    };
    QString applied;
    // -9 is no possible line, so a hook that never ran cannot pass for a correct result.
    int topLine = -9;
    int target = -9;
    // For an open document this hook receives the finished text together with the changed ranges
    // and the lines to show. The string it returns becomes the summary.
    DiffEditHooks().ApplyTextToFile = [&](const QString&, const QString& Text,
                                          const TDiffRangeArray& Ranges, int Top, int Target,
                                          bool UserModified) {
        // No review is installed in this test, so nobody can have altered the proposal.
        EXPECT_FALSE(UserModified);
        EXPECT_EQ(Ranges.size(), 1);
        applied = Text;
        topLine = Top;
        target = Target;
        return QStringLiteral("Applied to the editor");
    };
    QString result;
    QString summary;
    ApplyDiffBlocks(file, {{0, QStringLiteral("b"), QStringLiteral("b1\nb2\nb3"), {}}}, result,
                    summary);
    EXPECT_EQ(applied, QStringLiteral("a\r\nb1\r\nb2\r\nb3\r\nc\r\nd"));
    // The top line is the replaced line itself, where the range starts, so it does not move. The
    // caret's line lies below and moves by the two added lines, from 3 to 5.
    EXPECT_EQ(topLine, 1);
    EXPECT_EQ(target, 6); // the caret's line d, now 0-based 5, as a 1-based line
    EXPECT_EQ(summary, QStringLiteral("Applied to the editor"));
    // The disk file stays as it was, since applying the text is left to the hook.
    EXPECT_EQ(ReadBytes(file), "on disk\n");
}

TEST_F(DiffEditTest, JsonBlocks) {
    const QString file = Path(QStringLiteral("json.txt"));
    WriteBytes(file, "x\ny\nz\n");
    QString result;
    QString summary;
    // Set by the call and separate from the result text: a well-formed request whose search text
    // is not found does not count as an error here.
    bool isError = false;
    ApplyJsonDiffBlocks(file, nlohmann::ordered_json::array(), {}, result, summary, isError);
    EXPECT_EQ(result, QStringLiteral("Error: No diff blocks provided"));
    EXPECT_EQ(summary, QStringLiteral("No diffs to apply"));
    EXPECT_TRUE(isError);

    // Both problems are collected before the call gives up. The two messages count differently:
    // the number 7 is at index 0, from zero, and the object with the empty search is block 2, from
    // one.
    ApplyJsonDiffBlocks(file, nlohmann::ordered_json::parse(R"([7, {"search_content": ""}])"), {},
                        result, summary, isError);
    EXPECT_EQ(result, QStringLiteral("Error: Invalid diff block at index 0\r\nError: Empty "
                                     "search_content in diff block 2"));
    EXPECT_EQ(summary, QStringLiteral("Invalid diff blocks"));
    EXPECT_TRUE(isError);

    ApplyJsonDiffBlocks(file, nlohmann::ordered_json::parse(R"([7])"), {}, result, summary,
                        isError);
    // The flag is still true from the call before, so this also checks that the call sets it anew.
    EXPECT_FALSE(isError);
    EXPECT_TRUE(result.contains(QStringLiteral("The search_content was not found")));

    ApplyJsonDiffBlocks(file, nlohmann::ordered_json::parse(R"([
        {"start_line": 3, "search_content": "z", "replace_content": "Z"},
        {"start_line": null, "search_content": "x"}])"),
                        QStringLiteral("why"), result, summary, isError);
    EXPECT_FALSE(isError);
    EXPECT_TRUE(result.contains(QStringLiteral("Successfully applied 2 diff(s)")));
    EXPECT_EQ(ReadBytes(file), "y\nZ\n");
}

TEST_F(DiffEditTest, TextFormatErrorsComeWithTheFormatHelp) {
    const QString file = Path(QStringLiteral("fmt.txt"));
    WriteBytes(file, "a\n");
    QString result;
    QString summary;
    // The search text "a" is in the file, so nothing but the missing end marker stops this edit:
    // the format is checked before anything is applied.
    ApplyDiffText(file, QStringLiteral("<<<<<<< SEARCH\n-------\na\n=======\nb\n"), result,
                  summary);
    // Only the start and the end of the help are compared, so the wording between them can change
    // without breaking this test.
    EXPECT_TRUE(result.startsWith(
        QStringLiteral("# Diff Application Error\r\n\r\nERROR: Unexpected end of sequence: "
                       "Expected '>>>>>>> REPLACE' was not found.\r\n\r\nCORRECT FORMAT:\r\n")));
    EXPECT_TRUE(result.endsWith(QStringLiteral("    public static function foo()\r\n"
                                               ">>>>>>> REPLACE\r\n")));
    EXPECT_EQ(summary, QStringLiteral("Invalid diff format"));
    // Text without a marker breaks no rule of the grammar but contains no block either. It gets
    // its own message, without the format help.
    ApplyDiffText(file, QStringLiteral("just words"), result, summary);
    EXPECT_EQ(result, QStringLiteral("# Diff Application Error\r\n\r\nNo valid diff blocks found "
                                     "in the provided content."));
    EXPECT_EQ(ReadBytes(file), "a\n");
}

TEST_F(DiffEditTest, PathsOutsideTheFolderAreRefused) {
    // A second temporary folder that is not in AIToolAllowedPaths. The file exists and contains
    // the search text, so the refusal can come from nothing but its path.
    QTemporaryDir outside;
    const QString file = outside.filePath(QStringLiteral("secret.txt"));
    WriteBytes(file, "a\n");
    QString result;
    QString summary;
    ApplyDiffBlocks(file, {{0, QStringLiteral("a"), QStringLiteral("b"), {}}}, result, summary);
    EXPECT_TRUE(result.startsWith(QStringLiteral("Access denied"))) << result.toStdString();
    bool done = false;
    // The tag route must apply the same check as the direct call, even though it would replace the
    // whole file without searching in it.
    ProcessWriteFileTag(QStringLiteral("&lt;write_to_ide_file_content name=\"") + file +
                            QStringLiteral("\"&gt;b&lt;/write_to_ide_file_content&gt;"),
                        result, summary, done);
    EXPECT_TRUE(result.startsWith(QStringLiteral("Access denied")));
    // Checked after both attempts, so neither may have written.
    EXPECT_EQ(ReadBytes(file), "a\n");
}

TEST_F(DiffEditTest, FileEditTagsInAnAnswer) {
    const QString file = Path(QStringLiteral("tags.php"));
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    // Otherwise content that is meant to contain an entity could not be expressed.
    EXPECT_EQ(DecodeTagEntities(QStringLiteral("&amp;lt; &lt;b&gt; &quot;x&quot; &#039;y&apos;")),
              QStringLiteral("&lt; <b> \"x\" 'y'"));
    // Three edits of one file in a single answer, with ordinary text between them. They have to
    // run in order: the diff searches for 'two', which is in the file only after the second write.
    const QString answer =
        QStringLiteral("First version:\n&lt;write_to_ide_file_content name=\"") + file +
        QStringLiteral("\" reason=\"r\"&gt;\n&lt;?php echo &quot;one&quot;;\n"
                       "&lt;/write_to_ide_file_content&gt;\nThen the second:\n"
                       "&lt;write_to_ide_file_content name=\"") +
        file +
        QStringLiteral("\" ends_without_newline=\"Yes\"&gt;\n&lt;?php echo 'two';\n"
                       "&lt;/write_to_ide_file_content&gt;\nAnd a diff:\n"
                       "&lt;apply_diff_content name=\"") +
        file +
        QStringLiteral("\"&gt;&lt;diff&gt;\n&lt;&lt;&lt;&lt;&lt;&lt;&lt; SEARCH\n-------\n"
                       "&lt;?php echo 'two';\n=======\n&lt;?php echo 'three' &amp;&amp; 1;\n"
                       "&gt;&gt;&gt;&gt;&gt;&gt;&gt; REPLACE\n&lt;/diff&gt;\n"
                       "&lt;/apply_diff_content&gt;\nDone.");
    EXPECT_TRUE(HasFileEditTags(answer));
    // Only the entity-encoded form counts as a tag; the same name in plain angle brackets does
    // not.
    EXPECT_FALSE(HasFileEditTags(QStringLiteral("<write_to_ide_file_content>")));
    QStringList written;
    // Stands in for the tool that writes whole files. It records each content and also puts it on
    // disk, because the diff that follows reads the file from there.
    DiffEditHooks().WriteEntireFile = [&](const QString& Name, const QString& Content,
                                          QString& Result, QString& Summary) {
        EXPECT_EQ(Name, file);
        written.append(Content);
        WriteBytes(Name, Content.toUtf8());
        Result = QStringLiteral("written");
        Summary = QStringLiteral("File written");
    };
    QString results;
    QString summaries;
    bool anyDone = false;
    ProcessFileEditTags(answer, results, summaries, anyDone);
    // The line break right after the opening tag is not part of the content. The one before the
    // closing tag is kept in the first write and dropped in the second, where ends_without_newline
    // asks for it.
    EXPECT_EQ(written, QStringList({QStringLiteral("<?php echo \"one\";\n"),
                                    QStringLiteral("<?php echo 'two';")}));
    EXPECT_TRUE(anyDone);
    // The results are joined with CR LF in the order of the tags.
    EXPECT_TRUE(results.startsWith(QStringLiteral("written\r\nwritten\r\n# Diff Application "
                                                  "Result")))
        << results.toStdString();
    // The file had no final break after the second write, and the diff does not add one.
    EXPECT_EQ(ReadBytes(file), "<?php echo 'three' && 1;");

    QString result;
    QString summary;
    // Starts as true so that the check below proves the call sets it to false.
    bool done = true;
    ProcessApplyDiffTag(QStringLiteral("&lt;apply_diff_content name=\"a\"&gt;no diff"
                                       "&lt;/apply_diff_content&gt;"),
                        result, summary, done);
    EXPECT_EQ(result, QStringLiteral("Error: Invalid apply_diff_content tag structure - missing "
                                     "<diff> tags."));
    EXPECT_EQ(summary, QStringLiteral("Response error: Invalid diff structure"));
    EXPECT_FALSE(done);
    ProcessWriteFileTag(QStringLiteral("&lt;write_to_ide_file_content&gt;x"
                                       "&lt;/write_to_ide_file_content&gt;"),
                        result, summary, done);
    EXPECT_EQ(result, QStringLiteral("Error: No filename provided in the "
                                     "write_to_ide_file_content tag."));
    EXPECT_FALSE(done);
    // A name another tool of this turn is working on is left alone.
    ASSERT_TRUE(MarkFileBusyInTurn(file));
    // Cuts the answer from its diff tag to the end, trailing words included. Result still holds
    // the previous error, so finding it empty shows that the call cleared it and reported nothing.
    ProcessApplyDiffTag(answer.mid(answer.indexOf(QStringLiteral("&lt;apply_diff"))), result,
                        summary, done);
    // The busy mark is kept outside the fixture and TearDown does not reset it, so the test
    // removes it itself.
    ClearFileBusyInTurn(file);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(done);
}

} // namespace diffedittest
