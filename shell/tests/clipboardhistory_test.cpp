/*
 * Checks the clipboard history in two layers: the store of recent texts by itself, and the panel
 * that lists them together with the watch that feeds it. The panel tests follow one chain: a text
 * given to OnClipboardText of TDataMain lands in the store returned by ExtClipBoard(), the open
 * panel lists it, and a paste comes back through the static hook OnPasteText. Store, hook and
 * settings outlive a single test, so the fixture puts them back around each panel test.
 */
#include "shell/clipboardhistory.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the store through Count and Item, newest first, so that its whole state can be compared
// with one list.
QStringList Entries(const TExtClipBoard& Store) {
    QStringList out;
    for (int i = 0; i < Store.Count(); ++i)
        out << Store.Item(i);
    return out;
}

TEST(ExtClipBoard, KeepsTheNewest24TextsEachOnce) {
    TExtClipBoard store;
    // 25 texts for 24 places: "text 1" is pushed out, index 0 holds "text 25", index 23 "text 2",
    // and index 24 reads as an empty string.
    for (int i = 1; i <= 25; ++i)
        store.Add(QStringLiteral("text %1").arg(i));
    ASSERT_EQ(store.Count(), 24);
    EXPECT_EQ(store.Item(0), QStringLiteral("text 25"));
    EXPECT_EQ(store.Item(23), QStringLiteral("text 2"));
    EXPECT_TRUE(store.Item(24).isEmpty());
    // A text already stored keeps its place; empty and over-long texts are not stored.
    store.Add(QStringLiteral("text 10"));
    store.Add(QString());
    store.Add(QString(TExtClipBoard::MaxTextLength + 1, u'x'));
    EXPECT_EQ(store.Item(0), QStringLiteral("text 25"));
    EXPECT_EQ(store.Count(), 24);
    // The limit is inclusive: a text of exactly MaxTextLength characters is stored and becomes the
    // newest entry.
    store.Add(QString(TExtClipBoard::MaxTextLength, u'x'));
    EXPECT_EQ(store.Item(0).size(), TExtClipBoard::MaxTextLength);
}

TEST(ExtClipBoard, RemoveMovesTheLaterEntriesUp) {
    TExtClipBoard store;
    // New texts go in front, so adding c, b, a gives the order a, b, c, and Remove(0) takes "a".
    for (const char* s : {"c", "b", "a"})
        store.Add(QLatin1String(s));
    store.Remove(0);
    EXPECT_EQ(Entries(store), (QStringList{"b", "c"}));
    // Outside the store nothing happens.
    store.Remove(-1);
    // 24 lies past the last place of a full store; 23 would be valid there but is unused with two
    // entries.
    store.Remove(24);
    store.Remove(23);
    EXPECT_EQ(Entries(store), (QStringList{"b", "c"}));
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
}

class ClipboardPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalSettings();
        ExtClipBoard().Clear();
        Data = std::make_unique<TDataMain>();
        InstallClipboardHistory();
        Panel = std::make_unique<TpnClipboard>();
        Panel->resize(300, 400);
        Panel->show();
        // Collects the pasted texts instead of changing a document, so a test sees what was pasted
        // and how often.
        TpnClipboard::OnPasteText = [this](const QString& Text) { Pasted << Text; };
    }
    void TearDown() override {
        // The hook captures this fixture and must not outlive it. The panel goes before Data, the
        // reverse of their creation.
        TpnClipboard::OnPasteText = nullptr;
        Panel.reset();
        Data.reset();
        ExtClipBoard().Clear();
        ResetGlobalSettings();
    }
    std::unique_ptr<TDataMain> Data;
    std::unique_ptr<TpnClipboard> Panel;
    QStringList Pasted;
};

// The watch hands new clipboard texts to the store, and the open panel lists them at once;
// pasting an entry puts it on the clipboard and into the document.
TEST_F(ClipboardPanelTest, ListsTheWatchedTextsAndPastesTheSelectedOne) {
    Data->OnClipboardText(QStringLiteral("first"));
    Data->OnClipboardText(QStringLiteral("second"));
    ASSERT_EQ(Panel->ListBox()->count(), 2);
    // Nothing is selected yet. The handler is called directly, past the disabled button, and must
    // still paste nothing.
    EXPECT_FALSE(Panel->btnPaste()->isEnabled());
    Panel->btnPasteClick();
    EXPECT_TRUE(Pasted.isEmpty());
    // Row 0 is the newest text, so row 1 is "first".
    Panel->ListBox()->setCurrentRow(1);
    EXPECT_TRUE(Panel->btnPaste()->isEnabled());
    Panel->btnPasteClick();
    EXPECT_EQ(Pasted, (QStringList{"first"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));

    Panel->ListBox()->setCurrentRow(0);
    Panel->pmRemoveClick();
    EXPECT_EQ(Entries(ExtClipBoard()), (QStringList{"first"}));
    EXPECT_EQ(Panel->ListBox()->count(), 1);
    // Filled by hand to show that clearing the history empties this buffer along with the list.
    Data->ClipboardBuff = QStringLiteral("first");
    Panel->btnClearAllClick();
    EXPECT_EQ(Panel->ListBox()->count(), 0);
    EXPECT_TRUE(Data->ClipboardBuff.isEmpty());
}

// Checked means that the watch is off, the inverse of AppSettings.WatchClipboard. Triggering the
// button writes the setting, and a panel made later takes its first state from it.
TEST_F(ClipboardPanelTest, DisableSwitchesTheWatchSetting) {
    EXPECT_FALSE(Panel->btnDisable()->isChecked());
    Panel->btnDisable()->trigger();
    EXPECT_FALSE(AppSettings.WatchClipboard);
    EXPECT_TRUE(Panel->btnDisable()->isChecked());
    Panel->btnDisable()->trigger();
    EXPECT_TRUE(AppSettings.WatchClipboard);
    AppSettings.WatchClipboard = false;
    TpnClipboard other;
    EXPECT_TRUE(other.btnDisable()->isChecked());
}

// A row is as tall as its text (lines of its own, or wrapped at the list's width), at most 87.
TEST_F(ClipboardPanelTest, RowsAreAsTallAsTheirTextUpToALimit) {
    TClipboardListBox* list = Panel->ListBox();
    const int line = list->fontMetrics().lineSpacing();
    const int one = list->MeasureItem(QStringLiteral("one line"));
    EXPECT_GE(one, line + 10);
    EXPECT_LT(one, 2 * line + 10);
    EXPECT_GT(list->MeasureItem(QStringLiteral("one\r\ntwo")), one);
    EXPECT_EQ(list->MeasureItem(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj")),
              TClipboardListBox::MaxItemHeight);
    // A long line without breaks wraps into more rows.
    const QString words = QStringLiteral("word ").repeated(40);
    EXPECT_GT(list->MeasureItem(words), one);
    EXPECT_LE(list->MeasureItem(words), TClipboardListBox::MaxItemHeight);
    Data->OnClipboardText(QStringLiteral("a\nb"));
    Data->OnClipboardText(QStringLiteral("single"));
    // Lets pending layout work run before the row rectangles are read. Row 1 is the two-line text,
    // which was added first.
    QApplication::processEvents();
    EXPECT_GT(list->visualItemRect(list->item(1)).height(),
              list->visualItemRect(list->item(0)).height());
}

} // namespace
