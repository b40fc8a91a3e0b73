#pragma once
// The reading of a document file's text for the editor, and where the crash-recovery copy of a
// document lives. The document service opens files through LoadDocumentText; the file lists and
// the recovery writer name their copies with GetRecoveryFileName.
//
// How a loaded text is held. LoadDocumentTextEx hands back the file's text with one CR LF
// appended. Put into the editor with TEasyStrings::SetText (where a final line break adds no
// line), that extra break makes the line list exactly the file's lines: "a\nb" gives the lines
// "a" and "b", while "a\nb\n" gives "a", "b" and an empty last line, so that a file ending in a
// line break shows the empty line after it. Whatever the file's breaks were, the editor then
// holds the line texts only, and the way back is the one the save takes: the lines joined by
// CR LF (TEasyStrings::Text) with exactly one trailing CR LF dropped and the breaks converted
// (ConvertLineBreaks), which gives "a\nb" and "a\nb\n" again. A caller that saves through the
// buffer's own writer (TEasyStrings::SaveToBytes) sets SetFinalLineBreak(false) after SetText:
// the empty last line already stands for the file's final break, and with a break after it as
// well every save would add an empty line to the file.
//
// So the loaded text is never compared with the editor's text as a string: the appended break
// would make every file look changed, and a file with other breaks than the "TextFormat"
// setting too. Callers that ask whether a window still holds what the file holds (the revert
// question of an open that finds the file already open) use SameDocumentText, which compares
// line by line, exactly, the way the editor holds the text.
#include "foundation/myunicode.h"

#include <QString>

class TEasyStrings;

// Reads a document file: the whole file, its encoding detected (a byte-order mark, valid UTF-8,
// a "<meta" charset of a small HTML file, else the legacy code page; the value passed in is not
// used), the text with one CR LF appended (see above). Detected is true when the content chose
// the encoding (UTF-8 with non-ASCII characters, a charset declaration), false for a byte-order
// mark and for the default. With the "AnsiUtf8" setting a single-byte page becomes UTF-8
// without BOM (the text stays as read; the document is saved as UTF-8 from then on).
// On any error (missing, not a regular file, unreadable, too large) "File %s could not be
// opened." is shown with the file's display name, followed by the reason, and the result is
// false with Text, Encoding and Detected left as they were.
bool LoadDocumentTextEx(const QString& FileName, QString& Text, TEncodingPtr& Encoding,
                        bool& Detected);
// LoadDocumentTextEx without the flag.
bool LoadDocumentText(const QString& FileName, QString& Text, TEncodingPtr& Encoding);

// True when the editor's lines are exactly the lines of LoadedText, a text as LoadDocumentTextEx
// gave it (with its appended CR LF). Line breaks of any kind (CR LF, LF, CR) only separate
// lines; letter case and every other character count.
bool SameDocumentText(const TEasyStrings& Lines, const QString& LoadedText);

// The folder the recovery copies and lists lie in: the state folder (StateFolder) +
// "LWRecovery/", where they outlive a logout and a power cut. A program that runs beside the
// user's first one (it could not hand its documents over) keeps its copies apart, in a folder
// of its own: neither offers nor deletes the other's.
QString RecoveryFolder();
// Called once by a program that runs beside the first one: its copies go to "LWRecovery-<pid>/".
void UseOwnRecoveryFolder();
// Makes Folder, the recovery folder or a folder below it, with every missing step between, each
// readable by the user alone (0700), and puts that mode back on steps found wider: the copies
// and lists name and hold the user's unsaved work. A step that is a link, or a folder outside
// the recovery folder, is left alone.
void CreateRecoveryFolder(const QString& Folder);
// The same for Folder, Root or a folder below it, where Root is a folder of the state folder
// holding the user's unsaved work (the recovery folder, the declined recovery sets).
void CreatePrivateFolder(const QString& Root, const QString& Folder);

// A relative folder path made from a document's name, so that copies of files from different
// folders do not collide: the folders of a local path without the leading "/"
// ("/srv/web/index.php" gives "srv/web/"); for a remote name "ftp." + the site + its folders
// ("FTP::MySite\/public_html/|index.php" gives "ftp.MySite/public_html/"). Empty for a name
// without a folder. Steps that would leave the folder it is put under ("..", ".") and empty
// steps are left out.
QString GetBackupSubPath(const QString& Path);

// The path of a document's recovery copy: the recovery folder (created when missing, 0700) + its
// sub-path (GetBackupSubPath) + the file name (for a remote name the part after the "|"); for an
// untitled document (name beginning with "*") "@" + Caption directly in the recovery folder.
// Also names the lists: GetRecoveryFileName("tabs.dat", "").
QString GetRecoveryFileName(const QString& FileName, const QString& Caption);
