/*
 * Moves the arrangement of document panels between a dock site and its saved XML, and regroups the
 * panels on request. Reading and writing belong to ChildFormManager; a std::exception it throws
 * ends here as a warning and does not reach the caller. Recovery runs in two steps: the bytes are
 * read at once, then a zero timer applies them and ActivateFrontDocument picks the document to
 * show.
 */
#include "documents/documentarea.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "platform/docksite.h"
#include "shell/statustexts.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {
void FocusActiveEditor() {
    if (TChildForm* f = ChildFormManager->ActiveChild(); f && f->Editor() && f->isVisible())
        f->Editor()->setFocus();
}
} // namespace

void SaveDocumentZones(TDockSite* Site, const QString& FileName) {
    if (!Site)
        return;
    TDockZone* space = Site->SpaceZone();
    if ((space->Kind() == zkHorz || space->Kind() == zkVert) && space->ChildCount() > 1) {
        try {
            ChildFormManager->SaveDocumentLayoutFile(FileName, space);
        } catch (const std::exception& e) {
            qWarning("The document zones could not be saved: %s", e.what());
        }
    } else {
        QFile::remove(FileName);
    }
}

void LoadDocumentZones(TDockSite* Site, const QString& FileName) {
    if (!Site || !QFileInfo(FileName).isFile())
        return;
    try {
        ChildFormManager->LoadDocumentLayoutFile(FileName, Site->SpaceZone(), Site);
    } catch (const std::exception& e) {
        qWarning("The document zones could not be restored: %s", e.what());
    }
    // Reached after a failed load too, so the focus is set whether or not the zones came back.
    FocusActiveEditor();
}

void LoadDocumentLayoutLater(TDockSite* Site, QByteArray Xml, const QString& Front) {
    if (!Site)
        return;
    // The call runs after this function has returned, so the lambda holds its own copies of the
    // XML and the name. Site is also the timer's context object, which drops the call if the site
    // is destroyed first.
    QTimer::singleShot(0, Site, [site = QPointer<TDockSite>(Site), xml = std::move(Xml), Front] {
        if (!site)
            return;
        if (!xml.isEmpty()) {
            QBuffer buffer;
            buffer.setData(xml);
            buffer.open(QIODevice::ReadOnly);
            try {
                ChildFormManager->LoadDocumentLayout(buffer, site->SpaceZone(), site);
            } catch (const std::exception& e) {
                qWarning("The recovered document zones could not be restored: %s", e.what());
            }
        }
        // Stands outside the check for empty XML and the try block, so a front document is chosen
        // even when there were no zones or they failed to load.
        ActivateFrontDocument(site, Front);
    });
}

void ActivateFrontDocument(TDockSite* Site, const QString& Front) {
    if (!Site)
        return;
    // The candidates are tried in order: the named document, the client of the site's active
    // panel, then the manager's active child. A named document that is closed, undocked or docked
    // in another site is passed over, and the cast gives null for a panel whose client is no
    // TChildForm.
    TChildForm* form = Front.isEmpty() ? nullptr : FindDocumentByFileName(Front);
    if (!form || form->FlagClosed || form->DockPanel() == nullptr ||
        form->DockPanel()->Site() != Site) {
        TDockPanel* panel = Site->ActivePanel();
        form = panel ? qobject_cast<TChildForm*>(panel->Client()) : nullptr;
    }
    if (!form || form->FlagClosed)
        form = ChildFormManager->ActiveChild();
    if (!form || form->FlagClosed || !form->DockPanel())
        return;
    TDockPanel* panel = form->DockPanel();
    panel->ShowPanel();
    Site->SetActivePanel(panel);
    form->FormActivate();
    // The question asked before the restore had the keyboard: the window takes it back, and
    // its editor has it.
    if (QWidget* window = Site->window(); window && window->isVisible())
        window->activateWindow();
    if (form->isVisible())
        form->Editor()->setFocus();
}

void LoadRecoveryLayoutDelayed(TDockSite* Site, const QString& FileName) {
    QFile file(FileName);
    if (!Site || !QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    // One byte past the limit tells the reader the file is too large.
    LoadDocumentLayoutLater(Site, file.read(TDockZoneStreamer::MaxFileSize + 1));
}

bool ArrangeDocumentTabs(TDockSite* Site, bool Rows, int Count) {
    if (!Site)
        return false;
    QList<TDockPanel*> documents;
    for (TDockPanel* p : Site->Panels()) {
        if (p->ClientKind() == dkDocument)
            documents.append(p);
    }
    if (documents.size() < 2) {
        SetStatusText(QStringLiteral("Layout options can be only used if multiple tabs are open."),
                      true);
        QApplication::beep();
        return false;
    }
    // At least two documents are certain here, which keeps the lower bound of clamp from exceeding
    // the upper one. With three documents a Count of 5 becomes 3, and a Count of 1 becomes 2.
    Count = std::clamp(Count, 2, int(documents.size()));
    TDockPanel* active = Site->ActivePanel();
    if (!documents.contains(active))
        active = documents.last();
    TDockZone* space = Site->SpaceZone();
    const TDockZoneKind target = Rows ? zkVert : zkHorz;
    // An area that already has this direction and number of groups keeps its documents where they
    // are; only the sizes are evened out below.
    if (space->Kind() != target || space->ChildCount() != Count) {
        // The active document leads the last row or column; the first others the ones before.
        QList<TDockPanel*> chosen;
        // With documents A, B, C and D, B active and Count 3, the loop takes A and stops, and B is
        // appended. All four are then docked into the space together, and A and B are split off in
        // that order, which leaves C and D as the first group and B as the last.
        for (TDockPanel* p : documents) {
            if (chosen.size() == Count - 2)
                break;
            if (p != active)
                chosen.append(p);
        }
        chosen.append(active);
        Site->BeginUpdate();
        for (TDockPanel* p : documents)
            Site->DockPanel(p, Site->SpaceZone(), dsClient);
        for (TDockPanel* p : chosen)
            Site->DockPanel(p, Site->SpaceZone(), Rows ? dsBottom : dsRight);
        Site->EndUpdate();
    }
    Site->EqualiseChildren(Site->SpaceZone());
    active->ShowPanel();
    Site->SetActivePanel(active);
    Site->EqualiseChildren(Site->SpaceZone());
    return true;
}
