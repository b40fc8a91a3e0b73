#pragma once
// The plug-in signals the document windows raise for keys: "keydown" with the key's name and
// the shift state, "keypress" with the character typed. The plug-in manager sets the hub's
// handlers; until it does nobody listens and the signals change nothing.
#include <QChar>
#include <QString>

#include <functional>

struct TPluginSignalHub {
    // A handler may change the name: another name gives another key (from its first
    // character), an empty one suppresses the key.
    std::function<void(QString& KeyName, int Shift)> KeyDown;
    // A handler may return another text: its first character is typed instead.
    std::function<void(QString& Text)> KeyPress;
};
TPluginSignalHub& PluginSignals();

// Raises "keydown" for Key and Shift (the model's shift bits); Key becomes 0 when a plug-in
// suppressed it.
void FireKeyDownSignal(quint16& Key, int& Shift);
// Raises "keypress" for Key.
void FireKeyPressSignal(QChar& Key);
