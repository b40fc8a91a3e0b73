#pragma once
// The open-URL download and the debugger's start request to the page being debugged, and the
// two completion handlers they use: a page opened as a new document, or only the outcome
// reported. At most one open-URL download runs at a time; Stop URL Download aborts it.
#include <QString>
#include <QStringList>

#include <functional>

class TDataActions;
class TDownloadThr;
class TLarkwell;

// The connect and receive time-out of the open-URL commands, and of the debugger's request.
constexpr int OpenUrlTimeout = 20000;
constexpr int DebuggerRequestTimeout = 600000;

// Starts downloading Url into a new document (OpenDownloadedPage). A download still running is
// aborted first. Timeout in milliseconds.
TDownloadThr* StartOpenUrlDownload(const QString& Url, int Timeout = OpenUrlTimeout);
// The running open-URL download, or null.
TDownloadThr* OpenUrlDownload();
// Stop URL Download: aborts the open-URL download; it creates no document and reports nothing.
void StopUrlDownload();

// The debugger's request to the page being debugged: its answer opens as a document
// (OpenPage: "DbgPHPOutput" 0) or only its outcome is reported (2). Failures go to the status
// bar only, never to a message box. OnDone runs after that, with whether the page came, unless
// the request was aborted or the program is closing.
TDownloadThr* StartDebuggerDownload(const QString& Url, bool OpenPage,
                                    std::function<void(bool PageCame)> OnDone = {},
                                    int Timeout = DebuggerRequestTimeout);
TDownloadThr* DebuggerDownload();

// The completion handlers. A failed request shows "The specified URL could not be opened."
// (not for the debugger's request) and "HTTP Error - " with the status or the network error in
// the status bar, and creates nothing. OpenDownloadedPage opens the text as an untitled
// document of the address's extension when that extension belongs to a file-type group, else
// as HTML, and reports "Download complete"; ReportDownloadStatus only reports.
void OpenDownloadedPage(TDownloadThr* Thread);
void ReportDownloadStatus(TDownloadThr* Thread);

// The file mask of a downloaded page: "*" + the lower-cased extension of the address's path
// when a file-type group knows it, else "*.htm".
QString DownloadedPageMask(const QString& Url);

// Lets the address commands (Open from Web, Open URL, Stop URL Download) download through the
// open-URL download above.
void InstallDownloadHooks();
