#pragma once
// The stand-in for the Go to Line dialog until Go to Anything exists: a small dialog over the
// shared search settings, run by the editor through its dialog protocol, and its command.
class TCommandHandlers;
class TCustomEasyEdit;

// Registers the dialog with every editor and connects Go to Line.
void InstallGotoLineDialog(TCommandHandlers& Commands);
// The find options every editor shares (search from the word at the caret, select and mark
// the match).
void PrepareEditorForSearch(TCustomEasyEdit& Edit);
