/*
 * Round-trip tests for the functions that persist a QObject's properties: to a binary stream, to
 * an ini file as hexadecimal text, and to a registry reached through a replaceable store. Most
 * tests fill a sample object with non-default values, save it, load into a fresh object and
 * compare the two. Others feed in truncated streams, convert single properties from variants, or
 * read values that are absent. The registry test installs an in-memory store and has to uninstall
 * it before that store is destroyed.
 */
#include "editor/model/easypersist.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easyinifile.h"

#include <QBuffer>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Offers one property per kind of value the persistence code meets, plus two special cases:
// Transient is declared STORED false and must not be written, and Child leads to a nested object.
class TSampleSettings : public QObject {
    Q_OBJECT
public:
    enum TDirection { srForward, srBackward };
    Q_ENUM(TDirection)
    enum TOption { soNone = 0, soCase = 1, soWords = 2, soRegex = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    Q_PROPERTY(bool CaseSensitive MEMBER CaseSensitive)
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(qlonglong Big MEMBER Big)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(QString TextToFind MEMBER TextToFind)
    Q_PROPERTY(QStringList History MEMBER History)
    Q_PROPERTY(TDirection Direction MEMBER Direction)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(QString Transient MEMBER Transient STORED false)
    Q_PROPERTY(QObject* Child MEMBER Child)

    bool CaseSensitive = false;
    int Count = 0;
    qlonglong Big = 0;
    double Ratio = 0;
    QString TextToFind;
    QStringList History;
    TDirection Direction = srForward;
    TOptions Options;
    QString Transient;
    // Not owned: the stream test points it at an object on its own stack, and elsewhere it stays
    // null.
    QObject* Child = nullptr;
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions Value) { Options = Value; }
};

class TChildSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER Width)
public:
    int Width = 0;
};

// Each value differs from the member's default, so a property lost on the way shows up in
// ExpectSame. Child is left to the caller.
void Fill(TSampleSettings& S) {
    S.CaseSensitive = true;
    // Below -32768, so the value does not fit in 16 bits.
    S.Count = -40000;
    // 2^40 needs more than 32 bits and would be lost in an int.
    S.Big = 1LL << 40;
    // 2.5 is exact in binary, which lets ExpectSame compare doubles for equality.
    S.Ratio = 2.5;
    // Mixes a letter that Latin-1 has with one it lacks, so a one-byte encoding could not carry
    // the text.
    S.TextToFind = QStringLiteral("\u00e9t\u00e9 \u4e2d");
    S.History = {QStringLiteral("one"), QStringLiteral("two")};
    S.Direction = TSampleSettings::srBackward;
    // The first flag is wrapped because no flag operators are declared for the enum: a plain
    // soCase | soRegex would be an int. The result is 1 | 4 = 5.
    S.Options = TSampleSettings::TOptions(TSampleSettings::soCase) | TSampleSettings::soRegex;
    S.Transient = QStringLiteral("not stored");
}

// Leaves out Transient, which is meant to differ after loading, and Child, whose pointer belongs
// to each object.
void ExpectSame(const TSampleSettings& A, const TSampleSettings& B) {
    EXPECT_EQ(A.CaseSensitive, B.CaseSensitive);
    EXPECT_EQ(A.Count, B.Count);
    EXPECT_EQ(A.Big, B.Big);
    EXPECT_EQ(A.Ratio, B.Ratio);
    EXPECT_EQ(A.TextToFind, B.TextToFind);
    EXPECT_EQ(A.History, B.History);
    EXPECT_EQ(A.Direction, B.Direction);
    EXPECT_EQ(A.Options, B.Options);
}

class TMapStore : public TEasyRegistryStore {
public:
    std::optional<QVariant> ReadValue(const QString& Key, const QString& Name) override {
        // Uses find because operator[] would insert an entry for a name that was only read.
        const auto it = Values.find({Key, Name});
        if (it == Values.end())
            return std::nullopt;
        return it->second;
    }
    bool WriteValue(const QString& Key, const QString& Name, const QVariant& Value) override {
        Values[{Key, Name}] = Value;
        return true;
    }
    std::map<std::pair<QString, QString>, QVariant> Values;
};

} // namespace

TEST(EasyPersist, ObjectStreamRoundTrip) {
    TSampleSettings source;
    Fill(source);
    TChildSettings child;
    child.Width = 77;
    source.Child = &child;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteObjectToStream(buffer, &source));
    // The byte 0x0B is 11, the length of "TEasyHolder", which follows it.
    EXPECT_TRUE(buffer.data().startsWith("TPF0\x0BTEasyHolder"));
    EXPECT_TRUE(buffer.data().contains("P.Child.Width"));
    EXPECT_FALSE(buffer.data().contains("Transient"));

    TSampleSettings target;
    TChildSettings targetChild;
    // The target gets its own child first; the stored width is then written into that object.
    target.Child = &targetChild;
    // Writing left the position at the end, so reading has to start over.
    buffer.seek(0);
    ASSERT_TRUE(ReadObjectFromStream(buffer, &target));
    ExpectSame(source, target);
    EXPECT_EQ(targetChild.Width, 77);
    EXPECT_TRUE(target.Transient.isEmpty());
}

TEST(EasyPersist, MalformedObjectStreamsChangeNothing) {
    TSampleSettings source;
    Fill(source);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteObjectToStream(buffer, &source));
    const QByteArray whole = buffer.data();
    // The cuts give an empty stream, one ending inside the four-byte signature, one just past the
    // 16-byte opening (4 + 1 + 11), and one lacking only its last byte.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(20), whole.size() - 1}) {
        QByteArray bytes = whole.left(cut);
        QBuffer part(&bytes);
        part.open(QIODevice::ReadOnly);
        TSampleSettings target;
        EXPECT_FALSE(ReadObjectFromStream(part, &target)) << cut;
        // The source holds -40000, so 0 shows that a failed read did not set Count.
        EXPECT_EQ(target.Count, 0) << cut;
    }
}

TEST(EasyPersist, SettingsInAFlatIniFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EasySettings.txt"));
    TSampleSettings source;
    Fill(source);
    ASSERT_TRUE(SaveSettingsToIni(&source, path, QStringLiteral("SampleSettings")));
    TEasyIniFile ini(path);
    const QString hex = ini.ReadString(QStringLiteral("SampleSettings"), QString());
    // 54 50 46 30 are the ASCII codes of "TPF0", the signature that opens the binary stream.
    EXPECT_TRUE(hex.startsWith(QStringLiteral("54504630"))) << "upper-case hexadecimal TPF0";
    TSampleSettings target;
    ASSERT_TRUE(LoadSettingsFromIni(&target, path, QStringLiteral("SampleSettings")));
    ExpectSame(source, target);
    EXPECT_FALSE(LoadSettingsFromIni(&target, path, QStringLiteral("Missing")));
}

TEST(EasyPersist, PropertiesByVariant) {
    TSampleSettings s;
    const QMetaObject* mo = s.metaObject();
    const QMetaProperty count = mo->property(mo->indexOfProperty("Count"));
    const QMetaProperty flag = mo->property(mo->indexOfProperty("CaseSensitive"));
    const QMetaProperty dir = mo->property(mo->indexOfProperty("Direction"));
    EXPECT_TRUE(SetPropFromVariant(&s, count, QStringLiteral("12")));
    EXPECT_EQ(s.Count, 12);
    EXPECT_FALSE(SetPropFromVariant(&s, count, QStringLiteral("x12")));
    EXPECT_TRUE(SetPropFromVariant(&s, count, true));
    EXPECT_EQ(s.Count, 1);
    EXPECT_TRUE(SetPropFromVariant(&s, flag, QStringLiteral("1")));
    EXPECT_TRUE(s.CaseSensitive);
    EXPECT_TRUE(SetPropFromVariant(&s, dir, 1));
    EXPECT_EQ(s.Direction, TSampleSettings::srBackward);
    EXPECT_EQ(GetPropAsVariant(&s, nullptr), QVariant(0));
    EXPECT_EQ(GetPropAsVariant(&s, &count).toInt(), 1);

    int visited = 0;
    // History is a string list and does not count as pkString.
    ForEachStoredProperty(&s, pkString, true, [&](QObject*, const QMetaProperty&) { ++visited; });
    EXPECT_EQ(visited, 1) << "TextToFind; Transient is not stored";
}

TEST(EasyPersist, RegistryGoesThroughTheInstalledStore) {
    // No store is installed yet, so the default comes back.
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 5), QVariant(5));
    TMapStore store;
    SetEasyRegistryStore(&store);
    EXPECT_TRUE(WriteRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 42));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 0), QVariant(42));
    // The default's type decides the result's type: the stored integer 42 is returned as text.
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), QString()),
              QVariant(QStringLiteral("42")));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral(""), 7), QVariant(7));
    // An unsupported default type is an error only when the value exists.
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("Absent"), QVariant(QPoint())),
              QVariant(QPoint()));
    EXPECT_THROW(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), QVariant(QPoint())),
                 EEasyError);
    EXPECT_THROW(WriteRegistryValue(QStringLiteral("K"), QStringLiteral("N"), QVariant(QPoint())),
                 EEasyError);

    EXPECT_TRUE(WriteRegistryStream(QStringLiteral("K"), QStringLiteral("S"), "bytes"));
    EXPECT_EQ(ReadRegistryStream(QStringLiteral("K"), QStringLiteral("S")), QByteArray("bytes"));
    EXPECT_FALSE(ReadRegistryStream(QStringLiteral("K"), QStringLiteral("Absent")).has_value());

    TSampleSettings source;
    Fill(source);
    EXPECT_TRUE(SavePropertiesToRegistry(&source, QStringLiteral("Editor")));
    TSampleSettings target;
    LoadPropertiesFromRegistry(&target, QStringLiteral("Editor"));
    ExpectSame(source, target);
    // The store lives on this test's stack, so it must be uninstalled before the test returns.
    SetEasyRegistryStore(nullptr);
}

#include "easypersist_test.moc"
