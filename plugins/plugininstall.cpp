#include "plugins/plugininstall.h"

#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/settingsarchive.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

// Named, not anonymous: the library is compiled in batches of files, and other files have
// helpers of the same names.
namespace plugininstall {

// An installation step that cannot go on; the text goes under the error box's first line.
class EInstallError : public EProgramError {
public:
    using EProgramError::EProgramError;
};

void Tell(bool Silent, const QString& Text, QMessageBox::Icon Icon) {
    if (!Silent)
        AskUser(AppTitle, Text, Icon, QMessageBox::Ok);
}

QString NotValidText(const QString& ZipFile) {
    return QStringLiteral("File %1 does not contain valid plugin.")
        .arg(QFileInfo(ZipFile).fileName());
}

QString NoSlash(const QString& Folder) {
    QString f = QDir::cleanPath(Folder);
    if (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

bool RenameFolder(const QString& From, const QString& To) {
    return std::rename(QFile::encodeName(NoSlash(From)).constData(),
                       QFile::encodeName(NoSlash(To)).constData()) == 0;
}

// The archive's folder in the plugins folder: the archive's name without ".zip" (any letter
// case), with the first of "", "1", "2", ... that names nothing yet.
QString NewPluginFolder(const QString& ZipFile) {
    QString base = QFileInfo(ZipFile).fileName();
    if (base.right(4).toUpper() == QLatin1String(".ZIP"))
        base.chop(4);
    const QString stem = PluginsFolder() + base;
    for (int n = 0;; ++n) {
        const QString folder = n == 0 ? stem : stem + QString::number(n);
        const QFileInfo fi(folder);
        if (!fi.exists() && !fi.isSymLink())
            return folder + u'/';
    }
}

// A hidden name beside Folder that names nothing yet: the loader's scan passes hidden folders
// by, so a left-over (after a power cut) is never taken for a plug-in.
QString HiddenSibling(const QString& Folder, const QString& What) {
    const QFileInfo fi(NoSlash(Folder));
    for (int n = 0;; ++n) {
        const QString name = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                             QLatin1Char('-') + What + (n ? QString::number(n) : QString());
        const QFileInfo other(name);
        if (!other.exists() && !other.isSymLink())
            return name;
    }
}

// What the old installation had and the new one has not: copied into New, so that files only
// the old version had stay (a plug-in's own data beside its scripts). A link is copied as the
// link; what New already has, and anything below it, is left as the new version has it.
void CopyWhatOnlyTheOldHad(const QString& Old, const QString& New) {
    namespace fs = std::filesystem;
    const fs::path from(QFile::encodeName(NoSlash(Old)).constData());
    const fs::path to(QFile::encodeName(NoSlash(New)).constData());
    std::error_code ec;
    fs::recursive_directory_iterator it(from, ec);
    if (ec)
        throw EInstallError(QStringLiteral("The folder \"%1\" cannot be read").arg(Old));
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw EInstallError(QStringLiteral("The folder \"%1\" cannot be read").arg(Old));
        // Lexically: resolving would follow a link of the old folder out of it.
        const fs::path target = to / it->path().lexically_relative(from);
        const fs::file_status have = fs::symlink_status(target, ec);
        const fs::file_status is = it->symlink_status(ec);
        if (fs::exists(have)) {
            if (!fs::is_directory(have) || fs::is_symlink(is) || !fs::is_directory(is))
                it.disable_recursion_pending();
            continue;
        }
        ec.clear();
        if (fs::is_symlink(is))
            fs::copy_symlink(it->path(), target, ec);
        else if (fs::is_directory(is))
            fs::create_directory(target, ec);
        else if (fs::is_regular_file(is))
            fs::copy_file(it->path(), target, ec);
        if (ec)
            throw EInstallError(QStringLiteral("\"%1\" could not be copied: %2")
                                    .arg(QString::fromStdString(it->path().string()),
                                         QString::fromStdString(ec.message())));
    }
}

// The manifest's name, version and author ("Unknown" when it gives none).
struct TManifest {
    QString Name;
    QString Version;
    QString Author;
};

TManifest ReadManifest(const QString& Folder) {
    TManifest m;
    try {
        const TMemDataFile ini(Folder + QStringLiteral("plugin.ini"));
        m.Name = ini.ReadString(PluginManifestSection, QStringLiteral("name"));
        m.Version = ini.ReadString(PluginManifestSection, QStringLiteral("version"));
        m.Author = ini.ReadString(PluginManifestSection, QStringLiteral("author"),
                                  QStringLiteral("Unknown"));
    } catch (const EProgramError&) {
    }
    return m;
}

// The manifest as the archive holds it, read before anything is written; Valid: it has the
// manifest's section.
struct TArchiveManifest : TManifest {
    bool Valid = false;
};

TArchiveManifest ManifestInArchive(const QString& ZipFile) {
    TArchiveManifest m;
    QByteArray bytes;
    QString error;
    // A manifest is a few lines: one of a megabyte is no manifest.
    if (!ReadZipArchiveEntry(ZipFile, QStringLiteral("plugin.ini"), 1 << 20, bytes, error)) {
        if (!error.isEmpty())
            throw EInstallError(error);
        return m;
    }
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw EInstallError(file.errorString());
    try {
        const TMemDataFile ini(file.fileName());
        m.Valid = ini.SectionExists(PluginManifestSection);
        m.Name = ini.ReadString(PluginManifestSection, QStringLiteral("name"));
        m.Version = ini.ReadString(PluginManifestSection, QStringLiteral("version"));
        m.Author = ini.ReadString(PluginManifestSection, QStringLiteral("author"),
                                  QStringLiteral("Unknown"));
    } catch (const EProgramError&) {
        m.Valid = false;
    }
    return m;
}

// Shown while the archive is unpacked on a worker thread: the window keeps painting and
// answering, and nothing else can be started meanwhile. It closes itself when the work is done
// and not before.
class TUnpackWait : public QDialog {
public:
    TUnpackWait(const QString& ZipFile, const std::atomic<bool>& Done)
        : QDialog(QApplication::activeWindow()), FDone(Done) {
        setWindowTitle(AppTitle);
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(
            new QLabel(QStringLiteral("Unpacking \"%1\"...").arg(QFileInfo(ZipFile).fileName())));
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);
        layout->addWidget(bar);
    }
    void reject() override {
        if (FDone.load())
            QDialog::reject();
    }

private:
    const std::atomic<bool>& FDone;
};

// UnpackZipArchive off the UI thread, with the wait shown; silent installations (at the start,
// before the window takes input) unpack where they are.
void Unpack(const QString& ZipFile, const QString& Folder, bool Silent) {
    QString error;
    bool ok = false;
    if (Silent || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ok = UnpackZipArchive(ZipFile, Folder, false, error);
    } else {
        std::atomic<bool> done{false};
        TUnpackWait wait(ZipFile, done);
        std::thread worker([&] {
            ok = UnpackZipArchive(ZipFile, Folder, false, error);
            done.store(true);
            QMetaObject::invokeMethod(
                &wait, [&wait] { wait.accept(); }, Qt::QueuedConnection);
        });
        wait.exec();
        worker.join();
    }
    // Nothing was written: a folder the unpacking made is gone again.
    if (!ok)
        throw EInstallError(error);
}

// Takes the entry LoadPlugin may have listed for Folder although it did not load it (a dialect
// that does not run here), so that the list names no folder that is about to go.
void ForgetFailedLoad(const QString& Name, const QString& Folder) {
    const int i = FindPluginInfo(Name);
    if (i >= 0 && !PluginInfos()[size_t(i)].PS &&
        NoSlash(QFileInfo(PluginInfos()[size_t(i)].Ini).absolutePath()) ==
            NoSlash(QFileInfo(Folder).absoluteFilePath()))
        RemovePluginInfo(PluginInfos()[size_t(i)], false);
}

TPluginScript* LoadedScript(const QString& Name) {
    const int i = FindPluginInfo(Name);
    return i < 0 ? nullptr : PluginInfos()[size_t(i)].PS;
}

// An update in progress: the installed version's folder moved aside (hidden) while the new
// version sits under its name. Restore puts the old one back and lists (and, when it was
// enabled, loads) it again; Commit drops it. One of the two ends every update, explicitly:
// both do work a destructor should not.
class TUpdate {
public:
    TUpdate(const QString& Installed, const QString& Name) : FInstalled(Installed), FName(Name) {}

    // New (unpacked, made ready) takes the installed folder's name.
    void Swap(const QString& New) {
        FBackup = HiddenSibling(FInstalled, QStringLiteral("previous"));
        if (!RenameFolder(FInstalled, FBackup)) {
            FBackup.clear();
            throw EInstallError(
                QStringLiteral("The folder \"%1\" could not be moved aside").arg(FInstalled));
        }
        if (!RenameFolder(New, FInstalled)) {
            // Put back at once; should even that fail, Restore tries again.
            if (RenameFolder(FBackup, FInstalled))
                FBackup.clear();
            throw EInstallError(
                QStringLiteral("The folder \"%1\" could not be replaced").arg(FInstalled));
        }
    }

    void Commit() {
        if (!FBackup.isEmpty())
            DeleteFolderTree(FBackup);
        FBackup.clear();
    }

    // Quiet: no "ready" for the old version (silent installations).
    void Restore(bool Quiet) {
        if (!FBackup.isEmpty()) {
            ForgetFailedLoad(FName, FInstalled);
            DeleteFolderTree(FInstalled);
            RenameFolder(FBackup, FInstalled);
            FBackup.clear();
        }
        // Its manifest is as it was: enabled, it loads again; disabled, it is listed again.
        if (FindPluginInfo(FName) < 0 && LoadPlugin(FInstalled + u'/', false, true) && !Quiet)
            if (TPluginScript* ps = LoadedScript(FName))
                FireSimpleSignal(QStringLiteral("ready"), ps);
    }

private:
    QString FInstalled; // no trailing "/"
    QString FName;
    QString FBackup; // empty: nothing moved aside
};

bool Install(const QString& ZipFile, bool Silent) {
    if (PluginsFolder().isEmpty())
        throw EInstallError(QStringLiteral("There is no plugins folder"));
    // Everything the question and the limits need comes from the archive itself: nothing is
    // written before the archive passed its checks and the person agreed.
    TArchiveContent content;
    QString error;
    if (!CheckZipArchive(ZipFile, content, error))
        throw EInstallError(error);
    const TArchiveManifest manifest = ManifestInArchive(ZipFile);
    if (!manifest.Valid || manifest.Name.isEmpty()) {
        Tell(Silent, NotValidText(ZipFile), QMessageBox::Warning);
        return false;
    }
    const QString name = manifest.Name;
    QString existing;
    const int state = CompareWithInstalledManifest(manifest.Name, manifest.Version, existing);
    if (state == 0 && !Silent) {
        const QString question =
            QStringLiteral("Do you want to install plugin \"%1\"?\r\n\r\nVersion: %2\r\n"
                           "Author: %3")
                .arg(manifest.Name,
                     manifest.Version.isEmpty() ? QStringLiteral("not given") : manifest.Version,
                     manifest.Author);
        if (AskUser(AppTitle, question, QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
    } else if (state == 1) {
        Tell(Silent,
             QStringLiteral("Installation failed: plugin \"%1\" is already installed.").arg(name),
             QMessageBox::Warning);
        return false;
    } else if (state == 2 && !Silent &&
               AskUser(AppTitle,
                       QStringLiteral("Plugin \"%1\" has older version installed.\n\rWould you "
                                      "like to update it?")
                           .arg(name),
                       QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) !=
                   QMessageBox::Yes) {
        return false;
    }

    QString folder = NewPluginFolder(ZipFile);
    Unpack(ZipFile, folder, Silent);
    bool loaded = false;
    std::unique_ptr<TUpdate> update;
    if (state == 0) {
        loaded = LoadPlugin(folder, true, true);
        if (!loaded) {
            ForgetFailedLoad(name, folder);
            Tell(Silent, NotValidText(ZipFile), QMessageBox::Warning);
        }
    } else {
        // The installed version goes out of the list (and out of memory) first, so that what
        // it writes on its way out is merged too.
        const int i = FindPluginInfo(name);
        if (i >= 0) {
            if (TPluginScript* ps = PluginInfos()[size_t(i)].PS)
                UnloadPlugin(ps, false, true, false);
            else
                RemovePluginInfo(PluginInfos()[size_t(i)], false);
        }
        update = std::make_unique<TUpdate>(existing, name);
        bool failed = false;
        QString failure;
        try {
            MergePluginProperties(existing + QStringLiteral("/properties.ini"),
                                  folder + QStringLiteral("properties.ini"));
            CopyWhatOnlyTheOldHad(existing, folder);
            update->Swap(folder);
        } catch (const EProgramError& e) {
            failed = true;
            failure = e.Message();
        }
        if (failed) {
            // The new folder goes; the old one is where it was, and runs again.
            DeleteFolderTree(folder);
            update->Restore(Silent);
            throw EInstallError(failure);
        }
        folder = existing + u'/';
        loaded = LoadPlugin(folder, true, true);
        if (!loaded) {
            // The new version does not load: the old one stays as it was.
            update->Restore(Silent);
            update.reset();
            Tell(Silent, NotValidText(ZipFile), QMessageBox::Warning);
            return false;
        }
    }

    if (loaded) {
        TPluginScript* ps = LoadedScript(name);
        const QString refusal =
            ps ? FireSimpleSignal(QStringLiteral("installed"), ps).toString() : QString();
        if (!refusal.isEmpty()) {
            if (update) {
                UnloadPlugin(ps, false, true, false);
                update->Restore(Silent);
                update.reset();
            } else {
                UnloadPlugin(ps, false, true, true);
                DeleteFolderTree(folder);
            }
            Tell(Silent, QStringLiteral("Plugin refused to install.\r\n\r\n") + refusal,
                 QMessageBox::Warning);
            return false;
        }
        if (update)
            update->Commit();
        if (!Silent)
            if (TPluginScript* ready = LoadedScript(name))
                FireSimpleSignal(QStringLiteral("ready"), ready);
        return true;
    }
    DeleteFolderTree(folder);
    return false;
}

} // namespace plugininstall

bool InstallPluginFromZip(const QString& ZipFile, bool Silent) {
    try {
        return plugininstall::Install(ZipFile, Silent);
    } catch (const std::exception& e) {
        if (!Silent) {
            QString text = QStringLiteral("Error while trying to install plugin.");
            const QString reason = QString::fromUtf8(e.what());
            if (!reason.isEmpty())
                text += QStringLiteral("\r\n\r\n") + reason;
            AskUser(AppTitle, text, QMessageBox::Critical, QMessageBox::Ok);
        }
        return false;
    }
}

bool InstallPendingPlugins() {
    const QString folder = PluginsToInstallFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QDir dir(folder);
    const QStringList archives =
        dir.entryList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : archives) {
        InstallPluginFromZip(dir.filePath(name), true);
        QFile::remove(dir.filePath(name));
    }
    return !archives.isEmpty();
}

int CompareWithInstalledManifest(const QString& Name, const QString& Version,
                                 QString& ExistingFolder) {
    const int i = FindPluginInfo(Name);
    if (i < 0)
        return 0;
    const TPluginInfo& info = PluginInfos()[size_t(i)];
    ExistingFolder = plugininstall::NoSlash(QFileInfo(info.Ini).absolutePath());
    return !Version.isEmpty() && CompareVersionStrings(info.Version, Version) < 0 ? 2 : 1;
}

int CompareWithInstalledPlugin(const QString& Folder, QString& ExistingFolder, QString& Name) {
    QString folder = Folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString ini = folder + QStringLiteral("plugin.ini");
    if (!QFileInfo(ini).isFile())
        return 0;
    QString version;
    try {
        const TMemDataFile manifest(ini);
        if (!manifest.SectionExists(PluginManifestSection))
            return 0;
        Name = manifest.ReadString(PluginManifestSection, QStringLiteral("name"));
        version = manifest.ReadString(PluginManifestSection, QStringLiteral("version"));
    } catch (const EProgramError&) {
        return 0;
    }
    return CompareWithInstalledManifest(Name, version, ExistingFolder);
}

void MergePluginProperties(const QString& OldIni, const QString& NewIni) {
    if (!QFileInfo(OldIni).isFile())
        return;
    if (!QFileInfo::exists(NewIni)) {
        if (!QFile::copy(OldIni, NewIni))
            throw plugininstall::EInstallError(
                QStringLiteral("\"%1\" could not be copied").arg(OldIni));
        return;
    }
    const TMemDataFile old(OldIni);
    QStringList lines;
    old.ReadSectionValues(PluginValuesSection, lines);
    TMemDataFile merged(NewIni);
    // A name the old file gives twice (in any letter case) carries the value the plug-in read,
    // that of its first line, not the last one's.
    QSet<QString> seen;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        merged.WriteString(PluginValuesSection, name, old.ReadString(PluginValuesSection, name));
    }
    merged.UpdateFile();
}
