/*
 * Tests search options kept in an object: copied in one batch, saved to and loaded from a settings
 * file, handed out by a global registry, and used to search a buffer of lines. FillAll and
 * ExpectSame serve the copy and file tests as a pair. In the search tests a point holds a column
 * counted from 1 and a line counted from 0; Search takes it as the start and moves it to the
 * match, so calling again continues from there. The settings file name is global, which is why
 * tests set it through a guard.
 */
#include "editor/model/easysettings.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easyinifile.h"
#include "editor/model/easyregexpr.h"
#include "editor/model/easystrings.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Counts the update batches that ended.
class TCountingSearchSettings : public TEasySearchSettings {
public:
    int Applied = 0;
    // The base class's version is not called, so counting is all that happens when a batch ends.
    void Apply() override { ++Applied; }
};

// Restores "no settings file" whatever a test does.
struct TSettingsFileGuard {
    // The destructor clears the name also when an ASSERT leaves the test early, so that later
    // tests do not meet a file in a deleted directory.
    explicit TSettingsFileGuard(const QString& FileName) { SetEasySettingsFileName(FileName); }
    ~TSettingsFileGuard() { SetEasySettingsFileName(QString()); }
};

// The document's default word delimiters: code 0 and the control characters and blank 2..32.
TEasyCharSet Delimiters() {
    // Code 1 stays out: it is the hard blank, which counts as part of a word. The last search test
    // relies on this gap.
    TEasyCharSet set;
    set.set(0);
    for (int c = 2; c <= 32; ++c)
        set.set(c);
    return set;
}

// The bytes are taken by value because QBuffer needs an array it may modify, which must outlive
// the reading. Loading from a stream also puts the recognition of line breaks to use.
void Load(TEasyStrings& Lines, QByteArray Bytes) {
    QBuffer buffer(&Bytes);
    buffer.open(QIODevice::ReadOnly);
    Lines.LoadFromStream(buffer);
}

// Sets the same options that ExpectSame compares, and the two must be extended together, or an
// option lost in copying or saving goes unnoticed. PromptOnReplace and ShowNotFound are true by
// default, so they are set to false here to tell a copied value from an untouched one.
void FillAll(TEasySearchSettings& S) {
    S.SetCaseSensitive(true);
    S.SetWholeWordsOnly(true);
    S.SetRegularExpr(true);
    S.SetDirection(srBackward);
    S.SetScope(scSelectedText);
    S.SetOrigin(sgFromCursor);
    S.SetPromptOnReplace(false);
    S.SetTextToFind(QStringLiteral("needle"));
    S.SetReplaceWith(QStringLiteral("pin"));
    S.SetFirstSearch(true);
    S.SetInReplace(true);
    S.SetReplaceAll(true);
    S.SetShowNotFound(false);
    S.SetGotoLineNumber(42);
    S.SetPreserveCase(true);
    S.SetTarget(stOpenedDocs);
    S.SetFileMask(QStringLiteral("*.php;*.inc"));
    S.SetIncludeSubDirs(true);
}

// Uses EXPECT throughout, so one run reports all the options that differ and not just the first.
void ExpectSame(const TEasySearchSettings& A, const TEasySearchSettings& B) {
    EXPECT_EQ(A.CaseSensitive(), B.CaseSensitive());
    EXPECT_EQ(A.WholeWordsOnly(), B.WholeWordsOnly());
    EXPECT_EQ(A.RegularExpr(), B.RegularExpr());
    EXPECT_EQ(A.Direction(), B.Direction());
    EXPECT_EQ(A.Scope(), B.Scope());
    EXPECT_EQ(A.Origin(), B.Origin());
    EXPECT_EQ(A.PromptOnReplace(), B.PromptOnReplace());
    EXPECT_EQ(A.TextToFind(), B.TextToFind());
    EXPECT_EQ(A.ReplaceWith(), B.ReplaceWith());
    EXPECT_EQ(A.FirstSearch(), B.FirstSearch());
    EXPECT_EQ(A.InReplace(), B.InReplace());
    EXPECT_EQ(A.ReplaceAll(), B.ReplaceAll());
    EXPECT_EQ(A.ShowNotFound(), B.ShowNotFound());
    EXPECT_EQ(A.GotoLineNumber(), B.GotoLineNumber());
    EXPECT_EQ(A.PreserveCase(), B.PreserveCase());
    EXPECT_EQ(A.Target(), B.Target());
    EXPECT_EQ(A.FileMask(), B.FileMask());
    EXPECT_EQ(A.IncludeSubDirs(), B.IncludeSubDirs());
}

} // namespace

TEST(EasySearchSettings, DefaultsAndKey) {
    TEasySearchSettings s;
    EXPECT_EQ(s.GetKey(), QStringLiteral("SearchSettings"));
    EXPECT_EQ(s.Origin(), sgEntireScope);
    EXPECT_TRUE(s.PromptOnReplace());
    EXPECT_TRUE(s.ShowNotFound());
    EXPECT_EQ(s.Target(), stDirectories);
    EXPECT_EQ(s.Direction(), srForward);
    EXPECT_FALSE(s.CaseSensitive());
    EXPECT_EQ(s.UpdateCount(), 0);
    EXPECT_EQ(GetEasySearchSettings(), GetEasySearchSettings());
}

TEST(EasySearchSettings, AssignCopiesEveryOptionInOneBatch) {
    TEasySearchSettings source;
    FillAll(source);
    TCountingSearchSettings target;
    target.Assign(source);
    ExpectSame(source, target);
    // Many options change but Apply runs once, because the assignment is wrapped in a single
    // update batch. The counts below show that the batch is closed again on both objects.
    EXPECT_EQ(target.Applied, 1);
    EXPECT_EQ(target.UpdateCount(), 0);
    EXPECT_EQ(source.UpdateCount(), 0);

    TEasySettings other;
    // A plain settings object has no search options to copy, and it is refused with an exception
    // rather than passed over in silence.
    EXPECT_THROW(target.Assign(other), EEasyError);
}

TEST(EasySearchSettings, SavedAndLoadedThroughTheProgramsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(EasySettingsFileBaseName));
    TEasySearchSettings source;
    FillAll(source);
    TCountingSearchSettings target;
    {
        // Without a file named by the program nothing is read or written anywhere.
        EXPECT_FALSE(source.Save());
        EXPECT_FALSE(target.Load());
        EXPECT_EQ(target.Applied, 1) << "the batch ends also when nothing was read";
    }
    // Declared after the temporary directory and so destroyed before it: the name is cleared while
    // the directory still exists.
    TSettingsFileGuard guard(path);
    EXPECT_FALSE(target.Load()) << "no file yet";
    ASSERT_TRUE(source.Save());
    TEasyIniFile ini(path);
    // The object's key is the name of its entry in the file, and the whole object is stored there
    // as one hexadecimal string in capitals.
    const QString hex = ini.ReadString(QStringLiteral("SearchSettings"), QString());
    EXPECT_FALSE(hex.isEmpty());
    EXPECT_EQ(hex, hex.toUpper());
    // The failed loads above have ended batches too, so the count must start afresh for the check
    // after the next load.
    target.Applied = 0;
    ASSERT_TRUE(target.Load());
    EXPECT_EQ(target.Applied, 1);
    ExpectSame(source, target);
}

TEST(EasySearchSettings, UnreadableValueLeavesTheObjectAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.txt"));
    {
        // The inner block closes the file at its end, so the line is on disk before Load reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The value starts out as hexadecimal digits but ends in ZZ, which are none, so it cannot
        // be decoded as a whole.
        f.write("SearchSettings=5450463000ZZ\n");
    }
    TSettingsFileGuard guard(path);
    TCountingSearchSettings s;
    s.SetTextToFind(QStringLiteral("kept"));
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(s.TextToFind(), QStringLiteral("kept"));
    // A failed load still closes its batch; otherwise the update count would stay raised and later
    // changes would not be applied.
    EXPECT_EQ(s.Applied, 1);
    EXPECT_EQ(s.UpdateCount(), 0);
}

TEST(EasySettings, GlobalRegistry) {
    QObject plain;
    EXPECT_EQ(FindGlobalSettings(&plain), nullptr) << "nothing registers by default";
    int created = 0;
    // A registration pairs a test on the object with a function that makes the settings. Nothing
    // is returned for plain until its name satisfies the test.
    RegisterGlobalSettings([](QObject* o) { return o->objectName() == QLatin1String("doc"); },
                           [&created] {
                               ++created;
                               return std::make_unique<TEasySearchSettings>();
                           });
    EXPECT_EQ(FindGlobalSettings(&plain), nullptr);
    plain.setObjectName(QStringLiteral("doc"));
    TEasySettings* s = FindGlobalSettings(&plain);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FindGlobalSettings(&plain), s);
    // Two lookups made one object: the first creates it and the second gets the same pointer.
    EXPECT_EQ(created, 1);
    FreeGlobalSettings();
    // Freeing drops the registration as well as the object, since with the registration left this
    // lookup would create a new one.
    EXPECT_EQ(FindGlobalSettings(&plain), nullptr);
}

// ---- search over a line buffer ----------------------------------------------------------------

namespace {

// Line 1 ends in blanks; line 2 is empty.
const char* const SearchText[] = {"abc ABC xabcx", "  x abc y   ", "", "end tail"};

struct TSearchCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* Name;
    const char* Text;
    bool CaseSensitive, WholeWords, Pattern, Backward;
    // Where the search starts; it may lie past the end of its line, as {20, 0} does.
    QPoint From;
    bool Found;
    // Compared only when a match is both expected and found, so the cases without one leave it
    // empty.
    QPoint At;
    int Len;
};

class EasyBufferSearch : public testing::TestWithParam<TSearchCase> {};

// The last line gets a break too, and the count of four lines in the test shows that it does not
// open a fifth, empty one.
QByteArray Joined(const char* LineBreak) {
    QByteArray b;
    for (const char* line : SearchText)
        b += QByteArray(line) + LineBreak;
    return b;
}

} // namespace

TEST_P(EasyBufferSearch, FindsTheSameOnLfAndCrLfText) {
    const TSearchCase& c = GetParam();
    // Positions must be equal for all three line breaks, so no part of a break may count as a
    // column.
    for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
        TEasyStrings lines;
        Load(lines, Joined(lineBreak));
        ASSERT_EQ(lines.Count(), 4);
        TEasySearchSettings s;
        s.SetTextToFind(QString::fromUtf8(c.Text));
        s.SetCaseSensitive(c.CaseSensitive);
        s.SetWholeWordsOnly(c.WholeWords);
        s.SetRegularExpr(c.Pattern);
        s.SetDirection(c.Backward ? srBackward : srForward);
        // Search overwrites the point it is given, so each pass starts from a fresh copy of the
        // case's start.
        QPoint pt = c.From;
        int len = -1;
        const bool found = s.Search(lines, pt, Delimiters(), len);
        EXPECT_EQ(found, c.Found) << "line break " << QByteArray(lineBreak).toHex().constData();
        if (found && c.Found) {
            EXPECT_EQ(pt, c.At) << pt.x() << "," << pt.y();
            EXPECT_EQ(len, c.Len);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EasyBufferSearch,
    testing::Values(
        TSearchCase{"PlainAtStart", "abc", false, false, false, false, {1, 0}, true, {1, 0}, 3},
        TSearchCase{"IgnoringCase", "abc", false, false, false, false, {2, 0}, true, {5, 0}, 3},
        TSearchCase{"MatchingCase", "ABC", true, false, false, false, {1, 0}, true, {5, 0}, 3},
        TSearchCase{
            "MatchingCaseInsideWord", "abc", true, false, false, false, {2, 0}, true, {10, 0}, 3},
        TSearchCase{
            "WholeWordSkipsInsideAWord", "abc", false, true, false, false, {6, 0}, true, {5, 1}, 3},
        TSearchCase{
            "BeyondTheLineEndGoesOn", "end", false, false, false, false, {20, 0}, true, {1, 3}, 3},
        TSearchCase{
            "NothingInTrailingBlanks", "y ", false, false, false, false, {1, 0}, false, {}, 0},
        TSearchCase{"NotFound", "zzz", false, false, false, false, {1, 0}, false, {}, 0},
        TSearchCase{"NotFoundBackward", "zzz", false, false, false, true, {5, 3}, false, {}, 0},
        TSearchCase{"Backward", "abc", false, false, false, true, {13, 0}, true, {10, 0}, 3},
        TSearchCase{
            "BackwardStartsAtOrBefore", "abc", false, false, false, true, {9, 0}, true, {5, 0}, 3},
        TSearchCase{"BackwardWholeWord", "abc", false, true, false, true, {13, 0}, true, {5, 0}, 3},
        TSearchCase{"BackwardOverLines", "abc", false, false, false, true, {0, 3}, true, {5, 1}, 3},
        TSearchCase{"Pattern", "a[b]c", false, false, true, false, {1, 1}, true, {5, 1}, 3},
        TSearchCase{
            "PatternMatchingCase", "A[B]C", true, false, true, false, {1, 0}, true, {5, 0}, 3},
        TSearchCase{"PatternBackward", "x", false, false, true, true, {13, 0}, true, {13, 0}, 1},
        TSearchCase{"PatternOverLines", "t[a]", false, false, true, false, {8, 1}, true, {5, 3}, 2},
        TSearchCase{"PatternWholeWord", "abc", false, true, true, false, {2, 0}, true, {5, 0}, 3},
        // Patterns that start only at some characters: anchors, classes, case, both ways.
        TSearchCase{
            "PatternAtLineStart", "^end", false, false, true, false, {1, 1}, true, {1, 3}, 3},
        TSearchCase{
            "PatternToLineEnd", "t[a-z]*$", false, false, true, false, {1, 0}, true, {5, 3}, 4},
        TSearchCase{"PatternClassMatchingCase",
                    "[A-C]+",
                    true,
                    false,
                    true,
                    false,
                    {1, 0},
                    true,
                    {5, 0},
                    3},
        TSearchCase{"PatternIgnoringCaseBackward",
                    "A[B]C",
                    false,
                    false,
                    true,
                    true,
                    {13, 0},
                    true,
                    {10, 0},
                    3},
        TSearchCase{"PatternBackwardOverLines",
                    "a[b]c",
                    false,
                    false,
                    true,
                    true,
                    {0, 3},
                    true,
                    {5, 1},
                    3}),
    [](const testing::TestParamInfo<TSearchCase>& Info) { return std::string(Info.param.Name); });

TEST(EasyBufferSearchSteps, LineEndPatternMovesOn) {
    TEasyStrings lines;
    Load(lines, Joined("\r\n"));
    TEasySearchSettings s;
    s.SetTextToFind(QStringLiteral("$"));
    s.SetRegularExpr(true);
    QPoint pt(2, 0);
    int len = -1;
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(14, 0)) << "the end of the first line";
    EXPECT_EQ(len, 0);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(10, 1)) << "the next search moves on (trailing blanks do not count)";
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(1, 2)) << "an empty line";
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(9, 3));
    EXPECT_FALSE(s.Search(lines, pt, Delimiters(), len));

    // An empty match where the search starts is reported one column on, so repeated searches
    // advance instead of finding the same place.
    s.SetTextToFind(QStringLiteral("q*"));
    // q* matches nothing at all at column 3, the start itself, so the result is column 4 with
    // length 0.
    pt = QPoint(3, 3);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(len, 0);
    EXPECT_EQ(pt, QPoint(4, 3));
}

TEST(EasyBufferSearchSteps, FirstSearchStartsAtTheScopesEnd) {
    TEasyStrings lines;
    Load(lines, Joined("\n"));
    TEasySearchSettings s;
    s.SetTextToFind(QStringLiteral("t"));
    // With the default origin, the entire scope, a first search disregards the point: going
    // backward it starts at the end of the last line, where the t of tail stands at column 5.
    s.SetFirstSearch(true);
    s.SetDirection(srBackward);
    QPoint pt(3, 1);
    int len = 0;
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(5, 3)) << "from the end of the last line";
    // Search clears the flag itself, so that the following search continues from the match and
    // does not begin at the scope's edge again.
    EXPECT_FALSE(s.FirstSearch());

    s.SetTextToFind(QStringLiteral("abc"));
    s.SetFirstSearch(true);
    s.SetDirection(srForward);
    pt = QPoint(3, 1);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(1, 0));

    s.SetFirstSearch(true);
    // This origin makes the given point count even on a first search: from {3, 1} the next abc is
    // at column 5 of the same line, not the one at the top.
    s.SetOrigin(sgFromCursor);
    pt = QPoint(3, 1);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(5, 1)) << "from the cursor";
    EXPECT_FALSE(s.FirstSearch());
}

// A start far outside the buffer begins at its edge (walking there line by line took half a
// minute from the ends of the integer range).
TEST(EasyBufferSearchSteps, StartsFarOutsideTheBuffer) {
    TEasyStrings lines;
    lines.SetText(QStringLiteral("abc\nx abc y\n"));
    TEasySearchSettings s;
    s.SetTextToFind(QStringLiteral("abc"));
    // Plain text and patterns are both tried, so that each kind of search is held to the same
    // bound.
    for (const bool pattern : {false, true}) {
        s.SetRegularExpr(pattern);
        // The counter adds up over the object's searches, so only the difference belongs to this
        // pass.
        const qint64 before = s.LinesScanned();
        int len = 0;
        s.SetDirection(srForward);
        QPoint pt(INT_MIN, INT_MIN);
        ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
        EXPECT_EQ(pt, QPoint(1, 0));
        // Forward from below the last line, and further down backward from above the first,
        // nothing lies ahead, so the search must fail and not jump back into the text.
        pt = QPoint(1, INT_MAX);
        EXPECT_FALSE(s.Search(lines, pt, Delimiters(), len));
        s.SetDirection(srBackward);
        pt = QPoint(INT_MAX, INT_MAX);
        ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
        EXPECT_EQ(pt, QPoint(3, 1));
        pt = QPoint(5, INT_MIN);
        EXPECT_FALSE(s.Search(lines, pt, Delimiters(), len));
        // Four searches over two lines look at those lines only, never at the two billion
        // lines between the start and the buffer.
        EXPECT_LE(s.LinesScanned() - before, 4 * 2) << "walked towards the buffer";
    }
}

TEST(EasyBufferSearchSteps, ErrorsAndOddInput) {
    TEasyStrings empty;
    TEasySearchSettings s;
    s.SetTextToFind(QStringLiteral("a"));
    QPoint pt(1, 0);
    int len = 0;
    // There is no line to look at, and the point {1, 0} must not be used to fetch one.
    EXPECT_FALSE(s.Search(empty, pt, Delimiters(), len));

    TEasyStrings lines;
    lines.SetText(QStringLiteral("a{b"));
    s.SetRegularExpr(true);
    // As a pattern this is invalid, since the brace opens a repeat count with nothing before it to
    // repeat. The error must come out although the text does contain these two characters.
    s.SetTextToFind(QStringLiteral("{b"));
    EXPECT_THROW(s.Search(lines, pt, Delimiters(), len), EEasyRegExprError);
    s.SetTextToFind(QString());
    EXPECT_FALSE(s.Search(lines, pt, Delimiters(), len)) << "an empty pattern finds nothing";

    // Upper-casing keeps columns: a sharp s does not become two letters.
    lines.SetText(QString::fromUtf8("stra\xc3\x9f"
                                    "e abc"));
    s.SetRegularExpr(false);
    s.SetTextToFind(QStringLiteral("ABC"));
    // Counting straight, with its sharp s, as six columns and the blank as the seventh puts abc at
    // 8; two letters for the sharp s would shift it to 9.
    pt = QPoint(1, 0);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(8, 0));

    // A plain search with the whole-word rule and a hard blank (code 1) inside a word.
    lines.SetText(QStringLiteral("x\x01"
                                 "abc abc"));
    s.SetWholeWordsOnly(true);
    s.SetTextToFind(QStringLiteral("abc"));
    // x is at column 1, the hard blank at 2 and the first abc at 3. Code 1 is no delimiter, so
    // that abc is the tail of a longer word, and the match is the second one at 7. The literal is
    // split after \x01 because a, b and c would be read as further hexadecimal digits.
    pt = QPoint(1, 0);
    ASSERT_TRUE(s.Search(lines, pt, Delimiters(), len));
    EXPECT_EQ(pt, QPoint(7, 0));
}
