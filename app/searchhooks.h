#pragma once
// The search and navigation side of the program: the clipboard history with its panel, the
// find and replace dialog, the Output panel, the saved and recent searches and the commands of
// the Search menu, joined to the main window and the command table.
class TCommandHandlers;
class TDataActions;
class TLarkwell;

// Before the command table's handlers are connected: the hooks the edit commands read.
void InstallSearchHooks(TLarkwell& Window);
