// The File Transfer window and its starters against a site held in memory: what reaches the
// site, which callback runs, what the person is told, and how windows take turns for the one
// transfer slot. The site holds transfers until the test lets them go, so every step is decided
// by the test, not by how fast anything runs.
#include "foundation/sysprocs.h"
#include "remote/ftpsettings.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"
#include "remote/transferstarters.h"
#include "remote/transferwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString Doc = QStringLiteral("FTP::site\\/www|a.php");

class TransferWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = FtpSettings;
        TFtpSite s;
        s.Name = QStringLiteral("site");
        s.Host = QStringLiteral("example");
        s.Username = QStringLiteral("u");
        s.Password = QStringLiteral("secret");
        FtpSettings.FtpSites = {s};
        FtpSettings.OverwritePrompt = true;
        FtpSettings.SafeOverwrite = true;
        Site->Password = QStringLiteral("secret");
        Site->With([](TMemorySession& t) {
            t.AddFolder(QStringLiteral("/www"));
            return 0;
        });
        SetTransferSessionFactory(Site->Factory());
        SetErrorMessageHandler([this](TMessageKind, const QString& Caption, const QString& Text) {
            Messages << Caption + QStringLiteral(": ") + Text;
        });
        // Any modal dialog (an overwrite question) is noted and closed.
        Watcher.setInterval(1);
        QObject::connect(&Watcher, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Dialogs << modal->windowTitle();
                modal->close();
            }
        });
        Watcher.start();
    }
    void TearDown() override {
        Site->Hold(false);
        EXPECT_TRUE(TransfersDone());
        FinishTransferWindows();
        Watcher.stop();
        SetErrorMessageHandler({});
        SetTransferSessionFactory({});
        FtpSettings = Saved;
    }

    QByteArray Remote(const QString& Path) {
        return Site->With([&](TMemorySession& t) { return t.Bytes(Path); });
    }
    QStringList Sent(const QStringList& Verbs = {QStringLiteral("STOR")}) {
        return Site->With([&](TMemorySession& t) { return t.JournalOf(Verbs); });
    }
    void Save(const QString& Name, const QString& Text, const TEncodingPtr& Encoding) {
        SaveTextToFtp(Name, Text, Encoding, [this](const QString& ID) { Saved_ << ID; });
    }
    bool SpinUntilHeld(int N = 1) {
        return SpinUntil([&] { return Site->HeldNow() >= N; });
    }

    std::shared_ptr<TServedSite> Site = std::make_shared<TServedSite>();
    TFtpSettings Saved;
    QStringList Messages;
    QStringList Dialogs;
    QStringList Saved_;
    QTimer Watcher;
};

} // namespace

TEST(OverallProgress, FoldersFillTheFirstFifthAndItemsTheRest) {
    const struct {
        TFtpInfoType Type;
        qint64 WorkTotal, WorkDone, ItemsTotal, ItemsDone;
        int Current, Expected;
    } rows[] = {
        {fitMakingDirs, 4, 0, 0, 0, 7, 7}, // nothing made yet: unchanged
        {fitMakingDirs, 4, 1, 0, 0, 0, 5},       {fitMakingDirs, 4, 4, 0, 0, 5, 20},
        {fitMakingDirs, 3, 1, 0, 0, 0, 7},      // 6.67 rounds to 7
        {fitMakingDirs, -1, 1, 0, 0, 3, 3},     // a negative total counts as none
        {fitFileUpload, 100, 50, 4, 0, 20, 20}, // the first file: no item finished yet
        {fitFileUpload, 100, 0, 4, 1, 20, 40},   {fitFileUpload, 100, 0, 4, 2, 40, 60},
        {fitFileDownload, 100, 0, 4, 3, 60, 80}, {fitFileDownload, 100, 100, 4, 4, 80, 100},
        {fitFileUpload, 10, 10, 3, 1, 20, 47}, // 26.67 rounds to 27
        {fitOther, 10, 5, 4, 2, 33, 33},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.Type) << " " << r.WorkDone << "/" << r.WorkTotal
                                        << " items " << r.ItemsDone);
        EXPECT_EQ(
            OverallProgress(r.Type, r.WorkTotal, r.WorkDone, r.ItemsTotal, r.ItemsDone, r.Current),
            r.Expected);
    }
}

// A document's bytes reach the site as a local save writes them, also where the server would
// convert text: the line breaks and a UTF-16 text with its mark arrive unchanged. An existing
// file is replaced without the overwrite question, though the prompt is on.
TEST_F(TransferWindow, SavedTextArrivesAsItsOwnBytes) {
    const struct {
        const char* Name;
        QString Text;
        TEncodingPtr Encoding;
        QByteArray Expected;
    } rows[] = {
        {"utf8-lf", QStringLiteral("<?php\necho 1;\n"), NoBOMUtf8Encoding(), "<?php\necho 1;\n"},
        {"crlf", QStringLiteral("<?php\r\necho 'ä';\r\n"), NoBOMUtf8Encoding(),
         "<?php\r\necho '\xc3\xa4';\r\n"},
        {"utf16-bom", QStringLiteral("a\r\nb"), TEncoding::Unicode(),
         QByteArray("\xff\xfe"
                    "a\0\r\0\n\0b\0",
                    10)},
        {"utf8-bom", QStringLiteral("x\n"), TEncoding::UTF8(), "\xef\xbb\xbfx\n"},
    };
    Site->With([](TMemorySession& t) {
        t.AddFile(QStringLiteral("/www/a.php"), "old");
        return 0;
    });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Saved_.clear();
        Save(Doc, r.Text, r.Encoding);
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Remote(QStringLiteral("/www/a.php")), r.Expected);
        EXPECT_EQ(Saved_, QStringList{Doc});
        EXPECT_FALSE(FtpTransferInProgress());
    }
    EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join(u',').toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_FALSE(Sent({QStringLiteral("TYPE")}).contains(QStringLiteral("TYPE A")));
}

// Windows take the slot in the order they were started; the others wait and say so. Cancel of
// a waiting window leaves the slot with the one that holds it, and the next in line starts
// after it.
TEST_F(TransferWindow, WindowsTakeTheSlotInTurn) {
    Site->Hold(true);
    Save(QStringLiteral("FTP::site\\/www|1.php"), QStringLiteral("1"), NoBOMUtf8Encoding());
    Save(QStringLiteral("FTP::site\\/www|2.php"), QStringLiteral("2"), NoBOMUtf8Encoding());
    Save(QStringLiteral("FTP::site\\/www|3.php"), QStringLiteral("3"), NoBOMUtf8Encoding());
    ASSERT_TRUE(SpinUntilHeld());
    QList<TfrmTransfer*> windows = TransferWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_TRUE(windows[0]->HoldsSlot());
    for (int i : {1, 2}) {
        EXPECT_TRUE(windows[i]->Waiting());
        EXPECT_EQ(windows[i]->lbStatus()->text(),
                  QStringLiteral("Waiting for other transfers to complete..."));
    }
    EXPECT_EQ(Site->Logins(), 1);

    // The second is cancelled while it waits: the first keeps the slot, the third still waits.
    windows[1]->btnClose()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FtpTransferInProgress());
    EXPECT_TRUE(windows[0]->HoldsSlot());
    EXPECT_TRUE(windows[2]->Waiting());
    EXPECT_EQ(Site->Logins(), 1);

    Site->ReleaseHeld();
    ASSERT_TRUE(SpinUntil([&] { return Sent().size() == 1 && Site->HeldNow() == 1; }));
    Site->ReleaseHeld();
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("STOR /www/1.php.tmp"),
                                   QStringLiteral("STOR /www/3.php.tmp")}));
    EXPECT_EQ(Saved_, (QStringList{QStringLiteral("FTP::site\\/www|1.php"),
                                   QStringLiteral("FTP::site\\/www|3.php")}));
    EXPECT_FALSE(FtpTransferInProgress());
}

// Cancel while the file travels: no error box, no success callback, the slot is free at once,
// and a publish still reports what it finished.
TEST_F(TransferWindow, CancelDuringATransfer) {
    Site->Hold(true);
    Save(Doc, QStringLiteral("text"), NoBOMUtf8Encoding());
    ASSERT_TRUE(SpinUntilHeld());
    TfrmTransfer* window = TransferWindows().value(0);
    ASSERT_NE(window, nullptr);
    window->btnClose()->click();
    EXPECT_FALSE(FtpTransferInProgress());
    ASSERT_TRUE(TransfersDone());
    EXPECT_TRUE(Saved_.isEmpty());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_FALSE(Site->With([](TMemorySession& t) { return t.Exists("/www/a.php"); }));

    QTemporaryDir local;
    QFile f(local.filePath(QStringLiteral("p.css")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("p{}");
    f.close();
    int reports = 0;
    PublishFilesToFtp({QStringLiteral("p.css")}, {local.path()}, QStringLiteral("FTP::site\\/www|"),
                      QStringLiteral("proj"), [&](const QString& ID, const QStringList& Results) {
                          ++reports;
                          EXPECT_EQ(ID, QStringLiteral("proj"));
                          EXPECT_TRUE(Results.isEmpty());
                      });
    ASSERT_TRUE(SpinUntilHeld());
    TransferWindows().value(0)->btnClose()->click();
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A publish of files in new folders records one result per file, however the worker's progress
// reports were merged on their way.
TEST_F(TransferWindow, PublishRecordsEveryFile) {
    QTemporaryDir local;
    const QStringList files = {QStringLiteral("index.php"), QStringLiteral("css/a.css"),
                               QStringLiteral("css\\b.css"), QStringLiteral("js/x/y.js")};
    for (const QString& rel : files) {
        const QString path = local.filePath(QString(rel).replace(u'\\', u'/'));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rel.toUtf8());
    }
    QStringList results;
    int reports = 0;
    PublishFilesToFtp(files, QStringList(4, local.path()), QStringLiteral("FTP::site\\/www|"),
                      QStringLiteral("proj"), [&](const QString&, const QStringList& Results) {
                          ++reports;
                          results = Results;
                      });
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(results.size(), 4) << results.join(u',').toStdString();
    QStringList names;
    for (const QString& r : results) {
        EXPECT_TRUE(r.contains(u'=')) << r.toStdString();
        names << r.section(u'=', 0, 0);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("css/a.css"), QStringLiteral("css/b.css"),
                                  QStringLiteral("index.php"), QStringLiteral("js/x/y.js")}));
    EXPECT_EQ(Remote(QStringLiteral("/www/css/b.css")), QByteArray("css\\b.css"));
    EXPECT_EQ(Remote(QStringLiteral("/www/js/x/y.js")), QByteArray("js/x/y.js"));
}

// A file counts as published only once it is in place: the second file's bytes all reached the
// site, but the site refuses renames and the live file cannot be written in place, so it keeps
// no date and goes again with the next publish.
TEST_F(TransferWindow, PublishRecordsOnlyFilesInPlace) {
    FtpSettings.OverwritePrompt = false;
    Site->With([](TMemorySession& t) {
        t.AddFile(QStringLiteral("/www/b.css"), "old");
        t.FailOn("RNFR", {}, TRemoteFailureKind::Protocol, "550 Permission denied.", 550);
        t.FailOn("STOR", QStringLiteral("/www/b.css"), TRemoteFailureKind::Protocol,
                 "553 Could not create file.", 553);
        return 0;
    });
    QTemporaryDir local;
    const QStringList files = {QStringLiteral("a.css"), QStringLiteral("b.css")};
    for (const QString& rel : files) {
        QFile f(local.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new " + rel.toUtf8());
    }
    QStringList results;
    PublishFilesToFtp(files, QStringList(2, local.path()), QStringLiteral("FTP::site\\/www|"),
                      QStringLiteral("proj"),
                      [&](const QString&, const QStringList& Results) { results = Results; });
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Remote(QStringLiteral("/www/a.css")), QByteArray("new a.css"));
    EXPECT_EQ(Remote(QStringLiteral("/www/b.css")), QByteArray("old"));
    EXPECT_EQ(Remote(QStringLiteral("/www/b.css.tmp")), QByteArray("new b.css"));
    ASSERT_EQ(results.size(), 1) << results.join(u',').toStdString();
    EXPECT_TRUE(results[0].startsWith(QStringLiteral("a.css="))) << results[0].toStdString();
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(
        Messages[0].contains(QStringLiteral("The file on the server is unchanged:\n/www/b.css")))
        << Messages[0].toStdString();
}

// Deleting a file the site no longer has counts as done, whatever words the server uses for it;
// a file still there after a refused delete is an error.
TEST_F(TransferWindow, DeleteOfAMissingFileCallsBack) {
    Site->With([](TMemorySession& t) {
        t.AddFile(QStringLiteral("/www/css/kept.css"), "k");
        t.FailOn(QStringLiteral("DELE"), QString(), TRemoteFailureKind::Protocol,
                 QStringLiteral("550 Delete operation failed."));
        return 0;
    });
    const struct {
        const char* File;
        bool CalledBack;
    } rows[] = {{"gone.css", true}, {"kept.css", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.File);
        Messages.clear();
        QStringList locals;
        DeleteFtpFile(QString::fromLatin1(r.File), QStringLiteral("/srv/shop"),
                      QStringLiteral("FTP::site\\/www|"), QStringLiteral("css/"),
                      QStringLiteral("del"),
                      [&](const QString&, const QString& Local) { locals << Local; });
        ASSERT_TRUE(TransfersDone());
        if (r.CalledBack) {
            EXPECT_EQ(locals, QStringList{QStringLiteral("/srv/shop/css/gone.css")});
            EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(locals.isEmpty());
            ASSERT_EQ(Messages.size(), 1);
            EXPECT_TRUE(Messages[0].contains(QStringLiteral("Delete operation failed")));
        }
    }
}

// The start folder is checked by entering it: a missing one stops the transfer with the
// message and nothing sent; an empty one is the folder the login starts in; a link to a folder
// is entered like the folder.
TEST_F(TransferWindow, StartFolderIsEntered) {
    Site->Home = QStringLiteral("/home/u");
    Site->With([](TMemorySession& t) {
        t.AddFolder(QStringLiteral("/home/u"));
        t.AddFolder(QStringLiteral("/srv/site"));
        t.AddLink(QStringLiteral("/web"), QStringLiteral("/srv/site"));
        return 0;
    });
    const struct {
        const char* Name;
        const char* Landed; // empty: nothing sent
        const char* Message;
    } rows[] = {
        {"FTP::site\\/nope|a.php", "",
         "Publish to FTP: FTP directory /nope does not exist. Please create it and try again."},
        {"FTP::site\\|a.php", "/home/u/a.php", ""},
        {"FTP::site\\/web|a.php", "/web/a.php", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Messages.clear();
        Saved_.clear();
        const int stored = int(Sent().size());
        Save(QString::fromLatin1(r.Name), QStringLiteral("x"), NoBOMUtf8Encoding());
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Messages, QString::fromLatin1(r.Message).isEmpty()
                                ? QStringList()
                                : QStringList{QString::fromLatin1(r.Message)});
        if (*r.Landed) {
            EXPECT_EQ(Remote(QString::fromLatin1(r.Landed)), QByteArray("x"));
            EXPECT_EQ(Saved_.size(), 1);
        } else {
            EXPECT_EQ(Sent().size(), stored);
            EXPECT_TRUE(Saved_.isEmpty());
        }
    }
}

// A temporary copy that cannot be written sends nothing (a short copy would replace the remote
// file) and says why; the caller is not told the text was saved.
TEST_F(TransferWindow, FailedTemporaryWriteUploadsNothing) {
    Site->With([](TMemorySession& t) {
        t.AddFile(QStringLiteral("/www/a.php"), "remote text");
        return 0;
    });
    const struct {
        const char* Name;
        QString Text;
        TEncodingPtr Encoding;
        bool FolderInTheWay;
    } rows[] = {
        {"not a file", QStringLiteral("new"), NoBOMUtf8Encoding(), true},
        {"unencodable", QStringLiteral("\u4e2d"), TEncoding::GetEncoding(1252), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Messages.clear();
        Save(Doc, r.Text, r.Encoding);
        TfrmTransfer* window = TransferWindows().value(0);
        ASSERT_NE(window, nullptr);
        if (r.FolderInTheWay) {
            // The window's own file replaced by a folder before the window writes it.
            ASSERT_TRUE(QFile::remove(window->TempFileName()));
            ASSERT_TRUE(QDir().mkdir(window->TempFileName()));
        }
        const QString temp = window->TempFileName();
        ASSERT_TRUE(TransfersDone());
        if (r.FolderInTheWay)
            QDir().rmdir(temp);
        EXPECT_TRUE(Saved_.isEmpty());
        EXPECT_TRUE(Sent().isEmpty()) << Sent().join(u',').toStdString();
        EXPECT_EQ(Remote(QStringLiteral("/www/a.php")), QByteArray("remote text"));
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].contains(QStringLiteral("Could not complete the transfer.")));
    }
}

// A password the site refuses: the error is shown, nothing is called back, the slot is free.
TEST_F(TransferWindow, RefusedLoginCallsNothingBack) {
    Site->Password = QStringLiteral("other");
    Save(Doc, QStringLiteral("x"), NoBOMUtf8Encoding());
    ASSERT_TRUE(TransfersDone());
    EXPECT_TRUE(Saved_.isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("530 Login incorrect.")))
        << Messages[0].toStdString();
    EXPECT_FALSE(FtpTransferInProgress());
}

// Names that would reach outside their folder are refused before anything connects.
TEST_F(TransferWindow, UnusableDocumentNamesConnectNothing) {
    for (const char* name : {"FTP::site\\/www|../../etc/x", "FTP::site\\www|a.php",
                             "FTP::site\\/www|a/b.php", "FTP::site\\/www|"}) {
        SCOPED_TRACE(name);
        Messages.clear();
        Save(QString::fromLatin1(name), QStringLiteral("x"), NoBOMUtf8Encoding());
        OpenRemoteDocument(QString::fromLatin1(name), false);
        EXPECT_TRUE(TransferWindows().isEmpty());
        EXPECT_EQ(Messages.size(), 2);
    }
    EXPECT_EQ(Site->Logins(), 0);
    EXPECT_TRUE(Saved_.isEmpty());
}

// A text opened from the site is decoded from its own bytes.
TEST_F(TransferWindow, OpenTextGivesTheDecodedText) {
    Site->With([](TMemorySession& t) {
        t.AddFile(QStringLiteral("/www/a.php"), QByteArray("\xff\xfe"
                                                           "a\0\r\0\n\0",
                                                           8));
        return 0;
    });
    QString text;
    TEncodingPtr encoding;
    OpenTextFromFtp(
        Doc,
        [&](const QString&, const QString& Text, const TEncodingPtr& Encoding, bool) {
            text = Text;
            encoding = Encoding;
        },
        false);
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(text, QStringLiteral("a\r\n"));
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->CodePage(), 1200);
}

// A password prompt the person cancels: no window stays, nothing connects, nothing is called
// back and nothing is said.
TEST_F(TransferWindow, CancelledPasswordPromptStartsNothing) {
    FtpSettings.FtpSites[0].Password.clear();
    Save(Doc, QStringLiteral("x"), NoBOMUtf8Encoding());
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Dialogs.size(), 1);
    EXPECT_EQ(Site->Logins(), 0);
    EXPECT_TRUE(Saved_.isEmpty());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_FALSE(FtpTransferInProgress());
}

TEST(CombineStartFolder, SubFolderJoinsBothSides) {
    const struct {
        const char *Reference, *Sub, *Base;
        const char *Start, *Local;
    } rows[] = {
        {"FTP::site\\/www|", "css/", "/srv/site", "/www/css/", "/srv/site/css/"},
        {"FTP::site\\/www/|", "css/", "/srv/site/", "/www/css/", "/srv/site/css/"},
        {"FTP::site\\/www|", "", "/srv/site", "/www", "/srv/site"},
        {"FTP::site\\|", "css/", "/srv/site", "css/", "/srv/site/css/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.Reference << " + " << r.Sub);
        QString start;
        QString local = QString::fromLatin1(r.Base);
        CombineStartFolder(QString::fromLatin1(r.Reference), QString::fromLatin1(r.Sub), start,
                           local);
        EXPECT_EQ(start.toStdString(), r.Start);
        EXPECT_EQ(local.toStdString(), r.Local);
    }
}

// A project transfer without a folder reference naming a defined site starts nothing and says
// why.
TEST_F(TransferWindow, ProjectTransfersNeedADefinedSite) {
    for (const char* reference : {"", "FTP::gone\\/www|"}) {
        SCOPED_TRACE(reference);
        Messages.clear();
        const QString ref = QString::fromLatin1(reference);
        bool called = false;
        PublishFilesToFtp({QStringLiteral("a.css")}, {QStringLiteral("/srv")}, ref,
                          QStringLiteral("p"),
                          [&](const QString&, const QStringList&) { called = true; });
        ReloadFilesFromFtp({QStringLiteral("a.css")}, QStringLiteral("/srv"), ref, QString(),
                           QStringLiteral("p"),
                           [&](const QString&, const QStringList&) { called = true; });
        DeleteFtpFile(QStringLiteral("a.css"), QStringLiteral("/srv"), ref, QString(),
                      QStringLiteral("p"), [&](const QString&, const QString&) { called = true; });
        DownloadFtpFileText(
            QStringLiteral("a.css"), QStringLiteral("/srv"), ref, QString(), QStringLiteral("p"),
            false,
            [&](const QString&, const QString&, const TEncodingPtr&, bool) { called = true; },
            [&](const QString&) { called = true; });
        EXPECT_TRUE(TransferWindows().isEmpty());
        EXPECT_FALSE(called);
        ASSERT_EQ(Messages.size(), 4);
        EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Publish to FTP: The project FTP "
                                                          "directory has not been specified")));
    }
    EXPECT_EQ(Site->Logins(), 0);
}
