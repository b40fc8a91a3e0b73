/*
 * A drop-down window that leaves typing to the control it belongs to, and a list of strings built
 * on it. RollDown records the owner and shows the panel; closing an open panel leads through
 * RollUp, whether a key, a press on an entry or Qt started it, and ends in OnRollUp with whether a
 * choice was made. Key presses arrive at the panel, which uses some itself and copies the others
 * to the owner. FDown keeps one close from being reported twice, and FDoNotAllow blocks reopening
 * while OnRollUp runs. The list variant fills and sizes itself first, since placing depends on the
 * size.
 */
#include "shell/popuppanel.h"
#include "shell/datamain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

// ---- the popup window ---------------------------------------------------------------------------

TPopupPanel::TPopupPanel(QWidget* AOwner) : QFrame(AOwner, Qt::Popup) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // A click outside closes the panel and goes no further: it was meant for the panel.
    setAttribute(Qt::WA_NoMouseReplay);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

QPoint TPopupPanel::PlaceUnder(const QRect& ControlOnScreen, const QSize& PanelSize,
                               const QRect& Screen) {
    // QRect::bottom() is the last row inside the control, so + 1 is the first row below it and + 2
    // the gap. A control at top 500, 20 high, has bottom 519 and puts the panel at 522.
    QPoint at(ControlOnScreen.left(), ControlOnScreen.bottom() + 1 + 2);
    // With a screen of rows 0 to 599, a panel 100 high at 522 would end at 622, beyond 600, so it
    // goes to 500 - 100 = 400, directly on top of the control. An empty Screen turns this test
    // off.
    if (!Screen.isEmpty() && at.y() + PanelSize.height() > Screen.bottom() + 1)
        at.setY(ControlOnScreen.top() - PanelSize.height());
    return at;
}

void TPopupPanel::Place(QWidget* AlignmentControl) {
    if (!AlignmentControl)
        return;
    // The panel is a window of its own, so it needs screen coordinates, not those of the control's
    // parent.
    const QRect control(AlignmentControl->mapToGlobal(QPoint(0, 0)), AlignmentControl->size());
    const QScreen* screen = AlignmentControl->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(PlaceUnder(control, size(), area));
}

void TPopupPanel::RollDown(QWidget* AnOwnerControl, QWidget* AlignmentControl) {
    // Set while OnRollUp runs: a handler that changes the field's text cannot bring the panel down
    // again by that.
    if (FDoNotAllow)
        return;
    QWidget* align = AlignmentControl ? AlignmentControl : AnOwnerControl;
    // A panel already down is only moved and keeps its first owner. This lets the filter calls
    // resize and place it anew with each typed letter.
    if (!AnOwnerControl || FDown) {
        Place(align ? align : FOwnerControl.data());
        return;
    }
    FOwnerControl = AnOwnerControl;
    // The field keeps the keyboard focus while the list is down.
    setFocusProxy(AnOwnerControl);
    Place(align);
    FDown = true;
    show();
    raise();
}

void TPopupPanel::RollUp(bool Select) {
    if (!FDown)
        return;
    // Must come before hide(): that call raises hideEvent, which would otherwise run RollUp(false)
    // and report "nothing chosen" ahead of the real result.
    FDown = false;
    hide();
    // The owner may be gone, hidden or disabled by now; the focus goes back only where it can be
    // taken.
    if (FOwnerControl && FOwnerControl->isVisible() && FOwnerControl->isEnabled()) {
        FOwnerControl->activateWindow();
        FOwnerControl->setFocus(Qt::PopupFocusReason);
    }
    setFocusProxy(nullptr);
    // Put back when the method returns, after the handler has run. The handler thus finds the
    // panel hidden and the focus already returned.
    QScopedValueRollback<bool> busy(FDoNotAllow, true);
    if (OnRollUp)
        OnRollUp(this, Select);
}

void TPopupPanel::hideEvent(QHideEvent* Event) {
    QFrame::hideEvent(Event);
    // Closed by Qt: a click outside, another window or program activated.
    if (FDown && !isVisible())
        RollUp(false);
}

// True means the key is used up; on false, event() passes it on to the owner.
bool TPopupPanel::KeyPressDispatch(int Key, Qt::KeyboardModifiers Modifiers) {
    switch (Key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Tab chooses just as Return does, and the owner receives neither key.
        RollUp(true);
        return true;
    case Qt::Key_Escape:
        RollUp(false);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With Shift these keys go to the owner, where a text field can extend its selection with
        // them.
        if (Modifiers & Qt::ShiftModifier)
            return false;
        if (FWheelMouseTarget) {
            // Sent without modifiers, so Ctrl+Down reaches the target as plain Down. sendEvent
            // returns only after delivery, which lets the event live on the stack.
            QKeyEvent key(QEvent::KeyPress, Key, Qt::NoModifier);
            QCoreApplication::sendEvent(FWheelMouseTarget, &key);
        }
        return true;
    default:
        return false;
    }
}

bool TPopupPanel::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        // While the panel is down its keys are its own and its owner's, no command's.
        Event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (FDown && KeyPressDispatch(key->key(), key->modifiers()))
            return true;
        // The user types on in the field.
        if (FOwnerControl) {
            // The owner gets a copy, so its accepting or ignoring the key does not alter the event
            // Qt is delivering to the panel.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(FOwnerControl, &copy);
        }
        return true;
    }
    case QEvent::KeyRelease:
        return true;
    case QEvent::Wheel:
        // A target equal to the panel must be left out, or the copy would come straight back here
        // without end.
        if (FWheelMouseTarget && FWheelMouseTarget != this) {
            auto* wheel = static_cast<QWheelEvent*>(Event);
            // The local position is worked out anew for the target; the global one stays as it
            // was.
            QWheelEvent copy(FWheelMouseTarget->mapFromGlobal(wheel->globalPosition()),
                             wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                             wheel->buttons(), wheel->modifiers(), wheel->phase(),
                             wheel->inverted());
            QCoreApplication::sendEvent(FWheelMouseTarget, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::event(Event);
}

// ---- the lookup list ----------------------------------------------------------------------------

TPopupLookupPanel::TPopupLookupPanel(QWidget* AOwner)
    : TPopupPanel(AOwner), FListBox(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The panel's height is the rows it shows, below the list's own minimum.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(FListBox);
    FListBox->setFrameShape(QFrame::NoFrame);
    FListBox->setFocusPolicy(Qt::NoFocus);
    FListBox->setUniformItemSizes(true);
    FListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // The entry under the pointer is the selected one; a press chooses it.
    FListBox->setMouseTracking(true);
    // Mouse events of an item view arrive at its viewport, not at the list itself, so the filter
    // has to sit there.
    FListBox->viewport()->installEventFilter(this);
    // The same target also receives the arrow and page keys from KeyPressDispatch.
    SetWheelMouseTarget(FListBox);
}

int TPopupLookupPanel::ItemHeight() const {
    // If ScaleToDpi(15) gives 15, a font 16 high makes rows of 18 and one 11 high makes rows of
    // 15.
    return std::max(ScaleToDpi(15), FListBox->fontMetrics().height() + 2);
}

// Empty when no entry is selected, so a caller told of a choice can still get an empty text.
QString TPopupLookupPanel::Selection() const {
    const QListWidgetItem* item = FListBox->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// Matches the start of an entry, ignoring case, and keeps the order: "ab" finds "Abc" but not
// "cab".
QStringList TPopupLookupPanel::Filtered(const QString& Filter) const {
    if (Filter.isEmpty())
        return FStrings;
    const QString lower = Filter.toLower();
    QStringList out;
    for (const QString& s : FStrings)
        if (s.toLower().startsWith(lower))
            out << s;
    return out;
}

void TPopupLookupPanel::Fill(const QString& Filter) {
    // Deletes the old items, and the selection with them.
    FListBox->clear();
    const int h = ItemHeight();
    for (const QString& s : Filtered(Filter)) {
        // Giving the list as parent both appends the item and hands over its ownership.
        auto* item = new QListWidgetItem(s, FListBox);
        item->setSizeHint(QSize(0, h));
    }
    // At most 8 rows show, the rest scroll. With rows of 18, 3 entries give 58 and 20 entries give
    // 148.
    resize(width(), h * std::min(FListBox->count(), 8) + 4);
}

void TPopupLookupPanel::RollDownFilled(QWidget* AnOwnerControl, QWidget* AlignmentControl) {
    // The width has to be set before RollDown; without an alignment control the panel keeps the
    // width it has.
    if (AlignmentControl)
        resize(AlignmentControl->width() + FExtraWidth, height());
    // No match closes a panel left open by an earlier filter; RollUp does nothing if it is not
    // down.
    if (FListBox->count() == 0)
        RollUp(false);
    else
        RollDown(AnOwnerControl, AlignmentControl);
}

void TPopupLookupPanel::RollDownList(QWidget* AnOwnerControl, QWidget* AlignmentControl) {
    Fill(QString());
    RollDownFilled(AnOwnerControl, AlignmentControl);
}

void TPopupLookupPanel::RollDownFilter(QWidget* AnOwnerControl, QWidget* AlignmentControl,
                                       const QString& Filter) {
    // Needs its own test, because Filtered() takes an empty filter as "all entries": clearing the
    // field closes the list instead of showing everything.
    if (Filter.isEmpty()) {
        RollUp(false);
        return;
    }
    Fill(Filter);
    RollDownFilled(AnOwnerControl, AlignmentControl);
}

bool TPopupLookupPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FListBox->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(Event);
            if (QListWidgetItem* item = FListBox->itemAt(move->position().toPoint()))
                FListBox->setCurrentItem(item);
        } else if (Event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(Event);
            if (QListWidgetItem* item = FListBox->itemAt(press->position().toPoint())) {
                // Selected before RollUp, so that Selection() already gives the pressed entry when
                // OnRollUp is called.
                FListBox->setCurrentItem(item);
                RollUp(true);
            }
            // The press ends here even beside the entries; in that case the panel stays open and
            // the selection does not change.
            return true;
        }
    }
    return TPopupPanel::eventFilter(Watched, Event);
}
