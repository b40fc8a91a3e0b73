#pragma once
// The back ends of the model's file tools: reading a file as numbered lines, listing a folder
// tree and writing a whole file through the editor after the user has reviewed it. Every
// result is plain text for the model; every line of it ends with CR LF. A name that reaches
// outside the base folder (see aitoolpaths.h) is refused with the refusal's text.
//
// Everything here runs on the user-interface thread, except IsFileBusyInTurn and the busy set,
// which any thread may use.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// ---- the files a turn is working on ------------------------------------------------------------

// True while a file-edit of this turn works on Name (names compared exactly as the model wrote
// them).
bool IsFileBusyInTurn(const QString& Name);
// Marks Name busy; false when it was busy already (nothing changed then).
bool MarkFileBusyInTurn(const QString& Name);
void ClearFileBusyInTurn(const QString& Name);

// ---- texts -------------------------------------------------------------------------------------

// The lines of Text split at CR LF, a lone LF and a lone CR; a break at the very end adds no
// empty last line.
QStringList SplitTextLines(const QString& Text);
// 1 + the number of line breaks (each LF, each CR not followed by LF).
int CountTextLines(const QString& Text);
// The text ends with LF or CR.
bool EndsWithLineBreak(const QString& Text);
// Same number of lines, and every pair equal once trailing blanks (spaces, tabs, control
// characters) are removed from both.
bool TextsEqualIgnoringTrailingSpaces(const QString& A, const QString& B);

// ---- names -------------------------------------------------------------------------------------

struct TToolFile {
    bool Exists = false; // an existing file (not a folder)
    QString DisplayName; // as the model wrote it with a project, else its file-name part
    QString FullPath;    // the resolved, cleaned path
    QString Refusal;     // not empty: the tools may not touch FullPath (its text says why)
};
// Resolves a file name against GetToolBaseFolder and applies the containment rule.
TToolFile ResolveToolFile(const QString& Name);

// ---- the tools ---------------------------------------------------------------------------------

// The file's lines FirstLine..LastLine (1-based, 0 for "not given"), at most 500, as a <file>
// block. Throws ETextFileError when the file exists but cannot be read.
QString ReadFileWithLineNumbers(const QString& FileName, int FirstLine, int LastLine);

// A listing of the folder tree at Path (breadth first, sorted, at most MaxEntries entries, at
// most MaxDepth levels below it, stopped after TimeLimit seconds).
QString ListDirectory(const QString& Path, const QString& Pattern, const QString& NameRegex,
                      int TimeLimit, bool RespectExclusions, bool IncludeHidden, int MaxEntries,
                      int MaxDepth, bool Recursive);
// The clock of the listing's time limit in milliseconds (tests replace it; empty: a monotonic
// clock).
extern std::function<qint64()> OnListingClock;

struct TToolWriteResult {
    QString Text;    // for the model
    QString Summary; // one line for the chat
    bool IsError = false;
};

// What the user decided in the review of a proposed file change: 0 accepted (FinalText is the
// text to write: the proposal, or the user's edit of it), 1 denied, 2 denied with Message.
struct TChangeReview {
    int Outcome = 0;
    QString FinalText;
    QString Message;
};
using TChangeReviewer = std::function<TChangeReview(
    const QString& DisplayName, const QString& Current, const QString& Proposed, bool IsNew)>;
// The review of a proposed change of a file (the AI Code Preview); Current is the file's text
// (empty for a new file). Empty: every change is accepted as proposed.
extern TChangeReviewer OnReviewFileChange;

// Writes Content as the whole file: reviewed first unless the write permission is "allow",
// then put into the file's editor window and saved. Throws ETextFileError when the file exists
// but cannot be read.
TToolWriteResult WriteEntireFile(const QString& FileName, const QString& Content);

// Puts accepted text into the file's editor window (opening the file, or creating a document
// for a new one) and saves it. RangeStartLines are the 1-based first lines of the changed
// ranges of a diff edit (empty for a whole-file write); TopLine and TargetLine are 1-based,
// -1 when not used.
TToolWriteResult ApplyTextToEditorFile(const QString& NewText, const QList<int>& RangeStartLines,
                                       int TopLine, int TargetLine, bool UserModified,
                                       const QString& FullPath, const QString& DisplayName);
