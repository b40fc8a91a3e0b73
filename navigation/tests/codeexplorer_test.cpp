// The Code Explorer panel over real documents of the sandboxed main window: the rebuild and its
// language, the size limits and the late load, typing that changes no name, the branch memory,
// the filter, following the caret, jumps, and Open.
#include "navigation/codeexplorer.h"
#include "navigation/tests/navigationtesting.h"

#include "commands/dataactions.h"
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/testseeds.h"
#include "language/codeindexproject.h"
#include "shell/globalsettings.h"
#include "tests/support/corpus.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <random>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ExplorerTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Actions = std::make_unique<TDataActions>();
        Panel = std::make_unique<TpnExplorer>();
        Panel->resize(300, 500);
        Panel->OnFocusEditor = [this] { ++Focused; };
        Panel->OnOpenDocument = [this](const QString& File) {
            Opened << QStringLiteral("document ") + File;
            return true;
        };
        Panel->OnOpenDesktop = [this](const QUrl& Url) {
            Opened << QStringLiteral("desktop ") + Url.toString();
            return true;
        };
        Panel->OnAskOpen = [this](const QString& Address) {
            Opened << QStringLiteral("asked ") + Address;
            return AnswerYes;
        };
        Panel->OnMessage = [this](const QString& Message) { Opened << Message; };
        Panel->show();
        Settle();
    }
    void TearDown() override {
        Panel.reset();
        Actions.reset();
        ClearDocumentActions();
        DocumentTest::TearDown();
    }
    // A document holding Text (a "|" marks the caret), made the active one.
    TChildForm* OpenAt(const QString& Name, QString Text) {
        const qsizetype caret = std::max<qsizetype>(0, Text.indexOf(u'|'));
        Text.remove(u'|');
        TChildForm* f = Open(Name, Text);
        ChildFormManager->SetActiveChild(f);
        f->Editor()->SetSelStart(
            int(Text.left(caret).replace(QLatin1String("\n"), QLatin1String("\r\n")).size()));
        return f;
    }
    // The panel's tree as text.
    QString Tree() const { return DescribeMirror(Panel->Model()->Root()); }
    // The texts of the visible entries, depth first.
    QString Visible() const {
        QStringList shown;
        Panel->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
            const QModelIndex i = Panel->IndexOf(N);
            bool hidden = false;
            for (QModelIndex p = i; p.isValid(); p = p.parent())
                hidden |= Panel->Tree()->isRowHidden(p.row(), p.parent());
            if (!hidden)
                shown << N->Info.Text;
            return true;
        });
        return shown.join(u',');
    }
    TMirrorNode* Find(const QString& Text) const {
        TMirrorNode* found = nullptr;
        Panel->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
            if (N->Info.Text == Text)
                found = N;
            return !found;
        });
        return found;
    }
    QString FocusedText() const {
        const TMirrorNode* n = Panel->FocusedNode();
        return n ? n->Info.Text : QString();
    }
    void MouseOverTree() {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Panel->Tree()->viewport(), &move);
    }

    std::unique_ptr<TDataActions> Actions;
    std::unique_ptr<TpnExplorer> Panel;
    QStringList Opened;
    bool AnswerYes = false;
    int Focused = 0;
};

const char* const PhpClass = "<?php\n"
                             "class Shop {\n"
                             "    private $items = [];\n"
                             "    public function getItems() {\n"
                             "        return $this->items;\n"
                             "    }\n"
                             "    public function add($item) {\n"
                             "        $this->items[] = $item;\n"
                             "    }\n"
                             "}\n"
                             "function getShop() {\n"
                             "    return new Shop();\n"
                             "}\n";

} // namespace

// The languages a document holds get their buttons; the caret's language, or the first the
// document holds, is shown.
TEST_F(ExplorerTest, LanguagesOfTheDocument) {
    const struct {
        const char* Name;
        const char* Text;
        int Proposed;
        const char* Buttons;
        int Shown;
    } cases[] = {
        {"/w/a.php", PhpClass, elPHP, "HTML CSS JavaScript PHP", elPHP},
        {"/w/a.html", "<p>x</p>", elHTML, "HTML CSS JavaScript", elHTML},
        {"/w/a.css", "a { color: red }", elCSS, "CSS", elCSS},
        {"/w/a.js", "function f() {}", elJavaScript, "JavaScript", elJavaScript},
        {"/w/a.md", "# T\n", elMarkdown, "Markdown", elMarkdown},
        {"/w/a.css", "a { color: red }", elNone, "CSS", elCSS},
        {"/w/a.txt", "plain", elNone, "", elNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenAt(QString::fromLatin1(c.Name), QString::fromUtf8(c.Text));
        Panel->SetCurrentLang(c.Proposed);
        Panel->ExecuteExplorer(true);
        QStringList buttons;
        for (int lang : {elHTML, elCSS, elJavaScript, elPHP, elRuby, elMarkdown}) {
            QToolButton* b = Panel->LanguageButton(lang);
            ASSERT_TRUE(b && b->defaultAction());
            if (b->defaultAction()->isVisible())
                buttons << b->text();
            EXPECT_EQ(b->isChecked(), lang == c.Shown) << b->text().toStdString();
        }
        EXPECT_EQ(buttons.join(u' '), QString::fromLatin1(c.Buttons));
        EXPECT_EQ(Panel->CurrentLang, c.Shown);
        EXPECT_EQ(Panel->CmdRefresh()->isEnabled(), c.Shown != elNone);
        CloseAll();
    }
}

// The caret's language with "Auto Switch Language" on and off.
TEST_F(ExplorerTest, SwitchingLanguages) {
    const struct {
        bool Switch;
        const char* Name;
        int Current;
        int Proposed;
        int Result;
    } cases[] = {
        {true, "/w/a.html", elCSS, elJavaScript, elJavaScript},
        {true, "/w/a.js", elJavaScript, elHTML, elJavaScript},
        {true, "/w/a.php", elPHP, elHTML, elHTML},
        {false, "/w/a.html", elCSS, elJavaScript, elCSS},
        {false, "/w/a.html", elPHP, elJavaScript, elJavaScript},
        {false, "/w/a.php", elPHP, elHTML, elPHP},
        {false, "/w/a.css", elJavaScript, elCSS, elCSS},
        {false, "/w/a.svg", elHTML, elCSS, elHTML},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Name << " switch " << c.Switch << " from "
                                          << c.Current << " to " << c.Proposed);
        AppSettings.ExplorerSwitch = c.Switch;
        OpenAt(QString::fromLatin1(c.Name), QStringLiteral("x"));
        Panel->CurrentLang = c.Current;
        EXPECT_EQ(Panel->SetCurrentLang(c.Proposed), c.Result != c.Current);
        EXPECT_EQ(Panel->CurrentLang, c.Result);
        CloseAll();
    }
}

// Typing inside a function body changes no name: the rebuild sends the view nothing, takes no
// update lock and a collapsed class stays collapsed. Renaming a function replaces its entry.
TEST_F(ExplorerTest, TypingThatChangesNoName) {
    TChildForm* f = OpenAt(QStringLiteral("/w/shop.php"), QString::fromUtf8(PhpClass));
    Panel->SetCurrentLang(elPHP);
    Panel->ExecuteExplorer(true);
    TMirrorNode* shop = Find(QStringLiteral("Shop"));
    ASSERT_TRUE(shop);
    Panel->Tree()->collapse(Panel->IndexOf(shop));
    const qint64 changes = Panel->Model()->ChangeCount();
    TEasyEdit* edit = f->Editor();
    edit->SetSelStart(int(edit->Lines().Text().indexOf(QLatin1String("return $this"))));
    edit->SetSelText(QStringLiteral("$n = 1;\r\n        "));
    Panel->ExecuteExplorer(false);
    EXPECT_EQ(Panel->Model()->ChangeCount(), changes);
    EXPECT_FALSE(Panel->Builder().Changed());
    EXPECT_FALSE(Panel->TreeUpdateStarted);
    EXPECT_EQ(Find(QStringLiteral("Shop")), shop);
    EXPECT_FALSE(Panel->Tree()->isExpanded(Panel->IndexOf(shop)));

    edit->SetSelStart(int(edit->Lines().Text().indexOf(QLatin1String("add("))));
    edit->SetSelLength(3);
    edit->SetSelText(QStringLiteral("put"));
    Panel->ExecuteExplorer(false);
    EXPECT_EQ(Tree().section(u'\n', 2, 6),
              QStringLiteral("Classes [0]\n    Shop [4]\n        $items [11]\n"
                             "        getItems [5]\n        put [5]"));
    EXPECT_EQ(Panel->Builder().Added(), 1);
    EXPECT_EQ(Panel->Builder().Deleted(), 1);
}

// A tree built afresh (another document, another language, the panel shown) is filled at
// once at any size. Past 150,000 characters of PHP or 7,000 of script, the rebuilds of typing
// keep the tree they had until Refresh or the pointer over the tree loads it; at the limit they
// rebuild at once.
TEST_F(ExplorerTest, SizeLimits) {
    const struct {
        const char* Name;
        int Lang;
        const char* Head;
        int Limit;
    } cases[] = {
        {"/w/big.php", elPHP, "<?php\nfunction fresh() {}\n", TpnExplorer::PhpSizeLimit},
        {"/w/big.js", elJavaScript, "function fresh() {}\n", TpnExplorer::JsSizeLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString head = QString::fromLatin1(c.Head);
        for (int extra : {0, 1}) {
            SCOPED_TRACE(extra);
            // The text as the panel reads it: lines with CR LF, the document's last break
            // counted; the limit is measured after the typed function.
            const QString typed = QStringLiteral("\r\nfunction typed() {}");
            TChildForm* f = OpenAt(QString::fromLatin1(c.Name), head);
            TEasyEdit* edit = f->Editor();
            const int have = int(edit->Lines().Text().size() + typed.size());
            edit->SetSelStart(0);
            edit->SetSelText(QString(c.Limit + extra - have, u' '));
            Panel->CurrentLang = c.Lang;
            Panel->ExecuteExplorer(true);
            EXPECT_TRUE(Find(QStringLiteral("fresh")));
            EXPECT_FALSE(Panel->FlagMustReload);

            edit->SetSelStart(edit->GetTextLen());
            edit->SetSelText(typed);
            ASSERT_EQ(edit->Lines().Text().size(), c.Limit + extra);
            // Past the limit the text is not even joined: that copy alone would cost a long
            // file's typist a whole pass over it after every key.
            const qint64 joins = edit->Lines().WholeTextCopies();
            Panel->ExecuteExplorer(false);
            EXPECT_EQ(edit->Lines().WholeTextCopies() - joins, extra == 0 ? 1 : 0);
            EXPECT_EQ(Find(QStringLiteral("typed")) != nullptr, extra == 0);
            EXPECT_TRUE(Find(QStringLiteral("fresh")));
            EXPECT_EQ(Panel->FlagMustReload, extra == 1);
            if (extra == 1) {
                MouseOverTree();
                EXPECT_TRUE(Find(QStringLiteral("typed")));
                EXPECT_FALSE(Panel->FlagMustReload);
                // An edit keeps the tree as it is until the pointer comes back.
                edit->SetSelStart(edit->GetTextLen());
                edit->SetSelText(QStringLiteral("\r\nfunction later() {}\r\n"));
                Panel->ExecuteExplorer(false);
                EXPECT_FALSE(Find(QStringLiteral("later")));
                // The late load keeps a typed filter applied to what it adds.
                Panel->Filter()->setText(QStringLiteral("FRESH"));
                MouseOverTree();
                EXPECT_TRUE(Find(QStringLiteral("later")));
                EXPECT_EQ(Visible(), c.Lang == elPHP ? QStringLiteral("Functions,fresh")
                                                     : QStringLiteral("fresh"));
                Panel->Filter()->clear();
                edit->SetSelStart(edit->GetTextLen());
                edit->SetSelText(QStringLiteral("function latest() {}\r\n"));
                Panel->ExecuteExplorer(false);
                EXPECT_FALSE(Find(QStringLiteral("latest")));
                Panel->CmdRefresh()->trigger();
                EXPECT_TRUE(Find(QStringLiteral("latest")));
            }
            CloseAll();
        }
    }
}

// The markup trees (HTML items of a PHP page, a style sheet, a Markdown outline) scan the whole
// text as the PHP and script loaders do: past their bound the rebuilds of typing keep the tree
// and leave the text unjoined, and the pointer over the tree loads it.
TEST_F(ExplorerTest, MarkupPastItsLimitKeepsItsTreeWhileTyping) {
    const struct {
        const char* Name;
        int Lang;
        const char* Head;
    } cases[] = {
        {"/w/page.php", elHTML, "<div id=\"fresh\"><p>x</p></div>\n"},
        {"/w/big.css", elCSS, ".fresh { color: red }\n"},
        {"/w/big.md", elMarkdown, "# Fresh\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f =
            OpenAt(QString::fromLatin1(c.Name),
                   QString::fromLatin1(c.Head) + QString(TpnExplorer::MarkupSizeLimit, u' '));
        TEasyEdit* edit = f->Editor();
        Panel->CurrentLang = c.Lang;
        Panel->ExecuteExplorer(true);
        EXPECT_GT(Panel->Model()->Root()->ChildCount(), 0);
        EXPECT_FALSE(Panel->FlagMustReload);

        edit->SetSelStart(edit->GetTextLen());
        edit->SetSelText(QStringLiteral("x"));
        const qint64 joins = edit->Lines().WholeTextCopies();
        Panel->ExecuteExplorer(false);
        EXPECT_EQ(edit->Lines().WholeTextCopies(), joins);
        EXPECT_TRUE(Panel->FlagMustReload);
        EXPECT_GT(Panel->Model()->Root()->ChildCount(), 0);
        MouseOverTree();
        EXPECT_EQ(edit->Lines().WholeTextCopies(), joins + 1);
        EXPECT_FALSE(Panel->FlagMustReload);
        CloseAll();
    }
}

// Two entries of one name under one parent are told apart by the branch memory: the second
// stays collapsed through a rebuild from nothing while the first is open; a path that is gone
// is passed over.
TEST_F(ExplorerTest, BranchMemoryOfNamesakes) {
    OpenAt(QStringLiteral("/w/notes.md"), QStringLiteral("# Part\n## one\n# Part\n## two\n"));
    Panel->SetCurrentLang(elMarkdown);
    Panel->ExecuteExplorer(true);
    TMirrorNode* root = Panel->Model()->Root();
    ASSERT_EQ(root->ChildCount(), 2);
    Panel->Tree()->collapse(Panel->IndexOf(root->Child(1)));
    ASSERT_EQ(Panel->ClosedBranches.size(), 1);
    EXPECT_EQ(Panel->ClosedBranches.cbegin().key(), QStringLiteral("Markdown\1Part\0011"));
    Panel->ClosedBranches.insert(QStringLiteral("Markdown\1gone\0010"), true);
    Panel->ExecuteExplorer(true);
    EXPECT_TRUE(Panel->Tree()->isExpanded(Panel->IndexOf(root->Child(0))));
    EXPECT_FALSE(Panel->Tree()->isExpanded(Panel->IndexOf(root->Child(1))));
    EXPECT_EQ(Tree(), QStringLiteral("Part [2]\n    one [2]\nPart [2]\n    two [2]\n"));
}

// The filter keeps the entries that hold the text in any letter case, with the entries above
// them; an empty filter shows everything again.
TEST_F(ExplorerTest, FilterKeepsAncestors) {
    OpenAt(QStringLiteral("/w/shop.php"), QString::fromUtf8(PhpClass));
    Panel->SetCurrentLang(elPHP);
    Panel->ExecuteExplorer(true);
    Panel->Filter()->setText(QStringLiteral("GET"));
    EXPECT_EQ(Visible(), QStringLiteral("Classes,Shop,getItems,Functions,getShop"));
    // A rebuild keeps the filter applied.
    Panel->ExecuteExplorer(false);
    EXPECT_EQ(Visible(), QStringLiteral("Classes,Shop,getItems,Functions,getShop"));
    Panel->Filter()->clear();
    EXPECT_EQ(Visible(), QStringLiteral("Includes,Requires,Classes,Shop,$items,getItems,add,"
                                        "Functions,getShop,Variables,Constants"));
}

// The entry of the function around the caret is selected: PHP methods, nested script
// functions.
TEST_F(ExplorerTest, FollowsTheCaret) {
    TChildForm* php = OpenAt(QStringLiteral("/w/shop.php"), QString::fromUtf8(PhpClass));
    Panel->SetCurrentLang(elPHP);
    Panel->ExecuteExplorer(true);
    const QString text = php->Editor()->Lines().Text();
    Panel->SyncCodeExplorer(int(text.indexOf(QLatin1String("$this->items[]"))), 9);
    EXPECT_EQ(FocusedText(), QStringLiteral("add"));
    Panel->SyncCodeExplorer(int(text.indexOf(QLatin1String("new Shop"))), 9);
    EXPECT_EQ(FocusedText(), QStringLiteral("getShop"));
    // Another document type is not followed.
    Panel->SyncCodeExplorer(int(text.indexOf(QLatin1String("return $this"))), 4);
    EXPECT_EQ(FocusedText(), QStringLiteral("getShop"));

    TChildForm* js = OpenAt(QStringLiteral("/w/a.js"),
                            QStringLiteral("function outer() {\n  function inner() {\n    go();\n"
                                           "  }\n  stop();\n}\n"));
    Panel->SetCurrentLang(elJavaScript);
    Panel->ExecuteExplorer(true);
    const QString script = js->Editor()->Lines().Text();
    Panel->SyncCodeExplorer(int(script.indexOf(QLatin1String("go()"))), 4);
    EXPECT_EQ(FocusedText(), QStringLiteral("inner"));
    Panel->SyncCodeExplorer(int(script.indexOf(QLatin1String("stop()"))), 4);
    EXPECT_EQ(FocusedText(), QStringLiteral("outer"));
}

// A click moves the caret to the entry, gives the editor the focus without rebuilding the tree;
// a group entry does nothing.
TEST_F(ExplorerTest, ClickJumps) {
    const struct {
        const char* Name;
        const char* Text;
        int Lang;
        const char* Entry;
        const char* At; // the text the caret lands in front of
    } cases[] = {
        {"/w/shop.php", PhpClass, elPHP, "add", "function add"},
        {"/w/a.css", "p { margin: 0 }\nh1 { color: red }\n", elCSS, "h1", " color: red"},
        {"/w/a.js", "var x = 1;\nfunction go() {}\n", elJavaScript, "go", "go()"},
        {"/w/a.html", "<p>\n<img src=\"a.png\">\n", elHTML, "a.png", "a.png"},
        {"/w/a.md", "# One\ntext\n## Two\n", elMarkdown, "Two", "## Two"},
        {"/w/shop.php", PhpClass, elPHP, "Classes", "<?php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        TChildForm* f = OpenAt(QString::fromLatin1(c.Name), QString::fromUtf8(c.Text));
        Panel->CurrentLang = c.Lang;
        Panel->ExecuteExplorer(true);
        TMirrorNode* node = Find(QString::fromLatin1(c.Entry));
        ASSERT_TRUE(node);
        Panel->Tree()->setCurrentIndex(Panel->IndexOf(node));
        const int focused = Focused;
        const qint64 changes = Panel->Model()->ChangeCount();
        Panel->ClickTree();
        const QString text = f->Editor()->Lines().Text();
        EXPECT_EQ(text.mid(f->Editor()->SelStart()).left(int(strlen(c.At))),
                  QString::fromUtf8(c.At));
        EXPECT_EQ(Focused, node->Info.ImageIndex < 2 ? focused : focused + 1);
        EXPECT_FALSE(Panel->LockMain);
        EXPECT_EQ(Panel->Model()->ChangeCount(), changes);
        CloseAll();
    }
}

// Open: web and mail addresses go to the desktop at once, other schemes only when the user
// agrees; a found picture only when its content is one; another found file opens as a document
// (from beside the document or from the project's library folders); a missing one is
// reported with its decoded name. "Open" is offered only for the entries it can open.
TEST_F(ExplorerTest, OpenItems) {
    const QString dir = Box.Path(QStringLiteral("site/"));
    WriteFile(dir + QStringLiteral("logo.png"),
              QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4"
                                     "nGNgYPgPAAEDAQAIicLsAAAAAElFTkSuQmCC"));
    WriteFile(dir + QStringLiteral("fake.png"), "not a picture");
    WriteFile(dir + QStringLiteral("my page.html"), "<p>x</p>");
    WriteFile(Box.Path(QStringLiteral("lib/shared.php")), "<?php\n");
    TFixedProjectSource* project = nullptr;
    {
        TCodeIndexProject p;
        p.Name = QStringLiteral("site");
        p.RootFolder = dir;
        p.LibraryPaths = {Box.Path(QStringLiteral("lib"))};
        auto source = std::make_shared<TFixedProjectSource>(p);
        project = source.get();
        SetCurrentProjectSource(source);
    }
    const struct {
        const char* Name;
        const char* Text;
        int Lang;
        const char* Entry;
        bool Answer;
        const char* Result;
    } cases[] = {
        {"index.html", "<a href=\"https://example.org/x\">x</a>", elHTML, "https://example.org/x",
         false, "desktop https://example.org/x"},
        {"index.html", "<a href=\"mailto:a@example.org\">x</a>", elHTML, "mailto:a@example.org",
         false, "desktop mailto:a@example.org"},
        {"index.html", "<a href=\"ftp://example.org/f\">x</a>", elHTML, "ftp://example.org/f",
         false, "asked ftp://example.org/f"},
        {"index.html", "<a href=\"file:///etc/passwd\">x</a>", elHTML, "file:///etc/passwd", true,
         "asked file:///etc/passwd|desktop file:///etc/passwd"},
        {"index.html", "<img src=\"logo.png\">", elHTML, "logo.png", false,
         "desktop file://%1logo.png"},
        {"index.html", "<img src=\"fake.png\">", elHTML, "fake.png", false, "asked %1fake.png"},
        {"index.html", "<img src=\"none.png\">", elHTML, "none.png", false,
         "File none.png not found."},
        {"index.html", "<a href=\"my%20page.html\">x</a>", elHTML, "my%20page.html", false,
         "document %1my page.html"},
        // A link's query and fragment name no part of the file.
        {"index.html", "<a href=\"my%20page.html#part\">x</a>", elHTML, "my%20page.html#part",
         false, "document %1my page.html"},
        {"index.html", "<a href=\"my%20page.html?a=1#b\">x</a>", elHTML, "my%20page.html?a=1#b",
         false, "document %1my page.html"},
        {"index.html", "<img src=\"logo.png?v=2\">", elHTML, "logo.png?v=2", false,
         "desktop file://%1logo.png"},
        {"index.html", "<a href=\"#top\">x</a>", elHTML, "#top", false, "File #top not found."},
        {"index.html", "<a href=\"gone.html#top\">x</a>", elHTML, "gone.html#top", false,
         "File gone.html#top not found."},
        {"index.php", "<?php require 'shared.php';", elPHP, "shared.php", false,
         "document %2shared.php"},
        {"index.php", "<?php include 'lost.php';", elPHP, "lost.php", false,
         "File lost.php not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        Opened.clear();
        AnswerYes = c.Answer;
        OpenAt(dir + QString::fromLatin1(c.Name), QString::fromUtf8(c.Text));
        Panel->CurrentLang = c.Lang;
        Panel->ExecuteExplorer(true);
        TMirrorNode* node = Find(QString::fromLatin1(c.Entry));
        ASSERT_TRUE(node);
        Panel->Tree()->setCurrentIndex(Panel->IndexOf(node));
        Panel->PreparePopup();
        EXPECT_TRUE(Panel->CmdOpenItem()->isVisible());
        Panel->CmdOpenItem()->trigger();
        EXPECT_EQ(Opened.join(u'|'),
                  QString::fromUtf8(c.Result)
                      .replace(QLatin1String("%1"), dir)
                      .replace(QLatin1String("%2"), Box.Path(QStringLiteral("lib/"))));
        CloseAll();
    }
    // Entries that name nothing to open.
    OpenAt(dir + QStringLiteral("index.php"), QString::fromUtf8(PhpClass));
    Panel->CurrentLang = elPHP;
    Panel->ExecuteExplorer(true);
    for (const char* entry : {"Shop", "add", "Classes"}) {
        Panel->Tree()->setCurrentIndex(Panel->IndexOf(Find(QString::fromLatin1(entry))));
        Panel->PreparePopup();
        EXPECT_FALSE(Panel->CmdOpenItem()->isVisible()) << entry;
    }
    project->Clear();
    SetCurrentProjectSource(nullptr);
}

// Shown again after being hidden, the panel rebuilds itself for the active document once the
// event is done, even when the caret has not moved since.
TEST_F(ExplorerTest, ShownAgainRebuilds) {
    OpenAt(QStringLiteral("/w/shop.php"), QString::fromUtf8(PhpClass));
    Panel->SetCurrentLang(elPHP);
    Panel->ExecuteExplorer(true);
    ASSERT_TRUE(Find(QStringLiteral("Shop")));
    Panel->hide();
    Panel->show();
    EXPECT_EQ(Panel->Model()->Root()->ChildCount(), 0);
    Settle();
    EXPECT_TRUE(Find(QStringLiteral("Shop")));
}

// The panel on the real files, past their size limits and so loaded through Refresh: seeded
// random edits typed into the editor, each followed by the rebuild the feature refresh asks
// for; the tree always equals the one the loaders make of the text from nothing, and an edit
// that leaves the outline sends the view nothing.
TEST_F(ExplorerTest, RandomEditsThroughThePanel) {
    const struct {
        const char* File; // under the corpus root (tests/support/corpus.h)
        const char* Package;
        const char* Name;
        int Lang;
    } corpora[] = {
        {"wordpress/wp-includes/class-wp-query.php", "wordpress", "/w/query.php", elPHP},
        {"javascript/jquery/jquery.js", "javascript/jquery", "/w/jquery.js", elJavaScript},
        {"javascript/bootstrap5/css/bootstrap.css", "javascript/bootstrap5", "/w/bootstrap.css",
         elCSS},
    };
    for (const auto& c : corpora) {
        if (CorpusFileLeftOut(CorpusPath(c.File), c.Package))
            continue;
        QFile file(CorpusPath(c.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.File;
        TChildForm* f = OpenAt(QString::fromLatin1(c.Name), QString::fromUtf8(file.readAll()));
        TEasyEdit* edit = f->Editor();
        Panel->CurrentLang = c.Lang;
        Panel->CmdRefresh()->setEnabled(true);
        Panel->CmdRefresh()->trigger();
        Panel->Tree()->expandAll();
        for (unsigned seed : TestSeeds(1)) {
            SCOPED_TRACE(::testing::Message() << c.File << " CORVEL_SEED=" << seed);
            std::mt19937 random(seed);
            for (int round = 0; round < 12; ++round) {
                const QString before = Tree();
                const int length = edit->GetTextLen();
                const int at = int(random() % unsigned(length));
                edit->SetSelStart(at);
                switch (random() % 3) {
                case 0:
                    edit->SetSelLength(int(random() % 30));
                    edit->SetSelText(QString());
                    break;
                case 1:
                    edit->SetSelText(QStringLiteral("{ x("));
                    break;
                default:
                    edit->SetSelText(QStringLiteral("  "));
                    break;
                }
                const qint64 changes = Panel->Model()->ChangeCount();
                // What the feature refresh does after a key, the size limit lifted as Refresh
                // lifts it.
                Panel->FlagDoNow = true;
                Panel->ExecuteExplorer(false);
                const QString text = edit->Lines().Text();
                TMirrorTreeModel scratch;
                TExplorerTreeBuilder builder(scratch);
                TExplorerItems items;
                builder.Begin();
                if (c.Lang == elPHP) {
                    PHPReloadItems(text, 9, false, false, items);
                    LoadPHPTree(builder, items);
                } else if (c.Lang == elJavaScript) {
                    JSReloadItems(text, 4, QString(), items);
                    LoadJSTree(builder, items, false, false);
                } else {
                    CSSReloadItems(text, 3, false, false, items);
                    LoadCSSTree(builder, items, false, 0);
                }
                builder.Finish(false, c.Lang == elPHP);
                ASSERT_EQ(Tree(), DescribeMirror(scratch.Root())) << "round " << round;
                if (Tree() == before) {
                    ASSERT_EQ(Panel->Model()->ChangeCount(), changes) << "round " << round;
                }
            }
        }
        CloseAll();
    }
}
