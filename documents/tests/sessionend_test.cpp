// The start after a session that ended: a crash is blamed only for a crash, a logout brings the
// documents back (asking only when unsaved ones were kept), the document in front comes back in
// front and active, and the recovery lists and folders are the user's alone.
#include "documents/documentarea.h"
#include "documents/recovery.h"
#include "documents/tests/documenttesting.h"
#include "foundation/messagetexts.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"

#include <QFile>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

const QString RestoreQuestion = u"Restore the documents from the last session?"_s;

int Mode(const QString& Path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class SessionEnd : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.CrashRecovery = true;
        OnDocumentWindowCreated = [](TChildForm* Form) { WatchForRecovery(Form); };
    }
    void TearDown() override {
        OnDocumentWindowCreated = nullptr;
        FlagRecoveryLayoutChanged = false;
        DocumentTest::TearDown();
    }
    // Two files, the second typed into when Typed; then the run ends as a signal ends it (every
    // list and copy written, the session noted as ended when Logout) or as a crash does.
    void RunAndEnd(bool Typed, bool Logout) {
        ASSERT_TRUE(OpenFile(File(u"one.php"_s), false));
        ASSERT_TRUE(OpenFile(File(u"two.php"_s), false));
        if (Typed)
            ChildFormManager->ActiveChild()->Editor()->InsertTypedText(u"// "_s);
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            ChildFormManager->GetChild(i)->FlagIsDirty = true;
        FlagTabsChanged = FlagRecoveryLayoutChanged = true;
        SaveRecoveryFiles(Site(), true);
        FinishRecoveryWrites();
        if (Logout)
            MarkSessionEnded();
        FlagNoToAll = true;
        while (ChildFormManager->FormCount() > 0) {
            ChildFormManager->GetChild(0)->CloseForm();
            Settle();
        }
        FlagNoToAll = false;
    }
};

// What the next start asks and brings back, by how the run ended and what it kept.
TEST_F(SessionEnd, OnlyACrashIsBlamed) {
    const struct {
        const char* Name;
        bool Typed, Logout;
        QList<QMessageBox::StandardButton> Answers;
        QStringList Asked;
        int Back;
    } cases[] = {
        {"logout, nothing unsaved", false, true, {}, {}, 2},
        {"logout, unsaved kept, Yes", true, true, {QMessageBox::Yes}, {RestoreQuestion}, 2},
        {"logout, unsaved kept, No", true, true, {QMessageBox::No}, {RestoreQuestion}, 0},
        {"crash, nothing unsaved", false, false, {QMessageBox::Yes}, {strLoadRecovery}, 2},
        {"crash, unsaved kept", true, false, {QMessageBox::Yes}, {strLoadRecovery}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunAndEnd(c.Typed, c.Logout);
        Asked.clear();
        Answers = c.Answers;
        EXPECT_EQ(OfferRecovery(Site()), c.Back > 0);
        Settle();
        // Each question as the system words it, the documents and the folder after it.
        ASSERT_EQ(Asked.size(), c.Asked.size());
        for (qsizetype i = 0; i < Asked.size(); ++i)
            EXPECT_TRUE(Asked[i].startsWith(c.Asked[i])) << Asked[i].toStdString();
        EXPECT_EQ(ChildFormManager->FormCount(), c.Back) << List();
        EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
        if (c.Typed && c.Back > 0) {
            EXPECT_TRUE(ChildFormManager->GetChild(1)->Editor()->Modified());
        }
        CloseAll();
    }
}

// After the restore the document in front is the active one: after a logout the one that was
// in front then, after a crash the one the restored zones show; its editor takes the keys and
// the status bar speaks of it.
TEST_F(SessionEnd, TheDocumentInFrontIsTheActiveOne) {
    for (const bool logout : {true, false}) {
        SCOPED_TRACE(logout ? "logout" : "crash");
        ASSERT_TRUE(OpenFile(File(u"one.php"_s), false));
        ASSERT_TRUE(OpenFile(File(u"two.txt"_s, "line\n"), false));
        ASSERT_TRUE(OpenFile(File(u"three.php"_s), false));
        // Two columns, "two.txt" in front of the second.
        TChildForm* two = FindDocumentByFileName(File(u"two.txt"_s, "line\n"));
        ASSERT_TRUE(two);
        ASSERT_TRUE(ArrangeDocumentTabs(Site(), false, 2));
        Site()->SetActivePanel(two->DockPanel());
        ASSERT_EQ(ChildFormManager->ActiveChild(), two) << List() << Tree();
        const QString front = two->FName;
        RunAndEnd(false, logout);
        Asked.clear();
        Answers = {QMessageBox::Yes};
        ASSERT_TRUE(OfferRecovery(Site(), logout ? front : QString()));
        Settle();
        TChildForm* active = ChildFormManager->ActiveChild();
        ASSERT_TRUE(active) << List();
        EXPECT_EQ(Site()->SpaceZone()->ChildCount(), 2) << Tree();
        if (logout) {
            EXPECT_EQ(active->FName, front) << List();
        }
        EXPECT_EQ(Site()->ActivePanel(), active->DockPanel()) << Tree();
        EXPECT_TRUE(active->DockPanel()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), active->Editor());
        EXPECT_EQ(Window->CurrChild.data(), active);
        CloseAll();
    }
}

// The lists and copies name the user's files and hold unsaved text: 0600 in 0700 folders, also
// where an older run left them wider.
TEST_F(SessionEnd, RecoveryFilesAreTheUsersAlone) {
    QDir().mkpath(RecoveryFolder());
    QFile::setPermissions(RecoveryFolder(), QFileDevice::Permissions(0x7555));
    WriteFile(RecoveryFolder() + u"tabs.dat"_s, "old\r\n");
    QFile::setPermissions(RecoveryFolder() + u"tabs.dat"_s, QFileDevice::Permissions(0x6444));
    ASSERT_EQ(Mode(RecoveryFolder() + u"tabs.dat"_s), 0644);
    RunAndEnd(true, true);
    const QString copy = GetRecoveryFileName(File(u"two.php"_s), QString());
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(Mode(copy), 0600);
    for (const char* list : {"tabs.dat", "layout.dat", "ended.dat"})
        EXPECT_EQ(Mode(RecoveryFolder() + QString::fromLatin1(list)), 0600) << list;
    const QString root = QDir::cleanPath(RecoveryFolder());
    for (QString folder = QFileInfo(copy).path(); folder.size() >= root.size();
         folder = QFileInfo(folder).path())
        EXPECT_EQ(Mode(folder), 0700) << folder.toStdString();
}

} // namespace
