// The New Selector wizard driven as a person drives it: elements typed into the lists, the
// combinator chosen, a class turned into an id, selectors added, ordered and removed, and the
// choice between one rule and one rule per selector kept for the next opening.
#include "authoring/newselector.h"
#include "commands/userprompts.h"
#include "commands/viewcommands.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NewSelector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        // The markup definitions of the source tree.
        SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
        ResetGlobalSettings();
    }
    void TearDown() override { UserPrompts().Exec = nullptr; }

    // A wizard as it is shown.
    std::unique_ptr<TfmCssNewSelector> Show() {
        auto d = std::make_unique<TfmCssNewSelector>();
        d->FormShow();
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }
    static void Type(QWidget* Target, const QString& Text) {
        Target->setFocus();
        QTest::keyClicks(Target, Text);
    }
    static void TypeElement(QComboBox* List, const QString& Text) { Type(List->lineEdit(), Text); }
    static void Choose(QComboBox* List, const QString& Item) {
        const int i = List->findText(Item);
        ASSERT_GE(i, 0) << Item.toStdString();
        List->setCurrentIndex(i);
    }
    static QStringList Items(const QListWidget* List) {
        QStringList items;
        for (int i = 0; i < List->count(); ++i)
            items << List->item(i)->text();
        return items;
    }

    TShellSandbox Box;
};

// Each combinator joins the two groups its own way and names the first group after its role;
// the group the style applies to has the bold caption.
TEST_F(NewSelector, CombinatorsJoinTheTwoGroups) {
    const struct {
        const char* Combinator;
        const char* Selector;
        const char* FirstCaption;
    } cases[] = {
        {"None", "ul", "Apply style to"},    {"Descendant", "ul li", "Ancestor"},
        {"> Child", "ul > li", "Parent"},    {"+ Direct sibling", "ul + li", "Sibling"},
        {"~ Sibling", "ul ~ li", "Sibling"},
    };
    auto d = Show();
    EXPECT_EQ(d->cbxCombinator->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(d->gbSecond->isVisible());
    TypeElement(d->lbHTML, QStringLiteral("ul"));
    Choose(d->cbxCombinator, QStringLiteral("Descendant"));
    TypeElement(d->lbHTML2, QStringLiteral("li"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Combinator);
        Choose(d->cbxCombinator, QLatin1String(c.Combinator));
        EXPECT_EQ(d->edSelector->text().toStdString(), c.Selector);
        EXPECT_EQ(d->edSelector->cursorPosition(), d->edSelector->text().size());
        EXPECT_EQ(d->gbFirst->title().toStdString(), c.FirstCaption);
        const bool combined = QLatin1String(c.Combinator) != QLatin1String("None");
        EXPECT_EQ(d->gbSecond->isVisible(), combined);
        EXPECT_EQ(d->gbFirst->font().bold(), !combined);
        EXPECT_EQ(d->gbSecond->font().bold(), combined);
        // The controls inside keep the normal font.
        EXPECT_FALSE(d->lbHTML->font().bold());
    }
}

// A class text follows the Class/ID choice: "." for a class, "#" for an id, put in front or
// swapped; the pseudo class comes last.
TEST_F(NewSelector, ClassTextFollowsTheClassOrIdChoice) {
    auto d = Show();
    Type(d->cbxClass, QStringLiteral("x"));
    EXPECT_EQ(d->cbxClass->text(), QStringLiteral(".x"));
    EXPECT_EQ(d->edSelector->text(), QStringLiteral(".x"));
    QTest::mouseClick(d->rbID, Qt::LeftButton);
    EXPECT_EQ(d->cbxClass->text(), QStringLiteral("#x"));
    EXPECT_EQ(d->edSelector->text(), QStringLiteral("#x"));
    EXPECT_TRUE(d->cbxClass->hasFocus());
    EXPECT_EQ(d->cbxClass->cursorPosition(), 2);
    // typed with the other mark: swapped as it is typed
    d->cbxClass->clear();
    Type(d->cbxClass, QStringLiteral(".y"));
    EXPECT_EQ(d->cbxClass->text(), QStringLiteral("#y"));
    QTest::mouseClick(d->rbClass, Qt::LeftButton);
    EXPECT_EQ(d->cbxClass->text(), QStringLiteral(".y"));
    TypeElement(d->lbHTML, QStringLiteral("a"));
    Choose(d->lbPseudoElement, QStringLiteral(":hover"));
    EXPECT_EQ(d->edSelector->text(), QStringLiteral("a.y:hover"));
    // An empty text stays empty.
    d->cbxClass->clear();
    QTest::mouseClick(d->rbID, Qt::LeftButton);
    EXPECT_EQ(d->cbxClass->text(), QString());
    // The second group has its own choice.
    Choose(d->cbxCombinator, QStringLiteral("> Child"));
    QTest::mouseClick(d->rbID2, Qt::LeftButton);
    Type(d->cbxClass2, QStringLiteral("z"));
    EXPECT_EQ(d->edSelector->text(), QStringLiteral("a:hover > #z"));
}

// The lists offer "*" and the document type's elements; the pseudo classes as listed.
TEST_F(NewSelector, ElementAndPseudoClassLists) {
    auto d = Show();
    for (QComboBox* list : {d->lbHTML, d->lbHTML2}) {
        ASSERT_GT(list->count(), 50);
        EXPECT_EQ(list->itemText(0), QStringLiteral("*"));
        EXPECT_GE(list->findText(QStringLiteral("div")), 0);
        EXPECT_GE(list->findText(QStringLiteral("section")), 0);
        EXPECT_EQ(list->currentText(), QString());
    }
    EXPECT_EQ(d->lbPseudoElement->count(), 27);
    EXPECT_EQ(d->lbPseudoElement2->count(), 27);
    EXPECT_EQ(d->lbPseudoElement->itemText(0), QStringLiteral(":active"));
    EXPECT_EQ(d->lbPseudoElement->itemText(26), QStringLiteral("::first-line"));
    EXPECT_EQ(d->edSelector->text(), QString());
}

// Add, remove, move; what OK gives for one rule and for one rule each.
TEST_F(NewSelector, SelectorListAndTheResult) {
    auto d = Show();
    const auto add = [&](const QString& Text) {
        d->edSelector->setText(Text);
        QTest::mouseClick(d->btnAdd, Qt::LeftButton);
    };
    add(QStringLiteral("a"));
    add(QString()); // nothing to add
    add(QStringLiteral("b"));
    add(QStringLiteral("c"));
    EXPECT_EQ(Items(d->lbSelectors), QStringList({"a", "b", "c"}));
    EXPECT_EQ(d->lbSelectors->currentRow(), 2);
    EXPECT_TRUE(d->edSelector->hasFocus());
    QTest::mouseClick(d->btnUp, Qt::LeftButton);
    QTest::mouseClick(d->btnUp, Qt::LeftButton);
    QTest::mouseClick(d->btnUp, Qt::LeftButton); // already first
    EXPECT_EQ(Items(d->lbSelectors), QStringList({"c", "a", "b"}));
    QTest::mouseClick(d->btnDown, Qt::LeftButton);
    EXPECT_EQ(Items(d->lbSelectors), QStringList({"a", "c", "b"}));
    // removed: the next one becomes selected, else the last
    QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(Items(d->lbSelectors), QStringList({"a", "b"}));
    EXPECT_EQ(d->lbSelectors->currentItem()->text(), QStringLiteral("b"));
    add(QStringLiteral("c"));
    d->lbSelectors->setFocus();
    QTest::keyClick(d->lbSelectors, Qt::Key_Delete);
    EXPECT_EQ(Items(d->lbSelectors), QStringList({"a", "b"}));
    EXPECT_EQ(d->lbSelectors->currentItem()->text(), QStringLiteral("b"));

    // What is in the edit but not added does not count.
    d->edSelector->setText(QStringLiteral("ignored"));
    QTest::mouseClick(d->rbSeparate, Qt::LeftButton);
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->FCode, QStringLiteral("a;b;"));
    EXPECT_FALSE(d->FSingle);

    auto single = Show();
    single->edSelector->setText(QStringLiteral("a"));
    QTest::mouseClick(single->btnAdd, Qt::LeftButton);
    single->edSelector->setText(QStringLiteral("b c"));
    QTest::mouseClick(single->btnAdd, Qt::LeftButton);
    QTest::mouseClick(single->rbSingle, Qt::LeftButton);
    QTest::mouseClick(single->btnOK, Qt::LeftButton);
    EXPECT_EQ(single->FCode, QStringLiteral("a, b c"));
    EXPECT_TRUE(single->FSingle);
}

// The choice made with OK is the choice of the next opening; Cancel keeps nothing. The choice
// lies in the program's settings key.
TEST_F(NewSelector, RemembersTheSingleChoice) {
    UserPrompts().Exec = [](QDialog& Dialog) {
        auto* d = qobject_cast<TfmCssNewSelector*>(&Dialog);
        EXPECT_TRUE(d->rbSingle->isChecked()); // the default at first
        d->rbSeparate->setChecked(true);
        d->edSelector->setText(QStringLiteral("h1"));
        d->btnAdd->click();
        d->btnOK->click();
        return Dialog.result();
    };
    QString text;
    bool single = true;
    ASSERT_TRUE(ShowNewSelector(text, single));
    EXPECT_EQ(text, QStringLiteral("h1;"));
    EXPECT_FALSE(single);
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(SettingsRootPath, false));
        EXPECT_FALSE(store.ReadBool(QStringLiteral("SingleSelector")));
    }

    bool separateShown = false;
    UserPrompts().Exec = [&](QDialog& Dialog) {
        auto* d = qobject_cast<TfmCssNewSelector*>(&Dialog);
        separateShown = d->rbSeparate->isChecked() && !d->rbSingle->isChecked();
        d->rbSingle->setChecked(true);
        d->btnCancel->click();
        return Dialog.result();
    };
    text = QStringLiteral("kept");
    single = false;
    EXPECT_FALSE(ShowNewSelector(text, single));
    EXPECT_TRUE(separateShown);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_FALSE(single);
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(SettingsRootPath, false));
        EXPECT_FALSE(store.ReadBool(QStringLiteral("SingleSelector")));
    }

    // An empty list on OK makes no rule: the answer is no, and the text stays.
    UserPrompts().Exec = [](QDialog& Dialog) {
        qobject_cast<TfmCssNewSelector*>(&Dialog)->btnOK->click();
        return Dialog.result();
    };
    text = QStringLiteral("x");
    EXPECT_FALSE(ShowNewSelector(text, single));
    EXPECT_EQ(text, QStringLiteral("x"));
}

// Help opens the guide's page of the CSS menu, which the wizard belongs to, under the help
// address.
TEST_F(NewSelector, HelpOpensTheWizardsPage) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    const QString help = strURLHelp;
    strURLHelp = QStringLiteral("https://help.example.org/corvel/");
    auto d = Show();
    QTest::mouseClick(d->btnHelp, Qt::LeftButton);
    SetDesktopUrlOpener(nullptr);
    strURLHelp = help;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(),
              QStringLiteral("https://help.example.org/corvel/menu-css.html"));
}

} // namespace
