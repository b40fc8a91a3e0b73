// A new CSS rule made the way a person makes one in the assembled window: the CSS menu's
// Create Selector..., the New Selector wizard filled in with keys and clicks, the rule in the
// style sheet after the rule the caret was in, and one Ctrl+Z taking it away again.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/boxdialog.h"
#include "authoring/colorpicker.h"
#include "authoring/newselector.h"
#include "authoring/numberedit.h"
#include "authoring/shadowdialogs.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The menu bar's menu whose title reads Title (without its "&").
QMenu* MainMenu(const QString& Title) {
    for (QAction* top : TestProgram().Window().menuBar()->actions())
        if (top->menu() && top->text().remove(u'&') == Title)
            return top->menu();
    return nullptr;
}

// The dialog's default button (its OK).
QPushButton* DefaultButton(QWidget* Dialog) {
    for (QPushButton* button : Dialog->findChildren<QPushButton*>())
        if (button->isDefault())
            return button;
    return nullptr;
}

} // namespace

TEST(CssAuthoring, CreateSelectorFromTheMenuAndUndoIt) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.RuleFormat = 1;
    AppSettings.TabsToSpaces = true;
    AppSettings.BlockIndent = 2;
    TChildForm* form =
        OpenMarked("site.css", "body {\n  margin: |0;\n}\n\nfooter { padding: 0 }\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor);

    QMenu* css = MainMenu(QStringLiteral("CSS"));
    ASSERT_NE(css, nullptr);
    QAction* create = TestProgram().Actions().Action(QStringLiteral("ActCSSSelector"));
    ASSERT_NE(create, nullptr);
    css->popup(TestProgram().Window().mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(css));
    ASSERT_TRUE(create->isEnabled()) << create->toolTip().toStdString();
    const QRect item = css->actionGeometry(create);
    ASSERT_TRUE(item.isValid());

    // The wizard: "ul" as the ancestor, "li" with the class "item" in it, added to the list.
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* wizard = qobject_cast<TfmCssNewSelector*>(Modal);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("New Selector"));
        TypeText(wizard->lbHTML->lineEdit(), QStringLiteral("ul"));
        wizard->cbxCombinator->setFocus();
        PressKey(wizard->cbxCombinator, Qt::Key_Down);
        EXPECT_EQ(wizard->cbxCombinator->currentText(), QStringLiteral("Descendant"));
        TypeText(wizard->lbHTML2->lineEdit(), QStringLiteral("li"));
        wizard->cbxClass2->setFocus();
        TypeText(wizard->cbxClass2, QStringLiteral("item"));
        EXPECT_EQ(wizard->edSelector->text(), QStringLiteral("ul li.item"));
        QTest::mouseClick(wizard->btnAdd, Qt::LeftButton);
        EXPECT_EQ(wizard->lbSelectors->count(), 1);
        QTest::mouseClick(wizard->btnOK, Qt::LeftButton);
        answered = true;
    });
    QTest::mouseClick(css, Qt::LeftButton, Qt::NoModifier, item.center());
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    // A desktop's window manager gives the main window the activation back when the dialog
    // closes; the offscreen platform leaves no window active.
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));

    // The caret on the rule's empty line, one indentation step in.
    EXPECT_EQ(MarkedText(editor).toStdString(),
              "body {\n  margin: 0;\n}\n\nul li.item {\n|\n}\n\nfooter { padding: 0 }");
    EXPECT_EQ(editor->CurrentPosition(), QPoint(2, 5));
    // Saved, the rule is in the file with the file's own line breaks.
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    QFile file(form->FName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "body {\n  margin: 0;\n}\n\nul li.item {\n\n}\n\nfooter { padding: 0 }\n");

    // One Ctrl+Z: the rule is gone, the text as it was.
    editor->setFocus();
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    QString text = MarkedText(editor);
    EXPECT_EQ(text.remove(u'|').toStdString(), QString(before).remove(u'|').toStdString());
    CloseAllTestDocuments();
    AppSettings = saved;
}

// CSS > Set Text Shadow... and Set Gradient Background... on a rule: the dialog reads the
// rule's value, a change made in it with keys and clicks, OK, the new value in the rule, and
// one Ctrl+Z giving back the text as it was.
TEST(CssAuthoring, ShadowAndGradientDialogsRewriteTheRuleInOneStep) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    struct TRow {
        const char* Command;
        const char* Before;
        std::function<void(QWidget*)> Answer;
        const char* After;
    };
    const TRow rows[] = {
        {"ActCSSTextShadow", "h1 {\n  color: red;\n  text-shadow: 1px 1px 2px red;|\n}\n",
         [](QWidget* Modal) {
             auto* dialog = qobject_cast<TfmCssTextShadow*>(Modal);
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Text Shadow"));
             EXPECT_EQ(dialog->edBlur->text(), QStringLiteral("2"));
             // A click selects the whole number; the typed one replaces it.
             QTest::mouseClick(dialog->edBlur, Qt::LeftButton);
             TypeText(dialog->edBlur, QStringLiteral("0.5"));
             QTest::mouseClick(DefaultButton(dialog), Qt::LeftButton);
         },
         "h1 {\n  color: red;\n  text-shadow: 1px 1px 0.5px red;\n}"},
        {"ActCSSGradient",
         "p {\n  background-image: linear-gradient(to top, #fff, #000);|\n  margin: 0;\n}\n",
         [](QWidget* Modal) {
             auto* dialog = qobject_cast<TfmCssGradient*>(Modal);
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gradient Assistant"));
             EXPECT_EQ(dialog->cbxType->currentText(), QStringLiteral("Vertical"));
             QTest::mouseClick(dialog->btnSwap, Qt::LeftButton);
             dialog->cbxType->setFocus();
             PressKey(dialog->cbxType, Qt::Key_Down);
             QTest::mouseClick(DefaultButton(dialog), Qt::LeftButton);
         },
         "p {\n  background-image: linear-gradient(to right, #fff, #000);\n  margin: 0;\n}"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Command);
        TChildForm* form = OpenMarked("rule.css", row.Before);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        const QString before = QString(MarkedText(editor)).remove(u'|');
        // The rule commands turn on as the caret moves inside a rule.
        RunSteps(editor, QStringLiteral("Left Right"));
        QAction* command = TestProgram().Actions().Action(QLatin1String(row.Command));
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return command->isEnabled(); }));
        bool answered = false;
        AnswerNextModal([&](QWidget* Modal) {
            row.Answer(Modal);
            answered = true;
        });
        ASSERT_TRUE(ClickMenuCommand(row.Command));
        ASSERT_TRUE(WaitUntil([&] { return answered; }));
        QCoreApplication::processEvents();
        TLarkwell& window = TestProgram().Window();
        window.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
        EXPECT_EQ(QString(MarkedText(editor)).remove(u'|').toStdString(), row.After);

        editor->setFocus();
        PressKey(editor, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
        EXPECT_EQ(FileBytes(form->FName).toStdString(), std::string(row.After) + "\n");

        editor->setFocus();
        PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(QString(MarkedText(editor)).remove(u'|').toStdString(), before.toStdString());
        CloseAllTestDocuments();
    }
}

// CSS > Edit Box Properties... on a rule: the margin stepped up with the Up key in the dialog,
// OK, the rule rewritten with everything else in it left alone, and one Ctrl+Z giving back the
// text as it was.
TEST(CssAuthoring, EditBoxPropertiesFromTheMenuAndUndoIt) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked(
        "box.css",
        "p {\n  margin: |0.5em;\n  color: red;\n  box-shadow: 1px 1px red, 2px 2px blue;\n}\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor).remove(u'|');

    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmCssBox*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Box Properties"));
        TCssNumberEdit* margin = dialog->edMargin[TfmCssBox::sAll];
        EXPECT_EQ(margin->text(), QStringLiteral("0.5em"));
        margin->setFocus();
        PressKey(margin, Qt::Key_Up);
        EXPECT_EQ(margin->text(), QStringLiteral("1.5em"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        answered = true;
    });
    // A key in the rule turns the rule commands on, as it does for a person.
    editor->setFocus();
    PressKey(editor, Qt::Key_Right);
    PressKey(editor, Qt::Key_Left);
    ASSERT_TRUE(ClickMenuCommand("ActCSSBox"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));

    // The shadows were not touched on the Shadow page: both stay.
    EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(),
              "p {\n  margin: 1.5em;\n  color: red;\n  box-shadow: 1px 1px red, 2px 2px blue;\n}");

    editor->setFocus();
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(), before.toStdString());
    CloseAllTestDocuments();
}

// CSS > Set Text Color... on a rule: the colour picker comes up with the style sheet's own
// colours, one of them is clicked and OK puts it in the rule; one Ctrl+Z takes it away again.
TEST(CssAuthoring, SetTextColorPicksADocumentColour) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("colours.css", "a { color: #123456; }\n"
                                                 "b { background-color: #ff8800; }\n"
                                                 "p { margin: |0; }\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor);

    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* picker = qobject_cast<TfmColorPickerEx*>(Modal);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Color Picker"));
        ASSERT_TRUE(picker->ColorGrid1->isVisible());
        ASSERT_EQ(picker->ExtraColors1.size(), 2);
        EXPECT_EQ(picker->ExtraColors1[0].Code, QStringLiteral("#123456"));
        QTest::mouseClick(picker->ColorGrid1, Qt::LeftButton, {},
                          picker->ColorGrid1->CellRect(0).center());
        EXPECT_EQ(picker->edColor->text(), QStringLiteral("#123456"));
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
        answered = true;
    });
    QAction* command = TestProgram().Actions().Action(QStringLiteral("ActCSSTextColor"));
    ASSERT_NE(command, nullptr);
    // The CSS commands follow the caret into the rule.
    editor->setFocus();
    RunSteps(editor, QStringLiteral("Right Left"));
    ASSERT_TRUE(WaitUntil([&] { return command->isEnabled(); }))
        << command->toolTip().toStdString();
    ASSERT_TRUE(ClickMenuCommand("ActCSSTextColor")) << command->toolTip().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    const QString after = MarkedText(editor).remove(u'|');
    EXPECT_TRUE(after.contains(QStringLiteral("p { margin: 0;")) &&
                after.section(u'\n', 2).contains(QStringLiteral("color: #123456")))
        << after.toStdString();

    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(QString::fromUtf8(FileBytes(form->FName)), after + u'\n');

    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    QString text = MarkedText(editor);
    EXPECT_EQ(text.remove(u'|').toStdString(), QString(before).remove(u'|').toStdString());
    CloseAllTestDocuments();
}
