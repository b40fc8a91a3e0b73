// The completion contexts at seeded random places of real files (WordPress templates, the PHP
// corpus, Smarty's own template, documentation pages, Bootstrap's style sheet), each highlighted
// with its shipped scheme: every call returns, in time, with a word range inside the text.
#include "language/markupcontext.h"
#include "language/phpcontext.h"
#include "language/smartycontext.h"
#include "language/tests/contexttesting.h"
#include "language/tests/markuppages.h"
#include "language/tests/phpcorpus.h"
#include "language/tests/seededrandom.h"
#include "tests/support/corpus.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Each place builds a new document over the whole file, so raising this number uses up the time
// limit that all files share in the test below.
constexpr int PlacesPerFile = 150;

// RunContexts picks its branch by comparing Scheme with exact names; a scheme it does not name
// falls through to the CSS calls.
struct TRealFile {
    QString Path;
    QString Scheme;
};

// Lists the candidates first and drops those not on disk at the end, so the count depends on the
// machine. The order matters too: the index of a file seeds its random places.
QList<TRealFile> RealFiles() {
    QList<TRealFile> files;
    const QStringList templates = MarkupTestTemplates();
    for (const QString& path : templates.mid(0, 2))
        files.append({path, QStringLiteral("PHPParser")});
    // A missing file has size 0 and passes this limit; the existence check at the end removes it.
    for (const QString& path : PhpCorpusSample(1))
        if (QFileInfo(path).size() < 200000)
            files.append({path, QStringLiteral("PHPParser")});
    files.append({CorpusPath("php/smarty4/debug.tpl"), QStringLiteral("SmartyParser")});
    // Needs at least four page names, as at() does not allow an index past the end.
    files.append({MarkupPageNames().at(3), QStringLiteral("HTMLParser")});
    files.append(
        {CorpusPath("javascript/bootstrap5/css/bootstrap-grid.css"), QStringLiteral("CSSParser")});
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const TRealFile& F) { return !QFile::exists(F.Path); }),
                files.end());
    return files;
}

// A word range of a context that found one lies inside the text (its end one past it at most).
void CheckRange(const QString& What, int Start, int Length, int TextLength, QStringList& Faults) {
    // Start counts from 1. In a text of 10 characters, start 11 with length 1 gives 12 and passes,
    // while 11 with length 2 gives 13 and is a fault.
    if (Start < 1 || Length < 0 || Start + Length > TextLength + 2)
        Faults << QStringLiteral("%1: range %2+%3 of %4")
                      .arg(What)
                      .arg(Start)
                      .arg(Length)
                      .arg(TextLength);
}

// Faults are gathered as texts and judged by the test after the thread has ended. Round alone sets
// the seed (0 gives 17, 1 gives 7936), so a faulty place can be reached again while the file list
// and text stay the same.
void RunContexts(const TRealFile& File, int Round, QStringList& Faults) {
    const QString text = ReadMarkupFile(File.Path);
    TSeededRandom random(quint32(Round * 7919 + 17));
    for (int i = 0; i < PlacesPerFile; ++i) {
        const int offset = random(int(text.size()) + 1);
        const TMarkedDocument doc(File.Scheme, text,
                                  TMarkedDocument::TCaretOffset{qsizetype(offset)});
        const QString what = File.Path + u'@' + QString::number(offset);
        // Ranges are measured against the text the document holds, not the string read from the
        // file.
        const int length = int(doc.Text().size());
        QString word, a, b, c;
        int start = 0, wordLength = 0, lineOffset = 0, kind = 0, k2 = 0, k3 = 0, k4 = 0;
        bool flag = false;
        if (File.Scheme == QLatin1String("PHPParser")) {
            TPhpItems items;
            // The calls share these variables, so kind is set anew before each call that takes it
            // as a starting value.
            kind = 18;
            if (GetPhpCompletionContext(doc.Editor(), true, true, word, start, wordLength,
                                        lineOffset, kind, items, File.Path, nullptr, a, b, true))
                CheckRange(what + QStringLiteral(" PHP"), start, wordLength, length, Faults);
            int position = 0;
            QString file;
            // An empty file name means the position belongs to this text; only then is length the
            // right bound.
            if (FindDeclarationAt(doc.Editor(), 18, File.Path, position, file) && file.isEmpty() &&
                (position < 1 || position > length))
                Faults << what + QStringLiteral(": declaration at ") + QString::number(position);
            kind = 0;
            if (GetHtmlTagContext(doc.Editor(), true, a, b, c, k2, start, wordLength, lineOffset,
                                  kind))
                CheckRange(what + QStringLiteral(" HTML"), start, wordLength, length, Faults);
            // The result is not looked at: this call only has to return.
            GetPhpVariableBefore(doc.Text(), offset, a);
        } else if (File.Scheme == QLatin1String("SmartyParser")) {
            kind = 28;
            if (GetSmartyCompletionContext(doc.Editor(), word, kind, lineOffset, wordLength, start,
                                           a))
                CheckRange(what + QStringLiteral(" Smarty"), start, wordLength, length, Faults);
            GetSmartyModifierContext(doc.Editor(), a, b, k2, c);
            TDefaultACItems items;
            GetSourceTextItems(doc.Editor(), 0, items, lineOffset, wordLength, start, word);
            // Checked without a condition, so start must be at least 1 even where there is no
            // word.
            CheckRange(what + QStringLiteral(" words"), start, wordLength, length, Faults);
        } else if (File.Scheme == QLatin1String("HTMLParser")) {
            kind = 0;
            if (GetHtmlTagContext(doc.Editor(), true, a, b, c, k2, start, wordLength, lineOffset,
                                  kind))
                CheckRange(what + QStringLiteral(" HTML"), start, wordLength, length, Faults);
        } else {
            kind = 6;
            if (GetCssCompletionContext(doc.Editor(), true, a, b, c, flag, k2, k3, k4, start,
                                        wordLength, lineOffset, kind))
                CheckRange(what + QStringLiteral(" CSS"), start, wordLength, length, Faults);
            // Clears the length left by the call above, so that it cannot enter the next range
            // check.
            wordLength = 0;
            if (GetCssDeclarationContext(doc.Text(), offset + 1, a, word, kind, wordLength, start,
                                         k2))
                CheckRange(what + QStringLiteral(" declaration"), start, wordLength, length,
                           Faults);
        }
    }
}

} // namespace

TEST(CompletionContextsOnRealFiles, EveryCallReturnsWithARangeInTheText) {
    const QList<TRealFile> files = RealFiles();
    if (files.size() < 4)
        GTEST_SKIP() << "the Debian packages of the test corpus are not installed";
    QStringList faults;
    // Written by the worker and read by the test thread. It rises only after a file is finished,
    // so on a timeout it is the index of the file being worked on.
    std::atomic<int> done = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < files.size(); ++i) {
            RunContexts(files[i], i, faults);
            ++done;
        }
    }));
    QElapsedTimer timer;
    timer.start();
    worker->start();
    // The limit covers all files together; false means the worker is still running.
    const bool finished = worker->wait(120000);
    if (!finished) {
        worker->terminate();
        // Waits without limit, because the thread uses the locals captured by reference and a
        // QThread must not be destroyed while it runs.
        worker->wait();
    }
    ASSERT_TRUE(finished) << "stopped after " << timer.elapsed() << " ms in "
                          << files[done].Path.toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 30).join(u'\n').toStdString();
    std::printf("[ contexts ] %d places in %d files, %lld ms\n", int(files.size()) * PlacesPerFile,
                int(files.size()), timer.elapsed());
}
