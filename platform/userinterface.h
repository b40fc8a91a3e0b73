#pragma once
// Small pieces of the user interface that several parts of the program share: the message box
// that shows foundation's messages, the folder picker, the numeric-field key filter and the HTML
// element reference in the browser.
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QUrl;
class QWidget;

// From now on every message foundation reports (ShowErrorMessage, ShowLastError, an invalid
// search pattern) is shown in a message box over the active window, on the main thread and
// queued, so the operation that reported it is never interrupted by a modal loop and worker
// threads never wait for the user. The program calls it once at start-up; tests do not, and
// foundation writes its messages to the log instead.
void InstallMessageBoxes();

// The folder dialog over the active window. Folder, when not empty, is where it starts; without
// AllowNewFolder no folder can be created in it. True with Folder set when the user chose one.
bool BrowseForFolder(QString& folder, const QString& title, bool allowNewFolder);

// Lets Backspace and 0-9 through; any other key becomes the null character, with a beep.
void FilterDigitKey(QChar& Key);

// Opens the HTML reference page of an element in the default browser.
void ShowElementHelp(const QString& Element);

// Opens a link the user clicked. Web and mail addresses go straight to the desktop; anything
// else (a local file, another program's scheme) only after the user agreed to that address in
// a question over Parent. True when the address was handed to the desktop.
bool OpenLinkAddress(const QString& Address, QWidget* Parent);
// Hands an address to the desktop without asking, for what the user asked to open in a program
// of the desktop (a preview in the default browser). True when the desktop took it.
bool OpenDesktopUrl(const QUrl& Url);
// What hands an address to the desktop (QDesktopServices by default); an empty one restores
// that. Tests put their own here so that no browser starts.
void SetDesktopUrlOpener(std::function<bool(const QUrl&)> Opener);

// Whether the desktop names a program for the type of LocalFile (its MIME type's default
// application, as "xdg-mime query default" reports it from the XDG folders); true when the
// desktop cannot be asked, so that the opener itself decides. Waits up to 3 seconds for the
// answer.
bool DesktopHasHandler(const QString& LocalFile);

// The local files among the addresses of a drop or a paste, in their order; empty for none.
QStringList LocalFilesOf(const QMimeData* Data);
