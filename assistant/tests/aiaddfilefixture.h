#pragma once
// The Add Files picker's tests: a project folder of their own with files of chosen sizes, the
// project known by name to the project hooks, and the picker's program-run state reset.
#include "assistant/aiaddfile.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace addfiletest {

class AddFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        Project = Root.path() + QStringLiteral("/site/");
        QDir().mkpath(Project);
        ProjectHooks() = {};
        const QString root = Project;
        ProjectHooks().OnLoadProject = [root](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("site"))
                return false;
            P.Name = Name;
            P.RootFolder = root;
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        FSelectedProject = AppSettings.SelectedProject;
        FRemember = AppSettings.AIRememberAddFileSelection;
        FDark = DarkInterfaceActive;
        AppSettings.SelectedProject = QStringLiteral("site");
        AppSettings.AIRememberAddFileSelection = false;
        TfmAIAddFile::RecentlySentFiles().clear();
        TfmAIAddFile::RememberedSelection().clear();
        TProjectFilesThread::BatchHook() = nullptr;
    }
    void TearDown() override {
        Dialog.reset();
        TProjectFilesThread::BatchHook() = nullptr;
        ProjectHooks() = {};
        AppSettings.SelectedProject = FSelectedProject;
        AppSettings.AIRememberAddFileSelection = FRemember;
        DarkInterfaceActive = FDark;
        TfmAIAddFile::RecentlySentFiles().clear();
        TfmAIAddFile::RememberedSelection().clear();
    }
    // A file of the project (Name relative to it) of Size bytes; its full path.
    QString MakeFile(const QString& Name, qint64 Size = 10) {
        const QString path = Project + Name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?php\n");
        f.resize(Size);
        return path;
    }
    // Count empty files spread over ten folders.
    void MakeFiles(int Count) {
        for (int i = 0; i < Count; ++i)
            MakeFile(QStringLiteral("d%1/f%2.php").arg(i % 10).arg(i), 0);
    }
    TfmAIAddFile& Make() {
        Dialog = std::make_unique<TfmAIAddFile>();
        return *Dialog;
    }
    // The names the category shows, in order.
    QStringList Shown(TFileCategory Category) const {
        QStringList out;
        for (int node : Dialog->ShownNodes(Category))
            out << Dialog->NodeText(node);
        return out;
    }

    QTemporaryDir Root;
    QString Project;
    std::unique_ptr<TfmAIAddFile> Dialog;

private:
    QString FSelectedProject;
    bool FRemember = false;
    bool FDark = false;
};

} // namespace addfiletest
