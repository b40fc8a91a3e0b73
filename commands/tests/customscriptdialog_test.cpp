// The Custom Highlighter Scripts dialog over the Preferences' working data.
#include "commands/customscriptdialog.h"
#include "shell/appfolders.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CustomScriptDialogTest, LanguagesFileBoxBrowseAndSaveOriginal) {
    QList<TCustomScriptLanguage> languages = {
        {QStringLiteral("HTML"), QString(), false, QStringLiteral("rules of html")},
        {QStringLiteral("PHP"), QStringLiteral("/home/u/php.xs"), true, QStringLiteral("custom")},
        {QStringLiteral("CSS"), QString(), false, QStringLiteral("rules of css")},
    };
    TfmCustomScript dialog(languages, 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Custom Highlighter Scripts"));

    // The languages as the caller listed them; each shows its own file and whether its rules
    // can be saved as the original.
    const struct {
        int Row;
        const char* File;
        bool CanSave;
        const char* Info;
    } rows[] = {
        {1, "/home/u/php.xs", false, "Remove custom script and restart program first."},
        {0, "", true, "Create custom script by editing the original."},
        {2, "", true, "Create custom script by editing the original."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Row);
        dialog.lbLanguages->setCurrentRow(r.Row);
        EXPECT_EQ(dialog.edCustomFile->text(), QString::fromLatin1(r.File));
        EXPECT_EQ(dialog.btnSave->isEnabled(), r.CanSave);
        EXPECT_EQ(dialog.lbInfo->text(), QString::fromLatin1(r.Info));
    }
    // Showing a language changed nothing; typing goes into the selected language at once, and
    // an emptied box removes its script.
    EXPECT_EQ(languages[1].CustomScript, QStringLiteral("/home/u/php.xs"));
    dialog.lbLanguages->setCurrentRow(1);
    dialog.edCustomFile->clear();
    EXPECT_TRUE(languages[1].CustomScript.isEmpty());

    // Browse starts among the shipped scripts.
    QString start;
    dialog.OnBrowseFile = [&start](const QString& Folder) {
        start = Folder;
        return QStringLiteral("/opt/css.xs");
    };
    dialog.lbLanguages->setCurrentRow(2);
    dialog.btnBrowse->click();
    EXPECT_EQ(start, ProgramFolder() + QStringLiteral("data/hscripts/"));
    EXPECT_EQ(languages[2].CustomScript, QStringLiteral("/opt/css.xs"));
    EXPECT_TRUE(languages[0].CustomScript.isEmpty());

    // Save Original Script writes the language's built-in rules.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/css.xs");
    dialog.OnSaveFile = [&file] { return file; };
    dialog.btnSave->click();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "rules of css");
}
