#pragma once
// The View and Help menus' commands: the tool panels and the status bar, the document tabs in
// one group, rows or columns, the previews in a browser, the product's web pages and online
// help, the keyboard shortcuts. Commands whose subsystem is not part of the program yet (the
// built-in preview pane, the references, the web links editor, the update check, the
// preferences) are connected only when their hook is set, so that the menus show them disabled.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class TChildForm;
class TDataActions;
class TDockSite;
class TLarkwell;
class TToolPanels;

struct TViewCommandHooks {
    // The built-in previews read the document again (ActRefreshPreview).
    std::function<void()> OnRefreshPreviews;
    // The preview options ("PreviewToolbar", "PreviewRulers", "PreviewTabs", "PreviewSynch")
    // changed; Form is the active document window, null without one.
    std::function<void(TChildForm* Form, const QString& Option)> OnApplyPreviewOption;
    // Help on the word at the active editor's caret (the language references).
    std::function<void()> OnHelpForCurrentItem;
    // The web links editor; true when it closed with OK (the Web Links menu is filled again).
    std::function<bool()> OnEditWebLinks;
    std::function<void()> OnCheckNewVersion;
    // The preferences dialog, opened on Page (empty: where it was left).
    std::function<void(const QString& Page)> OnPreferences;
};
TViewCommandHooks& ViewCommandHooks();

// Connects the view, panel, preview, tab and help commands; the names of the commands connected.
QStringList ConnectViewCommands(TDataActions& Actions, TLarkwell& Window);

// The tool panels' commands: a toggle per panel whose check follows the panel (the user's own
// close button included), and Hide Panels. Shared by the View menu's and the workspace's
// commands; the names connected.
QStringList ConnectPanelToggles(TDataActions& Actions, TToolPanels& Panels,
                                const QStringList& Names);
// Gives the focus to the natural first control of the panel's form (TToolPanels::FocusPanel);
// false when the panel is closed, has no form yet or nothing in it can take the focus.
bool FocusPanelForm(TToolPanels& Panels, const QString& Name);
// The Activate commands: a closed panel is opened first through its toggle command Toggle, then
// it gets the focus as FocusPanelForm gives it.
bool ShowAndFocusPanel(TDataActions& Actions, TToolPanels& Panels, const QString& Toggle,
                       const QString& Name);

// Every document of Site into one tab group, in their order; the active one stays in front.
void ResetDocumentTabs(TDockSite* Site);

// What a browser launched for a preview is given: an address stays as it is, a file name
// becomes a file address (blanks and other signs escaped).
QUrl PreviewLaunchAddress(const QString& Name);
