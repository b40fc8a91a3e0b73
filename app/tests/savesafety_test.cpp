// A save in place, through the assembled window: a file with a second name (a hard link) is
// written over its own bytes, and a crash halfway through must leave the old contents on disk
// under a name. The writer is stopped at the moment between writing the new bytes and cutting
// the file to their size, and what a kill -9 there would leave is read off the disk.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "shell/statustexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// What lies on disk at one moment: the file's bytes and each safe copy beside it.
struct TDiskState {
    bool Seen = false;
    QByteArray File;
    QList<QByteArray> Copies;
};

TDiskState ReadDiskState(const QString& FileName) {
    TDiskState State;
    State.Seen = true;
    State.File = FileBytes(FileName);
    const QFileInfo Info(FileName);
    const QDir Folder = Info.absoluteDir();
    const QString Pattern = u'.' + Info.fileName() + QStringLiteral(".saving-*");
    for (const QString& Name : Folder.entryList({Pattern}, QDir::Files | QDir::Hidden))
        State.Copies << FileBytes(Folder.filePath(Name));
    return State;
}

} // namespace

TEST(SaveSafety, AHardLinkedFileSavedInPlaceKeepsANamedCopyUntilItIsWhole) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    // A long file whose first line gets shorter: cut off halfway, the file would hold the new
    // text followed by the old tail.
    QByteArray Old = "<?php // a long first line that the edit shortens\n";
    for (int I = 0; I < 20000; ++I)
        Old += "echo 'row " + QByteArray::number(I) + "';\n";
    const QByteArray New =
        QByteArray(Old).replace("a long first line that the edit shortens", "short");
    const struct {
        const char* Name;
        bool ThroughALink; // opened by a symbolic link to one of the names
    } Rows[] = {{"the file", false}, {"a link to it", true}};
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const QString Folder = TestHome() + QStringLiteral("/hardlinked-") +
                               QLatin1String(Row.ThroughALink ? "link" : "file");
        const QString Path = Folder + QStringLiteral("/page.php");
        const QString Other = Folder + QStringLiteral("/page-published.php");
        const QString Link = Folder + QStringLiteral("/current.php");
        WriteFileAt(Path, Old);
        ASSERT_EQ(::link(QFile::encodeName(Path).constData(), QFile::encodeName(Other).constData()),
                  0);
        ASSERT_EQ(::symlink("page.php", QFile::encodeName(Link).constData()), 0);

        TDiskState Halfway;
        SetFileWriteStepHook([&](TFileWriteStep Step, const QString& FileName) {
            if (Step == TFileWriteStep::WrittenInPlace)
                Halfway = ReadDiskState(FileName);
        });
        const auto Unhook = qScopeGuard([] { SetFileWriteStepHook({}); });
        TChildForm* Form = OpenTestFile(Row.ThroughALink ? Link : Path);
        ASSERT_NE(Form, nullptr);
        TCustomEasyEdit* Editor = Form->Editor();
        Editor->setFocus();
        Editor->SetCurrentPosition(QPoint(9, 0));
        RunSteps(Editor, QStringLiteral("Shift+End 'short'"));
        PressKey(Editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));

        // At the moment a crash would hurt most, the old contents were whole in a copy beside
        // the file (beside the link's target, where the file is written).
        ASSERT_TRUE(Halfway.Seen) << "the save did not go in place";
        EXPECT_TRUE(Halfway.File == New + Old.mid(New.size()));
        ASSERT_EQ(Halfway.Copies.size(), 1);
        EXPECT_TRUE(Halfway.Copies.front() == Old) << "the copy is not the whole old file";
        // Afterwards: one file under both names with the new text, the copy gone, the link a
        // link, and the window shows the document saved.
        EXPECT_TRUE(FileBytes(Path) == New);
        EXPECT_TRUE(FileBytes(Other) == New);
        EXPECT_TRUE(QFileInfo(Link).isSymLink());
        EXPECT_TRUE(ReadDiskState(Path).Copies.isEmpty());
        EXPECT_FALSE(Editor->Modified());
        EXPECT_TRUE(ShellStatusBar()->StatusPanelModified()->text().isEmpty());
        CloseAllTestDocuments();
    }
}
