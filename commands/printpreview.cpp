#include "commands/printpreview.h"

#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

const QString Caption = QStringLiteral("Corvel PHP");

// The zoom list: the two fits first, then fixed scales.
const int ZoomScales[] = {-2, -1, 25, 50, 75, 100, 150, 200};

void ReportPrintFailure(QWidget* Parent) {
    QMessageBox::warning(Parent, Caption, QStringLiteral("The document could not be printed."));
}

} // namespace

TPrintPreviewWindow::TPrintPreviewWindow(TCustomEasyEdit* Edit, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    FPreview = new TEasyPrintPreview(this);
    layout->addWidget(FPreview, 1);

    QAction* print = bar->addAction(QStringLiteral("&Print..."));
    connect(print, &QAction::triggered, this, [this] {
        if (OnPrint)
            OnPrint();
        else
            PrintWithDialog(*FPreview, this);
    });
    bar->addSeparator();
    QAction* prev = bar->addAction(QStringLiteral("Previous Page"));
    prev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    connect(prev, &QAction::triggered, this,
            [this] { FPreview->SetPageIndex(FPreview->PageIndex() - 1); });
    QAction* next = bar->addAction(QStringLiteral("Next Page"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    connect(next, &QAction::triggered, this, [this] {
        if (FPreview->PageIndex() < FPreview->PageCount() - 1)
            FPreview->SetPageIndex(FPreview->PageIndex() + 1);
    });
    FPageLabel = new QLabel(this);
    FPageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(FPageLabel);
    bar->addSeparator();
    FZoom = new QComboBox(this);
    for (const int scale : ZoomScales)
        FZoom->addItem(scale == -2   ? QStringLiteral("Whole Page")
                       : scale == -1 ? QStringLiteral("Page Width")
                                     : QStringLiteral("%1%").arg(scale));
    bar->addWidget(FZoom);
    connect(FZoom, &QComboBox::currentIndexChanged, this, [this] { ZoomChanged(); });
    QAction* many = bar->addAction(QStringLiteral("&Several Pages"));
    connect(many, &QAction::triggered, this, [this] {
        FPreview->SetScale(std::min(FPreview->Scale(), 40));
        FPreview->FitPagesToWindow(FPreview->viewport()->rect());
    });
    bar->addSeparator();
    QAction* close = bar->addAction(QStringLiteral("&Close"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    FPreview->SetUseMagnifier(true);
    FPreview->OnChange = [this](TEasyPrintPreview*) { UpdatePageLabel(); };
    FPreview->SetEditor(Edit);
    UpdatePageLabel();
}

void TPrintPreviewWindow::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    ZoomChanged();
    FPreview->setFocus();
}

void TPrintPreviewWindow::ZoomChanged() {
    const int scale =
        ZoomScales[std::clamp(FZoom->currentIndex(), 0, int(std::size(ZoomScales)) - 1)];
    const QRect client = FPreview->viewport()->rect();
    if (scale < 0) {
        FPreview->ZoomToFit(client, scale == -2 ? stWholePage : stPageWidth);
    } else {
        FPreview->SetRows(1);
        FPreview->SetColumns(1);
        FPreview->SetScale(scale);
    }
    UpdatePageLabel();
}

void TPrintPreviewWindow::UpdatePageLabel() {
    const int count = FPreview->PageCount();
    FPageLabel->setText(
        QStringLiteral("Page %1 of %2").arg(std::min(FPreview->PageIndex() + 1, count)).arg(count));
}

void PrintWithDialog(TEasyPrintPreview& Preview, QWidget* Parent) {
    QPrinter& printer = Preview.Printer();
    QPrintDialog dialog(&printer, Parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, std::max(Preview.PageCount(), 1));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!Preview.PrintEx(printer.fromPage() - 1, printer.toPage() - 1, range,
                         std::max(printer.copyCount(), 1)))
        ReportPrintFailure(Parent);
}

void PrintEditor(TCustomEasyEdit* Edit, QWidget* Parent) {
    TEasyPrintPreview preview;
    preview.SetEditor(Edit);
    PrintWithDialog(preview, Parent);
}
