/*
 * Ties a desktop program to its surroundings: clipboard text, drags, window geometry kept between
 * runs, version texts, key codes, image sizes and a search for installed browsers. These groups
 * share no state with each other. Starting a drag depends on a counter and a flag at file scope,
 * and window placement goes through a store made for each call by a replaceable factory behind a
 * mutex. Image sizes come from a few header bytes, read after a check that the file is a regular
 * one. Browser detection parses desktop entries, filters them and cleans their commands before it
 * extends the caller's list.
 */
#include "platform/desktopprocs.h"

#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMutex>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QThread>
#include <QTreeView>
#include <QWidget>

#include <array>
#include <climits>
#include <exception>

#include <sys/stat.h>

#ifndef CORVEL_VERSION_MAJOR
// Stand in when the build sets no version. Only the major number is tested, so a build that
// defines it has to define the other three as well.
#define CORVEL_VERSION_MAJOR 0
#define CORVEL_VERSION_MINOR 0
#define CORVEL_VERSION_RELEASE 0
#define CORVEL_VERSION_BUILD 0
#endif

// ---------------------------------------------------------------------------------------------
// Retrying and the clipboard

void RetryProc(const std::function<void()>& proc, int count, int delayMs, bool raiseLast) {
    for (int attempt = 1; attempt <= count; ++attempt) {
        try {
            proc();
            return;
        } catch (const std::exception&) {
            // The last failure ends here, before the pause, so no time is lost waiting after it.
            // With raiseLast false the caller cannot tell this from success.
            if (attempt == count) {
                if (raiseLast)
                    throw;
                return;
            }
        }
        if (delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
    }
}

void SetClipboardTextRetry(const QString& text) {
    // The clipboard cannot be busy here as it can be elsewhere, so one attempt does. A fresh
    // mime object holding nothing but the text drops the richer formats of an earlier copy, so a
    // paste never brings back the old content in another format.
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    // The clipboard takes ownership of the mime object, hence the release.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// An empty result means either that the clipboard holds no text or that its text is empty. The
// mime object belongs to the clipboard and must not be deleted here.
QString GetClipboardTextRetry() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return QString();
    return data->text();
}

// ---------------------------------------------------------------------------------------------
// Dragging, translucency, metrics

namespace {

// Counts calls of BeginDragIfSelected, whichever widget they come from, and stops at 3.
int gDragMoves = 0;
// Set while a drag runs. QDrag::exec handles events while it waits, so a mouse move may call
// BeginDragIfSelected again before the first call has returned.
bool gDragging = false;

} // namespace

// Meant to be called on each mouse move. Starting from a zero count with the left button held, the
// first two calls return false and the third goes on to the drag. The result is true once a drag
// has been run to its end, whether or not anything was dropped.
bool BeginDragIfSelected(QWidget* control, Qt::MouseButtons buttons, const QPoint& pos) {
    if (gDragMoves < 3)
        ++gDragMoves;
    if (gDragging || !(buttons & Qt::LeftButton) || gDragMoves != 3)
        return false;
    // Cleared before the view is examined, so a call that finds nothing to drag also makes the
    // next three moves count afresh.
    gDragMoves = 0;

    auto* view = qobject_cast<QAbstractItemView*>(control);
    if (!view || !view->model())
        return false;
    QModelIndexList indexes;
    // A tree needs an item under the pointer, yet what it drags is the whole selection; the item
    // itself goes along only when nothing is selected. A list ignores the position and falls back
    // on its current item.
    if (qobject_cast<QTreeView*>(view)) {
        const QModelIndex under = view->indexAt(pos);
        if (!under.isValid())
            return false;
        indexes =
            view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
        if (indexes.isEmpty())
            indexes.append(under);
    } else if (qobject_cast<QListView*>(view)) {
        if (view->selectionModel())
            indexes = view->selectionModel()->selectedIndexes();
        if (indexes.isEmpty() && view->currentIndex().isValid())
            indexes.append(view->currentIndex());
        if (indexes.isEmpty())
            return false;
    } else {
        return false;
    }

    QMimeData* data = view->model()->mimeData(indexes);
    auto drag = new QDrag(view); // owned by Qt's drag machinery once started
    // A model may return no mime object, for example when it has no types to offer. QDrag will not
    // start without one, so an empty object takes its place. The drag owns whichever is set.
    drag->setMimeData(data ? data : new QMimeData);
    gDragging = true;
    // Both actions are offered, with copying as the default.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    gDragging = false;
    return true;
}

void SetWindowTranslucent(QWidget* window, bool translucent) {
    // 165 of 255 is an opacity of about 0.65.
    if (window)
        window->setWindowOpacity(translucent ? 165.0 / 255.0 : 1.0);
}

// The style has one extent for both kinds of scroll bar, their thickness: the height of a
// horizontal bar here and the width of a vertical one in GetVScrollBarWidth.
int GetHScrollBarHeight() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int GetVScrollBarWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// ---------------------------------------------------------------------------------------------
// Window placement

namespace {

// The default: placements are settings like any other.
class TSettingsPlacementStore : public TWindowPlacementStore {
public:
    // The reads and writes below act on the key opened here, so this call comes first, as in
    // SaveWindowPlacement and LoadWindowPlacement.
    bool OpenKey(const QString& key, bool canCreate) override {
        return FStore.OpenKey(key, canCreate);
    }
    bool ValueExists(const QString& name) override { return FStore.ValueExists(name); }
    int ReadInteger(const QString& name) override { return FStore.ReadInteger(name); }
    bool ReadBool(const QString& name) override { return FStore.ReadBool(name); }
    void WriteInteger(const QString& name, int value) override { FStore.WriteInteger(name, value); }
    void WriteBool(const QString& name, bool value) override { FStore.WriteBool(name, value); }

private:
    TRegistryAPI FStore;
};

// Guards gPlacementFactory, which SetWindowPlacementStoreFactory may replace while another thread
// asks for a store.
QMutex gPlacementLock;
TWindowPlacementStoreFactory gPlacementFactory;

// Each call yields a store of its own. The factory runs with the lock held, and the lock is not
// recursive, so a factory must not call SetWindowPlacementStoreFactory or make a placement store
// through this function.
std::unique_ptr<TWindowPlacementStore> MakePlacementStore() {
    QMutexLocker lock(&gPlacementLock);
    if (gPlacementFactory)
        return gPlacementFactory();
    return std::make_unique<TSettingsPlacementStore>();
}

} // namespace

// Affects later saves and loads only. An empty factory brings the settings store back.
void SetWindowPlacementStoreFactory(TWindowPlacementStoreFactory factory) {
    QMutexLocker lock(&gPlacementLock);
    gPlacementFactory = std::move(factory);
}

void SaveWindowPlacement(QWidget* form, const QString& key) {
    if (!form)
        return;
    try {
        auto store = MakePlacementStore();
        // The factory may return null, which means that nothing is saved.
        if (!store || !store->OpenKey(key, true))
            return;
        // The normal geometry, so that a maximised window comes back to its own size when the
        // user restores it; the geometry read here is the one LoadWindowPlacement applies.
        QRect g = form->isMaximized() ? form->normalGeometry() : form->geometry();
        // The normal geometry can be empty, for instance when the window has not had a normal
        // state yet. The current geometry is then the better record.
        if (g.isEmpty())
            g = form->geometry();
        store->WriteInteger(QStringLiteral("Top"), g.top());
        store->WriteInteger(QStringLiteral("Left"), g.left());
        store->WriteInteger(QStringLiteral("Width"), g.width());
        store->WriteInteger(QStringLiteral("Height"), g.height());
        store->WriteBool(QStringLiteral("Maximized"), form->isMaximized());
    } catch (...) {
        // A placement that cannot be written is not worth an error at shut-down.
    }
}

// Starts from the window's present geometry and replaces the parts the store has, so a missing or
// partial record leaves the rest as it was. Returns false when there is no window, no store or no
// such key, or when something throws.
bool LoadWindowPlacement(QWidget* form, const QString& key) {
    if (!form)
        return false;
    try {
        auto store = MakePlacementStore();
        if (!store || !store->OpenKey(key, false))
            return false;
        QRect g = form->geometry();
        // Passes a stored integer to apply and does nothing when the name is absent, so that a
        // missing value is not taken for 0.
        auto read = [&](const char* name, auto apply) {
            const QString n = QString::fromLatin1(name);
            if (store->ValueExists(n))
                apply(store->ReadInteger(n));
        };
        read("Top", [&](int v) { g.moveTop(v); });
        read("Left", [&](int v) { g.moveLeft(v); });
        // A size of nothing would leave a window no one can see or grab.
        read("Width", [&](int v) {
            if (v > 0)
                g.setWidth(v);
        });
        read("Height", [&](int v) {
            if (v > 0)
                g.setHeight(v);
        });
        // On a desktop of 1920 by 1080 at 0,0 a stored top of 1075 or more becomes 20. A window
        // with top -600 and height 600 ends at 0, so it is moved too, while one with top -599
        // still reaches into the desktop and stays. The size is applied before this check, as the
        // check depends on it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desk = screen->virtualGeometry();
            // Past the bottom or right edge of a smaller desktop, or wholly left of or above it
            // (a monitor that is gone): bring the window back where the user can reach it.
            if (g.top() >= desk.y() + desk.height() - 5 || g.y() + g.height() <= desk.y())
                g.moveTop(desk.y() + 20);
            if (g.left() >= desk.x() + desk.width() - 5 || g.x() + g.width() <= desk.x())
                g.moveLeft(desk.x() + 20);
        }
        // Set before the maximised state, so that the window has this geometry to go back to when
        // the user restores it.
        form->setGeometry(g);
        const QString maximized = QStringLiteral("Maximized");
        // The flag is added to the present state, which keeps the other state bits. A stored false
        // does not undo a window that is already maximised.
        if (store->ValueExists(maximized) && store->ReadBool(maximized))
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Version

void GetExeVersionParts(int& major, int& minor, int& release, int& build) {
    major = CORVEL_VERSION_MAJOR;
    minor = CORVEL_VERSION_MINOR;
    release = CORVEL_VERSION_RELEASE;
    build = CORVEL_VERSION_BUILD;
}

QString GetVersionString() {
    int major, minor, release, build;
    GetExeVersionParts(major, minor, release, build);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

// The release follows the minor number without a dot and is left out when zero: 7, 2 and 1 give
// "7.21", while 7, 2 and 0 give "7.2".
QString GetShortVersionString() {
    int major, minor, release, build;
    GetExeVersionParts(major, minor, release, build);
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (release != 0)
        text += QString::number(release);
    return text;
}

// The minor part is a fixed 0, whatever the real minor number is.
QString GetMajorVersionString() {
    return QString::number(GetMajorVersion()) + QStringLiteral(".0");
}

int GetBuildNumber() {
    return CORVEL_VERSION_BUILD;
}

int GetMajorVersion() {
    return CORVEL_VERSION_MAJOR;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

namespace {

// One key code with its two characters. The table below is read in both directions: KeyText looks
// up the code and CharToVirtualKey the character.
struct TKeyChars {
    quint16 Key;
    char Plain;
    char Shifted;
};

// The US layout: what each key of the main block types, plain and with Shift.
constexpr std::array<TKeyChars, 12> OemKeys{{
    {0xBA, ';', ':'},
    {0xBB, '=', '+'},
    {0xBC, ',', '<'},
    {0xBD, '-', '_'},
    {0xBE, '.', '>'},
    {0xBF, '/', '?'},
    {0xC0, '`', '~'},
    {0xDB, '[', '{'},
    {0xDC, '\\', '|'},
    {0xDD, ']', '}'},
    {0xDE, '\'', '"'},
    {0x20, ' ', ' '},
}};
// The index is the digit: with Shift, 0 types ")" and 2 types "@".
constexpr char ShiftedDigits[] = ")!@#$%^&*(";

// Gives the text a key types in the US layout, or an empty string when it types none. Letter codes
// equal their capitals, so 32 is added for the small letter.
QString KeyText(quint16 key, bool shift, bool ctrl) {
    if (key >= 'A' && key <= 'Z') {
        // Ctrl with a letter gives the control characters 1 to 26: for C, 67 - 65 + 1 = 3. Ctrl is
        // tested before Shift, so Ctrl+Shift+C gives the same.
        if (ctrl)
            return QString(QChar(key - 'A' + 1));
        return QString(QChar(shift ? key : key + 32));
    }
    // Must follow the letters, the only keys here that type something with Ctrl.
    if (ctrl)
        return QString();
    if (key >= '0' && key <= '9')
        return QString(QChar(shift ? ShiftedDigits[key - '0'] : key));
    for (const TKeyChars& k : OemKeys)
        if (k.Key == key)
            return QString(QChar(shift ? k.Shifted : k.Plain));
    // Codes 0x60 to 0x69 stand for 0 to 9, so 0x65 gives "5". Shift makes no difference.
    if (key >= 0x60 && key <= 0x69) // number pad
        return QString(QChar('0' + key - 0x60));
    switch (key) {
    case 0x08:
        return QStringLiteral("\b");
    case 0x09:
        return QStringLiteral("\t");
    case 0x0D:
        return QStringLiteral("\r");
    case 0x1B:
        return QString(QChar(0x1B));
    case 0x6A:
        return QStringLiteral("*");
    case 0x6B:
        return QStringLiteral("+");
    case 0x6D:
        return QStringLiteral("-");
    case 0x6E:
        return QStringLiteral(".");
    case 0x6F:
        return QStringLiteral("/");
    default:
        return QString();
    }
}

} // namespace

// Asks the window system for the keys held now, which can differ from the modifiers of the last
// event handled.
bool IsShiftDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// Reads Shift, Ctrl and Alt as they are at the time of the call, not as they were when the key
// went down. Ctrl and Alt together type nothing.
QString VirtualKeyToText(quint16 key) {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier))
        return QString();
    return KeyText(key, mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
}

// The reverse of VirtualKeyToText for the US layout: returns the key and sets shift when the
// character needs it. The outputs ctrl and alt come back false in all cases. A character found on
// no key gives 255.
quint16 CharToVirtualKey(QChar ch, bool& shift, bool& ctrl, bool& alt) {
    shift = false;
    ctrl = false;
    alt = false;
    const char16_t c = ch.unicode();
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c >= 'A' && c <= 'Z') {
        shift = true;
        return c;
    }
    if (c >= '0' && c <= '9')
        return c;
    // Searched ahead of the key table and with no look at the number pad, so "*" comes back as
    // Shift+8.
    for (int d = 0; d < 10; ++d)
        if (c == char16_t(ShiftedDigits[d])) {
            shift = true;
            return '0' + d;
        }
    for (const TKeyChars& k : OemKeys) {
        // The plain character is tested first, so space, which is the same in both columns, is
        // reported without Shift.
        if (c == char16_t(k.Plain))
            return k.Key;
        if (c == char16_t(k.Shifted)) {
            shift = true;
            return k.Key;
        }
    }
    // These codes have keys of their own and must be tested before the Ctrl+letter range below,
    // which holds 8, 9, 10 and 13 too. Otherwise Tab would come back as I.
    switch (c) {
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
        return c;
    case 0x0A: // Ctrl+Enter, which reports no modifier
        return 0x0D;
    default:
        break;
    }
    // The value 3 gives 65 + 3 - 1 = 67, the key C.
    if (c >= 1 && c <= 26) // Ctrl+letter, which reports no modifier either
        return 'A' + c - 1;
    return 255;
}

// ---------------------------------------------------------------------------------------------
// Images

namespace {

// The readers from here to BE32 check no bounds: callers must first make sure that the bytes
// exist. The cast to quint8 keeps a byte of 0x80 or more from being extended as a negative char.
// Bytes 0x40 0x01 give 0x0140 = 320.
quint32 LE16(const QByteArray& b, int at) {
    return quint8(b[at]) | quint8(b[at + 1]) << 8;
}

quint32 LE24(const QByteArray& b, int at) {
    return LE16(b, at) | quint32(quint8(b[at + 2])) << 16;
}

quint32 LE32(const QByteArray& b, int at) {
    return LE24(b, at) | quint32(quint8(b[at + 3])) << 24;
}

// High byte first, as PNG and JPEG store numbers: 0x01 0x40 gives 320.
quint32 BE16(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) << 8 | quint8(b[at + 1]);
}

quint32 BE32(const QByteArray& b, int at) {
    return BE16(b, at) << 16 | BE16(b, at + 2);
}

// The width and height are the two 16-bit numbers at offsets 6 and 8, so ten bytes are enough.
bool SizeFromGif(const QByteArray& h, qint64& w, qint64& ht) {
    if (h.size() < 10 || !h.startsWith("GIF8"))
        return false;
    w = LE16(h, 6);
    ht = LE16(h, 8);
    return true;
}

bool SizeFromPng(const QByteArray& h, qint64& w, qint64& ht) {
    // IHDR must be the first chunk: after the 8-byte signature and the 4-byte chunk length its
    // name sits at 12 and its data at 16.
    if (h.size() < 24 || !h.startsWith("\x89PNG\r\n\x1a\n") || h.mid(12, 4) != "IHDR")
        return false;
    w = BE32(h, 16);
    ht = BE32(h, 20);
    return true;
}

bool SizeFromBmp(const QByteArray& h, qint64& w, qint64& ht) {
    if (h.size() < 26 || !h.startsWith("BM"))
        return false;
    if (LE32(h, 14) == 12) { // the old core header has 16-bit sizes
        w = LE16(h, 18);
        ht = LE16(h, 20);
        return true;
    }
    // The fields are signed. A negative width is passed on and refused by GetImageFileSize.
    w = static_cast<qint32>(LE32(h, 18));
    // A negative height marks rows stored top-down; the picture is as high either way.
    ht = static_cast<qint32>(LE32(h, 22));
    // Negating in 64 bits keeps even the lowest 32-bit value from overflowing. A stored -480 gives
    // 480.
    if (ht < 0)
        ht = -ht;
    return true;
}

// The chunk name at offset 12 tells which of three layouts holds the size. The 30-byte minimum
// covers the longest of them, the one whose height ends at byte 29.
bool SizeFromWebp(const QByteArray& h, qint64& w, qint64& ht) {
    if (h.size() < 30 || !h.startsWith("RIFF") || h.mid(8, 4) != "WEBP")
        return false;
    const QByteArray chunk = h.mid(12, 4);
    if (chunk == "VP8 ") {
        if (quint8(h[23]) != 0x9D || quint8(h[24]) != 0x01 || quint8(h[25]) != 0x2A)
            return false;
        // The size takes the low 14 bits of each field; the two bits above them are a scaling hint
        // and are masked off.
        w = LE16(h, 26) & 0x3FFF;
        ht = LE16(h, 28) & 0x3FFF;
        return true;
    }
    if (chunk == "VP8L") {
        if (quint8(h[20]) != 0x2F)
            return false;
        const quint32 b0 = quint8(h[21]), b1 = quint8(h[22]), b2 = quint8(h[23]);
        const quint32 b3 = quint8(h[24]);
        // Width and height less one are packed in 14 bits each, lowest bits first. Bytes 8F C1 4A
        // 00 give a width of 0x18F + 1 = 400 and a height of (0x4A << 2 | 3) + 1 = 300.
        w = ((b1 & 0x3F) << 8 | b0) + 1;
        ht = ((b3 & 0x0F) << 10 | b2 << 2 | b1 >> 6) + 1;
        return true;
    }
    if (chunk == "VP8X") {
        // The canvas size is stored less one in 24 bits, so 7F 07 00 means 1920.
        w = LE24(h, 24) + 1;
        ht = LE24(h, 27) + 1;
        return true;
    }
    return false;
}

// Only a regular file (or a link to one) is read: opening a named pipe would wait for a writer
// that never comes, and a device may never end.
bool IsPlainFile(const QString& fileName) {
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Walks the JPEG markers to the first start-of-frame, whatever the coding (baseline,
// progressive, lossless, arithmetic); the size sits in that frame header.
bool SizeFromJpeg(QFile& file, qint64& w, qint64& ht) {
    QByteArray b = file.read(2);
    if (b.size() != 2 || quint8(b[0]) != 0xFF || quint8(b[1]) != 0xD8)
        return false;
    for (;;) {
        char c = 0;
        // Markers may be padded with any number of 0xFF bytes.
        do {
            if (!file.getChar(&c))
                return false;
        } while (quint8(c) != 0xFF);
        // c holds 0xFF on entry. Further 0xFF bytes are padding, and the first other byte is the
        // marker code.
        do {
            if (!file.getChar(&c))
                return false;
        } while (quint8(c) == 0xFF);
        const quint8 marker = quint8(c);
        // These markers stand alone, so the two bytes after them must not be taken for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD9 || marker == 0xDA)
            return false; // image data or the end before any frame header
        b = file.read(2);
        if (b.size() != 2)
            return false;
        const quint32 length = BE16(b, 0);
        // The length counts its own two bytes, so a smaller one is malformed and would move the
        // position backwards below.
        if (length < 2)
            return false;
        // The codes 0xC4, 0xC8 and 0xCC lie in the range of the frame headers but are none: they
        // mark Huffman tables, a reserved extension and arithmetic coding conditions.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // One byte of sample precision, then the height, then the width, each of the two in 16
            // bits.
            b = file.read(5);
            if (b.size() != 5)
                return false;
            ht = BE16(b, 1);
            w = BE16(b, 3);
            return true;
        }
        // The two length bytes have been read already, so a segment of length 16 is left by
        // skipping 14.
        if (!file.seek(file.pos() + length - 2))
            return false;
    }
}

} // namespace

// The extension selects the parser, and the content must then agree: a PNG file named .jpg fails.
// Both outputs are -1 unless the result is true. Only the header is examined, so success does not
// mean that the picture can be decoded.
bool GetImageFileSize(const QString& fileName, int& width, int& height) {
    width = -1;
    height = -1;
    const QString ext = QFileInfo(fileName).suffix().trimmed().toLower();
    enum { None, Gif, Jpeg, Bmp, Png, Webp } kind = None;
    if (ext == QLatin1String("gif"))
        kind = Gif;
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        kind = Jpeg;
    else if (ext == QLatin1String("bmp") || ext == QLatin1String("dib"))
        kind = Bmp;
    else if (ext == QLatin1String("png"))
        kind = Png;
    else if (ext == QLatin1String("webp"))
        kind = Webp;
    if (kind == None || !IsPlainFile(fileName))
        return false;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 w = -1;
    qint64 h = -1;
    bool read = false;
    if (kind == Jpeg) {
        read = SizeFromJpeg(file, w, h);
    } else {
        // 32 bytes hold the longest header needed, the 30 of WebP. A shorter file gives fewer
        // bytes, which the parsers check for.
        const QByteArray head = file.read(32);
        switch (kind) {
        case Gif:
            read = SizeFromGif(head, w, h);
            break;
        case Bmp:
            read = SizeFromBmp(head, w, h);
            break;
        case Png:
            read = SizeFromPng(head, w, h);
            break;
        default:
            read = SizeFromWebp(head, w, h);
            break;
        }
    }
    // The sizes are held in 64 bits, so an unsigned 32-bit PNG size above INT_MAX is refused here
    // instead of turning negative in the cast.
    if (!read || w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Unlike GetImageFileSize this goes by the first bytes and ignores the extension, so a PNG file
// named .jpg loads. The caller's bitmap is replaced only on success.
bool LoadImageToBitmap(const QString& fileName, QImage& bitmap) {
    if (!IsPlainFile(fileName))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    file.close();
    const char* format = nullptr;
    if (head.startsWith("BM"))
        format = "BMP";
    else if (head == QByteArray("\x89PNG\r\n\x1a\n"))
        format = "PNG";
    else if (head.startsWith("GIF"))
        format = "GIF";
    else if (head.size() >= 2 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8)
        format = "JPG";
    if (!format)
        return false;
    QImage image;
    if (!image.load(fileName, format))
        return false;
    bitmap = image;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Browsers

namespace {

// The fields of a desktop entry that DetectBrowsers uses. The defaults describe an entry that it
// passes over, as Application is false.
struct TDesktopEntry {
    QString Name;
    QString LocalName;
    QString Exec;
    QStringList Categories;
    QStringList MimeTypes;
    bool Application = false;
    bool Hidden = false;
};

// The escapes of desktop-entry string values.
QString UnescapeDesktopValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        // Other characters lose their backslash, so a doubled one becomes a single one.
        default:
            out += n;
            break;
        }
    }
    return out;
}

// Parses the main group of a desktop entry. A file that cannot be read gives the default entry,
// which DetectBrowsers skips.
TDesktopEntry ReadDesktopEntry(const QString& path) {
    TDesktopEntry entry;
    // Entries are small: one that is not a regular file, or is huge, is no entry to read.
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(path, bytes, error, 1 << 20) != TFileStatus::Regular)
        return entry;
    // The names to look for, best first: for "de_DE" these are "de_DE" and "de".
    const QStringList locales = [] {
        const QString name = QLocale().name(); // "de_DE"
        QStringList keys{name};
        const qsizetype us = name.indexOf(QLatin1Char('_'));
        if (us > 0)
            keys << name.left(us);
        return keys;
    }();
    // Rank of the best local name so far; lower is better. With "Name[de]" read first at rank 1, a
    // later "Name[de_DE]" at rank 0 replaces it, and in the opposite order it stays.
    int localRank = INT_MAX;
    bool inMain = false;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Keys of other groups, such as those for extra actions, also include Name and Exec
            // and must not overwrite the main ones.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Type"))
            entry.Application = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            entry.Name = UnescapeDesktopValue(value);
        else if (key == QLatin1String("Exec"))
            entry.Exec = UnescapeDesktopValue(value);
        else if (key == QLatin1String("Hidden"))
            entry.Hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Categories"))
            entry.Categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("MimeType"))
            entry.MimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key.startsWith(QLatin1String("Name["))) {
            // Takes off the five characters of "Name[" and the closing bracket: "Name[de]" has 8
            // characters, and mid(5, 2) leaves "de".
            const int rank = locales.indexOf(key.mid(5, key.size() - 6));
            if (rank >= 0 && rank < localRank) {
                localRank = rank;
                entry.LocalName = UnescapeDesktopValue(value);
            }
        }
    }
    return entry;
}

// The Exec line without its field codes ("%u", "%F" ...), which the launcher would fill in.
QString CommandFromExec(const QString& exec) {
    QStringList args;
    QString current;
    bool quoted = false;
    // Tells an empty quoted argument from no argument: "" sets it without adding a character, so
    // the argument is still kept.
    bool inArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else if (c.isSpace()) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;

    static const QString codes = QStringLiteral("fFuUdDnNickvm");
    QStringList kept;
    for (const QString& arg : std::as_const(args)) {
        QString clean;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] == QLatin1Char('%') && i + 1 < arg.size()) {
                // "%%" is a literal percent sign. A code not in the list stays as written, with
                // both its characters.
                if (arg[i + 1] == QLatin1Char('%'))
                    clean += QLatin1Char('%');
                else if (!codes.contains(arg[i + 1]))
                    clean += arg.mid(i, 2);
                ++i;
            } else {
                clean += arg[i];
            }
        }
        // An argument made up of field codes alone vanishes. One that was empty from the start was
        // written as "" and is kept.
        if (clean.isEmpty() && !arg.isEmpty())
            continue;
        if (clean.isEmpty() || clean.contains(QLatin1Char(' ')) ||
            clean.contains(QLatin1Char('"'))) {
            // Backslashes are doubled before the quotes are escaped; in the opposite order the
            // backslashes added for the quotes would be doubled too.
            clean.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            clean.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            clean = QLatin1Char('"') + clean + QLatin1Char('"');
        }
        kept << clean;
    }
    return kept.join(QLatin1Char(' '));
}

// The program an Exec line starts: its first word, quotes taken off.
QString ProgramOfExec(const QString& exec) {
    const QString trimmed = exec.trimmed();
    if (trimmed.startsWith(QLatin1Char('"'))) {
        const qsizetype end = trimmed.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? trimmed.mid(1) : trimmed.mid(1, end - 1);
    }
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    return space < 0 ? trimmed : trimmed.left(space);
}

// The order is the order of precedence: an entry in the first folder hides one with the same id in
// a later folder. Relative paths in the variable are skipped.
QStringList DataDirs() {
    QStringList dirs;
    dirs << GetSpecialFolder(CSIDL_LOCAL_APPDATA);
    QString rest = qEnvironmentVariable("XDG_DATA_DIRS");
    if (rest.isEmpty())
        rest = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : rest.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            dirs << d;
    return dirs;
}

} // namespace

// Adds lines of the form "name=command" to the list, which may already hold some. Existing lines
// are kept and take part in the test for duplicates, so a second call with the same list and the
// same entries adds nothing.
void DetectBrowsers(QStringList& list) {
    // Browsers with their own place in the program's lists. Their desktop entries carry other
    // names than the program's (Firefox is "Firefox Web Browser", "Firefox ESR", or a translated
    // name), so they are known by the program they start and by their entry's id as well.
    static const QStringList ownBrowsers{
        QStringLiteral("Default Host Application"), QStringLiteral("Google Chrome"),
        QStringLiteral("Internet Explorer"),        QStringLiteral("Microsoft Edge"),
        QStringLiteral("Mozilla Firefox"),          QStringLiteral("Opera")};
    static const QStringList ownPrograms{QStringLiteral("firefox"),
                                         QStringLiteral("firefox-esr"),
                                         QStringLiteral("google-chrome"),
                                         QStringLiteral("google-chrome-stable"),
                                         QStringLiteral("google-chrome-beta"),
                                         QStringLiteral("google-chrome-unstable"),
                                         QStringLiteral("microsoft-edge"),
                                         QStringLiteral("microsoft-edge-stable"),
                                         QStringLiteral("microsoft-edge-beta"),
                                         QStringLiteral("microsoft-edge-dev"),
                                         QStringLiteral("opera")};
    static const QStringList ownIds{
        QStringLiteral("org.mozilla.firefox"), QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.microsoft.Edge"), QStringLiteral("com.opera.Opera")};
    const auto isOwn = [](const QString& id, const TDesktopEntry& entry) {
        if (ownBrowsers.contains(entry.Name) || ownBrowsers.contains(entry.LocalName))
            return true;
        // An id ends in ".desktop", ensured by the file filter below, so "firefox.desktop" leaves
        // "firefox".
        const QString stem = id.chopped(int(qstrlen(".desktop")));
        if (ownPrograms.contains(stem) || ownIds.contains(stem))
            return true;
        const QString program = ProgramOfExec(entry.Exec);
        // Compares the file name without its folder, so "/usr/bin/firefox" counts as "firefox".
        // With no slash lastIndexOf gives -1, and mid(0) keeps the whole name.
        return ownPrograms.contains(program.mid(program.lastIndexOf(QLatin1Char('/')) + 1));
    };

    QSet<QString> seenIds;
    for (const QString& dataDir : DataDirs()) {
        const QString appDir = dataDir + QStringLiteral("/applications");
        QStringList files;
        QDirIterator it(appDir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // The iterator promises no order; sorting gives the same list each time.
        files.sort();
        for (const QString& path : std::as_const(files)) {
            // An entry of the same id earlier in the search path hides this one.
            QString id = path.mid(appDir.size() + 1);
            // A file in a subfolder has the folder in its id: "kde/web.desktop" becomes
            // "kde-web.desktop".
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            // Recorded before the entry is read or judged, so that one marked Hidden in an earlier
            // folder also suppresses its namesake in later ones.
            seenIds.insert(id);

            const TDesktopEntry entry = ReadDesktopEntry(path);
            if (!entry.Application || entry.Hidden)
                continue;
            // Either sign is enough: the browser category or a claim to handle http links.
            if (!entry.Categories.contains(QLatin1String("WebBrowser")) &&
                !entry.MimeTypes.contains(QLatin1String("x-scheme-handler/http")))
                continue;
            if (isOwn(id, entry))
                continue;
            const QString name = entry.LocalName.isEmpty() ? entry.Name : entry.LocalName;
            const QString command = CommandFromExec(entry.Exec);
            if (name.isEmpty() || command.isEmpty())
                continue;
            bool known = false;
            for (const QString& line : std::as_const(list)) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                const QString lineName = eq >= 0 ? line.left(eq) : line;
                // A match of the name, ignoring case, or of the exact command makes the entry a
                // duplicate. This also catches two entries with different ids that start the same
                // command.
                if (lineName.compare(name, Qt::CaseInsensitive) == 0 ||
                    line.endsWith(QLatin1Char('=') + command)) {
                    known = true;
                    break;
                }
            }
            if (!known)
                list << name + QLatin1Char('=') + command;
        }
    }
}
