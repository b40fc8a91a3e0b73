/*
 * Builds a modal-style notice in code: an information icon on the left, the message with a guide
 * link under it on the right, and an OK button below. The constructor does all the work; the text
 * comes from the caller and is fixed from then on, while the link and the button act through a
 * callback and a signal.
 */
#include "debugger/dbgnosession.h"

#include "debugger/dbgsettings.h"
#include "platform/qmlinklabel.h"
#include "shell/datamain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfmDbgNoSession::TfmDbgNoSession(const QString& Text, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmDbgNoSession"));
    setWindowTitle(QStringLiteral("PHP Debugger"));
    // This layout and the button row have no parent yet; the dialog's main layout takes them over
    // at the end.
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    lbMessage = new QLabel(Text, this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    // The text names settings and a command line, never markup.
    lbMessage->setTextFormat(Qt::PlainText);
    lbMessage->setWordWrap(true);
    lbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A word-wrapped label has no natural width, so this keeps long messages from becoming a
    // narrow column.
    lbMessage->setMinimumWidth(ScaleToDpi(460));
    column->addWidget(lbMessage);
    lbGuide = new TQmLinkLabel(this);
    lbGuide->setObjectName(QStringLiteral("lbGuide"));
    lbGuide->setText(QStringLiteral("Setting up the debugger, in the guide"));
    lbGuide->OnClick = [](QObject*) { OpenDebuggerGuide(); };
    column->addWidget(lbGuide, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(ScaleToDpi(6));
    layout->addLayout(buttons);
}
