// The Special Characters window over document windows: a section's characters on the grid and
// in the table, cells without a character that cannot be selected, the grid scaled for denser
// screens, and Insert with and without a document.
#include "tools/tests/spytoolpage.h"

#include "shell/datamain.h"
#include "tools/charmap.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

class CharMapWindow : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        SavedScale = ScreenScaleFactor;
        ScreenScaleFactor = 1;
        // 30 characters: 28 with entities, one beyond the basic plane, one without an entity.
        QByteArray table = "[Replacement]\r\n38=&amp;\r\n[General]\r\n";
        for (int i = 0; i < 28; ++i)
            table += QByteArray::number(0xC0 + i) + "=&#" + QByteArray::number(0xC0 + i) +
                     ";|Letter " + QByteArray::number(i) + "\r\n";
        table += "120068=&Afr;|Fraktur capital A\r\n";
        table += "169=Copyright without an entity\r\n";
        table += "[Few]\r\n65=A|Capital A\r\n";
        TableFile = Box.Path(QStringLiteral("entities.ini"));
        WriteFile(TableFile, table);
    }
    void TearDown() override {
        ScreenScaleFactor = SavedScale;
        ToolCommandTest::TearDown();
    }
    std::unique_ptr<TfmChar> Shown() {
        auto w = std::make_unique<TfmChar>(Window.get(), TableFile);
        w->show();
        return w;
    }
    double SavedScale = 1;
    QString TableFile;
};

} // namespace

// 30 characters on a 25-column grid: two rows, cells 30 to 49 not selectable; the table holds
// description, entity and character; a cell and its table row select each other.
TEST_F(CharMapWindow, ThirtyCharactersOnTwentyFiveColumns) {
    auto w = Shown();
    ASSERT_TRUE(w->Loaded);
    EXPECT_EQ(w->CharMap->columnCount(), 25);
    EXPECT_EQ(w->CharMap->rowCount(), 2);
    EXPECT_EQ(w->ItemCount(), 30);
    EXPECT_EQ(w->CharMap->columnWidth(0), 20);
    EXPECT_EQ(w->CharMap->rowHeight(0), 22);
    EXPECT_EQ(w->CharMap->font().pixelSize(), 16);
    // The first character is selected when the window is filled.
    EXPECT_EQ(w->lbDescription->text(), QStringLiteral("Letter 0"));
    EXPECT_EQ(w->lvCharMap->currentItem(), w->lvCharMap->topLevelItem(0));

    QTreeWidgetItem* afr = w->lvCharMap->topLevelItem(28);
    EXPECT_EQ(afr->text(0), QStringLiteral("Fraktur capital A"));
    EXPECT_EQ(afr->text(1), QStringLiteral("&Afr;"));
    EXPECT_EQ(afr->text(2), QString::fromUcs4(U"\U0001D504"));
    EXPECT_EQ(w->CharMap->item(1, 3)->text(), QString::fromUcs4(U"\U0001D504"));
    QTreeWidgetItem* bare = w->lvCharMap->topLevelItem(29);
    EXPECT_EQ(bare->text(0), QStringLiteral("Copyright without an entity"));
    EXPECT_EQ(bare->text(1), QString());

    EXPECT_TRUE(w->SelectCell(4, 1));
    EXPECT_EQ(w->lbDescription->text(), QStringLiteral("Copyright without an entity"));
    for (const QPoint cell : {QPoint(5, 1), QPoint(24, 1), QPoint(0, 2), QPoint(25, 0)}) {
        EXPECT_FALSE(w->SelectCell(cell.x(), cell.y())) << cell.x() << "," << cell.y();
        EXPECT_EQ(w->lvCharMap->currentItem(), bare);
    }
    // Clicked with the mouse, an empty cell leaves the selection where it was.
    const QRect empty = w->CharMap->visualRect(w->CharMap->model()->index(1, 10));
    QTest::mouseClick(w->CharMap->viewport(), Qt::LeftButton, Qt::NoModifier, empty.center());
    EXPECT_EQ(w->lvCharMap->currentItem(), bare);
    EXPECT_EQ(w->CharMap->currentRow(), 1);
    EXPECT_EQ(w->CharMap->currentColumn(), 4);
    const QRect full = w->CharMap->visualRect(w->CharMap->model()->index(0, 7));
    QTest::mouseClick(w->CharMap->viewport(), Qt::LeftButton, Qt::NoModifier, full.center());
    EXPECT_EQ(w->lbDescription->text(), QStringLiteral("Letter 7"));

    w->lvCharMap->setCurrentItem(w->lvCharMap->topLevelItem(26));
    EXPECT_EQ(w->CharMap->currentRow(), 1);
    EXPECT_EQ(w->CharMap->currentColumn(), 1);
    EXPECT_EQ(w->lbDescription->text(), QStringLiteral("Letter 26"));

    // Another section replaces the content.
    w->LoadCategory(QStringLiteral("Few"));
    EXPECT_EQ(w->ItemCount(), 1);
    EXPECT_EQ(w->CharMap->rowCount(), 1);
    EXPECT_FALSE(w->SelectCell(1, 0));
}

// On a denser screen the cells grow by the scale and the row holds fewer, both rounded half to
// even.
TEST_F(CharMapWindow, ScaledGrid) {
    const struct {
        double Scale;
        int Width, Height, Columns, Rows;
    } cases[] = {{1.0, 20, 22, 25, 2},
                 {1.25, 25, 28, 20, 2},
                 {1.5, 30, 33, 17, 2},
                 {2.0, 40, 44, 12, 3},
                 {3.0, 60, 66, 8, 4}};
    for (const auto& c : cases) {
        ScreenScaleFactor = c.Scale;
        auto w = Shown();
        EXPECT_EQ(w->CharMap->columnCount(), c.Columns) << c.Scale;
        EXPECT_EQ(w->CharMap->columnWidth(0), c.Width) << c.Scale;
        EXPECT_EQ(w->CharMap->rowHeight(0), c.Height) << c.Scale;
        EXPECT_EQ(w->CharMap->rowCount(), c.Rows) << c.Scale;
    }
}

// Insert puts the selected entity at the caret of the active document and closes the window
// (unless "Close on Insert" is unchecked); a double click does the same. Without a document,
// and for a character without an entity, nothing happens and the window stays.
TEST_F(CharMapWindow, Insert) {
    auto w = Shown();
    w->SelectCell(2, 0);
    QTest::mouseClick(w->btnInsert, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());

    TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>a|b</p>"));
    QTest::mouseClick(w->btnInsert, Qt::LeftButton);
    EXPECT_EQ(Text(f), QStringLiteral("<p>a&#194;b</p>"));
    EXPECT_FALSE(w->isVisible());

    w->show();
    w->cbCloseOnInsert->setChecked(false);
    w->SelectCell(3, 1);
    const QRect cell = w->CharMap->visualRect(w->CharMap->model()->index(1, 3));
    QTest::mouseClick(w->CharMap->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(w->CharMap->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(Text(f), QStringLiteral("<p>a&#194;&Afr;b</p>"));
    EXPECT_TRUE(w->isVisible());

    w->SelectCell(4, 1);
    QTest::mouseClick(w->btnInsert, Qt::LeftButton);
    EXPECT_EQ(Text(f), QStringLiteral("<p>a&#194;&Afr;b</p>"));
    EXPECT_TRUE(w->isVisible());

    QTest::mouseClick(w->btnClose, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // Shown again, it keeps what it held.
    w->show();
    EXPECT_EQ(w->lbDescription->text(), QStringLiteral("Copyright without an entity"));
}
