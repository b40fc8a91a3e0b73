#pragma once
// The terminal emulator's page on its own in headless Chromium, the figure the terminal panel's
// throughput is measured beside: a loopback HTTP server of the benchmark serves the page
// (xtermfeed.htm), the emulator's script and style sheet and the output; the page feeds the
// output in chunks, times that itself and posts the figures back. Also what the benchmark reads
// of processes: the peak resident memory of a process and the processes started under one.
#include <QByteArray>
#include <QList>
#include <QString>

struct TBrowserFeedResult {
    bool Ok = false;
    // Why the run did not happen or did not finish.
    QString Error;
    // From the first chunk written to the last chunk's callback, timed in the page.
    double Ms = 0;
    qint64 Bytes = 0;
    int Cols = 0;
    int Rows = 0;
    // The last line of text the emulator held at the end.
    QString LastLine;
    // Peak resident memory (VmHWM) of the page's renderer process and of the browser process.
    qint64 RendererPeakKb = 0;
    qint64 BrowserPeakKb = 0;
};

// The Chromium program on the search path; empty when it is not installed.
QString ChromiumProgram();

// Feeds Output to the emulator of XtermDir (xterm.min.js and xterm.css there) in the page
// PagePath at Cols x Rows with Scrollback lines, in chunks of ChunkBytes, in headless Chromium.
TBrowserFeedResult RunBrowserFeed(const QByteArray& Output, const QString& XtermDir,
                                  const QString& PagePath, int Cols, int Rows, int Scrollback,
                                  int ChunkBytes = 32768, int TimeoutMs = 600000);

// A field of /proc/<pid>/status in kB ("VmHWM:", "VmRSS:"); 0 when it cannot be read.
qint64 ProcessStatusKb(qint64 Pid, const char* Field);
// The processes started under Root (children, their children, ...).
QList<qint64> DescendantProcesses(qint64 Root);
// The process's command line with its arguments joined by blanks.
QString ProcessCommandLine(qint64 Pid);
