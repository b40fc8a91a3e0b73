/*
 * Joins the JavaScript runner, document tools, spell checker, linter, tidier, tool dialog and web
 * commands to the main window by filling in their hooks once. The runner is created first, because
 * its callbacks are set on it and the tool page is made after it. Later calls flow the other way:
 * a tool calls its hook, and the lambda finds the active document or the Output panel at that
 * moment. Lambdas that capture Window hold a reference, so the window must outlive the last call
 * of those hooks.
 */
#include "app/toolhooks.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/preferenceservices.h"
#include "commands/viewcommands.h"
#include "documents/childform.h"
#include "documents/syntaxchecker.h"
#include "editor/view/easyeditor.h"
#include "platform/qmlistview.h"
#include "search/outputpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tools/addtool.h"
#include "tools/codeformatters.h"
#include "tools/documenttools.h"
#include "tools/formatterdialogs.h"
#include "tools/jsexecuter.h"
#include "tools/jslint.h"
#include "tools/smalldialogs.h"
#include "tools/spellcheckdialog.h"
#include "tools/tidy.h"

#include <QHeaderView>

namespace {

const QString OutputPanel = QStringLiteral("dockPanelOutput");

} // namespace

void InstallToolHooks(TLarkwell& Window) {
    CreateJsExecuter(&Window);
    // With no runner these callbacks are skipped, but the tool page, the document tools and the
    // hooks below are still installed.
    if (TChromiumJsExecuter* runner = GetJsExecuter()) {
        runner->OnActiveFileName = [] {
            const TChildForm* form = ActiveDocumentForm();
            return form ? form->FName : QString();
        };
        // An empty optional means there is no active document or it has no editor, which the
        // caller can tell apart from a document whose line list is empty.
        runner->OnActiveLines = []() -> std::optional<QStringList> {
            const TChildForm* form = ActiveDocumentForm();
            if (!form || !form->Editor())
                return std::nullopt;
            return form->Editor()->Lines().ToStringList();
        };
        runner->OnPageLost = [] { JsToolPageLost(); };
    }
    SetJsToolPage(MakeExecuterToolPage());
    SetDocumentTools(std::make_unique<TCodeDocumentTools>());
    LiveJavaScriptCheck() = [](TChildForm& Form) { return StartLiveJSHint(Form); };
    InstallFormatterDialogs();
    PreferencesServices().OnConfigureSpellChecker = ConfigureSpellChecker;
    // The lint's findings in the Output panel's message list, one column with its header.
    JsLintHooks().OnShowRows = [&Window](const QString& ColumnCaption,
                                         const QList<TValidationRow>& Rows) {
        // The panel is shown before it is asked for; if its form is not a TpnOutput, the rows are
        // dropped without a message.
        Window.ToolPanels()->ShowDockPanel(OutputPanel, false);
        auto* panel = qobject_cast<TpnOutput*>(Window.ToolPanels()->PanelForm(OutputPanel));
        if (!panel)
            return;
        panel->Initialize();
        TQmListView* list = panel->lvOutput();
        // Painting is held back while the rows go in, so a long list is not redrawn row by row. No
        // return may come between this and the call that turns it on again.
        list->setUpdatesEnabled(false);
        list->setColumnCount(1);
        list->setHeaderLabels({ColumnCaption});
        list->setHeaderHidden(false);
        list->header()->setStretchLastSection(true);
        list->header()->resizeSection(0, list->viewport()->width());
        // Lint rows set 1 here and Tidy's report sets 0, after Initialize in both cases, so the
        // panel can tell whose rows it holds.
        panel->ValidationSource = 1;
        for (const TValidationRow& row : Rows)
            panel->AddMessage(row.Caption, {}, row.ImageIndex, row.Data);
        list->setUpdatesEnabled(true);
    };
    JsLintHooks().OnClearVisible = [&Window] {
        // A closed panel is left alone, so clearing does not bring it up.
        if (!Window.ToolPanels()->IsPanelOpen(OutputPanel))
            return;
        if (auto* panel = qobject_cast<TpnOutput*>(Window.ToolPanels()->PanelForm(OutputPanel)))
            panel->lvOutput()->clear();
    };
    // Tidy's report in the message list, its lines' places read from their captions.
    TidyHooks().OnShowReport = [&Window](const QList<TTidyReportLine>& Lines) {
        Window.ToolPanels()->ShowDockPanel(OutputPanel, false);
        auto* panel = qobject_cast<TpnOutput*>(Window.ToolPanels()->PanelForm(OutputPanel));
        if (!panel)
            return;
        panel->Initialize();
        panel->ValidationSource = 0;
        for (const TTidyReportLine& line : Lines)
            panel->AddMessage(line.Text, {}, line.ImageIndex);
    };
    // The tools and browsers pages of the Preferences add and edit their entries in it.
    PreferencesServices().OnAddTool = ExecAddTool;
    // The Help menu's web links editor and update check.
    ViewCommandHooks().OnEditWebLinks = [&Window] { return EditWebLinks(&Window); };
    ViewCommandHooks().OnCheckNewVersion = [] { CheckForUpdates(); };
}
