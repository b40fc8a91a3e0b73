// File associations in a sandbox whose HOME and XDG folders are temporary, so the user's
// associations are never touched: the program's answers are read back from the lists it wrote
// and from lists of other programs laid in the system's folders.
#include "shell/fileassociations.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class AssociationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        FHome = qgetenv("HOME");
        FDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        FConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        FDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        // The generic desktop; the system's configuration folder is the sandbox's.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CONFIG_DIRS", Box.Path(QStringLiteral("etc")).toUtf8());
        // The system's own data folders stay last: the MIME database lies there.
        qputenv(
            "XDG_DATA_DIRS",
            (Box.Path(QStringLiteral("usr-local")) + u':' + Box.Path(QStringLiteral("usr")) + u':' +
             QString::fromLocal8Bit(FDataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share")
                                                        : FDataDirs))
                .toUtf8());
        InitFileTypeGroups();
        AssociationProgram = QStringLiteral("/opt/corvel php/corvel-php");
        // The helpers run to their end, so that what they did can be asked at once.
        FStarter = AssociationStarter;
        AssociationStarter = [this](const QString& Program, const QStringList& Arguments) {
            Started << (QStringList{Program} + Arguments).join(u' ');
            return QProcess::execute(Program, Arguments) == 0;
        };
    }
    void TearDown() override {
        qputenv("HOME", FHome);
        for (const auto& [name, value] :
             {std::pair{"XDG_CONFIG_DIRS", &FConfigDirs}, std::pair{"XDG_DATA_DIRS", &FDataDirs}})
            if (value->isEmpty())
                qunsetenv(name);
            else
                qputenv(name, *value);
        if (FDesktop.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", FDesktop);
        AssociationProgram.clear();
        AssociationStarter = FStarter;
    }
    QString ConfigFile(const QString& Name) const {
        return Box.Path(QStringLiteral("config/") + Name);
    }
    QString DataFile(const QString& Name) const {
        return Box.Path(QStringLiteral("share/") + Name);
    }

    TShellSandbox Box;
    QStringList Started;
    std::function<bool(const QString&, const QStringList&)> FStarter;
    QByteArray FHome, FDesktop, FConfigDirs, FDataDirs;
};

// A user's list, the types an edit of it names, and the list as the edit leaves it.
struct TListEdit {
    const char* Text;
    QStringList Types;
    const char* Expected;
};

const QString Me = QStringLiteral("corvel-php.desktop");

TEST(AssociationRules, ReleaseTakesOnlyTheProgramOutOfTheNamedTypes) {
    const TListEdit cases[] = {
        // Ours alone: the line goes.
        {"[Default Applications]\ntext/css=corvel-php.desktop\n",
         {"text/css"},
         "[Default Applications]\n"},
        // Ours among others: the others stay, in their order.
        {"[Default Applications]\ntext/css=a.desktop;corvel-php.desktop;b.desktop;\n",
         {"text/css"},
         "[Default Applications]\ntext/css=a.desktop;b.desktop;\n"},
        // A type that is not released, and another program's line, are left as written.
        {"[Default Applications]\ntext/css=corvel-php.desktop\ntext/x-php=corvel-php.desktop\n",
         {"text/x-php"},
         "[Default Applications]\ntext/css=corvel-php.desktop\n"},
        // Added associations too; other sections are not ours to change.
        {"[Added Associations]\ntext/css=corvel-php.desktop;\n[Removed Associations]\n"
         "text/css=corvel-php.desktop;\n",
         {"text/css"},
         "[Added Associations]\n[Removed Associations]\ntext/css=corvel-php.desktop;\n"},
        // A name that only begins like ours is another program.
        {"[Default Applications]\ntext/css=corvel-php.desktop.old\n",
         {"text/css"},
         "[Default Applications]\ntext/css=corvel-php.desktop.old\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ReleaseMimeDefaults(QString::fromLatin1(c.Text), c.Types, Me),
                  QString::fromLatin1(c.Expected));
    }
}

TEST(AssociationRules, SetMakesTheProgramTheDefaultAndKeepsTheRest) {
    const TListEdit cases[] = {
        // No list yet: both sections are written.
        {"",
         {"text/css"},
         "[Default Applications]\ntext/css=corvel-php.desktop;\n\n"
         "[Added Associations]\ntext/css=corvel-php.desktop;\n"},
        // Another default is replaced; the other program stays associated, after us.
        {"[Default Applications]\ntext/css=a.desktop;\n# mine\ntext/html=a.desktop\n\n"
         "[Added Associations]\ntext/css=a.desktop;corvel-php.desktop;\n",
         {"text/css", "text/x-php"},
         "[Default Applications]\ntext/css=corvel-php.desktop;\n# mine\ntext/html=a.desktop\n"
         "text/x-php=corvel-php.desktop;\n\n"
         "[Added Associations]\ntext/css=corvel-php.desktop;a.desktop;\n"
         "text/x-php=corvel-php.desktop;\n"},
        // Sections of others and comments stay where they were.
        {"# top\n[Removed Associations]\ntext/plain=b.desktop;\n",
         {"text/css"},
         "# top\n[Removed Associations]\ntext/plain=b.desktop;\n\n"
         "[Default Applications]\ntext/css=corvel-php.desktop;\n\n"
         "[Added Associations]\ntext/css=corvel-php.desktop;\n"},
        // Nothing to set: the text is as it was, byte for byte.
        {"[Default Applications]\ntext/css=a.desktop",
         {},
         "[Default Applications]\ntext/css=a.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SetMimeDefaults(QString::fromLatin1(c.Text), c.Types, Me),
                  QString::fromLatin1(c.Expected));
    }
}

TEST(AssociationRules, DocumentTypeIsTheLastSeparatelyRegisteredGroup) {
    InitFileTypeGroups();
    const struct {
        const char* Extension;
        const char* Name;
    } cases[] = {
        {"PHP", "PHP"},         {"php", "PHP"},       {"HTM", "HTML"},
        {"JSON", "JavaScript"}, {"SCSS", "Document"}, // SASS is not registered on its own
        {"LESS", "Document"},   {"XYZ", "Document"},  {"MD", "Markdown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssociationDocumentTypeName(QLatin1String(c.Extension)), QLatin1String(c.Name))
            << c.Extension;
    // Two separately registered groups holding one extension: the later one wins.
    FileTypeGroups[1].Extensions += QStringLiteral(",php");
    EXPECT_EQ(AssociationDocumentTypeName(QStringLiteral("PHP")), QStringLiteral("PHP"));
    FileTypeGroups[7].Extensions += QStringLiteral(",css");
    EXPECT_EQ(AssociationDocumentTypeName(QStringLiteral("CSS")), QStringLiteral("Twig"));
    InitFileTypeGroups();
}

TEST(AssociationRules, TypesComeFromTheMimeDatabaseOrAreOurOwn) {
    EXPECT_EQ(AssociationMimeType(QStringLiteral("CSS")), QStringLiteral("text/css"));
    EXPECT_EQ(AssociationMimeType(QStringLiteral("")), QString());
    EXPECT_EQ(AssociationMimeType(QStringLiteral("ZQX")),
              QStringLiteral("application/x-corvel-php-zqx"));
    EXPECT_EQ(AssociationMimeType(QStringLiteral("Z Q&X")),
              QStringLiteral("application/x-corvel-php-z-q-x"));
}

// Apply, then the program is the default of every checked type; an unchecked one is released
// and another program's defaults stay.
TEST_F(AssociationsTest, AppliedListIsWhatTheDesktopAnswers) {
    // Another program already opens Markdown and Python files.
    WriteFile(ConfigFile(QStringLiteral("mimeapps.list")),
              "[Default Applications]\ntext/markdown=other.desktop\ntext/x-python=other.desktop\n");
    const QList<TAssociationItem> items = {
        {QStringLiteral("CSS"), true}, {QStringLiteral("ZQX"), true}, {QStringLiteral("MD"), true}};
    ASSERT_TRUE(ApplyFileAssociations(items));
    EXPECT_EQ(AppSettings.Associations, QStringLiteral("CSS,ZQX,MD"));
    for (const char* ext : {"CSS", "ZQX", "MD"})
        EXPECT_TRUE(IsExtensionAssociated(QLatin1String(ext))) << ext;
    EXPECT_TRUE(IsExtensionAssociated(QStringLiteral("css"))) << "letter case aside";

    // The desktop entry starts this program with the files, its path quoted.
    const QString entry =
        QString::fromUtf8(ReadFile(DataFile(QStringLiteral("applications/corvel-php.desktop"))));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/corvel php/corvel-php\" %F")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=text/css;application/x-corvel-php-zqx;")))
        << entry.toStdString();
    // The extension the database does not know has a type of ours, with its glob.
    const QString package =
        QString::fromUtf8(ReadFile(DataFile(QStringLiteral("mime/packages/corvel-php.xml"))));
    EXPECT_TRUE(package.contains(QStringLiteral("type=\"application/x-corvel-php-zqx\"")));
    EXPECT_TRUE(package.contains(QStringLiteral("pattern=\"*.zqx\"")));
    EXPECT_TRUE(Started.join(u'\n').contains(QStringLiteral("update-mime-database")));

    // MD unchecked: released; the Python default of the other program is untouched.
    Started.clear();
    ASSERT_TRUE(
        ApplyFileAssociations({{QStringLiteral("CSS"), true}, {QStringLiteral("MD"), false}}));
    EXPECT_TRUE(IsExtensionAssociated(QStringLiteral("CSS")));
    EXPECT_FALSE(IsExtensionAssociated(QStringLiteral("MD")));
    // A longer list with a repeated extension: every answer in its own place.
    AppSettings.Associations = QStringLiteral("css,md,txt,js,htm,xml,svg,json,ini,css,sql");
    const QList<TAssociationItem> read = AssociationItemsFromSettings();
    ASSERT_EQ(read.size(), 11);
    for (qsizetype i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].Checked, read[i].Extension == QLatin1String("CSS"))
            << read[i].Extension.toStdString();
    AppSettings.Associations = QStringLiteral("CSS,MD");
    const QString list = QString::fromUtf8(ReadFile(ConfigFile(QStringLiteral("mimeapps.list"))));
    EXPECT_TRUE(list.contains(QStringLiteral("text/x-python=other.desktop"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("text/markdown=corvel"))) << list.toStdString();
    // No own type is wanted any more: the package goes and the database is built again.
    EXPECT_FALSE(QFileInfo::exists(DataFile(QStringLiteral("mime/packages/corvel-php.xml"))));
    EXPECT_TRUE(Started.join(u'\n').contains(QStringLiteral("update-mime-database")));
}

// The default is found where the desktop finds it: the lists in their order, an entry that is
// not installed passed over, added associations and the caches only when no list names one.
TEST_F(AssociationsTest, TheDefaultIsTheFirstInstalledEntryOfTheListsInOrder) {
    WriteFile(DataFile(QStringLiteral("applications/corvel-php.desktop")), "[Desktop Entry]\n");
    WriteFile(Box.Path(QStringLiteral("usr/applications/other.desktop")), "[Desktop Entry]\n");
    WriteFile(Box.Path(QStringLiteral("usr/applications/vendor/tool.desktop")),
              "[Desktop Entry]\n");
    struct TList {
        const char* File;
        const char* Text;
    };
    const struct {
        const char* Name;
        std::vector<TList> Lists;
        bool Associated;
    } cases[] = {
        {"the user's list names us",
         {{"config/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=corvel-php.desktop\n"}},
         true},
        {"the user's list decides before the system's",
         {{"config/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=other.desktop;\n"},
          {"etc/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=corvel-php.desktop;\n"}},
         false},
        {"an entry not installed is passed over",
         {{"config/mimeapps.list",
           "[Default "
           "Applications]\napplication/x-corvel-php-zqx=gone.desktop;corvel-php.desktop;\n"},
          {"usr/applications/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=other.desktop\n"}},
         true},
        {"a nested entry's id is installed",
         {{"config/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=vendor-tool.desktop\n"},
          {"etc/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=corvel-php.desktop\n"}},
         false},
        {"the desktop's own list first",
         {{"config/testdesk-mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=corvel-php.desktop\n"},
          {"config/mimeapps.list",
           "[Default Applications]\napplication/x-corvel-php-zqx=other.desktop\n"}},
         true},
        {"added associations when no default is named",
         {{"config/mimeapps.list",
           "[Added "
           "Associations]\napplication/x-corvel-php-zqx=corvel-php.desktop;other.desktop;\n"}},
         true},
        {"a removed one is passed over, then the cache",
         {{"config/mimeapps.list",
           "[Removed Associations]\napplication/x-corvel-php-zqx=other.desktop;\n"},
          {"usr/applications/mimeinfo.cache",
           "[MIME Cache]\napplication/x-corvel-php-zqx=other.desktop;corvel-php.desktop;\n"}},
         true},
        {"another type's default is not ours",
         {{"config/mimeapps.list", "[Default Applications]\ntext/x-zqx=corvel-php.desktop\n"}},
         false},
    };
    qputenv("XDG_CURRENT_DESKTOP", "TestDesk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const TList& l : c.Lists)
            WriteFile(Box.Path(QLatin1String(l.File)), l.Text);
        EXPECT_EQ(IsExtensionAssociated(QStringLiteral("zqx")), c.Associated);
        for (const TList& l : c.Lists)
            QFile::remove(Box.Path(QLatin1String(l.File)));
    }
}

// A current desktop's own list that names a default of a checked type is changed too, as it
// decides before the common one; one that names none is left alone.
TEST_F(AssociationsTest, ApplyChangesTheDesktopsOwnListWhereItDecides) {
    qputenv("XDG_CURRENT_DESKTOP", "TestDesk");
    WriteFile(Box.Path(QStringLiteral("usr/applications/other.desktop")), "[Desktop Entry]\n");
    WriteFile(ConfigFile(QStringLiteral("testdesk-mimeapps.list")),
              "[Default Applications]\ntext/css=other.desktop\n");
    ASSERT_TRUE(
        ApplyFileAssociations({{QStringLiteral("CSS"), true}, {QStringLiteral("JS"), true}}));
    EXPECT_TRUE(IsExtensionAssociated(QStringLiteral("CSS")));
    EXPECT_TRUE(IsExtensionAssociated(QStringLiteral("JS")));
    EXPECT_EQ(QString::fromUtf8(ReadFile(ConfigFile(QStringLiteral("testdesk-mimeapps.list")))),
              QStringLiteral("[Default Applications]\ntext/css=corvel-php.desktop;\n\n"
                             "[Added Associations]\ntext/css=corvel-php.desktop;\n"));
}

// Reading the list for a page changes nothing.
TEST_F(AssociationsTest, ReadingTheListWritesNothing) {
    AppSettings.Associations = QStringLiteral("css,php,md");
    const QList<TAssociationItem> items = AssociationItemsFromSettings();
    const QList<TAssociationItem> expected = {{QStringLiteral("CSS"), false},
                                              {QStringLiteral("PHP"), false},
                                              {QStringLiteral("MD"), false}};
    EXPECT_EQ(items, expected);
    // A list emptied on the page shows no blank item; empty pieces are no extension.
    AppSettings.Associations.clear();
    EXPECT_TRUE(AssociationItemsFromSettings().isEmpty());
    AppSettings.Associations = QStringLiteral(",css,,");
    EXPECT_EQ(AssociationItemsFromSettings(),
              (QList<TAssociationItem>{{QStringLiteral("CSS"), false}}));
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ConfigFile(QStringLiteral("mimeapps.list"))));
    EXPECT_FALSE(QFileInfo::exists(DataFile(QStringLiteral("applications"))));
}

} // namespace
