// The text-shadow and gradient previews and the web-font page on the real engine: what the
// previews draw, and the page's messages reaching the font dialog. With CORVEL_TEST_SHOTS set
// to a folder, each dialog is saved there as a PNG to be looked at.
#include "authoring/fontdialog.h"
#include "authoring/shadowdialogs.h"
#include "shell/appfolders.h"
#include "tests/support/pagescript.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

constexpr int EngineWait = 60000;

void SaveShot(QWidget& Widget, const char* Name) {
    const QString folder = qEnvironmentVariable("CORVEL_TEST_SHOTS");
    if (!folder.isEmpty())
        Widget.grab().save(QDir(folder).filePath(QLatin1String(Name) + QLatin1String(".png")));
}

// The view's picture once it shows something other than white at Point.
QImage WaitForPaint(QWebEngineView* View, QPoint Point) {
    QImage image;
    WaitUntil(
        [&] {
            image = View->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return !image.isNull() && image.valid(Point) &&
                   QColor(image.pixel(Point)) != QColor(Qt::white);
        },
        EngineWait);
    return image;
}

TEST(DialogPreviewTest, TextShadowPageShowsTheShadow) {
    TfmCssTextShadow dialog;
    dialog.Code = QStringLiteral("4px 4px 0px #FF0000");
    dialog.Css = QStringLiteral("color: #0000FF;");
    dialog.FormShow();
    dialog.resize(520, 460);
    dialog.show();
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.CanPreview && !dialog.PreviewHtml.isEmpty(); }, EngineWait));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return EvalInPage(dialog.WebkitBrowser,
                              QStringLiteral("getComputedStyle(document.body).textShadow")) ==
                   QLatin1String("rgb(255, 0, 0) 4px 4px 0px");
        },
        EngineWait));
    EXPECT_EQ(
        EvalInPage(dialog.WebkitBrowser, QStringLiteral("getComputedStyle(document.body).color")),
        QLatin1String("rgb(0, 0, 255)"));
    // The shadow is drawn: pure red pixels beside the blue text.
    bool red = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage image =
                dialog.WebkitBrowser->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height() && !red; y += 2)
                for (int x = 0; x < image.width() && !red; ++x) {
                    const QColor c(image.pixel(x, y));
                    red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
                }
            return red;
        },
        EngineWait));
    SaveShot(dialog, "textshadow");
}

TEST(DialogPreviewTest, GradientPageFillsTheView) {
    TfmCssGradient dialog;
    dialog.Code = QStringLiteral("linear-gradient(to left, #0000FF, #FF0000)");
    dialog.FormShow();
    dialog.resize(420, 340);
    dialog.show();
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.CanPreview && !dialog.PreviewHtml.isEmpty(); }, EngineWait));
    // Read as "to right" from red to blue: red at the left edge, blue at the right, top to bottom.
    const QSize size = dialog.WebkitBrowser->size();
    const QPoint left(3, size.height() - 4), right(size.width() - 4, 3);
    const QImage image = WaitForPaint(dialog.WebkitBrowser, left);
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage now =
                dialog.WebkitBrowser->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor l(now.pixel(left)), r(now.pixel(right));
            return l.red() > 200 && l.blue() < 60 && r.blue() > 200 && r.red() < 60;
        },
        EngineWait))
        << dialog.Code.toStdString();
    EXPECT_EQ(dialog.Code.toStdString(), "linear-gradient(to right, #ff0000, #0000ff)");
    SaveShot(dialog, "gradient");
}

TEST(DialogPreviewTest, WebFontPageReportsTheChosenFamily) {
    QTemporaryDir dir;
    TfmCssSelectFont dialog(true);
    dialog.FFavoritesFolder = dir.path() + u'/';
    dialog.FPagePath = ProgramFolder() + QStringLiteral("data/googlefont/index.htm");
    ASSERT_TRUE(QFile::exists(dialog.FPagePath)) << dialog.FPagePath.toStdString();
    dialog.FCode = QStringLiteral("DejaVu Sans, monospace");
    dialog.FormShow();
    dialog.tabs->setCurrentIndex(1);
    dialog.show();
    SaveShot(dialog, "font-custom");
    dialog.edFonts->setText(QStringLiteral("Arial"));
    dialog.tabs->setCurrentIndex(2);
    // The page is loaded by itself once the view is up.
    ASSERT_TRUE(WaitUntil([&] { return !dialog.PageUrl.isEmpty(); }, EngineWait));

    dialog.cbxSubset->setCurrentText(QStringLiteral("cyrillic"));
    dialog.edFilter->setText(QStringLiteral("Open Sans"));
    dialog.GoogleFilterChange();
    EXPECT_EQ(
        QUrlQuery(dialog.PageUrl).queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded),
        QLatin1String("open sans"));
    // The page lists the family only for that filter and subset. The page loaded before the
    // filter lists it too: until the filtered one has replaced it, a click there is lost.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList shown =
                EvalInPage(dialog.WebkitBrowser,
                           QStringLiteral("[new URLSearchParams(location.search).get('filter')]"
                                          ".concat(Array.from(document.querySelectorAll('.name'))"
                                          ".map(e => e.textContent)).join('|')"))
                    .split(u'|');
            return shown.first() == QLatin1String("open sans") &&
                   shown.contains(QStringLiteral("Open Sans"));
        },
        EngineWait));
    SaveShot(dialog, "webfont-list");
    EvalInPage(
        dialog.WebkitBrowser,
        QStringLiteral("Array.from(document.querySelectorAll('.family')).find("
                       "r => r.querySelector('.name').textContent === 'Open Sans').click()"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return dialog.edCode->text() ==
                   QLatin1String("@import url(https://fonts.googleapis.com/"
                                 "css?family=Open+Sans&subset=latin,cyrillic);");
        },
        EngineWait))
        << dialog.edCode->text().toStdString();
    EXPECT_EQ(dialog.GoogleFont, QLatin1String("Open Sans"));
    EXPECT_EQ(dialog.edFonts->text(), QLatin1String("\"Open Sans\", Arial"));
    EXPECT_TRUE(dialog.pnlCode->isVisible());
    EXPECT_TRUE(dialog.pnlBack->isVisible());

    // A second style makes the page send the two.
    EvalInPage(dialog.WebkitBrowser,
               QStringLiteral("document.querySelector('input[value=\"700italic\"]').click()"));
    ASSERT_TRUE(WaitUntil(
        [&] { return dialog.edCode->text().contains(QLatin1String("regular,700italic")); },
        EngineWait))
        << dialog.edCode->text().toStdString();
    SaveShot(dialog, "webfont-styles");
    dialog.reject();
}

} // namespace
