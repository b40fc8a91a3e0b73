// File associations against the desktop's own tools: xdg-mime answers and writes in a sandbox
// whose HOME and XDG folders are temporary, so the user's associations are never touched.
#include "shell/fileassociations.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

bool HaveXdgMime() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
}

class AssociationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        FHome = qgetenv("HOME");
        FDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        // The generic desktop: xdg-mime keeps the defaults in the user's mimeapps.list.
        qunsetenv("XDG_CURRENT_DESKTOP");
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
    QByteArray FHome, FDesktop;
};

TEST(AssociationRules, ReleaseTakesOnlyTheProgramOutOfTheNamedTypes) {
    const QString me = QStringLiteral("corvel-php.desktop");
    const struct {
        const char* Text;
        QStringList Types;
        const char* Expected;
    } cases[] = {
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
        EXPECT_EQ(ReleaseMimeDefaults(QString::fromLatin1(c.Text), c.Types, me),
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

// Apply, then the desktop's own tool names the program as the default of every checked type;
// an unchecked one is released and another program's defaults stay.
TEST_F(AssociationsTest, AppliedListIsWhatTheDesktopAnswers) {
    if (!HaveXdgMime())
        GTEST_SKIP() << "xdg-mime is not installed";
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

// Reading the list for a page asks the desktop and changes nothing.
TEST_F(AssociationsTest, ReadingTheListWritesNothing) {
    if (!HaveXdgMime())
        GTEST_SKIP() << "xdg-mime is not installed";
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
