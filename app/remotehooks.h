#pragma once
// The projects and the remote-site client joined to the main window and the commands.

class TLarkwell;

// Before the commands are connected: the service the project and FTP commands reach, the main
// window's project and upload hooks, remote documents, and the stored current project.
void InstallRemoteSites(TLarkwell& Window);
// At shut-down, before the FTP workers are stopped.
void FinishRemoteSites();
