#pragma once
// The search and navigation side of the program: the clipboard history with its panel, the
// find and replace dialog, the Output panel, the saved and recent searches and the commands of
// the Search menu, joined to the main window and the command table.
class TCommandHandlers;
class TDataActions;
class TLarkwell;
struct TMainMenus;

// Before the command table's handlers are connected: the hooks the edit commands read.
void InstallSearchHooks(TLarkwell& Window);
// The Search menu's commands (the Go to Line stand-in among them).
void ConnectSearch(TLarkwell& Window, TDataActions& Actions, TCommandHandlers& Commands);
// Once the menus and toolbars exist: the toolbar's find box and the bookmark sub-menus.
void InstallSearchBars(const TMainMenus& Menus);
// At the end of the run: the searches still to be written, the dialog freed.
void FinishSearch();
