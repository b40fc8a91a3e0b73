#pragma once
// The Unix permission dialog. Permission numbers are the three octal digits read as a decimal
// number (755: owner all, group and public read and execute), as the worker's CHMOD takes them.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// 400*OR + 200*OW + 100*OE + 40*GR + 20*GW + 10*GE + 4*PR + 2*PW + PE.
int ChmodFromChecks(bool OR, bool OW, bool OE, bool GR, bool GW, bool GE, bool PR, bool PW,
                    bool PE);

class TfrmChmod : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChmod(QWidget* AParent = nullptr);

    // Shows N and sets the nine boxes from its digits.
    void SetChmod(int N);
    // The number shown; -1 when the box is empty.
    int Chmod() const;

    QCheckBox* cbOR() const { return FChecks[0]; }
    QCheckBox* cbOW() const { return FChecks[1]; }
    QCheckBox* cbOE() const { return FChecks[2]; }
    QCheckBox* cbGR() const { return FChecks[3]; }
    QCheckBox* cbGW() const { return FChecks[4]; }
    QCheckBox* cbGE() const { return FChecks[5]; }
    QCheckBox* cbPR() const { return FChecks[6]; }
    QCheckBox* cbPW() const { return FChecks[7]; }
    QCheckBox* cbPE() const { return FChecks[8]; }
    QLineEdit* edChmod() const { return FedChmod; }
    QCheckBox* cbSetRecursively() const { return FcbSetRecursively; }
    QPushButton* btnOK() const { return FbtnOK; }
    QPushButton* btnCancel() const { return FbtnCancel; }

    void accept() override;

private:
    void ChecksChanged();
    void TextChanged(const QString& Text);

    bool FLockChmodUpdate = false;
    QCheckBox* FChecks[9];
    QLineEdit* FedChmod;
    QCheckBox* FcbSetRecursively;
    QPushButton* FbtnOK;
    QPushButton* FbtnCancel;
};
