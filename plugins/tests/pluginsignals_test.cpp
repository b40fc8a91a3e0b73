// The plug-ins' signals on real document windows of a sandboxed main window: plug-ins are script
// engines given the program's script API and a small source each; keys are real key events
// into the editor, completion lists and hints come from the program's own completion.
#include "documents/tests/documenttesting.h"
#include "documents/tests/keytyping.h"
#include "documents/tests/markedtext.h"

#include "commands/dataactions.h"
#include "documents/completion.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easypopup.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/signalobjects.h"
#include "shell/globalsettings.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Checks that plug-in signals travel both ways: something done to a window, document or editor
// reaches the script functions subscribed to it, and what those functions write into their last
// argument, an array, changes what the program does next. The fixture ties the main window and the
// command table to the signal firers, and each test loads small scripts that record their calls in
// global variables, which it reads back by evaluating expressions in the same engine. The
// subscriptions form one list shared by all the engines, so its length and order depend on which
// plug-ins are loaded. They have to be removed before the engine behind them is destroyed, in the
// teardown as well as between the cases of a test.
class PluginSignalsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Actions = std::make_unique<TDataActions>();
        // Needs both objects to exist, so it comes after the base SetUp and the creation of
        // Actions. A test that replaces Window has to make this call again for the new one.
        ConnectPluginSignalFirers(*Window, *Actions);
    }
    void TearDown() override {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            // An open list or hint belongs to an editor, so both are closed while the forms and
            // the plug-ins that may have filled them still exist.
            ChildFormManager->GetChild(i)->Editor()->HidePopupListBox();
            ChildFormManager->GetChild(i)->Editor()->HidePopupHint();
        }
        // The subscriptions are found by the script's pointer, so they go first, while that
        // pointer is still valid. Clearing Plugins first would leave entries for destroyed engines
        // in the shared list.
        for (const auto& ps : Plugins)
            RemoveSignalEvents(ps.get());
        Plugins.clear();
        // The time limit is not kept per fixture: a test that shortens it would pass the short
        // limit on to the tests after it.
        SetScriptTimeLimit(5000);
        Settle();
        DocumentTest::TearDown();
        // Actions goes last because the firers were connected to it and to the window together,
        // and the base TearDown still works with the window.
        Actions.reset();
    }
    // A plug-in running Source (after the program's script API).
    TPluginScript* Plugin(const QString& Source) {
        // Names count from p1 by the number of scripts held now, so they start at p1 again once a
        // test clears Plugins. The returned pointer is owned by Plugins and is good until that
        // clear; adding further plug-ins does not move the script, as the vector holds pointers.
        const QString name = QStringLiteral("p%1").arg(Plugins.size() + 1);
        Plugins.push_back(std::make_unique<TPluginScript>(
            Box.Path(QStringLiteral("plugins/") + name + u'/'), name));
        TPluginScript* ps = Plugins.back().get();
        // The API has to be there before the source runs, because the sources call
        // Script.ConnectSignal at their top level.
        ps->RegisterScriptApi();
        const QJSValue r = ps->Engine().evaluate(Source);
        // A source that throws while loading fails the test here but does not stop it, and the
        // script is returned all the same.
        EXPECT_FALSE(r.isError()) << r.toString().toStdString();
        return ps;
    }
    // The result comes back as text whatever its type, so numbers and booleans are compared as "2"
    // or "true". An expression that throws yields the error's text, which then shows up in the
    // failed comparison.
    static std::string Eval(TPluginScript* PS, const char* Expression) {
        return PS->Engine().evaluate(QString::fromLatin1(Expression)).toString().toStdString();
    }
    // Opens an empty document and then loads the marked text, in which | is the caret and « »
    // enclose the selection. The editor gets the focus because the tests send it key events.
    TChildForm* Typing(const char* Marked = "|") {
        TChildForm* f = Open(QStringLiteral("a.txt"), QString());
        LoadMarked(*f->Editor(), QString::fromUtf8(Marked));
        f->Editor()->setFocus();
        return f;
    }
    std::unique_ptr<TDataActions> Actions;
    // Owns the scripts in the order they were loaded, which is also the order in which their
    // handlers are called.
    std::vector<std::unique_ptr<TPluginScript>> Plugins;
};

// The order of the handlers over all plug-ins, the Filter of a signal meant for one plug-in, the
// result of the last function called, and the subscriptions a plug-in's unloading takes away.
TEST_F(PluginSignalsTest, OrderFilterResultAndUnsubscribing) {
    // A is a function declaration, so it exists before the lines above it run; the order array is
    // assigned last, which is early enough because connecting a signal does not call the handler.
    TPluginScript* first = Plugin(
        QStringLiteral("Script.ConnectSignal('exit', 'A'); Script.ConnectSignal('ready', 'A');"
                       "function A(args) { order.push('first'); return 'first'; }"
                       "var order = [];"));
    TPluginScript* second = Plugin(QStringLiteral(
        "Script.ConnectSignal('exit', 'A'); Script.ConnectSignal('exit', 'B');"
        "function A(args) { return 'second A'; } function B(args) { return 'second B'; }"));
    Plugin(QStringLiteral("Script.ConnectSignal('exit', 'Missing');"));
    // Two subscriptions from the first plug-in, two from the second and one from the third. The
    // one naming a function that does not exist counts too.
    ASSERT_EQ(SignalEventCount(), 5);
    // The handlers run as first A, second A, second B. The third plug-in's entry comes after them,
    // but as it has no function to call it does not replace the result of second B.
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("exit")).toString(), QStringLiteral("second B"));
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("exit"), first).toString(), QStringLiteral("first"));
    // Only the first plug-in listens to "ready", so with the second as the filter nothing is
    // called and the result is an invalid QVariant. The same comes back for "Exit", as signal
    // names are case-sensitive.
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("ready"), second), QVariant());
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("Exit")), QVariant());
    // Two calls so far: the unfiltered "exit" and the one filtered to this plug-in. The "ready"
    // filtered to the second plug-in did not reach it.
    EXPECT_EQ(Eval(first, "order.length"), "2");
    RemoveSignalEvents(second);
    ASSERT_EQ(SignalEventCount(), 3);
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("exit")).toString(), QStringLiteral("first"));
    RemoveSignalEvents(first);
    // The third plug-in's subscription is still in the list here, so this also covers a signal
    // whose one remaining entry has nothing to call.
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("exit")), QVariant());
    EXPECT_EQ(FireSimpleSignal(QStringLiteral("ready")), QVariant());
    EXPECT_EQ(Eval(first, "order.length"), "3");
}

// Keys typed through plug-ins' "keypress" and "keydown" handlers: what lands in the document.
TEST_F(PluginSignalsTest, TypedKeysThroughHandlers) {
    // Plugins holds one script source per plug-in, in loading order. Keys is what gets typed, with
    // names such as {Home} for special keys, and After is the expected text with | at the caret.
    // In the chain case x becomes y in the first plug-in, and the second gets y both as key and as
    // args[0], so "axb" ends as "aZb".
    struct Case {
        const char* Name;
        std::vector<const char*> Plugins;
        const char* Keys;
        const char* After;
    } cases[] = {
        {"two plug-ins in a chain: the second sees the first's character",
         {"Script.ConnectSignal('keypress', 'K');"
          "function K(key, args) { if (key == 'x') args[0] = 'y'; }",
          "Script.ConnectSignal('keypress', 'K');"
          "function K(key, args) { if (args[0] == 'y' && key == 'y') args[0] = 'Z'; }"},
         "axb",
         "aZb|"},
        {"an empty text keeps the key",
         {"Script.ConnectSignal('keypress', 'K'); function K(key, args) { args[0] = ''; }"},
         "ab",
         "ab|"},
        {"a longer text: its first character is typed",
         {"Script.ConnectSignal('keypress', 'K');"
          "function K(key, args) { if (key == 'a') args[0] = 'qrs'; }"},
         "ab",
         "qb|"},
        {"the return value is no read-back",
         {"Script.ConnectSignal('keypress', 'K'); function K(key, args) { return 'z'; }"},
         "ab",
         "ab|"},
        {"a name written with a capital letter is another signal",
         {"Script.ConnectSignal('Keypress', 'K');"
          "function K(key, args) { args[0] = key.toUpperCase(); }"},
         "ab",
         "ab|"},
        {"a function the script does not have is not called",
         {"Script.ConnectSignal('keypress', 'Missing');"
          "Script.ConnectSignal('keypress', 'K');"
          "function K(key, args) { args[0] = key.toUpperCase(); }"},
         "ab",
         "AB|"},
        {"keydown: an empty name swallows the key",
         {"Script.ConnectSignal('keydown', 'D');"
          "function D(name, shift, args) { if (name == 'Q') args[0] = ''; }"},
         "aqb",
         "ab|"},
        {"keydown: the same name leaves the key alone",
         {"Script.ConnectSignal('keydown', 'D');"
          "function D(name, shift, args) { args[0] = name; }"},
         "a{Home}b",
         "b|a"},
        {"a throwing handler: the next one runs and typing goes on",
         {"Script.ConnectSignal('keypress', 'K'); function K(key, args) { throw new Error('no'); }",
          "Script.ConnectSignal('keypress', 'K');"
          "function K(key, args) { args[0] = key.toUpperCase(); }"},
         "ab",
         "AB|"},
        {"a handler with a syntax error at its call: the next one runs",
         {"Script.ConnectSignal('keypress', 'K'); function K(key, args) { undefinedThing(); }",
          "Script.ConnectSignal('keydown', 'D'); function D(n, s, args) { null.x = 1; }"},
         "ab",
         "ab|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* source : c.Plugins)
            Plugin(QString::fromUtf8(source));
        TChildForm* f = Typing();
        TypeKeys(f->Editor(), QString::fromUtf8(c.Keys));
        EXPECT_EQ(ShowMarked(*f->Editor()), c.After);
        // With the modified flag cleared, closing the form finds no unsaved text to deal with.
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
        // The plug-ins of one case must be gone before the next begins. Left in place, a handler
        // that turns letters into capitals would also change what the following cases type.
        for (const auto& ps : Plugins)
            RemoveSignalEvents(ps.get());
        Plugins.clear();
    }
}

// The arguments a handler gets: the signal's own, then the shared array; Ctrl+C, Ctrl+X and
// Ctrl+V of the active document are the window's and never reach "keydown".
TEST_F(PluginSignalsTest, KeyArgumentsAndTheClipboardKeys) {
    // Each call is logged with args.length, which counts the signal's own arguments without the
    // array itself: two for "keydown" (name and shift), one for "keypress".
    TPluginScript* ps = Plugin(QStringLiteral(
        "var seen = [];"
        "Script.ConnectSignal('keydown', 'D'); Script.ConnectSignal('keypress', 'K');"
        "function D(name, shift, args) { seen.push('down ' + name + ' ' + shift + ' ' +"
        "  args.length + ' ' + Array.isArray(args)); }"
        "function K(key, args) { seen.push('press ' + key + ' ' + args.length); }"));
    TChildForm* f = Typing("«one» two");
    // The clipboard keys belong to the window for its active document, so the form has to be made
    // active before they are typed.
    ChildFormManager->SetActiveChild(f);
    TypeKeys(f->Editor(), QStringLiteral("{C-c}{C-x}{C-v}aB"));
    // The log starts at the a: the three Ctrl keys left no entry. The B arrives as the key name B
    // with shift 1, while the a has the key name A with shift 0.
    EXPECT_EQ(Eval(ps, "seen.join('; ')"),
              "down A 0 2 true; press a 1; down B 1 2 true; press B 1");
    // The clipboard keys did their work although no handler saw them: "one" was copied, cut and
    // pasted back, which leaves the caret after it for the two typed letters.
    EXPECT_EQ(ShowMarked(*f->Editor()), "oneaB| two");
    f->Editor()->SetModified(false);
}

// A handler that never ends is stopped; the subscription goes (each key would wait again), the
// plug-in's other handlers and the other plug-ins go on, and typing works.
TEST_F(PluginSignalsTest, RunawayHandlerLeavesTypingWorking) {
    // A short limit keeps the test quick, since the endless handler uses all of it once. TearDown
    // sets the longer one again.
    SetScriptTimeLimit(300);
    TPluginScript* runaway = Plugin(QStringLiteral(
        "var calls = 0;"
        "Script.ConnectSignal('keypress', 'Loop'); Script.ConnectSignal('keydown', 'D');"
        "function Loop(key, args) { ++calls; while (true) {} }"
        "function D(name, shift, args) { ++calls; }"));
    Plugin(QStringLiteral("Script.ConnectSignal('keypress', 'K');"
                          "function K(key, args) { args[0] = key.toUpperCase(); }"));
    ASSERT_EQ(SignalEventCount(), 3);
    TChildForm* f = Typing();
    // Should the watchdog fail, the test ends the loop itself, and says so.
    std::atomic<bool> typed{false};
    // Both flags are shared between this thread and the safety thread, hence atomic.
    std::atomic<bool> rescued{false};
    QJSEngine* engine = &runaway->Engine();
    std::thread safety([&] {
        // Looks 200 times at 50 ms intervals, so the rescue comes after about ten seconds at the
        // earliest. QJSEngine::setInterrupted may be called from another thread, and that is what
        // gets TypeKeys to return if the loop is still running.
        for (int i = 0; i < 200 && !typed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!typed) {
            rescued = true;
            engine->setInterrupted(true);
        }
    });
    TypeKeys(f->Editor(), QStringLiteral("abc"));
    typed = true;
    // The join comes before the assertion because a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    safety.join();
    ASSERT_FALSE(rescued) << "the watchdog did not stop the handler";
    // The first letter is a capital too: the second plug-in got its call for the same key after
    // the first plug-in's handler had been stopped.
    EXPECT_EQ(ShowMarked(*f->Editor()), "ABC|");
    // One stopped call, then three key-downs.
    EXPECT_EQ(Eval(runaway, "calls"), "4");
    // Of the three subscriptions only Loop is gone. D moves up to index 0, which shows that the
    // plug-in lost the one handler and not all of them.
    ASSERT_EQ(SignalEventCount(), 2);
    EXPECT_EQ(SignalEvent(0).FuncToCall(), QStringLiteral("D"));
    f->Editor()->SetModified(false);
}

// "auto_complete": the handler gets the program's list as an object it can fill, and what it
// leaves in AllowPopup and ShowImages decides the popup.
TEST_F(PluginSignalsTest, AutoCompleteReadBack) {
    AppSettings.AutoComplete = true;
    AppSettings.PHPAutoAC = true;
    // Handler is the source of a function A, whose args[4] is AllowPopup. In the second case the
    // program's list is replaced by "first" and "a" plus the old count, and the x is added to the
    // item at index 1; args[4] becomes true only if the count is then 2.
    struct Case {
        const char* Name;
        const char* Handler;
        bool Open;
        const char* Row; // a row the open list shows
    } cases[] = {
        {"an added item is shown",
         "function A(code, ac, list, key, allow, images, args) {"
         "  list.Add('pluginItem'); args[4] = true; }",
         true, "pluginItem"},
        {"items read and replaced by index",
         "function A(code, ac, list, key, allow, images, args) {"
         "  var n = list.Count; list.Clear(); list.Add('a' + n); list.Insert(0, 'first');"
         "  list.Strings[1] = list.Strings[1] + 'x'; args[4] = list.Count == 2; }",
         true, "first"},
        {"AllowPopup false closes the list",
         "function A(code, ac, list, key, allow, images, args) { args[4] = false; }", false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Seen is connected before A, so it records the arguments as the program passes them,
        // before A changes anything.
        TPluginScript* ps =
            Plugin(QStringLiteral("var seen = ''; Script.ConnectSignal('auto_complete', 'Seen');"
                                  "function Seen(code, ac, list, key, allow, images) {"
                                  "  seen = [typeof code, typeof ac, typeof list, key, allow,"
                                  "  typeof images].join(' '); }"
                                  "Script.ConnectSignal('auto_complete', 'A');") +
                   QString::fromUtf8(c.Handler));
        TChildForm* f = Open(QStringLiteral("a.php"), QString());
        LoadMarked(*f->Editor(), QStringLiteral("<?php\n$alpha = 1;\n$|"));
        // The text was put into the editor after the form was opened, so what the form had cached
        // about its code is dropped before completion looks at it.
        f->ResetCodeDataCache();
        InstallDocumentCompletion(*f);
        ChildFormManager->SetActiveChild(f);
        f->Editor()->ExecAutoCompleteNow(u'$');
        TEasyEdit& e = *f->Editor();
        EXPECT_EQ(Eval(ps, "seen"), "number number object $ true boolean");
        ASSERT_EQ(e.PopupListVisible(), c.Open);
        if (c.Row) {
            QStringList rows;
            // An item is stored as runs of formatted text. The runs are joined and the spacing
            // collapsed, so that the row can be compared with the plain text the handler added.
            for (const auto& item : e.PopupListBox()->Painter().List()) {
                QString row;
                for (const TEasyRtfInfo& run : item.Runs)
                    row += run.FString;
                rows << row.simplified();
            }
            EXPECT_TRUE(rows.contains(QString::fromLatin1(c.Row))) << rows.join(u'|').toStdString();
        }
        e.HidePopupListBox();
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
        RemoveSignalEvents(ps);
        Plugins.clear();
    }
}

// The list object is lent for the call only: kept by a handler, it changes nothing afterwards.
TEST_F(PluginSignalsTest, LentObjectsDoNothingAfterTheCall) {
    // Both handlers store the lent object in a global, so that it can be used again once the call
    // has returned.
    TPluginScript* ps = Plugin(QStringLiteral(
        "var keptList, keptCanvas;"
        "Script.ConnectSignal('auto_complete', 'A'); Script.ConnectSignal('gutter_image', 'G');"
        "function A(code, ac, list, key, allow, images, args) { keptList = list; list.Add('in'); }"
        "function G(line, ch, left, top, width, height, canvas) { keptCanvas = canvas; }"));
    QStringList strings{QStringLiteral("x")};
    bool allow = true;
    bool images = false;
    FireAutoCompleteSignal(1, 2, strings, QStringLiteral("a"), allow, images);
    // While the call runs the object works on the caller's own list, so the handler's "in" is in
    // strings afterwards.
    EXPECT_EQ(strings, (QStringList{QStringLiteral("x"), QStringLiteral("in")}));
    // After the call the kept object acts as an empty list: Add has no effect, Count is 0 and
    // Strings[0] is undefined. None of it throws, or the result would be the error's text.
    EXPECT_EQ(Eval(ps, "keptList.Add('late'); keptList.Count + ' ' + keptList.Strings[0]"),
              "0 undefined");
    EXPECT_EQ(strings.size(), 2);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this block, so the script's later FillRect comes when there is no
        // painter left to draw with. The handler itself paints nothing, so the image has to stay
        // white.
        QPainter p(&image);
        FireGutterImageSignal(0, 0, 0, 0, 20, 20, p);
    }
    // The final 'ok' is the result only if both statements before it ran without throwing.
    EXPECT_EQ(Eval(ps, "keptCanvas.BrushColor = 255; keptCanvas.FillRect(0, 0, 20, 20); 'ok'"),
              "ok");
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

// "gutter_image": the handler paints into each painted line's image cell of the editor's gutter.
TEST_F(PluginSignalsTest, GutterImagePaintsTheCell) {
    // cells is keyed by the line number, counted from 0, and is overwritten at each painting, so
    // it ends up with the values of the last one. FillRect takes the right and bottom edges, not a
    // size, and BrushColor has red in its low byte, so 0x0000FF is red.
    TPluginScript* ps =
        Plugin(QStringLiteral("var cells = {}; Script.ConnectSignal('gutter_image', 'G');"
                              "function G(line, ch, left, top, width, height, canvas, args) {"
                              "  cells[line] = [left, top, width, height, args.length].join(' ');"
                              "  if (line == 1) { canvas.BrushColor = 0x0000FF;"
                              "  canvas.FillRect(left, top, left + width, top + height); } }"));
    TChildForm* f = Open(QStringLiteral("a.txt"), QStringLiteral("one\ntwo\nthree\n"));
    QApplication::processEvents();
    QImage image(f->Editor()->size(), QImage::Format_RGB32);
    // Paints the whole editor into the image, which makes the handler run for the lines painted.
    // The cells read below come from this painting.
    f->Editor()->render(&image);
    const QStringList cell = QString::fromStdString(Eval(ps, "cells[1]")).split(u' ');
    ASSERT_EQ(cell.size(), 5) << Eval(ps, "JSON.stringify(cells)");
    // The handler's own arguments, line to canvas, are seven; the array passed after them is not
    // counted.
    EXPECT_EQ(cell[4], QStringLiteral("7"));
    const int left = cell[0].toInt();
    const int top = cell[1].toInt();
    // A cell wider and higher than one pixel has a middle that lies inside the filled rectangle.
    ASSERT_GT(cell[2].toInt(), 1);
    ASSERT_GT(cell[3].toInt(), 1);
    // The middle of the cell (the editor's frame lies around its painting area).
    EXPECT_EQ(image.pixelColor(left + cell[2].toInt() / 2, top + cell[3].toInt() / 2),
              QColor(Qt::red));
    // The cell of the line before is left as the editor paints it.
    const QStringList before = QString::fromStdString(Eval(ps, "cells[0]")).split(u' ');
    ASSERT_EQ(before.size(), 5);
    EXPECT_NE(image.pixelColor(before[0].toInt() + before[2].toInt() / 2,
                               before[1].toInt() + before[3].toInt() / 2),
              QColor(Qt::red));
}

// "show_hint": the hint shown is the text a handler leaves, and only when AllowPopup stays true.
TEST_F(PluginSignalsTest, ShowHintReadBack) {
    // args[1] is the hint and args[3] is AllowPopup. The first handler replaces the text only if
    // it was given the key "(" and a hint naming str_replace, so the caption checked below also
    // proves what the handler received.
    struct Case {
        const char* Name;
        const char* Handler;
        bool Shown;
    } cases[] = {
        {"the hint replaced",
         "function H(code, hint, key, allow, args) {"
         "  if (key == '(' && hint.indexOf('str_replace') >= 0) args[1] = 'from the plug-in'; }",
         true},
        {"AllowPopup false hides it",
         "function H(code, hint, key, allow, args) { args[3] = false; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPluginScript* ps = Plugin(QStringLiteral("Script.ConnectSignal('show_hint', 'H');") +
                                   QString::fromUtf8(c.Handler));
        TChildForm* f = Open(QStringLiteral("a.php"), QString());
        LoadMarked(*f->Editor(), QStringLiteral("<?php\nstr_replace(|"));
        f->ResetCodeDataCache();
        InstallDocumentCompletion(*f);
        ChildFormManager->SetActiveChild(f);
        f->Editor()->ExecAutoCompleteNow(u'(');
        // This has to stop the test on a mismatch, because the caption is read next and needs a
        // hint that is showing.
        ASSERT_EQ(f->Editor()->PopupHintVisible(), c.Shown);
        if (c.Shown) {
            EXPECT_TRUE(
                f->Editor()->PopupHint()->Caption().contains(QStringLiteral("from the plug-in")))
                << f->Editor()->PopupHint()->Caption().toStdString();
        }
        f->Editor()->HidePopupHint();
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
        RemoveSignalEvents(ps);
        Plugins.clear();
    }
}

// "auto_complete_insert": the item chosen goes in as the handler changed it; Handled tells the
// window a plug-in took the insertion over.
TEST_F(PluginSignalsTest, AutoCompleteInsertReadBack) {
    AppSettings.AutoComplete = true;
    // args[2] is the text to insert and args[6] is Handled. seen is built before either is
    // changed, so it ends with the "false" that was passed in.
    TPluginScript* ps = Plugin(QStringLiteral(
        "var seen = ''; Script.ConnectSignal('auto_complete_insert', 'I');"
        "function I(ac, item, text, start, length, offset, handled, args) {"
        "  seen = [typeof ac, item, text, typeof start, typeof length, typeof offset,"
        "  handled].join(' ');"
        "  args[2] = 'fromPlugin'; args[6] = true; }"));
    TChildForm* f = Open(QStringLiteral("a.php"), QString());
    LoadMarked(*f->Editor(),
               QStringLiteral("<?php\nclass G {\n    public $name;\n    public function run() {\n"
                              "        $this->|\n    }\n}"));
    f->ResetCodeDataCache();
    InstallDocumentCompletion(*f);
    ChildFormManager->SetActiveChild(f);
    f->Editor()->ExecAutoCompleteNow(u'>');
    TEasyEdit& e = *f->Editor();
    ASSERT_TRUE(e.PopupListVisible());
    // Enter takes the item selected in the open list, and that is what fires the signal.
    TypeKeys(&e, QStringLiteral("{Enter}"));
    EXPECT_EQ(Eval(ps, "seen.split(' ')[0]"), "number");
    // The item and its text are fields 1 and 2 of seen and are left unchecked, as they depend on
    // what the program offers; slice(3) skips them and relies on each being a single word.
    EXPECT_EQ(Eval(ps, "seen.split(' ').slice(3).join(' ')"), "number number number false");
    // Lines are counted from 0, so this is the "$this->" line. The handler's text goes in even
    // though it also set Handled.
    EXPECT_EQ(e.Lines().Get(4), QStringLiteral("        $this->fromPlugin")) << ShowMarked(e);
    EXPECT_EQ(f->ACType, 101);
    e.SetModified(false);
}

// The document windows' signals, each once where it belongs; "document_close" and
// "document_focus" not while the program closes.
TEST_F(PluginSignalsTest, DocumentSignals) {
    // Function('return this')() yields the global object. The handlers are made in a loop, and as
    // its properties they become global functions that ConnectSignal can find by name. An entry
    // reads signal:args.length:file name without its folder, for example "modified:1:a.txt".
    TPluginScript* ps = Plugin(QStringLiteral(
        "var log = [], g = Function('return this')();"
        "['document_open', 'document_before_save', 'document_after_save', 'document_close',"
        " 'document_focus', 'document_blur', 'modified'].forEach(function (s) {"
        "  g['On_' + s] = function (doc, args) {"
        "    log.push(s + ':' + args.length + ':' + doc.FileName.replace(/.*\\//, '')); };"
        "  Script.ConnectSignal(s, 'On_' + s); });"));
    TChildForm* a = Open(File(QStringLiteral("a.txt"), "one\n"), QString());
    // Searches the log instead of comparing all of it, as opening a document can fire other
    // signals such as "document_focus" as well.
    EXPECT_EQ(Eval(ps, "log.indexOf('document_open:1:a.txt') >= 0"), "true") << Eval(ps, "log");
    TChildForm* b = Open(File(QStringLiteral("b.txt"), "two\n"), QString());
    // The handlers look log up when they are called, so giving it a new array empties it for the
    // next step without connecting anything again.
    ps->Engine().evaluate(QStringLiteral("log = []"));
    // b was opened last and is the active document, so activating a fires the blur of b before the
    // focus of a.
    a->FormActivate();
    EXPECT_EQ(Eval(ps, "log.join()"), "document_blur:1:b.txt,document_focus:1:a.txt");
    ps->Engine().evaluate(QStringLiteral("log = []"));
    TypeKeys(a->Editor(), QStringLiteral("x"));
    ASSERT_TRUE(a->SaveFile(a->FName, false));
    EXPECT_EQ(Eval(ps, "log.join()"),
              "modified:1:a.txt,document_before_save:1:a.txt,document_after_save:1:a.txt");
    ps->Engine().evaluate(QStringLiteral("log = []"));
    a->CloseForm();
    Settle();
    // Closing the active document can bring signals about the other one with it, so only the
    // "document_close" entries are compared; exactly one is expected.
    EXPECT_EQ(
        Eval(ps, "log.filter(function (e) { return e.indexOf('document_close') == 0; }).join()"),
        "document_close:1:a.txt")
        << Eval(ps, "log");
    ps->Engine().evaluate(QStringLiteral("log = []"));
    FlagAppClosing = true;
    b->FormActivate();
    b->CloseForm();
    Settle();
    // The flag is global, so it is put back before the check and before the teardown closes
    // anything.
    FlagAppClosing = false;
    EXPECT_EQ(
        Eval(
            ps,
            "log.join().indexOf('document_close') < 0 && log.join().indexOf('document_focus') < 0"),
        "true")
        << Eval(ps, "log");
}

// "ready" reaches the plug-ins loaded before the main window is first shown, once.
TEST_F(PluginSignalsTest, ReadyAtTheFirstShowing) {
    TPluginScript* ps = Plugin(QStringLiteral(
        "var ready = 0; Script.ConnectSignal('ready', 'R'); function R(args) { ++ready; }"));
    // The old window is destroyed before the new one is built; with the assignment alone, both
    // would exist for a moment. A new window is needed because its first showing is what is
    // tested, and the firers were connected to the old one.
    Window.reset();
    Window = std::make_unique<TLarkwell>();
    Window->resize(1000, 700);
    ConnectPluginSignalFirers(*Window, *Actions);
    EXPECT_EQ(Eval(ps, "ready"), "0");
    Window->show();
    QApplication::processEvents();
    // Hiding and showing again must not fire the signal a second time, which the count of 1 below
    // confirms.
    Window->hide();
    Window->show();
    QApplication::processEvents();
    EXPECT_EQ(Eval(ps, "ready"), "1");
}

// The window's signals: the projects ("project_after_select" only when a project was
// selected), the command table's code type, and "exit" as the window closes.
TEST_F(PluginSignalsTest, WindowAndCommandSignals) {
    // An entry is the signal's name and its own arguments joined by "/", with the array at the end
    // left out. A signal without arguments therefore logs as "exit:".
    TPluginScript* ps = Plugin(QStringLiteral(
        "var log = [], g = Function('return this')();"
        "['project_before_select', 'project_after_select', 'update_code_type', 'exit']"
        ".forEach(function (s) {"
        "  g['On_' + s] = function () { log.push(s + ':' + Array.prototype.slice.call("
        "    arguments, 0, arguments.length - 1).join('/')); };"
        "  Script.ConnectSignal(s, 'On_' + s); });"));
    // Stands in for the selection of a project and returns false for an empty name. That is why
    // the first switch fires "project_before_select" alone, and the switch to "web" fires both.
    Window->OnSetCurrentProject = [](const QString& Name, QString& Root, QString&) {
        Root = QStringLiteral("/p/") + Name;
        return !Name.isEmpty();
    };
    Window->SwitchProject(QString());
    EXPECT_EQ(Eval(ps, "log.join()"), "project_before_select:");
    ps->Engine().evaluate(QStringLiteral("log = []"));
    Window->SwitchProject(QStringLiteral("web"));
    EXPECT_EQ(Eval(ps, "log.join()"), "project_before_select:,project_after_select:");
    ps->Engine().evaluate(QStringLiteral("log = []"));
    Actions->OnPluginSignal(QStringLiteral("update_code_type"), 6);
    // Two arguments arrive: 6 and one that joins as empty text, which leaves the "/" at the end.
    EXPECT_EQ(Eval(ps, "log.join()"), "update_code_type:6/");
    Window->OnSetCurrentProject = nullptr;
    ps->Engine().evaluate(QStringLiteral("log = []"));
    Window->close();
    EXPECT_EQ(Eval(ps, "log.join()"), "exit:");
}

} // namespace
