// Every markup scan ends on real text cut anywhere: seeded random pieces of Debian's
// documentation pages and of WordPress's PHP templates, cut at both ends or one, so that tags,
// quoted values, comments and code islands are left open at the edges. On each piece: the walk
// forwards and backwards over every tag, the tag start at random places, both parsers of a tag
// at every "<", and the matching-tag searches from a sample of the tags.
//
// The scans run on a worker thread. A call that has not returned after CallBudget fails the test
// with the seed and the call (a hang must not stall the test run); the worker is then left
// behind, holding its own copy of everything it reads, until the process ends.
#include "language/markuptags.h"
#include "language/tests/markuppages.h"

#include "editor/model/tests/testseeds.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr auto CallBudget = std::chrono::seconds(3);
constexpr int MatchingSamples = 12;  // matching-tag searches per piece and direction
constexpr int PositionSamples = 300; // tag-start look-ups per piece

enum class TScan {
    NextTag,
    NextTagBang,
    NextTagNamed,
    PrevTag,
    PrevTagNamed,
    MatchingClose,
    MatchingOpen,
    TagStart,
    TagStartSkipQuotes,
    Parse,
    ParseSkipLeading,
};

const char* ScanName(TScan Scan) {
    switch (Scan) {
    case TScan::NextTag:
        return "FindNextTag";
    case TScan::NextTagBang:
        return "FindNextTag (AllowBang)";
    case TScan::NextTagNamed:
        return "FindNextTag (a name)";
    case TScan::PrevTag:
        return "FindPrevTag";
    case TScan::PrevTagNamed:
        return "FindPrevTag (a name)";
    case TScan::MatchingClose:
        return "FindMatchingCloseTag";
    case TScan::MatchingOpen:
        return "FindMatchingOpenTag";
    case TScan::TagStart:
        return "GetTagStartAt";
    case TScan::TagStartSkipQuotes:
        return "GetTagStartAtSkipQuotes";
    case TScan::Parse:
        return "ParseTagData";
    case TScan::ParseSkipLeading:
        return "ParseTagDataEx (SkipLeading)";
    }
    return "?";
}

// One piece of a file: the characters From to To (0-based, To exclusive).
struct TPiece {
    unsigned Seed = 0;
    QString File;
    int From = 0;
    int To = 0;
    QString Text;
};

// What the worker is at, read by the watchdog on the test's thread.
struct TScanJob {
    std::vector<TPiece> Pieces;
    std::atomic<quint64> Calls{0};
    std::atomic<int> Piece{0};
    std::atomic<int> Scan{0};
    std::atomic<int> Pos{0};
    std::atomic<bool> Finished{false};
    std::mutex Lock;
    std::vector<std::string> Faults; // under Lock

    // Marks the start of a call, so the watchdog sees progress and can name a hung call.
    void Begin(TScan S, int P) {
        Scan.store(int(S), std::memory_order_relaxed);
        Pos.store(P, std::memory_order_relaxed);
        Calls.fetch_add(1, std::memory_order_release);
    }
    std::string Where(int PieceIndex, TScan S, int P) const {
        const TPiece& piece = Pieces[size_t(PieceIndex)];
        return std::string(ScanName(S)) + " at " + std::to_string(P) + " of " +
               piece.File.toStdString() + " characters " + std::to_string(piece.From) + ".." +
               std::to_string(piece.To) + ", seed " + std::to_string(piece.Seed) +
               " (replay: CORVEL_SEED=" + std::to_string(piece.Seed) + ")";
    }
    void Fault(int PieceIndex, TScan S, int P, const std::string& What) {
        std::lock_guard<std::mutex> hold(Lock);
        Faults.push_back(What + ": " + Where(PieceIndex, S, P));
    }
};

// A name to search for: one of the tags found, so that named searches have matches to find.
QString SomeName(const std::vector<TMarkupTag>& Tags, QRandomGenerator& Rng) {
    if (Tags.empty())
        return QStringLiteral("div");
    QString name = Tags[Rng.bounded(quint32(Tags.size()))].Name;
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

void ScanPiece(TScanJob& Job, int Index) {
    const TPiece& piece = Job.Pieces[size_t(Index)];
    const QString& text = piece.Text;
    const int n = int(text.size());
    QRandomGenerator rng(piece.Seed);
    TMarkupTag tag;

    // Forwards over every tag; each one must lie after the one before.
    std::vector<TMarkupTag> tags;
    for (const bool bang : {false, true}) {
        const TScan scan = bang ? TScan::NextTagBang : TScan::NextTag;
        int p = 1;
        for (;;) {
            Job.Begin(scan, p);
            if (!FindNextTag(text, p, QString(), tag, bang))
                break;
            if (tag.Position < p || tag.Position > n) {
                Job.Fault(Index, scan, p, "a tag outside the searched part");
                break;
            }
            if (!bang)
                tags.push_back(tag);
            if (tag.Length == 0)
                break;
            p = tag.Position + tag.Length;
        }
    }
    // Backwards over every tag.
    for (int p = n + 1;;) {
        Job.Begin(TScan::PrevTag, p);
        if (!FindPrevTag(text, p, QString(), tag))
            break;
        if (tag.Position >= p || tag.Position < 1) {
            Job.Fault(Index, TScan::PrevTag, p, "a tag outside the searched part");
            break;
        }
        p = tag.Position - 1;
    }
    for (int k = 0; k < MatchingSamples; ++k) {
        const int p = rng.bounded(-1, n + 3);
        const QString name = SomeName(tags, rng);
        Job.Begin(TScan::NextTagNamed, p);
        FindNextTag(text, p, name, tag, false);
        Job.Begin(TScan::PrevTagNamed, p);
        FindPrevTag(text, p, name, tag);
    }

    // The matching tag from a sample of the tags found, always with the last one (often cut
    // off before its ">").
    std::vector<size_t> sample;
    for (int k = 0; k < MatchingSamples && !tags.empty(); ++k)
        sample.push_back(rng.bounded(quint32(tags.size())));
    if (!tags.empty())
        sample.push_back(tags.size() - 1);
    for (const size_t i : sample) {
        const TMarkupTag& t = tags[i];
        if (t.Name.startsWith(u'/')) {
            Job.Begin(TScan::MatchingOpen, t.Position - 1);
            FindMatchingOpenTag(text, t.Position - 1, t.Name.mid(1), tag);
        } else {
            const int from = t.Position + std::max(t.Length, 1);
            Job.Begin(TScan::MatchingClose, from);
            FindMatchingCloseTag(text, from, t.Name, tag);
            // From before the tag as well: the search meets the tag itself first.
            Job.Begin(TScan::MatchingClose, t.Position);
            FindMatchingCloseTag(text, t.Position, t.Name, tag);
        }
    }

    // The tag start at random places, the edges and beyond them included.
    for (int k = 0; k < PositionSamples + 4; ++k) {
        const int p = k < 4 ? std::array<int, 4>{0, 1, n, n + 1}[size_t(k)] : rng.bounded(n + 2);
        Job.Begin(TScan::TagStart, p);
        const int start = GetTagStartAt(text, p);
        Job.Begin(TScan::TagStartSkipQuotes, p);
        const int quoted = GetTagStartAtSkipQuotes(text, p);
        if (start < 0 || start > std::max(p, 0) || quoted < 0 || quoted > std::max(p, 0))
            Job.Fault(Index, TScan::TagStart, p, "a tag start after the position");
    }

    // Both parsers at every "<".
    QStringList params;
    TTagData data;
    data.Params = &params;
    data.SearchParam = QStringLiteral("href");
    for (int i = 0; i < n; ++i) {
        if (text[i] != u'<')
            continue;
        data.TagStart = i + 1;
        Job.Begin(TScan::Parse, i + 1);
        const bool closed = ParseTagData(text, data);
        if (closed && (data.TagEnd <= data.TagStart || data.TagEnd > n))
            Job.Fault(Index, TScan::Parse, i + 1, "a tag end outside the text");
        Job.Begin(TScan::ParseSkipLeading, i + 1);
        ParseTagDataEx(text, true, data);
    }
}

// The pieces of the seeds: a file each, cut at its end, its start or both.
std::vector<TPiece> MakePieces(const QStringList& Files, const std::vector<unsigned>& Seeds) {
    std::vector<QString> texts;
    for (const QString& f : Files)
        texts.push_back(ReadMarkupFile(f));
    std::vector<TPiece> pieces;
    for (const unsigned seed : Seeds) {
        QRandomGenerator rng(seed);
        TPiece piece;
        piece.Seed = seed;
        const int file = rng.bounded(int(Files.size()));
        piece.File = Files[file];
        const int n = int(texts[size_t(file)].size());
        int a = rng.bounded(n + 1);
        int b = rng.bounded(n + 1);
        if (a > b)
            std::swap(a, b);
        switch (rng.bounded(3)) {
        case 0: // the end cut off
            a = 0;
            break;
        case 1: // the start cut off
            b = n;
            break;
        default:
            break;
        }
        piece.From = a;
        piece.To = b;
        piece.Text = texts[size_t(file)].mid(a, b - a);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace

TEST(MarkupTagsTermination, EveryScanEndsOnCutPages) {
    const QString missing = MissingMarkupPackages(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    NoteMissingMarkupFiles();
    const QStringList files = MarkupTestPages() + MarkupTestTemplates();
    ASSERT_FALSE(files.isEmpty());
    auto job = std::make_shared<TScanJob>();
    job->Pieces = MakePieces(files, TestSeeds(100));

    QElapsedTimer timer;
    timer.start();
    std::thread worker([job] {
        for (int i = 0; i < int(job->Pieces.size()); ++i) {
            job->Piece.store(i, std::memory_order_relaxed);
            ScanPiece(*job, i);
        }
        job->Finished.store(true, std::memory_order_release);
    });
    quint64 seen = job->Calls.load(std::memory_order_acquire);
    auto since = std::chrono::steady_clock::now();
    bool hung = false;
    while (!job->Finished.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const quint64 now = job->Calls.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > CallBudget) {
            hung = true;
            break;
        }
    }
    if (hung) {
        worker.detach();
        FAIL() << "a scan has not ended after "
               << std::chrono::duration_cast<std::chrono::seconds>(CallBudget).count()
               << " s: " << job->Where(job->Piece.load(), TScan(job->Scan.load()), job->Pos.load());
    }
    worker.join();
    for (const std::string& fault : job->Faults)
        ADD_FAILURE() << fault;
    std::cout << "[ scans    ] " << job->Calls.load() << " calls on " << job->Pieces.size()
              << " pieces in " << timer.elapsed() << " ms\n";
}
