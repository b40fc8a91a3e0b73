// The box dialog's preview on the real engine: the page it loads carries the dialog's values,
// and a change in a box reaches the drawn sample element.
#include "authoring/boxdialog.h"
#include "authoring/numberedit.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The computed style Property of the sample element, as the engine has it.
QString TestStyle(QWebEngineView* View, const char* Property) {
    return EvalInPage(View, QStringLiteral("(function(){var e=document.getElementById('test');"
                                           "return e?getComputedStyle(e)['%1']:'';})()")
                                .arg(QLatin1String(Property)));
}

} // namespace

TEST(BoxPreview, TheEngineDrawsTheDialogsValues) {
    TfmCssBox dialog;
    ASSERT_NE(dialog.Preview, nullptr);
    dialog.Load({QStringLiteral("border=2px solid red"), QStringLiteral("padding=4px 6px"),
                 QStringLiteral("box-shadow=3px 3px 5px rgba(0, 0, 0, 0.5)")});
    dialog.resize(760, 520);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWebEngineView* view = dialog.Preview;
    EXPECT_TRUE(WaitUntil([&] { return TestStyle(view, "borderTopWidth") == "2px"; }, 60000));
    EXPECT_EQ(TestStyle(view, "borderTopColor").toStdString(), "rgb(255, 0, 0)");
    EXPECT_EQ(TestStyle(view, "paddingLeft").toStdString(), "6px");
    // The shadow shows on its own page, with the neighbours hidden.
    EXPECT_EQ(TestStyle(view, "boxShadow").toStdString(), "none");

    // A step in the all-sides border box reaches the drawn element.
    dialog.edBorder[TfmCssBox::sAll]->setFocus();
    QTest::keyClick(dialog.edBorder[TfmCssBox::sAll], Qt::Key_Up);
    EXPECT_TRUE(WaitUntil([&] { return TestStyle(view, "borderTopWidth") == "3px"; }, 30000));

    // Pictures for a person to look at, when asked for.
    const QString shots = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    const auto shoot = [&](const char* Name) {
        if (shots.isEmpty())
            return;
        QTest::qWait(500);
        QGuiApplication::primaryScreen()
            ->grabWindow(dialog.winId())
            .save(QDir(shots).filePath(QLatin1String(Name)));
    };
    shoot("boxdialog-sizes.png");
    dialog.tabs->setCurrentIndex(1);
    shoot("boxdialog-borders.png");
    dialog.tabs->setCurrentIndex(2);
    EXPECT_TRUE(WaitUntil(
        [&] { return TestStyle(view, "boxShadow") == "rgba(0, 0, 0, 0.5) 3px 3px 5px 0px"; },
        30000))
        << TestStyle(view, "boxShadow").toStdString();
    shoot("boxdialog-shadow.png");
}
