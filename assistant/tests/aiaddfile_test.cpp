// The Add Files picker on the offscreen platform: size marks and colours, the check rule (a large
// suggestion stays unchecked, the remembered selection), the same file in two categories checked
// as one, the fuzzy filter hiding empty categories and ranking by the score rule, the recently
// sent list and the Delete key of the chosen list.
#include "assistant/tests/aiaddfilefixture.h"

#include "search/fuzzyrank.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace addfiletest {

// Checks the picker by what it ends up showing and holding. Most tests write real files into the
// fixture's temporary project, build a dialog with Make(), fill categories through PopulateList
// and read the result back through FindNode, Node and Shown. FindNode takes a category and a full
// path and yields a node number, negative when the category lacks the file, so one file has a
// separate node in each category. Make() replaces the dialog before it, so a reference from an
// earlier call dies there. The recently sent list, the remembered selection and the settings
// outlive a dialog, which is what lets one test follow them across several dialogs.
class AddFileDialog : public AddFileFixture {};

// The order within the loop matters: colours are read while the node is still unchecked, because
// checking changes the colour, and the box is tried last.
TEST_F(AddFileDialog, SizeMarksColoursAndBoxes) {
    // Light and Dark are the text colours for the two interface modes. An invalid QColor stands
    // for the tree's ordinary palette colour, which is known only once the dialog exists.
    struct Case {
        const char* Name;
        qint64 Size;
        const char* Text;
        bool Checkable;
        QColor Light;
        QColor Dark;
    };
    const QColor olive(0x80, 0x80, 0x00), red(0xFF, 0x00, 0x00), yellow(0xFF, 0xFF, 0x00),
        lightRed(0xFF, 0x80, 0x80);
    // The limits depend on the kind of file, found by its extension in any letter case: 6 MB is
    // too large for poster.JPG but only large for manual.pdf, and 250 KB is already too large for
    // dump.txt while a 4 MB photo.png can still be checked.
    const Case cases[] = {
        {"notes.txt", 150 * 1024, "notes.txt [LARGE]", true, olive, yellow},
        {"dump.txt", 250 * 1024, "dump.txt [TOO LARGE]", false, red, lightRed},
        {"photo.png", 4 * 1024 * 1024, "photo.png [LARGE]", true, olive, yellow},
        {"poster.JPG", 6 * 1024 * 1024, "poster.JPG [TOO LARGE]", false, red, lightRed},
        {"manual.pdf", 6 * 1024 * 1024, "manual.pdf [LARGE]", true, olive, yellow},
        {"book.pdf", 40 * 1024 * 1024, "book.pdf [TOO LARGE]", false, red, lightRed},
        {"index.php", 30720, "index.php", true, QColor(), QColor()},
        // Beyond what 32 bits hold: still too large, never wrapped round to a small size.
        {"backup.sql", qint64(5) << 30, "backup.sql [TOO LARGE]", false, red, lightRed},
    };
    // MakeFile sets the length with resize and writes only a few bytes itself, so the 5 GB case
    // needs no 5 GB of content written.
    QStringList list;
    for (const Case& c : cases)
        list << MakeFile(QLatin1String(c.Name), c.Size);
    TfmAIAddFile& d = Make();
    d.PopulateList(list.join(QLatin1Char('\n')), fcOpen, false);
    const QColor normal = d.Tree->palette().text().color();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int node = d.FindNode(fcOpen, Project + QLatin1String(c.Name));
        ASSERT_GE(node, 0);
        EXPECT_EQ(d.NodeText(node), QLatin1String(c.Text));
        // NodeColor reads this global at each call, so switching it needs no new dialog. It goes
        // back to false before the next case and before the checks after the loop.
        DarkInterfaceActive = false;
        EXPECT_EQ(d.NodeColor(node), c.Light.isValid() ? c.Light : normal);
        DarkInterfaceActive = true;
        EXPECT_EQ(d.NodeColor(node), c.Dark.isValid() ? c.Dark : normal);
        DarkInterfaceActive = false;
        // What the view offers: a box the user can change, or none.
        const QModelIndex index =
            d.Tree->model()->index(d.Node(node).ShownRow, 0, d.Tree->model()->index(fcOpen, 0));
        EXPECT_EQ(bool(index.flags() & Qt::ItemIsUserCheckable), c.Checkable);
        // SetNodeChecked reports whether the node could be checked. A file that is too large gives
        // false and stays unchecked, even when asked by code and not by the mouse.
        EXPECT_EQ(d.SetNodeChecked(node, true), c.Checkable);
        EXPECT_EQ(d.Node(node).Checked, c.Checkable);
    }
    // Checked: blue (light blue when dark); already sent: grey before everything.
    const int index = d.FindNode(fcOpen, Project + QStringLiteral("index.php"));
    // The loop left index.php checked, hence blue without another call.
    EXPECT_EQ(d.NodeColor(index), QColor(0x00, 0x00, 0xFF));
    // The second argument asks for the colour on a selected row, where the highlight's text colour
    // wins over the blue of a checked file.
    EXPECT_EQ(d.NodeColor(index, true), d.Tree->palette().highlightedText().color());
    DarkInterfaceActive = true;
    EXPECT_EQ(d.NodeColor(index), QColor(0x80, 0xB0, 0xFF));
    DarkInterfaceActive = false;
    // Names relative to the project are accepted here, and nodes already in the tree are marked at
    // once. Both files are still checked, so the grey below shows that sent wins over checked.
    d.SetAlreadySentFiles(QStringLiteral("index.php\nnotes.txt"));
    EXPECT_EQ(d.NodeText(index), QStringLiteral("index.php [SENT]"));
    EXPECT_EQ(d.NodeColor(index), QColor(0x80, 0x80, 0x80));
    const int notes = d.FindNode(fcOpen, Project + QStringLiteral("notes.txt"));
    // Both marks can stand together, the size mark first.
    EXPECT_EQ(d.NodeText(notes), QStringLiteral("notes.txt [LARGE] [SENT]"));
    // The size column.
    EXPECT_EQ(d.Tree->model()
                  ->index(d.Node(notes).ShownRow, 1, d.Tree->model()->index(fcOpen, 0))
                  .data()
                  .toString(),
              QStringLiteral("150.00 KB"));
}

TEST_F(AddFileDialog, SizeTexts) {
    // Each step divides by 1024 until the value is below 1024 or the unit is TB: 1536 * 1024 bytes
    // become 1536 KB, then 1.50 MB. TB is the last unit, so 3 * 2^50 bytes stay at 3072.00 TB. The
    // qint64 casts are needed because shifting a 32-bit int that far is undefined.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0.00 B"},
        {1023, "1023.00 B"},
        {2048, "2.00 KB"},
        {1536 * 1024, "1.50 MB"},
        {qint64(5) << 40, "5.00 TB"},
        {qint64(3) << 50, "3072.00 TB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatAddFileSize(size), QLatin1String(text)) << size;
}

TEST_F(AddFileDialog, SuggestionsAreCheckedUnlessLarge) {
    const QString small = MakeFile(QStringLiteral("small.php"), 100);
    // 100 KB is enough for the large mark on a PHP file, while the 30720 bytes of index.php in the
    // test above are not.
    const QString large = MakeFile(QStringLiteral("large.php"), 100 * 1024);
    const QString huge = MakeFile(QStringLiteral("huge.php"), 300 * 1024);
    TfmAIAddFile& d = Make();
    // Blank lines, blanks around names, a missing file and a repeated one are passed over.
    d.PopulateList(
        QStringLiteral("small.php\n\n  large.php  \n%1\nmissing.php\nsmall.php\n").arg(huge),
        fcSuggested, true);
    // The rows keep the order of the given list. Files that cannot be suggested as checked are
    // still shown, so the user sees them and why they were left out.
    EXPECT_EQ(Shown(fcSuggested),
              (QStringList{QStringLiteral("small.php"), QStringLiteral("large.php [LARGE]"),
                           QStringLiteral("huge.php [TOO LARGE]")}));
    EXPECT_TRUE(d.Node(d.FindNode(fcSuggested, small)).Checked);
    EXPECT_FALSE(d.Node(d.FindNode(fcSuggested, large)).Checked);
    EXPECT_FALSE(d.Node(d.FindNode(fcSuggested, huge)).Checked);
    // The last argument of PopulateList asked for checked files, yet only the small one is
    // selected: the large one could be checked by hand, the huge one not at all.
    EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{small});
    EXPECT_EQ(d.lstAdded->count(), 1);
}

TEST_F(AddFileDialog, TheSameFileInTwoCategoriesIsCheckedAsOne) {
    const QString a = MakeFile(QStringLiteral("lib/a.php"));
    const QString b = MakeFile(QStringLiteral("b.php"));
    TfmAIAddFile& d = Make();
    // The click below needs real row positions, so the dialog has to be shown and its events
    // processed before the rectangle is taken.
    d.show();
    // One category gets full paths and the other names relative to the project. Both resolve to
    // the same full path, which is what joins the two nodes.
    d.PopulateList(a + QLatin1Char('\n') + b, fcOpen, false);
    d.PopulateList(QStringLiteral("lib/a.php\nb.php"), fcProject, false);
    const int open = d.FindNode(fcOpen, a);
    const int project = d.FindNode(fcProject, a);
    ASSERT_GE(open, 0);
    ASSERT_GE(project, 0);
    EXPECT_EQ(d.Node(project).FileName, QStringLiteral("lib/a.php"));
    EXPECT_EQ(d.Node(project).Folder, QStringLiteral("lib/"));
    // The box clicked with the mouse.
    QAbstractItemModel* model = d.Tree->model();
    // A category's enum value is its top-level row, and ShownRow is the file's row below it.
    // ShownRow is a place in the view, not the node number.
    const QModelIndex box = model->index(d.Node(open).ShownRow, 0, model->index(fcOpen, 0));
    QApplication::processEvents();
    // The style is asked where it draws the box, since a click elsewhere in the row would not
    // toggle it. The option needs the row's rectangle and HasCheckIndicator, or the style has no
    // box to place. visualRect is in viewport coordinates, so the click goes to the viewport.
    QStyleOptionViewItem option;
    option.initFrom(d.Tree->viewport());
    option.rect = d.Tree->visualRect(box);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator =
        d.Tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, d.Tree);
    QTest::mouseClick(d.Tree->viewport(), Qt::LeftButton, {}, indicator.center());
    EXPECT_TRUE(d.Node(open).Checked);
    EXPECT_TRUE(d.Node(project).Checked);
    // Two nodes are checked but the file counts once, in the selection as in the chosen list.
    EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{a});
    ASSERT_EQ(d.lstAdded->count(), 1);
    EXPECT_EQ(d.lstAdded->item(0)->text(), QStringLiteral("a.php"));
    // A file added by hand that the tree holds already is checked there and listed once more
    // under "Manually Added Files".
    d.AddManualFiles({b});
    EXPECT_TRUE(d.Node(d.FindNode(fcOpen, b)).Checked);
    EXPECT_TRUE(d.Node(d.FindNode(fcProject, b)).Checked);
    const int manual = d.FindNode(fcAdditional, b);
    ASSERT_GE(manual, 0);
    EXPECT_EQ(d.Node(manual).FileName, QStringLiteral("b.php"));
    // The order is not that of checking: a was checked first, yet b comes first.
    EXPECT_EQ(d.GetSelectedFilesFullPath(), (QStringList{b, a}));
    // Delete in the chosen list unchecks the file everywhere.
    d.lstAdded->setCurrentRow(0);
    QTest::keyClick(d.lstAdded, Qt::Key_Delete);
    EXPECT_FALSE(d.Node(manual).Checked);
    EXPECT_FALSE(d.Node(d.FindNode(fcOpen, b)).Checked);
    EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{a});
    QTest::mouseClick(d.btnDeselectAll, Qt::LeftButton);
    EXPECT_TRUE(d.GetSelectedFilesFullPath().isEmpty());
    EXPECT_EQ(d.lstAdded->count(), 0);
    // Letter case makes another file on this system: never joined with the first.
    const QString upper = MakeFile(QStringLiteral("B.php"));
    // PopulateList adds to a category and keeps its earlier rows, so b.php and B.php now stand
    // side by side under the open files.
    d.PopulateList(upper, fcOpen, true);
    EXPECT_FALSE(d.Node(d.FindNode(fcOpen, b)).Checked);
    EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{upper});
}

TEST_F(AddFileDialog, TheFilterHidesEmptyCategoriesAndRanksByScore) {
    const QString readme = MakeFile(QStringLiteral("README.md"));
    const QString index = MakeFile(QStringLiteral("index.php"));
    const QString nested = MakeFile(QStringLiteral("src/index/page.php"));
    const QString other = MakeFile(QStringLiteral("src/indexer.php"));
    TfmAIAddFile& d = Make();
    d.show();
    d.PopulateList(readme, fcSuggested, false);
    // The order given is neither by name nor by score, so each order expected below can only come
    // from the sort it follows.
    d.PopulateList(QStringList{nested, other, index}.join(QLatin1Char('\n')), fcOpen, false);
    // Categories without files never show.
    for (TFileCategory c : {fcAdditional, fcRecentlySent, fcProject})
        EXPECT_TRUE(d.Tree->isRowHidden(c, QModelIndex())) << c;
    EXPECT_FALSE(d.Tree->isRowHidden(fcSuggested, QModelIndex()));
    // Outer blanks are dropped and letter case is ignored: this text acts as "index.php", the form
    // the scores are compared with below.
    d.edtFilter->setText(QStringLiteral("  INDEX.php "));
    EXPECT_TRUE(d.Tree->isRowHidden(fcSuggested, QModelIndex()));
    EXPECT_FALSE(d.Tree->isRowHidden(fcOpen, QModelIndex()));
    // Typing a filter switches the sort to score, best first, without a click on a header.
    EXPECT_EQ(d.SortType(), stScore);
    EXPECT_TRUE(d.Tree->header()->isSortIndicatorShown());
    EXPECT_EQ(d.Tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The file named so comes first, ten times its score.
    ASSERT_FALSE(Shown(fcOpen).isEmpty());
    EXPECT_EQ(Shown(fcOpen).front(), QStringLiteral("index.php"));
    for (int node : d.ShownNodes(fcOpen)) {
        const TMyFileRec& r = d.Node(node);
        EXPECT_EQ(r.Score, AddFileScore(QStringLiteral("index.php"), r.FileName, r.Folder));
    }
    d.edtFilter->setText(QStringLiteral("zzzz"));
    EXPECT_TRUE(d.Tree->isRowHidden(fcOpen, QModelIndex()));
    EXPECT_TRUE(d.Tree->isRowHidden(fcSuggested, QModelIndex()));
    // Clearing the filter brings back the order in which the files were listed. The project
    // category stays hidden because it has no files, not because of the filter.
    d.edtFilter->clear();
    EXPECT_FALSE(d.Tree->isRowHidden(fcOpen, QModelIndex()));
    EXPECT_FALSE(d.Tree->isRowHidden(fcSuggested, QModelIndex()));
    EXPECT_TRUE(d.Tree->isRowHidden(fcProject, QModelIndex()));
    EXPECT_EQ(Shown(fcOpen),
              (QStringList{QStringLiteral("src/index/page.php"), QStringLiteral("src/indexer.php"),
                           QStringLiteral("index.php")}));
    // The headers sort by name and size, a second click the other way.
    d.SortByColumn(0);
    EXPECT_EQ(Shown(fcOpen).front(), QStringLiteral("index.php"));
    d.SortByColumn(0);
    // 0 is the descending direction.
    EXPECT_EQ(d.SortDirection(), 0);
    EXPECT_EQ(Shown(fcOpen).front(), QStringLiteral("src/indexer.php"));
}

TEST_F(AddFileDialog, ScoreRule) {
    struct Case {
        const char* F;
        const char* FileName;
        const char* Folder;
    };
    const Case cases[] = {
        {"index.php", "Index.PHP", ""},         // the name itself, any case: times 10
        {"index", "index.php", ""},             // no folder: the name's score
        {"index", "src/index.php", "src/"},     // name matches: better of both plus 100
        {"srcin", "src/index.php", "src/"},     // only the path matches: its score alone
        {"index.php", "src/index.php", "src/"}, // with a folder and the name itself
        {"qqq", "src/index.php", "src/"},       // nothing: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FileName + std::string(" / ") + c.F);
        const QString f = QLatin1String(c.F);
        const QString file = QLatin1String(c.FileName);
        const QString folder = QLatin1String(c.Folder);
        // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text as the name.
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        long double expected = FuzzyMatchScore(f, name);
        if (!folder.isEmpty()) {
            const long double p = FuzzyMatchScore(f, file);
            // The extra 100 is given only when the name itself matches. For "srcin" the name
            // index.php scores 0, so the path's score stands without it.
            expected = expected > 0 ? std::max(expected, p) + 100 : std::max(expected, p);
        }
        // The factor comes after the extra 100: "index.php" against src/index.php gives (better
        // score + 100) * 10. The filter text must already be in lower case for this comparison to
        // hold.
        if (f == name.toLower())
            expected *= 10;
        EXPECT_EQ(AddFileScore(f, file, folder), expected);
    }
    // The loop compares two calculations; these checks pin single outcomes apart from it.
    EXPECT_EQ(AddFileScore(QStringLiteral("qqq"), QStringLiteral("src/index.php"),
                           QStringLiteral("src/")),
              0);
    // With no folder there is no extra 100, so only the factor of ten can lift the score above
    // nine times the plain one. It also fails if the plain score is 0.
    EXPECT_GT(AddFileScore(QStringLiteral("index.php"), QStringLiteral("Index.PHP"), QString()),
              9 * FuzzyMatchScore(QStringLiteral("index.php"), QStringLiteral("Index.PHP")));
    EXPECT_EQ(AddFileScore(QStringLiteral("srcin"), QStringLiteral("src/index.php"),
                           QStringLiteral("src/")),
              FuzzyMatchScore(QStringLiteral("srcin"), QStringLiteral("src/index.php")));
}

TEST_F(AddFileDialog, TheRecentlySentListKeepsTenMostRecentFirst) {
    QStringList files;
    // Eleven files for ten places: r0.php, the oldest, has to drop out, which is why the expected
    // list runs from 10 down to 1.
    for (int i = 0; i < 11; ++i) {
        files << MakeFile(QStringLiteral("r%1.php").arg(i));
        TfmAIAddFile::AddRecentlySentFile(files.last());
    }
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << files[i];
    EXPECT_EQ(TfmAIAddFile::RecentlySentFiles(), expected);
    // Sent again: to the front, not twice.
    TfmAIAddFile::AddRecentlySentFile(files[5]);
    // Moving r5.php to the front keeps the length at ten, so no other file is pushed out.
    expected.removeAll(files[5]);
    expected.prepend(files[5]);
    EXPECT_EQ(TfmAIAddFile::RecentlySentFiles(), expected);
    TfmAIAddFile& d = Make();
    d.PopulateRecentlySentList();
    ASSERT_EQ(d.ShownNodes(fcRecentlySent).size(), 10u);
    EXPECT_EQ(d.Node(d.ShownNodes(fcRecentlySent).front()).FullName, files[5]);
    EXPECT_EQ(d.GetSelectedFilesCount(), 0);
    // A file already sent that the tree holds elsewhere gets a copy under "Recently Sent".
    const QString open = MakeFile(QStringLiteral("open.php"));
    d.PopulateList(open, fcOpen, true);
    d.SetAlreadySentFiles(open);
    // The copy is a new node for the same file, so it takes over the checked state of the open
    // file. This time the sent file was given by its full path.
    const int copy = d.FindNode(fcRecentlySent, open);
    ASSERT_GE(copy, 0);
    EXPECT_TRUE(d.Node(copy).Checked);
    EXPECT_TRUE(d.Node(copy).AlreadySent);
}

TEST_F(AddFileDialog, TheRememberedSelectionChecksFilesNextTime) {
    const QString a = MakeFile(QStringLiteral("a.php"));
    const QString b = MakeFile(QStringLiteral("b.php"));
    const QString c = MakeFile(QStringLiteral("c.php"));
    {
        TfmAIAddFile& d = Make();
        EXPECT_FALSE(d.chkRememberSelection->isChecked());
        d.PopulateList(QStringList{a, b, c}.join(QLatin1Char('\n')), fcOpen, false);
        d.SetNodeChecked(d.FindNode(fcOpen, a), true);
        d.SetNodeChecked(d.FindNode(fcOpen, b), true);
        d.chkRememberSelection->setChecked(true);
        // OK is what stores the setting, the selection and the window's placement; ticking the box
        // alone is not enough.
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(AppSettings.AIRememberAddFileSelection);
    EXPECT_EQ(TfmAIAddFile::RememberedSelection(), (QStringList{a, b}));
    EXPECT_TRUE(AIAddFilePlacement.Valid);
    {
        // b was sent meanwhile: it is not checked again.
        TfmAIAddFile& d = Make();
        EXPECT_TRUE(d.chkRememberSelection->isChecked());
        // The sent files are given before the list is filled, because remembered files are checked
        // as they come in. PopulateList is told not to check, so a is checked from memory alone.
        d.SetAlreadySentFiles(b);
        d.PopulateList(QStringList{a, b, c}.join(QLatin1Char('\n')), fcOpen, false);
        EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{a});
        // Cancel keeps the setting and the selection as they were.
        d.chkRememberSelection->setChecked(false);
        d.SetNodeChecked(d.FindNode(fcOpen, c), true);
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    }
    EXPECT_TRUE(AppSettings.AIRememberAddFileSelection);
    EXPECT_EQ(TfmAIAddFile::RememberedSelection(), (QStringList{a, b}));
    // The remembered list still holds a and b; with the setting off it is not applied.
    AppSettings.AIRememberAddFileSelection = false;
    TfmAIAddFile& d = Make();
    d.PopulateList(QStringList{a, b, c}.join(QLatin1Char('\n')), fcOpen, false);
    EXPECT_EQ(d.GetSelectedFilesCount(), 0);
}

TEST_F(AddFileDialog, AFilteredProjectAsItIsDrawn) {
    const QString suggested = MakeFile(QStringLiteral("src/Controller/CartController.php"), 900);
    MakeFile(QStringLiteral("src/Controller/CheckoutController.php"), 150 * 1024);
    MakeFile(QStringLiteral("src/Model/Cart.php"), 4000);
    MakeFile(QStringLiteral("public/images/cart-banner.png"), 3 * 1024 * 1024);
    MakeFile(QStringLiteral("storage/cart-dump.sql"), 400 * 1024);
    MakeFile(QStringLiteral("templates/cart/summary.html"), 2500);
    MakeFile(QStringLiteral("README.md"), 1200);
    TfmAIAddFile& d = Make();
    d.resize(820, 460);
    d.show();
    d.PopulateList(suggested, fcSuggested, true);
    // Only the first name is a full path; README.md is relative to the project, and both forms may
    // be mixed in one list.
    d.PopulateList(Project + QStringLiteral("templates/cart/summary.html\nREADME.md"), fcOpen,
                   false);
    d.LoadProjectFilesAsync(QStringLiteral("site"), fcProject, false);
    // Loading runs in a worker, so the project's rows are complete only after this wait.
    ASSERT_TRUE(WaitUntil([&d] { return !d.IsLoadingProject(); }, 30000));
    d.SetAlreadySentFiles(QStringLiteral("src/Model/Cart.php"));
    d.edtFilter->setText(QStringLiteral("cart"));
    QApplication::processEvents();
    // README.md does not match: the open files show the template alone.
    EXPECT_EQ(Shown(fcOpen), QStringList{QStringLiteral("templates/cart/summary.html")});
    // Seven files less two: README.md has no c and src/Controller/CheckoutController.php has no a,
    // so neither can match "cart".
    EXPECT_EQ(Shown(fcProject).size(), 5);
    EXPECT_TRUE(Shown(fcProject).contains(QStringLiteral("src/Model/Cart.php [SENT]")));
    EXPECT_TRUE(Shown(fcRecentlySent).contains(QStringLiteral("src/Model/Cart.php [SENT]")));
    // The picture is written beside the test program, and a failure to save it fails the test. The
    // events processed above let the filtered tree settle before it is drawn.
    EXPECT_TRUE(d.grab().save(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/ai-add-files.png")));
}

TEST_F(AddFileDialog, DroppedFilesGoInAsAddedByHand) {
    const QString small = MakeFile(QStringLiteral("docs/guide.md"), 500);
    const QString huge = MakeFile(QStringLiteral("docs/dump.log"), 300 * 1024);
    TfmAIAddFile& d = Make();
    d.show();
    QMimeData data;
    // Two of the four entries can be added. The file that does not exist and the web address must
    // be passed over without spoiling the rest of the drop.
    data.setUrls({QUrl::fromLocalFile(small), QUrl::fromLocalFile(huge),
                  QUrl::fromLocalFile(Project + QStringLiteral("missing.txt")),
                  QUrl(QStringLiteral("https://example.com/a.php"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // sendEvent delivers at once, without a real drag, so each effect can be checked on the next
    // line. The events only point to the mime data, which must outlive them.
    QApplication::sendEvent(&d, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(d.DropOverlay->isVisible());
    EXPECT_EQ(d.DropOverlay->text(), QStringLiteral("Drop files here to add them"));
    EXPECT_EQ(d.DropOverlay->geometry(), d.rect());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&d, &drop);
    EXPECT_FALSE(d.DropOverlay->isVisible());
    EXPECT_EQ(Shown(fcAdditional),
              (QStringList{QStringLiteral("guide.md"), QStringLiteral("dump.log [TOO LARGE]")}));
    // Files added by hand show the bare name, and their folder is kept as a full path, unlike the
    // relative folder of a project file.
    EXPECT_EQ(d.Node(d.FindNode(fcAdditional, small)).Folder, Project + QStringLiteral("docs/"));
    EXPECT_EQ(d.GetSelectedFilesFullPath(), QStringList{small});
    // Leaving without a drop hides the overlay.
    QApplication::sendEvent(&d, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&d, &leave);
    EXPECT_FALSE(d.DropOverlay->isVisible());
}

TEST_F(AddFileDialog, RunsAtItsStoredPlaceAndKeepsTheNewOne) {
    const TFormPlacement before = AIAddFilePlacement;
    // The fixture does not restore the placement, so the guard does, also when the test ends
    // early.
    const auto restore = qScopeGuard([&before] { AIAddFilePlacement = before; });
    AIAddFilePlacement = TFormPlacement{60, 50, 700, 480, false, true};
    TfmAIAddFile& d = Make();
    QSize shownAt;
    // RunAIAddFileDialog blocks until the dialog closes, so the click has to be queued beforehand
    // and runs inside the dialog's own event loop. The size is noted before the resize, to tell
    // the stored place from the new one.
    QTimer::singleShot(0, &d, [&d, &shownAt] {
        shownAt = d.size();
        d.resize(640, 420);
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(RunAIAddFileDialog(d));
    EXPECT_EQ(shownAt, QSize(700, 480));
    EXPECT_TRUE(AIAddFilePlacement.Valid);
    EXPECT_EQ(AIAddFilePlacement.Width, 640);
    EXPECT_EQ(AIAddFilePlacement.Height, 420);
    // The same dialog can be run again after it was accepted; Cancel makes the call return false.
    QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(RunAIAddFileDialog(d));
}

} // namespace addfiletest
