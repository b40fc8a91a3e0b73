// The HTML edits as a person reaches them in the assembled window: the DOCTYPE and Encoding
// lists of the HTML menu change the page, each choice undoes in one step, and what is saved is
// the page with the new declarations, its line breaks kept.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/authoringtools.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/larkwell.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

TEST(HtmlAuthoring, DoctypeAndEncodingListsRewriteThePage) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // The program's own tools, whatever scenarios ran before (a stand-in put in place is taken
    // away again with the program's tools put back).
    ASSERT_NE(dynamic_cast<TAuthoringTools*>(&MarkupAuthoring()), nullptr);
    const QByteArray before = "<!doctype html>\n<html>\n<head>\n  <title>t</title>\n</head>\n"
                              "<body>\n<p>x|</p>\n</body>\n</html>\n";
    TChildForm* form = OpenMarked("page.html", before);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    const QString original = MarkedText(editor);

    // The lower-case declaration is replaced; the page is HTML 4.01 from then on, so the
    // encoding goes into a content-type tag before "</head>", indented like the title.
    ASSERT_TRUE(ChooseFromMenuList("ListDoctype", QStringLiteral("HTML 4.01 Strict")));
    ASSERT_TRUE(ChooseFromMenuList("ListEncoding", QStringLiteral("Unicode (UTF-8)")));
    const QByteArray after =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n"
        "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>\n<head>\n  <title>t</title>\n"
        "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n</head>\n"
        "<body>\n<p>x</p>\n</body>\n</html>\n";
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(form->FName), after);

    // Another encoding changes the value in place, selected: no second tag.
    ASSERT_TRUE(
        ChooseFromMenuList("ListEncoding", QStringLiteral("Western European (ISO-8859-1)")));
    EXPECT_EQ(editor->GetSelText(), QStringLiteral("text/html; charset=iso-8859-1"));
    EXPECT_EQ(QString(editor->Lines().Text()).count(QLatin1String("<meta")), 1);

    // One undo per choice gives the page back as it was.
    for (int i = 0; i < 3; ++i)
        RunSteps(editor, QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(MarkedText(editor).remove(u'|'), QString(original).remove(u'|'));
    CloseAllTestDocuments();
}
