#pragma once
// The active document's editor as the commands, panels, dialogs and the document window's own
// key handling reach it: the code type at its caret, text put in at the caret with continuation
// lines indented as the caret line is, the selection wrapped in a before and an after text,
// snippets with prompt tokens and as code templates, the clipboard keys, indent and unindent,
// word lookups that break words at "_", and the ten bookmarks (their line highlight, the next
// and previous one, the checked state of their commands).
//
// Every function whose name says "active" works on GetActiveEditor() and does nothing without
// one (PasteToActiveEditor makes a document first). Texts handed in may hold LF, CR LF or CR
// breaks; each counts as one break (CR LF, as the editor's offsets count it).
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class TCustomEasyEdit;
class TEasyEdit;

// The active document window's editor; null when no document is open.
TEasyEdit* GetActiveEditor();
// The code type at the active editor's caret (TChildForm::GetCodeData), Data the word it names;
// 0 with Data untouched when no document is open.
int GetActiveCodeData(QString& Data);

// Replaces Edit's selection by Text, nothing selected afterwards. When Text has line breaks and
// only blanks stand before the caret (beyond column 0), every further line starts with the same
// blanks and tabs.
void InsertTextAtCaret(TCustomEasyEdit& Edit, const QString& Text);
void InsertTextAtCaret(const QString& Text);
// Wraps the selection in Before and After; the text selected before is selected again (without
// a selection the caret ends between the two). Texts with line breaks on a caret line holding
// only blanks go through SurroundSelectionIndented with those blanks.
void SurroundSelection(TCustomEasyEdit& Edit, const QString& Before, const QString& After);
void SurroundSelection(const QString& Before, const QString& After);
// Wraps the selection with every further line of Before and After indented by Indent (with
// OwnLines both on lines of their own). Without a selection and with Before ending in a line
// break, the caret goes to the indentation column of the line between.
void SurroundSelectionIndented(TCustomEasyEdit& Edit, QString Before, QString After,
                               const QString& Indent, bool OwnLines);

// One snippet as the snippet stores give it: a call word, a title and one or two parts (the
// second goes after the selection).
struct TTemplateSnippet {
    QString Title;
    QString CallWord;
    QString Part1;
    QString Part2;
};
// The editor's code templates become the snippets with a call word, the library's first, then
// the JavaScript and the PHP collection's; each template's code is the first part, the caret
// mark (U+0001) and the second part. Sorted by name afterwards.
void LoadEditorCodeTemplates(TCustomEasyEdit& Edit, const std::vector<TTemplateSnippet>& Library,
                             const std::vector<TTemplateSnippet>& JavaScript,
                             const std::vector<TTemplateSnippet>& Php);
// Where the snippet stores are read from (the three lists above); set by the snippet stores.
extern std::function<void(std::vector<TTemplateSnippet>& Library,
                          std::vector<TTemplateSnippet>& JavaScript,
                          std::vector<TTemplateSnippet>& Php)>
    OnGetTemplateSnippets;
// Loads the templates into Edit, or (null) into every open window that holds them already.
void LoadCodeTemplates(TCustomEasyEdit* Edit);

// Replaces the prompt tokens of a snippet, "%[prompt]%" and "%[prompt]=[default]%", by values
// the user gives in an input box ("Enter Value", the prompt as its label, the default as its
// text), each prompt asked once per expansion. The scan goes on after each inserted value, so
// an answer holding a token stays as typed; a "%[" without a following "]%" stays in the text.
// A cancelled box inserts nothing for its token, sets Cancelled and the later prompts are still
// asked. The question goes to OnAskSnippetValue (tests), else the data module's input dialog.
extern std::function<bool(const QString& Prompt, QString& Value)> OnAskSnippetValue;
QString ExpandSnippetTokens(const QString& Text, bool& Cancelled);
// Inserts a snippet: a second part wraps the selection (SurroundSelection), a first part alone
// goes in at the caret (InsertTextAtCaret). A prompt in both parts is asked once; a cancelled
// prompt inserts nothing.
void InsertSnippetText(TCustomEasyEdit& Edit, const QString& First, const QString& Second);
void InsertSnippetText(const QString& First, const QString& Second);

// The clipboard commands of the active editor. Copy without a selection copies the word at the
// caret as plain text (the caret stays); cut without one cuts that word; paste makes a document
// of the default type first when none is open, and drops the ad-hoc fold regions (or asks for
// the block-word folds again).
void CopyFromActiveEditor();
void CutFromActiveEditor();
void PasteToActiveEditor();
// Indent and unindent the selected lines (the caret line without a selection) as whole lines,
// by blanks (TabsToSpaces) or by tabs where the document uses them. A selection ending at the
// start of a line leaves that line out of an indent, not out of an unindent.
void IndentActiveSelection();
void UnindentActiveSelection();
void IndentSelection(TCustomEasyEdit& Edit, bool Unindent);
// A selection over several lines that begins behind blanks only starts at column 0 instead.
void ExtendSelectionToLineStart(TCustomEasyEdit& Edit);

// The word at Point (CheckWord: nothing on a delimiter) and the word at the caret selected,
// with "_" breaking words for the lookup.
QString GetWordAtPoint(TCustomEasyEdit& Edit, QPoint Point, bool CheckWord);
void MarkWordAtCaret(TCustomEasyEdit& Edit);

// Bookmarks 0 to 9. The bookmarked-line highlight (line style 0) follows the bookmarks and the
// "HighlightBookmarked" setting; another line style on a line is kept.
void MarkBookmarkedLines(TCustomEasyEdit& Edit);
// MarkBookmarkedLines, then every view of Edit's document repainted.
void RefreshBookmarkViews(TCustomEasyEdit& Edit);
// A lies after B.
bool TextPointAfter(QPoint A, QPoint B);
// The bookmark nearest after (or before, Backwards) Point, the lower number on a tie; -1 when
// there is none that way (no wrap-around).
int FindNearestBookmark(TCustomEasyEdit& Edit, QPoint Point, bool Backwards);
// The checked state of the commands Bookmark0Act to Bookmark9Act follows the active document.
void UpdateBookmarkActions();
