/*
 * Checks the command table and what the program hangs on it: names, keys, tags, categories and
 * initial states first, then enabling with and without a document. The plain tests work on a
 * TDataActions alone; those on ActionsTest open real documents, put the caret somewhere, ask for a
 * refresh and read back which commands are on and which callbacks ran. The callbacks append to
 * local lists, so one comparison covers what was called, in which order, and that nothing else
 * was. ToolRunTest goes further and starts real processes, which report back through a file.
 */
#include "commands/actiontable.h"
#include "commands/dataactions.h"
#include "commands/shellexecute.h"
#include "commands/userprompts.h"
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easykeymap.h"
#include "platform/userinterface.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Skipping empty parts lets the long lists below be broken over several literals that end in a
// blank, and makes Names("") an empty list instead of a list with one empty name.
QStringList Names(const char* SpaceSeparated) {
    return QString::fromLatin1(SpaceSeparated).split(u' ', Qt::SkipEmptyParts);
}

// The table's invariants: the lists, the keys, the tags, the categories and the initial states
// every other part of the program relies on.
TEST(DataActions, TableInvariants) {
    TDataActions actions;
    // Constructing the table is enough to make it the one DataActions() returns; no separate
    // registration is needed.
    ASSERT_EQ(DataActions(), &actions);
    const QList<QAction*> all = actions.AllActions();
    ASSERT_EQ(all.size(), 321);
    // The sizes follow the numbering of TActionListId and add up to the total above: 108 + 78 + 64
    // + 32 + 39 = 321. Adding a command to the table changes one of them and the total.
    const int sizes[ActionListCount] = {108, 78, 64, 32, 39};
    for (int i = 0; i < ActionListCount; ++i)
        EXPECT_EQ(actions.List(TActionListId(i)).size(), sizes[i]) << "list " << i;

    QSet<QString> names;
    QHash<quint16, QStringList> byKey;
    int images = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QAction* a = all[i];
        // AllActions() and ActionTable() are walked by the same index, so both must keep the same
        // order; an action out of step with its row shows up here as a wrong name.
        const TActionRow& row = ActionTable()[size_t(i)];
        EXPECT_EQ(a->objectName(), QLatin1String(row.Name));
        const QString name = a->objectName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        EXPECT_EQ(actions.Action(name), a);
        EXPECT_EQ(DocumentAction(name), a);
        EXPECT_FALSE(a->text().isEmpty());
        EXPECT_FALSE(a->toolTip().isEmpty());
        EXPECT_FALSE(a->statusTip().isEmpty());
        // The main window routes keys itself: Qt's shortcut map must never run a command.
        EXPECT_EQ(a->shortcutContext(), Qt::WidgetShortcut);
        // No key has been customised yet, so the current key equals the default. Zero means no
        // key, and such commands stay out of byKey; otherwise they would gather under key 0 and
        // fail the check for keys bound twice.
        EXPECT_EQ(ActionShortCut(a), ActionDefaultShortCut(a));
        if (ActionShortCut(a) != 0)
            byKey[ActionShortCut(a)] << name;
        // Written as an implication: a checked action has to be checkable, while an unchecked one
        // passes either way.
        EXPECT_TRUE(!a->isChecked() || a->isCheckable());
        // The image index points at the row's icon in the image list.
        if (row.Icon) {
            ++images;
            EXPECT_EQ(ActionImageNames().value(ActionImageIndex(a)), QLatin1String(row.Icon));
        } else {
            EXPECT_EQ(ActionImageIndex(a), -1);
        }
    }
    // A floor, not an exact count. Without it the loop would also pass for a table that had lost
    // its icons, since rows without one only have to give index -1.
    EXPECT_GE(images, 40);

    // 71 keys; the only one bound twice is Ctrl+Q, across two lists.
    int keyed = 0;
    // The hash yields its keys in no fixed order, but the names under one key are in table order
    // because the loop above appended them that way. ActSelectTag therefore has to come before
    // ActCSSSelSel.
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        keyed += int(it.value().size());
        EXPECT_TRUE(it.value().size() == 1 || it.value() == Names("ActSelectTag ActCSSSelSel"))
            << EasyShortCutToText(it.key()).toStdString();
    }
    // This counts commands, not distinct keys: Ctrl+Q adds 2, so the 71 bindings use 70 different
    // keys.
    EXPECT_EQ(keyed, 71);
    // Every default key text reads back and is written again the same way.
    for (const TActionRow& row : ActionTable()) {
        if (!*row.ShortCut)
            continue;
        // The way goes from text to number and back to text. Zero is the value for no key, so the
        // first check catches a text that the parser does not understand.
        const quint16 key = EasyTextToShortCut(QLatin1String(row.ShortCut));
        EXPECT_NE(key, 0) << row.ShortCut;
        EXPECT_EQ(EasyShortCutToText(key).toStdString(), row.ShortCut);
    }
    const std::pair<const char*, const char*> keys[] = {
        {"ActToolbarSearch", "Ctrl+\\"},   {"ActHTMLBig", "Ctrl+]"},
        {"ActHTMLSmall", "Ctrl+["},        {"ActHTMLSupScr", "Shift+Ctrl+="},
        {"ActHTMLSubScr", "Ctrl+="},       {"ActPreviousView", "Ctrl+PgUp"},
        {"ActNextView", "Ctrl+PgDn"},      {"ActHTMLBreak", "Shift+Enter"},
        {"ActHTMLSpace", "Shift+Space"},   {"ActH1", "Shift+Alt+1"},
        {"ActGotoAnything", "Ctrl+`"},     {"ActAIAsk", "Alt+`"},
        {"ActBraceLeft", "Ctrl+Alt+Left"},
    };
    // The loop above compares the table's text with itself, so a wrong key in the table would pass
    // it. These commands are checked against texts written out here instead.
    for (const auto& [name, text] : keys)
        EXPECT_EQ(
            EasyShortCutToText(ActionShortCut(actions.Action(QLatin1String(name)))).toStdString(),
            text)
            << name;

    // Tags: -1 works without a document, a positive tag is a number the handler reads.
    const QStringList minusOne = Names(
        "ActFileNew ActFileNewHTML ActFileTemplates ActFileNewCSS ActFolderOpen ActFileNewPHP "
        "ActFileOpen ActFTPOpen ActPrintSetup ActExit ActPaste ActSmartPaste ActExtClip "
        "ActFindInFiles ActReplaceInFiles ActProjectNew ActProjectManage ActProjectPublish "
        "ActHelpTopics ActHelpCode ActWebSite ActOnlineSupport ActWebLinksEdit ActNewVersion "
        "ActAbout ActSaveFileList ActLoadFileList ActProjectEditCurrent ActProjectToDo "
        "ActManagePlugins ActProjectGoto ActProjectOpenFTP ActTabReopenClosed ActGotoAnything "
        "ActAIAsk ActAILoadChat ActHTMLNewDoc ActHTMLRef ActCSSWizard ActCSSRef");
    const QStringList one = Names(
        "ActOpenURLMenu ActOpenURL ActOpenURL2 ActStopURL ActPreview ActPreviewFireFox "
        "ActPreviewChrome ActPreviewOpera ActPreviewEdge ActWinExplore ActLayout ActSaveLayout "
        "ActFileExplorer ActInspector ActWinObjects ActCodeExplorer ActSqlExplorer ActWinOutput "
        "ActLibrary ActDebugTools ActStatusBar ActHidePanels ActPreviewToolbar ActPreviewRulers "
        "ActPreviewTabs ActWordWrap ActURL ActAutoSpellCheck ActHiddenCharacters "
        "ActKeyboardShortcuts ActCustomizePopup ActCustomizeTabMenu ActLibEdit "
        "ActConfigureBrowsers ActPreferences ActExportSettings ActImportSettings ActUSBInstall "
        "ActJavaScriptSnippets ActPHPSnippets ActPHPDoc ActDbgRun ActDbgStop ActDbgStepOver "
        "ActDbgStepInto ActDbgStepOut ActDbgRunToCursor ActSelectFrameworks");
    // The two name lists decide first, then a digit in the name. "Bookmark" has 8 letters, so
    // mid(8, 1) of "Bookmark5Act" is "5"; "ActH2" has 5 characters and ends in "2". The length
    // check keeps longer names such as ActHTMLBig out of the heading branch. Whatever is left must
    // have tag 0.
    for (QAction* a : all) {
        const QString name = a->objectName();
        int expected = 0;
        if (minusOne.contains(name))
            expected = -1;
        else if (one.contains(name))
            expected = 1;
        else if (name.startsWith(u"Bookmark"))
            expected = name.mid(8, 1).toInt();
        else if (name.size() == 5 && name.startsWith(u"ActH"))
            expected = name.right(1).toInt();
        EXPECT_EQ(ActionTag(a), expected) << name.toStdString();
    }

    // Categories by list; only three commands have none.
    const QStringList categories[ActionListCount] = {
        Names("File FileNew FTP Edit Search Bookmarks Project Tab Help View Plugins"),
        Names("Web Tools Spell Tidy View Options Macro AI"),
        Names("NewDoc Insert Style Tables Forms Frames Characters Format List EditTags Convert "
              "Help Tools"),
        Names("File General Formatting EditTags Help Tools"),
        Names("Script JavaScript PHPScript PHPScriptExtra Debug"),
    };
    const QStringList uncategorised =
        Names("ActSaveFileList ActLoadFileList ActCustomizeToolbarIcon");
    // A category is looked up among the names of the action's own list, so "Debug" on a command of
    // the first list fails although the last list knows it.
    for (int i = 0; i < ActionListCount; ++i)
        for (QAction* a : actions.List(TActionListId(i))) {
            const QString category = ActionCategory(a);
            if (uncategorised.contains(a->objectName()))
                EXPECT_TRUE(category.isEmpty()) << a->objectName().toStdString();
            else
                EXPECT_TRUE(categories[i].contains(category))
                    << a->objectName().toStdString() << " " << category.toStdString();
        }

    // Initial states other than enabled, visible and unchecked.
    QStringList checked, hidden, disabled;
    // The walk is in table order, and the comparisons below are of lists, not sets: moving one of
    // these rows past another changes the expected order too.
    for (QAction* a : all) {
        if (a->isChecked())
            checked << a->objectName();
        if (!a->isVisible())
            hidden << a->objectName();
        // A hidden action counts as disabled in Qt; only the visible ones tell.
        if (a->isVisible() && !a->isEnabled())
            disabled << a->objectName();
    }
    EXPECT_EQ(checked, Names("ActStatusBar ActPreviewToolbar ActPreviewTabs ActAIToolsDisable"));
    EXPECT_EQ(hidden, Names("ActAIClaudeCode ActAICodex"));
    EXPECT_EQ(disabled, Names("ActDbgStop ActDbgStepOver ActDbgStepInto ActDbgStepOut"));
    for (const QString& toggle :
         Names("ActFileExplorer ActInspector ActWinObjects ActCodeExplorer ActSqlExplorer "
               "ActAIChat ActWinOutput ActLibrary ActDebugTools ActStatusBar ActMacroRecord "
               "ActBlockSelect ActLockToolbars ActCSSBold ActCSSCenter ActWordWrap ActMinimap"))
        EXPECT_TRUE(actions.Action(toggle)->isCheckable()) << toggle.toStdString();
    EXPECT_FALSE(actions.Action(QStringLiteral("ActFileSave"))->isCheckable());
}

TEST(DataActions, ExecutionsAreCounted) {
    TDataActions actions;
    // No handler is connected here, yet the runs count: the count belongs to the action being
    // triggered, not to what it does. A command that never ran reads as 0.
    actions.Action(QStringLiteral("ActFileNew"))->trigger();
    actions.Action(QStringLiteral("ActFileNew"))->trigger();
    actions.Action(QStringLiteral("ActAbout"))->trigger();
    EXPECT_EQ(actions.ActionUsageCount(QStringLiteral("ActFileNew")), 2);
    EXPECT_EQ(actions.ActionUsageCount(QStringLiteral("ActAbout")), 1);
    EXPECT_EQ(actions.ActionUsageCount(QStringLiteral("ActFileOpen")), 0);
}

TEST(DataActions, EnablingWithAndWithoutADocument) {
    TDataActions actions;
    QHash<QString, bool> items;
    // These items live outside the command table and are reached through callbacks. The name is
    // captured by copy because the loop variable ends with each turn; items is captured by
    // reference and has to outlive the registrations.
    for (const QString& name : TDataActions::DocumentMenuNames() + TDataActions::CssItemNames() +
                                   QStringList{QStringLiteral("MenuPHP")})
        RegisterDocumentItem(name, [&items, name](bool On) { items[name] = On; });
    int panesCleared = 0, findClosed = 0;
    actions.OnClearStatusPanes = [&] { ++panesCleared; };
    actions.OnCloseFindDialog = [&] { ++findClosed; };
    bool closedAvailable = false;
    // The answer is asked for during a refresh. Changing closedAvailable later shows on
    // ActTabReopenClosed after the next EnableActions().
    actions.ClosedDocumentsAvailable = [&] { return closedAvailable; };

    struct Case {
        const char* Name;
        bool WithoutDocument;
        bool WithDocument;
    };
    const Case cases[] = {
        {"ActFileNew", true, true},
        {"ActPaste", true, true},
        {"ActFindInFiles", true, true},
        {"ActHTMLNewDoc", true, true},
        {"ActCSSWizard", true, true},
        {"ActPreview", true, true}, // Tag 1 in alTools: no document needed
        {"ActPreferences", true, true},
        {"ActFileSave", false, true},
        {"Bookmark5Act", false, true}, // Tag 5 in alStandard: needs one
        {"ActH2", false, true},        // Tag 2 in alMarkup: needs one
        {"ActHTMLLink", false, true},
        {"ActPHPTag", false, true},
        // The CSS commands are the CSS toolbar refresh's: a document alone does not enable them.
        {"ActCSSBold", false, false},
        {"ActMacroRun", false, true},
        {"ActTabReopenClosed", true, false}, // no closed document to reopen
    };
    // Going to the state without a document also clears the status panes and closes the Find
    // dialog, once each. The counters are checked again after EnableActions() to show that it
    // leaves the panes alone.
    actions.DisableActions();
    EXPECT_EQ(panesCleared, 1);
    EXPECT_EQ(findClosed, 1);
    // The default of true makes an item fail if it was never told anything, not just if it was
    // turned on. The checks after EnableActions() use the default of false for the same purpose in
    // the other direction.
    for (const QString& name : TDataActions::DocumentMenuNames() + TDataActions::CssItemNames())
        EXPECT_FALSE(items.value(name, true)) << name.toStdString();
    for (const Case& c : cases)
        EXPECT_EQ(actions.Action(QLatin1String(c.Name))->isEnabled(), c.WithoutDocument) << c.Name;

    // Emptied so that what follows comes from EnableActions() alone. That is what lets contains()
    // prove that the CSS items were not called, which a leftover false from DisableActions() would
    // hide.
    items.clear();
    actions.EnableActions();
    for (const Case& c : cases)
        EXPECT_EQ(actions.Action(QLatin1String(c.Name))->isEnabled(), c.WithDocument) << c.Name;
    for (const QString& name : TDataActions::DocumentMenuNames())
        EXPECT_TRUE(items.value(name)) << name.toStdString();
    EXPECT_TRUE(items.value(QStringLiteral("MenuPHP")));
    // Neither the CSS items nor the status panes are the document state's.
    for (const QString& name : TDataActions::CssItemNames())
        EXPECT_FALSE(items.contains(name)) << name.toStdString();
    EXPECT_EQ(panesCleared, 1);

    // While a macro records, it can be neither run, saved nor managed; a closed document can be
    // reopened once there is one.
    actions.Action(QStringLiteral("ActMacroRecord"))->setChecked(true);
    // With a document open and nothing to reopen, ActTabReopenClosed was off in the table of
    // cases; now the same refresh has to turn it on.
    closedAvailable = true;
    actions.EnableActions();
    for (const char* name : {"ActMacroRun", "ActMacroSave", "ActMacroManager"})
        EXPECT_FALSE(actions.Action(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(actions.Action(QStringLiteral("ActMacroRecord"))->isEnabled());
    EXPECT_TRUE(actions.Action(QStringLiteral("ActTabReopenClosed"))->isEnabled());
    // The registered callbacks refer to the local hash, so they are dropped before it goes. This
    // test has no fixture whose TearDown would do it.
    ClearDocumentActions();
}

TEST(DataActions, TagEditorChoice) {
    struct Case {
        const char* Tag;
        const char* Attributes; // name=value lines joined by "\n"
        const char* Command;
    };
    // An empty command means that the tag has no editor. Letter case does not count in tags,
    // attribute names or type values: "IMG", "TYPE=Password" and "type=text/CSS" all match. A link
    // needs both the stylesheet rel and the text/css type. An input without a type goes to the
    // text box editor, while type=range has none, so an unlisted type does not fall back to the
    // text box.
    const Case cases[] = {
        {"a", "href=x", "ActHTMLLink"},
        {"IMG", "src=a.png", "ActHTMLImage"},
        {"hr", "", "ActHTMLLine"},
        {"ul", "", "ActHTMLList"},
        {"ol", "", "ActHTMLList"},
        {"table", "", "ActHTMLTable"},
        {"th", "", "ActHTMLCell"},
        {"td", "", "ActHTMLCell"},
        {"form", "", "ActHTMLForm"},
        {"iframe", "", "ActHTMLIFrame"},
        {"textarea", "", "ActHTMLTextArea"},
        {"select", "", "ActHTMLListBox"},
        {"link", "rel=Stylesheet\nhref=s.css\ntype=text/CSS", "ActHTMLSSLink"},
        {"link", "rel=stylesheet\nhref=s.css", ""}, // no type: not a style-sheet link
        {"link", "rel=icon\ntype=text/css", ""},
        {"input", "name=q", "ActHTMLTextBox"}, // no type
        {"input", "TYPE=Password", "ActHTMLTextBox"},
        {"input", "type=file", "ActHTMLTextBox"},
        {"input", "type=checkbox", "ActHTMLCheckBox"},
        {"input", "type=radio", "ActHTMLRadioButt"},
        {"input", "type=reset", "ActHTMLButton"},
        {"input", "type=submit", "ActHTMLButton"},
        {"input", "type=image", "ActHTMLFmImage"},
        {"input", "type=hidden", "ActHTMLHidden"},
        {"input", "type=email", "ActHTMLTextBox"},
        {"input", "type=Tel", "ActHTMLTextBox"},
        {"input", "type=datetime-local", "ActHTMLTextBox"},
        {"input", "type=number", "ActHTMLTextBox"},
        {"input", "type=range", ""},
        {"p", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagEditorCommand(QLatin1String(c.Tag), QLatin1String(c.Attributes)).toStdString(),
                  c.Command)
            << c.Tag << " " << c.Attributes;
}

TEST(DataActions, ExternalToolArgumentsStaySeparate) {
    // The blank, the semicolon and the dollar sign would mean something to a shell; here the name
    // has to come through unchanged as one element. The template is cut into arguments first and
    // filled in afterwards, which gives three arguments, and %Dir becomes "/w/my docs/" with its
    // closing slash.
    const QString file = QStringLiteral("/w/my docs/a;rm -rf $HOME.php");
    EXPECT_EQ(ExternalToolArguments(QStringLiteral("-n \"%FILE\" --dir=%Dir"), file),
              (QStringList{QStringLiteral("-n"), file, QStringLiteral("--dir=/w/my docs/")}));
    // Without quotes around it, a name with blanks still stays one argument.
    EXPECT_EQ(ExternalToolArguments(QStringLiteral("%file"), file), QStringList{file});
    // Without a file the placeholder becomes empty but its argument stays. An empty template,
    // checked next, gives no arguments at all, not a single empty one. In the last check, filling
    // in %file first and %dir in a second pass would give "/w/|/w//w/.php"; one pass over the
    // template leaves the name whole.
    EXPECT_EQ(ExternalToolArguments(QStringLiteral("--working-directory=%dir"), QString()),
              QStringList{QStringLiteral("--working-directory=")});
    EXPECT_TRUE(ExternalToolArguments(QString(), file).isEmpty());
    // A placeholder inside the file name is part of the name, not filled again.
    EXPECT_EQ(ExternalToolArguments(QStringLiteral("%DIR|%file"), QStringLiteral("/w/%dir.php")),
              QStringList{QStringLiteral("/w/|/w/%dir.php")});
}

TEST(DataActions, ActionIdAfterAPrefix) {
    // The id is what follows the prefix. A name that is shorter than the prefix and one that
    // equals it both leave nothing, so a caller sees an empty id in either case.
    EXPECT_EQ(
        TDataActions::GetActionId(QStringLiteral("ActUserTool"), QStringLiteral("ActUserTool12")),
        QStringLiteral("12"));
    EXPECT_TRUE(TDataActions::GetActionId(QStringLiteral("ActUserTool"), QStringLiteral("ActUser"))
                    .isEmpty());
    EXPECT_TRUE(
        TDataActions::GetActionId(QStringLiteral("ActUserTool"), QStringLiteral("ActUserTool"))
            .isEmpty());
}

// The command table over the sandboxed main window with real documents.
class ActionsTest : public DocumentTest {
protected:
    // The base class goes first because the table is made on top of what it sets up; TearDown
    // undoes the two in the opposite order.
    void SetUp() override {
        DocumentTest::SetUp();
        Actions = std::make_unique<TDataActions>();
    }
    // The table is destroyed here by hand. Left to the member's own destruction it would go only
    // after the base class had already taken its parts down.
    void TearDown() override {
        Actions.reset();
        ClearDocumentActions();
        DocumentTest::TearDown();
    }
    // Action() gives null for an unknown name, as the UserActions test shows, and this passes it
    // on. The callers use the result directly, so a misspelt name ends in a null access and not in
    // a failed expectation.
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    // A document holding Text with the caret where "|" stands in it.
    TChildForm* OpenAt(const QString& Name, QString Text) {
        // Text must contain a "|"; the first one is taken out and any later one stays as text. For
        // "a\nb|c" the caret is 3 and the document "a\nbc"; the part before the caret, "a\nb",
        // grows to 4 characters with "\r\n", so the selection starts at 4. The document is also
        // made the active one, which is the one a refresh looks at.
        const qsizetype caret = Text.indexOf(u'|');
        Text.remove(caret, 1);
        TChildForm* f = Open(Name, Text);
        ChildFormManager->SetActiveChild(f);
        // The editor counts two characters per line break, whatever the document's style.
        f->Editor()->SetSelStart(
            int(Text.left(caret).replace(QLatin1String("\n"), QLatin1String("\r\n")).size()));
        return f;
    }
    std::unique_ptr<TDataActions> Actions;
};

TEST_F(ActionsTest, FeatureRefreshFollowsTheCaret) {
    struct Case {
        const char* File;
        const char* Text; // "|" marks the caret
        bool UpdateImageSize;
        const char* OpenLinkedFile; // its caption when enabled, nullptr when disabled
        const char* TagEditor;
        bool FindDeclaration;
    };
    const Case cases[] = {
        {"/w/a.html", "<p><im|g src=\"a.png\"></p>", true, "Open Source Image", "ActHTMLImage",
         false},
        {"/w/a.html", "<p><a hr|ef=\"u\">x</a></p>", false, "Open Link Location", "ActHTMLLink",
         false},
        {"/w/a.html", "<link rel=\"stylesheet\" type=\"text/css\" h|ref=\"s.css\">", false,
         "Open Linked File", "ActHTMLSSLink", false},
        {"/w/a.html", "<script sr|c=\"a.js\"></script>", false, "Open Linked File", "", false},
        {"/w/a.html", "<form>\n<input name=\"q\"|>\n</form>", false, nullptr, "ActHTMLTextBox",
         false},
        {"/w/a.html", "<input type=\"email\" |name=\"m\">", false, nullptr, "ActHTMLTextBox",
         false},
        {"/w/a.html", "<input type=\"number\" |name=\"m\">", false, nullptr, "ActHTMLTextBox",
         false},
        {"/w/a.html", "<input type=\"range\" |name=\"m\">", false, nullptr, "", false},
        {"/w/a.html", "<p>plain |text</p>", false, nullptr, "", false},
        {"/w/a.php", "<?php\nech|o 1;\n", false, "Open File at Cursor", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TChildForm* f = OpenAt(QLatin1String(c.File), QString::fromUtf8(c.Text));
        // The same features are asked for in each case, so the differences in the results come
        // from the text and the caret alone.
        Actions->InvokeCodeFeatures(TCodeFeatures(0x2F));
        EXPECT_EQ(Act("ActUpdateImageSize")->isEnabled(), c.UpdateImageSize);
        EXPECT_EQ(Act("ActOpenLinkedFile")->isEnabled(), c.OpenLinkedFile != nullptr);
        // The caption names what lies under the caret, an image source, a link or a file. It is
        // compared only while the command is on, since the case holds a null pointer otherwise.
        if (c.OpenLinkedFile) {
            EXPECT_EQ(Act("ActOpenLinkedFile")->text().toStdString(), c.OpenLinkedFile);
        }
        // The chosen editor shows in three places that have to agree: the command's name, the
        // state of ActEditThisTag and whether ActionRef can be called. No editor was registered in
        // this test, so ActionRef must be set by the choice alone. Reading the first character of
        // TagEditor gives 0 for an empty string.
        EXPECT_EQ(Actions->ActionRefCommand().toStdString(), c.TagEditor);
        EXPECT_EQ(Act("ActEditThisTag")->isEnabled(), *c.TagEditor != 0);
        EXPECT_EQ(bool(Actions->ActionRef), *c.TagEditor != 0);
        EXPECT_EQ(Act("ActFindDeclaration")->isEnabled(), c.FindDeclaration);
        // The cases use the same few file names with different texts, so each document is closed
        // before the next one is opened.
        f->CloseForm();
        Settle();
    }
}

TEST_F(ActionsTest, EditThisTagRunsTheChosenEditor) {
    QStringList ran;
    // Two editors are registered, and the image one last, so the result shows that the tag at the
    // caret decides and not the order of registration.
    Actions->SetTagEditor(QStringLiteral("ActHTMLTable"), [&] { ran << QStringLiteral("table"); });
    Actions->SetTagEditor(QStringLiteral("ActHTMLImage"), [&] { ran << QStringLiteral("image"); });
    OpenAt(QStringLiteral("/w/a.html"), QStringLiteral("<table bo|rder=\"1\"></table>"));
    int signals_ = 0;
    Actions->OnPluginSignal = [&](const QString& Signal, int CodeType) {
        EXPECT_EQ(Signal, QStringLiteral("update_code_type"));
        EXPECT_EQ(CodeType, 1);
        ++signals_;
    };
    // The refresh picks the editor and the trigger runs what was picked, so this call has to come
    // first. It also sends the plug-in signal, which is why that is expected exactly once.
    Actions->InvokeCodeFeatures(cfInspector);
    Act("ActEditThisTag")->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("table")});
    EXPECT_EQ(signals_, 1);
}

TEST_F(ActionsTest, FeatureRefreshWithoutADocumentDoesNothing) {
    int signals_ = 0;
    Actions->OnPluginSignal = [&](const QString&, int) { ++signals_; };
    // Turned on by hand: there is no document, so the command can only still be on afterwards if
    // the refresh left the commands alone. The signal count shows the same for the plug-ins.
    Act("ActFindDeclaration")->setEnabled(true);
    Actions->InvokeCodeFeatures(TCodeFeatures(0xFF));
    EXPECT_EQ(signals_, 0);
    EXPECT_TRUE(Act("ActFindDeclaration")->isEnabled());
}

TEST_F(ActionsTest, EachFeatureReachesItsPanel) {
    // Each callback adds a short text to this one log, so joining it shows which panels were
    // reached, in which order, and that no other callback ran.
    QStringList calls;
    Actions->OnLanguageBrowserSelect = [&](const QString& Tag) {
        calls << QStringLiteral("browser ") + Tag;
    };
    Actions->OnInspectorLoad = [&](int CodeType, const QString& Text, int) {
        EXPECT_FALSE(Text.isEmpty());
        calls << QStringLiteral("inspector ") + QString::number(CodeType);
    };
    Actions->OnCssPreviewRule = [&](TChildForm*) { calls << QStringLiteral("preview"); };
    Actions->OnStartCompletion = [&](TChildForm*) { calls << QStringLiteral("completion"); };
    Actions->OnCssRelatedItem = [&](bool On) {
        calls << QStringLiteral("related ") + QString::number(On);
    };
    Actions->OnCssToolbarVisibility = [&](bool On) {
        calls << QStringLiteral("toolbar ") + QString::number(On);
    };
    Actions->OnCssFontEdits = [&](const QString&, const QString&) {
        calls << QStringLiteral("css");
    };
    // The refresh looks at these two checks before it calls the browser or the Inspector; the end
    // of the test unchecks them and the same features call nothing.
    Act("ActWinObjects")->setChecked(true);
    Act("ActInspector")->setChecked(true);
    TChildForm* html =
        OpenAt(QStringLiteral("/w/a.html"), QStringLiteral("<p><A hr|ef=\"u\">x</A></p>"));
    struct Case {
        TCodeFeatures Features;
        const char* Calls;
    };
    // The tag is handed over as it is written, "A" and not "a". cfObjects reaches none of the
    // callbacks set here. KeyUp is a combined set: it runs browser, Inspector, CSS and related
    // item in that order, but neither the preview nor the completion.
    const Case cases[] = {
        {cfMarkup, "browser A"},
        {cfInspector, "inspector 1"},
        {cfObjects, ""},
        {cfCssToolbar, "css"},
        {cfCssPreview, "preview"},
        {cfAutoComplete, "completion"},
        {cfCssRelated, "related 1"},
        {CodeFeatureSets::KeyUp, "browser A,inspector 1,css,related 1"},
    };
    for (const Case& c : cases) {
        calls.clear();
        Actions->InvokeCodeFeatures(c.Features);
        EXPECT_EQ(calls.join(u',').toStdString(), c.Calls) << int(c.Features);
    }
    // In a style sheet the Inspector gets the rule at the caret.
    OpenAt(QStringLiteral("/w/a.css"), QStringLiteral("a { col|or: red }"));
    // The markup feature is asked for too, but a style sheet has no tag at the caret, so the
    // browser is not called and the Inspector's entry stands alone. The code type is 3 here and
    // was 1 in HTML.
    calls.clear();
    Actions->InvokeCodeFeatures(cfInspector | cfMarkup);
    EXPECT_EQ(calls, QStringList{QStringLiteral("inspector 3")});
    // In a script, and in a page's server code, it empties: no rows of another place stay.
    Actions->OnInspectorClear = [&] { calls << QStringLiteral("inspector cleared"); };
    // The PHP page does have HTML further down, but the caret is in the server code, and that is
    // what counts.
    for (const auto& [file, text] : {std::pair{"/w/a.js", "function f() { re|turn 1; }"},
                                     std::pair{"/w/b.php", "<?php $it|ems = []; ?>\n<p>x</p>"}}) {
        OpenAt(QString::fromLatin1(file), QString::fromLatin1(text));
        calls.clear();
        Actions->InvokeCodeFeatures(cfInspector);
        EXPECT_EQ(calls, QStringList{QStringLiteral("inspector cleared")}) << file;
    }
    // Unchecked panels are left alone.
    Act("ActWinObjects")->setChecked(false);
    Act("ActInspector")->setChecked(false);
    calls.clear();
    Actions->InvokeCodeFeatures(cfMarkup | cfInspector);
    EXPECT_TRUE(calls.isEmpty());

    // "AutoToolbar": the CSS toolbar is asked for in CSS code and style sheets only.
    AppSettings.AutoToolbar = true;
    // The first document was never closed, so it can be made active again. The log is still empty
    // from the check above. The feature set is empty as well, which shows that the toolbar
    // question depends on the setting and not on a requested feature.
    ChildFormManager->SetActiveChild(html);
    Actions->InvokeCodeFeatures({});
    EXPECT_EQ(calls, QStringList{QStringLiteral("toolbar 0")});
    calls.clear();
    OpenAt(QStringLiteral("/w/a.less"), QStringLiteral("a { color: |red }"));
    Actions->InvokeCodeFeatures({});
    EXPECT_EQ(calls, QStringList{QStringLiteral("toolbar 1")});
}

TEST_F(ActionsTest, CodeExplorerFollowsTheLanguage) {
    Act("ActCodeExplorer")->setChecked(true);
    // This variable plays the explorer's own state: one callback reads it and the switch writes
    // it. After the switch to 6 the next refresh finds the right language, which is why the list
    // of switches keeps a single entry to the end.
    int language = 1;
    QList<int> switches;
    QList<bool> parses;
    Actions->CodeExplorerLanguage = [&] { return language; };
    Actions->OnCodeExplorerSwitch = [&](int L) {
        switches << L;
        language = L;
        return true;
    };
    Actions->OnCodeExplorerParse = [&](bool ClearCache) { parses << ClearCache; };
    // A PHP file at its very start: the outline is PHP's, whatever the caret's language says.
    TChildForm* f = OpenAt(QStringLiteral("/w/a.php"), QStringLiteral("|<?php\nfunction f() {}\n"));
    Actions->InvokeCodeFeatures(cfExplorer);
    // The explorer starts with language 1, so the PHP file causes one switch to 6 and a parse with
    // the cache cleared. The refresh also takes back the document's change flag, so that the same
    // change is not parsed twice.
    EXPECT_EQ(switches, QList<int>{6});
    EXPECT_EQ(parses, QList<bool>{true});
    EXPECT_FALSE(f->EditSource()->SourceHasChanged);

    // Same language, same window, no change: nothing to parse; a change parses with the cache.
    Window->CurrChild = f;
    Actions->InvokeCodeFeatures(cfExplorer);
    EXPECT_EQ(parses.size(), 1);
    // Set by hand in place of an edit. The language and the document are the same, so the parse
    // gets false and the cache is kept.
    f->EditSource()->SourceHasChanged = true;
    Actions->InvokeCodeFeatures(cfExplorer);
    EXPECT_EQ(parses, (QList<bool>{true, false}));
    EXPECT_FALSE(f->EditSource()->SourceHasChanged);
    // Unchecked, the explorer is left alone.
    Act("ActCodeExplorer")->setChecked(false);
    f->EditSource()->SourceHasChanged = true;
    Actions->InvokeCodeFeatures(cfExplorer);
    EXPECT_EQ(parses.size(), 2);

    // Another document of the same language made active (the main window counts it as its
    // current one before the refresh runs): its own tree, built afresh; then nothing more until
    // the first comes back.
    Act("ActCodeExplorer")->setChecked(true);
    TChildForm* g = OpenAt(QStringLiteral("/w/b.php"), QStringLiteral("<?php\nfunction g() {}|\n"));
    // The list of parses holds true and false at this point. Turning to the second document adds
    // true, asking again adds nothing, and going back to the first adds true once more, which
    // makes four entries.
    TChildForm* order[] = {g, g, f};
    for (TChildForm* active : order) {
        ChildFormManager->SetActiveChild(active);
        Window->CurrChild = active;
        Actions->InvokeCodeFeatures(cfExplorer);
    }
    EXPECT_EQ(switches, QList<int>{6}) << "the language stayed";
    EXPECT_EQ(parses, (QList<bool>{true, false, true, true}));
}

TEST_F(ActionsTest, CssToolbarFollowsTheDeclarations) {
    QHash<QString, bool> items;
    for (const QString& name : TDataActions::CssItemNames())
        RegisterDocumentItem(name, [&items, name](bool On) { items[name] = On; });
    QStringList edits;
    Actions->OnCssFontEdits = [&](const QString& Family, const QString& Size) {
        // The edits are filled from within the refresh, and the flag is up during that time; below
        // it is checked to be down again once RefreshCSSToolbar() has returned. A handler can tell
        // by it that the change comes from the refresh.
        EXPECT_TRUE(Actions->UpdatingCssToolbar());
        edits << Family + u'/' + Size;
    };
    struct Case {
        const char* File;
        const char* Text;
        const char* Checked;  // the checked formatting commands
        bool Formatting;      // bold, italic ... and the CSS lists enabled
        bool Rule;            // duplicate, delete, box ... enabled
        bool FontEdits;       // the font and size edits enabled
        const char* FontEdit; // family/size shown
        const char* Color;    // kept colour
    };
    // Formatting, Rule and FontEdits vary separately. A style attribute gives formatting and font
    // edits but no rule commands; only the case with the caret inside a style sheet's rule has all
    // three. In that case the caret is in text-align, while the font, size and underline come from
    // other declarations, so the whole block is read.
    const Case cases[] = {
        {"/w/a.html", "<p st|yle=\"font-weight: bold; text-align: center; color: red\">x</p>",
         "ActCSSBold ActCSSCenter", true, false, true, "/", "red"},
        // Values compare exactly: "Bold" is not "bold".
        {"/w/a.html", "<p |style=\"font-weight: Bold; font-style: italic\">x</p>", "ActCSSItalic",
         true, false, true, "/", ""},
        {"/w/a.css",
         "h1 { font-family: Arial; font-size: 12px;\n text-decoration: underline;\n te|xt-align: "
         "justify; line-height: 2 }",
         "ActCSSUnderline ActCSSJustify", true, true, true, "Arial/12px", ""},
        // Plain HTML text: the formatting commands stay on, the rule ones and edits go off.
        {"/w/a.html", "<p>plain |text</p>", "", true, false, false, "/", ""},
        // A style sheet outside any rule: everything off.
        {"/w/a.css", "h1 { color: red }\n|", "", false, false, false, "/", ""},
        // A repeated property: the later declaration is the one that applies.
        {"/w/a.html", "<p |style=\"font-weight: bold; font-weight: normal\">x</p>", "", true, false,
         true, "/", ""},
        // A tag without a style attribute: an empty block, still a place for declarations.
        {"/w/a.html", "<p cl|ass=\"x\">t</p>", "", true, false, true, "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // What an earlier case left must not carry over.
        for (const char* name : {"ActCSSBold", "ActCSSItalic", "ActCSSCenter"})
            Act(name)->setChecked(true);
        edits.clear();
        TChildForm* f = OpenAt(QLatin1String(c.File), QString::fromUtf8(c.Text));
        Actions->RefreshCSSToolbar();
        QStringList checked;
        for (const char* name : {"ActCSSBold", "ActCSSItalic", "ActCSSUnderline", "ActCSSLeft",
                                 "ActCSSCenter", "ActCSSRight", "ActCSSJustify"})
            if (Act(name)->isChecked())
                checked << QLatin1String(name);
        EXPECT_EQ(checked.join(u' ').toStdString(), c.Checked);
        // These names are samples of their groups. ListCSSFont and edCSSFont below are not
        // commands of the table; their state arrives through the callbacks registered at the start
        // of the test.
        for (const char* name : {"ActCSSBold", "ActCSSParagraph", "ActCSSFont", "ActCSSLine"})
            EXPECT_EQ(Act(name)->isEnabled(), c.Formatting) << name;
        EXPECT_EQ(items.value(QStringLiteral("ListCSSFont")), c.Formatting);
        for (const char* name : {"ActCSSDuplicate", "ActCSSDelete", "ActCSSBox"})
            EXPECT_EQ(Act(name)->isEnabled(), c.Rule) << name;
        EXPECT_EQ(items.value(QStringLiteral("edCSSFont")), c.FontEdits);
        // The comparison with a list of one entry also demands that the edits are filled exactly
        // once per refresh. Where the declarations name no font the entry is "/", so both edits
        // are emptied and do not keep the values of an earlier document.
        EXPECT_EQ(edits, QStringList{QLatin1String(c.FontEdit)});
        EXPECT_EQ(Actions->CssColor().toStdString(), c.Color);
        EXPECT_FALSE(Actions->UpdatingCssToolbar());
        f->CloseForm();
        Settle();
    }
    // The kept line height of a rule.
    OpenAt(QStringLiteral("/w/b.css"),
           QStringLiteral("p { line-height: 1.5; backgr|ound-color: #fff }"));
    // The caret stands in the background declaration, yet the line height of its neighbour is kept
    // as well.
    Actions->RefreshCSSToolbar();
    EXPECT_EQ(Actions->CssLineHeight(), QStringLiteral("1.5"));
    EXPECT_EQ(Actions->CssBackgroundColor(), QStringLiteral("#fff"));
}

TEST_F(ActionsTest, CssToolbarInMarkdown) {
    OpenAt(QStringLiteral("/w/a.md"), QStringLiteral("# Title\n\nsome |text\n"));
    Actions->RefreshCSSToolbar();
    // Bold and italic are on here while underline and paragraph are off, so in Markdown the
    // formatting commands do not switch together as they do in the cases above.
    EXPECT_TRUE(Act("ActCSSBold")->isEnabled());
    EXPECT_TRUE(Act("ActCSSItalic")->isEnabled());
    EXPECT_FALSE(Act("ActCSSUnderline")->isEnabled());
    EXPECT_FALSE(Act("ActCSSParagraph")->isEnabled());
}

TEST_F(ActionsTest, UserActions) {
    QMenu menu;
    QStringList ran;
    // The handler receives the action of the table and not the menu item: the item is named
    // CmdActPluginA, but the name noted here is ActPluginA.
    const auto handler = [&](QAction* Sender) { ran << Sender->objectName(); };
    QAction* a =
        Actions->AddUserAction(&menu, QStringLiteral("ActPluginA"), 11, QStringLiteral("Plugins"),
                               QStringLiteral("Ctrl+S"), false, QStringLiteral("First"), handler);
    ASSERT_NE(a, nullptr);
    // Ctrl+S belongs to Save: the plug-in's request is dropped without a word.
    EXPECT_EQ(ActionShortCut(a), 0);
    EXPECT_EQ(ActionTag(a), -1);
    EXPECT_EQ(Actions->List(alStandard).last(), a);
    EXPECT_EQ(ActionCategory(a), QStringLiteral("Plugins"));
    // The item carries the id with "Cmd" in front as its name and the category number as a
    // property. Triggering it goes through the action, so the run is counted under the id.
    auto* item = menu.findChild<QAction*>(QStringLiteral("CmdActPluginA"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("First"));
    EXPECT_EQ(item->property("MenuCategory").toInt(), 11);
    item->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("ActPluginA")});
    EXPECT_EQ(Actions->ActionUsageCount(QStringLiteral("ActPluginA")), 1);

    // The same id again only takes the new caption; the item follows it.
    EXPECT_EQ(Actions->AddUserAction(&menu, QStringLiteral("ActPluginA"), 11, QString(), QString(),
                                     true, QStringLiteral("Second"), handler),
              a);
    EXPECT_EQ(a->text(), QStringLiteral("Second"));
    EXPECT_EQ(item->text(), QStringLiteral("Second"));
    // Searching for all items of that name shows that the second call did not add another one.
    EXPECT_EQ(menu.findChildren<QAction*>(QStringLiteral("CmdActPluginA")).size(), 1);

    // A free key is taken; a document action needs a document; while the main window is made the
    // key text is ignored ("keyboard.ini" comes afterwards).
    QAction* b = Actions->AddUserAction(&menu, QStringLiteral("ActPluginB"), 11, QString(),
                                        QStringLiteral("Shift+Ctrl+F11"), true, QStringLiteral("B"),
                                        nullptr);
    EXPECT_EQ(EasyShortCutToText(ActionShortCut(b)), QStringLiteral("Shift+Ctrl+F11"));
    // The sixth argument says whether a document is needed: true gives tag 0 here, false gave tag
    // -1 for the first action.
    EXPECT_EQ(ActionTag(b), 0);
    // The flag is static, so it is put back right after the call. Left on, it would also explain
    // the missing keys further down, and those checks would prove nothing.
    TLarkwell::Creating = true;
    QAction* c = Actions->AddUserAction(&menu, QStringLiteral("ActPluginC"), 11, QString(),
                                        QStringLiteral("Shift+Ctrl+F10"), false,
                                        QStringLiteral("C"), nullptr);
    TLarkwell::Creating = false;
    EXPECT_EQ(ActionShortCut(c), 0);
    // A second reason to ignore the key text, checked on its own with Creating off again.
    // Shift+Ctrl+F8 is not in use, so only the loading layout can explain the zero.
    Actions->LayoutLoading = [] { return true; };
    QAction* e = Actions->AddUserAction(&menu, QStringLiteral("ActPluginE"), 11, QString(),
                                        QStringLiteral("Shift+Ctrl+F8"), false, QStringLiteral("E"),
                                        nullptr);
    EXPECT_EQ(ActionShortCut(e), 0);
    Actions->LayoutLoading = nullptr;
    // The keyboard module's registry decides when it is there.
    Actions->IsShortCutTaken = [](quint16) { return true; };
    // Shift+Ctrl+F9 is free in the table, yet the key is refused: the answer of IsShortCutTaken
    // counts once it is set.
    QAction* d = Actions->AddUserAction(&menu, QStringLiteral("ActPluginD"), 11, QString(),
                                        QStringLiteral("Shift+Ctrl+F9"), false, QStringLiteral("D"),
                                        nullptr);
    EXPECT_EQ(ActionShortCut(d), 0);

    QMenu* sub = Actions->AddUserCategory(&menu, QStringLiteral("PluginCategory__X"), 11,
                                          QStringLiteral("X"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->objectName(), QStringLiteral("CmdPluginCategory__X"));
    // Asking for the same id again returns the submenu that is already there, even with another
    // caption.
    EXPECT_EQ(Actions->AddUserCategory(&menu, QStringLiteral("PluginCategory__X"), 11,
                                       QStringLiteral("Y")),
              sub);

    Actions->RemoveUserAction(QStringLiteral("ActPluginA"));
    EXPECT_EQ(Actions->Action(QStringLiteral("ActPluginA")), nullptr);
    EXPECT_EQ(menu.findChild<QAction*>(QStringLiteral("CmdActPluginA")), nullptr);
    // The pointer is only compared here and not followed, so the check works even though the
    // action has been removed.
    EXPECT_FALSE(Actions->List(alStandard).contains(a));
    Actions->RemoveUserAction(QStringLiteral("ActPluginA")); // gone already: nothing happens
    Actions->RemoveUserCategory(QStringLiteral("PluginCategory__X"));
    EXPECT_EQ(menu.findChild<QMenu*>(QStringLiteral("CmdPluginCategory__X")), nullptr);
    Actions->RemoveUserCategory(QStringLiteral("PluginCategory__X"));
    // Five actions were added, A, B, C, E and D, and A was removed, which leaves four. The submenu
    // of a category does not count as an action.
    EXPECT_EQ(Actions->AllActions().size(), 321 + 4);
}

TEST_F(ActionsTest, ExternalTools) {
    QMenu menu;
    Actions->SetToolsMenu(&menu);
    QList<QStringList> started;
    QStringList folders;
    // With this callback set, a start ends here. The program goes in front of its arguments, so a
    // single list describes one start, and the folder is kept beside it under the same position.
    Actions->OnRunTool = [&](const QString& Program, const QStringList& Arguments,
                             const QString& Folder) {
        started << (QStringList{Program} + Arguments);
        folders << Folder;
    };
    // An entry is a number, "=", then caption, program and parameters separated by commas, with
    // quotes around a field that needs them. The number and not the position makes the name: 1
    // gives ActUserTool1.
    Actions->LoadToolsMenu({QStringLiteral("1=\"Edit it\",/usr/bin/ed,\"-s %FILE\""),
                            QStringLiteral("2=Echo,/bin/echo,hello")});
    EXPECT_TRUE(menu.isEnabled());
    QAction* edit = Actions->Action(QStringLiteral("ActUserTool1"));
    QAction* echo = Actions->Action(QStringLiteral("ActUserTool2"));
    ASSERT_TRUE(edit && echo);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit it"));
    EXPECT_EQ(ActionCategory(edit), QStringLiteral("User"));
    EXPECT_EQ(ActionTag(edit), -1);
    EXPECT_EQ(menu.actions().size(), 2);

    // No document: a tool that wants one says so and does not start; another starts.
    edit->trigger();
    // The %FILE among its parameters is what makes the first tool want a document; the second has
    // no placeholder and starts without one.
    EXPECT_TRUE(started.isEmpty());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(u"Can not launch external tool"));
    echo->trigger();
    EXPECT_EQ(started, QList<QStringList>{Names("/bin/echo hello")});
    EXPECT_EQ(folders, QStringList{QString()}) << "no document: the program's own folder";

    // With a saved document the name is handed over as one argument, blanks and all.
    const QString path = File(QStringLiteral("my page.html"), "<p>x</p>\n");
    ChildFormManager->SetActiveChild(Open(path, QStringLiteral("<p>x</p>\n")));
    started.clear();
    folders.clear();
    edit->trigger();
    // The parameters "-s %FILE" give two arguments after the program. The blank in "my page.html"
    // does not make a third, since the name is filled in after the cutting.
    EXPECT_EQ(started,
              (QList<QStringList>{{QStringLiteral("/usr/bin/ed"), QStringLiteral("-s"), path}}));
    // Every tool starts in the document's folder (a terminal opens there), one that takes no
    // file too; without a document, in the program's own.
    echo->trigger();
    EXPECT_EQ(folders,
              (QStringList{QFileInfo(path).absolutePath(), QFileInfo(path).absolutePath()}));

    // An empty list keeps the tools and only disables the menu; a new list replaces them.
    Actions->LoadToolsMenu({});
    EXPECT_FALSE(menu.isEnabled());
    // The same pointer as before: the tools were not removed and made again.
    EXPECT_EQ(Actions->Action(QStringLiteral("ActUserTool1")), edit);
    Actions->LoadToolsMenu({QStringLiteral("7=Other,/bin/true,")});
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_EQ(Actions->Action(QStringLiteral("ActUserTool1")), nullptr);
    EXPECT_EQ(Actions->Action(QStringLiteral("ActUserTool2")), nullptr);
    ASSERT_NE(Actions->Action(QStringLiteral("ActUserTool7")), nullptr);
    EXPECT_EQ(menu.actions().size(), 1);
    // The 321 commands of the table and the one tool of the new list; the two old ones are gone
    // from the count as well as from the menu.
    EXPECT_EQ(Actions->AllActions().size(), 322);
}

// An environment variable set (a null value: unset) while the object lives.
class TToolEnv {
public:
    // The old state is read in the initialisers, before the body changes the variable. A null
    // value unsets it, while an empty one that is not null sets it to nothing. Name is kept as a
    // pointer, so the text has to outlive the object; the callers pass literals.
    TToolEnv(const char* Name, const QByteArray& Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    // FHad decides between putting back and unsetting, so a variable that was set to an empty
    // value is set again and does not vanish.
    ~TToolEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    // A copy would put the old value back a second time when it ended, possibly over a value set
    // in between.
    TToolEnv(const TToolEnv&) = delete;
    TToolEnv& operator=(const TToolEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// The tools started for real: a recording script writes the folder it runs in and its
// arguments, one a line, so the test sees what the tool was given.
class ToolRunTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        // The base SetUp has made a new table by now, so the menu has to be handed to it for each
        // test.
        Actions->SetToolsMenu(&Menu);
        Record = Box.Path(QStringLiteral("record.txt"));
        // The blank in the file name tests the program's own path: it has to survive the tools
        // entry and the start as one piece.
        Recorder = Box.Path(QStringLiteral("bin/record tool"));
        // The script writes to a temporary name and renames it at the end, so a file under the
        // final name is complete. Recorded() waits only for that name to exist and depends on
        // this. The folder comes on the first line, then one argument on each line.
        WriteFile(Recorder, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                            "> \"$RECORD.tmp\" && mv \"$RECORD.tmp\" \"$RECORD\"\n");
        QFile::setPermissions(Recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The started process inherits the environment, which tells the script where to write
        // without using up one of the arguments under test.
        qputenv("RECORD", Record.toUtf8());
        // This hook and the one for addresses are global and hold a pointer to this fixture, so
        // TearDown has to take both back.
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text,
                                   QMessageBox::Icon Icon, QMessageBox::StandardButtons) {
            Shown << QStringLiteral("%1|%2|%3").arg(Caption, Text).arg(int(Icon));
            return QMessageBox::Ok;
        };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
    }
    void TearDown() override {
        SetDesktopUrlOpener(nullptr);
        UserPrompts().Ask = nullptr;
        qunsetenv("RECORD");
        ActionsTest::TearDown();
    }
    // Runs the tools menu's entry for Program and Parameters.
    void RunTool(const QString& Program, const QString& Parameters) {
        // Both fields are quoted, so quotes within the parameters are doubled: "--dir=%Dir" with
        // its quotes is written as ""--dir=%Dir"". The arg() with two values fills both places in
        // one pass, so a "%2" within Program would not be replaced. Number 1 is used again each
        // time, which makes every call replace the tool of the call before.
        Actions->LoadToolsMenu(
            {QStringLiteral("1=Tool,\"%1\",\"%2\"")
                 .arg(Program, QString(Parameters).replace(u'"', QLatin1String("\"\"")))});
        Actions->Action(QStringLiteral("ActUserTool1"))->trigger();
    }
    // What the recording script saw (its folder first), once it has written it; empty when it
    // did not run within a minute.
    QStringList Recorded() {
        QElapsedTimer t;
        t.start();
        // The tool is a process of its own and may still be running when the trigger returns, so
        // the file is waited for in steps of 10 ms.
        while (!QFile::exists(Record) && t.elapsed() < 60000)
            QThread::msleep(10);
        QFile file(Record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The last line ends in a line break too, so the split leaves one empty element at the
        // end, which is taken off. Removing the file makes the next call wait for a new record and
        // not read this one again. An argument that held a line break would read as two.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        file.remove();
        return lines;
    }
    QMenu Menu;
    QString Record;
    QString Recorder;
    QStringList Shown;
    QStringList Opened;
};

TEST_F(ToolRunTest, TheToolGetsTheDocumentInItsArguments) {
    // The name has a blank and both kinds of quotes, so a step that quotes or cuts the filled-in
    // text again would damage it.
    const QString path = File(QStringLiteral("my 'odd' \"page\".html"), "<p>x</p>\n");
    const QString folder = QFileInfo(path).absolutePath();
    ChildFormManager->SetActiveChild(Open(path, QStringLiteral("<p>x</p>\n")));
    // Placeholders in any letter case; a name with blanks and quotes stays one argument.
    RunTool(Recorder, QStringLiteral("-x %FILE \"--dir=%Dir\" %fIlE"));
    // Five lines are expected: the document's folder as the working folder, then the four
    // arguments. %Dir ends in a slash, hence the "/" added to the folder, and %FILE and %fIlE give
    // the same path.
    EXPECT_EQ(Recorded().join(u'\n').toStdString(),
              (QStringList{folder, QStringLiteral("-x"), path, "--dir=" + folder + "/", path})
                  .join(u'\n')
                  .toStdString());

    // A document gone from disk: the placeholders become empty and the tool starts in the
    // program's own folder.
    QFile::remove(path);
    // The text around a placeholder stays: "a%file" becomes "a" and "b%DIR" becomes "b". The
    // test's own current folder is what the process gets when no folder is chosen for it.
    RunTool(Recorder, QStringLiteral("a%file b%DIR"));
    EXPECT_EQ(Recorded(),
              (QStringList{QDir::currentPath(), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Shown.isEmpty());

    // An untitled document is saved first and the tool does not start; Cancel only ends it.
    TChildForm* untitled = Open(QStringLiteral("*.php"), QStringLiteral("<?php echo 1;\n"));
    ChildFormManager->SetActiveChild(untitled);
    const QString saved = Box.Path(QStringLiteral("docs/saved.php"));
    OnAskSaveFileName = [&](TChildForm*, const QString&, QString& Name, int&) {
        Name = saved;
        return true;
    };
    // Cancel has to come first. Ok saves the document under the name given above, after which it
    // is no longer untitled and the question would not be asked again.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        Asked.clear();
        Answers = {answer};
        RunTool(Recorder, QStringLiteral("%file"));
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].startsWith(u"The document must be saved")) << Asked[0].toStdString();
    }
    EXPECT_TRUE(QFile::exists(saved));
    // Without placeholders it starts at once, the modified untitled document notwithstanding.
    TChildForm* other = Open(QStringLiteral("*.php"), QStringLiteral("<?php echo 2;\n"));
    other->Editor()->SetModified(true);
    ChildFormManager->SetActiveChild(other);
    Asked.clear();
    RunTool(Recorder, QStringLiteral("plain \"two words\""));
    // The first tool the script records is this one: the untitled runs started nothing.
    EXPECT_EQ(Recorded(), (QStringList{QDir::currentPath(), QStringLiteral("plain"),
                                       QStringLiteral("two words")}));
    EXPECT_TRUE(Asked.isEmpty());
    CloseAll();
}

// A start that fails says why, in the shell's words; documents and addresses go to the
// desktop's programs (a temporary XDG folder says which types have one).
TEST_F(ToolRunTest, StartErrorsAndDocuments) {
    const QString xdg = Box.Path(QStringLiteral("xdg"));
    QDir().mkpath(xdg + QStringLiteral("/data/applications"));
    QDir().mkpath(xdg + QStringLiteral("/config"));
    WriteFile(xdg + QStringLiteral("/config/mimeapps.list"),
              "[Default Applications]\ntext/x-csrc=viewer.desktop\n");
    WriteFile(xdg + QStringLiteral("/data/applications/viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\n"
              "MimeType=text/x-csrc;\n");
    // These objects have names so that the settings last to the end of the test; a temporary would
    // undo its change at once.
    const TToolEnv config("XDG_CONFIG_HOME", (xdg + QStringLiteral("/config")).toUtf8());
    const TToolEnv data("XDG_DATA_HOME", (xdg + QStringLiteral("/data")).toUtf8());
    // The system's types, without the system's programs for them.
    QDir().mkpath(xdg + QStringLiteral("/system"));
    // The link gives access to the type database, so main.c is recognised as text/x-csrc. The
    // folder has no applications beside it, which leaves viewer.desktop as the one program that
    // can be found there.
    QFile::link(QStringLiteral("/usr/share/mime"), xdg + QStringLiteral("/system/mime"));
    const TToolEnv dataDirs("XDG_DATA_DIRS", (xdg + QStringLiteral("/system")).toUtf8());
    const TToolEnv configDirs("XDG_CONFIG_DIRS", (xdg + QStringLiteral("/none")).toUtf8());
    // The null value unsets the variable, so that no list of defaults for a particular desktop is
    // consulted.
    const TToolEnv desktop("XDG_CURRENT_DESKTOP", QByteArray());

    const QString bin = Box.Path(QStringLiteral("bin/"));
    // The length is given because the data begins with a zero byte; taken as a C string it would
    // end there and the file would be empty.
    WriteFile(bin + QStringLiteral("blob"), QByteArray("\x00\x01\x02\x03\x04\x05\x06", 7));
    WriteFile(bin + QStringLiteral("notes.txt"), "plain text\n");
    WriteFile(bin + QStringLiteral("main.c"), "int main(void) { return 0; }\n");
    WriteFile(bin + QStringLiteral("garbage"), QByteArray("\x00\x01\x02\xff\xfe", 5));
    // This file may be executed but holds nothing the system can run, while blob lacks the
    // permission and has no associated program. Both have to end in the same message.
    QFile::setPermissions(bin + QStringLiteral("garbage"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int error = QMessageBox::Critical;
    const int info = QMessageBox::Information;
    // A missing folder and a missing file are told apart: "gone/tool" reports the path up to
    // "gone", "no-such-tool" the file. A known type without a program, notes.txt, is an
    // information and not an error. The last case has no folder in its name and is found through
    // the search path.
    const struct {
        QString Program;
        QString Message; // empty: it started
        int Icon;
        QString Opened; // what went to the desktop
    } cases[] = {
        {bin + "no-such-tool", "File " + bin + "no-such-tool not found.", error, {}},
        {QStringLiteral("no-such-tool-on-the-path"),
         QStringLiteral("File no-such-tool-on-the-path not found."),
         error,
         {}},
        {bin + "gone/tool", "Path " + bin + "gone not found.", error, {}},
        {bin + "blob", "The file " + bin + "blob is invalid or corrupted.", error, {}},
        {bin + "garbage", "The file " + bin + "garbage is invalid or corrupted.", error, {}},
        {bin + "notes.txt",
         QStringLiteral("No application is associated with this file type."),
         info,
         {}},
        {bin + "main.c", {}, 0, QUrl::fromLocalFile(bin + "main.c").toString()},
        {QStringLiteral("https://example.org/a?b=1"),
         {},
         0,
         QStringLiteral("https://example.org/a?b=1")},
        {QStringLiteral("true"), {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program.toStdString());
        Shown.clear();
        Opened.clear();
        RunTool(c.Program, QStringLiteral("--flag"));
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'\n').toStdString();
        } else {
            // The expected text has the same form as the one the Ask hook writes, caption, message
            // and icon number, so one comparison checks all three and that there was a single
            // message.
            EXPECT_EQ(Shown,
                      QStringList{QStringLiteral("%1|%2|%3").arg(AppTitle, c.Message).arg(c.Icon)});
        }
        EXPECT_EQ(Opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
    }
}

TEST_F(ActionsTest, OptionChecksFromTheSettings) {
    // ActPreviewToolbar is checked in a new table and ActWordWrap is not, so setting the options
    // the other way round shows that the checks really come from the settings.
    AppSettings.WordWrap = true;
    AppSettings.MiniMap = false;
    AppSettings.PreviewToolbar = false;
    AppSettings.AIEnableTools = false;
    // The flag is static and is put back right after the call, so that it neither reaches other
    // tests nor the second run below.
    TLarkwell::ImportRun = true;
    Actions->InitActionsBySettings();
    TLarkwell::ImportRun = false;
    EXPECT_TRUE(Act("ActWordWrap")->isChecked());
    EXPECT_FALSE(Act("ActMinimap")->isChecked());
    EXPECT_FALSE(Act("ActPreviewToolbar")->isChecked());
    // This command is the reverse of its setting: it is checked while the tools are not enabled.
    EXPECT_TRUE(Act("ActAIToolsDisable")->isChecked());
    EXPECT_FALSE(Act("ActExportSettings")->isEnabled());
    EXPECT_FALSE(Act("ActImportSettings")->isEnabled());
    AppSettings.AIEnableTools = true;
    // The second run shows that the method also works backwards: it takes off a check and turns on
    // commands that the first run had turned off.
    Actions->InitActionsBySettings();
    EXPECT_FALSE(Act("ActAIToolsDisable")->isChecked());
    EXPECT_TRUE(Act("ActExportSettings")->isEnabled());
}

} // namespace
