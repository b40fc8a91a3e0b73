#pragma once
// File associations: which file extensions the desktop opens with the program. The desktop's
// own database decides: an extension's MIME type comes from the shared MIME database, and the
// default program of a type is what the desktop's "mimeapps.list" files name, read in the order
// of the XDG rules (no helper program is asked, so a question costs a few file reads). The
// program registers
// itself through a desktop entry of its own in the user's data folder ("corvel-php.desktop");
// extensions the MIME database does not know get a type of ours, described in a MIME package
// of the user's data folder for update-mime-database. Nothing is written outside the user's
// XDG folders.
//
// The Preferences' association page and the configuration wizard both show the extensions of
// the "Associations" setting, checked when the program already opens them, and apply the list
// when the user changed it.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One extension of an association list: its caption (upper case, without the dot) and whether
// the program is to open it.
struct TAssociationItem {
    QString Extension;
    bool Checked = false;

    bool operator==(const TAssociationItem&) const = default;
};

// The desktop entry's name: "corvel-php.desktop".
extern const QString AssociationDesktopId;
// The name of the program's icon in the desktop's icon themes: "corvel-php".
extern const QString ProgramIconName;
// The program the desktop entry starts; empty: this program (tests set another).
extern QString AssociationProgram;
// Starts a helper program of the desktop (update-mime-database) without
// waiting for it; true when it started. Tests run it to the end instead.
extern std::function<bool(const QString& Program, const QStringList& Arguments)> AssociationStarter;

// The MIME type of an extension: the shared MIME database's type of "*.<ext>", or, for an
// extension it does not know, the program's own "application/x-corvel-php-<ext>" (the
// extension lower-cased, characters a type name cannot hold as "-"). Empty for an empty
// extension.
QString AssociationMimeType(const QString& Extension);
// The program's desktop entry: Program started with the files (quoted as an Exec line needs it),
// the program's icon, and the MIME types it opens (no MimeType line when there are none). The
// associations write it into the user's data folder and the install beside the program's menus,
// so the one in front, whichever it is, shows the same name and icon.
QByteArray ProgramDesktopEntry(const QString& Program, const QStringList& Types);
// The MIME types of the extensions the "Associations" setting offers by default, each once, in
// the setting's order: what an installed desktop entry says the program opens.
QStringList OfferedAssociationTypes();
// Whether the desktop opens files of the extension with the program: the default program of
// the extension's type is the program's desktop entry. The default is the first installed
// entry named under "Default Applications" in the lists of the user's and the system's
// configuration folders and of the data folders' "applications" (the current desktop's
// "<desktop>-mimeapps.list" before each "mimeapps.list"); without one, the first installed
// entry of "Added Associations" or of "mimeinfo.cache" that no list removed. False for an
// empty extension.
bool IsExtensionAssociated(const QString& Extension);
// The document type an associated extension is registered under: the name of the last
// file-type group registered on its own (SeparateAssoc) whose extensions hold it, else
// "Document". The program's own MIME types take it as their description.
QString AssociationDocumentTypeName(const QString& Extension);

// The extensions of the "Associations" setting (comma list; empty pieces are skipped), each
// upper-cased, checked when the program already opens it.
QList<TAssociationItem> AssociationItemsFromSettings();

// Applies an association list: "Associations" := the captions joined with ","; then the
// desktop entry is written, the MIME package holds the program's own types of the checked
// extensions that need one, the program stops being the default of every unchecked
// extension's type and becomes the default of every checked one's, both in the user's
// "mimeapps.list" (and in the current desktop's list of the user's folder where that one
// already names a default of the type). The helper runs without being waited for; its failure
// shows nothing. False when a file of the user's folders could not be written.
bool ApplyFileAssociations(const QList<TAssociationItem>& Items);

// The user's "mimeapps.list" text with Desktop taken out of the values of Types in the
// sections "Default Applications" and "Added Associations"; a value left empty goes with its
// line. Everything else stays as written.
QString ReleaseMimeDefaults(const QString& Text, const QStringList& Types, const QString& Desktop);
// The user's "mimeapps.list" text with Desktop the default of every type of Types: its line
// under "Default Applications" names only Desktop, its line under "Added Associations" names
// Desktop first; lines and sections missing are added. Everything else stays as written.
QString SetMimeDefaults(const QString& Text, const QStringList& Types, const QString& Desktop);
