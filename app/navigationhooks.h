#pragma once
// The navigation panels joined to the program: the Code Explorer and the Language Browser made
// when their panels first open, the feature refresh reaching them, the explorer following every
// document's caret and reset when the active document closes, and the browser following the
// markup specification of the document activated.
class TDataActions;
class TLarkwell;

// After the document windows' own set-up hooks.
void InstallNavigationPanels(TLarkwell& Window, TDataActions& Actions);
