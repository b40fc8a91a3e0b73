// The document window: its type and highlighter, the editor settings it applies, the reduced
// highlighting of a second view, focus, scaling and which window a file name finds.
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"

#include <QAction>
#include <QFile>
#include <QTabBar>

namespace {
using DocumentWindow = DocumentTest;

// Finds the name by comparing parser pointers, so it only recognises the highlighters that Data
// hands out. With no parser attached, or one that Data doesn't own, the result is a null string,
// which matches no expected name.
QString ParserName(TChildForm* F, TDataMain& Data) {
    for (const char* n : TDataMain::HighlighterNames())
        if (F->Editor()->Parser() &&
            F->Editor()->Parser() == Data.ParserByName(QString::fromLatin1(n)))
            return QString::fromLatin1(n);
    return QString();
}

// Each row opens a window by name alone and checks what the window derived from it: the type
// number, the attached parser and the token classes that are spell-checked. An empty Spell list
// means that nothing in that type is spell-checked.
TEST_F(DocumentWindow, TypeHighlighterAndTokenLists) {
    const struct {
        const char* Name;
        int Type;
        const char* Parser;
        QStringList Spell;
    } cases[] = {
        {"/w/a.php",
         9,
         "PHPParser",
         {"tnone", "tcomment", "tphpcomment", "tphpstring", "tcsscomment", "tcssstring",
          "tjsstring", "tjscomment"}},
        {"/w/a.css", 3, "CSSParser", {"tcsscomment"}},
        {"/w/a.js", 4, "JSParser", {}},
        {"/w/a.sql", 11, "SqlParser", {}},
        {"/w/a.md",
         23,
         "MarkdownParser",
         {"tnone", "theader", "tbold", "titalic", "tbolitalic", "tstrikethrough"}},
        {"/w/a.txt", 7, "TxtParser", {"tnone"}},
        // A file of the browser cache is a web page whatever its name says.
        {"/tmp/Content.ie5/X1/page[1].php", 1, "HTMLParser", {"tnone", "tcomment"}},
    };
    for (const auto& c : cases) {
        TChildForm* f = Open(QString::fromLatin1(c.Name));
        EXPECT_EQ(f->DocType, c.Type) << c.Name;
        EXPECT_EQ(ParserName(f, *Data), QString::fromLatin1(c.Parser)) << c.Name;
        EXPECT_EQ(f->EditSource()->SpellTokens(), c.Spell) << c.Name;
        EXPECT_TRUE(f->NeedActivate);
    }
    // An Apache configuration keeps the token lists it had.
    TChildForm* f = Open(QStringLiteral("/w/a.php"));
    // Changing FName does nothing to the type by itself; InitDocType works it out again from the
    // new name. The window opened as PHP, so it starts with that type's lists.
    f->FName = QStringLiteral("/w/.htaccess");
    f->InitDocType(true);
    EXPECT_EQ(f->DocType, 18);
    EXPECT_EQ(ParserName(f, *Data), QStringLiteral("ApacheParser"));
    // Eight is the length of the PHP row's Spell list above, so the lists survived the switch to
    // another parser.
    EXPECT_EQ(f->EditSource()->SpellTokens().size(), 8);
    EXPECT_TRUE(f->EditSource()->StringTokens().contains(QStringLiteral("tphpstring")));
}

// The type is still worked out with highlighting off, here 9 for PHP. Only the parser and the
// token lists that come with it stay away.
TEST_F(DocumentWindow, HighlightingOffAttachesNothing) {
    AppSettings.HighlightSyntax = false;
    TChildForm* f = Open(QStringLiteral("/w/a.php"));
    EXPECT_EQ(f->DocType, 9);
    EXPECT_EQ(f->Editor()->Parser(), nullptr);
    EXPECT_TRUE(f->EditSource()->SpellTokens().isEmpty());
}

// Re-highlighting a huge text is left out when its type stays; a new type re-attaches.
TEST_F(DocumentWindow, HugeTextKeepsItsHighlighterUnlessTheTypeChanges) {
    TChildForm* f = Open(QStringLiteral("/w/a.php"));
    f->Editor()->Lines().SetText(QString(2000000, u'x'));
    // The plain text parser serves as a marker. The name still says PHP, so if InitDocType
    // attached a highlighter again, PHPParser would replace it.
    f->EditSource()->SetParser(Data->ParserByName(QStringLiteral("TxtParser")));
    f->InitDocType(true);
    EXPECT_EQ(ParserName(f, *Data), QStringLiteral("TxtParser"));
    // The text still has 2,000,000 characters; only the type differs now, going from 9 to 3, and
    // that is enough to attach the new highlighter.
    f->FName = QStringLiteral("/w/a.css");
    f->InitDocType(true);
    EXPECT_EQ(ParserName(f, *Data), QStringLiteral("CSSParser"));
}

// XML offers the plain preview but neither split preview. Moving the same window to an HTML name
// brings both split tabs in, and the code editor stays the current tab.
TEST_F(DocumentWindow, PreviewTabsFollowTheType) {
    TChildForm* f = Open(QStringLiteral("/w/a.xml"), QStringLiteral("<a/>"));
    QTabBar* tabs = f->TabSet();
    EXPECT_TRUE(tabs->isTabVisible(tabPreview));
    EXPECT_FALSE(tabs->isTabVisible(tabHSplitPreview));
    EXPECT_FALSE(tabs->isTabVisible(tabVSplitPreview));
    f->FName = QStringLiteral("/w/a.html");
    f->InitDocType(false);
    EXPECT_TRUE(tabs->isTabVisible(tabHSplitPreview));
    EXPECT_TRUE(tabs->isTabVisible(tabVSplitPreview));
    EXPECT_EQ(tabs->currentIndex(), tabCodeEditor);
}

TEST_F(DocumentWindow, EditorSettingsAndColours) {
    // The settings are written before Open because the window applies them while it is being set
    // up. Later changes reach the editor through RefreshEditor.
    AppSettings.WordWrap = true;
    AppSettings.TabSize = 3;
    AppSettings.Margin = 100;
    GeneralColors.GutterColor = ColorNone;
    TChildForm* f = Open(QStringLiteral("/w/a.php"));
    TEasyEdit* e = f->Editor();
    EXPECT_TRUE(e->WordWrap());
    EXPECT_EQ(f->EditSource()->TabStops(), QStringLiteral("3"));
    EXPECT_EQ(e->Margin().Position(), 100);
    // With no gutter colour chosen, background and brush fall back to two different system
    // colours. A real colour, set below, goes to both the background and the pen.
    EXPECT_EQ(e->Gutter().BackColor(), EasyColorWindow);
    EXPECT_EQ(e->Gutter().Brush().Color, EasyColorBtnFace);
    GeneralColors.GutterColor = 0x00112233;
    f->RefreshEditor(false);
    EXPECT_EQ(e->Gutter().BackColor(), TEasyColor(0x00112233));
    EXPECT_EQ(e->Gutter().Pen().Color, TEasyColor(0x00112233));
    GeneralColors = TGeneralColors();
    // A line beyond a million characters keeps word wrap off.
    f->HugeDisableWordWrap = true;
    // AppSettings.WordWrap is still true here, so the window's own flag has to win over the global
    // setting.
    f->RefreshEditor(false);
    EXPECT_FALSE(e->WordWrap());
    // The block-select command switches the editor to block selection.
    QAction blockSelect;
    blockSelect.setCheckable(true);
    blockSelect.setChecked(true);
    RegisterDocumentAction(QStringLiteral("ActBlockSelect"), &blockSelect);
    f->RefreshEditor(false);
    EXPECT_EQ(e->BlockSelMode(), bsBlock);
    // The registered action is a local variable, so the registration is dropped before the action
    // is destroyed at the end of the test.
    ClearDocumentActions();
}

// Only the active view of a shared document highlights brackets, block words and the line.
TEST_F(DocumentWindow, SecondViewHighlightsOnlyWhenActive) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    // The duplicate becomes the active view at once, so the reduced highlighting moves to the
    // first window without any call on it.
    TChildForm* b = DuplicateActiveDocument(0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->TemporarilyDisableDynamicHighlighting);
    EXPECT_FALSE(b->TemporarilyDisableDynamicHighlighting);
    EXPECT_FALSE(a->Editor()->Options().Contains(eoHighlightBrackets));
    EXPECT_TRUE(b->Editor()->Options().Contains(eoHighlightBrackets));
    a->FormActivate();
    EXPECT_FALSE(a->TemporarilyDisableDynamicHighlighting);
    EXPECT_TRUE(b->TemporarilyDisableDynamicHighlighting);
    EXPECT_TRUE(a->Editor()->Options().Contains(eoHighlightBrackets));
    EXPECT_TRUE(a->Editor()->LineDivider().Options().Contains(ldHighlightCurrentLine));
    EXPECT_FALSE(b->Editor()->LineDivider().Options().Contains(ldHighlightCurrentLine));
}

TEST_F(DocumentWindow, ScaleOnlyUpAndFocusLock) {
    TChildForm* f = Open(QStringLiteral("/w/a.php"));
    // The order matters: 144 comes first, so the lower 120 must leave PreviousPPI where it was.
    f->ScaleForPPI(144);
    f->ScaleForPPI(120);
    EXPECT_EQ(f->PreviousPPI(), 144);
    EXPECT_EQ(f->FileBoxExtraWidth, 240);
    // The lock is a counter, so each increment needs its decrement. Once it is back down, the
    // window's own flag is tried separately.
    ++EditorFocusLock;
    EXPECT_FALSE(f->NeedFocusToEditor());
    --EditorFocusLock;
    f->BlockEditorAutoFocus = true;
    EXPECT_FALSE(f->NeedFocusToEditor());
}

// One file opened by two names is one document; names that differ in letter case are two
// files here.
TEST_F(DocumentWindow, FindsTheWindowOfAFileByWhatTheNameReaches) {
    const QString readme = File(QStringLiteral("Readme.md"), "a");
    const QString upper = File(QStringLiteral("README.md"), "b");
    const QString page = File(QStringLiteral("page.php"));
    const QString link = Box.Path(QStringLiteral("docs/link.php"));
    ASSERT_TRUE(QFile::link(page, link));
    TChildForm* r = Open(readme);
    TChildForm* p = Open(page);
    EXPECT_EQ(FindDocumentByFileName(readme), r);
    // This file exists but was never opened. A search that ignored letter case would wrongly
    // return the Readme.md window.
    EXPECT_EQ(FindDocumentByFileName(upper), nullptr);
    EXPECT_EQ(FindDocumentByFileName(link), p);
    EXPECT_EQ(FindDocumentByFileName(Box.Path(QStringLiteral("docs/../docs/page.php"))), p);
    // Blanks and line breaks around a name are ignored, and the link is still followed to the page
    // it points to.
    EXPECT_TRUE(IsFileOpen(QStringLiteral("  ") + link + QStringLiteral("\n")));
    EXPECT_EQ(GetActiveFileName(), page);
    EXPECT_EQ(GetActiveDocType(), 9);
    EXPECT_EQ(GetOpenFileNames(), QStringList({readme, page}));
}

// The commands follow the active document as it changes.
TEST_F(DocumentWindow, ActivationWritesTheCommandStates) {
    QAction find, table;
    // Both actions are registered before the first window opens, so that its activation can write
    // to them. A QAction starts out enabled, so finding it disabled below proves that a state was
    // written.
    RegisterDocumentAction(QStringLiteral("ActFind"), &find);
    RegisterDocumentAction(QStringLiteral("ActHTMLTable"), &table);
    TChildForm* text = Open(QStringLiteral("/w/a.txt"), QStringLiteral("x"));
    EXPECT_FALSE(find.isEnabled());
    EXPECT_FALSE(table.isEnabled());
    TChildForm* page = Open(QStringLiteral("/w/b.html"), QStringLiteral("<p>hello</p>\n"));
    EXPECT_TRUE(find.isEnabled());
    EXPECT_TRUE(table.isEnabled());
    text->FormActivate();
    EXPECT_FALSE(find.isEnabled());
    page->FormActivate();
    EXPECT_TRUE(find.isEnabled());
    ClearDocumentActions();
}

TEST_F(DocumentWindow, UntitledCaptionsCountUpAndTempFilesGo) {
    TChildForm* a =
        CreateDocumentWindow(QStringLiteral("*.php"), QString(), QString(), nullptr, false, false);
    TChildForm* b =
        CreateDocumentWindow(QStringLiteral("*.css"), QString(), QString(), nullptr, true, false);
    // "Untitled" has 8 characters, so the digits run from index 8 to the dot: in "Untitled12.php"
    // the dot is at 10 and 2 characters are taken. The number is read, not assumed, and the next
    // window must get n + 1 although its extension differs.
    const int n = a->Caption().mid(8, a->Caption().indexOf(u'.') - 8).toInt();
    EXPECT_EQ(a->Caption(), QStringLiteral("Untitled%1.php").arg(n));
    EXPECT_EQ(b->Caption(), QStringLiteral("Untitled%1.css").arg(n + 1));
    EXPECT_TRUE(b->Editor()->Modified());
    EXPECT_TRUE(b->FlagIsDirty);
    // The star for unsaved changes appears only in the dock panel's caption; the window's own
    // caption stays without it.
    EXPECT_EQ(b->DockPanel()->Caption(), b->Caption() + QStringLiteral(" *"));
    const QString temp = File(QStringLiteral("preview~.htm"), "x");
    a->TempFiles << temp;
    a->CloseForm();
    Settle();
    EXPECT_FALSE(QFile::exists(temp));
}
} // namespace

namespace {
// The editor taking the focus makes its window the active document.
TEST_F(DocumentTest, FocusInAnEditorActivatesItsDocument) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    // Docking b to the right puts the editors side by side. A widget that isn't visible would not
    // receive the focus until it is shown.
    Site()->UndockPanel(b->DockPanel());
    Site()->DockPanel(b->DockPanel(), Site()->SpaceZone(), dsRight);
    // Makes b active first, so that a can only become active through the focus change below.
    b->FormActivate();
    ASSERT_EQ(ChildFormManager->ActiveChild(), b);
    // Qt gives keyboard focus to a widget only in the active window, so the window is activated
    // before setFocus, and pending events are processed before the result is checked.
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    a->Editor()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ChildFormManager->ActiveChild(), a);
}
} // namespace
