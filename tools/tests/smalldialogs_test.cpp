// The small document-tool dialogs: the meta viewport tag from its fields (a table), the dialog on
// an existing tag, the update check against a loopback feed (php -S), the web links editor and
// its setting, and the variables picker's list.
#include "tools/smalldialogs.h"

#include "commands/tests/phpserver.h"
#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "tools/tests/updatefeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// ---- meta viewport ------------------------------------------------------------------------------

TEST(MetaViewportTag, ContentFromTheFields) {
    // The four text columns are in the argument order of MetaViewportContent. An empty string
    // leaves its property out, and a true Scalable adds nothing, because only user-scalable=no is
    // ever written. The fully filled row pins the order of the output: width, initial, maximum,
    // minimum, user-scalable.
    const struct {
        const char* Width;
        const char* Initial;
        const char* Maximum;
        const char* Minimum;
        bool Scalable;
        const char* Content;
    } cases[] = {
        {"", "", "", "", true, ""},
        {"", "", "", "", false, "user-scalable=no"},
        {"device-width", "", "", "", true, "width=device-width"},
        {"", "1.0", "", "", true, "initial-scale=1.0"},
        {"", "", "3", "0.5", true, "maximum-scale=3, minimum-scale=0.5"},
        {"600", "1", "2", "0.25", false,
         "width=600, initial-scale=1, maximum-scale=2, minimum-scale=0.25, user-scalable=no"},
        {"", "", "", "0.5", false, "minimum-scale=0.5, user-scalable=no"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetaViewportContent(QLatin1String(c.Width), QLatin1String(c.Initial),
                                      QLatin1String(c.Maximum), QLatin1String(c.Minimum),
                                      c.Scalable),
                  QLatin1String(c.Content));
    // The second argument chooses the closing: false ends the tag with ">", true with " />" for
    // XHTML.
    EXPECT_EQ(MetaViewportTag(QStringLiteral("width=device-width"), false),
              QStringLiteral("<meta name=\"viewport\" content=\"width=device-width\">"));
    EXPECT_EQ(MetaViewportTag(QStringLiteral("user-scalable=no"), true),
              QStringLiteral("<meta name=\"viewport\" content=\"user-scalable=no\" />"));
    // A quote typed into a field stays inside the attribute.
    EXPECT_EQ(MetaViewportTag(QStringLiteral("width=1\"x"), false),
              QStringLiteral("<meta name=\"viewport\" content=\"width=1&quot;x\">"));
}

// Runs the real dialog without a person. Run puts its own function into UserPrompts().Exec, and
// ExecMetaViewportDialog hands the finished dialog to it.
class MetaViewportDialog : public DocumentTest {
protected:
    void TearDown() override {
        // The function left by Run refers to that call's locals, which are gone by now, so it must
        // not stay installed for a later test.
        UserPrompts() = {};
        DocumentTest::TearDown();
    }
    // The dialog on Tag, Fill run on it, then OK clicked (when enabled); the result and the tag.
    std::pair<bool, QString> Run(QString Tag, bool Xhtml,
                                 const std::function<void(TfmMetaViewport&)>& Fill,
                                 bool* OkEnabled = nullptr) {
        UserPrompts().Exec = [&](QDialog& D) {
            // A cast to a reference throws when another kind of dialog arrives, so Fill never
            // works on the wrong type.
            auto& d = dynamic_cast<TfmMetaViewport&>(D);
            Fill(d);
            // Read after Fill and before the click, so it shows the state that the filled fields
            // led to.
            if (OkEnabled)
                *OkEnabled = d.OkButton->isEnabled();
            // With OK disabled nothing closes the dialog, and result() keeps its initial value,
            // which is Rejected.
            if (d.OkButton->isEnabled())
                d.OkButton->click();
            return d.result();
        };
        // Tag is Run's own copy and goes in and out of the dialog. The caller's string is
        // untouched, and the returned pair carries whatever the dialog left in the copy.
        const bool ok = ExecMetaViewportDialog(Tag, Xhtml);
        return {ok, Tag};
    }
};

TEST_F(MetaViewportDialog, BuildsTheTagAndLeavesAnExistingOneAlone) {
    // Starts as true, so the false expected below can only have been written by the function
    // inside Run.
    bool okEnabled = true;
    // Nothing filled in: a tag with an empty content says nothing, so OK waits for a value.
    auto r = Run(
        QString(), false, [](TfmMetaViewport&) {}, &okEnabled);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(r.first);
    // Only user-scalable cleared.
    r = Run(QString(), false, [](TfmMetaViewport& D) { D.cbUserScalable->setChecked(false); });
    EXPECT_TRUE(r.first);
    EXPECT_EQ(r.second, QStringLiteral("<meta name=\"viewport\" content=\"user-scalable=no\">"));
    // The typical mobile set, as XHTML.
    r = Run(QString(), true, [](TfmMetaViewport& D) { D.TypicalButton->click(); });
    EXPECT_EQ(r.second, QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, "
                                       "initial-scale=1.0, maximum-scale=1.0\" />"));
    // An existing tag fills the fields; OK without a change writes nothing.
    const QString existing =
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, "
                       "viewport-fit=cover, user-scalable=no\">");
    r = Run(existing, false, [](TfmMetaViewport& D) {
        EXPECT_EQ(D.edWidth->currentText(), QStringLiteral("device-width"));
        EXPECT_EQ(D.edInitialScale->text(), QStringLiteral("1"));
        EXPECT_FALSE(D.cbUserScalable->isChecked());
    });
    // OK was enabled and clicked here, yet the call returns false: an unchanged tag counts as
    // nothing to insert, and the text comes back exactly as it was given.
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, existing);
    // A change keeps what the dialog has no field for.
    r = Run(existing, false, [](TfmMetaViewport& D) { D.edMaximumScale->setText("2"); });
    EXPECT_TRUE(r.first);
    // The tag is rebuilt rather than patched. The known properties come first in their fixed
    // order, with maximum-scale=2 now among them, and viewport-fit, which stood before
    // user-scalable, moves to the end.
    EXPECT_EQ(r.second, QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, "
                                       "initial-scale=1, maximum-scale=2, user-scalable=no, "
                                       "viewport-fit=cover\">"));
}

// ---- update check -------------------------------------------------------------------------------

class UpdateCheck : public DocumentTest {
protected:
    // One server serves the whole suite, so it is started once. The result is kept in ServerUp
    // because each test has to check it in its own SetUp.
    static void SetUpTestSuite() {
        Server = std::make_unique<TUpdateFeed>();
        ServerUp = Server->Start();
    }
    static void TearDownTestSuite() { Server.reset(); }
    void SetUp() override {
        ASSERT_TRUE(ServerUp) << "php -S did not start";
        DocumentTest::SetUp();
        // Both addresses are program-wide variables, so they are kept here and put back in
        // TearDown.
        SavedGeneral = strURLGeneral;
        SavedUpdates = strURLUpdates;
        strURLUpdates.clear();
        // The feed is the product site's.
        strURLGeneral = Server->Url(QStringLiteral("/index.html"));
        // Plain questions and the update notice go into the same list, Boxes. Only the text is
        // kept here, while notices get the prefix "Updates: ", so a test can tell which kind
        // appeared and in what order.
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return AnswerYes ? QMessageBox::Yes : QMessageBox::No;
        };
        UserPrompts().Exec = [this](QDialog& D) {
            auto* notice = qobject_cast<TfmUpdates*>(&D);
            // An ASSERT cannot be used in a function that returns a value, so a wrong dialog is
            // reported here and the null pointer is guarded by the ifs below.
            EXPECT_TRUE(notice);
            if (notice)
                Boxes << QStringLiteral("Updates: ") + notice->MessageLabel->text() +
                             QStringLiteral(" | ") + notice->DownloadUrl;
            // Without the click the dialog keeps the result Rejected, which stands for putting the
            // download off.
            if (notice && AnswerYes)
                notice->OkButton->click();
            return D.result();
        };
        // Records the address instead of starting a browser, and returns true as if the page had
        // opened.
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
    }
    void TearDown() override {
        // The opener and the prompts hold a pointer to this fixture, so they are removed before it
        // is destroyed.
        SetDesktopUrlOpener(nullptr);
        UserPrompts() = {};
        strURLGeneral = SavedGeneral;
        strURLUpdates = SavedUpdates;
        DocumentTest::TearDown();
    }
    static void Publish(const QByteArray& Text) { ASSERT_TRUE(Server->Publish(Text)); }
    // Runs the check to its end: the download finished and its answer handled.
    void Check() {
        CheckForUpdates();
        QElapsedTimer clock;
        clock.start();
        // The download needs a running event loop, so events are processed until the check ends.
        // The limit of 30 seconds turns a stuck check into a failure instead of a hang.
        while (UpdateCheckRunning() && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(UpdateCheckRunning());
        // A few more passes deliver what was still queued when the check ended, so that a late box
        // or opened page is recorded as well.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static inline std::unique_ptr<TUpdateFeed> Server;
    static inline bool ServerUp = false;
    QString SavedGeneral, SavedUpdates;
    QStringList Boxes, Opened;
    // Each test gets a new fixture object, so a test that sets this to false does not affect the
    // next one.
    bool AnswerYes = true;
};

TEST_F(UpdateCheck, AnswersOfTheFeed) {
    // The feeds are written relative to the program's own build, so the table stays right when
    // that number changes: build + 1 is newer, build itself is not.
    const int build = GetBuildNumber();
    EXPECT_EQ(UpdateFeedAddress(), Server->Address());
    // With AnswerYes set, a newer build opens the feed's URL, and a feed without a build number
    // opens the product site after the question. A 404 gives neither a box nor a page. The feeds
    // use both CRLF and LF line ends.
    const struct {
        const char* Name;
        QByteArray Feed; // null: no file, the server answers 404
        QStringList Boxes;
        QStringList Opened;
    } cases[] = {
        {"a newer build",
         QStringLiteral("Build=%1\r\nMessage=Version 9 is out.\r\nURL=https://"
                        "example.org/get\r\n")
             .arg(build + 1)
             .toUtf8(),
         {QStringLiteral("Updates: Version 9 is out. | https://example.org/get")},
         {QStringLiteral("https://example.org/get")}},
        {"the same build",
         QStringLiteral("Build=%1\nMessage=x\nURL=https://example.org/\n").arg(build).toUtf8(),
         {QStringLiteral("You are already using the latest version.")},
         {}},
        {"no build",
         QByteArray("Message=Hello\nURL=https://example.org/\n"),
         {QStringLiteral("Could not retrieve the update information. Would you like to visit "
                         "the product website?")},
         {Server->Url(QStringLiteral("/index.html"))}},
        {"not found", QByteArray(), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        Opened.clear();
        Publish(c.Feed);
        Check();
        EXPECT_EQ(Boxes, c.Boxes);
        EXPECT_EQ(Opened, c.Opened);
    }
    // Later: the download page stays closed.
    AnswerYes = false;
    Boxes.clear();
    Opened.clear();
    Publish(QStringLiteral("Build=%1\nMessage=m\nURL=https://example.org/get\n")
                .arg(build + 5)
                .toUtf8());
    Check();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Opened.isEmpty());
}

// Without an address, or with a server that cannot be reached, the person is told so.
TEST_F(UpdateCheck, NoAddressOrNoServerIsSaid) {
    // A relative address names no server, and SetUp has emptied strURLUpdates, so no feed address
    // can be formed.
    strURLGeneral = QStringLiteral("guide/index.html");
    EXPECT_TRUE(UpdateFeedAddress().isEmpty());
    CheckForUpdates();
    // Nothing was started, so the box is already there when CheckForUpdates returns and no events
    // need processing.
    EXPECT_FALSE(UpdateCheckRunning());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("No update address is set")));

    Boxes.clear();
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so
    // the connection is refused at once instead of waiting for a timeout.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    strURLUpdates = QStringLiteral("http://127.0.0.1:%1/chkver/corvelphp.ver").arg(port);
    Check();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Could not connect to the update server")))
        << Boxes[0].toStdString();
}

// ---- web links ----------------------------------------------------------------------------------

class WebLinksEditor : public DocumentTest {
protected:
    void TearDown() override {
        UserPrompts() = {};
        TfmManager::AskLink() = nullptr;
        DocumentTest::TearDown();
    }
};

TEST_F(WebLinksEditor, EditsRoundTripThroughTheSetting) {
    // Each entry is a title and an address joined by "=". The second has no "=", to show that such
    // an entry is still listed and can be edited.
    Environment().WebLinks = {QStringLiteral("PHP Manual=https://www.php.net/manual/en/"),
                              QStringLiteral("Bare"), QStringLiteral("Q=https://q.example/")};
    QStringList asked;
    TfmManager::AskLink() = [&asked](QString& Title, QString& Address) {
        asked << Title + u'|' + Address;
        // Add asks with both strings empty and Edit passes the current values, so an empty title
        // tells the two apart.
        if (Title.isEmpty()) {
            Title = QStringLiteral("New");
            Address = QStringLiteral("https://new.example/");
        } else {
            Address = QStringLiteral("https://bare.example/");
        }
        return true;
    };
    UserPrompts().Exec = [](QDialog& D) {
        auto& m = dynamic_cast<TfmManager&>(D);
        // Nothing selected: only Add.
        EXPECT_FALSE(m.EditButton->isEnabled());
        EXPECT_FALSE(m.UpButton->isEnabled());
        // The new link goes to the end: PHP Manual, Bare, Q, New.
        m.AddButton->click();
        // The link without an address is edited with an empty address.
        m.ListView->setCurrentItem(m.ListView->topLevelItem(1));
        EXPECT_TRUE(m.EditButton->isEnabled());
        m.EditButton->click();
        // Bare changes places with PHP Manual, so the order is Bare, PHP Manual, Q, New. Index 2
        // below is therefore Q, and deleting it leaves the three expected links.
        m.UpButton->click();
        m.ListView->setCurrentItem(m.ListView->topLevelItem(2));
        m.DeleteButton->click();
        m.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return D.result();
    };
    ASSERT_TRUE(EditWebLinks(nullptr));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("|"), QStringLiteral("Bare|")}));
    const QStringList expected = {QStringLiteral("Bare=https://bare.example/"),
                                  QStringLiteral("PHP Manual=https://www.php.net/manual/en/"),
                                  QStringLiteral("New=https://new.example/")};
    EXPECT_EQ(Environment().WebLinks, expected);
    ASSERT_TRUE(Environment().Save());
    // A second object reads the setting back, so the comparison covers what was saved and not just
    // the list in memory.
    TEnvironment again;
    again.Load();
    EXPECT_EQ(again.WebLinks, expected);

    // Cancel changes nothing.
    UserPrompts().Exec = [](QDialog& D) {
        // A link is added before the dialog is rejected, so there is a change that must be
        // dropped.
        dynamic_cast<TfmManager&>(D).AddButton->click();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(EditWebLinks(nullptr));
    EXPECT_EQ(Environment().WebLinks, expected);
}

// ---- variables picker ---------------------------------------------------------------------------

TEST_F(WebLinksEditor, VariablesPickerListsTheSection) {
    QTemporaryDir program;
    QDir(program.path()).mkpath(QStringLiteral("data"));
    QFile f(program.filePath(QStringLiteral("data/vars.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the lines under [Variables] count: NOT_THIS belongs to another section, which leaves
    // two entries. BARE has no "=" and is listed with an empty description.
    f.write("[Other]\nNOT_THIS=x\n[Variables]\nREQUEST_URI=The address asked for.\nBARE\n");
    f.close();
    const QString saved = ProgramFolder();
    SetProgramFolder(program.path() + u'/');
    // A failing ASSERT leaves the test early, so the program folder is restored by a guard and not
    // by a last line. The guard refers to saved, which is declared before it and so outlives it.
    const auto restore = qScopeGuard([&saved] { SetProgramFolder(saved); });
    TfmVariable picker;
    ASSERT_TRUE(picker.LoadData(QStringLiteral("vars.ini")));
    ASSERT_EQ(picker.ListView->topLevelItemCount(), 2);
    // Nothing has been selected by the test yet: LoadData itself makes the first entry current and
    // fills the labels.
    EXPECT_EQ(picker.SelectedName(), QStringLiteral("REQUEST_URI"));
    EXPECT_EQ(picker.TitleLabel->text(), QStringLiteral("REQUEST_URI"));
    EXPECT_EQ(picker.InfoLabel->text(), QStringLiteral("The address asked for."));
    picker.ListView->setCurrentItem(picker.ListView->topLevelItem(1));
    EXPECT_EQ(picker.TitleLabel->text(), QStringLiteral("BARE"));
    EXPECT_TRUE(picker.InfoLabel->text().isEmpty());
    EXPECT_FALSE(picker.LoadData(QStringLiteral("missing.ini")));
}

} // namespace
