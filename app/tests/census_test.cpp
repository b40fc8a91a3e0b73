// The command census: every built-in command of the assembled window run as a click on its menu
// item runs it, in a document that suits it, and what it did written down as a person would
// check it: the text (the first changed line, before and after), the caret or the selection, a
// dialog, a menu, a panel, a setting, the clipboard, a file, the documents, a message, a check
// mark, a program started (with what it was given), what the AI chat showed, a file on the FTP
// site, where a debugging session waits. A command that is enabled and changes none of these
// fails (a person would click it and see nothing); one that is greyed must say why in its status
// tip; one whose only answer is a message refuses, and each refusal is reviewed here (a refusal
// that is better as a greyed command is greyed by the program instead). A dialog is run twice:
// cancelled, when nothing may change, and with OK on its defaults or after the one choice its
// context makes there (an entry picked, a value typed), when what OK did is written down. The
// stand-ins are the outside world's only: the program is set up as a person sets it up (the
// browsers and the AI endpoint in the Preferences, a site to publish to), and each command
// finds the program as a person may (no debugging session left from the command before). The
// table it writes is docs/commands.md (scripts/update-command-census.sh writes it again), so a
// change of what a command does shows as a change of that file.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aichatpanel.h"
#include "assistant/aiprompt.h"
#include "assistant/aiservice.h"
#include "commands/actiontable.h"
#include "commands/barstore.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/servicefeatures.h"
#include "commands/shortcuts.h"
#include "commands/tests/phpserver.h"
#include "commands/urldownload.h"
#include "commands/webcommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "editor/view/macrosutils.h"
#include "foundation/registryapi.h"
#include "platform/desktopprocs.h"
#include "platform/docksite.h"
#include "platform/qmlistview.h"
#include "platform/userinterface.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "remote/browseftpwindow.h"
#include "remote/ftpsettings.h"
#include "remote/projectstore.h"
#include "remote/tests/support/testservers.h"
#include "remote/transferwindow.h"
#include "search/findbars.h"
#include "search/finddialog.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/backgroundwriter.h"
#include "shell/downloadthr.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "shell/xdebugserver.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"
#include "tests/support/loopbackports.h"
#include "tools/codeformatters.h"
#include "tools/documenttools.h"
#include "tools/jslibrarydialog.h"
#include "tools/tests/jslibrarytesting.h"
#include "tools/tests/updatefeed.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace {

// ---- outside programs ---------------------------------------------------------------------------
// The programs a command may start (the desktop's opener, comparison tools): stand-ins first on
// the search path, each noting its name and its arguments in a log and ending at once. The
// browsers are the Preferences' to set (see SetBrowserPrograms).
const char* const FakePrograms[] = {
    "xdg-open",
    "x-www-browser",
    "sensible-browser",
    "x-terminal-emulator",
    "gnome-terminal",
    "konsole",
    "xterm",
    "meld",
    "kdiff3",
    // The coding agents, and npm, which their install offers would run.
    "claude",
    "codex",
    "npm",
};

QString FakeFolder() {
    return TestHome() + QStringLiteral("/programs");
}

QString StartedLog() {
    return FakeFolder() + QStringLiteral("/started.log");
}

// A stand-in program at File that notes its name and arguments in the log.
void WriteFakeProgram(const QString& File) {
    QDir().mkpath(QFileInfo(File).path());
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + StartedLog().toLocal8Bit() +
            "\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const bool FakesInstalled = BeforeTestProgram([] {
    QDir().mkpath(FakeFolder());
    for (const char* name : FakePrograms)
        WriteFakeProgram(FakeFolder() + u'/' + QLatin1String(name));
    qputenv("PATH", FakeFolder().toLocal8Bit() + ':' + qgetenv("PATH"));
    // The browsers the program fills in on a first start are looked for among these programs
    // only: a browser installed where the census runs changes nothing it finds.
    BrowserSearchPath = FakeFolder();
    // The agent's lock file goes to a folder of the test's, not the person's ~/.claude.
    qputenv("CLAUDE_CONFIG_DIR", (TestHome() + QStringLiteral("/claude-config")).toLocal8Bit());
});

// The debugger listens on a port free as the program starts, written as its setting before
// that: the usual one may be another program's (an editor's debugger, another test's server).
const bool DebuggerPortFree = BeforeTestProgram([] {
    TRegistryAPI store(PortableMode);
    if (store.OpenKey(SettingsRootPath + QStringLiteral("PHP"), true))
        store.WriteInteger(QStringLiteral("DbgPHPPort"), BindableLoopbackPort(0));
});

// The browsers other than Firefox, by the command that previews in each: the setting that holds
// its program and the program's name.
const struct {
    const char* Command;
    QString TAppSettings::*Program;
    const char* File;
} OtherBrowsers[] = {
    {"ActPreviewChrome", &TAppSettings::Chrome, "google-chrome"},
    {"ActPreviewOpera", &TAppSettings::Opera, "opera"},
    {"ActPreviewEdge", &TAppSettings::Edge, "microsoft-edge"},
};

// The standard browsers' programs, set as the Preferences set them: Firefox's a stand-in of the
// census's own, the others' programs that are not there, as on a computer with only Firefox. No
// real browser starts, whichever are installed.
void SetBrowserPrograms() {
    const QString folder = TestHome() + QStringLiteral("/browsers/");
    AppSettings.FireFox = folder + QStringLiteral("firefox");
    WriteFakeProgram(AppSettings.FireFox);
    for (const auto& b : OtherBrowsers)
        AppSettings.*b.Program = folder + QStringLiteral("missing/") + QLatin1String(b.File);
    NoteServicesChanged();
}

// The browser Command previews in set up in the Preferences as a person who has it sets it up:
// its program a stand-in in Folder (the census's, not the person's). False for a command that
// previews in none of them.
bool SetUpBrowserOf(const QString& Command, const QString& Folder) {
    for (const auto& b : OtherBrowsers)
        if (Command == QLatin1String(b.Command)) {
            AppSettings.*b.Program = Folder + QStringLiteral("browsers/") + QLatin1String(b.File);
            WriteFakeProgram(AppSettings.*b.Program);
            NoteServicesChanged();
            return true;
        }
    return false;
}

// ---- the web servers ----------------------------------------------------------------------------
// A web server on loopback that takes every connection and never answers: a page asked of it
// downloads until someone stops the download.
class TStalledServer {
public:
    bool Start() {
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                FSockets << socket;
        });
        return FServer.listen(QHostAddress::LocalHost, 0);
    }
    QString Url(const QString& Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(Path);
    }
    // The connections taken so far closed, as a stopped download leaves them.
    void Drop() {
        for (const QPointer<QTcpSocket>& socket : FSockets)
            if (socket)
                socket->deleteLater();
        FSockets.clear();
    }

private:
    QTcpServer FServer;
    QList<QPointer<QTcpSocket>> FSockets;
};

// The page server that never answers, and the update feed: the census's own, made by the test.
TStalledServer* StalledPages = nullptr;
TUpdateFeed* UpdateFeed = nullptr;

// ---- the FTP site -------------------------------------------------------------------------------
// The project commands work on a project whose site is a real FTP server (vsftpd) on loopback,
// started once for the census; its served folder is where the census looks at what reached the
// site.
testservers::TSharedServers& FtpServers() {
    static testservers::TSharedServers servers;
    return servers;
}

const QString SiteName = QStringLiteral("Census site");
const QString ProjectName = QStringLiteral("Census");

// The served folder's path, as the table shows it.
QString ServedFolder() {
    const auto& folder = FtpServers().Folder;
    return folder ? folder->Served() : QString();
}

// Why the site cannot be served here (no root, no vsftpd); empty once it is.
QString FtpSiteMissing() {
    if (!FtpServers().Reason.isEmpty())
        return FtpServers().Reason;
    if (FtpServers().Plain().Port() == 0)
        return FtpServers().Plain().Error();
    return QString();
}

// The folder of the site the documents go to.
QString SiteFolder() {
    return ServedFolder() + QStringLiteral("/site");
}

// The site holds the documents as an earlier upload left them: the class with a line that only
// the site's copy has.
bool FillSite();

// The site in the FTP settings, as the Browse FTP window's site manager keeps it.
void DefineFtpSite() {
    if (!FtpSiteMissing().isEmpty())
        return;
    TFtpSite site;
    site.Name = SiteName;
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = FtpServers().Plain().Port();
    site.Username = QString::fromLatin1(testservers::TestUser);
    site.Password = QString::fromLatin1(testservers::TestPassword);
    site.ServerType = fstFTP;
    site.Passive = true;
    // The login starts in the documents' folder (the server's own paths: no chroot).
    site.InitialDir = SiteFolder();
    FtpSettings.FtpSites.append(site);
    // The overwrite question answered for good ("Do not show this confirmation"), as someone who
    // publishes to the site every day has it: an upload replaces the site's copy.
    FtpSettings.OverwritePrompt = false;
    RemoteSites().RefreshFtpConnections();
}

// ---- the documents ------------------------------------------------------------------------------
// The files each command finds open; "pic.png" is the image the page shows. Beside them lie
// files that are not open (FolderFiles): a note, a style sheet to import (with a note of work to
// do), a list of files.
const struct {
    const char* Name;
    const char* Text;
} Documents[] = {
    {"page.html", "<!DOCTYPE html>\n"
                  "<html>\n"
                  "<head>\n"
                  "<title>Census</title>\n"
                  "<link rel=\"stylesheet\" href=\"style.css\">\n"
                  "<style>\n"
                  ".intro { color: blue; }\n"
                  "</style>\n"
                  "</head>\n"
                  "<body>\n"
                  "<p class=\"intro\">Some <B>bold</B> café &copy; more</p>\n"
                  "<a href=\"style.css\">a link</a>\n"
                  "<img src=\"pic.png\" alt=\"picture\">\n"
                  "</body>\n"
                  "</html>\n"},
    {"style.css", "body {\n"
                  "    color: red;\n"
                  "    margin: 0;\n"
                  "}\n"
                  "\n"
                  ".intro {\n"
                  "    font-weight: normal;\n"
                  "}\n"},
    {"script.js", "function add(a, b) {\n"
                  "    var sum = a + b;\n"
                  "    return sum;\n"
                  "}\n"
                  "alert(add(1, 2));\n"},
    {"class.php", "<?php\n"
                  "// A greeting, for the census.\n"
                  "class Greeter\n"
                  "{\n"
                  "    private $name = 'world';\n"
                  "\n"
                  "    public function greet($who)\n"
                  "    {\n"
                  "        $text = strtoupper($who);\n"
                  "        echo \"Hello \" . $text;\n"
                  "        return $text;\n"
                  "    }\n"
                  "}\n"
                  "\n"
                  "$g = new Greeter();\n"
                  "$g->greet('you');\n"},
};

bool FillSite() {
    if (!FtpSiteMissing().isEmpty())
        return false;
    testservers::TServerFolder& served = *FtpServers().Folder;
    served.ClearServed();
    if (!served.MakeServedDir(QStringLiteral("site")))
        return false;
    for (const auto& d : Documents) {
        QByteArray bytes = d.Text;
        if (QLatin1String(d.Name) == QLatin1String("class.php"))
            bytes.replace("// A greeting", "// Uploaded last week.\n// A greeting");
        if (!served.WriteServed(QStringLiteral("site/") + QLatin1String(d.Name), bytes))
            return false;
    }
    return true;
}

// The files beside the documents in Folder that are not open, and their bytes.
std::vector<std::pair<QString, QByteArray>> FolderFiles(const QString& Folder) {
    return {
        {QStringLiteral("notes.txt"), "Notes for the census.\n"},
        {QStringLiteral("extra.css"), "/* TODO: a sheet for print */\np {\n    margin: 0;\n}\n"},
        {QStringLiteral("census.lst"), (Folder + QStringLiteral("notes.txt\r\n")).toUtf8()}};
}

// Where the caret stands: before the first occurrence of At in File, put there by a click. With
// Through, the text from there to the end of the next occurrence of Through is selected (with
// Shift+Down and Shift+Right).
struct TPlace {
    const char* File;
    const char* At;
    const char* Through = nullptr;
};

const TPlace PhpWord{"class.php", "upper($who)"};
// A statement, selected from its first word to its end.
const TPlace PhpStatement{"class.php", "echo \"Hello", ";"};
// Three whole lines.
const TPlace PhpLines{"class.php", "        $text =", "return $text;\n"};
const TPlace PhpWordSelected{"class.php", "Greeter", "Greeter"};
// In a word the class uses three times (on the lines before and after too).
const TPlace PhpRepeatedWord{"class.php", "ext;\n        return"};
// The argument inside its brackets, selected.
const TPlace PhpInBracketsSelected{"class.php", "$who);", "$who"};
const TPlace PhpBracket{"class.php", "($who);"};
const TPlace PhpInBrackets{"class.php", "$who);"};
const TPlace PhpCall{"class.php", "eter();"};
const TPlace HtmlTag{"page.html", "ref=\"style.css\">a"};
const TPlace HtmlImage{"page.html", "src=\"pic.png\""};
// Two lines: tags in both cases, a letter that has an entity and an entity.
const TPlace HtmlLines{"page.html", "Some", "a link</a>"};
// Two whole lines, the break between them selected.
const TPlace HtmlTwoLines{"page.html", "<p class", "a link</a>"};
const TPlace CssRule{"style.css", "red;"};
// Inside a colour's name.
const TPlace CssColorWord{"style.css", "ed;"};
// The empty line between the two rules.
const TPlace CssBetweenRules{"style.css", "\n.intro"};
// The address inside a link's tag, selected.
const TPlace HtmlLinkAddressSelected{"page.html", "style.css\">a", "style.css"};
const TPlace JsExpression{"script.js", "a + b", "a + b"};

// What is done before the command runs, as a person would have done it (besides the command a
// context may name).
enum class TPrepare {
    None,
    Edited,     // "x" typed at the caret: something to undo, a document to save
    Bookmarked, // bookmarks 0 to 9 on the lines above and below
    Jumped,     // Ctrl+End, then a click near the top: places to go back and forth between
    Macro,      // a macro recorded: "y" typed
    Address,    // a file's name typed in the toolbar's address box
    Searched,   // "$text" searched for (the find dialog holds it)
    Paused,     // a breakpoint on the caret's line, Debug > Run, the session paused there
    SiteFiles,  // the documents on the test FTP site too, as an earlier upload left them
    Project,    // the project "Census" open, its files on the test FTP server
    MacroSaved, // a macro recorded ("y" typed) and saved as "census"
    TidyTask,   // an HTML Tidy task made ("tidy up", not the default one)
    // A plug-in's archive beside the documents, "Key Writer.zip", to install.
    PluginArchive,
    // The browser the command previews in set up in the Preferences (its program a stand-in).
    Browser,
    // A page being downloaded (Open URL) from a server that takes the request and never answers.
    Downloading,
    // The update address set to a feed on loopback, which offers a newer build.
    UpdateOffered,
};

const char* const PrepareNames[] = {
    "",
    "edited",
    "bookmarks set",
    "after Ctrl+End and a click on line 3",
    "macro recorded",
    "file name typed in the address box",
    "after a search for $text",
    "paused at a breakpoint on the caret's line",
    "its files on the FTP site",
    "project open over FTP",
    "macro recorded and saved",
    "a Tidy task made",
    "a plug-in's archive beside it",
    "its browser set up in Preferences",
    "a page downloading from a server that does not answer",
    "an update address set, its feed offering a newer build",
};

// The one choice a person makes in a command's dialog before its OK, so that OK has something to
// do: a list's first entry picked (and ticked), a value typed into a field, a button of the
// dialog pressed. Made in the first dialog the command shows that is not a message or a file
// dialog.
struct TChoice {
    // The list or field by its object name or its class's name; none: the first list (or
    // field, to type into) that shows. With both a text and a pick, the text goes into this
    // field and the first list that shows then is picked in.
    const char* Widget = nullptr;
    // The list's first entry picked; with Tick, ticked too.
    bool Pick = false;
    bool Tick = false;
    // Typed into the field in place of its text ("<folder>" stands for the context's folder).
    const char* Type = nullptr;
    // The caption (without "&") of a button of the dialog pressed afterwards.
    const char* Press = nullptr;
    // In the Browse FTP window, first: the census's site opened, its listing waited for.
    bool Connect = false;

    bool IsSet() const { return Pick || Tick || Type || Press || Connect; }
    // As the table says it: "first entry picked", "\"1.5\" typed", "\"Delete\" pressed".
    QString Said() const {
        QStringList said;
        if (Connect)
            said << QStringLiteral("\"%1\" opened").arg(SiteName);
        if (Type)
            said << QStringLiteral("\"%1\" typed")
                        .arg(QString::fromUtf8(Type).remove(QStringLiteral("<folder>")));
        if (Pick || Tick)
            said << (Tick ? QStringLiteral("first entry ticked")
                          : QStringLiteral("first entry picked"));
        if (Press)
            said << QStringLiteral("\"%1\" pressed").arg(QLatin1String(Press));
        return said.join(QStringLiteral(", "));
    }
};

// The name a macro is saved under.
const TChoice MacroName{.Type = "census"};

// The context a command runs in: the row of its name, else of "Category:<category>" (its
// category in the table), else of "List:<n>" (its list); else the PHP class with the caret in a
// word.
struct TContext {
    const char* Key;
    TPlace Place;
    TPrepare Prepare = TPrepare::None;
    // A command run first (from its menu item, as the command itself is).
    const char* First = nullptr;
    // Why the command is not run (kept to the few that would end the test program).
    const char* Skip = nullptr;
    // Why its dialog's OK is not pressed (it would end the test program, or write outside the
    // test's folders).
    const char* NoOk = nullptr;
    // The file a file dialog is given before its OK, a name in the context's folder (an open
    // dialog has no file to take on its defaults).
    const char* OkFile = nullptr;
    // The question typed into the AI prompt window the command shows, sent with Enter.
    const char* Prompt = nullptr;
    // What the AI service's stand-in answers the command's requests with (the text of a
    // chat-completions answer).
    const char* Answer = nullptr;
    // The choice made in its dialog before OK.
    TChoice Choice{};
    // A command that works on what a window of the program shows is pressed there, as a person
    // presses it: that window opened (Host), the choice made in it that presses the command (its
    // button clicked), then, once the command's own dialogs are answered, the window's OK.
    enum class THost { None, ToolbarCustomize } Host = THost::None;
    TChoice InHost{};
    // After First, Escape pressed where the focus is: the panel First opened (and focused) hands
    // the focus back to the document, as a person goes back to typing.
    bool EscapeAfterFirst = false;
};

const TContext Contexts[] = {
    {"ActUndo", PhpWord, TPrepare::Edited},
    {"ActRedo", PhpWord, TPrepare::Edited, "ActUndo"},
    {"ActFileSave", PhpWord, TPrepare::Edited},
    {"ActFileSaveAll", PhpWord, TPrepare::Edited},
    // Exit asks about the modified document first; the question is cancelled, the program
    // stays.
    {"ActExit", PhpWord, TPrepare::Edited, nullptr, nullptr, "OK ends the program"},
    {"ActExportSettings", PhpWord, TPrepare::None, nullptr, nullptr, "OK asks to end the program"},
    {"ActImportSettings", PhpWord, TPrepare::None, nullptr, nullptr, "OK asks to end the program"},
    {"ActPrint", PhpWord, TPrepare::None, nullptr, nullptr,
     "OK prints, without a printer into a file in the home folder"},
    {"ActFileOpen", PhpWord, TPrepare::None, nullptr, nullptr, nullptr, "page.html"},
    {"ActHTMLSSLink", HtmlLines, TPrepare::None, nullptr, nullptr, nullptr, "style.css"},
    {"ActScript", HtmlLines, TPrepare::None, nullptr, nullptr, nullptr, "script.js"},
    // A script block goes into a page (a script file is greyed for it); HTML to PHP converts
    // the selection.
    {"ActJavaScript", HtmlLines},
    {"ActPHPConvert", PhpWordSelected},
    {"ActHTMLConvertStyle", HtmlLines, TPrepare::None, nullptr, nullptr, nullptr, "intro.css"},
    {"ActSaveFileList", PhpWord, TPrepare::None, nullptr, nullptr, nullptr, "files.lst"},
    {"ActFindNext", PhpWord, TPrepare::Searched},
    {"ActFindPrev", PhpWord, TPrepare::Searched},
    {"ActFindQNext", PhpRepeatedWord},
    {"ActFindQPrev", PhpRepeatedWord},
    {"ActBraceSelectText", PhpInBracketsSelected},
    {"ActBlockSelect", PhpWordSelected},
    {"ActSelectTag", HtmlLinkAddressSelected},
    {"ActSelectContent", HtmlLinkAddressSelected},
    {"ActSelectTagBlock", HtmlLinkAddressSelected},
    {"ActColToHex", CssColorWord},
    {"ActCSSMedia", CssBetweenRules},
    {"ActIndent", PhpLines},
    {"ActUnindent", PhpLines},
    {"ActBookmarkNext", PhpWord, TPrepare::Bookmarked},
    {"ActBookmarkPrev", PhpWord, TPrepare::Bookmarked},
    {"ActBookmarkDel", PhpWord, TPrepare::Bookmarked},
    {"ActDbgClearBreakpoints", PhpWord, TPrepare::None, "ActDbgToggleBreak"},
    // The plug-in's archive installed through the dialog's Install... (its question answered
    // Yes); the row puts the program back without it.
    {.Key = "ActManagePlugins",
     .Place = PhpWord,
     .Prepare = TPrepare::PluginArchive,
     .OkFile = "Key Writer.zip",
     .Choice = {.Press = "Install..."}},
    // The Browse FTP window on the test FTP site: a remote file opened, the document saved
    // under another name there, the document published there.
    {.Key = "ActFTPOpen",
     .Place = PhpWord,
     .Prepare = TPrepare::SiteFiles,
     .Choice = {.Widget = "lvRemote", .Pick = true, .Connect = true}},
    {.Key = "ActFTPSave",
     .Place = PhpWord,
     .Prepare = TPrepare::SiteFiles,
     .Choice = {.Widget = "edFilename", .Type = "copy.php", .Connect = true}},
    {.Key = "ActPublishToWeb",
     .Place = PhpWord,
     .Prepare = TPrepare::SiteFiles,
     .Choice = {.Connect = true}},
    // The project commands where a project is open, its site the test FTP server.
    {"ActProjectPublish", PhpWord, TPrepare::Project},
    {"ActProjectUpload", PhpWord, TPrepare::Project},
    {"ActProjectUploadAll", PhpWord, TPrepare::Project},
    {"ActProjectEditCurrent", PhpWord, TPrepare::Project},
    {"ActProjectToDo", PhpWord, TPrepare::Project},
    {"ActReloadFromFTP", PhpWord, TPrepare::Project},
    {"ActCompareWithRemote", PhpWord, TPrepare::Project},
    // The session's commands where a session runs: real Xdebug, in the built-in web server's
    // php-cgi, waiting at the line of the breakpoint.
    {"ActDbgStop", PhpWord, TPrepare::Paused},
    {"ActDbgStepOver", PhpWord, TPrepare::Paused},
    {"ActDbgStepInto", PhpWord, TPrepare::Paused},
    {"ActDbgStepOut", PhpWord, TPrepare::Paused},
    {"ActNavigateBack", PhpWord, TPrepare::Jumped},
    {"ActNavigateForward", PhpWord, TPrepare::Jumped, "ActNavigateBack"},
    {"ActPreviousView", PhpWord, TPrepare::None, "ActNextView"},
    {"ActRefreshPreview", HtmlTag, TPrepare::None, "ActNextView"},
    {"ActTabReset", PhpWord, TPrepare::None, "ActTabColumns2"},
    // The Activate commands after their panel was opened and the person went back to the text.
    {.Key = "ActFileExplorerFocus",
     .Place = PhpWord,
     .First = "ActFileExplorer",
     .EscapeAfterFirst = true},
    {.Key = "ActLibraryFocus", .Place = PhpWord, .First = "ActLibrary", .EscapeAfterFirst = true},
    {"ActMacroRun", PhpWord, TPrepare::Macro},
    {.Key = "ActMacroSave", .Place = PhpWord, .Prepare = TPrepare::Macro, .Choice = MacroName},
    {.Key = "ActMacroManager",
     .Place = PhpWord,
     .Prepare = TPrepare::MacroSaved,
     .Choice = {.Pick = true}},
    {"ActOpenURL", PhpWord, TPrepare::Address},
    {"ActOpenURL2", PhpWord, TPrepare::Address},
    {"ActFindBrace", PhpBracket},
    {"ActBraceLeft", PhpInBrackets},
    {"ActBraceRight", PhpInBrackets},
    {"ActBraceSelectText", PhpInBrackets},
    {"ActFindDeclaration", PhpCall},
    {"ActShowFunctionHint", PhpInBrackets},
    {"ActShowAutoComplete", PhpWord},
    {"ActOpenLinkedFile", HtmlTag},
    {"ActUpdateImageSize", HtmlImage},
    // The dialogs whose OK has work only once something is chosen or typed: each gets one
    // choice, as a person makes it before OK.
    {.Key = "ActEditThisTag",
     .Place = HtmlImage,
     .Choice = {.Widget = "edAlt", .Type = "a blue picture"}},
    {.Key = "ActGoTo", .Place = PhpWord, .Choice = {.Type = "3"}},
    {.Key = "ActProjectNew", .Place = PhpWord, .Choice = {.Type = "Shop"}},
    {.Key = "ActHTMLBase", .Place = HtmlLines, .Choice = {.Type = "https://example.org/"}},
    {.Key = "ActFunJS", .Place = JsExpression, .Choice = {.Type = "twice"}},
    {.Key = "ActOpenURLMenu", .Place = PhpWord, .Choice = {.Type = "<folder>notes.txt"}},
    {.Key = "ActSaveLayout", .Place = PhpWord, .Choice = {.Type = "Census"}},
    {.Key = "ActLoadFileList", .Place = PhpWord, .OkFile = "census.lst"},
    {.Key = "ActCSSImport", .Place = CssRule, .OkFile = "extra.css"},
    {.Key = "ActHTMLMetaViewport", .Place = HtmlLines, .Choice = {.Pick = true}},
    {.Key = "ActCSSSelector",
     .Place = CssRule,
     .Choice = {.Widget = "cbxClass", .Type = "note", .Press = "Add >>"}},
    {.Key = "ActCSSDuplicate",
     .Place = CssRule,
     .Choice = {.Widget = "cbxClass", .Type = "note", .Press = "Add >>"}},
    {.Key = "ActCSSFont", .Place = CssRule, .Choice = {.Widget = "QLineEdit", .Type = "Georgia"}},
    {.Key = "ActCSSLine", .Place = CssRule, .Choice = {.Type = "1.5"}},
    {.Key = "ActCSSTextColor",
     .Place = CssRule,
     .Choice = {.Widget = "edColor", .Type = "#336699"}},
    {.Key = "ActCSSBox", .Place = CssRule, .Choice = {.Widget = "padding", .Type = "8px"}},
    {.Key = "ActSelectFrameworks",
     .Place = HtmlLines,
     .Choice = {.Widget = "lvOptions", .Tick = true}},
    {.Key = "ActWebLinksEdit", .Place = PhpWord, .Choice = {.Pick = true, .Press = "Delete"}},
    {.Key = "ActCustomizePopup", .Place = PhpWord, .Choice = {.Press = "Add"}},
    {.Key = "ActCustomizeTabMenu", .Place = PhpWord, .Choice = {.Press = "Add"}},
    {"ActHTMLW3Valid", HtmlLines},
    {"ActCseValidator", HtmlLines},
    {.Key = "ActTidyRun",
     .Place = HtmlLines,
     .Prepare = TPrepare::TidyTask,
     .Choice = {.Pick = true}},
    {.Key = "ActTidyConfig",
     .Place = HtmlLines,
     .Prepare = TPrepare::TidyTask,
     .Choice = {.Pick = true}},
    // The hosted library goes into the page's head.
    {.Key = "ActJSLibrary", .Place = HtmlLines, .Choice = {.Pick = true}},
    // The history's search narrowed to the question Ask Anything asked, an earlier row's.
    {.Key = "ActAILoadChat", .Place = PhpStatement, .Choice = {.Pick = true, .Type = "What does"}},
    {"ActSpellCheck", HtmlLines},
    {"ActAddLineBreaks", HtmlTwoLines}, // a selection without a break is left as it is
    {"ActSpellAddWord", PhpWordSelected},
    {"ActCSSSelProp", CssRule},
    {"ActCSSSelSel", CssRule},
    {"Category:Edit", PhpStatement},
    {"Category:EditTags", HtmlTag},
    {"Category:JavaScript", JsExpression},
    {"Category:PHPScript", PhpStatement},
    {"Category:PHPScriptExtra", PhpWord},
    {"Category:Debug", PhpWord},
    // The AI commands ask the AI stand-in the Preferences were set up with (see
    // SetUpAIEndpoint); each gets an answer of its own, so that its row shows what it did with
    // it.
    {.Key = "ActAICheck",
     .Place = PhpStatement,
     .Answer = "No fault: the statement prints the greeting and the name."},
    {.Key = "ActAIExplain",
     .Place = PhpStatement,
     .Answer = "It prints \"Hello \" and then the name in capitals."},
    {.Key = "ActAISimplify", .Place = PhpStatement, .Answer = "```php\necho \"Hello $text\";\n```"},
    {.Key = "ActAIComments",
     .Place = PhpStatement,
     .Answer = "```php\necho \"Hello \" . $text; // the greeting\n```"},
    {.Key = "ActAIAsk",
     .Place = PhpStatement,
     .Prompt = "What does this print?",
     .Answer = "Hello YOU, for the call at the end."},
    {.Key = "ActAIWrite",
     .Place = PhpStatement,
     .Prompt = "Print the name twice.",
     .Answer = "```php\necho $text . $text;\n```"},
    {.Key = "ActAIModify",
     .Place = PhpStatement,
     .Prompt = "Greet in lower case.",
     .Answer = "```php\necho \"hello \" . strtolower($text);\n```"},
    {"Category:AI", PhpStatement},
    {"Category:Script", HtmlLines},
    {"List:2", HtmlLines}, // the markup commands
    {"List:3", CssRule},   // the CSS commands
};

// The commands whose effect comes a moment later (a program started, a check run in the
// background, a download): keyed as the contexts are. The wait ends as soon as something
// changed; the others are given a few turns of the event loop.
const char* const LaterEffects[] = {
    "Category:Help",  "Category:Web",      "ActWinExplore",  "ActUSBInstall",
    "ActPHPDoc",      "ActPHPSyntaxCheck", "ActCSSValidate", "ActJavaScriptLint",
    "ActSpellCheck",  "ActRefreshPreview", "ActDbgRun",      "ActDbgRunToCursor",
    "ActHTMLW3Valid", "ActCSSW3Valid",     "ActDbgStop",     "ActDbgStepOver",
    "ActDbgStepInto", "ActDbgStepOut",
};
// The commands that show a page: their row waits for its load to start, which comes a moment
// after their window or document tab.
const char* const PageEffects[] = {"ActPreviewFull", "ActNextView"};
// The commands whose program starts in a terminal panel, once its page is ready: their row waits
// for the program's start.
const char* const PanelProgramEffects[] = {"ActAIClaudeCode", "ActAICodex"};
constexpr int LaterEffectMs = 5000;
constexpr int QuickEffectMs = 250;
// A panel's page loads before its program starts (the first one starts the engine's process).
constexpr int PanelProgramMs = 30000;

QStringList KeysOf(const TActionRow& Row) {
    return {QString::fromLatin1(Row.Name),
            QStringLiteral("Category:") + QLatin1String(Row.Category),
            QStringLiteral("List:%1").arg(int(Row.List))};
}

const TContext& ContextOf(const TActionRow& Row) {
    static const TContext standard{"", PhpWord};
    for (const QString& key : KeysOf(Row))
        for (const TContext& c : Contexts)
            if (key == QLatin1String(c.Key))
                return c;
    return standard;
}

int WaitOf(const TActionRow& Row) {
    for (const QString& key : KeysOf(Row))
        for (const char* later : LaterEffects)
            if (key == QLatin1String(later))
                return LaterEffectMs;
    return QuickEffectMs;
}

QString ContextName(const TContext& C) {
    QString name = QLatin1String(C.Place.File);
    if (C.Place.Through)
        name += QStringLiteral(", selection");
    if (C.Prepare != TPrepare::None)
        name += QStringLiteral(", ") + QLatin1String(PrepareNames[int(C.Prepare)]);
    if (C.First)
        name += QStringLiteral(", after ") + QLatin1String(C.First);
    if (C.EscapeAfterFirst)
        name += QStringLiteral(" and Escape");
    return name;
}

// ---- where a greyed command is enabled ----------------------------------------------------------
// A command greyed in its context for want of what a person may well have (a browser, an update
// address, a download running, a button chosen in a Customize window) is run once more where it
// has that, set up as a person sets it up: its row keeps the greyed state and reason, and says
// after them what the command did there.
struct TEnabledRun {
    // Where it ran, as the table says it: "Google Chrome set up in Preferences".
    const char* Where;
    TContext Context;
};

const TEnabledRun EnabledRuns[] = {
    {"Google Chrome set up in Preferences", {"ActPreviewChrome", PhpWord, TPrepare::Browser}},
    {"Opera set up in Preferences", {"ActPreviewOpera", PhpWord, TPrepare::Browser}},
    {"Edge set up in Preferences", {"ActPreviewEdge", PhpWord, TPrepare::Browser}},
    // Change Icon's button in the Customize window of the toolbar's own menu; the picture is
    // the page's image, beside the documents.
    {"pressed in a toolbar's Customize window, its first button chosen",
     {.Key = "ActCustomizeToolbarIcon",
      .Place = PhpWord,
      .OkFile = "pic.png",
      .Host = TContext::THost::ToolbarCustomize,
      .InHost = {.Widget = "QListWidget", .Pick = true, .Press = "Change Icon..."}}},
    {"a page downloading from a server that does not answer",
     {"ActStopURL", PhpWord, TPrepare::Downloading}},
    {"an update address set, its feed offering a newer build",
     {"ActNewVersion", PhpWord, TPrepare::UpdateOffered}},
};

const TEnabledRun* EnabledRunOf(const QString& Command) {
    for (const TEnabledRun& e : EnabledRuns)
        if (Command == QLatin1String(e.Context.Key))
            return &e;
    return nullptr;
}

// ---- what a person sees -------------------------------------------------------------------------

// Names with the test's temporary folder, the program's folder and the folder of each command's
// documents left out, so the table is the same on every run and in every clone.
QString Unhomed(QString Text) {
    static const QRegularExpression folder(QStringLiteral("/census/[A-Za-z0-9]+(-ok)?\\b"));
    if (const QString served = ServedFolder(); !served.isEmpty())
        Text.replace(served, QStringLiteral("<site>"));
    Text.replace(TestHome(), QStringLiteral("~"));
    Text.replace(QDir(QCoreApplication::applicationDirPath()).absolutePath(),
                 QStringLiteral("<program folder>"));
    Text.replace(folder, QStringLiteral("/census"));
    // A loopback server's port (a Codex session's own) is another on every run, and the built-in
    // web server's is the first free one from its setting's: another test running beside this
    // one may hold that.
    static const QRegularExpression loopbackPort(
        QStringLiteral("\\b(127\\.0\\.0\\.1|localhost):\\d+"));
    Text.replace(loopbackPort, QStringLiteral("\\1:<port>"));
    return Text;
}

QString Plain(const QString& Text) {
    return Unhomed(Text).simplified();
}

// A date or a time of day the program wrote (a date stamp) as the table shows it, so that the
// table is the same on every day.
QString Timeless(QString Text) {
    static const QRegularExpression date(QStringLiteral("\\b\\d{1,2} [A-Z][a-z]{2} \\d{4}\\b"));
    static const QRegularExpression time(QStringLiteral("\\b\\d{1,2}:\\d{2}(:\\d{2})?\\b"));
    Text.replace(date, QStringLiteral("<date>"));
    Text.replace(time, QStringLiteral("<time>"));
    return Text;
}

// How much of a changed line the table shows.
constexpr qsizetype DigestWidth = 80;

// A line of text as the table shows it: a code span (markup in it stays text), at most
// DigestWidth characters from From, "..." where it was cut.
QString DigestLine(const QString& Line, qsizetype From) {
    QString part = Line.mid(From);
    const bool cut = part.size() > DigestWidth;
    part = part.left(DigestWidth);
    part.replace(u'\t', QStringLiteral("\\t"));
    if (From > 0)
        part.prepend(QStringLiteral("..."));
    if (cut)
        part += QStringLiteral("...");
    if (part.isEmpty())
        return QStringLiteral("(empty)");
    const QString tick = part.contains(u'`') ? QStringLiteral("``") : QStringLiteral("`");
    const QString pad =
        part.startsWith(u'`') || part.endsWith(u'`') ? QStringLiteral(" ") : QString();
    return tick + pad + part + pad + tick;
}

// Where the caret went: line and column, the column counted in the line as the table shows it
// (a date the program wrote before the caret is as long as "<date>").
QString CaretDigest(const QString& Text, QPoint Caret) {
    const QString line = Text.section(u'\n', Caret.y(), Caret.y());
    const int column = int(Timeless(Unhomed(line.left(Caret.x()))).size()) +
                       std::max(0, Caret.x() - int(line.size()));
    return QStringLiteral("caret to %1:%2").arg(Caret.y() + 1).arg(column + 1);
}

// The selection as the table shows it: its first line, and how many lines it spans.
QString SelectionDigest(const QString& Selected) {
    if (Selected.isEmpty())
        return QStringLiteral("no selection");
    const QStringList lines = Timeless(Unhomed(Selected)).remove(u'\r').split(u'\n');
    // Its first line with something on it (a rule's selection starts after its "{").
    QString first;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
    QString digest = QStringLiteral("selection ") + DigestLine(first, 0);
    if (lines.size() > 1)
        digest += QStringLiteral(" (%1 lines)").arg(lines.size());
    return digest;
}

// A change of the text as a short digest a reviewer can judge: the first changed line before ->
// after (from a little before the first changed character when that is far along the line), and
// the number of lines when it changed.
QString TextDigest(const QString& Before, const QString& After) {
    const QStringList was = Timeless(Unhomed(Before)).split(u'\n');
    const QStringList now = Timeless(Unhomed(After)).split(u'\n');
    qsizetype line = 0;
    while (line < was.size() && line < now.size() && was[line] == now[line])
        ++line;
    const QString a = was.value(line);
    const QString b = now.value(line);
    qsizetype column = 0;
    while (column < a.size() && column < b.size() && a[column] == b[column])
        ++column;
    const qsizetype from = column > DigestWidth - 20 ? column - 20 : 0;
    QString digest = QStringLiteral("text line %1: %2 -> %3")
                         .arg(line + 1)
                         .arg(line < was.size() ? DigestLine(a, from) : QStringLiteral("(none)"),
                              line < now.size() ? DigestLine(b, from) : QStringLiteral("(none)"));
    if (was.size() != now.size())
        digest += QStringLiteral(" (%1 -> %2 lines)").arg(was.size()).arg(now.size());
    return digest;
}

// A message's text as the table shows it: its start.
QString Excerpt(const QString& Text) {
    const QString plain = Plain(Text);
    return plain.size() <= 70 ? plain : plain.left(70) + QStringLiteral("...");
}

QString WidgetName(const QWidget* W) {
    QString name = W->windowTitle();
    if (name.isEmpty())
        name = W->objectName();
    if (name.isEmpty())
        name = QLatin1String(W->metaObject()->className());
    return Plain(name);
}

// A widget inside a window, by its own name.
QString InnerName(const QWidget* W) {
    return W->objectName().isEmpty() ? QLatin1String(W->metaObject()->className())
                                     : W->objectName();
}

QString ZoneShape(const TDockZone* Z) {
    if (!Z)
        return QString();
    switch (Z->Kind()) {
    case zkPanel:
        return QStringLiteral("p");
    case zkTabs:
        return QStringLiteral("t%1").arg(Z->TabCount());
    default: {
        QStringList parts;
        for (int i = 0; i < Z->ChildCount(); ++i)
            if (Z->Child(i)->Visible())
                parts << ZoneShape(Z->Child(i));
        return (Z->Kind() == zkHorz ? QStringLiteral("h(") : QStringLiteral("v(")) +
               parts.join(u',') + u')';
    }
    }
}

QByteArray FileHash(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("?");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// The files whose writing is no command's doing: the window's settings store (written a moment
// after every command; a setting is compared as a value), the code index's databases (written by
// its scan in the background, as far as it has come), the remembered carets of closed
// documents, the file dialogs' own memory, and the AI chat's history (each conversation kept
// under the time it began, as it goes on: the chat shows what it got).
bool Bookkeeping(const QString& Name) {
    return Name.endsWith(QLatin1String("/registry.dat")) ||
           Name.contains(QLatin1String("/library_data/")) ||
           Name.endsWith(QLatin1String("/memory.ini")) ||
           Name.endsWith(QLatin1String("/QtProject.conf")) ||
           Name.contains(QLatin1String("/settings/aichat/"));
}

// The settings that are such bookkeeping too: the chat history's current conversation.
bool BookkeepingSetting(const QString& Path) {
    return Path == QLatin1String("Tools\\AICurrentConversationFile");
}

// A panel by its caption, without the sign a busy panel turns in front of it ("\u25F4 AI Chat").
QString PanelName(const QDockWidget* Panel) {
    QString name = WidgetName(Panel);
    if (name.size() > 2 && name[0] >= QChar(0x25F4) && name[0] <= QChar(0x25F7) && name[1] == u' ')
        name.remove(0, 2);
    return name;
}

// The main window's own toolbars (those of panels come and go with them).
QList<QToolBar*> MainToolBars() {
    TLarkwell& window = TestProgram().Window();
    QList<QToolBar*> bars;
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        if (bar->parentWidget() == &window)
            bars << bar;
    return bars;
}

// The folder of the documents the command at hand finds open.
QString CommandFolder;

// The pages the documents' previews started and finished to load (a reload changes nothing
// else a person sees). A dialog's own preview (the text shadow's, the gradient's) is part of
// the dialog, and loads whenever the engine gets to it.
int PageLoads = 0;
int PagesLoaded = 0;

void WatchPreviews() {
    static QList<QPointer<QWebEngineView>> watched;
    for (QWebEngineView* v : TestProgram().Window().findChildren<QWebEngineView*>())
        if (!qobject_cast<QDialog*>(v->window()) && !watched.contains(v)) {
            watched << v;
            QObject::connect(v, &QWebEngineView::loadStarted, v, [] { ++PageLoads; });
            QObject::connect(v, &QWebEngineView::loadFinished, v, [] { ++PagesLoaded; });
        }
}

// What a command may change, as a person would see it.
struct TSnapshot {
    int Documents = 0;
    QString Active;
    int Views = 0;
    QString DocumentTab;
    QString Zones;
    // The active editor's.
    QString Text;
    QPoint Caret;
    int SelStart = 0, SelLength = 0;
    QString Selected;
    QString Marks;
    int PageLoads = 0;
    QString Focus;
    QStringList Windows;
    std::map<QString, bool> Panels;
    std::map<QString, bool> Bars;
    std::map<QString, QString> Settings;
    std::map<QString, bool> Checked;
    std::map<QString, QByteArray> Files;
    QString Clipboard;
    QString Status;
    QStringList Output;
    QStringList Started;
    bool DebuggerListening = false;
    // Where a debugging session is: "running", "paused at line 9"; empty without one.
    QString Debugging;
    // The AI chat's last entry: its kind and its text.
    QString Chat;
    // The lists a person edits in dialogs and meets in menus and lists: the web links, the
    // external tools, the context menus' items, the frameworks chosen for the completion.
    std::map<QString, QStringList> Lists;
    // The address the open-URL download fetches while one runs.
    QString Downloading;
    // The Plugins menu's items (a plug-in's commands stand there).
    QStringList PluginsMenu;
    // The pictures of their own that toolbar buttons were given (Change Icon), by toolbar and
    // button.
    std::map<QString, QByteArray> Pictures;

    bool operator==(const TSnapshot&) const = default;
};

// ---- the AI stand-in ----------------------------------------------------------------------------
// The OpenAI-compatible endpoint the AI commands ask, on loopback, set up in the Preferences as a
// person sets one up.
TChatStandIn* AIEndpoint = nullptr;

// The answers the endpoint gives the command's requests, from now on.
void AnswerAIRequests(const char* Answer) {
    if (!AIEndpoint)
        return;
    AIEndpoint->ClearAnswers();
    if (!Answer)
        return;
    // The answer's first request and any that follow it (a follow-up after a tool's result).
    for (int i = 0; i < 4; ++i)
        AIEndpoint->Answer(TChatStandIn::Stream({TChatPiece::Content(QString::fromUtf8(Answer)),
                                                 TChatPiece::Finish(QStringLiteral("stop"))}));
}

// The chat's last entry as its page last showed it ("answer\nIt prints ..."). The page is read
// without waiting for it: each snapshot asks again, and the answer comes while the event loop
// turns. The reads are counted: one asked after something happened tells how the page stood
// then, once ChatReadsDone has reached it.
QString ChatShown;
int ChatReadsAsked = 0;
int ChatReadsDone = 0;

QWebEngineView* ChatView() {
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    return panel ? panel->findChild<QWebEngineView*>() : nullptr;
}

// Asks the page; the number of the read, 0 without a chat page.
int ReadChat() {
    QWebEngineView* view = ChatView();
    if (!view)
        return 0;
    const int read = ++ChatReadsAsked;
    view->page()->runJavaScript(
        QStringLiteral("(function () { var c = document.getElementById('conversation'); "
                       "var e = c ? c.lastElementChild : null; "
                       "while (e && !e.textContent.trim()) e = e.previousElementSibling; "
                       "if (!e) return ''; var copy = e.cloneNode(true); "
                       "copy.querySelectorAll('.code-buttons').forEach(function (b) { "
                       "b.remove(); }); "
                       "return e.className.replace(/^box /, '') + '\\n' + copy.textContent; "
                       "})()"),
        [read](const QVariant& Result) {
            ChatShown = Result.toString();
            ChatReadsDone = std::max(ChatReadsDone, read);
        });
    return read;
}

// The chat as its page stands now (a read asked now, and its answer waited for).
void ReadChatNow() {
    if (const int read = ReadChat())
        WaitUntil([read] { return ChatReadsDone >= read; }, 5000);
}

// The chat still waits for an answer: its last entry is the question or an answer coming in.
bool ChatAwaitsAnswer() {
    const QString kind = ChatShown.section(u'\n', 0, 0);
    return kind == QLatin1String("question") || kind.contains(QLatin1String("partial"));
}

// The lists of TSnapshot::Lists, by what a person calls them.
std::map<QString, QStringList> EditedLists() {
    const TEnvironment& e = Environment();
    std::map<QString, QStringList> lists = {{QStringLiteral("web links"), e.WebLinks},
                                            {QStringLiteral("external tools"), e.ExternalTools},
                                            {QStringLiteral("browsers"), e.Browsers},
                                            {QStringLiteral("folder mappings"), e.FolderMappings},
                                            {QStringLiteral("auto-replace"), e.AutoReplace}};
    const struct {
        const char* Name;
        const char* Menu;
    } menus[] = {{"the editor's context menu", "PopupMenu"}, {"the tabs' menu", "TaskbarPopup"}};
    for (const auto& m : menus)
        if (const auto* menu = TestProgram().Window().findChild<QMenu*>(QLatin1String(m.Menu))) {
            QStringList& items = lists[QLatin1String(m.Name)];
            for (const QAction* a : menu->actions())
                items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        }
    QStringList& chosen = lists[QStringLiteral("frameworks chosen")];
    if (TfmFrameworks::ListExternalLibraries)
        for (const QString& name : TfmFrameworks::ListExternalLibraries())
            if (TfmFrameworks::FrameworkSelected(name))
                chosen << name;
    return lists;
}

// A running debugging session as the window shows it: the line it waits at (marked in the
// active document, the step commands on), or running.
QString DebuggingState() {
    const QAction* step = TestProgram().Actions().Action(QStringLiteral("ActDbgStepOver"));
    if (!step || !step->isEnabled())
        return QStringLiteral("running");
    if (TChildForm* f = ChildFormManager->ActiveChild())
        for (const TEasyBookMark& m : f->EditSource()->LineStyles().Items())
            if (m.Value == lsDebuggerBreak)
                return QStringLiteral("paused at line %1").arg(m.Y + 1);
    return QStringLiteral("paused");
}

TSnapshot Take() {
    TSnapshot s;
    TLarkwell& window = TestProgram().Window();
    s.Documents = ChildFormManager->FormCount();
    if (TChildForm* f = ChildFormManager->ActiveChild()) {
        s.Active = Plain(f->FName);
        s.Views = int(f->DocumentViews().size());
        s.DocumentTab = f->TabSet()->tabText(f->TabSet()->currentIndex()).remove(u'&');
        TCustomEasyEdit* e = f->Editor();
        s.Text = e->Lines().ToStringList().join(u'\n');
        s.Caret = e->CurrentPosition();
        if (e->SelAvail()) {
            s.SelStart = e->SelStart();
            s.Selected = e->GetSelText();
            s.SelLength = e->SelLength();
        }
        for (const TEasyBookMark& m : f->EditSource()->BookMarks().Items())
            s.Marks += QStringLiteral("b%1:%2:%3 ").arg(m.Value).arg(m.Y).arg(m.X);
        for (const TEasyBookMark& m : f->EditSource()->LineStyles().Items())
            s.Marks += QStringLiteral("s%1:%2 ").arg(m.Value).arg(m.Y);
    }
    s.Zones = ZoneShape(window.DockSite()->RootZone());
    WatchPreviews();
    s.PageLoads = PageLoads;
    if (const QWidget* w = QApplication::focusWidget())
        s.Focus = InnerName(w);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && !qobject_cast<QDockWidget*>(w) &&
            !w->inherits("QTipLabel"))
            s.Windows << WidgetName(w);
    s.Windows.sort();
    if (TToolPanels* panels = window.ToolPanels())
        for (QDockWidget* d : panels->Panels())
            s.Panels[PanelName(d)] = panels->IsPanelOpen(d->objectName());
    for (QToolBar* bar : MainToolBars()) {
        s.Bars[QStringLiteral("toolbar ") + WidgetName(bar)] = !bar->isHidden();
        for (const TBarItemLink& link : ReadBarLinks(bar))
            if (link.UserDefine & TBarItemLink::udGlyph) {
                const QAction* a = TestProgram().Actions().Action(link.ItemName);
                const QString button = a ? a->text().remove(u'&') : link.ItemName;
                s.Pictures[QStringLiteral("toolbar %1 button \"%2\"")
                               .arg(WidgetName(bar), button)] = link.UserGlyph;
            }
    }
    if (const QMenu* menu = window.findChild<QMenu*>(QStringLiteral("MenuPlugins")))
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                s.PluginsMenu << a->text().remove(u'&');
    s.Bars[QStringLiteral("status bar")] = !window.statusBar()->isHidden();
    if (TfmFindFlat* bar = FindBar())
        s.Bars[QStringLiteral("find bar")] = bar->isVisible();
    if (TfmFindInFilesFlat* bar = FindInFilesBar())
        s.Bars[QStringLiteral("find in files bar")] = bar->isVisible();
    for (const TSettingDescriptor& d : SettingDescriptors())
        if (!BookkeepingSetting(d.Path()))
            s.Settings[d.Path()] = SettingStoredText(d, AppSettings);
    for (const TActionRow& row : ActionTable())
        if (const QAction* a = TestProgram().Actions().Action(QLatin1String(row.Name));
            a && a->isCheckable())
            s.Checked[QLatin1String(row.Name)] = a->isChecked();
    // The command's documents' folder and the per-user folders.
    for (const QString& folder : {CommandFolder, TestHome() + QStringLiteral("/XDG_CONFIG_HOME"),
                                  TestHome() + QStringLiteral("/XDG_DATA_HOME")}) {
        // Hidden files are the engines' own (the web engine's locks and caches).
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            if (!Bookkeeping(name))
                s.Files[Plain(name)] = FileHash(name);
        }
    }
    // The files on the FTP site, as its server keeps them.
    if (const QString served = ServedFolder(); !served.isEmpty()) {
        QDirIterator it(served, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            s.Files[Plain(name)] = FileHash(name);
        }
    }
    s.Clipboard = QApplication::clipboard()->text();
    s.Status = GetStatusText();
    if (const TDbgListener* debugger = TestProgram().Window().DbgListener()) {
        s.DebuggerListening = debugger->IsListening();
        if (debugger->SessionActive())
            s.Debugging = DebuggingState();
    }
    if (TpnOutput* out = TpnOutput::Instance())
        for (int i = 0; i < out->lvOutput()->topLevelItemCount(); ++i)
            s.Output << out->lvOutput()->topLevelItem(i)->text(0);
    if (const TDownloadThr* download = OpenUrlDownload())
        s.Downloading = Plain(download->FURL);
    ReadChat();
    s.Chat = ChatShown;
    s.Lists = EditedLists();
    QFile log(StartedLog());
    if (log.open(QIODevice::ReadOnly))
        s.Started = QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return s;
}

template <typename T>
void CompareMaps(const std::map<QString, T>& Before, const std::map<QString, T>& After,
                 const std::function<QString(const QString&, const T*, const T*)>& Say,
                 QStringList& Out) {
    for (const auto& [key, value] : After) {
        const auto was = Before.find(key);
        if (was == Before.end())
            Out << Say(key, nullptr, &value);
        else if (was->second != value)
            Out << Say(key, &was->second, &value);
    }
    for (const auto& [key, value] : Before)
        if (!After.count(key))
            Out << Say(key, &value, nullptr);
}

// What changed from Before to After, one short phrase each.
QStringList Changes(const TSnapshot& Before, const TSnapshot& After, bool WindowShown) {
    QStringList out;
    if (After.Documents != Before.Documents)
        out << QStringLiteral("documents %1 -> %2").arg(Before.Documents).arg(After.Documents);
    if (After.Active != Before.Active) {
        out << QStringLiteral("active document %1")
                   .arg(After.Active.isEmpty() ? QStringLiteral("none") : After.Active);
    } else {
        if (After.Views != Before.Views)
            out << QStringLiteral("views %1 -> %2").arg(Before.Views).arg(After.Views);
        if (After.DocumentTab != Before.DocumentTab)
            out << QStringLiteral("document tab \"%1\"").arg(After.DocumentTab);
        if (After.Text != Before.Text)
            out << TextDigest(Before.Text, After.Text);
        if (After.Caret != Before.Caret)
            out << CaretDigest(After.Text, After.Caret);
        if (After.SelStart != Before.SelStart || After.SelLength != Before.SelLength)
            out << SelectionDigest(After.Selected);
        if (After.Marks != Before.Marks)
            out << QStringLiteral("marks changed");
    }
    if (After.PageLoads != Before.PageLoads)
        out << QStringLiteral("preview page loaded");
    if (After.Zones != Before.Zones)
        out << QStringLiteral("document area %1 -> %2").arg(Before.Zones, After.Zones);
    for (const QString& w : After.Windows)
        if (!Before.Windows.contains(w))
            out << QStringLiteral("window \"%1\" shown").arg(w);
    CompareMaps<bool>(
        Before.Panels, After.Panels,
        [](const QString& K, const bool*, const bool* V) {
            return QStringLiteral("panel \"%1\" %2").arg(K, V && *V ? "shown" : "hidden");
        },
        out);
    CompareMaps<bool>(
        Before.Bars, After.Bars,
        [](const QString& K, const bool*, const bool* V) {
            return QStringLiteral("%1 %2").arg(K, V && *V ? "shown" : "hidden");
        },
        out);
    CompareMaps<QByteArray>(
        Before.Pictures, After.Pictures,
        [](const QString& K, const QByteArray* Was, const QByteArray* Now) {
            return QStringLiteral("%1 %2").arg(K, !Was   ? "given a picture of its own"
                                                  : !Now ? "given its command's picture back"
                                                         : "given another picture");
        },
        out);
    for (const QString& item : After.PluginsMenu)
        if (!Before.PluginsMenu.contains(item))
            out << QStringLiteral("Plugins menu item \"%1\" added").arg(item);
    for (const QString& item : Before.PluginsMenu)
        if (!After.PluginsMenu.contains(item))
            out << QStringLiteral("Plugins menu item \"%1\" gone").arg(item);
    CompareMaps<QString>(
        Before.Settings, After.Settings,
        [](const QString& K, const QString* Was, const QString* Now) {
            const auto value = [](const QString* V) {
                return V ? u'"' + Excerpt(*V) + u'"' : QStringLiteral("none");
            };
            return QStringLiteral("setting %1: %2 -> %3").arg(K, value(Was), value(Now));
        },
        out);
    QStringList checks;
    CompareMaps<bool>(
        Before.Checked, After.Checked,
        [](const QString& K, const bool*, const bool* V) {
            return QStringLiteral("%1 %2").arg(K, V && *V ? "checked" : "unchecked");
        },
        checks);
    if (checks.size() > 3)
        out << QStringLiteral("%1 check marks changed").arg(checks.size());
    else
        out += checks;
    CompareMaps<QByteArray>(
        Before.Files, After.Files,
        [](const QString& K, const QByteArray* Was, const QByteArray* Now) {
            return QStringLiteral("file %1 %2")
                .arg(K, !Was   ? "written"
                        : !Now ? "deleted"
                               : "changed");
        },
        out);
    if (After.Clipboard != Before.Clipboard)
        out << QStringLiteral("clipboard changed");
    if (After.Status != Before.Status && !After.Status.trimmed().isEmpty())
        out << QStringLiteral("status \"%1\"").arg(Excerpt(After.Status));
    if (After.Output != Before.Output)
        out << QStringLiteral("Output panel message");
    if (After.DebuggerListening != Before.DebuggerListening)
        out << (After.DebuggerListening ? QStringLiteral("debugger listening")
                                        : QStringLiteral("debugger stopped listening"));
    CompareMaps<QStringList>(
        Before.Lists, After.Lists,
        [](const QString& K, const QStringList* Was, const QStringList* Now) {
            const qsizetype was = Was ? Was->size() : 0;
            const qsizetype now = Now ? Now->size() : 0;
            return was == now ? QStringLiteral("%1 changed").arg(K)
                              : QStringLiteral("%1 %2 -> %3").arg(K).arg(was).arg(now);
        },
        out);
    if (After.Chat != Before.Chat && !After.Chat.isEmpty())
        out << QStringLiteral("chat shows %1 \"%2\"")
                   .arg(After.Chat.section(u'\n', 0, 0), Excerpt(After.Chat.section(u'\n', 1)));
    if (After.Downloading != Before.Downloading)
        out << (After.Downloading.isEmpty()
                    ? QStringLiteral("download of %1 stopped").arg(Before.Downloading)
                    : QStringLiteral("download of %1 started").arg(After.Downloading));
    if (After.Debugging != Before.Debugging)
        out << (After.Debugging.isEmpty() ? QStringLiteral("debugging session ended")
                                          : QStringLiteral("debugging session ") + After.Debugging);
    for (qsizetype i = Before.Started.size(); i < After.Started.size(); ++i)
        out << QStringLiteral("started %1").arg(Plain(After.Started[i]));
    // Where the keyboard went, unless a window took it and gave it back.
    if (out.isEmpty() && !WindowShown && After.Focus != Before.Focus && !After.Focus.isEmpty())
        out << QStringLiteral("focus to %1").arg(After.Focus);
    return out;
}

// ---- dialogs and menus --------------------------------------------------------------------------
// While a command runs, every dialog it waits on and every menu it opens is noted and answered
// as a person would: menus closed with Escape, a message with only one button (a note) with that
// button; a question or a dialog with Cancel (No, Close), or with OK (Yes, Save, Open) on what
// it shows. So no command holds the test.

enum class TAnswer { Cancel, Ok };

// The windows that only wait for an answer from elsewhere and close themselves when it comes.
const char* const WaitingWindowTitles[] = {"Connecting", "Waiting for AI..."};

bool WaitingWindow(const QWidget* W) {
    return std::any_of(std::begin(WaitingWindowTitles), std::end(WaitingWindowTitles),
                       [W](const char* Title) { return W->windowTitle() == QLatin1String(Title); });
}

// The list or field of Dialog the choice is made in: by its object name or class name, else
// the first that shows (a field to type into, else a list or a drop-down list).
QWidget* ChoiceTarget(QDialog* Dialog, const char* Widget, bool Field) {
    for (QWidget* w : Dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || w->window() != Dialog)
            continue;
        if (Widget) {
            if (w->objectName() == QLatin1String(Widget) ||
                qstrcmp(w->metaObject()->className(), Widget) == 0)
                return w;
            continue;
        }
        if (Field) {
            const auto* line = qobject_cast<QLineEdit*>(w);
            if ((line && !line->isReadOnly()) || qobject_cast<QPlainTextEdit*>(w))
                return w;
        } else if ((qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w)) ||
                   qobject_cast<QComboBox*>(w)) {
            return w;
        }
    }
    return nullptr;
}

enum class TChoiceMade { Made, NotYet, Impossible };

// The census's site opened in the Browse FTP window as a person opens it (picked in the
// connections, Enter), then its listing waited for.
TChoiceMade OpenFtpSite(TfrmBrowseFtp& Window) {
    if (!Window.Connected()) {
        if (!Window.property("censusConnecting").toBool()) {
            QTreeWidget* tree = Window.ConnectionsTree();
            const QList<QTreeWidgetItem*> found =
                tree->findItems(SiteName, Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty())
                return TChoiceMade::Impossible;
            tree->scrollToItem(found[0]);
            ClickAt(tree->viewport(), tree->visualItemRect(found[0]).center(), Qt::LeftButton);
            PressKey(tree, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            Window.setProperty("censusConnecting", true);
        }
        return TChoiceMade::NotYet;
    }
    const QTreeView* list = Window.RemoteList();
    return list->model() && list->model()->rowCount(list->rootIndex()) > 0 ? TChoiceMade::Made
                                                                           : TChoiceMade::NotYet;
}

// The hosted libraries' list is a page: its first library's heading clicked, as a person clicks
// it, once the page shows the list (which closes the dialog with that library's snippet).
TChoiceMade PickFirstLibrary(TfmInsertJSLibrary& Dialog) {
    if (Dialog.ListsShown == 0 || Dialog.Entries.isEmpty())
        return TChoiceMade::NotYet;
    const QPoint at = JsLibraryHeadingCentre(Dialog, Dialog.Entries.first().Heading);
    if (at == QPoint(-1, -1))
        return TChoiceMade::NotYet;
    QWidget* target = Dialog.WebkitBrowser->focusProxy() ? Dialog.WebkitBrowser->focusProxy()
                                                         : Dialog.WebkitBrowser;
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return TChoiceMade::Made;
}

// The choice made as a person makes it: the entry clicked (ticked with Space), the field's text
// selected and typed over, the button clicked. Impossible when the dialog has nothing to make it
// in; not yet while the dialog is still filling its list.
TChoiceMade MakeChoice(QDialog* Dialog, const TChoice& Choice) {
    if (auto* libraries = qobject_cast<TfmInsertJSLibrary*>(Dialog); libraries && Choice.Pick)
        return PickFirstLibrary(*libraries);
    if (auto* ftp = qobject_cast<TfrmBrowseFtp*>(Dialog); ftp && Choice.Connect)
        if (const TChoiceMade opened = OpenFtpSite(*ftp); opened != TChoiceMade::Made)
            return opened;
    if (Choice.Type) {
        QWidget* target = ChoiceTarget(Dialog, Choice.Widget, true);
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(target))
            target = spin->findChild<QLineEdit*>();
        else if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit())
            target = combo->lineEdit();
        if (!target)
            return TChoiceMade::Impossible;
        target->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(target))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
            plain->selectAll();
        TypeText(target,
                 QString::fromUtf8(Choice.Type).replace(QStringLiteral("<folder>"), CommandFolder));
    }
    if (Choice.Pick || Choice.Tick) {
        // A list after a typed filter is the first that shows.
        QWidget* target = ChoiceTarget(Dialog, Choice.Type ? nullptr : Choice.Widget, false);
        if (auto* combo = qobject_cast<QComboBox*>(target)) {
            if (combo->count() == 0)
                return TChoiceMade::Impossible;
            combo->setFocus();
            combo->setCurrentIndex(0);
            emit combo->activated(0);
            emit combo->textActivated(combo->itemText(0));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(target)) {
            const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
            if (!first.isValid())
                return TChoiceMade::Impossible;
            view->scrollTo(first);
            ClickAt(view->viewport(), view->visualRect(first).center(), Qt::LeftButton);
            if (Choice.Tick)
                PressKey(view, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        } else {
            return TChoiceMade::Impossible;
        }
    }
    if (Choice.Press) {
        for (QAbstractButton* b : Dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->window() == Dialog &&
                b->text().remove(u'&') == QLatin1String(Choice.Press)) {
                // From the event loop: a question it raises is answered by the next ticks.
                QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                return TChoiceMade::Made;
            }
        return TChoiceMade::Impossible;
    }
    return TChoiceMade::Made;
}

class TDialogCloser : public QObject {
public:
    TDialogCloser() {
        FTimer.setInterval(15);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start(TAnswer Answer = TAnswer::Cancel, const QString& FileChoice = QString(),
               const TChoice& Choice = TChoice(), const TChoice& InHost = TChoice()) {
        FAnswer = Answer;
        FFileChoice = FileChoice;
        FChoice = Choice;
        FChosen = false;
        FInHost = InHost;
        FHost.clear();
        FHostChosen = false;
        AtDialog.reset();
        Seen.clear();
        Notes.clear();
        Dialogs = 0;
        Popups = 0;
        FChatWaits = 0;
        FChatRead = 0;
        FNoted.clear();
        FTries.clear();
        FTimer.start();
    }
    void Stop() {
        Tick();
        FTimer.stop();
    }

    // What was shown, one phrase each, in order.
    QStringList Seen;
    // The notes' texts: messages with nothing to choose.
    QStringList Notes;
    // The questions and dialogs, which ask the person to choose.
    int Dialogs = 0;
    // The menus and other pop-ups.
    int Popups = 0;
    // What a person saw as the first question or dialog came up (the dialog itself left out):
    // what changed before it was the command's preparation, what changed after it the answer's.
    std::optional<TSnapshot> AtDialog;

private:
    int& TriesOf(QWidget* W) {
        for (auto& [window, tries] : FTries)
            if (window == W)
                return tries;
        FTries.emplace_back(W, 0);
        return FTries.back().second;
    }

    bool Noted(const QWidget* W) const {
        return std::any_of(FNoted.begin(), FNoted.end(),
                           [W](const QPointer<QWidget>& P) { return P == W; });
    }

    // Once per window, however many ticks see it.
    bool FirstTime(QWidget* W) {
        for (const QPointer<QWidget>& p : FNoted)
            if (p == W)
                return false;
        FNoted << W;
        return true;
    }

    // The button clicked from the event loop, not from inside the tick: what it opens (a
    // question after OK) runs its own loop, in which the ticks go on.
    static void Press(QAbstractButton* Button) {
        QMetaObject::invokeMethod(Button, &QAbstractButton::click, Qt::QueuedConnection);
    }

    // The dialog's OK: its button box's accepting button, else its default button, else one
    // captioned OK; none for a dialog without one (greyed or not).
    static QAbstractButton* OkButton(QDialog* Dialog) {
        const auto own = [Dialog](QAbstractButton* B) {
            return B->isVisible() && B->window() == Dialog;
        };
        for (QDialogButtonBox* box : Dialog->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if ((box->buttonRole(b) == QDialogButtonBox::AcceptRole ||
                     box->buttonRole(b) == QDialogButtonBox::YesRole) &&
                    own(b))
                    return b;
        for (QPushButton* b : Dialog->findChildren<QPushButton*>())
            if (b->isDefault() && own(b))
                return b;
        for (QPushButton* b : Dialog->findChildren<QPushButton*>()) {
            const QString text = b->text().remove(u'&');
            if (own(b) && (text == QLatin1String("OK") || text == QLatin1String("Ok") ||
                           text == QLatin1String("Save") || text == QLatin1String("Open")))
                return b;
        }
        return nullptr;
    }

    void Tick() {
        // What a tick does may turn the event loop (keys typed): the ticks meanwhile wait.
        if (FInTick)
            return;
        FInTick = true;
        const auto done = qScopeGuard([this] { FInTick = false; });
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Seen << QStringLiteral("%1 \"%2\" shown")
                        .arg(qobject_cast<QMenu*>(popup) ? "menu" : "popup", WidgetName(popup));
            ++Popups;
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // A window answered waits a few ticks for its answer to be taken; one that stays after
        // OK is cancelled (OK on its defaults is not possible there).
        int& tries = TriesOf(modal);
        if (tries++ % 10 != 0)
            return;
        // A window that waits for an answer and closes itself once it came (a check's
        // "Connecting", the AI's "Waiting for AI...") is waited for, as a person waits; one
        // still up after a minute is cancelled. It is not noted: it may come and go between two
        // looks.
        if (WaitingWindow(modal)) {
            if (tries > 4000)
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        // The window the command is pressed in: the choice that presses it is made there, and
        // once the command's own dialogs are answered and the window is in front again, its OK
        // is pressed. It belongs to the context, not to what the command showed: not noted.
        if (auto* host = qobject_cast<QDialog*>(modal);
            host && FInHost.IsSet() && !qobject_cast<QMessageBox*>(host) &&
            !qobject_cast<QFileDialog*>(host) && (!FHost || FHost == host)) {
            FHost = host;
            if (ChoiceTakesTick(host, FInHost, FHostChosen, tries))
                return;
            QAbstractButton* ok = OkButton(host);
            if (ok && ok->isEnabled() && tries <= 30)
                Press(ok);
            else
                QMetaObject::invokeMethod(host, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        // The chat's page shows an answer as the dialog it leads to (its code's preview) comes
        // up: the dialog is noted and answered once a read of the page asked after it came
        // finds the chat behind it with the answer.
        if (!Noted(modal) && ChatView() && FChatWaits++ < 100) {
            if (FChatRead == 0 || (ChatReadsDone >= FChatRead && ChatAwaitsAnswer())) {
                FChatRead = ReadChat();
                return;
            }
            if (ChatReadsDone < FChatRead)
                return;
        }
        FChatRead = 0;
        const bool first = FirstTime(modal);
        // One that stays after OK is cancelled, and so is every window once a command has
        // brought up dozens (a question that comes back after each answer).
        const bool stuck = tries > 30 || FTries.size() > 40;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const bool note = box->buttons().size() <= 1;
            if (first && !note)
                NoteAtDialog(modal);
            if (first) {
                Seen << QStringLiteral("message \"%1\"").arg(Excerpt(box->text()));
                if (note)
                    Notes << Excerpt(box->text());
                else
                    ++Dialogs;
            }
            const auto yes = {QMessageBox::Yes,  QMessageBox::Ok,    QMessageBox::Save,
                              QMessageBox::Open, QMessageBox::Apply, QMessageBox::Retry};
            const auto no = {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close,
                             QMessageBox::Abort};
            for (const QMessageBox::StandardButton b :
                 FAnswer == TAnswer::Ok && !note && !stuck ? yes : no)
                if (QAbstractButton* button = box->button(b)) {
                    Press(button);
                    return;
                }
            if (QAbstractButton* button = box->escapeButton()) {
                Press(button);
                return;
            }
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (first) {
            NoteAtDialog(modal);
            const QString notice = dialog ? NoticeOf(dialog) : QString();
            Seen << QStringLiteral("dialog \"%1\" shown").arg(WidgetName(modal)) +
                        (notice.isEmpty() ? QString()
                                          : QStringLiteral(": \"%1\"").arg(Excerpt(notice)));
            ++Dialogs;
        }
        if (!dialog) {
            modal->close();
            return;
        }
        // A file dialog is given the context's file first, as a person picks it.
        if (auto* files = qobject_cast<QFileDialog*>(dialog);
            files && FAnswer == TAnswer::Ok && !FFileChoice.isEmpty())
            PickInFileDialog(files, FFileChoice);
        // The context's choice is made in the first dialog of its own; its OK waits a few ticks.
        if (FAnswer == TAnswer::Ok && FChoice.IsSet() && !qobject_cast<QFileDialog*>(dialog) &&
            !qobject_cast<QMessageBox*>(dialog) && ChoiceTakesTick(dialog, FChoice, FChosen, tries))
            return;
        QAbstractButton* ok = OkButton(dialog);
        if (FAnswer == TAnswer::Ok && ok && !stuck) {
            // A greyed OK may come on once the dialog has what it needs: the next ticks see.
            if (ok->isEnabled())
                Press(ok);
            return;
        }
        // An OK that stays greyed cannot be pressed (the dialog's defaults are not enough for
        // it), and a manager with only Close has none; both are closed as Cancel closes them.
        if (FAnswer == TAnswer::Ok)
            Seen << QStringLiteral("dialog \"%1\" %2, cancelled")
                        .arg(WidgetName(modal), !ok                ? "has no OK"
                                                : !ok->isEnabled() ? "with OK greyed"
                                                                   : "stays open on OK");
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }

    // Choice made in Dialog unless Chosen already: true when the tick went to it (it was made,
    // or is impossible, or waits for a list that fills from a page, up to half a minute). The
    // dialog's OK counts its patience from the choice on.
    bool ChoiceTakesTick(QDialog* Dialog, const TChoice& Choice, bool& Chosen, int& Tries) {
        if (Chosen)
            return false;
        const TChoiceMade made = MakeChoice(Dialog, Choice);
        if (made == TChoiceMade::NotYet && Tries < 2000)
            return true;
        Chosen = true;
        Tries = 1;
        if (made != TChoiceMade::Made)
            Seen << QStringLiteral("dialog \"%1\" has no place for the choice")
                        .arg(WidgetName(Dialog));
        return true;
    }

    void NoteAtDialog(QWidget* Modal) {
        if (AtDialog)
            return;
        AtDialog = Take();
        AtDialog->Windows.removeAll(WidgetName(Modal));
    }

    // The text of a dialog that only tells something (labels and the buttons that answer it),
    // as the table quotes it; empty for one with anything to fill in or choose (what takes the
    // keyboard, besides its buttons) or with more than one text.
    static QString NoticeOf(const QDialog* Dialog) {
        QString text;
        for (const QWidget* w : Dialog->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(Dialog) || w->window() != Dialog)
                continue;
            if (const auto* label = qobject_cast<const QLabel*>(w)) {
                if (label->text().trimmed().isEmpty())
                    continue;
                if (!text.isEmpty())
                    return QString();
                text = label->text();
            } else if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<const QPushButton*>(w)) {
                return QString();
            }
        }
        return text;
    }

    TAnswer FAnswer = TAnswer::Cancel;
    QString FFileChoice;
    TChoice FChoice;
    bool FChosen = false;
    TChoice FInHost;
    QPointer<QDialog> FHost;
    bool FHostChosen = false;
    bool FInTick = false;
    int FChatWaits = 0;
    int FChatRead = 0;
    QList<QPointer<QWidget>> FNoted;
    // Per window: one made where a closed one was (a question asked once per file) is another.
    std::vector<std::pair<QPointer<QWidget>, int>> FTries;
    QTimer FTimer;
};

// ---- the run ------------------------------------------------------------------------------------

// The menus a command's item is in, outermost first (the first such item of the menu bar);
// empty for a command with no menu item.
QList<QMenu*> MenuPath(const QAction* Action) {
    QList<QMenu*> path;
    std::function<bool(QMenu*)> walk = [&](QMenu* Menu) {
        path << Menu;
        for (QAction* a : Menu->actions()) {
            if (a == Action)
                return true;
            if (QMenu* sub = a->menu(); sub && walk(sub))
                return true;
        }
        path.removeLast();
        return false;
    };
    for (QAction* top : TestProgram().Window().menuBar()->actions())
        if (QMenu* menu = top->menu(); menu && walk(menu))
            return path;
    return {};
}

// The caption as the menus show it: "File > New".
QString MenuCaption(const TActionRow& Row) {
    QStringList parts;
    if (const QAction* a = TestProgram().Actions().Action(QLatin1String(Row.Name)))
        for (const QMenu* m : MenuPath(a))
            parts << m->title().remove(u'&');
    parts << QString::fromLatin1(Row.Caption).remove(u'&');
    return parts.join(QStringLiteral(" > "));
}

// A click on the command's menu item: its menus open (what they prepare as they open runs),
// close, and the item's command runs.
void Click(QAction* Action) {
    const QList<QMenu*> path = MenuPath(Action);
    for (QMenu* m : path)
        emit m->aboutToShow();
    for (auto m = path.rbegin(); m != path.rend(); ++m)
        emit(*m)->aboutToHide();
    Action->trigger();
}

// The first menu on the command's way that is greyed as a person opens them one by one (a greyed
// sub-menu does not open); none when the way is open. The menus opened are closed again.
QMenu* GreyedMenuOn(const QAction* Action) {
    const QList<QMenu*> path = MenuPath(Action);
    QList<QMenu*> opened;
    QMenu* greyed = nullptr;
    for (QMenu* m : path) {
        if (!m->menuAction()->isEnabled()) {
            greyed = m;
            break;
        }
        emit m->aboutToShow();
        opened << m;
    }
    for (auto m = opened.rbegin(); m != opened.rend(); ++m)
        emit(*m)->aboutToHide();
    return greyed;
}

// The menus down to Last: "HTML > Tables".
QString MenuTrail(const QAction* Action, const QMenu* Last) {
    QStringList parts;
    for (const QMenu* m : MenuPath(Action)) {
        parts << m->title().remove(u'&');
        if (m == Last)
            break;
    }
    return parts.join(QStringLiteral(" > "));
}

struct TResult {
    const TActionRow* Row;
    // works, refuses, greyed, unreachable, inert, greyed without a reason, skipped, missing
    QString State;
    QString What;
    // The reason the command gave once it had run and greyed itself (a download it stopped).
    QString GreyedAfter = {};
};

QString HintStatus(const TActionRow& Row) {
    return QString::fromLatin1(Row.Hint).section(u'|', 1);
}

// The page requests running when a command was run: one an earlier command started (Run to
// Cursor's, which lasts as long as its debugging session) is not this command's effect.
struct TRequests {
    const TDownloadThr* Debugger = DebuggerDownload();
    const TDownloadThr* OpenUrl = OpenUrlDownload();
};

// Runs the event loop until the command's effects are in: something changed and stayed so for
// a few turns, or nothing came within Ms. Windows closed meanwhile are freed.
TSnapshot SettleEffects(const TSnapshot& Before, const TRequests& Earlier,
                        const TDialogCloser& Closer, int Ms) {
    const auto turn = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    turn();
    // A tool the command runs in the hidden page answers when the page has done its work (the
    // first run also loads the page and the tool's libraries): the effect is in once no run
    // waits for its reply. The PHP formatter's run answers the same way, from its process.
    WaitUntil(
        [&] {
            turn();
            return PendingJsToolReplies() == 0 && !PhpFormatCommandRunning();
        },
        60000);
    // A transfer the command started (a publish, an upload, a reload) runs in a File Transfer
    // window of its own, which goes once it has finished.
    WaitUntil(
        [&] {
            turn();
            return TransferWindows().isEmpty();
        },
        60000);
    // An AI request is answered into the chat or a preview of its code; the chat's page shows
    // the answer a moment after it came.
    WaitUntil(
        [&] {
            turn();
            Take();
            return !CurrentAIRequest && !AIResultPending && !ChatAwaitsAnswer();
        },
        60000);
    TSnapshot now = Take();
    if (!WaitUntil(
            [&] {
                turn();
                return !Closer.Seen.isEmpty() || !((now = Take()) == Before);
            },
            Ms))
        return now;
    int same = 0;
    WaitUntil(
        [&] {
            turn();
            TSnapshot next = Take();
            same = next == now ? same + 1 : 0;
            now = std::move(next);
            return same >= 3;
        },
        2000);
    // A page request the command started (Debug > Run) ends in a document or a status text.
    const auto started = [&Earlier] {
        return (DebuggerDownload() && DebuggerDownload() != Earlier.Debugger) ||
               (OpenUrlDownload() && OpenUrlDownload() != Earlier.OpenUrl);
    };
    if (started()) {
        WaitUntil(
            [&] {
                turn();
                return !started();
            },
            30000);
        turn();
        now = Take();
    }
    // A debugging session the command started runs on until it ends or pauses at a line; what
    // the table shows is where it came to, not how far it got before the snapshot.
    const TDbgListener* debugger = TestProgram().Window().DbgListener();
    const QAction* step = TestProgram().Actions().Action(QStringLiteral("ActDbgStepOver"));
    if (debugger && debugger->SessionActive() && !(step && step->isEnabled())) {
        WaitUntil(
            [&] {
                turn();
                return !debugger->SessionActive() || (step && step->isEnabled());
            },
            30000);
        turn();
        now = Take();
    }
    return now;
}

// The command's effects settled, the chat as its page stands at their end.
TSnapshot Settle(const TSnapshot& Before, const TRequests& Earlier, const TDialogCloser& Closer,
                 int Ms) {
    TSnapshot now = SettleEffects(Before, Earlier, Closer, Ms);
    if (!ChatView())
        return now;
    ReadChatNow();
    return Take();
}

// A command run as part of a context (a split, a breakpoint), its dialogs closed.
void RunCommand(const char* Name, TDialogCloser& Closer, TAnswer Answer = TAnswer::Cancel,
                const TChoice& Choice = TChoice()) {
    if (QAction* a = TestProgram().Actions().Action(QLatin1String(Name))) {
        Closer.Start(Answer, QString(), Choice);
        Click(a);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Closer.Stop();
    }
}

// The modifier key let go, as the keyboard tells it: the program asks whether Shift is held when
// a command runs (a tag command then inserts its bare tag), so it must not stay down after the
// keys that selected the text.
void LetGo(QWidget* Target, Qt::Key Key) {
    QTest::keyRelease(Target, Key);
    QCoreApplication::processEvents();
}

// Opens the documents in a folder of their own (the program remembers a file's caret and marks),
// the context's last, clicks its caret into place and does what the context asks for first.
bool SetUpContext(const TContext& C, const QString& Folder, TDialogCloser& Closer) {
    CloseAllTestDocuments();
    QDir().mkpath(Folder);
    for (const auto& d : Documents) {
        QFile f(Folder + QLatin1String(d.Name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(d.Text);
    }
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(Folder + QStringLiteral("pic.png"));
    for (const auto& [name, text] : FolderFiles(Folder)) {
        QFile f(Folder + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(text);
    }
    for (const auto& d : Documents)
        if (QLatin1String(d.Name) != QLatin1String(C.Place.File))
            if (!OpenTestFile(Folder + QLatin1String(d.Name)))
                return false;
    TChildForm* form = OpenTestFile(Folder + QLatin1String(C.Place.File));
    if (!form)
        return false;
    TLarkwell& window = TestProgram().Window();
    // A layout an earlier command made goes with its documents.
    if (ZoneShape(window.DockSite()->RootZone()) != QStringLiteral("t4"))
        RunCommand("ActTabReset", Closer);
    QApplication::setActiveWindow(&window);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    QString text;
    for (const auto& d : Documents)
        if (QLatin1String(d.Name) == QLatin1String(C.Place.File))
            text = QString::fromUtf8(d.Text);
    const qsizetype at = text.indexOf(QLatin1String(C.Place.At));
    if (at < 0)
        return false;
    const QString head = text.left(at);
    ClickText(editor,
              QPoint(int(head.size() - (head.lastIndexOf(u'\n') + 1)), int(head.count(u'\n'))),
              Qt::LeftButton);
    if (C.Place.Through) {
        const qsizetype end = text.indexOf(QLatin1String(C.Place.Through), at);
        if (end < 0)
            return false;
        // Down to the line the selection ends on, then along it: Right at the end of a line
        // goes on past it, not to the next line.
        const QString upTo = text.left(end + qsizetype(qstrlen(C.Place.Through)));
        const int line = int(upTo.count(u'\n'));
        const int column = int(upTo.size() - (upTo.lastIndexOf(u'\n') + 1));
        for (int i = editor->CurrentPosition().y(); i < line; ++i)
            PressKey(editor, Qt::Key_Down, Qt::ShiftModifier);
        for (int i = editor->CurrentPosition().x(); i < column; ++i)
            PressKey(editor, Qt::Key_Right, Qt::ShiftModifier);
        for (int i = editor->CurrentPosition().x(); i > column; --i)
            PressKey(editor, Qt::Key_Left, Qt::ShiftModifier);
        LetGo(editor, Qt::Key_Shift);
    }
    switch (C.Prepare) {
    case TPrepare::None:
        break;
    case TPrepare::Edited:
        TypeText(editor, QStringLiteral("x"));
        break;
    case TPrepare::Bookmarked: {
        // As Ctrl+Shift+digit sets them, at the starts of these lines.
        const int lines[] = {0, 1, 2, 3, 4, 5, 6, 11, 12, 13};
        for (int n = 0; n <= 9; ++n)
            form->EditSource()->SetBookMark(n, QPoint(0, lines[n]));
        break;
    }
    case TPrepare::Jumped:
        PressKey(editor, Qt::Key_End, Qt::ControlModifier);
        LetGo(editor, Qt::Key_Control);
        ClickText(editor, QPoint(0, 2), Qt::LeftButton);
        break;
    case TPrepare::Macro:
    case TPrepare::MacroSaved:
        // None saved under the census's name yet: a row's second run saves it again.
        MacrosStore().DeleteByName(QString::fromUtf8(MacroName.Type));
        RunCommand("ActMacroRecord", Closer);
        TypeText(editor, QStringLiteral("y"));
        RunCommand("ActMacroRecord", Closer);
        if (C.Prepare == TPrepare::MacroSaved)
            RunCommand("ActMacroSave", Closer, TAnswer::Ok, MacroName);
        break;
    case TPrepare::SiteFiles:
        if (!FillSite())
            return false;
        break;
    case TPrepare::Project: {
        // The project's root is the documents' folder, its site's folder theirs there.
        if (!FillSite())
            return false;
        TProjectFolder project;
        project.RootFolder = QDir::cleanPath(Folder);
        project.FtpFolder = QStringLiteral("FTP::%1\\%2|").arg(SiteName, SiteFolder());
        WriteProject(ProjectName, project);
        RefillProjects(window);
        window.SwitchProject(ProjectName);
        if (AppSettings.SelectedProject != ProjectName)
            return false;
        NoteServicesChanged();
        break;
    }
    case TPrepare::TidyTask:
        WriteTidyTask(QStringLiteral("tidy up"), false);
        break;
    case TPrepare::PluginArchive:
        if (!WriteKeyWriterPlugin(Folder + QStringLiteral("Key Writer.zip")))
            return false;
        break;
    case TPrepare::Browser:
        if (!SetUpBrowserOf(QLatin1String(C.Key), Folder))
            return false;
        break;
    case TPrepare::Downloading: {
        // The address typed into the toolbar's box and opened, as a person asks for a page.
        QComboBox* box = ToolbarUrlBox(window);
        if (!StalledPages || !box)
            return false;
        box->setEditText(StalledPages->Url(QStringLiteral("/census.html")));
        RunCommand("ActOpenURL", Closer);
        if (!OpenUrlDownload())
            return false;
        break;
    }
    case TPrepare::UpdateOffered:
        // As a copy whose product data names its feed has it.
        if (!UpdateFeed || !UpdateFeed->Offer(GetBuildNumber() + 1, UpdateFeed->Url(QStringLiteral(
                                                                        "/download/corvel-php"))))
            return false;
        strURLUpdates = UpdateFeed->Address();
        NoteServicesChanged();
        break;
    case TPrepare::Address:
        // The note beside the documents, not open yet (no test waits for a server).
        if (QComboBox* box = ToolbarUrlBox(window))
            box->setEditText(Folder + QStringLiteral("notes.txt"));
        break;
    case TPrepare::Searched:
        TfmFind::Instance()->SetFindText(QStringLiteral("$text"));
        break;
    case TPrepare::Paused: {
        RunCommand("ActDbgToggleBreak", Closer);
        RunCommand("ActDbgRun", Closer);
        const int line = editor->CurrentPosition().y() + 1;
        if (!WaitUntil(
                [line] {
                    QCoreApplication::processEvents();
                    return DebuggingState() == QStringLiteral("paused at line %1").arg(line);
                },
                30000))
            return false;
        break;
    }
    }
    if (C.First) {
        const int loads = PageLoads;
        RunCommand(C.First, Closer);
        if (C.EscapeAfterFirst)
            if (QWidget* focus = QApplication::focusWidget())
                PressKey(focus, Qt::Key_Escape);
        // A preview it brought to the front has its page in before the command runs.
        TChildForm* active = ChildFormManager->ActiveChild();
        if (active && active->TabSet()->currentIndex() > 0)
            WaitUntil(
                [loads] {
                    WatchPreviews();
                    return PageLoads > loads && PagesLoaded >= PageLoads;
                },
                LaterEffectMs);
    }
    // A shown preview whose text changed (a command put back, a preparation) reloads on its
    // timer: that reload comes now, not while the next command runs. Server pages wait for a
    // refresh by hand.
    if (TChildForm* active = ChildFormManager->ActiveChild();
        active && active->TabSet()->currentIndex() > 0 && active->NeedRefresh &&
        !QList<int>{9, 10, 13, 14}.contains(active->DocType))
        WaitUntil(
            [active] {
                WatchPreviews();
                return !active->NeedRefresh && PagesLoaded >= PageLoads;
            },
            LaterEffectMs);
    // What the window writes a moment after every command is written now, not during the next.
    window.SaveSettingsNow();
    BackgroundFileWriter().Flush();
    // Each command starts with the clipboard holding text, and no message shown.
    QApplication::clipboard()->setText(QStringLiteral("census clipboard"));
    SetStatusText(QString());
    if (TpnOutput* out = TpnOutput::Instance())
        out->lvOutput()->clear();
    QCoreApplication::processEvents();
    return true;
}

// A debugging session a command left (Run to Cursor's waits at its line) ended as Debug > Stop
// ends it, its page request answered, and the port let go unless the program listened as it
// started: the next command finds the debugger as a person finds it then.
void EndDebugging(TDialogCloser& Closer, bool ListeningAtStart) {
    auto* debugger = dynamic_cast<TXDebugServer*>(TestProgram().Window().DbgListener());
    if (!debugger)
        return;
    QAction* stop = TestProgram().Actions().Action(QStringLiteral("ActDbgStop"));
    if (stop && stop->isEnabled() && (debugger->SessionActive() || debugger->IsListening())) {
        Closer.Start();
        stop->trigger();
        WaitUntil(
            [debugger] {
                QCoreApplication::processEvents();
                return !debugger->SessionActive() && !DebuggerDownload();
            },
            30000);
        Closer.Stop();
    }
    if (debugger->IsListening() && !ListeningAtStart)
        debugger->StopListening();
}

// What the program held as the census began beyond what a snapshot compares, to which each
// command's put-back returns it: the update address, the addresses opened and the toolbar's
// address box, the plug-ins and the keys file, the toolbars' and context menus' items.
struct TStartState {
    QString UpdateAddress;
    QStringList UrlHistory;
    QStringList UrlBoxItems;
    QString UrlBoxText;
    QStringList Plugins;
    QStringList PluginFolders;
    std::optional<QByteArray> Keys;
    std::vector<std::pair<QPointer<QWidget>, QList<TBarItemLink>>> Bars;
};
TStartState StartState;

std::optional<QByteArray> FileIfThere(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QStringList ItemsOf(const QComboBox* Box) {
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// The folders of the plugins folder, as the loader finds plug-ins there.
QStringList PluginFolders() {
    return QDir(PluginsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

void NoteStartState() {
    TLarkwell& window = TestProgram().Window();
    StartState.UpdateAddress = strURLUpdates;
    StartState.UrlHistory = Environment().UrlHistory;
    if (const QComboBox* box = ToolbarUrlBox(window)) {
        StartState.UrlBoxItems = ItemsOf(box);
        StartState.UrlBoxText = box->currentText();
    }
    for (const TPluginInfo& info : PluginInfos())
        StartState.Plugins << info.Name;
    StartState.PluginFolders = PluginFolders();
    StartState.Keys = FileIfThere(KeyboardFileName());
    for (QToolBar* bar : MainToolBars())
        StartState.Bars.emplace_back(bar, ReadBarLinks(bar));
    for (const char* popup : {"PopupMenu", "TaskbarPopup"})
        if (auto* menu = window.findChild<QMenu*>(QLatin1String(popup)))
            StartState.Bars.emplace_back(menu, ReadBarLinks(menu));
}

void PutBackStartState() {
    TLarkwell& window = TestProgram().Window();
    // A download still running ends, and its server lets go of it.
    if (OpenUrlDownload())
        StopUrlDownload();
    if (StalledPages)
        StalledPages->Drop();
    strURLUpdates = StartState.UpdateAddress;
    Environment().UrlHistory = StartState.UrlHistory;
    if (QComboBox* box = ToolbarUrlBox(window); box && ItemsOf(box) != StartState.UrlBoxItems) {
        box->clear();
        box->addItems(StartState.UrlBoxItems);
        box->setCurrentIndex(-1);
        box->setEditText(StartState.UrlBoxText);
    }
    // A plug-in installed goes again as the dialog's Remove takes it (its folder too), and the
    // keys file holds no key of its.
    QStringList added;
    for (const TPluginInfo& info : PluginInfos())
        if (!StartState.Plugins.contains(info.Name))
            added << info.Name;
    for (const QString& name : added)
        if (const int i = FindPluginInfo(name); i >= 0) {
            TPluginInfo& info = PluginInfos()[size_t(i)];
            if (info.PS)
                UnloadPlugin(info.PS, false, true, true);
            else
                RemovePluginInfo(info, true);
        }
    if (const QStringList folders = PluginFolders(); folders != StartState.PluginFolders)
        ADD_FAILURE() << "a plug-in's folder stays after its removal: "
                      << folders.join(u' ').toStdString();
    if (FileIfThere(KeyboardFileName()) != StartState.Keys) {
        if (!StartState.Keys) {
            QFile::remove(KeyboardFileName());
        } else {
            QFile keys(KeyboardFileName());
            if (keys.open(QIODevice::WriteOnly | QIODevice::Truncate))
                keys.write(*StartState.Keys);
        }
    }
    // The items of the toolbars and context menus, with the pictures and captions they had.
    for (const auto& [bar, links] : StartState.Bars) {
        if (!bar || ReadBarLinks(bar) == links)
            continue;
        QList<QPointer<QAction>> present;
        for (QAction* a : bar->actions())
            present << a;
        QWidget* container = bar;
        ApplyBarLinks(bar, links, [&present, container](const QString& Name) -> QAction* {
            if (QAction* a = TestProgram().Actions().Action(Name))
                return a;
            for (const QPointer<QAction>& a : present)
                if (a && BarLinkName(container, a) == Name)
                    return a;
            return nullptr;
        });
    }
}

// What the test puts back after a command: windows it left open closed, a debugging session
// ended, a check mark it turned switched back by the command itself, panels and bars as they
// were, the settings as they were.
void PutBack(QAction* Action, const TSnapshot& Before, const TSnapshot& After,
             const TSnapshot& Start, TDialogCloser& Closer, const TAppSettings& Settings) {
    TLarkwell& window = TestProgram().Window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && !qobject_cast<QDockWidget*>(w))
            w->close();
    EndDebugging(Closer, Start.DebuggerListening);
    const auto checked = After.Checked.find(Action->objectName());
    if (Action->isEnabled() && checked != After.Checked.end() &&
        Before.Checked.at(Action->objectName()) != checked->second) {
        Closer.Start();
        Action->trigger();
        QCoreApplication::processEvents();
        Closer.Stop();
    }
    if (TToolPanels* panels = window.ToolPanels())
        for (QDockWidget* d : panels->Panels()) {
            const auto was = Start.Panels.find(PanelName(d));
            const bool open = panels->IsPanelOpen(d->objectName());
            if (was == Start.Panels.end() || was->second == open)
                continue;
            if (was->second)
                panels->ShowDockPanel(d->objectName(), false);
            else
                panels->ClosePanel(d->objectName());
        }
    for (QToolBar* bar : MainToolBars()) {
        const auto was = Start.Bars.find(QStringLiteral("toolbar ") + WidgetName(bar));
        if (was != Start.Bars.end() && was->second == bar->isHidden())
            bar->setVisible(was->second);
    }
    window.statusBar()->setVisible(Start.Bars.at(QStringLiteral("status bar")));
    if (TfmFindFlat* bar = FindBar())
        bar->hide();
    if (TfmFindInFilesFlat* bar = FindInFilesBar())
        bar->hide();
    // The lists a dialog edited, as they were (the menus are filled from them).
    TEnvironment& environment = Environment();
    environment.WebLinks = Start.Lists.at(QStringLiteral("web links"));
    environment.ExternalTools = Start.Lists.at(QStringLiteral("external tools"));
    environment.Browsers = Start.Lists.at(QStringLiteral("browsers"));
    environment.FolderMappings = Start.Lists.at(QStringLiteral("folder mappings"));
    environment.AutoReplace = Start.Lists.at(QStringLiteral("auto-replace"));
    PutBackStartState();
    const QString project = AppSettings.SelectedProject;
    AppSettings = Settings;
    // A project a command made current is left again, and the commands that wait for a
    // project or a tool follow what was put back.
    if (project != AppSettings.SelectedProject) {
        window.SwitchProject(AppSettings.SelectedProject);
        // The project it made goes too: the later commands find the projects as they were.
        RemoteSites().DeleteProject(project);
        if (RemoteSites().FolderPseudoProject() == project)
            RemoteSites().SetFolderPseudoProject(QString());
        RefillProjects(window);
    }
    NoteServicesChanged();
    if (window.isFullScreen())
        window.showNormal();
    QCoreApplication::processEvents();
}

// What one run of a command showed and changed.
struct TRun {
    QStringList Seen;
    QStringList Notes;
    int Dialogs = 0;
    int Popups = 0;
    // Everything that changed; with a dialog, split into what changed before it came up and
    // what changed after.
    QStringList Changes;
    QStringList Prepared;
    QStringList Answered;
    // The command's reason, when running it greyed it.
    QString GreyedAfter;

    // What changed once the first dialog had come up (all of it without one).
    QStringList AtDialogChanges() const {
        return Prepared.isEmpty() && Answered.isEmpty() ? Changes : Answered;
    }
    // Nothing but notes and status texts: the command answered and did nothing else.
    bool Refused() const {
        if (Dialogs > 0 || Popups > 0 || (Notes.isEmpty() && Changes.isEmpty()))
            return false;
        for (const QString& c : Changes)
            if (!c.startsWith(QLatin1String("status \"")))
                return false;
        return true;
    }
    // What it said, as the table shows a refusal.
    QString Said() const {
        QStringList said;
        for (const QString& n : Notes)
            said << u'"' + n + u'"';
        return (said + Changes).join(QStringLiteral("; "));
    }
};

// The question typed into the AI prompt window the command brought up and sent with Enter, as a
// person asks it.
void SendAIPrompt(const QString& Question) {
    TfmAIPrompt* prompt = nullptr;
    if (!WaitUntil(
            [&prompt] {
                QCoreApplication::processEvents();
                prompt = AIPromptDialog();
                return prompt && prompt->isVisible();
            },
            LaterEffectMs))
        return;
    prompt->edQuery->setFocus();
    TypeText(prompt->edQuery, Question);
    PressKey(prompt->edQuery, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

// A toolbar's own menu opened with the right button over its first button, as a person opens
// it, and its Customize... clicked: that toolbar's Customize window comes up.
void CustomizeToolbarFromItsMenu() {
    QWidget* button = nullptr;
    for (QToolBar* bar : MainToolBars()) {
        if (bar->isHidden())
            continue;
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && !a->menu())
                if ((button = qobject_cast<QToolButton*>(bar->widgetForAction(a))))
                    break;
        if (button)
            break;
    }
    if (!button)
        return;
    const QPoint at = button->rect().center();
    QCursor::setPos(button->mapToGlobal(at));
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* item = menu ? menu->findChild<QAction*>(QStringLiteral("CustomizeToolbar")) : nullptr;
    if (!item) {
        if (menu)
            menu->close();
        return;
    }
    // The pointer goes to the item it clicks, away from the button (which would show its tip in
    // the status bar).
    const QPoint onItem = menu->actionGeometry(item).center();
    QCursor::setPos(menu->mapToGlobal(onItem));
    ClickAt(menu, onItem, Qt::LeftButton);
}

// The command run once from its menu item (its menus opened on the way), or pressed in the
// window its context opens for it, its dialogs answered with Answer; then what it left is put
// back.
TRun RunOnce(QAction* Action, const TActionRow& Row, const TContext& Context, TAnswer Answer,
             TDialogCloser& Closer, const TSnapshot& Start, const TAppSettings& Settings,
             const QString& FileChoice = QString(), const TChoice& Choice = TChoice()) {
    const TContext& context = Context;
    AnswerAIRequests(context.Answer);
    ReadChatNow();
    const TSnapshot before = Take();
    const TRequests requests;
    const bool enabledBefore = Action->isEnabled();
    Closer.Start(Answer, FileChoice, Choice, context.InHost);
    if (context.Host == TContext::THost::ToolbarCustomize)
        CustomizeToolbarFromItsMenu();
    else
        Action->trigger();
    if (context.Prompt)
        SendAIPrompt(QString::fromUtf8(context.Prompt));
    TSnapshot after = Settle(before, requests, Closer, WaitOf(Row));
    if (std::any_of(std::begin(PageEffects), std::end(PageEffects),
                    [&Row](const char* Name) { return qstrcmp(Name, Row.Name) == 0; }) &&
        WaitUntil(
            [&before] {
                WatchPreviews();
                return PageLoads > before.PageLoads;
            },
            LaterEffectMs))
        after = Take();
    if (std::any_of(std::begin(PanelProgramEffects), std::end(PanelProgramEffects),
                    [&Row](const char* Name) { return qstrcmp(Name, Row.Name) == 0; }) &&
        WaitUntil(
            [&before] {
                QCoreApplication::processEvents();
                return Take().Started.size() > before.Started.size();
            },
            PanelProgramMs))
        after = Take();
    Closer.Stop();
    TRun run;
    run.Seen = Closer.Seen;
    run.Seen.removeDuplicates();
    run.Notes = Closer.Notes;
    run.Notes.removeDuplicates();
    run.Dialogs = Closer.Dialogs;
    run.Popups = Closer.Popups;
    run.Changes = Changes(before, after, !Closer.Seen.isEmpty());
    if (enabledBefore && !Action->isEnabled())
        run.GreyedAfter = Plain(Action->statusTip());
    if (Closer.AtDialog) {
        run.Prepared = Changes(before, *Closer.AtDialog, true);
        run.Answered = Changes(*Closer.AtDialog, after, true);
    }
    PutBack(Action, before, after, Start, Closer, Settings);
    return run;
}

// Why a command whose only answer in its context is a message is right to refuse there (a
// refusal better shown as a greyed command with that reason is greyed by the program instead).
// A refusal not listed here fails the census, and so does a listed command that no longer
// refuses: every refusal is looked at.
struct TReview {
    const char* Command;
    const char* Why;
};
// The others: each command that could only refuse somewhere is greyed there with its reason,
// or given a context that suits it.
const std::vector<TReview> ReviewedRefusals = {
    {"ActCSSPrefixize", "the census's sheet has every vendor prefix it needs, and the message "
                        "says so; sheets and pages that lack some are prefixed by the scenario "
                        "tests"},
    {"ActPHPSyntaxCheck", "the census's class has no syntax error, and the box says so; the caret "
                          "on the line of an error is shown by the scenario tests"},
};

// The dialogs whose Cancel keeps something, and why that is right: the dialog is a manager
// whose edits count as they are made, or keeps a list of its own whatever its answer.
const std::vector<TReview> KeptOnCancel = {
    {"ActLibEdit", "the library editor's edits count as they are made; it writes the library, "
                   "with its folders' expanded state, as it closes"},
    {"ActCSSFont", "the favourite font lists are edited in the dialog and kept whatever its "
                   "answer"},
};

const char* KeptOnCancelOf(const QString& Command) {
    for (const auto& k : KeptOnCancel)
        if (Command == QLatin1String(k.Command))
            return k.Why;
    return nullptr;
}

const char* ReviewOf(const QString& Command) {
    for (const auto& r : ReviewedRefusals)
        if (Command == QLatin1String(r.Command))
            return r.Why;
    return nullptr;
}

QString TableText(const std::vector<TResult>& Results) {
    std::map<QString, int> counts;
    for (const TResult& r : Results)
        ++counts[r.State];
    QString text;
    text += QStringLiteral(
        "# Command census\n\n"
        "Every built-in command of the main window, run by `app_census_tests` as a click on its "
        "menu item runs it, in the assembled program with a PHP class, an HTML page, a style "
        "sheet and a script open. The context column says which document was in front, whether "
        "text was selected and what was done first.\n\n"
        "- *works*: what the command changed. A change of the text shows its first changed line "
        "before -> after (80 characters of each); a program started shows what it was given. "
        "A command that opens a dialog or asks a question is run twice: cancelled, when nothing "
        "may change, and with OK on the dialog's defaults or after the one choice a person makes "
        "there (in brackets), after which what OK did is shown.\n"
        "- *refuses*: its only answer is a message or a status text, and why refusing is right "
        "in that context (each refusal is reviewed in the census).\n"
        "- *greyed*: the reason its status tip gives. The command is then run once more where "
        "it is enabled, set up as a person sets it up (a browser in the Preferences, a window "
        "open), and what it did there follows the reason after \"where enabled\"; the counts "
        "are of the first state.\n"
        "- *unreachable*: a menu on its way is greyed in that context, so it is not run.\n"
        "- *inert*: enabled, and nothing changed; *greyed without a reason*: disabled, its "
        "status tip saying only what it does (both fail the census).\n"
        "- *skipped*: not run, and why.\n\n"
        "Written by `scripts/update-command-census.sh`; the test fails when the program no "
        "longer matches this table.\n\n");
    text += QStringLiteral("Works: %1. Refuses: %2. Greyed with a reason: %3. Unreachable: %4. "
                           "Inert: %5. Greyed without a reason: %6. Skipped: %7.\n\n")
                .arg(counts[QStringLiteral("works")])
                .arg(counts[QStringLiteral("refuses")])
                .arg(counts[QStringLiteral("greyed")])
                .arg(counts[QStringLiteral("unreachable")])
                .arg(counts[QStringLiteral("inert")])
                .arg(counts[QStringLiteral("greyed without a reason")])
                .arg(counts[QStringLiteral("skipped")]);
    text += QStringLiteral("| Command | Menu item | Context | State | What it did, or why not |\n"
                           "|---|---|---|---|---|\n");
    for (const TResult& r : Results) {
        QString what = r.What;
        what.replace(u'|', QStringLiteral("\\|"));
        text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                    .arg(QLatin1String(r.Row->Name), MenuCaption(*r.Row),
                         ContextName(ContextOf(*r.Row)), r.State, what);
    }
    return text;
}

// The command run in Context, from a folder named Base (its OK run's beside it, Base + "-ok"),
// and what it did as its row tells it: a dialog's Cancel and then its OK, a refusal with its
// review, or what changed. What the census fails (a Cancel that changed something, a refusal not
// reviewed, a command that did nothing) is added as a failure.
void RunRow(QAction* Action, const TActionRow& Row, const TContext& Context, const QString& Base,
            TDialogCloser& Closer, const TSnapshot& Start, const TAppSettings& Settings,
            TResult& Result) {
    const QString name = QLatin1String(Row.Name);
    const TRun run = RunOnce(Action, Row, Context, TAnswer::Cancel, Closer, Start, Settings);
    if (run.Dialogs > 0) {
        // A dialog or a question: Cancel leaves everything as it was; OK on the dialog's
        // defaults, in a context of its own, writes what it writes.
        QStringList what;
        if (!run.Prepared.isEmpty())
            what << QStringLiteral("first ") + run.Prepared.join(QStringLiteral("; "));
        what << run.Seen.join(QStringLiteral("; "));
        if (run.Answered.isEmpty()) {
            what << QStringLiteral("Cancel: nothing changed");
        } else if (const char* why = KeptOnCancelOf(name)) {
            what << QStringLiteral("Cancel keeps: ") + run.Answered.join(QStringLiteral("; ")) +
                        QStringLiteral(" (") + QLatin1String(why) + u')';
        } else {
            what << QStringLiteral("Cancel changed: ") + run.Answered.join(QStringLiteral("; "));
            ADD_FAILURE() << name.toStdString() << " (" << Row.Caption
                          << "): cancelled, and still changed "
                          << run.Answered.join(QStringLiteral("; ")).toStdString();
        }
        if (Context.NoOk) {
            what << QStringLiteral("OK not pressed: ") + QLatin1String(Context.NoOk);
        } else {
            CommandFolder = Base + QStringLiteral("-ok/");
            TRun ok;
            if (!SetUpContext(Context, CommandFolder, Closer) || GreyedMenuOn(Action) ||
                (Context.Host == TContext::THost::None && !Action->isEnabled())) {
                ADD_FAILURE() << name.toStdString() << ": not runnable again for OK";
            } else {
                ok = RunOnce(Action, Row, Context, TAnswer::Ok, Closer, Start, Settings,
                             Context.OkFile ? CommandFolder + QLatin1String(Context.OkFile)
                                            : QString(),
                             Context.Choice);
            }
            // The dialog the cancelled run showed first, and what came before it, are not
            // said again.
            QStringList okWhat = ok.Seen;
            if (!okWhat.isEmpty() && !run.Seen.isEmpty() && okWhat.first() == run.Seen.first())
                okWhat.removeFirst();
            okWhat += ok.AtDialogChanges();
            QStringList choices;
            if (Context.Choice.IsSet())
                choices << Context.Choice.Said();
            if (Context.OkFile)
                choices << QStringLiteral("%1 chosen").arg(QLatin1String(Context.OkFile));
            const QString chosen =
                choices.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(choices.join(u", "));
            what << QStringLiteral("OK%1: ").arg(chosen) +
                        (okWhat.isEmpty() ? QStringLiteral("nothing changed")
                                          : okWhat.join(QStringLiteral("; ")));
            Result.GreyedAfter = ok.GreyedAfter;
        }
        Result.State = QStringLiteral("works");
        Result.What = what.join(QStringLiteral(" — "));
    } else if (run.Refused()) {
        Result.State = QStringLiteral("refuses");
        Result.What = run.Said();
        if (const char* why = ReviewOf(name)) {
            Result.What += QStringLiteral(" — ") + QLatin1String(why);
        } else {
            ADD_FAILURE() << name.toStdString() << " (" << Row.Caption << ") refuses in "
                          << ContextName(Context).toStdString() << ": " << run.Said().toStdString()
                          << "\n  grey it with that reason where refusing is all it can "
                             "do, or say in ReviewedRefusals why refusing is right there";
        }
    } else if (run.Seen.isEmpty() && run.Changes.isEmpty()) {
        Result.State = QStringLiteral("inert");
        Result.What = QStringLiteral("nothing changed");
        ADD_FAILURE() << name.toStdString() << " (" << Row.Caption
                      << "): enabled, and did nothing in " << ContextName(Context).toStdString();
    } else {
        Result.State = QStringLiteral("works");
        Result.What = (run.Seen + run.Changes).join(QStringLiteral("; "));
        Result.GreyedAfter = run.GreyedAfter;
    }
}

// The greyed commands that no context here enables, and why; every other greyed command is run
// where it is enabled too.
const std::vector<TReview> NeverEnabledHere = {
    {"ActCseValidator", "the validator it starts runs on Windows only"},
    {"ActCSSFormatterLegacy", "deprecated: greyed wherever it is, for the keys and menus that "
                              "still name it"},
    {"ActPHPFormatLegacy", "deprecated: greyed wherever it is, for the keys and menus that still "
                           "name it"},
};

// A greyed command run once more where it is enabled (EnabledRuns), from a folder named Base:
// what it did there goes after its reason in Result. The program is put back as the command
// found it, whatever the run came to.
void RunWhereEnabled(QAction* Action, const TActionRow& Row, const QString& Base,
                     TDialogCloser& Closer, const TSnapshot& Start, const TAppSettings& Settings,
                     TResult& Result) {
    const QString name = QLatin1String(Row.Name);
    const TEnabledRun* enabled = EnabledRunOf(name);
    if (!enabled) {
        if (!std::any_of(NeverEnabledHere.begin(), NeverEnabledHere.end(),
                         [&name](const TReview& R) { return name == QLatin1String(R.Command); }))
            ADD_FAILURE() << name.toStdString() << " (" << Row.Caption
                          << "): greyed, and run nowhere it is enabled: give it a place in "
                             "EnabledRuns, or say in NeverEnabledHere why none can be";
        return;
    }
    const TContext& context = enabled->Context;
    CommandFolder = Base + u'/';
    TResult there{&Row, {}, {}};
    if (!SetUpContext(context, CommandFolder, Closer) || GreyedMenuOn(Action) ||
        (context.Host == TContext::THost::None && !Action->isEnabled())) {
        there.What = QStringLiteral("still greyed: ") + Plain(Action->statusTip());
        ADD_FAILURE() << name.toStdString() << ": not enabled in "
                      << ContextName(context).toStdString();
        const TSnapshot now = Take();
        PutBack(Action, now, now, Start, Closer, Settings);
    } else {
        RunRow(Action, Row, context, Base, Closer, Start, Settings, there);
        if (!there.GreyedAfter.isEmpty())
            there.What += QStringLiteral("; then greyed: ") + there.GreyedAfter;
    }
    Result.What +=
        QStringLiteral(" — where enabled (%1): %2").arg(QLatin1String(enabled->Where), there.What);
}

// CORVEL_CENSUS_ONLY=ActFind,ActGoTo runs those alone (the table is then not compared).
QStringList OnlyCommands() {
    return qEnvironmentVariable("CORVEL_CENSUS_ONLY").split(u',', Qt::SkipEmptyParts);
}

} // namespace

TEST(CommandCensus, EveryCommandDoesSomethingOrSaysWhyNot) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    // The desktop's opener, as a desktop session runs it: the program of that name on the path
    // (here the stand-in, which notes that it ran).
    SetDesktopUrlOpener([](const QUrl& Url) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {Url.toString()});
    });
    const auto restoreOpener = qScopeGuard([] { SetDesktopUrlOpener({}); });
    // The W3C checks post to a stand-in for the services on loopback (the tools' recording
    // router, answering with a page), never to the real services.
    QTemporaryDir w3cFiles;
    {
        QFile plan(w3cFiles.filePath(QStringLiteral("plan")));
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("page\n");
    }
    QProcessEnvironment w3cEnv;
    w3cEnv.insert(QStringLiteral("CORVEL_W3C_LOG"), w3cFiles.filePath(QStringLiteral("log")));
    w3cEnv.insert(QStringLiteral("CORVEL_W3C_PLAN"), w3cFiles.filePath(QStringLiteral("plan")));
    w3cEnv.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("1"));
    TPhpTestServer w3cServer;
    ASSERT_TRUE(w3cServer.Start(
        QStringLiteral(CORVEL_SOURCE_DIR "/tools/tests/fixtures/w3c/router.php"), w3cEnv,
        {QStringLiteral("-d"), QStringLiteral("enable_post_data_reading=0")}));
    {
        TRegistryAPI store(PortableMode);
        ASSERT_TRUE(store.OpenKey(SettingsRootPath + QStringLiteral("Tools\\W3C Validator"), true));
        store.WriteString(QStringLiteral("HtmlService"), w3cServer.Url(QString()));
        store.WriteString(QStringLiteral("CssService"), w3cServer.Url(QString()));
    }
    // The hosted-library dialog reads its library page on loopback where nothing listens (it then
    // shows its built-in list), never the real page.
    {
        TRegistryAPI store(PortableMode);
        ASSERT_TRUE(
            store.OpenKey(SettingsRootPath + QStringLiteral("Tools\\JavaScript Libraries"), true));
        store.WriteString(QStringLiteral("LibraryPage"), QStringLiteral("http://127.0.0.1:9/"));
    }
    // The browsers as the Preferences hold them. The update check finds no address, as in a
    // person's copy; where it is enabled, it asks a stand-in for the feed on loopback.
    SetBrowserPrograms();
    TUpdateFeed updateFeed;
    ASSERT_TRUE(updateFeed.Start());
    UpdateFeed = &updateFeed;
    // Stop URL Download stops a download from a server of the test's own that never answers.
    TStalledServer stalledPages;
    ASSERT_TRUE(stalledPages.Start());
    StalledPages = &stalledPages;
    const auto noServers = qScopeGuard([] {
        UpdateFeed = nullptr;
        StalledPages = nullptr;
    });
    // One FTP site defined, served by a real FTP server; without one here, the rows that need it
    // say why they did not run.
    DefineFtpSite();
    if (const QString why = FtpSiteMissing(); !why.isEmpty())
        ADD_FAILURE() << "the test FTP server does not run here: " << why.toStdString();
    // A window as wide as a desktop's: a narrow one folds the toolbars' boxes away.
    TestProgram().Window().resize(1600, 1000);
    // The file dialogs as Qt draws them, so that OK can be given a file as a person picks it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The AI commands ask a stand-in for an OpenAI-compatible model server on loopback, set up
    // in Tools > Preferences > AI as a person sets up one.
    TAIStandIn aiServer;
    ASSERT_TRUE(aiServer.Start());
    TChatStandIn aiEndpoint(aiServer);
    AIEndpoint = &aiEndpoint;
    const auto noEndpoint = qScopeGuard([] { AIEndpoint = nullptr; });
    ASSERT_FALSE(SetAIEndpointInPreferences(aiEndpoint.Address(), QStringLiteral("sk-census"),
                                            QStringLiteral("census-model"))
                     .isEmpty());
    TDialogCloser closer;
    const QString work = TestHome() + QStringLiteral("/census/");
    // The panels and bars as the program starts with them: each command finds them so.
    CommandFolder = work + QStringLiteral("start/");
    ASSERT_TRUE(SetUpContext(Contexts[0], CommandFolder, closer));
    const TSnapshot start = Take();
    const TAppSettings settings = AppSettings;
    NoteStartState();

    const QStringList only = OnlyCommands();
    const auto table = ActionTable();
    // Exit goes last: were its question not answered as cancelled, the program would end.
    std::vector<const TActionRow*> order;
    for (const TActionRow& row : table)
        if (QLatin1String(row.Name) != QLatin1String("ActExit"))
            order.push_back(&row);
    for (const TActionRow& row : table)
        if (QLatin1String(row.Name) == QLatin1String("ActExit"))
            order.push_back(&row);
    std::map<const TActionRow*, TResult> byRow;
    for (const TActionRow* row : order) {
        const QString name = QLatin1String(row->Name);
        if (!only.isEmpty() && !only.contains(name))
            continue;
        const TContext& context = ContextOf(*row);
        TResult& result = byRow[row] = TResult{row, {}, {}};
        QAction* action = TestProgram().Actions().Action(name);
        if (!action) {
            result.State = QStringLiteral("missing");
            result.What = QStringLiteral("not in the window's command table");
            ADD_FAILURE() << name.toStdString() << ": not in the window's command table";
            continue;
        }
        if (context.Skip) {
            result.State = QStringLiteral("skipped");
            result.What = QLatin1String(context.Skip);
            continue;
        }
        // A folder of the command's own, named after it so that what a command names after its
        // folder (a project) is the same whatever runs before it.
        const QString folder = work + name + u'/';
        CommandFolder = folder;
        if (!SetUpContext(context, folder, closer)) {
            result.State = QStringLiteral("missing");
            result.What = QStringLiteral("its documents did not open");
            ADD_FAILURE() << name.toStdString() << ": its documents did not open";
            continue;
        }
        // A greyed menu on the way stops a person there: the command is not run past it.
        if (QMenu* greyed = GreyedMenuOn(action)) {
            result.State = QStringLiteral("unreachable");
            result.What = QStringLiteral("menu \"%1\" is greyed").arg(MenuTrail(action, greyed));
            if (const QString why = greyed->menuAction()->statusTip().trimmed(); !why.isEmpty())
                result.What += QStringLiteral(": ") + Plain(why);
            continue;
        }
        if (!action->isEnabled()) {
            const QString reason = action->statusTip().trimmed();
            if (reason.isEmpty() || reason == HintStatus(*row)) {
                result.State = QStringLiteral("greyed without a reason");
                ADD_FAILURE() << name.toStdString() << " (" << row->Caption
                              << "): greyed, and its status tip does not say why";
            } else {
                result.State = QStringLiteral("greyed");
                result.What = Plain(reason);
                RunWhereEnabled(action, *row, work + name + QStringLiteral("Enabled"), closer,
                                start, settings, result);
            }
            continue;
        }
        RunRow(action, *row, context, work + name, closer, start, settings, result);
    }
    CloseAllTestDocuments();

    std::vector<TResult> results;
    for (const TActionRow& row : table)
        if (byRow.count(&row))
            results.push_back(byRow[&row]);
    // A review whose command no longer needs it goes, so that the lists say what holds now.
    const auto stale = [&results](const std::vector<TReview>& Reviews, const char* Mark,
                                  const char* List) {
        for (const TReview& r : Reviews) {
            const auto holds = [&r, Mark](const TResult& Result) {
                return QLatin1String(Result.Row->Name) == QLatin1String(r.Command) &&
                       (Result.State == QLatin1String(Mark) ||
                        Result.What.contains(QLatin1String(Mark)));
            };
            if (std::none_of(results.begin(), results.end(), holds))
                ADD_FAILURE() << r.Command << " is in " << List
                              << " and no longer needs to be: take it out";
        }
    };
    if (only.isEmpty()) {
        stale(ReviewedRefusals, "refuses", "ReviewedRefusals");
        stale(KeptOnCancel, "Cancel keeps:", "KeptOnCancel");
        stale(NeverEnabledHere, "greyed", "NeverEnabledHere");
    }
    const QString text = TableText(results);
    std::map<QString, int> counts;
    for (const TResult& r : results)
        ++counts[r.State];
    std::cout << "Command census: " << counts[QStringLiteral("works")] << " work, "
              << counts[QStringLiteral("refuses")] << " refuse, "
              << counts[QStringLiteral("greyed")] << " greyed with a reason, "
              << counts[QStringLiteral("unreachable")] << " unreachable, "
              << counts[QStringLiteral("inert")] << " inert, "
              << counts[QStringLiteral("greyed without a reason")] << " greyed without a reason, "
              << counts[QStringLiteral("skipped")] << " skipped (census.md)\n";
    {
        QFile out(QStringLiteral("census.md"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }
    if (!only.isEmpty())
        return;
    const QString target = qEnvironmentVariable("CORVEL_CENSUS_WRITE");
    if (!target.isEmpty()) {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << target.toStdString();
        out.write(text.toUtf8());
        return;
    }
    QFile docs(QStringLiteral(CORVEL_SOURCE_DIR "docs/commands.md"));
    const QString written =
        docs.open(QIODevice::ReadOnly) ? QString::fromUtf8(docs.readAll()) : QString();
    if (written == text)
        return;
    // The first line that differs says what changed; the whole table is in census.md.
    const QStringList want = written.split(u'\n');
    const QStringList got = text.split(u'\n');
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    ADD_FAILURE() << "docs/commands.md no longer matches the program: run "
                     "scripts/update-command-census.sh\n  line "
                  << line + 1 << " of docs/commands.md: "
                  << (line < want.size() ? want[line] : QString()).toStdString()
                  << "\n  the program now:       "
                  << (line < got.size() ? got[line] : QString()).toStdString();
}
