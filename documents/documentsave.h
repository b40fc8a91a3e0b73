#pragma once
// Saving and closing documents: the save of the active and of every modified document, the
// changed-on-disk test, and the flags the close commands and the shut-down share.
#include <QString>

// The program is shutting down; cleared again when a document refuses to close.
extern bool FlagAppClosing;
// Close All or Close Other runs.
extern bool FlagClosingMany;
// "No to All" was answered: the remaining documents close without a question.
extern bool FlagNoToAll;

void SaveActiveDocument();
void SaveAllDocuments();
// True when FileName (a local, titled file) is a file on disk now with another age than Age (0:
// there was none) and the setting asks for the check (or Force).
bool IsFileChangedOnDisk(const QString& FileName, qint64 Age, bool Force);
// Every document closes, the last first; false when one stayed open (the shut-down then
// stops).
bool CloseAllDocuments();
