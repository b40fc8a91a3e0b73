/*
 * Asks whether a transfer may replace a file and turns the button pressed into an action and a
 * for-all flag. ConfirmOverwrite looks at FtpSettings.OverwritePrompt first; when it is on, it
 * runs TfrmConfirm, whose buttons each hand a number to Choose, and reads that number back after
 * exec returns. The check box writes the same setting, so it takes effect from the next call on
 * while the open question still waits for its button.
 */
#include "remote/overwriteconfirm.h"

#include "remote/ftpsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmConfirm::TfrmConfirm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowTitle(QStringLiteral("Confirm"));
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("Label1"));
    FLabel->setWordWrap(true);
    // A file name goes into this text: as plain text, a name holding markup characters is shown as
    // it is spelled and not rendered.
    FLabel->setTextFormat(Qt::PlainText);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    image->setPixmap(style()
                         ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                         .pixmap(iconSize, iconSize));
    image->setAlignment(Qt::AlignTop);

    FOverwrite = new QPushButton(QStringLiteral("&Overwrite"), this);
    FOverwriteAll = new QPushButton(QStringLiteral("Overwrite &All"), this);
    FSkip = new QPushButton(QStringLiteral("&Skip"), this);
    FSkipAll = new QPushButton(QStringLiteral("S&kip All"), this);
    FOverwrite->setObjectName(QStringLiteral("btnOverwrite"));
    FOverwriteAll->setObjectName(QStringLiteral("btnOverwriteAll"));
    FSkip->setObjectName(QStringLiteral("btnSkip"));
    FSkipAll->setObjectName(QStringLiteral("btnSkipAll"));
    // Return keeps the file that is there: replacing it is a choice made on purpose. The
    // buttons take the focus as default, so Skip also starts with it.
    for (QPushButton* b : {FOverwrite, FOverwriteAll, FSkipAll})
        b->setAutoDefault(false);
    FSkip->setDefault(true);
    FSkip->setFocus();
    connect(FOverwrite, &QPushButton::clicked, this, [this] { Choose(1); });
    connect(FSkip, &QPushButton::clicked, this, [this] { Choose(2); });
    connect(FOverwriteAll, &QPushButton::clicked, this, [this] { Choose(3); });
    connect(FSkipAll, &QPushButton::clicked, this, [this] { Choose(4); });

    FNoConfirm = new QCheckBox(QStringLiteral("Do not show this confirmation"), this);
    FNoConfirm->setObjectName(QStringLiteral("cbNoConfirm"));
    // The setting changes at once, so the next file of the same transfer is not asked about.
    connect(FNoConfirm, &QCheckBox::toggled, this,
            [](bool Checked) { FtpSettings.OverwritePrompt = !Checked; });

    auto* top = new QHBoxLayout;
    top->addWidget(image);
    top->addWidget(FLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FOverwrite);
    buttons->addWidget(FOverwriteAll);
    buttons->addWidget(FSkip);
    buttons->addWidget(FSkipAll);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addWidget(FNoConfirm);
    // The dialog keeps the size its contents ask for, so it grows with a long text and cannot be
    // resized by hand. The label's minimum width keeps the wrapped text from becoming a narrow
    // column.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FLabel->setMinimumWidth(320);
}

void TfrmConfirm::Choose(int Tag) {
    // Stored before done ends exec. Escape and the title bar do not pass here, so FAnswer then
    // keeps its 0.
    FAnswer = Tag;
    done(Tag);
}

void ConfirmOverwrite(QWidget* Owner, const QString& FileName, TFtpOverwriteAction& Action,
                      bool& ForAll, const QString& LocalDate, const QString& RemoteDate) {
    if (!FtpSettings.OverwritePrompt) {
        Action = foaOverwrite;
        return;
    }
    TfrmConfirm dialog(Owner);
    QString text = QStringLiteral("File %1 already exists.").arg(FileName);
    // Without a remote date neither date is shown. The two-value arg fills both places in one
    // pass, so a %2 inside the first value stays as text.
    if (!RemoteDate.isEmpty())
        text +=
            QStringLiteral("\n\nLocal version: %1\nRemote version: %2").arg(LocalDate, RemoteDate);
    dialog.Label1()->setText(text);
    dialog.exec();
    switch (dialog.Answer()) {
    case 1:
    case 3:
        Action = foaOverwrite;
        break;
    case 2:
    case 4:
        Action = foaCancel;
        break;
    // Answer 0 lands here: Action keeps what the caller put in, so it must hold a value before the
    // call.
    default:
        break;
    }
    ForAll = dialog.Answer() == 3 || dialog.Answer() == 4;
}
