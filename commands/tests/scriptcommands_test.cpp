// The Script menu's commands over real documents: script tags by doctype and file type,
// JavaScript blocks, the JavaScript and PHP wrappings, include and require by the code at the
// caret, HTML turned into PHP, the pickers, the PHP reference, the AI and spelling commands and
// the Tidy question; the dialogs and tools answered by recording fakes.
#include "commands/featureservices.h"
#include "commands/scriptcommands.h"
#include "commands/tests/fakefeatures.h"
#include "commands/tests/textcommandtesting.h"
#include "commands/userprompts.h"
#include "documents/documentservice.h"
#include "editor/model/easyeditsource.h"
#include "platform/userinterface.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/spellchecker.h"

#include <QFile>
#include <QRadioButton>
#include <QUrl>

#include <vector>

namespace {

class ScriptCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        SavedPhpTag = AppSettings.PHPTag;
        SavedPhpDoc = AppSettings.PHPDoc;
        auto assistants = std::make_unique<TFakeAssistants>();
        Ai = assistants.get();
        SetAssistants(std::move(assistants));
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Caption + QStringLiteral(": ") + Text;
            return Replies.isEmpty() ? QMessageBox::No : Replies.takeFirst();
        };
        UserPrompts().Input = [this](const QString& Caption, const QString& Prompt,
                                     QString& Value) {
            Messages << Caption + QStringLiteral(": ") + Prompt;
            if (Inputs.isEmpty())
                return false;
            Value = Inputs.takeFirst();
            return true;
        };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        Connected = ConnectScriptCommands(*Actions, *Window);
    }
    void TearDown() override {
        AppSettings.PHPTag = SavedPhpTag;
        AppSettings.PHPDoc = SavedPhpDoc;
        UserPrompts() = {};
        SetDesktopUrlOpener({});
        SetAssistants(nullptr);
        TextCommandTest::TearDown();
    }
    std::string ToolCalls() const { return Tools->Calls.join(u'\n').toStdString(); }

    TFakeAssistants* Ai = nullptr;
    QStringList Connected;
    QStringList Messages;
    QList<QMessageBox::StandardButton> Replies;
    QStringList Inputs;
    QStringList Opened;
    bool SavedPhpTag = true;
    QString SavedPhpDoc;
};

const QString Html4Doctype = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                                            "\"http://www.w3.org/TR/html4/strict.dtd\">\n");
const QString XhtmlDoctype =
    QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n");

TEST(ScriptTexts, ScriptFileTagByDocumentAndFileType) {
    const struct {
        int FileType;
        bool Svg;
        bool Html5;
        const char* Tag;
    } cases[] = {
        // HTML 5: a JavaScript file needs no type
        {4, false, true, R"(<script src="js/a.js"></script>)"},
        {4, false, false, R"(<script src="js/a.js" type="text/javascript"></script>)"},
        // VBScript carries its type in every document
        {5, false, true, R"(<script src="js/a.js" type="text/vbscript"></script>)"},
        {5, false, false, R"(<script src="js/a.js" type="text/vbscript"></script>)"},
        // another file type: an empty type outside HTML 5
        {0, false, false, R"(<script src="js/a.js" type=""></script>)"},
        {0, false, true, R"(<script src="js/a.js"></script>)"},
        // SVG: href, and the type although its markup follows HTML 5
        {4, true, true, R"(<script href="js/a.js" type="text/javascript"></script>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tag);
        EXPECT_EQ(
            ScriptFileTag(QStringLiteral("js/a.js"), c.FileType, c.Svg, c.Html5).toStdString(),
            c.Tag);
    }
    EXPECT_EQ(BareScriptTag(true).toStdString(), R"(<script src="">)");
    EXPECT_EQ(BareScriptTag(false).toStdString(), R"(<script src="" type="">)");
}

TEST(ScriptTexts, IncludeAndHtmlToPhp) {
    const struct {
        bool Require;
        bool Html;
        bool Long;
        const char* Open;
        const char* Close;
    } includes[] = {
        {false, true, true, R"(<?php include(")", R"("); ?>)"},
        {true, true, false, R"(<? require(")", R"("); ?>)"},
        {false, false, true, R"(include(")", R"(");)"},
        {true, false, true, R"(require(")", R"(");)"},
    };
    for (const auto& c : includes) {
        QString open;
        QString close;
        IncludeTexts(c.Require, c.Html, c.Long, open, close);
        EXPECT_EQ(open.toStdString(), c.Open);
        EXPECT_EQ(close.toStdString(), c.Close);
    }
    const struct {
        const char* Text;
        bool Echo;
        bool EachLine;
        bool Html;
        bool Long;
        const char* Php;
    } conversions[] = {
        // two lines, echo, each line, in HTML: one tag, the first statement ends in "\n"
        {"<b>a</b>\r\n<i>b</i>", true, true, true, true,
         "<?php echo \"<b>a</b>\\n\";\r\necho \"<i>b</i>\"; ?>"},
        // "$", quotes and backslashes escaped: PHP reads no variable into it
        {"Cost: $5 \"x\" c:\\d", false, false, false, true, R"(print "Cost: \$5 \"x\" c:\\d";)"},
        // a whole block keeps its line breaks inside one string
        {"a\r\nb", false, false, true, false, "<? print \"a\r\nb\"; ?>"},
        // LF breaks split the same way
        {"a\nb", false, true, false, true, "print \"a\\n\";\r\nprint \"b\";"},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.Php);
        EXPECT_EQ(HtmlToPhpText(QString::fromUtf8(c.Text), c.Echo, c.EachLine, c.Html, c.Long)
                      .toStdString(),
                  c.Php);
    }
}

TEST(ScriptTexts, PhpReferenceLocation) {
    EXPECT_EQ(PhpReferenceLocation(QStringLiteral("https://www.php.net/manual/en/")),
              QStringLiteral("https://www.php.net/manual/en/"));
    EXPECT_EQ(PhpReferenceLocation(QStringLiteral("HTTP://example.org/m")),
              QStringLiteral("HTTP://example.org/m"));
    EXPECT_EQ(PhpReferenceLocation(QStringLiteral("/usr/share/doc/php/php_manual.CHM")),
              QStringLiteral("/usr/share/doc/php/php_manual.CHM"));
    EXPECT_EQ(PhpReferenceLocation(QStringLiteral("/usr/share/doc/php-doc/html")),
              QStringLiteral("/usr/share/doc/php-doc/html/index.html"));
    EXPECT_EQ(PhpReferenceLocation(QStringLiteral("/usr/share/doc/php-doc/html/")),
              QStringLiteral("/usr/share/doc/php-doc/html/index.html"));
}

// Insert Script File through its open dialog: the tag relative to the page, by doctype and the
// file's type; Shift writes the bare tag; cancel changes nothing.
TEST_F(ScriptCommands, InsertScriptFile) {
    const QString js = File(QStringLiteral("js/app.js"), "x");
    const QString vbs = File(QStringLiteral("js/old.vbs"), "x");
    const struct {
        const char* Name;
        QString Prefix;
        QString File;
        bool Shift;
        const char* After;
    } cases[] = {
        {"a.htm", {}, js, false, "<p><script src=\"js/app.js\"></script>|</p>"},
        {"a.htm", Html4Doctype, js, false,
         "<p><script src=\"js/app.js\" type=\"text/javascript\"></script>|</p>"},
        {"a.htm",
         {},
         vbs,
         false,
         "<p><script src=\"js/old.vbs\" type=\"text/vbscript\"></script>|</p>"},
        {"a.svg",
         {},
         js,
         false,
         "<p><script href=\"js/app.js\" type=\"text/javascript\"></script>|</p>"},
        {"a.htm", {}, {}, true, "<p><script src=\"\">|</p>"},
        {"a.htm", Html4Doctype, {}, true, "<p><script src=\"\" type=\"\">|</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.After);
        Shift = c.Shift;
        OpenAnswers = c.File.isEmpty() ? QStringList() : QStringList{c.File};
        TChildForm* f = OpenMarked(QLatin1String(c.Name), c.Prefix + QStringLiteral("<p>|</p>"));
        Run("ActScript");
        EXPECT_EQ(Marked(f), (c.Prefix + QString::fromUtf8(c.After)).toStdString());
        if (!c.Shift) {
            EXPECT_EQ(TLarkwell::AssetsBrowseDir, Box.Path(QStringLiteral("docs/js/")));
        }
        CloseAll();
    }
    Shift = false;
    TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    Run("ActScript");
    EXPECT_EQ(Marked(f), "<p>|</p>");
}

// Insert JavaScript wraps the selection in the block the document's kind needs.
TEST_F(ScriptCommands, JavaScriptBlocks) {
    const struct {
        const char* Name;
        QString Prefix;
        const char* Call;
    } cases[] = {
        {"a.htm", {}, "SurroundWithMarkup(<script>\\n|\\n</script>)"},
        {"a.htm", Html4Doctype,
         "SurroundWithMarkup(<script type=\"text/javascript\">\\n<!--\\n|\\n//-->\\n</script>)"},
        {"a.htm", XhtmlDoctype,
         "SurroundWithMarkup(<script type=\"text/javascript\">\\n/*<![CDATA[*/\\n|\\n/*]]>*/"
         "\\n</script>)"},
        {"a.svg",
         {},
         "SurroundWithMarkup(<script type=\"text/javascript\">\\n// <![CDATA[\\n|\\n// ]]>"
         "\\n</script>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        OpenMarked(QLatin1String(c.Name), c.Prefix + QStringLiteral("«x»"));
        Fake->Calls.clear();
        Run("ActJavaScript");
        EXPECT_EQ(Calls(), c.Call);
        CloseAll();
    }
}

// The wrappings of the JavaScript and PHP commands, on a selection and at the caret.
TEST_F(ScriptCommands, Wrappings) {
    const struct {
        const char* Command;
        const char* Name;
        bool LongTag;
        const char* Before;
        const char* After;
    } cases[] = {
        {"ActScriptAlert", "a.js", true, "«hi»", "alert(\"«|hi»\");"},
        {"ActScriptConfirm", "a.js", true, "a|b", "aconfirm(\"|\")b"},
        {"ActScriptPrompt", "a.js", true, "«q»", "prompt(\"«|q»\", \"\")"},
        {"ActDocWrite", "a.js", true, "«x»", "document.write(«|x»)"},
        {"ActPHPTag", "a.php", true, "«x»", "<?php «|x» ?>"},
        {"ActPHPTag", "a.php", false, "«x»", "<? «|x» ?>"},
        {"ActPHPOutput", "a.php", true, "«$a»", "<?= «|$a» ?>"},
        {"ActPHPBlock", "a.php", true, "a|b", "a<?php\n|\n?>b"},
        {"ActPHPBlock", "a.php", false, "«x»", "<?\n«|x»\n?>"},
        // include and require: a PHP tag round them only in HTML
        {"ActPHPInclude", "a.php", true, "<p>«a.php»</p>",
         "<p><?php include(\"«|a.php»\"); ?></p>"},
        {"ActPHPRequire", "a.php", false, "<p>«a.php»</p>", "<p><? require(\"«|a.php»\"); ?></p>"},
        {"ActPHPInclude", "a.php", true, "<?php «a.php» ?>", "<?php include(\"«|a.php»\"); ?>"},
        {"ActPHPRequire", "a.php", true, "<?php\nx| ?>", "<?php\nxrequire(\"|\"); ?>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Before);
        AppSettings.PHPTag = c.LongTag;
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Before));
        Run(c.Command);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

// Convert HTML to PHP by the dialog's choices; cancel changes nothing.
TEST_F(ScriptCommands, ConvertHtmlToPhp) {
    bool echo = true;
    bool eachLine = true;
    int result = QDialog::Accepted;
    UserPrompts().Exec = [&](QDialog& D) {
        auto& dialog = static_cast<TfmConvertHTML&>(D);
        EXPECT_TRUE(dialog.rbPrint->isChecked());
        EXPECT_TRUE(dialog.rbBlock->isChecked());
        dialog.rbEcho->setChecked(echo);
        dialog.rbLine->setChecked(eachLine);
        return result;
    };
    TChildForm* f =
        OpenMarked(QStringLiteral("a.php"), QStringLiteral("<div>«<b>$a</b>\n<i>b</i>»</div>"));
    Run("ActPHPConvert");
    EXPECT_EQ(Marked(f), "<div><?php echo \"<b>\\$a</b>\\n\";\necho \"<i>b</i>\"; ?>|</div>");
    CloseAll();
    echo = false;
    eachLine = false;
    f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php\n«<b>x</b>»\n?>"));
    Run("ActPHPConvert");
    EXPECT_EQ(Marked(f), "<?php\nprint \"<b>x</b>\";|\n?>");
    CloseAll();
    result = QDialog::Rejected;
    f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<p>«x»</p>"));
    Run("ActPHPConvert");
    EXPECT_EQ(Marked(f), "<p>«|x»</p>");
}

// The function name is asked until it is given; cancel ends.
TEST_F(ScriptCommands, JavaScriptFunctionName) {
    Inputs = {QString(), QStringLiteral("go")};
    TChildForm* f = OpenMarked(QStringLiteral("a.js"), QStringLiteral("a\n|b"));
    Run("ActFunJS");
    EXPECT_EQ(Messages.join(u'\n').toStdString(),
              "JavaScript Function: Function name:\n"
              "Corvel PHP 2025: Please specify the name of the function.\n"
              "JavaScript Function: Function name:");
    EXPECT_EQ(Marked(f), "a\nfunction go()\n{\n\n}|b");
    Run("ActFunJS");
    EXPECT_EQ(Marked(f), "a\nfunction go()\n{\n\n}|b");
}

// The server variable: chosen, none chosen (the selection wrapped), cancelled.
TEST_F(ScriptCommands, ServerVariable) {
    TChildForm* f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php «x» ?>"));
    Tools->PickerResult = true;
    Tools->PickerText = QStringLiteral("REMOTE_ADDR");
    Run("ActPHPVar");
    EXPECT_EQ(Marked(f), "<?php $_SERVER[\"REMOTE_ADDR\"]| ?>");
    Tools->PickerText.clear();
    Run("ActPHPVar");
    EXPECT_EQ(Marked(f), "<?php $_SERVER[\"REMOTE_ADDR\"]$_SERVER[\"|\"] ?>");
    Tools->PickerResult = false;
    Run("ActPHPVar");
    EXPECT_EQ(Marked(f), "<?php $_SERVER[\"REMOTE_ADDR\"]$_SERVER[\"|\"] ?>");
    EXPECT_EQ(Tools->Calls.first(), QStringLiteral("PickServerVariable(PHP Server Variables)"));
}

// The PHP reference opens the setting's address, a local manual's index page.
TEST_F(ScriptCommands, PhpReferenceOpensTheManual) {
    AppSettings.PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    Run("ActPHPDoc");
    AppSettings.PHPDoc = Box.Path(QStringLiteral("manual"));
    Run("ActPHPDoc");
    EXPECT_EQ(Opened,
              (QStringList{
                  QStringLiteral("https://www.php.net/manual/en/"),
                  QUrl::fromLocalFile(Box.Path(QStringLiteral("manual/index.html"))).toString()}));
}

// HTML Tidy: the default task runs; without one the question, No changes nothing, Yes opens
// the configuration and fills the task list again.
TEST_F(ScriptCommands, TidyDefaultTask) {
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    Tools->TidyProfile = QStringLiteral("Clean");
    Run("ActTidyRun");
    EXPECT_EQ(ToolCalls(), "RunTidy(Clean)");
    Tools->Calls.clear();
    Tools->TidyProfile.clear();
    Replies = {QMessageBox::No};
    Run("ActTidyRun");
    EXPECT_TRUE(Tools->Calls.isEmpty());
    EXPECT_EQ(Messages.join(u'\n'),
              QStringLiteral("HTML Tidy: The default HTML Tidy task is not set. Would you like to "
                             "set it now?"));
    Replies = {QMessageBox::Yes};
    Run("ActTidyRun");
    EXPECT_EQ(ToolCalls(), "ConfigureTidy()\nRefreshTidyTasksList()");
}

// The AI commands: the prompt kinds, the settings and the agents' sessions; the tools switch.
TEST_F(ScriptCommands, AiCommands) {
    for (const char* name :
         {"ActAIAsk", "ActAIWrite", "ActAIModify", "ActAICheck", "ActAIExplain", "ActAISimplify",
          "ActAIComments", "ActAITools", "ActAICodex", "ActAIClaudeCode"})
        Run(name);
    EXPECT_EQ(Ai->Calls.join(u'\n').toStdString(),
              "ShowAIPromptDialog(0)\nShowAIPromptDialog(1)\nShowAIPromptDialog(2)\n"
              "ShowAIPromptDialog(3)\nShowAIPromptDialog(4)\nShowAIPromptDialog(5)\n"
              "ShowAIPromptDialog(6)\nShowAISettings()\nOpenCodexSession()\n"
              "OpenClaudeCodeSession()");
    const bool saved = AppSettings.AIEnableTools;
    AppSettings.AIEnableTools = true;
    Run("ActAIToolsDisable");
    EXPECT_FALSE(AppSettings.AIEnableTools);
    EXPECT_TRUE(Act("ActAIToolsDisable")->isChecked());
    Run("ActAIToolsDisable");
    EXPECT_TRUE(AppSettings.AIEnableTools);
    EXPECT_FALSE(Act("ActAIToolsDisable")->isChecked());
    AppSettings.AIEnableTools = saved;
}

// A word added to the dictionary goes to the user's word list, and the live spelling of every
// open document, whatever its language, accepts it at once.
TEST_F(ScriptCommands, AnAddedWordIsAcceptedAtOnceByEveryOpenDocument) {
    SetDocumentTools(nullptr); // the program's own tools
    TSpellChecker& spell = ProgramSpellChecker();
    ASSERT_TRUE(spell.IsOpen()) << "the tests need the English dictionary (hunspell-en-us)";
    const bool saved = AppSettings.SpellAutoCheck;
    AppSettings.SpellAutoCheck = true;
    const struct {
        const char* Name;
        const char* Marked;
        int Line, Char; // 0-based line, 1-based char inside the word
    } docs[] = {
        {"a.css", "/* Quillmerish */\nb {}", 0, 5},
        {"b.txt", "some «Quillmerish» text", 0, 7},
    };
    std::vector<TChildForm*> forms;
    for (const auto& d : docs)
        forms.push_back(OpenMarked(QLatin1String(d.Name), QString::fromUtf8(d.Marked)));
    RefreshAllEditors();
    const auto misspelled = [&](size_t I) {
        TCustomEasyEditSource& source = *forms[I]->EditSource();
        source.ParseToLine(EasyLineEnd);
        return source.Strings().GetData(docs[I].Line, docs[I].Char) >= EasyMisspelledOffset;
    };
    for (size_t i = 0; i < forms.size(); ++i)
        EXPECT_TRUE(misspelled(i)) << docs[i].Name << " before";
    Run("ActSpellAddWord");
    for (size_t i = 0; i < forms.size(); ++i)
        EXPECT_FALSE(misspelled(i)) << docs[i].Name << " after";
    QFile list(spell.UserWordsFile());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << "kept for the next run";
    EXPECT_TRUE(QString::fromUtf8(list.readAll()).split(u'\n').contains(u"Quillmerish"));
    AppSettings.SpellAutoCheck = saved;
    RefreshAllEditors();
}

// Spelling: a selected word goes to a user dictionary; nothing without a selection.
TEST_F(ScriptCommands, SpellingCommands) {
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|Larkwell</p>"));
    Run("ActSpellAddWord");
    EXPECT_TRUE(Tools->Calls.isEmpty());
    OpenMarked(QStringLiteral("b.htm"), QStringLiteral("<p>«Larkwell»</p>"));
    Tools->HasDictionary = true;
    Run("ActSpellAddWord");
    Run("ActSpellCheck");
    EXPECT_EQ(ToolCalls(), "AddWordToDictionary(Larkwell)\nCheckSpelling()");
    const bool saved = AppSettings.SpellAutoCheck;
    AppSettings.SpellAutoCheck = false;
    Run("ActAutoSpellCheck");
    EXPECT_TRUE(AppSettings.SpellAutoCheck);
    EXPECT_TRUE(Act("ActAutoSpellCheck")->isChecked());
    AppSettings.SpellAutoCheck = saved;
}

// The legacy formatter only says that it is gone; the syntax check and formatter reach the
// tools.
TEST_F(ScriptCommands, PhpToolsAndTheLegacyFormatter) {
    TChildForm* f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php |echo 1;"));
    Run("ActPHPFormatLegacy");
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Corvel PHP 2025: Deprecated action")});
    EXPECT_EQ(Marked(f), "<?php |echo 1;");
    Run("ActPHPSyntaxCheck");
    Run("ActPHPFormat");
    EXPECT_EQ(ToolCalls(), "CheckPhpSyntax()\nFormatActivePhpDocument()");
}

} // namespace
