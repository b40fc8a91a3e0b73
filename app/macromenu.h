#pragma once
// The Macro menu of the main window until the command table exists: recording and playing the
// editor's macro, saving it by name in the macro store and playing a saved one.
#include <functional>

class QMainWindow;
class TCustomEasyEdit;

void AddMacroMenu(QMainWindow& Window, std::function<TCustomEasyEdit*()> ActiveEditor);
