// The File Explorer panel on a temporary tree: which entries its tree and list show (masks,
// the project's exclusions, hidden entries, the kinds each view lists), the view modes, sort
// and details kept in the settings, the Project view with and without a project, the last
// folder of a project, Activate Folder of Current File outside the tree's root, New File in
// the default encodings, and the references it inserts into documents of each kind.
#include "commands/authoring.h"
#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/markedtext.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "remote/filexfilter.h"
#include "remote/filexpanel.h"
#include "remote/filexsettingsdialog.h"
#include "remote/projectstore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QRadioButton>
#include <QThread>
#include <QTreeView>

#include <functional>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// Waits, handling events, until Done holds; false when it never does. Generous: the file
// system model lists folders on its own thread.
bool WaitUntil(const std::function<bool()>& Done, int Ms = 20000) {
    QDeadlineTimer deadline(Ms);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A GIF of Width by Height pixels in one colour, written byte by byte (Qt reads GIF but has no
// writer): every pixel is coded after a clear code, so the codes stay three bits wide.
QByteArray MakeGif(int Width, int Height) {
    QByteArray b("GIF89a");
    const auto le16 = [&b](int V) {
        b.append(char(V & 0xFF));
        b.append(char((V >> 8) & 0xFF));
    };
    le16(Width);
    le16(Height);
    b.append(char(0x80)); // a global colour table of two entries
    b.append(char(0));
    b.append(char(0));
    b.append(QByteArray::fromHex("ff0000"
                                 "0000ff"));
    b.append(char(0x2C));
    le16(0);
    le16(0);
    le16(Width);
    le16(Height);
    b.append(char(0));
    b.append(char(2)); // LZW minimum code size
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](int Code) {
        acc |= quint32(Code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < Width * Height; ++i) {
        put(4); // clear
        put(0);
    }
    put(5); // end
    if (bits > 0)
        data.append(char(acc & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        b.append(char(block.size()));
        b.append(block);
    }
    b.append(char(0));
    b.append(char(0x3B));
    return b;
}

// ---- the enumeration filter, without widgets ---------------------------------------------

TEST(FilexFilter, EntriesEachViewLists) {
    const QString root = S("/srv/shop");
    TFilexFilterState folders; // the Folders view's list: files only, masks "*"
    folders.Root = root;
    folders.Base = root;
    folders.FileMasks = S("*");
    folders.Folders = false;
    TFilexFilterState project = folders; // the Project view's list
    project.FileMasks = S("*.php;*.css;*.js;*.png;*.log");
    project.Excludes = {S("cache/*.*"), S("*.log"), S("vendor\\*.*"), S("")};
    project.ProjectView = true;
    TFilexFilterState projectTree = project; // its tree: folders only
    projectTree.Folders = true;
    projectTree.Files = false;
    projectTree.Tree = true;
    TFilexFilterState noHidden = folders;
    noHidden.Hidden = false;
    TFilexFilterState noHiddenTree = projectTree;
    noHiddenTree.Hidden = false;
    noHiddenTree.Excludes.clear();
    TFilexFilterState listWithFolders = folders; // the List view lists folders too
    listWithFolders.Folders = true;
    TFilexFilterState htmlOnly = folders;
    htmlOnly.FileMasks = S("*.htm;*.html;");
    TFilexFilterState everyFile = folders;
    everyFile.FileMasks = S("*.*");

    struct Case {
        const TFilexFilterState* State;
        const char* Path;
        bool Folder;
        bool Shown;
    };
    const Case cases[] = {
        // the root and the folders above it lead to it; its neighbours stay out
        {&projectTree, "/srv/shop", true, true},
        {&projectTree, "/srv", true, true},
        {&projectTree, "/", true, true},
        {&projectTree, "/srv/shop2", true, false},
        {&projectTree, "/srv/other", true, false},
        // "cache/*.*" hides the folder and every file below it, at any depth
        {&projectTree, "/srv/shop/cache", true, false},
        {&project, "/srv/shop/cache/a.php", false, false},
        {&project, "/srv/shop/cache/deep/b.css", false, false},
        {&projectTree, "/srv/shop/src/cache", true, true},
        {&project, "/srv/shop/cached.php", false, true},
        {&projectTree, "/srv/shop/vendor", true, false},
        // "*.log" everywhere in the project
        {&project, "/srv/shop/error.log", false, false},
        {&project, "/srv/shop/src/deep/debug.log", false, false},
        {&project, "/srv/shop/src/index.php", false, true},
        // the project's file types
        {&project, "/srv/shop/readme.txt", false, false},
        {&project, "/srv/shop/Logo.PNG", false, true},
        // folders: only in the views that list them
        {&folders, "/srv/shop/src", true, false},
        {&listWithFolders, "/srv/shop/src", true, true},
        {&projectTree, "/srv/shop/index.php", false, false},
        // hidden entries
        {&folders, "/srv/shop/.htaccess", false, true},
        {&noHidden, "/srv/shop/.htaccess", false, false},
        {&noHiddenTree, "/srv/shop/.git", true, false},
        {&projectTree, "/srv/shop/.git", true, true},
        // masks: letter case ignored, "*.*" takes names without a dot too
        {&htmlOnly, "/srv/shop/INDEX.HTML", false, true},
        {&htmlOnly, "/srv/shop/index.php", false, false},
        {&everyFile, "/srv/shop/Makefile", false, true},
        // an archive is a file, never a folder of the tree
        {&projectTree, "/srv/shop/backup.zip", false, false},
    };
    for (const Case& c : cases) {
        const TFilexFilter filter(*c.State);
        EXPECT_EQ(filter.Accepts(S(c.Path), c.Folder), c.Shown) << c.Path;
    }
}

// ---- the panel on a temporary tree -------------------------------------------------------

class FilexPanel : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Tree = Box.Path(S("tree"));
        for (const char* f : {"shop/index.php", "shop/css/site.css", "shop/js/app.js",
                              "shop/cache/x.php", "shop/error.log", "shop/img/logo.png",
                              "shop/sub/deep/page.php", "other/note.txt", "shop/.hidden.php"})
            WriteFile(Tree + u'/' + S(f), "x");
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        };
        AppSettings.FilexTreeRoot = Tree;
        AppSettings.FilexDirectory.clear();
    }
    void TearDown() override {
        Panel.reset();
        UserPrompts() = {};
        DocumentTest::TearDown();
    }
    TpnFilex* MakePanel() {
        Panel = std::make_unique<TpnFilex>();
        Panel->resize(400, 700);
        Panel->show();
        return Panel.get();
    }
    void SaveShop(const QString& LastFolder, const QString& Excludes = QString()) {
        TProjectFolder p;
        p.RootFolder = Tree + S("/shop");
        p.FileTypes = S("*.*");
        p.ExcludeFilters = Excludes;
        p.LastFolder = LastFolder;
        SaveProject(S("Shop"), p);
    }
    QString Tree;
    QStringList Messages;
    std::unique_ptr<TpnFilex> Panel;
};

TEST_F(FilexPanel, ViewsSortAndDetailsKeepTheirSettings) {
    AppSettings.FilexView = 1;
    AppSettings.FilexFileSort = 0;
    AppSettings.ViewDetails = false;
    TpnFilex* p = MakePanel();
    EXPECT_TRUE(p->CmdViewList->isChecked());
    EXPECT_EQ(AppSettings.FilexFileSort, 1);
    EXPECT_TRUE(p->CmdByName->isChecked());
    EXPECT_TRUE(p->ShellTree()->isHidden());
    EXPECT_TRUE(p->FileList()->header()->isHidden());

    // The list view lists folders too; entering one shows its files.
    p->ListBrowseTo(Tree + S("/shop"));
    ASSERT_TRUE(WaitUntil([&] { return p->ListNames().contains(S("index.php")); }));
    EXPECT_TRUE(WaitUntil([&] {
        return p->ListNames() == QStringList({S("cache"), S("css"), S("img"), S("js"), S("sub"),
                                              S(".hidden.php"), S("error.log"), S("index.php")});
    })) << p->ListNames().join(u',').toStdString();

    // Name twice: descending, then ascending again.
    p->CmdByName->trigger();
    EXPECT_EQ(AppSettings.FilexFileSort, -1);
    EXPECT_EQ(p->ListNames(), QStringList({S("sub"), S("js"), S("img"), S("css"), S("cache"),
                                           S("index.php"), S("error.log"), S(".hidden.php")}));
    p->CmdByName->trigger();
    EXPECT_EQ(AppSettings.FilexFileSort, 1);
    p->CmdBySize->trigger();
    EXPECT_EQ(AppSettings.FilexFileSort, 4);
    // A click on the list's header is kept the same way.
    p->FileList()->header()->setSortIndicator(3, Qt::DescendingOrder);
    EXPECT_EQ(AppSettings.FilexFileSort, -2);
    EXPECT_TRUE(p->CmdByDate->isChecked());

    // Details show the header and the three columns, and the setting follows.
    p->CmdViewDetails->trigger();
    EXPECT_TRUE(AppSettings.ViewDetails);
    EXPECT_FALSE(p->FileList()->header()->isHidden());
    EXPECT_FALSE(p->FileList()->isColumnHidden(3));
    p->CmdViewDetails->trigger();
    EXPECT_FALSE(AppSettings.ViewDetails);
    EXPECT_TRUE(p->FileList()->isColumnHidden(3));

    // Tree view: files in the tree, no list; combined: folders above files.
    p->CmdViewTree->trigger();
    EXPECT_EQ(AppSettings.FilexView, 2);
    EXPECT_TRUE(p->FileList()->isHidden());
    EXPECT_TRUE(
        WaitUntil([&] { return p->TreeNames(Tree + S("/shop")).contains(S("index.php")); }));
    p->CmdViewCombined->trigger();
    EXPECT_EQ(AppSettings.FilexView, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return p->TreeNames(Tree + S("/shop")) ==
               QStringList({S("cache"), S("css"), S("img"), S("js"), S("sub")});
    })) << p->TreeNames(Tree + S("/shop")).join(u',').toStdString();
    p->TreeBrowseTo(Tree + S("/shop/css"));
    EXPECT_EQ(p->ListRootPath(), Tree + S("/shop/css"));
    EXPECT_TRUE(WaitUntil([&] { return p->ListNames() == QStringList{S("site.css")}; }));

    // Hidden files off: the dot file leaves the list.
    AppSettings.ShowHiddenFiles = false;
    p->TreeBrowseTo(Tree + S("/shop"));
    p->RefreshOptions();
    EXPECT_TRUE(WaitUntil([&] {
        return p->ListNames() == QStringList({S("error.log"), S("index.php")});
    })) << p->ListNames().join(u',').toStdString();
}

TEST_F(FilexPanel, ProjectViewWithoutAProjectStaysInFolders) {
    AppSettings.SelectedProject.clear();
    TpnFilex* p = MakePanel();
    p->cmdProject->trigger();
    EXPECT_EQ(Messages, QStringList{S("There is no project selected. Please select a valid "
                                      "project from the Project menu.")});
    EXPECT_TRUE(p->cmdLocal->isChecked());
    EXPECT_FALSE(AppSettings.FilexProject);
    EXPECT_EQ(p->CurrentView(), TpnFilex::pvFolders);
    EXPECT_EQ(p->TreeRootPath(), Tree);
    EXPECT_TRUE(p->CmdOptions->isVisible());
    EXPECT_FALSE(p->ProjectMenu->isVisible());
}

TEST_F(FilexPanel, ProjectViewShowsTheProjectWithoutItsExclusions) {
    SaveShop(QString(), S("cache\\*.*|*.log|"));
    AppSettings.SelectedProject = S("Shop");
    TpnFilex* p = MakePanel();
    p->cmdProject->trigger();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(p->cmdProject->isChecked());
    EXPECT_TRUE(AppSettings.FilexProject);
    EXPECT_EQ(p->TreeRootPath(), Tree + S("/shop"));
    EXPECT_TRUE(p->CmdPublish->isVisible());
    EXPECT_TRUE(p->ProjectMenu->isVisible());
    EXPECT_FALSE(p->CmdOptions->isVisible());
    // The tree shows the project's folders but the cache; the list its files but the log.
    EXPECT_TRUE(WaitUntil([&] {
        return p->TreeNames(Tree + S("/shop")) ==
               QStringList({S("css"), S("img"), S("js"), S("sub")});
    })) << p->TreeNames(Tree + S("/shop")).join(u',').toStdString();
    p->TreeBrowseTo(Tree + S("/shop"));
    EXPECT_TRUE(WaitUntil([&] {
        return p->ListNames() == QStringList({S(".hidden.php"), S("index.php")});
    })) << p->ListNames().join(u',').toStdString();

    // Back to Folders: the exclusions are gone with the project.
    p->cmdLocal->trigger();
    EXPECT_FALSE(AppSettings.FilexProject);
    EXPECT_TRUE(p->CurrentExcludeFilters.isEmpty());
    p->TreeBrowseTo(Tree + S("/shop"));
    EXPECT_TRUE(WaitUntil([&] { return p->ListNames().contains(S("error.log")); }));
}

TEST_F(FilexPanel, ActivateProjectBrowsesToTheLastFolderInsideTheRoot) {
    struct Case {
        const char* LastFolder; // below the temporary tree
        const char* Selected;   // the tree's selected path afterwards, below the tree
    };
    const Case cases[] = {
        {"shop/sub/deep", "shop/sub/deep"},
        {"shop", "shop"},      // the root itself: nothing to browse to
        {"other", "shop"},     // outside the root
        {"shop/gone", "shop"}, // no longer there
    };
    for (const Case& c : cases) {
        SaveShop(Tree + u'/' + S(c.LastFolder));
        AppSettings.SelectedProject = S("Shop");
        AppSettings.FilexProject = false;
        TpnFilex* p = MakePanel();
        EXPECT_FALSE(p->ActivateProject(QString()));
        EXPECT_FALSE(p->ActivateProject(S("Nope")));
        EXPECT_EQ(p->TreeRootPath(), Tree) << c.LastFolder;
        ASSERT_TRUE(p->ActivateProject(S("Shop")));
        EXPECT_TRUE(p->cmdProject->isChecked());
        EXPECT_EQ(p->TreeSelectedPath(), Tree + u'/' + S(c.Selected)) << c.LastFolder;
        Panel.reset();
    }
    // Leaving the Project view keeps the folder shown as the project's last folder.
    SaveShop(QString());
    TpnFilex* p = MakePanel();
    ASSERT_TRUE(p->ActivateProject(S("Shop")));
    p->TreeBrowseTo(Tree + S("/shop/css"));
    p->cmdLocal->trigger();
    TProjectFolder stored;
    ASSERT_TRUE(LoadProject(S("Shop"), stored));
    EXPECT_EQ(stored.LastFolder, Tree + S("/shop/css"));
}

TEST_F(FilexPanel, ActivateFolderOfCurrentFileOutsideTheTreeRoot) {
    AppSettings.FilexTreeRoot = Tree + S("/shop");
    TpnFilex* p = MakePanel();
    ChildFormManager->SetActiveChild(Open(Tree + S("/shop/sub/deep/page.php")));
    p->CmdCurrDirExecute();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(p->TreeSelectedPath(), Tree + S("/shop/sub/deep"));

    ChildFormManager->SetActiveChild(Open(Tree + S("/other/note.txt")));
    p->CmdCurrDirExecute();
    EXPECT_EQ(Messages, QStringList{S("Folder can not be displayed, because it is located "
                                      "outside the current Folder Tree View root.")});
    EXPECT_EQ(p->TreeSelectedPath(), Tree + S("/shop/sub/deep"));

    // The List view browses anywhere.
    p->CmdViewList->trigger();
    p->CmdCurrDirExecute();
    EXPECT_EQ(p->ListRootPath(), Tree + S("/other"));
    EXPECT_EQ(Messages.size(), 1);
}

// A folder browsed to deep in a long tree is in view once the folders above it are listed and
// sorted, which the file system model does on its own thread after the browse.
TEST_F(FilexPanel, AFolderBrowsedToInTheTreeComesIntoView) {
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(QDir(Tree).mkpath(S("many/f%1").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(QDir(Tree).mkpath(S("many/zz/deep")));
    AppSettings.FilexTreeRoot = Tree;
    TpnFilex* p = MakePanel();
    ChildFormManager->SetActiveChild(Open(Tree + S("/many/zz/deep/page.php")));
    p->CmdCurrDirExecute();
    EXPECT_EQ(p->TreeSelectedPath(), Tree + S("/many/zz/deep"));
    QTreeView* tree = p->ShellTree();
    // Once the 80 folders before it are listed and sorted, it is still in view.
    const QPersistentModelIndex many = tree->currentIndex().parent().parent();
    ASSERT_TRUE(WaitUntil([&] { return tree->model()->rowCount(many) == 81; }))
        << tree->model()->rowCount(many) << " " << many.data().toString().toStdString();
    EXPECT_TRUE(WaitUntil(
        [&] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); }));
}

TEST_F(FilexPanel, NewFileIsWrittenWithTheDefaultEncodingsPreamble) {
    struct Case {
        int Encoding;
        const char* Name;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {1, "bom.php", QByteArray("\xEF\xBB\xBF")},
        {2, "plain.php", QByteArray()},
        {3, "wide.txt", QByteArray("\xFF\xFE")},
    };
    TpnFilex* p = MakePanel();
    p->TreeBrowseTo(Tree + S("/shop/css"));
    for (const Case& c : cases) {
        AppSettings.DefaultEncoding = c.Encoding;
        QString asked;
        Data->InputQuery = [&](const QString& Caption, const QString& Prompt, QString& Value) {
            asked = Caption + u'|' + Prompt;
            Value = S(c.Name);
            return true;
        };
        p->CmdNewFile->trigger();
        EXPECT_EQ(asked, S("Create File|Enter file name with extension."));
        EXPECT_EQ(ReadFile(Tree + S("/shop/css/") + S(c.Name)), c.Bytes) << c.Name;
        EXPECT_EQ(p->ListSelectedPath(), Tree + S("/shop/css/") + S(c.Name));
    }
    // Cancelled: nothing made.
    Data->InputQuery = [](const QString&, const QString&, QString&) { return false; };
    p->CmdNewFile->trigger();
    EXPECT_EQ(QDir(Tree + S("/shop/css")).entryList(QDir::Files).size(), 4);
}

TEST_F(FilexPanel, SettingsDialogWritesTheRootOnlyForAnExistingFolder) {
    AppSettings.FilexTreeRoot = S("Desktop");
    AppSettings.FilexFilter = S("*");
    AppSettings.ShowHiddenFiles = true;
    {
        TfmFilexSettings d;
        EXPECT_TRUE(d.rbDesktop->isChecked());
        d.rbCustom->setChecked(true);
        d.edCustomFolder->setText(Tree + S("/missing"));
        d.cbxFilter->setCurrentText(S("*.php;"));
        d.chkHidden->setChecked(false);
        d.accept();
    }
    EXPECT_EQ(AppSettings.FilexTreeRoot, S("Desktop"));
    EXPECT_EQ(AppSettings.FilexFilter, S("*.php;"));
    EXPECT_FALSE(AppSettings.ShowHiddenFiles);
    {
        TfmFilexSettings d;
        d.rbCustom->setChecked(true);
        d.edCustomFolder->setText(Tree + S("/shop"));
        d.accept();
    }
    EXPECT_EQ(AppSettings.FilexTreeRoot, Tree + S("/shop"));
    {
        TfmFilexSettings d;
        EXPECT_TRUE(d.rbCustom->isChecked());
        d.rbMyComputer->setChecked(true);
        d.accept();
    }
    EXPECT_EQ(AppSettings.FilexTreeRoot, S(""));
}

// ---- references inserted into documents ---------------------------------------------------

const char XhtmlDoctype[] = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";

TEST_F(FilexPanel, ReferencesInsertedByDocumentKind) {
    SetMarkupAuthoring(nullptr);
    const QString docs = Box.Path(S("site"));
    // Real pictures of known sizes.
    QDir().mkpath(docs + S("/img"));
    const auto image = [&](const char* Name, int W, int H) {
        QImage picture(W, H, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(docs + S("/img/") + S(Name))) << Name;
    };
    image("a.png", 120, 40);
    image("b.jpg", 33, 17);
    image("c.bmp", 7, 5);
    image("d.webp", 64, 48);
    WriteFile(docs + S("/img/e.gif"), MakeGif(9, 4));
    ASSERT_EQ(QImage(docs + S("/img/e.gif")).size(), QSize(9, 4));
    WriteFile(docs + S("/img/broken.png"), "not a picture");
    WriteFile(docs + S("/css/style.css"), "a{}");
    WriteFile(docs + S("/js/app.js"), "x();");
    WriteFile(docs + S("/lib/util.php"), "<?php\n");
    const QString xhtml = S(XhtmlDoctype);

    enum THow { Drop, Image };
    struct Case {
        const char* Document; // in the site folder
        QString Before;       // "|" at the caret
        THow How;
        const char* File; // below the site folder
        QString After;
    };
    const Case cases[] = {
        {"page.html", S("<p>|</p>"), Drop, "img/a.png",
         S("<p><img src=\"img/a.png\" width=\"120\" height=\"40\" alt=\"\">|</p>")},
        {"page.html", S("x |"), Drop, "img/b.jpg",
         S("x <img src=\"img/b.jpg\" width=\"33\" height=\"17\" alt=\"\">|")},
        {"page.html", xhtml + S("<p>|</p>"), Drop, "img/c.bmp",
         xhtml + S("<p><img src=\"img/c.bmp\" width=\"7\" height=\"5\" alt=\"\" />|</p>")},
        {"page.php", S("x |"), Drop, "img/d.webp",
         S("x <img src=\"img/d.webp\" width=\"64\" height=\"48\" alt=\"\">|")},
        {"page.php", S("x |"), Drop, "img/e.gif",
         S("x <img src=\"img/e.gif\" width=\"9\" height=\"4\" alt=\"\">|")},
        // a file that only looks like a picture: no size
        {"page.html", S("x |"), Drop, "img/broken.png",
         S("x <img src=\"img/broken.png\" alt=\"\">|")},
        // style sheets: url() in the sheet, and inside a style block of a page
        {"css/style.css", S("a { background: | }"), Drop, "img/a.png",
         S("a { background: url(../img/a.png)| }")},
        {"page.html", S("<style>\nb { background: | }\n</style>"), Drop, "img/a.png",
         S("<style>\nb { background: url(img/a.png)| }\n</style>")},
        // Twig pages and scripts take only the path
        {"page.twig", S("{{ | }}"), Drop, "img/a.png", S("{{ img/a.png| }}")},
        {"app.js", S("x = '|';"), Drop, "img/a.png", S("x = 'img/a.png|';")},
        // style sheets and scripts in markup
        {"page.php", S("x |"), Drop, "css/style.css",
         S("x <link rel=\"stylesheet\" href=\"css/style.css\" type=\"text/css\">|")},
        {"page.html", xhtml + S("<p>|</p>"), Drop, "css/style.css",
         xhtml + S("<p><link rel=\"stylesheet\" href=\"css/style.css\" type=\"text/css\" />|</p>")},
        {"app.js", S("x |"), Drop, "css/style.css", S("x css/style.css|")},
        {"page.html", S("x |"), Drop, "js/app.js", S("x <script src=\"js/app.js\"></script>|")},
        {"page.html", xhtml + S("<p>|</p>"), Drop, "js/app.js",
         xhtml + S("<p><script src=\"js/app.js\" type=\"text/javascript\"></script>|</p>")},
        // anything else, and folders, as paths
        {"page.php", S("include '|';"), Drop, "lib/util.php", S("include 'lib/util.php|';")},
        {"page.php", S("x |"), Drop, "lib", S("x lib|")},
        // the image reference itself, whatever the document
        {"page.twig", S("x |"), Image, "img/a.png",
         S("x <img src=\"img/a.png\" width=\"120\" height=\"40\" alt=\"\">|")},
    };
    TpnFilex* p = MakePanel();
    for (const Case& c : cases) {
        CloseAll();
        const QString name = docs + u'/' + S(c.Document);
        WriteFile(name, "");
        TChildForm* f = Open(name, QString());
        ChildFormManager->SetActiveChild(f);
        LoadMarked(*f->Editor(), c.Before);
        f->ResetCodeDataCache();
        const QString file = docs + u'/' + S(c.File);
        if (c.How == Drop)
            p->DragInPath(file);
        else
            InsertImageReference(file);
        EXPECT_EQ(ShowMarked(*f->Editor()), (c.After).toStdString()) << c.Document << " " << c.File;
    }
    // Without a document nothing happens.
    CloseAll();
    p->DragInPath(docs + S("/img/a.png"));
    InsertImageReference(docs + S("/img/a.png"));
}

TEST_F(FilexPanel, OpeningAndTheInsertCommand) {
    SetMarkupAuthoring(nullptr);
    QStringList opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url.toLocalFile();
        return true;
    });
    const QString shop = Tree + S("/shop");
    WriteFile(shop + S("/photo.PNG"), "x");
    WriteFile(shop + S("/run.exe"), "MZ");
    WriteFile(shop + S("/part.html"), "<b>part</b>\n");
    const QString page = shop + S("/page.html");
    WriteFile(page, "");
    TChildForm* f = Open(page, QString());
    ChildFormManager->SetActiveChild(f);
    LoadMarked(*f->Editor(), S("x |"));
    TpnFilex* p = MakePanel();

    // A double click inserts a picture; "&Open" shows it in the desktop's program.
    p->ExplorerOpenFile(shop + S("/photo.PNG"), false);
    EXPECT_EQ(ShowMarked(*f->Editor()), "x <img src=\"photo.PNG\" alt=\"\">|");
    p->ExplorerOpenFile(shop + S("/photo.PNG"), true);
    EXPECT_EQ(opened, QStringList{shop + S("/photo.PNG")});
    // A program opens as a document, never runs.
    p->ExplorerOpenFile(shop + S("/run.exe"), false);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(FindDocumentByFileName(shop + S("/run.exe")));

    // "&Insert" puts a file's text at the caret.
    ChildFormManager->SetActiveChild(f);
    LoadMarked(*f->Editor(), S("<div>|</div>"));
    p->ListBrowseTo(shop);
    ASSERT_TRUE(WaitUntil([&] { return p->ListNames().contains(S("part.html")); }));
    p->SelectInList(shop + S("/part.html"));
    p->FlagMenuFromTree = false;
    p->pmiInsert->trigger();
    EXPECT_EQ(ShowMarked(*f->Editor()), "<div><b>part</b>\n|</div>");
    SetDesktopUrlOpener(nullptr);
}

} // namespace
