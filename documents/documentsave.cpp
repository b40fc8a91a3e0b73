// The document window's save, save-as, close question and changed-on-disk check.
#include "documents/documentsave.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentpreview.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "documents/filememory.h"
#include "documents/recovery.h"
#include "editor/view/macrosutils.h"
#include "foundation/programerror.h"
#include "language/codeindexscanner.h"
#include "shell/backups.h"
#include "shell/datamain.h"
#include "shell/documenttext.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <filesystem>
#include <system_error>
#include <utility>

bool FlagAppClosing = false;
bool FlagClosingMany = false;
bool FlagNoToAll = false;

namespace {
// A question about a document's file on disk is open: the watcher's next look waits until it
// is answered, rather than asking a second question over it.
bool AskingAboutDisk = false;

void SetFileAge(TChildForm* Form, qint64 Age) {
    for (TChildForm* f : Form->DocumentViews())
        f->FAge = Age;
}

const QString CannotSave = QStringLiteral(
    "The file can not be saved.\r\n\r\nPossible reasons:\r\n* File is locked by some other "
    "application or background service\r\n* File is read-only\r\n* The drive is full or "
    "write-protected");

bool IsLocalFileName(const QString& FileName) {
    return !FileName.isEmpty() && !IsRemoteDocumentName(FileName) &&
           !FileName.startsWith(QLatin1Char('*'));
}

// A local file the document was loaded from or saved to, that is no longer there (or no longer
// a file). Age 0: it was not there at the last look either, and the person knows.
bool IsFileGoneFromDisk(const QString& FileName, qint64 Age) {
    if (!IsLocalFileName(FileName) || Age == 0)
        return false;
    return TChildForm::FileAgeOf(FileName) == 0;
}

// What stands where a document is about to be written.
enum class TSavePlace { Ready, NoFolder, NotAFile };

TSavePlace SavePlaceOf(const QString& FileName) {
    const QFileInfo info(FileName);
    if (info.exists())
        return info.isFile() ? TSavePlace::Ready : TSavePlace::NotAFile;
    // A dangling link is written at its target, which the writer looks for itself.
    if (info.isSymLink())
        return TSavePlace::Ready;
    return QFileInfo(info.absolutePath()).isDir() ? TSavePlace::Ready : TSavePlace::NoFolder;
}

// "a folder", or what else took the place of a file.
QString KindInPlaceOf(const QString& FileName) {
    return QFileInfo(FileName).isDir() ? QStringLiteral("a folder")
                                       : QStringLiteral("something that is not a file");
}

// What the person is told when the file of a document has gone: what happened, and what a save
// will do about it.
QString GoneFromDiskText(const QString& FileName) {
    const QString intro = QStringLiteral("File %1 is no longer on disk: ").arg(FileName);
    const QString kept = QStringLiteral("\r\n\r\nIts text is still here and marked as changed; ");
    switch (SavePlaceOf(FileName)) {
    case TSavePlace::NotAFile:
        return intro +
               QStringLiteral("another program put %1 in its place.").arg(KindInPlaceOf(FileName)) +
               kept + QStringLiteral("saving asks for another name.");
    case TSavePlace::NoFolder:
        return intro +
               QStringLiteral("another program deleted or moved its folder %1.")
                   .arg(QFileInfo(FileName).absolutePath()) +
               kept +
               QStringLiteral("saving offers to make the folder again or to choose another "
                              "name.");
    case TSavePlace::Ready:
        break;
    }
    return intro + QStringLiteral("another program deleted or moved it.") + kept +
           QStringLiteral("saving writes the file again.");
}

// Where the save of a document goes when its name cannot take a file as it stands: a folder that
// is not there is made when the person agrees, or another name is chosen. The writer's own
// reasons ("No such file or directory") say nothing of what the person can do about it.
enum class TSaveAnswer { Here, Elsewhere, Stop };

TSaveAnswer AskForSavePlace(const QString& FileName) {
    const QFileInfo info(FileName);
    switch (SavePlaceOf(FileName)) {
    case TSavePlace::Ready:
        return TSaveAnswer::Here;
    case TSavePlace::NotAFile:
        return AskDocumentQuestion(
                   QStringLiteral("%1 is %2 now, not a file, so the text cannot be saved under "
                                  "that name.\r\n\r\nSave it under another name?")
                       .arg(FileName, KindInPlaceOf(FileName)),
                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? TSaveAnswer::Elsewhere
                   : TSaveAnswer::Stop;
    case TSavePlace::NoFolder:
        break;
    }
    const QString folder = info.absolutePath();
    const QMessageBox::StandardButton answer = AskDocumentQuestion(
        QStringLiteral("There is no folder %1 to save %2 in: another program may have deleted or "
                       "moved it.\r\n\r\nMake the folder and save the file there? No saves it "
                       "under another name.")
            .arg(folder, info.fileName()),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return TSaveAnswer::Elsewhere;
    if (answer != QMessageBox::Yes)
        return TSaveAnswer::Stop;
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (!error)
        return TSaveAnswer::Here;
    ShowDocumentError(QStringLiteral("The folder %1 could not be made: %2.\r\n\r\nChoose another "
                                     "name for %3.")
                          .arg(folder, QString::fromLocal8Bit(error.message()), info.fileName()));
    return TSaveAnswer::Elsewhere;
}

// The characters the encoding cannot hold, each with the line it first comes on: "Ω (U+03A9)
// on line 3". Empty when the encoding holds the whole text. Only a text that fails as a whole is
// looked at line by line.
QString UnencodableText(const TEasyStrings& Lines, const TEncoding& Encoding) {
    constexpr int Limit = 5;
    QByteArray bytes;
    if (Lines.SaveToBytes(bytes))
        return QString();
    QStringList parts;
    QList<char32_t> seen;
    for (int i = 0; i < Lines.Count() && seen.size() < Limit; ++i) {
        for (char32_t c : UnencodableCharacters(Lines.GetStrView(i), Encoding, Limit)) {
            if (seen.contains(c) || seen.size() >= Limit)
                continue;
            seen << c;
            parts << QStringLiteral("%1 on line %2").arg(CharacterDescription(c)).arg(i + 1);
        }
    }
    return parts.join(QStringLiteral(", "));
}

int ModifiedDocumentCount() {
    int n = 0;
    QList<const TEasyEditSource*> seen;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        const TChildForm* f = ChildFormManager->GetChild(i);
        if (f->Editor()->Modified() && !seen.contains(f->EditSource())) {
            seen << f->EditSource();
            ++n;
        }
    }
    return n;
}
} // namespace

qint64 TChildForm::FileAgeOf(const QString& FileName) {
    const QFileInfo info(FileName);
    // A folder (or a pipe, a device) in the file's place is no file whose text could be compared.
    if (!info.isFile())
        return 0;
    // Milliseconds: a change is seen unless it comes within the same millisecond.
    const qint64 ms = info.lastModified().toMSecsSinceEpoch();
    return ms <= 0 ? 1 : ms;
}

bool IsFileChangedOnDisk(const QString& FileName, qint64 Age, bool Force) {
    if (!IsLocalFileName(FileName))
        return false;
    if (!Force && AppSettings.OnChanged == 2)
        return false;
    // A file that is gone has no age, and is no change to offer; a file that came where there
    // was none (Age 0) is one, or a save would write over it unasked.
    const qint64 now = TChildForm::FileAgeOf(FileName);
    return now != 0 && now != Age;
}

bool TChildForm::SaveFile(const QString& FileName, bool WillCloseAfterSave) {
    FSaveWriteFailed = false;
    // The plug-ins hear once that the save begins, however many writes it takes.
    if (!FSaveRunning)
        FBeforeSaveSignalled = false;
    const QScopedValueRollback running(FSaveRunning, true);
    if (ChildFormHooks().DocumentSignal && !std::exchange(FBeforeSaveSignalled, true))
        ChildFormHooks().DocumentSignal(this, QStringLiteral("document_before_save"));
    if (IsRemoteDocumentName(FileName) && FileName == FName) {
        // The upload runs in the File Transfer window; the window stays modified (and open)
        // until the site has the text, and closes then when that is what it waited for.
        TLarkwell* main = TLarkwell::MainForm();
        if (!main || !main->OnSaveTextToFtp) {
            ShowDocumentError(CannotSave +
                              QStringLiteral("\r\n\r\nRemote sites are not part of this build."));
            return false;
        }
        RefreshDateTimeStamps(*Editor());
        ShouldCloseAfterFtpSave = WillCloseAfterSave;
        main->SaveFileFtp(FName, Editor(), TextEncoding, this);
        return true;
    }
    // The file's age stays what it was when nothing is written: the other program's text is
    // still unanswered for, and the next save and the next activation ask about it again.
    if (IsFileChangedOnDisk(FName, FAge, false)) {
        if (AppSettings.OnChanged == 1) {
            // The file on disk wins: nothing is written and the document stays modified.
            SetStatusText(
                QStringLiteral("Not saved: another application has updated %1.").arg(FName), true);
            return false;
        }
        const QScopedValueRollback asking(AskingAboutDisk, true);
        if (AskDocumentQuestion(QStringLiteral("Another application has updated file\r\n%1\r\n"
                                               "Do you want to continue with save?")
                                    .arg(FName),
                                QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    RefreshDateTimeStamps(*Editor());
    if (FileName.startsWith(QLatin1Char('*')))
        return SaveFileAs(false);
    if (IsRemoteDocumentName(FileName)) {
        ShowDocumentError(CannotSave +
                          QStringLiteral("\r\n\r\nRemote sites are not part of this build."));
        return false;
    }
    switch (AskForSavePlace(FileName)) {
    case TSaveAnswer::Here:
        break;
    case TSaveAnswer::Elsewhere:
        // Inside Save As its dialog comes again; a plain save becomes one.
        if (FSavingAs) {
            FSaveWriteFailed = true;
            return false;
        }
        return SaveFileAs(false);
    case TSaveAnswer::Stop:
        return false;
    }
    // Include blocks take the files they name, from the document's own folder only; those
    // refused are named in the status bar, the blocks left as they were.
    const std::vector<TRefusedInclude> refused =
        RefreshIncludedFiles(*Editor(), QFileInfo(FileName).absolutePath());
    if (!refused.empty())
        SetStatusText(refused.front().Reason, true);
    TEasyStrings& lines = Editor()->Lines();
    if (TextEncoding)
        lines.SetEncoding(TextEncoding);
    // A legacy page that lacks a character of the text: the person chooses UTF-8 or nothing
    // written, rather than a write failure that blames the disk. Unicode holds every character.
    if (const TEncodingPtr encoding = lines.Encoding(); encoding && encoding->CodePage() != 65001 &&
                                                        encoding->CodePage() != 1200 &&
                                                        encoding->CodePage() != 1201) {
        if (const QString lacking = UnencodableText(lines, *encoding); !lacking.isEmpty()) {
            if (AskDocumentQuestion(
                    QStringLiteral("%1 cannot hold these characters of the text: %2.\r\n\r\n"
                                   "Save %3 as UTF-8 instead? Cancel leaves the file as it is.")
                        .arg(encoding->EncodingName(), lacking, DocumentDisplayName(Caption())),
                    QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
                return false;
            for (TChildForm* f : DocumentViews())
                f->TextEncoding = NoBOMUtf8Encoding();
            lines.SetEncoding(TextEncoding);
            if (ChildFormManager->ActiveChild() == this) {
                SetStatusEncoding(TextEncoding);
                SetStatusSize(DocumentByteSize(lines, TextEncoding));
            }
        }
    }
    // The backup is taken from the file as it is before this save replaces it; without one
    // the file is left alone.
    if (QString error; !BackupFile(FileName, error)) {
        ShowDocumentError(
            QStringLiteral("The backup copy of %1 could not be made, so the file was not saved.")
                .arg(FileName) +
            QStringLiteral("\r\n\r\n") + error);
        FSaveWriteFailed = true;
        return false;
    }
    try {
        EditSource()->SaveToFile(FileName);
    } catch (const EProgramError& e) {
        // The old file is as it was, and the document keeps its modified mark.
        ShowDocumentError(CannotSave + QStringLiteral("\r\n\r\n") + e.Message());
        FSaveWriteFailed = true;
        return false;
    }
    SetStatusModified(false);
    FlagIsDirty = false;
    if (AppSettings.CrashRecovery)
        RemoveRecoveryCopy(this);
    SetFileAge(this, FileAgeOf(FileName));
    for (TChildForm* f : DocumentViews()) {
        if (f->FName != FileName) {
            f->FName = FileName;
            f->SetCaption(FileName);
        }
    }
    UpdateDocumentCaption(this, 1);
    if (TLarkwell* main = TLarkwell::MainForm())
        main->UpdateAppTitle();
    WatchDocumentFiles();
    // An edit the check has not seen yet (the caret never left its line) is checked now: what
    // was saved is what runs.
    if (LastEditedLineForSyntaxCheck >= 0) {
        MustResetInvalidSyntaxLine = true;
        StartSyntaxCheckCounter();
        FlushInvalidSyntaxLineReset();
    }
    if (FPreview)
        FPreview->DocumentSaved(FileName);
    // The code index reads the file again when it belongs to the current project.
    QueueSavedFileForScan(FileName);
    if (ChildFormHooks().DocumentSignal)
        ChildFormHooks().DocumentSignal(this, QStringLiteral("document_after_save"));
    return true;
}

bool TChildForm::SaveFileAs(bool NoChDir) {
    const QScopedValueRollback savingAs(FSavingAs, true);
    if (!FSaveRunning)
        FBeforeSaveSignalled = false;
    const QScopedValueRollback running(FSaveRunning, true);
    for (;;) {
        const QString display = DocumentDisplayName(Caption());
        const QString title = QStringLiteral("Save %1 As").arg(display);
        QString name;
        if (FName.startsWith(QLatin1Char('*')))
            name = Caption();
        else if (IsRemoteDocumentName(FName))
            name = display;
        else
            name = NoChDir ? QFileInfo(FName).fileName() : FName;
        int code = EncodingToCode(TextEncoding, AppSettings.DefaultEncoding);
        if (!AskSaveFileName(this, title, name, code))
            return false;
        if (DataMain())
            DataMain()->RecentlySetSaveDialogFolder = false;
        if (!SameDocumentFile(name, FName)) {
            if (TChildForm* other = FindDocumentByFileName(name); other && other != this) {
                if (other->Editor()->Modified()) {
                    if (AskDocumentQuestion(
                            QStringLiteral("File %1 is already open and has unsaved changes. Do "
                                           "you want to replace it?")
                                .arg(QFileInfo(name).fileName()),
                            QMessageBox::Information,
                            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                        return false;
                    other->Editor()->SetModified(false);
                }
                other->CloseForm();
            }
        }
        const TEncodingPtr previous = TextEncoding;
        TextEncoding = EncodingFromCode(code);
        if (SaveFile(name, false)) {
            InitDocType(false);
            Editor()->SetModified(false);
            SetCaption(FName);
            Environment().AddRecentFile(FName);
            Environment().AddRecentFolder(QFileInfo(FName).absolutePath() + QLatin1Char('/'));
            UpdateDocumentCaption(this, 1);
            if (TLarkwell* main = TLarkwell::MainForm())
                main->UpdateAppTitle();
            SetStatusEncoding(TextEncoding);
            SetStatusSize(DocumentByteSize(FEditor->Lines(), TextEncoding));
            return true;
        }
        TextEncoding = previous;
        // A failed write asks for another name; a save the user stopped ends here.
        if (!FSaveWriteFailed)
            return false;
    }
}

bool TChildForm::FormCloseQuery() {
    bool canClose = true;
    if (!FlagNoToAll && Editor()->Modified()) {
        int answer = QMessageBox::No;
        if ((FlagAppClosing || FlagClosingMany) && ModifiedDocumentCount() > 1) {
            UpdateDocumentCaption(this, 2);
            answer = ShowSaveConfirm(DocumentDisplayName(Caption()));
        } else if (!SharesDocument()) {
            UpdateDocumentCaption(this, 2);
            answer = AskDocumentQuestion(
                QStringLiteral("Do you want to save the changes you made to ") +
                    DocumentDisplayName(Caption()) + QLatin1Char('?'),
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        if (answer == QMessageBox::Cancel) {
            canClose = false;
        } else if (answer == QMessageBox::Yes) {
            SaveFile(FName, true);
            if (Editor()->Modified())
                canClose = false;
        } else if (answer == mrNoToAll) {
            FlagNoToAll = true;
        }
        if (!canClose)
            FlagAppClosing = false;
    }
    if (canClose) {
        SaveFileMemory(this);
        if (!FlagAppClosing && DataMain())
            DataMain()->AddToClosedTabsList(FName);
        if (!FlagAppClosing && ChildFormHooks().DocumentSignal)
            ChildFormHooks().DocumentSignal(this, QStringLiteral("document_close"));
    }
    return canClose;
}

void TChildForm::OnActivateTimer() {
    if (TLarkwell* main = TLarkwell::MainForm()) {
        main->TmpTimer().stop();
        // A transfer may be writing the file (Reload from FTP asks about it when it ends, once):
        // the look at the disk waits until the transfer is over.
        if (main->OnTransferBusy && main->OnTransferBusy()) {
            main->TmpTimer().start();
            return;
        }
    }
    if (ChildFormManager->ActiveChild() != this || AskingAboutDisk)
        return;
    // A file deleted or moved away leaves the document the only copy of its text: it is marked
    // modified (so closing it asks) and the person is told once, with what a save will do.
    if (IsFileGoneFromDisk(FName, FAge)) {
        SetFileAge(this, 0);
        EditSource()->LoseSavePoint();
        FlagIsDirty = true;
        const QScopedValueRollback asking(AskingAboutDisk, true);
        AskDocumentQuestion(GoneFromDiskText(FName), QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // The age is taken before the text is compared: a change that comes in between is one the
    // person has not seen, and is looked at again.
    const qint64 seen = FileAgeOf(FName);
    const bool modified = Editor()->Modified();
    if (!IsFileChangedOnDisk(FName, FAge, !modified))
        return;
    if (!DocumentTextDiffersFromFile(this)) {
        SetFileAge(this, seen);
        return;
    }
    bool reload = !modified;
    if (modified) {
        if (AppSettings.OnChanged == 1) {
            reload = true;
        } else if (AppSettings.OnChanged == 0) {
            const QScopedValueRollback asking(AskingAboutDisk, true);
            reload = AskDocumentQuestion(QStringLiteral("Another application has updated file\r\n"
                                                        "%1\r\nLoad it and discard your unsaved "
                                                        "changes?")
                                             .arg(FName),
                                         QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        }
        if (!reload) {
            // The person keeps their text over the file as it was when asked: only a later
            // change is asked about again (at the next look, and by the save), also one that
            // came while the question was open.
            SetFileAge(this, seen);
            if (FileAgeOf(FName) != seen)
                if (TLarkwell* main = TLarkwell::MainForm())
                    main->TmpTimer().start();
            return;
        }
    }
    // The reload takes the file's encoding with its text.
    if (reload)
        ReloadDocumentFromDisk(this, false);
}

void SaveActiveDocument() {
    TChildForm* f = ChildFormManager->ActiveChild();
    if (!f)
        return;
    // A save while this window records a macro makes running the macro save too.
    if (TDataMain* data = DataMain(); data && data->CurrMacroWindow == f)
        MacroSettings().gbSaveMacroAfterExec = true;
    f->SaveFile(f->FName, false);
}

void SaveAllDocuments() {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        if (f->Editor()->Modified())
            f->SaveFile(f->FName, false);
    }
}

bool CloseAllDocuments() {
    FlagClosingMany = true;
    bool all = true;
    for (int i = ChildFormManager->FormCount() - 1; i >= 0; --i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        f->CloseForm();
        if (!f->FlagClosed) {
            all = false;
            break;
        }
    }
    FlagClosingMany = false;
    FlagNoToAll = false;
    return all;
}
