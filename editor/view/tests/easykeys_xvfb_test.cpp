// The program on a real X server (Xvfb) with a German keyboard layout, typed into by xdotool:
// what arrives in the editor is what the layout types, AltGr characters and dead keys included,
// and a two-key command takes its keys; and the program's Find & Replace dialog driven by keys.
#include "xvfbtesting.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

TEST(EasyKeysOnX11, GermanLayoutTypesThroughTheProgram) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "setxkbmap"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error, QStringLiteral("de"))) << error.toStdString();
    TProgramRun app(x);
    ASSERT_TRUE(app.Start("<?php\n", QStringLiteral("typed.php"), error)) << error.toStdString();
    const QString id = app.Window();
    auto xdotool = [&](const QStringList& Args) { app.Step(Args); };
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    // Ctrl+End, Enter, a line typed (umlaut and quotes of the German layout), Enter; then AltGr
    // with Q, 7 and 0 ("@", "{", "}"), a dead acute and e, Ctrl+K (the editor's prefix of the
    // block commands and bookmarks; z has no command after it and is typed), z and y (the German
    // keys swap them: xdotool types the characters), Backspace.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("echo 'Zürich';")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("ISO_Level3_Shift+q"),
             QStringLiteral("ISO_Level3_Shift+7"), QStringLiteral("ISO_Level3_Shift+0"),
             QStringLiteral("dead_acute"), QStringLiteral("e"), QStringLiteral("ctrl+k"),
             QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("q"),
             QStringLiteral("BackSpace")});
    // The line selected with Shift+Home, copied with Ctrl+C and pasted with Ctrl+V on a new line.
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Home"), QStringLiteral("ctrl+c"),
             QStringLiteral("End"), QStringLiteral("Return"), QStringLiteral("ctrl+v")});
    QString text;
    ASSERT_TRUE(app.Finish(text, error)) << error.toStdString();
    EXPECT_EQ(text.toStdString(), "<?php\necho 'Zürich';\n@{}\u00e9zy\n@{}\u00e9zy");
}

// The Find & Replace dialog the program shows for Ctrl+R, filled in by keys: Replace All
// changes every match.
TEST(EasyKeysOnX11, ReplaceAllThroughTheReplaceDialog) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "setxkbmap"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error, QStringLiteral("de"))) << error.toStdString();
    TProgramRun app(x);
    ASSERT_TRUE(app.Start("<?php\n$a = 1;\n$b = $a + $a;", QStringLiteral("replace.php"), error))
        << error.toStdString();
    auto xdotool = [&](const QStringList& Args) { app.Step(Args); };
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), app.Window()});
    // The dialog opens over the editor; its text field has the focus.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")});
    QThread::msleep(1000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("$a")});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("$total")});
    // Replace All: "&All open files" shares its key, so Alt+A goes to it first and to "Replace
    // &All" the second time; Space presses the button.
    xdotool({QStringLiteral("key"), QStringLiteral("alt+a"), QStringLiteral("alt+a"),
             QStringLiteral("space")});
    QString text;
    ASSERT_TRUE(app.Finish(text, error)) << error.toStdString();
    EXPECT_EQ(text.toStdString(), "<?php\n$total = 1;\n$b = $total + $total;");
}

// Completion and code templates on a real X server: the list is a window of its own that never
// takes the keyboard, so the keys typed while it is open reach the editor, which routes them.
TEST(EasyPopupOnX11, TheListTakesTheKeysTheEditorRoutesToIt) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "setxkbmap"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error)) << error.toStdString();
    TProgramRun app(x);
    ASSERT_TRUE(
        app.Start("<?php\nfunction printGreeting() {}\n", QStringLiteral("typed.php"), error))
        << error.toStdString();
    auto xdotool = [&](const QStringList& Args) { app.Step(Args); };
    auto pause = [] { QThread::msleep(300); };
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), app.Window()});
    // On a new last line "pri", the list (print, printGreeting, private), "ntG" narrows it to
    // printGreeting, Enter.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("pri")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    pause();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("ntG")});
    pause();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    pause();
    // The function went in with its parentheses, the caret between them; its hint goes with
    // Esc. A new line, "pr", the list, Down to the second item, Esc: nothing chosen; Enter
    // then breaks the line again.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("End"),
             QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("pr")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    pause();
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Escape"),
             QStringLiteral("Return")});
    // The template "if" typed and expanded with Ctrl+J, the caret between its parentheses.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("if")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+j")});
    pause();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("$a")});
    QString text;
    ASSERT_TRUE(app.Finish(text, error)) << error.toStdString();
    EXPECT_EQ(text.toStdString(),
              "<?php\nfunction printGreeting() {}\nprintGreeting()\npr\nif ($a) {\n}");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
