#pragma once
// File lists: text files naming open documents, one per line. The user saves and opens them as
// ".flist" files; the crash-recovery pass keeps one ("tabs.dat") in the recovery folder, where
// untitled documents are listed too, as their mask, ";" and their caption ("*.php;Untitled1.php"),
// and come back from their recovery copies.
//
// Lists are written in UTF-8 without a byte-order mark, lines ended by CR LF. Reading takes a
// byte-order mark when there is one, else UTF-8, else the legacy code page, so lists written
// elsewhere open too.
#include <QString>

#include <vector>

// Writes the documents of the document list, in its order, to FileName, replacing it; its
// folder is made first. A document shown in several windows is listed once. Untitled documents
// are listed only WithUntitled. A Private list (the recovery list, which names the user's
// files and unsaved documents) is written with mode 0600 and its folder made by the caller.
// Throws ETextFileError when the file cannot be written (the old file then stays as it was).
void SaveFileList(const QString& FileName, bool WithUntitled, bool Private = false);

// Opens, in the background, every document a list names that exists (a local file) or is a
// remote name; other lines are passed over without a message, and an unreadable list opens
// nothing. WithUntitled (a recovery list): an entry with a recovery copy comes back from the
// copy (RestoreRecoveredDocument) under its name and caption, other untitled entries are
// passed over. A copy is taken only when it lies in the recovery folder itself (not through a
// link to somewhere else).
void LoadFileList(const QString& FileName, bool WithUntitled);

// One entry of a recovery list: the document's name and caption, and its recovery copy (empty
// when it has none, or none LoadFileList would take).
struct TRecoveryListEntry {
    QString Name;
    QString Caption;
    QString Copy;
};
// The entries of the recovery list FileName, in its order; none when it cannot be read.
std::vector<TRecoveryListEntry> ReadRecoveryList(const QString& FileName);

// Opens a recovery copy as a modified document named Name with the caption Caption, in the
// background. The copy is read as a file is opened (its encoding, line breaks and final break
// kept, so the document saves to the copy's bytes; an unreadable one is reported and nothing
// opens) and stays where it is. The document of a local file starts with the age of the file
// the copy was based on (RecoveredFileAge), so that a change made while the editor was down is
// asked about.
void RestoreRecoveredDocument(const QString& RecoveryFile, const QString& Name,
                              const QString& Caption);
