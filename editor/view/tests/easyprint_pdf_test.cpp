// Printing to a PDF file, read back by the PDF tools another program would use (pdfinfo,
// pdftotext, pdftoppm): the page count, the header and footer texts on each page, the line
// numbers, and a page rendered as a picture.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The output of a program run to its end; empty when it failed.
QString RunTool(const QString& Program, const QStringList& Args) {
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool HaveTools() {
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// The text of page Page (1-based), laid out as printed.
QString PageText(const QString& Pdf, int Page) {
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(Page),
                    QStringLiteral("-l"), QString::number(Page), Pdf, QStringLiteral("-")});
}

// Its rows with text, trimmed (the page's closing form feed left out).
QStringList PageRows(const QString& Pdf, int Page) {
    QStringList rows;
    for (const QString& row : PageText(Pdf, Page).split(u'\n'))
        if (!row.trimmed().isEmpty())
            rows << row.trimmed();
    return rows;
}

int PdfPages(const QString& Pdf) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                         QRegularExpression::MultilineOption)
                                          .match(RunTool(QStringLiteral("pdfinfo"), {Pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// "text001" .. one a line.
QString NumberedLines(int N) {
    QStringList l;
    for (int i = 1; i <= N; ++i)
        l << QStringLiteral("text%1").arg(i, 3, 10, QLatin1Char('0'));
    return l.join(u'\n');
}

// An editor of Pages A4 pages (the last one not full) printed with Options into a PDF file.
struct TPdfFixture {
    QTemporaryDir Dir;
    TEasyEdit Source;
    TEasyPrintPreview Preview;
    QString Pdf;
    int Lines = 0;
    int PerPage = 0;
    TPdfFixture(int Pages, TEasyPrintOptions Options, const QString& Header) {
        SetEasySettingsFileName(QString()); // the defaults, nothing read or kept
        FreeEasyPrintSettings();
        EasyPrintSettings()->SetOptions(Options);
        EasyPrintSettings()->SetHeader(Header);
        Source.resize(600, 400);
        Source.DefaultPage()->SetPageSize(psA4);
        // How many rows a page holds, then a text that fills all but three rows of the last.
        Source.Lines().SetText(QStringLiteral("x"));
        Preview.SetEditor(&Source);
        const TEasyPage& page = *Preview.InternalEditor()->DefaultPage();
        PerPage = (page.GetRealPageSize().y() - page.TopIndent() - page.BottomIndent()) /
                  Preview.InternalEditor()->Painter().GetDefaultLineHeight();
        Lines = Pages * PerPage - 3;
        Source.Lines().SetText(NumberedLines(Lines));
        Preview.SetEditor(nullptr);
        Preview.SetEditor(&Source);
        Pdf = Dir.filePath(QStringLiteral("printed.pdf"));
        QPrinter& printer = Preview.Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    ~TPdfFixture() { FreeEasyPrintSettings(); }
};

} // namespace

TEST(EasyPrintPdf, PagesHeaderAndFooter) {
    if (!HaveTools())
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdftoppm) not installed";
    TPdfFixture f(5, TEasyPrintOptions(prPrintHeader | prPageNumbers),
                  QStringLiteral("page [page] of [pages]"));
    ASSERT_EQ(f.Preview.PageCount(), 5);
    ASSERT_TRUE(f.Preview.Print());
    EXPECT_EQ(PdfPages(f.Pdf), 5);
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {f.Pdf}).contains(QStringLiteral("(A4)")));
    for (int page = 1; page <= 5; ++page) {
        const QStringList rows = PageRows(f.Pdf, page);
        ASSERT_GE(rows.size(), 3) << page;
        // The header first, the page number last, the page's own lines between them.
        EXPECT_TRUE(rows.first().contains(QStringLiteral("page %1 of 5").arg(page))) << page;
        EXPECT_EQ(rows.last().trimmed(), QString::number(page)) << page;
        const int first = (page - 1) * f.PerPage + 1;
        const int last = std::min(page * f.PerPage, f.Lines);
        EXPECT_EQ(rows.at(1).trimmed(),
                  QStringLiteral("text%1").arg(first, 3, 10, QLatin1Char('0')))
            << page;
        EXPECT_EQ(rows.at(rows.size() - 2).trimmed(),
                  QStringLiteral("text%1").arg(last, 3, 10, QLatin1Char('0')))
            << page;
    }
}

TEST(EasyPrintPdf, RangeAndCopies) {
    if (!HaveTools())
        GTEST_SKIP() << "poppler-utils not installed";
    TPdfFixture f(5, TEasyPrintOptions(prPageNumbers), QString());
    ASSERT_TRUE(f.Preview.PrintEx(2, 99, true, 2));
    EXPECT_EQ(PdfPages(f.Pdf), 6);
    const int footers[] = {3, 4, 5, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        const QStringList rows = PageRows(f.Pdf, i + 1);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.last().trimmed(), QString::number(footers[i])) << i;
    }
}

TEST(EasyPrintPdf, LineNumbersOnlyWhenAskedFor) {
    if (!HaveTools())
        GTEST_SKIP() << "poppler-utils not installed";
    for (const bool numbers : {true, false}) {
        TPdfFixture f(2,
                      numbers ? TEasyPrintOptions(prLineNumbers) : TEasyPrintOptions(prWrapLines),
                      QString());
        // The editor shows its numbers either way: what counts is the print option.
        f.Source.LineNumbers().SetVisible(true);
        f.Source.LineNumbers().SetStartFrom(1);
        f.Preview.SetEditor(nullptr);
        f.Preview.SetEditor(&f.Source);
        ASSERT_TRUE(f.Preview.Print());
        const QString page2 = PageText(f.Pdf, 2);
        const int line = f.PerPage + 1;
        const QString text = QStringLiteral("text%1").arg(line, 3, 10, QLatin1Char('0'));
        const QRegularExpression numbered(
            QStringLiteral("(^|\\n)\\s*%1\\s+%2").arg(line).arg(text));
        EXPECT_EQ(numbered.match(page2).hasMatch(), numbers) << page2.left(200).toStdString();
        EXPECT_TRUE(page2.contains(text));
    }
}

TEST(EasyPrintPdf, RenderedPageShowsText) {
    if (!HaveTools())
        GTEST_SKIP() << "poppler-utils not installed";
    TPdfFixture f(1, TEasyPrintOptions(prPrintHeader | prPageNumbers | prLineNumbers),
                  QStringLiteral("Rendered [page]/[pages]"));
    ASSERT_TRUE(f.Preview.Print());
    const QString prefix = f.Dir.filePath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("48"),
             QStringLiteral("-singlefile"), f.Pdf, prefix});
    const QImage img(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    // A4 at 48 dpi; white paper (no frame at the edge) with dark text on it.
    EXPECT_NEAR(img.width(), 397, 2);
    EXPECT_NEAR(img.height(), 561, 2);
    EXPECT_EQ(QColor(img.pixel(0, img.height() / 2)), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    EXPECT_LT(dark, img.width() * img.height() / 4);
}
