// The Preferences' file pages: saving and backups, the file associations of the desktop, the
// open and save dialogs' file types, and the extension lists of the file-type groups.
#include "commands/preferencesdialog.h"
#include "commands/preferencesdialog_p.h"

#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "shell/environment.h"
#include "shell/fileassociations.h"
#include "shell/filetypes.h"
#include "shell/interfacehelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace prefs;

namespace {

// The wild-cards field of a dialog-type page writes into the focused item when it is left
// (Enter, through RunOnEnterKey, does the same and goes no further).
class TWildCardsFilter : public QObject {
public:
    // The edit is also the QObject parent, so the filter lives and dies with the field it watches.
    // The view is merely pointed at, not owned.
    TWildCardsFilter(QLineEdit* Edit, QTreeWidget* View)
        : QObject(Edit), FEdit(Edit), FView(View) {}
    // Copies the field's text into column 1, the Wild cards column, of the view's current item.
    // With no current item, as in an empty list, it does nothing. It is public so that the Enter
    // handler set up in BuildDialogTypesPage can call it as well.
    void Commit() const {
        if (QTreeWidgetItem* item = FView->currentItem())
            item->setText(1, FEdit->text());
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The event is handed on to the base class after the commit, so the line edit still
        // handles its own loss of focus.
        if (Event->type() == QEvent::FocusOut)
            Commit();
        return QObject::eventFilter(Watched, Event);
    }

private:
    QLineEdit* FEdit;
    QTreeWidget* FView;
};

// A page of dialog file types: the list with its buttons and the wild-cards field.
void BuildDialogTypesPage(TfmPreferences* D, QVBoxLayout* Page, QTreeWidget*& View,
                          QLineEdit*& WildCards, const char* Prefix, QStringList& List) {
    // Builds one page for either dialog. Prefix goes into the object names: "Open" gives
    // lvOpenTypes, btnOpenAdd and edOpenWildCards. View and WildCards are references to the
    // dialog's members and are filled in here, because StoreLists later reads the lists through
    // those members.
    QWidget* host = Page->parentWidget();
    const QString p = QLatin1String(Prefix);
    View = MakeListView(host, {QStringLiteral("Description"), QStringLiteral("Wild cards")},
                        qPrintable(QStringLiteral("lv") + p + QStringLiteral("Types")));
    View->setColumnWidth(0, 260);
    QTreeWidget* view = View;
    auto* add = MakeButton(host, QStringLiteral("&Add"),
                           qPrintable(QStringLiteral("btn") + p + QStringLiteral("Add")));
    auto* edit = MakeButton(host, QStringLiteral("&Edit"),
                            qPrintable(QStringLiteral("btn") + p + QStringLiteral("Edit")));
    auto* del = MakeButton(host, QStringLiteral("&Delete"),
                           qPrintable(QStringLiteral("btn") + p + QStringLiteral("Delete")));
    auto* up = MakeButton(host, QStringLiteral("Move &Up"),
                          qPrintable(QStringLiteral("btn") + p + QStringLiteral("Up")));
    auto* down = MakeButton(host, QStringLiteral("Move Do&wn"),
                            qPrintable(QStringLiteral("btn") + p + QStringLiteral("Down")));
    auto* row = new QHBoxLayout;
    row->addWidget(view, 1);
    row->addLayout(ButtonColumn({add, edit, del, up, down}));
    Page->addLayout(row, 1);
    WildCards = new QLineEdit(host);
    WildCards->setObjectName(QStringLiteral("ed") + p + QStringLiteral("WildCards"));
    QLineEdit* field = WildCards;
    auto* label = new QLabel(QStringLiteral("&Wild cards:"), host);
    label->setBuddy(field);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(label);
    fieldRow->addWidget(field, 1);
    Page->addLayout(fieldRow);
    // The one filter object serves both ways of committing: as event filter for leaving the field,
    // and through the captured pointer for Enter. The field owns it, so the pointer held by the
    // Enter handler stays good as long as the field exists.
    auto* filter = new TWildCardsFilter(field, view);
    field->installEventFilter(filter);
    RunOnEnterKey(field, [filter] { filter->Commit(); });

    // QTreeWidgetItem is not editable by default, and editItem has no effect on such an item. The
    // flag is therefore added both to items made by Add and to items loaded from the list.
    const auto editable = [](QTreeWidgetItem* Item) {
        Item->setFlags(Item->flags() | Qt::ItemIsEditable);
    };
    // Brings the buttons and the wild-cards field in line with the list. The buttons need a
    // current item; the field shows column 1 just when that item is also selected and is empty
    // otherwise.
    const auto update = [view, edit, del, up, down, field] {
        const bool focused = view->currentItem() != nullptr;
        for (QPushButton* b : {edit, del, up, down})
            b->setEnabled(focused);
        QString cards = view->currentItem() && view->currentItem()->isSelected()
                            ? view->currentItem()->text(1)
                            : QString();
        // Line ends at the end of the stored text are cut off before it goes into the one-line
        // field: "*.htm" followed by a carriage return and a line feed loses both characters in
        // two passes.
        while (cards.endsWith(u'\n') || cards.endsWith(u'\r'))
            cards.chop(1);
        field->setText(cards);
    };
    // The current item and the selection can change independently of each other, and the update
    // looks at both, so it is connected to both signals.
    QObject::connect(view, &QTreeWidget::currentItemChanged, view, update);
    QObject::connect(view, &QTreeWidget::itemSelectionChanged, view, update);
    QObject::connect(add, &QPushButton::clicked, view, [view, editable] {
        // The new row is made editable and current before its description is opened for typing.
        // Being current also enables the other buttons and points the wild-cards field at this
        // row.
        auto* item = new QTreeWidgetItem(view, {QStringLiteral("New File Type")});
        editable(item);
        view->setCurrentItem(item);
        view->editItem(item, 0);
    });
    QObject::connect(edit, &QPushButton::clicked, view, [view] {
        if (QTreeWidgetItem* item = view->currentItem())
            view->editItem(item, 0);
    });
    QObject::connect(del, &QPushButton::clicked, view, [view] { DeleteSelectedListItem(view); });
    // A widget shortcut fires only while the list itself has the focus. Delete pressed in the
    // wild-cards field or in a description being edited still removes characters there rather than
    // the row.
    auto* delKey = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(delKey, &QShortcut::activated, view, [view] { DeleteSelectedListItem(view); });
    QObject::connect(up, &QPushButton::clicked, view, [view] { MoveListItemUp(view); });
    QObject::connect(down, &QPushButton::clicked, view, [view] { MoveListItemDown(view); });
    D->Bind(
        [view, &List, editable, update] {
            // List is captured by reference, so the load reads it as it stands at that moment, and
            // it has to outlive the dialog. The store half of this Bind is empty because
            // StoreLists saves the view into the same list.
            view->clear();
            LoadListView(view, List, -1, false);
            for (int i = 0; i < view->topLevelItemCount(); ++i)
                editable(view->topLevelItem(i));
            // Called directly so that the buttons and the field are right even when loading raised
            // no signal, for example when the list was empty before and after.
            update();
        },
        [] {});
}

} // namespace

// Creates the controls of these pages and registers with Bind how they are loaded from and stored
// to the settings. Lists with an empty store function are written elsewhere: the dialog types and
// the extension lists of the groups by StoreLists.
void TfmPreferences::BuildFilePages() {
    // ---- Files - General ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Files - General"));
        QWidget* host = page->parentWidget();
        AddRadios(this,
                  AddGroup(page, QStringLiteral("When unsaved file is modified by another program"),
                           host),
                  {{QStringLiteral("&Prompt"), "rbOnChangedPrompt"},
                   {QStringLiteral("&Load updated file"), "rbOnChangedLoad"},
                   {QStringLiteral("&Do nothing"), "rbOnChangedNothing"}},
                  &TAppSettings::OnChanged);
        AddRadios(this, AddGroup(page, QStringLiteral("Save files in"), host),
                  {{QStringLiteral("P&C format"), "rbTextFormatPC"},
                   {QStringLiteral("&UNIX format"), "rbTextFormatUnix"},
                   {QStringLiteral("&Macintosh format"), "rbTextFormatMac"}},
                  &TAppSettings::TextFormat);
        AddComboIndex(this, page, QStringLiteral("&Encoding for new files:"),
                      {QStringLiteral("ANSI"), QStringLiteral("UTF-8"),
                       QStringLiteral("UTF-8 without BOM"), QStringLiteral("UTF-16")},
                      &TAppSettings::DefaultEncoding, "cbxDefaultEncoding");
        AddCheck(this, page, QStringLiteral("Open ANSI files as UTF-8 without BOM"),
                 &TAppSettings::AnsiUtf8, "cbAnsiUtf8");
        page->addStretch();
    }
    // ---- Files - Backups ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Files - Backups"));
        QWidget* host = page->parentWidget();
        AddCheck(this, page, QStringLiteral("&Create file backups on save"), &TAppSettings::Backups,
                 "cbBackups");
        QBoxLayout* where = AddGroup(page, QStringLiteral("Backup location"), host);
        rbBackupSameFolder =
            new QRadioButton(QStringLiteral("&Save backups in the same folder"), host);
        rbBackupSameFolder->setObjectName(QStringLiteral("rbBackupSameFolder"));
        rbBackupThisFolder =
            new QRadioButton(QStringLiteral("Save &backups in this folder:"), host);
        rbBackupThisFolder->setObjectName(QStringLiteral("rbBackupThisFolder"));
        edBackupDir = new QLineEdit(host);
        edBackupDir->setObjectName(QStringLiteral("edBackupDir"));
        auto* browse = MakeButton(host, QStringLiteral("Browse..."), "btnBackupDir");
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(edBackupDir, 1);
        row->addWidget(browse);
        where->addWidget(rbBackupSameFolder);
        where->addWidget(rbBackupThisFolder);
        where->addLayout(row);
        page->addStretch();
        // An empty folder is how the setting says "same folder", so choosing that option empties
        // the field. The store function can then take the field's text as it is, without asking
        // which button is checked.
        connect(rbBackupSameFolder, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                edBackupDir->clear();
            edBackupDir->setEnabled(!On);
        });
        connect(browse, &QPushButton::clicked, this, [this] {
            // The option is switched first, which enables the field through the toggled handler.
            // If the folder dialog is cancelled, the option stays switched and the text stays as
            // it was.
            rbBackupThisFolder->setChecked(true);
            QString folder = edBackupDir->text();
            if (OnBrowseFolder && OnBrowseFolder(folder, strSelectBackupDir, true))
                edBackupDir->setText(folder);
        });
        Bind(
            [this] {
                (AppSettings.BackupDir.isEmpty() ? rbBackupSameFolder : rbBackupThisFolder)
                    ->setChecked(true);
                // Set by hand because toggled fires only on a change: at the first load with a
                // stored folder, the same-folder button was unchecked already and sends nothing.
                edBackupDir->setEnabled(rbBackupThisFolder->isChecked());
                edBackupDir->setText(AppSettings.BackupDir);
            },
            [this] { AppSettings.BackupDir = edBackupDir->text(); });
    }
    // ---- Files - Associations ----
    {
        QVBoxLayout* page = NewPage(QStringLiteral("Files - Associations"));
        QWidget* host = page->parentWidget();
        page->addWidget(new QLabel(QStringLiteral("Associated extensions:"), host));
        lvAssoc = MakeListView(host, {QStringLiteral("Extension")}, "lvAssoc");
        lvAssoc->setHeaderHidden(true);
        edAssoc = new QLineEdit(host);
        edAssoc->setObjectName(QStringLiteral("edAssoc"));
        auto* add = MakeButton(host, QStringLiteral("&Add"), "btnAssocAdd");
        auto* remove = MakeButton(host, QStringLiteral("&Remove"), "btnAssocRemove");
        auto* all = MakeButton(host, QStringLiteral("Select All"), "btnAssocSelectAll");
        auto* none = MakeButton(host, QStringLiteral("Deselect All"), "btnAssocDeselectAll");
        // The field's Add stands in the button column, under the list's buttons.
        auto* grid = new QGridLayout;
        grid->addWidget(lvAssoc, 0, 0);
        grid->addLayout(ButtonColumn({remove, all, none}), 0, 1);
        grid->addWidget(edAssoc, 1, 0);
        grid->addWidget(add, 1, 1);
        grid->setRowStretch(0, 1);
        page->addLayout(grid, 1);
        connect(add, &QPushButton::clicked, this, &TfmPreferences::AddAssociation);
        RunOnEnterKey(edAssoc, [this] { AddAssociation(); });
        connect(remove, &QPushButton::clicked, this, [this] {
            // Without a selection nothing is removed, so the flag for changed associations must
            // not be raised.
            if (lvAssoc->selectedItems().isEmpty())
                return;
            DeleteSelectedListItem(lvAssoc);
            // Removing a row does not emit itemChanged, so the handler connected below would miss
            // it and the flag is set here.
            FlagNeedAssoc = true;
        });
        const auto checkAll = [this](bool On) {
            for (int i = 0; i < lvAssoc->topLevelItemCount(); ++i)
                lvAssoc->topLevelItem(i)->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
        };
        connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
        connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
        // Ticking and unticking arrive here, whether by mouse or through Select All and Deselect
        // All.
        connect(lvAssoc, &QTreeWidget::itemChanged, this, [this] { FlagNeedAssoc = true; });
        Bind(
            [this] {
                // Setting the check states while filling the list would emit itemChanged and mark
                // the associations as changed although nobody touched them. The blocker keeps the
                // list silent until the load function ends.
                const QSignalBlocker block(lvAssoc);
                lvAssoc->clear();
                for (const TAssociationItem& a : AssociationItemsFromSettings()) {
                    auto* item = new QTreeWidgetItem(lvAssoc, {a.Extension});
                    item->setCheckState(0, a.Checked ? Qt::Checked : Qt::Unchecked);
                }
            },
            [] {});
    }
    // ---- Files - Open Dialog, Files - Save Dialog ----
    BuildDialogTypesPage(this, NewPage(QStringLiteral("Files - Open Dialog")), lvOpenTypes,
                         edOpenWildCards, "Open", OpenDialogTypes);
    BuildDialogTypesPage(this, NewPage(QStringLiteral("Files - Save Dialog")), lvSaveTypes,
                         edSaveWildCards, "Save", SaveDialogTypes);
    // ---- Document Types ----
    {
        QVBoxLayout* page =
            NewPage(QStringLiteral("Document Types"),
                    QStringLiteral("These settings are used for determining file types and affect "
                                   "syntax highlighting and code writing features."));
        // The page just made is the last one in the stack. It is remembered so that the dialog can
        // recognise it later.
        FDocTypesPage = Pages->widget(Pages->count() - 1);
        QWidget* host = page->parentWidget();
        // Left without text here; ShowDocumentTypeList writes the name of the group and fills the
        // list below it.
        lbDocTypeExtensions = new QLabel(host);
        lbDocTypeExtensions->setObjectName(QStringLiteral("lbDocTypeExtensions"));
        page->addWidget(lbDocTypeExtensions);
        lbExtensions = new QListWidget(host);
        lbExtensions->setObjectName(QStringLiteral("lbExtensions"));
        edExtension = new QLineEdit(host);
        edExtension->setObjectName(QStringLiteral("edExtension"));
        auto* add = MakeButton(host, QStringLiteral("&Add"), "btnExtensionAdd");
        auto* remove = MakeButton(host, QStringLiteral("&Remove"), "btnExtensionRemove");
        auto* grid = new QGridLayout;
        grid->addWidget(lbExtensions, 0, 0);
        grid->addLayout(ButtonColumn({remove}), 0, 1);
        grid->addWidget(edExtension, 1, 0);
        grid->addWidget(add, 1, 1);
        grid->setRowStretch(0, 1);
        page->addLayout(grid, 1);
        page->addWidget(new QLabel(QStringLiteral("For extensionless files add <none>"), host));
        connect(add, &QPushButton::clicked, this, &TfmPreferences::AddExtension);
        RunOnEnterKey(edExtension, [this] { AddExtension(); });
        connect(remove, &QPushButton::clicked, this, &TfmPreferences::RemoveExtension);
    }
}

// Takes the typed extension into the list, in upper case and ticked: "htm" becomes "HTM". Text
// that fails the name check stays in the field to be corrected, with a beep if a handler for it is
// set. The focus returns to the field either way, so several can be entered in a row.
void TfmPreferences::AddAssociation() {
    const QString ext = edAssoc->text();
    if (IsValidFileName(ext)) {
        auto* item = new QTreeWidgetItem(lvAssoc, {ext.toUpper()});
        item->setCheckState(0, Qt::Checked);
        edAssoc->clear();
        FlagNeedAssoc = true;
    } else if (OnBeep) {
        OnBeep();
    }
    edAssoc->setFocus();
}

// Shows the group at ShownGroupIndex from the working copy TempFileExts, not from FileTypeGroups,
// so additions and removals made since the dialog was opened are seen again when the group is. An
// index outside the working copy leaves the page as it is.
void TfmPreferences::ShowDocumentTypeList() {
    if (ShownGroupIndex < 0 || ShownGroupIndex >= TempFileExts.size())
        return;
    lbDocTypeExtensions->setText(FileTypeGroups.value(ShownGroupIndex).Name + u' ' +
                                 strFileExtensions);
    const QString line = TempFileExts[ShownGroupIndex];
    // The line has the form "name=ext,ext": "HTML=htm,html" gives "htm,html". Without an equals
    // sign indexOf returns -1, the start becomes 0 and the whole line is taken as the list.
    const QString value = line.mid(line.indexOf(u'=') + 1);
    lbExtensions->clear();
    // Empty parts are skipped, so a group without extensions shows no row instead of one blank
    // row.
    lbExtensions->addItems(value.split(u',', Qt::SkipEmptyParts));
}

namespace {
// The reverse of the parsing in ShowDocumentTypeList: keeps the line up to and including the
// equals sign and puts the list's rows after it. With "HTML=htm,html" and a new row "shtml" the
// line becomes "HTML=htm,html,shtml". Index must be valid; both callers check it first.
void StoreExtensionLine(QStringList& Lines, int Index, const QListWidget* List) {
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->item(i)->text();
    const QString line = Lines[Index];
    Lines[Index] = line.left(line.indexOf(u'=') + 1) + items.join(u',');
}
} // namespace

void TfmPreferences::AddExtension() {
    if (ShownGroupIndex < 0 || ShownGroupIndex >= TempFileExts.size())
        return;
    QString ext = edExtension->text().remove(u'"');
    if (edExtension->text().isEmpty())
        ext = QStringLiteral("<none>");
    // The match is on the whole text and minds the case, so "htm" and "HTM" count as two different
    // entries. A duplicate is refused and the typed text stays in the field.
    if (!lbExtensions->findItems(ext, Qt::MatchExactly).isEmpty()) {
        if (OnBeep)
            OnBeep();
        return;
    }
    lbExtensions->addItem(ext);
    edExtension->clear();
    edExtension->setFocus();
    // Must follow addItem, since the group's line is rebuilt from the rows of the list.
    StoreExtensionLine(TempFileExts, ShownGroupIndex, lbExtensions);
}

void TfmPreferences::RemoveExtension() {
    if (ShownGroupIndex < 0 || ShownGroupIndex >= TempFileExts.size())
        return;
    const QList<QListWidgetItem*> selected = lbExtensions->selectedItems();
    if (selected.isEmpty()) {
        if (OnBeep)
            OnBeep();
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list widget, so no separate removal is
    // needed.
    delete selected.first();
    lbExtensions->setFocus();
    // Selecting the first remaining row lets Remove be pressed again at once.
    if (lbExtensions->count() > 0)
        lbExtensions->setCurrentRow(0);
    StoreExtensionLine(TempFileExts, ShownGroupIndex, lbExtensions);
}
