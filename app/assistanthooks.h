#pragma once
// The AI assistant joined to the program: the assistant's service object behind the AI commands
// (the AI Settings dialog, which coding-agent engine is selected), the Preferences' account and
// credit buttons, and the account's start-up check once the main window is shown.
#include <memory>

class TAssistants;
class TLarkwell;

// The program's own assistant service object, over Window.
std::unique_ptr<TAssistants> MakeProgramAssistants(TLarkwell& Window);
// Before the command table's handlers are connected.
void InstallAssistantHooks(TLarkwell& Window);
// When the main window is first shown: the stored token checked, or the automatic login.
void StartAssistantSession();
