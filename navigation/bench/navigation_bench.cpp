// Figures of the navigation panels on real text: the Code Explorer's Refresh of a PHP file of
// 10,000 lines from Debian's wordpress (past the size limit, so Refresh is what loads it) and
// of bootstrap.css (goal < 50 ms each), its rebuild after an edit that changes no name (goal:
// no model change at all, counted), and the Language Browser switching to a code library of
// 3,000 classes kept in the library database (goal <= 150 ms).
#include "navigation/codeexplorer.h"
#include "navigation/languagebrowser.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/extlibraries.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/larkwell.h"
#include "shell/tests/shelltesting.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// A file of the corpus (tests/support/corpus.h), named as under /usr/share.
QString ReadText(const char* File) {
    // CorpusPath maps the name to the file on disk. One that cannot be opened comes back as an
    // empty string, not as an error.
    QFile f(CorpusPath(File));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first Lines lines of Debian's wordpress function libraries, one after the other.
QString WordpressLines(int Lines) {
    QStringList lines;
    for (const char* file :
         {"wordpress/wp-includes/functions.php", "wordpress/wp-includes/formatting.php"}) {
        QString text = ReadText(file);
        // The second file arrives with lines already collected. Dropping its first line keeps the
        // opening tag from turning up again in the middle of the joined text. Without a line break
        // indexOf gives -1, the count becomes 0 and nothing is removed.
        if (!lines.isEmpty())
            text.remove(0, text.indexOf(u'\n') + 1); // its "<?php" line
        lines += text.split(u'\n');
        if (lines.size() >= Lines)
            break;
    }
    // Cuts what the last file added past the limit. Joining 10,000 lines puts in 9,999 breaks, and
    // the one added at the end closes the last line.
    lines = lines.mid(0, Lines);
    return lines.join(u'\n') + u'\n';
}

// The program's document area in a sandbox, as the document tests make it.
struct TWorld {
    // Declared first so that it is destroyed last: the window and the data module are gone before
    // the sandbox is.
    TShellSandbox Box;
    std::unique_ptr<TDataMain> Data;
    std::unique_ptr<TLarkwell> Window;
    TWorld() {
        // The order matters: the folders are set before the settings file folder is derived from
        // them, the data module exists before the file type groups take its highlighter lookup,
        // and the window comes last.
        SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
        InitAppFolders();
        SettingsFileFolder = SettingsFolder();
        ResetGlobalSettings();
        Data = std::make_unique<TDataMain>();
        InitFileTypeGroups(Data->HighlighterLookup());
        Window = std::make_unique<TLarkwell>();
        Window->resize(1000, 700);
        Window->show();
    }
    // Takes things down in the reverse order of the constructor. Events still queued after the
    // window has gone are handled while Data exists, and the file type groups are set again
    // without the highlighter lookup of the data module just freed.
    ~TWorld() {
        FlagNoToAll = true;
        Window.reset();
        FlagNoToAll = false;
        QApplication::processEvents();
        Data.reset();
        InitFileTypeGroups();
    }
    // The document has to be the active child, because the explorer takes its text from
    // ChildFormManager and not from a parameter.
    TChildForm* Open(const QString& Name, const QString& Text) {
        TChildForm* f = CreateDocumentWindow(Name, Name, Text, nullptr, false, false);
        ChildFormManager->SetActiveChild(f);
        return f;
    }
};

// Each run gets its own world, document and panel. ExecuteExplorer(true) clears the tree first, so
// every pass times a full parse and build and none profits from the entries of the pass before.
void Refresh(benchmark::State& State, const QString& Name, const QString& Text, int Lang,
             bool Variables = false) {
    if (Text.isEmpty()) {
        State.SkipWithError("corpus missing: the Debian file is not installed");
        return;
    }
    TWorld world;
    // One argument drives both options, so variables are either left out or listed and grouped.
    // They are set before the panel exists because its commands take their check marks from the
    // settings when they are made.
    AppSettings.PHPExGetVars = AppSettings.PHPExGroupVars = Variables;
    TChildForm* form = world.Open(Name, Text);
    // Declared after the world, so the panel is destroyed while the document and the window still
    // stand.
    TpnExplorer panel;
    panel.resize(300, 700);
    panel.show();
    panel.CurrentLang = Lang;
    // What Refresh does.
    for (auto _ : State) {
        panel.FlagDoNow = true;
        panel.ExecuteExplorer(true);
    }
    int entries = 0;
    // Returning true keeps the walk going, so the count covers headings and nested entries as well
    // as the top level.
    panel.Model()->Root()->ForEachDescendant([&entries](TMirrorNode*) {
        ++entries;
        return true;
    });
    State.counters["lines"] = double(form->Editor()->Lines().Count());
    State.counters["entries"] = entries;
}

void BM_ExplorerRefreshPhp10000Lines(benchmark::State& State) {
    Refresh(State, QStringLiteral("/w/functions.php"), WordpressLines(10000), elPHP);
}
BENCHMARK(BM_ExplorerRefreshPhp10000Lines)->Unit(benchmark::kMillisecond);

// The same with every variable listed and its occurrences grouped below it.
void BM_ExplorerRefreshPhp10000LinesWithVariables(benchmark::State& State) {
    Refresh(State, QStringLiteral("/w/functions.php"), WordpressLines(10000), elPHP, true);
}
BENCHMARK(BM_ExplorerRefreshPhp10000LinesWithVariables)->Unit(benchmark::kMillisecond);

// Here the text comes straight from ReadText, so a missing bootstrap.css reaches Refresh empty and
// the run is skipped.
void BM_ExplorerRefreshBootstrapCss(benchmark::State& State) {
    Refresh(State, QStringLiteral("/w/bootstrap.css"),
            ReadText("javascript/bootstrap5/css/bootstrap.css"), elCSS);
}
BENCHMARK(BM_ExplorerRefreshBootstrapCss)->Unit(benchmark::kMillisecond);

// Typing in a function body of the 10,000-line file, the rebuild after each key.
void BM_ExplorerRebuildAfterEditPhp(benchmark::State& State) {
    const QString text = WordpressLines(10000);
    if (text.isEmpty()) {
        State.SkipWithError("corpus missing: the Debian file is not installed");
        return;
    }
    TWorld world;
    TChildForm* form = world.Open(QStringLiteral("/w/functions.php"), text);
    TpnExplorer panel;
    panel.resize(300, 700);
    panel.show();
    panel.CurrentLang = elPHP;
    panel.FlagDoNow = true;
    // This first load fills the tree outside the timed loop. The passes below use
    // ExecuteExplorer(false), which keeps the tree and compares the new entries with it.
    panel.ExecuteExplorer(true);
    TEasyEdit* edit = form->Editor();
    // Starts looking at offset 40,000 to land well inside the text. Each pass puts one more space
    // at this same offset, so the text grows by a character while all names stay as they were.
    const int at = int(edit->Lines().Text().indexOf(QLatin1String("return"), 40000));
    // Taken after the first load, so the counter shows just what the edits changed.
    const qint64 before = panel.Model()->ChangeCount();
    for (auto _ : State) {
        // The edit itself is not timed. FlagDoNow must be raised for each pass: a load clears it,
        // and without it a text past the size limit would be put off and the pass would measure
        // nothing.
        State.PauseTiming();
        edit->SetSelStart(at);
        edit->SetSelText(QStringLiteral(" "));
        panel.FlagDoNow = true;
        State.ResumeTiming();
        panel.ExecuteExplorer(false);
    }
    State.counters["model_changes"] = double(panel.Model()->ChangeCount() - before);
}
BENCHMARK(BM_ExplorerRebuildAfterEditPhp)->Unit(benchmark::kMillisecond);

// A library of 3,000 classes with ten members each in the program's library database.
void BM_BrowserSwitchToLibrary3000Classes(benchmark::State& State) {
    TWorld world;
    // Lies below the "program/" folder that is handed to the code index as ProgramFolder further
    // down; the two have to agree for the library to be found.
    const QString data = world.Box.Path(QStringLiteral("program/data/libraries/"));
    QDir().mkpath(data);
    QFile list(data + QStringLiteral("libraries.ini"));
    list.open(QIODevice::WriteOnly);
    list.write("[%ext_libraries]\n1=Big\n[%Big]\nobjects=libraries.sqlite\nfiletype=PHP\n");
    list.close();
    TPhpItems items;
    // Gives 3,000 classes and 30,000 members, 33,000 records in all. Class 85 becomes
    // "Big\Module5\Class85", as 85 % 40 is 5; members 0 to 6 are methods and 7 to 9 properties.
    for (int c = 0; c < 3000; ++c) {
        TPhpItem cls;
        cls.ItemType = pitClass;
        cls.Name = QStringLiteral("Big\\Module%1\\Class%2").arg(c % 40).arg(c);
        items.push_back(cls);
        for (int m = 0; m < 10; ++m) {
            TPhpItem member;
            member.ItemType = m < 7 ? pitFunction : pitProperty;
            member.Name = m < 7 ? QStringLiteral("method%1").arg(m) : QStringLiteral("$p%1").arg(m);
            member.ClassName = cls.Name;
            items.push_back(member);
        }
    }
    for (TPhpItem& item : items)
        item.LibName = QStringLiteral("Big");
    const QString db = data + QStringLiteral("libraries.sqlite");
    CreateLibraryTablesAt(db);
    auto connection = OpenLibraryDatabase(db);
    connection->Connect();
    StorePhpItemsOn(*connection, items);
    connection->Commit();
    // The code index settings are shared by the whole process, so they are kept here and put back
    // after the run.
    const TCodeIndexSettings saved = CodeIndexSettings();
    TCodeIndexSettings settings;
    settings.ProgramFolder = world.Box.Path(QStringLiteral("program/"));
    settings.UserDataFolder = world.Box.Path(QStringLiteral("user/"));
    SetCodeIndexSettings(settings);
    TExtLibraryHooks hooks;
    hooks.DocTypeName = GetDocTypeName;
    hooks.DocTypeByName = GetDocTypeByName;
    SetExtLibraryHooks(hooks);
    LoadExternalLibraries();
    {
        // The block ends the browser's life before the library items it shows are freed.
        TpnObjects browser;
        browser.resize(300, 700);
        browser.show();
        QComboBox* box = browser.cbxSelect();
        const int big = box->findText(QStringLiteral("Big"));
        const int php = box->findText(QStringLiteral("PHP"));
        if (big < 0) {
            State.SkipWithError("the library is not listed");
            return;
        }
        for (auto _ : State) {
            State.PauseTiming();
            // Going back to PHP is not timed, but it is needed: a combo box signals only a real
            // change of index, so choosing "Big" twice running would do nothing the second time.
            box->setCurrentIndex(php);
            State.ResumeTiming();
            box->setCurrentIndex(big);
        }
        State.counters["classes"] = browser.MainModel()->Root()->ChildCount() > 0
                                        ? browser.MainModel()->Root()->Child(0)->ChildCount()
                                        : 0;
    }
    FreeLibraryItems();
    ExternalLibraries().clear();
    SetExtLibraryHooks({});
    SetCodeIndexSettings(saved);
}
BENCHMARK(BM_BrowserSwitchToLibrary3000Classes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is made, which picks its platform then. A platform already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The run with variables has no row here and so no goal. The edit benchmark is held to its
    // model_changes counter, not to a time.
    return benchgoal::RunBenchmarks({
        {"BM_ExplorerRefreshPhp10000Lines", "", 50},
        {"BM_ExplorerRefreshBootstrapCss", "", 50},
        {"BM_ExplorerRebuildAfterEditPhp", "model_changes", 0, true, ""},
        {"BM_BrowserSwitchToLibrary3000Classes", "", 150},
    });
}
