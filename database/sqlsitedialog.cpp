/*
 * Builds the connection form in the constructor and carries a TSqlSite into its boxes and out
 * again; nothing here stores a connection or opens one. The kind box steers the rest: TypeChanged
 * suggests a port from it, and accept decides from it which boxes must be filled. GetType reads
 * that box by its text while SetType sets it by position, so both have to agree with TypeEntries.
 */
#include "database/sqlsitedialog.h"

#include "database/dbprompts.h"
#include "platform/userinterface.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The entries of the kind box, in their order; never translated.
const char* const TypeEntries[] = {"MySQL", "PostgreSQL", "Firebird", "MSSQL", "SQLite"};

// Where the note on drivers points: the Debian packages of Qt's SQL drivers.
const char* const DriversPage = "https://packages.debian.org/search?keywords=libqt6sql6";

} // namespace

TfmSqlSite::TfmSqlSite(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmSqlSite"));
    setWindowTitle(QStringLiteral("Database Connection"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Takes the member pointer by reference, so each call both creates the box and fills the
    // field. The order of the calls is the order of the rows, and the buddy lets the letter after
    // "&" move the focus to the box.
    const auto box = [this, form](QLineEdit*& Edit, const char* Name, const char* Caption) {
        Edit = new QLineEdit(this);
        Edit->setObjectName(QString::fromLatin1(Name));
        auto* label = new QLabel(QString::fromLatin1(Caption), this);
        label->setBuddy(Edit);
        form->addRow(label, Edit);
    };
    box(edLabel, "edLabel", "&Label:");
    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    for (const char* entry : TypeEntries)
        cbxType->addItem(QString::fromLatin1(entry));
    auto* typeLabel = new QLabel(QStringLiteral("&Type:"), this);
    typeLabel->setBuddy(cbxType);
    form->addRow(typeLabel, cbxType);
    box(edHost, "edHost", "&Host:");
    box(edPort, "edPort", "P&ort:");
    edPort->setMaxLength(5);
    // Only digits get in: anything else typed or pasted is refused as it comes.
    edPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edPort));
    // Set by hand to suit the first kind, because TypeChanged is not connected yet.
    edPort->setText(QStringLiteral("3306"));
    box(edUser, "edUser", "&Username:");
    box(edPassword, "edPassword", "&Password:");
    edPassword->setEchoMode(QLineEdit::Password);
    box(edDatabase, "edDatabase", "&Database:");

    lbDrivers = new QLabel(
        QStringLiteral("Connecting needs the Qt SQL driver of the database system, which may "
                       "have to be installed. <a href=\"%1\">Get the drivers</a>")
            .arg(QString::fromLatin1(DriversPage)),
        this);
    lbDrivers->setObjectName(QStringLiteral("lbDrivers"));
    lbDrivers->setWordWrap(true);
    lbDrivers->setTextFormat(Qt::RichText);
    // QLabel does not open links by itself unless told to, so the click arrives here.
    connect(lbDrivers, &QLabel::linkActivated, this,
            [this](const QString& Link) { OpenLinkAddress(Link, this); });
    layout->addWidget(lbDrivers);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // accept is virtual, so OK runs the checks below before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmSqlSite::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmSqlSite::reject);
    layout->addWidget(buttons);

    cbxType->setCurrentIndex(0);
    // Connected last, so that filling the kind box does not run TypeChanged during construction.
    connect(cbxType, &QComboBox::currentIndexChanged, this, &TfmSqlSite::TypeChanged);
    resize(380, sizeHint().height());
}

TDbType TfmSqlSite::GetType() const {
    const QString entry = cbxType->currentText();
    if (entry == QLatin1String("SQLite"))
        return dbtSQLite3;
    if (entry == QLatin1String("MSSQL"))
        return dbtMSSQL;
    if (entry == QLatin1String("Firebird"))
        return dbtFirebird;
    if (entry == QLatin1String("PostgreSQL"))
        return dbtPostgreSql;
    return dbtMySql;
}

// Older kinds collapse to their engine: dbtPostgreSql8 selects index 1, and GetType then answers
// dbtPostgreSql, so Site() does not give the older kind back.
void TfmSqlSite::SetType(TDbType Value) {
    int index = 0;
    switch (DbEngine(Value)) {
    case TDbEngine::MySql:
        index = 0;
        break;
    case TDbEngine::PostgreSql:
        index = 1;
        break;
    case TDbEngine::Firebird:
        index = 2;
        break;
    case TDbEngine::MSSql:
        index = 3;
        break;
    case TDbEngine::SQLite:
        index = 4;
        break;
    }
    cbxType->setCurrentIndex(index);
}

// Runs only when the index really changes, and then replaces whatever port was typed.
void TfmSqlSite::TypeChanged() {
    switch (GetType()) {
    case dbtMySql:
        edPort->setText(QStringLiteral("3306"));
        break;
    case dbtPostgreSql:
        edPort->setText(QStringLiteral("5432"));
        break;
    // The other kinds get no suggestion; accept does not demand a port.
    default:
        edPort->clear();
        break;
    }
}

// The label is passed on as typed, even empty or already taken; UniqueSqlSiteName and
// WriteSqlSites deal with that.
TSqlSite TfmSqlSite::Site() const {
    TSqlSite site;
    site.Name = edLabel->text();
    site.DbType = GetType();
    site.Host = edHost->text();
    site.Port = edPort->text();
    site.Username = edUser->text();
    site.Password = edPassword->text();
    site.Database = edDatabase->text();
    return site;
}

void TfmSqlSite::SetSite(const TSqlSite& Value) {
    edLabel->setText(Value.Name);
    // The kind first: choosing it sets the port box, which the stored port then replaces.
    SetType(Value.DbType);
    edHost->setText(Value.Host);
    // An empty stored port empties the box too, so the suggestion does not survive.
    edPort->setText(Value.Port);
    edUser->setText(Value.Username);
    edPassword->setText(Value.Password);
    edDatabase->setText(Value.Database);
}

void TfmSqlSite::SetEditMode() {
    setWindowTitle(QStringLiteral("Connection Settings"));
    btnOK->setText(QStringLiteral("Save"));
}

// Checks in the order of the boxes and reports only the first gap. SQLite needs just a database,
// MySQL just host and user, the other kinds all three.
void TfmSqlSite::accept() {
    const TDbType type = GetType();
    const auto refuse = [this](QLineEdit* Box, const char* Text) {
        DbInformation(this, QString::fromLatin1(Text));
        Box->setFocus();
    };
    if (type != dbtSQLite3 && edHost->text().isEmpty())
        return refuse(edHost, "Please enter database host.");
    if (type != dbtSQLite3 && edUser->text().isEmpty())
        return refuse(edUser, "Please enter database username.");
    // MySQL can list its databases without one being named, so the box may stay empty.
    if (type != dbtMySql && edDatabase->text().isEmpty())
        return refuse(edDatabase, "Please enter database name.");
    QDialog::accept();
}
