#pragma once
// The document area as a whole: its zones kept across runs ("docs.xml") and after a crash
// ("layout.dat"), and the documents arranged in rows or columns.
#include <QByteArray>
#include <QString>

class TDockSite;

// Writes the area's zones when it is split into more than one row or column; otherwise the
// file is deleted, so that a later start keeps its single group. Errors are ignored.
void SaveDocumentZones(TDockSite* Site, const QString& FileName);
// Restores the zones of a file written by SaveDocumentZones onto the open documents and gives
// the active editor the focus; a missing or unreadable file changes nothing.
void LoadDocumentZones(TDockSite* Site, const QString& FileName);
// The recovery copy of the zones, read now and applied once the documents being restored are
// docked (after the current event); errors are ignored.
void LoadRecoveryLayoutDelayed(TDockSite* Site, const QString& FileName);
// The zones held in Xml (none when empty) applied to Site after the current event, once the
// documents being restored are docked; errors are ignored. Then a document is brought to the
// front and made the active one, as a click on its tab would (ActivateFrontDocument).
void LoadDocumentLayoutLater(TDockSite* Site, QByteArray Xml, const QString& Front = QString());
// Makes a document the active one, its tab in front, its size and caret in the status bar and
// its editor taking the keys: the document named Front when it is open, else the one in front
// of the area's active group. Restored documents open in the background, the first of them
// active while later ones and the restored zones come in front of it: without this the status
// bar speaks of one document while another is shown, and typed keys go nowhere.
void ActivateFrontDocument(TDockSite* Site, const QString& Front = QString());

// Puts the document tabs into Count rows (Rows) or columns, the active document in the last
// one, all of equal size. With fewer documents than Count as many as there are; with a single
// document an important status message and a beep, and nothing changes (false).
bool ArrangeDocumentTabs(TDockSite* Site, bool Rows, int Count);
