#pragma once
// Where downloaded files land on the local disk. Names that come from a server are never trusted
// as paths: each one must be a single plain name, the result must stay below the folder the
// person chose, and nothing is written through a symbolic link found there. A download goes to a
// temporary file beside its target and replaces the target only when it is complete, so a
// failed or aborted transfer leaves the old local file as it was.

#include <QFile>
#include <QString>

// A name from a server that may become one segment of a local path: not empty, "." or "..", and
// without "/", "\", NUL, CR or LF.
bool IsSafeLocalName(const QString& Name);
// A name from a server as a message shows it: CR, LF and NUL written as \r, \n and \0.
QString VisibleName(const QString& Name);
// The one message for the listed names a command skipped because they cannot be file names
// (a path, a line break or NUL, too long) ("3 files skipped: a, b, c. ..."); each name shown with
// its line breaks and NULs visible, a very long one cut. Empty for none.
QString SkippedNamesSummary(const QStringList& Names);

// Base + "/" + Relative, where Relative holds names separated by "/", each passing
// IsSafeLocalName. Refused (empty result, Error says why) when Base does not exist, when a part
// below Base that exists already is a symbolic link, or when the canonical folder of the result
// does not lie below Base's canonical path.
QString SafeLocalTarget(const QString& Base, const QString& Relative, QString* Error = nullptr);

// Makes the folders of Relative below Base one by one, checked as SafeLocalTarget checks them.
// Returns the folder made or found; empty when refused or when a folder could not be made.
QString MakeSafeLocalFolders(const QString& Base, const QString& Relative,
                             QString* Error = nullptr);

// One download in work: the bytes go to a temporary file in the target's folder, which is
// renamed over the target by Commit. The destructor removes the temporary file unless it was
// committed.
class TDownloadFile {
public:
    explicit TDownloadFile(const QString& Target);
    ~TDownloadFile();
    TDownloadFile(const TDownloadFile&) = delete;
    TDownloadFile& operator=(const TDownloadFile&) = delete;

    // Makes the temporary file. Resume: it starts as a copy of the target's bytes, so the
    // transfer appends to them. A target that is a symbolic link or not a regular file is
    // refused.
    bool Open(bool Resume, QString& Error);
    QIODevice& Device() { return FFile; }
    // The bytes the temporary file held after Open (the resume offset).
    qint64 StartSize() const { return FStartSize; }
    // Closes the temporary file, gives it the old target's permissions and renames it over the
    // target. Text: the file came from a text type, and unless it holds a NUL byte (a binary
    // file whatever its name) its CR LF line ends become LF first.
    bool Commit(bool Text, QString& Error);
    const QString& TempName() const { return FTempName; }

private:
    void Discard() noexcept;

    QString FTarget;
    QString FTempName;
    QFile FFile;
    qint64 FStartSize = 0;
    bool FCommitted = false;
};

// Whether the bytes from File's position on hold a NUL; the position is kept. A file that
// cannot be read counts as holding one: it is never taken for text.
bool FileHoldsNul(QIODevice& File);
// Rewrites the file at Path with LF for each CR LF unless it holds a NUL byte. False when it
// could not be read or written (it may then be half converted).
bool MakeLfLineEnds(const QString& Path);
