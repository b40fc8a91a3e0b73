// The AI Settings dialog, opened as the AI Tools... command opens it and driven with mouse
// clicks: the permission pairs loaded from and stored into the settings as 0, 1 and 2, the
// Disable AI Tools box greying the group and checking its command, Cancel storing nothing.
#include "assistant/aisettingsdialog.h"

#include "commands/dataactions.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs Step on the AI Settings dialog once it is up, while ShowAISettingsDialog runs it.
void ShowAISettingsAnswered(const std::function<void(TfmAISettings*)>& Step) {
    bool answered = false;
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfmAISettings*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer.stop();
            answered = true;
            Step(dialog);
            // A step that forgot to close the dialog must not hang the test.
            if (dialog->isVisible())
                dialog->reject();
            return;
        }
        // Counted ticks, not time: a dialog that never comes ends the wait.
        if (++ticks > 4000) {
            timer.stop();
            ADD_FAILURE() << "the AI Settings dialog did not come up";
        }
    });
    timer.start(5);
    ShowAISettingsDialog(nullptr);
    EXPECT_TRUE(answered);
}

// A click on the box's check mark.
void ClickAISettingsBox(QCheckBox* Box) {
    QStyleOptionButton option;
    option.initFrom(Box);
    const QRect mark = Box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, Box);
    QTest::mouseClick(Box, Qt::LeftButton, Qt::NoModifier, mark.center());
}

// The boxes as one text: "D0 g1 | L 1e 1e | R ..." = Disable AI Tools unchecked, the group
// enabled, then per pair the tool box and the ask box: checked (1/0), enabled (e/d).
QString AISettingsBoxes(const TfmAISettings* F) {
    auto box = [](const QCheckBox* B) {
        return QString::number(B->isChecked()) + (B->isEnabled() ? u'e' : u'd');
    };
    return QStringLiteral("D%1 g%2 | L %3 %4 | R %5 %6 | S %7 %8 | W %9 %10")
        .arg(int(F->chkDisableAITools->isChecked()))
        .arg(int(F->gbPermissions->isEnabled()))
        .arg(box(F->chkListFiles), box(F->chkListFilesAsk), box(F->chkReadFiles),
             box(F->chkReadFilesAsk), box(F->chkSearchFiles), box(F->chkSearchFilesAsk),
             box(F->chkWriteFiles), box(F->chkWriteFilesAsk));
}

struct TAIToolSettings {
    bool Enable;
    int Browse, Read, Search, Write;
    bool operator==(const TAIToolSettings&) const = default;
};

void PutAIToolSettings(const TAIToolSettings& S) {
    AppSettings.AIEnableTools = S.Enable;
    AppSettings.AIToolsBrowsePermission = S.Browse;
    AppSettings.AIToolsReadPermission = S.Read;
    AppSettings.AIToolsSearchPermission = S.Search;
    AppSettings.AIToolsWritePermission = S.Write;
}

TAIToolSettings StoredAIToolSettings() {
    const TAppSettings& s = AppSettings;
    return {s.AIEnableTools, s.AIToolsBrowsePermission, s.AIToolsReadPermission,
            s.AIToolsSearchPermission, s.AIToolsWritePermission};
}

void PrintTo(const TAIToolSettings& S, std::ostream* Out) {
    *Out << "enable " << S.Enable << " browse " << S.Browse << " read " << S.Read << " search "
         << S.Search << " write " << S.Write;
}

// The settings as they were, and the program's command table (for Disable AI Tools).
class AISettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = StoredAIToolSettings();
        Actions = std::make_unique<TDataActions>();
        Disable = Actions->Action(QStringLiteral("ActAIToolsDisable"));
        ASSERT_NE(Disable, nullptr);
        ASSERT_TRUE(Disable->isCheckable());
    }
    void TearDown() override {
        Actions.reset();
        PutAIToolSettings(FSaved);
    }
    std::unique_ptr<TDataActions> Actions;
    QAction* Disable = nullptr;

private:
    TAIToolSettings FSaved{};
};

TEST_F(AISettingsDialog, PermissionPairsLoadAsTheirBoxes) {
    const struct {
        TAIToolSettings Settings;
        const char* Boxes;
    } cases[] = {
        {{true, 1, 1, 1, 1}, "D0 g1 | L 1e 1e | R 1e 1e | S 1e 1e | W 1e 1e"},
        // 0: off, the ask box greyed; 2: allowed without asking, the ask box free.
        {{true, 0, 2, 1, 0}, "D0 g1 | L 0e 0d | R 1e 0e | S 1e 1e | W 0e 0d"},
        {{true, 2, 0, 2, 1}, "D0 g1 | L 1e 0e | R 0e 0d | S 1e 0e | W 1e 1e"},
        // A value the dialog does not know leaves the pair as designed.
        {{true, 7, -1, 2, 3}, "D0 g1 | L 1e 1e | R 1e 1e | S 1e 0e | W 1e 1e"},
        // The tools disabled: nothing in the group can be used, the values still show.
        {{false, 2, 0, 1, 1}, "D1 g0 | L 1d 0d | R 0d 0d | S 1d 1d | W 1d 1d"},
    };
    for (const auto& c : cases) {
        PutAIToolSettings(c.Settings);
        SCOPED_TRACE(::testing::PrintToString(c.Settings));
        TfmAISettings dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AI Settings"));
        EXPECT_EQ(AISettingsBoxes(&dialog), QLatin1String(c.Boxes));
    }
}

TEST_F(AISettingsDialog, ClicksStoreZeroOneAndTwo) {
    PutAIToolSettings({true, 1, 1, 1, 1});
    ShowAISettingsAnswered([](TfmAISettings* f) {
        // List files off: its ask box is cleared and greyed, and a click on it does nothing.
        ClickAISettingsBox(f->chkListFiles);
        ClickAISettingsBox(f->chkListFilesAsk);
        // Read files without asking.
        ClickAISettingsBox(f->chkReadFilesAsk);
        // Write files off and on again: asking stays off.
        ClickAISettingsBox(f->chkWriteFiles);
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D0 g1 | L 0e 0d | R 1e 0e | S 1e 1e | "
                                                     "W 0e 0d"));
        ClickAISettingsBox(f->chkWriteFiles);
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D0 g1 | L 0e 0d | R 1e 0e | S 1e 1e | "
                                                     "W 1e 0e"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(StoredAIToolSettings(), (TAIToolSettings{true, 0, 2, 1, 2}));
    EXPECT_FALSE(Disable->isChecked());

    // Opened again it shows what was stored; List files on again and asking.
    ShowAISettingsAnswered([](TfmAISettings* f) {
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D0 g1 | L 0e 0d | R 1e 0e | S 1e 1e | "
                                                     "W 1e 0e"));
        ClickAISettingsBox(f->chkListFiles);
        EXPECT_EQ(AISettingsBoxes(f).section(u'|', 1, 1), QStringLiteral(" L 1e 0e "));
        ClickAISettingsBox(f->chkListFilesAsk);
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(StoredAIToolSettings(), (TAIToolSettings{true, 1, 2, 1, 2}));

    // OK with no change stores the same values; Enter is OK.
    ShowAISettingsAnswered([](TfmAISettings* f) { QTest::keyClick(f, Qt::Key_Return); });
    EXPECT_EQ(StoredAIToolSettings(), (TAIToolSettings{true, 1, 2, 1, 2}));
}

TEST_F(AISettingsDialog, TheDisableBoxGreysTheGroupAndChecksItsCommand) {
    PutAIToolSettings({true, 1, 0, 2, 1});
    Disable->setChecked(false);
    ShowAISettingsAnswered([](TfmAISettings* f) {
        ClickAISettingsBox(f->chkDisableAITools);
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D1 g0 | L 1d 1d | R 0d 0d | S 1d 0d | "
                                                     "W 1d 1d"));
        // Enabled again, only the ask boxes of checked tool boxes can be used.
        ClickAISettingsBox(f->chkDisableAITools);
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D0 g1 | L 1e 1e | R 0e 0d | S 1e 0e | "
                                                     "W 1e 1e"));
        ClickAISettingsBox(f->chkDisableAITools);
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(StoredAIToolSettings(), (TAIToolSettings{false, 1, 0, 2, 1}));
    EXPECT_TRUE(Disable->isChecked());

    ShowAISettingsAnswered([](TfmAISettings* f) {
        EXPECT_TRUE(f->chkDisableAITools->isChecked());
        ClickAISettingsBox(f->chkDisableAITools);
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(StoredAIToolSettings(), (TAIToolSettings{true, 1, 0, 2, 1}));
    EXPECT_FALSE(Disable->isChecked());
}

TEST_F(AISettingsDialog, CancelStoresNothing) {
    const TAIToolSettings before{false, 2, 0, 1, 2};
    PutAIToolSettings(before);
    Disable->setChecked(true);
    ShowAISettingsAnswered([](TfmAISettings* f) {
        ClickAISettingsBox(f->chkDisableAITools);
        for (QCheckBox* b :
             {f->chkListFiles, f->chkReadFiles, f->chkSearchFilesAsk, f->chkWriteFilesAsk})
            ClickAISettingsBox(b);
        EXPECT_EQ(AISettingsBoxes(f), QStringLiteral("D0 g1 | L 0e 0d | R 1e 0e | S 1e 0e | "
                                                     "W 1e 1e"));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(StoredAIToolSettings(), before);
    EXPECT_TRUE(Disable->isChecked());
    // Escape is Cancel.
    ShowAISettingsAnswered([](TfmAISettings* f) {
        ClickAISettingsBox(f->chkDisableAITools);
        ClickAISettingsBox(f->chkWriteFiles);
        QTest::keyClick(f, Qt::Key_Escape);
    });
    EXPECT_EQ(StoredAIToolSettings(), before);
    EXPECT_TRUE(Disable->isChecked());
}

} // namespace
