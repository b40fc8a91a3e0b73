// Which key types a character on the current keyboard layout. On X11 the layout is read from
// the server (the keyboard description and the active group, fetched fresh so that a layout
// switched since start-up counts); elsewhere the unshifted US key of the character stands in.
// Kept out of the unity batches: the X11 headers define macros (None, Bool, Status ...) that
// would leak into the files compiled after this one.
#include "editor/view/easykeymap.h"

#include <QGuiApplication>
#include <QScopeGuard>

#if CORVEL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#endif

namespace {

// The unshifted key whose legend Ch is: letters, digits and the punctuation keys.
quint16 EasyFallbackLayoutKey(QChar Ch) {
    const char16_t c = Ch.unicode();
    if (c >= 'A' && c <= 'Z')
        return 0xFFFF; // a capital needs Shift; its key is the letter's
    if (c < 0x21 || c > 0x7E)
        return 0xFFFF;
    const quint16 key = EasyVirtualKey(QChar(c).toUpper().unicode(), false);
    return key != vkNone ? key : 0xFFFF;
}

#if CORVEL_HAVE_X11
// The X11 answer; false when there is no X11 display to ask.
bool EasyX11LayoutKey(QChar Ch, quint16& Result) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy)
        return false;
    XkbStateRec state;
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return false;
    XkbDescPtr xkb = XkbGetMap(dpy, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb)
        return false;
    const auto release = qScopeGuard([xkb] { XkbFreeKeyboard(xkb, 0, True); });
    // Latin-1 characters are their own key symbols; the rest carry the Unicode flag.
    const char16_t c = Ch.unicode();
    const KeySym want = c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
    Result = 0xFFFF;
    // The lowest level that types it wins: a key typing it unshifted before one needing AltGr.
    for (int level = 0; level < XkbMaxShiftLevel; ++level) {
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
            const int groups = XkbKeyNumGroups(xkb, kc);
            if (groups == 0)
                continue;
            const int group = state.group < groups ? state.group : 0;
            if (level >= XkbKeyGroupWidth(xkb, kc, group) ||
                XkbKeySymEntry(xkb, kc, level, group) != want)
                continue;
            // The modifiers that select the level: Shift, Ctrl and Alt as they are, any other
            // (the level-three shift) as AltGr, that is Ctrl+Alt.
            unsigned mods = 0;
            const XkbKeyTypePtr type = XkbKeyKeyType(xkb, kc, group);
            for (int m = 0; level > 0 && m < type->map_count; ++m) {
                if (type->map[m].active && type->map[m].level == level) {
                    mods = type->map[m].mods.mask;
                    break;
                }
            }
            quint16 high = 0;
            if (mods & ShiftMask)
                high |= 1;
            if (mods & ControlMask)
                high |= 2;
            if (mods & Mod1Mask)
                high |= 4;
            if (mods & ~unsigned(ShiftMask | LockMask | ControlMask | Mod1Mask))
                high |= 6;
            // The key's code is the one of the character on its first level.
            const KeySym base = XkbKeySymEntry(xkb, kc, 0, group);
            const quint16 key =
                base > 0x20 && base < 0x100
                    ? EasyVirtualKey(QChar(char16_t(base)).toUpper().unicode(), false)
                    : quint16(vkNone);
            Result = quint16(high << 8) | key;
            return true;
        }
    }
    return true;
}
#endif

} // namespace

quint16 EasyLayoutKeyOfChar(QChar Ch) {
#if CORVEL_HAVE_X11
    quint16 key = 0;
    if (EasyX11LayoutKey(Ch, key))
        return key;
#endif
    return EasyFallbackLayoutKey(Ch);
}
