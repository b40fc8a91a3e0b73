// The PHP symbol search of the AI tools against items the index scanner reads from fixture
// files, the lines shown around them, the IDE information and the open documents' list.
#include "assistant/aiidedata.h"
#include "assistant/aiidetools.h"
#include "commands/actiontable.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "language/codeindexscanner.h"
#include "language/phpsource.h"
#include "shell/constants.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace idetoolstest {

// Parent folders are created first because the tests write into fresh temporary folders.
// ASSERT_TRUE returns from this helper alone: when the file can't be opened the test is marked as
// failed, but the caller still runs on.
void PutText(const QString& File, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(File).path());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// The numbers at the right are the line numbers the expectations below rely on, so a line inserted
// here shifts the expected windows. The name add occurs twice, as a method and as a function, and
// total2 sits beside total so that a search by prefix would show up as one match too many.
const QByteArray ShopPhp = "<?php\n"                                // 1
                           "// the shop cart\n"                     // 2
                           "class Cart {\n"                         // 3
                           "    public static function total() {\n" // 4
                           "        return 0;\n"                    // 5
                           "    }\n"                                // 6
                           "    public function add($item) {\n"     // 7
                           "    }\n"                                // 8
                           "    public function total2() {}\n"      // 9
                           "}\n"                                    // 10
                           "function add() {}\n";                   // 11

// Runs the collecting and formatting steps on items parsed from a real file, without the program's
// own index. Items holds the declarations of cart.php at the start of a test, and a test may parse
// further files into it.
class IdeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The hooks are shared by the whole test program. Assigning a default value drops whatever
        // an earlier test installed, and TearDown does the same for the next one.
        IdeToolsHooks() = TIdeToolsHooks();
        Root = Dir.path() + QStringLiteral("/project");
        PutText(Root + QStringLiteral("/src/cart.php"), ShopPhp);
        ParsePhpFileForIndex(Root + QStringLiteral("/src/cart.php"), Items);
    }
    void TearDown() override { IdeToolsHooks() = TIdeToolsHooks(); }
    // Collects from Items and formats in one go, with the same root for both steps, so a test can
    // compare the final text.
    QString Search(const QString& Symbol) {
        TProjectSymbols symbols;
        CollectPhpSymbols(Symbol, Root, Items, symbols);
        return FormatPhpSymbols(symbols, Root);
    }
    // The folder is removed when the fixture is destroyed, so the paths kept in Items are good for
    // the running test alone.
    QTemporaryDir Dir;
    QString Root;
    TPhpItems Items;
};

TEST_F(IdeToolsTest, ClassAndMethodNamesFindStaticAndInstanceMembers) {
    TProjectSymbols symbols;
    // The separator in the query does not have to fit the kind of member: "Cart::add" finds the
    // instance method, and DispName then shows the right one, "Cart->add".
    CollectPhpSymbols(QStringLiteral("Cart::add"), Root, Items, symbols);
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols[0].DispName, QStringLiteral("Cart->add"));
    EXPECT_EQ(symbols[0].SymbolType, stClassMethod);
    EXPECT_EQ(symbols[0].FPath, QStringLiteral("src/cart.php"));
    EXPECT_TRUE(symbols[0].IsRelativeFPath);

    symbols.clear();
    // The reverse case: "->" finds the static method, shown with "::". One match also proves that
    // total2 is not taken for total.
    CollectPhpSymbols(QStringLiteral("Cart->total"), Root, Items, symbols);
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols[0].DispName, QStringLiteral("Cart::total"));

    // The method name alone finds the method and the function of that name.
    symbols.clear();
    CollectPhpSymbols(QStringLiteral("add"), Root, Items, symbols);
    ASSERT_EQ(symbols.size(), 2);
    // The kinds are gathered in a list and looked up there, so the test does not depend on which
    // of the two matches comes first.
    QList<TSymbolType> types = {symbols[0].SymbolType, symbols[1].SymbolType};
    EXPECT_TRUE(types.contains(stClassMethod));
    EXPECT_TRUE(types.contains(stFunction));

    symbols.clear();
    CollectPhpSymbols(QStringLiteral("cart::add"), QString(), Items, symbols);
    EXPECT_TRUE(symbols.isEmpty()); // names are compared exactly, with case
    // With an empty root there is nothing to make the path relative to, so FPath keeps the full
    // path and IsRelativeFPath is false. The list is still empty from the failed search, which is
    // why it isn't cleared here.
    CollectPhpSymbols(QStringLiteral("Cart"), QString(), Items, symbols);
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols[0].SymbolType, stClass);
    EXPECT_FALSE(symbols[0].IsRelativeFPath);
    EXPECT_EQ(symbols[0].FPath, Root + QStringLiteral("/src/cart.php"));
}

TEST_F(IdeToolsTest, LinesAroundEachMatchInWindowsMergedWhenClose) {
    const QString path = Root + QStringLiteral("/src/cart.php");
    // add (method, line 7) and add (function, line 11): windows 6-8 and 10-11 stay apart;
    // the class (line 3) and total (line 4) merge into 2-5.
    EXPECT_EQ(Search(QStringLiteral("add")),
              QStringLiteral("# ") + path +
                  QStringLiteral("\r\n  6 |     }\r\n  7 |     public function add($item) {\r\n"
                                 "  8 |     }\r\n----\r\n 10 | }\r\n 11 | function add() {}\r\n"
                                 "----\r\n"));
    // Collecting appends to the list, so two searches can be formatted together. The class gives
    // 2-4 and total gives 3-5; they overlap and come out as one block, 2-5, without repeated
    // lines.
    TProjectSymbols symbols;
    CollectPhpSymbols(QStringLiteral("Cart"), Root, Items, symbols);
    CollectPhpSymbols(QStringLiteral("total"), Root, Items, symbols);
    EXPECT_EQ(FormatPhpSymbols(symbols, Root),
              QStringLiteral("# ") + path +
                  QStringLiteral("\r\n  2 | // the shop cart\r\n  3 | class Cart {\r\n"
                                 "  4 |     public static function total() {\r\n"
                                 "  5 |         return 0;\r\n----\r\n"));
}

TEST_F(IdeToolsTest, FirstLastEmptyAndUnreadableFiles) {
    const QString small = Dir.filePath(QStringLiteral("small.php"));
    PutText(small, "first\r\nsecond\r\nthird");
    EXPECT_EQ(FormatSymbolSnippets(small, {1, 0, -4, 99}, QStringLiteral("S")),
              QStringLiteral("# S\r\n  1 | first\r\n  2 | second\r\n----\r\n"));
    // A number past the end that stands alone still shows something: for 17 in a file of three
    // lines, the last line and the one before it. The last line counts although no break follows
    // it.
    EXPECT_EQ(FormatSymbolSnippets(small, {17}, QStringLiteral("S")),
              QStringLiteral("# S\r\n  2 | second\r\n  3 | third\r\n----\r\n"));
    // An empty file has no line to show, yet its heading and the closing separator are written.
    const QString empty = Dir.filePath(QStringLiteral("empty.php"));
    PutText(empty, "");
    EXPECT_EQ(FormatSymbolSnippets(empty, {1}, empty),
              QStringLiteral("# ") + empty + QStringLiteral("\r\n----\r\n"));

    // A file the index still names but that is gone: named, and the others still shown.
    const QString gone = Root + QStringLiteral("/src/gone.php");
    PutText(gone, "<?php\nfunction add() {}\n");
    // The file has to exist while it is parsed and is deleted afterwards, which leaves Items with
    // an entry for a path that is gone.
    ParsePhpFileForIndex(gone, Items);
    ASSERT_TRUE(QFile::remove(gone));
    const QString result = Search(QStringLiteral("add"));
    EXPECT_TRUE(result.contains(QStringLiteral("# ") + gone +
                                QStringLiteral("\r\n(this file could not be read: ")))
        << result.toStdString();
    // This line comes from cart.php and shows that the unreadable file did not end the output for
    // the others.
    EXPECT_TRUE(result.contains(QStringLiteral(" 11 | function add() {}\r\n")));
}

TEST_F(IdeToolsTest, NoProjectAndNoDocumentFindNothing) {
    // SetUp has cleared the hooks, so no project root is known, and no document is open either.
    // The fixture's Items play no part, as this call takes just the symbol.
    EXPECT_TRUE(SearchPhpSymbols(QStringLiteral("add")).isEmpty());
}

TEST(IdeToolsOpenDocuments, ListIsCutToTheMaximumWithDots) {
    QStringList names;
    // A hundred names make the list far longer than the limit: shortened, "src/page10.php," takes
    // 15 characters, so some 34 names fit into 500.
    for (int i = 0; i < 100; ++i)
        names.append(QStringLiteral("/work/site/src/page%1.php").arg(i));
    // The remote document goes between page0 and page1. The list must run straight from one to the
    // other, which shows that it is skipped without leaving an empty entry.
    names.insert(1, QStringLiteral("FTP::host\\dir|remote.php"));
    const QString list = FormatOpenDocumentsList(names, QStringLiteral("/work/site/"), 500);
    // The dots count towards the maximum: 497 characters of names and three dots make exactly 500.
    EXPECT_EQ(list.size(), 500);
    EXPECT_TRUE(list.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(list.startsWith(QStringLiteral("src/page0.php,src/page1.php,")));
    EXPECT_FALSE(list.contains(QStringLiteral("FTP::")));
    // The root is compared as a folder, not as plain text. "/work/sitex/a.php" begins with
    // "/work/site" but lies in another folder, so it keeps its full path, as does a file
    // elsewhere. Here the root is passed without its final slash.
    EXPECT_EQ(FormatOpenDocumentsList(
                  {QStringLiteral("/work/sitex/a.php"), QStringLiteral("/other/b.php")},
                  QStringLiteral("/work/site"), 500),
              QStringLiteral("/work/sitex/a.php,/other/b.php"));
    EXPECT_EQ(GetOpenDocumentsList(500), QString()); // no document is open here
}

TEST(IdeToolsInfo, BlocksFromDataFilesAndHooksWhateverTheKeywords) {
    QTemporaryDir dir;
    // There is no fixture to reset the shared hooks, so the test does it itself at both ends. The
    // last reset matters because the ScriptsFolder hook refers to dir, which is destroyed when the
    // test returns.
    IdeToolsHooks() = TIdeToolsHooks();
    IdeToolsHooks().ScriptsFolder = [&] { return dir.path(); };
    const QString plain = BuildIdeInfo(QStringLiteral("menu"));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("# IDE name\r\n") + AppTitle +
                                 QStringLiteral("\r\n# UI language\r\n")));
    // The menu block is written even when no hook supplies lines; the text then ends with it.
    EXPECT_TRUE(plain.endsWith(QStringLiteral("<main_menu>\r\n</main_menu>")));

    // The data file has plain line feeds, while the expected text has CRLF. The file's final break
    // is kept and another follows, which gives the empty line before the closing tag.
    PutText(dir.filePath(QStringLiteral("aichat/data/ide_help.dat")), "Help line 1\nHelp 2\n");
    IdeToolsHooks().MainMenuLines = [] {
        return QStringList{QStringLiteral("File"), QStringLiteral("  Open...")};
    };
    // The second pair has no key. The expected ending lists Open and nothing after it, so commands
    // without a key are left out.
    IdeToolsHooks().Shortcuts = [] {
        return QList<std::pair<QString, QString>>{
            {QStringLiteral("Open"), QStringLiteral("Ctrl+O")},
            {QStringLiteral("No key"), QString()}};
    };
    const QString info = BuildIdeInfo(QStringLiteral("anything"));
    // The keywords don't select anything: an unrelated word and an empty string give the same
    // text.
    EXPECT_EQ(info, BuildIdeInfo(QString()));
    EXPECT_TRUE(info.contains(QStringLiteral("<main_menu>\r\nFile\r\n  Open...\r\n</main_menu>\r\n"
                                             "<ide_help>\r\nHelp line 1\r\nHelp 2\r\n\r\n"
                                             "</ide_help>\r\n<keyboard_shortcuts>\r\n")));
    // Nothing in this test supplies preferences, and the block is then left out altogether, unlike
    // the menu block, which stays when empty.
    EXPECT_FALSE(info.contains(QStringLiteral("<preferences_settings>")));
    // Names are padded to 35 characters, so "Open" gets 31 spaces, then one more comes before the
    // key.
    EXPECT_TRUE(info.endsWith(QStringLiteral("IDE Keyboard Shortcuts:\r\n"
                                             "=======================\r\n") +
                              QStringLiteral("Open").leftJustified(35) +
                              QStringLiteral(" Ctrl+O\r\n\r\n</keyboard_shortcuts>")));
    IdeToolsHooks() = TIdeToolsHooks();
}

} // namespace idetoolstest

namespace idetoolstest {

// The help text the build writes: every visible command of the table under its category, with
// its default key.
TEST(IdeToolsHelpData, EveryVisibleCommandUnderItsCategory) {
    const QStringList lines = BuildIdeHelpLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("## File")));
    EXPECT_TRUE(lines.contains(QStringLiteral("- Open: Opens one or more files [Ctrl+O]")));
    const QString all = lines.join(u'\n');
    int missing = 0;
    for (const TActionRow& row : ActionTable()) {
        // The caption is brought into the form the help text uses: "&Open..." becomes "Open". The
        // dots go before the spaces are simplified, so a space in front of them is removed too.
        QString caption = QString::fromUtf8(row.Caption);
        caption.remove(u'&');
        if (caption.endsWith(QStringLiteral("...")))
            caption.chop(3);
        caption = caption.simplified();
        // Hidden commands, rows without a caption and "-" rows are not expected in the help.
        if ((row.Flags & afHidden) || caption.isEmpty() || caption == u"-")
            continue;
        if (!all.contains(QStringLiteral("- ") + caption)) {
            ++missing;
            // A non-fatal failure lets the loop go on, so one run names every missing command.
            ADD_FAILURE() << row.Name;
        }
        // A row may have a null pointer or an empty string for its key; both mean there is nothing
        // to look for.
        if (row.ShortCut && *row.ShortCut) {
            EXPECT_TRUE(all.contains(u'[' + QString::fromUtf8(row.ShortCut) + u']')) << row.Name;
        }
    }
    EXPECT_EQ(missing, 0);
}

} // namespace idetoolstest

namespace idetoolstest {

// The editor services on a real main window with documents.
class IdeToolsDocumentTest : public DocumentTest {
protected:
    void SetUp() override {
        // The base class goes first and the hooks are set after it. ShowWarning captures the
        // fixture, so TearDown clears the hooks before the base class takes the documents down.
        DocumentTest::SetUp();
        IdeToolsHooks() = TIdeToolsHooks();
        IdeToolsHooks().ShowWarning = [this](const QString& Caption, const QString& Text) {
            Warnings << Caption + u':' + Text;
        };
    }
    void TearDown() override {
        IdeToolsHooks() = TIdeToolsHooks();
        DocumentTest::TearDown();
    }
    QByteArray ManyLines() const {
        QByteArray text = "<?php\n";
        for (int i = 2; i <= 300; ++i)
            text += "$line" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
        return text;
    }
    QStringList Warnings;
};

TEST_F(IdeToolsDocumentTest, FileLinksOpenAtTheirLine) {
    const QString path = File(QStringLiteral("many.php"), ManyLines());
    OpenFileLink(path + QStringLiteral("|abc"));
    EXPECT_EQ(ChildFormManager->FormCount(), 0); // a line that is no number does nothing
    OpenFileLink(QString());
    EXPECT_EQ(ChildFormManager->FormCount(), 0);

    OpenFileLink(path + QStringLiteral("|150"));
    Settle();
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    TEasyEdit* editor = ChildFormManager->ActiveChild()->Editor();
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName, path);
    // Links count lines from 1 and the editor from 0, so 150 in the link is 149 here; x is the
    // column.
    EXPECT_EQ(editor->CurrentPosition(), QPoint(0, 149));
    // Visible, with context above it.
    EXPECT_GE(editor->WindowLastLine(), editor->LineToDisplayLine(149));
    EXPECT_LE(editor->WindowLine(), editor->LineToDisplayLine(149) - 5);

    // Without a line part the caret stays where it is.
    OpenFileLink(path);
    // A file that is open already is not opened a second time, so the count stays at one.
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(editor->CurrentPosition(), QPoint(0, 149));

    // The line part is split off before the message is made, which names the file without its
    // folder.
    OpenFileLink(Box.Path(QStringLiteral("docs/none.php|3")));
    EXPECT_EQ(Warnings,
              QStringList({AppTitle + QStringLiteral(":File none.php could not be opened.")}));
}

TEST_F(IdeToolsDocumentTest, CentringALineAndTheOpenDocuments) {
    const QString path = File(QStringLiteral("center.php"), ManyLines());
    ASSERT_TRUE(OpenFile(path, false));
    Settle();
    TEasyEdit* editor = ChildFormManager->ActiveChild()->Editor();
    const int visible = editor->WindowLastLine() - editor->WindowLine();
    ASSERT_GT(visible, 4);
    CenterEditorLine(*editor, 200);
    // Half the visible span lies above the line: with a span of 30, the window starts 15 display
    // lines before it.
    EXPECT_EQ(editor->WindowLine(), editor->LineToDisplayLine(200) - visible / 2);
    CenterEditorLine(*editor, 1);
    EXPECT_EQ(editor->WindowLine(), 0);

    // A new document without a file must not appear in the list, which is expected to name
    // center.php alone.
    ASSERT_NE(NewDocument(QStringLiteral("*.php"), QString(), false), nullptr);
    IdeToolsHooks().ProjectRoot = [this] { return Box.Path(QStringLiteral("docs")); };
    EXPECT_EQ(GetOpenDocumentsList(500), QStringLiteral("center.php"));

    // The active document's declarations are found without a project.
    IdeToolsHooks().ProjectRoot = nullptr;
    const QString funcs = File(QStringLiteral("funcs.php"), "<?php\n\nfunction helper() {}\n");
    ASSERT_TRUE(OpenFile(funcs, false));
    EXPECT_EQ(SearchPhpSymbols(QStringLiteral("helper")),
              QStringLiteral("# ") + funcs +
                  QStringLiteral("\r\n  2 | \r\n  3 | function helper() {}\r\n----\r\n"));
}

} // namespace idetoolstest
