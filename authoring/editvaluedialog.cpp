/*
 * Edits one CSS number and its unit in a modal dialog, on a spin box that can also be empty.
 * EditNumValueText runs the whole path: Load splits the value and fills the fields, the user edits
 * them, and ResultText joins number and unit again. Load ends by storing that joined text and
 * Changed compares against it, so the caller's string is replaced only after an edit. Whenever the
 * number changes, ValueChanged sets how many decimals the box shows and how far one step goes.
 */
#include "authoring/editvaluedialog.h"

#include "authoring/authoringtools.h"
#include "authoring/cssvaluetext.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

TBlankSpinBox::TBlankSpinBox(QWidget* Parent) : QDoubleSpinBox(Parent) {
    // The C locale makes the point the decimal sign whatever the system language, as CSS needs.
    setLocale(QLocale::c());
    // The four decimals are also built into the pattern in validate and the factor 10000 in
    // ValueChanged; the three must change together.
    setDecimals(4);
    setRange(-5000, 5000);
    setKeyboardTracking(true);
    setGroupSeparatorShown(false);
}

void TBlankSpinBox::SetShownDecimals(int Decimals) {
    if (FShown == Decimals)
        return;
    // The number is only stored; the field's text follows when textFromValue next runs.
    FShown = Decimals;
}

bool TBlankSpinBox::IsBlank() const {
    return lineEdit()->text().trimmed().isEmpty();
}

QValidator::State TBlankSpinBox::validate(QString& Text, int&) const {
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d*(\\.\\d{0,4})?$"));
    const QString t = Text.trimmed();
    // Empty text is acceptable, which lets the user leave the field blank.
    if (t.isEmpty())
        return QValidator::Acceptable;
    if (!number.match(t).hasMatch())
        return QValidator::Invalid;
    // Unfinished input such as "-" or "1." must not be refused, or the user could not type on.
    if (t == QLatin1String("+") || t == QLatin1String("-") || t == QLatin1String(".") ||
        t.endsWith(u'.'))
        return QValidator::Intermediate;
    const double v = QLocale::c().toDouble(t);
    // A number out of range, such as "6000", can be typed but does not count as finished.
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

double TBlankSpinBox::valueFromText(const QString& Text) const {
    const QString n = CssNumberPart(Text);
    return n.isEmpty() ? 0.0 : QLocale::c().toDouble(n);
}

QString TBlankSpinBox::textFromValue(double Value) const {
    QString out = QLocale::c().toString(Value, 'f', FShown);
    // A small negative value can round to zero and keep its sign: -0.04 at one decimal would read
    // "-0.0" and is shown as "0.0".
    if (out.startsWith(u'-') && QLocale::c().toDouble(out) == 0.0)
        out.remove(0, 1);
    return out;
}

void TBlankSpinBox::fixup(QString& Text) const {
    if (Text.trimmed().isEmpty())
        return;
    QDoubleSpinBox::fixup(Text);
}

void TBlankSpinBox::showEvent(QShowEvent* Event) {
    // Showing writes the value into the field: a blank one stays blank.
    const bool blank = IsBlank();
    QDoubleSpinBox::showEvent(Event);
    if (blank)
        lineEdit()->clear();
}

void TBlankSpinBox::focusOutEvent(QFocusEvent* Event) {
    // Leaving the field reads its text as a number: a blank one stays blank.
    const bool blank = IsBlank();
    QDoubleSpinBox::focusOutEvent(Event);
    if (blank)
        lineEdit()->clear();
}

void TBlankSpinBox::keyPressEvent(QKeyEvent* Event) {
    // Enter makes the base class read the field and write a number into it, so the blank state is
    // noted before the call and restored after it.
    const bool blank = IsBlank();
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    QDoubleSpinBox::keyPressEvent(Event);
    if (blank && enter)
        lineEdit()->clear();
}

void TBlankSpinBox::stepBy(int Steps) {
    QDoubleSpinBox::stepBy(Steps);
    // The base step emits valueChanged, and ValueChanged may then pick another number of decimals,
    // so the text is written again: 0.9 plus 0.1 shows "1", not "1.0".
    lineEdit()->setText(textFromValue(value()));
    selectAll();
}

TfmEditNum::TfmEditNum(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Edit Value"));
    setObjectName(QStringLiteral("fmEditNum"));
    edValue = new TBlankSpinBox(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    auto* lbValue = new QLabel(QStringLiteral("&Value:"), this);
    lbValue->setBuddy(edValue);
    lbUnits = new QLabel(QStringLiteral("&Units:"), this);
    cbxUnits = new QComboBox(this);
    cbxUnits->setObjectName(QStringLiteral("cbxUnits"));
    // Editable, so that Load can show a unit the list lacks.
    cbxUnits->setEditable(true);
    lbUnits->setBuddy(cbxUnits);
    lbPercent = new QLabel(QStringLiteral("%"), this);
    // Load shows the units row in mode 1 and the percent sign in mode 2; in other modes just the
    // number is visible.
    lbUnits->hide();
    cbxUnits->hide();
    lbPercent->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(lbValue, 0, 0);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(edValue, 1);
    valueRow->addWidget(lbPercent);
    grid->addLayout(valueRow, 0, 1);
    grid->addWidget(lbUnits, 1, 0);
    grid->addWidget(cbxUnits, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addStretch(1);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edValue, &QDoubleSpinBox::valueChanged, this, &TfmEditNum::ValueChanged);
}

void TfmEditNum::LoadUnits(const QString& Units) {
    cbxUnits->clear();
    if (Units.isEmpty())
        return;
    cbxUnits->addItems(Units.split(u'|'));
}

void TfmEditNum::ValueChanged(double Value) {
    // As many decimals as the value has, up to four ("1.125" stays 1.125).
    const long long tenThousandths = std::llabs(std::llround(Value * 10000)) % 10000;
    int decimals = 4;
    for (long long rest = tenThousandths; decimals > 0 && rest % 10 == 0; rest /= 10)
        --decimals;
    edValue->SetShownDecimals(decimals);
    // The step is never finer than 0.01, even when three or four decimals are shown.
    if (decimals > 2)
        decimals = 2;
    // A new step rewrites the field's text: what is being typed ("", "-0", "1.0") stays.
    QLineEdit* edit = edValue->Edit();
    const QString typed = edit->text();
    const int caret = edit->cursorPosition();
    edValue->setSingleStep(decimals == 0 ? 1.0 : decimals == 1 ? 0.1 : 0.01);
    if (edit->text() != typed) {
        edit->setText(typed);
        edit->setCursorPosition(caret);
    }
}

void TfmEditNum::Load(const QString& Value, int Mode, const QString& Units, bool MatchUnits) {
    FMode = Mode;
    if (Mode == 1) {
        lbUnits->show();
        cbxUnits->show();
        LoadUnits(Units);
    } else if (Mode == 2) {
        lbPercent->show();
    }
    const TCssNumberText n = ReadCssNumber(Value);
    const double value = n.Number.isEmpty() ? 0.0 : QLocale::c().toDouble(n.Number);
    // The change rule runs even when the value stays 0.
    ValueChanged(value);
    edValue->setValue(value);
    // The text comes from value(), which setValue has limited to the range: "6000" is shown as
    // 5000.
    edValue->Edit()->setText(edValue->textFromValue(edValue->value()));
    const QString unit = n.Unit;
    if (unit.isEmpty()) {
        if (cbxUnits->count() > 0)
            cbxUnits->setCurrentIndex(0);
    } else if (MatchUnits) {
        const int at = cbxUnits->findText(unit.toLower(), Qt::MatchExactly);
        // A unit the list lacks picks its second entry, or the only one.
        if (at >= 0)
            cbxUnits->setCurrentIndex(at);
        else if (cbxUnits->count() > 1)
            cbxUnits->setCurrentIndex(1);
        else if (cbxUnits->count() == 1)
            cbxUnits->setCurrentIndex(0);
        else
            cbxUnits->setEditText(unit);
    } else {
        cbxUnits->setEditText(unit);
    }
    // The step follows the decimals written: tenths step by 0.1, anything finer by 0.01.
    if (n.Decimals == 1)
        edValue->setSingleStep(0.1);
    else if (n.Decimals >= 2)
        edValue->setSingleStep(0.01);
    // No value: the field starts blank, so that OK on it writes none (not "0").
    if (n.Number.isEmpty() && Value.trimmed().isEmpty())
        edValue->Edit()->clear();
    edValue->selectAll();
    // Stored last, when number, unit and blank state are final. In mode 1 "1.50em" is shown as
    // "1.5" with "em"; as the shown form is what gets compared, OK without an edit leaves "1.50em"
    // alone.
    FShownResult = ResultText();
}

bool TfmEditNum::Changed() const {
    return ResultText() != FShownResult;
}

QString TfmEditNum::ResultText() const {
    // A blank number gives an empty result even when a unit is chosen, so a unit never stands
    // alone.
    if (edValue->IsBlank())
        return QString();
    // The field's text is used and not value(), so the decimals stay as they stand there.
    QString text = edValue->Edit()->text().trimmed();
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    if (FMode == 1)
        return text + cbxUnits->currentText().trimmed();
    if (FMode == 2)
        return text + u'%';
    return text;
}

// False covers both Cancel and OK without an edit; Value is then untouched.
bool EditNumValueText(QString& Value, int Mode, const QString& Units, bool MatchUnits) {
    TfmEditNum dialog(QApplication::activeWindow());
    dialog.Load(Value, Mode, Units, MatchUnits);
    // OK without a change keeps the value as written (its decimals, a unit the list lacks).
    if (dialog.exec() != QDialog::Accepted || !dialog.Changed())
        return false;
    Value = dialog.ResultText();
    return true;
}

bool TAuthoringTools::EditNumValue(QString& Value, const QString& Units) {
    // With MatchUnits false, a unit outside the list is shown and kept as written instead of being
    // replaced by a list entry.
    return EditNumValueText(Value, 1, Units, false);
}

bool TAuthoringTools::EditNumValueMode(QString& Value, int Mode, const QString& Units) {
    return EditNumValueText(Value, Mode, Units, false);
}
