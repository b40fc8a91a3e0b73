/*
 * Shows two dialogs over the task file: TfmTidy lists the tasks and starts, copies, edits, deletes
 * or marks them, and TfmTidyConfig edits a single one in a property grid. The grid's rows come
 * from a schema file, so the options on offer are data, and a task's stored values are laid over
 * the schema's defaults. EditTask sets the name and JustCopy before it calls exec, which loads the
 * rows through Prepare; accept checks the name, and SaveSettings writes the section and closes the
 * dialog. A ticked checkbox row holds its own caption as value and an unticked one holds nothing,
 * so loading and saving translate between that and the file's yes and no.
 */
#include "tools/tidydialogs.h"

#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "platform/propertygrid.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tools/tidy.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Put before a schema group's name to make the key of its row; adding a group and finding it again
// must use the same one.
const QString GroupPrefix = QStringLiteral("InspectorGroup");
const QString TidyCaption = QStringLiteral("HTML Tidy");

} // namespace

QString TidySchemaFile() {
    return ProgramFolder() + QStringLiteral("tidy/settings.dat");
}

// The option's name becomes the fragment, so "wrap" ends the address with "#wrap". An empty
// address is returned untouched, since a fragment would make it non-empty and the callers test for
// that.
QUrl TidyOptionHelpPage(const QString& Caption) {
    QUrl page = ProductAddress(AppSettings.TidyOptionHelp);
    if (!page.isEmpty())
        page.setFragment(Caption);
    return page;
}

// The grid is still empty after construction; its rows arrive with Prepare, when exec is called.
TfmTidyConfig::TfmTidyConfig(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("HTML Tidy Task"));
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Task name:"), this);
    edTaskName = new QLineEdit(this);
    label->setBuddy(edTaskName);
    nameRow->addWidget(label);
    nameRow->addWidget(edTaskName, 1);
    layout->addLayout(nameRow);
    Inspector = new TPropertyGrid(this);
    Inspector->SetCaptionWidth(164);
    layout->addWidget(Inspector, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnHelp = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    // Ok leads to this class's own accept, which may leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmTidyConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmTidyConfig::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        const TGridRowId row = Inspector->FocusedRow();
        if (row < 0)
            return;
        if (const QUrl page = TidyOptionHelpPage(Inspector->Caption(row)); !page.isEmpty())
            OpenDesktopUrl(page);
    });
    layout->addWidget(buttons);
    resize(460, 520);
}

// In the schema, "groups" maps a group's name to its caption, "options" lists the options, each
// option has a section with "value", "type" and "group", and "types" maps a type to its choices,
// separated by "|".
void TfmTidyConfig::LoadTidyOptions() {
    Inspector->BeginUpdate();
    Inspector->Clear();
    const TMemDataFile schema(TidySchemaFile());
    QStringList groups;
    schema.ReadSection(QStringLiteral("groups"), groups);
    // The group rows must exist before the options, which look up their parent among them.
    for (const QString& group : std::as_const(groups))
        Inspector->AddGroupRow(GroupPrefix + group,
                               schema.ReadString(QStringLiteral("groups"), group));
    QStringList options;
    schema.ReadSectionValues(QStringLiteral("options"), options);
    for (const QString& option : std::as_const(options)) {
        // An option that is listed but has no section of its own gets no row, and so is not
        // written when a task is saved.
        if (!schema.SectionExists(option))
            continue;
        const QString value = schema.ReadString(option, QStringLiteral("value"));
        const QString type = schema.ReadString(option, QStringLiteral("type"));
        const QString group = schema.ReadString(option, QStringLiteral("group"));
        const QString choices = schema.ReadString(QStringLiteral("types"), type);
        const TGridRowId parent = Inspector->FindGroup(GroupPrefix + group);
        TGridEditor editor = TGridEditor::Text;
        // The hint does double duty: for a drop-down row it carries the choices, which
        // DropDownItems splits again when the list is needed. Choices of "no|yes|auto" give three
        // entries.
        QString hint = choices;
        if (type.compare(u"boolean", Qt::CaseInsensitive) == 0) {
            editor = TGridEditor::CheckBox;
        } else if (type.compare(u"integer", Qt::CaseInsensitive) == 0) {
            // Tidy takes no negative number for any of its integer options.
            editor = TGridEditor::Integer;
            hint = QStringLiteral("0..");
        } else if (!choices.isEmpty()) {
            // A type that is neither boolean nor integer gets a list only when the schema names
            // choices for it; otherwise the row stays a plain text field.
            editor = TGridEditor::DropDown;
        }
        const TGridRowId row = Inspector->AddValueRow(parent, option, editor, hint);
        // Ticked is stored as the option's own name and unticked as an empty value; LoadSettings
        // writes the same form and OptionValue reads it.
        if (editor == TGridEditor::CheckBox)
            Inspector->SetValue(row, NormalizeTidyBool(value) == u"true" ? option : QString());
        else
            Inspector->SetValue(row, value);
    }
    Inspector->DropDownItems = [this](TGridRowId Row) { return Inspector->Hint(Row).split(u'|'); };
    const QList<TGridRowId> rows = Inspector->Rows();
    // All groups start closed; this is done before EndUpdate, together with the filling.
    for (const TGridRowId row : rows)
        if (Inspector->IsGroup(row))
            Inspector->SetExpanded(row, false);
    Inspector->EndUpdate();
    if (!rows.isEmpty())
        Inspector->SetFocusedRow(rows.first());
}

// Needs the rows LoadTidyOptions made. An unknown name changes nothing, so the schema's defaults
// and FlagDefault stay as they were.
void TfmTidyConfig::LoadSettings(const QString& SettingName) {
    const TMemDataFile tasks(TidyProfileFile());
    if (!tasks.SectionExists(SettingName))
        return;
    Inspector->BeginUpdate();
    QStringList keys;
    tasks.ReadSection(SettingName, keys);
    for (const TGridRowId row : Inspector->Rows()) {
        if (Inspector->IsGroup(row))
            continue;
        const QString option = Inspector->Caption(row);
        // Only options the task really names are taken over; an absent one must not overwrite the
        // default already in its row. With a schema value of 68 for "wrap" and a task that holds
        // just "indent=yes", the wrap row keeps 68.
        bool found = false;
        for (const QString& key : std::as_const(keys))
            found = found || key.compare(option, Qt::CaseInsensitive) == 0;
        if (!found)
            continue;
        const QString value = tasks.ReadString(SettingName, option);
        if (Inspector->Editor(row) == TGridEditor::CheckBox)
            Inspector->SetValue(row, NormalizeTidyBool(value) == u"true" ? option : QString());
        else
            Inspector->SetValue(row, value);
    }
    Inspector->EndUpdate();
    // "default" is not read into a grid row, so it is kept aside here and written back by
    // SaveSettings; otherwise editing the default task would take the mark from it.
    FlagDefault =
        tasks.ReadString(SettingName, QStringLiteral("default"), QStringLiteral("0")).toInt() > 0;
}

// Gives the value as the file stores it: a checkbox row becomes "yes" or "no", any other row its
// text as it stands. The name is matched with its case, and an unknown one gives an empty string.
QString TfmTidyConfig::OptionValue(const QString& Option) const {
    for (const TGridRowId row : Inspector->Rows())
        if (!Inspector->IsGroup(row) && Inspector->Caption(row) == Option)
            return Inspector->Editor(row) == TGridEditor::CheckBox
                       ? TidyBoolToYesNo(Inspector->Value(row).isEmpty() ? QStringLiteral("false")
                                                                         : QStringLiteral("true"))
                       : Inspector->Value(row);
    return QString();
}

void TfmTidyConfig::SaveSettings(const QString& SettingName) {
    // Ends an edit still open in a cell before the values are read.
    Inspector->EndEdit();
    TMemDataFile tasks(TidyProfileFile());
    // The section is rebuilt from the grid, so afterwards it holds the grid's options and
    // "default"; a key that has no row goes with the old section.
    tasks.EraseSection(SettingName);
    for (const TGridRowId row : Inspector->Rows())
        if (!Inspector->IsGroup(row))
            tasks.WriteString(SettingName, Inspector->Caption(row),
                              OptionValue(Inspector->Caption(row)));
    tasks.WriteString(SettingName, QStringLiteral("default"),
                      FlagDefault ? QStringLiteral("1") : QStringLiteral("0"));
    tasks.UpdateFile();
    // The base class is called by name, because this class's accept would come back here.
    QDialog::accept();
}

void TfmTidyConfig::ColourGrid() {
    // The grid's cells take the window's colour, the active interface style's one. Under a
    // style sheet a palette does not pass on to children: the view and its viewport get it.
    QPalette colours = Inspector->View()->palette();
    // Only the base colour is exchanged; the view's other colours are kept.
    colours.setColor(QPalette::Base, palette().color(QPalette::Window));
    for (QWidget* w : {static_cast<QWidget*>(Inspector), static_cast<QWidget*>(Inspector->View()),
                       Inspector->View()->viewport()})
        w->setPalette(colours);
}

// Colouring waits until the dialog is shown, when the window colour of the style in use can be
// read.
void TfmTidyConfig::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    ColourGrid();
}

// A hidden dialog is passed over, as showEvent colours it anyway. The palettes are set on the
// grid's widgets and not on the dialog itself, so this handler does not set itself off again.
void TfmTidyConfig::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    if ((Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange) &&
        isVisible())
        ColourGrid();
}

// The order matters: the flag is reset since LoadSettings may return without setting it, the rows
// are made before values are laid over them, and a copy is renamed only after its source was
// loaded.
void TfmTidyConfig::Prepare() {
    FlagDefault = false;
    LoadTidyOptions();
    const QString name = edTaskName->text();
    // No name means a new task: the schema's defaults stay and the name can be typed.
    if (name.isEmpty())
        return;
    // An existing task keeps its name. The locked field is also the sign by which accept knows
    // that the section may be overwritten.
    if (!JustCopy)
        edTaskName->setEnabled(false);
    LoadSettings(name);
    // Copying "Check only" proposes "Check only Copy", which the person can still change.
    if (JustCopy)
        edTaskName->setText(name + QStringLiteral(" Copy"));
}

// Loading happens here and not in the constructor because EditTask sets the name and JustCopy in
// between.
int TfmTidyConfig::exec() {
    Prepare();
    return QDialog::exec();
}

// With an empty or blank name the dialog simply stays open.
void TfmTidyConfig::accept() {
    const QString name = edTaskName->text().trimmed();
    if (name.isEmpty())
        return;
    // Only new and copied tasks are checked for a name already taken; an edited task always finds
    // its own section.
    if (edTaskName->isEnabled() && TidyProfileExists(name)) {
        AskUser(TidyCaption,
                QStringLiteral("Task with the specified name already exists. Please specify a "
                               "different name."),
                QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    SaveSettings(name);
}

// Builds the widgets, connects them and fills the list last, since ListTasks already switches the
// buttons on and off.
TfmTidy::TfmTidy(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("HTML Tidy Configuration"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lvTaskName = new QTreeWidget(this);
    lvTaskName->setColumnCount(2);
    lvTaskName->setHeaderLabels({QStringLiteral("Task name"), QStringLiteral("Default")});
    lvTaskName->header()->resizeSection(0, 250);
    lvTaskName->setRootIsDecorated(false);
    lvTaskName->setSortingEnabled(true);
    lvTaskName->sortByColumn(0, Qt::AscendingOrder);
    lvTaskName->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTaskName->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(lvTaskName, 1);
    cbErrorsOnly =
        new QCheckBox(QStringLiteral("&Display messages only if errors/warnings found"), this);
    cbErrorsOnly->setChecked(AppSettings.TidyErrorsOnly);
    left->addWidget(cbErrorsOnly);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    // Adds to the right-hand column in the order of the calls, so that order is the one seen on
    // screen.
    const auto button = [this, right](const QString& Text) {
        auto* b = new QPushButton(Text, this);
        right->addWidget(b);
        return b;
    };
    btnExecute = button(QStringLiteral("Execute"));
    btnExecute->setDefault(true);
    btnNew = button(QStringLiteral("New..."));
    btnCopy = button(QStringLiteral("Copy..."));
    btnEdit = button(QStringLiteral("Edit..."));
    btnDelete = button(QStringLiteral("Delete"));
    btnSetDefault = button(QStringLiteral("Set Default"));
    right->addStretch(1);
    QPushButton* close = button(QStringLiteral("Close"));
    btnHelp = button(QStringLiteral("Help"));
    layout->addLayout(right);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (const QUrl page = ProductHelpPage(TGuidePage::MenuHtml); !page.isEmpty())
            OpenDesktopUrl(page);
    });
    connect(lvTaskName, &QTreeWidget::itemSelectionChanged, this, &TfmTidy::SelectionChanged);
    connect(lvTaskName, &QTreeWidget::itemDoubleClicked, this,
            [this] { EditTask(SelectedTask(), false); });
    connect(btnExecute, &QPushButton::clicked, this, [this] {
        const QString name = SelectedTask();
        if (name.isEmpty())
            return;
        // The dialog is closed first, and through done that stores the checkbox, so the run's
        // report follows the choice just made. The name was copied before for the same reason: the
        // run no longer needs the list.
        accept();
        RunTidyTask(name);
    });
    // An empty name is what tells EditTask to start a new task.
    connect(btnNew, &QPushButton::clicked, this, [this] { EditTask(QString(), false); });
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        if (!SelectedTask().isEmpty())
            EditTask(SelectedTask(), true);
    });
    connect(btnEdit, &QPushButton::clicked, this, [this] {
        if (!SelectedTask().isEmpty())
            EditTask(SelectedTask(), false);
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        const QString name = SelectedTask();
        if (name.isEmpty() ||
            AskUser(TidyCaption,
                    QStringLiteral("Once deleted, this task can not be restored "
                                   "automatically.\r\n\r\nAre you sure you want to delete "
                                   "this task?"),
                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        TMemDataFile tasks(TidyProfileFile());
        tasks.EraseSection(name);
        tasks.UpdateFile();
        // Taking the item out of the tree passes its ownership to the caller, and the temporary
        // pointer deletes it at once.
        std::unique_ptr<QTreeWidgetItem>(lvTaskName->takeTopLevelItem(
            lvTaskName->indexOfTopLevelItem(lvTaskName->selectedItems().first())));
        SelectionChanged();
        lvTaskName->setFocus();
    });
    connect(btnSetDefault, &QPushButton::clicked, this, [this] {
        const QString name = SelectedTask();
        if (name.isEmpty())
            return;
        SetDefaultTidyProfile(name);
        // Brings the column in line with the file just written. Filling the list again would do it
        // too, but would move the selection back to the first row.
        for (int i = 0; i < lvTaskName->topLevelItemCount(); ++i)
            lvTaskName->topLevelItem(i)->setText(1, QString());
        lvTaskName->currentItem()->setText(1, QStringLiteral("Yes"));
        lvTaskName->setFocus();
    });
    ListTasks();
    resize(520, 320);
}

// Closing by button, Escape or the window frame all end here, so the checkbox is stored whatever
// the result.
void TfmTidy::done(int Result) {
    AppSettings.TidyErrorsOnly = cbErrorsOnly->isChecked();
    QDialog::done(Result);
}

void TfmTidy::ListTasks() {
    lvTaskName->clear();
    const TMemDataFile tasks(TidyProfileFile());
    QStringList names;
    tasks.ReadSections(names);
    for (const QString& name : std::as_const(names)) {
        auto* item = new QTreeWidgetItem(lvTaskName);
        item->setText(0, name);
        if (tasks.ReadString(name, QStringLiteral("default"), QStringLiteral("0")).toInt() > 0)
            item->setText(1, QStringLiteral("Yes"));
    }
    // The list is sorted, so this is the first task by name and not the first in the file.
    if (QTreeWidgetItem* first = lvTaskName->topLevelItem(0))
        lvTaskName->setCurrentItem(first);
    // Called directly as well, so that the buttons are switched off when the file has no task and
    // nothing gets selected.
    SelectionChanged();
    lvTaskName->setFocus();
}

// An empty string means that nothing is selected; the button handlers test for it before they act.
QString TfmTidy::SelectedTask() const {
    const QList<QTreeWidgetItem*> selected = lvTaskName->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// New, Close and Help are left out because they need no task.
void TfmTidy::SelectionChanged() {
    const bool any = !SelectedTask().isEmpty();
    for (QPushButton* b : {btnSetDefault, btnDelete, btnEdit, btnExecute, btnCopy})
        b->setEnabled(any);
}

// An empty Name makes a new task, a Name alone edits that task, and a Name with Copy starts a new
// one from its values. After Cancel the list is left alone, selection included.
void TfmTidy::EditTask(const QString& Name, bool Copy) {
    TfmTidyConfig dialog(this);
    dialog.edTaskName->setText(Name);
    dialog.JustCopy = Copy;
    if (dialog.exec() == QDialog::Accepted)
        ListTasks();
}

void ExecTidyConfiguration(QWidget* Parent) {
    TfmTidy dialog(Parent);
    dialog.exec();
}
