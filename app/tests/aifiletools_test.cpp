// The model's file tools in the assembled program, on a project made as the Project menu makes
// them: a whole-file write allowed without review changes the document open in the editor and
// the file on disk, and no tool reaches a file outside the project.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "assistant/aifiletools.h"
#include "assistant/aitoolpaths.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "remote/projectrecord.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace aitoolsscenario {

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(Name.left(Name.lastIndexOf(u'/')));
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class AIFileToolsScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        CloseAllTestDocuments();
        Sites = TestHome() + QStringLiteral("/aitools/");
        WriteBytes(Sites + QStringLiteral("shop/src/a.php"), "<?php\r\necho 1;\r\n");
        WriteBytes(Sites + QStringLiteral("secret.txt"), "outside\n");
        QFile ini(ProjectsIniFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Shop]\nRootFolder=%1shop\nFileTypes=*.php\nExcludeFilters=\n"
                                 "FtpFolder=\nLibraryPaths=%1shop|\nProjectContext=\n"
                                 "BrowseFolder=%1shop\nTemporary=0\n")
                      .arg(Sites)
                      .toUtf8());
        ini.close();
        TestProgram().Window().SwitchProject(QStringLiteral("Shop"));
        FOldPermission = AppSettings.AIToolsWritePermission;
    }
    void TearDown() override {
        AppSettings.AIToolsWritePermission = FOldPermission;
        OnReviewFileChange = nullptr;
        CloseAllTestDocuments();
        TLarkwell& window = TestProgram().Window();
        window.SwitchProject(QString());
        QFile::remove(ProjectsIniFile());
        window.cbxProjects()->clear();
        QCoreApplication::processEvents();
    }
    QString Sites;

private:
    int FOldPermission = 1;
};

// The user has typed into the open document; the model's write, allowed without review, puts
// its text into that window and saves it in the file's own line breaks.
TEST_F(AIFileToolsScenario, AnAllowedWriteReplacesTheOpenDocumentAndSavesIt) {
    const QString file = Sites + QStringLiteral("shop/src/a.php");
    TChildForm* form = OpenTestFile(file);
    ASSERT_NE(form, nullptr);
    TypeText(form->Editor(), QStringLiteral("// typed\n"));
    ASSERT_TRUE(form->Editor()->Modified());
    EXPECT_EQ(GetToolBaseFolder(), Sites + QStringLiteral("shop/"));

    AppSettings.AIToolsWritePermission = 2;
    bool reviewed = false;
    OnReviewFileChange = [&reviewed](const QString&, const QString&, const QString&, bool) {
        reviewed = true;
        return TChangeReview{1, {}, {}};
    };
    const TToolWriteResult w =
        WriteEntireFile(QStringLiteral("src/a.php"), QStringLiteral("<?php\necho 2;\necho 3;\n"));
    EXPECT_FALSE(reviewed);
    EXPECT_FALSE(w.IsError) << w.Text.toStdString();
    EXPECT_EQ(w.Summary.toStdString(),
              "File rewritten successfully: <file_link>src/a.php</file_link>");
    EXPECT_EQ(ChildFormManager->ActiveChild(), form);
    EXPECT_EQ(form->Editor()->Lines().ToStringList().join(u'|').toStdString(),
              "<?php|echo 2;|echo 3;");
    EXPECT_FALSE(form->Editor()->Modified());
    EXPECT_EQ(ReadBytes(file), QByteArray("<?php\r\necho 2;\r\necho 3;\r\n"));
    EXPECT_TRUE(ReadFileWithLineNumbers(QStringLiteral("src/a.php"), 0, 0)
                    .contains(QLatin1String("  3 | echo 3;\r\n")));
}

// "Allow" opens no door out of the project: the file beside it is neither read, listed nor
// written, and nothing opens in the editor.
TEST_F(AIFileToolsScenario, AllowDoesNotReachOutsideTheProject) {
    AppSettings.AIToolsWritePermission = 2;
    for (const QString& name :
         {QStringLiteral("../secret.txt"), Sites + QStringLiteral("secret.txt")}) {
        EXPECT_TRUE(ReadFileWithLineNumbers(name, 0, 0).contains(QLatin1String("Access denied")));
        EXPECT_TRUE(WriteEntireFile(name, QStringLiteral("taken\n")).IsError);
        EXPECT_TRUE(ListDirectory(QStringLiteral(".."), QStringLiteral("*.*"), QString(), 60, true,
                                  false, 200, 5, true)
                        .contains(QLatin1String("Access denied")));
    }
    EXPECT_EQ(ReadBytes(Sites + QStringLiteral("secret.txt")), QByteArray("outside\n"));
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
}

} // namespace aitoolsscenario
