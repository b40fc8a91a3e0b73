// The editor control's clipboard on a real X server: what the control copies is what another
// program reads (xclip), text another program put there pastes in, and a selection is offered
// as the primary selection. The program starts its own Xvfb and runs the control in-process on
// the xcb platform; without Xvfb or xclip every test is skipped with a message.
#include "editor/view/easyeditor.h"
#include "tests/support/xclip.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Why the tests cannot run here; empty when they can.
QString GSkipReason;

QRect Sel(int L, int T, int R, int B) {
    return QRect(QPoint(L, T), QPoint(R, B));
}

// Lets the event loop run until Done holds or two seconds pass.
template <class TDone> bool WaitFor(TDone Done) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

class EasyClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GSkipReason.isEmpty())
            GTEST_SKIP() << GSkipReason.toStdString();
        Edit = std::make_unique<TEasyEdit>();
        Edit->resize(400, 300);
        Edit->show();
        Edit->Lines().SetText(QStringLiteral("alpha beta\ngamma delta\nepsilon"));
    }
    std::unique_ptr<TEasyEdit> Edit;
};

} // namespace

TEST_F(EasyClipboardX11, WhatTheControlCopiesIsWhatAnotherProgramReads) {
    Edit->SetSelection(Sel(6, 0, 5, 1), slStream);
    Edit->CopyToClipboard();
    EXPECT_EQ(
        RunXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}),
        QStringLiteral("beta\ngamma"));
    // A column block reaches other programs as its lines.
    Edit->SetSelection(Sel(0, 0, 3, 1), slBlock);
    Edit->CopyToClipboard();
    EXPECT_EQ(
        RunXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}),
        QStringLiteral("alph\ngamm"));
}

TEST_F(EasyClipboardX11, TextAnotherProgramCopiedPastesAsAStream) {
    // The control's own column block first: text from elsewhere must not paste as one.
    Edit->SetSelection(Sel(0, 0, 1, 1), slBlock);
    Edit->CopyToClipboard();
    ASSERT_EQ(TCustomEasyEdit::ClipboardSelType(), slBlock);
    RunXclip({QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
             QByteArray("from\nxclip"));
    QClipboard* clip = QGuiApplication::clipboard();
    ASSERT_TRUE(WaitFor([&] { return clip->text() == QStringLiteral("from\nxclip"); }))
        << clip->text().toStdString();
    Edit->SetSelection(Sel(0, 0, 0, 0), slNone);
    Edit->SetCurrentPosition(QPoint(0, 2));
    Edit->PasteFromClipboard();
    EXPECT_EQ(Edit->Lines().ToStringList(),
              QStringList({"alpha beta", "gamma delta", "from", "xclipepsilon"}));
    EXPECT_EQ(TCustomEasyEdit::ClipboardSelType(), slStream);
}

TEST_F(EasyClipboardX11, TheSelectionIsOfferedForMiddleClickPaste) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    Edit->SetSelection(Sel(0, 1, 5, 1), slStream);
    EXPECT_EQ(
        RunXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")}),
        QStringLiteral("gamma"));
    // Grown by another step: the newest selection is what another program gets.
    Edit->SetSelection(Sel(0, 1, 3, 2), slStream);
    EXPECT_EQ(
        RunXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")}),
        QStringLiteral("gamma delta\neps"));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Listing the tests needs no server.
    if (listing)
        return RUN_ALL_TESTS();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    QProcess server;
    if (xvfb.isEmpty() || xclip.isEmpty()) {
        GSkipReason = QStringLiteral("needs Xvfb and xclip (Debian packages xvfb, xclip)");
        return RUN_ALL_TESTS();
    }
    // Xvfb picks a free display and writes its number to the descriptor given.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24")});
    QByteArray display;
    if (server.waitForStarted(5000)) {
        QElapsedTimer t;
        t.start();
        while (!display.contains('\n') && t.elapsed() < 10000 &&
               server.state() == QProcess::Running) {
            server.waitForReadyRead(200);
            display += server.readAllStandardOutput();
        }
    }
    display = display.trimmed();
    if (display.isEmpty()) {
        GSkipReason = QStringLiteral("Xvfb did not start");
        server.kill();
        server.waitForFinished(2000);
        return RUN_ALL_TESTS();
    }
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(2000);
    }
    return result;
}
