// Commands whose work belongs to a part of the program that is not installed (the FTP client,
// the HTML dialogs, the PHP tools, a panel's form) are greyed in the assembled window and say
// what they wait for; installing that part turns them on, and they reach it; taking it away
// greys them again.
#include "app/assistanthooks.h"
#include "app/authoringhooks.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/preferencesdialog.h"
#include "commands/servicefeatures.h"
#include "commands/tests/fakeauthoring.h"
#include "commands/tests/fakefeatures.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "remote/projectrecord.h"
#include "remote/projectstore.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "tools/addtool.h"
#include "tools/documenttools.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

QAction* Command(const char* Name) {
    return DataActions()->Action(QLatin1String(Name));
}

// A service put in place for a while: the calls it saw, and how it is taken away again.
struct TInstalled {
    std::function<QStringList()> Calls;
    std::function<void()> Remove;
};

// A recording fake put in place of a service object through its setter.
template <class TFake, class TService>
TInstalled InstallFake(void (*Set)(std::unique_ptr<TService>)) {
    auto fake = std::make_unique<TFake>();
    TFake* f = fake.get();
    Set(std::move(fake));
    return {[f] { return f->Calls; }, [Set] { Set(nullptr); }};
}

TInstalled InstallAssistants() {
    return InstallFake<TFakeAssistants>(SetAssistants);
}

TInstalled InstallDocumentTools() {
    return InstallFake<TFakeDocumentTools>(SetDocumentTools);
}

// The program's own document tools back in place, as app/toolhooks.cpp installs them, for the
// scenarios after a test that took the fake away.
void RestoreProgramDocumentTools() {
    SetDocumentTools(std::make_unique<TCodeDocumentTools>());
}

// The program's own assistant back in place, as app/assistanthooks.cpp installs it.
void RestoreProgramAssistants() {
    SetAssistants(MakeProgramAssistants(TestProgram().Window()));
}

} // namespace

// The Browse FTP window is part of the program: its commands are on, with no need named.
TEST(CommandNeeds, TheBrowseFtpCommandsAreOnInTheAssembledProgram) {
    ASSERT_NE(OpenMarked("a.php", "<?php |"), nullptr);
    for (const char* Name :
         {"ActFTPOpen", "ActFTPSave", "ActPublishToWeb", "ActFtpManager", "ActProjectOpenFTP"}) {
        SCOPED_TRACE(Name);
        QAction* a = Command(Name);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(MissingCommandNeed(QLatin1String(Name)).isEmpty());
        EXPECT_TRUE(a->isEnabled());
    }
}

// The debugger and the database explorer are part of the program: their panels' commands are on
// and show their forms, and the Debugger Settings command is connected.
TEST(CommandNeeds, TheDebuggerAndDatabaseCommandsAreOnInTheAssembledProgram) {
    ASSERT_NE(OpenMarked("a.php", "<?php |"), nullptr);
    for (const char* Name : {"ActDebugTools", "ActSqlExplorer", "ActDbgSettings", "ActDbgRun"}) {
        SCOPED_TRACE(Name);
        QAction* a = Command(Name);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(MissingCommandNeed(QLatin1String(Name)).isEmpty());
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_TRUE(TToolPanels::HasPanelForm(QStringLiteral("dockPanelDebug")));
    EXPECT_TRUE(TToolPanels::HasPanelForm(QStringLiteral("dockPanelSQL")));
    CloseAllTestDocuments();
}

// The Inspector is part of the program: View > Inspector is on and its panel has its form.
TEST(CommandNeeds, TheInspectorCommandIsOnInTheAssembledProgram) {
    ASSERT_NE(OpenMarked("a.html", "<p>|</p>"), nullptr);
    QAction* a = Command("ActInspector");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(MissingCommandNeed(QStringLiteral("ActInspector")).isEmpty());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(TToolPanels::HasPanelForm(QStringLiteral("dockPanelInspector")));
    CloseAllTestDocuments();
}

TEST(CommandNeeds, AGreyedCommandSaysWhatItNeedsAndTurnsOnWhenThatIsInstalled) {
    const auto restore = qScopeGuard(RestoreProgramDocumentTools);
    const auto restoreAssistants = qScopeGuard(RestoreProgramAssistants);
    const struct {
        const char* Action;
        const char* File; // the document open meanwhile
        QByteArray Text;  // "|" at the caret
        std::function<TInstalled()> Install;
        const char* Reason;
        const char* Call; // what the installed part saw when the command ran
    } cases[] = {
        {"ActAIAsk", "a.php", "<?php |", InstallAssistants,
         "Needs the AI prompt and history dialogs", "ShowAIPromptDialog(0)"},
    };
    // The program's assistant serves the prompt dialog: without it the AI commands wait.
    SetAssistants(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        ASSERT_NE(OpenMarked(c.File, c.Text), nullptr);
        QAction* a = Command(c.Action);
        ASSERT_NE(a, nullptr);
        const QString own = a->statusTip();
        // Greyed, whatever the document: its hint and status text name what it waits for.
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(own.toStdString(), c.Reason);
        EXPECT_TRUE(a->toolTip().endsWith(QStringLiteral("(%1)").arg(QLatin1String(c.Reason))))
            << a->toolTip().toStdString();
        a->trigger();
        TInstalled installed = c.Install();
        EXPECT_TRUE(installed.Calls().isEmpty()) << "a greyed command ran";
        // Installed: on, with the table's texts, and it reaches what was installed.
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(MissingCommandNeed(QLatin1String(c.Action)).isEmpty());
        EXPECT_NE(a->statusTip(), own);
        EXPECT_FALSE(a->toolTip().contains(QLatin1String(c.Reason)));
        a->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(installed.Calls().contains(QLatin1String(c.Call)))
            << installed.Calls().join(u' ').toStdString();
        // Taken away: greyed again.
        installed.Remove();
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->statusTip().toStdString(), c.Reason);
        CloseAllTestDocuments();
    }
}

TEST(CommandNeeds, ACommandThatTurnsOnKeepsItsOwnEnablingRules) {
    const auto restore = qScopeGuard(RestoreProgramDocumentTools);
    // A document command turned on by its service is still off without a document.
    CloseAllTestDocuments();
    QAction* link = Command("ActHTMLMetaViewport");
    ASSERT_NE(link, nullptr);
    TInstalled installed = InstallDocumentTools();
    EXPECT_FALSE(link->isEnabled()) << "no document is open";
    ASSERT_NE(OpenMarked("b.html", "<p>|</p>"), nullptr);
    EXPECT_TRUE(link->isEnabled());
    CloseAllTestDocuments();
    EXPECT_FALSE(link->isEnabled());
    installed.Remove();
    ASSERT_NE(OpenMarked("b.html", "<p>|</p>"), nullptr);
    EXPECT_FALSE(link->isEnabled()) << "the service is gone";
    CloseAllTestDocuments();
}

TEST(CommandNeeds, MarkupCommandsWorkOrSayWhatTheyNeed) {
    // Bold wraps markup in a page, sets a property in a tag's style
    // attribute, and in a style sheet's rule sets it in the rule (the CSS editing tools). Big
    // text in an HTML 5 page is a styled span, the list commands make the selected lines items,
    // and Add Line Breaks ends each selected line with a break tag.
    const struct {
        const char* Action;
        const char* File;
        QByteArray Before; // "|" at the caret
        const char* Steps;
        const char* After;
        const char* Status;
    } cases[] = {
        {"ActCSSBold", "c.html", "<p>|word</p>", "Right", "<p>w<b>|</b>ord</p>", ""},
        {"ActCSSBold", "d.html", "<p |style=\"color: red\">x</p>", "Right",
         "<p style=\"|color: red; font-weight: bold\">x</p>", ""},
        {"ActCSSBold", "c.css", "p {\n    c|olor: red;\n}\n", "Right",
         "p {\n    color: red;\n    font-weight: |bold;\n}", ""},
        {"ActHTMLBig", "e.html", "<!DOCTYPE html>\n<p>|word</p>", "Shift+Right Shift+Right",
         "<!DOCTYPE html>\n<p><span style=\"font-size: larger\">|wo</span>rd</p>", ""},
        {"ActHTMLUList", "f.html", "|one\ntwo\n", "Shift+Down Shift+End",
         "<ul>\n    <li>one</li>\n    <li>two</li>\n</ul>|", ""},
        // The file's breaks are LF alone.
        {"ActAddLineBreaks", "g.html", "|one\ntwo\n", "Shift+Down Shift+End", "one<br>\ntwo|", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " in " + c.File);
        SetStatusText(QString());
        TChildForm* form = OpenMarked(c.File, c.Before);
        ASSERT_NE(form, nullptr);
        // Keys move the caret as a person's would, and the CSS toolbar follows.
        RunSteps(form->Editor(), QLatin1String(c.Steps));
        QAction* a = Command(c.Action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(MarkedText(form->Editor()).toStdString(), c.After);
        EXPECT_EQ(GetStatusText().toStdString(), c.Status);
        CloseAllTestDocuments();
    }
}

// The commands that work on the current project have nothing to do without one: greyed, they say
// so, where a click would only have been told there is no project. A project made current turns
// them on (Edit Current Project opens its properties); none current greys them again.
TEST(CommandNeeds, TheProjectCommandsWaitForAnOpenProject) {
    const char* const Commands[] = {"ActProjectEditCurrent", "ActProjectToDo",
                                    "ActProjectPublish",     "ActProjectUpload",
                                    "ActProjectUploadAll",   "ActReloadFromFTP"};
    const QString need = QStringLiteral("Needs an open project");
    TLarkwell& window = TestProgram().Window();
    const auto restore = qScopeGuard([&window] {
        window.SwitchProject(QString());
        DeleteProject(QStringLiteral("Needs"));
        CloseAllTestDocuments();
    });
    window.SwitchProject(QString());
    ASSERT_NE(OpenMarked("p.php", "<?php |"), nullptr);
    for (const char* name : Commands) {
        SCOPED_TRACE(name);
        QAction* a = Command(name);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->statusTip(), need);
        EXPECT_TRUE(a->toolTip().endsWith(QStringLiteral("(%1)").arg(need)))
            << a->toolTip().toStdString();
        EXPECT_FALSE(ClickMenuCommand(name)) << "a greyed menu item ran";
    }

    const QString root = TestHome() + QStringLiteral("/needs/site");
    QDir().mkpath(root);
    TProjectFolder project;
    project.RootFolder = root;
    WriteProject(QStringLiteral("Needs"), project);
    window.SwitchProject(QStringLiteral("Needs"));
    ASSERT_EQ(AppSettings.SelectedProject, QStringLiteral("Needs"));
    for (const char* name : Commands) {
        SCOPED_TRACE(name);
        QAction* a = Command(name);
        EXPECT_TRUE(a->isEnabled()) << a->statusTip().toStdString();
        EXPECT_NE(a->statusTip(), need);
        EXPECT_FALSE(a->toolTip().contains(need));
    }
    QString shown;
    AnswerNextModal([&shown](QWidget* Modal) {
        shown = Modal->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(Modal))
            dialog->reject();
    });
    EXPECT_TRUE(ClickMenuCommand("ActProjectEditCurrent"));
    EXPECT_EQ(shown, QStringLiteral("Project Properties"));

    window.SwitchProject(QString());
    for (const char* name : Commands) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Command(name)->isEnabled());
        EXPECT_EQ(Command(name)->statusTip(), need);
    }
}

// Change Icon works on the button a Customize window has chosen: elsewhere it is greyed with
// that need (it used to be on with every document and only say so in the status bar); while
// the window shows a button it is on, and greyed again once the window is gone.
TEST(CommandNeeds, ChangeIconWaitsForAButtonChosenInACustomizeWindow) {
    const QString need = QStringLiteral("Needs a button chosen in a Customize window");
    ASSERT_NE(OpenMarked("i.php", "<?php |"), nullptr);
    QAction* icon = Command("ActCustomizeToolbarIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isEnabled());
    EXPECT_EQ(icon->statusTip(), need);
    bool onInside = false;
    QString tipInside;
    AnswerNextModal([&](QWidget* Modal) {
        QCoreApplication::processEvents();
        onInside = icon->isEnabled();
        tipInside = icon->statusTip();
        if (auto* dialog = qobject_cast<QDialog*>(Modal))
            dialog->reject();
    });
    EXPECT_TRUE(ClickMenuCommand("ActCustomizePopup"));
    EXPECT_TRUE(onInside);
    EXPECT_NE(tipInside, need);
    QCoreApplication::processEvents();
    EXPECT_FALSE(icon->isEnabled());
    EXPECT_EQ(icon->statusTip(), need);
    CloseAllTestDocuments();
}

namespace {

// A program of that name in Folder (a comparison tool, a browser): it writes the arguments it
// was given, one a line, to "<name>.args" beside itself.
void WriteRecordingProgram(const QString& Folder, const char* Name) {
    const QString file = Folder + u'/' + QLatin1String(Name);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Compare With and Compare File with Remote without a comparison tool: with none found on the
// search path they are greyed and say what they need. With tools found, Compare With offers them
// in the Preferences (the first one filled in, all of them listed in the known order); OK keeps
// it, and the comparison goes on to the other file and starts the tool on both.
TEST(CommandNeeds, TheComparisonsOfferTheToolsFoundOrSayTheyNeedOne) {
    const QByteArray oldPath = qgetenv("PATH");
    const QString oldDiff = AppSettings.DiffPath;
    const QString tools = TestHome() + QStringLiteral("/difftools");
    QDir(tools).removeRecursively();
    QDir().mkpath(tools);
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        AppSettings.DiffPath = oldDiff;
        NoteServicesChanged();
        CloseAllTestDocuments();
    });
    // The program reads the search path as it starts: a start with only this folder on it.
    qputenv("PATH", tools.toLocal8Bit());
    AppSettings.DiffPath.clear();
    NoteServicesChanged();
    ASSERT_NE(OpenMarked("left.php", "<?php |echo 1;\n"), nullptr);
    const QString left = ChildFormManager->ActiveChild()->FName;
    const QString need = QStringLiteral("Needs a file comparison tool");
    for (const char* name : {"ActDiffCompare", "ActCompareWithRemote"}) {
        SCOPED_TRACE(name);
        QAction* a = Command(name);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->statusTip(), need);
    }

    WriteRecordingProgram(tools, "diffuse");
    WriteRecordingProgram(tools, "kdiff3");
    NoteServicesChanged();
    EXPECT_TRUE(Command("ActDiffCompare")->isEnabled())
        << Command("ActDiffCompare")->statusTip().toStdString();
    // Against the remote copy it still needs a project.
    EXPECT_EQ(Command("ActCompareWithRemote")->statusTip(),
              QStringLiteral("Needs an open project"));

    const QString right = WriteTestFile("right.php", "<?php echo 2;\n");
    QString page, offered;
    QStringList listed;
    QString other;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr) << Modal->metaObject()->className();
        page = preferences->PageCaption(preferences->CurrentPage());
        offered = preferences->findChild<QLineEdit*>(QStringLiteral("edDiffPath"))->text();
        const auto* found = preferences->findChild<QComboBox*>(QStringLiteral("cbxDiffTools"));
        for (int i = 0; i < found->count(); ++i)
            listed << found->itemText(i);
        // OK raises the choice of the other file: typed in, OK.
        AnswerNextModal([&](QWidget* Next) {
            auto* compare = qobject_cast<TfmDiffCompare*>(Next);
            ASSERT_NE(compare, nullptr) << Next->metaObject()->className();
            compare->edOtherFile()->setText(right);
            other = compare->edOtherFile()->text();
            QTest::mouseClick(compare->btnOK(), Qt::LeftButton);
        });
        QTest::mouseClick(preferences->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ClickMenuCommand("ActDiffCompare"));
    EXPECT_EQ(page, QStringLiteral("External Tools - Integration"));
    EXPECT_EQ(offered, QStringLiteral("kdiff3 \"%file1\" \"%file2\""));
    EXPECT_EQ(listed, QStringList({QStringLiteral("(choose one)"), QStringLiteral("kdiff3"),
                                   QStringLiteral("diffuse")}));
    EXPECT_EQ(AppSettings.DiffPath, offered);
    EXPECT_EQ(other, right);
    const QString args = tools + QStringLiteral("/kdiff3.args");
    ASSERT_TRUE(WaitUntil([&] { return !FileBytes(args).isEmpty(); }));
    EXPECT_EQ(QString::fromUtf8(FileBytes(args)).split(u'\n', Qt::SkipEmptyParts),
              QStringList({left, right}));
}

namespace {

// Tools > Configure Browsers: the standard browser named Caption given Program through its
// Edit... dialog, then the Preferences' OK.
void SetBrowserProgram(const char* Caption, const QString& Program) {
    bool done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr) << Modal->metaObject()->className();
        auto* browsers = preferences->findChild<QTreeWidget*>(QStringLiteral("lvStandardBrowsers"));
        ASSERT_NE(browsers, nullptr);
        const QList<QTreeWidgetItem*> rows =
            browsers->findItems(QLatin1String(Caption), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        const QRect row = browsers->visualItemRect(rows[0]);
        QTest::mouseClick(browsers->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_EQ(browsers->currentItem(), rows[0]);
        AnswerNextModal([&](QWidget* Next) {
            auto* edit = qobject_cast<TfmAddTool*>(Next);
            ASSERT_NE(edit, nullptr) << Next->metaObject()->className();
            edit->edPath->selectAll();
            QTest::keyClick(edit->edPath, Qt::Key_Delete);
            QTest::keyClicks(edit->edPath, Program);
            QTest::mouseClick(edit->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(preferences->findChild<QPushButton*>(QStringLiteral("btnStandardEdit")),
                          Qt::LeftButton);
        QTest::mouseClick(preferences->btnOK, Qt::LeftButton);
        done = true;
    });
    EXPECT_TRUE(ClickMenuCommand("ActConfigureBrowsers"));
    EXPECT_TRUE(done);
}

} // namespace

// Preview In a browser whose program the Preferences name and that is not there could only say
// it did not start: it is greyed, naming the program it looked for. The program put there and
// set again in Tools > Configure Browsers turns it on, and the preview starts it with the page;
// a bare name (as the Preferences fill them in) counts when the search path has it.
TEST(CommandNeeds, ThePreviewBrowsersWaitForTheProgramsThePreferencesSet) {
    const struct {
        const char* Caption;
        const char* Action;
        const char* Program;
    } cases[] = {
        {"Mozilla Firefox", "ActPreviewFireFox", "firefox"},
        {"Google Chrome", "ActPreviewChrome", "google-chrome"},
        {"Opera", "ActPreviewOpera", "opera"},
        {"Edge", "ActPreviewEdge", "microsoft-edge"},
    };
    const TAppSettings saved = AppSettings;
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&saved, &oldPath] {
        qputenv("PATH", oldPath);
        AppSettings.FireFox = saved.FireFox;
        AppSettings.Chrome = saved.Chrome;
        AppSettings.Opera = saved.Opera;
        AppSettings.Edge = saved.Edge;
        NoteServicesChanged();
        CloseAllTestDocuments();
    });
    const QString folder = TestHome() + QStringLiteral("/browsers");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ASSERT_NE(OpenMarked("shown.html", "<p>|Shown</p>\n"), nullptr);
    const QString page = ChildFormManager->ActiveChild()->FName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        QAction* a = Command(c.Action);
        ASSERT_NE(a, nullptr);
        const QString program = folder + u'/' + QLatin1String(c.Program);
        const QString args = program + QStringLiteral(".args");
        SetBrowserProgram(c.Caption, program);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->statusTip(), QStringLiteral("Needs %1: no program \"%2\" is found "
                                                 "(Tools > Configure Browsers)")
                                      .arg(QLatin1String(c.Caption), program));
        EXPECT_FALSE(ClickMenuCommand(c.Action)) << "a greyed menu item ran";

        WriteRecordingProgram(folder, c.Program);
        SetBrowserProgram(c.Caption, program);
        ASSERT_TRUE(a->isEnabled()) << a->statusTip().toStdString();
        EXPECT_TRUE(ClickMenuCommand(c.Action));
        ASSERT_TRUE(WaitUntil([&] { return !FileBytes(args).isEmpty(); }));
        EXPECT_EQ(QString::fromUtf8(FileBytes(args)).trimmed(), page);

        QFile::remove(args);
        qputenv("PATH", folder.toLocal8Bit() + ':' + oldPath);
        SetBrowserProgram(c.Caption, QLatin1String(c.Program));
        ASSERT_TRUE(a->isEnabled()) << a->statusTip().toStdString();
        EXPECT_TRUE(ClickMenuCommand(c.Action));
        ASSERT_TRUE(WaitUntil([&] { return !FileBytes(args).isEmpty(); }));
        EXPECT_EQ(QString::fromUtf8(FileBytes(args)).trimmed(), page);
        qputenv("PATH", oldPath);
    }
}
