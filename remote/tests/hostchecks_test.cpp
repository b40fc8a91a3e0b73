/*
 * Checks the known-hosts handling against keys built by hand: how names, key types and
 * fingerprints are written, which lines of the file count as entries, how the file is created and
 * kept private, and how curl's host key callback answers. The fake keys carry a real type name and
 * repeated filler bytes, which is enough because nothing here does cryptography with them. The
 * callback tests pass a THostKeyCheck as the user pointer, then read the outcome from its flags
 * and from the file on disk. That file is the shared state, so tests either use a fresh temporary
 * folder or count on the rows' order.
 */
#include "remote/hostchecks.h"

#include "foundation/myunicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the callers; the test that cares about existence checks it separately.
QByteArray ReadAll(const QString& File) {
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An SSH key blob: the wire form, a length-prefixed type name and key bytes.
QByteArray KeyBlob(const QByteArray& Type, char Fill) {
    // The filler character tells keys of one type apart. KeyBlob("ssh-ed25519", 'k') gives 4 + 11
    // + 4 + 32 = 51 bytes: the length 11, the name, the length 32, then 32 times 'k'.
    QByteArray blob;
    auto add = [&blob](const QByteArray& Part) {
        // The length goes out as four bytes, highest first, as the SSH wire format wants it: 11
        // becomes 0, 0, 0, 11. Each cast to char keeps just the low eight bits of the shifted
        // value.
        const quint32 n = quint32(Part.size());
        blob += char(n >> 24);
        blob += char(n >> 16);
        blob += char(n >> 8);
        blob += char(n);
        blob += Part;
    };
    add(Type);
    add(QByteArray(32, Fill));
    return blob;
}

// The permissions a private file must report, compared for exact equality. Qt on Unix reports the
// rights of the current user next to those of the owner, so both pairs are needed; with the owner
// flags alone the comparison would fail on a correct 0600 file.
QFile::Permissions OwnerReadWrite() {
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

// Port 22 leaves the bare host name, while another port gives the bracketed form with the port
// behind it. The brackets also keep the colons of an IPv6 address apart from the one before the
// port, as in [::1]:2222.
TEST(KnownHosts, NamesTypesAndFingerprints) {
    EXPECT_EQ(KnownHostName(QStringLiteral("example.com"), 22), QStringLiteral("example.com"));
    EXPECT_EQ(KnownHostName(QStringLiteral("127.0.0.1"), 2222), QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(KnownHostName(QStringLiteral("::1"), 2222), QStringLiteral("[::1]:2222"));
    const QByteArray blob = KeyBlob("ssh-ed25519", 'k');
    EXPECT_EQ(SshKeyTypeName(blob), QStringLiteral("ssh-ed25519"));
    // The prefix 0, 0, 1, 0 announces a name of 256 bytes, but three follow, so no type can be
    // read and the result is empty. The size 7 must be given because the literal begins with a
    // zero byte and would otherwise count as an empty string.
    EXPECT_EQ(SshKeyTypeName(QByteArray("\0\0\1\0abc", 7)), QString());
    EXPECT_TRUE(SshKeyFingerprint(blob).startsWith(QStringLiteral("SHA256:")));
    // A SHA-256 digest has 32 bytes, which base64 writes as 44 characters with one '=' at the end.
    // OpenSSH leaves that padding out, and so must the fingerprint, or a comparison by eye or by
    // text would differ.
    EXPECT_FALSE(SshKeyFingerprint(blob).endsWith(QLatin1Char('=')));
}

// The fingerprint the person compares with the server's own is the one ssh-keygen prints.
TEST(KnownHosts, FingerprintMatchesSshKeygen) {
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    // Without the tool there is nothing to compare with, so the test counts as skipped and not as
    // failed.
    if (keygen.isEmpty())
        GTEST_SKIP() << "ssh-keygen is not installed";
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key"));
    QProcess make;
    make.start(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                        QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
    ASSERT_TRUE(make.waitForFinished(30000));
    QProcess show;
    show.start(keygen, {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                        QStringLiteral("-f"), key + QStringLiteral(".pub")});
    ASSERT_TRUE(show.waitForFinished(30000));
    // The listing has the form "256 SHA256:... comment (ED25519)", so the field at index 1 is the
    // fingerprint. In the .pub file read next, index 1 is the base64 key between the type name and
    // the comment.
    const QByteArray printed = show.readAllStandardOutput().split(' ').value(1);
    const QByteArray publicLine = ReadAll(key + QStringLiteral(".pub"));
    const QByteArray blob = QByteArray::fromBase64(publicLine.split(' ').value(1));
    EXPECT_EQ(SshKeyTypeName(blob), QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(SshKeyFingerprint(blob), QString::fromLatin1(printed));
}

// Eight lines go in and three entries come out. The line for host.a and host.b counts twice, once
// for each name, and its CR before the line feed does no harm. Words after the key are ignored.
TEST(KnownHosts, ParsingSkipsWhatIsNoPlainEntry) {
    const QByteArray ed = KeyBlob("ssh-ed25519", 'a');
    const QByteArray rsa = KeyBlob("ssh-rsa", 'b');
    // The lines to be skipped follow the two good ones: a hashed host name, a line with an @
    // marker, one whose stated type ssh-rsa disagrees with the ssh-ed25519 inside its blob, and
    // one that ends before the key.
    const QByteArray text = "# comment\n"
                            "\n"
                            "[127.0.0.1]:2222 ssh-ed25519 " +
                            ed.toBase64() +
                            " comment words\n"
                            "host.a,host.b ssh-rsa " +
                            rsa.toBase64() +
                            "\r\n"
                            "|1|hashed= ssh-rsa " +
                            rsa.toBase64() +
                            "\n"
                            "@revoked bad ssh-rsa " +
                            rsa.toBase64() +
                            "\n"
                            "mismatch ssh-rsa " +
                            ed.toBase64() +
                            "\n"
                            "short ssh-rsa\n";
    const QList<TKnownHostEntry> entries = ParseKnownHosts(text);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Name, QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(entries[0].Blob, ed);
    EXPECT_EQ(entries[1].Name, QStringLiteral("host.a"));
    EXPECT_EQ(entries[2].Name, QStringLiteral("host.b"));
    EXPECT_EQ(entries[2].KeyType, QStringLiteral("ssh-rsa"));
}

TEST(KnownHosts, FileIsMadeAndKeptPrivate) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ftp_known_hosts"));
    QString error;
    ASSERT_TRUE(PrepareKnownHostsFile(file, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite());
    // A file someone opened up is closed again.
    QFile::setPermissions(file, OwnerReadWrite() | QFile::ReadOther | QFile::ReadGroup);
    ASSERT_TRUE(PrepareKnownHostsFile(file, error));
    EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite());

    const QByteArray first = KeyBlob("ssh-ed25519", '1');
    const QByteArray second = KeyBlob("ssh-rsa", '2');
    // The two calls cover both name forms, and the second must add to the file without disturbing
    // the first entry. The order checked below is the order of the calls.
    ASSERT_TRUE(RememberHostKey(file, QStringLiteral("127.0.0.1"), 2222, first, error));
    ASSERT_TRUE(RememberHostKey(file, QStringLiteral("example.com"), 22, second, error));
    EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite());
    const QList<TKnownHostEntry> entries = ParseKnownHosts(ReadAll(file));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Name, QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(entries[0].Blob, first);
    EXPECT_EQ(entries[1].Name, QStringLiteral("example.com"));
    EXPECT_EQ(entries[1].Blob, second);

    // With no path there is no file to prepare, and the call has to report that as a failure.
    EXPECT_FALSE(PrepareKnownHostsFile(QString(), error));
}

// The key callback as curl calls it: a known key passes, an unknown one is asked about once and
// written on yes, a changed one is refused without asking and names both keys.
TEST(KnownHosts, KeyCallbackAnswers) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ftp_known_hosts"));
    QString error;
    ASSERT_TRUE(PrepareKnownHostsFile(file, error));
    const QByteArray key = KeyBlob("ssh-ed25519", 'x');
    const QByteArray other = KeyBlob("ssh-ed25519", 'y');
    const QByteArray knownBase64 = other.toBase64();
    // curl marks the encoding by the length: a size above zero means raw bytes, while zero means a
    // base64 string ended by a zero byte. The server's key comes raw and the one from the file
    // comes as base64, so the callback must handle both. The structs just point into the byte
    // arrays, which have to outlive them.
    curl_khkey found{key.constData(), size_t(key.size()), CURLKHTYPE_ED25519};
    curl_khkey known{knownBase64.constData(), 0, CURLKHTYPE_ED25519};

    // Match and Answer are the input, the rest is what must come out. LinesAfter counts the
    // entries in the file, which the rows share, so it adds up: the third row writes one entry and
    // the fourth still finds one. Reordering the rows would break these counts.
    struct Row {
        curl_khmatch Match;
        bool Answer;
        int Result;
        int Questions;
        bool Remembered;
        bool Changed;
        int LinesAfter;
    };
    const Row rows[] = {
        {CURLKHMATCH_OK, false, CURLKHSTAT_FINE, 0, false, false, 0},
        {CURLKHMATCH_MISSING, false, CURLKHSTAT_REJECT, 1, false, false, 0},
        // Accepted: written, and the session connects again to find it there.
        {CURLKHMATCH_MISSING, true, CURLKHSTAT_REJECT, 1, true, false, 1},
        {CURLKHMATCH_MISMATCH, true, CURLKHSTAT_REJECT, 0, false, true, 1},
    };
    for (const Row& row : rows) {
        // A new check for each row, since the callback leaves its results in it and flags from an
        // earlier row would hide a missing one. AskHostKeyChange stays unset, which is why the
        // mismatch row expects no question although its Answer is true.
        THostKeyCheck check;
        check.Host = QStringLiteral("127.0.0.1");
        check.Port = 2222;
        check.KnownHostsFile = file;
        int questions = 0;
        THostKeyQuestion asked;
        check.AskHostKey = [&](const THostKeyQuestion& Question) {
            ++questions;
            asked = Question;
            return row.Answer;
        };
        const int result =
            HostKeyCallback(nullptr, row.Match == CURLKHMATCH_MISMATCH ? &known : nullptr, &found,
                            row.Match, &check);
        EXPECT_EQ(result, row.Result) << row.Match;
        EXPECT_EQ(questions, row.Questions) << row.Match;
        EXPECT_EQ(check.Remembered, row.Remembered) << row.Match;
        EXPECT_EQ(check.Changed, row.Changed) << row.Match;
        // The fingerprint is filled in whatever the outcome, even for a key that already matched.
        EXPECT_EQ(check.Fingerprint, SshKeyFingerprint(key));
        EXPECT_EQ(ParseKnownHosts(ReadAll(file)).size(), row.LinesAfter) << row.Match;
        if (questions > 0) {
            EXPECT_EQ(asked.Sha256, SshKeyFingerprint(key));
            EXPECT_EQ(asked.KeyType, QStringLiteral("ssh-ed25519"));
            EXPECT_EQ(asked.Port, 2222);
        }
        if (row.Changed) {
            EXPECT_EQ(check.OldFingerprint, SshKeyFingerprint(other));
        }
    }
    EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite());
}

// The bytes 0A, FF and 10 become upper-case pairs joined by colons. The first one shows that a
// leading zero is kept, and no colon follows the last pair.
TEST(Certificates, FingerprintText) {
    EXPECT_EQ(ColonHex(QByteArray::fromHex("0aff10")), QStringLiteral("0A:FF:10"));
}

// A changed key as curl reports it: refused without a question when nobody asks about changes,
// refused on No with the file as it was, and on Replace written where the old entry was (the
// other servers' lines untouched) for the next connect to find.
TEST(KnownHosts, ChangedKeyReplacedOnlyOnPurpose) {
    const QByteArray newKey = KeyBlob("ssh-ed25519", 'n');
    const QByteArray oldKey = KeyBlob("ssh-ed25519", 'o');
    const QByteArray otherKey = KeyBlob("ssh-ed25519", 'p');
    // The entry to be changed stands between two others, and last.example holds the very same old
    // key. A replacement that searched by key alone, without the host name, would alter that line
    // too and fail the comparison.
    const QByteArray before = "other.example ssh-ed25519 " + otherKey.toBase64() +
                              "\n[127.0.0.1]:2222 ssh-ed25519 " + oldKey.toBase64() +
                              "\nlast.example ssh-ed25519 " + oldKey.toBase64() + '\n';
    QByteArray replaced = before;
    replaced.replace("[127.0.0.1]:2222 ssh-ed25519 " + oldKey.toBase64(),
                     "[127.0.0.1]:2222 ssh-ed25519 " + newKey.toBase64());
    const QByteArray oldBase64 = oldKey.toBase64();
    curl_khkey found{newKey.constData(), size_t(newKey.size()), CURLKHTYPE_ED25519};
    curl_khkey known{oldBase64.constData(), 0, CURLKHTYPE_ED25519};

    // In the first row Answer has no effect because no change question is installed. The remaining
    // rows differ in Answer alone, so the answer by itself decides whether After is the old text
    // or the replaced one.
    struct TRow {
        const char* Name;
        bool Asks;
        bool Answer;
        int Questions;
        bool Replaced;
        QByteArray After;
    };
    const TRow rows[] = {
        {"nobody asks", false, true, 0, false, before},
        {"No", true, false, 1, false, before},
        {"Replace", true, true, 1, true, replaced},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from its own copy of the file, so that a replacement in one cannot reach
        // another.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ftp_known_hosts"));
        QString error;
        ASSERT_TRUE(WriteFileAtomic(file, before, true, error)) << error.toStdString();
        ASSERT_TRUE(PrepareKnownHostsFile(file, error));
        THostKeyCheck check;
        check.Host = QStringLiteral("127.0.0.1");
        check.Port = 2222;
        check.KnownHostsFile = file;
        check.AskHostKey = [](const THostKeyQuestion&) {
            ADD_FAILURE() << "a changed key is not asked as an unknown one";
            return true;
        };
        std::vector<THostKeyQuestion> asked;
        if (row.Asks)
            check.AskHostKeyChange = [&](const THostKeyQuestion& Question) {
                asked.push_back(Question);
                return row.Answer;
            };
        // Refused either way: after a replacement the session connects again.
        EXPECT_EQ(HostKeyCallback(nullptr, &known, &found, CURLKHMATCH_MISMATCH, &check),
                  CURLKHSTAT_REJECT);
        ASSERT_EQ(int(asked.size()), row.Questions);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].Sha256, SshKeyFingerprint(newKey));
            EXPECT_EQ(asked[0].OldSha256, SshKeyFingerprint(oldKey));
            EXPECT_EQ(asked[0].KeyType, QStringLiteral("ssh-ed25519"));
            EXPECT_EQ(asked[0].OldKeyType, QStringLiteral("ssh-ed25519"));
            EXPECT_EQ(asked[0].Port, 2222);
        }
        // Changed reports that the keys differed and stays set even once the person has agreed to
        // the new key. Replaced and Remembered are what tell that the new key was written.
        EXPECT_TRUE(check.Changed);
        EXPECT_EQ(check.Replaced, row.Replaced);
        EXPECT_EQ(check.Remembered, row.Replaced);
        EXPECT_EQ(ReadAll(file), row.After);
        EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite());
    }
}

// Replacing a key touches only the server's own entry holding the old key: a line naming other
// servers too keeps them with the old key, the same host on another port keeps its key, and
// without an entry holding the old key the new one is added.
TEST(KnownHosts, ReplacingAKeyTouchesOnlyThatEntry) {
    const QByteArray n = KeyBlob("ssh-ed25519", 'n').toBase64();
    const QByteArray o = KeyBlob("ssh-ed25519", 'o').toBase64();
    const QByteArray r = KeyBlob("ssh-rsa", 'r').toBase64();
    // Before and After are whole file contents compared byte for byte, so comments, order and line
    // ends count as well.
    struct TRow {
        const char* Name;
        QByteArray Before;
        QByteArray After;
    };
    // In the first row the shared line is split: a.example keeps the old key and [h]:2222 gets a
    // line of its own below it. In the last row the text ends without a line feed, so one has to
    // be put in before the added entry, or both would run together on one line.
    const TRow rows[] = {
        {"a line shared with another name", "a.example,[h]:2222 ssh-ed25519 " + o + '\n',
         "a.example ssh-ed25519 " + o + "\n[h]:2222 ssh-ed25519 " + n + '\n'},
        {"another port keeps its key",
         "[h]:2223 ssh-ed25519 " + o + "\n[h]:2222 ssh-ed25519 " + o + "\n# note\n",
         "[h]:2223 ssh-ed25519 " + o + "\n[h]:2222 ssh-ed25519 " + n + "\n# note\n"},
        {"no entry with the old key", "[h]:2222 ssh-rsa " + r,
         "[h]:2222 ssh-rsa " + r + "\n[h]:2222 ssh-ed25519 " + n + '\n'},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ftp_known_hosts"));
        QString error;
        ASSERT_TRUE(WriteFileAtomic(file, row.Before, true, error));
        // The keys are passed raw while the file holds them as base64. Success is expected in the
        // last row too, where nothing is replaced and the key is added.
        EXPECT_TRUE(ReplaceHostKey(file, QStringLiteral("h"), 2222, KeyBlob("ssh-ed25519", 'o'),
                                   KeyBlob("ssh-ed25519", 'n'), error))
            << error.toStdString();
        EXPECT_EQ(ReadAll(file), row.After);
    }
}
