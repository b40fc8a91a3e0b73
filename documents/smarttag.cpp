#include "documents/smarttag.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QToolButton>

#include <algorithm>

namespace {

QPointer<TfmSmart> TheSmartTag;

struct TSmartFeature {
    const char* Caption;
    bool& (*Setting)();
};

// The caption of the switch-off item and the setting it switches off, per feature.
const TSmartFeature& Feature(TSmartButtonType Type) {
    static const TSmartFeature features[] = {
        {"&Disable HTML Tag Auto Complete", []() -> bool& { return AppSettings.HtmlAutoComplete; }},
        {"&Disable CSS Brace Auto Complete", []() -> bool& { return AppSettings.CompleteBraces; }},
        {"&Disable Curly Bracket Auto Complete",
         []() -> bool& { return AppSettings.CurlyBracketAutoComplete; }},
        {"&Disable Round Bracket Auto Complete",
         []() -> bool& { return AppSettings.optRoundBracketAutoComplete; }},
        {"&Disable Square Bracket Auto Complete",
         []() -> bool& { return AppSettings.SquareBracketAutoComplete; }},
        {"&Disable Single Quotes Auto Complete",
         []() -> bool& { return AppSettings.SingleQuoteAutoComplete; }},
        {"&Disable Double Quotes Auto Complete",
         []() -> bool& { return AppSettings.DoubleQuoteAutoComplete; }},
        {"&Disable Curly Bracket Auto Indent",
         []() -> bool& { return AppSettings.CurlyBracketAutoIndent; }},
        {"&Disable Auto Replace", []() -> bool& { return AppSettings.AutoReplace; }},
        {"&Disable HTML Tag Auto Indent", []() -> bool& { return AppSettings.HtmlAutoIndent; }},
        {"&Disable Mismatching Indenting Fix On Paste",
         []() -> bool& { return AppSettings.ReindentOnPaste; }},
    };
    return features[std::clamp(int(Type), 0, int(std::size(features)) - 1)];
}

// The button's picture: a small lightning flash on a rounded amber square.
QIcon SmartIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xB0, 0x70, 0x00));
    p.setBrush(QColor(0xFF, 0xC8, 0x3C));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QPainterPath flash;
    flash.moveTo(9, 2);
    flash.lineTo(4, 9);
    flash.lineTo(7.5, 9);
    flash.lineTo(6, 14);
    flash.lineTo(12, 6.5);
    flash.lineTo(8.5, 6.5);
    flash.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x30, 0x00));
    p.drawPath(flash);
    return QIcon(pixmap);
}

// The undo item's picture: an arrow bending back.
QIcon UndoIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x50, 0xA0), 2));
    p.drawArc(QRectF(4, 4, 9, 8), 90 * 16, -200 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x50, 0xA0));
    p.drawPolygon(QPolygonF({QPointF(1, 5), QPointF(7, 1), QPointF(7, 9)}));
    return QIcon(pixmap);
}

} // namespace

TfmSmart::TfmSmart(QWidget* AParent) : QWidget(AParent) {
    // A child of the editor's text area, not a window of its own: Wayland neither places a
    // top-level window where the program asks nor leaves the keyboard with the editor when
    // one shows, and the typing that follows would be lost.
    setObjectName(QStringLiteral("fmSmart"));
    setWindowTitle(QStringLiteral("Smart Tag"));
    setFocusPolicy(Qt::NoFocus);
    hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FMenuButton = new QToolButton(this);
    FMenuButton->setObjectName(QStringLiteral("tbMenu"));
    FMenuButton->setIcon(SmartIcon());
    FMenuButton->setPopupMode(QToolButton::InstantPopup);
    FMenuButton->setFocusPolicy(Qt::NoFocus);
    FMenuButton->setAutoRaise(false);
    layout->addWidget(FMenuButton);

    FMenu = new QMenu(this);
    FOption = FMenu->addAction(QStringLiteral("&Disable This Feature"));
    FOption->setObjectName(QStringLiteral("tbOption"));
    FUndo = FMenu->addAction(UndoIcon(), QStringLiteral("&Undo This Feature"));
    FUndo->setObjectName(QStringLiteral("tbUndo"));
    FUndo->setVisible(false);
    FMenu->addSeparator();
    FDisable = FMenu->addAction(QStringLiteral("Disable &Smart Button"));
    FDisable->setObjectName(QStringLiteral("tbDisable"));
    FMenu->addSeparator();
    FClose = FMenu->addAction(QStringLiteral("&Close"));
    FClose->setObjectName(QStringLiteral("tbClose"));
    FMenuButton->setMenu(FMenu);
    connect(FOption, &QAction::triggered, this, &TfmSmart::tbOptionClick);
    connect(FUndo, &QAction::triggered, this, &TfmSmart::tbUndoClick);
    connect(FDisable, &QAction::triggered, this, &TfmSmart::tbDisableClick);
    connect(FClose, &QAction::triggered, this, &TfmSmart::tbCloseClick);
    connect(FMenu, &QMenu::aboutToShow, this, &TfmSmart::tbMenuPopup);
    // Once the menu is closed again the Smart Tag goes by itself as before; a menu opened
    // once must not keep every later Smart Tag on the screen.
    connect(FMenu, &QMenu::aboutToHide, this, [this] { FMenuTag = 0; });

    FCloseTimer.setInterval(4000);
    connect(&FCloseTimer, &QTimer::timeout, this, &TfmSmart::CloseTimerTimer);
    adjustSize();
    setFixedSize(sizeHint());
}

TfmSmart::~TfmSmart() = default;

void TfmSmart::ExecuteSmartTag(TSmartButtonType Type, TSmartButtonPos Position, int Offset) {
    if (isVisible())
        hide();
    FType = Type;
    TEasyEdit* editor = GetActiveEditor();
    if (!editor)
        return;
    QWidget* area = editor->viewport();
    if (parentWidget() != area)
        setParent(area);
    // Word wrap places the caret by its rows; the text point is what both agree on.
    QPoint anchor = editor->TextToPixelPoint(editor->CurrentPosition());
    const bool lower = Position == sbpLowerLeft || Position == sbpLowerRight;
    const bool right = Position == sbpUpperRight || Position == sbpLowerRight;
    if (lower)
        anchor.ry() += editor->Painter().GetDefaultLineHeight();
    const QSize size = this->size();
    const int top = lower ? anchor.y() + Offset : anchor.y() - size.height() - Offset;
    const int left = right ? anchor.x() + Offset : anchor.x() - size.width() - Offset;
    // Beside a caret at the text area's edge it stays inside, where it can be seen and clicked.
    move(std::clamp(left, 0, std::max(0, area->width() - size.width())),
         std::clamp(top, 0, std::max(0, area->height() - size.height())));

    FUndo->setVisible(false);
    FOption->setText(QString::fromLatin1(Feature(Type).Caption));
    if (Type == sbtReindentOnPaste) {
        FUndo->setText(QStringLiteral("&Undo Mismatching Indenting Fix"));
        FUndo->setVisible(true);
    }
    show();
    raise();
    GiveFocusBack();
}

void TfmSmart::CacheUndoPos(TCustomEasyEdit* Editor, int UndoPos, const QStringList& Lines) {
    FCachedEditor = Editor;
    FCachedUndoPos = UndoPos;
    FCachedSL = Lines;
    FCachedOffset = Editor ? Editor->TextPointToPos(Editor->CurrentPosition()) : 0;
    FCachedTextLength = Editor ? Editor->GetTextLen() : 0;
}

void TfmSmart::tbOptionClick() {
    Feature(FType).Setting() = false;
    close();
}

void TfmSmart::tbDisableClick() {
    AppSettings.SmartButton = false;
    close();
}

void TfmSmart::tbUndoClick() {
    TEasyEdit* editor = GetActiveEditor();
    // Only in the editor that was pasted into, and only while it is the active one.
    if (FType != sbtReindentOnPaste || !editor || editor != FCachedEditor) {
        close();
        return;
    }
    TCustomEasyEditSource& doc = *editor->EditSource();
    while (editor->CanUndo() && doc.UndoList().Count() > FCachedUndoPos) {
        const int before = doc.UndoList().Count();
        editor->Undo();
        // An undo that took nothing away would loop for ever.
        if (doc.UndoList().Count() >= before)
            break;
    }
    {
        QScopedValueRollback<bool> noReindent(AppSettings.ReindentOnPaste, false);
        const int grown = editor->GetTextLen() - FCachedTextLength;
        if (doc.UndoList().Count() < FCachedUndoPos && grown > 0) {
            // The paste replaced a selection, and its undo step brought the selected text
            // back with it: that text makes way again, now for the text as it was.
            editor->SetSelStart(FCachedOffset);
            editor->SetSelLength(grown);
            editor->SetSelText(FCachedSL.join(QStringLiteral("\r\n")));
        } else {
            editor->PasteStrings(FCachedSL, slStream);
        }
    }
    // As after a paste: nothing selected, the caret behind the text.
    if (editor->SelAvail()) {
        const QRect r = editor->SelRect();
        editor->SetCurrentPosition(QPoint(r.right(), r.bottom()));
    }
    editor->SetSelection(QRect(editor->CurrentPosition(), editor->CurrentPosition()), slNone);
    close();
    GiveFocusBack();
}

void TfmSmart::tbCloseClick() {
    close();
}

void TfmSmart::tbMenuPopup() {
    FMenuTag = 1;
}

void TfmSmart::CloseTimerTimer() {
    if (FMenuTag == 0)
        close();
}

void TfmSmart::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FCloseTimer.start();
}

void TfmSmart::hideEvent(QHideEvent* Event) {
    FCloseTimer.stop();
    QWidget::hideEvent(Event);
}

void TfmSmart::closeEvent(QCloseEvent* Event) {
    // Closed, not only hidden for the next showing: the pasted lines are no longer needed.
    FCloseTimer.stop();
    FCachedSL.clear();
    QWidget::closeEvent(Event);
}

void TfmSmart::GiveFocusBack() {
    TChildForm* child = ChildFormManager->ActiveChild();
    if (!child)
        return;
    if (QWidget* top = child->window(); top && top != window())
        top->activateWindow();
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetEditorFocus();
    else
        child->Editor()->setFocus();
}

TfmSmart* SmartTag() {
    if (!TheSmartTag) {
        // It moves into the text area of the editor it is shown for; until then it waits,
        // hidden, in the active one's or the main window.
        QWidget* owner = nullptr;
        if (TEasyEdit* editor = GetActiveEditor())
            owner = editor->viewport();
        else
            owner = TLarkwell::MainForm();
        TheSmartTag = new TfmSmart(owner);
    }
    return TheSmartTag;
}

void CloseSmartTag() {
    if (TheSmartTag && TheSmartTag->isVisible())
        TheSmartTag->close();
}

void ShowSmartTag(TSmartButtonType Type, TSmartButtonPos Position, int Offset) {
    if (AppSettings.SmartButton)
        SmartTag()->ExecuteSmartTag(Type, Position, Offset);
}
