// The editing commands on a real editor. Texts are written with their caret and selection
// marked: "|" the caret, "«" and "»" the ends of a selection; lines end with "\n".
#include "documents/editprocs.h"

#include "blockfoldtesting.h"
#include "markedtext.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTime>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Edit may already hold the text of an earlier case. The marks in Marked set the caret and
// selection and do not stay in the text.
void Load(TCustomEasyEdit& Edit, const QString& Marked) {
    LoadMarked(Edit, Marked);
}

std::string Show(const TCustomEasyEdit& Edit) {
    return ShowMarked(Edit);
}

// A marked text without its marks, as the line buffer gives it (every line ended by CR LF).
QString Plain(const char* Marked) {
    // The marks go first, then the breaks are widened, and one more break closes the last line:
    // "a|b\nc" gives "ab\r\nc\r\n". The caret is lost, so a comparison with this checks the text
    // alone.
    QString s = QString::fromUtf8(Marked);
    s.remove(u'|').remove(u'«').remove(u'»');
    return s.replace(QLatin1String("\n"), QLatin1String("\r\n")) + QStringLiteral("\r\n");
}

// The marks « and » take several bytes in UTF-8, so the literals have to be decoded as UTF-8 and
// not as Latin-1.
QString Q(const char* S) {
    return QString::fromUtf8(S);
}

// The lines holding navigate-back marks, in line order.
std::vector<int> MarkedLines(TCustomEasyEdit& Edit) {
    std::vector<int> lines;
    const auto& list = Edit.Lines().NavigateBackLines();
    // Nothing is sorted or merged here: the order is the list's own, and a line holding two marks
    // would appear twice.
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i].Line);
    return lines;
}

// Gives each test a fresh editor with undo, bracket highlighting and real tabs. The derived
// fixtures run this SetUp first and then add their parser or their folder.
class EditProcs : public BlockFoldTest {
protected:
    void SetUp() override {
        BlockFoldTest::SetUp();
        Edit.resize(400, 300);
        // The options are changed in a local copy, so they take effect only once SetOptions hands
        // them back. The source options below work the same way.
        TEasyEditorOptions o = Edit.Options();
        o.Include(eoHighlightBrackets);
        Edit.SetOptions(o);
        // Undo on, and tabs kept as they are: columns and character indexes differ.
        TEasySourceOptions so = Edit.SourceOptions();
        so.Include(srAllowUndo);
        so.Include(srLeaveTabs);
        Edit.SetSourceOptions(so);
    }
    // Takes off the parser that a derived fixture may have set while Edit still exists, so the
    // editor holds none when it is destroyed with the fixture.
    void TearDown() override { Edit.SetParser(nullptr); }

    TEasyEdit Edit;
};

// ---- lines and comments -------------------------------------------------------------------------

TEST_F(EditProcs, DuplicateLine) {
    struct Case {
        const char* Before;
        const char* After;
    };
    const Case cases[] = {
        {"ab|c\nxyz", "abc\nab|c\nxyz"},
        {"abc\nx|y", "abc\nxy\nx|y"}, // the last line, no final break
        {"«ab»c\nx", "abc\n|abc\nx"}, // the selection goes
        {"|", "|"},                   // no line to copy
        {"a\n|\nb", "a\n\n|\nb"},
        {"\tab|c", "\tabc\n\tab|c"},
    };
    for (const Case& c : cases) {
        Load(Edit, Q(c.Before));
        DuplicateLine(Edit);
        EXPECT_EQ(Show(Edit), c.After) << c.Before;
    }
    Load(Edit, Q("a\nb|\nc"));
    DuplicateLine(Edit);
    // Show includes the caret, so this undo has to bring back the caret's place as well as the
    // text.
    Edit.Undo();
    EXPECT_EQ(Show(Edit), "a\nb|\nc") << "one undo step";
    // The undo above left three lines. A copy made in spite of read-only would make four.
    Edit.SetReadOnly(true);
    DuplicateLine(Edit);
    EXPECT_EQ(Edit.LineCount(), 3);
    Edit.SetReadOnly(false);
}

TEST_F(EditProcs, BlockComment) {
    struct Case {
        const char* Before;
        bool CaretInComment;
        bool Shift;
        const char* After;
    };
    // Without a selection the pair comes with blanks and the caret between them. With one, the
    // markers sit tight round the text and the caret ends behind them. Shift puts each marker on a
    // line break of its own, but has no effect on removal.
    const Case cases[] = {
        {"a«x»b", false, false, "a/*x*/|b"},
        {"a|b", false, false, "a/* | */b"},
        {"a«x»b", false, true, "a/*\nx\n*/|b"},
        {"a«x\ny»b", false, false, "a/*x\ny*/|b"},
        // A selected comment, also with white space round it, loses its markers.
        {"«/* a */»", false, false, " a |"},
        {"x«  /* a */ »y", false, false, "x   a | y"},
        {"«/*a*/»", false, true, "a|"},
        // The caret in a comment, nothing selected.
        {"/* a| */", true, false, " a |"},
        {"/* a */ x /* b| */", true, false, "/* a */ x  b |"},
        {"/* a\n b| */ c", true, false, " a\n b | c"},
        // Not in a comment after all: the markers go in at the caret.
        {"/* a */ x| /* b */", true, false, "/* a */ x/* | */ /* b */"},
        {"/* a| */", false, false, "/* a/* | */ */"},
    };
    for (const Case& c : cases) {
        Load(Edit, Q(c.Before));
        // The modifier is passed as an argument, so the Shift cases need no key event.
        ToggleBlockComment(Edit, QStringLiteral("/*"), QStringLiteral("*/"), c.CaretInComment,
                           c.Shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(Show(Edit), c.After) << c.Before;
        EXPECT_FALSE(Edit.SelAvail()) << c.Before;
        Edit.Undo();
        EXPECT_EQ(Edit.Lines().Text(), Plain(c.Before)) << c.Before << ": one undo step";
    }
    Load(Edit, Q("«<p>»"));
    ToggleMarkupComment(Edit, false);
    EXPECT_EQ(Show(Edit), "<!--<p>-->|");
    // The first call leaves no selection, so the new comment has to be selected again before the
    // second call can take its markers off.
    Edit.SelectAll();
    ToggleMarkupComment(Edit, false);
    EXPECT_EQ(Show(Edit), "<p>|");
}

// Several lines lose the prefix only if all of them have it. In the second case "b" has none, so
// every line gets one and "// a" becomes "//// a". Removal over several lines keeps the blank
// behind the prefix, which is why "  // a" ends with three blanks, while removal on a single line
// takes it too.
TEST_F(EditProcs, LineComment) {
    struct Case {
        const char* Before;
        const char* Prefix;
        const char* After;
    };
    // On a single line only a comment that starts before the caret counts, so "|// a" gains a
    // second prefix. With a selection the prefix goes in at its start without a blank, as in
    // "a//b|c"; with a bare caret a blank follows it.
    const Case cases[] = {
        {"«  // a\n  // b\n  // c»", "//", "|   a\n   b\n   c"},
        {"x\n«// a\nb\n// c»\ny", "//", "x\n//// a\n//b\n//// c|\ny"},
        {"«#x\n#y\n#z»", "#", "|x\ny\nz"},
        // One line: a comment before the caret goes, with the blank after it.
        {"// ab|c", "//", "ab|c"},
        {"\t//x|", "//", "\tx|"},
        {"|// a", "//", "// |// a"},
        {"a«b»c", "//", "a//b|c"},
        {"x|", "#", "x# |"},
    };
    for (const Case& c : cases) {
        Load(Edit, Q(c.Before));
        ToggleLineComment(Edit, Q(c.Prefix));
        EXPECT_EQ(Show(Edit), c.After) << c.Before;
    }
    // Taking the comments off several lines is one undo step.
    Load(Edit, Q("«// a\n// b»"));
    ToggleLineComment(Edit, QStringLiteral("//"));
    Edit.Undo();
    EXPECT_EQ(Edit.Lines().Text(), QStringLiteral("// a\r\n// b\r\n"));
}

// ---- brackets -----------------------------------------------------------------------------------

class EditProcsBrackets : public EditProcs {
protected:
    void SetUp() override {
        EditProcs::SetUp();
        Edit.SetParser(Parser("PHPParser"));
    }
    void LoadPhp(const char* Marked) {
        Load(Edit, Q("<?php\n") + Q(Marked));
        Edit.EditSource()->ParseToLine(Edit.LineCount() - 1);
        Edit.HighlightBrackets();
    }
    std::string ShowPhp() { return Show(Edit).substr(6); }
};

TEST_F(EditProcsBrackets, NearestBracket) {
    struct Case {
        const char* Text;
        bool Forward;
        QPoint Expected; // on the line after "<?php"; the caret when (-1, -1)
    };
    // A forward search passes over a bracket directly right of the caret: in "x |(a) y" the "(" at
    // column 2 is skipped and the ")" at column 4 found. A backward search does take the bracket
    // directly left of the caret, as in "{\n}|".
    const Case cases[] = {
        {"f(a|, [b]);", true, {5, 1}}, {"f(a|, [b]);", false, {1, 1}}, {"f(a)|;\n{", true, {0, 2}},
        {"f(a)|;", true, {-1, -1}},    {"ab|c", false, {-1, -1}},      {"x |(a) y", true, {4, 1}},
        {"x (a) |y", false, {4, 1}},   {"{\n}|", false, {0, 2}},
    };
    for (const Case& c : cases) {
        LoadPhp(c.Text);
        // A start value that no case expects, so a search that leaves p unset fails, also where
        // the answer should be the caret.
        QPoint p(-5, -5);
        FindNearestBracket(Edit, c.Forward, p);
        const QPoint expected = c.Expected.x() < 0 ? Edit.CurrentPosition() : c.Expected;
        EXPECT_EQ(p, expected) << c.Text << (c.Forward ? " forward" : " backward");
    }
}

TEST_F(EditProcsBrackets, NearestBracketBehindTabs) {
    // Tabs kept: the indexes count characters, the caret and the answer are columns as shown.
    LoadPhp("\t\tf(|a)");
    const QPoint caret = Edit.CurrentPosition();
    QPoint p;
    FindNearestBracket(Edit, true, p);
    EXPECT_NE(p, caret);
    EXPECT_EQ(p.y(), 1);
    // Character indexes in the line are tab 0, tab 1, f 2, "(" 3, a 4 and ")" 5. The shown column
    // of ")" is larger than 5 because the tabs are wider than one column.
    EXPECT_EQ(Edit.EditSource()->GetRealChar(1, p.x()), 5);
    EXPECT_GT(p.x(), 5);
    FindNearestBracket(Edit, false, p);
    EXPECT_EQ(Edit.EditSource()->GetRealChar(1, p.x()), 3);
    // Right after the opening bracket, Go to Left Bracket goes onto the closing one.
    GotoMatchingBracket(Edit, false);
    EXPECT_EQ(Edit.EditSource()->GetRealChar(1, Edit.CurrentPosition().x()), 5);
}

TEST_F(EditProcsBrackets, GotoAndSelectBetweenBrackets) {
    struct Case {
        const char* Before;
        bool Forward;
        const char* After;
    };
    // Going forward has two stages. From "f(a|bc)" the caret goes to just before ")"; from there,
    // or from one character earlier as in "f(ab|c)", the contents are selected with the caret at
    // their start.
    const Case cases[] = {
        {"f(abc|)", true, "f(«|abc»)"}, // at the closing bracket: its contents selected
        {"f(ab|c)", true, "f(«|abc»)"},
        {"f(a|bc)", true, "f(abc|)"},
        {"f(|abc)", false, "f(abc|)"}, // right after the opening bracket: to the closing one
        {"f(ab|c)", false, "f(|abc)"},
        {"x |(a) y", true, "x (a|) y"}, // no pair round the caret: the nearest bracket
        {"x (a) |y", false, "x (a|) y"},
        {"x |y [a]", false, "x y [|a]"}, // nothing behind: the other way, into the bracket
        {"ab|c", true, "ab|c"},
    };
    for (const Case& c : cases) {
        LoadPhp(c.Before);
        GotoMatchingBracket(Edit, c.Forward);
        EXPECT_EQ(ShowPhp(), c.After) << c.Before << (c.Forward ? " forward" : " backward");
    }
    LoadPhp("f(a|bc)");
    SelectBracketContents(Edit);
    EXPECT_EQ(ShowPhp(), "f(«|abc»)");
    LoadPhp("f(a)|bc");
    // Here the caret is behind the closing bracket, so no pair surrounds it and the command
    // changes nothing.
    SelectBracketContents(Edit);
    EXPECT_EQ(ShowPhp(), "f(a)|bc");
}

TEST_F(EditProcsBrackets, BracketJumpsLeaveNavigateBackMarks) {
    QString text = QStringLiteral("f(");
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("\n  a");
    LoadPhp((text + QStringLiteral("\n|)")).toUtf8().constData());
    const int caretLine = Edit.CurrentPosition().y();
    GotoMatchingBracket(Edit, false);
    EXPECT_EQ(Edit.CurrentPosition(), QPoint(2, 1));
    EXPECT_EQ(MarkedLines(Edit), std::vector<int>({1, caretLine}));
}

// ---- tags ---------------------------------------------------------------------------------------

TEST_F(EditProcs, GotoMatchingTag) {
    struct Case {
        const char* Before;
        const char* After; // nullptr: no jump, nothing changes
    };
    // The caret lands before the first letter of the partner's name, wherever in the name it
    // started. Nested tags of the same name are counted, and a ">" inside a quoted attribute value
    // does not end the tag.
    const Case cases[] = {
        {"<div><d|iv></div></div>", "<div><div></|div></div>"},
        {"<|div><div></div></div>", "<div><div></div></|div>"},
        {"<div><div></div></di|v>", "<|div><div></div></div>"},
        {"<DIV><div></div>\n</|DIV>", "<|DIV><div></div>\n</DIV>"},
        {"<a title='1>2'>x</|a>", "<|a title='1>2'>x</a>"},
        {"<ul>\n<li>\n</l|i>\n</ul>", "<ul>\n<|li>\n</li>\n</ul>"},
        {"<p><b|r/></p>", nullptr},      // self-closing: no partner
        {"<div>|text</div>", nullptr},   // not on a name
        {"<div|>x</div>", nullptr},      // right after the name
        {"<div><sp|an></div>", nullptr}, // never closed
        {"x <?php $a = '<b|>'; ?>", nullptr},
    };
    for (const Case& c : cases) {
        Load(Edit, Q(c.Before));
        const bool jumped = GotoMatchingTag(Edit);
        EXPECT_EQ(jumped, c.After != nullptr) << c.Before;
        EXPECT_EQ(Show(Edit), c.After ? c.After : c.Before) << c.Before;
    }
}

// ---- selections and jumps -----------------------------------------------------------------------

TEST_F(EditProcs, ApplyStreamSelection) {
    for (const bool atEnd : {true, false}) {
        Load(Edit, Q("ab\ncdef"));
        Edit.SetSelStart(1);
        Edit.SetSelLength(4); // "b", the break, "c"
        ApplyStreamSelection(Edit, atEnd);
        EXPECT_EQ(Edit.SelType(), slStream);
        EXPECT_EQ(Edit.SelText(), QStringLiteral("b\r\nc"));
        QPoint a, b;
        Edit.GetSelectionPoints(a, b);
        const QPoint begin(1, 0), end(1, 1);
        EXPECT_EQ(Edit.CurrentPosition(), atEnd ? end : begin);
        // The second point is the caret's end of the selection and the first the opposite end, so
        // the two swap with atEnd.
        EXPECT_EQ(a, atEnd ? begin : end);
        EXPECT_EQ(b, atEnd ? end : begin);
    }
}

TEST_F(EditProcs, JumpsLeaveNavigateBackMarks) {
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    struct Case {
        int From, To;
        bool NewMark;
        std::vector<int> Marks;
    };
    // NewMark matters only for short jumps: 28 lines leave a mark at the target either way, 3
    // lines only when it is asked for. The line left is marked in each case.
    const Case cases[] = {
        {2, 30, true, {2, 30}},
        {2, 30, false, {2, 30}}, // far enough: marked anyway
        {2, 5, false, {2}},      // near without a new mark: only where it left
        {2, 5, true, {2, 5}},
    };
    for (const Case& c : cases) {
        Load(Edit, lines.join(u'\n'));
        Edit.Lines().NavigateBackLines().ResetNavigateBackMarks();
        Edit.SetCurrentPosition(QPoint(3, c.From));
        // The target is a character offset into the whole text: the start of line To plus 2, hence
        // column 2 in the check below.
        JumpToTextPos(Edit, Edit.LineIndex(c.To) + 2, c.NewMark);
        EXPECT_EQ(Edit.CurrentPosition(), QPoint(2, c.To));
        EXPECT_EQ(MarkedLines(Edit), c.Marks) << c.From << " -> " << c.To;
    }
    Load(Edit, lines.join(u'\n'));
    Edit.Lines().NavigateBackLines().ResetNavigateBackMarks();
    Edit.SetCurrentPosition(QPoint(0, 3));
    JumpToTextPoint(Edit, QPoint(4, 20), true);
    EXPECT_EQ(Edit.CurrentPosition(), QPoint(4, 20));
    EXPECT_EQ(MarkedLines(Edit), std::vector<int>({3, 20}));
}

// ---- field blocks -------------------------------------------------------------------------------

class FieldBlocks : public EditProcs {
protected:
    void SetUp() override {
        EditProcs::SetUp();
        ASSERT_TRUE(Folder.isValid());
        // Base is a subfolder, so a test can put files next to it that lie outside the document's
        // folder and still vanish with the temporary directory.
        Base = Folder.filePath(QStringLiteral("site"));
        ASSERT_TRUE(QDir().mkpath(Base + QStringLiteral("/inc")));
    }
    // Returns nothing because ASSERT_TRUE can only be used in a void function. The file is closed
    // when f goes out of scope, so its bytes can be read once this returns.
    void Write(const QString& Path, const QByteArray& Bytes) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    // Unlike Show, this gives no caret or selection marks, and the last line ends with a break
    // too, so the expected texts end with "\n".
    std::string Text() {
        QString s = Edit.Lines().GetTextAsStr();
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return s.toStdString();
    }

    QTemporaryDir Folder;
    QString Base;
};

TEST_F(FieldBlocks, DateAndTimeStamps) {
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7));
    // The expected strings are built with the system's own locale, since its short formats differ
    // from machine to machine.
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QString time = date + u' ' + locale.toString(now.time(), QLocale::ShortFormat);
    // A block runs from "<!--%Name parameter%-->" to the next "<!---->", and only what lies
    // between is replaced. The "x" and the blanks in the opening part have to survive, and a time
    // stamp holds the date as well as the time.
    Load(Edit, Q("a<!--%DateStamp %-->old<!---->b\n<!--%TimeStamp x %--><!---->|c\n"
                 "<!--%DateStamp%-->y<!---->"));
    Edit.SetModified(false);
    RefreshDateTimeStamps(Edit, now);
    EXPECT_EQ(Text(), ("a<!--%DateStamp %-->" + date + "<!---->b\n<!--%TimeStamp x %-->" + time +
                       "<!---->c\n<!--%DateStamp%-->" + date + "<!---->\n")
                          .toStdString());
    EXPECT_TRUE(Edit.Modified());
    // All of it one undo step.
    Edit.Undo();
    EXPECT_EQ(Text(), "a<!--%DateStamp %-->old<!---->b\n<!--%TimeStamp x %--><!---->c\n"
                      "<!--%DateStamp%-->y<!---->\n");

    // Blocks already holding their content are left alone: nothing is modified.
    RefreshDateTimeStamps(Edit, now);
    Edit.SetModified(false);
    const int steps = Edit.EditSource()->UndoList().Count();
    RefreshDateTimeStamps(Edit, now);
    EXPECT_FALSE(Edit.Modified());
    EXPECT_EQ(Edit.EditSource()->UndoList().Count(), steps);
}

TEST_F(FieldBlocks, ATimeBlockInsideADateBlockGoesWithItsContent) {
    // The date block ends at the first "<!---->", so its content is "a<!--%TimeStamp%-->b".
    // Replacing that removes the opening of the time block, and no time stamp is left to fill.
    Load(Edit, Q("<!--%DateStamp%-->a<!--%TimeStamp%-->b<!---->c"));
    RefreshDateTimeStamps(Edit, QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    const QString date = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    EXPECT_EQ(Text(), ("<!--%DateStamp%-->" + date + "<!---->c\n").toStdString());
}

TEST_F(FieldBlocks, SelectionAndBrokenBlocksAreKept) {
    // The first block's "%-->" must be found before its own "<!---->". Otherwise the search would
    // run on to the second block's "%-->" and replace the "q" or the text between.
    Load(Edit, Q("«ab»<!--%DateStamp x<!---->z<!--%DateStamp%-->q"));
    RefreshFieldBlocks(Edit, QStringLiteral("DateStamp"), QStringLiteral("D"));
    // The first block's parameter never closes before its end; the second has no end.
    EXPECT_EQ(Text(), "ab<!--%DateStamp x<!---->z<!--%DateStamp%-->q\n");
    Load(Edit, Q("«ab»<!--%DateStamp%-->x<!---->"));
    RefreshFieldBlocks(Edit, QStringLiteral("DateStamp"), QStringLiteral("Today"));
    EXPECT_EQ(Show(Edit), "«|ab»<!--%DateStamp%-->Today<!---->");
}

TEST_F(FieldBlocks, IncludedFilesFromTheDocumentsFolder) {
    Write(Base + QStringLiteral("/inc/part.html"), "X\nY");
    Write(Base + QStringLiteral("/top.html"), "T");
    // Blanks round the name are ignored and backslashes, even doubled, separate folders.
    // "sub/../top.html" works although no folder "sub" exists. A missing file keeps the old
    // content and is not reported as refused. File contents go in after a line break.
    Load(Edit, Q("<!--%IncFile inc/part.html%-->old<!---->\n"
                 "<!--%IncFile  inc\\\\part.html %--><!---->\n"
                 "<!--%IncFile sub/../top.html%-->z<!---->\n"
                 "<!--%IncFile missing.html%-->kept<!---->"));
    const std::vector<TRefusedInclude> refused = RefreshIncludedFiles(Edit, Base);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(Text(), "<!--%IncFile inc/part.html%-->\nX\nY<!---->\n"
                      "<!--%IncFile  inc\\\\part.html %-->\nX\nY<!---->\n"
                      "<!--%IncFile sub/../top.html%-->\nT<!---->\n"
                      "<!--%IncFile missing.html%-->kept<!---->\n");
}

TEST_F(FieldBlocks, IncludesOutsideTheFolderAreRefused) {
    Write(Folder.filePath(QStringLiteral("secret.txt")), "SECRET");
    ASSERT_TRUE(QFile::link(Folder.filePath(QStringLiteral("secret.txt")),
                            Base + QStringLiteral("/link.txt")));
    // Opening a pipe that has no writer would block, so it has to be refused before it is read, or
    // the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Base + QStringLiteral("/pipe")).constData(), 0600), 0);
    Write(Base + QStringLiteral("/big.txt"), QByteArray(17, 'b'));
    Write(Base + QStringLiteral("/small.txt"), QByteArray(16, 's'));
    const char* names[] = {"../secret.txt", "inc/../../secret.txt", "link.txt", "pipe",
                           "big.txt",       "C:\\secret.txt"};
    QString doc;
    for (const char* n : names)
        doc += Q("<!--%IncFile ") + Q(n) + Q("%-->kept<!---->\n");
    const QString absolute = Folder.filePath(QStringLiteral("secret.txt"));
    doc += QStringLiteral("<!--%IncFile %1%-->kept<!---->\n").arg(absolute);
    doc += Q("<!--%IncFile small.txt%--><!---->");
    Load(Edit, doc);
    // The last argument is the size limit in bytes: small.txt with exactly 16 is taken, big.txt
    // with 17 refused. The refusals come in document order, which the comparison with names relies
    // on.
    const std::vector<TRefusedInclude> refused = RefreshIncludedFiles(Edit, Base, 16);
    std::vector<std::string> got;
    for (const TRefusedInclude& r : refused) {
        got.push_back(r.FileName.toStdString());
        EXPECT_FALSE(r.Reason.isEmpty()) << r.FileName.toStdString();
    }
    std::vector<std::string> expected(std::begin(names), std::end(names));
    expected.push_back(absolute.toStdString());
    EXPECT_EQ(got, expected);
    const std::string text = Text();
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    EXPECT_NE(text.find("small.txt%-->\nssssssssssssssss<!---->"), std::string::npos) << text;
}

TEST_F(FieldBlocks, AFileThatIncludesItselfIsPulledInOnce) {
    Write(Base + QStringLiteral("/self.html"), "<!--%IncFile self.html%--><!---->");
    Load(Edit, Q("<!--%IncFile self.html%--><!---->"));
    RefreshIncludedFiles(Edit, Base);
    // The inserted text brings its own copy of the block, which is not expanded in the same run.
    // The first "<!---->" at the end closes that inner copy, the second the outer block.
    EXPECT_EQ(Text(), "<!--%IncFile self.html%-->\n<!--%IncFile self.html%--><!----><!---->\n");
}

} // namespace
