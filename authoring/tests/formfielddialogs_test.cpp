// The form field dialogs: what each answers from an edited tag's attribute list and its fields
// (tables over the reading and building rules), the dialogs driven with real keys and clicks,
// the markup they write read back by tidy and html5lib, and their commands end to end in the
// sandboxed main window with one undo giving the text back.
#include "authoring/formfielddialogs.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/tagcommands.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// DoingReplace is what makes a dialog edit an existing tag: it then takes its fields from sData
// and answers an edit code. With an empty configuration the same dialogs answer an insert or a
// surround.
const QString EditConfig = QStringLiteral("HTMLSpec=/x/HTML 5.ini;DoingReplace=true;");

// ---- the rules

struct TAnswerCase {
    const char* Title;
    // Called inside CheckAnswers and not while the table is built, so checks made within a row are
    // reported under that row's title.
    std::function<TSetAppData()> Answer;
    // The tag with the values to write. For a new field this is the text to insert, and for a form
    // or a new text area it differs as the rows show.
    const char* A;
    // For an edited tag, a tag listing with empty values the attributes to take out. For a form
    // that is new, the end tag that goes after the selection.
    const char* B;
    // The new content and end tag of an edited text area. It is empty in the rows of the other
    // fields.
    const char* C;
};

// Reads List into a fresh state (Prepare may change it afterwards) and builds the answer.
template <class TState>
std::function<TSetAppData()> Answer(void (*Read)(TState&, const QString&), const char* List,
                                    std::function<TSetAppData(TState&)> Build) {
    // Everything is captured by value, since the row outlives the call that made it. The state is
    // created on each call, so no row sees what another one changed. List must point to text that
    // lives as long, as the literals here do.
    return [=] {
        TState s;
        Read(s, QString::fromUtf8(List));
        return Build(s);
    };
}

// Besides the three texts, each answer must leave CodeA false and BrowseDir empty, which holds for
// all the fields in these tables.
void CheckAnswers(const std::vector<TAnswerCase>& Cases) {
    for (const TAnswerCase& c : Cases) {
        SCOPED_TRACE(c.Title);
        const TSetAppData a = c.Answer();
        EXPECT_EQ(a.TextBuffA.toStdString(), c.A);
        EXPECT_EQ(a.TextBuffB.toStdString(), c.B);
        EXPECT_EQ(a.TextBuffC.toStdString(), c.C);
        EXPECT_FALSE(a.CodeA);
        EXPECT_TRUE(a.BrowseDir.isEmpty());
    }
}

TEST(FormFieldRules, TextBoxReadsAndBuildsItsAttributes) {
    using S = TTextBoxState;
    // Plays the part of the dialog between reading and building: Change stands for what the user
    // does to the fields, and a row with an empty Change shows what mere opening and confirming
    // would write.
    auto textBox = [](const char* List, std::function<void(S&)> Change, bool Xhtml = false) {
        return Answer<S>(ReadTextBoxAttributes, List, [=](S& s) {
            // The reader can leave the type empty, while the dialog's list shows <default> in that
            // case. The builder is given what the list would hold.
            if (s.Type.isEmpty())
                s.Type = QStringLiteral("<default>");
            Change(s);
            return BuildTextBoxAnswer(s, Xhtml);
        });
    };
    // All the attributes the dialog handles except name. A name is written even when empty, as
    // name="", so it never needs to be taken out. Each attribute that gets a value moves from this
    // list into the first text.
    const char* allRemoved =
        "<input id=\"\" type=\"\" size=\"\" value=\"\" tabindex=\"\" maxlength=\"\" "
        "placeholder=\"\" step=\"\" min=\"\" max=\"\" disabled=\"\" readonly=\"\">";
    // Numbers are read up to their unit, so 20px gives 20, while 12.5 and 1e3 stay whole. A flag
    // counts as set when it is present, even as "readonly=". Known references are decoded and then
    // escaped once, so "&copy;" comes back as the sign itself, while the unknown "&bogus;" is
    // plain text and its ampersand is escaped.
    CheckAnswers({
        {"a new text box with only a name", textBox("", [](S& s) { s.Name = "q"; }),
         "<input name=\"q\">", allRemoved, ""},
        {"the same in an XHTML document",
         textBox(
             "", [](S& s) { s.Name = "q"; }, true),
         "<input name=\"q\" />",
         "<input id=\"\" type=\"\" size=\"\" value=\"\" tabindex=\"\" maxlength=\"\" "
         "placeholder=\"\" step=\"\" min=\"\" max=\"\" disabled=\"\" readonly=\"\" />",
         ""},
        {"an e-mail field keeps its placeholder",
         textBox("name=m\r\ntype=email\r\nplaceholder=you@example.org\r\n", [](S&) {}),
         "<input name=\"m\" type=\"email\" placeholder=\"you@example.org\">",
         "<input id=\"\" size=\"\" value=\"\" tabindex=\"\" maxlength=\"\" step=\"\" min=\"\" "
         "max=\"\" disabled=\"\" readonly=\"\">",
         ""},
        {"an input without a type stays without one", textBox("NAME=a\r\n", [](S&) {}),
         "<input name=\"a\">", allRemoved, ""},
        {"an unknown type reads as the default and is removed",
         textBox("type=range\r\nname=r\r\n", [](S&) {}), "<input name=\"r\">", allRemoved, ""},
        {"capitals in names and type, numbers read up to their unit",
         textBox("TYPE=Number\r\nSize=20px\r\ntabindex=3\r\nMaxLength=12.5\r\nstep=0.01\r\n"
                 "min=-5\r\nmax=1e3\r\nDISABLED=disabled\r\nreadonly=\r\n",
                 [](S&) {}),
         "<input name=\"\" type=\"number\" size=\"20\" tabindex=\"3\" maxlength=\"12.5\" "
         "step=\"0.01\" min=\"-5\" max=\"1e3\" disabled readonly>",
         "<input id=\"\" value=\"\" placeholder=\"\">", ""},
        {"dates as step, min and max",
         textBox("type=date\r\n",
                 [](S& s) {
                     // Kept as text, not as numbers: reading these like a size would stop at the
                     // first dash and leave 2024.
                     s.Min = "2024-01-01";
                     s.Max = "2024-12-31";
                 }),
         "<input name=\"\" type=\"date\" min=\"2024-01-01\" max=\"2024-12-31\">",
         "<input id=\"\" size=\"\" value=\"\" tabindex=\"\" maxlength=\"\" placeholder=\"\" "
         "step=\"\" disabled=\"\" readonly=\"\">",
         ""},
        {"quotes, brackets and ampersands typed are written as entities",
         textBox("",
                 [](S& s) {
                     // Set as typed text, not through the reader, so nothing is decoded first. In
                     // an attribute the quote, the ampersand and both angle brackets are escaped,
                     // and letters outside ASCII stay as they are.
                     s.Name = "q";
                     s.Value = "say \"hi\" & <go>";
                     s.Placeholder = "Straße €";
                 }),
         "<input name=\"q\" value=\"say &quot;hi&quot; &amp; &lt;go&gt;\" "
         "placeholder=\"Straße €\">",
         "<input id=\"\" type=\"\" size=\"\" tabindex=\"\" maxlength=\"\" step=\"\" min=\"\" "
         "max=\"\" disabled=\"\" readonly=\"\">",
         ""},
        {"references in an edited value are not escaped a second time",
         textBox("name=q\r\nvalue=a &amp; b &quot;c&quot; &#39;d&#x27; &copy; &bogus;\r\n",
                 [](S&) {}),
         "<input name=\"q\" value=\"a &amp; b &quot;c&quot; 'd' © &amp;bogus;\">",
         "<input id=\"\" type=\"\" size=\"\" tabindex=\"\" maxlength=\"\" placeholder=\"\" "
         "step=\"\" min=\"\" max=\"\" disabled=\"\" readonly=\"\">",
         ""},
    });
}

// Which fields the text box type enables and shows.
TEST(FormFieldRules, TextBoxTypeRule) {
    for (const QString& type : TextBoxTypes()) {
        SCOPED_TRACE(type.toStdString());
        // No type belongs to both groups, and some, <default> among them, belong to neither. The
        // dialog still opens a new text box with all fields on view, so that first state is not an
        // answer of this rule.
        const bool typed =
            type == u"text" || type == u"tel" || type == u"email" || type == u"password";
        const bool range = type == u"number" || type == u"date" || type == u"datetime-local";
        EXPECT_EQ(TextBoxHasMaxLength(type), typed);
        EXPECT_EQ(TextBoxHasRange(type), range);
    }
    // The default must stay first in the list, and the count makes a type added without a look at
    // the two groups above fail here.
    EXPECT_EQ(TextBoxTypes().first(), QStringLiteral("<default>"));
    EXPECT_EQ(TextBoxTypes().size(), 10);
}

TEST(FormFieldRules, TextAreaContentAndAnswers) {
    using S = TTextAreaState;
    // Editing decides where the content goes. For a new text area it stands between the tags in
    // the first text. For an edited one the first text holds an empty element with the attributes,
    // and the content goes into the third.
    auto area = [](const char* List, bool Editing, std::function<void(S&)> Change) {
        return Answer<S>(ReadTextAreaAttributes, List, [=](S& s) {
            Change(s);
            return BuildTextAreaAnswer(s, Editing);
        });
    };
    // As with the text box, name is missing because it is written even when empty. The content is
    // not an attribute and so is not in this list either.
    const char* removeAll =
        "<textarea id=\"\" rows=\"\" cols=\"\" tabindex=\"\" placeholder=\"\" disabled=\"\" "
        "readonly=\"\">";
    // The content gets a line break before and after it. HTML drops a break right after the start
    // tag, so a content that begins with an empty line needs two: "\r\nx" is written as
    // "\r\n\r\nx\r\n". Empty content gets no breaks. Here "<" and "&" are escaped but ">" is not,
    // as it cannot start a tag.
    CheckAnswers({
        {"a new text area round the selection",
         area("", false,
              [](S& s) {
                  // Written without a value list, as the dialog would fill it from the editor's
                  // selection.
                  s.Name = "t";
                  s.Content = "a\r\nb";
              }),
         "<textarea name=\"t\">\r\na\r\nb\r\n</textarea>", "", ""},
        {"a new empty text area", area("", false, [](S& s) { s.Lines = "4"; }),
         "<textarea name=\"\" rows=\"4\"></textarea>", "", ""},
        {"two value lines read as two lines of content",
         area("name=t\r\nvalue=a\r\nvalue=b\r\n", true,
              [](S& s) { EXPECT_EQ(s.Content.toStdString(), "a\r\nb"); }),
         "<textarea name=\"t\"></textarea>", removeAll, "\r\na\r\nb\r\n</textarea>"},
        {"the content changed to one line",
         area("name=t\r\nvalue=a\r\nvalue=b\r\n", true, [](S& s) { s.Content = "c"; }),
         "<textarea name=\"t\"></textarea>", removeAll, "\r\nc\r\n</textarea>"},
        {"the content emptied", area("value=a\r\n", true, [](S& s) { s.Content.clear(); }),
         "<textarea name=\"\"></textarea>", removeAll, "</textarea>"},
        {"a first empty line stays one line",
         area("value=\r\nvalue=x\r\n", true,
              [](S& s) { EXPECT_EQ(s.Content.toStdString(), "\r\nx"); }),
         "<textarea name=\"\"></textarea>", removeAll, "\r\n\r\nx\r\n</textarea>"},
        {"typed markup cannot end the element",
         area("", false, [](S& s) { s.Content = "a </textarea><b>x & y</b>"; }),
         "<textarea name=\"\">\r\na &lt;/textarea>&lt;b>x &amp; y&lt;/b>\r\n</textarea>", "", ""},
        {"escaped content reads as text and is written the same way again",
         area("value=1 &lt; 2 &amp;&amp; x\r\n", true,
              [](S& s) { EXPECT_EQ(s.Content.toStdString(), "1 < 2 && x"); }),
         "<textarea name=\"\"></textarea>", removeAll, "\r\n1 &lt; 2 &amp;&amp; x\r\n</textarea>"},
        {"attributes in capitals, numbers, flags",
         area("COLS=40\r\nRows=5 \r\nTabIndex=2\r\nReadOnly=readonly\r\nplaceholder=a\"b\r\n", true,
              [](S&) {}),
         "<textarea name=\"\" rows=\"5\" cols=\"40\" tabindex=\"2\" placeholder=\"a&quot;b\" "
         "readonly></textarea>",
         "<textarea id=\"\" disabled=\"\">", "</textarea>"},
    });
}

TEST(FormFieldRules, FormButtonCheckRadioHidden) {
    // The rows show where the fields differ. A button writes value="" even when nothing is filled
    // in, a hidden field leaves out an empty name and value, and the others write an empty name
    // but drop an empty value. A flag is the bare word in HTML and flag="flag" in XHTML.
    CheckAnswers({
        {"a new form wraps the selection after an empty line",
         Answer<TFormState>(ReadFormAttributes, "",
                            [](TFormState& s) { return BuildFormAnswer(s, false); }),
         "<form action=\"http://\">\r\n\r\n", "</form>", ""},
        {"an edited form keeps its method as written",
         Answer<TFormState>(ReadFormAttributes,
                            "Action=send.php?a=1&amp;b=2\r\nmethod=get\r\nTARGET=_blank\r\n"
                            "enctype=multipart/form-data\r\nid=f\r\n",
                            [](TFormState& s) { return BuildFormAnswer(s, true); }),
         "<form id=\"f\" action=\"send.php?a=1&amp;b=2\" method=\"get\" "
         "enctype=\"multipart/form-data\" target=\"_blank\">",
         "<form name=\"\">", ""},
        {"a button writes its value also when empty",
         Answer<TButtonState>(ReadButtonAttributes, "",
                              [](TButtonState& s) { return BuildButtonAnswer(s, false); }),
         "<input name=\"\" type=\"button\" value=\"\">",
         "<input id=\"\" tabindex=\"\" disabled=\"\">", ""},
        {"a button's type in capitals, an unknown one reads as button",
         Answer<TButtonState>(ReadButtonAttributes,
                              "TYPE=Submit\r\nvalue=Go\r\ndisabled=1\r\ntabindex=4\r\n",
                              [](TButtonState& s) { return BuildButtonAnswer(s, true); }),
         "<input name=\"\" type=\"submit\" value=\"Go\" tabindex=\"4\" disabled=\"disabled\" />",
         "<input id=\"\" />", ""},
        {"an unknown button type",
         Answer<TButtonState>(ReadButtonAttributes, "type=image\r\n",
                              [](TButtonState& s) { return BuildButtonAnswer(s, false); }),
         "<input name=\"\" type=\"button\" value=\"\">",
         "<input id=\"\" tabindex=\"\" disabled=\"\">", ""},
        {"a new radio button, selected",
         Answer<TCheckRadioState>(ReadCheckRadioAttributes, "",
                                  [](TCheckRadioState& s) {
                                      // The list is empty and so says nothing about the kind of
                                      // button. The row sets it, as the dialog's entry does for a
                                      // radio button.
                                      s.Radio = true;
                                      s.Name = "g";
                                      s.Checked = true;
                                      return BuildCheckRadioAnswer(s, false);
                                  }),
         "<input name=\"g\" type=\"radio\" checked>",
         "<input id=\"\" value=\"\" tabindex=\"\" disabled=\"\">", ""},
        {"an edited check box unticked",
         Answer<TCheckRadioState>(ReadCheckRadioAttributes,
                                  "type=checkbox\r\nCHECKED=checked\r\nname=c\r\nvalue=1\r\n",
                                  [](TCheckRadioState& s) {
                                      // Shows that CHECKED in capitals was read as set. Otherwise
                                      // the row would pass without the box ever having been
                                      // ticked.
                                      EXPECT_TRUE(s.Checked);
                                      // Clearing the flag moves checked from the first text to the
                                      // second, so that the attribute is taken out of the edited
                                      // tag.
                                      s.Checked = false;
                                      return BuildCheckRadioAnswer(s, true);
                                  }),
         "<input name=\"c\" type=\"checkbox\" value=\"1\" />",
         "<input id=\"\" tabindex=\"\" checked=\"\" disabled=\"\" />", ""},
        {"a hidden field",
         Answer<THiddenState>(ReadHiddenAttributes, "value=<x>\r\nName=h\r\n",
                              [](THiddenState& s) { return BuildHiddenAnswer(s, false); }),
         "<input type=\"hidden\" name=\"h\" value=\"&lt;x&gt;\">", "<input id=\"\">", ""},
        {"a hidden field with nothing filled in",
         Answer<THiddenState>(ReadHiddenAttributes, "",
                              [](THiddenState& s) { return BuildHiddenAnswer(s, true); }),
         "<input type=\"hidden\" />", "<input id=\"\" name=\"\" value=\"\" />", ""},
    });
}

// ---- the dialogs driven

template <class T> T* Child(QWidget* W, const char* Name) {
    // Looks the widget up by class and object name at any depth, so a test depends on the names
    // the dialogs give their fields. A name that is not found is reported here, next to the name
    // itself.
    T* child = W->findChild<T*>(QLatin1String(Name));
    EXPECT_TRUE(child) << Name;
    return child;
}

// A real mouse click, so the button must be enabled and do its work as it does for a user.
void ClickOk(QWidget* W) {
    QTest::mouseClick(Child<QPushButton>(W, "OKButt"), Qt::LeftButton);
}

// Runs Entry with Data, answering its window with Step.
int RunDialog(int (*Entry)(const TGetAppData&, TSetAppData&), const TGetAppData& Data,
              TSetAppData& Result, TModalAnswers::TStep Step) {
    // Must exist before Entry is called: the entry does not return until its window closes, and
    // Step is what fills in and closes that window.
    TModalAnswers answers({std::move(Step)});
    const int code = Entry(Data, Result);
    // Fails when the entry returned without opening the window, in which case the checks inside
    // Step never ran.
    EXPECT_TRUE(answers.Done());
    return code;
}

// The number fields take digits only, three of them; step, min and max take any text.
TEST(FormFieldDialogs, TextBoxFieldsTakeWhatTheyShould) {
    // Keys are sent one by one, as the limits act on typing. Setting the text from code could get
    // past them.
    TGetAppData data;
    data.ConfigString = EditConfig;
    data.sData = QStringLiteral("type=date\r\nname=d\r\n");
    TSetAppData r;
    const int code = RunDialog(ShowTextBoxDialog, data, r, [](QWidget* w) {
        // The letter, the minus and the point are refused, and after 1, 2 and 3 the field is full,
        // so 4 and 5 are lost too: the tag gets tabindex 123.
        QTest::keyClicks(Child<QWidget>(w, "edTab"), QStringLiteral("1a-2.345"));
        // The single key is refused, so the field stays empty and the expected tag has no size
        // attribute.
        QTest::keyClicks(Child<QWidget>(w, "edWidth"), QStringLiteral("x"));
        // These fields are free text because they also take dates. The -5 as the largest value
        // after a date as the smallest shows that the dialog does not compare them.
        QTest::keyClicks(Child<QLineEdit>(w, "edStep"), QStringLiteral("0.01"));
        QTest::keyClicks(Child<QLineEdit>(w, "edMin"), QStringLiteral("2024-01-01"));
        QTest::keyClicks(Child<QLineEdit>(w, "edMax"), QStringLiteral("-5"));
        ClickOk(w);
    });
    EXPECT_EQ(code, tdrEditTag);
    EXPECT_EQ(r.TextBuffA.toStdString(), "<input name=\"d\" type=\"date\" tabindex=\"123\" "
                                         "step=\"0.01\" min=\"2024-01-01\" max=\"-5\">");
}

// Editing an e-mail field shows no range; choosing "number" shows it and disables the length.
// A new text box shows everything until its type changes.
TEST(FormFieldDialogs, TextBoxTypeDecidesTheFieldsShown) {
    // Answers two facts at once: whether the length can be edited, and whether step, min and max
    // are all on view. The length field is disabled while the other three are hidden, so the two
    // are asked in different ways.
    auto shown = [](QWidget* w) {
        return std::make_pair(Child<QWidget>(w, "edMaxlength")->isEnabled(),
                              Child<QWidget>(w, "edStep")->isVisibleTo(w) &&
                                  Child<QWidget>(w, "edMin")->isVisibleTo(w) &&
                                  Child<QWidget>(w, "edMax")->isVisibleTo(w));
    };
    TGetAppData data;
    TSetAppData r;
    RunDialog(ShowTextBoxDialog, data, r, [&](QWidget* w) {
        // With no type chosen yet everything is offered, although the rule functions answer false
        // for <default>.
        EXPECT_EQ(shown(w), std::make_pair(true, true));
        auto* type = Child<QComboBox>(w, "cbxType");
        EXPECT_EQ(type->currentText(), QStringLiteral("<default>"));
        type->setFocus();
        // A letter key picks the entry that starts with it, which makes the list report a change
        // as it would for a user.
        QTest::keyClick(type, Qt::Key_P);
        EXPECT_EQ(type->currentText(), QStringLiteral("password"));
        EXPECT_EQ(shown(w), std::make_pair(true, false));
        // Cancelled, since this first run is about the fields on view and its answer is not looked
        // at.
        Child<QPushButton>(w, "Cancelbutt")->click();
    });

    data.ConfigString = EditConfig;
    // The type is in capitals here, yet it must select the email entry. Otherwise the dialog would
    // open with the default's fields.
    data.sData = QStringLiteral("type=EMAIL\r\nplaceholder=you\r\nmaxlength=40\r\n");
    const int code = RunDialog(ShowTextBoxDialog, data, r, [&](QWidget* w) {
        EXPECT_EQ(shown(w), std::make_pair(true, false));
        auto* type = Child<QComboBox>(w, "cbxType");
        type->setFocus();
        // Goes from a type with a length to one with a range, so both parts of the answer have to
        // turn round.
        QTest::keyClick(type, Qt::Key_N);
        EXPECT_EQ(type->currentText(), QStringLiteral("number"));
        EXPECT_EQ(shown(w), std::make_pair(false, true));
        ClickOk(w);
    });
    EXPECT_EQ(code, tdrEditTag);
    // The length field was disabled by the change of type but not emptied, so its 40 is still
    // written.
    EXPECT_EQ(r.TextBuffA.toStdString(),
              "<input name=\"\" type=\"number\" maxlength=\"40\" placeholder=\"you\">");
}

// The e-mail button starts a mail address in the action; typing goes on after it.
TEST(FormFieldDialogs, FormMailButtonAndFocus) {
    TGetAppData data;
    // A form goes round the selection and leaves it in the document, so this text must not turn up
    // in either part of the answer.
    data.EditorSelText = QStringLiteral("ignored");
    TSetAppData r;
    const int code = RunDialog(ShowFormDialog, data, r, [](QWidget* w) {
        EXPECT_EQ(w->focusWidget(), Child<QLineEdit>(w, "edName"));
        // The action field is on the second page, and a field on a page that is not in front
        // cannot take the focus the button gives it.
        Child<QTabWidget>(w, "")->setCurrentIndex(1);
        auto* action = Child<QLineEdit>(w, "edAction");
        EXPECT_EQ(action->text(), QStringLiteral("http://"));
        QTest::mouseClick(Child<QToolButton>(w, "EmlBtn"), Qt::LeftButton);
        EXPECT_EQ(w->focusWidget(), action);
        QTest::keyClicks(action, QStringLiteral("me@example.org"));
        auto* method = Child<QComboBox>(w, "cbxMethod");
        method->setFocus();
        // The method box can be typed in, so the keys make up the word themselves and need no
        // entry to be picked.
        QTest::keyClicks(method, QStringLiteral("post"));
        // Sent to the window and not to a button, to show that Return confirms the dialog.
        QTest::keyClick(w, Qt::Key_Return);
    });
    // A surround uses two texts, one before the selection and one after it, so both are checked
    // below.
    EXPECT_EQ(code, tdrSurround);
    EXPECT_EQ(r.TextBuffA.toStdString(),
              "<form action=\"mailto:me@example.org\" method=\"post\">\r\n\r\n");
    EXPECT_EQ(r.TextBuffB.toStdString(), "</form>");
}

// The same dialog is a check box or a radio button by the entry; Escape gives nothing.
TEST(FormFieldDialogs, CheckRadioCaptionsAndCancel) {
    struct Case {
        // The two entries share a window, and the one called decides its title, the words of the
        // box and the type written.
        int (*Entry)(const TGetAppData&, TSetAppData&);
        const char* Title;
        const char* Box;
        const char* Type;
    };
    for (const Case& c : {Case{ShowCheckBoxDialog, "Checkbox", "&Checked", "checkbox"},
                          Case{ShowRadioButtonDialog, "Radio button", "&Selected", "radio"}}) {
        SCOPED_TRACE(c.Title);
        TGetAppData data;
        data.iData = 7; // the entry decides the mode
        TSetAppData r;
        // The same Case is used for two runs, first confirmed and then given up with Escape.
        int code = RunDialog(c.Entry, data, r, [&](QWidget* w) {
            EXPECT_EQ(w->windowTitle().toStdString(), c.Title);
            auto* box = Child<QCheckBox>(w, "cbChecked");
            EXPECT_EQ(box->text().toStdString(), c.Box);
            QTest::keyClicks(Child<QLineEdit>(w, "edName"), QStringLiteral("g"));
            ClickIndicator(box);
            ClickOk(w);
        });
        EXPECT_EQ(code, tdrInsert);
        // No value was typed, so none is written, and the flag is the bare word because the
        // configuration does not ask for XHTML.
        EXPECT_EQ(r.TextBuffA.toStdString(),
                  std::string("<input name=\"g\" type=\"") + c.Type + "\" checked>");

        // Filled with old text first. An answer that was left alone on Escape would otherwise look
        // the same as one that was cleared.
        r.TextBuffA = QStringLiteral("stale");
        r.BrowseDir = QStringLiteral("stale");
        code = RunDialog(c.Entry, data, r, [](QWidget* w) {
            QTest::keyClicks(Child<QLineEdit>(w, "edName"), QStringLiteral("g"));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_EQ(code, tdrCancel);
        EXPECT_TRUE(r.TextBuffA.isEmpty() && r.TextBuffB.isEmpty() && r.TextBuffC.isEmpty());
        EXPECT_TRUE(r.BrowseDir.isEmpty());
    }
}

// An edited text area shows its content as lines and answers the new content for code 7.
TEST(FormFieldDialogs, TextAreaShowsAndReplacesItsContent) {
    TGetAppData data;
    data.ConfigString = EditConfig;
    // Differs from the content in sData, to show that an edited text area takes its text from the
    // tag and not from the editor's selection.
    data.EditorSelText = QStringLiteral("not the content");
    data.sData = QStringLiteral("name=t\r\nvalue=a\r\nvalue=b &lt;c&gt;\r\n");
    TSetAppData r;
    const int code = RunDialog(ShowTextAreaDialog, data, r, [](QWidget* w) {
        auto* value = Child<QPlainTextEdit>(w, "edValue");
        // The two value lines have become two lines of text with their references decoded, so the
        // user edits "<c>" and not "&lt;c&gt;".
        EXPECT_EQ(value->toPlainText().toStdString(), "a\nb <c>");
        value->selectAll();
        value->setFocus();
        // The whole text is selected, so this key replaces it, and what follows is typed after it.
        QTest::keyClicks(value, QStringLiteral("c"));
        QTest::keyClick(value, Qt::Key_Return);
        QTest::keyClicks(value, QStringLiteral("</textarea>"));
        QTest::keyClicks(Child<QWidget>(w, "edLines"), QStringLiteral("3"));
        ClickOk(w);
    });
    // This code, unlike tdrEditTag, tells the caller to replace the content as well, which is why
    // the third text is filled.
    EXPECT_EQ(code, tdrEditTagContent);
    EXPECT_EQ(r.TextBuffA.toStdString(), "<textarea name=\"t\" rows=\"3\"></textarea>");
    // The edit's line breaks come out as "\r\n", and the typed end tag is escaped, so the last
    // "</textarea>" is the one that ends the element.
    EXPECT_EQ(r.TextBuffC.toStdString(), "\r\nc\r\n&lt;/textarea>\r\n</textarea>");
}

// ---- read back by outside parsers

// Each inserted text in an HTML 5 page and in an XHTML 1.0 page: tidy finds no error the page
// did not have, html5lib reads every attribute and the text area's content as typed.
TEST(FormFieldOracle, WrittenFieldsParseBackAsTyped) {
    QString tidy, python;
    // Both outside programs are needed, so without either of them the test is skipped with the
    // name of what is absent.
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Holds one of each kind of trouble: double quotes, an ampersand, angle brackets, single
    // quotes and letters beyond ASCII. What the parser reads must equal this text, whatever
    // escapes were used to write it.
    const QString typed = QStringLiteral("say \"hi\" & <go> 'x' Grüße €");
    // html5lib's reading of typed, as the name=value line a Python print gives.
    const std::string typedLine = typed.toStdString();
    struct Case {
        const char* Title;
        // Builds the text to insert, asked once for each kind of page. It is a function because a
        // state must be built anew for each.
        std::function<QString(bool Xhtml)> Insert;
        const char* Tag;
        // One name=value line for each attribute, in the order they are written, with "--" after
        // the element. Flags are given in their XHTML form and adjusted for HTML 5 in the loop.
        std::string Attributes;
    };
    const std::vector<Case> cases = {
        {"text box",
         [&](bool X) {
             TTextBoxState s;
             s.Name = typed;
             s.Value = typed;
             s.Placeholder = typed;
             s.Type = QStringLiteral("text");
             s.MaxLength = QStringLiteral("20");
             return BuildTextBoxAnswer(s, X).TextBuffA;
         },
         "input",
         "name=" + typedLine + "\ntype=text\nvalue=" + typedLine +
             "\nmaxlength=20\nplaceholder=" + typedLine + "\n--\n"},
        {"number box",
         [&](bool X) {
             TTextBoxState s;
             s.Name = QStringLiteral("n");
             s.Type = QStringLiteral("number");
             s.Step = QStringLiteral("0.01");
             s.Min = QStringLiteral("-5");
             s.Disabled = true;
             return BuildTextBoxAnswer(s, X).TextBuffA;
         },
         "input", "name=n\ntype=number\nstep=0.01\nmin=-5\ndisabled=disabled\n--\n"},
        {"button",
         [&](bool X) {
             TButtonState s;
             s.Name = QStringLiteral("b");
             s.Value = typed;
             s.Type = QStringLiteral("submit");
             return BuildButtonAnswer(s, X).TextBuffA;
         },
         "input", "name=b\ntype=submit\nvalue=" + typedLine + "\n--\n"},
        {"radio button",
         [&](bool X) {
             TCheckRadioState s;
             s.Radio = true;
             s.Name = QStringLiteral("g");
             s.Value = typed;
             s.Checked = true;
             return BuildCheckRadioAnswer(s, X).TextBuffA;
         },
         "input", "name=g\ntype=radio\nvalue=" + typedLine + "\nchecked=checked\n--\n"},
        {"hidden field",
         [&](bool X) {
             THiddenState s;
             s.Name = QStringLiteral("h");
             s.Value = typed;
             return BuildHiddenAnswer(s, X).TextBuffA;
         },
         "input", "type=hidden\nname=h\nvalue=" + typedLine + "\n--\n"},
        {"text area",
         [&](bool) {
             // The page kind is not used: a text area always has an end tag, and the second
             // argument of its builder says whether a tag is being edited.
             TTextAreaState s;
             s.Name = QStringLiteral("t");
             s.Placeholder = typed;
             // The end tag and the "&amp;" are meant as plain text. Unless both are escaped, the
             // element would end early or the reference would be read as a lone ampersand.
             s.Content = typed + QStringLiteral("\r\n</textarea><p>&amp;</p>");
             return BuildTextAreaAnswer(s, false).TextBuffA;
         },
         "textarea", "name=t\nplaceholder=" + typedLine + "\n--\n"},
    };
    // The same body goes into both pages, with %1 marking where a field is placed. The form has an
    // action so that the page is in order before the field is added.
    const QString html5 =
        OraclePage(false, QStringLiteral("<form action=\"x\">\n<p>%1</p>\n</form>"));
    const QString xhtml =
        OraclePage(true, QStringLiteral("<form action=\"x\">\n<p>%1</p>\n</form>"));
    // Numbers the files across both loops. Each case takes two numbers, the even one for HTML 5
    // and the odd one for XHTML.
    int n = 0;
    for (const Case& c : cases)
        for (const bool x : {false, true}) {
            SCOPED_TRACE(std::string(c.Title) + (x ? " in XHTML" : " in HTML 5"));
            const QString page = x ? xhtml : html5;
            const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
            const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
            ++n;
            // The page without a field is the yardstick: what tidy says about it is not the
            // field's doing.
            ASSERT_TRUE(WriteUtf8(before, page.arg(QString())));
            const QString inserted = c.Insert(x);
            ASSERT_TRUE(WriteUtf8(after, page.arg(inserted)));
            const QSet<QString> old = TidyMessages(tidy, before);
            // Compared as whole message texts, so a message of the bare page that comes up again
            // is allowed and a new one is named in the failure.
            for (const QString& message : TidyMessages(tidy, after))
                EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
            // A Boolean attribute is written as its name alone in HTML 5: the parser gives it
            // an empty value.
            std::string expected = c.Attributes;
            // Turns "disabled=disabled" into "disabled=": from where the match starts, the 8
            // letters of the name and the "=" are kept and the next 8 letters are erased. XHTML
            // pages keep the full form.
            for (const std::string flag : {"disabled", "checked"})
                if (const auto at = expected.find(flag + '=' + flag); !x && at != std::string::npos)
                    expected.erase(at + flag.size() + 1, flag.size());
            EXPECT_EQ(Html5libAttributes(python, after, QString::fromUtf8(c.Tag)).toStdString(),
                      expected);
        }

    // The text area's content as a page shows it: the typed lines, the line break before the
    // end tag being the program's layout.
    const QString file = dir.filePath(QStringLiteral("after10.html"));
    // The text goes out as UTF-8 bytes through the buffer, so the result does not depend on the
    // encoding Python picks for its output.
    const QString text =
        RunProgram(python, {QStringLiteral("-c"),
                            QStringLiteral("import sys, html5lib\n"
                                           "doc = html5lib.parse(open(sys.argv[1], 'rb'), "
                                           "namespaceHTMLElements=False)\n"
                                           "for e in doc.iter('textarea'):\n"
                                           "    sys.stdout.buffer.write(e.text.encode('utf-8'))\n"),
                            file});
    // The parser drops the break after the start tag and reads "\r\n" as a single line feed, so
    // the typed lines are followed by just one break.
    EXPECT_EQ(text.toStdString(), typedLine + "\n</textarea><p>&amp;</p>\n");

    // A form wrapping a paragraph.
    TFormState f;
    // A plain ampersand, as typed. It is written as "&amp;" in the attribute and must come back
    // from the parser as it was.
    f.Action = QStringLiteral("send.php?a=1&b=2");
    f.Method = QStringLiteral("post");
    const TSetAppData a = BuildFormAnswer(f, false);
    // The two marks stand round a paragraph, as the two parts of the answer go round a selection.
    // Filled with empty text they give the page to compare with.
    const QString body = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                        "<meta charset=\"utf-8\">\n<title>t</title>\n</head>\n"
                                        "<body>\n%1<p>x</p>%2\n</body>\n</html>\n");
    const QString before = dir.filePath(QStringLiteral("form0.html"));
    const QString after = dir.filePath(QStringLiteral("form1.html"));
    ASSERT_TRUE(WriteUtf8(before, body.arg(QString(), QString())));
    ASSERT_TRUE(WriteUtf8(after, body.arg(a.TextBuffA, a.TextBuffB)));
    const QSet<QString> old = TidyMessages(tidy, before);
    for (const QString& message : TidyMessages(tidy, after))
        EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
    EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("form")).toStdString(),
              "action=send.php?a=1&b=2\nmethod=post\n--\n");
}

// ---- the commands end to end

class FormFieldCommands : public AuthoringTest {
protected:
    // The base class goes first, since the actions and the window it provides are used right
    // after. Tags are set to lower case because the expected texts are written that way, whatever
    // another test left in the settings.
    void SetUp() override {
        AuthoringTest::SetUp();
        AppSettings.UpperCaseTags = false;
        ConnectTagCommands(*Actions, *Window);
    }
};

// Each command inserts its field or edits the one at the caret through its dialog, and one undo
// gives the text back.
TEST_F(FormFieldCommands, EachCommandInsertsAndEditsWithOneUndo) {
    struct Case {
        const char* Title;
        const char* Command;
        // The marks say where to start: « and » enclose the selection and | is the caret. They are
        // taken out before texts are compared, so After may carry them too.
        QString Before;
        TModalAnswers::TStep Answer;
        QString After;
    };
    // Empties the field before typing, since an edited tag has already filled it. The Backspace
    // matters for an empty Text: no keys follow then, and the field would keep its old value.
    auto type = [](const char* Name, const char* Text) {
        return [=](QWidget* w) {
            auto* field = Child<QLineEdit>(w, Name);
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromUtf8(Text));
        };
    };
    // Puts one or two steps together and confirms at the end, so the rows hold just what is
    // special to them. The second step may be left out.
    auto then = [](std::function<void(QWidget*)> A, std::function<void(QWidget*)> B = nullptr) {
        return [=](QWidget* w) {
            A(w);
            if (B)
                B(w);
            ClickOk(w);
        };
    };
    // The page has plain line feeds, and so have the expected texts, although the dialogs answer
    // with "\r\n": what reaches the editor must fit the document.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<body>\n%1\n</body>\n</html>");
    auto on = [&](const char* Body) { return page.arg(QString::fromUtf8(Body)); };
    // An edited tag keeps its attributes in their places, changed values are put in where they
    // stood and new attributes go at the end. An attribute whose field was emptied disappears, as
    // value does in the last row. The name="" of a new field is not added to an edited tag that
    // had no name.
    const std::vector<Case> cases = {
        {"new form round the selection", "ActHTMLForm", on("«<p>x</p>»"), then(type("edName", "f")),
         on("<form name=\"f\" action=\"http://\">\n\n<p>x</p></form>")},
        {"edited form", "ActHTMLForm", on("<form action=\"a.php\" method=\"get\"|>\n</form>"),
         then(type("edID", "f1"),
              [](QWidget* w) {
                  auto* m = Child<QComboBox>(w, "cbxMethod");
                  // An empty method is no method, so the attribute goes away instead of staying as
                  // get.
                  m->lineEdit()->clear();
              }),
         on("<form action=\"a.php\" id=\"f1\">\n</form>")},
        {"new text box", "ActHTMLTextBox", on("<p>|</p>"), then(type("edName", "q")),
         on("<p><input name=\"q\"></p>")},
        {"edited text box", "ActHTMLTextBox",
         on("<input type=\"email\" name=\"m\" placeholder=\"you\" |size=\"9\">"),
         then(type("edValue", "a&b")),
         on("<input type=\"email\" name=\"m\" placeholder=\"you\" "
            "size=\"9\" value=\"a&amp;b\">")},
        {"new text area from the selection", "ActHTMLTextArea", on("«one\ntwo»"),
         then(type("edName", "t")), on("<textarea name=\"t\">\none\ntwo\n</textarea>")},
        {"the selection's markup reads the same inside the new text area", "ActHTMLTextArea",
         on("«1 &lt; 2 <b>&amp;</b>»"), then(type("edName", "t")),
         on("<textarea name=\"t\">\n1 &lt; 2 &lt;b>&amp;&lt;/b>\n</textarea>")},
        {"edited text area gets new content", "ActHTMLTextArea",
         on("<textarea |name=\"t\">\na\nb\n</textarea>"), then([](QWidget* w) {
             auto* v = Child<QPlainTextEdit>(w, "edValue");
             // The breaks next to the tags are layout and must not show as empty lines in the
             // field.
             EXPECT_EQ(v->toPlainText().toStdString(), "a\nb");
             v->setPlainText(QStringLiteral("c <d>"));
         }),
         on("<textarea name=\"t\">\nc &lt;d>\n</textarea>")},
        {"an unchanged text area stays as it is", "ActHTMLTextArea",
         on("<textarea |name=\"t\">\n\nx &amp; y\n</textarea>"), then([](QWidget*) {}),
         on("<textarea |name=\"t\">\n\nx &amp; y\n</textarea>")},
        {"new button", "ActHTMLButton", on("|"), then(type("edName", "b")),
         on("<input name=\"b\" type=\"button\" value=\"\">")},
        {"edited button", "ActHTMLButton", on("<input type=\"submit\" |value=\"Go\">"),
         then([](QWidget* w) { Child<QComboBox>(w, "cbxType")->setCurrentText("reset"); }),
         on("<input type=\"reset\" value=\"Go\">")},
        {"new check box", "ActHTMLCheckBox", on("|"), then(type("edValue", "1")),
         on("<input name=\"\" type=\"checkbox\" value=\"1\">")},
        {"edited check box", "ActHTMLCheckBox", on("<input type=\"checkbox\" |name=\"c\" checked>"),
         then([](QWidget* w) { ClickIndicator(Child<QCheckBox>(w, "cbDisabled")); }),
         on("<input type=\"checkbox\" name=\"c\" checked disabled>")},
        {"new radio button", "ActHTMLRadioButt", on("|"),
         then(type("edName", "g"),
              [](QWidget* w) { ClickIndicator(Child<QCheckBox>(w, "cbChecked")); }),
         on("<input name=\"g\" type=\"radio\" checked>")},
        {"edited radio button", "ActHTMLRadioButt",
         on("<input type=\"radio\" |name=\"g\" checked=\"checked\" value=\"1\">"),
         then([](QWidget* w) { ClickIndicator(Child<QCheckBox>(w, "cbChecked")); }),
         on("<input type=\"radio\" name=\"g\" value=\"1\">")},
        {"new hidden field", "ActHTMLHidden", on("|"), then(type("edName", "h")),
         on("<input type=\"hidden\" name=\"h\">")},
        {"edited hidden field", "ActHTMLHidden",
         on("<input type=\"hidden\" |name=\"h\" value=\"v\">"), then(type("edValue", "")),
         on("<input type=\"hidden\" name=\"h\">")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // The caret or selection is set from the marks, and it decides whether the command makes a
        // new field or edits the one it is in.
        TChildForm* f = OpenMarked(QStringLiteral("p.html"), c.Before);
        {
            // Set up before the command, which waits for its dialog to close. The inner block ends
            // the answering before the text is checked.
            TModalAnswers answers({c.Answer});
            Run(c.Command);
            EXPECT_TRUE(answers.Done());
        }
        EXPECT_EQ(TextOf(f).toStdString(), Plain(c.After).toStdString());
        // A single undo must bring back the whole text, even where an edit changed several
        // attributes or the content along with the tag. In the row that changes nothing, it must
        // do no harm either.
        f->Editor()->Undo();
        EXPECT_EQ(TextOf(f).toStdString(), Plain(c.Before).toStdString());
        // Each row uses the same file name, so the document has to be gone before the next one is
        // opened.
        CloseAll();
    }
}

// In an XHTML document the inserted fields close as empty elements.
TEST_F(FormFieldCommands, XhtmlDocumentsCloseTheInputs) {
    // The file name ends in .html as in the other test, so it is the document type at the top that
    // makes the difference.
    const QString before = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html>\n<body>\n|\n</body>\n"
        "</html>");
    TChildForm* f = OpenMarked(QStringLiteral("x.html"), before);
    TModalAnswers answers({[](QWidget* w) {
        QTest::keyClicks(Child<QLineEdit>(w, "edName"), QStringLiteral("h"));
        ClickOk(w);
    }});
    Run("ActHTMLHidden");
    EXPECT_TRUE(answers.Done());
    // Looks for the tag alone, since the ending " />" is the point here. The empty value is left
    // out, as it is in HTML 5.
    EXPECT_TRUE(TextOf(f).contains(QLatin1String("<input type=\"hidden\" name=\"h\" />")))
        << TextOf(f).toStdString();
    CloseAll();
}

} // namespace
