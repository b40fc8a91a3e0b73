/*
 * Settles whether a file comparison can start. A command line stored in the settings wins, and the
 * search path is looked through only when that setting is blank.
 */
#include "commands/difftools.h"

#include "shell/globalsettings.h"

#include <QStandardPaths>

QStringList FoundDiffTools() {
    QStringList found;
    for (const char* tool : {"meld", "kdiff3", "kompare", "diffuse"})
        if (!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            found << QLatin1String(tool);
    return found;
}

QString DiffToolCommandLine(const QString& Tool) {
    // Each name quoted: a file name with blanks stays one argument (DiffCommand splits first).
    return Tool + QStringLiteral(" \"%file1\" \"%file2\"");
}

bool DiffToolAvailable() {
    return !AppSettings.DiffPath.trimmed().isEmpty() || !FoundDiffTools().isEmpty();
}

TDiffToolHooks& DiffToolHooks() {
    static TDiffToolHooks hooks;
    return hooks;
}

bool EnsureDiffTool(bool* Offered) {
    if (Offered)
        *Offered = false;
    if (!AppSettings.DiffPath.trimmed().isEmpty())
        return true;
    if (FoundDiffTools().isEmpty() || !DiffToolHooks().OnOfferDiffTools)
        return false;
    if (Offered)
        *Offered = true;
    // The setting is read again right after this call, so the hook has to store the choice before
    // it returns; if it is still blank then, the result is false.
    DiffToolHooks().OnOfferDiffTools();
    return !AppSettings.DiffPath.trimmed().isEmpty();
}
