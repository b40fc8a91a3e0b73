#pragma once
// The main window's own handlers joined to the program: the Web toolbar's URL box and the
// download commands, the CSS toolbar's boxes, the status panes' clicks (encoding popup, Go to
// line, the projects menu), the related styles' enabling, the spelling suggestions of the
// editor's context menu, and the notification centre with its exit notification on the close
// path.
class TCommandHandlers;
class TDataActions;
class TLarkwell;
struct TMainMenus;

void InstallMainWindowHandlers(TLarkwell& Window, TDataActions& Actions, const TMainMenus& Menus,
                               TCommandHandlers& Commands);
