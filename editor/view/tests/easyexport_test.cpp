// The selection as lines (SelStrings) in stream and column selections, with tabs and word wrap;
// the block-selection mode; column mapping; the longest line; and the formatted export: runs
// split by style and by the object character, selections, the file and the clipboard copy with
// highlighting.
#include "blocktesting.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyhtmlexport.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Include changes a copy of the options, so the set has to be handed back with SetOptions. Callers
// run this before they set the text, so that the text is taken in with the option already on. With
// the default stops "4", a tab in column 0 covers columns 0 to 3 and the next character stands in
// column 4.
void KeepTabs(TCustomEasyEdit& E, const QString& Stops = QStringLiteral("4")) {
    TEasySourceOptions o = E.EditSource()->Options();
    o.Include(srLeaveTabs);
    E.EditSource()->SetOptions(o);
    E.EditSource()->SetTabStops(Stops);
}

// Everything an exporter was told, one entry per call.
struct TExportLog {
    QStringList Calls;
    // Counted apart from Calls, so the expected call lists stay free of flushes and a test can
    // still ask for exactly one.
    int Flushes = 0;
};

// The exporter lives no longer than one export, so it writes into a log that the test owns. FLog
// is a reference, and the log must outlive the exporter.
class TRecordingExporter : public TCustomEasyExporter {
public:
    TRecordingExporter(QIODevice& Stream, const TEasyFont& Font, TExportLog& Log)
        : TCustomEasyExporter(Stream, Font), FLog(Log) {}
    void NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) override {
        // The first mark is "p" for a paragraph and "-" for a null one, the second is the flag as
        // 0 or 1. "NewLine(-,1)" is thus a call without a paragraph that starts a new line.
        FLog.Calls << QStringLiteral("NewLine(%1,%2)").arg(Paragraph ? "p" : "-").arg(StartNewLine);
    }
    void WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                     const TCustomEasyEditorObject* AObject) override {
        // A missing attributes pointer and a present object each leave a trace in the entry. A
        // plain "Write(aa)" therefore also proves that attributes were given and that no object
        // was.
        FLog.Calls << QStringLiteral("Write(%1%2%3)")
                          .arg(S)
                          .arg(Attributes ? "" : ",no attributes")
                          .arg(AObject ? ",object" : "");
    }
    void Flush() override { ++FLog.Flushes; }

private:
    TExportLog& FLog;
};

TEasyExporterClass Recording(TExportLog& Log) {
    // The factory captures the log by reference and builds a new exporter whenever it is called.
    // The control decides when that happens, so the log must stay alive until the export has
    // returned.
    return [&Log](QIODevice& Stream, const TEasyFont& Font) {
        return std::unique_ptr<TCustomEasyExporter>(
            std::make_unique<TRecordingExporter>(Stream, Font, Log));
    };
}

// A control that reports the object characters its export reaches, and that may allow column
// blocks with word wrap (as a descendant may).
class TExportEdit : public TEasyEdit {
public:
    bool BlocksWithWrap = false;
    QStringList* Log = nullptr;
    // The flag can only widen what the base class allows. While it is false, the control answers
    // exactly as TEasyEdit does.
    bool CanSelectBlock() const override { return BlocksWithWrap || TEasyEdit::CanSelectBlock(); }

protected:
    void ExportHook(TCustomEasyExporter&, int Style) override {
        // With no log set the hook does nothing. When it is set to the exporter's own call list,
        // the entries show at which point between two writes the hook ran.
        if (Log)
            *Log << QStringLiteral("Hook(%1)").arg(Style);
    }
};

QStringList SelLines(TCustomEasyEdit& E, bool Display) {
    // The display flag is state of the control's SelStrings object and lasts beyond this call. It
    // is put back to false rather than to its earlier value, so later direct reads in a test give
    // the stored text.
    E.SelStrings().SetDisplayFlag(Display);
    QStringList out = E.SelStrings().ToStringList();
    E.SelStrings().SetDisplayFlag(false);
    return out;
}

} // namespace

// ---- SelStrings -----------------------------------------------------------------------------

TEST(EasySelStrings, StreamAndColumnSelectionsAsLines) {
    // The two kinds of selection treat their right edge differently. In a stream the end column is
    // exclusive: Sel(2, 0, 5, 0) on "abcdefgh" gives columns 2 to 4, "cde". In a column block it
    // is inclusive: Sel(1, 0, 3, 2) gives columns 1 to 3, "bcd". Missing characters become blanks:
    // stream columns 1 to 5 of "abc" give "bc" and three blanks, and an empty line inside a
    // two-column block gives two blanks.
    const struct {
        const char* Name;
        const char* Text;
        QRect Rect;
        TEasySelType Type;
        QStringList Raw;     // the stored text, columns mapped through the tab stops
        QStringList Display; // the line list's text, columns as they stand
    } cases[] = {
        {"one line, both modes", "abcdefgh", Sel(2, 0, 5, 0), slStream, {"cde"}, {"cde"}},
        {"one line past its end is padded", "abc", Sel(1, 0, 6, 0), slStream, {"bc   "}, {"bc   "}},
        {"several lines",
         "abc\ndef\nghi",
         Sel(1, 0, 2, 2),
         slStream,
         {"bc", "def", "gh"},
         {"bc", "def", "gh"}},
        // Display column 5 lies after the tab (which runs to column 4): character index 3.
        // The line list hands the text out with its tabs expanded: the same characters.
        {"a tab before the selection",
         "a\tbcd\nxy",
         Sel(5, 0, 1, 1),
         slStream,
         {"cd", "x"},
         {"cd", "x"}},
        {"column block",
         "abcdef\nab\nabcdef",
         Sel(1, 0, 3, 2),
         slBlock,
         {"bcd", "b  ", "bcd"},
         {"bcd", "b  ", "bcd"}},
        {"column block right of a tab",
         "\tabc\n12345678",
         Sel(4, 0, 5, 1),
         slBlock,
         {"ab", "56"},
         {"ab", "56"}},
        {"column block beyond a short line",
         "abcdef\n\nabcdef",
         Sel(2, 0, 3, 2),
         slBlock,
         {"cd", "  ", "cd"},
         {"cd", "  ", "cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEasyEdit e;
        // This must come before Prepare, which sets the text. The other way round, the tab cases
        // would not test kept tabs.
        KeepTabs(e);
        Prepare(e, QString::fromLatin1(c.Text), QPoint(0, 0), c.Rect, c.Type);
        // The control may turn a requested kind into another one. If it did so here, the lines
        // below would be compared for the wrong kind, so the case stops at once.
        ASSERT_EQ(e.SelType(), c.Type);
        EXPECT_EQ(e.SelStrings().Count(), c.Raw.size());
        EXPECT_EQ(SelLines(e, false), c.Raw);
        EXPECT_EQ(SelLines(e, true), c.Display);
        // Indexes just outside the list, -1 and Count, yield an empty string instead of failing.
        // The comparison with QString() holds for a null and for an empty string alike.
        EXPECT_EQ(e.SelStrings().Get(-1), QString());
        EXPECT_EQ(e.SelStrings().Get(int(c.Raw.size())), QString());
    }
    // Without a selection the list has no lines, and index 0 is then already out of range.
    TEasyEdit none;
    none.Lines().SetText(QStringLiteral("abc"));
    EXPECT_EQ(none.SelStrings().Count(), 0);
    EXPECT_EQ(none.SelStrings().Get(0), QString());
}

// Changes to single entries of the list do not reach the document, but Clear does. It removes
// "bcdef", the line break and "xy", so "a" and "z" join to "az", and the list is empty because the
// selection is gone.
TEST(EasySelStrings, ListIsReadOnlyButClearDeletesTheSelection) {
    TEasyEdit e;
    Prepare(e, QStringLiteral("abcdef\nxyz"), QPoint(0, 0), Sel(1, 0, 2, 1), slStream);
    e.SelStrings().Delete(0);
    e.SelStrings().Insert(0, QStringLiteral("new"));
    e.SelStrings().Exchange(0, 1);
    EXPECT_EQ(Text(e), QStringLiteral("abcdef\nxyz"));
    e.SelStrings().Clear();
    EXPECT_EQ(Text(e), QStringLiteral("az"));
    EXPECT_EQ(e.SelStrings().Count(), 0);
}

TEST(EasySelStrings, WordWrapCountsRowsOfAColumnBlockAndLinesOfAStream) {
    TExportEdit e;
    e.resize(420, 200);
    TEasyEditorOptions o = e.Options();
    o.Include(eoBreakWordsAtMargin);
    e.SetOptions(o);
    // Together with the option to break words at the margin, a margin of 10 wraps the long first
    // line over several rows. Without that, counting rows and counting lines would give the same
    // number and the test could not tell them apart.
    e.Margin().SetPosition(10);
    e.Lines().SetText(QStringLiteral("aaaa bbbb cccc dddd\nshort\neeee ffff"));
    e.SetWordWrap(true);
    // Four rows for the first line, one for the second, two for the third.
    e.SetSelection(Sel(1, 0, 2, 2), slStream);
    ASSERT_EQ(e.SelType(), slStream);
    // A stream counts text lines however many rows they take: three lines give 3. The last entry
    // holds columns 0 and 1 of the third line, since the end column 2 is exclusive.
    EXPECT_EQ(e.SelStrings().Count(), 3);
    EXPECT_EQ(e.SelStrings().Get(2), QStringLiteral("ee"));
    // This control allows column blocks with word wrap: a row each.
    e.BlocksWithWrap = true;
    e.SetSelection(Sel(1, 0, 2, 1), slBlock);
    ASSERT_EQ(e.SelType(), slBlock);
    const int rows = e.LineToDisplayLine(1) - e.LineToDisplayLine(0) + 1;
    EXPECT_GT(rows, 2);
    EXPECT_EQ(e.SelStrings().Count(), rows);
}

TEST(EasySelStrings, BlockSelModeDecidesTheKindsAllowed) {
    // Word wrap rules out column blocks. With both kinds allowed, a block then falls back to a
    // stream, but in block-only mode no kind is left and the selection becomes slNone. Without
    // wrap, a single-kind mode turns the other kind into its own.
    const struct {
        TEasyBlockSelMode Mode;
        bool Wrap;
        TEasySelType Asked, Got;
    } cases[] = {
        {bsBoth, false, slBlock, slBlock},    {bsBoth, true, slBlock, slStream},
        {bsBlock, true, slBlock, slNone},     {bsBlock, false, slStream, slBlock},
        {bsStream, false, slBlock, slStream}, {ebsNone, false, slStream, slNone},
        {bsBoth, true, slStream, slStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.Mode << " wrap " << c.Wrap);
        TEasyEdit e;
        e.Lines().SetText(QStringLiteral("abcdef\nabcdef"));
        // Wrap and mode are set before the selection, because SetSelection settles the resulting
        // kind from the state it finds.
        e.SetWordWrap(c.Wrap);
        e.SetBlockSelMode(c.Mode);
        e.SetSelection(Sel(1, 0, 3, 1), c.Asked);
        EXPECT_EQ(e.SelType(), c.Got);
    }
    // A new mode passes the selection there is through it again.
    TEasyEdit e;
    e.Lines().SetText(QStringLiteral("abcdef\nabcdef"));
    e.SetSelection(Sel(1, 0, 3, 1), slBlock);
    e.SetBlockSelMode(bsStream);
    EXPECT_EQ(e.SelType(), slStream);
}

// ---- column mapping, the longest line, rectangles ---------------------------------------------

TEST(EasySelStrings, ColumnsMapToCharacterIndexesThroughTheTabStops) {
    TEasyEdit e;
    // Without kept tabs columns are indexes.
    EXPECT_EQ(e.GetRealChar(0, 4), 4);
    KeepTabs(e);
    e.Lines().SetText(QStringLiteral("a\tb\n\t\tc"));
    const struct {
        // In "a\tb" the tab is index 1 and covers columns 1 to 3, so column 2 maps to 1 and column
        // 4 to 2, the "b". Past the end the count simply goes on: in the second line "c" is index
        // 2 in column 8, so column 10 gives 4. EasyLineEnd is a marker and comes back unchanged.
        int Line, Column, Index;
    } cases[] = {{0, 0, 0}, {0, 1, 1},  {0, 2, 1},
                 {0, 4, 2}, {0, 5, 3},  {1, 4, 1},
                 {1, 8, 2}, {1, 10, 4}, {0, EasyLineEnd, EasyLineEnd}};
    for (const auto& c : cases) {
        EXPECT_EQ(e.GetRealChar(c.Line, c.Column), c.Index) << c.Line << ":" << c.Column;
        // The overload that takes the text itself has to agree with the one that takes a line
        // number.
        EXPECT_EQ(e.GetRealChar(e.Lines().GetStr(c.Line), c.Column), c.Index);
    }
    // The way back from index to column. Index 2 of "a\tb" is column 4. Index 3 of the second line
    // lies just behind "c" in column 8 and gives 9.
    EXPECT_EQ(e.GetRelativeChar(0, 2), 4);
    EXPECT_EQ(e.GetRelativeChar(1, 3), 9);
}

TEST(EasySelStrings, LongestLineIsTheLastOfEquallyLongOnes) {
    TEasyEdit e;
    e.Lines().SetText(QStringLiteral("abcd\nxy\nabcd\nz"));
    EXPECT_EQ(e.MaxLineWidth(), 4);
    EXPECT_EQ(e.MaxLineIdx(), 2);
    // One changed line that grew past the widest is measured alone.
    e.SetCurrentPosition(QPoint(1, 3));
    e.InsertTypedText(QStringLiteral("23456"));
    // Read after the typing and before the width is asked for, so the difference counts just the
    // measuring done by that request. "z" has grown to "z23456", 6 characters against the former
    // maximum of 4, so there is no need to look at the other lines.
    const qint64 before = e.LinesMeasured;
    EXPECT_EQ(e.MaxLineWidth(), 6);
    EXPECT_EQ(e.LinesMeasured - before, 1);
    EXPECT_EQ(e.MaxLineIdx(), 3);
}

TEST(EasySelStrings, IntersectRectsZeroesAnEmptyIntersection) {
    const struct {
        QRect A, B, Result;
        bool Meet;
    } cases[] = {
        {QRect(0, 0, 10, 10), QRect(5, 5, 10, 10), QRect(5, 5, 5, 5), true},
        {QRect(0, 0, 10, 10), QRect(10, 0, 5, 5), QRect(), false},
        {QRect(0, 0, 10, 10), QRect(2, 2, 3, 3), QRect(2, 2, 3, 3), true},
        {QRect(0, 0, 0, 0), QRect(0, 0, 5, 5), QRect(), false},
    };
    for (const auto& c : cases) {
        // Starts with a value that no case expects, so a result that was left unwritten would
        // show. The second case has rectangles that only touch: the first ends at pixel 9, the
        // second starts at 10, and that does not count as meeting.
        QRect r(1, 1, 1, 1);
        EXPECT_EQ(IntersectRects(r, c.A, c.B), c.Meet);
        EXPECT_EQ(r, c.Result);
    }
}

// ---- formatted export -------------------------------------------------------------------------

TEST(EasyFmtExport, RunsSplitByStyleAndByTheObjectCharacter) {
    TExportEdit e;
    TExportLog x;
    e.Lines().SetText(QStringLiteral("aab\nc") + QChar(1) + QStringLiteral("de"));
    // The arguments are line, position counted from 1, length and style. This gives "aa" style 1
    // and the next call gives "b" style 2, which is where the first line splits into two writes.
    e.Lines().PutData(0, 1, 2, 1);
    e.Lines().PutData(0, 3, 1, 2);
    e.Lines().PutData(1, 1, 1, 3);
    e.Lines().PutData(1, 2, 1, 4); // the object character's own style reaches the hook
    e.Lines().PutData(1, 3, 2, 3);
    int saved = 0;
    e.OnFmtStreamSaved = [&](TCustomEasyEdit*) { ++saved; };
    int created = 0;
    // The exporter can be reached through the control from this event until the export ends.
    // Afterwards Exporter() is null again, which is checked below, so nobody may keep the pointer.
    e.OnExporterCreated = [&](TCustomEasyEdit* Sender) {
        ++created;
        EXPECT_NE(Sender->Exporter(), nullptr);
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Hook calls go into the same list as the exporter's, in order.
    e.Log = &x.Calls;
    e.SaveToFmtStream(out, false, Recording(x));
    // The first line is announced with 0 and the following one with 1. "c" and "de" share style 3
    // and would be one run, but the object character between them cuts it. That character is not
    // written as text; the hook gets it with its own style 4.
    EXPECT_EQ(x.Calls, QStringList({"NewLine(-,0)", "Write(aa)", "Write(b)", "NewLine(-,1)",
                                    "Write(c)", "Hook(4)", "Write(de)"}));
    EXPECT_EQ(x.Flushes, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(e.Exporter(), nullptr);
}

TEST(EasyFmtExport, SelectionExportsAStreamOnlyAndAlwaysFlushes) {
    // A selection over several lines announces each of them, even one it takes no characters from:
    // Sel(3, 0, 0, 2) ends in column 0 of the third line, so the last NewLine has no write behind
    // it. A column block makes no calls at all, yet the export still returns true, flushes once
    // and raises the saved event.
    const struct {
        const char* Name;
        QRect Rect;
        TEasySelType Type;
        QStringList Calls;
    } cases[] = {
        // A selection inside one line announces no line.
        {"one line", Sel(1, 0, 3, 0), slStream, {"Write(bc)"}},
        {"first line to its end",
         Sel(2, 0, 1, 1),
         slStream,
         {"NewLine(-,0)", "Write(cd)", "NewLine(-,1)", "Write(e)"}},
        {"three lines",
         Sel(3, 0, 0, 2),
         slStream,
         {"NewLine(-,0)", "Write(d)", "NewLine(-,1)", "Write(efg)", "NewLine(-,1)"}},
        {"column block", Sel(1, 0, 2, 1), slBlock, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEasyEdit e;
        Prepare(e, QStringLiteral("abcd\nefg\nhi"), QPoint(0, 0), c.Rect, c.Type);
        TExportLog x;
        int saved = 0;
        e.OnFmtStreamSaved = [&](TCustomEasyEdit*) { ++saved; };
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(e.SaveToFmtStream(out, true, Recording(x)));
        EXPECT_EQ(x.Calls, c.Calls);
        EXPECT_EQ(x.Flushes, 1);
        EXPECT_EQ(saved, 1);
    }
}

TEST(EasyFmtExport, SelectionColumnsAreDisplayColumnsOverTabs) {
    TEasyEdit e;
    KeepTabs(e);
    // Display columns 5..6 of "\tabcd" are characters "bc".
    Prepare(e, QStringLiteral("\tabcd"), QPoint(0, 0), Sel(5, 0, 7, 0), slStream);
    TExportLog x;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Columns 5 and 7 map to indexes 2 and 4, and the end is exclusive, so "d" stays out. Taken as
    // indexes, the same numbers would lie past the end of this five-character text.
    e.SaveToFmtStream(out, true, Recording(x));
    EXPECT_EQ(x.Calls, QStringList({"Write(bc)"}));
}

TEST(EasyFmtExport, FileExportNamesTheDocumentAndReportsProgress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TEasyEdit e;
    e.Lines().SetText(QStringLiteral("one\ntwo\nthree"));
    std::vector<std::pair<int, int>> progress;
    // Progress arrives as the number of lines done and the total. For three lines the expected
    // calls are 1 of 3 and 2 of 3; no call follows for the last line.
    e.OnFileSave = [&](TCustomEasyEdit*, int Pos, int Size) { progress.push_back({Pos, Size}); };
    const QString name = dir.filePath(QStringLiteral("out.rtf"));
    QString error;
    ASSERT_TRUE(e.SaveToFmtFile(name, EasyExporterClass<TEasyRtfExporter>(), &error))
        << qPrintable(error);
    EXPECT_EQ(e.EditSource()->FileName(), name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi {\\fonttbl"));
    // The break stands before each line after the first, not behind each line, so the last line is
    // followed directly by the line end and the closing brace.
    EXPECT_TRUE(rtf.contains(" one\r\n\\par two\r\n\\par three\r\n}")) << rtf.constData();
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    // A folder in the file's place: refused, nothing changed.
    QDir(dir.path()).mkdir(QStringLiteral("taken"));
    // A path that is a folder cannot be opened as a file for writing. The failure comes back as
    // false together with a text in the error string.
    EXPECT_FALSE(e.SaveToFmtFile(dir.filePath(QStringLiteral("taken")),
                                 EasyExporterClass<TEasyRtfExporter>(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(EasyFmtExport, StylesBecomeColoursFontStylesAndBackgrounds) {
    // Declared before the control, so it is destroyed after it. The control refers to the parser
    // by pointer and must not outlive it.
    TEasyEditorParser parser;
    TEasyEdit e;
    e.Lines().SetText(QStringLiteral("<?php echo 'hi'; ?>"));
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    e.SetParser(&parser);
    // Every other style on the colour the window shows: no background of its own.
    const QColor window = EasyToQColor(e.Color(), &e.palette());
    // A style whose background equals the window colour gets no background in the export. With
    // every style set that way first, the single highlight counted below can come from the keyword
    // alone.
    for (int i = 0; i < parser.Styles().Count(); ++i)
        parser.Styles().Items(i)->SetColor(EasyFromQColor(window));
    const int kw = parser.Styles().IndexOfName(QStringLiteral("tphpresword"));
    ASSERT_GE(kw, 0);
    parser.Styles().Items(kw)->SetFontColor(EasyRgb(0x11, 0x22, 0x33));
    parser.Styles().Items(kw)->SetFontStyle(fsBold);
    parser.Styles().Items(kw)->SetColor(EasyRgb(0xEE, 0xEE, 0x00));
    // The highlighted copy is made from the selection, so the whole text has to be selected first.
    e.SelectAll();
    const std::unique_ptr<QMimeData> mime = e.CreateHighlightedMimeData();
    e.SetParser(nullptr);
    ASSERT_NE(mime, nullptr);
    const QString rtf = QString::fromLatin1(mime->data(QStringLiteral("text/rtf")));
    // RTF lists its colours in decimal: 0x11, 0x22 and 0x33 are 17, 34 and 51. The HTML below has
    // the same colour as #112233.
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\red17\\green34\\blue51;"))) << qPrintable(rtf);
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\b{\\highlight"))) << qPrintable(rtf);
    EXPECT_TRUE(rtf.contains(QStringLiteral(" echo}"))) << qPrintable(rtf);
    EXPECT_EQ(rtf.count(QStringLiteral("\\highlight")), 1) << qPrintable(rtf);
    const QString html = mime->html();
    EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"color:#112233;background-color:"
                                             "#eeee00;font-weight:bold;\">echo</span>")))
        << qPrintable(html);
}

TEST(EasyFmtExport, CopyWithHighlightingPutsPlainTextRtfAndEscapedHtml) {
    TEasyEdit e;
    // The selection starts in column 6, behind "<?php ", and ends before column 2 of the second
    // line, so it covers "echo" up to "ne".
    Prepare(e, QString::fromUtf8("<?php echo '<b>&\"x\"</b>'; // \xC3\xA9\nnext"), QPoint(0, 0),
            Sel(6, 0, 2, 1), slStream);
    e.CopyWithHighlighting();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QString::fromUtf8("echo '<b>&\"x\"</b>'; // \xC3\xA9\nne"));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // RTF carries the accented letter as its decimal code, U+00E9 being 233, with "?" for readers
    // that do not know the escape. The HTML keeps the letter itself and escapes just the
    // characters that have a meaning in markup.
    EXPECT_TRUE(rtf.contains("echo '<b>&\"x\"</b>'; // \\u233?")) << rtf.constData();
    const QString html = mime->html();
    EXPECT_TRUE(html.contains(QString::fromUtf8(
        "echo &#39;&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;&#39;; // \xC3\xA9</span>\n<span")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral(">ne</span></pre>"))) << qPrintable(html);
    // An unescaped tag from the text would turn into formatting wherever the copy is pasted.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    // A column block has only its plain copy.
    Prepare(e, QStringLiteral("abc\nabc"), QPoint(0, 0), Sel(0, 0, 1, 1), slBlock);
    e.CopyWithHighlighting();
    // Fetched anew, because a pointer from the clipboard may become invalid once its contents
    // change.
    mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    EXPECT_EQ(mime->text(), QStringLiteral("ab\nab"));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/rtf")));
}

TEST(EasyFmtExport, SelectionIsHighlightedOnlyDownToItsLastLine) {
    TEasyEditorParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
    TEasyEdit e;
    QStringList text{QStringLiteral("<?php")};
    for (int i = 0; i < 2000; ++i)
        text << QStringLiteral("$a%1 = %1;").arg(i);
    e.Lines().SetText(text.join(QLatin1Char('\n')));
    e.SetParser(&parser);
    e.SetSelection(Sel(0, 1, 3, 2), slStream);
    const std::unique_ptr<QMimeData> mime = e.CreateHighlightedMimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(e.Lines().GetItemState(2).Contains(istParsed));
    EXPECT_FALSE(e.Lines().GetItemState(1500).Contains(istParsed));
    // The whole document is highlighted to its end.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    e.SaveToFmtStream(out, false, EasyExporterClass<TEasyRtfExporter>());
    EXPECT_TRUE(e.Lines().GetItemState(2000).Contains(istParsed));
    e.SetParser(nullptr);
}

TEST(EasyFmtExport, AStreamThatTakesNothingIsAFailure) {
    TEasyEdit e;
    e.Lines().SetText(QStringLiteral("text"));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A device opened for reading refuses writes, and the export has to pass that on as false
    // instead of reporting success. The same control then exports to a writable buffer, which
    // shows that the refusal came from the device.
    EXPECT_FALSE(e.SaveToFmtStream(readOnly, false, EasyExporterClass<TEasyRtfExporter>()));
    EXPECT_FALSE(e.SaveToFmtStream(readOnly, false, EasyExporterClass<TEasyHtmlExporter>()));
    QBuffer ok;
    ok.open(QIODevice::WriteOnly);
    EXPECT_TRUE(e.SaveToFmtStream(ok, false, EasyExporterClass<TEasyHtmlExporter>()));
    EXPECT_TRUE(ok.data().contains("<pre"));
}
