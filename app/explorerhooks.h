#pragma once
// Joins the File Explorer panel and the publishing dialogs to the main window and the commands.
class TLarkwell;

void InstallExplorerHooks(TLarkwell& Window);
