#pragma once
// The command table: every command of the main window is one QAction registered here under its
// name (the action's object name), in one of five lists. Menus, toolbars, popup menus, the
// keyboard shortcuts, "keyboard.ini" and the plug-ins all refer to commands by that name.
//
// An action's fields beyond QAction's own (caption = text, hint = tool tip "|" status tip,
// checked, visible, enabled) are kept as dynamic properties and read through the functions
// below: its category, image index, tag (the enabling rule), its shortcut word (virtual key in
// the low byte, scShift/scCtrl/scAlt of easykeymap.h) and the further shortcut texts that run
// it. The QAction's own shortcut only shows the key in menus: the main window routes keys to
// the lists itself.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

// The five lists, in the order the main window offers them a key.
enum TActionListId { alStandard, alTools, alMarkup, alCSS, alScript };
constexpr int ActionListCount = 5;

// Action fields kept beside QAction's own.
QString ActionCategory(const QAction* Action);
void SetActionCategory(QAction* Action, const QString& Category);
int ActionImageIndex(const QAction* Action); // -1 for none
void SetActionImageIndex(QAction* Action, int Index);
// The enabling rule: -1 works without a document, 0 needs one; a positive tag is a number the
// handler reads (bookmark, heading level).
int ActionTag(const QAction* Action);
void SetActionTag(QAction* Action, int Tag);
// The shortcut word; 0 for none. Setting it also sets the key the menus show.
quint16 ActionShortCut(const QAction* Action);
void SetActionShortCut(QAction* Action, quint16 ShortCut);
// The shortcut the table gives the action before "keyboard.ini" changes it.
quint16 ActionDefaultShortCut(const QAction* Action);
void SetActionDefaultShortCut(QAction* Action, quint16 ShortCut);
// Further key texts that run the action ("Ctrl+/" for the numeric keypad's divide key).
QStringList ActionSecondaryShortCuts(const QAction* Action);
void SetActionSecondaryShortCuts(QAction* Action, const QStringList& Texts);
// The caption without its accelerator marks ("&Save" -> "Save").
QString ActionCaptionText(const QAction* Action);

class TDataActions : public QObject {
    Q_OBJECT
public:
    explicit TDataActions(QObject* AParent = nullptr);
    ~TDataActions() override;

    // The program's command table while it exists.
    static TDataActions* Instance();

    // The actions of one list in their order (actions added at run time at the end of
    // alStandard).
    const QList<QAction*>& List(TActionListId Id) const;
    // Every action, the lists in the order alStandard, alTools, alMarkup, alCSS, alScript.
    QList<QAction*> AllActions() const;
    // The action of that name in any list; none when there is none.
    QAction* Action(const QString& Name) const;
    TActionListId ListOf(const QAction* Action) const;
};

// The command table while it exists (none before it is made and after it is gone).
inline TDataActions* DataActions() {
    return TDataActions::Instance();
}
