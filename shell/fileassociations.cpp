/*
 * Makes the program the desktop's default for chosen file extensions and reports whether it is. An
 * extension is first turned into a MIME type, and every lookup and change then works on types, so
 * extensions sharing a type change together. Queries read the desktop's list files afresh and look
 * for the first installed entry that serves the type. Applying writes the program's desktop entry,
 * then a MIME package for types the system does not know, then the user's default lists. The list
 * edits are plain text-to-text functions, and a file is written only when its content would
 * differ.
 */
#include "shell/fileassociations.h"

#include "foundation/myunicode.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringTokenizer>
#include <QXmlStreamWriter>

// Both the entry's file name in the applications folder and the id written to and compared in the
// default lists, so the two have to stay equal.
const QString AssociationDesktopId = QStringLiteral("corvel-php.desktop");
const QString ProgramIconName = QStringLiteral("corvel-php");
// When empty, the running executable's path goes into the desktop entry; a value set here has to
// be in place before ApplyFileAssociations.
QString AssociationProgram;
// Runs the MIME database update. The default starts it detached, so ApplyFileAssociations does not
// wait for it to finish.
std::function<bool(const QString& Program, const QStringList& Arguments)> AssociationStarter =
    [](const QString& Program, const QStringList& Arguments) {
        return QProcess::startDetached(Program, Arguments);
    };

namespace {

// Marks the types this program defines itself; ApplyFileAssociations recognizes by it which types
// need an entry in the MIME package.
const QString OwnTypePrefix = QStringLiteral("application/x-corvel-php-");

QString UserDataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString UserConfigHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The folder update-mime-database takes as its argument; it reads the package files from the
// "packages" folder below.
QString MimeFolder() {
    return UserDataHome() + QStringLiteral("/mime");
}

QString MimePackageFile() {
    return MimeFolder() + QStringLiteral("/packages/corvel-php.xml");
}

// The program as the desktop entry's Exec line needs it: plain when it holds nothing the line
// treats specially, else quoted with the quoting rules of desktop entries (and the backslash
// doubled again, as every value's escapes are read first).
QString ExecProgram(const QString& Path) {
    bool plain = !Path.isEmpty();
    // One character outside letters, digits and "/._+-" is enough to quote the whole path:
    // "/opt/my app/edit" becomes "\"/opt/my app/edit\"" with the quotes around all of it.
    for (QChar c : Path)
        plain = plain && (c.isLetterOrNumber() || QStringLiteral("/._+-").contains(c));
    if (plain)
        return Path;
    QString quoted;
    for (QChar c : Path) {
        // The literal is two backslashes, so "$" is written as "\\\\$" in C++ notation: reading
        // the value's escapes leaves one backslash, which then escapes the "$" inside the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
        // A single "%" starts a field code such as %F on the Exec line, so a literal one is
        // doubled.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString ProgramPath() {
    return AssociationProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                        : AssociationProgram;
}

// Returns true without touching the file when it already holds these bytes. A missing, unreadable
// or different file is written, its folder being created first; a failed write is logged and gives
// false.
bool WriteIfChanged(const QString& FileName, const QByteArray& Bytes) {
    QByteArray old;
    QString error;
    if (QFileInfo(FileName).isFile() &&
        ReadRegularFile(FileName, old, error) == TFileStatus::Regular && old == Bytes)
        return true;
    QDir().mkpath(QFileInfo(FileName).path());
    if (WriteFileAtomic(FileName, Bytes, false, error))
        return true;
    qWarning("%s", qPrintable(error));
    return false;
}

// The MIME package of the program's own types: one per extension, its glob "*.<ext>".
QByteArray MimePackage(const QList<QPair<QString, QString>>& Types) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeDefaultNamespace(
        QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    for (const auto& [extension, type] : Types) {
        xml.writeStartElement(QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), type);
        xml.writeTextElement(QStringLiteral("comment"), AssociationDocumentTypeName(extension));
        // An empty element stays open for attributes until the next write, so the pattern lands on
        // the glob, and the end element after it closes mime-type.
        xml.writeEmptyElement(QStringLiteral("glob"));
        // The items carry upper-case extensions, so "ABC" has to become "*.abc" here.
        xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + extension.toLower());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace

// Gives the MIME type an extension is associated through, or an empty string for a blank one. The
// system's type is used when the database knows the extension by name.
QString AssociationMimeType(const QString& Extension) {
    const QString ext = Extension.trimmed().toLower();
    if (ext.isEmpty())
        return {};
    // Matching by extension alone needs no such file to exist; "x." only supplies a base name.
    const QMimeType known =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    // The default type is Qt's answer for an unknown extension and would stand for any file. A
    // type of the program's own, known from an installed package, is built again below from the
    // extension.
    if (known.isValid() && !known.isDefault() && !known.name().startsWith(OwnTypePrefix))
        return known.name();
    QString name;
    // Characters other than ASCII letters, digits, "+" and "." become "-", so "my_x" gives the
    // prefix followed by "my-x".
    for (QChar c : ext)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'+' || c == u'.' ? c : u'-';
    return OwnTypePrefix + name;
}

namespace {

// The names a list file goes by: the current desktops' own lists first, then the common one.
QStringList MimeAppsNames() {
    QStringList names;
    for (const QString& desktop :
         QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        names << desktop.toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    return names;
}

// Every "mimeapps.list" the desktop reads, the one that decides first: the user's and the
// system's configuration folders, then the applications folders of the data folders.
QStringList MimeAppsLists() {
    const QStringList names = MimeAppsNames();
    QStringList files;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        for (const QString& name : names)
            files << folder + u'/' + name;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const QString& name : names)
            files << folder + QStringLiteral("/applications/") + name;
    return files;
}

// Whether a desktop entry of the id is installed in some applications folder ("a-b.desktop"
// may also be "a/b.desktop").
bool DesktopEntryInstalled(const QString& Id) {
    QStringList paths{Id};
    QString nested = Id;
    // Hyphens turn into slashes from the left and stay turned: "a-b-c.desktop" is also looked for
    // as "a/b-c.desktop" and "a/b/c.desktop".
    for (qsizetype at = nested.indexOf(u'-'); at >= 0; at = nested.indexOf(u'-', at + 1)) {
        nested[at] = u'/';
        paths << nested;
    }
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const QString& path : std::as_const(paths))
            if (QFileInfo(folder + QStringLiteral("/applications/") + path).isFile())
                return true;
    return false;
}

// The desktop ids a key of a section lists in a key file's text; empty when it is not there.
QStringList ListedApps(const QString& Text, const QString& Section, const QString& Key) {
    bool inSection = false;
    for (const QStringView raw : QStringTokenizer(Text, u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == QString(u'[' + Section + u']');
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The first line with the key decides, even when its value is empty; later lines of the
        // same key are not read.
        if (inSection && eq > 0 && line.left(eq).trimmed() == Key)
            return line.mid(eq + 1).toString().split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

// A missing file and one that cannot be read both give empty text, so a lookup simply goes on to
// the next list.
QString ReadListText(const QString& FileName) {
    QByteArray bytes;
    QString error;
    if (!QFileInfo(FileName).isFile() ||
        ReadRegularFile(FileName, bytes, error) != TFileStatus::Regular)
        return {};
    return QString::fromUtf8(bytes);
}

// The desktop's default program of a MIME type, as the XDG rules find it: the first installed
// entry a list names under "Default Applications", the lists read in their order; when none
// does, the first installed entry of "Added Associations" or of the applications folders'
// caches that no list removed.
QString DefaultApplication(const QString& Type) {
    // The texts are read once and kept, because they are gone through twice: the removals of all
    // the lists have to be known before any added association is accepted.
    QStringList texts;
    for (const QString& file : MimeAppsLists())
        texts << ReadListText(file);
    QStringList removed;
    for (const QString& text : std::as_const(texts)) {
        // An id whose entry is not installed is passed over, and the search goes on with the next
        // id and then the next list. Removals do not apply to an explicit default.
        for (const QString& id : ListedApps(text, QStringLiteral("Default Applications"), Type))
            if (DesktopEntryInstalled(id))
                return id;
        removed << ListedApps(text, QStringLiteral("Removed Associations"), Type);
    }
    for (const QString& text : std::as_const(texts))
        for (const QString& id : ListedApps(text, QStringLiteral("Added Associations"), Type))
            if (!removed.contains(id) && DesktopEntryInstalled(id))
                return id;
    // The caches are the last resort: they hold what installed entries declare in their MimeType
    // lines, without any choice by the user.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString cache = ReadListText(folder + QStringLiteral("/applications/mimeinfo.cache"));
        for (const QString& id : ListedApps(cache, QStringLiteral("MIME Cache"), Type))
            if (!removed.contains(id) && DesktopEntryInstalled(id))
                return id;
    }
    return {};
}

} // namespace

// Builds the desktop entry's text. Both values go into one arg call, which replaces the markers in
// a single pass, so a "%2" inside the program's path is not taken for the icon's marker.
QByteArray ProgramDesktopEntry(const QString& Program, const QStringList& Types) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Corvel PHP\n"
                                  "GenericName=Web Development Editor\n"
                                  "Comment=Edit PHP, HTML, CSS and JavaScript files\n"
                                  "Exec=%1 %F\n"
                                  "Icon=%2\n"
                                  "Terminal=false\n"
                                  "Categories=Development;IDE;WebDevelopment;\n")
                       .arg(ExecProgram(Program), ProgramIconName);
    // Without wanted types the MimeType line is left out, and the entry still serves to start the
    // program.
    if (!Types.isEmpty())
        text += QStringLiteral("MimeType=") + Types.join(u';') + QStringLiteral(";\n");
    return text.toUtf8();
}

QStringList OfferedAssociationTypes() {
    QStringList types;
    // A freshly constructed TAppSettings supplies the extensions, so the result does not depend on
    // what the user has put into AppSettings. Extensions sharing a type give it once.
    for (const QString& ext : TAppSettings().Associations.split(u',', Qt::SkipEmptyParts)) {
        const QString type = AssociationMimeType(ext);
        if (!types.contains(type))
            types << type;
    }
    return types;
}

// True only when the lookup ends at exactly this program's id; being listed behind another
// installed program is not enough. Each call reads the list files again.
bool IsExtensionAssociated(const QString& Extension) {
    const QString type = AssociationMimeType(Extension);
    return !type.isEmpty() && DefaultApplication(type) == AssociationDesktopId;
}

QString AssociationDocumentTypeName(const QString& Extension) {
    QString name = QStringLiteral("Document");
    const QString file = QStringLiteral("*.") + Extension;
    // The loop runs to the end, so of several matching groups the last one names the type. Groups
    // without SeparateAssoc are skipped, and "Document" remains when none matches.
    for (const TSupportedFileType& group : std::as_const(FileTypeGroups))
        if (group.SeparateAssoc && FileMatchesExtensions(group.Extensions, file))
            name = group.Name;
    return name;
}

QList<TAssociationItem> AssociationItemsFromSettings() {
    QList<TAssociationItem> items;
    // An emptied list is no item: an empty piece names no extension.
    for (const QString& piece : AppSettings.Associations.split(u',', Qt::SkipEmptyParts)) {
        const QString ext = piece.toUpper();
        // The check mark comes from the desktop's present state, not from the settings, which hold
        // just the extensions.
        items.append({ext, IsExtensionAssociated(ext)});
    }
    return items;
}

// Takes Desktop out of the default and added lines of the given types and keeps the other programs
// there in their order: "text/css=a.desktop;b.desktop;" without b.desktop becomes
// "text/css=a.desktop;". Lines that do not name Desktop stay as they are.
QString ReleaseMimeDefaults(const QString& Text, const QStringList& Types, const QString& Desktop) {
    QStringList lines = Text.split(u'\n');
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == QLatin1String("[Default Applications]") ||
                        line == QLatin1String("[Added Associations]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq < 0 || !Types.contains(line.left(eq).trimmed()))
            continue;
        QStringList apps = line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
        if (!apps.contains(Desktop))
            continue;
        apps.removeAll(Desktop);
        if (apps.isEmpty()) {
            // A line left without programs is dropped. Stepping the index back makes the loop look
            // at the line that moved into its place.
            lines.removeAt(i--);
            continue;
        }
        lines[i] = line.left(eq).trimmed() + u'=' + apps.join(u';') + u';';
    }
    return lines.join(u'\n');
}

// Puts Desktop first for every given type in both sections, adding lines and sections that are
// missing. Applied to its own result it changes nothing, which lets the caller skip the write.
// From empty text, the type text/css gives a "[Default Applications]" section with one line, a
// blank line, and an "[Added Associations]" section with the same line.
QString SetMimeDefaults(const QString& Text, const QStringList& Types, const QString& Desktop) {
    if (Types.isEmpty())
        return Text;
    QStringList lines = Text.isEmpty() ? QStringList() : Text.split(u'\n');
    // Text ending in a line break splits into a final empty piece; it is dropped here because the
    // return adds the line break again.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Per section: the types whose line was rewritten, and the line after the section's last
    // entry, where the others go.
    for (const QString& section :
         {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        const QString header = u'[' + section + u']';
        QStringList missing = Types;
        qsizetype end = -1;
        bool inSection = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.startsWith(u'[')) {
                inSection = line == header;
                // An empty section takes new lines directly below its header.
                if (inSection)
                    end = i + 1;
                continue;
            }
            if (!inSection)
                continue;
            // Blank lines and comments do not move the insertion point, so new entries go before
            // the blank line that separates the section from the next.
            if (!line.isEmpty() && !line.startsWith(u'#'))
                end = i + 1;
            const qsizetype eq = line.indexOf(u'=');
            const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
            if (eq < 0 || !Types.contains(key))
                continue;
            QStringList apps;
            // As a default, Desktop replaces whatever the line named. Among the added associations
            // the other programs are kept behind it, and an earlier mention of Desktop is removed
            // first so that it is not listed twice.
            if (section != QLatin1String("Default Applications")) {
                apps = line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
                apps.removeAll(Desktop);
            }
            apps.prepend(Desktop);
            lines[i] = key + u'=' + apps.join(u';') + u';';
            missing.removeAll(key);
        }
        if (missing.isEmpty())
            continue;
        if (end < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << header;
            end = lines.size();
        }
        // Moving the insertion point along with each line keeps the new entries in the order of
        // Types.
        for (const QString& type : std::as_const(missing))
            lines.insert(end++, type + u'=' + Desktop + u';');
    }
    return lines.join(u'\n') + u'\n';
}

// Takes over the edited items: checked ones get the program as default, unchecked ones lose it. A
// failed step makes the result false, but the remaining steps still run.
bool ApplyFileAssociations(const QList<TAssociationItem>& Items) {
    QStringList captions;
    for (const TAssociationItem& item : Items)
        captions << item.Extension;
    // Unchecked extensions are stored as well, so they remain in the list the next time
    // AssociationItemsFromSettings builds it.
    AppSettings.Associations = captions.join(u',');

    QStringList wanted, released;
    QList<QPair<QString, QString>> ownTypes;
    for (const TAssociationItem& item : Items) {
        const QString type = AssociationMimeType(item.Extension);
        if (type.isEmpty())
            continue;
        if (!item.Checked) {
            released << type;
            continue;
        }
        if (!wanted.contains(type))
            wanted << type;
        if (type.startsWith(OwnTypePrefix))
            ownTypes.append({item.Extension, type});
    }
    // A type both released and wanted (two extensions of one type) stays wanted.
    for (const QString& type : std::as_const(wanted))
        released.removeAll(type);

    // The entry goes out before the lists that name it, since a lookup accepts only ids with an
    // installed entry.
    bool ok =
        WriteIfChanged(UserDataHome() + QStringLiteral("/applications/") + AssociationDesktopId,
                       ProgramDesktopEntry(ProgramPath(), wanted));

    // The program's own types: written when some are wanted, removed when none are.
    const QString package = MimePackageFile();
    bool packageChanged = false;
    if (!ownTypes.isEmpty()) {
        QByteArray old;
        QString error;
        const QByteArray bytes = MimePackage(ownTypes);
        // Compared before the write, because afterwards the file would match and the need for a
        // database update could no longer be seen.
        packageChanged =
            !(QFileInfo(package).isFile() &&
              ReadRegularFile(package, old, error) == TFileStatus::Regular && old == bytes);
        // The write stands on the left of the "&&" so that it is carried out even when an earlier
        // step has failed.
        ok = WriteIfChanged(package, bytes) && ok;
    } else if (QFileInfo(package).isFile()) {
        packageChanged = QFile::remove(package);
    }
    if (packageChanged)
        AssociationStarter(QStringLiteral("update-mime-database"), {MimeFolder()});

    // The user's list: released types lose the program, wanted ones name it first. A list of
    // the current desktop that already names a default of a wanted type gets the same change,
    // as it decides before the common one.
    const QStringList names = MimeAppsNames();
    for (const QString& name : names) {
        const QString list = UserConfigHome() + u'/' + name;
        const bool common = name == names.last();
        // Only the common list may be created; a desktop's own list is changed just when the user
        // already has one.
        if (!common && !QFileInfo(list).isFile())
            continue;
        QByteArray old;
        QString error;
        const bool exists = QFileInfo(list).isFile();
        // A list that exists but cannot be read is left alone: going on with empty text would
        // replace the user's other associations.
        if (exists && ReadRegularFile(list, old, error) != TFileStatus::Regular) {
            qWarning("%s", qPrintable(error));
            ok = false;
            continue;
        }
        const QString was = QString::fromUtf8(old);
        QStringList set = wanted;
        // For a desktop's own list, only wanted types with a default there are kept. If it names
        // one for text/css but none for text/html, only text/css is set in it, and text/html is
        // left to the common list.
        if (!common)
            set.removeIf([&](const QString& Type) {
                return ListedApps(was, QStringLiteral("Default Applications"), Type).isEmpty();
            });
        // Releasing comes first, and the wanted types are then set in its result. The two sets of
        // types do not overlap, so neither step undoes the other.
        const QString text = SetMimeDefaults(
            ReleaseMimeDefaults(was, released, AssociationDesktopId), set, AssociationDesktopId);
        if (text == was || (!exists && set.isEmpty()))
            continue;
        QDir().mkpath(QFileInfo(list).path());
        if (!WriteFileAtomic(list, text.toUtf8(), false, error)) {
            qWarning("%s", qPrintable(error));
            ok = false;
        }
    }
    return ok;
}
