#pragma once
// Drop-down panels under text fields. TPopupPanel is a borderless popup window that a field
// drops down under itself while the field keeps the keyboard: the panel takes the navigation
// keys, Enter, Tab and Escape, and hands every other key to the field, so that the user types
// on. TPopupLookupPanel puts a list into it whose entries are narrowed to those that begin with
// the typed text; the find windows drop their histories down with it.
//
// A panel has no event loop of its own: RollDown shows it and returns at once, and the end of
// the drop-down (a choice, Escape, a click elsewhere) arrives as OnRollUp.
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>

class QListWidget;

class TPopupPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPopupPanel(QWidget* AOwner = nullptr);

    // The field that dropped the panel down; it gets the focus back at the roll-up.
    QWidget* OwnerControl() const { return FOwnerControl; }
    // The control that takes the wheel and the navigation keys while the panel is down.
    QWidget* WheelMouseTarget() const { return FWheelMouseTarget; }
    void SetWheelMouseTarget(QWidget* Value) { FWheelMouseTarget = Value; }
    // The panel went up; Selected when it ended with a choice (Enter, Tab, a click in it).
    std::function<void(TPopupPanel* Sender, bool Selected)> OnRollUp;

    // Shows the panel under AlignmentControl (AnOwnerControl without one) and remembers
    // AnOwnerControl. A panel already down, or a call without an owner, is only placed again.
    // Refused while OnRollUp runs.
    void RollDown(QWidget* AnOwnerControl, QWidget* AlignmentControl);
    // Hides the panel, gives the owner the focus back and reports the roll-up.
    void RollUp(bool Select);
    bool IsDown() const { return FDown; }
    // Where the panel goes for a control: under it, or above it where it would leave the
    // screen's bottom (Screen: the available area of the control's screen).
    static QPoint PlaceUnder(const QRect& ControlOnScreen, const QSize& PanelSize,
                             const QRect& Screen);

protected:
    bool event(QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // A key while the panel is down: true when the panel took it; the others go to the owner.
    virtual bool KeyPressDispatch(int Key, Qt::KeyboardModifiers Modifiers);

private:
    void Place(QWidget* AlignmentControl);

    QPointer<QWidget> FOwnerControl;
    QPointer<QWidget> FWheelMouseTarget;
    bool FDown = false;
    bool FDoNotAllow = false;
};

// A drop-down list with prefix filtering.
class TPopupLookupPanel : public TPopupPanel {
    Q_OBJECT
public:
    explicit TPopupLookupPanel(QWidget* AOwner = nullptr);

    // Every entry; the list shows those the filter lets through.
    const QStringList& Items() const { return FStrings; }
    void SetItems(const QStringList& Value) { FStrings = Value; }
    // Pixels added to the alignment control's width.
    int ExtraWidth() const { return FExtraWidth; }
    void SetExtraWidth(int Value) { FExtraWidth = Value; }
    // The selected entry; empty when none.
    QString Selection() const;
    QListWidget* ListBox() const { return FListBox; }
    // The height of one row: 15 pixels at 96 dots per inch, or the font's line when taller.
    int ItemHeight() const;

    // Every entry, as wide as AlignmentControl plus ExtraWidth; rolls up unselected when there
    // are none.
    void RollDownList(QWidget* AnOwnerControl, QWidget* AlignmentControl);
    // The entries that begin with Filter, letter case aside; an empty filter rolls up.
    void RollDownFilter(QWidget* AnOwnerControl, QWidget* AlignmentControl, const QString& Filter);
    // The entries Filter lets through, in order (all for an empty one).
    QStringList Filtered(const QString& Filter) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fill(const QString& Filter);
    void RollDownFilled(QWidget* AnOwnerControl, QWidget* AlignmentControl);

    QListWidget* FListBox;
    QStringList FStrings;
    int FExtraWidth = 0;
};
