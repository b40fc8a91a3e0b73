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
#include "shell/documenttext.h"
#include "shell/globalsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <exception>

bool FlagRecoveryLayoutChanged = false;

namespace {

TRecoveryCounts Counts;

const QString TabsList = QStringLiteral("tabs.dat");
const QString LayoutList = QStringLiteral("layout.dat");

// The lists' places without making the folder: a pass with nothing to write leaves none.
QString RecoveryList(const QString& Name) {
    return RecoveryFolder() + Name;
}

void WriteCopy(TChildForm* Form) {
    QByteArray bytes;
    QString error;
    if (!RecoveryCopyBytes(Form, bytes, error))
        throw EProgramError(error);
    const QString copy = GetRecoveryFileName(Form->FName, Form->Caption());
    CreateDirPath(QFileInfo(copy).path());
    if (!WriteFileAtomic(copy, bytes, true, error))
        throw EProgramError(error);
    ++Counts.Copies;
}

// An unmodified document (saved, or its changes undone) keeps no copy: one left from an
// earlier pass would bring back text the user no longer has.
void DropCopy(TChildForm* Form) {
    if (!QFileInfo::exists(RecoveryFolder()))
        return;
    const QString copy = GetRecoveryFileName(Form->FName, Form->Caption());
    if (QFileInfo(copy).isFile())
        QFile::remove(copy);
}

} // namespace

const TRecoveryCounts& RecoveryCounts() {
    return Counts;
}

bool RecoveryCopyBytes(TChildForm* Form, QByteArray& Bytes, QString& Error) {
    // The window's encoding is the one its save writes in; the buffer takes it only then.
    TEasyStrings& lines = Form->Editor()->Lines();
    const TEncodingPtr kept = lines.Encoding();
    const auto restore = qScopeGuard([&lines, &kept] { lines.SetEncoding(kept); });
    if (Form->TextEncoding)
        lines.SetEncoding(Form->TextEncoding);
    if (lines.SaveToBytes(Bytes, esDefault, &Error))
        return true;
    // Text the encoding cannot hold (typed into a legacy-page document) would have no copy at
    // all; in UTF-8 with its mark it comes back whole, and its save then asks again.
    Error.clear();
    return lines.SaveToBytes(Bytes, esUtf8, &Error);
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

void SaveRecoveryFiles(TDockSite* Site) {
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
                WriteCopy(form);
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
            SaveFileList(GetRecoveryFileName(TabsList, QString()), true);
            ++Counts.Lists;
        } catch (const std::exception& e) {
            qWarning("The recovery list was not written: %s", e.what());
        }
    }
    if (FlagRecoveryLayoutChanged && Site) {
        FlagRecoveryLayoutChanged = false;
        try {
            ChildFormManager->SaveDocumentLayoutFile(GetRecoveryFileName(LayoutList, QString()),
                                                     Site->SpaceZone());
            ++Counts.Lists;
        } catch (const std::exception& e) {
            qWarning("The recovery layout was not written: %s", e.what());
        }
    }
}

bool OfferRecovery(TDockSite* Site) {
    if (!AppSettings.CrashRecovery)
        return false;
    const QString tabs = RecoveryList(TabsList);
    if (!QFileInfo::exists(tabs))
        return false;
    // From now on the passes write the list of this run's documents.
    FlagTabsChanged = true;
    bool loaded = false;
    if (AskDocumentQuestion(strLoadRecovery, QMessageBox::Information,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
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
        if (!layout.isEmpty())
            LoadDocumentLayoutLater(Site, std::move(layout));
        loaded = true;
    }
    DeleteFolderTree(RecoveryFolder());
    return loaded;
}
