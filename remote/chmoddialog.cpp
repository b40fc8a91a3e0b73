/*
 * Keeps one permission value in two views, nine check boxes and a three-digit text field, and
 * updates each from the other. Ticking a box rebuilds the number through ChecksChanged, while
 * typing goes through TextChanged into SetChmod, which sets the boxes. FLockChmodUpdate is held
 * during these updates so that one does not start another. The text field is what Chmod reads
 * back, and accept refuses to close while it is empty.
 */
#include "remote/chmoddialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Each digit is a sum of 4, 2 and 1 placed in a decimal column, so no carry can occur. With all
// owner boxes and read and execute for the other two, 700 + 50 + 5 gives 755.
int ChmodFromChecks(bool OR, bool OW, bool OE, bool GR, bool GW, bool GE, bool PR, bool PW,
                    bool PE) {
    return 400 * OR + 200 * OW + 100 * OE + 40 * GR + 20 * GW + 10 * GE + 4 * PR + 2 * PW + PE;
}

TfrmChmod::TfrmChmod(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("frmChmod"));
    setWindowTitle(QStringLiteral("Permissions / CHMOD"));
    static const char* const Groups[] = {"Owner", "Group", "Public"};
    static const char* const Names[] = {"cbOR", "cbOW", "cbOE", "cbGR", "cbGW",
                                        "cbGE", "cbPR", "cbPW", "cbPE"};
    static const char* const Captions[] = {"Read", "Write", "Execute"};
    auto* groups = new QHBoxLayout;
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromLatin1(Groups[g]), this);
        auto* column = new QVBoxLayout(box);
        for (int b = 0; b < 3; ++b) {
            // The index g * 3 + b fixes the order read, write, execute within owner, group,
            // public. SetChmod and the cbXX accessors rely on it.
            QCheckBox*& check = FChecks[g * 3 + b];
            check = new QCheckBox(QString::fromLatin1(Captions[b]), box);
            check->setObjectName(QString::fromLatin1(Names[g * 3 + b]));
            column->addWidget(check);
            connect(check, &QCheckBox::toggled, this, &TfrmChmod::ChecksChanged);
        }
        groups->addWidget(box);
    }
    FedChmod = new QLineEdit(this);
    FedChmod->setObjectName(QStringLiteral("edChmod"));
    FedChmod->setMaxLength(3);
    // Octal digits only; backspace always works in a line edit.
    FedChmod->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]*")), FedChmod));
    FcbSetRecursively = new QCheckBox(QStringLiteral("Set permissions recursively"), this);
    FcbSetRecursively->setObjectName(QStringLiteral("cbSetRecursively"));
    // Hidden unless a caller shows it through cbSetRecursively(); the fixed size constraint below
    // lets the dialog grow to fit it.
    FcbSetRecursively->hide();

    auto* buttons = new QDialogButtonBox(this);
    FbtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FbtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    FbtnOK->setObjectName(QStringLiteral("btnOK"));
    FbtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FbtnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChmod::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmChmod::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(FedChmod);
    layout->addWidget(FcbSetRecursively);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited fires for the user's edits only, not for setText, so the dialog's own writes to
    // the field do not come back to TextChanged.
    connect(FedChmod, &QLineEdit::textEdited, this, &TfrmChmod::TextChanged);
    // Must come after the boxes and the field exist, as SetChmod touches them all.
    SetChmod(777);
}

void TfrmChmod::SetChmod(int N) {
    // Without the lock, the first box to change would emit toggled and ChecksChanged would
    // overwrite the number from half-updated boxes.
    FLockChmodUpdate = true;
    FedChmod->setText(QString::number(N));
    int rest = N;
    // Digits come off the right end, so the groups run backwards: 754 gives public 4 (read), group
    // 5 (read and execute), owner 7 (all). A short number such as 64 leaves 0 for the owner and
    // clears its boxes.
    for (int g = 2; g >= 0; --g) {
        const int digit = rest % 10;
        rest /= 10;
        FChecks[g * 3 + 2]->setChecked(digit & 1);
        FChecks[g * 3 + 1]->setChecked(digit & 2);
        FChecks[g * 3]->setChecked(digit & 4);
    }
    FLockChmodUpdate = false;
}

int TfrmChmod::Chmod() const {
    bool ok = false;
    const int value = FedChmod->text().toInt(&ok);
    return ok ? value : -1;
}

void TfrmChmod::ChecksChanged() {
    if (FLockChmodUpdate)
        return;
    FLockChmodUpdate = true;
    FedChmod->setText(QString::number(
        ChmodFromChecks(cbOR()->isChecked(), cbOW()->isChecked(), cbOE()->isChecked(),
                        cbGR()->isChecked(), cbGW()->isChecked(), cbGE()->isChecked(),
                        cbPR()->isChecked(), cbPW()->isChecked(), cbPE()->isChecked())));
    FLockChmodUpdate = false;
}

void TfrmChmod::TextChanged(const QString& Text) {
    // An emptied field leaves the boxes as they were, so that a new number can be typed without a
    // 0 appearing.
    if (FLockChmodUpdate || Text.isEmpty())
        return;
    // Leading zeros go as one types: "0" then "06" shows 6.
    const int cursor = FedChmod->cursorPosition();
    // Cursor and length are taken first because setText moves the cursor to the end. Typing 0
    // before "64" gives "064" with the cursor at 1; the text returns to "64", one shorter, and the
    // cursor goes to 0.
    const int before = int(Text.size());
    SetChmod(Text.toInt());
    FedChmod->setCursorPosition(qMax(0, cursor - (before - int(FedChmod->text().size()))));
}

void TfrmChmod::accept() {
    if (FedChmod->text().isEmpty()) {
        QApplication::beep();
        FedChmod->setFocus();
        return;
    }
    QDialog::accept();
}
