#pragma once
// Desktop helpers: retrying, the clipboard, dragging out of lists and trees, window translucency
// and placement, the program's version, keyboard texts, image sizes read from file headers and
// the other web browsers installed on the desktop. Everything here runs on the UI thread, except
// RetryProc, GetImageFileSize, the version routines and DetectBrowsers, which any thread may call.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <memory>

class QImage;
class QWidget;

// Calls Proc up to Count times until it returns without throwing, sleeping DelayMs after every
// failed call but the last. The last failure is thrown again when RaiseLast is true and dropped
// otherwise; anything thrown that is not a std::exception is passed on at once.
void RetryProc(const std::function<void()>& proc, int count, int delayMs, bool raiseLast);

// Puts Text on the clipboard as plain text, replacing every format an earlier copy left there.
void SetClipboardTextRetry(const QString& text);
// The clipboard's plain text; empty when it holds none.
QString GetClipboardTextRetry();

// For mouse-move handlers of list and tree views: counts moves (up to 3) and starts an in-process
// drag of the view's selection on the third move with the left button held, when the view has
// something to drag (a list view: a current or selected item; a tree view: an item under Pos).
// The count starts again with every drag. Other widgets never drag. True when a drag was made.
bool BeginDragIfSelected(QWidget* control, Qt::MouseButtons buttons, const QPoint& pos);

// A translucent window is drawn at opacity 165/255, else opaque.
void SetWindowTranslucent(QWidget* window, bool translucent);

int GetHScrollBarHeight();
int GetVScrollBarWidth();

// Where window placements are kept. By default a key of the settings store (TRegistryAPI, so the
// per-user file or, in a portable installation, "settings.dat"); a factory installed here
// replaces it, and an empty factory brings the default back.
class TWindowPlacementStore {
public:
    virtual ~TWindowPlacementStore() = default;
    virtual bool OpenKey(const QString& key, bool canCreate) = 0;
    virtual bool ValueExists(const QString& name) = 0;
    virtual int ReadInteger(const QString& name) = 0;
    virtual bool ReadBool(const QString& name) = 0;
    virtual void WriteInteger(const QString& name, int value) = 0;
    virtual void WriteBool(const QString& name, bool value) = 0;
};
using TWindowPlacementStoreFactory = std::function<std::unique_ptr<TWindowPlacementStore>()>;
void SetWindowPlacementStoreFactory(TWindowPlacementStoreFactory factory);

// Writes "Top", "Left", "Width", "Height" (the normal geometry, also of a maximised window) and
// "Maximized" under Key. Nothing is thrown; the settings store reports a file it could not
// write as it reports any other.
void SaveWindowPlacement(QWidget* form, const QString& key);
// Applies what is stored under Key; a window that would open off the desktop is moved to 20, 20.
// False when the key is missing or reading failed.
bool LoadWindowPlacement(QWidget* form, const QString& key);

// The program's version: major, minor, release and build.
void GetExeVersionParts(int& major, int& minor, int& release, int& build);
QString GetVersionString();      // "7.0.2.1234"
QString GetShortVersionString(); // "7.0", or "7.02" for release 2
QString GetMajorVersionString(); // "7.0"
int GetBuildNumber();
int GetMajorVersion();

// True while a Shift key is held down.
bool IsShiftDown();

// Key texts over the program's stored virtual-key codes, for the US keyboard layout: the text a
// key types with the Shift and Ctrl keys as they are held now (empty when it types none), and the
// key with the modifiers that types a character (255 and no modifiers when no key does).
QString VirtualKeyToText(quint16 key);
quint16 CharToVirtualKey(QChar ch, bool& shift, bool& ctrl, bool& alt);

// The pixel size of a GIF, JPEG, BMP, PNG or WebP file chosen by its extension (".gif", ".jpg",
// ".jpeg", ".bmp", ".dib", ".png", ".webp", letter case ignored), read from the file's header.
// Width and Height are -1 unless both are read; false for other extensions, files whose content
// is not of the named kind and unreadable files.
bool GetImageFileSize(const QString& fileName, int& width, int& height);

// Loads a BMP, PNG, GIF or JPEG file, recognised by its first bytes, into Bitmap.
bool LoadImageToBitmap(const QString& fileName, QImage& bitmap);

// Adds to List, as name=command lines, the web browsers of the desktop's application entries
// ($XDG_DATA_HOME and $XDG_DATA_DIRS, applications/*.desktop with the WebBrowser category or
// the x-scheme-handler/http type), except those the program handles itself and names or commands
// List already holds.
void DetectBrowsers(QStringList& list);
