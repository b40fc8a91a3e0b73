// The completion list, the code templates and the hints of the editor: what the user sees in
// the list as they type, what goes into the text, where the hint window lands on a desktop of
// several screens, and the small controls underneath (the list box, the popup form, the hint's
// timing, the template file).
#include "editor/view/easycodetemplates.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypopup.h"

#include "foldtesting.h"
#include "keytesting.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace KeyTesting;

// The identifier before the caret and the column it starts at.
QString WordBefore(TCustomEasyEdit& Edit, int* Start = nullptr) {
    const QPoint c = Edit.CurrentPosition();
    const QString line = Edit.Lines().GetStr(c.y());
    // The caret's x is a column as shown, while the string needs a character index. The result is
    // limited to the line's length because the caret may stand behind the last character.
    const int end = std::min<int>(Edit.EditSource()->GetRealChar(c.y(), c.x()), line.size());
    int b = end;
    // The dollar sign and the underscore count as part of the word, so "$p" is completed as a
    // whole and "query_v" is not cut at its underscore.
    while (b > 0 && (line[b - 1].isLetterOrNumber() || line[b - 1] == u'_' || line[b - 1] == u'$'))
        --b;
    // Converted back to a shown column, since the callers use it as a position in the editor.
    if (Start)
        *Start = Edit.EditSource()->GetRelativeChar(c.y(), b);
    return line.mid(b, end - b);
}

// An editor with a completion provider as the program installs one: a filtered list of the
// given names (each shown in bold with a second column), anchored at the word before the
// caret, whose choice is the name.
struct TPopupFixture {
    TEasyEdit Edit;
    // Read at each request, not when the fixture is built, so a test may fill it any time before
    // it opens the list.
    QStringList Names;
    // How often the list opened and closed. The tests use the pair to prove that narrowing a list
    // does not close and reopen it.
    int Dropped = 0;
    int Closed = 0;

    TPopupFixture() {
        Edit.resize(640, 400);
        Edit.show();
        Edit.SetWantTabs(true);
        // Words end at the punctuation of code, as the program's documents say.
        TEasyCharSet d = TCustomEasyEditSource::DefaultDelimiters();
        // The cast keeps the index from going negative where char is signed. Neither the dollar
        // sign nor the underscore is added, in line with WordBefore.
        for (char c : QByteArray("().,;=+-*/[]{}<>\"'"))
            d.set(uchar(c));
        Edit.EditSource()->SetDelimiters(d);
        // Qt gives the keyboard focus to a widget of the active window, so the window is activated
        // before the focus is asked for.
        Edit.activateWindow();
        Edit.setFocus();
        Edit.OnGetACWord = [](TCustomEasyEdit* Sender, QString& S) { S = WordBefore(*Sender); };
        // Sets the column alone; the row the editor passed in stays as it is.
        Edit.OnGetHintPos = [](TCustomEasyEdit* Sender, QPoint& HintPos) {
            int start = 0;
            WordBefore(*Sender, &start);
            HintPos.setX(start);
        };
        // Answers two kinds of request. A null key asks just for the word and the place to anchor
        // the list; a real character asks for the items themselves. The null branch must return
        // before the names are added, or they would be mixed with the word.
        Edit.OnAutoComplete = [this](TCustomEasyEdit* Sender, QStringList& Strings, QChar AKey,
                                     bool& AllowPopup, bool& FilterStrings) {
            if (AKey.isNull()) {
                int start = 0;
                const QString w = WordBefore(*Sender, &start);
                // Anchors at the start of the word rather than at the caret, so the choice
                // replaces what was typed instead of being added behind it.
                Sender->SetAutoCompletePos(QPoint(start, Sender->CurrentPosition().y()));
                // Without a word before the caret nothing is added, rather than an empty string.
                if (!w.isEmpty())
                    Strings << w;
                AllowPopup = true;
                return;
            }
            // Each item becomes three runs: the bold name, the bar that separates the columns, and
            // the second column in italics. Visible reads the first of them back.
            for (const QString& n : Names)
                Strings << QStringLiteral("{\\b ") + n + QStringLiteral("}|  {\\i name}");
            // Holds the plain text to insert for each shown item, in the same order as Strings; a
            // difference in order would insert another name than the one chosen.
            Sender->PopupWindow().CodeStrings = Names;
            AllowPopup = true;
            FilterStrings = true;
        };
        // Takes the text between the two markers and drops what follows the second. From
        // "#ITEMTYPESTART#Foo#ITEMTYPEEND#()" the end marker is found at 18 and the start marker
        // is 15 long, so 3 characters remain: "Foo". Text without the start marker passes
        // unchanged.
        Edit.OnBeforeInsertPopup = [](TCustomEasyEdit*, QString& S, int&) {
            const QString start = QStringLiteral("#ITEMTYPESTART#");
            const QString end = QStringLiteral("#ITEMTYPEEND#");
            if (S.startsWith(start))
                S = S.mid(start.size(), S.indexOf(end) - start.size());
        };
        Edit.OnPopupDropped = [this](TCustomEasyEdit*) { ++Dropped; };
        Edit.OnPopupClosed = [this](TCustomEasyEdit*) { ++Closed; };
    }
    // The current popup is reached through a global function and closing it calls back into this
    // fixture. It is closed here, while the editor and the counters still exist, so a test that
    // stops early leaves no popup to the next one.
    ~TPopupFixture() { ClosePopup(false); }

    // Sets the text with every bar removed and puts the caret where the bar stood. Without a bar
    // the caret goes to the start; with bars on several lines the last such line counts.
    void Load(const QString& Marked) {
        const QStringList lines = Marked.split(u'\n');
        QPoint caret;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(u'|'))
                caret = QPoint(int(lines[i].indexOf(u'|')), i);
        // The text must be in place before the caret is set, because the conversion to a shown
        // column reads the stored line.
        Edit.Lines().SetText(QString(Marked).remove(u'|'));
        // The caret's column as shown (tabs expanded where the document keeps them).
        Edit.SetCurrentPosition(
            QPoint(Edit.EditSource()->GetRelativeChar(caret.y(), caret.x()), caret.y()));
    }

    // The text with the caret written as "|".
    std::string State() const {
        const QPoint c = Edit.CurrentPosition();
        QStringList lines;
        for (int i = 0; i < Edit.LineCount(); ++i)
            lines << Edit.Lines().GetStr(i);
        // The caret can stand on a row the text does not have, as in an empty document; blank
        // lines are added so that the bar has a line to go into.
        while (lines.size() <= c.y())
            lines << QString();
        // Rows below the text have no characters to convert, so the column is used as it is.
        const int at =
            c.y() < Edit.LineCount() ? Edit.EditSource()->GetRealChar(c.y(), c.x()) : c.x();
        // A caret behind the end of its line is written at the end, so the result does not show
        // how far behind it stood.
        lines[c.y()].insert(std::min<int>(at, lines[c.y()].size()), u'|');
        return lines.join(u'\n').toStdString();
    }

    // Keys as the key maps name them; 'text' (no blanks) is typed.
    void Press(const QString& Sequence) {
        // Splits the sequence into names and sends them one by one: "'in' Enter" types i and n and
        // then presses Enter. An empty sequence is how a case says that no keys are needed.
        for (const QString& name : KeyNames(Sequence)) {
            if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
                TypeText(Edit, name.mid(1, name.size() - 2));
            else
                SendKey(Edit, name);
        }
    }

    // The names the open list shows, in order; "(closed)" without a list.
    std::string Visible() {
        if (!Edit.PopupListVisible())
            return "(closed)";
        TEasyListBox* list = Edit.PopupListBox();
        QStringList names;
        // Index 2 is the first run of a row, here the name without its formatting and without the
        // second column.
        for (int i = 0; i < list->RowCount(); ++i)
            names << list->Painter().ReadCodeString(i, 2);
        return names.join(u' ').toStdString();
    }
};

} // namespace

// ---- completion as the user types ---------------------------------------------------------------

TEST(EasyPopupCompletion, TheListNarrowsAsTheUserTypesAndEnterInsertsTheChoice) {
    // The spelling is mixed on purpose: "PRI" must find print, "pr" must find Protected, and
    // $price is reached with its dollar sign.
    const QStringList names = {QStringLiteral("print"),     QStringLiteral("printf"),
                               QStringLiteral("private"),   QStringLiteral("Protected"),
                               QStringLiteral("array"),     QStringLiteral("$price"),
                               QStringLiteral("query_vars")};
    const struct {
        const char* Text;   // before the list opens, the caret as "|"
        const char* Typed;  // keys while the list is open
        // "(closed)" means the typed key ended the list by itself: no item begins with "prz", a
        // dot ends the word, and Left moves the caret into it. An Enter that follows then goes to
        // the text, which is why "prz" ends with a new line.
        const char* Shown;  // the list after them
        const char* Finish; // keys that end it
        const char* Result;
    } cases[] = {
        {"pr|", "", "print printf private Protected", "Enter", "print|"},
        {"pr|", "'in'", "print printf", "Down Enter", "printf|"},
        {"PRI|", "", "print printf private", "Enter", "print|"},
        {"$x = pri|;", "'v'", "private", "Enter", "$x = private|;"},
        {"$x = $p|", "", "$price", "Tab", "$x = $price|"},
        {"pri|", "BkSp", "print printf private Protected", "Down Down Enter", "private|"},
        {"pr|", "'z'", "(closed)", "Enter", "prz\n|"},
        {"pr|", "", "print printf private Protected", "Esc", "pr|"},
        {"pr|", "'.'", "(closed)", "", "pr.|"},
        {"pr|", "Left", "(closed)", "", "p|r"},
        {"a pr| b", "'o'", "Protected", "Enter", "a Protected| b"},
        {"$this->que|", "'ry_v'", "query_vars", "Enter", "$this->query_vars|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " + " + c.Typed);
        TPopupFixture f;
        f.Names = names;
        f.Load(QString::fromUtf8(c.Text));
        // Opens the list at once, without the delay that typing starts. The blank is a non-null
        // key, so the provider answers with the names.
        f.Edit.ExecAutoCompleteNow(u' ');
        // Needed before the keys are sent, for with no list open they would edit the text and the
        // later failures would mislead.
        ASSERT_TRUE(f.Edit.PopupListVisible());
        f.Press(QString::fromUtf8(c.Typed));
        EXPECT_EQ(f.Visible(), c.Shown);
        f.Press(QString::fromUtf8(c.Finish));
        EXPECT_FALSE(f.Edit.PopupListVisible());
        EXPECT_EQ(f.State(), c.Result);
        // One opening and one closing per case, however many keys narrowed or widened the list in
        // between.
        EXPECT_EQ(f.Dropped, 1);
        EXPECT_EQ(f.Closed, 1);
    }
}

TEST(EasyPopupCompletion, TheChoiceIsOneUndoStepAndTheTypedWordNeedsNone) {
    TPopupFixture f;
    f.Names = {QStringLiteral("print"), QStringLiteral("printf")};
    f.Load(QStringLiteral("pr|"));
    // Drops what loading recorded, so that the single Undo below can take back nothing but the
    // insertion.
    f.Edit.ClearUndo();
    f.Edit.ExecAutoCompleteNow(u' ');
    f.Press(QStringLiteral("Down Enter"));
    EXPECT_EQ(f.State(), "printf|");
    f.Edit.Undo();
    // The typed "pr" comes back in one step, not an empty line: removing the prefix and inserting
    // the choice belong together.
    EXPECT_EQ(f.Edit.Lines().Get(0), QStringLiteral("pr"));

    // Choosing what is typed already only moves the caret behind it.
    f.Load(QStringLiteral("pri|nt"));
    f.Edit.ClearUndo();
    // The word runs from this anchor to the caret, columns 0 to 3, and is "pri", the same as the
    // code string set below.
    f.Edit.SetAutoCompletePos(QPoint(0, 0));
    f.Edit.ShowPopupListBox({QStringLiteral("print")}, false, false);
    f.Edit.PopupWindow().CodeStrings = {QStringLiteral("pri")};
    f.Press(QStringLiteral("Enter"));
    EXPECT_EQ(f.State(), "pri|nt");
    // The choice recorded no change after ClearUndo, so there is nothing to take back and the line
    // stays "print".
    f.Edit.Undo();
    EXPECT_EQ(f.Edit.Lines().Get(0), QStringLiteral("print"));
}

TEST(EasyPopupCompletion, AnUnfilteredListPreselectsAndInsertsSingleBackslashes) {
    TPopupFixture f;
    // The list is filled by hand here; the fixture's provider would otherwise put its own names
    // into it.
    f.Edit.OnAutoComplete = nullptr;
    f.Load(QStringLiteral("ns|"));
    // In the source each pair of backslashes is one character, so the code string holds two of
    // them; the insertion must turn these into one.
    f.Edit.PopupWindow().CodeStrings = {QStringLiteral("App\\\\Model"),
                                        QStringLiteral("ns\\\\Util")};
    f.Edit.ShowPopupListBox({QStringLiteral("App|model"), QStringLiteral("ns|utility")}, true,
                            false);
    ASSERT_TRUE(f.Edit.PopupListVisible());
    // The whole list stays; the item the word begins is chosen.
    EXPECT_EQ(f.Edit.PopupListBox()->RowCount(), 2);
    // "ns" begins the second item, so index 1 is chosen although the first item stays in the list.
    EXPECT_EQ(f.Edit.PopupListBox()->GetSelectedIndex(), 1);
    f.Press(QStringLiteral("Enter"));
    EXPECT_EQ(f.State(), "ns\\Util|");
}

TEST(EasyPopupCompletion, TypingOnReusesTheParsedItems) {
    TPopupFixture f;
    // Gives item000 to item499, padded to three digits so that the typed prefix "item1" matches
    // exactly the hundred names from 100 to 199.
    for (int i = 0; i < 500; ++i)
        f.Names << QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0'));
    f.Load(QStringLiteral("ite|"));
    f.Edit.ExecAutoCompleteNow(u' ');
    // The reference is used again after the list was closed and reopened, so this test also relies
    // on the list box and its painter being kept between openings.
    TEasyRtfPainter& painter = f.Edit.PopupListBox()->Painter();
    // The counter grows with each parsed item. Later checks compare against this value, as a
    // second parse of the same names would raise it to 1000.
    const qint64 opened = painter.Parsed;
    EXPECT_EQ(opened, 500);
    f.Press(QStringLiteral("'m1'"));
    EXPECT_EQ(f.Edit.PopupListBox()->RowCount(), 100);
    // Two steps back from "item1" lead to "ite", the prefix the list was opened with, so all 500
    // rows must return.
    f.Press(QStringLiteral("BkSp BkSp"));
    EXPECT_EQ(f.Edit.PopupListBox()->RowCount(), 500);
    // Narrowing keeps rows, widening copies them back: nothing is parsed again.
    EXPECT_EQ(painter.Parsed, opened);
    f.Press(QStringLiteral("Esc"));
    // The same strings shown again come from the kept items too.
    f.Edit.ExecAutoCompleteNow(u' ');
    EXPECT_EQ(painter.Parsed, opened);
}

TEST(EasyPopupCompletion, TheListStandsUnderTheWordOnTheCaretsScreen) {
    TPopupFixture f;
    f.Names = {QStringLiteral("print")};
    // Row 1 and four blanks keep the word away from the origin, so a list placed at the editor's
    // corner or at the caret would fail.
    f.Load(QStringLiteral("\n    pr|"));
    // Lets the window system deliver showing, activation and focus first; the positions and the
    // focus check below depend on them.
    QApplication::processEvents();
    ASSERT_TRUE(f.Edit.hasFocus());
    f.Edit.ExecAutoCompleteNow(u' ');
    ASSERT_TRUE(f.Edit.PopupListVisible());
    const QRect popup = CurrentPopup()->geometry();
    // Column 4 of row 1 is where the word starts, not where the caret is, which stands at column
    // 6.
    const QPoint word = f.Edit.viewport()->mapToGlobal(f.Edit.TextToPixelPoint(QPoint(4, 1)));
    EXPECT_EQ(popup.left(), word.x());
    // One line height below the top of the word's row, so the list leaves the word itself visible.
    EXPECT_EQ(popup.top(), word.y() + f.Edit.Painter().GetDefaultLineHeight());
    // The editor keeps the focus while the list is open.
    QApplication::processEvents();
    EXPECT_TRUE(f.Edit.hasFocus());
    EXPECT_TRUE(f.Edit.CaretCreated());
}

TEST(EasyPopupCompletion, TypingStartsTheDelayUnlessAMacroRunsOrAListIsOpen) {
    TPopupFixture f;
    f.Names = {QStringLiteral("print")};
    f.Load(QStringLiteral("|"));
    f.Press(QStringLiteral("'p'"));
    // The typed character starts the timer; the list itself waits for it.
    EXPECT_TRUE(f.Edit.AutoCompleteTimerActive());
    // The position kept for the delayed request is the one behind the typed character, not the
    // start of the word.
    EXPECT_EQ(f.Edit.AutoCompletePos(), QPoint(1, 0));
    // Opening the list directly leaves no delay running, as the check after the next key shows:
    // with a list open, typing filters it and starts no timer.
    f.Edit.ExecAutoCompleteNow(u' ');
    f.Press(QStringLiteral("'r'"));
    EXPECT_FALSE(f.Edit.AutoCompleteTimerActive());
    f.Press(QStringLiteral("Esc"));

    // Recording counts as well: a list opened in the middle would take keys that belong to the
    // macro. Neither typing nor a direct call of RunAutoComplete may start completion until
    // recording stops.
    f.Edit.EditSource()->StartRecordingMacro();
    f.Press(QStringLiteral("'i'"));
    EXPECT_FALSE(f.Edit.AutoCompleteTimerActive());
    EXPECT_FALSE(f.Edit.RunAutoComplete());
    f.Edit.EditSource()->StopRecordingMacro();
}

// ---- code templates ----------------------------------------------------------------------------

TEST(EasyCodeTemplates, TheTypedPrefixChoosesTheTemplates) {
    TEasyCodeTemplates t;
    // Added in this order, which the returned lists keep: they are not sorted by name or by how
    // well they match.
    t.Add(QStringLiteral("forx"), QStringLiteral("for x"), {});
    t.Add(QStringLiteral("for"), QStringLiteral("for loop"), {});
    t.Add(QStringLiteral("if"), QStringLiteral("if"), {});
    const struct {
        const char* Prefix;
        const char* Names;
        // The one match to insert without asking, or -1 if the user has to choose. It counts
        // within the returned lists and not in the collection: "if" is template 2 but gives 0. An
        // exact name is not enough while a longer one matches too, so "for" gives -1. A prefix
        // that matches nothing, like an empty one, offers every template.
        int Result;
    } cases[] = {
        {"for", "forx for", -1},   {"if", "if", 0},         {"IF", "if", 0},
        {"zz", "forx for if", -1}, {"", "forx for if", -1}, {"fo", "forx for", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Prefix);
        QStringList strings, codes;
        // Leads from a row of the returned lists back to the template in the collection.
        QList<int> indexes;
        EXPECT_EQ(t.TemplateToStrings(strings, indexes, codes, QString::fromUtf8(c.Prefix)),
                  c.Result);
        EXPECT_EQ(codes.join(u' ').toStdString(), c.Names);
        // The loop below uses one index for both lists, so their lengths must agree first.
        ASSERT_EQ(strings.size(), indexes.size());
        for (int i = 0; i < strings.size(); ++i)
            EXPECT_EQ(strings[i], TEasyCodeTemplates::TemplateToString(t.Items(indexes[i])));
    }
    // The description stands in the first column and the name in bold in the second, the reverse
    // of the completion items above.
    EXPECT_EQ(TEasyCodeTemplates::TemplateToString(t.Items(1)).toStdString(),
              "for loop|     {\\b for}");
}

TEST(EasyCodeTemplates, ExpansionAlignsTheLinesAndLeavesTheCaretAtTheMark) {
    // The character with code 1 in a template's code marks where the caret goes; it must not reach
    // the text.
    const QChar mark(1);
    const struct {
        const char* Text;
        QStringList Code;
        // Lines after the first start at the column where the template's word stood. In "x =
        // fore|;" that is column 4, so the closing brace gets four blanks and the semicolon behind
        // the caret ends up after it. Leading tabs are repeated as tabs. Code without a mark
        // leaves the caret at its end.
        const char* Result;
    } cases[] = {
        {"  fore|",
         {QStringLiteral("foreach (") + mark + QStringLiteral(" as $v) {"), "}"},
         "  foreach (| as $v) {\n  }"},
        {"\tfore|",
         {QStringLiteral("foreach (") + mark + QStringLiteral(" as $v) {"), "}"},
         "\tforeach (| as $v) {\n\t}"},
        {"\t\tfore|",
         {"try {", QStringLiteral("    run(") + mark + QStringLiteral(");"), "}"},
         "\t\ttry {\n\t\t    run(|);\n\t\t}"},
        {"x = fore|;",
         {QStringLiteral("foreach (") + mark + QStringLiteral(") {"), "}"},
         "x = foreach (|) {\n    };"},
        {"fore|\nnext", {QStringLiteral("echo ") + mark + u';'}, "echo |;\nnext"},
        {"fore|", {"a", "b"}, "a\nb|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TPopupFixture f;
        // The collection holds this one template, so the key inserts it directly and no list
        // opens.
        f.Edit.CodeTemplates().Add(QStringLiteral("fore"), QStringLiteral("loop"), c.Code);
        // Keeps tabs in the text, which the rows with tabs expect. The options are fetched,
        // changed and set back as a whole so that the others stay, and this is done before Load so
        // that the text comes in under them.
        TEasySourceOptions o = f.Edit.EditSource()->Options();
        o.Include(srUseTab);
        f.Edit.EditSource()->SetOptions(o);
        f.Load(QString::fromUtf8(c.Text));
        // Makes the loaded text the state that one Undo returns to.
        f.Edit.ClearUndo();
        f.Press(QStringLiteral("Ctrl+J"));
        EXPECT_FALSE(f.Edit.PopupListVisible());
        EXPECT_EQ(f.State(), c.Result);
        EXPECT_FALSE(f.Edit.Lines().ToStringList().join(u'\n').contains(mark));
        // The flag marks a template choice in progress; left on, it would make a later choice from
        // a completion list look like one.
        EXPECT_FALSE(f.Edit.InTemplateCallBack());
        // One undo step takes it all back.
        f.Edit.Undo();
        // Only the text is compared. The bar is removed from both sides, so where Undo leaves the
        // caret does not matter here.
        EXPECT_EQ(QString::fromStdString(f.State()).remove(u'|'),
                  QString::fromUtf8(c.Text).remove(u'|'));
    }
}

TEST(EasyCodeTemplates, SeveralMatchesOpenAListWhoseChoiceIsInserted) {
    TPopupFixture f;
    f.Edit.CodeTemplates().Add(QStringLiteral("for"), QStringLiteral("for loop"),
                               {QStringLiteral("for (") + QChar(1) + QStringLiteral(") {"), "}"});
    f.Edit.CodeTemplates().Add(QStringLiteral("fore"), QStringLiteral("foreach loop"), {"x"});
    f.Edit.CodeTemplates().Add(QStringLiteral("if"), QStringLiteral("if"), {"y"});
    // "f" begins for and fore but not if, which merely contains it, so two rows are expected.
    f.Load(QStringLiteral("  f|"));
    f.Press(QStringLiteral("Ctrl+J"));
    ASSERT_TRUE(f.Edit.PopupListVisible());
    // While the list is open this tells the editor that the choice is a template to expand and not
    // a word to insert.
    EXPECT_TRUE(f.Edit.InTemplateCallBack());
    EXPECT_EQ(f.Edit.PopupListBox()->RowCount(), 2);
    f.Press(QStringLiteral("Enter"));
    // Enter with no other key takes the first row, and the expansion follows the same alignment as
    // a direct one: the brace keeps the two blanks of the line.
    EXPECT_EQ(f.State(), "  for (|) {\n  }");
    EXPECT_FALSE(f.Edit.InTemplateCallBack());
}

TEST(EasyCodeTemplates, SortingKeepsEqualNamesInOrder) {
    TPopupFixture f;
    // The description records the order of adding, giving b0, A1, a2 and C3, so that names equal
    // but for case can be told apart.
    for (const char* n : {"b", "A", "a", "C"})
        f.Edit.CodeTemplates().Add(QString::fromLatin1(n),
                                   QString::number(f.Edit.CodeTemplates().Count()), {});
    f.Edit.TemplatesCustomSort();
    QStringList order;
    for (int i = 0; i < f.Edit.CodeTemplates().Count(); ++i)
        order << f.Edit.CodeTemplates().Items(i).Name + f.Edit.CodeTemplates().Items(i).Desc;
    // Case is ignored, or C would come before a; A1 stays before a2 because it was added first.
    EXPECT_EQ(order.join(u' ').toStdString(), "A1 a2 b0 C3");
}

TEST(EasyCodeTemplateFile, WritesTheTextFormAndReadsItBack) {
    TEasyCodeTemplates t;
    // Covers the escapes of the text form: a quote inside a string is doubled, a character outside
    // plain ASCII is written by its number (#233), the caret mark becomes #1, and an empty line is
    // kept as ''.
    t.Add(QStringLiteral("it's"), QStringLiteral("caf\u00e9"),
          {QStringLiteral("echo ") + QChar(1) + u';', QString()});
    // A template with neither description nor code: those properties are left out of the text and
    // must read back as empty.
    t.Add(QStringLiteral("bare"), QString(), {});
    // A long string is broken after 64 characters and joined with a plus sign. Of the 70 here 6 go
    // to the second part, followed by the tab as #9.
    t.Add(QStringLiteral("long"), QString(), {QString(70, u'x') + QStringLiteral("\ty")});
    const QByteArray text = t.SaveToText();
    EXPECT_EQ(text.toStdString(), "object TEasyHolder\n"
                                  "  P = <\n"
                                  "    item\n"
                                  "      Name = 'it''s'\n"
                                  "      Desc = 'caf'#233\n"
                                  "      Code.Strings = (\n"
                                  "        'echo '#1';'\n"
                                  "        '')\n"
                                  "    end\n"
                                  "    item\n"
                                  "      Name = 'bare'\n"
                                  "    end\n"
                                  "    item\n"
                                  "      Name = 'long'\n"
                                  "      Code.Strings = (\n"
                                  "        '" +
                                      std::string(64, 'x') +
                                      "' +\n"
                                      "        'xxxxxx'#9'y')\n"
                                      "    end>\n"
                                      "end\n");
    TEasyCodeTemplates back;
    ASSERT_TRUE(back.LoadFromText(text));
    // The loop reads both collections by index, so the count must be right first.
    ASSERT_EQ(back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Items(i).Name, t.Items(i).Name);
        EXPECT_EQ(back.Items(i).Desc, t.Items(i).Desc);
        EXPECT_EQ(back.Items(i).Code, t.Items(i).Code);
    }
    // No items: an empty collection; a broken text leaves the collection as it was.
    TEasyCodeTemplates none;
    EXPECT_TRUE(none.LoadFromText("object TEasyHolder\n  P = <>\nend\n"));
    EXPECT_EQ(none.Count(), 0);
    // The name's quote is not closed and the collection does not end. Loading must fail before it
    // touches the three templates already held.
    EXPECT_FALSE(back.LoadFromText("object TEasyHolder\n  P = <\n    item\n      Name = 'x\n"));
    EXPECT_EQ(back.Count(), 3);
}

TEST(EasyCodeTemplateFile, TheShippedPhpTemplatesLoadThroughTheFile) {
    TEasyCodeTemplates t;
    // Built from the source folder given at compile time, so the result does not depend on the
    // folder the tests run in.
    const QString file = QDir(QStringLiteral(CORVEL_SOURCE_DIR))
                             .absoluteFilePath(QStringLiteral("data/codetemplates/php.txt"));
    QString error;
    ASSERT_TRUE(t.LoadFromFile(file, &error)) << error.toStdString();
    // A lower bound, so templates can be added to the file without changing this test.
    EXPECT_GE(t.Count(), 5);
    // The lines are joined because the mark may stand in any of them. A template in the file
    // without a mark fails here, though the expansion itself accepts one.
    for (int i = 0; i < t.Count(); ++i)
        EXPECT_TRUE(t.Items(i).Code.join(QString()).contains(QChar(1))) << i;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("t.txt"));
    ASSERT_TRUE(t.SaveToFile(copy));
    TEasyCodeTemplates again;
    ASSERT_TRUE(again.LoadFromFile(copy));
    // Compares the written form of both collections, which covers names, descriptions and code in
    // one check.
    EXPECT_EQ(again.SaveToText(), t.SaveToText());
    // A folder is no template file.
    EXPECT_FALSE(again.LoadFromFile(dir.path(), &error));
    // The failed load left the earlier templates in place.
    EXPECT_EQ(again.Count(), t.Count());
}

// ---- hints ------------------------------------------------------------------------------------

TEST(EasyFoldHint, TheHiddenLinesOfAFoldShowUpToTwenty) {
    // One count above the limit of twenty lines and one below it.
    for (const int hidden : {25, 5}) {
        SCOPED_TRACE(hidden);
        TEasyEdit e;
        e.resize(640, 400);
        QStringList text;
        for (int i = 0; i < 30; ++i)
            text << QStringLiteral("line {%1}").arg(i);
        e.Lines().SetText(text.join(u'\n'));
        FoldLines(e, 1, hidden);
        // The mouse rests on the fold mark after the line's text.
        const int end = e.EditSource()->LineEndCol(0);
        // One column behind the end of the text, moved a pixel inwards so that the point lies
        // inside the mark and not on its edge.
        const QPoint mark = e.TextToPixelPoint(QPoint(end + 1, 0)) + QPoint(1, 1);
        ASSERT_TRUE(e.IsCollapsedMarkAt(mark));
        EXPECT_FALSE(e.IsCollapsedMarkAt(e.TextToPixelPoint(QPoint(1, 0)) + QPoint(1, 1)));
        e.ShowCollapsedHint();
        ASSERT_TRUE(e.PopupHintVisible());
        const QStringList shown = e.PopupHint()->Caption().split(QStringLiteral("\r\n"));
        // The first and last lines are read below, so the list must have the expected length,
        // which is also above zero.
        ASSERT_EQ(shown.size(), std::min(hidden, 20));
        // Braces reach the hint escaped, so that they show as they are.
        EXPECT_EQ(shown.front(), QStringLiteral("line \\{1\\}"));
        // The dots are put at the end of the twentieth line and not on a line of their own; the
        // count stays 20.
        EXPECT_EQ(shown.back().endsWith(QStringLiteral("...")), hidden > 20);
        // The window splits the caption into as many lines as the caption has, so none is lost or
        // doubled on the way.
        EXPECT_EQ(e.PopupHint()->HintWindow().Strings().size(), shown.size());
        e.HidePopupHint();
        EXPECT_FALSE(e.PopupHintVisible());
    }
}

TEST(EasyHintPlacement, AHintStaysOnTheScreenThatHoldsIt) {
    // Two screens side by side, and one below the first: available areas.
    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 984);
    const QRect below(0, 1080, 1920, 1040);
    const struct {
        QRect Hint;
        QRect Screen;
        // A hint that fits stays; one that does not is moved back just far enough. The right
        // screen ends at 1920 + 1280 = 3200, so a hint 200 wide at 3100 moves to 3000. The lower
        // one ends at 1080 + 1040 = 2120, so a hint 50 high moves up to 2070.
        QRect Placed;
    } cases[] = {
        {QRect(100, 100, 200, 50), left, QRect(100, 100, 200, 50)},
        // On the second screen it keeps its place (not pulled onto the first one).
        {QRect(2000, 100, 200, 50), right, QRect(2000, 100, 200, 50)},
        {QRect(3100, 100, 200, 50), right, QRect(3000, 100, 200, 50)},
        {QRect(2000, 960, 200, 50), right, QRect(2000, 934, 200, 50)},
        {QRect(100, 2100, 200, 50), below, QRect(100, 2070, 200, 50)},
        {QRect(-50, 2100, 200, 50), below, QRect(0, 2070, 200, 50)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EasyPlaceHintWindow(c.Hint, c.Screen), c.Placed)
            << c.Hint.x() << "," << c.Hint.y();
}

TEST(EasyHintPlacement, TheListOpensBelowTheLineOrAboveItOnTheCaretsScreen) {
    // A second screen below the first: its bottom is at 2160, not at its height.
    const QRect top(0, 0, 1920, 1080);
    const QRect below(0, 1080, 1920, 1080);
    const QRect right(1920, 200, 1280, 1024);
    const struct {
        // The point below the word's line where the list would like to have its top left corner.
        QPoint Anchor;
        QRect Screen;
        // For a list of 300 by 200 and a line height of 16. At y 1000 on the first screen it would
        // reach 1200, past 1080, so it goes up by its own height and the line's to 784 and leaves
        // the line uncovered. Too far right, it is turned to the left of the anchor (1800 - 300 =
        // 1500), not just pushed to the edge.
        QPoint Placed;
    } cases[] = {
        {{100, 500}, top, {100, 500}},
        {{100, 1000}, top, {100, 1000 - 200 - 16}},
        {{100, 1500}, below, {100, 1500}},
        {{100, 2100}, below, {100, 2100 - 200 - 16}},
        {{1800, 500}, top, {1800 - 300, 500}},
        {{3000, 900}, right, {3000 - 300, 900}},
        {{3000, 1100}, right, {3000 - 300, 1100 - 200 - 16}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EasyPlacePopupList(c.Anchor, QSize(300, 200), c.Screen, 16), c.Placed)
            << c.Anchor.x() << "," << c.Anchor.y();
}

namespace {
// A hint whose mouse cursor the test moves.
class TTestHint : public TEasyHint {
public:
    QPoint Cursor{0, 0};
    int VisibleChanges = 0;

protected:
    // Stands in for the real mouse, so the timing tests do not depend on where the pointer of the
    // machine happens to be.
    QPoint CursorPos() const override { return Cursor; }
    void VisibleChanged() override {
        ++VisibleChanges;
        TEasyHint::VisibleChanged();
    }
};
} // namespace

TEST(EasyHintTiming, ShowsAtOnceOrAfterThePauseAndGoesWhenTheMouseLeaves) {
    TTestHint h;
    // By default a hint does not wait, so it is visible before any tick.
    h.ActivateHintAtPos(QPoint(10, 10), QStringLiteral("hello"));
    EXPECT_TRUE(h.Visible());
    EXPECT_EQ(h.HintState(), hstShow);
    // An empty caption is the request to hide; the timer must stop as well, or it would go on
    // ticking for nothing.
    h.ActivateHintAtPos(QPoint(10, 10), QString());
    EXPECT_FALSE(h.Visible());
    EXPECT_FALSE(h.Timer().Active());

    // Not immediate: the pause counted in ticks.
    TTestHint late;
    late.SetImmediate(false);
    late.ActivateHintAtPos(QPoint(10, 10), QStringLiteral("hello"));
    EXPECT_FALSE(late.Visible());
    // The whole ticks that fit into the pause. After that many the hint still waits, and the next
    // one shows it. The test calls the ticks itself, so no real time passes.
    const int ticks = TEasyHint::HintPause / int(late.Interval());
    for (int i = 0; i < ticks; ++i)
        late.TimerTick();
    EXPECT_FALSE(late.Visible());
    late.TimerTick();
    EXPECT_TRUE(late.Visible());

    // With the hint rectangle, the mouse leaving hides it at the next tick and stops the timer
    // at the one after.
    TTestHint area;
    area.SetUseHintRect(true);
    // Set before the hint is shown and inside its rectangle, so the first tick finds the mouse
    // resting on it.
    area.Cursor = QPoint(20, 20);
    area.ActivateHintAtPos(QPoint(10, 10), QStringLiteral("hello"));
    ASSERT_TRUE(area.Visible());
    area.TimerTick();
    EXPECT_TRUE(area.Visible());
    area.Cursor = QPoint(500, 500);
    area.TimerTick();
    EXPECT_FALSE(area.Visible());
    // Hiding and stopping are two steps: the tick that hides leaves the timer on, and the next one
    // finds the hint hidden and ends it.
    EXPECT_TRUE(area.Timer().Active());
    area.TimerTick();
    EXPECT_FALSE(area.Timer().Active());
}

TEST(EasyHintTiming, TheWindowTakesTheSizeOfItsLines) {
    TEasyHint h;
    const QSize one = h.GetSize(QStringLiteral("abc"));
    // Three lines with an empty one in the middle. Measuring also hands the lines to the window,
    // which keeps the two that have text.
    const QSize two = h.GetSize(QStringLiteral("abc\r\n\r\nabcdef"));
    EXPECT_GT(two.width(), one.width());
    // The height is 8 pixels of border plus one line height for each line. With lines of 16 that
    // is 24 for one and 40 for two, and 40 - 8 is twice 24 - 8.
    EXPECT_EQ(two.height() - 8, 2 * (one.height() - 8));
    EXPECT_EQ(h.HintWindow().Strings().size(), 2);
    h.ActivateColorHintAtPos(QPoint(0, 0), Qt::red);
    EXPECT_EQ(h.Mode(), ehwmColor);
    EXPECT_EQ(h.HintWindow().size(), QSize(28, 28));
}

// A new caption gives the window the size of its text, as the first show does: larger and
// smaller, while shown and while waiting to show, and kept on the screen when it grows.
TEST(EasyHintTiming, ANewCaptionResizesTheWindow) {
    // Measuring changes the lines of the hint that measures, so a separate hint does it and the
    // ones under test stay untouched.
    TEasyHint measure;
    const QString shortText = QStringLiteral("abc");
    const QString longText = QStringLiteral("int $total = 1234567890 and a longer caption");
    const QString twoLines = QStringLiteral("abc\r\nthe second line of the caption");
    // Returns a pair of integers, which a failed comparison prints as readable numbers.
    const auto sizeOf = [&measure](const QString& S) {
        const QSize size = measure.GetSize(S);
        return std::pair(size.width(), size.height());
    };
    const auto shown = [](TEasyHint& Hint) {
        const QSize size = Hint.HintWindow().size();
        return std::pair(size.width(), size.height());
    };
    // If the long text were not wider, the checks for growing below would pass without proving
    // anything.
    ASSERT_GT(sizeOf(longText).first, sizeOf(shortText).first);

    TTestHint h;
    h.ActivateHintAtPos(QPoint(10, 10), shortText);
    ASSERT_TRUE(h.Visible());
    EXPECT_EQ(shown(h), sizeOf(shortText));
    // In turn wider, then taller, then back to the first size, so a window that can only grow
    // fails at the last caption.
    for (const QString& caption : {longText, twoLines, shortText}) {
        h.SetCaption(caption);
        EXPECT_EQ(shown(h), sizeOf(caption)) << caption.toStdString();
        // The rectangle used to decide whether the mouse has left must grow and shrink with the
        // window, or the hint could vanish under a resting mouse.
        EXPECT_EQ(h.HintRect().width(), sizeOf(caption).first) << "the mouse may rest on it";
        EXPECT_EQ(h.HintWindow().pos(), QPoint(10, 10));
        // A tick must not bring back the size the hint had when it was first shown.
        h.TimerTick();
        EXPECT_EQ(shown(h), sizeOf(caption)) << caption.toStdString();
    }

    // Changed while waiting for the pause, it shows at the new caption's size.
    TTestHint late;
    late.SetImmediate(false);
    late.ActivateHintAtPos(QPoint(10, 10), shortText);
    late.SetCaption(longText);
    // Allows one tick more than fit into the pause, the number the timing test above needs, and
    // ends early once the hint shows.
    for (int i = 0; i <= TEasyHint::HintPause / int(late.Interval()) && !late.Visible(); ++i)
        late.TimerTick();
    ASSERT_TRUE(late.Visible());
    EXPECT_EQ(shown(late), sizeOf(longText));

    // Grown at the screen's right edge, it moves left to stay on the screen.
    const QRect screen = EasyScreenAreaAt(QPoint(10, 10));
    TTestHint edge;
    // Leaves the short hint a few pixels short of the right edge: it fits where it is, and the
    // long caption in the same place does not.
    edge.ActivateHintAtPos(QPoint(screen.right() - sizeOf(shortText).first - 2, 10), shortText);
    edge.SetCaption(longText);
    EXPECT_EQ(shown(edge), sizeOf(longText));
    EXPECT_LE(edge.HintWindow().geometry().right(), screen.right());
}

// ---- the list box and its runs
// -------------------------------------------------------------------

TEST(EasyListBox, RunsColumnsAndScaling) {
    TEasyListBox list;
    // The second argument is the image index of the row, -1 for none.
    list.AddRtfString(QStringLiteral("a|{\\b bold}"), -1);
    list.AddRtfString(QStringLiteral("longer text|x"), 2);
    TEasyRtfPainter& p = list.Painter();
    // The list's numbering of runs starts at 2, so index 2 here is Runs[0] and index 4 is Runs[2].
    // Below 2 the answer is an empty string.
    EXPECT_EQ(p.ReadCodeString(0, 1), QString());
    EXPECT_EQ(p.ReadCodeString(0, 2), QStringLiteral("a"));
    EXPECT_EQ(p.ReadCodeString(0, 3), QStringLiteral("|"));
    EXPECT_EQ(p.ReadCodeString(0, 4), QStringLiteral("bold"));
    EXPECT_EQ(p.Item(0).Runs[2].FStyle, fsBold);
    // A row that does not exist gives an empty string, and for images -1, instead of an error.
    EXPECT_EQ(p.ReadCodeString(5, 2), QString());
    EXPECT_EQ(list.GetImageIndex(1), 2);
    EXPECT_EQ(list.GetImageIndex(7), -1);
    // The separators are padded so that the second columns start together.
    list.AdjustColumns();
    // The second column starts where the first run and the separator end, so their widths are
    // added.
    auto secondColumn = [&p](int I) { return p.Item(I).Runs[0].Width + p.Item(I).Runs[1].Width; };
    EXPECT_EQ(secondColumn(0), secondColumn(1));
    // The row's total width must follow the padding, or it would no longer be the sum of its runs.
    EXPECT_EQ(p.Item(0).Head.Width, secondColumn(0) + p.Item(0).Runs[2].Width);
    // The first run is padded to the column width once, however often it is asked.
    list.SimulateTAB(-1);
    list.SimulateTAB(-1);
    EXPECT_GE(p.Item(0).Runs[0].Width, EasyRtfColumnWidth());
    // A first run wider than the column keeps a gap before the next run, also asked twice.
    const int gap = EasyRtfColumnWidth() / 5;
    list.AddRtfString(QStringLiteral("AcmeConnectionAcmeConnection{\\rtf\\b acme_connect}"), -1);
    // The width of the text alone, kept apart from Width, which includes the padding. It is what
    // the padded width is measured against.
    const int wide = p.Item(2).Runs[0].TextWidth;
    // Makes sure that the sample text really is the wide case with the font in use.
    ASSERT_GT(wide, EasyRtfColumnWidth());
    list.SimulateTAB(2);
    list.SimulateTAB(2);
    // One gap, not two: the second call starts from the text's width again and not from the width
    // already padded.
    EXPECT_EQ(p.Item(2).Runs[0].Width, wide + gap);
    EXPECT_EQ(p.Item(0).Runs[0].Width, EasyRtfColumnWidth()) << "a short run is only padded";

    list.SetSelectedIndex(1);
    // Called on the list with one argument, it reads from the selected row; without a selection it
    // gives an empty string.
    EXPECT_EQ(list.ReadCodeString(2), QStringLiteral("longer text"));
    list.SetSelectedIndex(-1);
    EXPECT_EQ(list.ReadCodeString(2), QString());
    quint16 key = 0x22; // PgDn with nothing selected
    list.DefaultKeyDown(key, 0);
    // The key starts at the first row instead of jumping a page from nowhere.
    EXPECT_EQ(list.GetSelectedIndex(), 0);

    list.SetDefaultNodeHeight(18);
    list.ScaleForPPI(144);
    // 144 is one and a half times the usual 96 dots per inch, so 18 becomes 27.
    EXPECT_EQ(list.DefaultNodeHeight(), 27);
}

TEST(EasyListBox, TwentyThousandRowsPaintOnlyWhatShows) {
    TEasyListBox list;
    QStringList texts;
    std::vector<TEasyRtfItem> items;
    for (int i = 0; i < 20000; ++i) {
        texts << QStringLiteral("item %1").arg(i);
        // Parsed by the list's own painter beforehand, one item for each text and in the same
        // order, since both are handed over together.
        items.push_back(list.Painter().ParseRtfString(texts.back()));
    }
    // The parsed items are moved into the list, so the local vector must not be used afterwards.
    list.ReplaceItems(texts, std::move(items));
    list.resize(200, 10 * list.DefaultNodeHeight());
    list.show();
    list.SetSelectedIndex(15000);
    (void)list.grab();
    // Ten rows fit the height and an eleventh may show in part. The second check rules out a count
    // of 0 from a picture that painted no row.
    EXPECT_LE(list.LastPaintRows, 11);
    EXPECT_GT(list.LastPaintRows, 0);
}

// ---- the popup form
// ------------------------------------------------------------------------------

TEST(EasyPopupForm, EnterAcceptsEscCancelsAndTheListGoesBack) {
    for (const quint16 key : {quint16(vkReturn), quint16(vkEscape), quint16(vkTab)}) {
        SCOPED_TRACE(key);
        QWidget owner;
        owner.resize(300, 300);
        owner.show();
        // Created with new as a child of owner. The popup borrows it and gives it back, after
        // which owner frees it.
        auto* list = new TEasyListBox(&owner);
        // An unusual place and a hidden state, so that the restored values at the end can be told
        // from defaults.
        list->setGeometry(5, 6, 120, 80);
        list->hide();
        int calls = 0;
        bool accepted = false;
        ShowPopup(
            list, &owner, 10,
            [&](QWidget* Sender, bool Accept) {
                ++calls;
                accepted = Accept;
                EXPECT_EQ(Sender, list);
            },
            16, false, false, 20);
        TEasyPopup* popup = CurrentPopup();
        ASSERT_TRUE(popup);
        // The list itself is moved into the popup's window, not copied.
        EXPECT_EQ(list->parentWidget(), popup);
        EXPECT_EQ(popup->pos(), owner.mapToGlobal(QPoint(10, 20)));
        EXPECT_EQ(TPopupHooks::Count(), 1);
        // A second popup cannot open while one is.
        ShowPopup(list, &owner, 0, nullptr, 16, false, false, 0);
        EXPECT_EQ(CurrentPopup(), popup);
        popup->SetClientSize(120, 100);
        popup->SetPopupDirectionUp();
        // Opening upwards leaves the 16 pixels of the line free above the anchor. QRect::bottom()
        // is the last row inside the rectangle, hence the 1 added.
        EXPECT_EQ(popup->geometry().bottom() + 1, owner.mapToGlobal(QPoint(10, 20)).y() - 16);
        // Tab is a key for moving between controls and comes in as a dialog key, the others as
        // ordinary key presses.
        if (key == vkTab)
            EXPECT_TRUE(popup->DialogKey(key));
        else
            EXPECT_TRUE(popup->KeyDown(key, 0));
        EXPECT_FALSE(CurrentPopup());
        // The pointer is still valid although no popup is current: a closed popup is freed later,
        // by a posted event. The callback must not run again.
        popup->Close(true, false); // a second close does nothing
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(accepted, key != vkEscape);
        // Frees the closed popup now, as no event loop runs here to do it. The checks below hold
        // for the state after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(list->parentWidget(), &owner);
        EXPECT_EQ(list->geometry(), QRect(5, 6, 120, 80));
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(TPopupHooks::Count(), 0);
    }
}

// An editor freed with the windows round it (its window's children freed by the window) while
// its list is open, or just closed and waiting to be freed: the list is not given back to the
// going editor but freed with the popup, nothing is inserted, no hook is left.
TEST(EasyPopupForm, AnEditorFreedWithItsWindowWhileItsListIsOpen) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the list just closed" : "the list open");
        // Created with new because deleting it in the middle of the test is what is tested; frame
        // and editor go with it as children.
        auto* window = new QWidget();
        window->resize(400, 300);
        // Puts a widget between window and editor, so the editor is freed as a grandchild and not
        // directly by the window.
        auto* frame = new QWidget(window);
        frame->resize(400, 300);
        auto* edit = new TEasyEdit(frame);
        edit->resize(400, 300);
        int inserted = 0;
        edit->OnAutoComplete = [](TCustomEasyEdit* Sender, QStringList& Strings, QChar,
                                  bool& AllowPopup, bool&) {
            Strings << QStringLiteral("print") << QStringLiteral("printf");
            Sender->PopupWindow().CodeStrings = Strings;
            AllowPopup = true;
        };
        // Counts insertions. The counter is declared outside the widgets and outlives them, so a
        // late call would be seen.
        edit->OnBeforeInsertPopup = [&inserted](TCustomEasyEdit*, QString&, int&) { ++inserted; };
        window->show();
        edit->setFocus();
        edit->Lines().SetText(QStringLiteral("pr"));
        edit->SetCurrentPosition(QPoint(2, 0));
        edit->ExecAutoCompleteNow(u' ');
        ASSERT_TRUE(edit->PopupListVisible());
        // The second round closes the popup first without freeing it, so the window goes while the
        // popup still waits for its posted event.
        if (closed)
            CurrentPopup()->Close(false, false);
        delete window;
        EXPECT_FALSE(CurrentPopup());
        // A popup that still waits is freed here, after the editor is gone, and must not reach
        // back to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(inserted, 0);
        EXPECT_EQ(TPopupHooks::Count(), 0);
    }
}

TEST(EasyPopupForm, ADoubleClickAcceptsAndShiftEnterDoesNotClose) {
    QWidget owner;
    owner.show();
    auto* list = new TEasyListBox(&owner);
    list->AddRtfString(QStringLiteral("one"), -1);
    bool accepted = false;
    ShowPopup(
        list, &owner, 0, [&](QWidget*, bool Accept) { accepted = Accept; }, 16, false, false, 0);
    // False means that the popup did not take the key; it is still open for the double click
    // below.
    EXPECT_FALSE(CurrentPopup()->KeyDown(vkReturn, ssShiftFlag));
    // The popup puts its own handler on the borrowed list, and calling it stands for the double
    // click.
    ASSERT_TRUE(list->OnDblClick);
    list->OnDblClick(list);
    EXPECT_FALSE(CurrentPopup());
    EXPECT_TRUE(accepted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The handler has to be removed with the popup, for the list lives on and would call into a
    // freed object.
    EXPECT_FALSE(list->OnDblClick);
}

// ---- drawing routines
// ------------------------------------------------------------------------------

TEST(EasyDrawing, FrameFillAndGradientBands) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&img);
        FillFrame(p, QRect(0, 0, 20, 20), QRect(5, 5, 10, 10), Qt::black);
    }
    EXPECT_EQ(img.pixel(0, 0), QColor(Qt::black).rgb());
    EXPECT_EQ(img.pixel(19, 19), QColor(Qt::black).rgb());
    // The inner rectangle covers 5 to 14 in both directions: column 4 is the last one of the
    // frame, and the corners 5 and 14 keep the white.
    EXPECT_EQ(img.pixel(4, 10), QColor(Qt::black).rgb());
    EXPECT_EQ(img.pixel(5, 5), QColor(Qt::white).rgb());
    EXPECT_EQ(img.pixel(14, 14), QColor(Qt::white).rgb());

    QWidget w;
    w.resize(40, 30);
    TEasyControlBackground bg(&w);
    bg.SetGradientStartColor(0x0000FF); // red as 0x00BBGGRR
    // With equal ends every band must have the same colour, so first, middle and last column can
    // be compared with an exact value.
    bg.SetGradientEndColor(0x0000FF);
    bg.SetOption(bgHorzGradient);
    const QImage& cache = bg.TempBackground();
    ASSERT_EQ(cache.size(), QSize(40, 30));
    for (int x : {0, 20, 39})
        EXPECT_EQ(cache.pixel(x, 15), QColor(255, 0, 0).rgb()) << x;
    bg.SetGradientEndColor(0);
    // Asks for the background again after the colour changed; the answer must be painted anew,
    // with the last column different and the first still red.
    EXPECT_NE(bg.TempBackground().pixel(39, 15), QColor(255, 0, 0).rgb());
    EXPECT_EQ(bg.TempBackground().pixel(0, 15), QColor(255, 0, 0).rgb());
}

// ---- rich text of items
// ----------------------------------------------------------------------------

namespace {
// Writes each piece as its text, style, size and colour in brackets, so that a difference in how
// the text is split shows as well as one in the attributes. FullReader chooses between the full
// reader and the short path.
std::string Pieces(const QString& S, bool FullReader) {
    TEasyRtfRunAttributes base;
    base.Name = QStringLiteral("Liberation Sans");
    base.Size = 10;
    std::string out;
    EasyReadRtfPieces(
        S, base,
        [&out](const QString& Text, const TEasyRtfRunAttributes& A) {
            out += '[' + Text.toStdString() + ' ' + std::to_string(A.Style) + ' ' +
                   std::to_string(A.Size) + ' ' + std::to_string(A.Color) + ']';
        },
        FullReader);
    return out;
}
} // namespace

TEST(EasyRtfItems, TheShortPathReadsSimpleItemsAsTheReaderDoes) {
    // Texts the short path must handle alone: escaped braces and backslashes, nested groups,
    // attributes switched off within a group, and empty columns. The test asks just that both ways
    // agree, not what the result is.
    for (const char* s : {"plain text", "{\\b print}|  {\\i keyword}", "for loop|     {\\b for}",
                          "a\\{b\\}c\\\\d", "{\\b bold {\\i both} \\b0 none}", "x||y",
                          "{\\ul under \\ulnone over}", "{\\strike gone}|"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Pieces(QString::fromLatin1(s), false), Pieces(QString::fromLatin1(s), true));
    }
}

TEST(EasyRtfItems, ColoursSizesAndTablesOfTheReaderReachTheRuns) {
    TEasyRtfPainter p;
    // In RTF, colour 1 is the first entry after the empty one that the leading semicolon makes,
    // and sizes are in half points, so 32 means 16 points.
    const TEasyRtfItem item = p.ParseRtfString(
        QStringLiteral("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}{\\cf1\\fs32 red}|plain}"));
    ASSERT_EQ(item.Runs.size(), 3);
    EXPECT_EQ(item.Runs[0].FString, QStringLiteral("red"));
    EXPECT_EQ(item.Runs[0].FFontColor, TEasyColor(0x0000FF));
    EXPECT_EQ(item.Runs[1].FString, QStringLiteral("|"));
    // Colour and size end with the inner group, so the text after the bar is back at the defaults.
    EXPECT_EQ(item.Runs[2].FFontColor, EasyNoColor);
    // A 16-point run stands taller than the default text.
    EXPECT_GT(item.Runs[0].Height, item.Runs[2].Height);
    // The row is as high as its tallest run and as wide as all of them together.
    EXPECT_EQ(item.Head.Height, item.Runs[0].Height);
    EXPECT_EQ(item.Head.Width, item.Runs[0].Width + item.Runs[1].Width + item.Runs[2].Width);
}

// ---- block keywords without a partner
// ---------------------------------------------------------------

TEST(EasyMissingWord, TheUnmatchedKeywordNearTheCaret) {
    TEasyEdit e;
    // The words sit on rows 0, 1, 3 and 4; the rows between and after them give the caret places
    // that belong to no word.
    e.Lines().SetText(QStringLiteral("if x\nwhile y\nz\nendwhile\nforeach\nlast"));
    // Describes a word by place, length and whether it opens a block. The word itself is not
    // given: the editor has to read it from the text, where 5 characters at row 1 are "while".
    auto word = [](int X, int Y, int Len, bool Open) {
        TEasySpecialWordItem w;
        w.FPoint = QPoint(X, Y);
        w.FLength = Len;
        w.FOpen = Open;
        return w;
    };
    // The second list names all four words by index as being without a partner; the two -1 say
    // that no pair is matched.
    e.SetSpecialWordsDisplayed(
        {word(0, 0, 2, true), word(0, 1, 5, true), word(0, 3, 8, false), word(0, 4, 7, true)},
        {0, 1, 2, 3}, -1, -1);
    const struct {
        QPoint Caret;
        // 1 looks for the nearest closing word after the caret, 2 for the nearest opening word
        // before it, and any other value tried here gives nothing. From row 4 the search back
        // finds "while": "foreach" starts at the caret, not before it, and "endwhile" closes.
        int Type;
        const char* Word;
    } cases[] = {
        {{0, 2}, 1, "endwhile"}, {{0, 2}, 2, "while"},   {{0, 4}, 1, ""},
        {{0, 4}, 2, "while"},    {{0, 5}, 2, "foreach"}, {{0, 2}, 3, ""},
    };
    for (const auto& c : cases) {
        e.SetCurrentPosition(c.Caret);
        EXPECT_EQ(e.GetMissingWordForInvalide(c.Type).toStdString(), c.Word)
            << c.Caret.y() << " " << c.Type;
    }
}

TEST(EasyPopupForm, HidesWithItsWindowAndComesBackWithIt) {
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    auto* list = new TEasyListBox(&owner);
    int calls = 0;
    ShowPopup(
        list, &owner, 0, [&](QWidget*, bool) { ++calls; }, 16, false, false, 0);
    TEasyPopup* popup = CurrentPopup();
    ASSERT_TRUE(popup && popup->isVisible());
    // Minimising the owner must hide the popup but not close it, so the same pointer is used
    // throughout.
    owner.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    owner.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    owner.hide();
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    // None of the hiding and showing ran the callback, which reports a close and nothing else.
    EXPECT_EQ(calls, 0);
    // A hidden popup can still be closed, reports it once and gives the list back to its owner.
    ClosePopup(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list->parentWidget(), &owner);
}

// A list of Owner's lent to a popup, and how often and how the popup closed.
struct TOwnedPopup {
    // The callback keeps a pointer to this object, so it must stay where it is and outlive the
    // popup. The counters have their first values before the popup opens, as members are
    // initialised ahead of the constructor's body.
    explicit TOwnedPopup(QWidget& Owner) : List(new TEasyListBox(&Owner)) {
        ShowPopup(
            List, &Owner, 0,
            [this](QWidget*, bool Accept) {
                ++Calls;
                Accepted = Accept;
            },
            16, false, false, 0);
    }
    // Belongs to the owner widget, not to this struct, and is valid as long as that widget is.
    TEasyListBox* List;
    int Calls = 0;
    // Starts as true, so a false at the end proves that the callback ran and reported a refusal.
    bool Accepted = true;
};

TEST(EasyPopupForm, TurningToAnotherWindowClosesItNotAccepted) {
    QWidget owner;
    owner.show();
    // The owner has to be the active window first, or there would be no activation to lose when
    // the other window comes up.
    owner.activateWindow();
    QApplication::processEvents();
    TOwnedPopup popup(owner);
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    // A second round, for events that the first one posted in turn.
    QApplication::processEvents();
    EXPECT_FALSE(CurrentPopup());
    EXPECT_EQ(popup.Calls, 1);
    EXPECT_FALSE(popup.Accepted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup.List->parentWidget(), &owner);
}

// A modal window over the owner's window (a message, a dialog) closes the popup, whether the
// activation moved to it or not; a window-modal one of another window blocks that one only.
TEST(EasyPopupForm, AModalWindowOverItsWindowClosesItNotAccepted) {
    QWidget owner;
    owner.show();
    QWidget other;
    other.show();
    QApplication::processEvents();
    TOwnedPopup popup(owner);
    ASSERT_TRUE(CurrentPopup());

    // A modal child of the other window: it blocks its parent, while the popup's own window stays
    // usable and the popup open.
    QWidget otherModal(&other, Qt::Dialog);
    otherModal.setWindowModality(Qt::WindowModal);
    otherModal.show();
    QApplication::processEvents();
    EXPECT_TRUE(BlockedByModalWindow(&other));
    EXPECT_FALSE(BlockedByModalWindow(&owner));
    EXPECT_TRUE(CurrentPopup());
    // Hidden before the next step, so that the close below can come from the second modal window
    // alone.
    otherModal.hide();

    QWidget message(&owner, Qt::Dialog);
    message.setWindowModality(Qt::ApplicationModal);
    message.show();
    QApplication::processEvents();
    EXPECT_TRUE(BlockedByModalWindow(&owner));
    // A modal window does not block itself, even though application modality covers the other
    // windows.
    EXPECT_FALSE(BlockedByModalWindow(&message));
    EXPECT_FALSE(CurrentPopup());
    EXPECT_EQ(popup.Calls, 1);
    EXPECT_FALSE(popup.Accepted);
    message.hide();
    // The block ends with the message, but the popup closed by it does not come back.
    EXPECT_FALSE(BlockedByModalWindow(&owner));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup.List->parentWidget(), &owner);
}

TEST(EasyPopupCompletion, AVisibleHintHoldsBackARequestUnlessItIsAnExclamationMark) {
    TPopupFixture f;
    f.Names = {QStringLiteral("print")};
    f.Edit.OnDisplayHint = [](TCustomEasyEdit*, QString&, QChar, bool&) {};
    f.Load(QStringLiteral("pr|"));
    f.Edit.ShowPopupHint(QStringLiteral("a hint"), QPoint(10, 10), false);
    ASSERT_TRUE(f.Edit.PopupHintVisible());
    // The hint stays in front: an ordinary character must not open a list over it, while the
    // exclamation mark in the next request goes through.
    f.Edit.ExecAutoCompleteNow(u'p');
    EXPECT_FALSE(f.Edit.PopupListVisible());
    f.Edit.ExecAutoCompleteNow(u'!');
    EXPECT_TRUE(f.Edit.PopupListVisible());
    // A request while the list is open does nothing.
    f.Edit.ExecAutoComplete(u'p');
    EXPECT_FALSE(f.Edit.AutoCompleteTimerActive());
    EXPECT_EQ(f.Dropped, 1);
}
