/*
 * A line edit for CSS numbers: the Up and Down keys step the value, and a click selects the whole
 * text so that typing replaces it.
 */
#include "authoring/numberedit.h"

#include "authoring/cssvaluetext.h"

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QTimer>

TCssNumberEdit::TCssNumberEdit(QWidget* Parent, bool DigitsOnly) : QLineEdit(Parent) {
    // The pattern also accepts unfinished input such as "-" or "3.", so typing is not blocked
    // midway.
    if (DigitsOnly)
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("^-?\\d*(\\.\\d*)?$")), this));
}

// A step beyond Minimum or Maximum is dropped, not clamped, and emits no signal.
void TCssNumberEdit::Step(int Delta) {
    QString next = StepCssNumber(text(), Delta);
    const double value = QLocale::c().toDouble(next);
    if (value < Minimum || value > Maximum)
        return;
    setText(next);
    selectAll();
    emit stepped();
}

void TCssNumberEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
        Step(Event->key() == Qt::Key_Up ? 1 : -1);
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TCssNumberEdit::mousePressEvent(QMouseEvent* Event) {
    QLineEdit::mousePressEvent(Event);
    // After the press has placed the caret.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}
