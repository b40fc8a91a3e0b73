// The line, inline frame, frame, frameset, base and meta dialogs: their reading and building
// rules as tables, the forms driven with keys and clicks, what they write read back by tidy
// and html5lib, and their commands end to end in the sandboxed main window.
#include "authoring/elementdialogs.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/editcommands.h"
#include "commands/tagcommands.h"
#include "foundation/messagetexts.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Texts go to the checks as std::string so that they compare directly with the plain literals of
// the tables, and a failing check prints them readably. The conversion is to UTF-8, which is what
// keeps a literal such as "Zoë" comparable.
std::string S(const QString& Text) {
    return Text.toStdString();
}

// Colour names are read from the program's data folder: the source tree's.
void UseSourceData() {
    // absolutePath() gives the folder without a slash at its end, so one is added. The folder is
    // set for the whole process and is not put back, so a test that reads a colour by its name
    // calls this first and does not rely on an earlier test having done so.
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
}

// Whether Widget (or the field it hands its focus to) is the focus of its window.
bool Focused(QWidget* Form, QWidget* Widget) {
    // A composite field may pass its focus to an inner widget, and the window then reports that
    // inner one, so the proxy is compared where there is one. focusWidget() also answers for a
    // window that is not the active one, which hasFocus() would not.
    QWidget* target = Widget->focusProxy() ? Widget->focusProxy() : Widget;
    return Form->focusWidget() == target;
}

// The request a dialog entry or a Build function gets. Edit adds DoingReplace=true to the
// configuration string, the mark that an existing tag is being changed; Xhtml asks for the " />"
// ending. Attributes is the tag's attribute list, one name=value per line, each line ended by CR
// LF. The rule tests read that list into the state themselves and pass only the two flags.
TGetAppData Request(bool Edit, bool Xhtml = false, const QString& Attributes = QString()) {
    TGetAppData d;
    d.DocIsXHTML = Xhtml;
    d.ConfigString = QStringLiteral("HTMLSpec=/x/HTML 5.ini;") +
                     (Edit ? QStringLiteral("DoingReplace=true;") : QString());
    d.sData = Attributes;
    return d;
}

// ---- Horizontal line

TEST(LineRules, ReadsTheStyleAndBuildsBothTexts) {
    // Needed for the row with "background-color: red": the name has to be found in the colour data
    // before it can be written back as #FF0000.
    UseSourceData();
    // One row is one pass through the dialog without its form: Attributes are read into a state,
    // Change does what the user would do, and the state is built into the texts. An empty
    // Attributes skips the reading and also makes the request an insertion; a null Change leaves
    // the state as it was read.
    struct Case {
        const char* Title;
        const char* Attributes; // empty: inserting
        std::function<void(TLineState&)> Change;
        bool Xhtml;
        const char* Set;
        const char* Remove;
    };
    // The style is edited, not rebuilt: declarations keep their place and new ones go to the end.
    // With "background-color: var(--rule); border: 0" and a width of 10, the background stays, the
    // border becomes none where it stands, and "width: 10%; height: 1px" follows. An untouched
    // style such as "width:12.5%;color:red" even keeps its missing blanks.
    const Case cases[] = {
        {"a new line of 50% with No shading ticked over an empty height", "",
         [](TLineState& s) {
             // Only the number is set, as the unit of a new line starts as %. ApplyNoShading then
             // does what ticking the box does: the empty height becomes 1, in its start unit px,
             // and the missing colour becomes black, which gives all four declarations of the
             // expected style.
             s.Width = QStringLiteral("50");
             s.NoShade = true;
             ApplyNoShading(s);
         },
         false, "<hr style=\"width: 50%; height: 1px; background-color: #000000; border: none\">",
         "<hr>"},
        {"nothing set: the style is asked to go", "", nullptr, true, "<hr />", "<hr style=\"\" />"},
        {"a height with a decimal point stays as written", "STYLE=height: 1.5px\r\n", nullptr,
         false, "<hr style=\"height: 1.5px\">", "<hr>"},
        {"a width of 12.5% stays 12.5%, the style as written", "style=width:12.5%;color:red\r\n",
         nullptr, false, "<hr style=\"width:12.5%;color:red\">", "<hr>"},
        {"a unitless 0 height made 1 by No shading gets the field's unit",
         "style=height: 0; border: none\r\n", nullptr, false,
         "<hr style=\"height: 1px; border: none; background-color: #000000\">", "<hr>"},
        {"a background the swatch cannot show stays, also with No shading",
         "style=background-color: var(--rule); border: 0\r\n",
         [](TLineState& s) { s.Width = QStringLiteral("10"); }, false,
         "<hr style=\"background-color: var(--rule); border: none; width: 10%; height: 1px\">",
         "<hr>"},
        {"until the swatch is given a colour", "style=background-color: transparent\r\n",
         [](TLineState& s) { s.Color = 0xFF; }, false, "<hr style=\"background-color: #FF0000\">",
         "<hr>"},
        {"a named background is shown and written as hex",
         "class=x\r\nstyle=background-color: red\r\n", nullptr, false,
         "<hr style=\"background-color: #FF0000\">", "<hr>"},
        {"an rgb() background too", "style=background-color: rgb(0, 128, 255)\r\n", nullptr, false,
         "<hr style=\"background-color: #0080FF\">", "<hr>"},
        {"a border of 0px ticks No shading: height 1 and black", "style=border: 0px\r\n", nullptr,
         false, "<hr style=\"border: none; height: 1px; background-color: #000000\">", "<hr>"},
        {"No shading keeps a colour and a height already there",
         "style=height: 3px; background-color: #00ff00; border: none\r\n", nullptr, false,
         "<hr style=\"height: 3px; background-color: #00FF00; border: none\">", "<hr>"},
        {"unticking No shading leaves the user's border alone",
         "style=border: none; height: 2px\r\n", [](TLineState& s) { s.NoShade = false; }, false,
         "<hr style=\"border: none; height: 2px; background-color: #000000\">", "<hr>"},
        {"emptied fields and a reset colour take their declarations out",
         "style=width: 10%; height: 4px; background-color: blue; margin: 0\r\n",
         [](TLineState& s) {
             // The three cleared values take out width, height and background-color, and "margin:
             // 0", which has no field in the dialog, is what remains. ColorNone is the value for
             // no colour; 0 would be black and would be written.
             s.Width.clear();
             s.Height.clear();
             s.Color = ColorNone;
         },
         false, "<hr style=\"margin: 0\">", "<hr>"},
        {"a quote typed in a unit is written as an entity", "",
         [](TLineState& s) {
             // The unit is free text and lands inside a quoted attribute, so a quote in it has to
             // come out as &quot; or it would end the style early.
             s.Width = QStringLiteral("5");
             s.WidthUnit = QStringLiteral("em\"");
         },
         false, "<hr style=\"width: 5em&quot;\">", "<hr>"},
    };
    // A fresh state for each row keeps the fields of one row out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString list = QString::fromUtf8(c.Attributes);
        TLineState state;
        if (!list.isEmpty())
            ReadLineAttributes(state, list);
        if (c.Change)
            c.Change(state);
        const TSetAppData answer = BuildLineAnswer(state, Request(!list.isEmpty(), c.Xhtml));
        // The first text is the tag with the attributes to set, the second the tag with the
        // attributes to take away, named there with an empty value. So with a style to write the
        // second is a bare <hr>, and with none it is <hr style="">. The third text is not used by
        // this dialog.
        EXPECT_EQ(S(answer.TextBuffA), c.Set);
        EXPECT_EQ(S(answer.TextBuffB), c.Remove);
        EXPECT_TRUE(answer.TextBuffC.isEmpty());
    }
}

// The reading on its own, field by field: a number and its unit are split, so 33.3% gives "33.3"
// and "%", and 0.5em gives "0.5" and "em".
TEST(LineRules, ReadingFillsTheFields) {
    TLineState s;
    ReadLineAttributes(s, QStringLiteral("style=width: 33.3%; height: 0.5em; border: 0\r\n"));
    EXPECT_EQ(S(s.Width), "33.3");
    EXPECT_EQ(S(s.WidthUnit), "%");
    EXPECT_EQ(S(s.Height), "0.5");
    EXPECT_EQ(S(s.HeightUnit), "em");
    // "border: 0" reads as No shading. The height of 0.5 is already there and stays, but no
    // background is given, so the colour becomes 0, which is black and not the same as ColorNone.
    EXPECT_TRUE(s.NoShade);
    EXPECT_EQ(s.Color, 0);
    // An unticked style leaves the start units and no colour.
    TLineState plain;
    ReadLineAttributes(plain, QStringLiteral("id=a\r\n"));
    EXPECT_EQ(S(plain.WidthUnit), "%");
    EXPECT_EQ(S(plain.HeightUnit), "px");
    EXPECT_EQ(plain.Color, ColorNone);
    EXPECT_FALSE(plain.NoShade);
}

// ---- Inline frame

TEST(IframeRules, InsertWrapsEditSetsAndRemoves) {
    // The two texts mean different things in the two modes. Inserting, they are the opening and
    // the closing tag that go round the selection. Editing, they are the tag with the attributes
    // to set and the tag with those to remove.
    struct Case {
        const char* Title;
        const char* Attributes; // empty: inserting
        std::function<void(TIframeState&)> Change;
        const char* Set;
        const char* Remove;
    };
    // In the editing rows every attribute the dialog has a field for ends up in one of the two
    // texts. NAME is matched whatever its letter case, "100px" is read as 100, and a seamless
    // without a value counts as ticked. The value of scrolling is compared exactly, though: YES
    // reads as the default, so scrolling moves to the removal text.
    const Case cases[] = {
        {"a new frame wraps the selection", "",
         [](TIframeState& s) {
             // The name holds a quote, an ampersand and angle brackets, and the address an
             // ampersand, so that each character with an entity is seen to be written as one. The
             // width has no unit here, as it is an attribute and not a style declaration.
             s.Name = QStringLiteral("say \"hi\" & <go>");
             s.Source = QStringLiteral("page.php?a=1&b=2");
             s.Width = QStringLiteral("300");
             s.Scrolling = QStringLiteral("no");
             s.VAlign = QStringLiteral("top");
         },
         "<iframe name=\"say &quot;hi&quot; &amp; &lt;go&gt;\" src=\"page.php?a=1&amp;b=2\" "
         "width=\"300\" scrolling=\"no\" style=\"vertical-align: top\">",
         "</iframe>"},
        {"editing reads every field and gives it back",
         "NAME=f\r\nsrc=a.html\r\nwidth=100px\r\nheight=50.5\r\nseamless=\r\nscrolling=auto\r\n"
         "style=border: 0; vertical-align: middle\r\n",
         nullptr,
         "<iframe name=\"f\" src=\"a.html\" width=\"100\" height=\"50.5\" scrolling=\"auto\" "
         "seamless style=\"border: 0; vertical-align: middle\">",
         "<iframe>"},
        {"a scrolling value of another letter case reads as the default and is removed",
         "src=a.html\r\nscrolling=YES\r\n", nullptr, "<iframe src=\"a.html\">",
         "<iframe name=\"\" width=\"\" height=\"\" scrolling=\"\" seamless=\"\" style=\"\">"},
        {"cleared fields are removed, the rest of the style kept",
         "name=f\r\nsrc=a.html\r\nseamless=seamless\r\nstyle=vertical-align: top; color: red\r\n",
         [](TIframeState& s) {
             // Clearing the alignment takes only vertical-align out of the style. As "color: red"
             // is left, the style is set again in the first text and is missing from the second;
             // had nothing been left, it would be named there as style="".
             s.Name.clear();
             s.Seamless = false;
             s.VAlign.clear();
         },
         "<iframe src=\"a.html\" style=\"color: red\">",
         "<iframe name=\"\" width=\"\" height=\"\" scrolling=\"\" seamless=\"\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString list = QString::fromUtf8(c.Attributes);
        TIframeState state;
        if (!list.isEmpty())
            ReadIframeAttributes(state, list);
        if (c.Change)
            c.Change(state);
        // The request has to agree with the way the state was filled: a row with attributes is
        // built as an edit, one without as an insertion.
        const TSetAppData answer = BuildIframeAnswer(state, Request(!list.isEmpty()));
        EXPECT_EQ(S(answer.TextBuffA), c.Set);
        EXPECT_EQ(S(answer.TextBuffB), c.Remove);
    }
}

// ---- The dialogs that only insert

TEST(SingleElementRules, AnswerTheirTag) {
    // Build makes the whole answer from a request, so dialogs with different states share one
    // table. B is filled only by the frameset, the one element here that is written round a
    // selection.
    struct Case {
        const char* Title;
        std::function<TSetAppData(const TGetAppData&)> Build;
        bool Xhtml;
        const char* A;
        const char* B;
    };
    // The state is made inside the inner function, so each call starts from the dialog's defaults.
    // That matters because every row is built twice, and a state kept between the calls would
    // carry the first one's changes into the second.
    const auto frame = [](std::function<void(TFrameState&)> Change) {
        return [Change](const TGetAppData& D) {
            TFrameState s;
            Change(s);
            return BuildFrameAnswer(s, D);
        };
    };
    // As with the frames: Change works on a new frameset state at each call, whose defaults are
    // columns, pixels and no borders.
    const auto frameset = [](std::function<void(TFramesetState&)> Change) {
        return [Change](const TGetAppData& D) {
            TFramesetState s;
            Change(s);
            return BuildFramesetAnswer(s, D);
        };
    };
    // The mode picks the attribute that carries the variable's name: 0 writes name="...", 1 writes
    // http-equiv="...".
    const auto meta = [](int Mode, const char* Name, const char* Content) {
        return [=](const TGetAppData& D) {
            return BuildMetaAnswer({Mode, QString::fromUtf8(Name), QString::fromUtf8(Content)}, D);
        };
    };
    const auto refresh = [](const char* Seconds, const char* Url) {
        return [=](const TGetAppData& D) {
            return BuildMetaRefreshAnswer({QString::fromUtf8(Seconds), QString::fromUtf8(Url)}, D);
        };
    };
    // The base answer comes back through its last argument, with a result telling whether there
    // was anything to write. The rows give an address or a target or both, so that result has to
    // be true here.
    const auto base = [](const char* Url, const char* Target) {
        return [=](const TGetAppData& D) {
            TSetAppData a;
            EXPECT_TRUE(BuildBaseAnswer({QString::fromUtf8(Url), QString::fromUtf8(Target)}, D, a));
            return a;
        };
    };
    // Fields at their defaults are not written: a new frame state already has margins, yet the
    // first row shows name and src alone. A frame is fixed unless made resizable, so the rows that
    // leave Resizable alone or do not set it get noresize="noresize".
    const Case cases[] = {
        {"a frame with default margins, resizable: name and source only", frame([](auto& s) {
             s.Name = QStringLiteral("main");
             s.Source = QStringLiteral("a.html");
             s.Resizable = true;
         }),
         false, "<frame name=\"main\" src=\"a.html\">", ""},
        {"the same in XHTML", frame([](auto& s) {
             s.Name = QStringLiteral("main");
             s.Source = QStringLiteral("a.html");
             s.Resizable = true;
         }),
         true, "<frame name=\"main\" src=\"a.html\" />", ""},
        {"a frame with its options", frame([](auto& s) {
             // A margin of 0 is a value and is written, while a cleared one is left out, so
             // marginwidth="0" appears without a marginheight.
             s.Source = QStringLiteral("x.html?a&b");
             s.MarginWidth = QStringLiteral("0");
             s.MarginHeight.clear();
             s.Scrolling = QStringLiteral("yes");
         }),
         false,
         "<frame src=\"x.html?a&amp;b\" marginwidth=\"0\" noresize=\"noresize\" "
         "scrolling=\"yes\">",
         ""},
        {"a frameset of 30% and 1*, no borders", frameset([](auto& s) {
             // Each size is its number followed by the sign of its unit: 30 in percent is "30%", 1
             // relative is "1*", joined as "30%,1*". Without borders both border="0" and
             // frameborder="0" are written.
             s.Frame1 = QStringLiteral("30");
             s.Unit1 = fuPercent;
             s.Frame2 = QStringLiteral("1");
             s.Unit2 = fuRelative;
         }),
         false, "<frameset cols=\"30%,1*\" border=\"0\" frameborder=\"0\">\r\n", "\r\n</frameset>"},
        {"rows in pixels with borders and spacing", frameset([](auto& s) {
             // Unit1 is left at pixels, which have no sign, so the sizes read "80,0*". With
             // borders on, the width of 3 is written as border="3" and frameborder goes away.
             s.Rows = true;
             s.Frame1 = QStringLiteral("80");
             s.Frame2 = QStringLiteral("0");
             s.Unit2 = fuRelative;
             s.Spacing = QStringLiteral("2");
             s.Borders = true;
             s.BorderWidth = QStringLiteral("3");
         }),
         true, "<frameset rows=\"80,0*\" framespacing=\"2\" border=\"3\">\r\n", "\r\n</frameset>"},
        {"a base with only a target", base("", "_top"), false, "<base target=\"_top\">", ""},
        {"a base with both", base("http://example.com/a b/?x=1&y=\"2\"", "_blank"), true,
         "<base href=\"http://example.com/a b/?x=1&amp;y=&quot;2&quot;\" target=\"_blank\" />", ""},
        {"a user variable", meta(0, "author", "Zoë <z@example.com> & co"), false,
         "<meta name=\"author\" content=\"Zoë &lt;z@example.com&gt; &amp; co\">", ""},
        {"a system variable refresh of 10", meta(1, "refresh", "10"), true,
         "<meta http-equiv=\"refresh\" content=\"10\" />", ""},
        {"a variable with nothing typed is still written", meta(0, "", ""), false,
         "<meta name=\"\" content=\"\">", ""},
        {"a refresh after 5 seconds to next.html", refresh("5", "next.html"), false,
         "<meta http-equiv=\"refresh\" content=\"5; url=next.html\">", ""},
        {"a refresh left at http:// has no URL part", refresh("5", "http://"), false,
         "<meta http-equiv=\"refresh\" content=\"5\">", ""},
        {"a refresh with an empty URL neither", refresh("0", ""), true,
         "<meta http-equiv=\"refresh\" content=\"0\" />", ""},
        {"a refresh to an address with a quote and an ampersand",
         refresh("3", "go.php?a=1&b=\"x\""), false,
         "<meta http-equiv=\"refresh\" content=\"3; url=go.php?a=1&amp;b=&quot;x&quot;\">", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // These dialogs never edit: a request to edit answers the same.
        for (bool edit : {false, true}) {
            // The request carries an attribute list, x=1, in both rounds, so a dialog that took
            // over the old tag's attributes would show them in its text.
            const TSetAppData answer = c.Build(Request(edit, c.Xhtml, QStringLiteral("x=1\r\n")));
            EXPECT_EQ(S(answer.TextBuffA), c.A);
            EXPECT_EQ(S(answer.TextBuffB), c.B);
        }
    }
}

// A refused answer also empties the text the caller passed in, so "old" must not survive the
// failed call. Either part is enough on its own: the second call has an address of "/" and no
// target.
TEST(SingleElementRules, ABaseNeedsAnAddressOrATarget) {
    TSetAppData answer;
    answer.TextBuffA = QStringLiteral("old");
    EXPECT_FALSE(BuildBaseAnswer({}, Request(false), answer));
    EXPECT_TRUE(answer.TextBuffA.isEmpty());
    EXPECT_TRUE(BuildBaseAnswer({QStringLiteral("/"), QString()}, Request(false), answer));
    EXPECT_EQ(S(answer.TextBuffA), "<base href=\"/\">");
}

// ---- The forms, driven as a person drives them

template <class T> T* Child(QWidget* Form, const char* Name) {
    // The widget is searched by its object name at any depth and must be of type T or derived from
    // it. If there is none, the name is reported and null is returned, so callers have to pass
    // names that the form really has.
    T* w = Form->findChild<T*>(QLatin1String(Name));
    EXPECT_TRUE(w) << Name;
    return w;
}

// Runs an entry with the modal windows answered by Steps; the code it gave.
int RunEntry(int (*Entry)(const TGetAppData&, TSetAppData&), const TGetAppData& Data,
             TSetAppData& Result, std::deque<TModalAnswers::TStep> Steps) {
    // The answers have to be in place before the entry is called, as the entry returns only when
    // its modal window has closed. Each step therefore has to bring its window to an end, or to
    // the next window. Done() afterwards shows that no step was left over, that is, that no
    // expected window failed to appear.
    TModalAnswers answers(std::move(Steps));
    const int code = Entry(Data, Result);
    EXPECT_TRUE(answers.Done());
    return code;
}

void ClickOk(QWidget* Form) {
    // A real mouse click on the button, not accept(): the dialog's own check before closing runs
    // as well, which the base dialog's test depends on.
    QTest::mouseClick(Child<QPushButton>(Form, "OKButt"), Qt::LeftButton);
}

// The number fields filter what is typed: the x of "5x0" is dropped and leaves 50, and the second
// point of "1.5." is dropped and leaves 1.5. The units are not touched, so the result shows the
// start units, % for the width and px for the height.
TEST(ElementForms, TheLineDialogTakesDigitsAndAPointAndTicksNoShading) {
    TSetAppData result;
    const int code = RunEntry(ShowLineDialog, Request(false), result, {[](QWidget* form) {
                                  EXPECT_EQ(S(form->windowTitle()), "Horizontal Line");
                                  auto* width = Child<TTagNumberEdit>(form, "edWidth");
                                  EXPECT_TRUE(Focused(form, width));
                                  QTest::keyClicks(width, "5x0");
                                  EXPECT_EQ(S(width->text()), "50");
                                  auto* height = Child<TTagNumberEdit>(form, "edHeight");
                                  QTest::keyClicks(height, "1.5.");
                                  EXPECT_EQ(S(height->text()), "1.5");
                                  auto* colour = Child<QLabel>(form, "pnlColor");
                                  EXPECT_EQ(GetColorPanelColor(colour), ColorNone);
                                  ClickIndicator(Child<QCheckBox>(form, "cbNoshade"));
                                  // A height of its own stays; the colour becomes black.
                                  EXPECT_EQ(S(height->text()), "1.5");
                                  EXPECT_EQ(GetColorPanelColor(colour), 0);
                                  ClickOk(form);
                              }});
    // The code tells the caller how to use the texts: tdrInsert for a new tag, tdrEditTag for a
    // changed one and tdrSurround for a pair round the selection.
    EXPECT_EQ(code, tdrInsert);
    EXPECT_EQ(S(result.TextBuffA),
              "<hr style=\"width: 50%; height: 1.5px; background-color: #000000; border: none\">");
}

TEST(ElementForms, TheLineDialogShowsAnEditedLineAndResetsItsColour) {
    // The style names its background navy, and the name must be known for the swatch to show
    // #000080.
    UseSourceData();
    TSetAppData result;
    const TGetAppData data = Request(
        true, true, QStringLiteral("style=width: 80px; height: 0; background-color: navy\r\n"));
    const int code =
        RunEntry(ShowLineDialog, data, result, {[](QWidget* form) {
                     EXPECT_EQ(S(Child<TTagNumberEdit>(form, "edWidth")->text()), "80");
                     EXPECT_EQ(S(Child<QComboBox>(form, "cbxWidth")->currentText()), "px");
                     auto* shade = Child<QCheckBox>(form, "cbNoshade");
                     // The style has a height of 0 but no border, and it is the border that is
                     // read as No shading, so the box starts unticked.
                     EXPECT_FALSE(shade->isChecked());
                     auto* colour = Child<QLabel>(form, "pnlColor");
                     EXPECT_EQ(S(TagSwatchHex(colour)), "#000080");
                     auto* reset = Child<QAbstractButton>(form, "btnDefColor");
                     // The reset comes before the tick on purpose: No shading keeps a colour that
                     // is already there, so with navy still set the black would not appear.
                     QTest::mouseClick(reset, Qt::LeftButton);
                     EXPECT_EQ(GetColorPanelColor(colour), ColorNone);
                     // Ticking now: the height "0" becomes 1, no colour black.
                     ClickIndicator(shade);
                     EXPECT_EQ(S(Child<TTagNumberEdit>(form, "edHeight")->text()), "1");
                     EXPECT_EQ(GetColorPanelColor(colour), 0);
                     ClickOk(form);
                 }});
    EXPECT_EQ(code, tdrEditTag);
    EXPECT_EQ(S(result.TextBuffA),
              "<hr style=\"width: 80px; height: 1px; background-color: #000000; border: none\" />");
    // The style is written again in the first text, so there is nothing to remove and the second
    // text is the bare tag, here in its XHTML form.
    EXPECT_EQ(S(result.TextBuffB), "<hr />");
}

TEST(ElementForms, TheInlineFrameBrowsesForItsSource) {
    QStringList asked;
    // Stands in for the system's file dialog: it notes the title, filter and start folder it was
    // asked with and returns a fixed choice. It refers to a local of this test.
    CommandFileDialogs().OnOpenFile = [&asked](const QString& Title, const QString& Filter,
                                               const QString& Folder) {
        asked << Title + u'|' + Filter + u'|' + Folder;
        return QStringLiteral("/site/pages/sub/frame page.html");
    };
    TGetAppData data = Request(false);
    // The document's folder and the browse folder differ, so the test can tell which is used
    // where. Browsing starts in BrowsePath, while the chosen file is written relative to the
    // document: /site/pages/sub/frame page.html from /site/pages/ is "sub/frame page.html".
    data.DocFileName = QStringLiteral("/site/pages/index.html");
    data.BrowsePath = QStringLiteral("/site/assets");
    TSetAppData result;
    const int code = RunEntry(
        ShowIframeDialog, data, result, {[](QWidget* form) {
            EXPECT_EQ(S(form->windowTitle()), "Inline Frame");
            EXPECT_EQ(S(Child<QComboBox>(form, "cbxScrollbars")->currentText()), "<default>");
            QTest::mouseClick(Child<QPushButton>(form, "btnBrowse"), Qt::LeftButton);
            EXPECT_EQ(S(Child<QLineEdit>(form, "edSource")->text()), "sub/frame page.html");
            QTest::keyClicks(Child<TTagNumberEdit>(form, "edHeight"), "2a0");
            // Return on the form instead of a click: it has to reach the default button and accept
            // the dialog.
            QTest::keyClick(form, Qt::Key_Return);
        }});
    // Set back before the checks, since the function refers to the local list and must not be left
    // for later tests to call.
    CommandFileDialogs() = {};
    EXPECT_EQ(code, tdrSurround);
    EXPECT_EQ(S(asked.join(u'\n')), "Browse for file|All Files|*.*|/site/assets");
    EXPECT_EQ(S(result.TextBuffA), "<iframe src=\"sub/frame page.html\" height=\"20\">");
    EXPECT_EQ(S(result.TextBuffB), "</iframe>");
    EXPECT_EQ(S(result.BrowseDir), "/site/pages/sub");
}

TEST(ElementForms, CancelAnswersNothing) {
    using TEntry = int (*)(const TGetAppData&, TSetAppData&);
    // All entries share one signature, so cancelling can be checked for them in a single loop.
    const TEntry entries[] = {ShowLineDialog,       ShowIframeDialog,     ShowFrameDialog,
                              ShowFramesetDialog,   ShowBaseDialog,       ShowUserMetaDialog,
                              ShowSystemMetaDialog, ShowMetaRefreshDialog};
    for (TEntry entry : entries) {
        TSetAppData result;
        // The caller's text is filled beforehand, so the check below proves that cancelling
        // empties it and does not merely leave it alone.
        result.TextBuffA = QStringLiteral("stale");
        const int code = RunEntry(entry, Request(true), result, {[](QWidget* form) {
                                      // Something typed first: Cancel still drops it.
                                      if (auto* edit = form->findChild<QLineEdit*>())
                                          QTest::keyClicks(edit, "7");
                                      QTest::keyClick(form, Qt::Key_Escape);
                                  }});
        EXPECT_EQ(code, tdrCancel);
        EXPECT_TRUE(result.TextBuffA.isEmpty() && result.TextBuffB.isEmpty() &&
                    result.TextBuffC.isEmpty() && result.BrowseDir.isEmpty());
        EXPECT_FALSE(result.CodeA || result.CodeB);
    }
}

// Three modal steps in a row: OK on the empty form, the message this brings up, and the form
// again, still open. Only the last click, with an address typed, ends the dialog.
TEST(ElementForms, TheBaseDialogStaysOpenWithoutAnAddressOrTarget) {
    TSetAppData result;
    QString message;
    const int code =
        RunEntry(ShowBaseDialog, Request(false), result,
                 // The message is modal in its turn: OK is clicked from the loop.
                 {[](QWidget* form) { QTimer::singleShot(0, form, [form] { ClickOk(form); }); },
                  [&message](QWidget* box) {
                      // ASSERT_TRUE leaves just this step when the window is not a message box.
                      // The text is copied out before accept(), as the box is gone by the time the
                      // checks run.
                      auto* m = qobject_cast<QMessageBox*>(box);
                      ASSERT_TRUE(m);
                      message = m->text();
                      m->accept();
                  },
                  [](QWidget* form) {
                      // The same form after the message: the address field has the focus, so the
                      // user can type at once what was missing.
                      auto* url = Child<QLineEdit>(form, "edURL");
                      EXPECT_TRUE(Focused(form, url));
                      QTest::keyClicks(url, "https://example.com/");
                      ClickOk(form);
                  }});
    EXPECT_EQ(code, tdrInsert);
    EXPECT_EQ(S(message), S(NoBase));
    EXPECT_EQ(S(result.TextBuffA), "<base href=\"https://example.com/\">");
}

// The two entries share a form with the fields Named and Contented. What the mode changes is the
// caption, the list of suggested names and the attribute the name is written to.
TEST(ElementForms, TheMetaVariableFollowsItsMode) {
    struct Case {
        int (*Entry)(const TGetAppData&, TSetAppData&);
        const char* Caption;
        const char* Names;
        const char* Answer;
    };
    // "keywords" is in the first list but not in the second. It is accepted in both, as the box is
    // a field with suggestions and not a fixed choice.
    const Case cases[] = {
        {ShowUserMetaDialog, "User Meta Variable", "author,description,generator,keywords",
         "<meta name=\"keywords\" content=\"a, b\">"},
        {ShowSystemMetaDialog, "System Meta Variable", "content-type,refresh",
         "<meta http-equiv=\"keywords\" content=\"a, b\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        TGetAppData data = Request(false);
        data.iData = 7; // the entry decides the mode
        TSetAppData result;
        const int code = RunEntry(c.Entry, data, result, {[&c](QWidget* form) {
                                      EXPECT_EQ(S(form->windowTitle()), c.Caption);
                                      auto* names = Child<QComboBox>(form, "Named");
                                      QStringList items;
                                      for (int i = 0; i < names->count(); ++i)
                                          items << names->itemText(i);
                                      EXPECT_EQ(S(items.join(u',')), c.Names);
                                      // The list is filled but nothing is chosen beforehand, so
                                      // the typed name below is the whole text of the field.
                                      EXPECT_TRUE(names->currentText().isEmpty());
                                      QTest::keyClicks(names->lineEdit(), "keywords");
                                      QTest::keyClicks(Child<QLineEdit>(form, "Contented"), "a, b");
                                      ClickOk(form);
                                  }});
        EXPECT_EQ(code, tdrInsert);
        EXPECT_EQ(S(result.TextBuffA), c.Answer);
    }
}

TEST(ElementForms, TheRefreshSecondsTakeDigitsAndStep) {
    TSetAppData result;
    const int code = RunEntry(ShowMetaRefreshDialog, Request(false), result, {[](QWidget* form) {
                                  auto* seconds = Child<TTagNumberEdit>(form, "edSec");
                                  auto* url = Child<QLineEdit>(form, "edUrl");
                                  EXPECT_EQ(S(seconds->text()), "0");
                                  EXPECT_EQ(S(url->text()), "http://");
                                  // The field starts with "0". With its inner line edit selected
                                  // the first digit replaces that, where otherwise the digits
                                  // would be added to it.
                                  seconds->findChild<QLineEdit*>()->selectAll();
                                  // This field takes digits only, and at most four: the point and
                                  // the x are dropped, and of the five nines the last one is
                                  // refused. The text is then 9999, which is also the top of the
                                  // range, so Up changes nothing and Down gives the 9998 of the
                                  // result.
                                  QTest::keyClicks(seconds, "9.99x99");
                                  EXPECT_EQ(S(seconds->text()), "9999");
                                  QTest::keyClick(seconds, Qt::Key_Up);
                                  EXPECT_EQ(S(seconds->text()), "9999");
                                  QTest::keyClick(seconds, Qt::Key_Down);
                                  url->selectAll();
                                  QTest::keyClicks(url, "next.html");
                                  ClickOk(form);
                              }});
    EXPECT_EQ(code, tdrInsert);
    EXPECT_EQ(S(result.TextBuffA), "<meta http-equiv=\"refresh\" content=\"9998; url=next.html\">");
}

TEST(ElementForms, TheFramesetAndFrameDialogsStartFromTheirDefaults) {
    TSetAppData result;
    // The request is one to edit, yet the codes are tdrSurround here and tdrInsert below, as these
    // two dialogs only write new tags.
    int code = RunEntry(ShowFramesetDialog, Request(true), result, {[](QWidget* form) {
                            EXPECT_EQ(S(Child<QComboBox>(form, "cbType")->currentText()), "cols");
                            EXPECT_EQ(S(Child<QComboBox>(form, "cbF1")->currentText()), "pixels");
                            EXPECT_EQ(S(Child<QComboBox>(form, "cbF2")->currentText()), "pixels");
                            EXPECT_FALSE(Child<QCheckBox>(form, "cbBorder")->isChecked());
                            // The first entry of the unit list is the relative one. Both sizes
                            // start as 0, the first in pixels, so the columns come out as "0,0*".
                            Child<QComboBox>(form, "cbF2")->setCurrentIndex(0);
                            ClickOk(form);
                        }});
    EXPECT_EQ(code, tdrSurround);
    EXPECT_EQ(S(result.TextBuffA), "<frameset cols=\"0,0*\" border=\"0\" frameborder=\"0\">\r\n");
    code = RunEntry(ShowFrameDialog, Request(true, true), result, {[](QWidget* form) {
                        // The margins shown, 12 and 16, are the defaults and so are not written.
                        // With the resizable box ticked noresize goes too, and the name is all
                        // that is left in the tag.
                        EXPECT_EQ(S(Child<TTagNumberEdit>(form, "edWidth")->text()), "12");
                        EXPECT_EQ(S(Child<TTagNumberEdit>(form, "edHeight")->text()), "16");
                        EXPECT_EQ(S(Child<QComboBox>(form, "cbxScrollbars")->currentText()),
                                  "<default>");
                        ClickIndicator(Child<QCheckBox>(form, "cbResizable"));
                        QTest::keyClicks(Child<QLineEdit>(form, "edName"), "top");
                        ClickOk(form);
                    }});
    EXPECT_EQ(code, tdrInsert);
    EXPECT_EQ(S(result.TextBuffA), "<frame name=\"top\" />");
}

// ---- Read back by outside parsers

// A frameset answer round two frames, one with a name and an address with "&", one resizable
// with a margin.
QString Frames(const TSetAppData& Outer, bool Xhtml) {
    // The first frame keeps the fixed size of a new state and so writes noresize; the second is
    // resizable and has a margin of its own. Between them they cover both forms of the tag. The
    // two halves of the outer answer go before and after the pair.
    TFrameState one;
    one.Name = QStringLiteral("left");
    one.Source = QStringLiteral("menu.html?a=1&b=2");
    TFrameState two;
    two.Source = QStringLiteral("b.html");
    two.Resizable = true;
    two.MarginWidth = QStringLiteral("0");
    return Outer.TextBuffA + BuildFrameAnswer(one, Request(false, Xhtml)).TextBuffA +
           QStringLiteral("\r\n") + BuildFrameAnswer(two, Request(false, Xhtml)).TextBuffA +
           Outer.TextBuffB;
}

TEST(ElementOracle, WrittenTagsParseBackAsTyped) {
    // Filled with the programs to run. If one cannot be used, the returned text says what is
    // missing and the test is skipped instead of failing.
    QString tidy, python;
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The values are the indexes into pages and emptyBody below, so the three have to keep the
    // same order.
    enum TPage { pHtml5, pXhtml, pHtml4Frames, pXhtmlFrames };
    // In each page %1 is the place for head tags and %2 the place for the content.
    const QString html5 =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>t</title>\n%1</head>\n<body>\n<div>%2</div>\n</body>\n</html>\n");
    // The Transitional type, as the Strict one declares neither iframe nor the target attribute
    // that the base case writes.
    const QString xhtml = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<title>t</title>\n%1</head>\n<body>\n<div>%2</div>\n</body>\n</html>\n");
    // A frameset stands in place of the body, so here %2 follows the head directly, with no body
    // element round it.
    const QString html4Frames =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
                       "\"http://www.w3.org/TR/html4/frameset.dtd\">\n<html lang=\"en\">\n<head>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                       "<title>t</title>\n%1</head>\n%2\n</html>\n");
    const QString xhtmlFrames = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<title>t</title>\n%1</head>\n%2\n</html>\n");
    const QString pages[] = {html5, xhtml, html4Frames, xhtmlFrames};
    // The empty page of each kind: a frameset page needs one frame to be a page at all.
    const auto frameOf = [](bool Xhtml) {
        // A frame with nothing but its address, so the comparison page brings no attributes of its
        // own that tidy might remark on.
        TFrameState s;
        s.Source = QStringLiteral("a.html");
        s.Resizable = true;
        return BuildFrameAnswer(s, Request(false, Xhtml)).TextBuffA;
    };
    const QString emptyBody[] = {
        QString(), QString(),
        QStringLiteral("<frameset cols=\"*\">") + frameOf(false) + "</frameset>",
        QStringLiteral("<frameset cols=\"*\">") + frameOf(true) + "</frameset>"};

    // Quotes, an ampersand, angle brackets, a dash and a letter beyond ASCII: the text has to come
    // back from the parser exactly as it stands here, which shows both the entities and the
    // encoding to be right.
    const QString tricky = QStringLiteral("say \"hi\" & <go> – Zoë");
    // Markup builds the tag for the page's kind. Attributes is what the parser reads from every
    // element called Tag in the page, one name=value per line with "--" after each element. The
    // page's own meta is therefore part of the expected text for the meta cases.
    struct Case {
        const char* Title;
        TPage Page;
        bool InHead;
        std::function<QString(bool Xhtml)> Markup;
        const char* Tag;
        QString Attributes;       // html5lib's reading
        QStringList Allowed = {}; // tidy's new messages that are expected
    };
    // Built by the same steps as in the dialog: the values are set, No shading is applied and the
    // answer is made from the state. The height and the black in lineStyle come from
    // ApplyNoShading.
    const auto line = [](bool Xhtml) {
        TLineState s;
        s.Width = QStringLiteral("12.5");
        s.NoShade = true;
        ApplyNoShading(s);
        return BuildLineAnswer(s, Request(false, Xhtml)).TextBuffA;
    };
    const QString lineStyle = QStringLiteral(
        "style=width: 12.5%; height: 1px; background-color: #000000; border: none\n--\n");
    // Names must be names to tidy: the quotes, brackets and letters go into the content.
    const auto iframe = [](bool Xhtml) {
        TIframeState s;
        s.Name = QStringLiteral("frame_1");
        s.Source = QStringLiteral("page.php?a=1&b=2");
        s.Width = QStringLiteral("300");
        s.Height = QStringLiteral("150");
        s.VAlign = QStringLiteral("top");
        // Both halves are used, with some content between them, so a closing tag that does not
        // match the opening one would show up as a new message from tidy.
        const TSetAppData a = BuildIframeAnswer(s, Request(false, Xhtml));
        return a.TextBuffA + QStringLiteral("inner") + a.TextBuffB;
    };
    const QString iframeAttributes =
        QStringLiteral("name=frame_1\nsrc=page.php?a=1&b=2\nwidth=300\n"
                       "height=150\nstyle=vertical-align: top\n--\n");
    const auto base = [](bool Xhtml) {
        TSetAppData a;
        BuildBaseAnswer({QStringLiteral("http://example.com/?q=1&r=2"), QStringLiteral("_top")},
                        Request(false, Xhtml), a);
        return a.TextBuffA;
    };
    // Mode 0, so the variable is written under name. The content is the tricky text, which
    // metaAttributes expects back without any entities.
    const auto meta = [tricky](bool Xhtml) {
        return BuildMetaAnswer({0, QStringLiteral("description"), tricky}, Request(false, Xhtml))
            .TextBuffA;
    };
    const auto refresh = [](bool Xhtml) {
        return BuildMetaRefreshAnswer({QStringLiteral("5"), QStringLiteral("next.php?a=1&b=2")},
                                      Request(false, Xhtml))
            .TextBuffA;
    };
    // Shown borders without a width: the frameset carries only its sizes. Its defaults add
    // "border" and "frameborder", which browsers read but the frameset type does not declare.
    const auto frameset = [](bool Defaults) {
        // Two steps: the outer call fixes whether the defaults are used, and the function it
        // returns has the form the table's Markup wants.
        return [Defaults](bool Xhtml) {
            TFramesetState set;
            set.Frame1 = QStringLiteral("30");
            set.Unit1 = fuPercent;
            set.Frame2 = QStringLiteral("1");
            set.Unit2 = fuRelative;
            if (!Defaults) {
                // Borders on and their width empty is the one setting in which neither border nor
                // frameborder is written, so the frameset has just its cols and tidy has nothing
                // new to remark on.
                set.Borders = true;
                set.BorderWidth.clear();
            }
            return Frames(BuildFramesetAnswer(set, Request(false, Xhtml)), Xhtml);
        };
    };
    const auto frames = frameset(false);
    // These are compared with tidy's messages as whole texts, so they must match its wording to
    // the letter.
    const QStringList framesetWarnings = {
        QStringLiteral("Warning: <frameset> proprietary attribute \"border\""),
        QStringLiteral("Warning: <frameset> proprietary attribute \"frameborder\"")};
    // The reading of the two tags from Frames(): the ampersand is plain again, and noresize
    // belongs to the first frame only.
    const QString frameAttributes =
        QStringLiteral("name=left\nsrc=menu.html?a=1&b=2\nnoresize=noresize\n"
                       "--\nsrc=b.html\nmarginwidth=0\n--\n");
    const QString metaAttributes = QStringLiteral("charset=utf-8\n--\nname=description\ncontent=") +
                                   tricky + QStringLiteral("\n--\n");
    const QString xhtmlMetaAttributes =
        QStringLiteral("http-equiv=Content-Type\ncontent=text/html; charset=utf-8\n--\n"
                       "name=description\ncontent=") +
        tricky + QStringLiteral("\n--\n");
    const QString refreshAttributes =
        QStringLiteral("http-equiv=refresh\ncontent=5; url=next.php?a=1&b=2\n--\n");
    const Case cases[] = {
        {"line", pHtml5, false, line, "hr", lineStyle},
        {"line, XHTML", pXhtml, false, line, "hr", lineStyle},
        {"inline frame", pHtml5, false, iframe, "iframe", iframeAttributes},
        {"inline frame, XHTML", pXhtml, false, iframe, "iframe", iframeAttributes},
        {"base", pHtml5, true, base, "base",
         QStringLiteral("href=http://example.com/?q=1&r=2\ntarget=_top\n--\n")},
        {"base, XHTML", pXhtml, true, base, "base",
         QStringLiteral("href=http://example.com/?q=1&r=2\ntarget=_top\n--\n")},
        {"meta variable", pHtml5, true, meta, "meta", metaAttributes},
        {"meta variable, XHTML", pXhtml, true, meta, "meta", xhtmlMetaAttributes},
        {"meta refresh", pHtml5, true, refresh, "meta",
         QStringLiteral("charset=utf-8\n--\n") + refreshAttributes},
        {"meta refresh, XHTML", pXhtml, true, refresh, "meta",
         QStringLiteral("http-equiv=Content-Type\ncontent=text/html; charset=utf-8\n--\n") +
             refreshAttributes},
        {"frameset and frames, HTML 4.01", pHtml4Frames, false, frames, "frame", frameAttributes},
        {"frameset and frames, XHTML", pXhtmlFrames, false, frames, "frame", frameAttributes},
        {"a frameset with its defaults, HTML 4.01", pHtml4Frames, false, frameset(true), "frame",
         frameAttributes, framesetWarnings},
        {"a frameset with its defaults, XHTML", pXhtmlFrames, false, frameset(true), "frame",
         frameAttributes, framesetWarnings},
    };
    // Numbers the files, so each case has its own pair and a failing one can be told from the
    // others.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const bool xhtml = c.Page == pXhtml || c.Page == pXhtmlFrames;
        const QString markup = c.Markup(xhtml);
        const QString& page = pages[c.Page];
        const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
        ++n;
        // The page with nothing inserted, for comparison. Both places are filled by a single arg()
        // call, which replaces them in one pass, so a percent sign in the inserted markup, as in
        // "width: 12.5%", is not taken for a further place.
        ASSERT_TRUE(WriteUtf8(before, page.arg(QString(), emptyBody[c.Page])));
        ASSERT_TRUE(WriteUtf8(after, c.InHead ? page.arg(markup + u'\n', emptyBody[c.Page])
                                              : page.arg(QString(), markup)));
        // The messages the bare page causes by itself are collected first. What counts below is a
        // message that appears only with the tag in the page and is not among those the case
        // allows.
        const QSet<QString> old = TidyMessages(tidy, before);
        for (const QString& message : TidyMessages(tidy, after))
            EXPECT_TRUE(old.contains(message) || c.Allowed.contains(message))
                << "new from tidy: " << S(message);
        // Tidy shows that the markup is valid, this that it means what was typed: the attributes
        // must match exactly, in their order and with no extra ones.
        EXPECT_EQ(S(Html5libAttributes(python, after, QString::fromUtf8(c.Tag))), S(c.Attributes));
    }
}

// ---- The commands end to end

class ElementCommands : public AuthoringTest {
protected:
    void SetUp() override {
        // First the base's set-up, then the connecting, which uses Actions and Window. The edit
        // commands are connected along with the tag commands because the test also runs ActUndo.
        AuthoringTest::SetUp();
        ConnectTagCommands(*Actions, *Window);
        ConnectEditCommands(*Actions, *Window);
    }
};

TEST_F(ElementCommands, EachCommandWritesItsTagAndOneUndoRestores) {
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n"
                                        "</head>\n<body>\n%1\n</body>\n</html>");
    // Sets a field of the dialog by its name, as typing would.
    const auto type = [](QWidget* Form, const char* Name, const char* Text) {
        // The name may belong to a plain line edit, a combo box or a number field, so the widget
        // is looked up by its general type and its line edit is found afterwards.
        QWidget* w = Form->findChild<QWidget*>(QLatin1String(Name));
        ASSERT_TRUE(w) << Name;
        // A number field and a combo box take the keys themselves, through their line edit.
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (!edit)
            edit = w->findChild<QLineEdit*>();
        ASSERT_TRUE(edit) << Name;
        edit->selectAll();
        QWidget* target = qobject_cast<TTagNumberEdit*>(w) ? w : edit;
        // The selected old text is deleted by a key of its own. Typing would replace it as well,
        // but an empty Text types nothing, and the case that clears the frame's name needs the
        // field emptied.
        QTest::keyClick(target, Qt::Key_Backspace);
        QTest::keyClicks(target, Text);
    };
    // Answer works on the open dialog and has to close it. After is the piece of the page to look
    // for, not the whole page.
    struct Case {
        const char* Title;
        const char* Command;
        const char* Body; // marked: "|" the caret, «» a selection
        std::function<void(QWidget*)> Answer;
        const char* After; // what the text holds afterwards
        bool Xhtml = false;
    };
    const QString xhtmlPage =
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>t</title>\n"
                       "</head>\n<body>\n%1\n</body>\n</html>");
    // Where the caret stands decides between a new tag and an edit: behind "</p>" the line command
    // inserts, while inside the <hr> or <iframe> tag the dialog opens with that tag's values.
    // Attributes without a field, such as the id, come through an edit unchanged.
    const Case cases[] = {
        {"a new line", "ActHTMLLine", "<p>a</p>|",
         [&](QWidget* f) {
             type(f, "edWidth", "50");
             ClickIndicator(Child<QCheckBox>(f, "cbNoshade"));
             ClickOk(f);
         },
         "<p>a</p><hr style=\"width: 50%; height: 1px; background-color: #000000; "
         "border: none\">"},
        {"an edited line", "ActHTMLLine", "<hr id=\"r\" style=\"height: 1.5px; color: red\"|>",
         [&](QWidget* f) {
             // Shows that the dialog really read the tag at the caret. The new width is then added
             // behind "color: red", which the dialog leaves as it is.
             EXPECT_EQ(S(Child<TTagNumberEdit>(f, "edHeight")->text()), "1.5");
             type(f, "edWidth", "75");
             ClickOk(f);
         },
         "<hr id=\"r\" style=\"height: 1.5px; color: red; width: 75%\">"},
        {"a new inline frame round the selection", "ActHTMLIFrame", "«text»",
         [&](QWidget* f) {
             type(f, "edSource", "a&b.html");
             type(f, "edWidth", "200");
             ClickOk(f);
         },
         "<iframe src=\"a&amp;b.html\" width=\"200\">text</iframe>"},
        {"an edited inline frame", "ActHTMLIFrame",
         "<iframe name=\"n\" src=\"a.html\" height=\"9\"|></iframe>",
         [&](QWidget* f) {
             EXPECT_EQ(S(Child<QLineEdit>(f, "edSource")->text()), "a.html");
             // An empty text, so name is removed from the tag. Only the opening tag is rewritten;
             // the "</iframe>" after it stays.
             type(f, "edName", "");
             type(f, "edHeight", "12.5");
             ClickIndicator(Child<QCheckBox>(f, "cbSeamless"));
             ClickOk(f);
         },
         "<iframe src=\"a.html\" height=\"12.5\" seamless></iframe>"},
        {"a frameset round the selection", "ActHTMLFrameset", "«<frame src=\"a.html\">»",
         [&](QWidget* f) {
             type(f, "edFrame1", "25");
             // The second entry of the unit list is percent. The other size is left at 0 pixels,
             // hence "25%,0". The answer's line breaks are CR LF but appear as a plain line feed
             // in the text that is compared.
             Child<QComboBox>(f, "cbF1")->setCurrentIndex(1);
             ClickOk(f);
         },
         "<frameset cols=\"25%,0\" border=\"0\" frameborder=\"0\">\n<frame src=\"a.html\">\n"
         "</frameset>"},
        {"a frame", "ActHTMLFrame", "|",
         [&](QWidget* f) {
             // The resizable box is left unticked, so noresize is written although nothing was set
             // for it.
             type(f, "edSource", "b.html");
             ClickOk(f);
         },
         "<frame src=\"b.html\" noresize=\"noresize\">"},
        {"a base into the head", "ActHTMLBase", "<p>|</p>",
         [&](QWidget* f) {
             // The caret is in a paragraph of the body, but the tag has to land in the head, which
             // the check by position below confirms. A target alone is enough for a base.
             type(f, "edTarget", "_blank");
             ClickOk(f);
         },
         "<base target=\"_blank\">"},
        {"a user meta variable into the head", "ActHTMLUserMetaVar", "<p>|</p>",
         [&](QWidget* f) {
             type(f, "Named", "author");
             type(f, "Contented", "A \"B\" <c>");
             ClickOk(f);
         },
         "<meta name=\"author\" content=\"A &quot;B&quot; &lt;c&gt;\">"},
        {"a system meta variable into the head", "ActHTMLSysMetaVar", "<p>|</p>",
         [&](QWidget* f) {
             type(f, "Named", "refresh");
             type(f, "Contented", "10");
             ClickOk(f);
         },
         "<meta http-equiv=\"refresh\" content=\"10\">"},
        {"a refresh into the head", "ActHTMLMetaRef", "<p>|</p>",
         [&](QWidget* f) {
             type(f, "edSec", "5");
             type(f, "edUrl", "next.html");
             ClickOk(f);
         },
         "<meta http-equiv=\"refresh\" content=\"5; url=next.html\">"},
        {"a line in an XHTML page", "ActHTMLLine", "<p>a</p>|",
         [&](QWidget* f) {
             // No width is typed, so its unit does not lead to a declaration and the style holds
             // the height alone.
             type(f, "edHeight", "2");
             ClickOk(f);
         },
         "<p>a</p><hr style=\"height: 2px\" />", true},
        {"a refresh into an XHTML head", "ActHTMLMetaRef", "<p>|</p>",
         [&](QWidget* f) { ClickOk(f); }, "<meta http-equiv=\"refresh\" content=\"0\" />", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString marked = (c.Xhtml ? xhtmlPage : page).arg(QString::fromUtf8(c.Body));
        TChildForm* f = OpenMarked(QStringLiteral("p.html"), marked);
        // Taken from the editor after opening, so the markers are already gone and the text can be
        // compared directly after the undo.
        const QString before = TextOf(f);
        {
            // The answers live just for the one command; the block ends them before the undo runs
            // and before the next case sets up its own.
            TModalAnswers answers({c.Answer});
            Run(c.Command);
            EXPECT_TRUE(answers.Done());
        }
        const QString after = TextOf(f);
        const QString expected = QString::fromUtf8(c.After);
        EXPECT_TRUE(after.contains(expected)) << S(after) << "\nwanted: " << S(expected);
        // Head tags go into the head, the others where the caret was.
        if (expected.startsWith(QLatin1String("<meta")) ||
            expected.startsWith(QLatin1String("<base")))
            EXPECT_LT(after.indexOf(expected), after.indexOf(QLatin1String("</head>")));
        else
            EXPECT_GT(after.indexOf(expected), after.indexOf(QLatin1String("<body>")));
        // A single undo has to bring the whole text back, also where the command wrote an opening
        // and a closing tag round the selection.
        Run("ActUndo");
        EXPECT_EQ(S(TextOf(f)), S(before));
        // The next case opens its page under the same name, so this one is closed first.
        CloseAll();
    }
}

TEST_F(ElementCommands, ACancelledDialogLeavesTheText) {
    TChildForm* f = OpenMarked(QStringLiteral("p.html"),
                               QStringLiteral("<html><head></head><body><hr|></body></html>"));
    const QString before = TextOf(f);
    // One command that writes at the caret and one that writes into the head: neither may touch
    // the text when its dialog is left with Escape.
    for (const char* command : {"ActHTMLLine", "ActHTMLUserMetaVar"}) {
        SCOPED_TRACE(command);
        TModalAnswers answers({[](QWidget* form) { QTest::keyClick(form, Qt::Key_Escape); }});
        Run(command);
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(S(TextOf(f)), S(before));
    }
    CloseAll();
}

} // namespace
