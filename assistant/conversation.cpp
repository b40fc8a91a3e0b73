/*
 * Keeps the AI conversation in memory and moves it to and from its pair of files in the
 * conversation folder: the display history, which the history manager writes and reads, and a
 * companion JSON built here from AIConversation, AIFilesSent and the tool base folder. Saving
 * picks a name, writes both files in parallel and then updates the index; restoring loads the
 * display history first, then the companion, and sets the pair aside if either is unreadable.
 * Names from settings or callers pass through one filter before they become paths. The rest cuts
 * the conversation at an edited question, makes titles, strips embedded data from content blocks
 * and deletes old files.
 */
#include "assistant/conversation.h"

#include "assistant/aitoolpaths.h"
#include "assistant/chathistory.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

TAIMessagesHistory AIConversation;
QStringList AIFilesSent;
std::function<void()> OnRestoreConversationHistory;

QByteArray AIJsonAscii(const TAIJson& Value) {
    return QByteArray::fromStdString(Value.dump(-1, ' ', true, TAIJson::error_handler_t::replace));
}

QString AIJsonText(const TAIJson& Value) {
    return QString::fromStdString(Value.dump(-1, ' ', false, TAIJson::error_handler_t::replace));
}

namespace {

const QString UserRole = QStringLiteral("user");

std::string ConversationUtf8(const QString& Text) {
    return Text.toStdString();
}

// Value must hold a string: get_ref throws on any other type, so callers test is_string() first.
QString ConversationText(const TAIJson& Value) {
    return QString::fromStdString(Value.get_ref<const std::string&>());
}

// For this JSON type empty() is true for null, [] and {}, but false for a number, a string or a
// boolean, so those count as content.
bool HasJsonElements(const std::optional<TAIJson>& Value) {
    return Value && !Value->is_null() && !Value->empty();
}

// A question the user typed: not the tool results of a round, not attached files.
bool IsTypedQuestion(const TAIMessage& Message) {
    return Message.role == UserRole && !HasJsonElements(Message.tool_response) &&
           !Message.is_file_content;
}

bool IsAttachedFiles(const TAIMessage& Message) {
    return Message.role == UserRole && Message.is_file_content;
}

// ---- the companion file -------------------------------------------------------------------------

TAIJson MessageToJson(const TAIMessage& m) {
    // Parts without content are left out instead of written as null or []; reading turns a missing
    // key back into an unset optional. The is_file_content flag has no key of its own here: it
    // travels inside client_meta.
    TAIJson item = TAIJson::object();
    item["role"] = ConversationUtf8(m.role);
    // The cheap text test comes first, so that ordinary messages are not parsed as JSON. The
    // message in memory keeps its data; only the saved copy is stripped.
    item["content"] = ConversationUtf8(
        LooksLikeContentBlocks(m.content) ? StripContentBlockData(m.content) : m.content);
    if (HasJsonElements(m.tool_use))
        item["tool_use"] = *m.tool_use;
    if (HasJsonElements(m.tool_response))
        item["tool_response"] = *m.tool_response;
    if (!m.thought.isEmpty())
        item["thought"] = ConversationUtf8(m.thought);
    if (HasJsonElements(m.thinking_blocks))
        item["thinking_blocks"] = *m.thinking_blocks;
    if (m.meta)
        item["meta"] = *m.meta;
    if (m.client_meta)
        item["client_meta"] = *m.client_meta;
    return item;
}

TAIJson CompanionJson() {
    TAIJson root = TAIJson::object();
    TAIJson messages = TAIJson::array();
    for (const TAIMessage& m : AIConversation)
        messages.push_back(MessageToJson(m));
    root["messages"] = std::move(messages);
    TAIJson files = TAIJson::array();
    for (const QString& f : std::as_const(AIFilesSent))
        files.push_back(ConversationUtf8(f));
    root["files_sent"] = std::move(files);
    // The folder the tools' names were resolved against: a conversation loaded again goes on
    // where it was, whatever tab is active by then.
    if (const QString base = ConversationToolBase(); !base.isEmpty())
        root["tool_base_folder"] = ConversationUtf8(base);
    return root;
}

// A missing key, a value of another type and an empty array all give nullopt, so a loaded message
// has either a filled array or nothing.
std::optional<TAIJson> ArrayWithElements(const TAIJson& Item, const char* Key) {
    const auto it = Item.find(Key);
    if (it != Item.end() && it->is_array() && !it->empty())
        return *it;
    return std::nullopt;
}

// Unlike ArrayWithElements this takes a value of any type, even {} or [], and rejects only a
// missing key or null.
std::optional<TAIJson> PresentJsonValue(const TAIJson& Item, const char* Key) {
    const auto it = Item.find(Key);
    if (it != Item.end() && !it->is_null())
        return *it;
    return std::nullopt;
}

// Only a real JSON true counts; 1 or "true" gives false, as does a missing key. The type test also
// keeps get<bool>() from throwing.
bool JsonFlag(const TAIJson& Object, const char* Key) {
    if (!Object.is_object())
        return false;
    const auto it = Object.find(Key);
    return it != Object.end() && it->is_boolean() && it->get<bool>();
}

// The messages and files of a companion file; false when it is not what the program writes.
bool CompanionFromJson(const TAIJson& Root, TAIMessagesHistory& Messages, QStringList& Files,
                       QString& Base, QString& Error) {
    // Every failure must set Error, because the caller decides by Error and not by the return
    // value. Messages may already hold the entries before a bad one, so the outputs are to be used
    // only after success.
    if (!Root.is_object()) {
        Error = QStringLiteral("not a JSON object");
        return false;
    }
    const auto list = Root.find("messages");
    if (list == Root.end() || !list->is_array()) {
        Error = QStringLiteral("no message list");
        return false;
    }
    for (const TAIJson& item : *list) {
        // A non-object item gets the end iterator for both, and the is_object() test below stops
        // before either is used. One bad message rejects the whole list, since a conversation with
        // a gap would no longer match what the service exchanged.
        const auto role = item.is_object() ? item.find("role") : item.end();
        const auto content = item.is_object() ? item.find("content") : item.end();
        if (!item.is_object() || role == item.end() || !role->is_string() ||
            content == item.end() || !content->is_string()) {
            Error = QStringLiteral("a message without role or content");
            return false;
        }
        TAIMessage m;
        m.role = ConversationText(*role);
        m.content = ConversationText(*content);
        m.tool_use = ArrayWithElements(item, "tool_use");
        m.tool_response = ArrayWithElements(item, "tool_response");
        m.thinking_blocks = ArrayWithElements(item, "thinking_blocks");
        const auto thought = item.find("thought");
        if (thought != item.end() && thought->is_string())
            m.thought = ConversationText(*thought);
        m.meta = PresentJsonValue(item, "meta");
        m.client_meta = PresentJsonValue(item, "client_meta");
        // When client_meta is present it alone decides: {"is_file_content": true} gives true, and
        // {} gives false even if the item has a flag at its top level. That top-level flag is read
        // only when client_meta is missing or null.
        m.is_file_content = m.client_meta ? JsonFlag(*m.client_meta, "is_file_content")
                                          : JsonFlag(item, "is_file_content");
        Messages.push_back(std::move(m));
    }
    // The file list and the base folder are optional: a missing or wrongly typed one is no error,
    // and entries that are not strings are skipped.
    const auto files = Root.find("files_sent");
    if (files != Root.end() && files->is_array())
        for (const TAIJson& f : *files)
            if (f.is_string())
                Files << ConversationText(f);
    if (const auto base = Root.find("tool_base_folder"); base != Root.end() && base->is_string())
        Base = ConversationText(*base);
    return true;
}

// ---- names --------------------------------------------------------------------------------------

QString IndexFileName() {
    return ConversationFolder() + QStringLiteral("index.json");
}

// A stored name is a bare name in the folder: whatever the settings hold, nothing outside it is
// read, written or moved, and never the index or a companion file in place of a conversation.
QString BareName(const QString& Name) {
    // Everything up to the last "/" is dropped, so "../x.json.gz" becomes "x.json.gz". An empty
    // result means that the name was empty, ended in "/" or is reserved; callers must test for it
    // before adding the folder, or the path would be the folder itself.
    const QString name = QFileInfo(Name).fileName();
    if (name.compare(QLatin1String("index.json"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("current.json"), Qt::CaseInsensitive) == 0 ||
        name.contains(QLatin1String(".api.json"), Qt::CaseInsensitive))
        return QString();
    return name;
}

// The name of a new conversation: its local time, with a number after it should a file of that
// name exist already (the clock was set back), so that no conversation is written over.
QString NewConversationFileName() {
    // A conversation begun on 5 March 2024 at 14:07:09 gets "20240305_140709.json.gz", then
    // "20240305_140709-2.json.gz" if that is taken. The number follows the 15 characters of the
    // time, so ParseConversationFileTime still reads the name. A leftover companion also makes a
    // name count as taken.
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString folder = ConversationFolder();
    QString name = stem + QStringLiteral(".json.gz");
    for (int n = 2; QFileInfo::exists(folder + name) ||
                    QFileInfo::exists(folder + GetApiCompanionFileName(name));
         ++n)
        name = stem + QStringLiteral("-%1.json.gz").arg(n);
    return name;
}

void ForgetCurrentConversationFile() {
    // With the setting empty, the next save without a given name makes a new file.
    AppSettings.AICurrentConversationFile.clear();
    SaveCurrentConversationFile();
}

// Renames File to "<File>.damaged" (or "-2", "-3"... after it when that is taken).
void MoveAside(const QString& File) {
    // A conversation may have no companion, so a missing file is passed over without a warning.
    if (!QFileInfo::exists(File))
        return;
    QString target = File + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = File + QStringLiteral(".damaged-%1").arg(n);
    // QFile::rename never overwrites an existing target. A failure is only logged, and the chat
    // still starts empty.
    if (!QFile::rename(File, target))
        qWarning("AI chat: could not move the damaged conversation file %s aside",
                 qUtf8Printable(File));
}

// A conversation that cannot be read is kept for the person to look at, out of the way of the
// history and the clean-up (neither takes a ".damaged" name), and the chat starts empty.
void SetAsideDamagedConversation(const QString& Name, const QString& Reason) {
    const QString path = ConversationFolder() + Name;
    qWarning("AI chat: the conversation %s cannot be read (%s); it was moved aside",
             qUtf8Printable(path), qUtf8Printable(Reason));
    MoveAside(path);
    MoveAside(GetApiCompanionFileName(path));
    // The load may have left the history partly filled, so it is cleared here. Setting an empty
    // conversation also ends its tool base folder.
    AIChatHistoryManager().Clear();
    SetConversation(TAIMessagesHistory());
    AIFilesSent.clear();
    ForgetCurrentConversationFile();
    // RemoveConversationFromIndex writes the index even when nothing matched; without this test it
    // would create one where there was none.
    if (QFileInfo::exists(IndexFileName()))
        TAIChatHistoryManager::RemoveConversationFromIndex(IndexFileName(), Name);
}

// Stricter than toInt() alone, which also accepts a sign, and than QChar::isDigit(), which accepts
// digits of other scripts.
bool AllDigits(QStringView Text) {
    return !Text.isEmpty() &&
           std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// ---- messages -----------------------------------------------------------------------------------

void SetConversation(TAIMessagesHistory Messages) {
    // An empty conversation is none: the next question starts one, with its own base folder.
    if (Messages.empty())
        EndConversationToolBase();
    AIConversation = std::move(Messages);
}

// Role, content, thought and the attached file names stay; only the optional JSON parts are
// released.
void FreeMessageJson(TAIMessage& Message) {
    Message.tool_use.reset();
    Message.tool_response.reset();
    Message.thinking_blocks.reset();
    Message.meta.reset();
    Message.client_meta.reset();
}

void FreeConversation(TAIMessagesHistory& Messages) {
    for (TAIMessage& m : Messages)
        FreeMessageJson(m);
    Messages.clear();
}

TAIMessage CloneMessage(const TAIMessage& Message) {
    // The JSON parts are held by value: a copy is a deep one.
    return Message;
}

// A negative Count gives an empty list, and one beyond the end gives the whole conversation.
TAIMessagesHistory CopyConversationPrefix(qsizetype Count) {
    const qsizetype n = std::clamp<qsizetype>(Count, 0, qsizetype(AIConversation.size()));
    return TAIMessagesHistory(AIConversation.begin(), AIConversation.begin() + n);
}

// AIConversation itself is not changed; the caller gets a copy. With question, answer, attached
// files, question, answer, editing the question of Ordinal 1 finds index 3, steps back over the
// files to 2 and returns the first two messages.
TAIMessagesHistory TruncateConversationAtQuestion(const QString& Question, int Ordinal) {
    const QString wanted = Question.trimmed();
    const qsizetype count = qsizetype(AIConversation.size());
    qsizetype found = -1;
    // A negative Ordinal skips this pass and leaves the search to the text alone.
    if (Ordinal >= 0) {
        int ordinal = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const TAIMessage& m = AIConversation[size_t(i)];
            if (!IsTypedQuestion(m))
                continue;
            // The search ends at the Ordinal-th question whether or not its text matches. On a
            // mismatch found stays -1, which starts the search from the end below.
            if (ordinal++ == Ordinal) {
                if (m.content.trimmed() == wanted)
                    found = i;
                break;
            }
        }
    }
    // The question moved (an earlier one was cut away): the last one with that text.
    for (qsizetype i = count - 1; found < 0 && i >= 0; --i) {
        const TAIMessage& m = AIConversation[size_t(i)];
        if (m.role == UserRole && !HasJsonElements(m.tool_response) &&
            m.content.trimmed() == wanted)
            found = i;
    }
    if (found < 0)
        return AIConversation;
    // The files attached to the question go with it.
    while (found > 0 && IsAttachedFiles(AIConversation[size_t(found - 1)]))
        --found;
    return CopyConversationPrefix(found);
}

// Counts by role alone, so tool results and attached-files messages are included, unlike the
// ordinals in TruncateConversationAtQuestion.
qsizetype CountUserMessages(const TAIMessagesHistory& Messages) {
    return std::count_if(Messages.begin(), Messages.end(),
                         [](const TAIMessage& m) { return m.role == UserRole; });
}

QString MakeConversationTitle(const QString& Text) {
    QString title = Text.trimmed();
    title.replace(QLatin1String("\r\n"), QLatin1String(" "));
    title.replace(u'\n', u' ');
    title.replace(u'\r', u' ');
    // One replace only joins pairs, so it repeats until no pair is left: five spaces become three,
    // then two, then one.
    while (title.contains(QLatin1String("  ")))
        title.replace(QLatin1String("  "), QLatin1String(" "));
    // Counted in UTF-16 units and without the dots: a title of 121 units becomes 120 plus "...",
    // or 119 plus "..." when the cut would split a surrogate pair.
    constexpr qsizetype limit = 120;
    if (title.size() > limit) {
        // A character beyond the basic plane is not cut in half.
        qsizetype keep = limit;
        if (title.at(keep - 1).isHighSurrogate())
            --keep;
        title = title.left(keep) + QStringLiteral("...");
    }
    return title;
}

// ---- content blocks -----------------------------------------------------------------------------

bool LooksLikeContentBlocks(const QString& Content) {
    // A quick look at the text, not a parse: both spacings after the colon are covered, others are
    // not recognised. Plain text that starts with "[" and quotes a marker also passes, so
    // StripContentBlockData parses and checks for itself.
    const QString t = Content.trimmed();
    if (t.size() < 10 || !t.startsWith(u'['))
        return false;
    for (const char* marker : {"\"type\":\"image\"", "\"type\":\"document\"", "\"type\": \"image\"",
                               "\"type\": \"document\""})
        if (t.contains(QLatin1String(marker)))
            return true;
    return false;
}

QString StripContentBlockData(const QString& Content) {
    // With exceptions off, bad JSON gives a discarded value instead of a throw, and the text is
    // then returned as it came.
    TAIJson blocks = TAIJson::parse(Content.toStdString(), nullptr, false);
    if (blocks.is_discarded() || !blocks.is_array())
        return Content;
    for (TAIJson& block : blocks) {
        if (!block.is_object())
            continue;
        const auto type = block.find("type");
        if (type == block.end() || !type->is_string() || (*type != "image" && *type != "document"))
            continue;
        const auto source = block.find("source");
        if (source == block.end() || !source->is_object())
            continue;
        // The source is rebuilt from the keys to keep, so whatever else it held is dropped along
        // with "data". A source with media_type "image/png", a path and data keeps the first two,
        // and its type is written as "base64" whatever it was.
        TAIJson bare = TAIJson::object();
        bare["type"] = "base64";
        for (const char* key : {"media_type", "path"}) {
            const auto it = source->find(key);
            if (it != source->end())
                bare[key] = *it;
        }
        *source = std::move(bare);
    }
    // An array is always written out again, so its spacing may differ from Content even when no
    // block was stripped.
    return AIJsonText(blocks);
}

// ---- files --------------------------------------------------------------------------------------

QString ConversationFolder() {
    // Without a settings folder the result is empty rather than a bare "aichat/", which would lie
    // relative to the working directory. Callers take empty as "no files" and stop.
    if (SettingsFolder().isEmpty())
        return QString();
    return SettingsFolder() + QStringLiteral("aichat/");
}

bool SaveCurrentConversation(const QString& FileName, bool EvenUnanswered) {
    TAIChatHistoryManager& history = AIChatHistoryManager();
    const bool answered =
        EvenUnanswered || std::any_of(AIConversation.begin(), AIConversation.end(),
                                      [](const TAIMessage& m) { return m.role == "assistant"; });
    const QString folder = ConversationFolder();
    // These tests come before anything touches the disk or the settings, so a refused save leaves
    // no folder and no new current name.
    if (!history.HasHistory() || !answered || folder.isEmpty())
        return false;
    QString name = BareName(FileName);
    // A name that was given but refused ends the save. Falling through would write the
    // conversation under the current name, which the caller did not ask for.
    if (!FileName.isEmpty() && name.isEmpty())
        return false;
    if (name.isEmpty())
        name = BareName(AppSettings.AICurrentConversationFile);
    if (!MakePrivateHistoryFolder(folder))
        return false;
    // Reached when the settings hold no usable name. The new name is stored before the files are
    // written, so a later save goes to the same file even if this one fails. A name passed by the
    // caller never becomes the current one.
    if (name.isEmpty()) {
        name = NewConversationFileName();
        AppSettings.AICurrentConversationFile = name;
        SaveCurrentConversationFile();
    }
    const QString path = folder + name;
    // Each file is replaced whole or not at all: a save cut short leaves the last one readable.
    // The display history is written beside the companion on a thread of its own (the two
    // share nothing; a long conversation is saved in about half the time); it is joined before
    // the index, which takes its start time.
    bool displayOk = false;
    // The thread works on references to locals and on the history, so neither may be touched until
    // join(); after it displayOk can be read without a lock.
    std::thread display([&history, &path, &displayOk] { displayOk = history.SaveToFile(path); });
    const bool companionOk =
        WriteHistoryUtf8(GetApiCompanionFileName(path), AIJsonAscii(CompanionJson()));
    display.join();
    const bool indexOk = TAIChatHistoryManager::UpdateConversationInIndex(
        IndexFileName(), name, history.History().ConversationStartTime,
        history.GetConversationTitle());
    // The index entry is updated even if one of the files failed, so false can also mean that only
    // part of the save went through.
    return displayOk && companionOk && indexOk;
}

void RestoreCurrentConversation() {
    const QString name = BareName(AppSettings.AICurrentConversationFile);
    const QString folder = ConversationFolder();
    // Tests the setting itself, not the filtered name: a reserved name in the settings leaves name
    // empty but must go on to the next test, where it is forgotten.
    if (AppSettings.AICurrentConversationFile.isEmpty() || folder.isEmpty())
        return;
    const QString path = folder + name;
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        ForgetCurrentConversationFile();
        return;
    }
    QString error;
    if (!AIChatHistoryManager().LoadFromFile(path, &error)) {
        SetAsideDamagedConversation(name, error);
        return;
    }
    const QString companion = GetApiCompanionFileName(path);
    if (QFileInfo::exists(companion)) {
        const QByteArray text = ReadHistoryUtf8(companion, &error);
        // The companion is read into locals, so nothing half read reaches the conversation. An
        // empty file fails to parse and is treated as damaged.
        TAIMessagesHistory messages;
        QStringList files;
        QString base;
        if (error.isEmpty()) {
            const TAIJson root = TAIJson::parse(text.cbegin(), text.cend(), nullptr, false);
            if (root.is_discarded())
                error = QStringLiteral("not JSON");
            else
                CompanionFromJson(root, messages, files, base, error);
        }
        if (!error.isEmpty()) {
            SetAsideDamagedConversation(name, error);
            return;
        }
        // The order matters: SetConversation ends the tool base when the list is empty, so the
        // saved base is restored after it.
        SetConversation(std::move(messages));
        AIFilesSent = files;
        RestoreConversationToolBase(base);
    }
    // Calling an empty std::function would throw, and there is none until the chat panel has set
    // it.
    if (OnRestoreConversationHistory)
        OnRestoreConversationHistory();
}

QDateTime ParseConversationFileTime(const QString& FileName) {
    // The 15 characters are the least that hold all six fields, and this test makes the fixed
    // positions below valid. Whatever follows is ignored: "20240305_140709-2.json.gz" gives 5
    // March 2024, 14:07:09.
    if (FileName.size() < 15 || FileName.at(8) != u'_')
        return QDateTime();
    const QStringView name(FileName);
    const QStringView fields[] = {name.mid(0, 4), name.mid(4, 2),  name.mid(6, 2),
                                  name.mid(9, 2), name.mid(11, 2), name.mid(13, 2)};
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!AllDigits(fields[i]))
            return QDateTime();
        values[i] = fields[i].toInt();
    }
    // Digits alone do not make a date: 30 February or hour 24 is invalid here and gives no time,
    // so pruning leaves such a file alone.
    const QDate date(values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

void PruneConversationFiles(const QDateTime& Now) {
    const QString folder = ConversationFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // Calendar months, with the day reduced to the last of a shorter month: from 31 August 2024
    // the limit is 29 February 2024 at the same time of day. A file exactly at the limit is kept.
    const QDateTime cutOff = (Now.isValid() ? Now : QDateTime::currentDateTime()).addMonths(-6);
    const QString current = BareName(AppSettings.AICurrentConversationFile);
    const QDir dir(folder);
    for (const char* mask : {"*.json", "*.json.gz"}) {
        // The names are listed in full before the first deletion, so removing files does not
        // disturb the loop.
        const QStringList names =
            dir.entryList({QLatin1String(mask)}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            // The same reserved names as in BareName; a change to one list belongs in the other.
            // Companions are skipped here because they go only together with their conversation.
            if (name.compare(QLatin1String("index.json"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("current.json"), Qt::CaseInsensitive) == 0 ||
                name.contains(QLatin1String(".api.json"), Qt::CaseInsensitive) ||
                (!current.isEmpty() && name.compare(current, Qt::CaseInsensitive) == 0))
                continue;
            const QDateTime time = ParseConversationFileTime(name);
            if (!time.isValid() || time >= cutOff)
                continue;
            // If the removal fails the file still exists, and so its index entry survives the
            // clean-up below.
            QFile::remove(folder + name);
            const QString companion = GetApiCompanionFileName(folder + name);
            if (QFileInfo::exists(companion))
                QFile::remove(companion);
        }
    }
    const QString indexFile = IndexFileName();
    if (!QFileInfo::exists(indexFile))
        return;
    TConversationIndex index = TAIChatHistoryManager::LoadConversationIndex(indexFile);
    const qsizetype before = index.Entries.size();
    index.Entries.removeIf([&folder](const TConversationIndexEntry& e) {
        // The empty name needs its own test: folder plus nothing is the folder, which exists, so
        // such an entry would otherwise stay.
        return e.FileName.isEmpty() || !QFileInfo::exists(folder + e.FileName);
    });
    // Written only when an entry was dropped. An index that cannot be read loads with no entries,
    // so the counts are equal and its file is not overwritten.
    if (index.Entries.size() != before)
        TAIChatHistoryManager::SaveConversationIndex(indexFile, index);
}
