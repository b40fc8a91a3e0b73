#pragma once
// Editing commands that work on any editor: duplicate the caret line, toggle block and line
// comments, move to or select between brackets, jump from a tag name to its partner, make a
// selection a stream, move the caret leaving navigate-back marks, and refresh the field blocks
// a document may carry in markup comments ("<!--%Name param%-->content<!---->").
//
// None of them keeps state. Points are editor text points (column, line from 0); an offset is
// the 0-based character offset over the whole text (SelStart), every line break counted as two.
#include "editor/model/easyeditsource.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPoint>
#include <QString>

#include <vector>

class TCustomEasyEdit;

// Runs Body as one undo step inside one update bracket of Doc. The undo group is closed inside
// the bracket, so that the views hear of the whole step once, and also when Body throws.
template <class F> void InOneUndoStep(TCustomEasyEditSource& Doc, F&& Body) {
    TEasySourceUpdate update(Doc, oprInsert);
    Doc.LockUndo();
    try {
        Body();
    } catch (...) {
        Doc.UnlockUndo();
        throw;
    }
    Doc.UnlockUndo();
}

// Duplicates the caret line below it (one undo step); the caret goes to the copy.
void DuplicateLine(TCustomEasyEdit& Edit);

// Puts Open and Close round the selection, or takes them away: from a selection that is one
// comment, or, with CaretInComment, from the comment round the caret. Without a selection the
// markers go in with a blank each side and the caret between them; with Shift held they go on
// lines of their own round the selection. Nothing stays selected.
void ToggleBlockComment(
    TCustomEasyEdit& Edit, const QString& Open, const QString& Close, bool CaretInComment,
    Qt::KeyboardModifiers Modifiers = QGuiApplication::queryKeyboardModifiers());
void ToggleSlashStarComment(TCustomEasyEdit& Edit, bool CaretInComment);
void ToggleMarkupComment(TCustomEasyEdit& Edit, bool CaretInComment);
// Comments the caret line or the selected lines with Prefix, or takes the comment away when
// every selected line has it (on one line: when it stands before the caret).
void ToggleLineComment(TCustomEasyEdit& Edit, const QString& Prefix);

// The nearest bracket of any kind after (Forward) or before the caret, as an editor point; the
// caret itself when there is none.
void FindNearestBracket(TCustomEasyEdit& Edit, bool Forward, QPoint& Point);
// With a highlighted bracket pair: its contents selected, the caret just after the opening one.
void SelectBracketContents(TCustomEasyEdit& Edit);
// The Go to Left (backward) and Go to Right (forward) Bracket commands.
void GotoMatchingBracket(TCustomEasyEdit& Edit, bool Forward);
// From the name of a tag at the caret to the name of the tag that opens or closes it. True
// when it jumped; a self-closing tag has no partner.
bool GotoMatchingTag(TCustomEasyEdit& Edit);

// After SelStart and SelLength were set: a stream selection from SelStart to SelStart +
// SelLength, the caret at its end (CaretAtEnd) or its beginning.
void ApplyStreamSelection(TCustomEasyEdit& Edit, bool CaretAtEnd);
// Moves the caret to Offset leaving a navigate-back mark where it was and one where it lands
// (NewMark: unconditionally; else only when it moved far).
void JumpToTextPos(TCustomEasyEdit& Edit, int Offset, bool NewMark);
void JumpToTextPoint(TCustomEasyEdit& Edit, QPoint Point, bool NewMark);

// An IncFile block left as it was, and why.
struct TRefusedInclude {
    QString FileName; // as the block names it
    QString Reason;   // a sentence for the user
};

// The largest file an IncFile block pulls in.
inline constexpr qint64 MaxIncludedFileSize = qint64(1) << 20;

// Fills every FieldName block with Value; for "IncFile" Value is the document's folder and
// each block gets the text of the file it names, read from that folder or below it. Blocks
// naming a file elsewhere (an absolute name, ".." leading out, a link pointing out), a file that
// is not a regular file or one over SizeLimit are left as they are and reported; a missing
// file leaves its block as it is without a report. Blocks whose content already matches are not
// touched, so a refresh of an unchanged document does not modify it. All changes are one undo
// step; the selection and scroll position are kept.
std::vector<TRefusedInclude> RefreshFieldBlocks(TCustomEasyEdit& Edit, const QString& FieldName,
                                                const QString& Value,
                                                qint64 SizeLimit = MaxIncludedFileSize);
// "DateStamp" blocks get Now's date and "TimeStamp" blocks its date and time, in the system's
// short formats.
void RefreshDateTimeStamps(TCustomEasyEdit& Edit,
                           const QDateTime& Now = QDateTime::currentDateTime());
std::vector<TRefusedInclude> RefreshIncludedFiles(TCustomEasyEdit& Edit, const QString& BaseFolder,
                                                  qint64 SizeLimit = MaxIncludedFileSize);
