#pragma once
// What the content and glob search tests share: a temporary tree the tools may read, files put
// into it, the project whose exclusions apply to it, and the wait for a search's answer.
#include "assistant/aicontentsearch.h"
#include "assistant/aitoolpaths.h"
#include "assistant/tests/filetesting.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace toolsearchtest {

// What a search handed its callback; the callback runs once.
struct TSearchAnswer {
    bool Done = false;
    QString Text;
    bool Valid = false;
};

inline auto AnswerInto(TSearchAnswer& Answer) {
    return [&Answer](const QString& Text, bool Valid) {
        EXPECT_FALSE(Answer.Done) << "the callback ran twice";
        Answer.Done = true;
        Answer.Text = Text;
        Answer.Valid = Valid;
    };
}

class TToolSearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Root = QFileInfo(Dir.path()).canonicalFilePath();
        // Without a project the tools have no base folder: the tree is allowed by name.
        AIToolAllowedPaths = {Root};
        AppSettings.SelectedProject.clear();
    }
    void TearDown() override {
        ShutdownToolSearches();
        OnToolSearchFileDone = nullptr;
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        AIToolAllowedPaths.clear();
    }
    // The project "shop", rooted at the tree and leaving out "vendor/*.*", becomes the selected
    // one (until the test ends).
    void SelectProjectWithoutVendor() {
        const QString root = Root;
        ProjectHooks().OnLoadProject = [root](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = root + u'/';
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
    }
    // Pumps events until the answer has come (30 s at most).
    static void Await(const TSearchAnswer& Answer) {
        EXPECT_TRUE(WaitUntil([&Answer] { return Answer.Done; }, 30000));
    }

    QTemporaryDir Dir;
    QString Root;
};

} // namespace toolsearchtest
