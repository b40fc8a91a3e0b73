// The first start's configuration wizard: its layout list, the layout pair it copies, the style
// codes, the association list, the web server mapping, and Skip.
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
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
#include <QStackedWidget>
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
    // A wizard shown (its pages filled from the settings), the screen at Dpi.
    std::unique_ptr<TfmWelcome> Wizard(int Dpi = 96) {
        auto w = std::make_unique<TfmWelcome>();
        w->ScreenPixelsPerInch = Dpi;
        w->OnBeep = [this] { ++Beeps; };
        w->show();
        return w;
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

} // namespace
