/*
 * Ties three macro actions to whichever editor is active when they are triggered, and fills a menu
 * with the macros in the store. Recording state is not held here: the edit source's MacroState()
 * decides whether a macro may be started, played or saved. A recorded macro goes from the source's
 * MacroList() into MacrosStore(), and a chosen one comes back through that same list before it is
 * played.
 */
#include "app/macromenu.h"
#include "app/commandhandlers.h"

#include "editor/view/easyeditor.h"
#include "editor/view/macrosutils.h"
#include "foundation/messagetexts.h"
#include "foundation/programerror.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// Runs a store operation; its file errors are shown over the window.
template <class F> void Guarded(QMainWindow& Window, F&& Run) {
    // An exception ends Run at the store call, so whatever follows it there, such as noting the
    // last used macro, is skipped. Exceptions other than EProgramError pass through.
    try {
        Run();
    } catch (const EProgramError& e) {
        QMessageBox::warning(&Window, strMacro, e.Message());
    }
}

} // namespace

void ConnectMacroCommands(QMainWindow& Window, TCommandHandlers& Commands,
                          std::function<TCustomEasyEdit*()> ActiveEditor) {
    // The handlers are empty because the work is attached to the returned actions below, where the
    // record slot needs its own action to change label and check mark. If one action is missing,
    // none of the three gets its slot.
    QAction* record = Commands.Connect("ActMacroRecord", [] {});
    QAction* play = Commands.Connect("ActMacroRun", [] {});
    QAction* saveAs = Commands.Connect("ActMacroSave", [] {});
    if (!record || !play || !saveAs)
        return;
    // Checked while recording: the status bar then keeps the recording message in view.
    record->setCheckable(true);
    SetMacroRecordAction(record);
    // Taken before the first recording replaces the label, so that stopping can put it back.
    const QString recordText = record->text();
    QObject::connect(record, &QAction::triggered, &Window, [ActiveEditor, record, recordText] {
        TCustomEasyEdit* edit = ActiveEditor();
        if (!edit)
            return;
        TCustomEasyEditSource* doc = edit->EditSource();
        // Any state but csNoAction leads to the stop branch.
        if (doc->MacroState() == csNoAction) {
            doc->StartRecordingMacro();
            record->setText(QStringLiteral("Stop &Recording"));
            // A checkable action has already toggled itself when triggered arrives. It is
            // unchecked while the message is written and checked afterwards, because the check
            // mark makes the status bar hold its text.
            record->setChecked(false);
            SetStatusText(strMacroRecording, true);
            record->setChecked(true);
        } else {
            doc->StopRecordingMacro();
            record->setText(recordText);
            // Unchecked before the text is cleared, for the same reason.
            record->setChecked(false);
            SetStatusText(QString());
        }
    });
    QObject::connect(play, &QAction::triggered, &Window, [ActiveEditor] {
        TCustomEasyEdit* edit = ActiveEditor();
        if (edit && edit->EditSource()->MacroState() == csNoAction)
            PlayMacroRepeated(*edit, 1, false);
    });
    QObject::connect(saveAs, &QAction::triggered, &Window, [&Window, ActiveEditor] {
        TCustomEasyEdit* edit = ActiveEditor();
        if (!edit)
            return;
        TCustomEasyEditSource* doc = edit->EditSource();
        // With a recording under way or nothing recorded, the command ends before asking for a
        // name.
        if (doc->MacroState() != csNoAction || doc->MacroList().Count() == 0)
            return;
        bool ok = false;
        // Surrounding spaces are dropped: "  Wrap " is saved as "Wrap", and a name of spaces alone
        // counts as empty.
        const QString title = QInputDialog::getText(&Window, strMacro, strEnterMacroName,
                                                    QLineEdit::Normal, QString(), &ok)
                                  .trimmed();
        if (!ok || title.isEmpty())
            return;
        Guarded(Window, [&] {
            // A taken name is reported and its macro left as it was. The last used name changes
            // only when AddMacro succeeds.
            if (MacrosStore().MacroExists(title))
                QMessageBox::information(&Window, strMacro, strMacroExists);
            else if (MacrosStore().AddMacro(title, doc->MacroList(),
                                            MacroSettings().gbSaveMacroAfterExec))
                MacroSettings().gsMacroLastUsed = title;
        });
    });
}

void FillSavedMacrosList(QMainWindow& Window, QMenu* saved,
                         std::function<TCustomEasyEdit*()> ActiveEditor) {
    {
        // Clearing deletes the menu's own actions and their connections with them, so the list can
        // be filled again and again.
        saved->clear();
        TArrMacrosSignature titles;
        // If reading fails, titles stays empty after the warning and the menu shows "(none)".
        Guarded(Window, [&] { titles = MacrosStore().ReadMacrosTitles(); });
        if (titles.isEmpty())
            saved->addAction(QStringLiteral("(none)"))->setEnabled(false);
        for (const TRecMacrosSignature& m : titles) {
            // Titles are the user's text: "&" is no accelerator here.
            QString text = m.Name;
            // "Cut & Paste" becomes "Cut && Paste" for display only; the slot keeps the unchanged
            // name for the lookup.
            text.replace(u'&', QStringLiteral("&&"));
            QObject::connect(saved->addAction(text), &QAction::triggered, &Window,
                             [&Window, ActiveEditor, title = m.Name] {
                                 TCustomEasyEdit* edit = ActiveEditor();
                                 if (!edit)
                                     return;
                                 TCustomEasyEditSource* doc = edit->EditSource();
                                 if (doc->MacroState() != csNoAction)
                                     return;
                                 Guarded(Window, [&] {
                                     // ReadMacro takes variables it can write to, hence the local
                                     // copies. If it returns false, nothing is played and the last
                                     // used name stays.
                                     QString t = title;
                                     bool save = false;
                                     if (!MacrosStore().ReadMacro(t, -1, save, doc->MacroList()))
                                         return;
                                     MacroSettings().gsMacroLastUsed = t;
                                     PlayMacroRepeated(*edit, 1, false);
                                 });
                             });
        }
    }
}
