#pragma once
// The code index in the program: the language library's index and scanner get the shell's
// per-user and program folders, the portable form of paths, the extension lists of the PHP, CSS
// and JavaScript file-type groups and the scan log ("-loglibrary"), and tell the user through
// the status bar what they do. The current project comes from the project manager through
// SetCodeIndexProject; until one is selected nothing is indexed.
#include "language/codeindexproject.h"

// The index's settings as the shell has them now (after InitAppFolders, and after the
// settings gave the file-type groups their extension lists).
TCodeIndexSettings ShellCodeIndexSettings();

// At start-up, once the settings are read: the settings, the project source (no project yet)
// and the scanner with its reports in the status bar. At shut-down: the scanner aborted and
// joined.
void StartProgramCodeIndex();
void StopProgramCodeIndex();
// After the Preferences changed the file-type groups: the scans that follow use the new lists.
void RefreshCodeIndexSettings();

// The project manager's call when the current project changes (an empty name: none): the
// project's caches are emptied and, when the index needs it, the project is scanned.
void SetCodeIndexProject(const TCodeIndexProject& Project);
