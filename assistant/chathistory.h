#pragma once
// The display history of an AI conversation: the commands the chat panel sent to its page,
// recorded while the panel runs and grouped into segments, so that a saved conversation shows
// again exactly as it looked. Also the files of the conversations: the display history file
// (plain or gzip-compressed JSON), the name of its companion file with the API messages, and
// the index of all saved conversations in the "aichat" folder of the settings folder.
#include <QDateTime>
#include <QList>
#include <QString>

// One command sent to the chat page.
struct TAIChatDisplayEvent {
    QDateTime Timestamp;
    // The page command's name and its argument text.
    QString Command;
    QString Data;
    // The API message the event belongs to.
    int APIMessageIndex = 0;
};

// A run of API messages and display events of one kind ("user_question" and the like); both
// ranges inclusive.
struct TAIChatConversationSegment {
    int APIMessageStartIndex = 0;
    int APIMessageEndIndex = 0;
    int DisplayEventStartIndex = 0;
    int DisplayEventEndIndex = 0;
    QString SegmentType;
};

struct TAIChatHistory {
    int APIMessageCount = 0;
    QList<TAIChatDisplayEvent> DisplayEvents;
    QList<TAIChatConversationSegment> Segments;
    int FilesSentCount = 0;
    // Not valid: not set yet.
    QDateTime ConversationStartTime;
    QString ConversationTitle;
};

// One saved conversation in the index: its file's name without folder.
struct TConversationIndexEntry {
    QString FileName;
    QString Title;
    QDateTime StartTime;
};
using TConversationIndexEntries = QList<TConversationIndexEntry>;

struct TConversationIndex {
    QString Version = QStringLiteral("1.0");
    TConversationIndexEntries Entries;
};

// Records the display history of the current conversation and reads and writes conversation
// files. The program has one (AIChatHistoryManager); tests make their own.
class TAIChatHistoryManager {
public:
    TAIChatHistoryManager();

    const TAIChatHistory& History() const { return FHistory; }
    bool RecordingEnabled() const { return FRecordingEnabled; }

    // ---- recording ----
    // Zero counts, no events or segments, no start time or title, no open segment.
    void Clear();
    void ResetConversationStartTime();
    // Recording on; the conversation starts now unless it has started already.
    void StartRecording();
    void StopRecording();
    // Closes an open segment, then opens one of SegmentType at the current API message count
    // and event count.
    void BeginSegment(const QString& SegmentType);
    // Closes the open segment; it is kept only when it covers an event or an API message.
    void EndSegment();
    // Appends an event stamped now; dropped while recording is off.
    void RecordDisplayEvent(const QString& Command, const QString& Data, int APIMessageIndex);
    void SyncWithAPIMessageCount(int APIMessageCount, int FilesSentCount);
    int GetCurrentAPIMessageCount() const;
    void SetConversationTitle(const QString& Title);
    QString GetConversationTitle() const;
    QList<TAIChatDisplayEvent> GetDisplayEventsForReplay() const;
    // There is something worth saving: an event or an API message.
    bool HasHistory() const;

    // ---- files ----
    // Writes the display history (gzip-compressed for a ".gz" name). A conversation without a
    // start time starts at the time of saving. False with Error set when it could not be
    // written; the old file then stays as it was.
    bool SaveToFile(const QString& FileName, QString* Error = nullptr);
    // Replaces the history with the file's. A missing file changes nothing and gives false
    // with Error empty. A file that cannot be read or is not a JSON object leaves the history
    // cleared; one that lacks a required value ("Value 'segments' not found") leaves it partly
    // filled. Both give false with Error set.
    bool LoadFromFile(const QString& FileName, QString* Error = nullptr);

    // The index: version "1.0" and no entries when the file is missing; a file that cannot be
    // read or parsed gives no entries.
    static TConversationIndex LoadConversationIndex(const QString& IndexPath);
    static bool SaveConversationIndex(const QString& IndexPath, const TConversationIndex& Index);
    // The first entry whose name equals FileName exactly (letter case counts) gets the title
    // and start time; without one an entry is appended.
    static bool UpdateConversationInIndex(const QString& IndexPath, const QString& FileName,
                                          const QDateTime& StartTime, const QString& Title);
    // Removes the first entry whose name equals FileName exactly; the index is written either
    // way.
    static bool RemoveConversationFromIndex(const QString& IndexPath, const QString& FileName);

private:
    TAIChatHistory FHistory;
    // Empty: no segment is open.
    QString FCurrentSegmentType;
    int FCurrentSegmentStartAPIIndex = -1;
    int FCurrentSegmentStartDisplayIndex = -1;
    bool FRecordingEnabled = false;
};

// The program's one manager.
TAIChatHistoryManager& AIChatHistoryManager();

// A name ending in ".gz" (any case): the file is gzip-compressed.
bool IsGzipHistoryFile(const QString& FileName);
// The companion file with the API messages: "x.json.gz" gives "x.api.json.gz", "x.json" gives
// "x.api.json" (for a ".gz" name the last two extensions make way, else the last one).
QString GetApiCompanionFileName(const QString& FileName);
// The text of a conversation file, decompressed when its name ends in ".gz" (gzip or zlib
// data). Empty with Error set when it cannot be read; a decompressed text over the load limit
// is refused.
QString ReadHistoryText(const QString& FileName, QString* Error = nullptr);
// The same as UTF-8 bytes: for JSON text, which needs no conversion to and from QString.
QByteArray ReadHistoryUtf8(const QString& FileName, QString* Error = nullptr);
// Makes Folder (and what is missing above it) and lets only its owner in (mode 0700), also when
// it was there with a wider mode. False when it could not be made.
bool MakePrivateHistoryFolder(const QString& Folder);
// Writes Text as one line followed by CR LF (gzip-compressed at the default level for a ".gz"
// name) through the program's one file writer: a failed write leaves the old file as it was.
// The file gets mode 0600 and its folder 0700, whatever they had.
bool WriteHistoryText(const QString& FileName, const QString& Text, QString* Error = nullptr);
bool WriteHistoryUtf8(const QString& FileName, QByteArray Utf8, QString* Error = nullptr);
// "yyyy-mm-dd hh:nn:ss", milliseconds after the seconds allowed, the time may be left out;
// local time. Not valid when the text is not in that form or names no real date and time.
QDateTime ParseHistoryDateTime(const QString& Text);
// The forms the files are written in: "yyyy-mm-dd hh:nn:ss" and with ".zzz".
QString FormatHistoryDateTime(const QDateTime& Time);
QString FormatHistoryTimestamp(const QDateTime& Time);
