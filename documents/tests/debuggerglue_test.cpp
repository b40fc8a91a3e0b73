// The debugger glue: which mark a line shows, the breakpoint toggle, and the breakpoints a
// session gets, through a fake debugger client.
#include "documents/activeeditor.h"
#include "documents/debuggerglue.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/fakedebugserver.h"
#include "shell/globalsettings.h"

#include <QRegularExpression>

namespace {
class DebuggerGlueTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        DebuggerGlue().Breakpoints().Clear();
        DebuggerGlue().SetServer(nullptr);
    }
    void TearDown() override {
        DebuggerGlue().SetServer(nullptr);
        DebuggerGlue().Breakpoints().Clear();
        DocumentTest::TearDown();
    }
    // A saved PHP file of Lines lines, open and active.
    TChildForm* OpenPhp(const QString& Name, int Lines = 10) {
        QByteArray text = "<?php\n";
        for (int i = 1; i < Lines; ++i)
            text += "$a" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
        const QString path = File(Name, text);
        EXPECT_TRUE(OpenFile(path, false));
        return ChildFormManager->ActiveChild();
    }
    static void Toggle(TChildForm* F, int Line) {
        F->Editor()->SetCurrentPosition(QPoint(0, Line));
        DebuggerGlue().DUIToggleBreakpoint();
    }
    static int Style(TChildForm* F, int Line) { return F->EditSource()->GetLineStyle(Line); }
};

// The marks a line shows as breakpoints, bookmarks and the error come and go.
TEST_F(DebuggerGlueTest, LineStyleArbitration) {
    AppSettings.HighlightBookmarked = true;
    TChildForm* f = OpenPhp(QStringLiteral("marks.php"));
    TCustomEasyEditSource& doc = *f->EditSource();
    const struct {
        const char* Step;
        std::function<void()> Do;
        int Line;
        int Expected;
    } steps[] = {
        // A syntax error on a breakpoint's line leaves the breakpoint.
        {"breakpoint", [&] { Toggle(f, 3); }, 3, lsBreakpoint},
        {"error on it", [&] { f->ChangeInvalidSyntaxLine(3); }, 3, lsBreakpoint},
        // Turning the breakpoint off brings the error back.
        {"breakpoint off", [&] { Toggle(f, 3); }, 3, lsError},
        {"error gone", [&] { f->ChangeInvalidSyntaxLine(-1); }, 3, -1},
        // A bookmarked line: the breakpoint shows, and off again the bookmark.
        {"bookmark",
         [&] {
             f->Editor()->SetCurrentPosition(QPoint(0, 5));
             doc.SetBookMark(2, QPoint(0, 5));
             doc.SetLineStyle(5, lsBookmarked);
         },
         5, lsBookmarked},
        {"breakpoint on bookmark", [&] { Toggle(f, 5); }, 5, lsBreakpoint},
        {"off again", [&] { Toggle(f, 5); }, 5, lsBookmarked},
        // An error on a bookmarked line leaves the bookmark.
        {"error on bookmark", [&] { f->ChangeInvalidSyntaxLine(5); }, 5, lsBookmarked},
        {"plain error", [&] { f->ChangeInvalidSyntaxLine(7); }, 7, lsError},
        // The error mark moved with edits: its removal finds it where it is.
        {"lines inserted",
         [&] {
             f->Editor()->SetCurrentPosition(QPoint(0, 6));
             InsertTextAtCaret(*f->Editor(), QStringLiteral("\n\n"));
         },
         9, lsError},
        {"error cleared", [&] { f->ChangeInvalidSyntaxLine(-1); }, 9, -1},
    };
    for (const auto& s : steps) {
        s.Do();
        EXPECT_EQ(Style(f, s.Line), s.Expected) << s.Step;
    }
}

// Breakpoints sent during a session get their engine id from the reply to their own request,
// also after an earlier entry was deleted, and are removed by that id.
TEST_F(DebuggerGlueTest, BreakpointProtocolDuringASession) {
    TFakeDebugServer server;
    DebuggerGlue().SetServer(&server);
    server.Active = true;
    TChildForm* f = OpenPhp(QStringLiteral("proto.php"));
    Toggle(f, 1);
    const int first = server.LastBreakpointTransaction();
    Toggle(f, 2);
    const int second = server.LastBreakpointTransaction();
    EXPECT_NE(first, second);
    EXPECT_NE(second, XDUnmatchedTransaction);
    // The first goes before the engine answered: only the list loses it.
    Toggle(f, 1);
    EXPECT_FALSE(server.Sent.last().startsWith(QLatin1String("breakpoint_remove")));
    // The reply to the second request lands on the second breakpoint, now the list's first.
    server.ReplyBreakpoint(second, 41);
    ASSERT_EQ(DebuggerGlue().Breakpoints().Count(), 1);
    EXPECT_EQ(DebuggerGlue().Breakpoints().Items(0).BreakId, 41);
    // A stale reply to the deleted request changes nothing.
    server.ReplyBreakpoint(first, 40);
    EXPECT_EQ(DebuggerGlue().Breakpoints().Items(0).BreakId, 41);
    Toggle(f, 2);
    EXPECT_EQ(server.Sent.last(), QStringLiteral("breakpoint_remove -i 777 -d 41"));
}

// At a session start every breakpoint goes at the line its mark has now; those of a closed file
// as they were listed; a pending run to cursor as a one-time breakpoint, then run.
TEST_F(DebuggerGlueTest, SessionStartSendsBreakpointsWhereTheirLinesMoved) {
    TFakeDebugServer server;
    DebuggerGlue().SetServer(&server);
    TChildForm* f = OpenPhp(QStringLiteral("moved.php"));
    Toggle(f, 4);
    DebuggerGlue().Breakpoints().AddItem(Box.Path(QStringLiteral("docs/closed.php")), 7);
    f->Editor()->SetCurrentPosition(QPoint(0, 2));
    InsertTextAtCaret(*f->Editor(), QStringLiteral("\n\n\n"));
    DebuggerGlue().MemRunToCursorFileName = f->FName;
    DebuggerGlue().MemRunToCursorLine = 3;
    server.Active = true;
    server.OnSessionStarted();
    QStringList sent = server.Sent;
    for (QString& s : sent)
        s.replace(QRegularExpression(QStringLiteral("-i (?!777 )\\d+ ")), QStringLiteral("-i N "));
    EXPECT_EQ(sent,
              (QStringList{"breakpoint_set -i N -t line -n 7 -f closed.php",
                           "breakpoint_set -i N -t line -n 8 -f moved.php",
                           "breakpoint_set -i 777 -t line -r 1 -n 3 -f moved.php", "run -i 777"}))
        << sent.join(u'\n').toStdString();
    EXPECT_TRUE(DebuggerGlue().MemRunToCursorFileName.isEmpty());
}

// A break shows its first frame; an empty stack shows nothing and the session goes on.
TEST_F(DebuggerGlueTest, BreakShowsTheFirstFrameAndSurvivesAnEmptyStack) {
    TFakeDebugServer server;
    DebuggerGlue().SetServer(&server);
    server.Active = true;
    TChildForm* f = OpenPhp(QStringLiteral("stack.php"));
    server.OnBreak();
    EXPECT_EQ(server.Sent.last(), QStringLiteral("stack_get -i 777"));
    server.OnStackDataReceived({});
    EXPECT_TRUE(f->EditSource()->LineStyles().Count() == 0);
    server.OnStackDataReceived({{f->FName, 4, QString()}});
    EXPECT_EQ(Style(f, 3), lsDebuggerBreak);
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 3));
    // The next stop gives the line back its own mark.
    Toggle(f, 6);
    server.OnStackDataReceived({{f->FName, 7, QString()}});
    EXPECT_EQ(Style(f, 3), -1);
    EXPECT_EQ(Style(f, 6), lsDebuggerBreak);
    server.OnSessionEnded();
    EXPECT_EQ(Style(f, 6), lsBreakpoint);
}

// The list compares file names exactly, and so does the repaint of a document's breakpoints.
TEST_F(DebuggerGlueTest, FileNamesCompareExactly) {
    TChildForm* upper = OpenPhp(QStringLiteral("Case.php"));
    TChildForm* lower = OpenPhp(QStringLiteral("case.php"));
    DebuggerGlue().Breakpoints().AddItem(upper->FName, 2);
    lower->LoadSettings();
    EXPECT_EQ(Style(lower, 1), -1);
    upper->LoadSettings();
    EXPECT_EQ(Style(upper, 1), lsBreakpoint);
}

// An untitled document asks to be saved first; No sets nothing.
TEST_F(DebuggerGlueTest, UntitledDocumentAsksFirst) {
    NewDocument(QStringLiteral("*.php"), QStringLiteral("<?php\n$a = 1;\n"), false);
    TChildForm* f = ChildFormManager->ActiveChild();
    ASSERT_TRUE(f);
    DebuggerGlue().DUIToggleBreakpoint();
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(DebuggerGlue().Breakpoints().Count(), 0);
    EXPECT_EQ(f->EditSource()->LineStyles().Count(), 0);
}

// Error 300 while the hover waits turns its text into "undefined"; a property reply fills it.
TEST_F(DebuggerGlueTest, HoverRepliesFillTheWaitingHint) {
    TFakeDebugServer server;
    DebuggerGlue().SetServer(&server);
    TChildForm* f = OpenPhp(QStringLiteral("hover.php"));
    f->Editor()->DisplayHintAbove(QStringLiteral("Loading..."), false, QPoint(0, 2));
    QApplication::processEvents();
    ASSERT_TRUE(f->Editor()->PopupHintVisible());
    server.OnError({xdeNormal, 300, QString()});
    EXPECT_EQ(f->Editor()->PopupHint()->Caption(), QStringLiteral("undefined"));
    f->Editor()->PopupHint()->SetCaption(QStringLiteral("Loading..."));
    server.OnPropertyDataReceived(
        {QStringLiteral("$a['&#39;']"), {}, QStringLiteral("int"), QStringLiteral("5"), {}});
    EXPECT_EQ(f->Editor()->PopupHint()->Caption(), QStringLiteral("int $a['&#39;'] = 5"));
}
} // namespace
