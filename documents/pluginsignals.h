#pragma once
// The plug-in signals the document windows raise for keys: "keydown" with the key's name ("A",
// "Home", without the shift keys) and the shift state, "keypress" with the character typed; and for
// completion: "auto_complete" (a list is built), "auto_complete_insert" (an item goes in) and
// "show_hint" (a parameter hint). The plug-in manager sets the hub's handlers; until it does nobody
// listens and the signals change nothing.
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

struct TPluginSignalHub {
    // A handler may change the name: another name gives another key (from its first
    // character), an empty one suppresses the key.
    std::function<void(QString& KeyName, int Shift)> KeyDown;
    // A handler may return another text: its first character is typed instead.
    std::function<void(QString& Text)> KeyPress;
    // The list of a completion (display strings) for the code type and completion kind; the
    // handler may fill it and change whether it opens and shows pictures.
    std::function<void(int CodeType, int ACType, QStringList& List, const QString& Key,
                       bool& AllowPopup, bool& UseImages)>
        AutoComplete;
    // The chosen item's text before it goes in, with the text it replaces; Handled: the
    // plug-in took the insertion over.
    std::function<void(int ACType, const QString& ListItem, QString& Text, int& WordStart,
                       int& WordLength, int& LineOffset, bool& Handled)>
        AutoCompleteInsert;
    // A parameter hint's text and whether it shows.
    std::function<void(int CodeType, QString& Hint, const QString& Key, bool& AllowPopup)> ShowHint;
};
TPluginSignalHub& PluginSignals();

// Raises "keydown" for Key and Shift (the model's shift bits); Key becomes 0 when a plug-in
// suppressed it.
void FireKeyDownSignal(quint16& Key, int& Shift);
// Raises "keypress" for Key.
void FireKeyPressSignal(QChar& Key);
