/*
 * Turns a batch of queued AI requests into one JSON request, sends it and shows the question in
 * the chat. DoAIRequestBatch drives the steps in a fixed order: settle the conversation, read the
 * editor's selection, add the system prompt and file messages, serialize, update the chat, send.
 * The helpers above it turn attached files into text blocks or base64 blocks and turn messages
 * into request JSON. State is shared through AIConversation, AIFilesSent, AIChatPanel and the chat
 * history manager, while messages added for a request go into a working copy. The outcome,
 * blocking or not, ends in HandlePromptResultKeepingTheQuestion.
 */
#include "assistant/airequest.h"

#include "assistant/aianswer.h"
#include "assistant/aichathooks.h"
#include "assistant/aichatview.h"
#include "assistant/aiengines.h"
#include "assistant/aifiletools.h"
#include "assistant/aiservice.h"
#include "assistant/aisystemprompt.h"
#include "assistant/aitoolpaths.h"
#include "assistant/chathistory.h"
#include "commands/featureservices.h"
#include "documents/activeeditor.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QStringEncoder>

// One of the conditions for useTools in DoAIRequestBatch. When false, the body carries no "tools"
// and the system prompt is built for a conversation without them, whatever the settings say.
bool AIToolRoundsAvailable = true;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A folder counts as missing here, so the attachment code skips it instead of trying to read it.
bool FileExists(const QString& Path) {
    const QFileInfo info(Path);
    return info.exists() && info.isFile();
}

// Only the part after the last dot, in lower case: "Photo.PNG" gives "png", "a.tar.gz" gives "gz",
// and a name without a dot gives an empty string.
QString Extension(const QString& Path) {
    return QFileInfo(Path).suffix().toLower();
}

// The file's text with CR LF line ends.
// The file's text: UTF-8 (most files) decoded at once, anything else through the editor's
// detection of encodings.
QString ReadAttachmentText(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    file.close();
    // UTF-16 text would fail as UTF-8 anyway, so a file with either byte order mark goes straight
    // to TryLoadTextFile without a wasted decoding.
    const bool utf16Bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16Bom) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // Stateless makes a sequence cut off at the end of the file count as an error. Otherwise
        // the decoder would wait for more bytes and the text would lose its end without hasError()
        // noticing.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    return TryLoadTextFile(Path);
}

// Appends the file's text with CR LF line ends to Out, in one pass (replace calls would move
// the rest of a large file for every line).
void AppendTextCrLf(QString& Out, const QString& Path) {
    const QString text = ReadAttachmentText(Path);
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end) {
        const QChar* start = p;
        while (p < end && *p != u'\r' && *p != u'\n')
            ++p;
        Out.append(start, p - start);
        if (p == end)
            break;
        // Steps over the CR of a CR LF pair so that the pair counts as one line end; a lone CR or
        // a lone LF counts as one too. "a\nb\r\nc\rd" becomes four lines joined by CR LF. Text
        // without a final line end gets none added.
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
        Out.append(QLatin1String("\r\n"));
    }
}

// Roughly the characters the files' texts take, so that the text is allocated once.
qsizetype EstimatedTextSize(const QStringList& Paths) {
    // The extra tenth leaves room for LF growing into CR LF, and the 16 for the "---" lines around
    // the path. A file of 1000 bytes with a path of 20 characters counts as 1100 + 20 + 16 = 1136.
    // A wrong estimate costs only memory or another allocation.
    qsizetype total = 0;
    for (const QString& path : Paths)
        total += QFileInfo(path).size() * 11 / 10 + path.size() + 16;
    return total;
}

// The file contents block of the existing text files of Paths, appended to Out.
void AppendFileContentsBlock(QString& Out, const QStringList& Paths, const QString& Root) {
    // Each file gives "---", its display path, "---" and its text; a CR LF separates it from the
    // next, and one closing "---" ends the block. Missing and binary files are passed over. When
    // none is left, Out stays untouched, and BuildContentBlocks relies on that to see that there
    // is no file text.
    bool any = false;
    for (const QString& path : Paths) {
        if (!FileExists(path) || IsBinaryAttachment(path))
            continue;
        if (any)
            Out += CrLf;
        Out += QStringLiteral("---\r\n") + RelativeDisplayPath(path, Root) + CrLf +
               QStringLiteral("---\r\n");
        AppendTextCrLf(Out, path);
        any = true;
    }
    if (any)
        Out += CrLf + QStringLiteral("---");
}

// UTF-8 in one allocation (toStdString would make two copies of a large text).
std::string Utf8(const QString& Text) {
    // The exact length first: the encoder's worst case (three bytes a character) would touch
    // three times the memory.
    size_t length = 0;
    // Never less than the encoder needs: each half of a surrogate pair counts 3, so a pair counts
    // 6 although it takes 4 bytes. The resize after encoding cuts off the excess. Lowering these
    // counts would let appendToBuffer write past the end of the buffer.
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        length += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    std::string out;
    out.resize(length + 4);
    char* end = encoder.appendToBuffer(out.data(), Text);
    out.resize(size_t(end - out.data()));
    return out;
}

// The path is stored next to the data so that RehydrateContentBlocks can read the file again
// later. Whatever is not an image becomes a "document", so callers pass only files that
// IsBinaryAttachment accepts.
TAIJson BinaryBlock(const QString& Path) {
    TAIJson source = TAIJson::object();
    source["type"] = "base64";
    source["media_type"] = AttachmentMediaType(Path).toStdString();
    source["data"] = FileToBase64(Path).toStdString();
    source["path"] = Path.toStdString();
    TAIJson block = TAIJson::object();
    block["type"] = IsImageAttachment(Path) ? "image" : "document";
    block["source"] = std::move(source);
    return block;
}

// The selected project's definition, with its root and context.
bool LoadSelectedProject(TProjectFolder& Project) {
    // Project is reset first, so nothing of an earlier project survives. The remote sites are
    // asked before the current search project; from the latter only the root folder is taken and
    // the other fields keep their defaults. Returns false when no project is selected or neither
    // source knows it.
    Project = TProjectFolder();
    if (AppSettings.SelectedProject.isEmpty())
        return false;
    if (RemoteSites().LoadProject(AppSettings.SelectedProject, Project))
        return true;
    TSearchProject search;
    if (!LoadCurrentProject(search))
        return false;
    Project.RootFolder = search.RootFolder;
    return true;
}

// "/a/b//" becomes "/a/b", so callers can append exactly one slash before comparing. A lone "/" is
// kept, since an empty root means that there is no project.
QString WithoutTrailingSlash(QString Root) {
    while (Root.size() > 1 && Root.endsWith(u'/'))
        Root.chop(1);
    return Root;
}

// The outcome of a question handled; one that brought no answer (an error, an abort) is saved
// with the conversation all the same, so that the question is still there after a restart. An
// answer saves the conversation itself.
void HandlePromptResultKeepingTheQuestion(int Action, const THttpRequestResult& Result,
                                          bool FromDialog) {
    // A reply with code 200 can still carry an error in its JSON. The plain text search comes
    // first so that a long answer is parsed only when it mentions "is_error"; text that does not
    // parse as JSON keeps counting as answered.
    bool answered = Result.Code == 200;
    if (answered && Result.Content.contains(QLatin1String("\"is_error\""))) {
        const TAIJson answer = TAIJson::parse(Result.Content.toStdString(), nullptr, false);
        answered = !(answer.is_object() && answer.value("is_error", false) == true);
    }
    HandleAIPromptResult(Action, Result, FromDialog);
    if (!answered)
        SaveCurrentConversation(QString(), true);
}

// The two modes that replace the conversation. They also decide which queued items are dropped and
// whether the chat is cleared.
bool IsNewOrCustom(const TAIRequestQueueItem& Item) {
    return Item.HistoryMode == ahmNewConversation || Item.HistoryMode == ahmCustom;
}

// The binary files of such an item travel in the "content" of its batch entry instead of in a
// message of their own. Steps 9 and 10 of DoAIRequestBatch must use this same test, or the files
// would be sent twice or not at all.
bool ToolItemWithBinaryFiles(const TAIRequestQueueItem& Item) {
    return Item.Action == 102 && HasBinaryAttachment(Item.SendingFiles);
}

// Empty when the item has no shown text and its action has no fixed question; then the chat shows
// no question for it and it gives no title.
QString ShownQuestion(const TAIRequestQueueItem& Item) {
    return Item.ShowPrompt.isEmpty() ? FixedAIQuestion(Item.Action) : Item.ShowPrompt;
}

} // namespace

// For these actions DoAIRequestBatch leaves the selection as it is, without extending it to the
// line start, and does not show the selected code in the chat.
bool IsAIEditorAction(int Action) {
    return Action == 1 || (Action >= 100 && Action <= 102);
}

// The "action" value of each batch entry in the request body, so a changed name changes what is
// sent. 100 and 101 share one name, and an unknown number gives an empty string.
QString AIActionName(int Action) {
    switch (Action) {
    case 0:
        return QStringLiteral("ask");
    case 1:
        return QStringLiteral("write");
    case 2:
        return QStringLiteral("modify");
    case 3:
        return QStringLiteral("check");
    case 4:
        return QStringLiteral("explain");
    case 5:
        return QStringLiteral("simplify");
    case 6:
        return QStringLiteral("comment");
    case 100:
    case 101:
        return QStringLiteral("custom");
    case 102:
        return QStringLiteral("tool");
    case 103:
        return QStringLiteral("compress");
    default:
        return QString();
    }
}

QString FixedAIQuestion(int Action) {
    switch (Action) {
    case 3:
        return AIChatTr("Check the selected code for issues.");
    case 4:
        return AIChatTr("Explain the selected code.");
    case 5:
        return AIChatTr("Simplify the selected code.");
    case 6:
        return AIChatTr("Add comments to the selected code.");
    default:
        return QString();
    }
}

// Counts UTF-16 units. A selection of 100001 keeps its first 100000 and gets a last line saying
// "truncated from 100001 to 100000", so the result is a little longer than the limit.
QString LimitSelectionText(const QString& Text) {
    constexpr qsizetype limit = 100000;
    if (Text.size() <= limit)
        return Text;
    return Text.left(limit) + QStringLiteral("\r\n[Selection truncated from ") +
           QString::number(Text.size()) + QStringLiteral(" to ") + QString::number(limit) +
           QStringLiteral(" characters]");
}

// Judged by the extension alone; the content is not looked at. An extension added here needs its
// type in AttachmentMediaType as well, or it is sent as application/octet-stream.
bool IsImageAttachment(const QString& Path) {
    const QString ext = Extension(Path);
    return ext == QLatin1String("png") || ext == QLatin1String("jpg") ||
           ext == QLatin1String("jpeg") || ext == QLatin1String("gif") ||
           ext == QLatin1String("webp");
}

bool IsPdfAttachment(const QString& Path) {
    return Extension(Path) == QLatin1String("pdf");
}

bool IsBinaryAttachment(const QString& Path) {
    return IsImageAttachment(Path) || IsPdfAttachment(Path);
}

// A file that no longer exists does not count. A message whose images have all been deleted is
// therefore sent by AIMessageToRequestJson as ordinary content.
bool HasBinaryAttachment(const QStringList& Paths) {
    for (const QString& path : Paths)
        if (IsBinaryAttachment(path) && FileExists(path))
            return true;
    return false;
}

QString AttachmentMediaType(const QString& Path) {
    const QString ext = Extension(Path);
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

// Empty for a missing or unreadable file and for a folder, but also for an empty file, so callers
// cannot tell these apart by the result.
QString FileToBase64(const QString& Path) {
    QFile file(Path);
    if (!FileExists(Path) || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll().toBase64());
}

// With the root "/home/p", "/home/p/src/a.cpp" gives "src/a.cpp" and a file elsewhere gives just
// its name. The slash added to the root keeps "/home/p2/a.cpp" from matching. FTP paths are
// handled first and never compared with the root.
QString RelativeDisplayPath(const QString& Path, const QString& Root) {
    if (IsFtpPath(Path))
        return ExtractFileNameEx(Path);
    const QString root = WithoutTrailingSlash(Root);
    if (!root.isEmpty() && Path.startsWith(root + u'/', Qt::CaseInsensitive))
        return Path.mid(root.size() + 1);
    return QFileInfo(Path).fileName();
}

// Unlike the file contents block, this also lists binary files; only missing ones are left out.
QString BuildFileNameList(const QStringList& Paths, const QString& Root) {
    QStringList lines;
    for (const QString& path : Paths)
        if (FileExists(path))
            lines << QStringLiteral("- ") + RelativeDisplayPath(path, Root);
    return lines.join(CrLf);
}

QString BuildFileContentsBlock(const QStringList& Paths, const QString& Root) {
    QString text;
    text.reserve(EstimatedTextSize(Paths));
    AppendFileContentsBlock(text, Paths, Root);
    return text;
}

// The binary blocks come first, in the order of Paths, followed by at most one text block with all
// text files and then Text after an empty line. The text files thus lose their place among the
// images. Missing files are skipped, and with nothing to send the array is empty.
TAIJson BuildContentBlocks(const QStringList& Paths, const QString& Text, const QString& Root) {
    TAIJson blocks = TAIJson::array();
    QStringList textFiles;
    for (const QString& path : Paths) {
        if (!FileExists(path))
            continue;
        if (IsBinaryAttachment(path))
            blocks.push_back(BinaryBlock(path));
        else
            textFiles << path;
    }
    QString accumulated;
    if (!textFiles.isEmpty()) {
        accumulated.reserve(EstimatedTextSize(textFiles) + Text.size() + 4);
        AppendFileContentsBlock(accumulated, textFiles, Root);
    }
    // Avoids a text block with empty text when there are only binary files, or nothing at all.
    if (accumulated.isEmpty() && Text.isEmpty())
        return blocks;
    if (accumulated.isEmpty())
        accumulated = Text;
    else if (!Text.isEmpty())
        accumulated += CrLf + CrLf + Text;
    TAIJson block = TAIJson::object();
    block["type"] = "text";
    block["text"] = Utf8(accumulated);
    blocks.push_back(std::move(block));
    return blocks;
}

// Gives nullopt when Content is not a JSON array, and the caller then sends it as plain text. For
// an image or document block the file at the stored path is read anew, so its present content is
// sent; if it is gone, the stored data serves. A block with neither is dropped, and all other
// blocks pass unchanged.
std::optional<TAIJson> RehydrateContentBlocks(const QString& Content) {
    TAIJson blocks = TAIJson::parse(Content.toStdString(), nullptr, false);
    if (blocks.is_discarded() || !blocks.is_array())
        return std::nullopt;
    TAIJson result = TAIJson::array();
    for (TAIJson& block : blocks) {
        // The contains() checks must come before the lookups: on a JSON object that is not const,
        // operator[] inserts a null for a missing key and would change the block.
        const bool binary = block.is_object() && block.contains("type") &&
                            (block["type"] == "image" || block["type"] == "document") &&
                            block.contains("source") && block["source"].is_object();
        if (!binary) {
            result.push_back(std::move(block));
            continue;
        }
        const TAIJson& source = block["source"];
        const auto path = source.find("path");
        if (path != source.end() && path->is_string()) {
            const QString file = QString::fromStdString(path->get<std::string>());
            if (FileExists(file)) {
                result.push_back(BinaryBlock(file));
                continue;
            }
        }
        const auto data = source.find("data");
        if (data != source.end() && data->is_string() && !data->get<std::string>().empty())
            result.push_back(std::move(block));
    }
    return result;
}

// Keeps the list free of duplicates and in the order of first sending. Paths are compared exactly,
// so two spellings of one file make two entries.
void AddSentFile(const QString& Path) {
    if (!AIFilesSent.contains(Path))
        AIFilesSent << Path;
}

// Differs from RelativeDisplayPath in two ways: the root is compared with case, and a file outside
// the project keeps its full path instead of only its name. With the root "/p", "/p/src/a.cpp"
// gives "src/a.cpp" and "/q/b.cpp" stays whole. IsFtp may be null.
QString SelectionFileName(const QString& FileName, const QString& ProjectRoot, bool* IsFtp) {
    QString name = FileName;
    const QString root = WithoutTrailingSlash(ProjectRoot);
    if (!root.isEmpty() && name.startsWith(root + u'/'))
        name = name.mid(root.size() + 1);
    const bool ftp = IsFtpPath(name);
    if (IsFtp)
        *IsFtp = ftp;
    if (ftp)
        name = ExtractFileNameEx(name);
    return name;
}

QString CurrentProjectRoot() {
    TProjectFolder project;
    return LoadSelectedProject(project) ? project.RootFolder : QString();
}

QString AIRequestJsonText(const TAIJson& Body, qsizetype SizeHint) {
    // Written into one buffer of about the right size: the bodies carry whole files.
    std::string text;
    // A hint of zero or less is allowed and leaves just the 4096 characters. Too small a hint
    // costs more allocations, not correctness.
    text.reserve(size_t(SizeHint > 0 ? SizeHint : 0) + 4096);
    nlohmann::detail::serializer<TAIJson> writer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                 TAIJson::error_handler_t::replace);
    // The third argument escapes everything outside ASCII, which is why fromLatin1 below loses
    // nothing; without it, accented letters would be garbled. The replace handler set above puts a
    // replacement character for invalid UTF-8 where the default would throw and lose the request.
    writer.dump(Body, false, true, 0);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The content takes one of three forms: blocks built from the attached images and PDFs, stored
// blocks refreshed from disk, or plain text. WithToolFields adds the tool, thinking, thought and
// meta fields; client_meta is written either way.
TAIJson AIMessageToRequestJson(const TAIMessage& Message, bool WithToolFields) {
    TAIJson object = TAIJson::object();
    object["role"] = Message.role.toStdString();
    if (HasBinaryAttachment(Message.attached_files)) {
        // The message text already holds the text files; only the images and PDFs become
        // blocks of their own.
        QStringList binary;
        for (const QString& path : Message.attached_files)
            if (IsBinaryAttachment(path))
                binary << path;
        object["content"] =
            BuildContentBlocks(binary, Message.content, Message.attached_files_base);
    } else if (LooksLikeContentBlocks(Message.content)) {
        if (std::optional<TAIJson> blocks = RehydrateContentBlocks(Message.content))
            object["content"] = std::move(*blocks);
        else
            object["content"] = Message.content.toStdString();
    } else {
        object["content"] = Utf8(Message.content);
    }
    if (WithToolFields) {
        // A field that is unset, not an array or empty is left out altogether, so the request
        // carries no empty tool lists.
        for (const auto& [key, value] : {std::pair{"tool_use", &Message.tool_use},
                                         {"tool_response", &Message.tool_response},
                                         {"thinking_blocks", &Message.thinking_blocks}})
            if (*value && value->value().is_array() && !value->value().empty())
                object[key] = **value;
        if (!Message.thought.isEmpty())
            object["thought"] = Message.thought.toStdString();
        if (Message.meta)
            object["meta"] = *Message.meta;
    }
    if (Message.client_meta)
        object["client_meta"] = *Message.client_meta;
    return object;
}

// The first item decides for the whole batch: history mode, tools, selection handling, system
// prompt and whether the call blocks. The other items add their prompts and files.
void DoAIRequestBatch(TAIRequestQueue Batch) {
    if (Batch.empty())
        return;
    // 1. A later item that starts over drops what was queued before it.
    for (qsizetype i = qsizetype(Batch.size()) - 1; i >= 1; --i)
        if (IsNewOrCustom(Batch[size_t(i)])) {
            // The search runs from the back, so the last item that starts over wins: of A, B
            // (new), C, D (new), E only D and E remain. Index 0 needs no test, since nothing
            // stands before it.
            Batch.erase(Batch.begin(), Batch.begin() + i);
            break;
        }
    // A copy, not a reference: step 8 may assign a new queue to Batch, which would leave a
    // reference dangling while the later steps still use it.
    const TAIRequestQueueItem first = Batch.front();
    const QString engine = AppSettings.AIEngine;

    // 2. The tools.
    const QString tools = FilterToolsByPermission(ToolListForEngine(engine), engine);
    const bool useTools = first.CanUseTools && AIToolRoundsAvailable &&
                          EngineSupportsTools(engine) && AppSettings.AIEnableTools &&
                          !tools.isEmpty();

    // 3. The conversation.
    if (IsNewOrCustom(first)) {
        // Requests still waiting are dropped before the conversation is replaced, so that they do
        // not carry on in the new one.
        ClearAIRequestQueue();
        if (first.HistoryMode == ahmNewConversation)
            SetConversation({});
        else {
            TAIMessagesHistory custom;
            for (const TAIMessage& m : first.CustomMessages)
                custom.push_back(CloneMessage(m));
            SetConversation(std::move(custom));
        }
    }
    // The steps below add messages to this copy only. The system prompt, overview and file
    // messages made here therefore do not reach AIConversation through this function.
    TAIMessagesHistory conversation;
    for (const TAIMessage& m : AIConversation)
        conversation.push_back(CloneMessage(m));

    // 4, 5. The editor's selection and file.
    QString selection;
    QString selectionFile;
    int selectionLine = 0;
    TEasyEdit* editor = GetActiveEditor();
    TProjectFolder project;
    const bool hasProject = LoadSelectedProject(project);
    // The selection is extended before it is read, so the text and the line number both describe
    // the extended one. Without an editor or a selection, selectionLine stays 0 and the body gets
    // no "selcode_line".
    if (editor) {
        if (!IsAIEditorAction(first.Action))
            ExtendSelectionToLineStart(*editor);
        selection = LimitSelectionText(editor->GetSelText());
        selectionFile = SelectionFileName(GetActiveFileName(),
                                          hasProject ? project.RootFolder : QString(), nullptr);
        if (!selection.isEmpty())
            selectionLine = editor->SelRect().top();
    }

    RememberAIRequestEditor(first.Action, editor);

    // 6.
    if (!AIChatPanel)
        ShowAIChatPanelIgnoringErrors(true);

    // 7. A new conversation opens with the system prompt and the project overview.
    if (conversation.empty()) {
        // The list of sent files belongs to one conversation; step 13 fills it again from this
        // batch.
        AIFilesSent.clear();
        StartConversationToolBase();
        TAIMessage system;
        system.role = QStringLiteral("system");
        system.content =
            BuildSystemPrompt(first.Action, useTools, first.Meta, tools, project, first.Prompt);
        conversation.push_back(std::move(system));
        const TPromptMetaAnalysisResult& m = first.Meta;
        // Without a project there is no overview. With tools, or when project or related files are
        // wanted, it is a directory listing; when only the current file's source or headers are
        // wanted, it is a tree made from the active file alone.
        if (hasProject &&
            (useTools || IsMetaNeeded(m.ProjectFilesNeeded) || IsMetaNeeded(m.RelatedFilesNeeded) ||
             IsMetaNeeded(m.CurrentFileSourceNeeded) || IsMetaNeeded(m.CurrentHeadersNeeded))) {
            QString files;
            if (useTools || IsMetaNeeded(m.ProjectFilesNeeded) ||
                IsMetaNeeded(m.RelatedFilesNeeded))
                files = ListDirectory(project.RootFolder, QStringLiteral("*.*"), QString(), 10,
                                      true, false, 200, 5, true);
            else
                files = BuildFolderTreeText(selectionFile.isEmpty() ? QStringList()
                                                                    : QStringList{selectionFile},
                                            QString());
            TAIMessage overview;
            overview.role = QStringLiteral("user");
            overview.content =
                QStringLiteral("Project overview:\r\n") + files +
                QStringLiteral("\r\n---\r\n\r\nUse the information about the project files only "
                               "when it is relevant to user's question, as user is free to ask "
                               "any questions, even unrelated to the project.\r\n\r\n");
            conversation.push_back(std::move(overview));
        }
        // A question typed after questions that all ended in an error (nothing answered, so no
        // conversation yet) goes on in the same chat: those questions and their errors stay.
        if (AIChatPanel && (IsNewOrCustom(first) || !AIChatHistoryManager().HasHistory())) {
            AIChatPanel->ClearAIChat();
            AIChatPanel->StartHistoryRecording();
        }
    }

    // 8.
    if (first.HistoryMode == ahmContinueLast)
        Batch = RepairToolRound(Batch, conversation);

    // 9. The attached files become messages.
    const QString root = hasProject ? project.RootFolder : QString();
    // These messages follow the repaired history. Their content holds the text files; images and
    // PDFs are only named in attached_files and become blocks when AIMessageToRequestJson runs.
    for (const TAIRequestQueueItem& item : Batch) {
        if (item.SendingFiles.isEmpty() || ToolItemWithBinaryFiles(item))
            continue;
        TAIMessage files;
        files.role = QStringLiteral("user");
        files.attached_files = item.SendingFiles;
        files.attached_files_base = root;
        files.is_file_content = true;
        TAIJson clientMeta = TAIJson::object();
        // The is_file_content field itself is not written to the request JSON; the mark gets there
        // only through client_meta.
        clientMeta["is_file_content"] = true;
        files.client_meta = clientMeta;
        // Action 103 lists the file names instead of the text files' contents. Existing images and
        // PDFs are still sent in full, because attached_files is set for it too.
        if (item.Action == 103)
            files.content = AIChatTr("Files that were attached during this conversation:") +
                            QStringLiteral("\n\r") + BuildFileNameList(item.SendingFiles, root);
        else {
            files.content =
                AIChatTr("Included full content of %1:")
                    .arg(item.SendingFiles.size() < 2 ? AIChatTr("file") : AIChatTr("files")) +
                QStringLiteral("\n\r");
            files.content.reserve(files.content.size() + EstimatedTextSize(item.SendingFiles));
            AppendFileContentsBlock(files.content, item.SendingFiles, root);
        }
        conversation.push_back(std::move(files));
    }

    // 10. The body.
    TAIJson body = TAIJson::object();
    TAIJson items = TAIJson::array();
    for (const TAIRequestQueueItem& item : Batch) {
        TAIJson entry = TAIJson::object();
        entry["prompt"] = item.Prompt.toStdString();
        entry["action"] = AIActionName(item.Action).toStdString();
        if (ToolItemWithBinaryFiles(item))
            entry["content"] = BuildContentBlocks(item.SendingFiles, QString(), root);
        items.push_back(std::move(entry));
    }
    body["batch_items"] = std::move(items);
    body["selcode"] = selection.toStdString();
    // The file name goes along only with a selection, and the line only when tools are in use and
    // reading is permitted.
    if (!selection.isEmpty() && !selectionFile.isEmpty()) {
        body["selcode_filename"] = selectionFile.toStdString();
        if (selectionLine > 0 && useTools && AppSettings.AIToolsReadPermission > 0)
            body["selcode_line"] = selectionLine;
    }
    body["engine"] = engine.toStdString();
    body["vers"] = "2";
    body["queue"] = true;
    body["language"] = AppSettings.InterfaceLanguage.toStdString();
    if (!AppSettings.AccountToken.isEmpty())
        body["token"] = AppSettings.AccountToken.toStdString();
    TAIJson messages = TAIJson::array();
    for (const TAIMessage& message : conversation)
        messages.push_back(AIMessageToRequestJson(message, true));
    body["messages"] = std::move(messages);
    if (useTools) {
        // The tool list is kept as text until here. If it does not parse to an array, the body
        // simply has no "tools".
        TAIJson list = TAIJson::parse(tools.toStdString(), nullptr, false);
        if (list.is_array())
            body["tools"] = std::move(list);
    }
    // An eighth is added for escaped characters, and base64 takes four characters for three bytes:
    // an image of 3000000 bytes adds 4000000 + 256.
    qsizetype sizeHint = selection.size();
    for (const TAIMessage& message : conversation) {
        sizeHint += message.content.size() + message.content.size() / 8;
        for (const QString& file : message.attached_files)
            if (IsBinaryAttachment(file))
                sizeHint += QFileInfo(file).size() * 4 / 3 + 256;
    }
    const QString json = AIRequestJsonText(body, sizeHint);
    // The body and the conversation may hold whole files. They are released as soon as the text
    // exists, so that they do not stay in memory through a blocking request.
    body = TAIJson();
    FreeConversation(conversation);

    // 11. The chat shows the question.
    if (AIChatPanel) {
        // The order of these calls is the order in the chat: tools status, selected code, then the
        // segment that the questions below go into.
        if (first.Action == 0)
            AIChatPanel->AddToolsStatus();
        if (!IsAIEditorAction(first.Action) && !selection.isEmpty())
            AIChatPanel->AddAIChatCode(selection);
        AIChatPanel->BeginConversationSegment(QStringLiteral("user_question"));
    }
    bool firstItem = true;
    for (const TAIRequestQueueItem& item : Batch) {
        const QString shown = ShownQuestion(item);
        if (AIChatPanel && !shown.isEmpty())
            // A question shown as it was typed (in the dialog or the chat) can be edited.
            AIChatPanel->AddAIChatQuestion(shown, item.ShowPrompt.isEmpty() || item.FromDialog ||
                                                      item.ShowPrompt == item.Prompt);
        // Only the first item can name the conversation, and only while it has no title. If that
        // item shows no question, a later one does not take its place.
        if (firstItem && AIChatHistoryManager().GetConversationTitle().isEmpty() &&
            !shown.isEmpty())
            AIChatHistoryManager().SetConversationTitle(MakeConversationTitle(shown));
        firstItem = false;
    }

    // 12.
    bool show = false;
    // One item outside 101 to 103 is enough: a batch of 102 and 0 passes true, a batch of 102
    // alone passes false.
    for (const TAIRequestQueueItem& item : Batch)
        show = show || (item.Action != 101 && item.Action != 102 && item.Action != 103);
    ShowAIChatPanelIgnoringErrors(show);

    // 13. The files sent.
    for (const TAIRequestQueueItem& item : Batch) {
        // Text and binary files are both recorded, under the same display names as in the request.
        // The chat gets each name singly and then all of one item joined, as in "src/a.cpp|b.h".
        if (item.SendingFiles.isEmpty())
            continue;
        QStringList names;
        for (const QString& file : item.SendingFiles) {
            AddSentFile(file);
            const QString name = RelativeDisplayPath(file, root);
            names << name;
            if (AIChatPanel)
                AIChatPanel->SendFileSentInfo(name);
        }
        if (AIChatPanel)
            AIChatPanel->AddAISentFiles(names.join(u'|'));
    }

    // 14. Send.
    const int action = first.Action;
    // Plain copies for the callback, which can run after this function has returned and its locals
    // are gone.
    const bool fromDialog = first.FromDialog;
    // The blocking way handles the result before returning, and shows no abort button.
    if (first.Blocking) {
        if (AIChatPanel)
            AIChatPanel->SendGPT40Hint();
        THttpRequestResult result;
        RunBlockingPromptRequest(json, result);
        HandlePromptResultKeepingTheQuestion(action, result, fromDialog);
        return;
    }
    if (AIChatPanel) {
        AIChatPanel->ShowAbortButton();
        AIChatPanel->SendGPT40Hint();
    }
    AIServerRequestAsync(json, [action, fromDialog](const THttpRequestResult& Result) {
        HandlePromptResultKeepingTheQuestion(action, Result, fromDialog);
    });
    // Focus moves to the editor only if it was in the AI input; focus anywhere else is left alone.
    if (GetActiveEditor() && AIInputHasFocus())
        SetAIEditorFocus();
}
