#pragma once
// Keys in their stored form and Qt's key events. The program keeps keys as Windows virtual-key
// codes with the shift-state bits (Shift 1, Alt 2, Ctrl 4): key lists, keyboard files and
// recorded macros hold them. This module turns a QKeyEvent into that form, names a stored key
// ("Shift+Ctrl+S") and reads such a name back, and tells which text a key event types.
//
// Text never comes from a table of ours: it is what the event carries (the keyboard layout,
// AltGr, dead keys and input methods all happen before it). A key code is what the key lists
// match commands by, nothing more.
#include <QChar>
#include <QString>

class QKeyEvent;

// The virtual-key codes the editor's key lists use.
enum TEasyVirtualKey : quint16 {
    vkNone = 0,
    vkBack = 8,
    vkTab = 9,
    vkClear = 12,
    vkReturn = 13,
    vkShift = 16,
    vkControl = 17,
    vkMenu = 18, // Alt
    vkPause = 19,
    vkCapital = 20,
    vkEscape = 27,
    vkSpace = 32,
    vkPrior = 33, // Page Up
    vkNext = 34,  // Page Down
    vkEnd = 35,
    vkHome = 36,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
    vkSnapshot = 44,
    vkInsert = 45,
    vkDelete = 46,
    vk0 = '0', // '0'..'9' and 'A'..'Z' are their characters' codes
    vkA = 'A',
    vkApps = 93,
    vkNumpad0 = 96,
    vkMultiply = 106,
    vkAdd = 107,
    vkSubtract = 109,
    vkDecimal = 110,
    vkDivide = 111,
    vkF1 = 112,
    vkF24 = 135,
    vkNumLock = 144,
    vkScroll = 145,
    vkOem1 = 186,      // ;
    vkOemPlus = 187,   // =
    vkOemComma = 188,  // ,
    vkOemMinus = 189,  // -
    vkOemPeriod = 190, // .
    vkOem2 = 191,      // /
    vkOem3 = 192,      // `
    vkOem4 = 219,      // [
    vkOem5 = 220,      // backslash
    vkOem6 = 221,      // ]
    vkOem7 = 222,      // '
    // A key that types text but has no code of its own (the host's key handlers see it).
    vkNoCode = 255,
};

// A key as the key lists keep it: the virtual-key code and the shift-state bits.
struct TEasyKeyStroke {
    quint16 Key = vkNone;
    int Shift = 0;
    bool operator==(const TEasyKeyStroke&) const = default;
};

// The virtual key of a Qt key. Keypad keys (KeypadModifier) are the numeric pad's own keys.
// ScanCode is the event's native scan code: with EvdevCodes (X11 and Wayland key codes) the
// number row gives its digit whatever the layout and the shift keys make the key type, as the
// stored form wants. vkNone for keys that have no code.
quint16 EasyVirtualKey(int QtKey, bool Keypad, quint32 ScanCode = 0, bool EvdevCodes = false);
// The key and shift state of a key event.
TEasyKeyStroke EasyKeyStroke(const QKeyEvent& Event);
// The text a key event types, or empty when it types none and is a command: control
// characters type nothing; with Ctrl, Alt or Meta held a key types only when the keyboard
// itself produced the character by AltGr, which reaches us as Ctrl together with Alt, or as
// the group-switch modifier.
QString EasyTypedText(const QKeyEvent& Event);
// The text came by AltGr (Ctrl+Alt or group switch): it is typed even though those look like
// command keys, as long as no two-key command is waiting for its second key.
bool EasyAltGrText(const QKeyEvent& Event);
// The key is a shift key alone (Shift, Ctrl, Alt, AltGr, Meta, Caps Lock): no command.
bool EasyIsModifierKey(quint16 Key);

// The Qt key of a virtual key (for key sequences and synthetic events); 0 when none. Keypad
// keys set Keypad.
int EasyQtKey(quint16 Key, bool& Keypad);

// Short-cut values as keyboard files store them: the virtual key in the low byte, and the
// shift keys as these bits.
enum : quint16 { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };
quint16 EasyShortCut(quint16 Key, int Shift);
TEasyKeyStroke EasyShortCutKey(quint16 ShortCut);
// "Shift+Ctrl+S", "Alt+PgDn", "Num -", "F3"; empty for 0. A key without a name of its own is
// written "VK nnn".
QString EasyShortCutToText(quint16 ShortCut);
// Reads what EasyShortCutToText writes (the shift names in any order and case); 0 when the
// text names no key.
quint16 EasyTextToShortCut(const QString& Text);

// The key (low byte) and the shift keys (high byte: 1 Shift, 2 Ctrl, 4 Alt; AltGr is Ctrl+Alt)
// that type Ch on the current keyboard layout; 0xFFFF when no key types it. Where the layout
// cannot be read (no X11 display), a character of the US number and punctuation keys gets
// that key unshifted and anything else 0xFFFF.
quint16 EasyLayoutKeyOfChar(QChar Ch);
