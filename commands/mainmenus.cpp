// The main window's menus and toolbars from one layout text.
#include "commands/mainmenus.h"
#include "commands/dataactions.h"

#include <QAction>
#include <QHash>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

namespace {
// Used when a layout line names a command that the action set does not have; the warning gives the
// name and the menu is built without that entry.
Q_LOGGING_CATEGORY(lcMenus, "corvel.menus")

// Two blanks of indent per level. "menu Caption|name", "toolbar Caption|name" and
// "popup Caption|name" (a context menu) start a bar;
// "sub Caption|name" a sub-menu of the lines indented under it; "list Caption|name" a sub-menu
// the main window fills when it opens; "-" a separator; anything else names an action. A
// toolbar marked "|hidden" starts hidden.
const char* const LayoutText = R"(
menu &File|MenuFile
  ActFileNew
  ActFileNewHTML
  ActFileNewPHP
  ActFileNewCSS
  list New &Document|NewDocList
  ActFileTemplates
  -
  ActFileOpen
  ActFolderOpen
  ActFTPOpen
  list &Reopen|ReopenMenuList
  list Open &From|LstOpenFrom
  -
  ActFileSave
  ActFileSaveAs
  ActFileSaveAll
  ActFileSaveTemplate
  ActFTPSave
  ActReloadFromFTP
  ActCompareWithRemote
  ActPublishToWeb
  -
  ActClose
  ActCloseAll
  ActCloseAllOther
  ActFileDelete
  -
  ActSaveFileList
  ActLoadFileList
  -
  ActPrint
  ActPrintPrev
  ActPrintSetup
  -
  ActExportSettings
  ActImportSettings
  -
  ActExit
menu &Edit|MenuEdit
  ActUndo
  ActRedo
  -
  ActCut
  ActCopy
  ActCopySyn
  ActPaste
  ActSmartPaste
  ActExtClip
  ActDelete
  -
  ActSelectAll
  sub Se&lection|MenuSelection
    ActBraceSelectText
    ActSelectTag
    ActSelectContent
    ActSelectTagBlock
    -
    ActBlockSelect
  -
  ActIndent
  ActUnindent
  ActDuplicateLine
  ActDeleteLine
  sub Change Character Ca&se|MenuCharCase
    ActUpperCaseText
    ActLowerCaseText
    ActCapitalize
    ActToggleCase
  -
  ActBlockComment
  ActLineComment
menu &Search|MenuSearch
  ActFind
  ActFindNext
  ActFindPrev
  ActFindQNext
  ActFindQPrev
  ActReplace
  -
  ActFindInFiles
  ActReplaceInFiles
  -
  ActGoTo
  ActGotoAnything
  ActToolbarSearch
  -
  ActFindBrace
  ActBraceLeft
  ActBraceRight
  -
  ActNavigateBack
  ActNavigateForward
  -
  ActBookmark
  ActBookmarkNext
  ActBookmarkPrev
  ActBookmarkDel
  sub &Toggle Bookmarks|MenuToggleBookmarks
    Bookmark0Act
    Bookmark1Act
    Bookmark2Act
    Bookmark3Act
    Bookmark4Act
    Bookmark5Act
    Bookmark6Act
    Bookmark7Act
    Bookmark8Act
    Bookmark9Act
  sub &Goto Bookmarks|MenuGotoBookmarks
    Bookmark0Act
    Bookmark1Act
    Bookmark2Act
    Bookmark3Act
    Bookmark4Act
    Bookmark5Act
    Bookmark6Act
    Bookmark7Act
    Bookmark8Act
    Bookmark9Act
menu &View|MenuView
  ActStatusBar
  ActLockToolbars
  -
  ActFileExplorer
  ActFileExplorerFocus
  ActLibrary
  ActLibraryFocus
  ActInspector
  ActWinObjects
  ActCodeExplorer
  ActSqlExplorer
  ActWinOutput
  ActDebugTools
  ActHidePanels
  -
  sub La&youts|MenuLayouts
    ActLayout
    ActSaveLayout
    -
    list &Layouts|LayoutsMenuList
  -
  ActWordWrap
  ActHiddenCharacters
  ActURL
  ActCodeCollapse
  ActCodeCollapse2
  ActMinimap
  -
  ActPreviousView
  ActNextView
menu &Project|MenuProject
  ActProjectNew
  ActProjectManage
  ActProjectEditCurrent
  list &Projects|LstProjects
  -
  ActProjectPublish
  ActProjectUpload
  ActProjectUploadAll
  ActProjectOpenFTP
  ActFtpManager
  -
  ActProjectToDo
  ActProjectGoto
  ActActivateFolderOfCurrentFile
menu &HTML|MenuHTML
  ActHTMLNewDoc
  list &DOCTYPE|ListDoctype
  list &Encoding|ListEncoding
  sub &Meta|MenuMeta
    ActHTMLUserMetaVar
    ActHTMLSysMetaVar
    ActHTMLMetaRef
    ActHTMLMetaViewport
    ActHTMLBase
  -
  ActHTMLLink
  ActHTMLImage
  ActUpdateImageSize
  ActHTMLLine
  ActHTMLSSLink
  ActHTMLStyle
  ActHTMLSpace
  ActHTMLBreak
  ActHTMLChar
  -
  sub &Heading|MenuHeading
    ActH1
    ActH2
    ActH3
    ActH4
    ActH5
    ActH6
  sub F&ormat|MenuFormat
    ActHTMLParagraph
    ActCSSParagraph
    ActHTMLBig
    ActHTMLSmall
    ActHTMLSupScr
    ActHTMLSubScr
  sub L&ists|MenuLists
    ActHTMLList
    ActHTMLOList
    ActHTMLUList
  sub &Tables|MenuTables
    ActHTMLTable
    ActHTMLRow
    ActHTMLCell
    ActHTMLCellTd
  sub Fo&rms|MenuForms
    ActHTMLForm
    ActHTMLTextBox
    ActHTMLTextArea
    ActHTMLCheckBox
    ActHTMLRadioButt
    ActHTMLListBox
    ActHTMLButton
    ActHTMLFmImage
    ActHTMLHidden
  sub &Frames|MenuFrames
    ActHTMLFrameset
    ActHTMLFrame
    ActHTMLNoframes
    ActHTMLIFrame
  -
  ActEditThisTag
  ActDeleteTag
  sub Change HTML Tag &Case|MenuTagCase
    ActUpperTag
    ActLowerTag
    ActUpperTagName
    ActLowerTagName
  sub Con&vert Special Chars|MenuConvertChars
    ActCharsToEntities
    ActEntitiesToChars
  ActAddLineBreaks
  ActHTMLConvertStyle
  ActHTMLDateStamp
  ActHTMLTimeStamp
  -
  sub HTML T&idy|MenuTidy
    ActTidyRun
    list Tidy &Tasks|TidyTasksList
    ActTidyConfig
  ActHTMLFormatter
  ActHTMLW3Valid
  ActCseValidator
  -
  ActHTMLRef
menu &CSS|MenuCSS
  ActCSSWizard
  ActCSSSelector
  ActCSSBraces
  ActCSSDuplicate
  ActCSSDelete
  ActCSSImport
  ActCSSMedia
  -
  ActCSSFont
  ActCSSBold
  ActCSSItalic
  ActCSSUnderline
  ActCSSLeft
  ActCSSCenter
  ActCSSRight
  ActCSSJustify
  ActCSSLine
  ActCSSTextColor
  ActCSSBgColor
  ActCSSBox
  ActCSSGradient
  ActCSSTextShadow
  ActColToHex
  -
  ActCSSSelProp
  ActCSSSelSel
  -
  ActCSSFormatter
  ActCSSCompress
  ActCSSPrefixize
  sub &Legacy Tools|MenuCSSLegacy
    ActCSSFormatterLegacy
    ActCSSFormatterLegacyCssComb
    ActCSSCompressLegacy
  ActCSSValidate
  ActCSSW3Valid
  -
  ActCSSRef
menu Sc&ript|MenuScript
  ActScript
  ActNoscript
  sub &JavaScript|MenuJavaScript
    ActJavaScript
    ActFunJS
    ActDocWrite
    ActScriptAlert
    ActScriptConfirm
    ActScriptPrompt
    -
    ActJavaScriptSnippets
    list JavaScript &Snippets|ListJSSnippets
    ActJSLibrary
    -
    ActJavaScriptFormat
    ActJavascriptMinify
    ActJavaScriptLint
  sub &PHP|MenuPHP
    ActPHPTag
    ActPHPBlock
    ActPHPOutput
    ActPHPVar
    ActPHPRequire
    ActPHPInclude
    -
    ActPHPSnippets
    list PHP &Snippets|ListPHPSnippets
    -
    ActPHPConvert
    ActPHPSyntaxCheck
    ActPHPDoc
    ActPHPFormat
    ActPHPFormatLegacy
  sub PHP &Debugger|MenuDebugger
    ActDbgRun
    ActDbgStop
    ActDbgStepOver
    ActDbgStepInto
    ActDbgStepOut
    ActDbgRunToCursor
    -
    ActDbgToggleBreak
    ActDbgClearBreakpoints
    -
    ActDbgSettings
  -
  ActShowAutoComplete
  ActShowFunctionHint
  ActOpenLinkedFile
  ActFindDeclaration
  ActSelectFrameworks
menu &Tools|MenuTools
  ActPreview
  ActPreviewFull
  ActRefreshPreview
  sub Preview &In|MenuPreviewIn
    ActPreviewFireFox
    ActPreviewChrome
    ActPreviewOpera
    ActPreviewEdge
    -
    list &Other Browsers|LstPreviewMenu
  ActPreviewToolbar
  ActPreviewRulers
  ActPreviewSynch
  ActPreviewTabs
  ActConfigureBrowsers
  -
  ActOpenURLMenu
  ActOpenURL
  ActOpenURL2
  ActStopURL
  ActWinExplore
  -
  ActSpellCheck
  ActSpellAddWord
  ActAutoSpellCheck
  -
  ActDiffCompare
  sub E&xternal Programs|MenuExternalPrograms
  -
  ActKeyboardShortcuts
  ActCustomizePopup
  ActCustomizeTabMenu
  ActCustomizeToolbarIcon
  ActLibEdit
  ActUSBInstall
  -
  ActPreferences
menu &Macro|MenuMacro
  ActMacroRecord
  ActMacroRun
  ActMacroSave
  ActMacroManager
menu &AI|MenuAI
  ActAIChat
  ActAIAsk
  -
  ActAIWrite
  ActAIModify
  ActAICheck
  ActAIExplain
  ActAISimplify
  ActAIComments
  -
  ActAILoadChat
  ActAITools
  ActAIToolsDisable
  -
  ActAIClaudeCode
  ActAICodex
menu Pl&ugins|MenuPlugins
  ActManagePlugins
  -
menu &Window|MenuWindow
  ActTabNext
  ActTabPrevious
  ActTabReopenClosed
  -
  ActTabDuplicate
  ActTabSplitVertically
  ActTabSplitHorizontally
  sub &All Tabs|MenuAllTabs
    ActTabReset
    ActTabRows2
    ActTabColumns2
    ActTabRows3
    ActTabColumns3
  -
  list &Window List|WindowList
menu He&lp|MenuHelp
  ActHelpTopics
  ActHelpCode
  -
  ActWebSite
  ActOnlineSupport
  list Favorite &Online Resources|LstWebLinks
  ActWebLinksEdit
  -
  ActNewVersion
  ActAbout
toolbar Standard|barStandard
  ActFileNew
  ActFileOpen
  ActFileSave
  ActFileSaveAll
  -
  ActPrint
  -
  ActUndo
  ActRedo
  -
  ActCut
  ActCopy
  ActPaste
  -
  ActFind
  ActReplace
  -
  ActPreview
toolbar Search|barSearch
  ActFindPrev
  ActFindNext
  ActFindInFiles
  ActGoTo
toolbar Navigate|barNavigate
  ActNavigateBack
  ActNavigateForward
  ActTabReopenClosed
toolbar HTML|barHTML|hidden
  ActHTMLLink
  ActHTMLImage
  ActHTMLLine
  ActHTMLBreak
  ActHTMLSpace
  ActHTMLChar
  ActHTMLList
  ActHTMLStyle
toolbar HTML Formatting|barHTMLFormatting|hidden
  ActHTMLParagraph
  ActH1
  ActH2
  ActH3
  ActHTMLBig
  ActHTMLSmall
  ActHTMLSupScr
  ActHTMLSubScr
toolbar HTML Tables|barHTMLTables|hidden
  ActHTMLTable
  ActHTMLRow
  ActHTMLCell
  ActHTMLCellTd
toolbar HTML Forms|barHTMLForms|hidden
  ActHTMLForm
  ActHTMLTextBox
  ActHTMLTextArea
  ActHTMLCheckBox
  ActHTMLRadioButt
  ActHTMLListBox
  ActHTMLButton
  ActHTMLHidden
toolbar CSS|barCSS|hidden
  ActCSSBold
  ActCSSItalic
  ActCSSUnderline
  -
  ActCSSLeft
  ActCSSCenter
  ActCSSRight
  ActCSSJustify
  -
  ActCSSTextColor
  ActCSSBgColor
toolbar JavaScript|barJavaScript|hidden
  ActJavaScript
  ActFunJS
  ActJavaScriptFormat
  ActJavaScriptLint
toolbar PHP|barPHP|hidden
  ActPHPTag
  ActPHPBlock
  ActPHPOutput
  ActPHPSyntaxCheck
  ActPHPFormat
toolbar Debug|barDebug|hidden
  ActDbgRun
  ActDbgStop
  ActDbgStepOver
  ActDbgStepInto
  ActDbgStepOut
  ActDbgToggleBreak
toolbar Web|barWeb|hidden
  ActOpenURL
  ActStopURL
  ActPreview
  ActRefreshPreview
toolbar AI|barAI|hidden
  ActAIChat
  ActAIAsk
  ActAIExplain
popup Editor|PopupMenu
  list Suggested Words|SuggestionMenuList
  -
  ActUndo
  ActRedo
  -
  ActCut
  ActCopy
  ActPaste
  ActSelectAll
  -
  ActUpdateImageSize
  ActOpenLinkedFile
  ActEditThisTag
  ActFindDeclaration
  list Related Styles|LstRelatedStyles
  -
  ActBlockComment
  ActLineComment
  ActIndent
  ActUnindent
  -
  ActToggleCase
  ActDuplicateLine
  ActDeleteLine
popup Tab|TaskbarPopup
  ActFileSave
  ActFileSaveAs
  -
  ActClose
  ActCloseAllOther
  ActCloseAll
  -
  ActTabDuplicate
  ActTabSplitVertically
  ActTabSplitHorizontally
  -
  ActTabReopenClosed
  ActActivateFolderOfCurrentFile
)";

// Turns LayoutText into a flat list in text order, one item for each line that is not blank.
// Nesting is kept only as Depth, so the order of the items matters: BuildMainMenus finds an item's
// parent from the lines before it. Nothing is checked here; a misspelt keyword makes the whole
// line an action name, which shows up later as a missing command.
QList<TMenuLayoutItem> ParseLayout() {
    QList<TMenuLayoutItem> items;
    for (const QString& raw : QString::fromLatin1(LayoutText).split(u'\n')) {
        // The raw string starts with a line break right after its opening bracket, so the first
        // piece of the split is empty and has to be skipped.
        if (raw.trimmed().isEmpty())
            continue;
        int indent = 0;
        while (indent < raw.size() && raw[indent] == u' ')
            ++indent;
        const QString line = raw.mid(indent).trimmed();
        TMenuLayoutItem item;
        // Four blanks before "list &Layouts|LayoutsMenuList" give 4 / 2 = 2: inside "sub La&youts"
        // at depth 1, which is inside the View menu at depth 0. The division rounds down, so an
        // odd blank is ignored.
        item.Depth = indent / 2;
        // Only the first blank separates the keyword, so captions may contain blanks. A line of
        // one word gives -1, for which left() returns the whole line; the "blank > 0" tests below
        // then keep a lone word such as "menu" from counting as a keyword.
        const int blank = line.indexOf(u' ');
        const QString word = line.left(blank);
        // Splits what follows the keyword at "|". For "toolbar HTML|barHTML|hidden" it gives
        // Caption "HTML", Name "barHTML" and Hidden true. value() returns an empty string for a
        // part that is not there, so the third part may be left out, and a caption can't contain
        // "|" itself.
        const auto setCaption = [&] {
            const QStringList parts = line.mid(blank + 1).split(u'|');
            item.Caption = parts.value(0);
            item.Name = parts.value(1);
            item.Hidden = parts.value(2) == QLatin1String("hidden");
        };
        if (line == QLatin1String("-")) {
            item.Kind = TMenuLayoutItem::ikSeparator;
        } else if (blank > 0 && word == QLatin1String("menu")) {
            item.Kind = TMenuLayoutItem::ikMenu;
            setCaption();
        } else if (blank > 0 && word == QLatin1String("popup")) {
            item.Kind = TMenuLayoutItem::ikPopup;
            setCaption();
        } else if (blank > 0 && word == QLatin1String("toolbar")) {
            item.Kind = TMenuLayoutItem::ikToolBar;
            setCaption();
        } else if (blank > 0 && word == QLatin1String("sub")) {
            item.Kind = TMenuLayoutItem::ikSubMenu;
            setCaption();
        } else if (blank > 0 && word == QLatin1String("list")) {
            item.Kind = TMenuLayoutItem::ikList;
            setCaption();
        } else {
            // The whole line becomes the name, and Caption stays empty because the text shown
            // comes from the action itself.
            item.Kind = TMenuLayoutItem::ikAction;
            item.Name = line;
        }
        items.append(item);
    }
    return items;
}
} // namespace

// The text is parsed on the first call and the same list is returned from then on, so the
// reference stays valid while the program runs. BuildMainMenus relies on this cheap access when it
// goes through the layout again for each menu.
const QList<TMenuLayoutItem>& MainMenuLayout() {
    static const QList<TMenuLayoutItem> layout = ParseLayout();
    return layout;
}

// Commands that have no line in LayoutText, so no menu, toolbar or popup built from it offers
// them. Adding one of them to the layout means taking it out of this list.
const QStringList& KeyOnlyActions() {
    static const QStringList names = {QStringLiteral("CutMirror"), QStringLiteral("CopyMirror"),
                                      QStringLiteral("PasteMirror")};
    return names;
}

// Works in two passes. The first goes through the layout in order and creates the bars, menus and
// entries; the second shares out access keys, which needs the menus complete, since a key depends
// on the other entries beside it. Actions are looked up by name and not created here, so they must
// exist before the call.
TMainMenus BuildMainMenus(QMainWindow& Window, const TDataActions& Actions,
                          const QHash<QString, TMenuListFiller>& Fillers) {
    TMainMenus result;
    // The menu or toolbar that takes the items of each depth.
    QList<QWidget*> parents;
    for (const TMenuLayoutItem& item : MainMenuLayout()) {
        // Keeps one slot for each level down to this item. Going back to a shallower line drops
        // the deeper menus, and going deeper adds null slots. For an item at depth 2 the list has
        // three slots and the parent is slot 1. Without the resize, the indexing below could run
        // past the end.
        parents.resize(item.Depth + 1);
        QWidget* parent = item.Depth > 0 ? parents[item.Depth - 1] : nullptr;
        // At most one of the two casts succeeds. Both are null for an item at depth 0 or under a
        // slot that was not filled, and a separator, action or sub-menu there is left out without
        // a message.
        auto* parentMenu = qobject_cast<QMenu*>(parent);
        auto* parentBar = qobject_cast<QToolBar*>(parent);
        switch (item.Kind) {
        case TMenuLayoutItem::ikMenu: {
            QMenu* menu = Window.menuBar()->addMenu(item.Caption);
            // The object name links the widget to its layout line: the access key pass below
            // compares it with the names of the lists.
            menu->setObjectName(item.Name);
            result.Menus.insert(item.Name, menu);
            parents[0] = menu;
            break;
        }
        case TMenuLayoutItem::ikPopup: {
            // A context menu hangs on no bar, so the window is made its parent and deletes it. As
            // it is not among the menu bar's actions, the access key pass does not reach it and
            // its entries keep the texts they have.
            auto* menu = new QMenu(item.Caption, &Window);
            menu->setObjectName(item.Name);
            result.Menus.insert(item.Name, menu);
            parents[0] = menu;
            break;
        }
        case TMenuLayoutItem::ikToolBar: {
            QToolBar* bar = Window.addToolBar(item.Caption);
            // QMainWindow's saveState and restoreState recognise toolbars by object name, so
            // renaming one in the layout makes a saved state lose track of it.
            bar->setObjectName(item.Name);
            bar->setVisible(!item.Hidden);
            result.ToolBars.append(bar);
            parents[0] = bar;
            break;
        }
        case TMenuLayoutItem::ikSubMenu:
        case TMenuLayoutItem::ikList: {
            // Sub-menus and lists go only into menus. Under a toolbar the line is skipped and its
            // slot stays null, so lines indented below it are skipped as well.
            if (!parentMenu)
                break;
            QMenu* menu = parentMenu->addMenu(item.Caption);
            menu->setObjectName(item.Name);
            result.Menus.insert(item.Name, menu);
            // Stored at the item's own depth, so that the lines one level deeper find this menu as
            // their parent.
            parents[item.Depth] = menu;
            if (item.Kind == TMenuLayoutItem::ikList) {
                // A name without a filler gives an empty function. The connection below holds its
                // own copy, so Fillers need not outlive this call. The filler runs each time the
                // menu opens and nothing here clears the menu first, so replacing the earlier
                // entries is up to the filler.
                const TMenuListFiller fill = Fillers.value(item.Name);
                // A list nobody fills has nothing to offer yet.
                menu->setEnabled(bool(fill));
                if (fill)
                    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill] { fill(menu); });
            }
            break;
        }
        case TMenuLayoutItem::ikSeparator:
            if (parentMenu)
                parentMenu->addSeparator();
            else if (parentBar)
                parentBar->addSeparator();
            break;
        case TMenuLayoutItem::ikAction: {
            // One action may be placed several times: ActUndo is in the Edit menu, the Standard
            // toolbar and the Editor popup. All of them share its state and text, so a change made
            // for one place shows in the others.
            QAction* action = Actions.Action(item.Name);
            if (!action) {
                qCWarning(lcMenus) << "no command" << item.Name;
                break;
            }
            if (parentMenu)
                parentMenu->addAction(action);
            else if (parentBar)
                parentBar->addAction(action);
            break;
        }
        }
    }
    // Every entry of the menu bar's menus with a key of its own within its menu.
    QList<QMenu*> barMenus;
    for (QAction* a : Window.menuBar()->actions())
        if (a->menu())
            barMenus << a->menu();
    // Goes through the menus level by level: sub-menus found on the way are added at the end of
    // the queue. The popups and toolbars are not part of it.
    while (!barMenus.isEmpty()) {
        QMenu* menu = barMenus.takeFirst();
        bool isList = false;
        for (const TMenuLayoutItem& item : MainMenuLayout())
            isList =
                isList || (item.Kind == TMenuLayoutItem::ikList && item.Name == menu->objectName());
        // The entries of a list belong to its filler, so their texts are left alone. The list's
        // own caption still gets a key, as an entry of the menu that contains it.
        if (isList)
            continue;
        // Sharing out again on opening also matters for actions placed in two menus. Bookmark0Act
        // stands in both bookmark sub-menus with a single text, so the marks set for the menu
        // handled last apply to both until one of them opens.
        GiveAccessKeys(menu->actions());
        // Entries come and go while the program runs (tools, plug-ins): shared out again as
        // the menu opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu] { GiveAccessKeys(menu->actions()); });
        for (QAction* a : menu->actions())
            if (a->menu())
                barMenus << a->menu();
    }
    return result;
}

// Returns the character after the first single "&", in lower case, or a null QChar when there is
// none. "Se&lection" gives 'l'. A "&&" is a literal ampersand and is stepped over as a pair, so
// "Save && &Close" gives 'c'. An "&" at the very end marks nothing.
QChar MenuAccessKey(const QString& Text) {
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != u'&')
            continue;
        if (Text[i + 1] != u'&')
            return Text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

namespace {

// The text as shown, and where each of its characters stands in the text.
QString ShownText(const QString& Text, QList<qsizetype>& At) {
    // At is only appended to, so it must come in empty; afterwards it has one position for each
    // character of the result. "Sa&ve" gives "Save" with 0, 1, 3, 4. For "&&" the position is that
    // of the first "&".
    QString shown;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'&') {
            if (i + 1 < Text.size() && Text[i + 1] == u'&') {
                shown += u'&';
                At << i;
                ++i;
            }
            continue;
        }
        shown += Text[i];
        At << i;
    }
    return shown;
}

// Text with its access key before the character at Pos ("&&" kept as it was).
QString MarkedText(const QString& Text, qsizetype Pos) {
    // Drops the single "&" marks and sets one new mark, so the result has at most one. Pos counts
    // in Text with its old marks: "Sa&ve" with Pos 0 becomes "&Save", and with Pos 3 stays as it
    // is. Pos -1 matches no character and just removes the marks.
    QString marked;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (i == Pos)
            marked += u'&';
        if (Text[i] == u'&') {
            if (i + 1 < Text.size() && Text[i + 1] == u'&') {
                marked += QLatin1String("&&");
                ++i;
            }
            continue;
        }
        marked += Text[i];
    }
    return marked;
}

// A key an entry could take. Key is in lower case, so that 'S' and 's' count as the same key; Pos
// includes the "&" characters, as MarkedText expects.
struct TKeyCandidate {
    QChar Key;
    qsizetype Pos; // in the text
};

// One step of the matching: gives Entry a key, moving entries that hold one it could have to
// another of theirs where they can.
bool MatchKey(int Entry, const QList<QList<TKeyCandidate>>& Candidates, QHash<QChar, int>& Owner,
              QSet<QChar>& Visited, QList<int>& Chosen) {
    // A free key first: an entry is moved only when nothing else is left.
    for (int c = 0; c < Candidates[Entry].size(); ++c) {
        // Candidates stand in order of preference, so the first free one is the best the entry can
        // get without moving another.
        const QChar key = Candidates[Entry][c].Key;
        if (!Owner.contains(key)) {
            Owner.insert(key, Entry);
            Chosen[Entry] = c;
            return true;
        }
    }
    for (int c = 0; c < Candidates[Entry].size(); ++c) {
        const QChar key = Candidates[Entry][c].Key;
        if (Visited.contains(key))
            continue;
        // Each key is tried once per search, which ends the recursion when entries hold each
        // other's keys.
        Visited.insert(key);
        const int owner = Owner.value(key, -1);
        // Say entry 0 can have a or b and holds a, and entry 1 can only have a. The inner call
        // moves entry 0 to b, then entry 1 takes a. A search that fails changes neither Owner nor
        // Chosen, so an entry that has a key may be moved but does not lose out.
        if (owner < 0 || MatchKey(owner, Candidates, Owner, Visited, Chosen)) {
            Owner.insert(key, Entry);
            Chosen[Entry] = c;
            return true;
        }
    }
    return false;
}

} // namespace

void GiveAccessKeys(const QList<QAction*>& Entries) {
    // Sub-menus first, then the other entries in menu order. An entry keeps the key it has
    // unless one before it holds it; the others share out the keys left: a number standing
    // alone in the text first ("Bookmark &3"), then the first letter of a word, then any letter
    // or digit. A menu of more entries than keys leaves an entry without one only when each of
    // its letters is taken.
    QList<QAction*> lacking;
    for (QAction* a : Entries)
        if (!a->isSeparator() && !a->text().isEmpty() && a->menu())
            lacking << a;
    for (QAction* a : Entries)
        if (!a->isSeparator() && !a->text().isEmpty() && !a->menu())
            lacking << a;
    // Runs parallel to lacking, as does chosen below: the same index means the same entry in all
    // three. Despite its name, lacking holds the entries that already have a key too.
    QList<QList<TKeyCandidate>> candidates;
    for (QAction* a : std::as_const(lacking)) {
        QList<qsizetype> at;
        const QString shown = ShownText(a->text(), at);
        QList<TKeyCandidate> list;
        QSet<QChar> listed;
        // Takes an index into the shown text and stores the matching position in the marked text.
        // A key already listed is not added again, so the earliest and most preferred place wins.
        const auto add = [&](qsizetype i) {
            const QChar key = shown[i].toLower();
            if (!listed.contains(key)) {
                listed.insert(key);
                list.append({key, at[i]});
            }
        };
        const QChar own = MenuAccessKey(a->text());
        // Puts the entry's present key first. The check two characters back keeps a letter after
        // "&&" from passing as marked: in "R&&D &Log" the D is refused and the L is taken.
        for (qsizetype i = 0; i < shown.size() && !own.isNull(); ++i)
            if (at[i] > 0 && a->text()[at[i] - 1] == u'&' &&
                (at[i] < 2 || a->text()[at[i] - 2] != u'&'))
                add(i);
        // Only the character before the digit is looked at, so "3D" offers 3 here too, while
        // "Bookmark 12" offers 1 now and 2 in the last pass. For "Bookmark &3" the finished list
        // is 3, b, o, k, m, a, r.
        for (qsizetype i = 0; i < shown.size(); ++i)
            if ((i == 0 || !shown[i - 1].isLetterOrNumber()) && shown[i].isDigit())
                add(i);
        for (qsizetype i = 0; i < shown.size(); ++i)
            if ((i == 0 || !shown[i - 1].isLetterOrNumber()) && shown[i].isLetter())
                add(i);
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].isLetterOrNumber())
                add(i);
        candidates << list;
    }
    QHash<QChar, int> owner;
    QList<int> chosen(lacking.size(), -1);
    for (int i = 0; i < lacking.size(); ++i) {
        // Starts empty for each entry, because a key that led nowhere in one search may be worth
        // trying for the next. The result of MatchKey is not needed: a failure leaves chosen at
        // -1.
        QSet<QChar> visited;
        MatchKey(i, candidates, owner, visited, chosen);
    }
    for (int i = 0; i < lacking.size(); ++i) {
        const QString text = lacking[i]->text();
        // An entry left without a key loses its old mark, as another entry holds that key now.
        // When nothing changed since the last run, each marked entry finds its own key first and
        // free, so the texts stay the same however often the menu opens.
        const QString marked =
            chosen[i] < 0 ? MarkedText(text, -1) : MarkedText(text, candidates[i][chosen[i]].Pos);
        if (marked != text)
            lacking[i]->setText(marked);
    }
}
