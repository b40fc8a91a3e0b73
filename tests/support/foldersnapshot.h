#pragma once
// Everything under a folder as text, for tests that check what an operation wrote (or that it
// wrote nothing): one "path: what" line per entry in path order, files with their bytes as hex,
// folders and links by what they are.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

inline QStringList FolderSnapshot(const QString& Folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        const QString rel = QDir(Folder).relativeFilePath(path);
        if (fi.isSymLink()) {
            out[rel] = "link -> " + fi.symLinkTarget().toUtf8();
        } else if (fi.isDir()) {
            out[rel] = "folder";
        } else {
            QFile f(path);
            out[rel] = f.open(QIODevice::ReadOnly) ? f.readAll().toHex() : QByteArray("unreadable");
        }
    }
    QStringList lines;
    for (auto i = out.cbegin(); i != out.cend(); ++i)
        lines << i.key() + QStringLiteral(": ") + QString::fromUtf8(i.value());
    return lines;
}
