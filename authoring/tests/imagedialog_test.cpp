// The Image dialog: its reading and building rules as tables, the size read from picture files,
// the dialog driven offscreen with keys and clicks, the image commands end to end in the
// sandboxed main window (one undo each), and what it writes read back by tidy and html5lib.
#include "authoring/imagedialog.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/tagcommands.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Handed to Request as the configuration text, it makes the dialog edit an existing tag: OK then
// returns tdrEditTag, where a request with an empty configuration returns tdrInsert.
const QString Edit = QStringLiteral("DoingReplace=true;");
// Ends in a slash because the copying loops append bare file names to it.
const QString ImageFixtures = QStringLiteral(CORVEL_SOURCE_DIR "/commands/tests/fixtures/images/");

// The three text buffers of an answer as std::string, so that a failed comparison prints readable
// text. The expected rows of the first table use the same type and are compared field by field.
struct TAnswer {
    // The element to write, holding the attributes that have a value; alt is there in every row,
    // even when empty.
    std::string A;
    // The same element naming the attributes to take away, each with an empty value: with no width
    // and height filled in, they appear here as width="" height="".
    std::string B;
    // The link, filled just when editing: one line with the attributes to set, a CR LF, then one
    // with those to remove. It is empty when inserting, as the link is then wrapped around the
    // image in A.
    std::string C;
};

// Starts from a fresh TSetAppData for each call, so nothing carries over from one row to the next.
// Editing decides where the link goes, into A or into C; Xhtml decides whether elements close with
// " />".
TAnswer Build(const TImageState& S, bool Editing, bool Xhtml = false) {
    TSetAppData out;
    BuildImageAnswer(S, Editing, Xhtml, out);
    return {out.TextBuffA.toStdString(), out.TextBuffB.toStdString(), out.TextBuffC.toStdString()};
}

// A state with just the source and size set; the other members keep the defaults of TImageState.
// The size is text, not a number, so "12.5" and an empty value can both be expressed.
TImageState Picture(const char* Source, const char* Width = "", const char* Height = "") {
    TImageState s;
    s.Source = QString::fromUtf8(Source);
    s.Width = QString::fromUtf8(Width);
    s.Height = QString::fromUtf8(Height);
    return s;
}

// Each attribute the builder handles ends up in A when it has a value and in B when it is empty,
// so applying both to an existing tag sets the one group and clears the other. For "pic.png",
// "120", "80" with no style, A carries the size and B is just <img style="">.
TEST(ImageRules, BuildsTheImageItsLinkAndTheAttributesToRemove) {
    struct Case {
        const char* Title;
        TImageState State;
        bool Editing;
        bool Xhtml;
        TAnswer Expected;
    };
    TImageState noBorder = Picture("pic.png", "120", "80");
    noBorder.NoBorder = true;
    TImageState linked = Picture("a.png");
    linked.Url = QStringLiteral("http://x.org/?a=1&b=2");
    linked.Target = QStringLiteral("_blank");
    TImageState untargeted = Picture("a.png");
    untargeted.Url = QStringLiteral("page.html");
    TImageState bareScheme = Picture("a.png");
    bareScheme.Url = QStringLiteral("http://");
    TImageState quoted = Picture("my \"best\" & <b>.png", "12.5", "");
    quoted.Alt = QStringLiteral("say \"hi\" & <go> \u00e9");
    // The style text still says float: left while the Float member is empty. The member wins: that
    // declaration is dropped, and "border: none; color: red" remains in its order.
    TImageState styled = Picture("a.png");
    styled.StyleValue = QStringLiteral("border: none; float: left; color: red");
    styled.Float = QString();
    // FormImage turns the element into an input of type image. Url is filled on purpose, to show
    // that it has no effect in this mode.
    TImageState button = Picture("go.png");
    button.FormImage = true;
    button.Name = QStringLiteral("go");
    button.Url = QStringLiteral("ignored.html");
    // Copied after the button is complete, so the two rows differ in state only by the id: without
    // it B asks for id="" to be removed, with it the id moves into A.
    TImageState buttonWithId = button;
    buttonWithId.ID = QStringLiteral("g1");
    // StyleValue stays empty here, so the style attribute is made from the two members alone,
    // float first. As it has a value, B no longer lists style.
    TImageState css = Picture("a.png");
    css.Float = QStringLiteral("right");
    css.VerticalAlign = QStringLiteral("middle");
    const Case cases[] = {
        {"a picture beside the page, nothing else filled",
         Picture("pic.png", "120", "80"),
         false,
         false,
         {R"(<img src="pic.png" width="120" height="80" alt="">)", R"(<img style="">)", ""}},
        {"no border: a style declaration, and the old attribute removed",
         noBorder,
         false,
         false,
         {R"(<img src="pic.png" width="120" height="80" style="border: 0" alt="">)",
          R"(<img border="">)", ""}},
        {"XHTML closes the element",
         Picture("pic.png", "120", "80"),
         false,
         true,
         {R"(<img src="pic.png" width="120" height="80" alt="" />)", R"(<img style="" />)", ""}},
        {"inserting with a link wraps the image",
         linked,
         false,
         false,
         {R"(<a href="http://x.org/?a=1&amp;b=2" target="_blank"><img src="a.png" alt=""></a>)",
          R"(<img width="" height="" style="">)", ""}},
        {"editing gives the link apart, its target kept",
         linked,
         true,
         false,
         {R"(<img src="a.png" alt="">)", R"(<img width="" height="" style="">)",
          "<a href=\"http://x.org/?a=1&amp;b=2\" target=\"_blank\">\r\n<a >"}},
        {"editing a link without a target removes the target",
         untargeted,
         true,
         false,
         {R"(<img src="a.png" alt="">)", R"(<img width="" height="" style="">)",
          "<a href=\"page.html\">\r\n<a target=\"\">"}},
        {"the scheme alone is no link",
         bareScheme,
         true,
         false,
         {R"(<img src="a.png" alt="">)", R"(<img width="" height="" style="">)", ""}},
        {"values with quotes, ampersands, brackets and a decimal width",
         quoted,
         false,
         false,
         {"<img src=\"my &quot;best&quot; &amp; &lt;b&gt;.png\" width=\"12.5\" "
          "alt=\"say &quot;hi&quot; &amp; &lt;go&gt; \u00e9\">",
          R"(<img height="" style="">)", ""}},
        {"a cleared float leaves the style's other declarations",
         styled,
         true,
         false,
         {R"(<img src="a.png" style="border: none; color: red" alt="">)",
          R"(<img width="" height="">)", ""}},
        {"float and vertical-align into the style",
         css,
         false,
         false,
         {R"(<img src="a.png" style="float: right; vertical-align: middle" alt="">)",
          R"(<img width="" height="">)", ""}},
        {"a form's image button: name and type always, no link",
         button,
         false,
         true,
         {R"(<input name="go" type="image" src="go.png" alt="" />)",
          R"(<input id="" width="" height="" style="" />)", ""}},
        {"the button's id when given",
         buttonWithId,
         true,
         false,
         {R"(<input id="g1" name="go" type="image" src="go.png" alt="">)",
          R"(<input width="" height="" style="">)", ""}},
    };
    for (const Case& c : cases) {
        // Puts the row's title into each failure message, since the expectations share the same
        // source lines for the whole table.
        SCOPED_TRACE(c.Title);
        const TAnswer got = Build(c.State, c.Editing, c.Xhtml);
        EXPECT_EQ(got.A, c.Expected.A);
        EXPECT_EQ(got.B, c.Expected.B);
        EXPECT_EQ(got.C, c.Expected.C);
    }
}

TEST(ImageRules, ReadsTheEditedTag) {
    struct Case {
        const char* Title;
        const char* List;
        const char* Expected; // source|width|height|alt|url|target|float|valign|noborder|style
    };
    const Case cases[] = {
        {"size before the source, names in capitals",
         "WIDTH=50\r\nHeight=60px\r\nSRC=pic.png\r\nalt=\r\n", "pic.png|50|60||http://||||0|"},
        {"a decimal width keeps its point", "src=a.png\r\nwidth=12.5%\r\n",
         "a.png|12.5|||http://||||0|"},
        {"an enclosing link, its target matched to the list",
         "src=a.png\r\nahref=x.html\r\natarget=_TOP\r\n", "a.png||||x.html|_top|||0|"},
        {"a target not in the list kept as written",
         "src=a.png\r\nahref=x.html\r\natarget=Main\r\n", "a.png||||x.html|Main|||0|"},
        {"the style's border none, float and vertical-align",
         "src=a.png\r\nstyle=border: none; float: left; vertical-align: top\r\n",
         "a.png||||http://||left|top|1|border: none; float: left; vertical-align: top"},
        {"the old border attribute 0", "src=a.png\r\nborder=0\r\n", "a.png||||http://||||1|"},
        {"a border of 1 is not ticked", "src=a.png\r\nborder=1\r\nstyle=border: 1px solid\r\n",
         "a.png||||http://||||0|border: 1px solid"},
        {"character references read as the page shows them",
         "src=a&amp;b.png\r\nalt=Tom &amp; &quot;Jerry&quot;\r\n",
         "a&b.png|||Tom & \"Jerry\"|http://||||0|"},
        {"the last line without its line break is not read", "src=a.png\r\nalt=x",
         "a.png||||http://||||0|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // A new state for each row, so a value missing from the list shows the default and not
        // what the previous row left.
        TImageState s;
        ReadImageAttributes(s, QString::fromUtf8(c.List));
        const QString got = QStringList{s.Source,
                                        s.Width,
                                        s.Height,
                                        s.Alt,
                                        s.Url,
                                        s.Target,
                                        s.Float,
                                        s.VerticalAlign,
                                        s.NoBorder ? QStringLiteral("1") : QStringLiteral("0"),
                                        s.StyleValue}
                                .join(u'|');
        EXPECT_EQ(got.toStdString(), c.Expected);
    }
}

// Sources are resolved against the folder of the page path. The page itself is never created here;
// only its path matters. Three outcomes are told apart: a size read from the picture, a size
// cleared, and a size left alone.
TEST(ImageRules, SizeComesFromThePictureBesideThePage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("img")));
    for (const QString& name : QDir(ImageFixtures).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(ImageFixtures + name, dir.filePath(QStringLiteral("img/") + name)));
    // A file that exists but yields no size. The row for it expects the old values to stay, unlike
    // the missing file, which clears them.
    ASSERT_TRUE(WriteUtf8(dir.filePath(QStringLiteral("img/v.svg")), QStringLiteral("<svg/>")));
    const QString page = dir.filePath(QStringLiteral("page.html"));
    struct Case {
        const char* Source;
        // When set, the current size is kept: img/pic.png is 7 by 5, yet the row with true expects
        // 1x2.
        bool Fix;
        const char* Expected; // width x height, starting from 1 x 2
    };
    const Case cases[] = {
        {"img/pic.png", false, "7x5"},        {"img/pic.gif", false, "9x4"},
        {"img/pic.jpg", false, "11x3"},       {"img/pic.bmp", false, "6x8"},
        {"img/lossy.webp", false, "300x200"}, {"img/lossless.webp", false, "13x2"},
        {"img/v.svg", false, "1x2"},          {"img/missing.png", false, "x"},
        {"img/pic.png", true, "1x2"},         {"", false, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        // Starting from 1 by 2, which no picture in the table has, lets the result show whether
        // the size was left alone ("1x2"), cleared ("x") or read from the file.
        TImageState s = Picture(c.Source, "1", "2");
        s.Fix = c.Fix;
        ApplyImageSource(s, page);
        EXPECT_EQ((s.Width + u'x' + s.Height).toStdString(), c.Expected);
    }
}

// ---- the dialog

// The sandboxed main window with a page beside the pictures.
class ImageDialog : public AuthoringTest {
protected:
    // The base set-up goes first, as the rest builds on its Box, Actions and Window. The pictures
    // go to docs/img because Request and the commands use a page in docs, which makes
    // "img/pic.png" a valid relative source. Lower-case tags are set explicitly, since the
    // expected markup is compared letter for letter.
    void SetUp() override {
        AuthoringTest::SetUp();
        QDir().mkpath(Box.Path(QStringLiteral("docs/img")));
        for (const QString& name : QDir(ImageFixtures).entryList(QDir::Files))
            QFile::copy(ImageFixtures + name, Box.Path(QStringLiteral("docs/img/") + name));
        AppSettings.UpperCaseTags = false;
        ConnectTagCommands(*Actions, *Window);
    }
    // Both arguments empty ask for a new image; Edit as Config together with a list of attribute
    // lines asks for a change to an existing tag. The document path is the base for relative
    // sources and for the path that browsing writes.
    TGetAppData Request(const QString& Config = QString(), const QString& List = QString()) {
        TGetAppData d;
        d.DocFileName = Box.Path(QStringLiteral("docs/page.html"));
        d.ConfigString = Config;
        d.sData = List;
        return d;
    }
    // Searches the whole tree below Window, hidden tab pages included. Both the object name and
    // the class must match, so a control of another class counts as not found. The expectation
    // names the missing control but does not stop the run, and the null pointer is still returned
    // to the caller.
    template <class T> static T* Find(QWidget* Window, const char* Name) {
        T* w = Window->findChild<T*>(QLatin1String(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // Text typed into the field Name over what it holds, one key per character (characters
    // beyond ASCII as the key events an input method sends).
    static void Type(QWidget* Window, const char* Name, const QString& Text) {
        auto* w = Find<QWidget>(Window, Name);
        w->setFocus();
        // Only a line edit is emptied first. An empty Text therefore clears the field, which is
        // how the enclosing link is taken away further down; in other widgets the keys are added
        // to what is there.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->selectAll();
            QTest::keyClick(w, Qt::Key_Backspace);
        }
        for (QChar c : Text) {
            if (c.unicode() < 128) {
                QTest::keyClick(w, c.toLatin1());
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
    // The dialog as the active window, as it is on a desktop: the focus is then where it puts it.
    static void Activate(QWidget* Window) {
        Window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
    }
    // Presses the button with a real click, so the dialog's own handling of OK runs and
    // ShowImageDialog returns by its normal path.
    static void Ok(QWidget* Window) {
        QTest::mouseClick(Find<QPushButton>(Window, "OKButt"), Qt::LeftButton);
    }
};

// The dialog call blocks until the dialog closes, so the lambda does the user's part while it is
// open. Sizes seen along the way are collected in shown and compared in one go afterwards.
TEST_F(ImageDialog, TypedAndBrowsedSourcesFillTheSizeAndKeysAreFiltered) {
    // The answer for the file prompt has to be queued before the browse button is clicked, because
    // the prompt takes it from this list.
    OpenAnswers << Box.Path(QStringLiteral("docs/img/pic.gif"));
    TSetAppData result;
    QString shown;
    TModalAnswers answers({[&](QWidget* W) {
        Activate(W);
        EXPECT_EQ(W->windowTitle(), QStringLiteral("Image"));
        // Picture mode: the form page hidden, the link shown, the source focused.
        auto* pages = Find<QTabWidget>(W, "PageControl");
        EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Find<QWidget>(W, "FormTab"))));
        EXPECT_TRUE(Find<QGroupBox>(W, "LinkBox")->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(W, "edSource"));
        Type(W, "edSource", QStringLiteral("img/pic.png"));
        auto* width = Find<TTagNumberEdit>(W, "edWidth");
        auto* height = Find<TTagNumberEdit>(W, "edHeight");
        // Read straight after the last key, with the focus still in the source field: the size
        // follows the typing and needs no leaving of the field.
        shown = width->text() + u'x' + height->text();
        // Browse: the path relative to the page, the size of the picture chosen.
        QTest::mouseClick(Find<QAbstractButton>(W, "btnBrowse"), Qt::LeftButton);
        EXPECT_EQ(Find<QLineEdit>(W, "edSource")->text(), QStringLiteral("img/pic.gif"));
        shown += u' ' + width->text() + u'x' + height->text();
        // Letters dropped, one decimal point kept; up-down steps the whole part.
        width->setFocus();
        width->selectAll();
        // Of the keys 1 a 2 . 5 . x the letters and the second point are refused, leaving 12.5.
        // The selection made just before lets the first digit replace the 9 taken from the GIF.
        QTest::keyClicks(width, QStringLiteral("1a2.5.x"));
        shown += u' ' + width->text();
        // The height holds 4 from the GIF, so one step up gives 5; that is the height in the
        // expected tag.
        QTest::keyClick(height, Qt::Key_Up);
        shown += u' ' + height->text();
        // The e-mail button starts a mail link with the caret after it.
        QTest::mouseClick(Find<QAbstractButton>(W, "btnEmail"), Qt::LeftButton);
        // Typed into whatever has the focus, not into a named field: this proves that the button
        // moved the focus to the link and left the caret behind "mailto:".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("me@x.org"));
        Type(W, "edAlt", QStringLiteral("A \"quoted\" <pic>"));
        Ok(W);
    }});
    EXPECT_EQ(ShowImageDialog(Request(), result), tdrInsert);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(shown.toStdString(), "7x5 9x4 12.5 5");
    // Combines the steps above: the browsed GIF and not the typed PNG, the width and height as
    // changed by hand, the mail link wrapped around the image because this is an insertion, and
    // the alternative text with its special characters escaped.
    EXPECT_EQ(result.TextBuffA.toStdString(),
              "<a href=\"mailto:me@x.org\"><img src=\"img/pic.gif\" width=\"12.5\" height=\"5\" "
              "alt=\"A &quot;quoted&quot; &lt;pic&gt;\"></a>");
    // The folder of the chosen picture is handed back to the caller along with the markup.
    EXPECT_EQ(result.BrowseDir, Box.Path(QStringLiteral("docs/img")));
    EXPECT_TRUE(Asked.join(u'\n').contains(QLatin1String("PNG Images (*.png)|*.png")));
}

TEST_F(ImageDialog, EditingShowsTheTagsOwnSizeAndTheNoBorderChoiceIsRemembered) {
    // The tag's size wins over the file's, whichever came first.
    TSetAppData result;
    QString shown;
    {
        // The inner block ends this set of answers before the loop below installs its own.
        TModalAnswers edit({[&](QWidget* W) {
            shown = Find<TTagNumberEdit>(W, "edWidth")->text() + u'x' +
                    Find<TTagNumberEdit>(W, "edHeight")->text() + u' ' +
                    Find<QComboBox>(W, "cbxFloat")->currentText() + u' ' +
                    Find<QComboBox>(W, "cbxTarget")->currentText() + u' ' +
                    (Find<QCheckBox>(W, "cbNoBorder")->isChecked() ? u'1' : u'0');
            Find<QComboBox>(W, "cbxFloat")->setEditText(QString());
            ClickIndicator(Find<QCheckBox>(W, "cbNoBorder"));
            Ok(W);
        }});
        // The size lines stand before src on purpose: the picture is 7 by 5, and reading the
        // source last must not overwrite 50 by 60. The target is written _TOP and shown as _top,
        // the spelling in the list.
        EXPECT_EQ(ShowImageDialog(Request(Edit, QStringLiteral("width=50\r\nheight=60\r\nsrc=img/"
                                                               "pic.png\r\nstyle=border: none; "
                                                               "float: left\r\natarget=_TOP\r\n")),
                                  result),
                  tdrEditTag);
    }
    EXPECT_EQ(shown.toStdString(), "50x60 left _top 1");
    EXPECT_EQ(result.TextBuffA.toStdString(),
              R"(<img src="img/pic.png" width="50" height="60" style="border: none;" alt="">)");

    // The box was left unticked at OK: the next new image starts unticked; ticked, ticked.
    for (bool tick : {false, true}) {
        SCOPED_TRACE(tick);
        // Set to the opposite of the expected value, so the check fails if the dialog never opens
        // and the lambda never runs.
        bool started = !tick;
        TModalAnswers insert({[&](QWidget* W) {
            auto* box = Find<QCheckBox>(W, "cbNoBorder");
            started = box->isChecked();
            if (!tick)
                ClickIndicator(box);
            Ok(W);
        }});
        EXPECT_EQ(ShowImageDialog(Request(), result), tdrInsert);
        EXPECT_EQ(started, tick);
    }
}

// Writes false in normal mode and true in portable mode, then opens each store directly. With
// different values in the two, a write that went to the wrong place would show.
TEST_F(ImageDialog, APortableInstallationKeepsTheNoBorderChoiceInItsOwnFile) {
    for (bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        PortableMode = portable;
        WriteImageNoBorder(portable);
        // Starts as the opposite of what was written, so only a real read can make the comparison
        // hold.
        bool noBorder = !portable;
        EXPECT_TRUE(ReadImageNoBorder(noBorder));
        EXPECT_EQ(noBorder, portable);
    }
    // PortableMode outlives this test, so it is put back before the stores are looked at and
    // before other tests run.
    PortableMode = false;
    // Each store holds its own choice.
    for (bool file : {false, true}) {
        TRegistryAPI store(file);
        ASSERT_TRUE(store.OpenKey(ImageSettingsKey(), false)) << file;
        // The constructor flag picks the store: true opens the portable file, which was given
        // true, and false the other one, which was given false. The value called Border is true
        // when no border is wanted.
        EXPECT_EQ(store.ReadBool(QStringLiteral("Border")), file);
    }
}

// The two lambdas answer the two dialogs in the order in which they open: the first is confirmed,
// the second asks for help and is then cancelled.
TEST_F(ImageDialog, FormImageModeAndCancel) {
    TSetAppData result;
    TModalAnswers answers({[&](QWidget* W) {
                               Activate(W);
                               auto* pages = Find<QTabWidget>(W, "PageControl");
                               EXPECT_EQ(pages->currentWidget(), Find<QWidget>(W, "FormTab"));
                               EXPECT_FALSE(Find<QGroupBox>(W, "LinkBox")->isVisibleTo(W));
                               EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(W, "edName"));
                               // No field is named here, so the text reaches edName only if the
                               // dialog put the focus there on opening.
                               QTest::keyClicks(QApplication::focusWidget(),
                                                QStringLiteral("send"));
                               pages->setCurrentWidget(Find<QWidget>(W, "GeneralTab"));
                               Type(W, "edSource", QStringLiteral("img/pic.jpg"));
                               Ok(W);
                           },
                           [&](QWidget* W) {
                               Type(W, "edSource", QStringLiteral("img/pic.jpg"));
                               // Help opens the element's reference page; the dialog stays.
                               QTest::mouseClick(Find<QPushButton>(W, "btnHelp"), Qt::LeftButton);
                               EXPECT_TRUE(W->isVisible());
                               // Escape comes after a source was typed, so the cancelled dialog
                               // has something to discard.
                               QTest::keyClick(W, Qt::Key_Escape);
                           }});
    QStringList opened;
    // Takes the place of opening a browser. Just the fragment of the address is recorded, as it
    // names the element whose description is shown; returning true reports the address as opened.
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url.fragment();
        return true;
    });
    EXPECT_EQ(ShowFormImageDialog(Request(), result), tdrInsert);
    EXPECT_EQ(result.TextBuffA.toStdString(),
              R"(<input name="send" type="image" src="img/pic.jpg" width="11" height="3" alt="">)");
    // Old text in the result proves that cancelling empties the buffers and does not merely leave
    // them untouched.
    result.TextBuffA = QStringLiteral("stale");
    EXPECT_EQ(ShowFormImageDialog(Request(Edit), result), tdrCancel);
    EXPECT_TRUE(result.TextBuffA.isEmpty() && result.TextBuffB.isEmpty() &&
                result.TextBuffC.isEmpty() && result.BrowseDir.isEmpty());
    EXPECT_TRUE(answers.Done());
    // The opener holds a reference to the local list opened, so it must be removed before this
    // function returns; a later call would otherwise write to a destroyed object.
    SetDesktopUrlOpener(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("the-img-element")});
}

// ---- the commands

class ImageCommands : public ImageDialog {
protected:
};

// Every row opens a page with the caret at the bar, runs a command while the lambda fills in the
// dialog, looks for the expected markup, and then undoes once. The text must then equal the
// starting page, so setting attributes and changing the link have to form a single undo step.
TEST_F(ImageCommands, InsertEditLinkAndUnlinkEachUndoneInOneStep) {
    struct Case {
        const char* Title;
        const char* Command;
        std::string Before;
        std::function<void(QWidget*)> Answer;
        // Searched for within the resulting text, so it may be a fragment or, as in the first row,
        // the whole page.
        const char* After;
    };
    // Makes the dialog answer for rows that differ only in the picture. The pointer is captured by
    // value and refers to a string literal, so it stays valid when the answer runs later.
    const auto source = [](const char* Source) {
        return [Source](QWidget* W) {
            Type(W, "edSource", QString::fromUtf8(Source));
            Ok(W);
        };
    };
    const char* page = "<!DOCTYPE html>\n<html><head><title>t</title></head>\n<body>\n%1\n"
                       "</body></html>";
    // Puts a body into the page at %1. The caret bar passes through unchanged and is interpreted
    // by OpenMarked.
    const auto in = [page](const char* Body) {
        return QString::fromUtf8(page).arg(QString::fromUtf8(Body)).toStdString();
    };
    // These are named strings because the first row keeps insertedPng.c_str(), a pointer that is
    // valid only while the string lives; a temporary would be gone before the loop reads it.
    const std::string insertPng = in("<p>|</p>"),
                      insertedPng = in(R"(<p><img src="img/pic.png" width="7" )"
                                       R"(height="5" alt=""></p>)");
    // The caret stands inside the img tag, which makes the same command edit that tag where it
    // would otherwise insert a new one. The id has no part in the change and must survive it.
    const std::string editing = in(R"(<p><img sr|c="img/pic.png" id="keep" alt="x"></p>)");
    const std::string linked = in(R"(<p><a href="old.html" target="_top"><img sr|c="img/pic.png" )"
                                  R"(alt="x"></a></p>)");
    const Case cases[] = {
        {"a PNG inserted with its size", "ActHTMLImage", insertPng, source("img/pic.png"),
         insertedPng.c_str()},
        {"a WebP's size", "ActHTMLImage", insertPng, source("img/lossy.webp"),
         R"(<img src="img/lossy.webp" width="300" height="200" alt="">)"},
        {"a BMP's size", "ActHTMLImage", insertPng, source("img/pic.bmp"),
         R"(<img src="img/pic.bmp" width="6" height="8" alt="">)"},
        {"a GIF's size", "ActHTMLImage", insertPng, source("img/pic.gif"),
         R"(<img src="img/pic.gif" width="9" height="4" alt="">)"},
        {"a JPEG's size", "ActHTMLImage", insertPng, source("img/pic.jpg"),
         R"(<img src="img/pic.jpg" width="11" height="3" alt="">)"},
        {"a lossless WebP's size", "ActHTMLImage", insertPng, source("img/lossless.webp"),
         R"(<img src="img/lossless.webp" width="13" height="2" alt="">)"},
        {"editing sets the attributes and keeps the others", "ActHTMLImage", editing,
         [](QWidget* W) {
             // Only the alternative text changes. The source is not typed again, so the expected
             // tag gains no width or height, although the file would give 7 by 5.
             Type(W, "edAlt", QStringLiteral("new & \"quoted\""));
             Ok(W);
         },
         R"(<p><img src="img/pic.png" id="keep" alt="new &amp; &quot;quoted&quot;"></p>)"},
        {"a link wrapped around an edited image", "ActHTMLImage", editing,
         [](QWidget* W) {
             Type(W, "edUrl", QStringLiteral("big.html"));
             Ok(W);
         },
         R"(<p><a href="big.html"><img src="img/pic.png" id="keep" alt="x"></a></p>)"},
        {"the enclosing link changed, its target taken away", "ActHTMLImage", linked,
         [](QWidget* W) {
             EXPECT_EQ(Find<QLineEdit>(W, "edUrl")->text(), QStringLiteral("old.html"));
             Type(W, "edUrl", QStringLiteral("new.html"));
             // Emptying the target must remove the attribute from the existing link: target="_top"
             // is gone from the expected markup, while the link itself stays with its new address.
             Find<QComboBox>(W, "cbxTarget")->setEditText(QString());
             Ok(W);
         },
         R"(<p><a href="new.html"><img src="img/pic.png" alt="x"></a></p>)"},
        {"the enclosing link taken away", "ActHTMLImage", linked,
         [](QWidget* W) {
             // An empty address takes away the start and end tags of the link and keeps the image
             // between them.
             Type(W, "edUrl", QString());
             Ok(W);
         },
         R"(<p><img src="img/pic.png" alt="x"></p>)"},
        {"a form's image button inserted", "ActHTMLFmImage", insertPng,
         [](QWidget* W) {
             Type(W, "edName", QStringLiteral("go"));
             // The name is on the form page, which is shown first in this mode; the second page
             // holds the source.
             Find<QTabWidget>(W, "PageControl")->setCurrentIndex(1);
             Type(W, "edSource", QStringLiteral("img/pic.gif"));
             Ok(W);
         },
         R"(<input name="go" type="image" src="img/pic.gif" width="9" height="4" alt="">)"},
        {"a form's image button edited", "ActHTMLFmImage",
         in(R"(<input type="image" na|me="go" src="img/pic.gif">)"),
         [](QWidget* W) {
             EXPECT_EQ(Find<QLineEdit>(W, "edName")->text(), QStringLiteral("go"));
             Type(W, "edID", QStringLiteral("b1"));
             Ok(W);
         },
         // Only the id typed: no empty alt the button did not have.
         R"(<input type="image" name="go" src="img/pic.gif" id="b1">)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TChildForm* f = OpenMarked(QStringLiteral("page.html"), QString::fromStdString(c.Before));
        // The page without its caret bar, which is what the editor should hold before the command
        // and again after undoing it.
        const QString before = Plain(QString::fromStdString(c.Before));
        {
            TModalAnswers answers({c.Answer});
            Run(c.Command);
            EXPECT_TRUE(answers.Done());
        }
        EXPECT_TRUE(TextOf(f).contains(QString::fromUtf8(c.After))) << TextOf(f).toStdString();
        // Called once on purpose: if the command had recorded several steps, part of the change
        // would remain and the comparison below would fail.
        f->Editor()->Undo();
        EXPECT_EQ(TextOf(f).toStdString(), before.toStdString());
        // Closes the form so that the next row can open page.html afresh with its own text.
        CloseAll();
    }
}

// Writes an image and its link through the dialog into an HTML and an XHTML page, then has two
// independent parsers read the saved files. The values they report must be the typed ones, which
// shows that escaping on the way out and decoding on the way in cancel out.
TEST_F(ImageCommands, WrittenImagesParseBackAsTyped) {
    QString tidy, python;
    // Both external tools are needed. Without them the test is skipped with the reason, not
    // failed.
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString html5 = OraclePage(false, QStringLiteral("<p>|</p>"));
    const QString xhtml = OraclePage(true, QStringLiteral("<p>|</p>"));
    const QString alt = QStringLiteral("say \"hi\" & <go> \u00e9t\u00e9");
    const QString url = QStringLiteral("x.php?a=1&b=2");
    int n = 0;
    for (const QString& marked : {html5, xhtml}) {
        SCOPED_TRACE(n);
        TChildForm* f = OpenMarked(QStringLiteral("page.html"), marked);
        const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
        // Raised after the file names are made, so from here on n is 1 for the HTML page and 2 for
        // the XHTML page.
        ++n;
        ASSERT_TRUE(WriteUtf8(before, TextOf(f)));
        TModalAnswers answers({[&](QWidget* W) {
            Type(W, "edSource", QStringLiteral("img/pic.png"));
            Type(W, "edAlt", alt);
            Type(W, "edUrl", url);
            Ok(W);
        }});
        Run("ActHTMLImage");
        EXPECT_TRUE(answers.Done());
        ASSERT_TRUE(WriteUtf8(after, TextOf(f)));
        // The XHTML page, where n is 2, must contain an element closed with " />", and the HTML
        // page must contain none.
        EXPECT_EQ(TextOf(f).contains(QLatin1String(" />")), n == 2);
        // The page may draw messages from tidy even before the change. Only those that appear
        // after the insertion and not before count as failures.
        const QSet<QString> old = TidyMessages(tidy, before);
        for (const QString& message : TidyMessages(tidy, after))
            EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
        // Each attribute is reported as a name=value line, and "--" ends an element, so a second
        // img would also break the equality. The size was never typed: 7 and 5 come from the
        // picture file. The alternative text is compared unescaped.
        EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("img")).toStdString(),
                  (QStringLiteral("src=img/pic.png\nwidth=7\nheight=5\nalt=") + alt +
                   QStringLiteral("\n--\n"))
                      .toStdString());
        // The address was typed with a plain ampersand and must come back as one, though it is
        // written as &amp; in the page.
        EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("a")).toStdString(),
                  (QStringLiteral("href=") + url + QStringLiteral("\n--\n")).toStdString());
        CloseAll();
    }
}

} // namespace
