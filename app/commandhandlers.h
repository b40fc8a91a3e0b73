#pragma once
// The program's handlers of the commands whose services exist today: files, printing, the
// editing and view commands over the active editor, the document tabs. Every other command
// stays in the menus, disabled, until its own handlers come.
#include "commands/mainmenus.h"

#include <QActionGroup>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QAction;
class QPoint;
class QWidget;
class TChildForm;
class TCustomEasyEdit;
class TDataActions;
class TLarkwell;

// The commands that have a handler; the others are shown disabled.
class TCommandHandlers {
public:
    TCommandHandlers(TLarkwell& Window, TDataActions& Actions);
    ~TCommandHandlers();

    // Connects a handler to the named command and counts it as available.
    QAction* Connect(const char* Name, std::function<void()> Run);
    QAction* Connect(const QString& Name, std::function<void()> Run);
    // Runs Run with the active editor, nothing without one.
    QAction* ConnectEditor(const char* Name, std::function<void(TCustomEasyEdit&)> Run);
    // A command that is available through a handler connected elsewhere.
    void MarkAvailable(const QString& Name) { FAvailable.insert(Name); }

    // Connects the handlers of this module.
    void ConnectAll();
    // Puts every command without a handler into a disabled group (the enabling rules cannot
    // switch it on), and greys the commands whose services are missing, each with its reason in
    // its hint and status text; again whenever a service object or a panel form is installed or
    // taken away.
    void DisableUnavailable();
    const QSet<QString>& Available() const { return FAvailable; }

private:
    void UpdateServiceCommands();

    TLarkwell& FWindow;
    TDataActions& FActions;
    QSet<QString> FAvailable;
    QPointer<QActionGroup> FUnavailable;
    QPointer<QActionGroup> FMissingService;
    int FServicesListener = 0;
};

TCustomEasyEdit* ActiveDocumentEditor();

// Hooks the command table into the main window: the document sub-menus and items its enabling
// switches, the External Programs menu, the status panes, the CSS toolbar's show and hide, and
// the no-document state when the last document closes.
void WireCommandTable(TLarkwell& Window, TDataActions& Actions, const TMainMenus& Menus);
// The feature refresh after keys and mouse buttons released in a document's editor, and after
// its activation.
void WireFeatureRefresh(TChildForm& Form);

// The editor's context menu: the commands that fit only some places (image size, linked file,
// tag editor, declaration, related styles) show while they are enabled.
void PrepareEditorPopup(const TMainMenus& Menus);
// Shows the editor's context menu for Edit at Pos (in Edit's coordinates).
void ShowEditorPopup(const TMainMenus& Menus, QWidget& Edit, const QPoint& Pos);

// The lists of the menus the program can fill today: recent files, new document types, the
// document windows, the favourite links and the PHP and JavaScript snippets.
QHash<QString, TMenuListFiller> MenuListFillers(TLarkwell& Window);
