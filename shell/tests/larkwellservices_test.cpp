// The main window's services: what each does with and without a document, the questions a
// preview asks, the address it opens, projects, the debugger listener, the parser copies, the
// view tabs and the completion of a save to a site.
#include "shell/larkwellservices.h"

#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "platform/docksite.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/tests/shelltesting.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// For plain texts; those with other characters, such as the é further down, are written with
// QStringLiteral, as Latin-1 would take the bytes of a UTF-8 source one by one.
QString L1(const char* Text) {
    return QString::fromLatin1(Text);
}

class Services : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        Window = std::make_unique<TLarkwell>();
        // Nothing reaches the desktop: the opener notes the address and reports success. Local
        // files are noted as plain paths, so the tests can compare them with file names.
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << (Url.isLocalFile() ? Url.toLocalFile() : Url.toString());
            return true;
        });
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages << Text; });
    }
    // Both handlers hold this fixture and are taken back first. The window is destroyed here and
    // not left to the members' own order: it is declared before Editor, DocumentName and the
    // lists, so it would outlive them, and its hooks refer to them.
    void TearDown() override {
        SetDesktopUrlOpener(nullptr);
        SetErrorMessageHandler(nullptr);
        Window.reset();
    }
    // One document as the window's hooks report it.
    void SetDocument(const QString& Name, int DocType) {
        // The hooks read the name each time they are called, so a test can change DocumentName
        // later, as a save under a new name does, and the window sees it at once. The type is
        // copied and stays as given. An empty name means no document: no names, index -1 and no
        // editor.
        DocumentName = Name;
        Window->OnDocumentNames = [this] {
            return DocumentName.isEmpty() ? QStringList() : QStringList{DocumentName};
        };
        Window->OnActiveDocumentIndex = [this] { return DocumentName.isEmpty() ? -1 : 0; };
        Window->OnActiveDocType = [DocType] { return DocType; };
        Window->OnGetEditor = [this] { return DocumentName.isEmpty() ? nullptr : &Editor; };
    }

    TShellSandbox Box;
    std::unique_ptr<TLarkwell> Window;
    TCustomEasyEdit Editor;
    QString DocumentName;
    QStringList Opened;
    QStringList Messages;
};

// ---- Counters and views -------------------------------------------------------------------------

TEST_F(Services, NavigateBackCounterCountsFromOne) {
    // The counter is raised first and then returned, so a new window gives 1 and not 0.
    EXPECT_EQ(Window->GetNavBackItemCounter(), 1);
    EXPECT_EQ(Window->GetNavBackItemCounter(), 2);
    EXPECT_EQ(Window->GetNavBackItemCounter(), 3);
}

TEST_F(Services, CodeViewsGoRoundTheEndsAndPassOverViewsThatCannotBeChosen) {
    QWidget document;
    auto* tabs = new QTabBar(&document);
    // The window is handed only the document below, so it has to find the tab bar among the
    // document's children; the object name is what marks it.
    tabs->setObjectName(L1("TabSet"));
    for (const char* t : {"Code", "Preview", "H-Split", "V-Split"})
        tabs->addTab(L1(t));
    // The ends join: next from 3 gives 0, previous from 0 gives 3. A disabled or hidden tab is
    // passed over in the direction of travel, so next from 0 with 1 disabled gives 2. With nothing
    // else to choose the search must end after one round, back at 0.
    const struct {
        int Current;
        bool Next;
        int Disabled; // -1 none, 4 every tab but the first
        int Hidden;   // -1 none
        int Expected;
    } cases[] = {
        {3, true, -1, -1, 0}, {0, false, -1, -1, 3}, {1, true, -1, -1, 2}, {2, false, -1, -1, 1},
        {0, true, 1, -1, 2},  {0, false, -1, 3, 2},  {0, true, 4, -1, 0},  {0, false, 4, -1, 0},
    };
    Window->ActiveChildOfForm = &document;
    for (const auto& c : cases) {
        for (int i = 0; i < tabs->count(); ++i) {
            // 4 is no tab's index here, so it can stand for "all but the first".
            tabs->setTabEnabled(i, c.Disabled == 4 ? i == 0 : i != c.Disabled);
            tabs->setTabVisible(i, i != c.Hidden);
        }
        // Set after the tabs are enabled and shown, because QTabBar moves its current index by
        // itself when the current tab is disabled or hidden.
        tabs->setCurrentIndex(c.Current);
        c.Next ? Window->NextCodeView() : Window->PreviousCodeView();
        EXPECT_EQ(tabs->currentIndex(), c.Expected) << c.Current << c.Next << c.Disabled;
    }
    // Hidden view tabs, or no document: nothing moves.
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabEnabled(i, true);
    tabs->setCurrentIndex(1);
    // The document is never shown in this test, so the bar was not visible on screen in the cases
    // above either, and they moved. What counts is that the bar itself was hidden.
    tabs->hide();
    Window->NextCodeView();
    EXPECT_EQ(tabs->currentIndex(), 1);
    tabs->show();
    Window->ActiveChildOfForm = nullptr;
    Window->PreviousCodeView();
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(Services, EditorFocusBringsTheDocumentsTabForward) {
    // Two documents in one tab group, the second in front.
    auto* first = new TDockPanel;
    auto* second = new TDockPanel;
    auto* document = new QWidget;
    auto* editor = new TCustomEasyEdit(document);
    first->SetClient(document);
    second->SetClient(new QWidget);
    // The panel docked last is the selected tab, so the one with the editor starts at the back.
    Window->DockSite()->DockPanel(first, nullptr, dsClient);
    Window->DockSite()->DockPanel(second, nullptr, dsClient);
    ASSERT_TRUE(second->IsSelectedTab());
    Window->ActiveChildOfForm = document;
    Window->OnGetEditor = [editor] { return editor; };
    int caretReturns = 0;
    Window->OnStartCaretReturn = [&] { ++caretReturns; };

    // Not on screen: nothing moves.
    Window->SetEditorFocus();
    // The window has not been shown yet; the same call after show() does bring the tab forward.
    EXPECT_TRUE(second->IsSelectedTab());
    Window->show();
    Window->SetEditorFocus();
    EXPECT_TRUE(first->IsSelectedTab());
    // Asks for the window's own focus widget, which is known even when the window is not the
    // active one on the desktop.
    EXPECT_EQ(Window->focusWidget(), editor);
    EXPECT_EQ(caretReturns, 0);
    // Without an active document nothing happens either.
    Window->ActiveChildOfForm = nullptr;
    // Puts the other tab in front again, so that a call which wrongly did something would be seen.
    second->ShowPanel();
    Window->SetEditorFocus();
    EXPECT_TRUE(second->IsSelectedTab());
}

TEST_F(Services, TheInsertIndicatorFollowsTheOverwriteModeOnlyWithAnEditor) {
    QLabel* indicator = Window->StatusBar()->StatusPanelModified();
    // The overwrite mode is static, shared by all editors of the process, so it is put back at the
    // end for the tests that follow.
    const bool was = TCustomEasyEdit::Overwrite();
    TCustomEasyEdit::SetOverwrite(true);
    SetDocument(QString(), dtDefault);
    Window->RefreshKeyboard();
    // Without an editor the property must not be set at all, although the mode is on: an invalid
    // value differs from a stored false.
    EXPECT_FALSE(indicator->property("overwrite").isValid());
    SetDocument(L1("/a.php"), dtPHP);
    Window->RefreshKeyboard();
    EXPECT_TRUE(indicator->property("overwrite").toBool());
    TCustomEasyEdit::SetOverwrite(was);
}

// ---- Previews -----------------------------------------------------------------------------------

TEST_F(Services, FolderMappingsGiveThePreviewAddress) {
    const QStringList mappings = {L1("/var/www/html/=http://localhost/"),
                                  L1("/var/www/html/shop/=http://shop.test/"),
                                  L1("FTP::site\\www\\=http://site.example/")};
    // In a remote name "|" parts the folder from the file. It and the backslashes become slashes,
    // so "sub|i.htm" gives "sub/i.htm", while a "|" right after the mapped folder adds no second
    // slash. A path that fits no line comes back unchanged.
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"/var/www/html/a/b.php", "http://localhost/a/b.php"},
        // The last matching line wins.
        {"/var/www/html/shop/x.php", "http://shop.test/x.php"},
        // Local paths keep their letter case; remote names do not.
        {"/VAR/www/html/a.php", "/VAR/www/html/a.php"},
        {"ftp::SITE\\www\\|d/i.htm", "http://site.example/d/i.htm"},
        {"FTP::site\\www\\sub|i.htm", "http://site.example/sub/i.htm"},
        {"/home/u/a.php", "/home/u/a.php"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyFolderMappings(L1(c.Path), mappings), L1(c.Expected)) << c.Path;
}

TEST_F(Services, PreviewAsksForSavesAndOpensWhatItShould) {
    // aNone marks the cases that must not ask. Should one ask all the same, the hook answers no
    // and the list of questions shows it.
    enum TAnswer { aNone, aYes, aNo };
    const QString page = Box.Path(L1("site/page.htm"));
    const QString script = Box.Path(L1("site/page.php"));
    const QString preview = ProgramFolder() + L1("preview.htm");
    const QString copy = Box.Path(L1("site/page~.htm"));
    // The first fields set up the document and the answers. The last four lists are what must
    // happen: questions asked, saves made, programs started and addresses opened.
    struct Case {
        const char* Name;
        QString Document; // "*..." untitled, empty for none
        int DocType;
        bool Modified;
        bool NoSavePrev;
        TAnswer Answer;  // to the question, when one is asked
        QString SavedAs; // the name a save gives, empty: the save fails
        QString Program;
        QStringList Questions, Saves, Started, Opened;
    };
    const QString needSave = L1("You must save");
    const QString changed = L1("Document has changed");
    // An untitled document has no file to show, so refusing the save ends the preview. A modified
    // one has: refusing there still opens the file as it was last saved.
    const Case cases[] = {
        {"untitled, cancelled",
         L1("*Untitled1"),
         dtHTML,
         true,
         false,
         aNo,
         page,
         {},
         {needSave},
         {},
         {},
         {}},
        {"untitled, saved",
         L1("*Untitled1"),
         dtHTML,
         true,
         false,
         aYes,
         page,
         {},
         {needSave},
         {L1("save")},
         {},
         {page}},
        {"untitled, still untitled after the save",
         L1("*Untitled1"),
         dtHTML,
         true,
         false,
         aYes,
         {},
         {},
         {needSave},
         {L1("save")},
         {},
         {}},
        {"modified, saved",
         page,
         dtHTML,
         true,
         false,
         aYes,
         page,
         {},
         {changed},
         {L1("save")},
         {},
         {page}},
        {"modified, not saved",
         page,
         dtHTML,
         true,
         false,
         aNo,
         page,
         {},
         {changed},
         {},
         {},
         {page}},
        {"unchanged", page, dtHTML, false, false, aNone, page, {}, {}, {}, {}, {page}},
        {"the preview copy", page, dtHTML, true, true, aNone, page, {}, {}, {}, {}, {copy}},
        {"a PHP page without the web server",
         script,
         dtPHP,
         false,
         false,
         aNone,
         script,
         {},
         {},
         {},
         {},
         {preview}},
        {"in a program",
         page,
         dtHTML,
         false,
         false,
         aNone,
         page,
         L1("browser"),
         {},
         {},
         {L1("browser|") + page},
         {}},
        {"no document, a program",
         {},
         dtDefault,
         false,
         false,
         aNone,
         {},
         L1("browser"),
         {},
         {},
         {L1("browser|")},
         {}},
        {"no document, no program", {}, dtDefault, false, false, aNone, {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // With this setting a modified page is previewed without a question: its text goes to a
        // copy through OnUpdatePreviewFile, and the copy is opened in place of the page.
        AppSettings.NoSavePrev = c.NoSavePrev;
        // Keeps the server out of it, so the PHP page has nothing to run it and gets the notice
        // page.
        AppSettings.UseWebServer = false;
        SetDocument(c.Document, c.DocType);
        Editor.SetModified(c.Modified);
        QStringList questions, saves, started;
        Opened.clear();
        Window->OnAskUser = [&](const QString& Text, bool) {
            // Cut down to the known beginning, so the rest of the wording is free to change.
            questions << Text.left(Text.startsWith(needSave) ? needSave.size() : changed.size());
            return c.Answer == aYes;
        };
        // Acts as the save dialog would. With an empty SavedAs the name stays "*Untitled1", and
        // the window has to look at it again after the save and give up the preview.
        Window->OnSaveActiveDocument = [&] {
            saves << L1("save");
            DocumentName = c.SavedAs.isEmpty() ? DocumentName : c.SavedAs;
        };
        Window->OnUpdatePreviewFile = [&] { return copy; };
        Window->OnStartProgram = [&](const QString& Program, const QStringList& Arguments) {
            // The name is one argument, never joined into a command line.
            started << Program + u'|' + Arguments.join(u'|');
            return true;
        };
        Window->ExecFilePreview(c.Program);
        EXPECT_EQ(questions, c.Questions);
        EXPECT_EQ(saves, c.Saves);
        EXPECT_EQ(started, c.Started);
        EXPECT_EQ(Opened, c.Opened);
    }
    // A launcher takes the name in place of the program.
    SetDocument(page, dtHTML);
    Editor.SetModified(false);
    QString launched;
    Window->ExecFilePreview(L1("browser"), [&](const QString& Name) { launched = Name; });
    EXPECT_EQ(launched, page);
}

TEST_F(Services, ServerPagesPreviewThroughTheWebServerOrTheNotice) {
    // One of the two files lies under the mapped folder and the other does not, so each case can
    // pick whether the mapping applies.
    Environment().FolderMappings = {Box.Path(L1("www/")) + L1("=http://localhost/")};
    const QString mapped = Box.Path(L1("www/a.php"));
    const QString other = Box.Path(L1("src/a.php"));
    const QString notice = ProgramFolder() + L1("preview.htm");
    // Ensures counts how often the server is asked for. A PHP or eRuby page asks once if the
    // setting allows it, even where the mapping then supplies the address; an HTML page never
    // does. A missing php-cgi holds back the PHP pages, while eRuby still goes through the server.
    const struct {
        int DocType;
        bool UseMappings, UseWebServer, ServerRuns, PhpFound;
        QString Path, Expected;
        int Ensures;
    } cases[] = {
        {dtPHP, true, false, false, true, mapped, L1("http://localhost/a.php"), 0},
        {dtPHP, false, false, false, true, mapped, notice, 0},
        {dtPHP, true, true, true, true, other, L1("server:") + other, 1},
        // Without php-cgi the server could only answer with an error page.
        {dtPHP, true, true, true, false, other, notice, 1},
        // A mapped address is another server's: it needs no php-cgi here.
        {dtPHP, true, true, true, false, mapped, L1("http://localhost/a.php"), 1},
        {dtERuby, true, true, false, true, other, notice, 1},
        {dtERuby, true, true, true, false, other, L1("server:") + other, 1},
        // Other documents keep their file; the mapping still applies.
        {dtHTML, true, true, true, false, other, other, 0},
        {dtHTML, true, true, true, true, mapped, L1("http://localhost/a.php"), 0},
    };
    for (const auto& c : cases) {
        AppSettings.UseMappings = c.UseMappings;
        AppSettings.UseWebServer = c.UseWebServer;
        SetDocument(c.Path, c.DocType);
        int ensures = 0;
        // The preview must ask for the server to be started, not just whether it runs.
        Window->OnEnsureWebServer = [&](bool Start) {
            EXPECT_TRUE(Start);
            ++ensures;
            return c.ServerRuns;
        };
        Window->OnGetWebServerUrl = [](const QString& File) { return L1("server:") + File; };
        Window->OnWebServerRunsPhp = [&] { return c.PhpFound; };
        // The call changes its argument in place: a file name goes in, and what is to be opened
        // comes out.
        QString path = c.Path;
        Window->PrepareWebserverIfNeeded(path);
        EXPECT_EQ(path, c.Expected) << c.DocType << c.UseMappings << c.UseWebServer << c.PhpFound;
        EXPECT_EQ(ensures, c.Ensures);
    }
    Window->OnWebServerRunsPhp = nullptr;
}

// ---- Projects -----------------------------------------------------------------------------------

TEST_F(Services, SwitchingProjects) {
    QStringList events;
    Window->OnPluginSignal = [&](const QString& Signal, const QVariant&) { events << Signal; };
    Window->OnResetProjectItemCache = [&] { events << L1("reset"); };
    Window->OnFileExplorerChecked = [] { return true; };
    Window->OnFileExplorerRememberFolder = [&] { events << L1("remember"); };
    Window->OnFileExplorerActivateProject = [&](const QString& Name) {
        events << L1("explorer:") + Name;
    };
    // Reports the project's root and its folder for assets, and whether it could be loaded. "web"
    // names an assets folder of its own. "site" names none, and its root is used instead, as seen
    // further down.
    Window->OnSetCurrentProject = [&](const QString& Name, QString& Root, QString& Browse) {
        events << L1("current:") + Name;
        Root = L1("/p/") + Name;
        Browse = Name == u"web" ? L1("/p/web/img") : QString();
        return Name != u"gone";
    };
    QComboBox* list = Window->cbxProjects();
    list->addItems({L1("site"), L1("web")});
    QLabel* pane = Window->StatusPanelProject();

    Window->SwitchProject(L1("web"));
    // The order matters: the explorer's folder is remembered before the new project becomes
    // current, and the explorer moves on only after that. The signal after the change comes last,
    // when everything is in place.
    EXPECT_EQ(events,
              (QStringList{L1("project_before_select"), L1("reset"), L1("remember"),
                           L1("current:web"), L1("explorer:web"), L1("project_after_select")}));
    EXPECT_EQ(pane->text(), L1("web"));
    EXPECT_EQ(list->currentText(), L1("web"));
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, L1("/p/web/img"));
    EXPECT_EQ(AppSettings.SelectedProject, L1("web"));

    // No project: only the signal before; none is made current (the code index and the commands
    // that work on a project hear of it), and nothing stays selected.
    events.clear();
    Window->SwitchProject(QString());
    EXPECT_EQ(events, (QStringList{L1("project_before_select"), L1("reset"), L1("current:")}));
    EXPECT_EQ(pane->text(), L1("no project loaded"));
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(AppSettings.SelectedProject.isEmpty());

    // A project that cannot be loaded is not shown as current.
    Window->SwitchProject(L1("gone"));
    EXPECT_EQ(pane->text(), L1("no project loaded"));
    // The events were last cleared before the switch to no project, so this covers both that
    // switch and the failed one.
    EXPECT_FALSE(events.contains(L1("project_after_select")));

    // Choosing from the list switches; a new project's name is taken once.
    events.clear();
    // Qt sends activated() when the user picks an entry, not when code sets the current one. So
    // the window can set the list from SwitchProject without starting another switch, and the test
    // has to send the signal itself.
    emit list->activated(0);
    EXPECT_TRUE(events.contains(L1("current:site")));
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, L1("/p/site"));
    TLarkwell::LastCreatedProjectName = L1("web");
    Window->ActivateLastCreatedProject();
    EXPECT_EQ(list->currentText(), L1("web"));
    EXPECT_TRUE(TLarkwell::LastCreatedProjectName.isEmpty());
    events.clear();
    Window->ActivateLastCreatedProject();
    // The name was cleared when it was used, so a second call has nothing to switch to and does
    // not even send the signal before.
    EXPECT_TRUE(events.isEmpty());

    // The assets folder is stored for the current project.
    QString stored;
    Window->OnSaveProjectBrowseFolder = [&](const QString& Name, const QString& Folder) {
        stored = Name + u'=' + Folder;
    };
    Window->SetAssetsBrowseDir(L1("/p/web/pics"));
    // "web" has been current since ActivateLastCreatedProject, so the folder is stored under that
    // name.
    EXPECT_EQ(stored, L1("web=/p/web/pics"));
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, L1("/p/web/pics"));
}

// ---- Colours ------------------------------------------------------------------------------------

TEST_F(Services, DocumentColoursAreSortedOncePerValue) {
    // Colour names come from the program folder's colour table, as beside the installed program.
    QDir().mkpath(ProgramFolder() + L1("data"));
    // The program folder of the test has no colour table of its own. Without the copy the name
    // "red" could not be turned into #FF0000.
    ASSERT_TRUE(
        QFile::copy(GetExeDir() + L1("data/colors.ini"), ProgramFolder() + L1("data/colors.ini")));
    // #FFF and #fff are one value, as are red and Red, so four mentions give two lines, in the
    // long form and in order. The #000 is text of the paragraph and not a style, so it does not
    // count.
    Editor.Lines().SetText(L1("<style>a { color: #FFF } b { color: red }</style>\n"
                              "<p style=\"background: #fff; color: Red\">#000</p>"));
    // Scope 1 takes the colours of the document and scope 2 those of the selected project. A
    // script, or no document at all, gives an empty text.
    const struct {
        int Scope, DocType;
        bool Document;
        const char* Expected;
    } cases[] = {
        {1, dtHTML, true, "#FF0000\n#FFFFFF"},
        {1, dtPHP, true, "#FF0000\n#FFFFFF"},
        {1, dtJavaScript, true, ""},
        {1, dtHTML, false, ""},
        {2, dtHTML, true, "project colours of web"},
    };
    AppSettings.SelectedProject = L1("web");
    Window->OnGetProjectColors = [](const QString& Name) {
        return L1("project colours of ") + Name;
    };
    for (const auto& c : cases) {
        SetDocument(c.Document ? L1("/a.htm") : QString(), c.DocType);
        // Must be replaced in each case, also where no colours are found.
        QString text = L1("old");
        Window->LoadCSSColors(c.Scope, text);
        EXPECT_EQ(text, L1(c.Expected)) << c.Scope << c.DocType;
    }
}

// ---- Debugger -----------------------------------------------------------------------------------

class TFakeListener : public TDbgListener {
public:
    bool SessionActive() const override { return Session; }
    // Notes each attempt as port and name, whether it succeeds or not, so the tests can count the
    // attempts.
    TListenResult Listen(int Port, const QString& Name) override {
        Calls << QString::number(Port) + u':' + Name;
        return Busy ? lrPortInUse : lrListening;
    }
    bool IsListening() const override { return !Busy && !Calls.isEmpty(); }
    bool Session = false;
    bool Busy = false;
    QStringList Calls;
};

TEST_F(Services, DebuggerListenerStartsOnceAndReportsABusyPort) {
    // No hook to create a listener is set yet, so starting fails with one message.
    EXPECT_FALSE(Window->DbgStartListening());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(L1("not available")));

    TFakeListener* listener = nullptr;
    int made = 0;
    // The window takes over the listener; the plain pointer is kept to steer it from the test. The
    // count shows that one listener serves all the starts.
    Window->OnCreateDbgListener = [&] {
        ++made;
        auto l = std::make_unique<TFakeListener>();
        listener = l.get();
        return l;
    };
    AppSettings.DbgPHPPort = 9003;
    EXPECT_TRUE(Window->DbgStartListening());
    EXPECT_EQ(listener->Calls, QStringList{L1("9003:larkwell")});
    // A running session is left alone.
    listener->Session = true;
    EXPECT_TRUE(Window->DbgStartListening());
    // Still the first call: with a session active the start reports success without listening
    // anew.
    EXPECT_EQ(listener->Calls.size(), 1);
    EXPECT_EQ(made, 1);
    // A busy port: the message names the port tried, the listener stays for the next try.
    listener->Session = false;
    listener->Busy = true;
    // The port is read from the settings at each start, so a change reaches the listener that
    // already exists.
    AppSettings.DbgPHPPort = 9010;
    Messages.clear();
    EXPECT_FALSE(Window->DbgStartListening());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(L1("Could not bind socket. The TCP port 9010 is already")));
    EXPECT_EQ(Window->DbgListener(), listener);
    EXPECT_EQ(made, 1);
}

// ---- The hidden preview parser ----------------------------------------------------------------

TEST_F(Services, ParserCopyNamesPassOverTheListAndWhatIsInTheWay) {
    const QString folder = Box.Path(L1("tmp/"));
    const auto name = [&](int I) {
        return folder + L1("prevVeskParserOfIE-") + QString::number(I) + L1("~.htm");
    };
    // The lowest free number is taken. A number is free when its name is neither on the list nor
    // present on disk.
    EXPECT_EQ(PreviewParserFileName(folder, {}), name(0));
    EXPECT_EQ(PreviewParserFileName(folder, {name(0), name(2)}), name(1));
    // A folder blocks a name just as a file does: with 0 on the list and this folder at 1, the
    // next name is 2.
    QDir().mkpath(name(1));
    EXPECT_EQ(PreviewParserFileName(folder, {name(0)}), name(2));
    QStringList all;
    // The limit itself is still a valid number, so names 0 up to and including it must be taken
    // before the result is empty.
    for (int i = 0; i <= PreviewParserNameLimit; ++i)
        all << name(i);
    EXPECT_TRUE(PreviewParserFileName(folder, all).isEmpty());
}

TEST_F(Services, ParserCopiesAreWrittenPrivatelyAndDeletedLater) {
    QString first;
    // An address that begins with "//" takes the scheme of its page. The copy is opened from disk,
    // where it would point to a file, so "https:" is written in front of it.
    ASSERT_TRUE(Window->PrePareDocForParser(first, QStringLiteral("<img src='//cdn/\u00e9.png'>"),
                                            TEncoding::Unicode()));
    EXPECT_TRUE(first.startsWith(GetTempDir()));
    EXPECT_TRUE(first.endsWith(L1("prevVeskParserOfIE-0~.htm")));
    const QString fixed = QStringLiteral("<img src='https://cdn/\u00e9.png'>");
    // The mark FF FE and then two bytes for each UTF-16 unit, low byte first. The cast reads the
    // units as they lie in memory, so the comparison fits a little-endian machine.
    EXPECT_EQ(ReadFile(first),
              QByteArray("\xff\xfe", 2) +
                  QByteArray(reinterpret_cast<const char*>(fixed.utf16()), 2 * fixed.size()));
    // The next copy deletes the last one first and may take its name again.
    QString second;
    ASSERT_TRUE(Window->PrePareDocForParser(second, L1("b"), TEncoding::UTF8()));
    EXPECT_EQ(second, first);
    // The first copy has left the list, or the same name could not have been given out again.
    EXPECT_EQ(Window->OldPrevFilesList(), QStringList{second});
    // A copy that cannot be deleted keeps its name taken; it goes once it can.
    QFile::remove(second);
    // Puts a folder with content where the copy was. Neither deleting a file nor removing an empty
    // folder can clear it away, so the name stays on the list and the next copy gets number 1.
    QDir().mkpath(second + L1("/x"));
    QString third;
    ASSERT_TRUE(Window->PrePareDocForParser(third, L1("c"), TEncoding::UTF8()));
    EXPECT_TRUE(third.endsWith(L1("-1~.htm")));
    EXPECT_EQ(Window->OldPrevFilesList(), (QStringList{second, third}));
    // With the obstacle gone, one more call empties the list: a name whose file no longer exists
    // is dropped as well, and the third copy is deleted.
    QDir(second).removeRecursively();
    Window->DeleteOldPrevFiles();
    EXPECT_TRUE(Window->OldPrevFilesList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST_F(Services, PreviewLoadsAreNumberedAndDoneWhenTheTagMatches) {
    int command = 0;
    Window->LoadPreviewForSync(L1("/t/a.htm"), command);
    EXPECT_EQ(command, 1);
    // The tag is the negative number of the load while it runs and turns positive when it is done.
    // A caller waits until the tag equals the number it was given.
    EXPECT_EQ(Window->PreviewLoadTag(), -1);
    Window->PreviewForSyncLoaded();
    EXPECT_EQ(Window->PreviewLoadTag(), command);
    // A later load changes the tag: the earlier caller's load no longer counts as current.
    int next = 0;
    Window->LoadPreviewForSync(L1("/t/b.htm"), next);
    EXPECT_EQ(next, 2);
    // The tag now belongs to load 2, so the caller of load 1 cannot take the new page for its own.
    EXPECT_NE(Window->PreviewLoadTag(), command);
    // A browser that completes inside the call still reports it; a failing one is ignored.
    Window->OnLoadHiddenPreview = [this](const QString&) { Window->PreviewForSyncLoaded(); };
    // This load is number 3. The tag must be set to -3 before the browser is called: set
    // afterwards, it would wipe out the report that came during the call.
    Window->LoadPreviewForSync(L1("/t/c.htm"), command);
    EXPECT_EQ(Window->PreviewLoadTag(), command);
    Window->OnLoadHiddenPreview = [](const QString&) { throw std::runtime_error("no page"); };
    EXPECT_NO_THROW(Window->LoadPreviewForSync(L1("/t/d.htm"), command));
    // Load 4 got its number but failed, so its tag stays at -4 and it never counts as done.
    EXPECT_EQ(Window->PreviewLoadTag(), -command);
}

// ---- Saving to a site ---------------------------------------------------------------------------

TEST_F(Services, ASaveToASiteCompletesUnlessTheWindowChangedMeanwhile) {
    // ModifiedAfter and Dirty start as true, so the test can see the save clear them.
    struct TFlags {
        bool ModifiedAfter = true, CloseAfter = false, Dirty = true;
    };
    const QString remote = L1("FTP::site\\www\\|a.htm");
    // The first three fields are the situation, the rest the result. If the text changed during
    // the transfer, the site has an older state: the document stays modified and dirty, is not
    // closed though that was asked for, and its recovery copy is kept. With crash recovery off
    // there is no copy to delete.
    const struct {
        bool ChangedDuringTransfer, CloseAfter, CrashRecovery;
        bool Modified, Dirty, Closed, RecoveryDeleted;
    } cases[] = {
        {false, false, true, false, false, false, true},
        {false, true, false, false, false, true, false},
        {true, true, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        QWidget window;
        TFlags flags;
        flags.CloseAfter = c.CloseAfter;
        AppSettings.CrashRecovery = c.CrashRecovery;
        // The document's own breaks travel, as a local save writes them, whatever the setting
        // for new documents says.
        AppSettings.TextFormat = 1;
        Editor.Lines().SetText(L1("a\r\nb"));
        Editor.Lines().SetLineBreak(lbCRLF);
        // The text must arrive exactly as set, without a break added at its end.
        Editor.Lines().SetFinalLineBreak(false);
        Editor.SetModified(true);
        QStringList calls;
        std::function<void(const QString&)> completion;
        TEncodingPtr sentEncoding;
        // The transfer is not carried out. Its completion is kept, so the test can change the
        // document in between, as typing during a slow upload would.
        Window->OnSaveTextToFtp = [&](const QString& Name, const QString& Text,
                                      const TEncodingPtr& Encoding,
                                      std::function<void(const QString&)> Done) {
            calls << Name + u'|' + Text;
            sentEncoding = Encoding;
            completion = std::move(Done);
        };
        Window->OnFindDocumentWindow = [&](const QString& Name) {
            return Name == remote ? &window : nullptr;
        };
        // Hands out the address of the flag, so the window can both read and change it.
        Window->OnDocumentFlag = [&](QWidget*, TLarkwell::TDocumentFlag Flag) -> bool* {
            switch (Flag) {
            case TLarkwell::dfModifiedAfterTransfer:
                return &flags.ModifiedAfter;
            case TLarkwell::dfShouldCloseAfterFtpSave:
                return &flags.CloseAfter;
            case TLarkwell::dfIsDirty:
                return &flags.Dirty;
            }
            return nullptr;
        };
        Window->OnDocumentEditor = [&](QWidget*) { return &Editor; };
        Window->OnRefreshDocumentCaptions = [&](QWidget*) { calls << L1("captions"); };
        Window->OnDeleteRecoveryCopy = [&](QWidget*) { calls << L1("recovery"); };
        Window->OnCloseDocumentWindow = [&](QWidget*) { calls << L1("close"); };

        Window->SaveFileFtp(remote, &Editor, TEncoding::UTF8(), &window);
        // Asserted, as calling an empty function would throw.
        ASSERT_TRUE(completion);
        EXPECT_EQ(calls, QStringList{remote + L1("|a\r\nb")});
        EXPECT_EQ(sentEncoding, TEncoding::UTF8());
        // Cleared when the transfer begins, so that a true found at the end means a change made
        // meanwhile.
        EXPECT_FALSE(flags.ModifiedAfter);
        flags.ModifiedAfter = c.ChangedDuringTransfer;
        completion(remote);
        EXPECT_EQ(Editor.Modified(), c.Modified);
        EXPECT_EQ(flags.Dirty, c.Dirty);
        // The wish to close is used up in each case. After a change during the transfer it must
        // not linger, or a later save would close the document unasked.
        EXPECT_FALSE(flags.CloseAfter);
        EXPECT_EQ(calls.contains(L1("close")), c.Closed);
        EXPECT_EQ(calls.contains(L1("recovery")), c.RecoveryDeleted);
        EXPECT_EQ(calls.contains(L1("captions")), !c.ChangedDuringTransfer);
    }
    // Without the transfer the user is told, and the document stays as it was.
    Window->OnSaveTextToFtp = nullptr;
    Editor.SetModified(true);
    Window->SaveFileFtp(remote, &Editor, TEncoding::UTF8(), nullptr);
    // One message in all, so the transfers above reported nothing.
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Editor.Modified());
}

// ---- Documents: closing, opening fetched text, titles -------------------------------------------

TEST_F(Services, ClosingTheLastDocumentResetsThePreviewCommands) {
    QStringList calls;
    Window->OnResetPreviewCommands = [&](bool Toolbar, bool Rulers, bool Synch) {
        calls << QStringLiteral("preview %1%2%3").arg(Toolbar).arg(Rulers).arg(Synch);
    };
    Window->OnDisableDocumentCommands = [&] { calls << L1("disable"); };
    Window->OnClearInspector = [&] { calls << L1("inspector"); };
    Window->OnResetCodeExplorer = [&] { calls << L1("explorer"); };
    AppSettings.PreviewToolbar = false;
    AppSettings.PreviewRulers = true;
    AppSettings.PreviewSynch = true;
    QStringList open = {L1("/a.htm"), L1("/b.htm")};
    Window->OnDocumentNames = [&] { return open; };
    Window->ClosedWindow(false);
    EXPECT_TRUE(calls.isEmpty());
    // One name is still listed when the last document closes, so the reset must not wait for an
    // empty list.
    open.removeLast();
    Window->ClosedWindow(true);
    // The three digits are the settings for toolbar, rulers and synchronising: the commands go
    // back to what the settings say, not simply to off.
    EXPECT_EQ(calls,
              (QStringList{L1("preview 011"), L1("disable"), L1("inspector"), L1("explorer")}));
}

TEST_F(Services, FetchedTextGoesIntoItsWindowOrANewOne) {
    const QString name = L1("FTP::site\\www\\|a.htm");
    QWidget existing;
    QStringList calls;
    // Acts as the list of open documents: the name has no window until one was created for it, and
    // from then on it is found.
    Window->OnFindDocumentWindow = [&](const QString& Name) {
        return Name == name && !calls.contains(L1("created")) ? nullptr : &existing;
    };
    Window->OnReloadDocumentText = [&](QWidget*, const QString& Text, bool) {
        calls << L1("reloaded:") + Text;
    };
    Window->OnCreateDocumentWithText = [&](const QString& Name, const QString& Text,
                                           const TEncodingPtr&, bool) {
        calls << L1("created");
        EXPECT_EQ(Name, name);
        Editor.Lines().SetText(Text);
        return &Editor;
    };
    // Fills the list of recent files, so the name opened next has to go to its front without
    // taking it past its limit.
    for (int i = 0; i < 14; ++i)
        Environment().AddRecentFile(L1("/r/") + QString::number(i));
    // The blanks around the name are to be cut off first; the hook below and the recent list both
    // expect the bare name.
    Window->OpenFileWithText(L1("  ") + name + L1(" "), L1("<p>"), TEncoding::UTF8(), false);
    EXPECT_EQ(calls, QStringList{L1("created")});
    EXPECT_EQ(Environment().RecentFiles.first(), name);
    EXPECT_EQ(Environment().RecentFiles.size(), TEnvironment::MaxRecentFiles);
    // The window exists now, so its text is replaced and no second document is created.
    Window->OpenFileWithText(name, L1("<b>"), TEncoding::UTF8(), true);
    EXPECT_EQ(calls, (QStringList{L1("created"), L1("reloaded:<b>")}));
}

TEST_F(Services, TitlesNameEachWindowsActiveDocument) {
    QWidget document, floating, floatingDocument, hidden;
    document.setWindowTitle(L1("a.php"));
    floatingDocument.setWindowTitle(L1("b.css"));
    floating.show();
    Window->ActiveChildOfForm = &document;
    // Each pair is a floating window and the document active in it. The second window is never
    // shown and must keep its empty title.
    Window->OnFloatingWindows = [&] {
        return QList<QPair<QWidget*, QWidget*>>{{&floating, &floatingDocument},
                                                {&hidden, &document}};
    };
    Window->UpdateAppTitle();
    EXPECT_EQ(Window->windowTitle(), AppTitle + L1(" - [a.php]"));
    EXPECT_EQ(floating.windowTitle(), AppTitle + L1(" - [b.css]"));
    EXPECT_TRUE(hidden.windowTitle().isEmpty());
    // Without an active document the brackets go too, and the title of the last one does not stay
    // behind.
    Window->ActiveChildOfForm = nullptr;
    Window->UpdateAppTitle();
    EXPECT_EQ(Window->windowTitle(), AppTitle);
}

} // namespace
