#pragma once
// The one place where passwords, pass phrases and account keys are kept. Where the desktop
// session runs a Secret Service (the keyring of the desktop, reached over the session's D-Bus),
// a secret goes there and the settings value keeps only a marker beside it; elsewhere the
// value holds the scrambled text as it always did, in a store file that only its owner can
// read. Values written before (scrambled in the file) still read, and move into the Secret
// Service the next time they are written. Portable settings ("settings.dat") travel with the
// program to other machines, so their secrets stay in the file.
//
// Nothing here waits long: whether a Secret Service runs is asked once per run, never when the
// session has no bus, and every request to it is given up after a few seconds; a request given
// up leaves the settings file in charge for the rest of the run.

#include <QString>

class TRegistryAPI;

enum class TSecretPlace { SettingsFile, SecretService };

// Where a secret written now is kept.
TSecretPlace SecretPlace();
// The next SecretPlace asks again (after the session's bus changed; the tests start one).
void RecheckSecretPlace();
// One sentence for the dialogs that save a password: where it will be kept.
QString SecretPlaceText(TSecretPlace Place);

// The value that marks Name as kept in the Secret Service ("PasswordStore" for "Password").
QString SecretMarkerName(const QString& Name);

// The secret stored as value Name of the key Key (a path from the root) that Reg has open: from
// the Secret Service when the marker says it is there, else the value unscrambled. Empty when
// there is none or the Secret Service cannot be reached now.
QString ReadSecret(TRegistryAPI& Reg, const QString& Key, const QString& Name);
// Keeps Secret as value Name of the key Key that Reg has open: in the Secret Service under
// Label after the program's name (what the desktop's password manager shows), with the marker in
// Reg, or scrambled
// in Reg's file when there is no Secret Service or it refused. An empty Secret removes the
// Secret Service's entry, except one whose reading failed this run: that one is kept, not lost
// to a save that never knew it.
void WriteSecret(TRegistryAPI& Reg, const QString& Key, const QString& Name, const QString& Secret,
                 const QString& Label);
// Removes the Secret Service's entries of every value of Key in Reg's file (a deleted site).
void ForgetSecrets(TRegistryAPI& Reg, const QString& Key);
