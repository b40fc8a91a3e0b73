/*
 * Makes its keys while the object is constructed and removes them with it, since a QTemporaryDir
 * member owns the folder. The path methods give a name whether or not the file exists, so a test
 * asks Made first.
 */
#pragma once
// SSH private keys made by ssh-keygen in a temporary folder for the tests: one without a
// passphrase and three protected ones in the formats a server's users commonly hold.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

class TTestKeys {
public:
    static constexpr const char* Passphrase = "right horse battery";

    TTestKeys() {
        const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
        // Without the tool or the folder FMade stays false, and nothing is thrown.
        if (keygen.isEmpty() || !FRoot.isValid())
            return;
        // The chain stops at the first key that fails, so true means all four files were made.
        FMade = Make(keygen, Plain(), {QStringLiteral("-t"), QStringLiteral("ed25519")}, "") &&
                Make(keygen, RsaProtected(),
                     {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                      QStringLiteral("2048")},
                     Passphrase) &&
                Make(keygen, Ed25519Protected(), {QStringLiteral("-t"), QStringLiteral("ed25519")},
                     Passphrase) &&
                Make(keygen, PemProtected(),
                     {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                      QStringLiteral("2048"), QStringLiteral("-m"), QStringLiteral("PEM")},
                     Passphrase);
    }

    bool Made() const { return FMade; }
    QDir Folder() const { return QDir(FRoot.path()); }
    QString Plain() const { return FRoot.filePath(QStringLiteral("id_plain")); }
    QString RsaProtected() const { return FRoot.filePath(QStringLiteral("id_rsa_protected")); }
    QString Ed25519Protected() const { return FRoot.filePath(QStringLiteral("id_ed_protected")); }
    QString PemProtected() const { return FRoot.filePath(QStringLiteral("id_pem_protected")); }

private:
    // Options is a copy, so what is appended here stays local. Giving the passphrase with -N keeps
    // ssh-keygen from asking for it; an empty one leaves the key unprotected.
    static bool Make(const QString& Keygen, const QString& Path, QStringList Options,
                     const char* Secret) {
        Options << QStringLiteral("-q") << QStringLiteral("-N") << QString::fromUtf8(Secret)
                << QStringLiteral("-C") << QStringLiteral("test") << QStringLiteral("-f") << Path;
        QProcess process;
        process.start(Keygen, Options);
        // A program that did not start or ran past a minute counts as failed, as does a crash or a
        // nonzero exit code.
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir FRoot;
    bool FMade = false;
};
