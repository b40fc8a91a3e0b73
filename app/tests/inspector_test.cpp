// The Inspector in the assembled program: View > Inspector shows it; a click into a tag of an
// HTML page fills it with the tag's attributes; a value typed into an attribute's row and
// Enter writes the attribute into the tag, and Ctrl+S puts it on disk. A click into a style
// sheet's rule turns the panel to the rule's properties.
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/inspector.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "language/docstylesheets.h"
#include "platform/propertygrid.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The value cell of the top-level row captioned Caption, as the grid's view shows it.
QModelIndex ValueCell(QTreeView* View, const QString& Caption) {
    const QAbstractItemModel* model = View->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex caption = model->index(r, 0);
        if (caption.data().toString() == Caption)
            return model->index(r, 1);
    }
    return QModelIndex();
}

// The value typed into the row Caption's cell in place of what it held, without Enter.
void TypeIntoRow(TpnInspector* Panel, const QString& Caption, const QString& Text) {
    QWidget* typing = ClickInspectorCell(Panel->FindRow(Caption));
    ASSERT_NE(typing, nullptr) << Caption.toStdString();
    PressKey(typing, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    TypeText(QApplication::focusWidget(), Text);
}

} // namespace

TEST(Inspector, AnAttributeTypedIntoTheGridReachesTheFileOnDisk) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* form =
        OpenMarked("inspector.html", "<p class=\"intro\">Hello</p>\n<a href=\"b.html\">link</a>\n");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActInspector"));
    TpnInspector* panel = TpnInspector::Instance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }));

    // The main window is the active one, as it is for a person at the keyboard.
    QApplication::setActiveWindow(&TestProgram().Window());
    TCustomEasyEdit* editor = form->Editor();
    ClickText(editor, QPoint(3, 1), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("a"));
    EXPECT_EQ(panel->CurrentType(), 1);
    TPropertyGrid* grid = panel->Grid();
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("href"))).toStdString(), "b.html");

    // The title row's value cell clicked, a title typed, Enter.
    QTreeView* view = grid->View();
    const QModelIndex cell = ValueCell(view, QStringLiteral("title"));
    ASSERT_TRUE(cell.isValid());
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(cell).center());
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    ASSERT_TRUE(typing == grid || grid->isAncestorOf(typing));
    TypeText(typing, QStringLiteral("Home page"));
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    // The written value is selected in the editor.
    EXPECT_EQ(MarkedText(editor).toStdString(),
              "<p class=\"intro\">Hello</p>\n<a href=\"b.html\" title=\"|Home page\">link</a>");
    EXPECT_EQ(editor->SelText().toStdString(), "Home page");
    // Escape in the grid hands the keyboard back to the document.
    PressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // An id typed without Enter, then a click into the other tag: the id still goes to the
    // tag it was typed for, and the grid turns to the other tag, built anew for its name.
    const QModelIndex id = ValueCell(view, QStringLiteral("id"));
    ASSERT_TRUE(id.isValid());
    view->scrollTo(id);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(id).center());
    TypeText(QApplication::focusWidget(), QStringLiteral("top"));
    const int built = panel->RebuildCount();
    ClickText(editor, QPoint(2, 0), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("p"));
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("class"))).toStdString(), "intro");
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("id"))).toStdString(), "");
    EXPECT_EQ(panel->RebuildCount(), built + 1);

    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(form->FName),
              QByteArray("<p class=\"intro\">Hello</p>\n<a href=\"b.html\" title=\"Home page\" "
                         "id=\"top\">link</a>\n"));
    CloseAllTestDocuments();
    EXPECT_EQ(panel->CurrentType(), 0);
}

TEST(Inspector, AClickIntoARuleShowsItsProperties) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("inspector.css", "a { color: red; }\nb { margin: 0 }\n");
    ASSERT_NE(form, nullptr);
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    ClickText(form->Editor(), QPoint(6, 0), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentType(), 3);
    EXPECT_EQ(panel->Grid()->Value(panel->FindRow(QStringLiteral("color"))).toStdString(), "red");
    EXPECT_TRUE(panel->Toolbar->isVisible());
    ClickText(form->Editor(), QPoint(6, 1), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->Grid()->Value(panel->FindRow(QStringLiteral("margin"))),
                   QStringLiteral("0"));
    EXPECT_EQ(panel->Grid()->Value(panel->FindRow(QStringLiteral("color"))).toStdString(), "");
    CloseAllTestDocuments();
}

// A page that links a style sheet: the class rows of the tags the caret moves into offer the
// sheet's classes, and the sheet is read and parsed once while it stays as it is on disk, however
// often the caret moves from tag to tag. A change of the sheet on disk and an edit of the page's
// own style are both seen at the next move.
TEST(Inspector, ALinkedSheetIsReadOncePerChangeOfItsFile) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("linked.html", "<link rel=\"stylesheet\" href=\"site.css\">\n"
                                                 "<p class=\"x\">One</p>\n"
                                                 "<a href=\"b.html\">Two</a>\n"
                                                 "<span>Three</span>\n");
    ASSERT_NE(form, nullptr);
    const QString sheet = QFileInfo(form->FName).absolutePath() + QStringLiteral("/site.css");
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("p.lead, .card { color: red }\na.nav-link { top: 0 }\n#main { left: 0 }\n");
    }
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    TCustomEasyEdit* editor = form->Editor();
    const auto classes = [panel] {
        return panel->DropDownItemsOf(panel->FindRow(QStringLiteral("class")));
    };
    const qint64 parsed = StyleSheetFilesParsed();
    const int built = panel->RebuildCount();
    // Twenty moves, each into a tag of another name.
    for (int i = 0; i < 20; ++i) {
        const int line = 1 + i % 3;
        ClickText(editor, QPoint(2, line), Qt::LeftButton);
        EXPECT_EQ_SOON(panel->CurrentItem(), QString::fromLatin1(line == 1   ? "p"
                                                                 : line == 2 ? "a"
                                                                             : "span"));
        if (line == 1) {
            EXPECT_TRUE(classes().contains(QLatin1String("lead")));
            EXPECT_TRUE(classes().contains(QLatin1String("card")));
        } else if (line == 2) {
            EXPECT_TRUE(classes().contains(QLatin1String("nav-link")));
            EXPECT_FALSE(classes().contains(QLatin1String("lead")));
        }
    }
    EXPECT_EQ(panel->RebuildCount(), built + 20);
    EXPECT_EQ(StyleSheetFilesParsed() - parsed, 1);

    // The sheet changed on disk: read again at the next move, and only then.
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(".fresh { color: blue }\n");
    }
    ClickText(editor, QPoint(2, 1), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("p"));
    EXPECT_TRUE(classes().contains(QLatin1String("fresh")));
    ClickText(editor, QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("a"));
    EXPECT_TRUE(classes().contains(QLatin1String("fresh")));
    EXPECT_EQ(StyleSheetFilesParsed() - parsed, 2);

    // A style element typed into the page: its class is offered at the next move.
    editor->SetCurrentPosition(QPoint(0, 4));
    editor->SetSelText(QStringLiteral("<style>.typed { top: 0 }</style>"));
    ClickText(editor, QPoint(2, 1), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("p"));
    EXPECT_TRUE(classes().contains(QLatin1String("typed")));
    EXPECT_EQ(StyleSheetFilesParsed() - parsed, 2);
    CloseAllTestDocuments();
}

// A rule of a style sheet in the grid, then a click on a script's tab: the grid empties, as it
// stays in the script's code, so that no property of the rule can land in a function of the
// script. A value typed for the rule and not yet posted goes into the sheet as the tab turns.
// Back on the sheet's tab the rule is there again, and an edit lands in it.
TEST(Inspector, ARuleOfAnotherDocumentIsNeverWrittenIntoTheActiveOne) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QByteArray script = "function total(items) {\n"
                              "    let sum = 0;\n"
                              "    for (const i of items) {\n"
                              "        sum += i;\n"
                              "    }\n"
                              "    return sum;\n"
                              "}\n";
    TChildForm* js = OpenMarked("app.js", script);
    TChildForm* css = OpenMarked("site.css", ".card {\n"
                                             "    padding: 0;\n"
                                             "}\n"
                                             ".price {\n"
                                             "    font-size: 1.25rem;\n"
                                             "    color: #333;\n"
                                             "}\n");
    ASSERT_TRUE(js && css);
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    TPropertyGrid* grid = panel->Grid();
    ClickText(css->Editor(), QPoint(8, 4), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentType(), 3);
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("font-size"))).toStdString(), "1.25rem");

    TypeIntoRow(panel, QStringLiteral("font-size"), QStringLiteral("2rem"));
    ASSERT_TRUE(ClickDocumentTab(QStringLiteral("app.js")));
    EXPECT_EQ_SOON(ChildFormManager->ActiveChild(), js);
    EXPECT_EQ(panel->CurrentType(), 0);
    EXPECT_EQ(ShownInspectorRows(), 0);
    EXPECT_EQ(panel->FindRow(QStringLiteral("font-size")), -1);
    EXPECT_EQ(css->Editor()->Lines().GetStr(4).toStdString(), "    font-size: 2rem;");
    // Into the function's braces: still nothing to edit.
    ClickText(js->Editor(), QPoint(12, 2), Qt::LeftButton);
    EXPECT_EQ(ShownInspectorRows(), 0);
    EXPECT_EQ(js->Editor()->Lines().Text(),
              QString::fromLatin1(script).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    EXPECT_FALSE(js->Editor()->Modified());

    ASSERT_TRUE(ClickDocumentTab(QStringLiteral("site.css")));
    EXPECT_EQ_SOON(panel->CurrentType(), 3);
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("font-size"))).toStdString(), "2rem");
    TypeIntoRow(panel, QStringLiteral("color"), QStringLiteral("red"));
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    TCustomEasyEdit* editor = css->Editor();
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(css->FName), QByteArray(".card {\n"
                                                "    padding: 0;\n"
                                                "}\n"
                                                ".price {\n"
                                                "    font-size: 2rem;\n"
                                                "    color: red;\n"
                                                "}\n"));
    EXPECT_EQ(FileBytes(js->FName), script);
    CloseAllTestDocuments();
}

// A page with server code, a tag and a script: the grid shows the tag the caret stands in and
// empties when the caret goes into the server code or the script, its title with it.
TEST(Inspector, EmptiesWhereTheCaretLeavesMarkup) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QByteArray page = "<?php\n"
                            "$items = ['a', 'b'];\n"
                            "?>\n"
                            "<div class=\"card-body\">\n"
                            "<p>Price</p>\n"
                            "<script>\n"
                            "let promo = 1;\n"
                            "</script>\n"
                            "</div>\n";
    TChildForm* form = OpenMarked("index.php", page);
    ASSERT_NE(form, nullptr);
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    const struct {
        QPoint Click;
        const char* Shown; // the tag in the grid, empty for none
    } rows[] = {
        {{3, 3}, "div"}, {{3, 1}, ""}, {{3, 3}, "div"},    {{6, 6}, ""},
        {{2, 4}, "p"},   {{8, 1}, ""}, {{3, 5}, "script"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Click.y());
        ClickText(form->Editor(), row.Click, Qt::LeftButton);
        const QString shown = QString::fromLatin1(row.Shown);
        EXPECT_EQ_SOON(panel->CurrentItem(), shown);
        EXPECT_EQ(panel->TitlePanel->isVisible(), !shown.isEmpty());
        if (shown.isEmpty()) {
            EXPECT_EQ(ShownInspectorRows(), 0);
            EXPECT_EQ(panel->FindRow(QStringLiteral("id")), -1);
        } else {
            EXPECT_EQ(panel->TitlePanel->text(), QStringLiteral(" HTML ") + shown);
            EXPECT_GT(ShownInspectorRows(), 0);
        }
    }
    EXPECT_FALSE(form->Editor()->Modified());
    EXPECT_EQ(FileBytes(form->FName), page);
    CloseAllTestDocuments();
}

// The text changed under the grid without a caret move in the editor (Undo from the menu): a
// value typed then is not written, the status bar says why, and the grid reads the tag as it
// is now; a value typed into the fresh grid is written.
TEST(Inspector, AValueIsWrittenOnlyIntoTheTextItWasReadFrom) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("recheck.html", "<p class=\"intro\">Hello</p>\n"
                                                  "<a href=\"b.html\">link</a>\n");
    ASSERT_NE(form, nullptr);
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    TCustomEasyEdit* editor = form->Editor();
    TPropertyGrid* grid = panel->Grid();
    ClickText(editor, QPoint(3, 1), Qt::LeftButton);
    EXPECT_EQ_SOON(panel->CurrentItem(), QStringLiteral("a"));
    TypeIntoRow(panel, QStringLiteral("title"), QStringLiteral("Home"));
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(editor->Lines().GetStr(1).toStdString(),
              "<a href=\"b.html\" title=\"Home\">link</a>");

    ASSERT_TRUE(ClickMenuCommand("ActUndo"));
    EXPECT_EQ(editor->Lines().GetStr(1).toStdString(), "<a href=\"b.html\">link</a>");
    // The grid has not seen the undo.
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("title"))).toStdString(), "Home");
    SetStatusText(QString());
    TypeIntoRow(panel, QStringLiteral("id"), QStringLiteral("top"));
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(editor->Lines().GetStr(1).toStdString(), "<a href=\"b.html\">link</a>");
    EXPECT_TRUE(GetStatusText().startsWith(QStringLiteral("The Inspector's value was not written")))
        << GetStatusText().toStdString();
    EXPECT_EQ_SOON(grid->Value(panel->FindRow(QStringLiteral("title"))), QString());
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("id"))).toStdString(), "");
    EXPECT_EQ(grid->Value(panel->FindRow(QStringLiteral("href"))).toStdString(), "b.html");

    TypeIntoRow(panel, QStringLiteral("id"), QStringLiteral("top"));
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(form->FName), QByteArray("<p class=\"intro\">Hello</p>\n"
                                                 "<a href=\"b.html\" id=\"top\">link</a>\n"));
    CloseAllTestDocuments();
}
