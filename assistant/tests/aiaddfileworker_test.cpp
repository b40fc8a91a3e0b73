// The Add Files picker's project loading: the worker lists the project and hands its files over
// in batches of a tenth (between 50 and 200), the tree takes them in with the files already
// sent marked from the set as it is when they arrive, and destroying the dialog while the worker
// runs stops and joins it, with nothing delivered afterwards.
#include "assistant/tests/aiaddfilefixture.h"

#include <QStringList>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace addfiletest {

class AddFileWorker : public AddFileFixture {};

TEST_F(AddFileWorker, ProjectFilesArriveInBatchesOfATenthBetween50And200) {
    struct Case {
        int Files;
        std::vector<int> Batches;
    };
    const Case cases[] = {
        {700, std::vector<int>(10, 70)},
        {100, std::vector<int>(2, 50)},
        {5000, std::vector<int>(25, 200)},
        {60, {50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Files);
        QDir(Project).removeRecursively();
        MakeFiles(c.Files);
        // Excluded by the project's filters: never listed.
        MakeFile(QStringLiteral("vendor/lib.php"));
        TfmAIAddFile& d = Make();
        d.LoadProjectFilesAsync(QStringLiteral("site"), fcProject, false);
        ASSERT_TRUE(d.IsLoadingProject());
        EXPECT_EQ(d.LoadingText(), QStringLiteral("Loading project files..."));
        ASSERT_TRUE(WaitUntil([&d] { return !d.IsLoadingProject(); }, 60000));
        EXPECT_EQ(d.ReceivedBatches(), c.Batches);
        EXPECT_EQ(d.TotalFilesCount(), c.Files);
        EXPECT_EQ(d.ProcessedFilesCount(), c.Files);
        // The notice is gone and every file is a row of the category.
        EXPECT_EQ(int(d.ShownNodes(fcProject).size()), c.Files);
        EXPECT_EQ(d.Tree->model()->rowCount(d.Tree->model()->index(fcProject, 0)), c.Files);
        EXPECT_EQ(d.FindNode(fcProject, Project + QStringLiteral("vendor/lib.php")), -1);
        EXPECT_FALSE(d.Tree->isRowHidden(fcProject, QModelIndex()));
        EXPECT_EQ(AddFileBatchSize(c.Files), c.Batches.front());
    }
}

TEST_F(AddFileWorker, FilesSentAfterLoadingStartedAreMarkedWhenTheyArrive) {
    MakeFiles(120);
    const QString sent = Project + QStringLiteral("d3/f3.php");
    // The worker waits until the set is given, as the chat panel gives it after starting.
    std::atomic<bool> release{false};
    TProjectFilesThread::BatchHook() = [&release](const std::atomic<bool>& Stop) {
        while (!release.load() && !Stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    TfmAIAddFile& d = Make();
    d.LoadProjectFilesAsync(QStringLiteral("site"), fcProject, true);
    d.SetAlreadySentFiles(QStringLiteral("d3/f3.php"));
    release = true;
    ASSERT_TRUE(WaitUntil([&d] { return !d.IsLoadingProject(); }, 60000));
    const int node = d.FindNode(fcProject, sent);
    ASSERT_GE(node, 0);
    EXPECT_TRUE(d.Node(node).AlreadySent);
    EXPECT_EQ(d.NodeText(node), QStringLiteral("d3/f3.php [SENT]"));
    EXPECT_EQ(d.GetSelectedFilesCount(), 120);
}

TEST_F(AddFileWorker, AProjectWithoutFilesEndsItsLoading) {
    TfmAIAddFile& d = Make();
    d.LoadProjectFilesAsync(QStringLiteral("site"), fcProject, false);
    ASSERT_TRUE(WaitUntil([&d] { return !d.IsLoadingProject(); }, 30000));
    EXPECT_TRUE(d.ReceivedBatches().empty());
    EXPECT_TRUE(d.ShownNodes(fcProject).empty());
    EXPECT_TRUE(d.Tree->isRowHidden(fcProject, QModelIndex()));
    // An unknown project: no notice, no loading.
    d.LoadProjectFilesAsync(QStringLiteral("nowhere"), fcProject, false);
    EXPECT_FALSE(d.IsLoadingProject());
    EXPECT_TRUE(d.ShownNodes(fcProject).empty());
}

TEST_F(AddFileWorker, DestroyingTheDialogWhileLoadingStopsAndJoinsTheWorker) {
    MakeFiles(700);
    std::atomic<int> handedOver{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> ended{false};
    // The worker hands over two batches, then waits until it is told to stop.
    TProjectFilesThread::BatchHook() = [&](const std::atomic<bool>& Stop) {
        if (handedOver.fetch_add(1) < 2)
            return;
        while (!Stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawStop = true;
    };
    {
        TfmAIAddFile& d = Make();
        d.LoadProjectFilesAsync(QStringLiteral("site"), fcProject, false);
        ASSERT_TRUE(WaitUntil([&d] { return d.ReceivedBatches().size() == 2; }, 30000));
        ASSERT_TRUE(WaitUntil([&] { return handedOver.load() == 3; }, 30000));
        EXPECT_TRUE(d.IsLoadingProject());
        EXPECT_EQ(d.LoadingText(), QStringLiteral("Loading project files... (140 of 700)"));
        QObject::connect(&d, &QObject::destroyed, [&ended] { ended = true; });
        Dialog.reset();
    }
    // The destructor returned, so the worker was joined; it saw the stop.
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(handedOver.load(), 3);
    // Nothing it queued runs after the dialog is gone.
    RunEventsFor(50);
}

} // namespace addfiletest
