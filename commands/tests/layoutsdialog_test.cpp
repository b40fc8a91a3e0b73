// Environment layouts: a saved layout comes back through the dialog, Delete asks first and then
// removes the layout's three files and its row, a layout without its panel file loads only the
// toolbars.
#include "commands/barstore.h"
#include "commands/dataactions.h"
#include "commands/layoutsdialog.h"
#include "commands/mainmenus.h"
#include "shell/toolpanels.h"

#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

struct TLayoutWindow {
    TDataActions Actions;
    QMainWindow Window;
    TMainMenus Menus = BuildMainMenus(Window, Actions, {});
    TToolPanels* Panels = nullptr;
    TLayoutWindow() {
        Window.setCentralWidget(new QPlainTextEdit(&Window));
        Window.resize(1000, 700);
        Panels = new TToolPanels(&Window);
        Panels->FlagDocksLoading = false;
    }
    QToolBar* Standard() const { return Menus.ToolBars.first(); }
};

const QString Library = QStringLiteral("dockPanelLibrary");

} // namespace

TEST(LayoutsDialogTest, SaveActivateAndDeleteWithConfirmation) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    TLayoutWindow w;
    w.Panels->ShowDockPanel(Library, false);
    ApplyBarLinks(w.Standard(), {{.ItemName = QStringLiteral("ActFileSave")}},
                  MainBarResolver(w.Menus));
    QString error;
    ASSERT_TRUE(SaveEnvironmentLayout(w.Window, *w.Panels, w.Menus, folder + "Coding", error))
        << error.toStdString();
    ASSERT_TRUE(SaveEnvironmentLayout(w.Window, *w.Panels, w.Menus, folder + "a-first", error));
    QFile(folder + "Coding.png").open(QIODevice::WriteOnly);
    QFile(folder + "notes.txt").open(QIODevice::WriteOnly);
    EXPECT_EQ(EnvironmentLayoutNames(folder), (QStringList{"a-first", "Coding"}));

    // Changed since: another bar, the panel closed.
    ApplyBarLinks(w.Standard(), {{.ItemName = QStringLiteral("ActCopy")}},
                  MainBarResolver(w.Menus));
    w.Panels->ClosePanel(Library);

    TfmLayouts dialog;
    dialog.Folder = folder;
    dialog.SetNames(EnvironmentLayoutNames(folder));
    QStringList activated;
    dialog.OnActivate = [&](const QString& Name) {
        activated << Name;
        ActivateEnvironmentLayout(w.Window, *w.Panels, w.Menus, folder + Name);
    };
    QStringList asked;
    bool answer = false;
    dialog.OnConfirm = [&](const QString& Question) {
        asked << Question;
        return answer;
    };

    dialog.List->setCurrentRow(1);
    dialog.btnActivate->click();
    EXPECT_EQ(activated, QStringList{"Coding"});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelItem, QStringLiteral("Coding"));
    EXPECT_EQ(ReadBarLinks(w.Standard()).value(0).ItemName, QStringLiteral("ActFileSave"));
    EXPECT_TRUE(w.Panels->IsPanelOpen(Library));

    // Delete: "no" keeps everything, "yes" takes the three files and the row.
    dialog.btnDelete->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"Coding\""))) << asked[0].toStdString();
    EXPECT_TRUE(QFile::exists(folder + "Coding.lay"));
    EXPECT_EQ(dialog.List->count(), 2);
    answer = true;
    dialog.btnDelete->click();
    for (const char* f : {"Coding.lay", "Coding.lmd", "Coding.png"})
        EXPECT_FALSE(QFile::exists(folder + f)) << f;
    EXPECT_TRUE(QFile::exists(folder + "a-first.lay"));
    EXPECT_TRUE(QFile::exists(folder + "notes.txt"));
    EXPECT_EQ(dialog.List->count(), 1);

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

// A layout of toolbars alone (its panel file gone) leaves the panels as they are; a toolbar
// file that cannot be read leaves the toolbars.
TEST(LayoutsDialogTest, LayoutWithoutPanelFileLoadsOnlyTheToolbars) {
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/Bars");
    TLayoutWindow w;
    ApplyBarLinks(w.Standard(), {{.ItemName = QStringLiteral("ActFileNew")}},
                  MainBarResolver(w.Menus));
    QString error;
    ASSERT_TRUE(SaveEnvironmentLayout(w.Window, *w.Panels, w.Menus, base, error));
    QFile::remove(base + ".lmd");
    ApplyBarLinks(w.Standard(), {{.ItemName = QStringLiteral("ActCopy")}},
                  MainBarResolver(w.Menus));
    w.Panels->ShowDockPanel(Library, false);
    const QStringList panels = w.Panels->DescribeLayout();
    EXPECT_TRUE(ActivateEnvironmentLayout(w.Window, *w.Panels, w.Menus, base));
    EXPECT_EQ(ReadBarLinks(w.Standard()).value(0).ItemName, QStringLiteral("ActFileNew"));
    EXPECT_EQ(w.Panels->DescribeLayout(), panels);
    EXPECT_TRUE(w.Window.updatesEnabled());

    QFile lay(base + ".lay");
    ASSERT_TRUE(lay.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lay.write("garbage");
    lay.close();
    EXPECT_FALSE(ActivateEnvironmentLayout(w.Window, *w.Panels, w.Menus, base));
    EXPECT_EQ(ReadBarLinks(w.Standard()).value(0).ItemName, QStringLiteral("ActFileNew"));
    EXPECT_TRUE(w.Window.updatesEnabled());
}
