// Editing by keyboard as data: a text with the caret, the keys as a key map names them, the
// text and caret that must result. Keys go to the control as real key events.
#include "editor/view/easyeditor.h"

#include "keytesting.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

using namespace KeyTesting;

// A text with the caret written as "|"; "~" right before it stands for columns beyond the line's
// end. Tabs stay tabs in the marked text; the caret's column counts them expanded.
struct TMarkedDoc {
    QString Text;
    QPoint Caret; // (character index, line)
    int Virtual = 0;
};

TMarkedDoc ParseMarked(const QString& Marked) {
    TMarkedDoc d;
    const QStringList lines = Marked.split(u'\n');
    QStringList clean;
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        const qsizetype at = l.indexOf(u'|');
        if (at >= 0) {
            qsizetype start = at;
            while (start > 0 && l[start - 1] == u'~')
                --start;
            d.Virtual = int(at - start);
            d.Caret = QPoint(int(start), i);
            l.remove(start, at - start + 1);
        }
        clean << l;
    }
    d.Text = clean.join(u'\n');
    return d;
}

void SetSourceOption(TEasyEdit& E, TEasySourceOption O, bool On) {
    TEasySourceOptions o = E.EditSource()->Options();
    o.Set(O, On);
    E.EditSource()->SetOptions(o);
}

void SetEditorOption(TEasyEdit& E, TEasyEditorOption O, bool On) {
    TEasyEditorOptions o = E.Options();
    o.Set(O, On);
    E.SetOptions(o);
}

// An editor on the screen (offscreen) with a fixed size and tab stops every 8 columns.
struct TKeyFixture {
    TEasyEdit Edit;
    TKeyFixture() {
        Edit.resize(640, 400);
        Edit.show();
        Edit.SetWantTabs(true);
    }
    ~TKeyFixture() { TCustomEasyEdit::SetOverwrite(false); }

    void Load(const QString& Marked) {
        const TMarkedDoc d = ParseMarked(Marked);
        Edit.Lines().SetText(d.Text);
        TCustomEasyEditSource* doc = Edit.EditSource();
        const int col = doc->GetRelativeChar(d.Caret.y(), d.Caret.x()) + d.Virtual;
        // The caret leaves line 0 for its place: that line keeps its trailing blanks.
        const TEasySourceOptions o = doc->Options();
        SetSourceOption(Edit, srLeaveTrailSpaces, true);
        Edit.SetCurrentPosition(QPoint(col, d.Caret.y()));
        doc->SetOptions(o);
    }

    // The text with "|" at the caret ("~" for columns beyond the line's end).
    QString Render() {
        TCustomEasyEditSource* doc = Edit.EditSource();
        QStringList lines;
        for (int i = 0; i < Edit.LineCount(); ++i)
            lines << Edit.Lines().GetStr(i);
        const QPoint c = Edit.CurrentPosition();
        while (lines.size() <= c.y())
            lines << QString();
        QString& line = lines[c.y()];
        const int endCol = doc->GetRelativeChar(c.y(), int(line.size()));
        if (c.x() >= endCol)
            line += QString(c.x() - endCol, u'~') + u'|';
        else
            line.insert(doc->GetRealChar(c.y(), c.x()), u'|');
        return lines.join(u'\n');
    }

    // Keys as the key maps name them; 'text' (no blanks) is typed.
    void Press(const QString& Sequence) {
        for (const QString& name : KeyNames(Sequence)) {
            if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
                TypeText(Edit, name.mid(1, name.size() - 2));
            else
                SendKey(Edit, name);
        }
    }
};

struct TEditCase {
    const char* Start;
    const char* Keys;
    const char* Expected;
    void (*Setup)(TEasyEdit&) = nullptr;
};

void RunCases(TEasyKeyMapping Mapping, const std::vector<TEditCase>& Cases) {
    for (const TEditCase& c : Cases) {
        TKeyFixture f;
        f.Edit.SetKeyMapping(Mapping);
        if (c.Setup)
            c.Setup(f.Edit);
        f.Load(QString::fromUtf8(c.Start));
        f.Press(QString::fromUtf8(c.Keys));
        EXPECT_EQ(f.Render().toStdString(), c.Expected)
            << "key map " << int(Mapping) << ": \"" << c.Start << "\" + " << c.Keys;
    }
}

void Delimiters(TEasyEdit& E) {
    TEasyCharSet d = TCustomEasyEditSource::DefaultDelimiters();
    for (char c : QByteArray("().,;=+-*/[]{}<>\"'$"))
        d.set(uchar(c));
    E.EditSource()->SetDelimiters(d);
}
void KeepTabs(TEasyEdit& E) {
    SetSourceOption(E, srUseTab, true);
}
void SmartTab(TEasyEdit& E) {
    SetSourceOption(E, srSmartTab, true);
}
void Overwrite(TEasyEdit&) {
    TCustomEasyEdit::SetOverwrite(true);
}
void LeaveTrail(TEasyEdit& E) {
    SetSourceOption(E, srLeaveTrailSpaces, true);
}
void KeepColumnNoBeyondEol(TEasyEdit& E) {
    SetSourceOption(E, srBeyondEol, false);
    SetEditorOption(E, eoKeepColumn, true);
}
void NoBeyondEol(TEasyEdit& E) {
    SetSourceOption(E, srBeyondEol, false);
}
void Legacy(TEasyEdit& E) {
    TEasyEditorOptions2 o = E.Options2();
    o.Include(eoLegacyWordNavigate);
    E.SetOptions2(o);
}
void ReadOnly(TEasyEdit& E) {
    E.SetReadOnly(true);
}

} // namespace

// ---- the shared keys, in kmDefault ------------------------------------------------------------

TEST(EasyKeyCommands, CaretMovement) {
    RunCases(
        kmDefault,
        {
            // Word movement over blanks, delimiters and words.
            {"foo bar|", "Ctrl+Left", "foo |bar"},
            {"foo| bar", "Ctrl+Right", "foo |bar"},
            {"|foo(bar, baz)", "Ctrl+Right Ctrl+Right Ctrl+Right", "foo(bar|, baz)", Delimiters},
            {"foo(bar, baz)|", "Ctrl+Left Ctrl+Left", "foo(bar, |baz)", Delimiters},
            {"a == b|", "Ctrl+Left Ctrl+Left", "a |== b", Delimiters},
            // Across lines: empty lines are passed, the caret lands on text.
            {"abc  \n\n\n|x", "Ctrl+Left", "abc|  \n\n\nx"},
            {"|x", "Ctrl+Left", "|x"},
            {"ab|\n\n\n  cd", "Ctrl+Right", "ab\n\n\n  |cd"},
            {"ab|", "Ctrl+Right", "ab|"},
            // Legacy word movement: one line up, even to an empty one.
            {"abc\n\n|x", "Ctrl+Left", "abc\n|\nx", Legacy},
            {"foo  |bar", "Ctrl+Right", "foo  bar|", Legacy},
            // Home never toggles to the first non-blank column; End stops before trailing blanks
            // unless they are kept.
            {"  ab|c", "Home", "|  abc"},
            {"|abc   ", "End", "abc|   "},
            {"|abc   ", "End", "abc   |", LeaveTrail},
            {"a\nb|\nc", "Ctrl+Home", "|a\nb\nc"},
            {"a\n|b\ncde", "Ctrl+End", "a\nb\ncde|"},
            // Up and Down keep the column beyond a short line's end...
            {"abcdef|\nab\nabcdef", "Down Down", "abcdef\nab\nabcdef|"},
            {"abcdef|\nab\nabcdef", "Down", "abcdef\nab~~~~|\nabcdef"},
            // ...and, where the caret cannot stay beyond it, remember it (Left forgets it).
            {"abcdef|\nab\nabcdef", "Down Down", "abcdef\nab\nabcdef|", KeepColumnNoBeyondEol},
            {"abcdef|\nab\nabcdef", "Down Left Down", "abcdef\nab\na|bcdef", KeepColumnNoBeyondEol},
            {"abcdef|\nab\nabcdef", "Down Down", "abcdef\nab\nab|cdef", NoBeyondEol},
            // A surrogate pair is one step.
            {"a|\U0001F600b", "Right", "a\U0001F600|b"},
            {"a\U0001F600|b", "Left", "a|\U0001F600b"},
            // Ctrl+Q then S, D: line start and end; Home in state 2 still goes to the line start.
            {"  ab|cd  ", "Ctrl+Q S", "|  abcd  "},
            {"  ab|cd  ", "Ctrl+Q D", "  abcd|  "},
            {"  ab|cd  ", "Ctrl+Q Home", "|  abcd  "},
            {"a\nb|\nc", "Ctrl+Q R", "|a\nb\nc"},
            // Keys with no entry after a prefix end it and are not consumed: they type.
            {"ab|", "Ctrl+K 'x'", "abx|"},
            {"ab|", "Ctrl+Q 'z' 'y'", "abzy|"},
        });
}

TEST(EasyKeyCommands, Editing) {
    RunCases(kmDefault,
             {
                 {"ab|c", "BkSp", "a|c"},
                 {"ab\n|cd", "BkSp", "ab|cd"},
                 {"|ab", "BkSp", "|ab"},
                 {"ab~~~|", "BkSp", "ab|"}, // beyond the end only the caret moves
                 // The line above keeps blanks at its end: the lines still join, at its text.
                 {"ab  \n|cd", "BkSp", "ab|cd"},
                 {"a\U0001F600|b", "BkSp", "a|b"},
                 {"a|\U0001F600b", "Del", "a|b"},
                 {"a|bc", "Del", "a|c"},
                 {"ab|\ncd", "Del", "ab|cd"},
                 {"ab|cd  ", "Ctrl+Del", "ab|"},
                 {"ab|cd\nef", "Shift+Ctrl+Y", "ab|\nef"},
                 {"foo bar|", "Ctrl+BkSp", "foo |"},
                 {"foo\n|bar", "Ctrl+BkSp", "foo|bar"},
                 {"ab|cd ef", "Ctrl+T", "ab|ef"},
                 {"ab|\ncd", "Ctrl+T", "ab|cd"},
                 // Enter breaks the line and indents as the line above; at column 0 it does not.
                 {"    foo|", "Enter", "    foo\n    |"},
                 {"  ab|cd", "Enter", "  ab\n  |cd"},
                 {"    foo\n|bar", "Enter", "    foo\n\n|bar"},
                 {"    foo\n  x\n |y", "Enter", "    foo\n  x\n\n|y"},
                 {"ab|cd", "Shift+Enter", "ab\n|cd"},
                 {"ab|cd", "Ctrl+N", "ab|\ncd"},
                 // Overwrite mode: Enter inserts a line only at the end of the text; typing
                 // replaces what is there and appends the rest.
                 {"ab|c\n  xyz", "Enter", "abc\n|  xyz", Overwrite},
                 {"ab|c", "Enter", "abc\n|", Overwrite},
                 {"ab|cd", "'XYZ'", "abXYZ|", Overwrite},
                 {"a|\U0001F600b", "'x'", "ax|b", Overwrite},
                 // Tab: a tab character where the document keeps them, else blanks to the next
                 // stop, with smart tabs to the next word of the line above.
                 {"a|b", "Tab", "a\t|b", KeepTabs},
                 {"ab|", "Tab", "ab      |"},
                 {"ab|", "Ctrl+I", "ab      |"},
                 {"foo   bar\nf|", "Tab", "foo   bar\nf     |", SmartTab},
                 {"foo   bar\nfoo bar baz|", "Tab", "foo   bar\nfoo bar baz     |", SmartTab},
                 {"          ab|", "Shift+Tab", "        |  ab"},
                 {"          ab|", "Shift+Tab", "        |  ab", ReadOnly},
                 // Typing, then undo and redo by keys.
                 {"x|", "'abc' Ctrl+Z", "x|"},
                 {"x|", "'abc' Ctrl+Z Ctrl+Y", "xabc|"},
                 {"x|", "'abc' Ctrl+Z Shift+Ctrl+Z", "xabc|"},
                 {"|", "'a' Ctrl+Z Shift+Ctrl+Z", "a|"},
                 {"ab|c", "BkSp Ctrl+Z", "a|bc"}, // the caret at the text given back
                 // A read-only document keeps its text: Enter only moves down to the line start.
                 {"ab|c\nxyz", "Enter BkSp 'q'", "abc\n|xyz", ReadOnly},
             });
}

TEST(EasyKeyCommands, Bookmarks) {
    RunCases(kmDefault,
             {
                 {"a|\nb\nc", "Ctrl+K 3 Ctrl+End Ctrl+Q 3", "a|\nb\nc"},
                 {"a\nb|\nc", "Shift+Ctrl+1 Ctrl+Home Ctrl+1", "a\nb|\nc"},
                 {"a|\nb\nc", "Ctrl+K 3 Ctrl+K Ctrl+3 Ctrl+End Ctrl+3", "a\nb\nc|"}, // toggled off
             });
    RunCases(kmBrief, {
                          {"a\nb|\nc", "Alt+2 Ctrl+PgUp Alt+J 2", "a\nb|\nc"},
                          {"a\nb|\nc", "Alt+2 Ctrl+PgUp Alt+J Alt+2", "a\nb|\nc"},
                      });
}

// ---- the bindings that differ, per key map ----------------------------------------------------

TEST(EasyKeyCommands, Classic) {
    RunCases(kmClassic, {
                            {"ab|c", "Ctrl+S", "a|bc"},
                            {"ab|c", "Ctrl+D", "abc|"},
                            {"abc\nab|c", "Ctrl+E", "ab|c\nabc"},
                            {"ab|c\nabc", "Ctrl+X", "abc\nab|c"},
                            {"foo bar|", "Ctrl+A", "foo |bar"},
                            {"foo| bar", "Ctrl+F", "foo |bar"},
                            {"a|bc", "Ctrl+G", "a|c"},
                            {"ab|c", "Ctrl+H", "a|c"},
                            {"  ab|cd", "Ctrl+N", "  ab\n  |cd"},
                            {"a\nb|\nc", "Ctrl+PgUp", "|a\nb\nc"},
                            {"a\nb|\nc", "Ctrl+PgDn", "a\nb\nc|"},
                            {"a\nb\nc|", "Ctrl+Home", "a|\nb\nc"}, // window top, same column
                        });
}

TEST(EasyKeyCommands, Brief) {
    RunCases(kmBrief, {
                          // Home, Home again, a third time.
                          {"a\n  bc|d", "Home", "a\n|  bcd"},
                          {"a\n  bc|d", "Home Home", "|a\n  bcd"},
                          {"a\n  bc|d", "Home Home Home", "|a\n  bcd"},
                          // A line only passed keeps its trailing blanks.
                          {"a\nb|c  \nd", "End End", "a\nbc  \nd|"},
                          // Shift+Home after another key that left a state: plain line start.
                          {"ab|cd", "Ctrl+O Shift+Home", "|abcd"},
                          {"ab|cd", "Ctrl+K", "|cd"},
                          {"ab|cd  ", "Alt+K", "ab|"},
                          {"|foo bar", "Alt+BkSp", "|bar"},
                          {"ab|cd", "Ctrl+Enter", "ab|\ncd"},
                          {"  ab|cd", "Ctrl+M", "  ab\n  |cd"},
                          {"x|", "'abc' Alt+U", "x|"},
                          {"x|", "'abc' Num *", "x|"},
                          {"x|", "'abc' Alt+U Ctrl+U", "xabc|"},
                          {"ab|c", "Esc", "ab|c"},
                      });
}

TEST(EasyKeyCommands, Epsilon) {
    RunCases(kmEpsilon, {
                            {"ab|c", "Ctrl+B", "a|bc"},
                            {"ab|c", "Ctrl+F", "abc|"},
                            {"  ab|c", "Ctrl+A", "|  abc"},
                            {"ab|c  ", "Ctrl+E", "abc|  "},
                            {"abc\nab|c", "Ctrl+P", "ab|c\nabc"},
                            {"ab|c\nabc", "Ctrl+N", "abc\nab|c"},
                            {"foo bar|", "Alt+B", "foo |bar"},
                            {"foo| bar", "Alt+F", "foo |bar"},
                            {"a|bc", "Ctrl+D", "a|c"},
                            {"|foo bar", "Alt+D", "|bar"},
                            {"ab|c", "Ctrl+H", "a|c"},
                            {"foo bar|", "Ctrl+Alt+H", "foo |"},
                            {"foo bar|", "Alt+BkSp", "foo |"},
                            {"ab|cd", "Ctrl+O", "ab|\ncd"},
                            {"x|", "'abc' Ctrl+X U", "x|"},
                            {"x|", "'abc' Ctrl+X U Ctrl+X Ctrl+R", "xabc|"},
                            {"a\nb\nc|", "Home", "a|\nb\nc"},
                        });
}

TEST(EasyKeyCommands, VisualStudio) {
    RunCases(kmVisualStudio, {
                                 {"foo bar|", "Ctrl+T", "foo |"},
                                 {"ab|cd  ", "Shift+Ctrl+Y", "ab|"},
                                 {"ab|cd  ", "Ctrl+Q Y", "ab|"},
                                 {"x|", "'abc' Ctrl+Z", "x|"},
                                 {"x|", "'abc' Alt+BkSp Shift+Alt+BkSp", "xabc|"},
                                 {"a\nb|\nc", "Ctrl+Home", "|a\nb\nc"},
                                 {"ab|cd", "Ctrl+Q ]", "ab|cd"}, // bound, no effect
                             });
}

// ---- prefixes ---------------------------------------------------------------------------------

TEST(EasyKeyCommands, PrefixStates) {
    TKeyFixture f;
    f.Load(QStringLiteral("ab|c"));
    EXPECT_TRUE(SendKey(f.Edit, QStringLiteral("Ctrl+K")));
    EXPECT_EQ(f.Edit.KeyState(), 1);
    // Shift keys alone keep the prefix waiting.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&f.Edit, &ctrl);
    EXPECT_EQ(f.Edit.KeyState(), 1);
    // The block command takes the key: nothing is typed.
    EXPECT_TRUE(SendKey(f.Edit, QStringLiteral("B")));
    EXPECT_EQ(f.Edit.KeyState(), 0);
    EXPECT_EQ(f.Render(), QStringLiteral("ab|c"));

    f.Edit.SetKeyMapping(kmBrief);
    f.Press(QStringLiteral("Alt+A"));
    EXPECT_EQ(f.Edit.KeyState(), 5); // stream marking keeps its state over the arrows
    // In marking mode the arrows extend the selection, even where a stream selection would
    // otherwise send Left and Right to its ends.
    f.Press(QStringLiteral("Left Right Left"));
    EXPECT_EQ(f.Edit.KeyState(), 5);
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("b"));
    f.Press(QStringLiteral("Up"));
    EXPECT_EQ(f.Edit.KeyState(), 5);
    f.Press(QStringLiteral("Esc"));
    EXPECT_EQ(f.Edit.KeyState(), 0);
}

TEST(EasyKeyCommands, LeftAndRightGoToTheSelectionsEnds) {
    for (const bool left : {true, false}) {
        TKeyFixture f;
        f.Load(QStringLiteral("abcdef|"));
        f.Edit.SetSelection(QRect(QPoint(1, 0), QPoint(4, 0)), slStream);
        ASSERT_TRUE(f.Edit.SelAvail());
        SendKey(f.Edit, left ? QStringLiteral("Left") : QStringLiteral("Right"));
        EXPECT_FALSE(f.Edit.SelAvail());
        EXPECT_EQ(f.Render(), left ? QStringLiteral("a|bcdef") : QStringLiteral("abcd|ef"));
    }
}

// ---- scrolling --------------------------------------------------------------------------------

TEST(EasyKeyCommands, PageDownAndUpKeepTheColumnAndStopAtTheEnds) {
    TKeyFixture f;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1 with some text").arg(i);
    f.Edit.Lines().SetText(lines.join(u'\n'));
    f.Edit.SetCurrentPosition(QPoint(7, 3));
    const int rows = f.Edit.GetPageSize().height();
    ASSERT_GT(rows, 5);
    f.Press(QStringLiteral("PgDn"));
    EXPECT_EQ(f.Edit.WindowLine(), rows - 1);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(7, 3 + rows - 1));
    f.Press(QStringLiteral("PgDn PgDn"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(7, 3 + 3 * (rows - 1)));
    f.Press(QStringLiteral("PgUp"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(7, 3 + 2 * (rows - 1)));
    // Near the end: the last line; near the top: line 0, same column.
    for (int i = 0; i < 300 / rows + 2; ++i)
        f.Press(QStringLiteral("PgDn"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(7, 299));
    for (int i = 0; i < 300 / rows + 2; ++i)
        f.Press(QStringLiteral("PgUp"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(7, 0));
    EXPECT_EQ(f.Edit.WindowLine(), 0);
}

TEST(EasyKeyCommands, ScrollKeysLeaveTheCaretAndWindowKeysMoveIt) {
    TKeyFixture f;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("%1").arg(i);
    f.Edit.Lines().SetText(lines.join(u'\n'));
    f.Edit.SetCurrentPosition(QPoint(1, 0));
    const int rows = f.Edit.GetPageSize().height();
    f.Press(QStringLiteral("Ctrl+Down Ctrl+Down Ctrl+Down"));
    EXPECT_EQ(f.Edit.WindowLine(), 3);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(1, 0)); // now above the window, still there
    f.Press(QStringLiteral("Ctrl+PgDn"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(1, 3 + rows - 1));
    f.Press(QStringLiteral("Ctrl+PgUp"));
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(1, 3));
    EXPECT_EQ(f.Edit.WindowLine(), 3);
}

TEST(EasyKeyCommands, BookmarkJumpKeepsAQuarterPageFromTheEdge) {
    TKeyFixture f;
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("%1").arg(i);
    f.Edit.Lines().SetText(lines.join(u'\n'));
    const int rows = f.Edit.GetPageSize().height();
    f.Edit.SetCurrentPosition(QPoint(0, 200));
    f.Press(QStringLiteral("Ctrl+K 5 Ctrl+Home"));
    ASSERT_EQ(f.Edit.WindowLine(), 0);
    f.Press(QStringLiteral("Ctrl+Q 5"));
    EXPECT_EQ(f.Edit.CurrentPosition().y(), 200);
    EXPECT_EQ(f.Edit.WindowLine() + rows - 1 - 200, rows / 4 - 1); // a quarter page below
}

// ---- text that is not a key --------------------------------------------------------------------

TEST(EasyKeyText, AltGrDeadKeysAndInputMethods) {
    TKeyFixture f;
    f.Load(QStringLiteral("|"));
    // AltGr+Q and AltGr+7 of a German keyboard, as Ctrl+Alt and as the group switch.
    QKeyEvent at(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@");
    QCoreApplication::sendEvent(&f.Edit, &at);
    QKeyEvent brace(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::GroupSwitchModifier, "{");
    QCoreApplication::sendEvent(&f.Edit, &brace);
    LetGoOfShiftKeys();
    EXPECT_EQ(f.Render(), QStringLiteral("@{|"));
    // A dead key types nothing and leaves no state; the composed character comes after it,
    // as a key's text or from the input method.
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(&f.Edit, &dead);
    EXPECT_EQ(f.Render(), QStringLiteral("@{|"));
    QKeyEvent eacute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(&f.Edit, &eacute);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(&f.Edit, &composed);
    EXPECT_EQ(f.Render(), QStringLiteral("@{\u00e9\u00e9|"));
    // An input method's text, and its correction of what it committed before.
    QInputMethodEvent cjk;
    cjk.setCommitString(QStringLiteral("\u65e5\u672c\u8a9e"));
    QCoreApplication::sendEvent(&f.Edit, &cjk);
    EXPECT_EQ(f.Render(), QStringLiteral("@{\u00e9\u00e9\u65e5\u672c\u8a9e|"));
    QInputMethodEvent fix;
    fix.setCommitString(QStringLiteral("\u672c"), -2, 2);
    QCoreApplication::sendEvent(&f.Edit, &fix);
    EXPECT_EQ(f.Render(), QStringLiteral("@{\u00e9\u00e9\u65e5\u672c|"));
    // Undo takes all of it back.
    f.Press(QStringLiteral("Ctrl+Z Ctrl+Z Ctrl+Z"));
    EXPECT_EQ(f.Render(), QStringLiteral("|"));
}

TEST(EasyKeyText, CtrlAndAltLettersAreCommands) {
    TKeyFixture f;
    f.Load(QStringLiteral("ab|"));
    // No entry for Ctrl+D or Alt+X: nothing is typed, the event goes on to the parent.
    EXPECT_FALSE(SendKey(f.Edit, QStringLiteral("Ctrl+D")));
    EXPECT_FALSE(SendKey(f.Edit, QStringLiteral("Alt+X")));
    // Ctrl+Z with the letter as its text (some platforms send that) is still undo.
    TypeText(f.Edit, QStringLiteral("c"));
    QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    QCoreApplication::sendEvent(&f.Edit, &z);
    LetGoOfShiftKeys();
    EXPECT_EQ(f.Render(), QStringLiteral("ab|"));
    // AltGr text after a prefix: the prefix ends, the character is typed.
    f.Press(QStringLiteral("Ctrl+K"));
    QKeyEvent at(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@");
    QCoreApplication::sendEvent(&f.Edit, &at);
    LetGoOfShiftKeys();
    EXPECT_EQ(f.Edit.KeyState(), 0);
    EXPECT_EQ(f.Render(), QStringLiteral("ab@|"));
}

TEST(EasyKeyText, TabReachesTheEditorOnlyWhenItWantsTabs) {
    TKeyFixture f;
    f.Load(QStringLiteral("ab|"));
    f.Edit.SetWantTabs(false);
    SendKey(f.Edit, QStringLiteral("Tab"));
    EXPECT_EQ(f.Render(), QStringLiteral("ab|"));
    // Ctrl+Tab runs what Tab is bound to.
    SendKey(f.Edit, QStringLiteral("Ctrl+Tab"));
    EXPECT_EQ(f.Render(), QStringLiteral("ab      |"));
    f.Edit.SetWantTabs(true);
    SendKey(f.Edit, QStringLiteral("Tab"));
    EXPECT_EQ(f.Render(), QStringLiteral("ab              |"));
}

TEST(EasyKeyText, TheInputMethodIsToldWhereTheCaretIs) {
    TKeyFixture f;
    f.Load(QStringLiteral("abc\nde|f"));
    EXPECT_TRUE(f.Edit.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(f.Edit.inputMethodQuery(Qt::ImEnabled).toBool());
    const QRect r = f.Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint px = f.Edit.TextToPixelPoint(QPoint(2, 1));
    EXPECT_EQ(r.topLeft(), f.Edit.viewport()->mapTo(&f.Edit, px));
    EXPECT_EQ(r.height(), f.Edit.Painter().GetDefaultLineHeight());
    EXPECT_EQ(f.Edit.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(f.Edit.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("def"));
}

// ---- macros
// --------------------------------------------------------------------------------------

TEST(EasyKeyCommands, RecordedKeysPlayBack) {
    TKeyFixture f;
    f.Load(QStringLiteral("one|\ntwo\nthree"));
    TCustomEasyEditSource* doc = f.Edit.EditSource();
    doc->StartRecordingMacro();
    f.Press(QStringLiteral("Home 'x' Down BkSp Enter"));
    doc->StopRecordingMacro();
    EXPECT_EQ(f.Render(), QStringLiteral("xone\n\n|wo\nthree"));
    doc->PlayMacro();
    EXPECT_EQ(f.Render(), QStringLiteral("xone\n\nxwo\n\n|hree"));
}

// A selection made with Shift+arrows while recording is made again, one step a record, and
// the typing that replaces it follows.
TEST(EasyKeyCommands, RecordedSelectionPlaysBack) {
    TKeyFixture f;
    f.Load(QStringLiteral("|abcd\nefgh"));
    TEasyEditorOptions o = f.Edit.Options();
    o.Include(eoOverwriteBlocks);
    o.Exclude(eoPersistentBlocks);
    f.Edit.SetOptions(o);
    TCustomEasyEditSource* doc = f.Edit.EditSource();
    doc->StartRecordingMacro();
    f.Press(QStringLiteral("Shift+Right Shift+Right"));
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("ab"));
    f.Press(QStringLiteral("'X' Right"));
    doc->StopRecordingMacro();
    EXPECT_EQ(f.Render(), QStringLiteral("Xc|d\nefgh"));
    f.Press(QStringLiteral("Down Home"));
    doc->PlayMacro();
    EXPECT_EQ(f.Render(), QStringLiteral("Xcd\nXg|h"));
    EXPECT_FALSE(f.Edit.SelAvail());
}

// ---- word wrap --------------------------------------------------------------------------------

TEST(EasyKeyCommands, WrappedRowsAreLinesForHomeEndUpAndDown) {
    TKeyFixture f;
    const int cw = f.Edit.Painter().GetDefaultCharWidth();
    // Rows of about 20 columns.
    f.Edit.resize(f.Edit.GetTextLeft() + 20 * cw + 30, 300);
    f.Edit.SetWordWrap(true);
    f.Load(QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk\nshort|"));
    QApplication::processEvents();
    // Rows: "aaaa ... dddd " (0-19), "eeee ... hhhh " (20-39), "iiii jjjj kkkk" (40-53).
    ASSERT_EQ(f.Edit.WrapLineCount(), 4);
    struct Step {
        const char* Keys;
        QPoint Caret;
    } steps[] = {
        {"Up", {45, 0}},   // the last row, the same screen column
        {"Home", {40, 0}}, // that row's start
        {"End", {54, 0}},      {"Up", {34, 0}},
        {"End", {40, 0}},  // the end of the middle row: the caret stays on that row...
        {"Home", {20, 0}}, // ...so Home goes to its start
        {"Down Down", {0, 1}},
    };
    for (const Step& s : steps) {
        f.Press(QString::fromLatin1(s.Keys));
        EXPECT_EQ(f.Edit.CurrentPosition(), s.Caret) << s.Keys;
    }
}
