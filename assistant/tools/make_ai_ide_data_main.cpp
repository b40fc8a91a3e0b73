// Writes scripts/aichat/data/ide_help.dat and ide_preferences_settings.dat into the folder given:
// run by the build, which lays them out beside the program.
#include "assistant/aiidedata.h"
#include "commands/preferencesdialog.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The last line ends with a line feed too, and an empty list gives a file of one line feed.
// Comparing the count written with the size makes a short write count as a failure.
bool WriteLines(const QString& File, const QStringList& Lines) {
    QFile f(File);
    const QByteArray bytes = (Lines.join(u'\n') + u'\n').toUtf8();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which picks the platform plugin; the build
    // can then create widgets without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // One argument besides the program name is required; wrong usage exits with 2, a failed folder
    // or file with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make-ai-ide-data <data folder>\n");
        return 2;
    }
    const QDir folder(args[1]);
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "make-ai-ide-data: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The settings of a first start, so that the pages show their defaults, not the builder's.
    QTemporaryDir home;
    // These paths must be in place before InitAppFolders runs and before the preferences dialog is
    // constructed further down. The temporary folder lives until main returns, so it outlasts
    // both.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    RegistryFileName = home.filePath(QStringLiteral("registry.dat"));
    PortableMode = false;
    InitAppFolders();
    if (!WriteLines(folder.filePath(QStringLiteral("ide_help.dat")), BuildIdeHelpLines())) {
        std::fprintf(stderr, "make-ai-ide-data: cannot write ide_help.dat\n");
        return 1;
    }
    TfmPreferences dialog;
    if (!WriteLines(folder.filePath(QStringLiteral("ide_preferences_settings.dat")),
                    BuildPreferencesLines(dialog))) {
        std::fprintf(stderr, "make-ai-ide-data: cannot write ide_preferences_settings.dat\n");
        return 1;
    }
    return 0;
}
