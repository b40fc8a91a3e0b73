#pragma once
// Stand-ins for the shell's find, replace and go-to dialogs until the shell brings its own:
// small dialogs over the shared search options, run by the editor through its dialog
// protocol, and a Search menu that starts them.
#include <functional>

class QMainWindow;
class TCustomEasyEdit;

// Registers the three dialogs with every editor and adds a Search menu (Find, Replace, Find
// Next, Go to Line, Incremental Search) to Window's menu bar for Edit.
void InstallSearchDialogs(QMainWindow& Window, std::function<TCustomEasyEdit*()> ActiveEditor);
// The find options every editor shares (search from the word at the caret, select and mark
// the match).
void PrepareEditorForSearch(TCustomEasyEdit& Edit);
