#include "documents/activeeditor.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "language/codeindexdb.h"
#include "language/codeindexscanner.h"
#include "search/gotoanything.h"
#include "shell/codeindexsetup.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString Fixture = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();

class GotoAnythingTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        TfmGotoAnything::Hooks() = {};
        TfmGotoAnything::Hooks().OnBeep = [this] { ++Beeps; };
        TfmGotoAnything::Hooks().OnOpenFile = [this](const QString& File, int Line) {
            Opened << QStringLiteral("%1:%2").arg(File).arg(Line);
            return true;
        };
    }
    void TearDown() override {
        delete Dialog.data();
        TFileRanker::CheckHook() = nullptr;
        ProjectHooks() = {};
        TfmGotoAnything::Hooks() = {};
        DocumentTest::TearDown();
    }
    void FakeProject() {
        ProjectHooks().OnLoadProject = [](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = Fixture;
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        ProjectHooks().OnListProjects = [] {
            return QStringList{QStringLiteral("blog"), QStringLiteral("shop"),
                               QStringLiteral("<tag>")};
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
    }
    void Make() {
        Dialog = new TfmGotoAnything(Window.get());
        Dialog->show();
    }
    // The query typed and answered: a file query's rows awaited from the worker.
    void Type(const QString& Query) {
        Dialog->edSearch->setText(Query);
        Dialog->ChangesEnded();
        WaitForRows();
    }
    void WaitForRows() {
        EXPECT_TRUE(WaitUntil([this] { return !Dialog->RankingPending(); }, 30000));
    }
    void WaitForFileList() {
        ASSERT_TRUE(WaitUntil([this] { return !Dialog->LoadingFlag; }, 30000));
    }

    QPointer<TfmGotoAnything> Dialog;
    int Beeps = 0;
    QStringList Opened;
};

// A name typed while the list loads shows the loading row and is ranked when it arrives; the
// project's filter keeps its folder out; Enter opens the first file.
TEST_F(GotoAnythingTest, FilesOfTheProject) {
    FakeProject();
    Make();
    Type(QStringLiteral("lf"));
    EXPECT_EQ(Dialog->Rows(),
              QStringList{QStringLiteral("<font color=\"#999999\">Loading...</font>")});
    WaitForFileList();
    Dialog->ChangesEnded();
    WaitForRows();
    ASSERT_FALSE(Dialog->Rows().isEmpty());
    EXPECT_EQ(Dialog->Rows().front(), QStringLiteral("<font size=11><b>lf</b>.php</font><br><font "
                                                     "color=\"#999999\"><b>lf</b>.php</font>"));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Goto - lf.php"));
    Type(QStringLiteral("lib"));
    for (const QString& row : Dialog->Rows())
        EXPECT_FALSE(row.contains(QStringLiteral("vendor"))) << row.toStdString();
    Type(QStringLiteral("blanks"));
    ASSERT_FALSE(Dialog->Rows().isEmpty());
    Dialog->ExecuteGoto();
    EXPECT_EQ(Opened, QStringList{Fixture + QStringLiteral("/sub dir/name with blanks.php:0")});
}

// Typed faster than the worker ranks: every key hands a new query over, and only the last
// one's rows are ever shown, the same as when it is typed alone. Enter before the rows come
// goes to the first of them when they do.
TEST_F(GotoAnythingTest, TypingQuicklyShowsOnlyTheLastQuery) {
    FakeProject();
    Make();
    WaitForFileList();
    Type(QStringLiteral("blanks"));
    const QStringList alone = Dialog->Rows();
    ASSERT_FALSE(alone.isEmpty());
    Type(QString());
    EXPECT_TRUE(Dialog->Rows().isEmpty());
    QSignalSpy shown(Dialog.data(), &TfmGotoAnything::FileRowsArrived);
    for (const char* text : {"l", "li", "lib", "b", "bl", "bla", "blan", "blank", "blanks"})
        Dialog->edSearch->setText(QString::fromLatin1(text));
    EXPECT_TRUE(Dialog->RankingPending());
    WaitForRows();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Dialog->Rows(), alone);

    Dialog->edSearch->setText(QStringLiteral("lf"));
    Dialog->ExecuteGoto();
    EXPECT_TRUE(Opened.isEmpty());
    ASSERT_TRUE(WaitUntil([this] { return !Opened.isEmpty(); }, 30000));
    EXPECT_EQ(Opened, QStringList{Fixture + QStringLiteral("/lf.php:0")});
}

// Closing the window while its worker ranks: the worker leaves the ranking, the window's
// destruction joins it, and no rows come after.
TEST_F(GotoAnythingTest, ClosingWhileRankingStopsTheWorker) {
    FakeProject();
    Make();
    WaitForFileList();
    std::atomic<bool> inside{false};
    std::atomic<bool> sawStop{false};
    TFileRanker::CheckHook() = [&](const TFileRanker& R) {
        inside = true;
        // Held inside the ranking until the stop is asked for (bounded, should it never be).
        for (int i = 0; i < 30000 && !R.StopRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = R.StopRequested();
    };
    QSignalSpy shown(Dialog.data(), &TfmGotoAnything::FileRowsArrived);
    Dialog->edSearch->setText(QStringLiteral("php"));
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }, 30000));
    Dialog->close();
    // Closed from the test's own code, not from an event it handles: the deletion it asked
    // for is run here, as the program's event loop runs it.
    ASSERT_TRUE(WaitUntil(
        [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Dialog.isNull();
        },
        30000));
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(GotoAnythingTest, WithoutAProjectAndTheProjectList) {
    Make();
    Type(QStringLiteral("index"));
    EXPECT_TRUE(Dialog->NoticeShown());
    EXPECT_TRUE(Dialog->Rows().isEmpty());
    Type(QStringLiteral(":3"));
    EXPECT_FALSE(Dialog->NoticeShown());
    delete Dialog.data();
    FakeProject();
    QString switched;
    ProjectHooks().OnSwitchProject = [&switched](const QString& Name) { switched = Name; };
    Make();
    Type(QStringLiteral("\\"));
    EXPECT_EQ(Dialog->Rows(), (QStringList{"blog", "shop", "&lt;tag&gt;"}));
    Type(QStringLiteral("\\SH"));
    EXPECT_EQ(Dialog->Rows(), QStringList{"shop"});
    Dialog->ExecuteGoto();
    EXPECT_EQ(switched, QStringLiteral("shop"));
}

// ":" and a number in the active document: beyond the last line it beeps and goes to the last
// line; something else than a number only beeps.
TEST_F(GotoAnythingTest, LineNumbers) {
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/a.php")),
                         QStringLiteral("<?php\necho 1;\necho 2;\necho 3;"));
    ChildFormManager->SetActiveChild(f);
    Make();
    Type(QStringLiteral(":x"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(Beeps, 1);
    Type(QStringLiteral(":3"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 2));
    EXPECT_EQ(Beeps, 1);
    Make();
    Type(QStringLiteral(":99"));
    Dialog->ExecuteGoto();
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 3));
}

// "@" ranks the active document's symbols, "#" its words; going there puts the caret on them.
TEST_F(GotoAnythingTest, SymbolsAndWordsOfTheActiveDocument) {
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/b.php")),
                         QStringLiteral("<?php\nclass Shop {\n  public function render() {}\n"
                                        "  public $needle;\n}\nfunction render_all() {}\n"));
    ChildFormManager->SetActiveChild(f);
    TfmGotoAnything::Hooks().OnOpenFile = nullptr;
    Make();
    Type(QStringLiteral("@rend"));
    EXPECT_EQ(Dialog->cbxType->currentIndex(), 1);
    ASSERT_EQ(Dialog->Rows().size(), 2);
    EXPECT_TRUE(Dialog->Rows()[0].contains(QStringLiteral("<b>rend</b>er_all")))
        << Dialog->Rows()[0].toStdString();
    EXPECT_TRUE(Dialog->Rows()[1].contains(QStringLiteral("Shop-&gt;<b>rend</b>er")));
    Dialog->SetCurrentRow(1);
    Dialog->ExecuteGoto();
    const QString text = f->Editor()->Lines().Text();
    EXPECT_EQ(f->Editor()->SelStart(), text.indexOf(QStringLiteral("function render(")));
    // A page's script functions are symbols too.
    TChildForm* page = Open(Box.Path(QStringLiteral("docs/c.php")),
                            QStringLiteral("<?php function phpSide() {} ?>\n<script>\nfunction "
                                           "renderChart() {}\n</script>\n"));
    ChildFormManager->SetActiveChild(page);
    Make();
    Type(QStringLiteral("@render"));
    ASSERT_EQ(Dialog->Rows().size(), 1);
    EXPECT_TRUE(Dialog->Rows()[0].contains(QStringLiteral("<b>render</b>Chart")));
    // And the classes and ids of its style elements, at their rules' places.
    delete Dialog.data();
    TChildForm* styled = Open(Box.Path(QStringLiteral("docs/d.html")),
                              QStringLiteral("<html><head><style>\nbody { margin: 0 }\n"
                                             "div.basket, #basket-total { color: red }\n</style>"
                                             "</head><body><style>.basket-row { }</style></body>"));
    ChildFormManager->SetActiveChild(styled);
    Make();
    Type(QStringLiteral("@basket"));
    QStringList rows = Dialog->Rows();
    ASSERT_EQ(rows.size(), 3);
    rows.sort();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("#<b>basket</b>-total"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral(".<b>basket</b>-row"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral(".<b>basket</b><"))) << rows[2].toStdString();
    const int second = int(Dialog->Rows().indexOf(rows[1]));
    Dialog->SetCurrentRow(second);
    Dialog->ExecuteGoto();
    const QString sheet = styled->Editor()->Lines().Text();
    EXPECT_EQ(styled->Editor()->SelStart(), sheet.indexOf(QStringLiteral(".basket-row")));
    delete Dialog.data();
    ChildFormManager->SetActiveChild(f);
    Make();
    Type(QStringLiteral("#needle"));
    EXPECT_EQ(Dialog->cbxType->currentIndex(), 2);
    ASSERT_EQ(Dialog->Rows().size(), 1);
    Dialog->ExecuteGoto();
    EXPECT_EQ(f->Editor()->SelStart(), text.indexOf(QStringLiteral("needle")));
}

// ---- the project's code items ----------------------------------------------------------------

// A small site indexed by the program's own scanner: a namespaced class, a file of functions
// with CR LF breaks and a blank in its name, and a script.
const char* const CartClass = "<?php\n"
                              "namespace App\\Models;\n"
                              "\n"
                              "/** The customer's basket. */\n"
                              "class ShoppingCart\n"
                              "{\n"
                              "    public $items = [];\n"
                              "\n"
                              "    public function addItem($item)\n"
                              "    {\n"
                              "        $this->items[] = $item;\n"
                              "    }\n"
                              "\n"
                              "    public static function fromSession()\n"
                              "    {\n"
                              "        return new self();\n"
                              "    }\n"
                              "}\n";
const char* const MoneyHelpers = "<?php\r\n"
                                 "// Prices in cents.\r\n"
                                 "\r\n"
                                 "function format_price($cents)\r\n"
                                 "{\r\n"
                                 "    return number_format($cents / 100, 2);\r\n"
                                 "}\r\n";
const char* const CartScript = "// The cart's view.\n"
                               "function renderCart(items) {\n"
                               "  return items.length;\n"
                               "}\n"
                               "\n"
                               "class CartBadge {\n"
                               "  refreshCount() {}\n"
                               "}\n";

// A row as the user reads it: the shown name, a line break, the path.
QString PlainRow(QString Row) {
    Row.replace(QLatin1String("<br>"), QLatin1String("\n"));
    Row.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return Row.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

class GotoProjectItemsTest : public GotoAnythingTest {
protected:
    void SetUp() override {
        GotoAnythingTest::SetUp();
        Site = Box.Path(QStringLiteral("site"));
        WriteFile(Site + QStringLiteral("/app/Models/ShoppingCart.php"), CartClass);
        WriteFile(Site + QStringLiteral("/lib/money helpers.php"), MoneyHelpers);
        WriteFile(Site + QStringLiteral("/js/cart.js"), CartScript);
        ProjectHooks().OnLoadProject = [this](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("cart"))
                return false;
            P.RootFolder = Site;
            P.FileTypes = QStringLiteral("*.*");
            P.LibraryPaths = {Site};
            return true;
        };
        AppSettings.SelectedProject = QStringLiteral("cart");
        TfmGotoAnything::Hooks().OnOpenFile = nullptr;
        Saved = CodeIndexSettings();
        StartProgramCodeIndex();
    }
    void TearDown() override {
        delete Dialog.data();
        CloseAll();
        StopProgramCodeIndex();
        SetCodeIndexSettings(Saved);
        GotoAnythingTest::TearDown();
    }
    // The project made current as the project manager does it, and its first scan awaited.
    void IndexProject() {
        TSearchProject project;
        ASSERT_TRUE(LoadCurrentProject(project));
        SetCodeIndexProject(project);
        ASSERT_TRUE(CodeIndexScanner()->WaitUntilIdle(30000));
        QApplication::processEvents();
    }

    // The first row of a query in a new window, as the user reads it.
    QString FirstRow(const QString& Query) {
        delete Dialog.data();
        Make();
        Type(Query);
        return Dialog->Rows().isEmpty() ? QString() : PlainRow(Dialog->Rows().front());
    }

    QString Site;
    TCodeIndexSettings Saved;
};

// Part of a name finds the item in the index: its row shows the name as the outline does and
// the file relative to the project, the result is of the item's kind, and Enter opens the file
// with the caret on the declaration's line.
TEST_F(GotoProjectItemsTest, ItemsOfTheIndexAreFoundAndOpened) {
    IndexProject();
    struct TCase {
        const char* Query;
        const char* Shown;
        TSymbolType Kind;
        const char* File;
        int Line;             // from 1
        const char* Declared; // where the caret lands in that line
    };
    const TCase cases[] = {
        {"@shopcart", "App\\Models\\ShoppingCart", stClass, "app/Models/ShoppingCart.php", 5,
         "class ShoppingCart"},
        {"@additem", "App\\Models\\ShoppingCart->addItem", stClassMethod,
         "app/Models/ShoppingCart.php", 9, "function addItem"},
        {"@fromsess", "App\\Models\\ShoppingCart::fromSession", stClassMethod,
         "app/Models/ShoppingCart.php", 14, "function fromSession"},
        {"@format_pri", "format_price", stFunction, "lib/money helpers.php", 4,
         "function format_price"},
        {"@rendercart", "renderCart", stFunction, "js/cart.js", 2, "renderCart"},
        {"cart@badge", "CartBadge", stFunction, "js/cart.js", 6, "CartBadge"},
        {"@refreshcou", "refreshCount", stFunction, "js/cart.js", 7, "refreshCount"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Query);
        CloseAll();
        Make();
        Type(QString::fromUtf8(c.Query));
        ASSERT_FALSE(Dialog->Rows().isEmpty());
        EXPECT_EQ(PlainRow(Dialog->Rows().front()),
                  QString::fromUtf8(c.Shown) + u'\n' + QString::fromUtf8(c.File));
        ASSERT_FALSE(Dialog->SymbolResults().empty());
        EXPECT_EQ(Dialog->SymbolResults().front().Symbol.SymbolType, c.Kind);
        Dialog->ExecuteGoto();
        TChildForm* opened = ChildFormManager->ActiveChild();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->FName, Site + u'/' + QString::fromUtf8(c.File));
        const int line = c.Line - 1;
        const QString text = opened->Editor()->Lines().GetStr(line);
        EXPECT_EQ(opened->Editor()->CurrentPosition(),
                  QPoint(int(text.indexOf(QString::fromUtf8(c.Declared))), line));
        Settle();
        EXPECT_EQ(Dialog.data(), nullptr);
    }
}

// A portable installation stores the paths in its own form: the items still show their paths
// relative to the project, open their files, and the active document's items, read from its
// text, are not listed a second time from the index.
TEST_F(GotoProjectItemsTest, StoredPathsOfAPortableInstallation) {
    TCodeIndexSettings settings = CodeIndexSettings();
    const QString site = Site;
    settings.PathToPortable = [site](const QString& Path) {
        return Path.startsWith(site + u'/') ? QStringLiteral("%SELF%") + Path.mid(site.size())
                                            : Path;
    };
    settings.PathFromPortable = [site](const QString& Path) {
        return Path.startsWith(QLatin1String("%SELF%/")) ? site + Path.mid(6) : Path;
    };
    SetCodeIndexSettings(settings);
    IndexProject();
    TPhpItems stored;
    LoadPhpItemsFromIndex(stored, true, QStringLiteral("cart"));
    ASSERT_FALSE(stored.empty());
    for (const TPhpItem& item : stored)
        EXPECT_TRUE(item.FilePath.startsWith(QLatin1String("%SELF%/")))
            << item.FilePath.toStdString();

    ASSERT_TRUE(OpenFile(Site + QStringLiteral("/app/Models/ShoppingCart.php"), false));
    EXPECT_EQ(FirstRow(QStringLiteral("@additem")),
              QStringLiteral("App\\Models\\ShoppingCart->addItem\napp/Models/ShoppingCart.php"));
    EXPECT_EQ(Dialog->Rows().size(), 1);
    EXPECT_EQ(FirstRow(QStringLiteral("@rendercart")), QStringLiteral("renderCart\njs/cart.js"));
    Dialog->ExecuteGoto();
    TChildForm* opened = ChildFormManager->ActiveChild();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FName, Site + QStringLiteral("/js/cart.js"));
    EXPECT_EQ(opened->Editor()->CurrentPosition(), QPoint(9, 1));
}

// The active document of the project is the chosen file: its items come first, shown with the
// path relative to the root; an item the index still lists after its file was cut short leaves
// the caret inside the document.
TEST_F(GotoProjectItemsTest, TheActiveDocumentAndAStaleIndex) {
    IndexProject();
    ASSERT_TRUE(OpenFile(Site + QStringLiteral("/js/cart.js"), false));
    Make();
    Type(QStringLiteral("@cart"));
    QStringList rows;
    for (const QString& row : Dialog->Rows())
        rows << PlainRow(row);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("CartBadge\njs/cart.js"),
                                 QStringLiteral("renderCart\njs/cart.js"),
                                 QStringLiteral("App\\Models\\ShoppingCart\napp/Models/"
                                                "ShoppingCart.php")}));
    CloseAll();
    WriteFile(Site + QStringLiteral("/js/cart.js"), "// Gone.\n");
    EXPECT_EQ(FirstRow(QStringLiteral("@refreshcou")), QStringLiteral("refreshCount\njs/cart.js"));
    Dialog->ExecuteGoto();
    TChildForm* opened = ChildFormManager->ActiveChild();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FName, Site + QStringLiteral("/js/cart.js"));
    const QPoint caret = opened->Editor()->CurrentPosition();
    ASSERT_LT(caret.y(), opened->Editor()->Lines().Count());
    EXPECT_LE(caret.x(), opened->Editor()->Lines().GetLength(caret.y()));
}

// A file chosen by name first, then "@": its own symbols, read from the file, and the caret
// on the chosen one's line.
TEST_F(GotoProjectItemsTest, SymbolsOfAChosenFile) {
    Make();
    Type(QStringLiteral("cart.js"));
    WaitForFileList();
    Dialog->ChangesEnded();
    WaitForRows();
    EXPECT_EQ(Dialog->SelectedFile, Site + QStringLiteral("/js/cart.js"));
    Type(QStringLiteral("cart.js@refresh"));
    ASSERT_EQ(Dialog->Rows().size(), 1);
    EXPECT_EQ(PlainRow(Dialog->Rows().front()), QStringLiteral("refreshCount\njs/cart.js"));
    Dialog->ExecuteGoto();
    TChildForm* opened = ChildFormManager->ActiveChild();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FName, Site + QStringLiteral("/js/cart.js"));
    EXPECT_EQ(opened->Editor()->CurrentPosition(), QPoint(2, 6));
}

} // namespace
