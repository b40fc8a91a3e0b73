#pragma once
// What the tests of the code library, its editors and panel and the snippet collections share:
// fixtures copied into a temporary folder, files compared byte by byte and checked by xmllint,
// a library tree written as text, and the user's answers given in advance.
#include "commands/snippetlibrary.h"
#include "commands/userprompts.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

inline QString LibraryFixture(const QString& Name) {
    return QDir(QStringLiteral(CORVEL_TEST_DATA))
        .absoluteFilePath(QStringLiteral("library/") + Name);
}

inline QByteArray FileBytes(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Bytes);
}

// xmllint (libxml2-utils) reads the file as well-formed XML; its complaint otherwise.
inline ::testing::AssertionResult XmlLintAccepts(const QString& Path) {
    const QString lint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (lint.isEmpty())
        return ::testing::AssertionFailure() << "xmllint is not installed (libxml2-utils)";
    QProcess p;
    p.start(lint, {QStringLiteral("--noout"), Path});
    p.waitForFinished(30000);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Path.toStdString() << ": " << p.readAllStandardError().toStdString();
}

// The tree as lines: two blanks per level, folders "+name" when expanded, "-name" when not,
// snippets as their names.
inline std::string TreeText(const TLibraryTree& Tree) {
    QStringList lines;
    const std::function<void(QStandardItem*, int)> walk = [&](QStandardItem* Parent, int Level) {
        for (int i = 0; i < Parent->rowCount(); ++i) {
            QStandardItem* n = Parent->child(i);
            QString line(Level * 2, u' ');
            if (IsFolderNode(n))
                line += Tree.isExpanded(n->index()) ? u'+' : u'-';
            lines << line + n->text();
            walk(n, Level + 1);
        }
    };
    walk(Tree.Model()->invisibleRootItem(), 0);
    return lines.join(u'\n').toStdString();
}

// The node at a path of texts joined with "/".
inline QStandardItem* NodeAt(const TLibraryTree& Tree, const QString& Path) {
    QStandardItem* n = Tree.Model()->invisibleRootItem();
    for (const QString& step : Path.split(u'/')) {
        QStandardItem* found = nullptr;
        for (int i = 0; i < n->rowCount() && !found; ++i)
            if (n->child(i)->text() == step)
                found = n->child(i);
        if (!found)
            return nullptr;
        n = found;
    }
    return n;
}

// Questions and prompts answered from lists (a question runs out with No, a prompt with
// Cancel), modal dialogs run by a test's own function.
class TPromptAnswers {
public:
    TPromptAnswers() {
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Caption + u'|' + Text;
            return Replies.isEmpty() ? QMessageBox::No : Replies.takeFirst();
        };
        UserPrompts().Input = [this](const QString& Caption, const QString& Prompt,
                                     QString& Value) {
            Prompted << Caption + u'|' + Prompt + u'|' + Value;
            if (Inputs.isEmpty())
                return false;
            Value = Inputs.takeFirst();
            return true;
        };
        UserPrompts().Exec = [this](QDialog& Dialog) {
            if (!Dialogs.isEmpty())
                return Dialogs.takeFirst()(Dialog);
            return int(QDialog::Rejected);
        };
    }
    ~TPromptAnswers() { UserPrompts() = TUserPrompts(); }
    TPromptAnswers(const TPromptAnswers&) = delete;
    TPromptAnswers& operator=(const TPromptAnswers&) = delete;

    QStringList Asked;
    QList<QMessageBox::StandardButton> Replies;
    QStringList Prompted;
    QStringList Inputs;
    QList<std::function<int(QDialog&)>> Dialogs;
};
