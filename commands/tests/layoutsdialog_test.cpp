// The Environment Layouts dialog over the main window's named layouts: a saved layout comes back
// through Activate, Delete asks first and then removes the layout's three files and its row.
#include "commands/layoutsdialog.h"
#include "documents/tests/documenttesting.h"
#include "shell/appfolders.h"
#include "shell/toolpanels.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class LayoutsDialogTest : public DocumentTest {};

const QString Library = QStringLiteral("dockPanelLibrary");

void Touch(const QString& Name) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(LayoutsDialogTest, SaveActivateAndDeleteWithConfirmation) {
    const QString folder = LayoutsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    TToolPanels* panels = Window->ToolPanels();
    ASSERT_TRUE(panels);
    panels->FlagDocksLoading = false;
    panels->ShowDockPanel(Library, false);
    ASSERT_TRUE(panels->SaveNamedLayout(QStringLiteral("Coding")));
    ASSERT_TRUE(panels->SaveNamedLayout(QStringLiteral("a-first")));
    Touch(folder + "Coding.lay"); // as a window with toolbars writes it
    Touch(folder + "notes.txt");
    Touch(folder + "Default.lmd"); // the working layout is no named one
    Touch(folder + "bars-only.lay");
    EXPECT_EQ(EnvironmentLayoutNames(folder), (QStringList{"a-first", "bars-only", "Coding"}));
    panels->ClosePanel(Library);

    TfmLayouts dialog;
    dialog.Folder = folder;
    dialog.SetNames(EnvironmentLayoutNames(folder));
    QStringList activated;
    dialog.OnActivate = [&](const QString& Name) {
        activated << Name;
        panels->LoadNamedLayout(Name);
    };
    QStringList asked;
    bool answer = false;
    dialog.OnConfirm = [&](const QString& Question) {
        asked << Question;
        return answer;
    };

    dialog.List->setCurrentRow(2);
    dialog.btnActivate->click();
    EXPECT_EQ(activated, QStringList{"Coding"});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelItem, QStringLiteral("Coding"));
    EXPECT_TRUE(panels->IsPanelOpen(Library));

    // Delete: "no" keeps everything, "yes" takes the three files and the row.
    dialog.btnDelete->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"Coding\""))) << asked[0].toStdString();
    EXPECT_TRUE(QFile::exists(folder + "Coding.lmd"));
    EXPECT_EQ(dialog.List->count(), 3);
    answer = true;
    dialog.btnDelete->click();
    for (const char* f : {"Coding.lay", "Coding.lmd", "Coding.png"})
        EXPECT_FALSE(QFile::exists(folder + f)) << f;
    EXPECT_TRUE(QFile::exists(folder + "a-first.lmd"));
    EXPECT_TRUE(QFile::exists(folder + "notes.txt"));
    EXPECT_EQ(dialog.List->count(), 2);

    // Nothing selected: neither Activate nor Delete does anything.
    dialog.List->setCurrentRow(-1);
    dialog.setResult(QDialog::Rejected);
    asked.clear();
    dialog.btnActivate->click();
    dialog.btnDelete->click();
    EXPECT_EQ(activated.size(), 1);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
