/*
 * Keeps the record of one conversation in memory (display events, segments, message and file
 * counts) and stores it as a JSON object, beside an index file that lists conversations by file
 * name. Saving turns the fields into a JSON tree, then ASCII bytes, then gzip data when the name
 * ends in ".gz", and writes them atomically; loading goes the same way back. A missing or mistyped
 * value is thrown as EHistoryValue and caught in the manager's loading methods. Events are kept
 * after StartRecording, and segment bounds come from the count last given to
 * SyncWithAPIMessageCount, so that call must precede the BeginSegment or EndSegment that relies on
 * it. The manager takes no lock of its own.
 */
#include "assistant/chathistory.h"
#include "assistant/conversation.h"

#include "foundation/myunicode.h"
#include "foundation/programerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using THistoryJson = nlohmann::ordered_json;

// A value a conversation file must have is missing or of the wrong kind.
class EHistoryValue : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// Does not return, so HistoryRequired may dereference its iterator right after the check.
[[noreturn]] void HistoryThrowMissing(const char* Key) {
    throw EHistoryValue(QStringLiteral("Value '%1' not found").arg(QLatin1String(Key)));
}

// The result is a reference into Object and lives no longer than it does. A value that is no
// object at all is reported like one without the key.
const THistoryJson& HistoryRequired(const THistoryJson& Object, const char* Key) {
    if (!Object.is_object())
        HistoryThrowMissing(Key);
    const auto it = Object.find(Key);
    if (it == Object.end())
        HistoryThrowMissing(Key);
    return *it;
}

// Whole numbers beyond 32 bits are clamped, so 5000000000 becomes 2147483647, while a
// floating-point number outside that range is refused. One inside it loses its fraction: 3.9 gives
// 3.
int HistoryRequiredInt(const THistoryJson& Object, const char* Key) {
    const THistoryJson& v = HistoryRequired(Object, Key);
    if (v.is_number_integer()) {
        // Stored counts and indexes are 32-bit; anything beyond is held at the edge.
        if (v.is_number_unsigned())
            return int(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT_MAX));
        // The parser stores whole numbers without a minus sign as unsigned, so a parsed file
        // brings its negative ones here: -5000000000 is held at INT_MIN.
        return int(std::clamp<std::int64_t>(v.get<std::int64_t>(), INT_MIN, INT_MAX));
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range is checked before the cast because converting an out-of-range double to int is
        // undefined. A NaN fails both comparisons and ends in the throw below.
        if (d >= double(INT_MIN) && d <= double(INT_MAX))
            return int(d);
    }
    throw EHistoryValue(QStringLiteral("Value '%1' is not a number").arg(QLatin1String(Key)));
}

// Value must already be known to be a string: get_ref throws the JSON library's own exception
// otherwise, which the handlers for EHistoryValue do not catch.
QString HistoryText(const THistoryJson& Value) {
    return QString::fromStdString(Value.get_ref<const std::string&>());
}

QString HistoryRequiredString(const THistoryJson& Object, const char* Key) {
    const THistoryJson& v = HistoryRequired(Object, Key);
    if (!v.is_string())
        throw EHistoryValue(QStringLiteral("Value '%1' is not a text").arg(QLatin1String(Key)));
    return HistoryText(v);
}

const THistoryJson& HistoryRequiredArray(const THistoryJson& Object, const char* Key) {
    const THistoryJson& v = HistoryRequired(Object, Key);
    if (!v.is_array())
        throw EHistoryValue(QStringLiteral("Value '%1' is not a list").arg(QLatin1String(Key)));
    return v;
}

// A date-time value: parsed when it is there and readable, else now.
QDateTime HistoryTimeOrNow(const THistoryJson& Object, const char* Key) {
    // On a value that is no object, find gives end(), so that case also falls through to the
    // current time.
    const auto it = Object.find(Key);
    if (it != Object.end() && it->is_string()) {
        const QDateTime t = ParseHistoryDateTime(HistoryText(*it));
        if (t.isValid())
            return t;
    }
    return QDateTime::currentDateTime();
}

std::string HistoryUtf8(const QString& Text) {
    return Text.toStdString();
}

// The one-line form every file holds: characters outside ASCII as "\u" escapes, broken UTF-8
// (which a QString cannot produce, but a caller's raw bytes could) replaced.
QByteArray DumpHistoryJson(const THistoryJson& Value) {
    return AIJsonAscii(Value);
}

bool ParseHistoryJson(const QByteArray& Text, THistoryJson& Value) {
    // The last argument turns the parser's exceptions off: broken text yields a discarded value,
    // which becomes a plain false here.
    Value = THistoryJson::parse(Text.cbegin(), Text.cend(), nullptr, false);
    return !Value.is_discarded();
}

void SetHistoryError(QString* Error, const QString& Text) {
    if (Error)
        *Error = Text;
}

// Deflates one piece of a text into raw deflate data that the next piece's data continues:
// the 32 KB before the piece are its dictionary, so the pieces pack as well as the whole, and
// all but the last end on a byte boundary without ending the stream.
bool DeflatePiece(const char* Data, qsizetype Start, qsizetype Length, bool Last,
                  QByteArray& Output) {
    z_stream s{};
    // The negative window size asks for raw deflate data with a 32 KB window and no header or
    // checksum. GzipBytes writes those once around all the pieces.
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (Start > 0) {
        // The dictionary is taken from the input text, not from another piece's output, so pieces
        // can be deflated in any order. A piece starting at 262144 is primed with bytes 229376 to
        // 262143.
        const qsizetype window = std::min<qsizetype>(Start, 32768);
        ok = deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(Data + Start - window),
                                  uInt(window)) == Z_OK;
    }
    // deflateBound reckons with a single finishing call; the spare 64 bytes hold what a sync flush
    // adds and keep some output space free for the check below.
    Output.resize(qsizetype(deflateBound(&s, uLong(Length))) + 64);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data + Start));
    s.avail_in = uInt(Length);
    s.next_out = reinterpret_cast<Bytef*>(Output.data());
    s.avail_out = uInt(Output.size());
    if (ok) {
        const int result = deflate(&s, Last ? Z_FINISH : Z_SYNC_FLUSH);
        // The last piece must reach the end of the stream. The others must have taken all their
        // input and still have output space left, since a full buffer could mean that flushed data
        // is still waiting inside zlib.
        ok = Last ? result == Z_STREAM_END : result == Z_OK && s.avail_in == 0 && s.avail_out > 0;
    }
    Output.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return ok;
}

// Shifting makes the order independent of the machine: 0x12345678 is appended as 78 56 34 12, the
// order the gzip trailer needs.
void AppendLittleEndian32(QByteArray& Bytes, quint32 Value) {
    for (int i = 0; i < 4; ++i)
        Bytes.append(char((Value >> (8 * i)) & 0xFF));
}

// gzip data at the default level. A long text is deflated in pieces on several threads and
// the pieces joined into the one stream a single deflate would have made, give or take a few
// bytes: a long conversation is saved in a fraction of the time.
bool GzipBytes(const QByteArray& Input, QByteArray& Output, QString& Error) {
    // zlib takes lengths as uInt, and both the checksum and the size in the trailer cover the
    // whole input at once, so a longer text would be cut off in the casts below.
    if (quint64(Input.size()) > std::numeric_limits<uInt>::max()) {
        Error = QStringLiteral("The text is too large to compress");
        return false;
    }
    constexpr qsizetype pieceSize = 256 * 1024;
    // Rounds up: 600 KB makes three pieces of 256, 256 and 88 KB. An empty text still gets one
    // piece, because a last piece is needed to end the deflate stream.
    const qsizetype count = std::max<qsizetype>(1, (Input.size() + pieceSize - 1) / pieceSize);
    std::vector<QByteArray> pieces(static_cast<size_t>(count));
    // One char for each piece, not a vector of bool, whose neighbours share a byte: threads
    // setting different flags would then write to the same memory.
    std::vector<char> done(static_cast<size_t>(count), 0);
    std::atomic<qsizetype> next{0};
    // Each thread draws the next piece number from the atomic counter until none is left. A number
    // is handed out once, so each slot of pieces and done has a single writer, and neither vector
    // may be resized while the threads run.
    auto work = [&] {
        for (qsizetype i; (i = next.fetch_add(1)) < count;) {
            const qsizetype start = i * pieceSize;
            done[size_t(i)] =
                DeflatePiece(Input.constData(), start, std::min(pieceSize, Input.size() - start),
                             i == count - 1, pieces[size_t(i)]);
        }
    };
    // The calling thread works too, so there is one helper fewer than there are pieces or
    // processor threads, whichever is less. Three pieces on eight threads take two helpers; a
    // single piece, or an unknown thread count (reported as 0), takes none.
    const int helpers = int(std::min<qsizetype>(
        count - 1, qsizetype(std::max(1U, std::thread::hardware_concurrency())) - 1));
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    // The checksum covers the text before compression. It is reckoned here, before the join, to
    // use the time in which helpers may still be busy; nobody writes to Input.
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(Input.constData()), uInt(Input.size())));
    // The joins must come before done and pieces are read: they make the helpers' results visible
    // here, and the helpers refer to local variables of this function.
    for (std::thread& t : threads)
        t.join();
    if (std::find(done.begin(), done.end(), 0) != done.end()) {
        Error = QStringLiteral("The text could not be compressed");
        return false;
    }
    // The header as zlib writes it: no name, no time, the Unix system code.
    Output = QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // The 8 bytes are the trailer: the checksum and the length, four bytes each.
    qsizetype total = Output.size() + 8;
    for (const QByteArray& p : pieces)
        total += p.size();
    Output.reserve(total);
    // The pieces are joined in the order of the text, whichever thread finished first, since each
    // one refers back to the text just before it.
    for (const QByteArray& p : pieces)
        Output.append(p);
    AppendLittleEndian32(Output, crc);
    AppendLittleEndian32(Output, quint32(Input.size()));
    return true;
}

// Inflates gzip or zlib data (the header tells which), gzip members one after the other
// included. The result may not grow past the load limit: a small file must not unpack into
// more memory than a file that size would take.
bool GunzipBytes(const QByteArray& Input, QByteArray& Output, QString& Error) {
    Output.clear();
    if (quint64(Input.size()) > std::numeric_limits<uInt>::max()) {
        Error = QStringLiteral("The file is too large");
        return false;
    }
    z_stream s{};
    // 15 + 32: detect a gzip or a zlib header.
    if (inflateInit2(&s, 15 + 32) != Z_OK) {
        Error = QStringLiteral("The decompressor could not start");
        return false;
    }
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.constData()));
    s.avail_in = uInt(Input.size());
    const qint64 limit = MaxFileLoadSize();
    char chunk[64 * 1024];
    bool ok = false;
    for (;;) {
        // Each pass starts with an empty chunk, while zlib keeps its place in the input between
        // the calls.
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        const int result = inflate(&s, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - s.avail_out);
        // Checked before the chunk is appended, so Output does not pass the limit. The sum runs
        // over all gzip members together.
        if (Output.size() + produced > limit) {
            Error =
                QStringLiteral("The decompressed file is larger than %1").arg(FileSizeText(limit));
            break;
        }
        Output.append(chunk, produced);
        if (result == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the end is ignored.
            if (s.avail_in >= 2 && s.next_in[0] == 0x1F && s.next_in[1] == 0x8B) {
                // The reset leaves the input position alone, so decoding goes on at the next
                // member's header and its text is appended to the text so far.
                inflateReset(&s);
                continue;
            }
            ok = true;
            break;
        }
        if (result == Z_OK)
            continue;
        // Since the output chunk is fresh on each pass, this result with no input left means that
        // the data stopped before its end mark. An empty ".gz" file ends up here too.
        if (result == Z_BUF_ERROR && s.avail_in == 0)
            Error = QStringLiteral("The compressed data ends too early");
        else
            Error = QStringLiteral("The file is not valid compressed data");
        break;
    }
    inflateEnd(&s);
    // Text unpacked before a failure is dropped, so a caller gets the whole text or nothing.
    if (!ok)
        Output.clear();
    return ok;
}

// The ordered JSON type writes the keys in the order they are set here. "updated_at" is the moment
// of this call, not a value carried over from the loaded index.
THistoryJson IndexToJson(const TConversationIndex& Index) {
    THistoryJson root = THistoryJson::object();
    root["version"] = HistoryUtf8(Index.Version);
    root["updated_at"] = HistoryUtf8(FormatHistoryDateTime(QDateTime::currentDateTime()));
    THistoryJson list = THistoryJson::array();
    for (const TConversationIndexEntry& e : Index.Entries) {
        THistoryJson item = THistoryJson::object();
        item["filename"] = HistoryUtf8(e.FileName);
        item["title"] = HistoryUtf8(e.Title);
        item["start_time"] = HistoryUtf8(FormatHistoryDateTime(e.StartTime));
        list.push_back(std::move(item));
    }
    root["conversations"] = std::move(list);
    return root;
}

} // namespace

// ---- file helpers -------------------------------------------------------------------------------

bool IsGzipHistoryFile(const QString& FileName) {
    // The name alone decides, for reading as for writing: "A.GZ" is packed and unpacked, while
    // gzip data under another name is taken as it is.
    return FileName.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
}

QString GetApiCompanionFileName(const QString& FileName) {
    // Only the name part loses its extensions: a dot in a folder name is no extension.
    const qsizetype slash = FileName.lastIndexOf(u'/');
    // For "/data.d/chat" the last slash is at 7 and the last dot at 5, so the name stays whole.
    // The slash position also holds for the second strip, because the first one cuts behind it.
    auto stripExtension = [slash](const QString& Name) {
        const qsizetype dot = Name.lastIndexOf(u'.');
        return dot > slash ? Name.left(dot) : Name;
    };
    // "a/chat.json.gz" loses both extensions and becomes "a/chat.api.json.gz"; "a/chat.json"
    // becomes "a/chat.api.json".
    if (IsGzipHistoryFile(FileName))
        return stripExtension(stripExtension(FileName)) + QStringLiteral(".api.json.gz");
    return stripExtension(FileName) + QStringLiteral(".api.json");
}

// An empty result can be an empty file or a failure; the error text tells which. Error is not
// touched on success, so the caller must pass in an empty string to be able to test it.
QByteArray ReadHistoryUtf8(const QString& FileName, QString* Error) {
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(FileName, bytes, error) != TFileStatus::Regular) {
        SetHistoryError(Error, error);
        return QByteArray();
    }
    if (IsGzipHistoryFile(FileName)) {
        QByteArray plain;
        if (!GunzipBytes(bytes, plain, error)) {
            SetHistoryError(Error, QStringLiteral("%1: %2").arg(FileName, error));
            return QByteArray();
        }
        bytes = std::move(plain);
    }
    // The program writes plain ASCII; anything else is decoded as a text file is: a byte-order
    // mark chooses the encoding, else UTF-8, else the legacy page.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return bytes;
    return DecodeBytesLossless(bytes, false).Text.toUtf8();
}

QString ReadHistoryText(const QString& FileName, QString* Error) {
    return QString::fromUtf8(ReadHistoryUtf8(FileName, Error));
}

// mkpath also succeeds for a folder that exists already, so the rights below are tightened for old
// and new folders alike.
bool MakePrivateHistoryFolder(const QString& Folder) {
    if (!QDir().mkpath(Folder))
        return false;
    constexpr QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileInfo info(Folder);
    // A symbolic link is accepted when it leads to a folder, but the rights of its target are left
    // as they are. Anything else that is no folder fails.
    if (info.isSymLink() || !info.isDir())
        return info.isDir();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // With no rights for group or others there is nothing to take away, and the owner's own rights
    // stay as they were set.
    if ((info.permissions() & others) == 0)
        return true;
    return QFile::setPermissions(Folder, ownerOnly);
}

// Utf8 is taken by value because it is changed on the way: first a line end is added, then the
// packed bytes take its place.
bool WriteHistoryUtf8(const QString& FileName, QByteArray Utf8, QString* Error) {
    // Added before packing, so it is part of the compressed text. The JSON parser skips white
    // space at the end, so loading is not affected.
    if (!Utf8.endsWith('\n'))
        Utf8.append("\r\n");
    QString error;
    // The conversations hold the questions, the answers and the files sent: the owner's alone,
    // files and folder, also where an older version left them open to others.
    if (!MakePrivateHistoryFolder(QFileInfo(FileName).absolutePath())) {
        SetHistoryError(Error, QStringLiteral("The folder of %1 could not be made").arg(FileName));
        return false;
    }
    if (IsGzipHistoryFile(FileName)) {
        QByteArray packed;
        if (!GzipBytes(Utf8, packed, error)) {
            SetHistoryError(Error, error);
            return false;
        }
        Utf8 = std::move(packed);
    }
    if (!WriteFileAtomic(FileName, Utf8, true, error)) {
        SetHistoryError(Error, error);
        return false;
    }
    return true;
}

bool WriteHistoryText(const QString& FileName, const QString& Text, QString* Error) {
    return WriteHistoryUtf8(FileName, Text.toUtf8(), Error);
}

QDateTime ParseHistoryDateTime(const QString& Text) {
    // The time is optional, and so are its seconds and their fraction; month, day and the time
    // parts may have one digit, as in "2024-3-5 7:08". The form checks digits alone, not ranges.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?: "
                       "(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QRegularExpressionMatch m = form.match(Text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    if (m.hasCaptured(7)) {
        // A fraction of a second: ".5" is half of one.
        QString digits = m.captured(7);
        // Padding on the right gives the digits their place value: "5" becomes "500" and "05"
        // becomes "050", which is 50 ms. Read unpadded, ".5" would be 5 ms.
        while (digits.size() < 3)
            digits += u'0';
        ms = digits.toInt();
    }
    // Hour and minute match together or not at all. A date alone means midnight, and missing
    // seconds count as 0.
    const QTime time = m.hasCaptured(4) ? QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                                m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms)
                                        : QTime(0, 0);
    // Turns away what fits the form but is no real date or time, such as "2024-2-30" or "25:00".
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The text names no time zone, so it is read as local time.
    return QDateTime(date, time);
}

// Drops the milliseconds; enough for the start and save times. ParseHistoryDateTime reads this
// form and the longer one below.
QString FormatHistoryDateTime(const QDateTime& Time) {
    return Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FormatHistoryTimestamp(const QDateTime& Time) {
    return Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ---- the manager --------------------------------------------------------------------------------

TAIChatHistoryManager& AIChatHistoryManager() {
    // Built at the first call and shared by the whole program. The language guards its
    // construction against concurrent first calls, but not the later use of the manager.
    static TAIChatHistoryManager manager;
    return manager;
}

TAIChatHistoryManager::TAIChatHistoryManager() {
    Clear();
}

// An open segment is dropped without being recorded. FRecordingEnabled is left alone, so clearing
// or loading does not switch recording on or off.
void TAIChatHistoryManager::Clear() {
    FHistory = TAIChatHistory();
    FCurrentSegmentType.clear();
    FCurrentSegmentStartAPIIndex = -1;
    FCurrentSegmentStartDisplayIndex = -1;
}

void TAIChatHistoryManager::ResetConversationStartTime() {
    FHistory.ConversationStartTime = QDateTime::currentDateTime();
}

// A start time that is already valid is kept, so recording again after a pause or a load does not
// move the start of the conversation.
void TAIChatHistoryManager::StartRecording() {
    FRecordingEnabled = true;
    if (!FHistory.ConversationStartTime.isValid())
        FHistory.ConversationStartTime = QDateTime::currentDateTime();
}

void TAIChatHistoryManager::StopRecording() {
    FRecordingEnabled = false;
}

// Closes the segment still open, so two segments do not overlap. The current counts are the
// indexes that the next message and the next event will get. An empty SegmentType stands for "no
// segment open", so passing one opens nothing.
void TAIChatHistoryManager::BeginSegment(const QString& SegmentType) {
    EndSegment();
    FCurrentSegmentType = SegmentType;
    FCurrentSegmentStartAPIIndex = FHistory.APIMessageCount;
    FCurrentSegmentStartDisplayIndex = int(FHistory.DisplayEvents.size());
}

// The ends are inclusive. Begun at 4 messages and 10 events and closed at 6 and 13, a segment
// covers messages 4 to 5 and events 10 to 12. Without an open segment the call does nothing.
void TAIChatHistoryManager::EndSegment() {
    if (FCurrentSegmentType.isEmpty())
        return;
    TAIChatConversationSegment s;
    s.SegmentType = FCurrentSegmentType;
    s.APIMessageStartIndex = FCurrentSegmentStartAPIIndex;
    s.APIMessageEndIndex = FHistory.APIMessageCount - 1;
    s.DisplayEventStartIndex = FCurrentSegmentStartDisplayIndex;
    s.DisplayEventEndIndex = int(FHistory.DisplayEvents.size()) - 1;
    // An end below its start means an empty range. A segment is dropped when both ranges are
    // empty; one with events but no messages is kept, for instance with messages 4 to 3.
    if (s.DisplayEventEndIndex >= s.DisplayEventStartIndex ||
        s.APIMessageEndIndex >= s.APIMessageStartIndex)
        FHistory.Segments.append(s);
    FCurrentSegmentType.clear();
    FCurrentSegmentStartAPIIndex = -1;
    FCurrentSegmentStartDisplayIndex = -1;
}

void TAIChatHistoryManager::RecordDisplayEvent(const QString& Command, const QString& Data,
                                               int APIMessageIndex) {
    if (!FRecordingEnabled)
        return;
    TAIChatDisplayEvent event{QDateTime::currentDateTime(), Command, Data, APIMessageIndex};
    // A streamed answer comes as the whole text so far, hundreds of times: only the last one
    // shows, so it takes the place of the one before, which keeps its spot among the events
    // (the page draws the box where the first one came). The run of partial events since the
    // last other event is looked through, so that a thought and an answer streamed by turns
    // keep one event each; a segment's events are never reached from outside it.
    const bool partial = Command == QLatin1String("add_partial_response") ||
                         Command == QLatin1String("add_partial_thought");
    if (partial) {
        // The lowest event the search may reach: the start of the open segment, or the first event
        // after the last closed one, so 13 when that one ended at 12. Replacing an earlier event
        // would change a segment already closed.
        qsizetype floor =
            FCurrentSegmentType.isEmpty()
                ? (FHistory.Segments.isEmpty() ? 0
                                               : FHistory.Segments.last().DisplayEventEndIndex + 1)
                : FCurrentSegmentStartDisplayIndex;
        // With a thought and then an answer at the end, a new thought passes over the answer and
        // replaces the thought before it.
        for (qsizetype i = FHistory.DisplayEvents.size() - 1; i >= floor; --i) {
            TAIChatDisplayEvent& earlier = FHistory.DisplayEvents[i];
            if (earlier.Command == Command) {
                // The whole event is replaced, time and message index included; its position in
                // the list stays, so segment bounds remain right.
                earlier = std::move(event);
                return;
            }
            // Any other command ends the run, and the partial text after it gets an event of its
            // own.
            if (earlier.Command != QLatin1String("add_partial_response") &&
                earlier.Command != QLatin1String("add_partial_thought"))
                break;
        }
    }
    FHistory.DisplayEvents.append(std::move(event));
}

// Takes totals, not increments. The start index of a segment already open is not moved, so the new
// count shows up in that segment's end.
void TAIChatHistoryManager::SyncWithAPIMessageCount(int APIMessageCount, int FilesSentCount) {
    FHistory.APIMessageCount = APIMessageCount;
    FHistory.FilesSentCount = FilesSentCount;
}

int TAIChatHistoryManager::GetCurrentAPIMessageCount() const {
    return FHistory.APIMessageCount;
}

void TAIChatHistoryManager::SetConversationTitle(const QString& Title) {
    FHistory.ConversationTitle = Title;
}

QString TAIChatHistoryManager::GetConversationTitle() const {
    return FHistory.ConversationTitle;
}

QList<TAIChatDisplayEvent> TAIChatHistoryManager::GetDisplayEventsForReplay() const {
    return FHistory.DisplayEvents;
}

bool TAIChatHistoryManager::HasHistory() const {
    return !FHistory.DisplayEvents.isEmpty() || FHistory.APIMessageCount > 0;
}

// Segments are written from the list of closed ones, so an open segment is saved after EndSegment
// has run. A missing start time is filled in and kept, so later saves write the same one.
bool TAIChatHistoryManager::SaveToFile(const QString& FileName, QString* Error) {
    const QDateTime now = QDateTime::currentDateTime();
    if (!FHistory.ConversationStartTime.isValid())
        FHistory.ConversationStartTime = now;
    THistoryJson root = THistoryJson::object();
    root["version"] = "1.0";
    root["saved_at"] = HistoryUtf8(FormatHistoryDateTime(now));
    root["conversation_start"] = HistoryUtf8(FormatHistoryDateTime(FHistory.ConversationStartTime));
    root["conversation_title"] = HistoryUtf8(FHistory.ConversationTitle);
    root["api_message_count"] = FHistory.APIMessageCount;
    root["files_sent_count"] = FHistory.FilesSentCount;
    THistoryJson events = THistoryJson::array();
    for (const TAIChatDisplayEvent& e : std::as_const(FHistory.DisplayEvents)) {
        THistoryJson item = THistoryJson::object();
        item["timestamp"] = HistoryUtf8(FormatHistoryTimestamp(e.Timestamp));
        item["command"] = HistoryUtf8(e.Command);
        item["data"] = HistoryUtf8(e.Data);
        item["api_message_index"] = e.APIMessageIndex;
        events.push_back(std::move(item));
    }
    root["display_events"] = std::move(events);
    THistoryJson segments = THistoryJson::array();
    for (const TAIChatConversationSegment& s : std::as_const(FHistory.Segments)) {
        THistoryJson item = THistoryJson::object();
        item["type"] = HistoryUtf8(s.SegmentType);
        item["api_start"] = s.APIMessageStartIndex;
        item["api_end"] = s.APIMessageEndIndex;
        item["display_start"] = s.DisplayEventStartIndex;
        item["display_end"] = s.DisplayEventEndIndex;
        segments.push_back(std::move(item));
    }
    root["segments"] = std::move(segments);
    return WriteHistoryUtf8(FileName, DumpHistoryJson(root), Error);
}

// False with an empty Error means that the file does not exist, and the history in memory is then
// untouched.
bool TAIChatHistoryManager::LoadFromFile(const QString& FileName, QString* Error) {
    SetHistoryError(Error, QString());
    if (!QFileInfo::exists(FileName))
        return false;
    // From here on the former conversation is gone, whatever comes of the load.
    Clear();
    QString error;
    const QByteArray text = ReadHistoryUtf8(FileName, &error);
    if (!error.isEmpty()) {
        SetHistoryError(Error, error);
        return false;
    }
    THistoryJson root;
    if (!ParseHistoryJson(text, root) || !root.is_object()) {
        SetHistoryError(Error, QStringLiteral("%1 holds no conversation").arg(FileName));
        return false;
    }
    try {
        // The counts and both lists are required, down to the fields of their items. The title may
        // be missing, and an absent or unreadable time becomes the current one.
        FHistory.APIMessageCount = HistoryRequiredInt(root, "api_message_count");
        FHistory.FilesSentCount = HistoryRequiredInt(root, "files_sent_count");
        FHistory.ConversationStartTime = HistoryTimeOrNow(root, "conversation_start");
        const auto title = root.find("conversation_title");
        if (title != root.end() && title->is_string())
            FHistory.ConversationTitle = HistoryText(*title);
        for (const THistoryJson& item : HistoryRequiredArray(root, "display_events")) {
            TAIChatDisplayEvent e;
            e.Command = HistoryRequiredString(item, "command");
            e.Data = HistoryRequiredString(item, "data");
            e.APIMessageIndex = HistoryRequiredInt(item, "api_message_index");
            e.Timestamp = HistoryTimeOrNow(item, "timestamp");
            FHistory.DisplayEvents.append(e);
        }
        for (const THistoryJson& item : HistoryRequiredArray(root, "segments")) {
            TAIChatConversationSegment s;
            s.SegmentType = HistoryRequiredString(item, "type");
            s.APIMessageStartIndex = HistoryRequiredInt(item, "api_start");
            s.APIMessageEndIndex = HistoryRequiredInt(item, "api_end");
            s.DisplayEventStartIndex = HistoryRequiredInt(item, "display_start");
            s.DisplayEventEndIndex = HistoryRequiredInt(item, "display_end");
            FHistory.Segments.append(s);
        }
    } catch (const EHistoryValue& e) {
        // The message names the value at fault, such as "Value 'segments' not found".
        SetHistoryError(Error, e.Message());
        return false;
    }
    return true;
}

// ---- the index ----------------------------------------------------------------------------------

TConversationIndex TAIChatHistoryManager::LoadConversationIndex(const QString& IndexPath) {
    // A missing, unreadable or malformed file is not reported: the caller gets an index as it is
    // by default.
    TConversationIndex index;
    if (!QFileInfo::exists(IndexPath))
        return index;
    QString error;
    const QByteArray text = ReadHistoryUtf8(IndexPath, &error);
    THistoryJson root;
    if (!error.isEmpty() || !ParseHistoryJson(text, root) || !root.is_object())
        return index;
    const auto version = root.find("version");
    if (version != root.end() && version->is_string())
        index.Version = HistoryText(*version);
    try {
        // Collected aside and moved over once the whole list has been read, so the index takes all
        // the entries or none of them.
        TConversationIndexEntries entries;
        for (const THistoryJson& item : HistoryRequiredArray(root, "conversations")) {
            TConversationIndexEntry e;
            e.FileName = HistoryRequiredString(item, "filename");
            e.Title = HistoryRequiredString(item, "title");
            e.StartTime = HistoryTimeOrNow(item, "start_time");
            entries.append(e);
        }
        index.Entries = std::move(entries);
    } catch (const EHistoryValue&) {
    }
    return index;
}

bool TAIChatHistoryManager::SaveConversationIndex(const QString& IndexPath,
                                                  const TConversationIndex& Index) {
    return WriteHistoryUtf8(IndexPath, DumpHistoryJson(IndexToJson(Index)));
}

// Reads, changes and rewrites the whole index. The file name, compared exactly, is the key: a
// known conversation keeps its place and gets the new title and time, an unknown one goes to the
// end.
bool TAIChatHistoryManager::UpdateConversationInIndex(const QString& IndexPath,
                                                      const QString& FileName,
                                                      const QDateTime& StartTime,
                                                      const QString& Title) {
    TConversationIndex index = LoadConversationIndex(IndexPath);
    const auto it =
        std::find_if(index.Entries.begin(), index.Entries.end(),
                     [&](const TConversationIndexEntry& e) { return e.FileName == FileName; });
    if (it != index.Entries.end()) {
        it->Title = Title;
        it->StartTime = StartTime;
    } else {
        index.Entries.append(TConversationIndexEntry{FileName, Title, StartTime});
    }
    return SaveConversationIndex(IndexPath, index);
}

// The index is written even when no entry matched, which renews its "updated_at" and makes the
// file if there was none. The first match is the one removed.
bool TAIChatHistoryManager::RemoveConversationFromIndex(const QString& IndexPath,
                                                        const QString& FileName) {
    TConversationIndex index = LoadConversationIndex(IndexPath);
    const auto it =
        std::find_if(index.Entries.begin(), index.Entries.end(),
                     [&](const TConversationIndexEntry& e) { return e.FileName == FileName; });
    if (it != index.Entries.end())
        index.Entries.erase(it);
    return SaveConversationIndex(IndexPath, index);
}
