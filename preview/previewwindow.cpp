#include "preview/previewwindow.h"

// Placeholder bodies until the window lands.

TfmPreview::TfmPreview(QWidget* Owner) : QMainWindow(Owner) {}
TfmPreview::~TfmPreview() = default;
void TfmPreview::RefreshBrowsers(bool, bool) {}
void TfmPreview::DoPreview(const QString&, const QString&, bool) {}

TfmPreview* PreviewWindow() { return nullptr; }
void ShowFullScreenPreview(QWidget*) {}
void RefreshPreviewWindowAfterSave(const QString&) {}
void FreePreviewWindow() {}
