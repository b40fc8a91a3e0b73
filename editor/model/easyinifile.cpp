/*
 * Holds a name=value file as a list of text lines. The constructor reads and splits the file,
 * lookups scan the list from the top, and edits change only memory until UpdateFile or the
 * destructor writes the whole list back. Lines without an equals sign are passed over by lookups
 * but stay in place and are written out again.
 */
#include "editor/model/easyinifile.h"

#include "foundation/myunicode.h"

TEasyIniFile::TEasyIniFile(const QString& FileName) : FFileName(FileName) {
    if (FFileName.isEmpty())
        return;
    // Only a regular file is read (a named pipe would block for ever); a missing or unreadable
    // one reads as empty.
    QByteArray bytes;
    QString error;
    const TFileStatus status = ReadRegularFile(FFileName, bytes, error);
    if (status != TFileStatus::Regular) {
        // A missing file leaves the flag false, so a later write may create it; with any other
        // status UpdateFile refuses to write.
        FUnread = status != TFileStatus::Missing;
        return;
    }
    const QString text = DecodeBytesLossless(bytes, false).Text;
    FLines = text.split(QLatin1Char('\n'));
    for (QString& line : FLines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Text that ends in a newline splits into one extra empty piece: "a=1\n" gives "a=1" and "".
    // Kept, it would add a blank line at each save, because UpdateFile ends every line with a
    // newline.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

TEasyIniFile::~TEasyIniFile() {
    try {
        UpdateFile();
    } catch (...) {
        // Nothing may leave a destructor; callers that care call UpdateFile themselves.
    }
}

int TEasyIniFile::IndexOfName(const QString& Name) const {
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TEasyIniFile::ReadString(const QString& Name, const QString& Default) const {
    const int i = IndexOfName(Name);
    if (i < 0)
        return Default;
    const QString& line = FLines[i];
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TEasyIniFile::WriteString(const QString& Name, const QString& Value) {
    const QString line = Name + QLatin1Char('=') + Value;
    const int i = IndexOfName(Name);
    if (i >= 0) {
        // An unchanged line leaves FModified alone, so no write follows.
        if (FLines[i] == line)
            return;
        FLines[i] = line;
    } else {
        FLines.append(line);
    }
    FModified = true;
}

bool TEasyIniFile::UpdateFile() {
    if (FFileName.isEmpty() || !FModified)
        return true;
    if (FUnread)
        return false;
    QByteArray data;
    for (const QString& line : FLines) {
        data += line.toUtf8();
        data += '\n';
    }
    QString error;
    if (!WriteFileAtomic(FFileName, data, false, error))
        return false;
    FModified = false;
    return true;
}
