#pragma once
// The plain rules of a document window's live preview: preview size texts, the addresses a
// preview refuses, the zoom steps, the scripts that mark the caret's element or line in the
// page and the messages pages send back. Pure functions over text, for any thread; the
// window (TChildFormPreview) decides when they run.
//
// Text positions: the editor text is the lines each followed by CR LF, as the editor's
// character offsets count them (SelStart, 0-based); item and tag positions are 1-based.
#include "shell/filetypes.h"

#include <QString>

class QUrl;

// Reads "1280 x 800 - Laptop" (the label is optional) into Width and Height. Reading stops at
// the first part that is not a whole number, keeping what was read before it; blanks count
// exactly: one on each side of the "x", one before the "-".
void ParsePreviewSize(const QString& Text, int& Width, int& Height);

// True for a request the preview refuses: a file address that names another machine (a host
// that is neither empty nor "localhost"). Local files load, every other address passes.
bool IsRefusedPreviewUrl(const QUrl& Url);

// The keyboard zoom of the preview: steps from -7 to 11, 0 being 100 %.
inline constexpr int MinPreviewZoomStep = -7;
inline constexpr int MaxPreviewZoomStep = 11;
double PreviewZoomFactor(int Step);
// The step after a zoom key (Qt::Key_0 back to 0, Key_Plus or Key_Equal one up, Key_Minus one
// down), held between the smallest and the largest step; any other key leaves Step.
int PreviewZoomStepAfterKey(int Step, int Key);
// "Zoom 125%": the status text of a step.
QString PreviewZoomStatus(int Step);

// ---- following the caret ----------------------------------------------------------------------

// The page line (from 1) of editor line CaretLine (from 0) of a Markdown document whose first
// FrontMatterLines lines were left out of the rendering; never below 1.
int MarkdownSyncLine(int CaretLine, int FrontMatterLines);
// "syncMarkdownToElement(L, true);" (Explicit) or "... false);".
QString BuildMarkdownSyncCall(int Line, bool Explicit);
// The script that scrolls a Markdown page to its element of Line (or the last one before it)
// without the page script.
QString MarkdownScrollScript(int Line);

// The start tag the caret is in or after: the name (lower case) of the last start tag whose "<"
// comes before SelStart, and its ordinal among the start tags of that name (from 1). False when
// no start tag begins before the caret.
bool PreviewElementAtCaret(const QString& Text, int SelStart, QString& Tag, int& Ordinal);
// The page script marking element Ordinal of name Tag: the guard, the script file's text, the
// XPath call.
QString BuildElementSyncScript(const QString& XRay, const QString& Tag, int Ordinal);
// The page script that makes the page report clicks without marking anything.
QString BuildXRayInitScript(const QString& XRay);

// What a page's message asks for: "MD Sync:" a Markdown line, "LW Sync:" an element; anything
// else nothing (prefixes compared with letter case).
enum TPreviewSyncMessage { psmNone, psmMarkdown, psmElement };
TPreviewSyncMessage PreviewSyncMessageKind(const QString& Message);
// "MD Sync:N:rest": the editor line (from 0) to put the caret on, -1 for none (a missing
// second ":", a number below 1, a line past LineCount). A number that does not read is 1.
int MarkdownMessageLine(const QString& Message, int FrontMatterLines, int LineCount);
// "LW Sync:K:T": the caret offset just behind the K-th start tag named T (any case) of Text,
// -1 for none (a missing ":", K not a number above 0, fewer such tags).
int ElementMessagePosition(const QString& Message, const QString& Text);
