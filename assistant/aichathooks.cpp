#include "assistant/aichathooks.h"

#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QCoreApplication>

#include <exception>

QString AIChatTr(const char* Text) {
    return QCoreApplication::translate("AIChat", Text);
}

TAIChatHooks& AIChatHooks() {
    static TAIChatHooks hooks;
    return hooks;
}

bool AIPromptDialogExists() {
    return AIChatHooks().PromptDialogExists && AIChatHooks().PromptDialogExists();
}

void ShowAIPromptDialogAgain() {
    if (AIChatHooks().ShowPromptDialogAgain)
        AIChatHooks().ShowPromptDialogAgain();
}

void ShowAIChatPanelIgnoringErrors(bool Shown) {
    // The request goes on whether or not the panel could be shown.
    try {
        if (AIChatHooks().ShowAIChatPanel) {
            AIChatHooks().ShowAIChatPanel(Shown);
            return;
        }
        // Not shown: the panel is left as it is (closed or behind another tab).
        if (TLarkwell* main = TLarkwell::MainForm())
            if (TToolPanels* panels = main->ToolPanels(); panels && Shown)
                panels->ShowAIChatPanel(false);
    } catch (const std::exception&) {
    }
}

void SetAIEditorFocus() {
    if (AIChatHooks().SetEditorFocus) {
        AIChatHooks().SetEditorFocus();
        return;
    }
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetEditorFocus();
}
