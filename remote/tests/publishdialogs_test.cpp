// Publishing: the publish dialog on a temporary project (its filters, what counts as published,
// the remembered selection, marking as published, one dialog at a time, long lists without
// icons), the File Explorer's folder publish with the keys it records, the Upload Linked Files
// dialog and the Add Folder Mapping dialog. The File Transfer window is replaced by a recorder;
// the tests play its completion the way the window calls it when a transfer ends.
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "remote/foldermappingdialog.h"
#include "remote/ftpsettings.h"
#include "remote/projectrecord.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialog.h"
#include "remote/publishdialogs.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

void SetModified(const QString& File, const QDateTime& Time) {
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << File.toStdString();
    ASSERT_TRUE(f.setFileTime(Time, QFileDevice::FileModificationTime));
}

QStringList IniSection(const QString& File, const QString& Section) {
    TMemDataFile ini(File);
    QStringList lines;
    ini.ReadSectionValues(Section, lines);
    return lines;
}

struct TStartedPublish {
    QStringList Files;
    QStringList BaseFolders;
    QString RemoteFolder;
    QString TransferID;
    TFtpPublishFinishedEvent Done;
};

class Publishing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        Root = QDir::cleanPath(Box.Path(S("shop")));
        QDir().mkpath(Root);
        Project.RootFolder = Root;
        Project.FileTypes = S("*.*");
        Project.FtpFolder = S("FTP::Shop\\/public_html|");
        WriteProject(Name, Project);
        // The site the project's folder names: folder publishing asks for one before listing.
        SavedFtpSettings = FtpSettings;
        TFtpSite Site;
        Site.Name = S("Shop");
        FtpSettings.FtpSites.append(Site);
        AppSettings.SelectedProject = Name;
        UploadPathPrefix.clear();
        ProjectTransferStarters().Publish =
            [this](const QStringList& Files, const QStringList& Bases, const QString& Remote,
                   const QString& ID, TFtpPublishFinishedEvent Done) {
                Started.push_back({Files, Bases, Remote, ID, std::move(Done)});
            };
    }
    void TearDown() override {
        ResetProjectTransferStarters();
        AppSettings.SelectedProject.clear();
        UploadPathPrefix.clear();
        FtpSettings = SavedFtpSettings;
    }
    QString Make(const QString& Relative, const QDateTime& Modified = QDateTime()) {
        const QString file = Root + u'/' + Relative;
        WriteFile(file, "x");
        if (Modified.isValid())
            SetModified(file, Modified);
        return file;
    }
    void RecordUpload(const QString& Key, quint32 Dos) {
        TMemDataFile ini(ProjectsUploadIniFile());
        ini.SetCaseSensitiveNames(true);
        ini.WriteString(Name, Key, QString::number(Dos));
        ini.UpdateFile();
    }
    // A project-mode dialog with its list loaded.
    std::unique_ptr<TfmPublishProject> OpenDialog(TPublishFilter Filter = pfShowAll) {
        auto dialog = std::make_unique<TfmPublishProject>(nullptr, false, Name);
        dialog->ProjectFolder = Root;
        dialog->ProjectFilter = Project.FileTypes;
        dialog->SetFilter(Filter);
        dialog->LoadFileList();
        WaitListed(*dialog);
        return dialog;
    }
    static void WaitListed(TfmPublishProject& Dialog) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialog.Listing(); }, 20000));
    }
    static QStringList Listed(const TfmPublishProject& Dialog) {
        QStringList names;
        for (int i = 0; i < Dialog.Model()->Count(); ++i)
            names.append(Dialog.Model()->Row(i).FileName);
        names.sort();
        return names;
    }
    static QStringList Checked(const TfmPublishProject& Dialog) {
        QStringList files;
        QStringList bases;
        Dialog.CheckedFiles(files, bases);
        return files;
    }
    static int RowOf(const TfmPublishProject& Dialog, const QString& FileName) {
        for (int i = 0; i < Dialog.Model()->Count(); ++i)
            if (Dialog.Model()->Row(i).FileName == FileName)
                return i;
        return -1;
    }
    static void SelectRows(TfmPublishProject& Dialog, const QStringList& FileNames) {
        Dialog.Tree()->clearSelection();
        for (const QString& name : FileNames) {
            const int row = RowOf(Dialog, name);
            ASSERT_GE(row, 0) << name.toStdString();
            Dialog.Tree()->selectionModel()->select(Dialog.Model()->index(row, 0),
                                                    QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
        }
    }

    TShellSandbox Box;
    const QString Name = S("Shop");
    QString Root;
    TProjectFolder Project;
    TFtpSettings SavedFtpSettings;
    std::vector<TStartedPublish> Started;
};

} // namespace

// What each filter lists, on files dated around its limit. "Today" is the last 24 hours, not
// since midnight; "Month" one calendar month. "Unpublished": a file saved within the two-second
// step of its recorded upload is published; one saved a step later is not.
TEST_F(Publishing, FiltersListByDateAndByUpload) {
    const QDateTime now = QDateTime::currentDateTime();
    Make(S("hour.php"), now.addSecs(-3600));
    Make(S("css/day.css"), now.addSecs(-23 * 3600));
    Make(S("css/older.css"), now.addSecs(-25 * 3600));
    Make(S("img/week.png"), now.addSecs(-167 * 3600));
    Make(S("img/lastweek.png"), now.addSecs(-169 * 3600));
    Make(S("js/month.js"), now.addMonths(-1).addSecs(3600));
    Make(S("js/old.js"), now.addMonths(-1).addSecs(-3600));
    // Upload records against files dated on an odd second: the same step, the step before,
    // the step after.
    QDateTime odd = now.addDays(-3);
    odd = QDateTime(odd.date(), QTime(odd.time().hour(), odd.time().minute(), 41, 500));
    const quint32 step = DateTimeToDosDateTime(odd);
    Make(S("same.html"), odd);
    Make(S("later.html"), odd);
    Make(S("before.html"), odd);
    RecordUpload(S("same.html"), step);
    RecordUpload(S("later.html"), step + 1);
    RecordUpload(S("before.html"), step - 1);
    RecordUpload(S("css\\day.css"), DateTimeToDosDateTime(now));

    const QStringList all = {S("before.html"), S("css/day.css"),      S("css/older.css"),
                             S("hour.php"),    S("img/lastweek.png"), S("img/week.png"),
                             S("js/month.js"), S("js/old.js"),        S("later.html"),
                             S("same.html")};
    struct Case {
        TPublishFilter Filter;
        QStringList Expected;
    };
    const Case Cases[] = {
        {pfShowAll, all},
        {pfToday, {S("css/day.css"), S("hour.php")}},
        {pfWeek,
         {S("before.html"), S("css/day.css"), S("css/older.css"), S("hour.php"), S("img/week.png"),
          S("later.html"), S("same.html")}},
        {pfMonth,
         {S("before.html"), S("css/day.css"), S("css/older.css"), S("hour.php"),
          S("img/lastweek.png"), S("img/week.png"), S("js/month.js"), S("later.html"),
          S("same.html")}},
        {pfUnpublished,
         {S("before.html"), S("css/older.css"), S("hour.php"), S("img/lastweek.png"),
          S("img/week.png"), S("js/month.js"), S("js/old.js")}},
    };
    auto dialog = OpenDialog();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Filter);
        // Changed the way a person does: the combo box lists again, and Publish waits for the
        // new rows.
        dialog->FilterBox()->setCurrentIndex(int(C.Filter));
        EXPECT_EQ(dialog->PublishButton()->isEnabled(), !dialog->Listing());
        WaitListed(*dialog);
        EXPECT_TRUE(dialog->PublishButton()->isEnabled());
        EXPECT_EQ(Listed(*dialog), C.Expected);
    }
    // Auto selection (on by default) ticked exactly the unpublished rows of "Show All".
    dialog->FilterBox()->setCurrentIndex(pfShowAll);
    WaitListed(*dialog);
    QStringList ticked = Checked(*dialog);
    ticked.sort();
    EXPECT_EQ(ticked, Cases[4].Expected);
    const int never = RowOf(*dialog, S("hour.php"));
    EXPECT_EQ(dialog->Model()->data(dialog->Model()->index(never, 3), Qt::DisplayRole).toString(),
              S("n/a"));
    const int same = RowOf(*dialog, S("same.html"));
    EXPECT_NE(dialog->Model()->data(dialog->Model()->index(same, 3), Qt::DisplayRole).toString(),
              S("n/a"));
}

// "&Remember selection" writes the ticked files under the project and ticks them next time;
// unticked, "Publish" erases them. The filter and auto selection are kept under "General".
TEST_F(Publishing, RemembersTheSelectionAndErasesIt) {
    Make(S("index.php"));
    Make(S("css/site.css"));
    Make(S("css/print.css"));
    QStringList files;
    QStringList bases;
    TModalAnswers first({[&](QWidget* W) {
        auto* d = qobject_cast<TfmPublishProject*>(W);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Listing(); }, 20000));
        d->AutoSelectBox()->setChecked(false);
        d->FilterBox()->setCurrentIndex(pfWeek);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Listing(); }, 20000));
        d->UnmarkAll();
        d->RememberBox()->setChecked(true);
        d->Model()->SetChecked(RowOf(*d, S("css/site.css")), true);
        d->Model()->SetChecked(RowOf(*d, S("index.php")), true);
        QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
    }});
    ASSERT_TRUE(SelectFilesToPublish(nullptr, files, bases, false, Project, Name));
    EXPECT_TRUE(first.Done());
    EXPECT_EQ(files, (QStringList{S("css/site.css"), S("index.php")}));
    EXPECT_EQ(bases, (QStringList{Root + u'/', Root + u'/'}));
    EXPECT_EQ(IniSection(PublishIniFile(), Name),
              (QStringList{S("css\\site.css"), S("index.php")}));
    {
        TMemDataFile ini(PublishIniFile());
        EXPECT_EQ(ini.ReadInteger(S("General"), S("DateFilter"), -1), int(pfWeek));
        EXPECT_FALSE(ini.ReadBool(S("General"), S("AutoSelectUnpublished"), true));
    }

    auto dialog = std::make_unique<TfmPublishProject>(nullptr, false, Name);
    EXPECT_EQ(dialog->Filter(), pfWeek);
    EXPECT_FALSE(dialog->AutoSelectBox()->isChecked());
    dialog.reset();
    dialog = OpenDialog();
    EXPECT_TRUE(dialog->RememberBox()->isChecked());
    EXPECT_EQ(Checked(*dialog), (QStringList{S("css/site.css"), S("index.php")}));
    dialog->RememberBox()->setChecked(false);
    dialog->SaveChecked();
    EXPECT_TRUE(IniSection(PublishIniFile(), Name).isEmpty());
    dialog.reset();
    dialog = OpenDialog();
    EXPECT_FALSE(dialog->RememberBox()->isChecked());
    EXPECT_TRUE(Checked(*dialog).isEmpty());
}

// Marked as published: the rows leave "Unpublished" at once, the dates are in
// projects_upload.ini, and a new listing agrees.
TEST_F(Publishing, MarkSelectedAsPublishedUnderUnpublished) {
    Make(S("a.php"));
    Make(S("css/b.css"));
    Make(S("c.js"));
    auto dialog = OpenDialog(pfUnpublished);
    ASSERT_EQ(dialog->Model()->Count(), 3);
    SelectRows(*dialog, {S("a.php"), S("css/b.css")});
    QAction* published = nullptr;
    for (QAction* action : dialog->PopupMenu()->actions())
        if (action->text() == S("Mark Selected as &Published"))
            published = action;
    ASSERT_NE(published, nullptr);
    ASSERT_TRUE(published->isEnabled());
    published->trigger();
    EXPECT_EQ(Listed(*dialog), QStringList{S("c.js")});
    TMemDataFile ini(ProjectsUploadIniFile());
    EXPECT_GE(ini.ReadString(Name, S("css\\b.css")).toUInt(),
              DateTimeToDosDateTime(QFileInfo(Root + S("/css/b.css")).lastModified()));
    EXPECT_FALSE(ini.ReadString(Name, S("a.php")).isEmpty());
    EXPECT_TRUE(ini.ReadString(Name, S("c.js")).isEmpty());
    dialog = OpenDialog(pfUnpublished);
    EXPECT_EQ(Listed(*dialog), QStringList{S("c.js")});
}

// Space ticks or unticks the selected rows after the focused one; the header sorts and the
// lists handed back follow the tree's order.
TEST_F(Publishing, SpaceTogglesTheSelectionAndSortingOrdersTheResult) {
    Make(S("b.php"));
    Make(S("a/z.css"));
    Make(S("c.txt"));
    auto dialog = OpenDialog();
    dialog->UnmarkAll();
    SelectRows(*dialog, {S("b.php"), S("c.txt")});
    dialog->Tree()->setCurrentIndex(dialog->Model()->index(RowOf(*dialog, S("c.txt")), 0));
    SelectRows(*dialog, {S("b.php"), S("c.txt")});
    QTest::keyClick(dialog->Tree(), Qt::Key_Space);
    EXPECT_EQ(Checked(*dialog), (QStringList{S("b.php"), S("c.txt")}));
    dialog->Model()->SetChecked(RowOf(*dialog, S("c.txt")), false);
    // The focused row is the reference: unticked, so both become ticked.
    QTest::keyClick(dialog->Tree(), Qt::Key_Space);
    EXPECT_EQ(Checked(*dialog), (QStringList{S("b.php"), S("c.txt")}));
    QTest::keyClick(dialog->Tree(), Qt::Key_Space);
    EXPECT_TRUE(Checked(*dialog).isEmpty());

    dialog->MarkAll();
    QHeaderView* header = dialog->Tree()->header();
    const int fileColumnX = header->sectionViewportPosition(0) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(fileColumnX, 5));
    EXPECT_EQ(Checked(*dialog), (QStringList{S("a/z.css"), S("b.php"), S("c.txt")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(fileColumnX, 5));
    EXPECT_EQ(Checked(*dialog), (QStringList{S("c.txt"), S("b.php"), S("a/z.css")}));
}

// One publish dialog at a time: both entries refuse while one is open, and work again after.
TEST_F(Publishing, SecondDialogWhileOneIsOpenReturnsFalse) {
    Make(S("a.php"));
    QStringList files;
    QStringList bases;
    bool inner = true;
    bool innerFolder = true;
    {
        TModalAnswers answers({[&](QWidget* W) {
            QStringList f;
            QStringList b;
            inner = SelectFilesToPublish(nullptr, f, b, false, Project, Name);
            innerFolder = SelectFolderFilesToPublish(nullptr, f, b, false, Name, {}, {Root});
            qobject_cast<QDialog*>(W)->reject();
        }});
        EXPECT_FALSE(SelectFilesToPublish(nullptr, files, bases, false, Project, Name));
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_FALSE(inner);
    EXPECT_FALSE(innerFolder);
    TModalAnswers again({[&](QWidget* W) {
        auto* d = qobject_cast<TfmPublishProject*>(W);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Listing(); }, 20000));
        QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
    }});
    // With the select-unpublished flag every listed row is ticked.
    EXPECT_TRUE(SelectFilesToPublish(nullptr, files, bases, true, Project, Name));
    EXPECT_EQ(files, QStringList{S("a.php")});
}

// A list of a thousand files or more goes without file icons; a short one has them.
TEST_F(Publishing, LongListsGoWithoutIcons) {
    for (int i = 0; i < 5; ++i)
        Make(QStringLiteral("few/%1.txt").arg(i));
    auto dialog = OpenDialog();
    EXPECT_TRUE(dialog->Model()->WithIcons());
    for (int i = 0; i < 1000; ++i)
        Make(QStringLiteral("many/%1.txt").arg(i));
    dialog = OpenDialog();
    ASSERT_EQ(dialog->Model()->Count(), 1005);
    EXPECT_FALSE(dialog->Model()->WithIcons());
    EXPECT_FALSE(dialog->Model()->data(dialog->Model()->index(0, 0), Qt::DecorationRole).isValid());
}

// The File Explorer's publish of img/icons: the folder's files relative to img/, uploaded below
// /public_html/img, their dates recorded under img\icons\..., and the remembered lines of other
// folders kept. Folders the command does not publish start nothing.
TEST_F(Publishing, ExplorerPublishesAFolderUnderItsPrefix) {
    Make(S("img/icons/a.png"));
    Make(S("img/icons/sub/b.png"));
    Make(S("img/logo.png"));
    Make(S("css/site.css"));
    {
        TMemDataFile ini(PublishIniFile());
        for (const char* line : {"css\\site.css", "img\\logo.png", "img\\icons\\old.png"})
            ini.WriteValue(Name, S(line));
        ini.UpdateFile();
    }
    TModalAnswers answers({[&](QWidget* W) {
        auto* d = qobject_cast<TfmPublishProject*>(W);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), S("Publish files to FTP"));
        EXPECT_TRUE(d->Tree()->isColumnHidden(TPublishFileModel::colUploaded));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Listing(); }, 20000));
        EXPECT_EQ(Listed(*d), (QStringList{S("icons/a.png"), S("icons/sub/b.png")}));
        d->RememberBox()->setChecked(true);
        d->MarkAll();
        QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
    }});
    PublishExplorerPath(nullptr, Root + S("/img/icons"));
    EXPECT_TRUE(answers.Done());
    ASSERT_EQ(Started.size(), 1u);
    const TStartedPublish& P = Started[0];
    EXPECT_EQ(P.Files, (QStringList{S("icons/a.png"), S("icons/sub/b.png")}));
    EXPECT_EQ(P.BaseFolders, (QStringList{Root + S("/img/"), Root + S("/img/")}));
    EXPECT_EQ(P.RemoteFolder, S("FTP::Shop\\/public_html/img|"));
    EXPECT_EQ(IniSection(PublishIniFile(), Name),
              (QStringList{S("css\\site.css"), S("img\\logo.png"), S("img\\icons\\a.png"),
                           S("img\\icons\\sub\\b.png")}));
    // A later dialog changing the module's prefix does not move where this transfer records.
    UploadPathPrefix = S("css/");
    P.Done(S("Shop"), {S("icons/a.png=1234567"), S("icons/sub/b.png=1234568")});
    TMemDataFile uploads(ProjectsUploadIniFile());
    EXPECT_EQ(uploads.ReadString(Name, S("img\\icons\\a.png")), S("1234567"));
    EXPECT_EQ(uploads.ReadString(Name, S("img\\icons\\sub\\b.png")), S("1234568"));

    // The root, a folder outside the project (even one whose name begins like the root), and a
    // file: only the file goes, through the project upload.
    QDir().mkpath(Root + S("2/img"));
    Make(S("top/x.txt"));
    Started.clear();
    for (const QString& path : {Root, Root + S("2/img"), Box.Path(S("elsewhere"))})
        PublishExplorerPath(nullptr, path);
    EXPECT_TRUE(Started.empty());
    PublishExplorerPath(nullptr, Root + S("/css/site.css"));
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0].Files, QStringList{S("css/site.css")});
    EXPECT_EQ(Started[0].RemoteFolder, Project.FtpFolder);
}

// The FTP view's upload of dropped items, without a project: a file is listed under its own
// folder, a folder's files under the folder's name; the mark-all flag ticks them all; the
// remembering boxes are hidden and nothing is written to publish.ini.
TEST_F(Publishing, FolderFilesWithoutAProject) {
    Make(S("img/icons/a.png"));
    Make(S("css/site.css"));
    Make(S("css/themes/dark.css"));
    QStringList files;
    QStringList bases;
    TModalAnswers answers({[&](QWidget* W) {
        auto* d = qobject_cast<TfmPublishProject*>(W);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Listing(); }, 20000));
        EXPECT_TRUE(d->RememberBox()->isHidden());
        EXPECT_TRUE(d->AutoSelectBox()->isHidden());
        QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
    }});
    ASSERT_TRUE(SelectFolderFilesToPublish(nullptr, files, bases, true, QString(), QString(),
                                           {Root + S("/img/icons/a.png"), Root + S("/css")}));
    EXPECT_EQ(files, (QStringList{S("a.png"), S("css/site.css"), S("css/themes/dark.css")}));
    EXPECT_EQ(bases, (QStringList{Root + S("/img/icons/"), Root + u'/', Root + u'/'}));
    EXPECT_FALSE(QFile::exists(PublishIniFile()));
}

// "Upload Linked Files": OK keeps the ticked rows in order; "Skip" gives nothing even with rows
// ticked; "&Mark All" ticks every row.
TEST(UploadLinkedFiles, OkKeepsTheTickedAndSkipGivesNothing) {
    struct Case {
        const char* Name;
        std::function<void(TfmPublish*)> Answer;
        QStringList Expected;
    };
    const QStringList linked = {S("css/a.css"), S("img/b.png"), S("js/c.js")};
    const Case Cases[] = {
        {"ok",
         [](TfmPublish* D) {
             D->FileList()->item(2)->setCheckState(Qt::Checked);
             D->FileList()->item(0)->setCheckState(Qt::Checked);
             QTest::mouseClick(D->OkButton(), Qt::LeftButton);
         },
         {S("css/a.css"), S("js/c.js")}},
        {"skip",
         [](TfmPublish* D) {
             D->FileList()->item(1)->setCheckState(Qt::Checked);
             QTest::mouseClick(D->SkipButton(), Qt::LeftButton);
         },
         {}},
        {"mark all",
         [](TfmPublish* D) {
             QTest::mouseClick(D->MarkAllButton(), Qt::LeftButton);
             QTest::mouseClick(D->OkButton(), Qt::LeftButton);
         },
         linked},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QStringList files = linked;
        TModalAnswers answers({[&](QWidget* W) {
            auto* d = qobject_cast<TfmPublish*>(W);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), S("Upload Linked Files"));
            for (int i = 0; i < d->FileList()->count(); ++i)
                EXPECT_EQ(d->FileList()->item(i)->checkState(), Qt::Unchecked);
            C.Answer(d);
        }});
        SelectLinkedFilesToUpload(nullptr, files);
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(files, C.Expected);
    }
}

// The two sides of a mapping as they are stored.
TEST(FolderMappings, NormalisedOnOk) {
    struct Case {
        const char* Path;
        const char* WebPath;
        const char* StoredPath;
        const char* StoredWebPath;
    };
    const Case Cases[] = {
        {"/srv/site", "/site", "/srv/site/", "/site/"},
        {"/srv/site/", "/site/", "/srv/site/", "/site/"},
        {"FTP::Shop\\/public_html|", "", "FTP::Shop\\/public_html/", "/"},
        {"FTP::Shop\\/public_html/", "http://localhost/", "FTP::Shop\\/public_html/",
         "http://localhost/"},
        {"ftp::shop\\/www", "/", "ftp::shop\\/www/", "/"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Path);
        QString path = S(C.Path);
        QString web = S(C.WebPath);
        TModalAnswers answers({[](QWidget* W) {
            auto* d = qobject_cast<TfmAddMapping*>(W);
            ASSERT_NE(d, nullptr);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        }});
        ASSERT_TRUE(EditFolderMapping(nullptr, path, web));
        EXPECT_EQ(path, S(C.StoredPath));
        EXPECT_EQ(web, S(C.StoredWebPath));
    }
}

// Cancel after typing leaves the caller's values; OK stays off while the path is empty.
TEST(FolderMappings, CancelLeavesTheValues) {
    QString path = S("/srv/site");
    QString web = S("/site");
    TModalAnswers answers({[](QWidget* W) {
        auto* d = qobject_cast<TfmAddMapping*>(W);
        ASSERT_NE(d, nullptr);
        d->PathEdit()->clear();
        EXPECT_FALSE(d->OkButton()->isEnabled());
        d->PathEdit()->setText(S("/elsewhere"));
        EXPECT_TRUE(d->OkButton()->isEnabled());
        d->WebPathEdit()->setText(S("/other"));
        d->reject();
    }});
    EXPECT_FALSE(EditFolderMapping(nullptr, path, web));
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(path, S("/srv/site"));
    EXPECT_EQ(web, S("/site"));
}
