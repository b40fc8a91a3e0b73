/*
 * Builds and centres a small modal window with a busy bar for the time a request runs. It ends in
 * one of two ways: the Cancel button rejects it, or RequestFinished accepts it when the request
 * that ended is the one held in ExpectedThread. The destructor clears the global pointer, so code
 * that tests fmAIProgress does not meet a deleted window.
 */
#include "assistant/aiprogress.h"

#include "assistant/aiservice.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmAIProgress* fmAIProgress = nullptr;

TfmAIProgress::TfmAIProgress(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmAIProgress"));
    setWindowTitle(tr("Waiting for AI..."));
    setModal(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // No range: the bar runs back and forth, since nobody knows how long the model takes.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);

    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(ProgressBar1);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(364, 99);
}

TfmAIProgress::~TfmAIProgress() {
    // Destroying an instance the global pointer does not name leaves that pointer alone.
    if (fmAIProgress == this)
        fmAIProgress = nullptr;
}

void TfmAIProgress::RequestFinished(THttpGetThread* Request) {
    // ExpectedThread turns null when its request is deleted; the first test keeps a null Request
    // from matching it then.
    if (ExpectedThread && Request == ExpectedThread.data())
        accept();
}

void TfmAIProgress::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Centred on the main window; without one, on the screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        // The frame includes the title bar, and move() expects the frame's corner too.
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}
