/*
 * Finds plug-in folders, runs each enabled JavaScript one in an engine of its own and takes it
 * down again. Two lists carry the state: the entries, which also hold disabled plug-ins, and the
 * live script objects, which own the engines and are freed here. A start-up scan feeds folders one
 * by one into the loader, which reads the manifest, asks about an earlier crash, updates the entry
 * and runs the entry file. The manifest key "loading" is 1 just while that file runs, so a process
 * that dies there leaves a trace for the next start. Unloading fires the closing signals first,
 * then cuts the links into the script, and deletes the object last.
 */
#include "plugins/pluginloader.h"

#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/sysprocs.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/precompiler.h"
#include "plugins/scriptactions.h"
#include "shell/crashreport.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

const QString PluginManifestSection = QStringLiteral("Quillmere Larkwell Plugin");
const QString PluginValuesSection = QStringLiteral("Values");

namespace {

// The folder of the plug-in the last run's crash happened in, while the start-up scan runs.
QString& CrashedFolder() {
    static QString folder;
    return folder;
}

// cleanPath drops a trailing slash, so "plugins/demo/" from the scan and "plugins/demo" from the
// crash file compare equal.
QString NoSlash(const QString& Folder) {
    return QDir::cleanPath(Folder);
}

// The writable list behind LoadedPlugins. UnloadPlugin takes a pointer found here as live, so a
// script must leave the list before it is deleted.
std::vector<TPluginScript*>& LoadedList() {
    static std::vector<TPluginScript*> loaded;
    return loaded;
}

// One key of a manifest written through to the disk at once.
void WriteManifestKey(const QString& Ini, const QString& Key, const QString& Value) {
    try {
        TMemDataFile file(Ini);
        file.WriteString(PluginManifestSection, Key, Value);
        file.UpdateFile();
    } catch (const EProgramError&) {
        // A manifest that cannot be written leaves the plug-in as it was found.
    }
}

// "\n" (either letter case) is a line break and "\\" one backslash, read in one pass from the
// left, so that a doubled backslash before an "n" stays a backslash and an "n".
QString UnescapeAbout(const QString& About) {
    QString result;
    result.reserve(About.size());
    for (qsizetype i = 0; i < About.size(); ++i) {
        // Past the end next is a null character, so a single backslash at the very end matches
        // neither escape and is copied as it is.
        const QChar next = i + 1 < About.size() ? About[i + 1] : QChar();
        if (About[i] == QLatin1Char('\\') &&
            (next == QLatin1Char('n') || next == QLatin1Char('N'))) {
            result += QStringLiteral("\r\n");
            ++i;
        } else if (About[i] == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            result += QLatin1Char('\\');
            ++i;
        } else {
            result += About[i];
        }
    }
    return result;
}

// Ext arrives in upper case with its dot. Anything other than ".CPP", an entry without a suffix
// included, is reported as Pascal.
QString UnavailableDialect(const QString& Ext) {
    return Ext == QLatin1String(".CPP") ? QStringLiteral("C-like") : QStringLiteral("Pascal");
}

// Shows the Output panel once the main window has first been shown, when a plug-in wrote to it
// during the start-up.
class TStartupEnd : public QObject {
public:
    explicit TStartupEnd(TLarkwell& Window) : QObject(&Window), FWindow(Window) {
        Window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == &FWindow && Event->type() == QEvent::Show) {
            // Removed at the first Show, so hiding and showing the window later does not run this
            // again.
            FWindow.removeEventFilter(this);
            // After the window's own first-show work (its panel layout) has run.
            QTimer::singleShot(0, &FWindow, [this] {
                SetPluginsAppReady(true);
                if (TakeMustShowOutputAfterStartup() && FWindow.ToolPanels())
                    FWindow.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelOutput"), false);
            });
        }
        return false;
    }

private:
    TLarkwell& FWindow;
};

} // namespace

// Adding or erasing entries can move the rest, so keep an index or look the entry up again instead
// of holding a reference across such a change.
std::vector<TPluginInfo>& PluginInfos() {
    static std::vector<TPluginInfo> infos;
    return infos;
}

const std::vector<TPluginScript*>& LoadedPlugins() {
    return LoadedList();
}

void LoadAllPlugins(const QStringList& Arguments, const QString& Folder) {
    // Tested before anything else: in safe mode the folder is not even created, and the crash file
    // stays for the next normal start.
    for (const QString& argument : Arguments)
        if (argument.toLower() == QLatin1String("-safe-mode"))
            return;
    if (Folder.isEmpty())
        return;
    QDir().mkpath(Folder);
    const QDir dir(Folder);
    if (!dir.exists())
        return;
    // A crash in a plug-in's script (a command, a signal handler, "ready") named its folder:
    // this start asks about it once, whatever the answer.
    const QString culprit = CrashCulpritFile(LogsFolder());
    QFile marked(culprit);
    if (!LogsFolder().isEmpty() && marked.open(QIODevice::ReadOnly)) {
        CrashedFolder() = NoSlash(QString::fromUtf8(marked.read(8192)));
        marked.close();
        QFile::remove(culprit);
    }
    // Folders load in name order. The slash is added because LoadPlugin appends file names
    // directly to Folder.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        LoadPlugin(dir.filePath(name) + QLatin1Char('/'), false, false);
    // The crash question belongs to this scan alone; a plug-in loaded later in the session must
    // not be matched against the old folder.
    CrashedFolder().clear();
}

bool LoadPlugin(const QString& Folder, bool ForceEnable, bool IsAppReady) {
    const QString ini = Folder + QStringLiteral("plugin.ini");
    if (!QFileInfo(ini).isFile())
        return false;
    TPluginInfo read;
    bool enabled = false;
    bool loading = false;
    QString lang;
    QString entry;
    try {
        const TMemDataFile manifest(ini);
        if (!manifest.SectionExists(PluginManifestSection))
            return false;
        read.Name = manifest.ReadString(PluginManifestSection, QStringLiteral("name"));
        read.Version = manifest.ReadString(PluginManifestSection, QStringLiteral("version"));
        read.Author = manifest.ReadString(PluginManifestSection, QStringLiteral("author"),
                                          QStringLiteral("Unknown"));
        read.About =
            UnescapeAbout(manifest.ReadString(PluginManifestSection, QStringLiteral("about")));
        // Only the integer 1 enables. A manifest without the key reads as 0, so such a plug-in is
        // listed but does not run until it is enabled.
        enabled = manifest.ReadInteger(PluginManifestSection, QStringLiteral("enabled"), 0) == 1;
        lang = manifest.ReadString(PluginManifestSection, QStringLiteral("lang"),
                                   QStringLiteral("fs"));
        entry = manifest.ReadString(PluginManifestSection, QStringLiteral("entry"),
                                    QStringLiteral("init.js"));
        loading = manifest.ReadInteger(PluginManifestSection, QStringLiteral("loading"), 0) == 1;
    } catch (const EProgramError&) {
        return false;
    }
    const QString suffix = QFileInfo(entry).suffix();
    // "init.js" gives ".JS", so the later comparisons need no regard for letter case.
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();

    if (ForceEnable && !enabled) {
        WriteManifestKey(ini, QStringLiteral("enabled"), QStringLiteral("1"));
        enabled = true;
    }
    // A crash after loading is asked about only if the plug-in is enabled, whereas a leftover
    // "loading" = 1 raises the question even for a disabled one.
    const bool crashed =
        enabled && !CrashedFolder().isEmpty() && NoSlash(Folder) == CrashedFolder();
    if (loading || crashed) {
        const QString text =
            (loading ? QStringLiteral("Plugin %1 crashed during initialization on previous "
                                      "application launch.\r\nWould you like to disable it?")
                     : QStringLiteral("Plugin %1 crashed the program on previous application "
                                      "launch.\r\nWould you like to disable it?"))
                .arg(read.Name);
        // Only Yes disables. No and Cancel both go on, and an enabled plug-in is then run again.
        if (AskUser(QStringLiteral("Corvel PHP"), text, QMessageBox::Warning,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes) {
            WriteManifestKey(ini, QStringLiteral("enabled"), QStringLiteral("0"));
            // Without this reset the leftover 1 would bring the same question back at the next
            // start.
            WriteManifestKey(ini, QStringLiteral("loading"), QStringLiteral("0"));
            enabled = false;
        }
    }
    if (read.Name.isEmpty() || !QFileInfo::exists(Folder + entry) || lang != QLatin1String("fs"))
        return false;

    // The name is the key of an entry: loading a name already listed refreshes its entry in place
    // instead of adding a second row.
    int index = FindPluginInfo(read.Name);
    if (index < 0) {
        PluginInfos().push_back({});
        index = int(PluginInfos().size()) - 1;
    }
    TPluginInfo& info = PluginInfos()[size_t(index)];
    info.Name = read.Name;
    info.Version = read.Version;
    info.Author = read.Author;
    info.About = read.About;
    info.Ini = ini;
    info.Enabled = enabled;
    info.HasOptions = QFileInfo::exists(Folder + QStringLiteral("properties.ini"));
    // The entry is filled in before this return, so a disabled plug-in still appears in the list.
    if (!enabled)
        return false;

    if (ext != QLatin1String(".JS")) {
        // Only JavaScript plug-ins run in this version: the others stay listed, disabled, and
        // the manifest is left as it is for a version that runs them.
        info.Enabled = false;
        TPluginScript::OutputMessage(
            read.Name,
            QStringLiteral("Plugin \"%1\": Plug-ins written in the %2 dialect cannot run in this "
                           "version; only JavaScript plug-ins (entry file ending in .js) are "
                           "loaded.")
                .arg(read.Name, UnavailableDialect(ext)),
            IsAppReady);
        return false;
    }

    // On disk before the engine exists. If the process dies anywhere up to the reset below, the 1
    // remains and the next start asks.
    WriteManifestKey(ini, QStringLiteral("loading"), QStringLiteral("1"));
    auto* ps = new TPluginScript(Folder, read.Name);
    // Listed before its code runs, so that a script unloading itself from its main program is
    // found by UnloadPlugin, which then sees the running call and postpones the work.
    LoadedList().push_back(ps);
    // The last use of info. The script started below may change the entry list, which would leave
    // this reference dangling.
    info.PS = ps;
    ps->RegisterScriptApi();
    try {
        QFile file(Folder + entry);
        if (!file.open(QIODevice::ReadOnly))
            throw TPrecompileError(
                QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        QByteArray bytes = file.readAll();
        // Drops the three-byte UTF-8 byte order mark, so that the precompiler gets the source from
        // its first real character.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        const QString source =
            PrecompilePluginScript(QString::fromUtf8(bytes), Folder, TLarkwell::BuildNumber());
        // Script errors are reported inside RunMainProgram and its result is not used: a plug-in
        // whose main program failed stays loaded, with whatever it had registered by then.
        ps->RunMainProgram(source, Folder + entry, IsAppReady);
    } catch (const TPrecompileError& e) {
        ps->OutputScriptError(QStringLiteral("Precompiler error: ") + e.Text(), IsAppReady);
    } catch (const std::exception& e) {
        ps->OutputScriptError(QStringLiteral("Precompiler error: ") + QString::fromUtf8(e.what()),
                              IsAppReady);
    }
    // Also reached after a caught exception, so an ordinary script or precompiler error does not
    // count as a crash at the next start.
    WriteManifestKey(ini, QStringLiteral("loading"), QStringLiteral("0"));
    return true;
}

void UnloadPlugin(TPluginScript* PS, bool Disable, bool Uninstall, bool DeleteFolder) {
    // Only the pointer's value is compared, so one whose object is already gone is ignored without
    // being dereferenced.
    if (!PS || std::find(LoadedList().begin(), LoadedList().end(), PS) == LoadedList().end())
        return;
    if (PS->InCall()) {
        // The plug-in's own script (or one it called) is running: freeing its engine now would
        // pull the ground from under that call.
        PS->UnloadPending = true;
        // The guarded pointer turns null if the script is freed before the timer fires. If a call
        // is still running by then, the same branch postpones the unloading once more.
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [ps = QPointer<TPluginScript>(PS), Disable, Uninstall, DeleteFolder] {
                               if (ps)
                                   UnloadPlugin(ps, Disable, Uninstall, DeleteFolder);
                           });
        return;
    }
    // CallValue refuses every call while this flag is set, so it has to be cleared before the
    // closing signals are fired.
    PS->UnloadPending = false;
    if (Disable)
        FireSimpleSignal(QStringLiteral("disabled"), PS);
    if (Uninstall)
        FireSimpleSignal(QStringLiteral("uninstalled"), PS);
    FireSimpleSignal(QStringLiteral("exit"), PS);
    if (PS->InCall()) {
        // A handler of those signals unloaded it meanwhile: that unloading comes later.
        return;
    }
    RemoveSignalEvents(PS);
    // The file and its section are checked first, so that disabling a plug-in whose folder has
    // gone does not write a new manifest.
    if (Disable && QFileInfo(PS->PluginIniFile).isFile()) {
        bool hasSection = false;
        try {
            hasSection = TMemDataFile(PS->PluginIniFile).SectionExists(PluginManifestSection);
        } catch (const EProgramError&) {
        }
        if (hasSection)
            WriteManifestKey(PS->PluginIniFile, QStringLiteral("enabled"), QStringLiteral("0"));
        if (const int i = FindPluginInfo(PS->PluginName); i >= 0)
            PluginInfos()[size_t(i)].Enabled = false;
    }
    // Its commands greyed after a disable, gone otherwise; none calls into it any more.
    ReleasePluginActions(*PS, Disable && !Uninstall);
    // Searched afresh, because the signal handlers ran script code since the first search and the
    // list may have changed.
    LoadedList().erase(std::find(LoadedList().begin(), LoadedList().end(), PS));
    if (Uninstall)
        if (const int i = FindPluginInfoByScript(PS); i >= 0)
            RemovePluginInfo(PluginInfos()[size_t(i)], DeleteFolder);
    // After an uninstall the entry is already gone and nothing is found; otherwise the entry stays
    // and must not keep a pointer to the deleted script.
    if (const int i = FindPluginInfoByScript(PS); i >= 0)
        PluginInfos()[size_t(i)].PS = nullptr;
    delete PS;
}

int FindPluginInfo(const QString& Name) {
    for (size_t i = 0; i < PluginInfos().size(); ++i)
        if (PluginInfos()[i].Name == Name)
            return int(i);
    return -1;
}

// Null would match the first entry that has no script loaded, so pass a real script.
int FindPluginInfoByScript(const TPluginScript* PS) {
    for (size_t i = 0; i < PluginInfos().size(); ++i)
        if (PluginInfos()[i].PS == PS)
            return int(i);
    return -1;
}

void RemovePluginInfo(const TPluginInfo& Info, bool DeleteFolder) {
    // Info may be one of the entries about to go.
    const TPluginInfo info = Info;
    // The commands it left greyed when it was disabled go with it.
    RemovePluginActions(info.Name);
    auto& infos = PluginInfos();
    infos.erase(std::remove_if(infos.begin(), infos.end(),
                               [&info](const TPluginInfo& i) { return i.Name == info.Name; }),
                infos.end());
    // The folder is taken from the manifest's path: ".../demo/plugin.ini" deletes the whole of
    // ".../demo".
    if (DeleteFolder && !info.Ini.isEmpty())
        DeleteFolderTree(QFileInfo(info.Ini).absolutePath());
}

void UnloadAllPlugins() {
    std::vector<TPluginScript*> loaded;
    // The shared list is emptied before the first delete, so anything that looks at it during the
    // destructors sees no half-freed script. It also makes a second call harmless, which happens
    // when the window closes and is then destroyed.
    loaded.swap(LoadedList());
    for (TPluginScript* ps : loaded) {
        RemoveSignalEvents(ps);
        delete ps;
    }
    PluginInfos().clear();
}

void InstallPluginLoader(TLarkwell& Window, const QStringList& Arguments) {
    // Must come before the loading: messages written while this is false mark the Output panel to
    // be shown after start-up.
    SetPluginsAppReady(false);
    new TStartupEnd(Window);
    LoadAllPlugins(Arguments);
    // The handler already installed is kept and runs first, while the plug-ins are still loaded.
    const auto closing = Window.OnClosing;
    Window.OnClosing = [closing] {
        if (closing)
            closing();
        UnloadAllPlugins();
    };
    // A window freed without closing (tests) frees the plug-ins too.
    QObject::connect(&Window, &QObject::destroyed, [] { UnloadAllPlugins(); });
}
