/*
 * Keeps the open document windows in one list and passes a change of the active one on to the main
 * or floating window that holds it. The list order can be matched to the dock zones by walking the
 * zone tree. Layouts are written and read through a zone streamer that knows panels by document
 * name, so the documents must already be in the list with their dock panels before a layout is
 * loaded.
 */
#include "documents/childformmanager.h"

#include "documents/childform.h"
#include "foundation/programerror.h"
#include "platform/docksite.h"
#include "shell/floatingwindows.h"
#include "shell/larkwell.h"

#include <QFile>

namespace {
TChildFormManager TheList;
} // namespace

TChildFormManager* const ChildFormManager = &TheList;

// A control without a parent is its own top, so the result is null only for null.
QWidget* GetTopParent(QWidget* Control) {
    if (!Control)
        return nullptr;
    while (Control->parentWidget())
        Control = Control->parentWidget();
    return Control;
}

void TChildFormManager::SetActiveChild(TChildForm* Value) {
    FActiveChild = Value;
    TLarkwell* main = TLarkwell::MainForm();
    QWidget* top = GetTopParent(Value);
    // A null Value has no top and clears the main window's mark as well. A document in a floating
    // window leaves that mark as it was.
    if (main && (!top || top == main))
        main->ActiveChildOfForm = Value;
    // A document in a floating window is that window's active one.
    if (auto* floating = qobject_cast<TfmFloating*>(top)) {
        floating->ActiveChildOfForm = Value;
        floating->UpdateAppTitle();
    }
}

// Null and repeated windows are ignored, so a window has one index at most.
void TChildFormManager::AddForm(TChildForm* Form) {
    if (Form && !FChildren.contains(Form))
        FChildren.append(Form);
}

// Form is only compared, never used, so the call also works while the window is being destroyed.
void TChildFormManager::CloseForm(TChildForm* Form) {
    FChildren.removeOne(Form);
    if (FActiveChild == Form)
        FActiveChild = nullptr;
    if (TLarkwell* main = TLarkwell::MainForm())
        if (main->ActiveChildOfForm == Form)
            main->ActiveChildOfForm = nullptr;
}

int TChildFormManager::IndexOfForm(const TChildForm* Form) const {
    if (!Form)
        return -1;
    // The list holds non-const pointers; the cast serves the search alone and changes nothing in
    // the window.
    return int(FChildren.indexOf(const_cast<TChildForm*>(Form)));
}

QWidget* TChildFormManager::GetDocumentTopForm(TChildForm* Value) const {
    QWidget* top = GetTopParent(Value);
    if (!top)
        return nullptr;
    // Any other top gives null, such as a document without a parent, which is its own top.
    if (top == TLarkwell::MainForm() || top->inherits("TfmFloating"))
        return top;
    return nullptr;
}

TChildForm* TChildFormManager::GetWindowByHandle(const QWidget* H) const {
    for (TChildForm* f : FChildren)
        if (f == H)
            return f;
    return nullptr;
}

// Goes depth first through the children in their order. Panels that hold something other than a
// document add nothing.
void TChildFormManager::ListFormsByTabOrder(QList<TChildForm*>& List, TDockZone* Zone) const {
    if (!Zone)
        return;
    switch (Zone->Kind()) {
    case zkPanel:
        if (TDockPanel* panel = Zone->Panel())
            if (auto* form = qobject_cast<TChildForm*>(panel->Client()))
                List.append(form);
        break;
    case zkTabs:
    case zkHorz:
    case zkVert:
        for (int i = 0; i < Zone->ChildCount(); ++i)
            ListFormsByTabOrder(List, Zone->Child(i));
        break;
    }
}

void TChildFormManager::OrderByTabOrder() {
    TLarkwell* main = TLarkwell::MainForm();
    if (!main || !main->DockSite())
        return;
    QList<TChildForm*> visual;
    ListFormsByTabOrder(visual, main->DockSite()->RootZone());
    // The first i entries are already in visual order. With the list A B C and the visual order C
    // A, the swaps give C B A, then C A B. Documents outside these zones end up behind the others
    // and may change places among themselves.
    int i = 0;
    for (TChildForm* f : std::as_const(visual)) {
        const int at = int(FChildren.indexOf(f));
        if (at < 0)
            continue;
        FChildren.swapItemsAt(i, at);
        ++i;
    }
}

// ---- document zones
// ------------------------------------------------------------------------------

namespace {
// A document panel's id is its document's name; other panels have none.
TDockZoneStreamer DocumentLayoutWriter() {
    TDockZoneStreamer streamer;
    streamer.PanelId = [](TDockPanel* Panel) {
        // An empty id marks a panel as having none.
        if (Panel->ClientKind() != dkDocument)
            return QString();
        auto* form = qobject_cast<TChildForm*>(Panel->Client());
        return form ? form->FName : QString();
    };
    return streamer;
}
} // namespace

void TChildFormManager::SaveDocumentLayout(QIODevice& Stream, TDockZone* Zone) const {
    DocumentLayoutWriter().SaveToStream(Stream, Zone);
}

void TChildFormManager::SaveDocumentLayoutFile(const QString& FileName, TDockZone* Zone,
                                               bool Private) const {
    DocumentLayoutWriter().SaveToFile(FileName, Zone, Private);
}

void TChildFormManager::LoadDocumentLayout(QIODevice& Stream, TDockZone* Zone, TDockSite* Site) {
    if (!Site || !Zone)
        return;
    // Asks for one byte more than allowed, which shows that the data is too large without reading
    // all of it.
    const QByteArray xml = Stream.read(TDockZoneStreamer::MaxFileSize + 1);
    if (xml.size() > TDockZoneStreamer::MaxFileSize)
        throw EProgramError(QStringLiteral("The document layout is too large."));
    // Starts with every document panel of the site. The lookup below takes out those the layout
    // names, and the rest are docked at the end.
    QList<TDockPanel*> pending;
    for (TDockPanel* panel : Site->Panels())
        if (panel->ClientKind() == dkDocument)
            pending << panel;
    TDockZoneStreamer streamer;
    streamer.PanelForId = [this, &pending](const QString& Id) -> TDockPanel* {
        // When two documents share a name, the first in the list that has a panel is taken.
        for (TChildForm* form : std::as_const(FChildren)) {
            TDockPanel* panel = form->DockPanel();
            if (!panel || form->FName != Id)
                continue;
            pending.removeOne(panel);
            return panel;
        }
        return nullptr;
    };
    Site->BeginUpdate();
    try {
        streamer.LoadZoneList(xml, Zone);
    } catch (...) {
        // Ends the update on the way out too, as the site would otherwise stay in it after a bad
        // file.
        Site->EndUpdate();
        throw;
    }
    // Documents the list does not name join the end of the second zone.
    if ((Zone->Kind() == zkHorz || Zone->Kind() == zkVert) && Zone->ChildCount() > 1) {
        for (TDockPanel* panel : std::as_const(pending)) {
            if (!panel)
                continue;
            if (panel->Zone())
                Site->UndockPanel(panel);
            Site->DockPanel(panel, Zone->Child(1), dsClient);
        }
    }
    // The zones take their stored sizes as they are read; docking the others as tabs does not
    // change them.
    Site->EndUpdate();
}

void TChildFormManager::LoadDocumentLayoutFile(const QString& FileName, TDockZone* Zone,
                                               TDockSite* Site) {
    QFile file(FileName);
    // Raised before any panel is touched, so the present layout stays as it is.
    if (!file.open(QIODevice::ReadOnly))
        throw EProgramError(QStringLiteral("File %1 could not be opened.").arg(FileName));
    LoadDocumentLayout(file, Zone, Site);
}
