/*
 * Lets the person reorder and delete the entries of a string list in a modal dialog. EditBookmarks
 * copies the list into WorkItems, runs the dialog and copies WorkItems back, so a change counts as
 * soon as it is made and there is nothing to cancel. Showing the dialog fills FList from
 * WorkItems; after that Move and DeleteSelected change both together, because row N of the list
 * has to stay entry N of WorkItems.
 */
#include "remote/bookmarkeditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmBookmarks::TfrmBookmarks(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("frmBookmarks"));
    setWindowTitle(QStringLiteral("Bookmarks"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("List"));
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FbtnUp = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), QString(), this);
    FbtnDown = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    FbtnDelete = new QPushButton(QStringLiteral("Delete"), this);
    FbtnClose = new QPushButton(QStringLiteral("Close"), this);
    FbtnUp->setObjectName(QStringLiteral("btnUp"));
    FbtnDown->setObjectName(QStringLiteral("btnDown"));
    FbtnDelete->setObjectName(QStringLiteral("btnDelete"));
    FbtnClose->setObjectName(QStringLiteral("btnClose"));
    FbtnUp->setToolTip(QStringLiteral("Up"));
    FbtnDown->setToolTip(QStringLiteral("Down"));
    // In a dialog Return presses an auto-default button, so a Return typed in the list could
    // delete an entry.
    for (QPushButton* button : {FbtnUp, FbtnDown, FbtnDelete, FbtnClose})
        button->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(FbtnUp);
    side->addWidget(FbtnDown);
    side->addWidget(FbtnDelete);
    side->addStretch();
    side->addWidget(FbtnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addLayout(side);
    resize(420, 300);

    connect(FbtnUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(FbtnDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(FbtnDelete, &QPushButton::clicked, this, &TfrmBookmarks::DeleteSelected);
    connect(FbtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The current row and the selection can change separately, so both signals are followed.
    connect(FList, &QListWidget::currentRowChanged, this, &TfrmBookmarks::UpdateButtons);
    connect(FList, &QListWidget::itemSelectionChanged, this, &TfrmBookmarks::UpdateButtons);
    UpdateButtons();
}

void TfrmBookmarks::showEvent(QShowEvent* Event) {
    FList->clear();
    FList->addItems(WorkItems);
    UpdateButtons();
    QDialog::showEvent(Event);
}

void TfrmBookmarks::UpdateButtons() {
    // A row can stay current with nothing selected; that counts as no row.
    const int row = FList->selectedItems().isEmpty() ? -1 : FList->currentRow();
    FbtnUp->setEnabled(row > 0);
    FbtnDown->setEnabled(row >= 0 && row < FList->count() - 1);
    FbtnDelete->setEnabled(row >= 0);
}

void TfrmBookmarks::Move(int Step) {
    const int row = FList->currentRow();
    const int target = row + Step;
    if (row < 0 || target < 0 || target >= FList->count() || target >= WorkItems.size())
        return;
    WorkItems.swapItemsAt(row, target);
    // takeItem removes the item without deleting it, so the same item goes back in at target.
    QListWidgetItem* item = FList->takeItem(row);
    FList->insertItem(target, item);
    FList->setCurrentRow(target);
    UpdateButtons();
}

void TfrmBookmarks::DeleteSelected() {
    const int row = FList->selectedItems().isEmpty() ? -1 : FList->currentRow();
    if (row < 0 || row >= WorkItems.size())
        return;
    WorkItems.removeAt(row);
    // The list gives up ownership with takeItem, hence the delete.
    delete FList->takeItem(row);
    // Selects the entry that moved up. After deleting row 3 of 4, qMin(3, 2) picks row 2, the new
    // last one.
    if (FList->count() > 0)
        FList->setCurrentRow(qMin(row, FList->count() - 1));
    UpdateButtons();
}

void EditBookmarks(QWidget* Owner, QStringList& Items) {
    TfrmBookmarks dialog(Owner);
    dialog.WorkItems = Items;
    dialog.exec();
    Items = dialog.WorkItems;
}
