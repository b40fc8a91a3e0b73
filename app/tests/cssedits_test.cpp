// The CSS editing tools on values taken from real style sheets, driven in the assembled window
// as a person drives them: the Inspector's rows typed into and their "..." buttons, and the CSS
// menu's colour, line height, box, text shadow, media and import commands with their dialogs
// answered by keys and clicks. Each row checks the text and the bytes on disk after Ctrl+S, and
// that one Ctrl+Z gives back what was there; OK without a change must leave the document
// untouched, and one change may rewrite only the text it belongs to.
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/boxdialog.h"
#include "authoring/colorpicker.h"
#include "authoring/editvaluedialog.h"
#include "authoring/inspector.h"
#include "authoring/numberedit.h"
#include "authoring/paragraphdialog.h"
#include "authoring/shadowdialogs.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/propertygrid.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A modal window's step that fails part-way still closes it, so that the test reports.
using TAnswer = std::function<void(QWidget*)>;

// Both the command helper and the drop-down helper pass their dialogs through here, so a row's
// answer can use ASSERT freely: a failed ASSERT returns only from Answer, and control still comes
// back to this function.
void Answered(QWidget* Modal, const TAnswer& Answer) {
    // The holder needs a name. It has to live until Answer has returned, and an unnamed temporary
    // would already be destroyed before Answer ran.
    const TRejectingHolder close = RejectWhenDone(Modal);
    Answer(Modal);
}

// The main window active again, as a desktop's window manager leaves it after a dialog.
void BackToTheWindow() {
    // Work still queued from the closing dialog is handled first, so that it does not run after
    // the activation asked for below.
    QCoreApplication::processEvents();
    TLarkwell& window = TestProgram().Window();
    window.activateWindow();
    // The keys that follow, such as Ctrl+S and Ctrl+Z in RunRow, are meant for the main window, so
    // the helper does not return before that window is the active one.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
}

// The command clicked in its menu, its dialog answered.
void RunDialogCommand(const char* Command, const TAnswer& Answer) {
    // A misspelt command name ends here as a null action instead of as a wait that runs out.
    QAction* action = TestProgram().Actions().Action(QLatin1String(Command));
    ASSERT_NE(action, nullptr);
    // Rule commands are switched on in answer to the caret moving, which RunRow causes just before
    // Act, so the enabled state is waited for rather than read once.
    ASSERT_TRUE(WaitUntil([&] { return action->isEnabled(); })) << Command;
    bool answered = false;
    // The answer is registered before the click because a modal dialog can run its own event loop
    // inside the click. Registered afterwards, it would come too late to close the dialog that the
    // click is waiting on.
    AnswerNextModal([&](QWidget* Modal) {
        Answered(Modal, Answer);
        // Set even when Answer failed part-way, since Answered returns normally then. The wait
        // below ends at once, and the failure reported is the one inside the dialog, not a
        // timeout.
        answered = true;
    });
    ASSERT_TRUE(ClickMenuCommand(Command)) << Command;
    ASSERT_TRUE(WaitUntil([&] { return answered; })) << Command;
    BackToTheWindow();
}

// The value cell of the Inspector's row Caption (a part of Parent when given) clicked, so that
// its editor opens; the editor's widget.
QWidget* OpenInspectorCell(const QString& Caption, const QString& Parent) {
    // A row id below zero means that no such row is shown. It becomes nullptr here, and the
    // callers turn that into a fatal failure naming the caption.
    const TGridRowId row = TpnInspector::Instance()->FindRow(Caption, Parent);
    return row < 0 ? nullptr : ClickInspectorCell(row);
}

// A value typed over the row's value in the Inspector, and Enter.
void TypeIntoInspector(const QString& Caption, const QString& Parent, const QString& Text) {
    QWidget* typing = OpenInspectorCell(Caption, Parent);
    ASSERT_NE(typing, nullptr) << Caption.toStdString();
    // Ctrl+A selects the old value so that the typed text replaces it; without it "dashed" would
    // be added to "solid".
    PressKey(typing, Qt::Key_A, Qt::ControlModifier);
    // The focus widget is asked for again for the text and for Enter, so the keys follow the focus
    // if it has moved from the widget that the cell click returned.
    TypeText(QApplication::focusWidget(), Text);
    PressKey(QApplication::focusWidget(), Qt::Key_Return);
}

// The row's drop-down list opened in the Inspector (Alt+Down), Item clicked in it, and the
// dialog it brings up answered.
void InspectorPick(const QString& Caption, const QString& Item, const TAnswer& Answer) {
    // The empty parent means that the row is looked up without naming a shorthand it belongs to,
    // as with "color" here, unlike "border-style" under "border".
    QWidget* typing = OpenInspectorCell(Caption, QString());
    ASSERT_NE(typing, nullptr) << Caption.toStdString();
    TPropertyGrid* grid = TpnInspector::Instance()->Grid();
    PressKey(typing, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(grid->IsDropDownOpen());
    auto* list = qobject_cast<QListWidget*>(grid->DropDownList());
    ASSERT_NE(list, nullptr);
    // An exact match is asked for, so Item must be the whole caption, including the dots of
    // "Select Color...".
    const QList<QListWidgetItem*> found = list->findItems(Item, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << Item.toStdString();
    // Scrolling comes before the rectangle is taken below: an item outside the visible part has a
    // rectangle outside the viewport, and the click would miss it.
    list->scrollToItem(found.first());
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        Answered(Modal, Answer);
        answered = true;
    });
    // The click goes to the viewport and not to the list because visualItemRect gives viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(found.first()).center());
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    BackToTheWindow();
}

// The colour picker: OK on what it shows, or a colour typed first.
TAnswer Picker(const char* Typed) {
    // Only the pointer is captured, so Typed must outlive the returned function. The rows pass
    // string literals, which do. Null means that nothing is typed, which is how a row checks that
    // OK alone changes nothing.
    return [Typed](QWidget* Modal) {
        auto* picker = qobject_cast<TfmColorPickerEx*>(Modal);
        ASSERT_NE(picker, nullptr);
        if (Typed) {
            // Selecting first makes the typed colour replace the one shown instead of being
            // inserted into it.
            picker->edColor->selectAll();
            QTest::keyClicks(picker->edColor, QString::fromLatin1(Typed));
        }
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    };
}

// Gives the first push button marked as default, or nullptr when the dialog has none; callers that
// click it depend on there being one.
QPushButton* DefaultButton(QWidget* Dialog) {
    for (QPushButton* button : Dialog->findChildren<QPushButton*>())
        if (button->isDefault())
            return button;
    return nullptr;
}

// Any dialog closed with its default button (OK) and nothing changed.
void PressOk(QWidget* Modal) {
    // The button is found by its default mark and not by a member name, so one answer serves
    // dialogs of different classes, among them the line height, text shadow, media and new
    // selector ones.
    QPushButton* ok = DefaultButton(Modal);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// One case for RunRow. The rows are filled by position, so the order of the fields matters. Before
// ends with a line break and After does not: After is compared with the editor's text as
// MarkedText gives it, and RunRow adds the "\n" when it compares the file.
struct TRow {
    const char* Why;
    const char* File;
    const char* Before; // "|" at the caret
    std::function<void()> Act;
    const char* After; // nullptr: the text stays as it was
};

// Takes one case through open, act, compare, save and undo. Once the document is open, each way
// out closes it again, so the next row does not find it still there.
void RunRow(const TRow& Row) {
    SCOPED_TRACE(Row.Why);
    TChildForm* form = OpenMarked(Row.File, Row.Before);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    // The caret mark is removed on both sides of each comparison, so where the caret ends up is
    // not checked. A row's text must not contain a "|" of its own, as that would vanish too.
    const QString before = MarkedText(editor).remove(u'|');
    const QByteArray bytes = FileBytes(form->FName);
    // A key in the rule turns the rule commands on and fills the Inspector.
    editor->setFocus();
    // Right and then Left bring the caret back to its marked place, so the move itself leaves Act
    // where the row meant it to start.
    RunSteps(editor, QStringLiteral("Right Left"));
    Row.Act();
    // An ASSERT that fails in a helper leaves only that helper, so it has to be asked about here.
    // The answer covers the whole running test: after a fatal failure in one row, later rows also
    // stop at this point.
    if (::testing::Test::HasFatalFailure()) {
        CloseAllTestDocuments();
        return;
    }
    const QString after = MarkedText(editor).remove(u'|');
    // For a row that must change nothing, equal text is not enough. The editor must not be marked
    // as modified either, which would catch a command that rewrote the value with the same
    // characters.
    if (!Row.After) {
        EXPECT_EQ(after.toStdString(), before.toStdString());
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(FileBytes(form->FName), bytes);
        CloseAllTestDocuments();
        return;
    }
    // EXPECT is used from here on, so a wrong text still goes on to the save, the undo and the
    // closing.
    EXPECT_EQ(after.toStdString(), Row.After);
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    // The file is read only after the modified mark has gone, as the bytes on disk may still be
    // the old ones until the save is done.
    EXPECT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(form->FName).toStdString(), std::string(Row.After) + "\n");
    // A page with PHP in it still passes the PHP linter.
    if (form->FName.endsWith(QLatin1String(".php"))) {
        QProcess lint;
        // "php -l" checks the syntax without running the page. The program must be on the path; if
        // it cannot be started, waitForFinished returns false and the row fails. The limit is one
        // minute.
        lint.start(QStringLiteral("php"), {QStringLiteral("-l"), form->FName});
        EXPECT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardOutput().toStdString();
    }
    editor->setFocus();
    // There is exactly one undo, sent after the save. A command that changed the text in two undo
    // steps would leave half of its change behind, and a save that dropped the undo history would
    // fail here as well.
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).remove(u'|').toStdString(), before.toStdString());
    CloseAllTestDocuments();
}

// The Inspector shown on the rule at the caret.
void InspectorOnRule() {
    // Rows that use the Inspector call this first in their Act, because FindRow can only find rows
    // once the panel shows the rule.
    TpnInspector* panel = ShownInspector();
    ASSERT_NE(panel, nullptr);
    QApplication::setActiveWindow(&TestProgram().Window());
    if (TDataActions* actions = DataActions())
        actions->InvokeCodeFeatures(cfInspector);
    // The panel is waited for, since the callers read and click its rows immediately afterwards.
    ASSERT_TRUE(WaitUntil([&] { return panel->CurrentType() == 3; }));
}

} // namespace

// Each row changes at most one part of a declaration. The expected text repeats everything else
// character for character, so a value that was parsed and written out again in another form fails
// the test.
TEST(CssEdits, TheInspectorWritesOnlyWhatWasChanged) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const TRow rows[] = {
        {"a colour function with blanks is one part", "shorthand.css",
         "a { bor|der: 1px solid rgba(0, 0, 0, 0.25); }\n",
         [] {
             InspectorOnRule();
             // The value is read before anything is typed, which proves the split itself: "1px
             // solid rgba(0, 0, 0, 0.25)" gives the colour part with its commas and blanks whole,
             // not cut at the first blank.
             EXPECT_EQ(TpnInspector::Instance()
                           ->Grid()
                           ->Value(TpnInspector::Instance()->FindRow(QStringLiteral("border-color"),
                                                                     QStringLiteral("border")))
                           .toStdString(),
                       "rgba(0, 0, 0, 0.25)");
             TypeIntoInspector(QStringLiteral("border-style"), QStringLiteral("border"),
                               QStringLiteral("dashed"));
         },
         "a { border: 1px dashed rgba(0, 0, 0, 0.25); }"},
        {"a piece no row takes stays", "kept.css",
         "a { bor|der: var(--w) solid var(--c) /* c */ !important; }\n",
         [] {
             InspectorOnRule();
             // Only "solid" becomes "dotted". The two var() parts, the comment and !important must
             // come through unchanged, although they are not what the typed row edits.
             TypeIntoInspector(QStringLiteral("border-style"), QStringLiteral("border"),
                               QStringLiteral("dotted"));
         },
         "a { border: var(--w) dotted var(--c) /* c */ !important; }"},
        {"the picker unchanged on a var() colour", "var.css",
         "a { co|lor: var(--global--color-primary); }\n",
         [] {
             InspectorOnRule();
             // The picker has to show some colour for a var() value, but OK without typing must
             // not write that colour over the variable.
             InspectorPick(QStringLiteral("color"), QStringLiteral("Select Color..."),
                           Picker(nullptr));
         },
         nullptr},
        {"a picked colour keeps the comment and !important", "important.css",
         "a { co|lor: red /* brand */ !important; }\n",
         [] {
             InspectorOnRule();
             InspectorPick(QStringLiteral("color"), QStringLiteral("Select Color..."),
                           Picker("#0000FF"));
         },
         "a { color: #0000FF /* brand */ !important; }"},
    };
    for (const TRow& row : rows)
        RunRow(row);
}

TEST(CssEdits, TheCssMenuDialogsWriteOnlyWhatWasChanged) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // The file is made before the rows because the import row's functions copy its path. It lies
    // one folder above the sheet, which is why that row expects "../imported.css".
    const QString imported = WriteTestFile("imported.css", "b { }\n");
    // In the two PHP rows the caret stands inside the PHP tag, yet the command works on the CSS
    // declaration around it: a typed colour replaces the whole tag, not text within it. In the
    // quoted row the ";" and "}" inside "a;b}c" must not count as the end of the declaration or
    // the rule.
    const TRow rows[] = {
        {"Set Text Color unchanged on a var() colour", "text.css",
         "a { co|lor: var(--global--color-primary); }\n",
         [] { RunDialogCommand("ActCSSTextColor", Picker(nullptr)); }, nullptr},
        {"Set Text Color keeps !important", "text2.css", "a { co|lor: red !important; }\n",
         [] { RunDialogCommand("ActCSSTextColor", Picker("#00FF00")); },
         "a { color: #00FF00 !important; }"},
        {"Set Text Color unchanged on PHP in a style rule", "brand.php",
         "<style>.brand { color: <?= $color| ?>; }</style>\n",
         [] { RunDialogCommand("ActCSSTextColor", Picker(nullptr)); }, nullptr},
        {"Set Text Color in a style rule's PHP edits the declaration", "brand2.php",
         "<style>.brand { color: <?= $color| ?>; }</style>\n",
         [] { RunDialogCommand("ActCSSTextColor", Picker("#00FF00")); },
         "<style>.brand { color: #00FF00; }</style>"},
        {"Set Text Color past a quoted ; and }", "quoted.css",
         "a { content: \"a;b}c\"; co|lor: #abc; }\n",
         [] { RunDialogCommand("ActCSSTextColor", Picker("#00FF00")); },
         "a { content: \"a;b}c\"; color: #00FF00; }"},
        {"Italic ends its new line with a semicolon", "italic.css", "a {\n  color: red;|\n}\n",
         [] { TriggerCommand("ActCSSItalic"); }, "a {\n  color: red;\n  font-style: italic;\n}"},
        {"Edit Box Properties unchanged on var() values", "card.css",
         ".card {\n  border: var(--bs-card-border-width) solid var(--bs-card-border-color);\n"
         "  he|ight: var(--bs-card-height);\n  margin: 0px;\n}\n",
         [] {
             RunDialogCommand("ActCSSBox", [](QWidget* Modal) {
                 auto* box = qobject_cast<TfmCssBox*>(Modal);
                 ASSERT_NE(box, nullptr);
                 // The var() height is expected as the field's placeholder text. OK must then
                 // leave it alone, along with the border and the "0px" margin.
                 EXPECT_EQ(box->edHeight->placeholderText(),
                           QStringLiteral("var(--bs-card-height)"));
                 QTest::mouseClick(box->btnOK, Qt::LeftButton);
             });
         },
         nullptr},
        {"Edit Box Properties: one change, one declaration", "card2.css",
         ".card {\n  border: var(--bs-card-border-width) solid var(--bs-card-border-color);\n"
         "  he|ight: var(--bs-card-height);\n  margin: 0px;\n}\n",
         [] {
             RunDialogCommand("ActCSSBox", [](QWidget* Modal) {
                 auto* box = qobject_cast<TfmCssBox*>(Modal);
                 ASSERT_NE(box, nullptr);
                 TCssNumberEdit* margin = box->edMargin[TfmCssBox::sAll];
                 margin->setFocus();
                 // One Up step takes "0px" to "1px" with its unit kept. Only the margin line may
                 // differ afterwards; the border and height with their var() values stay.
                 PressKey(margin, Qt::Key_Up);
                 QTest::mouseClick(box->btnOK, Qt::LeftButton);
             });
         },
         ".card {\n  border: var(--bs-card-border-width) solid var(--bs-card-border-color);\n"
         "  height: var(--bs-card-height);\n  margin: 1px;\n}"},
        {"Set Line Height unchanged on a bare number", "line.css", "p { line-he|ight: 1.15; }\n",
         [] {
             RunDialogCommand("ActCSSLine", [](QWidget* Modal) {
                 auto* dialog = qobject_cast<TfmEditNum*>(Modal);
                 ASSERT_NE(dialog, nullptr);
                 EXPECT_EQ(dialog->edValue->text(), QStringLiteral("1.15"));
                 // The empty unit is the point of this check: 1.15 is a plain factor for
                 // line-height, and writing a unit after it would change its meaning.
                 EXPECT_EQ(dialog->cbxUnits->currentText(), QString());
                 QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
             });
         },
         nullptr},
        {"Set Line Height steps 1.125 without rounding it", "line2.css",
         "p { line-he|ight: 1.125; }\n",
         [] {
             RunDialogCommand("ActCSSLine", [](QWidget* Modal) {
                 auto* dialog = qobject_cast<TfmEditNum*>(Modal);
                 ASSERT_NE(dialog, nullptr);
                 dialog->edValue->setFocus();
                 // One Up step here adds 0.01, so 1.125 becomes 1.135. The third decimal shows
                 // that the value is not rounded to two places on the way.
                 PressKey(dialog->edValue, Qt::Key_Up);
                 QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
             });
         },
         "p { line-height: 1.135; }"},
        {"Set Line Height on defaults writes nothing", "line3.css", "p { mar|gin: 0; }\n",
         [] { RunDialogCommand("ActCSSLine", PressOk); }, nullptr},
        {"Set Text Shadow unchanged keeps 0 0 0", "shadow.css",
         "h1 { text-sha|dow: 0 0 0 #000; }\n",
         [] { RunDialogCommand("ActCSSTextShadow", PressOk); }, nullptr},
        {"Media Rule keeps the decimals and starts a line", "media.css", "a { }|\n",
         [] {
             RunDialogCommand("ActCSSMedia", [](QWidget* Modal) {
                 auto* dialog = qobject_cast<TfmCssMediaType*>(Modal);
                 ASSERT_NE(dialog, nullptr);
                 // With "all" unchecked the rule is written with its width condition alone,
                 // "(max-width:767.98px)", and no media type before it.
                 dialog->SetTypeChecked(QStringLiteral("all"), false);
                 dialog->edMaxWidth->setFocus();
                 TypeText(dialog->edMaxWidth, QStringLiteral("767.98"));
                 QTest::mouseClick(DefaultButton(dialog), Qt::LeftButton);
             });
         },
         "a { }\n@media (max-width:767.98px){\n\n}"},
        {"Import Rule goes after the @charset and @imports", "site.css",
         "@charset \"utf-8\";\n@import url(\"a.css\");\nb { co|lor: red }\n",
         [imported] {
             // Two dialogs follow each other here, the file dialog and then the media query.
             // RunDialogCommand answers only the first, so that answer has to arrange for the
             // second itself.
             RunDialogCommand("ActCSSImport", [imported](QWidget* Modal) {
                 auto* files = qobject_cast<QFileDialog*>(Modal);
                 ASSERT_NE(files, nullptr);
                 PickInFileDialog(files, imported);
                 // The media query asked next: OK on what it shows ("all").
                 AnswerNextModal([](QWidget* Media) { Answered(Media, PressOk); });
                 // The button box is looked up among the dialog's child widgets, which works only
                 // with Qt's own file dialog; a native one has no such children.
                 auto* buttons = files->findChild<QDialogButtonBox*>();
                 ASSERT_NE(buttons, nullptr);
                 QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
             });
         },
         "@charset \"utf-8\";\n@import url(\"a.css\");\n@import url(\"../imported.css\") all;\n"
         "b { color: red }"},
    };
    for (const TRow& row : rows)
        RunRow(row);
}

// Create Selector... with nothing added to the list: OK makes no rule.
TEST(CssEdits, NewSelectorWithAnEmptyListWritesNothing) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // The selector is never added to the list, so OK has nothing to make a rule from. The null
    // After has RunRow check the text, the modified mark and the file.
    RunRow({"OK on an empty list", "selector.css", "body {\n  margin: |0;\n}\n",
            [] { RunDialogCommand("ActCSSSelector", PressOk); }, nullptr});
}
