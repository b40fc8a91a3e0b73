/*
 * Translates between Qt key events, virtual keys, stored 16-bit shortcuts and their text, such as
 * "Shift+Ctrl+F5". A key event becomes a virtual key with shift flags in EasyKeyStroke, or the
 * text it types in EasyTypedText. EasyShortCut packs a key and its flags into one number and
 * EasyShortCutKey takes it apart again. Both directions read the same constant tables, so a
 * changed row alters the look-up and the reverse look-up together.
 */
#include "editor/view/easykeymap.h"

#include "editor/model/easyutils.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <iterator>

namespace {

// One Qt key and the virtual key it stands for. Keypad is part of the match because one Qt key can
// mean two keys: Key_Plus is vkAdd on the keypad and vkOemPlus elsewhere.
struct TEasyQtKeyRow {
    int QtKey;
    bool Keypad;
    quint16 Key;
};

// Qt keys and their virtual keys, in the order the reverse look-up prefers. Letters and digits
// are ranges (below), not rows.
const TEasyQtKeyRow EasyQtKeyRows[] = {
    {Qt::Key_Backspace, false, vkBack},
    {Qt::Key_Tab, false, vkTab},
    {Qt::Key_Backtab, false, vkTab},
    {Qt::Key_Clear, false, vkClear},
    {Qt::Key_Return, false, vkReturn},
    {Qt::Key_Enter, false, vkReturn},
    {Qt::Key_Shift, false, vkShift},
    {Qt::Key_Control, false, vkControl},
    {Qt::Key_Alt, false, vkMenu},
    {Qt::Key_AltGr, false, vkMenu},
    {Qt::Key_Pause, false, vkPause},
    {Qt::Key_CapsLock, false, vkCapital},
    {Qt::Key_Escape, false, vkEscape},
    {Qt::Key_Space, false, vkSpace},
    {Qt::Key_PageUp, false, vkPrior},
    {Qt::Key_PageDown, false, vkNext},
    {Qt::Key_End, false, vkEnd},
    {Qt::Key_Home, false, vkHome},
    {Qt::Key_Left, false, vkLeft},
    {Qt::Key_Up, false, vkUp},
    {Qt::Key_Right, false, vkRight},
    {Qt::Key_Down, false, vkDown},
    {Qt::Key_Print, false, vkSnapshot},
    {Qt::Key_Insert, false, vkInsert},
    {Qt::Key_Delete, false, vkDelete},
    {Qt::Key_Meta, false, 91},
    {Qt::Key_Super_L, false, 91},
    {Qt::Key_Super_R, false, 92},
    {Qt::Key_Menu, false, vkApps},
    {Qt::Key_NumLock, false, vkNumLock},
    {Qt::Key_ScrollLock, false, vkScroll},
    {Qt::Key_Asterisk, true, vkMultiply},
    {Qt::Key_Plus, true, vkAdd},
    {Qt::Key_Minus, true, vkSubtract},
    {Qt::Key_Period, true, vkDecimal},
    {Qt::Key_Comma, true, vkDecimal},
    {Qt::Key_Slash, true, vkDivide},
    {Qt::Key_Semicolon, false, vkOem1},
    {Qt::Key_Equal, false, vkOemPlus},
    {Qt::Key_Plus, false, vkOemPlus},
    {Qt::Key_Comma, false, vkOemComma},
    {Qt::Key_Minus, false, vkOemMinus},
    {Qt::Key_Period, false, vkOemPeriod},
    {Qt::Key_Slash, false, vkOem2},
    {Qt::Key_QuoteLeft, false, vkOem3},
    {Qt::Key_BracketLeft, false, vkOem4},
    {Qt::Key_Backslash, false, vkOem5},
    {Qt::Key_BracketRight, false, vkOem6},
    {Qt::Key_Apostrophe, false, vkOem7},
    // A shifted character is its key's: Qt reports Shift+- as Key_Underscore, and the stored
    // form, as the keys of the US layout, names the key "-" with Shift beside it. (The number
    // row's characters are told by their scan codes, above.)
    {Qt::Key_Colon, false, vkOem1},
    {Qt::Key_Underscore, false, vkOemMinus},
    {Qt::Key_Less, false, vkOemComma},
    {Qt::Key_Greater, false, vkOemPeriod},
    {Qt::Key_Question, false, vkOem2},
    {Qt::Key_AsciiTilde, false, vkOem3},
    {Qt::Key_BraceLeft, false, vkOem4},
    {Qt::Key_Bar, false, vkOem5},
    {Qt::Key_BraceRight, false, vkOem6},
    {Qt::Key_QuoteDbl, false, vkOem7},
};

// A key and its name, used both for writing and for reading shortcuts. Names have to differ by
// more than case, and none may start with "VK ", which is kept for keys without a name.
struct TEasyKeyNameRow {
    quint16 Key;
    const char* Name;
};

// Names of the keys that are not written as their one character.
const TEasyKeyNameRow EasyKeyNameRows[] = {
    {vkBack, "BkSp"},   {vkTab, "Tab"},        {vkClear, "Clear"},   {vkReturn, "Enter"},
    {vkPause, "Pause"}, {vkEscape, "Esc"},     {vkSpace, "Space"},   {vkPrior, "PgUp"},
    {vkNext, "PgDn"},   {vkEnd, "End"},        {vkHome, "Home"},     {vkLeft, "Left"},
    {vkUp, "Up"},       {vkRight, "Right"},    {vkDown, "Down"},     {vkSnapshot, "PrtSc"},
    {vkInsert, "Ins"},  {vkDelete, "Del"},     {vkApps, "Menu"},     {vkMultiply, "Num *"},
    {vkAdd, "Num +"},   {vkSubtract, "Num -"}, {vkDecimal, "Num ."}, {vkDivide, "Num /"},
    {vkOem1, ";"},      {vkOemPlus, "="},      {vkOemComma, ","},    {vkOemMinus, "-"},
    {vkOemPeriod, "."}, {vkOem2, "/"},         {vkOem3, "`"},        {vkOem4, "["},
    {vkOem5, "\\"},     {vkOem6, "]"},         {vkOem7, "'"},
};

// Covers the codes below 32, DEL (127) and the second control block from 128 to 159. The no-break
// space, 160, already counts as text.
bool EasyIsControlChar(QChar C) {
    const char16_t c = C.unicode();
    return c < 32 || (c >= 127 && c < 160);
}

// Key codes of X11 and Wayland: evdev codes plus 8. The number row is 10 ("1") to 19 ("0").
bool EasyEvdevPlatform() {
    // Wayland is matched by its beginning, so that platform names such as "wayland-egl" count as
    // well.
    const QString p = QGuiApplication::platformName();
    return p == u"xcb" || p.startsWith(u"wayland");
}

// AltGr without Ctrl and Alt in Qt's modifiers: on X11 the level-three shift is the fifth
// modifier of the event's native state.
bool EasyAltGrHeld(const QKeyEvent& Event) {
    if (Event.modifiers() & Qt::GroupSwitchModifier)
        return true;
    // Native modifier bits mean something else on other platforms, so this one is read on xcb
    // alone.
    return QGuiApplication::platformName() == u"xcb" && (Event.nativeModifiers() & 0x80);
}

} // namespace

// Goes from the particular to the general: the number row by scan code, then the ranges of digits,
// letters and function keys, then the table. A key found nowhere gives vkNone.
quint16 EasyVirtualKey(int QtKey, bool Keypad, quint32 ScanCode, bool EvdevCodes) {
    // The number row is told by position, so Shift+1, which Qt may report as an exclamation mark,
    // is still the key "1". Code 10 gives '1' and 18 gives '9'; 19 is '0', which stands at the end
    // of the row.
    if (EvdevCodes && !Keypad && ScanCode >= 10 && ScanCode <= 19)
        return quint16(ScanCode == 19 ? '0' : '1' + (ScanCode - 10));
    // Qt's digit codes equal the characters '0' to '9' and serve as virtual keys unchanged; on the
    // keypad a 5 becomes vkNumpad0 + 5.
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return quint16(Keypad ? vkNumpad0 + (QtKey - Qt::Key_0) : QtKey);
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return quint16(QtKey);
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return quint16(vkF1 + (QtKey - Qt::Key_F1));
    // Keypad keys without a keypad row of their own (Home, arrows, Enter with Num Lock off)
    // are the keys they stand for.
    for (const TEasyQtKeyRow& r : EasyQtKeyRows)
        if (r.QtKey == QtKey && r.Keypad == Keypad)
            return r.Key;
    // Key_Home with the keypad flag has no row, so the second try finds vkHome. That call passes
    // false, which ends the recursion after one step.
    if (Keypad)
        return EasyVirtualKey(QtKey, false);
    return vkNone;
}

// The shift flags are filled in even when the key itself has no virtual key, so a stroke can hold
// vkNone together with modifiers.
TEasyKeyStroke EasyKeyStroke(const QKeyEvent& Event) {
    const Qt::KeyboardModifiers mods = Event.modifiers();
    TEasyKeyStroke k;
    k.Key = EasyVirtualKey(Event.key(), mods & Qt::KeypadModifier, Event.nativeScanCode(),
                           EasyEvdevPlatform());
    if (mods & Qt::ShiftModifier)
        k.Shift |= ssShiftFlag;
    if (mods & Qt::AltModifier)
        k.Shift |= ssAltFlag;
    if (mods & Qt::ControlModifier)
        k.Shift |= ssCtrlFlag;
    // AltGr is Ctrl+Alt in the stored form, whatever the platform reports.
    if (EasyAltGrHeld(Event))
        k.Shift |= ssAltFlag | ssCtrlFlag;
    return k;
}

// Tells a character typed with AltGr from a Ctrl+Alt command: the event must carry text free of
// control characters, and AltGr or both Ctrl and Alt must be held.
bool EasyAltGrText(const QKeyEvent& Event) {
    const QString text = Event.text();
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (EasyIsControlChar(c))
            return false;
    const Qt::KeyboardModifiers mods = Event.modifiers();
    return ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) || EasyAltGrHeld(Event);
}

// The text a key press types, or an empty string when it is a command. Shift alone does not
// matter; Ctrl, Alt or Meta make it a command unless EasyAltGrText accepts it. On a German layout
// AltGr+Q thus still types "@" where Ctrl and Alt are reported as held.
QString EasyTypedText(const QKeyEvent& Event) {
    const QString text = Event.text();
    if (text.isEmpty())
        return QString();
    for (QChar c : text)
        if (EasyIsControlChar(c))
            return QString();
    if (!(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return text;
    return EasyAltGrText(Event) ? text : QString();
}

// The lock keys count here along with Shift, Ctrl, Alt and Meta.
bool EasyIsModifierKey(quint16 Key) {
    switch (Key) {
    case vkShift:
    case vkControl:
    case vkMenu:
    case vkCapital:
    case vkNumLock:
    case vkScroll:
    case 91: // the Windows (Meta) keys
    case 92:
        return true;
    default:
        return false;
    }
}

// The way back from a virtual key; 0 when there is none. The first matching row wins, so the order
// of the table decides: vkReturn gives Key_Return, not Key_Enter, and vkOemPlus gives Key_Equal.
// Keypad is set on every path, and vkDecimal comes back as the keypad's Key_Period.
int EasyQtKey(quint16 Key, bool& Keypad) {
    Keypad = false;
    if (Key >= '0' && Key <= '9')
        return Key;
    if (Key >= 'A' && Key <= 'Z')
        return Key;
    if (Key >= vkNumpad0 && Key <= vkNumpad0 + 9) {
        Keypad = true;
        return Qt::Key_0 + (Key - vkNumpad0);
    }
    if (Key >= vkF1 && Key <= vkF24)
        return Qt::Key_F1 + (Key - vkF1);
    for (const TEasyQtKeyRow& r : EasyQtKeyRows) {
        if (r.Key == Key) {
            Keypad = r.Keypad;
            return r.QtKey;
        }
    }
    return 0;
}

// The key takes the low byte, so a code above 255 loses its upper bits. Key 0 leaves only
// modifiers, which EasyShortCutToText writes as empty text.
quint16 EasyShortCut(quint16 Key, int Shift) {
    quint16 s = Key & 0xFF;
    if (Shift & ssShiftFlag)
        s |= scShift;
    if (Shift & ssCtrlFlag)
        s |= scCtrl;
    if (Shift & ssAltFlag)
        s |= scAlt;
    return s;
}

// Undoes EasyShortCut for keys up to 255.
TEasyKeyStroke EasyShortCutKey(quint16 ShortCut) {
    TEasyKeyStroke k;
    k.Key = ShortCut & 0xFF;
    if (ShortCut & scShift)
        k.Shift |= ssShiftFlag;
    if (ShortCut & scCtrl)
        k.Shift |= ssCtrlFlag;
    if (ShortCut & scAlt)
        k.Shift |= ssAltFlag;
    return k;
}

namespace {

// Tries the ranges first, then the table. A key in neither is written with its decimal number, as
// in "VK 200", so that EasyTextToShortCut can read it back.
QString EasyKeyName(quint16 Key) {
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return QString(QChar(Key));
    if (Key >= vkNumpad0 && Key <= vkNumpad0 + 9)
        return QStringLiteral("Num %1").arg(Key - vkNumpad0);
    if (Key >= vkF1 && Key <= vkF24)
        return QStringLiteral("F%1").arg(Key - vkF1 + 1);
    for (const TEasyKeyNameRow& r : EasyKeyNameRows)
        if (r.Key == Key)
            return QString::fromLatin1(r.Name);
    return QStringLiteral("VK %1").arg(Key);
}

} // namespace

// The modifiers come out in one fixed order, Shift, Ctrl, Alt, so equal shortcuts have equal
// texts. Without a key the modifiers are dropped too.
QString EasyShortCutToText(quint16 ShortCut) {
    const quint16 key = ShortCut & 0xFF;
    if (key == 0)
        return QString();
    QString s;
    if (ShortCut & scShift)
        s += QLatin1String("Shift+");
    if (ShortCut & scCtrl)
        s += QLatin1String("Ctrl+");
    if (ShortCut & scAlt)
        s += QLatin1String("Alt+");
    return s + EasyKeyName(key);
}

// Reads what EasyShortCutToText writes, but accepts the modifiers in any order and ignores case:
// "ctrl+shift+f5" gives the same number as "Shift+Ctrl+F5". Text that names no key gives 0, even
// if it has modifiers.
quint16 EasyTextToShortCut(const QString& Text) {
    QStringView rest = QStringView(Text).trimmed();
    quint16 shift = 0;
    static const struct {
        const char* Prefix;
        quint16 Bit;
    } prefixes[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
    // Starts over after a pass that removed a prefix and stops after one that removed none, which
    // is why the order of the modifiers does not matter.
    for (bool found = true; found;) {
        found = false;
        for (const auto& p : prefixes) {
            const QLatin1String prefix(p.Prefix);
            // "Ctrl++" and the like: a prefix must leave a key name behind it.
            if (rest.size() > prefix.size() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
                shift |= p.Bit;
                rest = rest.mid(prefix.size());
                found = true;
            }
        }
    }
    // Happens for blank text alone, since a prefix is not removed unless something follows it.
    // "Ctrl+" by itself stays whole, matches no key name and gives 0 at the end.
    if (rest.isEmpty())
        return 0;
    // A single letter or digit is its own key, so "a" gives 65. Other single characters, such as
    // ";", go on to the search by name.
    if (rest.size() == 1) {
        const QChar c = rest[0].toUpper();
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
            return shift | c.unicode();
    }
    // The number is decimal and must lie between 1 and 255; "VK 0" and "VK 300" give 0.
    if (rest.startsWith(u"VK ", Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = rest.mid(3).toInt(&ok);
        return ok && n > 0 && n < 256 ? quint16(shift | n) : 0;
    }
    // Compares with the names EasyKeyName makes, so reading follows writing without a second
    // table. Letters and digits were settled above, and the "VK " names are passed over because
    // their number has been read already.
    for (int key = 1; key < 256; ++key) {
        if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
            continue;
        const QString name = EasyKeyName(quint16(key));
        if (!name.startsWith(u"VK ") && rest.compare(name, Qt::CaseInsensitive) == 0)
            return quint16(shift | key);
    }
    return 0;
}
