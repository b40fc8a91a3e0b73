#pragma once
// Hostile zip archives made at test time by Python, each beside a harmless head of
// entries the caller gives (stored): a size bomb (one entry of 1 GiB of zeros, about 1 MB
// deflated), an entry bomb (many empty files) and an archive whose directory lies about an
// entry's size (4 MiB of zeros stated as 100 bytes in both the local and the central header).
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <utility>
#include <vector>

namespace archivebombs {

enum class TBomb { Size, Entries, LyingDirectory };

// The entry that lies in a TBomb::LyingDirectory archive, what it states and what it holds.
inline constexpr const char* LyingEntry = "data.bin";
inline constexpr qint64 LyingStated = 100;
inline constexpr qint64 LyingHeld = qint64(4) << 20;
// The size bomb's entry and the entry bomb's count of empty files.
inline constexpr qint64 SizeBombBytes = qint64(1) << 30;
inline constexpr int EntryBombCount = 100000;

// Writes Archive: Head (name, bytes) first, then the bomb. False when python3 failed.
inline bool MakeBomb(const QString& Archive, TBomb Bomb,
                     const std::vector<std::pair<QString, QByteArray>>& Head) {
    QJsonObject spec;
    QStringList names;
    QStringList data;
    for (const auto& [name, bytes] : Head) {
        names << name;
        data << QString::fromLatin1(bytes.toBase64());
    }
    spec.insert(QStringLiteral("names"), QJsonValue::fromVariant(names));
    spec.insert(QStringLiteral("data"), QJsonValue::fromVariant(data));
    spec.insert(QStringLiteral("kind"), int(Bomb));
    spec.insert(QStringLiteral("lying"), QLatin1String(LyingEntry));
    spec.insert(QStringLiteral("stated"), LyingStated);
    spec.insert(QStringLiteral("held"), LyingHeld);
    spec.insert(QStringLiteral("size"), SizeBombBytes);
    spec.insert(QStringLiteral("count"), EntryBombCount);
    // Written by hand rather than through zipfile, which takes seconds to deflate a gigabyte and
    // to add a hundred thousand entries: the zeros are one deflated mebibyte after a full flush
    // repeated (no block looks back past a full flush), the entries stored.
    const QString script = QStringLiteral(
        "import base64, json, struct, sys, zlib\n"
        "path, spec = sys.argv[1], json.loads(sys.argv[2])\n"
        "entries = [(n.encode(), 0, base64.b64decode(d), None)\n"
        "           for n, d in zip(spec['names'], spec['data'])]\n"
        "def zeros(count):\n"
        "    chunk = bytes(1 << 20)\n"
        "    co = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "    first = co.compress(chunk) + co.flush(zlib.Z_FULL_FLUSH)\n"
        "    if count == 1:\n"
        "        return first + co.flush(), zlib.crc32(chunk)\n"
        "    again = co.compress(chunk) + co.flush(zlib.Z_FULL_FLUSH)\n"
        "    data = first + again * (count - 2) + co.compress(chunk) + co.flush()\n"
        "    crc = 0\n"
        "    for _ in range(count):\n"
        "        crc = zlib.crc32(chunk, crc)\n"
        "    return data, crc\n"
        "if spec['kind'] == 0:\n"
        "    data, crc = zeros(spec['size'] >> 20)\n"
        "    entries.append((b'zeros.bin', 8, data, (crc, spec['size'])))\n"
        "elif spec['kind'] == 1:\n"
        "    entries += [(b'empty/%06d' % i, 0, b'', None) for i in range(spec['count'])]\n"
        "else:\n"
        "    data, crc = zeros(spec['held'] >> 20)\n"
        "    entries.append((spec['lying'].encode(), 8, data, (crc, spec['stated'])))\n"
        "out, cd = bytearray(), bytearray()\n"
        "for name, method, data, stated in entries:\n"
        "    crc, size = stated or (zlib.crc32(data), len(data))\n"
        "    head = struct.pack('<HHHHHIIIHH', 20, 0, method, 0, 0x21, crc, len(data), size,\n"
        "                       len(name), 0)\n"
        "    cd += struct.pack('<IH', 0x02014b50, 20) + head + struct.pack('<HHHII', 0, 0, 0,\n"
        "                                                                0, len(out)) + name\n"
        "    out += struct.pack('<I', 0x04034b50) + head + name + data\n"
        "at, n = len(out), len(entries)\n"
        "out += cd\n"
        "if n > 0xFFFF:\n"
        "    z64 = len(out)\n"
        "    out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, n, n, len(cd), at)\n"
        "    out += struct.pack('<IIQI', 0x07064b50, 0, z64, 1)\n"
        "    n = 0xFFFF\n"
        "out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(cd), at, 0)\n"
        "open(path, 'wb').write(bytes(out))\n");
    QDir().mkpath(QFileInfo(Archive).absolutePath());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, Archive,
                  QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    return python.waitForFinished(300000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

} // namespace archivebombs
