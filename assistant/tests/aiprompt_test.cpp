// The AI prompt dialog as the person meets it: the AI commands' routing (the selection actions
// sent at once, simplifying blocking), typed prompts reaching the AI service's stand-in, Enter
// on an empty prompt (never sent; a callback dialog still gets it), a recent-prompts file that
// cannot be written (reported, the prompt still sent), the recent list's names and order, saved
// prompts surviving the file and the Saved Prompts dialog, and a pasted image attached as PNG.
#include "assistant/aiaddfile.h"
#include "assistant/aicodepreview.h"
#include "assistant/aiprompt.h"
#include "assistant/tests/aichatlogictesting.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace aichatlogictest {

// Drives the real prompt dialog through key presses and its public controls, with the requests
// going to the test service of the base class. Messages collects what would otherwise be shown to
// the person, and the saved prompts file is removed before and after a test, so prompts don't
// carry over.
class AIPromptTest : public AIChatLogicTest {
public:
    void SetUp() override {
        AIChatLogicTest::SetUp();
        QFile::remove(SavedPromptsFileName());
        InstallAIPromptHooks();
        // Messages are recorded with their kind as a prefix, so a test can tell an error from a
        // plain notice by comparing strings.
        SetErrorMessageHandler([this](TMessageKind Kind, const QString&, const QString& Text) {
            Messages << (Kind == TMessageKind::Error ? QStringLiteral("error: ")
                                                     : QStringLiteral("info: ")) +
                            Text;
        });
        OnAnswerPreviewShown = [](TfmAICodePreview* Dialog) {
            if (!Dialog)
                return;
            // An answer preview is closed again by itself. The reject waits for the event loop so
            // that it runs after the code that showed the dialog has gone on, and the guarded
            // pointer covers a dialog that was deleted in the meantime.
            QPointer<TfmAICodePreview> dialog(Dialog);
            QTimer::singleShot(0, [dialog] {
                if (dialog)
                    dialog->reject();
            });
        };
    }
    void TearDown() override {
        // The dialog goes first, while the service and the editors of the base class still exist.
        // The message handler captures the fixture and must be gone before the fixture is.
        FreeAIPromptDialog();
        SetErrorMessageHandler({});
        QFile::remove(SavedPromptsFileName());
        AIChatLogicTest::TearDown();
    }
    // An editor on a small PHP file, with "$a = 1;" selected when Select.
    void OpenEditor(bool Select) {
        const QString path = File(QStringLiteral("page.php"), "<?php\n$a = 1;\n$b = 2;\n");
        ASSERT_TRUE(OpenFile(path, false));
        Settle();
        TEasyEdit* editor = GetActiveEditor();
        ASSERT_NE(editor, nullptr);
        if (Select)
            editor->SetSelection(QRect(QPoint(0, 1), QPoint(7, 1)), slStream);
        else
            editor->SetSelection(QRect(QPoint(0, 1), QPoint(0, 1)), slStream);
    }
    // Meant for the actions that show the dialog: 0 ask, 1 write, 2 modify and 100 follow-up. The
    // result may be null, so callers check it before use.
    TfmAIPrompt* Open(int Action) {
        ShowAIPromptDialog(Action);
        return AIPromptDialog();
    }
    // Gives the action of the last batch item as JSON text, so a string comes back with its
    // quotes, as in "\"ask\"". A body that can't be parsed or has no items gives an empty string
    // instead of an exception.
    static QString BodyAction(const QString& Body) {
        const TAIJson body = TAIJson::parse(Body.toStdString(), nullptr, false);
        if (!body.contains("batch_items") || body["batch_items"].empty())
            return QString();
        return QString::fromStdString(body["batch_items"].back()["action"].dump());
    }
    // A missing file reads as empty text, so checks that a section is absent also pass when there
    // is no file.
    static QString FileText() {
        QFile f(SavedPromptsFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Messages;
};

// ---- routing of the AI commands ----------------------------------------------------------------

TEST_F(AIPromptTest, SelectionActionsGoAtOnceAndSimplifyingBlocks) {
    // The table pairs a command with the state right after it returns, while an earlier request is
    // still being answered. An empty ActionName marks the cases that must be refused because
    // nothing is selected.
    const struct {
        const char* Name;
        int Action;
        bool Selection;
        int PromptsRightAfter; // requests the stand-in has when the command returns
        size_t Queued;         // requests waiting in the queue then
        const char* ActionName;
    } cases[] = {
        // A request runs already: a blocking one goes beside it, the others wait their turn.
        {"simplify", 5, true, 2, 0, "\"simplify\""},
        {"comments", 6, true, 2, 0, "\"comment\""},
        {"check", 3, true, 1, 1, "\"check\""},
        {"explain", 4, true, 1, 1, "\"explain\""},
        {"simplify without selection", 5, false, 1, 0, ""},
        {"check without selection", 3, false, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetChat();
        InstallAIPromptHooks();
        Messages.clear();
        OpenEditor(c.Selection);
        // The slow answer keeps the first request busy while the command under test arrives. With
        // a quick one the queue could be empty again before it is looked at.
        Service->AnswerPrompt(SlowAnswer(Answer(), 400));
        Ask(QStringLiteral("Busy"));
        // Makes sure the first request has reached the service, since the counts below include it.
        // The answer prepared after this is for the command itself.
        ASSERT_EQ(PromptBody(0).isEmpty(), false);
        Service->AnswerPrompt(Answer());
        ShowAIPromptDialog(c.Action);
        // For "simplify" the count is 2, the running request and its own, with an empty queue. For
        // "check" it stays 1 and one request waits. A refused command leaves it at 1 with nothing
        // queued.
        EXPECT_EQ(PromptCount(), c.PromptsRightAfter);
        EXPECT_EQ(AIRequestQueue.size(), c.Queued);
        if (*c.ActionName) {
            EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
            if (c.Queued) {
                ASSERT_EQ(AIRequestQueue.size(), 1u);
                // The waiting entry carries the action number and no typed text, because these
                // commands don't ask for any.
                EXPECT_EQ(AIRequestQueue.front().Action, c.Action);
                EXPECT_FALSE(AIRequestQueue.front().Blocking);
                EXPECT_TRUE(AIRequestQueue.front().Prompt.isEmpty());
            } else {
                // Body 0 belongs to the earlier request, so the command's own is number 1. The
                // selected code must be in it.
                EXPECT_EQ(BodyAction(PromptBody(1)), QLatin1String(c.ActionName));
                EXPECT_TRUE(PromptBody(1).contains(QStringLiteral("\"selcode\":\"$a = 1;\"")));
            }
        } else {
            EXPECT_EQ(Messages, QStringList({"info: Please select some text first."}));
        }
        // The selection actions never show the dialog.
        EXPECT_TRUE(!AIPromptDialog() || !AIPromptDialog()->isVisible());
        // The waiting request is dropped first, so that WaitIdle has just the running ones to wait
        // for and the next case starts with an empty queue.
        ClearAIRequestQueue();
        EXPECT_TRUE(WaitIdle());
        CloseAll();
        Settle();
    }
}

TEST_F(AIPromptTest, TheCommandsOpenTheDialogInTheirMode) {
    OpenEditor(true);
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->tbAsk->isChecked());
    EXPECT_TRUE(dialog->tbModify->isEnabled());
    // No conversation yet: no follow-up.
    EXPECT_FALSE(dialog->tbFollowup->isVisible());
    // Submitting is off while the text is empty; typing switches it on, as the next test shows.
    EXPECT_FALSE(dialog->btnSubmit->isEnabled());
    EXPECT_EQ(dialog->edQuery->placeholderText(), QStringLiteral("Enter your prompt..."));
    // The chat asks through this hook whether the dialog is on screen. It gives the dialog while
    // visible and null once closed, while PromptDialogExists stays true because closing hides the
    // dialog without destroying it.
    EXPECT_EQ(AIChatHooks().PromptDialogWidget(), dialog);
    dialog->edQuery->setPlainText(QStringLiteral("left over"));
    // Escape closes it and gives the editor the focus back.
    EditorFocus = 0;
    // EditorFocus counts how often the editor was given the focus. It was set to zero just before,
    // so exactly one is due to the Escape key.
    QTest::keyClick(dialog->edQuery, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(EditorFocus, 1);
    EXPECT_EQ(AIChatHooks().PromptDialogWidget(), nullptr);
    // Shown again after a failed request, it keeps the text.
    ShowAIPromptDialogAgain();
    EXPECT_TRUE(dialog->isVisible());
    // Showing the dialog again keeps the text, unlike an opening by command, which clears it. That
    // way a request that failed does not cost the person what they typed.
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("left over"));
    dialog->reject();
    EXPECT_TRUE(AIChatHooks().PromptDialogExists());
    // Pointers to members let one loop check a different button for each action on the same dialog
    // object.
    const struct {
        int Action;
        QAction* TfmAIPrompt::*Mode;
    } modes[] = {{1, &TfmAIPrompt::tbWrite},
                 {2, &TfmAIPrompt::tbModify},
                 {100, &TfmAIPrompt::tbFollowup},
                 {0, &TfmAIPrompt::tbAsk}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.Action);
        EXPECT_EQ(Open(m.Action), dialog) << "one dialog, reused";
        EXPECT_TRUE((dialog->*m.Mode)->isChecked());
        // Counting the checked buttons shows that choosing a mode also releases the previous one,
        // which the check of the wanted button alone would not.
        int checked = 0;
        for (QAction* a : {dialog->tbAsk, dialog->tbWrite, dialog->tbModify, dialog->tbFollowup})
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(dialog->edQuery->toPlainText().isEmpty()) << "each opening starts empty";
        dialog->reject();
    }
    // Without a selection Modify is off.
    GetActiveEditor()->SetSelection(QRect(QPoint(0, 1), QPoint(0, 1)), slStream);
    // The selection was removed while the dialog was closed, so Modify must be worked out anew on
    // opening.
    Open(0);
    EXPECT_FALSE(dialog->tbModify->isEnabled());
    dialog->reject();
}

// ---- submitting --------------------------------------------------------------------------------

TEST_F(AIPromptTest, ATypedPromptIsSentWithEnterAndShiftEnterBreaksTheLine) {
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    // The answer has to be ready before Enter is pressed, because the request goes out during that
    // key press.
    Service->AnswerPrompt(Answer());
    QTest::keyClicks(dialog->edQuery, QStringLiteral("Why = slow?"));
    EXPECT_TRUE(dialog->btnSubmit->isEnabled());
    // Shift+Enter puts a line break into the text and leaves the dialog open; Enter alone submits.
    QTest::keyClick(dialog->edQuery, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(dialog->edQuery, QStringLiteral("Line two"));
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("Why = slow?\nLine two"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    const QString body = PromptBody();
    ASSERT_FALSE(body.isEmpty());
    // A prompt typed in the first mode is sent as "ask", and the line break has to arrive inside
    // the JSON string in escaped form.
    EXPECT_EQ(BodyAction(body), QStringLiteral("\"ask\""));
    EXPECT_TRUE(body.contains(JsonQuoted(QStringLiteral("Why = slow?\nLine two"))))
        << body.toStdString();
    EXPECT_TRUE(WaitIdle());
    // The prompt is the newest recent one.
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].Prompt, QStringLiteral("Why = slow?\nLine two"));
    // The name drops the line break without putting a space in its place: 11 and 8 characters join
    // to 19, which is within the limit of 20, so nothing is cut.
    EXPECT_EQ(recent[0].Name, QStringLiteral("Why = slow?Line two"));
}

TEST_F(AIPromptTest, EnterOnAnEmptyPromptSendsNothingButACallbackDialogGetsIt) {
    // The shared dialog, in each mode: nothing is sent, nothing recorded, the dialog stays.
    for (const int action : {0, 1, 2, 100}) {
        SCOPED_TRACE(action);
        // Code is selected in every pass, so Modify can't be refused for lack of a selection; the
        // empty text is the sole reason left.
        OpenEditor(true);
        TfmAIPrompt* dialog = Open(action);
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->btnSubmit->isEnabled());
        QTest::keyClick(dialog->edQuery, Qt::Key_Return);
        // Events run for a moment so that a request sent late would still be counted.
        RunEventsFor(50);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(PromptCount(), 0);
        // The analysis that may go ahead of a prompt has its own address at the service, so it is
        // counted separately.
        EXPECT_EQ(PromptCount(QStringLiteral("ai-meta-analysis")), 0);
        EXPECT_TRUE(AIRequestQueue.empty());
        // The file was removed in SetUp and must not have been created, which shows that an empty
        // prompt is not recorded either.
        EXPECT_FALSE(QFileInfo::exists(SavedPromptsFileName()));
        dialog->reject();
        CloseAll();
        Settle();
    }
    // A callback dialog (a tool request denied without a reason) passes the empty text on.
    QStringList got;
    // This dialog hands its text and files to the given function instead of the AI service. The
    // other two arguments are its caption and the placeholder of the text field.
    QPointer<TfmAIPrompt> custom = ShowCustomPromptDialog(
        [&got](const QString& Text, const QStringList& Files) {
            got << QStringLiteral("[%1] %2").arg(Text, Files.join(u','));
        },
        QStringLiteral("Deny"), QStringLiteral("Why not?"));
    ASSERT_FALSE(custom.isNull());
    EXPECT_EQ(custom->windowTitle(), QStringLiteral("Deny"));
    // No title bar inside the main window: the caption heads the box.
    auto* caption = custom->findChild<QLabel*>(QStringLiteral("lbCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Deny"));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(custom->edQuery->placeholderText(), QStringLiteral("Why not?"));
    // The mode buttons make no sense for a callback and are hidden, though the follow-up one is
    // the checked mode underneath.
    EXPECT_FALSE(custom->SideToolbar->isVisible());
    EXPECT_TRUE(custom->tbFollowup->isChecked());
    QTest::keyClick(custom->edQuery, Qt::Key_Return);
    // The callback writes "[text] files", so an empty text and no files give "[] ", with the space
    // that stands before the missing file names.
    EXPECT_EQ(got, QStringList({"[] "}));
    // The dialog is destroyed from the event loop and not during the key press, so events must run
    // before the guarded pointer turns null.
    RunEventsFor(20);
    EXPECT_TRUE(custom.isNull()) << "a callback dialog frees itself";
    EXPECT_EQ(PromptCount(), 0);
    // An empty text is no recent prompt.
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    EXPECT_TRUE(recent.empty());
}

TEST_F(AIPromptTest, AFailedWriteOfTheRecentPromptsIsReportedAndThePromptStillSent) {
    // The file is a link into a folder that does not exist: it reads as empty, writing fails.
    const QString missing = Box.Path(QStringLiteral("gone/savedaiprompts.ini"));
    // The link itself can be created although its target is missing. Reading through it finds no
    // file, and writing fails because the target's folder isn't there.
    ASSERT_TRUE(QFile::link(missing, SavedPromptsFileName()));
    // Removing acts on the link and not on its target. The guard also covers an ASSERT that ends
    // the test early.
    const auto unlink = qScopeGuard([] { QFile::remove(SavedPromptsFileName()); });
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    Service->AnswerPrompt(Answer());
    QTest::keyClicks(dialog->edQuery, QStringLiteral("Still ask this"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    // One failed write gives one message, an error that names the file. The request must go out in
    // spite of it, so the next checks look at the body sent.
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("error: "))) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("savedaiprompts.ini")))
        << Messages[0].toStdString();
    const QString body = PromptBody();
    EXPECT_TRUE(body.contains(JsonQuoted(QStringLiteral("Still ask this")))) << body.toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(WaitIdle());
    // The save must not have created the missing folder and file on its own.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(AIPromptTest, ModifyNeedsASelectionAndWriteAndFollowupReachTheirRequests) {
    // Modify is opened with a selection, which is then taken away, so the check has to be made
    // again when the prompt is submitted.
    OpenEditor(true);
    TfmAIPrompt* dialog = Open(2);
    ASSERT_NE(dialog, nullptr);
    // The selection went away while the dialog was open.
    GetActiveEditor()->SetSelection(QRect(QPoint(0, 1), QPoint(0, 1)), slStream);
    QTest::keyClicks(dialog->edQuery, QStringLiteral("Rename it"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    EXPECT_EQ(Messages, QStringList({"info: Please select some text first."}));
    // A refused prompt leaves the dialog open with its text, so the person can select code and
    // press Enter again. Neither the prompt nor its analysis may have been sent.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("Rename it"));
    EXPECT_EQ(PromptCount(), 0);
    EXPECT_EQ(PromptCount(QStringLiteral("ai-meta-analysis")), 0);
    dialog->reject();
    // Follow-up continues the conversation and goes without the analysis.
    TAIMessage question;
    question.role = QStringLiteral("user");
    question.content = QStringLiteral("Earlier");
    // The follow-up mode is offered when there is a conversation to continue, so one question is
    // put there first.
    SetConversation({question});
    dialog = Open(100);
    EXPECT_TRUE(dialog->tbFollowup->isVisible());
    Service->AnswerPrompt(Answer());
    QTest::keyClicks(dialog->edQuery, QStringLiteral("And then?"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    const QString body = PromptBody();
    // A follow-up goes out under the action "custom". The body holds the earlier question as well
    // as the new one, so the service sees the conversation.
    EXPECT_EQ(BodyAction(body), QStringLiteral("\"custom\""));
    EXPECT_TRUE(body.contains(JsonQuoted(QStringLiteral("Earlier")))) << body.toStdString();
    EXPECT_TRUE(body.contains(JsonQuoted(QStringLiteral("And then?")))) << body.toStdString();
    EXPECT_TRUE(WaitIdle());
}

// ---- recent and saved prompts ------------------------------------------------------------------

TEST_F(AIPromptTest, RecentPromptNames) {
    // Line breaks and tabs are removed outright, without a space in their place. What is left
    // stays whole up to 20 characters; a longer text is cut to 17 and gets three dots. The last
    // case is cut after the breaks are gone: "onetwothreefour five six" has 24 characters and
    // becomes "onetwothreefour f...".
    const struct {
        const char* Prompt;
        const char* Name;
    } cases[] = {
        {"Short", "Short"},
        {"exactly twenty chars", "exactly twenty chars"},
        {"a prompt of 25 characters", "a prompt of 25 ch..."},
        {"line\r\nbreaks\tand tabs", "linebreaksand tabs"},
        {"one\r\ntwo\r\nthree\r\nfour five six", "onetwothreefour f..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentPromptName(QString::fromUtf8(c.Prompt)), QString::fromUtf8(c.Name))
            << c.Prompt;
}

TEST_F(AIPromptTest, TheRecentListMovesRepeatsUpAndKeepsTen) {
    // Submitted through callback dialogs: the same recording as the shared dialog's.
    const auto submit = [](const QString& Text) {
        // A dialog with a callback that does nothing records its text as recent without a request
        // to the service, so many prompts can be entered quickly.
        TfmAIPrompt* d =
            ShowCustomPromptDialog([](const QString&, const QStringList&) {}, QString(), QString());
        ASSERT_NE(d, nullptr);
        d->edQuery->setPlainText(Text);
        QTest::keyClick(d->edQuery, Qt::Key_Return);
    };
    for (int i = 1; i <= 3; ++i)
        submit(QStringLiteral("prompt %1").arg(i));
    // Reads the file again on every call, so the checks see what was stored and not a list in
    // memory.
    const auto prompts = [] {
        TSavedPromptArr saved, recent;
        LoadPromptFile(saved, recent);
        QStringList out;
        for (const TSavedPrompt& p : recent)
            out << p.Prompt;
        return out;
    };
    EXPECT_EQ(prompts(), QStringList({"prompt 3", "prompt 2", "prompt 1"}));
    submit(QStringLiteral("prompt 1"));
    // A repeated prompt moves to the top instead of appearing twice.
    EXPECT_EQ(prompts(), QStringList({"prompt 1", "prompt 3", "prompt 2"}));
    for (int i = 4; i <= 11; ++i)
        submit(QStringLiteral("prompt %1").arg(i));
    const QStringList ten = prompts();
    // The list was 1, 3, 2 before prompts 4 to 11 came in. That makes eleven, so the last one,
    // prompt 2, drops out, and the order is now 11 down to 4, then 1, then 3.
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.first(), QStringLiteral("prompt 11"));
    EXPECT_EQ(ten.last(), QStringLiteral("prompt 3")) << "prompt 2, the oldest, dropped out";
    EXPECT_FALSE(ten.contains(QStringLiteral("prompt 2")));
    // Checked in the file itself, since a section left over there might not show in the loaded
    // list.
    EXPECT_FALSE(FileText().contains(QStringLiteral("[Recent 11]")));
    // The menu lists them after the fixed items, newest first, and a click fills the memo.
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    const QList<QAction*> items = dialog->PromptMenuItems();
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items[0]->text(), QStringLiteral("prompt 11"));
    // Item 9 is the tenth and oldest, prompt 3. Choosing it fills the field, which also enables
    // the submit button.
    items[9]->trigger();
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("prompt 3"));
    EXPECT_TRUE(dialog->btnSubmit->isEnabled());
}

TEST_F(AIPromptTest, SavedPromptsSurviveTheFileAndTheSavedPromptsDialog) {
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    // The texts hold the characters that could break a file of key=value lines: an equals sign, a
    // backslash, line feeds and a tab. The last one adds a letter outside ASCII and an ampersand.
    const QStringList texts{QStringLiteral("key=value and a\\path"),
                            QStringLiteral("first line\nsecond line\n\tindented"),
                            QStringLiteral("lone\nfeed, ümlaut & more")};
    QStringList names{QStringLiteral("Equals"), QStringLiteral("Lines"), QStringLiteral("A & B")};
    QStringList offered;
    // Takes the place of the box that asks for a name. Value comes in with the suggestion and goes
    // out with the name chosen; returning true means it was confirmed.
    dialog->OnInputQuery = [&](const QString& Caption, const QString& Prompt, QString& Value) {
        EXPECT_EQ(Caption, QStringLiteral("Saved Prompt"));
        EXPECT_EQ(Prompt, QStringLiteral("Name the Saved Prompt:"));
        offered << Value;
        Value = names.takeFirst();
        return true;
    };
    for (const QString& t : texts) {
        // The spaces around the text must not be stored; both the suggested name and the saved
        // prompt are trimmed.
        dialog->edQuery->setPlainText(QStringLiteral("  ") + t + QStringLiteral("  "));
        dialog->miSavePrompt->trigger();
    }
    // The trimmed text is offered as the name.
    EXPECT_EQ(offered, QStringList({texts[0], texts[1].trimmed(), texts[2]}));
    const QString file = FileText();
    // In the file "\e" stands for an equals sign, "\\" for a backslash, "\l" for a lone line feed
    // and "\t" for a tab. So "key=value" is stored as "key\evalue", and a prompt takes one line
    // whatever it contains.
    EXPECT_TRUE(file.contains(QStringLiteral("PromptEnc=key\\evalue and a\\\\path")))
        << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("PromptEnc=first line\\lsecond line\\l\\tindented")))
        << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("ümlaut"))) << "UTF-8: " << file.toStdString();
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].Prompt, texts[0]);
    EXPECT_EQ(saved[1].Prompt, texts[1].trimmed());
    EXPECT_EQ(saved[2].Prompt, texts[2]);
    // The menu: saved prompts by name ("&" doubled), a click fills the memo.
    const QList<QAction*> items = dialog->PromptMenuItems();
    ASSERT_EQ(items.size(), 3);
    // A single ampersand in a menu text marks the shortcut letter and would not be shown, so it is
    // doubled.
    EXPECT_EQ(items[2]->text(), QStringLiteral("A && B"));
    items[1]->trigger();
    EXPECT_EQ(dialog->edQuery->toPlainText(), texts[1].trimmed());

    // Deleting the middle one rewrites sections 1 and 2 and erases 3.
    dialog->OnEditSavedPrompts = [](TfmSavedPrompts& D) {
        // The function works on the real dialog's list and buttons in place of the person. No row
        // is selected at first, so Delete is off until one is chosen.
        ASSERT_EQ(D.List->count(), 3);
        EXPECT_FALSE(D.btnDelete->isEnabled());
        D.List->setCurrentRow(1);
        EXPECT_TRUE(D.btnDelete->isEnabled());
        // The middle row can move both ways. After the deletion the selected row is the last, and
        // Down is off.
        EXPECT_TRUE(D.btnUp->isEnabled());
        EXPECT_TRUE(D.btnDown->isEnabled());
        QTest::mouseClick(D.btnDelete, Qt::LeftButton);
        ASSERT_EQ(D.List->count(), 2);
        // The item that took its place is selected: the last one.
        EXPECT_EQ(D.List->currentRow(), 1);
        EXPECT_FALSE(D.btnDown->isEnabled());
        QTest::mouseClick(D.btnClose, Qt::LeftButton);
    };
    dialog->miEditSavedPrompts->trigger();
    LoadPromptFile(saved, recent);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Name, QStringLiteral("Equals"));
    EXPECT_EQ(saved[1].Name, QStringLiteral("A & B"));
    EXPECT_EQ(saved[1].Prompt, texts[2]);
    EXPECT_FALSE(FileText().contains(QStringLiteral("[Save 3]")));
    // The prompt menu must follow the change without the prompt dialog being opened again.
    EXPECT_EQ(dialog->PromptMenuItems().size(), 2);

    // Renaming, moving, and deleting the first: the new first one is selected.
    dialog->OnEditSavedPrompts = [](TfmSavedPrompts& D) {
        // The name box is offered the current name, so "A & B" becomes "Renamed A & B".
        D.OnInputQuery = [](const QString&, const QString&, QString& Value) {
            Value = QStringLiteral("Renamed ") + Value;
            return true;
        };
        D.List->setCurrentRow(1);
        QTest::mouseClick(D.btnRename, Qt::LeftButton);
        // Moving up takes the selection along: the renamed prompt goes from row 1 to row 0 and
        // stays selected. In this list the ampersand is shown single, not doubled as in the menu.
        QTest::mouseClick(D.btnUp, Qt::LeftButton);
        EXPECT_EQ(D.List->currentRow(), 0);
        EXPECT_EQ(D.List->item(0)->text(), QStringLiteral("Renamed A & B"));
        D.List->setCurrentRow(0);
        QTest::mouseClick(D.btnDelete, Qt::LeftButton);
        EXPECT_EQ(D.List->currentRow(), 0);
        EXPECT_EQ(D.List->item(0)->text(), QStringLiteral("Equals"));
    };
    dialog->miEditSavedPrompts->trigger();
    LoadPromptFile(saved, recent);
    // This time the function returns without pressing Close, and the changes are stored all the
    // same. The renamed prompt was deleted, so "Equals" with its text is the one left.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Prompt, texts[0]);
}

TEST_F(AIPromptTest, EveryLineBreakAndEscapeCharacterSurvivesTheFile) {
    // Besides the three kinds of line break, the set has text that looks like an escape, "\n" as a
    // backslash and a letter, and a backslash at the very end. Both go wrong if backslashes aren't
    // escaped themselves. An empty prompt has to survive as an entry too.
    const TSavedPromptArr prompts{
        {QStringLiteral("a=b"), QStringLiteral("x = 1; y == 2")},
        {QStringLiteral("crlf"), QStringLiteral("one\r\ntwo\r\n")},
        {QStringLiteral("lf"), QStringLiteral("one\ntwo")},
        {QStringLiteral("cr"), QStringLiteral("one\rtwo")},
        {QStringLiteral("escapes"), QStringLiteral("\\n is not a break, \\e no equals\t\\")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("\u65e5\u672c"), QStringLiteral("\u00e9t\u00e9 \U0001F600")},
    };
    WriteSavedPromptFile(prompts);
    // Saved and recent prompts share one file but are written by separate calls. This one comes
    // second and must leave the saved sections as they are.
    WriteRecentPromptFile({{QStringLiteral("r"), QStringLiteral("recent\r\nline")}});
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    ASSERT_EQ(saved.size(), prompts.size());
    for (size_t i = 0; i < prompts.size(); ++i) {
        EXPECT_EQ(saved[i].Name, prompts[i].Name) << i;
        EXPECT_EQ(saved[i].Prompt, prompts[i].Prompt) << i;
    }
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].Prompt, QStringLiteral("recent\r\nline"));
    // One line per value, UTF-8 without a byte-order mark.
    QFile f(SavedPromptsFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The bytes are compared directly, because reading the file as text would hide a wrong
    // encoding.
    EXPECT_TRUE(bytes.contains("PromptEnc=\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"));
    // A CRLF pair is stored as the two characters "\n", while a lone line feed is "\l". With two
    // different codes both kinds come back as they were.
    EXPECT_TRUE(bytes.contains("PromptEnc=one\\ntwo\\n"));
    // Saving fewer rewrites the first sections and erases the rest; the recent ones stay.
    WriteSavedPromptFile({prompts[3]});
    // One prompt now replaces seven. The loaded list and the file text are both checked, because a
    // leftover section could come back as a prompt later.
    LoadPromptFile(saved, recent);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Prompt, prompts[3].Prompt);
    EXPECT_EQ(recent.size(), 1u);
    EXPECT_FALSE(FileText().contains(QStringLiteral("[Save 2]")));
}

TEST_F(AIPromptTest, MissingNamesAndTextsReadAsUntitledAndEmpty) {
    QFile f(SavedPromptsFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written by hand to get sections the program's own writing would not leave: one without a
    // name, one without a text, and a gap where [Save 3] should be.
    f.write("[Save 1]\nPromptEnc=only text\n\n[Save 2]\nName=No text\n\n"
            "[Save 4]\nName=After a gap\n\n[Recent 1]\nName=r\nPromptEnc=a\\eb\n");
    // Closing flushes the text to the disk before LoadPromptFile opens the file by itself.
    f.close();
    TSavedPromptArr saved, recent;
    LoadPromptFile(saved, recent);
    // Reading stops at the first missing number, so [Save 4] behind the gap is not loaded.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Name, QStringLiteral("Untitled"));
    EXPECT_EQ(saved[0].Prompt, QStringLiteral("only text"));
    EXPECT_EQ(saved[1].Name, QStringLiteral("No text"));
    EXPECT_TRUE(saved[1].Prompt.isEmpty());
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].Prompt, QStringLiteral("a=b"));
}

// ---- attachments -------------------------------------------------------------------------------

TEST_F(AIPromptTest, APastedImageIsSavedAsTheNextFreePngAndAttached) {
    // The temporary folder follows this variable. It is pointed into the test's own folder so that
    // the numbering of pasted images starts from a known state.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = Box.Path(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The environment belongs to the whole process, so it is put back however the test ends. A
    // variable that was not set before is removed rather than set to an empty value.
    const auto restore = qScopeGuard([&] {
        if (oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        QApplication::clipboard()->clear();
    });
    const QString temp = GetTempDir();
    // Checked before anything is written there, as otherwise the file below would land in the
    // person's real temporary folder.
    ASSERT_TRUE(temp.startsWith(runtime)) << temp.toStdString();
    // Takes the first name, so the pasted image has to go to ai_paste_2.png. Its five bytes are
    // compared at the end to show that it wasn't overwritten.
    WriteFile(temp + QStringLiteral("ai_paste_1.png"), "taken");

    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    // Text on the clipboard is pasted as text.
    QApplication::clipboard()->setText(QStringLiteral("pasted words"));
    QTest::keyClick(dialog->edQuery, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("pasted words"));

    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    QStringList offeredChecked;
    // Replaces the file picker's own run. It notes the additional files offered and whether they
    // are checked, skips nodes without a file name, and returns true as if the person had
    // accepted.
    dialog->OnRunAddFiles = [&](TfmAIAddFile& Picker) {
        for (int i = 0; i < Picker.NodeCount(); ++i)
            if (Picker.Node(i).CategoryType == fcAdditional && !Picker.Node(i).FullName.isEmpty())
                offeredChecked << Picker.Node(i).FullName + (Picker.Node(i).Checked
                                                                 ? QStringLiteral(" checked")
                                                                 : QString());
        return true;
    };
    QTest::keyClick(dialog->edQuery, Qt::Key_V, Qt::ControlModifier);
    const QString second = temp + QStringLiteral("ai_paste_2.png");
    EXPECT_EQ(offeredChecked, QStringList({second + QStringLiteral(" checked")}));
    EXPECT_EQ(dialog->edQuery->toPlainText(), QStringLiteral("pasted words")) << "no text pasted";
    EXPECT_EQ(dialog->FilesToSend, QStringList({second}));
    EXPECT_EQ(dialog->lbFilesAdded->text(), QStringLiteral("1 file"));
    EXPECT_FALSE(dialog->lbFilesAdded->isHidden());
    QImage read(second);
    // Reading the file back as an image proves that a valid picture was written; 8 by 6 is the
    // size of the one on the clipboard.
    EXPECT_EQ(read.size(), QSize(8, 6));
    EXPECT_EQ(QFile(temp + QStringLiteral("ai_paste_1.png")).size(), 5) << "left as it was";
    // The image is a temporary file, so the main window is told to delete it.
    EXPECT_TRUE(Window->TempFilesToDelete.contains(second));
    Window->TempFilesToDelete.removeAll(second);

    // The attachment goes with the prompt and is remembered as recently sent.
    Service->AnswerPrompt(Answer());
    QTest::keyClicks(dialog->edQuery, QStringLiteral(" about the picture"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return);
    EXPECT_FALSE(PromptBody().isEmpty());
    // Files sent with a prompt are remembered, so that the picker can offer them again.
    EXPECT_TRUE(TfmAIAddFile::RecentlySentFiles().contains(second));
    EXPECT_TRUE(WaitIdle());
}

TEST_F(AIPromptTest, DroppedFilesAreOfferedCheckedOnceTheDropHasEnded) {
    const QString a = File(QStringLiteral("a.php"));
    const QString b = File(QStringLiteral("b.css"), "body {}\n");
    TfmAIPrompt* dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    // Counts how often the picker is opened, which shows when it happens as well as that it
    // happens once.
    int runs = 0;
    dialog->OnRunAddFiles = [&](TfmAIAddFile& Picker) {
        ++runs;
        EXPECT_GE(Picker.FindNode(fcAdditional, a), 0);
        EXPECT_GE(Picker.FindNode(fcAdditional, b), 0);
        return true;
    };
    // The drop returns at once, and the picker opens later from the event loop. Opening it inside
    // the drop would hold up the program the files were dragged from.
    dialog->DropFiles({a, b});
    EXPECT_EQ(runs, 0) << "not inside the drop";
    EXPECT_TRUE(WaitUntil([&] { return runs == 1; }, 2000));
    // Both files are attached in the order in which they were dropped.
    EXPECT_EQ(dialog->FilesToSend, QStringList({a, b}));
    EXPECT_EQ(dialog->lbFilesAdded->text(), QStringLiteral("2 files"));
    EXPECT_FALSE(dialog->pnlOverlay->isVisible());
}

} // namespace aichatlogictest

namespace aichatlogictest {

// Fills the dialog with typical content, checks that nothing is cut off at its smallest size, and
// saves two pictures beside the test program for a person to look at. The pictures are not
// compared with anything; the test just needs them to be written.
TEST_F(AIPromptTest, TheDialogAsItIsDrawn) {
    OpenEditor(true);
    TAIMessage question;
    question.role = QStringLiteral("user");
    question.content = QStringLiteral("Earlier");
    SetConversation({question});
    WriteSavedPromptFile({{QStringLiteral("Review for security"), QStringLiteral("Review...")}});
    TfmAIPrompt* dialog = Open(1);
    ASSERT_NE(dialog, nullptr);
    // The list is set directly, past the picker that normally updates the label, so the label has
    // to be refreshed by hand.
    dialog->FilesToSend = {File(QStringLiteral("a.php")), File(QStringLiteral("b.php"))};
    dialog->UpdateFilesAddedLabel();
    QTest::keyClicks(dialog->edQuery, QStringLiteral("Write a function that validates"));
    QTest::keyClick(dialog->edQuery, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(dialog->edQuery, QStringLiteral("an e-mail address = RFC 5322"));
    QApplication::processEvents();
    EXPECT_EQ(dialog->lbFilesAdded->text(), QStringLiteral("2 files"));
    EXPECT_TRUE(dialog->tbWrite->isChecked());
    EXPECT_TRUE(dialog->tbFollowup->isVisible());
    // Nothing of the side toolbar or the bottom row is cut off at the smallest size.
    dialog->resize(dialog->minimumSize());
    // The layout takes effect when the resize has been processed; reading positions earlier could
    // give the old ones.
    QApplication::processEvents();
    EXPECT_GE(dialog->width(), dialog->btnSubmit->geometry().right());
    for (QAction* a : {dialog->tbAsk, dialog->tbWrite, dialog->tbModify, dialog->tbFollowup}) {
        // A toolbar that is too small moves buttons into an overflow menu and hides them, so
        // visibility is what tells whether one still fits.
        QWidget* button = dialog->SideToolbar->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " is in the overflow";
    }
    EXPECT_TRUE(dialog->grab().save(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/ai-prompt.png")));
    // The second picture shows the dialog wide and low, where the text field has to take up the
    // extra width.
    dialog->resize(700, 200);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/ai-prompt-wide.png")));
    dialog->reject();
}

} // namespace aichatlogictest
