// The display history recorder and the conversation files: the segment rules, the files as
// zcat and python's json read them (key order, "\u" escapes, one line and CR LF), gzip and zlib
// data, damaged files, the index, and the names and date-times of the files.
#include "assistant/chathistory.h"
#include "assistant/tests/filetesting.h"

#include "foundation/myunicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

namespace {

QByteArray HistoryZlib(const QByteArray& Plain) {
    uLongf size = compressBound(uLong(Plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(Plain.constData()), uLong(Plain.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// A title with accented letters, a CJK character, one beyond the basic plane, a quote and a
// backslash.
const QString AccentedTitle =
    QString::fromUtf8("Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \"q\" \\");

// A recorder with a conversation of two questions and an answer.
void RecordSample(TAIChatHistoryManager& H) {
    H.StartRecording();
    H.SetConversationTitle(AccentedTitle);
    H.BeginSegment(QStringLiteral("user_question"));
    H.RecordDisplayEvent(QStringLiteral("addQuestion"), QStringLiteral("Why <b>?</b>"), 1);
    H.SyncWithAPIMessageCount(2, 0);
    H.BeginSegment(QStringLiteral("assistant_answer"));
    H.RecordDisplayEvent(QStringLiteral("addAnswer"),
                         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                           "e\r\n"),
                         2);
    H.RecordDisplayEvent(QStringLiteral("endAnswer"), QString(), 2);
    H.SyncWithAPIMessageCount(3, 1);
    H.EndSegment();
}

void ExpectSameHistory(const TAIChatHistory& A, const TAIChatHistory& B) {
    EXPECT_EQ(A.APIMessageCount, B.APIMessageCount);
    EXPECT_EQ(A.FilesSentCount, B.FilesSentCount);
    EXPECT_EQ(A.ConversationTitle, B.ConversationTitle);
    // The start time is written to the second.
    EXPECT_EQ(FormatHistoryDateTime(A.ConversationStartTime),
              FormatHistoryDateTime(B.ConversationStartTime));
    ASSERT_EQ(A.DisplayEvents.size(), B.DisplayEvents.size());
    for (qsizetype i = 0; i < A.DisplayEvents.size(); ++i) {
        const TAIChatDisplayEvent& a = A.DisplayEvents[i];
        const TAIChatDisplayEvent& b = B.DisplayEvents[i];
        EXPECT_EQ(a.Timestamp, b.Timestamp) << i; // to the millisecond
        EXPECT_EQ(a.Command, b.Command);
        EXPECT_EQ(a.Data, b.Data);
        EXPECT_EQ(a.APIMessageIndex, b.APIMessageIndex);
    }
    ASSERT_EQ(A.Segments.size(), B.Segments.size());
    for (qsizetype i = 0; i < A.Segments.size(); ++i) {
        EXPECT_EQ(A.Segments[i].SegmentType, B.Segments[i].SegmentType);
        EXPECT_EQ(A.Segments[i].APIMessageStartIndex, B.Segments[i].APIMessageStartIndex);
        EXPECT_EQ(A.Segments[i].APIMessageEndIndex, B.Segments[i].APIMessageEndIndex);
        EXPECT_EQ(A.Segments[i].DisplayEventStartIndex, B.Segments[i].DisplayEventStartIndex);
        EXPECT_EQ(A.Segments[i].DisplayEventEndIndex, B.Segments[i].DisplayEventEndIndex);
    }
}

// ---- recording ----------------------------------------------------------------------------------

TEST(ChatHistoryRecorder, SegmentsCoverWhatWasRecordedBetweenTheirEnds) {
    TAIChatHistoryManager h;
    EXPECT_FALSE(h.RecordingEnabled());
    EXPECT_FALSE(h.HasHistory());
    // Nothing is kept while recording is off.
    h.RecordDisplayEvent(QStringLiteral("addQuestion"), QStringLiteral("lost"), 0);
    EXPECT_TRUE(h.History().DisplayEvents.isEmpty());
    EXPECT_FALSE(h.History().ConversationStartTime.isValid());

    h.StartRecording();
    const QDateTime started = h.History().ConversationStartTime;
    EXPECT_TRUE(started.isValid());
    // An empty segment is not kept.
    h.BeginSegment(QStringLiteral("empty"));
    h.EndSegment();
    EXPECT_TRUE(h.History().Segments.isEmpty());

    RecordSample(h);
    // Begin closed the question's segment; End the answer's.
    ASSERT_EQ(h.History().Segments.size(), 2);
    const TAIChatConversationSegment& q = h.History().Segments[0];
    EXPECT_EQ(q.SegmentType, QStringLiteral("user_question"));
    EXPECT_EQ(q.APIMessageStartIndex, 0);
    EXPECT_EQ(q.APIMessageEndIndex, 1);
    EXPECT_EQ(q.DisplayEventStartIndex, 0);
    EXPECT_EQ(q.DisplayEventEndIndex, 0);
    const TAIChatConversationSegment& a = h.History().Segments[1];
    EXPECT_EQ(a.SegmentType, QStringLiteral("assistant_answer"));
    EXPECT_EQ(a.APIMessageStartIndex, 2);
    EXPECT_EQ(a.APIMessageEndIndex, 2);
    EXPECT_EQ(a.DisplayEventStartIndex, 1);
    EXPECT_EQ(a.DisplayEventEndIndex, 2);

    // A segment with API messages and no events is kept; End with none open adds nothing.
    h.BeginSegment(QStringLiteral("tool_round"));
    h.SyncWithAPIMessageCount(5, 1);
    h.EndSegment();
    h.EndSegment();
    ASSERT_EQ(h.History().Segments.size(), 3);
    EXPECT_EQ(h.History().Segments[2].DisplayEventStartIndex, 3);
    EXPECT_EQ(h.History().Segments[2].DisplayEventEndIndex, 2);
    EXPECT_EQ(h.History().Segments[2].APIMessageEndIndex, 4);

    EXPECT_EQ(h.GetCurrentAPIMessageCount(), 5);
    EXPECT_EQ(h.GetDisplayEventsForReplay().size(), 3);
    EXPECT_TRUE(h.HasHistory());
    // Starting again keeps the conversation's start.
    h.StopRecording();
    h.StartRecording();
    EXPECT_EQ(h.History().ConversationStartTime, started);

    h.Clear();
    EXPECT_FALSE(h.HasHistory());
    EXPECT_TRUE(h.History().Segments.isEmpty());
    EXPECT_TRUE(h.GetConversationTitle().isEmpty());
    EXPECT_FALSE(h.History().ConversationStartTime.isValid());
    // Clear leaves no segment open.
    h.RecordDisplayEvent(QStringLiteral("x"), QString(), 0);
    h.EndSegment();
    EXPECT_TRUE(h.History().Segments.isEmpty());
}

// A streamed answer comes as the whole text so far, again and again: the history keeps the last
// one, where the first one came, and a thought streamed by turns with it keeps its own. What
// comes after something else (a new answer, another segment) is an event of its own.
TEST(ChatHistoryRecorder, AStreamedAnswerKeepsOnlyItsLastPartial) {
    TAIChatHistoryManager h;
    h.StartRecording();
    const auto record = [&h](const char* Command, const char* Data) {
        h.RecordDisplayEvent(QLatin1String(Command), QLatin1String(Data), 1);
    };
    const auto events = [&h] {
        QStringList out;
        for (const TAIChatDisplayEvent& e : h.History().DisplayEvents)
            out << e.Command + u'=' + e.Data;
        return out.join(u' ').toStdString();
    };
    h.BeginSegment(QStringLiteral("user_question"));
    record("add_question", "Q");
    record("add_partial_thought", "t");
    record("add_partial_response", "a");
    record("add_partial_thought", "th");
    record("add_partial_response", "an");
    record("add_partial_response", "ans");
    EXPECT_EQ(events(), "add_question=Q add_partial_thought=th add_partial_response=ans");
    record("add_response", "answer");
    // The next answer's partials are its own.
    record("add_partial_response", "b");
    record("add_partial_response", "bo");
    EXPECT_EQ(events(), "add_question=Q add_partial_thought=th add_partial_response=ans "
                        "add_response=answer add_partial_response=bo");
    // Nor does one reach back into a closed segment.
    h.EndSegment();
    h.BeginSegment(QStringLiteral("assistant_response"));
    record("add_partial_response", "c");
    EXPECT_EQ(h.History().DisplayEvents.size(), 6);
    h.EndSegment();
    ASSERT_EQ(h.History().Segments.size(), 2);
    EXPECT_EQ(h.History().Segments[0].DisplayEventEndIndex, 4);
    EXPECT_EQ(h.History().Segments[1].DisplayEventStartIndex, 5);
    record("add_partial_response", "cd");
    EXPECT_EQ(h.History().DisplayEvents.size(), 7);
}

// ---- the conversation file ----------------------------------------------------------------------

TEST(ChatHistoryFiles, GzipAndPlainFilesHoldTheSameOneLineAsciiText) {
    QTemporaryDir dir;
    TAIChatHistoryManager h;
    RecordSample(h);
    const QString gz = dir.filePath(QStringLiteral("20250102_030405.json.gz"));
    const QString plain = dir.filePath(QStringLiteral("20250102_030405.json"));
    ASSERT_TRUE(h.SaveToFile(gz));
    ASSERT_TRUE(h.SaveToFile(plain));

    // gzip's own reader takes the file.
    const QByteArray unpacked = assistantfiles::RunProgram(QStringLiteral("zcat"), {gz});
    const QByteArray text = assistantfiles::FileBytes(plain);
    ASSERT_FALSE(unpacked.isEmpty());
    EXPECT_EQ(unpacked.mid(0, 2), QByteArray("{\""));
    // One line, then CR LF; nothing outside printable ASCII.
    EXPECT_TRUE(unpacked.endsWith("}\r\n"));
    EXPECT_EQ(unpacked.count('\n'), 1);
    EXPECT_EQ(unpacked.count('\r'), 1);
    for (const char c : unpacked)
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n') << int(c);
    EXPECT_TRUE(unpacked.contains("Caf\\u00e9 \\u65e5 \\ud83d\\ude00 \\\"q\\\" \\\\"))
        << unpacked.left(400).toStdString();
    // The saving times differ at most; everything else is the same text.
    const auto withoutSavedAt = [](QByteArray b) {
        const qsizetype at = b.indexOf("\"saved_at\"");
        return b.remove(at, b.indexOf(',', at) - at);
    };
    EXPECT_EQ(withoutSavedAt(unpacked), withoutSavedAt(text));

    // Python's json reads the keys in the order written and the title back as it was.
    const QByteArray keys = assistantfiles::RunPython(
        QStringLiteral("import json,sys\n"
                       "d=json.loads(sys.stdin.buffer.read().decode('ascii'))\n"
                       "print(','.join(d))\n"
                       "print(','.join(d['display_events'][0]))\n"
                       "print(','.join(d['segments'][0]))\n"
                       "print(d['api_message_count'], d['files_sent_count'], "
                       "len(d['display_events']))\n"
                       "sys.stdout.buffer.write(d['conversation_title'].encode('utf-8'))\n"),
        unpacked);
    const QList<QByteArray> lines = keys.split('\n');
    ASSERT_GE(lines.size(), 5) << keys.toStdString();
    EXPECT_EQ(lines[0], QByteArray("version,saved_at,conversation_start,conversation_title,"
                                   "api_message_count,files_sent_count,display_events,segments"));
    EXPECT_EQ(lines[1], QByteArray("timestamp,command,data,api_message_index"));
    EXPECT_EQ(lines[2], QByteArray("type,api_start,api_end,display_start,display_end"));
    EXPECT_EQ(lines[3], QByteArray("3 1 3"));
    EXPECT_EQ(QString::fromUtf8(lines[4]), AccentedTitle);

    // Both load into the same history, timestamps to the millisecond.
    for (const QString& file : {gz, plain}) {
        SCOPED_TRACE(file.toStdString());
        TAIChatHistoryManager back;
        QString error;
        ASSERT_TRUE(back.LoadFromFile(file, &error)) << error.toStdString();
        ExpectSameHistory(back.History(), h.History());
    }
}

TEST(ChatHistoryFiles, ReadsGzipFromOtherWritersAndZlibData) {
    QTemporaryDir dir;
    TAIChatHistoryManager h;
    RecordSample(h);
    const QString plain = dir.filePath(QStringLiteral("a.json"));
    ASSERT_TRUE(h.SaveToFile(plain));
    const QByteArray text = assistantfiles::FileBytes(plain);

    // The gzip program's output, several members one after the other, and zlib data.
    const QString byGzip = dir.filePath(QStringLiteral("b.json.gz"));
    assistantfiles::PutFile(byGzip, assistantfiles::Gzip(text));
    const QString members = dir.filePath(QStringLiteral("c.json.GZ"));
    assistantfiles::PutFile(members, assistantfiles::Gzip(text.left(100)) +
                                         assistantfiles::Gzip(text.mid(100)));
    const QString zlib = dir.filePath(QStringLiteral("d.json.gz"));
    assistantfiles::PutFile(zlib, HistoryZlib(text));
    for (const QString& file : {byGzip, members, zlib}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(ReadHistoryText(file), QString::fromLatin1(text));
        TAIChatHistoryManager back;
        ASSERT_TRUE(back.LoadFromFile(file));
        ExpectSameHistory(back.History(), h.History());
    }
}

// A long text is packed in pieces on several threads; gzip's own reader must see one stream
// holding the text, packed about as tightly as gzip packs it at its default level.
TEST(ChatHistoryFiles, ALongTextIsOneGzipStream) {
    QTemporaryDir dir;
    QString text;
    quint32 seed = 99;
    while (text.size() < 3 * 1024 * 1024 + 12345) {
        seed = seed * 1103515245U + 12345U;
        text += QStringLiteral("word%1 ").arg(seed >> 20);
        if ((seed >> 8) % 13 == 0)
            text += QString::fromUtf8("caf\xC3\xA9 ");
    }
    const QString file = dir.filePath(QStringLiteral("long.json.gz"));
    ASSERT_TRUE(WriteHistoryText(file, text));
    const QByteArray expected = text.toUtf8() + "\r\n";
    EXPECT_TRUE(assistantfiles::RunProgram(QStringLiteral("zcat"), {file}) == expected);
    assistantfiles::RunProgram(QStringLiteral("gzip"), {QStringLiteral("-t"), file});
    EXPECT_EQ(ReadHistoryText(file), text + QStringLiteral("\r\n"));
    const qsizetype byGzip = assistantfiles::Gzip(expected, QStringLiteral("-6")).size();
    EXPECT_LT(QFileInfo(file).size(), byGzip + byGzip / 100);
}

TEST(ChatHistoryFiles, DamagedFilesReportWhyAndLoadNothingFalse) {
    QTemporaryDir dir;
    TAIChatHistoryManager h;
    RecordSample(h);
    const QString good = dir.filePath(QStringLiteral("good.json.gz"));
    ASSERT_TRUE(h.SaveToFile(good));
    const QByteArray packed = assistantfiles::FileBytes(good);
    const QByteArray text = ReadHistoryText(good).toLatin1();

    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Error; // a part of the error text
        int EventsLoaded;  // what stays of the history
    } cases[] = {
        {"cut.json.gz", packed.left(packed.size() / 2), "ends too early", 0},
        {"plain-under-gz.json.gz", text, "not valid compressed data", 0},
        {"array.json", "[1,2]\r\n", "holds no conversation", 0},
        {"not-json.json", "{\"version\":", "holds no conversation", 0},
        {"empty.json", "", "holds no conversation", 0},
        // A required value missing: the history is read up to it.
        {"no-segments.json", QByteArray(text).replace("\"segments\"", "\"segmentz\""),
         "Value 'segments' not found", 3},
        {"event-without-command.json",
         QByteArray(text).replace("\"command\":\"endAnswer\"", "\"cmd\":\"endAnswer\""),
         "Value 'command' not found", 2},
        {"count-as-text.json",
         QByteArray(text).replace("\"api_message_count\":3", "\"api_message_count\":\"3\""),
         "Value 'api_message_count' is not a number", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QLatin1String(c.Name));
        assistantfiles::PutFile(file, c.Bytes);
        TAIChatHistoryManager back;
        RecordSample(back);
        QString error;
        EXPECT_FALSE(back.LoadFromFile(file, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.Error))) << error.toStdString();
        EXPECT_EQ(back.History().DisplayEvents.size(), c.EventsLoaded);
        EXPECT_TRUE(back.History().Segments.isEmpty());
    }

    // A missing file changes nothing and is no error.
    TAIChatHistoryManager kept;
    RecordSample(kept);
    QString error = QStringLiteral("x");
    EXPECT_FALSE(kept.LoadFromFile(dir.filePath(QStringLiteral("gone.json.gz")), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(kept.History().DisplayEvents.size(), 3);
}

TEST(ChatHistoryFiles, ASmallFileThatUnpacksPastTheLoadLimitIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bomb.json.gz"));
    // 8 MB of blanks pack into a few kilobytes.
    ASSERT_TRUE(WriteHistoryText(file, QString(8 << 20, u' ')));
    EXPECT_LT(QFileInfo(file).size(), 64 * 1024);
    SetMaxFileLoadSize(1 << 20);
    QString error;
    const QString text = ReadHistoryText(file, &error);
    SetMaxFileLoadSize(DefaultMaxFileLoadSize);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("larger than"))) << error.toStdString();
    EXPECT_EQ(ReadHistoryText(file, &error).size(), (8 << 20) + 2);
}

TEST(ChatHistoryFiles, AFailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.json"));
    ASSERT_TRUE(WriteHistoryText(file, QStringLiteral("{\"old\":1}")));
    const QByteArray before = assistantfiles::FileBytes(file);
    // A disk that fills up: the process may not write past 64 KB (root included).
    IgnoreFileSizeSignal();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WriteHistoryText(file, QString(1 << 20, u'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(assistantfiles::FileBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("x.json")});
}

// ---- the index ----------------------------------------------------------------------------------

TEST(ChatHistoryIndex, UpdatesAndRemovalsMatchNamesExactly) {
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("index.json"));
    using M = TAIChatHistoryManager;
    const QDateTime t1(QDate(2025, 1, 2), QTime(3, 4, 5));
    const QDateTime t2(QDate(2025, 2, 3), QTime(4, 5, 6));

    // A missing index is a new one.
    TConversationIndex empty = M::LoadConversationIndex(index);
    EXPECT_EQ(empty.Version, QStringLiteral("1.0"));
    EXPECT_TRUE(empty.Entries.isEmpty());

    ASSERT_TRUE(M::UpdateConversationInIndex(index, QStringLiteral("a.json.gz"), t1,
                                             QStringLiteral("First")));
    ASSERT_TRUE(
        M::UpdateConversationInIndex(index, QStringLiteral("b.json.gz"), t1, AccentedTitle));
    // The same name again: the entry changes in its place.
    ASSERT_TRUE(M::UpdateConversationInIndex(index, QStringLiteral("a.json.gz"), t2,
                                             QStringLiteral("First, renamed")));
    // Another letter case is another file.
    ASSERT_TRUE(M::UpdateConversationInIndex(index, QStringLiteral("A.json.gz"), t1,
                                             QStringLiteral("Upper")));
    auto names = [&] {
        QStringList list;
        for (const TConversationIndexEntry& e : M::LoadConversationIndex(index).Entries)
            list << e.FileName + u'=' + e.Title;
        return list;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.json.gz=First, renamed"),
                                    QStringLiteral("b.json.gz=") + AccentedTitle,
                                    QStringLiteral("A.json.gz=Upper")}));
    const TConversationIndex read = M::LoadConversationIndex(index);
    EXPECT_EQ(read.Entries[0].StartTime, t2);
    EXPECT_EQ(read.Entries[1].StartTime, t1);

    const QByteArray bytes = assistantfiles::FileBytes(index);
    EXPECT_TRUE(bytes.startsWith("{\"version\":\"1.0\",\"updated_at\":\""));
    EXPECT_TRUE(bytes.contains("\"conversations\":[{\"filename\":\"a.json.gz\",\"title\":"
                               "\"First, renamed\",\"start_time\":\"2025-02-03 04:05:06\"}"));
    EXPECT_TRUE(bytes.endsWith("}]}\r\n"));

    // Removing matches the exact name and keeps the others' order.
    ASSERT_TRUE(M::RemoveConversationFromIndex(index, QStringLiteral("A.JSON.GZ")));
    EXPECT_EQ(names().size(), 3);
    ASSERT_TRUE(M::RemoveConversationFromIndex(index, QStringLiteral("a.json.gz")));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("b.json.gz=") + AccentedTitle,
                                    QStringLiteral("A.json.gz=Upper")}));
}

TEST(ChatHistoryIndex, UnreadableIndexesLoadEmpty) {
    QTemporaryDir dir;
    struct Case {
        const char* Text;
        const char* Version;
    } cases[] = {
        {"not json at all", "1.0"},
        {"[]", "1.0"},
        {"{\"version\":\"2.5\"}", "2.5"},
        {"{\"version\":\"2.5\",\"conversations\":[{\"filename\":\"a\"}]}", "2.5"},
        {"{\"conversations\":[{\"filename\":\"a\",\"title\":\"t\",\"start_time\":\"bad\"}]}",
         "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString index = dir.filePath(QStringLiteral("index.json"));
        assistantfiles::PutFile(index, c.Text);
        const TConversationIndex read = TAIChatHistoryManager::LoadConversationIndex(index);
        EXPECT_EQ(read.Version, QLatin1String(c.Version));
        const bool last = &c == &cases[std::size(cases) - 1];
        // An unreadable start time is now; the entry stays.
        EXPECT_EQ(read.Entries.size(), last ? 1 : 0);
        if (last) {
            EXPECT_LT(read.Entries[0].StartTime.secsTo(QDateTime::currentDateTime()), 60);
        }
    }
}

// ---- names and date-times -----------------------------------------------------------------------

TEST(ChatHistoryNames, CompanionNamesAndCompression) {
    const struct {
        const char* Name;
        const char* Companion;
        bool Gzip;
    } cases[] = {
        {"20250102_030405.json.gz", "20250102_030405.api.json.gz", true},
        {"20250102_030405.json", "20250102_030405.api.json", false},
        {"/home/u/settings/aichat/x.json.GZ", "/home/u/settings/aichat/x.api.json.gz", true},
        {"/a.b/c/chat.txt", "/a.b/c/chat.api.json", false},
        {"/a.b/c/chat", "/a.b/c/chat.api.json", false},
        {"/a.b/c/chat.gz", "/a.b/c/chat.api.json.gz", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GetApiCompanionFileName(QLatin1String(c.Name)), QLatin1String(c.Companion));
        EXPECT_EQ(IsGzipHistoryFile(QLatin1String(c.Name)), c.Gzip);
    }
}

TEST(ChatHistoryNames, DateTimesInTheFixedForm) {
    const struct {
        const char* Text;
        const char* Expected; // yyyy-MM-dd HH:mm:ss.zzz, or nullptr: not valid
    } cases[] = {
        {"2025-01-02 03:04:05", "2025-01-02 03:04:05.000"},
        {"2025-01-02 03:04:05.678", "2025-01-02 03:04:05.678"},
        {"2025-01-02 03:04:05.5", "2025-01-02 03:04:05.500"},
        {" 2025-1-2 3:04:05 ", "2025-01-02 03:04:05.000"},
        {"2025-01-02", "2025-01-02 00:00:00.000"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59.000"},
        {"2025-02-29 10:00:00", nullptr},
        {"2025-01-02 24:00:00", nullptr},
        {"02.01.2025 03:04:05", nullptr},
        {"2025/01/02 03:04:05", nullptr},
        {"2025-01-02T03:04:05", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const QDateTime t = ParseHistoryDateTime(QLatin1String(c.Text));
        if (!c.Expected) {
            EXPECT_FALSE(t.isValid());
            continue;
        }
        EXPECT_EQ(FormatHistoryTimestamp(t), QLatin1String(c.Expected));
    }
}

} // namespace
