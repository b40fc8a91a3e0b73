#include "documents/recovery.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentarea.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "documents/filelists.h"
#include "documents/filememory.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "platform/docksite.h"
#include "shell/backgroundwriter.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <exception>

bool FlagRecoveryLayoutChanged = false;

namespace {

TRecoveryCounts Counts;

const QString TabsList = QStringLiteral("tabs.dat");
const QString LayoutList = QStringLiteral("layout.dat");
const QString EndedMark = QStringLiteral("ended.dat");
const QString RestoreSessionQuestion =
    QStringLiteral("Restore the documents from the last session?");

// The lists' places without making the folder: a pass with nothing to write leaves none.
QString RecoveryList(const QString& Name) {
    return RecoveryFolder() + Name;
}

// The text as the window's save would take it: its encoding is the one the save writes in.
TEasyTextSnapshot CopySnapshot(TChildForm* Form) {
    TEasyTextSnapshot snapshot = Form->Editor()->Lines().Snapshot();
    if (Form->TextEncoding)
        snapshot.Encoding = Form->TextEncoding;
    return snapshot;
}

bool SnapshotCopyBytes(const TEasyTextSnapshot& Snapshot, QByteArray& Bytes, QString& Error) {
    if (Snapshot.ToBytes(Bytes, esDefault, &Error))
        return true;
    // Text the encoding cannot hold (typed into a legacy-page document) would have no copy at
    // all; in UTF-8 with its mark it comes back whole, and its save then asks again.
    Error.clear();
    return Snapshot.ToBytes(Bytes, esUtf8, &Error);
}

// The copy is encoded and written on the recovery writer's thread: a large document would
// hold the window for the whole encoding every few seconds. Only the snapshot is taken here.
// A copy that could not be written leaves its window dirty for the next pass.
void WriteCopy(TChildForm* Form) {
    const QString copy = GetRecoveryFileName(Form->FName, Form->Caption());
    CreateRecoveryFolder(QFileInfo(copy).path());
    Form->RecoveryRevision = Form->Editor()->Lines().Revision();
    QPointer<TChildForm> form(Form);
    BackgroundFileWriter().Write(
        copy,
        [snapshot = CopySnapshot(Form)](QByteArray& Bytes, QString& Error) {
            return SnapshotCopyBytes(snapshot, Bytes, Error);
        },
        [form, copy](const QString& Error, qint64 TookMs) {
            if (Error.isEmpty()) {
                ++Counts.Copies;
                // Every view: whichever the next pass comes to first waits.
                if (form) {
                    for (TChildForm* view : form->DocumentViews())
                        view->RecoveryPassesToSkip = RecoveryPassesToWait(TookMs);
                }
                return;
            }
            qWarning("The recovery copy %s was not written: %s", qPrintable(copy),
                     qPrintable(Error));
            if (form) {
                form->RecoveryRevision = ~quint64(0);
                form->FlagIsDirty = true;
            }
        });
}

// An unmodified document (saved, or its changes undone) keeps no copy: one left from an
// earlier pass would bring back text the user no longer has.
void DropCopy(TChildForm* Form) {
    Form->RecoveryRevision = ~quint64(0);
    if (!QFileInfo::exists(RecoveryFolder()))
        return;
    RemoveRecoveryCopy(Form);
}

// Whether the folder holds a document's copy, not only the lists.
bool HoldsRecoveryCopies() {
    const QString folder = RecoveryFolder();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = file.mid(folder.size());
        if (name != TabsList && name != LayoutList && name != EndedMark)
            return true;
    }
    return false;
}

} // namespace

const TRecoveryCounts& RecoveryCounts() {
    return Counts;
}

void RemoveRecoveryCopy(TChildForm* Form) {
    Form->RecoveryRevision = ~quint64(0);
    BackgroundFileWriter().Remove(GetRecoveryFileName(Form->FName, Form->Caption()));
}

void FinishRecoveryWrites() {
    BackgroundFileWriter().Flush();
    // The outcomes are told through the event loop; a test or the end of the program wants
    // them now.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}

bool RecoveryCopyBytes(TChildForm* Form, QByteArray& Bytes, QString& Error) {
    return SnapshotCopyBytes(CopySnapshot(Form), Bytes, Error);
}

void NoteRecoveryChange(TChildForm* Form, TEasyEditSourceStates State) {
    if (!State.Contains(csEdit) && !State.Contains(csModifiedChanged) &&
        !State.Contains(csPositionChanged) && !State.Contains(csBookMarkChanged) &&
        !State.Contains(csVisibleChanged))
        return;
    for (TChildForm* f : Form->DocumentViews())
        f->FlagIsDirty = true;
}

void WatchForRecovery(TChildForm* Form) {
    const auto before = Form->Editor()->OnSourceChanged;
    Form->Editor()->OnSourceChanged = [Form, before](TCustomEasyEdit* Sender,
                                                     TEasyEditSourceStates State) {
        if (before)
            before(Sender, State);
        NoteRecoveryChange(Form, State);
    };
}

void SaveRecoveryFiles(TDockSite* Site, bool Now) {
    if (!AppSettings.CrashRecovery)
        return;
    QSet<const TEasyEditSource*> done;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* form = ChildFormManager->GetChild(i);
        if (!form->EditSource() || !form->FlagIsDirty)
            continue;
        // A second view: its document was looked at through the first one.
        if (done.contains(form->EditSource())) {
            form->FlagIsDirty = false;
            continue;
        }
        try {
            if (form->Editor()->Modified()) {
                // Caret moves, bookmarks and folds alone leave the copy as it is.
                if (form->RecoveryRevision != form->Editor()->Lines().Revision()) {
                    // Not due yet: the window stays dirty for a later pass, and its other
                    // views wait with it.
                    if (!Now && form->RecoveryPassesToSkip > 0) {
                        --form->RecoveryPassesToSkip;
                        done.insert(form->EditSource());
                        continue;
                    }
                    WriteCopy(form);
                }
            } else {
                SaveFileMemory(form, true);
                DropCopy(form);
            }
            done.insert(form->EditSource());
            form->FlagIsDirty = false;
        } catch (const std::exception& e) {
            // The window stays dirty: the next pass tries again.
            qWarning("The recovery copy of %s was not written: %s", qPrintable(form->FName),
                     e.what());
        }
    }
    if (ChildFormManager->FormCount() == 0) {
        QFile::remove(RecoveryList(TabsList));
        QFile::remove(RecoveryList(LayoutList));
        FlagTabsChanged = false;
        FlagRecoveryLayoutChanged = false;
        return;
    }
    if (FlagTabsChanged) {
        FlagTabsChanged = false;
        try {
            SaveFileList(GetRecoveryFileName(TabsList, QString()), true, true);
            ++Counts.Lists;
        } catch (const std::exception& e) {
            qWarning("The recovery list was not written: %s", e.what());
        }
    }
    if (FlagRecoveryLayoutChanged && Site) {
        FlagRecoveryLayoutChanged = false;
        try {
            ChildFormManager->SaveDocumentLayoutFile(GetRecoveryFileName(LayoutList, QString()),
                                                     Site->SpaceZone(), true);
            ++Counts.Lists;
        } catch (const std::exception& e) {
            qWarning("The recovery layout was not written: %s", e.what());
        }
    }
}

void MarkSessionEnded() {
    if (!QFileInfo::exists(RecoveryList(TabsList)))
        return;
    QString error;
    if (!WriteFileAtomic(GetRecoveryFileName(EndedMark, QString()), QByteArray(), true, error))
        qWarning("The end of the session was not noted: %s", qPrintable(error));
}

bool OfferRecovery(TDockSite* Site, const QString& LastFront) {
    if (!AppSettings.CrashRecovery)
        return false;
    const QString tabs = RecoveryList(TabsList);
    if (!QFileInfo::exists(tabs))
        return false;
    // From now on the passes write the list of this run's documents.
    FlagTabsChanged = true;
    // A session ended by a logout comes back as it was; only documents kept unsaved are worth
    // a question, and nothing went wrong to be blamed. Anything else did not end properly.
    const bool ended = QFileInfo(RecoveryList(EndedMark)).isFile();
    const auto ask = [](const QString& Text) {
        return AskDocumentQuestion(Text, QMessageBox::Information,
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    bool loaded = false;
    if (ended ? !HoldsRecoveryCopies() || ask(RestoreSessionQuestion) : ask(strLoadRecovery)) {
        // The layout is read now: the folder goes before the zones are restored.
        QByteArray layout;
        if (QFileInfo::exists(RecoveryList(LayoutList))) {
            try {
                layout = ReadRegularFile(RecoveryList(LayoutList), TDockZoneStreamer::MaxFileSize);
            } catch (const std::exception& e) {
                qWarning("The recovery layout was not read: %s", e.what());
            }
        }
        BeginRecentListsUpdate();
        LoadFileList(tabs, true);
        EndRecentListsUpdate();
        // The document in front at the logout is in front again; after a crash the one the
        // restored zones show.
        LoadDocumentLayoutLater(Site, std::move(layout), ended ? LastFront : QString());
        loaded = true;
    }
    FinishRecoveryWrites();
    DeleteFolderTree(RecoveryFolder());
    return loaded;
}
