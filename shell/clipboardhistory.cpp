/*
 * Keeps recent clipboard texts in a fixed array and shows them in a list whose rows hold only a
 * placeholder. Measuring, painting, dragging, pasting and removing look the text up in the store
 * by row number, so the rows must be rebuilt whenever the store changes. New texts arrive through
 * the data module's callback, which adds to the store and then refreshes the panel if there is
 * one. Pasting goes out through the two static hooks, which may be unset.
 */
#include "shell/clipboardhistory.h"
#include "platform/desktopprocs.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- the store ----------------------------------------------------------------------------------

void TExtClipBoard::Clear() {
    // An empty string marks a free slot; the array itself never changes size.
    FItems.fill(QString());
}

void TExtClipBoard::Add(const QString& Text) {
    if (Text.isEmpty() || Text.size() > MaxTextLength)
        return;
    if (std::find(FItems.begin(), FItems.end(), Text) != FItems.end())
        return;
    // Moved from the back so that no entry is overwritten before it has been moved: slots 0 to 22
    // go to 1 to 23, and the text that was in 23 is lost. As empty texts were refused above, the
    // filled slots stay together at the front.
    std::move_backward(FItems.begin(), FItems.end() - 1, FItems.end());
    FItems[0] = Text;
}

void TExtClipBoard::Remove(int Index) {
    if (Index < 0 || Index >= Capacity)
        return;
    // For the last index the moved range is empty and only the clearing below has an effect. For
    // the others that clearing frees the slot left over at the end.
    std::move(FItems.begin() + Index + 1, FItems.end(), FItems.begin() + Index);
    FItems.back().clear();
}

int TExtClipBoard::Count() const {
    // With no gaps between filled slots, this count is also the number of rows the list needs, row
    // i showing slot i.
    return int(
        std::count_if(FItems.begin(), FItems.end(), [](const QString& S) { return !S.isEmpty(); }));
}

QString TExtClipBoard::Item(int Index) const {
    return Index >= 0 && Index < Capacity ? FItems[size_t(Index)] : QString();
}

TExtClipBoard& ExtClipBoard() {
    static TExtClipBoard store;
    return store;
}

// ---- the list -----------------------------------------------------------------------------------

namespace {

// Shared by MeasureItem and the delegate's paint: both must wrap the text in the same width, or
// the row heights would not match the lines drawn.
constexpr int TextLeft = 25;
constexpr int TextMargin = 5;

// The lines Text takes in Width: its own lines, or, without a line break, wrapped at words.
QList<QTextLine> LayOut(QTextLayout& Layout, int Width) {
    QTextOption option;
    option.setWrapMode(Layout.text().contains(QChar::LineSeparator) ? QTextOption::NoWrap
                                                                    : QTextOption::WordWrap);
    Layout.setTextOption(option);
    QList<QTextLine> lines;
    Layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        // A very narrow list can make the width zero or negative, so at least 1 is used.
        line.setLineWidth(std::max(Width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines << line;
    }
    Layout.endLayout();
    return lines;
}

// Line breaks of any kind as the layout's own.
QString LayoutText(QString Text) {
    // The pair goes first: replaced singly, its two characters would give an extra empty line.
    Text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    Text.replace(u'\n', QChar::LineSeparator);
    Text.replace(u'\r', QChar::LineSeparator);
    return Text;
}

class TClipboardDelegate : public QStyledItemDelegate {
public:
    explicit TClipboardDelegate(TClipboardListBox* List) : QStyledItemDelegate(List), FList(List) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        // The row's text comes from the store, as the list item itself holds only the placeholder.
        return QSize(FList->viewport()->width(),
                     FList->MeasureItem(ExtClipBoard().Item(Index.row())));
    }

    void paint(QPainter* P, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        P->save();
        P->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        P->setPen(selected ? pal.color(QPalette::Highlight).darker(130) : pal.color(QPalette::Mid));
        // One pixel less each way, because a one-pixel outline is drawn just past the right and
        // bottom of its rectangle.
        P->drawRect(r.adjusted(0, 0, -1, -1));
        static const QIcon picture = QIcon::fromTheme(QStringLiteral("edit-paste"));
        picture.paint(P, QRect(r.left() + 2, r.top() + 2, 16, 16));
        P->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        const QRect text = r.adjusted(TextLeft, TextMargin, -TextMargin, -TextMargin);
        QTextLayout layout(LayoutText(ExtClipBoard().Item(Index.row())), Option.font);
        const QList<QTextLine> lines = LayOut(layout, text.width());
        const QFontMetrics fm(Option.font);
        int y = text.top();
        for (int i = 0; i < lines.size(); ++i) {
            const QTextLine& line = lines[i];
            const bool last = i + 1 == lines.size() || y + 2 * int(line.height()) > text.bottom();
            QString s = layout.text().mid(line.textStart(), line.textLength());
            // The layout counts the separator as part of the line it ends, and it must not be
            // drawn or measured.
            s.remove(QChar::LineSeparator);
            // The last line that fits ends in an ellipsis when more follows or it is too wide.
            if (last && (i + 1 < lines.size() || fm.horizontalAdvance(s) > text.width()))
                s = fm.elidedText(s + QStringLiteral("…"), Qt::ElideRight, text.width());
            P->drawText(QRect(text.left(), y, text.width(), int(line.height())),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
            y += int(line.height());
            if (last)
                break;
        }
        P->restore();
    }

private:
    TClipboardListBox* FList;
};

} // namespace

TClipboardListBox::TClipboardListBox(QWidget* Parent) : QListWidget(Parent) {
    setItemDelegate(new TClipboardDelegate(this));
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setToolTip(QStringLiteral("Double click to Paste"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragOnly);
}

int TClipboardListBox::MeasureItem(const QString& Text) const {
    // The same width paint gets by insetting the row's rectangle. Three lines of 16 give 48 + 10 =
    // 58; six would give 106 and are held to 87, where paint cuts the text with an ellipsis.
    const int width = viewport()->width() - TextLeft - TextMargin;
    QTextLayout layout(LayoutText(Text), font());
    const QList<QTextLine> lines = LayOut(layout, width);
    qreal height = 0;
    for (const QTextLine& line : lines)
        height += line.height();
    return std::min(int(std::ceil(height)) + 2 * TextMargin, MaxItemHeight);
}

QMimeData* TClipboardListBox::mimeData(const QList<QListWidgetItem*>& Items) const {
    auto* data = new QMimeData;
    // Selection is single, so the first item is the whole drag; its row is the store index.
    if (!Items.isEmpty())
        data->setText(ExtClipBoard().Item(row(Items.first())));
    return data;
}

void TClipboardListBox::mouseMoveEvent(QMouseEvent* Event) {
    // A move the helper has handled is not passed on, so the base class does not act on it as
    // well.
    if (BeginDragIfSelected(this, Event->buttons(), Event->position().toPoint()))
        return;
    QListWidget::mouseMoveEvent(Event);
}

void TClipboardListBox::resizeEvent(QResizeEvent* Event) {
    QListWidget::resizeEvent(Event);
    // Each row's height follows the width its text wraps in.
    doItemsLayout();
}

// Entries leave the list; nothing is dropped into it.
void TClipboardListBox::dragMoveEvent(QDragMoveEvent* Event) {
    Event->ignore();
}

void TClipboardListBox::dropEvent(QDropEvent* Event) {
    Event->ignore();
}

// ---- the panel ----------------------------------------------------------------------------------

std::function<void(const QString& Text)> TpnClipboard::OnPasteText;
std::function<void()> TpnClipboard::OnFocusEditor;

namespace {
// Becomes null by itself when the panel is destroyed, so the clipboard callback can ask for the
// panel at any time.
QPointer<TpnClipboard> gClipboardPanel;
}

TpnClipboard* TpnClipboard::Instance() {
    return gClipboardPanel;
}

TpnClipboard::TpnClipboard(QWidget* Parent)
    : QWidget(Parent), FToolBar(new QToolBar(this)), FListBox(new TClipboardListBox(this)),
      FPopupMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("pnClipboard"));
    setWindowTitle(QStringLiteral("Clipboard"));
    gClipboardPanel = this;
    FToolBar->setIconSize(QSize(ScaleToDpi(16), ScaleToDpi(16)));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FPaste = FToolBar->addAction(QIcon::fromTheme(QStringLiteral("edit-paste")),
                                 QStringLiteral("Paste"), this, &TpnClipboard::btnPasteClick);
    FClearAll =
        FToolBar->addAction(QIcon::fromTheme(QStringLiteral("edit-clear-all")),
                            QStringLiteral("Clear All"), this, &TpnClipboard::btnClearAllClick);
    FToolBar->addSeparator();
    FDisable = FToolBar->addAction(QIcon::fromTheme(QStringLiteral("media-playback-pause")),
                                   QStringLiteral("Disable"));
    FDisable->setCheckable(true);
    FDisable->setToolTip(QStringLiteral("Disable Clipboard Monitoring"));
    FDisable->setChecked(!AppSettings.WatchClipboard);
    // The triggered signal is not sent by setChecked, so the handler can set the check mark itself
    // without being called again.
    connect(FDisable, &QAction::triggered, this, &TpnClipboard::btnDisableClick);
    FRemove = FPopupMenu->addAction(QStringLiteral("Remove"), this, &TpnClipboard::pmRemoveClick);
    FListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // A right click on a row makes it current first, so that Remove acts on the row under the
        // pointer. On empty space the current row stays and Remove applies to that.
        if (QListWidgetItem* item = FListBox->itemAt(Pos))
            FListBox->setCurrentItem(item);
        FRemove->setEnabled(FListBox->currentRow() >= 0);
        FPopupMenu->popup(FListBox->viewport()->mapToGlobal(Pos));
    });
    connect(FListBox, &QListWidget::itemDoubleClicked, this, &TpnClipboard::btnPasteClick);
    connect(FListBox, &QListWidget::itemSelectionChanged, this, &TpnClipboard::SelectionChanged);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    layout->addWidget(FListBox);
    // Comes after the actions and the list are made, since it also sets whether Paste is enabled.
    RefreshList();
}

TpnClipboard::~TpnClipboard() = default;

void TpnClipboard::SelectionChanged() {
    FPaste->setEnabled(!FListBox->selectedItems().isEmpty());
}

void TpnClipboard::RefreshList() {
    FListBox->clear();
    const int n = ExtClipBoard().Count();
    // The text is a mere placeholder; what matters is that there are as many rows as filled slots.
    for (int i = 0; i < n; ++i)
        FListBox->addItem(QStringLiteral("..."));
    // Called directly, so that Paste is right even when the rebuilding sent no selection signal,
    // as with a list that was already empty.
    SelectionChanged();
}

void TpnClipboard::btnPasteClick() {
    const QList<QListWidgetItem*> selected = FListBox->selectedItems();
    if (selected.isEmpty())
        return;
    // Held in a local copy, so the text outlives any rebuilding of the list that setting the
    // clipboard or the hooks may cause.
    const QString text = ExtClipBoard().Item(FListBox->row(selected.first()));
    SetClipboardTextRetry(text);
    if (OnPasteText)
        OnPasteText(text);
    if (OnFocusEditor)
        OnFocusEditor();
}

void TpnClipboard::btnClearAllClick() {
    ExtClipBoard().Clear();
    // The data module holds a buffer of its own, which is emptied together with the store.
    if (TDataMain* data = DataMain())
        data->ClipboardBuff.clear();
    RefreshList();
    if (OnFocusEditor)
        OnFocusEditor();
}

void TpnClipboard::btnDisableClick() {
    // The button shows the opposite of the setting: with the watch on, a click makes the setting
    // false, checks the button and stops the monitoring.
    AppSettings.WatchClipboard = !AppSettings.WatchClipboard;
    FDisable->setChecked(!AppSettings.WatchClipboard);
    if (TDataMain* data = DataMain()) {
        if (AppSettings.WatchClipboard)
            data->StartClipboardMonitoring();
        else
            data->StopClipboardMonitoring();
    }
}

void TpnClipboard::pmRemoveClick() {
    const int row = FListBox->currentRow();
    if (row < 0)
        return;
    // The store changes first and the rows are then made again from it, which keeps row numbers
    // and slots in step.
    ExtClipBoard().Remove(row);
    RefreshList();
}

void InstallClipboardHistory() {
    if (TDataMain* data = DataMain())
        data->OnClipboardText = [](const QString& Text) {
            // Add may refuse the text, and the list is rebuilt either way. The panel is looked up
            // on each call because it can be made or destroyed long after this is installed.
            ExtClipBoard().Add(Text);
            if (TpnClipboard* panel = TpnClipboard::Instance())
                panel->RefreshList();
        };
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelClipboard"),
                                   [] { return new TpnClipboard; });
}
