/*
 * Passes a key or typed character through the plug-in handler held in one shared hub and writes
 * the answer back into the caller's variables; with no handler set they stay untouched.
 */
#include "documents/pluginsignals.h"

#include "editor/model/easyutils.h"
#include "editor/view/easykeymap.h"
#include "platform/desktopprocs.h"

TPluginSignalHub& PluginSignals() {
    static TPluginSignalHub hub;
    return hub;
}

void FireKeyDownSignal(quint16& Key, int& Shift) {
    const TPluginSignalHub& hub = PluginSignals();
    if (!hub.KeyDown)
        return;
    // The key's own name: the shift state travels beside it.
    const QString name = EasyShortCutToText(EasyShortCut(Key, 0));
    // The handler edits a copy, so an unchanged name leaves Key and Shift exactly as they came.
    QString answer = name;
    hub.KeyDown(answer, Shift);
    if (answer == name)
        return;
    if (answer.isEmpty()) {
        Key = 0;
        return;
    }
    bool shift = false, ctrl = false, alt = false;
    Key = CharToVirtualKey(answer.front(), shift, ctrl, alt);
    // The held shift state is replaced, not merged, by what the new character needs.
    Shift = (shift ? ssShiftFlag : 0) | (ctrl ? ssCtrlFlag : 0) | (alt ? ssAltFlag : 0);
}

void FireKeyPressSignal(QChar& Key) {
    const TPluginSignalHub& hub = PluginSignals();
    if (!hub.KeyPress)
        return;
    QString text(Key);
    hub.KeyPress(text);
    // Unlike at key down, an empty answer suppresses nothing: the typed character stays.
    if (!text.isEmpty())
        Key = text.front();
}
