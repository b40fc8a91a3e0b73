#pragma once
// The connection dialog of the database explorer: a connection's label, kind, host, port, user,
// password and database. "Database Connection" adds one; the explorer captions it "Connection
// Settings" with the OK button "Save" to edit one. OK checks that what the kind needs is filled
// in and keeps the dialog open with the focus on the first box that is not.
#include "database/sqlsites.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfmSqlSite : public QDialog {
    Q_OBJECT
public:
    explicit TfmSqlSite(QWidget* AParent = nullptr);

    // The chosen entry as a kind: SQLite, MSSQL, Firebird, PostgreSQL, else MySQL.
    TDbType GetType() const;
    // Chooses the entry of a kind (older kinds choose their engine's entry).
    void SetType(TDbType Value);

    // The boxes as a connection record (Name is the label as typed), and back.
    TSqlSite Site() const;
    void SetSite(const TSqlSite& Value);

    // The dialog for editing: "Connection Settings" with the button "Save".
    void SetEditMode();

    QLineEdit* edLabel = nullptr;
    QComboBox* cbxType = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edDatabase = nullptr;
    QLabel* lbDrivers = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void accept() override;

private:
    void TypeChanged();
};
