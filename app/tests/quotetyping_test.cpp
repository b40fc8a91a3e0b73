// Typing after a quote the editor closed by itself: the Smart Tag shows beside the caret, inside
// the editor's text area, and the keys that follow go on into the document. And the program's
// other boxes and small windows (Go to Anything, the AI prompt, a notification, the special
// characters, the File Transfer window, the completion list): each is a part of the main window
// or a window tied to it, shows where it belongs, and no key typed meanwhile is lost. Built
// twice: for the offscreen platform with the other scenarios, and for a headless Wayland
// compositor of its own (weston), where a window of its own would take the keyboard from the
// editor and show anywhere the compositor likes. The keys go to the window that has the
// keyboard, as a person's do.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aiprompt.h"
#include "documents/childform.h"
#include "documents/smarttag.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypopup.h"
#include "remote/transferwindow.h"
#include "search/gotoanything.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/notificationcenter.h"
#include "tests/support/eventwait.h"
#include "tools/charmap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The window a person's keys go to: the one with the keyboard. A compositor with no keyboard
// at all (headless weston) gives none the keyboard; then the main window, where they would go.
QWindow* KeyWindow() {
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    return TLarkwell::MainForm()->windowHandle();
}

void TypeIntoKeyWindow(const QString& Text) {
    for (const QChar c : Text) {
        QTest::keyClick(KeyWindow(), c.toLatin1());
        QCoreApplication::processEvents();
    }
}

void PressInKeyWindow(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyWindow(), Key, Modifiers);
    QCoreApplication::processEvents();
}

// The program's windows on the screen.
QList<QWindow*> ShownWindows() {
    QList<QWindow*> shown;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown << w;
    return shown;
}

} // namespace

// The two builds' tests go by different names: ctest tells them apart by name alone.
#ifdef CORVEL_SCENARIOS_ON_WAYLAND
#define QUOTE_TYPING QuoteTypingOnWayland
#else
#define QUOTE_TYPING QuoteTyping
#endif

TEST(QUOTE_TYPING, TheSmartTagShowsInTheEditorAndTheKeysGoOn) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.SmartButton = true;
    AppSettings.DoubleQuoteAutoComplete = true;
    TLarkwell* main = TLarkwell::MainForm();
    ASSERT_NE(main, nullptr);
    TChildForm* form = OpenMarked("quote.php", "<?php\n|\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    editor->setFocus();
    QCoreApplication::processEvents();
    const QList<QWindow*> before = ShownWindows();
    ASSERT_EQ(KeyWindow(), main->windowHandle());

    TypeIntoKeyWindow(QStringLiteral("x = \""));
    EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nx = \"|\"");
    TfmSmart* tag = SmartTag();
    ASSERT_TRUE(tag->isVisible()) << "no Smart Tag after the closed quote";
    EXPECT_FALSE(tag->isWindow());
    EXPECT_EQ(tag->parentWidget(), editor->viewport());
    EXPECT_TRUE(editor->viewport()->rect().contains(tag->geometry()))
        << "the Smart Tag at " << tag->geometry().x() << "," << tag->geometry().y()
        << " outside the text area";
    // Beside the caret: right of it and below its line.
    const QPoint caret = editor->TextToPixelPoint(editor->CurrentPosition());
    EXPECT_GE(tag->x(), caret.x());
    EXPECT_GT(tag->y(), caret.y());
    // No window of its own came up to take the keyboard: the keys still go to the main window
    // and in it to the editor.
    EXPECT_EQ(ShownWindows(), before);
    EXPECT_EQ(KeyWindow(), main->windowHandle());
    EXPECT_EQ(main->focusWidget(), editor);

    TypeIntoKeyWindow(QStringLiteral("abc"));
    EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nx = \"abc|\"");
    EXPECT_EQ(KeyWindow(), main->windowHandle());
    // A typed key closes it.
    EXPECT_FALSE(tag->isVisible());
    CloseAllTestDocuments();
    AppSettings = saved;
}

namespace {

// One of the program's boxes or small windows: how a person brings it up, where it is found,
// and what it is.
struct TOwnWindowCase {
    const char* Name;
    const char* Command; // the menu command that opens it; null when something else does
    std::function<void()> Open;
    std::function<QWidget*()> Find;
    bool Overlay;  // a part of the main window, over its documents
    bool KeysGoOn; // the document keeps the keyboard while it is up
    std::function<void()> Close;
};

// What holds the keyboard inside Box, or Box's input itself.
QWidget* InputOf(const char* Name, QWidget* Box) {
    if (std::string(Name) == "Go to Anything")
        return static_cast<TfmGotoAnything*>(Box)->edSearch;
    if (std::string(Name) == "AI prompt")
        return static_cast<TfmAIPrompt*>(Box)->edQuery;
    return nullptr;
}

QString InputText(QWidget* Input) {
    if (auto* line = qobject_cast<QLineEdit*>(Input))
        return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Input))
        return memo->toPlainText();
    return QString();
}

} // namespace

// Each opened as a person opens it: none is a window of its own with nothing tying it to the
// main window. A box over the documents is a part of the main window, inside it; a real window
// has the main window as its transient parent. Letters typed into a box land in its input, and
// Escape gives the document the keys back, its text as it was. With a notification, the special
// characters, the File Transfer window or the completion list up, the keys go on into the
// document.
TEST(QUOTE_TYPING, EveryOwnWindowIsTiedToTheMainWindowAndNoKeyIsLost) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    TLarkwell* main = TLarkwell::MainForm();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    std::unique_ptr<TNotificationCenter> center;
    QPointer<TfrmTransfer> transfer;
    const auto restore = qScopeGuard([&] {
        if (TNotificationForm* f = TNotificationCenter::ShowingForm())
            delete f;
        center.reset();
        delete transfer.data();
        FreeAIPromptDialog();
        CloseAllTestDocuments();
        AppSettings = saved;
        QApplication::setActiveWindow(main);
    });
    // The AI commands want a service to ask; nothing is sent to it here.
    AppSettings.AIServiceAddress = QStringLiteral("http://127.0.0.1:9/");
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");

    TCustomEasyEdit* editor = nullptr;
    const TOwnWindowCase cases[] = {
        {"Go to Anything", "ActGotoAnything", nullptr,
         [] { return static_cast<QWidget*>(TfmGotoAnything::Instance()); }, true, false, nullptr},
        {"AI prompt", "ActAIAsk", nullptr, [] { return static_cast<QWidget*>(AIPromptDialog()); },
         true, false, nullptr},
        {"notification", nullptr,
         [&] {
             center = std::make_unique<TNotificationCenter>(
                 main, QStringLiteral("Corvel PHP"),
                 QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\"), QString(),
                 QString(), QString());
             center->FeedArrived(
                 QStringLiteral(R"({"n": {"when": "launch", "title": "News", "message": "m"}})"));
         },
         [] { return static_cast<QWidget*>(TNotificationCenter::ShowingForm()); }, true, true,
         [&] {
             delete TNotificationCenter::ShowingForm();
             center.reset();
         }},
        {"special characters", "ActHTMLChar", nullptr,
         // A window to click characters in: it takes the keyboard, as it should.
         [] { return static_cast<QWidget*>(SpecialCharactersWindow()); }, false, false,
         [] { SpecialCharactersWindow()->close(); }},
        {"File Transfer", nullptr,
         [&] {
             transfer = new TfrmTransfer;
             transfer->Command = cmdDownload;
             transfer->ShowTransfer();
         },
         [&] { return static_cast<QWidget*>(transfer.data()); }, false, true,
         [&] { delete transfer.data(); }},
        // As the editor shows a function's parameters above the caret.
        {"hint", nullptr,
         [&] {
             editor->DisplayHintAbove(QStringLiteral("strlen(string $string): int"), false,
                                      editor->CurrentPosition());
         },
         [&] { return static_cast<QWidget*>(&editor->PopupHint()->HintWindow()); }, false, true,
         [&] { editor->HidePopupHint(); }},
        {"completion list", nullptr, [] { PressInKeyWindow(Qt::Key_Space, Qt::ControlModifier); },
         [] { return static_cast<QWidget*>(CurrentPopup()); }, false, true,
         [] { PressInKeyWindow(Qt::Key_Escape); }},
    };
    for (const TOwnWindowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = OpenMarked("own.php", "<?php\nstr|\n");
        ASSERT_NE(form, nullptr);
        editor = form->Editor();
        QApplication::setActiveWindow(main);
        editor->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(KeyWindow(), main->windowHandle());
        const QString before = MarkedText(editor);

        if (c.Command)
            ASSERT_TRUE(ClickMenuCommand(c.Command));
        else
            c.Open();
        QWidget* w = c.Find();
        ASSERT_NE(w, nullptr);
        const QPointer<QWidget> alive(w);
        ASSERT_TRUE(WaitUntil([w] { return w->isVisible(); }));
        if (c.Overlay) {
            EXPECT_FALSE(w->isWindow());
            EXPECT_EQ(w->parentWidget(), main);
            EXPECT_TRUE(main->rect().contains(w->geometry()))
                << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x"
                << w->height() << " outside " << main->width() << "x" << main->height();
        } else {
            ASSERT_TRUE(w->isWindow());
            ASSERT_NE(w->windowHandle(), nullptr);
            EXPECT_EQ(w->windowHandle()->transientParent(), main->windowHandle());
        }
        if (w->windowType() == Qt::ToolTip) {
            // Beside the caret, over the main window: placed relative to it.
            const QRect inMain(main->mapToGlobal(QPoint(0, 0)), main->size());
            EXPECT_TRUE(inMain.contains(w->geometry().topLeft()))
                << w->geometry().x() << "," << w->geometry().y();
        }
        if (QWidget* input = InputOf(c.Name, w)) {
            // Over the top of the document it works on, and the letters go into it.
            EXPECT_EQ(w->y(), editor->mapTo(main, QPoint(0, 0)).y());
            EXPECT_EQ(KeyWindow(), main->windowHandle());
            EXPECT_EQ(main->focusWidget(), input);
            const QString kept = InputText(input);
            TypeIntoKeyWindow(QStringLiteral("abc"));
            EXPECT_EQ(InputText(input).toStdString(), (kept + QStringLiteral("abc")).toStdString());
            PressInKeyWindow(Qt::Key_Escape);
            ASSERT_TRUE(WaitUntil([&alive] { return !alive || !alive->isVisible(); }));
            EXPECT_EQ(MarkedText(editor).toStdString(), before.toStdString());
            EXPECT_EQ(main->focusWidget(), editor);
        } else if (std::string(c.Name) == "completion list") {
            // Typing goes on into the document with the list open.
            EXPECT_EQ(KeyWindow(), main->windowHandle());
            TypeIntoKeyWindow(QStringLiteral("l"));
            EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nstrl|");
            c.Close();
            EXPECT_FALSE(editor->PopupListVisible());
            TypeIntoKeyWindow(QStringLiteral("en"));
            EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nstrlen|");
        } else if (c.KeysGoOn) {
            // The document keeps the keys while it is up.
            EXPECT_EQ(KeyWindow(), main->windowHandle());
            EXPECT_EQ(main->focusWidget(), editor);
            TypeIntoKeyWindow(QStringLiteral("len"));
            EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nstrlen|");
            c.Close();
        } else {
            c.Close();
        }
        CloseAllTestDocuments();
    }
}
