#include "documents/recoveryjournal.h"

#include "documents/childform.h"
#include "shell/documenttext.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Magic = QByteArrayLiteral("LWJ1");
constexpr qsizetype HeaderSize = 28;
constexpr qsizetype RecordHead = 8;   // length and checksum
constexpr qsizetype RecordFixed = 16; // first, old and new line numbers, flags
constexpr quint32 EndsWithBreakFlag = 1;

quint32 Checksum(QByteArrayView Bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a 32-bit length: a copy of more than 4 GB goes in parts.
    for (qsizetype at = 0; at < Bytes.size(); at += 1 << 30) {
        const qsizetype part = std::min<qsizetype>(Bytes.size() - at, 1 << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(Bytes.data() + at), uInt(part));
    }
    return quint32(crc);
}

void PutU32(QByteArray& Out, quint32 Value) {
    char b[4];
    qToLittleEndian(Value, b);
    Out.append(b, 4);
}

quint32 GetU32(const char* At) {
    return qFromLittleEndian<quint32>(At);
}

// How the copy's bytes are read: code units of one or two bytes, in which order.
struct TUnits {
    int Width = 1;
    bool BigEndian = false;
};

// Body split after each break (CR LF, CR, LF) into the Lines lines the writer had, the last
// one with a break when EndsWithBreak. False when the pieces are not those lines (two lines
// that read back as one would shift every line after them).
bool SplitLines(QByteArrayView Body, TUnits Units, qsizetype Lines, bool EndsWithBreak,
                std::vector<QByteArrayView>& Out) {
    if (Body.size() % Units.Width != 0)
        return false;
    const auto unit = [&](qsizetype At) -> char16_t {
        if (Units.Width == 1)
            return char16_t(uchar(Body[At]));
        const uchar a = uchar(Body[At]), b = uchar(Body[At + 1]);
        return Units.BigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    const qsizetype first = qsizetype(Out.size());
    qsizetype start = 0;
    const qsizetype w = Units.Width;
    for (qsizetype at = 0; at < Body.size(); at += w) {
        const char16_t c = unit(at);
        if (c != u'\r' && c != u'\n')
            continue;
        if (c == u'\r' && at + w < Body.size() && unit(at + w) == u'\n')
            at += w;
        Out.push_back(Body.sliced(start, at + w - start));
        start = at + w;
    }
    Out.push_back(Body.sliced(start));
    // What follows the last break: empty after a final break.
    const qsizetype pieces = qsizetype(Out.size()) - first;
    if (!EndsWithBreak)
        return pieces == Lines;
    if (pieces != Lines + 1 || !Out.back().isEmpty())
        return false;
    Out.pop_back();
    return true;
}

bool UnitsOf(const TEncoding& Encoding, TUnits& Units) {
    if (!EncodingKeepsJournal(Encoding))
        return false;
    const int page = Encoding.CodePage();
    Units.Width = page == 1200 || page == 1201 ? 2 : 1;
    Units.BigEndian = page == 1201;
    return true;
}

// A file kept beside Copy in the recovery folder's companion folder Folder ("@journal/").
QString CompanionName(const QString& Copy, QLatin1StringView Folder) {
    const QString folder = RecoveryFolder();
    const QString below =
        Copy.startsWith(folder) ? Copy.mid(folder.size()) : QFileInfo(Copy).fileName();
    return folder + Folder + below;
}

const QByteArray BaseMagic = QByteArrayLiteral("LWB1");

} // namespace

QString RecoveryJournalName(const QString& Copy) {
    return CompanionName(Copy, "@journal/"_L1);
}

QString RecoveryBaseName(const QString& Copy) {
    return CompanionName(Copy, "@base/"_L1);
}

QByteArray RecoveryBaseRecord(qint64 Age, qint64 Size) {
    return BaseMagic + ' ' + QByteArray::number(Age) + ' ' + QByteArray::number(Size) + '\n';
}

bool ReadRecoveryBase(const QString& Copy, qint64& Age, qint64& Size) {
    QByteArray bytes;
    QString ignored;
    const QString name = RecoveryBaseName(Copy);
    if (!QFileInfo(name).isFile() || ReadRegularFile(name, bytes, ignored) != TFileStatus::Regular)
        return false;
    const QList<QByteArray> parts = bytes.trimmed().split(' ');
    bool ageOk = false, sizeOk = false;
    if (parts.size() != 3 || parts[0] != BaseMagic)
        return false;
    const qint64 age = parts[1].toLongLong(&ageOk);
    const qint64 size = parts[2].toLongLong(&sizeOk);
    if (!ageOk || !sizeOk || age < 0 || size < -1)
        return false;
    Age = age;
    Size = size;
    return true;
}

qint64 RecoveredFileAge(const QString& Copy, const QString& FileName) {
    const qint64 now = TChildForm::FileAgeOf(FileName);
    qint64 age = 0, size = -1;
    if (!ReadRecoveryBase(Copy, age, size))
        return now;
    if (now == 0)
        return age;
    const bool sameSize = size < 0 || QFileInfo(FileName).size() == size;
    if (age == now && sameSize)
        return now;
    // Any age but the file's own makes the check look: the base's when it differs, else the
    // millisecond before (or after, for a file dated at the very start of the clock).
    if (age != 0 && age != now)
        return age;
    return now > 1 ? now - 1 : now + 1;
}

bool EncodingKeepsJournal(const TEncoding& Encoding) {
    const int page = Encoding.CodePage();
    return Encoding.IsSingleByte() || page == 65001 || page == 1200 || page == 1201;
}

QByteArray RecoveryJournalHeader(const QByteArray& Bytes, const TEncoding& Encoding, int Lines,
                                 bool FinalBreak) {
    TUnits units;
    const QByteArray preamble = Encoding.GetPreamble();
    if (!UnitsOf(Encoding, units) || !Bytes.startsWith(preamble) || Lines < 0 ||
        preamble.size() > 255)
        return QByteArray();
    // The lines the replay will see must be the writer's.
    std::vector<QByteArrayView> lines;
    lines.reserve(size_t(Lines) + 1);
    if (!SplitLines(QByteArrayView(Bytes).sliced(preamble.size()), units, Lines, FinalBreak, lines))
        return QByteArray();
    QByteArray out = Magic;
    const quint64 size = quint64(Bytes.size());
    PutU32(out, quint32(size));
    PutU32(out, quint32(size >> 32));
    PutU32(out, Checksum(Bytes));
    PutU32(out, quint32(Lines));
    out.append(char(units.Width));
    out.append(char(units.BigEndian ? 1 : 0));
    out.append(char(preamble.size()));
    out.append(char(FinalBreak ? 1 : 0));
    PutU32(out, Checksum(out));
    return out;
}

QByteArray RecoveryJournalRecord(int First, int Old, int New, bool EndsWithBreak,
                                 const QByteArray& Bytes) {
    QByteArray payload;
    payload.reserve(RecordFixed + Bytes.size());
    PutU32(payload, quint32(First));
    PutU32(payload, quint32(Old));
    PutU32(payload, quint32(New));
    PutU32(payload, EndsWithBreak ? EndsWithBreakFlag : 0);
    payload += Bytes;
    QByteArray out;
    out.reserve(RecordHead + payload.size());
    PutU32(out, quint32(payload.size()));
    PutU32(out, Checksum(payload));
    return out + payload;
}

bool ReplayRecoveryJournal(QByteArray& Copy, const QByteArray& Journal, int* Records) {
    if (Journal.size() < HeaderSize || !Journal.startsWith(Magic) ||
        GetU32(Journal.constData() + HeaderSize - 4) !=
            Checksum(QByteArrayView(Journal).first(HeaderSize - 4)))
        return false;
    const char* h = Journal.constData();
    const quint64 size = quint64(GetU32(h + 4)) | quint64(GetU32(h + 8)) << 32;
    const qsizetype lines = qsizetype(GetU32(h + 16));
    TUnits units;
    units.Width = h[20];
    units.BigEndian = h[21] != 0;
    const qsizetype preamble = uchar(h[22]);
    const bool finalBreak = h[23] != 0;
    if (size != quint64(Copy.size()) || GetU32(h + 12) != Checksum(Copy) ||
        (units.Width != 1 && units.Width != 2) || preamble > Copy.size())
        return false;
    std::vector<QByteArrayView> text;
    text.reserve(size_t(lines) + 1);
    if (!SplitLines(QByteArrayView(Copy).sliced(preamble), units, lines, finalBreak, text))
        return false;
    // Each record that is whole and fits the text as it stands; the first that is not ends the
    // replay (what follows it was written against it).
    std::vector<QByteArrayView> added;
    int replayed = 0;
    for (qsizetype at = HeaderSize; at + RecordHead + RecordFixed <= Journal.size();) {
        const qsizetype length = qsizetype(GetU32(h + at));
        if (length < RecordFixed || at + RecordHead + length > Journal.size())
            break;
        const QByteArrayView payload = QByteArrayView(Journal).sliced(at + RecordHead, length);
        if (GetU32(h + at + 4) != Checksum(payload))
            break;
        const qsizetype first = qsizetype(GetU32(payload.data()));
        const qsizetype old = qsizetype(GetU32(payload.data() + 4));
        const qsizetype fresh = qsizetype(GetU32(payload.data() + 8));
        const bool endsWithBreak = GetU32(payload.data() + 12) & EndsWithBreakFlag;
        added.clear();
        if (first > qsizetype(text.size()) || old > qsizetype(text.size()) - first ||
            !SplitLines(payload.sliced(RecordFixed), units, fresh, endsWithBreak, added))
            break;
        const auto from = text.begin() + first;
        if (fresh == old) {
            std::copy(added.begin(), added.end(), from);
        } else {
            text.erase(from, from + old);
            text.insert(text.begin() + first, added.begin(), added.end());
        }
        ++replayed;
        at += RecordHead + length;
    }
    qsizetype total = preamble;
    for (const QByteArrayView line : text)
        total += line.size();
    QByteArray out;
    out.reserve(total);
    out.append(Copy.constData(), preamble);
    for (const QByteArrayView line : text)
        out.append(line);
    Copy = std::move(out);
    if (Records)
        *Records += replayed;
    return true;
}

bool ReadRecoveredBytes(const QString& File, QByteArray& Bytes, QString& Error) {
    if (ReadRegularFile(File, Bytes, Error) != TFileStatus::Regular)
        return false;
    // A journal that cannot be read leaves the copy as its last whole state.
    const QString journal = RecoveryJournalName(File);
    QByteArray records;
    QString ignored;
    if (QFileInfo(journal).isFile() &&
        ReadRegularFile(journal, records, ignored) == TFileStatus::Regular)
        ReplayRecoveryJournal(Bytes, records);
    return true;
}
