#pragma once
// What the editor asks of the desktop and of the keyboard: opening a web or mail address, and
// the state of the modifier keys. The text model never asks these itself (it runs headless and
// on worker threads); the view passes the answers down.
#include "editor/model/easyutils.h"

#include <QString>

// Hands a web address (http, https, "www.") or a mail address to the desktop. Anything else
// (file, FTP, gopher) is refused and false returned: the caller must ask the user first.
bool OpenUrl(const QString& S);
// The address is one OpenUrl hands to the desktop without asking.
bool UrlOpensDirectly(const QString& S);
// Hands any address with a scheme to the desktop, once the user agreed; false when it has none
// or the desktop refused it.
bool OpenUrlConfirmed(const QString& S);

// The Alt key is down now. False without a GUI application.
bool IsAltDown();
// Shift 1, Alt 2, Ctrl 4 (ssShiftFlag, ssAltFlag, ssCtrlFlag): Shift and Ctrl as of the event
// being handled, Alt as of now. 0 without a GUI application.
int GetShiftFlags();
