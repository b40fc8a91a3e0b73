// Customising a context menu: the dialog edits a copy, OK applies it, Change Icon needs an open
// customisation with a current item and a real picture.
#include "commands/customizebar.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Flattens the links into names with a leading "|" where BeginGroup is set, so one list comparison
// checks order and grouping together: ActClose with BeginGroup reads "|ActClose".
QStringList Names(const QList<TBarItemLink>& Links) {
    QStringList names;
    for (const TBarItemLink& l : Links)
        names << (l.BeginGroup ? QStringLiteral("|") : QString()) + l.ItemName;
    return names;
}
} // namespace

TEST(CustomizeBarTest, EditsApplyOnOkOnlyAndChangeIconGivesTheItemItsPicture) {
    TDataActions actions;
    QMainWindow window;
    const TMainMenus menus = BuildMainMenus(window, actions, {});
    QMenu* tab = menus.Menu(QStringLiteral("TaskbarPopup"));
    ApplyBarLinks(tab,
                  {{.ItemName = QStringLiteral("ActFileSave")},
                   {.ItemName = QStringLiteral("ActClose"), .BeginGroup = true}},
                  MainBarResolver(menus));
    // The order matters below: index 1 of the combo box picks ActPaste out of this list.
    const QStringList commands = {QStringLiteral("ActCopy"), QStringLiteral("ActPaste")};
    QTemporaryDir dir;
    const QString picture = dir.path() + QStringLiteral("/p.png");
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString notPicture = dir.path() + QStringLiteral("/p.txt");
    {
        // The block closes the file, which writes out its buffer before the file is offered as a
        // picture.
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_FALSE(ChangeCustomizedItemIcon([&] { return picture; })); // no dialog open
    {
        // The block destroys this dialog before the next one is made. Its removal is done on the
        // copy and lost with reject(), so the menu still reads as ApplyBarLinks left it.
        TfmCustomizeBar cancelled(tab, MainBarResolver(menus), commands);
        cancelled.btnRemove->click();
        cancelled.reject();
    }
    EXPECT_EQ(Names(ReadBarLinks(tab)), (QStringList{"ActFileSave", "|ActClose"}));

    TfmCustomizeBar dialog(tab, MainBarResolver(menus), commands);
    ASSERT_EQ(TfmCustomizeBar::Active(), &dialog);
    // Paste after the first item, moved to the top, grouped; Close's group taken away.
    dialog.cbCommands->setCurrentIndex(1);
    dialog.btnAdd->click();
    dialog.btnUp->click();
    EXPECT_FALSE(dialog.btnUp->isEnabled());
    // The rows are now ActPaste, ActFileSave, ActClose, so row 2 is Close; its box starts checked
    // and the click clears it.
    dialog.lbItems->setCurrentRow(2);
    EXPECT_TRUE(dialog.chkBeginGroup->isChecked());
    dialog.chkBeginGroup->click();
    dialog.lbItems->setCurrentRow(1);
    dialog.chkBeginGroup->click();
    // ActFileSave in row 1 is the current item, so the icon goes to it. Both refusals, a file
    // without a picture and an empty name, come before the call that succeeds.
    EXPECT_FALSE(ChangeCustomizedItemIcon([&] { return notPicture; }));
    EXPECT_FALSE(ChangeCustomizedItemIcon([] { return QString(); }));
    EXPECT_TRUE(ChangeCustomizedItemIcon([&] { return picture; }));
    EXPECT_EQ(Names(dialog.Links()), (QStringList{"ActPaste", "|ActFileSave", "ActClose"}));
    EXPECT_EQ(Names(ReadBarLinks(tab)), (QStringList{"ActFileSave", "|ActClose"}));
    dialog.accept();
    const QList<TBarItemLink> applied = ReadBarLinks(tab);
    EXPECT_EQ(Names(applied), (QStringList{"ActPaste", "|ActFileSave", "ActClose"}));
    ASSERT_EQ(applied.size(), 3);
    EXPECT_EQ(applied[1].UserDefine, TBarItemLink::udGlyph);
    // The separator that starts the group is an action of the menu as well: ActPaste 0, separator
    // 1, ActFileSave 2.
    EXPECT_EQ(tab->actions().at(2)->icon().pixmap(8, 8).toImage().pixelColor(4, 4),
              QColor(Qt::red));
    // The command's other places keep its own picture.
    EXPECT_TRUE(actions.Action(QStringLiteral("ActFileSave"))->icon().isNull());
}
