#pragma once
// The print preview window over an editor's pages, the printer's paper size, and the plain print
// dialog the File menu's print commands build on.
#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPageLayout;
class QPrinter;
class TCustomEasyEdit;
class TEasyPrintPreview;

// The pages of an editor as they will be printed: page through them, zoom, print. The window
// starts fitting the page width; a fit mode (Whole Page, Page Width) fits again whenever the
// preview changes size, a percentage or a click keeps its scale and shows as many pages as fit.
class TPrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    TPrintPreviewWindow(TCustomEasyEdit* Edit, QWidget* Parent = nullptr);
    TEasyPrintPreview* Preview() const { return FPreview; }
    // The print button; none: the print dialog over this window's pages.
    std::function<void()> OnPrint;

    // The zoom list's entries: -1 Whole Page, -2 Page Width, else a percentage.
    static const QList<int>& ZoomNumbers();
    // Chooses the zoom list's entry Number (as the list does).
    void ChooseZoom(int Number);
    // Whether a fixed percentage is in force (false: a fit mode).
    bool FixedScale() const { return FFixedScale; }
    // The printer the print button prints on, named in its hints; empty: none chosen.
    void SetPrinterName(const QString& Name);
    // The page commands, the zoom command and the print and close commands.
    QAction* FirstCmd = nullptr;
    QAction* PrevCmd = nullptr;
    QAction* NextCmd = nullptr;
    QAction* LastCmd = nullptr;
    QAction* ZoomCmd = nullptr;
    QAction* PrintCmd = nullptr;
    QAction* CloseCmd = nullptr;
    // The zoom list as a menu (on the Zoom button's arrow).
    QMenu* ZoomMenu = nullptr;
    // The status bar's two panels: the page, and the long hint of the command under the mouse.
    QLabel* PagePanel = nullptr;
    QLabel* HintPanel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyZoom(int Number);
    // The fit mode again, or as many pages as fit at the fixed scale.
    void Refit();
    // A click on the pages: the left button 50 percent up (below 400), any other down (above
    // 50), the scale fixed from then on.
    void ZoomByClick(bool In);
    void RefreshPageState();

    TEasyPrintPreview* FPreview;
    QComboBox* FZoom;
    bool FFixedScale = false;
    int FScaleType = 0; // TEasyScaleType
    bool FFitting = false;
};

// The printer's paper (as turned) in whole millimetres, cut rather than rounded so that pages laid
// out for it fit on it: 210 x 297 for A4. Without an installed printer a printer object holds the
// default paper, and that is what is read. Throws std::runtime_error when the printer has no
// usable page.
void GetPrinterPageSizeMM(const QPrinter& Printer, int& Width, int& Height);
void GetPageLayoutSizeMM(const QPageLayout& Layout, int& Width, int& Height);

// The print dialog for Edit's pages (range and copies), then the job; a message when the
// printer fails.
void PrintWithDialog(TEasyPrintPreview& Preview, QWidget* Parent);
void PrintEditor(TCustomEasyEdit* Edit, QWidget* Parent);
