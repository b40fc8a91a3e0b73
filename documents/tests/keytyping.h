/*
 * Turns a compact string into key events for one widget, delivered synchronously through the
 * application object. TypeKeys walks the string, resolves each plain character or braced name to a
 * key code, modifiers and text, and hands them to SendKey. Both events of a key have been handled
 * before the next key is looked at.
 */
#pragma once
// Keys typed into a widget as real Qt key events (press, then release), written as text: each
// character is typed as itself (with Shift where a US keyboard needs it), and names in braces
// are keys: {Enter}, {Tab}, {S-Tab}, {Home}, {S-Home}, {Esc}, {Space}, {Back}, {Left},
// {Right}, {S-Right}, {Up}, {Down}, {End}, {C-c}, {C-x}, {C-v}, {Menu}, {KpDivide}.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Target must stay alive through the press, since the release goes to the same pointer.
inline void SendKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QApplication::sendEvent(Target, &release);
}

inline void TypeKeys(QWidget* Target, const QString& Keys) {
    static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        const QChar c = Keys[i];
        // A brace opens a name only if an uppercase letter follows and a closing brace comes
        // later, so "{}" and "{ x" are typed as plain characters.
        if (c == u'{' && i + 1 < Keys.size() && Keys.indexOf(u'}', i + 1) > i + 1 &&
            Keys[i + 1].isUpper()) {
            const qsizetype end = Keys.indexOf(u'}', i + 1);
            // For "{S-Tab}" at i = 0, end is 6 and the name is the 5 characters from 1.
            const QString name = Keys.mid(i + 1, end - i - 1);
            i = end;
            const struct {
                const char* Name;
                int Key;
                Qt::KeyboardModifiers Mods;
                const char* Text;
            } keys[] = {
                {"Enter", Qt::Key_Return, Qt::NoModifier, "\r"},
                {"S-Enter", Qt::Key_Return, Qt::ShiftModifier, "\r"},
                {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t"},
                {"S-Tab", Qt::Key_Backtab, Qt::ShiftModifier, ""},
                {"Home", Qt::Key_Home, Qt::NoModifier, ""},
                {"S-Home", Qt::Key_Home, Qt::ShiftModifier, ""},
                {"End", Qt::Key_End, Qt::NoModifier, ""},
                {"Esc", Qt::Key_Escape, Qt::NoModifier, "\x1b"},
                {"Space", Qt::Key_Space, Qt::NoModifier, " "},
                {"Back", Qt::Key_Backspace, Qt::NoModifier, "\b"},
                {"Left", Qt::Key_Left, Qt::NoModifier, ""},
                {"Right", Qt::Key_Right, Qt::NoModifier, ""},
                {"S-Right", Qt::Key_Right, Qt::ShiftModifier, ""},
                {"Up", Qt::Key_Up, Qt::NoModifier, ""},
                {"Down", Qt::Key_Down, Qt::NoModifier, ""},
                {"C-c", Qt::Key_C, Qt::ControlModifier, "\x03"},
                {"C-x", Qt::Key_X, Qt::ControlModifier, "\x18"},
                {"C-v", Qt::Key_V, Qt::ControlModifier, "\x16"},
                {"Menu", Qt::Key_Menu, Qt::NoModifier, ""},
                {"KpDivide", Qt::Key_Slash, Qt::KeypadModifier, "/"},
            };
            bool found = false;
            for (const auto& k : keys) {
                if (name == QLatin1String(k.Name)) {
                    SendKey(Target, k.Key, k.Mods, QString::fromLatin1(k.Text));
                    found = true;
                    break;
                }
            }
            // Where Qt's asserts are compiled out, an unknown name sends nothing and typing goes
            // on after its closing brace.
            Q_ASSERT_X(found, "TypeKeys", "unknown key name");
            continue;
        }
        // Qt's codes for Latin letters are those of the capitals: "a" and "A" both give 0x41, and
        // only the modifier and text differ.
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        const Qt::KeyboardModifiers mods =
            (c.isUpper() || shifted.contains(c)) ? Qt::ShiftModifier : Qt::NoModifier;
        SendKey(Target, key, mods, QString(c));
    }
}
