#pragma once
// The live preview of a document window, as the window sees it. The window owns one when the
// program gives it one (the preview library makes it, see TChildForm::SetPreview) and tells it
// what happens to the document: the view tab chosen, the type set, a save, the close. Without
// one the window has only its code view. The preview keeps everything else (its engine, files,
// toolbar and timers) to itself, so the document windows never depend on a browser engine.
#include <QString>

class TDocumentPreview {
public:
    virtual ~TDocumentPreview() = default;
    // The bottom tab bar chose a view mode (0 code, 1 preview, 2 and 3 the split views).
    virtual void TabSetChange(int Index) = 0;
    // The document type was set (Changed: it differs from before).
    virtual void DocTypeChanged(bool Changed) = 0;
    // The document was written to FileName.
    virtual void DocumentSaved(const QString& FileName) = 0;
    // The window is closing: the preview lets go of what it wrote.
    virtual void WindowClosing() = 0;
};
