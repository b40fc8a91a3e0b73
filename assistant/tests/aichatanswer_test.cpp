// The end of an AI chat request from scripted answers: code blocks put into the editor (at
// once, or through the code preview), errors and the compression button, tool calls after an
// abort, the long-conversation warnings, and compression (the summary, the essential files, the
// transcript it is made from).
#include "assistant/aicodepreview.h"
#include "assistant/tests/aichatlogictesting.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace aichatlogictest {

// An answer body whose last history message (the assistant's) holds Content.
QString AnswerWith(const QString& Content, const QString& Extra = QString()) {
    // The user question "q" comes first, so an answer always brings a history of two messages with
    // the assistant's last. Content is written both as the response and as that last message.
    TAIJson answer = TAIJson::object();
    answer["response"] = Content.toStdString();
    answer["history"] = TAIJson::array();
    answer["history"].push_back({{"role", "user"}, {"content", "q"}});
    answer["history"].push_back({{"role", "assistant"}, {"content", Content.toStdString()}});
    answer["remaining_credits"] = 9;
    QString text = AIJsonText(answer);
    // Extra is raw JSON members without a leading comma. It goes in just before the closing brace,
    // so "credits_spent":500 becomes one more member of the top object.
    if (!Extra.isEmpty())
        text.insert(text.size() - 1, u',' + Extra);
    return text;
}

// One answer text with the language and code expected from it. Both are empty when the text does
// not hold exactly one block that counts.
struct TBlockCase {
    const char* Name;
    QString Text;
    QString Language;
    QString Code;
};

// The table fixes three rules: inner line breaks are kept as they came while the last one before
// the fence is dropped, a second block voids the first, and "php" turns into "php-template" when
// the code carries its own <?php tag.
TEST(AIChatAnswerBlocks, OnlyASingleFencedBlockCounts) {
    const TBlockCase cases[] = {
        {"one block between text", QStringLiteral("Here:\n```js\nlet a = 1;\n```\nDone."),
         QStringLiteral("js"), QStringLiteral("let a = 1;")},
        {"CR LF lines", QStringLiteral("```css\r\na {}\r\nb {}\r\n```\r\n"), QStringLiteral("css"),
         QStringLiteral("a {}\r\nb {}")},
        {"two blocks", QStringLiteral("```js\na\n```\ntext\n```js\nb\n```"), QString(), QString()},
        {"php page", QStringLiteral("```php\n<?php echo 1; ?>\n```"),
         QStringLiteral("php-template"), QStringLiteral("<?php echo 1; ?>")},
        {"php code", QStringLiteral("```php\necho 1;\n```"), QStringLiteral("php"),
         QStringLiteral("echo 1;")},
        {"no language", QStringLiteral("```\nx\n```"), QString(), QStringLiteral("x")},
        {"no block", QStringLiteral("Just text."), QString(), QString()},
        {"fence not at a line start", QStringLiteral("see ```js\nx\n```"), QString(), QString()},
    };
    for (const TBlockCase& c : cases) {
        // Filled beforehand, so the cases that expect empty strings also show that
        // ExtractSingleCodeBlock clears both results when it finds nothing.
        QString language = QStringLiteral("stale"), code = QStringLiteral("stale");
        ExtractSingleCodeBlock(c.Text, language, code);
        EXPECT_EQ(language, c.Language) << c.Name;
        EXPECT_EQ(code, c.Code) << c.Name;
    }
}

// Adds an opened document with a selection to the chat fixture. The tests hand answers straight to
// HandleAIPromptResult, so most of them need no request on the wire.
class AIChatAnswerTest : public AIChatLogicTest {
protected:
    // A PHP document with "$a = 1;" selected on its second line.
    TEasyEdit* OpenWithSelection() {
        // The three lines are told apart by their text, so a replacement at the wrong place shows
        // in the comparison of the whole document.
        const QString path = File(QStringLiteral("code.php"), "<?php\n$a = 1;\n$b = 2;\n");
        EXPECT_TRUE(OpenFile(path, false));
        Settle();
        TEasyEdit* editor = GetActiveEditor();
        // Points are column and line, both from zero: (0, 1) to (7, 1) covers the seven characters
        // of "$a = 1;" without its line break. With no active editor null is returned, and the
        // caller's ASSERT_NE ends the test.
        if (editor)
            editor->SetSelection(QRect(QPoint(0, 1), QPoint(7, 1)), slStream);
        return editor;
    }
    // Joining the lines with a plain line feed makes the comparison independent of the document's
    // own line breaks. The break at the end of the file does not appear in the expected texts.
    static QString Text(TEasyEdit* Editor) { return Editor->Lines().ToStringList().join(u'\n'); }
};

// Action 1 inserts at once: the preview setting is on after ResetChat, yet the document has
// changed when the call returns and no hook closes a dialog.
TEST_F(AIChatAnswerTest, WriteInsertsTheOneBlock) {
    TEasyEdit* editor = OpenWithSelection();
    ASSERT_NE(editor, nullptr);
    // The handler gets only the action and the answer, so the editor that is to receive the code
    // must be remembered before the answer is handled.
    RememberAIRequestEditor(1, editor);
    HandleAIPromptResult(
        1, {200, AnswerWith(QStringLiteral("Here:\n```js\nlet x = 5;\n```\nDone."))}, false);
    // Only the line inside the fence replaces the selection; "Here:" and "Done." stay out of the
    // document.
    EXPECT_EQ(Text(editor), QStringLiteral("<?php\nlet x = 5;\n$b = 2;"));
    EXPECT_EQ(EditorFocus, 1);

    // Two blocks: nothing is inserted.
    editor->SetSelection(QRect(QPoint(0, 2), QPoint(7, 2)), slStream);
    // Remembered afresh for the second answer, so that a missing target cannot be the reason why
    // nothing is inserted.
    RememberAIRequestEditor(1, editor);
    HandleAIPromptResult(1, {200, AnswerWith(QStringLiteral("```js\na\n```\n```js\nb\n```"))},
                         false);
    EXPECT_EQ(Text(editor), QStringLiteral("<?php\nlet x = 5;\n$b = 2;"));
    // The credits come from remaining_credits in the answer body and are taken over even when no
    // code was inserted.
    EXPECT_EQ(AppSettings.AICreditsLeft, 9);
}

// Runs the same answer through the preview twice, first cancelled and then accepted, and then a
// further answer with the preview switched off.
TEST_F(AIChatAnswerTest, SimplifyGoesThroughThePreview) {
    TEasyEdit* editor = OpenWithSelection();
    ASSERT_NE(editor, nullptr);
    // The PromptDialogExists hook reports this value. With it set, a cancelled preview brings the
    // prompt dialog back, which the fixture counts in DialogShownAgain.
    DialogExists = true;
    QStringList seen;
    // The hook below captures this by reference, so changing it later decides how the next preview
    // closes.
    int closeWith = TfmAICodePreview::mrCancel;
    OnAnswerPreviewShown = [&](TfmAICodePreview* Dialog) {
        // The hook may also be called with a null dialog; such a call is not counted in seen.
        if (!Dialog)
            return;
        seen << Dialog->PreviewCodeLangName();
        QPointer<TfmAICodePreview> dialog(Dialog);
        // The closing is left to the event loop, so it happens after this hook has returned. The
        // dialog is the timer's context and is also held by a QPointer, so nothing is called on a
        // dialog that is already gone.
        QTimer::singleShot(0, Dialog, [dialog, &closeWith] {
            if (dialog)
                dialog->done(closeWith);
        });
    };
    // The code has its own <?php tag, which is why the preview is expected to name the language
    // "php-template".
    const QString answer = AnswerWith(QStringLiteral("```php\n<?php $a = 2; ?>\n```"));
    // Cancelled: nothing changes and the prompt dialog comes back.
    RememberAIRequestEditor(5, editor);
    HandleAIPromptResult(5, {200, answer}, true);
    EXPECT_EQ(seen, QStringList({"php-template"}));
    // The cancelled preview leaves the selection alone too, and the second pass relies on that: it
    // replaces the same "$a = 1;" without selecting again.
    EXPECT_EQ(Text(editor), QStringLiteral("<?php\n$a = 1;\n$b = 2;"));
    EXPECT_EQ(DialogShownAgain, 1);
    // OK: the proposal replaces the selection.
    closeWith = TfmAICodePreview::mrOK;
    RememberAIRequestEditor(5, editor);
    HandleAIPromptResult(5, {200, answer}, true);
    // One preview for each of the two answers.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(Text(editor), QStringLiteral("<?php\n<?php $a = 2; ?>\n$b = 2;"));
    // With the preview off, no dialog is shown.
    AppSettings.AIShowPreview = false;
    // Selects "$b = 2;" on the third line, which the earlier replacement of one line by one line
    // has not moved.
    editor->SetSelection(QRect(QPoint(0, 2), QPoint(7, 2)), slStream);
    RememberAIRequestEditor(6, editor);
    HandleAIPromptResult(6, {200, AnswerWith(QStringLiteral("```php\n// two\n$b = 2;\n```"))},
                         false);
    // Still two, so the third answer went into the document without a preview.
    EXPECT_EQ(seen.size(), 2);
    // A block of two lines replaces the one selected line, and the document grows from three lines
    // to four.
    EXPECT_EQ(Text(editor), QStringLiteral("<?php\n<?php $a = 2; ?>\n// two\n$b = 2;"));
}

// The target is the remembered editor, not the active one. When the two differ at the time of the
// answer, neither document changes and one error is shown.
TEST_F(AIChatAnswerTest, AnAnswerGoesOnlyToTheDocumentItWasAskedFor) {
    TEasyEdit* first = OpenWithSelection();
    ASSERT_NE(first, nullptr);
    RememberAIRequestEditor(2, first);
    // The person switched to another document while waiting.
    const QString other = File(QStringLiteral("other.php"), "<?php\n$z = 0;\n");
    ASSERT_TRUE(OpenFile(other, false));
    Settle();
    TEasyEdit* second = GetActiveEditor();
    // Guards the premise: if the second file had not become the active document, the checks below
    // would prove nothing.
    ASSERT_NE(second, first);
    // Without the preview the code would go straight into a document, so the unchanged texts below
    // are the handler's own decision and not that of a dialog.
    AppSettings.AIShowPreview = false;
    HandleAIPromptResult(2, {200, AnswerWith(QStringLiteral("```php\n$y = 1;\n```"))}, false);
    EXPECT_EQ(Text(second), QStringLiteral("<?php\n$z = 0;"));
    EXPECT_EQ(Text(first), QStringLiteral("<?php\n$a = 1;\n$b = 2;"));
    EXPECT_EQ(View.Only(QStringLiteral("error: ")).size(), 1);
}

// An HTTP status and body, with the full list of view events expected from them. Code -1 stands
// for a request that was cancelled and so has no status.
struct TErrorCase {
    const char* Name;
    int Code;
    QString Body;
    QStringList Events;
};

// Covers answers that fail by status, by an is_error body and by a body that cannot be used
// although the status is 200.
TEST_F(AIChatAnswerTest, ErrorsAreShown) {
    // The words "too long" bring the compression button whatever the status or letter case: both
    // the 429 and the 200 case get it. A body that is not JSON is quoted after the status, and an
    // empty one leaves out the colon and the quote. A missing key is named in a second error line.
    const TErrorCase cases[] = {
        {"cancelled", -1, QString(), {"error: Request cancelled."}},
        {"too long",
         429,
         QStringLiteral("{\"is_error\":true,\"error\":\"The Conversation Is Too Long\"}"),
         {"error+compress: Request error. The Conversation Is Too Long. Summarize & Continue makes "
          "the conversation short enough, or choose a model that takes more on the AI page of "
          "Preferences."}},
        {"has become too long in a 200",
         200,
         QStringLiteral("{\"is_error\":true,\"error\":\"Your conversation has become too long.\"}"),
         {"error+compress: Request error. Your conversation has become too long. Summarize & "
          "Continue makes the conversation short enough, or choose a model that takes more on the "
          "AI page of Preferences."}},
        {"server failure",
         500,
         QStringLiteral("Internal failure"),
         {"error: Request error. The AI server answered 500 (Internal Server Error): Internal "
          "failure. Check the address, the key and the model on the AI page of Preferences."}},
        {"error without text",
         500,
         QString(),
         {"error: Request error. The AI server answered 500 (Internal Server Error). Check the "
          "address, the key and the model on the AI page of Preferences."}},
        {"not JSON", 200, QStringLiteral("<html>busy</html>"), {"error: Server response error."}},
        {"missing history",
         200,
         QStringLiteral("{\"response\":\"x\",\"remaining_credits\":1}"),
         {"error: Server response error.", "error: Missing key: history"}},
        {"missing credits",
         200,
         QStringLiteral("{\"response\":\"x\",\"history\":[]}"),
         {"error: Server response error.", "error: Missing key: remaining_credits"}},
    };
    for (const TErrorCase& c : cases) {
        // The whole event list is compared, so the lines of the previous case have to go first.
        View.Events.clear();
        HandleAIPromptResult(0, {c.Code, c.Body}, false);
        EXPECT_EQ(View.Events, c.Events) << c.Name;
    }
    // A missing key changes nothing of the conversation.
    EXPECT_TRUE(AIConversation.empty());
}

TEST_F(AIChatAnswerTest, AServerErrorThroughTheStandIn) {
    Service->AnswerPrompt(FailedAnswer(500, "{\"is_error\":true,\"error\":\"Quota\"}"));
    Ask(QStringLiteral("Hi"));
    ASSERT_TRUE(WaitUntil([this] { return !View.Only(QStringLiteral("error")).isEmpty(); }));
    // The error text in the body takes the place of the wording with the status: "Quota" is shown
    // and 500 is not. The prefix "error" also covers "error+compress", so an unexpected
    // compression button would fail here.
    EXPECT_EQ(View.Only(QStringLiteral("error")),
              QStringList({"error: Request error. Quota. Check the address, the key and the model "
                           "on the AI page of Preferences."}));
}

// Handles one and the same answer twice, with only RoundCancelledByUser differing, so the flag
// alone accounts for the dropped tool request.
TEST_F(AIChatAnswerTest, ToolCallsAfterAnAbortAreDropped) {
    // tool_use is a JSON string that itself holds a JSON array, hence the two levels of escaping;
    // meta is a plain object.
    const QString answer = AnswerWith(QStringLiteral("Looking."),
                                      QStringLiteral("\"tool_use\":\"[{\\\"id\\\":\\\"c1\\\"}]\","
                                                     "\"thought\":\"Plan\",\"meta\":{\"m\":1}"));
    RoundCancelledByUser = true;
    HandleAIPromptResult(0, {200, answer}, false);
    EXPECT_TRUE(View.Only(QStringLiteral("tools request")).isEmpty());
    RoundCancelledByUser = false;
    View.Events.clear();
    HandleAIPromptResult(0, {200, answer}, false);
    // The thought comes before the response in one segment, and the tool request follows in a
    // segment of its own.
    EXPECT_EQ(View.Events,
              QStringList({"segment: assistant_response", "thought: Plan", "response: Looking.",
                           "segment end", "segment: tool_interaction",
                           "tools request: [{\"id\":\"c1\"}]", "segment end"}));
    // Two answers have been handled but there are still two messages: the history in an answer
    // replaces the conversation and is not appended to it.
    ASSERT_EQ(AIConversation.size(), 2u);
    ASSERT_TRUE(AIConversation.back().meta);
    // The top-level meta of the answer ends up on the last message of the conversation.
    EXPECT_EQ(AIConversation.back().meta->dump(), "{\"m\":1}");
}

// Both reasons for a warning hold at once here, and exactly one line, the strong one, may appear.
TEST_F(AIChatAnswerTest, TheStrongWarningWinsOverTheMildOne) {
    // About a million characters: far beyond 200,000 tokens; and a costly last answer.
    const QString big(1000000, u'w');
    HandleAIPromptResult(0, {200, AnswerWith(big, QStringLiteral("\"credits_spent\":500"))}, false);
    // The 1 is the number of user messages, and the history made by AnswerWith holds one.
    EXPECT_EQ(View.Only(QStringLiteral("long warning")), QStringList({"long warning: 1 strong"}));
    EXPECT_EQ(CreditsSpent, 500);
    View.Events.clear();
    HandleAIPromptResult(0, {200, AnswerWith(QStringLiteral("short"))}, false);
    EXPECT_TRUE(View.Only(QStringLiteral("long warning")).isEmpty());
    // An answer without credits_spent sets the value back to 0, so the cost of the previous answer
    // does not linger and cause another warning.
    EXPECT_EQ(CreditsSpent, 0);
}

// ---- compression -----------------------------------------------------------------------------

struct TEssentialCase {
    // List is the text inside the attached_files element of a summary. Paths and Reasons run in
    // parallel, so entry n of one belongs to entry n of the other.
    const char* Name;
    QString List;
    QStringList Paths;
    QStringList Reasons;
};

// A name in the summary is accepted only if it leads to one of the files sent, and the result is
// the full path of that file, not the name as written.
TEST(AIChatCompression, EssentialFilesMustHaveBeenAttached) {
    const QStringList sent{"/srv/site/app/index.php", "/srv/site/css/site.css",
                           "/home/me/notes.txt"};
    // site.css is found by its bare name despite the line breaks around it. An empty or absent
    // purpose gives the reason "Previously attached file". index.php and app/index.php lead to the
    // same sent file, which therefore appears once.
    const TEssentialCase cases[] = {
        {"relative, bare and full names",
         QStringLiteral("<file relevance=\"essential\" purpose=\"Entry\">app/index.php</file>\n"
                        "<file relevance=\"essential\" purpose=\"\">\n site.css \n</file>\n"
                        "<file relevance=\"essential\" purpose=\"Notes\">/home/me/notes.txt"
                        "</file>"),
         {"/srv/site/app/index.php", "/srv/site/css/site.css", "/home/me/notes.txt"},
         {"Entry", "Previously attached file", "Notes"}},
        {"other relevances and files never attached",
         QStringLiteral("<file relevance=\"reference\" purpose=\"x\">app/index.php</file>"
                        "<file relevance=\"essential\" purpose=\"y\">lib/never.php</file>"),
         {},
         {}},
        {"an element that never closes ends the list",
         QStringLiteral("<file relevance=\"essential\" purpose=\"a\">app/index.php</file>"
                        "<file relevance=\"essential\" purpose=\"b\">css/site.css"),
         {"/srv/site/app/index.php"},
         {"a"}},
        {"the same file twice is kept once",
         QStringLiteral("<file relevance=\"essential\">index.php</file>"
                        "<file relevance=\"essential\">app/index.php</file>"),
         {"/srv/site/app/index.php"},
         {"Previously attached file"}},
    };
    for (const TEssentialCase& c : cases) {
        QStringList paths, reasons;
        // Each file adds one entry to both lists, which keeps them aligned for the two
        // comparisons.
        for (const TEssentialFile& f :
             ParseEssentialFiles(c.List, sent, QStringLiteral("/srv/site")))
            paths << f.Path, reasons << f.Reason;
        EXPECT_EQ(paths, c.Paths) << c.Name;
        EXPECT_EQ(reasons, c.Reasons) << c.Name;
    }
}

// The answer to action 103 replaces the conversation by its summary and narrows the sent files to
// those still essential.
TEST_F(AIChatAnswerTest, CompressionKeepsTheSummaryAndTheEssentialFiles) {
    SelectProject();
    const QString index = ProjectRoot + QStringLiteral("/index.php");
    const QString css = ProjectRoot + QStringLiteral("/css/site.css");
    AIFilesSent = QStringList{index, css};
    // The backslash in the purpose tests the escaping: it must come out doubled in the JSON of the
    // context request.
    const QString summary = QStringLiteral(
        "<analysis>a</analysis>\n1. Primary Request and Intent: shop\n<attached_files>\n"
        "<file relevance=\"essential\" purpose=\"Entry \\ point\">index.php</file>\n"
        "<file relevance=\"obsolete\" purpose=\"old\">css/site.css</file>\n</attached_files>\n"
        "<display_summary>We built the shop.</display_summary>");
    HandleAIPromptResult(103, {200, AnswerWith(summary)}, false);
    // css/site.css was sent as well but is marked obsolete, so it drops out.
    EXPECT_EQ(AIFilesSent, QStringList({index}));
    ASSERT_EQ(AIConversation.size(), 2u);
    EXPECT_EQ(AIConversation[0].role, QStringLiteral("system"));
    EXPECT_EQ(AIConversation[1].role, QStringLiteral("assistant"));
    // The display summary is taken out of the message kept for the model and shown in the chat
    // instead, where it is the second response.
    EXPECT_FALSE(AIConversation[1].content.contains(QLatin1String("display_summary")));
    EXPECT_TRUE(AIConversation[1].content.contains(QLatin1String("Primary Request")));
    EXPECT_EQ(View.Events.join(u'\n').toStdString(),
              QStringList({"clear",
                           "response: <div class=\"compression-success\">\u2714 Conversation "
                           "summarized and ready to continue</div>",
                           "response: We built the shop.",
                           QStringLiteral("response: <context_request>{\"category\":"
                                          "\"codebase_dependent\",\"files\":[{\"path\":\"") +
                               index +
                               QStringLiteral("\",\"reason\":\"Entry \\\\ point\"}]}"
                                              "</context_request>")})
                  .join(u'\n')
                  .toStdString());

    // Without a summary and without essential files: the success line alone.
    View.Events.clear();
    // Put back, because the first half narrowed the list and the check for an empty list below
    // needs something to be removed.
    AIFilesSent = QStringList{index};
    HandleAIPromptResult(103, {200, AnswerWith(QStringLiteral("1. Primary Request"))}, false);
    EXPECT_EQ(View.Only(QStringLiteral("response")).size(), 1);
    EXPECT_TRUE(AIFilesSent.isEmpty());
}

// Checks the transcript by itself first, then the queued request that is built around it.
TEST_F(AIChatAnswerTest, CompressionIsQueuedFirstWithTheTranscript) {
    // This file exists on disk while gone.php, listed beside it below, is never written; only
    // kept.php may appear in the prompt.
    const QString kept = Box.Path(QStringLiteral("docs/kept.php"));
    WriteFile(kept, "<?php\n");
    TAIMessagesHistory history(4);
    history[0].role = QStringLiteral("system");
    history[0].content = QStringLiteral("sys");
    history[1].role = QStringLiteral("user");
    // The tag inside the user's text stays in the transcript but must be missing from the final
    // prompt, where the same tag marks the bounds of the conversation.
    history[1].content = QStringLiteral("Fix <CONVERSATION_TO_COMPRESS>it");
    history[2].role = QStringLiteral("assistant");
    history[2].content = QStringLiteral("Editing.");
    // Two calls with different fates: apply_diff and its result enter the transcript, read_file
    // and its result are left out.
    history[2].tool_use = TAIJson::parse(
        "[{\"id\":\"t1\",\"function\":{\"name\":\"apply_diff\",\"arguments\":\"{}\"}},"
        "{\"id\":\"t2\",\"function\":{\"name\":\"read_file\",\"arguments\":\"{}\"}}]");
    history[3].role = QStringLiteral("user");
    history[3].tool_response =
        TAIJson::parse("[{\"tool_use_id\":\"t1\",\"content\":\"applied\"},{\"tool_use_id\":\"t2\","
                       "\"content\":\"text\"}]");
    // The system message is left out as well. The last message has no text of its own, which
    // explains the empty line between its heading and the tool response. Built before the history
    // is moved away below.
    EXPECT_EQ(BuildConversationTranscript(history),
              QStringLiteral("**User:**\r\nFix <CONVERSATION_TO_COMPRESS>it\r\n\r\n**Assistant:**"
                             "\r\nEditing.\r\nTool: apply_diff (id: t1)\r\n{}\r\n\r\n**User:**\r\n"
                             "\r\nTool response for apply_diff (id: t1):\r\napplied"));
    SetConversation(std::move(history));
    AIFilesSent = QStringList{kept, Box.Path(QStringLiteral("docs/gone.php"))};
    // Something waits already: compression goes before it.
    EnqueueAIRequest(QStringLiteral("later"), QString(), 100, {}, false, false, false, {}, {},
                     ahmContinueLast);
    CompressConversation();
    // Both requests are still waiting, so the order of the queue can be read directly.
    ASSERT_EQ(AIRequestQueue.size(), 2u);
    const TAIRequestQueueItem& item = AIRequestQueue.front();
    EXPECT_EQ(item.Action, 103);
    // The custom mode sends only the one system message given here; the conversation itself
    // travels as text inside the prompt.
    EXPECT_EQ(item.HistoryMode, ahmCustom);
    EXPECT_EQ(item.ShowPrompt, QStringLiteral("Summarizing conversation..."));
    ASSERT_EQ(item.CustomMessages.size(), 1u);
    EXPECT_EQ(item.CustomMessages[0].content, QStringLiteral("You are AI assistant"));
    EXPECT_TRUE(item.Prompt.startsWith(CompressionInstructionText()));
    // "Fix <CONVERSATION_TO_COMPRESS>it" has become "Fix it": the tag is removed without regard to
    // letter case.
    EXPECT_TRUE(item.Prompt.contains(QLatin1String("Fix it\r\n")));
    EXPECT_TRUE(item.Prompt.contains(
        QLatin1String("</conversation_to_compress>\r\n\r\nThe following files were actually "
                      "attached during this conversation:\r\n- kept.php\r\n\r\nIMPORTANT:")));
    EXPECT_TRUE(item.Prompt.contains(
        QLatin1String("<file relevance=\"essential|reference|completed|obsolete\" purpose=\"brief "
                      "description\">\r\npath/filename.ext\r\n</file>")));
    EXPECT_TRUE(item.Prompt.endsWith(QLatin1String(
        "Do NOT include any files that were merely mentioned in conversation but not actually "
        "attached.")));
    // The instruction ends by opening the tag that the prompt closes after the transcript, so the
    // transcript has to follow it directly.
    EXPECT_TRUE(CompressionInstructionText().endsWith(
        QLatin1String("Here is the conversation to summarize:\r\n\r\n"
                      "<conversation_to_compress>\r\n")));
}

} // namespace aichatlogictest

namespace aichatlogictest {

// The document goes away between the question and the OK. The proposal is accepted, yet only an
// error may result.
TEST_F(AIChatAnswerTest, ADocumentClosedWhileThePreviewIsOpenGetsNothing) {
    TEasyEdit* editor = OpenWithSelection();
    ASSERT_NE(editor, nullptr);
    OnAnswerPreviewShown = [this](TfmAICodePreview* Dialog) {
        if (!Dialog)
            return;
        QPointer<TfmAICodePreview> dialog(Dialog);
        QTimer::singleShot(0, Dialog, [this, dialog] {
            // Runs inside the preview's wait, so the remembered editor is closed while the handler
            // has not yet returned.
            CloseAll();
            Settle();
            // Closing the documents and settling may have taken the dialog along, so it is checked
            // again before OK is given.
            if (dialog)
                dialog->done(TfmAICodePreview::mrOK);
        });
    };
    RememberAIRequestEditor(2, editor);
    HandleAIPromptResult(2, {200, AnswerWith(QStringLiteral("```php\n$y = 1;\n```"))}, false);
    EXPECT_EQ(View.Only(QStringLiteral("error: ")),
              QStringList({"error: The code was not inserted: its document was closed."}));
}

// Goes through the meta analysis first and then the prompt; with ahmContinueLast the chat must not
// be cleared on the way.
TEST_F(AIChatAnswerTest, AContinuedConversationKeepsTheChatDuringTheMetaAnalysis) {
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT-4o");
    TAIMessagesHistory history(1);
    history[0].role = QStringLiteral("user");
    history[0].content = QStringLiteral("Earlier");
    SetConversation(std::move(history));
    // Both replies are set before the request starts, because the second request follows without
    // the test stepping in.
    Service->AnswerMetaAnalysis(TStandInReply::Json("{\"analysis\":\"\"}"));
    Service->AnswerPrompt(Answer());
    AIRequestWithMeta(QStringLiteral("More"), QStringLiteral("More"), 100, false, false, false, {},
                      {}, ahmContinueLast);
    // Waiting for the prompt request first matters: WaitIdle alone could succeed in a gap before
    // that request exists.
    ASSERT_FALSE(PromptBody().isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(View.Events.contains(QStringLiteral("clear")));
    // One question line only, so the two-step request does not show the question twice.
    EXPECT_EQ(View.Only(QStringLiteral("question")), QStringList({"question*: More"}));
    // The conversation went on from what it was.
    const TAIJson body = TAIJson::parse(PromptBody().toStdString());
    EXPECT_EQ(body["messages"][0]["content"], "Earlier");
}

} // namespace aichatlogictest
