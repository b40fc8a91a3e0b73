// The connection dialog: the kind box and its ports, the port box that takes digits only, and
// the checks of OK, which keep the dialog open with the focus where something is missing.
#include "database/sqlsitedialog.h"
#include "database/tests/dbuitesting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// SetType and GetType are not exact inverses. Kinds with a version share one entry, and GetType
// returns the kind without a version: dbtPostgreSql9 selects "PostgreSQL" and comes back as
// dbtPostgreSql.
TEST(SqlSiteDialog, KindsMapToTheirEntryAndBack) {
    TfmSqlSite dialog;
    EXPECT_EQ(dialog.cbxType->currentText(), QStringLiteral("MySQL"));
    EXPECT_EQ(dialog.edPort->text(), QStringLiteral("3306"));
    const struct {
        TDbType Set;
        const char* Entry;
        TDbType Got;
    } cases[] = {
        {dbtMySql4, "MySQL", dbtMySql},
        {dbtPostgreSql7, "PostgreSQL", dbtPostgreSql},
        {dbtPostgreSql9, "PostgreSQL", dbtPostgreSql},
        {dbtFirebird15, "Firebird", dbtFirebird},
        {dbtFirebird25, "Firebird", dbtFirebird},
        {dbtMSSQL, "MSSQL", dbtMSSQL},
        {dbtSQLite3, "SQLite", dbtSQLite3},
        {dbtPostgreSql, "PostgreSQL", dbtPostgreSql},
        {dbtFirebird, "Firebird", dbtFirebird},
        {dbtMySql, "MySQL", dbtMySql},
    };
    // One dialog serves all cases, so each SetType has to replace the entry left by the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        dialog.SetType(c.Set);
        EXPECT_EQ(dialog.cbxType->currentText(), QString::fromLatin1(c.Entry));
        EXPECT_EQ(dialog.GetType(), c.Got);
    }
}

TEST(SqlSiteDialog, ChoosingAKindSetsItsPortAndThePortTakesDigitsOnly) {
    TfmSqlSite dialog;
    // PostgreSQL stands first and last: its port must come back after MSSQL has emptied the box,
    // not just on the first choice.
    const struct {
        const char* Entry;
        const char* Port;
    } cases[] = {{"PostgreSQL", "5432"}, {"SQLite", ""}, {"MySQL", "3306"},
                 {"Firebird", ""},       {"MSSQL", ""},  {"PostgreSQL", "5432"}};
    for (const auto& c : cases) {
        dialog.cbxType->setCurrentText(QString::fromLatin1(c.Entry));
        EXPECT_EQ(dialog.edPort->text(), QString::fromLatin1(c.Port)) << c.Entry;
    }
    dialog.edPort->clear();
    // Other characters are dropped key by key, and the box stops at five digits. The keys hold the
    // digits 1 4 3 3 0 6 9 9, of which 14330 remains.
    QTest::keyClicks(dialog.edPort, QStringLiteral("1a4-3 3x06 99"));
    EXPECT_EQ(dialog.edPort->text(), QStringLiteral("14330"));
    // A stored port comes back as it was, after the kind had set its own.
    TSqlSite site;
    site.DbType = dbtPostgreSql;
    site.Port = QStringLiteral("6543");
    // SetSite must choose the kind before it fills in the port, because choosing a kind overwrites
    // the box; the other way round, 6543 would end up as 5432.
    dialog.SetSite(site);
    EXPECT_EQ(dialog.edPort->text(), QStringLiteral("6543"));
    EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
}

TEST(SqlSiteDialog, OkChecksWhatTheKindNeedsInOrder) {
    TDbUiSandbox box;
    // Host, user and database are checked in this order and only the first gap is reported: MySQL
    // with nothing filled in complains about the host alone. MySQL needs no database name, and
    // SQLite needs nothing else.
    const struct {
        const char* Kind;
        const char* Host;
        const char* User;
        const char* Database;
        const char* Message; // empty: accepted
        const char* Focus;
    } cases[] = {
        {"MySQL", "", "", "", "Please enter database host.", "edHost"},
        {"MySQL", "db", "", "", "Please enter database username.", "edUser"},
        {"MySQL", "db", "root", "", "", ""},
        {"PostgreSQL", "db", "root", "", "Please enter database name.", "edDatabase"},
        {"PostgreSQL", "db", "root", "shop", "", ""},
        {"Firebird", "", "x", "y", "Please enter database host.", "edHost"},
        {"MSSQL", "db", "sa", "", "Please enter database name.", "edDatabase"},
        {"SQLite", "", "", "", "Please enter database name.", "edDatabase"},
        {"SQLite", "", "", "/tmp/a.db", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Host + "/" + c.User + "/" + c.Database);
        TfmSqlSite dialog;
        dialog.show();
        // QApplication::focusWidget() knows only the focus of the active window, so without this
        // the focus check could meet a null pointer.
        QApplication::setActiveWindow(&dialog);
        dialog.cbxType->setCurrentText(QString::fromLatin1(c.Kind));
        dialog.edHost->setText(QString::fromLatin1(c.Host));
        dialog.edUser->setText(QString::fromLatin1(c.User));
        dialog.edDatabase->setText(QString::fromLatin1(c.Database));
        // The sandbox outlives the single case, so messages of the case before must go first.
        box.Messages.clear();
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        if (*c.Message) {
            EXPECT_EQ(box.Messages, QStringList(QStringLiteral("info: ") + c.Message));
            EXPECT_TRUE(dialog.isVisible());
            // QDialog also reports Rejected while it has not been finished. Together with being
            // visible, this means that the dialog is still open and not that it was cancelled.
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.Focus));
        } else {
            EXPECT_TRUE(box.Messages.isEmpty()) << box.Messages.join(u'|').toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST(SqlSiteDialog, EditModeSaysSaveAndFillsTheBoxes) {
    TfmSqlSite dialog;
    TSqlSite site{QStringLiteral("Shop"),
                  dbtSQLite3,
                  QString(),
                  QString(),
                  QString(),
                  QStringLiteral("p*ss"),
                  QStringLiteral("/srv/shop.db")};
    dialog.SetEditMode();
    dialog.SetSite(site);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connection Settings"));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("Save"));
    // Builds a new site from the boxes, so the password has to survive the masked box unchanged.
    const TSqlSite back = dialog.Site();
    EXPECT_EQ(back.Name, site.Name);
    EXPECT_EQ(back.DbType, dbtSQLite3);
    EXPECT_EQ(back.Password, site.Password);
    EXPECT_EQ(back.Database, site.Database);
    // A dialog without SetEditMode has the other title, which shows that the one above comes from
    // edit mode and is no default.
    EXPECT_EQ(TfmSqlSite().windowTitle(), QStringLiteral("Database Connection"));
}
