#pragma once
// Starting a file "through the shell": a program runs, a document, folder or web address opens
// in the desktop's program for it, and a start that fails says why in words. The answers are
// the shell's result codes, so that every caller (the user tools, the preview launcher, the
// plug-ins) reports the same cases the same way.
#include <QString>
#include <QStringList>

class QWidget;

// The shell's result codes: above 32 is success.
enum TShellResult : int {
    srOutOfMemory = 0,
    srOtherFailure = 1,
    srFileNotFound = 2,
    srPathNotFound = 3,
    srBadFormat = 11,
    srNoAssociation = 31,
    srStarted = 33,
};

// Starts FileName without showing anything. How the cases map here:
// - an address with a scheme ("https://...", "mailto:...", "file:///...") goes to the desktop
//   (OpenDesktopUrl); refused there: srNoAssociation;
// - a bare name without "/" is looked for on the PATH; not found: srFileNotFound;
// - a path whose folder does not exist: srPathNotFound; whose file does not: srFileNotFound;
// - an executable file starts detached with Arguments in Folder (empty: the program's own);
//   one the system cannot run (no valid program or script header): srBadFormat;
// - a folder, or a file that is no program, opens in the desktop's program for its type with
//   the parameters dropped (documents take none): a file that is not readable, or has no type
//   beyond "data" (application/octet-stream), is srBadFormat; a type the desktop has no program
//   for (DesktopHasHandler), or one the desktop refuses, srNoAssociation.
int ShellStart(const QString& FileName, const QStringList& Arguments, const QString& Folder);

// The message for a failed ShellStart: empty for success.
QString ShellResultText(int Result, const QString& FileName);

// ShellStart, and for a failure one message box with the application's title (an error, or
// information for a type without a program); true when it started.
bool ShellExecuteChecked(QWidget* Owner, const QString& FileName, const QStringList& Arguments,
                         const QString& Folder = QString());
