/*
 * Lists the layouts found as files in a folder, loads or deletes the chosen one, and connects the
 * commands that open this list and the customising of menus and toolbars. ConnectLayoutCommands
 * stores closures that hold Actions and Window by reference, so both must live as long as those
 * can run. The closures read the menus pointer when they run, so SetLayoutCommandMenus may come
 * before or after the connecting; until then customising does nothing.
 */
#include "commands/layoutsdialog.h"

#include "commands/barstore.h"
#include "commands/customizebar.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/servicefeatures.h"
#include "commands/workspacecommands.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

QStringList EnvironmentLayoutNames(const QString& Folder) {
    QStringList names;
    if (Folder.isEmpty())
        return names;
    // A layout saved without toolbars to keep has no ".lay": its dock layout names it too.
    for (const QFileInfo& f : QDir(Folder).entryInfoList(
             {QStringLiteral("*.lay"), QStringLiteral("*.lmd")}, QDir::Files)) {
        if (f.suffix() == QLatin1String("lmd") && f.completeBaseName() == QLatin1String("Default"))
            continue;
        // The name is cut at the last dot only: "My.Set.lay" gives "My.Set", and Delete gets back
        // to the file by appending the extension.
        names << f.completeBaseName();
    }
    names.sort(Qt::CaseInsensitive);
    // "Work.lay" and "Work.lmd" both give "Work"; here the two become one entry.
    names.removeDuplicates();
    return names;
}

TfmLayouts::TfmLayouts(QWidget* Parent) : QDialog(Parent), Folder(LayoutsFolder()) {
    setObjectName(QStringLiteral("fmLayouts"));
    setWindowTitle(QStringLiteral("Environment Layouts"));
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    btnActivate = new QPushButton(QStringLiteral("&Activate"), this);
    btnActivate->setDefault(true);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnActivate);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);
    resize(420, 300);
    connect(btnActivate, &QPushButton::clicked, this, &TfmLayouts::Activate);
    connect(btnDelete, &QPushButton::clicked, this, &TfmLayouts::Delete);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The signal's item is dropped: Activate works on the current item, just as it does for the
    // button.
    connect(List, &QListWidget::itemDoubleClicked, this, &TfmLayouts::Activate);
}

void TfmLayouts::SetNames(const QStringList& Names) {
    QStringList sorted = Names;
    sorted.sort(Qt::CaseInsensitive);
    List->clear();
    List->addItems(sorted);
    // Selecting the first row gives Activate and Delete an item to work on at once. With an empty
    // list there is no current item, and both return without doing anything.
    if (List->count() > 0)
        List->setCurrentRow(0);
}

void TfmLayouts::showEvent(QShowEvent* Event) {
    // Cleared at each showing, so that a dialog used again does not report the choice of its last
    // run.
    SelItem.clear();
    QDialog::showEvent(Event);
}

void TfmLayouts::done(int Result) {
    // Both accept and reject end here, so SelItem is filled after Close too; only the dialog's
    // result tells whether a layout was activated.
    if (QListWidgetItem* item = List->currentItem())
        SelItem = item->text();
    QDialog::done(Result);
}

void TfmLayouts::Activate() {
    QListWidgetItem* item = List->currentItem();
    if (!item)
        return;
    if (OnActivate)
        OnActivate(item->text());
    accept();
}

void TfmLayouts::Delete() {
    QListWidgetItem* item = List->currentItem();
    // With an empty Folder the path built below would be "/" plus the name, outside the layouts
    // folder.
    if (!item || Folder.isEmpty())
        return;
    const QString name = item->text();
    // A layout's files cannot be brought back: the user says so first.
    const QString question = QStringLiteral("Delete the environment layout \"%1\"?").arg(name);
    const bool sure =
        OnConfirm ? OnConfirm(question)
                  : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    if (!sure)
        return;
    // Names come from the folder's own file list, but a name is never a path.
    if (!TToolPanels::IsValidLayoutName(name))
        return;
    QString base = Folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    base += name;
    // A layout need not have all three files; for a missing one QFile::remove just returns false.
    for (const char* ext : {".lay", ".lmd", ".png"})
        QFile::remove(base + QLatin1String(ext));
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete List->takeItem(List->row(item));
}

// ---- The layout commands ------------------------------------------------------------------------
namespace {
// Borrowed, not owned; null until SetLayoutCommandMenus is called, which the closures below test
// for on each run.
const TMainMenus* LayoutMenus = nullptr;
} // namespace

void SetLayoutCommandMenus(const TMainMenus* Menus) {
    LayoutMenus = Menus;
}

QStringList ConnectLayoutCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QString::fromLatin1(Name), &Window, std::move(Run), &connected);
    };
    WorkspaceCommandHooks().OnManageLayouts = [&Window] {
        TfmLayouts dialog(&Window);
        // The names are read from the dialog's own Folder, so the list and Delete work on the same
        // place. They are read at each opening and so show the files of that moment.
        dialog.SetNames(EnvironmentLayoutNames(dialog.Folder));
        // A layout that cannot be loaded is reported by the panels, once.
        dialog.OnActivate = [&Window](const QString& Name) {
            if (TToolPanels* panels = Window.ToolPanels())
                panels->LoadNamedLayout(Name);
        };
        dialog.exec();
    };
    // The customisation of a context menu or a toolbar; Change Icon works on the item chosen
    // there.
    const auto customizeBar = [&Actions, &Window](QWidget* Bar, const QString& Title) {
        // This closure is copied by value into those below, because they run after this function
        // has returned.
        if (!LayoutMenus || !Bar)
            return;
        QStringList names;
        for (QAction* a : Actions.AllActions())
            names << a->objectName();
        TfmCustomizeBar dialog(Bar, MainBarResolver(*LayoutMenus), names, &Window);
        // The "&" of a title marks its access key, so "&File" gives "Customize File". remove
        // changes its string in place, hence the copy of Title.
        dialog.setWindowTitle(QStringLiteral("Customize ") + QString(Title).remove(u'&'));
        // The window's icon request triggers the same action as the command, so both take the one
        // path connected further down.
        if (QAction* icon = Actions.Action(QStringLiteral("ActCustomizeToolbarIcon")))
            dialog.OnChangeIcon = [icon] { icon->trigger(); };
        dialog.exec();
    };
    const auto customize = [customizeBar](const char* Popup) {
        if (QMenu* menu = LayoutMenus ? LayoutMenus->Menu(QString::fromLatin1(Popup)) : nullptr)
            customizeBar(menu, menu->title());
    };
    connect("ActCustomizePopup", [customize] { customize("PopupMenu"); });
    connect("ActCustomizeTabMenu", [customize] { customize("TaskbarPopup"); });
    // The toolbars' own menu customises the toolbar it was opened over.
    Window.OnToolbarMenu = [customizeBar](QMenu* Menu, QToolBar* Bar) {
        if (!Bar)
            return;
        Menu->addSeparator();
        QAction* item = Menu->addAction(QStringLiteral("Customize..."));
        item->setObjectName(QStringLiteral("CustomizeToolbar"));
        // The menu item may outlive the toolbar. Bar as the context object ends the connection
        // when the bar is destroyed, and the QPointer is tested before use.
        QObject::connect(item, &QAction::triggered, Bar, [customizeBar, Bar = QPointer(Bar)] {
            if (Bar)
                customizeBar(Bar, Bar->windowTitle());
        });
    };
    // Change Icon has an item to work on only while a customisation shows one; otherwise it is
    // greyed with that need (told once the window has settled on its item).
    if (QAction* icon = Actions.Action(QStringLiteral("ActCustomizeToolbarIcon"))) {
        icon->setEnabled(false);
        // The callback is static and holds one function, so connecting again replaces it. It can
        // outlast the action, which is why it keeps a QPointer.
        TfmCustomizeBar::OnCurrentChanged = [icon = QPointer<QAction>(icon)](bool HasCurrent) {
            if (icon)
                icon->setEnabled(HasCurrent);
            QMetaObject::invokeMethod(QCoreApplication::instance(), NoteServicesChanged,
                                      Qt::QueuedConnection);
        };
    }
    connect("ActCustomizeToolbarIcon", [&Window] {
        // Greyed without a chosen button; a caller that runs it all the same is told where it
        // works.
        const TfmCustomizeBar* customizing = TfmCustomizeBar::Active();
        if (!customizing || customizing->CurrentLink() < 0) {
            SetStatusText(QStringLiteral("Change Icon works on the button chosen in a Customize "
                                         "window."),
                          true);
            return;
        }
        ChangeCustomizedItemIcon([&Window] {
            // The parent is chosen when the picker runs: the open Customize window if there is
            // one, so that the file dialog opens over it and not over the main window.
            QWidget* parent = TfmCustomizeBar::Active();
            return QFileDialog::getOpenFileName(
                parent ? parent : &Window, QStringLiteral("Change Icon"), QString(),
                QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.ico *.svg)"));
        });
    });
    return connected;
}
