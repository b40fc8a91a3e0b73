#include "plugins/scriptactions.h"

#include "commands/dataactions.h"
#include "commands/shortcuts.h"
#include "documents/childformmanager.h"
#include "platform/imagelist.h"
#include "plugins/editorapi.h"
#include "plugins/globalfunctions.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsdialog.h"
#include "plugins/scriptvalues.h"
#include "shell/datamain.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QByteArray>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QVariant>

#include <memory>
#include <set>
#include <vector>

namespace {

const QString PluginsMenuName = QStringLiteral("MenuPlugins");
const char* const PluginIconProperty = "PluginIcon";
// The checked state a script gave a command with SetChecked.
const char* const ScriptCheckedProperty = "ScriptChecked";

// One registered command: the plug-in and the function it runs, and what it was registered as
// (the plug-in's name, the category and the caption tell one command from another, whatever
// action name they come out as).
struct TScriptAction {
    QPointer<TPluginScript> FPS;
    // The script's function as it stood at the registration; none when the script had no
    // function of that name then (it is looked for again when the command runs).
    QJSValue FNotifyEventObject;
    QString Method;
    QString SID;
    QString PluginName;
    QString Category;
    QString CategoryId;
    QString Caption;
    QString Shortcut;
    bool IsDocumentAction = false;
    // The command has its item in the Plugins menu (or its sub-menu).
    bool Placed = false;
};

// The commands of every plug-in, in registration order.
std::vector<std::unique_ptr<TScriptAction>>& Bindings() {
    static std::vector<std::unique_ptr<TScriptAction>> bindings;
    return bindings;
}

TScriptAction* FindBinding(const QString& SID) {
    for (const auto& b : Bindings())
        if (b->SID == SID)
            return b.get();
    return nullptr;
}

QString SafeName(const QString& Text) {
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9]"));
    return QString(Text).replace(unsafe, QStringLiteral("_"));
}

QMenu* PluginsMenu() {
    TLarkwell* window = TLarkwell::MainForm();
    return window ? window->findChild<QMenu*>(PluginsMenuName) : nullptr;
}

QMenu* CategoryMenu(const QString& CategoryId) {
    TLarkwell* window = TLarkwell::MainForm();
    return window ? window->findChild<QMenu*>(QStringLiteral("Cmd") + CategoryId) : nullptr;
}

// The menu-customisation category the Manage Plugins... item is in: the plug-ins' commands go
// with it.
int ManagePluginsMenuCategory() {
    if (TDataActions* table = DataActions())
        if (QAction* a = table->Action(QStringLiteral("ActManagePlugins")))
            return a->property("MenuCategory").toInt();
    return 0;
}

void RunScriptAction(QAction* Sender);

// Places the commands registered before the Plugins menu existed once the main window
// shows.
class TPlacementWatcher : public QObject {
public:
    explicit TPlacementWatcher(TLarkwell& Window) : QObject(&Window) {
        Window.installEventFilter(this);
    }
    static void Ensure() {
        static QPointer<TPlacementWatcher> watcher;
        if (!watcher)
            if (TLarkwell* window = TLarkwell::MainForm())
                watcher = new TPlacementWatcher(*window);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Watched == parent()) {
            Watched->removeEventFilter(this);
            deleteLater();
            PlacePluginActions();
        }
        return false;
    }
};

// Makes the action of Binding in Menu (none: no item yet).
void MakeCommand(TDataActions& Table, TScriptAction& Binding, QMenu* Menu) {
    QAction* a = Table.AddUserAction(Menu, Binding.SID, ManagePluginsMenuCategory(), QString(),
                                     Binding.Shortcut, Binding.IsDocumentAction, Binding.Caption,
                                     [](QAction* Sender) { RunScriptAction(Sender); });
    if (!a)
        return;
    // The key the plug-in asked for is the command's default; "keyboard.ini", read before the
    // plug-ins loaded, may say otherwise for it.
    SetActionDefaultShortCut(a, ActionShortCut(a));
    LoadKeyboardShortcuts({a}, false);
    ClearKBShortcutList();
    if (Binding.IsDocumentAction && !ChildFormManager->ActiveChild())
        a->setEnabled(false);
    Binding.Placed = Menu != nullptr;
    if (!Binding.Placed)
        TPlacementWatcher::Ensure();
}

// The menu a command of Category goes into: the Plugins menu or its sub-menu for Category;
// none before the main window has its menus.
QMenu* ParentMenu(TDataActions& Table, const QString& CategoryId, const QString& Category) {
    QMenu* menu = PluginsMenu();
    if (!menu || CategoryId.isEmpty())
        return menu;
    return Table.AddUserCategory(menu, CategoryId, ManagePluginsMenuCategory(), Category);
}

void RemoveEmptyCategories(const std::set<QString>& CategoryIds) {
    TDataActions* table = DataActions();
    for (const QString& id : CategoryIds) {
        if (id.isEmpty())
            continue;
        QMenu* menu = CategoryMenu(id);
        if (menu && menu->actions().isEmpty() && table)
            table->RemoveUserCategory(id);
    }
}

// Takes the commands Which chooses out of the menus and the command table.
template <typename TWhich> void RemoveBindings(TWhich Which) {
    std::set<QString> categories;
    std::vector<std::unique_ptr<TScriptAction>> gone;
    auto& bindings = Bindings();
    for (auto it = bindings.begin(); it != bindings.end();) {
        if (Which(**it)) {
            gone.push_back(std::move(*it));
            it = bindings.erase(it);
        } else {
            ++it;
        }
    }
    TDataActions* table = DataActions();
    for (const auto& b : gone) {
        categories.insert(b->CategoryId);
        if (b->FPS)
            b->FPS->FRegisteredMenuActions.removeAll(b->SID);
        if (table)
            table->RemoveUserAction(b->SID);
    }
    RemoveEmptyCategories(categories);
    if (!gone.empty())
        ClearKBShortcutList();
}

void RunScriptAction(QAction* Sender) {
    if (!Sender)
        return;
    const TScriptAction* binding = FindBinding(Sender->objectName());
    if (!binding || !binding->FPS)
        return;
    // A command the script checks and unchecks itself: Qt has flipped the check on the way
    // here, the script decides it instead (toggling it through IsChecked and SetChecked).
    const QVariant checked = Sender->property(ScriptCheckedProperty);
    if (checked.isValid())
        Sender->setChecked(checked.toBool());
    // The binding may go while the script runs (the script registering the command again).
    QPointer<TPluginScript> ps = binding->FPS;
    const QJSValue function = binding->FNotifyEventObject;
    const QString method = binding->Method;
    const QString caption = binding->Caption;
    const QJSValue sender = WrapObject(ps->Engine(), Sender);
    if (function.isCallable()) {
        ps->CallValue(function, {sender});
    } else {
        bool called = false;
        ps->CallFunction(method, {sender}, &called);
        if (!called && !ps->UnloadPending)
            ps->OutputScriptError(
                QStringLiteral("The command \"%1\" cannot run: the script has no function "
                               "\"%2\".")
                    .arg(caption, method),
                PluginsAppReady());
    }
    // A command that failed between BeginEditing and EndEditing leaves no undo group open.
    if (ps)
        if (auto* editor = ps->findChild<TScriptableEditor*>(QStringLiteral("Editor"),
                                                             Qt::FindDirectChildrenOnly))
            if (editor->IsEditing())
                editor->EndEditing();
}

// The picture a script passes: a TBitmap, a file name or a "data:" address.
QImage IconImage(const QJSValue& Icon) {
    if (auto* bitmap = qobject_cast<TScriptBitmap*>(Icon.toQObject()))
        return bitmap->Image;
    if (!Icon.isString())
        return QImage();
    const QString text = Icon.toString();
    if (text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = text.indexOf(u',');
        if (comma < 0)
            return QImage();
        const QString header = text.mid(5, comma - 5);
        const QByteArray payload = text.mid(comma + 1).toLatin1();
        const QByteArray bytes = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                                     ? QByteArray::fromBase64(payload)
                                     : QByteArray::fromPercentEncoding(payload);
        return QImage::fromData(bytes);
    }
    return QImage(text);
}

// The action pictures of each size, kept with the command table.
TCustomImageList* ActionImages(TDataActions& Table, int Size) {
    const QString name = QStringLiteral("ActionImages") + QString::number(Size);
    auto* list = Table.findChild<TCustomImageList*>(name, Qt::FindDirectChildrenOnly);
    if (!list) {
        list = new TCustomImageList(&Table);
        list->setObjectName(name);
        list->SetSize(Size, Size);
    }
    return list;
}

QAction* TableAction(const QString& Name) {
    TDataActions* table = DataActions();
    return table && !Name.isEmpty() ? table->Action(Name) : nullptr;
}

} // namespace

QString PluginActionName(const QString& PluginName, const QString& Category,
                         const QString& Caption) {
    return QStringLiteral("ActPlugin") +
           SafeName(PluginName + QStringLiteral("__") + Category + QStringLiteral("__") + Caption);
}

QString PluginCategoryId(const QString& Category) {
    return QStringLiteral("Plugin") + SafeName(QStringLiteral("Category__") + Category);
}

QString RegisterActionEx(TPluginScript& PS, const QString& Category, const QString& Caption,
                         bool IsDocumentAction, const QString& Method, const QString& Shortcut) {
    if (Caption.isEmpty() || Method.isEmpty())
        return QString();
    TDataActions* table = DataActions();
    if (!table)
        return QString();
    QString categoryId;
    if (!Category.isEmpty()) {
        categoryId = PluginCategoryId(Category);
        PS.FRegisteredMenuCategories << categoryId;
    }

    // Bindings whose action is gone (the command table was made anew) name nothing.
    RemoveBindings([table](const TScriptAction& b) { return !table->Action(b.SID); });
    // The same plug-in, category and caption: the command is made again under its name. Any
    // other command keeps its name and this one gets the next free one.
    QString name;
    RemoveBindings([&](const TScriptAction& b) {
        const bool same =
            b.PluginName == PS.PluginName && b.Category == Category && b.Caption == Caption;
        if (same)
            name = b.SID;
        return same;
    });
    if (name.isEmpty()) {
        const QString base = PluginActionName(PS.PluginName, Category, Caption);
        name = base;
        for (int n = 2; table->Action(name) || FindBinding(name); ++n)
            name = base + u'_' + QString::number(n);
    }

    // After the old command went, which may have taken its emptied sub-menu along.
    QMenu* menu = ParentMenu(*table, categoryId, Category);
    auto binding = std::make_unique<TScriptAction>();
    binding->FPS = &PS;
    const QJSValue function = PS.Engine().globalObject().property(Method);
    if (function.isCallable())
        binding->FNotifyEventObject = function;
    binding->Method = Method;
    binding->SID = name;
    binding->PluginName = PS.PluginName;
    binding->Category = Category;
    binding->CategoryId = categoryId;
    binding->Caption = Caption;
    binding->Shortcut = Shortcut;
    binding->IsDocumentAction = IsDocumentAction;
    TScriptAction& b = *binding;
    Bindings().push_back(std::move(binding));
    MakeCommand(*table, b, menu);
    PS.FRegisteredMenuActions << name;
    return name;
}

void ReleasePluginActions(TPluginScript& PS, bool Disable) {
    if (!Disable) {
        RemoveBindings([&PS](const TScriptAction& b) { return b.FPS == &PS; });
        return;
    }
    // Greyed where they stand: the commands stay greyed whatever the documents do (a tag below 0
    // is one the enabling with and without a document leaves alone).
    for (const auto& b : Bindings()) {
        if (b->FPS != &PS)
            continue;
        b->FPS = nullptr;
        b->FNotifyEventObject = QJSValue();
        if (QAction* a = TableAction(b->SID)) {
            SetActionTag(a, -1);
            a->setEnabled(false);
        }
    }
}

void RemovePluginActions(const QString& PluginName) {
    RemoveBindings([&PluginName](const TScriptAction& b) { return b.PluginName == PluginName; });
}

QStringList PluginActionNames(const QString& PluginName) {
    QStringList names;
    for (const auto& b : Bindings())
        if (PluginName.isEmpty() || b->PluginName == PluginName)
            names << b->SID;
    return names;
}

void PlacePluginActions() {
    TDataActions* table = DataActions();
    if (!table || !PluginsMenu())
        return;
    for (const auto& b : Bindings()) {
        if (b->Placed)
            continue;
        QMenu* menu = ParentMenu(*table, b->CategoryId, b->Category);
        QAction* a = table->Action(b->SID);
        if (!menu || !a)
            continue;
        // The action stays what it is (a toolbar the person customised may show it already);
        // only its menu item comes, as the command table makes its items.
        auto* item = new QAction(menu);
        item->setObjectName(QStringLiteral("Cmd") + b->SID);
        item->setProperty("MenuCategory", ManagePluginsMenuCategory());
        menu->addAction(item);
        const auto sync = [item, a] {
            item->setText(a->text());
            item->setIcon(a->icon());
            item->setToolTip(a->toolTip());
            item->setStatusTip(a->statusTip());
            item->setCheckable(a->isCheckable());
            item->setChecked(a->isChecked());
            item->setEnabled(a->isEnabled());
            item->setVisible(a->isVisible());
            item->setShortcutContext(Qt::WidgetShortcut);
            item->setShortcut(a->shortcut());
        };
        sync();
        QObject::connect(a, &QAction::changed, item, sync);
        QObject::connect(item, &QAction::triggered, a, [a] { a->trigger(); });
        b->Placed = true;
    }
}

void RegisterScriptActionObjects(TPluginScript& PS) {
    QJSEngine& engine = PS.Engine();
    auto* actions = new TScriptableActions(PS);
    actions->setObjectName(QStringLiteral("Actions"));
    auto* plugins = new TScriptablePlugins(PS);
    plugins->setObjectName(QStringLiteral("PluginManager"));
    engine.globalObject().setProperty(QStringLiteral("Actions"), WrapObject(engine, actions));
    engine.globalObject().setProperty(QStringLiteral("PluginManager"), WrapObject(engine, plugins));
}

int ActionIconSize() {
    const double scale = GetDpiScale();
    return scale >= 2.0 ? 32 : scale >= 1.5 ? 24 : 16;
}

// ---- Actions ------------------------------------------------------------------------------------

TScriptableActions::TScriptableActions(TPluginScript& PS) : QObject(&PS), FPS(PS) {}

QStringList TScriptableActions::List() const {
    QStringList names;
    if (TDataActions* table = DataActions())
        for (const QAction* a : table->AllActions())
            if (a->objectName().startsWith(QLatin1String("Act")))
                names << a->objectName();
    return names;
}

QString TScriptableActions::GetCaption(const QString& Actn) const {
    const QAction* a = TableAction(Actn);
    return a ? QString(a->text()).remove(u'&') : QString();
}

bool TScriptableActions::IsChecked(const QString& Actn) const {
    const QAction* a = TableAction(Actn);
    return a && a->isChecked();
}

void TScriptableActions::SetChecked(const QString& Actn, bool Value) {
    QAction* a = TableAction(Actn);
    if (!a)
        return;
    // The menus' and toolbars' items show the action itself: it becomes checkable for them.
    if (!a->isCheckable())
        a->setCheckable(true);
    a->setProperty(ScriptCheckedProperty, Value);
    a->setChecked(Value);
}

bool TScriptableActions::IsEnabled(const QString& Actn) const {
    const QAction* a = TableAction(Actn);
    return a && a->isEnabled();
}

void TScriptableActions::SetEnabled(const QString& Actn, bool Value) {
    if (QAction* a = TableAction(Actn))
        a->setEnabled(Value);
}

void TScriptableActions::Execute(const QString& Actn) {
    QAction* a = TableAction(Actn);
    if (a && a->isEnabled())
        a->trigger();
}

void TScriptableActions::SetIcon(const QString& Actn, const QJSValue& Icon) {
    QAction* a = TableAction(Actn);
    TDataActions* table = DataActions();
    if (!a || !table)
        return;
    const QImage image = IconImage(Icon);
    const int size = image.width();
    if (image.isNull() || image.height() != size || (size != 16 && size != 24 && size != 32)) {
        const int expected = ActionIconSize();
        if (QJSEngine* engine = EngineOf(this))
            engine->throwError(QStringLiteral("Invalid action icon size, expected %1x%2")
                                   .arg(expected)
                                   .arg(expected));
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    SetActionImageIndex(a, ActionImages(*table, size)->Add(pixmap));
    // Each size given is one more picture of the icon: the menus take the one that fits the
    // screen's scale.
    QIcon icon = a->property(PluginIconProperty).value<QIcon>();
    icon.addPixmap(pixmap);
    a->setProperty(PluginIconProperty, QVariant::fromValue(icon));
    a->setIcon(icon);
}

// ---- PluginManager ------------------------------------------------------------------------------

TScriptablePlugins::TScriptablePlugins(TPluginScript& PS) : QObject(&PS) {}

void TScriptablePlugins::DisablePlugin(const QString& Name) {
    SetPluginEnabledByName(Name, false);
}

void TScriptablePlugins::EnablePlugin(const QString& Name) {
    SetPluginEnabledByName(Name, true);
}
