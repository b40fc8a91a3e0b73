// Edits of pages, style sheets and scripts through the tag dialogs, the Inspector and the text
// commands, as a person makes them in the assembled window: the command clicked in its menu,
// the dialog answered with its own controls, the bytes saved, and one Ctrl+Z taking the edit
// away again. Each row is a page where an edit used to write more, or other, than was asked:
// Boolean attributes written as a name alone, input types the dialogs offer, markup inserted
// with the caret inside a tag, a line comment reaching one line too far, HTML written into a
// script file, the vendor prefixes, a doubled ";" or style-sheet link.
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/formfielddialogs.h"
#include "authoring/imagedialog.h"
#include "authoring/inspector.h"
#include "authoring/tabledialogs.h"
#include "authoring/tagform.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/propertygrid.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

void ActivateMain() {
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
}

template <class T> T* Named(QWidget* Parent, const char* Name) {
    return Parent->findChild<T*>(QLatin1String(Name));
}

// A check box of a dialog clicked on its indicator.
void Tick(QWidget* Dialog, const char* Name) {
    auto* box = Named<QCheckBox>(Dialog, Name);
    ASSERT_NE(box, nullptr) << Name;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void Type(QWidget* Dialog, const char* Name, const QString& Text) {
    auto* field = Named<QLineEdit>(Dialog, Name);
    ASSERT_NE(field, nullptr) << Name;
    field->setFocus();
    field->selectAll();
    TypeText(field, Text);
}

void PressFormOk(QWidget* Dialog) {
    auto* form = qobject_cast<TTagForm*>(Dialog);
    if (form) {
        QTest::mouseClick(form->OKButt, Qt::LeftButton);
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(Dialog);
    ASSERT_NE(box, nullptr);
    box->accept();
}

// One edit: the document as it stands before ("|" the caret), the steps that select, the
// command clicked in the menus, the answer to the dialog it opens (none: it opens none), and
// the bytes saved afterwards.
struct TEditRow {
    const char* Title;
    const char* File;
    const char* Before;
    const char* Steps;
    const char* Command;
    std::function<void(QWidget*)> Answer;
    const char* After;
};

void RunEditRow(const TEditRow& R) {
    SCOPED_TRACE(R.Title);
    TChildForm* form = OpenMarked(R.File, R.Before);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    if (*R.Steps)
        RunSteps(editor, QString::fromUtf8(R.Steps));
    const QString before = MarkedText(editor).remove(u'|');
    bool answered = !R.Answer;
    if (R.Answer)
        AnswerNextModal([&](QWidget* Modal) {
            // A step that fails part-way closes the dialog, so the test reports.
            const TRejectingHolder close = RejectWhenDone(Modal);
            R.Answer(Modal);
            answered = true;
        });
    EXPECT_TRUE(ClickMenuCommand(R.Command)) << R.Command;
    EXPECT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    ActivateMain();
    editor->setFocus();
    const bool changed = editor->Modified();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(form->FName).toStdString(), R.After);
    EXPECT_EQ(changed, QByteArray(R.After) != QByteArray(R.Before).replace('|', ""));
    // One Ctrl+Z: the text as it was.
    if (changed) {
        PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(), before.toStdString());
    }
    CloseAllTestDocuments();
}

const char* const Xhtml = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";

std::string WithXhtml(const char* Body) {
    return std::string(Xhtml) + Body;
}

} // namespace

TEST(TagEdits, EachEditWritesWhatWasAskedAndOneUndoTakesItAway) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    static const std::string xhtmlBefore = WithXhtml("<input type=\"checkbox\" |name=\"c\">\n");
    static const std::string xhtmlAfter =
        WithXhtml("<input type=\"checkbox\" name=\"c\" disabled=\"disabled\">\n");
    const TEditRow rows[] = {
        // Boolean attributes written as a name alone.
        {"a dialog opened on bare Booleans and closed with OK writes nothing", "b1.html",
         "<input type=\"checkbox\" |name=\"c\" required checked disabled>\n", "", "ActHTMLCheckBox",
         [](QWidget* W) {
             EXPECT_TRUE(Named<QCheckBox>(W, "cbChecked")->isChecked());
             EXPECT_TRUE(Named<QCheckBox>(W, "cbDisabled")->isChecked());
             PressFormOk(W);
         },
         "<input type=\"checkbox\" name=\"c\" required checked disabled>\n"},
        {"a bare Boolean unticked goes, a new one is written bare", "b2.html",
         "<input type=\"checkbox\" |name=\"c\" checked required>\n", "", "ActHTMLCheckBox",
         [](QWidget* W) {
             Tick(W, "cbChecked");
             Tick(W, "cbDisabled");
             PressFormOk(W);
         },
         "<input type=\"checkbox\" name=\"c\" required disabled>\n"},
        {"in XHTML a new Boolean is written name=\"name\"", "b3.html", xhtmlBefore.c_str(), "",
         "ActHTMLCheckBox",
         [](QWidget* W) {
             Tick(W, "cbDisabled");
             PressFormOk(W);
         },
         xhtmlAfter.c_str()},
        // Every input type the Input Box offers is edited by it.
        {"a number field is edited by Input Box", "n.html",
         "<form>\n<input type=\"number\" |name=\"n\" step=\"0.5\">\n</form>\n", "",
         "ActHTMLTextBox",
         [](QWidget* W) {
             EXPECT_EQ(Named<QLineEdit>(W, "edName")->text().toStdString(), "n");
             Type(W, "edValue", QStringLiteral("5"));
             PressFormOk(W);
         },
         "<form>\n<input type=\"number\" name=\"n\" step=\"0.5\" value=\"5\">\n</form>\n"},
        // Markup inserted with the caret inside a tag goes after that tag.
        {"an image with the caret in a select tag", "i.html",
         "<form>\n<select name|=\"size\">\n<option>1</option>\n</select>\n</form>\n", "",
         "ActHTMLImage",
         [](QWidget* W) {
             auto* d = qobject_cast<TImageForm*>(W);
             ASSERT_NE(d, nullptr);
             Type(W, "edSource", QStringLiteral("x.png"));
             PressFormOk(W);
         },
         "<form>\n<select name=\"size\"><img src=\"x.png\" alt=\"\">\n<option>1</option>\n"
         "</select>\n</form>\n"},
        {"an input box for a type the dialog does not offer goes after it", "u.html",
         "<p><input type=\"url\" na|me=\"u\"></p>\n", "", "ActHTMLTextBox",
         [](QWidget* W) {
             Type(W, "edName", QStringLiteral("x"));
             PressFormOk(W);
         },
         "<p><input type=\"url\" name=\"u\"><input name=\"x\"></p>\n"},
        {"a meta refresh with the caret in a meta tag", "m.html",
         "<html>\n<head>\n<meta char|set=\"utf-8\">\n</head>\n<body></body>\n</html>\n", "",
         "ActHTMLMetaRef",
         [](QWidget* W) {
             Type(W, "edUrl", QStringLiteral("a.html"));
             PressFormOk(W);
         },
         "<html>\n<head>\n<meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
         "content=\"0; url=a.html\">\n</head>\n<body></body>\n</html>\n"},
        // Line Comment over whole lines picked down to the start of the next line.
        {"line comment stops at the last line selected", "c.js",
         "function f() {\n|  a();\n  b();\n}\n", "Shift+Down Shift+Down", "ActLineComment", nullptr,
         "function f() {\n//  a();\n//  b();\n}\n"},
        {"and takes the comments away from those lines again", "d.js",
         "function f() {\n|//  a();\n//  b();\n}\n", "Shift+Down Shift+Down", "ActLineComment",
         nullptr, "function f() {\n  a();\n  b();\n}\n"},
        {"an alert round a statement's value keeps its one semicolon", "a.js",
         "var sum = |a + b;\n", "Shift+Right Shift+Right Shift+Right Shift+Right Shift+Right",
         "ActScriptAlert", nullptr, "var sum = alert(\"a + b\");\n"},
        {"a style sheet the page links already is not linked again", "l.html",
         "<html>\n<head>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>|</body>\n"
         "</html>\n",
         "", "ActHTMLSSLink", nullptr,
         "<html>\n<head>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body></body>\n"
         "</html>\n"},
    };
    static bool told = false;
    for (const TEditRow& row : rows) {
        if (QByteArray(row.Command) != "ActHTMLSSLink") {
            RunEditRow(row);
            continue;
        }
        // The sheet chosen in the file dialog is the one the page links already; the message
        // that says so comes once the file dialog is gone.
        TEditRow linked = row;
        linked.Answer = [](QWidget* Files) {
            auto* name = Files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            TChildForm* page = ActiveDocumentForm();
            ASSERT_NE(page, nullptr);
            const QString sheet =
                QFileInfo(page->FName).absolutePath() + QStringLiteral("/style.css");
            WriteFileAt(sheet, "a { color: red }\n");
            told = false;
            AnswerNextModal([](QWidget* Message) {
                auto* box = qobject_cast<QMessageBox*>(Message);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text().toStdString(), "The page already links style.css.");
                box->accept();
                told = true;
            });
            name->setText(sheet);
            QTest::keyClick(name, Qt::Key_Return);
        };
        RunEditRow(linked);
        EXPECT_TRUE(told);
    }
    AppSettings = saved;
}

// The vendor prefixes, for a style sheet and for the <style> elements of a page: one undo step,
// and a text that needs none is not touched.
TEST(TagEdits, PrefixizeCssAddsThePrefixesAsOneStep) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TEditRow rows[] = {
        {"a style sheet", "x.css", "|a {\n  transition: color 1s;\n}\n/* end */\n", "",
         "ActCSSPrefixize", nullptr,
         "a {\n  -webkit-transition: color 1s;\n  -moz-transition: color 1s;\n"
         "  -o-transition: color 1s;\n  transition: color 1s;\n}\n/* end */\n"},
        {"the style element of a page", "x.html",
         "<html>\n<head>\n<style>\na { transition: color 1s; }\n</style>\n</head>\n"
         "<body style=\"x\">|</body>\n</html>\n",
         "", "ActCSSPrefixize", nullptr,
         "<html>\n<head>\n<style>\na { -webkit-transition: color 1s;\n-moz-transition: color 1s;\n"
         "-o-transition: color 1s;\ntransition: color 1s; }\n</style>\n</head>\n"
         "<body style=\"x\"></body>\n</html>\n"},
        {"a sheet that needs none: it says so", "y.css", "|a { color: red; }\n", "",
         "ActCSSPrefixize",
         [](QWidget* W) {
             auto* box = qobject_cast<QMessageBox*>(W);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->text().toStdString(),
                       "No property here needs a vendor prefix: nothing was changed.");
             box->accept();
         },
         "a { color: red; }\n"},
    };
    for (const TEditRow& row : rows)
        RunEditRow(row);
}

// The Table dialog: Tab goes from Rows to Columns; a table put into an empty page and taken
// away with Ctrl+Z leaves the page empty.
TEST(TagEdits, TheTableDialogTabsThroughColumnsAndUndoEmptiesThePage) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("empty.html", "");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    QString order;
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TTableForm*>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; }));
        dialog->edRows->setFocus();
        for (int i = 0; i < 2; ++i) {
            PressKey(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            order += at ? at->objectName() + u' ' : QStringLiteral("- ");
        }
        dialog->edRows->setText(QStringLiteral("1"));
        dialog->edColumns->setText(QStringLiteral("1"));
        QTest::mouseClick(dialog->OKButt, Qt::LeftButton);
        answered = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActHTMLTable"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    ActivateMain();
    EXPECT_EQ(order.toStdString(), "edColumns edWidth ");
    EXPECT_TRUE(MarkedText(editor).contains(QStringLiteral("<table")));
    editor->setFocus();
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).toStdString(), "|");
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileBytes(form->FName).toStdString(), "");
    CloseAllTestDocuments();
}

// The Inspector on a Boolean attribute written as its name alone: ticked; unticked it goes
// with the blank before it; a new one is written as a name alone; one Ctrl+Z each.
TEST(TagEdits, TheInspectorTicksABareBooleanAndKeepsItsForm) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    TChildForm* form = OpenMarked("inspect.html", "<form>\n<input name=\"q\" required>\n</form>\n");
    ASSERT_NE(form, nullptr);
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor).remove(u'|');
    const auto toggle = [&](const char* Name) {
        ClickText(editor, QPoint(3, 1), Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return panel->CurrentItem() == u"input"; }));
        TPropertyGrid* grid = panel->Grid();
        const TGridRowId row = panel->FindRow(QLatin1String(Name));
        ASSERT_GE(row, 0) << Name;
        grid->SetFocusedRow(row);
        grid->View()->setFocus();
        PressKey(grid->View(), Qt::Key_Space);
    };
    ClickText(editor, QPoint(3, 1), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return panel->CurrentItem() == u"input"; }));
    EXPECT_EQ(panel->Grid()->Value(panel->FindRow(QStringLiteral("required"))).toStdString(),
              "required");
    EXPECT_EQ(panel->Grid()->Value(panel->FindRow(QStringLiteral("disabled"))).toStdString(), "");

    const struct {
        const char* Row;
        const char* After;
    } edits[] = {
        {"required", "<form>\n<input name=\"q\">\n</form>\n"},
        {"disabled", "<form>\n<input name=\"q\" required disabled>\n</form>\n"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.Row);
        toggle(e.Row);
        editor->setFocus();
        PressKey(editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(FileBytes(form->FName).toStdString(), e.After);
        PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(), before.toStdString());
    }
    CloseAllTestDocuments();
    AppSettings = saved;
}

// Commands that would write where nothing fits are greyed there: Insert JavaScript in a script
// file (a script block is HTML), Convert HTML to PHP with nothing selected (an empty print
// statement would land in the middle of a word). The file stays as it was.
TEST(TagEdits, CommandsWithNothingToWriteAreGreyed) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const struct {
        const char* File;
        const char* Before;
        const char* Steps;
        const char* Command;
    } rows[] = {
        {"s.js", "var a = |b;\n", "Shift+Right", "ActJavaScript"},
        {"p.php", "<?php\n$text = strto|upper($who);\n", "", "ActPHPConvert"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Command);
        TChildForm* form = OpenMarked(r.File, r.Before);
        ASSERT_NE(form, nullptr);
        if (*r.Steps)
            RunSteps(form->Editor(), QString::fromUtf8(r.Steps));
        EXPECT_FALSE(ClickMenuCommand(r.Command));
        ActivateMain();
        EXPECT_FALSE(form->Editor()->Modified());
        EXPECT_EQ(FileBytes(form->FName), QByteArray(r.Before).replace('|', ""));
        CloseAllTestDocuments();
    }
}
