#pragma once
// The macro commands until the macro manager exists: recording and playing the editor's macro,
// saving it by name in the macro store and playing a saved one from a list.
#include <functional>

class QMainWindow;
class QMenu;
class TCommandHandlers;
class TCustomEasyEdit;

void ConnectMacroCommands(QMainWindow& Window, TCommandHandlers& Commands,
                          std::function<TCustomEasyEdit*()> ActiveEditor);
// Fills List with the saved macros as they stand; choosing one plays it.
void FillSavedMacrosList(QMainWindow& Window, QMenu* List,
                         std::function<TCustomEasyEdit*()> ActiveEditor);
