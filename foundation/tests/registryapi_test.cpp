/*
 * Exercises TRegistryAPI, a store of keys and named values kept in a text file, in its two modes:
 * settings.dat in the settings folder, and a per-user file standing in for the registry. The
 * fixture points the library's global paths and flags at a fresh temporary folder; a test then
 * typically writes a raw file, opens a key, reads or changes values and compares the results or
 * the bytes on disk. Changes reach the disk on Save or when the store is destroyed, so many tests
 * give a store its own block and look at the file after it closes. Failed writes come back through
 * a callback that the fixture collects in Reported.
 */
#include "foundation/registryapi.h"
#include "foundation/tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No test may reach the user's real configuration: the whole process gets a private one.
struct TPrivateConfigHome {
    // Belongs to a static object: the variable is set before main runs, and the folder lasts until
    // the process ends.
    QTemporaryDir Dir;
    TPrivateConfigHome() { qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit()); }
} PrivateConfigHome;

// Both keys start with a backslash, so they count from the root and not from the open key. In the
// file such a key is the section [HKEY_CURRENT_USER\Software\...].
const QString Settings = QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Settings");
const QString Common = QStringLiteral("\\Software\\Quillmere Works\\Common");

// CORVEL_TEST_DATA must be a string literal, because it is joined with the slash at compile time.
QByteArray Fixture(const char* Name) {
    return ReadBytes(QStringLiteral(CORVEL_TEST_DATA "/") + QLatin1String(Name));
}

// The paths, flags and callbacks set here are globals of the library, so tests of this fixture
// cannot run side by side in one process. GoogleTest builds a new fixture object for each test,
// which gives each its own folder and an empty Reported.
class RegistryApi : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(Dir.isValid());
        SettingsFileFolder = Dir.path() + u'/';
        RegistryFileName = Dir.filePath(QStringLiteral("registry.dat"));
        ForceSettingsFile = false;
        NoSettingsFile = false;
        // The callback holds this, so it must be cleared before the fixture object dies; TearDown
        // does that. Tests must therefore free their stores before they end.
        OnSettingsWriteError = [this](const QString& FileName, const QString& Error) {
            Reported.append(FileName + QStringLiteral(": ") + Error);
        };
    }
    void TearDown() override {
        SettingsFileFolder.clear();
        RegistryFileName.clear();
        ForceSettingsFile = false;
        NoSettingsFile = false;
        OnSettingsWriteError = nullptr;
    }

    QString SettingsDat() const { return Dir.filePath(QStringLiteral("settings.dat")); }

    QTemporaryDir Dir;
    // One entry for each report, starting with the file name, so the size of the list counts how
    // often the user would have been told.
    QStringList Reported;
};

// File mode is (UseFile or Force) and not No. For example, {true, true, true} ends in registry
// mode because No outranks both of the others.
TEST_F(RegistryApi, ModeFollowsFlags) {
    struct Case {
        bool UseFile, Force, No, FileMode;
    };
    const Case Cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {true, true, false, true},    {true, false, true, false}, {false, true, true, false},
        {true, true, true, false},
    };
    for (const Case& C : Cases) {
        ForceSettingsFile = C.Force;
        NoSettingsFile = C.No;
        TRegistryAPI Store(C.UseFile);
        EXPECT_EQ(Store.UseFile(), C.FileMode) << C.UseFile << C.Force << C.No;
        EXPECT_EQ(Store.FileName(), C.FileMode ? SettingsDat() : RegistryFileName);
        EXPECT_EQ(Store.RootKey(), HKEY_CURRENT_USER);
    }
    // The shell's name for the flag that sends every store back to the registry.
    ForceSettingsFile = true;
    // Cleared first, so that the true seen below can come only from the assignment to
    // ForceRegistryStore. Both names reach the same flag, and it wins here although the file is
    // forced and also asked for.
    NoSettingsFile = false;
    ForceRegistryStore = true;
    EXPECT_TRUE(NoSettingsFile);
    EXPECT_FALSE(TRegistryAPI(true).UseFile());
}

TEST_F(RegistryApi, RegistryFileFollowsXdgConfigHome) {
    // With no name set, the path is worked out from the environment.
    RegistryFileName.clear();
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
    const QString Expected = Dir.path() + QStringLiteral("/Quillmere Works/registry.dat");
    EXPECT_EQ(RegistryFilePath(), Expected);
    {
        // The inner block frees the store, and that writes the file checked below.
        TRegistryAPI Store;
        ASSERT_TRUE(Store.OpenKey(Settings, true));
        Store.WriteInteger(QStringLiteral("TabWidth"), 4);
    }
    // The folder is made on first write, private to the user like the file.
    const QFileInfo Folder(QFileInfo(Expected).absolutePath());
    // In Qt's permission bits the last two hex digits belong to the group and to others, so a zero
    // result means that neither has any access.
    EXPECT_EQ(Folder.permissions() & 0x0077, 0);
    EXPECT_TRUE(QFileInfo::exists(Expected));
    EXPECT_TRUE(Reported.isEmpty()) << Reported.join(u'\n').toStdString();

    // Unset or relative, the variable gives way to ~/.config.
    const QByteArray SavedHome = qgetenv("HOME");
    qputenv("HOME", Dir.path().toLocal8Bit());
    for (const char* Value : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", Value);
        EXPECT_EQ(RegistryFilePath(),
                  Dir.path() + QStringLiteral("/.config/Quillmere Works/registry.dat"));
    }
    // The environment belongs to the whole process, so both variables must be put back for the
    // tests that follow.
    qputenv("HOME", SavedHome);
    qputenv("XDG_CONFIG_HOME", Saved);
}

// The fixture's layout is not the one the store writes, as WrittenFileHasTheStoreLayout shows. Any
// rewrite would therefore change bytes, and equality at the end proves that none took place,
// neither on Save nor on freeing.
TEST_F(RegistryApi, ReadsNeverRewriteTheFile) {
    const QByteArray Messy = Fixture("settings_messy.dat");
    WriteBytes(SettingsDat(), Messy);
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, false));
        EXPECT_EQ(Store.ReadString(QStringLiteral("WordWrap")), QStringLiteral("1"));
        // Writing what is already there is no change either.
        Store.WriteString(QStringLiteral("TabWidth"), QStringLiteral("4"));
        // With nothing to write, Save still counts as a success.
        EXPECT_TRUE(Store.Save());
    }
    EXPECT_EQ(ReadBytes(SettingsDat()), Messy);
}

TEST_F(RegistryApi, RoundTripKeepsLayoutAndLineBreaks) {
    const QByteArray Original = Fixture("settings_crlf.dat");
    WriteBytes(SettingsDat(), Original);
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, false));
        // Blanks at the end of a name and around a value are part of them; trimming either one
        // would lose the user's text.
        EXPECT_EQ(Store.ReadString(QStringLiteral("Padded ")), QStringLiteral(" spaced value "));
        Store.WriteString(QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono"));
    }
    QByteArray Expected = Original;
    // Only this one value may differ; line breaks, order and all other lines must match the
    // original byte for byte.
    Expected.replace("FontName=Liberation Mono", "FontName=DejaVu Sans Mono");
    EXPECT_EQ(ReadBytes(SettingsDat()), Expected);
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, false));
        // Putting the old value back must give the original file again, so a change leaves no
        // trace of its own.
        Store.WriteString(QStringLiteral("FontName"), QStringLiteral("Liberation Mono"));
    }
    EXPECT_EQ(ReadBytes(SettingsDat()), Original);
}

TEST_F(RegistryApi, WrittenFileHasTheStoreLayout) {
    WriteBytes(SettingsDat(), Fixture("settings_messy.dat"));
    {
        TRegistryAPI Store(true);
        // Sections differing only in letter case are one key; the first line of a name wins.
        ASSERT_TRUE(Store.OpenKey(Settings.toLower(), false));
        EXPECT_EQ(Store.ReadInteger(QStringLiteral("tabwidth")), 4);
        EXPECT_EQ(Store.ReadInteger(QStringLiteral("WORDWRAP")), 1);
        // One real change is enough to have the whole file written anew in the store's layout,
        // which the comparison below checks.
        Store.WriteString(QStringLiteral("Added"), QStringLiteral("yes"));
    }
    EXPECT_EQ(ReadBytes(SettingsDat()), Fixture("settings_messy_written.dat"));
}

// A file is written back in the encoding it was read in, unless the new text does not fit into it.
// Each case replaces one value and compares the whole file with the expected text in the expected
// encoding.
TEST_F(RegistryApi, EncodingOfTheFileIsKept) {
    struct Case {
        const char* Fixture;
        const char* Before;
        const char* After;
        // A plain function pointer is enough because the lambdas below capture nothing.
        QByteArray (*Encode)(const QString&);
    };
    const Case Cases[] = {
        {"settings_utf16.dat", "Zoë 東京", "Zoë 東京 2",
         [](const QString& S) {
             // The two bytes are the mark of little-endian UTF-16. utf16() gives units in the
             // machine's own byte order, so this expectation holds on little-endian machines; each
             // unit takes two bytes, hence the size times two.
             return QByteArray("\xFF\xFE") +
                    QByteArray(reinterpret_cast<const char*>(S.utf16()), S.size() * 2);
         }},
        {"settings_legacy.dat", "Café", "Crème", [](const QString& S) { return S.toLatin1(); }},
        // A character the old code page lacks: the file becomes UTF-8 rather than lose it.
        {"settings_legacy.dat", "Café", "Café €uro 東",
         [](const QString& S) { return S.toUtf8(); }},
    };
    for (const Case& C : Cases) {
        WriteBytes(SettingsDat(), Fixture(C.Fixture));
        {
            TRegistryAPI Store(true);
            ASSERT_TRUE(Store.OpenKey(Common, false));
            EXPECT_EQ(Store.ReadString(QStringLiteral("Name")), QString::fromUtf8(C.Before));
            Store.WriteString(QStringLiteral("Name"), QString::fromUtf8(C.After));
        }
        // This is the complete file, so the fixtures may hold nothing but this section and its one
        // value. For the second case it is the section line, Name=Crème and a blank line, each
        // ended by CR LF.
        const QString Expected = QStringLiteral("[HKEY_CURRENT_USER") + Common +
                                 QStringLiteral("]\r\nName=") + QString::fromUtf8(C.After) +
                                 QStringLiteral("\r\n\r\n");
        EXPECT_EQ(ReadBytes(SettingsDat()), C.Encode(Expected)) << C.After;
        // A second store must recognise the encoding just written, which matters most for the file
        // that went from the old code page to UTF-8.
        TRegistryAPI Again(true);
        Again.OpenKey(Common, false);
        EXPECT_EQ(Again.ReadString(QStringLiteral("Name")), QString::fromUtf8(C.After));
    }
}

// In file mode a key opens without create if it has a section of its own or one exactly one level
// below, whatever the letter case. The match must end at a backslash: KeyMore does not make Key
// openable.
TEST_F(RegistryApi, OpenKeyWithoutCreate) {
    WriteBytes(SettingsDat(), "[HKEY_CURRENT_USER\\Software\\Q\\Child\\Grand]\nA=1\n"
                              "[HKEY_CURRENT_USER\\Software\\Q\\KeyMore]\nA=1\n"
                              "[HKEY_CURRENT_USER\\Software\\Q\\Lone\\Sub]\nA=1\n");
    struct Case {
        const char* Key;
        bool Opens;
    };
    const Case Cases[] = {
        {"\\Software\\Q\\Child\\Grand", true},
        {"\\Software\\Q\\CHILD\\grand", true},
        {"\\Software\\Q\\Child", true}, // only a sub-key's section
        {"\\Software\\q\\child", true},
        {"\\Software\\Q\\Lone", true},
        {"\\Software\\Q\\Key", false}, // only a sibling named Key + more letters
        {"\\Software", false},         // grandchildren do not count
        {"\\Software\\Missing", false},
    };
    TRegistryAPI Store(true);
    for (const Case& C : Cases) {
        // Closes the key of the previous case, so that no result depends on it.
        Store.CloseKey();
        EXPECT_EQ(Store.OpenKey(QString::fromLatin1(C.Key), false), C.Opens) << C.Key;
        // Opening with create succeeds for all cases but adds no section by itself: further down,
        // KeyExists still denies \Software\Q\Child, which was opened this way.
        EXPECT_TRUE(Store.OpenKey(QString::fromLatin1(C.Key), true)) << C.Key;
    }
    // KeyExists is stricter than OpenKey in this mode: the key needs its own section, and one
    // below it is not enough.
    EXPECT_TRUE(Store.KeyExists(QStringLiteral("\\Software\\Q\\Child\\Grand")));
    EXPECT_FALSE(Store.KeyExists(QStringLiteral("\\Software\\Q\\Child")));

    // Keys below the open one, as the registry takes them.
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\Software\\Q\\Child"), false));
    // Without a leading backslash the name is taken below the open key, so this opens
    // \Software\Q\Child\Grand, where A is 1.
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("Grand"), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("A")), 1);
}

TEST_F(RegistryApi, KeyAndValueNames) {
    WriteBytes(SettingsDat(), "[HKEY_CURRENT_USER\\S\\P]\nB=2\nnot a value\nA=1\n"
                              "[HKEY_CURRENT_USER\\S\\P\\Zeta]\nX=1\n"
                              "[HKEY_CURRENT_USER\\S\\P\\Zeta\\Deep]\nX=1\n"
                              "[HKEY_CURRENT_USER\\S\\p\\alpha]\nX=1\n"
                              "[HKEY_CURRENT_USER\\S\\Pe]\nX=1\n");
    TRegistryAPI Store(true);
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\S\\P"), false));
    QStringList Names;
    Store.GetValueNames(Names);
    // Names come in file order, not sorted, and the line without an equals sign is passed over.
    EXPECT_EQ(Names, QStringList({QStringLiteral("B"), QStringLiteral("A")}));
    Store.GetKeyNames(Names);
    // The list is replaced, not added to: B and A are gone. Only direct sub-keys count, so
    // Zeta\Deep adds nothing, alpha is found although its parent is spelled p, and Pe is a sibling
    // of P.
    EXPECT_EQ(Names, QStringList({QStringLiteral("Zeta"), QStringLiteral("alpha")}));
    // The file holds only text, so even a value that looks like a number is reported as a string.
    EXPECT_EQ(Store.GetDataType(QStringLiteral("A")), rdString);
}

TEST_F(RegistryApi, DeleteValueKeepsTheName) {
    TRegistryAPI Store(true);
    ASSERT_TRUE(Store.OpenKey(Settings, true));
    Store.WriteBool(QStringLiteral("A"), true);
    EXPECT_TRUE(Store.ReadBool(QStringLiteral("A")));
    EXPECT_TRUE(Store.DeleteValue(QStringLiteral("A")));
    // In file mode a deletion clears the value but leaves its name, so ValueExists cannot tell a
    // deleted value from a stored one.
    EXPECT_TRUE(Store.ValueExists(QStringLiteral("A")));
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("A")));
    QStringList Names;
    Store.GetValueNames(Names);
    EXPECT_EQ(Names, QStringList(QStringLiteral("A")));
}

TEST_F(RegistryApi, DeleteKeyLeavesSubKeys) {
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, true));
        Store.WriteInteger(QStringLiteral("A"), 1);
        ASSERT_TRUE(Store.OpenKey(Settings + QStringLiteral("\\Sub"), true));
        Store.WriteInteger(QStringLiteral("B"), 2);
    }
    {
        TRegistryAPI Store(true);
        EXPECT_TRUE(Store.DeleteKey(Settings.toUpper()));
        // Deleting a key that is not there succeeds in file mode; registry mode refuses it, as
        // KeyRulesOfEachStore shows.
        EXPECT_TRUE(Store.DeleteKey(QStringLiteral("\\Not\\There")));
    }
    TRegistryAPI Store(true);
    EXPECT_FALSE(Store.KeyExists(Settings));
    EXPECT_TRUE(Store.KeyExists(Settings + QStringLiteral("\\Sub")));
    ASSERT_TRUE(Store.OpenKey(Settings, false)); // through its sub-key
    EXPECT_FALSE(Store.ValueExists(QStringLiteral("A")));
}

// The per-user store stands in for the registry and keeps its rules; "settings.dat" keeps the
// rules of the settings file. Both start from the same file.
TEST_F(RegistryApi, KeyRulesOfEachStore) {
    // The data holds the awkward cases: A\B exists only through A\B\C, A has Y twice in different
    // case, AB shares only its first letters with A, and b2 spells its parents in lower case.
    const QByteArray Start = "[HKEY_CURRENT_USER\\S\\A\\B\\C]\nX=1\n"
                             "[HKEY_CURRENT_USER\\S\\A]\nY=1\nZ=2\ny=3\n"
                             "[HKEY_CURRENT_USER\\S\\AB]\nW=1\n"
                             "[HKEY_CURRENT_USER\\s\\a\\b2]\nV=1\n";
    struct Case {
        const char* Key;
        // The file knows a key only by its own section, while the registry also knows each key
        // that lies on the way to a deeper one. So \S\A\B is missing in the first and present in
        // the second.
        bool InFile, InRegistry;
    };
    const Case Exists[] = {
        {"\\S\\A", true, true},       {"\\s\\a\\b", false, true}, // only through A\B\C
        {"\\S\\A\\B\\C", true, true}, {"\\S", false, true},       {"\\S\\A\\B\\C\\D", false, false},
        {"\\S\\Ab\\X", false, false}, {"\\", false, true}, // the root
    };
    for (const bool UseFile : {true, false}) {
        const QString FileName = UseFile ? SettingsDat() : RegistryFileName;
        WriteBytes(FileName, Start);
        TRegistryAPI Store(UseFile);
        for (const Case& C : Exists)
            EXPECT_EQ(Store.KeyExists(QString::fromLatin1(C.Key)),
                      UseFile ? C.InFile : C.InRegistry)
                << C.Key << " " << UseFile;

        // OpenKey without create: the file also opens a key through a direct sub-key, but not
        // through deeper ones.
        EXPECT_TRUE(Store.OpenKey(QStringLiteral("\\S\\A\\B"), false)) << UseFile;
        // In file mode the root has neither a section of its own nor a direct sub-key with one,
        // since \S itself has none.
        EXPECT_EQ(Store.OpenKey(QStringLiteral("\\"), false), !UseFile);

        QStringList Names;
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\S\\A"), false));
        Store.GetKeyNames(Names);
        // B has no section, only B\C has, so the file does not list it; the registry does.
        EXPECT_EQ(Names, UseFile ? QStringList({"b2"}) : QStringList({"B", "b2"})) << UseFile;

        // Deleting a value.
        EXPECT_TRUE(Store.DeleteValue(QStringLiteral("y")));
        EXPECT_EQ(Store.ValueExists(QStringLiteral("Y")), UseFile);
        // In file mode deleting an unknown name succeeds and even adds it, which is why Missing
        // turns up in the list below.
        EXPECT_EQ(Store.DeleteValue(QStringLiteral("Missing")), UseFile);
        Store.GetValueNames(Names);
        // From Y, Z, y the file keeps all three lines: the first match takes the spelling of the
        // call, and the second y is not touched. The registry removes every spelling of the name
        // and leaves only Z.
        EXPECT_EQ(Names, UseFile ? QStringList({"y", "Z", "y", "Missing"}) : QStringList({"Z"}));

        // Deleting a key: the registry takes its sub-keys along, the file leaves them.
        EXPECT_TRUE(Store.DeleteKey(QStringLiteral("\\s\\a")));
        EXPECT_EQ(Store.DeleteKey(QStringLiteral("\\S\\A")), UseFile); // gone already
        if (!UseFile) {
            EXPECT_FALSE(Store.DeleteKey(QStringLiteral("\\"))); // the root stays
        }
        // In registry mode everything below \S\A went with it. AB must survive in both modes, as
        // sharing the first letters is not being a sub-key.
        EXPECT_EQ(Store.KeyExists(QStringLiteral("\\S\\A\\B\\C")), UseFile);
        EXPECT_TRUE(Store.KeyExists(QStringLiteral("\\S\\AB")));

        // Creating a key: the registry keeps it even without values.
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\S\\New\\Empty"), true));
        EXPECT_EQ(Store.KeyExists(QStringLiteral("\\S\\New\\Empty")), !UseFile);
        ASSERT_TRUE(Store.Save());

        // The file loses only the section of A and gains none for the empty new key. The registry
        // also loses B\C and b2, the latter in spite of its lower-case spelling, and writes
        // New\Empty as a section without values. Each section ends with a blank line.
        const QByteArray Expected = UseFile ? QByteArray("[HKEY_CURRENT_USER\\S\\A\\B\\C]\nX=1\n\n"
                                                         "[HKEY_CURRENT_USER\\S\\AB]\nW=1\n\n"
                                                         "[HKEY_CURRENT_USER\\s\\a\\b2]\nV=1\n\n")
                                            : QByteArray("[HKEY_CURRENT_USER\\S\\AB]\nW=1\n\n"
                                                         "[HKEY_CURRENT_USER\\S\\New\\Empty]\n\n");
        EXPECT_EQ(ReadBytes(FileName), Expected) << UseFile;
    }
}

// Deletions of the registry's kind are merged with what another store wrote meanwhile.
TEST_F(RegistryApi, RegistryDeletionsMerge) {
    WriteBytes(RegistryFileName, "[HKEY_CURRENT_USER\\Sites\\One]\nHost=a\nPort=21\n"
                                 "[HKEY_CURRENT_USER\\Sites\\One\\Keys]\nK=1\n");
    // Held by pointers so that the test decides which store writes first.
    auto First = std::make_unique<TRegistryAPI>();
    auto Second = std::make_unique<TRegistryAPI>();
    EXPECT_TRUE(First->DeleteKey(QStringLiteral("\\Sites\\One")));
    ASSERT_TRUE(First->OpenKey(QStringLiteral("\\Sites\\Two"), true));
    ASSERT_TRUE(Second->OpenKey(QStringLiteral("\\Sites\\Three"), true));
    Second->WriteString(QStringLiteral("Host"), QStringLiteral("c"));
    // Still opens although First has deleted the key: that deletion is so far known to First
    // alone.
    ASSERT_TRUE(Second->OpenKey(QStringLiteral("\\Sites\\One"), false));
    EXPECT_TRUE(Second->DeleteValue(QStringLiteral("Port")));
    // Second writes first, then First applies its own changes to the file as Second left it. The
    // deletion of One thus also takes what Second kept there, and Two lands after Three.
    Second.reset();
    First.reset();

    TRegistryAPI Store;
    QStringList Names;
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\Sites"), false));
    Store.GetKeyNames(Names);
    EXPECT_EQ(Names, QStringList({"Three", "Two"}));
    EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(RegistryApi, TypedValues) {
    WriteBytes(SettingsDat(), "[HKEY_CURRENT_USER\\K]\n"
                              "Hex=0x1F\nHexUpper=0XfF\nAllBits=0xFFFFFFFF\nTooLong=0x123456789\n"
                              "Neg=-12\nBlank= 5\nWord=abc\nHexOnly=0x\nTwo=2\nBig=4294967296\n"
                              "OldDate=31.12.2024\nUsDate=12/31/2024\nAmbiguous=01/02/2024\n"
                              "IsoDate=2024-02-29\nStamp=2024-02-29 13:45:10\nBad=31.02.2024\n");
    TRegistryAPI Store(true);
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), false));
    struct IntCase {
        const char* Name;
        int Value;
    };
    // Hex digits are taken as a 32-bit pattern, so 0xFFFFFFFF is -1. Text that does not fit or is
    // not purely a number gives 0: nine hex digits, 4294967296 (one more than 32 bits hold), a
    // leading blank, or 0x with no digits.
    for (const IntCase& C : {IntCase{"Hex", 31},
                             {"HexUpper", 255},
                             {"AllBits", -1},
                             {"TooLong", 0},
                             {"Neg", -12},
                             {"Blank", 0},
                             {"Word", 0},
                             {"HexOnly", 0},
                             {"Two", 2},
                             {"Big", 0},
                             {"Missing", 0}})
        EXPECT_EQ(Store.ReadInteger(QString::fromLatin1(C.Name)), C.Value) << C.Name;
    // Any number other than 0 would pass a test for zero but not one for 1, so 2 is the telling
    // case; a word reads as 0 and is therefore false.
    EXPECT_TRUE(Store.ReadBool(QStringLiteral("Two")));
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("Word")));
    EXPECT_EQ(Store.ReadString(QStringLiteral("Missing")), QString());

    struct DateCase {
        const char* Name;
        QDateTime Value;
    };
    const QDateTime Dec31(QDate(2024, 12, 31), QTime(0, 0));
    // A date is accepted only if it can be read in one way. 12/31/2024 has no month 31, so 12 is
    // the month, but 01/02/2024 fits both orders and gives an invalid date, as does 31.02.2024, a
    // day that does not exist. Two invalid QDateTime values compare equal.
    for (const DateCase& C : {DateCase{"OldDate", Dec31},
                              {"UsDate", Dec31},
                              {"Ambiguous", QDateTime()},
                              {"IsoDate", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
                              {"Stamp", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))},
                              {"Bad", QDateTime()},
                              {"Missing", QDateTime()}})
        EXPECT_EQ(Store.ReadDate(QString::fromLatin1(C.Name)), C.Value) << C.Name;

    // Dates keep their time of day and come back whatever the locale.
    const QDateTime When(QDate(2025, 3, 4), QTime(5, 6, 7, 89));
    Store.WriteDate(QStringLiteral("When"), When);
    // Stored as ISO text down to the millisecond, in a form that does not depend on the user's
    // date settings.
    EXPECT_EQ(Store.ReadString(QStringLiteral("When")), QStringLiteral("2025-03-04T05:06:07.089"));
    EXPECT_EQ(Store.ReadDate(QStringLiteral("When")), When);
}

TEST_F(RegistryApi, LineBreaksCannotForgeLines) {
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), true));
        // Written unchanged, this text would read back as a new section E with a value B. Each
        // line break, whether CR LF or LF alone, becomes one blank instead.
        Store.WriteString(QStringLiteral("A"), QStringLiteral("x\r\n[HKEY_CURRENT_USER\\E]\nB=1"));
    }
    TRegistryAPI Store(true);
    EXPECT_FALSE(Store.KeyExists(QStringLiteral("\\E")));
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), false));
    EXPECT_EQ(Store.ReadString(QStringLiteral("A")),
              QStringLiteral("x [HKEY_CURRENT_USER\\E] B=1"));
    EXPECT_FALSE(Store.ValueExists(QStringLiteral("B")));
}

// Value names are the user's text too (folder mappings, dialog types): whatever they hold, they
// read back as written and cannot turn into other lines.
TEST_F(RegistryApi, AnyValueNameRoundTrips) {
    // An equals sign ends a name in the file, an opening bracket starts a section line, and the
    // percent sign begins the store's own escapes. Names such as %3D already look escaped and must
    // come back as they are, not as an equals sign.
    const char* const Names[] = {
        "/srv/a=b/", "x==y", "=lead", "trail=", ";)",       "[HKEY_CURRENT_USER\\Forged",
        "a;b[c]",    "100%", "%3D",   "%253d",  "50%=half", "%",
        "%%3B",      "",     " sp ",  "Zoë=東",
    };
    for (const bool UseFile : {true, false}) {
        // The second store starts from the first one's file, so it must recognise the escaped
        // names there; otherwise each write would add another line.
        for (int Pass = 0; Pass < 2; ++Pass) {
            TRegistryAPI Store(UseFile);
            ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\Tools\\Folder Mappings"), true));
            // The value ends in a bracket on purpose: with the name [HKEY_CURRENT_USER\Forged, an
            // unescaped line would look like a section from its first character to its last.
            for (const char* Name : Names)
                Store.WriteString(QString::fromUtf8(Name), QStringLiteral("v]"));
        }
        const QByteArray Written = ReadBytes(UseFile ? SettingsDat() : RegistryFileName);
        TRegistryAPI Store(UseFile);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\Tools\\Folder Mappings"), false));
        QStringList Read;
        Store.GetValueNames(Read);
        QStringList Expected;
        for (const char* Name : Names) {
            Expected.append(QString::fromUtf8(Name));
            EXPECT_EQ(Store.ReadString(QString::fromUtf8(Name)), QStringLiteral("v]")) << Name;
        }
        EXPECT_EQ(Read, Expected) << UseFile; // each once, though written twice
        EXPECT_FALSE(Store.KeyExists(QStringLiteral("\\Forged")));
        EXPECT_FALSE(Store.ValueExists(QStringLiteral("lead")));
        // The line is split at its first equals sign, so the one inside the name has to be written
        // as %3D. Equals signs in a value need no such care.
        EXPECT_TRUE(Written.contains("\n/srv/a%3Db/=v]\n")) << Written.constData();
        EXPECT_TRUE(Written.contains("\n100%=v]\n")); // plain names are stored as they are
    }
}

TEST_F(RegistryApi, TwoLiveStoresKeepEachOthersWrites) {
    WriteBytes(RegistryFileName, "[HKEY_CURRENT_USER\\K]\nShared=0\nGone=1\n"
                                 "[HKEY_CURRENT_USER\\Old]\nX=1\n");
    auto First = std::make_unique<TRegistryAPI>();
    auto Second = std::make_unique<TRegistryAPI>();
    ASSERT_TRUE(First->OpenKey(QStringLiteral("\\K"), true));
    ASSERT_TRUE(Second->OpenKey(QStringLiteral("\\K"), true));
    First->WriteString(QStringLiteral("One"), QStringLiteral("1"));
    First->WriteString(QStringLiteral("Shared"), QStringLiteral("first"));
    First->DeleteKey(QStringLiteral("\\Old"));
    Second->WriteString(QStringLiteral("Two"), QStringLiteral("2"));
    Second->WriteString(QStringLiteral("Shared"), QStringLiteral("second"));
    Second->DeleteValue(QStringLiteral("Gone"));
    // First writes One, its own Shared and the removal of Old.
    First.reset();
    // The second store still sees its own copy until it writes.
    EXPECT_TRUE(Second->KeyExists(QStringLiteral("\\Old")));
    // Second does not write out its whole copy, which still has Old and lacks One; it adds only
    // its own changes to the file as it is now. So One stays, Old stays gone, and Shared holds the
    // value of the last writer.
    Second.reset();

    TRegistryAPI Store;
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), false));
    EXPECT_EQ(Store.ReadString(QStringLiteral("One")), QStringLiteral("1"));
    EXPECT_EQ(Store.ReadString(QStringLiteral("Two")), QStringLiteral("2"));
    EXPECT_EQ(Store.ReadString(QStringLiteral("Shared")), QStringLiteral("second"));
    EXPECT_FALSE(Store.ValueExists(QStringLiteral("Gone")));
    EXPECT_FALSE(Store.KeyExists(QStringLiteral("\\Old")));
    EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(RegistryApi, FilesArePrivate) {
    for (bool UseFile : {false, true}) {
        TRegistryAPI Store(UseFile);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\Tools"), true));
        Store.WriteString(QStringLiteral("AccountPassword"), QStringLiteral("scrambled"));
        ASSERT_TRUE(Store.Save());
        EXPECT_EQ(QFileInfo(Store.FileName()).permissions() & 0x0077, 0) << UseFile;
    }
    // Also a file that was readable by others before.
    QFile::setPermissions(SettingsDat(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadOther);
    TRegistryAPI Store(true);
    Store.OpenKey(QStringLiteral("\\Tools"), true);
    // The value must differ from the one in the file: writing the same text is no change, and then
    // the file with its wider permissions would not be replaced.
    Store.WriteString(QStringLiteral("AccountPassword"), QStringLiteral("other"));
    ASSERT_TRUE(Store.Save());
    EXPECT_EQ(QFileInfo(SettingsDat()).permissions() & 0x0077, 0);
}

TEST_F(RegistryApi, UnwritableFolderIsReported) {
    // A plain file where the folder should be makes writing fail for root too, whom a
    // write-protected folder would not stop.
    WriteBytes(Dir.filePath(QStringLiteral("plain")), "a file, not a folder");
    SettingsFileFolder = Dir.filePath(QStringLiteral("plain/"));
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), true));
        Store.WriteInteger(QStringLiteral("A"), 1);
        EXPECT_FALSE(Store.Save());
        EXPECT_FALSE(Store.ErrorText().isEmpty());
        // Stops the test if the list is empty, as the next line takes its first element.
        ASSERT_EQ(Reported.size(), 1);
        EXPECT_TRUE(Reported[0].startsWith(Store.FileName()));
        // Freeing tries once more without throwing, and does not tell the user a second time.
    }
    EXPECT_EQ(Reported.size(), 1);
    {
        // A change after the reported failure is news: freeing reports it.
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), true));
        Store.WriteInteger(QStringLiteral("A"), 1);
        EXPECT_FALSE(Store.Save());
        Store.WriteInteger(QStringLiteral("B"), 2);
    }
    // One report from the first store, then one from Save and one from freeing the second, because
    // B was written in between.
    EXPECT_EQ(Reported.size(), 3);
    {
        // Never saved: freeing reports once.
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), true));
        Store.WriteInteger(QStringLiteral("A"), 1);
    }
    EXPECT_EQ(Reported.size(), 4);
}

TEST_F(RegistryApi, UnreadableFileIsKeptBesideBeforeItIsReplaced) {
    QStringList Notices;
    OnSettingsFileNotice = [&](const QString& FileName, const QString& Text) {
        Notices.append(FileName + QStringLiteral(": ") + Text);
    };
    // Declared after Notices and so destroyed before it; the callback refers to that local list,
    // and TearDown does not clear this one.
    const auto Reset = qScopeGuard([] { OnSettingsFileNotice = nullptr; });
    const QString Copy = SettingsDat() + QStringLiteral(".unreadable");
    // The literal form keeps the zero bytes inside; built from a plain char pointer, the array
    // would end at the first of them.
    const QByteArray Garbage = QByteArrayLiteral("\177ELF\2\1\0\0 binary junk\n[not]\0here");
    // Readable text with a line of the form name=value, but without a section, which is enough to
    // count as not being a settings file.
    const QByteArray TextNoSections("this is a letter, not a settings file\nA=1\n");
    for (const QByteArray& Content : {Garbage, TextNoSections}) {
        SCOPED_TRACE(Content.toStdString());
        Notices.clear();
        // Without this the second content could be compared with the copy left by the first.
        QFile::remove(Copy);
        WriteBytes(SettingsDat(), Content);
        // The first round finds the foreign content, sets it aside and replaces it. The second
        // finds a sound file, so it must neither give notice again nor overwrite the copy. Round
        // is also the value written, so each save has a real change.
        for (int Round = 0; Round < 2; ++Round) {
            TRegistryAPI Store(true);
            ASSERT_TRUE(Store.OpenKey(QStringLiteral("\\K"), true));
            Store.WriteInteger(QStringLiteral("A"), Round);
            EXPECT_TRUE(Store.Save()) << Store.ErrorText().toStdString();
        }
        EXPECT_EQ(ReadBytes(Copy), Content);
        ASSERT_EQ(Notices.size(), 1) << "told once, not at every save";
        EXPECT_TRUE(Notices[0].contains(Copy));
        EXPECT_TRUE(ReadBytes(SettingsDat()).contains("A=1"));
        EXPECT_EQ(QFileInfo(Copy).permissions() & 0x0077, 0); // it may hold passwords
    }
    // A sound file makes no copy.
    QFile::remove(Copy);
    Notices.clear();
    WriteBytes(SettingsDat(), Fixture("settings_crlf.dat"));
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, false));
        Store.WriteInteger(QStringLiteral("New"), 1);
        EXPECT_TRUE(Store.Save());
    }
    EXPECT_FALSE(QFile::exists(Copy));
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(RegistryApi, FailedWriteLeavesTheOldFile) {
    const QByteArray Original = Fixture("settings_crlf.dat");
    WriteBytes(SettingsDat(), Original);
    // The value of 8000 characters below cannot be written within this limit. The store is also
    // freed while the limit holds, so a further attempt at that point cannot succeed either.
    TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Active());
    // Starts as true, so the check passes only if Save really returned false; it is looked at
    // after the limit is lifted.
    bool Saved1 = true;
    {
        TRegistryAPI Store(true);
        ASSERT_TRUE(Store.OpenKey(Settings, false));
        Store.WriteString(QStringLiteral("Huge"), QString(8000, u'x'));
        Saved1 = Store.Save();
    }
    Limit.Release();
    EXPECT_FALSE(Saved1);
    EXPECT_FALSE(Reported.isEmpty());
    EXPECT_EQ(ReadBytes(SettingsDat()), Original);
    // The one file left is settings.dat itself.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

TEST_F(RegistryApi, ExportMode) {
    EXPECT_FALSE(TakeEditorExportMode());
    EXPECT_FALSE(QFile::exists(SettingsDat())); // nothing was written by asking
    // Turns the file on for the whole process and writes the mark to settings.dat at once, with no
    // store of the test's own involved.
    SetEditorExportMode();
    EXPECT_TRUE(ForceSettingsFile);
    EXPECT_TRUE(TRegistryAPI(false).UseFile());
    EXPECT_TRUE(ReadBytes(SettingsDat()).contains("EditorExportMode=1"));
    // Asking also clears the mark, so only the first call after setting it returns true. The name
    // itself remains in the file, as the last check shows.
    EXPECT_TRUE(TakeEditorExportMode());
    EXPECT_FALSE(TakeEditorExportMode());
    TRegistryAPI Store(true);
    ASSERT_TRUE(Store.OpenKey(Common, false));
    EXPECT_TRUE(Store.ValueExists(QStringLiteral("EditorExportMode")));
}

TEST_F(RegistryApi, FinalizeRemovesTheFileOnlyWhenAsked) {
    WriteBytes(SettingsDat(), "[HKEY_CURRENT_USER\\K]\nA=1\n");
    // Without NoSettingsFile the call leaves the file alone; with it, the settings file is
    // deleted.
    FinalizeSettingsStore();
    EXPECT_TRUE(QFile::exists(SettingsDat()));
    NoSettingsFile = true;
    FinalizeSettingsStore();
    EXPECT_FALSE(QFile::exists(SettingsDat()));
}

} // namespace

// A named pipe in the settings file's place would block start-up for ever: it is refused, the
// store reads as empty and nothing replaces the pipe.
TEST_F(RegistryApi, NamedPipeInPlaceOfTheFileDoesNotBlock) {
    const QByteArray Native = QFile::encodeName(RegistryFileName);
    ASSERT_EQ(::mkfifo(Native.constData(), 0600), 0);
    // Opening a pipe for reading waits until some writer opens it, so the store runs on another
    // thread, where a wait without end can be noticed.
    auto Future = std::async(std::launch::async, [] {
        TRegistryAPI Store(false);
        EXPECT_TRUE(Store.OpenKey(Settings, true));
        Store.WriteString(QStringLiteral("TabWidth"), QStringLiteral("4"));
        // The store answers from its own memory, although the value can never reach the pipe. It
        // is destroyed before the future becomes ready, so its failed write is already in Reported
        // when the test looks.
        return Store.ReadString(QStringLiteral("TabWidth"));
    });
    if (Future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go (a writer comes and leaves), so the run goes on.
        for (int I = 0;
             I < 2 && Future.wait_for(std::chrono::seconds(1)) != std::future_status::ready; ++I) {
            // With O_NONBLOCK this open fails at once when nobody is reading, instead of blocking
            // the test as well. If a reader is waiting, the open wakes it and the close gives it
            // the end of the file.
            const int Fd = ::open(Native.constData(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
        }
        // The worker must be done before the test returns, because its store uses the fixture's
        // callback and paths.
        Future.wait();
        FAIL() << "reading the settings blocked on a named pipe";
    }
    EXPECT_EQ(Future.get(), QStringLiteral("4"));
    struct stat St {};
    // Checks what now stands under the name: a file put in the pipe's place would no longer be a
    // FIFO.
    ASSERT_EQ(::stat(Native.constData(), &St), 0);
    EXPECT_TRUE(S_ISFIFO(St.st_mode));
    EXPECT_FALSE(Reported.isEmpty()) << "the failed write is reported";
}
