// The AI Chat History dialog on the offscreen platform, over a conversation folder of the test's
// own: the list newest first with the index mended (files it does not know join it, entries
// whose files are gone leave it), the search, the ages, the current title bold and cut before
// the age, deleting the current conversation, and loading one: it becomes current and is
// replayed in the chat.
#include "assistant/aichatview.h"
#include "assistant/aihistory.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"

#include "assistant/tests/savedconversation.h"
#include "assistant/tests/settingsfolder.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace historytest {

// The chat panel as the dialog meets it: a tool round is open, and its cancellation is noted.
class HistoryChatView : public TAIChatView {
public:
    // The empty overrides let the class be created as a panel. What the loading test observes is
    // the open round and its cancellation below.
    void AddAIChatQuestion(const QString&, bool) override {}
    void AddAIChatCode(const QString&) override {}
    void AddAIChatResponse(const QString&) override {}
    void AddAIChatThought(const QString&) override {}
    void AddAIChatError(const QString&) override {}
    void AddAIChatErrorWithCompressionButton(const QString&) override {}
    void AddToolsStatus() override {}
    void AddAISentFiles(const QString&) override {}
    void SendFileSentInfo(const QString&) override {}
    void ClearAIChat() override {}
    void ShowAbortButton() override {}
    void SendGPT40Hint() override {}
    void ShowLongWarning(int, bool) override {}
    void StartHistoryRecording() override {}
    void StopHistoryRecording() override {}
    void BeginConversationSegment(const QString&) override {}
    void EndConversationSegment() override {}
    // Reports the open round until CancelRoundSilently closes it.
    bool HasOpenRound() const override { return RoundOpen; }
    // Keeps the reason and closes the round, so a test can tell both why it was cancelled and how
    // many times: a second cancellation would add a second entry.
    void CancelRoundSilently(const QString& Why) override {
        Cancelled << Why;
        RoundOpen = false;
    }
    bool RoundOpen = true;
    QStringList Cancelled;
};

// The dialog works on process-wide state: the settings, the history manager, the current
// conversation and the chat hooks. The fixture points the settings at a temporary folder and
// clears that state around each test, so no test sees what another left.
class AIHistoryDialog : public ::testing::Test {
protected:
    // The order matters. The settings must be redirected before ConversationFolder is asked, or it
    // would name the user's own folder. The second assertion stops the test before anything is
    // written if the folder still lies outside the temporary root.
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        Settings.Enter(Root.path());
        Folder = ConversationFolder();
        ASSERT_TRUE(Folder.startsWith(Root.path()));
        QDir().mkpath(Folder);
        Reset();
    }
    // The dialog goes first, while the fixture its callbacks capture and the global state are
    // still in place. The settings are handed back last, so Reset still acts on the test's own.
    void TearDown() override {
        Dialog.reset();
        Reset();
        Settings.Leave();
    }
    // Also called in the middle of a test, to forget the conversation in memory while its files
    // stay on disk.
    static void Reset() {
        AppSettings.AICurrentConversationFile.clear();
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        AIFilesSent.clear();
        OnRestoreConversationHistory = {};
    }
    // A conversation file with a title and, unless Start is invalid, a start time.
    void Conversation(const QString& Name, const QString& Title, const QDateTime& Start) {
        // The title goes into the JSON as it is, without escaping, so test titles must not contain
        // quotes or backslashes.
        QString json = QStringLiteral("{\"conversation_title\":\"%1\",\"segments\":[],"
                                      "\"display_events\":[]")
                           .arg(Title);
        // The key is left out altogether for an invalid time, which gives the dialog a file that
        // does not say when it began.
        if (Start.isValid())
            json +=
                QStringLiteral(",\"conversation_start\":\"%1\"").arg(FormatHistoryDateTime(Start));
        json += QLatin1Char('}');
        ASSERT_TRUE(WriteHistoryText(Folder + Name, json));
    }
    // Writes the index entry alone and no file. Together with Conversation this lets a test make
    // the index and the folder disagree in either direction.
    void Index(const QString& Name, const QString& Title, const QDateTime& Start) {
        ASSERT_TRUE(TAIChatHistoryManager::UpdateConversationInIndex(
            Folder + QStringLiteral("index.json"), Name, Start, Title));
    }
    // Files and index entries must be in place before this is called. The two callbacks stand in
    // for message boxes, which would block the test: a question is noted and answered with Answer,
    // an error is noted.
    TfmAIHistory& Show() {
        Dialog = std::make_unique<TfmAIHistory>();
        Dialog->OnConfirm = [this](const QString& Q) {
            Questions << Q;
            return Answer;
        };
        Dialog->OnError = [this](const QString& M) { Errors << M; };
        Dialog->show();
        return *Dialog;
    }
    // Titles in row order after the search is applied. Show must have been called first, as this
    // reads the dialog.
    QStringList Titles() const {
        QStringList out;
        for (const TConversationItem& i : Dialog->FilteredConversations())
            out << i.Title;
        return out;
    }
    // Reads the index from disk again, so it shows what the dialog really stored. The entries come
    // in stored order, which need not be the newest-first order of the list.
    QStringList IndexNames() const {
        QStringList out;
        for (const TConversationIndexEntry& e :
             TAIChatHistoryManager::LoadConversationIndex(Folder + QStringLiteral("index.json"))
                 .Entries)
            out << e.FileName;
        return out;
    }

    QTemporaryDir Root;
    QString Folder;
    std::unique_ptr<TfmAIHistory> Dialog;
    QStringList Questions;
    QStringList Errors;
    // The reply given to every confirmation; a test sets it to false to decline.
    bool Answer = true;

private:
    assistantfiles::TTestSettingsFolder Settings;
};

TEST_F(AIHistoryDialog, ListsNewestFirstAndMendsTheIndex) {
    const QDateTime now = QDateTime::currentDateTime();
    Conversation(QStringLiteral("20250101_100000.json.gz"), QStringLiteral("Indexed"),
                 now.addDays(-2));
    Index(QStringLiteral("20250101_100000.json.gz"), QStringLiteral("Indexed"), now.addDays(-2));
    // An entry without a file: it must vanish from both the list and the index.
    Index(QStringLiteral("20250102_100000.json.gz"), QStringLiteral("Gone"), now.addDays(-1));
    // An entry naming a file outside the folder is never followed, even when the file exists.
    Conversation(QStringLiteral("../escape.json"), QStringLiteral("Escape"), now);
    Index(QStringLiteral("../escape.json"), QStringLiteral("Escape"), now);
    Conversation(QStringLiteral("20250103_100000.json.gz"), QStringLiteral("  Unindexed  "),
                 now.addSecs(-3600));
    Conversation(QStringLiteral("20250104_100000.json"), QStringLiteral("No start"), QDateTime());
    // A title of blanks is shown as "(no title)", while the spaces around "Unindexed" are trimmed
    // off.
    Conversation(QStringLiteral("20250105_100000.json"), QStringLiteral("   "), now.addDays(-30));
    // Not conversations: the index, the scratch file, companions, damaged or foreign files.
    Conversation(QStringLiteral("current.json"), QStringLiteral("Current"), now);
    // The .api companion belongs to the conversation of the same name and must not become a row of
    // its own.
    Conversation(QStringLiteral("20250103_100000.api.json.gz"), QStringLiteral("Api"), now);
    // Valid JSON, but an array where a conversation is an object, so parsing alone is not enough
    // to be listed.
    ASSERT_TRUE(WriteHistoryText(Folder + QStringLiteral("20250106_100000.json"),
                                 QStringLiteral("[1, 2]")));
    ASSERT_TRUE(WriteHistoryText(Folder + QStringLiteral("notes.txt"), QStringLiteral("{}")));

    TfmAIHistory& d = Show();
    // The conversation without a start gets a time close to now and therefore leads. Then come the
    // ones from an hour, two days and thirty days ago.
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("No start"), QStringLiteral("Unindexed"),
                                     QStringLiteral("Indexed"), QStringLiteral("(no title)")}));
    EXPECT_EQ(d.List->model()->rowCount(), 4);
    EXPECT_EQ(FormatAge(d.FilteredConversations()[0].StartTime), QStringLiteral("0m ago"));
    // The gone entry left the index; the unknown files joined it, with their titles.
    EXPECT_EQ(IndexNames(), (QStringList{QStringLiteral("20250101_100000.json.gz"),
                                         QStringLiteral("20250104_100000.json"),
                                         QStringLiteral("20250105_100000.json"),
                                         QStringLiteral("20250103_100000.json.gz")}));
    // Nothing is selected yet.
    EXPECT_FALSE(d.btnLoad->isEnabled());
    EXPECT_FALSE(d.btnDelete->isEnabled());
    // Selecting a row is what enables both buttons.
    d.SelectRow(1);
    EXPECT_TRUE(d.btnLoad->isEnabled());
    EXPECT_TRUE(d.btnDelete->isEnabled());
}

TEST_F(AIHistoryDialog, AMissingFolderGivesAnEmptyList) {
    // The folder is removed after SetUp made it, so the dialog opens on a path that does not
    // exist.
    QDir(Folder).removeRecursively();
    TfmAIHistory& d = Show();
    EXPECT_TRUE(d.Conversations().empty());
    // Opening the list must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

TEST_F(AIHistoryDialog, SearchFindsTitlesWithoutRegardToCase) {
    const QDateTime now = QDateTime::currentDateTime();
    Conversation(QStringLiteral("a.json"), QStringLiteral("Fix the Login Form"), now);
    Conversation(QStringLiteral("b.json"), QStringLiteral("Database QUERY speed"),
                 now.addSecs(-60));
    Conversation(QStringLiteral("c.json"), QStringLiteral("Caf\u00C9 menu"), now.addSecs(-120));
    TfmAIHistory& d = Show();
    // Spaces around the search text are ignored, and case folding reaches beyond ASCII: a small
    // accented e finds the capital one. A search without hits empties the list, and clearing the
    // text brings back all three rows in their old order.
    const std::pair<const char*, QStringList> cases[] = {
        {"login", {QStringLiteral("Fix the Login Form")}},
        {"  query ", {QStringLiteral("Database QUERY speed")}},
        {"caf\u00E9", {QStringLiteral("Caf\u00C9 menu")}},
        {"e",
         {QStringLiteral("Fix the Login Form"), QStringLiteral("Database QUERY speed"),
          QStringLiteral("Caf\u00C9 menu")}},
        {"zebra", {}},
        {"",
         {QStringLiteral("Fix the Login Form"), QStringLiteral("Database QUERY speed"),
          QStringLiteral("Caf\u00C9 menu")}},
    };
    for (const auto& [search, titles] : cases) {
        // Setting the text is enough to filter, with no key or button; the titles are read
        // straight after.
        d.edtSearch->setText(QString::fromUtf8(search));
        EXPECT_EQ(Titles(), titles) << search;
        // The model behind the view must shrink along with the filtered list, or rows would point
        // past its end.
        EXPECT_EQ(d.List->model()->rowCount(), titles.size()) << search;
    }
}

TEST_F(AIHistoryDialog, Ages) {
    // A fixed time makes the limits exact, which the real clock would not.
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
    // Ages are rounded down to the largest unit that fits: 59 seconds is still 0m, and 20 days is
    // 2 full weeks. The pairs around an hour and a week test both sides of the change. The
    // negative row is a start two minutes in the future, whose distance is shown without its sign.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0m ago"},
        {59, "0m ago"},
        {59 * 60, "59m ago"},
        {60 * 60, "1h ago"},
        {23 * 3600 + 3599, "23h ago"},
        {25 * 3600, "1d ago"},
        {6 * 86400 + 86399, "6d ago"},
        {7 * 86400, "1w ago"},
        {20 * 86400, "2w ago"},
        {-120, "2m ago"},
    };
    for (const auto& [seconds, age] : cases)
        EXPECT_EQ(FormatAge(now.addSecs(-seconds), now), QLatin1String(age)) << seconds;
}

TEST_F(AIHistoryDialog, TheCurrentTitleIsBoldAndNeverRunsIntoTheAge) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString longTitle =
        QStringLiteral("Why does the checkout page of the shop show the wrong totals when a "
                       "coupon and a gift card are used together on a mobile browser");
    // By age the rows become b (5 hours), d (3 days), a (20 days) and c (40 days), so the current
    // conversation, a.json, is row 2 and "Short" is row 0.
    Conversation(QStringLiteral("a.json"), longTitle, now.addDays(-20));
    Conversation(QStringLiteral("b.json"), QStringLiteral("Short"), now.addSecs(-3600 * 5));
    Conversation(QStringLiteral("c.json"), QStringLiteral("Move the mailer to a queue"),
                 now.addDays(-40));
    Conversation(QStringLiteral("d.json"), QStringLiteral("Explain the session handler"),
                 now.addDays(-3));
    // Set before the dialog is shown, since this name decides which title is bold.
    AppSettings.AICurrentConversationFile = QStringLiteral("a.json");
    TfmAIHistory& d = Show();
    // The long title is too wide for the row at each of these widths, so it must be cut every
    // time.
    for (int width : {500, 300, 200}) {
        SCOPED_TRACE(width);
        d.resize(width, 300);
        // Lets the resize reach the list's viewport before the row is measured; otherwise the old
        // width could be used.
        QApplication::processEvents();
        const TAIHistoryRowLayout current = d.RowLayout(2);
        EXPECT_TRUE(current.TitleFont.bold());
        EXPECT_EQ(current.Age, QStringLiteral("2w ago"));
        EXPECT_TRUE(current.Title.endsWith(QStringLiteral("...")));
        // Without its three dots the shown title must be a true beginning of the full one.
        EXPECT_TRUE(longTitle.startsWith(current.Title.chopped(3)));
        // Measured in the bold font the row uses, because bold text is wider and a measure in the
        // plain font could hide an overlap.
        const QFontMetrics bold(current.TitleFont);
        // 16 pixels of room less the 4 of each margin keep them 8 apart.
        EXPECT_LE(current.TitleRect.left() + bold.horizontalAdvance(current.Title),
                  current.AgeRect.left() - 8);
        // The viewport leaves out a scroll bar, so the age cannot end up beneath one.
        EXPECT_LE(current.AgeRect.right(), d.List->viewport()->width());
        EXPECT_LE(current.TitleRect.right(), current.AgeRect.left());
        const TAIHistoryRowLayout other = d.RowLayout(0);
        EXPECT_FALSE(other.TitleFont.bold());
        EXPECT_EQ(other.Age, QStringLiteral("5h ago"));
        EXPECT_EQ(other.Title, QStringLiteral("Short"));
        // The rows paint without trouble at that width.
        EXPECT_FALSE(d.List->viewport()->grab().isNull());
    }
    d.resize(500, 300);
    QApplication::processEvents();
    // The picture is left beside the test program for a look by eye; the test checks just that it
    // could be saved.
    EXPECT_TRUE(d.grab().save(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/ai-chat-history.png")));
    // Wide enough: the title whole.
    const TAIHistoryRowLayout wide = LayoutHistoryRow(QRect(0, 0, 4000, 20), d.font(), longTitle,
                                                      QStringLiteral("2w ago"), true);
    EXPECT_EQ(wide.Title, longTitle);
}

TEST_F(AIHistoryDialog, DeletingTheCurrentConversation) {
    const QDateTime now = QDateTime::currentDateTime();
    Conversation(QStringLiteral("20250101_100000.json.gz"), QStringLiteral("Keep"), now);
    Conversation(QStringLiteral("20250102_100000.json.gz"), QStringLiteral("Drop"),
                 now.addSecs(-60));
    // The companion of "Drop", which must be deleted along with it.
    Conversation(QStringLiteral("20250102_100000.api.json.gz"), QStringLiteral("x"), now);
    AppSettings.AICurrentConversationFile = QStringLiteral("20250102_100000.json.gz");
    // Stores the name in the settings too, so the deletion meets a current conversation that is
    // not merely set in memory.
    SaveCurrentConversationFile();
    TfmAIHistory& d = Show();
    ASSERT_EQ(Titles(), (QStringList{QStringLiteral("Keep"), QStringLiteral("Drop")}));
    // No: nothing changes.
    Answer = false;
    d.SelectRow(1);
    // The Delete key takes the declined path and the button below the confirmed one, so both ways
    // in are used.
    QTest::keyClick(d.List, Qt::Key_Delete);
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Delete this conversation?")});
    EXPECT_EQ(Titles().size(), 2);
    Answer = true;
    // Row 1 is "Drop", a minute older than "Keep".
    d.SelectRow(1);
    QTest::mouseClick(d.btnDelete, Qt::LeftButton);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Keep")});
    EXPECT_EQ(d.Conversations().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("20250102_100000.json.gz")));
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("20250102_100000.api.json.gz")));
    EXPECT_EQ(IndexNames(), QStringList{QStringLiteral("20250101_100000.json.gz")});
    // The current name is cleared with the file, so it does not go on naming a conversation that
    // is gone.
    EXPECT_TRUE(AppSettings.AICurrentConversationFile.isEmpty());
    // The selected row went with the file, so both buttons are disabled again until another is
    // picked.
    EXPECT_FALSE(d.btnLoad->isEnabled());
    EXPECT_FALSE(d.btnDelete->isEnabled());
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(AIHistoryDialog, LoadingMakesItCurrentAndReplaysIt) {
    // A conversation as the chat leaves it: answered, with a display history.
    const QString saved = assistantfiles::SaveAnsweredConversation(
        QStringLiteral("How do I read a file?"), QStringLiteral("Use file_get_contents."),
        QStringLiteral("Reading files"));
    ASSERT_FALSE(saved.isEmpty());
    // Copies are taken now, because Reset below replaces AIConversation and the end of the test
    // compares against them.
    const TAIMessage question = CloneMessage(AIConversation[0]);
    const TAIMessage answer = CloneMessage(AIConversation[1]);
    TAIChatHistoryManager& h = AIChatHistoryManager();
    // Another conversation is current now, unsaved, with a tool round open in the chat.
    Reset();
    const QString other = QStringLiteral("20990101_000000.json.gz");
    AppSettings.AICurrentConversationFile = other;
    // The same question with a different answer: the answer's text later tells which of the two
    // conversations is in memory.
    TAIMessage otherAnswer = answer;
    otherAnswer.content = QStringLiteral("Another answer.");
    SetConversation({question, otherAnswer});
    // Recording has to be on before the title and the event are given, so that this conversation
    // has a display history to save.
    h.StartRecording();
    h.SetConversationTitle(QStringLiteral("Another"));
    h.RecordDisplayEvent(QStringLiteral("addQuestion"), QStringLiteral("Another question"), 0);
    HistoryChatView chat;
    AIChatPanel = &chat;
    // Clears the global pointer even when an assertion leaves the test early. Declared after chat,
    // it runs before chat is destroyed, so the pointer never outlives the panel.
    const auto noPanel = qScopeGuard([] { AIChatPanel = nullptr; });
    int replays = 0;
    OnRestoreConversationHistory = [&replays] { ++replays; };

    TfmAIHistory& d = Show();
    // The other conversation is not listed, since so far it exists in memory and not on disk.
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("Reading files")});
    d.SelectRow(0);
    d.List->setFocus();
    // The Return key in the list loads the selected row and closes the dialog as accepted.
    QTest::keyClick(d.List, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(AppSettings.AICurrentConversationFile, saved);
    EXPECT_EQ(replays, 1);
    // The round of the old conversation is cancelled once, with this reason, before the test sees
    // the new one.
    EXPECT_EQ(chat.Cancelled, QStringList{QStringLiteral("conversation loaded")});
    // The conversation it replaced was saved first: nothing of it is lost.
    EXPECT_TRUE(QFileInfo::exists(Folder + other));
    // Both files of the replaced conversation must be there, the display history and its API
    // companion.
    EXPECT_TRUE(QFileInfo::exists(Folder + GetApiCompanionFileName(other)));
    // Asserted, because the next line indexes into it.
    ASSERT_EQ(AIConversation.size(), 2u);
    EXPECT_EQ(AIConversation[1].content, answer.content);
    ASSERT_EQ(AIChatHistoryManager().History().DisplayEvents.size(), 1);
    // The display history is the loaded one too: its single event holds the saved question, not
    // "Another question".
    EXPECT_EQ(AIChatHistoryManager().History().DisplayEvents[0].Data, question.content);
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(AIHistoryDialog, AConversationThatCannotBeReadIsReportedAndTheDialogStays) {
    // The title can come from the index alone, as the file holds just an opening brace and cannot
    // be parsed. That is how a damaged conversation gets into the list and can be chosen.
    Index(QStringLiteral("20250101_100000.json"), QStringLiteral("Broken"),
          QDateTime::currentDateTime());
    ASSERT_TRUE(
        WriteHistoryText(Folder + QStringLiteral("20250101_100000.json"), QStringLiteral("{")));
    int replays = 0;
    OnRestoreConversationHistory = [&replays] { ++replays; };
    TfmAIHistory& d = Show();
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("Broken")});
    d.SelectRow(0);
    QTest::mouseClick(d.btnLoad, Qt::LeftButton);
    // Asserted before the first message is read.
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Error loading conversation: ")));
    // A failed load must not trigger a replay, which would redraw the chat for a conversation that
    // was never loaded.
    EXPECT_EQ(replays, 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    // Set aside beside it, and out of the list.
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("20250101_100000.json.damaged")));
    EXPECT_TRUE(Titles().isEmpty());
}

} // namespace historytest
