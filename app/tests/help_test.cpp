// Help as a person reaches it in the assembled window: each help command of the Help and Tools
// menus, F1 on a name in a document, the About box's links and a dialog's Help button, with the
// address each hands to the desktop. A page of the program's guide must be a file laid out beside
// the program; a reference page must be the reference's page of that very name. The guide's own
// links between its pages must lead to pages that are there.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "debugger/dbgsettings.h"
#include "documents/childform.h"
#include "platform/qmlinklabel.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/shelldialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The guide's folder beside the program's executable (the test program's is the same folder).
QString GuideFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/guide/");
}

// The references' address forms: a name from a document lands in one of these or nowhere.
bool IsReferenceAddress(const QUrl& Url) {
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral(
            R"(^https://www\.php\.net/manual/en/(function|class)\.[a-z0-9-]+\.php$)")),
        QRegularExpression(QStringLiteral(
            R"(^https://developer\.mozilla\.org/en-US/docs/Web/HTML/Element/[a-z0-9]+$)")),
        QRegularExpression(
            QStringLiteral(R"(^https://developer\.mozilla\.org/en-US/docs/Web/CSS/[a-z-]+$)")),
        QRegularExpression(QStringLiteral(
            R"(^https://developer\.mozilla\.org/en-US/docs/Web/JavaScript/Reference/)"
            R"((Global_Objects/[A-Za-z]+(/[A-Za-z]+)?|Statements/[a-z.]+|Operators/[a-z]+)$)")),
    };
    const QString text = Url.toString(QUrl::FullyEncoded);
    for (const QRegularExpression& form : forms)
        if (form.match(text).hasMatch())
            return true;
    return false;
}

} // namespace

// Every help command, through its menu item or its key, and the address it opened.
TEST(Help, EveryHelpCommandOpensAPageThatExists) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    const auto restore = qScopeGuard([&] { AppSettings = saved; });
    AppSettings.PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    const struct {
        const char* Command; // run from its menu item; empty: F1 in the document
        const char* File;    // the document, when the command looks at one
        const char* Text;    // its text, "|" at the caret
        const char* Guide;   // the guide's page it opens
        const char* Reference;
    } rows[] = {
        {"ActHelpTopics", nullptr, nullptr, "index.html", nullptr},
        {"ActWebSite", nullptr, nullptr, "index.html", nullptr},
        {"ActOnlineSupport", nullptr, nullptr, "support.html", nullptr},
        {"ActUSBInstall", nullptr, nullptr, "portable.html", nullptr},
        {"", "page.html", "<p><blo|ckquote>q</blockquote></p>", nullptr,
         "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/blockquote"},
        {"", "style.css", "p { marg|in: 0 }", nullptr,
         "https://developer.mozilla.org/en-US/docs/Web/CSS/margin"},
        {"", "script.js", "var n = Math.fl|oor(x);", nullptr,
         "https://developer.mozilla.org/en-US/docs/Web/JavaScript/Reference/Global_Objects/Math/"
         "floor"},
        {"", "loop.js", "fo|r (;;) {}", nullptr,
         "https://developer.mozilla.org/en-US/docs/Web/JavaScript/Reference/Statements/for"},
        {"", "inline.html", "<script>var o = JSON.par|se(s);</script>", nullptr,
         "https://developer.mozilla.org/en-US/docs/Web/JavaScript/Reference/Global_Objects/JSON/"
         "parse"},
        {"", "func.php", "<?php\n$s = str_re|place('a', 'b', $t);\n", nullptr,
         "https://www.php.net/manual/en/function.str-replace.php"},
        {"", "class.php", "<?php\n$a = new ArrayOb|ject([]);\n", nullptr,
         "https://www.php.net/manual/en/class.arrayobject.php"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File ? row.File : row.Command);
        TChildForm* form = nullptr;
        if (row.File) {
            form = OpenMarked(row.File, row.Text);
            ASSERT_NE(form, nullptr);
        }
        TOpenedAddresses opened;
        if (*row.Command)
            ASSERT_TRUE(ClickMenuCommand(row.Command));
        else
            PressKey(form->Editor(), Qt::Key_F1);
        if (row.Guide) {
            ExpectGuidePage(opened.Urls, QLatin1String(row.Guide));
        } else {
            ASSERT_EQ(opened.Urls.size(), 1);
            EXPECT_EQ(opened.Urls.first().toString(QUrl::FullyEncoded),
                      QLatin1String(row.Reference));
            EXPECT_TRUE(IsReferenceAddress(opened.Urls.first()))
                << opened.Urls.first().toString().toStdString();
        }
        CloseAllTestDocuments();
    }
}

// Help > About: the web site and support links open the guide's pages; there is no forum, so
// its link is not shown. The Debugger Settings' Help button opens the debugger's page.
TEST(Help, TheAboutBoxAndADialogsHelpButtonOpenTheGuide) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    {
        TOpenedAddresses opened;
        bool shown = false;
        AnswerNextModal([&](QWidget* Modal) {
            auto* about = qobject_cast<TfmAbout*>(Modal);
            ASSERT_NE(about, nullptr);
            shown = true;
            EXPECT_FALSE(about->lbForum()->isVisible());
            for (TQmLinkLabel* link : {about->lbHomepage(), about->lbSupport()}) {
                EXPECT_TRUE(link->isVisible());
                QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));
            }
            QTest::mouseClick(about->btnOK(), Qt::LeftButton);
        });
        ASSERT_TRUE(ClickMenuCommand("ActAbout"));
        ASSERT_TRUE(shown);
        ASSERT_EQ(opened.Urls.size(), 2);
        ExpectGuidePage({opened.Urls[0]}, QStringLiteral("index.html"));
        ExpectGuidePage({opened.Urls[1]}, QStringLiteral("support.html"));
    }
    {
        // The debugger's commands are there for a document.
        ASSERT_NE(OpenMarked("debugged.php", "<?php\necho 1;|\n"), nullptr);
        TOpenedAddresses opened;
        bool shown = false;
        AnswerNextModal([&](QWidget* Modal) {
            auto* dialog = qobject_cast<TfmDbgSettings*>(Modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            QTest::mouseClick(dialog->btnHelp, Qt::LeftButton);
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        ASSERT_TRUE(ClickMenuCommand("ActDbgSettings"));
        ASSERT_TRUE(shown);
        ExpectGuidePage(opened.Urls, QStringLiteral("debugger.html"));
        CloseAllTestDocuments();
    }
}

// Every page the program opens is laid out beside it, and every link between the guide's pages
// (the hand-written ones and those written from the menus) leads to a page that is there.
TEST(Help, TheGuideBesideTheProgramHasEveryPageAndLink) {
    for (TGuidePage page : GuidePages())
        EXPECT_TRUE(QFileInfo(GuideFolder() + GuidePageFile(page)).isFile())
            << GuidePageFile(page).toStdString();
    EXPECT_TRUE(QFileInfo(GuideFolder() + QStringLiteral("guide.css")).isFile());
    const QStringList pages = QDir(GuideFolder()).entryList({QStringLiteral("*.html")});
    // The hand-written pages, the menus' index and one page per menu of the menu bar.
    EXPECT_GE(pages.size(), 7 + 1 + 10);
    static const QRegularExpression link(QStringLiteral(R"re((?:href|src)="([^"]*)")re"));
    for (const QString& page : pages) {
        QFile file(GuideFolder() + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QLatin1String("<link rel=\"stylesheet\" href=\"guide.css\">")))
            << page.toStdString();
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            // Links out of the guide are the references' and php.net's, never the product's.
            if (target.contains(QLatin1String("://"))) {
                EXPECT_FALSE(target.contains(QLatin1String(".example"))) << target.toStdString();
                continue;
            }
            const QString file = target.section(u'#', 0, 0);
            if (!file.isEmpty()) {
                EXPECT_TRUE(QFileInfo(GuideFolder() + file).isFile())
                    << page.toStdString() << " -> " << target.toStdString();
            }
        }
    }
}
