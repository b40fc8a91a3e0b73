#include "remote/bookmarkeditor.h"
#include "remote/chmoddialog.h"
#include "remote/movedialog.h"

#include "remote/tests/support/modalanswers.h"

#include "editor/model/tests/qstringprint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The nine boxes as "rwx" letters, owner, group, public: "rwxr-xr-x".
QString Boxes(const TfrmChmod& Dialog) {
    const QCheckBox* checks[] = {Dialog.cbOR(), Dialog.cbOW(), Dialog.cbOE(),
                                 Dialog.cbGR(), Dialog.cbGW(), Dialog.cbGE(),
                                 Dialog.cbPR(), Dialog.cbPW(), Dialog.cbPE()};
    QString text;
    for (int i = 0; i < 9; ++i)
        text += checks[i]->isChecked() ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    return text;
}

void TypeChmod(TfrmChmod& Dialog, const QString& Text) {
    QLineEdit* edit = Dialog.edChmod();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, Text);
}

QStringList Shown(const TfrmBookmarks& Dialog) {
    QStringList items;
    for (int i = 0; i < Dialog.List()->count(); ++i)
        items.append(Dialog.List()->item(i)->text());
    return items;
}

void ClickRow(TfrmBookmarks& Dialog, int Row) {
    QListWidget* list = Dialog.List();
    const QRect rect = list->visualItemRect(list->item(Row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

TEST(ChmodDialog, NumberAndBoxesFollowEachOther) {
    TfrmChmod dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Permissions / CHMOD"));
    EXPECT_EQ(dialog.edChmod()->text(), QStringLiteral("777"));
    EXPECT_FALSE(dialog.cbSetRecursively()->isVisible());
    const struct {
        int Number;
        const char* Boxes;
    } set[] = {{755, "rwxr-xr-x"}, {644, "rw-r--r--"}, {0, "---------"},
               {7, "------rwx"},   {640, "rw-r-----"}, {421, "r---w---x"}};
    for (const auto& row : set) {
        dialog.SetChmod(row.Number);
        EXPECT_EQ(dialog.edChmod()->text(), QString::number(row.Number));
        EXPECT_EQ(Boxes(dialog), QString::fromLatin1(row.Boxes)) << row.Number;
    }

    dialog.SetChmod(755);
    QTest::mouseClick(dialog.cbOW(), Qt::LeftButton);
    EXPECT_EQ(dialog.edChmod()->text(), QStringLiteral("555"));
    EXPECT_EQ(Boxes(dialog), QStringLiteral("r-xr-xr-x"));
    QTest::mouseClick(dialog.cbPE(), Qt::LeftButton);
    EXPECT_EQ(dialog.edChmod()->text(), QStringLiteral("554"));

    const struct {
        const char* Typed;
        const char* Shown;
        const char* Boxes;
    } typed[] = {
        {"640", "640", "rw-r-----"},
        // Digits above 7 and other characters are refused as they are typed.
        {"6a8x9", "6", "------rw-"},
        // Leading zeros go as one types.
        {"064", "64", "---rw-r--"},
        {"7777", "777", "rwxrwxrwx"},
    };
    for (const auto& row : typed) {
        TypeChmod(dialog, QString::fromLatin1(row.Typed));
        EXPECT_EQ(dialog.edChmod()->text(), QString::fromLatin1(row.Shown)) << row.Typed;
        EXPECT_EQ(Boxes(dialog), QString::fromLatin1(row.Boxes)) << row.Typed;
    }
    EXPECT_EQ(dialog.Chmod(), 777);
}

TEST(ChmodDialog, OkWithAnEmptyNumberKeepsTheDialogOpen) {
    TfrmChmod dialog;
    dialog.show();
    TypeChmod(dialog, QString());
    EXPECT_TRUE(dialog.edChmod()->text().isEmpty());
    // The boxes keep the last number typed.
    EXPECT_EQ(Boxes(dialog), QStringLiteral("rwxrwxrwx"));
    dialog.cbOR()->setFocus();
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.edChmod());
    EXPECT_EQ(dialog.Chmod(), -1);
    QTest::keyClicks(dialog.edChmod(), QStringLiteral("644"));
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chmod(), 644);
}

TEST(ChmodDialog, NumberFromTheBoxes) {
    EXPECT_EQ(ChmodFromChecks(true, true, true, true, false, true, true, false, true), 755);
    EXPECT_EQ(ChmodFromChecks(false, false, false, false, false, false, false, false, false), 0);
    EXPECT_EQ(ChmodFromChecks(true, true, false, true, false, false, false, false, false), 640);
}

TEST(BookmarkEditor, DeletingSelectsTheEntryThatTookItsPlace) {
    const QStringList five{"/a", "/b", "/c", "/d", "/e"};
    const struct {
        QStringList Items;
        int Delete;
        QStringList After;
        int Selected;
    } rows[] = {
        {five, 1, {"/a", "/c", "/d", "/e"}, 1},
        {five, 4, {"/a", "/b", "/c", "/d"}, 3},
        {five, 0, {"/b", "/c", "/d", "/e"}, 0},
        {{"/only"}, 0, {}, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Delete);
        TfrmBookmarks dialog;
        dialog.WorkItems = row.Items;
        dialog.show();
        EXPECT_EQ(Shown(dialog), row.Items);
        EXPECT_FALSE(dialog.btnDelete()->isEnabled());
        ClickRow(dialog, row.Delete);
        ASSERT_TRUE(dialog.btnDelete()->isEnabled());
        QTest::mouseClick(dialog.btnDelete(), Qt::LeftButton);
        EXPECT_EQ(dialog.WorkItems, row.After);
        EXPECT_EQ(Shown(dialog), row.After);
        const bool any = row.Selected >= 0;
        EXPECT_EQ(dialog.List()->selectedItems().size(), any ? 1 : 0);
        if (any) {
            EXPECT_EQ(dialog.List()->currentRow(), row.Selected);
        }
        EXPECT_EQ(dialog.btnDelete()->isEnabled(), any);
        EXPECT_EQ(dialog.btnUp()->isEnabled(), any && row.Selected > 0);
        EXPECT_EQ(dialog.btnDown()->isEnabled(), any && row.Selected < row.After.size() - 1);
    }
}

TEST(BookmarkEditor, UpAndDownMoveTheSelectedEntry) {
    TfrmBookmarks dialog;
    dialog.WorkItems = {"/a", "/b", "/c"};
    dialog.show();
    ClickRow(dialog, 0);
    EXPECT_FALSE(dialog.btnUp()->isEnabled());
    EXPECT_TRUE(dialog.btnDown()->isEnabled());
    QTest::mouseClick(dialog.btnDown(), Qt::LeftButton);
    QTest::mouseClick(dialog.btnDown(), Qt::LeftButton);
    EXPECT_EQ(dialog.WorkItems, QStringList({"/b", "/c", "/a"}));
    EXPECT_EQ(Shown(dialog), dialog.WorkItems);
    EXPECT_EQ(dialog.List()->currentRow(), 2);
    EXPECT_FALSE(dialog.btnDown()->isEnabled());
    QTest::mouseClick(dialog.btnUp(), Qt::LeftButton);
    EXPECT_EQ(dialog.WorkItems, QStringList({"/b", "/a", "/c"}));
    EXPECT_EQ(dialog.List()->currentItem()->text(), QStringLiteral("/a"));
    // Keys move the selection and the buttons follow.
    dialog.List()->setFocus();
    QTest::keyClick(dialog.List(), Qt::Key_Up);
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    EXPECT_FALSE(dialog.btnUp()->isEnabled());
}

TEST(BookmarkEditor, TheEditedListComesBackWhateverTheWayOut) {
    QStringList items{"/a", "/b"};
    TModalAnswers answers({[](QWidget* Window) {
        auto* dialog = qobject_cast<TfrmBookmarks*>(Window);
        ASSERT_NE(dialog, nullptr);
        ClickRow(*dialog, 0);
        QTest::mouseClick(dialog->btnDelete(), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }});
    EditBookmarks(nullptr, items);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(items, QStringList({"/b"}));
}

TEST(MoveDialog, TheTargetIsTypedOrPicked) {
    TfrmMove dialog;
    dialog.edMoveTo()->addItems({QStringLiteral("/www/old"), QStringLiteral("/www/new")});
    dialog.edMoveTo()->setEditText(QStringLiteral("/www/a.php"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Move"));
    EXPECT_EQ(dialog.lbMove()->text(), QStringLiteral("Target remote path:"));
    QLineEdit* edit = dialog.edMoveTo()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("/www/b.php"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edMoveTo()->currentText(), QStringLiteral("/www/b.php"));
    // Return takes the text; the history stays the caller's.
    EXPECT_EQ(dialog.edMoveTo()->count(), 2);
}
