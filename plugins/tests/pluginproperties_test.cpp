// The Plugin Properties dialog on properties.ini files written for each test, driven by key and
// mouse events while it runs modally: the four kinds of options, what OK writes (and what it
// leaves as written), Cancel, the height rule and the missing file.
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "platform/propertygrid.h"
#include "plugins/pluginproperties.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

// Drives a modal dialog from inside its own event loop and checks the result on disk afterwards. A
// test puts an ini file in its temporary folder with Write and calls Edit, which queues the test's
// lambda on a zero timer and then blocks in EditPluginProperties. The lambda therefore runs while
// the dialog is up, and acts on it through helpers that turn an option name into a row and a row
// into a cell. Edit then clicks a button, and Stored or Bytes read the file back once the dialog
// has returned. Tests that replace hooks in the shared UserPrompts() must put the defaults back
// before they end.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

using TAct = std::function<void(TfmPluginProperties& Form)>;

// Google Test builds a new fixture for each test, so no file or folder carries over from one test
// to the next.
class PluginPropertiesTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    // Only a path at first: nothing exists there until Write runs, which the test of the missing
    // file relies on.
    QString Ini;

    void SetUp() override {
        // A fatal failure here makes Google Test skip the test body, so no test runs with a path
        // in a folder that was never made.
        ASSERT_TRUE(Dir.isValid());
        Ini = Dir.filePath(QStringLiteral("properties.ini"));
    }

    // Opens without QIODevice::Text, so line breaks reach the disk exactly as given, CR LF
    // included. The ASSERT leaves only this method, and the test goes on after it. The file is
    // closed on return, before the dialog reads it.
    void Write(const QByteArray& Bytes) {
        QFile f(Ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    }
    // Also binary, so it can be compared byte for byte with what Write was given. A file that
    // cannot be opened gives the same empty array as an empty file.
    QByteArray Bytes() const {
        QFile f(Ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The [Values] entry of a name, nullopt when there is none.
    std::optional<QString> Stored(const QString& Name) const {
        // Loads the file again on each call, so the answer is what is on disk now and not what an
        // earlier call saw.
        const TMemDataFile file(Ini);
        if (!file.ValueExists(QStringLiteral("Values"), Name))
            return std::nullopt;
        return file.ReadString(QStringLiteral("Values"), Name);
    }

    // Opens the dialog on the file; once it runs, Act does what the person does, then OK (Ok) or
    // Cancel is clicked. Ran tells whether the dialog was shown at all.
    bool Edit(const TAct& Act, bool Ok, bool* Ran = nullptr,
              const QString& Name = QStringLiteral("Demo")) {
        TfmPluginProperties form;
        bool ran = false;
        // The timer can fire only once an event loop runs, which is the dialog's own. With the
        // form as context object, a timer that has not fired dies with the form, so if no dialog
        // is shown the lambda never runs on locals that are gone, and ran stays false.
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            EXPECT_TRUE(form.isVisible());
            // Qt reports a focus widget only for the active window, and Focused sends its keys
            // there.
            QApplication::setActiveWindow(&form);
            if (Act)
                Act(form);
            // Act may have closed the form itself, as the Escape round does. An ASSERT that fails
            // inside Act leaves only Act, so the click still comes and the dialog still ends.
            if (form.isVisible())
                QTest::mouseClick(Ok ? form.btnClose : form.btnCancel, Qt::LeftButton);
            // A dialog that stayed open would hang the test.
            if (form.isVisible())
                form.reject();
        });
        // Blocks until the dialog is closed; the lambda above has run by the time this returns, if
        // the dialog was shown.
        const bool result = form.EditPluginProperties(Name, Ini);
        if (Ran)
            *Ran = ran;
        return result;
    }
};

// ---- helpers acting on the running dialog

int RowOf(const TfmPluginProperties& Form, const QString& Name) {
    // The match is exact, letter case included, so callers pass the spelling under which the
    // option is listed.
    for (const auto& option : Form.Options())
        if (option.Name == Name)
            return option.Row;
    // Not fatal: the caller carries on with -1 as its row, so later failures in the same test may
    // only follow from this one.
    ADD_FAILURE() << "no row " << Name.toStdString();
    return -1;
}

// The view index of a top-level row (rows are added in order, so the id is the position).
QModelIndex CellOf(const TfmPluginProperties& Form, int Row, int Column) {
    return Form.Inspector->View()->model()->index(Row, Column);
}

// Where a person types: the widget with the keyboard focus.
QWidget* Focused(const TfmPluginProperties& Form) {
    // An open in-place editor holds the focus and gets the keys; the view is the fallback when
    // nothing has it.
    QWidget* w = QApplication::focusWidget();
    return w ? w : Form.Inspector->View();
}

// Looks the target up at every call, so a run of keys follows the focus when one of them opens or
// closes an editor.
void Key(const TfmPluginProperties& Form, Qt::Key K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QTest::keyClick(Focused(Form), K, Mods);
}

// The target is looked up once, so the whole text goes to the widget that had the focus at the
// first character.
void Type(const TfmPluginProperties& Form, const QString& Text) {
    QTest::keyClicks(Focused(Form), Text);
}

// A click into a row's value cell: a text row's editor gets the keyboard, a check row's box
// toggles when Box is given.
void ClickValue(const TfmPluginProperties& Form, int Row, bool Box = false) {
    QTreeView* view = Form.Inspector->View();
    // Column 1 holds the value and column 0 the caption. The rectangle is in viewport coordinates,
    // which is why the click below goes to the viewport and not to the view.
    const QRect cell = view->visualRect(CellOf(Form, Row, 1));
    QPoint at = cell.center();
    if (Box) {
        // The box sits at the left of the cell, so the centre would miss it. With a cell starting
        // at 100 and an indicator 13 wide, the click lands at 100 + 3 + 6 = 109.
        const int w = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
        at = QPoint(cell.left() + 3 + w / 2, cell.center().y());
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks the row's value cell, replaces the editor's text with Text and presses Enter.
void Retype(const TfmPluginProperties& Form, int Row, const QString& Text) {
    ClickValue(Form, Row);
    // Leaves only Retype when no editor opened: the keys are not sent, but the calling test goes
    // on and fails later at the value it expected.
    ASSERT_TRUE(Form.Inspector->HasInPlaceEditor());
    // Selects the old text so that the first typed character replaces it; without this the new
    // text would be added to the old.
    Key(Form, Qt::Key_A, Qt::ControlModifier);
    Type(Form, Text);
    Key(Form, Qt::Key_Return);
}

// Meaningful for check rows only: a ticked one has its caption as value, an unticked one an empty
// value.
bool ShownTicked(const TfmPluginProperties& Form, int Row) {
    return !Form.Inspector->Value(Row).isEmpty();
}

// ---- the four kinds

const QByteArray FourKinds = "[Properties]\n"
                             "Name=string\n"
                             "Enabled=check\n"
                             "Count=int\n"
                             "Mode=combo\n"
                             "Colour=colour\n"
                             "Plain=\n"
                             "[Values]\n"
                             "Name=old\n"
                             "Enabled=1\n"
                             "Count=5\n"
                             "Mode=b\n"
                             "Colour=red\n"
                             "Plain=p\n"
                             "[Hints]\n"
                             "Name=The name shown\n"
                             "Count=How many\n"
                             "[Mode]\n"
                             "values=a|b|c\n";

TEST_F(PluginPropertiesTest, ShowsEachKindWithItsEditorValueAndHint) {
    Write(FourKinds);
    const bool ok = Edit(
        [](TfmPluginProperties& Form) {
            TPropertyGrid* grid = Form.Inspector;
            EXPECT_EQ(Form.windowTitle(), QStringLiteral("Demo Properties"));
            struct TRowCase {
                const char* Name;
                TGridEditor Editor;
                QString Shown;
            };
            const TRowCase rows[] = {
                {"Name", TGridEditor::Text, QStringLiteral("old")},
                {"Enabled", TGridEditor::CheckBox, QStringLiteral("Enabled")}, // ticked
                {"Count", TGridEditor::Integer, QStringLiteral("5")},
                {"Mode", TGridEditor::DropDown, QStringLiteral("b")},
                {"Colour", TGridEditor::Text, QStringLiteral("red")},
                {"Plain", TGridEditor::Text, QStringLiteral("p")},
            };
            // Fatal because the loop below indexes Rows() by the position in this table.
            ASSERT_EQ(grid->Rows().size(), qsizetype(std::size(rows)));
            for (int i = 0; i < int(std::size(rows)); ++i) {
                SCOPED_TRACE(rows[i].Name);
                // The grid's row id, taken by position, which ties the order of the table to the
                // order of the file.
                const int row = grid->Rows()[i];
                EXPECT_EQ(grid->Caption(row), QString::fromLatin1(rows[i].Name)); // file order
                EXPECT_EQ(grid->Editor(row), rows[i].Editor);
                EXPECT_EQ(grid->Value(row), rows[i].Shown);
            }
            // The hint follows the focused row, moved by the keyboard.
            EXPECT_EQ(grid->FocusedRow(), RowOf(Form, QStringLiteral("Name")));
            EXPECT_EQ(Form.lbInspectorHint->text(), QStringLiteral("The name shown"));
            Key(Form, Qt::Key_Down);
            EXPECT_EQ(grid->FocusedRow(), RowOf(Form, QStringLiteral("Enabled")));
            // Enabled has no entry in [Hints], so the label must be cleared and not keep the hint
            // of Name.
            EXPECT_EQ(Form.lbInspectorHint->text(), QString());
            Key(Form, Qt::Key_Down);
            EXPECT_EQ(Form.lbInspectorHint->text(), QStringLiteral("How many"));

            // The combo's list offers the choices of its section.
            ClickValue(Form, RowOf(Form, QStringLiteral("Mode")));
            // Alt+Down opens the list of the combo row that the click has just focused.
            Key(Form, Qt::Key_Down, Qt::AltModifier);
            auto* list = qobject_cast<QListWidget*>(grid->DropDownList());
            ASSERT_NE(list, nullptr);
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            EXPECT_EQ(items, QStringList({"a", "b", "c"}));
            // The list opens on the stored choice, so one step down from "b" gives "c", which
            // Return takes over into the grid.
            QTest::keyClick(list, Qt::Key_Down); // from "b"
            QTest::keyClick(list, Qt::Key_Return);
            EXPECT_EQ(grid->Value(RowOf(Form, QStringLiteral("Mode"))), QStringLiteral("c"));

            Retype(Form, RowOf(Form, QStringLiteral("Name")), QStringLiteral("new text"));
            Retype(Form, RowOf(Form, QStringLiteral("Count")), QStringLiteral("42"));
            ClickValue(Form, RowOf(Form, QStringLiteral("Enabled")), true);
            EXPECT_FALSE(ShownTicked(Form, RowOf(Form, QStringLiteral("Enabled"))));
        },
        true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Stored("Name"), QStringLiteral("new text"));
    // Unticking stores "0"; the entry is neither removed nor emptied.
    EXPECT_EQ(Stored("Enabled"), QStringLiteral("0"));
    EXPECT_EQ(Stored("Count"), QStringLiteral("42"));
    EXPECT_EQ(Stored("Mode"), QStringLiteral("c"));
    // Nobody touched Colour or Plain, so their old values must survive the write caused by the
    // other four.
    EXPECT_EQ(Stored("Colour"), QStringLiteral("red"));
    EXPECT_EQ(Stored("Plain"), QStringLiteral("p"));
}

// Edit clicks OK while the editor is still open, so "red" in the file would mean that text not yet
// confirmed was lost.
TEST_F(PluginPropertiesTest, TheOpenEditorsTextIsWrittenOnOk) {
    Write(FourKinds);
    Edit(
        [](TfmPluginProperties& Form) {
            ClickValue(Form, RowOf(Form, QStringLiteral("Colour")));
            Key(Form, Qt::Key_A, Qt::ControlModifier);
            Type(Form, QStringLiteral("blue"));
            // No Enter: OK takes what the editor holds.
        },
        true);
    EXPECT_EQ(Stored("Colour"), QStringLiteral("blue"));
}

TEST_F(PluginPropertiesTest, MissingValuesAreWrittenEmptyAndAComboWithoutSectionHasNoChoices) {
    Write("[Properties]\n"
          "Title=string\n"
          "Size=int\n"
          "Style=combo\n"
          "Flag=check\n"
          "[Values]\n"
          "Other=kept\n");
    Edit(
        [](TfmPluginProperties& Form) {
            TPropertyGrid* grid = Form.Inspector;
            for (int row : grid->Rows())
                EXPECT_EQ(grid->Value(row), QString()) << grid->Caption(row).toStdString();
            const int style = RowOf(Form, QStringLiteral("Style"));
            // Uses the row as index into Options(), which works because options and rows are
            // created one for one in the same order.
            EXPECT_TRUE(Form.Options()[size_t(style)].Choices.isEmpty());
            ClickValue(Form, style);
            Key(Form, Qt::Key_Down, Qt::AltModifier);
            auto* list = qobject_cast<QListWidget*>(grid->DropDownList());
            // Either outcome is accepted for a combo without choices: no list at all, or a list
            // with nothing in it.
            if (list) {
                EXPECT_EQ(list->count(), 0);
                QTest::keyClick(list, Qt::Key_Escape);
            }
        },
        true);
    // A missing entry gives nullopt, which does not equal an empty QString, so this tells an entry
    // written empty from one not written.
    for (const char* name : {"Title", "Size", "Style", "Flag"})
        EXPECT_EQ(Stored(name), QString()) << name; // present and empty
    EXPECT_EQ(Stored("Other"), QStringLiteral("kept"));
}

// ---- checks and integers: what is shown, what the person does, what OK stores

enum class TDo { Nothing, ToggleBySpace, ToggleByClick, TypeText, StepUp };

// One option called Opt, from file to grid to file. In ForeignTextTicked the file holds "yes", the
// grid shows an empty value, Space ticks the box and OK stores "1". Empty braces for a QString
// mean an empty text, since Qt compares null and empty strings as equal.
struct TValueCase {
    const char* Name;
    const char* Kind;
    std::optional<QString> Stored; // nullopt: no [Values] entry
    TDo Action;
    // Read only when Action is TypeText.
    QString Typed;
    QString Shown;   // the grid's value before acting (checks: the caption when ticked)
    QString Written; // [Values] after OK
};

// Makes Google Test name the case in its output; without it the struct would be printed as raw
// bytes.
void PrintTo(const TValueCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class PluginPropertiesValueTest : public PluginPropertiesTest,
                                  public ::testing::WithParamInterface<TValueCase> {};

TEST_P(PluginPropertiesValueTest, Stores) {
    const TValueCase& c = GetParam();
    // For IntTyped this gives "[Properties]", "Opt=int", "[Values]", "Opt=5". Without a stored
    // value the [Values] section is there but empty.
    QByteArray text = QByteArray("[Properties]\nOpt=") + c.Kind + "\n[Values]\n";
    if (c.Stored)
        text += "Opt=" + c.Stored->toUtf8() + "\n";
    Write(text);
    const bool ok = Edit(
        [&c](TfmPluginProperties& Form) {
            const int row = RowOf(Form, QStringLiteral("Opt"));
            EXPECT_EQ(Form.Inspector->Value(row), c.Shown);
            switch (c.Action) {
            case TDo::Nothing:
                break;
            case TDo::ToggleBySpace:
                // Space must reach the view to toggle the focused row, which here is the only one.
                Form.Inspector->View()->setFocus();
                Key(Form, Qt::Key_Space);
                break;
            case TDo::ToggleByClick:
                ClickValue(Form, row, true);
                break;
            case TDo::TypeText:
                Retype(Form, row, c.Typed);
                break;
            case TDo::StepUp: {
                ClickValue(Form, row);
                ASSERT_TRUE(Form.Inspector->HasInPlaceEditor());
                // The editor opens on "9", so one step up gives 10. Return then confirms it, and
                // the stored text must be "10" in decimal digits.
                Key(Form, Qt::Key_Up);
                Key(Form, Qt::Key_Return);
                break;
            }
            }
        },
        true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Stored("Opt"), c.Written);
}

// Must equal the option name used in Stores, because a ticked row shows its caption as value.
const QString Caption = QStringLiteral("Opt");

// Google Test puts each case's Name into the test name, so names must be unique and hold only
// letters, digits and underscores. The text "x = y; z" checks that an equals sign and a semicolon
// inside a value come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginPropertiesValueTest,
    ::testing::Values(
        TValueCase{"TickedUntickedStoresZero", "check", "1", TDo::ToggleBySpace, {}, Caption, "0"},
        TValueCase{"TickedUntickedByMouse", "check", "1", TDo::ToggleByClick, {}, Caption, "0"},
        TValueCase{"UntickedTickedStoresOne", "check", "0", TDo::ToggleByClick, {}, {}, "1"},
        TValueCase{"TickedKept", "check", "1", TDo::Nothing, {}, Caption, "1"},
        TValueCase{"UntickedKept", "check", "0", TDo::Nothing, {}, {}, "0"},
        // A text the box cannot show reads unticked and stays unless the tick changes.
        TValueCase{"ForeignTextKept", "check", "yes", TDo::Nothing, {}, {}, "yes"},
        TValueCase{"ForeignTextTicked", "check", "yes", TDo::ToggleBySpace, {}, {}, "1"},
        TValueCase{"MissingCheckWrittenEmpty", "check", std::nullopt, TDo::Nothing, {}, {}, ""},
        TValueCase{"MissingCheckTicked", "check", std::nullopt, TDo::ToggleBySpace, {}, {}, "1"},
        TValueCase{"KindLetterCase", "Check", "1", TDo::ToggleBySpace, {}, Caption, "0"},
        TValueCase{"IntTyped", "int", "5", TDo::TypeText, "1234", "5", "1234"},
        TValueCase{"IntNegative", "int", "5", TDo::TypeText, "-17", "5", "-17"},
        TValueCase{"IntSteppedIsDecimal", "int", "9", TDo::StepUp, {}, "9", "10"},
        TValueCase{"IntHexKept", "int", "0x10", TDo::Nothing, {}, "0x10", "0x10"},
        TValueCase{"IntWordKept", "int", "auto", TDo::Nothing, {}, "auto", "auto"},
        TValueCase{"IntWordRetyped", "int", "auto", TDo::TypeText, "8", "auto", "8"},
        TValueCase{"IntMissingWrittenEmpty", "int", std::nullopt, TDo::Nothing, {}, {}, ""},
        TValueCase{"StringTyped", "string", "a", TDo::TypeText, "x = y; z", "a", "x = y; z"},
        TValueCase{"UnknownKindIsText", "colour", "a", TDo::TypeText, "b", "a", "b"}),
    [](const ::testing::TestParamInfo<TValueCase>& Info) { return std::string(Info.param.Name); });

// ---- what OK and Cancel leave on disk

// Comments, blank lines, CR LF, the order of keys, other sections, [Values] keys of no option
// and values the editors cannot show: a file like this is what hand editing leaves.
const QByteArray HandWritten = "; options of the demo\r\n"
                               "[Properties]\r\n"
                               "Path=string\r\n"
                               "Wrap=check\r\n"
                               "Depth=int\r\n"
                               "\r\n"
                               "[Values]\r\n"
                               "; the user's\r\n"
                               "Depth=0x10\r\n"
                               "Old=left over\r\n"
                               "Wrap=yes\r\n"
                               "Path= spaced \r\n"
                               "[Other]\r\n"
                               "a=1\r\n";

// The hard values are "0x10" for an integer, "yes" for a check and a path with blanks around it:
// normalising any of them on OK would change the bytes.
TEST_F(PluginPropertiesTest, OkWithoutAChangeLeavesTheFileByteForByte) {
    Write(HandWritten);
    // Also when the person went through every row without changing anything.
    EXPECT_TRUE(Edit(
        [](TfmPluginProperties& Form) {
            // Focus starts on the first of three rows, so two steps reach the last and the third
            // has nowhere to go.
            for (int i = 0; i < 3; ++i)
                Key(Form, Qt::Key_Down);
            // Leaves an editor open on an unchanged text, which OK takes over as in any other run
            // and which must not count as a change.
            ClickValue(Form, RowOf(Form, QStringLiteral("Path")));
        },
        true));
    EXPECT_EQ(Bytes(), HandWritten) << Bytes().toStdString();
}

TEST_F(PluginPropertiesTest, AChangeWritesItsValueAndKeepsTheRest) {
    Write(HandWritten);
    Edit(
        [](TfmPluginProperties& Form) {
            Retype(Form, RowOf(Form, QStringLiteral("Path")), "/srv");
        },
        true);
    EXPECT_EQ(Stored("Path"), QStringLiteral("/srv"));
    EXPECT_EQ(Stored("Depth"), QStringLiteral("0x10"));
    EXPECT_EQ(Stored("Wrap"), QStringLiteral("yes"));
    EXPECT_EQ(Stored("Old"), QStringLiteral("left over"));
    const TMemDataFile file(Ini);
    EXPECT_EQ(file.ReadString(QStringLiteral("Other"), QStringLiteral("a")), QStringLiteral("1"));
    QStringList keys;
    file.ReadSection(QStringLiteral("Values"), keys);
    // The options are listed as Path, Wrap, Depth, so this order shows that the section was not
    // rewritten in the order of the options.
    EXPECT_EQ(keys, QStringList({"Depth", "Old", "Wrap", "Path"}));
    // Written in the file's own line breaks.
    EXPECT_TRUE(Bytes().contains("Path=/srv\r\n"));
}

// The plug-in may write a setting while the dialog is open: OK writes the person's changes over
// the file as it is then, not as it was read.
TEST_F(PluginPropertiesTest, OkKeepsAValueWrittenWhileTheDialogWasOpen) {
    Write(FourKinds);
    Edit(
        [this](TfmPluginProperties& Form) {
            // Plays the plug-in: a second object on the same file, while the dialog still shows
            // the Count of 5 it read on opening.
            TMemDataFile file(Ini);
            file.WriteString(QStringLiteral("Values"), QStringLiteral("Count"),
                             QStringLiteral("7"));
            file.WriteString(QStringLiteral("Values"), QStringLiteral("Hidden"),
                             QStringLiteral("h"));
            // Puts both values on disk before OK is clicked. Count must then stay 7, which holds
            // only if OK leaves out options the person did not change, and Hidden must stay
            // although no option has that name.
            file.UpdateFile();
            Retype(Form, RowOf(Form, QStringLiteral("Name")), QStringLiteral("mine"));
        },
        true);
    EXPECT_EQ(Stored("Name"), QStringLiteral("mine"));
    EXPECT_EQ(Stored("Count"), QStringLiteral("7"));
    EXPECT_EQ(Stored("Hidden"), QStringLiteral("h"));
}

TEST_F(PluginPropertiesTest, CancelAndEscapeWriteNothing) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // Each round starts from a fresh file, so the second cannot pass or fail on what the first
        // left behind.
        Write(FourKinds);
        const bool ok = Edit(
            [escape](TfmPluginProperties& Form) {
                // Both edits are completed before the dialog is dismissed, so the grid really
                // holds changes that have to be dropped.
                Retype(Form, RowOf(Form, QStringLiteral("Name")), QStringLiteral("changed"));
                ClickValue(Form, RowOf(Form, QStringLiteral("Enabled")), true);
                if (escape) {
                    // Escape has to go to the view, not to an editor that could use it up. It
                    // closes the form, so Edit skips its Cancel click in this round.
                    Form.Inspector->View()->setFocus();
                    Key(Form, Qt::Key_Escape);
                    EXPECT_FALSE(Form.isVisible());
                }
            },
            false);
        EXPECT_FALSE(ok);
        EXPECT_EQ(Bytes(), FourKinds);
    }
}

// Two options are changed so that a report for each value, instead of one for the whole write,
// would show up as a second message.
TEST_F(PluginPropertiesTest, AFailedWriteIsReportedOnce) {
    Write(FourKinds);
    QStringList messages;
    // Stands in for the message box, which would otherwise wait for a click nobody makes, and
    // collects the texts.
    UserPrompts().Ask = [&messages](const QString&, const QString& Text, QMessageBox::Icon,
                                    QMessageBox::StandardButtons) {
        messages << Text;
        return QMessageBox::Ok;
    };
    const QString folder = Dir.path();
    const bool ok = Edit(
        [&folder](TfmPluginProperties& Form) {
            // The plug-in's folder goes while the dialog is open.
            QDir(folder).removeRecursively();
            Retype(Form, RowOf(Form, QStringLiteral("Name")), QStringLiteral("a"));
            Retype(Form, RowOf(Form, QStringLiteral("Colour")), QStringLiteral("b"));
        },
        true);
    // The hook refers to the local messages, so it must be gone before this test returns.
    UserPrompts() = TUserPrompts();
    EXPECT_FALSE(ok);
    // Fatal because the next line reads the first message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("properties.ini")))
        << messages[0].toStdString();
    // A failed write must not bring the removed folder back.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Lines of [Properties] as hand editing leaves them: a name without "=", a name twice.
TEST_F(PluginPropertiesTest, EachNameIsOneRowInFileOrder) {
    // "Size" and "size" are one name: the first line decides spelling and kind, so the row is an
    // integer and not a check. Section and value names are matched without regard to case too, so
    // "[values]" and "SIZE=3" supply the 3. "Bare" has no kind and becomes a text row.
    Write("[Properties]\n"
          "Bare\n"
          "Size=int\n"
          "size=check\n"
          "Last=combo\n"
          "[values]\n"
          "SIZE=3\n"
          "bare=x\n");
    Edit(
        [](TfmPluginProperties& Form) {
            TPropertyGrid* grid = Form.Inspector;
            QStringList captions;
            for (int row : grid->Rows())
                captions << grid->Caption(row);
            EXPECT_EQ(captions, QStringList({"Bare", "Size", "Last"}));
            EXPECT_EQ(grid->Editor(RowOf(Form, QStringLiteral("Bare"))), TGridEditor::Text);
            EXPECT_EQ(grid->Editor(RowOf(Form, QStringLiteral("Size"))), TGridEditor::Integer);
            EXPECT_EQ(grid->Value(RowOf(Form, QStringLiteral("Bare"))), QStringLiteral("x"));
            EXPECT_EQ(grid->Value(RowOf(Form, QStringLiteral("Size"))), QStringLiteral("3"));
        },
        true);
    EXPECT_EQ(Stored("Size"), QStringLiteral("3"));
    // Last had no value and no section of choices, and is still written as an empty entry.
    EXPECT_EQ(Stored("Last"), QString());
}

TEST_F(PluginPropertiesTest, NoFileNoDialog) {
    int execs = 0;
    // Counts attempts to run a dialog and returns at once, so a dialog started by mistake would be
    // noticed without blocking the test.
    UserPrompts().Exec = [&execs](QDialog&) {
        ++execs;
        return int(QDialog::Accepted);
    };
    bool ran = true;
    EXPECT_FALSE(Edit(nullptr, true, &ran));
    // A folder of that name is no file either.
    QDir().mkpath(Ini);
    EXPECT_FALSE(Edit(nullptr, true, &ran));
    // Removes the hook that refers to the local execs.
    UserPrompts() = TUserPrompts();
    EXPECT_EQ(execs, 0);
    EXPECT_FALSE(QFileInfo(Ini).isFile());
}

// ---- the height rule

QByteArray OptionsFile(int Count) {
    // A count of 3 gives Option0 to Option2. There is no [Values] section, so the rows start out
    // empty.
    QByteArray text = "[Properties]\n";
    for (int i = 0; i < Count; ++i)
        text += "Option" + QByteArray::number(i) + "=string\n";
    return text;
}

TEST_F(PluginPropertiesTest, ThreeOptionsShrinkTheDialogToLeaveRoomBelowTheRows) {
    Write(OptionsFile(3));
    Edit(
        [](TfmPluginProperties& Form) {
            EXPECT_LT(Form.height(), TfmPluginProperties::DesignedHeight);
            EXPECT_EQ(Form.width(), TfmPluginProperties::DesignedWidth);
            QTreeView* view = Form.Inspector->View();
            // Row 2 is the last of the three, counted from 0.
            const QRect last = view->visualRect(CellOf(Form, 2, 0));
            const int bottom =
                view->viewport()->mapTo(Form.Inspector, QPoint(0, last.bottom() + 1)).y();
            // QRect::bottom() is the last pixel inside, so 1 was added above: a row at 40 that is
            // 20 high has bottom 59 and ends at 60. The point was mapped into the inspector
            // because its height is measured in its own coordinates.
            EXPECT_EQ(Form.Inspector->height() - bottom, TfmPluginProperties::SpaceBelowRows);
            // A maximum of 0 means there is nothing to scroll: all rows fit in the shrunken
            // dialog.
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        },
        true);
}

TEST_F(PluginPropertiesTest, ManyOptionsKeepTheHeightAndScroll) {
    Write(OptionsFile(60));
    Edit(
        [](TfmPluginProperties& Form) {
            EXPECT_EQ(Form.height(), TfmPluginProperties::DesignedHeight);
            QTreeView* view = Form.Inspector->View();
            EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
            // Moving down to the last row scrolls it into view.
            for (int i = 0; i < 59; ++i)
                Key(Form, Qt::Key_Down);
            // Focus starts on Option0, so 59 steps reach Option59, the last of the 60 rows.
            EXPECT_EQ(Form.Inspector->FocusedRow(), RowOf(Form, QStringLiteral("Option59")));
            EXPECT_GT(view->verticalScrollBar()->value(), 0);
            // Asks only for an overlap, so a last row that is partly visible passes.
            EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(CellOf(Form, 59, 0))));
        },
        true);
}

} // namespace
