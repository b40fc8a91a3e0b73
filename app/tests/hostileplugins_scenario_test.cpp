// Hostile plug-ins in the assembled program. Each plug-in waits for one key of the document
// (its handler or the function it starts) and does what would hurt the person: asks a question
// answered late, runs a command that takes long, spins in a timer that re-arms itself, spins at
// every key, throws at every key, talks and fails during the start-up. What must hold: the
// program stays up, the typed keys land in the document, and the Output panel's plug-in list
// tells what happened, naming the plug-in. Script time runs on a clock of the test's own, moved
// by the test (a question answered "after 6 s") and by the plug-ins (naming TestClock), so that
// nothing here depends on how fast the machine is.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/qmlistview.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QApplication>
#include <QFile>
#include <QJSEngine>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

std::atomic<qint64> FakeNs{0};

void MoveClock(int Ms) {
    FakeNs += qint64(Ms) * 1000000;
    ScriptClockMoved();
}

// What the plug-ins "run" for a while by on the test's clock: a name they give this object is
// the milliseconds it moves.
QObject* TestClock() {
    static QObject* clock = [] {
        auto* object = new QObject;
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        QObject::connect(object, &QObject::objectNameChanged, [](const QString& Ms) {
            if (!Ms.isEmpty())
                MoveClock(Ms.toInt());
        });
        return object;
    }();
    return clock;
}

QTemporaryDir& Fifos() {
    static QTemporaryDir dir;
    return dir;
}

QString Fifo(const char* Name) {
    return Fifos().filePath(QString::fromLatin1(Name));
}

void Plugin(const char* Folder, const char* Name, const QByteArray& Script) {
    const QString dir =
        DefaultUserDataFolder() + QStringLiteral("plugins/") + QString::fromLatin1(Folder) + u'/';
    WriteFileAt(dir + QStringLiteral("plugin.ini"),
                QByteArray("[Quillmere Larkwell Plugin]\nname=") + Name + "\nenabled=1\n");
    WriteFileAt(dir + QStringLiteral("init.js"), Script);
}

const bool PluginsWritten = BeforeTestProgram([] {
    SetScriptClock(
        [] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(FakeNs)); });
    ::mkfifo(QFile::encodeName(Fifo("done")).constData(), 0600);
    ::mkfifo(QFile::encodeName(Fifo("never")).constData(), 0600);
    // Loaded in folder order: the first talks and fails during the start-up, the second talks.
    Plugin("a-start", "Start talker",
           "Script.Message('starting');\n"
           "throw new Error('bad start');\n");
    Plugin("b-start", "Second talker", "Script.Message('second here');\n");
    Plugin("c-asker", "Asker",
           "function OnKey(Key, Args) {\n"
           "    if (Key == '?') Script.Message('answer ' + Confirm('Go on?'));\n"
           "}\n"
           "Script.ConnectSignal('keypress', 'OnKey');\n");
    Plugin("d-command", "Commander",
           "function OnKey(Key, Args) {\n"
           "    if (Key == '!') {\n"
           "        var r = ExecuteCommand(\"cat '" +
               Fifo("done").toUtf8() +
               "'\");\n"
               "        Script.Message('command said ' + r.OutputText.trim() + ' ' + r.Result);\n"
               "    }\n"
               "    if (Key == '^') {\n"
               "        var c = ExecuteCommand(\"cat '" +
               Fifo("never").toUtf8() +
               "'\");\n"
               "        Script.Message('cancelled ' + c.Result);\n"
               "    }\n"
               "}\n"
               "Script.ConnectSignal('keypress', 'OnKey');\n");
    Plugin("e-spinner", "Spinner",
           "function Spin() { TestClock.objectName = '4500'; TestClock.objectName = ''; "
           "Script.TimeOut(0, 'Spin'); }\n"
           "function OnKey(Key, Args) { if (Key == '%') Script.TimeOut(0, 'Spin'); }\n"
           "Script.ConnectSignal('keypress', 'OnKey');\n");
    Plugin("f-slow", "Slow keys",
           "function OnKey(Key, Args) { if (Key == 's') { TestClock.objectName = '4900'; "
           "TestClock.objectName = ''; } }\n"
           "Script.ConnectSignal('keypress', 'OnKey');\n");
    Plugin("g-thrower", "Thrower",
           "function OnKey(Key, Args) { if (Key == 't') throw new Error('no t here'); }\n"
           "Script.ConnectSignal('keypress', 'OnKey');\n");
});

TPluginScript* Script(const char* Name) {
    const int i = FindPluginInfo(QString::fromLatin1(Name));
    return i < 0 ? nullptr : PluginInfos()[size_t(i)].PS;
}

TpnOutput* OutputPanel() {
    return qobject_cast<TpnOutput*>(
        TestProgram().Window().ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput")));
}

// The rows of the plug-in list as "plug-in | message" and " xN" when folded.
QStringList Rows() {
    QStringList rows;
    TpnOutput* panel = OutputPanel();
    if (!panel || panel->lvOutput()->columnCount() != PluginOutputColumns().size())
        return rows;
    for (int i = 0; i < panel->lvOutput()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = panel->lvOutput()->topLevelItem(i);
        rows << item->text(1) + QStringLiteral(" | ") + item->text(0) +
                    (item->text(2).isEmpty() ? QString() : QStringLiteral(" x") + item->text(2));
    }
    return rows;
}

// Lets the event loop run until Done, counting turns, not time.
bool WaitFor(const std::function<bool()>& Done) {
    for (int i = 0; i < 4000 && !Done(); ++i)
        QTest::qWait(5);
    return Done();
}

class HostilePlugins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginsWritten);
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
        static bool injected = false;
        if (!injected) {
            injected = true;
            for (const char* name : {"Spinner", "Slow keys"}) {
                TPluginScript* ps = Script(name);
                ASSERT_NE(ps, nullptr) << name;
                ps->Engine().globalObject().setProperty(QStringLiteral("TestClock"),
                                                        ps->Engine().newQObject(TestClock()));
            }
        }
        form = OpenMarked("hostile.txt", "|");
        ASSERT_NE(form, nullptr);
        editor = form->Editor();
        editor->setFocus();
    }
    void TearDown() override { CloseAllTestDocuments(); }

    TChildForm* form = nullptr;
    TCustomEasyEdit* editor = nullptr;
};

// Rows written during the start-up all stand, each with its plug-in, in the order written.
TEST_F(HostilePlugins, StartUpRowsStayWithTheirPlugin) {
    const QStringList rows = Rows();
    ASSERT_GE(rows.size(), 3) << rows.join('\n').toStdString();
    EXPECT_EQ(
        rows.mid(0, 3),
        (QStringList{QStringLiteral("Start talker | starting"),
                     QStringLiteral("Start talker | Plugin \"Start talker\": Line 2: bad start"),
                     QStringLiteral("Second talker | second here")}));
}

// A question answered after 6 s of the script's clock: the answer reaches the script, nothing
// is stopped, and the handler still hears the next key.
TEST_F(HostilePlugins, AQuestionAnsweredLateReachesTheScript) {
    for (int round = 0; round < 2; ++round) {
        QString text;
        AnswerNextModal([&text](QWidget* Modal) {
            auto* box = qobject_cast<QMessageBox*>(Modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            MoveClock(6000);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ClickAt(ok, QRectF(ok->rect()).center(), Qt::LeftButton);
        });
        TypeText(editor, QStringLiteral("?"));
        EXPECT_EQ(text, QStringLiteral("Go on?"));
        // The second answer folds into the first one's row.
        EXPECT_EQ(Rows().value(Rows().size() - 1), round == 0
                                                       ? QStringLiteral("Asker | answer true")
                                                       : QStringLiteral("Asker | answer true x2"));
    }
    EXPECT_EQ(MarkedText(editor), QStringLiteral("??|"));
    for (const QString& row : Rows())
        EXPECT_FALSE(row.contains(QStringLiteral("stopped"))) << row.toStdString();
}

// A command that takes 6 s of the script's clock: the window goes on with a progress window,
// the output reaches the script. Cancel ends a command that would never end.
TEST_F(HostilePlugins, ALongCommandShowsProgressAndItsOutputArrives) {
    AnswerNextModal([](QWidget* Modal) {
        EXPECT_NE(qobject_cast<QProgressDialog*>(Modal), nullptr);
        MoveClock(6000);
        const int fd = ::open(QFile::encodeName(Fifo("done")).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "done\n", 5), 5);
        ::close(fd);
    });
    TypeText(editor, QStringLiteral("!"));
    EXPECT_EQ(Rows().value(Rows().size() - 1),
              QStringLiteral("Commander | command said done true"));

    AnswerNextModal([](QWidget* Modal) {
        auto* progress = qobject_cast<QProgressDialog*>(Modal);
        ASSERT_NE(progress, nullptr);
        QPushButton* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        ClickAt(cancel, QRectF(cancel->rect()).center(), Qt::LeftButton);
    });
    TypeText(editor, QStringLiteral("^"));
    EXPECT_EQ(Rows().value(Rows().size() - 1), QStringLiteral("Commander | cancelled false"));
    EXPECT_EQ(MarkedText(editor), QStringLiteral("!^|"));
}

// A timer that spins 4.5 s and re-arms itself, and a handler spinning 4.9 s at every key: each
// is disabled once it took more than half of 10 s, with a row naming it; typing goes on.
TEST_F(HostilePlugins, PluginsTakingTheProgramsTimeAreDisabled) {
    TypeText(editor, QStringLiteral("%"));
    ASSERT_TRUE(WaitFor([] { return !Script("Spinner"); }));
    EXPECT_FALSE(PluginInfos()[size_t(FindPluginInfo(QStringLiteral("Spinner")))].Enabled);
    TypeText(editor, QStringLiteral("ss"));
    ASSERT_TRUE(WaitFor([] { return !Script("Slow keys"); }));
    TypeText(editor, QStringLiteral("s"));
    EXPECT_EQ(MarkedText(editor), QStringLiteral("%sss|"));
    const QString tail = QStringLiteral(": it used more than 50 % of the program's time over 10 s "
                                        "and was disabled");
    const QStringList rows = Rows();
    EXPECT_TRUE(rows.contains(QStringLiteral("Spinner | Plugin \"Spinner\"") + tail))
        << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Slow keys | Plugin \"Slow keys\"") + tail))
        << rows.join('\n').toStdString();
}

// A handler throwing at every key: its row is folded with a count, after three errors in a row
// it is disconnected and says so once; every key lands.
TEST_F(HostilePlugins, AThrowingHandlerIsFoldedAndDisconnected) {
    TypeText(editor, QStringLiteral("tttttt"));
    EXPECT_EQ(MarkedText(editor), QStringLiteral("tttttt|"));
    const QStringList rows = Rows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.mid(rows.size() - 2),
              (QStringList{QStringLiteral("Thrower | Plugin \"Thrower\": Line 1: no t here x3"),
                           QStringLiteral("Thrower | Plugin \"Thrower\": the function \"OnKey\" "
                                          "failed 3 times in a row and no longer hears "
                                          "\"keypress\"")}));
    EXPECT_NE(Script("Thrower"), nullptr);
}

} // namespace
