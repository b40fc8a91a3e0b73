#pragma once
// The per-user folders (settings, data, state, cache, runtime) of a test or benchmark run under
// a folder of its own, so that it starts as a first start and leaves the person's own alone.
#include <QDir>
#include <QFile>
#include <QString>

inline void PutUserFoldersUnder(const QString& Root) {
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                          "XDG_RUNTIME_DIR"}) {
        const QString dir = Root + u'/' + QString::fromLatin1(v);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(v, dir.toLocal8Bit());
    }
    // The coding agents' lock files (their configuration folder) stay in the run's folder too.
    const QString agents = Root + QStringLiteral("/claude-config");
    QDir().mkpath(agents);
    qputenv("CLAUDE_CONFIG_DIR", agents.toLocal8Bit());
}

// Marks the run under Root (after PutUserFoldersUnder) as a later start: no first-start wizard
// waits for a person and the first window's panels and hint stay away.
inline void MarkLaterStart(const QString& Root) {
    const QString store = Root + QStringLiteral("/XDG_CONFIG_HOME/Quillmere Works");
    QDir().mkpath(store);
    QFile settings(store + QStringLiteral("/registry.dat"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\General]\n"
                       "ShowWelcome=0\n");
}
