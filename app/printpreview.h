#pragma once
// The program's print commands over the editor's print preview: the preview window, printing
// through the print dialog, and printing into a PDF file. They stand in for the shell's print
// commands until its command table exists.
#include <QDialog>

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
