#include "foundation/datafiles.h"
#include "foundation/tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* Name) {
    return ReadBytes(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(Name));
}

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

class DataFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char* Name) const { return Dir.filePath(QLatin1String(Name)); }
    QString Mixed() {
        const QString Name = Path("mixed.ini");
        WriteBytes(Name, Fixture("data_mixed.ini"));
        return Name;
    }

    QTemporaryDir Dir;
};

TEST_F(DataFile, ReadsLinesAsStored) {
    const TMemDataFile File(Mixed());
    struct Case {
        const char* Section;
        const char* Ident;
        const char* Expected;
    };
    const Case Cases[] = {
        {"Colors", "Background", "#FFFFFF"},           // the first of two sections named alike
        {"COLORS", "background", "#FFFFFF"},           // letter case of either name does not matter
        {"Colors", " Padded ", " value with blanks "}, // nothing is trimmed
        {"Colors", "Padded", "<default>"},
        {"Colors", "Equation", "a=b"},              // the name ends at the first "="
        {"Colors", "plain list line", "<default>"}, // a line without "=" has no name
        {"Tags", "", "c"},
        {"Tags", "b", ""},
        {"Last", "x", "1"},
        {"Missing", "x", "<default>"},
        {"Colors", "orphan", "<default>"}, // lines before the first section are dropped
        {"Colors]", "x", "<default>"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(File.ReadString(S(C.Section), S(C.Ident), QStringLiteral("<default>")),
                  S(C.Expected))
            << C.Section << "/" << C.Ident;

    QStringList List;
    File.ReadSections(List);
    EXPECT_EQ(List, QString("Colors|colors|Empty|Tags|Last").split(u'|'));
    File.ReadSection(QStringLiteral("tags"), List);
    EXPECT_EQ(List, QStringList({"", "b", "", "", ""}));
    File.ReadSectionValues(QStringLiteral("colors"), List);
    EXPECT_EQ(List, QStringList({"Background=#FFFFFF", " Padded = value with blanks ",
                                 "plain list line", "Equation=a=b"}));
    File.ReadSectionValues(QStringLiteral("Missing"), List);
    EXPECT_TRUE(List.isEmpty());
    // The second "colors" holds a line that only looks like a header; "[Colors] " at the end of
    // Tags is one too (a blank after the bracket).
    EXPECT_TRUE(File.SectionExists(QStringLiteral("Tags")));
    EXPECT_FALSE(File.SectionExists(QStringLiteral("Empty"))); // an empty section counts as missing
    EXPECT_FALSE(File.SectionExists(QStringLiteral("Nowhere")));
    EXPECT_TRUE(File.ValueExists(QStringLiteral("colors"), QStringLiteral("BACKGROUND")));
    EXPECT_FALSE(File.ValueExists(QStringLiteral("Colors"), QStringLiteral("plain list line")));
}

TEST_F(DataFile, RoundTripsToTheWrittenLayout) {
    const QString Name = Mixed();
    QFile::setPermissions(Name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        TMemDataFile File(Name);
        File.UpdateFile();
    }
    const QByteArray Written = Fixture("data_mixed_written.ini");
    EXPECT_EQ(ReadBytes(Name), Written);
    // A file the user made private stays private.
    EXPECT_EQ(QFileInfo(Name).permissions() & 0x0077, 0);
    // The written layout reads back to the same file, byte for byte.
    TMemDataFile Again(Name);
    Again.UpdateFile();
    EXPECT_EQ(ReadBytes(Name), Written);
}

TEST_F(DataFile, WritesKeepPlaceAndOrder) {
    const QString Name = Mixed();
    TMemDataFile File(Name);
    File.WriteString(QStringLiteral("COLORS"), QStringLiteral("background"), QStringLiteral("red"));
    File.WriteString(QStringLiteral("Colors"), QStringLiteral("New"), QStringLiteral("v"));
    File.WriteValue(QStringLiteral("Colors"), QStringLiteral("plain list line"));
    File.WriteValue(QStringLiteral("Colors"), QStringLiteral("Equation"));
    File.WriteInteger(QStringLiteral("Added"), QStringLiteral("N"), -7);
    File.WriteBool(QStringLiteral("Added"), QStringLiteral("B"), true);
    File.DeleteKey(QStringLiteral("Tags"), QStringLiteral("B"));
    File.RenameSection(QStringLiteral("last"), QStringLiteral("Final"));
    QStringList List;
    File.ReadSectionValues(QStringLiteral("Colors"), List);
    // The existing name keeps its place (and takes the new spelling); a new name is appended;
    // a plain line replaces the line of that name, and is appended when no line has the name.
    EXPECT_EQ(List, QStringList({"background=red", " Padded = value with blanks ",
                                 "plain list line", "Equation", "New=v", "plain list line"}));
    File.ReadSections(List);
    EXPECT_EQ(List, QString("Colors|colors|Empty|Tags|Final|Added").split(u'|'));
    File.ReadSectionValues(QStringLiteral("Added"), List);
    EXPECT_EQ(List, QStringList({"N=-7", "B=1"}));
    File.ReadSectionValues(QStringLiteral("Tags"), List);
    EXPECT_EQ(List, QStringList({"a", "=c", "\t", "[Colors] "}));

    // Erasing the first of two sections named alike uncovers the second.
    File.EraseSection(QStringLiteral("colors"));
    EXPECT_EQ(File.ReadString(QStringLiteral("Colors"), QStringLiteral("Background")),
              QStringLiteral("#000000"));
    File.EraseSection(QStringLiteral("colors"));
    File.EraseSection(QStringLiteral("colors"));
    EXPECT_FALSE(File.SectionExists(QStringLiteral("Colors")));
}

// Sections named after local files: two names differing in letter case are two sections for
// every operation, read back from the file too; value names still ignore case.
TEST_F(DataFile, CaseSensitiveSectionsKeepNamesApart) {
    const QString Name = Path("memory.ini");
    {
        TMemDataFile File(Name);
        File.SetCaseSensitiveSections(true);
        File.WriteString(S("/a/Readme.md"), S("Cursor"), S("1"));
        File.WriteString(S("/a/README.md"), S("Cursor"), S("2"));
        File.WriteString(S("/a/readme.md"), S("Cursor"), S("3"));
        File.EraseSection(S("/a/README.md"));
        File.UpdateFile();
    }
    TMemDataFile File(Name);
    QStringList List;
    File.ReadSections(List);
    EXPECT_EQ(List, QStringList({"/a/Readme.md", "/a/readme.md"}));
    // Without the option the first of the names alike answers.
    EXPECT_EQ(File.ReadString(S("/a/readme.md"), S("Cursor")), S("1"));
    File.SetCaseSensitiveSections(true);
    EXPECT_EQ(File.ReadString(S("/a/readme.md"), S("CURSOR")), S("3"));
    EXPECT_EQ(File.ReadString(S("/a/Readme.md"), S("cursor")), S("1"));
    EXPECT_FALSE(File.SectionExists(S("/a/README.md")));
    File.RenameSection(S("/a/readme.md"), S("/a/README.md"));
    File.DeleteKey(S("/a/Readme.md"), S("Cursor"));
    File.GetStrings(List);
    EXPECT_EQ(List, QStringList({"[/a/Readme.md]", "", "[/a/README.md]", "Cursor=3", ""}));
}

// Value names keyed by file paths: with the option "A.css" and "a.css" are two values in a short
// section and in a long (indexed) one alike, written, replaced, read back and deleted apart; a
// file read again without the option finds the first of the names alike.
TEST_F(DataFile, CaseSensitiveNamesKeepValuesApart) {
    for (const int Padding : {0, 100}) {
        SCOPED_TRACE(Padding);
        const QString Name = Path("names.ini");
        QFile::remove(Name);
        {
            TMemDataFile File(Name);
            File.SetCaseSensitiveNames(true);
            for (int I = 0; I < Padding; ++I)
                File.WriteString(S("P"), QStringLiteral("pad%1").arg(I), S("x"));
            File.WriteString(S("P"), S("css\\A.css"), S("1"));
            File.WriteString(S("P"), S("css\\a.css"), S("2"));
            File.WriteString(S("P"), S("css\\A.CSS"), S("3"));
            File.WriteString(S("P"), S("css\\a.css"), S("4"));
            File.DeleteKey(S("P"), S("css\\A.CSS"));
            EXPECT_EQ(File.ReadString(S("P"), S("css\\A.css")), S("1"));
            EXPECT_EQ(File.ReadString(S("P"), S("css\\a.css")), S("4"));
            EXPECT_EQ(File.ReadString(S("P"), S("css\\A.CSS"), S("-")), S("-"));
            File.UpdateFile();
        }
        TMemDataFile File(Name);
        QStringList Lines;
        File.ReadSectionValues(S("P"), Lines);
        EXPECT_EQ(Lines.mid(Padding), QStringList({"css\\A.css=1", "css\\a.css=4"}));
        EXPECT_EQ(File.ReadString(S("P"), S("CSS\\A.CSS")), S("1"));
        // Turned on after a long section was indexed without it.
        File.SetCaseSensitiveNames(true);
        EXPECT_EQ(File.ReadString(S("P"), S("css\\a.css")), S("4"));
        EXPECT_EQ(File.ReadString(S("P"), S("CSS\\A.CSS"), S("-")), S("-"));
    }
}

// Long sections (a key per file of a project) are looked up through an index; they must answer
// every operation exactly as short ones do.
TEST_F(DataFile, LongSectionsAnswerAsShortOnes) {
    QStringList Results[2];
    for (const int Padding : {0, 100}) {
        QByteArray Text = "[S]\n";
        for (int I = 0; I < Padding; ++I)
            Text += "Pad" + QByteArray::number(I) + "=x\n";
        Text += "Key=1\nkey=2\nplain\n=empty\nDup=a\n";
        const QString Name = Path("long.ini");
        WriteBytes(Name, Text);
        TMemDataFile File(Name);
        QStringList& R = Results[Padding ? 1 : 0];
        const QString S = QStringLiteral("s");
        const auto Note = [&](const char* Ident) {
            R.append(File.ReadString(S, QString::fromLatin1(Ident), QStringLiteral("<none>")) +
                     (File.ValueExists(S, QString::fromLatin1(Ident)) ? "+" : "-"));
        };
        File.WriteString(S, QStringLiteral("KEY"), QStringLiteral("3")); // the first of two
        Note("key");
        File.DeleteKey(S, QStringLiteral("Key")); // uncovers the second
        Note("kEy");
        File.WriteValue(S, QStringLiteral("key")); // a plain line now: no name
        Note("key");
        File.WriteString(S, QStringLiteral("New"), QStringLiteral("n"));
        File.WriteString(S, QStringLiteral("NEW"), QStringLiteral("m"));
        Note("new");
        Note("");
        Note("plain");
        Note("dup");
        QStringList Lines;
        File.ReadSectionValues(S, Lines);
        R += Lines.mid(Padding);
    }
    EXPECT_EQ(Results[1], Results[0]);
    EXPECT_EQ(Results[0], QStringList({"3+", "2+", "<none>-", "m+", "empty+", "<none>-", "a+",
                                       "key", "plain", "=empty", "Dup=a", "NEW=m"}));

    // Filling and reading a long section looks at its lines a few times in all, not once per
    // key (quadratic work would take minutes here).
    TMemDataFile File(Path("upload.ini"));
    const QString S = QStringLiteral("Project");
    for (int I = 0; I < 40000; ++I)
        File.WriteString(S, QStringLiteral("img\\%1.png").arg(I), QString::number(I));
    EXPECT_LE(File.LinesScanned(S), 4 * 40000) << "writing";
    for (int I = 0; I < 40000; ++I) {
        const QString Key = QStringLiteral("IMG\\%1.PNG").arg(I);
        ASSERT_TRUE(File.ValueExists(S, Key));
        ASSERT_EQ(File.ReadInteger(S, Key, -1), I);
    }
    EXPECT_LE(File.LinesScanned(S), 4 * 40000) << "reading";
}

TEST_F(DataFile, FreeingWritesNothing) {
    const QString Name = Mixed();
    {
        TMemDataFile File(Name);
        File.WriteString(QStringLiteral("Colors"), QStringLiteral("Background"), QString());
        File.Clear();
    }
    EXPECT_EQ(ReadBytes(Name), Fixture("data_mixed.ini"));
}

TEST_F(DataFile, LineBreaksCannotForgeLines) {
    const QString Name = Path("forged.ini");
    {
        TMemDataFile File(Name);
        File.WriteString(QStringLiteral("A"), QStringLiteral("Key"),
                         QStringLiteral("1\r\n[Evil]\nInjected=1"));
        File.WriteValue(QStringLiteral("A\n[B]"), QStringLiteral("line\rtwo"));
        File.UpdateFile();
    }
    const TMemDataFile File(Name);
    QStringList List;
    File.ReadSections(List);
    EXPECT_EQ(List, QStringList({"A", "A [B]"}));
    EXPECT_EQ(File.ReadString(QStringLiteral("A"), QStringLiteral("Key")),
              QStringLiteral("1 [Evil] Injected=1"));
    File.ReadSectionValues(QStringLiteral("A [B]"), List);
    EXPECT_EQ(List, QStringList({"line two"}));
}

TEST_F(DataFile, TypedValues) {
    const QString Name = Path("typed.ini");
    WriteBytes(Name,
               "[V]\nHex=0x1F\nHexOnly=0x\nBlank= 12\nNeg=-12\nWord=abc\nTwo=2\nZero=0\n"
               "Empty=\nComma=1,5\nDot=2.25\nOldDate=31.12.2024\nUsDate=12/31/2024\n"
               "Ambiguous=03/04/2024\nTime=14:30\nPm=2:30:15 PM\nStamp=31.12.2024 23:59:58\n");
    TMemDataFile File(Name);
    const QString V = QStringLiteral("V");
    struct IntCase {
        const char* Ident;
        int Expected;
    };
    for (const IntCase& C : {IntCase{"Hex", 31},
                             {"HexOnly", 99},
                             {"Blank", 99},
                             {"Neg", -12},
                             {"Word", 99},
                             {"Empty", 99},
                             {"Missing", 99}})
        EXPECT_EQ(File.ReadInteger(V, S(C.Ident), 99), C.Expected) << C.Ident;
    struct BoolCase {
        const char* Ident;
        bool Default, Expected;
    };
    for (const BoolCase& C : {BoolCase{"Two", false, true},
                              {"Zero", true, false},
                              {"Word", true, true},
                              {"Word", false, false},
                              {"Missing", true, true}})
        EXPECT_EQ(File.ReadBool(V, S(C.Ident), C.Default), C.Expected) << C.Ident;

    EXPECT_EQ(File.ReadFloat(V, QStringLiteral("Comma"), 0), 1.5);
    EXPECT_EQ(File.ReadFloat(V, QStringLiteral("Dot"), 0), 2.25);
    EXPECT_EQ(File.ReadFloat(V, QStringLiteral("Word"), -1), -1);
    EXPECT_EQ(File.ReadFloat(V, QStringLiteral("Empty"), -1), -1);
    const QDate Fallback(2000, 1, 1);
    EXPECT_EQ(File.ReadDate(V, QStringLiteral("OldDate"), Fallback), QDate(2024, 12, 31));
    EXPECT_EQ(File.ReadDate(V, QStringLiteral("UsDate"), Fallback), QDate(2024, 12, 31));
    EXPECT_EQ(File.ReadDate(V, QStringLiteral("Ambiguous"), Fallback), Fallback);
    EXPECT_EQ(File.ReadDate(V, QStringLiteral("Word"), Fallback), Fallback);
    EXPECT_EQ(File.ReadTime(V, QStringLiteral("Time"), QTime()), QTime(14, 30));
    EXPECT_EQ(File.ReadTime(V, QStringLiteral("Pm"), QTime()), QTime(14, 30, 15));
    EXPECT_EQ(File.ReadDateTime(V, QStringLiteral("Stamp"), QDateTime()),
              QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));

    // Written in one form that reads back exactly, whatever the locale.
    const QDateTime When(QDate(2025, 1, 2), QTime(3, 4, 5, 6));
    const double Third = 1.0 / 3;
    File.WriteFloat(V, QStringLiteral("F"), Third);
    File.WriteDate(V, QStringLiteral("D"), When.date());
    File.WriteTime(V, QStringLiteral("T"), When.time());
    File.WriteDateTime(V, QStringLiteral("DT"), When);
    File.WriteDateTime(V, QStringLiteral("Whole"), QDateTime(When.date(), QTime(3, 4, 5)));
    EXPECT_EQ(File.ReadString(V, QStringLiteral("D")), QStringLiteral("2025-01-02"));
    EXPECT_EQ(File.ReadString(V, QStringLiteral("T")), QStringLiteral("03:04:05.006"));
    EXPECT_EQ(File.ReadString(V, QStringLiteral("Whole")), QStringLiteral("2025-01-02T03:04:05"));
    EXPECT_EQ(File.ReadFloat(V, QStringLiteral("F"), 0), Third);
    EXPECT_EQ(File.ReadDate(V, QStringLiteral("D"), QDate()), When.date());
    EXPECT_EQ(File.ReadTime(V, QStringLiteral("T"), QTime()), When.time());
    EXPECT_EQ(File.ReadDateTime(V, QStringLiteral("DT"), QDateTime()), When);
}

TEST_F(DataFile, FoundEncodingIsKept) {
    struct Case {
        const char* Name;
        QByteArray Bom;
        QByteArray (*Encode)(const QString&);
    };
    const auto Utf16 = [](const QString& T) {
        return QByteArray(reinterpret_cast<const char*>(T.utf16()), T.size() * 2);
    };
    const auto Utf8 = [](const QString& T) { return T.toUtf8(); };
    const Case Cases[] = {
        {"utf8bom.ini", QByteArray("\xEF\xBB\xBF"), Utf8},
        {"utf16.ini", QByteArray("\xFF\xFE"), Utf16},
        {"utf8.ini", QByteArray(), Utf8},
    };
    const QString Text = QStringLiteral("[Names]\nZoë=東京\n\n");
    for (const Case& C : Cases) {
        const QString Name = Path(C.Name);
        WriteBytes(Name, C.Bom + C.Encode(Text));
        {
            TMemDataFile File(Name);
            EXPECT_EQ(File.ReadString(QStringLiteral("names"), QStringLiteral("ZOË")),
                      QStringLiteral("東京"))
                << C.Name;
            File.WriteString(QStringLiteral("Names"), QStringLiteral("New"), QStringLiteral("ß"));
            File.UpdateFile();
        }
        EXPECT_EQ(ReadBytes(Name), C.Bom + C.Encode(QStringLiteral("[Names]\nZoë=東京\nNew=ß\n\n")))
            << C.Name;
    }
}

TEST_F(DataFile, LegacyCodePageFiles) {
    const QString Name = Path("legacy.ini");
    WriteBytes(Name, "[L]\r\nName=Caf\xE9\r\n\r\n");
    {
        TMemDataFile File(Name);
        EXPECT_EQ(File.ReadString(QStringLiteral("L"), QStringLiteral("Name")), S("Café"));
        File.WriteString(QStringLiteral("L"), QStringLiteral("More"), S("Crème"));
        File.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(Name), QByteArray("[L]\r\nName=Caf\xE9\r\nMore=Cr\xE8me\r\n\r\n"));
    {
        // A character the code page lacks: the file is written as UTF-8 rather than lose it.
        TMemDataFile File(Name);
        File.WriteString(QStringLiteral("L"), QStringLiteral("More"), S("東"));
        File.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(Name), S("[L]\r\nName=Café\r\nMore=東\r\n\r\n").toUtf8());
}

TEST_F(DataFile, GivenEncodingIsUsed) {
    struct Case {
        const char* Name;
        QByteArray OnDisk;
        TEncodingPtr Encoding;
        QByteArray Written;
    };
    const QByteArray Bom("\xEF\xBB\xBF");
    const QByteArray Body = S("[A]\nK=Zoë\n\n").toUtf8();
    const QByteArray Plain("[A]\nK=x\n\n");
    const Case Cases[] = {
        {"bom-mark.ini", Bom + Body, MyUtf8Encoding(), Bom + Body},
        {"bom-new.ini", QByteArray(), MyUtf8Encoding(), Bom + Body},
        // A mark the encoding does not write is still no part of the first line.
        {"nobom-mark.ini", Bom + Body, NoBOMUtf8Encoding(), Body},
        {"nobom.ini", Body, NoBOMUtf8Encoding(), Body},
        // Without an encoding, plain ASCII takes new characters as UTF-8.
        {"ascii.ini", Plain, nullptr, Body},
    };
    for (const Case& C : Cases) {
        const QString Name = Path(C.Name);
        if (!C.OnDisk.isEmpty())
            WriteBytes(Name, C.OnDisk);
        TMemDataFile File(Name, C.Encoding);
        if (!C.OnDisk.isEmpty() && C.OnDisk != Plain) {
            EXPECT_EQ(File.ReadString(QStringLiteral("A"), QStringLiteral("K")), S("Zoë"))
                << C.Name;
        }
        File.WriteString(QStringLiteral("A"), QStringLiteral("K"), S("Zoë"));
        File.UpdateFile();
        EXPECT_EQ(ReadBytes(Name), C.Written) << C.Name;
    }

    // A chosen code page that cannot hold the text is an error, not a silent "?".
    const QString Name = Path("ansi.ini");
    WriteBytes(Name, Plain);
    TMemDataFile File(Name, TEncoding::ANSI());
    File.WriteString(QStringLiteral("A"), QStringLiteral("K"), S("東京"));
    EXPECT_THROW(File.UpdateFile(), ETextFileError);
    EXPECT_EQ(ReadBytes(Name), Plain);
    File.WriteString(QStringLiteral("A"), QStringLiteral("K"), S("é"));
    File.UpdateFile();
    EXPECT_EQ(ReadBytes(Name), QByteArray("[A]\nK=\xE9\n\n"));
}

TEST_F(DataFile, FailedUpdateRaisesAndKeepsTheOldFile) {
    WriteBytes(Path("plain"), "a file, not a folder");
    TMemDataFile Orphan(Path("plain/sub.ini"));
    Orphan.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_THROW(Orphan.UpdateFile(), ETextFileError);

    const QString Name = Mixed();
    TMemDataFile File(Name);
    File.WriteString(QStringLiteral("S"), QStringLiteral("Huge"), QString(8000, u'x'));
    TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Active());
    bool Raised = false;
    try {
        File.UpdateFile();
    } catch (const std::exception&) {
        Raised = true;
    }
    Limit.Release();
    EXPECT_TRUE(Raised);
    EXPECT_EQ(ReadBytes(Name), Fixture("data_mixed.ini"));
}

TEST_F(DataFile, UnreadableFileRaises) {
    // A folder in the file's place exists but cannot be read as a file; reading it as empty
    // would let the next UpdateFile replace whatever the caller meant to keep.
    QDir(Dir.path()).mkdir(QStringLiteral("folder.ini"));
    EXPECT_THROW(TMemDataFile(Path("folder.ini")), ETextFileError);
    EXPECT_NO_THROW(TMemDataFile(Path("missing.ini")));
}

TEST_F(DataFile, RenameAndStrings) {
    const QString Name = Mixed();
    TMemDataFile File(Path("missing.ini"));
    File.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    File.Rename(Name, false);
    EXPECT_EQ(File.FileName(), Name);
    EXPECT_EQ(File.ReadString(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"));
    File.Rename(Name, true);
    EXPECT_EQ(File.ReadString(QStringLiteral("S"), QStringLiteral("A")), QString());
    EXPECT_EQ(File.ReadInteger(QStringLiteral("Last"), QStringLiteral("x")), 1);
    File.Rename(Path("gone.ini"), true);
    QStringList List;
    File.ReadSections(List);
    EXPECT_TRUE(List.isEmpty());

    File.SetStrings({"x", "[A]", "k=v", "", ";c", "[B]"});
    File.GetStrings(List);
    EXPECT_EQ(List, QStringList({"[A]", "k=v", "", "[B]", ""}));
}

TEST_F(DataFile, SectionText) {
    const QString Name = Mixed();
    QStringList List;
    QString Text = QStringLiteral("stale");
    ReadDataSectionText(Name, QStringLiteral("colors"), &List, Text);
    EXPECT_EQ(List.size(), 4);
    EXPECT_EQ(Text, QStringLiteral("Background=#FFFFFF\r\n Padded = value with blanks \r\n"
                                   "plain list line\r\nEquation=a=b\r\n"));
    ReadDataSectionText(Name, QStringLiteral("Empty"), nullptr, Text);
    EXPECT_EQ(Text, QString());
}

TEST_F(DataFile, CreateDirPathMakesParents) {
    const QString Deep = Dir.filePath(QStringLiteral("a/b/c/"));
    CreateDirPath(Deep);
    EXPECT_TRUE(QFileInfo(Deep).isDir());
    CreateDirPath(QString()); // nothing, and no complaint
    WriteBytes(Path("file"), "x");
    CreateDirPath(Path("file/sub")); // cannot be made; not reported
    EXPECT_FALSE(QFileInfo::exists(Path("file/sub")));
}

} // namespace
