#include "documents/filelists.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentservice.h"
#include "documents/recoveryjournal.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "shell/documenttext.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <exception>

namespace {

// A line of a list cannot hold a name with a line break.
bool FitsOneLine(const QString& Text) {
    return !Text.contains(u'\n') && !Text.contains(u'\r');
}

QStringList ReadListLines(const QString& FileName) {
    try {
        // No "<meta" charset here: a list is no markup.
        TDecodedText decoded = DecodeBytesLossless(ReadRegularFile(FileName), false);
        QString& text = decoded.Text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        return text.split(u'\n', Qt::SkipEmptyParts);
    } catch (const std::exception& e) {
        qWarning("The file list %s was not read: %s", qPrintable(FileName), e.what());
        return {};
    }
}

// A copy is taken only from the recovery folder itself: one that leads elsewhere (a link) was
// not written by the recovery pass.
bool IsInsideRecoveryFolder(const QString& Copy) {
    const QString folder = QFileInfo(RecoveryFolder()).canonicalFilePath();
    const QFileInfo info(Copy);
    if (folder.isEmpty() || info.isSymLink() ||
        !info.canonicalFilePath().startsWith(folder + u'/')) {
        qWarning("The recovery copy %s lies outside the recovery folder and is not opened.",
                 qPrintable(Copy));
        return false;
    }
    return true;
}

bool IsOpenable(const QString& Name) {
    return IsFtpPath(Name) || QFileInfo(Name).isFile();
}

} // namespace

void SaveFileList(const QString& FileName, bool WithUntitled, bool Private) {
    QString text;
    QSet<const void*> listed;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        const TChildForm* form = ChildFormManager->GetChild(i);
        // A second view shares the first one's document: one entry, or a recovery list would
        // bring the document back twice.
        const void* document = form->EditSource();
        if (document && listed.contains(document))
            continue;
        listed.insert(document);
        QString line;
        if (!form->FName.startsWith(u'*'))
            line = form->FName;
        else if (WithUntitled)
            line = form->FName + u';' + form->Caption();
        if (line.isEmpty() || !FitsOneLine(line))
            continue;
        text += line;
        text += QLatin1String("\r\n");
    }
    QString error;
    if (Private) {
        if (!WriteFileAtomic(FileName, text.toUtf8(), true, error))
            throw ETextFileError(error);
        return;
    }
    CreateDirPath(QFileInfo(FileName).path());
    if (!SaveTextToFile(text, FileName, NoBOMUtf8Encoding(), &error))
        throw ETextFileError(error);
}

std::vector<TRecoveryListEntry> ReadRecoveryList(const QString& FileName) {
    std::vector<TRecoveryListEntry> entries;
    for (const QString& line : ReadListLines(FileName)) {
        TRecoveryListEntry entry{line, DisplayFileName(line), QString()};
        if (line.startsWith(u'*')) {
            const qsizetype split = line.indexOf(u';');
            if (split >= 0) {
                entry.Name = line.left(split);
                entry.Caption = line.mid(split + 1);
            }
        }
        const QString copy = GetRecoveryFileName(entry.Name, entry.Caption);
        const QFileInfo copyInfo(copy);
        if (copyInfo.exists() && !copyInfo.isDir() && IsInsideRecoveryFolder(copy))
            entry.Copy = copy;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void LoadFileList(const QString& FileName, bool WithUntitled) {
    if (!WithUntitled) {
        for (const QString& line : ReadListLines(FileName))
            if (IsOpenable(line))
                OpenFile(line, true);
        return;
    }
    for (const TRecoveryListEntry& entry : ReadRecoveryList(FileName)) {
        if (!entry.Copy.isEmpty())
            RestoreRecoveredDocument(entry.Copy, entry.Name, entry.Caption);
        else if (!entry.Name.startsWith(u'*') && IsOpenable(entry.Name))
            OpenFile(entry.Name, true);
    }
}

void RestoreRecoveredDocument(const QString& RecoveryFile, const QString& Name,
                              const QString& Caption) {
    // Read as a file is opened, not as text: the document keeps the copy's encoding, line
    // breaks and final break, so its save writes what the lost run's save would have written.
    // The copy comes back with its journal replayed: the text as the last pass saw it.
    std::shared_ptr<TEasyEditSource> source = NewDocumentSource();
    QByteArray bytes;
    QString error;
    if (!ReadRecoveredBytes(RecoveryFile, bytes, error)) {
        // The name goes in by hand: a catalogue text never becomes a format string.
        QString message = OpenError;
        const qsizetype at = message.indexOf(QLatin1String("%s"));
        if (at >= 0)
            message.replace(at, 2, DisplayFileName(RecoveryFile));
        ShowErrorMessage(message + QStringLiteral("\n\n") + error);
        return;
    }
    source->Strings().LoadFromBytes(bytes);
    source->SetFileName(Name);
    TChildForm* form = CreateLoadedDocumentWindow(Name, Caption, std::move(source), true, true);
    // The window starts from the file the copy was based on, not from the file as it is now:
    // what another program wrote while the editor was down is asked about before it is saved
    // over.
    if (form && IsLocalDocumentName(Name))
        form->FAge = RecoveredFileAge(RecoveryFile, Name);
}
