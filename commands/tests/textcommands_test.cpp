// The text commands over real documents: case (column selections too), comments by the code at
// the caret and the document type, the file name under the caret in PHP, Find Declaration into
// files on disk, Open Linked File and what it hands to the desktop, Update IMG Size on real
// images, smart paste and the help for the item at the caret.
#include "commands/tests/textcommandtesting.h"
#include "commands/textcommands.h"
#include "commands/viewcommands.h"
#include "foundation/messagetexts.h"
#include "language/codeindexproject.h"
#include "platform/userinterface.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class TextCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        Connected = ConnectTextCommands(*Actions, *Window);
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << (Url.isLocalFile() ? Url.toLocalFile() : Url.toString());
            return true;
        });
    }
    void TearDown() override {
        SetDesktopUrlOpener(nullptr);
        SetCurrentProjectSource(nullptr);
        ViewCommandHooks() = {};
        TextCommandTest::TearDown();
    }
    static QString Fixture(const QString& Name) {
        return QDir(QStringLiteral(CORVEL_TEST_DATA)).absoluteFilePath(Name);
    }
    void UseProject(const QString& Root, const QStringList& Libraries = {}) {
        TCodeIndexProject project;
        project.Name = QStringLiteral("site");
        project.RootFolder = Root;
        project.LibraryPaths = Libraries;
        SetCurrentProjectSource(std::make_shared<TFixedProjectSource>(project));
    }
    QStringList Connected;
    QStringList Opened;
};

TEST(CaseRules, ToggleCyclesAndCapitalizeKeepsTheBlanks) {
    QString word = QStringLiteral("word");
    QStringList seen;
    for (int i = 0; i < 4; ++i)
        seen << (word = ToggledCaseText(word));
    EXPECT_EQ(seen.join(u' '), QStringLiteral("Word WORD word Word"));
    EXPECT_EQ(ToggledCaseText(QStringLiteral("wOrD")), QStringLiteral("WORD"));
    EXPECT_EQ(ToggledCaseText(QStringLiteral("stra\u00dfe \u00e9t\u00e9")),
              QStringLiteral("Stra\u00dfe \u00c9t\u00e9"));
    // What a double click selects often ends with a blank: it stays.
    EXPECT_EQ(CapitalizedText(QStringLiteral(" hello wORLD-wide \r\n")),
              QStringLiteral(" Hello World-Wide \r\n"));
    EXPECT_EQ(CapitalizedText(QStringLiteral("one\r\ntwo")), QStringLiteral("One\r\nTwo"));
    EXPECT_EQ(CapitalizedText(QStringLiteral("   ")), QStringLiteral("   "));
}

TEST_F(TextCommands, CaseOfAStreamSelection) {
    const struct {
        const char* Command;
        const char* Document;
        const char* After;
    } cases[] = {
        {"ActUpperCaseText", "a «b c» d", "a «B C|» d"},
        {"ActLowerCaseText", "«A\nB»", "«a\nb|»"},
        {"ActCapitalize", "«the big  CAT »x", "«The Big  Cat |»x"},
        {"ActToggleCase", "«word»", "«Word|»"},
        {"ActToggleCase", "«Word»", "«WORD|»"},
        {"ActToggleCase", "«WORD»", "«word|»"},
        // nothing selected: nothing changes
        {"ActUpperCaseText", "a|b", "a|b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Document);
        TChildForm* f = OpenMarked(QStringLiteral("a.txt"), QString::fromUtf8(c.Document));
        Run(c.Command);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

// A column selection keeps its rectangle, and one undo takes the change back.
TEST_F(TextCommands, CaseOfAColumnSelection) {
    TChildForm* f =
        OpenMarked(QStringLiteral("a.txt"), QStringLiteral("abcdef\nghijkl\nmnopqr\n|"));
    TEasyEdit& e = *f->Editor();
    const QRect rect(QPoint(1, 0), QPoint(3, 1));
    e.SetCurrentPosition(QPoint(4, 1));
    e.SetSelection(rect, slBlock);
    ASSERT_EQ(e.SelType(), slBlock);
    const QString column = e.SelText();
    Run("ActUpperCaseText");
    EXPECT_EQ(e.Lines().Text(), QStringLiteral("aBCDef\r\ngHIJkl\r\nmnopqr\r\n"))
        << column.toStdString();
    EXPECT_EQ(e.SelType(), slBlock);
    EXPECT_EQ(e.SelRect(), rect);
    EXPECT_EQ(e.CurrentPosition(), QPoint(4, 1));
    e.Undo();
    EXPECT_EQ(e.Lines().Text(), QStringLiteral("abcdef\r\nghijkl\r\nmnopqr\r\n"));
    // Capitalize leaves a column selection alone; Toggle Case works on it (lower case becomes
    // capitalised).
    e.SetSelection(rect, slBlock);
    Run("ActCapitalize");
    EXPECT_EQ(e.Lines().Get(0), QStringLiteral("abcdef"));
    e.SetSelection(rect, slBlock);
    Run("ActToggleCase");
    EXPECT_EQ(e.Lines().Get(1), QStringLiteral("gHijkl"));
}

// Comments by the code at the caret, and by the document type for the "#" languages. Without a
// selection a line comment goes in at the caret; inside a comment the block comment goes.
TEST_F(TextCommands, CommentsByCodeAndDocumentType) {
    const struct {
        const char* Command;
        const char* Name;
        int DocType; // 0: the file's own
        const char* Document;
        const char* After;
    } cases[] = {
        {"ActLineComment", "a.txt", dtPython, "«x = 1»", "#x = 1|"},
        {"ActLineComment", "a.txt", dtPerl, "x|", "x# |"},
        {"ActLineComment", ".htaccess", 0, "«Options -Indexes»", "#Options -Indexes|"},
        {"ActLineComment", "a.js", 0, "«var a;»", "//var a;|"},
        {"ActLineComment", "a.js", 0, "var a;|", "var a;// |"},
        {"ActLineComment", "a.htm", 0, "<script>\n«var a;»\n</script>",
         "<script>\n//var a;|\n</script>"},
        {"ActLineComment", "a.php", 0, "<?php\n«echo 1;»\n?>", "<?php\n//echo 1;|\n?>"},
        // the HTML part of a page and a style sheet have no line comment
        {"ActLineComment", "a.htm", 0, "<p>«text»</p>", "<p>«|text»</p>"},
        {"ActLineComment", "a.css", 0, "a { «color: red;» }", "a { «|color: red;» }"},
        {"ActBlockComment", "a.htm", 0, "<p>«x»</p>", "<p><!--x-->|</p>"},
        {"ActBlockComment", "a.css", 0, "a { «color: red;» }", "a { /*color: red;*/| }"},
        {"ActBlockComment", "a.php", 0, "<?php\n«echo 1;»\n?>", "<?php\n/*echo 1;*/|\n?>"},
        {"ActBlockComment", "a.htm", 0, "<script>«f();»</script>", "<script>/*f();*/|</script>"},
        {"ActBlockComment", "a.htm", 0, "<p><!-- a |b --></p>", "<p> a b |</p>"},
        {"ActBlockComment", "a.css", 0, "a { /* c|d */ }", "a {  cd | }"},
        // no block comment of their own: a "#" line comment
        {"ActBlockComment", "a.txt", dtPython, "«x = 1»", "#x = 1|"},
        // plain text has none at all
        {"ActBlockComment", "a.txt", 0, "«x = 1»", "«|x = 1»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Name + " " + c.Document);
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        if (c.DocType)
            f->DocType = c.DocType;
        Run(c.Command);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

TEST(LinkedFileRules, FileNameUnderTheCaretInPhp) {
    const QString line = QStringLiteral("include(\"lib/db.php\"); require 'x.php';");
    const struct {
        int Index;
        const char* Name;
    } cases[] = {
        {12, "lib/db.php"}, // inside the quoted name: quotes and brackets delimit it
        {9, "lib/db.php"},  // its first character
        {19, "lib/db.php"}, // right after it: the character to the left counts
        {7, "include"},     // the bracket right of the caret: the word left of it
        {8, ""},            // between two delimiters
        {31, ""},
        {34, "x.php"},
        {100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameAtIndex(line, c.Index).toStdString(), c.Name) << c.Index;
}

// Find Declaration into an included file that is not open: the file opens, the caret goes to the
// declaration, and the call keeps a navigate-back mark.
TEST_F(TextCommands, FindDeclarationInAnIncludedFile) {
    const QString helpers = File(QStringLiteral("site/lib/helpers.php"),
                                 "<?php\n\n/** Says hello. */\nfunction say_hello($name) {\n"
                                 "    return \"Hello $name\";\n}\n");
    const QString page = File(QStringLiteral("site/index.php"),
                              "<?php\ninclude 'lib/helpers.php';\n\necho say_hello('you');\n");
    ASSERT_TRUE(OpenFile(page, false));
    TChildForm* f = ChildFormManager->ActiveChild();
    f->Editor()->SetCurrentPosition(QPoint(8, 3));
    Run("ActFindDeclaration");
    TChildForm* g = ChildFormManager->ActiveChild();
    ASSERT_NE(g, f);
    EXPECT_EQ(g->FName, helpers);
    EXPECT_EQ(g->Editor()->CurrentPosition(), QPoint(0, 3));
    int line = -1, ch = -1;
    f->Editor()->EditSource()->NavigateBack(true, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(8, 3));

    // Again from the page: the open window is used, no second one made.
    ChildFormManager->SetActiveChild(f);
    g->Editor()->SetCurrentPosition(QPoint(0, 0));
    Run("ActFindDeclaration");
    EXPECT_EQ(ChildFormManager->ActiveChild(), g);
    EXPECT_EQ(ChildFormManager->FormCount(), 2);
    EXPECT_EQ(g->Editor()->CurrentPosition(), QPoint(0, 3));

    // A declaration in the document itself; nothing found: nothing happens.
    TChildForm* own = OpenMarked(QStringLiteral("own.php"),
                                 QStringLiteral("<?php\n\nfunction own() {}\n\nown|();\nnone();"));
    Run("ActFindDeclaration");
    EXPECT_EQ(own->Editor()->CurrentPosition(), QPoint(0, 2));
    own->Editor()->SetCurrentPosition(QPoint(2, 5));
    Run("ActFindDeclaration");
    EXPECT_EQ(own->Editor()->CurrentPosition(), QPoint(2, 5));
}

// What Open Linked File hands to the desktop and what it opens as a document.
TEST_F(TextCommands, OpenLinkedFileInTags) {
    const QString site = Box.Path(QStringLiteral("docs/site/"));
    QDir().mkpath(site + QStringLiteral("img"));
    QFile::copy(Fixture(QStringLiteral("images/pic.png")), site + QStringLiteral("img/my pic.png"));
    File(QStringLiteral("site/run.sh"), "#!/bin/sh\necho hi\n");
    File(QStringLiteral("site/page2.htm"), "<p>two</p>\n");
    struct Case {
        const char* Document;
        QList<QMessageBox::StandardButton> Answers;
        QStringList Opened;    // by the desktop
        const char* Document2; // the document opened, empty for none
        const char* Asked;     // the start of the question or message, empty for none
    };
    const Case cases[] = {
        // an image: decoded, relative to the page, to the desktop without a question
        {"<img s|rc=\"img/my%20pic.png\">", {}, {site + QStringLiteral("img/my pic.png")}, "", ""},
        // an "image" that is a script: asked first; no keeps it closed
        {"<img s|rc=\"run.sh\">", {QMessageBox::No}, {}, "", "The link leads to"},
        {"<img s|rc=\"run.sh\">",
         {QMessageBox::Yes},
         {site + QStringLiteral("run.sh")},
         "",
         "The link leads to"},
        {"<img s|rc=\"missing.png\">", {}, {}, "", "File "},
        // web addresses at once; other addresses only when agreed
        {"<a hr|ef=\"https://example.org/x?a=1\">",
         {},
         {QStringLiteral("https://example.org/x?a=1")},
         "",
         ""},
        {"<a hr|ef=\"file:///etc/passwd.desktop\">",
         {QMessageBox::No},
         {},
         "",
         "The link leads to"},
        // a file as a document
        {"<a hr|ef=\"page2.htm\">", {}, {}, "page2.htm", ""},
        {"<link hr|ef=\"missing.css\">", {}, {}, "", "File "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Document);
        OpenMarked(QStringLiteral("site/index.htm"), QString::fromUtf8(c.Document));
        Opened.clear();
        Asked.clear();
        Answers = c.Answers;
        Run("ActOpenLinkedFile");
        EXPECT_EQ(Opened, c.Opened);
        EXPECT_EQ(Asked.isEmpty() ? std::string()
                                  : Asked[0].left(int(strlen(c.Asked))).toStdString(),
                  c.Asked);
        if (*c.Document2) {
            EXPECT_EQ(ChildFormManager->ActiveChild()->FName, site + QLatin1String(c.Document2));
        }
        CloseAll();
    }
}

TEST_F(TextCommands, OpenLinkedFileThroughTheProjectAndInPhp) {
    const QString lib = Box.Path(QStringLiteral("lib/"));
    File(QStringLiteral("site/inc/db.php"), "<?php\n");
    WriteFile(lib + QStringLiteral("shared.css"), "p {}\n");
    UseProject(Box.Path(QStringLiteral("docs/site/")), {lib});
    // Not beside the page, but in a library folder of the project.
    OpenMarked(QStringLiteral("site/pages/a.htm"), QStringLiteral("<link hr|ef=\"shared.css\">"));
    Run("ActOpenLinkedFile");
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName, lib + QStringLiteral("shared.css"));
    CloseAll();

    OpenMarked(QStringLiteral("site/index.php"),
               QStringLiteral("<?php\nrequire_once('inc/d|b.php');"));
    Run("ActOpenLinkedFile");
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName,
              Box.Path(QStringLiteral("docs/site/inc/db.php")));
    CloseAll();
    // From the project's root when it is not beside the page.
    OpenMarked(QStringLiteral("site/pages/b.php"),
               QStringLiteral("<?php\ninclude \"inc/db.p|hp\";"));
    Run("ActOpenLinkedFile");
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName,
              Box.Path(QStringLiteral("docs/site/inc/db.php")));
    CloseAll();
    Asked.clear();
    OpenMarked(QStringLiteral("site/c.php"), QStringLiteral("<?php\ninclude 'no|ne.php';"));
    Run("ActOpenLinkedFile");
    EXPECT_EQ(Asked, QStringList{QString(FileNotFound)
                                     .replace(QLatin1String("%s"),
                                              Box.Path(QStringLiteral("docs/site/none.php")))});
}

// The size of real images of each format goes into the tag.
TEST_F(TextCommands, UpdateImageSizeOnRealImages) {
    const QString site = Box.Path(QStringLiteral("docs/site/"));
    QDir().mkpath(site + QStringLiteral("img"));
    const struct {
        const char* File;
        int Width;
        int Height;
    } images[] = {{"pic.png", 7, 5}, {"pic.gif", 9, 4},        {"pic.jpg", 11, 3},
                  {"pic.bmp", 6, 8}, {"lossless.webp", 13, 2}, {"lossy.webp", 300, 200}};
    for (const auto& image : images) {
        SCOPED_TRACE(image.File);
        QFile::copy(Fixture(QStringLiteral("images/") + QLatin1String(image.File)),
                    site + QStringLiteral("img/") + QLatin1String(image.File));
        TChildForm* f = OpenMarked(QStringLiteral("site/index.htm"),
                                   QStringLiteral("<p>x <img alt=\"a\" s|rc=\"img/") +
                                       QLatin1String(image.File) + QStringLiteral("\"></p>"));
        Fake->Calls.clear();
        Run("ActUpdateImageSize");
        EXPECT_EQ(Calls(),
                  QStringLiteral("SetTagAttribute(width|%1|0)\nSetTagAttribute(height|%2|0)")
                      .arg(image.Width)
                      .arg(image.Height)
                      .toStdString());
        EXPECT_EQ(f->Editor()->SelStart(), 5);
        CloseAll();
    }
    // A leading "/" counts from the project's root; without a project from the page's folder.
    QFile::copy(Fixture(QStringLiteral("images/pic.png")),
                Box.Path(QStringLiteral("root/pic.png")));
    QDir().mkpath(Box.Path(QStringLiteral("root")));
    QFile::copy(Fixture(QStringLiteral("images/pic.png")),
                Box.Path(QStringLiteral("root/pic.png")));
    OpenMarked(QStringLiteral("site/index.htm"), QStringLiteral("<img s|rc=\"/pic.png\">"));
    Fake->Calls.clear();
    Asked.clear();
    Run("ActUpdateImageSize");
    EXPECT_EQ(Asked, QStringList{strImageCalcSize});
    UseProject(Box.Path(QStringLiteral("root/")));
    Run("ActUpdateImageSize");
    EXPECT_EQ(Calls(), "SetTagAttribute(width|7|0)\nSetTagAttribute(height|5|0)");
    // Not an image tag: nothing at all.
    OpenMarked(QStringLiteral("site/index.htm"), QStringLiteral("<a h|ref=\"pic.png\">"));
    Fake->Calls.clear();
    Asked.clear();
    Run("ActUpdateImageSize");
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Fake->Calls.isEmpty());
}

TEST_F(TextCommands, SmartPasteReplacesTheWordAtTheCaret) {
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    TChildForm* f = OpenMarked(QStringLiteral("a.txt"), QStringLiteral("one wo|rd two"));
    Run("ActSmartPaste");
    EXPECT_EQ(f->Editor()->Lines().Get(0), QStringLiteral("one other two"));
    // A selection is replaced as it is.
    LoadMarked(*f->Editor(), QStringLiteral("«one» word"));
    Run("ActSmartPaste");
    EXPECT_EQ(f->Editor()->Lines().Get(0), QStringLiteral("other word"));
}

TEST_F(TextCommands, HelpForTheItemAtTheCaret) {
    ASSERT_TRUE(ViewCommandHooks().OnHelpForCurrentItem);
    AppSettings.PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    const struct {
        const char* Name;
        const char* Document;
        const char* Opened;
    } cases[] = {
        {"a.htm", "<blo|ckquote>",
         "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/blockquote"},
        {"a.css", "p { marg|in: 0 }", "https://developer.mozilla.org/en-US/docs/Web/CSS/margin"},
        // a script's name with the object it is read from; a name of the page's own is searched
        {"a.js", "x = Math.fl|oor(y);",
         "https://developer.mozilla.org/en-US/docs/Web/JavaScript/Reference/Global_Objects/Math/"
         "floor"},
        {"a.js", "x = myHel|per(y);", "https://developer.mozilla.org/en-US/search?q=myHelper"},
        {"a.js", "x = 1; | ", ""},
        // a class of the shipped class list
        {"a.php", "<?php new ArrayOb|ject();",
         "https://www.php.net/manual/en/class.arrayobject.php"},
        // The function's own page, named in the shipped function list.
        {"a.php", "<?php str_re|place();",
         "https://www.php.net/manual/en/function.str-replace.php"},
        {"a.txt", "wo|rd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Opened.clear();
        ViewCommandHooks().OnHelpForCurrentItem();
        EXPECT_EQ(Opened.join(u' ').toStdString(), c.Opened);
        CloseAll();
    }
}

} // namespace
