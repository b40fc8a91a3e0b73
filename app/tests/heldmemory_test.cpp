// What a long document holds once the program is idle, counted by the holders themselves rather
// than read off the process: the line buffer (text, line records, styles, side tables), the
// bracket index the background pass builds and the copy the completion's insight keeps. A file
// opened in the assembled window, highlighted to its end and read by the insight holds its text
// once (two bytes a character) and a few bytes per line beside it; a side record per line,
// styles kept for every line, a string per kept line or a second copy of the text held between
// readings each break a bound on their own.
#include "app/tests/programfixture.h"
#include "documents/childform.h"
#include "editor/model/easybrackets.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "language/documentinsight.h"
#include "tests/support/corpus.h"
#include "tests/support/eventwait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// tcpdf.php again and again (its opening tag once) to Lines lines: real PHP in one island.
QString MakeHeldFile(int Lines) {
    QFile in(CorpusPath(QStringLiteral("php/tcpdf/tcpdf.php")));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> source = in.readAll().split('\n');
    QByteArray text;
    for (int written = 0, i = 0; written < Lines; ++written) {
        if (i == source.size())
            i = 1;
        text += source[i++];
        text += '\n';
    }
    const QString name = TestHome() + QStringLiteral("/held%1.php").arg(Lines);
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    out.write(text);
    return name;
}

qint64 BracketBytes(const TCustomEasyEditSource& Source) {
    qint64 bytes = 0;
    for (const TEasyBracketsList* list : {Source.CurlyBrackets(), Source.RoundBrackets(),
                                          Source.SquareBrackets(), Source.AngleBrackets()})
        if (list)
            bytes += list->HeldBytes();
    return bytes;
}

} // namespace

TEST(HeldMemory, AnIdleLongDocumentHoldsItsTextOnceAndAFewBytesPerLine) {
    if (!QFile::exists(CorpusPath(QStringLiteral("php/tcpdf/tcpdf.php"))))
        GTEST_SKIP() << "php-tcpdf is not installed";
    const QString file = MakeHeldFile(200000);
    ASSERT_FALSE(file.isEmpty());
    const qint64 fileBytes = QFileInfo(file).size();
    TChildForm* form = OpenTestFile(file);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    TCustomEasyEditSource* source = editor->EditSource();
    // Idle: highlighted to the end, and the insight's reading done.
    QElapsedTimer clock;
    clock.start();
    const auto busy = [&] {
        TDocumentInsight* insight = TDocumentInsight::Of(source);
        return !source->FullyParsed() || !insight || insight->Pending() || !insight->Php();
    };
    while (busy() && clock.elapsed() < 120000)
        RunEventsFor(20);
    ASSERT_TRUE(source->FullyParsed());
    const TDocumentInsight* insight = TDocumentInsight::Of(source);
    ASSERT_NE(insight, nullptr);

    const qint64 lines = editor->Lines().HeldBytes();
    const qint64 brackets = BracketBytes(*source);
    const qint64 kept = insight->HeldBytes();
    const auto per = [fileBytes](qint64 Bytes) { return double(Bytes) / double(fileBytes); };
    std::printf("per byte of the file: lines %.2f, brackets %.2f, insight %.2f\n", per(lines),
                per(brackets), per(kept));
    // The lines of this file average 37 bytes: the text is 2.0 of the file, a line record 0.9
    // with the room kept for new lines; a bracket entry is 12 bytes, a kept line 8 and its
    // start 4.
    EXPECT_LE(per(lines), 3.1);
    EXPECT_LE(per(brackets), 0.8);
    EXPECT_LE(per(kept), 0.5);
    CloseAllTestDocuments();
}
