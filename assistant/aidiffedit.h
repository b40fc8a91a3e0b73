#pragma once
// SEARCH/REPLACE editing by the model: the text grammar of a diff block, its validation and
// parsing, the line-based matching and replacement of one edit, the all-or-nothing application
// of a list of edits to one file (with review before anything is written), and the file-edit
// tags a model that answers in plain text embeds, HTML-escaped, in its answer.
//
// Every outcome is a result text for the model and a short summary for the chat; nothing is
// applied unless every edit of a list matched, and nothing is written unless the change was
// accepted. Runs on the user-interface thread.
#include "assistant/aifiletools.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One edit: a 1-based line hint (0: none), the lines to find and the lines to put in their place.
struct TDiffEdit {
    qint32 StartLine = 0;
    QString SearchContent;
    QString ReplaceContent;
    // The parser notes "MISSING_SEPARATOR" here for a SEARCH section whose content came before
    // its "-------" line.
    QString ErrorMsg;
};
using TDiffEditArray = QList<TDiffEdit>;

// Where an applied edit landed: the 0-based first and last replaced line of the text as it was
// when the edit was applied, and how many lines the edit added (negative when it removed some).
struct TDiffRange {
    int StartLine = 0;
    int EndLine = 0;
    int LinesAdded = 0;
};
using TDiffRangeArray = QList<TDiffRange>;

// The review of a change before it is written (the file tools' review, OnReviewFileChange).
using TDiffReview = TChangeReview;

// The places the editing reaches outside itself, connected by the program. With a hook empty
// the editing works on the file alone: no open document, no review (the change is accepted)
// and the accepted text written to disk in the file's own encoding and line breaks.
struct TDiffEditHooks {
    // The text of the open document holding FullPath (CR LF breaks) with its 0-based caret and
    // top line; false when no document window holds the file.
    std::function<bool(const QString& FullPath, QString& Text, int& CaretLine, int& TopLine)>
        FindDocumentText;
    // Puts accepted text into the file (and its open document); answers the summary.
    std::function<QString(const QString& FullPath, const QString& Text,
                          const TDiffRangeArray& Ranges, int TopLine, int TargetLine,
                          bool UserModified)>
        ApplyTextToFile;
    // Writes a whole file for the write tag; answers result text and summary.
    std::function<void(const QString& Name, const QString& Content, QString& Result,
                       QString& Summary)>
        WriteEntireFile;
    // The write permission of the AI tools: 2 means changes are accepted without review.
    std::function<int()> WritePermission;
};
TDiffEditHooks& DiffEditHooks();

// Back end of the "apply_diff" tool: Blocks is the "diff_blocks" array. Reason is not used.
void ApplyJsonDiffBlocks(const QString& FileName, const nlohmann::ordered_json& Blocks,
                         const QString& Reason, QString& Result, QString& Summary, bool& IsError);
// Validates, parses and applies a SEARCH/REPLACE text.
void ApplyDiffText(const QString& FileName, const QString& DiffText, QString& Result,
                   QString& Summary);
// True, or false with the error text naming the offending marker and its line.
bool ValidateDiffMarkers(const QString& DiffText, QString& Error);
// The edits of a validated text; blocks that are not closed are dropped.
TDiffEditArray ParseDiffBlocks(const QString& DiffText);
// "\<<<<<<< SEARCH" and the other escaped marker lines back to their marker text.
QString UnescapeDiffMarkers(const QString& Text);
// Applies one edit to Text (any line breaks; the result has CR LF and keeps whether Text ended
// with a line break). With a line hint the occurrence nearest to the hinted line is taken.
bool ApplyOneDiffEdit(QString& Text, const TDiffEdit& Edit, QString& Error, TDiffRange& Range);
// Applies every edit of the list to one file, or none when one fails; reviews the change.
void ApplyDiffBlocks(const QString& FileName, const TDiffEditArray& Edits, QString& Result,
                     QString& Summary);
// Where a 0-based line of the text before the edits stands after them (a line inside a replaced
// range goes to the start of its replacement).
int MapLineThroughDiffRanges(int Line, const TDiffRangeArray& Ranges);

// The answer text holds a write or an apply-diff tag (escaped).
bool HasFileEditTags(const QString& Text);
// Carries out every file-edit tag of an answer text in order.
void ProcessFileEditTags(const QString& Text, QString& Results, QString& Summaries, bool& AnyDone);
void ProcessWriteFileTag(const QString& Text, QString& Result, QString& Summary, bool& Done);
void ProcessApplyDiffTag(const QString& Text, QString& Result, QString& Summary, bool& Done);
// The five HTML entities of an escaped tag back to their characters ("&amp;" last).
QString DecodeTagEntities(const QString& Text);
