// Opening, reloading, saving and closing documents: the bytes a save writes, what a failed save
// leaves, the questions asked, and the windows that open and close.
#include "documents/tests/documenttesting.h"

#include "foundation/myunicode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using DocumentService = DocumentTest;

// Types "x" at the start of the first line and takes it out again: the document is modified
// and its text what it was.
void TouchAndRestore(TChildForm* F) {
    TEasyEdit* e = F->Editor();
    e->SetCurrentPosition(QPoint(0, 0));
    e->InsertTypedText(QStringLiteral("x"));
    e->SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)), slStream);
    e->SetSelText(QString());
}

// Every encoding and line-break style: opened, edited and saved, the file holds exactly the
// bytes expected (the edit added "// " at the start of the first line).
TEST_F(DocumentService, SaveWritesTheFilesOwnEncodingAndLineBreaks) {
    const QByteArray latin1("caf\xe9\r\nna\xefve\r\n");
    const struct {
        const char* Name;
        QByteArray Bytes;
        QByteArray Expected;
    } cases[] = {
        {"lf.php", "<?php\necho 1;\n", "// <?php\necho 1;\n"},
        {"crlf.php", "<?php\r\necho 1;\r\n", "// <?php\r\necho 1;\r\n"},
        {"cr.php", "<?php\recho 1;\r", "// <?php\recho 1;\r"},
        {"mixed.php", "a\r\nb\nc\rd", "// a\r\nb\nc\rd"},
        {"nofinal.php", "a\nb", "// a\nb"},
        {"bom.txt", "\xef\xbb\xbfh\xc3\xa9\n", "\xef\xbb\xbf// h\xc3\xa9\n"},
        {"utf8.txt", "h\xc3\xa9\n", "// h\xc3\xa9\n"},
        {"le.txt",
         QByteArray("\xff\xfe"
                    "a\0\n\0",
                    6),
         QByteArray("\xff\xfe/\0/\0 \0a\0\n\0", 12)},
        {"be.txt", QByteArray("\xfe\xff\0a\0\n", 6), QByteArray("\xfe\xff\0/\0/\0 \0a\0\n", 12)},
        {"legacy.txt", latin1, "// " + latin1},
        {"meta.html", "<meta charset=\"iso-8859-1\">\n\xe9\n",
         "// <meta charset=\"iso-8859-1\">\n\xe9\n"},
    };
    for (const auto& c : cases) {
        const QString path = File(QString::fromLatin1(c.Name), c.Bytes);
        ASSERT_TRUE(OpenFile(path, false)) << c.Name;
        TChildForm* f = FindDocumentByFileName(path);
        ASSERT_NE(f, nullptr);
        f->Editor()->SetCurrentPosition(QPoint(0, 0));
        f->Editor()->InsertTypedText(QStringLiteral("// "));
        EXPECT_TRUE(f->Editor()->Modified());
        EXPECT_TRUE(f->SaveFile(f->FName, false)) << c.Name;
        EXPECT_EQ(ReadFile(path), c.Expected) << c.Name;
        EXPECT_FALSE(f->Editor()->Modified());
        EXPECT_FALSE(f->DockPanel()->Caption().endsWith(QLatin1String(" *")));
    }
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
}

// The size the status bar shows is the file's, its final line break counted when it has one.
TEST_F(DocumentService, TheShownSizeCountsTheFinalLineBreak) {
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"size-lf.php", "<?php\necho 1;\n"},      {"size-crlf.php", "<?php\r\necho 1;\r\n"},
        {"size-cr.php", "<?php\recho 1;\r"},      {"size-nofinal.php", "<?php\necho 1;"},
        {"size-blank.php", "<?php\necho 1;\n\n"},
    };
    for (const auto& c : cases) {
        const QString path = File(QString::fromLatin1(c.Name), c.Bytes);
        ASSERT_TRUE(OpenFile(path, false)) << c.Name;
        TChildForm* f = FindDocumentByFileName(path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(DocumentTextLength(f->Editor()->Lines()), c.Bytes.size()) << c.Name;
    }
}

// A failed write leaves the old file whole, the document modified, and says why.
TEST_F(DocumentService, AFailedSaveKeepsTheFileAndTheModifiedMark) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString path = File(QStringLiteral("ro/page.php"), "<?php\n");
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->Editor()->InsertTypedText(QStringLiteral("echo 2;"));
    const QString folder = QFileInfo(path).absolutePath();
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    ::chmod(QFile::encodeName(path).constData(), 0444);
    const bool saved = f->SaveFile(f->FName, false);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), QByteArray("<?php\n"));
    EXPECT_TRUE(f->Editor()->Modified());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(QLatin1String("The file can not be saved.")));
    EXPECT_GT(Asked[0].size(), 160) << "the reason is named";
}

// Past the file size limit the write fails midway: the old file stays whole.
TEST_F(DocumentService, ASaveCutShortByTheSizeLimitKeepsTheOldFile) {
    const QString path = File(QStringLiteral("big.php"), "<?php\n");
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->Editor()->Lines().SetText(QString(200000, u'x'));
    f->Editor()->SetModified(true);
    // A write past the limit fails instead of ending the process, as in the program.
    IgnoreFileSizeSignal();
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = f->SaveFile(f->FName, false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), QByteArray("<?php\n"));
    EXPECT_TRUE(f->Editor()->Modified());
}

TEST_F(DocumentService, SavingThroughALinkWritesItsTarget) {
    const QString target = File(QStringLiteral("real/page.php"), "<?php\n");
    const QString link = Box.Path(QStringLiteral("docs/link.php"));
    ASSERT_TRUE(QFile::link(target, link));
    ::chmod(QFile::encodeName(target).constData(), 0640);
    ASSERT_TRUE(OpenFile(link, false));
    TChildForm* f = FindDocumentByFileName(link);
    f->Editor()->InsertTypedText(QStringLiteral("// "));
    ASSERT_TRUE(f->SaveFile(f->FName, false));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), QByteArray("// <?php\n"));
    struct stat st {};
    ::stat(QFile::encodeName(target).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// As root, a file of another user keeps its owner and group.
TEST_F(DocumentService, SavingAnotherUsersFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString path = File(QStringLiteral("theirs.php"), "<?php\n");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 12345, 23456), 0);
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->Editor()->InsertTypedText(QStringLiteral("// "));
    ASSERT_TRUE(f->SaveFile(f->FName, false));
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
}

// A file changed by another program: an unmodified document reloads without a question; a
// modified one asks; an unchanged file asks nothing.
TEST_F(DocumentService, OutsideChangesAreOfferedOnActivation) {
    const QString path = File(QStringLiteral("page.php"), "<?php\necho 1;\n");
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->OnActivateTimer();
    EXPECT_TRUE(Asked.isEmpty());

    QThread::msleep(20);
    WriteFile(path, "<?php\necho 2;\n");
    f->OnActivateTimer();
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(f->Editor()->Lines().GetStr(1), QStringLiteral("echo 2;"));
    EXPECT_FALSE(f->Editor()->Modified());

    f->Editor()->SetCurrentPosition(QPoint(0, 0));
    f->Editor()->InsertTypedText(QStringLiteral("// mine"));
    QThread::msleep(20);
    WriteFile(path, "<?php\necho 3;\n");
    Answers << QMessageBox::No;
    f->OnActivateTimer();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].contains(QLatin1String("Load it and discard your unsaved changes?")));
    EXPECT_EQ(f->Editor()->Lines().GetStr(0), QStringLiteral("// mine<?php"));
    // Answered: the same change is not asked about again, a later one is.
    f->OnActivateTimer();
    EXPECT_EQ(Asked.size(), 1);
    QThread::msleep(20);
    WriteFile(path, "<?php\necho 4;\n");
    Answers << QMessageBox::No;
    f->OnActivateTimer();
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[1].contains(QLatin1String("Load it and discard your unsaved changes?")));
    // The file the person answered about is the one the save may replace without a question.
    EXPECT_TRUE(f->SaveFile(f->FName, false));
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_EQ(ReadFile(path), QByteArray("// mine<?php\necho 2;\n"));
}

TEST_F(DocumentService, SaveAfterAnOutsideChangeAsksAndNoKeepsTheDocumentModified) {
    const QString path = File(QStringLiteral("page.php"), "<?php\n");
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->Editor()->InsertTypedText(QStringLiteral("// "));
    QThread::msleep(20);
    WriteFile(path, "theirs\n");
    Answers << QMessageBox::No;
    EXPECT_FALSE(f->SaveFile(f->FName, false));
    EXPECT_EQ(ReadFile(path), QByteArray("theirs\n"));
    EXPECT_TRUE(f->Editor()->Modified());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].contains(QLatin1String("Do you want to continue with save?")));
    // Save As does not clear the mark of a document it did not write.
    AppSettings.OnChanged = 1;
    f->FAge = TChildForm::FileAgeOf(path) - 1;
    SaveAsNames << Box.Path(QStringLiteral("docs/other.php"));
    EXPECT_FALSE(f->SaveFileAs(false));
    EXPECT_TRUE(f->Editor()->Modified());
}

// Opening a file that is open: the trimmed name finds the window; the question comes only when
// the file differs from what saving would write.
TEST_F(DocumentService, OpeningAnOpenFileOffersToRevertOnlyWhenItDiffers) {
    const QString path = File(QStringLiteral("page.php"), "<?php\r\necho 1;\r\n");
    ASSERT_TRUE(OpenFile(QStringLiteral("  ") + path + QStringLiteral("\t"), false));
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(ChildFormManager->GetChild(0)->FName, path);
    ASSERT_TRUE(OpenFile(path, false));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    // Only the letter case differs on disk: another text here.
    WriteFile(path, "<?PHP\r\necho 1;\r\n");
    Answers << QMessageBox::Yes;
    ASSERT_TRUE(OpenFile(path, false));
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(QLatin1String("Do you want to revert")));
    EXPECT_EQ(ChildFormManager->GetChild(0)->Editor()->Lines().GetStr(0), QStringLiteral("<?PHP"));
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
}

TEST_F(DocumentService, UnreadableFilesOpenNothing) {
    const QString missing = Box.Path(QStringLiteral("docs/none.php"));
    EXPECT_FALSE(OpenFile(missing, false));
    EXPECT_FALSE(OpenFile(Box.Path(QStringLiteral("docs")), false));
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[0].startsWith(QStringLiteral("File %1 could not be opened.").arg(missing)));
}

TEST_F(DocumentService, LongLinesSwitchOffHighlightingAndWrap) {
    AppSettings.WordWrap = true;
    const QString wide = File(QStringLiteral("wide.txt"), QByteArray(30001, 'a'));
    const QString huge = File(QStringLiteral("huge.txt"), QByteArray(1000001, 'b'));
    ASSERT_TRUE(OpenFile(wide, false));
    TChildForm* w = FindDocumentByFileName(wide);
    EXPECT_TRUE(w->HugeDisableDynamicHighlighting);
    EXPECT_FALSE(w->HugeDisableWordWrap);
    EXPECT_TRUE(w->Editor()->WordWrap());
    ASSERT_TRUE(OpenFile(huge, false));
    TChildForm* h = FindDocumentByFileName(huge);
    EXPECT_TRUE(h->HugeDisableWordWrap);
    EXPECT_FALSE(h->Editor()->WordWrap());
    EXPECT_EQ(GetStatusText(), QStringLiteral("Word wrap was turned off for this file because it "
                                              "contains a very long line."));
}

// Reloading by lines touches only the block that differs.
TEST_F(DocumentService, ReplaceChangedLinesTouchesOnlyTheDifference) {
    const struct {
        QString Before;
        QString After;
        QStringList Lines;
    } cases[] = {
        {QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nX\r\nc"), {"a", "X", "c"}},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb\r\nc"), {"a", "b", "c"}},
        {QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nc"), {"a", "c"}},
        {QStringLiteral("a\r\nb"), QStringLiteral("X\nY\rb\r\n"), {"X", "Y", "b"}},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb"), {"a", "b"}},
    };
    for (const auto& c : cases) {
        TChildForm* f = Open(QStringLiteral("/w/r.txt"), c.Before);
        TEasyEdit* e = f->Editor();
        e->EditSource()->ClearUndoRedo();
        ReplaceChangedLines(e, c.After);
        EXPECT_EQ(e->Lines().ToStringList(), c.Lines) << c.After.toStdString();
        // One undo step takes it all back.
        if (c.Before != c.After) {
            e->Undo();
            EXPECT_EQ(e->Lines().ToStringList().join(QStringLiteral("\r\n")), c.Before);
        }
        f->FlagTabClosing = true;
        FlagNoToAll = true;
        f->CloseForm();
        FlagNoToAll = false;
        Settle();
    }
}

// A new document saves with the line breaks of the setting.
TEST_F(DocumentService, NewDocumentsTakeTheLineBreaksOfTheSetting) {
    const struct {
        int Format;
        QByteArray Expected;
    } cases[] = {{0, "a\r\nb"}, {1, "a\nb"}, {2, "a\rb"}};
    QDir().mkpath(Box.Path(QStringLiteral("docs")));
    for (const auto& c : cases) {
        AppSettings.TextFormat = c.Format;
        AppSettings.DefaultEncoding = 2;
        TChildForm* f = NewDocument(QStringLiteral("*.txt"), QStringLiteral("a\r\nb\r\n"), true);
        const QString path = Box.Path(QStringLiteral("docs/new%1.txt").arg(c.Format));
        SaveAsNames << path;
        ASSERT_TRUE(f->SaveFile(f->FName, false));
        EXPECT_EQ(ReadFile(path), c.Expected) << c.Format;
    }
}

TEST_F(DocumentService, NewDocumentsAndTemplates) {
    TChildForm* a = NewDocument(QStringLiteral("*.php"), QString(), false);
    TChildForm* b = NewDocument(QStringLiteral("*.php"), QString(), false);
    const int first = a->Caption().mid(8).section(u'.', 0, 0).toInt();
    a->CloseForm();
    b->CloseForm();
    Settle();
    TChildForm* c = NewDocument(QStringLiteral("*.php"), QString(), false);
    EXPECT_EQ(c->Caption(), QStringLiteral("Untitled%1.php").arg(first + 2));
    EXPECT_EQ(c->DocType, 9);
    // An extension without a template gives an empty document of that extension.
    TChildForm* d = NewDocumentFromTemplate(QStringLiteral("nosuchext"));
    EXPECT_EQ(d->FName, QStringLiteral("*.nosuchext"));
    EXPECT_EQ(d->Editor()->GetTextLen(), 0);
    // HTML without a template file: the built-in page.
    AppSettings.DocType = QStringLiteral("HTM");
    TChildForm* h = NewDefaultDocument();
    EXPECT_EQ(h->DocType, 1);
    EXPECT_EQ(h->Editor()->Lines().GetStr(0), QStringLiteral("<!DOCTYPE HTML>"));
    EXPECT_EQ(h->Editor()->Lines().GetStr(h->Editor()->Lines().Count() - 1),
              QStringLiteral("</html>"));
}

// The close question: one of two views closes without asking; the last asks; Close All with
// several modified documents uses the confirmation with No to All.
TEST_F(DocumentService, CloseQuestions) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    TouchAndRestore(a);
    TChildForm* a2 = DuplicateActiveDocument(0);
    a2->CloseForm();
    Settle();
    EXPECT_TRUE(Asked.isEmpty());
    Answers << QMessageBox::Cancel;
    a->CloseForm();
    Settle();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0], QStringLiteral("Do you want to save the changes you made to a.php?"));
    EXPECT_EQ(ChildFormManager->FormCount(), 1);

    Open(QStringLiteral("/w/b.php"));
    TouchAndRestore(ChildFormManager->ActiveChild());
    Open(QStringLiteral("/w/c.php"));
    TouchAndRestore(ChildFormManager->ActiveChild());
    Asked.clear();
    ConfirmAnswers << mrNoToAll;
    FlagAppClosing = true;
    EXPECT_TRUE(CloseAllDocuments());
    FlagAppClosing = false;
    Settle();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("confirm c.php")});
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    EXPECT_FALSE(FlagNoToAll);
}

TEST_F(DocumentService, CancelStopsTheShutDown) {
    Open(QStringLiteral("/w/a.php"));
    TouchAndRestore(ChildFormManager->ActiveChild());
    Open(QStringLiteral("/w/b.php"));
    TouchAndRestore(ChildFormManager->ActiveChild());
    ConfirmAnswers << QMessageBox::Cancel;
    FlagAppClosing = true;
    EXPECT_FALSE(CloseAllDocuments());
    EXPECT_FALSE(FlagAppClosing);
    Settle();
    EXPECT_EQ(ChildFormManager->FormCount(), 2);
}

// Save As: the type follows the new name; the name of another open document closes that one.
TEST_F(DocumentService, SaveAsSwitchesTypeAndReplacesAnOpenDocument) {
    const QString other = File(QStringLiteral("other.php"), "<?php\n");
    ASSERT_TRUE(OpenFile(other, false));
    // Texts come as the reader gives them: the file's text and one line break more.
    TChildForm* t = Open(Box.Path(QStringLiteral("docs/notes.txt")), QStringLiteral("hello\r\n"));
    EXPECT_EQ(t->DocType, 7);
    SaveAsNames << other;
    SaveAsCode = 1;
    ASSERT_TRUE(t->SaveFileAs(false));
    EXPECT_EQ(t->FName, other);
    EXPECT_EQ(t->DocType, 9);
    EXPECT_EQ(ReadFile(other), QByteArray("\xef\xbb\xbfhello"));
    Settle();
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(Asked.value(0), QStringLiteral("Save notes.txt As"));
    EXPECT_EQ(Window->windowTitle(), AppTitle + QStringLiteral(" - [") + other + u']');
}
} // namespace

namespace {
// The active document's file is watched: a change by another program reloads it without any
// activation.
TEST_F(DocumentTest, TheActiveDocumentsFileIsWatched) {
    const QString path = File(QStringLiteral("watched.php"), "<?php\necho 1;\n");
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    QThread::msleep(20);
    WriteFile(path, "<?php\necho 2;\n");
    QElapsedTimer t;
    t.start();
    while (f->Editor()->Lines().GetStr(1) != QStringLiteral("echo 2;") && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(f->Editor()->Lines().GetStr(1), QStringLiteral("echo 2;"));
    EXPECT_TRUE(Asked.isEmpty());
}
} // namespace

namespace {
// A save fills the field blocks: includes from the document's folder only, the refused one
// named in the status bar and left as it was.
TEST_F(DocumentTest, SavingRefreshesIncludeBlocksFromTheDocumentsFolderOnly) {
    File(QStringLiteral("part.htm"), "PART");
    const QString outside = Box.Path(QStringLiteral("secret.txt"));
    WriteFile(outside, "SECRET");
    const QByteArray page = "<!--%IncFile part.htm%-->old<!---->\n"
                            "<!--%IncFile ../secret.txt%-->kept<!---->\n";
    const QString path = File(QStringLiteral("page.htm"), page);
    ASSERT_TRUE(OpenFile(path, false));
    TChildForm* f = FindDocumentByFileName(path);
    f->Editor()->SetModified(true);
    ASSERT_TRUE(f->SaveFile(f->FName, false));
    const QByteArray saved = ReadFile(path);
    EXPECT_TRUE(saved.contains("PART")) << saved.constData();
    EXPECT_FALSE(saved.contains("SECRET")) << saved.constData();
    EXPECT_TRUE(saved.contains("kept<!---->")) << saved.constData();
    EXPECT_TRUE(GetStatusText().contains(QLatin1String("secret.txt")))
        << GetStatusText().toStdString();
}
} // namespace
