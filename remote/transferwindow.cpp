#include "remote/transferwindow.h"

#include "foundation/sysprocs.h"
#include "remote/connectdialog.h"
#include "remote/ftpdialogs.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/ftpthread.h"
#include "remote/overwriteconfirm.h"
#include "remote/projecttransfers.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <deque>
#include <vector>

namespace {

const QString WaitingText = QStringLiteral("Waiting for other transfers to complete...");
const QString PreparingText = QStringLiteral("Preparing directory structure...");

TRemoteSessionFactory& SessionFactory() {
    static TRemoteSessionFactory factory;
    return factory;
}

// The slot and the line of windows waiting for it. UI thread only.
struct TTransferSlot {
    TfrmTransfer* Holder = nullptr;
    std::deque<QPointer<TfrmTransfer>> Line;
    QList<QPointer<TfrmTransfer>> Windows;
    // Workers let go: detached and told to stop; destroyed (joined) once their thread ended.
    std::vector<std::unique_ptr<TFtpThread>> Retired;
};

TTransferSlot& Slot() {
    static TTransferSlot slot;
    return slot;
}

void LeaveLine(TfrmTransfer* Window) {
    auto& line = Slot().Line;
    for (auto it = line.begin(); it != line.end();)
        it = (*it == Window || it->isNull()) ? line.erase(it) : it + 1;
}

// The slot goes straight to the first window in line, so that no other transfer (nor a close of
// the program) slips in between.
void ReleaseSlot(TfrmTransfer* Window) {
    TTransferSlot& slot = Slot();
    if (slot.Holder != Window)
        return;
    slot.Holder = nullptr;
    while (!slot.Line.empty()) {
        QPointer<TfrmTransfer> next = slot.Line.front();
        slot.Line.pop_front();
        if (next && next->Worker()) {
            slot.Holder = next;
            QMetaObject::invokeMethod(
                next.data(),
                [next] {
                    if (next)
                        next->CheckForMyTurn();
                },
                Qt::QueuedConnection);
            return;
        }
    }
}

// Joins the retired workers whose thread has ended; the others wait for the next sweep or the
// shut-down. Never blocks on a worker that still runs.
void SweepRetired() {
    auto& retired = Slot().Retired;
    for (auto it = retired.begin(); it != retired.end();)
        it = (*it)->IsRunning() ? it + 1 : retired.erase(it);
}

QString LocalPath(QString Relative) {
    Relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Relative;
}

QString WithDelimiter(const QString& Folder) {
    QString f = LocalPath(Folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

} // namespace

// ---- the window -------------------------------------------------------------------------------

// A progress window over whatever the person works in: it never takes the focus from it. The
// main window is its parent, so that the desktop keeps it with that window (on Wayland the
// parent is what ties a tool window to the program's window at all).
TfrmTransfer::TfrmTransfer()
    : QWidget(TLarkwell::MainForm(),
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("File Transfer"));
    setObjectName(QStringLiteral("frmTransfer"));
    FStatus = new QLabel(QStringLiteral("Connecting..."), this);
    FStatus->setObjectName(QStringLiteral("lbStatus"));
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("ProgressBar"));
    // A moving bar until the connection is there.
    FBar->setRange(0, 0);
    FBar->setTextVisible(false);
    FOverallLabel = new QLabel(QStringLiteral("Total Progress:"), this);
    FOverallLabel->setObjectName(QStringLiteral("lbOverall"));
    FOverall = new QProgressBar(this);
    FOverall->setObjectName(QStringLiteral("ProgressBar2"));
    FOverall->setRange(0, 100);
    FOverall->setValue(0);
    FClose = new QPushButton(QStringLiteral("Cancel"), this);
    FClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FStatus);
    layout->addWidget(FBar);
    layout->addWidget(FOverallLabel);
    layout->addWidget(FOverall);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(393, 168);
    connect(FClose, &QPushButton::clicked, this, [this] { Cancel(); });

    FTempFile = NewFtpTempFileName();
    FEncoding = NoBOMUtf8Encoding();

    FWorker = std::make_unique<TFtpThread>();
    TFtpThread& w = *FWorker;
    if (SessionFactory())
        w.SetSessionFactory(SessionFactory());
    w.SetAutoList(false);
    w.OnConnected = [this] { Connected(); };
    w.OnNeedRefresh = [this] { NeedRefresh(); };
    w.OnError = [this](TFtpError Type, const QString& Message) { Error(Type, Message); };
    w.OnProgress = [this](qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                          const QString& ItemName, TFtpInfoType InfoType) {
        Progress(WorkTotal, WorkDone, ItemsTotal, ItemsDone, ItemName, InfoType);
    };
    w.OnOverwrite = [this](const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                           const QString& LocalDate, const QString& RemoteDate) {
        Overwrite(FileName, Action, ForAll, LocalDate, RemoteDate);
    };
    w.OnFileSent = [this] { FileSent(); };
    w.OnFileReceived = [this] { FileReceived(); };
    w.OnFileNotReceived = [this] { FileNotReceived(); };
    w.OnFileDeleted = [this] { FileDeleted(); };
    w.OnList = [this] { Listed(); };
    w.OnDisconnected = [this] { Disconnected(); };
    w.OnHostKey = [this](const THostKeyQuestion& Question) {
        return AskUnknownHostKey(this, Question);
    };
    w.OnCertificate = [this](const TCertificateQuestion& Question) {
        return AskCertificate(this, Question);
    };
    w.OnHostKeyChanged = [this](const THostKeyQuestion& Question) {
        return AskHostKeyChange(this, Question);
    };
    w.OnCertificateChanged = [this](const TCertificateQuestion& Question) {
        return AskCertificateChange(this, Question);
    };
    w.Start();
    Slot().Windows.append(this);
}

TfrmTransfer::~TfrmTransfer() {
    LetWorkerGo(true);
    LeaveLine(this);
    ReleaseSlot(this);
    Slot().Windows.removeAll(QPointer<TfrmTransfer>(this));
    Slot().Windows.removeAll(QPointer<TfrmTransfer>());
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

void TfrmTransfer::SetText(const QString& Text, const TEncodingPtr& Encoding) {
    FText = Text;
    FEncoding = Encoding ? Encoding : NoBOMUtf8Encoding();
}

bool TfrmTransfer::HoldsSlot() const {
    return Slot().Holder == this;
}

bool TfrmTransfer::Waiting() const {
    return FPhase == TPhase::Waiting;
}

void TfrmTransfer::CheckForMyTurn() {
    if (!FWorker || FCompleted)
        return;
    TTransferSlot& slot = Slot();
    if (slot.Holder == this) {
        if (FPhase == TPhase::Created || FPhase == TPhase::Waiting)
            BeginConnect();
        return;
    }
    LeaveLine(nullptr);
    const bool first = slot.Line.empty() || slot.Line.front() == this;
    if (!slot.Holder && first) {
        LeaveLine(this);
        slot.Holder = this;
        BeginConnect();
        return;
    }
    if (FPhase != TPhase::Waiting) {
        slot.Line.push_back(this);
        FPhase = TPhase::Waiting;
    }
    FStatus->setText(WaitingText);
}

void TfrmTransfer::BeginConnect() {
    FPhase = TPhase::Connecting;
    FStatus->setText(QStringLiteral("Connecting to ") + FWorker->Connection().Server);
    FWorker->Connect();
}

bool TfrmTransfer::QuickConnect() {
    if (!FWorker)
        return false;
    // Owned by the main window: another File Transfer window may go while this one asks.
    TfrmConnect dialog(TLarkwell::MainForm());
    dialog.SetQuick();
    dialog.edInitialDir()->setText(StartFolder);
    const QPointer<QWidget> before = QApplication::activeWindow();
    const int answer = dialog.exec();
    // The keyboard goes back to where the person was, also where nothing hands it back.
    if (QWidget* back = before ? before.data() : TLarkwell::MainForm())
        back->activateWindow();
    if (answer != QDialog::Accepted)
        return false;
    StartFolder = dialog.edInitialDir()->text();
    TFtpConnectionData connection = dialog.ConnectionData();
    connection.KeyPassPhrase = dialog.KeyPassPhrase;
    FWorker->SetConnection(connection);
    ApplyFtpProxySettings(*FWorker);
    return true;
}

void TfrmTransfer::ShowTransfer() {
    FKeepResults = Command == cmdPublish || Command == cmdReload;
    FOverallLabel->setVisible(FKeepResults);
    FOverall->setVisible(FKeepResults);
    if (!FKeepResults)
        resize(width(), 168 - (FOverall->sizeHint().height() + FOverallLabel->sizeHint().height()));
    if (Silent)
        return;
    QWidget* active = QApplication::activeWindow();
    if (auto* other = qobject_cast<TfrmTransfer*>(active))
        active = other->FReturnTo;
    FReturnTo = active ? active : TLarkwell::MainForm();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() + 1 - width() - 60, area.bottom() + 1 - height() - 60);
    }
    show();
}

void TfrmTransfer::HideTransfer() {
    // Where a window manager gave this window the focus after all, the window the person
    // worked in gets it back.
    const bool active = isActiveWindow();
    hide();
    if (active && FReturnTo)
        FReturnTo->activateWindow();
}

void TfrmTransfer::Connected() {
    FStatus->setText(QStringLiteral("Connected"));
    if (FPhase != TPhase::Connecting)
        return;
    FPhase = TPhase::Connected;
    if (Command == cmdNone)
        Finish(2);
}

void TfrmTransfer::NeedRefresh() {
    if (FPhase == TPhase::Connected) {
        if (StartFolder.isEmpty()) {
            RunCommand();
            return;
        }
        // The start folder is checked by entering it: a server's own spelling of the folder, or
        // a link to it, is no reason to refuse.
        FPhase = TPhase::Checking;
        FWorker->ChangeDir(StartFolder);
    } else if (FPhase == TPhase::Checking) {
        RunCommand();
    }
}

void TfrmTransfer::RunCommand() {
    FPhase = TPhase::Running;
    FBar->setRange(0, 100);
    FBar->setValue(0);
    TFtpThread& w = *FWorker;
    switch (Command) {
    case cmdUpload: {
        QString error;
        if (FTempFile.isEmpty())
            error = QStringLiteral("No temporary file could be made.");
        else if (!SaveTextToFile(FText, FTempFile, FEncoding, &error) && error.isEmpty())
            error = QStringLiteral("The temporary file could not be written.");
        if (!error.isEmpty()) {
            // Nothing goes to the site: a short copy would replace the remote file.
            FWorker->Disconnect();
            Fail(error);
            return;
        }
        w.PutFile(FTempFile, FtpFile, FtpSettings.SafeOverwrite);
        break;
    }
    case cmdDownload:
        QFile::remove(FTempFile);
        w.GetFile(FTempFile, FtpFile);
        break;
    case cmdPublish:
        FBatchType = fitFileUpload;
        FBatchNames = PutPublishFiles(w, Files, LocalBaseDir, LocalBaseDirList);
        break;
    case cmdReload:
        FBatchType = fitFileDownload;
        GetReloadFiles(w, Files, LocalBaseDir);
        break;
    case cmdDeleteIfExists:
        w.DeleteFile(FtpFile);
        break;
    case cmdNone:
    case cmdDownloadAndUpload:
        Finish(2);
        break;
    }
}

void TfrmTransfer::Error(TFtpError, const QString& Message) {
    if (FCompleted || !FWorker || FPhase == TPhase::Finishing)
        return;
    if (FPhase == TPhase::Checking) {
        FWorker->Disconnect();
        FStatus->setText(QStringLiteral("FTP Error: ") + Message);
        HideTransfer();
        FModalResult = 2;
        ShowInformationMessage(
            QStringLiteral("Publish to FTP"),
            QStringLiteral("FTP directory %1 does not exist. Please create it and try again.")
                .arg(StartFolder));
        LetWorkerGo(false);
        Complete();
        return;
    }
    if (Command == cmdDeleteIfExists && FPhase == TPhase::Running) {
        if (Message.contains(QLatin1String("No such file"))) {
            Finish(1);
            return;
        }
        // Servers word a missing file in many ways ("Delete operation failed"): the folder's
        // listing decides whether the file is still there.
        if (FDeleteError.isEmpty() && !FtpFile.contains(QLatin1Char('/'))) {
            FDeleteError = Message;
            FWorker->List();
            return;
        }
    }
    Fail(FDeleteError.isEmpty() ? Message : FDeleteError);
}

void TfrmTransfer::Listed() {
    if (FCompleted || !FWorker || FDeleteError.isEmpty())
        return;
    const QString name = RemoteFileName(FtpFile);
    for (const TRemoteFileItem& item : FWorker->FileList())
        if (item.Name == name) {
            Fail(FDeleteError);
            return;
        }
    Finish(1);
}

void TfrmTransfer::Fail(const QString& Text) {
    if (FCompleted)
        return;
    FStatus->setText(QStringLiteral("FTP Error: ") + Text);
    HideTransfer();
    FModalResult = 2;
    if (!Aborted)
        ShowErrorMessage(QStringLiteral("Could not complete the transfer. \r\n\r\nFTP Error: ") +
                         Text);
    LetWorkerGo(true);
    Complete();
}

int OverallProgress(TFtpInfoType Type, qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal,
                    qint64 ItemsDone, int Current) {
    if (WorkTotal < 0)
        WorkTotal = 0;
    if (Type == fitFileUpload || Type == fitFileDownload) {
        if (ItemsDone > 0 && ItemsTotal > 0)
            return int(std::lround(double(ItemsDone) / double(ItemsTotal) * 80.0)) + 20;
    } else if (Type == fitMakingDirs) {
        if (WorkDone > 0 && WorkTotal > 0)
            return int(std::lround(double(WorkDone) / double(WorkTotal) * 20.0));
    }
    return Current;
}

void TfrmTransfer::Progress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                            const QString& ItemName, TFtpInfoType InfoType) {
    if (FCompleted)
        return;
    const qint64 total = std::max<qint64>(WorkTotal, 0);
    // The bar counts in a range an int holds, whatever the file's size.
    const int scale = total > 1000000000 ? int(total / 1000000000 + 1) : 1;
    FBar->setRange(0, int(total / scale));
    FBar->setValue(int(std::min(WorkDone, total) / scale));
    if (InfoType == fitFileUpload || InfoType == fitFileDownload)
        FStatus->setText(ItemName.isEmpty() ? FtpFile : ItemName);
    else if (InfoType == fitMakingDirs)
        FStatus->setText(PreparingText);
    FOverall->setValue(
        OverallProgress(InfoType, WorkTotal, WorkDone, ItemsTotal, ItemsDone, FOverall->value()));
    if (!FKeepResults || (InfoType != fitFileUpload && InfoType != fitFileDownload))
        return;
    // An item counts once the worker has moved past it, which it does only when the item is in
    // place: all its bytes on the server say nothing of the rename that still has to put them
    // there. The last item of a batch counts at the batch's end. Reports are merged while the
    // window is busy, so an item may be passed without its own report.
    for (qint64 i = FNextUnrecorded; i < ItemsDone; ++i) {
        QString name = FSeenItems.value(i);
        if (name.isEmpty() && i < FBatchNames.size())
            name = FBatchNames[int(i)];
        RecordItem(name, InfoType);
    }
    FNextUnrecorded = std::max(FNextUnrecorded, ItemsDone);
    if (!ItemName.isEmpty())
        FSeenItems.insert(ItemsDone, ItemName);
}

void TfrmTransfer::RecordItem(const QString& Name, TFtpInfoType Type) {
    if (Name.isEmpty() || FResultNames.contains(Name))
        return;
    FResultNames.insert(Name);
    if (Type == fitFileUpload)
        FResults << Name + QLatin1Char('=') +
                        QString::number(DateTimeToDosDateTime(QDateTime::currentDateTime()));
    else
        FResults << Name;
}

void TfrmTransfer::Overwrite(const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                             const QString& LocalDate, const QString& RemoteDate) {
    // Saving a document replaces the remote file: that is what the person asked for.
    if (Command == cmdUpload) {
        Action = foaOverwrite;
        return;
    }
    ConfirmOverwrite(this, FileName, Action, ForAll, LocalDate, RemoteDate);
}

void TfrmTransfer::FileSent() {
    if (FPhase != TPhase::Running)
        return;
    if (Command == cmdPublish)
        RecordRest(fitFileUpload);
    Finish(1);
}

void TfrmTransfer::RecordRest(TFtpInfoType Type) {
    // The batch went through to its end: every item was sent or passed over by the person.
    qint64 end = FBatchNames.size();
    if (!FSeenItems.isEmpty())
        end = std::max(end, FSeenItems.lastKey() + 1);
    for (qint64 i = FNextUnrecorded; i < end; ++i)
        RecordItem(FSeenItems.value(i, i < FBatchNames.size() ? FBatchNames[int(i)] : QString()),
                   Type);
    FNextUnrecorded = end;
}

void TfrmTransfer::FileReceived() {
    if (FPhase != TPhase::Running)
        return;
    if (Command == cmdDownload && OnOpenTextFinished) {
        try {
            TEncodingPtr encoding;
            FText = LoadTextFile(FTempFile, encoding, true);
            FEncoding = encoding;
        } catch (...) {
            Finish(2);
            return;
        }
    }
    if (Command == cmdReload)
        RecordRest(fitFileDownload);
    Finish(1);
}

void TfrmTransfer::FileNotReceived() {
    if (FPhase != TPhase::Running)
        return;
    if (OnFileNotDownloaded)
        OnFileNotDownloaded(TransferID);
    OnFileNotDownloaded = nullptr;
    Finish(2);
}

void TfrmTransfer::FileDeleted() {
    if (FPhase == TPhase::Running && Command == cmdDeleteIfExists)
        Finish(1);
}

void TfrmTransfer::Finish(int Result) {
    if (FCompleted || !FWorker || FPhase == TPhase::Finishing)
        return;
    FModalResult = Result;
    FPhase = TPhase::Finishing;
    // The reports of the pass that ended arrive before the session's close: the window
    // completes on that, with every item's report seen.
    FWorker->Disconnect();
}

void TfrmTransfer::Disconnected() {
    if (FPhase != TPhase::Finishing)
        return;
    LetWorkerGo(false);
    Complete();
}

void TfrmTransfer::LetWorkerGo(bool AbortIt) {
    if (!FWorker)
        return;
    try {
        FWorker->Detach();
        if (AbortIt)
            FWorker->Abort();
        FWorker->Terminate();
    } catch (...) {
    }
    SweepRetired();
    Slot().Retired.push_back(std::move(FWorker));
}

void TfrmTransfer::Cancel() {
    if (FCompleted || Aborted)
        return;
    if (FPhase == TPhase::Created || FPhase == TPhase::Waiting) {
        // Never started: the slot another window holds stays with it.
        LeaveLine(this);
    } else {
        Aborted = true;
        FClose->setEnabled(false);
    }
    // A command that had already succeeded (its session closing) stays a success.
    if (FPhase != TPhase::Finishing || FModalResult == 0)
        FModalResult = 2;
    LetWorkerGo(true);
    Complete();
}

void TfrmTransfer::Discard() {
    Aborted = true;
    FCompleted = true;
    FModalResult = 2;
    LetWorkerGo(true);
    LeaveLine(this);
    ReleaseSlot(this);
    HideTransfer();
    deleteLater();
}

void TfrmTransfer::Complete() {
    if (FCompleted)
        return;
    FCompleted = true;
    FCanCloseNow = true;
    FPhase = TPhase::Ended;
    LeaveLine(this);
    ReleaseSlot(this);
    HideTransfer();
    const bool ok = FModalResult == 1;
    switch (Command) {
    case cmdPublish:
    case cmdReload:
        if (OnPublishFinished)
            OnPublishFinished(TransferID, FResults);
        break;
    case cmdUpload:
        if (ok && OnSaveTextFinished)
            OnSaveTextFinished(TransferID);
        break;
    case cmdDownload:
        if (ok && OnFileDownloaded)
            OnFileDownloaded(TransferID, FTempFile, Silent);
        if (ok && OnOpenTextFinished)
            OnOpenTextFinished(TransferID, FText, FEncoding, Silent);
        break;
    case cmdDeleteIfExists:
        if (ok && OnDeleteFinished)
            OnDeleteFinished(TransferID, LocalBaseDir + FtpFile);
        break;
    case cmdNone:
    case cmdDownloadAndUpload:
        break;
    }
    deleteLater();
}

void TfrmTransfer::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    // A desktop that hands every new window the keyboard, whatever it asks for (a Wayland
    // compositor may), gave it to this one: the window the person types in gets it back, so
    // that the keys typed during a transfer are not lost here.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FReturnTo &&
        FReturnTo != this && FReturnTo->isVisible())
        QMetaObject::invokeMethod(
            FReturnTo,
            [back = FReturnTo] {
                if (back)
                    back->activateWindow();
            },
            Qt::QueuedConnection);
}

void TfrmTransfer::closeEvent(QCloseEvent* Event) {
    if (FCanCloseNow) {
        Event->accept();
        return;
    }
    Event->ignore();
    Cancel();
}

// ---- module -----------------------------------------------------------------------------------

bool FtpTransferInProgress() {
    return Slot().Holder != nullptr;
}

void FinishTransferWindows() {
    TTransferSlot& slot = Slot();
    const QList<QPointer<TfrmTransfer>> windows = slot.Windows;
    for (const QPointer<TfrmTransfer>& w : windows)
        delete w.data();
    slot.Line.clear();
    slot.Holder = nullptr;
    // Each was aborted when it was let go; the join waits for the command it was in.
    slot.Retired.clear();
    DeleteFtpTempFiles();
}

QList<TfrmTransfer*> TransferWindows() {
    QList<TfrmTransfer*> result;
    for (const QPointer<TfrmTransfer>& w : std::as_const(Slot().Windows))
        if (w)
            result << w.data();
    return result;
}

void SetTransferSessionFactory(TRemoteSessionFactory Factory) {
    SessionFactory() = std::move(Factory);
}

QStringList PutPublishFiles(TFtpThread& Worker, const QStringList& Files, const QString& BaseDir,
                            const QStringList& BaseDirList) {
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    const bool ownBases = !BaseDirList.isEmpty() && BaseDirList.size() == Files.size();
    QStringList locals;
    QStringList remotes;
    for (int i = 0; i < Files.size(); ++i) {
        QString remote = Files[i];
        remote.replace(QLatin1Char('\\'), QLatin1Char('/'));
        remotes << remote;
        locals << WithDelimiter(ownBases ? BaseDirList[i] : BaseDir) + LocalPath(Files[i]);
    }
    Worker.PutFilesAndDirs(locals, remotes, FtpSettings.SafeOverwrite);
    return remotes;
}

QStringList GetReloadFiles(TFtpThread& Worker, const QStringList& Files, const QString& BaseDir) {
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    QStringList locals;
    QStringList remotes;
    for (const QString& file : Files) {
        QString remote = file;
        remote.replace(QLatin1Char('\\'), QLatin1Char('/'));
        remotes << remote;
        locals << WithDelimiter(BaseDir) + LocalPath(file);
    }
    Worker.GetFilesAndDirs(locals, remotes);
    return remotes;
}
