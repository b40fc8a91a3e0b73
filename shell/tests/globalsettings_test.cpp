// The program's settings against a real store file: every key of the table with its type and
// default, unreadable stored values, the migrations of older settings and the highlighter
// styles.
#include "shell/datamain.h"
#include "shell/globalsettings.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/macrosutils.h"
#include "foundation/registryapi.h"
#include "foundation/stringsu.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "shell/parserstyles.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the settings code against a store file in a temporary folder: a test writes raw texts
// with Put, calls LoadGlobalSettings, checks the globals it fills, then calls SaveGlobalSettings
// and reads the texts back with Get. Settings, window placements, colours, dialog lists and
// file-type groups are all globals, so the loops reset them before a case, and where absent keys
// matter they delete the store as well. The tests that cover the whole table walk
// SettingDescriptors, so a new row is taken in by itself. The last part loads highlighter rules
// from the source tree and checks how their styles are read, saved and migrated.
QString L1(const char* Text) {
    return QString::fromLatin1(Text);
}

// A temporary store file, a fixed 1920 x 1080 desktop, no browsers on the search path and every
// setting at its default.
class GlobalSettings : public ::testing::Test {
protected:
    // The two paths are kept and redirected into Root before anything opens the store, so no test
    // reads or writes the settings of the user who runs it. TearDown puts them back.
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        FRegistry = RegistryFileName;
        FSearchPath = BrowserSearchPath;
        RegistryFileName = Root.path() + QStringLiteral("/registry.dat");
        // The folder stays empty, so the search for browsers finds none whatever this machine has
        // installed.
        QDir().mkpath(Root.path() + QStringLiteral("/bin"));
        BrowserSearchPath = Root.path() + QStringLiteral("/bin");
        PortableMode = false;
        // A fixed screen makes the derived numbers predictable: a missing width becomes 1920 / 6 *
        // 5 = 1600 and a missing height 1080 / 6 * 5 = 900.
        DesktopMetricsProvider = [] {
            return TDesktopMetrics{QSize(1920, 1080), QSize(1920, 1080)};
        };
        ResetGlobalSettings();
        InitFileTypeGroups();
    }
    void TearDown() override {
        RegistryFileName = FRegistry;
        BrowserSearchPath = FSearchPath;
        DesktopMetricsProvider = {};
        ResetGlobalSettings();
        // The export test sets this flag, so it is cleared here to keep it from reaching the next
        // test.
        SettingsExportPending = false;
    }

    // Writes the text as it stands, whatever type the setting has, which is how the tests plant
    // unreadable values. Passing true lets OpenKey create the key, so this works right after the
    // store file was deleted. A failed ASSERT leaves only Put; the calling test goes on.
    static void Put(const QString& Sub, const QString& Name, const QString& Text) {
        TRegistryAPI Store;
        ASSERT_TRUE(Store.OpenKey(SettingsRootPath + Sub, true));
        Store.WriteString(Name, Text);
    }
    // A missing key, a missing value and an empty value all return an empty string; pass Exists to
    // tell an empty value from a missing one. The key is opened without creating it, so looking
    // does not change what a later load finds.
    static QString Get(const QString& Sub, const QString& Name, bool* Exists = nullptr) {
        TRegistryAPI Store;
        const bool Open = Store.OpenKey(SettingsRootPath + Sub, false);
        const bool Has = Open && Store.ValueExists(Name);
        if (Exists)
            *Exists = Has;
        return Has ? Store.ReadString(Name) : QString();
    }
    static bool Has(const QString& Sub, const QString& Name) {
        bool Exists = false;
        Get(Sub, Name, &Exists);
        return Exists;
    }
    // The value name carries the major version, so it is built at run time and the tests hold when
    // that version changes.
    static QString VersionRunName() {
        return QStringLiteral("VersionRun") + QString::number(GetMajorVersion());
    }
    // Repeats the choice the loader must make, as the answer depends on the fonts of the machine:
    // Courier New where it is installed, otherwise Liberation Mono.
    static QString ExpectedFallbackFont() {
        return QFontDatabase::families().contains(QStringLiteral("Courier New"),
                                                  Qt::CaseInsensitive)
                   ? QStringLiteral("Courier New")
                   : QStringLiteral("Liberation Mono");
    }

    QTemporaryDir Root;

private:
    QString FRegistry;
    QString FSearchPath;
};

// A value of the member's type that differs from its default.
void SetOtherValue(const TSettingDescriptor& D, TAppSettings& S) {
    switch (D.Type) {
    case TSettingType::Bool:
        // Flipping and the 0/1 swap below start from the value already in S, so S must still hold
        // the defaults when this is called. A second call for the same member would turn it back.
        D.BoolRef(S) = !D.BoolRef(S);
        break;
    case TSettingType::Int:
        // 0 is within every range the loader checks (RuleFormat, DefaultEncoding ...).
        D.IntRef(S) = D.IntRef(S) == 0 ? 1 : 0;
        break;
    case TSettingType::String:
        // The setting's own name in the text makes each string different, so a value read into the
        // wrong member shows up.
        D.StringRef(S) = QStringLiteral("v-") + L1(D.Name);
        break;
    }
}

// An empty store: every member keeps its default, except what the loader finds out itself.
TEST_F(GlobalSettings, EmptyStoreGivesEveryDefault) {
    LoadGlobalSettings();
    TAppSettings Defaults;
    const struct {
        const char* Path;
        QString Value;
    } found[] = {
        // No "Settings" key: the private temporary folder.
        {"Settings\\TempDir", GetTempDir()},
        // Browsers that are not installed get their bare program names.
        {"Tools\\FireFox", QStringLiteral("firefox")},
        {"Tools\\Opera", QStringLiteral("opera")},
        {"Tools\\Chrome", QStringLiteral("google-chrome")},
        {"Tools\\Edge", QStringLiteral("microsoft-edge")},
        // No engine chosen yet: the one every unknown engine becomes, which the Preferences
        // then show and the requests name.
        {"Tools\\AIEngine", QStringLiteral("OpenAI GPT Luna")},
    };
    // Each row is expected to keep its default text unless the list above names its path, so a
    // value the loader derives for one more setting needs an entry there.
    for (const TSettingDescriptor& D : SettingDescriptors()) {
        QString Expected = SettingStoredText(D, Defaults);
        for (const auto& f : found) {
            if (D.Path() == L1(f.Path))
                Expected = f.Value;
        }
        EXPECT_EQ(SettingStoredText(D, AppSettings), Expected) << qPrintable(D.Path());
    }
    // The store holds no VersionRun value, which is what counts as the first run.
    EXPECT_TRUE(FirstRunOfVersion);
    // A value that is missing is not a bad one; only stored text that cannot be read is reported.
    EXPECT_TRUE(BadSettingValues().isEmpty());
    EXPECT_EQ(AppSettings.TextFormat, 1);
    EXPECT_EQ(AppSettings.DefaultEncoding, 2);
    EXPECT_EQ(AppSettings.PHPDoc, QStringLiteral("https://www.php.net/manual/en/"));
    EXPECT_TRUE(AppSettings.PHPExe.isEmpty());
    EXPECT_EQ(GeneralColors, TGeneralColors());
    // Nothing stored: the main window keeps the position it was made with.
    EXPECT_FALSE(MainWindowPlacement.Valid);
    EXPECT_FALSE(AIAddFilePlacement.Valid);
    // "Consolas" is not a font of this system.
    if (!QFontDatabase::families().contains(QStringLiteral("Consolas"), Qt::CaseInsensitive)) {
        EXPECT_EQ(AppSettings.FontName, ExpectedFallbackFont());
    }
    // The version migrations change only what still lacks their entries.
    EXPECT_EQ(AppSettings.Associations, TAppSettings().Associations);
    // The migrations run here as no earlier version is known. The built-in HTML list already holds
    // vue, so it must not be added a second time.
    EXPECT_EQ(FileTypeGroups[0].Extensions.count(QStringLiteral("vue")), 1);
    EXPECT_EQ(OpenDialogTypes.size(), 1);
    EXPECT_EQ(SaveDialogTypes, QStringList{QStringLiteral("Markdown document (*.md)=*.md")});
    // The filter is built from the list entry: the "=" between label and mask becomes a bar and
    // another bar closes the entry.
    EXPECT_EQ(SaveDialogFilter, QStringLiteral("Markdown document (*.md)|*.md|"));
}

// A stored non-default value of every key reads into its member, and the save writes every
// key back with that value.
TEST_F(GlobalSettings, EveryKeyRoundTrips) {
    TAppSettings Other;
    for (const TSettingDescriptor& D : SettingDescriptors())
        SetOtherValue(D, Other);
    // Values the loader checks get ones it accepts.
    Other.AIEngine = QStringLiteral("Claude Code");
    // The line break makes this value pass through the coding of line breaks on its way into the
    // store and back.
    Other.AIUserContext = QStringLiteral("v-one\r\nv-two");
    Other.AccountPassword = QStringLiteral("/pass word/");
    // Both collapse modes on reads as the first only; that rule has its own test.
    Other.CodeCollapse = false;
    // Each row has a member of its own: a member shared by two rows would be flipped back.
    const TAppSettings Defaults;
    for (const TSettingDescriptor& D : SettingDescriptors()) {
        TAppSettings Copy = Defaults;
        // Two rows cannot differ here. CodeCollapse was set by hand above, and MacroLastUsed
        // refers to the shared MacroSettings() rather than to a member of the TAppSettings passed
        // in, so both sides give the same text.
        const bool Kept = D.Path() == QLatin1String("Settings\\CodeCollapse") ||
                          D.Path() == QLatin1String("Tools\\MacroLastUsed");
        if (!Kept) {
            EXPECT_NE(SettingStoredText(D, Other), SettingStoredText(D, Copy))
                << qPrintable(D.Path());
        }
    }

    QStringList Expected;
    // The texts are gathered before the reset below, since the reset clears the shared
    // MacroLastUsed value that SetOtherValue has just changed.
    for (const TSettingDescriptor& D : SettingDescriptors())
        Expected.append(SettingStoredText(D, Other));
    ResetGlobalSettings();
    // Proves the shared value is empty again, so the one found after the load can only come from
    // the store.
    ASSERT_TRUE(MacroSettings().gsMacroLastUsed.isEmpty());
    // Settings of this version: no migration adds to the lists.
    Put(QStringLiteral("General"), VersionRunName(), QStringLiteral("300"));
    for (size_t i = 0; i < SettingDescriptors().size(); ++i) {
        const TSettingDescriptor& D = SettingDescriptors()[i];
        // Expected has one text for each descriptor in the same order, so the index ties the two
        // together here and in the loops below.
        Put(L1(D.SubKey), L1(D.Name), Expected[qsizetype(i)]);
    }

    LoadGlobalSettings();
    EXPECT_TRUE(BadSettingValues().isEmpty()) << qPrintable(BadSettingValues().join(u' '));
    for (size_t i = 0; i < SettingDescriptors().size(); ++i) {
        const TSettingDescriptor& D = SettingDescriptors()[i];
        EXPECT_EQ(SettingStoredText(D, AppSettings), Expected[qsizetype(i)])
            << qPrintable(D.Path());
    }
    EXPECT_EQ(AppSettings.AIUserContext, Other.AIUserContext);
    EXPECT_EQ(AppSettings.AccountPassword, Other.AccountPassword);
    EXPECT_EQ(MacroSettings().gsMacroLastUsed, QStringLiteral("v-MacroLastUsed"));
    EXPECT_EQ(AppSettings.Colors, Other.Colors);
    EXPECT_EQ(AppSettings.ColorsDark, Other.ColorsDark);
    // GeneralColors is the set in use, and with the light interface it follows AppSettings.Colors.
    EXPECT_EQ(GeneralColors, Other.Colors);
    // SetGeneralColorsDarkOrLight picks the set by this flag, so the flag has to be set before the
    // call.
    DarkInterfaceActive = true;
    SetGeneralColorsDarkOrLight();
    EXPECT_EQ(GeneralColors, Other.ColorsDark);

    // With the old file gone, every key found below was written by the save and is not left over
    // from Put.
    ASSERT_TRUE(QFile::remove(RegistryFileName));
    SaveGlobalSettings();
    for (size_t i = 0; i < SettingDescriptors().size(); ++i) {
        const TSettingDescriptor& D = SettingDescriptors()[i];
        bool Exists = false;
        EXPECT_EQ(Get(L1(D.SubKey), L1(D.Name), &Exists), Expected[qsizetype(i)])
            << qPrintable(D.Path());
        EXPECT_TRUE(Exists) << qPrintable(D.Path());
    }
    // The save records the running build in place of the 300 stored above, so the next load takes
    // this build as the last one run.
    EXPECT_EQ(Get(QStringLiteral("General"), VersionRunName()), QString::number(GetBuildNumber()));
    // Group 5 is PHP; its extension list is saved under the group's name in Files\Types.
    EXPECT_EQ(Get(QStringLiteral("Files\\Types"), QStringLiteral("PHP")),
              FileTypeGroups[5].Extensions);
    // The font size is saved apart from the descriptor table: as an integer row it would have been
    // switched to 0 above instead of keeping its default 11.
    EXPECT_EQ(Get(QStringLiteral("Font"), QStringLiteral("Size")), QStringLiteral("11"));
}

// One stored value that does not read as its type keeps its default; everything after it still
// loads, and the save leaves the user's text alone until the setting is changed.
TEST_F(GlobalSettings, WrongTypedValueKeepsDefaultAndItsText) {
    const struct {
        const char* Sub;
        const char* Name;
        const char* Bad;
        int Changed; // a value the user then picks
    } cases[] = {
        {"Settings", "Margin", "wide", 100},
        {"Settings", "WordWrap", "yes", 1},
        {"Colors", "FocusedColor", "0xFFGG", 0x123456},
        {"Files", "DefaultEncoding", "2.5", 1},
        {"General", "Top", "top", 40},
        {"General", "AIAddFileWidth", "900px", 950},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both the globals and the file are cleared, since the previous case left a bad text in
        // the store and a changed value in memory.
        ResetGlobalSettings();
        QFile::remove(RegistryFileName);
        const QString Sub = L1(c.Sub);
        // A stored Top makes AIAddFilePlacement valid. A placement that was never stored is not
        // saved, and then the AIAddFileWidth case could not see its new width written.
        Put(QStringLiteral("General"), QStringLiteral("AIAddFileTop"), QStringLiteral("30"));
        // Before, in the middle, after (in the same key and in later ones).
        Put(QStringLiteral("Settings"), QStringLiteral("TabSize"), QStringLiteral("8"));
        Put(Sub, L1(c.Name), L1(c.Bad));
        // A name the table does not know must neither be reported as bad nor stop the load.
        Put(Sub, QStringLiteral("LaterUnknown"), QStringLiteral("x"));
        Put(QStringLiteral("Settings"), QStringLiteral("PrintLineNumbers"), QStringLiteral("1"));
        Put(QStringLiteral("Files"), QStringLiteral("OnChanged"), QStringLiteral("2"));
        Put(QStringLiteral("Tools"), QStringLiteral("AIEngine"), QStringLiteral("Claude Haiku"));
        Put(QStringLiteral("Files\\Types"), QStringLiteral("PHP"), QStringLiteral("php,phtml"));

        LoadGlobalSettings();
        // The report names exactly one value by key and name, for example "Settings\Margin"; the
        // good values around it must not appear.
        EXPECT_EQ(BadSettingValues(), QStringList{Sub + u'\\' + L1(c.Name)});
        EXPECT_EQ(AppSettings.TabSize, 8);
        EXPECT_TRUE(AppSettings.PrintLineNumbers);
        EXPECT_EQ(AppSettings.OnChanged, 2);
        EXPECT_EQ(AppSettings.AIEngine, QStringLiteral("Claude Haiku"));
        EXPECT_EQ(FileTypeGroups[5].Extensions, QStringLiteral("php,phtml"));
        // All six defaults are checked in each case: one was stored with bad text and the other
        // five were not stored at all, and both must end the same.
        EXPECT_EQ(AppSettings.Margin, 90);
        EXPECT_FALSE(AppSettings.WordWrap);
        EXPECT_EQ(AppSettings.Colors.FocusedColor, 0x00BFFFFF);
        EXPECT_EQ(AppSettings.DefaultEncoding, 2);
        EXPECT_EQ(MainWindowPlacement.Top, 20);
        EXPECT_EQ(AIAddFilePlacement.Width, 1920 / 6 * 5);

        SaveGlobalSettings();
        // This save comes before any change, so the bad text has to come back letter for letter
        // and not be replaced by the default now in memory.
        EXPECT_EQ(Get(Sub, L1(c.Name)), L1(c.Bad));
        EXPECT_EQ(Get(QStringLiteral("Settings"), QStringLiteral("TabSize")), QStringLiteral("8"));

        // Once the user picks a value, it is written.
        const QString Name = L1(c.Name);
        // Maps the stored name to the member behind it, as a user's choice would set it. A new row
        // in the table above needs its own branch, or it would fall through to
        // AIAddFilePlacement.Width.
        if (Name == QLatin1String("Margin"))
            AppSettings.Margin = c.Changed;
        else if (Name == QLatin1String("WordWrap"))
            AppSettings.WordWrap = c.Changed != 0;
        else if (Name == QLatin1String("FocusedColor"))
            AppSettings.Colors.FocusedColor = c.Changed;
        else if (Name == QLatin1String("DefaultEncoding"))
            AppSettings.DefaultEncoding = c.Changed;
        else if (Name == QLatin1String("Top"))
            MainWindowPlacement.Top = c.Changed;
        else
            AIAddFilePlacement.Width = c.Changed;
        SaveGlobalSettings();
        // Numbers are written in decimal whatever form was stored before: the colour 0x123456
        // comes back as 1193046, and WordWrap set to true as 1.
        EXPECT_EQ(Get(Sub, Name), QString::number(c.Changed));
    }
}

// The stored forms the store itself accepts stay readable.
TEST_F(GlobalSettings, StoredNumberForms) {
    const struct {
        const char* Text;
        bool Ok;
        int Value;
    } cases[] = {
        {"42", true, 42},
        {"-1", true, -1},
        {"0x1FFFFFFF", true, 0x1FFFFFFF},
        {"0XFF000010", true, int(0xFF000010u)},
        {"0x", false, 0},
        {"0x123456789", false, 0},
        {" 4", false, 0},
        {"4 ", false, 0},
        {"true", false, 0},
        {"", false, 0},
        {"99999999999", false, 0},
    };
    // Hexadecimal may use all 32 bits, so 0xFF000010 reads as the negative int -16777200, while
    // the nine digits of 0x123456789 are refused. Spaces are not trimmed, and a bare "0x", an
    // empty text or a decimal beyond int fails.
    for (const auto& c : cases) {
        int Value = 0;
        EXPECT_EQ(ParseStoredInt(L1(c.Text), Value), c.Ok) << c.Text;
        // Value is compared only after a success; nothing is asked of it when the parse fails.
        if (c.Ok) {
            EXPECT_EQ(Value, c.Value) << c.Text;
        }
    }
    bool B = false;
    // A boolean is read as a number and any value but 0 is true, so -3 gives true, while the word
    // "false" is refused and not taken as 0.
    EXPECT_TRUE(ParseStoredBool(QStringLiteral("-3"), B));
    EXPECT_TRUE(B);
    EXPECT_TRUE(ParseStoredBool(QStringLiteral("0"), B));
    EXPECT_FALSE(B);
    EXPECT_FALSE(ParseStoredBool(QStringLiteral("false"), B));
}

// What a load adds depends on the version that last saved the store. After 227 the lists gain vue,
// jsx and md and the dialogs gain Markdown; after 268 only the dialogs change; after 269 nothing
// does. The second row already holds vue and jsx, so they are not doubled, and its empty
// association list becomes "md" with no leading comma.
TEST_F(GlobalSettings, VersionMigrations) {
    const struct {
        int VersionRun;
        const char* Html;
        const char* Js;
        const char* Associations;
        const char* ExpectHtml;
        const char* ExpectJs;
        const char* ExpectAssociations;
        bool DialogTypes;
    } cases[] = {
        {227, "htm,html", "js", "css,php", "htm,html,vue", "js,jsx", "css,php,md", true},
        {227, "htm,vue", "js,jsx", "", "htm,vue", "js,jsx", "md", true},
        {268, "htm,html", "js", "md,css", "htm,html", "js", "md,css", true},
        {268, "htm", "js", "css,mdx", "htm", "js", "css,mdx", true},
        {269, "htm,html", "js", "css", "htm,html", "js", "css", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.VersionRun);
        ResetGlobalSettings();
        InitFileTypeGroups();
        QFile::remove(RegistryFileName);
        // Filled after the reset and before the load, because the migration works on the lists as
        // they stand in memory.
        OpenDialogTypes = {
            QStringLiteral("All web files=*.htm;*.html;*.css;*.js;*.txt"),
            QStringLiteral("Text files=*.txt"),
        };
        SaveDialogTypes = {QStringLiteral("PHP=*.php"), QStringLiteral("Text=*.txt")};
        Put(QStringLiteral("General"), VersionRunName(), QString::number(c.VersionRun));
        Put(QStringLiteral("Files\\Types"), QStringLiteral("HTML"), L1(c.Html));
        Put(QStringLiteral("Files\\Types"), QStringLiteral("JavaScript"), L1(c.Js));
        Put(QStringLiteral("Files\\Types"), QStringLiteral("Associations"), L1(c.Associations));
        LoadGlobalSettings();
        // A stored VersionRun value is enough to make this no first run, even when it is an old
        // one.
        EXPECT_FALSE(FirstRunOfVersion);
        EXPECT_EQ(LastVersionRun, c.VersionRun);
        // Groups are addressed by their place in the table: 0 is HTML and 4 is JavaScript.
        EXPECT_EQ(FileTypeGroups[0].Extensions, L1(c.ExpectHtml));
        EXPECT_EQ(FileTypeGroups[4].Extensions, L1(c.ExpectJs));
        EXPECT_EQ(AppSettings.Associations, L1(c.ExpectAssociations));
        if (c.DialogTypes) {
            // The masks are appended to the web entry, and the new Markdown entry goes in before
            // the plain text entry, not at the end.
            EXPECT_EQ(OpenDialogTypes,
                      (QStringList{
                          QStringLiteral("All web files=*.htm;*.html;*.css;*.js;*.txt;*.md;"
                                         "*.markdown;*.mdown;*.mkd;*.mkdn"),
                          QStringLiteral("Markdown documents (*.md;*.markdown;*.mdown;*.mkd;"
                                         "*.mkdn)=*.md;*.markdown;*.mdown;*.mkd;*.mkdn"),
                          QStringLiteral("Text files=*.txt"),
                      }));
            // Position 1 lies between PHP and Text: the save list also gets its new entry before
            // the text one.
            EXPECT_EQ(SaveDialogTypes.at(1), QStringLiteral("Markdown document (*.md)=*.md"));
            EXPECT_TRUE(OpenDialogFilter.startsWith(QStringLiteral("All web files|")));
            EXPECT_FALSE(SaveDialogFilter.isEmpty());
        } else {
            EXPECT_EQ(OpenDialogTypes.size(), 2);
            // The filter text is built along with the migration, so without one it stays empty
            // here although the list has entries.
            EXPECT_TRUE(OpenDialogFilter.isEmpty());
        }
    }
}

// Calls the migration step directly, without a store, to show that a second call on its own result
// leaves both lists as they are.
TEST_F(GlobalSettings, MarkdownDialogTypesAreAddedOnce) {
    QStringList Open = {QStringLiteral("Web=*.htm;*.css;*.js")};
    QStringList Save;
    bool OpenChanged = false, SaveChanged = false;
    AddMarkdownDialogTypes(Open, Save, OpenChanged, SaveChanged);
    EXPECT_TRUE(OpenChanged);
    EXPECT_TRUE(SaveChanged);
    // No "*.txt" entry: the new ones go to the end, the web entry gets the masks appended.
    EXPECT_EQ(Open.at(0),
              QStringLiteral("Web=*.htm;*.css;*.js;*.md;*.markdown;*.mdown;*.mkd;*.mkdn"));
    EXPECT_TRUE(Open.at(1).startsWith(QStringLiteral("Markdown documents")));
    EXPECT_EQ(Save, QStringList{QStringLiteral("Markdown document (*.md)=*.md")});
    const QStringList OpenBefore = Open, SaveBefore = Save;
    // Both flags are still true from the first call, so the function has to set them to false
    // itself when it adds nothing.
    AddMarkdownDialogTypes(Open, Save, OpenChanged, SaveChanged);
    EXPECT_FALSE(OpenChanged);
    EXPECT_FALSE(SaveChanged);
    EXPECT_EQ(Open, OpenBefore);
    EXPECT_EQ(Save, SaveBefore);
}

// Old engine names are mapped to their present ones, and a name that is still unknown becomes
// "OpenAI GPT Luna". Names are compared whole and by letter case, so "GPT", "openai gpt sol" and a
// known name followed by a line break all end there.
TEST_F(GlobalSettings, AIEngineRenames) {
    const struct {
        const char* Stored;
        const char* Expected;
    } cases[] = {
        {"OpenAI GPT-6 Astra", "OpenAI GPT Astra"},
        {"OpenAI GPT-5 Sol", "OpenAI GPT Sol"},
        {"OpenAI GPT-5 Terra", "OpenAI GPT Terra"},
        {"OpenAI GPT-5 Luna", "OpenAI GPT Luna"},
        {"OpenAI GPT-5", "OpenAI GPT Terra"},
        {"Claude Sonnet", "Claude Sonnet thinking"},
        {"Claude Opus thinking", "Claude Opus thinking"},
        {"OpenAI Codex", "OpenAI Codex"},
        {"Claude Code", "Claude Code"},
        // A part of a model name is no engine of the list.
        {"Claude", "OpenAI GPT Luna"},
        {"GPT", "OpenAI GPT Luna"},
        {"OpenAI GPT Sol\r\nX", "OpenAI GPT Luna"},
        {"openai gpt sol", "OpenAI GPT Luna"},
        {"Some Other Model", "OpenAI GPT Luna"},
        {"", "OpenAI GPT Luna"},
    };
    for (const auto& c : cases) {
        ResetGlobalSettings();
        // The store is not deleted between cases: this write replaces the single value the test
        // depends on.
        Put(QStringLiteral("Tools"), QStringLiteral("AIEngine"), L1(c.Stored));
        LoadGlobalSettings();
        EXPECT_EQ(AppSettings.AIEngine, L1(c.Expected)) << c.Stored;
    }
}

// What the loader corrects: collapse modes, ranges, the indent-line colour of older settings.
TEST_F(GlobalSettings, LoadCorrections) {
    const struct {
        const char* Sub;
        std::vector<std::pair<const char*, const char*>> Values;
        // Runs after the load and reads the globals, so one table can hold corrections of quite
        // different settings; What names the case when it fails.
        std::function<bool()> Check;
        const char* What;
    } cases[] = {
        {"Settings",
         {{"CodeCollapse", "1"}, {"CodeCollapse2", "1"}},
         [] { return AppSettings.CodeCollapse && !AppSettings.CodeCollapse2; },
         "both collapse modes"},
        {"Settings",
         {{"CodeCollapse", "0"}, {"CodeCollapse2", "1"}},
         [] { return !AppSettings.CodeCollapse && AppSettings.CodeCollapse2; },
         "code collapse alone"},
        {"CSS", {{"RuleFormat", "7"}}, [] { return AppSettings.RuleFormat == 2; }, "RuleFormat 7"},
        {"CSS",
         {{"RuleFormat", "-1"}},
         [] { return AppSettings.RuleFormat == -1; },
         "RuleFormat -1"},
        {"Files",
         {{"DefaultEncoding", "-2"}},
         [] { return AppSettings.DefaultEncoding == 0; },
         "encoding -2"},
        {"Files",
         {{"DefaultEncoding", "3"}},
         [] { return AppSettings.DefaultEncoding == 3; },
         "UTF-16 stays"},
        {"Files",
         {{"DefaultEncoding", "4"}},
         [] { return AppSettings.DefaultEncoding == 0; },
         "encoding 4"},
        {"Tools",
         {{"PreviewBrowser", "258"}},
         [] { return AppSettings.PreviewBrowser == 2; },
         "browser low byte"},
        {"Colors",
         {{"FmtMarkColor", "0x00123456"}},
         [] { return AppSettings.Colors.IndentLineColor == 0x00123456; },
         "indent colour from format marks"},
        {"Colors",
         {{"FocusedColor", "1"}},
         [] {
             // The Colors key exists but holds neither of the two colours, so both get this value
             // instead of their defaults. With only FmtMarkColor stored, as in the row above, the
             // indent lines take over that colour.
             return AppSettings.Colors.IndentLineColor == int(0xFF000010u) &&
                    AppSettings.Colors.FmtMarkColor == int(0xFF000010u);
         },
         "neither colour stored"},
        {"ColorsDark",
         {{"FmtMarkColor", "5"}, {"IndentLineColor", "6"}},
         [] {
             // Each mode is corrected by its own key. Here Colors does not exist in the store, so
             // the light indent colour keeps its default, and the dark one keeps its stored 6
             // instead of taking the 5 of the format marks.
             return AppSettings.ColorsDark.IndentLineColor == 6 &&
                    AppSettings.Colors.IndentLineColor == 0x00C0C0C0;
         },
         "indent colour stored; no light key"},
        {"Settings",
         {{"WordWrap", "1"}},
         [] { return AppSettings.TempDir.isEmpty(); },
         "Settings without TempDir"},
        {"HTML",
         {{"HTMLSpec", "HTML 3.2"}},
         [] { return AppSettings.HTMLSpec == QLatin1String("HTML 5"); },
         "unknown HTML specification"},
        {"HTML",
         {{"HTMLSpec", "xhtml 1.0 strict"}},
         [] { return AppSettings.HTMLSpec == QLatin1String("xhtml 1.0 strict"); },
         "known HTML specification"},
        {"CSS",
         {{"CSSSpec", "CSS 9"}},
         [] { return AppSettings.CSSSpec == QLatin1String("CSS Actual"); },
         "unknown CSS specification"},
    };
    // Some numbers traced: PreviewBrowser 258 is 0x102 and keeps its low byte, 2. RuleFormat 7
    // comes down to 2 while -1 stays. DefaultEncoding 3 stays, but -2 and 4 both become 0.
    for (const auto& c : cases) {
        ResetGlobalSettings();
        // Several rows depend on what the store lacks, so a key left by the case before would
        // change the result. TempDir, for one, stays empty when the Settings key exists without
        // it, but gets the temporary folder when the whole key is missing.
        QFile::remove(RegistryFileName);
        // A stored specification is accepted only when these lists name it, letter case aside:
        // "xhtml 1.0 strict" matches and keeps the user's spelling, while "HTML 3.2" gives way to
        // "HTML 5".
        HTMLSpecList = {QStringLiteral("HTML 5"), QStringLiteral("XHTML 1.0 Strict")};
        CSSSpecList = {QStringLiteral("CSS Actual"), QStringLiteral("CSS 2.1")};
        for (const auto& [Name, Text] : c.Values)
            Put(L1(c.Sub), L1(Name), L1(Text));
        LoadGlobalSettings();
        EXPECT_TRUE(c.Check()) << c.What;
    }
}

// A position may come no nearer than six pixels to the far edge of the 1920 x 1080 desktop: 1074
// and 1914 stay, 1075 and 1915 become 20. Top and left are judged apart, so a bad top leaves the
// left of 100 alone. Negative positions are kept.
TEST_F(GlobalSettings, WindowPositionsStayOnTheDesktop) {
    const struct {
        const char* Top;
        const char* Left;
        int ExpectTop;
        int ExpectLeft;
    } cases[] = {
        {"1075", "100", 20, 100},
        {"5000", "1915", 20, 20},
        {"1074", "1914", 1074, 1914},
        {"-40", "0", -40, 0},
    };
    for (const auto& c : cases) {
        ResetGlobalSettings();
        QFile::remove(RegistryFileName);
        // The same rule must hold for the main window, whose names have no prefix, and for the
        // preview window, whose names begin with AIPreview.
        for (const char* Prefix : {"", "AIPreview"}) {
            Put(QStringLiteral("General"), L1(Prefix) + QStringLiteral("Top"), L1(c.Top));
            Put(QStringLiteral("General"), L1(Prefix) + QStringLiteral("Left"), L1(c.Left));
        }
        LoadGlobalSettings();
        for (const TFormPlacement* P : {&MainWindowPlacement, &AIPreviewPlacement}) {
            EXPECT_TRUE(P->Valid);
            EXPECT_EQ(P->Top, c.ExpectTop) << c.Top;
            EXPECT_EQ(P->Left, c.ExpectLeft) << c.Left;
            // Missing sizes: five sixths of the screen.
            EXPECT_EQ(P->Height, 900);
            EXPECT_EQ(P->Width, 1600);
        }
        // No position was stored for this window, so it stays invalid although the other two were
        // loaded.
        EXPECT_FALSE(AIAddFilePlacement.Valid);
    }
}

// A maximised window's normal rectangle is written; a collapsed size is not.
TEST_F(GlobalSettings, WindowSizesAreWrittenWhenUsable) {
    const struct {
        TFormPlacement Main;
        bool SizeWritten;
    } cases[] = {
        {{10, 15, 800, 300, true, true}, false},
        {{10, 15, 500, 600, false, true}, false},
        {{10, 15, 501, 401, true, true}, true},
    };
    // One size that is too small holds back both: 800 with 300 and 500 with 600 are not written,
    // 501 with 401 is. The position and the maximised state are written in each case.
    for (const auto& c : cases) {
        ResetGlobalSettings();
        QFile::remove(RegistryFileName);
        // These sizes make a skipped write visible: the save must leave 700 and 900 in the store,
        // not remove or replace them.
        Put(QStringLiteral("General"), QStringLiteral("Height"), QStringLiteral("700"));
        Put(QStringLiteral("General"), QStringLiteral("Width"), QStringLiteral("900"));
        LoadGlobalSettings();
        // Set after the load, as the load would otherwise overwrite it with the stored placement.
        MainWindowPlacement = c.Main;
        SaveGlobalSettings();
        const QString G = QStringLiteral("General");
        EXPECT_EQ(Get(G, QStringLiteral("Top")), QStringLiteral("15"));
        EXPECT_EQ(Get(G, QStringLiteral("Left")), QStringLiteral("10"));
        EXPECT_EQ(Get(G, QStringLiteral("Height")),
                  c.SizeWritten ? QString::number(c.Main.Height) : QStringLiteral("700"));
        EXPECT_EQ(Get(G, QStringLiteral("Width")),
                  c.SizeWritten ? QString::number(c.Main.Width) : QStringLiteral("900"));
        EXPECT_EQ(Get(G, QStringLiteral("Maximized")),
                  c.Main.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
        // Placements never stored are not written.
        EXPECT_FALSE(Has(G, QStringLiteral("AIAddFileTop")));
    }
    // A stored false does not undo a window made maximised.
    ResetGlobalSettings();
    Put(QStringLiteral("General"), QStringLiteral("Maximized"), QStringLiteral("0"));
    // The flag is set before the load, as for a window already made maximised, and the stored 0
    // must not clear it.
    MainWindowPlacement.Maximized = true;
    LoadGlobalSettings();
    EXPECT_TRUE(MainWindowPlacement.Maximized);
}

// Every kind of line break is coded, so the stored line stays whole.
TEST_F(GlobalSettings, UserContextLineBreaks) {
    const struct {
        const char* Text;
        const char* Stored;
        const char* ReadBack;
    } cases[] = {
        {"one\r\ntwo", "one|||two", "one\r\ntwo"},
        {"one\ntwo\nthree", "one|||two|||three", "one\r\ntwo\r\nthree"},
        {"one\rtwo", "one|||two", "one\r\ntwo"},
        {"a\r\n\nb\n", "a||||||b|||", "a\r\n\r\nb\r\n"},
        {"plain", "plain", "plain"},
    };
    // A break is stored as three bars, so the two in a row in "a\r\n\nb\n" give six. Reading turns
    // three bars into \r\n whatever the break was before, which is why Text and ReadBack differ
    // for lone \n and \r.
    for (const auto& c : cases) {
        ResetGlobalSettings();
        AppSettings.AIUserContext = L1(c.Text);
        SaveGlobalSettings();
        EXPECT_EQ(Get(QStringLiteral("Tools"), QStringLiteral("AIUserContext")), L1(c.Stored));
        // Cleared so that the text checked below must come from the store and is not the one still
        // in memory.
        AppSettings.AIUserContext.clear();
        LoadGlobalSettings();
        EXPECT_EQ(AppSettings.AIUserContext, L1(c.ReadBack)) << c.Stored;
    }
}

// Three starts are compared: no font name stored, a name that is not installed, and one that is.
// The first two must load the same fallback font yet differ in FontStored.
TEST_F(GlobalSettings, FontFallsBackToAnInstalledOne) {
    const QStringList Families = QFontDatabase::families();
    // A machine without fonts gives an empty name here, and the third case then expects the
    // fallback.
    const QString Installed = Families.isEmpty() ? QString() : Families.first();
    const struct {
        bool StoreName;
        QString Name;
        QString Expected;
    } cases[] = {
        {false, QString(), ExpectedFallbackFont()},
        {true, QStringLiteral("No Such Font 12345"), ExpectedFallbackFont()},
        {true, Installed, Installed.isEmpty() ? ExpectedFallbackFont() : Installed},
    };
    for (const auto& c : cases) {
        ResetGlobalSettings();
        QFile::remove(RegistryFileName);
        // The size is stored in every case, so it must load as 14 even when the name is missing or
        // refused.
        Put(QStringLiteral("Font"), QStringLiteral("Size"), QStringLiteral("14"));
        if (c.StoreName)
            Put(QStringLiteral("Font"), QStringLiteral("Name"), c.Name);
        LoadGlobalSettings();
        EXPECT_EQ(AppSettings.FontName, c.Expected) << qPrintable(c.Name);
        EXPECT_EQ(AppSettings.FontSize, 14);
        // A stored font is the editors' font at the next start.
        EXPECT_EQ(AppSettings.FontStored, c.StoreName) << qPrintable(c.Name);
        // Built after the load, since its font dialog starts from the settings as they are at that
        // moment.
        TDataMain data;
        const QFont font = data.FontDialog()->currentFont();
        if (c.StoreName) {
            // The dialog offers monospaced fonts only; another family gives way to one of those.
            if (QFontDatabase::isFixedPitch(c.Expected)) {
                EXPECT_EQ(font.family(), c.Expected) << qPrintable(c.Name);
            }
            EXPECT_EQ(font.pointSize(), 14);
        } else {
            // Without a stored name the dialog stays at Liberation Mono, even where
            // AppSettings.FontName has fallen back to Courier New.
            EXPECT_EQ(font.family(), QStringLiteral("Liberation Mono"));
        }
    }
}

// Two shortcuts around the full load and save: ReadStartupSettings fetches the splash screen and
// language choices alone, and SaveCurrentConversationFile puts the conversation path into the
// store without SaveGlobalSettings.
TEST_F(GlobalSettings, StartupValuesAndConversationFile) {
    Put(QStringLiteral("General"), QStringLiteral("HideSplashScreen"), QStringLiteral("1"));
    Put(QStringLiteral("General"), QStringLiteral("InterfaceLanguage"), QStringLiteral("Deutsch"));
    Put(QStringLiteral("General"), QStringLiteral("ShowWelcome"), QStringLiteral("0"));
    ReadStartupSettings();
    EXPECT_TRUE(AppSettings.HideSplashScreen);
    // ShowWelcome was stored as 0, so its default of true shows that it was not read.
    EXPECT_EQ(AppSettings.InterfaceLanguage, QStringLiteral("Deutsch"));
    // Only those two.
    EXPECT_TRUE(AppSettings.ShowWelcome);

    AppSettings.AICurrentConversationFile = QStringLiteral("/home/u/chat.json");
    SaveCurrentConversationFile();
    EXPECT_EQ(Get(QStringLiteral("Tools"), QStringLiteral("AICurrentConversationFile")),
              QStringLiteral("/home/u/chat.json"));
}

// Without a stored PHP program the shared installation is used, when it holds both programs,
// and the built-in web server with it.
TEST_F(GlobalSettings, PhpFromTheSharedInstallation) {
    const QByteArray Config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray Data = qgetenv("XDG_DATA_HOME");
    // Runs on every way out of the test, including an ASSERT that returns early, so later tests do
    // not get folders inside Root.
    const auto Restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", Config);
        qputenv("XDG_DATA_HOME", Data);
    });
    qputenv("XDG_CONFIG_HOME", (Root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (Root.path() + QStringLiteral("/share")).toUtf8());
    // The variables above have to be set first, as the shared PHP folder is worked out from them.
    ASSERT_TRUE(InitAppFolders());
    const QString Folder = SharedPhpFolder();
    // Checked before the loop creates files there, so that nothing is written into the user's real
    // installation.
    ASSERT_TRUE(Folder.startsWith(Root.path()));
    const struct {
        bool Programs;
        const char* Stored;
        QString ExpectExe;
        bool ExpectWebServer;
    } cases[] = {
        {false, nullptr, QString(), false},
        {true, nullptr, Folder + QStringLiteral("php"), true},
        {true, "/usr/bin/php8.2", QStringLiteral("/usr/bin/php8.2"), false},
    };
    // The order of the cases matters: the first needs the folder without programs, and the files
    // made for the second stay in place for the third.
    for (const auto& c : cases) {
        ResetGlobalSettings();
        QFile::remove(RegistryFileName);
        if (c.Programs) {
            QDir().mkpath(Folder);
            // Both programs are made, as one alone does not count as an installation. Empty files
            // marked executable are enough.
            for (const char* Name : {"php", "php-cgi"}) {
                QFile f(Folder + L1(Name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.close();
                f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
            }
        }
        // The stored 0 shows who decides: finding the shared programs turns the web server on in
        // spite of it, while a PHP program stored by the user leaves it at 0.
        Put(QStringLiteral("Tools"), QStringLiteral("UseWebServer"), QStringLiteral("0"));
        if (c.Stored)
            Put(QStringLiteral("PHP"), QStringLiteral("PHPExe"), L1(c.Stored));
        LoadGlobalSettings();
        EXPECT_EQ(AppSettings.PHPExe, c.ExpectExe) << c.Programs;
        EXPECT_EQ(AppSettings.UseWebServer, c.ExpectWebServer) << c.Programs;
    }
}

// ---------------------------------------------------------------------------------------------
// Highlighter styles.

QString RuleFile(const char* Name) {
    // The folder comes from a macro joined to the literals around it at compile time, so
    // CORVEL_SOURCE_DIR must be a quoted string and the tests need the source tree when they run.
    return QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + L1(Name) + QStringLiteral(".dat");
}

// An unknown name is recorded as a failure, and the first style is then returned so that the
// caller still gets a valid reference. The parser must therefore have its rules loaded before this
// is called.
TEasyParserStyle& StyleOf(TEasyEditorParser& P, const char* Name) {
    const int k = P.Styles().IndexOfName(L1(Name));
    EXPECT_GE(k, 0) << Name;
    return *P.Styles().Items(std::max(k, 0));
}

// The CSS colour token inherits from the integer token unless its text colour is stored.
TEST_F(GlobalSettings, ParserStylesWithInheritance) {
    // LoadParserStyles takes the whole key path, whereas Put adds SettingsRootPath itself; both
    // must lead to the same key.
    const QString Key = SettingsRootPath + QStringLiteral("Parsers\\CSS");
    // Each entry reads heir=source: tcsscolor takes its looks from tcssinteger.
    const QStringList Inherit = {QStringLiteral("tcsscolor=tcssinteger")};
    const struct {
        bool StoreColorFont;
        TEasyColor ExpectFont;
        TEasyColor ExpectBack;
        TEasyFontStyles ExpectStyle;
    } cases[] = {
        // Stored colours beat inheritance; the stored bits change only what they name.
        {true, 0x00FF00, 0x202020, fsItalic},
        {false, 0x0000FF, EasyNoColor, fsBold | fsUnderline},
    };
    for (const auto& c : cases) {
        QFile::remove(RegistryFileName);
        // A new parser for each case, since loading changes its styles in place.
        TEasyEditorParser P;
        ASSERT_TRUE(SchemeDumpLoad(P, RuleFile("CSSParser")));
        // Italic stands for a style the rules brought along. No font bits are stored for
        // tcsscolor, so it must survive when the colour's own values are used and be replaced when
        // it inherits.
        StyleOf(P, "tcsscolor").SetFontStyle(fsItalic);
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_FontColor"),
            QStringLiteral("255"));
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_Color"),
            QStringLiteral("0x1FFFFFFF"));
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_fsBold"),
            QStringLiteral("1"));
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_fsUnderline"),
            QStringLiteral("1"));
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_fsItalic"),
            QStringLiteral("0"));
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcssinteger_fsStrikeOut"),
            QStringLiteral("0"));
        // 2105376 is 0x202020. This background is used only when the text colour is stored too:
        // without that the token takes everything from tcssinteger, so it ends with no background,
        // the text colour 255 (0x0000FF), and bold with underline.
        Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcsscolor_Color"),
            QStringLiteral("2105376"));
        if (c.StoreColorFont)
            Put(QStringLiteral("Parsers\\CSS"), QStringLiteral("tcsscolor_FontColor"),
                QStringLiteral("0x0000FF00"));
        LoadParserStyles(P, Key, Inherit);
        const TEasyParserStyle& S = StyleOf(P, "tcsscolor");
        EXPECT_EQ(S.FontColor(), c.ExpectFont) << c.StoreColorFont;
        EXPECT_EQ(S.Color(), c.ExpectBack) << c.StoreColorFont;
        EXPECT_EQ(S.FontStyle(), c.ExpectStyle) << c.StoreColorFont;
    }
}

// Styles go under Parsers or ParsersDark according to the interface mode, and a highlighter whose
// rules were not loaded is passed over, so its stored colours stay.
TEST_F(GlobalSettings, ParserStylesAreSavedPerMode) {
    TEasyEditorParser Css;
    ASSERT_TRUE(SchemeDumpLoad(Css, RuleFile("CSSParser")));
    TEasyEditorParser Unused; // no rules: its stored styles stay untouched
    // The callback gives each group its highlighter by component name; for the other names it
    // returns null, and those groups have no styles to save.
    InitFileTypeGroups([&](const QString& Name) -> TEasyEditorParser* {
        if (Name == QLatin1String("CSSParser"))
            return &Css;
        return Name == QLatin1String("PHPParser") ? &Unused : nullptr;
    });
    // Stored by hand for the highlighter without rules, to show later that the saves did not touch
    // it.
    Put(QStringLiteral("Parsers\\PHP"), QStringLiteral("tphpvar_FontColor"), QStringLiteral("7"));
    StyleOf(Css, "tcssselector").SetFontColor(0x123456);
    StyleOf(Css, "tcssselector").SetColor(EasyNoColor);
    StyleOf(Css, "tcssselector").SetFontStyle(fsBold | fsStrikeOut);
    for (bool Dark : {false, true}) {
        DarkInterfaceActive = Dark;
        SaveParserStyles();
        const QString Sub =
            Dark ? QStringLiteral("ParsersDark\\CSS") : QStringLiteral("Parsers\\CSS");
        EXPECT_EQ(Get(Sub, QStringLiteral("tcssselector_FontColor")), QString::number(0x123456));
        // A style without a background is stored as ColorNone, not as the EasyNoColor value used
        // in memory.
        EXPECT_EQ(Get(Sub, QStringLiteral("tcssselector_Color")), QString::number(ColorNone));
        EXPECT_EQ(Get(Sub, QStringLiteral("tcssselector_fsBold")), QStringLiteral("1"));
        EXPECT_EQ(Get(Sub, QStringLiteral("tcssselector_fsItalic")), QStringLiteral("0"));
        EXPECT_EQ(Get(Sub, QStringLiteral("tcssselector_fsStrikeOut")), QStringLiteral("1"));
    }
    EXPECT_EQ(Get(QStringLiteral("Parsers\\PHP"), QStringLiteral("tphpvar_FontColor")),
              QStringLiteral("7"));
    // Nothing was stored for PHP in the dark mode, and the dark save must not have created it.
    EXPECT_FALSE(Has(QStringLiteral("ParsersDark\\PHP"), QStringLiteral("tphpvar_FontColor")));

    // A pending export loads the unused highlighter's rules first so the export carries them.
    int Loaded = 0;
    LoadHighlighterRules = [&](TEasyEditorParser& P) {
        ++Loaded;
        SchemeDumpLoad(P, RuleFile("PHPParser"));
    };
    // Set after the two ordinary saves, so that those ran without loading any rules.
    SettingsExportPending = true;
    DarkInterfaceActive = false;
    SaveParserStyles();
    // The callback refers to the local counter, so it has to be removed before the test ends.
    LoadHighlighterRules = {};
    // One call only: the CSS highlighter already had its rules, so just the PHP one was loaded.
    EXPECT_EQ(Loaded, 1);
    EXPECT_TRUE(Has(QStringLiteral("Parsers\\PHP"), QStringLiteral("tphpstring_FontColor")));
}

// Font bits are addressed by position: 0 is bold and 3 is strike-out. Setting or clearing one
// leaves the others as they were.
TEST_F(GlobalSettings, StyleFontBits) {
    TEasyEditorParser P;
    ASSERT_TRUE(SchemeDumpLoad(P, RuleFile("CSSParser")));
    TEasyParserStyle& S = StyleOf(P, "tcsscolor");
    S.SetFontStyle(0);
    SetStyleFontBit(0, true, S);
    SetStyleFontBit(3, true, S);
    EXPECT_EQ(S.FontStyle(), fsBold | fsStrikeOut);
    SetStyleFontBit(0, false, S);
    // Positions 8 and -1 name no font style and must be ignored, leaving the strike-out set
    // before.
    SetStyleFontBit(8, true, S);
    SetStyleFontBit(-1, true, S);
    EXPECT_EQ(S.FontStyle(), fsStrikeOut);
}

// JavaScript colours kept under the old token names take the HTML values of the new names.
TEST_F(GlobalSettings, JavaScriptStylesMigrateFromHtml) {
    const QString Js = QStringLiteral("Parsers\\JS");
    const QString Html = QStringLiteral("Parsers\\HTML");
    Put(Js, QStringLiteral("tjsident_Color"), QStringLiteral("1"));
    // A value JavaScript already has under a new name is kept: this 0 must stay although HTML
    // stores 1 for the same name.
    Put(Js, QStringLiteral("tstring_fsBold"), QStringLiteral("0"));
    Put(Html, QStringLiteral("tident_Color"), QStringLiteral("5"));
    Put(Html, QStringLiteral("tident_FontColor"), QStringLiteral("0x10"));
    Put(Html, QStringLiteral("tstring_fsBold"), QStringLiteral("1"));
    Put(Html, QStringLiteral("tresword_fsItalic"), QStringLiteral("bad"));
    Put(Html, QStringLiteral("tcomment_Color"), QStringLiteral("9"));
    // The stored tjsident name marks the old settings. HTML values are then copied as numbers, so
    // "0x10" arrives as "16" and the unreadable "bad" is left out; tcomment is not among the names
    // carried over.
    MigrateJsParserStyles();
    EXPECT_EQ(Get(Js, QStringLiteral("tident_Color")), QStringLiteral("5"));
    EXPECT_EQ(Get(Js, QStringLiteral("tident_FontColor")), QStringLiteral("16"));
    EXPECT_EQ(Get(Js, QStringLiteral("tstring_fsBold")), QStringLiteral("0"));
    EXPECT_FALSE(Has(Js, QStringLiteral("tresword_fsItalic")));
    EXPECT_FALSE(Has(Js, QStringLiteral("tcomment_Color")));
    // Done once: the new names are there now.
    Put(Html, QStringLiteral("tsymbol_Color"), QStringLiteral("3"));
    MigrateJsParserStyles();
    EXPECT_FALSE(Has(Js, QStringLiteral("tsymbol_Color")));
}

} // namespace
