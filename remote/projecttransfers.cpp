/*
 * Carries a project's files to and from its remote site and does the local work that follows a
 * transfer. The operations that take a local path first split it with ProjectFilePlace and drop or
 * refuse a file that has no place below the root. Names and folders then go to one of the function
 * objects held by ProjectTransferStarters, together with a completion. What must wait for the
 * server (recording dates, reloading documents, copying or deleting a local file) sits in that
 * completion, which holds its own copies of the values it needs. The DOS date functions at the end
 * are pure conversions and share no state with the rest.
 */
#include "remote/projecttransfers.h"

#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "language/codeindexproject.h"
#include "remote/ftpsettings.h"
#include "remote/projectstore.h"
#include "remote/remotenames.h"
#include "remote/transferstarters.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <memory>

namespace {

void TellProjectUser(const QString& Text) {
    AskUser(AppTitle, Text, QMessageBox::Information, QMessageBox::Ok);
}

// The size test keeps the file system root: "/srv/shop/" gives "/srv/shop", but "/" stays "/"
// instead of becoming empty.
QString CleanProjectFolder(const QString& Folder) {
    QString Clean = QDir::cleanPath(Folder);
    while (Clean.size() > 1 && Clean.endsWith(u'/'))
        Clean.chop(1);
    return Clean;
}

// The completion of an upload: the dates of the files that arrived, keys from the root.
TFtpPublishFinishedEvent RecordProjectUploadDates(const QString& ProjectName) {
    return RecordDroppedUploadDates(ProjectName, QString());
}

} // namespace

QString UploadPathPrefix;

// Works on the text of the paths alone, so the file need not exist. Root "/srv/shop/" and File
// "/srv/shop/css/../img/a.png" give Relative "img/a.png", SubFolder "img/" and Name "a.png".
bool ProjectFilePlace(const QString& Root, const QString& File, TProjectFilePlace& Place) {
    if (Root.isEmpty() || File.isEmpty() || !QDir::isAbsolutePath(File))
        return false;
    const QString Folder = CleanProjectFolder(Root);
    const QString Path = QDir::cleanPath(File);
    // Both paths are cleaned before this test, so a File that climbs out of the root with ".." is
    // refused. The root itself is refused too, as it would leave no name.
    if (!QDir::isAbsolutePath(Folder) || Path == Folder || !PathIsInFolder(Path, Folder))
        return false;
    // The prefix length counts the "/" after the root, so Relative starts without one, also when
    // the root is "/" and has no second slash to skip.
    Place.Relative = Path.mid(ProjectRootPrefix(Folder).size());
    // For a file directly in the root this is -1; the two lines below then take left(0), an empty
    // sub-folder, and mid(0), the whole name.
    const qsizetype Slash = Place.Relative.lastIndexOf(u'/');
    Place.SubFolder = Place.Relative.left(Slash + 1);
    Place.Name = Place.Relative.mid(Slash + 1);
    return !Place.Name.isEmpty();
}

// An empty root would give "/" here. The uploads are not affected, since ProjectFilePlace refuses
// each file of a project without a root.
QString ProjectRootPrefix(const QString& Root) {
    const QString Folder = CleanProjectFolder(Root);
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

void UploadProjectFile(const QString& FileName, const TProjectFolder& Project,
                       const QString& ProjectName) {
    TProjectFilePlace Place;
    if (!QFileInfo(FileName).isFile() || !ProjectFilePlace(Project.RootFolder, FileName, Place)) {
        TellProjectUser(strNoProjectFile);
        return;
    }
    PublishProjectFiles({Place.Relative}, {ProjectRootPrefix(Project.RootFolder)},
                        Project.FtpFolder, ProjectName);
}

void UploadOpenProjectFiles(const QStringList& FileNames, const TProjectFolder& Project,
                            const QString& ProjectName) {
    // Files and BaseFolders run in parallel: entry i of one belongs to entry i of the other, so
    // both are appended together or not at all.
    QStringList Files;
    QStringList BaseFolders;
    bool LeftOut = false;
    const QString Base = ProjectRootPrefix(Project.RootFolder);
    for (const QString& FileName : FileNames) {
        TProjectFilePlace Place;
        if (QFileInfo(FileName).isFile() && ProjectFilePlace(Project.RootFolder, FileName, Place)) {
            Files.append(Place.Relative);
            BaseFolders.append(Base);
        } else {
            LeftOut = true;
        }
    }
    if (Files.isEmpty()) {
        TellProjectUser(strNotPublished);
        return;
    }
    // Files left out do not stop the others; the user is told first, then the rest is published.
    if (LeftOut)
        TellProjectUser(strNoProjectFiles);
    PublishProjectFiles(Files, BaseFolders, Project.FtpFolder, ProjectName);
}

void PublishProjectFiles(const QStringList& Files, const QStringList& BaseFolders,
                         const QString& RemoteFolder, const QString& ProjectName,
                         const QString& Prefix) {
    // ProjectName serves twice: as the transfer's ID and, inside the completion, as the section
    // that gets the dates.
    ProjectTransferStarters().Publish(Files, BaseFolders, RemoteFolder, ProjectName,
                                      Prefix.isEmpty()
                                          ? RecordProjectUploadDates(ProjectName)
                                          : RecordDroppedUploadDates(ProjectName, Prefix));
}

void ReloadFileFromFtpCommand(const QString& FileName) {
    TProjectFolder Project;
    // One copy of the name is used for both the load and the transfer, so the two cannot refer to
    // different projects.
    const QString ProjectName = AppSettings.SelectedProject;
    if (ProjectName.isEmpty() || !LoadProject(ProjectName, Project)) {
        TellProjectUser(strNoProjectSelected);
        return;
    }
    ReloadProjectFileFromFtp(FileName, Project, ProjectName);
}

void ReloadProjectFileFromFtp(const QString& FileName, const TProjectFolder& Project,
                              const QString& ProjectName) {
    TProjectFilePlace Place;
    // Unlike the uploads there is no isFile test: a file missing on disk is not refused and can
    // still be fetched.
    if (!ProjectFilePlace(Project.RootFolder, FileName, Place)) {
        TellProjectUser(strNoProjectFile);
        return;
    }
    // The starter adds the sub-folder to both sides, so the file lands on its own path; the
    // window's result names the file that arrived, which is this one.
    const QString Local = QDir::cleanPath(FileName);
    ProjectTransferStarters().Reload({Place.Name}, CleanProjectFolder(Project.RootFolder),
                                     Project.FtpFolder, Place.SubFolder, ProjectName,
                                     [Local](const QString&, const QStringList& Results) {
                                         if (!Results.isEmpty())
                                             ReloadDownloadedDocuments({Local});
                                     });
}

void ReloadDownloadedDocuments(const QStringList& Results) {
    // Views of one document share its text: the document is asked about and reloaded once.
    QSet<TChildForm*> Done;
    for (const QString& Line : Results) {
        const QString Name = Line.trimmed();
        if (Name.isEmpty() || !QFileInfo(Name).isFile())
            continue;
        TChildForm* Form = FindDocumentByFileName(Name);
        if (!Form || Done.contains(Form))
            continue;
        // Noted before the question below, so a second line naming the same document does not ask
        // again after a No.
        Done.insert(Form);
        // The person answers for the file as it is now: the watcher of changes on disk must not
        // ask as well, also while this question is open.
        const qint64 Age = TChildForm::FileAgeOf(Form->FName);
        for (TChildForm* View : Form->DocumentViews())
            View->FAge = Age;
        // The file on disk is already the remote one; a No keeps the edits, still marked, so
        // that saving them puts them back.
        if (!Form->Editor()->Modified() || AskToRevert(Form))
            ReloadDocumentFromDisk(Form, true);
    }
}

QString ProjectCompareFolder() {
    return CleanProjectFolder(GetTempDir()) + QStringLiteral("/lw_ftpcompare");
}

// Neither callback runs when the file is outside the root or the fetched copy cannot be written;
// the user gets a message instead. A caller that waits for one of the two must allow for that.
void DownloadProjectFileForCompare(
    const QString& FileName, const TProjectFolder& Project,
    std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
    std::function<void()> OnFailure) {
    TProjectFilePlace Place;
    if (!ProjectFilePlace(Project.RootFolder, FileName, Place)) {
        TellProjectUser(strNoProjectFile);
        return;
    }
    // Each file keeps its sub-folder, so css/a.css and a.css never share a copy; the copy is
    // the bytes the server holds, so the comparison sees them and not a converted text.
    const QString Folder = ProjectCompareFolder();
    const QString Copy = Folder + u'/' + Place.Relative;
    // QFile::copy does not create missing folders, so the sub-folder has to exist before the
    // completion runs. SubFolder is empty or ends with "/".
    CreateDirPath(Folder + u'/' + Place.SubFolder);
    // A copy of an earlier comparison must not pass for this one when the download fails.
    QFile::remove(Copy);
    // The transfer ID is the selected project's name as it is now, since this function is given no
    // project name; the remote folder comes from Project.
    ProjectTransferStarters().Fetch(
        Place.Name, Project.FtpFolder, Place.SubFolder, AppSettings.SelectedProject,
        [FileName, Copy, OnSuccess = std::move(OnSuccess)](const QString&, const QString& Fetched,
                                                           bool) {
            // Removed a second time because QFile::copy refuses to overwrite, and another
            // comparison of the same file may have put its copy here in the meantime.
            QFile::remove(Copy);
            if (QFile::copy(Fetched, Copy)) {
                if (OnSuccess)
                    OnSuccess(FileName, Copy);
            } else {
                ShowErrorMessage(QStringLiteral("Cannot write %1.").arg(Copy));
            }
        },
        [OnFailure = std::move(OnFailure)](const QString&) {
            // Calling an empty std::function throws, so both callbacks are tested and a caller may
            // leave either out.
            if (OnFailure)
                OnFailure();
        });
}

void DeleteProjectFileLocalAndRemote(const QString& FileName, const TProjectFolder& Project,
                                     const QString& ProjectName) {
    TProjectFilePlace Place;
    // Only the path is checked, so a remote file can be deleted when its local copy is already
    // gone; the final remove then just does nothing.
    if (!ProjectFilePlace(Project.RootFolder, FileName, Place)) {
        TellProjectUser(strNoProjectFile);
        return;
    }
    // The local file goes only once the remote one is gone; it is the file named here, whatever
    // path the window reports.
    const QString Local = QDir::cleanPath(FileName);
    ProjectTransferStarters().Delete(
        Place.Name, CleanProjectFolder(Project.RootFolder), Project.FtpFolder, Place.SubFolder,
        ProjectName, [Local](const QString&, const QString&) { QFile::remove(Local); });
}

// With Prefix "img/" the line "icons/a.png=123" is stored as key "img\icons\a.png" with value
// "123".
void RecordUploadDates(const QString& ProjectName, const QStringList& Results,
                       const QString& Prefix) {
    if (ProjectName.isEmpty() || Results.isEmpty())
        return;
    try {
        TMemDataFile File(ProjectsUploadIniFile());
        // Has to come before the writes, or "A.css" and "a.css" would share one key.
        File.SetCaseSensitiveNames(true);
        // A thousand files in one publish: the names seen are a hash set, not a list searched.
        QSet<QString> Seen;
        Seen.reserve(Results.size());
        for (const QString& Line : Results) {
            const qsizetype Eq = Line.indexOf(u'=');
            // Skips a line without "=" (-1) and one with no name before it (0).
            if (Eq <= 0)
                continue;
            const QString Name = Line.left(Eq);
            if (Seen.contains(Name))
                continue;
            Seen.insert(Name);
            QString Key = Prefix + Name;
            Key.replace(u'/', u'\\');
            File.WriteString(ProjectName, Key, Line.mid(Eq + 1));
        }
        File.UpdateFile();
    } catch (const ETextFileError& E) {
        ShowErrorMessage(E.Message());
    }
}

TFtpPublishFinishedEvent RecordDroppedUploadDates(const QString& ProjectName,
                                                  const QString& Prefix) {
    return [ProjectName, Prefix](const QString&, const QStringList& Results) {
        RecordUploadDates(ProjectName, Results, Prefix);
    };
}

// Packs the year since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5
// and half the seconds from 0. Local 2024-03-15 10:30:45 gives the fields 44, 3, 15, 10, 30 and
// 22, which is 1483690966; it reads back as 10:30:44.
quint32 DateTimeToDosDateTime(const QDateTime& Time) {
    if (!Time.isValid())
        return 0;
    // Converted before the year is tested, so the limits apply to the local year that is stored.
    const QDateTime Local = Time.toLocalTime();
    const QDate D = Local.date();
    const QTime T = Local.time();
    if (D.year() < 1980)
        return (1u << 21) | (1u << 16);
    // The year has seven bits, so 1980 + 127 is the last one that fits. Later times become
    // 2107-12-31 23:59:58; unclamped, 2108 would shift out of the 32 bits and read back as 1980.
    if (D.year() > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return (quint32(D.year() - 1980) << 25) | (quint32(D.month()) << 21) |
           (quint32(D.day()) << 16) | (quint32(T.hour()) << 11) | (quint32(T.minute()) << 5) |
           quint32(T.second() / 2);
}

QDateTime DosDateTimeToDateTime(quint32 Dos) {
    const QDate D(int(Dos >> 25) + 1980, int((Dos >> 21) & 15), int((Dos >> 16) & 31));
    const QTime T(int((Dos >> 11) & 31), int((Dos >> 5) & 63), int(Dos & 31) * 2);
    // The bit fields can hold values no calendar has, such as month 15 or 62 seconds. The 0 stored
    // for an invalid time ends here as well, with month 0 and day 0.
    if (!D.isValid() || !T.isValid())
        return {};
    return QDateTime(D, T);
}

namespace {
TProjectTransferStarters OwnStarters() {
    // Filled by position, so the order must follow the struct's fields: Publish, Reload, Delete,
    // Fetch.
    return {PublishFilesToFtp, ReloadFilesFromFtp, DeleteFtpFile, FetchProjectFileFromFtp};
}
} // namespace

TProjectTransferStarters& ProjectTransferStarters() {
    // Built on the first call and returned by reference, so an assignment through it changes the
    // starters for each later operation.
    static TProjectTransferStarters Starters = OwnStarters();
    return Starters;
}

void ResetProjectTransferStarters() {
    ProjectTransferStarters() = OwnStarters();
}
