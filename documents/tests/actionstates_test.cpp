/*
 * Checks which editor commands a given document state turns on, and how those flags reach
 * registered actions. The state tests fill a plain input structure, pass it to
 * DocumentActionStates and look the answers up by command name, so they open no window or
 * document. The last test covers the registry instead: names bound to actions or callbacks,
 * switched by name. What is registered outlives the call that registered it, so that test clears
 * the registry at both ends.
 */
#include "documents/actionstates.h"

#include <QAction>
#include <QMap>
#include <gtest/gtest.h>

namespace {
// A map keeps apart a command reported as off and one not reported at all. The quick check depends
// on that difference, which contains() shows.
QMap<QString, bool> States(const TActionStateInput& In, bool FullCheck) {
    QMap<QString, bool> m;
    for (const TActionState& s : DocumentActionStates(In, FullCheck))
        m.insert(QString::fromLatin1(s.Name), s.Enabled);
    return m;
}

// WordAtCaret follows Selection here. A case that needs a word at the caret without a selection
// must set the fields itself. Fields not named keep the defaults of the structure.
TActionStateInput Input(int DocType, int CodeType, bool HasText = true, bool Selection = false) {
    TActionStateInput in;
    in.DocType = DocType;
    in.CodeType = CodeType;
    in.HasText = HasText;
    in.Selection = Selection;
    in.WordAtCaret = Selection;
    return in;
}
} // namespace

// Document type and the language at the caret against the commands they decide: each row
// names the commands that must be on and those that must be off.
TEST(ActionStates, DocumentTypeAndCodeTypeDecideTheCommands) {
    // On and Off are samples, not full lists: a command named in neither is not checked. What only
    // labels a failure. Input(1, 3) is an HTML page with the caret in CSS, so CSS commands are on
    // and table commands off.
    const struct {
        const char* What;
        TActionStateInput In;
        std::vector<const char*> On;
        std::vector<const char*> Off;
    } cases[] = {
        {"one character is no text",
         Input(9, 6, false),
         {"ActDbgToggleBreak"},
         {"ActSelectAll", "ActFind", "ActUpperCaseText", "ActToggleCase", "ActHelpCode",
          "ActSelectTag", "ActAddLineBreaks"}},
        {"CSS inside a style element of an HTML page",
         Input(1, 3),
         {"ActCSSSelector", "ActCSSImport", "ActCSSBox", "ActCSSParagraph", "ActCSSBold",
          "edCSSFont", "ActBlockComment", "ActCSSValidate"},
         {"ActHTMLTable", "ActH1", "ActSelectTag", "ActLineComment", "MenuTables"}},
        {"JavaScript file",
         Input(4, 4),
         {"ActHTMLTable", "ActHTMLImage", "ActLineComment", "ActBlockComment", "ActScript",
          "ActHelpCode"},
         {"ActSelectTag", "ActDeleteTag", "ActUpperTag", "ActCSSSelector", "ActSpellCheck",
          "ActJSLibrary"}},
        {"Markdown",
         Input(23, 0),
         {"ActH1", "ActH6", "ActHTMLUList", "ActHTMLOList", "ActCSSBold", "ActCSSItalic",
          "MenuHeading"},
         {"ActHTMLTable", "ActHTMLLink", "ActCSSUnderline", "ActCSSParagraph", "MenuTables",
          "ActBlockComment"}},
        {"Perl comments whatever the caret says",
         Input(6, 0),
         {"ActBlockComment", "ActLineComment"},
         {"ActHelpCode", "ActH1"}},
        {"Python", Input(17, 0), {"ActBlockComment", "ActLineComment"}, {}},
        {"Apache configuration", Input(18, 0), {"ActBlockComment", "ActLineComment"}, {}},
        {"PHP code",
         Input(9, 6),
         {"ActHTMLTable", "ActSelectTag", "ActHelpCode", "ActLineComment", "cmdTidy",
          "ActDbgToggleBreak", "ActCSSFormatter", "ActSpellCheck", "ActJSLibrary"},
         {"ActCSSW3Valid", "ActCSSSelector"}},
        {"Sass formats and compresses but does not validate",
         Input(19, 3),
         {"ActCSSFormatter", "ActCSSCompress", "ActSpellCheck"},
         {"ActJSLibrary", "ActCSSValidate", "ActCSSPrefixize", "ActCSSW3Valid"}},
        {"Less compresses too", Input(20, 3), {"ActCSSCompress"}, {"ActCSSValidate"}},
        {"plain text",
         Input(0, 0),
         {"ActSelectAll", "ActFind"},
         {"ActSpellCheck", "ActBlockComment", "ActLineComment", "ActHTMLTable", "cmdTidy",
          "ActCSSFormatter"}},
    };
    for (const auto& c : cases) {
        const QMap<QString, bool> s = States(c.In, true);
        // The fallback is the opposite of what is expected, here and for Off below, so a command
        // missing from the result fails in either list instead of passing unnoticed.
        for (const char* n : c.On)
            EXPECT_TRUE(s.value(QString::fromLatin1(n), false)) << c.What << ": " << n;
        for (const char* n : c.Off)
            EXPECT_FALSE(s.value(QString::fromLatin1(n), true)) << c.What << ": " << n;
    }
}

// Selection, undo state and the closed-documents list, each alone.
TEST(ActionStates, SelectionUndoAndClosedList) {
    TActionStateInput in = Input(9, 6);
    QMap<QString, bool> s = States(in, true);
    // A name missing from the map reads as false too. The same names must read true further down,
    // which proves they are reported.
    for (const char* n : {"ActCopy", "ActCut", "ActAIExplain", "ActUndo", "ActRedo",
                          "ActTabReopenClosed", "ActBraceSelectText"})
        EXPECT_FALSE(s.value(QString::fromLatin1(n))) << n;
    in.Selection = in.WordAtCaret = in.CanUndo = in.CanRedo = in.ClosedTabs = in.BracketPairValid =
        true;
    s = States(in, true);
    for (const char* n : {"ActCopy", "ActCut", "ActAIExplain", "ActUndo", "ActRedo",
                          "ActTabReopenClosed", "ActBraceSelectText"})
        EXPECT_TRUE(s.value(QString::fromLatin1(n))) << n;
    // The Selection submenu follows the document, not the selection: Select Content and Block
    // Select Mode in it work without one.
    EXPECT_FALSE(s.contains(QStringLiteral("MenuSelection")));
    // A word at the caret is enough to copy; the AI commands want a selection.
    in.Selection = false;
    // WordAtCaret is still true from the assignment above; only the selection is gone.
    s = States(in, true);
    EXPECT_TRUE(s.value(QStringLiteral("ActCopy")));
    EXPECT_FALSE(s.value(QStringLiteral("ActAIModify")));
}

// The cheap check, used while a large text is typed into, leaves the caret-dependent commands
// as they were.
TEST(ActionStates, QuickCheckLeavesCaretCommandsAlone) {
    const QMap<QString, bool> quick = States(Input(1, 1), false);
    EXPECT_TRUE(quick.contains(QStringLiteral("ActFind")));
    EXPECT_TRUE(quick.contains(QStringLiteral("ActCSSPrefixize")));
    // These must be absent, not false: an entry with false would say that the command is off,
    // while no entry leaves its last state standing.
    for (const char* n : {"ActCopy", "ActHTMLTable", "ActBlockComment", "ActTabReopenClosed"})
        EXPECT_FALSE(quick.contains(QString::fromLatin1(n))) << n;
}

TEST(ActionStates, RegistryWritesActionsAndItemsAndSkipsFreedOnes) {
    ClearDocumentActions();
    // Held by pointer so that the test can destroy the action while its name is still registered.
    auto action = std::make_unique<QAction>();
    bool item = true;
    RegisterDocumentAction(QStringLiteral("ActFind"), action.get());
    RegisterDocumentItem(QStringLiteral("MenuTables"), [&item](bool On) { item = On; });
    SetDocumentActionEnabled(QStringLiteral("ActFind"), false);
    SetDocumentActionEnabled(QStringLiteral("MenuTables"), false);
    // A name nobody registered must pass without effect on the two entries above.
    SetDocumentActionEnabled(QStringLiteral("Unknown"), false);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(item);
    action.reset();
    SetDocumentActionEnabled(QStringLiteral("ActFind"), true); // freed: nothing happens
    // The lookup must notice that the action is gone; a plain stored pointer would still give the
    // old address here.
    EXPECT_EQ(DocumentAction(QStringLiteral("ActFind")), nullptr);
    EXPECT_FALSE(DocumentActionChecked(QStringLiteral("ActFind")));
    // The callback for MenuTables refers to the local variable item, so it must not stay
    // registered after this function returns.
    ClearDocumentActions();
}
