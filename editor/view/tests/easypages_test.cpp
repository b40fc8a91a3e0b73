// Pages of the editor control: paper and margins, how the text is split into pages (in the
// page-layout and page-breaks views, with folds and word wrap), that the layout reaches only
// as far as the view asks, the header and footer texts, and the view's mapping and painting
// over laid-out pages.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyruler.h"
#include "foldtesting.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QScrollBar>
#include <QTime>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <tuple>
#include <vector>

namespace {

// "l0" .. "l<N-1>", one a line.
QString NumberedLines(int N) {
    QStringList l;
    for (int i = 0; i < N; ++i)
        l << QStringLiteral("l%1").arg(i);
    return l.join(u'\n');
}

struct TPagesFixture {
    TEasyEdit Edit;
    explicit TPagesFixture(const QString& Text, QSize Size = QSize(640, 400)) {
        Edit.resize(Size);
        Edit.SetScrollBars(ssBoth);
        Edit.Lines().SetText(Text);
        // No gutter: the text starts at the page's left margin.
        TEasyEditorOptions o = Edit.Options();
        o.Exclude(eoPaintGutter);
        Edit.SetOptions(o);
    }
    int Lh() { return Edit.Painter().GetDefaultLineHeight(); }
    TEasyPages& Pages() { return Edit.PageList(); }
    // The default page holds Rows whole rows and Spare pixels more.
    void SetRowsPerPage(int Rows, int Spare = 3) {
        TEasyPage* p = Edit.DefaultPage();
        p->BeginUpdate();
        p->SetPageHeight(100);
        p->SetTopIndent(20);
        p->SetBottomIndent(p->GetRealPageSize().y() - 20 - Rows * Lh() - Spare);
        p->EndUpdate();
    }
    // Every page laid out: (first line, first char, last line, last char) of each.
    std::vector<std::tuple<int, int, int, int>> Ranges() {
        Pages().LayOutTo(INT_MAX / 2);
        std::vector<std::tuple<int, int, int, int>> r;
        for (int i = 0; i < Pages().ChangedPageIndex(); ++i) {
            const TEasyPage& p = *Pages().Items(i);
            r.emplace_back(p.StartLine(), p.StartChar(), p.EndLine(), p.EndChar());
        }
        return r;
    }
};

constexpr int M = INT_MAX;
using TRanges = std::vector<std::tuple<int, int, int, int>>;

} // namespace

TEST(EasyPageSettings, PaperMarginsAndPixels) {
    TPagesFixture f(QStringLiteral("a"));
    TEasyPage* p = f.Edit.DefaultPage();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PageSize(), psLetter);
    EXPECT_EQ(QSize(p->PageWidth(), p->PageHeight()), QSize(216, 279));
    EXPECT_EQ(p->LeftIndent(), 24);
    EXPECT_EQ(p->BottomIndent(), 24);
    EXPECT_EQ(p->LeftGutterWidth(), 64);
    EXPECT_EQ(p->TopGutterHeight(), 24);
    EXPECT_EQ(p->Footer().CenterText(), QStringLiteral("page [page] of [pages]"));
    EXPECT_EQ(p->Header().RightText(), QStringLiteral("[date]"));

    p->SetPageSize(psA4);
    p->SetPageWidth(200); // a width of its own is no named size
    EXPECT_EQ(p->PageSize(), psOther);
    EXPECT_EQ(p->PageWidth(), 200);
    p->SetPageSize(psA4);
    EXPECT_EQ(QSize(p->PageWidth(), p->PageHeight()), QSize(210, 297));

    // Millimetres to pixels at 96 dots per inch, rounded; landscape turns the page.
    EXPECT_EQ(EasyMillimetresToPixels(210, 96), 794);
    EXPECT_EQ(EasyMillimetresToPixels(297, 96), 1123);
    EXPECT_EQ(EasyMillimetresToPixels(0, 96), 0);
    TEasyPages pages(nullptr, 96);
    TEasyPage* q = pages.Items(0);
    q->SetPageSize(psA4);
    EXPECT_EQ(q->GetRealPageSize(), QPoint(794, 1123));
    q->SetOrientation(pgLandscape);
    EXPECT_EQ(q->GetRealPageSize(), QPoint(1123, 794));

    // Nothing below 0.
    q->SetLeftIndent(-5);
    q->SetPageHeight(-1);
    EXPECT_EQ(q->LeftIndent(), 0);
    EXPECT_EQ(q->PageHeight(), 0);

    // Pages added later copy the first one, header and footer included.
    q->Header().SetLeftText(QStringLiteral("left"));
    TEasyPage* r = pages.Add();
    EXPECT_EQ(r->PageWidth(), q->PageWidth());
    EXPECT_EQ(r->Orientation(), pgLandscape);
    EXPECT_EQ(r->Header().LeftText(), QStringLiteral("left"));
}

TEST(EasyPageMacros, ExpandsKnownNamesInAnyCaseOnce) {
    TEasyPageMacroValues v;
    v.Page = 2;
    v.Pages = 5;
    v.Date = QStringLiteral("D");
    v.Time = QStringLiteral("T");
    v.UserName = QStringLiteral("[page]"); // a value is never expanded again
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"page [page] of [pages]", "page 2 of 5"},
        {"[PAGE]/[Pages] [foo]", "2/5 [foo]"},
        {"[date] [time] [UserName]", "D T [page]"},
        {"[[page]]", "[2]"},
        {"x[page]y[page]", "x2y2"},
        {"[] [page [pa ge] page]", "[] [page [pa ge] page]"},
        {"[page_2] [x1]", "[page_2] [x1]"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EasyExpandPageMacros(QString::fromLatin1(c.In), v), QString::fromLatin1(c.Out))
            << c.In;
}

TEST(EasyPageMacros, PageValuesComeFromTheLayoutTheLocaleAndTheUser) {
    TPagesFixture f(NumberedLines(40));
    f.SetRowsPerPage(8);
    f.Edit.SetPageType(ptPageLayout);
    f.Pages().LayOutTo(INT_MAX / 2);
    ASSERT_EQ(f.Pages().Count(), 5);
    EXPECT_EQ(f.Pages().Items(1)->ExpandMacros(QStringLiteral("[PAGE] of [pages], [foo]")),
              QStringLiteral("2 of 5, [foo]"));

    // The date and time in the locale's short forms (read twice: a minute may turn).
    const QLocale locale;
    const QString before = locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u' ' +
                           locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    const QString got = f.Pages().Items(0)->ExpandMacros(QStringLiteral("[date] [time]"));
    const QString after = locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u' ' +
                          locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    EXPECT_TRUE(got == before || got == after) << got.toStdString();

    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(EasyUserName(), QString::fromLocal8Bit(pw->pw_name));
    EXPECT_EQ(f.Pages().Items(0)->ExpandMacros(QStringLiteral("by [username]")),
              QStringLiteral("by ") + EasyUserName());
}

TEST(EasyPageHeader, BandTextsKeepTheirRoomAndNeverOverlap) {
    const int W = 300;
    const struct {
        const char* Name;
        int L, C, R;
        bool ShortL, ShortC, ShortR;
    } cases[] = {
        {"three short texts", 50, 50, 50, false, false, false},
        {"three texts each wider than a third", 120, 120, 120, true, true, true},
        {"a long centre between short sides", 20, 290, 30, false, true, false},
        {"two long sides", 200, 0, 200, true, false, true},
        {"a long right text beside a short left one", 20, 0, 280, false, false, true},
        {"a left text alone", 400, 0, 0, true, false, false},
        {"a right text alone that fits", 0, 0, 296, false, false, false},
        {"a centre text alone", 0, 400, 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TEasyBandLayout b = EasyLayOutBand(W, c.L, c.C, c.R);
        EXPECT_EQ(b.Left.Width < c.L, c.ShortL);
        EXPECT_EQ(b.Center.Width < c.C, c.ShortC);
        EXPECT_EQ(b.Right.Width < c.R, c.ShortR);
        // Each text inside the band, left before centre before right.
        std::vector<TEasyBandText> shown;
        for (const TEasyBandText& t : {b.Left, b.Center, b.Right})
            if (t.Width > 0) {
                EXPECT_GE(t.X, 0);
                EXPECT_LE(t.X + t.Width, W);
                shown.push_back(t);
            }
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_LE(shown[i - 1].X + shown[i - 1].Width, shown[i].X) << i;
        if (c.L > 0) {
            EXPECT_EQ(b.Left.X, 2);
        }
        if (c.R > 0) {
            EXPECT_EQ(b.Right.X + b.Right.Width, W - 2);
        }
        if (c.C > 0) {
            EXPECT_LE(std::abs(2 * b.Center.X + b.Center.Width - W), 1);
        }
    }
}

TEST(EasyPageLayout, SplitsTheTextIntoPagesOfWholeRows) {
    const QString longLine = QString(60, u'x'); // six rows of ten with word wrap
    const struct {
        const char* Name;
        QString Text;
        int Rows;
        bool Wrap;
        int FoldFirst, FoldLast; // -1: no fold
        TRanges Expected;
    } cases[] = {
        {"three pages, the last one short",
         NumberedLines(10),
         4,
         false,
         -1,
         -1,
         {{0, 0, 3, M}, {4, 0, 7, M}, {8, 0, 9, M}}},
        {"full pages, no empty page after them",
         NumberedLines(8),
         4,
         false,
         -1,
         -1,
         {{0, 0, 3, M}, {4, 0, 7, M}}},
        {"one line", QStringLiteral("only"), 4, false, -1, -1, {{0, 0, 0, M}}},
        {"empty document", QString(), 4, false, -1, -1, {{0, 0, 0, M}}},
        {"a page smaller than a row still takes one",
         NumberedLines(3),
         0,
         false,
         -1,
         -1,
         {{0, 0, 0, M}, {1, 0, 1, M}, {2, 0, 2, M}}},
        {"folded lines take no row",
         NumberedLines(10),
         4,
         false,
         2,
         4,
         {{0, 0, 6, M}, {7, 0, 9, M}}},
        {"folded lines at the end belong to the last page",
         NumberedLines(6),
         4,
         false,
         4,
         5,
         {{0, 0, 5, M}}},
        {"a line taller than a page goes on on the next",
         QStringLiteral("a\n") + longLine + QStringLiteral("\nb"),
         4,
         true,
         -1,
         -1,
         {{0, 0, 1, 29}, {1, 30, 2, M}}},
        {"a wrapped line ending a page exactly",
         QStringLiteral("a\nb\n") + longLine,
         4,
         true,
         -1,
         -1,
         {{0, 0, 2, 19}, {2, 20, 2, M}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPagesFixture f(c.Text);
        if (c.Wrap) {
            TEasyEditorOptions o = f.Edit.Options();
            o.Include(eoBreakWordsAtMargin);
            f.Edit.SetOptions(o);
            f.Edit.Margin().SetPosition(10);
            f.Edit.SetWordWrap(true);
        }
        if (c.FoldFirst >= 0)
            FoldLines(f.Edit, c.FoldFirst, c.FoldLast);
        if (c.Rows > 0) {
            f.SetRowsPerPage(c.Rows);
        } else { // the margins leave less than a row
            TEasyPage* p = f.Edit.DefaultPage();
            p->SetPageHeight(20);
            p->SetTopIndent(p->GetRealPageSize().y() / 2);
            p->SetBottomIndent(p->GetRealPageSize().y() / 2);
        }
        for (TEasyPageType type : {ptPageLayout, ptPageBreaks}) {
            f.Edit.SetPageType(type);
            EXPECT_EQ(f.Ranges(), c.Expected) << type;
            EXPECT_TRUE(f.Pages().LaidOutToEnd());
            EXPECT_EQ(f.Pages().Count(), int(c.Expected.size()));
            EXPECT_EQ(f.Pages().PageCount(), int(c.Expected.size()));
            EXPECT_EQ(int(f.Edit.Pages().size()), int(c.Expected.size()));
        }
    }
}

TEST(EasyPageLayout, PagesStackWithGapsOrAsRows) {
    TPagesFixture f(NumberedLines(10));
    const int lh = f.Lh();
    f.SetRowsPerPage(4);
    TEasyPage* d = f.Edit.DefaultPage();
    const int h = d->GetRealPageSize().y();
    f.Edit.SetPageType(ptPageLayout);
    f.Pages().LayOutTo(INT_MAX / 2);
    ASSERT_EQ(f.Pages().Count(), 3);
    // Sheets a gap apart, each the paper's height; the first one below the gap above it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Pages().Items(i)->OuterTop(), 24 + i * (h + 24)) << i;
        EXPECT_EQ(f.Pages().Items(i)->OuterHeight(), h) << i;
    }
    // The control measures from them: the second page's first row is below its top margin.
    const TEasyPageArea& a = f.Edit.Pages()[1];
    EXPECT_EQ(a.Rect, QRect(64, 24 + h + 24, d->GetRealPageSize().x(), h));
    EXPECT_EQ(f.Edit.TextToPixelPoint(QPoint(0, 4)),
              QPoint(64 + 24 + f.Edit.GetTextLeft(), 24 + h + 24 + 20));
    // The page-breaks view: one column of rows, each page as high as its rows.
    f.Edit.SetPageType(ptPageBreaks);
    f.Pages().LayOutTo(INT_MAX / 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Pages().Items(i)->OuterTop(), i * 4 * lh) << i;
        EXPECT_EQ(f.Pages().Items(i)->OuterHeight(), (i < 2 ? 4 : 2) * lh) << i;
    }
    // Its text rectangle is the paper's width less both margins, the window's when scrolled.
    const QRect whole = f.Pages().Items(0)->TextRect(false, false);
    EXPECT_EQ(whole.width(), d->GetRealPageSize().x() - 48);
    EXPECT_EQ(f.Pages().Items(0)->PageRect().right() + 1, f.Edit.GetTextRight());
}

TEST(EasyPageLayout, LookupsFindThePageOfATextPointOrAPixelRow) {
    TPagesFixture f(NumberedLines(10));
    f.SetRowsPerPage(4);
    f.Edit.SetPageType(ptPageLayout);
    TEasyPages& pages = f.Pages();
    const int h = f.Edit.DefaultPage()->GetRealPageSize().y();
    EXPECT_EQ(pages.GetPageIndexAt(QPoint(0, 0), true), -1); // always the first page's
    const struct {
        QPoint At;
        bool Text;
        int Page;
    } cases[] = {
        {{1, 3}, true, 0},
        {{0, 4}, true, 1},
        {{5, 9}, true, 2},
        {{0, 500}, true, 2},
        {{-3, -3}, true, -1},
        {{0, 10}, false, 0},
        {{0, 24 + h - 1}, false, 0},
        {{0, 24 + h}, false, 1}, // the gap above a page is its
        {{0, 24 + h + 23}, false, 1},
        {{0, 1000000}, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pages.GetPageIndexAt(c.At, c.Text), c.Page)
            << c.At.x() << "," << c.At.y() << (c.Text ? " text" : " pixel");
}

TEST(EasyPageLayout, LaysOutOnlyWhatTheViewReaches) {
    // 100000 lines, 20 rows a page: 5000 pages, of which a window shows one or two.
    TPagesFixture f(NumberedLines(100000), QSize(640, 400));
    f.SetRowsPerPage(20);
    f.Edit.SetPageType(ptPageLayout);
    TEasyPages& pages = f.Pages();
    QImage img(f.Edit.viewport()->size(), QImage::Format_RGB32);
    f.Edit.viewport()->render(&img);
    EXPECT_LE(pages.PagesLaidOut, 3);
    EXPECT_FALSE(pages.LaidOutToEnd());
    // The rest is estimated from the rows still to come: without word wrap, exactly.
    const int h = f.Edit.DefaultPage()->GetRealPageSize().y();
    EXPECT_EQ(pages.PageCount(), 5000);
    EXPECT_EQ(pages.ScrollHeight(), 24 + 5000 * (h + 24));
    f.Edit.UpdateScrollBars();
    EXPECT_EQ(f.Edit.verticalScrollBar()->maximum(),
              pages.ScrollHeight() - f.Edit.viewport()->height());
    // A pixel offset far beyond the row count is a place in the pages.
    f.Edit.SetWindowLine(100 * (h + 24));
    EXPECT_EQ(f.Edit.WindowLine(), 100 * (h + 24));

    // The caret far down: the pages up to it, none after.
    const qint64 before = pages.PagesLaidOut;
    f.Edit.SetCurrentPosition(QPoint(0, 50010));
    const int y = f.Edit.TextToPixelPoint(QPoint(0, 50010)).y();
    EXPECT_EQ(pages.ChangedPageIndex(), 2501);
    EXPECT_LE(pages.PagesLaidOut - before, 2501);
    const TEasyPageArea& a = f.Edit.Pages()[2500];
    EXPECT_EQ(a.StartLine, 50000);
    EXPECT_EQ(y, a.Rect.y() + 20 + 10 * f.Lh() - f.Edit.WindowLine());
    EXPECT_TRUE(f.Edit.CaretLineVisible());

    // An edit far below the window, made in another view of the document, lays out nothing
    // here.
    f.Edit.SetWindowLine(0);
    f.Edit.Lines().SetText(NumberedLines(100000));
    f.Edit.viewport()->render(&img);
    TEasyEdit other;
    other.SetEditSource(f.Edit.EditSource());
    other.SetCurrentPosition(QPoint(0, 90000));
    const qint64 top = pages.PagesLaidOut;
    other.Lines().Insert(90000, QStringLiteral("far"));
    other.Lines().Delete(90000);
    EXPECT_EQ(pages.PagesLaidOut, top);
    EXPECT_LE(pages.ChangedPageIndex(), 3);
    other.SetEditSource(nullptr);
    f.Edit.SetCurrentPosition(QPoint(0, 0));

    // An edit near the top makes the pages from its page on stale; painting the top again
    // lays out only what shows.
    f.Edit.Lines().Insert(30, QStringLiteral("new"));
    EXPECT_LE(pages.ChangedPageIndex(), 2); // the pages the repaint of the edit measures
    const qint64 mark = pages.PagesLaidOut;
    f.Edit.viewport()->render(&img);
    EXPECT_LE(pages.PagesLaidOut - mark, 3);
    EXPECT_EQ(pages.PageCount(), 5001);
    // The last line is now on the 5001st page.
    EXPECT_EQ(pages.GetPageIndexAt(QPoint(0, 100000), true), 5000);
    EXPECT_TRUE(pages.LaidOutToEnd());
}

TEST(EasyPageLayout, ShorterTextDropsItsSurplusPages) {
    TPagesFixture f(NumberedLines(40));
    f.SetRowsPerPage(8);
    f.Edit.SetPageType(ptPageLayout);
    f.Pages().LayOutTo(INT_MAX / 2);
    ASSERT_EQ(f.Pages().Count(), 5);
    f.Edit.Lines().SetText(NumberedLines(12));
    EXPECT_EQ(f.Ranges(), (TRanges{{0, 0, 7, M}, {8, 0, 11, M}}));
    EXPECT_EQ(f.Pages().Count(), 2);
    EXPECT_EQ(f.Edit.Pages().size(), 2u);
    // A margin of the default page goes to the pages that shared it; a page with a margin of
    // its own keeps it: the second page loses four rows at the top and gains two below.
    f.Pages().Items(1)->SetBottomIndent(f.Pages().Items(1)->BottomIndent() - 2 * f.Lh());
    f.Edit.DefaultPage()->SetTopIndent(20 + 4 * f.Lh());
    EXPECT_EQ(f.Ranges(), (TRanges{{0, 0, 3, M}, {4, 0, 9, M}, {10, 0, 11, M}}));
    // Pages added for a longer text copy the default page.
    f.Edit.Lines().SetText(NumberedLines(20));
    EXPECT_EQ(
        f.Ranges(),
        (TRanges{{0, 0, 3, M}, {4, 0, 9, M}, {10, 0, 13, M}, {14, 0, 17, M}, {18, 0, 19, M}}));
}

TEST(EasyPageView, PaintsRowsOnlyInsideThePagesText) {
    TPagesFixture f(NumberedLines(30), QSize(700, 900));
    f.SetRowsPerPage(5, f.Lh() / 2); // half a row spare: no row may show in it
    f.Edit.SetPageType(ptPageLayout);
    QImage img(f.Edit.viewport()->size(), QImage::Format_RGB32);
    f.Pages().LayOutTo(1000);
    ASSERT_GE(f.Edit.Pages().size(), 2u);
    // Down to the second page's bottom: five rows each, none of the next page's text.
    f.Edit.viewport()->render(&img, QPoint(),
                              QRegion(0, 0, img.width(), f.Edit.Pages()[1].Rect.bottom() + 1));
    ASSERT_EQ(f.Edit.PageRecords().size(), 2u);
    EXPECT_EQ(f.Edit.LastPaintRows, 10);
    EXPECT_EQ(f.Edit.PageRecords()[1].StartLine, 5);

    // A wrapped line going on on the next page: its rows stop at the page's last one, above
    // the bottom margin and the footer.
    f.Edit.Lines().SetText(QStringLiteral("a\n") + QString(60, u'x'));
    TEasyEditorOptions o = f.Edit.Options();
    o.Include(eoBreakWordsAtMargin);
    f.Edit.SetOptions(o);
    f.Edit.Margin().SetPosition(10);
    f.Edit.SetWordWrap(true);
    f.Pages().LayOutTo(1000);
    ASSERT_EQ(f.Pages().Items(0)->EndChar(), 39);
    f.Edit.viewport()->render(&img, QPoint(),
                              QRegion(0, 0, img.width(), f.Edit.Pages()[0].Rect.bottom() + 1));
    EXPECT_EQ(f.Edit.LastPaintRows, 5);
    f.Edit.Lines().SetText(NumberedLines(30));
    f.Edit.SetWordWrap(false);

    // A click in a page's footer names its last row, not the next page's text.
    const TEasyPageArea& a = f.Edit.Pages()[0];
    const int x = f.Edit.GetTextLeft() + a.TextLeft + a.LeftIndent + 1;
    EXPECT_EQ(f.Edit.PixelToTextPoint(QPoint(x, a.Rect.bottom() - 2)).y(), 4);
    EXPECT_EQ(f.Edit.PixelToTextPoint(QPoint(x, a.Rect.y() + 20 + 5 * f.Lh() + 1)).y(), 4);
}

TEST(EasyPageView, RulerMarginOfASelectionChangesItsPagesOnly) {
    TPagesFixture f(NumberedLines(50));
    f.SetRowsPerPage(8);
    f.Edit.SetPageType(ptPageLayout);
    TEasyEditorRulerOptions ro;
    ro.Include(roHorzRuler);
    f.Edit.Ruler().SetOptions(ro);
    TEasyRuler* ruler = f.Edit.Ruler().HorzRuler();
    ASSERT_NE(ruler, nullptr);
    // Lines 10 .. 30: pages 2 to 4 (1-based).
    f.Edit.SetSelection(QRect(QPoint(0, 10), QPoint(1, 30)), slStream);
    TEasyRulerIndentation* left = ruler->Indentations().Items(0);
    left->SetIndent(f.Edit.GutterWidth(true) + 50);
    f.Edit.RulerIndentChanged(ruler, left);
    f.Pages().LayOutTo(INT_MAX / 2);
    ASSERT_EQ(f.Pages().Count(), 7);
    for (int i = 0; i < f.Pages().Count(); ++i)
        EXPECT_EQ(f.Pages().Items(i)->LeftIndent(), i >= 1 && i <= 3 ? 50 : 24) << i;
    EXPECT_EQ(f.Edit.Pages()[2].LeftIndent, 50);

    // The vertical ruler's lower margin on the last two pages: the first of them now holds
    // the rest of the text, and the last page goes.
    ro.Include(roVertRuler);
    f.Edit.Ruler().SetOptions(ro);
    TEasyRuler* vert = f.Edit.Ruler().VertRuler();
    ASSERT_NE(vert, nullptr);
    f.Edit.SetSelection(QRect(QPoint(0, 40), QPoint(1, 49)), slStream);
    TEasyRulerIndentation* bottom = vert->Indentations().Items(1);
    bottom->SetIndent(0);
    f.Edit.RulerIndentChanged(vert, bottom);
    EXPECT_EQ(f.Ranges().back(), std::make_tuple(40, 0, 49, M));
    EXPECT_EQ(f.Pages().Count(), 6);
    EXPECT_EQ(f.Pages().Items(5)->BottomIndent(), 0);
    EXPECT_NE(f.Pages().Items(4)->BottomIndent(), 0);
}

TEST(EasyPageView, WordWrapFollowsThePagesTextWidth) {
    TPagesFixture f(QString(200, u'x') + QStringLiteral("\nend"));
    f.SetRowsPerPage(8);
    f.Edit.SetWordWrap(true);
    f.Edit.SetPageType(ptPageLayout);
    const int cw = f.Edit.Painter().GetDefaultCharWidth();
    auto rowLength = [&] { return f.Edit.WrapList()[0].EndChar - f.Edit.WrapList()[0].StartChar; };
    EXPECT_EQ(rowLength(), f.Pages().DefaultTextWidth() / cw);
    // A narrower page wraps again and lays the pages out again.
    f.Edit.DefaultPage()->SetRightIndent(f.Edit.DefaultPage()->RightIndent() + 10 * cw);
    EXPECT_EQ(rowLength(), f.Pages().DefaultTextWidth() / cw);
    const int rows = (200 + rowLength() - 1) / rowLength();
    f.Pages().LayOutTo(INT_MAX / 2);
    EXPECT_EQ(f.Pages().Items(0)->EndRow(), std::min(rows, 7)); // the line's rows, then "end"

    // Scrolled down the pages, a new wrap width keeps the window's pixel offset.
    f.Edit.Lines().SetText(NumberedLines(200));
    const int y = 3 * f.Edit.DefaultPage()->GetRealPageSize().y();
    f.Edit.SetWindowLine(y);
    ASSERT_EQ(f.Edit.WindowLine(), y);
    f.Edit.DefaultPage()->SetRightIndent(f.Edit.DefaultPage()->RightIndent() + 2 * cw);
    EXPECT_EQ(f.Edit.WindowLine(), y);
}

TEST(EasyPageView, WrappedPagesCostWhatTheWindowShows) {
    TPagesFixture f(NumberedLines(100000));
    f.SetRowsPerPage(20);
    f.Edit.SetWordWrap(true);
    f.Edit.SetPageType(ptPageLayout);
    QImage img(f.Edit.viewport()->size(), QImage::Format_RGB32);
    f.Edit.viewport()->render(&img);
    // Scrolled well down, the paint and the page count wrap only the lines above the window
    // and the look-ahead; the count is estimated, not wrapped for.
    f.Edit.SetWindowLine(f.Edit.DefaultPage()->GetRealPageSize().y() * 10);
    f.Edit.viewport()->render(&img);
    EXPECT_EQ(f.Pages().PageCount(), 5000);
    EXPECT_LT(f.Edit.WrapList().Count(), 2000);
    EXPECT_FALSE(f.Pages().LaidOutToEnd());
}

TEST(EasyPageView, PageBreaksShowADottedLineWhereAPageEnds) {
    TPagesFixture f(NumberedLines(8), QSize(400, 300));
    f.SetRowsPerPage(3);
    f.Edit.SetPageType(ptPageBreaks);
    const int lh = f.Lh();
    const QImage img = f.Edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Dark pixels along a row right of the text.
    auto dark = [&](int Y) {
        int n = 0;
        for (int x = 200; x < 300; ++x)
            n += qGray(img.pixel(x, Y)) < 80;
        return n;
    };
    EXPECT_GT(dark(3 * lh - 1), 20); // after the first page
    EXPECT_LT(dark(3 * lh - 1), 80); // dotted, not solid
    EXPECT_GT(dark(6 * lh - 1), 20);
    EXPECT_EQ(dark(8 * lh - 1), 0); // none after the last page
    EXPECT_EQ(dark(2 * lh - 1), 0);
}
