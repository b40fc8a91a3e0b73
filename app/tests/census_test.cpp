// The command census: every built-in command of the assembled window run as a click on its menu
// item runs it, in a document that suits it, and what it did written down: the text, the caret
// or the selection, a dialog, a menu, a panel, a setting, the clipboard, a file, the documents,
// a message, a check mark or a program started. A command that is enabled and changes none of
// these fails (a person would click it and see nothing); one that is greyed must say why in its
// status tip. The table it writes is docs/commands.md (scripts/update-command-census.sh writes
// it again), so a change of what a command does shows as a change of that file.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/actiontable.h"
#include "commands/dataactions.h"
#include "commands/urldownload.h"
#include "commands/webcommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "platform/docksite.h"
#include "platform/qmlistview.h"
#include "platform/userinterface.h"
#include "search/findbars.h"
#include "search/outputpanel.h"
#include "shell/backgroundwriter.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

namespace {

// ---- outside programs ---------------------------------------------------------------------------
// The programs a command may start (browsers, the desktop's opener): stand-ins first on the
// search path, each noting its name in a log and ending at once.
const char* const FakePrograms[] = {
    "xdg-open",
    "x-www-browser",
    "sensible-browser",
    "firefox",
    "firefox-esr",
    "google-chrome",
    "google-chrome-stable",
    "chromium",
    "chromium-browser",
    "opera",
    "microsoft-edge",
    "microsoft-edge-stable",
    "x-terminal-emulator",
    "gnome-terminal",
    "konsole",
    "xterm",
    "meld",
    "kdiff3",
};

QString FakeFolder() {
    return TestHome() + QStringLiteral("/programs");
}

QString StartedLog() {
    return FakeFolder() + QStringLiteral("/started.log");
}

const bool FakesInstalled = BeforeTestProgram([] {
    QDir().mkpath(FakeFolder());
    for (const char* name : FakePrograms) {
        const QString file = FakeFolder() + u'/' + QLatin1String(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        f.write("#!/bin/sh\necho \"$(basename \"$0\")\" >> \"" + StartedLog().toLocal8Bit() +
                "\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", FakeFolder().toLocal8Bit() + ':' + qgetenv("PATH"));
});

// ---- the documents ------------------------------------------------------------------------------
// The files each command finds open; "pic.png" is the image the page shows.
const struct {
    const char* Name;
    const char* Text;
} Documents[] = {
    {"page.html", "<!DOCTYPE html>\n"
                  "<html>\n"
                  "<head>\n"
                  "<title>Census</title>\n"
                  "<link rel=\"stylesheet\" href=\"style.css\">\n"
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
const TPlace JsExpression{"script.js", "a + b", "a + b"};

// What is done before the command runs, as a person would have done it (besides the command a
// context may name).
enum class TPrepare {
    None,
    Edited,     // "x" typed at the caret: something to undo, a document to save
    Bookmarked, // bookmarks 0 to 9 on the lines above and below
    Jumped,     // Ctrl+End, then a click near the top: places to go back and forth between
    Macro,      // a macro recorded: "y" typed
    Address,    // an address typed in the toolbar's address box
};

const char* const PrepareNames[] = {
    "",
    "edited",
    "bookmarks set",
    "after Ctrl+End and a click on line 3",
    "macro recorded",
    "address typed",
};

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
};

const TContext Contexts[] = {
    {"ActUndo", PhpWord, TPrepare::Edited},
    {"ActRedo", PhpWord, TPrepare::Edited, "ActUndo"},
    {"ActFileSave", PhpWord, TPrepare::Edited},
    {"ActFileSaveAll", PhpWord, TPrepare::Edited},
    // Exit asks about the modified document first; the question is cancelled, the program
    // stays.
    {"ActExit", PhpWord, TPrepare::Edited},
    {"ActIndent", PhpLines},
    {"ActUnindent", PhpLines},
    {"ActBookmarkNext", PhpWord, TPrepare::Bookmarked},
    {"ActBookmarkPrev", PhpWord, TPrepare::Bookmarked},
    {"ActBookmarkDel", PhpWord, TPrepare::Bookmarked},
    {"ActDbgClearBreakpoints", PhpWord, TPrepare::None, "ActDbgToggleBreak"},
    {"ActNavigateBack", PhpWord, TPrepare::Jumped},
    {"ActNavigateForward", PhpWord, TPrepare::Jumped, "ActNavigateBack"},
    {"ActPreviousView", PhpWord, TPrepare::None, "ActNextView"},
    {"ActRefreshPreview", HtmlTag, TPrepare::None, "ActNextView"},
    {"ActTabReset", PhpWord, TPrepare::None, "ActTabColumns2"},
    {"ActFileExplorerFocus", PhpWord, TPrepare::None, "ActFileExplorer"},
    {"ActLibraryFocus", PhpWord, TPrepare::None, "ActLibrary"},
    {"ActMacroRun", PhpWord, TPrepare::Macro},
    {"ActMacroSave", PhpWord, TPrepare::Macro},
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
    {"ActEditThisTag", HtmlImage},
    {"ActHTMLW3Valid", HtmlLines},
    {"ActCseValidator", HtmlLines},
    {"ActTidyRun", HtmlLines},
    {"ActTidyConfig", HtmlLines},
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
    {"Category:AI", PhpStatement},
    {"Category:Script", HtmlLines},
    {"List:2", HtmlLines}, // the markup commands
    {"List:3", CssRule},   // the CSS commands
};

// The commands whose effect comes a moment later (a program started, a check run in the
// background, a download): keyed as the contexts are. The wait ends as soon as something
// changed; the others are given a few turns of the event loop.
const char* const LaterEffects[] = {
    "Category:Help", "Category:Web",      "ActWinExplore",  "ActUSBInstall",
    "ActPHPDoc",     "ActPHPSyntaxCheck", "ActCSSValidate", "ActJavaScriptLint",
    "ActSpellCheck", "ActRefreshPreview", "ActDbgRun",      "ActDbgRunToCursor",
};
constexpr int LaterEffectMs = 5000;
constexpr int QuickEffectMs = 250;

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
    return name;
}

// ---- what a person sees -------------------------------------------------------------------------

// Names with the test's temporary folder and the folder of each command's documents left out,
// so the table is the same on every run.
QString Plain(QString Text) {
    static const QRegularExpression folder(QStringLiteral("/census/[^/]+/"));
    Text.replace(TestHome(), QStringLiteral("~"));
    Text.replace(folder, QStringLiteral("/census/"));
    return Text.simplified();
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
// after every command; a setting is compared as a value), the remembered carets of closed
// documents, and the file dialogs' own memory.
bool Bookkeeping(const QString& Name) {
    return Name.endsWith(QLatin1String("/registry.dat")) ||
           Name.endsWith(QLatin1String("/memory.ini")) ||
           Name.endsWith(QLatin1String("/QtProject.conf"));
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

// The pages the previews started and finished to load (a reload changes nothing else a person
// sees).
int PageLoads = 0;
int PagesLoaded = 0;

void WatchPreviews() {
    static QList<QPointer<QWebEngineView>> watched;
    for (QWebEngineView* v : TestProgram().Window().findChildren<QWebEngineView*>())
        if (!watched.contains(v)) {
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

    bool operator==(const TSnapshot&) const = default;
};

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
            s.Panels[WidgetName(d)] = panels->IsPanelOpen(d->objectName());
    for (QToolBar* bar : MainToolBars())
        s.Bars[QStringLiteral("toolbar ") + WidgetName(bar)] = !bar->isHidden();
    s.Bars[QStringLiteral("status bar")] = !window.statusBar()->isHidden();
    if (TfmFindFlat* bar = FindBar())
        s.Bars[QStringLiteral("find bar")] = bar->isVisible();
    if (TfmFindInFilesFlat* bar = FindInFilesBar())
        s.Bars[QStringLiteral("find in files bar")] = bar->isVisible();
    for (const TSettingDescriptor& d : SettingDescriptors())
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
    s.Clipboard = QApplication::clipboard()->text();
    s.Status = GetStatusText();
    if (const TDbgListener* debugger = TestProgram().Window().DbgListener())
        s.DebuggerListening = debugger->IsListening();
    if (TpnOutput* out = TpnOutput::Instance())
        for (int i = 0; i < out->lvOutput()->topLevelItemCount(); ++i)
            s.Output << out->lvOutput()->topLevelItem(i)->text(0);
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
            out << QStringLiteral("text changed");
        if (After.Caret != Before.Caret)
            out << QStringLiteral("caret moved");
        if (After.SelStart != Before.SelStart || After.SelLength != Before.SelLength)
            out << QStringLiteral("selection changed");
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
    CompareMaps<QString>(
        Before.Settings, After.Settings,
        [](const QString& K, const QString*, const QString*) {
            return QStringLiteral("setting %1 changed").arg(K);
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
    for (qsizetype i = Before.Started.size(); i < After.Started.size(); ++i)
        out << QStringLiteral("started %1").arg(After.Started[i]);
    // Where the keyboard went, unless a window took it and gave it back.
    if (out.isEmpty() && !WindowShown && After.Focus != Before.Focus && !After.Focus.isEmpty())
        out << QStringLiteral("focus to %1").arg(After.Focus);
    return out;
}

// ---- dialogs and menus --------------------------------------------------------------------------
// While a command runs, every dialog it waits on and every menu it opens is noted and closed
// again as a person would close it (Cancel, No, Escape), so no command holds the test.
class TDialogCloser : public QObject {
public:
    TDialogCloser() {
        FTimer.setInterval(15);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start() {
        Seen.clear();
        FTimer.start();
    }
    void Stop() {
        Tick();
        FTimer.stop();
    }

    QStringList Seen;

private:
    void Tick() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Seen << QStringLiteral("%1 \"%2\" shown")
                        .arg(qobject_cast<QMenu*>(popup) ? "menu" : "popup", WidgetName(popup));
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Seen << QStringLiteral("message \"%1\"").arg(Excerpt(box->text()));
            for (const QMessageBox::StandardButton b :
                 {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Abort})
                if (QAbstractButton* button = box->button(b)) {
                    button->click();
                    return;
                }
            if (QAbstractButton* button = box->escapeButton()) {
                button->click();
                return;
            }
        } else {
            Seen << QStringLiteral("dialog \"%1\" shown").arg(WidgetName(modal));
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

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

struct TResult {
    const TActionRow* Row;
    QString State; // works, greyed, inert, greyed without a reason, skipped, missing
    QString What;
};

QString HintStatus(const TActionRow& Row) {
    return QString::fromLatin1(Row.Hint).section(u'|', 1);
}

// Runs the event loop until the command's effects are in: something changed and stayed so for
// a few turns, or nothing came within Ms. Windows closed meanwhile are freed.
TSnapshot Settle(const TSnapshot& Before, const TDialogCloser& Closer, int Ms) {
    const auto turn = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    turn();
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
    if (DebuggerDownload() || OpenUrlDownload()) {
        WaitUntil(
            [&] {
                turn();
                return !DebuggerDownload() && !OpenUrlDownload();
            },
            30000);
        turn();
        now = Take();
    }
    return now;
}

// A command run as part of a context (a split, a breakpoint), its dialogs closed.
void RunCommand(const char* Name, TDialogCloser& Closer) {
    if (QAction* a = TestProgram().Actions().Action(QLatin1String(Name))) {
        Closer.Start();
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
        RunCommand("ActMacroRecord", Closer);
        TypeText(editor, QStringLiteral("y"));
        RunCommand("ActMacroRecord", Closer);
        break;
    case TPrepare::Address:
        // Nothing listens there: the download fails at once.
        if (QComboBox* box = ToolbarUrlBox(window))
            box->setEditText(QStringLiteral("http://127.0.0.1:9/census.html"));
        break;
    }
    if (C.First) {
        const int loads = PageLoads;
        RunCommand(C.First, Closer);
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

// What the test puts back after a command: windows it left open closed, a check mark it turned
// switched back by the command itself, panels and bars as they were, the settings as they were.
void PutBack(QAction* Action, const TSnapshot& Before, const TSnapshot& After,
             const TSnapshot& Start, TDialogCloser& Closer, const TAppSettings& Settings) {
    TLarkwell& window = TestProgram().Window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && !qobject_cast<QDockWidget*>(w))
            w->close();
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
            const auto was = Start.Panels.find(WidgetName(d));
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
    AppSettings = Settings;
    if (window.isFullScreen())
        window.showNormal();
    QCoreApplication::processEvents();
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
        "text was selected and what was done first. *works*: what the command changed; "
        "*greyed*: the reason its status tip gives; *inert*: enabled, and nothing changed; "
        "*greyed without a reason*: disabled, its status tip saying only what it does; "
        "*skipped*: not run, and why.\n\n"
        "Written by `scripts/update-command-census.sh`; the test fails when the program no "
        "longer matches this table.\n\n");
    text += QStringLiteral("Works: %1. Greyed with a reason: %2. Inert: %3. Greyed without a "
                           "reason: %4. Skipped: %5.\n\n")
                .arg(counts[QStringLiteral("works")])
                .arg(counts[QStringLiteral("greyed")])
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
    TDialogCloser closer;
    const QString work = TestHome() + QStringLiteral("/census/");
    // The panels and bars as the program starts with them: each command finds them so.
    CommandFolder = work + QStringLiteral("start/");
    ASSERT_TRUE(SetUpContext(Contexts[0], CommandFolder, closer));
    const TSnapshot start = Take();
    const TAppSettings settings = AppSettings;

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
    int number = 0;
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
        const QString folder = work + QStringLiteral("%1/").arg(++number, 3, 10, QChar(u'0'));
        CommandFolder = folder;
        if (!SetUpContext(context, folder, closer)) {
            result.State = QStringLiteral("missing");
            result.What = QStringLiteral("its documents did not open");
            ADD_FAILURE() << name.toStdString() << ": its documents did not open";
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
            }
            continue;
        }
        const TSnapshot before = Take();
        closer.Start();
        Click(action);
        const TSnapshot after = Settle(before, closer, WaitOf(*row));
        closer.Stop();
        QStringList what = closer.Seen;
        what.removeDuplicates();
        what += Changes(before, after, !closer.Seen.isEmpty());
        if (what.isEmpty()) {
            result.State = QStringLiteral("inert");
            result.What = QStringLiteral("nothing changed");
            ADD_FAILURE() << name.toStdString() << " (" << row->Caption
                          << "): enabled, and did nothing in "
                          << ContextName(context).toStdString();
        } else {
            result.State = QStringLiteral("works");
            result.What = what.join(QStringLiteral("; "));
        }
        PutBack(action, before, after, start, closer, settings);
    }
    CloseAllTestDocuments();

    std::vector<TResult> results;
    for (const TActionRow& row : table)
        if (byRow.count(&row))
            results.push_back(byRow[&row]);
    const QString text = TableText(results);
    std::map<QString, int> counts;
    for (const TResult& r : results)
        ++counts[r.State];
    std::cout << "Command census: " << counts[QStringLiteral("works")] << " work, "
              << counts[QStringLiteral("greyed")] << " greyed with a reason, "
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
