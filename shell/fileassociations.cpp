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
#include <QXmlStreamWriter>

const QString AssociationDesktopId = QStringLiteral("corvel-php.desktop");
QString AssociationProgram;
std::function<bool(const QString& Program, const QStringList& Arguments)> AssociationStarter =
    [](const QString& Program, const QStringList& Arguments) {
        return QProcess::startDetached(Program, Arguments);
    };

namespace {

const QString OwnTypePrefix = QStringLiteral("application/x-corvel-php-");

QString UserDataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString UserConfigHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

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
    for (QChar c : Path)
        plain = plain && (c.isLetterOrNumber() || QStringLiteral("/._+-").contains(c));
    if (plain)
        return Path;
    QString quoted;
    for (QChar c : Path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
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

QByteArray DesktopEntry(const QStringList& Types) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Corvel PHP\n"
                                  "GenericName=Web Development Editor\n"
                                  "Comment=Edit PHP, HTML, CSS and JavaScript files\n"
                                  "Exec=%1 %F\n"
                                  "Terminal=false\n"
                                  "Categories=Development;IDE;TextEditor;\n")
                       .arg(ExecProgram(ProgramPath()));
    if (!Types.isEmpty())
        text += QStringLiteral("MimeType=") + Types.join(u';') + QStringLiteral(";\n");
    return text.toUtf8();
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
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + extension.toLower());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace

QString AssociationMimeType(const QString& Extension) {
    const QString ext = Extension.trimmed().toLower();
    if (ext.isEmpty())
        return {};
    const QMimeType known =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    if (known.isValid() && !known.isDefault() && !known.name().startsWith(OwnTypePrefix))
        return known.name();
    QString name;
    for (QChar c : ext)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'+' || c == u'.' ? c : u'-';
    return OwnTypePrefix + name;
}

bool IsExtensionAssociated(const QString& Extension) {
    const QString type = AssociationMimeType(Extension);
    if (type.isEmpty())
        return false;
    // One query at a time, each with five seconds of its own: the desktop's queries do not
    // overlap (eight at once take as long as eight in a row), and side by side on a busy machine
    // one could run out of time and read as not associated.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    const QStringList answer =
        QString::fromUtf8(query.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return !answer.isEmpty() && answer.first().trimmed() == AssociationDesktopId;
}

QString AssociationDocumentTypeName(const QString& Extension) {
    QString name = QStringLiteral("Document");
    const QString file = QStringLiteral("*.") + Extension;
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
        items.append({ext, IsExtensionAssociated(ext)});
    }
    return items;
}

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
            lines.removeAt(i--);
            continue;
        }
        lines[i] = line.left(eq).trimmed() + u'=' + apps.join(u';') + u';';
    }
    return lines.join(u'\n');
}

bool ApplyFileAssociations(const QList<TAssociationItem>& Items) {
    QStringList captions;
    for (const TAssociationItem& item : Items)
        captions << item.Extension;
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

    bool ok =
        WriteIfChanged(UserDataHome() + QStringLiteral("/applications/") + AssociationDesktopId,
                       DesktopEntry(wanted));

    // The program's own types: written when some are wanted, removed when none are.
    const QString package = MimePackageFile();
    bool packageChanged = false;
    if (!ownTypes.isEmpty()) {
        QByteArray old;
        QString error;
        const QByteArray bytes = MimePackage(ownTypes);
        packageChanged =
            !(QFileInfo(package).isFile() &&
              ReadRegularFile(package, old, error) == TFileStatus::Regular && old == bytes);
        ok = WriteIfChanged(package, bytes) && ok;
    } else if (QFileInfo(package).isFile()) {
        packageChanged = QFile::remove(package);
    }
    if (packageChanged)
        AssociationStarter(QStringLiteral("update-mime-database"), {MimeFolder()});

    // Released types: the program's desktop entry leaves their lines of the user's list.
    const QString list = UserConfigHome() + QStringLiteral("/mimeapps.list");
    if (!released.isEmpty() && QFileInfo(list).isFile()) {
        QByteArray old;
        QString error;
        const bool read = ReadRegularFile(list, old, error) == TFileStatus::Regular;
        const QString was = QString::fromUtf8(old);
        const QString text = ReleaseMimeDefaults(was, released, AssociationDesktopId);
        if (!read || (text != was && !WriteFileAtomic(list, text.toUtf8(), false, error))) {
            qWarning("%s", qPrintable(error));
            ok = false;
        }
    }
    if (!wanted.isEmpty())
        AssociationStarter(QStringLiteral("xdg-mime"),
                           QStringList{QStringLiteral("default"), AssociationDesktopId} + wanted);
    return ok;
}
