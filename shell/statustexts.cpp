/*
 * Fills the panes of the one registered status bar and words the encoding names. The setters go
 * through GStatusBar, and SetStatusText also asks GMacroRecordAction. Both are guarded pointers
 * that turn null when their object is destroyed, so callers need no check of their own, and an
 * update without a bar is dropped, not kept for later.
 */
#include "shell/statustexts.h"

#include "foundation/messagetexts.h"
#include "foundation/proclib.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QLabel>

namespace {
QPointer<TShellStatusBar> GStatusBar;
QPointer<QAction> GMacroRecordAction;

QLabel* MakePane(QWidget* Parent, const char* Name) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setContentsMargins(6, 0, 6, 0);
    return label;
}

// True when the bar draws its text in white, as the dark interface styles do.
bool WhiteText(const QWidget& Bar) {
    return Bar.palette().color(QPalette::WindowText) == QColor(Qt::white);
}
} // namespace

TShellStatusBar::TShellStatusBar(QWidget* AParent)
    : QStatusBar(AParent), FMain(MakePane(this, "StatusPanelMain")),
      FSize(MakePane(this, "StatusPanelSize")), FPosition(MakePane(this, "StatusPanelPosition")),
      FModified(MakePane(this, "StatusPanelModified")),
      FEncoding(MakePane(this, "StatusPanelEncoding")) {
    setSizeGripEnabled(true);
    // Every pane is permanent: a temporary message of Qt's own would hide the main pane.
    addPermanentWidget(FMain, 1);
    // Plain text shows a message holding "<b>" as written instead of reading it as markup.
    FMain->setTextFormat(Qt::PlainText);
    for (QLabel* pane : {FSize, FPosition, FModified, FEncoding}) {
        pane->setTextFormat(Qt::PlainText);
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameShape(QFrame::StyledPanel);
        addPermanentWidget(pane);
    }
    // Room for the widest usual texts, so that the panes do not jump while the caret moves.
    const QFontMetrics fm(font());
    // The 12 added to each width makes up for the left and right margins of 6 from MakePane.
    FSize->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("9999.99 kb")) + 12);
    FPosition->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("99999 : 999")) + 12);
    FModified->setMinimumWidth(fm.horizontalAdvance(Modif) + 12);
    FEncoding->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("UTF-16")) + 12);
}

void SetShellStatusBar(TShellStatusBar* Bar) {
    GStatusBar = Bar;
}

TShellStatusBar* ShellStatusBar() {
    return GStatusBar.data();
}

void SetMacroRecordAction(QAction* Action) {
    GMacroRecordAction = Action;
}

void SetStatusSize(qint64 Size) {
    if (GStatusBar)
        GStatusBar->StatusPanelSize()->setText(FormatFileSize(Size));
}

void SetStatusPosition(int Column, int Line) {
    if (GStatusBar)
        GStatusBar->StatusPanelPosition()->setText(QStringLiteral("%1 : %2").arg(Line).arg(Column));
}

void SetStatusModified(bool Modified) {
    // An empty text clears the mark while the pane keeps its place through its minimum width.
    if (GStatusBar)
        GStatusBar->StatusPanelModified()->setText(Modified ? Modif : QString());
}

void SetStatusEncoding(const TEncodingPtr& Encoding) {
    if (!GStatusBar)
        return;
    GStatusBar->StatusPanelEncoding()->setText(StatusEncodingText(Encoding));
}

QString StatusEncodingText(const TEncodingPtr& Encoding) {
    const TEncodingPtr encoding =
        Encoding ? Encoding : EncodingFromCode(AppSettings.DefaultEncoding);
    // A legacy page by its own name ("windows-1252"), not by the family's.
    if (EncodingToCode(encoding, -1) == 0)
        return encoding->EncodingName();
    // The preamble is the byte-order mark: a big-endian UTF-16 encoding with an empty one comes
    // out as "UTF-16BE without BOM".
    const bool mark = !encoding->GetPreamble().isEmpty();
    if (dynamic_cast<const TUTF8Encoding*>(encoding.get()))
        return mark ? QStringLiteral("UTF-8") : QStringLiteral("UTF-8 without BOM");
    if (auto* utf16 = dynamic_cast<const TUnicodeEncoding*>(encoding.get())) {
        const QString name =
            utf16->IsBigEndian() ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16");
        return mark ? name : name + QStringLiteral(" without BOM");
    }
    return encoding->EncodingName();
}

void SetStatusText(const QString& Text, bool Important) {
    if (!GStatusBar)
        return;
    // A message posted during recording is dropped, not shown afterwards.
    if (GMacroRecordAction && GMacroRecordAction->isChecked())
        return;
    QLabel* pane = GStatusBar->StatusPanelMain();
    // Read from the bar, not the pane: the pane's own palette still holds the colour of the last
    // message, such as 0xFFF0D0 after an important one on a dark bar.
    const bool white = WhiteText(*GStatusBar);
    QFont font = pane->font();
    // Weight and colour are set for every message, so an ordinary one clears the look an important
    // one left.
    font.setBold(Important);
    pane->setFont(font);
    QPalette palette = pane->palette();
    QColor color = white ? QColor(Qt::white) : GStatusBar->palette().color(QPalette::WindowText);
    if (Important)
        color = white ? QColor(0xFF, 0xF0, 0xD0) : QColor(Qt::red);
    palette.setColor(QPalette::WindowText, color);
    pane->setPalette(palette);
    pane->setText(Text);
}

QString GetStatusText() {
    // This is what the pane shows now, which during recording can differ from the text last passed
    // to SetStatusText.
    return GStatusBar ? GStatusBar->StatusPanelMain()->text() : QString();
}
