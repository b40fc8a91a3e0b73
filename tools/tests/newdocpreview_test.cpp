// The page wizard's preview on the real engine: the sample text and link shown in the generated
// page, and the page shown again as the fields change.
#include "shell/appfolders.h"
#include "tests/support/eventwait.h"
#include "tools/newdocwizard.h"

#include <QDir>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The text the preview shows once its page has loaded; empty when none came.
QString PreviewPlainText(QWebEngineView& View) {
    QString text;
    bool done = false;
    View.page()->toPlainText([&](const QString& Text) {
        text = Text;
        done = true;
    });
    WaitUntil([&] { return done; });
    return text;
}

} // namespace

TEST(NewDocPreview, ShowsTheSampleInThePage) {
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
    TfmNewDocument wizard(true);
    ASSERT_NE(wizard.Preview, nullptr);
    int loads = 0;
    QObject::connect(wizard.Preview, &QWebEngineView::loadFinished, [&](bool Ok) {
        if (Ok)
            ++loads;
    });
    wizard.show();
    wizard.edTitle->setText(QStringLiteral("Sample & Co"));
    ASSERT_TRUE(WaitUntil(
        [&] { return loads > 0 && wizard.Preview->title() == QStringLiteral("Sample & Co"); }));
    const QString shown = PreviewPlainText(*wizard.Preview);
    EXPECT_TRUE(shown.contains(QStringLiteral("This is sample body text."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Please, click this link."))) << shown.toStdString();
}
