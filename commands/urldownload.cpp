#include "commands/urldownload.h"
#include "commands/dataactions.h"
#include "commands/mainwindowhandlers.h"
#include "commands/webcommands.h"
#include "documents/documentservice.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "shell/downloadthr.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QSignalBlocker>
#include <QUrl>

namespace {
// Only the user-interface thread touches these.
QPointer<TDownloadThr> OpenUrlThread;
QPointer<TDownloadThr> DebuggerThread;
// Marks every debugger request, so that one a later Run replaced is still told apart.
const char* const DebuggerRequestMark = "corvelDebuggerRequest";

TDownloadThr* Launch(const QString& Url, int Timeout,
                     const std::function<void(TDownloadThr*)>& Handler, bool Debugger = false) {
    // Owned by the main window when there is one, so a close frees it without waiting.
    auto* thread = new TDownloadThr(Timeout, TLarkwell::MainForm());
    thread->setProperty(DebuggerRequestMark, Debugger);
    thread->FURL = Url;
    thread->OnFinished = Handler;
    thread->Start();
    return thread;
}

// Stop URL Download is on while a page downloads; greyed, it says why.
void ShowOpenUrlDownloadRunning() {
    TDataActions* actions = DataActions();
    QAction* stop = actions ? actions->Action(QStringLiteral("ActStopURL")) : nullptr;
    if (!stop)
        return;
    stop->setEnabled(OpenUrlThread != nullptr);
    stop->setStatusTip(OpenUrlThread ? QStringLiteral("Stops the download of a web page")
                                     : QStringLiteral("No web page is being downloaded"));
}

// The request's end is for the person to see: nobody aborted it and the window stays.
bool Reportable(const TDownloadThr* Thread) {
    return !Thread->FAborted && TLarkwell::MainForm() && !TLarkwell::ClosingRequested;
}

// Steps shared by both handlers: false when there is nothing more to do.
bool CheckOutcome(TDownloadThr* Thread) {
    if (Thread == OpenUrlThread) {
        OpenUrlThread = nullptr;
        ShowOpenUrlDownloadRunning();
    }
    if (Thread == DebuggerThread)
        DebuggerThread = nullptr;
    const bool debugger = Thread->property(DebuggerRequestMark).toBool();
    if (!Reportable(Thread))
        return false;
    if (!Thread->Succeeded()) {
        if (!debugger)
            ShowErrorMessage(GetFailure);
        SetStatusText(HTTPError + Thread->FError);
        return false;
    }
    return true;
}
} // namespace

QString DownloadedPageMask(const QString& Url) {
    const QString suffix =
        QFileInfo(QUrl(TDownloadThr::RequestAddress(Url)).path()).suffix().toLower();
    if (!suffix.isEmpty() && FileTypeGroupForFile(QStringLiteral("x.") + suffix) >= 0)
        return QStringLiteral("*.") + suffix;
    return QStringLiteral("*.htm");
}

TDownloadThr* StartOpenUrlDownload(const QString& Url, int Timeout) {
    StopUrlDownload();
    OpenUrlThread = Launch(Url, Timeout, OpenDownloadedPage);
    ShowOpenUrlDownloadRunning();
    return OpenUrlThread;
}

TDownloadThr* OpenUrlDownload() {
    return OpenUrlThread;
}

void StopUrlDownload() {
    if (OpenUrlThread)
        OpenUrlThread->Abort();
}

TDownloadThr* StartDebuggerDownload(const QString& Url, bool OpenPage,
                                    std::function<void(bool PageCame)> OnDone, int Timeout) {
    const auto finished = [OpenPage, OnDone = std::move(OnDone)](TDownloadThr* Thread) {
        (OpenPage ? OpenDownloadedPage : ReportDownloadStatus)(Thread);
        if (OnDone && Reportable(Thread))
            OnDone(Thread->Succeeded());
    };
    DebuggerThread = Launch(Url, Timeout, finished, true);
    return DebuggerThread;
}

TDownloadThr* DebuggerDownload() {
    return DebuggerThread;
}

void OpenDownloadedPage(TDownloadThr* Thread) {
    if (!CheckOutcome(Thread))
        return;
    NewDocument(DownloadedPageMask(Thread->FURL), Thread->FOutput, false);
    SetStatusText(HTTPOK);
}

void ReportDownloadStatus(TDownloadThr* Thread) {
    if (CheckOutcome(Thread))
        SetStatusText(HTTPOK);
}

void InstallDownloadHooks() {
    WebCommandHooks().OnStartAddressDownload = [](const QString& Url) {
        StartOpenUrlDownload(Url);
    };
    WebCommandHooks().OnStopAddressDownload = [] { StopUrlDownload(); };
    ShowOpenUrlDownloadRunning();
}
