#pragma once
// The one popup of the program: a borderless window that borrows a list box from an editor,
// shows it under the caret and gives it back when it closes. It never takes the focus, so the
// editor keeps its caret and routes the keys to the list while it is open. The editor's window
// is watched while the popup is open, so that the popup hides with it, comes back with it and
// closes when the user turns to another window.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QSizeGrip;
class TEasyListBox;
class TEasyPopup;

// Called once when the popup closes, with the lent control and how it was closed.
using TEasyPopupEvent = std::function<void(QWidget* Sender, bool Accept)>;

// Watches one editor window for the popups lent controls of it.
class TPopupHook : public QObject {
    Q_OBJECT
public:
    explicit TPopupHook(QWidget* AForm);
    ~TPopupHook() override;
    QWidget* Form() const { return FForm; }
    std::vector<TEasyPopup*>& Popups() { return FPopups; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowPopups(bool Show);
    QPointer<QWidget> FForm;
    std::vector<TEasyPopup*> FPopups;
};

// The hooks of the program, one per watched window.
class TPopupHooks {
public:
    // The hook of the window the popup's control belongs to, made when missing; null when the
    // control has no window.
    static TPopupHook* HookPopupWindow(TEasyPopup* PopupWindow);
    static void UnhookPopupWindow(TEasyPopup* PopupWindow);
    // The hooks alive (for the tests).
    static int Count();
};

class TEasyPopup : public QWidget {
    Q_OBJECT
public:
    explicit TEasyPopup(QWidget* AOwner = nullptr);
    ~TEasyPopup() override;

    QWidget* PopupControl() const { return FPopupControl; }
    void SetPopupControl(QWidget* Value);
    // Shows the popup at a screen point, its size kept.
    void PopupAt(int X, int Y);
    // Opens above the caret line instead of below it.
    void SetPopupDirectionUp();
    // Closes once: the callback runs, and the popup is freed at once (FreeNow) or when the
    // event loop comes back.
    void Close(bool Accept, bool FreeNow);
    bool Accepted() const { return FAccepted; }
    // The popup closes without calling back (its owner is going).
    void DropCallBack() { FCallBack = nullptr; }
    // The lent control's owner is going (perhaps with the windows round it, mid-way through
    // their freeing): the control is not given back to it and goes with the popup.
    void DropOwner() { FOldParent = nullptr; }
    bool IsClosing() const { return FIsClosing; }
    QPoint OriginalPopupPos() const { return FOriginalPopupPos; }
    // Enter and Esc without a shift key close it (accepted, not accepted); true when taken.
    bool KeyDown(quint16 Key, int Shift);
    // Tab accepts, Esc cancels; true when taken.
    bool DialogKey(quint16 Key);
    // The popup sets its client height; the window takes the frame round it.
    void SetClientSize(int Width, int Height);
    QSize ClientSize() const;
    QRect ClientRectOnScreen() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend void ShowPopup(TEasyListBox*, QWidget*, int, TEasyPopupEvent, int, bool, bool, int);
    void GiveBack();

    QPointer<QWidget> FPopupControl;
    TPopupHook* FHook = nullptr;
    QPointer<QWidget> FOldParent;
    bool FOldVisible = false;
    QRect FOldRect;
    std::function<void(TEasyListBox*)> FOldDblClick;
    std::function<void(TEasyListBox*, Qt::MouseButton)> FOldMouseUp;
    bool FHandleClick = false;
    TEasyPopupEvent FCallBack;
    bool FIsClosing = false;
    QPoint FOriginalPopupPos;
    int FLineHeight = 0;
    bool FAccepted = false;
    bool FSizeable = false;
    int FMargin = 0;
    QSizeGrip* FGrip = nullptr;
};

// Opens the popup with AControl at AOwner's client point (X, Y); nothing while a popup is
// open.
void ShowPopup(TEasyListBox* AControl, QWidget* AOwner, int X, TEasyPopupEvent ACallBack,
               int ALineHeight, bool ACloseOnClick, bool ASizeable, int Y);
// Closes the open popup, if any, and frees it at once.
void ClosePopup(bool Accept);
// The open popup; null when none.
TEasyPopup* CurrentPopup();
// Whether a modal window (a message, a dialog) waits for an answer over Widget's window: a
// popup of that window would stand in front of it. The popup open closes when one comes up.
bool BlockedByModalWindow(const QWidget* Widget);
