/*
 * Asks a question with three buttons whose clicks, like the Y, N and C keys, go through Finish,
 * which stores the answer before it closes the dialog. Escape and the close box arrive through
 * reject instead, which sets the answer to Cancel itself. The position is a separate step: CalcPos
 * measures the dialog and moves it.
 */
#include "search/replaceprompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TfmReplace::TfmReplace(QWidget* Parent) : QDialog(Parent), FAnswer(QMessageBox::Cancel) {
    setWindowTitle(QStringLiteral("Replace in Files"));
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    auto* text = new QLabel(QStringLiteral("Would you like to replace this occurrence?"), this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::YesRole);
    QPushButton* no = buttons->addButton(QStringLiteral("&No"), QDialogButtonBox::NoRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { Finish(QMessageBox::Yes); });
    connect(no, &QPushButton::clicked, this, [this] { Finish(QMessageBox::No); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(QMessageBox::Cancel); });
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfmReplace::Finish(int Answer) {
    FAnswer = Answer;
    done(Answer == QMessageBox::Cancel ? QDialog::Rejected : QDialog::Accepted);
}

void TfmReplace::reject() {
    FAnswer = QMessageBox::Cancel;
    QDialog::reject();
}

void TfmReplace::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Y:
        Finish(QMessageBox::Yes);
        return;
    case Qt::Key_N:
        Finish(QMessageBox::No);
        return;
    case Qt::Key_C:
        Finish(QMessageBox::Cancel);
        return;
    default:
        // The base class turns Escape into reject and lets Enter press the default button, Yes.
        QDialog::keyPressEvent(Event);
    }
}

void TfmReplace::CalcPos(int X, int Y) {
    // The size must be settled first, because the limits below use width() and height().
    adjustSize();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    QPoint at(X, Y);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919, a dialog 300 wide asked for at x = 1800 goes to 1619. The
        // inner std::max keeps the upper limit from falling below the lower one, which std::clamp
        // requires; a dialog wider than the screen therefore sits at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
}
