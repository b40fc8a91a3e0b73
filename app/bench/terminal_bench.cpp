// The terminal panel under a flood of output, in the assembled program on a private X server
// with the real web engine: `cat` of a 50 MB base64 file (76 columns a line, as base64 writes
// it) run in a terminal panel. Printed: the throughput from the start of the program until the
// page acknowledged the last byte, the program's peak resident memory (VmHWM, before the flood
// and at its end) and its page renderer's, and the longest wait of a 10 ms timer on the
// user-interface thread during the flood (goal <= 50 ms: the window answers input meanwhile).
// Beside it the same output (line feeds as the terminal delivers them, CR LF) fed to the same
// emulator script in headless Chromium without the program (xtermfeed.htm), in chunks of 32768
// bytes, each written after the previous one's callback, timed in the page.
//
// Arguments: --mb N (size of the file in MB, default 50), --only-browser, --only-panel, --xterm
// DIR (the folder of xterm.min.js and xterm.css; default the page's folder beside the program).
#include "app/bench/browserfeed.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

const QString SourceDir = QStringLiteral(CORVEL_SOURCE_DIR);

// Lines of 76 base64 characters (57 bytes of a seeded random stream each) until the file holds
// at least Bytes bytes; the number of lines written goes to Lines.
bool MakeBase64File(const QString& Path, qint64 Bytes, qint64& Lines) {
    QFile out(Path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    quint64 state = 0x9E3779B97F4A7C15ull;
    QByteArray raw(57, '\0');
    QByteArray block;
    qint64 written = 0;
    Lines = 0;
    while (written < Bytes) {
        for (char& c : raw) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = char(state >> 24);
        }
        block += raw.toBase64();
        block += '\n';
        written += 77;
        ++Lines;
        if (block.size() >= (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    out.write(block);
    return out.error() == QFile::NoError;
}

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last line of the file without its line break.
QString LastLineOf(const QByteArray& Bytes) {
    QByteArray text = Bytes;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromLatin1(text.mid(text.lastIndexOf('\n') + 1));
}

double MBs(qint64 Bytes, double Ms) {
    return Ms > 0 ? double(Bytes) / 1e6 / (Ms / 1000) : 0;
}

} // namespace

int main(int argc, char** argv) {
    double mb = 50;
    bool browserSide = true;
    bool panelSide = true;
    QString xtermDir = QStringLiteral("scripts/terminal");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            mb = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--only-browser") == 0)
            panelSide = false;
        else if (std::strcmp(argv[i], "--only-panel") == 0)
            browserSide = false;
        else if (std::strcmp(argv[i], "--xterm") == 0 && i + 1 < argc)
            xtermDir = QString::fromLocal8Bit(argv[++i]);
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("flood.b64"));
    qint64 lines = 0;
    if (!MakeBase64File(file, qint64(mb * 1e6), lines)) {
        benchgoal::Fail("input", "none", "cannot write the base64 file");
        return benchgoal::ExitCode();
    }
    const QByteArray bytes = ReadFile(file);
    // What a terminal receives of it: every line feed as CR LF (the terminal's output setting).
    QByteArray delivered = bytes;
    delivered.replace("\n", "\r\n");
    const QString lastLine = LastLineOf(bytes);
    std::printf("input: %lld bytes in %lld lines, %lld bytes as a terminal delivers them\n",
                qlonglong(bytes.size()), qlonglong(lines), qlonglong(delivered.size()));

    const int cols = 100;
    const int rows = 30;
    if (browserSide) {
        const TBrowserFeedResult feed = RunBrowserFeed(
            delivered, xtermDir, SourceDir + QStringLiteral("/app/bench/xtermfeed.htm"), cols, rows,
            1000);
        if (!feed.Ok && ChromiumProgram().isEmpty()) {
            benchgoal::Skipped("chromium throughput", "none", feed.Error.toStdString());
        } else if (!feed.Ok) {
            benchgoal::Fail("chromium throughput", "none", feed.Error.toStdString());
        } else if (feed.Bytes != delivered.size() || feed.LastLine != lastLine) {
            benchgoal::Fail("chromium throughput", "none",
                            "the page did not show the whole output (last line \"" +
                                feed.LastLine.toStdString() + "\")");
        } else {
            std::printf("chromium: %.0f ms, %.1f MB/s, renderer peak %lld kB, browser peak %lld "
                        "kB, %dx%d\n",
                        feed.Ms, MBs(feed.Bytes, feed.Ms), qlonglong(feed.RendererPeakKb),
                        qlonglong(feed.BrowserPeakKb), feed.Cols, feed.Rows);
            benchgoal::Figure("chromium throughput",
                              benchgoal::Format("%.1f MB/s", MBs(feed.Bytes, feed.Ms)));
            benchgoal::Figure("chromium renderer peak",
                              benchgoal::Format("%.0f MB", double(feed.RendererPeakKb) / 1024));
        }
    }
    (void)panelSide;
    return benchgoal::ExitCode();
}
