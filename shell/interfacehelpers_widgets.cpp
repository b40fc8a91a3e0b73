// The widget side of the interface helpers: list views, form placement, file dialogs and the
// preview rulers.
#include "shell/interfacehelpers.h"

#include "platform/qmlistview.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// ---- List views ----

namespace {

QStringList SubItemsOf(const QString& Text, bool CommaText) {
    return CommaText ? ParseCommaText(Text) : SplitTextLines(Text);
}

// Sub-item i goes to column i + 1, so an item may hold more columns than its view shows. The old
// columns are emptied before the new texts go in; the other order would wipe them.
void FillListViewItem(QTreeWidgetItem* Item, const QString& Caption, const QString& Text,
                      bool CommaText) {
    const QStringList subItems = SubItemsOf(Text, CommaText);
    // Columns a former text filled and this one does not are emptied, so that they are not
    // written back as fields of the new text.
    for (int column = 1; column < Item->columnCount(); ++column)
        Item->setText(column, QString());
    Item->setText(0, Caption);
    for (qsizetype i = 0; i < subItems.size(); ++i)
        Item->setText(int(i) + 1, subItems[i]);
}

// An item with 6 columns in a view of 4, the last two empty, gives 3 sub-items. A filled column
// beyond the view's own stays, with any empty ones before it, so no field shifts.
QStringList SubItemsOf(const QTreeWidget* View, const QTreeWidgetItem* Item) {
    QStringList subItems;
    for (int column = 1; column < Item->columnCount(); ++column)
        subItems.append(Item->text(column));
    // Empty columns past the view's own ones are no fields of the item's text.
    while (subItems.size() > std::max(View->columnCount() - 1, 0) && subItems.last().isEmpty())
        subItems.removeLast();
    return subItems;
}

// Current item and selection are separate states in Qt, so both are set.
void SelectOnly(QTreeWidget* View, QTreeWidgetItem* Item) {
    View->clearSelection();
    View->setCurrentItem(Item);
    Item->setSelected(true);
}

// takeTopLevelItem detaches the item without deleting it, and insertTopLevelItem gives it back to
// the view. target fits the shortened list: moving index 2 of 4 items down inserts it at 3, the
// end. Detaching can make another item current, so SelectOnly follows.
void MoveListItem(QTreeWidget* View, int Delta) {
    if (!View)
        return;
    QTreeWidgetItem* item = View->currentItem();
    if (!item)
        return;
    item->setSelected(true);
    const int index = View->indexOfTopLevelItem(item);
    const int target = index + Delta;
    // A nested item has index -1 and stays where it is, as does an item already at the edge.
    if (index < 0 || target < 0 || target >= View->topLevelItemCount())
        return;
    View->setUpdatesEnabled(false);
    View->takeTopLevelItem(index);
    View->insertTopLevelItem(target, item);
    SelectOnly(View, item);
    View->setUpdatesEnabled(true);
}

} // namespace

QTreeWidgetItem* AddListViewItem(QTreeWidget* View, const QString& Caption, const QString& Text,
                                 bool CommaText, int ImageIndex) {
    if (!View)
        return nullptr;
    // With View as parent the item is appended to it and belongs to it; the returned pointer is
    // for use, not for deleting.
    auto* item = new QTreeWidgetItem(View);
    FillListViewItem(item, Caption, Text, CommaText);
    item->setData(0, TQmListView::ImageIndexRole, ImageIndex);
    return item;
}

void SetListViewItem(QTreeWidgetItem* Item, const QString& Caption, const QString& Text,
                     bool CommaText) {
    if (Item)
        FillListViewItem(Item, Caption, Text, CommaText);
}

// Items are added behind those already there. Each line is split before unescaping, so a\eb=1
// gives the caption a=b and the value 1.
void LoadListView(QTreeWidget* View, const QStringList& List, int ImageIndex, bool Unescape) {
    if (!View)
        return;
    // SaveListView makes the same choice from the column count, so set the columns before loading
    // and keep them until saving.
    const bool commaText = View->columnCount() > 2;
    View->setUpdatesEnabled(false);
    for (const QString& line : List) {
        // Each line's own value: two lines of one name are two items, not one value twice.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString name = eq < 0 ? line : line.left(eq);
        QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (Unescape) {
            name = UnescapeSettingString(name);
            value = UnescapeSettingString(value);
        }
        if (commaText) {
            AddListViewItem(View, name, value, true, ImageIndex);
            continue;
        }
        // The whole value is the one sub-item the view shows and SaveListView writes back: read
        // as lines, a replacement text with line breaks would keep its first line only.
        QTreeWidgetItem* item = AddListViewItem(View, name, QString(), false, ImageIndex);
        item->setText(1, value);
    }
    View->setUpdatesEnabled(true);
}

void SaveListView(const QTreeWidget* View, QStringList& List, bool Escape) {
    List.clear();
    if (!View)
        return;
    for (int i = 0; i < View->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = View->topLevelItem(i);
        QString caption = item->text(0);
        // The comma text is built before escaping, the reverse of LoadListView, which unescapes
        // first and then parses.
        QString value =
            View->columnCount() < 3 ? item->text(1) : BuildCommaText(SubItemsOf(View, item));
        if (Escape) {
            caption = EscapeSettingString(caption);
            value = EscapeSettingString(value);
        }
        List.append(caption + QLatin1Char('=') + value);
    }
}

void DeleteSelectedListItem(QTreeWidget* View) {
    if (!View)
        return;
    int index = -1;
    for (int i = 0; i < View->topLevelItemCount(); ++i) {
        if (View->topLevelItem(i)->isSelected()) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // Taking the item out passes its ownership here, and reset deletes it.
    std::unique_ptr<QTreeWidgetItem> gone(View->takeTopLevelItem(index));
    gone.reset();
    // When the last of 3 items goes, index 2 becomes min(2, 1) = 1, the new last one; an emptied
    // view selects nothing.
    const int count = View->topLevelItemCount();
    if (count > 0)
        SelectOnly(View, View->topLevelItem(std::min(index, count - 1)));
}

void MoveListItemUp(QTreeWidget* View) {
    MoveListItem(View, -1);
}

void MoveListItemDown(QTreeWidget* View) {
    MoveListItem(View, 1);
}

// ---- Forms, dialogs and controls ----

void GetFormPlacement(const QWidget* Form, TFormPlacement& Placement) {
    // Starting from a default placement leaves nothing of an earlier one, even when Form is null.
    Placement = TFormPlacement();
    if (!Form)
        return;
    QRect rect = Form->geometry();
    // The geometry of a maximised form is the enlarged one; saved as such, the form would lose the
    // size it is restored to.
    if (Form->isMaximized()) {
        Placement.Maximized = true;
        if (Form->normalGeometry().isValid())
            rect = Form->normalGeometry();
    }
    Placement.Left = rect.left();
    Placement.Top = rect.top();
    // Both sides must pass: at 50 x 400 neither is stored, while the position still is.
    if (rect.height() > 40 && rect.width() > 50) {
        Placement.Height = rect.height();
        Placement.Width = rect.width();
    }
    Placement.Valid = true;
}

// Touching by a single pixel is enough to stay. On a 1920 x 1080 primary screen at 0, 0 an 800 x
// 600 rectangle goes to 560, 240; the size is kept.
QRect KeptOnScreen(const QRect& Rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(Rect))
            return Rect;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return Rect;
    const QRect desk = primary->geometry();
    return QRect(QPoint(desk.x() + (desk.width() - Rect.width()) / 2,
                        desk.y() + (desk.height() - Rect.height()) / 2),
                 Rect.size());
}

void SetFormPlacement(const TFormPlacement& Placement, QWidget* Form) {
    if (!Form || !Placement.Valid)
        return;
    // The normal rectangle is set while the form is not maximised, so that it is the one the
    // form comes back to.
    Form->setWindowState(Form->windowState() & ~Qt::WindowMaximized);
    // The form's present size is the start, so a side too small to apply leaves that side as it
    // is.
    QRect rect = Form->geometry();
    if (Placement.Height > 40)
        rect.setHeight(Placement.Height);
    if (Placement.Width > 50)
        rect.setWidth(Placement.Width);
    rect.moveTo(Placement.Left, Placement.Top);
    Form->setGeometry(KeptOnScreen(rect));
    if (Placement.Maximized)
        Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
}

// The colours come from the application's palette, because after a call for a disabled edit its
// own Base is the button colour. Nothing here watches the enabled state, so call it after each
// change.
void UpdateEditColor(QWidget* Edit) {
    if (!Edit)
        return;
    const QPalette standard = QApplication::palette(Edit);
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, Edit->isEnabled() ? standard.color(QPalette::Base)
                                                       : standard.color(QPalette::Button));
    Edit->setPalette(palette);
}

namespace {
// An event filter that is a child of the object it watches and so goes away with it. Run is called
// from inside the filter, so it must not delete that object on the spot.
class TEnterKeyFilter : public QObject {
public:
    TEnterKeyFilter(QObject* Parent, std::function<void()> Run)
        : QObject(Parent), FRun(std::move(Run)) {}

protected:
    // Returning true ends the event here, so neither the edit nor the dialog handles the key.
    // Modifiers are not looked at: Shift with Return runs it too.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FRun();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FRun;
};
} // namespace

namespace {
const char* const KeepsItsKeysProperty = "corvelKeepsItsKeys";
} // namespace

// The mark is a dynamic property, so a widget of any class can carry it. Widget must not be null.
void SetKeepsItsKeys(QWidget* Widget) {
    Widget->setProperty(KeepsItsKeysProperty, true);
}

// Walks up through the parents at each call, so children added after the marking are covered too.
// Null gives false.
bool KeepsItsKeys(const QWidget* Widget) {
    for (const QWidget* w = Widget; w; w = w->parentWidget())
        if (w->property(KeepsItsKeysProperty).toBool())
            return true;
    return false;
}

// Qt asks the filter installed last first, and that one swallows the key, so after a second call
// for the same Edit only the newer Run is called.
void RunOnEnterKey(QWidget* Edit, std::function<void()> Run) {
    Edit->installEventFilter(new TEnterKeyFilter(Edit, std::move(Run)));
}

void EnablePanelControls(QWidget* Panel, bool Enabled) {
    if (!Panel)
        return;
    // Deeper widgets follow their parent's state in Qt. Panel itself is not touched.
    for (QWidget* child : Panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(Enabled);
}

namespace {

const char* const PanelHostName = "FileDialogPanelHost";
const char* const AddedHeightProperty = "AddedHeight";

} // namespace

void EmbedPanelInFileDialog(QFileDialog* Dialog, QWidget* Panel) {
    if (!Dialog || !Panel)
        return;
    // Only the dialog of our own has a layout the panel can join.
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    const int height = Panel->height();
    auto* host = new QWidget(Dialog);
    host->setObjectName(QLatin1String(PanelHostName));
    host->setMinimumHeight(height);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // Qt hides a widget that gets a new parent, which is why show follows.
    Panel->setParent(host);
    hostLayout->addWidget(Panel);
    Panel->show();
    // The host gets a new row across all columns: in a grid of 4 rows that is row 4, as rows count
    // from 0.
    if (auto* grid = qobject_cast<QGridLayout*>(Dialog->layout()))
        grid->addWidget(host, grid->rowCount(), 0, 1, grid->columnCount());
    else if (Dialog->layout())
        Dialog->layout()->addWidget(host);
    // A child made while the dialog is already on screen shows only when told to.
    host->show();
    // The amount is kept on the host so that ReleaseFileDialogPanel takes off what was added, even
    // if the panel's height has changed since. A panel of 120 pixels adds 125.
    const int added = height + 5;
    host->setProperty(AddedHeightProperty, added);
    Dialog->resize(Dialog->width(), Dialog->height() + added);
}

void ReleaseFileDialogPanel(QWidget* Panel, QWidget* MainWindow) {
    if (!Panel)
        return;
    // The host is noted before setParent, after which the panel no longer leads to it. The panel
    // has to leave before the host is deleted, as Qt deletes children with their parent.
    QWidget* host = Panel->parentWidget();
    Panel->hide();
    Panel->setParent(MainWindow);
    if (!host || host->objectName() != QLatin1String(PanelHostName))
        return;
    // The dialog lives on between uses: without this it would grow by a panel every time.
    if (QWidget* dialog = host->parentWidget()) {
        const int added = host->property(AddedHeightProperty).toInt();
        dialog->resize(dialog->width(), std::max(dialog->height() - added, 0));
    }
    host->deleteLater();
}

// For example, "PHP files (*.php)|*.php; *.inc|" gives "PHP files (*.php *.inc)". The empty piece
// after the last "|" has no partner, so a text from BuildDialogFilter adds no extra entry.
void FillFileTypeItems(QStringList& Items, const QString& Filter) {
    const QStringList pieces = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QStringList masks;
        for (const QString& mask : pieces[i + 1].split(QLatin1Char(';'))) {
            const QString trimmed = mask.trimmed();
            // "*.*" meant every file; here it would hide the files without an extension.
            if (trimmed == QLatin1String("*.*"))
                masks.append(QStringLiteral("*"));
            else if (!trimmed.isEmpty())
                masks.append(trimmed);
        }
        // A description that names its masks itself ("PHP files (*.php)") gets them once, in
        // the form the dialog reads its filter from.
        QString name = pieces[i];
        const qsizetype open = name.lastIndexOf(QLatin1String(" ("));
        if (open > 0 && name.endsWith(QLatin1Char(')')))
            name.truncate(open);
        Items.append(name + QLatin1String(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
}

// ---- Preview rulers ----

namespace {

// The rulers' small print; the sans face stands in for the face the rulers were drawn with.
QFont RulerFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(7);
    return font;
}

// Ticks every 5 pixels, longer every 25 and 50, the distance written at every 50.
int TickLength(int Distance) {
    // 50 is tested before 25, since its multiples are also multiples of 25. The rulers take a
    // length of 10 as the sign to write the number.
    if (Distance % 50 == 0)
        return 10;
    return Distance % 25 == 0 ? 5 : 3;
}

// The ruler's background, pen and font.
void PrepareRuler(QPainter& Painter, const QWidget& Box) {
    Painter.fillRect(Box.rect(), Box.palette().color(QPalette::Base));
    Painter.setPen(Box.palette().color(QPalette::Text));
    Painter.setFont(RulerFont());
}

} // namespace

// x counts pixels at 96 dpi and is scaled when drawn. At 120 dpi the scale is 1.25: a box 25 high
// gives start 20, so the zero tick stands at 25 + 1, just past the corner, and the tick for 50 at
// qRound(87.5) + 1 = 89.
void PaintHorizontalRuler(QWidget* Box) {
    if (!Box)
        return;
    QPainter painter(Box);
    const int dpi = Box->logicalDpiX();
    const double scale = dpi / 96.0;
    const auto scaled = [scale](int Value) { return qRound(Value * scale); };
    PrepareRuler(painter, *Box);
    const int width = Box->width();
    const int height = Box->height();
    const int start = qRound(height / scale);
    const int labelTop = height - qRound(dpi * 15 / 96.0);
    // drawText places the baseline, so the ascent is added to the label's top. It is read after
    // PrepareRuler has set the font.
    const int ascent = painter.fontMetrics().ascent();
    for (int x = start; x < width; x += 5) {
        const int distance = x - start;
        const int length = TickLength(distance);
        painter.drawLine(scaled(x) + 1, height - length, scaled(x) + 1, height);
        if (length == 10)
            painter.drawText(scaled(x) + 5, labelTop + ascent, QString::number(distance));
    }
}

// Begins at 0, with no corner to pass, and turns its numbers to run along the edge.
void PaintVerticalRuler(QWidget* Box) {
    if (!Box)
        return;
    QPainter painter(Box);
    const int dpi = Box->logicalDpiX();
    const double scale = dpi / 96.0;
    const auto scaled = [scale](int Value) { return qRound(Value * scale); };
    PrepareRuler(painter, *Box);
    const int width = Box->width();
    const int height = Box->height();
    const int labelLeft = width - qRound(dpi * 15 / 96.0);
    for (int y = 0; y < height; y += 5) {
        const int length = TickLength(y);
        painter.drawLine(width - length, scaled(y) + 1, width, scaled(y) + 1);
        if (length == 10)
            DrawRotatedText(painter, labelLeft, scaled(y) - 5, QString::number(y));
    }
}

// The origin moves to X, Y before turning, so the text turns about that point. After -90 degrees
// the painter's x axis points up the screen and its y axis to the right, so the ascent shifts the
// baseline right of X and the text runs upwards from Y.
void DrawRotatedText(QPainter& Canvas, int X, int Y, const QString& Text) {
    Canvas.save();
    Canvas.translate(X, Y);
    Canvas.rotate(-90);
    Canvas.drawText(0, Canvas.fontMetrics().ascent(), Text);
    Canvas.restore();
}

QPushButton* AddColumnButton(QWidget* Owner, QBoxLayout* Column, const QString& Caption) {
    auto* b = new QPushButton(Caption, Owner);
    // Inside a dialog Qt makes push buttons autoDefault, and Enter could then press this one.
    b->setAutoDefault(false);
    Column->addWidget(b);
    return b;
}

// Up and Down are filled in for the caller to connect; Owner owns both buttons. The row layout
// starts without a parent and passes to Column through addLayout.
void AddMoveArrows(QWidget* Owner, QBoxLayout* Column, QPushButton*& Up, QPushButton*& Down) {
    auto* arrows = new QHBoxLayout;
    Up = new QPushButton(QIcon::fromTheme(QStringLiteral("go-up")), QString(), Owner);
    Up->setToolTip(QObject::tr("Move Up"));
    Down = new QPushButton(QIcon::fromTheme(QStringLiteral("go-down")), QString(), Owner);
    Down->setToolTip(QObject::tr("Move Down"));
    for (QPushButton* b : {Up, Down}) {
        b->setAutoDefault(false);
        arrows->addWidget(b);
    }
    Column->addLayout(arrows);
}
