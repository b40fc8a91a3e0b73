#pragma once
// Sending keys to a widget as the keyboard does: real QKeyEvents, named as the key maps name
// them ("Ctrl+K B", "Shift+Ctrl+Left", "Num -").
#include "editor/view/easykeymap.h"

#include "editor/model/easyutils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace KeyTesting {

// The text a US keyboard sends with a key (the tests' stand-in for a layout): letters and
// digits, blank and the control characters of Enter, Tab, Backspace, Escape and Ctrl+letter.
inline QString KeyText(quint16 Key, int Shift) {
    const bool ctrl = Shift & ssCtrlFlag;
    const bool alt = Shift & ssAltFlag;
    if (Key >= 'A' && Key <= 'Z') {
        if (ctrl)
            return QString(QChar(char16_t(Key - 'A' + 1)));
        if (alt)
            return QString(QChar(char16_t(Key + 32)));
        return QString(QChar(char16_t((Shift & ssShiftFlag) ? Key : Key + 32)));
    }
    if (Key >= '0' && Key <= '9' && !(Shift & ssShiftFlag))
        return QString(QChar(char16_t(Key)));
    if (Key >= vkNumpad0 && Key <= vkNumpad0 + 9)
        return QString(QChar(char16_t('0' + Key - vkNumpad0)));
    switch (Key) {
    case vkSpace:
        return QStringLiteral(" ");
    case vkReturn:
        return QStringLiteral("\r");
    case vkTab:
        return QStringLiteral("\t");
    case vkBack:
        return QStringLiteral("\b");
    case vkEscape:
        return QStringLiteral("\x1b");
    case vkDelete:
        return QStringLiteral("\x7f");
    case vkSubtract:
        return QStringLiteral("-");
    case vkAdd:
        return QStringLiteral("+");
    case vkMultiply:
        return QStringLiteral("*");
    default:
        return QString();
    }
}

inline Qt::KeyboardModifiers Modifiers(int Shift) {
    Qt::KeyboardModifiers m;
    if (Shift & ssShiftFlag)
        m |= Qt::ShiftModifier;
    if (Shift & ssCtrlFlag)
        m |= Qt::ControlModifier;
    if (Shift & ssAltFlag)
        m |= Qt::AltModifier;
    return m;
}

// The application takes the held shift keys from the last key press it delivered to a widget:
// a press without any, sent elsewhere, lets go of them (later tests ask the keyboard).
inline void LetGoOfShiftKeys() {
    QWidget sink;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QCoreApplication::sendEvent(&sink, &press);
}

// Sends one key, named as EasyTextToShortCut reads it; true when the widget took it.
inline bool SendKey(QWidget& W, const QString& Name) {
    const quint16 sc = EasyTextToShortCut(Name);
    EXPECT_NE(sc, 0) << Name.toStdString();
    const TEasyKeyStroke k = EasyShortCutKey(sc);
    bool keypad = false;
    int qtKey = EasyQtKey(k.Key, keypad);
    Qt::KeyboardModifiers mods = Modifiers(k.Shift);
    if (keypad)
        mods |= Qt::KeypadModifier;
    // Qt reports Shift+Tab as a key of its own.
    if (qtKey == Qt::Key_Tab && (k.Shift & ssShiftFlag))
        qtKey = Qt::Key_Backtab;
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, KeyText(k.Key, k.Shift));
    QCoreApplication::sendEvent(&W, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, KeyText(k.Key, k.Shift));
    QCoreApplication::sendEvent(&W, &release);
    LetGoOfShiftKeys();
    return press.isAccepted();
}

// Keys separated by blanks: "Ctrl+K B", "Home Home", "Alt+Num -" ("Num" and its key are one).
inline QStringList KeyNames(const QString& Sequence) {
    QStringList names;
    const QStringList parts = Sequence.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].endsWith(u"Num") && i + 1 < parts.size()) {
            names << parts[i] + u' ' + parts[i + 1];
            ++i;
        } else {
            names << parts[i];
        }
    }
    return names;
}

inline void SendKeys(QWidget& W, const QString& Sequence) {
    for (const QString& name : KeyNames(Sequence))
        SendKey(W, name);
}

// Types Text one character a key press, as a keyboard with those characters would.
inline void TypeText(QWidget& W, const QString& Text, Qt::KeyboardModifiers Mods = {}) {
    for (QChar c : Text) {
        // Qt's keys of Latin-1 characters are their upper-case codes.
        const int key = c.unicode() < 0x100 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Mods, QString(c));
        QCoreApplication::sendEvent(&W, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&W, &release);
    }
    LetGoOfShiftKeys();
}

} // namespace KeyTesting
