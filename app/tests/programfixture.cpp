#include "app/tests/programfixture.h"

#include "app/program.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "search/finddialog.h"
#include "search/findinfiles.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/popuppanel.h"
#include "tests/support/privatehome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QTemporaryDir* Home = nullptr;

std::vector<std::function<void()>>& StepsBeforeProgram() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
TProgram* Program = nullptr;
QString SkipReason;

#if defined(CORVEL_SCENARIOS_ON_X11) || defined(CORVEL_TEST_GTK_DARK)
// A private X server on a display it picks itself; DISPLAY and the xcb platform point at it.
// Empty when it runs, else why not.
QString StartXServer(QProcess& Server) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QStringLiteral("needs Xvfb (Debian package xvfb)");
    // Xvfb writes the display it picked to the descriptor given, once it accepts clients.
    Server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24")});
    QByteArray display;
    if (Server.waitForStarted(5000)) {
        QElapsedTimer t;
        t.start();
        while (!display.contains('\n') && t.elapsed() < 10000 &&
               Server.state() == QProcess::Running) {
            Server.waitForReadyRead(200);
            display += Server.readAllStandardOutput();
        }
    }
    display = display.trimmed();
    if (display.isEmpty())
        return QStringLiteral("Xvfb did not start");
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return QString();
}
#endif

#ifdef CORVEL_SCENARIOS_ON_WAYLAND
// A private headless Wayland compositor (weston) on a socket named after this process, in a
// runtime folder of its own (mode 0700, as the protocol asks); WAYLAND_DISPLAY and the wayland
// platform point at it. Empty when it runs, else why not.
QString StartWaylandCompositor(QProcess& Server, QTemporaryDir& Runtime) {
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        return QStringLiteral("needs weston (Debian package weston)");
    if (!Runtime.isValid())
        return QStringLiteral("no temporary folder for the compositor's socket");
    QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = QStringLiteral("corvel-test-%1").arg(QCoreApplication::applicationPid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    Server.setProcessEnvironment(env);
    Server.setProcessChannelMode(QProcess::MergedChannels);
    Server.start(weston, {QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0"),
                          QStringLiteral("--width=1280"), QStringLiteral("--height=900")});
    if (!Server.waitForStarted(5000))
        return QStringLiteral("weston did not start");
    // The socket is there once weston accepts clients.
    const QString path = Runtime.filePath(socket);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path) && t.elapsed() < 10000 && Server.state() == QProcess::Running)
        Server.waitForFinished(100);
    if (!QFile::exists(path))
        return QStringLiteral("weston did not open its socket: ") +
               QString::fromLocal8Bit(Server.readAll()).right(400);
    // By its whole path: the program's per-user folders, the runtime folder among them, move
    // into the test's own home before it connects.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(path));
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    // A headless weston has no seat, and the Wayland platform's own text-input context then
    // fails on the first text box that takes the focus (it asks the seat nobody has). A
    // person's desktop always has one; here the input method runs on the program's side, as
    // it does under ibus, with the plain compose table.
    qputenv("QT_IM_MODULE", "compose");
    return QString();
}
#endif

#if defined(CORVEL_SCENARIOS_ON_X11) || defined(CORVEL_TEST_GTK_DARK) ||                           \
    defined(CORVEL_SCENARIOS_ON_WAYLAND)
// The display server this test program runs the program on; empty when it runs, else why not.
QString StartDisplayServer(QProcess& Server, QTemporaryDir& Runtime) {
#ifdef CORVEL_SCENARIOS_ON_WAYLAND
    return StartWaylandCompositor(Server, Runtime);
#else
    Q_UNUSED(Runtime);
#ifdef CORVEL_TEST_GTK_DARK
    // The desktop as people run it with a dark GTK theme: the GTK 3 platform theme gives the
    // program its palette and fonts. GTK opens an X display of its own, so the program runs on
    // a private X server too.
    const QString themes =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes");
    if (QDir(themes).entryList({QStringLiteral("libqgtk3*")}, QDir::Files).isEmpty())
        return QStringLiteral("needs the GTK 3 platform theme of Qt (Debian package "
                              "qt6-gtk-platformtheme), not in %1")
            .arg(themes);
    if (QString why = StartXServer(Server); !why.isEmpty())
        return why;
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    qputenv("GTK_THEME", "Adwaita:dark");
    for (const char* name : {"QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME_CONFIG", "GTK2_RC_FILES"})
        qunsetenv(name);
    return QString();
#else
    return StartXServer(Server);
#endif
#endif
}
#endif

// The searches the program keeps from one search to the next: what was found and what it was
// replaced with, in the find dialog and in Find in Files, and the folders and filters of Find in
// Files (the last one used is the one offered).
struct TKeptSearches {
    QStringList Find, Replace, FilesFind, FilesReplace;
    QStringList FolderItems, FilterItems;
    QString Folder, Filter;
};

TKeptSearches KeptSearches() {
    const TfmFind* find = TfmFind::Instance();
    const TfmFindInFiles* files = TfmFindInFiles::Instance();
    TKeptSearches k;
    k.Find = find->popFind->Items();
    k.Replace = find->popReplace->Items();
    k.FilesFind = files->popFind->Items();
    k.FilesReplace = files->popReplace->Items();
    k.FolderItems = files->FolderHistory();
    k.FilterItems = files->FilterHistory();
    k.Folder = files->edDirectory->currentText();
    k.Filter = files->edFilter->currentText();
    return k;
}

void PutBackKeptSearches(const TKeptSearches& K) {
    TfmFind* find = TfmFind::Instance();
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    const QScopedValueRollback<bool> lockFind(find->FlagLockDropDown, true);
    const QScopedValueRollback<bool> lockFiles(files->FlagLockDropDown, true);
    find->popFind->SetItems(K.Find);
    find->popReplace->SetItems(K.Replace);
    files->popFind->SetItems(K.FilesFind);
    files->popReplace->SetItems(K.FilesReplace);
    const auto combo = [](QComboBox* Box, const QStringList& Items, const QString& Text) {
        Box->clear();
        Box->addItems(Items);
        Box->setEditText(Text);
    };
    combo(files->edDirectory, K.FolderItems, K.Folder);
    combo(files->edFilter, K.FilterItems, K.Filter);
    // A dialog whose lists are empty takes them from the settings store when it is shown, and
    // the settings written during a test may have put that test's searches there.
    TRegistryAPI store(PortableMode);
    for (const char* key : {"MRU\\Find", "MRU\\FindReplace", "MRU\\FindInFiles",
                            "MRU\\ReplaceInFiles", "MRU\\FindDirectory", "MRU\\FindFilter"})
        store.DeleteKey(SettingsRootPath + QLatin1String(key));
}

// What one test leaves must not reach the next: each begins with the searches the program
// kept at its start, so a filter or a history a scenario is offered comes from its own steps;
// and a drop-down list left open at a test's end (it would hold every later command's keys)
// fails that test and is closed.
class TTestBoundary : public ::testing::EmptyTestEventListener {
public:
    TTestBoundary() : FStart(KeptSearches()) {}

    void OnTestStart(const ::testing::TestInfo&) override { PutBackKeptSearches(FStart); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int tries = 0; QApplication::activePopupWidget() && tries < 10; ++tries) {
            QWidget* popup = QApplication::activePopupWidget();
            ADD_FAILURE() << "a drop-down list is left open: " << popup->metaObject()->className();
            popup->close();
            QCoreApplication::processEvents();
        }
    }

private:
    const TKeptSearches FStart;
};

} // namespace

bool BeforeTestProgram(std::function<void()> Step) {
    StepsBeforeProgram().push_back(std::move(Step));
    return true;
}

QString ScenarioSkipReason() {
    return SkipReason;
}

TProgram& TestProgram() {
    return *Program;
}

QString TestHome() {
    return Home->path();
}

TChildForm* OpenTestFile(const QString& File) {
    if (!OpenFile(File, false))
        return nullptr;
    QCoreApplication::processEvents();
    return ChildFormManager->ActiveChild();
}

bool ExitFromTheProgramsLoop(const std::function<void()>& OnHang) {
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        if (OnHang)
            OnHang();
        TestProgram().Window().hide();
        QCoreApplication::quit();
    });
    guard.start(60000);
    QTimer::singleShot(
        0, [] { TestProgram().Actions().Action(QStringLiteral("ActExit"))->trigger(); });
    QApplication::exec();
    guard.stop();
    return !hung;
}

void CloseAllTestDocuments() {
    for (int tries = 0; ChildFormManager->FormCount() > 0 && tries < 1000; ++tries) {
        TChildForm* f = ChildFormManager->GetChild(0);
        for (TChildForm* view : f->DocumentViews())
            view->Editor()->SetModified(false);
        f->CloseForm();
        // A closed window goes with the next turn of the event loop: the test's turn is now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void PressKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QApplication::sendEvent(Target, &release);
    QCoreApplication::processEvents();
}

void TypeText(QWidget* Target, const QString& Text) {
    for (const QChar c : Text) {
        if (c == u'\n') {
            PressKey(Target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            continue;
        }
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        const bool shift = c.isUpper() || QStringLiteral("~!@#$%^&*()_+{}|:\"<>?").contains(c);
        PressKey(Target, key, shift ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

// The test main: the per-user folders in a temporary folder, then the program, then the tests.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if defined(CORVEL_SCENARIOS_ON_X11) || defined(CORVEL_TEST_GTK_DARK) ||                           \
    defined(CORVEL_SCENARIOS_ON_WAYLAND)
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Listing the tests needs no server; without one every test skips itself.
    if (listing)
        return RUN_ALL_TESTS();
    QProcess server;
    QTemporaryDir runtime;
    SkipReason = StartDisplayServer(server, runtime);
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(2000);
        }
    });
    if (!SkipReason.isEmpty())
        return RUN_ALL_TESTS();
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#ifdef CORVEL_TEST_SCALE
    // A test program built for one scale of Qt's runs at that scale whatever the caller's
    // environment says.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(double(CORVEL_TEST_SCALE)));
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(name);
#endif
    auto home = std::make_unique<QTemporaryDir>();
    Home = home.get();
    PutUserFoldersUnder(home->path());
    // This run has started before: on a screen the first start's wizard would wait for a
    // person, and the first window's panels and hint would stand in every scenario's way (the
    // first-start scenarios take this file away again).
    MarkLaterStart(home->path());
    for (const auto& step : StepsBeforeProgram())
        step();
    TProgram::BeforeApplication(false);
    QApplication app(argc, argv);
    TProgram::TOptions options;
    options.SingleInstance = false;
    options.CrashReports = false;
    auto program = std::make_unique<TProgram>(QStringList(), options);
    Program = program.get();
    program->Show();
    QCoreApplication::processEvents();
    // Owned by the test framework, which frees it at the process's end.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTestBoundary);
    const int result = RUN_ALL_TESTS();
    CloseAllTestDocuments();
    program.reset();
    return result;
}
