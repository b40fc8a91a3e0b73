#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "search/findbars.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "shell/globalsettings.h"
#include "shell/popuppanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FindBarsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ASSERT_TRUE(Saved.isValid());
        SetSavedSearchesFile(Saved.filePath(QStringLiteral("savedsearches.ini")));
        AppSettings.NotifyFind = false;
        TfmFind::Hooks() = {};
        TfmFind::Hooks().OnBeep = [] {};
        TfmFindInFiles::Hooks() = {};
        TfmFindInFiles::Hooks().OnMessage = [this](const QString&, const QString& Text) {
            Messages << Text;
        };
        TSearchBar::Hooks() = {};
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        Output = std::make_unique<TpnOutput>();
    }
    void TearDown() override {
        Bar.reset();
        FilesBar.reset();
        TfmFindInFiles::FreeInstance();
        TfmFind::FreeInstance();
        TfmFind::Hooks() = {};
        TfmFindInFiles::Hooks() = {};
        TSearchBar::Hooks() = {};
        Output.reset();
        SetSavedSearchesFile(QString());
        DocumentTest::TearDown();
    }
    TChildForm* Document(const QString& Text) {
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/bar.php")), Text);
        ChildFormManager->SetActiveChild(f);
        return f;
    }
    void MakeBar() {
        Bar = std::make_unique<TfmFindFlat>();
        Bar->resize(900, 70);
        Bar->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir Saved;
    std::unique_ptr<TpnOutput> Output;
    std::unique_ptr<TfmFindFlat> Bar;
    std::unique_ptr<TfmFindInFilesFlat> FilesBar;
    QStringList Messages;
};

// The bar shows the dialog's state and gives its own back: texts, options and scope.
TEST_F(FindBarsTest, DialogAndBarCopyEachOther) {
    TfmFind* find = TfmFind::Instance();
    find->edFind->setText(QStringLiteral("needle"));
    find->cbMatchCase->setChecked(true);
    find->rbAllOpen->setChecked(true);
    find->rbEntireScope->setChecked(true);
    find->rbBackward->setChecked(true);
    MakeBar();
    Bar->ControlsFromFindDialog(false);
    EXPECT_EQ(Bar->edFind->text(), QStringLiteral("needle"));
    EXPECT_TRUE(Bar->cbMatchCase->isChecked());
    EXPECT_TRUE(Bar->cbEntireScope->isChecked());
    EXPECT_TRUE(Bar->cbBackward->isChecked());
    EXPECT_EQ(Bar->cbxScope->currentIndex(), 1);
    Bar->edFind->setText(QStringLiteral("pin"));
    Bar->cbMatchCase->setChecked(false);
    Bar->cbWholeWord->setChecked(true);
    Bar->cbxScope->setCurrentIndex(2);
    Bar->cbEntireScope->setChecked(false);
    Bar->ControlsToFindDialog(false);
    EXPECT_EQ(find->FindText(), QStringLiteral("pin"));
    EXPECT_FALSE(find->cbMatchCase->isChecked());
    EXPECT_TRUE(find->cbWholeWord->isChecked());
    EXPECT_TRUE(find->rbSelectedText->isChecked());
    EXPECT_TRUE(find->rbFromCursor->isChecked());
    // The bar's multi-line text reaches the dialog whole, whichever form it shows.
    Bar->resize(900, 200);
    ASSERT_EQ(Bar->FLayout, sdlMultiFind);
    Bar->edFind2->setPlainText(QStringLiteral("two\nlines"));
    Bar->ControlsToFindDialog(false);
    EXPECT_EQ(find->edFind2->toPlainText(), QStringLiteral("two\nlines"));
    EXPECT_EQ(find->edFind->text(), QStringLiteral("two"));
}

// Enter finds forwards; Shift+Enter once backwards, the bar's "Backwards" unchanged and the
// dialog back on the bar's direction afterwards.
TEST_F(FindBarsTest, ShiftEnterSearchesBackwardsOnce) {
    TChildForm* f = Document(QStringLiteral("a1 a2 a3 a4"));
    TCustomEasyEdit& e = *f->Editor();
    e.SetSelStart(4);
    MakeBar();
    Bar->ControlsFromFindDialog(false);
    Bar->edFind->setText(QStringLiteral("a"));
    QTest::keyClick(Bar->edFind, Qt::Key_Return);
    EXPECT_EQ(e.SelStart(), 6);
    QTest::keyClick(Bar->edFind, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(e.SelStart(), 3);
    EXPECT_FALSE(Bar->cbBackward->isChecked());
    EXPECT_FALSE(TfmFind::Instance()->rbBackward->isChecked());
    QTest::keyClick(Bar->edFind, Qt::Key_Return);
    EXPECT_EQ(e.SelStart(), 6);
}

// Taller than the rule's limit: multi-line fields, the first line kept on the way back; the
// panel's height is asked for by a queued call after a single-line layout.
TEST_F(FindBarsTest, LayoutFollowsTheHeight) {
    QList<int> heights;
    TSearchBar::Hooks().OnSetPanelHeight = [&heights](int H) { heights << H; };
    MakeBar();
    // The side toolbar with pictures as a desktop theme gives them.
    QPixmap picture(48, 48);
    picture.fill(Qt::darkBlue);
    for (QAction* a : Bar->SideBar->actions())
        a->setIcon(QIcon(picture));
    Bar->BarShown();
    QCoreApplication::processEvents();
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(Bar->FLayout, sdlSingleFind);
    // The height asked for is one the single-line layout keeps.
    Bar->resize(900, heights.last());
    EXPECT_EQ(Bar->FLayout, sdlSingleFind) << heights.last();
    Bar->edFind->setText(QStringLiteral("first"));
    Bar->resize(900, 220);
    EXPECT_EQ(Bar->FLayout, sdlMultiFind);
    EXPECT_TRUE(Bar->edFind->isHidden());
    EXPECT_EQ(Bar->edFind2->toPlainText(), QStringLiteral("first"));
    Bar->edFind2->setPlainText(QStringLiteral("first\nsecond"));
    Bar->resize(900, 60);
    EXPECT_EQ(Bar->FLayout, sdlSingleFind);
    EXPECT_EQ(Bar->edFind->text(), QStringLiteral("first"));
    // The replace layouts have their own limits.
    heights.clear();
    Bar->ApplyLayout(sdlSingleReplace);
    QCoreApplication::processEvents();
    ASSERT_FALSE(heights.isEmpty());
    Bar->resize(900, heights.last());
    EXPECT_EQ(Bar->FLayout, sdlSingleReplace) << heights.last();
    Bar->resize(900, 115);
    EXPECT_EQ(Bar->FLayout, sdlSingleReplace);
    Bar->resize(900, 130);
    EXPECT_EQ(Bar->FLayout, sdlMultiReplace);
    // Squeezed as the Output panel is stacked under it (the bar shown again meanwhile):
    // single-line again, and the rows never lie on each other.
    Bar->BarShown();
    Bar->resize(900, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(Bar->FLayout, sdlSingleReplace);
    QCoreApplication::processEvents();
    EXPECT_LT(Bar->edReplace->geometry().bottom(), Bar->cbxScope->geometry().top());
    EXPECT_LT(Bar->edFind->geometry().bottom(), Bar->edReplace->geometry().top());
}

// "Current project" without a project: the message, and the toggle off again; with one the
// project's folder and file types, the folder field disabled.
TEST_F(FindBarsTest, FindInFilesBarCurrentProject) {
    FilesBar = std::make_unique<TfmFindInFilesFlat>();
    FilesBar->show();
    FilesBar->cbProject->trigger();
    EXPECT_EQ(Messages, QStringList{strNoProjectSelected});
    EXPECT_FALSE(FilesBar->cbProject->isChecked());
    EXPECT_TRUE(FilesBar->edDirectory->isEnabled());
    const QString root = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();
    ProjectHooks().OnLoadProject = [root](const QString&, TSearchProject& P) {
        P.RootFolder = root;
        P.FileTypes = QStringLiteral("*.php");
        return true;
    };
    AppSettings.SelectedProject = QStringLiteral("shop");
    FilesBar->cbProject->trigger();
    EXPECT_TRUE(FilesBar->cbProject->isChecked());
    EXPECT_FALSE(FilesBar->edDirectory->isEnabled());
    EXPECT_EQ(FilesBar->edDirectory->currentText(), root);
    EXPECT_EQ(FilesBar->edFilter->currentText(), QStringLiteral("*.php"));
    // A run from the bar goes through the dialog and gives the bar back afterwards.
    FilesBar->edFind->setText(QStringLiteral("needle"));
    FilesBar->Press(FilesBar->btnFind);
    EXPECT_FALSE(FilesBar->edFind->isEnabled());
    EXPECT_FALSE(FilesBar->btnStop->isHidden());
    TfmFindInFiles::Instance()->WaitForRun();
    EXPECT_TRUE(FilesBar->edFind->isEnabled());
    EXPECT_TRUE(FilesBar->btnStop->isHidden());
    EXPECT_EQ(FilesBar->edFind->text(), QStringLiteral("needle"));
    EXPECT_TRUE(TfmFindInFiles::Instance()->rbProject->isChecked());
    EXPECT_EQ(Output->Model()->Root().Children.size(), 3u); // the three .php files
}

// Typing in either field of either bar drops the dialog's history filtered by the text (not
// while the dialog writes the field); a choice lands in the bar's and the dialog's field.
TEST_F(FindBarsTest, TypingDropsTheFilteredHistory) {
    MakeBar();
    FilesBar = std::make_unique<TfmFindInFilesFlat>();
    FilesBar->resize(900, 90);
    FilesBar->show();
    const QStringList history = {QStringLiteral("alpha"), QStringLiteral("beta"),
                                 QStringLiteral("Alphabet")};
    struct TCase {
        TSearchBar* Bar;
        QLineEdit* Field;
        TPopupLookupPanel* Panel;
        QLineEdit* DialogField;
        bool* Lock;
    };
    TfmFind* find = TfmFind::Instance();
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    const TCase cases[] = {
        {Bar.get(), Bar->edFind, find->popFind, find->edFind, &find->FlagLockDropDown},
        {Bar.get(), Bar->edReplace, find->popReplace, find->edReplace, &find->FlagLockDropDown},
        {FilesBar.get(), FilesBar->edFind, files->popFind, files->edFind, &files->FlagLockDropDown},
        {FilesBar.get(), FilesBar->edReplace, files->popReplace, files->edReplace,
         &files->FlagLockDropDown},
    };
    for (const TCase& c : cases) {
        c.Panel->SetItems(history);
        c.Bar->activateWindow();
        c.Field->setFocus();
        c.Field->clear();
        QTest::keyClicks(c.Field, QStringLiteral("al"));
        ASSERT_TRUE(c.Panel->IsDown()) << c.Field->objectName().toStdString();
        EXPECT_EQ(c.Panel->ListBox()->count(), 2);
        c.Panel->ListBox()->setCurrentRow(1);
        c.Panel->RollUp(true);
        EXPECT_EQ(c.Field->text(), QStringLiteral("Alphabet"));
        EXPECT_EQ(c.DialogField->text(), QStringLiteral("Alphabet"));
        // Written by the dialog: nothing drops.
        *c.Lock = true;
        QTest::keyClicks(c.Field, QStringLiteral("a"));
        *c.Lock = false;
        EXPECT_FALSE(c.Panel->IsDown());
        // The Down key drops the whole list.
        QTest::keyClick(c.Field, Qt::Key_Down);
        ASSERT_TRUE(c.Panel->IsDown());
        EXPECT_EQ(c.Panel->ListBox()->count(), 3);
        c.Panel->RollUp(false);
    }
}

} // namespace

namespace {

// Each bar and its dialog carry the texts and each search option both ways: one option on at
// a time, so that one taken for another shows.
TEST_F(FindBarsTest, BothBarsCarryTextsAndEachOptionBothWays) {
    MakeBar();
    FilesBar = std::make_unique<TfmFindInFilesFlat>();
    FilesBar->resize(900, 90);
    FilesBar->show();
    TfmFind* find = TfmFind::Instance();
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    // One window's fields and its options: case sensitive, whole words, regular expressions,
    // preserve case.
    struct TSide {
        QLineEdit* Find;
        QLineEdit* Replace;
        QObject* Options[4];
    };
    struct TCase {
        const char* Name;
        TSide Bar;
        TSide Dialog;
        std::function<void()> FromDialog;
        std::function<void()> ToDialog;
    };
    const TCase cases[] = {
        {"find bar",
         {Bar->edFind,
          Bar->edReplace,
          {Bar->cbMatchCase, Bar->cbWholeWord, Bar->cbRegEx, Bar->cbPresCase}},
         {find->edFind,
          find->edReplace,
          {find->cbMatchCase, find->cbWholeWord, find->cbRegExpr, find->cbPresCase}},
         [this] { Bar->ControlsFromFindDialog(false); },
         [this] { Bar->ControlsToFindDialog(false); }},
        {"find-in-files bar",
         {FilesBar->edFind,
          FilesBar->edReplace,
          {FilesBar->cbMatchCase, FilesBar->cbWholeWord, FilesBar->cbRegEx, FilesBar->cbPresCase}},
         {files->edFind,
          files->edReplace,
          {files->cbMatchCase, files->cbWholeWord, files->cbRegExpr, files->cbPresCase}},
         [this] { FilesBar->ControlsFromFindInFilesDialog(); },
         [this] { FilesBar->ControlsToFindInFilesDialog(); }},
    };
    // One way: option On alone and two texts in From, copied, then what To shows.
    const auto carry = [](const char* Name, const TSide& From, const TSide& To,
                          const std::function<void()>& Copy, int On) {
        QString expected;
        for (int i = 0; i < 4; ++i) {
            From.Options[i]->setProperty("checked", i == On);
            expected += QLatin1Char(i == On ? "cwrp"[i] : '-');
        }
        const QString text = QStringLiteral("%1 %2").arg(QLatin1String(Name)).arg(On);
        From.Find->setText(text);
        From.Replace->setText(text + QStringLiteral(" by"));
        Copy();
        QString shown;
        for (int i = 0; i < 4; ++i)
            shown += QLatin1Char(To.Options[i]->property("checked").toBool() ? "cwrp"[i] : '-');
        EXPECT_EQ(shown, expected) << Name;
        EXPECT_EQ(To.Find->text(), text) << Name;
        EXPECT_EQ(To.Replace->text(), text + QStringLiteral(" by")) << Name;
    };
    for (const TCase& c : cases)
        for (int i = 0; i < 4; ++i) {
            carry(c.Name, c.Dialog, c.Bar, c.FromDialog, i);
            carry(c.Name, c.Bar, c.Dialog, c.ToDialog, (i + 1) % 4);
        }
}

} // namespace
