#pragma once
// The settings folder and store of a first start, put in a folder of the test's own for the time
// of a test and given back to the program's afterwards.
#include "foundation/registryapi.h"
#include "shell/appfolders.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace assistantfiles {

class TTestSettingsFolder {
public:
    // The store "registry.dat" and the settings below "config" in Folder.
    void Enter(const QString& Folder) {
        FRegistry = RegistryFileName;
        FConfig = qgetenv("XDG_CONFIG_HOME");
        RegistryFileName = QDir(Folder).filePath(QStringLiteral("registry.dat"));
        qputenv("XDG_CONFIG_HOME", QDir(Folder).filePath(QStringLiteral("config")).toLocal8Bit());
        PortableMode = false;
        InitAppFolders();
    }
    void Leave() {
        RegistryFileName = FRegistry;
        qputenv("XDG_CONFIG_HOME", FConfig);
    }

private:
    QString FRegistry;
    QByteArray FConfig;
};

} // namespace assistantfiles
