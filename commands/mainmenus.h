#pragma once
// The main window's menus and toolbars, built from the command table's names. The layout is
// one text: each line names a command, a separator, a sub-menu or a list of entries the main
// window fills when the list opens (recent files, document windows, browsers ...). Menus and
// toolbars hold the table's own actions, so an action's enabled, checked and visible states and
// its caption show wherever it stands.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class TDataActions;

// One line of the layout.
struct TMenuLayoutItem {
    enum TKind { ikMenu, ikPopup, ikToolBar, ikSubMenu, ikList, ikAction, ikSeparator };
    TKind Kind = ikAction;
    int Depth = 0;       // 0 for menus, context menus and toolbars
    QString Name;        // the action's name, or the object name of a menu, list or toolbar
    QString Caption;     // menus, sub-menus, lists and toolbars
    bool Hidden = false; // a toolbar that starts hidden
};

// The layout of the menu bar and the toolbars, in order.
const QList<TMenuLayoutItem>& MainMenuLayout();
// The commands that have keys but no place in the menus: the further keys of Cut, Copy and
// Paste, and the two coding-agent sessions (AI Chat opens them when an agent is the engine).
const QStringList& KeyOnlyActions();

struct TMainMenus {
    // Menus, sub-menus, lists and the context menus by object name ("MenuFile",
    // "ReopenMenuList", "PopupMenu" for the editor's, "TaskbarPopup" for a document tab's).
    QHash<QString, QMenu*> Menus;
    QList<QToolBar*> ToolBars;
    QMenu* Menu(const QString& Name) const { return Menus.value(Name); }
};

// Fills a run-time list each time it opens.
using TMenuListFiller = std::function<void(QMenu* List)>;

// The access key of a menu text: the character after a single "&" ("&&" is a plain "&"),
// lower-cased; a null character when it has none.
QChar MenuAccessKey(const QString& Text);
// Gives each entry of one menu an access key no other entry of it has: an entry keeps its key
// unless an entry above took it; one without a key of its own gets a number standing alone in
// its text, else the first free initial of a word, else any free letter or digit.
void GiveAccessKeys(const QList<QAction*>& Entries);

// Builds the menu bar and the toolbars of Window from the layout. Every entry of the menu bar's
// menus gets an access key of its own within its menu. A layout line naming an
// action the table does not have is skipped (and logged); lists without a filler stay
// disabled.
TMainMenus BuildMainMenus(QMainWindow& Window, const TDataActions& Actions,
                          const QHash<QString, TMenuListFiller>& Fillers);
