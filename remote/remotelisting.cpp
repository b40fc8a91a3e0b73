#include "remote/remotelisting.h"

#include <QDate>
#include <QStringList>

namespace {

const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                              "jul", "aug", "sep", "oct", "nov", "dec"};

int MonthOf(const QString& Text) {
    for (int i = 0; i < 12; ++i)
        if (Text.compare(QLatin1String(Months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// "perm links owner group size Mon DD HH:MM|YYYY name": the name is the rest of the line after
// the eighth blank-separated field, blanks kept.
bool ParseUnixLine(const QString& Line, TRemoteFileItem& Item) {
    if (Line.size() < 10 || !QStringLiteral("-dlcbps").contains(Line[0]))
        return false;
    qsizetype pos = 0;
    QStringList fields;
    qsizetype nameStart = -1;
    while (pos < Line.size()) {
        while (pos < Line.size() && Line[pos] == QLatin1Char(' '))
            ++pos;
        if (pos >= Line.size())
            break;
        if (fields.size() == 8) {
            nameStart = pos;
            break;
        }
        const qsizetype start = pos;
        while (pos < Line.size() && Line[pos] != QLatin1Char(' '))
            ++pos;
        fields.append(Line.mid(start, pos - start));
    }
    if (nameStart < 0 || fields.size() < 8 || MonthOf(fields[5]) == 0)
        return false;
    QString name = Line.mid(nameStart);
    const QChar type = Line[0];
    Item = TRemoteFileItem();
    Item.ItemAttrib = fields[0];
    Item.OwnerName = fields[2];
    Item.GroupName = fields[3];
    Item.Size = fields[4].toLongLong();
    if (type == QLatin1Char('l')) {
        Item.IsLink = true;
        Item.ItemType = ritLink;
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            Item.LinkTarget = name.mid(arrow + 4);
            name = name.left(arrow);
        }
    } else if (type == QLatin1Char('d')) {
        Item.ItemType = ritDirectory;
    }
    Item.Name = name;
    const int month = MonthOf(fields[5]);
    const int day = fields[6].toInt();
    const QDate today = QDate::currentDate();
    if (fields[7].contains(QLatin1Char(':'))) {
        const QTime time = QTime::fromString(fields[7], QStringLiteral("H:mm"));
        QDate date(today.year(), month, day);
        if (date > today.addDays(1))
            date = date.addYears(-1);
        Item.ModifiedDate = QDateTime(date, time);
    } else {
        Item.ModifiedDate = QDateTime(QDate(fields[7].toInt(), month, day), QTime(0, 0));
    }
    return Item.Name != QLatin1String(".") && Item.Name != QLatin1String("..");
}

TRemoteFileList ParseLines(const QByteArray& Bytes) {
    TRemoteFileList list;
    for (QByteArray line : Bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        TRemoteFileItem item;
        if (ParseUnixLine(QString::fromUtf8(line), item))
            list.append(item);
    }
    return list;
}

} // namespace

TRemoteFileList ParseListing(const QByteArray& Bytes) {
    return ParseLines(Bytes);
}

TRemoteFileList ParseMlsd(const QByteArray& Bytes) {
    TRemoteFileList list;
    for (QByteArray line : Bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        TRemoteFileItem item;
        item.Name = QString::fromUtf8(line.mid(blank + 1));
        bool skip = false;
        for (const QByteArray& fact : line.left(blank).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (key == "type") {
                const QByteArray type = value.toLower();
                if (type == "cdir" || type == "pdir")
                    skip = true;
                else if (type == "dir")
                    item.ItemType = ritDirectory;
                else if (type == "os.unix=slink" || type.startsWith("os.unix=slink")) {
                    item.ItemType = ritLink;
                    item.IsLink = true;
                }
            } else if (key == "size") {
                item.Size = value.toLongLong();
            } else if (key == "modify") {
                item.ModifiedDate = QDateTime::fromString(QString::fromLatin1(value.left(14)),
                                                          QStringLiteral("yyyyMMddHHmmss"));
            }
        }
        if (!skip && !item.Name.isEmpty())
            list.append(item);
    }
    return list;
}

TRemoteFileList ParseSftpListing(const QByteArray& Bytes) {
    return ParseLines(Bytes);
}
