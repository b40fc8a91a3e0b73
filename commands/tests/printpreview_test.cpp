// The print preview window over real document windows: paging with First and Last enabled as the
// page allows, the zoom list's fit modes and percentages under a resize, the zoom by clicks, the
// printer's paper in whole millimetres, a failing printer, and printing from the window into a
// PDF file read back with pdfinfo.
#include "commands/filecommands.h"
#include "commands/printpreview.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

class PrintPreviewTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FileCommandHooks() = {};
    }
    void TearDown() override {
        FileCommandHooks() = {};
        UserPrompts() = {};
        DocumentTest::TearDown();
    }
    TChildForm* OpenLines(const QString& Name, int Lines) {
        QString text;
        for (int i = 0; i < Lines; ++i)
            text += QStringLiteral("echo %1;\n").arg(i);
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/") + Name), text);
        f->Editor()->SetColor(EasyRgb(255, 255, 255));
        return f;
    }
    // File > Print Preview, Inspect run on the window as it is shown.
    void ShowPreview(const std::function<void(TPrintPreviewWindow&)>& Inspect) {
        bool shown = false;
        UserPrompts().Exec = [&](QDialog& Dialog) {
            auto* w = qobject_cast<TPrintPreviewWindow*>(&Dialog);
            EXPECT_TRUE(w);
            if (w) {
                shown = true;
                Dialog.show();
                QApplication::processEvents();
                Inspect(*w);
            }
            return int(QDialog::Rejected);
        };
        ShowPrintPreview();
        EXPECT_TRUE(shown);
    }
};

// One page: First and Last are greyed, Previous and Next stay on page 0. Several: Last goes to
// the end and greys itself, First comes back; the status panel counts from 1.
TEST_F(PrintPreviewTest, PagingEnablesFirstAndLastAsThePageAllows) {
    OpenLines(QStringLiteral("short.php"), 3);
    ShowPreview([](TPrintPreviewWindow& W) {
        EXPECT_EQ(W.Preview()->PageCount(), 1);
        EXPECT_FALSE(W.FirstCmd->isEnabled());
        EXPECT_FALSE(W.LastCmd->isEnabled());
        W.PrevCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), 0);
        W.NextCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), 0);
        EXPECT_EQ(W.PagePanel->text(), QStringLiteral(" Page: 1"));
        // No printer chosen: the print command's hints as they are.
        EXPECT_EQ(W.PrintCmd->toolTip(), QStringLiteral("Print"));
        // The long hint of the command under the mouse in the second panel.
        auto* bar = W.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        QWidget* next = bar->widgetForAction(W.NextCmd);
        QTest::mouseMove(next, next->rect().center());
        QApplication::processEvents();
        EXPECT_EQ(W.HintPanel->text(), QStringLiteral("Go to next page"));
    });

    OpenLines(QStringLiteral("long.php"), 400);
    ShowPreview([](TPrintPreviewWindow& W) {
        const int count = W.Preview()->PageCount();
        ASSERT_GT(count, 2);
        EXPECT_FALSE(W.FirstCmd->isEnabled());
        EXPECT_TRUE(W.LastCmd->isEnabled());
        W.LastCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), count - 1);
        EXPECT_FALSE(W.LastCmd->isEnabled());
        EXPECT_TRUE(W.FirstCmd->isEnabled());
        EXPECT_EQ(W.PagePanel->text(), QStringLiteral(" Page: %1").arg(count));
        W.NextCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), count - 1);
        W.PrevCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), count - 2);
        W.FirstCmd->trigger();
        EXPECT_EQ(W.Preview()->PageIndex(), 0);
        EXPECT_FALSE(W.FirstCmd->isEnabled());
    });
}

// The zoom list: a fit mode fits again when the window changes size, a percentage keeps its
// scale and shows as many pages as fit.
TEST_F(PrintPreviewTest, ZoomListFitsOrKeepsTheScaleOnResize) {
    TChildForm* f = OpenLines(QStringLiteral("zoom.php"), 400);
    EXPECT_EQ(TPrintPreviewWindow::ZoomNumbers(),
              (QList<int>{-1, -2, 25, 50, 75, 100, 150, 200, 400}));
    const struct {
        int Number;
        bool Fixed;
    } cases[] = {{-1, false}, {-2, false}, {25, true}, {75, true}, {400, true}};
    {
        // The Zoom button's menu holds the same list and chooses as it does.
        TPrintPreviewWindow w(f->Editor());
        w.show();
        QApplication::processEvents();
        const QList<QAction*> entries = w.ZoomMenu->actions();
        ASSERT_EQ(entries.size(), TPrintPreviewWindow::ZoomNumbers().size());
        EXPECT_EQ(entries.first()->text(), QStringLiteral("Whole Page"));
        EXPECT_EQ(entries.last()->text(), QStringLiteral("400%"));
        entries.last()->trigger();
        EXPECT_EQ(w.Preview()->Scale(), 400);
        EXPECT_TRUE(w.FixedScale());
        w.ZoomCmd->trigger();
        EXPECT_EQ(w.Preview()->Scale(), 100);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        TPrintPreviewWindow w(f->Editor());
        w.setWindowState(Qt::WindowNoState);
        w.resize(900, 700);
        w.show();
        QApplication::processEvents();
        EXPECT_FALSE(w.FixedScale()); // a fit mode at the start
        w.ChooseZoom(c.Number);
        EXPECT_EQ(w.FixedScale(), c.Fixed);
        const int before = w.Preview()->Scale();
        if (c.Fixed) {
            EXPECT_EQ(before, c.Number);
        }
        w.resize(500, 400);
        QApplication::processEvents();
        QApplication::processEvents();
        if (c.Fixed) {
            EXPECT_EQ(w.Preview()->Scale(), c.Number);
        } else {
            EXPECT_LT(w.Preview()->Scale(), before);
            EXPECT_EQ(w.Preview()->Rows() * w.Preview()->Columns(), 1);
        }
    }
}

// Clicks zoom by 50: the left button up while below 400, any other down while above 50.
TEST_F(PrintPreviewTest, ClicksZoomInStepsOfFifty) {
    TChildForm* f = OpenLines(QStringLiteral("clicks.php"), 40);
    const struct {
        int Start;
        Qt::MouseButton Button;
        int Clicks;
        int End;
    } cases[] = {
        {75, Qt::LeftButton, 7, 425}, {75, Qt::LeftButton, 9, 425}, {100, Qt::LeftButton, 8, 400},
        {75, Qt::RightButton, 1, 25}, {25, Qt::RightButton, 3, 25}, {200, Qt::MiddleButton, 2, 100},
        {25, Qt::LeftButton, 1, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x%2").arg(c.Start).arg(c.Clicks).toStdString());
        TPrintPreviewWindow w(f->Editor());
        w.setWindowState(Qt::WindowNoState);
        w.resize(800, 600);
        w.show();
        QApplication::processEvents();
        w.ChooseZoom(-1);
        w.Preview()->SetScale(c.Start);
        for (int i = 0; i < c.Clicks; ++i)
            QTest::mouseClick(w.Preview()->viewport(), c.Button, {}, QPoint(40, 40));
        EXPECT_EQ(w.Preview()->Scale(), c.End);
        EXPECT_TRUE(w.FixedScale());
    }
}

// The paper in whole millimetres, cut: A4 and its landscape exactly, Letter as its size in
// millimetres without the fraction; a page that is none is an error.
TEST_F(PrintPreviewTest, PrinterPageSizeInWholeMillimetres) {
    const auto whole = [](QPageSize::PageSizeId Id, QPageLayout::Orientation O) {
        const QSizeF mm =
            QPageLayout(QPageSize(Id), O, QMarginsF()).fullRect(QPageLayout::Millimeter).size();
        return QSize(int(std::floor(mm.width() + 1e-6)), int(std::floor(mm.height() + 1e-6)));
    };
    const struct {
        QPageSize::PageSizeId Id;
        QPageLayout::Orientation Orientation;
        QSize Expected;
    } cases[] = {
        {QPageSize::A4, QPageLayout::Portrait, QSize(210, 297)},
        {QPageSize::A4, QPageLayout::Landscape, QSize(297, 210)},
        {QPageSize::Letter, QPageLayout::Portrait, whole(QPageSize::Letter, QPageLayout::Portrait)},
        {QPageSize::A5, QPageLayout::Portrait, QSize(148, 210)},
    };
    EXPECT_EQ(cases[2].Expected, QSize(215, 279));
    for (const auto& c : cases) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(c.Id));
        printer.setPageOrientation(c.Orientation);
        int w = 0, h = 0;
        GetPrinterPageSizeMM(printer, w, h);
        EXPECT_EQ(QSize(w, h), c.Expected) << QPageSize(c.Id).name().toStdString();
    }
    int w = 0, h = 0;
    EXPECT_THROW(GetPageLayoutSizeMM(QPageLayout(), w, h), std::runtime_error);
}

// The preview lays the pages out for the printer's paper; a printer that fails says so once
// and the preview still shows, on the paper the pages had.
TEST_F(PrintPreviewTest, PreviewTakesThePaperOrSaysThePrinterFailed) {
    TChildForm* f = OpenLines(QStringLiteral("paper.php"), 10);
    FileCommandHooks().OnPrinterPaper = [](QPrinter& P) {
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setPageSize(QPageSize(QPageSize::Letter));
    };
    ShowPreview([](TPrintPreviewWindow&) {});
    EXPECT_EQ(f->Editor()->DefaultPage()->PageWidth(), 215);
    EXPECT_EQ(f->Editor()->DefaultPage()->PageHeight(), 279);
    EXPECT_TRUE(Asked.isEmpty());

    FileCommandHooks().OnPrinterPaper = [](QPrinter&) {
        throw std::runtime_error("the driver failed");
    };
    bool shown = false;
    ShowPreview([&shown](TPrintPreviewWindow&) { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Unexpected printer error.")});
    EXPECT_EQ(f->Editor()->DefaultPage()->PageWidth(), 215);
}

// The window's print command prints the document's pages: into a PDF file on Letter paper,
// as many pages as the preview showed (read back with pdfinfo).
TEST_F(PrintPreviewTest, PrintCommandPrintsThePagesIntoAPdfFile) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo) not installed";
    OpenLines(QStringLiteral("printed.php"), 150);
    const QString pdf = Box.Path(QStringLiteral("out/printed.pdf"));
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    FileCommandHooks().OnExecPrintDialog = [&pdf](QPrintDialog& Dialog) {
        QPrinter* printer = Dialog.printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        return true;
    };
    FileCommandHooks().OnPrinterPaper = [](QPrinter& P) {
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setPageSize(QPageSize(QPageSize::Letter));
    };
    int shownPages = 0;
    ShowPreview([&shownPages](TPrintPreviewWindow& W) {
        shownPages = W.Preview()->PageCount();
        W.PrintCmd->trigger();
    });
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    ASSERT_TRUE(pages.hasMatch()) << out.toStdString();
    EXPECT_GT(shownPages, 1);
    EXPECT_EQ(pages.captured(1).toInt(), shownPages);
    EXPECT_TRUE(out.contains(QStringLiteral("612 x 792 pts"))) << out.toStdString();
}

} // namespace
