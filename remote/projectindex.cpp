#include "remote/projectindex.h"

#include "commands/featureservices.h"
#include "commands/webcommands.h"
#include "remote/projectrecord.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"

namespace {

// The index reads folders, so an empty piece of a list is no folder, and a library folder
// written in portable form (as the folder project writes its root) is expanded.
QStringList Folders(const QString& Stored, bool Portable) {
    QStringList folders;
    for (const QString& item : ProjectListItems(Stored))
        if (!item.isEmpty())
            folders.append(Portable ? PathFromPortable(item) : item);
    return folders;
}

} // namespace

bool LoadProjectForIndex(const QString& Name, TCodeIndexProject& Project) {
    TStoredProject stored;
    if (!ReadStoredProject(Name, stored))
        return false;
    FillIndexProject(Name, stored, Project);
    return true;
}

void FillIndexProject(const QString& Name, const TStoredProject& Stored,
                      TCodeIndexProject& Project) {
    Project.Name = Name;
    Project.RootFolder = Stored.RootFolder;
    Project.FileTypes = Stored.FileTypes;
    Project.ExcludeFilters = Folders(Stored.ExcludeFilters, false);
    Project.LibraryPaths = Folders(Stored.LibraryPaths, true);
}

QStringList ProjectNamesSorted() {
    return ReadProjectNames(true);
}

bool NewProjectForSearch(TLarkwell& Window, QString& Name) {
    if (!RemoteSites().NewProject(Name))
        return false;
    RefillProjects(Window);
    // The caller switches to it; left set, the name would be switched to again after the next
    // project dialog.
    TLarkwell::LastCreatedProjectName.clear();
    return true;
}
