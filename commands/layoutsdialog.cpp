#include "commands/layoutsdialog.h"

#include "commands/barstore.h"
#include "commands/customizebar.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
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
#include <QVBoxLayout>

QStringList EnvironmentLayoutNames(const QString& Folder) {
    QStringList names;
    if (Folder.isEmpty())
        return names;
    for (const QFileInfo& f :
         QDir(Folder).entryInfoList({QStringLiteral("*.lay")}, QDir::Files, QDir::Name))
        names << f.completeBaseName();
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool SaveEnvironmentLayout(QMainWindow& Window, const TToolPanels& Panels, const TMainMenus& Menus,
                           const QString& Path, QString& Error) {
    if (!Panels.SaveLayoutToFile(Path + QStringLiteral(".lmd"))) {
        Error = QStringLiteral("The panel layout could not be written to %1.lmd.").arg(Path);
        return false;
    }
    return SaveToolbarsToFile(Window, Menus.ToolBars, Path + QStringLiteral(".lay"), Error);
}

bool ActivateEnvironmentLayout(QMainWindow& Window, TToolPanels& Panels, const TMainMenus& Menus,
                               const QString& Path) {
    // One repaint at the end, also when a file cannot be read.
    const bool updates = Window.updatesEnabled();
    Window.setUpdatesEnabled(false);
    QString error;
    const bool loaded = LoadToolbarsFromFile(Window, Menus.ToolBars, MainBarResolver(Menus),
                                             Path + QStringLiteral(".lay"), error);
    if (QFileInfo(Path + QStringLiteral(".lmd")).isFile())
        Panels.LoadLayoutFromFile(Path + QStringLiteral(".lmd"));
    Window.setUpdatesEnabled(updates);
    return loaded;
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
    connect(List, &QListWidget::itemDoubleClicked, this, &TfmLayouts::Activate);
}

void TfmLayouts::SetNames(const QStringList& Names) {
    QStringList sorted = Names;
    sorted.sort(Qt::CaseInsensitive);
    List->clear();
    List->addItems(sorted);
    if (List->count() > 0)
        List->setCurrentRow(0);
}

void TfmLayouts::showEvent(QShowEvent* Event) {
    SelItem.clear();
    QDialog::showEvent(Event);
}

void TfmLayouts::done(int Result) {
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
    for (const char* ext : {".lay", ".lmd", ".png"})
        QFile::remove(base + QLatin1String(ext));
    delete List->takeItem(List->row(item));
}

// ---- The layout commands ------------------------------------------------------------------------
namespace {
const TMainMenus* LayoutMenus = nullptr;
// The layout chosen last from the Layouts menu: Save Layout proposes its name.
QString CurrentLayoutName;

void ActivateNamedLayout(TLarkwell& Window, const QString& Name) {
    if (!LayoutMenus || !Window.ToolPanels() || LayoutsFolder().isEmpty() ||
        !TToolPanels::IsValidLayoutName(Name))
        return;
    CurrentLayoutName = Name;
    if (!ActivateEnvironmentLayout(Window, *Window.ToolPanels(), *LayoutMenus,
                                   LayoutsFolder() + Name))
        ShowErrorMessage(QStringLiteral("The layout \"%1\" could not be loaded.").arg(Name));
}
} // namespace

void SetLayoutCommandMenus(const TMainMenus* Menus) {
    LayoutMenus = Menus;
}

void FillLayoutsMenu(TLarkwell& Window, QMenu* List) {
    List->clear();
    for (const QString& name : EnvironmentLayoutNames(LayoutsFolder())) {
        QAction* a = List->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
        a->setCheckable(true);
        a->setChecked(name == CurrentLayoutName);
        QObject::connect(a, &QAction::triggered, List,
                         [&Window, name] { ActivateNamedLayout(Window, name); });
    }
    if (List->isEmpty())
        List->addAction(QStringLiteral("(empty)"))->setEnabled(false);
}

QStringList ConnectLayoutCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        if (QAction* a = Actions.Action(QString::fromLatin1(Name))) {
            QObject::connect(a, &QAction::triggered, &Window, Run);
            connected << a->objectName();
        }
    };
    connect("ActSaveLayout", [&Window] {
        TDataMain* data = DataMain();
        const QString folder = LayoutsFolder();
        if (!data || !LayoutMenus || !Window.ToolPanels() || folder.isEmpty() ||
            !QFileInfo(folder).isDir())
            return;
        const QString path = data->SaveFileFromIQ(
            QStringLiteral("Save Environment Layout"),
            QStringLiteral("The name of the environment layout:"), folder, CurrentLayoutName);
        if (path.isEmpty())
            return;
        QString error;
        if (!SaveEnvironmentLayout(Window, *Window.ToolPanels(), *LayoutMenus, path, error))
            ShowErrorMessage(error);
        else
            CurrentLayoutName = QFileInfo(path).fileName();
    });
    connect("ActLayout", [&Window] {
        TfmLayouts dialog(&Window);
        dialog.SetNames(EnvironmentLayoutNames(LayoutsFolder()));
        dialog.OnActivate = [&Window](const QString& Name) { ActivateNamedLayout(Window, Name); };
        dialog.exec();
    });
    // The context menus' customisation; Change Icon works on the item chosen there.
    const auto customize = [&Actions, &Window](const char* Popup) {
        if (!LayoutMenus)
            return;
        QMenu* menu = LayoutMenus->Menu(QString::fromLatin1(Popup));
        if (!menu)
            return;
        QStringList names;
        for (QAction* a : Actions.AllActions())
            names << a->objectName();
        TfmCustomizeBar dialog(menu, MainBarResolver(*LayoutMenus), names, &Window);
        dialog.setWindowTitle(QStringLiteral("Customize ") + menu->title().remove(u'&'));
        if (QAction* icon = Actions.Action(QStringLiteral("ActCustomizeToolbarIcon")))
            dialog.OnChangeIcon = [icon] { icon->trigger(); };
        dialog.exec();
    };
    connect("ActCustomizePopup", [customize] { customize("PopupMenu"); });
    connect("ActCustomizeTabMenu", [customize] { customize("TaskbarPopup"); });
    // Change Icon has an item to work on only while a customisation shows one.
    if (QAction* icon = Actions.Action(QStringLiteral("ActCustomizeToolbarIcon"))) {
        icon->setEnabled(false);
        TfmCustomizeBar::OnCurrentChanged = [icon = QPointer<QAction>(icon)](bool HasCurrent) {
            if (icon)
                icon->setEnabled(HasCurrent);
        };
    }
    connect("ActCustomizeToolbarIcon", [&Window] {
        ChangeCustomizedItemIcon([&Window] {
            QWidget* parent = TfmCustomizeBar::Active();
            return QFileDialog::getOpenFileName(
                parent ? parent : &Window, QStringLiteral("Change Icon"), QString(),
                QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.ico *.svg)"));
        });
    });
    return connected;
}
