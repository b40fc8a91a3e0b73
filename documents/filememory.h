#pragma once
// The per-file memory: where the user left a document (caret, scroll position, bookmarks,
// folds, the preview file), so that it reopens that way. One INI-style file, "memory.ini" in
// the settings folder, with one section per file named by the document's full name; untitled
// documents have none. The document service reads a window's section when it fills the window;
// the close question and the crash-recovery pass write it.
//
// Section names compare exactly: "Readme.md" and "README.md" are two files here and keep two
// sections. Read and write errors are ignored without a message: losing a caret position is not
// worth interrupting the user for.
#include <QString>

class TChildForm;

// "memory.ini" in the user's settings folder; empty before the folders are set.
QString FileMemoryFileName();

// Rewrites the document's section: "Cursor" and "TopLine" (the caret offset and the first
// shown line, when the caret is not at the very start), "Bookmark0" ... "Bookmark9" for the set
// bookmarks, the five fold state lists (empty while folding is off; left out with SkipFolding,
// as the recovery pass does) and "PreviewFile" (when another than the first entry of the
// preview file box is chosen), each as the settings ask to remember. Nothing for no window or
// an untitled document.
void SaveFileMemory(TChildForm* Form, bool SkipFolding = false);

// Applies the document's section to its window: the caret when it lies inside the text and the
// top line when it lies inside the shown lines, then a navigate-back mark at the caret; the
// bookmarks on lines the text has; the preview file; the folds, when folding is on and a fold
// state was saved. Values that are missing, malformed or out of range are passed over.
void LoadFileMemory(TChildForm* Form);
