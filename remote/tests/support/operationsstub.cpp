// Built into the test program only while the library has no operations of its own: the worker's
// tests need a list, a folder change, a delete and a delete batch, done the plain way.
#include "remote/ftpoperations.h"

TFtpOperations::TFtpOperations(TFtpOperationHost& Host) : FHost(Host) {}

void TFtpOperations::Run(TFtpCommand Command, const TFtpCommandArgs& Args) {
    TRemoteSession& session = FHost.Session();
    const QString dir = FHost.CurrentDir();
    try {
        switch (Command) {
        case fcList:
            FHost.SetFileList(session.List(dir));
            FHost.Raise(TFtpEventKind::List);
            break;
        case fcChangeDir:
            // The folder the session answers with becomes the current one, not the path that was
            // asked for, so a server that resolves the path differently is still followed.
            FHost.SetCurrentDir(session.ChangeDir(AbsoluteRemotePath(dir, Args.ChangeDir)));
            FHost.Raise(TFtpEventKind::NeedRefresh);
            break;
        case fcMakeDir:
            session.MakeDir(AbsoluteRemotePath(dir, Args.MakeDir));
            FHost.Raise(TFtpEventKind::NeedRefresh);
            break;
        case fcDeleteFile:
            session.DeleteFile(AbsoluteRemotePath(dir, Args.Delete));
            FHost.Raise(TFtpEventKind::FileDeleted);
            break;
        case fcDeleteFiles:
            // Both flags span the whole batch. The inner catch reports one file's ERemote and goes
            // on with the next name, so a failed delete neither stops the rest nor holds back the
            // final NeedRefresh.
            FHost.SetVeryBusy(true);
            FHost.SetSkipEqualErrors(true);
            for (const QString& name : Args.FilesRemote) {
                try {
                    session.DeleteFile(AbsoluteRemotePath(dir, name));
                } catch (const ERemote& error) {
                    FHost.ReportError(error, QStringLiteral("Failed to delete file."));
                }
            }
            FHost.SetVeryBusy(false);
            FHost.SetSkipEqualErrors(false);
            FHost.Raise(TFtpEventKind::NeedRefresh);
            break;
        default:
            break;
        }
    } catch (const ERemote& error) {
        // This handler serves each command and cannot tell whether the batch had set the flags, so
        // it clears both before it reports the error.
        FHost.SetVeryBusy(false);
        FHost.SetSkipEqualErrors(false);
        FHost.ReportError(error);
    }
}
