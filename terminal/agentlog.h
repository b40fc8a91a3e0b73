#pragma once
// The agent log: "claudecode.log" in the logs folder of the state folder
// ($XDG_STATE_HOME/Quillmere/Corvel PHP/logs/), one line per event of the coding agents' servers
// and terminals ("2025-06-18 14:03:07.412  text"), appended by any thread.
#include <QString>

// Appends one line with the local time and Text. Line breaks and other control characters in
// Text are written as escapes, so a line in the file is always one call. The file is opened,
// appended to and closed under one process-wide lock; it is made (mode 0600, its folder 0700)
// when missing, only a regular file is written (never through a symbolic link, never a pipe),
// and a failure is swallowed. Nothing is written before the folders are known nor after
// ShutdownAgentLog.
void WriteAgentLog(const QString& Text);

// Ends the log for the rest of the process: later calls write nothing. The program calls it at
// its end, once the agent servers and terminal sessions are gone.
void ShutdownAgentLog();

// The log's full path; empty while the folders are not known.
QString AgentLogFileName();
