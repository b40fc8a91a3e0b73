/*
 * Tests the file list and the folder tree that TFileListViewHelper fills from remote listings held
 * in memory. File, Dir and Link build the entries, and TListFixture puts both views and the helper
 * in one window. A test hands over a listing with PopulateList or PopulateTree, acts through the
 * helper or through real view events, and reads the outcome back from the views' models.
 * Selections reach the helper's public lists through a Refresh call, and dropped files arrive in
 * FilesDropped before a callback. The last test calls the compare function with no view at all.
 */
#include "remote/filelistview.h"

#include "shell/datamain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The shared default time, fixed in UTC. Entries without a time of their own tie when sorted by
// date, so the name decides between them.
const QDateTime Noon(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

TRemoteFileItem File(const QString& Name, qint64 Size = 10, QDateTime Modified = Noon) {
    TRemoteFileItem item;
    item.Name = Name;
    item.Size = Size;
    item.ItemType = ritFile;
    item.ModifiedDate = Modified;
    item.ItemAttrib = QStringLiteral("-rw-r--r--");
    item.OwnerName = QStringLiteral("web");
    item.GroupName = QStringLiteral("www-data");
    return item;
}

// Keeps the owner, group and time of a File and changes what marks a folder. The default size is
// larger than that of File and Link, which matters when sorting by size.
TRemoteFileItem Dir(const QString& Name, qint64 Size = 4096) {
    TRemoteFileItem item = File(Name, Size);
    item.ItemType = ritDirectory;
    item.ItemAttrib = QStringLiteral("drwxr-xr-x");
    return item;
}

// The size of 7 is below the defaults of File and Dir, so a size sort can tell the three apart.
TRemoteFileItem Link(const QString& Name) {
    TRemoteFileItem item = File(Name, 7);
    item.ItemType = ritLink;
    item.IsLink = true;
    item.ItemAttrib = QStringLiteral("lrwxrwxrwx");
    return item;
}

// Both views are children of Window, which deletes them. Helper is declared last and so destroyed
// first, while the views it works on still exist; keep it below them.
struct TListFixture {
    QWidget Window;
    QTreeView* List = new QTreeView(&Window);
    QTreeView* Tree = new QTreeView(&Window);
    std::unique_ptr<TFileListViewHelper> Helper;

    explicit TListFixture(const QIcon& Mark = TFileListViewHelper::DefaultUnexploredMark()) {
        // Fixed sizes give the scrolling and drawing tests a known viewport: a list 200 pixels
        // high cannot show 300 rows at once.
        List->setGeometry(0, 0, 600, 200);
        Tree->setGeometry(0, 210, 300, 300);
        Window.resize(600, 520);
        Helper = std::make_unique<TFileListViewHelper>(List, Tree, Mark);
    }

    // Goes by row number, so the result is the order on the screen, not the order of the listing.
    QStringList Shown() const {
        QStringList names;
        for (int row = 0; row < Helper->RowCount(); ++row)
            names.append(Helper->ItemAtRow(row)->Name);
        return names;
    }

    QString Cell(int Row, int Column) const {
        return List->model()->index(Row, Column).data().toString();
    }

    // Replaces the former selection, then adds whole rows in the order of Names. That order may
    // differ from the row order, which lets a test see which of the two the helper follows.
    void SelectListRows(const QStringList& Names) {
        List->selectionModel()->clearSelection();
        for (const QString& name : Names)
            List->selectionModel()->select(Helper->IndexOfName(name),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The node under the tree's top level reached through Names ("" is the root "/").
    QModelIndex Node(const QStringList& Names) const {
        // Starts with an invalid index, which stands for the level above the root, and goes down
        // one name at a time. {"", "www"} finds "/" first and then "www" below it.
        QModelIndex node;
        for (const QString& name : Names) {
            node = Helper->TreeModel()->FindChild(node, name);
            // Has to stop here: an invalid index passed on as the parent would mean the top level,
            // and the search would start over from there.
            if (!node.isValid())
                return {};
        }
        return node;
    }

    // An invalid Parent lists the top level, which is how the tests check that "/" is the single
    // node there.
    QStringList ChildNames(const QModelIndex& Parent) const {
        QStringList names;
        for (int row = 0; row < Tree->model()->rowCount(Parent); ++row)
            names.append(Tree->model()->index(row, 0, Parent).data().toString());
        return names;
    }
};

QStringList Names(std::initializer_list<const char*> List) {
    QStringList names;
    for (const char* name : List)
        names.append(QString::fromUtf8(name));
    return names;
}

} // namespace

// The compare rule through the list as shown: each row a listing, the column clicks and the
// expected order.
TEST(FileListView, SortOrderTable) {
    const QDateTime hourEarlier = Noon.addSecs(-3600);
    struct Row {
        const char* What;
        TRemoteFileList Listing;
        // One SetSortBase call for each entry. Naming the current column again turns the order
        // round, and no entry at all shows the order the list starts with.
        std::vector<TFileSortBase> Clicks;
        // The list starts by name, ascending, so a single fsbName already turns the names
        // downwards. A single fsbSize is a change of column and still sorts upwards.
        QStringList Expected;
    };
    // Links are sorted among the folders: by size "l" with 7 comes before "d" with 999999, and
    // both stay above the files even when the order is turned. A file without an extension counts
    // as having an empty one, so README comes before "a.css". With letter case, "PHP" sorts before
    // "Php" and that before "php", because capitals have the lower codes.
    const Row rows[] = {
        {"'..' first, no '.' row",
         {File("b.txt"), Dir("."), Dir("a"), Dir(".."), File("A.php")},
         {},
         Names({"..", "a", "A.php", "b.txt"})},
        {"'..' first and folders on top when the names go down",
         {File("b.txt"), Dir("."), Dir("a"), Dir(".."), File("c.php"), Link("m"), Dir("z")},
         {fsbName},
         Names({"..", "z", "m", "a", "c.php", "b.txt"})},
        {"folders above files by size, growing",
         {File("big", 900), Dir("d", 999999), File("small", 1), Link("l")},
         {fsbSize},
         Names({"l", "d", "small", "big"})},
        {"folders above files by size, shrinking",
         {File("big", 900), Dir("d", 999999), File("small", 1), Link("l")},
         {fsbSize, fsbSize},
         Names({"d", "l", "big", "small"})},
        {"type sort: folders by name, files by extension",
         {File("b.php"), Dir("Zeta"), File("a.css"), Link("mid"), File("c.html"), Dir("alpha"),
          File("README")},
         {fsbType},
         Names({"alpha", "mid", "Zeta", "README", "a.css", "c.html", "b.php"})},
        {"type sort turned round: folders keep their name order",
         {File("b.php"), Dir("Zeta"), File("a.css"), Link("mid"), File("c.html"), Dir("alpha"),
          File("README")},
         {fsbType, fsbType},
         Names({"alpha", "mid", "Zeta", "b.php", "c.html", "a.css", "README"})},
        {"extensions compare with letter case",
         {File("a.php"), File("b.PHP"), File("c.Php")},
         {fsbType},
         Names({"b.PHP", "c.Php", "a.php"})},
        {"two files an hour apart, oldest first",
         {File("new.txt", 1, Noon), File("old.txt", 1, hourEarlier)},
         {fsbModified},
         Names({"old.txt", "new.txt"})},
        {"two files an hour apart, newest first",
         {File("old.txt", 1, hourEarlier), File("new.txt", 1, Noon)},
         {fsbModified, fsbModified},
         Names({"new.txt", "old.txt"})},
        {"same time: by name",
         {File("d.txt"), File("C.txt"), File("e.txt", 1, hourEarlier)},
         {fsbModified},
         Names({"e.txt", "C.txt", "d.txt"})},
        {"owners without letter case",
         {File("1"), File("2"), File("3")},
         {fsbOwner},
         Names({"1", "2", "3"})},
    };
    for (const Row& row : rows) {
        // The helper keeps its column and direction, so each row needs a new one to start from
        // names ascending.
        TListFixture fixture;
        // Filled before the clicks, so SetSortBase has to reorder rows that are already shown.
        fixture.Helper->PopulateList(row.Listing);
        for (TFileSortBase click : row.Clicks)
            fixture.Helper->SetSortBase(click);
        EXPECT_EQ(fixture.Shown(), row.Expected) << row.What;
    }
}

TEST(FileListView, ColumnClicksFlipOnlyTheSameColumn) {
    TListFixture fixture;
    // The header needs real section positions before a mouse click can hit one.
    fixture.Window.show();
    fixture.Helper->PopulateList({File("a", 5), File("B", 50), File("c", 500)});
    QHeaderView* header = fixture.List->header();
    const auto click = [&](int Column) {
        // Aims at the middle of the section, since near its edges a press would start a resize
        // instead of a sort.
        const int x = header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    };

    click(flcSize);
    EXPECT_EQ(fixture.Helper->SortBase(), fsbSize);
    EXPECT_TRUE(fixture.Helper->SortAscending());
    click(flcSize);
    EXPECT_FALSE(fixture.Helper->SortAscending());
    EXPECT_EQ(fixture.Shown(), Names({"c", "B", "a"}));
    // Changing the column keeps the direction. Size was descending after its second click, so the
    // names start descending as well and the list still reads c, B, a.
    click(flcName);
    EXPECT_EQ(fixture.Helper->SortBase(), fsbName);
    EXPECT_FALSE(fixture.Helper->SortAscending());
    EXPECT_EQ(fixture.Shown(), Names({"c", "B", "a"}));
    EXPECT_EQ(header->sortIndicatorSection(), int(flcName));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// The unit is chosen from the byte count before rounding. 1048575 is one byte short of a megabyte,
// so it stays in KB and rounds to "1024.00 KB". In the same way 5 times 1073741824 plus half of it
// gives "5.50 GB". Negative sizes are printed as plain bytes.
TEST(FileListView, SizeTexts) {
    const struct {
        qint64 Size;
        const char* Text;
    } rows[] = {
        {0, "0 b"},
        {1023, "1023 b"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1073741824 + 536870912, "5.50 GB"},
        {-5, "-5 b"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FormatRemoteSize(row.Size), QString::fromLatin1(row.Text)) << row.Size;
}

TEST(FileListView, RowTextsAndEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A local file of a listed name, holding an image: the type must come from the name alone.
    QFile local(dir.filePath(QStringLiteral("notes")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    local.close();
    const QString saved = QDir::currentPath();
    // With the folder holding the local "notes" as the current one, a lookup by bare name would
    // find that file and its image bytes. The row must still get the type of a name without an
    // extension.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    TListFixture fixture;
    TRemoteFileItem photo = File(QStringLiteral("photo.png"), 1024);
    photo.OwnerName = QStringLiteral("alice");
    fixture.Helper->PopulateList({photo, File(QStringLiteral("notes"), 1023),
                                  Dir(QStringLiteral("img")), Link(QStringLiteral("current"))});
    // The current folder belongs to the whole process, so it is put back as soon as the list is
    // filled, before any check can end the test early.
    QDir::setCurrent(saved);

    ASSERT_EQ(fixture.Shown(), Names({"current", "img", "notes", "photo.png"}));
    // The expected type texts come from the same database, because its wording depends on the
    // system and the language.
    const QMimeDatabase mime;
    // Row numbers follow the sorted list: link and folder first, then the files. The size cells of
    // the first two are blank although the entries carry 7 and 4096.
    const struct {
        int Row;
        const char* Size;
        QString Type;
    } rows[] = {
        {0, "", QStringLiteral("Link")},
        {1, "", QStringLiteral("Directory")},
        {2, "1023 b", mime.mimeTypeForName(QStringLiteral("application/octet-stream")).comment()},
        {3, "1.00 KB", mime.mimeTypeForName(QStringLiteral("image/png")).comment()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fixture.Cell(row.Row, flcSize), QString::fromLatin1(row.Size)) << row.Row;
        EXPECT_EQ(fixture.Cell(row.Row, flcType), row.Type) << row.Row;
        EXPECT_FALSE(fixture.List->model()
                         ->index(row.Row, flcName)
                         .data(Qt::DecorationRole)
                         .value<QIcon>()
                         .isNull());
    }
    EXPECT_EQ(fixture.Cell(3, flcOwner), QStringLiteral("alice"));
    EXPECT_EQ(fixture.Cell(3, flcAttribs), QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(fixture.Cell(3, flcGroup), QStringLiteral("www-data"));
    EXPECT_FALSE(fixture.Cell(3, flcModified).isEmpty());
    // Asked with an index in the group column: any cell of a row leads to the row's entry, not
    // just the name.
    EXPECT_EQ(fixture.Helper->ItemAt(fixture.List->model()->index(3, flcGroup))->OwnerName,
              QStringLiteral("alice"));
    const auto* viaRole = fixture.List->model()
                              ->index(3, flcSize)
                              .data(TRemoteFileListModel::ItemRole)
                              .value<const TRemoteFileItem*>();
    // If the role held another type, value() would give a null pointer, so the test must stop
    // before using it.
    ASSERT_NE(viaRole, nullptr);
    EXPECT_EQ(viaRole->Name, QStringLiteral("photo.png"));
    EXPECT_EQ(fixture.List->model()->headerData(flcSize, Qt::Horizontal).toString(),
              QStringLiteral("Size"));
}

TEST(FileListView, FoldersOnlyAndSingleRows) {
    TListFixture fixture;
    // Set before the filling, because entries are filtered as they come in. The link is left out
    // along with the file, and AddFileItem follows the same rule.
    fixture.Helper->DirectoriesOnly = true;
    fixture.Helper->PopulateList(
        {Dir(".."), File("a.php"), Dir("www"), Link("html"), Dir("."), Dir("cgi-bin")});
    EXPECT_EQ(fixture.Shown(), Names({"..", "cgi-bin", "www"}));
    fixture.Helper->AddFileItem(File("b.php"));
    fixture.Helper->AddFileItem(Dir("assets"));
    EXPECT_EQ(fixture.Shown(), Names({"..", "assets", "cgi-bin", "www"}));

    // Turning the filter off does not bring back what was left out, so "b.php" and "html" are
    // added again. New rows go to their sorted place, and "." is refused with or without the
    // filter.
    fixture.Helper->DirectoriesOnly = false;
    fixture.Helper->AddFileItem(File("b.php"));
    fixture.Helper->AddFileItem(Link("html"));
    fixture.Helper->AddFileItem(Dir("."));
    EXPECT_EQ(fixture.Shown(), Names({"..", "assets", "cgi-bin", "html", "www", "b.php"}));
    fixture.Helper->ClearItems();
    EXPECT_EQ(fixture.Helper->RowCount(), 0);
}

TEST(FileListView, RefillKeepsTheSelectedPlaceInView) {
    TListFixture fixture;
    fixture.Window.show();
    TRemoteFileList listing;
    // Numbers padded to three digits make name order equal number order, so "f250" is row 250.
    for (int i = 0; i < 300; ++i)
        listing.append(File(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))));
    fixture.Helper->PopulateList(listing);
    fixture.SelectListRows({QStringLiteral("f250")});
    // The same listing again. Row 250 is far below what fits in the view, so it is visible only if
    // the refill scrolls back to it.
    fixture.Helper->PopulateList(listing);
    const QRect viewport = fixture.List->viewport()->rect();
    EXPECT_TRUE(
        viewport.intersects(fixture.List->visualRect(fixture.List->model()->index(250, 0))));

    // A shorter listing: its last row.
    fixture.SelectListRows({QStringLiteral("f280")});
    // Cuts the listing to f000 to f099. The selected row 280 no longer exists, and the nearest
    // place left is row 99.
    listing.resize(100);
    fixture.Helper->PopulateList(listing);
    EXPECT_TRUE(viewport.intersects(fixture.List->visualRect(fixture.List->model()->index(99, 0))));
}

TEST(FileListView, SelectionsFromTheList) {
    TListFixture fixture;
    fixture.Helper->PopulateList(
        {Dir(".."), File("b.php"), Dir("css"), Link("html"), File("a.php"), File("c.php")});
    // Selected out of order on purpose: the results must follow the rows, which are "..", css,
    // html, a.php, b.php, c.php. The link goes with the folders.
    fixture.SelectListRows({QStringLiteral("c.php"), QStringLiteral("html"),
                            QStringLiteral("a.php"), QStringLiteral("css")});
    fixture.Helper->RefreshSelectedLists();
    EXPECT_EQ(fixture.Helper->SelectedFiles, Names({"a.php", "c.php"}));
    EXPECT_EQ(fixture.Helper->SelectedDirs, Names({"css", "html"}));
    const QList<const TRemoteFileItem*> items = fixture.Helper->SelectedItems();
    ASSERT_EQ(items.size(), 4);
    // The rows selected are css, html, a.php and c.php, so the second entry is the link,
    // recognised by its attributes.
    EXPECT_EQ(items[1]->ItemAttrib, QStringLiteral("lrwxrwxrwx"));

    fixture.List->selectionModel()->clearSelection();
    // An empty selection has to empty both lists; names left from the last call would make a later
    // action work on the wrong files.
    fixture.Helper->RefreshSelectedLists();
    EXPECT_TRUE(fixture.Helper->SelectedFiles.isEmpty());
    EXPECT_TRUE(fixture.Helper->SelectedDirs.isEmpty());
}

TEST(FileListView, CompactDetailsHidesTypeAndGroup) {
    TListFixture fixture;
    QHeaderView* header = fixture.List->header();
    fixture.Helper->SetCompactDetails(true);
    EXPECT_TRUE(header->isSectionHidden(flcType));
    EXPECT_TRUE(header->isSectionHidden(flcGroup));
    EXPECT_FALSE(header->isSectionHidden(flcOwner));
    fixture.Helper->SetCompactDetails(false);
    EXPECT_FALSE(header->isSectionHidden(flcType));
    // A hidden section reports a width of 0, so this also shows that the columns return with their
    // own widths and not merely unhidden.
    EXPECT_EQ(header->sectionSize(flcType), ScaleToDpi(70));
    EXPECT_EQ(header->sectionSize(flcGroup), ScaleToDpi(80));
}

TEST(FileListView, TreeMergesListings) {
    TListFixture fixture;
    TRemoteFolderTreeModel* model = fixture.Helper->TreeModel();
    // One listing of a deep folder creates the nodes above it too. "www" exists then but does not
    // count as explored, because its own contents have not been listed.
    fixture.Helper->PopulateTree(
        {Dir("."), Dir(".."), Dir("js"), File("index.php"), Dir("css"), Link("Img"), Dir("vendor")},
        QStringLiteral("/www/site"));

    ASSERT_EQ(fixture.ChildNames({}), Names({"/"}));
    // The root is looked up by an empty name, although the tree shows it as "/".
    const QModelIndex root = fixture.Node({QString()});
    const QModelIndex www = fixture.Node({QString(), QStringLiteral("www")});
    const QModelIndex site = fixture.Node({QString(), QStringLiteral("www"), "site"});
    ASSERT_TRUE(site.isValid());
    EXPECT_EQ(root.data(TRemoteFolderTreeModel::PathRole).toString(), QStringLiteral("/"));
    EXPECT_EQ(www.data(TRemoteFolderTreeModel::PathRole).toString(), QStringLiteral("/www/"));
    EXPECT_EQ(site.data(TRemoteFolderTreeModel::PathRole).toString(), QStringLiteral("/www/site/"));
    EXPECT_EQ(fixture.Tree->currentIndex(), site);
    EXPECT_TRUE(fixture.Tree->selectionModel()->isSelected(site));
    EXPECT_TRUE(site.data(TRemoteFolderTreeModel::ExploredRole).toBool());
    EXPECT_FALSE(www.data(TRemoteFolderTreeModel::ExploredRole).toBool());
    EXPECT_TRUE(fixture.Tree->isExpanded(www));
    EXPECT_TRUE(fixture.Tree->isExpanded(site));
    // Folders and links become nodes, sorted without regard to letter case, so "Img" comes between
    // "css" and "js". The file and the two dot entries do not appear.
    EXPECT_EQ(fixture.ChildNames(site), Names({"css", "Img", "js", "vendor"}));
    const QModelIndex css = model->FindChild(site, QStringLiteral("css"));
    EXPECT_EQ(css.data(TRemoteFolderTreeModel::PathRole).toString(),
              QStringLiteral("/www/site/css/"));
    EXPECT_FALSE(css.data(TRemoteFolderTreeModel::ExploredRole).toBool());

    // Into "js", then the same folder listed again without "js": its node and the one below go.
    fixture.Helper->PopulateTree({Dir("lib")}, QStringLiteral("/www/site/js/"));
    // A persistent index follows its node when rows move. Removing "js" shifts "vendor" from row 3
    // to row 2, and the index stays valid only if the node was kept and not built anew.
    const QPersistentModelIndex vendor = model->FindChild(site, QStringLiteral("vendor"));
    fixture.Helper->PopulateTree({Dir("css"), Link("Img"), Dir("vendor"), File("js")},
                                 QStringLiteral("/www/site"));
    EXPECT_EQ(fixture.ChildNames(site), Names({"css", "Img", "vendor"}));
    EXPECT_EQ(vendor.data().toString(), QStringLiteral("vendor"));
    // "js" is listed as a file now: no folder node keeps its name.
    EXPECT_FALSE(model->FindChild(site, QStringLiteral("js")).isValid());
    // The refill reached only the children of "site"; the levels above must not gain a second
    // "www" or "site".
    EXPECT_EQ(fixture.ChildNames(www), Names({"site"}));
    EXPECT_EQ(fixture.ChildNames(root), Names({"www"}));

    fixture.Helper->ClearTree();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(FileListView, TreeOfTheRootFolder) {
    TListFixture fixture;
    // Here the listed folder is the root itself, so no nodes are needed above it, and a child's
    // path must be "/etc/" without a doubled slash.
    fixture.Helper->PopulateTree({Dir("home"), Dir("etc"), File("vmlinuz")}, QStringLiteral("/"));
    ASSERT_EQ(fixture.ChildNames({}), Names({"/"}));
    const QModelIndex root = fixture.Node({QString()});
    EXPECT_EQ(fixture.Tree->currentIndex(), root);
    EXPECT_TRUE(root.data(TRemoteFolderTreeModel::ExploredRole).toBool());
    EXPECT_EQ(fixture.ChildNames(root), Names({"etc", "home"}));
    EXPECT_EQ(fixture.Helper->TreeModel()
                  ->FindChild(root, QStringLiteral("etc"))
                  .data(TRemoteFolderTreeModel::PathRole)
                  .toString(),
              QStringLiteral("/etc/"));

    // "." names no place in the tree: the tree stays as it is.
    fixture.Helper->PopulateTree({}, QStringLiteral("."));
    EXPECT_EQ(fixture.ChildNames(root), Names({"etc", "home"}));
}

TEST(FileListView, SelectionsFromTheTree) {
    TListFixture fixture;
    fixture.Helper->PopulateTree({Dir("b"), Dir("a")}, QStringLiteral("/www/site"));
    const QModelIndex site = fixture.Node({QString(), QStringLiteral("www"), "site"});

    const struct {
        QStringList Path;
        // True asks for full paths with a closing slash, false for the bare names: "site" gives
        // "/www/site/" or "site". SafeParentDir is a full path in both cases.
        bool NeedAbsPath;
        QStringList Dirs;
        // The folder above the selected one, as for "/www/site/a/" the parent "/www/site/". The
        // root has nothing above it and gives "/" again.
        const char* SafeParent;
    } rows[] = {
        {{QString(), "www", "site"}, true, Names({"/www/site/"}), "/www/"},
        {{QString(), "www", "site"}, false, Names({"site"}), "/www/"},
        {{QString(), "www", "site", "a"}, true, Names({"/www/site/a/"}), "/www/site/"},
        {{QString()}, true, Names({"/"}), "/"},
        {{QString(), "www"}, false, Names({"www"}), "/"},
    };
    for (const auto& row : rows) {
        fixture.Tree->selectionModel()->setCurrentIndex(fixture.Node(row.Path),
                                                        QItemSelectionModel::ClearAndSelect);
        // Planted so that the refresh has something to remove: a tree selection must not leave
        // file names from an earlier list selection behind.
        fixture.Helper->SelectedFiles = Names({"stale"});
        fixture.Helper->RefreshSelectedTreeDir(row.NeedAbsPath);
        EXPECT_EQ(fixture.Helper->SelectedDirs, row.Dirs) << row.Path.join(u'/').toStdString();
        EXPECT_EQ(fixture.Helper->SafeParentDir, QString::fromLatin1(row.SafeParent));
        EXPECT_TRUE(fixture.Helper->SelectedFiles.isEmpty());
    }

    // Several nodes: in the tree's order, the last one's parent decides.
    fixture.Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fixture.Tree->selectionModel()->clearSelection();
    // The deeper node is selected first and the root second, but the result lists "/" first.
    // SafeParentDir comes from the last in tree order, "/www/site/b/", and not from the node
    // selected last.
    fixture.Tree->selectionModel()->select(fixture.Node({QString(), "www", "site", "b"}),
                                           QItemSelectionModel::Select);
    fixture.Tree->selectionModel()->select(fixture.Node({QString()}), QItemSelectionModel::Select);
    fixture.Helper->RefreshSelectedTreeDir(true);
    EXPECT_EQ(fixture.Helper->SelectedDirs, Names({"/", "/www/site/b/"}));
    EXPECT_EQ(fixture.Helper->SafeParentDir, QStringLiteral("/www/site/"));
    EXPECT_TRUE(site.isValid());
}

TEST(FileListView, UnexploredFoldersCarryTheMark) {
    // A plain red square makes the mark countable in a picture of the tree, in a colour that is
    // not expected elsewhere in it.
    QPixmap red(16, 16);
    red.fill(QColor(255, 0, 0));
    TListFixture fixture{QIcon(red)};
    fixture.Window.show();
    // Listing "/" makes the root explored and leaves "sub" unexplored, so the tree holds one node
    // of each kind.
    fixture.Helper->PopulateTree({Dir("sub")}, QStringLiteral("/"));
    const QModelIndex root = fixture.Node({QString()});
    const QModelIndex sub = fixture.Node({QString(), QStringLiteral("sub")});
    // Taken from the viewport, because visualRect() gives positions relative to it and not to the
    // whole tree widget.
    const QImage image = fixture.Tree->viewport()->grab().toImage();
    // Counts across the full width of the picture, so the result does not depend on where in the
    // row the mark is drawn.
    const auto redPixels = [&](const QRect& Row) {
        int count = 0;
        for (int y = Row.top(); y <= Row.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 0, 0))
                    ++count;
        return count;
    };
    EXPECT_EQ(redPixels(fixture.Tree->visualRect(root)), 0);
    // The mark has 256 pixels at full size; asking for more than 50 leaves room for a smaller or
    // partly covered one.
    EXPECT_GT(redPixels(fixture.Tree->visualRect(sub)), 50);
}

TEST(FileListView, DesktopDropsFillFilesDropped) {
    TListFixture fixture;
    int calls = 0;
    // The callback gets no arguments. Its owner reads the paths from FilesDropped, which must be
    // filled by then.
    fixture.Helper->OnFilesDropped = [&] { ++calls; };
    QWidget* target = fixture.List->viewport();
    // Plays a drag from the desktop: an enter event and then the drop, both sent to the viewport,
    // where item views receive them. sendEvent() returns after the handling, so the local data
    // lives long enough. True means that both events were accepted.
    const auto drop = [&](const QList<QUrl>& Urls) {
        QMimeData data;
        data.setUrls(Urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data,
                             Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropEvent);
        return enter.isAccepted() && dropEvent.isAccepted();
    };

    // The web address between two local files is passed over, the order of the others is kept, and
    // the callback runs once for the drop, not once for each file.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QStringLiteral("/home/u/site/index.php")),
                      QUrl(QStringLiteral("https://example.org/x")),
                      QUrl::fromLocalFile(QStringLiteral("/home/u/site/a b.css"))}));
    EXPECT_EQ(fixture.Helper->FilesDropped,
              Names({"/home/u/site/index.php", "/home/u/site/a b.css"}));
    EXPECT_EQ(calls, 1);

    // Nothing local: not taken, and the last drop stays.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/x"))}));
    EXPECT_EQ(fixture.Helper->FilesDropped.size(), 2);
    EXPECT_EQ(calls, 1);
}

// Below zero means the first entry comes first, and the last argument is true for ascending. The
// ".." entry leads in either direction, so its checks use both.
TEST(FileListView, CompareRuleOnItsOwn) {
    // The rule without a view, for owners that order entries of their own.
    EXPECT_LT(CompareRemoteItems(Dir(".."), Dir("a"), fsbName, false), 0);
    EXPECT_GT(CompareRemoteItems(File("a"), Dir(".."), fsbName, true), 0);
    // Names that differ only in letter case compare as equal, so an owner must not take 0 to mean
    // the same entry.
    EXPECT_EQ(CompareRemoteItems(File("a.txt"), File("A.txt"), fsbName, true), 0);
    // Descending by size, 10 would come before 7, but a link still precedes a file: the grouping
    // is decided before the column and is not turned round.
    EXPECT_LT(CompareRemoteItems(Link("z"), File("a"), fsbSize, false), 0);
    EXPECT_GT(
        CompareRemoteItems(File("b", 1, Noon), File("a", 1, Noon.addSecs(-1)), fsbModified, true),
        0);
}
