// The HTML tag dialogs as a person reaches them in the assembled window: HTML > Image... on a
// page beside a picture, the picture chosen through Browse and the file dialog, its size filled
// in, OK, the image in the page and in the bytes saved; HTML > Tables > Table... with the caret in
// a table, the dialog filled from it, OK rewriting what was changed; and one Ctrl+Z taking each
// away again. The Table and Cell dialogs on legacy markup: OK without a change writes nothing.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/imagedialog.h"
#include "authoring/tabledialogs.h"
#include "authoring/tagform.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QMenu* MainMenu(const QString& Title) {
    for (QAction* top : TestProgram().Window().menuBar()->actions())
        if (top->menu() && top->text().remove(u'&') == Title)
            return top->menu();
    return nullptr;
}

// Command's item of the menu bar's menu Title clicked with the mouse, the menu opened first.
void ClickMenuItem(const QString& Title, const char* Command) {
    QMenu* menu = MainMenu(Title);
    ASSERT_NE(menu, nullptr) << Title.toStdString();
    QAction* action = TestProgram().Actions().Action(QLatin1String(Command));
    ASSERT_NE(action, nullptr) << Command;
    menu->popup(TestProgram().Window().mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(action->isEnabled()) << Command;
    const QRect item = menu->actionGeometry(action);
    ASSERT_TRUE(item.isValid()) << Command;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, item.center());
}

// Command's item clicked with the mouse where it stands in the menu bar's menu Title: each menu
// on the way opened, a sub-menu by a click on its item.
void ClickMenuPath(const QString& Title, const char* Command) {
    QMenu* menu = MainMenu(Title);
    ASSERT_NE(menu, nullptr) << Title.toStdString();
    QAction* action = TestProgram().Actions().Action(QLatin1String(Command));
    ASSERT_NE(action, nullptr) << Command;
    menu->popup(TestProgram().Window().mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    std::function<bool(QMenu*)> holds = [&](QMenu* Menu) {
        for (QAction* item : Menu->actions())
            if (item == action || (item->menu() && holds(item->menu())))
                return true;
        return false;
    };
    for (;;) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a == action || (a->menu() && holds(a->menu())))
                item = a;
        ASSERT_NE(item, nullptr) << Command;
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        const QRect at = menu->actionGeometry(item);
        ASSERT_TRUE(at.isValid()) << item->text().toStdString();
        QTest::mouseMove(menu, at.center());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
        if (item == action)
            return;
        menu = item->menu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << item->text().toStdString();
    }
}

// A desktop's window manager gives the main window the activation back when a dialog closes;
// the offscreen platform leaves no window active.
void ActivateMainWindow() {
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
}

} // namespace

TEST(TagDialogs, ImageFromTheMenuWithItsSizeFromThePicture) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    TChildForm* form = OpenMarked("page.html", "<!DOCTYPE html>\n<html>\n<head>\n"
                                               "  <title>t</title>\n</head>\n<body>\n"
                                               "<p>|</p>\n</body>\n</html>\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor);
    // The picture beside the page.
    const QString picture = QFileInfo(form->FName).absolutePath() + QStringLiteral("/pic.png");
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(CORVEL_SOURCE_DIR "/commands/tests/fixtures/images/pic.png"), picture));

    QString shown;
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        const TRejectingHolder close = RejectWhenDone(Modal);
        auto* dialog = qobject_cast<TImageForm*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Image"));
        // Browse: the file dialog answered with the picture's name and its Open button.
        AnswerNextModal([&](QWidget* Files) {
            auto* chooser = qobject_cast<QFileDialog*>(Files);
            ASSERT_NE(chooser, nullptr);
            PickInFileDialog(chooser, picture);
            auto* buttons = chooser->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            QTest::mouseClick(open, Qt::LeftButton);
            if (Files->isVisible()) {
                ADD_FAILURE() << "the file dialog stayed open";
                chooser->reject();
            }
        });
        QTest::mouseClick(dialog->btnBrowse, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !dialog->edSource->text().isEmpty(); }));
        shown = dialog->edSource->text() + u' ' + dialog->edWidth->text() + u'x' +
                dialog->edHeight->text();
        dialog->edAlt->setFocus();
        TypeText(dialog->edAlt, QStringLiteral("A \"small\" picture"));
        QTest::mouseClick(dialog->OKButt, Qt::LeftButton);
        answered = true;
    });
    ClickMenuItem(QStringLiteral("HTML"), "ActHTMLImage");
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    ActivateMainWindow();
    EXPECT_EQ(shown.toStdString(), "pic.png 7x5");

    const char* after = "<!DOCTYPE html>\n<html>\n<head>\n  <title>t</title>\n</head>\n<body>\n"
                        "<p><img src=\"pic.png\" width=\"7\" height=\"5\" "
                        "alt=\"A &quot;small&quot; picture\"></p>\n</body>\n</html>\n";
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(form->FName).toStdString(), after);

    // One Ctrl+Z: the page as it was.
    editor->setFocus();
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(),
              QString(before).remove(u'|').toStdString());
    CloseAllTestDocuments();
    AppSettings = saved;
}

TEST(TagDialogs, TableAtTheCaretOpensFilledAndIsRewritten) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    TChildForm* form =
        OpenMarked("table.html", "<!DOCTYPE html>\n<html>\n<body>\n"
                                 "<table width=\"80%\" cellpadding=\"4\" |"
                                 "bgcolor=\"red\" id=\"t\">\n"
                                 "<tr><td>x</td></tr>\n</table>\n</body>\n</html>\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    const QString before = MarkedText(editor);

    QString shown;
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        const TRejectingHolder close = RejectWhenDone(Modal);
        auto* dialog = qobject_cast<TTableForm*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Table"));
        shown = dialog->edWidth->text() + dialog->cbxWidth->currentText() + u' ' +
                dialog->edCellPad->text() + u' ' + TagSwatchHex(dialog->pnlBgColor) + u' ' +
                (dialog->edRows->isEnabled() ? QStringLiteral("rows") : QStringLiteral("-"));
        // A width with a decimal point, typed over the old one; the borders collapsed.
        dialog->edWidth->setFocus();
        dialog->edWidth->selectAll();
        TypeText(dialog->edWidth, QStringLiteral("12.5"));
        QTest::mouseClick(dialog->cbCollapse, Qt::LeftButton, {},
                          QPoint(6, dialog->cbCollapse->height() / 2));
        QTest::mouseClick(dialog->OKButt, Qt::LeftButton);
        answered = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActHTMLTable"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    ActivateMainWindow();
    EXPECT_EQ(shown.toStdString(), "80% 4 #FF0000 -");

    const char* after = "<!DOCTYPE html>\n<html>\n<body>\n"
                        "<table cellpadding=\"4\" bgcolor=\"red\" id=\"t\" style=\"width: 12.5%; "
                        "border-collapse: collapse\">\n"
                        "<tr><td>x</td></tr>\n</table>\n</body>\n</html>\n";
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(form->FName).toStdString(), after);

    editor->setFocus();
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(),
              QString(before).remove(u'|').toStdString());
    CloseAllTestDocuments();
    AppSettings = saved;
}

// Edit Table Cell and the Table dialog on a cell and a table written with legacy attributes (a
// bare "nowrap" among them), each reached from its item in HTML > Tables: OK without a change
// leaves the page unmodified and its bytes as they were; one field changed changes that alone.
TEST(TagDialogs, TableAndCellKeepWhatTheyShowedAsWritten) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.UpperCaseTags = false;
    const auto page = [](const char* Table, const char* Cell) {
        return QByteArray("<!DOCTYPE html>\n<html>\n<body>\n<table ") + Table +
               "width=\"80%\" border=\"1\" cellpadding=\"4\" bgcolor=\"#eeeeee\">"
               "<tr><td " +
               Cell +
               "colspan=\"2\" nowrap align=\"center\">x</td></tr></table>\n"
               "</body>\n</html>\n";
    };
    const QByteArray asWritten = page("", "");
    struct Case {
        const char* Title;
        const char* Command;
        QByteArray Before; // "|" at the caret
        std::function<void(TTagForm*)> Change;
        QByteArray After; // empty: the bytes as they were, the page unmodified
    };
    const Case cases[] = {
        {"Cell, OK without a change", "ActHTMLCell", page("", "|"), [](TTagForm*) {}, {}},
        {"Table, OK without a change", "ActHTMLTable", page("|", ""), [](TTagForm*) {}, {}},
        {"Cell, No wrap unticked", "ActHTMLCell", page("", "|"),
         [](TTagForm* Form) {
             auto* cell = qobject_cast<TCellForm*>(Form);
             ASSERT_NE(cell, nullptr);
             ASSERT_TRUE(cell->cbNowrap->isChecked());
             QTest::mouseClick(cell->cbNowrap, Qt::LeftButton, {},
                               QPoint(6, cell->cbNowrap->height() / 2));
         },
         "<!DOCTYPE html>\n<html>\n<body>\n<table width=\"80%\" border=\"1\" cellpadding=\"4\" "
         "bgcolor=\"#eeeeee\"><tr><td colspan=\"2\" align=\"center\">x</td></tr></table>\n"
         "</body>\n</html>\n"},
        {"Table, its background colour reset", "ActHTMLTable", page("|", ""),
         [](TTagForm* Form) {
             auto* table = qobject_cast<TTableForm*>(Form);
             ASSERT_NE(table, nullptr);
             ASSERT_EQ(TagSwatchHex(table->pnlBgColor).toStdString(), "#EEEEEE");
             QTest::mouseClick(table->btnDefBgColor, Qt::LeftButton);
         },
         "<!DOCTYPE html>\n<html>\n<body>\n<table width=\"80%\" border=\"1\" "
         "cellpadding=\"4\"><tr><td colspan=\"2\" nowrap align=\"center\">x</td></tr></table>\n"
         "</body>\n</html>\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TChildForm* form =
            OpenMarked(QStringLiteral("keep%1.html").arg(++n).toLatin1().constData(), c.Before);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        // The caret's move as a key: its release brings the commands in step with the tag.
        PressKey(editor, Qt::Key_Right);
        ASSERT_EQ(FileBytes(form->FName).toStdString(), asWritten.toStdString());

        bool answered = false;
        AnswerNextModal([&](QWidget* Modal) {
            const TRejectingHolder close = RejectWhenDone(Modal);
            auto* dialog = qobject_cast<TTagForm*>(Modal);
            ASSERT_NE(dialog, nullptr);
            c.Change(dialog);
            QTest::mouseClick(dialog->OKButt, Qt::LeftButton);
            answered = true;
        });
        ClickMenuPath(QStringLiteral("HTML"), c.Command);
        ASSERT_TRUE(WaitUntil([&] { return answered; }));
        QCoreApplication::processEvents();
        ActivateMainWindow();

        editor->setFocus();
        if (c.After.isEmpty()) {
            EXPECT_FALSE(editor->Modified()) << MarkedText(editor).toStdString();
            EXPECT_EQ((MarkedText(editor).remove(u'|') + u'\n').toStdString(),
                      asWritten.toStdString());
        } else {
            EXPECT_TRUE(editor->Modified());
            PressKey(editor, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
        }
        EXPECT_EQ(FileBytes(form->FName).toStdString(),
                  (c.After.isEmpty() ? asWritten : c.After).toStdString());
        CloseAllTestDocuments();
    }
    AppSettings = saved;
}
