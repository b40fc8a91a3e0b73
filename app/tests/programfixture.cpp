#include "app/tests/programfixture.h"

#include "app/program.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QTemporaryDir* Home = nullptr;
TProgram* Program = nullptr;

} // namespace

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto home = std::make_unique<QTemporaryDir>();
    Home = home.get();
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                          "XDG_RUNTIME_DIR"}) {
        const QString dir = home->path() + u'/' + QString::fromLatin1(v);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(v, dir.toLocal8Bit());
    }
    TProgram::BeforeApplication(false);
    QApplication app(argc, argv);
    TProgram::TOptions options;
    options.SingleInstance = false;
    options.CrashReports = false;
    auto program = std::make_unique<TProgram>(QStringList(), options);
    Program = program.get();
    program->Show();
    QCoreApplication::processEvents();
    const int result = RUN_ALL_TESTS();
    CloseAllTestDocuments();
    program.reset();
    return result;
}
