/*
 * Backs the List and List Box dialogs, from reading an existing tag to writing the answer. In
 * both, FormShow turns Data.sData into a state struct and fills the widgets, and BuildAnswer
 * collects the widgets into such a struct again and has a plain function write the texts. The list
 * form also carries the style text it was given in FStyleValue, so that editing can start from it.
 * The list box form keeps its rows in Options and redraws the tree from there after a change, so a
 * tree row and its Options index must stay the same number.
 */
#include "authoring/listdialogs.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"
#include "foundation/stringsu.h"
#include "language/cssdeclarations.h"
#include "platform/userinterface.h"
#include "shell/constants.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

// ---- List

QString ListDefaultEntry() {
    // Stands for "no value" in both combo boxes. BuildListAnswer recognises it by comparing the
    // text, so the entry lists and the comparisons must all take it from here.
    return QStringLiteral("<default>");
}

// The first character of each entry is the value of the type attribute: reading matches on it and
// building cuts it off with left(1), so "i (lower-roman)" stands for type "i". A new entry must
// begin with its one-character code.
QStringList ListNumberEntries() {
    return {ListDefaultEntry(),
            QStringLiteral("1 (decimal)"),
            QStringLiteral("a (lower-alpha)"),
            QStringLiteral("A (upper-alpha)"),
            QStringLiteral("i (lower-roman)"),
            QStringLiteral("I (upper-roman)")};
}

// The entries are the CSS keywords themselves and go into the style as they stand. They must be
// lower case, because ReadListAttributes lowers a value before looking it up here.
QStringList ListStyleEntries() {
    return {ListDefaultEntry(),
            QStringLiteral("disc"),
            QStringLiteral("circle"),
            QStringLiteral("square"),
            QStringLiteral("decimal"),
            QStringLiteral("decimal-leading-zero"),
            QStringLiteral("lower-roman"),
            QStringLiteral("upper-roman"),
            QStringLiteral("lower-greek"),
            QStringLiteral("lower-alpha"),
            QStringLiteral("lower-latin"),
            QStringLiteral("upper-alpha"),
            QStringLiteral("upper-latin"),
            QStringLiteral("hebrew"),
            QStringLiteral("armenian"),
            QStringLiteral("georgian"),
            QStringLiteral("cjk-ideographic"),
            QStringLiteral("hiragana"),
            QStringLiteral("katakana"),
            QStringLiteral("hiragana-iroha"),
            QStringLiteral("katakana-iroha"),
            QStringLiteral("none")};
}

namespace {

// The file a list-style-image value names: "url('dot.png')" gives "dot.png".
QString ListImageOf(const QString& Value) {
    // Each step is taken only if it applies, so a bare file name passes through unchanged.
    QString v = Value.trimmed();
    if (v.startsWith(QLatin1String("url("), Qt::CaseInsensitive))
        v.remove(0, 4);
    if (v.endsWith(u')'))
        v.chop(1);
    // Quotes go wherever they stand in the value; BuildListAnswer puts its own single quotes
    // around the name again.
    v.remove(u'"');
    v.remove(u'\'');
    return v;
}

} // namespace

// Handles the attributes in the order they are listed. Fields whose attribute is missing keep what
// State held before, so the caller's defaults show through.
void ReadListAttributes(TListState& State, const QString& List) {
    for (const TTagAttribute& a : ReadTagAttributes(List)) {
        if (a.Name == u"#tag#") {
            // Any element name other than "ul", in whatever case, counts as a numbered list.
            State.Numbered = a.Value.compare(QLatin1String("ul"), Qt::CaseInsensitive) != 0;
        } else if (a.Name == u"type") {
            // A type is judged by Numbered as it stands at this moment, so the "#tag#" entry has
            // to come earlier in the list to count. The type of a bulleted list is passed over.
            if (!State.Numbered)
                continue;
            // The comparison is case-sensitive, which keeps "a" and "A" or "i" and "I" apart. The
            // default entry is skipped by its "<", and a type that matches nothing leaves
            // NumberEntry as it was.
            for (const QString& entry : ListNumberEntries())
                if (entry.at(0) != u'<' && entry.left(1) == a.Value) {
                    State.NumberEntry = entry;
                    break;
                }
        } else if (a.Name == u"start") {
            State.Start = ExtractNumber(a.Value);
        } else if (a.Name == u"style") {
            // The whole text is kept, not just the two properties shown in the dialog, because
            // BuildListAnswer edits this text when the tag is changed.
            State.StyleValue = a.Value;
            const QString image = GetStyleProperty(a.Value, QStringLiteral("list-style-image"));
            if (!image.isEmpty())
                State.Image = ListImageOf(image);
            const QString type =
                GetStyleProperty(a.Value, QStringLiteral("list-style-type")).trimmed().toLower();
            // A value of " Lower-Roman " selects "lower-roman". A keyword that is not among the
            // entries falls back to the default entry, and a style without the property leaves
            // StyleEntry alone.
            if (!type.isEmpty())
                State.StyleEntry = ListStyleEntries().contains(type) ? type : ListDefaultEntry();
        }
    }
}

// Fills C with the element name in both modes. Inserting, A is the start tag and B the end tag;
// editing, A holds the attributes to set and B those to remove.
void BuildListAnswer(const TListState& State, bool Editing, QString& A, QString& B, QString& C) {
    C = State.Numbered ? QStringLiteral("ol") : QStringLiteral("ul");
    // "A (upper-alpha)" becomes "A", and the default entry becomes an empty text.
    const QString type =
        State.NumberEntry == ListDefaultEntry() ? QString() : State.NumberEntry.left(1);
    const QString styleType = State.StyleEntry == ListDefaultEntry() ? QString() : State.StyleEntry;
    const QString image = State.Image.isEmpty()
                              ? QString()
                              : QStringLiteral("url('") + State.Image + QStringLiteral("')");
    QString style;
    // An edited list starts from the style it had, so declarations the dialog does not show are
    // still in the text it works on. A new list has no such text and gets just the declarations
    // chosen here, for example "list-style-type: circle; list-style-image: url('dot.png')".
    if (Editing) {
        style = State.StyleValue;
        SetStyleProperty(style, QStringLiteral("list-style-type"), styleType);
        SetStyleProperty(style, QStringLiteral("list-style-image"), image);
    } else {
        QStringList declarations;
        if (!styleType.isEmpty())
            declarations << QStringLiteral("list-style-type: ") + styleType;
        if (!image.isEmpty())
            declarations << QStringLiteral("list-style-image: ") + image;
        style = declarations.join(QLatin1String("; "));
    }
    TTagTexts texts(C);
    if (State.Numbered) {
        texts.SetOrRemove(QStringLiteral("type"), type);
        // Counting from 1 is what HTML does without the attribute, so both "1" and an empty field
        // leave start out, while "5" is written.
        texts.SetOrRemove(QStringLiteral("start"), State.Start,
                          State.Start.isEmpty() || State.Start == u"1");
    } else {
        texts.SetOrRemove(QStringLiteral("imagesrc"), QString(), true);
    }
    texts.SetOrRemove(QStringLiteral("style"), style);
    // The start tag is finished only after the last attribute, and the texts are read after that.
    texts.CloseStart();
    A = texts.Set;
    B = Editing ? texts.Remove : QStringLiteral("</") + C + u'>';
}

// Leaves both radio buttons unchecked; FormShow makes the first choice, for new and edited lists
// alike.
TListForm::TListForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TListForm"));
    setWindowTitle(captTagList);
    auto* layout = new QVBoxLayout(this);

    auto* typeBox = new QGroupBox(QStringLiteral("Type"), this);
    auto* typeRow = new QHBoxLayout(typeBox);
    btnNumber = new QRadioButton(QStringLiteral("&Numbered (Ordered)"), typeBox);
    btnNumber->setObjectName(QStringLiteral("btnNumber"));
    btnBullet = new QRadioButton(QStringLiteral("&Bulleted (Unordered)"), typeBox);
    btnBullet->setObjectName(QStringLiteral("btnBullet"));
    typeRow->addWidget(btnNumber);
    typeRow->addWidget(btnBullet);
    typeRow->addStretch(1);
    layout->addWidget(typeBox);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    tsNumbers = new QWidget(Pages);
    tsNumbers->setObjectName(QStringLiteral("tsNumbers"));
    auto* numbers = new QFormLayout(tsNumbers);
    Numberbox = new QComboBox(tsNumbers);
    Numberbox->setObjectName(QStringLiteral("Numberbox"));
    Numberbox->addItems(ListNumberEntries());
    // The start number is limited to the range 0 to 32767.
    Startvaled = new TTagNumberEdit(tsNumbers, 0, 32767);
    Startvaled->setObjectName(QStringLiteral("Startvaled"));
    numbers->addRow(TagCaption(QStringLiteral("&Numbers:"), Numberbox, tsNumbers), Numberbox);
    numbers->addRow(TagCaption(QStringLiteral("&Start at:"), Startvaled, tsNumbers), Startvaled);
    Pages->addTab(tsNumbers, QStringLiteral("Numbers"));

    tsStyle = new QWidget(Pages);
    tsStyle->setObjectName(QStringLiteral("tsStyle"));
    auto* styles = new QFormLayout(tsStyle);
    Stylebox = new QComboBox(tsStyle);
    Stylebox->setObjectName(QStringLiteral("Stylebox"));
    Stylebox->addItems(ListStyleEntries());
    Stylebox->setMaxVisibleItems(12);
    auto* imageRow = new QHBoxLayout;
    edImageS = new QLineEdit(tsStyle);
    edImageS->setObjectName(QStringLiteral("edImageS"));
    btnBrowse2 = new QToolButton(tsStyle);
    btnBrowse2->setObjectName(QStringLiteral("btnBrowse2"));
    btnBrowse2->setText(QStringLiteral("..."));
    btnBrowse2->setToolTip(QStringLiteral("Select File"));
    imageRow->addWidget(edImageS, 1);
    imageRow->addWidget(btnBrowse2);
    styles->addRow(TagCaption(QStringLiteral("&List-style-type:"), Stylebox, tsStyle), Stylebox);
    styles->addRow(TagCaption(QStringLiteral("&Image:"), edImageS, tsStyle), imageRow);
    Pages->addTab(tsStyle, QStringLiteral("Style"));
    layout->addWidget(Pages, 1);

    // Enter does not close this dialog: OK is pressed with the mouse or the keyboard focus.
    AddButtons(layout, false);
    setMinimumWidth(380);

    // One connection covers both buttons: they share a parent and exclude each other, so choosing
    // the bulleted type also toggles this one off.
    connect(btnNumber, &QRadioButton::toggled, this, [this] { ShowNumbersPage(); });
    connect(btnBrowse2, &QToolButton::clicked, this,
            [this] { BrowseFile(edImageS, QStringLiteral("Select File"), TagImageFilter); });
}

void TListForm::ShowNumbersPage() {
    // The tab is hidden, not removed, so its page stays in the tab widget and its fields keep
    // their values if the user switches back.
    Pages->setTabVisible(Pages->indexOf(tsNumbers), btnNumber->isChecked());
}

// A new list shows the defaults of TListState; an edited one has them overwritten by its
// attributes.
void TListForm::FormShow() {
    TListState state;
    if (Editing())
        ReadListAttributes(state, Data.sData);
    // No widget shows this text, so it is stored here for State to hand back.
    FStyleValue = state.StyleValue;
    (state.Numbered ? btnNumber : btnBullet)->setChecked(true);
    SelectTagEntry(Numberbox, state.NumberEntry);
    SelectTagEntry(Stylebox, state.StyleEntry);
    Startvaled->setText(state.Start);
    edImageS->setText(state.Image);
    // Called directly because choosing the bulleted type on a fresh form does not toggle the
    // numbered button, which was unchecked already, and no signal would hide the tab.
    ShowNumbersPage();
    // Comes after the tab is shown or hidden, since hiding the current tab makes the tab widget
    // move to another one by itself.
    Pages->setCurrentWidget(state.Numbered ? tsNumbers : tsStyle);
}

// Reads the Numbers fields even while their tab is hidden; BuildListAnswer does not write them for
// a bulleted list.
TListState TListForm::State() const {
    TListState s;
    s.Numbered = btnNumber->isChecked();
    s.NumberEntry = Numberbox->currentText();
    s.Start = Startvaled->text();
    s.StyleEntry = Stylebox->currentText();
    // Trimmed so that a field holding only blanks counts as no image.
    s.Image = edImageS->text().trimmed();
    s.StyleValue = FStyleValue;
    return s;
}

bool TListForm::BuildAnswer() {
    BuildListAnswer(State(), Editing(), TextBuffA, TextBuffB, TextBuffC);
    return true;
}

// Follows the radio button as it stands now, so the help changes with the type before the dialog
// is closed.
QString TListForm::HelpElement() const {
    return btnBullet->isChecked() ? QStringLiteral("ul") : QStringLiteral("ol");
}

// ---- List Box

void ReadListBoxAttributes(TListBoxState& State, const QString& List) {
    // Here multiple and disabled count by being present, whatever value they carry, as boolean
    // attributes do in HTML. Fields without an attribute keep the value the caller set, which is
    // why FormShow clears Height first.
    for (const TTagAttribute& a : ReadTagAttributes(List)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.Id = a.Value;
        else if (a.Name == u"size")
            State.Height = ExtractNumber(a.Value);
        else if (a.Name == u"tabindex")
            State.TabOrder = ExtractNumber(a.Value);
        else if (a.Name == u"multiple")
            State.Multiple = true;
        else if (a.Name == u"disabled")
            State.Disabled = true;
    }
}

// Inserting puts the entire element into A, options and end tag included, unlike BuildListAnswer,
// which leaves the end tag to B. Editing gives just the attribute changes of the select.
void BuildListBoxAnswer(const TListBoxState& State, bool Editing, QString& A, QString& B,
                        bool Xhtml) {
    TTagTexts texts(QStringLiteral("select"));
    // Set before the first attribute so that it holds for all of them. XHTML does not allow a bare
    // flag such as multiple without a value.
    texts.Xhtml = Xhtml;
    texts.SetOrRemove(QStringLiteral("id"), State.Id);
    if (Editing)
        texts.IfSet(QStringLiteral("name"), State.Name);
    else
        texts.Always(QStringLiteral("name"), State.Name);
    texts.SetOrRemove(QStringLiteral("size"), State.Height);
    texts.SetOrRemove(QStringLiteral("tabindex"), State.TabOrder);
    texts.Flag(QStringLiteral("multiple"), State.Multiple);
    texts.Flag(QStringLiteral("disabled"), State.Disabled);
    texts.CloseStart();
    A = texts.Set;
    B = texts.Remove;
    // The options inside an existing element are not part of the answer, so State.Options is not
    // looked at when editing.
    if (Editing)
        return;
    for (const TListBoxOption& o : State.Options) {
        // The option written the way the page reads it back: the value as attribute text, the
        // choice with its "&" and "<" as entities.
        TTagTexts option(QStringLiteral("option"));
        option.IfSet(QStringLiteral("value"), o.Value);
        // Written with a value, a form valid in HTML and XHTML alike, so this writer needs no
        // Xhtml setting.
        if (o.Selected)
            option.Always(QStringLiteral("selected"), QStringLiteral("selected"));
        // CloseStart is not called for an option, so the ">" is added here by hand. Each option
        // starts on a line of its own.
        A += QStringLiteral("\r\n") + option.Set + u'>' + ElementText(o.Choice) +
             QStringLiteral("</option>");
    }
    A += QStringLiteral("\r\n</select>");
}

// Stores Option at Row, or appends it when Row is outside the list, as with the -1 that the Add
// button passes. Without Multiple at most one row may stay selected: with row 0 selected, storing
// a selected option at row 1 first clears row 0.
void PutListBoxOption(QList<TListBoxOption>& Rows, int Row, const TListBoxOption& Option,
                      bool Multiple) {
    // The clearing has to come before the option is stored, or it would unselect the new option as
    // well.
    if (Option.Selected && !Multiple)
        for (TListBoxOption& r : Rows)
            r.Selected = false;
    if (Row >= 0 && Row < Rows.size())
        Rows[Row] = Option;
    else
        Rows.append(Option);
}

bool CanTurnOffMultiple(const QList<TListBoxOption>& Rows) {
    // No selected row or a single one fits a list without multiple selection; from two on the
    // answer is false.
    return std::count_if(Rows.begin(), Rows.end(),
                         [](const TListBoxOption& r) { return r.Selected; }) < 2;
}

// Edits one option and keeps no result of its own: EditRow fills the three fields before exec and
// reads them back afterwards, so the dialog must outlive its closing.
TListItemForm::TListItemForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("TListItemForm"));
    setWindowTitle(captTagListItem);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edChoice = new QLineEdit(this);
    edChoice->setObjectName(QStringLiteral("edChoice"));
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    cbSelected = new QCheckBox(QStringLiteral("&Selected"), this);
    cbSelected->setObjectName(QStringLiteral("cbSelected"));
    form->addRow(TagCaption(QStringLiteral("&Choice:"), edChoice, this), edChoice);
    form->addRow(TagCaption(QStringLiteral("&Value:"), edValue, this), edValue);
    form->addRow(QString(), cbSelected);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    OKButt = new QPushButton(QStringLiteral("OK"), this);
    OKButt->setObjectName(QStringLiteral("OKButt"));
    Cancelbutt = new QPushButton(QStringLiteral("Cancel"), this);
    Cancelbutt->setObjectName(QStringLiteral("Cancelbutt"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    for (QPushButton* b : {OKButt, Cancelbutt, btnHelp}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // With auto-default off for all three buttons, Enter presses OK whichever field has the focus.
    OKButt->setDefault(true);
    layout->addLayout(row);
    setMinimumWidth(300);
    connect(OKButt, &QPushButton::clicked, this, [this] {
        // The dialog stays open until there is a choice text, so an accepted option never has an
        // empty one. The value may be left blank.
        if (edChoice->text().isEmpty()) {
            QApplication::beep();
            QMessageBox::warning(this, AppTitle, NoChoiceVal);
            edChoice->setFocus();
            return;
        }
        accept();
    });
    connect(Cancelbutt, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { ShowElementHelp(QStringLiteral("option")); });
    edChoice->setFocus();
}

// Builds the form with an empty option list; the buttons and the tree do all their changes through
// Options.
TListBoxForm::TListBoxForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TListBoxForm"));
    setWindowTitle(captTagListBox);
    auto* layout = new QVBoxLayout(this);

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* generalForm = new QFormLayout(general);
    edName = new QLineEdit(general);
    edName->setObjectName(QStringLiteral("edName"));
    edID = new QLineEdit(general);
    edID->setObjectName(QStringLiteral("edID"));
    generalForm->addRow(TagCaption(QStringLiteral("&Name:"), edName, general), edName);
    generalForm->addRow(TagCaption(QStringLiteral("&ID:"), edID, general), edID);
    layout->addWidget(general);

    auto* gridRow = new QHBoxLayout;
    ItemList = new QTreeWidget(this);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    ItemList->setColumnCount(3);
    ItemList->setHeaderLabels(
        {QStringLiteral("Choice"), QStringLiteral("Selected"), QStringLiteral("Value")});
    // These settings make the tree widget look like a flat table, one top-level item for each
    // option.
    ItemList->setRootIsDecorated(false);
    ItemList->setItemsExpandable(false);
    ItemList->setUniformRowHeights(true);
    ItemList->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemList->setColumnWidth(0, 155);
    ItemList->setColumnWidth(1, 59);
    ItemList->setColumnWidth(2, 125);
    // The three columns and 6 pixels to spare, 345 in all, so that no column starts out cut off.
    ItemList->setMinimumSize(155 + 59 + 125 + 6, 150);
    gridRow->addWidget(ItemList, 1);
    auto* buttons = new QVBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add..."), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit = new QPushButton(QStringLiteral("Edit..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    for (QPushButton* b : {btnAdd, btnEdit, btnRemove}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* moves = new QHBoxLayout;
    btnUp = new QToolButton(this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setArrowType(Qt::UpArrow);
    btnUp->setToolTip(QStringLiteral("Move Up"));
    btnDown = new QToolButton(this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setArrowType(Qt::DownArrow);
    btnDown->setToolTip(QStringLiteral("Move Down"));
    moves->addWidget(btnUp);
    moves->addWidget(btnDown);
    moves->addStretch(1);
    buttons->addLayout(moves);
    buttons->addStretch(1);
    gridRow->addLayout(buttons);
    layout->addLayout(gridRow, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsGrid = new QGridLayout(options);
    edTab = new TTagNumberEdit(options, 0, 999);
    edTab->setObjectName(QStringLiteral("edTab"));
    edTab->setMaxLength(3);
    edHeight = new TTagNumberEdit(options, 0, 999);
    edHeight->setObjectName(QStringLiteral("edHeight"));
    edHeight->setMaxLength(3);
    // Three digits and the up-down buttons, readable in any style.
    for (TTagNumberEdit* e : {edTab, edHeight})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 36);
    cbDisabled = new QCheckBox(QStringLiteral("&Disabled"), options);
    cbDisabled->setObjectName(QStringLiteral("cbDisabled"));
    cbMultiple = new QCheckBox(QStringLiteral("&Allow multiple selections"), options);
    cbMultiple->setObjectName(QStringLiteral("cbMultiple"));
    optionsGrid->addWidget(TagCaption(QStringLiteral("&Tab order:"), edTab, options), 0, 0);
    optionsGrid->addWidget(edTab, 0, 1);
    optionsGrid->addWidget(cbDisabled, 0, 2);
    optionsGrid->addWidget(TagCaption(QStringLiteral("&Height:"), edHeight, options), 1, 0);
    optionsGrid->addWidget(edHeight, 1, 1);
    optionsGrid->addWidget(cbMultiple, 1, 2);
    optionsGrid->setColumnStretch(2, 1);
    layout->addWidget(options);

    AddButtons(layout);

    // The row -1 stands for a new option.
    connect(btnAdd, &QPushButton::clicked, this, [this] { EditRow(-1); });
    connect(btnEdit, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = ItemList->currentItem())
            EditRow(ItemList->indexOfTopLevelItem(item));
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        const QList<QTreeWidgetItem*> selected = ItemList->selectedItems();
        if (selected.isEmpty())
            return;
        // The row is looked up before anything changes, because ShowOptions deletes the tree's
        // items and with them the selected one.
        const int row = ItemList->indexOfTopLevelItem(selected.first());
        Options.removeAt(row);
        // The selection stays at the same position or moves to the new last row: removing row 2 of
        // three gives min(2, 1) = 1. Removing the only row gives -1, which selects nothing.
        ShowOptions(std::min(row, int(Options.size()) - 1));
    });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveRow(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveRow(1); });
    connect(ItemList, &QTreeWidget::currentItemChanged, this, [this] { SetButtons(); });
    connect(cbMultiple, &QCheckBox::toggled, this, [this](bool On) { MultipleToggled(On); });
}

// The row buttons need a current item and a new list box. Add starts out enabled and is switched
// off for an edited one, with no way back, as the mode does not change while the form is open.
void TListBoxForm::SetButtons() {
    const bool row = !Editing() && ItemList->currentItem();
    if (Editing())
        btnAdd->setEnabled(false);
    // The element type is spelled out because the list mixes push buttons and tool buttons, from
    // which none can be deduced.
    for (QWidget* b : std::initializer_list<QWidget*>{btnEdit, btnRemove, btnUp, btnDown})
        b->setEnabled(row);
}

// Rebuilds the tree from Options and makes row Current the current one; an index outside the list,
// such as -1, selects nothing. Item pointers taken before the call are no longer valid after it.
void TListBoxForm::ShowOptions(int Current) {
    ItemList->clear();
    for (const TListBoxOption& o : std::as_const(Options)) {
        auto* item = new QTreeWidgetItem(ItemList);
        item->setText(0, o.Choice);
        item->setText(1, o.Selected ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (!o.Value.isEmpty())
            item->setText(2, o.Value);
    }
    if (Current >= 0 && Current < ItemList->topLevelItemCount()) {
        QTreeWidgetItem* item = ItemList->topLevelItem(Current);
        ItemList->setCurrentItem(item);
        item->setSelected(true);
    }
    // Called even when no row was made current, so that the row buttons go off for an empty list.
    SetButtons();
}

void TListBoxForm::EditRow(int Row) {
    // The dialog is a child of this form and could be destroyed with it while exec runs its own
    // event loop; the guarded pointer then turns null.
    QPointer<TListItemForm> item = new TListItemForm(this);
    if (Row >= 0) {
        item->edChoice->setText(Options.at(Row).Choice);
        item->edValue->setText(Options.at(Row).Value);
        item->cbSelected->setChecked(Options.at(Row).Selected);
    }
    // The order matters: the pointer is tested after exec has returned, not before it.
    const bool ok = item->exec() == QDialog::Accepted && item;
    if (ok) {
        TListBoxOption option;
        option.Choice = item->edChoice->text();
        option.Value = item->edValue->text();
        option.Selected = item->cbSelected->isChecked();
        PutListBoxOption(Options, Row, option, cbMultiple->isChecked());
        // An edited option keeps its row, and a new one was appended, so it is the last.
        ShowOptions(Row >= 0 ? Row : int(Options.size()) - 1);
    }
    delete item.data();
}

void TListBoxForm::MoveRow(int By) {
    QTreeWidgetItem* item = ItemList->currentItem();
    if (!item)
        return;
    const int row = ItemList->indexOfTopLevelItem(item);
    const int to = row + By;
    // Moving row 0 up gives -1, and moving the last row down gives the list's size; both leave the
    // order alone and just select the row again.
    if (to < 0 || to >= Options.size()) {
        ShowOptions(row);
        return;
    }
    Options.swapItemsAt(row, to);
    ShowOptions(to);
    // Gives the focus back to the list, so the keyboard goes on working from the moved row.
    ItemList->setFocus();
}

// Turning the option on is always accepted. Turning it off is refused while two or more rows are
// selected, because a select without multiple can hold only one.
void TListBoxForm::MultipleToggled(bool On) {
    if (On || CanTurnOffMultiple(Options))
        return;
    QApplication::beep();
    QMessageBox::warning(this, AppTitle, NoMultiple);
    // The list keeps its choices, so it keeps allowing them.
    const QSignalBlocker block(cbMultiple);
    cbMultiple->setChecked(true);
    cbMultiple->setFocus();
}

void TListBoxForm::FormShow() {
    TListBoxState state;
    if (Editing()) {
        // A new list box shows one line; a select written without a size keeps having none.
        state.Height.clear();
        ReadListBoxAttributes(state, Data.sData);
    }
    edName->setText(state.Name);
    edID->setText(state.Id);
    edTab->setText(state.TabOrder);
    edHeight->setText(state.Height);
    {
        // Loading the tag is not a choice by the user, so the check in MultipleToggled is kept out
        // of it.
        const QSignalBlocker block(cbMultiple);
        cbMultiple->setChecked(state.Multiple);
    }
    cbDisabled->setChecked(state.Disabled);
    if (Editing()) {
        // The options of an existing list box are not edited here.
        ItemList->setEnabled(false);
        QPalette silver = ItemList->palette();
        silver.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        ItemList->setPalette(silver);
    }
    // Needed here because no row has become current yet and no signal has set the buttons; for an
    // edited list box it also switches Add off.
    SetButtons();
}

// Options is empty for an edited list box, as FormShow does not fill it; BuildListBoxAnswer
// returns before using it in that case. Whether the document is XHTML comes from Data, not from a
// field.
bool TListBoxForm::BuildAnswer() {
    TListBoxState s;
    s.Name = edName->text();
    s.Id = edID->text();
    s.TabOrder = edTab->text();
    s.Height = edHeight->text();
    s.Disabled = cbDisabled->isChecked();
    s.Multiple = cbMultiple->isChecked();
    s.Options = Options;
    BuildListBoxAnswer(s, Editing(), TextBuffA, TextBuffB, Data.DocIsXHTML);
    return true;
}

QString TListBoxForm::HelpElement() const {
    return QStringLiteral("select");
}

// ---- the entries

int ShowListDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TListForm>(Data, Result, tdrInsert, tdrEditTag);
}

int ShowListBoxDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TListBoxForm>(Data, Result, tdrInsert, tdrEditTag);
}
