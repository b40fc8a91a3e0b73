#pragma once
// The commands of the Search menu: the find and replace dialog, Find Next and Find Previous
// with wrap-around, the quick finds of the word at the caret, Match Bracket (brackets, tag
// names and PHP tags), Navigate Back and Forward over the navigate-back marks, and the ten
// numbered bookmarks; and the Search toolbar's find box.
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QMenu;
class QToolBar;
class TCustomEasyEdit;
class TDataActions;
class TLarkwell;

// Find in Files and Replace in Files: the docked bar while "FindDocked" is on and the program
// offers it, else the dialog.
void ShowFindInFiles(bool Replace);
// The docked find bars, which the program's Search panel holds.
struct TFindBarHooks {
    // Shows the docked find bar (Mode 0 Find, 1 Replace); KeepText leaves its find text.
    std::function<void(int Mode, bool KeepText)> OnShowFindBar;
    // Shows the docked find-in-files bar; InitFields takes the editor's word.
    std::function<void(bool InitFields)> OnShowFindInFilesBar;
};
TFindBarHooks& FindBarHooks();

// Connects the commands to the table's actions; the names connected.
QStringList ConnectSearchCommands(TDataActions& Actions, TLarkwell& Window);

// Find Next (Backward: Find Previous) with the find dialog's search: from the caret, again from
// the document's other end when "FindWrap" is on and nothing was found; navigate-back marks at
// the old and the new place. True when a match was selected.
bool FindNextInActiveDocument(bool Backward);
// Match Bracket in Edit (its document window's code type decides about tags).
void MatchBracket(TCustomEasyEdit& Edit);

// The numbered bookmark commands act by the mode the main window sets when one of its bookmark
// sub-menus opens: 0 none, 1 toggle, 2 go to.
int& BookmarkMenuMode();
// Hooks the two bookmark sub-menus to the mode.
void WatchBookmarkMenus(QMenu* Toggle, QMenu* Goto);
// Toggle Bookmark: the caret line's bookmark cleared, else the lowest free number placed; false
// (a beep) when all ten are in use.
bool ToggleBookmarkAtCaret(TCustomEasyEdit& Edit);
// Next (or previous) bookmark round the document's ends; false without bookmarks.
bool GotoNextBookmark(TCustomEasyEdit& Edit, bool Backwards);

// The toolbar's find box ("Find"): the find dialog's history as its list, Enter and a picked
// entry run Find Next, Escape gives the editor the focus. Added to Bar; the box.
QComboBox* CreateQuickFindBox(QToolBar* Bar);
QComboBox* QuickFindBox();
