// The main window's tool panels across runs: the layout written at closing is the next run's,
// Hide Panels survives with its list, a broken layout file costs a message, not the window.
#include "shell/larkwell.h"

#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/tests/shelltesting.h"
#include "shell/toolpanels.h"

#include <QApplication>
#include <QDockWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Explorer = QStringLiteral("dockPanelFileExplorer");
const QString Output = QStringLiteral("dockPanelOutput");

class MainWindowPanels : public ::testing::Test {
protected:
    // Messages are collected here, so a test can count them.
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        AppSettings.StartOpen = 2;
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages << Text; });
    }
    // The handler holds a pointer to this fixture and must be gone before the fixture is.
    void TearDown() override { SetErrorMessageHandler({}); }
    // One run of the program: the window made, shown, then closed.
    std::unique_ptr<TLarkwell> Start() {
        auto w = std::make_unique<TLarkwell>();
        w->show();
        QApplication::processEvents();
        return w;
    }
    TShellSandbox Box;
    QStringList Messages;
};

TEST_F(MainWindowPanels, LayoutAndHiddenPanelsCarryOverToTheNextRun) {
    {
        // Each run has a block of its own, so its window is destroyed before the next one is built
        // and the next starts from what the closing left behind.
        auto w = Start();
        EXPECT_FALSE(w->ToolPanels()->FlagDocksLoading) << "loading ends at the first show";
        w->ToolPanels()->ShowDockPanel(Explorer, false);
        w->ToolPanels()->ShowDockPanel(Output, false);
        // Hides the two open panels and keeps their names, which the next run has to find in
        // HiddenPanels().
        w->ToolPanels()->ToggleHidePanels();
        ASSERT_TRUE(w->close());
    }
    EXPECT_TRUE(QFileInfo::exists(LayoutsFolder() + QStringLiteral("Default.lmd")));
    EXPECT_TRUE(QFileInfo::exists(LayoutsFolder() + QStringLiteral("HiddenPanels.ini")));
    {
        auto w = Start();
        EXPECT_TRUE(AppSettings.HidePanels);
        EXPECT_FALSE(w->ToolPanels()->IsPanelOpen(Explorer));
        EXPECT_EQ(w->ToolPanels()->HiddenPanels(), (QStringList{Explorer, Output}));
        // The second toggle, now in another run, opens the panels on the list again.
        w->ToolPanels()->ToggleHidePanels();
        EXPECT_TRUE(w->ToolPanels()->IsPanelOpen(Explorer));
        EXPECT_TRUE(w->ToolPanels()->IsPanelOpen(Output));
        // Closed by hand this time, so the third run has to tell the two panels apart: one comes
        // back open, the other stays closed.
        w->ToolPanels()->ClosePanel(Output);
        ASSERT_TRUE(w->close());
    }
    {
        auto w = Start();
        EXPECT_FALSE(AppSettings.HidePanels);
        EXPECT_TRUE(w->ToolPanels()->IsPanelOpen(Explorer));
        EXPECT_FALSE(w->ToolPanels()->IsPanelOpen(Output));
    }
    // A layout or list that could not be read would have left a message; across all three runs
    // there is none.
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(MainWindowPanels, BrokenLayoutFileGivesTheDefaultLayoutAndAMessage) {
    // JSON that breaks off in the middle of a value.
    WriteFile(LayoutsFolder() + QStringLiteral("Default.lmd"), "{\"format\": ");
    auto w = Start();
    // Asserted, because the next line reads the first message and needs it to exist.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("Default.lmd")));
    for (QDockWidget* dock : w->ToolPanels()->Panels())
        EXPECT_FALSE(w->ToolPanels()->IsPanelOpen(dock->objectName()));
    // The failed load must not leave the panel without a place: it opens docked at the left.
    w->ToolPanels()->ShowDockPanel(Explorer, false);
    EXPECT_EQ(w->dockWidgetArea(w->ToolPanels()->Panel(Explorer)), Qt::LeftDockWidgetArea);
    ASSERT_TRUE(w->close());
    // The closing wrote a good layout over the broken one.
    auto next = Start();
    EXPECT_TRUE(next->ToolPanels()->IsPanelOpen(Explorer));
    // Still the one message of the first start, so the second read its layout file without
    // complaint.
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(MainWindowPanels, DocumentZonesWrittenAtClosingAndRestoredAfterTheLastRunsDocuments) {
    const QString doc = Box.Path(QStringLiteral("a.php"));
    WriteFile(doc, "<?php\n");
    // Stands for a last run that ended with this document open.
    SaveStringsToStore({doc}, TLarkwell::OpenDocumentsKey, false, -1);
    QStringList calls;
    auto w = std::make_unique<TLarkwell>();
    AppSettings.StartOpen = 1; // the window read the (empty) store
    // The hooks are set before show(), because the opening of the documents and the loading of the
    // zones happen there.
    w->OnOpenFile = [&calls](const QString& Name) { calls << QStringLiteral("open ") + Name; };
    w->OnLoadDocumentZones = [&calls](const QString& Name) {
        calls << QStringLiteral("load ") + Name;
    };
    w->OnSaveDocumentZones = [&calls](const QString& Name) {
        calls << QStringLiteral("save ") + Name;
    };
    w->show();
    QApplication::processEvents();
    ASSERT_TRUE(w->close());
    const QString zones = LayoutsFolder() + QStringLiteral("docs.xml");
    // The documents must be open before their zones are loaded. The save comes from close() and
    // goes to the same file.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open ") + doc, QStringLiteral("load ") + zones,
                                  QStringLiteral("save ") + zones}));
}

} // namespace
