#pragma once
// The remote target dialog of Move and Duplicate: a path typed or picked from the history.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmMove : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMove(QWidget* AParent = nullptr);

    QLabel* lbMove() const { return FlbMove; }
    QComboBox* edMoveTo() const { return FedMoveTo; }
    QPushButton* OKbutt() const { return FOK; }
    QPushButton* Cancelbutt() const { return FCancel; }

private:
    QLabel* FlbMove;
    QComboBox* FedMoveTo;
    QPushButton* FOK;
    QPushButton* FCancel;
};
