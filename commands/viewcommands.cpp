/*
 * Ties the View and Help commands to the panels, document tabs, browser previews and product pages
 * they act on. ConnectViewCommands does this in one pass and returns the names it connected; the
 * handlers run later and read AppSettings, ChildFormManager and the shared ViewCommandHooks at the
 * moment of the click. A hook that decides whether its command is connected must therefore be set
 * before that pass. The checks of toggles are set again from the panel, bar or setting after a
 * run, because Qt flips a checkable action by itself before the handler is called.
 */
#include "commands/viewcommands.h"

#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/shortcutsdialog.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentarea.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "platform/docksite.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QStatusBar>

TViewCommandHooks& ViewCommandHooks() {
    static TViewCommandHooks hooks;
    return hooks;
}

namespace {
QAction* Hook(TDataActions& Actions, QStringList& Connected, const char* Name,
              std::function<void()> Run) {
    return Actions.ConnectCommand(QLatin1String(Name), nullptr, std::move(Run), &Connected);
}

// The panel a command mirrors.
QString PanelOfAction(const QString& Action) {
    for (const TToolPanels::TPanelInfo& info : TToolPanels::PanelInfos())
        if (info.Action == Action)
            return info.Name;
    // An empty name means that no panel has this command; ConnectPanelToggles then leaves the
    // action unconnected.
    return QString();
}

// A product link (a web address, or a page of the guide beside the program) through the desktop.
bool OpenProductAddress(const QUrl& Url) {
    return Url.isValid() && !Url.isEmpty() && OpenDesktopUrl(Url);
}
} // namespace

QUrl PreviewLaunchAddress(const QString& Name) {
    if (Name.contains(QLatin1String("://")))
        return QUrl(Name);
    // fromLocalFile escapes blanks, "#", "?" and "%" alike: a name holding them stays one file.
    return QUrl::fromLocalFile(Name);
}

QStringList ConnectPanelToggles(TDataActions& Actions, TToolPanels& Panels,
                                const QStringList& Names) {
    QStringList connected;
    for (const QString& name : Names) {
        QAction* a = Actions.Action(name);
        // A name without an action is skipped and stays out of the returned list.
        if (!a)
            continue;
        if (name == QLatin1String("ActHidePanels")) {
            // Panels is the connection's context object, so the connection ends with it and the
            // reference held by the lambda is not used after that.
            QObject::connect(a, &QAction::triggered, &Panels, [&Panels, a] {
                Panels.ToggleHidePanels();
                a->setChecked(AppSettings.HidePanels);
            });
        } else {
            const QString panel = PanelOfAction(name);
            if (panel.isEmpty())
                continue;
            // AI Chat takes the first case that fits: one of the two terminal engines opens its
            // session, even when the panel is open already; otherwise a closed panel opens through
            // ShowAIChatPanel, and an open one falls through to TogglePanel like the other panels.
            // Actions is held by reference and must live as long as Panels.
            QObject::connect(a, &QAction::triggered, &Panels, [&Actions, &Panels, a, panel, name] {
                // With a coding agent as the AI engine, AI Chat is that agent's terminal.
                if (name == QLatin1String("ActAIChat") && Assistants().IsCodexEngineSelected())
                    Assistants().OpenCodexSession();
                else if (name == QLatin1String("ActAIChat") &&
                         Assistants().IsClaudeCodeEngineSelected())
                    Assistants().OpenClaudeCodeSession();
                else if (name == QLatin1String("ActAIChat") && !Panels.IsPanelOpen(panel))
                    Panels.ShowAIChatPanel(true);
                else
                    Panels.TogglePanel(panel, true);
                // Qt flipped the check already; the panel says what it is.
                a->setChecked(Panels.IsPanelOpen(panel));
                // The panel just opened shows what the caret stands in.
                if (name == QLatin1String("ActInspector"))
                    Actions.InvokeCodeFeatures(cfInspector);
                else if (name == QLatin1String("ActCodeExplorer"))
                    Actions.InvokeCodeFeatures(cfExplorer);
            });
            // The first check comes from the panel's present state, as no visibility change may
            // follow the connecting.
            a->setChecked(Panels.IsPanelOpen(panel));
        }
        connected << name;
    }
    // The panels' own close buttons, layouts and Hide Panels reach the checks too.
    Panels.OnPanelVisibilityChanged = [&Actions](const QString& Action, bool Checked) {
        // setChecked emits toggled but not triggered, so following a panel here does not run its
        // command again. There is one such handler per TToolPanels, and a later
        // ConnectPanelToggles call replaces it; since it finds the action by name instead of using
        // Names, it serves the commands of earlier calls on the same Actions too.
        if (QAction* a = Actions.Action(Action))
            a->setChecked(Checked);
    };
    return connected;
}

bool FocusPanelForm(TToolPanels& Panels, const QString& Name) {
    // The form is tested first, so FocusPanel is not asked about a panel that has none yet.
    return Panels.PanelForm(Name) && Panels.FocusPanel(Name);
}

bool ShowAndFocusPanel(TDataActions& Actions, TToolPanels& Panels, const QString& Toggle,
                       const QString& Name) {
    // A closed panel opens through its own command, which keeps its check and makes the form.
    if (!Panels.IsPanelOpen(Name))
        if (QAction* a = Actions.Action(Toggle); a && a->isEnabled())
            a->trigger();
    return FocusPanelForm(Panels, Name);
}

void ResetDocumentTabs(TDockSite* Site) {
    if (!Site)
        return;
    // The documents are collected before the first one is docked, so that moving panels does not
    // disturb the walk over the site's list. Tool panels are left where they are.
    QList<TDockPanel*> documents;
    for (TDockPanel* p : Site->Panels())
        if (p->ClientKind() == dkDocument)
            documents.append(p);
    if (documents.isEmpty())
        return;
    // Remembered before the moves, since docking may make another panel the active one.
    TDockPanel* active = Site->ActivePanel();
    // Each at its place of the site's order, which the document list follows too.
    Site->BeginUpdate();
    // The loop index is the tab position: documents A, B and C, found in that order, go to 0, 1
    // and 2 of the space zone's client area. The update bracket must be closed again by EndUpdate,
    // so nothing may return from between the two.
    for (int i = 0; i < documents.size(); ++i)
        Site->DockPanel(documents[i], Site->SpaceZone(), dsClient, i);
    Site->EndUpdate();
    // False when a tool panel was active or none was, so null is not dereferenced and the focus is
    // not drawn to a document.
    if (documents.contains(active)) {
        active->ShowPanel();
        Site->SetActivePanel(active);
    }
}

QStringList ConnectViewCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    // This helper holds connected by reference and may be used only while ConnectViewCommands
    // runs. The functions passed to it outlive the call, so they must capture locals by value;
    // Window and Actions belong to the caller and may be held by reference.
    const auto hook = [&](const char* Name, std::function<void()> Run) {
        return Hook(Actions, connected, Name, std::move(Run));
    };
    TViewCommandHooks& hooks = ViewCommandHooks();

    // ---- panels and the status bar ----
    if (TToolPanels* panels = Window.ToolPanels()) {
        connected << ConnectPanelToggles(
            Actions, *panels,
            {QStringLiteral("ActFileExplorer"), QStringLiteral("ActInspector"),
             QStringLiteral("ActCodeExplorer"), QStringLiteral("ActWinObjects"),
             QStringLiteral("ActSqlExplorer"), QStringLiteral("ActWinOutput"),
             QStringLiteral("ActAIChat")});
        // The panel toggles are connected just above, so the trigger in ShowAndFocusPanel finds a
        // working command.
        hook("ActFileExplorerFocus", [&Actions, panels] {
            ShowAndFocusPanel(Actions, *panels, QStringLiteral("ActFileExplorer"),
                              QStringLiteral("dockPanelFileExplorer"));
        });
    }
    // Connected with an empty function first, because the real handler needs the action that hook
    // returns in order to set its check.
    if (QAction* a = hook("ActStatusBar", [] {})) {
        QObject::connect(a, &QAction::triggered, a, [&Window, a] {
            QStatusBar* bar = Window.statusBar();
            // isHidden tells whether the bar itself was hidden. isVisible would also be false
            // while the main window is not shown, and the check would start out wrong.
            bar->setHidden(!bar->isHidden());
            a->setChecked(!bar->isHidden());
        });
        a->setChecked(!Window.statusBar()->isHidden());
    }

    // ---- document tabs ----
    hook("ActTabReset", [&Window] {
        ResetDocumentTabs(Window.DockSite());
        Window.SetEditorFocus();
    });
    const struct {
        const char* Name;
        bool Rows;
        int Count;
    } arrangements[] = {{"ActTabRows2", true, 2},
                        {"ActTabRows3", true, 3},
                        {"ActTabColumns2", false, 2},
                        {"ActTabColumns3", false, 3}};
    for (const auto& a : arrangements)
        hook(a.Name, [&Window, a] { ArrangeDocumentTabs(Window.DockSite(), a.Rows, a.Count); });
    hook("ActTabDuplicate", [] { DuplicateActiveDocument(0); });
    hook("ActTabSplitVertically", [] { DuplicateActiveDocument(1); });
    hook("ActTabSplitHorizontally", [] { DuplicateActiveDocument(2); });

    // ---- the document's folder on the desktop ----
    hook("ActWinExplore", [] {
        // The window and its name are tested before the folder, since QDir takes an empty path as
        // the current directory and would report it as existing. Without a usable folder the home
        // directory opens.
        const TChildForm* f = ChildFormManager->ActiveChild();
        const QString folder = f ? QFileInfo(f->FName).absolutePath() : QString();
        OpenDesktopUrl(QUrl::fromLocalFile(
            f && !f->FName.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath()));
    });

    // ---- previews in a browser ----
    const struct {
        const char* Name;
        QString TAppSettings::*Browser;
    } browsers[] = {{"ActPreview", &TAppSettings::DefPreview},
                    {"ActPreviewFireFox", &TAppSettings::FireFox},
                    {"ActPreviewChrome", &TAppSettings::Chrome},
                    {"ActPreviewOpera", &TAppSettings::Opera}};
    for (const auto& b : browsers)
        hook(b.Name, [&Window, b] { Window.ExecFilePreview(AppSettings.*b.Browser); });
    // Without a program of its own this browser is the desktop's choice, given the address.
    hook("ActPreviewEdge", [&Window] {
        // A setting of blanks alone counts as no program.
        if (!AppSettings.Edge.trimmed().isEmpty()) {
            Window.ExecFilePreview(AppSettings.Edge);
            return;
        }
        Window.ExecFilePreview(QString(), [](const QString& Name) {
            if (!OpenDesktopUrl(PreviewLaunchAddress(Name)))
                ShowDocumentError(QStringLiteral("Launching Edge browser failed."));
        });
    });
    // The hook is tested twice: here to decide whether the command is connected at all, and again
    // in the handler, which calls whatever hook is set by then and does nothing if it was cleared.
    // The other optional commands below follow the same pattern.
    if (hooks.OnRefreshPreviews)
        hook("ActRefreshPreview", [] {
            if (ViewCommandHooks().OnRefreshPreviews)
                ViewCommandHooks().OnRefreshPreviews();
        });
    if (hooks.OnApplyPreviewOption) {
        const struct {
            const char* Name;
            const char* Option;
            bool TAppSettings::*Setting;
        } options[] = {{"ActPreviewToolbar", "PreviewToolbar", &TAppSettings::PreviewToolbar},
                       {"ActPreviewRulers", "PreviewRulers", &TAppSettings::PreviewRulers},
                       {"ActPreviewSynch", "PreviewSynch", &TAppSettings::PreviewSynch},
                       {"ActPreviewTabs", "PreviewTabs", &TAppSettings::PreviewTabs}};
        for (const auto& o : options) {
            QAction* a = Actions.Action(QLatin1String(o.Name));
            // The action is looked up before connecting because the handler sets its check;
            // without one the option is skipped.
            if (!a)
                continue;
            a->setChecked(AppSettings.*o.Setting);
            hook(o.Name, [a, o] {
                // The setting, not the action's check, is what gets flipped, and the check then
                // follows it. Both are done before the hook is called, so the hook already reads
                // the new value.
                AppSettings.*o.Setting = !(AppSettings.*o.Setting);
                a->setChecked(AppSettings.*o.Setting);
                if (ViewCommandHooks().OnApplyPreviewOption)
                    ViewCommandHooks().OnApplyPreviewOption(ChildFormManager->ActiveChild(),
                                                            QLatin1String(o.Option));
            });
        }
    }

    // ---- help and the product's pages ----
    hook("ActHelpTopics", [] { OpenProductAddress(ProductHelpPage(TGuidePage::Index)); });
    hook("ActWebSite", [] { OpenProductAddress(ProductAddress(strURLGeneral)); });
    hook("ActOnlineSupport", [] { OpenProductAddress(ProductAddress(strURLSupport)); });
    if (hooks.OnHelpForCurrentItem)
        hook("ActHelpCode", [] {
            if (ViewCommandHooks().OnHelpForCurrentItem)
                ViewCommandHooks().OnHelpForCurrentItem();
        });
    if (hooks.OnEditWebLinks)
        hook("ActWebLinksEdit", [] {
            if (ViewCommandHooks().OnEditWebLinks)
                ViewCommandHooks().OnEditWebLinks();
        });
    if (hooks.OnCheckNewVersion)
        hook("ActNewVersion", [] {
            if (ViewCommandHooks().OnCheckNewVersion)
                ViewCommandHooks().OnCheckNewVersion();
        });
    hook("ActKeyboardShortcuts", [&Window] { ShowKeyboardShortcuts(&Window); });
    if (hooks.OnPreferences) {
        hook("ActPreferences", [] {
            if (ViewCommandHooks().OnPreferences)
                ViewCommandHooks().OnPreferences(QString());
        });
        // Depends on the same hook as ActPreferences, but names a page to open where that command
        // passes an empty string.
        hook("ActConfigureBrowsers", [] {
            if (ViewCommandHooks().OnPreferences)
                ViewCommandHooks().OnPreferences(QStringLiteral("Preview - Browsers"));
        });
    }
    return connected;
}
