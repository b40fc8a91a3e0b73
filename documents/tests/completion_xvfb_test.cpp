// Completion in the program on a real X server, typed into by xdotool: "$this->" opens the
// member list under the caret, Enter puts the method in with its parentheses and shows its
// parameter hint, "," makes the next argument bold, and leaving the call hides the hint. The
// list and the hint are pictured as the screen shows them and compared with reference pictures
// (CORVEL_REGENERATE=1 writes them anew; look at them before committing them).
#include "xvfbpicture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(CompletionOnX11, MemberListAndParameterHint) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "import"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TProgramOnX p;
    ASSERT_TRUE(p.Start("<?php\nclass Greeter {\n    public $name;\n    /** Says hello. */\n"
                        "    public function hello(string $who, int $times = 1): string {}\n"
                        "    public function run() {\n\n    }\n}\n",
                        u"greet.php"_s))
        << p.Error.toStdString();
    TXServer& x = p.X;
    TProgramRun& app = p.App;
    QString& error = p.Error;
    auto xdotool = [&](const QStringList& Args) { p.Do(Args); };
    auto type = [&](const QString& Text) { p.Type(Text, 60); };
    // The popups of the program, Count of them, pictured: the tallest (the list, beside which
    // the chosen member's description shows; or the parameter hint alone). Another count: an
    // empty picture.
    auto popup = [&](const char* What, qsizetype Count = 1) {
        QThread::msleep(1200);
        const QList<QRect> popups = PopupWindows(x, app.Window());
        EXPECT_EQ(popups.size(), Count) << What;
        if (popups.size() != Count) {
            ScreenPicture(x, error).save(QDir::tempPath() + u"/completion-screen.png"_s);
            return QImage();
        }
        const QImage screen = ScreenPicture(x, error);
        EXPECT_FALSE(screen.isNull()) << error.toStdString();
        QRect tallest = popups.first();
        for (const QRect& r : popups)
            if (r.height() > tallest.height())
                tallest = r;
        return screen.copy(tallest);
    };
    xdotool({u"key"_s, u"ctrl+Home"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s,
             u"Down"_s});
    type(u"        $this->"_s);
    const QImage list = popup("the member list and the description beside it", 2);
    ASSERT_FALSE(list.isNull());
    // Three members, one row each, the first one chosen ("Says hello." beside it).
    EXPECT_GE(list.height(), 50);
    EXPECT_LE(list.height(), 90);
    ExpectLikeReference(list, u"completion_member_list.png"_s);
    xdotool({u"key"_s, u"Return"_s});
    const QImage hint = popup("the hint after the method went in");
    ASSERT_FALSE(hint.isNull());
    // The second argument bold after ",": the picture of the hint then.
    type(u"'a', "_s);
    const QImage second = popup("the hint at the second argument");
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.height(), hint.height());
    EXPECT_GT(DifferentPixels(second.copy(0, 0, 200, 20), hint.copy(0, 0, 200, 20)), 20)
        << "the bold argument did not move";
    ExpectLikeReference(second, u"completion_parameter_hint.png"_s);
    // Out of the call the hint goes.
    type(u"2"_s);
    xdotool({u"key"_s, u"End"_s});
    QThread::msleep(800);
    EXPECT_TRUE(PopupWindows(x, app.Window()).isEmpty());
    type(u";"_s);
    QString text;
    ASSERT_TRUE(app.Finish(text, error)) << error.toStdString();
    EXPECT_TRUE(text.contains(u"\n        $this->hello('a', 2);\n"_s)) << text.toStdString();
}

} // namespace
