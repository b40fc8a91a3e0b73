// The Hyperlink dialog: reading an edited link and building the new one as tables, the prefix
// buttons, the pages driven offscreen with keys and clicks, the Hyperlink command end to end in
// the sandboxed main window (one undo each), and what it writes read back by tidy and html5lib.
#include "authoring/linkdialog.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/tagcommands.h"
#include "editor/view/easyeditor.h"
#include "platform/userinterface.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/globalsettings.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Checks the Hyperlink dialog from its rules outward. ReadLinkAttributes turns the attribute text
// of an edited link into a TLinkState, and BuildLinkAnswer turns such a state into the text
// buffers of a TSetAppData; both are compared without a window. The fixture tests then queue steps
// in TModalAnswers before opening a dialog, because the opening call returns only once a step has
// closed the window. Their results are read from the same buffers or from the document. Edit is
// the configuration that makes a request an edit and not an insertion.
const QString Edit = QStringLiteral("DoingReplace=true;");

// page|url|to|subject|name|create|target|title
std::string Describe(const TLinkState& S) {
    // Indexed by the numeric value of S.Page, so the order has to follow the enumerators of
    // TLinkPage: 0 url, 1 email, 2 bookmark. A further page needs an entry here, or the lookup
    // reads past the end.
    const char* pages[] = {"url", "email", "bookmark"};
    return QStringList{QLatin1String(pages[int(S.Page)]),
                       S.Url,
                       S.To,
                       S.Subject,
                       S.Name,
                       S.CreateBookmark ? QStringLiteral("create") : QStringLiteral("link"),
                       S.Target,
                       S.Title}
        .join(u'|')
        .toStdString();
}

// All eight fields are compared in one string, so a field that should have stayed empty is checked
// as strictly as one that should be filled.
TEST(LinkRules, ReadsTheEditedLink) {
    struct Case {
        const char* Title;
        // One name=value pair per line, each ended by CR LF, the form in which a request hands
        // over the attributes of the edited tag.
        const char* List;
        const char* Expected;
    };
    const Case cases[] = {
        {"a fragment is a link to a bookmark", "href=#top\r\ntitle=Up\r\n",
         "bookmark||||top|link||Up"},
        {"a name without href creates a bookmark", "name=top\r\n", "bookmark||||top|create||"},
        {"an id too, names in capitals", "ID=sec2\r\nTARGET=_self\r\n",
         "bookmark||||sec2|create|_self|"},
        {"the address and the subject of a mail link, as written",
         "HREF=MAILTO:a@b.org?cc=x&subject=Hi%20there&body=y\r\n",
         "email||a@b.org|Hi%20there||link||"},
        {"an ampersand before the question mark ends the address",
         "href=mailto:a@b.org&subject=S?x\r\n", "email||a@b.org|S?x||link||"},
        {"no separator: all of it is the address", "href=mailto:a@b.org\r\n",
         "email||a@b.org|||link||"},
        {"a subject key in other letters is not the subject", "href=mailto:a@b.org?Subject=No\r\n",
         "email||a@b.org|||link||"},
        {"an address", "target=main\r\nhref=page.html?a=1&b=2\r\n",
         "url|page.html?a=1&b=2||||link|main|"},
        {"only the first href chooses the page", "href=#x\r\nhref=mailto:a@b\r\n",
         "bookmark||||mailto:a@b|link||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // A fresh state for each row, so that no value left by the row before can satisfy an
        // expectation.
        TLinkState s;
        ReadLinkAttributes(s, QString::fromUtf8(c.List));
        EXPECT_EQ(Describe(s), c.Expected);
    }
}

// The meaning of the second buffer depends on Editing: a closing tag when a selection is wrapped,
// or a tag whose empty attributes are the ones to take off the existing link.
TEST(LinkRules, BuildsTheLinkAndTheAttributesToRemove) {
    struct Case {
        const char* Title;
        TLinkState State;
        bool Editing;
        const char* A;
        const char* B;
    };
    // The same text goes into the address, the recipient and the name, so one helper serves every
    // page; Page decides how it is written, for example top as href="#top" on the bookmark page.
    const auto state = [](TLinkPage Page, const char* Text, const char* Subject = "") {
        TLinkState s;
        s.Page = Page;
        s.Url = s.To = s.Name = QString::fromUtf8(Text);
        s.Subject = QString::fromUtf8(Subject);
        return s;
    };
    // With CreateBookmark set, the name is written as an id without the # sign. An element that
    // was a link has to lose its href, so href joins the attributes to remove.
    TLinkState create = state(TLinkPage::Bookmark, "top");
    create.CreateBookmark = true;
    // An empty address leaves href out altogether. The title holds a quote, both angle brackets,
    // an ampersand and an accented letter: the first four must become entities, the letter stays
    // as it is.
    TLinkState titled = state(TLinkPage::Url, "");
    titled.Target = QStringLiteral("_blank");
    titled.Title = QStringLiteral("A \"big\" <deal> & more \u00e9");
    // In the mail row the subject "Hi & bye" becomes "Hi &amp; bye": it is escaped for the
    // attribute, while its spaces are not percent-encoded. Target and title are empty there, so
    // editing lists both for removal.
    const Case cases[] = {
        {"an address wraps the selection", state(TLinkPage::Url, "a.php?x=1&y=2"), false,
         R"(<a href="a.php?x=1&amp;y=2">)", "</a>"},
        {"no address: target and title alone", titled, false,
         R"(<a target="_blank" title="A &quot;big&quot; &lt;deal&gt; &amp; more )"
         "\u00e9\">",
         "</a>"},
        {"editing: the empty ones removed", state(TLinkPage::Url, "b.html"), true,
         R"(<a href="b.html">)", R"(<a target="" title="">)"},
        {"a mail link with its subject", state(TLinkPage::Email, "a@b.org", "Hi & bye"), true,
         R"(<a href="mailto:a@b.org?subject=Hi &amp; bye">)", R"(<a target="" title="">)"},
        {"an empty subject is written too", state(TLinkPage::Email, "a@b.org"), false,
         R"(<a href="mailto:a@b.org?subject=">)", "</a>"},
        {"a link to a bookmark", state(TLinkPage::Bookmark, "top"), true, R"(<a href="#top">)",
         R"(<a target="" title="">)"},
        {"a bookmark created: its id, the href taken away", create, true, R"(<a id="top">)",
         R"(<a href="" target="" title="">)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TSetAppData out;
        BuildLinkAnswer(c.State, c.Editing, out);
        EXPECT_EQ(out.TextBuffA.toStdString(), c.A);
        EXPECT_EQ(out.TextBuffB.toStdString(), c.B);
        // A link needs two buffers only; the third stays empty whether inserting or editing.
        EXPECT_TRUE(out.TextBuffC.isEmpty());
    }
}

TEST(LinkRules, PrefixReplacesAKnownScheme) {
    // Each row holds the address, the prefix of the button and the expected address.
    const char* cases[][3] = {
        {"http://x.org/a", "https://", "https://x.org/a"},
        {"http://x.org/a", "mailto:", "mailto:x.org/a"},
        {"mailto:me@x.org", "ftp://", "ftp://me@x.org"},
        {"HTTP://x.org", "http://", "http://HTTP://x.org"},
        {"", "http://", "http://"},
        {"https://x", "ftp://", "ftp://x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithLinkPrefix(QString::fromUtf8(c[0]), QString::fromUtf8(c[1])).toStdString(),
                  c[2])
            << c[0] << " " << c[1];
}

// ---- the dialog and the command

class LinkDialog : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        // The setting is global and the expected tags are in lower case, so it is fixed here and
        // not left to whatever value it had.
        AppSettings.UpperCaseTags = false;
        ConnectTagCommands(*Actions, *Window);
    }
    // The page lies in docs, which is what a browsed path is made relative to. With both arguments
    // left out the request is an insertion; an edit passes Edit and the attribute lines.
    TGetAppData Request(const QString& Config = QString(), const QString& List = QString()) {
        TGetAppData d;
        d.DocFileName = Box.Path(QStringLiteral("docs/page.html"));
        d.ConfigString = Config;
        d.sData = List;
        return d;
    }
    // A missing widget is reported by name, but the check does not end the test and the null
    // pointer is still returned to the caller.
    template <class T> static T* Find(QWidget* Window, const char* Name) {
        T* w = Window->findChild<T*>(QLatin1String(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // Qt reports a focus widget only while one of the application's windows is active, so a step
    // that types or asks for the focus has to wait here first.
    static void Activate(QWidget* Window) {
        Window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
    }
    // Typed where the focus is, one key per character.
    static void TypeHere(const QString& Text) {
        QWidget* w = QApplication::focusWidget();
        // A fatal assertion leaves just this helper; the calling step goes on after it.
        ASSERT_NE(w, nullptr);
        for (QChar c : Text) {
            if (c.unicode() < 128) {
                QTest::keyClick(w, c.toLatin1());
                continue;
            }
            // A line edit inserts the text carried by the key press, whatever the key code, so a
            // press alone enters the character and no release is sent.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
    static void Click(QWidget* Window, const char* Name) {
        QTest::mouseClick(Find<QWidget>(Window, Name), Qt::LeftButton);
    }
    // Returns an empty name when nothing has the focus, so a lost focus shows up as an empty item
    // in the recorded sequence.
    static QString Focused() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
};

TEST_F(LinkDialog, PrefixButtonsTabsAndBookmarksAsAPersonUsesThem) {
    TSetAppData result;
    // Observations from the first two dialogs are gathered in order and compared once at the end,
    // which shows the whole sequence when one of them differs.
    QStringList seen;
    // One step for each of the three dialogs opened further down, used in that order.
    TModalAnswers answers(
        {[&](QWidget* W) {
             Activate(W);
             EXPECT_EQ(W->windowTitle(), QStringLiteral("Hyperlink"));
             seen << Focused();
             TypeHere(QStringLiteral("http://x.org/p"));
             Click(W, "btnHttps");
             seen << Find<QLineEdit>(W, "edURL")->text() << Focused();
             // These characters must land behind the address. That proves the prefix button
             // returned the focus with the caret at the end and nothing selected, as a selection
             // would be overwritten.
             TypeHere(QStringLiteral("?q=1"));
             Click(W, "btnMailto");
             seen << Find<QLineEdit>(W, "edURL")->text();
             Click(W, "btnHttp");
             seen << Find<QLineEdit>(W, "edURL")->text();
             // The bookmark tab: typing a name empties a bare scheme in the address field.
             Find<QLineEdit>(W, "edURL")->setText(QStringLiteral("http://"));
             auto* tabs = Find<QTabBar>(W, "TabControl");
             // A tab bar has no child widget for each tab, so the click is aimed at the middle of
             // the third tab's rectangle.
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
             seen << QString::number(Find<QStackedWidget>(W, "Notebook")->currentIndex())
                  << Focused();
             TypeHere(QStringLiteral("top"));
             seen << Find<QLineEdit>(W, "edURL")->text();
             QTest::keyClick(W, Qt::Key_Return);
         },
         [&](QWidget* W) {
             Activate(W);
             // Editing a mail link: the e-mail page, the focus after the subject.
             seen << QString::number(Find<QTabBar>(W, "TabControl")->currentIndex())
                  << Find<QLineEdit>(W, "edTo")->text() << Focused()
                  << Find<QLineEdit>(W, "edSubject")->selectedText();
             TypeHere(QStringLiteral(" \u00e9t\u00e9"));
             QTest::mouseClick(Find<QPushButton>(W, "OKButt"), Qt::LeftButton);
         },
         [&](QWidget* W) {
             QTest::mouseClick(Find<QPushButton>(W, "btnHelp"), Qt::LeftButton);
             EXPECT_TRUE(W->isVisible());
             QTest::keyClick(W, Qt::Key_Escape);
         }});
    QStringList opened;
    // Takes the place of the desktop's own opener, so Help starts no browser. Only the fragment is
    // kept, which leaves the test independent of the rest of the address.
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url.fragment();
        return true;
    });
    EXPECT_EQ(ShowLinkDialog(Request(), result), tdrSurround);
    EXPECT_EQ(result.TextBuffA.toStdString(), R"(<a href="#top">)");
    EXPECT_EQ(result.TextBuffB.toStdString(), "</a>");
    EXPECT_EQ(
        ShowLinkDialog(Request(Edit, QStringLiteral("href=mailto:a@b.org?subject=Hi\r\n")), result),
        tdrEditTag);
    EXPECT_EQ(result.TextBuffA.toStdString(),
              "<a href=\"mailto:a@b.org?subject=Hi \u00e9t\u00e9\">");
    // A marker in the buffer makes the next check meaningful: a cancelled dialog has to clear what
    // the caller passed in, not merely leave it alone.
    result.TextBuffA = QStringLiteral("stale");
    EXPECT_EQ(ShowLinkDialog(Request(Edit, QStringLiteral("href=x\r\n")), result), tdrCancel);
    EXPECT_TRUE(result.TextBuffA.isEmpty() && result.TextBuffB.isEmpty());
    EXPECT_TRUE(answers.Done());
    // The opener captures a local list, so it must be removed before the test ends.
    SetDesktopUrlOpener(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("the-a-element")});
    // The empty item after edName is the address field once the bare scheme was dropped; the empty
    // one at the end is the subject's selection.
    EXPECT_EQ(seen.join(u',').toStdString(),
              "edURL,https://x.org/p,edURL,mailto:x.org/p?q=1,http://x.org/p?q=1,2,edName,,"
              "1,a@b.org,edSubject,");
}

TEST_F(LinkDialog, BrowseWritesThePathRelativeToThePage) {
    // Queues the path that the next file dialog returns. From docs/page.html, docs/sub/my
    // page.html becomes "sub/my page.html", its space kept.
    OpenAnswers << Box.Path(QStringLiteral("docs/sub/my page.html"));
    TSetAppData result;
    TModalAnswers answers({[&](QWidget* W) {
        Click(W, "btnBrowse");
        QTest::mouseClick(Find<QPushButton>(W, "OKButt"), Qt::LeftButton);
    }});
    EXPECT_EQ(ShowLinkDialog(Request(), result), tdrSurround);
    EXPECT_EQ(result.TextBuffA.toStdString(), R"(<a href="sub/my page.html">)");
    // The folder of the chosen file is handed back, apart from the link text itself.
    EXPECT_EQ(result.BrowseDir, Box.Path(QStringLiteral("docs/sub")));
    EXPECT_TRUE(Asked.join(u'\n').contains(QLatin1String("All Files|*.*")));
}

TEST_F(LinkDialog, TheCommandWrapsAndEditsUndoneInOneStep) {
    struct Case {
        const char* Title;
        // The markers set up the editor: guillemets enclose the selection and a bar stands at the
        // caret.
        const char* Before;
        std::function<void(QWidget*)> Answer;
        const char* After;
    };
    const auto url = [](const char* Text) {
        return [Text](QWidget* W) {
            Activate(W);
            auto* edit = Find<QLineEdit>(W, "edURL");
            // The field is emptied by selecting and deleting, so the typed address stands alone
            // whatever the dialog had filled in.
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            TypeHere(QString::fromUtf8(Text));
            QTest::keyClick(W, Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"the selection wrapped", "<p>go «there» now</p>", url("a.html?x=1&y=2"),
         R"(<p>go <a href="a.html?x=1&amp;y=2">there</a> now</p>)"},
        {"the link at the caret edited, its other attributes kept",
         R"(<p><a class="c" hr|ef="old.html" title="Tom &amp; Jerry">x</a></p>)", url("new.html"),
         R"(<p><a class="c" href="new.html" title="Tom &amp; Jerry">x</a></p>)"},
        {"a bookmark link turned into a bookmark", R"(<p><a hr|ef="#top">x</a></p>)",
         [](QWidget* W) {
             // The click goes near the left edge, where the indicator is drawn. The default
             // position is the middle of the widget, which may lie beyond its label.
             QTest::mouseClick(Find<QRadioButton>(W, "rbBookmark"), Qt::LeftButton, {},
                               QPoint(6, 6));
             QTest::keyClick(W, Qt::Key_Return);
         },
         R"(<p><a id="top">x</a></p>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString before = QStringLiteral("<!DOCTYPE html>\n<html><body>\n") +
                               QString::fromUtf8(c.Before) + QStringLiteral("\n</body></html>");
        TChildForm* f = OpenMarked(QStringLiteral("page.html"), before);
        {
            // The step has to be queued before the command runs, as the command blocks in the
            // dialog.
            TModalAnswers answers({c.Answer});
            Run("ActHTMLLink");
            EXPECT_TRUE(answers.Done());
        }
        EXPECT_TRUE(TextOf(f).contains(QString::fromUtf8(c.After))) << TextOf(f).toStdString();
        // A single undo must bring back the whole text; a command that recorded two changes would
        // leave the page half restored here.
        f->Editor()->Undo();
        EXPECT_EQ(TextOf(f).toStdString(), Plain(before).toStdString());
        CloseAll();
    }
}

TEST_F(LinkDialog, WrittenLinksParseBackAsTyped) {
    QString tidy, python;
    // Without the external tools there is nothing to compare with, so the test is skipped and not
    // failed. The same call fills in both program paths.
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString html5 = OraclePage(false, QStringLiteral("<p>go «there»</p>"));
    const QString xhtml = OraclePage(true, QStringLiteral("<p>go «there»</p>"));
    const QString title = QStringLiteral("say \"hi\" & <go> \u00e9t\u00e9");
    const QString href = QStringLiteral("x.php?a=1&b=2");
    // Numbers the files, so the HTML 5 pass (0) and the XHTML pass (1) do not overwrite each
    // other.
    int n = 0;
    for (const QString& marked : {html5, xhtml}) {
        SCOPED_TRACE(n);
        TChildForm* f = OpenMarked(QStringLiteral("page.html"), marked);
        const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
        ++n;
        // The page is saved before the command as a baseline: what tidy already says about it is
        // not held against the link.
        ASSERT_TRUE(WriteUtf8(before, TextOf(f)));
        TModalAnswers answers({[&](QWidget* W) {
            Activate(W);
            Find<QLineEdit>(W, "edURL")->setFocus();
            TypeHere(href);
            Find<QLineEdit>(W, "edTitle")->setFocus();
            TypeHere(title);
            QTest::mouseClick(Find<QPushButton>(W, "OKButt"), Qt::LeftButton);
        }});
        Run("ActHTMLLink");
        EXPECT_TRUE(answers.Done());
        ASSERT_TRUE(WriteUtf8(after, TextOf(f)));
        const QSet<QString> old = TidyMessages(tidy, before);
        for (const QString& message : TidyMessages(tidy, after))
            EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
        // The parser has resolved the entities, so its values must equal the typed strings
        // character for character.
        EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("a")).toStdString(),
                  (QStringLiteral("href=") + href + QStringLiteral("\ntitle=") + title +
                   QStringLiteral("\n--\n"))
                      .toStdString());
        CloseAll();
    }
}

} // namespace
