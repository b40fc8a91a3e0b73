#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyprint.h"
#include "foundation/datafiles.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FileCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FileCommandHooks() = {};
        Actions = std::make_unique<TDataActions>();
        Connected = ConnectFileCommands(*Actions, *Window);
    }
    void TearDown() override {
        // A transfer left pending would run as the window goes.
        TLarkwell::ExportRequested = TLarkwell::ImportRequested = false;
        TLarkwell::RestartRequested = false;
        FileCommandHooks() = {};
        Actions.reset();
        ClearDocumentActions();
        DocumentTest::TearDown();
    }
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    void Run(const char* Name) const { Act(Name)->trigger(); }
    TChildForm* Modified(const QString& Name) {
        TChildForm* f = Open(Name);
        f->Editor()->SetModified(true);
        return f;
    }

    std::unique_ptr<TDataActions> Actions;
    QStringList Connected;
};

// The commands of subsystems the program does not have yet stay unconnected (shown disabled);
// once their hook is there they are connected.
TEST_F(FileCommandsTest, CommandsOfMissingSubsystemsStayUnconnected) {
    for (const char* name : {"ActFileTemplates", "ActReloadFromFTP", "ActCompareWithRemote"})
        EXPECT_FALSE(Connected.contains(QLatin1String(name))) << name;
    for (const char* name : {"ActFileNew", "ActFileNewPHP", "ActCloseAllOther", "ActFileDelete",
                             "ActPrint", "ActPrintPrev", "ActExportSettings", "ActImportSettings"})
        EXPECT_TRUE(Connected.contains(QLatin1String(name))) << name;

    TDataActions more;
    FileCommandHooks().OnNewFromTemplate = [] { return false; };
    FileCommandHooks().OnCompareWithRemote = [](const QString&) {};
    const QStringList now = ConnectFileCommands(more, *Window);
    EXPECT_TRUE(now.contains(QStringLiteral("ActFileTemplates")));
    EXPECT_TRUE(now.contains(QStringLiteral("ActCompareWithRemote")));
    more.Action(QStringLiteral("ActFileTemplates"))->trigger();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("There are no templates available. Please "
                                                "reinstall the software to restore default "
                                                "templates.")});
}

// The quick new documents: the section's template from the templates folder and its
// extension; a missing section or table gives an empty document of the section's name.
TEST_F(FileCommandsTest, QuickNewDocumentsFollowTheTable) {
    WriteFile(TemplatesFolder() + QStringLiteral("start.css"), "body {}\n");
    const QString table = Box.Path(QStringLiteral("newdoc.ini"));
    WriteFile(table, "[css]\nTemplate=start.css\nExtension=scss\n"
                     "[htm]\nTemplate=missing.html\nExtension=html\n");
    const struct {
        const char* Section;
        QString Table;
        const char* Mask;
        const char* FirstLine;
    } cases[] = {
        {"php", table, "*.php", ""}, // no "php" section
        {"css", table, "*.scss", "body {}"},
        {"htm", table, "*.html", ""}, // its template is not there
        {"css", Box.Path(QStringLiteral("none.ini")), "*.css", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Section);
        TChildForm* f = NewQuickDocument(QLatin1String(c.Section), c.Table);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->FName.toStdString(), c.Mask);
        EXPECT_EQ(f->Editor()->Lines().Get(0).toStdString(), c.FirstLine);
        EXPECT_FALSE(f->Editor()->Modified());
    }
}

// The New Document list: an entry per type, in order, its text with "&" shown as written; an
// entry makes a document of its extension (not of its section's name) from its template.
TEST_F(FileCommandsTest, NewDocumentListUsesTheTypesExtension) {
    WriteFile(TemplatesFolder() + QStringLiteral("JS/start.js"), "'use strict';\n");
    const std::vector<TNewDocType> saved = Environment().NewDocTypes;
    Environment().NewDocTypes = {
        {QStringLiteral("javascript"), QStringLiteral("JavaScript"), QStringLiteral("JS/start.js"),
         QStringLiteral("js")},
        {QStringLiteral("text"), QStringLiteral("Text & Notes"), QString(), QStringLiteral("txt")},
        {QStringLiteral("md"), QStringLiteral("Markdown"), QStringLiteral("none.md"), QString()},
    };
    QMenu list;
    FillNewDocumentList(&list);
    Environment().NewDocTypes = saved;
    ASSERT_EQ(list.actions().size(), 3);
    EXPECT_EQ(list.actions()[1]->text(), QStringLiteral("Text && Notes"));
    const struct {
        int Entry;
        const char* Mask;
        const char* FirstLine;
    } cases[] = {{0, "*.js", "'use strict';"}, {1, "*.txt", ""}, {2, "*.md", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mask);
        list.actions()[c.Entry]->trigger();
        TChildForm* f = ChildFormManager->ActiveChild();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->FName.toStdString(), c.Mask);
        EXPECT_EQ(f->Editor()->Lines().Get(0).toStdString(), c.FirstLine);
    }
    // The shipped table names an extension for every type it lists.
    TMemDataFile shipped(QStringLiteral(CORVEL_SOURCE_DIR "/data/newdoc.ini"));
    QStringList types;
    shipped.ReadSectionValues(QStringLiteral("%types"), types);
    EXPECT_FALSE(types.isEmpty());
    for (const QString& type : std::as_const(types))
        EXPECT_FALSE(shipped.ReadString(type, QStringLiteral("Extension")).isEmpty())
            << type.toStdString();
}

// Close All answers the first of two modified documents and cancels the second: the last
// window has closed, the first stays, the commands stay on. With nothing open the commands go
// off.
TEST_F(FileCommandsTest, CloseAllStopsAtTheCancelledDocument) {
    Modified(Box.Path(QStringLiteral("docs/a.php")));
    Modified(Box.Path(QStringLiteral("docs/b.php")));
    Actions->EnableActions();
    ConfirmAnswers = {QMessageBox::No, QMessageBox::Cancel};
    Run("ActCloseAll");
    Settle();
    EXPECT_EQ(List(), "*a.php");
    EXPECT_TRUE(Act("ActFileSave")->isEnabled());
    EXPECT_FALSE(FlagClosingMany);

    Asked.clear();
    ConfirmAnswers.clear();
    Answers = {QMessageBox::No};
    Run("ActCloseAll");
    Settle();
    EXPECT_EQ(List(), "");
    EXPECT_FALSE(Act("ActFileSave")->isEnabled());

    Actions->EnableActions();
    Run("ActCloseAll");
    EXPECT_FALSE(Act("ActFileSave")->isEnabled());
    EXPECT_TRUE(Asked.size() == 1) << Asked.join(u'|').toStdString();
}

// Close Other keeps the active window and closes the others from the last, stopping where the
// user cancels.
TEST_F(FileCommandsTest, CloseOtherKeepsTheActiveWindow) {
    Modified(Box.Path(QStringLiteral("docs/a.php")));
    TChildForm* b = Open(Box.Path(QStringLiteral("docs/b.php")));
    Modified(Box.Path(QStringLiteral("docs/c.php")));
    Open(Box.Path(QStringLiteral("docs/d.php")));
    UpdateDocumentCaption(b, 2);
    Settle();
    ASSERT_EQ(ChildFormManager->ActiveChild(), b);
    Actions->EnableActions();
    // c first, then a, whichever question each gets.
    ConfirmAnswers = {QMessageBox::No, QMessageBox::Cancel};
    Answers = {QMessageBox::Cancel};
    Run("ActCloseAllOther");
    Settle();
    // The question about a shows it; b stays open beside it.
    EXPECT_EQ(QString::fromStdString(List()).remove(u'*').toStdString(), "a.php,b.php");
    EXPECT_TRUE(Act("ActFileSave")->isEnabled());
    EXPECT_FALSE(FlagClosingMany);
    EXPECT_FALSE(FlagNoToAll);
}

// Delete moves the file into the trash after asking, and closes its window; an untitled or
// missing file gets the message and nothing moves.
TEST_F(FileCommandsTest, DeleteMovesTheFileToTheTrashAfterAsking) {
    const QString file = File(QStringLiteral("gone.php"));
    TChildForm* f = Open(file);
    Answers = {QMessageBox::No};
    Run("ActFileDelete");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Do you want to move gone.php to the trash?")});

    Answers = {QMessageBox::Yes};
    QPointer<TChildForm> form(f);
    Run("ActFileDelete");
    Settle();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(ReadFile(Box.Path(QStringLiteral("share/Trash/files/gone.php"))), "<?php\necho 1;\n");
    EXPECT_TRUE(!form || form->FlagClosed);

    Asked.clear();
    TChildForm* untitled = NewDocument(QStringLiteral("*.php"), QString(), false);
    Run("ActFileDelete");
    TChildForm* missing = Open(Box.Path(QStringLiteral("docs/never.php")));
    Run("ActFileDelete");
    EXPECT_EQ(Asked, (QStringList{QStringLiteral("The document %1 does not exist on the hard "
                                                 "drive.")
                                      .arg(untitled->Caption()),
                                  QStringLiteral("The document never.php does not exist on the "
                                                 "hard drive.")}));
    EXPECT_FALSE(untitled->FlagClosed);
    EXPECT_FALSE(missing->FlagClosed);
}

TEST(FileCommands, DarkBackgroundThreshold) {
    const struct {
        QColor Color;
        bool Dark;
    } cases[] = {
        {Qt::white, false},
        {Qt::black, true},
        {QColor(190, 190, 190), false},
        {QColor(189, 189, 189), true},
        {QColor(255, 255, 0), false},
        {QColor(0, 0, 255), true}, // blue weighs least
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDarkPrintBackground(c.Color), c.Dark) << c.Color.name().toStdString();
}

// A dark editor background asks before printing (No ends the command) and prints without
// colour; the preview's print button asks nothing; a white background never asks.
TEST_F(FileCommandsTest, DarkSchemeQuestionBeforePrinting) {
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/p.php")));
    int dialogs = 0;
    FileCommandHooks().OnExecPrintDialog = [&dialogs](QPrintDialog&) {
        ++dialogs;
        return true;
    };
    FileCommandHooks().OnPrintPages = [](TEasyPrintPreview&, int, int, int) { return true; };

    f->Editor()->SetColor(EasyRgb(255, 255, 255));
    Run("ActPrint");
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(EasyPrintSettings()->Options().testFlag(prPrintColor) || AppSettings.BlackAndWhite);

    f->Editor()->SetColor(EasyRgb(0, 0, 0));
    Answers = {QMessageBox::No};
    Run("ActPrint");
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(dialogs, 1);

    PrintDocument(true);
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(EasyPrintSettings()->Options().testFlag(prPrintColor));
}

// The pages go to the printer as laid out for the paper chosen in the dialog, and the range
// chosen there is what prints.
TEST_F(FileCommandsTest, PrintingPaginatesForThePaperChosen) {
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("echo %1;\n").arg(i);
    TChildForm* f = Open(Box.Path(QStringLiteral("docs/long.php")), text);
    f->Editor()->SetColor(EasyRgb(255, 255, 255));
    const struct {
        const char* Name;
        QPageSize::PageSizeId Paper;
        int From, To; // 0: all pages
        int Copies;
    } cases[] = {{"all pages on smaller paper", QPageSize::A6, 0, 0, 1},
                 {"a range, twice", QPageSize::A4, 2, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int offered = 0;
        FileCommandHooks().OnExecPrintDialog = [&](QPrintDialog& Dialog) {
            offered = Dialog.maxPage();
            QPrinter* printer = Dialog.printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setPageSize(QPageSize(c.Paper));
            printer->setCopyCount(c.Copies);
            if (c.From > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                printer->setFromTo(c.From, c.To);
            }
            return true;
        };
        int pages = 0, from = -1, to = -1, copies = 0;
        FileCommandHooks().OnPrintPages = [&](TEasyPrintPreview& Engine, int From, int To,
                                              int Copies) {
            pages = Engine.PageCount();
            from = From;
            to = To;
            copies = Copies;
            return true;
        };
        PrintDocument(false);
        ASSERT_GT(offered, 1);
        if (c.From == 0) {
            EXPECT_GT(pages, offered); // laid out again for the smaller paper
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, pages - 1);
        } else {
            EXPECT_EQ(from, c.From - 1);
            EXPECT_EQ(to, c.To - 1);
        }
        EXPECT_EQ(copies, c.Copies);
    }
}

// Compare with remote needs the tool, a saved file and no unsaved changes: an untitled document
// the user saves is compared as the saved file; a refused save of changes compares nothing.
TEST_F(FileCommandsTest, CompareWithRemoteComparesTheSavedFile) {
    QStringList compared;
    FileCommandHooks().OnCompareWithRemote = [&compared](const QString& F) { compared << F; };
    TDataActions actions;
    ConnectFileCommands(actions, *Window);
    QAction* compare = actions.Action(QStringLiteral("ActCompareWithRemote"));
    TChildForm* f = NewDocument(QStringLiteral("*.php"), QStringLiteral("<?php\n"), true);
    ASSERT_TRUE(f);

    AppSettings.DiffPath.clear();
    compare->trigger();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("You must first specify an external file "
                                                "comparison tool in Preferences.")});
    EXPECT_TRUE(compared.isEmpty());

    AppSettings.DiffPath = QStringLiteral("/usr/bin/meld");
    const QString saved = Box.Path(QStringLiteral("docs/saved.php"));
    QDir().mkpath(QFileInfo(saved).path());
    Asked.clear();
    Answers = {QMessageBox::Ok};
    SaveAsNames = {saved};
    compare->trigger();
    EXPECT_EQ(compared, QStringList{saved});
    EXPECT_TRUE(QFile::exists(saved));

    f->Editor()->InsertTypedText(QStringLiteral("x"));
    Asked.clear();
    Answers = {QMessageBox::Cancel};
    compare->trigger();
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(compared.size(), 1);
    Answers = {QMessageBox::Ok};
    compare->trigger();
    EXPECT_EQ(compared.size(), 2);
    EXPECT_FALSE(f->Editor()->Modified());
}

// An export chosen and put off stays pending, and the import stays off until the program
// ends, whatever the enabling rules do meanwhile; an import agreed to restarts.
TEST_F(FileCommandsTest, SettingsTransferRequests) {
    const QString archive = Box.Path(QStringLiteral("out.szip"));
    QList<bool> dialogs;
    FileCommandHooks().OnAskSettingsFile = [&](bool Export, QString& Name) {
        dialogs << Export;
        Name = archive;
        return true;
    };
    Answers = {QMessageBox::No};
    Run("ActExportSettings");
    EXPECT_EQ(dialogs, QList<bool>{true});
    EXPECT_TRUE(TLarkwell::ExportRequested);
    EXPECT_EQ(Data->SettingsExportFile, archive);
    EXPECT_TRUE(Window->isVisible());
    Actions->EnableActions();
    Actions->DisableActions();
    Act("ActImportSettings")->setEnabled(true);
    EXPECT_FALSE(Act("ActImportSettings")->isEnabled());
    EXPECT_TRUE(Act("ActExportSettings")->isEnabled());

    TLarkwell::ExportRequested = false;
    FileCommandHooks().OnAskSettingsFile = [](bool, QString&) { return false; };
    Run("ActExportSettings");
    EXPECT_FALSE(TLarkwell::ExportRequested); // no file chosen: nothing asked for
}

TEST_F(FileCommandsTest, ImportAgreedClosesAndRestarts) {
    FileCommandHooks().OnAskSettingsFile = [this](bool Export, QString& Name) {
        EXPECT_FALSE(Export);
        Name = Box.Path(QStringLiteral("in.szip"));
        return true;
    };
    Answers = {QMessageBox::Yes};
    Run("ActImportSettings");
    Settle();
    EXPECT_TRUE(TLarkwell::ImportRequested);
    EXPECT_TRUE(TLarkwell::RestartRequested);
    EXPECT_FALSE(Act("ActExportSettings")->isEnabled());
    EXPECT_FALSE(Window->isVisible());
}

} // namespace
