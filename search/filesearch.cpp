#include "search/filesearch.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/searchutils.h"
#include "search/bytescan.h"
#include "shell/appfolders.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

QMutex gTodoLock;
QString gTodoPattern; // empty until read

bool IsUtf16(const TEncodingPtr& Encoding) {
    return Encoding && (Encoding->CodePage() == 1200 || Encoding->CodePage() == 1201);
}

// The break a rewritten file's replacements get: the one the text uses most (LF for a text
// without any).
QString DominantLineBreak(const QString& Text) {
    qsizetype crlf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Text[i] == u'\r') {
            if (i + 1 < n && Text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (Text[i] == u'\n') {
            ++lf;
        }
    }
    if (crlf >= lf && crlf >= cr && crlf > 0)
        return QStringLiteral("\r\n");
    if (cr > lf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

// A real line break in a regular expression means any one break of the file, as "\n" does.
TTextSearchOptions FileOptions(TTextSearchOptions Options) {
    if (Options.RegEx)
        Options.Search.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    return Options;
}

// Whether Bytes hold a byte of 0x80 or above.
bool HasHighBytes(QByteArrayView Bytes) {
    const char* p = Bytes.data();
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i)
        if (uchar(p[i]) & 0x80)
            return true;
    return false;
}

char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? char(C + ('a' - 'A')) : C;
}

// The first place of Needle (ASCII, lower case) in Bytes without regard to ASCII letter case;
// -1 when there is none.
qsizetype IndexOfAsciiCaseless(QByteArrayView Bytes, QByteArrayView Needle) {
    const qsizetype n = Bytes.size();
    const qsizetype m = Needle.size();
    if (m == 0 || m > n)
        return m == 0 ? 0 : -1;
    const char* p = Bytes.data();
    const char first = Needle[0];
    const char other = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (p[i] != first && p[i] != other)
            continue;
        qsizetype j = 1;
        while (j < m && AsciiLower(p[i + j]) == Needle[j])
            ++j;
        if (j == m)
            return i;
    }
    return -1;
}

// Whether pure ASCII bytes hold a "<meta" that might name a page's encoding.
bool MayNameCharset(QByteArrayView Bytes) {
    for (const char *p = Bytes.data(), *end = p + Bytes.size();
         (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr; ++p)
        if (end - p >= 5 && IndexOfAsciiCaseless(QByteArrayView(p + 1, 4), "meta") == 0)
            return true;
    return false;
}

// The longest run of ASCII characters that every match of a regular expression holds as
// written; empty when the pattern does not tell one: alternatives, groups, quoting and escapes
// other than those of signs, the common classes and the anchors give none.
QByteArray RequiredLiteral(const QString& Pattern) {
    QByteArray best;
    QByteArray run;
    bool last = false; // the atom before is the run's last character
    const auto end = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
        last = false;
    };
    const qsizetype n = Pattern.size();
    const auto skipMark = [&](qsizetype& I) {
        // A lazy or possessive mark belongs to the repeat before it.
        if (I + 1 < n && (Pattern[I + 1] == u'?' || Pattern[I + 1] == u'+'))
            ++I;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Pattern[i].unicode();
        switch (c) {
        case u'|':
        case u'(':
        case u')':
            return {};
        case u'*':
        case u'?':
        case u'{': {
            // The atom before may be missing (a counted repeat, or a brace written as itself,
            // is taken as one that may).
            if (last)
                run.chop(1);
            end();
            if (c == u'{') {
                i = Pattern.indexOf(u'}', i);
                if (i < 0)
                    return {};
            }
            skipMark(i);
            continue;
        }
        case u'+':
            // The atom before is there at least once.
            end();
            skipMark(i);
            continue;
        case u'[': {
            // One character of a set.
            end();
            qsizetype j = i + 1;
            if (j < n && Pattern[j] == u'^')
                ++j;
            if (j < n && Pattern[j] == u']')
                ++j;
            for (; j < n && Pattern[j] != u']'; ++j) {
                if (Pattern[j] == u'\\') {
                    ++j;
                } else if (Pattern[j] == u'[' && j + 1 < n && Pattern[j + 1] == u':') {
                    j = Pattern.indexOf(QLatin1String(":]"), j + 2);
                    if (j < 0)
                        return {};
                    ++j;
                }
            }
            if (j >= n)
                return {};
            i = j;
            continue;
        }
        case u'.':
        case u'^':
        case u'$':
            end();
            continue;
        case u'\\': {
            if (i + 1 >= n)
                return {};
            const char16_t e = Pattern[++i].unicode();
            if (e >= 0x20 && e < 0x80 && !QChar(e).isLetterOrNumber()) {
                run += char(e);
                last = true;
            } else if (e < 0x80 && QByteArrayView("dDwWsShHvVRbBAzZGntrfea").contains(char(e))) {
                end();
            } else {
                return {};
            }
            continue;
        }
        default:
            if (c < 0x20 || c >= 0x80) {
                end();
            } else {
                run += char(c);
                last = true;
            }
        }
    }
    end();
    return best;
}

// Records of matches without line breaks in Text as it is (lines and columns count CR LF,
// LF and CR each as one break) made to count every break as CR LF; Starts receives their
// places in Text.
void CountBreaksAsCrLf(const QString& Text, TIntegerArray& Records, TIntegerArray& Starts) {
    const qsizetype n = Records.size() / 4;
    Starts.resize(n);
    const bool cr = Text.contains(u'\r');
    const QChar* t = Text.constData();
    qsizetype at = 0;
    int pairs = 0; // CR LF before the match at hand
    for (qsizetype i = 0; i < n; ++i) {
        const int start = Records[4 * i] - 1;
        if (cr) {
            for (; at < start; ++at)
                if (t[at] == u'\r' && at + 1 < start && t[at + 1] == u'\n')
                    ++pairs;
        }
        Starts[i] = start;
        // Each break but a CR LF grows by one character.
        Records[4 * i] = start + 1 + (Records[4 * i + 2] - 1 - pairs);
    }
}

// Valid UTF-8 bytes decoded into Into, whose memory is used again when nothing else holds it
// (a file's text is handed on and let go of before the thread's next file).
void DecodeUtf8Into(QByteArrayView Bytes, QString& Into) {
    Into.resize(Bytes.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(Into.data(), Bytes);
    Into.truncate(end - Into.constData());
}

bool IsLineBreakByte(char C) {
    return C == '\n' || C == '\r';
}

// Only the lines of valid UTF-8 Bytes that hold the matches of Length bytes starting at the bytes
// At (in order, none holding a break) decoded into Into: each line once, a line feed
// between two of them, before the first unless it starts the text and after the last unless it
// ends it. Starts become the matches' places there. A match's line and the 100 characters either
// side of it within that line read there as in the whole text, as does whether the text goes on
// before or after them.
void DecodeMatchedLines(QByteArrayView Bytes, const std::vector<qsizetype>& At, qsizetype Length,
                        bool Ascii, TIntegerArray& Starts, QString& Into) {
    const char* p = Bytes.data();
    const qsizetype n = Bytes.size();
    Into.resize(0);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    qsizetype lineStart = 0; // the byte the current line starts at
    qsizetype lineEnd = -1;  // the byte after it
    qsizetype lineUnits = 0; // where it starts in Into
    for (size_t i = 0; i < At.size(); ++i) {
        const qsizetype at = At[i];
        if (at > lineEnd) {
            lineStart = at;
            while (lineStart > 0 && !IsLineBreakByte(p[lineStart - 1]))
                --lineStart;
            lineEnd = std::min(at + Length, n);
            while (lineEnd < n && !IsLineBreakByte(p[lineEnd]))
                ++lineEnd;
            if (lineStart > 0 || !Into.isEmpty())
                Into += u'\n';
            lineUnits = Into.size();
            const qsizetype size = lineEnd - lineStart;
            Into.resize(lineUnits + size);
            const QChar* end =
                decoder.appendToBuffer(Into.data() + lineUnits, Bytes.sliced(lineStart, size));
            Into.truncate(end - Into.constData());
        }
        Starts[qsizetype(i)] =
            int(lineUnits + (Ascii ? at - lineStart : Utf16Units(p + lineStart, at - lineStart)));
    }
    if (lineEnd >= 0 && lineEnd < n)
        Into += u'\n';
}

// A word character as whole-word matching tells it (letters with distinct cases, digits).
bool IsWordCodePoint(char32_t C) {
    return (C >= U'0' && C <= U'9') || QChar::toUpper(C) != QChar::toLower(C);
}

// The character of valid UTF-8 bytes that starts at I.
char32_t CodePointAt(const unsigned char* P, qsizetype I) {
    const unsigned char b = P[I];
    if (b < 0x80)
        return b;
    if (b < 0xE0)
        return char32_t(b & 0x1F) << 6 | (P[I + 1] & 0x3F);
    if (b < 0xF0)
        return char32_t(b & 0x0F) << 12 | char32_t(P[I + 1] & 0x3F) << 6 | (P[I + 2] & 0x3F);
    return char32_t(b & 0x07) << 18 | char32_t(P[I + 1] & 0x3F) << 12 |
           char32_t(P[I + 2] & 0x3F) << 6 | (P[I + 3] & 0x3F);
}

// Whether the characters on either side of Bytes[At, At + Length) leave it a whole word.
bool WordBounded(QByteArrayView Bytes, qsizetype At, qsizetype Length) {
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
    if (At > 0) {
        qsizetype i = At - 1;
        while (i > 0 && (p[i] & 0xC0) == 0x80)
            --i;
        if (IsWordCodePoint(CodePointAt(p, i)))
            return false;
    }
    return At + Length >= Bytes.size() || !IsWordCodePoint(CodePointAt(p, At + Length));
}

// The records of an ASCII search text without breaks in the bytes of a file that reads as
// UTF-8 without a mark, found without decoding it: what the text search finds in the decoded
// text, with CountBreaksAsCrLf applied when the text is shorter than NormalizeLimit (else the
// records of the text as it is and no Starts). Lines and columns count as the text search
// counts them (CR LF, LF and a lone CR each one break; columns in UTF-16 units). Caseless
// only for pure ASCII bytes and a lower-case needle.
// At receives each match's byte.
void ByteRecords(QByteArrayView Bytes, QByteArrayView Needle, bool Caseless, bool WholeWords,
                 bool Ascii, qsizetype NormalizeLimit, TIntegerArray& Records,
                 TIntegerArray& Starts, std::vector<qsizetype>& At) {
    At.clear();
    const char* p = Bytes.data();
    const qsizetype n = Bytes.size();
    const qsizetype m = Needle.size();
    const bool cr = std::memchr(p, '\r', size_t(n)) != nullptr;
    const bool crlf = (Ascii ? n : Utf16Units(p, n)) < NormalizeLimit;
    qsizetype pos = 0;       // bytes counted up to here
    qsizetype units = 0;     // UTF-16 units before pos
    qsizetype lineStart = 0; // the byte the line at pos starts at
    qsizetype lineUnits = 0; // the UTF-16 units before it
    int line = 1;
    int pairs = 0; // CR LF before pos
    const auto unitsOf = [&](qsizetype From, qsizetype To) {
        return Ascii ? To - From : Utf16Units(p + From, To - From);
    };
    for (qsizetype at = FindAscii(Bytes, Needle, Caseless, 0); at >= 0;
         at = FindAscii(Bytes, Needle, Caseless, at)) {
        if (WholeWords && !WordBounded(Bytes, at, m)) {
            ++at;
            continue;
        }
        // The breaks between the last match and this one.
        qsizetype newStart = -1;
        if (!cr) {
            const qsizetype breaks = CountByte(p + pos, at - pos, '\n');
            if (breaks > 0) {
                line += int(breaks);
                newStart =
                    static_cast<const char*>(memrchr(p + pos, '\n', size_t(at - pos))) - p + 1;
            }
        } else {
            for (qsizetype i = pos; i < at; ++i) {
                if (p[i] == '\n') {
                    ++line;
                    newStart = i + 1;
                    if (i > 0 && p[i - 1] == '\r')
                        ++pairs;
                } else if (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')) {
                    ++line;
                    newStart = i + 1;
                }
            }
        }
        const qsizetype unitsAt = units + unitsOf(pos, at);
        if (newStart >= 0) {
            lineStart = newStart;
            lineUnits = unitsAt - unitsOf(lineStart, at);
        }
        pos = at;
        units = unitsAt;
        const int start = int(unitsAt);
        if (crlf) {
            Starts << start;
            Records << start + 1 + (line - 1 - pairs);
        } else {
            Records << start + 1;
        }
        Records << int(m) << line << int(unitsAt - lineUnits) + 1;
        At.push_back(at);
        at += m;
    }
}

} // namespace

bool IsWholeWordSearchText(const QString& Text) {
    if (Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (!IsWordChar(c))
            return false;
    return true;
}

QString GetTodoPattern() {
    QMutexLocker lock(&gTodoLock);
    if (gTodoPattern.isEmpty()) {
        const QString file = ProgramFolder() + QStringLiteral("data/todo.ini");
        QString pattern;
        if (QFileInfo(file).isFile()) {
            try {
                TMemDataFile ini(file);
                pattern =
                    ini.ReadString(QStringLiteral("Todo"), QStringLiteral("Pattern"), QString());
            } catch (...) {
                // A file that cannot be read gives the built-in pattern.
                pattern.clear();
            }
        }
        gTodoPattern = pattern.isEmpty() ? QStringLiteral("(FIXME|TODO|CHANGED):[^\\n]*") : pattern;
    }
    return gTodoPattern;
}

void ResetTodoPattern() {
    QMutexLocker lock(&gTodoLock);
    gTodoPattern.clear();
}

TFileSearchSummary RunFileSearch(const TFileSearchParams& Params, std::atomic<bool>& Stop,
                                 const std::function<void(int, int)>& OnListed,
                                 const std::function<void(TFileSearchResult&&)>& OnFile) {
    TFileSearchSummary summary;
    TTextSearchOptions options = FileOptions(Params.Options);
    if (Params.SearchType == fstTodo) {
        options.RegEx = true;
        options.CaseSensitive = true;
        options.WholeWords = false;
    }
    const TTextSearch search(options);
    if (!search.Valid()) {
        summary.PatternError = search.PatternError();
        return summary;
    }
    QStringList files;
    int skipped = 0;
    if (!Params.Files.isEmpty())
        files = Params.Files;
    else
        FindFiles(ExcludeTrailingSlash(Params.Folder), Params.Filter, Params.Subfolders, Stop,
                  files, true, skipped);
    if (Params.Files.isEmpty() && !Params.ExcludeFilters.isEmpty()) {
        const qsizetype before = files.size();
        RemoveExcludedPaths(files, Params.ExcludeFilters, Params.ProjectRoot);
        skipped += int(before - files.size());
    }
    summary.Files = int(files.size());
    summary.Excluded = skipped;
    if (Stop.load()) {
        summary.Stopped = true;
        return summary;
    }
    if (OnListed)
        OnListed(summary.Files, summary.Excluded);
    const bool replaceAll = Params.SearchType == fstReplaceAll;
    // One file read and searched (any thread); false when it was passed over.
    std::atomic<int> binary{0};
    // A plain search text of ASCII characters without breaks is looked for in the bytes of a
    // UTF-8 file first (breaks aside, the decoded text with its breaks made CR LF holds the
    // same ASCII characters in the same order): such a file holds it as text exactly when its bytes
    // hold it (without regard to case only in pure ASCII, where no other letter folds to an ASCII
    // one), so only the files that hold it are decoded. A regular expression is looked for the same
    // way by a run of characters every match holds.
    QByteArray literal;
    const bool caseless = !options.CaseSensitive;
    if (options.RegEx)
        literal = RequiredLiteral(options.Search);
    else if (search.BreakFree() && !HasHighBytes(options.Search.toUtf8()))
        literal = options.Search.toLatin1();
    if (caseless)
        literal = literal.toLower();
    // Only an ASCII text is looked for in the bytes; caseless, only in pure ASCII bytes.
    const bool plainBytes = !options.RegEx && search.BreakFree() && !literal.isEmpty();
    const qint64 limit = MaxFileLoadSize();
    // Buffer, Decoded and At: the thread's own, kept from file to file.
    const auto searchFile = [&](const QString& Name, TFileSearchResult& R, QByteArray& Buffer,
                                QString& Decoded, std::vector<qsizetype>& At) {
        R.FileName = Name;
        if (!ReadFileInto(Name, Buffer, limit))
            return Params.SearchType == fstTodo; // searched as an empty text
        const QByteArrayView bytes = Buffer;
        bool nul = false;
        bool high = false;
        ScanNulAndHigh(bytes, nul, high);
        // Detection reads the bytes as UTF-8 without a mark when they hold no NUL (so neither
        // UTF-16 nor binary), no mark, and are valid UTF-8 or, when short and pure ASCII, no
        // "<meta" that might name a page's encoding.
        bool markless = false;
        bool known = false; // markless told
        const auto isMarkless = [&] {
            if (!known) {
                known = true;
                if (nul || bytes.startsWith("\xEF\xBB\xBF"))
                    markless = false;
                else if (high)
                    markless = bytes.isValidUtf8();
                else if (bytes.size() >= MetaCharsetLimit)
                    markless = true;
                else
                    markless = !MayNameCharset(bytes);
            }
            return markless;
        };
        const bool lookInBytes = !literal.isEmpty() && !nul && (!caseless || !high);
        if (lookInBytes && FindAscii(bytes, literal, caseless, 0) < 0 && isMarkless())
            return true;
        QString text;
        if (isMarkless()) {
            if (plainBytes && lookInBytes) {
                // Found on the bytes; the text is decoded only for the file's matches.
                ByteRecords(bytes, literal, caseless, options.WholeWords, !high,
                            Params.NormalizeLimit, R.Records, R.Starts, At);
                if (R.Records.isEmpty())
                    return true;
                R.Matches = int(R.Records.size() / 4);
                if (Params.MatchedLinesOnly && !R.Starts.isEmpty())
                    DecodeMatchedLines(bytes, At, literal.size(), !high, R.Starts, Decoded);
                else
                    DecodeUtf8Into(bytes, Decoded);
                R.Text = Decoded;
                if (Params.Prepare)
                    Params.Prepare(R);
                return true;
            }
            DecodeUtf8Into(bytes, Decoded);
            text = Decoded;
        } else {
            TDecodedText decoded = DecodeBytesLossless(bytes);
            if (nul && !IsUtf16(decoded.Encoding)) {
                ++binary;
                return false;
            }
            text = std::move(decoded.Text);
        }
        // A plain text without breaks finds the same in any line breaks: it is searched in the
        // text as it is, and its positions are moved to count every break as CR LF.
        if (search.BreakFree()) {
            R.Records = search.FindRecords(text);
            if (R.Records.isEmpty())
                return true;
            R.Matches = int(R.Records.size() / 4);
            if (text.size() < Params.NormalizeLimit)
                CountBreaksAsCrLf(text, R.Records, R.Starts);
            R.Text = std::move(text);
            if (Params.Prepare)
                Params.Prepare(R);
            return true;
        }
        if (text.size() < Params.NormalizeLimit)
            text = NormalizeLineBreaks(text);
        R.Records = search.FindRecords(text);
        R.Matches = int(R.Records.size() / 4);
        if (R.Matches > 0)
            R.Text = std::move(text);
        if (Params.Prepare)
            Params.Prepare(R);
        return true;
    };
    if (!replaceAll) {
        const int n = int(files.size());
        // Slots filled by the threads, handed on in list order: 0 open, 1 searched, 2 passed.
        std::vector<TFileSearchResult> pending(static_cast<size_t>(n));
        std::unique_ptr<std::atomic<char>[]> state(new std::atomic<char>[size_t(n)]);
        for (int i = 0; i < n; ++i)
            state[size_t(i)] = 0;
        std::atomic<int> next{0};
        // Standard ones, which ThreadSanitizer follows through a wait (not QWaitCondition's).
        std::mutex lock;
        std::condition_variable ready;
        int awaited = -1; // the file the handing thread waits for (under lock)
        const auto work = [&] {
            QByteArray buffer;
            QString decoded;
            std::vector<qsizetype> at;
            for (;;) {
                const int i = next++;
                if (i >= n || Stop.load())
                    break;
                const bool searched = searchFile(files[i], pending[size_t(i)], buffer, decoded, at);
                // A text handed on lets go of the thread's buffer here, not on the handing
                // thread while this one already fills it again.
                if (pending[size_t(i)].Text.isSharedWith(decoded))
                    decoded = QString();
                state[size_t(i)] = searched ? 1 : 2;
                // Only the file waited for wakes the handing thread.
                std::lock_guard<std::mutex> locker(lock);
                if (i == awaited)
                    ready.notify_all();
            }
        };
        std::vector<std::thread> threads;
        const int count = n <= Params.SerialUpTo ? 1
                          : Params.Threads > 0
                              ? std::min(Params.Threads, 16)
                              : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
        for (int t = 0; t < count; ++t)
            threads.emplace_back(work);
        for (int i = 0; i < n; ++i) {
            if (state[size_t(i)] == 0) {
                std::unique_lock<std::mutex> locker(lock);
                awaited = i;
                while (state[size_t(i)] == 0 && !Stop.load())
                    ready.wait_for(locker, std::chrono::milliseconds(20));
                awaited = -1;
            }
            if (Stop.load()) {
                summary.Stopped = true;
                break;
            }
            if (state[size_t(i)] == 2)
                continue;
            ++summary.Searched;
            if (OnFile)
                OnFile(std::move(pending[size_t(i)]));
            pending[size_t(i)] = TFileSearchResult();
        }
        for (std::thread& t : threads)
            t.join();
        summary.Excluded += binary.load();
        return summary;
    }
    for (const QString& name : files) {
        if (Stop.load()) {
            summary.Stopped = true;
            break;
        }
        QByteArray bytes;
        QString error;
        if (ReadRegularFile(name, bytes, error) != TFileStatus::Regular)
            continue;
        TDecodedText decoded = DecodeBytesLossless(bytes);
        if (bytes.contains('\0') && !IsUtf16(decoded.Encoding)) {
            ++summary.Excluded;
            continue;
        }
        bytes.clear();
        ++summary.Searched;
        TFileSearchResult r;
        r.FileName = name;
        TTextSearchOptions own = options;
        own.LineBreak = DominantLineBreak(decoded.Text);
        const TTextSearch replacing(own);
        const std::vector<TTextMatch> found =
            replacing.Find(decoded.Text, 0, int(decoded.Text.size()), false, false, -1, true);
        const QString lacking = ReplacementsLacking(found, *decoded.Encoding);
        if (!lacking.isEmpty()) {
            // Written, the file would fail or hold other characters: it stays as it is.
            r.Matches = int(found.size());
            r.Lacking = lacking;
            r.EncodingName = decoded.Encoding->EncodingName();
            ++summary.Refused;
        } else if (!found.empty()) {
            QString text;
            text.reserve(decoded.Text.size());
            qsizetype last = 0;
            for (const TTextMatch& m : found) {
                text += QStringView(decoded.Text).mid(last, m.Start - last);
                text += m.Replacement;
                last = m.Start + m.Length;
            }
            text += QStringView(decoded.Text).mid(last);
            QString why;
            if (!SaveTextToFile(text, name, decoded.Encoding, &why)) {
                summary.Error = QStringLiteral("%1 could not be written: %2").arg(name, why);
                break;
            }
            r.Matches = r.Replacements = int(found.size());
            summary.Replacements += r.Replacements;
        }
        if (OnFile)
            OnFile(std::move(r));
    }
    return summary;
}

// ---- the worker -------------------------------------------------------------------------------

struct TFileSearchJob::TShared {
    QMutex Lock;
    std::atomic<bool> Stop{false};
    bool Posted = false;
    bool HasListed = false;
    int Files = 0;
    int Excluded = 0;
    std::vector<TFileSearchResult> Pending;
    bool Finished = false;
    TFileSearchSummary Summary;
};

TFileSearchJob::TFileSearchJob(QObject* Parent) : QObject(Parent) {}

TFileSearchJob::~TFileSearchJob() {
    if (FShared)
        FShared->Stop = true;
    if (FThread.joinable())
        FThread.join();
}

bool TFileSearchJob::Start(const TFileSearchParams& Params) {
    if (FRunning)
        return false;
    if (FThread.joinable())
        FThread.join();
    FShared = std::make_shared<TShared>();
    FRunning = true;
    const std::shared_ptr<TShared> shared = FShared;
    const int interval = BatchInterval;
    // Hands what the worker has to this object's thread; one queued call at a time.
    const auto post = [this, shared] {
        if (shared->Posted)
            return;
        shared->Posted = true;
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
    };
    FThread = std::thread([shared, Params, interval, post] {
        std::vector<TFileSearchResult> batch;
        int matches = 0;
        QElapsedTimer clock;
        clock.start();
        const auto flush = [&] {
            QMutexLocker lock(&shared->Lock);
            for (TFileSearchResult& r : batch)
                shared->Pending.push_back(std::move(r));
            batch.clear();
            post();
            clock.restart();
        };
        const TFileSearchSummary summary = RunFileSearch(
            Params, shared->Stop,
            [&](int Files, int Excluded) {
                QMutexLocker lock(&shared->Lock);
                shared->HasListed = true;
                shared->Files = Files;
                shared->Excluded = Excluded;
                post();
            },
            [&](TFileSearchResult&& File) {
                // The receiving thread's share stays small: a batch ends after its time or
                // after a few thousand matches, whichever comes first.
                matches += File.Matches;
                batch.push_back(std::move(File));
                if (clock.elapsed() >= interval || matches >= 2000) {
                    flush();
                    matches = 0;
                }
            });
        QMutexLocker lock(&shared->Lock);
        for (TFileSearchResult& r : batch)
            shared->Pending.push_back(std::move(r));
        shared->Finished = true;
        shared->Summary = summary;
        post();
    });
    return true;
}

void TFileSearchJob::Stop() {
    if (FShared)
        FShared->Stop = true;
}

void TFileSearchJob::Deliver() {
    const std::shared_ptr<TShared> shared = FShared;
    if (!shared)
        return;
    bool listed = false;
    int files = 0;
    int excluded = 0;
    std::vector<TFileSearchResult> batch;
    bool finished = false;
    TFileSearchSummary summary;
    {
        QMutexLocker lock(&shared->Lock);
        shared->Posted = false;
        listed = std::exchange(shared->HasListed, false);
        files = shared->Files;
        excluded = shared->Excluded;
        batch.swap(shared->Pending);
        finished = std::exchange(shared->Finished, false);
        summary = shared->Summary;
    }
    if (listed && OnListed)
        OnListed(files, excluded);
    if (!batch.empty() && OnBatch)
        OnBatch(batch);
    if (!finished)
        return;
    if (FThread.joinable())
        FThread.join();
    FRunning = false;
    if (OnFinished)
        OnFinished(summary);
}

void TFileSearchJob::WaitForFinished() {
    if (FThread.joinable())
        FThread.join();
    Deliver();
}
