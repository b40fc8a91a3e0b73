// The frame of the tag dialogs: the configuration and attribute readers, the two texts a dialog
// builds, the run that shows a dialog and hands back its answer, and the shared number fields and
// colour swatches, driven with real keys and clicks offscreen.
#include "authoring/tagform.h"
#include "platform/userinterface.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/colorswatch.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Fixed tables pin the readers and text builders first, then small dialogs are driven with
// synthetic keys and clicks. For a modal run the steps are handed to TModalAnswers before
// RunTagForm is called, because that call does not return until the dialog is closed. TEchoForm is
// the dialog under the run: FormShow puts the request into its field, BuildAnswer turns the field
// into the answer texts, and the test compares what comes back. The browser opener and the picker
// hook are replaced with lambdas that refer to locals of a test, so each is reset before those
// locals go away.
TEST(TagFrame, ConfigValuesAreFoundByKeyInAnyLetterCaseOnlyWhenTheirEntryIsEnded) {
    const struct {
        const char* Config;
        const char* Key;
        const char* Value;
    } cases[] = {
        {"HTMLSpec=/x/html5.ini;DoingReplace=true;", "DoingReplace", "true"},
        {"HTMLSpec=/x/html5.ini;DoingReplace=true;", "doingreplace", "true"},
        {"HTMLSpec=/x/html5.ini;DOINGREPLACE=True;", "DoingReplace", "True"},
        // The last entry lacks its ";".
        {"HTMLSpec=/x/html5.ini;DoingReplace=true", "DoingReplace", ""},
        // A key that only begins like another is not that key.
        {"DoingReplaceX=true;DoingReplace=false;", "DoingReplace", "false"},
        {"CSSSpec=a=b;", "CSSSpec", "a=b"},
        {"", "DoingReplace", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config);
        // The left side is a std::string, so EXPECT_EQ compares content; two const char pointers
        // would be compared by address.
        EXPECT_EQ(GetConfigValue(QLatin1String(c.Config), QLatin1String(c.Key)).toStdString(),
                  c.Value);
    }
    // IsTagEdit answers from the request's own configuration text. RunTagForm's choice between its
    // insert and edit codes, tested further down, follows the same entry.
    TGetAppData data;
    data.ConfigString = QStringLiteral("HTMLSpec=x;DoingReplace=true;");
    EXPECT_TRUE(IsTagEdit(data));
    data.ConfigString = QStringLiteral("HTMLSpec=x;");
    EXPECT_FALSE(IsTagEdit(data));
}

TEST(TagFrame, AttributeListsReadInOrderWithNamesInLowerCase) {
    const struct {
        const char* List;
        const char* Read; // name=value, separated by "|"
    } cases[] = {
        {"SRC=a.png\r\nalt=\r\nWidth=12\r\n", "src=a.png|alt=|width=12"},
        // A last line without its line end is not read.
        {"src=a.png\r\nalt=x", "src=a.png"},
        // A line without "=" is a name with an empty value; "=" inside the value stays.
        {"nowrap\r\ntitle=a=b\r\n", "nowrap=|title=a=b"},
        // An empty name with lines after it reads as unknown; the list ends at an empty one.
        {"=x\r\nid=y\r\n", "*unknown*=x|id=y"},
        {"=x\r\n", ""},
        {"", ""},
        // Values as the page shows them: written back escaped, they give the same page.
        {"title=a &amp; b &lt;c&gt; &#39;q&#x27; &copy; &bogus; &amp;lt;\r\n",
         "title=a & b <c> 'q' \u00a9 &bogus; &lt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.List);
        QStringList read;
        for (const TTagAttribute& a : ReadTagAttributes(QString::fromUtf8(c.List)))
            read << a.Name + u'=' + a.Value;
        EXPECT_EQ(read.join(u'|').toStdString(), c.Read);
    }
}

// Number and unit are read from the same trimmed text. A second point ends the number, so "1.2.3"
// gives "1.2" and ".3", while a point with no digit after it lands in neither part: "12." gives
// "12" and "". Unlike ReadCssNumber, which writes "0.5", TagNumber leaves ".5" as it stands.
TEST(TagFrame, NumbersOfFieldValuesKeepTheirDecimalPoint) {
    const struct {
        const char* Value;
        const char* Number;
        const char* Unit;
    } cases[] = {
        {"100px", "100", "px"}, {"12.5%", "12.5", "%"}, {"1.5px", "1.5", "px"},
        {"-3", "-3", ""},       {" 80 % ", "80", "%"},  {".5em", ".5", "em"},
        {"12.", "12", ""},      {"auto", "", "auto"},   {"", "", ""},
        {"1.2.3", "1.2", ".3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(TagNumber(QLatin1String(c.Value)).toStdString(), c.Number);
        EXPECT_EQ(TagUnit(QLatin1String(c.Value)).toStdString(), c.Unit);
    }
}

// One series of calls fills two tags: Set holds what the element shall have, Remove names what
// shall go, each with an empty value. An empty value sends SetOrRemove to Remove (width), and so
// does a third argument of true, even with the value "1" (border). Always writes alt="" into Set,
// and IfSet with an empty value writes to neither.
TEST(TagFrame, TheTwoTextsSetAndRemoveAttributesWithValuesAsAttributeText) {
    TTagTexts t(QStringLiteral("img"));
    t.Always(QStringLiteral("src"), QStringLiteral("a b.png"));
    t.Always(QStringLiteral("alt"), QString());
    t.SetOrRemove(QStringLiteral("title"), QStringLiteral("say \"hi\" & <go>"));
    t.SetOrRemove(QStringLiteral("width"), QString());
    t.SetOrRemove(QStringLiteral("border"), QStringLiteral("1"), true);
    t.Flag(QStringLiteral("ismap"), true);
    t.Flag(QStringLiteral("hidden"), false);
    t.IfSet(QStringLiteral("id"), QString());
    t.IfSet(QStringLiteral("lang"), QStringLiteral("fr"));
    // The copy has to be taken before CloseEmpty, which ends both texts; after it the same
    // attributes could not be closed in the second style.
    TTagTexts xhtml = t;
    t.CloseEmpty(false);
    xhtml.CloseEmpty(true);
    EXPECT_EQ(t.Set.toStdString(), "<img src=\"a b.png\" alt=\"\" title=\"say &quot;hi&quot; &amp; "
                                   "&lt;go&gt;\" ismap lang=\"fr\">");
    EXPECT_EQ(t.Remove.toStdString(), "<img width=\"\" border=\"\" hidden=\"\">");
    EXPECT_TRUE(xhtml.Set.endsWith(QLatin1String("\" />")));
    EXPECT_TRUE(xhtml.Remove.endsWith(QLatin1String("\" />")));

    TTagTexts a(QStringLiteral("a"));
    a.CloseStart();
    EXPECT_EQ(a.Set.toStdString(), "<a>");
    // Element text escapes & and < but leaves double quotes alone; the attribute value above needs
    // &quot; because quotes delimit it.
    EXPECT_EQ(ElementText(QStringLiteral("Tom & Jerry <3 \"x\"")).toStdString(),
              "Tom &amp; Jerry &lt;3 \"x\"");
}

// A dialog with one field that answers its text.
class TEchoForm : public TTagForm {
public:
    // The layout and the field belong to the form through Qt's parent links, so the class needs no
    // destructor.
    explicit TEchoForm(QWidget* Parent) : TTagForm(Parent) {
        auto* layout = new QVBoxLayout(this);
        Field = new QLineEdit(this);
        // RunTagForm creates the form itself and the test holds no pointer to it, so the steps
        // find the field by this name.
        Field->setObjectName(QStringLiteral("edField"));
        layout->addWidget(Field);
        AddButtons(layout);
    }
    // By the time this runs the form already holds the request: Editing() and Data can be read
    // here. An insert starts with an empty field.
    void FormShow() override {
        Field->setText(Editing() ? QStringLiteral("editing ") + Data.sData : QString());
    }
    // False refuses the answer and keeps the dialog open; true lets OK close it with the texts set
    // here.
    bool BuildAnswer() override {
        if (Field->text() == QLatin1String("bad"))
            return false;
        TextBuffA = Field->text();
        TextBuffB = QStringLiteral("b");
        TextBuffC = QStringLiteral("c");
        BrowseDir = QStringLiteral("/tmp");
        // The request is the dialog's own copy.
        Data.sData = QStringLiteral("changed");
        return true;
    }
    QString HelpElement() const override { return QStringLiteral("p"); }
    QLineEdit* Field;
};

// One request serves all the blocks, so the first one checks that a run leaves it unchanged. Each
// block has its own result.
TEST(TagFrame, ADialogAnswersItsCodeOnOkAndNothingOnCancel) {
    TGetAppData data;
    data.sData = QStringLiteral("id=x\r\n");
    data.ConfigString = QStringLiteral("DoingReplace=true;");
    // Text is captured by value because the returned step runs later, inside the dialog's event
    // loop. selectAll makes the typed keys replace what FormShow put there.
    const auto type = [](const QString& Text) {
        return [Text](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("edField"));
            ASSERT_NE(field, nullptr);
            field->selectAll();
            QTest::keyClicks(field, Text);
        };
    };
    // The step keeps the bare pointer, so Name must outlive it; string literals do.
    const auto click = [](const char* Name) {
        return [Name](QWidget* w) {
            auto* b = w->findChild<QPushButton*>(QLatin1String(Name));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };

    // OK: the texts, the browse folder and the edit code; the caller's request is untouched.
    {
        TSetAppData result;
        TModalAnswers answers({[](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("edField"));
            ASSERT_NE(field, nullptr);
            // The one-line field hands back the "\r\n" of the request unchanged, and the answer
            // below relies on that.
            EXPECT_EQ(field->text().toStdString(), "editing id=x\r\n");
            QTest::keyClick(field, Qt::Key_Return);
        }});
        // The third argument is the code for inserting and the fourth the one for editing.
        // DoingReplace=true in the request selects the fourth.
        EXPECT_EQ(RunTagForm<TEchoForm>(data, result, tdrSurround, tdrEditTag), tdrEditTag);
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(result.TextBuffA.toStdString(), "editing id=x\r\n");
        EXPECT_EQ(result.TextBuffC.toStdString(), "c");
        EXPECT_EQ(result.BrowseDir.toStdString(), "/tmp");
        EXPECT_EQ(data.sData.toStdString(), "id=x\r\n");
    }
    // Help opens the element's reference page in the browser, and the dialog stays.
    {
        QStringList opened;
        SetDesktopUrlOpener([&](const QUrl& Url) {
            opened << Url.toString();
            return true;
        });
        TSetAppData result;
        TModalAnswers answers({[&](QWidget* w) {
            // Help must leave the dialog open, so the step has to press Cancel itself or the run
            // would not return.
            click("btnHelp")(w);
            EXPECT_TRUE(w->isVisible());
            click("Cancelbutt")(w);
        }});
        EXPECT_EQ(RunTagForm<TEchoForm>(data, result, tdrSurround, tdrEditTag), tdrCancel);
        // Reset before the assertion below, which can leave the test early, and before the list
        // that the opener's lambda refers to is destroyed.
        SetDesktopUrlOpener(nullptr);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.constFirst().endsWith(QLatin1String("the-p-element")))
            << opened.constFirst().toStdString();
    }
    // Equal codes: the insert code whatever the request says.
    {
        TSetAppData result;
        TModalAnswers answers({click("OKButt")});
        EXPECT_EQ(RunTagForm<TEchoForm>(data, result, tdrInsert, tdrInsert), tdrInsert);
    }
    // Inserting: the insert code.
    {
        // A copy without the DoingReplace entry turns the same request into an insert. FormShow
        // then leaves the field empty, so the typed "x" is the whole text.
        TGetAppData insert = data;
        insert.ConfigString = QStringLiteral("HTMLSpec=x;");
        TSetAppData result;
        TModalAnswers ok({[](QWidget* w) {
            QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edField")),
                             QStringLiteral("x"));
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKButt")), Qt::LeftButton);
        }});
        EXPECT_EQ(RunTagForm<TEchoForm>(insert, result, tdrSurround, tdrEditTag), tdrSurround);
        EXPECT_EQ(result.TextBuffA.toStdString(), "x");
    }
    // Cancel, Escape and an answer the dialog refuses before Cancel: 0 and an empty answer.
    for (const auto& close : std::vector<TModalAnswers::TStep>{
             click("Cancelbutt"), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
             [&](QWidget* w) {
                 // The typed "bad" makes BuildAnswer return false, so OK has no effect and the
                 // Cancel that follows ends the run.
                 type(QStringLiteral("bad"))(w);
                 click("OKButt")(w);
                 EXPECT_TRUE(w->isVisible()) << "a refused answer keeps the dialog open";
                 click("Cancelbutt")(w);
             }}) {
        TSetAppData result;
        // Old text in the result shows that a cancelled run clears the answer rather than leaving
        // it alone.
        result.TextBuffA = QStringLiteral("stale");
        result.BrowseDir = QStringLiteral("stale");
        TModalAnswers answers({close});
        EXPECT_EQ(RunTagForm<TEchoForm>(data, result, tdrSurround, tdrEditTag), tdrCancel);
        EXPECT_TRUE(result.TextBuffA.isEmpty());
        EXPECT_TRUE(result.TextBuffB.isEmpty());
        EXPECT_TRUE(result.TextBuffC.isEmpty());
        EXPECT_TRUE(result.BrowseDir.isEmpty());
        EXPECT_FALSE(result.CodeA);
        EXPECT_FALSE(result.CodeB);
    }
}

TEST(TagFrame, NumberFieldsTakeDigitsAndStepWithinTheirBounds) {
    QWidget window;
    // The window owns both fields and destroys them when the test ends. The two numbers are the
    // lowest and highest value that stepping may reach.
    auto* field = new TTagNumberEdit(&window, 0, 99);
    auto* decimal = new TTagNumberEdit(&window, 0, 9999);
    decimal->AllowDecimal = true;
    window.show();
    field->setFocus();

    // The letters, the minus and the point are dropped key by key, so "1a-2.x" leaves "12".
    QTest::keyClicks(field, QStringLiteral("1a-2.x"));
    EXPECT_EQ(field->text().toStdString(), "12");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text().toStdString(), "1");
    // Up and Down step; the bounds hold.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text().toStdString(), "2");
    field->setText(QStringLiteral("99"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text().toStdString(), "99");
    field->setText(QString());
    // Stepping down from an empty field lands on the lower bound 0, not on -1.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text().toStdString(), "0");
    field->setMaxLength(2);
    field->setText(QString());
    QTest::keyClicks(field, QStringLiteral("123"));
    EXPECT_EQ(field->text().toStdString(), "12");

    // One decimal point where it is allowed; stepping keeps the fraction.
    decimal->setFocus();
    // The first point is taken; the second point and the percent sign are refused.
    QTest::keyClicks(decimal, QStringLiteral("12.5.%"));
    EXPECT_EQ(decimal->text().toStdString(), "12.5");
    QTest::keyClick(decimal, Qt::Key_Up);
    EXPECT_EQ(decimal->text().toStdString(), "13.5");
    // An empty field stays empty when it loses the focus.
    decimal->setText(QString());
    field->setFocus();
    EXPECT_TRUE(decimal->text().isEmpty());
}

TEST(TagFrame, SwatchesShowTheirColourAndResetToDefault) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TTagSwatch swatch = CreateTagSwatch(&window, QStringLiteral("pnlBgColor"));
    layout->addWidget(swatch.Row);
    window.show();
    // The reset button takes its name from the panel's: "pnl" gives way to "btnDef" and the rest
    // stays.
    EXPECT_EQ(swatch.Reset->objectName().toStdString(), "btnDefBgColor");
    EXPECT_TRUE(TagSwatchHex(swatch.Panel).isEmpty());

    const struct {
        const char* Css;
        const char* Hex;
    } cases[] = {{"red", "#FF0000"},
                 {"#0a0", "#00AA00"},
                 {"rgb(0, 0, 255)", "#0000FF"},
                 {"ff8000", "#FF8000"},
                 {"", ""},
                 {"nonsense", ""}};
    // The rows run on one swatch in this order, so the empty value after "ff8000" also shows that
    // a colour already set is taken away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Css);
        SetTagSwatchCss(swatch.Panel, QLatin1String(c.Css));
        EXPECT_EQ(TagSwatchHex(swatch.Panel).toUpper().toStdString(), c.Hex);
    }

    // A click opens the program's picker for the swatch; the reset button takes the colour away.
    TColorPickerHooks saved = ColorPickerHooks();
    int asked = 0;
    ColorPickerHooks().PickColor = [&](QWidget*, TEasyColor& Color) {
        ++asked;
        Color = EasyRgb(0x12, 0x34, 0x56);
        return true;
    };
    QTest::mouseClick(swatch.Panel, Qt::LeftButton);
    ColorPickerHooks() = saved;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TagSwatchHex(swatch.Panel).toUpper().toStdString(), "#123456");
    EXPECT_TRUE(swatch.Reset->isVisible());
    QTest::mouseClick(swatch.Reset, Qt::LeftButton);
    EXPECT_TRUE(TagSwatchHex(swatch.Panel).isEmpty());
    EXPECT_EQ(swatch.Panel->text().toStdString(), "Default");
}

} // namespace
