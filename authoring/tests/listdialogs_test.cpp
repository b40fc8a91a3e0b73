// The List and List Box dialogs: their reading and building rules as tables, the dialogs driven
// with key and mouse events offscreen, what they write read back by tidy and html5lib, and the
// List and List Box commands end to end in the sandboxed main window.
#include "authoring/listdialogs.h"
#include "authoring/tagdialogentries.h"
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "commands/editcommands.h"
#include "commands/tagcommands.h"
#include "foundation/messagetexts.h"
#include "remote/tests/support/modalanswers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks how lists and select boxes are read, changed and written. The readers fill a TListState
// or TListBoxState from attribute lines, the test alters that state as a user would, and the
// builders return the tags as text. The fixture takes the same path through real windows:
// TModalAnswers holds one step for each window expected, and must exist before the call or click
// that opens the first. Edit marks a request as an edit of an existing tag, which changes what the
// second text of an answer means.
const QString Edit = QStringLiteral("DoingReplace=true;");

// Standard strings compare directly with the literals in the tables and are printed readably by
// the test framework when a check fails.
std::string S(const QString& Text) {
    return Text.toStdString();
}

// ---- List rules

TEST(ListRules, ReadsTheEditedList) {
    struct Case {
        const char* Title;
        // The line named #tag# is not an attribute of the page: it carries the element's name,
        // from which the reader decides between bulleted and numbered.
        const char* Attributes;
        bool Numbered;
        // The entry as the combo box shows it, not the bare attribute value: type=a is expected as
        // "a (lower-alpha)".
        const char* NumberEntry;
        // Reads "1" when the list has no start attribute.
        const char* Start;
        const char* StyleEntry;
        const char* Image;
    };
    const Case cases[] = {
        {"a bulleted list with its style",
         "#tag#=ul\r\nstyle=margin: 2px; list-style-type: Square\r\n", false, "<default>", "1",
         "square", ""},
        {"type I is upper-roman, not lower-roman", "#tag#=ol\r\ntype=I\r\nstart=4\r\n", true,
         "I (upper-roman)", "4", "<default>", ""},
        {"names in capitals read alike", "#tag#=OL\r\nTYPE=a\r\nSTART=7\r\n", true,
         "a (lower-alpha)", "7", "<default>", ""},
        {"a type on a bulleted list is not a numbering", "#tag#=ul\r\ntype=a\r\n", false,
         "<default>", "1", "<default>", ""},
        {"an unknown style keyword shows the default",
         "#tag#=ul\r\nstyle=list-style-type: fancy\r\n", false, "<default>", "1", "<default>", ""},
        {"the image without url() and quotes",
         "#tag#=ul\r\nstyle=list-style-image: url(\"img/a b.png\"); color: red\r\n", false,
         "<default>", "1", "<default>", "img/a b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TListState s;
        ReadListAttributes(s, QString::fromUtf8(c.Attributes));
        EXPECT_EQ(s.Numbered, c.Numbered);
        EXPECT_EQ(S(s.NumberEntry), c.NumberEntry);
        EXPECT_EQ(S(s.Start), c.Start);
        EXPECT_EQ(S(s.StyleEntry), c.StyleEntry);
        EXPECT_EQ(S(s.Image), c.Image);
    }
}

// Each row reads its attributes, applies Change and builds the answer, the order in which a dialog
// goes through them.
TEST(ListRules, BuildsTheListTags) {
    struct Case {
        const char* Title;
        const char* Attributes; // empty: inserting
        std::function<void(TListState&)> Change;
        // The opening tag with the attributes to set. Attributes outside the dialog, such as id or
        // class, do not appear in it.
        const char* A;
        // When inserting, the closing tag. When editing, a tag whose empty attributes are to be
        // removed from the list.
        const char* B;
        // The bare element name, which an edit needs when the list changes its kind.
        const char* C;
    };
    const auto none = [](TListState&) {};
    // In the row that drops the type, "margin: 2px; list-style-type: disc" loses its second
    // declaration and is written back as "margin: 2px;". The style attribute still has content, so
    // it is set in A and is missing from the removals in B.
    const Case cases[] = {
        {"a new bulleted list", "", none, "<ul>", "</ul>", "ul"},
        {"a new numbered list with type, start and style", "",
         [](TListState& s) {
             s.Numbered = true;
             s.NumberEntry = QStringLiteral("a (lower-alpha)");
             s.Start = QStringLiteral("3");
             s.StyleEntry = QStringLiteral("square");
         },
         "<ol type=\"a\" start=\"3\" style=\"list-style-type: square\">", "</ol>", "ol"},
        {"a new bulleted list with an image dot", "",
         [](TListState& s) { s.Image = QStringLiteral("dot.png"); },
         "<ul style=\"list-style-image: url('dot.png')\">", "</ul>", "ul"},
        {"start 1 is never written", "",
         [](TListState& s) {
             // Start is left at its default of 1, which is how a numbered list counts anyway, so
             // no start attribute is expected. The file name stands in single quotes because the
             // attribute around it uses double ones, and its ampersand is escaped.
             s.Numbered = true;
             s.StyleEntry = QStringLiteral("disc");
             s.Image = QStringLiteral("a&b.png");
         },
         "<ol style=\"list-style-type: disc; list-style-image: url('a&amp;b.png')\">", "</ol>",
         "ol"},
        {"editing keeps the other declarations and drops only the type",
         "#tag#=ul\r\nstyle=margin: 2px; list-style-type: disc\r\n",
         [](TListState& s) { s.StyleEntry = ListDefaultEntry(); }, "<ul style=\"margin: 2px;\">",
         "<ul imagesrc=\"\">", "ul"},
        {"editing sets the type among the declarations",
         "#tag#=ul\r\nid=x\r\nstyle=margin: 2px; list-style-type: disc\r\n",
         [](TListState& s) { s.StyleEntry = QStringLiteral("circle"); },
         "<ul style=\"margin: 2px; list-style-type: circle\">", "<ul imagesrc=\"\">", "ul"},
        {"editing a list that starts at 1 removes the start", "#tag#=ol\r\ntype=I\r\nstart=1\r\n",
         none, "<ol type=\"I\">", "<ol start=\"\" style=\"\">", "ol"},
        {"a bulleted list edited into a numbered one",
         "#tag#=ul\r\nclass=steps\r\nstyle=list-style-type: square\r\n",
         [](TListState& s) {
             // The type was the only declaration, so no style remains and the attribute is listed
             // for removal, along with the unset numbering type. The class is in neither A nor B
             // and therefore stays on the list.
             s.Numbered = true;
             s.Start = QStringLiteral("5");
             s.StyleEntry = ListDefaultEntry();
         },
         "<ol start=\"5\">", "<ol type=\"\" style=\"\">", "ol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString attributes = QString::fromUtf8(c.Attributes);
        TListState s;
        // Called for insertions too: an empty text leaves the state at the values of a new list.
        ReadListAttributes(s, attributes);
        c.Change(s);
        QString a, b, cc;
        // Whether the row is an edit follows from its attribute text: an empty one means an
        // insertion.
        BuildListAnswer(s, !attributes.isEmpty(), a, b, cc);
        EXPECT_EQ(S(a), c.A);
        EXPECT_EQ(S(b), c.B);
        EXPECT_EQ(S(cc), c.C);
    }
}

// ---- List box rules

TListBoxOption Option(const char* Choice, bool Selected = false, const char* Value = "") {
    // An empty Value stands for an option without a value attribute, as the "Plain" option in the
    // table below shows.
    return {QString::fromUtf8(Choice), Selected, QString::fromUtf8(Value)};
}

TEST(ListBoxRules, BuildsTheSelect) {
    struct Case {
        const char* Title;
        const char* Attributes; // empty: inserting
        std::function<void(TListBoxState&)> Change;
        const char* A;
        // Always a tag of attributes to remove, even when inserting, because A already contains
        // the closing tag of a new select.
        const char* B;
    };
    // Escaping depends on the place: in an attribute both angle brackets become entities, while in
    // the text of an option the closing one is left, so "Fish & <chips>" becomes "Fish &amp;
    // &lt;chips>". The edited size 5em is reduced to its digits, 5.
    const Case cases[] = {
        {"a new list box with options written as the page reads them back", "",
         [](TListBoxState& s) {
             s.Name = QStringLiteral("pick \"one\"");
             s.Options = {Option("Fish & <chips>", false, "f&c \"x\" <y>"), Option("Plain", true),
                          Option("Übergröße", false, "ü")};
         },
         "<select name=\"pick &quot;one&quot;\" size=\"1\">\r\n"
         "<option value=\"f&amp;c &quot;x&quot; &lt;y&gt;\">Fish &amp; &lt;chips></option>\r\n"
         "<option selected=\"selected\">Plain</option>\r\n"
         "<option value=\"ü\">Übergröße</option>\r\n</select>",
         "<select id=\"\" tabindex=\"\" multiple=\"\" disabled=\"\">"},
        {"an empty name is written when inserting", "",
         [](TListBoxState& s) {
             // A cleared height moves size from the written tag to the removals. An empty name is
             // treated differently: on insertion it is still written, as name="".
             s.Height.clear();
             s.TabOrder = QStringLiteral("4");
             s.Multiple = true;
             s.Disabled = true;
         },
         "<select name=\"\" tabindex=\"4\" multiple disabled>\r\n"
         "</select>",
         "<select id=\"\" size=\"\">"},
        {"editing reads every attribute back as it was",
         "name=n\r\nid=i\r\nsize=5em\r\ntabindex=2\r\nmultiple=multiple\r\ndisabled=x\r\n",
         [](TListBoxState&) {},
         "<select id=\"i\" name=\"n\" size=\"5\" tabindex=\"2\" multiple "
         "disabled>",
         "<select>"},
        {"editing leaves an emptied name alone and writes no options", "NAME=n\r\nSIZE=3\r\n",
         [](TListBoxState& s) {
             // In an edit the emptied name is neither written nor removed, so the page keeps its
             // old one. The option added here must not reach the answer, since an edit touches the
             // opening tag alone.
             s.Name.clear();
             s.Height.clear();
             s.Options = {Option("never")};
         },
         "<select>", "<select id=\"\" size=\"\" tabindex=\"\" multiple=\"\" disabled=\"\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString attributes = QString::fromUtf8(c.Attributes);
        TListBoxState s;
        ReadListBoxAttributes(s, attributes);
        c.Change(s);
        QString a, b;
        BuildListBoxAnswer(s, !attributes.isEmpty(), a, b);
        EXPECT_EQ(S(a), c.A);
        EXPECT_EQ(S(b), c.B);
    }
}

// Puts the rows into one short string, a plus behind a selected option and a minus behind the
// others, so that one comparison covers both order and marks.
std::string Marks(const QList<TListBoxOption>& Rows) {
    std::string out;
    for (const TListBoxOption& r : Rows)
        out += r.Choice.toStdString() + (r.Selected ? "+ " : "- ");
    return out;
}

TEST(ListBoxRules, OneInitialSelectionUnlessMultipleAllowed) {
    QList<TListBoxOption> rows;
    // A row of -1 appends, any other number used here replaces that row. The last argument tells
    // whether several options may be selected.
    PutListBoxOption(rows, -1, Option("a"), false);
    PutListBoxOption(rows, -1, Option("b", true), false);
    PutListBoxOption(rows, -1, Option("c"), false);
    EXPECT_EQ(Marks(rows), "a- b+ c- ");
    // With a single selection allowed the newest mark wins: b loses its mark because d brings one.
    PutListBoxOption(rows, -1, Option("d", true), false);
    EXPECT_EQ(Marks(rows), "a- b- c- d+ ");
    // An edited row marked as selected takes the selection over as an added one does.
    PutListBoxOption(rows, 0, Option("A", true), false);
    EXPECT_EQ(Marks(rows), "A+ b- c- d- ");
    // Only one row is marked, so going back to a single selection would lose nothing.
    EXPECT_TRUE(CanTurnOffMultiple(rows));

    // With several selections allowed, the mark on C leaves the one on A in place. Two marks then
    // stand against turning the choice off.
    PutListBoxOption(rows, 2, Option("C", true), true);
    EXPECT_EQ(Marks(rows), "A+ b- C+ d- ");
    EXPECT_FALSE(CanTurnOffMultiple(rows));
    // Unmarking one by an edit keeps the others.
    PutListBoxOption(rows, 0, Option("A"), true);
    EXPECT_EQ(Marks(rows), "A- b- C+ d- ");
    EXPECT_TRUE(CanTurnOffMultiple(rows));
}

// ---- the dialogs offscreen and the commands end to end

class ListDialogs : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        ConnectTagCommands(*Actions, *Window);
        // The undo check runs the ActUndo action, so the editing commands have to be connected as
        // well as the tag commands.
        ConnectEditCommands(*Actions, *Window);
    }
    // Undoes once with the Undo command: the text is the one before the command.
    void ExpectOneUndo(TChildForm* F, const QString& Before) {
        Run("ActUndo");
        QString original = Before;
        // The caret and selection markers were never part of the document. A text passed here
        // therefore cannot use these three characters as content.
        original.remove(u'|').remove(u'«').remove(u'»');
        EXPECT_EQ(S(TextOf(F)), S(original)) << "one undo should restore the text";
    }
    template <class T> static T* Find(QWidget* W, const char* Name) {
        T* child = W->findChild<T*>(QString::fromUtf8(Name));
        EXPECT_TRUE(child) << Name;
        return child;
    }
    // A step answering the item dialog with a choice, a value and the mark, typed and clicked.
    static TModalAnswers::TStep Item(const char* Choice, const char* Value, bool Selected) {
        // Captures by value, because the step runs long after this call has returned. The texts
        // passed are literals, so their pointers stay valid.
        return [=](QWidget* W) {
            auto* item = qobject_cast<TListItemForm*>(W);
            ASSERT_TRUE(item);
            item->edChoice->selectAll();
            QTest::keyClicks(item->edChoice, QString::fromUtf8(Choice));
            item->edValue->selectAll();
            // Typing replaces the selected text, but an empty Value types nothing and the old text
            // would stay. It is deleted explicitly, as when "1" is cleared in the edit of "one".
            if (!item->edValue->text().isEmpty())
                QTest::keyClick(item->edValue, Qt::Key_Backspace);
            QTest::keyClicks(item->edValue, QString::fromUtf8(Value));
            // A click flips the box, so it is made only when the present mark differs from the
            // wanted one.
            if (item->cbSelected->isChecked() != Selected)
                ClickIndicator(item->cbSelected);
            QTest::keyClick(item->edChoice, Qt::Key_Return);
        };
    }
    // One line for each row: choice, selected and value, with a star on the current row. "two &
    // <more>|Yes|*" is thus a marked row without a value that has the focus.
    static std::string Grid(QTreeWidget* Tree) {
        std::string out;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = Tree->topLevelItem(i);
            out += S(item->text(0) + u'|' + item->text(1) + u'|' + item->text(2)) +
                   (item == Tree->currentItem() ? "*" : "") + "\n";
        }
        return out;
    }
    // One digit for each button in the order Add, Edit, Remove, Up, Down; "10000" means that only
    // Add can be pressed.
    static std::string Enabled(TListBoxForm* F) {
        std::string out;
        for (QWidget* w : std::initializer_list<QWidget*>{F->btnAdd, F->btnEdit, F->btnRemove,
                                                          F->btnUp, F->btnDown})
            out += w->isEnabled() ? '1' : '0';
        return out;
    }
};

TEST_F(ListDialogs, ListDialogKeysBrowseAndOk) {
    OpenAnswers << Box.Path(QStringLiteral("docs/img/dot.png"));
    TGetAppData data;
    data.DocFileName = Box.Path(QStringLiteral("docs/page.html"));
    // The folder in which the file dialog is to start, checked below against the recorded
    // question.
    data.BrowsePath = Box.Path(QStringLiteral("docs/img"));
    TSetAppData result;
    bool stayedOpen = false;
    {
        // Kept in its own block, so these answers are gone before the second dialog's are set up.
        TModalAnswers answers({[&](QWidget* W) {
            auto* f = qobject_cast<TListForm*>(W);
            // A fatal assertion inside a step ends the step alone, not the test around it.
            ASSERT_TRUE(f);
            EXPECT_EQ(S(f->windowTitle()), "List");
            EXPECT_TRUE(f->btnBullet->isChecked());
            EXPECT_EQ(f->Pages->currentWidget(), f->tsStyle);
            // The numbering page is hidden for a bulleted list, and the help element follows the
            // same choice: ul now, ol after the click.
            EXPECT_FALSE(f->Pages->isTabVisible(f->Pages->indexOf(f->tsNumbers)));
            EXPECT_EQ(S(f->HelpElement()), "ul");
            // Aimed at the indicator near the left edge, at half the height, and not at the middle
            // of the button.
            QTest::mouseClick(f->btnNumber, Qt::LeftButton, {},
                              QPoint(6, f->btnNumber->height() / 2));
            EXPECT_TRUE(f->Pages->isTabVisible(f->Pages->indexOf(f->tsNumbers)));
            EXPECT_EQ(S(f->HelpElement()), "ol");
            f->Pages->setCurrentWidget(f->tsNumbers);
            // The start field takes digits only; Enter does not press OK in this dialog.
            f->Startvaled->setFocus();
            f->Startvaled->setText(QString());
            QTest::keyClicks(f->Startvaled, QStringLiteral("1x2.-"));
            EXPECT_EQ(S(f->Startvaled->text()), "12");
            QTest::keyClick(f->Startvaled, Qt::Key_Up);
            EXPECT_EQ(S(f->Startvaled->text()), "13");
            QTest::keyClick(f->Startvaled, Qt::Key_Return);
            // Lets a close that was merely queued take effect, so the visibility read next would
            // reveal it.
            QApplication::processEvents();
            stayedOpen = f->isVisible();
            f->Pages->setCurrentWidget(f->tsStyle);
            // Browse takes the queued path docs/img/dot.png and writes it relative to
            // docs/page.html, which gives "img/dot.png".
            QTest::mouseClick(f->btnBrowse2, Qt::LeftButton);
            EXPECT_EQ(S(f->edImageS->text()), "img/dot.png");
            f->OKButt->click();
        }});
        EXPECT_EQ(ShowListDialog(data, result), tdrInsert);
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_TRUE(stayedOpen) << "Enter closed the List dialog";
    // The start is 12 as typed plus one step from the Up key. The numbering type was left at its
    // default, so no type attribute is written.
    EXPECT_EQ(S(result.TextBuffA),
              "<ol start=\"13\" style=\"list-style-image: url('img/dot.png')\">");
    EXPECT_EQ(S(result.TextBuffB), "</ol>");
    EXPECT_EQ(S(result.TextBuffC), "ol");
    EXPECT_EQ(S(result.BrowseDir), S(Box.Path(QStringLiteral("docs/img"))));
    ASSERT_EQ(Asked.size(), 1);
    // The recorded question ends with the folder it was opened in, which shows that BrowsePath was
    // passed on.
    EXPECT_TRUE(Asked.first().contains(QLatin1String("All Image Files")) &&
                Asked.first().endsWith(QLatin1String(" in ") + data.BrowsePath))
        << S(Asked.first());

    // Escape cancels: code 0 and an empty answer, whatever was chosen.
    data.ConfigString = Edit;
    data.sData = QStringLiteral("#tag#=ol\r\ntype=A\r\n");
    TModalAnswers cancel({[](QWidget* W) {
        auto* f = qobject_cast<TListForm*>(W);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->btnNumber->isChecked());
        // An edited numbered list opens on its numbering page, whereas a new list opened on the
        // style page.
        EXPECT_EQ(f->Pages->currentWidget(), f->tsNumbers);
        EXPECT_EQ(S(f->Numberbox->currentText()), "A (upper-alpha)");
        QTest::keyClick(f, Qt::Key_Escape);
    }});
    // The result still holds the first dialog's answer, so the empty buffers below prove that
    // cancelling clears them.
    EXPECT_EQ(ShowListDialog(data, result), tdrCancel);
    EXPECT_TRUE(cancel.Done());
    EXPECT_TRUE(result.TextBuffA.isEmpty() && result.TextBuffB.isEmpty() &&
                result.TextBuffC.isEmpty() && result.BrowseDir.isEmpty());
}

TEST_F(ListDialogs, ListBoxGridButtonsAndMessages) {
    // The form is shown directly and not through its modal call, so the test can press its buttons
    // itself. Just the item dialogs and message boxes it opens need queued answers.
    TListBoxForm form;
    form.FormShow();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(S(form.windowTitle()), "List Box");
    EXPECT_EQ(S(form.edHeight->text()), "1");
    EXPECT_EQ(Enabled(&form), "10000");

    QString shown;
    {
        // Five steps serve three presses of Add: one each for the first two items, then three for
        // the item that is refused, explained and entered again.
        TModalAnswers answers({
            Item("one", "1", false),
            Item("two & <more>", "", true),
            // An empty choice is refused with a message; the dialog stays open on the choice. (The
            // click is queued: a step does not answer the windows its own call opens.)
            [&](QWidget* W) {
                auto* item = qobject_cast<TListItemForm*>(W);
                ASSERT_TRUE(item);
                EXPECT_EQ(item->focusWidget(), item->edChoice);
                // The click has to wait until this step has returned, or the message box it opens
                // would get no answer.
                QTimer::singleShot(0, item->OKButt, &QPushButton::click);
            },
            [&](QWidget* W) {
                auto* box = qobject_cast<QMessageBox*>(W);
                ASSERT_TRUE(box);
                shown = box->text();
                box->accept();
            },
            [&](QWidget* W) {
                auto* item = qobject_cast<TListItemForm*>(W);
                ASSERT_TRUE(item);
                // The focus must be back on the choice after the message, ready for typing.
                EXPECT_EQ(item->focusWidget(), item->edChoice);
                QTest::keyClicks(item->edChoice, QStringLiteral("three"));
                ClickIndicator(item->cbSelected);
                item->OKButt->click();
            },
        });
        // Each press returns only after its item dialog has closed, so the rows are in the grid
        // when the next press comes.
        form.btnAdd->click();
        form.btnAdd->click();
        EXPECT_EQ(Grid(form.ItemList), "one|No|1\ntwo & <more>|Yes|*\n");
        // Down is enabled although the current row is the last; the limit is applied when the row
        // is moved.
        EXPECT_EQ(Enabled(&form), "11111");
        form.btnAdd->click();
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(S(shown), S(NoChoiceVal));
    // Multiple selections are off: the third option took the selection over.
    EXPECT_EQ(Grid(form.ItemList), "one|No|1\ntwo & <more>|No|\nthree|Yes|*\n");

    // Up and Down move the focused row and keep it focused; nothing moves past the ends.
    QTest::mouseClick(form.btnUp, Qt::LeftButton);
    QTest::mouseClick(form.btnUp, Qt::LeftButton);
    QTest::mouseClick(form.btnUp, Qt::LeftButton);
    EXPECT_EQ(Grid(form.ItemList), "three|Yes|*\none|No|1\ntwo & <more>|No|\n");
    QTest::mouseClick(form.btnDown, Qt::LeftButton);
    EXPECT_EQ(Grid(form.ItemList), "one|No|1\nthree|Yes|*\ntwo & <more>|No|\n");

    // Edit opens on the focused row; with multiple selections on, marks add up.
    ClickIndicator(form.cbMultiple);
    // The rest depends on this box being on, so a missed click ends the test here and not in a
    // later, less telling comparison.
    ASSERT_TRUE(form.cbMultiple->isChecked());
    form.ItemList->setCurrentItem(form.ItemList->topLevelItem(0));
    {
        TModalAnswers edit({[](QWidget* W) {
            auto* item = qobject_cast<TListItemForm*>(W);
            ASSERT_TRUE(item);
            EXPECT_EQ(S(item->edChoice->text()), "one");
            EXPECT_EQ(S(item->edValue->text()), "1");
            EXPECT_FALSE(item->cbSelected->isChecked());
            // The prepared step is called directly on the window already open, so checking the old
            // values and entering the new ones count as one step.
            Item("uno", "", true)(W);
        }});
        form.btnEdit->click();
        EXPECT_TRUE(edit.Done());
    }
    // "three" keeps its mark beside the new one on "uno", as several selections are now allowed.
    EXPECT_EQ(Grid(form.ItemList), "uno|Yes|*\nthree|Yes|\ntwo & <more>|No|\n");

    // Two rows marked: multiple selections cannot be turned off.
    QString refused;
    {
        TModalAnswers message({[&](QWidget* W) {
            auto* box = qobject_cast<QMessageBox*>(W);
            ASSERT_TRUE(box);
            refused = box->text();
            box->accept();
        }});
        ClickIndicator(form.cbMultiple);
        EXPECT_TRUE(message.Done());
    }
    EXPECT_EQ(S(refused), S(NoMultiple));
    // The refused click leaves the box checked and focused, and the grid below shows that no row
    // lost its mark.
    EXPECT_TRUE(form.cbMultiple->isChecked());
    EXPECT_EQ(form.focusWidget(), form.cbMultiple);
    EXPECT_EQ(Grid(form.ItemList), "uno|Yes|*\nthree|Yes|\ntwo & <more>|No|\n");

    // Removing the middle row passes the focus to the row that takes its place.
    form.ItemList->setCurrentItem(form.ItemList->topLevelItem(1));
    form.btnRemove->click();
    EXPECT_EQ(Grid(form.ItemList), "uno|Yes|\ntwo & <more>|No|*\n");
    QTest::keyClicks(form.edName, QStringLiteral("menu"));
    form.edTab->setFocus();
    // The letter is dropped and the fourth digit finds no room, so "a1234" leaves 123.
    QTest::keyClicks(form.edTab, QStringLiteral("a1234"));
    EXPECT_EQ(S(form.edTab->text()), "123");
    // Asked for directly, since this form was not run as a modal dialog that OK would finish.
    ASSERT_TRUE(form.BuildAnswer());
    EXPECT_EQ(S(form.TextBuffA), "<select name=\"menu\" size=\"1\" tabindex=\"123\" "
                                 "multiple>\r\n"
                                 "<option selected=\"selected\">uno</option>\r\n"
                                 "<option>two &amp; &lt;more></option>\r\n</select>");
}

TEST_F(ListDialogs, EditedListBoxKeepsItsOptions) {
    TGetAppData data;
    data.ConfigString = Edit;
    // The name has the value "size", which is also the name of an attribute, so the two must be
    // kept apart when read.
    data.sData = QStringLiteral("name=size\r\nsize=3\r\nmultiple=multiple\r\n");
    TSetAppData result;
    TModalAnswers answers({[&](QWidget* W) {
        auto* f = qobject_cast<TListBoxForm*>(W);
        ASSERT_TRUE(f);
        // The options stay in the page and are not offered for editing, which the grey list and
        // the five disabled buttons make plain.
        EXPECT_FALSE(f->ItemList->isEnabled());
        EXPECT_EQ(f->ItemList->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(Enabled(f), "00000");
        EXPECT_EQ(S(f->edName->text()), "size");
        EXPECT_EQ(S(f->edHeight->text()), "3");
        EXPECT_TRUE(f->cbMultiple->isChecked());
        ClickIndicator(f->cbDisabled);
        QTest::keyClick(f->edName, Qt::Key_Return);
    }});
    EXPECT_EQ(ShowListBoxDialog(data, result), tdrEditTag);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(S(result.TextBuffA), "<select name=\"size\" size=\"3\" multiple disabled>");
    // Only the id and the tab order are empty. Disabled was ticked in the dialog and has moved
    // from the removals to the written tag.
    EXPECT_EQ(S(result.TextBuffB), "<select id=\"\" tabindex=\"\">");
}

// Every option's attributes and text as html5lib reads them.
QString Html5libOptions(const QString& Python, const QString& File) {
    // Elements are asked for without a namespace, so that iter finds them by the plain name. An
    // option without text has None there, printed as an empty string.
    const QString script = QStringLiteral(
        "import sys, html5lib\n"
        "doc = html5lib.parse(open(sys.argv[1], 'rb'), namespaceHTMLElements=False)\n"
        "for e in doc.iter('option'):\n"
        "    for k, v in e.attrib.items():\n"
        "        print(k + '=' + v)\n"
        "    print('text=' + (e.text or ''))\n");
    // Starts as a failure, so a program that sets no exit code is not taken for a success.
    int code = -1;
    const QString out = RunProgram(Python, {QStringLiteral("-c"), script, File}, &code);
    // The prefix makes the comparison fail and keeps the program's output in the message.
    return code == 0 ? out : QStringLiteral("error: ") + out;
}

TEST_F(ListDialogs, WrittenListsParseBackAsTyped) {
    QString tidy, python;
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The %1 is filled twice: with nothing for the baseline page and with the built markup for the
    // page under test.
    const QString html5 = OraclePage(false, QStringLiteral("<form action=\"x\">\n%1\n</form>"));
    // Strict XHTML lets a form hold block elements only, so a div stands between the form and the
    // markup.
    const QString xhtml =
        OraclePage(true, QStringLiteral("<form action=\"x\"><div>\n%1\n</div></form>"));

    TListBoxState box;
    box.Name = QStringLiteral("a \"b\" & <c>");
    // The second value contains the literal characters "&amp;". Its ampersand has to be escaped
    // once more, or the parser would read back a plain "&".
    box.Options = {Option("Fish & <chips> \"quoted\"", true, "f&c \"x\" <y> 'z'"),
                   Option("größer < kleiner", false, "ü&amp;")};
    QString select, unused;
    BuildListBoxAnswer(box, false, select, unused);
    TListState list;
    list.Numbered = true;
    list.NumberEntry = QStringLiteral("i (lower-roman)");
    list.Start = QStringLiteral("4");
    list.Image = QStringLiteral("a&b.png");
    QString open, close, name;
    BuildListAnswer(list, false, open, close, name);
    const QString ol = open + QStringLiteral("\n<li>x</li>\n") + close;

    struct Case {
        const char* Title;
        QString Markup;
        const char* Tag;
        const char* Attributes;
    };
    // The expected lines follow the order in which the attributes are written. The size of 1 comes
    // from the untouched default of the state.
    const Case cases[] = {
        {"a select", select, "select", "name=a \"b\" & <c>\nsize=1\n--\n"},
        {"a numbered list", ol, "ol",
         "type=i\nstart=4\nstyle=list-style-image: url('a&b.png')\n--\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const QString& page : {html5, xhtml}) {
            SCOPED_TRACE(std::string(c.Title) + (page == xhtml ? " in XHTML" : " in HTML 5"));
            const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
            const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
            ++n;
            // The same page without the markup: messages that tidy gives for this one are ignored
            // in the other.
            ASSERT_TRUE(WriteUtf8(before, page.arg(QString())));
            ASSERT_TRUE(WriteUtf8(after, page.arg(c.Markup)));
            const QSet<QString> old = TidyMessages(tidy, before);
            for (const QString& message : TidyMessages(tidy, after))
                EXPECT_TRUE(old.contains(message)) << "new from tidy: " << S(message);
            EXPECT_EQ(S(Html5libAttributes(python, after, QString::fromUtf8(c.Tag))), c.Attributes);
            // Only the select has options to read back; the numbered list is covered by its
            // attributes.
            if (QLatin1String(c.Tag) == u"select") {
                EXPECT_EQ(S(Html5libOptions(python, after)),
                          "value=f&c \"x\" <y> 'z'\nselected=selected\n"
                          "text=Fish & <chips> \"quoted\"\nvalue=ü&amp;\ntext=größer < kleiner\n");
            }
        }
    }
}

TEST_F(ListDialogs, ListCommandWrapsLinesAndRenamesTheList) {
    // Inserting: the selected lines become the items of a numbered list.
    const QString lines = QStringLiteral("<body>\n«one\ntwo»\n</body>");
    TChildForm* f = OpenMarked(QStringLiteral("page.html"), lines);
    {
        TModalAnswers answers({[](QWidget* W) {
            auto* list = qobject_cast<TListForm*>(W);
            ASSERT_TRUE(list);
            QTest::mouseClick(list->btnNumber, Qt::LeftButton, {},
                              QPoint(6, list->btnNumber->height() / 2));
            // The third entry is the one that gives type="a" in the expected text.
            list->Numberbox->setCurrentIndex(2);
            QTest::mouseClick(list->OKButt, Qt::LeftButton);
        }});
        Run("ActHTMLList");
        EXPECT_TRUE(answers.Done());
    }
    // The indent comes from the editor's own setting, so the expected text follows it and assumes
    // no fixed width.
    EXPECT_EQ(S(TextOf(f)), "<body>\n<ol type=\"a\">\n" + S(GetIndentString()) + "<li>one</li>\n" +
                                S(GetIndentString()) + "<li>two</li>\n</ol>\n</body>");
    ExpectOneUndo(f, lines);
    CloseAll();

    // Editing: a bulleted list becomes a numbered one, its closing tag renamed, nested lists
    // and the other attributes untouched.
    const QString nested =
        QStringLiteral("<ul class=\"a\" st|yle=\"margin: 0; list-style-type: square\">\n"
                       "<li>x<ul><li>y</li></ul></li>\n</ul>\n<p>after</p>");
    f = OpenMarked(QStringLiteral("page.html"), nested);
    {
        TModalAnswers answers({[](QWidget* W) {
            auto* list = qobject_cast<TListForm*>(W);
            ASSERT_TRUE(list);
            EXPECT_TRUE(list->btnBullet->isChecked());
            EXPECT_EQ(S(list->Stylebox->currentText()), "square");
            QTest::mouseClick(list->btnNumber, Qt::LeftButton, {},
                              QPoint(6, list->btnNumber->height() / 2));
            // The first entry is the default, which takes list-style-type out of the style and
            // leaves "margin: 0;".
            list->Stylebox->setCurrentIndex(0);
            list->Startvaled->setText(QStringLiteral("2"));
            list->OKButt->click();
        }});
        Run("ActHTMLList");
        EXPECT_TRUE(answers.Done());
    }
    // Attributes already present keep their place and the new start is added behind them.
    EXPECT_EQ(S(TextOf(f)), "<ol class=\"a\" style=\"margin: 0;\" start=\"2\">\n"
                            "<li>x<ul><li>y</li></ul></li>\n</ol>\n<p>after</p>");
    ExpectOneUndo(f, nested);
}

TEST_F(ListDialogs, ListBoxCommandInsertsAndEdits) {
    const QString empty = QStringLiteral("<form>\n|\n</form>");
    TChildForm* f = OpenMarked(QStringLiteral("page.html"), empty);
    {
        TModalAnswers answers({
            [](QWidget* W) {
                auto* box = qobject_cast<TListBoxForm*>(W);
                ASSERT_TRUE(box);
                QTest::keyClicks(box->edName, QStringLiteral("size"));
                // Queued so that this step ends before the item dialog opens and the next step can
                // answer it.
                QTimer::singleShot(0, box->btnAdd,
                                   [box] { QTest::mouseClick(box->btnAdd, Qt::LeftButton); });
            },
            Item("S & M", "s", true),
            [](QWidget* W) {
                // The list box is the active dialog again once the item has been accepted, so it
                // takes a further step to press OK.
                auto* box = qobject_cast<TListBoxForm*>(W);
                ASSERT_TRUE(box);
                QTest::mouseClick(box->OKButt, Qt::LeftButton);
            },
        });
        Run("ActHTMLListBox");
        EXPECT_TRUE(answers.Done());
    }
    // The builder separates lines with CR LF, but the text read from the editor has plain line
    // feeds.
    EXPECT_EQ(S(TextOf(f)), "<form>\n<select name=\"size\" size=\"1\">\n"
                            "<option value=\"s\" selected=\"selected\">S &amp; M</option>\n"
                            "</select>\n</form>");
    ExpectOneUndo(f, empty);
    CloseAll();

    const QString existing = QStringLiteral(
        "<select na|me=\"size\" size=\"1\" multiple=\"multiple\">\n<option>a</option>\n</select>");
    f = OpenMarked(QStringLiteral("page.html"), existing);
    {
        TModalAnswers answers({[](QWidget* W) {
            auto* box = qobject_cast<TListBoxForm*>(W);
            ASSERT_TRUE(box);
            // The grid is empty although the page has an option: an edit does not load the
            // options.
            EXPECT_EQ(box->ItemList->topLevelItemCount(), 0);
            box->edID->setText(QStringLiteral("pick"));
            ClickIndicator(box->cbMultiple);
            // An empty height asks for the size attribute to be removed.
            box->edHeight->setText(QString());
            box->OKButt->click();
        }});
        Run("ActHTMLListBox");
        EXPECT_TRUE(answers.Done());
    }
    // Size and multiple are gone, the new id follows the name, and the option inside is unchanged.
    EXPECT_EQ(S(TextOf(f)), "<select name=\"size\" id=\"pick\">\n<option>a</option>\n</select>");
    ExpectOneUndo(f, existing);
}

} // namespace
