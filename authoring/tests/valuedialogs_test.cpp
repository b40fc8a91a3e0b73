// The CSS value dialogs headless: the shared number reader and text rules as tables, the Edit
// Value, Paragraph, Media Query and box dialogs filled from a caller's text and driven with key
// and mouse events, and every value they write read back by css-tree's grammar (each test
// checks its own values: CTest runs every test in a process of its own).
#include "authoring/boxdialog.h"
#include "authoring/cssvaluetext.h"
#include "authoring/editvaluedialog.h"
#include "authoring/numberedit.h"
#include "authoring/paragraphdialog.h"
#include "language/tests/nodeoracle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The declarations a test had a dialog write, for the grammar check at its end.
QStringList& WrittenDeclarations() {
    // A function-local static lives as long as the process. ExpectWrittenValuesMatchGrammar
    // empties it; if a test stops before that call, its lines stay for the next test in the same
    // process.
    static QStringList lines;
    return lines;
}

// Hands its argument back unchanged, so a call to Result() can be wrapped inside an expectation
// and recorded on the way.
QStringList Collected(const QStringList& Lines) {
    WrittenDeclarations() << Lines;
    return Lines;
}

// Every value Lines write parses in css-tree's grammar for its property (when node and
// css-tree are there); the collected lines are cleared.
void ExpectWrittenValuesMatchGrammar() {
    // The swap comes before the check for node, so the list is emptied even when the function
    // returns early.
    QStringList lines;
    std::swap(lines, WrittenDeclarations());
    // An empty answer means the package was found. Where it is missing, the test goes on without
    // the grammar check instead of failing.
    if (!NodePackageMissing("css-tree").isEmpty())
        return;
    QByteArray input;
    int count = 0;
    for (const QString& line : std::as_const(lines)) {
        // The first "=" divides name from value, so a value may hold more of them. The test below
        // drops a line without "=" (-1), one without a name (0) and a removal line such as
        // "margin-left=", where nothing follows.
        const qsizetype eq = line.indexOf(u'=');
        // "!important" is no part of a property's value grammar.
        if (eq <= 0 || eq == line.size() - 1 || line.contains(QLatin1String("!important")))
            continue;
        // One declaration per line with a tab between name and value: "margin=3px" goes to the
        // script as "margin", a tab and "3px".
        input += (line.left(eq) + u'\t' + line.mid(eq + 1) + u'\n').toUtf8();
        ++count;
    }
    // If each recorded line was a removal or !important, nothing would be checked; that counts as
    // a failure, not as a pass.
    ASSERT_GT(count, 0);
    QString error;
    const QString read = QString::fromUtf8(
        RunNodeScript(QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/oracle/cssvalues.mjs"),
                      "css-tree", {}, error, input));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList answers = read.split(u'\n', Qt::SkipEmptyParts);
    // One answer is due per line sent, so a script that stops halfway is noticed even if what it
    // did answer was "ok".
    EXPECT_EQ(answers.size(), count);
    for (const QString& answer : answers)
        EXPECT_EQ(answer.toStdString(), "ok");
}

std::string Joined(const QStringList& Lines) {
    return Lines.join(u'\n').toStdString();
}

// Lines of Result whose value is not empty, or whose name is in Names.
QStringList Lines(const QStringList& Result, const QStringList& Names = {}) {
    // Removal lines would clutter most expectations, so they are dropped unless the caller asks
    // for them by name. With Names holding "margin-left", the line "margin-left=" stays and
    // "margin-right=" goes.
    QStringList out;
    for (const QString& line : Result) {
        const QString name = line.section(u'=', 0, 0);
        if (!line.endsWith(u'=') || Names.contains(name))
            out << line;
    }
    return out;
}

// Runs Step on the next modal window, from the event loop that exec() runs.
void AnswerModal(std::function<void(QWidget*)> Step) {
    // AnswerModal must be called before the code that opens the dialog, since exec() blocks its
    // caller. The timer has no parent and deletes itself on both ways out.
    auto* timer = new QTimer;
    // The counter is shared because the lambda outlives this call, and a local variable would be
    // gone by the first tick.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, Step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // The timer is stopped before Step runs, because Step may spin the event loop, and
            // another tick would then answer the same dialog twice.
            timer->stop();
            timer->deleteLater();
            Step(modal);
            return;
        }
        // At 5 ms a tick this gives up after about 20 seconds. It records the failure but closes
        // nothing.
        if (++*ticks > 4000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window came up";
        }
    });
    timer->start(5);
}

} // namespace

// The number part is normalised while the rest of the text goes to Unit untouched. ".5em" gains a
// leading zero, "+3px" loses its plus, and "1." keeps its point with 0 decimals. A sign counts
// only at the start, so "10-5" splits into "10" and "-5". A lone "-" has no digit and is all unit.
TEST(CssValueText, NumberReaderKeepsSignDigitsAndOnePoint) {
    struct TCase {
        const char* Text;
        const char* Number;
        const char* Unit;
        int Decimals;
    } cases[] = {
        {".5em", "0.5", "em", 1},  {"+3px", "3", "px", 0},
        {"-.25", "-0.25", "", 2},  {"12px solid", "12", "px solid", 0},
        {"10-5", "10", "-5", 0},   {"", "", "", 0},
        {"0.5px", "0.5", "px", 1}, {"1.2.3", "1.2", ".3", 1},
        {"auto", "", "auto", 0},   {"-", "", "-", 0},
        {"  7  ", "7", "", 0},     {"1.", "1.", "", 0},
    };
    for (const TCase& c : cases) {
        const TCssNumberText n = ReadCssNumber(QString::fromLatin1(c.Text));
        EXPECT_EQ(n.Number.toStdString(), c.Number) << c.Text;
        EXPECT_EQ(n.Unit.toStdString(), c.Unit) << c.Text;
        EXPECT_EQ(n.Decimals, c.Decimals) << c.Text;
    }
}

// AddPxUnit adds "px" to a bare number other than 0 and leaves units and words alone. StripPxUnit
// takes off a lower-case "px" that follows a number, so "12PX" and "px" stay. StepCssNumber moves
// by whole ones, keeps unit and fraction, and counts an empty text as 0: "0.5" down gives "-0.5".
TEST(CssValueText, UnitsAndStepsKeepTheFraction) {
    struct TCase {
        const char* Function;
        const char* In;
        const char* Out;
    } cases[] = {
        {"add", "12", "12px"},   {"add", "0", "0"},         {"add", "1.5em", "1.5em"},
        {"add", "auto", "auto"}, {"add", "", ""},           {"add", "0.5", "0.5px"},
        {"add", "-3", "-3px"},   {"strip", "12px", "12"},   {"strip", "0.5px", "0.5"},
        {"strip", "1em", "1em"}, {"strip", "12PX", "12PX"}, {"strip", "-1.25px", "-1.25"},
        {"strip", "px", "px"},   {"up", "0.5", "1.5"},      {"up", "2em", "3em"},
        {"down", "0.5", "-0.5"}, {"down", "-0.5", "-1.5"},  {"up", "-0.5", "0.5"},
        {"up", "", "1"},         {"up", "12px", "13px"},    {"down", "1.25", "0.25"},
    };
    for (const TCase& c : cases) {
        const QString in = QString::fromLatin1(c.In);
        const std::string f = c.Function;
        // The last branch takes any name that is not one of the first three, so a misspelt
        // function in the table would be run as "down".
        const QString out = f == "add"     ? AddPxUnit(in)
                            : f == "strip" ? StripPxUnit(in)
                            : f == "up"    ? StepCssNumber(in, 1)
                                           : StepCssNumber(in, -1);
        EXPECT_EQ(out.toStdString(), c.Out) << f << " " << c.In;
    }
}

TEST(CssValueText, BoxSidesBordersAndShadows) {
    // Missing sides are filled as in the CSS shorthand: bottom from top, left from right. "1px 2px
    // 3px" gives 1 2 3 2. A fifth value is dropped, "px" is stripped but "em" is kept, and
    // "!important" does not count as a side.
    struct TSides {
        const char* Value;
        bool Split;
        const char* Sides; // top right bottom left
    } sides[] = {
        {"10px 20px", true, "10 20 10 20"},
        {"1px 2px 3px", true, "1 2 3 2"},
        {"1px 2em 3px 4px 5px", true, "1 2em 3 4"},
        {"0.5px 1px !important", true, "0.5 1 0.5 1"},
        {"10px", false, ""},
        {"", false, ""},
    };
    for (const TSides& c : sides) {
        QString t, r, b, l;
        // A single value is not split and returns false; what the four strings hold then is not
        // checked.
        EXPECT_EQ(SplitBoxSides(QString::fromLatin1(c.Value), t, r, b, l), c.Split) << c.Value;
        if (c.Split) {
            EXPECT_EQ(QStringList({t, r, b, l}).join(u' ').toStdString(), c.Sides) << c.Value;
        }
    }
    EXPECT_TRUE(IsSingleValue(QStringLiteral("10px !important")));
    EXPECT_FALSE(IsSingleValue(QStringLiteral("10px 5px")));

    // The shortest form is one value for four equal sides, or two when the opposite sides agree.
    // With only left and right equal, the four values are written out, although CSS would accept
    // three.
    struct TJoin {
        const char* Top;
        const char* Right;
        const char* Bottom;
        const char* Left;
        const char* Out;
    } joins[] = {{"5px", "5px", "5px", "5px", "5px"},
                 {"1px", "2px", "1px", "2px", "1px 2px"},
                 {"1px", "2px", "3px", "2px", "1px 2px 3px 2px"}};
    for (const TJoin& c : joins)
        EXPECT_EQ(JoinBoxSides(QLatin1String(c.Top), QLatin1String(c.Right),
                               QLatin1String(c.Bottom), QLatin1String(c.Left))
                      .toStdString(),
                  c.Out);

    // The three parts are told apart by what they are. A function such as rgb(1, 2, 3) stays in
    // one piece despite its spaces, the style comes back in lower case, and a part that is absent
    // is empty.
    struct TBorder {
        const char* Value;
        const char* Parts; // width|style|colour
    } borders[] = {
        {"1px solid red", "1|solid|red"},
        {"thick DASHED rgb(1, 2, 3)", "thick|dashed|rgb(1, 2, 3)"},
        {"0.5px double #00FF00", "0.5|double|#00FF00"},
        // A colour whose name holds a unit's letters is still a colour.
        {"2em groove lemonchiffon", "2em|groove|lemonchiffon"},
        {"none", "|none|"},
    };
    for (const TBorder& c : borders) {
        QString w, s, col;
        ParseBorderValue(QString::fromLatin1(c.Value), w, s, col);
        EXPECT_EQ((w + u'|' + s + u'|' + col).toStdString(), c.Parts) << c.Value;
    }
    // A bare width gains "px". The style decides whether there is a border at all: alone it is
    // enough, but a width and colour without it give an empty text.
    EXPECT_EQ(JoinBorderValue("2", "solid", "#FF0000").toStdString(), "2px solid #FF0000");
    EXPECT_EQ(JoinBorderValue("", "solid", "").toStdString(), "solid");
    EXPECT_EQ(JoinBorderValue("2", "", "red").toStdString(), "");

    EXPECT_EQ(JoinShadowValue(true, "2", "3", "4", "", "#808080").toStdString(),
              "inset 2px 3px 4px #808080");
    // Both offsets are needed, so a missing second one gives no shadow at all, whereas two zero
    // offsets are a valid pair and are written without a unit.
    EXPECT_EQ(JoinShadowValue(false, "0", "", "", "", "red").toStdString(), "");
    EXPECT_EQ(JoinShadowValue(false, "0", "0", "0", "", "").toStdString(), "0 0 0");
    const TBoxShadowParts p =
        ParseBoxShadow(QStringLiteral("inset 2px 3px 4px 1px rgba(0, 0, 0, 0.5)"));
    EXPECT_TRUE(p.Inset);
    EXPECT_EQ(QStringList({p.X, p.Y, p.Blur, p.Spread, p.Color}).join(u'|').toStdString(),
              "2|3|4|1|rgba(0, 0, 0, 0.5)");
    // The colour may come before the lengths. These are then assigned in order, 0.5 and 1 to the
    // offsets, and the blur stays empty because no third length follows.
    const TBoxShadowParts q = ParseBoxShadow(QStringLiteral("red 0.5px 1px"));
    EXPECT_EQ(QStringList({q.X, q.Y, q.Blur, q.Color}).join(u'|').toStdString(), "0.5|1||red");
}

TEST(EditValueDialog, SplitsTheValueIntoNumberAndUnit) {
    const QString list = QStringLiteral("%|pt|in|pc|mm|cm|px|em|ex");
    // Mode 1 shows the unit list, mode 2 a fixed percent sign, and mode 0 neither. With Match the
    // unit must come from the list: "vw" is not there, so the second entry, "pt", is used. Without
    // Match an unlisted unit is shown and written as it was read, as "em" or "-5" are.
    struct TCase {
        const char* Value;
        int Mode;
        const char* Units;
        bool Match;
        const char* Shown;
        const char* Unit;
        double Step;
        const char* Result;
    } cases[] = {
        {".5em", 1, "px|em", false, "0.5", "em", 0.1, "0.5em"},
        {"0.5px", 1, "px|em", true, "0.5", "px", 0.1, "0.5px"},
        {"+3px", 1, "px|em", false, "3", "px", 1, "3px"},
        {"-.25", 0, "", false, "-0.25", "", 0.01, "-0.25"},
        {"12px solid", 1, "px|em", false, "12", "px solid", 1, "12px solid"},
        {"12px solid", 1, "%|pt|in|pc|mm|cm|px|em|ex", true, "12", "pt", 1, "12pt"},
        {"10-5", 1, "", false, "10", "-5", 1, "10-5"},
        // No value: a blank field, and OK on it gives none.
        {"", 1, "px|em", false, "", "px", 1, ""},
        // Four decimals are kept; a first empty entry is the choice of no unit.
        {"1.125", 1, "|%|px", false, "1.125", "", 0.01, "1.125"},
        {"1.15", 1, "|%|px", false, "1.15", "", 0.01, "1.15"},
        {"12PX", 1, "%|pt|in|pc|mm|cm|px|em|ex", true, "12", "px", 1, "12px"},
        {"12vw", 1, "%|pt|in|pc|mm|cm|px|em|ex", true, "12", "pt", 1, "12pt"},
        // No match in a one-entry list: its only entry, not one past it.
        {"12vw", 1, "px", true, "12", "px", 1, "12px"},
        {"50", 2, "", false, "50", "", 1, "50%"},
        {"7.5", 0, "", false, "7.5", "", 0.1, "7.5"},
    };
    for (const TCase& c : cases) {
        TfmEditNum dialog;
        dialog.Load(QString::fromLatin1(c.Value), c.Mode, QString::fromLatin1(c.Units), c.Match);
        EXPECT_EQ(dialog.edValue->text().toStdString(), c.Shown) << c.Value;
        EXPECT_EQ(dialog.cbxUnits->currentText().toStdString(), c.Unit) << c.Value;
        // The step follows the decimals of the number: none gives 1, one gives 0.1, two give 0.01.
        // It gets no finer, so "1.125" steps by 0.01 as well.
        EXPECT_DOUBLE_EQ(dialog.edValue->singleStep(), c.Step) << c.Value;
        EXPECT_EQ(dialog.ResultText().toStdString(), c.Result) << c.Value;
        // The dialog is not shown here, so isVisible() is false for its children; isHidden() still
        // tells which of them were hidden on purpose.
        EXPECT_EQ(dialog.cbxUnits->isVisible() || !dialog.cbxUnits->isHidden(), c.Mode == 1);
        EXPECT_EQ(!dialog.lbPercent->isHidden(), c.Mode == 2);
    }
    TfmEditNum empty;
    // Empty entries count, also one after a trailing separator: "px||em|" makes four. An empty
    // text makes no entries rather than one empty one.
    empty.LoadUnits(QStringLiteral("px||em|"));
    EXPECT_EQ(empty.cbxUnits->count(), 4);
    empty.LoadUnits(QString());
    EXPECT_EQ(empty.cbxUnits->count(), 0);
    Q_UNUSED(list);
}

TEST(EditValueDialog, TypingAndArrowKeysSetStepAndDecimals) {
    struct TCase {
        const char* Start;
        const char* Keys; // typed after selecting all; "U"/"D" are Up and Down
        const char* Shown;
        double Step;
        const char* Result;
    } cases[] = {
        {"0", "1.5", "1.5", 0.1, "1.5px"},
        {"1.5", "2", "2", 1, "2px"},
        {"0", "-0.25", "-0.25", 0.01, "-0.25px"},
        // The fraction is kept through the arrow keys.
        {"0.5px", "U", "0.6", 0.1, "0.6px"},
        {"0.5px", "DD", "0.3", 0.1, "0.3px"},
        {"3px", "UU", "5", 1, "5px"},
        {"12px", "\b", "", 1, ""},
    };
    for (const TCase& c : cases) {
        TfmEditNum dialog;
        dialog.Load(QString::fromLatin1(c.Start), 1, QStringLiteral("px|em"), true);
        dialog.show();
        // Key handling and focus depend on the active window, which the offscreen platform may not
        // set by itself.
        QApplication::setActiveWindow(&dialog);
        dialog.edValue->setFocus();
        // With the old number selected, the first typed character replaces it; the arrow keys step
        // the number instead.
        dialog.edValue->selectAll();
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == 'U')
                QTest::keyClick(dialog.edValue, Qt::Key_Up);
            else if (*k == 'D')
                QTest::keyClick(dialog.edValue, Qt::Key_Down);
            else if (*k == '\b')
                QTest::keyClick(dialog.edValue, Qt::Key_Backspace);
            else
                QTest::keyClicks(dialog.edValue, QString(QLatin1Char(*k)));
        }
        // The arrows use the step taken from the number's decimals: "0.5px" with two Downs goes
        // 0.5, 0.4, 0.3.
        EXPECT_EQ(dialog.edValue->text().toStdString(), c.Shown) << c.Start << " " << c.Keys;
        // The step is worked out again as text is typed. Replacing "1.5" by "2" brings it from 0.1
        // back to 1.
        EXPECT_DOUBLE_EQ(dialog.edValue->singleStep(), c.Step) << c.Start << " " << c.Keys;
        // Once Backspace has emptied the field the result is empty as well, not a bare "px".
        EXPECT_EQ(dialog.ResultText().toStdString(), c.Result) << c.Start << " " << c.Keys;
    }
}

TEST(EditValueDialog, OkGivesTheEditedTextAndCancelLeavesIt) {
    QString value = QStringLiteral("1.5em");
    // Queued first, since EditNumValueText blocks until the dialog closes.
    AnswerModal([](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmEditNum*>(Modal);
        ASSERT_TRUE(dialog);
        // One decimal means a step of 0.1, so Up turns 1.5 into 1.6 and leaves the unit.
        QTest::keyClick(dialog->edValue, Qt::Key_Up);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(EditNumValueText(value, 1, QStringLiteral("px|em"), true));
    EXPECT_EQ(value.toStdString(), "1.6em");

    AnswerModal([](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmEditNum*>(Modal);
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->edValue, QStringLiteral("9"));
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    // Cancel drops the typed 9: the call returns false and the caller's string is not written.
    EXPECT_FALSE(EditNumValueText(value, 2, QString(), false));
    EXPECT_EQ(value.toStdString(), "1.6em");

    // OK on what the dialog showed keeps the text as written: no rounding, no unit added.
    for (const char* kept : {"1.125", "2.50EM", "", "calc(1em + 2px)"}) {
        value = QString::fromLatin1(kept);
        AnswerModal([](QWidget* Modal) {
            auto* dialog = qobject_cast<TfmEditNum*>(Modal);
            ASSERT_TRUE(dialog);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        // False means that nothing changed, not just that Cancel was pressed, so a caller can skip
        // its update. Written from the boxes, "2.50EM" would come back in another form.
        EXPECT_FALSE(EditNumValueText(value, 1, QStringLiteral("%|px|em"), false)) << kept;
        EXPECT_EQ(value.toStdString(), kept);
    }
}

TEST(ParagraphDialog, LinesInAndOut) {
    struct TCase {
        const char* In;
        const char* Out; // every line, in the written order
    } cases[] = {
        {"margin-left=10px", "text-align=|margin-left=10px|margin-right=|margin-top=|"
                             "margin-bottom=|word-spacing=|text-indent=|line-height="},
        {"MARGIN-LEFT=-5px|text-align=center|line-height=1.5",
         "text-align=center|margin-left=-5px|margin-right=|margin-top=|margin-bottom=|"
         "word-spacing=|text-indent=|line-height=1.5"},
        // Fractions keep their point.
        {"margin-top=1.5em|word-spacing=0.25px",
         "text-align=|margin-left=|margin-right=|margin-top=1.5em|margin-bottom=|"
         "word-spacing=0.25px|text-indent=|line-height="},
        // What the boxes cannot show stays as written.
        {"margin-left=auto|margin-right=inherit|text-indent=calc(1em + 2px)|line-height=inherit|"
         "margin-bottom=10px !important",
         "text-align=|margin-left=auto|margin-right=inherit|margin-top=|"
         "margin-bottom=10px !important|word-spacing=|text-indent=calc(1em + 2px)|"
         "line-height=inherit"},
        {"", "text-align=|margin-left=|margin-right=|margin-top=|margin-bottom=|word-spacing=|"
             "text-indent=|line-height="},
    };
    for (const TCase& c : cases) {
        TfmCssParagraph dialog;
        // SkipEmptyParts turns the empty input of the last row into an empty list; a plain split
        // would give one empty line.
        dialog.Load(QString::fromLatin1(c.In).split(u'|', Qt::SkipEmptyParts));
        // Result() gives all eight lines in a fixed order whatever the order of the input, with
        // names in lower case. An empty value stands for a property the rule does not have.
        EXPECT_EQ(Collected(dialog.Result()).join(u'|').toStdString(), c.Out) << c.In;
    }
    ExpectWrittenValuesMatchGrammar();
}

TEST(ParagraphDialog, TypedNumbersReplaceKeptValues) {
    // The boxes are indexed in the written order of the lengths: 0 is margin-left, 2 is margin-top
    // and 3 is margin-bottom.
    TfmCssParagraph dialog;
    dialog.Load({QStringLiteral("margin-left=auto"), QStringLiteral("margin-top=2px")});
    dialog.show();
    // A value that is no number leaves the box empty and appears as its placeholder; it is written
    // back until something is typed over it.
    EXPECT_EQ(dialog.edLength[0]->placeholderText().toStdString(), "auto");
    // Letters are refused by the number box; the typed number takes the unit box's unit.
    dialog.edLength[0]->setFocus();
    QTest::keyClicks(dialog.edLength[0], QStringLiteral("x1.5"));
    dialog.cbxUnit[0]->setCurrentText(QStringLiteral("em"));
    // Up reads the 2 that was loaded and makes it 3, with the px it came with.
    QTest::keyClick(dialog.edLength[2], Qt::Key_Up);
    QTest::mouseClick(dialog.edLength[3], Qt::LeftButton);
    QTest::keyClicks(dialog.edLength[3], QStringLiteral("-4"));
    // Lines drops the properties left empty, so just the three edited ones remain.
    EXPECT_EQ(Joined(Lines(Collected(dialog.Result()))),
              "margin-left=1.5em\nmargin-top=3px\nmargin-bottom=-4px");
    ExpectWrittenValuesMatchGrammar();
}

TEST(MediaQueryDialog, BuildsTheQueryInListOrder) {
    // Gathers the queries that are not empty, for one run of the script after the loop.
    QByteArray written;
    struct TCase {
        const char* Ticked; // after unticking "all"
        const char* MaxWidth;
        const char* MinWidth;
        const char* MaxDevice;
        const char* MinDevice;
        const char* Orientation;
        const char* Query;
    } cases[] = {
        {"screen,print", "600", "", "", "", "", "print, screen and (max-width:600px)"},
        {"", "", "320", "", "", "", "(min-width: 320px)"},
        {"all", "", "", "1024", "480", "portrait",
         "all and (max-device-width: 1024px) and (min-device-width: 480px) and "
         "(orientation: portrait)"},
        {"", "", "", "", "", "", ""},
    };
    for (const TCase& c : cases) {
        TfmCssMediaType dialog;
        // A fresh dialog has "all" ticked and current, and its result is "all" before anything is
        // touched.
        EXPECT_EQ(dialog.lbTitle->text().toStdString(), "all");
        EXPECT_EQ(dialog.Result().toStdString(), "all");
        // Unticked first, so that each row begins with no type ticked and "all" can be asked for
        // on purpose.
        dialog.SetTypeChecked(QStringLiteral("all"), false);
        for (const QString& type : QString::fromLatin1(c.Ticked).split(u',', Qt::SkipEmptyParts))
            EXPECT_TRUE(dialog.SetTypeChecked(type, true));
        dialog.edMaxWidth->setText(QLatin1String(c.MaxWidth));
        dialog.edMinWidth->setText(QLatin1String(c.MinWidth));
        dialog.edMaxDeviceWidth->setText(QLatin1String(c.MaxDevice));
        dialog.edMinDeviceWidth->setText(QLatin1String(c.MinDevice));
        dialog.cbxOrientation->setEditText(QLatin1String(c.Orientation));
        // Types come in the order of the list, not of ticking: "screen,print" gives "print,
        // screen". Conditions are joined with "and", and without a type the query begins with its
        // first condition. With nothing set it is empty.
        EXPECT_EQ(dialog.Result().toStdString(), c.Query);
        if (!dialog.Result().isEmpty())
            written += dialog.Result().toUtf8() + '\n';
    }
    // What the dialog builds reads as a media query.
    if (NodePackageMissing("css-tree").isEmpty()) {
        QString error;
        const QString read = QString::fromUtf8(RunNodeScript(
            QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/oracle/mediaqueries.mjs"), "css-tree",
            {}, error, written));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Three of the four rows build a query, so three answers are due; a new row with a query
        // needs another "ok" here.
        EXPECT_EQ(read.toStdString(), "ok\nok\nok\n");
    }
    TfmCssMediaType dialog;
    // The title and the description follow the current row, which is separate from the ticks that
    // make up the query.
    dialog.lbTypes->setCurrentRow(8);
    EXPECT_EQ(dialog.lbTitle->text().toStdString(), "tty");
    EXPECT_TRUE(dialog.lbInfo->text().endsWith(QLatin1String("with the \"tty\" media type.")));
    // A width typed with a decimal point keeps it; letters are refused.
    dialog.SetTypeChecked(QStringLiteral("all"), false);
    QTest::keyClicks(dialog.edMaxWidth, QStringLiteral("767.98x"));
    EXPECT_EQ(dialog.Result().toStdString(), "(max-width:767.98px)");
}

TEST(BoxDialog, ReadsAndWritesTheRule) {
    // The border longhands that a shorthand may have to take out of the rule. The loop below
    // checks those ending in "-style" for each row.
    const QStringList borderRemovals = {
        "border-width",        "border-top-width",    "border-left-width",  "border-right-width",
        "border-bottom-width", "border-style",        "border-top-style",   "border-left-style",
        "border-right-style",  "border-bottom-style", "border-color",       "border-top-color",
        "border-left-color",   "border-right-color",  "border-bottom-color"};
    struct TCase {
        const char* In;
        const char* Out; // the lines with a value, and the removal lines named in Removals
        const char* Removals;
    } cases[] = {
        {"margin=10px 20px",
         "margin=10px 20px\nmargin-left=\nmargin-right=\nmargin-top=\n"
         "margin-bottom=",
         "margin-left,margin-right,margin-top,margin-bottom"},
        {"margin=10px", "margin=10px\nmargin-left=\nmargin-right=\nmargin-top=\nmargin-bottom=",
         "margin-left,margin-right,margin-top,margin-bottom"},
        {"margin=0.5px 1em 2px", "margin=0.5px 1em 2px 1em", ""},
        {"margin-top=1px|margin-right=2px|margin-bottom=3px|margin-left=2px",
         "margin=1px 2px 3px 2px", ""},
        {"border=1px solid red", "border=1px solid red", ""},
        {"border-width=2px|border-color=blue", "border-width=2px\nborder-color=blue", ""},
        {"padding=5px 5px 5px 5px|width=50%|height=0.5px", "width=50%\nheight=0.5px\npadding=5px",
         ""},
        {"border-radius=4px|border-top-left-radius=0",
         "border-radius=4px\n"
         "border-top-left-radius=0",
         ""},
    };
    for (const TCase& c : cases) {
        TfmCssBox dialog(nullptr, false);
        dialog.Load(QString::fromLatin1(c.In).split(u'|'));
        const QStringList result = Collected(dialog.Result());
        // Rows that name removals check that a written margin shorthand also clears the four
        // longhands, which could otherwise still override it. Other rows leave the removal lines
        // out of the comparison.
        EXPECT_EQ(Joined(Lines(result, QString::fromLatin1(c.Removals).split(u','))), c.Out)
            << c.In;
        // The shorthand form takes out the longhand border styles; a width or colour only
        // where its box says so.
        for (const QString& name : borderRemovals)
            if (name.endsWith(QLatin1String("-style"))) {
                EXPECT_TRUE(result.contains(name + u'=')) << c.In << " " << name.toStdString();
            }
        // None of these rules has a shadow, so even the line that would remove one must be absent.
        EXPECT_FALSE(result.join(u'\n').contains(QLatin1String("box-shadow"))) << c.In;
    }

    // A radius of two values is neither shown nor written.
    TfmCssBox radius(nullptr, false);
    radius.Load({QStringLiteral("border-radius=10px 5px")});
    // A box holds a single radius, so for two values it is hidden rather than showing half of
    // them, and the rule's own text is left alone.
    EXPECT_TRUE(radius.edRadius[0]->isHidden());
    EXPECT_FALSE(radius.Result().join(u'\n').contains(QLatin1String("radius")));

    // Without shorthands: the longhands, one border-color for equal colours.
    TfmCssBox longhand(nullptr, false);
    longhand.Load({QStringLiteral("border=2px dashed #00FF00")});
    // Unticked after loading, so the border read as one shorthand is written out as width, style
    // and colour. The four sides are equal, which lets each of them go on one line.
    longhand.chkShortHand->setChecked(false);
    EXPECT_EQ(Joined(Lines(Collected(longhand.Result()))),
              "border-width=2px\nborder-style=dashed\nborder-color=#00FF00");
    ExpectWrittenValuesMatchGrammar();
}

TEST(BoxDialog, BoxShadowListIsKeptAndWrittenOnlyWhenChanged) {
    // Two shadows in one value: the boxes show the first, and the second has to come through the
    // edits below unchanged.
    const QStringList rule = {QStringLiteral("color=red"),
                              QStringLiteral("box-shadow=1px 1px red, inset 0 0 3px blue")};
    TfmCssBox dialog(nullptr, false);
    dialog.Load(rule);
    dialog.show();
    EXPECT_EQ(dialog.edX->text().toStdString(), "1");
    EXPECT_EQ(dialog.edY->text().toStdString(), "1");
    EXPECT_FALSE(dialog.chkInset->isChecked());
    // Other pages changed, the shadow not: no box-shadow line.
    dialog.edMargin[TfmCssBox::sAll]->setText(QStringLiteral("3"));
    EXPECT_FALSE(dialog.Result().join(u'\n').contains(QLatin1String("box-shadow")));

    // Page 2 holds the shadow boxes. It is brought to the front before they receive keys.
    dialog.tabs->setCurrentIndex(2);
    QTest::keyClick(dialog.edX, Qt::Key_Up);
    QTest::keyClicks(dialog.edBlur, QStringLiteral("2.5"));
    // The track bar follows its box, here from 1 to 2 after the Up key; further down the link is
    // tried in the other direction.
    EXPECT_EQ(dialog.tbX->value(), 2);
    // The colour was not touched and stays "red"; the blur is inserted before it, where the syntax
    // wants it.
    EXPECT_TRUE(Collected(dialog.Result())
                    .contains(QStringLiteral("box-shadow=2px 1px 2.5px red, inset 0 0 3px blue")));
    EXPECT_TRUE(dialog.PreviewHtml().contains(
        QLatin1String("box-shadow: 2px 1px 2.5px red, inset 0 0 3px blue;")));

    // The track bar writes its position into its box.
    dialog.tbY->setValue(-4);
    EXPECT_EQ(dialog.edY->text().toStdString(), "-4");
    // Zero offsets and no blur or spread take the first shadow out, the rest stays.
    dialog.edX->setText(QStringLiteral("0"));
    dialog.edY->setText(QStringLiteral("0"));
    dialog.edBlur->clear();
    EXPECT_TRUE(dialog.Result().contains(QStringLiteral("box-shadow=inset 0 0 3px blue")));

    // A rule without a shadow: the page left at zero writes nothing; set, it writes one.
    TfmCssBox none(nullptr, false);
    none.Load({QStringLiteral("margin=0")});
    EXPECT_FALSE(none.Result().join(u'\n').contains(QLatin1String("box-shadow")));
    none.show();
    // The click is aimed at the tick mark near the left edge, because the middle of a wide check
    // box may lie outside its clickable part.
    QTest::mouseClick(none.chkInset, Qt::LeftButton, {}, QPoint(6, none.chkInset->height() / 2));
    // Inset alone is a change, but with both offsets at zero there is no shadow to write, so the
    // line comes out empty.
    EXPECT_TRUE(none.Result().contains(QStringLiteral("box-shadow=")));
    none.edX->setText(QStringLiteral("2"));
    // One offset that is not zero makes it a shadow: the other is written as 0, and the colour
    // nobody chose as #808080.
    EXPECT_TRUE(
        Collected(none.Result()).contains(QStringLiteral("box-shadow=inset 2px 0 #808080")));
    ExpectWrittenValuesMatchGrammar();
}

// What OK writes: nothing without a change, only the declarations a change belongs to, and a
// value the boxes cannot show (var(), a function) as written unless its own boxes are filled.
TEST(BoxDialog, OkWritesOnlyWhatChangedAndKeepsWhatItCannotRead) {
    // A rule with var() values the boxes cannot hold, one plain margin, and a colour that is not
    // this dialog's business. None of the expected outputs below may mention that colour.
    const char* const card = "border=var(--bs-card-border-width) solid var(--bs-card-border-color)"
                             "|height=var(--bs-card-height)|margin=0px|color=red";
    struct TCase {
        const char* Why;
        const char* In;
        // An empty function stands for a user who presses OK without touching anything; the loop
        // tests for it before calling.
        std::function<void(TfmCssBox&)> Act;
        const char* Out;
    } cases[] = {
        {"unchanged", card, {}, ""},
        {"unchanged longhands", "margin-top=+1PX|border-left=1px dotted|padding=0 0 0 0", {}, ""},
        {"the margin changed", card,
         [](TfmCssBox& D) { D.edMargin[TfmCssBox::sAll]->setText(QStringLiteral("3")); },
         "margin=3px"},
        {"a border typed over the kept one", card,
         [](TfmCssBox& D) {
             // Width and style are both set because a border without a style is written as
             // nothing. The new text then replaces the whole var() border, its colour included.
             D.edBorder[TfmCssBox::sAll]->setText(QStringLiteral("2"));
             D.cbxStyle[TfmCssBox::sAll]->setEditText(QStringLiteral("dashed"));
         },
         "border=2px dashed"},
        {"!important stays with a changed value", "margin=0 auto !important",
         [](TfmCssBox& D) { D.edMargin[TfmCssBox::sTop]->setText(QStringLiteral("5")); },
         "margin=5px auto 0 auto !important"},
        {"a var() colour kept beside a changed width", "border-color=var(--x)|border-width=1px",
         [](TfmCssBox& D) { D.edBorder[TfmCssBox::sAll]->setText(QStringLiteral("2")); },
         "border-width=2px"},
        {"without shorthands, the kept border stays", card,
         [](TfmCssBox& D) {
             // Switching the shorthand off is no edit of the border: the kept value is not split
             // into longhands, and the padding is the single line written.
             D.chkShortHand->setChecked(false);
             D.edPadding[TfmCssBox::sAll]->setText(QStringLiteral("1em"));
         },
         "padding=1em"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TfmCssBox dialog(nullptr, false);
        dialog.Load(QString::fromLatin1(c.In).split(u'|'));
        if (c.Act)
            c.Act(dialog);
        // Changes() compares with what was loaded, where Result() writes the rule in full. "+1PX"
        // and "0 0 0 0" would look different when rewritten, but untouched they give no line.
        EXPECT_EQ(Joined(Collected(dialog.Changes())), c.Out);
    }
    // The boxes show no piece of a value they cannot hold; the placeholder says what stays.
    TfmCssBox dialog(nullptr, false);
    dialog.Load(QString::fromLatin1(card).split(u'|'));
    // The box is empty, yet the height is not lost: an empty box over a kept value does not mean
    // removal.
    EXPECT_EQ(dialog.edHeight->text().toStdString(), "");
    EXPECT_EQ(dialog.edHeight->placeholderText().toStdString(), "var(--bs-card-height)");
    EXPECT_EQ(dialog.edBorder[TfmCssBox::sAll]->placeholderText().toStdString(),
              "var(--bs-card-border-width) solid var(--bs-card-border-color)");
    ExpectWrittenValuesMatchGrammar();
}

TEST(ParagraphDialog, OkWithoutAChangeWritesNothing) {
    TfmCssParagraph dialog;
    dialog.Load({QStringLiteral("line-height=1.15"), QStringLiteral("margin-top=+2PX"),
                 QStringLiteral("text-indent=calc(1em + 2px) !important")});
    // Neither the "+2PX" that the number reader would tidy nor the calc() with its !important
    // counts as changed.
    EXPECT_EQ(Joined(dialog.Changes()), "");
    dialog.edLength[2]->setText(QStringLiteral("4"));
    // The new number takes over the unit as the rule wrote it, capitals included.
    EXPECT_EQ(Joined(dialog.Changes()), "margin-top=4PX");
}

TEST(BoxDialog, ShadowOnlyMode) {
    struct TCase {
        const char* In;
        const char* Keys; // "I" clicks Inset, "X" steps X up
        const char* Out;
    } cases[] = {
        {"", "", ""},
        {"inset 2px 3px 4px 1px rgba(0, 0, 0, 0.5)", "",
         "inset 2px 3px 4px 1px rgba(0, 0, 0, 0.5)"},
        {"inset 2px 3px 4px 1px rgba(0, 0, 0, 0.5)", "I", "2px 3px 4px 1px rgba(0, 0, 0, 0.5)"},
        {"1px 1px red, 2px 2px blue", "X", "2px 1px red, 2px 2px blue"},
        {"0.5px 0.5px 1px", "X", "1.5px 0.5px 1px #808080"},
    };
    for (const TCase& c : cases) {
        TfmCssBox dialog(nullptr, false);
        // This mode takes the bare value of one property, not "name=value" lines, and ShadowResult
        // gives back the same form.
        dialog.LoadShadow(QString::fromLatin1(c.In));
        dialog.show();
        // The other tabs are hidden and the page with index 2 is in front, so nothing but the
        // shadow can be edited.
        EXPECT_FALSE(dialog.tabs->isTabVisible(0));
        EXPECT_EQ(dialog.pages->currentIndex(), 2);
        // Each letter is one user action. "X" raises the first offset by 1 and keeps its fraction,
        // so 0.5px becomes 1.5px, and shadows after the first are not touched.
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == 'I')
                QTest::mouseClick(dialog.chkInset, Qt::LeftButton, {},
                                  QPoint(6, dialog.chkInset->height() / 2));
            else
                QTest::keyClick(dialog.edX, Qt::Key_Up);
        }
        // A shadow that came without a colour is written with #808080 once it is edited; the empty
        // row stays empty.
        const QString out = dialog.ShadowResult();
        EXPECT_EQ(out.toStdString(), c.Out) << c.In << " " << c.Keys;
        // The grammar check needs a property name, which this mode leaves out, so it is added
        // here.
        if (!out.isEmpty())
            WrittenDeclarations() << QStringLiteral("box-shadow=") + out;
    }
    ExpectWrittenValuesMatchGrammar();
}

TEST(BoxDialog, SizesAndBordersPagesMirrorTheWidths) {
    TfmCssBox dialog(nullptr, false);
    dialog.Load({QStringLiteral("border-left=3px dotted blue")});
    dialog.show();
    // The left border width has a box on two pages, and loading fills both.
    EXPECT_EQ(dialog.edBorder2[TfmCssBox::sLeft]->text().toStdString(), "3");
    EXPECT_EQ(dialog.cbxStyle[TfmCssBox::sLeft]->currentText().toStdString(), "dotted");
    // The step from 3 to 4 must reach the box on the other page, or the two would disagree about
    // one width.
    QTest::keyClick(dialog.edBorder[TfmCssBox::sLeft], Qt::Key_Up);
    EXPECT_EQ(dialog.edBorder2[TfmCssBox::sLeft]->text().toStdString(), "4");
    // Now from the second page to the first, this time with a fraction.
    dialog.edBorder2[TfmCssBox::sTop]->setText(QStringLiteral("1.5"));
    EXPECT_EQ(dialog.edBorder[TfmCssBox::sTop]->text().toStdString(), "1.5");
    // The top side needs a style before its width is written; without one the border would come
    // out empty.
    dialog.cbxStyle[TfmCssBox::sTop]->setEditText(QStringLiteral("solid"));
    const QStringList out = Lines(Collected(dialog.Result()));
    // The sides differ, so each gets its own shorthand in place of one common border. The left one
    // keeps the style and colour it was loaded with.
    EXPECT_TRUE(out.contains(QStringLiteral("border-left=4px dotted blue"))) << Joined(out);
    EXPECT_TRUE(out.contains(QStringLiteral("border-top=1.5px solid"))) << Joined(out);
    // The preview is built from the current boxes, so it already shows the stepped width of 4px
    // rather than the loaded 3px.
    const QString page = dialog.PreviewHtml();
    EXPECT_TRUE(page.contains(QLatin1String("#test { background-color: #D2E9FF; "
                                            "border-left: 4px dotted blue;")))
        << page.toStdString();
    // A value cannot end the preview's style element.
    dialog.edWidth->setText(QStringLiteral("1px</style><script>"));
    EXPECT_FALSE(dialog.PreviewHtml().contains(QLatin1String("</style><script>")));
    ExpectWrittenValuesMatchGrammar();
}
