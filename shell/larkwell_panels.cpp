// The main window's share of the tool panels: the layout read as the window is first shown, the
// loading state ended then, the files written as it closes.
#include "shell/larkwell.h"

#include "platform/docksite.h"
#include "shell/appfolders.h"
#include "shell/floatingwindows.h"
#include "shell/globalsettings.h"
#include "shell/splashwindow.h"
#include "shell/toolpanels.h"

#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {
QString LayoutFile(const char* Name) {
    return LayoutsFolder() + QString::fromLatin1(Name);
}
} // namespace

void TLarkwell::CreateToolPanels() {
    // The panels are made closed and loading until the first show: showing one only marks it.
    FToolPanels = new TToolPanels(this);
    // Without a document nothing takes the focus: the document area itself holding it would keep
    // it from the first document's editor.
    FToolPanels->OnFocusEditor = [this] {
        if (QWidget* active = ActiveChildOfForm.data())
            active->setFocus();
    };
    // A document tab let go outside every dock site floats in a window of its own.
    FDockSite->OnDragOutside = [](TDockPanel* Panel, QPoint GlobalPos) {
        TfmFloating::FloatPanel(Panel, QRect(GlobalPos, QSize(640, 480)));
    };
}

void TLarkwell::LoadToolPanelLayout() {
    if (!FToolPanels || LayoutsFolder().isEmpty())
        return;
    // The stored layout as it was, Hide Panels included: the hidden panels' list goes with it.
    const bool hidePanels = AppSettings.HidePanels;
    const QString layout = LayoutFile("Default.lmd");
    if (FFirstWindow && !QFileInfo::exists(layout)) {
        // The first window shows where the work goes: the files of a folder or project and
        // the outline of the document in front. Later runs keep what the person left.
        FToolPanels->ShowDockPanel(QStringLiteral("dockPanelCodeExplorer"), false);
        FToolPanels->ShowDockPanel(QStringLiteral("dockPanelFileExplorer"), false);
        return;
    }
    FToolPanels->LoadLayoutFromFile(layout);
    AppSettings.HidePanels = hidePanels;
    if (hidePanels)
        FToolPanels->LoadHiddenPanels(LayoutFile("HiddenPanels.ini"));
}

void TLarkwell::ToolPanelsShown() {
    if (!FToolPanels)
        return;
    // The last run's documents are open now: their zones come back once they are docked.
    if (FOpenedLastFiles && OnLoadDocumentZones && !LayoutsFolder().isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (OnLoadDocumentZones)
                OnLoadDocumentZones(LayoutFile("docs.xml"));
        });
    FToolPanels->CloseSearchPanel();
    FToolPanels->FlagDocksLoading = false;
    // The first window's File Explorer is the tab in front of the Code Explorer it shares a
    // place with.
    if (FFirstWindow && FToolPanels->IsPanelOpen(QStringLiteral("dockPanelFileExplorer")))
        if (QDockWidget* dock = FToolPanels->Panel(QStringLiteral("dockPanelFileExplorer")))
            dock->raise();
    HideSplash();
    // The commands hear of the panels the layout opened.
    if (FToolPanels->OnPanelVisibilityChanged) {
        for (const auto& info : TToolPanels::PanelInfos()) {
            if (!info.Action.isEmpty())
                FToolPanels->OnPanelVisibilityChanged(info.Action,
                                                      FToolPanels->IsPanelOpen(info.Name));
        }
        FToolPanels->OnPanelVisibilityChanged(QStringLiteral("ActHidePanels"),
                                              AppSettings.HidePanels);
    }
    // The editor, not the first control of the window, takes the keys.
    if (FToolPanels->OnFocusEditor)
        FToolPanels->OnFocusEditor();
}

void TLarkwell::SaveToolPanels() {
    if (!FToolPanels || LayoutsFolder().isEmpty() || ImportRun)
        return;
    if (!FToolPanels->SaveLayoutToFile(LayoutFile("Default.lmd")))
        qWarning("The dock layout could not be saved.");
}

void TLarkwell::SaveHiddenToolPanels() {
    if (!FToolPanels)
        return;
    // The commands may be gone by now.
    FToolPanels->OnPanelVisibilityChanged = nullptr;
    if (!LayoutsFolder().isEmpty() && !ImportRun)
        FToolPanels->SaveHiddenPanels(LayoutFile("HiddenPanels.ini"));
}
