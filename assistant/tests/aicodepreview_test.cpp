// The AI Code Preview on the real engine and its diff page laid out beside the program: selection
// mode (OK, Cancel, the remembered "Diff" tab), file mode accepted on "Complete" and on "Diff"
// after the right side was edited in the page, final line breaks, a new file, denial with a
// message, closing while the page loads, and "do_diff" reaching the page only after it loaded.
#include "assistant/aicodepreview.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace codepreviewtest {

// Runs Script in the dialog's page and answers its result (invalid when none came).
QVariant RunInPage(TfmAICodePreview& Dialog, const QString& Script) {
    QVariant result;
    bool done = false;
    // runJavaScript returns at once and hands the value over later from the event loop, so the
    // answer is collected through a callback while WaitUntil keeps events running. The separate
    // flag is needed because an invalid value can itself be the answer and would look the same as
    // none having come.
    Dialog.WebkitBrowser->page()->runJavaScript(Script, [&](const QVariant& Value) {
        result = Value;
        done = true;
    });
    WaitUntil([&] { return done; });
    return result;
}

QString RightSide(TfmAICodePreview& Dialog) {
    // A page that has not defined the function answers null, which becomes an empty string here
    // instead of a script error.
    return RunInPage(Dialog, QStringLiteral("window.corvelDiffRightText ? "
                                            "window.corvelDiffRightText() : null"))
        .toString();
}

// Waits until the page has loaded and shows a diff.
bool DiffShown(TfmAICodePreview& Dialog) {
    // Loading and building the diff are two separate events, so they are waited for in turn. The
    // short circuit keeps the script from being polled in a page that did not get ready within 20
    // seconds.
    return WaitUntil([&] { return Dialog.CanPreview(); }, 20000) &&
           WaitUntil(
               [&] {
                   // The double negation turns the view object into a plain boolean, which crosses
                   // from the page to QVariant without loss.
                   return RunInPage(Dialog, QStringLiteral("!!window.corvelDiffView")).toBool();
               },
               10000);
}

// Replaces the page's right side by Text, as typing there would.
void EditRightSide(TfmAICodePreview& Dialog, const QString& Text) {
    // One change from 0 to the document's length swaps the whole right editor in a single step.
    // Text goes into a double-quoted script literal with just its line feeds escaped, so callers
    // must pass text without double quotes or backslashes; single quotes, as in echo 'edited', are
    // fine.
    RunInPage(Dialog, QStringLiteral("(function(){var b = window.corvelDiffView.b; "
                                     "b.dispatch({changes: {from: 0, to: b.state.doc.length, "
                                     "insert: %1}}); return 1;})()")
                          .arg(QStringLiteral("\"%1\"").arg(
                              QString(Text).replace(QLatin1String("\n"), QLatin1String("\\n")))));
}

// The program folder, the remembered tab and the deny prompt are process-wide, so the fixture puts
// them back to known values before each test. Tests below change all three and rely on this to
// stay independent of their order.
class AICodePreview : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(QDir::currentPath() + u'/');
        // The relative path resolves against the current directory, the same folder just set as
        // the program folder. A fatal failure in SetUp keeps the test body from running, so a
        // missing page shows as this message and not as a row of timeouts.
        ASSERT_TRUE(QFile::exists(QStringLiteral("scripts/diff/diff.htm")))
            << "the diff page is not laid out beside the tests (target corvel-diffpage)";
        AppSettings.AIPreviewPreferDiff = false;
        TfmAICodePreview::OnDenyPrompt = nullptr;
    }
    // The prompt hook may hold references to a test's local variables, so it must not outlive that
    // test.
    void TearDown() override { TfmAICodePreview::OnDenyPrompt = nullptr; }

    // Shows a file review and runs Steps on the dialog once it is up.
    TPreviewFileResult Review(const QString& Current, const QString& Proposed, bool IsNew,
                              std::function<void(TfmAICodePreview&)> Steps) {
        // The result comes back only once the review has ended, so the steps cannot follow this
        // call; they have to run from inside it, through the callback that receives the dialog.
        return PreviewFileChange(QStringLiteral("src/page.php"), Current, Proposed, IsNew, false,
                                 [Steps](TfmAICodePreview* Dialog) {
                                     if (!Dialog)
                                         return;
                                     // The steps usually end the dialog, so the check after them
                                     // goes through a QPointer, which turns null if the dialog has
                                     // been destroyed by then.
                                     QPointer<TfmAICodePreview> shown(Dialog);
                                     // A zero timer puts the steps off until the event loop runs,
                                     // when the dialog is up. With the dialog as context, the
                                     // timer is dropped if the dialog goes first.
                                     QTimer::singleShot(0, Dialog, [shown, Steps] {
                                         Steps(*shown);
                                         // A step that failed leaves the dialog open: end it.
                                         if (shown && shown->isVisible())
                                             shown->done(TfmAICodePreview::mrCancel);
                                     });
                                 });
    }
};

// The three blocks are chained through AIPreviewPreferDiff: it starts off, OK on "Diff" turns it
// on, the third dialog opens on "Diff" because of it, and OK on "Complete" turns it off again.
// Their order matters.
TEST_F(AICodePreview, SelectionModeOkCancelAndTheRememberedDiffTab) {
    {
        TfmAICodePreview dialog;
        dialog.SetPreview(QStringLiteral("echo 1;\n"), QStringLiteral("php"), false);
        EXPECT_EQ(dialog.PageControl->currentIndex(), 0);
        // Index 0 is "Complete" and 1 is "Diff". The web view is made when "Diff" is first needed,
        // so a dialog that opens on "Complete" has none yet.
        EXPECT_EQ(dialog.WebkitBrowser, nullptr);
        // isVisibleTo tells whether the button would show along with the dialog; isVisible would
        // be false for any child here, since the dialog is not open yet.
        EXPECT_FALSE(dialog.btnAcceptFile->isVisibleTo(&dialog));
        dialog.open();
        dialog.btnCancel->click();
        EXPECT_EQ(dialog.result(), TfmAICodePreview::mrCancel);
        EXPECT_FALSE(AppSettings.AIPreviewPreferDiff);
    }
    {
        // OK on "Diff" asks the page for its right side, and the next preview opens on "Diff".
        TfmAICodePreview dialog;
        dialog.SetPreview(QStringLiteral("echo 2;"), QStringLiteral("php"), false);
        dialog.open();
        dialog.PageControl->setCurrentIndex(1);
        ASSERT_NE(dialog.WebkitBrowser, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return dialog.CanPreview(); }, 20000));
        dialog.btnOK->click();
        // The page answers asynchronously, so the dialog closes some time after the click. On
        // "Complete", as in the third block, the result is there as soon as click returns.
        ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), TfmAICodePreview::mrOK);
        // No diff was shown (no selection to compare with): the proposal stays as it was.
        EXPECT_EQ(dialog.EditorExample->Lines().ToStringList(),
                  QStringList{QStringLiteral("echo 2;")});
        EXPECT_TRUE(AppSettings.AIPreviewPreferDiff);
    }
    {
        TfmAICodePreview dialog;
        dialog.SetPreview(QStringLiteral("echo 3;"), QStringLiteral("php"), false);
        // SetPreview alone picks the tab and makes the web view, before the dialog is opened.
        EXPECT_EQ(dialog.PageControl->currentIndex(), 1);
        EXPECT_NE(dialog.WebkitBrowser, nullptr);
        dialog.open();
        dialog.PageControl->setCurrentIndex(0);
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), TfmAICodePreview::mrOK);
        EXPECT_FALSE(AppSettings.AIPreviewPreferDiff);
    }
}

// The three proposals end in a line feed, in nothing, and use CR LF throughout. The editor holds
// lines, yet the accepted text has to equal the proposal to the last break.
TEST_F(AICodePreview, FileModeAcceptedOnCompleteKeepsTheProposal) {
    struct Case {
        const char* Proposed;
    } cases[] = {{"<?php\necho 1;\n"}, {"<?php\necho 1;"}, {"<?php\r\necho 1;\r\n"}};
    for (const Case& c : cases) {
        const QString proposed = QString::fromUtf8(c.Proposed);
        TPreviewFileResult result =
            Review(QStringLiteral("<?php\necho 0;\n"), proposed, false, [](TfmAICodePreview& D) {
                // A review of an existing file opens on "Diff", so the tab is switched first to
                // accept without asking the page.
                D.PageControl->setCurrentIndex(0);
                D.btnAcceptFile->click();
            });
        // Outcome 0 stands for accepted, 1 for denied and 2 for denied with a message.
        EXPECT_EQ(result.Outcome, 0) << c.Proposed;
        EXPECT_EQ(result.FinalText, proposed) << c.Proposed;
    }
}

// The final break follows the proposal, not the edit. In the first case the proposal ends in a
// line feed and the edited text does not, and the result gets one added; in the second neither has
// one and none is added.
TEST_F(AICodePreview, FileModeAcceptedOnDiffTakesTheEditedRightSide) {
    struct Case {
        const char* Proposed;
        const char* Edited;
        const char* Final;
    } cases[] = {
        {"<?php\necho 1;\n", "<?php\necho 'edited';", "<?php\necho 'edited';\n"},
        // A proposal without a final break keeps none.
        {"<?php\necho 1;", "<?php\necho 'edited';\necho 2;", "<?php\necho 'edited';\necho 2;"},
    };
    for (const Case& c : cases) {
        QString shownRight;
        bool loadedBeforeDoDiff = true;
        TPreviewFileResult result =
            Review(QStringLiteral("<?php\necho 0;\n"), QString::fromUtf8(c.Proposed), false,
                   [&](TfmAICodePreview& D) {
                       EXPECT_EQ(D.PageControl->currentIndex(), 1);
                       // Nothing goes to the page before it has loaded.
                       loadedBeforeDoDiff = D.SentToPage().empty();
                       // An ASSERT here leaves just this lambda, not the test; the wrapper in
                       // Review then ends the dialog, so a failure does not hang the run.
                       ASSERT_TRUE(DiffShown(D));
                       ASSERT_FALSE(D.SentToPage().empty());
                       EXPECT_EQ(D.SentToPage().front().first, QStringLiteral("do_diff"));
                       shownRight = RightSide(D);
                       EditRightSide(D, QString::fromUtf8(c.Edited));
                       D.btnAcceptFile->click();
                       // Accepting on "Diff" first fetches the right side from the page. Without
                       // this wait the steps would return with the dialog still visible, and
                       // Review would cancel it before the answer came.
                       WaitUntil([&] { return !D.isVisible(); });
                   });
        EXPECT_TRUE(loadedBeforeDoDiff);
        EXPECT_TRUE(shownRight.startsWith(QStringLiteral("<?php\necho 1;")))
            << shownRight.toStdString();
        EXPECT_EQ(result.Outcome, 0) << c.Proposed;
        EXPECT_EQ(result.FinalText, QString::fromUtf8(c.Final)) << c.Proposed;
    }
}

TEST_F(AICodePreview, NewFileShowsOnlyComplete) {
    // The starting values are the opposite of what is expected, so the test fails if the steps did
    // not run.
    bool diffVisible = true;
    bool browser = true;
    bool createLabel = false;
    TPreviewFileResult result =
        Review(QString(), QStringLiteral("new\n"), true, [&](TfmAICodePreview& D) {
            diffVisible = D.PageControl->isTabVisible(1);
            browser = D.WebkitBrowser != nullptr;
            createLabel = D.lbCreateFile->isVisible();
            EXPECT_TRUE(D.windowTitle().startsWith(QStringLiteral("Create New File: ")));
            D.btnAcceptFile->click();
        });
    EXPECT_FALSE(diffVisible);
    EXPECT_FALSE(browser);
    EXPECT_TRUE(createLabel);
    EXPECT_EQ(result.Outcome, 0);
    EXPECT_EQ(result.FinalText, QStringLiteral("new\n"));
}

TEST_F(AICodePreview, DenyAndDenyWithAMessage) {
    std::function<void(const QString&)> pending;
    TfmAICodePreview::OnDenyPrompt = [&](QWidget*, std::function<void(const QString&)> Answer) {
        pending = std::move(Answer);
    };
    bool reenabled = false;
    TPreviewFileResult result =
        Review(QStringLiteral("a\n"), QStringLiteral("b\n"), false, [&](TfmAICodePreview& D) {
            D.btnDenyWithMessage->click();
            EXPECT_FALSE(D.btnAcceptFile->isEnabled());
            // Calling an empty std::function throws, so the prompt must have been reached before
            // its answer is used.
            ASSERT_TRUE(pending);
            pending(QString()); // the prompt cancelled
            reenabled = D.btnAcceptFile->isEnabled() && D.btnDenyWithMessage->isEnabled();
            // The second click goes through the prompt again and replaces the stored function, so
            // the message below answers the new prompt.
            D.btnDenyWithMessage->click();
            pending(QStringLiteral("Use tabs, please"));
        });
    EXPECT_TRUE(reenabled);
    EXPECT_EQ(result.Outcome, 2);
    EXPECT_EQ(result.Message, QStringLiteral("Use tabs, please"));
    // A denied review still hands back the proposed text; callers have to go by Outcome and not by
    // FinalText.
    EXPECT_EQ(result.FinalText, QStringLiteral("b\n"));

    result = Review(QStringLiteral("a\n"), QStringLiteral("b\n"), false,
                    [](TfmAICodePreview& D) { D.btnDenyFile->click(); });
    EXPECT_EQ(result.Outcome, 1);
    EXPECT_EQ(result.FinalText, QStringLiteral("b\n"));
}

TEST_F(AICodePreview, ClosingWhileThePageLoads) {
    auto dialog = std::make_unique<TfmAICodePreview>();
    dialog->SetPreviewForFile(QStringLiteral("a\n"), QStringLiteral("b\n"), false,
                              QStringLiteral("php"));
    dialog->open();
    ASSERT_NE(dialog->WebkitBrowser, nullptr);
    bool loaded = false;
    QObject::connect(dialog->WebkitBrowser, &QWebEngineView::loadFinished,
                     [&](bool) { loaded = true; });
    // No events have run since the dialog opened, so the load cannot have been reported yet.
    EXPECT_FALSE(dialog->CanPreview());
    dialog->close(); // the window's close button
    EXPECT_EQ(dialog->result(), TfmAICodePreview::mrCancel);
    // The page finishing its load after the close changes nothing and is sent nothing.
    ASSERT_TRUE(WaitUntil([&] { return loaded; }, 20000));
    // That nothing is sent can only be seen by giving it time: the dialog's own handlers get
    // another 300 ms after the load was reported.
    RunEventsFor(300);
    EXPECT_TRUE(dialog->SentToPage().empty());
    EXPECT_EQ(dialog->result(), TfmAICodePreview::mrCancel);

    // And a dialog freed while its page still loads leaves nothing behind that calls it.
    auto second = std::make_unique<TfmAICodePreview>();
    second->SetPreviewForFile(QStringLiteral("a\n"), QStringLiteral("b\n"), false,
                              QStringLiteral("php"));
    second->open();
    second->close();
    // No events run between opening and freeing this dialog, so its load is still under way when
    // the page is destroyed.
    second.reset();
    dialog.reset();
    // There is no value to check here; a callback left behind would run during this time and touch
    // a freed dialog.
    RunEventsFor(1500);
}

TEST_F(AICodePreview, DarkInterfaceMarksThePage) {
    DarkInterfaceActive = true;
    TfmAICodePreview dialog;
    dialog.SetPreviewForFile(QStringLiteral("a\n"), QStringLiteral("b\n"), false,
                             QStringLiteral("php"));
    dialog.show();
    const bool shown = DiffShown(dialog);
    // The outcome is kept and the global flag reset before the assertion, since a failing ASSERT
    // returns at once and would leave later tests in dark mode.
    DarkInterfaceActive = false;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(WaitUntil([&] {
        return RunInPage(dialog, QStringLiteral("document.body.classList.contains('dark-mode') && "
                                                "document.documentElement.getAttribute("
                                                "'data-color-scheme') === 'dark'"))
            .toBool();
    }));
    dialog.done(TfmAICodePreview::mrCancel);
}

TEST_F(AICodePreview, PlainPhpStartsInPhpWithoutTouchingTheProgramsHighlighter) {
    // The program's highlighters from the shipped rules.
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
    auto data = std::make_unique<TDataMain>();
    InitFileTypeGroups(data->HighlighterLookup());
    TEasyEditorParser* program = data->ParserByName(QStringLiteral("PHPParser"));
    ASSERT_NE(program, nullptr);
    data->InitParserScript(program);
    const int phpState = program->States().indexOf(QStringLiteral("sphp"));
    // Greater than 0 rules out both -1, an unknown state, and 0, the state expected for
    // "php-template", from which plain PHP could not be told apart.
    ASSERT_GT(phpState, 0);
    struct Case {
        const char* Language;
        int State;
    } cases[] = {{"php", phpState}, {"php-template", 0}, {"PHP", phpState}};
    for (const Case& c : cases) {
        TfmAICodePreview dialog;
        dialog.SetPreview(QStringLiteral("echo 1;"), QString::fromLatin1(c.Language), false);
        ASSERT_NE(dialog.EditorExample->Parser(), nullptr) << c.Language;
        // The preview needs a parser of its own: the initial state is set on the parser itself, so
        // changing a shared one would make the program's PHP files start in the wrong state too.
        EXPECT_NE(dialog.EditorExample->Parser(), program) << c.Language;
        EXPECT_EQ(dialog.EditorExample->Parser()->InitialState(), c.State) << c.Language;
        EXPECT_EQ(dialog.PreviewCodeLangName(), QString::fromLatin1(c.Language));
    }
    EXPECT_EQ(program->InitialState(), 0);
    // A proposed file is highlighted from its type.
    EXPECT_EQ(PreviewLanguageForFile(QStringLiteral("a/b.php")), QStringLiteral("php"));
    EXPECT_EQ(PreviewLanguageForFile(QStringLiteral("b.scss")), QStringLiteral("css"));
    EXPECT_EQ(PreviewLanguageForFile(QStringLiteral("b.md")), QStringLiteral("markdown"));
    // The file type groups were set up with this object's lookup, so they are set up again without
    // it once it is gone, for the tests that follow.
    data.reset();
    InitFileTypeGroups();
}

TEST_F(AICodePreview, AcceptWithoutItsPageTakesTheProposal) {
    // A program folder without the diff page: OK must not wait for a page that never answers.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    SetProgramFolder(empty.path() + u'/');
    bool failedOver = false;
    TPreviewFileResult result =
        Review(QStringLiteral("a\n"), QStringLiteral("b\nc"), false, [&](TfmAICodePreview& D) {
            // The dialog goes back to "Complete" by itself when the page fails to load. The test
            // then returns to "Diff" to take the path that would normally ask the page.
            failedOver = WaitUntil([&] { return D.PageControl->currentIndex() == 0; }, 20000);
            D.PageControl->setCurrentIndex(1);
            D.btnAcceptFile->click();
            WaitUntil([&] { return !D.isVisible(); }, 2000);
        });
    EXPECT_TRUE(failedOver);
    EXPECT_EQ(result.Outcome, 0);
    EXPECT_EQ(result.FinalText, QStringLiteral("b\nc"));
}

TEST_F(AICodePreview, ScreenshotOfTheDiffTab) {
    const QByteArray target = qgetenv("CORVEL_PREVIEW_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set CORVEL_PREVIEW_SCREENSHOT to a .png path";
    const QString file = QString::fromLocal8Bit(target);
    // For a target of shot.png this writes shot.png and shot-complete.png in the light pass and
    // shot-dark.png in the dark one. The target must contain ".png", because the other names are
    // made by replacing it.
    for (const bool dark : {false, true}) {
        DarkInterfaceActive = dark;
        TfmAICodePreview dialog;
        dialog.SetPreviewForFile(QStringLiteral("<?php\necho 'old';\n$a = 1;\n"),
                                 QStringLiteral("<?php\necho 'new';\n$a = 1;\n$b = 2;\n"), false,
                                 QStringLiteral("php"));
        dialog.show();
        const bool shown = DiffShown(dialog);
        DarkInterfaceActive = false;
        ASSERT_TRUE(shown);
        // The diff existing in the page does not mean it has been painted into the widget, so the
        // grab waits a little longer.
        RunEventsFor(500);
        QString name = file;
        dialog.grab().save(dark ? name.replace(QLatin1String(".png"), QLatin1String("-dark.png"))
                                : name);
        if (dark)
            continue;
        dialog.PageControl->setCurrentIndex(0);
        RunEventsFor(200);
        dialog.grab().save(
            QString(file).replace(QLatin1String(".png"), QLatin1String("-complete.png")));
    }
}

} // namespace codepreviewtest
