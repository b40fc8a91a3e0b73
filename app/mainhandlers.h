#pragma once
// The main window's own handlers joined to the program: the Web toolbar's URL box and the
// download commands, the CSS toolbar's boxes, the status panes' clicks (encoding popup, Go to
// line, the projects menu), the related styles' enabling, the spelling suggestions of the
// editor's context menu, and the notification centre with its exit notification on the close
// path.
#include <functional>

class TCommandHandlers;
class TDataActions;
class TLarkwell;
struct TMainMenus;

void InstallMainWindowHandlers(TLarkwell& Window, TDataActions& Actions, const TMainMenus& Menus,
                               TCommandHandlers& Commands);

// A tool window that is a window of its own joins the exit: MayClose asks before the exit stops
// what it does (false keeps the program running), Close closes it once the exit goes ahead, or
// the program would go on running behind it. Every window joined is asked in turn.
void JoinToolWindowToExit(TLarkwell& Window, std::function<bool()> MayClose,
                          std::function<void()> Close);
