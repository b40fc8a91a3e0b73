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
// The zones held in Xml applied to Site after the current event, once the documents being
// restored are docked; errors are ignored.
void LoadDocumentLayoutLater(TDockSite* Site, QByteArray Xml);

// Puts the document tabs into Count rows (Rows) or columns, the active document in the last
// one, all of equal size. With fewer documents than Count as many as there are; with a single
// document an important status message and a beep, and nothing changes (false).
bool ArrangeDocumentTabs(TDockSite* Site, bool Rows, int Count);
