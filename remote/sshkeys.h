#pragma once
// Opens an SSH private key file the way an SFTP login will, to learn before connecting whether
// the passphrase we have opens it: a wrong passphrase is asked again, while a file that is no
// key, or is missing, is left to the login to report.

#include <QByteArray>
#include <QString>

enum class TKeyProbe {
    Opened,          // the key opens with the passphrase (or needs none)
    WrongPassphrase, // an encrypted key the passphrase does not open (also an empty one)
    NotAKey,         // the file is no private key we can read
    Missing          // no such file, not a regular file, or unreadable
};

// Reads the key without keeping it; the passphrase is wiped from our copies afterwards.
TKeyProbe ProbeKeyFile(const QString& Path, const QString& Passphrase);

// Whether the text of a key file says that it is encrypted: an OpenSSH key whose cipher is not
// "none", a PEM key with "Proc-Type: 4,ENCRYPTED", or an encrypted PKCS #8 key.
bool KeyTextIsEncrypted(const QByteArray& Text);
