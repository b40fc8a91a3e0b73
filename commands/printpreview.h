#pragma once
// The print preview window over an editor's pages, and the plain print dialog the File menu's
// print commands build on.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class TCustomEasyEdit;
class TEasyPrintPreview;

// The pages of an editor as they will be printed: page through them, zoom, print.
class TPrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    TPrintPreviewWindow(TCustomEasyEdit* Edit, QWidget* Parent = nullptr);
    TEasyPrintPreview* Preview() const { return FPreview; }
    // The print button; none: the print dialog over this window's pages.
    std::function<void()> OnPrint;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ZoomChanged();
    void UpdatePageLabel();

    TEasyPrintPreview* FPreview;
    QComboBox* FZoom;
    QLabel* FPageLabel;
};

// The print dialog for Edit's pages (range and copies), then the job; a message when the
// printer fails.
void PrintWithDialog(TEasyPrintPreview& Preview, QWidget* Parent);
void PrintEditor(TCustomEasyEdit* Edit, QWidget* Parent);
