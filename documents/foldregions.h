#pragma once
// The fold regions of a document window's editor. The editor draws the fold buttons, hides the
// lines of closed regions and opens or closes a region when its button is clicked; these
// functions set the marks of the lines it works from (a region's start line carries
// istExpanded or istCollapsed, its body lines istHidden and the nesting level of the innermost
// region holding them). Regions come from two places:
//
// - block-word folding: the block words the document found while highlighting (see
//   blockwords.h) become regions, from the line after an opening word through the line of its
//   closing word. Rebuilt after the text changed; a region closed before keeps closed while its
//   start line stays where it was.
// - selection folding: a selection over several lines becomes an open region the user may
//   close with its button; open ones go again at the next key or click, closed ones stay.
//
// The fold state of a document is kept between sessions as five comma-separated lists of
// 0-based line numbers (SaveFoldState, RestoreFoldState). The fold starts a rebuild remembers
// are kept in the editor's TCollapsedList.
#include <QString>
#include <QtGlobal>

class TCustomEasyEdit;

// The line numbers' left indent in a document window: the first image cell of the gutter, where
// a bookmark (or a breakpoint) is drawn, stays clear of the digits.
int LineNumberIndent(TCustomEasyEdit& Editor);

// Lines may be hidden (AllowHiddenLines) or not. Allowing them removes every fold mark; then,
// unless the regions come from selections, the block-word regions are built. Either way the
// line numbers leave the gutter's first image cell free (LineNumberIndent).
void ApplyFoldingMode(TCustomEasyEdit& Editor, bool AllowHiddenLines, bool SelectionFolding);

// Rebuilds the regions from the document's folding block words, highlighting the rest of the
// document first so that every word is known. Words left behind past the end of the text are
// removed; without any word the marks stay as they are. A line whose words balance ("} else {")
// neither opens nor closes a region. Regions that were closed before stay closed when their
// start line is a start again. One document update.
void RefreshBlockWordFolding(TCustomEasyEdit& Editor);

// The selection becomes an open region: its first line the start, the lines after it down to
// its last line the body, one level deeper than they were. Nothing unless hidden lines are
// allowed, the selection spans several lines and its first line starts no region yet.
void FoldSelection(TCustomEasyEdit& Editor);

// Removes every open region; closed regions, with everything inside them, stay. Nothing unless
// hidden lines are allowed.
void DropOpenFoldRegions(TCustomEasyEdit& Editor);

// After a key or click while regions come from selections: open regions go first (DropFirst),
// then a selection over several lines becomes a region.
void UpdateSelectionFold(TCustomEasyEdit& Editor, bool DropFirst);

// While the selection is dragged: when it is the one line under the mouse (within the line, or
// the whole line up to the start of the next one) and that line starts a closed region, it is
// widened over the hidden body (to the start of the next shown line, or the end of the text),
// so that the drag moves the body with its line.
void ExtendDragOverFold(TCustomEasyEdit& Editor, int MouseLine);

// The closed regions as five lists of line numbers: where the level rises (the line before the
// first deeper one) and falls (the last line of the deeper run), where the body mark and the
// shown flag change, and the open region starts left inside closed regions. Open regions are
// removed first (DropOpenFoldRegions).
void SaveFoldState(TCustomEasyEdit& Editor, QString& IncCollapse, QString& DecCollapse,
                   QString& sExpanded, QString& sLineVisible, QString& sVisible);

// Puts back what SaveFoldState wrote. Whether a line is shown follows from the restored
// regions, not from sLineVisible: a record of a file changed since cannot hide lines that no
// fold button shows again. Entries that are not numbers, or that lie behind the line being
// restored, are passed over. One document update.
void RestoreFoldState(TCustomEasyEdit& Editor, const QString& IncCollapse,
                      const QString& DecCollapse, const QString& sExpanded,
                      const QString& sLineVisible, const QString& sVisible);

// Work counter for the tests: body lines the last rebuild marked.
extern qint64 BlockFoldLinesMarked;
