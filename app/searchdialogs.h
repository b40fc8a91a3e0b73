#pragma once
// Stand-ins for the shell's find, replace and go-to dialogs until the shell brings its own:
// small dialogs over the shared search options, run by the editor through its dialog
// protocol, and the commands that start them.
class TCommandHandlers;
class TCustomEasyEdit;

// Registers the three dialogs with every editor and connects Find, Replace, Find Next and Go
// to Line.
void InstallSearchDialogs(TCommandHandlers& Commands);
// The find options every editor shares (search from the word at the caret, select and mark
// the match).
void PrepareEditorForSearch(TCustomEasyEdit& Edit);
