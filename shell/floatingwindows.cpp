/*
 * Keeps dragged-out document tabs in windows of their own and keeps track of the active document
 * in each window. A drag that ends outside a site arrives at FloatPanel, which picks an empty
 * hidden window from the shared list or adds one, places it on the screen and docks the panel
 * there. Changes of a window's site come back through SiteChanged, which hides an emptied window
 * and has the active documents of all windows checked again. The windows stay in the list until
 * FreeFloatingForms clears it, which is what makes their reuse possible.
 */
#include "shell/floatingwindows.h"

#include "platform/docksite.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>
#include <vector>

std::function<void(TDockSite*)> TfmFloating::OnLayoutChanged;

namespace {
// The list owns the windows through pointers, so a window's address stays the same when the vector
// grows. It is created on first use.
std::vector<std::unique_ptr<TfmFloating>>& Forms() {
    static std::vector<std::unique_ptr<TfmFloating>> forms;
    return forms;
}

// Climbs to the window that holds W: a window returns itself, null returns null.
// UpdateActiveDocumentsOfWindows uses it to see whether a document still lies in the window that
// names it.
QWidget* TopOf(QWidget* W) {
    while (W && W->parentWidget() && !W->isWindow())
        W = W->parentWidget();
    return W;
}
} // namespace

TfmFloating::TfmFloating(QWidget* Owner) : QWidget(Owner, Qt::Window) {
    setObjectName(QStringLiteral("fmFloating"));
    setWindowTitle(AppTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FSite = new TDockSite(this);
    FSite->setObjectName(QStringLiteral("FloatDockSite"));
    layout->addWidget(FSite);
    // Tool panels have their own way of floating: only documents come here.
    FSite->OnDockQuery = [](TDockPanel* Panel, TDockZone*, TDockSide) {
        return Panel->ClientKind() == dkDocument;
    };
    FSite->OnLayoutChanged = [this] { SiteChanged(); };
    FSite->OnDragOutside = [this](TDockPanel* Panel, QPoint GlobalPos) {
        // The only tab of this window: the window itself moves.
        if (FSite->Panels().size() == 1) {
            move(GlobalPos);
            return;
        }
        // The new window takes this one's size, with its top left corner where the tab was let go.
        FloatPanel(Panel, QRect(GlobalPos, size()));
    };
}

void TfmFloating::SiteChanged() {
    // Listeners are told first, while an emptied window is still shown.
    if (OnLayoutChanged)
        OnLayoutChanged(FSite);
    // A window whose last tab went is hidden, to be used again; the main window's document in
    // front becomes the active one.
    if (FSite->Panels().isEmpty() && isVisible()) {
        hide();
        if (TLarkwell* main = TLarkwell::MainForm(); main && main->DockSite()) {
            for (TDockPanel* p : main->DockSite()->Panels()) {
                if (p->ClientKind() == dkDocument && p->IsSelectedTab()) {
                    main->DockSite()->SetActivePanel(p);
                    break;
                }
            }
        }
    }
    // Comes last, after hiding and after the main window's choice, so that a document which left
    // this site is no longer kept as this window's active one.
    UpdateActiveDocumentsOfWindows();
}

void TfmFloating::UpdateAppTitle() {
    QWidget* active = ActiveChildOfForm.data();
    setWindowTitle(active && !active->windowTitle().isEmpty()
                       ? AppTitle + QStringLiteral(" - [") + active->windowTitle() +
                             QLatin1Char(']')
                       : AppTitle);
}

void TfmFloating::closeEvent(QCloseEvent* Event) {
    // The documents close from the last to the first; one that stays open keeps the window.
    const QList<TDockPanel*> panels = FSite->Panels();
    // Runs over a copy of the panel list, so panels that leave the site while closing do not shift
    // the index. Documents closed before a refusal stay closed.
    for (qsizetype i = panels.size() - 1; i >= 0; --i) {
        if (!panels[i]->ClosePanel()) {
            Event->ignore();
            return;
        }
    }
    Event->accept();
}

TfmFloating* TfmFloating::FloatPanel(TDockPanel* Panel, const QRect& Bounds) {
    if (!Panel || Panel->ClientKind() != dkDocument)
        return nullptr;
    TfmFloating* form = nullptr;
    for (const auto& f : Forms()) {
        // Both tests are needed: a window in use is visible, and a window that still holds panels
        // must not receive a stranger's tab.
        if (!f->isVisible() && f->FSite->Panels().isEmpty()) {
            form = f.get();
            break;
        }
    }
    if (!form) {
        // A window of its own with its own taskbar button, freed with the program.
        Forms().push_back(std::make_unique<TfmFloating>(nullptr));
        form = Forms().back().get();
    }
    // Where the tab was let go, whole on the screen it was let go on.
    QRect r = KeptOnScreen(Bounds.isEmpty() ? QRect(Bounds.topLeft(), QSize(640, 480)) : Bounds);
    if (const QScreen* screen = QGuiApplication::screenAt(r.topLeft())) {
        const QRect area = screen->availableGeometry();
        // The size is cut to the screen first, so that the moves below cannot push the left or top
        // edge out. With an area ending at x = 1919, a window 640 wide let go at x = 1500 would
        // end at 2139 and is moved to start at 1280.
        r.setSize(r.size().boundedTo(area.size()));
        r.moveRight(std::min(r.right(), area.right()));
        r.moveBottom(std::min(r.bottom(), area.bottom()));
    }
    form->setGeometry(r);
    form->show();
    form->FSite->DockPanel(Panel, nullptr, dsClient);
    Panel->ShowPanel();
    form->FSite->SetActivePanel(Panel);
    UpdateActiveDocumentsOfWindows();
    return form;
}

QList<TfmFloating*> TfmFloating::FloatingForms() {
    QList<TfmFloating*> list;
    for (const auto& f : Forms())
        list.append(f.get());
    return list;
}

void TfmFloating::FreeFloatingForms() {
    // Destroys the windows, so pointers obtained from FloatingForms or FloatPanel must not be used
    // afterwards.
    Forms().clear();
}

QWidget* GetSelectedDocumentOfSite(TDockSite* Site) {
    if (!Site)
        return nullptr;
    for (TDockPanel* p : Site->Panels()) {
        if (p->ClientKind() == dkDocument && p->IsSelectedTab() && p->Client())
            return p->Client();
    }
    return nullptr;
}

void UpdateActiveDocumentsOfWindows() {
    if (TLarkwell* main = TLarkwell::MainForm()) {
        // A document that still lies in the main window is kept even when another tab is selected;
        // only a missing or departed one is replaced, and the title is renewed only then.
        if (!main->ActiveChildOfForm || TopOf(main->ActiveChildOfForm) != main) {
            main->ActiveChildOfForm = GetSelectedDocumentOfSite(main->DockSite());
            main->UpdateAppTitle();
        }
    }
    for (TfmFloating* f : TfmFloating::FloatingForms()) {
        if (!f->ActiveChildOfForm || TopOf(f->ActiveChildOfForm) != f) {
            f->ActiveChildOfForm = GetSelectedDocumentOfSite(f->FloatDockSite());
            f->UpdateAppTitle();
        }
    }
}

void ApplyTabCloseButtons(TDockSite* Site) {
    if (!Site)
        return;
    for (TDockPanel* p : Site->Panels()) {
        if (p->ClientKind() == dkDocument)
            p->SetCloseButton(AppSettings.ShowTabClose);
    }
}

void ApplyTabCloseButtonsEverywhere() {
    if (TLarkwell* main = TLarkwell::MainForm())
        ApplyTabCloseButtons(main->DockSite());
    for (TfmFloating* f : TfmFloating::FloatingForms()) {
        if (f->isVisible())
            ApplyTabCloseButtons(f->FloatDockSite());
    }
}
