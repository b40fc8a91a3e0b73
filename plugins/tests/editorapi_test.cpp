// The script API a plug-in works with, run through a plug-in's own engine over a sandboxed main
// window with real document windows: the enumerations, "Editor", "Document" and "Documents"
// (with no document, on closed windows, the text, lines, selection, undo, encodings, closing),
// the shared document object of the signals, and the global functions as a table (real
// programs through /bin/sh and the real php, files on disk, message boxes answered by the
// tests).
#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "foundation/stringprocs.h"
#include "plugins/editorapi.h"
#include "plugins/globalfunctions.h"
#include "plugins/pluginscript.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QStandardPaths>
#include <QTabBar>
#include <QThread>

namespace {

// Each test gets a new plug-in with the script API registered, on top of the window the document
// fixture provides. Message and input boxes are replaced by functions that log what was shown in
// Prompts and take their answers from the front of PromptAnswers and InputAnswers. An empty queue
// counts as cancelled, so no test waits for a person.
class ScriptApiTest : public DocumentTest {
protected:
    void SetUp() override {
        // The base fixture goes first: the plug-in's folder lies in the sandbox, and the API works
        // on the base fixture's windows.
        DocumentTest::SetUp();
        PS = std::make_unique<TPluginScript>(Box.Path(QStringLiteral("plugins/Sample/")),
                                             QStringLiteral("Sample"));
        PS->RegisterScriptApi();
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            // One string per box, caption first, so that a test can compare the whole history in
            // order, such as "Sample|42".
            Prompts << Caption + u'|' + Text;
            return PromptAnswers.isEmpty() ? QMessageBox::Cancel : PromptAnswers.takeFirst();
        };
        UserPrompts().Input = [this](const QString& Caption, const QString& Prompt,
                                     QString& Value) {
            // The proposed value is logged before the answer overwrites it, which shows what the
            // script passed as its default.
            Prompts << Caption + u'|' + Prompt + u'|' + Value;
            if (InputAnswers.isEmpty())
                return false;
            Value = InputAnswers.takeFirst();
            return true;
        };
    }
    void TearDown() override {
        // The replaced hooks capture this fixture, so they are dropped before it goes. The plug-in
        // follows while the base fixture still stands, and the base is torn down last.
        UserPrompts() = TUserPrompts();
        PS.reset();
        DocumentTest::TearDown();
    }

    // The script's value as text; a script error fails the test.
    QString Eval(const QString& Source) {
        // An uncaught script error comes back as the result of evaluate, which is why isError() is
        // checked. A variable declared with var stays in the engine's global object, so later
        // calls in the same test can use it.
        const QJSValue v = PS->Engine().evaluate(Source);
        EXPECT_FALSE(v.isError()) << Source.toStdString() << " -> " << v.toString().toStdString();
        return v.toString();
    }
    // Like Eval, but keeps the script's own type, for comparing numbers without going through
    // text.
    QJSValue Value(const QString& Source) {
        const QJSValue v = PS->Engine().evaluate(Source);
        EXPECT_FALSE(v.isError()) << Source.toStdString() << " -> " << v.toString().toStdString();
        return v;
    }
    // Opens a document and clears its flag before Settle() runs, so that the script then meets a
    // window that is ready. The window belongs to the program; the pointer returned is only
    // borrowed.
    TChildForm* Doc(const QString& Name, const QString& Text) {
        TChildForm* f = Open(Name, Text);
        f->FlagNotYetActuallyVisible = false;
        Settle();
        return f;
    }

    // Held by pointer so that SetUp can build it after the base fixture and TearDown can destroy
    // it at a chosen moment.
    std::unique_ptr<TPluginScript> PS;
    QStringList Prompts;
    QList<QMessageBox::StandardButton> PromptAnswers;
    QStringList InputAnswers;
};

} // namespace

// ---- enumerations -------------------------------------------------------------------------------

TEST_F(ScriptApiTest, EnumerationsNumberAsTheProgramDoes) {
    // Plain numbers fix the values scripts may have written down; rows naming a constant such as
    // dtMarkdown follow the program's own. dtPHP is read both as a bare global and through
    // TDocType, which must agree.
    const struct {
        const char* Expression;
        int Value;
    } table[] = {
        {"dtPHP", 9},
        {"TDocType.dtPHP", 9},
        {"dtSVG", 22},
        {"dtMarkdown", dtMarkdown},
        {"TDocType.dtTwig", dtTwig},
        {"dtCS", dtCSharp},
        {"ltPHP", 6},
        // The code types as the program's code data numbers them: C# 10, Twig 11.
        {"ltCS", 10},
        {"TCodeType.ltTwig", 11},
        {"enUcs2", 3},
        {"TMyEncoding.enUtf8NoBom", 2},
        {"pitSourceTextItem", 7},
        {"pscTrait", 6},
        {"seBorder", 2},
        {"TLMDPanelBtnKinds.pbClose", 3},
    };
    for (const auto& c : table)
        EXPECT_EQ(Value(QString::fromLatin1(c.Expression)).toInt(), c.Value) << c.Expression;
    // No script changes them, not even for itself.
    EXPECT_EQ(Eval(QStringLiteral("dtPHP = 1; TDocType.dtPHP = 2; TDocType.dtNew = 3; "
                                  "[dtPHP, TDocType.dtPHP, TDocType.dtNew].join()")),
              QStringLiteral("9,9,"));
    // In the check above, the refused dtNew reads undefined, which join() turns into the empty
    // text after the last comma. The key count confirms that nothing was added, and it has to
    // change whenever TDocType gains or loses a member.
    EXPECT_EQ(Eval(QStringLiteral("Object.keys(TDocType).length")), QStringLiteral("24"));
}

// ---- no document --------------------------------------------------------------------------------

TEST_F(ScriptApiTest, WithoutDocumentEverythingIsEmptyAndHarmless) {
    // With a window open, Editor and Document would stand for that window and the rows below would
    // prove nothing.
    ASSERT_EQ(ChildFormManager->FormCount(), 0);
    // An expected "" means a real empty string, since undefined would read "undefined" as text.
    // Rows ending in "; 1" check only that their calls raise nothing. DocType + CurrentCodeType is
    // a sum of numbers, so two zeros give "0" and not "00".
    const struct {
        const char* Expression;
        const char* Result;
    } table[] = {
        {"Editor.Text", ""},
        {"Editor.Text = 'x'; Editor.Text", ""},
        {"Editor.LineCount", "0"},
        {"Editor.Lines[0]", ""},
        {"Editor.Lines[0] = 'x'; Editor.Lines[0]", ""},
        {"Editor.SelText", ""},
        {"Editor.Modified", "false"},
        {"Editor.TopLine", "0"},
        {"var s = Editor.Selection; Editor.Selection = s; s.SelLength", "0"},
        {"JSON.stringify(Editor.TextPosToCursorPos(5))", "{\"X\":0,\"Y\":0}"},
        {"JSON.stringify(Editor.GetSelectionForUnixNewlines())", "{\"SelStart\":0,\"SelLen\":0}"},
        {"Editor.BeginEditing(); Editor.IsEditing", "false"},
        {"Editor.SelectAll(); Editor.Focus(); Editor.ToggleLineCollapse(0); 1", "1"},
        {"Documents.Count", "0"},
        {"Documents.Tab[0] === null", "true"},
        {"Documents.TabByFileName('') === null", "true"},
        {"Document.FileName + Document.FtpFileName", ""},
        {"Document.Encoding = 1; Document.Encoding", "0"},
        {"Document.DocType + Document.CurrentCodeType", "0"},
        {"Document.IsActive", "false"},
        {"Document.Activate(); Document.Save(''); Document.Close(true); 1", "1"},
        {"Document.Editor.Text", ""},
    };
    for (const auto& c : table)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression)), QString::fromLatin1(c.Result))
            << c.Expression;
    // Document.Close(true) ran in the table without a window; the program-wide flag must not be
    // left set by it.
    EXPECT_FALSE(FlagNoToAll);
}

// ---- the text and its lines ---------------------------------------------------------------------

TEST_F(ScriptApiTest, TextReadsWithoutItsLastLineBreakInOffsetForm) {
    // Each break reads as CR LF, whatever the document was given, and only one final break is
    // dropped: "a", LF, LF keeps its first break.
    const struct {
        const char* Text;
        const char* Expected;
    } table[] = {
        {"a\r\nb\r\n", "a\r\nb"},
        {"a\nb\n", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\n\n", "a\r\n"},
    };
    for (const auto& c : table) {
        // Each row opens its own window, closed again below, so that Editor stands for the text of
        // this row and not of an earlier one.
        Doc(QStringLiteral("t.txt"), QString::fromLatin1(c.Text));
        EXPECT_EQ(Value(QStringLiteral("Editor.Text")).toString(), QString::fromLatin1(c.Expected))
            << c.Text;
        CloseAll();
    }
}

TEST_F(ScriptApiTest, TextWriteIsOneUndoStepAndEditingGroupsLines) {
    TChildForm* f = Doc(QStringLiteral("u.php"), QStringLiteral("<?php\necho 1;\necho 2;\n"));
    // Read through the script, so that later comparisons use the same form: CR LF breaks and no
    // final one, though the document was given LF.
    const QString before = Eval(QStringLiteral("Editor.Text"));
    // The value mixes CR LF and LF on purpose; both read back as CR LF.
    EXPECT_EQ(Eval(QStringLiteral("Editor.Text = 'x\\r\\ny\\nz'; Editor.Text")),
              QStringLiteral("x\r\ny\r\nz"));
    // A single undo has to reach the old text. If the write were recorded as a removal and an
    // insertion, this would stop halfway.
    f->Editor()->Undo();
    EXPECT_EQ(Eval(QStringLiteral("Editor.Text")), before);

    // Between BeginEditing and EndEditing every change undoes as one.
    EXPECT_EQ(Eval(QStringLiteral("Editor.BeginEditing(); Editor.Lines[0] = 'A'; "
                                  "Editor.Lines[2] = 'C'; Editor.Text = Editor.Text + 'D'; "
                                  "var e = Editor.IsEditing; Editor.EndEditing(); "
                                  "[e, Editor.IsEditing, Editor.Text].join('|')")),
              QStringLiteral("true|false|A\r\necho 1;\r\nCD"));
    f->Editor()->Undo();
    EXPECT_EQ(Eval(QStringLiteral("Editor.Text")), before);
}

TEST_F(ScriptApiTest, LinesReadAndWriteThroughTheDefaultProperty) {
    // The last line has no break, so the count of 3 in the first row shows that no empty line is
    // added. The rows share this document, and later ones see what earlier ones wrote, so their
    // order matters.
    Doc(QStringLiteral("l.php"), QStringLiteral("one\n\ttwo\nthree"));
    const struct {
        const char* Expression;
        const char* Result;
    } table[] = {
        {"Editor.LineCount", "3"},
        {"Editor.Lines[1]", "\ttwo"},
        {"Editor.Lines['2']", "three"},
        {"Editor.Lines[Editor.LineCount]", ""},
        {"Editor.Lines[-1]", ""},
        {"Editor.LinesAsDisplayed[0]", "one"},
        {"Editor.LinesAsDisplayed[1] = 'no'; Editor.Lines[1]", "\ttwo"},
        {"Editor.Lines[0] = 'ONE'; Editor.Text", "ONE\r\n\ttwo\r\nthree"},
        // A value with a line break inserts lines; the caret stands after it.
        {"Editor.Lines[2] = 'a\\r\\nb'; Editor.LineCount + '|' + Editor.Lines[3]", "4|b"},
        // A line past the end is no line to replace: an error, the text as it was.
        {"var e = ''; try { Editor.Lines[9] = 'x'; } catch (x) { e = x.name; }"
         "e + '|' + Editor.LineCount",
         "RangeError|4"},
        {"JSON.stringify(Editor.TextPosToCursorPos(5))", "{\"X\":0,\"Y\":1}"},
        {"Editor.CursorPosToTextPos(1, 2).TextPos", "12"},
    };
    // Reading past either end gives an empty text, while writing there raises. The key '2' as a
    // string works like the number, because a Proxy receives its keys as strings.
    for (const auto& c : table)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression)), QString::fromLatin1(c.Result))
            << c.Expression;
}

TEST_F(ScriptApiTest, FoldsAndTopLine) {
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    TChildForm* f = Doc(QStringLiteral("f.txt"), text);
    TEasyEdit* e = f->Editor();
    // Lines 1 and 2 the body of a fold opening at line 0, as the fold tests build one.
    TEasySourceOptions o = e->EditSource()->Options();
    // The options are changed in a local copy and count only once SetOptions() receives them. The
    // copy is used again at the end of the test to take the permission away.
    o.Include(srAllowHiddenLines);
    e->EditSource()->SetOptions(o);
    TEasyStrings& s = e->Lines();
    s.SetHideLines(true);
    // The state is read, extended and written back, so that whatever else is set on the line is
    // kept.
    for (int i : {1, 2}) {
        TEasyItemStates st = s.GetItemState(i);
        st.Include(istHidden);
        s.SetItemState(i, st);
        s.SetHiddenLevel(i, 1);
    }
    // The fold starts open, which the first row of the table relies on; the rows then toggle it in
    // turn.
    s.SetExpanded(0, true);
    const struct {
        const char* Expression;
        const char* Result;
    } table[] = {
        {"[Editor.IsLineExpanded(0), Editor.IsLineCollapsed(0)].join()", "true,false"},
        {"Editor.ToggleLineCollapse(0); [Editor.IsLineExpanded(0), "
         "Editor.IsLineCollapsed(0)].join()",
         "false,true"},
        // Folded: the second display row shows line 3.
        {"Editor.TopLine = 3; Editor.TopLine", "3"},
        {"Editor.ToggleLineCollapse(0); Editor.IsLineExpanded(0)", "true"},
        {"Editor.ToggleLineCollapse(5); Editor.IsLineExpanded(5) || Editor.IsLineCollapsed(5)",
         "false"},
        {"Editor.IsLineCollapsed(-1) || Editor.IsLineExpanded(9999)", "false"},
        {"Editor.TopLine = 100; Editor.TopLine", "100"},
        {"Editor.TopLine = 0; Editor.TopLine", "0"},
    };
    for (const auto& c : table)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression)), QString::fromLatin1(c.Result))
            << c.Expression;
    // The table leaves the fold open, so the single toggle below closes it.
    e->SetCurrentPosition(QPoint(0, 0));
    Eval(QStringLiteral("Editor.ToggleLineCollapse(0); Editor.TopLine = 3;"));
    EXPECT_EQ(e->WindowLine(), 1);
    // Where the document allows no hidden lines, nothing folds.
    o.Exclude(srAllowHiddenLines);
    // The fold is still closed at this point. A toggle that does nothing therefore leaves it
    // collapsed, which is why "true" is expected.
    e->EditSource()->SetOptions(o);
    EXPECT_EQ(Eval(QStringLiteral("Editor.ToggleLineCollapse(0); Editor.IsLineCollapsed(0)")),
              QStringLiteral("true"));
}

// ---- the selection ------------------------------------------------------------------------------

TEST_F(ScriptApiTest, SelectionReadAndAssignedBack) {
    TChildForm* f = Doc(QStringLiteral("s.php"), QStringLiteral("abcdef\nghijkl\nmnop\n"));
    TEasyEdit* e = f->Editor();

    // Nothing selected: the corners are the caret.
    e->SetCurrentPosition(QPoint(2, 1));
    EXPECT_EQ(Eval(QStringLiteral("var s = Editor.Selection; [s.SelStartLine, s.SelStartCol, "
                                  "s.SelEndLine, s.SelEndCol, s.SelStart, s.SelLength].join()")),
              QStringLiteral("1,2,1,2,10,0"));

    // A stream over two lines, read, lost, assigned back unchanged.
    e->SetCurrentPosition(QPoint(1, 0));
    e->SetSelection(QRect(QPoint(1, 0), QPoint(3, 1)), slStream);
    // Taken from the editor itself, so that the restored selection is compared with what the
    // program had and not with what the script reported.
    const int start = e->SelStart();
    const int length = e->SelLength();
    EXPECT_EQ(Eval(QStringLiteral("var s = Editor.Selection; [s.SelStartLine, s.SelStartCol, "
                                  "s.SelEndLine, s.SelEndCol, s.SelStart, s.SelLength].join()")),
              QStringLiteral("0,1,1,3,1,10"));
    e->SetSelStart(0);
    // The selection must really be gone, or assigning it back would show nothing.
    ASSERT_FALSE(e->SelAvail());
    // The variable s comes from the earlier script. It still holds the old corners, so a selection
    // that was read is a snapshot and does not follow the editor.
    Eval(QStringLiteral("Editor.Selection = s"));
    EXPECT_EQ(e->SelStart(), start);
    EXPECT_EQ(e->SelLength(), length);
    EXPECT_EQ(Eval(QStringLiteral("Editor.SelText")), QStringLiteral("bcdef\r\nghi"));

    // Corners written: the selection follows them.
    EXPECT_EQ(Eval(QStringLiteral("s.SelStartLine = 2; s.SelStartCol = 1; s.SelEndLine = 2; "
                                  "s.SelEndColReal = 99; Editor.Selection = s; Editor.SelText")),
              QStringLiteral("nop"));
    // Start and length written last: they decide.
    EXPECT_EQ(Eval(QStringLiteral("var t = Editor.Selection; t.SelStartLine = 0; t.SelStart = "
                                  "8; t.SelLength = 3; Editor.Selection = t; Editor.SelText")),
              QStringLiteral("ghi"));
    // A selection of another editor object assigned here works on this editor.
    EXPECT_EQ(Eval(QStringLiteral("var d = Documents.Tab[0]; t.SelStart = 0; t.SelLength = 2; "
                                  "d.Editor.Selection = t; d.Editor.SelText")),
              QStringLiteral("ab"));
}

TEST_F(ScriptApiTest, SelectionRealColumnsCountTabsOnce) {
    // The characters are tab 0, a 1, b 2, tab 3, c 4, d 5. Real columns are these indices; shown
    // columns lie further right because of the tabs.
    TChildForm* f = Doc(QStringLiteral("r.php"), QStringLiteral("\tab\tcd\n"));
    TEasyEdit* e = f->Editor();
    const int shownEnd = e->GetRelativeChar(0, 4);
    e->SetCurrentPosition(QPoint(e->GetRelativeChar(0, 1), 0));
    e->SetSelection(QRect(QPoint(e->GetRelativeChar(0, 1), 0), QPoint(shownEnd, 0)), slStream);
    // On one line the length is the characters between the real columns.
    EXPECT_EQ(Eval(QStringLiteral("var s = Editor.Selection; [s.SelStartColReal, "
                                  "s.SelEndColReal, s.SelLength].join()")),
              QStringLiteral("1,4,3"));
    // Moving only the real end to 6, just behind "d", extends the selection to characters 1 to 5,
    // both tab and letters.
    EXPECT_EQ(Eval(QStringLiteral("s.SelEndColReal = 6; Editor.Selection = s; Editor.SelText")),
              QStringLiteral("ab\tcd"));
}

TEST_F(ScriptApiTest, SelectionForUnixNewlines) {
    // Each end loses one for every whole CR LF before it, and the length is the difference. In the
    // third row start 2 splits the first pair and stays 2, while end 6 has two pairs before it and
    // becomes 4, so the length is 2. In the last row the end lies past the text: 10 becomes 9, and
    // 9 - 1 is 8.
    const struct {
        const char* Text;
        int SelStart, SelLen;
        int UnixStart, UnixLen;
    } table[] = {
        {"a\r\nb", 0, 4, 0, 3}, {"a\r\nb", 3, 1, 2, 1}, {"a\r\n\r\nb", 2, 4, 2, 2},
        {"ab", 0, 2, 0, 2},     {"a\r\nb", 1, 9, 1, 8},
    };
    for (const auto& c : table) {
        // UnixSelection() changes its arguments in place, so it gets copies and the row stays
        // intact for the messages.
        int start = c.SelStart;
        int len = c.SelLen;
        TScriptableEditor::UnixSelection(QString::fromLatin1(c.Text), start, len);
        EXPECT_EQ(start, c.UnixStart) << c.Text << " " << c.SelStart;
        EXPECT_EQ(len, c.UnixLen) << c.Text << " " << c.SelStart;
    }
    // On the editor: "a", CR LF, "b" all selected.
    Doc(QStringLiteral("n.txt"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(Eval(QStringLiteral("Editor.SelectAll(); "
                                  "JSON.stringify(Editor.GetSelectionForUnixNewlines())")),
              QStringLiteral("{\"SelStart\":0,\"SelLen\":3}"));
}

// ---- document windows ---------------------------------------------------------------------------

TEST_F(ScriptApiTest, DocumentsByIndexAndFileName) {
    const QString path = File(QStringLiteral("saved.php"));
    ASSERT_TRUE(OpenFile(path, false));
    // An untitled document carries a pattern such as *.php for a name; this one is made last and
    // is therefore the active window at the end.
    TChildForm* untitled = NewDocument(QStringLiteral("*.php"), QStringLiteral("x"), false);
    ASSERT_TRUE(untitled);
    Settle();
    ASSERT_EQ(ChildFormManager->FormCount(), 2);
    // The order of the windows is looked up, not assumed. With exactly two of them, 1 -
    // untitledIndex is the index of the saved file.
    const int untitledIndex = ChildFormManager->IndexOfForm(untitled);
    EXPECT_EQ(Eval(QStringLiteral("Documents.Count")), QStringLiteral("2"));
    EXPECT_EQ(Eval(QStringLiteral("Documents.Tab[%1].FileName").arg(1 - untitledIndex)), path);
    EXPECT_EQ(Eval(QStringLiteral("Documents.Tab[2] === null && Documents.Tab[-1] === null")),
              QStringLiteral("true"));
    // An unsaved document's name reads empty, so "" finds it.
    EXPECT_EQ(Eval(QStringLiteral("Documents.TabByFileName('').Editor.Text")), QStringLiteral("x"));
    // 9 is dtPHP, so the lookup reached the saved file and its type was set.
    EXPECT_EQ(Eval(QStringLiteral("Documents.TabByFileName('%1').DocType").arg(path)),
              QStringLiteral("9"));
    // The same path in capitals finds nothing: names are compared with regard to case.
    EXPECT_EQ(Eval(QStringLiteral("Documents.TabByFileName('%1') === null").arg(path.toUpper())),
              QStringLiteral("true"));
    EXPECT_EQ(Eval(QStringLiteral("Document.IsActive")), QStringLiteral("true"));
}

TEST_F(ScriptApiTest, SaveWritesUnderTheRightName) {
    const QString path = File(QStringLiteral("w.txt"), "old");
    ASSERT_TRUE(OpenFile(path, false));
    Settle();
    // An empty name means the document's own file.
    Eval(QStringLiteral("Editor.Text = 'new'; Document.Save('')"));
    // The bytes are exactly "new": saving adds no line break at the end.
    EXPECT_EQ(ReadFile(path), QByteArray("new"));
    const QString copy = Box.Path(QStringLiteral("docs/copy.txt"));
    Eval(QStringLiteral("Document.Save('%1')").arg(copy));
    EXPECT_EQ(ReadFile(copy), QByteArray("new"));

    // An untitled document has no name to save under: it is asked for.
    NewDocument(QStringLiteral("*.txt"), QStringLiteral("draft"), true);
    Settle();
    const QString named = Box.Path(QStringLiteral("docs/named.txt"));
    // The name the save question will be answered with. Asked is cleared next, so that the count
    // below covers this one save only.
    SaveAsNames << named;
    Asked.clear();
    Eval(QStringLiteral("Document.Save('')"));
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(ReadFile(named), QByteArray("draft"));
    // The pattern must not be used as a file name; being relative, it would appear in the working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("*.txt")));
    // The window goes by the chosen name from now on, so a further Save('') has a file to write
    // to.
    EXPECT_EQ(Eval(QStringLiteral("Document.FileName")), named);
}

TEST_F(ScriptApiTest, NewOpenActivateAndCodeType) {
    const QString path = File(QStringLiteral("o.php"), "<p>x</p>\n<?php echo 1; ?>\n");
    Eval(QStringLiteral("Documents.OpenDocument('%1'); Documents.NewDocument('html')").arg(path));
    Settle();
    ASSERT_EQ(ChildFormManager->FormCount(), 2);
    TChildForm* php = FindDocumentByFileName(path);
    ASSERT_TRUE(php);
    // The document created last is the active one, so the opened file must be behind it. This
    // makes the later Activate() a real change.
    EXPECT_NE(ChildFormManager->ActiveChild(), php);
    EXPECT_EQ(Eval(QStringLiteral("Document.DocType == dtHTML")), QStringLiteral("true"));
    Eval(QStringLiteral("Documents.TabByFileName('%1').Activate()").arg(path));
    Settle();
    EXPECT_EQ(ChildFormManager->ActiveChild(), php);
    php->Editor()->SetCurrentPosition(QPoint(8, 1));
    // The code data is cached; without the reset the script could be given the type that belonged
    // to an earlier caret position.
    php->ResetCodeDataCache();
    EXPECT_EQ(Eval(QStringLiteral("Document.CurrentCodeType == ltPHP")), QStringLiteral("true"));
    php->Editor()->SetCurrentPosition(QPoint(2, 0));
    php->ResetCodeDataCache();
    EXPECT_EQ(Eval(QStringLiteral("Document.CurrentCodeType")), QStringLiteral("1"));
}

TEST_F(ScriptApiTest, EncodingTakesOnlyTheFourCodes) {
    TChildForm* f = Doc(QStringLiteral("e.php"), QStringLiteral("x"));
    // The rows build on one another: a code that is not accepted leaves the one before it. After
    // 1, both 7 and -1 still read 1; after 0, the 4 still reads 0.
    const struct {
        int Assigned;
        int Read;
    } table[] = {{1, 1}, {7, 1}, {-1, 1}, {3, 3}, {0, 0}, {4, 0}, {2, 2}};
    for (const auto& c : table)
        EXPECT_EQ(Eval(QStringLiteral("Document.Encoding = %1; Document.Encoding").arg(c.Assigned))
                      .toInt(),
                  c.Read)
            << c.Assigned;
    // Looks at the window itself: the 2 of the last row must have arrived there and not only in
    // the script's object.
    EXPECT_EQ(EncodingToCode(f->TextEncoding, -1), 2);
}

TEST_F(ScriptApiTest, PreviewTabOnlyWhereTheTypeHasOne) {
    // A text file has no preview, so the assignment is ignored; the window's own tab bar is
    // checked as well as what the script reads.
    TChildForm* text = Doc(QStringLiteral("p.txt"), QStringLiteral("x"));
    EXPECT_EQ(Eval(QStringLiteral("Document.PreviewTabIndex = 1; Document.PreviewTabIndex")),
              QStringLiteral("0"));
    EXPECT_EQ(text->TabSet()->currentIndex(), 0);
    TChildForm* html = Doc(QStringLiteral("p.html"), QStringLiteral("<p>x</p>"));
    // Document means the active window, so the checks below need the HTML file in front.
    ASSERT_EQ(ChildFormManager->ActiveChild(), html);
    // An index past the last tab is ignored and the current one stays, before the valid index 1 is
    // tried.
    EXPECT_EQ(Eval(QStringLiteral("Document.PreviewTabIndex = 9; Document.PreviewTabIndex")),
              QStringLiteral("0"));
    EXPECT_EQ(Eval(QStringLiteral("Document.PreviewTabIndex = 1; Document.PreviewTabIndex")),
              QStringLiteral("1"));
}

TEST_F(ScriptApiTest, CloseWithoutSavingRestoresTheFlag) {
    TChildForm* f = Doc(QStringLiteral("c.php"), QStringLiteral("x"));
    // Only a modified document raises the question whether to save.
    f->Editor()->SetModified(true);
    // Asked and cancelled: the window stays, the flag is as it was.
    Answers << QMessageBox::Cancel;
    // Close(false) asks like the user's own closing does, and takes the Cancel queued above.
    Eval(QStringLiteral("Document.Close(false)"));
    Settle();
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_FALSE(FlagNoToAll);
    // Without saving: no question, closed, the flag back.
    Asked.clear();
    Eval(QStringLiteral("Document.Close(true)"));
    Settle();
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    // The flag is shared by the whole program, so a value left behind by this one call could
    // affect how other windows close.
    EXPECT_FALSE(FlagNoToAll);
}

TEST_F(ScriptApiTest, ObjectsOfAClosedWindowDoNothing) {
    Doc(QStringLiteral("a.php"), QStringLiteral("first"));
    Doc(QStringLiteral("b.php"), QStringLiteral("second"));
    // Held in script variables, these objects outlive the window they stand for, as they would in
    // a plug-in that keeps them.
    Eval(QStringLiteral("var kept = Documents.Tab[0]; var keptEditor = kept.Editor;"));
    TChildForm* first = ChildFormManager->GetChild(0);
    // Not modified, so that closing it asks nothing and the window really goes.
    first->Editor()->SetModified(false);
    first->CloseForm();
    Settle();
    // Exactly one window is left, the one a misdirected call would hit.
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    // Neither falls back to the window that is left.
    EXPECT_EQ(Eval(QStringLiteral("keptEditor.Text = 'lost'; keptEditor.Lines[0] = 'lost'; "
                                  "keptEditor.SelectAll(); kept.Activate(); kept.Save(''); "
                                  "kept.Close(true); kept.Encoding = 1; "
                                  "[kept.FileName, kept.DocType, kept.IsActive, "
                                  "keptEditor.Text, keptEditor.LineCount].join('|')")),
              QStringLiteral("|0|false||0"));
    // None of the writes above may have landed in the other document, and kept.Close(true) must
    // not have closed it.
    EXPECT_EQ(Eval(QStringLiteral("Editor.Text")), QStringLiteral("second"));
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
}

TEST_F(ScriptApiTest, ModifiedAndFileNameReachTheWindow) {
    TChildForm* f = Doc(QStringLiteral("m.txt"), QStringLiteral("x"));
    EXPECT_EQ(Eval(QStringLiteral("Editor.Modified = true; Editor.Modified")),
              QStringLiteral("true"));
    EXPECT_TRUE(f->Editor()->Modified());
    // The new name has another extension than m.txt, so that the change of type shows.
    const QString path = File(QStringLiteral("renamed.php"), "<?php\n");
    EXPECT_EQ(Eval(QStringLiteral("Document.FileName = '%1'; Document.FileName").arg(path)), path);
    EXPECT_EQ(f->FName, path);
    // Assigning the name also sets the type that goes with .php and, as the next check shows, the
    // caption.
    EXPECT_EQ(f->DocType, int(dtPHP));
    EXPECT_EQ(DocumentDisplayName(f->Caption()), QStringLiteral("renamed.php"));
    // A remote name reads through FtpFileName only.
    EXPECT_EQ(Eval(QStringLiteral("Document.FtpFileName = 'FTP::site\\\\www|i.php'; "
                                  "Document.FileName + '/' + Document.FtpFileName")),
              QStringLiteral("/FTP::site\\www|i.php"));
}

TEST_F(ScriptApiTest, SharedDocumentObjectIsOneObjectRebound) {
    // Two documents with different texts, so that the text read through an object tells which
    // window it is bound to.
    TChildForm* a = Doc(QStringLiteral("sa.txt"), QStringLiteral("alpha"));
    TChildForm* b = Doc(QStringLiteral("sb.txt"), QStringLiteral("beta"));
    const QJSValue first = SharedDocumentObject(*PS, a);
    EXPECT_EQ(first.property(QStringLiteral("Editor")).property(QStringLiteral("Text")).toString(),
              QStringLiteral("alpha"));
    // Asking for the second document binds the same object anew. The value obtained first
    // therefore reads "beta" too: a script that keeps it sees the latest document, not the one it
    // was given.
    const QJSValue second = SharedDocumentObject(*PS, b);
    EXPECT_TRUE(first.strictlyEquals(second));
    EXPECT_EQ(first.property(QStringLiteral("Editor")).property(QStringLiteral("Text")).toString(),
              QStringLiteral("beta"));
    // Another plug-in has its own.
    TPluginScript other(Box.Path(QStringLiteral("plugins/Other/")), QStringLiteral("Other"));
    other.RegisterScriptApi();
    EXPECT_EQ(SharedDocumentObject(other, a)
                  .property(QStringLiteral("Editor"))
                  .property(QStringLiteral("Text"))
                  .toString(),
              QStringLiteral("alpha"));
    // Binding the other plug-in's object to the first document must leave this plug-in's on the
    // second.
    EXPECT_EQ(second.property(QStringLiteral("Editor")).property(QStringLiteral("Text")).toString(),
              QStringLiteral("beta"));
}

// ---- global functions ---------------------------------------------------------------------------

TEST_F(ScriptApiTest, GlobalFunctionsAreRegisteredInOrder) {
    // The count and both ends of the list are fixed here, so adding a function means changing 30,
    // and a name too if it goes first or last. The loop then checks that every listed name is
    // really a function in the engine.
    const QStringList names = TScriptGlobalFunctions::Names();
    EXPECT_EQ(names.size(), 30);
    EXPECT_EQ(names.first(), QStringLiteral("RegexReplace"));
    EXPECT_EQ(names.last(), QStringLiteral("LoadStringFromFileDetectEncoding"));
    for (const QString& name : names)
        EXPECT_EQ(Eval(QStringLiteral("typeof ") + name), QStringLiteral("function"))
            << name.toStdString();
}

// A picture file goes into a bitmap the script made; a text file or a missing bitmap does not.
TEST_F(ScriptApiTest, LoadFileToBitmapFillsABitmapTheScriptMade) {
    const QString dir = Box.Path(QStringLiteral("pictures"));
    QDir().mkpath(dir);
    // The sides differ, so that exchanged width and height would show in the result.
    QImage picture(20, 12, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/p.png")));
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/p.bmp")));
    WriteFile(dir + QStringLiteral("/p.txt"), "not a picture");
    const struct {
        const char* File;
        const char* Expected;
    } table[] = {
        {"p.png", "true 20x12"},
        {"p.bmp", "true 20x12"},
        {"p.txt", "false 0x0"},
        {"missing.png", "false 0x0"},
    };
    // A new bitmap starts at 0x0, and a file that cannot be loaded must leave it so besides
    // returning false.
    for (const auto& row : table) {
        // The function around the script keeps b and ok out of the global object, so no row sees
        // the bitmap of another.
        const QString script =
            QStringLiteral("(function () { var b = TBitmap.Create(); var ok = "
                           "LoadFileToBitmap('%1/%2', b); return ok + ' ' + b.Width + 'x' + "
                           "b.Height; })()")
                .arg(dir, QString::fromLatin1(row.File));
        EXPECT_EQ(Eval(script), QString::fromLatin1(row.Expected)) << row.File;
    }
    // Without a bitmap the call answers false; a raised error would fail inside Eval.
    EXPECT_EQ(Eval(QStringLiteral("LoadFileToBitmap('%1/p.png', null)").arg(dir)),
              QStringLiteral("false"));
}

TEST_F(ScriptApiTest, GlobalFunctionsAsATable) {
    const QString dir = Box.Path(QStringLiteral("g"));
    QDir().mkpath(dir);
    // A real file beside a real folder: FileExists must refuse the folder and DirectoryExists the
    // file.
    WriteFile(dir + QStringLiteral("/f.txt"), "x");
    // The fields are QStrings because some rows are put together at run time from the folder, the
    // locale or VariantToText. Backslashes pass through C++ and JavaScript, so four here reach the
    // pattern as one. RegexMatchAll counts positions from 1: in 'a1 b2' the second match starts at
    // 4 and its digit is at 5. Without a match, the arrays passed in come back unchanged.
    const struct {
        QString Expression;
        QString Result;
    } table[] = {
        {"RegexReplace('a1b22', '\\\\d+', '#', false)", "a#b#"},
        {"RegexReplace('Ab\\nab', '^a', '-', true)", "-b\n-b"},
        {"RegexMatch('abc', 'x', false)", ""},
        {"RegexMatch('xABC', 'b.', true)", "BC"},
        {"JSON.stringify(RegexMatchAll('a1 b2', '([a-z])(\\\\d)', false))",
         "{\"Result\":true,\"Matches\":[[\"a1\",\"a\",\"1\"],[\"b2\",\"b\",\"2\"]],"
         "\"Positions\":[[1,1,2],[4,4,5]]}"},
        {"JSON.stringify(RegexMatchAll('abc', 'x', false, ['kept'], [[7]]))",
         "{\"Result\":false,\"Matches\":[\"kept\"],\"Positions\":[[7]]}"},
        {"try { RegexMatch('a', '(', false) } catch (e) { 'error' }", "error"},
        {"Replace('aXbX', 'X', 'y')", "ayby"},
        {"Replace('aX', 'x', 'y')", "aX"},
        {"Replace('ab', '', 'z')", "ab"},
        {"ExtractFileName('/srv/www/index.php')", "index.php"},
        {"ExtractFileName('FTP::site\\\\folder|file.php')", "FTP::file.php"},
        {"ExtractFileExt('/srv/a.tar.gz')", ".gz"},
        {"ExtractFileExt('/srv/a.d/README')", ""},
        {"ExtractFilePath('/srv/www/index.php')", "/srv/www/"},
        {"ExtractFilePath('index.php')", ""},
        {"ExtractFilePath('FTP::site\\\\folder|file.php')", "FTP::site\\folder|"},
        {QStringLiteral("[FileExists('%1/f.txt'), FileExists('%1'), DirectoryExists('%1'), "
                        "DirectoryExists('%1/f.txt'), FileExists('')].join()")
             .arg(dir),
         "true,false,true,false,false"},
        {"[_t(3), _t(1.5), _t('s'), _t(null)].join('|')", "3|1.5|s|"},
        {"_t(true)", VariantToText(QVariant(true))},
        {"_v([[1, 2], [3, 4]], [1, 0])", "3"},
        {"_v([1, 2], [5]) === undefined", "true"},
        {"[IsNull(null), IsNull(undefined), IsNull(0), IsNull('')].join()",
         "true,false,false,false"},
        {"ShortDateFormat()", QLocale().dateFormat(QLocale::ShortFormat)},
        {"LongTimeFormat()", QLocale().timeFormat(QLocale::LongFormat)},
        {"ShortDateFormat().indexOf(DateSeparator()) > 0 && DateSeparator().length == 1", "true"},
        {"LongTimeFormat().indexOf(TimeSeparator()) > 0", "true"},
        {"var r = ExecuteCommand('printf \"a\\\\nb\"; echo err >&2'); r.Result + '|' + "
         "r.OutputText",
         "true|a\nberr\n"},
        {"ExecuteCommand('exit 3').Result", "true"},
        {"ExecuteCommandAnsi('printf \"\\\\351\"').OutputText", QStringLiteral("\u00e9")},
        {"ExecuteCommand('printf \"\\\\303\\\\251\"').OutputText", QStringLiteral("\u00e9")},
    };
    // For the command rows, Result says that the command ran, not how it ended: 'exit 3' still
    // gives true. Error output follows in the same text. The Ansi form reads the single byte octal
    // 351 as an e with acute accent, the plain form reads the same letter from its two UTF-8
    // bytes.
    for (const auto& c : table)
        EXPECT_EQ(Eval(c.Expression), c.Result) << c.Expression.toStdString();
}

TEST_F(ScriptApiTest, TextFilesInTheirEncodings) {
    const QString f = Box.Path(QStringLiteral("enc/t.txt"));
    QDir().mkpath(QFileInfo(f).path());
    // Code 9 stands for any unknown code and gives the same byte as 0. The UTF-16 bytes need their
    // length of 4 spelled out, because the zero byte would otherwise end the literal.
    const struct {
        int Code;
        QByteArray Bytes;
    } table[] = {
        {0, "\xE9"},
        {9, "\xE9"},
        {1, "\xEF\xBB\xBF\xC3\xA9"},
        {2, "\xC3\xA9"},
        {3, QByteArray("\xFF\xFE\xE9\x00", 4)},
    };
    // Every row overwrites the same file. The last one leaves UTF-16 behind, which the detection
    // check after the loop reads, so code 3 has to stay at the end.
    for (const auto& c : table) {
        EXPECT_EQ(Eval(QStringLiteral("SaveStringToFile('\\u00e9', '%1', %2)").arg(f).arg(c.Code)),
                  QStringLiteral("true"));
        // Comparing the bytes as well as loading them back catches a mistake that saving and
        // loading would share.
        EXPECT_EQ(ReadFile(f), c.Bytes) << c.Code;
        EXPECT_EQ(Eval(QStringLiteral("LoadStringFromFile('%1', %2)").arg(f).arg(c.Code)),
                  QStringLiteral("\u00e9"))
            << c.Code;
    }
    // Detection: a UTF-16 mark gives 3; the text without its mark.
    EXPECT_EQ(Eval(QStringLiteral("var r = LoadStringFromFileDetectEncoding('%1', 0); "
                                  "r.Result + '|' + r.Encoding")
                       .arg(f)),
              QStringLiteral("\u00e9|3"));
    // The three bytes of the UTF-8 mark give code 1, and the text comes back without them. The
    // script leaves out the second argument here.
    WriteFile(f, "\xEF\xBB\xBFok");
    EXPECT_EQ(Eval(QStringLiteral("var r = LoadStringFromFileDetectEncoding('%1'); "
                                  "r.Result + '|' + r.Encoding")
                       .arg(f)),
              QStringLiteral("ok|1"));
    // Errors: an empty text, false, the code left as passed.
    EXPECT_EQ(Eval(QStringLiteral("var r = LoadStringFromFileDetectEncoding('%1/none', 7); "
                                  "r.Result + '|' + r.Encoding + '|' + "
                                  "LoadStringFromFile('%1/none', 1) + '|' + "
                                  "SaveStringToFile('x', '%1/no/such/dir/f', 1)")
                       .arg(Box.Path(QStringLiteral("enc")))),
              QStringLiteral("|7||false"));
    // A character the legacy page has no form for fails and leaves the file as it was.
    WriteFile(f, "old");
    EXPECT_EQ(Eval(QStringLiteral("SaveStringToFile('\\u4e2d', '%1', 0)").arg(f)),
              QStringLiteral("false"));
    // A failed save must not have emptied or cut the existing file.
    EXPECT_EQ(ReadFile(f), QByteArray("old"));
}

TEST_F(ScriptApiTest, MessageBoxesCarryThePluginName) {
    // Taken in order: Alert uses up the first Ok, the first Confirm gets the second and returns
    // true, the next gets Cancel and returns false.
    PromptAnswers << QMessageBox::Ok << QMessageBox::Ok << QMessageBox::Cancel;
    // One answer for two prompts: the second finds the queue empty and counts as cancelled.
    InputAnswers << QStringLiteral("typed");
    EXPECT_EQ(Eval(QStringLiteral("Alert(42); [Confirm('Sure?'), Confirm('Really?')].join()")),
              QStringLiteral("true,false"));
    EXPECT_EQ(Eval(QStringLiteral("Prompt('Name?', 5)")), QStringLiteral("typed"));
    // Cancelled: an empty text, not null.
    EXPECT_EQ(Eval(QStringLiteral("var p = Prompt('Again?', 'd'); p === '' ? 'empty' : p")),
              QStringLiteral("empty"));
    // The numbers 42 and 5 reach the boxes as text, and each caption is the name the plug-in was
    // created with.
    EXPECT_EQ(Prompts,
              (QStringList{QStringLiteral("Sample|42"), QStringLiteral("Sample|Sure?"),
                           QStringLiteral("Sample|Really?"), QStringLiteral("Sample|Name?|5"),
                           QStringLiteral("Sample|Again?|d")}));
}

TEST_F(ScriptApiTest, CustomSortCallsTheScriptAndNests) {
    // The comparison functions are declared globally because CustomSortStringList is given a
    // function's name, not the function. They receive the list and two indices, not two strings.
    // The nesting one starts another sort from inside a comparison.
    Eval(QStringLiteral(
        "function byLength(L, i, j) { return L[i].length - L[j].length; }\n"
        "function inner(L, i, j) { return L[i] < L[j] ? -1 : L[i] > L[j] ? 1 : 0; }\n"
        "var innerRuns = 0;\n"
        "function nesting(L, i, j) {\n"
        "  CustomSortStringList(['q', 'p', 'r'], 'inner'); innerRuns++;\n"
        "  return byLength(L, i, j);\n"
        "}\n"
        "var calls = 0;\n"
        "function failing(L, i, j) { calls++; throw new Error('no'); }\n"
        "function random(L, i, j) { return Math.random() - 0.5; }"));
    // The array passed in is itself sorted and returned, hence r === a. "bb" and "dd" are equally
    // long and keep their order here.
    EXPECT_EQ(Eval(QStringLiteral("var a = ['ccc', 'a', 'bb', 'dd']; "
                                  "var r = CustomSortStringList(a, 'byLength'); "
                                  "(r === a) + '|' + a.join()")),
              QStringLiteral("true|a,bb,dd,ccc"));
    // The inner sorts run while the outer one waits for its comparison, and must not disturb its
    // list or its function.
    EXPECT_EQ(Eval(QStringLiteral("var n = ['333', '1', '22']; "
                                  "CustomSortStringList(n, 'nesting'); "
                                  "n.join() + '|' + (innerRuns > 0)")),
              QStringLiteral("1,22,333|true"));
    // A failing comparison is reported once and leaves the list as it was.
    EXPECT_EQ(Eval(QStringLiteral("var f = ['b', 'a', 'c']; CustomSortStringList(f, 'failing'); "
                                  "f.join() + '|' + calls")),
              QStringLiteral("b,a,c|1"));
    // A name with no function behind it changes nothing and raises nothing.
    EXPECT_EQ(Eval(QStringLiteral("var u = ['b', 'a']; CustomSortStringList(u, 'missing'); "
                                  "u.join()")),
              QStringLiteral("b,a"));
    // An inconsistent comparison still gives back every item once.
    EXPECT_EQ(Eval(QStringLiteral("var m = []; for (var i = 0; i < 200; i++) m.push('' + i); "
                                  "CustomSortStringList(m, 'random'); "
                                  "m.slice().sort().join() == m.sort().join() && m.length")),
              QStringLiteral("200"));
    // A list that is no array does raise an error, unlike a missing function.
    EXPECT_EQ(Eval(QStringLiteral("try { CustomSortStringList('x', 'byLength') } "
                                  "catch (e) { 'error' }")),
              QStringLiteral("error"));
}

TEST_F(ScriptApiTest, ExecuteFileStartsTheProgramWithItsWords) {
    const QString out = Box.Path(QStringLiteral("exec/args.txt"));
    const QString program = Box.Path(QStringLiteral("exec/record.sh"));
    // The program writes each argument followed by a bar to a temporary file and then renames it.
    // The result therefore appears complete or not at all, and the loop below cannot read half of
    // it.
    WriteFile(program,
              QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                  .arg(out)
                  .toUtf8(),
              true);
    // Quotes group words, but no shell is involved: the semicolon stays part of "c;touch" and
    // $HOME is not replaced.
    Eval(QStringLiteral("ExecuteFile('%1', '\"a b\" c;touch $HOME')").arg(program));
    // ExecuteFile does not wait for the program, so the test has to look for the file until it
    // appears.
    QElapsedTimer t;
    t.start();
    // A ceiling for the detached program, never a pace.
    while (!QFileInfo::exists(out) && t.elapsed() < 10000)
        QThread::msleep(5);
    EXPECT_EQ(ReadFile(out), QByteArray("a b|c;touch|$HOME|"));
}

TEST_F(ScriptApiTest, ExecutePhpScriptWithTheRealPhp) {
    if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
        GTEST_SKIP() << "php is not installed";
    // A folder name a shell would act on: the script name must stay one argument.
    const QString script = Box.Path(QStringLiteral("php/my dir; touch pwned/args.php"));
    // Prints its arguments after the script name, joined by commas, and then one setting, so that
    // one line of output shows where both kinds of parameters went.
    WriteFile(script, "<?php echo implode(',', array_slice($argv, 1)), '|', "
                      "ini_get('precision');");
    // In the first row -d precision=5 must reach php itself and not the script. The other rows
    // expect 14, php's default precision. Quotes are resolved, while a semicolon and $HOME arrive
    // as they stand.
    const struct {
        QString PhpParameters;
        QString ScriptParameters;
        QString Output;
    } table[] = {
        {"-d precision=5", "\"a b\" c", "a b,c|5"},
        {"", "\"x;y\" $HOME", "x;y,$HOME|14"},
        {"-n", "", "|14"},
    };
    for (const auto& c : table) {
        // Passed as global variables and not pasted into the source, so that the quotes in the
        // parameters need no escaping.
        PS->Engine().globalObject().setProperty(QStringLiteral("php"), c.PhpParameters);
        PS->Engine().globalObject().setProperty(QStringLiteral("script"), script);
        PS->Engine().globalObject().setProperty(QStringLiteral("params"), c.ScriptParameters);
        EXPECT_EQ(Eval(QStringLiteral("var r = ExecutePhpScript(php, script, params); "
                                      "r.Result + '|' + r.OutputText")),
                  QStringLiteral("true|") + c.Output)
            << c.PhpParameters.toStdString();
    }
    // Had a shell seen the folder's name, its touch would have left this file in the working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(Box.Path(QStringLiteral("php/my dir"))) &&
                 QFileInfo::exists(Box.Path(QStringLiteral("php/pwned"))));
    // All three empty: php alone, reading nothing.
    EXPECT_EQ(Eval(QStringLiteral("var r = ExecutePhpScript('', '', ''); "
                                  "r.Result + '|' + r.OutputText")),
              QStringLiteral("true|"));
}
