#pragma once
// The page of the notification dialog on the embedded engine: loaded into an in-memory profile,
// zoomed to the screen's scale once loaded, and a link that would open a new window goes to the
// desktop's browser instead (web and mail addresses only).
class QWidget;

// Sets the notification centre's browser hooks to the engine.
void InstallNotificationBrowser();
