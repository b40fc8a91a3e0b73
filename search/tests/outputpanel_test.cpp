/*
 * Drives the output panel the way a user would, by loading rows or search results, making one
 * current and calling the double-click handler, then checks the caret, selection, status text or
 * copied text. A fixture builds a fresh panel for each test and replaces its dialogs with hooks
 * that record what was shown and answer from a queue. The panel has two faces, a flat message list
 * started by Initialize and a result tree started by Initialize2, and starting either one drops
 * the rows loaded before. Hooks, the last file search and the active editor are shared by the
 * whole process, so the fixture resets the first two and the tests open or activate documents
 * before they click.
 */
#include "commands/codetoolcommands.h"
#include "documents/activeeditor.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "foundation/searchutils.h"
#include "platform/qmlistview.h"
#include "search/outputpanel.h"
#include "shell/datamain.h"
#include "shell/statustexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The four-integer records of every occurrence of Search in Text.
TIntegerArray Occurrences(const QString& Text, const QString& Search) {
    // The result is one flat array, so n matches give 4 * n integers and no matches give an empty
    // array.
    return FindMatchesPlain(Text, Search, false, false, false, false, 0, 0);
}

TEST(OutputPanelTexts, MatchFragments) {
    // 150 characters on each side are more than the 100 that are kept, so both ends have to be
    // cut.
    const QString longLine = QString(150, u'x') + QStringLiteral("MATCH") + QString(150, u'y');
    const struct {
        QString Text;
        QString Match;
        QString Before;
        QString After;
    } cases[] = {
        // Near the start of a one-line text: all of it, no "...".
        {QString(30, u'a') + QStringLiteral("MATCH tail"), QStringLiteral("MATCH"),
         QString(30, u'a'), QStringLiteral(" tail")},
        // Deep in a long line: "..." and 100 characters each way.
        {longLine, QStringLiteral("MATCH"), QStringLiteral("...") + QString(100, u'x'),
         QString(100, u'y') + QStringLiteral("...")},
        // Cut at the line breaks round the match.
        {QStringLiteral("first\r\nbefore MATCH after\r\nlast"), QStringLiteral("MATCH"),
         QStringLiteral("before "), QStringLiteral(" after")},
        {QStringLiteral("x\nMATCH"), QStringLiteral("MATCH"), QString(), QString()},
    };
    for (const auto& c : cases) {
        QString before, after;
        // indexOf counts from 0 while MatchFragments takes a position counted from 1. In
        // "x\nMATCH" the match is found at 2 and passed as 3.
        MatchFragments(c.Text, int(c.Text.indexOf(c.Match)) + 1, int(c.Match.size()), before,
                       after);
        // The start of the text is printed on failure because the loop would otherwise not tell
        // which case broke.
        EXPECT_EQ(before, c.Before) << c.Text.left(40).toStdString();
        EXPECT_EQ(after, c.After) << c.Text.left(40).toStdString();
    }
    // The four numbers are given in the order in which the status text names them: searched,
    // matches, files with matches, excluded.
    TSearchStatusRec s{12, 5, 3, 2};
    EXPECT_EQ(SearchStatusText(s), QStringLiteral("12 files searched, 5 matches found in 3 files "
                                                  "(2 files excluded by filters)"));
    // With nothing excluded the whole bracketed part disappears instead of reading "0 files
    // excluded".
    s.Ommited = 0;
    EXPECT_EQ(SearchStatusText(s), QStringLiteral("12 files searched, 5 matches found in 3 files"));
}

// Fixture that owns the panel and stands in for its message and confirmation dialogs, so no test
// waits for a user.
class OutputPanelTest : public DocumentTest {
protected:
    // The hooks belong to the class and not to the panel object, so they are emptied before the
    // new ones are set. The last file search is reset as well, because a test that switches on
    // regular expressions would otherwise change how the next one replaces.
    void SetUp() override {
        DocumentTest::SetUp();
        Panel = std::make_unique<TpnOutput>();
        Panel->resize(800, 300);
        Panel->show();
        TpnOutput::Hooks() = {};
        TpnOutput::Hooks().OnShowMessage = [this](const QString& Text) { Messages << Text; };
        // Stores what is selected at the moment of the question, which proves that the editor
        // stood on the right text. When the queued replies run out the answer is Cancel, so an
        // unexpected extra question ends the walk instead of taking from an empty list.
        TpnOutput::Hooks().OnConfirmReplace = [this](TCustomEasyEdit& E) {
            Confirmed << E.SelText();
            return Replies.isEmpty() ? int(QMessageBox::Cancel) : Replies.takeFirst();
        };
        LastFileSearch() = TLastFileSearch();
    }
    void TearDown() override {
        // The hooks capture this fixture, so they are removed before it goes away. The panel is
        // destroyed before the base class takes down its own environment.
        TpnOutput::Hooks() = {};
        Panel.reset();
        DocumentTest::TearDown();
    }
    // A file of the sandbox opened as a document and made active.
    TChildForm* OpenFile(const QString& Name, const QByteArray& Text) {
        // The global function needs the leading :: because this method hides it. The check is an
        // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
        const QString path = File(Name, Text);
        EXPECT_TRUE(::OpenFile(path, false));
        return ChildFormManager->ActiveChild();
    }
    static QPoint Caret() { return GetActiveEditor()->CurrentPosition(); }
    // Double-clicks the message list's item Row.
    void ClickMessage(int Row) {
        // The handler takes no argument, so the row has to be made current before the call.
        Panel->lvOutput()->setCurrentItem(Panel->lvOutput()->topLevelItem(Row));
        Panel->lvOutputDblClick();
    }
    void SelectNode(const TOutputNode* Node) {
        // The node must belong to the model's present content; pointers taken before another
        // Initialize2 must not be used here.
        Panel->vstOutput()->setCurrentIndex(Panel->Model()->IndexOf(Node));
    }
    // Output of a real program, stdout and stderr together, in lines.
    static QStringList Run(const QString& Program, const QStringList& Args) {
        // Waits at most 20 seconds. A program that cannot be started gives an empty list and no
        // error, so callers have to check for the line they need. Splitting at the line feed
        // leaves a carriage return at the end of a line, if there was one.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Program, Args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<TpnOutput> Panel;
    // Texts the panel wanted to show, in order. Tests clear the list when earlier clicks have
    // already added to it.
    QStringList Messages;
    QStringList Confirmed;
    // Answers to the coming confirmations, taken from the front.
    QList<int> Replies;
};

// Results of two files, one of them detailed: the texts the tree shows and copies, and the
// status after each searched file.
TEST_F(OutputPanelTest, FindResultsTreeTextsAndStatus) {
    // The second argument 0 leaves "Open All" allowed, while 1, used further down, turns it off.
    Panel->Initialize2(opiFindResults, 0);
    EXPECT_TRUE(Panel->TreeShowing());
    EXPECT_TRUE(Panel->gAllowOpenAll);
    // The tab counts as one column: in the second line it is column 1, "and " takes 2 to 5 and the
    // match starts at 6, hence "[2:6]".
    const QString a = QStringLiteral("one needle\r\n\tand needle | bar\r\n");
    Panel->vstAddLoadTree_FindResults(QStringLiteral("/p/a.php"), a, true, false,
                                      Occurrences(a, QStringLiteral("needle")), 4);
    // The last two arguments are added up over the calls: 2 + 0 matches and 1 + 1 searched files.
    // The second is the current number of excluded files and is not summed, so 2 and 2 give 2. The
    // call without matches does not raise the number of files with matches.
    Panel->vstAddLoadTree_UpdateStatus(0, 2, 2, 1);
    Panel->vstAddLoadTree_UpdateStatus(0, 2, 0, 1);
    EXPECT_EQ(GetStatusText(),
              QStringLiteral("2 files searched, 2 matches found in 1 file (2 files excluded by "
                             "filters)"));
    EXPECT_EQ(Panel->vstOutput()->toolTip(), GetStatusText());
    const TOutputTreeModel& m = *Panel->Model();
    // This reference lives until the next Initialize2, which empties the tree. The model object
    // itself stays, so m is still used after that.
    const TOutputNode& file = *m.Root().Children[0];
    EXPECT_EQ(m.Column0Text(file), QStringLiteral("/p/a.php"));
    EXPECT_EQ(m.StaticText(file), QStringLiteral("           2 matches"));
    EXPECT_EQ(m.ImageOf(file), TpnOutput::imgFindFile);
    const TOutputNode& second = *file.Children[1];
    EXPECT_EQ(m.Column0Text(second), QStringLiteral("[2:6]"));
    // For display the tab is turned into two blanks, while the copied text checked below keeps the
    // real tab.
    EXPECT_EQ(m.Column1Text(second), QStringLiteral("  and needle | bar"));
    EXPECT_EQ(Panel->TreeText(false),
              QStringLiteral("/p/a.php           2 matches\r\n[1:5]\tone needle\r\n"
                             "[2:6]\t\tand needle | bar"));
    // One detailed file: the tree opens at the end of the search; the painted rows.
    Panel->vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
    EXPECT_TRUE(Panel->vstOutput()->isExpanded(m.IndexOf(&file)));
    // Rendering into a pixmap makes the row painting run; the picture itself is not compared.
    Panel->vstOutput()->grab();
    // Two detailed files stay closed.
    Panel->Initialize2(opiFindResults, 1);
    EXPECT_FALSE(Panel->gAllowOpenAll);
    EXPECT_EQ(Panel->Model()->NodeCount(), 0);
    // The third argument true gives each match a child node. The fourth, true here together with a
    // final 5, marks replacement results, which get the replace image instead of the find image.
    for (const char* name : {"/p/b.php", "/p/c.php"})
        Panel->vstAddLoadTree_FindResults(QLatin1String(name), a, true, true,
                                          Occurrences(a, QStringLiteral("needle")), 5);
    Panel->vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
    EXPECT_FALSE(Panel->vstOutput()->isExpanded(m.IndexOf(m.Root().Children[0].get())));
    EXPECT_EQ(m.ImageOf(*m.Root().Children[0]), TpnOutput::imgReplaceFile);
    // File-only results have no children.
    Panel->vstAddLoadTree_FindResults(QStringLiteral("/p/d.php"), a, false, false,
                                      Occurrences(a, QStringLiteral("needle")), 4);
    EXPECT_TRUE(m.Root().Children[2]->Children.empty());
    // The number of matches is kept on the file node even though no children were made for them.
    EXPECT_EQ(m.Root().Children[2]->itCount, 2);
    EXPECT_EQ(Panel->gResultTypeLoaded, 2);
}

// TODO comments: grouped by their keyword, the text after the colon, the line break left out
// but a last line without one kept whole; empty groups go at the end.
TEST_F(OutputPanelTest, TodoListGroupsAndTexts) {
    Panel->Initialize2(opiTodo, 0);
    const QString text =
        QStringLiteral("<?php\r\n// TODO: check input\r\n// fixme: later\r\n// TODO: last");
    TIntegerArray found;
    bool error = false;
    found = FindMatchesRegEx(0, 0, 0, text,
                             QStringLiteral("(TODO|FIXME|CHANGED)\\:[^\\r\\n]*(\\r\\n)?"), true,
                             false, false, nullptr, error);
    // Three comments with four integers each. The last match has no line break, so cutting two
    // characters from it regardless would leave " la" instead of " last".
    ASSERT_EQ(found.size(), 12);
    Panel->vstLoadTodo_AddResults(QStringLiteral("/p/x.php"), text, found);
    Panel->vstLoadTodo_UpdateStatus(0, 0, 3, 1);
    Panel->vstLoadTodo_UpdateStatus(0, 0, 0, 0);
    const TOutputTreeModel& m = *Panel->Model();
    ASSERT_EQ(m.Root().Children.size(), 2u);
    EXPECT_EQ(Panel->TreeText(false), QStringLiteral("FIXME\r\nx.php (3)\t later\r\nTODO\r\n"
                                                     "x.php (2)\t check input\r\n"
                                                     "x.php (4)\t last"));
    EXPECT_EQ(GetStatusText(), QStringLiteral("1 file searched, 3 matches found in 1 file"));
    // Double click: the file at the item's line.
    const QString path = File(QStringLiteral("todo.php"), text.toUtf8());
    // The records found above can be used again because the file holds the same text; only the
    // path is now a real one that can be opened.
    Panel->Initialize2(opiTodo, 0);
    Panel->vstLoadTodo_AddResults(path, text, found);
    SelectNode(Panel->Model()->Root().Children[1]->Children[1].get());
    Panel->vstOutputDblClick();
    ASSERT_TRUE(GetActiveEditor());
    EXPECT_EQ(Caret(), QPoint(0, 3));
}

// The messages of the real tools and where a double click takes the caret.
TEST_F(OutputPanelTest, MessagesOfRealToolsLeadToTheirPlaces) {
    const QString page =
        File(QStringLiteral("page.html"), "<!DOCTYPE html>\n<html><head><title>t</title></head>\n"
                                          "<body>\n  <p><b>bold</p>\n</body></html>\n");
    ASSERT_TRUE(::OpenFile(page, false));
    Panel->Initialize();
    EXPECT_FALSE(Panel->TreeShowing());
    Panel->ValidationSource = 0;
    // This part is skipped where tidy is not installed. php and gcc further down are required,
    // because the test stops if their error lines are missing.
    if (!QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty()) {
        for (const QString& line : Run(QStringLiteral("tidy"), {"-q", "-e", page}))
            Panel->AddMessage(line, {},
                              line.contains(QLatin1String("Error")) ? TpnOutput::imgError
                                                                    : TpnOutput::imgWarning);
        ASSERT_GT(Panel->lvOutput()->topLevelItemCount(), 0);
        const QString first = Panel->lvOutput()->topLevelItem(0)->text(0);
        ASSERT_TRUE(first.startsWith(QLatin1String("line 4 column"))) << first.toStdString();
        ClickMessage(0);
        EXPECT_EQ(Caret().y(), 3);
    }
    // A warning without the promised numbers is shown, not read.
    Panel->AddMessage(QStringLiteral("Warning: the document has no numbers"), {},
                      TpnOutput::imgWarning);
    // The row is counted from the end because the number of tidy messages before it varies.
    ClickMessage(Panel->lvOutput()->topLevelItemCount() - 1);
    EXPECT_EQ(Messages, (QStringList{"Warning: the document has no numbers"}));

    // php -l and gcc name the file and line in their own words.
    const QString script =
        File(QStringLiteral("dir with blank/bad.php"), "<?php\n$a = 1;\n$b = ;\n");
    const QString source = File(QStringLiteral("src/bad.c"), "int main(void) {\n  return 0\n}\n");
    ASSERT_TRUE(::OpenFile(script, false));
    ASSERT_TRUE(::OpenFile(source, false));
    Panel->Initialize();
    Panel->ValidationSource = 1;
    const QStringList php = Run(QStringLiteral("php"), {"-l", script});
    const QStringList gcc = Run(QStringLiteral("gcc"), {"-fsyntax-only", source});
    QString phpLine, gccLine;
    // There is no break, so the last matching line wins if the tool prints several.
    for (const QString& l : php)
        if (l.contains(QLatin1String("on line")))
            phpLine = l.trimmed();
    for (const QString& l : gcc)
        if (l.contains(QLatin1String("error")))
            gccLine = l.trimmed();
    ASSERT_FALSE(phpLine.isEmpty()) << php.join(u'\n').toStdString();
    ASSERT_FALSE(gccLine.isEmpty()) << gcc.join(u'\n').toStdString();
    Panel->AddMessage(phpLine);
    Panel->AddMessage(gccLine);
    Panel->AddMessage(QStringLiteral("\"dir with blank/bad.php\":2:4: a quoted name"));
    Panel->AddMessage(QStringLiteral("no place named here"));
    // The warning clicked earlier is still recorded and would spoil the comparison below.
    Messages.clear();
    // The php message is applied to whichever document is active, so bad.c is brought to the front
    // to make the expected place definite.
    ASSERT_TRUE(::OpenFile(source, false));
    ClickMessage(0); // "... in /.../bad.php on line 3": the line of the active document
    EXPECT_EQ(Caret(), QPoint(0, 2));
    ClickMessage(1); // "/.../src/bad.c:2:11: error: ...": that file, line and column
    EXPECT_TRUE(ChildFormManager->ActiveChild()->FName.endsWith(QLatin1String("bad.c")));
    EXPECT_EQ(Caret().y(), 1);
    // The exact column is up to gcc, so it is enough that the caret has left the start of the
    // line.
    EXPECT_GT(Caret().x(), 0);
    ClickMessage(2);
    EXPECT_TRUE(ChildFormManager->ActiveChild()->FName.endsWith(QLatin1String("bad.php")));
    EXPECT_EQ(Caret(), QPoint(3, 1));
    ClickMessage(3);
    EXPECT_EQ(Messages, (QStringList{"no place named here"}));

    // The data text and the validator's sub-items.
    Panel->Initialize();
    // This must follow Initialize, which goes back to one column. The two further columns hold the
    // sub-items added below.
    Panel->lvOutput()->setColumnCount(3);
    Panel->ValidationSource = 1;
    Panel->AddMessage(QStringLiteral("unexpected"), {}, TpnOutput::imgError, QStringLiteral("2;3"));
    ClickMessage(0);
    EXPECT_EQ(Caret(), QPoint(2, 1));
    Panel->ValidationSource = 2;
    Panel->AddMessage(QStringLiteral("Error"), {QStringLiteral("3 : 2"), QStringLiteral("m")},
                      TpnOutput::imgError);
    // An empty place sub-item leaves nowhere to go, so the click shows the message column instead,
    // not the caption "Info".
    Panel->AddMessage(QStringLiteral("Info"), {QString(), QStringLiteral("whole document")},
                      TpnOutput::imgInformation);
    ClickMessage(1);
    EXPECT_EQ(Caret(), QPoint(1, 2));
    Messages.clear();
    ClickMessage(2);
    EXPECT_EQ(Messages, (QStringList{"whole document"}));
    // Empty columns still get their tabs and the last row also ends with a line break, unlike the
    // text copied from the tree.
    EXPECT_EQ(Panel->ListText(false),
              QStringLiteral("unexpected\t\t\r\nError\t3 : 2\tm\r\nInfo\t\twhole document\r\n"));
}

// The CSS check's rows: two columns under their headers, "Selector" 120 pixels wide; a double
// click on a warning or an error goes to its line and column; another writer's list has one
// column and no header again.
TEST_F(OutputPanelTest, CssCheckRowsWithTheirColumns) {
    const QString sheet = File(QStringLiteral("site.css"), "p {\n  colr: red;\n}\n");
    ASSERT_TRUE(::OpenFile(sheet, false));
    TCssCheckRow warning;
    warning.Caption = QStringLiteral("  p");
    warning.Data = QStringLiteral("2;3");
    warning.ImageIndex = TpnOutput::imgWarning;
    warning.Message = QStringLiteral("Unknown property colr");
    // The copy keeps the caption and the place "2;3"; the image index and message set next are
    // what tell the two rows apart.
    TCssCheckRow info = warning;
    info.ImageIndex = -1;
    info.Message = QStringLiteral("note");
    LoadCssCheckRows(*Panel, {warning, info});
    QTreeWidget* list = Panel->lvOutput();
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_FALSE(list->isHeaderHidden());
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Selector"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Message"));
    // The header works in screen pixels, so the 120 has to be scaled before comparing.
    EXPECT_EQ(list->header()->sectionSize(0), ScaleToDpi(120));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Unknown property colr"));
    // Loading the rows also sets the source, without which "2;3" would not be read as line and
    // column on the click.
    EXPECT_EQ(Panel->ValidationSource, 1);
    ClickMessage(0);
    EXPECT_EQ(Caret(), QPoint(2, 1));
    Panel->Initialize();
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_TRUE(list->isHeaderHidden());
}

// The results of a search in a document take the caret to the match; a changed text stops.
TEST_F(OutputPanelTest, DoubleClickSelectsTheMatchOrReportsAChangedText) {
    TChildForm* f = OpenFile(QStringLiteral("m.php"), "alpha beta\nbeta gamma\n");
    // The text is taken from the editor and not from the file, so that the positions found agree
    // with the line breaks the editor uses.
    const QString text = f->Editor()->Lines().Text();
    Panel->Initialize2(opiFindResults, 1);
    Panel->vstAddLoadTree_FindResults(f->FName, text, true, false,
                                      Occurrences(text, QStringLiteral("beta")), 4);
    SelectNode(Panel->Model()->Root().Children[0]->Children[1].get());
    Panel->DblClickFindResults();
    EXPECT_EQ(f->Editor()->SelText(), QStringLiteral("beta"));
    // The caret stands behind the selected match: it starts at column 0 of the second line and is
    // 4 characters long.
    EXPECT_EQ(Caret(), QPoint(4, 1));
    // A file node of detailed results does nothing.
    f->Editor()->SetSelStart(0);
    SelectNode(Panel->Model()->Root().Children[0].get());
    Panel->DblClickFindResults();
    EXPECT_EQ(Caret(), QPoint(0, 0));
    // "alpha" becomes "A", which makes the text 4 characters shorter. The stored position of the
    // second match now points past "beta", and the click has to report that instead of selecting
    // other text.
    f->Editor()->SetSel(0, 5);
    f->Editor()->SetSelText(QStringLiteral("A"));
    SelectNode(Panel->Model()->Root().Children[0]->Children[1].get());
    Panel->DblClickFindResults();
    EXPECT_EQ(GetStatusText(),
              QStringLiteral("The file was changed; search results are not accurate."));
}

// Replace in files with confirmation: each occurrence asked for, later offsets moved by what a
// replacement added, a file's last "No" going on with the next file, Cancel ending the walk.
TEST_F(OutputPanelTest, ReplacementWithConfirmationWalksTheFiles) {
    const QString one = File(QStringLiteral("one.txt"), "a a a\n");
    const QString two = File(QStringLiteral("two.txt"), "xa a\n");
    // The replacement text is not part of the loaded results, so it has to be set here before the
    // walk starts.
    LastFileSearch().LastSearch = QStringLiteral("a");
    LastFileSearch().LastReplace = QStringLiteral("abc");
    Panel->Initialize2(opiFindResults, 0);
    for (const QString& name : {one, two}) {
        // Line breaks are normalized before searching so that the positions fit the text as the
        // editor will hold it.
        const QString text = NormalizeLineBreaks(QString::fromUtf8(ReadFile(name)));
        TIntegerArray found = Occurrences(text, QStringLiteral("a"));
        Panel->vstAddLoadTree_FindResults(name, text, true, true, found, 5);
    }
    // Yes, Yes, No belong to the first file and give "abc abc a"; Yes, Cancel belong to the second
    // and give "xabc a".
    Replies = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes,
               QMessageBox::Cancel};
    // One double click on the first match starts the walk, which then goes through both files by
    // itself.
    SelectNode(Panel->Model()->Root().Children[0]->Children[0].get());
    Panel->DblClickFindResults();
    // Each Yes adds two characters, so the matches at 1, 3 and 5 are asked for at 1, 5 and 9.
    // Without that shift the second question would have "c" selected.
    EXPECT_EQ(Confirmed, (QStringList{"a", "a", "a", "a", "a"}));
    TChildForm* first = FindDocumentByFileName(one);
    TChildForm* second = FindDocumentByFileName(two);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Editor()->Lines().Get(0), QStringLiteral("abc abc a"));
    EXPECT_EQ(second->Editor()->Lines().Get(0), QStringLiteral("xabc a"));
    // The replaced occurrences left the tree; the others stay.
    EXPECT_EQ(Panel->Model()->Root().Children[0]->Children.size(), 1u);
    EXPECT_EQ(Panel->Model()->Root().Children[1]->Children.size(), 1u);
    // The untouched match was at position 4 of "xa a" and moves to 6 once the "a" before it has
    // become "abc".
    EXPECT_EQ(Panel->Model()->Root().Children[1]->Children[0]->Position, 6);

    // A regular expression: back-references expanded, matched at its place in the whole text.
    LastFileSearch().LastSearch = QStringLiteral("(?<=x)(a)");
    LastFileSearch().LastReplace = QStringLiteral("[\\1]");
    LastFileSearch().LastRegExpr = true;
    const QString three = File(QStringLiteral("three.txt"), "xa a\n");
    Panel->Initialize2(opiFindResults, 0);
    const QString text = NormalizeLineBreaks(QString::fromUtf8(ReadFile(three)));
    bool error = false;
    Panel->vstAddLoadTree_FindResults(three, text, true, true,
                                      FindMatchesRegEx(0, 0, 0, text, LastFileSearch().LastSearch,
                                                       true, false, false, nullptr, error),
                                      5);
    // One reply is enough: the second "a" follows a blank and is not a match.
    Replies = {QMessageBox::Yes};
    SelectNode(Panel->Model()->Root().Children[0]->Children[0].get());
    Panel->DblClickFindResults();
    EXPECT_EQ(FindDocumentByFileName(three)->Editor()->Lines().Get(0), QStringLiteral("x[a] a"));
}

TEST_F(OutputPanelTest, OpenAllAsksForMoreThanFiveFiles) {
    int asked = 0;
    TpnOutput::Hooks().OnConfirmOpenAll = [&asked](int Count) {
        asked = Count;
        // Declines, so with six files nothing may be opened.
        return false;
    };
    for (int files : {5, 6}) {
        // Closes the documents of the previous round, so that the form count shows just what
        // OpenAll opened.
        CloseAll();
        Panel->Initialize2(opiFindResults, 0);
        for (int i = 0; i < files; ++i)
            Panel->vstAddLoadTree_FindResults(File(QStringLiteral("f%1.txt").arg(i), "a\n"),
                                              QStringLiteral("a\r\n"), false, false, {1, 1, 1, 1},
                                              4);
        Panel->OpenAll();
        EXPECT_EQ(ChildFormManager->FormCount(), files == 5 ? 5 : 0);
        // Five files are opened without a question, so asked is still 0 after the first round; six
        // is the first number that asks.
        EXPECT_EQ(asked, files == 5 ? 0 : 6);
    }
    // The list of a search in one document offers no "Open All".
    Panel->Initialize2(opiFindResults, 1);
    Panel->vstAddLoadTree_FindResults(QStringLiteral("x"), QStringLiteral("a"), true, false,
                                      {1, 1, 1, 1}, 4);
    EXPECT_FALSE(Panel->PopupMenu2()->actions()[0]->isEnabled());
    Panel->CopyAllAsText();
    // A single match is written "1 match", and no line break follows the last row.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("x           1 match\r\n[1:1]\ta"));
    SelectNode(Panel->Model()->Root().Children[0].get());
    // Removing the file node takes its match along, so nothing is left in the tree.
    Panel->RemoveSelected();
    EXPECT_EQ(Panel->Model()->NodeCount(), 0);
}

} // namespace
