#pragma once
// Environment layouts: a named layout N is N.lay (the toolbars), N.lmd (the tool panels) and
// maybe N.png in the layouts folder. The Environment Layouts dialog lists them, activates one
// or deletes one; Save Layout writes the window's layout under a name.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QMainWindow;
class QPushButton;
class TToolPanels;
struct TMainMenus;

// The names of Folder's "*.lay" files without the extension, sorted.
QStringList EnvironmentLayoutNames(const QString& Folder);

// Writes Window's layout as Path + ".lmd" (the panels) and Path + ".lay" (the toolbars).
bool SaveEnvironmentLayout(QMainWindow& Window, const TToolPanels& Panels, const TMainMenus& Menus,
                           const QString& Path, QString& Error);
// Loads Path + ".lay" into the toolbars and, when Path + ".lmd" exists, the panels from it. The
// window does not repaint in between. False when the toolbars could not be read.
bool ActivateEnvironmentLayout(QMainWindow& Window, TToolPanels& Panels, const TMainMenus& Menus,
                               const QString& Path);

class TfmLayouts : public QDialog {
    Q_OBJECT
public:
    explicit TfmLayouts(QWidget* Parent = nullptr);

    // The layouts folder the names are files of; LayoutsFolder() unless a test sets another.
    QString Folder;
    QListWidget* List = nullptr;
    // The name chosen: empty when shown, the selected row's when the dialog closes.
    QString SelItem;
    QPushButton* btnActivate = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    // Fills List (kept sorted).
    void SetNames(const QStringList& Names);
    // Loads the named layout; the dialog closes with OK after it, whatever its result.
    std::function<void(const QString& Name)> OnActivate;
    // The question before a layout's files are deleted; true to go on. Without it a message box
    // asks.
    std::function<bool(const QString& Question)> OnConfirm;

    void Activate();
    void Delete();

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
};

// ---- The layout commands ------------------------------------------------------------------------
class QMenu;
class TDataActions;
class TLarkwell;
// The window's menus and toolbars the layout commands work on; set once they are built.
void SetLayoutCommandMenus(const TMainMenus* Menus);
// Save Layout (asks for a name in the layouts folder), Manage Layouts (the dialog) and the
// customising commands. Returns the names of the commands connected.
QStringList ConnectLayoutCommands(TDataActions& Actions, TLarkwell& Window);
// The Layouts menu list: one entry per saved layout; choosing one activates it.
void FillLayoutsMenu(TLarkwell& Window, QMenu* List);
