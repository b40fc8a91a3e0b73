#pragma once
// The number boxes of the CSS value dialogs: a line edit whose Up and Down keys step the number
// by one, keeping its fraction ("1.5" goes to "2.5"), and whose text is selected by a click.
// With digits only, it takes a sign, digits and one decimal point and nothing else.
#include <QLineEdit>

class TCssNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCssNumberEdit(QWidget* Parent = nullptr, bool DigitsOnly = false);
    // Up (+1) or Down (-1) as the keys do.
    void Step(int Delta);
    // Stepping stays inside these bounds.
    double Minimum = -9999;
    double Maximum = 9999;

signals:
    // After a step by key or button (textChanged comes first).
    void stepped();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};
