/*
 * Edits a copy of a bar's links and hands it to the container only when the dialog is accepted.
 * The button handlers change FLinks and then call Refill, which rebuilds the list so that row i
 * shows FLinks[i]. Refill ends in CurrentChanged, which sets the buttons for the current row and
 * reports through OnCurrentChanged whether there is one. The dialog registers itself in a
 * file-level pointer, through which ChangeCustomizedItemIcon reaches it from outside.
 */
#include "commands/customizebar.h"

#include "commands/dataactions.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Set at the end of the constructor and cleared by the destructor; a dialog created later takes
// the place of an earlier one.
TfmCustomizeBar* ActiveDialog = nullptr;
} // namespace

TfmCustomizeBar* TfmCustomizeBar::Active() {
    return ActiveDialog;
}

TfmCustomizeBar::TfmCustomizeBar(QWidget* Container, TBarItemResolver Resolve,
                                 const QStringList& Commands, QWidget* Parent)
    : QDialog(Parent), FContainer(Container), FResolve(std::move(Resolve)),
      FLinks(ReadBarLinks(Container)) {
    setObjectName(QStringLiteral("fmCustomizeBar"));
    setWindowTitle(QStringLiteral("Customize"));
    lbItems = new QListWidget(this);
    lbItems->setIconSize(QSize(16, 16));
    lbItems->setUniformItemSizes(true);
    cbCommands = new QComboBox(this);
    // The command name travels as item data, so Add does not depend on the caption shown. A name
    // that resolves to no action is listed by the name alone.
    for (const QString& name : Commands) {
        QAction* a = FResolve ? FResolve(name) : nullptr;
        cbCommands->addItem(a ? ActionCaptionText(a) + QStringLiteral("  (") + name + u')' : name,
                            name);
    }
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnUp = new QPushButton(QStringLiteral("Move &Up"), this);
    btnDown = new QPushButton(QStringLiteral("Move &Down"), this);
    chkBeginGroup = new QCheckBox(QStringLiteral("&Begin a Group"), this);
    btnChangeIcon = new QPushButton(QStringLiteral("Change &Icon..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(cbCommands, 1);
    addRow->addWidget(btnAdd);
    auto* side = new QVBoxLayout;
    side->addWidget(btnRemove);
    side->addWidget(btnUp);
    side->addWidget(btnDown);
    side->addWidget(chkBeginGroup);
    side->addWidget(btnChangeIcon);
    side->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(lbItems, 1);
    columns->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addRow);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    resize(520, 420);

    connect(buttons, &QDialogButtonBox::accepted, this, &TfmCustomizeBar::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const QString name = cbCommands->currentData().toString();
        if (name.isEmpty())
            return;
        // The new link goes below the current one, or to the end when nothing is current: with row
        // 1 current it becomes row 2, and Refill makes it the current row.
        const int at = CurrentLink() < 0 ? int(FLinks.size()) : CurrentLink() + 1;
        TBarItemLink link;
        link.ItemName = name;
        FLinks.insert(at, link);
        Refill(at);
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        const int at = CurrentLink();
        if (at < 0)
            return;
        FLinks.removeAt(at);
        // The same row number now holds the following link. Removing the last of three (at 2)
        // selects row 1; removing the only one gives -1, no current row.
        Refill(qMin(at, int(FLinks.size()) - 1));
    });
    connect(btnUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(chkBeginGroup, &QCheckBox::toggled, this, [this](bool On) {
        const int at = CurrentLink();
        if (at < 0 || FLinks[at].BeginGroup == On)
            return;
        FLinks[at].BeginGroup = On;
        Refill(at);
    });
    connect(btnChangeIcon, &QPushButton::clicked, this, [this] {
        if (OnChangeIcon)
            OnChangeIcon();
    });
    connect(lbItems, &QListWidget::currentRowChanged, this, &TfmCustomizeBar::CurrentChanged);
    Refill(FLinks.isEmpty() ? -1 : 0);
    ActiveDialog = this;
}

TfmCustomizeBar::~TfmCustomizeBar() {
    // A dialog that has been replaced by a newer one leaves the pointer alone and reports nothing,
    // since the newer one is still open to the command.
    if (ActiveDialog == this) {
        ActiveDialog = nullptr;
        if (OnCurrentChanged)
            OnCurrentChanged(false);
    }
}

// The row serves directly as an index into FLinks, so it is checked against the size of FLinks; -1
// means no current link.
int TfmCustomizeBar::CurrentLink() const {
    const int row = lbItems->currentRow();
    return row >= 0 && row < FLinks.size() ? row : -1;
}

// Called by the list when the user selects a row and by Refill after a rebuild. With three links,
// row 0 turns Move Up off and row 2 turns Move Down off (2 + 1 < 3 fails); row -1 turns everything
// here off.
void TfmCustomizeBar::CurrentChanged(int Row) {
    const bool has = Row >= 0;
    btnRemove->setEnabled(has);
    btnUp->setEnabled(Row > 0);
    btnDown->setEnabled(has && Row + 1 < FLinks.size());
    chkBeginGroup->setEnabled(has);
    {
        // Showing the link's flag must not run the toggled handler, which is there for the user's
        // own clicks.
        const QSignalBlocker block(chkBeginGroup);
        chkBeginGroup->setChecked(has && FLinks[Row].BeginGroup);
    }
    btnChangeIcon->setEnabled(has);
    if (OnCurrentChanged)
        OnCurrentChanged(has);
}

// Rebuilds the whole list from FLinks and makes Current the current row. Signals are blocked
// because clearing and adding would report rows while the list is only partly filled;
// CurrentChanged is therefore called once by hand at the end.
void TfmCustomizeBar::Refill(int Current) {
    lbItems->blockSignals(true);
    lbItems->clear();
    for (const TBarItemLink& link : FLinks) {
        QAction* a = FResolve ? FResolve(link.ItemName) : nullptr;
        QString text = link.UserDefine & TBarItemLink::udCaption ? link.UserCaption
                       : a                                       ? ActionCaptionText(a)
                                                                 : link.ItemName;
        // An action that opens a menu is shown by the menu's title, without its mnemonic marks.
        if (a && a->menu())
            text = a->menu()->title().remove(u'&');
        auto* item =
            new QListWidgetItem((link.BeginGroup ? QStringLiteral("\u2014 ") : QString()) + text);
        if (link.UserDefine & TBarItemLink::udGlyph) {
            QImage image;
            image.loadFromData(link.UserGlyph, "PNG");
            item->setIcon(QIcon(QPixmap::fromImage(image)));
        } else if (a) {
            item->setIcon(a->icon());
        }
        lbItems->addItem(item);
    }
    lbItems->setCurrentRow(Current);
    lbItems->blockSignals(false);
    CurrentChanged(lbItems->currentRow());
}

// Swaps the current link with its neighbour, Step being -1 or 1, and does nothing at either end.
// Refill gets the new position, so the moved item stays current and can be moved again at once.
void TfmCustomizeBar::Move(int Step) {
    const int at = CurrentLink();
    const int to = at + Step;
    if (at < 0 || to < 0 || to >= FLinks.size())
        return;
    FLinks.swapItemsAt(at, to);
    Refill(to);
}

bool TfmCustomizeBar::SetCurrentGlyph(const QImage& Glyph) {
    const int at = CurrentLink();
    if (at < 0 || Glyph.isNull())
        return false;
    // Encoded into a local buffer first, so a failed save leaves the link as it was. PNG is the
    // format Refill decodes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!Glyph.save(&buffer, "PNG"))
        return false;
    FLinks[at].UserGlyph = png;
    // Only the picture bit is added; a caption bit already set stays.
    FLinks[at].UserDefine |= TBarItemLink::udGlyph;
    Refill(at);
    return true;
}

void TfmCustomizeBar::accept() {
    // The one place where the container is changed, so Cancel simply drops the edited copy.
    ApplyBarLinks(FContainer, FLinks, FResolve);
    QDialog::accept();
}

bool ChangeCustomizedItemIcon(const std::function<QString()>& Choose) {
    TfmCustomizeBar* dialog = TfmCustomizeBar::Active();
    // Checked before Choose runs, so the user is not asked for a file that no item could take.
    if (!dialog || dialog->CurrentLink() < 0 || !Choose)
        return false;
    const QString file = Choose();
    if (file.isEmpty())
        return false;
    QImage image;
    // A picture file, not anything that claims to be one: the reader checks the contents.
    if (!image.load(file))
        return false;
    return dialog->SetCurrentGlyph(image);
}
