// What the program keeps while it runs: the settings are written a moment after a command
// changes one, so a crash later in the run loses none of them.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "commands/dataactions.h"
#include "foundation/registryapi.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray StoreBytes() {
    QFile f(RegistryFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the loop until the settings timer has fired (bounded by turns, not by time).
void LetTheSettingsTimerFire(TLarkwell& Window) {
    for (int turn = 0; turn < 1000 && Window.SettingsTimer().isActive(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

TEST(Session, ACommandsSettingIsWrittenWhileTheProgramRuns) {
    TLarkwell& window = TestProgram().Window();
    QAction* wrap = TestProgram().Actions().Action(QStringLiteral("ActWordWrap"));
    ASSERT_NE(wrap, nullptr);
    const int delay = window.SettingsTimer().interval();
    EXPECT_EQ(delay, TLarkwell::SettingsSaveDelay);
    window.SettingsTimer().setInterval(0);
    for (const bool on : {!AppSettings.WordWrap, AppSettings.WordWrap}) {
        SCOPED_TRACE(on);
        wrap->trigger();
        EXPECT_EQ(AppSettings.WordWrap, on);
        EXPECT_TRUE(window.SettingsTimer().isActive());
        LetTheSettingsTimerFire(window);
        EXPECT_TRUE(StoreBytes().contains(on ? "WordWrap=1" : "WordWrap=0"))
            << StoreBytes().toStdString();
    }
    window.SettingsTimer().setInterval(delay);
}
