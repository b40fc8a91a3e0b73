// The first start's configuration wizard: its layout list, the layout pair it copies, the style
// codes, the association list, the web server mapping, and Skip.
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/environment.h"
#include "shell/fileassociations.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"
#include "shell/welcomewizard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class WelcomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        FHome = qgetenv("HOME");
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        Environment() = TEnvironment();
        FStarter = AssociationStarter;
        AssociationStarter = [this](const QString& Program, const QStringList& Arguments) {
            Started << (QStringList{Program} + Arguments).join(u' ');
            return true;
        };
    }
    void TearDown() override {
        qputenv("HOME", FHome);
        Environment() = TEnvironment();
        AssociationStarter = FStarter;
    }
    // A wizard shown (its pages filled from the settings), the screen at Dpi. It looks for a
    // web server at ServerURL: by default an address of this machine where nothing listens.
    std::unique_ptr<TfmWelcome> Wizard(int Dpi = 96, const QString& ServerURL = QString(),
                                       const QString& ServerRoot = QString()) {
        auto w = std::make_unique<TfmWelcome>();
        w->ScreenPixelsPerInch = Dpi;
        w->OnBeep = [this] { ++Beeps; };
        w->DefaultServerURL = ServerURL.isEmpty() ? ClosedAddress() : ServerURL;
        if (!ServerRoot.isEmpty())
            w->DefaultServerRoot = ServerRoot;
        w->show();
        return w;
    }
    // An address of this machine on a port nobody listens at.
    static QString ClosedAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    }
    static void FinishWizard(TfmWelcome& W) {
        while (W.CurrentPage() < TfmWelcome::PageCount - 1)
            W.btnNext->click();
        EXPECT_EQ(W.btnNext->text(), QStringLiteral("&Finish"));
        W.btnNext->click();
        EXPECT_EQ(W.result(), QDialog::Accepted);
    }
    QString Layout(const QString& Name) const { return LayoutsFolder() + Name; }

    TShellSandbox Box;
    QByteArray FHome;
    QStringList Started;
    std::function<bool(const QString&, const QStringList&)> FStarter;
    int Beeps = 0;
};

TEST_F(WelcomeTest, LayoutListOffersPicturesWithToolbarFiles) {
    for (const char* name : {"Default.png", "Default.lay", "Normal.png", "Normal.lay", "Wide.png",
                             "DEFAULT.png", "DEFAULT.lay", "Tall.lay"})
        WriteFile(Layout(QLatin1String(name)), "x");
    EXPECT_EQ(TfmWelcome::LayoutNames(LayoutsFolder()),
              (QStringList{QStringLiteral("Default"), QStringLiteral("Normal")}));
    auto w = Wizard();
    EXPECT_EQ(w->cbxLayouts->currentText(), QStringLiteral("Normal"));
    EXPECT_TRUE(w->cbxLayouts->isEnabled());
    // Default alone: nothing to choose.
    EXPECT_EQ(TfmWelcome::LayoutNames(Box.Path(QStringLiteral("nowhere"))),
              QStringList{QStringLiteral("Default")});
}

TEST_F(WelcomeTest, LargeToolbarIconsAreSwitchedOffLineByLine) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"[Bar]\r\nLargeIcons=1\r\nX=1\r\n", "[Bar]\r\nLargeIcons=0\r\nX=1\r\n"},
        {"[Bar]\nLargeIcons=1\n[B2]\nLargeIcons=1", "[Bar]\nLargeIcons=0\n[B2]\nLargeIcons=0"},
        {"LargeIcons=10\nXLargeIcons=1\n", "LargeIcons=10\nXLargeIcons=1\n"},
        {"LargeIcons=0\n", "LargeIcons=0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmWelcome::SmallToolbarIcons(QLatin1String(c.In)), QLatin1String(c.Out)) << c.In;
}

// The chosen layout becomes the default pair; at 144 dpi its large icons are switched off; the
// layout Default leaves the pair alone.
TEST_F(WelcomeTest, ChosenLayoutBecomesTheDefaultPair) {
    WriteFile(Layout(QStringLiteral("Normal.png")), "png");
    WriteFile(Layout(QStringLiteral("Normal.lay")), "[Bar]\r\nLargeIcons=1\r\nVisible=1\r\n");
    WriteFile(Layout(QStringLiteral("Normal.lmd")), "{\"format\":1}");
    WriteFile(Layout(QStringLiteral("Default.lay")), "old lay");
    WriteFile(Layout(QStringLiteral("Default.lmd")), "old lmd");
    {
        auto w = Wizard(144);
        w->cbxLayouts->setCurrentIndex(0);
        FinishWizard(*w);
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))), QByteArray("old lay"));
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lmd"))), QByteArray("old lmd"));
    }
    {
        auto w = Wizard(144);
        ASSERT_EQ(w->cbxLayouts->currentText(), QStringLiteral("Normal"));
        FinishWizard(*w);
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))),
                  QByteArray("[Bar]\r\nLargeIcons=0\r\nVisible=1\r\n"));
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lmd"))), QByteArray("{\"format\":1}"));
    }
    {
        // At 96 dpi the icons stay large.
        auto w = Wizard(96);
        FinishWizard(*w);
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))),
                  QByteArray("[Bar]\r\nLargeIcons=1\r\nVisible=1\r\n"));
    }
    // A pair without its dock layout is not copied.
    QFile::remove(Layout(QStringLiteral("Normal.lmd")));
    WriteFile(Layout(QStringLiteral("Default.lay")), "kept");
    auto w = Wizard();
    FinishWizard(*w);
    EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))), QByteArray("kept"));
}

TEST_F(WelcomeTest, StyleButtonsAndCodes) {
    const struct {
        int Stored;
        const char* Checked;
        int Finished;
    } cases[] = {
        {0, "rbIfFlatBlue", 0},        {1, "rbIfFlatBlue", 0},    {2, "rbIfFlatDark", 2},
        {3, "rbIfFlatBlue", 0},        {4, "rbIfModernBlue", 4},  {5, "rbIfClassic", 5},
        {6, "rbIfClassicColorful", 6}, {7, "rbIfClassicFlat", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        AppSettings.UIStyle2 = c.Stored;
        auto w = Wizard();
        auto* checked = w->findChild<QRadioButton*>(QLatin1String(c.Checked));
        ASSERT_TRUE(checked);
        EXPECT_TRUE(checked->isChecked());
        FinishWizard(*w);
        EXPECT_EQ(AppSettings.UIStyle2, c.Finished);
    }
}

// The layout page is passed over while the layouts folder holds no layout to choose: the steps
// are numbered as shown, and Back passes over it too.
TEST_F(WelcomeTest, PagesTitlesAndButtons) {
    const struct {
        bool Layouts;
        std::vector<const char*> Titles;
    } cases[] = {
        {false,
         {"Step 1: Choose primary file type", "Step 2: Set file associations",
          "Step 3: Choose interface style", "Step 4: Locate PHP",
          "Step 5: Integrate with Web Server", "Finish"}},
        {true,
         {"Step 1: Choose primary file type", "Step 2: Set file associations",
          "Step 3: Choose workspace layout", "Step 4: Choose interface style", "Step 5: Locate PHP",
          "Step 6: Integrate with Web Server", "Finish"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Layouts ? "with layouts" : "without layouts");
        if (c.Layouts) {
            WriteFile(Layout(QStringLiteral("Normal.png")), "png");
            WriteFile(Layout(QStringLiteral("Normal.lay")), "[Bar]\r\n");
        }
        auto w = Wizard();
        EXPECT_EQ(w->lbTitle->text(), QString());
        EXPECT_FALSE(w->btnBack->isEnabled());
        QStringList shown;
        for (size_t i = 0; i < c.Titles.size(); ++i) {
            w->btnNext->click();
            shown << w->lbTitle->text();
            EXPECT_TRUE(w->btnBack->isEnabled());
        }
        QStringList expected;
        for (const char* title : c.Titles)
            expected << QLatin1String(title);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(w->btnNext->text(), QStringLiteral("&Finish"));
        EXPECT_EQ(w->CurrentPage(), TfmWelcome::PageCount - 1);
        // Back from the interface style lands on the associations when no layout is offered.
        w->btnBack->click();
        EXPECT_EQ(w->btnNext->text(), QStringLiteral("&Next >"));
        EXPECT_EQ(w->CurrentPage(), 6);
        w->btnBack->click();
        w->btnBack->click();
        w->btnBack->click();
        EXPECT_EQ(w->CurrentPage(), c.Layouts ? 3 : 2);
    }
}

TEST_F(WelcomeTest, AssociationListAddsValidExtensionsOnly) {
    AppSettings.Associations = QStringLiteral("css,php");
    auto w = Wizard();
    ASSERT_EQ(w->lvAssoc->count(), 2);
    EXPECT_EQ(w->lvAssoc->item(0)->text(), QStringLiteral("CSS"));
    EXPECT_FALSE(w->FlagNeedAssoc) << "showing the list is no change";
    w->edFileAssoc->setText(QStringLiteral("a/b"));
    w->btnFileAssocAdd->click();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(w->lvAssoc->count(), 2);
    EXPECT_FALSE(w->FlagNeedAssoc);
    w->edFileAssoc->setText(QStringLiteral("scss"));
    w->btnFileAssocAdd->click();
    ASSERT_EQ(w->lvAssoc->count(), 3);
    EXPECT_EQ(w->lvAssoc->item(2)->text(), QStringLiteral("SCSS"));
    EXPECT_EQ(w->lvAssoc->item(2)->checkState(), Qt::Checked);
    EXPECT_TRUE(w->edFileAssoc->text().isEmpty());
    EXPECT_TRUE(w->FlagNeedAssoc);
    // Enter in the field adds as the button does and stays on the page.
    while (w->CurrentPage() < 2)
        w->btnNext->click();
    w->edFileAssoc->setText(QStringLiteral("twig"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w->edFileAssoc, &enter);
    ASSERT_EQ(w->lvAssoc->count(), 4);
    EXPECT_EQ(w->lvAssoc->item(3)->text(), QStringLiteral("TWIG"));
    EXPECT_EQ(w->CurrentPage(), 2);
    w->btnAssocDeselect->click();
    FinishWizard(*w);
    // The list was applied: the setting holds it, and the desktop was told.
    EXPECT_EQ(AppSettings.Associations, QStringLiteral("CSS,PHP,SCSS,TWIG"));
    EXPECT_FALSE(IsExtensionAssociated(QStringLiteral("TWIG")))
        << "nothing checked: nothing to make the default";

    // Finishing without touching the list applies nothing.
    AppSettings.Associations = QStringLiteral("css");
    auto again = Wizard();
    FinishWizard(*again);
    EXPECT_EQ(AppSettings.Associations, QStringLiteral("css"));
}

// The PHP page's link to getting PHP opens the guide's page on the web server beside the
// program, which says how to install php and php-cgi.
TEST_F(WelcomeTest, ThePhpLinkOpensTheGuide) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    const QString help = strURLHelp;
    strURLHelp = QStringLiteral("guide/");
    auto w = Wizard();
    QLabel* text = nullptr;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text().contains(QLatin1String("href=\"php\"")))
            text = l;
    ASSERT_NE(text, nullptr);
    emit text->linkActivated(QStringLiteral("php"));
    strURLHelp = help;
    SetDesktopUrlOpener(nullptr);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(ProgramFolder() +
                                                      QStringLiteral("guide/webserver.html"))});
}

TEST_F(WelcomeTest, WebServerRootBecomesAMapping) {
    Environment().FolderMappings = {QStringLiteral("/srv/www/=http://dev.local/")};
    AppSettings.TempDir.clear();
    AppSettings.PHPExe = QStringLiteral("/opt/php/bin/php");
    auto w = Wizard();
    EXPECT_EQ(w->edWebServerRoot->text(), QStringLiteral("/srv/www/"));
    EXPECT_EQ(w->edWebServerURL->text(), QStringLiteral("http://dev.local/"));
    EXPECT_EQ(w->edPhpExe->text(), QStringLiteral("/opt/php/bin/php"));
    const QString root = Box.Path(QStringLiteral("www/"));
    QDir().mkpath(root);
    w->edWebServerRoot->setText(root);
    w->edWebServerURL->setText(QStringLiteral("http://localhost/"));
    w->cbxDocType->setCurrentText(QStringLiteral("HTML"));
    FinishWizard(*w);
    EXPECT_EQ(Environment().FolderMappings,
              (QStringList{QStringLiteral("/srv/www/=http://dev.local/"),
                           root + QStringLiteral("=http://localhost/")}));
    EXPECT_EQ(AppSettings.TempDir, root + QStringLiteral("TempForPreview"));
    EXPECT_EQ(AppSettings.DocType, QStringLiteral("HTML"));

    // An empty root adds no mapping and leaves the preview folder alone; a mapping already
    // there is not added twice.
    AppSettings.TempDir.clear();
    auto empty = Wizard();
    empty->edWebServerRoot->clear();
    FinishWizard(*empty);
    EXPECT_EQ(Environment().FolderMappings.size(), 2);
    EXPECT_TRUE(AppSettings.TempDir.isEmpty());
    auto same = Wizard();
    FinishWizard(*same);
    EXPECT_EQ(Environment().FolderMappings.size(), 2);
}

// Skip, and the close box, change nothing, whatever was chosen on the pages.
TEST_F(WelcomeTest, SkipChangesNothing) {
    WriteFile(Layout(QStringLiteral("Normal.png")), "png");
    WriteFile(Layout(QStringLiteral("Normal.lay")), "lay");
    WriteFile(Layout(QStringLiteral("Normal.lmd")), "lmd");
    const TAppSettings before = AppSettings;
    for (bool closeBox : {false, true}) {
        auto w = Wizard();
        w->cbxDocType->setCurrentText(QStringLiteral("XML"));
        w->edFileAssoc->setText(QStringLiteral("zqx"));
        w->btnFileAssocAdd->click();
        w->edPhpExe->setText(QStringLiteral("/x/php"));
        w->edWebServerRoot->setText(Box.Path(QString()));
        w->findChild<QRadioButton*>(QStringLiteral("rbIfClassic"))->setChecked(true);
        if (closeBox)
            w->close();
        else
            w->btnSkip->click();
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
    EXPECT_EQ(AppSettings.DocType, before.DocType);
    EXPECT_EQ(AppSettings.Associations, before.Associations);
    EXPECT_EQ(AppSettings.PHPExe, before.PHPExe);
    EXPECT_EQ(AppSettings.UIStyle2, before.UIStyle2);
    EXPECT_EQ(AppSettings.TempDir, before.TempDir);
    EXPECT_TRUE(Environment().FolderMappings.isEmpty());
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Layout(QStringLiteral("Default.lay"))));
}

// The texts name the buttons as they are: the welcome page's links read as the buttons they
// act as, clicking them does what the button does, and the last page offers no Skip.
TEST_F(WelcomeTest, TextsNameTheButtonsAsTheyAre) {
    auto w = Wizard();
    const auto caption = [](const QPushButton* B) {
        return B->text().remove(u'&').remove(QLatin1String(" >")).remove(QLatin1String("< "));
    };
    QLabel* intro = nullptr;
    for (QLabel* l : w->Notebook->widget(0)->findChildren<QLabel*>())
        if (l->text().contains(QLatin1String("href=\"next\"")))
            intro = l;
    ASSERT_NE(intro, nullptr);
    const QRegularExpression link(QStringLiteral("<a href=\"(\\w+)\">([^<]*)</a>"));
    QStringList links;
    for (auto m = link.globalMatch(intro->text()); m.hasNext();) {
        const auto found = m.next();
        links << found.captured(1) + u'=' + found.captured(2);
    }
    EXPECT_EQ(links, (QStringList{QStringLiteral("next=") + caption(w->btnNext),
                                  QStringLiteral("cancel=") + caption(w->btnSkip)}));
    EXPECT_FALSE(intro->text().contains(QLatin1String("cancel</a>")));

    // Through the pages with the mouse, as a person goes: Skip is there up to the last page.
    while (w->CurrentPage() < TfmWelcome::PageCount - 1) {
        EXPECT_TRUE(w->btnSkip->isVisible()) << w->CurrentPage();
        QTest::mouseClick(w->btnNext, Qt::LeftButton);
    }
    EXPECT_EQ(caption(w->btnNext), QStringLiteral("Finish"));
    EXPECT_FALSE(w->btnSkip->isVisible()) << "nothing left to skip on the last page";
    QTest::mouseClick(w->btnBack, Qt::LeftButton);
    EXPECT_TRUE(w->btnSkip->isVisible());
    // The web server page's "next" link is the Next button.
    QLabel* serverText = nullptr;
    for (QLabel* l : w->Notebook->widget(6)->findChildren<QLabel*>())
        if (l->text().contains(QLatin1String("href=\"next\"")))
            serverText = l;
    ASSERT_NE(serverText, nullptr);
    EXPECT_TRUE(serverText->text().contains(QLatin1String(">next</a>"), Qt::CaseInsensitive));
    emit serverText->linkActivated(QStringLiteral("next"));
    EXPECT_EQ(w->CurrentPage(), TfmWelcome::PageCount - 1);

    // The steps down the side name the pages shown, the page shown in bold.
    QStringList steps;
    for (QLabel* l :
         w->pnlSteps->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lbStep"))))
        if (!l->isHidden())
            steps << l->text() + (l->font().bold() ? QStringLiteral(" *") : QString());
    EXPECT_EQ(
        steps,
        (QStringList{QStringLiteral("Welcome"), QStringLiteral("1. Choose primary file type"),
                     QStringLiteral("2. Set file associations"),
                     QStringLiteral("3. Choose interface style"), QStringLiteral("4. Locate PHP"),
                     QStringLiteral("5. Integrate with Web Server"), QStringLiteral("Finish *")}));
}

// A first start's association list offers the HTML pages beside the other web files.
TEST_F(WelcomeTest, AssociationListOffersHtmlPages) {
    auto w = Wizard();
    QStringList shown;
    for (int i = 0; i < w->lvAssoc->count(); ++i)
        shown << w->lvAssoc->item(i)->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("HTM"))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("HTML"))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("PHP")));
}

// The web server page offers an address and a folder only when a server answers there: with
// nothing listening, or something that does not speak HTTP, both stay empty and Finish adds no
// mapping; a server's answer, whatever its status, fills the address, and the folder when it
// is there.
TEST_F(WelcomeTest, WebServerFieldsStayEmptyUnlessAServerAnswers) {
    QTcpServer http;
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost));
    QObject::connect(&http, &QTcpServer::newConnection, &http, [&http] {
        while (QTcpSocket* s = http.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().contains("\r\n\r\n")) {
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                             "Connection: close\r\n\r\n");
                    s->disconnectFromHost();
                }
            });
        }
    });
    QTcpServer mute; // takes the connection and closes it without a word
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&mute] {
        while (QTcpSocket* s = mute.nextPendingConnection())
            s->disconnectFromHost();
    });
    const QString httpUrl = QStringLiteral("http://127.0.0.1:%1/").arg(http.serverPort());
    const QString muteUrl = QStringLiteral("http://127.0.0.1:%1/").arg(mute.serverPort());
    const QString root = Box.Path(QStringLiteral("www/"));
    QDir().mkpath(root);
    const struct {
        const char* Name;
        QString Url;
        QString Root;
        bool Answered;
        QString ExpectRoot;
        QString ExpectUrl;
    } cases[] = {
        {"nothing listens", ClosedAddress(), root, false, QString(), QString()},
        {"no HTTP", muteUrl, root, false, QString(), QString()},
        {"a server", httpUrl, root, true, root, httpUrl},
        {"a server, no folder", httpUrl, Box.Path(QStringLiteral("none/")), true, QString(),
         httpUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A first start's own mapping list counts as none.
        Environment().FolderMappings = {gsFolderMappings};
        AppSettings.TempDir.clear();
        auto w = Wizard(96, c.Url, c.Root);
        QSignalSpy probed(w.get(), &TfmWelcome::ServerProbed);
        if (!w->IsServerProbed()) {
            ASSERT_TRUE(probed.wait(20000));
        }
        while (w->CurrentPage() < 6)
            QTest::mouseClick(w->btnNext, Qt::LeftButton);
        EXPECT_EQ(w->edWebServerRoot->text(), c.ExpectRoot);
        EXPECT_EQ(w->edWebServerURL->text(), c.ExpectUrl);
        EXPECT_EQ(w->lbServerFound->text().startsWith(QLatin1String("A web server answers")),
                  c.Answered)
            << w->lbServerFound->text().toStdString();
        FinishWizard(*w);
        EXPECT_EQ(Environment().FolderMappings,
                  c.ExpectRoot.isEmpty()
                      ? QStringList{gsFolderMappings}
                      : (QStringList{gsFolderMappings, c.ExpectRoot + u'=' + c.ExpectUrl}));
    }
    // A mapping of the user's fills the fields and no server is looked for.
    Environment().FolderMappings = {QStringLiteral("/srv/www/=http://dev.local/")};
    auto w = Wizard(96, httpUrl, root);
    EXPECT_EQ(w->edWebServerRoot->text(), QStringLiteral("/srv/www/"));
    QTest::qWait(0);
    EXPECT_FALSE(w->IsServerProbed());
}

// The interface style page shows what the checked style looks like: each button, clicked,
// shows a picture of its own; the dark style's is dark, the light ones' are light.
TEST_F(WelcomeTest, StylePageShowsEachStyle) {
    auto w = Wizard();
    QList<QImage> pictures;
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(w->StyleButtons[i], Qt::LeftButton, {}, QPoint(6, 6));
        ASSERT_TRUE(w->StyleButtons[i]->isChecked()) << i;
        const QPixmap shown = w->imgStylePreview->pixmap();
        ASSERT_FALSE(shown.isNull()) << i;
        EXPECT_EQ(shown.size(), TfmWelcome::StylePreviewSize);
        pictures << shown.toImage();
    }
    // Flat Blue and Modern Blue colour the bars alike (they differ in the find bars only).
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            if (!(i == 0 && j == 2)) {
                EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
            }
    const auto lightness = [](const QImage& Image) {
        qint64 sum = 0;
        for (int y = 0; y < Image.height(); y += 4)
            for (int x = 0; x < Image.width(); x += 4)
                sum += qGray(Image.pixel(x, y));
        return sum / ((Image.height() / 4) * (Image.width() / 4));
    };
    EXPECT_LT(lightness(pictures[1]), 100) << "Flat Dark";
    EXPECT_GT(lightness(pictures[0]), 160) << "Flat Blue";
}

} // namespace
