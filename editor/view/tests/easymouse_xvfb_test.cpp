// The program on a real X server (Xvfb), driven by xdotool's mouse: a click, a double click, a
// drag down the gutter and a drag beyond the window's edge, each followed by keys whose effect
// on the text shows where the caret and the selection were. The checks leave room for the
// font and the window's layout: they look for the kind of change, not for one line number.
#include "xvfbtesting.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

QStringList Rows(int N) {
    QStringList rows;
    for (int i = 0; i < N; ++i)
        rows << QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0'));
    return rows;
}

// The rows differ from Before in one line only; its index, or -1.
int OneChangedLine(const QStringList& Before, const QStringList& After) {
    if (Before.size() != After.size())
        return -1;
    int changed = -1;
    for (int i = 0; i < Before.size(); ++i)
        if (Before[i] != After[i]) {
            if (changed >= 0)
                return -1;
            changed = i;
        }
    return changed;
}

// After is Before with the whole lines [From, From + Count) taken out; false otherwise.
bool RemovedRun(const QStringList& Before, const QStringList& After, int& From, int& Count) {
    Count = int(Before.size() - After.size());
    if (Count <= 0)
        return false;
    From = 0;
    while (From < After.size() && After[From] == Before[From])
        ++From;
    for (int i = From; i < After.size(); ++i)
        if (After[i] != Before[i + Count])
            return false;
    return true;
}

class EasyMouseOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool"}); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        QString error;
        ASSERT_TRUE(FX.Start(error)) << error.toStdString();
    }
    // Opens Before in the program, runs Steps (each an xdotool command line, window-relative
    // moves with "move X Y") and gives the text the program ends with.
    QStringList Drive(const QStringList& Before, const std::vector<QStringList>& Steps) {
        TProgramRun app(FX);
        QString error;
        EXPECT_TRUE(app.Start(Before.join(u'\n').toUtf8(), QStringLiteral("rows.txt"), error))
            << error.toStdString();
        if (app.Window().isEmpty())
            return {};
        for (QStringList step : Steps) {
            if (step.value(0) == u"move")
                step = {QStringLiteral("mousemove"), QStringLiteral("--window"), app.Window(),
                        step.value(1), step.value(2)};
            else if (step.value(0) == u"wait") {
                QThread::msleep(step.value(1).toULong());
                continue;
            }
            app.Step(step);
            // Each step reaches the program before the next one.
            QThread::msleep(60);
        }
        QString text;
        EXPECT_TRUE(app.Finish(text, error)) << error.toStdString();
        return text.split(u'\n');
    }
    TXServer FX;
};

} // namespace

TEST_F(EasyMouseOnX11, AClickPlacesTheCaretAndADoubleClickSelectsTheWord) {
    const QStringList before = Rows(60);
    // Past the end of a row in the middle of the window: the caret stays there (the text is
    // padded up to it).
    QStringList after = Drive(before, {{"move", "400", "300"}, {"click", "1"}, {"type", "X"}});
    int line = OneChangedLine(before, after);
    ASSERT_GT(line, 5);
    EXPECT_TRUE(after[line].startsWith(before[line] + QStringLiteral("      ")))
        << after[line].toStdString();
    EXPECT_TRUE(after[line].endsWith(u'X')) << after[line].toStdString();
    // The same place clicked twice: the row's last word is selected and typed over.
    after = Drive(before, {{"move", "400", "300"}, {"click", "--repeat", "2", "1"}, {"type", "Z"}});
    line = OneChangedLine(before, after);
    ASSERT_GT(line, 5);
    EXPECT_EQ(after[line], QStringLiteral("row Z"));
}

TEST_F(EasyMouseOnX11, DragsDownTheGutterSelectWholeLines) {
    // Long enough that the run never reaches the end, however fast the window scrolls.
    const QStringList before = Rows(1000);
    // Within the window: a few lines. Past its bottom edge, held: the window scrolls and the
    // selection runs on beyond what one window shows.
    struct TCase {
        const char* Name;
        const char* To;
        const char* Hold;
        int MinLines;
        int MaxLines;
    } cases[] = {
        {"inside the window", "330", "100", 4, 12},
        {"beyond the bottom edge", "699", "1500", 60, 900},
    };
    for (const TCase& c : cases) {
        const QStringList after = Drive(before, {{"move", "4", "200"},
                                                 {"mousedown", "1"},
                                                 {"move", "4", "260"},
                                                 {"move", "4", QString::fromLatin1(c.To)},
                                                 {"wait", QString::fromLatin1(c.Hold)},
                                                 {"mouseup", "1"},
                                                 {"key", "Delete"}});
        int from = 0, count = 0;
        ASSERT_TRUE(RemovedRun(before, after, from, count))
            << c.Name << ": " << after.size() << " of " << before.size() << " lines left, "
            << after.mid(0, 3).join(u'|').toStdString() << " ... "
            << after.mid(std::max<qsizetype>(0, after.size() - 3)).join(u'|').toStdString();
        EXPECT_GT(from, 3) << c.Name;
        EXPECT_GE(count, c.MinLines) << c.Name;
        EXPECT_LE(count, c.MaxLines) << c.Name;
    }
}
