#pragma once
// What the shell's tests share: files written and read in one call, a highlighter style by name
// and a token colour stored for it, and a sandbox for the
// tests that touch the per-user folders, the settings store or the program's folder: for its life
// the XDG folders, the store's files and the program's folder lie in a temporary folder; afterwards
// everything, the store's mode flags and the settings included, is as it was.
#include "editor/model/easyparserstyles.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Writes Bytes to Name, making its folder first; Executable gives the owner the right to run it.
inline void WriteFile(const QString& Name, const QByteArray& Bytes, bool Executable = false) {
    QDir().mkpath(QFileInfo(Name).path());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
    f.close();
    if (Executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The style of a highlighter by its name; null when it has none of that name.
inline const TEasyParserStyle* StyleOf(const TEasyEditorParser& P, const char* Name) {
    const int k = P.Styles().IndexOfName(QString::fromLatin1(Name));
    return k < 0 ? nullptr : P.Styles().Items(k);
}

// Stores a token's text colour (#RRGGBB) under "Parsers\<Group>" or "ParsersDark\<Group>".
inline void StoreFontColor(const QString& Root, const QString& Group, const QString& Token,
                           quint32 Rgb) {
    TRegistryAPI store;
    ASSERT_TRUE(store.OpenKey(SettingsRootPath + Root + u'\\' + Group, true));
    store.WriteInteger(Token + QStringLiteral("_FontColor"), EasyRgbHex(Rgb));
}

// The bytes of Name; empty when it cannot be read.
inline QByteArray ReadFile(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TShellSandbox {
public:
    TShellSandbox()
        : FConfig(qgetenv("XDG_CONFIG_HOME")), FData(qgetenv("XDG_DATA_HOME")),
          FRuntime(qgetenv("XDG_RUNTIME_DIR")), FState(qgetenv("XDG_STATE_HOME")),
          FRegistry(RegistryFileName), FSettingsFolder(SettingsFileFolder) {
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("share")).toUtf8());
        // The private temporary folder too: a window's clean close deletes the recovery
        // folder in it, which must never be the user's own.
        QDir().mkpath(Path(QStringLiteral("runtime")));
        qputenv("XDG_RUNTIME_DIR", Path(QStringLiteral("runtime")).toUtf8());
        // And the state folder, where the recovery folder lies.
        qputenv("XDG_STATE_HOME", Path(QStringLiteral("state")).toUtf8());
        RegistryFileName = Path(QStringLiteral("registry.dat"));
        SetProgramFolder(Path(QStringLiteral("opt/corvel/")));
        QDir().mkpath(ProgramFolder());
    }
    ~TShellSandbox() {
        qputenv("XDG_CONFIG_HOME", FConfig);
        qputenv("XDG_DATA_HOME", FData);
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        qputenv("XDG_STATE_HOME", FState);
        RegistryFileName = FRegistry;
        SettingsFileFolder = FSettingsFolder;
        ForceSettingsFile = false;
        NoSettingsFile = false;
        PortableMode = false;
        SetProgramFolder(QString());
        ResetGlobalSettings();
    }
    TShellSandbox(const TShellSandbox&) = delete;
    TShellSandbox& operator=(const TShellSandbox&) = delete;

    bool Valid() const { return Root.isValid(); }
    // The program's folders made in the sandbox and the settings at their defaults, read from
    // and written to the sandbox's settings folder: where a test of a whole window starts.
    bool StartSettings() {
        if (!Valid() || !InitAppFolders())
            return false;
        SettingsFileFolder = SettingsFolder();
        ResetGlobalSettings();
        return true;
    }
    // A name inside the sandbox.
    QString Path(const QString& Name) const { return Root.filePath(Name); }

    QTemporaryDir Root;

private:
    QByteArray FConfig, FData, FRuntime, FState;
    QString FRegistry, FSettingsFolder;
};
