// The document window's answers to its editor's events, its background syntax check with the
// real php and stand-ins for it, the hover hints with real mouse events, and the gutter click.
#include "documents/debuggerglue.h"
#include "documents/syntaxchecker.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/fakedebugserver.h"
#include "documents/tests/keytyping.h"
#include "documents/tests/markedtext.h"
#include "editor/view/easycontrols.h"
#include "foundation/messagetexts.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QThread>

namespace {
// Lets the event loop run for Ms milliseconds.
void Wait(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

class EditorEvents : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        SyntaxCheckRunner().TimeLimit = 10000;
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty());
    }
    void TearDown() override {
        SyntaxCheckRunner().StopSyntaxCheck(0, true);
        TChildForm::IdleClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
        DocumentTest::TearDown();
    }
    TChildForm* OpenText(const QString& Name, const QByteArray& Text) {
        const QString path = File(Name, Text);
        EXPECT_TRUE(OpenFile(path, false));
        TChildForm* f = ChildFormManager->ActiveChild();
        f->FlagNotYetActuallyVisible = false;
        return f;
    }
    // Runs the check of F now and waits for its result.
    static bool CheckNow(TChildForm* F, int WaitMs = 8000) {
        F->Editor()->SetCurrentPosition(QPoint(0, 1));
        F->StartSyntaxCheckCounter();
        if (!F->SyntaxCheckPending())
            return false;
        F->SilentSyntaxCheckTimer().stop();
        F->OnSilentSyntaxCheckTimer1();
        QElapsedTimer t;
        t.start();
        while (F->SyntaxCheckPending() && t.elapsed() < WaitMs)
            Wait(20);
        return !F->SyntaxCheckPending();
    }
    // A stand-in php: a shell script with Body.
    QString StandIn(const QString& Name, const QByteArray& Body) {
        const QString path = Box.Path(QStringLiteral("bin/") + Name);
        WriteFile(path, "#!/bin/sh\n" + Body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

// Text changes and caret moves: the modified mark, the size pane (waiting in a large text), the
// scheduled check and the error mark that an edit of its line takes away at once.
TEST_F(EditorEvents, EditsAndCaretMovesAsData) {
    TChildForm* f = OpenText(QStringLiteral("edit.php"), "<?php\n$a = 1;\n$b = 2;\n");
    TEasyEdit& e = *f->Editor();
    TShellStatusBar* bar = ShellStatusBar();
    ASSERT_TRUE(bar);
    // Typing on a line schedules nothing until the caret leaves it.
    e.SetCurrentPosition(QPoint(7, 1));
    TypeKeys(&e, QStringLiteral("2"));
    EXPECT_FALSE(f->SyntaxCheckPending());
    EXPECT_FALSE(bar->StatusPanelModified()->text().isEmpty());
    EXPECT_FALSE(bar->StatusPanelSize()->text().isEmpty());
    e.SetCurrentPosition(QPoint(0, 2));
    EXPECT_TRUE(f->SyntaxCheckPending());
    f->StopSyntaxCheck(true);
    // Enter schedules at once.
    TypeKeys(&e, QStringLiteral("{Enter}"));
    EXPECT_TRUE(f->SyntaxCheckPending());
    // Typing on puts the waiting check off until the typing pauses: a check long due (its wait
    // stretched here) waits the check's delay again from the last key.
    f->SilentSyntaxCheckTimer().start(60000);
    TypeKeys(&e, QStringLiteral("x"));
    EXPECT_TRUE(f->SyntaxCheckPending());
    // (A coarse timer may end a little after its interval: well under the stretched wait.)
    EXPECT_LE(f->SilentSyntaxCheckTimer().remainingTime(), 1000);
    f->StopSyntaxCheck(true);
    // An edit of the error line removes its mark once the event is handled.
    f->ChangeInvalidSyntaxLine(1);
    e.SetCurrentPosition(QPoint(2, 1));
    TypeKeys(&e, QStringLiteral("x"));
    EXPECT_EQ(f->EditSource()->GetLineStyle(1), lsError);
    Settle();
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), -1);
    EXPECT_EQ(f->EditSource()->GetLineStyle(1), -1);

    // Over 20,480 characters the size pane waits for a pause in the typing.
    f->Editor()->Lines().SetText(QString(30000, u'a') + QStringLiteral("\n<?php\n"));
    e.SetCurrentPosition(QPoint(0, 1));
    TypeKeys(&e, QStringLiteral("b"));
    TypeKeys(&e, QStringLiteral("c"));
    const QString shown = bar->StatusPanelSize()->text();
    TypeKeys(&e, QStringLiteral("d"));
    EXPECT_EQ(bar->StatusPanelSize()->text(), shown);
    EXPECT_TRUE(f->PauseTimer().isActive());
    Wait(f->PauseTimer().interval() + 100);
    EXPECT_NE(bar->StatusPanelSize()->text(), shown);

    // A check copies and reads the whole text: in a large one it waits for a longer pause, 100 ms
    // more per million characters, so that keys typed a second apart do not each start one.
    f->StopSyntaxCheck(true);
    f->Editor()->Lines().SetText(QStringLiteral("<?php\n") + QString(1500000, u'a') +
                                 QStringLiteral("\n"));
    e.SetCurrentPosition(QPoint(0, 0));
    TypeKeys(&e, QStringLiteral("{Enter}"));
    ASSERT_TRUE(f->SyntaxCheckPending());
    EXPECT_EQ(f->SilentSyntaxCheckTimer().interval(), 750);
    f->SilentSyntaxCheckTimer().start(60000);
    TypeKeys(&e, QStringLiteral("x"));
    EXPECT_EQ(f->SilentSyntaxCheckTimer().interval(), 750);
    f->StopSyntaxCheck(true);
}

// The selected word's marks follow the selection once the event is over.
TEST_F(EditorEvents, SelectedWordMarks) {
    AppSettings.HighlightSelectedWord = true;
    TChildForm* f = OpenText(QStringLiteral("words.php"), "<?php\n$total = 1;\necho $total;\n");
    TEasyEdit& e = *f->Editor();
    LoadMarked(e, QStringLiteral("<?php\n«$total» = 1;\necho $total;\n"));
    EXPECT_FALSE(f->FlagSelectionHighlighted);
    Settle();
    EXPECT_TRUE(f->FlagSelectionHighlighted);
    e.SetCurrentPosition(QPoint(0, 2));
    Settle();
    EXPECT_FALSE(f->FlagSelectionHighlighted);
}

// Panel items: a registered panel's item is taken and inserted where the drag moved the caret;
// another panel's, or an item the panel refuses, is not.
TEST_F(EditorEvents, PanelDrops) {
    TChildForm* f = OpenText(QStringLiteral("drop.php"), "<?php\n\necho 1;\n");
    TEasyEdit& e = *f->Editor();
    QStringList dropped;
    PanelDropHandlers().insert(
        QStringLiteral("Library"), [&](TChildForm* Form, const QString& Item, bool Drop) {
            if (Item == QLatin1String("folder"))
                return false;
            if (Drop)
                dropped << Item + u'@' + QString::number(Form->Editor()->CurrentPosition().y());
            return true;
        });
    const QPoint px = e.TextToPixelPoint(QPoint(0, 1)) + QPoint(2, 3);
    const auto drag = [&](const QString& Panel, const QString& Item) {
        std::unique_ptr<QMimeData> data(MakePanelDragData(Panel, Item));
        QDragEnterEvent move(px, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &move);
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(px), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(e.viewport(), &drop);
        }
        return accepted;
    };
    EXPECT_TRUE(drag(QStringLiteral("Library"), QStringLiteral("snippet")));
    EXPECT_FALSE(drag(QStringLiteral("Library"), QStringLiteral("folder")));
    EXPECT_FALSE(drag(QStringLiteral("Elsewhere"), QStringLiteral("snippet")));
    EXPECT_EQ(dropped, QStringList{QStringLiteral("snippet@1")});
    PanelDropHandlers().clear();
}

// A double click on a colour's digits selects the value with its "#".
TEST_F(EditorEvents, DoubleClickOnAColourTakesItsHash) {
    TChildForm* f = OpenText(QStringLiteral("dbl.css"), "a {\n  color: #ff0000;\n}\n");
    TEasyEdit& e = *f->Editor();
    const QPoint px = e.TextToPixelPoint(QPoint(12, 1)) + QPoint(2, 3);
    const auto send = [&](QEvent::Type Type) {
        QMouseEvent m(Type, px, e.viewport()->mapToGlobal(px), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &m);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    Settle();
    EXPECT_EQ(e.SelText(), QStringLiteral("#ff0000"));
}

// The caret leaving the edited line schedules a check and asks to drop the old mark; that drop
// happens at once, so the mark the check then brings stays through the events that follow.
TEST_F(EditorEvents, LeavingTheEditedLineKeepsTheMarkOfTheCheckItStarts) {
    TChildForm* f = OpenText(QStringLiteral("leave.php"), "<?php\n$a = 1;\n$b = ;\n$c = 3;\n");
    TEasyEdit& e = *f->Editor();
    e.SetCurrentPosition(QPoint(6, 3));
    TypeKeys(&e, QStringLiteral(" "));
    e.SetCurrentPosition(QPoint(0, 0));
    ASSERT_TRUE(f->SyntaxCheckPending());
    QElapsedTimer t;
    t.start();
    while ((f->SyntaxCheckPending() || f->EditSource()->InvalidSyntaxLine() == -1) &&
           t.elapsed() < 8000)
        Wait(20);
    ASSERT_EQ(f->EditSource()->InvalidSyntaxLine(), 2);
    e.SetCurrentPosition(QPoint(1, 0));
    e.SetCurrentPosition(QPoint(1, 1));
    Wait(100);
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), 2);
    EXPECT_EQ(f->EditSource()->GetLineStyle(2), lsError);
}

// Lines typed or deleted above the error move its mark with its text: the number, the drawn
// mark and the status text stay on the error until the check the change starts reports again.
// Deleting the error line takes the number with it, and its drawn mark goes too.
TEST_F(EditorEvents, ErrorMarkFollowsLinesAboveIt) {
    const QByteArray text = "<?php\n$a = 1;\n$b = ;\n$c = 3;\n";
    const struct {
        const char* Name;
        const char* Marked; // the caret or selection the keys start from
        const char* Keys;
        int Line; // 0-based, -1 none
    } cases[] = {
        {"typed above", "<?php\n$a = 1;|\n$b = ;\n$c = 3;\n", "{Enter}{Enter}", 4},
        {"deleted above", "<?php\n«$a = 1;\n»$b = ;\n$c = 3;\n", "{Back}", 1},
        {"error line deleted", "<?php\n$a = 1;\n«$b = ;\n»$c = 3;\n", "{Back}", -1},
    };
    const auto errorStyles = [](TChildForm* F) {
        int count = 0;
        for (const TEasyBookMark& m : F->EditSource()->LineStyles().Items())
            count += m.Value == lsError;
        return count;
    };
    for (const auto& c : cases) {
        TChildForm* f = OpenText(QStringLiteral("moved.php"), text);
        TEasyEdit& e = *f->Editor();
        ASSERT_TRUE(CheckNow(f)) << c.Name;
        ASSERT_EQ(f->EditSource()->InvalidSyntaxLine(), 2) << c.Name;
        ASSERT_EQ(SelectMarked(e, QString::fromUtf8(c.Marked)), QString::fromUtf8(text));
        TypeKeys(&e, QString::fromLatin1(c.Keys));
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), c.Line) << c.Name;
        if (c.Line >= 0) {
            EXPECT_EQ(f->EditSource()->GetLineStyle(c.Line), lsError) << c.Name;
            EXPECT_EQ(e.Lines().Get(c.Line).toStdString(), "$b = ;") << c.Name;
            EXPECT_EQ(GetStatusText().toStdString(),
                      "PHP error on line " + std::to_string(c.Line + 1))
                << c.Name;
        } else {
            EXPECT_FALSE(GetStatusText().contains(strErrorOnLine)) << c.Name;
        }
        // The change asks for a new check; until it reports, no mark stays behind.
        Settle();
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), -1) << c.Name;
        EXPECT_EQ(errorStyles(f), 0) << c.Name;
        ASSERT_TRUE(CheckNow(f)) << c.Name;
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), c.Line) << c.Name;
        EXPECT_EQ(errorStyles(f), c.Line >= 0 ? 1 : 0) << c.Name;
        CloseAll();
    }
}

// The real php: the mark lands on the line it reports, in plain PHP, at an unclosed brace at
// the end and inside an HTML page; a fixed file clears it.
TEST_F(EditorEvents, RealPhpMarksTheReportedLine) {
    const struct {
        const char* Name;
        const char* Text;
        int Line; // 0-based, -1 none
    } cases[] = {
        {"parse.php", "<?php\n$a = 1;\n$b = ;\n$c = 3;\n", 2},
        // php names the line of the unclosed brace first: that line is marked.
        {"brace.php", "<?php\nfunction f() {\n  return 1;\n\n", 1},
        {"page.php", "<html>\n<body>\n<?php echo $x ?>\n<p>\n<?php if ($a) { ?>\n</p>\n", 4},
        {"fine.php", "<?php\necho 1;\n", -1},
    };
    for (const auto& c : cases) {
        TChildForm* f = OpenText(QString::fromLatin1(c.Name), c.Text);
        ASSERT_TRUE(CheckNow(f)) << c.Name;
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), c.Line) << c.Name;
        if (c.Line >= 0) {
            EXPECT_EQ(f->EditSource()->GetLineStyle(c.Line), lsError) << c.Name;
            EXPECT_EQ(GetStatusText(), QStringLiteral("PHP error on line %1").arg(c.Line + 1));
            EXPECT_FALSE(f->SyntaxCheckErrorHint().isEmpty());
        }
    }
    // Mended, the file checks clean and its mark goes.
    TChildForm* f = ChildFormManager->ActiveChild();
    TChildForm* bad = OpenText(QStringLiteral("mend.php"), "<?php\n$b = ;\n");
    ASSERT_TRUE(CheckNow(bad));
    EXPECT_EQ(bad->EditSource()->InvalidSyntaxLine(), 1);
    bad->Editor()->Lines().SetText(QStringLiteral("<?php\n$b = 2;\n"));
    ASSERT_TRUE(CheckNow(bad));
    EXPECT_EQ(bad->EditSource()->InvalidSyntaxLine(), -1);
    EXPECT_EQ(bad->EditSource()->GetLineStyle(1), -1);
    EXPECT_FALSE(GetStatusText().contains(strErrorOnLine));
    (void)f;
}

// A php that is missing, one that never ends, and one that warns about a start-up module.
TEST_F(EditorEvents, CheckerFailures) {
    TChildForm* f = OpenText(QStringLiteral("fail.php"), "<?php\n$b = ;\n");
    // There but no program: it cannot start.
    AppSettings.PHPExe = StandIn(QStringLiteral("not-a-program"), "exit 0\n");
    QFile::setPermissions(AppSettings.PHPExe, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(CheckNow(f));
    EXPECT_EQ(GetStatusText(), strParserNotExecuted);
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), -1);

    // Killed by the limit; the UI timers keep running meanwhile.
    AppSettings.PHPExe = StandIn(QStringLiteral("slow-php"), "exec sleep 60\n");
    SyntaxCheckRunner().TimeLimit = 600;
    int ticks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(10);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(CheckNow(f, 5000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(GetStatusText(), strParserNotExecuted);

    // A start-up warning asks once per run whether to switch the check off.
    AppSettings.PHPExe =
        StandIn(QStringLiteral("warn-php"),
                "echo \"PHP Warning:  PHP Startup: Unable to load dynamic library 'x.so'\"\n"
                "echo \"No syntax errors detected in $3\"\n");
    Answers = {QMessageBox::No};
    ASSERT_TRUE(CheckNow(f));
    ASSERT_TRUE(CheckNow(f));
    EXPECT_EQ(Asked.count(strPHPSilentCheckOff), 1);
    EXPECT_TRUE(AppSettings.SilentSyntaxChckPHP);
}

// The live PHP check's own conditions: a php that is not there turns the check off, saying so
// once; a blank document runs nothing; after the largest tag the count starts again from 1 and
// the window still finds its result.
TEST_F(EditorEvents, LivePhpCheckConditions) {
    AppSettings.SilentSyntaxChckJavaScript = false;
    const QString turnedOff = QStringLiteral("Can not execute Live Syntax Check");
    const auto told = [&] {
        return int(std::count_if(Asked.begin(), Asked.end(),
                                 [&](const QString& Text) { return Text.startsWith(turnedOff); }));
    };
    TChildForm* f = OpenText(QStringLiteral("gone.php"), "<?php\n$b = ;\n");
    AppSettings.PHPExe = Box.Path(QStringLiteral("bin/no-such-php"));
    int validator = 0;
    int tag = 0;
    EXPECT_EQ(CheckSyntaxExternal(*f, validator, tag), 0);
    EXPECT_EQ(validator, 9);
    EXPECT_FALSE(AppSettings.SilentSyntaxChckPHP);
    EXPECT_EQ(told(), 1);
    // The next edits find the check off: nothing is scheduled, nothing said again.
    f->StartSyntaxCheckCounter();
    EXPECT_FALSE(f->SyntaxCheckPending());
    EXPECT_EQ(told(), 1);

    // Blank documents never start the interpreter (a stand-in that leaves a mark when run).
    AppSettings.SilentSyntaxChckPHP = true;
    const QString mark = Box.Path(QStringLiteral("ran"));
    AppSettings.PHPExe = StandIn(QStringLiteral("marking-php"),
                                 "touch '" + mark.toUtf8() + "'\necho 'No syntax errors'\n");
    for (const char* text : {"", "   ", "\n\t\n  \n"}) {
        TChildForm* blank = OpenText(QStringLiteral("blank%1.php").arg(qstrlen(text)), text);
        EXPECT_EQ(CheckSyntaxExternal(*blank, validator, tag), 0) << qstrlen(text);
        EXPECT_FALSE(SyntaxCheckRunner().Running());
    }
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_EQ(told(), 1);

    // The tag wraps; the run of tag 1 is the window's own.
    AppSettings.PHPExe.clear();
    SyntaxCheckRunner().SetCurrentTag(TSyntaxCheckRunner::LastTag - 1);
    ASSERT_TRUE(CheckNow(f));
    EXPECT_EQ(SyntaxCheckRunner().CurrentTag(), TSyntaxCheckRunner::LastTag);
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), 1);
    f->Editor()->Lines().SetText(QStringLiteral("<?php\n\n\n$c = ;\n"));
    ASSERT_TRUE(CheckNow(f));
    EXPECT_EQ(SyntaxCheckRunner().CurrentTag(), 1);
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), 3);
}

// Replies of the real jshint (npm jshint 2.13.6) to small fixtures.
TEST_F(EditorEvents, JsHintReplies) {
    TChildForm* f = OpenText(QStringLiteral("s.js"), "var a = ;\nvar b = ;\nvar c = 1;\n");
    const struct {
        const char* Reply;
        int Line; // 0-based, -1 none
    } cases[] = {
        // "Too many errors" is no error of its own: the first real one counts.
        {R"({"errors":[{"code":"E030","reason":"Expected an identifier and instead saw ';'.","line":1,"character":9},{"code":"W033","reason":"Missing semicolon.","line":1,"character":10},{"code":"E030","reason":"Expected an identifier and instead saw ';'.","line":2,"character":9},{"code":"E043","reason":"Too many errors. (6% scanned).","line":2,"character":9}]})",
         0},
        // Warnings only.
        {R"({"errors":[{"code":"W033","reason":"Missing semicolon.","line":1,"character":10},{"code":"W033","reason":"Missing semicolon.","line":2,"character":10}]})",
         -1},
        {R"({"errors":[{"code":"E006","reason":"Unexpected early end of program.","line":2,"character":11},{"code":"E041","reason":"Unrecoverable syntax error. (100% scanned).","line":4,"character":1}]})",
         1},
        {"not json", -1},
    };
    for (const auto& c : cases) {
        f->ChangeInvalidSyntaxLine(-1);
        f->ProcessJsHintResults(QString::fromLatin1(c.Reply));
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), c.Line) << c.Reply;
    }
    // A missing end reported past the last line shows on the last line (a reply made in that
    // form for this document).
    const int count = f->Editor()->Lines().Count();
    f->ProcessJsHintResults(QStringLiteral(R"({"errors":[{"code":"E041","reason":"Unrecoverable )"
                                           R"(syntax error.","line":%1,"character":1}]})")
                                .arg(count + 1));
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), count - 1);
}

// The click band of the gutter at 96 and 192 dots per inch.
TEST_F(EditorEvents, GutterClickBand) {
    const struct {
        QPoint Start, End;
        bool OnGutter, Fold;
        int Dpi;
        bool Toggles;
    } cases[] = {
        {{5, 10}, {6, 12}, true, false, 96, true},
        {{5, 10}, {15, 10}, true, false, 96, false}, // moved 10 pixels
        {{5, 10}, {5, 10}, false, false, 96, false}, // pressed on the text
        {{5, 10}, {5, 10}, true, true, 96, false},   // the fold button's band
        {{20, 10}, {21, 10}, true, true, 96, true},
        {{20, 10}, {21, 10}, true, false, 96, false},
        {{20, 10}, {21, 10}, true, false, 192, true}, // twice the band when drawn twice as large
        {{40, 10}, {41, 10}, true, true, 192, true},
        {{40, 10}, {41, 10}, true, true, 96, false},
        {{30, 10}, {31, 10}, true, true, 192, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GutterClickTogglesBreakpoint(c.Start, c.End, c.OnGutter, c.Fold, c.Dpi),
                  c.Toggles)
            << c.Start.x() << " " << c.End.x() << " " << c.Dpi;
    // A document of one line: the click asks about line 0, not -1.
    int toggles = 0;
    ChildFormHooks().ToggleBreakpoint = [&] { ++toggles; };
    TChildForm* f = OpenText(QStringLiteral("one.php"), "<?php echo 1;");
    f->FMouseStartedOnGutter = true;
    f->FMouseStartPos = f->FMouseEndPos = QPoint(5, 5);
    f->EditorGutterClick(0, -1);
    EXPECT_EQ(toggles, 1);
    f->FName = QStringLiteral("*.php");
    f->EditorGutterClick(0, -1);
    EXPECT_EQ(toggles, 1);
    ChildFormHooks().ToggleBreakpoint = nullptr;
}

TEST_F(EditorEvents, WordsPassedWithoutTheDictionary) {
    for (const char* w : {"ab", "x1y", "snake_case", "a"})
        EXPECT_TRUE(WordSpellCountsCorrect(QString::fromLatin1(w))) << w;
    for (const char* w : {"abc", "word", "Qwrtz"})
        EXPECT_FALSE(WordSpellCountsCorrect(QString::fromLatin1(w))) << w;
}

// Hover with real mouse events: a swatch over a colour, nothing over an invalid colour, a
// variable asked once, and the syntax message over the marked line.
TEST_F(EditorEvents, HoverHints) {
    qint64 clock = 1000;
    TChildForm::IdleClock = [&] { return clock; };
    TChildForm* css =
        OpenText(QStringLiteral("h.css"), "a {\n  color: #ff0000;\n  background: #zzzzzz;\n}\n");
    Window->activateWindow();
    TEasyEdit& e = *css->Editor();
    QWidget* view = e.viewport();
    const auto rest = [&](TEasyEdit& Edit, QPoint Text) {
        const QPoint px = Edit.TextToPixelPoint(Text) + QPoint(2, 3);
        QCursor::setPos(Edit.viewport()->mapToGlobal(px));
        QMouseEvent move(QEvent::MouseMove, px, Edit.viewport()->mapToGlobal(px), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Edit.viewport(), &move);
        clock += 200;
        ChildFormManager->ActiveChild()->IdleTimer()->setInterval(0);
        Wait(30);
    };
    // The 700 ms / 100 ms rule: a move within 100 ms does not restart the count.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), QPointF(40, 10), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    ASSERT_TRUE(css->IdleTimer());
    const qint64 started = css->MouseIdleCounter;
    clock += 50;
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(css->MouseIdleCounter, started);
    clock += 200;
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(css->MouseIdleCounter, clock);
    css->StopCountingIdle();

    if (QApplication::applicationState() == Qt::ApplicationActive) {
        rest(e, QPoint(11, 1));
        EXPECT_TRUE(e.PopupHintVisible());
        EXPECT_EQ(e.PopupHint()->Mode(), ehwmColor);
        EXPECT_EQ(e.PopupHint()->HintWindow().HintColor(), QColor(255, 0, 0));
        e.HidePopupHint();
    }
    rest(e, QPoint(16, 2));
    EXPECT_FALSE(e.PopupHintVisible() && e.PopupHint()->Mode() == ehwmColor);

    // A PHP variable during a session is asked once per place.
    TFakeDebugServer server;
    server.Active = true;
    DebuggerGlue().SetServer(&server);
    TChildForm* php = OpenText(QStringLiteral("h.php"), "<?php\n$total = 1;\n$b = ;\n");
    rest(*php->Editor(), QPoint(3, 1));
    rest(*php->Editor(), QPoint(3, 1));
    EXPECT_EQ(server.Sent, QStringList{QStringLiteral("property_get -n $total -d 0 -i 777")});
    DebuggerGlue().SetServer(nullptr);

    // The syntax message over the marked line.
    php->SilentSyntaxCheckHint = QStringLiteral("Syntax error, unexpected token");
    php->ChangeInvalidSyntaxLine(2);
    rest(*php->Editor(), QPoint(2, 2));
    EXPECT_TRUE(php->Editor()->PopupHintVisible());
    EXPECT_EQ(php->Editor()->PopupHint()->Caption(), php->SilentSyntaxCheckHint);
    EXPECT_EQ(GetStatusText(), QStringLiteral("error on line 3"));
}
} // namespace
