/*
 * Switches the program from one project to another and keeps the setting, the code index and the
 * file dialogs in step. SetCurrentProject reads the stored record, turns it into an index project,
 * hands out the folders and calls the hook last, so a listener finds everything already switched.
 * RestoreCurrentProject runs the same path for the name kept in the settings.
 */
#include "remote/currentproject.h"

#include "remote/projectindex.h"
#include "remote/projectrecord.h"
#include "shell/codeindexsetup.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include <QFileDialog>

TCurrentProjectHooks& CurrentProjectHooks() {
    static TCurrentProjectHooks hooks;
    return hooks;
}

namespace {

void StartFileDialogsIn(const QString& Root) {
    TDataMain* data = DataMain();
    if (!data || Root.isEmpty())
        return;
    for (QFileDialog* dialog : {data->OpenDialog(), data->SaveDialog()}) {
        dialog->setDirectory(Root);
        dialog->selectFile(QString());
    }
    data->RecentlySetSaveDialogFolder = true;
}

void NoteChanged() {
    if (CurrentProjectHooks().OnCurrentProjectChanged)
        CurrentProjectHooks().OnCurrentProjectChanged();
}

} // namespace

bool SetCurrentProject(const QString& Name, QString& Root, QString& Browse) {
    Root.clear();
    Browse.clear();
    TStoredProject stored;
    TCodeIndexProject index;
    // An empty Name and one that fails to load share this path, and the result tells them apart:
    // true for the empty Name, false for the failed one.
    if (Name.isEmpty() || !ReadStoredProject(Name, stored)) {
        // Nothing claims to be current: the index must not keep scanning the one before.
        AppSettings.SelectedProject.clear();
        SetCodeIndexProject(TCodeIndexProject());
        NoteChanged();
        return Name.isEmpty();
    }
    FillIndexProject(Name, stored, index);
    AppSettings.SelectedProject = Name;
    Root = stored.RootFolder;
    Browse = stored.BrowseFolder;
    SetCodeIndexProject(index);
    StartFileDialogsIn(Root);
    NoteChanged();
    return true;
}

bool RestoreCurrentProject(QString* Root, QString* Browse) {
    // This must be a copy: a failed load clears AppSettings.SelectedProject before it tests
    // Name.isEmpty(), and a reference to the setting would turn that failure into success.
    const QString name = AppSettings.SelectedProject;
    if (name.isEmpty())
        return false;
    QString root;
    QString browse;
    if (!SetCurrentProject(name, root, browse))
        return false;
    if (Root)
        *Root = root;
    if (Browse)
        *Browse = browse;
    return true;
}
