// Plug-in signals in the assembled program, as a plug-in's handlers receive them from a person's
// keys and commands: "keydown" names each shifted punctuation key by its own key (never the
// code of no key), and a handler that writes the key's character back gets that character
// typed; File > New and one Save As of the untitled document give one "document_focus", one
// "document_before_save" and one "document_after_save"; and a completion plug-in that pictures
// an item two billion places down the list gets an error it catches, the program going on.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

const bool PluginsWritten = BeforeTestProgram([] {
    const QString plugins = DefaultUserDataFolder() + QStringLiteral("plugins/");
    WriteFileAt(plugins + QStringLiteral("key-names/plugin.ini"),
                "[Quillmere Larkwell Plugin]\nname=Key names\nenabled=1\n");
    // Writes back, when asked, the character the named key types with Shift held on the
    // keyboard the names stand for.
    WriteFileAt(plugins + QStringLiteral("key-names/init.js"),
                "var keys = [], writeBack = false;\n"
                "var shifted = {'-': '_', ';': ':', '/': '?', ',': '<', '.': '>', '[': '{',\n"
                "               ']': '}', '\\\\': '|', '`': '~', \"'\": '\"'};\n"
                "function OnKeyDown(Name, Shift, Args) {\n"
                "    keys.push(Name + ' ' + Shift);\n"
                "    if (writeBack && (Shift & 1) && shifted[Name]) Args[0] = shifted[Name];\n"
                "}\n"
                "Script.ConnectSignal('keydown', 'OnKeyDown');\n");
    WriteFileAt(plugins + QStringLiteral("document-log/plugin.ini"),
                "[Quillmere Larkwell Plugin]\nname=Document log\nenabled=1\n");
    WriteFileAt(plugins + QStringLiteral("document-log/init.js"),
                "var log = [];\n"
                "['document_open', 'document_focus', 'document_blur', 'document_before_save',\n"
                " 'document_after_save'].forEach(function (s) {\n"
                "    this['On_' + s] = function (doc) { log.push(s); };\n"
                "    Script.ConnectSignal(s, 'On_' + s);\n"
                "});\n");
    WriteFileAt(plugins + QStringLiteral("pictures/plugin.ini"),
                "[Quillmere Larkwell Plugin]\nname=Pictures\nenabled=1\n");
    WriteFileAt(plugins + QStringLiteral("pictures/init.js"),
                "var outcomes = [];\n"
                "function OnComplete(code, ac, list, key, allow, images, args) {\n"
                "    [0, 2147483647, 1e9].forEach(function (i) {\n"
                "        try { AutoComplete.SetImageIndex(i, 1); outcomes.push(i + ' ok'); }\n"
                "        catch (e) { outcomes.push(i + ' ' + e.name); }\n"
                "    });\n"
                "}\n"
                "Script.ConnectSignal('auto_complete', 'OnComplete');\n");
});

TPluginScript* PluginNamed(const QString& Name) {
    for (TPluginScript* ps : LoadedPlugins())
        if (ps->PluginName == Name)
            return ps;
    return nullptr;
}

QString Eval(const QString& Plugin, const QString& Expression) {
    TPluginScript* ps = PluginNamed(Plugin);
    if (!ps)
        return QStringLiteral("(no plug-in %1)").arg(Plugin);
    return ps->Engine().evaluate(Expression).toString();
}

class PluginSignalsScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginsWritten);
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
        ASSERT_NE(PluginNamed(QStringLiteral("Key names")), nullptr);
    }
    void TearDown() override { CloseAllTestDocuments(); }
};

// Each shifted punctuation key is named by its key, Shift (1) beside it, and types its
// character, whether the handler leaves the name or writes the character back.
TEST_F(PluginSignalsScenario, ShiftedPunctuationKeysHaveTheirOwnNames) {
    // The double quote last: the editor pairs it with a closing one after the caret.
    const QString typed = QStringLiteral("_:?<>{}|~a;\"");
    const QString names = QStringLiteral("- 1,; 1,/ 1,, 1,. 1,[ 1,] 1,\\ 1,` 1,A 0,; 0,' 1");
    for (const bool writeBack : {false, true}) {
        SCOPED_TRACE(writeBack ? "written back" : "left");
        TChildForm* form = OpenMarked("key-names.txt", "|");
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        Eval(QStringLiteral("Key names"),
             QStringLiteral("keys = []; writeBack = %1").arg(writeBack ? "true" : "false"));
        TypeText(editor, typed);
        EXPECT_EQ(Eval(QStringLiteral("Key names"), QStringLiteral("keys.join()")), names);
        EXPECT_EQ(MarkedText(editor), typed + QStringLiteral("|\""));
        CloseAllTestDocuments();
    }
}

// File > New beside an open document, then Ctrl+S, which asks for a name in the Save As
// dialog: one focus for the new document, one save.
TEST_F(PluginSignalsScenario, NewDocumentAndItsSaveAsSignalOnce) {
    ASSERT_NE(OpenMarked("signals-other.txt", "other|"), nullptr);
    Eval(QStringLiteral("Document log"), QStringLiteral("log = []"));
    TriggerCommand("ActFileNew");
    TChildForm* form = ChildFormManager->ActiveChild();
    ASSERT_NE(form, nullptr);
    const QString opened = Eval(QStringLiteral("Document log"), QStringLiteral("log.join()"));
    EXPECT_EQ(opened.count(QStringLiteral("document_focus")), 1) << opened.toStdString();
    EXPECT_EQ(opened.count(QStringLiteral("document_open")), 1) << opened.toStdString();
    EXPECT_EQ(opened.count(QStringLiteral("document_blur")), 1) << opened.toStdString();
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    TypeText(editor, QStringLiteral("saved"));
    Eval(QStringLiteral("Document log"), QStringLiteral("log = []"));
    const QString path = QDir(TestHome()).filePath(QStringLiteral("signals-saved.txt"));
    AnswerNextModal([path](QWidget* Modal) {
        auto* files = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(files, nullptr);
        PickInFileDialog(files, path);
        auto* buttons = files->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        ClickAt(save, save->rect().center(), Qt::LeftButton);
        if (files->isVisible()) {
            ADD_FAILURE() << "the dialog did not take the name";
            files->reject();
        }
        QWidget* main = &TestProgram().Window();
        QTimer::singleShot(0, main, [main] { QApplication::setActiveWindow(main); });
    });
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    // The new document's template follows what was typed at its start.
    EXPECT_TRUE(FileBytes(path).startsWith("saved<?php")) << FileBytes(path).toStdString();
    const QString log = Eval(QStringLiteral("Document log"), QStringLiteral("log.join()"));
    EXPECT_EQ(log.count(QStringLiteral("document_before_save")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("document_after_save")), 1) << log.toStdString();
}

// A completion plug-in's picture for an item far past the list: a range error its handler
// catches; the list opens, typing goes on.
TEST_F(PluginSignalsScenario, APictureIndexPastTheListIsAnErrorTheHandlerCatches) {
    TChildForm* form = OpenMarked("pictures.php", "<?php\n$alpha = 1;\n|");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    Eval(QStringLiteral("Pictures"), QStringLiteral("outcomes = []"));
    PressKey(editor, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_EQ(Eval(QStringLiteral("Pictures"), QStringLiteral("outcomes.slice(0, 3).join()")),
              QStringLiteral("0 ok,2147483647 RangeError,1000000000 RangeError"));
    PressKey(editor, Qt::Key_Escape);
    TypeText(editor, QStringLiteral("$b"));
    EXPECT_TRUE(MarkedText(editor).endsWith(QStringLiteral("$b|")))
        << MarkedText(editor).toStdString();
}

} // namespace
