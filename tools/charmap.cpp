/*
 * Shows one list of characters in two views, a grid and a tree table, and inserts the entity of
 * the chosen one into the active editor. Loading a section gives character number i both tree row
 * i and grid cell (i / FColumnCount, i % FColumnCount), and that shared index is how one view
 * finds the other. A click in either view ends in SelectCell, which moves both selections and the
 * description, while FSelecting silences the signals those moves raise. Insertion reads the tree's
 * current item, so the tree has to follow the grid before anything is inserted.
 */
#include "tools/charmap.h"

#include "commands/htmlentities.h"
#include "documents/activeeditor.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/larkwell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int CellWidth = 20;
constexpr int CellHeight = 22;

// Rounded half to even, as the scaled sizes are.
int RoundEven(double Value) {
    // With the default rounding mode a tie goes to the even neighbour: 22.5 gives 22 and 27.5
    // gives 28.
    return int(std::nearbyint(Value));
}

} // namespace

// No table is read here: the views stay empty until the first showing or an explicit LoadCategory.
TfmChar::TfmChar(QWidget* Owner, const QString& DataFile)
    : QWidget(Owner, Qt::Tool),
      FDataFile(DataFile.isEmpty() ? ProgramFolder() + QStringLiteral("data/entities.ini")
                                   : DataFile) {
    setObjectName(QStringLiteral("fmChar"));
    setWindowTitle(QStringLiteral("Special Characters"));
    auto* layout = new QVBoxLayout(this);

    int cellWidth = CellWidth;
    int cellHeight = CellHeight;
    // On a denser screen the cells grow and fewer fit in a row, so the grid keeps its size.
    if (ScreenScaleFactor > 1) {
        cellWidth = RoundEven(CellWidth * ScreenScaleFactor);
        cellHeight = RoundEven(CellHeight * ScreenScaleFactor);
        // At a scale of 1.5 the cells are 30 wide and 25 / 1.5 gives 17 columns, so 510 pixels
        // against 500 at scale 1. The count stays at least 1 because later code divides by it, and
        // it must be settled before the grid is made with it.
        FColumnCount = std::max(1, RoundEven(FColumnCount / ScreenScaleFactor));
    }

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* gridPage = new QWidget(PageControl);
    auto* gridLayout = new QVBoxLayout(gridPage);
    CharMap = new QTableWidget(1, FColumnCount, gridPage);
    CharMap->setObjectName(QStringLiteral("CharMap"));
    CharMap->horizontalHeader()->hide();
    CharMap->verticalHeader()->hide();
    CharMap->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CharMap->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered first, since a larger minimum from the style would override the small
    // cell size.
    CharMap->horizontalHeader()->setMinimumSectionSize(1);
    CharMap->horizontalHeader()->setDefaultSectionSize(cellWidth);
    CharMap->verticalHeader()->setMinimumSectionSize(1);
    CharMap->verticalHeader()->setDefaultSectionSize(cellHeight);
    CharMap->setSelectionMode(QAbstractItemView::SingleSelection);
    CharMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont font = CharMap->font();
    font.setPixelSize(16);
    CharMap->setFont(font);
    // Room for the full set of columns with the vertical scroll bar showing, so that no column is
    // hidden behind it.
    CharMap->setMinimumWidth(cellWidth * FColumnCount + 2 * CharMap->frameWidth() +
                             CharMap->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    gridLayout->addWidget(CharMap, 1);
    lbDescription = new QLabel(gridPage);
    lbDescription->setObjectName(QStringLiteral("lbDescription"));
    gridLayout->addWidget(lbDescription);
    PageControl->addTab(gridPage, QStringLiteral("Grid View"));

    lvCharMap = new QTreeWidget(PageControl);
    lvCharMap->setObjectName(QStringLiteral("lvCharMap"));
    lvCharMap->setRootIsDecorated(false);
    lvCharMap->setUniformRowHeights(true);
    lvCharMap->setHeaderLabels(
        {QStringLiteral("Character"), QStringLiteral("Entity"), QStringLiteral("Preview")});
    lvCharMap->setColumnWidth(0, 380);
    lvCharMap->setColumnWidth(1, 70);
    lvCharMap->setColumnWidth(2, 60);
    PageControl->addTab(lvCharMap, QStringLiteral("Table View"));
    layout->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    cbCloseOnInsert = new QCheckBox(QStringLiteral("Close on Insert"), this);
    cbCloseOnInsert->setObjectName(QStringLiteral("cbCloseOnInsert"));
    cbCloseOnInsert->setChecked(true);
    buttons->addWidget(cbCloseOnInsert);
    buttons->addStretch(1);
    btnInsert = new QPushButton(QStringLiteral("Insert"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnInsert->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnInsert);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertSelected(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(CharMap, &QTableWidget::currentCellChanged, this,
            [this](int Row, int Column, int OldRow, int OldColumn) {
                // Moves made by SelectCell or during loading come here too and are ignored; a row
                // or column of -1 means that there is no current cell.
                if (FSelecting || Row < 0 || Column < 0)
                    return;
                // A cell without a character cannot be selected: the selection stays.
                if (!SelectCell(Column, Row) && OldRow >= 0 && OldColumn >= 0) {
                    // Going back to the old cell would raise this same signal again, so it is
                    // blocked for the move.
                    const QSignalBlocker block(CharMap);
                    CharMap->setCurrentCell(OldRow, OldColumn);
                }
            });
    connect(CharMap, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Column) {
        // Selecting first makes the tree's current item the clicked character; a cell without one
        // inserts nothing.
        if (SelectCell(Column, Row))
            InsertSelected();
    });
    connect(lvCharMap, &QTreeWidget::currentItemChanged, this, [this] { ListItemSelected(); });
    connect(lvCharMap, &QTreeWidget::itemDoubleClicked, this, [this] { InsertSelected(); });
    resize(std::max(CharMap->minimumWidth() + 40, 560), 420);
}

TfmChar::~TfmChar() = default;

void TfmChar::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Show events come again each time the window is reopened. A section loaded earlier, even
    // before the first showing, is kept.
    if (!Loaded)
        LoadCategory(QStringLiteral("General"));
}

int TfmChar::ItemCount() const {
    return lvCharMap->topLevelItemCount();
}

void TfmChar::LoadCategory(const QString& AName) {
    QStringList lines;
    try {
        const TMemDataFile data(FDataFile);
        data.ReadSectionValues(AName, lines);
    } catch (const EProgramError&) {
        // An unreadable table shows no characters, as a missing one.
        lines.clear();
    }
    // Set even when the read failed, so a later showing does not try the file again.
    Loaded = true;
    // Clearing and filling change the current items; without the flag the handlers would select in
    // half-filled views.
    FSelecting = true;
    CharMap->clearContents();
    CharMap->setRowCount(1);
    lvCharMap->clear();
    const int count = int(lines.size());
    // Rounded up: 60 characters in 25 columns give (60 + 24) / 25 = 3 rows, the last with 15 empty
    // cells. An empty section still has one row.
    const int rows = std::max(1, (count + FColumnCount - 1) / FColumnCount);
    CharMap->setRowCount(rows);
    QList<QTreeWidgetItem*> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString& line = lines[i];
        // A line splits at its first "=" and its value at the first "|". Without a bar the whole
        // value is the description and the entity stays empty, so the character can be selected
        // but not inserted.
        const qsizetype eq = line.indexOf(u'=');
        const QString character =
            EntityCodeCharacter(QStringView(line).left(eq < 0 ? line.size() : eq));
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        const qsizetype bar = value.indexOf(u'|');
        const QString entity = bar < 0 ? QString() : value.left(bar);
        const QString description = bar < 0 ? value : value.mid(bar + 1);
        items << new QTreeWidgetItem({description, entity, character});
        auto* cell = new QTableWidgetItem(character);
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setToolTip(description);
        cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        CharMap->setItem(i / FColumnCount, i % FColumnCount, cell);
    }
    lvCharMap->addTopLevelItems(items);
    // The cells after the last character are there but hold nothing to select.
    for (int i = count; i < rows * FColumnCount; ++i) {
        auto* cell = new QTableWidgetItem;
        cell->setFlags(Qt::NoItemFlags);
        CharMap->setItem(i / FColumnCount, i % FColumnCount, cell);
    }
    FSelecting = false;
    lbDescription->clear();
    // With no characters this returns false and the label stays cleared.
    SelectCell(0, 0);
}

bool TfmChar::SelectCell(int Column, int Row) {
    // The column needs its own check: column 25 of row 0 would otherwise give index 25, the first
    // character of row 1.
    if (Column < 0 || Row < 0 || Column >= FColumnCount)
        return false;
    const int index = Column + Row * FColumnCount;
    if (index >= ItemCount())
        return false;
    // Both current-item changes below raise signals whose handlers lead back here; the flag stops
    // that loop.
    FSelecting = true;
    if (CharMap->currentRow() != Row || CharMap->currentColumn() != Column)
        CharMap->setCurrentCell(Row, Column);
    QTreeWidgetItem* item = lvCharMap->topLevelItem(index);
    lvCharMap->setCurrentItem(item);
    lbDescription->setText(item->text(0));
    FSelecting = false;
    return true;
}

void TfmChar::ListItemSelected() {
    if (FSelecting)
        return;
    QTreeWidgetItem* item = lvCharMap->currentItem();
    if (item)
        SelectGridCellOfItem(lvCharMap->indexOfTopLevelItem(item));
}

void TfmChar::SelectGridCellOfItem(int Index) {
    // A tree item that is not found comes as -1 and ends here. With 25 columns, index 53 is row 2,
    // column 3.
    if (Index < 0 || Index / FColumnCount >= CharMap->rowCount())
        return;
    SelectCell(Index % FColumnCount, Index / FColumnCount);
}

void TfmChar::InsertSelected() {
    QTreeWidgetItem* item = lvCharMap->currentItem();
    if (!item || !GetActiveEditor())
        return;
    const QString entity = item->text(1);
    // An entry without an entity leaves the document alone and the window open.
    if (entity.isEmpty())
        return;
    InsertTextAtCaret(entity);
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetEditorFocus();
    if (cbCloseOnInsert->isChecked())
        close();
}

namespace {

// The main window owns the window and destroys it; the QPointer then turns null by itself, and the
// next request makes a new one.
QPointer<TfmChar>& CharWindow() {
    static QPointer<TfmChar> window;
    return window;
}

} // namespace

TfmChar* SpecialCharactersWindow() {
    return CharWindow().data();
}

void ShowSpecialCharactersWindow() {
    if (!CharWindow())
        CharWindow() = new TfmChar(TLarkwell::MainForm());
    TfmChar* window = CharWindow().data();
    window->show();
    window->raise();
    window->activateWindow();
}
