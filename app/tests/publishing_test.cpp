// Publishing in the assembled window, and the folder mappings' dialog reached from the
// Preferences. Publishing: Project > Publish Project to FTP... with a current project
// shows the files with check boxes; a file unticked by a click on its box stays home, and
// "Publish" hands the ticked files to the File Transfer window (played by a recorder here).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/preferencesdialog.h"
#include "remote/foldermappingdialog.h"
#include "remote/ftpsettings.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialog.h"
#include "remote/remotesitesservice.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

struct TPublished {
    QStringList Files;
    QStringList BaseFolders;
    QString RemoteFolder;
};

} // namespace

TEST(PublishingScenario, PublishProjectSendsTheTickedFiles) {
    const QString root = QDir::cleanPath(TestHome() + S("/projects/publishing"));
    QDir(root).removeRecursively();
    for (const char* name : {"index.php", "css/site.css", "img/logo.png"}) {
        const QString file = root + u'/' + S(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    TProjectFolder project;
    project.RootFolder = root;
    project.FileTypes = S("*.php;*.css;*.png");
    project.FtpFolder = S("FTP::site\\/www|");
    WriteProject(S("Publishing"), project);
    // The site the folder names: a folder of no site is refused before anything is listed.
    const TFtpSettings oldFtpSettings = FtpSettings;
    TFtpSite site;
    site.Name = S("site");
    FtpSettings.FtpSites.append(site);
    const QString oldProject = AppSettings.SelectedProject;
    AppSettings.SelectedProject = S("Publishing");
    std::unique_ptr<TRemoteSites> own =
        ExchangeRemoteSites(std::make_unique<TRemoteSitesService>());
    std::vector<TPublished> published;
    ProjectTransferStarters().Publish = [&](const QStringList& Files, const QStringList& Bases,
                                            const QString& Remote, const QString&,
                                            TFtpPublishFinishedEvent) {
        published.push_back({Files, Bases, Remote});
    };
    const auto restore = qScopeGuard([&] {
        ResetProjectTransferStarters();
        // The project first: putting the service back tells the commands what they now have.
        AppSettings.SelectedProject = oldProject;
        ExchangeRemoteSites(std::move(own));
        FtpSettings = oldFtpSettings;
        // The offscreen platform gives no window the keyboard once the dialog has gone; the
        // scenarios after this one type into the main window.
        QApplication::setActiveWindow(&TestProgram().Window());
    });

    QStringList shown;
    AnswerNextModal([&](QWidget* W) {
        auto* dialog = qobject_cast<TfmPublishProject*>(W);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), S("Publish Project to FTP"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Listing(); }, 20000));
        QTreeView* tree = dialog->Tree();
        for (int i = 0; i < dialog->Model()->Count(); ++i)
            shown.append(dialog->Model()->Row(i).FileName);
        // Nothing was published yet: every file is ticked for its first upload.
        const int row = shown.indexOf(S("img/logo.png"));
        ASSERT_GE(row, 0);
        const QModelIndex index = dialog->Model()->index(row, 0);
        ASSERT_EQ(index.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // A click on the row's check box, where a person clicks.
        const QRect cell = tree->visualRect(index);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = cell;
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTest::mouseClick(dialog->PublishButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActProjectPublish"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !published.empty(); }, 20000));
    EXPECT_EQ(shown, (QStringList{S("css/site.css"), S("img/logo.png"), S("index.php")}));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].Files, (QStringList{S("css/site.css"), S("index.php")}));
    EXPECT_EQ(published[0].BaseFolders, (QStringList{root + u'/', root + u'/'}));
    EXPECT_EQ(published[0].RemoteFolder, S("FTP::site\\/www|"));
}

// Preferences > Preview - Mappings: "&Add..." is on, its dialog takes a folder and an address
// typed as a person types them, and the list shows them as they are kept, each ending in "/".
TEST(PublishingScenario, PreferencesAddAFolderMapping) {
    bool added = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr);
        preferences->SelectPage(QStringLiteral("Preview - Mappings"));
        auto* add = preferences->findChild<QPushButton*>(QStringLiteral("btnMappingAdd"));
        auto* list = preferences->findChild<QTreeWidget*>(QStringLiteral("lvMappings"));
        ASSERT_NE(add, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(add->isEnabled());
        const int before = list->topLevelItemCount();
        AnswerNextModal([&](QWidget* Shown) {
            auto* dialog = qobject_cast<TfmAddMapping*>(Shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), S("Add Folder Mapping"));
            EXPECT_FALSE(dialog->OkButton()->isEnabled());
            QTest::keyClicks(dialog->PathEdit(), S("/srv/site"));
            QTest::keyClicks(dialog->WebPathEdit(), S("http://localhost/site"));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_EQ(list->topLevelItemCount(), before + 1);
        QTreeWidgetItem* row = list->topLevelItem(before);
        EXPECT_EQ(row->text(0), S("/srv/site/"));
        EXPECT_EQ(row->text(1), S("http://localhost/site/"));
        added = true;
        preferences->reject();
    });
    QAction* preferences = DataActions()->Action(QStringLiteral("ActPreferences"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !TfmPreferences::Instance(); }, 20000));
    EXPECT_TRUE(added);
    QApplication::setActiveWindow(&TestProgram().Window());
}
