// The conversation's messages and files: titles, cutting back to an edited question, saving
// (names, the companion file as zcat and python read it, the index), restoring, a damaged pair
// set aside, pruning by the time in the names, and a writer killed during a save.
#include "assistant/aitoolpaths.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "assistant/tests/filetesting.h"
#include "assistant/tests/settingsfolder.h"

#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Sets the role and content and leaves the rest of the message at its defaults, so the JSON fields
// it does not fill show as "-" in ConvDump. Role is read as Latin-1, which fits the plain role
// names used here.
TAIMessage ConvMsg(const char* Role, const QString& Content) {
    TAIMessage m;
    m.role = QLatin1String(Role);
    m.content = Content;
    return m;
}

// A user message that carries files. The file mark is set twice, as the flag and inside
// client_meta, because the saved message has no key of its own for the flag: the saving test
// expects just role, content and client_meta for it, so client_meta is what the flag can come back
// from.
TAIMessage ConvFiles(const QStringList& Files) {
    TAIMessage m = ConvMsg("user", QStringLiteral("Included full content of file:\n\r---"));
    m.attached_files = Files;
    m.attached_files_base = QStringLiteral("/site");
    m.is_file_content = true;
    m.client_meta = TAIJson{{"is_file_content", true}};
    return m;
}

// A conversation with attached files, a tool round and a question asked twice:
//  0 system, 1 "First question", 2 answer, 3 files, 4 "Second question", 5 tool call,
//  6 tool result, 7 answer, 8 "Second question" again, 9 answer.
TAIMessagesHistory ConvSample() {
    // The tests refer to these messages by index, so adding or moving one shifts their expected
    // numbers. Five have the role user (1, 3, 4, 6, 8), but three of those are typed questions (1,
    // 4, 8), which have the ordinals 0, 1 and 2 in the truncation test.
    TAIMessagesHistory c;
    c.push_back(ConvMsg("system", QStringLiteral("You are a helpful assistant.")));
    c.push_back(ConvMsg("user", QStringLiteral("First question")));
    c.push_back(ConvMsg("assistant", QString::fromUtf8("Caf\xC3\xA9 answer")));
    c.push_back(ConvFiles({QStringLiteral("/site/index.php")}));
    c.push_back(ConvMsg("user", QStringLiteral("Second question")));
    // This message fills tool_use, thought, thinking_blocks and meta at once, so a field lost on
    // the way through the files shows up in the dump. Its content is empty, and the key is still
    // expected in the saved message.
    TAIMessage call = ConvMsg("assistant", QString());
    call.tool_use = TAIJson::array({{{"id", "t1"}, {"name", "read_file"}, {"input", {{"p", 1}}}}});
    call.thought = QStringLiteral("I should read it");
    call.thinking_blocks = TAIJson::array({{{"type", "thinking"}, {"signature", "s"}}});
    call.meta = TAIJson{{"model", "m"}, {"tokens", 12}};
    c.push_back(call);
    // A tool result travels under the role user with empty content. The truncation test asks for
    // an empty question to make sure this message is not matched by it.
    TAIMessage result = ConvMsg("user", QString());
    result.tool_response = TAIJson::array({{{"id", "t1"}, {"content", "<?php"}}});
    c.push_back(result);
    c.push_back(ConvMsg("assistant", QStringLiteral("It prints.")));
    c.push_back(ConvMsg("user", QStringLiteral("Second question")));
    c.push_back(ConvMsg("assistant", QStringLiteral("Again: it prints.")));
    return c;
}

// Every field of every message, as one text to compare.
std::string ConvDump(const TAIMessagesHistory& Messages) {
    // One line per message with nine columns between bars: an assistant's "ok" with the thought
    // "t" gives "assistant|ok|-|-|t|-|-|-|". attached_files and attached_files_base are not among
    // the columns, so messages that differ just there compare equal.
    std::string out;
    // An absent value prints as "-" and a present one as its JSON, so a missing list and an empty
    // list "[]" stay distinguishable.
    auto json = [](const std::optional<TAIJson>& v) { return v ? v->dump() : std::string("-"); };
    for (const TAIMessage& m : Messages)
        out += m.role.toStdString() + "|" + m.content.toStdString() + "|" + json(m.tool_use) + "|" +
               json(m.tool_response) + "|" + m.thought.toStdString() + "|" +
               json(m.thinking_blocks) + "|" + json(m.meta) + "|" + json(m.client_meta) + "|" +
               (m.is_file_content ? "files" : "") + "\n";
    return out;
}

// The settings folder, the store and the conversation state of a first start, in a folder of
// the test's own.
class ConversationFiles : public ::testing::Test {
protected:
    // The order matters: the settings must point into Root before ConversationFolder() is asked
    // for the path. The tests delete files, change modes and prune in Folder, so a folder outside
    // Root has to stop here; a failed ASSERT in SetUp keeps gtest from running the test body.
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        Settings.Enter(Root.path());
        Folder = ConversationFolder();
        ASSERT_TRUE(Folder.startsWith(Root.path()));
        ResetConversationState();
    }
    // The reverse of SetUp: the state is reset while the test's own settings folder is still
    // entered.
    void TearDown() override {
        ResetConversationState();
        Settings.Leave();
    }
    // The conversation, the display history, the sent files and the current name are globals that
    // outlive a test. Tests also call this between saving and restoring, so that what they find
    // afterwards must have come from the files. The restore hook is emptied because tests install
    // lambdas that refer to their own local variables.
    static void ResetConversationState() {
        AppSettings.AICurrentConversationFile.clear();
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        AIFilesSent.clear();
        OnRestoreConversationHistory = {};
    }
    // The sample conversation with a display history, as the chat panel leaves it.
    static void StartSample(const QString& Title = QStringLiteral("First question")) {
        // Replaces the messages and the sent files but adds to whatever the recorder already
        // holds, so a test that counts events has to start from a cleared recorder.
        SetConversation(ConvSample());
        AIFilesSent = QStringList{QStringLiteral("/site/index.php"),
                                  QString::fromUtf8("/site/\xC3\xA9t\xC3\xA9.css")};
        TAIChatHistoryManager& h = AIChatHistoryManager();
        h.StartRecording();
        h.SetConversationTitle(Title);
        h.BeginSegment(QStringLiteral("user_question"));
        h.RecordDisplayEvent(QStringLiteral("addQuestion"), QStringLiteral("First question"), 1);
        // Must come before EndSegment, because a segment takes its API range from the message
        // count known when it ends. With ten messages synced, a segment begun at zero covers 0 to
        // 9.
        h.SyncWithAPIMessageCount(int(AIConversation.size()), int(AIFilesSent.size()));
        h.EndSegment();
    }
    QStringList FolderNames() const {
        // Folders are listed too, so that the pruning test can see one survive; hidden names are
        // not. The list is sorted by character code, so an expected list must be in that order:
        // ".api.json.gz" comes before ".json.gz" after the same time. A folder that does not exist
        // gives an empty list.
        QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Declared before Settings and therefore destroyed after it, so the folder still exists while
    // the settings object that was pointed into it goes away.
    QTemporaryDir Root;
    // Ends with a slash; the tests append bare file names to it directly.
    QString Folder;

private:
    assistantfiles::TTestSettingsFolder Settings;
};

// ---- messages -----------------------------------------------------------------------------------

TEST(ConversationMessages, TitlesAreOneLineOfAtMost120Characters) {
    // The limit applies to the text before the dots: 120 letters stay as they are, while 121
    // become 120 plus "...", 123 in all. The smiley takes two UTF-16 units, so 119 letters plus
    // the smiley are 121 units; a cut at 120 would leave half a surrogate pair, hence the expected
    // cut at 119.
    const QString long121 = QString(121, u'a');
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString Text;
        QString Title;
    } cases[] = {
        {QStringLiteral("  Why?  "), QStringLiteral("Why?")},
        {QStringLiteral("two\r\n\r\nwords"), QStringLiteral("two words")},
        {QStringLiteral("a\nb\rc\r\nd"), QStringLiteral("a b c d")},
        {QStringLiteral("many      blanks \n  here"), QStringLiteral("many blanks here")},
        {QString(120, u'a'), QString(120, u'a')},
        {long121, QString(120, u'a') + QStringLiteral("...")},
        // A character beyond the basic plane across the limit is not cut in half.
        {QString(119, u'a') + smiley, QString(119, u'a') + QStringLiteral("...")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(MakeConversationTitle(c.Text), c.Title);
    }
}

TEST(ConversationMessages, CuttingAtAnEditedQuestionTakesItsAttachedFilesAlong) {
    SetConversation(ConvSample());
    // Counts by role alone, so the attached files and the tool result are included. The ordinals
    // below leave those two out, which is why 5 here goes with a highest valid ordinal of 2.
    EXPECT_EQ(CountUserMessages(AIConversation), 5);
    // Ordinal counts typed questions from zero, and Kept is the number of messages left in front
    // of the cut. Ordinal 1 finds message 4, steps back over the files in message 3 and keeps 0 to
    // 2, so 3. Ordinal 2 finds message 8, which has an answer before it, and keeps 8. For "First
    // question" at ordinal 2 the text there differs, so the last match, message 1, decides and 1
    // is kept.
    const struct {
        const char* Question;
        int Ordinal;
        size_t Kept;
    } cases[] = {
        // The second typed question (the files and the tool result are not counted) is
        // message 4; its attached files, message 3, go too.
        {"Second question", 1, 3},
        {"  Second question \r\n", 1, 3},
        {"First question", 0, 1},
        {"Second question", 2, 8},
        // No longer at its ordinal: the last question with the text.
        {"Second question", 0, 8},
        {"Second question", 7, 8},
        {"Second question", -1, 8},
        {"First question", 2, 1},
        // Nothing matches: the whole conversation; a tool result is no question.
        {"Never asked", 0, 10},
        {"", 3, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Question) + " " + std::to_string(c.Ordinal));
        // The function reads the global conversation and hands back a separate list. The cases
        // share one SetConversation, so a call that shortened the global would upset the cases
        // after it.
        const TAIMessagesHistory cut =
            TruncateConversationAtQuestion(QLatin1String(c.Question), c.Ordinal);
        ASSERT_EQ(cut.size(), c.Kept);
        // Compared with a freshly built sample, so the content of the kept messages is checked as
        // well as their number.
        const TAIMessagesHistory whole = ConvSample();
        EXPECT_EQ(ConvDump(cut),
                  ConvDump(TAIMessagesHistory(whole.begin(), whole.begin() + long(c.Kept))));
    }
    // Counts outside the range are clamped: 100 gives all 10 messages and -1 gives none.
    EXPECT_EQ(CopyConversationPrefix(100).size(), 10U);
    EXPECT_TRUE(CopyConversationPrefix(-1).empty());
    // This test has no fixture to reset the global conversation, so it empties it itself.
    SetConversation(TAIMessagesHistory());
}

TEST(ConversationMessages, ContentBlocksLoseTheirDataBeforeSaving) {
    // The blank after one "type": shows that spacing does not matter for recognition and is not
    // carried over to the result. The word "data" inside the text block is there to show that the
    // key is removed from a source and not wherever the word occurs.
    const QString blocks = QStringLiteral(
        "[{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/png\","
        "\"data\":\"iVBORw0KGgo=\",\"path\":\"/site/a.png\"}},"
        "{\"type\": \"document\",\"source\":{\"type\":\"base64\",\"data\":\"JVBERi0=\"}},"
        "{\"type\":\"text\",\"text\":\"see \\\"data\\\"\"}]");
    EXPECT_TRUE(LooksLikeContentBlocks(QStringLiteral("  \n") + blocks));
    // The array is written again in compact form with its keys in their old order. Each source
    // loses "data" and keeps its other members; the path is what still identifies the image.
    EXPECT_EQ(StripContentBlockData(blocks),
              QStringLiteral("[{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":"
                             "\"image/png\",\"path\":\"/site/a.png\"}},{\"type\":\"document\","
                             "\"source\":{\"type\":\"base64\"}},{\"type\":\"text\",\"text\":"
                             "\"see \\\"data\\\"\"}]"));
    // Text blocks alone do not count, nor does a single object with an image type, nor an empty
    // array. Such content is left to be treated as ordinary text.
    for (const char* text :
         {"[{\"type\":\"text\",\"text\":\"x\"}]", "{\"type\":\"image\",\"a\":1}", "[ ]"})
        EXPECT_FALSE(LooksLikeContentBlocks(QLatin1String(text))) << text;
    // What is not an array comes back as it was.
    for (const char* text : {"plain text", "[not json \"type\":\"image\"", "{\"a\":1}"})
        EXPECT_EQ(StripContentBlockData(QLatin1String(text)), QLatin1String(text));
}

// ---- saving and restoring -----------------------------------------------------------------------

TEST_F(ConversationFiles, NothingIsSavedBeforeTheServiceAnswered) {
    // A display history but no answer yet.
    StartSample();
    // The system message and the first question, with no answer among them. The display history is
    // there, so the missing answer is the one reason left for the refusal. The range is copied
    // first because SetConversation replaces the list it is taken from.
    TAIMessagesHistory asked(AIConversation.begin(), AIConversation.begin() + 2);
    SetConversation(asked);
    EXPECT_FALSE(SaveCurrentConversation());
    // An answer but no display history.
    SetConversation(ConvSample());
    // Now the other half is missing: there are answers but no display history. Saving needs both,
    // and a refusal must leave neither a file, an index nor a current name behind.
    AIChatHistoryManager().Clear();
    EXPECT_FALSE(SaveCurrentConversation());
    EXPECT_TRUE(FolderNames().isEmpty());
    EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
}

TEST_F(ConversationFiles, SavingWritesThePairTheIndexAndTheCurrentName) {
    StartSample();
    // An image attached to a question: its data is not stored, its path is.
    AIConversation[1].content = QStringLiteral(
        "[{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/png\","
        "\"data\":\"iVBORw0KGgo=\",\"path\":\"/site/a.png\"}},{\"type\":\"text\",\"text\":"
        "\"First question\"}]");
    ASSERT_TRUE(SaveCurrentConversation());
    const QString name = AppSettings.AICurrentConversationFile;
    // A fatal check, because the file names expected below are built from the first 15 characters,
    // the date and time part such as "20250102_030405".
    ASSERT_TRUE(ParseConversationFileTime(name).isValid()) << name.toStdString();
    EXPECT_LT(ParseConversationFileTime(name).secsTo(QDateTime::currentDateTime()), 60);
    EXPECT_TRUE(name.endsWith(QLatin1String(".json.gz")));
    const QString companion = GetApiCompanionFileName(name);
    EXPECT_EQ(FolderNames(), (QStringList{name.left(15) + QStringLiteral(".api.json.gz"),
                                          name.left(15) + QStringLiteral(".json.gz"),
                                          QStringLiteral("index.json")}));
    // The name is in the store at once.
    EXPECT_TRUE(assistantfiles::FileBytes(RegistryFileName).contains(name.toUtf8()));

    // The companion as gzip's and python's readers see it.
    const QByteArray text =
        assistantfiles::RunProgram(QStringLiteral("zcat"), {Folder + companion});
    // The text ends right after the files_sent list, so that key is last and no tools folder is
    // written when none was set.
    EXPECT_TRUE(text.endsWith("]}\r\n"));
    EXPECT_FALSE(text.contains("iVBORw0KGgo="));
    EXPECT_TRUE(text.contains("\"files_sent\":[\"/site/index.php\",\"/site/\\u00e9t\\u00e9.css\"]"))
        << text.toStdString();
    // Prints the top-level keys, then the keys of each of the ten messages, then the content of
    // message 1: twelve lines, which is why twelve are compared. Decoding as ASCII makes the
    // script fail on a byte outside that range, so it also checks that other characters were
    // escaped.
    const QByteArray keys = assistantfiles::RunPython(
        QStringLiteral("import json,sys\n"
                       "d=json.loads(sys.stdin.buffer.read().decode('ascii'))\n"
                       "print(','.join(d))\n"
                       "for m in d['messages']: print(','.join(m))\n"
                       "print(d['messages'][1]['content'])\n"),
        text);
    // Optional keys appear just where a message has the value, while role and content are written
    // for each message, even with empty content. The content of message 1 comes out without its
    // base64 data.
    EXPECT_EQ(keys.split('\n').mid(0, 12),
              (QList<QByteArray>{
                  "messages,files_sent", "role,content", "role,content", "role,content",
                  "role,content,client_meta", "role,content",
                  "role,content,tool_use,thought,thinking_blocks,meta",
                  "role,content,tool_response", "role,content", "role,content", "role,content",
                  "[{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":"
                  "\"image/png\",\"path\":\"/site/a.png\"}},{\"type\":\"text\",\"text\":"
                  "\"First question\"}]"}))
        << keys.toStdString();

    TConversationIndex index =
        TAIChatHistoryManager::LoadConversationIndex(Folder + QStringLiteral("index.json"));
    ASSERT_EQ(index.Entries.size(), 1);
    EXPECT_EQ(index.Entries[0].FileName, name);
    EXPECT_EQ(index.Entries[0].Title, QStringLiteral("First question"));
    // Compared as formatted text because the index keeps the start to the second, while the
    // recorder's own time can have milliseconds.
    EXPECT_EQ(FormatHistoryDateTime(index.Entries[0].StartTime),
              FormatHistoryDateTime(AIChatHistoryManager().History().ConversationStartTime));

    // The next save keeps the name and the one index entry.
    AIChatHistoryManager().SetConversationTitle(QStringLiteral("Renamed"));
    // A current name is already set, so this save overwrites the same pair and changes the index
    // entry in its place. Three files and one entry must remain.
    ASSERT_TRUE(SaveCurrentConversation());
    EXPECT_EQ(AppSettings.AICurrentConversationFile, name);
    EXPECT_EQ(FolderNames().size(), 3);
    index = TAIChatHistoryManager::LoadConversationIndex(Folder + QStringLiteral("index.json"));
    ASSERT_EQ(index.Entries.size(), 1);
    EXPECT_EQ(index.Entries[0].Title, QStringLiteral("Renamed"));

    // A name given: only its bare name counts, in the conversation folder; plain text.
    ASSERT_TRUE(SaveCurrentConversation(Root.filePath(QStringLiteral("elsewhere/copy.json"))));
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("copy.json")));
    EXPECT_TRUE(assistantfiles::FileBytes(Folder + QStringLiteral("copy.api.json"))
                    .startsWith("{\"messages\""));
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("elsewhere"))));
    // Saving under a given name makes a copy; the conversation goes on under the name it had.
    EXPECT_EQ(AppSettings.AICurrentConversationFile, name);
}

TEST_F(ConversationFiles, ARestoredConversationIsTheSavedOne) {
    StartSample(QString::fromUtf8("\xC3\x9C"
                                  "ber \xE6\x97\xA5"));
    ASSERT_TRUE(SaveCurrentConversation());
    // The dump, the file list and the history are copied before the reset, which empties the
    // globals they come from.
    const std::string saved = ConvDump(AIConversation);
    const QStringList files = AIFilesSent;
    const TAIChatHistory history = AIChatHistoryManager().History();
    const QString name = AppSettings.AICurrentConversationFile;

    // After the reset the name is the one link back to the files, so the comparisons below cannot
    // be met by leftover state.
    ResetConversationState();
    AppSettings.AICurrentConversationFile = name;
    int replays = 0;
    OnRestoreConversationHistory = [&] { ++replays; };
    RestoreCurrentConversation();
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(ConvDump(AIConversation), saved);
    // Checked on its own because the flag has no key in the saved message; it has to be rebuilt
    // from client_meta.
    EXPECT_TRUE(AIConversation[3].is_file_content);
    EXPECT_EQ(AIFilesSent, files);
    const TAIChatHistory& back = AIChatHistoryManager().History();
    EXPECT_EQ(back.ConversationTitle, history.ConversationTitle);
    ASSERT_EQ(back.DisplayEvents.size(), 1);
    EXPECT_EQ(back.DisplayEvents[0].Timestamp, history.DisplayEvents[0].Timestamp);
    EXPECT_EQ(back.Segments.size(), 1);
    EXPECT_EQ(back.APIMessageCount, 10);
    EXPECT_EQ(AppSettings.AICurrentConversationFile, name);

    // A companion in an older form: the file flag on the message itself, empty lists dropped.
    ASSERT_TRUE(WriteHistoryText(
        Folder + GetApiCompanionFileName(name),
        QStringLiteral("{\"messages\":[{\"role\":\"user\",\"content\":\"files\","
                       "\"is_file_content\":true,\"tool_use\":[],\"meta\":{\"a\":[1]}},"
                       "{\"role\":\"assistant\",\"content\":\"ok\",\"thought\":\"t\"}]}")));
    // Restores over a conversation that is already loaded, so the old content must be replaced and
    // not added to.
    RestoreCurrentConversation();
    // The empty tool_use list reads as absent, while meta keeps its inner list. The flag found on
    // the message itself gives "files" without any client_meta being made up for it.
    EXPECT_EQ(ConvDump(AIConversation), "user|files|-|-||-|{\"a\":[1]}|-|files\n"
                                        "assistant|ok|-|-|t|-|-|-|\n");
    // The older companion has no files_sent, and that must clear the list from the previous
    // restore.
    EXPECT_TRUE(AIFilesSent.isEmpty());
}

// The folder the model's tools worked in goes with the conversation: loaded again, the names it
// gives mean what they meant, whatever tab is active then. An older file without it leaves the
// conversation to take the first folder there is.
TEST_F(ConversationFiles, TheToolsFolderComesBackWithTheConversation) {
    StartSample();
    RestoreConversationToolBase(QStringLiteral("/work/site/"));
    ASSERT_TRUE(SaveCurrentConversation());
    const QString name = AppSettings.AICurrentConversationFile;
    // With these arguments the parser reports bad text through its result instead of throwing.
    const TAIJson companion = TAIJson::parse(
        ReadHistoryText(Folder + GetApiCompanionFileName(name)).toStdString(), nullptr, false);
    // The default is an empty string, so a missing key fails the comparison. The trailing slash
    // has to be kept.
    EXPECT_EQ(companion.value("tool_base_folder", std::string()), "/work/site/");

    ResetConversationState();
    EXPECT_TRUE(ConversationToolBase().isEmpty());
    AppSettings.AICurrentConversationFile = name;
    RestoreCurrentConversation();
    EXPECT_EQ(ConversationToolBase(), QStringLiteral("/work/site/"));
    EXPECT_EQ(GetToolBaseFolder(), QStringLiteral("/work/site/"));

    ASSERT_TRUE(WriteHistoryText(Folder + GetApiCompanionFileName(name),
                                 QStringLiteral("{\"messages\":[{\"role\":\"assistant\","
                                                "\"content\":\"ok\"}]}")));
    // No reset before this restore: the folder left by the previous one must go when the companion
    // names none.
    RestoreCurrentConversation();
    EXPECT_TRUE(ConversationToolBase().isEmpty());
    EndConversationToolBase();
}

// The conversations hold the questions, the answers and the files sent: files 0600 in a folder
// 0700, also where an older version left the folder and its files open to others.
TEST_F(ConversationFiles, TheFilesAreTheOwnersAlone) {
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky. A path that cannot be read gives -1, so a missing file fails the comparison instead
    // of passing.
    const auto mode = [](const QString& Path) {
        struct stat st {};
        return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    StartSample();
    ASSERT_TRUE(SaveCurrentConversation());
    const QString name = AppSettings.AICurrentConversationFile;
    const QStringList files = {Folder + name, Folder + GetApiCompanionFileName(name),
                               Folder + QStringLiteral("index.json")};
    EXPECT_EQ(mode(Folder), 0700);
    for (const QString& f : files)
        EXPECT_EQ(mode(f), 0600) << f.toStdString();

    // As an older version left them.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0755), 0);
    for (const QString& f : files)
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    // Gives the second save something new to write after the modes were loosened to 0755 and 0644.
    // That save must bring the folder and all three files back, including the index.
    AIChatHistoryManager().RecordDisplayEvent(QStringLiteral("addQuestion"),
                                              QStringLiteral("Again"), 9);
    ASSERT_TRUE(SaveCurrentConversation());
    EXPECT_EQ(mode(Folder), 0700);
    for (const QString& f : files)
        EXPECT_EQ(mode(f), 0600) << f.toStdString();
}

TEST_F(ConversationFiles, AGoneFileClearsTheCurrentName) {
    AppSettings.AICurrentConversationFile = QStringLiteral("20250101_000000.json.gz");
    // Puts the name into the store first; otherwise the later check that it is gone from there
    // would prove nothing.
    SaveCurrentConversationFile();
    RestoreCurrentConversation();
    EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
    EXPECT_TRUE(AIConversation.empty());
    EXPECT_FALSE(assistantfiles::FileBytes(RegistryFileName).contains("20250101_000000"));
    // A name with a folder in it reads nothing outside the conversation folder.
    StartSample();
    ASSERT_TRUE(SaveCurrentConversation(QStringLiteral("outside.json")));
    // Moves a complete, readable pair to exactly where "../outside.json" leads. An empty
    // conversation afterwards therefore means that the path was refused, not that nothing was
    // found there.
    for (const char* f : {"outside.json", "outside.api.json"})
        ASSERT_TRUE(QDir().rename(Folder + QLatin1String(f),
                                  Folder + QStringLiteral("../") + QLatin1String(f)));
    ResetConversationState();
    AppSettings.AICurrentConversationFile = QStringLiteral("../outside.json");
    RestoreCurrentConversation();
    EXPECT_TRUE(AIConversation.empty());
    EXPECT_FALSE(AIChatHistoryManager().HasHistory());
    EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
    // Nor is the index or a companion taken for a conversation: read, written or moved aside.
    const QString index = Folder + QStringLiteral("index.json");
    const QByteArray indexBytes = assistantfiles::FileBytes(index);
    // Names that cannot belong to a conversation, the index in either letter case among them.
    // Restoring clears such a name and an explicit save returns false; in both the index must keep
    // its bytes and no file may be set aside.
    for (const char* name : {"index.json", "INDEX.JSON", "x.api.json", "current.json"}) {
        SCOPED_TRACE(name);
        AppSettings.AICurrentConversationFile = QLatin1String(name);
        RestoreCurrentConversation();
        EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
        StartSample();
        EXPECT_FALSE(SaveCurrentConversation(QLatin1String(name)));
        ResetConversationState();
        EXPECT_EQ(assistantfiles::FileBytes(index), indexBytes);
        EXPECT_TRUE(QDir(Folder).entryList({QStringLiteral("*.damaged*")}).isEmpty());
    }
    // A current name that cannot be one starts a new conversation file.
    StartSample();
    AppSettings.AICurrentConversationFile = QStringLiteral("index.json");
    ASSERT_TRUE(SaveCurrentConversation());
    EXPECT_TRUE(ParseConversationFileTime(AppSettings.AICurrentConversationFile).isValid());
    // One entry is the new conversation. The other is outside.json, which was indexed when it was
    // saved under that name and stays listed although its files were moved.
    EXPECT_EQ(TAIChatHistoryManager::LoadConversationIndex(index).Entries.size(), 2);
}

TEST_F(ConversationFiles, ADamagedPairIsSetAsideAndTheChatStartsEmpty) {
    StartSample();
    ASSERT_TRUE(SaveCurrentConversation());
    const QString name = AppSettings.AICurrentConversationFile;
    const QString display = Folder + name;
    const QString companion = GetApiCompanionFileName(display);
    // Both good halves are kept so that each case can break one and pair it with a sound other.
    // One bad half is enough for the two files to be set aside together.
    const QByteArray goodDisplay = assistantfiles::FileBytes(display);
    const QByteArray goodCompanion = assistantfiles::FileBytes(companion);
    // Another conversation in the index stays there.
    assistantfiles::PutFile(Folder + QStringLiteral("other.json.gz"), "");
    TAIChatHistoryManager::UpdateConversationInIndex(Folder + QStringLiteral("index.json"),
                                                     QStringLiteral("other.json.gz"), QDateTime(),
                                                     QStringLiteral("Other"));
    // Runs the text through the program's own writer; the ".gz" name makes it compress. These
    // cases thus fail on their content and not on the compression. The bytes are read before the
    // temporary folder is removed on return.
    auto packed = [](const char* Text) {
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("x.gz"));
        WriteHistoryText(f, QLatin1String(Text));
        return assistantfiles::FileBytes(f);
    };
    const struct {
        const char* What;
        QByteArray Display;
        QByteArray Companion;
    } cases[] = {
        {"companion not JSON", goodDisplay, packed("{\"messages\":[")},
        {"companion an array", goodDisplay, packed("[{\"role\":\"user\",\"content\":\"x\"}]")},
        {"companion a string", goodDisplay, packed("\"messages\"")},
        {"companion without messages", goodDisplay, packed("{\"files_sent\":[]}")},
        {"messages not a list", goodDisplay, packed("{\"messages\":{}}")},
        {"a message without content", goodDisplay,
         packed("{\"messages\":[{\"role\":\"user\",\"content\":\"a\"},{\"role\":\"assistant\"}]}")},
        {"a role that is a number", goodDisplay,
         packed("{\"messages\":[{\"role\":1,\"content\":\"a\"}]}")},
        {"companion cut short", goodDisplay, goodCompanion.left(goodCompanion.size() / 2)},
        {"display history cut short", goodDisplay.left(goodDisplay.size() / 2), goodCompanion},
        {"display history not an object", packed("[]"), goodCompanion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Clears what the previous case set aside. With a ".damaged" file already there, the next
        // one would get another suffix and the name checks below would miss it.
        for (const QString& f : QDir(Folder).entryList({QStringLiteral("*.damaged*")}))
            QFile::remove(Folder + f);
        assistantfiles::PutFile(display, c.Display);
        assistantfiles::PutFile(companion, c.Companion);
        // The previous case made the index forget this conversation, so its entry is put back for
        // the restore to remove.
        TAIChatHistoryManager::UpdateConversationInIndex(Folder + QStringLiteral("index.json"),
                                                         name, QDateTime(), QStringLiteral("t"));
        ResetConversationState();
        // Fills the globals with a conversation first, so that the restore has to empty them. The
        // name is set last because the reset clears it.
        StartSample();
        AppSettings.AICurrentConversationFile = name;
        bool replayed = false;
        // The replay hook belongs to a successful restore and must stay silent here.
        OnRestoreConversationHistory = [&] { replayed = true; };
        RestoreCurrentConversation();

        // Nothing is lost: the pair is beside, byte for byte, under names nothing else takes.
        EXPECT_FALSE(QFileInfo::exists(display));
        EXPECT_FALSE(QFileInfo::exists(companion));
        EXPECT_EQ(assistantfiles::FileBytes(display + QStringLiteral(".damaged")), c.Display);
        EXPECT_EQ(assistantfiles::FileBytes(companion + QStringLiteral(".damaged")), c.Companion);
        // The chat starts empty, under no name; the index forgets the conversation.
        EXPECT_FALSE(replayed);
        EXPECT_TRUE(AIConversation.empty());
        EXPECT_TRUE(AIFilesSent.isEmpty());
        EXPECT_FALSE(AIChatHistoryManager().HasHistory());
        EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
        const TConversationIndex index =
            TAIChatHistoryManager::LoadConversationIndex(Folder + QStringLiteral("index.json"));
        ASSERT_EQ(index.Entries.size(), 1);
        EXPECT_EQ(index.Entries[0].FileName, QStringLiteral("other.json.gz"));
        // The clean-up leaves them alone.
        PruneConversationFiles(QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
        EXPECT_TRUE(QFileInfo::exists(display + QStringLiteral(".damaged")));
        EXPECT_TRUE(QFileInfo::exists(companion + QStringLiteral(".damaged")));
    }
    // A second damaged pair of the same name does not take the first one's place.
    assistantfiles::PutFile(display, "x");
    // Here a display file stands alone without its companion, and the ".damaged" name from the
    // last case is still taken, so the new one has to become ".damaged-2".
    AppSettings.AICurrentConversationFile = name;
    RestoreCurrentConversation();
    EXPECT_EQ(assistantfiles::FileBytes(display + QStringLiteral(".damaged-2")), QByteArray("x"));
    EXPECT_TRUE(QFileInfo::exists(display + QStringLiteral(".damaged")));
}

// ---- pruning ------------------------------------------------------------------------------------

TEST_F(ConversationFiles, PruningRemovesOnlyConversationsOlderThanSixMonths) {
    // Six months back from this moment is 2025-02-15 12:00:00. The pair named 20250215_115959 is
    // one second older and goes; 20250215_120000 is exactly on the limit and stays.
    const QDateTime now(QDate(2025, 8, 15), QTime(12, 0, 0));
    // Well past the limit, but the current conversation and its companion are exempt.
    AppSettings.AICurrentConversationFile = QStringLiteral("20240101_000000.json.gz");
    const QStringList removed = {
        QStringLiteral("20250101_100000.json.gz"), QStringLiteral("20250101_100000.api.json.gz"),
        QStringLiteral("20250215_115959.json"), QStringLiteral("20250215_115959.api.json")};
    // A name has to fit the date-time form completely, name a real date and belong to a display
    // file before its age counts. A companion is removed along with its conversation and not by
    // its own name.
    const QStringList kept = {
        QStringLiteral("20250215_120000.json.gz"), // exactly six months: not older
        QStringLiteral("20250215_120000.api.json.gz"),
        QStringLiteral("20250701_080000.json.gz"),
        QStringLiteral("20240101_000000.json.gz"), // the current conversation
        QStringLiteral("20240101_000000.api.json.gz"),
        QStringLiteral("20240101_000001.api.json.gz"), // a companion alone
        QStringLiteral("20240101_000002.API.JSON"),
        QStringLiteral("20240101-000003.json.gz"), // a hyphen where the "_" goes
        QStringLiteral("20241301_000000.json.gz"), // no such month
        QStringLiteral("2024010a_000000.json"),
        QStringLiteral("20240101_0000.json"),
        QStringLiteral("20240101_000004.txt"),
        QStringLiteral("20240101_000005.json.gz.damaged"),
        QStringLiteral("current.json"),
        QStringLiteral("index.json"),
    };
    ASSERT_TRUE(QDir().mkpath(Folder));
    for (const QString& f : removed + kept)
        if (f != QStringLiteral("index.json"))
            assistantfiles::PutFile(Folder + f, "{}");
    // A folder named like an old conversation is no file.
    QDir().mkpath(Folder + QStringLiteral("20240101_000006.json"));
    // Each entry gets the start time now, so an entry that disappears does so because of its file
    // name or its missing file, not because of the time in the index.
    TConversationIndex index;
    for (const char* f : {"20250101_100000.json.gz", "20250701_080000.json.gz", "gone.json.gz",
                          "20240101_000000.json.gz", "20250215_115959.json"})
        index.Entries.append({QLatin1String(f), QStringLiteral("t"), now});
    const QString indexFile = Folder + QStringLiteral("index.json");
    ASSERT_TRUE(TAIChatHistoryManager::SaveConversationIndex(indexFile, index));

    PruneConversationFiles(now);
    QStringList expected = kept;
    expected << QStringLiteral("20240101_000006.json");
    expected.sort();
    EXPECT_EQ(FolderNames(), expected);
    QStringList left;
    for (const TConversationIndexEntry& e :
         TAIChatHistoryManager::LoadConversationIndex(indexFile).Entries)
        left << e.FileName;
    // Two of the five entries went with their pruned files and gone.json.gz because it has no
    // file. The two left keep their order.
    EXPECT_EQ(left, (QStringList{QStringLiteral("20250701_080000.json.gz"),
                                 QStringLiteral("20240101_000000.json.gz")}));

    // Nothing more to drop: the index is not written again.
    assistantfiles::PutFile(indexFile, assistantfiles::FileBytes(indexFile).replace(
                                           "\"updated_at\":\"", "\"updated_at\":\"X"));
    // The X put in front of the update time is not something a fresh index would contain, so
    // unchanged bytes show that the file was not written again.
    const QByteArray before = assistantfiles::FileBytes(indexFile);
    PruneConversationFiles(now);
    EXPECT_EQ(assistantfiles::FileBytes(indexFile), before);
}

TEST(ConversationNames, FileTimesComeFromTheFirstFifteenCharacters) {
    // The form is eight digits, an underscore and six digits; what follows is ignored, as with
    // "-2.json.gz". Signs in place of digits, as in "2025-102" or "0304+5", are refused, and the
    // date and time must exist: no 29 February 2025 and no hour 24.
    const struct {
        const char* Name;
        const char* Time; // or nullptr: no time
    } cases[] = {
        {"20250102_030405.json.gz", "2025-01-02 03:04:05"},
        {"20250102_030405", "2025-01-02 03:04:05"},
        {"20240229_235959-2.json.gz", "2024-02-29 23:59:59"},
        {"20250229_000000.json.gz", nullptr},
        {"20250102_240000.json.gz", nullptr},
        {"20250102-030405.json.gz", nullptr},
        {"2025010_2030405.json.gz", nullptr},
        {"20250102_03040.json", nullptr},
        {"2025-102_030405.json", nullptr},
        {"20250102_0304+5.json", nullptr},
        {"index.json", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QDateTime t = ParseConversationFileTime(QLatin1String(c.Name));
        if (!c.Time)
            EXPECT_FALSE(t.isValid());
        else
            EXPECT_EQ(FormatHistoryDateTime(t), QLatin1String(c.Time));
    }
}

// ---- a writer killed during a save --------------------------------------------------------------

// Text that packs poorly, so that writing a file takes a while: letters from a fixed sequence.
QString ConvNoise(quint32& Seed, int Length) {
    // Seed is carried on through the reference, so successive calls give different text while each
    // run gives the same. The letter comes from the upper bits because the low bits of such a
    // generator repeat after short periods.
    QString text(Length, u' ');
    for (QChar& c : text) {
        Seed = Seed * 1103515245U + 12345U;
        c = QChar(u'a' + int((Seed >> 16) % 26));
    }
    return text;
}

// The child run of the test below: saves a large conversation under the name it is given, over
// and over, saying "saved" after each save, until it is killed.
TEST(DISABLED_ConversationWriterChild, SavesUntilKilled) {
    // The DISABLED_ prefix keeps the endless loop out of normal runs. Started by hand without the
    // variable, the test fails here before it touches any folder.
    const QString name = qEnvironmentVariable("CORVEL_CONVERSATION_NAME");
    ASSERT_FALSE(name.isEmpty());
    // The child has no fixture. It finds the conversation folder through the environment its
    // parent passes on, and this must lead to the parent's Folder, or the parent would look at
    // files the child never wrote.
    PortableMode = false;
    InitAppFolders();
    AppSettings.AICurrentConversationFile = name;
    quint32 seed = 7;
    TAIMessagesHistory messages;
    // 200 rounds of two messages make the 400, and the loop below makes the 5000 events, that the
    // parent test expects; the numbers must be changed together. It is over two million
    // characters, which keeps each save going long enough to be caught in the middle.
    for (int i = 0; i < 200; ++i) {
        messages.push_back(ConvMsg("user", ConvNoise(seed, 2000)));
        messages.push_back(ConvMsg("assistant", ConvNoise(seed, 4000)));
    }
    SetConversation(messages);
    TAIChatHistoryManager& h = AIChatHistoryManager();
    h.StartRecording();
    for (int i = 0; i < 5000; ++i)
        h.RecordDisplayEvent(QStringLiteral("addAnswer"), ConvNoise(seed, 200), i / 25);
    h.SyncWithAPIMessageCount(400, 0);
    for (int round = 0;; ++round) {
        // A new title each round makes successive saves differ.
        h.SetConversationTitle(QStringLiteral("Round %1").arg(round));
        ASSERT_TRUE(SaveCurrentConversation());
        std::printf("saved %d\n", round);
        // Standard output is a pipe here and therefore buffered in blocks; without the flush the
        // parent could wait long for its first "saved".
        std::fflush(stdout);
    }
}

// Whether the process has a file of Folder open: it is writing one.
bool ConvWritingIn(qint64 Pid, const QString& Folder) {
    // The entries here are links to the files the process has open. QDir::System is needed to list
    // those whose target is no ordinary path, such as pipes. A process that has ended gives an
    // empty list and so false.
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(Pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System))
        if (QFile::symLinkTarget(fds + fd).startsWith(Folder))
            return true;
    return false;
}

TEST_F(ConversationFiles, AWriterKilledDuringASaveLeavesTheLastSaveReadable) {
    const QString name = QStringLiteral("20250101_120000.json.gz");
    ASSERT_TRUE(QDir().mkpath(Folder));
    // The system shows open files by their resolved path, so Folder has to be resolved as well for
    // the prefix to match. The folder is created first because a missing one resolves to an empty
    // path, and the prefix "/" would match nearly anything.
    const QString folder = QFileInfo(Folder).canonicalFilePath() + u'/';
    // Killed while it writes a file: the first, second... file it writes after a whole save.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVEL_CONVERSATION_NAME"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Starts this same test program again, with the filter that selects just the child test
        // and the option that lets a disabled one run.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=DISABLED_ConversationWriterChild.*")});
        ASSERT_TRUE(child.waitForStarted(20000));
        QByteArray said;
        // One whole save must exist before the kill, or there would be nothing to restore. The
        // loop also ends if the child exits early, and the check below then shows its error
        // output.
        while (!said.contains("saved") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("saved")) << child.readAllStandardError().toStdString();
        // Counted polls, not time: a child that never writes again ends the wait.
        int writes = 0;
        // Counts the changes from not writing to writing, so a file that stays open over many
        // polls counts once. In round 1, polls of no, yes, yes, no, yes give 0, 1, 1, 1, 2 and the
        // loop stops there, with a file just seen open. A write that begins and ends between two
        // polls is not counted.
        bool writing = false;
        for (long polls = 0; writes <= round && polls < 20000000; ++polls) {
            const bool now = ConvWritingIn(child.processId(), folder);
            writes += now && !writing;
            writing = now;
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        // Waits until the process is really gone, so that nothing changes the files while they are
        // read.
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_GT(writes, round) << "the child was not seen writing";

        ResetConversationState();
        AppSettings.AICurrentConversationFile = name;
        RestoreCurrentConversation();
        EXPECT_EQ(AppSettings.AICurrentConversationFile, name);
        // The full numbers of messages and events show that a complete pair was read. Which
        // round's save it is does not matter, since the kill may come before or after a new file
        // has taken its place.
        EXPECT_EQ(AIConversation.size(), 400U);
        EXPECT_EQ(AIChatHistoryManager().History().DisplayEvents.size(), 5000);
        // A pair taken for damaged would have been set aside, so an empty list confirms that the
        // restore accepted both files.
        EXPECT_TRUE(QDir(Folder).entryList({QStringLiteral("*.damaged*")}).isEmpty());
    }
}

} // namespace
