// HTML > Special Character... and HTML > New HTML Page Wizard... as a person uses them in the
// assembled window: the character grid opened from the menu, a character clicked and inserted as
// its entity, the page saved with it; the wizard filled in with keys and clicks, OK opening a new
// page that holds what it generated.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"
#include "tools/charmap.h"
#include "tools/newdocwizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both tests drive the assembled program through its menu commands with synthetic clicks and keys,
// then compare the resulting document text. They differ in when the dialog is handled: the
// character window is worked on after its menu command has returned, while the wizard is modal, so
// its answers are registered before the command is clicked. Once a dialog is done, the main window
// is made active again and waited for before the test goes on to the document. Each test ends by
// closing the test documents.
void ActivateProgramWindow() {
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
}

} // namespace

TEST(CharsAndWizard, SpecialCharacterInsertsTheEntity) {
    // A reason not to run counts as a failure here, with the reason printed, and not as a skip.
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // The bar stands for the caret and is not part of the text: the bytes saved below hold no bar.
    TChildForm* form = OpenMarked("chars.html", "<p>Price: 5|</p>\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();

    ASSERT_TRUE(ClickMenuCommand("ActHTMLChar"));
    TfmChar* window = SpecialCharactersWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
    // The characters of the shipped table, on the grid of 25 columns.
    QStringList general;
    TMemDataFile(ProgramFolder() + QStringLiteral("data/entities.ini"))
        .ReadSectionValues(QStringLiteral("General"), general);
    // With an empty list the two counts below could agree at zero and prove nothing.
    ASSERT_FALSE(general.isEmpty());
    EXPECT_EQ(window->ItemCount(), general.size());
    // Rounded up, so a partly filled last row counts: 30 items in 25 columns give (30 + 24) / 25 =
    // 2 rows, 25 items give 1.
    EXPECT_EQ(window->CharMap->rowCount(), (general.size() + window->CharMap->columnCount() - 1) /
                                               window->CharMap->columnCount());

    // The euro sign clicked on the grid, then Insert.
    int euro = -1;
    for (int i = 0; i < window->ItemCount(); ++i)
        if (window->lvCharMap->topLevelItem(i)->text(2) == QStringLiteral("\u20AC"))
            euro = i;
    ASSERT_GE(euro, 0);
    const int columns = window->CharMap->columnCount();
    // The list and the grid share one order, filled row by row: item 30 in 25 columns is row 1,
    // column 5.
    const QModelIndex cell = window->CharMap->model()->index(euro / columns, euro % columns);
    // The click point is in viewport coordinates, so the cell must be scrolled into view before
    // its rectangle is taken.
    window->CharMap->scrollTo(cell);
    QTest::mouseClick(window->CharMap->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window->CharMap->visualRect(cell).center());
    EXPECT_EQ(window->lbDescription->text(), QStringLiteral("Euro sign"));
    QTest::mouseClick(window->btnInsert, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // The caret ends up behind the entity, ready for further typing.
    EXPECT_EQ(MarkedText(editor).toStdString(), "<p>Price: 5&euro;|</p>");

    ActivateProgramWindow();
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    // The file is read only after the modified flag has cleared.
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(form->FName).toStdString(), "<p>Price: 5&euro;</p>\n");

    // Opened again, the same window with what it held.
    ASSERT_TRUE(ClickMenuCommand("ActHTMLChar"));
    // The same pointer shows that Insert only hid the window, which is why the description is
    // still there.
    EXPECT_EQ(SpecialCharactersWindow(), window);
    EXPECT_EQ(window->lbDescription->text(), QStringLiteral("Euro sign"));
    QTest::mouseClick(window->btnClose, Qt::LeftButton);
    ActivateProgramWindow();
    CloseAllTestDocuments();
}

TEST(CharsAndWizard, NewPageWizardOpensTheGeneratedPage) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    QString generated;
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        // Held to the end of the handler, including the early return of a failed ASSERT_NE, which
        // leaves only this lambda.
        const TRejectingHolder close = RejectWhenDone(Modal);
        auto* wizard = qobject_cast<TfmNewDocument*>(Modal);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Create HTML Page"));
        wizard->edTitle->setFocus();
        TypeText(wizard->edTitle, QStringLiteral("My page"));
        // UTF-8 chosen from the encodings with the keyboard: the first after "<none>".
        wizard->cbxEncoding->setFocus();
        PressKey(wizard->cbxEncoding, Qt::Key_Down);
        QTest::mouseClick(wizard->cbMeta, Qt::LeftButton);
        QTest::mouseClick(wizard->btnOK, Qt::LeftButton);
        // Copied out while the wizard is still at hand; the checks run after the dialog has ended.
        generated = wizard->FBody;
        // Set last, so a handler that returned early makes the wait below fail.
        answered = true;
    });
    TChildForm* before = ChildFormManager->ActiveChild();
    ASSERT_TRUE(ClickMenuCommand("ActHTMLNewDoc"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QCoreApplication::processEvents();
    ActivateProgramWindow();

    EXPECT_EQ(generated.toStdString(),
              "<!DOCTYPE html>\r\n\r\n<html>\r\n\r\n<head>\r\n<title>My page</title>\r\n"
              "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\r\n"
              "<meta name=\"description\" content=\"\">\r\n"
              "<meta name=\"keywords\" content=\"\">\r\n</head>\r\n\r\n<body>\r\n\r\n"
              "<!-- page content goes here -->\r\n\r\n</body>\r\n\r\n</html>");
    TChildForm* page = ChildFormManager->ActiveChild();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page, before);
    EXPECT_TRUE(page->FName.startsWith(u'*')) << page->FName.toStdString();
    // The editor's lines are joined with LF, so the CRLF pairs are replaced first, in a copy
    // because replace() changes its string in place.
    EXPECT_EQ(page->Editor()->Lines().ToStringList().join(u'\n'),
              QString(generated).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    CloseAllTestDocuments();
}
