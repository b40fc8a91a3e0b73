#pragma once
// The built-in web server and the full-screen preview window joined to the main window, the
// preferences and the commands.

class TLarkwell;

// Before the commands are connected: the main window's server hooks (start, address), the
// debugger's stop of a running script, the preferences' settings button and "Full Screen
// Preview".
void InstallWebServerHooks(TLarkwell& Window);
// At shut-down: the preview window and the server window go, the server stops.
void FinishWebServer();
