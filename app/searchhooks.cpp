#include "app/searchhooks.h"
#include "commands/editcommands.h"
#include "documents/activeeditor.h"
#include "search/outputpanel.h"
#include "shell/clipboardhistory.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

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
}
