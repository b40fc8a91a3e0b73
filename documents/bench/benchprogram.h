#pragma once
// What the benchmarks of the program's windows share: the offscreen platform (unless another is
// chosen) and the user's folders in a temporary folder, set before the application object is
// made; then the program's folder (the source tree with its data), the default settings, the
// data module with its highlighters and the file types.
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// Before the application object: the platform and the user's folders in Home.
inline void UseBenchEnvironment(const QTemporaryDir& Home) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("XDG_CONFIG_HOME", Home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", Home.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", Home.path().toUtf8());
}

// After it: the program as it starts, its data module returned (freed before the application
// object).
inline std::unique_ptr<TDataMain> UseBenchProgram() {
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + QLatin1Char('/'));
    ResetGlobalSettings();
    auto data = std::make_unique<TDataMain>();
    InitFileTypeGroups(data->HighlighterLookup());
    return data;
}
