#pragma once
// The "Edit Value" dialog: one number with an optional unit ("12px") or percent sign, edited in
// a spin field whose step and decimals follow the number (1, 0.1 or 0.01), with the units of the
// caller's list in a combo box. Used by the Inspector, the line-height command and the value
// picks of CSS completion.
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

// A spin field that may be left blank and reads and writes numbers with a "." whatever the
// user's locale; it shows as many decimals as the change rule of the dialog asks for.
class TBlankSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TBlankSpinBox(QWidget* Parent = nullptr);
    // Decimals shown (the value itself keeps four).
    void SetShownDecimals(int Decimals);
    int ShownDecimals() const { return FShown; }
    bool IsBlank() const;
    // The line edit inside, for its text as typed.
    QLineEdit* Edit() const { return lineEdit(); }

    QValidator::State validate(QString& Text, int& Pos) const override;
    double valueFromText(const QString& Text) const override;
    QString textFromValue(double Value) const override;
    void fixup(QString& Text) const override;
    // A step writes the number with the decimals its new value asks for.
    void stepBy(int Steps) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int FShown = 0;
};

class TfmEditNum : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditNum(QWidget* Parent = nullptr);

    // Fills the dialog: Mode 1 shows the units of Units ("px|em|%"), 2 the "%" sign, any other
    // a plain number. With MatchUnits the unit of Value selects its entry of the list.
    void Load(const QString& Value, int Mode, const QString& Units, bool MatchUnits);
    // The combo's entries: each piece between "|" separators, empty ones too.
    void LoadUnits(const QString& Units);
    // The edited value: the number with the unit or "%"; empty when the number was blanked.
    QString ResultText() const;
    // Whether ResultText differs from what it was right after Load.
    bool Changed() const;

    TBlankSpinBox* edValue = nullptr;
    QLabel* lbUnits = nullptr;
    QComboBox* cbxUnits = nullptr;
    QLabel* lbPercent = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    // Step and decimals after every change of the value: whole numbers step by 1, tenths by
    // 0.1, anything finer by 0.01.
    void ValueChanged(double Value);
    int FMode = 0;
    QString FShownResult;
};

// Shows the dialog modally; on OK with a change Value becomes the edited value and the answer
// is true. OK without a change answers false and leaves Value as written.
bool EditNumValueText(QString& Value, int Mode, const QString& Units, bool MatchUnits);
