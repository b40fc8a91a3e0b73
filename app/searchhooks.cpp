#include "app/searchhooks.h"
#include "app/commandhandlers.h"
#include "app/searchdialogs.h"
#include "commands/codetoolcommands.h"
#include "commands/dataactions.h"
#include "commands/editcommands.h"
#include "commands/mainmenus.h"
#include "documents/activeeditor.h"
#include "remote/currentproject.h"
#include "remote/projectindex.h"
#include "search/findbars.h"
#include "search/finddialog.h"
#include "search/findinfiles.h"
#include "search/gotoanything.h"
#include "search/outputpanel.h"
#include "search/projectfolder.h"
#include "search/savedsearches.h"
#include "search/searchcommands.h"
#include "shell/clipboardhistory.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>

void InstallSearchHooks(TLarkwell& Window) {
    // The clipboard history: the data module's watch fills it, its panel pastes into the active
    // document (a new one when none is open) and gives the editor the focus back.
    InstallClipboardHistory();
    TpnClipboard::OnPasteText = [](const QString&) { PasteToActiveEditor(); };
    TpnClipboard::OnFocusEditor = [&Window] { Window.SetEditorFocus(); };
    EditCommandHooks().OnShowClipboardPanel = [&Window] {
        Window.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelClipboard"), true);
    };
    // The Output panel: made when its dock panel first opens; its jumps end in the editor.
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelOutput"), [] { return new TpnOutput; });
    TpnOutput::Hooks().OnFocusEditor = [&Window] { Window.SetEditorFocus(); };
    CodeToolHooks().OnShowCssCheck = [&Window](const QList<TCssCheckRow>& Rows) {
        Window.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelOutput"), false);
        if (auto* panel = qobject_cast<TpnOutput*>(
                Window.ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput"))))
            LoadCssCheckRows(*panel, Rows);
    };
    TfmFind::Hooks().OnShowOutputPanel = [&Window] {
        Window.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelOutput"), false);
        StackSearchPanel(Window);
    };
    // The find dialog's histories are saved with the environment.
    Environment().OnCollectSearchHistories = [](TSearchHistories& H) {
        if (const TfmFind* find = TfmFind::ExistingInstance()) {
            H.Find = find->FindHistory();
            H.FindReplace = find->ReplaceHistory();
        }
        if (const TfmFindInFiles* files = TfmFindInFiles::ExistingInstance()) {
            H.FindInFiles = files->FindHistory();
            H.ReplaceInFiles = files->ReplaceHistory();
            H.FindDirectory = files->FolderHistory();
            H.FindDirectoryIndex = files->edDirectory->currentIndex();
            H.FindFilter = files->FilterHistory();
            H.FindFilterIndex = files->edFilter->currentIndex();
        }
    };
    // The projects: read from the same store as the project commands' records.
    ProjectHooks().OnLoadProject = [](const QString& Name, TSearchProject& Project) {
        return LoadProjectForIndex(Name, Project);
    };
    ProjectHooks().OnListProjects = [] { return ProjectNamesSorted(); };
    ProjectHooks().OnNewProject = [&Window](QString& Name) {
        return NewProjectForSearch(Window, Name);
    };
    ProjectHooks().OnSwitchProject = [&Window](const QString& Name) { Window.SwitchProject(Name); };
    // Another project: Go to Anything lists the old one's files, so it closes; find in files
    // searching "the project" takes the new root and masks.
    CurrentProjectHooks().OnCurrentProjectChanged = [] {
        if (TfmGotoAnything* gotoAnything = TfmGotoAnything::Instance())
            gotoAnything->close();
        if (AppSettings.SelectedProject.isEmpty())
            return;
        if (TfmFindInFiles* files = TfmFindInFiles::ExistingInstance())
            files->ApplyFindInProject(true);
        if (TfmFindInFilesFlat* bar = FindInFilesBar(); bar && bar->cbProject->isChecked())
            bar->ApplyFindInProject(true);
    };
    InstallFindBars(Window);
    TfmFindInFiles::Hooks().OnShowOutputPanel = [&Window] {
        Window.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelOutput"), false);
        StackSearchPanel(Window);
    };
}

void ConnectSearch(TLarkwell& Window, TDataActions& Actions, TCommandHandlers& Commands) {
    for (const QString& name : ConnectSearchCommands(Actions, Window))
        Commands.MarkAvailable(name);
    InstallGotoLineDialog(Commands);
    Actions.OnCloseFindDialog = [] {
        if (TfmFind* find = TfmFind::ExistingInstance())
            find->hide();
    };
    // A file-only result of find in files: the dialog takes that search and finds (or
    // replaces) from the top of the document.
    TpnOutput::Hooks().OnFileOnlyResult = [&Actions](bool Replace) {
        TfmFind& find = *TfmFind::Instance();
        const TLastFileSearch& last = LastFileSearch();
        find.SetFindText(last.LastSearch);
        find.rbBackward->setChecked(false);
        find.rbFromCursor->setChecked(true);
        find.cbWholeWord->setChecked(last.LastWholeWord);
        find.cbMatchCase->setChecked(last.LastMatchCase);
        find.cbPresCase->setChecked(last.LastPresCase);
        find.cbRegExpr->setChecked(last.LastRegExpr);
        if (QAction* next = Actions.Action(QStringLiteral("ActFindNext")))
            next->trigger();
        if (Replace) {
            find.edReplace->setText(last.LastReplace);
            if (QAction* replace = Actions.Action(QStringLiteral("ActReplace")))
                replace->trigger();
        }
    };
}

void InstallSearchBars(const TMainMenus& Menus) {
    for (QToolBar* bar : Menus.ToolBars)
        if (bar->objectName() == QLatin1String("barSearch"))
            CreateQuickFindBox(bar);
    WatchBookmarkMenus(Menus.Menu(QStringLiteral("MenuToggleBookmarks")),
                       Menus.Menu(QStringLiteral("MenuGotoBookmarks")));
}

void FinishSearch() {
    CurrentProjectHooks().OnCurrentProjectChanged = nullptr;
    TfmFindInFiles::FreeInstance();
    TfmFind::FreeInstance();
    SetSavedSearchesFile(QString());
}
