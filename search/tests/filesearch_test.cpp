#include "editor/model/tests/qstringprint.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "search/filesearch.h"
#include "shell/appfolders.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString Fixture = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();

QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture tree copied into a folder of its own (Replace All rewrites it).
void CopyTree(const QString& From, const QString& To) {
    QDirIterator it(From, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = To + file.mid(From.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

struct TRun {
    TFileSearchSummary Summary;
    // Per file, relative to the searched folder: the "row:col" of each match.
    std::map<QString, QStringList> Places;
    QStringList Searched;
    // Replace All: the files left as they were, with the characters their encoding lacks.
    std::map<QString, QString> Lacking;
    int ListedFiles = -1;
};

TRun Search(const TFileSearchParams& Params) {
    TRun run;
    std::atomic<bool> stop{false};
    const QString root = ExcludeTrailingSlash(Params.Folder) + u'/';
    run.Summary = RunFileSearch(
        Params, stop, [&](int Files, int) { run.ListedFiles = Files; },
        [&](TFileSearchResult&& F) {
            const QString name = F.FileName.mid(root.size());
            run.Searched << name;
            if (!F.Lacking.isEmpty())
                run.Lacking[name] = F.Lacking + QStringLiteral(" / ") + F.EncodingName;
            QStringList& places = run.Places[name];
            for (qsizetype i = 0; i + 3 < F.Records.size(); i += 4) {
                places << QStringLiteral("%1:%2").arg(F.Records[i + 2]).arg(F.Records[i + 3]);
                // The record's text is the match itself, in the text with every break made
                // CR LF; a text that kept its breaks has it at its start.
                const QString crlf = F.Starts.isEmpty() ? F.Text : NormalizeLineBreaks(F.Text);
                const QString found = crlf.mid(F.Records[i] - 1, F.Records[i + 1]).toLower();
                EXPECT_EQ(found, Params.Options.RegEx
                                     ? found
                                     : NormalizeLineBreaks(Params.Options.Search).toLower());
                if (!F.Starts.isEmpty()) {
                    EXPECT_EQ(F.Text.mid(F.Starts[i / 4], F.Records[i + 1]).toLower(), found);
                }
            }
            if (places.isEmpty())
                run.Places.erase(name);
        });
    return run;
}

TFileSearchParams Params(const QString& Folder, const QString& Search) {
    TFileSearchParams p;
    p.Folder = Folder;
    p.Options.Search = Search;
    return p;
}

// "needle" without regard to case over the fixture: rows and columns as the editor shows them
// in every encoding and line-break style; the picture (by its type) and the binary file (by its
// content) left out and counted; the project's filters remove a folder and a mask.
TEST(FileSearch, FixtureTreeRowsAndColumns) {
    const std::map<QString, QStringList> expected = {
        {QStringLiteral("lf.php"), {"2:4", "3:7", "4:29"}},
        {QStringLiteral("crlf.txt"), {"2:8"}},
        {QStringLiteral("cr.txt"), {"2:5", "3:7"}},
        {QStringLiteral("bom8.txt"), {"1:6"}},
        {QStringLiteral("utf16le.txt"), {"1:1", "2:6"}},
        {QStringLiteral("utf16be.txt"), {"1:5"}},
        {QStringLiteral("legacy.html"), {"2:12"}},
        {QStringLiteral("sub dir/name with blanks.php"), {"2:2"}},
        {QStringLiteral("Grüße/über.txt"), {"1:1"}},
        {QStringLiteral("vendor/lib.php"), {"1:10"}},
        {QStringLiteral("app.min.js"), {"1:5"}},
    };
    // A trailing "/" is the same folder.
    for (const QString& folder : {Fixture, Fixture + u'/'}) {
        const TRun run = Search(Params(folder, QStringLiteral("needle")));
        EXPECT_EQ(run.Places, expected);
        EXPECT_EQ(run.Summary.Files, 13);
        EXPECT_EQ(run.Summary.Excluded, 2); // picture.png by its type, binary.dat by content
        EXPECT_EQ(run.Summary.Searched, 12);
        EXPECT_FALSE(run.Searched.contains(QStringLiteral("binary.dat")));
    }
    // The project's exclusion filters: a folder and a mask.
    TFileSearchParams p = Params(Fixture, QStringLiteral("needle"));
    p.ExcludeFilters = {QStringLiteral("vendor/*.*"), QStringLiteral("*.min.js")};
    p.ProjectRoot = Fixture;
    const TRun run = Search(p);
    EXPECT_EQ(run.Places.count(QStringLiteral("vendor/lib.php")), 0u);
    EXPECT_EQ(run.Places.count(QStringLiteral("app.min.js")), 0u);
    EXPECT_EQ(run.Summary.Excluded, 4);
    EXPECT_EQ(run.Places.size(), expected.size() - 2);
    // Masks: "*.php;*.txt" takes both kinds and counts the rest as excluded.
    p = Params(Fixture, QStringLiteral("needle"));
    p.Filter = QStringLiteral("*.php;*.txt");
    const TRun masked = Search(p);
    EXPECT_EQ(masked.Summary.Files, 10);
    EXPECT_EQ(masked.Places.count(QStringLiteral("legacy.html")), 0u);
    EXPECT_EQ(masked.Places.count(QStringLiteral("cr.txt")), 1u);
}

// A line break of the search is one line break of the file, whatever its style: "\n" in a
// regular expression and a multi-line plain text find their place in LF, CR LF and CR files.
TEST(FileSearch, LineBreaksMatchEveryStyle) {
    const struct {
        QString Search;
        bool RegEx;
        std::map<QString, QStringList> Places;
    } cases[] = {
        {QStringLiteral("start\\n\\$a"), true, {{QStringLiteral("lf.php"), {"2:18"}}}},
        {QStringLiteral("line\\r\\nsecond"), true, {{QStringLiteral("crlf.txt"), {"1:7"}}}},
        {QStringLiteral("two needle\\nthree"), true, {{QStringLiteral("cr.txt"), {"2:1"}}}},
        // A real break in the pattern (the multi-line field) means the same.
        {QStringLiteral("two needle\r\nthree"), true, {{QStringLiteral("cr.txt"), {"2:1"}}}},
        {QStringLiteral("two needle\r\nthree"), false, {{QStringLiteral("cr.txt"), {"2:1"}}}},
        {QStringLiteral("first line\nsecond"), false, {{QStringLiteral("crlf.txt"), {"1:1"}}}},
        {QStringLiteral("needle first\nthen"), false, {{QStringLiteral("utf16le.txt"), {"1:1"}}}},
    };
    for (const auto& c : cases) {
        TFileSearchParams p = Params(Fixture, c.Search);
        p.Options.RegEx = c.RegEx;
        EXPECT_EQ(Search(p).Places, c.Places) << c.Search.toStdString();
    }
}

TEST(FileSearch, WholeWordSearchTexts) {
    const struct {
        const char16_t* Text;
        bool Whole;
    } cases[] = {
        {u"needle", true},     {u"Needle2", true}, {u"über", true},
        {u"привет", true},     {u"αβγ", true},     {u"$needle", false},
        {u"two words", false}, {u"a_b", false},    {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholeWordSearchText(QString::fromUtf16(c.Text)), c.Whole)
            << QString::fromUtf16(c.Text).toStdString();
    // Whole words in a text beyond Latin-1 still keeps its word boundaries.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("ru.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("привет приветствие привет\n").toUtf8());
    f.close();
    TFileSearchParams p = Params(dir.path(), QStringLiteral("привет"));
    p.Options.WholeWords = true;
    EXPECT_EQ(Search(p).Places[QStringLiteral("ru.txt")], (QStringList{"1:1", "1:20"}));
}

// Replace All rewrites every file with a match in its own encoding and line breaks, byte for
// byte; files without a match, the picture and the binary file keep their dates.
TEST(FileSearch, ReplaceAllWritesEachFileInItsOwnForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    CopyTree(Fixture, root);
    const QStringList untouched = {QStringLiteral("plain.txt"), QStringLiteral("binary.dat"),
                                   QStringLiteral("picture.png")};
    std::map<QString, QDateTime> dates;
    for (const QString& name : untouched) {
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
        dates[name] = QFileInfo(f).lastModified();
    }
    TFileSearchParams p = Params(root, QStringLiteral("needle"));
    p.SearchType = fstReplaceAll;
    p.Options.Replace = QStringLiteral("pin");
    const TRun run = Search(p);
    EXPECT_TRUE(run.Summary.Error.isEmpty()) << run.Summary.Error.toStdString();
    EXPECT_EQ(run.Summary.Replacements, 15);
    const std::map<QString, QByteArray> expected = {
        {QStringLiteral("lf.php"),
         "<?php\n// pin at the start\n$a = 'pin';\necho $a; // TODO: check the pin\n"},
        {QStringLiteral("crlf.txt"), "first line\r\nsecond pin line\r\nthird\r\n"},
        {QStringLiteral("cr.txt"), "one\rtwo pin\rthree pin"},
        {QStringLiteral("bom8.txt"), "\xef\xbb\xbf"
                                     "caf\xc3\xa9 pin\nFIXME: last line without break"},
        {QStringLiteral("utf16le.txt"),
         QByteArray("\xff\xfe", 2) +
             TEncoding::Unicode()->Encode(u"pin first\r\nthen pin again\r\n")},
        {QStringLiteral("utf16be.txt"),
         QByteArray("\xfe\xff", 2) + TEncoding::BigEndianUnicode()->Encode(u"big pin\nend\n")},
        {QStringLiteral("legacy.html"),
         "<html><head><meta charset=\"windows-1252\"></head>\n<body>Caf\xe9 pin "
         "\x80</body></html>\n"},
        {QStringLiteral("sub dir/name with blanks.php"), "<?php\n$pin = 1; // CHANGED: renamed\n"},
        {QStringLiteral("Grüße/über.txt"), QStringLiteral("pin über alles\n").toUtf8()},
        {QStringLiteral("vendor/lib.php"), "<?php // pin in an excluded folder\n"},
        {QStringLiteral("app.min.js"), "var pin=1;\n"},
    };
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(ReadBytes(root + u'/' + name), bytes) << name.toStdString();
    for (const QString& name : untouched) {
        EXPECT_EQ(QFileInfo(root + u'/' + name).lastModified(), dates[name]) << name.toStdString();
        EXPECT_EQ(ReadBytes(root + u'/' + name), ReadBytes(Fixture + u'/' + name));
    }
    // A pattern with "\n" and a replacement with "\n" in an LF and a CR file: the file's break.
    p.Options.Search = QStringLiteral("start\\n\\$a|two pin\\rthree");
    p.Options.Replace = QStringLiteral("X\\nY");
    p.Options.RegEx = true;
    EXPECT_EQ(Search(p).Summary.Replacements, 2);
    EXPECT_EQ(ReadBytes(root + QStringLiteral("/lf.php")),
              "<?php\n// pin at the X\nY = 'pin';\necho $a; // TODO: check the pin\n");
    EXPECT_EQ(ReadBytes(root + QStringLiteral("/cr.txt")), "one\rX\rY pin");
}

// A file whose encoding cannot hold the replacement is left whole and named with the characters
// it lacks; the run goes on with the files after it.
TEST(FileSearch, ReplaceAllLeavesAFileWhoseEncodingLacksTheReplacement) {
    QTemporaryDir dir;
    const QString root = dir.path();
    CopyTree(Fixture, root);
    // The legacy page has no Cyrillic letters: legacy.html cannot take the replacement.
    TFileSearchParams p = Params(root, QStringLiteral("needle"));
    p.SearchType = fstReplaceAll;
    p.Options.Replace = QStringLiteral("ж");
    const TRun run = Search(p);
    EXPECT_TRUE(run.Summary.Error.isEmpty()) << run.Summary.Error.toStdString();
    EXPECT_EQ(run.Summary.Refused, 1);
    const std::map<QString, QString> lacking = {
        {QStringLiteral("legacy.html"), QStringLiteral("ж (U+0436) / windows-1252")}};
    EXPECT_EQ(run.Lacking, lacking);
    EXPECT_EQ(ReadBytes(root + QStringLiteral("/legacy.html")),
              ReadBytes(Fixture + QStringLiteral("/legacy.html")));
    // Sorted without regard to case, lf.php comes after legacy.html: replaced all the same.
    EXPECT_NE(ReadBytes(root + QStringLiteral("/lf.php")),
              ReadBytes(Fixture + QStringLiteral("/lf.php")));
    EXPECT_NE(ReadBytes(root + QStringLiteral("/crlf.txt")),
              ReadBytes(Fixture + QStringLiteral("/crlf.txt")));
}

TEST(FileSearch, InvalidPatternAndStopBeforeListing) {
    TFileSearchParams p = Params(Fixture, QStringLiteral("needle("));
    p.Options.RegEx = true;
    TRun run = Search(p);
    EXPECT_TRUE(run.Summary.PatternError);
    EXPECT_TRUE(run.Searched.isEmpty());
    EXPECT_EQ(run.ListedFiles, -1);
    // A stop raised during the listing: nothing is searched.
    std::atomic<bool> stop{true};
    int files = 0;
    const TFileSearchSummary s = RunFileSearch(Params(Fixture, QStringLiteral("needle")), stop,
                                               nullptr, [&](TFileSearchResult&&) { ++files; });
    EXPECT_TRUE(s.Stopped);
    EXPECT_EQ(files, 0);
}

// The TODO list: FIXME, TODO and CHANGED comments to the end of their line, the last line of a
// file without a break included; data/todo.ini of the program's folder, not the working folder.
TEST(FileSearch, TodoSearchAndItsPattern) {
    const QString savedProgram = ProgramFolder();
    QTemporaryDir program;
    SetProgramFolder(program.path() + u'/');
    ResetTodoPattern();
    EXPECT_EQ(GetTodoPattern(), QStringLiteral("(FIXME|TODO|CHANGED):[^\\n]*"));
    TFileSearchParams p = Params(Fixture, GetTodoPattern());
    p.SearchType = fstTodo;
    std::atomic<bool> stop{false};
    std::map<QString, QStringList> items;
    RunFileSearch(p, stop, nullptr, [&](TFileSearchResult&& F) {
        for (qsizetype i = 0; i + 3 < F.Records.size(); i += 4)
            items[QFileInfo(F.FileName).fileName()]
                << F.Text.mid(F.Records[i] - 1, F.Records[i + 1]);
    });
    EXPECT_EQ(items, (std::map<QString, QStringList>{
                         {QStringLiteral("bom8.txt"), {"FIXME: last line without break"}},
                         {QStringLiteral("lf.php"), {"TODO: check the needle"}},
                         {QStringLiteral("name with blanks.php"), {"CHANGED: renamed"}},
                     }));
    // A todo.ini in the working folder is not the program's.
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("data")));
    QFile stray(work.filePath(QStringLiteral("data/todo.ini")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("[Todo]\nPattern=STRAY\n");
    stray.close();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    ResetTodoPattern();
    EXPECT_EQ(GetTodoPattern(), QStringLiteral("(FIXME|TODO|CHANGED):[^\\n]*"));
    QDir::setCurrent(cwd);
    QDir().mkpath(program.filePath(QStringLiteral("data")));
    QFile own(program.filePath(QStringLiteral("data/todo.ini")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Todo]\nPattern=(HACK|XXX):.*\n");
    own.close();
    ResetTodoPattern();
    EXPECT_EQ(GetTodoPattern(), QStringLiteral("(HACK|XXX):.*"));
    SetProgramFolder(savedProgram);
    ResetTodoPattern();
}

// The worker: results arrive on this thread in batches; a stop ends the run soon.
TEST(FileSearch, JobDeliversBatchesAndStops) {
    TFileSearchJob job;
    int files = 0;
    int listed = -1;
    bool finished = false;
    TFileSearchSummary summary;
    job.OnListed = [&](int Files, int) { listed = Files; };
    job.OnBatch = [&](std::vector<TFileSearchResult>& Batch) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        files += int(Batch.size());
    };
    job.OnFinished = [&](const TFileSearchSummary& S) {
        finished = true;
        summary = S;
    };
    ASSERT_TRUE(job.Start(Params(Fixture, QStringLiteral("needle"))));
    EXPECT_FALSE(job.Start(Params(Fixture, QStringLiteral("needle"))));
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(finished);
    EXPECT_EQ(listed, 13);
    EXPECT_EQ(files, 12);
    EXPECT_FALSE(job.Running());
    // A large tree: the stop takes effect within 200 ms.
    const QString wordpress = CorpusPath("wordpress");
    if (!QFileInfo(wordpress).isDir())
        GTEST_SKIP() << "wordpress is not installed";
    finished = false;
    files = 0;
    ASSERT_TRUE(job.Start(Params(wordpress, QStringLiteral("function"))));
    while (files == 0 && !finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.restart();
    job.Stop();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_LT(t.elapsed(), 200);
    EXPECT_TRUE(summary.Stopped);
}

} // namespace

namespace {

// Per-file match counts over wordpress equal ripgrep's for a plain, a caseless and a regular
// expression search, on the files both read as text.
TEST(FileSearch, CountsAgainstRipgrep) {
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    const QString root = CorpusPath("wordpress");
    if (rg.isEmpty() || !QFileInfo(root).isDir())
        GTEST_SKIP() << "rg or wordpress is not installed";
    const struct {
        QString Search;
        bool RegEx;
        bool CaseSensitive;
        QStringList Flags;
    } cases[] = {
        {QStringLiteral("function"), false, true, {QStringLiteral("-F")}},
        {QStringLiteral("wp_query"), false, false, {QStringLiteral("-F"), QStringLiteral("-i")}},
        {QStringLiteral("get_[a-z]+_option\\("), true, true, {}},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(rg, QStringList{QStringLiteral("--count-matches"), QStringLiteral("--no-ignore"),
                                QStringLiteral("--hidden")} +
                        c.Flags + QStringList{QStringLiteral("-e"), c.Search, root});
        ASSERT_TRUE(p.waitForFinished(60000));
        std::map<QString, int> theirs;
        for (const QString& line :
             QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype colon = line.lastIndexOf(u':');
            theirs[line.left(colon)] = line.mid(colon + 1).toInt();
        }
        TFileSearchParams params = Params(root, c.Search);
        params.Options.RegEx = c.RegEx;
        params.Options.CaseSensitive = c.CaseSensitive;
        std::map<QString, int> ours;
        QStringList searched;
        std::atomic<bool> stop{false};
        RunFileSearch(params, stop, nullptr, [&](TFileSearchResult&& F) {
            searched << qPrintable(F.FileName);
            if (F.Matches > 0)
                ours[F.FileName] = F.Matches;
        });
        ASSERT_FALSE(ours.empty()) << c.Search.toStdString();
        const QSet<QString> text(searched.begin(), searched.end());
        for (auto it = theirs.begin(); it != theirs.end();)
            it = text.contains(it->first) ? std::next(it) : theirs.erase(it);
        EXPECT_EQ(ours, theirs) << c.Search.toStdString();
    }
}

} // namespace

namespace {

// Writes Bytes as the file Name in Dir.
void WriteIn(const QTemporaryDir& Dir, const char* Name, const QByteArray& Bytes) {
    QFile f(Dir.filePath(QString::fromUtf8(Name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// What a file's search gives when every file is decoded by detection and searched with its
// breaks made CR LF: the records, or nothing for a file left out as binary.
std::map<QString, TIntegerArray> DecodedRecords(const QString& Folder,
                                                const TTextSearchOptions& Options) {
    std::map<QString, TIntegerArray> out;
    const TTextSearch search(Options);
    QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QByteArray bytes = ReadBytes(name);
        const TDecodedText decoded = DecodeBytesLossless(bytes);
        const int code = decoded.Encoding ? decoded.Encoding->CodePage() : 0;
        if (bytes.contains('\0') && code != 1200 && code != 1201)
            continue;
        const TIntegerArray records = search.FindRecords(NormalizeLineBreaks(decoded.Text));
        if (!records.isEmpty())
            out[name] = records;
    }
    return out;
}

// The records of a run, per file with matches.
std::map<QString, TIntegerArray> RunRecords(const TFileSearchParams& Params) {
    std::map<QString, TIntegerArray> out;
    std::atomic<bool> stop{false};
    RunFileSearch(Params, stop, nullptr, [&](TFileSearchResult&& F) {
        if (!F.Records.isEmpty())
            out[F.FileName] = F.Records;
    });
    return out;
}

// Files whose bytes and text differ in where an ASCII search text stands: the search over the
// bytes of UTF-8 files finds exactly what the decoded search finds, in every encoding, line
// break style and letter case, with whole words, and in short pages naming their own page.
TEST(FileSearch, ByteSearchAgreesWithDecodedSearch) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* Name, const QByteArray& Bytes) {
        WriteIn(dir, Name, Bytes);
    };
    // Kelvin sign and long s fold to ASCII letters.
    write("fold.txt", "K\xE2\x84\xAA"
                      "ey s\xC5\xBF"
                      "un\nkey\r\nSUN\rh\xC3\xA9llo key\n");
    write("ascii.php", "<?php\n$Key = 'KEY';\r\n// keys, key_id, monkey\n");
    write("bom.txt", "\xEF\xBB\xBFkey\nsun\n");
    write("legacy.txt", "caf\xE9 key\nsun \xE9key\n");
    write("utf16.txt", QByteArray("k\0e\0y\0\n\0s\0u\0n\0", 16));
    write("binary.dat", QByteArray("key\0sun", 7));
    write("page.html", "<html><head><META charset=\"windows-1251\"></head>\nkey sun</html>\n");
    write("wide.txt", "\xF0\x9F\x98\x80 key \xF0\x9F\x98\x80sun\n");
    write("empty.txt", "");
    write("optional.txt", "ky\n");
    write("short.txt", "ky kkkey a.b x{2} $post_id\n\\d");
    for (const char* search : {"key", "KEY", "sun", "Sun", "key_id", "e s"}) {
        for (const bool caseSensitive : {false, true}) {
            for (const bool wholeWords : {false, true}) {
                TFileSearchParams p = Params(dir.path(), QString::fromUtf8(search));
                p.Options.CaseSensitive = caseSensitive;
                p.Options.WholeWords = wholeWords;
                EXPECT_EQ(RunRecords(p), DecodedRecords(dir.path(), p.Options))
                    << search << " case " << caseSensitive << " words " << wholeWords;
            }
        }
    }
    // Regular expressions: the characters every match holds, never one that may be missing.
    for (const char* pattern : {"ke?y",
                                "ke*y",
                                "ke{0,2}y",
                                "k+ey",
                                "ke+y",
                                "a\\.b",
                                "a.b",
                                "\\x6bey",
                                "[^z]y",
                                "k[e]y",
                                "(?i)KEY",
                                "key|sun",
                                "\\$[a-z]+_id\\b",
                                "x\\{2\\}",
                                "\\\\d",
                                "y\\ss",
                                "y\\nsun",
                                "^sun",
                                "s\\w+n",
                                "ke*?y",
                                "[[:alpha:]]ey"}) {
        for (const bool caseSensitive : {false, true}) {
            TFileSearchParams p = Params(dir.path(), QString::fromUtf8(pattern));
            p.Options.RegEx = true;
            p.Options.CaseSensitive = caseSensitive;
            const std::map<QString, TIntegerArray> decoded = DecodedRecords(dir.path(), p.Options);
            EXPECT_FALSE(decoded.empty()) << pattern;
            EXPECT_EQ(RunRecords(p), decoded) << pattern << " case " << caseSensitive;
        }
    }
}

// The records made on the bytes themselves (lines, columns and places counted without decoding)
// against the decoded search, where bytes and text count differently: characters of two to four
// bytes (one of them a surrogate pair) before a match on its line, matches on either side of a
// 16-byte block and at the very end of a file without a final break, every break style, whole
// words at the file's start and end and beside letters that are not ASCII, overlapping and
// refused candidates; each match's place in the text as it is holds the match; and a text
// longer than the normalising limit keeps its own breaks in its records.
TEST(FileSearch, ByteRecordsAgreeWithDecodedRecords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* Name, const QByteArray& Bytes) {
        WriteIn(dir, Name, Bytes);
    };
    QByteArray blocks;
    for (int offset = 0; offset < 40; ++offset)
        blocks += QByteArray(offset, 'x') + "aab" + QByteArray(40 - offset, 'y') + '\n';
    write("blocks.txt", blocks);
    write("end.txt", QByteArray(65535, 'z') + " aab");
    write("wide.txt", "gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x82\xAC aab \xF0\x9F\x98\x80 aab\n"
                      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 aab\r\n\xC3\xA9 aab");
    write("breaks.txt", "aab\r\n\r\naab\r\raab\n\raab\r");
    write("words.txt", "aab x aabb baab \xC3\xA9"
                       "aab aab\xC3\xA9 aab1 _aab aab");
    write("overlap.txt", "aaaab aab aaab\n");
    for (const bool wholeWords : {false, true}) {
        for (const int limit : {25000000, 10}) {
            TFileSearchParams p = Params(dir.path(), QStringLiteral("aab"));
            p.Options.CaseSensitive = true;
            p.Options.WholeWords = wholeWords;
            p.NormalizeLimit = limit;
            std::map<QString, TIntegerArray> expected;
            const TTextSearch search(p.Options);
            QDirIterator it(dir.path(), QDir::Files);
            while (it.hasNext()) {
                const QString name = it.next();
                const QString text = QString::fromUtf8(ReadBytes(name));
                const TIntegerArray records =
                    search.FindRecords(text.size() < limit ? NormalizeLineBreaks(text) : text);
                if (!records.isEmpty())
                    expected[name] = records;
            }
            std::map<QString, TIntegerArray> found;
            std::atomic<bool> stop{false};
            RunFileSearch(p, stop, nullptr, [&](TFileSearchResult&& F) {
                if (F.Records.isEmpty())
                    return;
                found[F.FileName] = F.Records;
                EXPECT_EQ(F.Starts.size(), F.Text.size() < limit ? F.Matches : 0)
                    << qPrintable(F.FileName);
                for (qsizetype i = 0; i < F.Starts.size(); ++i)
                    EXPECT_EQ(F.Text.mid(F.Starts[i], 3), QStringLiteral("aab"))
                        << qPrintable(F.FileName);
            });
            EXPECT_EQ(found.size(), wholeWords ? 5U : 6U);
            EXPECT_EQ(found, expected) << "words " << wholeWords << " limit " << limit;
        }
    }
}

} // namespace
