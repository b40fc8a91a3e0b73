// What the window does when files change under it, when a save meets a character its encoding
// lacks and when a tab closes through the save question: each row a person's keys, clicks and
// another program's changes to the files, then what is on disk and on screen.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "editor/view/easyeditor.h"
#include "platform/docksite.h"
#include "platform/qmlistview.h"
#include "search/findbars.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace {

// What the rows' steps share: the answers waiting for the program's questions, and what it
// asked or told.
struct TScene {
    std::deque<QMessageBox::StandardButton> Answers;
    QStringList Asked;
};

using TStep = std::function<void(TScene&)>;

QString PathOf(const QString& Name) {
    return TestHome() + QStringLiteral("/disk/") + Name;
}

QByteArray BytesOnDisk(const QString& Name) {
    QFile f(PathOf(Name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TChildForm* DocumentOf(const QString& Name) {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (ChildFormManager->GetChild(i)->FName == PathOf(Name))
            return ChildFormManager->GetChild(i);
    return nullptr;
}

// Runs the event loop until Done holds or a generous limit passes (a failure, not a measure).
bool WaitFor(const std::function<bool()>& Done) {
    QDeadlineTimer limit(30000);
    while (!Done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Click(QWidget* Target, QPoint At) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), QPointF(Target->mapToGlobal(At)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), QPointF(Target->mapToGlobal(At)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
    QCoreApplication::processEvents();
}

// The widget the keyboard types into: the window takes the keyboard back once a question has
// gone (or a document has opened) as its events come, which a busy machine handles later; a
// person types once it has. Keys that find none go nowhere.
QWidget* KeyTarget() {
    (void)WaitFor([] { return QApplication::activeWindow() && QApplication::focusWidget(); });
    QWidget* w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr) << "no widget has the keyboard";
    return w;
}

// ---- steps --------------------------------------------------------------------------------------

TStep Open(const QString& Name) {
    return
        [Name](TScene&) { ASSERT_NE(OpenTestFile(PathOf(Name)), nullptr) << Name.toStdString(); };
}

TStep Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
    return [=](TScene&) {
        if (QWidget* w = KeyTarget()) {
            PressKey(w, K, Mods, Text);
        }
    };
}

TStep Save() {
    return Key(Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
}

TStep SaveAll() {
    return Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x13"));
}

// The next Save As dialog: it must open in Folder with Proposed in its name box; the person
// picks Name there and clicks Save.
TStep SaveAsDialogPicks(const QString& Folder, const QString& Proposed, const QString& Name) {
    return [=](TScene&) {
        AnswerNextModal([=](QWidget* Modal) {
            auto* files = qobject_cast<QFileDialog*>(Modal);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(QDir::cleanPath(files->directory().absolutePath()).toStdString(),
                      QDir::cleanPath(PathOf(Folder)).toStdString());
            auto* box = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdString(), Proposed.toStdString());
            PickInFileDialog(files, PathOf(Name));
            auto* buttons = files->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            Click(buttons->button(QDialogButtonBox::Save),
                  buttons->button(QDialogButtonBox::Save)->rect().center());
            // A dialog that did not take the name would hold the test for ever.
            if (files->isVisible()) {
                ADD_FAILURE() << "the dialog did not take " << Name.toStdString();
                files->reject();
            }
            // The window manager gives the keyboard back to the main window once the dialog
            // has gone.
            QWidget* main = &TestProgram().Window();
            QTimer::singleShot(0, main, [main] { QApplication::setActiveWindow(main); });
        });
    };
}

TStep CloseTab() {
    return Key(Qt::Key_F4, Qt::ControlModifier);
}

TStep Type(const QString& Text) {
    return [Text](TScene&) {
        if (QWidget* w = KeyTarget()) {
            TypeText(w, Text);
        }
    };
}

TStep Answer(QMessageBox::StandardButton Button) {
    return [Button](TScene& S) { S.Answers.push_back(Button); };
}

// Another program changes a file (its time moved on past the time it had, so no clock's grain
// hides the change, nor one right after another). When the active document shows it, the step
// lasts until the program has looked at it.
TStep OnDisk(const QString& Name, const QByteArray& Bytes) {
    return [=](TScene&) {
        TChildForm* active = ChildFormManager->ActiveChild();
        const bool watched = active && active == DocumentOf(Name);
        const qint64 age = watched ? active->FAge : 0;
        const QFileInfo before(PathOf(Name));
        const QDateTime time =
            std::max(QDateTime::currentDateTime(),
                     before.isFile() ? before.lastModified() : QDateTime::currentDateTime())
                .addSecs(5);
        QFile f(PathOf(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
        f.setFileTime(time, QFileDevice::FileModificationTime);
        f.close();
        if (watched) {
            EXPECT_TRUE(WaitFor([&] { return active->FAge != age; })) << "change not seen";
        }
    };
}

// Another program takes the file of Name away as Change does, at once. When the active document
// shows it, the step lasts until the program has looked at it.
TStep Away(const QString& Name, const std::function<bool()>& Change) {
    return [=](TScene&) {
        TChildForm* active = ChildFormManager->ActiveChild();
        const bool watched = active && active == DocumentOf(Name);
        ASSERT_TRUE(Change()) << Name.toStdString();
        if (watched) {
            EXPECT_TRUE(WaitFor([&] { return active->FAge == 0; })) << "removal not seen";
        }
    };
}

TStep Gone(const QString& Name) {
    return Away(Name, [=] { return QFile::remove(PathOf(Name)); });
}

// The folder of Name deleted with everything in it.
TStep FolderGone(const QString& Name, const QString& Folder) {
    return Away(Name, [=] { return QDir(PathOf(Folder)).removeRecursively(); });
}

// The file of Name replaced by a folder of that name.
TStep FolderInPlace(const QString& Name) {
    return Away(Name, [=] { return QFile::remove(PathOf(Name)) && QDir().mkdir(PathOf(Name)); });
}

// A click on the document's tab, then the moment the program checks the file after it.
TStep ClickTab(const QString& Name) {
    return [=](TScene&) {
        TLarkwell& window = TestProgram().Window();
        for (QTabBar* bar : window.DockSite()->findChildren<QTabBar*>()) {
            for (int i = 0; bar->isVisible() && i < bar->count(); ++i) {
                if (bar->tabText(i).section(u' ', 0, 0) != Name)
                    continue;
                Click(bar, bar->tabRect(i).center());
                WaitFor([&] { return !window.TmpTimer().isActive(); });
                return;
            }
        }
        ADD_FAILURE() << "no tab " << Name.toStdString();
    };
}

// Waits for the background syntax check to mark an error (a failure when it never does).
TStep AwaitSyntaxCheck() {
    return [](TScene&) {
        TChildForm* f = ChildFormManager->ActiveChild();
        ASSERT_NE(f, nullptr);
        WaitFor([&] { return f->EditSource()->InvalidSyntaxLine() >= 0; });
    };
}

// The moment after an activation in which the program looks at the file of the document.
TStep AwaitActivationCheck() {
    return [](TScene&) { WaitFor([] { return !TestProgram().Window().TmpTimer().isActive(); }); };
}

void ClickButton(QAbstractButton* Button) {
    Click(Button, Button->rect().center());
}

// Replaces the text of the focused field by Text, as keys.
void FillField(QWidget* Field, const QString& Text) {
    Field->setFocus();
    PressKey(Field, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    PressKey(Field, Qt::Key_Delete);
    TypeText(Field, Text);
}

// Ctrl+R: the docked find bar in its Replace form; the two fields, "All Open Files" in the scope
// box, "Replace All".
TStep ReplaceAllInOpenDocuments(const QString& Find, const QString& Replace) {
    return [=](TScene&) {
        if (QWidget* w = KeyTarget()) {
            PressKey(w, Qt::Key_R, Qt::ControlModifier, QStringLiteral("\x12"));
        }
        TfmFindFlat* bar = FindBar();
        ASSERT_TRUE(bar && bar->isVisible());
        FillField(bar->edFind, Find);
        FillField(bar->edReplace, Replace);
        bar->cbxScope->setFocus();
        for (int i = 0; i < 3 && bar->cbxScope->currentIndex() < 1; ++i)
            PressKey(bar->cbxScope, Qt::Key_Down);
        ASSERT_EQ(bar->cbxScope->currentText(), QStringLiteral("All Open Files"));
        ClickButton(bar->btnReplaceAll);
    };
}

// Search > Replace in Files: the docked find-in-files bar; the folder, the filter, the two
// fields, "Replace All", confirmed; until the run has ended.
TStep ReplaceInFiles(const QString& Folder, const QString& Find, const QString& Replace) {
    return [=](TScene&) {
        // The menu item's command, as a click on it runs it.
        QAction* command = TestProgram().Actions().Action(QStringLiteral("ActReplaceInFiles"));
        ASSERT_NE(command, nullptr);
        command->trigger();
        QCoreApplication::processEvents();
        TfmFindInFilesFlat* bar = FindInFilesBar();
        ASSERT_TRUE(bar && bar->isVisible());
        ASSERT_FALSE(bar->cbProject->isChecked());
        FillField(bar->edDirectory->lineEdit(), PathOf(Folder));
        FillField(bar->edFilter->lineEdit(), QStringLiteral("*.html"));
        FillField(bar->edFind, Find);
        FillField(bar->edReplace, Replace);
        ClickButton(bar->btnReplaceAll);
        TfmFindInFiles::Instance()->WaitForRun();
        QCoreApplication::processEvents();
    };
}

// ---- checks -------------------------------------------------------------------------------------

TStep Bytes(const QString& Name, const QByteArray& Expected) {
    return [=](TScene&) { EXPECT_EQ(BytesOnDisk(Name), Expected) << Name.toStdString(); };
}

TStep EncodingShown(const QString& Expected) {
    return [=](TScene&) {
        EXPECT_EQ(TestProgram().Window().StatusBar()->StatusPanelEncoding()->text(), Expected);
    };
}

// The next question or message shown holds every one of Parts.
TStep Asked(const QStringList& Parts) {
    return [=](TScene& S) {
        ASSERT_FALSE(S.Asked.isEmpty())
            << "nothing asked; expected " << Parts.join(u',').toStdString();
        const QString text = S.Asked.takeFirst();
        for (const QString& p : Parts)
            EXPECT_TRUE(text.contains(p)) << text.toStdString() << " lacks " << p.toStdString();
    };
}

TStep TabCaption(const QString& Name, const QString& Expected) {
    return [=](TScene&) {
        TChildForm* f = DocumentOf(Name);
        ASSERT_NE(f, nullptr) << Name.toStdString();
        ASSERT_NE(f->DockPanel(), nullptr);
        EXPECT_EQ(f->DockPanel()->Caption(), Expected);
    };
}

// The document in front: the window's title names it and it is the active document.
TStep InFront(const QString& Name) {
    return [=](TScene&) {
        EXPECT_TRUE(TestProgram().Window().windowTitle().endsWith(PathOf(Name) + u']'))
            << TestProgram().Window().windowTitle().toStdString();
        TChildForm* f = ChildFormManager->ActiveChild();
        EXPECT_TRUE(f && f->FName == PathOf(Name));
    };
}

TStep ErrorMarkOn(int Line) {
    return [=](TScene&) {
        TChildForm* f = ChildFormManager->ActiveChild();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->EditSource()->InvalidSyntaxLine() + 1, Line);
    };
}

// A line of the Output panel's message list holds every one of Parts.
TStep Listed(const QStringList& Parts) {
    return [=](TScene&) {
        TpnOutput* out = TpnOutput::Instance();
        ASSERT_NE(out, nullptr);
        QStringList lines;
        for (int i = 0; i < out->lvOutput()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = out->lvOutput()->topLevelItem(i);
            QString line;
            for (int c = 0; c < item->columnCount(); ++c)
                line += item->text(c) + u' ';
            lines << line;
        }
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& L) {
            return std::all_of(Parts.begin(), Parts.end(),
                               [&](const QString& P) { return L.contains(P); });
        });
        EXPECT_TRUE(found) << lines.join(u'\n').toStdString();
    };
}

struct TRow {
    const char* Id;
    const char* Name;
    std::vector<std::pair<QString, QByteArray>> Files;
    std::vector<TStep> Steps; // the person's and the other program's, then the checks
};

void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

std::vector<TRow> Rows() {
    const auto ctrl = Qt::ControlModifier;
    return {
        {"ReloadTakesEncoding",
         "a reload takes the file's new encoding, and a save keeps it",
         {{"reload.php", "caf\xe9 ansi\n"}},
         {Open("reload.php"), EncodingShown("windows-1252"),
          OnDisk("reload.php", "caf\xc3\xa9 \xe2\x82\xac utf8\n"),
          EncodingShown("UTF-8 without BOM"), Key(Qt::Key_End, ctrl), Type("x"), Save(),
          Bytes("reload.php", "caf\xc3\xa9 \xe2\x82\xac utf8x\n")}},
        {"ReloadTakesMarkAndBreaks",
         "a reload takes the file's byte-order mark and line breaks",
         {{"bom.php", "a\n"}},
         {Open("bom.php"), EncodingShown("UTF-8 without BOM"),
          OnDisk("bom.php", "\xEF\xBB\xBF"
                            "b\r\nc\r\n"),
          EncodingShown("UTF-8"), Key(Qt::Key_End, ctrl), Type("x"), Save(),
          Bytes("bom.php", "\xEF\xBB\xBF"
                           "b\r\ncx\r\n")}},
        {"UnencodableSavedAsUtf8",
         "a character the page lacks: saved as UTF-8 when the person agrees",
         {{"omega.php", "caf\xe9\n"}},
         {Open("omega.php"), Key(Qt::Key_End, ctrl), Type("Ω"), Answer(QMessageBox::Yes), Save(),
          Asked({"Ω", "U+03A9", "line 1", "windows-1252", "UTF-8"}),
          Bytes("omega.php", "caf\xc3\xa9\xce\xa9\n"), EncodingShown("UTF-8 without BOM"),
          TabCaption("omega.php", "omega.php")}},
        {"UnencodableCancelled",
         "a character the page lacks: nothing written when the person cancels",
         {{"cancel.php", "caf\xe9\n"}},
         {Open("cancel.php"), Key(Qt::Key_End, ctrl), Type("Ω"), Answer(QMessageBox::Cancel),
          Save(), Asked({"Ω", "UTF-8"}), Bytes("cancel.php", "caf\xe9\n"),
          EncodingShown("windows-1252"), TabCaption("cancel.php", "cancel.php *")}},
        {"DeletedBehindTab",
         "a file deleted behind a tab: told at its activation, asked at its close",
         {{"gone.php", "<?php echo 1;\n"}, {"other.php", "x\n"}},
         {Open("gone.php"), Open("other.php"), Gone("gone.php"), ClickTab("gone.php"),
          Asked({"gone.php", "no longer"}), TabCaption("gone.php", "gone.php *"), Type("x"),
          Key(Qt::Key_Z, ctrl, QStringLiteral("\x1a")), TabCaption("gone.php", "gone.php *"),
          Answer(QMessageBox::Yes), CloseTab(), Asked({"save the changes", "gone.php"}),
          Bytes("gone.php", "<?php echo 1;\n"), InFront("other.php")}},
        {"DeletedInFront",
         "the file of the document in front deleted: told at once",
         {{"lost.php", "a\n"}},
         {Open("lost.php"), Gone("lost.php"), Asked({"lost.php", "no longer"}),
          TabCaption("lost.php", "lost.php *"), Answer(QMessageBox::No), CloseTab(),
          Asked({"save the changes", "lost.php"}), Bytes("lost.php", "<missing>")}},
        {"SaveRestartsSyntaxCheck",
         "an error typed just before a save is marked",
         {{"check.php", "<?php\n$a = 1;\n$b = 2;\n"}},
         {Open("check.php"), Key(Qt::Key_Down), Key(Qt::Key_End), Type("="), Save(),
          AwaitSyntaxCheck(), ErrorMarkOn(2), Bytes("check.php", "<?php\n$a = 1;=\n$b = 2;\n")}},
        {"CloseActivatesNextTab",
         "after a close through the save question the next tab takes the keys",
         {{"first.php", "1\n"}, {"second.php", "2\n"}},
         {Open("first.php"), Open("second.php"), Type("x"), Answer(QMessageBox::No), CloseTab(),
          Asked({"second.php"}), InFront("first.php"), Type("y"), Save(),
          Bytes("first.php", "y1\n"), Bytes("second.php", "2\n")}},
        {"CloseChecksNextTabsFile",
         "after a close through the save question the next tab's file is looked at",
         {{"front.php", "old\n"}, {"back.php", "b\n"}},
         {Open("front.php"), Open("back.php"), OnDisk("front.php", "new\n"), Type("x"),
          Answer(QMessageBox::No), CloseTab(), Asked({"back.php"}), AwaitActivationCheck(),
          InFront("front.php"), Type("z"), Save(), Bytes("front.php", "znew\n")}},
        {"ReplaceAllOpenDocuments",
         "Replace All in open documents leaves a page whose encoding lacks the replacement",
         {{"latin2.html", "<meta charset=\"iso-8859-2\">\n<p>EUR \xb1</p>\n"},
          {"utf8.html", "<p>EUR</p>\n"}},
         {Open("latin2.html"), Open("utf8.html"), ReplaceAllInOpenDocuments("EUR", "€"),
          TabCaption("latin2.html", "latin2.html"), TabCaption("utf8.html", "utf8.html *"),
          Listed({"latin2.html", "€", "iso-8859-2"}), ClickTab("latin2.html"), Save(),
          Bytes("latin2.html", "<meta charset=\"iso-8859-2\">\n<p>EUR \xb1</p>\n"),
          ClickTab("utf8.html"), Save(), Bytes("utf8.html", "<p>\xe2\x82\xac</p>\n")}},
        {"ReplaceInFiles",
         "Replace in Files leaves a page whose encoding lacks the replacement",
         {{"files/latin2.html", "<meta charset=\"iso-8859-2\">\n<p>EUR \xb1</p>\n"},
          {"files/utf8.html", "<p>EUR</p>\n"}},
         {Answer(QMessageBox::Yes), ReplaceInFiles("files", "EUR", "€"),
          Listed({"latin2.html", "€", "iso-8859-2"}),
          Bytes("files/latin2.html", "<meta charset=\"iso-8859-2\">\n<p>EUR \xb1</p>\n"),
          Bytes("files/utf8.html", "<p>\xe2\x82\xac</p>\n"),
          Asked({"1 replacements", "1 file(s) were left"})}},
        {"AskedAgainInFront",
         "a change after a No to reloading is asked about again; the save then keeps the text",
         {{"twice.php", "<?php\n"}},
         {Open("twice.php"), Type("x"), Answer(QMessageBox::No),
          OnDisk("twice.php", "echo \"outside\";\n"), Asked({"twice.php", "Load it and discard"}),
          Answer(QMessageBox::No), OnDisk("twice.php", "echo \"outside2\";\n"),
          Asked({"twice.php", "Load it and discard"}), Save(), Bytes("twice.php", "x<?php\n"),
          TabCaption("twice.php", "twice.php")}},
        {"AskedAgainAtActivation",
         "a change behind a tab after a No is asked about at its next activation",
         {{"late.php", "<?php\n"}, {"other.php", "o\n"}},
         {Open("late.php"), Type("x"), Open("other.php"), OnDisk("late.php", "outside\n"),
          Answer(QMessageBox::No), ClickTab("late.php"), Asked({"late.php", "Load it and discard"}),
          ClickTab("other.php"), OnDisk("late.php", "outside2\n"), Answer(QMessageBox::Yes),
          ClickTab("late.php"), Asked({"late.php", "Load it and discard"}),
          TabCaption("late.php", "late.php"), Key(Qt::Key_Home, ctrl), Type("y"), Save(),
          Bytes("late.php", "youtside2\n")}},
        {"AskedAgainAtSave",
         "a change after a No is asked about by the save, and again after a No there",
         {{"kept.php", "<?php\n"}, {"front.php", "f\n"}},
         {Open("kept.php"), Type("x"), Open("front.php"), OnDisk("kept.php", "outside\n"),
          Answer(QMessageBox::No), ClickTab("kept.php"), Asked({"kept.php", "Load it and discard"}),
          ClickTab("front.php"), OnDisk("kept.php", "outside2\n"), Answer(QMessageBox::No),
          SaveAll(), Asked({"kept.php", "continue with save"}), Bytes("kept.php", "outside2\n"),
          TabCaption("kept.php", "kept.php *"), Answer(QMessageBox::Yes), SaveAll(),
          Asked({"kept.php", "continue with save"}), Bytes("kept.php", "x<?php\n"),
          TabCaption("kept.php", "kept.php")}},
        {"DeletedAfterNo",
         "a deletion after a No to reloading is told, and the save writes the file again",
         {{"del.php", "<?php\n"}},
         {Open("del.php"), Type("x"), Answer(QMessageBox::No), OnDisk("del.php", "outside\n"),
          Asked({"del.php", "Load it and discard"}), Gone("del.php"),
          Asked({"del.php", "no longer on disk", "deleted or moved it", "writes the file again"}),
          Save(), Bytes("del.php", "x<?php\n"), TabCaption("del.php", "del.php")}},
        {"ReturnsAfterDeletion",
         "a file that comes back after its deletion was told is asked about by the save",
         {{"back.php", "<?php\n"}, {"other.php", "o\n"}},
         {Open("back.php"), Open("other.php"), Gone("back.php"), ClickTab("back.php"),
          Asked({"back.php", "no longer on disk"}), ClickTab("other.php"),
          OnDisk("back.php", "restored\n"), Answer(QMessageBox::No), SaveAll(),
          Asked({"back.php", "continue with save"}), Bytes("back.php", "restored\n"),
          TabCaption("back.php", "back.php *")}},
        {"FolderGoneMadeAgain",
         "a file whose folder was deleted: told so, and the save makes the folder when asked to",
         {{"site/inc/page.php", "<?php\n"}},
         {Open("site/inc/page.php"), Type("x"), FolderGone("site/inc/page.php", "site/inc"),
          Asked({"page.php", "no longer on disk", "its folder", "site/inc", "make the folder"}),
          Answer(QMessageBox::Cancel), Save(),
          Asked({"There is no folder", "site/inc", "page.php"}),
          Bytes("site/inc/page.php", "<missing>"), TabCaption("site/inc/page.php", "page.php *"),
          Answer(QMessageBox::Yes), Save(), Asked({"There is no folder", "Make the folder"}),
          Bytes("site/inc/page.php", "x<?php\n"), TabCaption("site/inc/page.php", "page.php")}},
        {"FolderGoneSavedElsewhere",
         "a file whose folder was deleted is saved under another name when the person says No",
         {{"site2/inc/page.php", "<?php\n"}},
         {Open("site2/inc/page.php"), Type("x"), FolderGone("site2/inc/page.php", "site2/inc"),
          Asked({"page.php", "its folder"}), Answer(QMessageBox::No),
          SaveAsDialogPicks("site2", "page.php", "site2/page.php"), Save(),
          Asked({"There is no folder", "under another name"}), Bytes("site2/page.php", "x<?php\n"),
          InFront("site2/page.php"), TabCaption("site2/page.php", "page.php")}},
        {"ReplacedByFolder",
         "a file replaced by a folder: told what happened, and saved under another name",
         {{"dirnow.php", "<?php\n"}},
         {Open("dirnow.php"), Type("x"), FolderInPlace("dirnow.php"),
          Asked({"dirnow.php", "no longer on disk", "a folder in its place", "another name"}),
          Answer(QMessageBox::Yes), SaveAsDialogPicks("", "", "renamed.php"), Save(),
          Asked({"dirnow.php", "is a folder now", "another name"}),
          Bytes("renamed.php", "x<?php\n"), InFront("renamed.php")}},
    };
}

class DiskChanges : public ::testing::TestWithParam<TRow> {};

} // namespace

TEST_P(DiskChanges, EndsOnDiskAndOnScreen) {
    const TRow& row = GetParam();
    TScene scene;
    DocumentAsk = [&scene](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        scene.Asked << Text;
        // A question box holds the keyboard and the window's activation while it asks; the
        // window manager gives them back to the main window only after the box has gone.
        QWidget* main = &TestProgram().Window();
        QApplication::setActiveWindow(nullptr);
        QTimer::singleShot(0, main, [main] { QApplication::setActiveWindow(main); });
        if (scene.Answers.empty())
            return QMessageBox::Cancel;
        const QMessageBox::StandardButton b = scene.Answers.front();
        scene.Answers.pop_front();
        return b;
    };
    TfmFindInFiles::Hooks().OnConfirmReplaceAll = [&scene] {
        const bool yes = !scene.Answers.empty() && scene.Answers.front() == QMessageBox::Yes;
        if (!scene.Answers.empty())
            scene.Answers.pop_front();
        return yes;
    };
    TfmFindInFiles::Hooks().OnMessage = [&scene](const QString&, const QString& Text) {
        scene.Asked << Text;
    };
    // Whatever the row left, the next one starts with no documents and no hooks.
    const auto cleanup = qScopeGuard([] {
        CloseAllTestDocuments();
        DocumentAsk = nullptr;
        TfmFindInFiles::Hooks().OnConfirmReplaceAll = nullptr;
        TfmFindInFiles::Hooks().OnMessage = nullptr;
    });
    QDir().mkpath(PathOf(QStringLiteral("files")));
    for (const auto& [name, bytes] : row.Files) {
        QDir().mkpath(QFileInfo(PathOf(name)).path());
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    for (const TStep& step : row.Steps) {
        step(scene);
        if (HasFatalFailure())
            break;
    }
    EXPECT_TRUE(scene.Asked.isEmpty()) << "asked too: " << scene.Asked.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, DiskChanges, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TRow>& Info) {
                             return std::string(Info.param.Id);
                         });
