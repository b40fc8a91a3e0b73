#pragma once
// What the coding agents' editor tools share with their servers and launchers: the workspace
// root an agent works in, paths and file URLs as agents send them, the language ids of files,
// the edit note handed to the agent after a review, and the hooks tests put in place of the
// review dialog.
#include <QString>

#include <functional>

class QDialog;

// The root of the selected project; else the folder of the active document with a local file;
// else the home folder. No trailing "/".
QString AgentWorkspaceRoot();
// An agent's path: trimmed; a relative one under AgentWorkspaceRoot; normalised. A blank text
// gives an empty path (never the root itself).
QString ResolveAgentPath(const QString& Text);
// "file://" + the path percent-encoded as a URL path ("/" kept).
QString FileUrl(const QString& Path);
// The path of a "file://" URL (either case), percent-decoded; any other text percent-decoded.
QString FileUrlToPath(const QString& Uri);
// "php", "html", "css"... from the document type of the file name; "plaintext" for others.
QString LanguageIdForFile(const QString& FileName);
// Replaces "claudecode_editnote.txt" in the user data folder with Note (logged).
void WriteAgentEditNote(const QString& Note);
QString AgentEditNoteFileName();

// The result a review dialog is closed with when the agent closes its tab or gives the request
// up: the AI Code Preview's "Deny", so the review ends as a rejection.
inline constexpr int AgentReviewClosedWithNo = 7;

// How a review is shown: the AI Code Preview unless a test puts its own in. Result: 0 accepted
// (FinalText the text the user accepted, perhaps edited), 1 rejected, 2 rejected with Message.
// OnShown is called with the dialog once it is shown (nullptr when it has closed), so that a
// cancellation can close it (done(AgentReviewClosedWithNo)).
struct TAgentReview {
    QString FileName;
    QString BaseText;
    QString ProposedText;
    bool IsNewFile = false;
    bool AllowDenyWithMessage = false;
};
struct TAgentReviewResult {
    int Result = 1;
    QString FinalText;
    QString Message;
};
struct TAgentToolHooks {
    std::function<TAgentReviewResult(const TAgentReview&, std::function<void(QDialog*)> OnShown)>
        Review;
};
// Review is set to the AI Code Preview at start; a test may replace it (and put it back with
// DefaultAgentReview).
TAgentToolHooks& AgentToolHooks();
TAgentReviewResult DefaultAgentReview(const TAgentReview& Review,
                                      std::function<void(QDialog*)> OnShown);

// The text an accepted review answers: the user's final text with the proposal's line breaks
// (an LF proposal gets no CR LF back), and the proposal itself when the two differ only in blanks
// at line ends (the dialog's editor may have trimmed or added them).
QString AcceptedReviewText(const QString& FinalText, const QString& Proposed);
