#pragma once
// The command table: every command of the main window is one QAction registered here under its
// name (the action's object name), in one of five lists. Menus, toolbars, popup menus, the
// keyboard shortcuts, "keyboard.ini" and the plug-ins all refer to commands by that name.
//
// An action's fields beyond QAction's own (caption = text, hint = tool tip "|" status tip,
// checked, visible, enabled) are kept as dynamic properties and read through the functions
// below: its category, image index, tag (the enabling rule), its shortcut word (virtual key in
// the low byte, scShift/scCtrl/scAlt of easykeymap.h) and the further shortcut texts that run
// it. The QAction's own shortcut only shows the key in menus: the main window routes keys to
// the lists itself.
#include <QFlags>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class TChildForm;

// The five lists, in the order the main window offers them a key.
enum TActionListId { alStandard, alTools, alMarkup, alCSS, alScript };
constexpr int ActionListCount = 5;

// Action fields kept beside QAction's own.
QString ActionCategory(const QAction* Action);
void SetActionCategory(QAction* Action, const QString& Category);
int ActionImageIndex(const QAction* Action); // -1 for none
void SetActionImageIndex(QAction* Action, int Index);
// The enabling rule: -1 works without a document, 0 needs one; a positive tag is a number the
// handler reads (bookmark, heading level).
int ActionTag(const QAction* Action);
void SetActionTag(QAction* Action, int Tag);
// The shortcut word; 0 for none. Setting it also sets the key the menus show.
quint16 ActionShortCut(const QAction* Action);
void SetActionShortCut(QAction* Action, quint16 ShortCut);
// A shortcut word as the menus write it ("Ctrl+Shift+S"); the stored form ("Shift+Ctrl+S")
// for a key the menus cannot name; empty for 0.
QString ShortCutMenuText(quint16 ShortCut);
// The shortcut the table gives the action before "keyboard.ini" changes it.
quint16 ActionDefaultShortCut(const QAction* Action);
void SetActionDefaultShortCut(QAction* Action, quint16 ShortCut);
// Further key texts that run the action ("Ctrl+/" for the numeric keypad's divide key).
QStringList ActionSecondaryShortCuts(const QAction* Action);
void SetActionSecondaryShortCuts(QAction* Action, const QStringList& Texts);
// The caption without its accelerator marks ("&Save" -> "Save").
QString ActionCaptionText(const QAction* Action);

// ---- The feature refresh -------------------------------------------------------------------
// What a refresh after a caret move, an activation or an edit brings up to date: one bit each.
enum TCodeFeature : quint8 {
    cfInspector = 0x01,
    cfExplorer = 0x02,
    cfMarkup = 0x04,
    cfObjects = 0x08, // accepted, no effect
    cfAutoComplete = 0x10,
    cfCssToolbar = 0x20,
    cfCssPreview = 0x40,
    cfCssRelated = 0x80,
};
Q_DECLARE_FLAGS(TCodeFeatures, TCodeFeature)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCodeFeatures)

// What the callers of the feature refresh ask for.
namespace CodeFeatureSets {
// A document window activated, or saved under a new name.
inline constexpr TCodeFeatures Activated{cfInspector | cfExplorer | cfMarkup | cfObjects |
                                         cfCssToolbar};
// A mouse button released in the editor: all but completion.
inline constexpr TCodeFeatures MouseUp{TCodeFeatures(0xFF) & ~TCodeFeatures(cfAutoComplete)};
// A key released in the editor.
inline constexpr TCodeFeatures KeyUp{Activated | cfCssRelated};
// After a completion-list insertion.
inline constexpr TCodeFeatures AfterCompletion{cfInspector | cfExplorer | cfCssToolbar |
                                               cfCssPreview};
// The Preferences applied.
inline constexpr TCodeFeatures Preferences{cfInspector | cfExplorer | cfMarkup | cfObjects};
// A CSS rule deleted or duplicated; created; braces inserted; a property set from the
// Inspector.
inline constexpr TCodeFeatures CssRuleChanged{cfInspector | cfExplorer | cfCssToolbar};
inline constexpr TCodeFeatures CssRuleCreated{CssRuleChanged | cfAutoComplete};
inline constexpr TCodeFeatures CssBraces{cfInspector | cfAutoComplete | cfCssToolbar};
inline constexpr TCodeFeatures InspectorProperty{cfInspector | cfCssToolbar | cfCssPreview};
} // namespace CodeFeatureSets

// The tag editor that "Edit this HTML Tag" runs for a tag: the name of the command whose dialog
// edits it ("ActHTMLLink" for "a" ...), empty when none does. TagName is compared lower-cased;
// AttributeText holds the tag's attributes as name=value lines. The tag commands edit the same
// tags: this is the one table of which dialog an element belongs to.
QString TagEditorCommand(const QString& TagName, const QString& AttributeText);

// The arguments an external tool starts with: Parameters split as a command line first, then
// "%file" and "%dir" (any letter case) replaced in each argument by the file and its folder
// (with a trailing "/"), in one pass, so a name with blanks or shell characters stays one
// argument and a placeholder inside the name stays text.
QStringList ExternalToolArguments(const QString& Parameters, const QString& FileName);

class TDataActions : public QObject {
    Q_OBJECT
public:
    explicit TDataActions(QObject* AParent = nullptr);
    ~TDataActions() override;

    // The program's command table while it exists.
    static TDataActions* Instance();

    // The actions of one list in their order (actions added at run time at the end of
    // alStandard).
    const QList<QAction*>& List(TActionListId Id) const;
    // Every action, the lists in the order alStandard, alTools, alMarkup, alCSS, alScript.
    QList<QAction*> AllActions() const;
    // The action of that name in any list; none when there is none.
    QAction* Action(const QString& Name) const;
    TActionListId ListOf(const QAction* Action) const;
    // Runs Run when the named command is triggered (Run goes with Context) and adds the name to
    // Connected; the action, or none when the table has no such command.
    QAction* ConnectCommand(const QString& Name, QObject* Context, std::function<void()> Run,
                            QStringList* Connected = nullptr);

    // How often each action ran since the program started (the action-usage statistics).
    int ActionUsageCount(const QString& Name) const { return FUsage.value(Name); }

    // ---- Enabling with and without a document --------------------------------------------------
    // The no-document state: the document commands off, the main window's document items off
    // (through the names registered with RegisterDocumentItem, below), the status panes emptied and
    // the find dialog closed.
    void DisableActions();
    // The document state; the CSS commands are left to the CSS toolbar refresh.
    void EnableActions();
    // The main window's items the two switch, by the names it registers them under with
    // RegisterDocumentItem (documents/actionstates.h). Both switch the sub-menus
    // "MenuTidy" (HTML Tidy), "MenuDoctype", "MenuForms", "MenuFrames", "MenuMeta",
    // "MenuTables", "MenuHeading", "MenuEncoding", "MenuTagCase" (Change HTML Tag Case),
    // "MenuJavaScriptSnippets", "MenuPHPSnippets", "MenuToggleBookmarks",
    // "MenuGotoBookmarks", "MenuSelection", "MenuCharCase" (Change Character Case),
    // "MenuAllTabs", "MenuConvertChars" (Convert Special Chars), the Tidy button "cmdTidy",
    // the Tidy task list "TidyTasksList" and the toolbar find box "edToolbarSearch";
    // EnableActions also "MenuPHP". DisableActions alone switches off the CSS items
    // "edCSSFont", "edCSSFontSize", "ListCSSFont", "ListCSSFontSize", "MenuCSSFont",
    // "ListCssCommonStyles" and "MenuCSSLineHeight" (the CSS toolbar refresh turns them on).
    static const QStringList& DocumentMenuNames();
    static const QStringList& CssItemNames();
    // The caret, modified, size and encoding panes of the status bar lose their texts.
    std::function<void()> OnClearStatusPanes;
    // The find dialog closes when it exists.
    std::function<void()> OnCloseFindDialog;
    // Whether the closed-documents list has a last entry; none: the main data module's list.
    std::function<bool()> ClosedDocumentsAvailable;
    // A command its owner holds greyed for now, whatever the documents (Debugger Settings while a
    // debugging session runs): EnableActions leaves it as it is.
    std::function<bool(const QString& Name)> HeldGreyed;

    // ---- The feature refresh --------------------------------------------------------------------
    // Brings the panels, the CSS toolbar and the context commands in step with the caret of the
    // active document; nothing without one.
    void InvokeCodeFeatures(TCodeFeatures Features);
    // The panels it reaches, while they are not part of the program yet (empty: skipped).
    std::function<void(const QString& Tag)> OnLanguageBrowserSelect;
    // The Inspector loads the tag (code type 1) or the CSS rule (3) at Pos of Text; it empties
    // where the caret stands in neither (script, server code, another document's text), so that
    // no rows of another place are left to be written into this one.
    std::function<void(int CodeType, const QString& Text, int Pos)> OnInspectorLoad;
    std::function<void()> OnInspectorClear;
    // The Code Explorer: its language (-1 for none), a switch to another (true when it took),
    // and a new parse (ClearCache: the cache goes first).
    std::function<int()> CodeExplorerLanguage;
    std::function<bool(int Language)> OnCodeExplorerSwitch;
    std::function<void(bool ClearCache)> OnCodeExplorerParse;
    // The document window's CSS preview moves to the rule at the caret.
    std::function<void(TChildForm* Form)> OnCssPreviewRule;
    // The active editor starts its delayed completion as for a typed blank.
    std::function<void(TChildForm* Form)> OnStartCompletion;
    // "AutoToolbar": the CSS toolbar is to be shown (true) or hidden; the main window applies
    // it a moment later.
    std::function<void(bool Visible)> OnCssToolbarVisibility;
    // The main window's related-styles item.
    std::function<void(bool Enabled)> OnCssRelatedItem;
    // A plug-in signal with the code type ("update_code_type").
    std::function<void(const QString& Signal, int CodeType)> OnPluginSignal;

    // The tag editors "Edit this HTML Tag" runs, by command name (see TagEditorCommand).
    void SetTagEditor(const QString& Command, std::function<void()> Editor);
    // What the last refresh chose for "Edit this HTML Tag": the command name, empty for none,
    // and the reference it runs.
    const QString& ActionRefCommand() const { return FActionRefCommand; }
    std::function<void()> ActionRef;

    // ---- The CSS toolbar refresh ----------------------------------------------------------------
    // The formatting commands follow the declarations around the caret (a rule of a style sheet or
    // a tag's style attribute); the rule commands need a rule.
    void RefreshCSSToolbar();
    // The font and size edits show these; the main window's change handlers skip the change
    // while UpdatingCssToolbar() is true.
    std::function<void(const QString& FontFamily, const QString& FontSize)> OnCssFontEdits;
    bool UpdatingCssToolbar() const { return FUpdatingCssToolbar; }
    // The rule's "color", "background-color" and "line-height" from the last refresh.
    const QString& CssColor() const { return FCssColor; }
    const QString& CssBackgroundColor() const { return FCssBackgroundColor; }
    const QString& CssLineHeight() const { return FCssLineHeight; }
    // The colour and line-height commands keep what the user chose until the next refresh.
    void SetCssColor(const QString& Value) { FCssColor = Value; }
    void SetCssBackgroundColor(const QString& Value) { FCssBackgroundColor = Value; }
    void SetCssLineHeight(const QString& Value) { FCssLineHeight = Value; }

    // ---- Run-time actions -----------------------------------------------------------------------
    // A plug-in command or another action made at run time, in alStandard, with its item "Cmd"+Id
    // at the end of Menu (an item of that name anywhere in the main window is used instead). An
    // action named Id already there only takes the new caption. The shortcut text is ignored while
    // the main window is being made and dropped when the key is taken.
    QAction* AddUserAction(QMenu* Menu, const QString& Id, int MenuCategory,
                           const QString& Category, const QString& ShortCut, bool DocumentAction,
                           const QString& Title, std::function<void(QAction* Sender)> Handler);
    // The sub-menu "Cmd"+Id, added at the end of Menu when there is none.
    QMenu* AddUserCategory(QMenu* Menu, const QString& Id, int MenuCategory, const QString& Title);
    // Frees the item "Cmd"+Id and the action Id; either may be absent.
    void RemoveUserAction(const QString& Id);
    void RemoveUserCategory(const QString& Id);
    // Whether a shortcut word already runs a command (the keyboard module sets it); none: any
    // action of the table with that word.
    std::function<bool(quint16 ShortCut)> IsShortCutTaken;
    // True while the main window loads its dock layout: like its creation, a time when
    // "keyboard.ini" decides the keys afterwards.
    std::function<bool()> LayoutLoading;

    // ---- External tools -------------------------------------------------------------------------
    // The External Programs menu the tools go into.
    void SetToolsMenu(QMenu* Menu) { FToolsMenu = Menu; }
    QMenu* ToolsMenu() const { return FToolsMenu; }
    // Rebuilds the tools from the list of name=value entries, the value a comma text of title,
    // program and parameters. An empty list only disables the menu.
    void LoadToolsMenu(const QStringList& Tools);
    QAction* AddUserToolAction(const QString& Id, const QString& Title);
    void CleanUpUserToolActions();
    // The rest of ActionName after Prefix; empty when it does not begin with it.
    static QString GetActionId(const QString& Prefix, const QString& ActionName);
    void UserToolActionExecute(QAction* Sender);
    // Starts a tool (tests replace it) in Folder, the active document's folder when it has a
    // file (else empty: the program's own); none: started through ShellExecuteChecked with
    // ExternalToolArguments.
    std::function<void(const QString& Program, const QStringList& Arguments, const QString& Folder)>
        OnRunTool;

    // ---- Settings -------------------------------------------------------------------------------
    // The option commands' checks from the settings, once the main window has read them.
    void InitActionsBySettings();

private:
    QAction* MakeAction(TActionListId List, const QString& Name);
    void SetEnabledIfChanged(const char* Name, bool Enabled);
    void ResetCssToolbar(bool Enabled);
    bool ShortCutTaken(quint16 ShortCut) const;
    void ExpandToolParameters(const QString& ToolPath, const QString& Parameters, TChildForm* Form);
    QObject* UserItem(const QString& Name) const;

    QList<QAction*> FLists[ActionListCount];
    QHash<QString, QAction*> FByName;
    // The menu items and sub-menus of run-time actions, by item name.
    QHash<QString, QPointer<QObject>> FItems;
    QHash<QString, int> FUsage;
    QHash<QString, std::function<void()>> FTagEditors;
    QString FActionRefCommand;
    bool FUpdatingCssToolbar = false;
    QString FCssColor;
    QString FCssBackgroundColor;
    QString FCssLineHeight;
    QPointer<QMenu> FToolsMenu;
    QStringList FTools;
    // The document the Code Explorer was last brought in step with.
    QPointer<QObject> FExplorerForm;
};

// The command table while it exists (none before it is made and after it is gone).
inline TDataActions* DataActions() {
    return TDataActions::Instance();
}
