#include "editor/view/easypopup.h"

#include "editor/model/easyutils.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easykeymap.h"
#include "editor/view/easypopupstylehooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>

#include <algorithm>

namespace {
TEasyPopup* Current = nullptr;
std::vector<std::unique_ptr<TPopupHook>>* Hooks = nullptr;

QWidget* OwnerForm(const QWidget* Control) {
    return Control ? Control->window() : nullptr;
}
} // namespace

// ---- hooks ------------------------------------------------------------------------------------

TPopupHook::TPopupHook(QWidget* AForm) : FForm(AForm) {
    if (AForm)
        AForm->installEventFilter(this);
}

TPopupHook::~TPopupHook() {
    if (FForm)
        FForm->removeEventFilter(this);
}

void TPopupHook::ShowPopups(bool Show) {
    for (TEasyPopup* p : FPopups)
        if (!p->IsClosing())
            p->setVisible(Show);
}

bool TPopupHook::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FForm)
        return false;
    switch (Event->type()) {
    case QEvent::WindowDeactivate: {
        // The user turned to another window: the popups close as a drop-down does. A popup
        // that took the activation itself is no other window, and a window going out of sight
        // (minimised, hidden) only hides them: which it was is known once the event loop
        // comes back.
        const QWidget* active = QApplication::activeWindow();
        if (std::find(FPopups.begin(), FPopups.end(), active) != FPopups.end())
            break;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!FForm || !FForm->isVisible() || FForm->isMinimized() ||
                    FForm->isActiveWindow())
                    return;
                const std::vector<TEasyPopup*> popups = FPopups;
                for (TEasyPopup* p : popups)
                    if (p == CurrentPopup())
                        p->Close(false, false);
            },
            Qt::QueuedConnection);
        break;
    }
    case QEvent::WindowActivate:
        for (TEasyPopup* p : FPopups)
            if (!p->IsClosing() && p->isHidden())
                p->show();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        ShowPopups(FForm->isVisible() && !FForm->isMinimized());
        break;
    default:
        break;
    }
    return false;
}

TPopupHook* TPopupHooks::HookPopupWindow(TEasyPopup* PopupWindow) {
    QWidget* form = OwnerForm(PopupWindow->PopupControl());
    if (!form || form == PopupWindow)
        return nullptr;
    if (!Hooks)
        Hooks = new std::vector<std::unique_ptr<TPopupHook>>();
    TPopupHook* hook = nullptr;
    for (auto& h : *Hooks)
        if (h->Form() == form)
            hook = h.get();
    if (!hook) {
        Hooks->push_back(std::make_unique<TPopupHook>(form));
        hook = Hooks->back().get();
    }
    auto& list = hook->Popups();
    if (std::find(list.begin(), list.end(), PopupWindow) == list.end())
        list.push_back(PopupWindow);
    return hook;
}

void TPopupHooks::UnhookPopupWindow(TEasyPopup* PopupWindow) {
    if (!Hooks)
        return;
    for (auto it = Hooks->begin(); it != Hooks->end();) {
        auto& list = (*it)->Popups();
        list.erase(std::remove(list.begin(), list.end(), PopupWindow), list.end());
        if (list.empty())
            it = Hooks->erase(it);
        else
            ++it;
    }
    if (Hooks->empty()) {
        delete Hooks;
        Hooks = nullptr;
    }
}

int TPopupHooks::Count() {
    return Hooks ? int(Hooks->size()) : 0;
}

// ---- the popup --------------------------------------------------------------------------------

TEasyPopup::TEasyPopup(QWidget* AOwner)
    // A tool-tip window gets no keyboard and no activation on X11: the editor keeps the focus
    // and its caret while the list is open.
    : QWidget(AOwner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QRect client(0, 0, 100, 100);
    if (TEasyEditStyleHook().WMNCCalcSize(client, true))
        FMargin = TEasyEditStyleHook::FrameWidth;
    else
        FMargin = 1;
    setContentsMargins(FMargin, FMargin, FMargin, FMargin);
    hide();
}

TEasyPopup::~TEasyPopup() {
    qApp->removeEventFilter(this);
    GiveBack();
    if (Current == this) {
        Current = nullptr;
    }
}

void TEasyPopup::GiveBack() {
    // A control whose owner went meanwhile goes with the popup.
    if (auto* list = qobject_cast<TEasyListBox*>(FPopupControl.data()); list && FOldParent) {
        list->setVisible(FOldVisible);
        list->setParent(FOldParent);
        list->setGeometry(FOldRect);
        list->setVisible(FOldVisible);
        list->OnDblClick = FOldDblClick;
        if (FHandleClick)
            list->OnMouseUp = FOldMouseUp;
    }
    SetPopupControl(nullptr);
    // The editor keeps the focus while the list is open; it gets it back only when another
    // popup took over meanwhile.
    if (Current && FOldParent && FOldParent->isVisible())
        FOldParent->setFocus();
}

void TEasyPopup::SetPopupControl(QWidget* Value) {
    if (Value == FPopupControl)
        return;
    if (FPopupControl)
        TPopupHooks::UnhookPopupWindow(this);
    FHook = nullptr;
    FPopupControl = Value;
    if (Value)
        FHook = TPopupHooks::HookPopupWindow(this);
}

void TEasyPopup::SetClientSize(int Width, int Height) {
    resize(std::max(1, Width) + 2 * FMargin, std::max(1, Height) + 2 * FMargin);
}

QSize TEasyPopup::ClientSize() const {
    return size() - QSize(2 * FMargin, 2 * FMargin);
}

QRect TEasyPopup::ClientRectOnScreen() const {
    return geometry().adjusted(FMargin, FMargin, -FMargin, -FMargin);
}

void TEasyPopup::PopupAt(int X, int Y) {
    FOriginalPopupPos = QPoint(X, Y);
    move(X, Y);
    show();
    raise();
}

void TEasyPopup::SetPopupDirectionUp() {
    const QPoint at = FOriginalPopupPos;
    PopupAt(at.x(), at.y() - height() - FLineHeight);
    FOriginalPopupPos = at;
}

void TEasyPopup::Close(bool Accept, bool FreeNow) {
    if (Current == nullptr || FIsClosing)
        return;
    FIsClosing = true;
    FAccepted = Accept;
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber->window() == this)
        grabber->releaseMouse();
    qApp->removeEventFilter(this);
    if (FCallBack)
        FCallBack(FPopupControl, Accept);
    if (!FreeNow)
        deleteLater();
    if (Current == this)
        Current = nullptr;
    if (FreeNow)
        delete this;
}

bool TEasyPopup::KeyDown(quint16 Key, int Shift) {
    if ((Key != vkReturn && Key != vkEscape) || (Shift & (ssShiftFlag | ssAltFlag | ssCtrlFlag)))
        return false;
    Close(Key == vkReturn, false);
    return true;
}

bool TEasyPopup::DialogKey(quint16 Key) {
    if (Key != vkTab && Key != vkEscape)
        return false;
    Close(Key == vkTab, false);
    return true;
}

void TEasyPopup::keyPressEvent(QKeyEvent* Event) {
    const TEasyKeyStroke k = EasyKeyStroke(*Event);
    if (KeyDown(k.Key, k.Shift) || DialogKey(k.Key)) {
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TEasyPopup::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FMargin > 1) {
        p.setPen(pal.color(QPalette::Button));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TEasyPopup::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The lent control fills the client area.
    if (FPopupControl && FPopupControl->parentWidget() == this)
        FPopupControl->setGeometry(QRect(QPoint(FMargin, FMargin), ClientSize()));
    if (FGrip) {
        FGrip->move(width() - FGrip->width() - FMargin, height() - FGrip->height() - FMargin);
        FGrip->raise();
    }
}

void TEasyPopup::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // A sizeable popup that goes out of sight is done with.
    if (FSizeable && !FIsClosing && Current == this &&
        !(FHook && FHook->Form() && FHook->Form()->isMinimized()))
        Close(false, false);
}

bool TEasyPopup::eventFilter(QObject* Watched, QEvent* Event) {
    // A click anywhere outside the popup ends it, as a click would take the activation from
    // a drop-down.
    if (Event->type() == QEvent::MouseButtonPress && !FIsClosing) {
        auto* w = qobject_cast<QWidget*>(Watched);
        if (w && w->window() != this)
            Close(false, false);
    } else if (Event->type() == QEvent::ApplicationDeactivate && !FIsClosing) {
        Close(false, false);
    } else if (Event->type() == QEvent::WindowBlocked && !FIsClosing && FHook && FHook->Form()) {
        // A modal window came up over the editor's (a failed save's message): a tool-tip window
        // stays in front of it and would hide half of it, while the keys go to the message.
        // Whether the window manager moved the activation to it first does not matter.
        QWidget* form = FHook->Form();
        if (Watched == form || Watched == form->windowHandle())
            Close(false, false);
    }
    return false;
}

void ShowPopup(TEasyListBox* AControl, QWidget* AOwner, int X, TEasyPopupEvent ACallBack,
               int ALineHeight, bool ACloseOnClick, bool ASizeable, int Y) {
    if (Current || !AControl)
        return;
    // A closed popup still waiting to be freed gives its control back first.
    if (auto* old = qobject_cast<TEasyPopup*>(AControl->parentWidget()))
        delete old;
    // A window of its own, not a child of the editor's window: it may outlive the editor by
    // the turn of the event loop its deferred freeing waits for. It stays in front of that
    // window all the same.
    auto* popup = new TEasyPopup();
    if (QWidget* form = OwnerForm(AOwner)) {
        popup->winId();
        if (QWindow* w = popup->windowHandle(); w && form->windowHandle())
            w->setTransientParent(form->windowHandle());
    }
    Current = popup;
    popup->FCallBack = std::move(ACallBack);
    popup->FLineHeight = ALineHeight;
    popup->FSizeable = ASizeable;
    popup->FOldParent = AControl->parentWidget();
    popup->FOldVisible = AControl->isVisible();
    popup->FOldRect = AControl->geometry();
    popup->SetClientSize(AControl->width(), 0);
    popup->FOldDblClick = AControl->OnDblClick;
    popup->SetPopupControl(AControl);
    AControl->setParent(popup);
    AControl->setGeometry(QRect(QPoint(popup->FMargin, popup->FMargin), popup->ClientSize()));
    AControl->show();
    TEasyPopup* self = popup;
    AControl->OnDblClick = [self](TEasyListBox*) { self->Close(true, false); };
    popup->FHandleClick = ACloseOnClick;
    if (ACloseOnClick) {
        popup->FOldMouseUp = AControl->OnMouseUp;
        AControl->OnMouseUp = [self](TEasyListBox*, Qt::MouseButton Button) {
            if (Button == Qt::LeftButton)
                self->Close(true, false);
        };
    }
    if (ASizeable) {
        popup->FGrip = new QSizeGrip(popup);
        popup->FGrip->setFixedSize(12, 12);
        popup->FGrip->show();
    }
    qApp->installEventFilter(popup);
    const QPoint at = AOwner ? AOwner->mapToGlobal(QPoint(X, Y)) : QPoint(X, Y);
    popup->PopupAt(at.x(), at.y());
}

void ClosePopup(bool Accept) {
    if (Current)
        Current->Close(Accept, true);
}

TEasyPopup* CurrentPopup() {
    return Current;
}

bool BlockedByModalWindow(const QWidget* Widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!Widget || !modal)
        return false;
    const QWidget* window = Widget->window();
    // The modal window itself, and a window of its own, take answers.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal)
            return false;
    if (modal->windowModality() != Qt::WindowModal)
        return true;
    // A window-modal one blocks the windows it belongs to only.
    for (const QWidget* w = modal->parentWidget(); w; w = w->parentWidget())
        if (w->window() == window)
            return true;
    return false;
}
