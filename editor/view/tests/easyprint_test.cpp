// Print settings and the print preview: the settings' round trip through the settings file, the
// hidden paged copy made from an editor with those settings, the preview's grid, zoom and
// keys, the pages a print job sends, and the copy left as it was whatever fails on the way.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"

#include "editor/model/easyinifile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// A settings file of the test's own and a fresh shared settings object; both go at the end
// (the shared object saving itself first).
struct TSettingsScope {
    // Declared as a member so that it outlives the destructor's body: the folder is removed only
    // after the shared settings have saved themselves into it.
    QTemporaryDir Dir;
    TSettingsScope() {
        // Freeing comes before the change of name because a freed object saves itself. The other
        // way round, settings left by an earlier test would land in this test's file and be loaded
        // as its starting values.
        FreeEasyPrintSettings();
        SetEasySettingsFileName(FileName());
    }
    ~TSettingsScope() {
        // The same order as in the constructor: the save must happen while the file name still
        // points into Dir.
        FreeEasyPrintSettings();
        SetEasySettingsFileName(QString());
        // The hook is global, and the tests set lambdas that hold references to their own local
        // variables. Dropping it here keeps a later print job from calling into variables that are
        // gone.
        SetEasyPrintProgressHook({});
    }
    QString FileName() const { return Dir.filePath(QString::fromLatin1(EasySettingsFileBaseName)); }
};

// "text001" .. one a line.
QString NumberedLines(int N) {
    QStringList l;
    // Numbers are padded to three digits and grow beyond that: 7 gives "text007", 1000 gives
    // "text1000". Up to 999 all lines have the same length, which the selection tests count
    // columns on.
    for (int i = 1; i <= N; ++i)
        l << QStringLiteral("text%1").arg(i, 3, 10, QLatin1Char('0'));
    // The separator goes between lines only, so N lines of text come out as N lines in the editor,
    // without an empty one at the end.
    return l.join(u'\n');
}

// An editor on A4 pages and a preview of it.
struct TPreviewFixture {
    // The order of these members matters: settings are made first and destroyed last, and the
    // preview is destroyed before the editor it shows.
    TSettingsScope Settings;
    TEasyEdit Source;
    TEasyPrintPreview Preview;
    // Options go into the shared settings before any copy exists, since the copy takes them when
    // SetEditor makes it. An empty set means "keep the defaults" here, so a test cannot ask for no
    // options at all this way.
    explicit TPreviewFixture(int Lines, TEasyPrintOptions Options = {}) {
        if (Options != TEasyPrintOptions())
            EasyPrintSettings()->SetOptions(Options);
        Source.resize(600, 400);
        Source.Lines().SetText(NumberedLines(Lines));
        Source.DefaultPage()->SetPageSize(psA4);
        Preview.resize(800, 600);
    }
    // Valid only after SetEditor with an editor; before that InternalEditor() is null. Tests that
    // set the editor again fetch the copy again too.
    TCustomEasyEdit& Copy() { return *Preview.InternalEditor(); }
    // The rows a page of the copy holds.
    int RowsPerPage() {
        // Usable height divided by the height of a line, with a partly fitting row dropped. If
        // 1080 pixels were usable and a line took 17, the result would be 63. This matches the
        // real layout only as long as each row has the default height.
        const TEasyPage& page = *Copy().DefaultPage();
        const int h = page.GetRealPageSize().y() - page.TopIndent() - page.BottomIndent();
        return h / Copy().Painter().GetDefaultLineHeight();
    }
};

// Pages of the copy as 96-dpi A4: 794 x 1123 pixels.
void ExpectA4(TCustomEasyEdit& Edit) {
    // The pixel sizes in the zoom and grid tests rest on these values: 210 mm is 210 / 25.4 * 96 =
    // 793.7, rounded to 794, and 297 mm is 1122.5, rounded to 1123. On another resolution those
    // expected numbers would mean nothing.
    ASSERT_EQ(Edit.logicalDpiX(), 96);
    ASSERT_EQ(Edit.DefaultPage()->GetRealPageSize(), QPoint(794, 1123));
}

// A print job into a PDF file of the test's folder.
QString PrintToPdf(TEasyPrintPreview& Preview, const QString& FileName) {
    // Only prepares the preview's own printer; the caller starts the job. The format and the name
    // stay in force for later jobs until they are set again.
    QPrinter& printer = Preview.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FileName);
    return FileName;
}

} // namespace

// ---- settings
// -------------------------------------------------------------------------------------

TEST(EasyPrintSettings, DefaultsWithoutAFile) {
    // Needed although nothing refers to it: a settings object loads from the current settings file
    // when it is made, and the scope points that at a folder that is still empty.
    TSettingsScope scope;
    TEasyPrintSettings s;
    EXPECT_EQ(s.Options(), TEasyPrintOptions(prWrapLines | prPrintColor | prPrintHeader |
                                             prPageNumbers | prPrintSyntax | prDisplayProgress));
    EXPECT_EQ(s.Scope(), psGlobal);
    EXPECT_EQ(s.Indent(), 0);
    EXPECT_TRUE(s.Header().isEmpty());
    EXPECT_EQ(s.Font().family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(s.Font().pointSize(), 10);
    EXPECT_EQ(s.GetKey(), QStringLiteral("PrintSettings"));
}

// Each property gets a value different from its default, so one that was not saved or not loaded
// shows up as the default.
TEST(EasyPrintSettings, RoundTripThroughTheSettingsFile) {
    TSettingsScope scope;
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSize(14);
    font.setBold(true);
    {
        TEasyPrintSettings s;
        s.SetOptions(TEasyPrintOptions(prLineNumbers | prUsePrinterFont));
        s.SetScope(psSelectedText);
        // The text is chosen to be awkward for a line of the form key=value: it has an equals
        // sign, brackets, spaces and a letter outside ASCII.
        s.SetHeader(QStringLiteral("Seite [page] von [pages] = \u00e4"));
        s.SetIndent(12);
        s.SetFont(font);
    } // saved here
    // One line under the object's key, the rest of the file kept.
    {
        TEasyIniFile ini(scope.FileName());
        EXPECT_FALSE(ini.ReadString(QStringLiteral("PrintSettings"), QString()).isEmpty());
        // A foreign key written beside the print settings; it must still be there after the
        // settings have been loaded again.
        ini.WriteString(QStringLiteral("SearchSettings"), QStringLiteral("00"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    TEasyPrintSettings back;
    EXPECT_EQ(back.Options(), TEasyPrintOptions(prLineNumbers | prUsePrinterFont));
    EXPECT_EQ(back.Scope(), psSelectedText);
    EXPECT_EQ(back.Header(), QStringLiteral("Seite [page] von [pages] = \u00e4"));
    EXPECT_EQ(back.Indent(), 12);
    EXPECT_EQ(back.Font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(back.Font().pointSize(), 14);
    EXPECT_TRUE(back.Font().bold());
    EXPECT_FALSE(back.Font().italic());
    TEasyIniFile ini(scope.FileName());
    EXPECT_EQ(ini.ReadString(QStringLiteral("SearchSettings"), QString()), QStringLiteral("00"));
}

TEST(EasyPrintSettings, NoOptionsIsStoredAsNone) {
    // An empty set must come back empty, not as the defaults.
    TSettingsScope scope;
    {
        TEasyPrintSettings s;
        // Saved when the block ends, like the other values. The defaults hold six options, so
        // falling back to them could not be mistaken for an empty set.
        s.SetOptions({});
    }
    TEasyPrintSettings back;
    EXPECT_EQ(back.Options(), TEasyPrintOptions());
}

TEST(EasyPrintSettings, UnreadableValueKeepsTheDefaults) {
    TSettingsScope scope;
    {
        TEasyIniFile ini(scope.FileName());
        // Written before the settings object is made, because loading happens in its constructor.
        ini.WriteString(QStringLiteral("PrintSettings"), QStringLiteral("54504630ZZ"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    TEasyPrintSettings s;
    EXPECT_EQ(s.Scope(), psGlobal);
    EXPECT_TRUE(s.Options().testFlag(prPrintHeader));
}

TEST(EasyPrintSettings, AssignCopiesOptionsScopeAndHeaderOnly) {
    TSettingsScope scope;
    // Both are made before anything is changed, so b starts from the defaults and not from values
    // that a has saved.
    TEasyPrintSettings a, b;
    a.SetOptions(TEasyPrintOptions(prLineNumbers));
    a.SetScope(psSelectedText);
    a.SetHeader(QStringLiteral("H"));
    a.SetIndent(7);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(20);
    a.SetFont(f);
    b.Assign(a);
    EXPECT_EQ(b.Options(), TEasyPrintOptions(prLineNumbers));
    EXPECT_EQ(b.Scope(), psSelectedText);
    EXPECT_EQ(b.Header(), QStringLiteral("H"));
    // Indent and font are left out of the copy: b keeps 0 and 10 points although a has 7 and 20.
    EXPECT_EQ(b.Indent(), 0);
    EXPECT_EQ(b.Font().pointSize(), 10);
    // Assign must leave no update open behind it, or later changes to b would stay inside an
    // unfinished update.
    EXPECT_EQ(b.UpdateCount(), 0);
    TEasySearchSettings other;
    // A settings object of another class is refused with an exception.
    EXPECT_THROW(b.Assign(other), EEasyError);
}

TEST(EasyPrintSettings, SharedObjectLoadsOnFirstUseAndSavesWhenFreed) {
    TSettingsScope scope;
    {
        // A separate object puts the header into the file. The shared one does not exist yet,
        // since the scope freed it, so its first use below has to read this value.
        TEasyPrintSettings s;
        s.SetHeader(QStringLiteral("from the file"));
    }
    TEasyPrintSettings* shared = EasyPrintSettings();
    EXPECT_EQ(shared, EasyPrintSettings());
    EXPECT_EQ(shared->Header(), QStringLiteral("from the file"));
    shared->SetHeader(QStringLiteral("changed"));
    // The pointer in shared is dead from here on. The next call makes a new object, which can know
    // "changed" only from the file.
    FreeEasyPrintSettings();
    EXPECT_EQ(EasyPrintSettings()->Header(), QStringLiteral("changed"));
}

// ---- the hidden copy
// ------------------------------------------------------------------------------

TEST(EasyPrintPreview, NewPreviewWithoutEditor) {
    TSettingsScope scope;
    TEasyPrintPreview p;
    EXPECT_EQ(p.Scale(), 100);
    EXPECT_EQ(p.Rows(), 1);
    EXPECT_EQ(p.Columns(), 1);
    EXPECT_EQ(p.PageInterval(), 8);
    EXPECT_EQ(p.PageStartX(), 16);
    EXPECT_EQ(p.PageStartY(), 16);
    EXPECT_EQ(p.PageCount(), 0);
    EXPECT_EQ(p.InternalEditor(), nullptr);
    // Without a copy there is no page 0, and the answer is an empty rectangle rather than an
    // error.
    EXPECT_TRUE(p.PageTargetRect(0, QPoint(16, 16), false).isEmpty());
    EXPECT_TRUE(p.Print()) << "nothing to print is no failure";
    // Painting shows no page (and does not fail).
    p.resize(200, 200);
    QImage img(200, 200, QImage::Format_RGB32);
    QPainter painter(&img);
    p.PaintVisiblePages(painter);
}

TEST(EasyPrintPreview, SettersClamp) {
    TSettingsScope scope;
    TEasyPrintPreview p;
    // Each row names a setter, its getter, the value passed in and the value expected back, so one
    // loop covers all the limits.
    const struct {
        void (TEasyPrintPreview::*Set)(int);
        int (TEasyPrintPreview::*Get)() const;
        int Value, Expected;
    } cases[] = {
        {&TEasyPrintPreview::SetRows, &TEasyPrintPreview::Rows, 0, 1},
        {&TEasyPrintPreview::SetColumns, &TEasyPrintPreview::Columns, -3, 1},
        {&TEasyPrintPreview::SetScale, &TEasyPrintPreview::Scale, 0, 1},
        {&TEasyPrintPreview::SetPageInterval, &TEasyPrintPreview::PageInterval, -1, 0},
        {&TEasyPrintPreview::SetPageIndex, &TEasyPrintPreview::PageIndex, -5, 0},
        // No upper limit on the page index: a page past the last shows nothing.
        {&TEasyPrintPreview::SetPageIndex, &TEasyPrintPreview::PageIndex, 40, 40},
    };
    // All rows work on the same preview, which has no editor: the limits hold, and page index 40
    // is kept, even with no pages at all.
    for (const auto& c : cases) {
        (p.*c.Set)(c.Value);
        EXPECT_EQ((p.*c.Get)(), c.Expected) << c.Value;
    }
}

TEST(EasyPrintPreview, CopyTakesThePrintSettings) {
    // The two rows give each of the three flags both values, so a copy with a fixed value would
    // fail one of them.
    const struct {
        TEasyPrintOptions Options;
        bool Numbers;
        bool Wrap;
        bool Colour;
    } cases[] = {
        {TEasyPrintOptions(prLineNumbers | prWrapLines), true, true, false},
        {TEasyPrintOptions(prPrintColor), false, false, true},
    };
    for (const auto& c : cases) {
        TPreviewFixture f(10, c.Options);
        // The source gets the opposite of what is expected, so the visibility in the copy can only
        // come from the print settings.
        f.Source.LineNumbers().SetVisible(!c.Numbers);
        // An option the copy must not take over: the check below expects it to be gone there.
        f.Source.LineNumbers().SetOptions({lnPaintOnGutter});
        f.Source.Gutter().SetIndent(5);
        f.Preview.SetEditor(&f.Source);
        TCustomEasyEdit& copy = f.Copy();
        EXPECT_TRUE(copy.isHidden());
        EXPECT_EQ(copy.LineNumbers().Visible(), c.Numbers);
        EXPECT_FALSE(copy.LineNumbers().Options().Contains(lnPaintOnGutter));
        EXPECT_FALSE(copy.Options().Contains(eoPaintGutter));
        EXPECT_FALSE(copy.Options().Contains(eoPaintMargin));
        // The settings' indent is 0 here and the source's 5 stays. With an indent of 9 in the
        // settings, as in the next test, the copy gets 9 instead.
        EXPECT_EQ(copy.Gutter().Indent(), 5);
        EXPECT_EQ(copy.WordWrap(), c.Wrap);
        EXPECT_EQ(copy.DisableColorPrint(), !c.Colour);
        EXPECT_EQ(copy.PageType(), ptPageLayout);
        EXPECT_EQ(copy.CurrentPosition(), QPoint(0, 0));
        EXPECT_EQ(copy.Lines().Count(), 10);
        // No gaps between the pages; no room for a header or page number asked for.
        const TEasyPage& page = *copy.DefaultPage();
        EXPECT_EQ(page.LeftGutterWidth(), 0);
        EXPECT_EQ(page.TopGutterHeight(), 0);
        EXPECT_EQ(page.PageSize(), psA4);
    }
}

TEST(EasyPrintPreview, HeaderAndPageNumberGetRoomAndIndentIsTaken) {
    TPreviewFixture f(10, TEasyPrintOptions(prPrintHeader | prPageNumbers));
    EasyPrintSettings()->SetIndent(9);
    // One and two pixels are too little for a line of text, so both indents have to grow in the
    // copy.
    f.Source.DefaultPage()->SetTopIndent(1);
    f.Source.DefaultPage()->SetBottomIndent(2);
    f.Preview.SetEditor(&f.Source);
    // Measured with the copy's own font and on the copy as the device, so that the height is in
    // the same pixels as its page indents.
    const int h = QFontMetrics(f.Copy().font(), &f.Copy()).height();
    EXPECT_EQ(f.Copy().DefaultPage()->TopIndent(), h);
    EXPECT_EQ(f.Copy().DefaultPage()->BottomIndent(), h);
    EXPECT_EQ(f.Copy().Gutter().Indent(), 9);
}

TEST(EasyPrintPreview, PrinterFontOnlyWhenAskedFor) {
    for (const bool printerFont : {false, true}) {
        // prWrapLines serves as a non-empty set without the printer font; the fixture would ignore
        // an empty one.
        TPreviewFixture f(3, printerFont ? TEasyPrintOptions(prUsePrinterFont)
                                         : TEasyPrintOptions(prWrapLines));
        QFont serif(QStringLiteral("Liberation Serif"));
        serif.setPointSize(17);
        // Set in both rounds, so only the option decides whether the copy uses it. The size of 17
        // differs from the 10 points of the default print font.
        EasyPrintSettings()->SetFont(serif);
        f.Preview.SetEditor(&f.Source);
        EXPECT_EQ(f.Copy().font().pointSize() == 17, printerFont);
        EXPECT_EQ(f.Copy().font().family(),
                  printerFont ? serif.family() : f.Source.font().family());
    }
}

TEST(EasyPrintPreview, SelectedTextOnlyWithASelection) {
    TPreviewFixture f(10);
    EasyPrintSettings()->SetScope(psSelectedText);
    // No selection: the whole text.
    f.Preview.SetEditor(&f.Source);
    EXPECT_EQ(f.Copy().Lines().Count(), 10);
    // Setting no editor drops the copy, so the next SetEditor makes a new one from the changed
    // selection or settings. The other tests use the same step.
    f.Preview.SetEditor(nullptr);
    // Points are column and line, both from 0. The selection starts at column 2 of "text004",
    // giving "xt004", takes all of "text005" and ends before column 4 of "text006", giving "text".
    f.Source.SetSelection(QRect(QPoint(2, 3), QPoint(4, 5)), slStream);
    f.Preview.SetEditor(&f.Source);
    EXPECT_EQ(
        f.Copy().Lines().ToStringList(),
        QStringList({QStringLiteral("xt004"), QStringLiteral("text005"), QStringLiteral("text")}));
    // A column block: its columns of every line it covers.
    f.Preview.SetEditor(nullptr);
    // For a block the end column counts as well: columns 1 to 3 of "text003", "text004" and
    // "text005" are "ext" each time, where a stream selection would stop before column 3.
    f.Source.SetSelection(QRect(QPoint(1, 2), QPoint(3, 4)), slBlock);
    f.Preview.SetEditor(&f.Source);
    EXPECT_EQ(f.Copy().Lines().ToStringList(),
              QStringList({QStringLiteral("ext"), QStringLiteral("ext"), QStringLiteral("ext")}));
    // The whole text again with the whole scope.
    EasyPrintSettings()->SetScope(psGlobal);
    // The block is still selected in the source; only the scope has changed, so ten lines show
    // that the scope alone decides.
    f.Preview.SetEditor(nullptr);
    f.Preview.SetEditor(&f.Source);
    EXPECT_EQ(f.Copy().Lines().Count(), 10);
}

TEST(EasyPrintPreview, SelectionTakesThePagesItCovers) {
    TPreviewFixture f(300);
    EasyPrintSettings()->SetScope(psSelectedText);
    f.Source.SetPageType(ptPageLayout);
    // Each page its own paper: the copy starts with the page of the selection's start.
    f.Source.PageList().LayOutTo(INT_MAX / 2);
    ASSERT_GE(f.Source.PageList().Count(), 3);
    // The second line of page 1, so the selection starts inside the page and its page has to be
    // looked up by range, not by an equal start line.
    const int onPage1 = f.Source.PageList().Items(1)->StartLine() + 1;
    // Only page 1 is turned, after its start line was read. Page 0 before it keeps its size, so
    // that start line stays right.
    f.Source.PageList().Items(1)->SetOrientation(pgLandscape);
    f.Source.SetSelection(QRect(QPoint(0, onPage1), QPoint(3, onPage1 + 2)), slStream);
    f.Preview.SetEditor(&f.Source);
    EXPECT_EQ(f.Copy().DefaultPage()->Orientation(), pgLandscape);
    EXPECT_EQ(f.Copy().Lines().Count(), 3);
}

TEST(EasyPrintPreview, PageCountFollowsTheRows) {
    for (const int lines : {1, 50, 200}) {
        // Wrapping is left out, so each line is one row. The header and page number are in, so the
        // count has to allow for the room they take from the page.
        TPreviewFixture f(lines, TEasyPrintOptions(prPrintHeader | prPageNumbers));
        f.Preview.SetEditor(&f.Source);
        const int per = f.RowsPerPage();
        ASSERT_GT(per, 10);
        // Division rounded up: with 60 rows a page, 50 lines give 109 / 60 = 1 page and 200 lines
        // give 259 / 60 = 4.
        EXPECT_EQ(f.Preview.PageCount(), (lines + per - 1) / per) << lines;
    }
}

TEST(EasyPrintPreview, EditorFreedLeavesNoCopy) {
    TSettingsScope scope;
    // Made outside the block so that it outlives the editor and has to notice by itself that the
    // editor is gone.
    TEasyPrintPreview p;
    int changes = 0;
    p.OnChange = [&](TEasyPrintPreview*) { ++changes; };
    {
        TEasyEdit source;
        source.Lines().SetText(NumberedLines(100));
        p.SetEditor(&source);
        EXPECT_GT(p.PageCount(), 0);
        // Moves off page 0 so that the fall back to 0 is a real change and gets reported.
        p.SetPageIndex(1);
    }
    EXPECT_EQ(p.Editor(), nullptr);
    EXPECT_EQ(p.InternalEditor(), nullptr);
    EXPECT_EQ(p.PageCount(), 0);
    EXPECT_EQ(p.PageIndex(), 0);
    EXPECT_EQ(changes, 2); // to page 1 and back to 0
}

// ---- grid and zoom
// ----------------------------------------------------------------------------------

TEST(EasyPrintPreview, ZoomToFit) {
    // A4 is 794 x 1123 here and 16 pixels stay free on each side, which is why 826 is the width of
    // an exact fit: 794 + 2 * 16. For a whole page the smaller of the two scales wins, so 500 x
    // 600 gives 50 and not 59.
    const struct {
        int W, H;
        TEasyScaleType Kind;
        int Scale;
    } cases[] = {
        {500, 600, stWholePage, 50}, // width scale 59, height scale 50
        {500, 600, stPageWidth, 59},
        {826, 5000, stPageWidth, 100}, // no remainder: the quotient itself
        {827, 5000, stPageWidth, 99},  // a remainder: one lower
        {10, 10, stWholePage, 1},      // never below 1
    };
    TPreviewFixture f(10);
    f.Preview.SetEditor(&f.Source);
    ExpectA4(f.Copy());
    for (const auto& c : cases) {
        // Odd values before each case, so that neither the rows nor the scale can pass by being
        // left over from the case before.
        f.Preview.SetRows(3);
        f.Preview.SetScale(7);
        f.Preview.ZoomToFit(QRect(0, 0, c.W, c.H), c.Kind);
        EXPECT_EQ(f.Preview.Scale(), c.Scale) << c.W << "x" << c.H;
        EXPECT_EQ(f.Preview.Rows(), 1);
        EXPECT_EQ(f.Preview.PageStartX(), 16);
    }
    // Past the last page nothing changes.
    f.Preview.SetPageIndex(5);
    f.Preview.ZoomToFit(QRect(0, 0, 500, 600), stWholePage);
    EXPECT_EQ(f.Preview.Scale(), 1);
}

TEST(EasyPrintPreview, FitPagesToWindowCentresTheGrid) {
    TPreviewFixture f(2000);
    f.Preview.SetEditor(&f.Source);
    ExpectA4(f.Copy());
    ASSERT_GE(f.Preview.PageCount(), 10);
    // Scaled sizes are cut, not rounded: 79.4 becomes 79 and 112.3 becomes 112.
    f.Preview.SetScale(10); // pages of 79 x 112
    f.Preview.FitPagesToWindow(QRect(0, 0, 400, 300));
    // Four pages take 340 of the 400 pixels and a fifth would need 427. Two rows take 232 of 300
    // and a third would need 352.
    EXPECT_EQ(f.Preview.Columns(), 4); // cells of 87 x 120
    EXPECT_EQ(f.Preview.Rows(), 2);
    // The grid is 4 * 79 + 3 * 8 = 340 wide and 2 * 112 + 8 = 232 high.
    EXPECT_EQ(f.Preview.PageStartX(), 30);
    EXPECT_EQ(f.Preview.PageStartY(), 34);
    // A huge window: at most 10 x 10, and no room left gives the offsets 16.
    f.Preview.SetScale(1);
    // At 1 percent a page is 7 x 11 pixels, so far more than ten would fit each way; only the
    // limit holds the grid at 10.
    f.Preview.FitPagesToWindow(QRect(0, 0, 20000, 20000));
    EXPECT_EQ(f.Preview.Columns(), 10);
    EXPECT_EQ(f.Preview.Rows(), 10);
    // A page of 794 x 1123 does not fit into 300 x 300, yet the grid never drops below one page.
    f.Preview.SetScale(100);
    f.Preview.FitPagesToWindow(QRect(0, 0, 300, 300));
    EXPECT_EQ(f.Preview.Columns(), 1);
    EXPECT_EQ(f.Preview.Rows(), 1);
    EXPECT_EQ(f.Preview.PageStartX(), 16);
    EXPECT_EQ(f.Preview.PageStartY(), 16);
}

TEST(EasyPrintPreview, GridExtentAndThePagesShown) {
    TPreviewFixture f(2000);
    f.Preview.SetEditor(&f.Source);
    ExpectA4(f.Copy());
    const int count = f.Preview.PageCount();
    f.Preview.SetScale(50); // 397 x 561
    f.Preview.SetRows(2);
    f.Preview.SetColumns(2);
    // Both borders of 16, the pages and the gap of 8 between them: 834 x 1162. The height of 561
    // comes from 561.5, cut.
    EXPECT_EQ(f.Preview.GridExtent(),
              QRect(0, 0, 16 + 397 + 8 + 397 + 16, 16 + 561 + 8 + 561 + 16));
    EXPECT_EQ(f.Preview.PageTargetRect(0, QPoint(16, 16), false), QRect(16, 16, 397, 561));
    // From the last page only one is left to show.
    f.Preview.SetPageIndex(count - 1);
    EXPECT_EQ(f.Preview.GridExtent(), QRect(0, 0, 16 + 397 + 16, 16 + 561 + 16));
    // An index equal to the count is past the end: no page is left and only the borders remain, 16
    // + 16 each way.
    f.Preview.SetPageIndex(count);
    EXPECT_EQ(f.Preview.GridExtent(), QRect(0, 0, 32, 32));
    EXPECT_TRUE(f.Preview.PageTargetRect(count, QPoint(16, 16), false).isEmpty());
}

TEST(EasyPrintPreview, PageKeysStayInsideTheDocument) {
    TPreviewFixture f(200);
    f.Preview.SetEditor(&f.Source);
    const int last = f.Preview.PageCount() - 1;
    ASSERT_GE(last, 1);
    int changes = 0;
    f.Preview.OnChange = [&](TEasyPrintPreview*) { ++changes; };
    // Keys go to the preview itself, while the mouse and wheel events in other tests go to its
    // viewport. sendEvent handles them before it returns, so the result can be checked at once.
    auto press = [&](Qt::Key Key) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.Preview, &e);
    };
    // Already on the first page: nothing moves and nothing is reported, which the count of changes
    // further down relies on.
    press(Qt::Key_PageUp);
    EXPECT_EQ(f.Preview.PageIndex(), 0);
    // Three presses more than there are pages to move to. With last = 3 that is 6 presses but only
    // 3 changes, as a press that does not move is not reported.
    for (int i = 0; i < last + 3; ++i)
        press(Qt::Key_PageDown);
    EXPECT_EQ(f.Preview.PageIndex(), last);
    EXPECT_EQ(changes, last);
    press(Qt::Key_PageUp);
    EXPECT_EQ(f.Preview.PageIndex(), last - 1);
}

TEST(EasyPrintPreview, MagnifierClickZooms) {
    TPreviewFixture f(10);
    f.Preview.SetEditor(&f.Source);
    int changes = 0;
    f.Preview.OnChange = [&](TEasyPrintPreview*) { ++changes; };
    auto click = [&] {
        // Just inside the first page, whose corner is at (16, 16).
        const QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(f.Preview.viewport(), &press);
        QCoreApplication::sendEvent(f.Preview.viewport(), &release);
    };
    click(); // without the magnifier only the change is reported
    EXPECT_EQ(f.Preview.Scale(), 100);
    EXPECT_EQ(changes, 1);
    f.Preview.SetUseMagnifier(true);
    click();
    EXPECT_EQ(f.Preview.Scale(), 50);
    click();
    EXPECT_EQ(f.Preview.Scale(), 100);
    // Neither 50 nor 100: a click goes to 50 only from 100, and from any other scale tried here
    // back to 100.
    f.Preview.SetScale(30);
    click();
    EXPECT_EQ(f.Preview.Scale(), 100);
    // One report for each of the four clicks; neither SetScale nor SetUseMagnifier adds one.
    EXPECT_EQ(changes, 4);
}

// ---- painting and printing ----------------------------------------------------------------------

TEST(EasyPrintPreview, PaperHasNoFrame) {
    // The preview shows the sheet's frame; the printer gets the bare page.
    TPreviewFixture f(5);
    f.Preview.SetEditor(&f.Source);
    TCustomEasyEdit& copy = f.Copy();
    // The picture is exactly one page large, so its outermost pixels are the edge of the sheet.
    const QPoint size = copy.DefaultPage()->GetRealPageSize();
    for (const auto mode : {TCustomEasyEdit::pmPreview, TCustomEasyEdit::pmPrinter}) {
        QImage img(size.x(), size.y(), QImage::Format_RGB32);
        // Red is used by neither the page nor its frame, so a pixel that was not painted would
        // show.
        img.fill(Qt::red);
        copy.SetPrintMode(mode);
        copy.SetPrintedPage(0);
        QPainter p(&img);
        ASSERT_TRUE(copy.PaintPrintedPage(p));
        p.end();
        // The middle of the left edge, far below the five lines of text, so only the frame or the
        // paper can be there.
        const QColor edge = img.pixelColor(0, size.y() / 2);
        if (mode == TCustomEasyEdit::pmPreview)
            EXPECT_EQ(edge, QColor(Qt::black));
        else
            EXPECT_EQ(edge, QColor(Qt::white));
        // The page fills the picture: nothing of the background is left.
        EXPECT_EQ(img.pixelColor(size.x() - 1, size.y() - 1),
                  mode == TCustomEasyEdit::pmPreview ? QColor(Qt::black) : QColor(Qt::white));
    }
    copy.SetPrintMode(TCustomEasyEdit::pmNone);
    // Five lines make a single page, number 0, so page 5 does not exist and painting reports
    // false.
    copy.SetPrintedPage(5);
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_FALSE(copy.PaintPrintedPage(p)) << "no such page";
}

TEST(EasyPrintPreview, PrintExSendsTheRangeOfPagesForEveryCopy) {
    // Pages count from 0 and the range includes both ends. With Pages false, Min and Max are
    // ignored and the whole document goes out. An end of 99 is cut to page 4, and copies are sent
    // as whole ranges, 2 3 4 2 3 4, not page by page.
    const struct {
        int Min, Max;
        bool Pages;
        int Copies;
        std::vector<int> Sent;
    } cases[] = {
        {2, 99, true, 2, {2, 3, 4, 2, 3, 4}},
        {0, 0, false, 1, {0, 1, 2, 3, 4}},
        {-4, 1, true, 0, {0, 1}}, // at least one copy
        {3, 3, true, 1, {3}},
        {6, 9, true, 1, {}}, // past the last page: no job
    };
    // The default options are kept on purpose: they hold prDisplayProgress, without which the hook
    // would never be called.
    TPreviewFixture f(1);
    const QTemporaryDir dir;
    for (const auto& c : cases) {
        // A one-line copy comes first only to measure how many rows a page holds. The text is then
        // set to exactly five full pages, whatever the font's line height is.
        f.Source.Lines().SetText(NumberedLines(1));
        f.Preview.SetEditor(nullptr);
        f.Preview.SetEditor(&f.Source);
        const int per = f.RowsPerPage();
        f.Source.Lines().SetText(NumberedLines(5 * per));
        f.Preview.SetEditor(nullptr);
        f.Preview.SetEditor(&f.Source);
        ASSERT_EQ(f.Preview.PageCount(), 5);
        std::vector<int> sent, kinds;
        // Kind 0 reports the start of the job, 2 a page about to be sent and 1 the end. Count is
        // the number of pages in the document, not in the range, so it is 5 in each case.
        // Returning true lets the job go on.
        SetEasyPrintProgressHook([&](TEasyPrintPreview* Sender, int Kind, int Page, int Count) {
            EXPECT_EQ(Sender, &f.Preview);
            EXPECT_EQ(Count, 5);
            kinds.push_back(Kind);
            if (Kind == 2)
                sent.push_back(Page);
            return true;
        });
        const QString file = PrintToPdf(f.Preview, dir.filePath(QStringLiteral("out.pdf")));
        // Removes the file of the case before, so that finding it afterwards proves that this job
        // wrote it.
        QFile::remove(file);
        // True even for the range past the last page: having nothing to send is not a failure.
        EXPECT_TRUE(f.Preview.PrintEx(c.Min, c.Max, c.Pages, c.Copies));
        EXPECT_EQ(sent, c.Sent) << c.Min << ".." << c.Max;
        if (!c.Sent.empty()) {
            EXPECT_EQ(kinds.front(), 0);
            EXPECT_EQ(kinds.back(), 1);
            EXPECT_TRUE(QFile::exists(file));
        }
        EXPECT_EQ(f.Copy().PrintMode(), TCustomEasyEdit::pmNone);
    }
}

TEST(EasyPrintPreview, ProgressStopsOnlyWithDisplayProgress) {
    const QTemporaryDir dir;
    for (const bool progress : {true, false}) {
        TPreviewFixture f(1, progress ? TEasyPrintOptions(prDisplayProgress)
                                      : TEasyPrintOptions(prWrapLines));
        f.Source.Lines().SetText(NumberedLines(400));
        f.Preview.SetEditor(&f.Source);
        ASSERT_GE(f.Preview.PageCount(), 3);
        int reports = 0;
        SetEasyPrintProgressHook([&](TEasyPrintPreview*, int Kind, int Page, int) {
            ++reports;
            return !(Kind == 2 && Page == 1); // stop before the second page
        });
        PrintToPdf(f.Preview, dir.filePath(QStringLiteral("stop.pdf")));
        // A job stopped by the hook still counts as success; false is kept for a printer that
        // cannot start.
        EXPECT_TRUE(f.Preview.Print());
        // The end is reported even after a stop. The text has at least three pages, so an
        // unstopped job would give five reports or more. Without the option the hook is not asked,
        // and nothing can stop the job.
        EXPECT_EQ(reports, progress ? 4 : 0); // start, page 0, page 1 (no), end
    }
}

// After any failure the hidden copy is neither left marked as printing nor with its canvas
// locked: a printer that cannot start, and errors thrown while the pages are drawn.
TEST(EasyPrintPreview, FailuresLeaveTheCopyAsItWas) {
    const QTemporaryDir dir;
    TPreviewFixture f(300);
    f.Preview.SetEditor(&f.Source);
    // Held through the whole test, which works because the editor is not set again and the copy
    // stays the same object.
    TCustomEasyEdit& copy = f.Copy();
    auto expectRestored = [&](const char* What) {
        EXPECT_EQ(copy.PrintMode(), TCustomEasyEdit::pmNone) << What;
        EXPECT_FALSE(copy.CanvasLocked()) << What;
    };
    // The printer cannot start the job: a folder that does not exist.
    PrintToPdf(f.Preview, dir.filePath(QStringLiteral("missing/out.pdf")));
    EXPECT_FALSE(f.Preview.Print());
    expectRestored("no job");

    // An error out of the progress report on the second page.
    const QString file = PrintToPdf(f.Preview, dir.filePath(QStringLiteral("thrown.pdf")));
    SetEasyPrintProgressHook([](TEasyPrintPreview*, int Kind, int Page, int) -> bool {
        if (Kind == 2 && Page == 1)
            throw std::runtime_error("report failed");
        return true;
    });
    EXPECT_THROW(f.Preview.Print(), std::runtime_error);
    expectRestored("report");
    // The job was ended all the same: the file is a whole document.
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF ends with this marker, written when the document is closed. Trimming removes a line
    // end after it.
    EXPECT_TRUE(pdf.readAll().trimmed().endsWith("%%EOF"));
    // Removed so that the next errors can only come from the drawing.
    SetEasyPrintProgressHook({});

    // An error out of the drawing of a page, while printing and in the preview.
    int draws = 0;
    copy.OnCustomDraw = [&](TCustomEasyEdit*, QPainter&, const QRect&, int, int, QStringView,
                            TEasyDrawStates, bool&) {
        // The third call and not the first, so the error arrives when the drawing is under way,
        // with the print mode set.
        if (++draws == 3)
            throw std::runtime_error("draw failed");
    };
    EXPECT_THROW(f.Preview.Print(), std::runtime_error);
    expectRestored("printing");
    // Counts from the start again; otherwise the third call would be past and the preview would
    // paint without an error.
    draws = 0;
    QImage img(f.Preview.viewport()->size(), QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_THROW(f.Preview.PaintVisiblePages(p), std::runtime_error);
    expectRestored("preview");
    copy.OnCustomDraw = nullptr;
    // And the next job runs as if nothing had happened.
    EXPECT_TRUE(f.Preview.Print());
    expectRestored("after");
}

TEST(EasyPrintPreview, PreviewPaintsTheGridOnTheBorderColour) {
    TPreviewFixture f(2000);
    f.Preview.SetEditor(&f.Source);
    f.Preview.resize(600, 400);
    // 794 * 20 / 100 = 158 and 1123 * 20 / 100 = 224, both cut. Three columns need 16 + 3 * 158 +
    // 2 * 8 + 16 = 522 pixels, which fits the width of 600.
    f.Preview.SetScale(20); // 158 x 224
    f.Preview.SetColumns(3);
    const QSize client = f.Preview.viewport()->size();
    QImage img(client, QImage::Format_RGB32);
    img.fill(Qt::red);
    QPainter p(&img);
    f.Preview.PaintVisiblePages(p);
    p.end();
    // Worked out with the copy's palette, so the expected colour follows the one the copy would
    // use.
    const QRgb border = EasyToQColor(f.Copy().BorderColor(), &f.Copy().palette()).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    EXPECT_EQ(img.pixel(5, 5), border);
    // Inside the first and the third page the paper shows; between them the border.
    EXPECT_EQ(img.pixel(16 + 5, 16 + 3), white);
    // The first page covers x from 16 to 173 and the second starts at 182, so x = 178 lies in the
    // gap.
    EXPECT_EQ(img.pixel(16 + 158 + 4, 100), border);
    EXPECT_EQ(img.pixel(16 + 2 * (158 + 8) + 5, 16 + 3), white);
    // The third page starts at 348 and ends at 505, so x = 519 is to the right of the grid.
    EXPECT_EQ(img.pixel(16 + 3 * (158 + 8) + 5, 100), border);
}

TEST(EasyPrintPreview, LockedCanvasPaintsNothingOnTheScreen) {
    TSettingsScope scope;
    TEasyEdit edit;
    edit.resize(300, 200);
    edit.Lines().SetText(NumberedLines(20));
    edit.LockCanvas();
    edit.LockCanvas();
    edit.UnlockCanvas(); // locks nest
    // A value no painting would leave, so an unchanged -1 proves that the paint did nothing. Two
    // locks and one unlock still leave the canvas locked.
    edit.LastPaintRows = -1;
    // Draws the widget into a picture at once, so no event loop is needed.
    edit.grab();
    EXPECT_EQ(edit.LastPaintRows, -1);
    edit.UnlockCanvas();
    EXPECT_FALSE(edit.CanvasLocked());
    edit.grab();
    EXPECT_GT(edit.LastPaintRows, 0);
}

TEST(EasyPrintPreview, WheelScrollsByWholeNotches) {
    TPreviewFixture f(300);
    f.Preview.SetEditor(&f.Source);
    f.Preview.resize(300, 300);
    f.Preview.SetScale(100);
    QScrollBar* bar = f.Preview.verticalScrollBar();
    // The range must be longer than the largest scroll below, or the bar would stop at its end and
    // the sums would not come out.
    ASSERT_GT(bar->maximum(), 200);
    // Qt reports a wheel turn in eighths of a degree, 120 for a usual notch; a negative value
    // scrolls down.
    auto turn = [&](int Delta) {
        QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.Preview.viewport(), &e);
    };
    const int lines = std::max(QApplication::wheelScrollLines(), 1);
    turn(-60); // half a notch: nothing yet
    EXPECT_EQ(bar->value(), 0);
    turn(-60);
    // The two halves add up to one notch, so the first was kept and not lost. A line is 8 pixels:
    // with 3 lines a notch the bar goes to 24, then to 72 after two more notches, and back to 48
    // after one the other way.
    EXPECT_EQ(bar->value(), lines * 8);
    turn(-240);
    EXPECT_EQ(bar->value(), 3 * lines * 8);
    turn(120);
    EXPECT_EQ(bar->value(), 2 * lines * 8);
}
