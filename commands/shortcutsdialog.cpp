// The Keyboard Shortcuts dialog and the Assign Shortcut dialog.
#include "commands/shortcutsdialog.h"

#include "commands/dataactions.h"
#include "commands/shortcuts.h"
#include "editor/model/easyutils.h"
#include "editor/view/easykeymap.h"
#include "foundation/programerror.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The rows of the command list are a working copy of the keys: both roles sit in column 0, one
// with the command's object name and one with its key as a number. LoadShortcuts fills the rows
// from the actions, AssignShortcut changes only rows, and SaveShortcuts writes them to
// "keyboard.ini". The actions themselves change when ShowKeyboardShortcuts loads that file again
// after the dialog is accepted, so closing it drops the edits. A key is entered in a second small
// dialog, whose THotKeyEdit turns key presses into a key value and reports each change by signal.
const int NameRole = Qt::UserRole;
const int ShortCutRole = Qt::UserRole + 1;

// Rows compare their texts without regard to case.
class TShortcutRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The shown texts are compared, so the Shortcut column is ordered by the name of the key and
    // not by its number. A row that is not yet in a tree has no sort column and falls back to
    // column 0.
    bool operator<(const QTreeWidgetItem& Other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(Other.text(column), Qt::CaseInsensitive) < 0;
    }
};

bool IsFunctionKey(quint16 Key) {
    return Key >= vkF1 && Key <= vkF24;
}

} // namespace

// ---- THotKeyEdit ---------------------------------------------------------------------------

THotKeyEdit::THotKeyEdit(QWidget* AParent) : QLineEdit(AParent) {
    // Read-only stops typed characters from entering the text, which is set from the key value
    // instead.
    setReadOnly(true);
    setPlaceholderText(tr("None"));
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The signal goes out on every call, even for an unchanged value. The Assign Shortcut dialog
// depends on that to set its OK button when it is given the present key before it opens.
void THotKeyEdit::SetShortCut(quint16 Value) {
    FShortCut = Value;
    setText(ShortCutMenuText(Value));
    deselect(); // a selection would hide the colour that marks an invalid key
    QPalette p = palette();
    // A valid key takes its colour from a fresh application palette, because the box's own palette
    // may still hold the red of the key before.
    p.setColor(QPalette::Text, IsValid() ? QPalette().color(QPalette::Text) : QColor(Qt::red));
    setPalette(p);
    emit ShortCutChanged(Value);
}

// No key at all is valid, as that is how a key is removed. Otherwise a Shift, Ctrl or Alt flag is
// needed, or a function key: F5 alone passes, a plain A does not, Ctrl+A does.
bool THotKeyEdit::IsValid() const {
    return FShortCut == 0 || (FShortCut & (scShift | scCtrl | scAlt)) != 0 ||
           IsFunctionKey(FShortCut & 0xFF);
}

// Decides which presses belong to the box. Ctrl+Tab, Alt+Enter and Shift+Escape are taken, while a
// plain Tab, Enter or Escape and Shift+Tab are left to the dialog. Both event and keyPressEvent
// ask here, so they agree on every key.
bool THotKeyEdit::TakesKey(const QKeyEvent& Event) const {
    const TEasyKeyStroke stroke = EasyKeyStroke(Event);
    if (stroke.Key == vkNone)
        return false;
    const bool shifts = (stroke.Shift & (ssShiftFlag | ssAltFlag | ssCtrlFlag)) != 0;
    // Alone, these keep their meaning in the dialog: Tab moves on, Enter and Escape answer it.
    if (!shifts && (stroke.Key == vkReturn || stroke.Key == vkEscape || stroke.Key == vkTab))
        return false;
    if ((stroke.Shift & (ssAltFlag | ssCtrlFlag)) == 0 && stroke.Key == vkTab)
        return false; // Shift+Tab moves back
    return true;
}

bool THotKeyEdit::event(QEvent* Event) {
    // Keys with shift keys would otherwise be taken as shortcuts (Enter by the default button,
    // Ctrl+Tab by the focus chain) before they reach the box.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (TakesKey(*key)) {
            // Accepting the override makes Qt deliver the same press to this box as an ordinary
            // KeyPress, instead of triggering a shortcut.
            key->accept();
            return true;
        }
    }
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Qt treats these as focus keys before keyPressEvent is reached, so a combination the box
        // takes, such as Ctrl+Tab, is handed over directly. Shift+Tab arrives as Backtab, hence
        // the two codes; when not taken, it falls through and moves the focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (TakesKey(*key)) {
                keyPressEvent(key);
                return true;
            }
        }
    }
    return QLineEdit::event(Event);
}

void THotKeyEdit::focusInEvent(QFocusEvent* Event) {
    QLineEdit::focusInEvent(Event);
    deselect(); // the box is typed over with keys, not edited
}

void THotKeyEdit::keyPressEvent(QKeyEvent* Event) {
    if (!TakesKey(*Event)) {
        // An ignored event goes on to the parent dialog, where Enter and Escape do their usual
        // work.
        Event->ignore();
        return;
    }
    const TEasyKeyStroke stroke = EasyKeyStroke(*Event);
    Event->accept();
    // Pressing Ctrl on the way to Ctrl+S arrives as a press of its own. It is swallowed without
    // touching the key held so far.
    if (EasyIsModifierKey(stroke.Key))
        return;
    const int shift = stroke.Shift & (ssShiftFlag | ssAltFlag | ssCtrlFlag);
    // Backspace or Delete alone clears the key. With a shift key, as in Ctrl+Delete, they are keys
    // to assign like others.
    if (shift == 0 && (stroke.Key == vkBack || stroke.Key == vkDelete)) {
        SetShortCut(0);
        return;
    }
    SetShortCut(EasyShortCut(stroke.Key, shift));
}

// ---- TfmShortcutAssign ---------------------------------------------------------------------

TfmShortcutAssign::TfmShortcutAssign(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(tr("Assign Shortcut"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Press desired shortcut key combination."), this));
    HotKey = new THotKeyEdit(this);
    layout->addWidget(HotKey);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An invalid key, such as a plain letter, stays visible in red but cannot be confirmed. An
    // empty box can be, which removes the command's key.
    connect(HotKey, &THotKeyEdit::ShortCutChanged, this,
            [this] { btnOK->setEnabled(HotKey->IsValid()); });
    HotKey->setFocus();
}

// ---- TfmShortcuts --------------------------------------------------------------------------

TfmShortcuts::TfmShortcuts(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(tr("Keyboard Shortcuts"));
    resize(460, 480);
    auto* layout = new QVBoxLayout(this);
    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(tr("&Find Command:"), this);
    edFind = new QLineEdit(this);
    findLabel->setBuddy(edFind);
    btnFindNext = new QPushButton(tr("Find Next"), this);
    findRow->addWidget(findLabel);
    findRow->addWidget(edFind, 1);
    findRow->addWidget(btnFindNext);
    layout->addLayout(findRow);

    lvActions = new QTreeWidget(this);
    lvActions->setRootIsDecorated(false);
    lvActions->setSelectionMode(QAbstractItemView::SingleSelection);
    lvActions->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvActions->setUniformRowHeights(true);
    lvActions->setHeaderLabels({tr("Command"), tr("Shortcut")});
    lvActions->setColumnWidth(0, 200);
    lvActions->setColumnWidth(1, 100);
    lvActions->header()->setSectionsClickable(true);
    layout->addWidget(lvActions, 1);

    auto* buttons = new QHBoxLayout;
    btnAssign = new QPushButton(tr("Assign Shortcut..."), this);
    btnAssign->setEnabled(false);
    btnOK = new QPushButton(tr("OK"), this);
    btnClose = new QPushButton(tr("Close"), this);
    // Dialog buttons are auto-default in Qt and would take over Enter when focused. With that off,
    // OK remains the default button.
    for (QPushButton* b : {btnFindNext, btnAssign, btnClose})
        b->setAutoDefault(false);
    btnOK->setDefault(true);
    buttons->addWidget(btnAssign);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    OnActions = KBShortcutActions;
    // Shortcut goes in as the key to show first and comes back as the key chosen. On cancel it is
    // left as it was and the result is false.
    OnAskShortcut = [this](quint16& Shortcut) {
        TfmShortcutAssign dialog(this);
        dialog.HotKey->SetShortCut(Shortcut);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        Shortcut = dialog.HotKey->ShortCut();
        return true;
    };

    // Each change of the text searches again from the top, so the selection follows the first
    // match while typing.
    connect(edFind, &QLineEdit::textChanged, this, [this] { FindFrom(0); });
    connect(btnFindNext, &QPushButton::clicked, this, &TfmShortcuts::FindNext);
    connect(btnAssign, &QPushButton::clicked, this, &TfmShortcuts::AssignShortcut);
    connect(btnOK, &QPushButton::clicked, this, &TfmShortcuts::accept);
    connect(btnClose, &QPushButton::clicked, this, &TfmShortcuts::reject);
    connect(lvActions, &QTreeWidget::itemDoubleClicked, this, &TfmShortcuts::AssignShortcut);
    connect(lvActions, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnAssign->setEnabled(!lvActions->selectedItems().isEmpty()); });
    connect(lvActions->header(), &QHeaderView::sectionClicked, this, &TfmShortcuts::SortByColumn);
    edFind->installEventFilter(this);
    lvActions->installEventFilter(this);
}

void TfmShortcuts::showEvent(QShowEvent* Event) {
    // Rows are loaded on the first show only, since loading again would throw away keys assigned
    // in the dialog. ActionToSelect must therefore be set before the dialog is shown.
    if (!FLoaded)
        LoadShortcuts();
    QDialog::showEvent(Event);
}

QString TfmShortcuts::RowName(const QTreeWidgetItem* Row) {
    return Row->data(0, NameRole).toString();
}

quint16 TfmShortcuts::RowShortCut(const QTreeWidgetItem* Row) {
    return quint16(Row->data(0, ShortCutRole).toUInt());
}

// The number and the text must change together: SaveShortcuts reads the number, while
// AssignShortcut finds a clash by comparing the texts.
void TfmShortcuts::SetRowShortCut(QTreeWidgetItem* Row, quint16 ShortCut) {
    Row->setData(0, ShortCutRole, uint(ShortCut));
    Row->setText(1, ShortCutMenuText(ShortCut));
}

// Null when no row has that name, for example for a command that is not listed.
QTreeWidgetItem* TfmShortcuts::RowOf(const QString& Name) const {
    for (int i = 0; i < lvActions->topLevelItemCount(); ++i)
        if (RowName(lvActions->topLevelItem(i)) == Name)
            return lvActions->topLevelItem(i);
    return nullptr;
}

// Row must already be in the tree, and must not be null.
void TfmShortcuts::SelectRow(QTreeWidgetItem* Row) {
    lvActions->setCurrentItem(Row);
    Row->setSelected(true);
    lvActions->scrollToItem(Row);
}

void TfmShortcuts::LoadShortcuts() {
    FLoaded = true;
    // This deletes the old rows, so row pointers kept from before are no longer valid.
    lvActions->clear();
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* toSelect = nullptr;
    for (QAction* action : OnActions ? OnActions() : QList<QAction*>()) {
        const QString name = action->objectName();
        if (!IsListedShortcutAction(name))
            continue;
        auto* row = new TShortcutRow;
        row->setText(0, ActionCaptionText(action));
        row->setIcon(0, action->icon());
        row->setData(0, NameRole, name);
        SetRowShortCut(row, ActionShortCut(action));
        rows.append(row);
        if (!ActionToSelect.isEmpty() && name == ActionToSelect)
            toSelect = row;
    }
    lvActions->addTopLevelItems(rows);
    // Selecting has to wait until the rows have been added to the tree.
    if (toSelect)
        SelectRow(toSelect);
}

bool TfmShortcuts::SaveShortcuts() {
    BuildKBShortcutList();
    QHash<QString, quint16> keys;
    for (int i = 0; i < lvActions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvActions->topLevelItem(i);
        keys.insert(RowName(row), RowShortCut(row));
    }
    try {
        WriteKeyboardShortcuts(OnActions ? OnActions() : QList<QAction*>(),
                               [&keys](QAction* Action) {
                                   const auto it = keys.constFind(Action->objectName());
                                   // A command without a row keeps its present key, so leaving it
                                   // out of the list does not remove its key from the file.
                                   return it != keys.constEnd() ? *it : ActionShortCut(Action);
                               });
    } catch (const EProgramError& e) {
        // The failure is shown here and only false goes back, so accept leaves the dialog open
        // with its edits intact.
        AskKBShortcut(windowTitle(), e.Message(), QMessageBox::Critical, QMessageBox::Ok);
        return false;
    }
    return true;
}

void TfmShortcuts::accept() {
    if (SaveShortcuts())
        QDialog::accept();
}

// Looks at every row once, beginning at Start and wrapping round: with 5 rows and Start 3 the
// order is 3, 4, 0, 1, 2. The text may stand anywhere in the command's caption. An empty text, a
// Start outside the list or no match leaves the selection alone.
bool TfmShortcuts::FindFrom(int Start) {
    const QString text = edFind->text();
    const int count = lvActions->topLevelItemCount();
    if (text.isEmpty() || Start < 0 || Start >= count)
        return false;
    for (int n = 0; n < count; ++n) {
        QTreeWidgetItem* row = lvActions->topLevelItem((Start + n) % count);
        if (row->text(0).contains(text, Qt::CaseInsensitive)) {
            lvActions->clearSelection();
            SelectRow(row);
            return true;
        }
    }
    return false;
}

void TfmShortcuts::FindNext() {
    const QList<QTreeWidgetItem*> selected = lvActions->selectedItems();
    // Starting one row further down keeps the selected row, which usually matches already, from
    // being found again at once.
    FindFrom(selected.isEmpty() ? 0 : lvActions->indexOfTopLevelItem(selected.first()) + 1);
}

void TfmShortcuts::SortByColumn(int Column) {
    // A second click on the same column turns the order round; another column starts ascending.
    if (Column == SortedColumn)
        Descending = !Descending;
    else {
        SortedColumn = Column;
        Descending = false;
    }
    const Qt::SortOrder order = Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    lvActions->sortItems(Column, order);
    lvActions->header()->setSortIndicatorShown(true);
    lvActions->header()->setSortIndicator(Column, order);
}

void TfmShortcuts::AssignShortcut() {
    const QList<QTreeWidgetItem*> selected = lvActions->selectedItems();
    if (selected.isEmpty() || !OnAskShortcut)
        return;
    QTreeWidgetItem* row = selected.first();
    // The registry may not have been built yet, and the search for a snippet or macro below reads
    // it.
    EnsureKBShortcutList();
    quint16 key = RowShortCut(row);
    // Asks until a key is accepted or the user cancels. The key variable is kept between rounds,
    // so after a refusal the box opens again with the refused key.
    for (;;) {
        if (!OnAskShortcut(key))
            return;
        const QString text = ShortCutMenuText(key);
        // A snippet or macro holding the key refuses it, wherever it stands among the holders.
        const TKBShortcutData* holder = nullptr;
        // Commands are skipped here because the registry knows nothing of keys moved in this
        // dialog; they are checked against the rows below. Key 0 has no holder.
        for (const TKBShortcutData& d : KBShortcutList())
            if (key != 0 && d.Shortcut == key && d.AssignedType != kbsAction) {
                holder = &d;
                break;
            }
        if (holder) {
            const QString message =
                holder->AssignedType == kbsMacro
                    ? tr("The specified key combination is already assigned to the macro "
                         "\"%1\".\r\n\r\nPlease enter a different key combination.")
                    : tr("The specified key combination is already assigned to the snippet "
                         "\"%1\".\r\n\r\nPlease enter a different key combination.");
            AskKBShortcut(windowTitle(), message.arg(holder->Description), QMessageBox::Information,
                          QMessageBox::Ok);
            continue;
        }
        QTreeWidgetItem* other = nullptr;
        for (int i = 0; !text.isEmpty() && i < lvActions->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = lvActions->topLevelItem(i);
            // The row itself is passed over, so confirming the key it already has raises no
            // question.
            if (r != row && r->text(1) == text) {
                other = r;
                break;
            }
        }
        if (other) {
            const QString question =
                tr("The specified key combination is already assigned to the command "
                   "\"%1\".\r\n\r\nWould you like to reassign it?")
                    .arg(other->text(0));
            if (AskKBShortcut(windowTitle(), question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                continue;
            // The other command loses its key before this one gets it. If Ctrl+S moves from one
            // row to another, the first ends with 0 and the second with Ctrl+S. Answering No
            // changes neither and asks for a key again.
            SetRowShortCut(other, 0);
        }
        SetRowShortCut(row, key);
        return;
    }
}

bool TfmShortcuts::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Return is the main Enter key and Enter the one on the keypad. Unless caught here, either
        // would reach the default OK button and save and close the dialog while the user is
        // searching or choosing a command.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (Watched == edFind) {
                FindNext();
                return true;
            }
            if (Watched == lvActions) {
                AssignShortcut();
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool SaveKeyboardShortcuts() {
    TfmShortcuts dialog;
    // The dialog is never shown, so showEvent does not fill the rows and it is done by hand. They
    // then hold the actions' present keys, which are what gets written.
    dialog.LoadShortcuts();
    return dialog.SaveShortcuts();
}

void ShowKeyboardShortcuts(QWidget* Parent, const QString& ActionToSelect) {
    TfmShortcuts dialog(Parent);
    dialog.ActionToSelect = ActionToSelect;
    // Accepted means the file has been written, as accept closes the dialog only after a
    // successful save. Loading it now gives the actions their new keys.
    if (dialog.exec() == QDialog::Accepted)
        LoadKeyboardShortcuts();
}
