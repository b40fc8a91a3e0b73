/*
 * Joins the main window's toolbar boxes and pop-up lists to the active document. A CSS value
 * picked or typed runs through a function that asks ActiveDocumentForm for the document and its
 * code type, then hands the property to MarkupAuthoring as a rule, a tag's style attribute or a
 * span. In the other direction the CSS refresh writes the font and size boxes with their signals
 * blocked, so a value shown does not come back as an edit. The Fill functions rebuild a menu from
 * current data when called, and their handlers hold the raw value or position, not the escaped
 * caption.
 */
#include "commands/mainwindowhandlers.h"
#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/webcommands.h"
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/spellchecker.h"
#include "shell/statustexts.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolBar>

namespace {

// Called after a change to a rule or style attribute has succeeded, so that the boxes show the new
// values. Does nothing while DataActions() gives no object.
void RefreshCssToolbar() {
    if (TDataActions* actions = DataActions())
        actions->RefreshCSSToolbar();
}

// A list that asks for its entries each time it opens.
class TFilledOnOpenList : public QComboBox {
public:
    TFilledOnOpenList(QWidget* Parent, std::function<QStringList()> Fill)
        : QComboBox(Parent), FFill(std::move(Fill)) {}

protected:
    // With a filler, the entries are thrown away and asked for again before the popup shows, so a
    // change in the source appears at the next opening. Without one (a null FFill) the entries
    // added by the creator stay.
    void showPopup() override {
        if (FFill) {
            // clear() and addItems() can move the current index; blocked, the refill does not look
            // like a choice to listeners.
            const QSignalBlocker block(this);
            clear();
            addItems(FFill());
        }
        QComboBox::showPopup();
    }

private:
    std::function<QStringList()> FFill;
};

// The URL box: Enter opens the typed address.
class TUrlBox : public QComboBox {
public:
    TUrlBox(QWidget* Parent, std::function<void(const QString&)> Open)
        : QComboBox(Parent), FOpen(std::move(Open)) {
        setObjectName(QStringLiteral("cbxURL"));
        setEditable(true);
        // Enter must not add the typed text as an entry: the list is always the address history,
        // refilled in showPopup.
        setInsertPolicy(QComboBox::NoInsert);
        setMinimumContentsLength(28);
        setToolTip(QStringLiteral("URL"));
        lineEdit()->setPlaceholderText(QStringLiteral("URL"));
    }

protected:
    void showPopup() override {
        // clear() on an editable box also empties its edit field, and adding entries can put the
        // first one there. The typed text is therefore kept here and put back after the refill.
        const QString text = currentText();
        {
            const QSignalBlocker block(this);
            clear();
            addItems(Environment().UrlHistory);
        }
        setEditText(text);
        QComboBox::showPopup();
    }
    // The edit field of an editable combo box passes its focus to the box, so its keys arrive here
    // first. Enter is accepted and not passed on even when the text is blank, in which case
    // nothing opens; other keys go to the base class.
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            Event->accept();
            if (FOpen && !currentText().trimmed().isEmpty())
                FOpen(currentText().trimmed());
            return;
        }
        QComboBox::keyPressEvent(Event);
    }

private:
    std::function<void(const QString&)> FOpen;
};

// Replaces List's entries by the names of the name=value Lines; choosing one hands its value to
// Choose.
void FillValueList(QMenu* List, const QStringList& Lines,
                   const std::function<void(const QString& Value)>& Choose) {
    // LoadStringsMenu leaves each action's data as the position of its line, which is how the loop
    // finds the line again. The value is what follows the first "=": "Latin=iso-8859-1" gives
    // "iso-8859-1", later "=" signs stay in the value, and a line without "=" hands over an empty
    // value.
    LoadStringsMenu(List, Lines);
    for (QAction* a : List->actions()) {
        const QString& line = Lines.at(a->data().toInt());
        const qsizetype eq = line.indexOf(u'=');
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        QObject::connect(a, &QAction::triggered, List, [Choose, value] { Choose(value); });
    }
}

// A user's text as a menu entry: "&" is no accelerator there.
QString MenuText(QString Text) {
    // "R&D" becomes "R&&D", which the menu shows as "R&D". Handlers must keep the text from before
    // this call, not read it back from the action.
    return Text.replace(u'&', QLatin1String("&&"));
}

// Gives an empty list one greyed entry, so that opening it shows something. It has to run after
// the real entries were added, because it goes by isEmpty().
void MarkEmpty(QMenu* List, const QString& Text) {
    if (List->isEmpty())
        List->addAction(Text)->setEnabled(false);
}

// A value put into a toolbar box by the program reads from its start: the toolbar may squeeze
// the box narrower than the text, and its end alone ("2px" of "12px") would be misread.
void ShowBoxValue(QLineEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    Edit->setCursorPosition(0);
}

// An item's position is the code given to SetActiveDocumentEncoding, so "UTF-8" at position 1
// selects code 1. Reordering the texts would change which encoding a choice sets.
const QStringList EncodingItems = {QStringLiteral("ANSI"), QStringLiteral("UTF-8"),
                                   QStringLiteral("UTF-8 without BOM"), QStringLiteral("UTF-16")};

} // namespace

// ---- the CSS formatting toolbar -------------------------------------------------------------

const QStringList& CssFontSizeEntries() {
    // Built at the first call and kept, so the returned reference stays valid. "Default" has to
    // stay first: the toolbar's handler turns index 0 into an empty value, whatever its text.
    static const QStringList entries = {
        "Default", "8pt",   "9pt",    "10pt",  "11pt",    "12pt",     "14pt",   "16pt",
        "10px",    "11px",  "12px",   "13px",  "14px",    "15px",     "16px",   "xx-small",
        "x-small", "small", "medium", "large", "x-large", "xx-large", "larger", "smaller"};
    return entries;
}

// The first entry has three uses: ApplyCssLineSpacing compares with it to recognise "no value",
// and the font family list borrows its text as its own first entry. Changing it changes all of
// them together.
const QStringList& CssLineSpacingEntries() {
    static const QStringList entries = {"Default", "1", "1.2", "1.5", "2", "2.5", "3"};
    return entries;
}

// Tries the places for a property in a fixed order and stops at the first that takes it. The code
// type decides which places count: 3 is a style sheet, 1 is HTML, and other types go straight to
// the span. The toolbar is refreshed only after a rule or a style attribute was changed.
void SetSelectedCSSProperty(const QString& Property, const QString& Value, bool WrapEmpty) {
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    TMarkupAuthoring& authoring = MarkupAuthoring();
    const int codeType = form->GetCodeData();
    // The tag's style attribute is tried only when SetCssProperty returns false. This branch
    // returns even if both refuse, because a span would put markup into style sheet text.
    if (codeType == 3) {
        if (authoring.SetCssProperty(Property, Value, false) ||
            authoring.SetTagStyleProperty(Property, Value))
            RefreshCssToolbar();
        return;
    }
    if (codeType == 1 && authoring.SetTagStyleProperty(Property, Value)) {
        RefreshCssToolbar();
        return;
    }
    // An empty value normally means "remove", and with nothing to remove there is nothing to wrap.
    // WrapEmpty overrides this for the common styles.
    if (!Value.isEmpty() || WrapEmpty)
        authoring.WrapInStyledSpan(Property, Value);
}

// Takes both picks and typed text; an empty family, as from "Default", asks for the property's
// removal.
void SetSelectedCSSFont(const QString& Family) {
    SetSelectedCSSProperty(QStringLiteral("font-family"), Family);
}

// Used for picks from the size list, which may end in a style attribute or a span. Typing goes
// through TypeCssFontSize instead.
void SetSelectedCSSFontSize(const QString& Size) {
    SetSelectedCSSProperty(QStringLiteral("font-size"), Size);
}

// Splits at the first colon and trims both halves: "font-weight: bold" has its colon at 11 and
// gives "font-weight" and "bold". A text without a colon is ignored, while "color:" is passed on
// with an empty value and may still make a span.
void ApplyCommonCssStyle(const QString& Declaration) {
    const int colon = int(Declaration.indexOf(u':'));
    if (colon < 0)
        return;
    SetSelectedCSSProperty(Declaration.left(colon).trimmed(), Declaration.mid(colon + 1).trimmed(),
                           true);
}

// Follows the order of SetSelectedCSSProperty with two differences: in a style sheet only the rule
// is tried, and the span is made for "Default" too. "1.5" on selected HTML text, with no tag
// taking it, wraps the text with line-height 1.5; "Default" there wraps it with "normal", since an
// empty value would set nothing.
void ApplyCssLineSpacing(const QString& Entry) {
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    const QString value = Entry == CssLineSpacingEntries().first() ? QString() : Entry;
    const QString property = QStringLiteral("line-height");
    TMarkupAuthoring& authoring = MarkupAuthoring();
    const int codeType = form->GetCodeData();
    if (codeType == 3) {
        authoring.SetCssProperty(property, value, false);
        return;
    }
    if (codeType == 1 && authoring.SetTagStyleProperty(property, value))
        return;
    authoring.WrapInStyledSpan(property, value.isEmpty() ? QStringLiteral("normal") : value);
}

// Runs at each keystroke, so typing "12px" sends "1", "12", "12p" and "12px" in turn. It is
// limited to the rule: wrapping a selection at each step would nest spans.
void TypeCssFontSize(const QString& Size) {
    TChildForm* form = ActiveDocumentForm();
    if (!form || form->GetCodeData() != 3)
        return;
    if (MarkupAuthoring().SetCssProperty(QStringLiteral("font-size"), Size, false))
        RefreshCssToolbar();
}

// Makes the six controls, places them on Bar, then connects them. With a null Bar they are created
// without a parent and not placed, so the caller has to own them.
TCssToolbarBoxes CreateCssToolbarBoxes(QToolBar* Bar, TDataActions& Actions,
                                       const QString& SettingsFolder) {
    TCssToolbarBoxes b;
    const auto makeList = [Bar](const char* Name, const QString& Tip,
                                std::function<QStringList()> Fill) {
        auto* list = new TFilledOnOpenList(Bar, std::move(Fill));
        list->setObjectName(QLatin1String(Name));
        list->setToolTip(Tip);
        // A list, not a choice that stays: it shows its name and goes back to it after each
        // pick.
        list->setPlaceholderText(Tip);
        // The reset is queued so that it runs after the other handlers of this signal and after
        // the box has finished its own update. Index -1 makes the placeholder, the list's name,
        // show again.
        QObject::connect(list, &QComboBox::activated, list, [list] {
            QMetaObject::invokeMethod(
                list, [list] { list->setCurrentIndex(-1); }, Qt::QueuedConnection);
        });
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return list;
    };
    const auto makeEdit = [Bar](const char* Name, const QString& Tip, int Width) {
        auto* edit = new QLineEdit(Bar);
        edit->setObjectName(QLatin1String(Name));
        edit->setToolTip(Tip);
        edit->setPlaceholderText(Tip);
        edit->setMaximumWidth(Width);
        return edit;
    };
    b.edCSSFont = makeEdit("edCSSFont", QStringLiteral("Font"), 160);
    // SettingsFolder is captured by value because the filler runs long after this function has
    // returned. Favourites are asked for at each opening, with "Default" put before them so that
    // index 0 keeps its meaning.
    b.ListCSSFont = makeList("ListCSSFont", QStringLiteral("Font Family"), [SettingsFolder] {
        return QStringList{CssLineSpacingEntries().first()} + CssFontFavourites(SettingsFolder);
    });
    b.ListCSSFont->setMinimumContentsLength(10);
    b.edCSSFontSize = makeEdit("edCSSFontSize", QStringLiteral("Font Size"), 80);
    b.ListCSSFontSize = makeList("ListCSSFontSize", QStringLiteral("Font Size"), nullptr);
    b.ListCSSFontSize->addItems(CssFontSizeEntries());
    // Adding entries may select the first one; -1 brings the placeholder back. The line spacing
    // list needs the same.
    b.ListCSSFontSize->setCurrentIndex(-1);
    b.ListCSSFontSize->setMinimumContentsLength(8);
    // Shows the part before "=" of each common style, one entry per line and in the same order.
    // The handler below depends on that to find the line by index.
    b.ListCssCommonStyles = makeList("ListCssCommonStyles", QStringLiteral("Common Styles"), [] {
        QStringList names;
        for (const QString& line : Environment().CommonStyles)
            names << line.section(u'=', 0, 0);
        return names;
    });
    b.ListCssCommonStyles->setMinimumContentsLength(12);
    b.CSSLineSpacingList = makeList("CSSLineSpacingList", QStringLiteral("Line Spacing"), nullptr);
    b.CSSLineSpacingList->addItems(CssLineSpacingEntries());
    b.CSSLineSpacingList->setCurrentIndex(-1);
    b.CSSLineSpacingList->setMinimumContentsLength(10);
    if (Bar) {
        Bar->addSeparator();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 b.edCSSFont, b.ListCSSFont, b.edCSSFontSize, b.ListCSSFontSize,
                 b.ListCssCommonStyles, b.CSSLineSpacingList})
            Bar->addWidget(w);
    }

    // A list's choice goes into its box without the box's own handler, then applies.
    const auto chosen = [](QComboBox* List, QLineEdit* Edit, void (*Apply)(const QString&)) {
        // Index 0 is "Default" and empties the box, so Apply gets an empty text and the property
        // is removed; picking "12px" writes "12px" into the box and applies it. The text is taken
        // by Index, not from the current entry, which goes back to -1 later.
        QObject::connect(List, &QComboBox::activated, List, [List, Edit, Apply](int Index) {
            {
                const QSignalBlocker block(Edit);
                ShowBoxValue(Edit, Index == 0 ? QString() : List->itemText(Index));
            }
            Apply(Edit->text());
        });
    };
    chosen(b.ListCSSFont, b.edCSSFont, SetSelectedCSSFont);
    chosen(b.ListCSSFontSize, b.edCSSFontSize, SetSelectedCSSFontSize);
    // textEdited comes only from the user's typing, not from setText, so values written by the
    // program do not run this handler.
    QObject::connect(b.edCSSFont, &QLineEdit::textEdited, b.edCSSFont, [](const QString& Text) {
        if (TLarkwell* w = TLarkwell::MainForm())
            w->FlagLockEditorKeyUp = true;
        SetSelectedCSSFont(Text);
    });
    QObject::connect(b.edCSSFontSize, &QLineEdit::textEdited, b.edCSSFontSize,
                     [](const QString& Text) {
                         if (TLarkwell* w = TLarkwell::MainForm())
                             w->FlagLockEditorKeyUp = true;
                         TypeCssFontSize(Text);
                     });
    QObject::connect(b.ListCssCommonStyles, &QComboBox::activated, b.ListCssCommonStyles,
                     [](int Index) {
                         // For "Strong=font-weight:bold" the part after the first "=" is
                         // "font-weight:bold". An index beyond the lines gives an empty string,
                         // which ApplyCommonCssStyle ignores for lack of a colon.
                         const QString line = Environment().CommonStyles.value(Index);
                         ApplyCommonCssStyle(line.section(u'=', 1));
                     });
    QObject::connect(
        b.CSSLineSpacingList, &QComboBox::activated, b.CSSLineSpacingList,
        [list = b.CSSLineSpacingList](int Index) { ApplyCssLineSpacing(list->itemText(Index)); });
    // The CSS refresh shows the rule's values in the boxes, without their handlers.
    Actions.OnCssFontEdits = [font = QPointer<QLineEdit>(b.edCSSFont),
                              size = QPointer<QLineEdit>(b.edCSSFontSize)](const QString& Family,
                                                                           const QString& Size) {
        for (const auto& [edit, text] : {std::pair{font, Family}, std::pair{size, Size}})
            if (edit) {
                const QSignalBlocker block(edit.data());
                ShowBoxValue(edit.data(), text);
            }
    };
    const std::pair<QWidget*, const char*> items[] = {
        {b.ListCSSFont, "ListCSSFont"},
        {b.edCSSFont, "edCSSFont"},
        {b.ListCSSFontSize, "ListCSSFontSize"},
        {b.edCSSFontSize, "edCSSFontSize"},
        {b.ListCssCommonStyles, "ListCssCommonStyles"},
        {b.CSSLineSpacingList, "MenuCSSLineHeight"}};
    // Each control is registered by name to be enabled or disabled through the callback. The
    // guarded pointer turns the callback into a no-op once the control is destroyed. The line
    // spacing list is registered as "MenuCSSLineHeight", which is not its object name.
    for (const auto& [widget, name] : items)
        RegisterDocumentItem(QLatin1String(name), [w = QPointer<QWidget>(widget)](bool Enabled) {
            if (w)
                w->setEnabled(Enabled);
        });
    return b;
}

// ---- the URL box ----------------------------------------------------------------------------

QComboBox* CreateUrlBox(QToolBar* Bar, std::function<void(const QString& Url)> Open) {
    auto* box = new TUrlBox(Bar, std::move(Open));
    box->addItems(Environment().UrlHistory);
    // Adding the history can make its first address current, so the field is emptied to start with
    // the placeholder.
    box->setEditText(QString());
    if (Bar)
        Bar->addWidget(box);
    return box;
}

// ---- the encoding popup ---------------------------------------------------------------------

QMenu* CreateEncodingPopup(QWidget* Parent) {
    auto* menu = new QMenu(Parent);
    menu->setObjectName(QStringLiteral("EncodingPopup"));
    // The group makes the items exclusive, and it belongs to the menu, as do the connections, so
    // all of them go when the menu is destroyed.
    auto* group = new QActionGroup(menu);
    for (int code = 0; code < EncodingItems.size(); ++code) {
        QAction* a = menu->addAction(EncodingItems[code]);
        a->setCheckable(true);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, menu, [code] { SetActiveDocumentEncoding(code); });
    }
    // The check marks are set at each opening, because the active document or its encoding may
    // have changed since. Without a document the code is -1 and nothing is checked.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        TChildForm* form = ActiveDocumentForm();
        // UTF-16 is never shown pressed: the item is a choice, the state reads 0 to 2 only.
        const int code = form ? EncodingToCode(form->TextEncoding, -1) : -1;
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(i == code && i < 3);
    });
    return menu;
}

void SetActiveDocumentEncoding(int Code) {
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    // The new encoding is stored first, since both status texts below are worked out from it.
    form->TextEncoding = EncodingFromCode(Code);
    SetStatusEncoding(form->TextEncoding);
    // The file it will save to has another size in the new encoding.
    SetStatusSize(DocumentByteSize(form->Editor()->Lines(), form->TextEncoding));
}

// ---- spelling and recent files --------------------------------------------------------------

bool FillSpellingSuggestions(TCustomEasyEdit& Edit, QMenu* List) {
    // The refusals all come before the word is marked and the list cleared, so a false result
    // leaves the selection and the menu as they were.
    if (!AppSettings.SpellAutoCheck || Edit.SelAvail())
        return false;
    const QString word = GetWordAtPoint(Edit, Edit.CurrentPosition(), true);
    TSpellChecker& spell = ProgramSpellChecker();
    if (word.isEmpty() || IsWordCorrect(spell, word))
        return false;
    // Selecting the word is what makes a suggestion replace it: SetSelText writes over the
    // selection. The handler keeps the suggestion without doubled "&" and checks that the editor
    // still exists.
    MarkWordAtCaret(Edit);
    List->clear();
    const QStringList suggestions = spell.Suggestions(word);
    for (const QString& s : suggestions) {
        QAction* a = List->addAction(MenuText(s));
        QObject::connect(a, &QAction::triggered, List,
                         [edit = QPointer<TCustomEasyEdit>(&Edit), s] {
                             if (edit)
                                 edit->SetSelText(s);
                         });
    }
    if (suggestions.isEmpty())
        List->addAction(QStringLiteral("(No Suggestions)"))->setEnabled(false);
    return true;
}

// Goes from the end so that a removal does not shift the entries still to be checked. The remote
// test comes first, so no local lookup is made for FTP names.
void DropMissingRecentFiles(QStringList& Files) {
    for (qsizetype i = Files.size() - 1; i >= 0; --i)
        if (!IsFtpPath(Files[i]) && !QFileInfo::exists(Files[i]))
            Files.removeAt(i);
}

// ---- the lists filled when they open -------------------------------------------------------

void FillDoctypeList(QMenu* List, const QStringList& Doctypes) {
    // The lines hold a line break as the two characters backslash and n, since an entry is a
    // single line. The value is copied because replace() changes its string in place.
    FillValueList(List, Doctypes, [](const QString& Value) {
        MarkupAuthoring().SetDoctype(
            QString(Value).replace(QLatin1String("\\n"), QLatin1String("\r\n")));
    });
    MarkEmpty(List, QStringLiteral("(empty)"));
}

void FillEncodingList(QMenu* List, const QStringList& Encodings) {
    FillValueList(List, Encodings,
                  [](const QString& Value) { MarkupAuthoring().SetCharset(Value); });
    MarkEmpty(List, QStringLiteral("(empty)"));
}

// Tasks are run by name, so sorting the menu without regard to case does not affect which one
// runs.
void FillTidyTasksList(QMenu* List) {
    List->clear();
    QStringList names = DocumentTools().TidyTasks();
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names)
        QObject::connect(List->addAction(MenuText(name)), &QAction::triggered, List,
                         [name] { DocumentTools().RunTidy(name); });
    MarkEmpty(List, QStringLiteral("(empty)"));
}

void FillRelatedStyles(QMenu* List) {
    List->clear();
    QList<TRelatedStyle> rules;
    // A false result may leave something in the list; clearing it makes the menu show "(n/a)".
    if (!MarkupAuthoring().FindRelatedStyles(rules))
        rules.clear();
    for (int i = 0; i < rules.size(); ++i) {
        QString text = rules[i].Selector;
        if (!rules[i].FileName.isEmpty())
            text += QStringLiteral(" [") + QFileInfo(rules[i].FileName).fileName() + u']';
        // The handler passes the rule's position in the list just found, so entries must be added
        // in that order and none skipped.
        QObject::connect(List->addAction(MenuText(text)), &QAction::triggered, List,
                         [i] { MarkupAuthoring().OpenRelatedStyle(i); });
    }
    MarkEmpty(List, QStringLiteral("(n/a)"));
}

// Refills the window's project box first and builds the menu from it, so the two agree. The
// handlers hold Window by reference, so it must outlive List, and they pass the project's name as
// it was before "&" was doubled.
void FillProjectsList(QMenu* List, TLarkwell& Window) {
    List->clear();
    RefillProjects(Window);
    QComboBox* projects = Window.cbxProjects();
    // The list may be filled here for the first time: the current project becomes its selection.
    if (projects->currentIndex() < 0)
        projects->setCurrentIndex(
            projects->findText(AppSettings.SelectedProject, Qt::MatchExactly));
    auto* group = new QActionGroup(List);
    for (int i = 0; i < projects->count(); ++i) {
        const QString name = projects->itemText(i);
        QAction* a = List->addAction(MenuText(name));
        a->setCheckable(true);
        a->setChecked(name == AppSettings.SelectedProject);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, List,
                         [&Window, name] { Window.SwitchProject(name); });
    }
    MarkEmpty(List, QStringLiteral("(no projects)"));
}

// ---- toolbars -------------------------------------------------------------------------------

bool FocusBarItem(QAction* Item, int Length) {
    if (!Item)
        return false;
    // An action can stand in several places, menus among them; only toolbars have a control for
    // it.
    for (QObject* place : Item->associatedObjects()) {
        auto* bar = qobject_cast<QToolBar*>(place);
        QWidget* control = bar ? bar->widgetForAction(Item) : nullptr;
        // Links that are not shown or cannot take the focus are passed over.
        if (!control || !control->isVisible() || !control->isEnabled() ||
            control->focusPolicy() == Qt::NoFocus)
            continue;
        // The focus comes first: a line edit that gets it by shortcut selects its whole text,
        // which would undo a selection made earlier. A box that cannot be edited has no line edit,
        // so it just takes the focus and still counts as success.
        control->setFocus(Qt::ShortcutFocusReason);
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        if (auto* box = qobject_cast<QComboBox*>(control))
            edit = box->lineEdit();
        if (edit)
            edit->setSelection(0, Length);
        return true;
    }
    return false;
}
