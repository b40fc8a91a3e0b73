#include "remote/remotelisting.h"

#include <QList>

namespace {

// A blank-separated piece of a line, kept as a position so that the name after the date can be
// taken from the line as it stands, blanks included.
struct TListingPiece {
    qsizetype Start = 0;
    qsizetype End = 0;
};

bool IsListingBlank(QChar C) {
    return C == QLatin1Char(' ') || C == QLatin1Char('\t');
}

QList<TListingPiece> SplitListingLine(const QString& Line) {
    QList<TListingPiece> pieces;
    qsizetype i = 0;
    const qsizetype n = Line.size();
    while (i < n) {
        while (i < n && IsListingBlank(Line[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !IsListingBlank(Line[i]))
            ++i;
        pieces.append({start, i});
    }
    return pieces;
}

QStringView ListingPieceText(const QString& Line, const TListingPiece& Piece) {
    return QStringView(Line).mid(Piece.Start, Piece.End - Piece.Start);
}

bool IsDigitRun(QStringView Text) {
    if (Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return false;
    return true;
}

// 1..12 for an English month abbreviation (any letter case), else 0.
int ListingMonthNumber(QStringView Text) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (Text.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m)
        if (Text.compare(QLatin1String(names[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    return 0;
}

// "12:30", "12:30:05" or "12:30:05.123456789" (the fraction is dropped).
bool ParseListingClock(QStringView Text, QTime& Time) {
    const qsizetype dot = Text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        Text = Text.left(dot);
    const QList<QStringView> parts = Text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!IsDigitRun(parts[i]) || parts[i].size() > 2)
            return false;
        values[i] = parts[i].toInt();
    }
    Time = QTime(values[0], values[1], values[2]);
    return Time.isValid();
}

bool IsPermissionLetter(QChar C) {
    return QStringView(u"rwxsStTlL-").contains(C);
}

bool IsTypeLetter(QChar C) {
    return QStringView(u"-dlbcpsDnw?").contains(C);
}

// Where the date of an "ls -l" line is: the piece the date starts at, the piece it ends at, and
// the date itself. The size is the piece before the start.
struct TListingDate {
    qsizetype First = -1;
    qsizetype Last = -1;
    QDateTime When;
};

std::optional<TListingDate> FindUnixDate(const QString& Line, const QList<TListingPiece>& Pieces,
                                         qsizetype From, const QDate& Today) {
    for (qsizetype i = From; i + 1 < Pieces.size(); ++i) {
        const QStringView first = ListingPieceText(Line, Pieces[i]);
        // "2023-03-01 12:30" (long-iso and full-iso time styles).
        if (first.size() == 10 && first[4] == QLatin1Char('-') && first[7] == QLatin1Char('-')) {
            const QDate date = QDate::fromString(first.toString(), Qt::ISODate);
            QTime time;
            if (date.isValid() && ParseListingClock(ListingPieceText(Line, Pieces[i + 1]), time) &&
                i + 2 < Pieces.size()) {
                qsizetype last = i + 1;
                // full-iso adds the zone ("+0000").
                const QStringView zone = last + 2 < Pieces.size()
                                             ? ListingPieceText(Line, Pieces[last + 1])
                                             : QStringView();
                if (zone.size() == 5 &&
                    (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-')) &&
                    IsDigitRun(zone.mid(1)))
                    ++last;
                return TListingDate{i, last, QDateTime(date, time)};
            }
            continue;
        }
        // "Mar  1 12:30" or "Mar  1  2023".
        const int month = ListingMonthNumber(first);
        if (month == 0 || i + 3 >= Pieces.size())
            continue;
        const QStringView dayText = ListingPieceText(Line, Pieces[i + 1]);
        const QStringView third = ListingPieceText(Line, Pieces[i + 2]);
        if (!IsDigitRun(dayText) || dayText.size() > 2)
            continue;
        const int day = dayText.toInt();
        QTime time(0, 0);
        int year = 0;
        if (IsDigitRun(third) && third.size() == 4) {
            year = third.toInt();
        } else if (ParseListingClock(third, time)) {
            // A time instead of a year: within the last half year, so the year is this one
            // unless the date would lie in the future.
            year = Today.year();
            QDate date(year, month, day);
            if (!date.isValid() || date > Today.addDays(1)) {
                --year;
                // 29 February listed with a time in a year after a leap year.
                while (!QDate(year, month, day).isValid() && year > Today.year() - 8)
                    --year;
            }
        } else {
            continue;
        }
        const QDate date(year, month, day);
        if (!date.isValid())
            continue;
        return TListingDate{i, i + 2, QDateTime(date, time)};
    }
    return std::nullopt;
}

bool IsDotListingEntry(const QString& Name) {
    return Name == QLatin1String(".") || Name == QLatin1String("..");
}

QString ListingLineText(QString Line) {
    // One line ending only: a CR that is part of the name stays in it (and the name is then
    // refused), rather than the name being cut to another, shorter one.
    if (Line.endsWith(QLatin1String("\r\n")))
        Line.chop(2);
    else if (Line.endsWith(QLatin1Char('\n')) || Line.endsWith(QLatin1Char('\r')))
        Line.chop(1);
    return Line;
}

// The nine permission letters of a mode, as "ls -l" writes them.
QString UnixModeLetters(uint Mode) {
    QString text =
        PermissionNumberToText(int((Mode >> 6 & 7) * 100 + (Mode >> 3 & 7) * 10 + (Mode & 7)));
    if (Mode & 04000)
        text[2] = Mode & 0100 ? QLatin1Char('s') : QLatin1Char('S');
    if (Mode & 02000)
        text[5] = Mode & 0010 ? QLatin1Char('s') : QLatin1Char('S');
    if (Mode & 01000)
        text[8] = Mode & 0001 ? QLatin1Char('t') : QLatin1Char('T');
    return text;
}

} // namespace

std::optional<TRemoteFileItem> ParseUnixListLine(const QString& RawLine, const QDate& Today) {
    const QString line = ListingLineText(RawLine);
    const QList<TListingPiece> pieces = SplitListingLine(line);
    if (pieces.size() < 4)
        return std::nullopt;
    QStringView mode = ListingPieceText(line, pieces[0]);
    // An access-list or security-context mark may follow the letters ("-rw-r--r--+").
    if (mode.size() == 11 && QStringView(u"+.@").contains(mode[10]))
        mode = mode.left(10);
    if (mode.size() != 10 || !IsTypeLetter(mode[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < 10; ++i)
        if (!IsPermissionLetter(mode[i]))
            return std::nullopt;

    // The date follows the size; before the size come the link count, owner and group, each of
    // which a server may leave out.
    std::optional<TListingDate> date;
    qsizetype sizeAt = -1;
    qsizetype from = 2;
    qint64 size = 0;
    while ((date = FindUnixDate(line, pieces, from, Today))) {
        const QStringView sizeText = ListingPieceText(line, pieces[date->First - 1]);
        bool ok = false;
        if (IsDigitRun(sizeText)) {
            size = sizeText.toLongLong(&ok);
            if (!ok)
                size = 0;
            sizeAt = date->First - 1;
            // Devices show "major, minor" where the size would be.
            if (sizeAt > 1 &&
                ListingPieceText(line, pieces[sizeAt - 1]).endsWith(QLatin1Char(','))) {
                --sizeAt;
                size = 0;
            }
            break;
        }
        if (sizeText.contains(QLatin1Char(',')) && mode[0] != QLatin1Char('-') &&
            mode[0] != QLatin1Char('d')) {
            sizeAt = date->First - 1;
            size = 0;
            break;
        }
        from = date->First + 1;
    }
    if (!date || sizeAt < 1)
        return std::nullopt;

    // The name starts one blank after the date, so names that begin or end with blanks survive.
    const qsizetype dateEnd = pieces[date->Last].End;
    if (dateEnd + 1 >= line.size())
        return std::nullopt;
    QString name = line.mid(dateEnd + 1);

    TRemoteFileItem item;
    const QChar type = mode[0];
    if (type == QLatin1Char('l')) {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow > 0) {
            item.LinkTarget = name.mid(arrow + 4);
            name.truncate(arrow);
        }
        item.IsLink = true;
        item.ItemType = ritLink;
    } else if (type == QLatin1Char('d')) {
        item.ItemType = ritDirectory;
    } else {
        // Plain files, and devices, pipes and sockets, which are removed like files and never
        // entered.
        item.ItemType = ritFile;
    }
    if (name.isEmpty() || IsDotListingEntry(name))
        return std::nullopt;
    item.Name = name;
    item.Size = size;
    item.ModifiedDate = date->When;
    const QString letters = mode.mid(1, 9).toString();
    if (type == QLatin1Char('d') || type == QLatin1Char('-') || type == QLatin1Char('l'))
        item.ItemAttrib = QString(type) + letters;
    else
        item.ItemAttrib = letters;

    QList<QStringView> middle;
    for (qsizetype i = 1; i < sizeAt; ++i)
        middle.append(ListingPieceText(line, pieces[i]));
    if (!middle.isEmpty() && IsDigitRun(middle[0]))
        middle.removeFirst();
    if (!middle.isEmpty())
        item.OwnerName = middle[0].toString();
    if (middle.size() > 1)
        item.GroupName = middle[1].toString();
    return item;
}

std::optional<TRemoteFileItem> ParseDosListLine(const QString& RawLine) {
    const QString line = ListingLineText(RawLine);
    const QList<TListingPiece> pieces = SplitListingLine(line);
    if (pieces.size() < 4)
        return std::nullopt;
    // The date: "03-01-23", "03-01-2023" (month first) or "2023-03-01".
    const QStringView dateText = ListingPieceText(line, pieces[0]);
    const QList<QStringView> parts = dateText.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    for (QStringView part : parts)
        if (!IsDigitRun(part))
            return std::nullopt;
    int year = 0;
    int month = 0;
    int day = 0;
    if (parts[0].size() == 4) {
        year = parts[0].toInt();
        month = parts[1].toInt();
        day = parts[2].toInt();
    } else {
        month = parts[0].toInt();
        day = parts[1].toInt();
        year = parts[2].toInt();
        if (parts[2].size() == 2)
            year += year < 70 ? 2000 : 1900;
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    // The time, with "AM"/"PM" joined to it or as a piece of its own.
    qsizetype next = 1;
    QStringView clock = ListingPieceText(line, pieces[next++]);
    QStringView half;
    if (clock.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) ||
        clock.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
        half = clock.right(2);
        clock.chop(2);
    } else if (next < pieces.size()) {
        const QStringView maybe = ListingPieceText(line, pieces[next]);
        if (maybe.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
            maybe.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0) {
            half = maybe;
            ++next;
        }
    }
    QTime time;
    if (!ParseListingClock(clock, time))
        return std::nullopt;
    if (!half.isEmpty()) {
        if (time.hour() < 1 || time.hour() > 12)
            return std::nullopt;
        int hour = time.hour() % 12;
        if (half.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0)
            hour += 12;
        time = QTime(hour, time.minute(), time.second());
    }
    if (next + 1 >= pieces.size())
        return std::nullopt;

    TRemoteFileItem item;
    const QStringView kind = ListingPieceText(line, pieces[next]);
    qsizetype nameStart = 0;
    if (kind.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        item.ItemType = ritDirectory;
        // The column after "<DIR>" is padded to the width of the size column.
        nameStart = pieces[next + 1].Start;
    } else {
        QString digits = kind.toString();
        // Some servers group the digits ("1,234,567").
        digits.remove(QLatin1Char(','));
        digits.remove(QLatin1Char('.'));
        if (!IsDigitRun(digits))
            return std::nullopt;
        bool ok = false;
        item.Size = digits.toLongLong(&ok);
        if (!ok)
            item.Size = 0;
        item.ItemType = ritFile;
        nameStart = pieces[next].End + 1;
    }
    if (nameStart >= line.size())
        return std::nullopt;
    item.Name = line.mid(nameStart);
    if (IsDotListingEntry(item.Name))
        return std::nullopt;
    item.ModifiedDate = QDateTime(date, time);
    return item;
}

std::optional<TRemoteFileItem> ParseMlsdLine(const QString& RawLine) {
    const QString line = ListingLineText(RawLine);
    // The facts end with ";" and one blank separates them from the name, which may hold blanks
    // and ";" of its own.
    QString facts;
    QString name;
    if (line.startsWith(QLatin1Char(' '))) {
        name = line.mid(1);
    } else {
        const qsizetype end = line.indexOf(QLatin1String("; "));
        if (end < 0)
            return std::nullopt;
        facts = line.left(end);
        name = line.mid(end + 2);
    }
    if (name.isEmpty() || IsDotListingEntry(name))
        return std::nullopt;

    TRemoteFileItem item;
    item.Name = name;
    item.ItemType = ritFile;
    QString owner, ownerName, uid, group, groupName, gid;
    QString typeLetter = QStringLiteral("-");
    bool haveMode = false;
    uint mode = 0;
    for (QStringView fact : QStringView(facts).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = fact.left(eq).toString().toLower();
        const QStringView value = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            const QString type = value.toString().toLower();
            if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
                return std::nullopt;
            if (type == QLatin1String("dir")) {
                item.ItemType = ritDirectory;
                typeLetter = QStringLiteral("d");
            } else if (type == QLatin1String("file")) {
                item.ItemType = ritFile;
                typeLetter = QStringLiteral("-");
            } else if (type.startsWith(QLatin1String("os.unix=slink")) ||
                       type.startsWith(QLatin1String("os.unix=symlink"))) {
                item.ItemType = ritLink;
                item.IsLink = true;
                typeLetter = QStringLiteral("l");
                const qsizetype colon = value.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    item.LinkTarget = value.mid(colon + 1).toString();
            } else {
                // Devices, pipes, sockets and kinds of other systems: never entered.
                item.ItemType = ritFile;
                typeLetter.clear();
            }
        } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0)
                item.Size = size;
        } else if (key == QLatin1String("modify")) {
            // Always in universal time: "YYYYMMDDHHMMSS" with an optional fraction.
            const QStringView whole = value.left(14);
            if (whole.size() == 14 && IsDigitRun(whole)) {
                const QDate date(whole.mid(0, 4).toInt(), whole.mid(4, 2).toInt(),
                                 whole.mid(6, 2).toInt());
                const QTime time(whole.mid(8, 2).toInt(), whole.mid(10, 2).toInt(),
                                 whole.mid(12, 2).toInt());
                if (date.isValid() && time.isValid())
                    item.ModifiedDate = QDateTime(date, time, Qt::UTC);
            }
        } else if (key == QLatin1String("unix.mode")) {
            bool ok = false;
            const uint value8 = value.toUInt(&ok, 8);
            if (ok && value8 <= 07777) {
                mode = value8;
                haveMode = true;
            }
        } else if (key == QLatin1String("unix.owner")) {
            owner = value.toString();
        } else if (key == QLatin1String("unix.ownername")) {
            ownerName = value.toString();
        } else if (key == QLatin1String("unix.uid")) {
            uid = value.toString();
        } else if (key == QLatin1String("unix.group")) {
            group = value.toString();
        } else if (key == QLatin1String("unix.groupname")) {
            groupName = value.toString();
        } else if (key == QLatin1String("unix.gid")) {
            gid = value.toString();
        }
    }
    if (haveMode)
        item.ItemAttrib = typeLetter + UnixModeLetters(mode);
    item.OwnerName = !ownerName.isEmpty() ? ownerName : !owner.isEmpty() ? owner : uid;
    item.GroupName = !groupName.isEmpty() ? groupName : !group.isEmpty() ? group : gid;
    return item;
}

namespace {

// A line a listing may hold besides its entries ("total 48", ".", "..", a DOS line), which is no
// piece of a name broken over two lines.
bool LooksLikeListingLine(const QString& Line) {
    const QString text = ListingLineText(Line);
    if (text.startsWith(QLatin1String("total ")) || (!text.isEmpty() && text[0].isDigit()))
        return true;
    if (text.size() < 10 || !IsTypeLetter(text[0]))
        return false;
    for (qsizetype i = 1; i < 10; ++i)
        if (!IsPermissionLetter(text[i]))
            return false;
    return true;
}

QList<QString> ListingReplyLines(const QByteArray& Reply) {
    QList<QString> lines;
    // Split at LF only; the CR of each CR LF is left for the line parser, which takes off one
    // line ending and nothing more.
    for (const QByteArray& raw : Reply.split('\n')) {
        if (!raw.trimmed().isEmpty())
            lines.append(QString::fromUtf8(raw));
    }
    return lines;
}

} // namespace

TRemoteFileList ParseListing(const QByteArray& Reply, const QDate& Today) {
    TRemoteFileList list;
    bool afterEntry = false;
    for (const QString& line : ListingReplyLines(Reply)) {
        std::optional<TRemoteFileItem> item = ParseUnixListLine(line, Today);
        if (!item && !line.isEmpty() && line[0].isDigit())
            item = ParseDosListLine(line);
        if (item) {
            list.append(std::move(*item));
            afterEntry = true;
            continue;
        }
        // A line that is no entry, right after one: that entry's name held a line break (a
        // server in text mode sends a lone CR as a line end). The name keeps its break and the
        // rest, so that it is refused as a name, never taken for the shorter one before it.
        if (afterEntry && list.last().ItemType != ritLink && !LooksLikeListingLine(line)) {
            list.last().Name += u'\n' + ListingLineText(line);
            continue;
        }
        afterEntry = false;
    }
    return list;
}

TRemoteFileList ParseMlsdListing(const QByteArray& Reply) {
    TRemoteFileList list;
    for (const QString& line : ListingReplyLines(Reply))
        if (std::optional<TRemoteFileItem> item = ParseMlsdLine(line))
            list.append(std::move(*item));
    return list;
}

void SftpOwnerAndGroup(const QString& LongName, QString& Owner, QString& Group) {
    Owner.clear();
    Group.clear();
    const QStringList pieces = LongName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() <= 3)
        return;
    if (IsDigitRun(pieces[1])) {
        Owner = pieces[2];
        Group = pieces[3];
    } else {
        Owner = pieces[1];
        Group = pieces[2];
    }
}
