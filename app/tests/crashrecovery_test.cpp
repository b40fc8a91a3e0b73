// Crash recovery in the assembled window, each row a person's keys, the end of the run (killed, or
// a logout), the next start's question and its answer, and another program's changes to the
// files meanwhile; then what is on disk, in the recovery folders and on screen. The recovery
// timer stands still while a row runs: each pass is one of the row's steps, run as the timer
// runs it, and the next start's offer is made as the window's first show makes it.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/recovery.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "foundation/tests/filesizelimit.h"
#include "platform/docksite.h"
#include "shell/documenttext.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "tests/support/eventwait.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

QString PathOf(const QString& Name) {
    return TestHome() + u"/recovered/"_s + Name;
}

TLarkwell& Window() {
    return TestProgram().Window();
}

// What a row's steps share: the answers waiting for the program's questions, what it asked or
// told, and the bytes each document's save would have written at the end of the run.
struct TScene {
    TQuestionAnswers Questions;
    QMap<QString, QByteArray> Saved; // by file name, or "@untitled" for the untitled document
    QString Untitled;                // the untitled document's caption
    QString Question;                // the next start's
};

using TStep = std::function<void(TScene&)>;

// The document of the file Name, or the untitled one for "@untitled".
TChildForm* DocumentOf(const TScene& S, const QString& Name) {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        if (f->FName == PathOf(Name) || (Name == u"@untitled"_s && f->Caption() == S.Untitled))
            return f;
    }
    return nullptr;
}

// ---- the person's steps -------------------------------------------------------------------------

TStep Open(const QString& Name, const QByteArray& Bytes) {
    return [=](TScene&) {
        WriteFileAt(PathOf(Name), Bytes);
        ASSERT_NE(OpenTestFile(PathOf(Name)), nullptr) << Name.toStdString();
    };
}

// File > New: an untitled document of the default type.
TStep New() {
    return [](TScene&) { TriggerCommand("ActFileNew"); };
}

// Keys into the document in front, as RunSteps reads them.
TStep Keys(const QString& Steps) {
    return [=](TScene&) {
        TChildForm* f = ChildFormManager->ActiveChild();
        ASSERT_NE(f, nullptr);
        RunSteps(f->Editor(), Steps);
    };
}

TStep Save() {
    return Keys(u"Ctrl+S"_s);
}

TStep Answer(QMessageBox::StandardButton Button) {
    return [Button](TScene& S) { S.Questions.Answers << Button; };
}

// The recovery timer's pass, its writes done.
TStep Pass() {
    return [](TScene&) {
        Window().OnRecoveryTimer();
        FinishRecoveryWrites();
        QCoreApplication::processEvents();
    };
}

// What each open document's save would write now: what the next start must bring back.
TStep NoteTexts() {
    return [](TScene& S) {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            QByteArray bytes;
            QString error;
            ASSERT_TRUE(RecoveryCopyBytes(f, bytes, error)) << error.toStdString();
            if (f->FName.startsWith(u'*'))
                S.Untitled = f->Caption();
            S.Saved[f->FName.startsWith(u'*') ? u"@untitled"_s : QFileInfo(f->FName).fileName()] =
                bytes;
        }
    };
}

// kill -9: the windows are gone, the recovery folder as the last pass left it.
TStep Killed() {
    return [](TScene&) {
        FinishRecoveryWrites();
        const QString folder = QDir::cleanPath(RecoveryFolder());
        const QString aside = TestHome() + u"/killed"_s;
        DeleteFolderTree(aside);
        ASSERT_TRUE(QDir().rename(folder, aside));
        CloseAllTestDocuments();
        FinishRecoveryWrites();
        DeleteFolderTree(folder);
        ASSERT_TRUE(QDir().rename(aside, folder));
    };
}

// A logout (TERM, HUP): the program's own end of a session, which writes every copy whole,
// notes the session as ended and closes the documents without a question.
TStep LoggedOut() {
    return [](TScene&) {
        ASSERT_TRUE(Window().OnEndSession);
        Window().OnEndSession();
        // A closed window goes with the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_EQ(ChildFormManager->FormCount(), 0);
    };
}

// The next start's offer, as the first show makes it.
TStep StartAgain() {
    return [](TScene& S) {
        QStringList& asked = S.Questions.Asked;
        const qsizetype before = asked.size();
        Window().OnOfferRecovery();
        // Restored zones and the document in front come a moment later.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        S.Question = asked.size() > before ? asked.takeAt(before) : QString();
    };
}

// The moment after an activation in which the program looks at the file of the document.
TStep AwaitActivationCheck() {
    return [](TScene&) {
        EXPECT_TRUE(WaitUntil([] { return !Window().TmpTimer().isActive(); }, 30000));
    };
}

// Another program writes a file (its time moved on by Seconds, so that no clock's grain hides
// the change; 0 keeps the time it had).
TStep OnDisk(const QString& Name, const QByteArray& Bytes, int Seconds = 5) {
    return [=](TScene&) {
        const QDateTime age = QFileInfo(PathOf(Name)).lastModified();
        QFile f(PathOf(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
        f.setFileTime(age.addSecs(Seconds), QFileDevice::FileModificationTime);
    };
}

// ---- checks -------------------------------------------------------------------------------------

TStep Bytes(const QString& Name, const QByteArray& Expected) {
    return [=](TScene&) { EXPECT_EQ(FileBytes(PathOf(Name)), Expected) << Name.toStdString(); };
}

// The next start's question holds every one of Parts ("@path:" stands for the rows' folder,
// "@set" for the folder No keeps the text in, "@untitled" for the untitled document's caption);
// empty Parts: nothing was asked.
TStep Question(const QStringList& Parts) {
    return [=](TScene& S) {
        EXPECT_EQ(S.Question.isEmpty(), Parts.isEmpty()) << S.Question.toStdString();
        for (QString p : Parts) {
            p.replace(u"@path:"_s, PathOf(QString()));
            p.replace(u"@set"_s, DeclinedRecoveryFolder());
            p.replace(u"@untitled"_s, S.Untitled);
            EXPECT_TRUE(S.Question.contains(p))
                << S.Question.toStdString() << " lacks " << p.toStdString();
        }
    };
}

// The next question or message shown holds every one of Parts.
TStep Asked(const QStringList& Parts) {
    return [=](TScene& S) {
        ASSERT_FALSE(S.Questions.Asked.isEmpty())
            << "nothing asked; expected " << Parts.join(u',').toStdString();
        const QString text = S.Questions.Asked.takeFirst();
        for (QString p : Parts) {
            p.replace(u"@path:"_s, PathOf(QString()));
            EXPECT_TRUE(text.contains(p)) << text.toStdString() << " lacks " << p.toStdString();
        }
    };
}

// The documents open, as their tabs name them, in list order ("@untitled" for the untitled
// document's caption).
TStep Tabs(const QStringList& Expected) {
    return [=](TScene& S) {
        QStringList tabs, expected;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            tabs << (f->DockPanel() ? f->DockPanel()->Caption() : f->Caption());
        }
        for (QString tab : Expected)
            expected << tab.replace(u"@untitled"_s, S.Untitled);
        EXPECT_EQ(tabs, expected);
    };
}

// The document Name holds what its save would have written at the end of the last run.
TStep HoldsLastRunsText(const QString& Name) {
    return [=](TScene& S) {
        TChildForm* f = DocumentOf(S, Name);
        ASSERT_NE(f, nullptr) << Name.toStdString();
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(RecoveryCopyBytes(f, bytes, error));
        EXPECT_EQ(bytes, S.Saved.value(Name)) << Name.toStdString();
    };
}

// The newest declined set holds, for each of Names, what its save would have written at the end
// of the last run; the status bar names the set; no recovery folder is left to offer.
TStep KeptAside(const QStringList& Names) {
    return [=](TScene& S) {
        const QString folder = DeclinedRecoveryFolder();
        QStringList sets = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
        ASSERT_FALSE(sets.isEmpty());
        const QString set = folder + sets.front() + u'/';
        EXPECT_TRUE(S.Question.contains(set.chopped(1))) << S.Question.toStdString();
        EXPECT_TRUE(GetStatusText().contains(set.chopped(1))) << GetStatusText().toStdString();
        for (const QString& name : Names) {
            const QString copy = name == u"@untitled"_s ? set + u'@' + S.Untitled
                                                        : set + GetBackupSubPath(PathOf(name)) +
                                                              QFileInfo(name).fileName();
            EXPECT_EQ(FileBytes(copy), S.Saved.value(name)) << copy.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
    };
}

// The recovery timer stands still while this lives; a row starts with no document open (the
// program's first untitled one, or what an earlier test left, would be listed with the row's)
// and what it leaves goes with it: its documents (dropped), the recovery folder and the status
// text.
struct TStillRecoveryTimer {
    TStillRecoveryTimer() {
        Window().RecoveryTimer().stop();
        CloseAllTestDocuments();
        FinishRecoveryWrites();
        DeleteFolderTree(RecoveryFolder());
    }
    ~TStillRecoveryTimer() {
        CloseAllTestDocuments();
        FinishRecoveryWrites();
        DeleteFolderTree(RecoveryFolder());
        SetStatusText(QString());
        Window().RecoveryTimer().start();
    }
    TStillRecoveryTimer(const TStillRecoveryTimer&) = delete;
    TStillRecoveryTimer& operator=(const TStillRecoveryTimer&) = delete;
};

struct TRow {
    const char* Id;
    const char* Name;
    std::vector<TStep> Steps; // the person's and the other programs', then the checks
};

void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const QByteArray Base = "<?php\necho \"base\";\n";
const QByteArray Typed = "Q<?php\necho \"base\";\n";
const QByteArray Changed = "<?php\necho \"base\";\necho \"new\";\n";

std::vector<TRow> Rows() {
    const auto yes = QMessageBox::Yes, no = QMessageBox::No;
    // A file and an untitled document typed into, the file's latest keys only in its journal.
    const auto typeBoth = [](const QString& File) -> std::vector<TStep> {
        return {Open(File, Base), Keys(u"'Q'"_s),     New(),  Keys(u"'draft '"_s),
                Pass(),           Keys(u"'more '"_s), Pass(), NoteTexts()};
    };
    const auto with = [](std::vector<TStep> A, const std::vector<TStep>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    return {
        {"CrashYes", "after a crash Yes brings back the file and the untitled document",
         with(typeBoth(u"yes.php"_s),
              {Killed(), Answer(yes), StartAgain(),
               Question({strLoadRecovery, u"@path:yes.php"_s, u"@untitled"_s, u"@set"_s}),
               Tabs({u"yes.php *"_s, u"@untitled *"_s}), HoldsLastRunsText(u"yes.php"_s),
               HoldsLastRunsText(u"@untitled"_s)})},
        {"CrashNo", "after a crash No keeps both texts aside and says where",
         with(typeBoth(u"crashno.php"_s),
              {Killed(), Answer(no), StartAgain(),
               Question({strLoadRecovery, u"@path:crashno.php"_s, u"@untitled"_s}), Tabs({}),
               KeptAside({u"crashno.php"_s, u"@untitled"_s}), Bytes(u"crashno.php"_s, Base),
               StartAgain(), Question({})})},
        {"LogoutNo", "after a logout No to the session question keeps both texts aside",
         with(typeBoth(u"logout.php"_s),
              {LoggedOut(), Answer(no), StartAgain(),
               Question({u"Restore the documents from the last session?"_s, u"@path:logout.php"_s,
                         u"@untitled"_s}),
               Tabs({}), KeptAside({u"logout.php"_s, u"@untitled"_s}),
               Bytes(u"logout.php"_s, Base)})},
        {"ChangedWhileDown",
         "a file another program changed while the editor was down is asked about",
         {Open(u"changed.php"_s, Base), Keys(u"'Q'"_s), Pass(), NoteTexts(), Killed(),
          OnDisk(u"changed.php"_s, Changed), Answer(yes), Answer(no), StartAgain(),
          AwaitActivationCheck(),
          Asked({u"Another application has updated file"_s, u"@path:changed.php"_s}),
          Tabs({u"changed.php *"_s}), HoldsLastRunsText(u"changed.php"_s),
          Bytes(u"changed.php"_s, Changed)}},
        {"ResizedWhileDown",
         "a file rewritten to another size with its time kept is asked about too",
         {Open(u"resized.php"_s, Base), Keys(u"'Q'"_s), Pass(), NoteTexts(), Killed(),
          OnDisk(u"resized.php"_s, "<?php\n", 0), Answer(yes), Answer(no), StartAgain(),
          AwaitActivationCheck(),
          Asked({u"Another application has updated file"_s, u"@path:resized.php"_s}),
          Bytes(u"resized.php"_s, "<?php\n")}},
        {"UnchangedWhileDown",
         "a file nobody changed asks nothing and saves the recovered text",
         {Open(u"same.php"_s, Base), Keys(u"'Q'"_s), Pass(), NoteTexts(), Killed(), Answer(yes),
          StartAgain(), AwaitActivationCheck(), Save(), Bytes(u"same.php"_s, Typed),
          Tabs({u"same.php"_s})}},
    };
}

class CrashRecovery : public ::testing::TestWithParam<TRow> {};

} // namespace

TEST_P(CrashRecovery, EndsOnDiskAndOnScreen) {
    const TRow& row = GetParam();
    TScene scene;
    const TStillRecoveryTimer still;
    for (const TStep& step : row.Steps) {
        step(scene);
        if (HasFatalFailure())
            break;
    }
    EXPECT_TRUE(scene.Questions.Asked.isEmpty())
        << "asked too: " << scene.Questions.Asked.join(u'|').toStdString();
    EXPECT_TRUE(scene.Questions.Answers.isEmpty())
        << "answers left: " << scene.Questions.Answers.size();
}

INSTANTIATE_TEST_SUITE_P(Rows, CrashRecovery, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TRow>& Info) {
                             return std::string(Info.param.Id);
                         });

// A state folder that takes no more: the copies that cannot be written are told in the status
// bar at every pass that fails, and once in a message naming the recovery folder; once the
// folder takes them again the copy holds the latest text and the status text goes.
TEST(CrashRecoveryFull, CopiesThatCannotBeWrittenAreTold) {
    TQuestionAnswers questions;
    questions.Answers = {QMessageBox::Ok};
    const QStringList& asked = questions.Asked;
    const TStillRecoveryTimer still;
    // Larger than the writes the limit lets through.
    QByteArray big = "<?php\n";
    while (big.size() < 64 * 1024)
        big += "echo \"a line of a large page\";\n";
    WriteFileAt(PathOf(u"full/big.php"_s), big);
    TChildForm* f = OpenTestFile(PathOf(u"full/big.php"_s));
    ASSERT_NE(f, nullptr);
    const auto pass = [] {
        Window().OnRecoveryTimer();
        FinishRecoveryWrites();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    const QString copy = GetRecoveryFileName(f->FName, f->Caption());
    {
        TFileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.Active());
        for (const char* keys : {"'Q'", "'R'"}) {
            SCOPED_TRACE(keys);
            SetStatusText(QString());
            RunSteps(f->Editor(), QString::fromLatin1(keys));
            pass();
            const QString status = Window().StatusBar()->StatusPanelMain()->text();
            EXPECT_TRUE(status.contains(u"big.php"_s) && status.contains(RecoveryFolder()))
                << status.toStdString();
            EXPECT_FALSE(QFileInfo::exists(copy));
            // One message, at the first failure.
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked[0].contains(RecoveryFolder()) && asked[0].contains(u"crash"_s))
                << asked[0].toStdString();
        }
    }
    pass();
    QByteArray expected;
    QString error;
    ASSERT_TRUE(RecoveryCopyBytes(f, expected, error));
    EXPECT_TRUE(expected.startsWith("QR<?php"));
    EXPECT_EQ(FileBytes(copy), expected);
    EXPECT_EQ(Window().StatusBar()->StatusPanelMain()->text(), QString());
    EXPECT_EQ(asked.size(), 1);
}
