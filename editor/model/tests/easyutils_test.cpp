#include "editor/model/easyutils.h"

#include "editor/model/easyclasses.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

TEST(EasyUtils, TextRoutines) {
    EXPECT_EQ(FirstNonBlankPos(QStringLiteral("   ")), 4);
    EXPECT_EQ(FirstNonBlankPos(QString()), 1);
    EXPECT_EQ(FirstNonBlankPos(QStringLiteral("\t x")), 3);
    EXPECT_EQ(TrimTrailingBlanks(QStringLiteral("ab \t\x01")), QStringLiteral("ab \t\x01"));
    EXPECT_EQ(TrimTrailingBlanks(QStringLiteral("ab \t ")), QStringLiteral("ab"));
    EXPECT_EQ(Unquote(QStringLiteral("'text\"")), QStringLiteral("text"));
    EXPECT_EQ(Unquote(QStringLiteral("\"")), QString());
    EXPECT_EQ(Unquote(QStringLiteral("text'")), QStringLiteral("text'"));
    EXPECT_EQ(TrimPunctuation(QStringLiteral("(\"word's\"),")), QStringLiteral("word's"));
    EXPECT_EQ(TrimPunctuation(QStringLiteral("'(),")), QString());
    EXPECT_EQ(RemoveTrailingLineBreak(QStringLiteral("a\r\n\n")), QStringLiteral("a\r"));
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), EasyPunctuation()), QStringLiteral("ab_c"));
    QString s = QStringLiteral("ab");
    PadRight(s, 4);
    EXPECT_EQ(s, QStringLiteral("ab  "));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
    EXPECT_FALSE(GetTempDirectory().endsWith(QLatin1Char('/')));
}

TEST(EasyUtils, PositionSearches) {
    const QString s = QStringLiteral("abcabc");
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 0), 2);
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 3), 5);
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 6), 0);
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 100), 5);
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 4), 2);
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 1), 0);
    EXPECT_EQ(LastPosFrom(QStringLiteral("abcabcd"), s, 100), 0);
}

TEST(EasyUtils, MailAddressesAndUrls) {
    struct Case {
        const char* Text;
        bool Mail;
        bool Url;
    };
    const Case cases[] = {
        {"a@b", false, false},         {"a@b.c", true, true},
        {"a@b@c.d", false, false},     {"mailto:anything", true, true},
        {"MailTo:x", true, true},      {"a.b@c", false, false},
        {"a@.b", false, false},        {"www.example.org", false, true},
        {"HTTPS://x", false, true},    {"file://x", false, true},
        {"example.org", false, false}, {"a@", false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(IsMailAddress(text), c.Mail) << c.Text;
        EXPECT_EQ(IsUrl(text), c.Url) << c.Text;
    }
    // Only web and mail addresses go to the desktop unasked.
    EXPECT_FALSE(OpenUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(OpenUrl(QStringLiteral("ftp://example.org")));
}

TEST(EasyUtils, CharacterSets) {
    EXPECT_TRUE(IsCharInSet(u'-', EasyWordChars()));
    EXPECT_FALSE(IsCharInSet(u'\'', EasyPunctuation()));
    EXPECT_FALSE(IsCharInSet(u'~', EasyPunctuation()));
    EXPECT_TRUE(IsCharInSet(u'~', EasyUrlChars()));
    EXPECT_TRUE(IsCharInSet(u'x', EasyUrlChars()));
    EXPECT_FALSE(IsCharInSet(QChar(0x100 + '-'), EasyWordChars())) << "above 255 never in a set";
    EXPECT_EQ(EasyBlanks().count(), 32u);
}

TEST(EasyUtils, FastComparisons) {
    const QString p = QStringLiteral("ECHO");
    EXPECT_EQ(CompareTextFast(QStringLiteral("echo"), p.constData(), 4), 0);
    EXPECT_LT(CompareTextFast(QStringLiteral("ech"), p.constData(), 4), 0);
    EXPECT_NE(CompareStrFast(QStringLiteral("echo"), p.constData(), 4), 0);
    EXPECT_GT(CompareTextFast(QStringLiteral("_"), p.constData(), 1), 0) << "'_' sorts after 'E'";
}

TEST(EasyUtils, Utf16WithoutByteOrderMark) {
    auto le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    auto be = [&](const QString& s) {
        QByteArray b = le(s);
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            std::swap(b[i], b[i + 1]);
        return b;
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Unicode;
        bool Big;
    };
    const QString text = QStringLiteral("<?php echo \"h\u00e9llo\"; // \u4e2d\u6587\r\n");
    const Case cases[] = {
        {"little-endian", le(text), true, false},
        {"big-endian", be(text), true, true},
        {"plain ASCII", text.toLatin1(), false, false},
        {"UTF-8", text.toUtf8(), false, false},
        {"one unit", QByteArray("a\0", 2), true, false},
        {"one byte", QByteArray("a"), false, false},
        {"NUL unit", QByteArray("a\0\0\0b\0", 6), false, false},
        {"reversed mark inside", le(QStringLiteral("ab")) + QByteArray("\xFE\xFF", 2), false,
         false},
        {"lone low surrogate", le(QStringLiteral("ab")) + QByteArray("\x00\xDC", 2), false, false},
        {"cut pair at the end", le(QStringLiteral("ab")) + QByteArray("\x3D\xD8", 2), true, false},
        {"Cyrillic with blanks",
         le(QStringLiteral("\u041f\u0440\u0438 \u0432\u0435\u0442 "
                           "\u043c\u0438 \u0440")),
         true, false},
    };
    for (const Case& c : cases) {
        bool big = false;
        EXPECT_EQ(IsTextUtf16(c.Bytes, big), c.Unicode) << c.Name;
        if (c.Unicode) {
            EXPECT_EQ(big, c.Big) << c.Name;
        }
    }
}

TEST(EasyUtils, StreamUnicodeTestKeepsOrRewindsThePosition) {
    struct Case {
        QByteArray Bytes;
        bool Unicode;
        quint16 Bom;
        qint64 Pos;
    };
    const Case cases[] = {
        {QByteArray(), false, 0, 0},
        {QByteArray("\xFF\xFEh\0", 4), true, 0xFEFF, 2},
        {QByteArray("\xFE\xFF\0h", 4), true, 0xFFFE, 2},
        {QByteArray("\0h\0i", 4), true, 0xFFFE, 0},
        {QByteArray("hi"), false, 0x6968, 0},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.Bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        quint16 bom = 1;
        EXPECT_EQ(IsStreamTextUnicode(buffer, bom), c.Unicode) << c.Bytes.toHex().constData();
        EXPECT_EQ(bom, c.Bom) << c.Bytes.toHex().constData();
        EXPECT_EQ(buffer.pos(), c.Pos) << c.Bytes.toHex().constData();
    }
}

TEST(EasyUtils, Hexadecimal) {
    EXPECT_EQ(BytesToHex(QByteArray("\x01\xAB\xff", 3)), QStringLiteral("01ABFF"));
    EXPECT_EQ(HexToBytes(QStringLiteral("01abFF7")), QByteArray("\x01\xAB\xFF", 3));
}

namespace {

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

void Fill(TSampleSettings& S) {
    S.CaseSensitive = true;
    S.Count = -40000;
    S.Big = 1LL << 40;
    S.Ratio = 2.5;
    S.TextToFind = QStringLiteral("\u00e9t\u00e9 \u4e2d");
    S.History = {QStringLiteral("one"), QStringLiteral("two")};
    S.Direction = TSampleSettings::srBackward;
    S.Options = TSampleSettings::TOptions(TSampleSettings::soCase) | TSampleSettings::soRegex;
    S.Transient = QStringLiteral("not stored");
}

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

TEST(EasyUtils, ObjectStreamRoundTrip) {
    TSampleSettings source;
    Fill(source);
    TChildSettings child;
    child.Width = 77;
    source.Child = &child;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteObjectToStream(buffer, &source));
    EXPECT_TRUE(buffer.data().startsWith("TPF0\x0BTEasyHolder"));
    EXPECT_TRUE(buffer.data().contains("P.Child.Width"));
    EXPECT_FALSE(buffer.data().contains("Transient"));

    TSampleSettings target;
    TChildSettings targetChild;
    target.Child = &targetChild;
    buffer.seek(0);
    ASSERT_TRUE(ReadObjectFromStream(buffer, &target));
    ExpectSame(source, target);
    EXPECT_EQ(targetChild.Width, 77);
    EXPECT_TRUE(target.Transient.isEmpty());
}

TEST(EasyUtils, MalformedObjectStreamsChangeNothing) {
    TSampleSettings source;
    Fill(source);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteObjectToStream(buffer, &source));
    const QByteArray whole = buffer.data();
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(20), whole.size() - 1}) {
        QByteArray bytes = whole.left(cut);
        QBuffer part(&bytes);
        part.open(QIODevice::ReadOnly);
        TSampleSettings target;
        EXPECT_FALSE(ReadObjectFromStream(part, &target)) << cut;
        EXPECT_EQ(target.Count, 0) << cut;
    }
}

TEST(EasyUtils, SettingsInAFlatIniFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EasySettings.txt"));
    TSampleSettings source;
    Fill(source);
    ASSERT_TRUE(SaveSettingsToIni(&source, path, QStringLiteral("SampleSettings")));
    TEasyIniFile ini(path);
    const QString hex = ini.ReadString(QStringLiteral("SampleSettings"), QString());
    EXPECT_TRUE(hex.startsWith(QStringLiteral("54504630"))) << "upper-case hexadecimal TPF0";
    TSampleSettings target;
    ASSERT_TRUE(LoadSettingsFromIni(&target, path, QStringLiteral("SampleSettings")));
    ExpectSame(source, target);
    EXPECT_FALSE(LoadSettingsFromIni(&target, path, QStringLiteral("Missing")));
}

TEST(EasyUtils, PropertiesByVariant) {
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
    ForEachStoredProperty(&s, pkString, true, [&](QObject*, const QMetaProperty&) { ++visited; });
    EXPECT_EQ(visited, 1) << "TextToFind; Transient is not stored";
}

TEST(EasyUtils, RegistryGoesThroughTheInstalledStore) {
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 5), QVariant(5));
    TMapStore store;
    SetEasyRegistryStore(&store);
    EXPECT_TRUE(WriteRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 42));
    EXPECT_EQ(ReadRegistryValue(QStringLiteral("K"), QStringLiteral("N"), 0), QVariant(42));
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
    SetEasyRegistryStore(nullptr);
}

#include "easyutils_test.moc"
