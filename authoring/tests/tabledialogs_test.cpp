// The Table and Table Cell dialogs: their reading and building rules as tables, the forms driven
// offscreen with real keys and clicks, their markup read back by tidy and html5lib, and the two
// commands end to end in the sandboxed main window with one undo each.
#include "authoring/tabledialogs.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/tagcommands.h"
#include "foundation/messagetexts.h"
#include "remote/tests/support/modalanswers.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Stands in for what the editor hands a dialog. The config string is a run of "name=value;" pairs,
// and DoingReplace=true turns an insertion into an edit of an existing tag. Attributes is one
// "name=value" per line, each ended by CRLF. The tab in CodeIndent is what the expected grids are
// written with; a test that wants another indent overwrites it.
TGetAppData Request(bool Edit, const QString& Attributes = QString(), bool Xhtml = false) {
    TGetAppData d;
    d.ConfigString = QStringLiteral("HTMLSpec=x.ini;");
    if (Edit)
        d.ConfigString += QStringLiteral("DoingReplace=true;");
    d.sData = Attributes;
    d.DocIsXHTML = Xhtml;
    d.CodeIndent = QStringLiteral("\t");
    return d;
}

// ---- table rules

TEST(TableRules, BuildsTheTableItsGridAndTheRemovedLegacyAttributes) {
    // Left without its closing ">" on purpose. A row adds ">" when the table gets a style, or "
    // style=\"\">" when it gets none and an old style has to go. The row that writes padding and
    // spacing spells its list out, because those two names must then be missing from it.
    const QString removed = QStringLiteral(
        "<table width=\"\" height=\"\" bordercolor=\"\" bgcolor=\"\" cellpadding=\"\" "
        "cellspacing=\"\"");
    // Fill changes a freshly constructed state, so a row names just the fields it is about. On
    // insertion A is the whole markup and B stays empty. On an edit A is a tag holding the
    // attributes to set, and B a tag whose empty values name the attributes to take away.
    struct Case {
        const char* Title;
        std::function<void(TTableState&)> Fill;
        bool Edit;
        QString A;
        QString B;
    };
    const Case cases[] = {
        {"two rows of three cells",
         [](TTableState& s) {
             // Two rows of three cells: the rows are indented by one CodeIndent and the cells by
             // two, lines are joined with CRLF, and nothing follows the closing tag. Changing any
             // of these breaks the exact comparison below.
             s.Rows = QStringLiteral("2");
             s.Columns = QStringLiteral("3");
         },
         false,
         QStringLiteral("<table>\r\n"
                        "\t<tr>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t</tr>\r\n"
                        "\t<tr>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t</tr>\r\n"
                        "</table>"),
         QString()},
        {"no rows: no grid at all", [](TTableState& s) { s.Columns = QStringLiteral("3"); }, false,
         QStringLiteral("<table>\r\n</table>"), QString()},
        {"a negative count makes no rows",
         [](TTableState& s) {
             // "-2" is a whole number, so the build succeeds and merely yields no rows. A lone "-"
             // is no number and fails the build, as the next test shows.
             s.Rows = QStringLiteral("-2");
             s.Columns = QStringLiteral("1");
         },
         false, QStringLiteral("<table>\r\n</table>"), QString()},
        {"padding 1 and spacing 2 are the defaults, not written",
         [](TTableState& s) {
             // Leaving out a default is not enough on an edit: the tag may already carry another
             // value, so both names also stand in B to be removed.
             s.CellPad = QStringLiteral("1");
             s.CellSp = QStringLiteral("2");
         },
         true, QStringLiteral("<table>"), removed + QStringLiteral(" style=\"\">")},
        {"padding 3 and spacing 0 are written",
         [](TTableState& s) {
             // A spacing of 0 differs from the default of 2 and must be written, so zero is not
             // treated as empty. Names that A writes drop out of the removal list, or the edit
             // would remove what it has just set.
             s.CellPad = QStringLiteral("3");
             s.CellSp = QStringLiteral("0");
         },
         true, QStringLiteral("<table cellpadding=\"3\" cellspacing=\"0\">"),
         QStringLiteral("<table width=\"\" height=\"\" bordercolor=\"\" bgcolor=\"\" style=\"\">")},
        {"everything goes into the style",
         [](TTableState& s) {
             // HeightUnit and BorderUnit are left as constructed, so 200 and 2 come out in px. The
             // expected string also pins the order of the declarations: border-width precedes
             // border-color although the fields are filled the other way round.
             s.Width = QStringLiteral("12.5");
             s.WidthUnit = QStringLiteral("%");
             s.Height = QStringLiteral("200");
             s.Float = QStringLiteral("right");
             s.BgColor = QStringLiteral("#FF0000");
             s.BorderColor = QStringLiteral("#0000FF");
             s.Border = QStringLiteral("2");
             s.Collapse = true;
         },
         true,
         QStringLiteral("<table style=\"width: 12.5%; height: 200px; border-width: 2px; float: "
                        "right; background-color: #FF0000; border-color: #0000FF; "
                        "border-collapse: collapse\">"),
         removed + u'>'},
        {"the old style is kept, its other declarations too, and empty fields remove",
         [](TTableState& s) {
             // Margin is unknown to the dialog and is carried over. The empty Float and BgColor
             // and the unset Collapse take their declarations out, while the empty Width leaves
             // "width: 50%" in place. Height was not in the old style and is appended as 10em.
             s.StyleValue = QStringLiteral("margin: 0; width: 50%; float: left; "
                                           "background-color: red; border-collapse: collapse");
             s.Height = QStringLiteral("10");
             s.HeightUnit = QStringLiteral("em");
         },
         true, QStringLiteral("<table style=\"margin: 0; width: 50%; height: 10em\">"),
         removed + u'>'},
        {"a style that ends up empty is removed",
         [](TTableState& s) { s.StyleValue = QStringLiteral("float: left"); }, true,
         QStringLiteral("<table>"), removed + QStringLiteral(" style=\"\">")},
    };
    // No earlier state is passed to the builder here, so it cannot tell what the tag really had
    // and lists each legacy name it does not write. With such a state the list shrinks to what
    // changed, see WhatWasShownStaysAsWritten.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TTableState s;
        c.Fill(s);
        TSetAppData r;
        QString error;
        ASSERT_TRUE(BuildTableAnswer(s, Request(c.Edit), r, error));
        EXPECT_EQ(r.TextBuffA.toStdString(), c.A.toStdString());
        EXPECT_EQ(r.TextBuffB.toStdString(), c.B.toStdString());
        EXPECT_TRUE(r.TextBuffC.isEmpty());
    }
}

// A refused count must be reported through the return value and the error text together, with the
// answer left as it was. The list covers a sign without digits, a sign in the middle, a doubled
// sign, trailing letters, a fraction and a leading blank.
TEST(TableRules, CountsThatAreNoWholeNumberBuildNothing) {
    for (const char* rows : {"-", "1-2", "--1", "2a", "1.5", " 2"}) {
        SCOPED_TRACE(rows);
        TTableState s;
        s.Rows = QString::fromLatin1(rows);
        s.Columns = QStringLiteral("2");
        TSetAppData r;
        // A marker that shows the builder checks the counts before it writes: were the answer
        // cleared or half filled first, this text would be gone.
        r.TextBuffA = QStringLiteral("untouched");
        QString error;
        EXPECT_FALSE(BuildTableAnswer(s, Request(false), r, error));
        EXPECT_EQ(error, Integ);
        EXPECT_EQ(r.TextBuffA, QStringLiteral("untouched"));
        // The columns are checked the same way.
        std::swap(s.Rows, s.Columns);
        // After the swap Rows holds the valid "2" and Columns the bad text, so a check of the rows
        // alone would let this call succeed.
        EXPECT_FALSE(BuildTableAnswer(s, Request(false), r, error));
    }
}

// The attributes are read first and the style declarations replace them field by field. With
// "width=80%" and "style=width: 500px" the value becomes 500 and the unit px, so number and unit
// have to be replaced together.
TEST(TableRules, ReadsLegacyAttributesThenTheStyleOverThem) {
    struct Case {
        const char* Attributes;
        const char* Expected; // the state's fields that matter, "name=value" blank-separated
    };
    // Names and keywords match in any case. Colours end up as upper-case #RRGGBB whatever their
    // notation: red, 00ff00 without its hash, rgb() and hsl() all convert, and a word that is no
    // colour leaves the field empty. A length without a unit counts as px.
    const Case cases[] = {
        {"width=80%\r\n", "width=80 unit=%"},
        {"width=12.5%\r\n", "width=12.5 unit=%"},
        {"WIDTH=100\r\n", "width=100 unit=px"},
        {"width=100px\r\nheight=7.5%\r\n", "width=100 unit=px height=7.5 hunit=%"},
        {"width=80%\r\nstyle=width: 500px\r\n", "width=500 unit=px"},
        {"style=width:3.25em; height: 40%\r\n", "width=3.25 unit=em height=40 hunit=%"},
        {"bgcolor=red\r\nbordercolor=00ff00\r\n", "bg=#FF0000 border=#00FF00"},
        {"bgcolor=#ff0000\r\nstyle=background-color: rgb(0, 0, 255)\r\n", "bg=#0000FF"},
        {"style=border-color: hsl(120, 100%, 50%); border-width: 0.5em\r\n",
         "border=#00FF00 size=0.5 sunit=em"},
        {"cellpadding=4\r\ncellspacing=0\r\n", "pad=4 sp=0"},
        {"style=border-collapse: COLLAPSE; float: right\r\n", "collapse float=right"},
        {"bgcolor=nonsense\r\n", ""},
        // The last line without its line break is not read.
        {"width=80%\r\nheight=5", "width=80 unit=%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attributes);
        TTableState s;
        ReadTableAttributes(s, QString::fromLatin1(c.Attributes));
        QStringList got;
        // Each field that was filled adds its text, so a value read by mistake shows up as a
        // difference just like a missing one. The unit is printed with its number, since a unit
        // beside an empty number says nothing.
        if (!s.Width.isEmpty())
            got << QStringLiteral("width=") + s.Width << QStringLiteral("unit=") + s.WidthUnit;
        if (!s.Height.isEmpty())
            got << QStringLiteral("height=") + s.Height << QStringLiteral("hunit=") + s.HeightUnit;
        if (!s.BgColor.isEmpty())
            got << QStringLiteral("bg=") + s.BgColor;
        if (!s.BorderColor.isEmpty())
            got << QStringLiteral("border=") + s.BorderColor;
        if (!s.Border.isEmpty())
            got << QStringLiteral("size=") + s.Border << QStringLiteral("sunit=") + s.BorderUnit;
        if (!s.CellPad.isEmpty())
            got << QStringLiteral("pad=") + s.CellPad;
        if (!s.CellSp.isEmpty())
            got << QStringLiteral("sp=") + s.CellSp;
        if (s.Collapse)
            got << QStringLiteral("collapse");
        if (!s.Float.isEmpty())
            got << QStringLiteral("float=") + s.Float;
        EXPECT_EQ(got.join(u' ').toStdString(), c.Expected);
        // Reading attributes must leave the counts empty. An edit answers with an opening tag and
        // no grid, and filled counts would suggest rows to build.
        EXPECT_TRUE(s.Rows.isEmpty() && s.Columns.isEmpty());
    }
}

TEST(TableRules, AnEditedLegacyTableComesBackWithItsValuesInTheStyle) {
    TTableState s;
    // The id belongs to no field of the dialog. It appears in neither answer, which is how an
    // attribute the dialog does not know survives an edit. The padding of 3 is not the default, so
    // it stays an attribute and is missing from the removal list, while width and bgcolor move
    // into the style.
    ReadTableAttributes(s, QStringLiteral("id=t\r\nwidth=12.5%\r\nbgcolor=red\r\ncellpadding=3\r\n"
                                          "style=margin: 0\r\n"));
    TSetAppData r;
    QString error;
    ASSERT_TRUE(BuildTableAnswer(s, Request(true), r, error));
    // Not 125: the decimal point survives the round trip.
    EXPECT_EQ(r.TextBuffA.toStdString(),
              "<table cellpadding=\"3\" style=\"margin: 0; width: 12.5%; background-color: "
              "#FF0000\">");
    EXPECT_EQ(r.TextBuffB.toStdString(),
              "<table width=\"\" height=\"\" bordercolor=\"\" bgcolor=\"\" cellspacing=\"\">");
}

// ---- cell rules

TEST(CellRules, BuildsTheCell) {
    // The middle part of the cell's removal list. The tag name in front and the tail behind differ
    // by row, because colspan, rowspan and style are listed for removal when the cell does not
    // write them.
    const QString removed = QStringLiteral("align=\"\" valign=\"\" width=\"\" height=\"\" "
                                           "nowrap=\"\"");
    // C is the element name, which an edit has to hand back because the header box can turn a td
    // into a th. An insertion leaves it empty, as the name is already in the opening and closing
    // tags of A and B.
    struct Case {
        const char* Title;
        std::function<void(TCellState&)> Fill;
        bool Edit;
        QString A, B, C;
    };
    const Case cases[] = {
        {"a plain data cell round the selection", [](TCellState&) {}, false, QStringLiteral("<td>"),
         QStringLiteral("</td>"), QString()},
        {"a header cell, spans and style",
         [](TCellState& s) {
             // RowSpan is "0" and therefore absent from the expected tag, while the ColSpan of 2
             // is written. Nowrap becomes a white-space declaration and not the legacy attribute.
             s.Header = true;
             s.ColSpan = QStringLiteral("2");
             s.RowSpan = QStringLiteral("0");
             s.Width = QStringLiteral("33.3");
             s.WidthUnit = QStringLiteral("%");
             s.TextAlign = QStringLiteral("center");
             s.VerticalAlign = QStringLiteral("top");
             s.BgColor = QStringLiteral("#00FF00");
             s.Nowrap = true;
         },
         false,
         QStringLiteral("<th colspan=\"2\" style=\"width: 33.3%; text-align: center; "
                        "vertical-align: top; background-color: #00FF00; white-space: "
                        "nowrap\">"),
         QStringLiteral("</th>"), QString()},
        {"editing: spans of 1 and 0 are removed, the name comes back",
         [](TCellState& s) {
             // The colspan of 0 moves to the removal list and the rowspan of 3 is written, so it
             // is not listed. Nowrap is unset, which takes "white-space: nowrap" out of the old
             // style; "color: red" remains, so style is not listed either.
             s.ColSpan = QStringLiteral("0");
             s.RowSpan = QStringLiteral("3");
             s.StyleValue = QStringLiteral("white-space: nowrap; color: red");
         },
         true, QStringLiteral("<td rowspan=\"3\" style=\"color: red\">"),
         QStringLiteral("<td ") + removed +
             QStringLiteral(" colspan=\"\" bordercolor=\"\" bgcolor=\"\">"),
         QStringLiteral("td")},
        {"editing a header cell", [](TCellState& s) { s.Header = true; }, true,
         QStringLiteral("<th>"),
         QStringLiteral("<th ") + removed +
             QStringLiteral(" colspan=\"\" rowspan=\"\" bordercolor=\"\" bgcolor=\"\" style=\"\">"),
         QStringLiteral("th")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TCellState s;
        c.Fill(s);
        // Both document kinds are held to the same expected strings, so any difference the XHTML
        // flag made to a cell would fail here.
        for (bool xhtml : {false, true}) {
            // A cell is a container: XHTML closes it with ">" too.
            TSetAppData r;
            BuildCellAnswer(s, Request(c.Edit, QString(), xhtml), r);
            EXPECT_EQ(r.TextBuffA.toStdString(), c.A.toStdString());
            EXPECT_EQ(r.TextBuffB.toStdString(), c.B.toStdString());
            EXPECT_EQ(r.TextBuffC.toStdString(), c.C.toStdString());
        }
    }
}

// OK on what the dialog showed keeps the tag's attributes as written (a bare "nowrap", an
// "align", a "bgcolor", a cell padding of 1); a field changed moves alone into the style. The
// Table dialog's rows have Table set, the Cell dialog's Change.
TEST(CellRules, WhatWasShownStaysAsWritten) {
    // A row describes either a cell or a table, and the loop tells them apart by whether Table
    // holds a function. A table row that changes nothing still needs an empty lambda there; with
    // {} it would be run as a cell and would call the null Change.
    const struct {
        const char* Attributes;
        std::function<void(TCellState&)> Change;
        const char* A;
        const char* B;
        std::function<void(TTableState&)> Table;
    } cases[] = {
        {"colspan=2\r\nnowrap=\r\n#tag#=td\r\n", [](TCellState&) {}, "<td>", "<td>", {}},
        {"align=center\r\nwidth=40%\r\nbgcolor=red\r\nstyle=color: red\r\n",
         [](TCellState&) {},
         "<td>",
         "<td>",
         {}},
        {"colspan=2\r\nnowrap=\r\nalign=left\r\n",
         [](TCellState& s) { s.Nowrap = false; },
         "<td>",
         "<td nowrap=\"\">",
         {}},
        {"nowrap=\r\nalign=left\r\n",
         [](TCellState& s) { s.TextAlign = QStringLiteral("right"); },
         "<td style=\"text-align: right\">",
         "<td align=\"\">",
         {}},
        {"width=80%\r\nborder=1\r\ncellpadding=4\r\nbgcolor=#eeeeee\r\n", nullptr, "<table>",
         "<table>", [](TTableState&) {}},
        {"width=80%\r\nheight=200\r\nbgcolor=red\r\nbordercolor=blue\r\ncellpadding=1\r\n"
         "cellspacing=2\r\nstyle=margin: 0; float: left; border-width: 2px; "
         "border-collapse: collapse\r\n",
         nullptr, "<table>", "<table>", [](TTableState&) {}},
        {"width=80%\r\nbgcolor=red\r\ncellpadding=4\r\n", nullptr,
         "<table style=\"background-color: #0000FF\">", "<table bgcolor=\"\">",
         [](TTableState& s) { s.BgColor = QStringLiteral("#0000FF"); }},
        {"width=80%\r\nbgcolor=red\r\nstyle=margin: 0\r\n", nullptr,
         "<table style=\"margin: 0; width: 50%\">", "<table width=\"\">",
         [](TTableState& s) { s.Width = QStringLiteral("50"); }},
        {"width=80%\r\ncellpadding=4\r\ncellspacing=3\r\n", nullptr, "<table>",
         "<table cellpadding=\"\">", [](TTableState& s) { s.CellPad = QStringLiteral("1"); }},
        {"bgcolor=red\r\nstyle=float: left\r\n", nullptr,
         "<table style=\"border-collapse: collapse\">", "<table>",
         [](TTableState& s) {
             // Clearing the float and setting the collapse both touch the style, so the new style
             // holds the collapse alone. The bgcolor was shown and not changed, so it is neither
             // moved into the style nor removed, which leaves B a bare tag.
             s.Float.clear();
             s.Collapse = true;
         }},
    };
    // Being shown decides more than being a default. An unchanged cellpadding of 1 stays in the
    // tag, although 1 is not written otherwise, while changing 4 to 1 answers with the removal of
    // cellpadding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Attributes);
        TSetAppData r;
        if (c.Table) {
            TTableState shown;
            ReadTableAttributes(shown, QString::fromLatin1(c.Attributes));
            // The change is made on a copy, since shown must keep what was read: the builder gets
            // both states and answers for the fields in which they differ. Editing shown itself
            // would make every row look unchanged.
            TTableState s = shown;
            c.Table(s);
            QString error;
            ASSERT_TRUE(BuildTableAnswer(s, Request(true, QString(), false), r, error, &shown));
            EXPECT_TRUE(r.TextBuffC.isEmpty());
        } else {
            TCellState shown;
            ReadCellAttributes(shown, QString::fromLatin1(c.Attributes));
            TCellState s = shown;
            c.Change(s);
            BuildCellAnswer(s, Request(true, QString(), false), r, &shown);
            // Most rows carry no #tag# line. Reading then leaves Header unset, and the answer
            // names a td.
            EXPECT_EQ(r.TextBuffC.toStdString(), "td");
        }
        EXPECT_EQ(r.TextBuffA.toStdString(), c.A);
        EXPECT_EQ(r.TextBuffB.toStdString(), c.B);
    }
}

TEST(CellRules, ReadsTheCellAndItsStyle) {
    struct Case {
        const char* Attributes;
        const char* Expected;
    };
    // The line #tag# is no attribute but carries the element's name, in any case. Keywords such as
    // CENTER are lowered, #abc is widened to #AABBCC, and a style declaration beats its attribute:
    // width 25% followed by "width: 3em" reads as 3em.
    const Case cases[] = {
        {"#tag#=th\r\n", "th span=1/1"},
        {"#tag#=TH\r\n", "th span=1/1"},
        {"#tag#=td\r\n", "span=1/1"},
        {"align=CENTER\r\nvalign=Top\r\nnowrap=nowrap\r\n#tag#=td\r\n",
         "span=1/1 align=center valign=top nowrap"},
        {"colspan=3\r\nrowspan=2\r\nwidth=25%\r\nheight=30\r\n", "span=3/2 width=25% height=30px"},
        {"width=25%\r\nstyle=width: 3em; text-align: right; white-space: nowrap\r\n",
         "span=1/1 width=3em align=right nowrap"},
        {"bgcolor=blue\r\nstyle=border-color: #abc\r\n", "span=1/1 bg=#0000FF border=#AABBCC"},
        {"align=left\r\nstyle=text-align: justify; vertical-align: baseline\r\n",
         "span=1/1 align=justify valign=baseline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attributes);
        TCellState s;
        ReadCellAttributes(s, QString::fromLatin1(c.Attributes));
        QStringList got;
        if (s.Header)
            got << QStringLiteral("th");
        // The spans are printed in each row because an absent span reads as "1", not as empty text
        // like the other fields.
        got << QStringLiteral("span=") + s.ColSpan + u'/' + s.RowSpan;
        if (!s.Width.isEmpty())
            got << QStringLiteral("width=") + s.Width + s.WidthUnit;
        if (!s.Height.isEmpty())
            got << QStringLiteral("height=") + s.Height + s.HeightUnit;
        if (!s.TextAlign.isEmpty())
            got << QStringLiteral("align=") + s.TextAlign;
        if (!s.VerticalAlign.isEmpty())
            got << QStringLiteral("valign=") + s.VerticalAlign;
        if (s.Nowrap)
            got << QStringLiteral("nowrap");
        if (!s.BgColor.isEmpty())
            got << QStringLiteral("bg=") + s.BgColor;
        if (!s.BorderColor.isEmpty())
            got << QStringLiteral("border=") + s.BorderColor;
        EXPECT_EQ(got.join(u' ').toStdString(), c.Expected);
    }
}

// ---- the forms driven

template <class T> T* Child(QWidget* Form, const char* Name) {
    // Finds by object name and by type, so a field of the right name but another class counts as
    // missing. The expectation records the failure without stopping, and the null pointer is still
    // returned; steps that go on to use several fields assert on them first.
    T* w = Form->findChild<T*>(QLatin1String(Name));
    EXPECT_TRUE(w) << Name;
    return w;
}

// Sends real key events, so the field's own filter decides what gets in, which setText would
// bypass. The keys go in at the cursor: to replace what a field shows, call selectAll on it first.
void TypeInto(QWidget* Field, const QString& Keys) {
    Field->setFocus();
    QTest::keyClicks(Field, Keys);
}

// The click is handled before this returns, including whatever the dialog opens in answer to it. A
// step that expects a message box must therefore post this call instead of making it directly.
void ClickOk(QWidget* Form) {
    QTest::mouseClick(Child<QPushButton>(Form, "OKButt"), Qt::LeftButton);
}

TEST(TableForm, TypedCountsAndWidthBuildTheTable) {
    // The step is registered before the dialog is shown, because the show call returns only after
    // the dialog has closed.
    TModalAnswers answers({[](QWidget* form) {
        auto* rows = Child<TTagNumberEdit>(form, "edRows");
        auto* columns = Child<TTagNumberEdit>(form, "edColumns");
        auto* width = Child<TTagNumberEdit>(form, "edWidth");
        auto* pad = Child<TTagNumberEdit>(form, "edCellPad");
        // Inside a lambda a failed assertion leaves the lambda, not the test, so the checks after
        // the dialog still run.
        ASSERT_TRUE(rows && columns && width && pad);
        EXPECT_TRUE(rows->isEnabled());
        // Letters and a sign are dropped; two digits at most.
        TypeInto(rows, QStringLiteral("a-1x23"));
        // Traced key by key: "a" and "-" are dropped, "1" is taken, "x" is dropped, "2" is taken
        // and "3" is refused as a third digit.
        EXPECT_EQ(rows->text(), QStringLiteral("12"));
        // The field already holds its two digits, so the next key would be refused unless it
        // replaces the selected text.
        rows->selectAll();
        TypeInto(rows, QStringLiteral("1"));
        TypeInto(columns, QStringLiteral("2"));
        // A width takes one decimal point; a cell padding none.
        TypeInto(width, QStringLiteral("12.5.0"));
        // The second point is dropped and the 0 after it is kept. The text is not tidied as a
        // number, so the style below reads 12.50% and not 12.5%.
        EXPECT_EQ(width->text(), QStringLiteral("12.50"));
        TypeInto(pad, QStringLiteral("3.5"));
        EXPECT_EQ(pad->text(), QStringLiteral("35"));
        Child<QComboBox>(form, "cbxWidth")->setCurrentText(QStringLiteral("%"));
        ClickIndicator(Child<QCheckBox>(form, "cbCollapse"));
        ClickOk(form);
    }});
    TSetAppData r;
    TGetAppData d = Request(false);
    // An indent other than the tab of Request shows that the grid takes its indentation from the
    // request.
    d.CodeIndent = QStringLiteral("  ");
    EXPECT_EQ(ShowTableDialog(d, r), tdrInsert);
    // The expectations inside a step count for nothing if the step did not run, so that is checked
    // as well.
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(r.TextBuffA.toStdString(),
              "<table cellpadding=\"35\" style=\"width: 12.50%; border-collapse: collapse\">\r\n"
              "  <tr>\r\n    <td></td>\r\n    <td></td>\r\n  </tr>\r\n</table>");
    EXPECT_TRUE(r.TextBuffB.isEmpty());
}

TEST(TableForm, EditingShowsTheTableAndTheResetButtonDropsItsColour) {
    TModalAnswers answers({[](QWidget* form) {
        auto* width = Child<TTagNumberEdit>(form, "edWidth");
        ASSERT_TRUE(width);
        EXPECT_EQ(width->text(), QStringLiteral("12.5"));
        EXPECT_EQ(Child<QComboBox>(form, "cbxWidth")->currentText(), QStringLiteral("%"));
        // The row and column counts build a new grid. They are locked for an existing table, whose
        // rows an edit does not rewrite.
        EXPECT_FALSE(Child<QWidget>(form, "edRows")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(form, "edColumns")->isEnabled());
        auto* bg = Child<QLabel>(form, "pnlBgColor");
        // The swatch gives the normalised colour, so the attribute "red" reads back as #FF0000. An
        // unset colour gives an empty text, which is also what the reset button has to bring
        // about.
        EXPECT_EQ(TagSwatchHex(bg), QStringLiteral("#FF0000"));
        EXPECT_EQ(TagSwatchHex(Child<QLabel>(form, "pnlBorderColor")), QString());
        QTest::mouseClick(Child<QAbstractButton>(form, "btnDefBgColor"), Qt::LeftButton);
        EXPECT_EQ(TagSwatchHex(bg), QString());
        ClickOk(form);
    }});
    TSetAppData r;
    EXPECT_EQ(ShowTableDialog(Request(true, QStringLiteral("width=12.5%\r\nbgcolor=red\r\n")), r),
              tdrEditTag);
    // Only the colour reset is answered: the width stays as written.
    EXPECT_EQ(r.TextBuffA.toStdString(), "<table>");
    EXPECT_EQ(r.TextBuffB.toStdString(), "<table bgcolor=\"\">");
}

TEST(TableForm, ABadCountKeepsTheDialogOpenAndCancelAnswersNothing) {
    QString message;
    bool stillOpen = false;
    TModalAnswers answers({
        [](QWidget* form) {
            // Only a paste could bring a sign in past the key filter; the rule holds anyway.
            Child<TTagNumberEdit>(form, "edRows")->setText(QStringLiteral("-"));
            // Clicked once this step has returned: the message box runs its own loop.
            QTimer::singleShot(0, form, [form] { ClickOk(form); });
        },
        [&](QWidget* box) {
            // If some window other than a message box came up, the message stays empty and the
            // comparison with Integ fails, instead of the text being read through a wrong cast.
            message = qobject_cast<QMessageBox*>(box) ? static_cast<QMessageBox*>(box)->text()
                                                      : QString();
            QTest::keyClick(box, Qt::Key_Return);
        },
        // The form is up again after the message: Escape cancels it.
        [&](QWidget* form) {
            stillOpen = form->objectName() == u"TTableForm" && form->isVisible();
            QTest::keyClick(form, Qt::Key_Escape);
        },
    });
    TSetAppData r;
    // One call spans all three steps: OK with a bad count, the message, and Escape on the form
    // that is still open. The code returned belongs to the Escape, and the answer must be as empty
    // as if OK had not been tried.
    const int code = ShowTableDialog(Request(false), r);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(message, Integ);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(code, tdrCancel);
    EXPECT_TRUE(r.TextBuffA.isEmpty() && r.TextBuffB.isEmpty() && r.TextBuffC.isEmpty());
}

TEST(CellForm, EditingAHeaderCellAndUntickingItAnswersTd) {
    TModalAnswers answers({[](QWidget* form) {
        auto* header = Child<QCheckBox>(form, "cbHCell");
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->isChecked());
        EXPECT_EQ(Child<QComboBox>(form, "cbxTAlign")->currentText(), QStringLiteral("center"));
        EXPECT_EQ(Child<TTagNumberEdit>(form, "edColSpan")->text(), QStringLiteral("2"));
        // The box was ticked from the "#tag#=th" line. Unticking it changes the element itself, so
        // the answer must name td both in the tag and in TextBuffC.
        ClickIndicator(header);
        auto* span = Child<TTagNumberEdit>(form, "edRowSpan");
        span->selectAll();
        TypeInto(span, QStringLiteral("0"));
        // Return is sent to the form and not to the button, which covers accepting the dialog by
        // its default key as well.
        QTest::keyClick(form, Qt::Key_Return);
    }});
    TSetAppData r;
    EXPECT_EQ(ShowCellDialog(Request(true, QStringLiteral("align=center\r\ncolspan=2\r\n"
                                                          "#tag#=th\r\n")),
                             r),
              tdrEditTag);
    // Only what was changed is answered: the span and the alignment stay as written.
    EXPECT_EQ(r.TextBuffA.toStdString(), "<td>");
    EXPECT_EQ(r.TextBuffC.toStdString(), "td");
    // The span was shown as 1 because the tag had none, and was typed over with 0. That is a
    // change, and a span of 0 is not written, so it is answered as a removal.
    EXPECT_TRUE(r.TextBuffB.contains(QLatin1String("rowspan=\"\"")));
}

TEST(CellForm, InsertingWrapsAndCancelAnswersNothing) {
    {
        // This block ends the first set of answers before the second is created, so the later
        // dialog cannot meet the step meant for the earlier one.
        TModalAnswers answers({[](QWidget* form) { ClickOk(form); }});
        TSetAppData r;
        EXPECT_EQ(ShowCellDialog(Request(false), r), tdrSurround);
        EXPECT_EQ(r.TextBuffA, QStringLiteral("<td>"));
        EXPECT_EQ(r.TextBuffB, QStringLiteral("</td>"));
    }
    TModalAnswers answers({[](QWidget* form) {
        // A field is changed before cancelling, so the empty answer shows that the change was
        // discarded and not that there was nothing to report.
        ClickIndicator(Child<QCheckBox>(form, "cbNowrap"));
        QTest::mouseClick(Child<QPushButton>(form, "Cancelbutt"), Qt::LeftButton);
    }});
    TSetAppData r;
    EXPECT_EQ(ShowCellDialog(Request(false), r), tdrCancel);
    EXPECT_TRUE(r.TextBuffA.isEmpty() && r.TextBuffB.isEmpty() && r.TextBuffC.isEmpty());
}

// ---- read back by outside parsers

TEST(TableMarkup, PagesParseBackWithTheStyleAsWritten) {
    // The parsers are outside programs. MissingOracle fills in both paths or returns a text saying
    // what is lacking, and the test is then skipped, not failed.
    QString tidy, python;
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString html5 =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<title>t</title>\n</head>\n"
                       "<body>\n%1\n</body>\n</html>\n");
    const QString xhtml = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n<head>\n"
        "<title>t</title>\n</head>\n<body>\n%1\n</body>\n</html>\n");

    TTableState table;
    table.Rows = QStringLiteral("1");
    table.Columns = QStringLiteral("2");
    table.Width = QStringLiteral("12.5");
    table.WidthUnit = QStringLiteral("%");
    table.BgColor = QStringLiteral("#FFEEDD");
    table.Collapse = true;
    table.CellPad = QStringLiteral("4");
    TCellState cell;
    cell.Header = true;
    cell.ColSpan = QStringLiteral("2");
    cell.TextAlign = QStringLiteral("center");
    cell.Nowrap = true;

    int n = 0;
    for (bool x : {false, true}) {
        SCOPED_TRACE(x ? "XHTML 1.0" : "HTML 5");
        const QString page = x ? xhtml : html5;
        TSetAppData t;
        QString error;
        ASSERT_TRUE(BuildTableAnswer(table, Request(false, QString(), x), t, error));
        TSetAppData c;
        BuildCellAnswer(cell, Request(false, QString(), x), c);
        // The page gets two tables: the built one, and a plain one with a row round the built
        // cell, since an HTML parser drops a th found outside a table. The umlauts and the entity
        // put text beyond plain ASCII through the file as well.
        const QString body = t.TextBuffA + QStringLiteral("\n<table>\n<tr>") + c.TextBuffA +
                             QStringLiteral("Ä &amp; Ö") + c.TextBuffB +
                             QStringLiteral("</tr>\n</table>");
        const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
        // Numbering the files gives each document kind its own pair, so the second pass does not
        // overwrite the pages of the first.
        ++n;
        // A bare table of the same rows: what tidy says of any table (XHTML 1.0 asks for a
        // summary) is no fault of the attributes written.
        ASSERT_TRUE(WriteUtf8(
            before, page.arg(QStringLiteral("<table><tr><td>x</td><td>y</td></tr></table>"))));
        ASSERT_TRUE(WriteUtf8(after, page.arg(body)));
        const QSet<QString> old = TidyMessages(tidy, before);
        for (const QString& message : TidyMessages(tidy, after))
            EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
        // Each table's attributes are followed by a "--" line. The first table lists its padding
        // and style; the second, which merely holds the cell, has none and leaves a bare "--".
        EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("table")).toStdString(),
                  "cellpadding=4\nstyle=width: 12.5%; background-color: #FFEEDD; "
                  "border-collapse: collapse\n--\n--\n");
        EXPECT_EQ(Html5libAttributes(python, after, QStringLiteral("th")).toStdString(),
                  "colspan=2\nstyle=text-align: center; white-space: nowrap\n--\n");
    }
}

// ---- the commands end to end

class TableCommands : public AuthoringTest {
protected:
    // The base set-up has to run first, because the commands are connected to the Actions and
    // Window it provides. Upper-case tags are turned off because the expected markup is in lower
    // case and is compared exactly.
    void SetUp() override {
        AuthoringTest::SetUp();
        AppSettings.UpperCaseTags = false;
        ConnectTagCommands(*Actions, *Window);
    }
};

TEST_F(TableCommands, EachInsertsAndEditsInOneUndoStep) {
    // In Before, "|" marks the caret and «» the selection, and OpenMarked turns these marks into
    // the editor's state. Answer is the single step that drives the dialog the command opens.
    struct Case {
        const char* Title;
        const char* Command;
        QString Before;
        TModalAnswers::TStep Answer;
        QString After; // "%1" is one indent step
    };
    // The "%1" here takes the body. A body may carry "%1" marks of its own for the indent: arg
    // does not look again at text it has just inserted, so they survive until the loop replaces
    // them.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head>"
                                        "<body>\n%1\n</body></html>");
    const Case cases[] = {
        {"a table of two rows and one column", "ActHTMLTable", page.arg(QStringLiteral("|")),
         [](QWidget* form) {
             TypeInto(Child<QWidget>(form, "edRows"), QStringLiteral("2"));
             TypeInto(Child<QWidget>(form, "edColumns"), QStringLiteral("1"));
             TypeInto(Child<QWidget>(form, "edWidth"), QStringLiteral("50"));
             ClickOk(form);
         },
         page.arg(QStringLiteral("<table style=\"width: 50px\">\n%1<tr>\n%1%1<td></td>\n%1</tr>"
                                 "\n%1<tr>\n%1%1<td></td>\n%1</tr>\n</table>"))},
        {"the table at the caret: the width changed goes into the style, the bgcolor stays",
         "ActHTMLTable",
         page.arg(QStringLiteral("<table width=\"80%\" |bgcolor=\"red\" id=\"t\"><tr><td>x</td>"
                                 "</tr></table>")),
         [](QWidget* form) {
             // The dialog splits 80% into number and unit, and only the number is typed over. The
             // unit stays %, which gives "width: 12.5%". The width attribute goes, the untouched
             // bgcolor and id keep their place, and the style is added at the end.
             auto* width = Child<TTagNumberEdit>(form, "edWidth");
             EXPECT_EQ(width->text(), QStringLiteral("80"));
             width->selectAll();
             TypeInto(width, QStringLiteral("12.5"));
             ClickOk(form);
         },
         page.arg(QStringLiteral("<table bgcolor=\"red\" id=\"t\" style=\"width: 12.5%\"><tr>"
                                 "<td>x</td></tr></table>"))},
        {"a cell round the selection", "ActHTMLCell",
         page.arg(QStringLiteral("<table><tr>«x»</tr></table>")),
         [](QWidget* form) {
             ClickIndicator(Child<QCheckBox>(form, "cbHCell"));
             ClickOk(form);
         },
         page.arg(QStringLiteral("<table><tr><th>x</th></tr></table>"))},
        {"the cell at the caret becomes a header cell", "ActHTMLCell",
         page.arg(QStringLiteral("<table><tr><td a|lign=\"right\">x</td><td>y</td></tr>"
                                 "</table>")),
         [](QWidget* form) {
             // The align attribute is shown in the list but not changed, so it stays an attribute.
             // Changing the element has to rename the matching closing tag too, and must leave the
             // neighbouring cell alone.
             EXPECT_EQ(Child<QComboBox>(form, "cbxTAlign")->currentText(), QStringLiteral("right"));
             ClickIndicator(Child<QCheckBox>(form, "cbHCell"));
             ClickOk(form);
         },
         page.arg(QStringLiteral("<table><tr><th align=\"right\">x</th><td>y</td>"
                                 "</tr></table>"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TChildForm* f = OpenMarked(QStringLiteral("t.html"), c.Before);
        // Taken from the editor's settings and not written out, so the expected text follows
        // whatever indent is in force.
        const QString indent = GetIndentString();
        {
            TModalAnswers answers({c.Answer});
            Run(c.Command);
            EXPECT_TRUE(answers.Done());
        }
        EXPECT_EQ(TextOf(f).toStdString(),
                  QString(c.After).replace(QStringLiteral("%1"), indent).toStdString());
        // A single undo must restore the whole text, even where the command changed both an
        // opening and a closing tag. Plain gives the starting text without its caret and selection
        // marks.
        f->Editor()->Undo();
        EXPECT_EQ(TextOf(f).toStdString(), Plain(c.Before).toStdString());
        // Each case opens a document of the same name, so the last one is closed before the next
        // begins.
        CloseAll();
    }
}

} // namespace
