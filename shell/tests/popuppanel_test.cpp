#include "shell/popuppanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A field with a lookup panel under it, the roll-ups recorded.
class LookupPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QWidget>();
        Window->resize(400, 300);
        Field = new QLineEdit(Window.get());
        Field->setGeometry(10, 10, 200, 24);
        Panel = new TPopupLookupPanel(Window.get());
        Panel->SetItems({QStringLiteral("Search"), QStringLiteral("select"), QStringLiteral("base"),
                         QStringLiteral("second")});
        Panel->OnRollUp = [this](TPopupPanel*, bool Selected) {
            RollUps << (Selected ? Panel->Selection() : QStringLiteral("-"));
        };
        Window->show();
        Field->setFocus();
    }
    void TearDown() override { Window.reset(); }
    // The texts the list shows.
    QStringList Shown() const {
        QStringList out;
        for (int i = 0; i < Panel->ListBox()->count(); ++i)
            out << Panel->ListBox()->item(i)->text();
        return out;
    }

    std::unique_ptr<QWidget> Window;
    QLineEdit* Field = nullptr;
    TPopupLookupPanel* Panel = nullptr;
    QStringList RollUps;
};

TEST_F(LookupPanelTest, TheFilterKeepsTheEntriesThatBeginWithItLetterCaseAside) {
    const struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"se", {"Search", "select", "second"}},
        {"SEL", {"select"}},
        {"b", {"base"}},
        {"x", {}},
        {"", {"Search", "select", "base", "second"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Panel->Filtered(QLatin1String(c.Filter)), c.Expected) << c.Filter;

    Panel->RollDownFilter(Field, Field, QStringLiteral("se"));
    EXPECT_TRUE(Panel->IsDown());
    EXPECT_EQ(Shown(), (QStringList{"Search", "select", "second"}));
    // As wide as the field, three rows high; nothing chosen yet.
    EXPECT_EQ(Panel->width(), Field->width());
    EXPECT_EQ(Panel->height(), 3 * Panel->ItemHeight() + 4);
    EXPECT_TRUE(Panel->Selection().isEmpty());
    // A filter nothing matches, or an empty one, rolls the panel up with nothing chosen.
    Panel->RollDownFilter(Field, Field, QStringLiteral("zz"));
    EXPECT_FALSE(Panel->IsDown());
    Panel->RollDownFilter(Field, Field, QString());
    EXPECT_EQ(RollUps, (QStringList{"-"}));
}

TEST_F(LookupPanelTest, AtMostEightRowsShow) {
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("entry %1").arg(i);
    Panel->SetItems(many);
    Panel->SetExtraWidth(30);
    Panel->RollDownList(Field, Field);
    EXPECT_EQ(Panel->ListBox()->count(), 12);
    EXPECT_EQ(Panel->height(), 8 * Panel->ItemHeight() + 4);
    EXPECT_EQ(Panel->width(), Field->width() + 30);
    // An empty list does not drop down.
    Panel->RollUp(false);
    Panel->SetItems({});
    Panel->RollDownList(Field, Field);
    EXPECT_FALSE(Panel->isVisible());
}

// The keys while the panel is down: the arrows move in the list, Enter and Tab choose, Escape
// chooses nothing and never reaches the field, and any other key types on in the field.
TEST_F(LookupPanelTest, KeysChooseMoveOrTypeOnInTheField) {
    const struct {
        QList<int> Keys;
        const char* RollUp; // "-": up without a choice; empty: still down
    } cases[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "select"},
        {{Qt::Key_Down, Qt::Key_Tab}, "Search"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter}, "select"},
        {{Qt::Key_Down, Qt::Key_Escape}, "-"},
        {{Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Return}, "second"},
        {{Qt::Key_Down}, ""},
    };
    for (const auto& c : cases) {
        RollUps.clear();
        Field->setText(QStringLiteral("se"));
        Panel->RollDownFilter(Field, Field, QStringLiteral("se"));
        for (int key : c.Keys)
            QTest::keyClick(Panel, Qt::Key(key));
        EXPECT_EQ(RollUps.value(0), QLatin1String(c.RollUp)) << c.RollUp;
        EXPECT_EQ(Panel->IsDown(), RollUps.isEmpty());
        EXPECT_EQ(Field->text(), QStringLiteral("se"));
        Panel->RollUp(false);
    }
    // Typing goes on in the field while the list is down.
    RollUps.clear();
    Panel->RollDownFilter(Field, Field, QStringLiteral("se"));
    QTest::keyClicks(Panel, QStringLiteral("l"));
    EXPECT_EQ(Field->text(), QStringLiteral("sel"));
    EXPECT_TRUE(Panel->IsDown());
    EXPECT_TRUE(RollUps.isEmpty());
}

TEST_F(LookupPanelTest, AClickInTheListChoosesTheRowUnderThePointer) {
    Panel->RollDownList(Field, Field);
    QListWidget* list = Panel->ListBox();
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseMove(list->viewport(), third.center());
    EXPECT_EQ(list->currentRow(), 2);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(RollUps, (QStringList{"base"}));
    EXPECT_FALSE(Panel->IsDown());
}

// Hidden from outside (a click elsewhere, another window): up without a choice; a roll-down
// asked for while the roll-up is being reported is refused.
TEST_F(LookupPanelTest, ClosedFromOutsideRollsUpWithoutAChoice) {
    Panel->OnRollUp = [this](TPopupPanel*, bool Selected) {
        RollUps << (Selected ? QStringLiteral("chosen") : QStringLiteral("-"));
        Panel->RollDownList(Field, Field);
    };
    Panel->RollDownList(Field, Field);
    Panel->hide();
    EXPECT_EQ(RollUps, (QStringList{"-"}));
    EXPECT_FALSE(Panel->IsDown());
    EXPECT_FALSE(Panel->isVisible());
}

TEST(PopupPanel, GoesUnderTheControlOrAboveItAtTheScreensBottom) {
    const QRect screen(0, 0, 1000, 800);
    EXPECT_EQ(TPopupPanel::PlaceUnder(QRect(100, 100, 200, 24), QSize(200, 100), screen),
              QPoint(100, 126));
    EXPECT_EQ(TPopupPanel::PlaceUnder(QRect(100, 700, 200, 24), QSize(200, 100), screen),
              QPoint(100, 600));
}

} // namespace
