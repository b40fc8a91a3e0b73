// The main window's start and end: which documents it opens, in which order, what it remembers.
#include "shell/larkwell.h"

#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QUrl>

#include "shell/datamain.h"
#include "shell/documenttext.h"
#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Box.StartSettings()); }
    void TearDown() override { Window.reset(); }
    QString MakeFile(const QString& Name) {
        const QString path = Root.filePath(Name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php\n");
        return path;
    }
    // A window whose document service records what it was asked to open.
    TLarkwell& Make() {
        Window = std::make_unique<TLarkwell>();
        Window->OnOpenFile = [this](const QString& Name) { Opened.append(Name); };
        Window->OnActivateDocument = [this](const QString& Name) {
            Opened.append(QStringLiteral("front:") + Name);
        };
        Window->OnOpenFileList = [this](const QString& Name) {
            Opened.append(QStringLiteral("list:") + Name);
        };
        Window->OnNewDocument = [this] { Opened.append(QStringLiteral("new")); };
        return *Window;
    }
    void WaitForQueue() {
        QElapsedTimer t;
        t.start();
        while (!Window->PendingFilesToOpen().isEmpty() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    TShellSandbox Box;
    const QTemporaryDir& Root = Box.Root;
    std::unique_ptr<TLarkwell> Window;
    QStringList Opened;
};

TEST_F(MainWindow, StartDocumentsBySetting) {
    const QString a = MakeFile(QStringLiteral("a.php"));
    const QString b = MakeFile(QStringLiteral("b b.php"));
    const struct {
        int StartOpen;
        QStringList Named;
        QStringList Expected;
    } cases[] = {
        {0, {}, {QStringLiteral("new")}},
        {2, {}, {}},
        {0, {b}, {b}},
        {0, {QStringLiteral("/x/y.flist")}, {QStringLiteral("list:/x/y.flist")}},
        // The last run's documents first, the one that was in front brought there again, then
        // those named.
        {1, {b}, {a, QStringLiteral("front:") + a, b}},
        {1, {}, {a, QStringLiteral("front:") + a}},
    };
    for (const auto& c : cases) {
        // The last run left a.php open, and a file that is gone since.
        SaveStringsToStore({a, Root.filePath(QStringLiteral("gone.php"))},
                           TLarkwell::OpenDocumentsKey, false, -1);
        AppSettings.StartOpen = c.StartOpen;
        AppSettings.OpenDocIndex = 0;
        Opened.clear();
        TLarkwell& w = Make();
        AppSettings.StartOpen = c.StartOpen; // the window read the (empty) store
        w.SetStartDocuments(c.Named);
        w.show();
        EXPECT_EQ(Opened, c.Expected) << c.StartOpen;
        w.hide();
        w.show(); // a second show opens nothing again
        EXPECT_EQ(Opened, c.Expected);
        Window.reset();
    }
}

// The document in front at the close is in front at the next start, counted among the stored
// names (a file gone since does not shift it); an index past them brings none.
TEST_F(MainWindow, TheLastActiveDocumentComesToTheFront) {
    const QString a = MakeFile(QStringLiteral("a.php"));
    const QString b = MakeFile(QStringLiteral("b.php"));
    const QString gone = Root.filePath(QStringLiteral("gone.php"));
    for (const auto& [index, front] :
         {std::pair{2, b}, std::pair{0, a}, std::pair{1, QString()}, std::pair{7, QString()}}) {
        SCOPED_TRACE(index);
        SaveStringsToStore({a, gone, b}, TLarkwell::OpenDocumentsKey, false, -1);
        Opened.clear();
        TLarkwell& w = Make();
        AppSettings.StartOpen = 1;
        AppSettings.OpenDocIndex = index;
        w.show();
        QStringList expected{a, b};
        if (!front.isEmpty())
            expected << QStringLiteral("front:") + front;
        EXPECT_EQ(Opened, expected);
        Window.reset();
    }
}

// Recovery data from a run that did not end properly is offered before any document opens and
// stands in for the last run's documents; the passes run from then on, and a clean close leaves
// no recovery data behind.
TEST_F(MainWindow, RecoveryComesFirstAndACleanCloseLeavesNone) {
    const QString a = MakeFile(QStringLiteral("a.php"));
    const QString b = MakeFile(QStringLiteral("b.php"));
    for (const bool loaded : {true, false}) {
        // The last run left a.php open (each clean close here stores an empty list).
        SaveStringsToStore({a}, TLarkwell::OpenDocumentsKey, false, -1);
        Opened.clear();
        TLarkwell& w = Make();
        AppSettings.StartOpen = 1;
        w.OnOfferRecovery = [&] {
            Opened.append(QStringLiteral("offer"));
            return loaded;
        };
        int passes = 0;
        w.OnRecoveryTimer = [&] { ++passes; };
        w.SetStartDocuments({b});
        EXPECT_FALSE(w.RecoveryTimer().isActive());
        w.show();
        EXPECT_EQ(Opened, loaded ? (QStringList{QStringLiteral("offer"), b})
                                 : (QStringList{QStringLiteral("offer"), a, b}));
        EXPECT_TRUE(w.RecoveryTimer().isActive());
        EXPECT_EQ(w.RecoveryTimer().interval(), 3000);
        w.RecoveryTimer().start(1);
        QElapsedTimer t;
        t.start();
        while (passes == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GT(passes, 0);

        const QString copy = RecoveryFolder() + QStringLiteral("@Untitled1.php");
        WriteFile(copy, "<?php\n");
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.RecoveryTimer().isActive());
        Window.reset();
        EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
    }
}

TEST_F(MainWindow, HandedOverAndDroppedDocumentsOpenInOrder) {
    TLarkwell& w = Make();
    AppSettings.StartOpen = 2;
    w.show();
    Opened.clear();
    // Three quick hand-overs: one document per tick, in the order they came.
    w.QueueDocuments({QStringLiteral("/p/1.php"), QStringLiteral("/p/2.php")});
    w.QueueDocuments({});
    w.QueueDocuments({QStringLiteral("/p/3.flist")});
    EXPECT_TRUE(Opened.isEmpty());
    WaitForQueue();
    EXPECT_EQ(Opened, (QStringList{QStringLiteral("/p/1.php"), QStringLiteral("/p/2.php"),
                                   QStringLiteral("list:/p/3.flist")}));

    // A drop: files open, a folder and a missing file do not.
    Opened.clear();
    const QString file = MakeFile(QStringLiteral("dropped.php"));
    EXPECT_TRUE(w.OpenDroppedFiles({QUrl::fromLocalFile(Root.path()), QUrl::fromLocalFile(file),
                                    QUrl::fromLocalFile(Root.filePath(QStringLiteral("x.php"))),
                                    QUrl(QStringLiteral("https://example.org/a.php"))}));
    EXPECT_EQ(Opened, QStringList{file});
    EXPECT_FALSE(w.OpenDroppedFiles({QUrl::fromLocalFile(Root.path())}));
}

TEST_F(MainWindow, ClosingRemembersTheDocumentsAndTheSettings) {
    TLarkwell& w = Make();
    AppSettings.StartOpen = 2;
    const QString a = MakeFile(QStringLiteral("a.php"));
    const QString b = MakeFile(QStringLiteral("b.php"));
    w.OnDocumentNames = [&] { return QStringList{a, QStringLiteral("*Untitled1"), b}; };
    w.OnActiveDocumentIndex = [] { return 2; };
    int closeCalls = 0;
    bool refuse = true;
    w.OnCloseAllDocuments = [&] {
        ++closeCalls;
        return !refuse;
    };
    w.show();
    AppSettings.WordWrap = true;

    // A document that stays open refuses the close; nothing is written yet but the list.
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(TLarkwell::ClosingRequested);
    EXPECT_EQ(closeCalls, 1);
    refuse = false;
    EXPECT_TRUE(w.close());

    QStringList stored;
    ASSERT_TRUE(LoadStringsFromStore(stored, TLarkwell::OpenDocumentsKey, false));
    EXPECT_EQ(stored, (QStringList{a, b}));
    // The active document is the second of those stored.
    ResetGlobalSettings();
    LoadGlobalSettings();
    EXPECT_EQ(AppSettings.OpenDocIndex, 1);
    EXPECT_TRUE(AppSettings.WordWrap);
    EXPECT_TRUE(MainWindowPlacement.Valid);
}

TEST_F(MainWindow, HintsGoToTheStatusBar) {
    TLarkwell& w = Make();
    AppSettings.StartOpen = 2;
    w.show();
    QStatusTipEvent tip(QStringLiteral("Opens a file"));
    QCoreApplication::sendEvent(&w, &tip);
    EXPECT_EQ(GetStatusText(), QStringLiteral("Opens a file"));
    // A hint of one blank is never shown.
    QWidget child(&w);
    child.setToolTip(QStringLiteral(" "));
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    EXPECT_TRUE(w.eventFilter(&child, &help));
    child.setToolTip(QStringLiteral("Save"));
    EXPECT_FALSE(w.eventFilter(&child, &help));
}

TEST_F(MainWindow, TheSaveDialogShowsTheEncodingChoice) {
    TDataMain data;
    TLarkwell& w = Make();
    AppSettings.StartOpen = 2;
    w.show();
    QWidget* panel = w.AddPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(w.cbxEncoding()->count(), 4);
    QFileDialog* dialog = data.SaveDialog();
    dialog->show();
    EXPECT_TRUE(dialog->isAncestorOf(panel));
    EXPECT_TRUE(panel->isVisible());
    dialog->hide();
    EXPECT_FALSE(dialog->isAncestorOf(panel));
    EXPECT_TRUE(w.isAncestorOf(panel));
    EXPECT_FALSE(panel->isVisible());
    Window.reset();
    EXPECT_EQ(data.SaveDialogPanel, nullptr);
}

TEST_F(MainWindow, AnImportRunMovesTheImportedSettingsIntoTheStore) {
    // An archive unpacked "settings.dat" with the import mark and a setting of its own.
    const QString folder = SettingsFolder();
    {
        QFile f(folder + QStringLiteral("settings.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Common]\nEditorExportMode=1\n\n"
                "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Settings]\n"
                "TabSize=7\n");
    }
    ASSERT_TRUE(TakeEditorExportMode());
    TLarkwell::ImportRun = true;
    ForceSettingsFile = true;
    bool restarted = false;
    {
        TLarkwell& w = Make();
        EXPECT_EQ(AppSettings.TabSize, 7);
        EXPECT_EQ(w.windowOpacity(), 0.0);
        w.OnRestart = [&] { restarted = true; };
        w.show();
        // The window closes by itself once shown.
        QElapsedTimer t;
        t.start();
        while (w.isVisible() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(w.isVisible());
        Window.reset();
    }
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(NoSettingsFile);
    // The per-user store holds the imported value now.
    ForceSettingsFile = false;
    ResetGlobalSettings();
    LoadGlobalSettings();
    EXPECT_EQ(AppSettings.TabSize, 7);

    TLarkwell::ImportRun = false;
}

// A settings export does not make the archive the only copy of the run's settings: the
// per-user store takes them too, and the archive holds them.
TEST_F(MainWindow, AnExportKeepsTheRunsSettingsInTheStore) {
    TDataMain data;
    data.SettingsExportFile = Root.filePath(QStringLiteral("out.szip"));
    {
        TLarkwell& w = Make();
        w.show();
        AppSettings.TabSize = 9;
        TLarkwell::ExportRequested = true;
        w.close();
        Window.reset();
    }
    TLarkwell::ExportRequested = false;
    EXPECT_TRUE(QFileInfo(data.SettingsExportFile).size() > 0);
    EXPECT_FALSE(QFile::exists(SettingsFolder() + QStringLiteral("settings.dat")));
    ForceSettingsFile = false;
    ResetGlobalSettings();
    LoadGlobalSettings();
    EXPECT_EQ(AppSettings.TabSize, 9);
}

} // namespace
