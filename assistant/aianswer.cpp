/*
 * Turns the result of an AI request into chat text, a new conversation state and, for some
 * actions, code in the editor. A result enters at HandleAIPromptResult, which deals with
 * cancellation and errors and passes a JSON object on to HandleAIAnswer. That checks the required
 * keys before it changes any state, then replaces the conversation, shows the answer, hands on
 * tool calls, saves, and may insert code into the editor noted earlier by RememberAIRequestEditor.
 * Compression is a round trip of its own: CompressConversation sends a transcript under action
 * 103, and its answer replaces the conversation with a summary.
 */
#include "assistant/aianswer.h"

#include "assistant/aichathooks.h"
#include "assistant/aichatview.h"
#include "assistant/aicodepreview.h"
#include "assistant/aiengines.h"
#include "assistant/aierrors.h"
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "assistant/aisystemprompt.h"
#include "assistant/chathistory.h"
#include "commands/featureservices.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringprocs.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

Q_LOGGING_CATEGORY(lcAIAnswer, "corvel.ai.answer")

int CreditsSpent = 0;
// Called with the preview dialog just before it runs modally, and with null once it has returned,
// so a holder of the pointer can drop it before the dialog is destroyed.
std::function<void(TfmAICodePreview*)> OnAnswerPreviewShown;

// The file markers searched for in BuildConversationTranscript are written with this same line
// ending.
static const QString AnswerCrLf = QStringLiteral("\r\n");

namespace {

// The editor an editor action was asked for (Expected), gone once its window closed.
bool RequestEditorExpected = false;
// A QPointer turns null by itself when the editor is deleted, so null alone is ambiguous. With the
// flag set it means the editor is gone, with the flag clear it means that no particular editor was
// asked for.
QPointer<TCustomEasyEdit> RequestEditor;

// Without a chat panel the text is dropped silently, so callers need no check of their own.
void ChatError(const QString& Text) {
    if (AIChatPanel)
        AIChatPanel->AddAIChatError(Text);
}

// Does nothing for a request that did not come from the prompt dialog, or when that dialog no
// longer exists. The chat panel is shown first, the dialog after it.
void ReopenPromptDialog(bool FromDialog) {
    if (FromDialog && AIPromptDialogExists()) {
        ShowAIChatPanelIgnoringErrors(true);
        ShowAIPromptDialogAgain();
    }
}

// The focus moves to the editor only while the AI input still holds it; a user who has meanwhile
// gone elsewhere is left alone.
bool EditorWantsFocus() {
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    return form && form->NeedFocusToEditor() && AIInputHasFocus();
}

// An empty array counts as absent, so a message field that has a value holds at least one element.
std::optional<TAIJson> NonEmptyArray(const TAIJson& Object, const char* Key) {
    const auto it = Object.find(Key);
    if (it != Object.end() && it->is_array() && !it->empty())
        return *it;
    return std::nullopt;
}

// A missing key and a value of another type both give an empty string, so callers cannot tell the
// two apart.
QString StringOf(const TAIJson& Object, const char* Key) {
    const auto it = Object.find(Key);
    if (it != Object.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString();
}

// Reads one history entry without ever rejecting it: an entry that is not an object becomes an
// empty user message, so the history keeps one message for each array element.
TAIMessage ReadHistoryMessage(const TAIJson& Object) {
    TAIMessage m;
    if (!Object.is_object()) {
        m.role = QStringLiteral("user");
        return m;
    }
    // Only a missing role defaults to user; a role that is present but not a string is read as
    // empty.
    m.role = Object.contains("role") ? StringOf(Object, "role") : QStringLiteral("user");
    const auto content = Object.find("content");
    if (content != Object.end()) {
        // An array of content parts is kept as its JSON text, since the message holds a single
        // string. Content of another type, null included, leaves the string empty.
        if (content->is_string())
            m.content = QString::fromStdString(content->get<std::string>());
        else if (content->is_array())
            m.content = AIJsonText(*content);
    }
    m.thought = StringOf(Object, "thought");
    m.tool_use = NonEmptyArray(Object, "tool_use");
    m.tool_response = NonEmptyArray(Object, "tool_response");
    m.thinking_blocks = NonEmptyArray(Object, "thinking_blocks");
    if (const auto meta = Object.find("meta"); meta != Object.end() && meta->is_object())
        m.meta = *meta;
    // The flag is set only by a real boolean true; a number 1 or the string "true" leaves it
    // false.
    if (const auto cm = Object.find("client_meta"); cm != Object.end() && cm->is_object()) {
        m.client_meta = *cm;
        const auto flag = cm->find("is_file_content");
        m.is_file_content = flag != cm->end() && flag->is_boolean() && flag->get<bool>();
    }
    return m;
}

// The code goes into the editor the request was made for, replacing its selection.
void InsertIntoEditor(TCustomEasyEdit* Editor, const QString& Text) {
    // The editor may be null here; then nothing is inserted and the focus stays where it is.
    if (!Editor)
        return;
    Editor->SetSelText(Text);
    SetAIEditorFocus();
}

// Inserts the code directly for action 1 and when previews are switched off; otherwise the user
// has to accept the preview first. FromDialog matters only when the preview is rejected, because
// the prompt dialog then comes back.
void PutCodeIntoEditor(int Action, const QString& Language, const QString& Code, bool FromDialog) {
    QPointer<TCustomEasyEdit> editor = GetActiveEditor();
    // Refuses when the user has switched to another document or closed the original one. A closed
    // editor has left RequestEditor null, which differs from the active editor, so the code cannot
    // land in the wrong document.
    if (RequestEditorExpected && RequestEditor != editor) {
        ChatError(
            AIChatTr("The code was not inserted: the document it was asked for is no longer the "
                     "active one."));
        return;
    }
    // The dialog object is built even when its window will not open, because the inserted text is
    // what GetPreview returns after SetPreview.
    auto dialog = std::make_unique<TfmAICodePreview>(TLarkwell::MainForm());
    // Action 1 passes no language and never opens the window, whatever AIShowPreview says.
    if (Action == 1) {
        dialog->SetPreview(Code, QString(), false);
        InsertIntoEditor(editor, dialog->GetPreview());
        return;
    }
    dialog->SetPreview(Code, Language, false);
    SetFormPlacement(AIPreviewPlacement, dialog.get());
    if (!AppSettings.AIShowPreview) {
        InsertIntoEditor(editor, dialog->GetPreview());
        return;
    }
    // Has to come before exec, which returns only after the dialog has closed.
    if (OnAnswerPreviewShown)
        OnAnswerPreviewShown(dialog.get());
    const int result = dialog->exec();
    if (OnAnswerPreviewShown)
        OnAnswerPreviewShown(nullptr);
    if (result == TfmAICodePreview::mrOK) {
        // The document may have been closed while the preview was open.
        if (editor)
            InsertIntoEditor(editor, dialog->GetPreview());
        else
            ChatError(AIChatTr("The code was not inserted: its document was closed."));
    } else {
        ReopenPromptDialog(FromDialog);
    }
}

// The value of Attribute="..." inside Element; empty without one.
QString AttributeValue(const QString& Element, const QString& Attribute) {
    // For relevance="essential" the marker is relevance=" with 11 characters, so the value starts
    // 11 after the match and runs to the next quote. A value without its closing quote is treated
    // as a missing attribute.
    const QString marker = Attribute + QStringLiteral("=\"");
    const qsizetype start = Element.indexOf(marker);
    if (start < 0)
        return QString();
    const qsizetype from = start + marker.size();
    const qsizetype end = Element.indexOf(u'"', from);
    return end < 0 ? QString() : Element.mid(from, end - from);
}

// Starts the conversation anew from a compression answer. The essential files are worked out
// first, against the list of files sent so far; then the conversation becomes a system message
// plus the summary, and the panel gets the short user message and a request for the essential
// files.
void HandleCompressionResult(const QString& Response, const TAIMessagesHistory& History) {
    const QStringList sent = AIFilesSent;
    TProjectFolder project;
    // If the selected project cannot be loaded, its root folder is still needed to match file
    // names, so the current project root is used. With no project selected the record stays as
    // constructed.
    if (!AppSettings.SelectedProject.isEmpty() &&
        !RemoteSites().LoadProject(AppSettings.SelectedProject, project))
        project.RootFolder = CurrentProjectRoot();
    QString response = Response;
    std::vector<TEssentialFile> essential;
    // The file block is cut from this local copy of the answer only; the summary message below
    // takes its text from the history.
    if (response.contains(QLatin1String("<attached_files>"))) {
        const QString inner = ExtractBetween(QStringLiteral("<attached_files>"),
                                             QStringLiteral("</attached_files>"), response);
        const QString whole =
            QStringLiteral("<attached_files>") + inner + QStringLiteral("</attached_files>");
        // The block is searched for again in its rebuilt form. If the closing tag was missing from
        // the answer, the rebuilt text does not occur in it and nothing is removed.
        const qsizetype at = response.indexOf(whole);
        if (at >= 0)
            response.remove(at, whole.size());
        essential = ParseEssentialFiles(inner, sent, project.RootFolder);
    }

    if (AIChatPanel)
        AIChatPanel->ClearAIChat();
    // These two messages are the entire new conversation; the earlier messages are not carried
    // over, so what the summary omits is no longer part of it.
    TAIMessagesHistory conversation;
    TAIMessage system;
    system.role = QStringLiteral("system");
    system.content =
        BuildSystemPrompt(100, false, TPromptMetaAnalysisResult(), QString(), project, QString());
    conversation.push_back(std::move(system));
    TAIMessage summary;
    summary.role = QStringLiteral("assistant");
    // The last history entry is preferred; the plain response serves when the answer brought an
    // empty history.
    summary.content = History.empty() ? Response : History.back().content;

    QString shownSummary = ExtractBetween(QStringLiteral("<display_summary>"),
                                          QStringLiteral("</display_summary>"), response);
    // The short text for the user is taken out of the message and shown in the panel instead.
    if (!shownSummary.isEmpty()) {
        summary.content.remove(QStringLiteral("<display_summary>") + shownSummary +
                               QStringLiteral("</display_summary>"));
    } else {
        // The model's tags may arrive HTML-escaped, so the escaped form is tried when the plain
        // one gave nothing.
        shownSummary = ExtractBetween(QStringLiteral("&lt;display_summary&gt;"),
                                      QStringLiteral("&lt;/display_summary&gt;"), response);
        if (!shownSummary.isEmpty())
            summary.content.remove(QStringLiteral("&lt;display_summary&gt;") + shownSummary +
                                   QStringLiteral("&lt;/display_summary&gt;"));
    }
    conversation.push_back(std::move(summary));
    SetConversation(std::move(conversation));
    // The list now names only the files that are to come along. If five files were sent and two
    // are marked essential, it holds those two, spelled as they were before.
    AIFilesSent.clear();
    for (const TEssentialFile& file : essential)
        AIFilesSent << file.Path;

    ShowAIChatPanelIgnoringErrors(false);
    // By now the conversation and the file list are already replaced; a missing panel costs only
    // the display.
    if (!AIChatPanel)
        return;
    AIChatPanel->AddAIChatResponse(QStringLiteral("<div class=\"compression-success\">\u2714 ") +
                                   AIChatTr("Conversation summarized and ready to continue") +
                                   QStringLiteral("</div>"));
    if (!shownSummary.isEmpty())
        AIChatPanel->AddAIChatResponse(shownSummary);
    if (!essential.empty()) {
        // Written by the JSON writer, so that any character of a name or reason stays valid.
        TAIJson request = TAIJson::object();
        request["category"] = "codebase_dependent";
        TAIJson files = TAIJson::array();
        for (const TEssentialFile& file : essential) {
            TAIJson entry = TAIJson::object();
            entry["path"] = file.Path.toStdString();
            entry["reason"] = file.Reason.toStdString();
            files.push_back(std::move(entry));
        }
        request["files"] = std::move(files);
        // The request carries paths and reasons but no file content, and reaches the panel as one
        // more answer text.
        AIChatPanel->AddAIChatResponse(QStringLiteral("<context_request>") + AIJsonText(request) +
                                       QStringLiteral("</context_request>"));
    }
}

// Which tool calls the transcript shows.
bool IsFileEditTool(const QString& Name) {
    // The comparison is exact, including case. An empty name, as FunctionName returns for a
    // malformed call, does not pass.
    return Name == QLatin1String("apply_diff") || Name == QLatin1String("write_entire_file");
}

QString FunctionName(const TAIJson& Call) {
    const auto function = Call.find("function");
    if (function == Call.end() || !function->is_object())
        return QString();
    return StringOf(*function, "name");
}

} // namespace

// To be called before the answer is handled. The four actions are those for which HandleAIAnswer
// inserts code, and the two lists must stay equal: an action missing here would insert into
// whatever editor is active. A null Editor with one of these actions makes the later insertion
// refuse.
void RememberAIRequestEditor(int Action, TCustomEasyEdit* Editor) {
    RequestEditorExpected = Action == 1 || Action == 2 || Action == 5 || Action == 6;
    RequestEditor = RequestEditorExpected ? Editor : nullptr;
}

// Entry point for a finished request. The order of the tests matters: cancellation has no content
// to parse, the depth limit applies before the parsed value is used, and errors are settled before
// an object is taken as an answer.
void HandleAIPromptResult(int Action, const THttpRequestResult& Result, bool FromDialog) {
    // The code -1 stands for a request the user cancelled, which is reported without looking at
    // the content.
    if (Result.Code == -1) {
        ChatError(AIChatTr("Request cancelled."));
        if (FromDialog && AIPromptDialogExists()) {
            ShowAIChatPanelIgnoringErrors(true);
            ShowAIPromptDialogAgain();
        } else if (GetActiveEditor() && EditorWantsFocus()) {
            SetAIEditorFocus();
        }
        return;
    }
    // Bounded before anything walks it: a value nested past the limit is no answer.
    bool tooDeep = false;
    const TAIJson answer = ParseModelJson(Result.Content.toUtf8(), &tooDeep);
    // Excessive nesting is reported only for status 200. With another status the request has
    // failed anyway, and that failure is the more useful message.
    if (tooDeep && Result.Code == 200) {
        ChatError(AIChatTr("Server response error.") + u' ' +
                  AIChatTr("The answer is nested deeper than %1 levels and was refused.")
                      .arg(AIMaxJsonDepth));
        ReopenPromptDialog(FromDialog);
        return;
    }
    const bool isObject = answer.is_object();
    // An error can also come with status 200, so the body is looked at as well. The type is tested
    // before the value is read, and only a boolean true counts.
    const bool isError = isObject && answer.contains("is_error") &&
                         answer["is_error"].is_boolean() && answer["is_error"].get<bool>();
    if (Result.Code != 200 || isError) {
        // Null tells the error handler that the body was no JSON object and only the raw result
        // can be used.
        HandleAIErrorResponse(Result, isObject ? &answer : nullptr, FromDialog);
        return;
    }
    if (isObject) {
        HandleAIAnswer(Action, answer, FromDialog);
        return;
    }
    // Reached with status 200 and a body that is not an object, such as a bare array or text that
    // did not parse.
    ChatError(AIChatTr("Server response error."));
    ReopenPromptDialog(FromDialog);
}

void HandleAIErrorResponse(const THttpRequestResult& Result, const TAIJson* Answer,
                           bool FromDialog) {
    const TAIErrorText error = AIErrorText(Result, Answer);
    // When the conversation has outgrown the model's context, the error comes with a button for
    // compressing it. Without a panel the other branch runs, and ChatError then drops the text.
    if (error.ContextTooLong && AIChatPanel)
        AIChatPanel->AddAIChatErrorWithCompressionButton(error.Text);
    else
        ChatError(error.Text);
    ReopenPromptDialog(FromDialog);
}

// Returns false only when a required key is missing or of the wrong type; no conversation, credit
// or editor state has been changed at that point. A refused compression answer therefore leaves
// the old conversation whole.
bool HandleAIAnswer(int Action, const TAIJson& Answer, bool FromDialog) {
    // A wrong type is reported as a missing key too: a history that is an object instead of an
    // array gives "Missing key: history". The reads further down rely on these checks and do not
    // test the types again.
    for (const char* key : {"response", "history", "remaining_credits"}) {
        const auto it = Answer.find(key);
        const bool ok =
            it != Answer.end() && (std::string(key) == "response"  ? it->is_string()
                                   : std::string(key) == "history" ? it->is_array()
                                                                   : it->is_number_integer());
        if (!ok) {
            ChatError(AIChatTr("Server response error."));
            ChatError(AIChatTr("Missing key: %1").arg(QString::fromLatin1(key)));
            qCWarning(lcAIAnswer) << "Missing key:" << key;
            return false;
        }
    }
    const QString response = StringOf(Answer, "response");
    AppSettings.AICreditsLeft = Answer["remaining_credits"].get<int>();
    // The key is optional, so the value is reset first; otherwise the cost of the previous answer
    // would enter the long-conversation warning.
    CreditsSpent = 0;
    if (const auto it = Answer.find("credits_spent"); it != Answer.end() && it->is_number_integer())
        CreditsSpent = it->get<int>();
    const QString thought = StringOf(Answer, "thought");
    const QString toolUse = StringOf(Answer, "tool_use");

    TAIMessagesHistory history;
    for (const TAIJson& item : Answer["history"])
        history.push_back(ReadHistoryMessage(item));
    // Metadata of the whole answer belongs to its newest message and replaces what that message
    // brought itself.
    if (const auto meta = Answer.find("meta");
        meta != Answer.end() && meta->is_object() && !history.empty())
        history.back().meta = *meta;
    // Copied here because the history is moved away below, while the code insertion at the end
    // still needs its last message.
    const QString lastRole = history.empty() ? QString() : history.back().role;
    const QString lastContent = history.empty() ? QString() : history.back().content;

    // 103 is the action CompressConversation sends. Its history holds the summarizing exchange, so
    // it must not become the conversation as other histories do.
    if (Action == 103) {
        HandleCompressionResult(response, history);
    } else {
        // The history in the answer replaces the local conversation as a whole; nothing is
        // appended.
        SetConversation(std::move(history));
        if (AIChatPanel)
            AIChatPanel->BeginConversationSegment(QStringLiteral("assistant_response"));
        ShowAIChatPanelIgnoringErrors(false);
        if (AIChatPanel) {
            if (!thought.isEmpty())
                AIChatPanel->AddAIChatThought(thought);
            AIChatPanel->AddAIChatResponse(response);
            if (const auto usage = Answer.find("usage");
                usage != Answer.end() && usage->is_object()) {
                // A count that is absent or not an integer is passed as -1, which keeps it apart
                // from a real count of 0.
                auto tokens = [&](const char* Key) {
                    const auto it = usage->find(Key);
                    return it != usage->end() && it->is_number_integer() ? it->get<qint64>()
                                                                         : qint64(-1);
                };
                AIChatPanel->ShowUsage(tokens("prompt_tokens"), tokens("completion_tokens"));
            }
        }
        AIChatHistoryManager().SyncWithAPIMessageCount(int(AIConversation.size()),
                                                       int(AIFilesSent.size()));
        if (AIChatPanel)
            AIChatPanel->EndConversationSegment();
    }

    if (!toolUse.isEmpty()) {
        // After a cancelled round the answer is still shown and stored; only its tool calls are
        // not run.
        if (RoundCancelledByUser) {
            qCDebug(lcAIAnswer) << "Tool calls skipped: round was cancelled by user";
        } else if (AIChatPanel) {
            AIChatPanel->BeginConversationSegment(QStringLiteral("tool_interaction"));
            AIChatPanel->ProcessToolsRequest(toolUse);
            AIChatPanel->EndConversationSegment();
        }
    }

    // Reached by ordinary and compression answers alike, so a conversation shortened to its
    // summary is saved as well.
    SaveCurrentConversation();

    switch (LongConversationWarning(AppSettings.AIEngine, AIConversation, CreditsSpent)) {
    case TLongConversationWarning::Strong:
        if (AIChatPanel)
            AIChatPanel->ShowLongWarning(int(CountUserMessages(AIConversation)), true);
        break;
    case TLongConversationWarning::Mild:
        if (AIChatPanel)
            AIChatPanel->ShowLongWarning(int(CountUserMessages(AIConversation)), false);
        break;
    case TLongConversationWarning::NoWarning:
        break;
    }

    if (GetActiveEditor()) {
        if (Action == 1 || Action == 2 || Action == 5 || Action == 6) {
            // The code comes from the last history message, not from the response text, and only
            // if the assistant wrote that message. An empty history gives an empty role and
            // inserts nothing.
            if (lastRole == QLatin1String("assistant")) {
                QString language, code;
                ExtractSingleCodeBlock(lastContent, language, code);
                if (!code.isEmpty())
                    PutCodeIntoEditor(Action, language, code, FromDialog);
            }
        } else if (EditorWantsFocus()) {
            SetAIEditorFocus();
        }
    }
    // Cleared once the answer is done, so a later answer is not measured against this request's
    // editor.
    RequestEditorExpected = false;
    RequestEditor = nullptr;
    return true;
}

// Yields code only when the text holds exactly one fenced block. With none or several both outputs
// stay empty, since it would be unclear which block to insert; callers test Code.
void ExtractSingleCodeBlock(const QString& Text, QString& Language, QString& Code) {
    Language.clear();
    Code.clear();
    // The fences must start a line, and the lazy middle part stops at the first closing fence, so
    // two blocks are found as two and not as one long one. A fence line with sql, the line SELECT
    // 1 and a closing fence give the language "sql" and the code "SELECT 1" without its last line
    // break.
    static const QRegularExpression block(QStringLiteral("^```([a-zA-Z]*)\\R(.*?)\\R```\\s*$"),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = block.globalMatch(Text);
    if (!it.hasNext())
        return;
    const QRegularExpressionMatch first = it.next();
    if (it.hasNext())
        return;
    Language = first.captured(1);
    Code = first.captured(2);
    // PHP code that begins with a tag is a page mixing markup and PHP, which has a language name
    // of its own.
    if (Language == QLatin1String("php") && Code.trimmed().startsWith(u'<'))
        Language = QStringLiteral("php-template");
}

// Reads the file block of a summary and returns the essential files that were really sent. Each
// result has the spelling used in Sent, not the model's, and a name that matches no entry is
// dropped, so the model cannot bring in a file of its own.
std::vector<TEssentialFile> ParseEssentialFiles(const QString& AttachedFiles,
                                                const QStringList& Sent, const QString& Root) {
    std::vector<TEssentialFile> result;
    QString root = Root;
    // A slash is put between root and name below, so "/srv/app/" is cut to "/srv/app". A root made
    // only of slashes ends up empty, which switches the root comparison off.
    while (root.endsWith(u'/'))
        root.chop(1);
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = AttachedFiles.indexOf(QLatin1String("<file "), pos);
        if (start < 0)
            break;
        const qsizetype end = AttachedFiles.indexOf(QLatin1String("</file>"), start);
        // An element that never closes ends the list.
        if (end < 0)
            break;
        // 7 is the length of the closing tag, here and in the next position. The position moves
        // past each element even when it is skipped below, so the loop comes to an end.
        const QString element = AttachedFiles.mid(start, end + 7 - start);
        pos = end + 7;
        const QString relevance = AttributeValue(element, QStringLiteral("relevance"));
        const QString purpose = AttributeValue(element, QStringLiteral("purpose"));
        const qsizetype close = element.indexOf(u'>');
        // The path is the text between the first '>' and the closing tag. In an element of 40
        // characters with that '>' at index 27, it is the 5 characters from index 28, since 40 - 7
        // - 27 - 1 = 5.
        QString path = element.mid(close + 1, element.size() - 7 - close - 1).trimmed();
        if (relevance != QLatin1String("essential") || path.isEmpty())
            continue;
        // Without leading slashes the name can be joined with exactly one slash in the comparisons
        // below.
        QString relative = path;
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        // The model names a file as it was shown: its full name, its name below the project
        // root or its bare name.
        for (const QString& entry : Sent) {
            // With root "/srv/app" and the sent file "/srv/app/src/cart.js", the names
            // "src/cart.js" and "cart.js" both match, in any letter case. The slash before the
            // name keeps "art.js" from matching.
            const bool same =
                entry.compare(path, Qt::CaseInsensitive) == 0 ||
                (!root.isEmpty() &&
                 entry.compare(root + u'/' + relative, Qt::CaseInsensitive) == 0) ||
                (!relative.isEmpty() && entry.endsWith(u'/' + relative, Qt::CaseInsensitive));
            if (!same)
                continue;
            // Two elements that lead to the same file give one result, with the purpose of the
            // first. The search ends at the first matching entry, so a bare name shared by several
            // sent files means the earliest of them.
            const bool known =
                std::any_of(result.begin(), result.end(),
                            [&entry](const TEssentialFile& f) { return f.Path == entry; });
            if (!known)
                result.push_back(
                    {entry, purpose.isEmpty() ? AIChatTr("Previously attached file") : purpose});
            break;
        }
    }
    return result;
}

// The text ends with an opening tag that CompressConversation closes after the transcript, and it
// asks for the display_summary tags that HandleCompressionResult looks for. A tag renamed here has
// to be renamed there too.
QString CompressionInstructionText() {
    static const char* const lines[] = {
        "Your task is to create a detailed summary of the conversation so far, paying close "
        "attention to the user's explicit requests and your previous actions.",
        "This summary should be thorough in capturing technical details, code patterns, and "
        "architectural decisions that would be essential for continuing the work without losing "
        "context.",
        "",
        "Before providing your final summary, wrap your analysis in <analysis> tags to organize "
        "your thoughts and make sure you have covered all necessary points. In your analysis:",
        "",
        "1. Chronologically analyze each message and section of the conversation. For each "
        "section thoroughly identify:",
        "   - The user's explicit requests and intents",
        "   - Your approach to addressing the user's requests",
        "   - Key decisions, technical concepts and code patterns",
        "   - Specific details like file names, full code snippets, function signatures and file "
        "edits",
        "2. Double-check for technical accuracy and completeness, addressing each required "
        "element thoroughly.",
        "",
        "Your summary should include the following sections:",
        "",
        "1. Primary Request and Intent: Capture all of the user's explicit requests and intents "
        "in detail",
        "2. Key Technical Concepts: List all important technical concepts, technologies, and "
        "frameworks discussed.",
        "3. Files and Code Sections: Enumerate specific files and code sections examined, "
        "modified, or created. Include full code snippets where applicable and a summary of why "
        "each file matters.",
        "4. Problem Solving: Document problems solved and any ongoing troubleshooting efforts.",
        "5. Pending Tasks: Outline any pending tasks that you have explicitly been asked to work "
        "on.",
        "6. Current Work: Describe in detail precisely what was being worked on immediately "
        "before this summary request, paying special attention to the most recent messages.",
        "7. Optional Next Step: List the next step that you will take that is related to the "
        "most recent work you were doing. Make sure it is directly in line with the user's "
        "explicit requests; do not start on tangential requests without confirming with the "
        "user first.",
        "",
        "At the very end of your response, include a brief message for the user inside "
        "<display_summary> tags. It should say in one or two sentences what the conversation "
        "was about and where it stands now, for example:",
        "",
        "<display_summary>",
        "We refactored the checkout form validation into a separate class and fixed the "
        "rounding error in the cart totals. Next: add tests for the discount codes.",
        "</display_summary>",
        "",
        "Here is the conversation to summarize:",
        "",
        "<conversation_to_compress>",
    };
    // The lines are converted as Latin-1, so a character outside that set would come out garbled.
    QString text;
    for (const char* line : lines)
        text += QString::fromLatin1(line) + AnswerCrLf;
    return text;
}

// Renders the conversation as plain text for the summary request. Attached files shrink to their
// paths, and of the tool traffic only file edits and their results are kept, which holds the text
// down while showing what was changed.
QString BuildConversationTranscript(const TAIMessagesHistory& Messages) {
    QString text;
    size_t start = 0;
    // Only a system message at the very front is left out; one further on appears under its own
    // heading.
    if (!Messages.empty() && Messages.front().role == QLatin1String("system"))
        start = 1;
    for (size_t i = start; i < Messages.size(); ++i) {
        const TAIMessage& m = Messages[i];
        QString part;
        if (m.role == QLatin1String("user"))
            part = QStringLiteral("**User:**") + AnswerCrLf;
        else if (m.role == QLatin1String("assistant"))
            part = QStringLiteral("**Assistant:**") + AnswerCrLf;
        else if (m.role == QLatin1String("system"))
            part = QStringLiteral("**System:**") + AnswerCrLf;

        QString content = m.content;
        // A message that brought files is recognised by this phrase. Each path stands between a
        // line of three dashes and the next such line, and the contents follow.
        if (m.role == QLatin1String("user") && content.contains(QLatin1String("Added files:"))) {
            QStringList paths;
            const QString head = QStringLiteral("---\r\n");
            const QString tail = QStringLiteral("\r\n---\r\n");
            qsizetype pos = content.indexOf(head);
            while (pos >= 0) {
                const qsizetype from = pos + head.size();
                const qsizetype end = content.indexOf(tail, from);
                if (end < 0)
                    break;
                paths << content.mid(from, end - from);
                // The closing marker itself ends in a line of dashes, so the next search starts
                // beyond its 7 characters; begun earlier, it would take the closing line for the
                // opening of another path.
                pos = content.indexOf(head, end + 10);
            }
            // The whole message text gives way to the list of paths. If no complete path was
            // found, the message stays as it is.
            if (!paths.isEmpty()) {
                content = AIChatTr("Files that were attached:") + AnswerCrLf;
                QStringList lines;
                for (const QString& path : paths)
                    lines << QStringLiteral("- ") + path;
                content += lines.join(AnswerCrLf);
            }
        }
        part += content;

        if (m.role == QLatin1String("assistant") && m.tool_use && m.tool_use->is_array()) {
            QStringList blocks;
            for (const TAIJson& call : *m.tool_use) {
                if (!call.is_object())
                    continue;
                const QString name = FunctionName(call);
                if (!IsFileEditTool(name))
                    continue;
                // The key exists here: a recognised name means that FunctionName found an object
                // under it.
                const TAIJson& function = call["function"];
                QString arguments;
                // Arguments may come as a string that already holds JSON or as a JSON value; both
                // end up as text.
                if (const auto a = function.find("arguments"); a != function.end())
                    arguments = a->is_string() ? QString::fromStdString(a->get<std::string>())
                                               : AIJsonText(*a);
                blocks << AIChatTr("Tool: %1 (id: %2)").arg(name, StringOf(call, "id")) +
                              AnswerCrLf + arguments;
            }
            if (!blocks.isEmpty())
                part += AnswerCrLf + blocks.join(AnswerCrLf + AnswerCrLf);
        }
        // A tool result names its call only by id, so the tool's name is looked up in the message
        // directly before. The first message has none before it, hence the test of i.
        if (m.role == QLatin1String("user") && m.tool_response && m.tool_response->is_array() &&
            i > 0) {
            const TAIMessage& previous = Messages[i - 1];
            QStringList blocks;
            for (const TAIJson& result : *m.tool_response) {
                if (!result.is_object())
                    continue;
                const auto content = result.find("content");
                const QString id = StringOf(result, "tool_use_id");
                if (id.isEmpty() || content == result.end() || !content->is_string())
                    continue;
                QString name;
                if (previous.tool_use && previous.tool_use->is_array())
                    for (const TAIJson& call : *previous.tool_use)
                        if (call.is_object() && StringOf(call, "id") == id &&
                            IsFileEditTool(FunctionName(call)))
                            name = FunctionName(call);
                // No name means that the id belongs to no file edit in the previous message; the
                // result is then left out, just as its call was.
                if (name.isEmpty())
                    continue;
                blocks << AIChatTr("Tool response for %1 (id: %2):").arg(name, id) + AnswerCrLf +
                              QString::fromStdString(content->get<std::string>());
            }
            if (!blocks.isEmpty())
                part += AnswerCrLf + blocks.join(AnswerCrLf + AnswerCrLf);
        }
        // The blank line goes between messages only, so the transcript does not begin with one.
        if (!text.isEmpty())
            text += AnswerCrLf + AnswerCrLf;
        text += part;
    }
    return text;
}

// Asks the model to summarize the conversation. Nothing is changed here: AIConversation is
// replaced only when a valid answer arrives, so a cancelled or failed request costs nothing. An
// empty conversation sends no request.
void CompressConversation() {
    if (AIConversation.empty())
        return;
    QString transcript = BuildConversationTranscript(AIConversation);
    static const QRegularExpression tags(QStringLiteral("</?conversation_to_compress>"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The same tags may occur in the conversation's own text, for instance when these prompts were
    // discussed. Left in, they would end the enclosed block early and the rest would read as
    // instructions.
    transcript.remove(tags);
    QString prompt = CompressionInstructionText() + transcript + AnswerCrLf +
                     QStringLiteral("</conversation_to_compress>");
    const QString files = BuildFileNameList(AIFilesSent, QString());
    // The file section is asked for only when files were sent. The relevance and purpose
    // attributes requested here are those ParseEssentialFiles reads, and it keeps the files marked
    // essential alone.
    if (!files.isEmpty())
        prompt += AnswerCrLf + AnswerCrLf +
                  QStringLiteral("The following files were actually attached during this "
                                 "conversation:") +
                  AnswerCrLf + files + AnswerCrLf + AnswerCrLf +
                  QStringLiteral("IMPORTANT: For your final summary, include ONLY these attached "
                                 "files in the following XML format:") +
                  AnswerCrLf + QStringLiteral("<attached_files>") + AnswerCrLf +
                  QStringLiteral("<file relevance=\"essential|reference|completed|obsolete\" "
                                 "purpose=\"brief description\">") +
                  AnswerCrLf + QStringLiteral("path/filename.ext") + AnswerCrLf +
                  QStringLiteral("</file>") + AnswerCrLf + QStringLiteral("</attached_files>") +
                  AnswerCrLf + AnswerCrLf + QStringLiteral("Categories:") + AnswerCrLf +
                  QStringLiteral("- essential: needed for ongoing work (will be auto-reattached)") +
                  AnswerCrLf + QStringLiteral("- reference: may be needed for context") +
                  AnswerCrLf + QStringLiteral("- completed: task done, no longer needed") +
                  AnswerCrLf + QStringLiteral("- obsolete: superseded or irrelevant") + AnswerCrLf +
                  AnswerCrLf +
                  QStringLiteral("Do NOT include any files that were merely mentioned in "
                                 "conversation but not actually attached.");
    TAIMessage system;
    system.role = QStringLiteral("system");
    system.content = QStringLiteral("You are AI assistant");
    // The request travels with a history of its own, a single short system message, because the
    // conversation is already inside the prompt as text and would otherwise be sent twice.
    TAIMessagesHistory custom;
    custom.push_back(std::move(system));
    // Action 103 is what leads the answer to HandleCompressionResult; with another action the
    // summary exchange would be adopted as an ordinary conversation.
    EnqueueAIRequestFirst(prompt, AIChatTr("Summarizing conversation..."), 103,
                          TPromptMetaAnalysisResult(), false, false, false, {}, custom, ahmCustom);
}
