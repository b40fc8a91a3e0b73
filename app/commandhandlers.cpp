/*
 * Binds named menu actions to handlers, records which names got one and greys the rest. ConnectAll
 * fills the set of available names that DisableUnavailable reads, so the connecting has to come
 * first; from then on a services listener regreys or frees commands as their needs change. The
 * free functions below fill the dynamic menu lists, tie sub-menu enabling to the document state,
 * and refresh the caret-dependent features after input. Handlers mostly look up the active
 * document and the shared action table when they run, not when they are connected, so one
 * connection serves whichever document is current.
 */
#include "app/commandhandlers.h"
#include "commands/actiontable.h"
#include "commands/codecollections.h"
#include "commands/codetoolcommands.h"
#include "commands/csscommands.h"
#include "commands/dataactions.h"
#include "commands/debugcommands.h"
#include "commands/editcommands.h"
#include "commands/filecommands.h"
#include "commands/layoutsdialog.h"
#include "commands/mainwindowhandlers.h"
#include "commands/markupcommands.h"
#include "commands/scriptcommands.h"
#include "commands/servicefeatures.h"
#include "commands/shortcutsdialog.h"
#include "commands/snippetcommands.h"
#include "commands/tagcommands.h"
#include "commands/textcommands.h"
#include "commands/viewcommands.h"
#include "commands/webcommands.h"
#include "commands/workspacecommands.h"
#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/completion.h"
#include "documents/documentarea.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "platform/docksite.h"
#include "platform/userinterface.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <memory>

// Gives null when no document is active, so callers test the result. The manager itself is not
// tested and must exist by the time of the call. The answer holds only for the moment: ask again
// rather than keep the pointer.
TCustomEasyEdit* ActiveDocumentEditor() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->Editor() : nullptr;
}

// Keeps references only, so the window and the action table must outlive this object. Nothing is
// connected until ConnectAll.
TCommandHandlers::TCommandHandlers(TLarkwell& Window, TDataActions& Actions)
    : FWindow(Window), FActions(Actions) {}

TCommandHandlers::~TCommandHandlers() {
    // Zero means no listener was registered. A registered one captures this object, so it must go
    // before the object does.
    if (FServicesListener)
        RemoveServicesListener(FServicesListener);
}

QAction* TCommandHandlers::Connect(const char* Name, std::function<void()> Run) {
    return Connect(QString::fromLatin1(Name), std::move(Run));
}

// The name counts as available only when ConnectCommand returned an action. On null it stays out
// of FAvailable, and DisableUnavailable treats the command as one without a handler.
QAction* TCommandHandlers::Connect(const QString& Name, std::function<void()> Run) {
    QAction* action = FActions.ConnectCommand(Name, &FWindow, std::move(Run));
    if (action)
        FAvailable.insert(Name);
    return action;
}

QAction* TCommandHandlers::ConnectEditor(const char* Name,
                                         std::function<void(TCustomEasyEdit&)> Run) {
    // The editor is fetched at each run, so the command acts on the document active then. With no
    // active document the command does nothing.
    return Connect(Name, [Run] {
        if (TCustomEasyEdit* e = ActiveDocumentEditor())
            Run(*e);
    });
}

// Each module connects its own commands and returns their names, which are marked here so that
// DisableUnavailable leaves them alone. Inside one loop the calls joined by + may run in any
// order, since C++ leaves the order of the operands open; calls that depend on one another need
// separate loops, as the first two have.
void TCommandHandlers::ConnectAll() {
    // ---- the Environment Layouts dialog and the customised bars (before the workspace
    // commands, which connect Manage Layouts only when the dialog is there) ----
    for (const QString& name : ConnectLayoutCommands(FActions, FWindow))
        MarkAvailable(name);
    // ---- addresses, remote sites and projects (before the File menu, whose Compare with
    // Remote is connected only when its hook is set) ----
    for (const QString& name : ConnectWebCommands(FActions, FWindow))
        MarkAvailable(name);
    // ---- the File and Edit menus ----
    for (const QString& name :
         ConnectFileCommands(FActions, FWindow) + ConnectEditCommands(FActions, FWindow))
        MarkAvailable(name);
    // The user's explicit request: the list at once, whatever the key.
    ConnectEditor("ActShowAutoComplete", [](TCustomEasyEdit& e) {
        // The completion object is looked up from the active child, the same document that e came
        // from. Where the child has none, the editor's own completion is used.
        if (TDocumentCompletion* c = TDocumentCompletion::Of(ChildFormManager->ActiveChild()))
            c->InsReplTxtWithAC();
        else
            e.ExecAutoCompleteNow(u'!');
    });
    // After an inserted item the panels follow the code at the caret.
    CompletionHooks().AfterInsert = [](TChildForm*) {
        // The hook captures nothing and may run at a time when no action table exists, so the
        // table is looked up on each call.
        if (TDataActions* actions = DataActions())
            actions->InvokeCodeFeatures(CodeFeatureSets::AfterCompletion);
    };
    // ---- the markup, CSS and text commands ----
    for (const QString& name :
         ConnectTagCommands(FActions, FWindow) + ConnectMarkupCommands(FActions, FWindow) +
             ConnectCssCommands(FActions, FWindow) + ConnectTextCommands(FActions, FWindow) +
             ConnectScriptCommands(FActions, FWindow) + ConnectCodeToolCommands(FActions, FWindow))
        MarkAvailable(name);
    // ---- the Debug commands ----
    for (const QString& name : ConnectDebugCommands(FActions, FWindow))
        MarkAvailable(name);
    // ---- the View, Help and workspace commands ----
    for (const QString& name :
         ConnectViewCommands(FActions, FWindow) + ConnectWorkspaceCommands(FActions, FWindow))
        MarkAvailable(name);
}

// Must run after ConnectAll: a command not yet in FAvailable at this point goes into the disabled
// group, and nothing here takes it out again.
void TCommandHandlers::DisableUnavailable() {
    const auto makeGroup = [this](const char* Name) {
        // The groups are used for their shared enabled state, not for exclusive choice. With the
        // policy None, checkable actions keep independent check marks; the default policy would
        // let only one member be checked. While a group is disabled, calling setEnabled(true) on a
        // member does not switch it on.
        auto* group = new QActionGroup(&FActions);
        group->setObjectName(QLatin1String(Name));
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        group->setEnabled(false);
        return group;
    };
    FUnavailable = makeGroup("UnavailableCommands");
    // Kept apart from the first group because its membership changes: commands here do have
    // handlers and return to use once their service appears.
    FMissingService = makeGroup("MissingServiceCommands");
    // Only the built-in commands: those made at run time (external tools, plug-ins) come with
    // their handlers.
    for (const TActionRow& row : ActionTable()) {
        const QString name = QLatin1String(row.Name);
        QAction* a = FActions.Action(name);
        // Skips table rows that have no action as well as commands with a handler. The latter may
        // still be greyed by UpdateServiceCommands below.
        if (!a || FAvailable.contains(name))
            continue;
        FUnavailable->addAction(a);
        const QString need = MissingCommandNeed(name);
        ShowGreyedReason(a,
                         need.isEmpty() ? QStringLiteral("Not available in this version") : need);
    }
    // Run once for the present state, then again from the listener at each change. The id test
    // keeps a repeated call from registering a second listener.
    UpdateServiceCommands();
    if (!FServicesListener)
        FServicesListener = AddServicesListener([this] { UpdateServiceCommands(); });
}

// Compares what each command lacks now with whether it is already in the group, and moves only
// those where the two disagree.
void TCommandHandlers::UpdateServiceCommands() {
    // The pointer is null until DisableUnavailable has made the group.
    if (!FMissingService)
        return;
    QList<QAction*> turnOn;
    // An action may appear in several need rows. The reason is asked for by action name, not by
    // row, so the first row settles it: with two rows for one action, the second is skipped and
    // the action enters turnOn at most once.
    QSet<QString> seen;
    for (const TCommandNeed& need : CommandNeeds()) {
        const QString name = QLatin1String(need.Action);
        // Commands without a handler are left out because an action belongs to one group at a
        // time: adding one here would pull it out of FUnavailable, and it could later be switched
        // on with nothing to run.
        if (seen.contains(name) || !FAvailable.contains(name))
            continue;
        seen.insert(name);
        QAction* a = FActions.Action(name);
        if (!a)
            continue;
        const QString reason = MissingCommandNeed(name);
        // Membership of the group serves as the record of what is greyed. Reason and not greyed:
        // add it. No reason and greyed: release it below. In the other two cases the group stays
        // as it is.
        const bool greyed = a->actionGroup() == FMissingService;
        if (!reason.isEmpty() && !greyed)
            FMissingService->addAction(a);
        else if (reason.isEmpty() && greyed)
            turnOn.append(a);
        // Called even when the group did not change, since the reason may differ from last time;
        // an empty reason is passed on too.
        ShowGreyedReason(a, reason);
    }
    // The release below enables the whole group for a moment, so it is skipped when no action is
    // leaving.
    if (turnOn.isEmpty())
        return;
    // An action leaving a disabled group keeps the state the group gave it: the group lets go
    // of it while enabled, so that the action has its own state again (its enabling rules'),
    // and greys the rest once more.
    FMissingService->setEnabled(true);
    for (QAction* a : turnOn)
        FMissingService->removeAction(a);
    FMissingService->setEnabled(false);
}

// Returns one filler per list, keyed by the menu's name. The fillers written out here start with
// clear(), which deletes the actions the menu owns together with their connections, so refilling
// does not pile up handlers. Window is captured by reference and must outlive the fillers.
QHash<QString, TMenuListFiller> MenuListFillers(TLarkwell& Window) {
    QHash<QString, TMenuListFiller> fillers;
    // Entries whose text is the user's: "&" is no accelerator there.
    const auto plain = [](QString Text) { return Text.replace(u'&', QStringLiteral("&&")); };
    fillers.insert(QStringLiteral("ReopenMenuList"), [plain](QMenu* List) {
        List->clear();
        DropMissingRecentFiles(Environment().RecentFiles);
        // Only the label is escaped; the handler keeps a copy of the raw name. "R&D.html" becomes
        // the label "R&&D.html", which the menu draws as R&D.html, while OpenFile still receives
        // "R&D.html".
        for (const QString& name : Environment().RecentFiles)
            QObject::connect(List->addAction(plain(name)), &QAction::triggered, List,
                             [name] { OpenFile(name, false); });
        // A disabled entry stands in for an empty list, so the menu still has something to show.
        if (List->isEmpty())
            List->addAction(QStringLiteral("(empty)"))->setEnabled(false);
    });
    // The open dialog in a recent folder, with no file name.
    fillers.insert(QStringLiteral("LstOpenFrom"), [plain](QMenu* List) {
        List->clear();
        for (const QString& folder : Environment().RecentFolders)
            QObject::connect(List->addAction(plain(folder)), &QAction::triggered, List, [folder] {
                // The folder is set on the shared dialog before OpenFilesWithDialog runs. Without
                // a data module the entry does nothing.
                if (TDataMain* data = DataMain()) {
                    data->OpenDialog()->setDirectory(folder);
                    data->OpenDialog()->selectFile(QString());
                    OpenFilesWithDialog();
                }
            });
        if (List->isEmpty())
            List->addAction(QStringLiteral("(empty)"))->setEnabled(false);
    });
    // The browsers the user set up: the active document previewed in the one chosen.
    fillers.insert(QStringLiteral("LstPreviewMenu"), [&Window, plain](QMenu* List) {
        List->clear();
        for (const QString& line : Environment().Browsers) {
            // Splits at the first "=" only, so a program may contain more of them: "Test=/opt/b
            // --x=1" gives the label "Test" and the program "/opt/b --x=1". A line without "=" is
            // all label and passes an empty program.
            const int eq = int(line.indexOf(u'='));
            const QString program = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
            QObject::connect(List->addAction(plain(eq < 0 ? line : line.left(eq))),
                             &QAction::triggered, List,
                             [&Window, program] { Window.ExecFilePreview(program); });
        }
        if (List->isEmpty())
            List->addAction(QStringLiteral("(empty)"))->setEnabled(false);
    });
    fillers.insert(QStringLiteral("NewDocList"), FillNewDocumentList);
    fillers.insert(QStringLiteral("WindowList"), [plain](QMenu* List) {
        List->clear();
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* form = ChildFormManager->GetChild(i);
            QAction* a = List->addAction(plain(DocumentDisplayName(form->Caption())));
            a->setCheckable(true);
            // The check mark shows the active document at filling time; it does not follow later
            // switches until the list is filled again.
            a->setChecked(form == ChildFormManager->ActiveChild());
            // The document may be closed while its entry still exists. The guarded pointer then
            // turns null and the click does nothing.
            QObject::connect(a, &QAction::triggered, List, [form = QPointer<TChildForm>(form)] {
                if (form)
                    UpdateDocumentCaption(form, 2);
            });
        }
        if (List->isEmpty())
            List->addAction(QStringLiteral("(no documents)"))->setEnabled(false);
    });
    fillers.insert(QStringLiteral("LstWebLinks"), [&Window, plain](QMenu* List) {
        List->clear();
        for (const QString& line : Environment().WebLinks) {
            // Split as for the browsers, at the first "=", so "Docs=page?id=5" keeps "page?id=5"
            // as the address.
            const int eq = int(line.indexOf(u'='));
            const QString url = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
            QAction* a = List->addAction(plain(eq < 0 ? line : line.left(eq)));
            // Both "Docs" and "Docs=" leave the address empty, so the entry is shown but cannot be
            // chosen.
            a->setEnabled(!url.isEmpty());
            QObject::connect(a, &QAction::triggered, List,
                             [&Window, url] { OpenLinkAddress(url, &Window); });
        }
    });
    fillers.insert(QStringLiteral("LayoutsMenuList"),
                   [&Window](QMenu* List) { FillLayoutsMenuList(List, Window); });
    fillers.insert(QStringLiteral("ListPHPSnippets"),
                   [](QMenu* List) { FillSnippetList(List, PhpSnippets()); });
    fillers.insert(QStringLiteral("ListJSSnippets"),
                   [](QMenu* List) { FillSnippetList(List, JsSnippets()); });
    // The settings are read when the list is filled, not when the filler is made, so later changes
    // to them show up at the next filling.
    fillers.insert(QStringLiteral("ListDoctype"),
                   [](QMenu* List) { FillDoctypeList(List, Environment().Doctypes); });
    fillers.insert(QStringLiteral("ListEncoding"),
                   [](QMenu* List) { FillEncodingList(List, Environment().Encodings); });
    fillers.insert(QStringLiteral("TidyTasksList"), FillTidyTasksList);
    fillers.insert(QStringLiteral("LstRelatedStyles"), FillRelatedStyles);
    fillers.insert(QStringLiteral("LstProjects"),
                   [&Window](QMenu* List) { FillProjectsList(List, Window); });
    return fillers;
}

// Connects to the menu's opening and closing, so one call per menu is enough. Does nothing when
// the menu is absent.
void PrepareEditorPopup(const TMainMenus& Menus) {
    QMenu* popup = Menus.Menu(QStringLiteral("PopupMenu"));
    if (!popup)
        return;
    static const char* const placeBound[] = {"ActUpdateImageSize", "ActOpenLinkedFile",
                                             "ActEditThisTag", "ActFindDeclaration"};
    QMenu* related = Menus.Menu(QStringLiteral("LstRelatedStyles"));
    // The same actions stand in the main menus, where they stay visible: they are hidden only
    // while this menu is open.
    QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, related] {
        // Visibility is taken from the enabled state at the moment of opening, so the enabling
        // rules must have run by then for the menu to match the caret.
        for (QAction* a : popup->actions())
            for (const char* name : placeBound)
                if (a->objectName() == QLatin1String(name))
                    a->setVisible(a->isEnabled());
        // A sub-menu's entry is hidden through its menuAction; the menu's own visibility is about
        // whether it is open.
        if (related)
            related->menuAction()->setVisible(related->isEnabled());
    });
    // Sets the actions visible without recalling their earlier state, so an action named in
    // placeBound cannot be kept hidden by other code once this menu has closed.
    QObject::connect(popup, &QMenu::aboutToHide, popup, [popup, related] {
        for (QAction* a : popup->actions())
            for (const char* name : placeBound)
                if (a->objectName() == QLatin1String(name))
                    a->setVisible(true);
        if (related)
            related->menuAction()->setVisible(true);
    });
}

void ShowEditorPopup(const TMainMenus& Menus, QWidget& Edit, const QPoint& Pos) {
    // popup() returns at once, unlike exec(), so the caller goes on while the menu is open.
    if (QMenu* popup = Menus.Menu(QStringLiteral("PopupMenu")))
        popup->popup(Edit.mapToGlobal(Pos));
}

// Menus have to be in their initial enabled state before this call, because that state is read
// once here and kept.
void WireCommandTable(TLarkwell& Window, TDataActions& Actions, const TMainMenus& Menus) {
    // The enabling switches the document sub-menus by name; the lists it names under other
    // names are the ones the menus call by their own.
    static const struct {
        const char* Item;
        const char* Menu;
    } aliases[] = {{"MenuDoctype", "ListDoctype"},
                   {"MenuEncoding", "ListEncoding"},
                   {"MenuJavaScriptSnippets", "ListJSSnippets"},
                   {"MenuPHPSnippets", "ListPHPSnippets"}};
    QStringList names = TDataActions::DocumentMenuNames();
    names << QStringLiteral("MenuPHP");
    for (const QString& name : names) {
        QString menuName = name;
        // The alias changes only which menu is looked up. "MenuDoctype" finds the menu
        // "ListDoctype" but is still registered as "MenuDoctype", the name the enabling rules use.
        for (const auto& a : aliases)
            if (name == QLatin1String(a.Item))
                menuName = QString::fromLatin1(a.Menu);
        QMenu* menu = Menus.Menu(menuName);
        if (!menu)
            continue;
        // A list nobody fills yet stays off whatever the document.
        const bool available = menu->isEnabled();
        // Both conditions must hold: a menu that was off at wiring has available false, so a later
        // call with true still gives false. The guarded pointer covers a menu deleted after the
        // registration.
        RegisterDocumentItem(name, [menu = QPointer<QMenu>(menu), available](bool Enabled) {
            if (menu)
                menu->setEnabled(Enabled && available);
        });
    }
    Actions.SetToolsMenu(Menus.Menu(QStringLiteral("MenuExternalPrograms")));
    Actions.LoadToolsMenu(Environment().ExternalTools);
    Actions.OnClearStatusPanes = [] {
        if (TShellStatusBar* bar = ShellStatusBar()) {
            bar->StatusPanelPosition()->clear();
            bar->StatusPanelModified()->clear();
            bar->StatusPanelSize()->clear();
            bar->StatusPanelEncoding()->clear();
        }
    };
    // "AutoToolbar": the CSS toolbar follows the caret a moment later, once the typing stops.
    auto* toolbarTimer = new QTimer(&Window);
    // Each start() restarts the wait, so a burst of changes ends in one update with the last
    // value: show at 0 ms and hide at 100 ms give a single hide at 300 ms.
    toolbarTimer->setSingleShot(true);
    toolbarTimer->setInterval(200);
    // Shared by the two lambdas, one writing the wanted state and one reading it at the timeout;
    // it lives as long as either of them.
    auto visibility = std::make_shared<bool>(false);
    QObject::connect(toolbarTimer, &QTimer::timeout, &Window, [&Window, visibility] {
        // Looked up by name at each timeout, so a missing toolbar is simply passed over.
        if (auto* bar = Window.findChild<QToolBar*>(QStringLiteral("barCSS")))
            bar->setVisible(*visibility);
    });
    Actions.OnCssToolbarVisibility = [toolbarTimer, visibility](bool Visible) {
        *visibility = Visible;
        toolbarTimer->start();
    };
    // The last document closed: the preview checks go back to the settings and the document
    // commands off.
    Window.OnResetPreviewCommands = [&Actions](bool Toolbar, bool Rulers, bool Synch) {
        const struct {
            const char* Name;
            bool Checked;
        } checks[] = {{"ActPreviewToolbar", Toolbar},
                      {"ActPreviewRulers", Rulers},
                      {"ActPreviewSynch", Synch}};
        for (const auto& c : checks)
            if (QAction* a = Actions.Action(QString::fromLatin1(c.Name)))
                a->setChecked(c.Checked);
    };
    // This callback and the one above hold Actions by reference, so the table must exist for as
    // long as the window may call them.
    Window.OnDisableDocumentCommands = [&Actions] { Actions.DisableActions(); };
}

namespace {
// Keys and mouse buttons released in an editor bring the panels and commands in step with the
// caret.
class TFeatureRefreshFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Only watches: the base class returns false, so the event still reaches the editor. The
    // releases are used because the matching press has been handled by then, and the caret already
    // stands at its new place.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        TDataActions* actions = DataActions();
        if (actions && Event->type() == QEvent::KeyRelease)
            actions->InvokeCodeFeatures(CodeFeatureSets::KeyUp);
        else if (actions && Event->type() == QEvent::MouseButtonRelease)
            actions->InvokeCodeFeatures(CodeFeatureSets::MouseUp);
        return QObject::eventFilter(Watched, Event);
    }
};
} // namespace

// Call once per form: a second call would install another filter and run the refresh twice for
// each release. The form must already have its editor.
void WireFeatureRefresh(TChildForm& Form) {
    // Keys reach the editor, mouse buttons its viewport.
    auto* filter = new TFeatureRefreshFilter(Form.Editor());
    Form.Editor()->installEventFilter(filter);
    Form.Editor()->viewport()->installEventFilter(filter);
    // Assigning replaces an activation handler set earlier on this form.
    Form.OnActivated = [](TChildForm*) {
        if (TDataActions* actions = DataActions())
            actions->InvokeCodeFeatures(CodeFeatureSets::Activated);
    };
}
