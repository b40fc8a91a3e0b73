#pragma once
// What the database explorer's widget tests share: a settings store of their own, the messages
// and questions answered in the user's place, and SQLite databases made for a test.
#include "database/dbprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "foundation/registryapi.h"
#include "tests/support/eventwait.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// The store in a temporary folder; every message, question and dialog goes through the hooks.
class TDbUiSandbox {
public:
    TDbUiSandbox() {
        FOldRegistry = RegistryFileName;
        RegistryFileName = Dir.filePath(QStringLiteral("registry.dat"));
        DbPrompts().Message = [this](QWidget*, QMessageBox::Icon Icon, const QString& Text) {
            Messages << (Icon == QMessageBox::Critical ? QStringLiteral("error: ")
                                                       : QStringLiteral("info: ")) +
                            Text;
        };
        DbPrompts().Confirm = [this](QWidget*, const QString& Text) {
            Questions << Text;
            return Answer;
        };
        DbPrompts().Exec = [this](QDialog& Dialog) {
            if (!OnDialog)
                return int(QDialog::Rejected);
            OnDialog(Dialog);
            return Dialog.result();
        };
    }
    ~TDbUiSandbox() {
        DbPrompts() = TDbPrompts();
        RegistryFileName = FOldRegistry;
    }
    TDbUiSandbox(const TDbUiSandbox&) = delete;
    TDbUiSandbox& operator=(const TDbUiSandbox&) = delete;

    // A SQLite database file of the test folder, made by running Statements on it.
    QString MakeDatabase(const QString& Name, const QStringList& Statements) {
        const QString file = Dir.filePath(Name);
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            for (const QString& s : Statements)
                EXPECT_TRUE(q.exec(s))
                    << s.toStdString() << ": " << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        return file;
    }

    QTemporaryDir Dir;
    QStringList Messages;
    QStringList Questions;
    bool Answer = true;
    // Fills in the next modal dialog and closes it (accept or reject).
    std::function<void(QDialog&)> OnDialog;

private:
    QString FOldRegistry;
};
