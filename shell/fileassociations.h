#pragma once
// File associations: which file extensions the desktop opens with the program. The desktop's
// own database decides: an extension's MIME type comes from the shared MIME database, and the
// default program of a type is what "xdg-mime query default" names. The program registers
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
// The program the desktop entry starts; empty: this program (tests set another).
extern QString AssociationProgram;
// Starts a helper program of the desktop (update-mime-database, xdg-mime default) without
// waiting for it; true when it started. Tests run it to the end instead.
extern std::function<bool(const QString& Program, const QStringList& Arguments)> AssociationStarter;

// The MIME type of an extension: the shared MIME database's type of "*.<ext>", or, for an
// extension it does not know, the program's own "application/x-corvel-php-<ext>" (the
// extension lower-cased, characters a type name cannot hold as "-"). Empty for an empty
// extension.
QString AssociationMimeType(const QString& Extension);
// Whether the desktop opens files of the extension with the program: "xdg-mime query default"
// names the program's desktop entry for the extension's type. False for an empty extension,
// and when the question cannot be asked.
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
// extension's type (the user's "mimeapps.list") and becomes the default of every checked
// one's ("xdg-mime default"). The helpers run without being waited for; their failures show
// nothing. False when a file of the user's folders could not be written.
bool ApplyFileAssociations(const QList<TAssociationItem>& Items);

// The user's "mimeapps.list" text with Desktop taken out of the values of Types in the
// sections "Default Applications" and "Added Associations"; a value left empty goes with its
// line. Everything else stays as written.
QString ReleaseMimeDefaults(const QString& Text, const QStringList& Types, const QString& Desktop);
