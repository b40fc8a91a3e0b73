// Commands whose work belongs to a part of the program that is not installed (the FTP client,
// the HTML dialogs, the PHP tools, a panel's form) are greyed in the assembled window and say
// what they wait for; installing that part turns them on, and they reach it; taking it away
// greys them again.
#include "app/authoringhooks.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/servicefeatures.h"
#include "commands/tests/fakeauthoring.h"
#include "commands/tests/fakefeatures.h"
#include "documents/childform.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>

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
    const struct {
        const char* Action;
        const char* File; // the document open meanwhile
        QByteArray Text;  // "|" at the caret
        std::function<TInstalled()> Install;
        const char* Reason;
        const char* Call; // what the installed part saw when the command ran
    } cases[] = {
        {"ActAIAsk", "a.php", "<?php |", InstallAssistants, "Needs the AI assistant",
         "ShowAIPromptDialog(0)"},
        {"ActHTMLChar", "a.html", "<p>|</p>", InstallDocumentTools, "Needs the HTML tools",
         "ShowSpecialCharacters()"},
        {"ActPHPSyntaxCheck", "a.php", "<?php |", InstallDocumentTools, "Needs the PHP tools",
         "CheckPhpSyntax()"},
    };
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
    // A document command turned on by its service is still off without a document.
    CloseAllTestDocuments();
    QAction* link = Command("ActHTMLChar");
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
         "p {\n    color: red;\n    font-weight: |bold\n}", ""},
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
