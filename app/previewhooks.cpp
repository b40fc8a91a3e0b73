/*
 * Prepares the environment of the web engine and connects document previews to commands, saves and
 * settings. PreparePreviewEngine has to run before the engine starts, while InstallPreviewHooks
 * sets callbacks that act later. Most of these find their preview through PreviewOf and do nothing
 * when there is none.
 */
#include "app/previewhooks.h"

#include "commands/dataactions.h"
#include "commands/viewcommands.h"
#include "commands/workspacecommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "preview/childformpreview.h"
#include "preview/previewwindow.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QTabBar>

#include <unistd.h>

namespace {
// Null comes back for a null form, a form without a preview and a preview of another class alike,
// so one test covers all three.
TChildFormPreview* PreviewOf(TChildForm* Form) {
    return Form ? dynamic_cast<TChildFormPreview*>(Form->Preview()) : nullptr;
}
} // namespace

void PreparePreviewEngine(bool NoGpu) {
    // Chromium does not start as root with its sandbox on. A variable that is already set, even to
    // an empty value, is left as it is.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine reads its switches once, as it starts: "-disable-gpu" adds them to those the
    // environment already gives.
    if (NoGpu) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // Switches are separated by spaces: "--mute-audio" becomes "--mute-audio --disable-gpu"
        // and so on, while an empty value gets no leading space.
        if (!flags.isEmpty())
            flags += ' ';
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                flags + "--disable-gpu --disable-software-rasterizer --disable-gpu-compositing");
    }
}

void InstallPreviewHooks(TLarkwell& Window, TDataActions& Actions) {
    const auto created = OnDocumentWindowCreated;
    OnDocumentWindowCreated = [created](TChildForm* Form) {
        // Earlier hooks finish with the new form before its preview is installed.
        if (created)
            created(Form);
        InstallDocumentPreview(*Form);
    };
    TChildFormPreview::OnCommandChecked = [&Actions](const QString& Command, bool Checked) {
        if (QAction* a = Actions.Action(Command))
            a->setChecked(Checked);
    };
    Actions.OnCssPreviewRule = [](TChildForm* Form) {
        if (TChildFormPreview* p = PreviewOf(Form))
            p->SyncCssPreviewToSelector();
    };
    Window.OnUpdatePreviewFile = [] {
        TChildFormPreview* p = PreviewOf(ChildFormManager->ActiveChild());
        if (!p)
            return QString();
        // The file is updated before its name is read, so the caller gets the name as the update
        // leaves it. Without a preview the name is empty.
        p->UpdatePreviewFile(false, QString());
        return p->Form().PName;
    };
    WorkspaceCommandHooks().OnWritePreviewCopy = [](TChildForm* Form) {
        TChildFormPreview* p = PreviewOf(Form);
        return p ? p->SaveTempFile() : QString();
    };
    WorkspaceCommandHooks().OnFullScreenPreview = [&Window] { ShowFullScreenPreview(&Window); };
    // A save of the active document refreshes the previews that show it, when the setting
    // asks for it: its own preview pane and the full-size window. The save has just written
    // the preview file again.
    TChildFormPreview::OnSaved = [](TChildFormPreview& Preview, const QString& FileName) {
        // Forms are compared by address: when several documents are saved, those in the background
        // refresh nothing.
        if (!AppSettings.RefreshPreviewOnSave || &Preview.Form() != ChildFormManager->ActiveChild())
            return;
        bool refreshed = false;
        // The result is not used: the preview window is refreshed whether or not the pane was.
        Preview.RefreshIfPreviewVisible(refreshed);
        RefreshPreviewWindowAfterSave(FileName, true);
    };
    ViewCommandHooks().OnRefreshPreviews = [] {
        if (TChildFormPreview* p = PreviewOf(ChildFormManager->ActiveChild())) {
            bool refreshed = false;
            p->RefreshIfPreviewVisible(refreshed);
        }
    };
    ViewCommandHooks().OnApplyPreviewOption = [](TChildForm* Form, const QString& Option) {
        // This option concerns every open document, so Form is not used and may be null. The
        // options below change the given form alone, and an unknown name changes nothing.
        if (Option == QLatin1String("PreviewTabs")) {
            for (int i = 0; i < ChildFormManager->FormCount(); ++i)
                if (TChildFormPreview* p = PreviewOf(ChildFormManager->GetChild(i)))
                    p->SetTabVisibility();
            return;
        }
        TChildFormPreview* p = PreviewOf(Form);
        if (!p)
            return;
        if (Option == QLatin1String("PreviewToolbar")) {
            Form->Spacer()->setVisible(AppSettings.PreviewToolbar);
        } else if (Option == QLatin1String("PreviewRulers")) {
            // The call carries no wanted value, so it is made only when the check mark and the
            // setting differ. With both on, nothing happens.
            if (Form->ActShowRulers()->isChecked() != AppSettings.PreviewRulers)
                p->ActShowRulersExecute();
        } else if (Option == QLatin1String("PreviewSynch")) {
            // The same comparison keeps a document that already matches the setting untouched.
            if (Form->ActSynchronize()->isChecked() != AppSettings.PreviewSynch)
                p->ActSynchronizeExecute();
        }
    };
}
