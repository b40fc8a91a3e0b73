#pragma once
// Environment layouts: a named layout N is N.lay (the toolbars), N.lmd (the tool panels) and
// maybe N.png in the layouts folder. The Environment Layouts dialog lists them, activates one
// or deletes one.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;
struct TMainMenus;

// The environment layouts of Folder: the names of its "*.lay" files and of its named dock
// layouts ("*.lmd" but "Default.lmd"), sorted, each once.
QStringList EnvironmentLayoutNames(const QString& Folder);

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
class TDataActions;
class TLarkwell;
// The window's menus and toolbars the customising commands work on; set once they are built.
void SetLayoutCommandMenus(const TMainMenus* Menus);
// The Environment Layouts dialog as Manage Layouts shows it (through the workspace commands'
// hook) and the customising commands. Returns the names of the commands connected here.
QStringList ConnectLayoutCommands(TDataActions& Actions, TLarkwell& Window);
