// The AI Code Preview in the assembled program on an open document: a proposal for the selected
// line is shown, the page puts the selection beside it, the person edits the proposed side in the
// page and accepts with OK, and the edited code replaces the selection in the document and, once
// saved, on disk (label slow: the engine runs).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aicodepreview.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace aicodepreview_scenario {

constexpr int EngineWait = 60000;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(AICodePreviewScenario, EditedRightSideReplacesTheSelection) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AppSettings.AIPreviewPreferDiff = true;
    TChildForm* form = OpenMarked("preview.php", "<?php\n|echo 'old';\n$x = 1;\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    RunSteps(editor, S("Shift+End"));
    ASSERT_EQ(GetActiveEditor()->SelText(), S("echo 'old';"));

    // What a selection-mode caller does: the dialog owned by the main window, its stored
    // placement, shown modally, the re-indented code put in on OK.
    TfmAICodePreview dialog(TLarkwell::MainForm());
    dialog.SetPreview(S("echo 'new';\n"), S("php"), false);
    SetFormPlacement(AIPreviewPlacement, &dialog);
    QString leftShown;
    QString themed;
    AnswerNextModal([&](QWidget* Modal) {
        ASSERT_EQ(Modal, &dialog);
        ASSERT_EQ(dialog.PageControl->currentIndex(), 1);
        // The page asks for the texts once loaded; the selection is its left side.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return EvalInPage(dialog.WebkitBrowser,
                                  S("window.corvelDiffView ? 'shown' : ''")) == S("shown");
            },
            EngineWait));
        // The editor's colours and font reached the page as its variables.
        themed = EvalInPage(dialog.WebkitBrowser,
                            S("String(Array.from(document.documentElement.style).filter("
                              "function(n){return n.indexOf('--php-') === 0;}).length > 0 && "
                              "document.documentElement.style.getPropertyValue('--editor-font')"
                              ".indexOf('monospace') > 0)"));
        leftShown =
            EvalInPage(dialog.WebkitBrowser, S("window.corvelDiffView.a.state.doc.toString()"));
        EvalInPage(dialog.WebkitBrowser,
                   S("(function(){var b = window.corvelDiffView.b; b.dispatch({changes: "
                     "{from: 0, to: b.state.doc.length, insert: \"echo 'edited';\"}}); "
                     "return 'done';})()"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, EngineWait));
    });
    const int result = dialog.exec();
    EXPECT_EQ(leftShown, S("echo 'old';"));
    EXPECT_EQ(themed, S("true"));
    ASSERT_EQ(result, TfmAICodePreview::mrOK);
    InsertTextAtCaret(dialog.GetPreview());
    EXPECT_TRUE(AppSettings.AIPreviewPreferDiff);

    const QString after = S("<?php\necho 'edited';\n$x = 1;");
    EXPECT_EQ(MarkedText(editor).remove(u'|'), after);
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(QString::fromUtf8(FileBytes(form->FName)), after + u'\n');
    CloseAllTestDocuments();
}

} // namespace aicodepreview_scenario
