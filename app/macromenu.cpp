#include "app/macromenu.h"

#include "editor/view/easyeditor.h"
#include "editor/view/macrosutils.h"
#include "foundation/messagetexts.h"
#include "foundation/programerror.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// Runs a store operation; its file errors are shown over the window.
template <class F> void Guarded(QMainWindow& Window, F&& Run) {
    try {
        Run();
    } catch (const EProgramError& e) {
        QMessageBox::warning(&Window, strMacro, e.Message());
    }
}

} // namespace

void AddMacroMenu(QMainWindow& Window, std::function<TCustomEasyEdit*()> ActiveEditor) {
    QMenu* menu = Window.menuBar()->addMenu(QStringLiteral("&Macro"));
    QAction* record = menu->addAction(QStringLiteral("&Record"));
    record->setShortcut(QKeySequence(QStringLiteral("Shift+Ctrl+R")));
    // Checked while recording: the status bar then keeps the recording message in view.
    record->setCheckable(true);
    SetMacroRecordAction(record);
    QAction* play = menu->addAction(QStringLiteral("&Play"));
    play->setShortcut(QKeySequence(QStringLiteral("Shift+Ctrl+P")));
    QAction* saveAs = menu->addAction(QStringLiteral("Save &As..."));
    QMenu* saved = menu->addMenu(QStringLiteral("Play &Saved"));

    QObject::connect(record, &QAction::triggered, &Window, [ActiveEditor, record] {
        TCustomEasyEdit* edit = ActiveEditor();
        if (!edit)
            return;
        TCustomEasyEditSource* doc = edit->EditSource();
        if (doc->MacroState() == csNoAction) {
            doc->StartRecordingMacro();
            record->setText(QStringLiteral("Stop &Recording"));
            record->setChecked(false);
            SetStatusText(strMacroRecording, true);
            record->setChecked(true);
        } else {
            doc->StopRecordingMacro();
            record->setText(QStringLiteral("&Record"));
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
        if (doc->MacroState() != csNoAction || doc->MacroList().Count() == 0)
            return;
        bool ok = false;
        const QString title = QInputDialog::getText(&Window, strMacro, strEnterMacroName,
                                                    QLineEdit::Normal, QString(), &ok)
                                  .trimmed();
        if (!ok || title.isEmpty())
            return;
        Guarded(Window, [&] {
            if (MacrosStore().MacroExists(title))
                QMessageBox::information(&Window, strMacro, strMacroExists);
            else if (MacrosStore().AddMacro(title, doc->MacroList(),
                                            MacroSettings().gbSaveMacroAfterExec))
                MacroSettings().gsMacroLastUsed = title;
        });
    });
    // The saved macros as they stand each time the menu opens.
    QObject::connect(saved, &QMenu::aboutToShow, &Window, [&Window, ActiveEditor, saved] {
        saved->clear();
        TArrMacrosSignature titles;
        Guarded(Window, [&] { titles = MacrosStore().ReadMacrosTitles(); });
        if (titles.isEmpty())
            saved->addAction(QStringLiteral("(none)"))->setEnabled(false);
        for (const TRecMacrosSignature& m : titles) {
            // Titles are the user's text: "&" is no accelerator here.
            QString text = m.Name;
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
                                     QString t = title;
                                     bool save = false;
                                     if (!MacrosStore().ReadMacro(t, -1, save, doc->MacroList()))
                                         return;
                                     MacroSettings().gsMacroLastUsed = t;
                                     PlayMacroRepeated(*edit, 1, false);
                                 });
                             });
        }
    });
}
