/*
 * Shows an editor's pages in a window with paging, zooming and printing, and prints an editor
 * without that window. Toolbar, shortcuts, zoom list and mouse clicks all act on one preview
 * widget, and RefreshPageState then brings the page number and buttons up to date. Zooming is
 * either a fit mode, worked out again at each resize, or a fixed scale, at which only the
 * arrangement of pages is redone. Both print routes end in PrintWithDialog, which runs the dialog
 * on the preview's own printer. The paper size functions stand apart and read a page layout in
 * whole millimetres.
 */
#include "commands/printpreview.h"

#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString Caption = QStringLiteral("Corvel PHP");

void ReportPrintFailure(QWidget* Parent) {
    QMessageBox::warning(Parent, Caption, QStringLiteral("The document could not be printed."));
}

// An action of the window with its shortcut, its tool tip (before "|") and its long hint.
QAction* MakeCommand(QWidget* Owner, const QString& Text, const QKeySequence& Key,
                     const QString& Hint) {
    auto* a = new QAction(Text, Owner);
    a->setShortcut(Key);
    // Without a "|" the index is -1: left(-1) and mid(0) both give the whole hint, so the tool tip
    // and the long hint are then the same.
    const qsizetype bar = Hint.indexOf(u'|');
    a->setToolTip(Hint.left(bar));
    a->setStatusTip(Hint.mid(bar + 1));
    // Added to the window itself, so the shortcut works there without depending on a toolbar
    // button.
    Owner->addAction(a);
    return a;
}

} // namespace

const QList<int>& TPrintPreviewWindow::ZoomNumbers() {
    static const QList<int> numbers = {-1, -2, 25, 50, 75, 100, 150, 200, 400};
    return numbers;
}

TPrintPreviewWindow::TPrintPreviewWindow(TCustomEasyEdit* Edit, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(900, 700);
    // Starts maximized; the size set above is the one the window returns to when it is restored.
    setWindowState(windowState() | Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    FPreview = new TEasyPrintPreview(this);
    layout->addWidget(FPreview, 1);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    PagePanel = new QLabel(status);
    PagePanel->setFixedWidth(100);
    HintPanel = new QLabel(status);
    HintPanel->setFixedWidth(400);
    status->addWidget(PagePanel);
    status->addWidget(HintPanel);
    layout->addWidget(status);

    FirstCmd = MakeCommand(this, QStringLiteral("First"), QKeySequence(Qt::ALT | Qt::Key_F),
                           QStringLiteral("First|Go to first page"));
    PrevCmd = MakeCommand(this, QStringLiteral("Previous"), QKeySequence(Qt::ALT | Qt::Key_P),
                          QStringLiteral("Previous|Go to previous page"));
    NextCmd = MakeCommand(this, QStringLiteral("Next"), QKeySequence(Qt::ALT | Qt::Key_N),
                          QStringLiteral("Next|Go to next page"));
    LastCmd = MakeCommand(this, QStringLiteral("Last"), QKeySequence(Qt::ALT | Qt::Key_L),
                          QStringLiteral("Last|Go to last page"));
    ZoomCmd = MakeCommand(this, QStringLiteral("Zoom"), QKeySequence(Qt::ALT | Qt::Key_Z),
                          QStringLiteral("Zoom|Zoom In/Out"));
    PrintCmd = MakeCommand(this, QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                           QStringLiteral("Print|Print the document"));
    CloseCmd = MakeCommand(this, QStringLiteral("&Close"), QKeySequence(Qt::ALT | Qt::Key_C),
                           QStringLiteral("Close|Close Print Preview"));

    connect(FirstCmd, &QAction::triggered, this, [this] {
        FPreview->SetPageIndex(0);
        RefreshPageState();
    });
    connect(PrevCmd, &QAction::triggered, this, [this] {
        FPreview->SetPageIndex(std::max(FPreview->PageIndex() - 1, 0));
        RefreshPageState();
    });
    // The inner min stops at the last page: from index 4 of 5 pages, min(5, 4) stays at 4. The
    // outer max turns the -1 of an empty preview into 0.
    connect(NextCmd, &QAction::triggered, this, [this] {
        FPreview->SetPageIndex(
            std::max(std::min(FPreview->PageIndex() + 1, FPreview->PageCount() - 1), 0));
        RefreshPageState();
    });
    connect(LastCmd, &QAction::triggered, this, [this] {
        FPreview->SetPageIndex(std::max(FPreview->PageCount() - 1, 0));
        RefreshPageState();
    });
    connect(ZoomCmd, &QAction::triggered, this, [this] { FPreview->SetScale(100); });
    connect(PrintCmd, &QAction::triggered, this, [this] {
        // Looked up at each click, so the handler may be set or changed after the window is built.
        if (OnPrint)
            OnPrint();
        else
            PrintWithDialog(*FPreview, this);
    });
    connect(CloseCmd, &QAction::triggered, this, &QDialog::reject);

    bar->addAction(FirstCmd);
    bar->addAction(PrevCmd);
    bar->addAction(NextCmd);
    bar->addAction(LastCmd);
    bar->addSeparator();
    FZoom = new QComboBox(this);
    FZoom->setToolTip(ZoomCmd->toolTip());
    for (const int number : ZoomNumbers())
        FZoom->addItem(number == -1   ? QStringLiteral("Whole Page")
                       : number == -2 ? QStringLiteral("Page Width")
                                      : QStringLiteral("%1%").arg(number),
                       number);
    // The fit the window starts with.
    FZoom->setCurrentIndex(int(ZoomNumbers().indexOf(-2)));
    bar->addWidget(FZoom);
    // The activated signal comes only from a choice by the user, so setCurrentIndex, here and in
    // ChooseZoom, does not run ApplyZoom by itself.
    connect(FZoom, &QComboBox::activated, this,
            [this](int Index) { ApplyZoom(FZoom->itemData(Index).toInt()); });
    // The same list as a menu on the Zoom button's arrow.
    ZoomMenu = new QMenu(this);
    for (int i = 0; i < FZoom->count(); ++i) {
        const int number = FZoom->itemData(i).toInt();
        // The number is captured by value because the loop variable is gone when the menu is used.
        // Going through ChooseZoom keeps the list showing the same entry as the menu.
        connect(ZoomMenu->addAction(FZoom->itemText(i)), &QAction::triggered, this,
                [this, number] { ChooseZoom(number); });
    }
    ZoomCmd->setMenu(ZoomMenu);
    bar->addAction(ZoomCmd);
    // The toolbar makes the button itself, so it has to be asked for. This popup mode splits it:
    // the button triggers the command, the arrow opens the menu.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(ZoomCmd)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addSeparator();
    bar->addAction(PrintCmd);
    bar->addSeparator();
    bar->addAction(CloseCmd);

    // The cursor shows the magnifier; the clicks themselves are this window's (eventFilter).
    FPreview->SetUseMagnifier(true);
    // The filter sits on the viewport, since that is the widget of a scroll area that receives the
    // mouse events and whose size is fitted to.
    FPreview->viewport()->installEventFilter(this);
    FPreview->OnChange = [this](TEasyPrintPreview*) { RefreshPageState(); };
    FPreview->SetEditor(Edit);
    RefreshPageState();
}

// Changes only the hints of the print command; the printer itself is not selected here. An empty
// name restores the general texts.
void TPrintPreviewWindow::SetPrinterName(const QString& Name) {
    if (Name.isEmpty()) {
        PrintCmd->setToolTip(QStringLiteral("Print"));
        PrintCmd->setStatusTip(QStringLiteral("Print the document"));
        return;
    }
    PrintCmd->setToolTip(QStringLiteral("Print (") + Name + u')');
    PrintCmd->setStatusTip(QStringLiteral("Print the document on ") + Name);
}

void TPrintPreviewWindow::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The viewport gets its real size only around showing, so the fit is worked out here and not
    // in the constructor.
    Refit();
    FPreview->setFocus();
}

bool TPrintPreviewWindow::event(QEvent* Event) {
    // The long hints of the commands under the mouse go to the second panel.
    if (Event->type() == QEvent::StatusTip) {
        // Qt sends an empty tip when the mouse leaves a command, which clears the panel. Returning
        // true keeps the event from going on to a parent.
        HintPanel->setText(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QDialog::event(Event);
}

bool TPrintPreviewWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPreview->viewport()) {
        // The second press of a quick pair arrives as a double click, so both types are handled
        // and each click zooms one step. The release is swallowed as well, so the preview sees
        // neither half of a click.
        if (Event->type() == QEvent::MouseButtonPress ||
            Event->type() == QEvent::MouseButtonDblClick) {
            FPreview->setFocus(Qt::MouseFocusReason);
            ZoomByClick(static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton);
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease)
            return true;
        // The filter runs before the viewport has handled its own resize. The queued call fits
        // after that handling, and it is dropped if the window is destroyed first. The event
        // itself is passed on.
        if (Event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(
                this, [this] { Refit(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(Watched, Event);
}

// A number that is not in the list is ignored, leaving list and scale as they were. Selecting the
// entry in code does not apply it, hence the direct call.
void TPrintPreviewWindow::ChooseZoom(int Number) {
    const int index = FZoom->findData(Number);
    if (index < 0)
        return;
    FZoom->setCurrentIndex(index);
    ApplyZoom(Number);
}

// Positive numbers are percentages: 75 fixes the scale at 75 and arranges the pages for it.
// Otherwise -1 selects the whole page and any other value the page width. FFixedScale must be set
// before Refit, which chooses its way by it.
void TPrintPreviewWindow::ApplyZoom(int Number) {
    if (Number > 0) {
        FFixedScale = true;
        FPreview->SetScale(Number);
        FPreview->FitPagesToWindow(FPreview->viewport()->rect());
    } else {
        FFixedScale = false;
        FScaleType = Number == -1 ? stWholePage : stPageWidth;
        Refit();
    }
    RefreshPageState();
}

void TPrintPreviewWindow::Refit() {
    // Fitting can show or hide a scroll bar and so resize the view once more: that resize
    // fits again, but never from inside a fit.
    if (FFitting)
        return;
    FFitting = true;
    // The viewport's rectangle leaves out the scroll bars, so it changes when one appears or goes.
    const QRect client = FPreview->viewport()->rect();
    if (FFixedScale)
        FPreview->FitPagesToWindow(client);
    else
        FPreview->ZoomToFit(client, TEasyScaleType(FScaleType));
    FFitting = false;
}

// Steps from the current scale, even one a fit has produced: 100 becomes 150 with the left button
// and 50 with another. At a limit the scale stays, but the fit mode is still given up, so later
// resizes keep the scale.
void TPrintPreviewWindow::ZoomByClick(bool In) {
    FFixedScale = true;
    const int scale = FPreview->Scale();
    if (In && scale < 400)
        FPreview->SetScale(scale + 50);
    else if (!In && scale > 50)
        FPreview->SetScale(scale - 50);
    FPreview->FitPagesToWindow(FPreview->viewport()->rect());
    RefreshPageState();
}

// To be called after whatever may change the page or the page count. Page indexes count from 0 and
// the panel from 1. Only First and Last are disabled at the ends; Previous and Next stay enabled
// and rely on their own clamping.
void TPrintPreviewWindow::RefreshPageState() {
    const int index = FPreview->PageIndex();
    const int count = FPreview->PageCount();
    FirstCmd->setEnabled(index > 0);
    LastCmd->setEnabled(index < count - 1);
    PagePanel->setText(QStringLiteral(" Page: %1").arg(index + 1));
}

void GetPageLayoutSizeMM(const QPageLayout& Layout, int& Width, int& Height) {
    // The full rectangle ignores the margins and follows the orientation: A4 in landscape gives
    // 297 x 210.
    const QSizeF mm = Layout.fullRect(QPageLayout::Millimeter).size();
    if (!Layout.isValid() || mm.width() < 1 || mm.height() < 1)
        throw std::runtime_error("the printer has no page size");
    // A size given in millimetres comes back exact; one given in inches or points may come back
    // a hair under a whole millimetre it reaches.
    constexpr double Slack = 1e-6;
    // Letter paper, 215.9 x 279.4, becomes 215 x 279, while 209.9999999 still counts as 210. When
    // the function throws, neither output has been written.
    Width = int(std::floor(mm.width() + Slack));
    Height = int(std::floor(mm.height() + Slack));
}

void GetPrinterPageSizeMM(const QPrinter& Printer, int& Width, int& Height) {
    GetPageLayoutSizeMM(Printer.pageLayout(), Width, Height);
}

void PrintWithDialog(TEasyPrintPreview& Preview, QWidget* Parent) {
    // A reference to the preview's own printer, so what the user picks in the dialog is set on
    // that printer and read back from it below.
    QPrinter& printer = Preview.Printer();
    QPrintDialog dialog(&printer, Parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The upper bound is at least 1, so the page range stays valid for a preview without pages.
    dialog.setMinMax(1, std::max(Preview.PageCount(), 1));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog counts pages from 1 and PrintEx from 0: pages 2 to 4 are passed as 1 and 3.
    // Without a chosen range the flag is false, and the bounds may be -1, as an unset page is 0.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!Preview.PrintEx(printer.fromPage() - 1, printer.toPage() - 1, range,
                         std::max(printer.copyCount(), 1)))
        ReportPrintFailure(Parent);
}

// Uses a preview that is never shown, just for its pages and printer; it lives until the dialog
// and the print call have returned.
void PrintEditor(TCustomEasyEdit* Edit, QWidget* Parent) {
    TEasyPrintPreview preview;
    preview.SetEditor(Edit);
    PrintWithDialog(preview, Parent);
}
