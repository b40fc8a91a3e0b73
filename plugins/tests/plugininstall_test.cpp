// Installing and updating plug-ins from zip archives the tests build with Python's zipfile: the
// folder names, the question before a new plug-in, hostile archives refused with nothing
// written anywhere, "already installed", updates keeping the user's values and falling back to
// the old version when the new one does not load or refuses, the "installed" refusal, and the
// silent pending installations; with the bytes on disk checked each time.
#include "commands/dataactions.h"
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "platform/qmlistview.h"
#include "plugins/plugininstall.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "tests/support/foldersnapshot.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString Section = QStringLiteral("Quillmere Larkwell Plugin");

void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One entry of an archive: a name, its bytes and, when not 0, a Unix file mode (a link's bytes
// are its target).
struct TEntry {
    QString Name;
    QByteArray Bytes;
    int Mode = 0;
};

// Python's zipfile writing archives, one JSON line each (the archive's name and its entries,
// names exactly as given), answering "ok" for each: one interpreter for all the archives of a
// test.
class TZipMaker {
public:
    ~TZipMaker() {
        if (FPython.state() != QProcess::NotRunning) {
            FPython.closeWriteChannel();
            FPython.waitForFinished(30000);
        }
    }
    void Make(const QString& Archive, const std::vector<TEntry>& Entries) {
        if (FPython.state() == QProcess::NotRunning) {
            const QString script =
                QStringLiteral("import base64, json, sys, zipfile\n"
                               "for line in sys.stdin:\n"
                               "    spec = json.loads(line)\n"
                               "    with zipfile.ZipFile(spec['archive'], 'w') as z:\n"
                               "        for e in spec['entries']:\n"
                               "            info = zipfile.ZipInfo(e['name'])\n"
                               "            info.compress_type = zipfile.ZIP_DEFLATED\n"
                               "            if e['mode']:\n"
                               "                info.create_system = 3\n"
                               "                info.external_attr = e['mode'] << 16\n"
                               "            z.writestr(info, base64.b64decode(e['data']))\n"
                               "    print('ok', flush=True)\n");
            FPython.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
            ASSERT_TRUE(FPython.waitForStarted());
        }
        QJsonArray entries;
        for (const TEntry& e : Entries)
            entries.append(QJsonObject{{"name", e.Name},
                                       {"data", QString::fromLatin1(e.Bytes.toBase64())},
                                       {"mode", e.Mode}});
        QDir().mkpath(QFileInfo(Archive).absolutePath());
        FPython.write(QJsonDocument(QJsonObject{{"archive", Archive}, {"entries", entries}})
                          .toJson(QJsonDocument::Compact) +
                      '\n');
        while (!FPython.canReadLine())
            ASSERT_TRUE(FPython.waitForReadyRead(60000))
                << FPython.readAllStandardError().toStdString();
        ASSERT_EQ(FPython.readLine(), "ok\n");
    }

private:
    QProcess FPython;
};

// A plug-in's manifest.
QByteArray Manifest(const QString& Name, const QString& Version, const QString& Extra = {}) {
    QString text = QStringLiteral("[Quillmere Larkwell Plugin]\nname=%1\n").arg(Name);
    if (!Version.isEmpty())
        text += QStringLiteral("version=%1\n").arg(Version);
    text += QStringLiteral("author=Ann Example\n") + Extra;
    return text.toUtf8();
}

// An entry script with one command ("Hello", without a category) writing a row for its main
// program and for each signal it hears: "<Tag> main", "<Tag> installed", ... ; "installed"
// returns Refusal (a JS expression).
QByteArray Script(const QString& Tag, const QString& Refusal = QStringLiteral("''")) {
    QString s;
    for (const char* signal : {"installed", "ready", "uninstalled", "exit", "enabled"})
        s += QStringLiteral("function On_%1() { Script.Message('%2 %1');%3 }\n"
                            "Script.ConnectSignal('%1', 'On_%1');\n")
                 .arg(QLatin1String(signal), Tag,
                      QLatin1String(signal) == QLatin1String("installed")
                          ? QStringLiteral(" return %1;").arg(Refusal)
                          : QString());
    s += QStringLiteral("function Hello() {}\n"
                        "Script.RegisterAction('', 'Hello', '', 'Hello');\n"
                        "Script.Message('%1 main');\n")
             .arg(Tag);
    return s.toUtf8();
}

// The usual plug-in archive: manifest, entry script and whatever else is given.
std::vector<TEntry> PluginEntries(const QString& Name, const QString& Version,
                                  const std::vector<TEntry>& More = {},
                                  const QString& Refusal = QStringLiteral("''")) {
    std::vector<TEntry> entries = {
        {QStringLiteral("plugin.ini"), Manifest(Name, Version)},
        {QStringLiteral("init.js"), Script(Name + QLatin1Char(' ') + Version, Refusal)},
    };
    entries.insert(entries.end(), More.begin(), More.end());
    return entries;
}

struct TQuestion {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
};

class PluginInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            FSavedEnv[var] = qgetenv(var);
            qputenv(var, (FHome.path() + "/user/" + var).toUtf8());
        }
        PortableMode = false;
        InitAppFolders();
        ASSERT_TRUE(PluginsFolder().startsWith(FHome.path()));
        Plugins = PluginsFolder();
        QDir().mkpath(Plugins);
        Downloads = FHome.path() + QStringLiteral("/downloads/");
        FPanel = std::make_unique<TpnOutput>();
        FCommands = std::make_unique<TDataActions>();
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text,
                                   QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) {
            Questions.push_back({Caption, Text, Icon, Buttons});
            if (Buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            return Answers.isEmpty() ? QMessageBox::Yes : Answers.takeFirst();
        };
        SetPluginsAppReady(true);
    }
    void TearDown() override {
        UnloadAllPlugins();
        FCommands.reset();
        UserPrompts() = TUserPrompts();
        for (const auto& [var, value] : FSavedEnv)
            if (value.isNull())
                qunsetenv(var.c_str());
            else
                qputenv(var.c_str(), value);
        // The folders stay pointed into the temporary home (set again by the next SetUp): setting
        // them up from the restored variables would make folders in the real one.
    }

    void MakeZip(const QString& Archive, const std::vector<TEntry>& Entries) {
        FZips.Make(Archive, Entries);
    }
    // An archive in the downloads folder.
    QString Zip(const QString& FileName, const std::vector<TEntry>& Entries) {
        const QString archive = Downloads + FileName;
        MakeZip(archive, Entries);
        return archive;
    }
    // Installs an archive of the plug-in in the plugins folder the usual way (agreeing).
    void Installed(const QString& FileName, const std::vector<TEntry>& Entries) {
        ASSERT_TRUE(InstallPluginFromZip(Zip(FileName, Entries), true));
        FPanel->lvOutput()->clear();
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < FPanel->lvOutput()->topLevelItemCount(); ++i)
            rows << FPanel->lvOutput()->topLevelItem(i)->text(0);
        return rows;
    }
    QStringList Texts() const {
        QStringList texts;
        for (const TQuestion& q : Questions)
            texts << q.Text;
        return texts;
    }
    // The plug-ins' commands in the command table.
    QStringList PluginCommands() const {
        QStringList names;
        for (const QAction* a : FCommands->AllActions())
            if (a->objectName().startsWith(QLatin1String("ActPlugin")))
                names << a->objectName();
        return names;
    }
    static const TPluginInfo* Info(const QString& Name) {
        const int i = FindPluginInfo(Name);
        return i < 0 ? nullptr : &PluginInfos()[size_t(i)];
    }
    static QString ManifestKey(const QString& Folder, const QString& Key) {
        return TMemDataFile(Folder + QStringLiteral("/plugin.ini")).ReadString(Section, Key);
    }
    // The plugins folder's own entries, hidden ones included.
    QStringList PluginFolders() const {
        return QDir(Plugins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                       QDir::Name);
    }

    QTemporaryDir FHome;
    std::map<std::string, QByteArray> FSavedEnv;
    std::unique_ptr<TpnOutput> FPanel;
    std::unique_ptr<TDataActions> FCommands;
    QString Plugins;
    QString Downloads;
    std::vector<TQuestion> Questions;
    QList<QMessageBox::StandardButton> Answers;
    TZipMaker FZips;
};

// ---- new plug-ins ------------------------------------------------------------------------------

// Foo.ZIP goes into Foo, the next into Foo1, then Foo2; each asks first with the name, version
// and author, and runs with "installed" and then "ready".
TEST_F(PluginInstall, ANewPluginIsInstalledAfterTheQuestionIntoAFreeFolder) {
    const QStringList names = {QStringLiteral("Alpha"), QStringLiteral("Beta"),
                               QStringLiteral("Gamma")};
    const QStringList folders = {QStringLiteral("Foo"), QStringLiteral("Foo1"),
                                 QStringLiteral("Foo2")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        Questions.clear();
        FPanel->lvOutput()->clear();
        const QByteArray data("data\0\xff bytes", 12);
        const QString zip = Zip(
            QStringLiteral("Foo.ZIP"),
            PluginEntries(names[i], QStringLiteral("1.2"),
                          {{QStringLiteral("img/"), {}}, {QStringLiteral("img/icon.bin"), data}}));
        ASSERT_TRUE(InstallPluginFromZip(zip, false));
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0].Caption, AppTitle);
        EXPECT_EQ(Questions[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(Questions[0].Text,
                  QStringLiteral("Do you want to install plugin \"%1\"?\r\n\r\nVersion: 1.2\r\n"
                                 "Author: Ann Example")
                      .arg(names[i]));
        const QString folder = Plugins + folders[i];
        EXPECT_EQ(ReadBytes(folder + "/img/icon.bin"), data);
        EXPECT_EQ(ReadBytes(folder + "/init.js"),
                  Script(names[i] + QStringLiteral(" 1.2"), QStringLiteral("''")));
        // Loading enabled it on disk.
        EXPECT_EQ(ManifestKey(folder, QStringLiteral("enabled")), QStringLiteral("1"));
        ASSERT_NE(Info(names[i]), nullptr);
        EXPECT_TRUE(Info(names[i])->Enabled);
        EXPECT_NE(Info(names[i])->PS, nullptr);
        EXPECT_EQ(QFileInfo(Info(names[i])->Ini).absolutePath(), folder);
        const QString tag = names[i] + QStringLiteral(" 1.2 ");
        EXPECT_EQ(Rows(), QStringList({tag + "main", tag + "installed", tag + "ready"}));
        EXPECT_EQ(PluginCommands().size(), i + 1);
    }
    EXPECT_EQ(PluginFolders(), folders);
    // The files get the permissions of any new file of the process, not the owner's only (the
    // settings' rule).
    WriteFile(FHome.filePath("fresh.txt"), "x");
    EXPECT_EQ(QFileInfo(Plugins + "Foo/init.js").permissions(),
              QFileInfo(FHome.filePath("fresh.txt")).permissions());
}

TEST_F(PluginInstall, ANoToTheQuestionLeavesNoTrace) {
    const QString zip =
        Zip(QStringLiteral("demo.zip"), PluginEntries(QStringLiteral("Demo"), QString()));
    const auto before = FolderSnapshot(FHome.path() + "/user");
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        Questions.clear();
        Answers = {answer};
        EXPECT_FALSE(InstallPluginFromZip(zip, false));
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_TRUE(Questions[0].Text.contains(QStringLiteral("Version: not given\r\nAuthor: Ann "
                                                              "Example")));
        EXPECT_EQ(FolderSnapshot(FHome.path() + "/user"), before);
        EXPECT_EQ(Info(QStringLiteral("Demo")), nullptr);
        EXPECT_TRUE(Rows().isEmpty()); // its script never ran
    }
}

// Archives that are no plug-in, or hostile ones: the message, and nothing left anywhere (the
// whole temporary home is compared, the plugins folder's surroundings with it).
TEST_F(PluginInstall, InvalidAndHostileArchivesLeaveNothing) {
    const QString absolute = FHome.path() + QStringLiteral("/absolute-entry.js");
    const QString invalid = QStringLiteral("File bad.zip does not contain valid plugin.");
    const QString error = QStringLiteral("Error while trying to install plugin.");
    const struct {
        const char* What;
        std::vector<TEntry> Entries;
        QString Message; // the start of the one message shown
    } cases[] = {
        {"manifest in a sub-folder",
         {{"Demo/plugin.ini", Manifest("Demo", "1.0")}, {"Demo/init.js", Script("Demo")}},
         invalid},
        {"no entry script", {{"plugin.ini", Manifest("Demo", "1.0")}}, invalid},
        {"a dialect that does not run here",
         {{"plugin.ini", Manifest("Demo", "1.0", "entry=init.pas\n")}, {"init.pas", "begin end."}},
         invalid},
        {"manifest without its section",
         {{"plugin.ini", "[Other]\nname=Demo\n"}, {"init.js", Script("Demo")}},
         invalid},
        {"parent step", PluginEntries("Demo", "1.0", {{"../x.js", "escaped"}}), error},
        {"parent step inside", PluginEntries("Demo", "1.0", {{"a/../../../x.js", "escaped"}}),
         error},
        {"absolute name", PluginEntries("Demo", "1.0", {{absolute, "escaped"}}), error},
        {"symbolic link", PluginEntries("Demo", "1.0", {{"link", "/etc/passwd", S_IFLNK | 0777}}),
         error},
        {"link to the parent", PluginEntries("Demo", "1.0", {{"up", "..", S_IFLNK | 0777}}), error},
    };
    WriteFile(Plugins + "Other/keep.txt", "someone else's");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Questions.clear();
        const QString zip = Zip(QStringLiteral("bad.zip"), c.Entries);
        const auto before = FolderSnapshot(FHome.path() + "/user");
        EXPECT_FALSE(InstallPluginFromZip(zip, false));
        // One message; a manifest with a name was asked about first.
        ASSERT_FALSE(Questions.empty());
        EXPECT_LE(Questions.size(), 2u) << Texts().join('|').toStdString();
        EXPECT_TRUE(Questions.back().Text.startsWith(c.Message))
            << Questions.back().Text.toStdString();
        EXPECT_EQ(Questions.back().Buttons, QMessageBox::Ok);
        EXPECT_EQ(Questions.back().Caption, AppTitle);
        EXPECT_EQ(FolderSnapshot(FHome.path() + "/user"), before);
        EXPECT_FALSE(QFileInfo::exists(absolute));
        EXPECT_FALSE(QFileInfo::exists(Plugins + "x.js"));
        EXPECT_EQ(Info(QStringLiteral("Demo")), nullptr);
        EXPECT_TRUE(LoadedPlugins().empty());
    }
    // Not an archive at all.
    Questions.clear();
    WriteFile(Downloads + "bad.zip", "PK\x03\x04 not really");
    EXPECT_FALSE(InstallPluginFromZip(Downloads + "bad.zip", false));
    EXPECT_EQ(Texts().value(0).left(error.size()), error);
    EXPECT_EQ(PluginFolders(), QStringList({QStringLiteral("Other")}));
    // A damaged entry shows only while unpacking, after the question, once the folder was made:
    // it goes again.
    Questions.clear();
    QByteArray damaged = ReadBytes(
        Zip(QStringLiteral("bad.zip"), PluginEntries("Demo", "1.0", {{"data.bin", "checked"}})));
    const qsizetype last = damaged.lastIndexOf("PK\x01\x02");
    ASSERT_EQ(damaged.mid(last + 46, 8), "data.bin");
    damaged[last + 16] = char(damaged[last + 16] ^ 0x5A); // its checksum
    WriteFile(Downloads + "bad.zip", damaged);
    EXPECT_FALSE(InstallPluginFromZip(Downloads + "bad.zip", false));
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_TRUE(Texts().value(0).startsWith(QStringLiteral("Do you want to install plugin")));
    EXPECT_EQ(Texts().value(1).left(error.size()), error);
    EXPECT_TRUE(Texts().value(1).contains(QStringLiteral("CRC"))) << Texts().value(1).toStdString();
    EXPECT_EQ(PluginFolders(), QStringList({QStringLiteral("Other")}));
    // Silent: the same, without a word.
    Questions.clear();
    EXPECT_FALSE(InstallPluginFromZip(
        Zip(QStringLiteral("bad.zip"), PluginEntries("Demo", "1.0", {{"../x.js", "escaped"}})),
        true));
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(PluginFolders(), QStringList({QStringLiteral("Other")}));
}

// A plug-in that answers "installed" with a text refuses: unloaded, its command gone, its folder
// gone, the text shown.
TEST_F(PluginInstall, TheInstalledRefusalLeavesNoTrace) {
    const QString zip =
        Zip(QStringLiteral("shy.zip"),
            PluginEntries(QStringLiteral("Shy"), QStringLiteral("1.0"),
                          {{QStringLiteral("data.txt"), "x"}}, QStringLiteral("'Not on Mondays'")));
    EXPECT_FALSE(InstallPluginFromZip(zip, false));
    EXPECT_TRUE(PluginCommands().isEmpty()) << PluginCommands().join(u' ').toStdString();
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_EQ(Texts()[1], QStringLiteral("Plugin refused to install.\r\n\r\nNot on Mondays"));
    EXPECT_EQ(Questions.back().Icon, QMessageBox::Warning);
    EXPECT_EQ(Info(QStringLiteral("Shy")), nullptr);
    EXPECT_TRUE(LoadedPlugins().empty());
    EXPECT_TRUE(PluginFolders().isEmpty());
    // It heard "uninstalled" and "exit" on its way out, and never "ready".
    EXPECT_EQ(Rows(), QStringList({"Shy 1.0 main", "Shy 1.0 installed", "Shy 1.0 uninstalled",
                                   "Shy 1.0 exit"}));
}

// ---- installed already, and updates --------------------------------------------------------

TEST_F(PluginInstall, TheSameOrALowerVersionIsAlreadyInstalled) {
    Installed(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "1.10"));
    const auto before = FolderSnapshot(Plugins);
    for (const char* version : {"1.10", "1.9", "1.010", ""}) {
        SCOPED_TRACE(version);
        Questions.clear();
        EXPECT_FALSE(InstallPluginFromZip(
            Zip(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), version)),
            false));
        EXPECT_EQ(Texts(), QStringList({QStringLiteral(
                               "Installation failed: plugin \"Tool\" is already installed.")}));
        EXPECT_EQ(FolderSnapshot(Plugins), before);
        ASSERT_NE(Info(QStringLiteral("Tool")), nullptr);
        EXPECT_EQ(Info(QStringLiteral("Tool"))->Version, QStringLiteral("1.10"));
        EXPECT_NE(Info(QStringLiteral("Tool"))->PS, nullptr);
        EXPECT_TRUE(Rows().isEmpty()); // the installed one heard nothing
    }
}

// "1.9" to "1.10": the question, the old version uninstalled, the new files over the old
// ones, files only the old one had kept, the user's [Values] kept and new keys at their
// defaults; nothing left beside the folder.
TEST_F(PluginInstall, AnOlderVersionIsUpdatedKeepingTheUsersValues) {
    Installed(QStringLiteral("Tool.zip"),
              PluginEntries(QStringLiteral("Tool"), QStringLiteral("1.9"),
                            {{QStringLiteral("properties.ini"),
                              "[Values]\ncolor=red\nsize=10\n[Types]\ncolor=string\n"},
                             {QStringLiteral("lib/old.js"), "old helper"},
                             {QStringLiteral("lib/shared.js"), "v1 shared"}}));
    // The user's own choices, and a file the plug-in wrote for itself.
    TMemDataFile props(Plugins + QStringLiteral("Tool/properties.ini"));
    props.WriteString(QStringLiteral("Values"), QStringLiteral("color"), QStringLiteral("blue"));
    props.UpdateFile();
    WriteFile(Plugins + "Tool/cache/state.json", "{\"n\":1}");

    const QString zip =
        Zip(QStringLiteral("Tool-1.10.zip"),
            PluginEntries(QStringLiteral("Tool"), QStringLiteral("1.10"),
                          {{QStringLiteral("properties.ini"),
                            "[Values]\ncolor=green\nsize=12\nshape=round\n[Types]\ncolor=string\n"},
                           {QStringLiteral("lib/shared.js"), "v2 shared"},
                           {QStringLiteral("lib/new.js"), "new helper"}}));
    ASSERT_TRUE(InstallPluginFromZip(zip, false));
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text,
              QStringLiteral(
                  "Plugin \"Tool\" has older version installed.\n\rWould you like to update it?"));
    EXPECT_EQ(Questions[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(Questions[0].Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    const QString folder = Plugins + QStringLiteral("Tool");
    EXPECT_EQ(PluginFolders(), QStringList({QStringLiteral("Tool")}));
    EXPECT_EQ(ReadBytes(folder + "/lib/shared.js"), "v2 shared");
    EXPECT_EQ(ReadBytes(folder + "/lib/new.js"), "new helper");
    EXPECT_EQ(ReadBytes(folder + "/lib/old.js"), "old helper");
    EXPECT_EQ(ReadBytes(folder + "/cache/state.json"), "{\"n\":1}");
    EXPECT_EQ(ReadBytes(folder + "/init.js"), Script(QStringLiteral("Tool 1.10")));
    const TMemDataFile merged(folder + QStringLiteral("/properties.ini"));
    EXPECT_EQ(merged.ReadString("Values", "color"), QStringLiteral("blue"));
    EXPECT_EQ(merged.ReadString("Values", "size"), QStringLiteral("10"));
    EXPECT_EQ(merged.ReadString("Values", "shape"), QStringLiteral("round"));

    ASSERT_NE(Info(QStringLiteral("Tool")), nullptr);
    EXPECT_EQ(Info(QStringLiteral("Tool"))->Version, QStringLiteral("1.10"));
    EXPECT_EQ(PluginInfos().size(), 1u);
    EXPECT_EQ(LoadedPlugins().size(), 1u);
    EXPECT_EQ(Rows(), QStringList({"Tool 1.9 uninstalled", "Tool 1.9 exit", "Tool 1.10 main",
                                   "Tool 1.10 installed", "Tool 1.10 ready"}));
    // One command, the new version's.
    EXPECT_EQ(PluginCommands(), QStringList({QStringLiteral("ActPluginTool____Hello")}));
}

// Links the old folder had are copied as links, whether or not they lead anywhere, and nothing
// is written where they lead.
TEST_F(PluginInstall, AnUpdateKeepsTheOldFoldersLinksAsLinks) {
    Installed(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "1.0"));
    const QString outside = FHome.filePath("outside");
    WriteFile(outside + "/shared/data.txt", "shared");
    ASSERT_TRUE(QFile::link(outside + "/shared", Plugins + "Tool/shared"));
    ASSERT_TRUE(QFile::link(outside + "/ghost/gone.txt", Plugins + "Tool/gone"));
    const auto before = FolderSnapshot(outside);
    ASSERT_TRUE(InstallPluginFromZip(
        Zip(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "2.0")), true));
    EXPECT_EQ(QFileInfo(Plugins + "Tool/shared").symLinkTarget(), outside + "/shared");
    EXPECT_EQ(QFileInfo(Plugins + "Tool/gone").symLinkTarget(), outside + "/ghost/gone.txt");
    EXPECT_EQ(ManifestKey(Plugins + "Tool", QStringLiteral("version")), QStringLiteral("2.0"));
    EXPECT_EQ(FolderSnapshot(outside), before);
    EXPECT_FALSE(QFileInfo::exists(outside + "/ghost"));
}

// Without a Yes nothing changes: the old version keeps running and its folder stays.
TEST_F(PluginInstall, AnUpdateNotAgreedToChangesNothing) {
    Installed(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "1.0"));
    const auto before = FolderSnapshot(Plugins);
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        Answers = {answer};
        EXPECT_FALSE(InstallPluginFromZip(
            Zip(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "2.0")), false));
        EXPECT_EQ(FolderSnapshot(Plugins), before);
        EXPECT_EQ(Info(QStringLiteral("Tool"))->Version, QStringLiteral("1.0"));
        EXPECT_NE(Info(QStringLiteral("Tool"))->PS, nullptr);
        EXPECT_TRUE(Rows().isEmpty());
    }
}

// A disabled plug-in is updated without being loaded or hearing anything, then runs enabled.
TEST_F(PluginInstall, ADisabledPluginIsUpdatedAndEnabled) {
    Installed(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "1.0"));
    UnloadPlugin(Info(QStringLiteral("Tool"))->PS, true, false, false);
    ASSERT_EQ(ManifestKey(Plugins + "Tool", QStringLiteral("enabled")), QStringLiteral("0"));
    FPanel->lvOutput()->clear();
    // Silent: no question and no "ready".
    ASSERT_TRUE(InstallPluginFromZip(
        Zip(QStringLiteral("Tool.zip"), PluginEntries(QStringLiteral("Tool"), "2.0")), true));
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Rows(), QStringList({"Tool 2.0 main", "Tool 2.0 installed"}));
    EXPECT_EQ(ManifestKey(Plugins + "Tool", QStringLiteral("enabled")), QStringLiteral("1"));
    EXPECT_EQ(ManifestKey(Plugins + "Tool", QStringLiteral("version")), QStringLiteral("2.0"));
    EXPECT_TRUE(Info(QStringLiteral("Tool"))->Enabled);
    EXPECT_EQ(PluginFolders(), QStringList({QStringLiteral("Tool")}));
}

// The new version does not load (its entry script is missing, or it is written in a dialect
// that does not run here) or refuses: the old installation stays byte for byte, loads again
// when it was enabled and is listed again, disabled, when it was not.
TEST_F(PluginInstall, AnUpdateThatFailsKeepsTheOldVersion) {
    const struct {
        const char* What;
        std::vector<TEntry> Entries;
        bool WasEnabled;
        QString Message;
    } cases[] = {
        {"no entry script",
         {{"plugin.ini", Manifest("Tool", "2.0", "entry=main.js\n")}, {"other.js", "x"}},
         true,
         QStringLiteral("File Tool.zip does not contain valid plugin.")},
        {"another dialect",
         {{"plugin.ini", Manifest("Tool", "2.0", "entry=init.pas\n")}, {"init.pas", "begin end."}},
         true,
         QStringLiteral("File Tool.zip does not contain valid plugin.")},
        {"disabled before",
         {{"plugin.ini", Manifest("Tool", "2.0", "entry=main.js\n")}, {"other.js", "x"}},
         false,
         QStringLiteral("File Tool.zip does not contain valid plugin.")},
        {"the options cannot be merged",
         PluginEntries("Tool", "2.0", {{"properties.ini/", {}}, {"properties.ini/x", "x"}}), true,
         QStringLiteral("Error while trying to install plugin.")},
        {"refused", PluginEntries("Tool", "2.0", {}, QStringLiteral("'Needs a newer program'")),
         true, QStringLiteral("Plugin refused to install.\r\n\r\nNeeds a newer program")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UnloadAllPlugins();
        QDir(Plugins).removeRecursively();
        Installed(QStringLiteral("Tool.zip"),
                  PluginEntries("Tool", "1.0", {{"properties.ini", "[Values]\nmine=1\n"}}));
        if (!c.WasEnabled) {
            UnloadPlugin(Info(QStringLiteral("Tool"))->PS, true, false, false);
        }
        WriteFile(Plugins + "Tool/notes.txt", "the user's");
        FPanel->lvOutput()->clear();
        Questions.clear();
        const auto before = FolderSnapshot(Plugins);

        EXPECT_FALSE(InstallPluginFromZip(Zip(QStringLiteral("Tool.zip"), c.Entries), false));
        EXPECT_TRUE(Texts().value(1).startsWith(c.Message)) << Texts().join('|').toStdString();
        EXPECT_EQ(FolderSnapshot(Plugins), before);
        ASSERT_NE(Info(QStringLiteral("Tool")), nullptr);
        EXPECT_EQ(Info(QStringLiteral("Tool"))->Version, QStringLiteral("1.0"));
        EXPECT_EQ(Info(QStringLiteral("Tool"))->Enabled, c.WasEnabled);
        EXPECT_EQ(Info(QStringLiteral("Tool"))->PS != nullptr, c.WasEnabled);
        EXPECT_EQ(QFileInfo(Info(QStringLiteral("Tool"))->Ini).absolutePath(), Plugins + "Tool");
        EXPECT_EQ(PluginInfos().size(), 1u);
        if (c.WasEnabled) {
            // Running again with its command, and told the program is ready.
            EXPECT_EQ(PluginCommands(), QStringList({QStringLiteral("ActPluginTool____Hello")}));
            EXPECT_EQ(Rows().mid(Rows().size() - 2), QStringList({"Tool 1.0 main", "Tool 1.0 "
                                                                                   "ready"}))
                << Rows().join('|').toStdString();
        }
    }
}

// ---- pending archives at start-up --------------------------------------------------------------

TEST_F(PluginInstall, PendingArchivesAreInstalledSilentlyAndDeleted) {
    EXPECT_FALSE(InstallPendingPlugins()); // no folder
    QDir().mkpath(PluginsToInstallFolder());
    EXPECT_FALSE(InstallPendingPlugins()); // an empty one
    Installed(QStringLiteral("Old.zip"), PluginEntries(QStringLiteral("Old"), "1.0"));

    const QString pending = PluginsToInstallFolder();
    MakeZip(pending + "one.zip", PluginEntries(QStringLiteral("One"), "1.0"));
    MakeZip(pending + "Two.ZIP", PluginEntries(QStringLiteral("Two"), "1.0"));
    MakeZip(pending + "old.zip", PluginEntries(QStringLiteral("Old"), "1.5"));
    MakeZip(pending + "same.zip", PluginEntries(QStringLiteral("One"), "1.0"));
    MakeZip(pending + "bad.zip", PluginEntries(QStringLiteral("Bad"), "1.0", {{"../x", "x"}}));
    MakeZip(pending + "refusing.zip",
            PluginEntries(QStringLiteral("No"), "1.0", {}, QStringLiteral("'no'")));
    WriteFile(pending + "readme.txt", "not an archive");

    EXPECT_TRUE(InstallPendingPlugins());
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(QDir(pending).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("readme.txt")}));
    EXPECT_EQ(PluginFolders(),
              QStringList({QStringLiteral("Old"), QStringLiteral("Two"), QStringLiteral("one")}));
    for (const char* name : {"One", "Two", "Old"}) {
        ASSERT_NE(Info(name), nullptr) << name;
        EXPECT_NE(Info(name)->PS, nullptr) << name;
    }
    EXPECT_EQ(Info(QStringLiteral("Old"))->Version, QStringLiteral("1.5"));
    EXPECT_EQ(Info(QStringLiteral("No")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Plugins + "x"));
    // Silent: nobody was told the program is ready.
    for (const QString& row : Rows())
        EXPECT_FALSE(row.endsWith(QStringLiteral(" ready"))) << row.toStdString();
}

// ---- the pieces --------------------------------------------------------------------------------

TEST_F(PluginInstall, CompareWithInstalledPlugin) {
    WriteFile(Plugins + "Tool/plugin.ini", Manifest("Tool", "1.9"));
    WriteFile(Plugins + "Tool/init.js", "");
    ASSERT_TRUE(LoadPlugin(Plugins + "Tool/", true, true));
    const struct {
        const char* What;
        QByteArray Manifest; // empty: no plugin.ini
        int State;
        QString Name;
    } cases[] = {
        {"no manifest", {}, 0, {}},
        {"no section", "[Other]\nname=Tool\n", 0, {}},
        {"not installed", Manifest("Else", "1.0"), 0, "Else"},
        {"same version", Manifest("Tool", "1.9"), 1, "Tool"},
        {"lower version", Manifest("Tool", "1.8.5"), 1, "Tool"},
        {"no version", Manifest("Tool", ""), 1, "Tool"},
        {"numeric part higher", Manifest("Tool", "1.10"), 2, "Tool"},
        {"one more part", Manifest("Tool", "1.9.1"), 2, "Tool"},
        {"name differs in case", Manifest("tool", "2.0"), 0, "tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        if (!c.Manifest.isEmpty())
            WriteFile(dir.filePath("plugin.ini"), c.Manifest);
        QString existing = QStringLiteral("unchanged");
        QString name;
        EXPECT_EQ(CompareWithInstalledPlugin(dir.path() + u'/', existing, name), c.State);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(existing, c.State ? Plugins + "Tool" : QStringLiteral("unchanged"));
    }
}

TEST(PluginProperties, MergeKeepsTheUsersValues) {
    const struct {
        const char* What;
        QByteArray Old; // empty: no file
        QByteArray New;
        QMap<QString, QString> Expected; // [Values] of the new file; empty: no new file
    } cases[] = {
        {"neither", {}, {}, {}},
        {"only the new one", {}, "[Values]\na=new\n", {{"a", "new"}}},
        {"only the old one", "[Values]\na=old\n[Other]\nc=old\n", {}, {{"a", "old"}}},
        {"both",
         "[Values]\na=old\n=nameless\nempty=\nb=x=y\n[Other]\nc=old\n",
         "[Values]\na=new\nfresh=default\nempty=default\n",
         {{"a", "old"}, {"fresh", "default"}, {"empty", ""}, {"b", "x=y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const QString oldIni = dir.filePath("old/properties.ini");
        const QString newIni = dir.filePath("new/properties.ini");
        QDir().mkpath(dir.filePath("new"));
        if (!c.Old.isEmpty())
            WriteFile(oldIni, c.Old);
        if (!c.New.isEmpty())
            WriteFile(newIni, c.New);
        MergePluginProperties(oldIni, newIni);
        if (c.Expected.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(newIni));
            continue;
        }
        const TMemDataFile merged(newIni);
        QStringList lines;
        merged.ReadSectionValues(QStringLiteral("Values"), lines);
        QMap<QString, QString> values;
        for (const QString& line : lines)
            values[line.section(u'=', 0, 0)] = line.section(u'=', 1);
        EXPECT_EQ(values, c.Expected);
        // Only [Values] is carried over; a copy has everything.
        EXPECT_EQ(merged.SectionExists(QStringLiteral("Other")), c.New.isEmpty());
    }
}

// A value named twice in the old file, in any letter case: the plug-in read the first line's
// value, and the merge carries that one, whatever case the new file writes the name in.
TEST(PluginProperties, AValueNamedTwiceKeepsWhatReadingGave) {
    const struct {
        const char* What;
        QByteArray Old;
        QByteArray New;
    } cases[] = {
        {"same case", "[Values]\ncolour=red\ncolour=blue\n", "[Values]\ncolour=default\n"},
        {"other cases", "[Values]\nColour=red\ncolour=blue\nCOLOUR=green\n",
         "[Values]\ncolour=default\n"},
        {"not in the new file", "[Values]\ncolour=red\nCOLOUR=blue\n", "[Values]\nsize=3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const QString oldIni = dir.filePath("old/properties.ini");
        const QString newIni = dir.filePath("new/properties.ini");
        WriteFile(oldIni, c.Old);
        WriteFile(newIni, c.New);
        const QString read =
            TMemDataFile(oldIni).ReadString(QStringLiteral("Values"), QStringLiteral("colour"));
        ASSERT_EQ(read, QStringLiteral("red"));
        MergePluginProperties(oldIni, newIni);
        EXPECT_EQ(
            TMemDataFile(newIni).ReadString(QStringLiteral("Values"), QStringLiteral("COLOUR")),
            read)
            << ReadBytes(newIni).toStdString();
    }
}

} // namespace
