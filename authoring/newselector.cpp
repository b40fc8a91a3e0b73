/*
 * Builds CSS selectors from parts and hands them back as one text. The constructor creates the
 * controls and wires them; FormShow then fills the element lists and resets the wizard, so it has
 * to run before the dialog is shown. Changes in the wizard end in RebuildSelector, which writes
 * the assembled text to edSelector. AddSelector copies that text to the list, and Accept turns the
 * list rows into FCode. ShowNewSelector runs this sequence and passes the result to its caller.
 */
#include "authoring/newselector.h"

#include "commands/userprompts.h"
#include "documents/blockwords.h"
#include "foundation/registryapi.h"
#include "language/authoringdefs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caption of the group whose element receives the style. Both groups start with it and the second
// keeps it, so CombinatorChanged can read it back from there.
const QString ApplyStyleTo = QStringLiteral("Apply style to");

// The colons are part of each entry because RebuildSelector appends the text as it stands. Entries
// with empty parentheses, such as ":nth-child()", need an argument typed into the editable combo.
const char* const PseudoClasses[] = {":active",
                                     ":checked",
                                     ":disabled",
                                     ":empty",
                                     ":enabled",
                                     ":first-child",
                                     ":first-of-type",
                                     ":focus",
                                     ":hover",
                                     ":lang()",
                                     ":last-child",
                                     ":last-of-type",
                                     ":link",
                                     ":not()",
                                     ":nth-child()",
                                     ":nth-last-child()",
                                     ":nth-last-of-type()",
                                     ":nth-of-type()",
                                     ":only-child",
                                     ":only-of-type",
                                     ":root",
                                     ":target",
                                     ":visited",
                                     "::after",
                                     "::before",
                                     "::first-letter",
                                     "::first-line"};

// What each combinator puts between the two groups, by its index in the list.
const char* const CombinatorTexts[] = {"", " ", " > ", " + ", " ~ "};

// The element names the wizard offers: "*" and the tags of the document type's markup
// definitions.
QStringList SelectorElements() {
    QStringList names{QStringLiteral("*")};
    QStringList lines;
    CachedDataFile(MarkupDefinitionsFile(GetDocumentDoctype()))
        ->ReadSectionValues(QStringLiteral("%tags"), lines);
    // Blank lines are skipped, so the combos get no empty entry.
    for (const QString& line : std::as_const(lines))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

// The user may type a text that is not in the list, such as ":nth-child(2n+1)". NoInsert keeps
// Enter from adding such a text to the entries.
QComboBox* EditableList(QWidget* Parent, const QString& Name) {
    auto* box = new QComboBox(Parent);
    box->setObjectName(Name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(150);
    return box;
}

// The button has an icon and no caption, so Hint is what tells the user its purpose.
QToolButton* ImageButton(QWidget* Parent, const QString& Name, QStyle::StandardPixmap Image,
                         const QString& Hint) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setIcon(Parent->style()->standardIcon(Image));
    button->setToolTip(Hint);
    button->setAutoRaise(false);
    return button;
}

} // namespace

// Creates the controls, lays them out and connects the signals last, so that the initial checks
// and index changes made here do not run the handlers on a half-built dialog.
TfmCssNewSelector::TfmCssNewSelector(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmCssNewSelector"));
    setWindowTitle(QStringLiteral("New Selector"));

    // ---- the wizard
    lbSelectorBuilder = new QLabel(QStringLiteral("Selector Wizard"), this);
    lbSelectorBuilder->setObjectName(QStringLiteral("lbSelectorBuilder"));
    QFont heading = lbSelectorBuilder->font();
    heading.setBold(true);
    lbSelectorBuilder->setFont(heading);
    lbWizard = new QLabel(QStringLiteral("Use the wizard below to generate a new selector."), this);
    lbWizard->setObjectName(QStringLiteral("lbWizard"));

    cbxCombinator = new QComboBox(this);
    cbxCombinator->setObjectName(QStringLiteral("cbxCombinator"));
    // The order is shared with CombinatorTexts and with the captions in CombinatorChanged, which
    // are both looked up by this index: entry 2, "> Child", gives " > " and "Parent". A new entry
    // needs its place in all three.
    cbxCombinator->addItems({QStringLiteral("None"), QStringLiteral("Descendant"),
                             QStringLiteral("> Child"), QStringLiteral("+ Direct sibling"),
                             QStringLiteral("~ Sibling")});
    auto* combinatorLabel = new QLabel(QStringLiteral("Combinator:"), this);
    combinatorLabel->setBuddy(cbxCombinator);

    QStringList pseudo;
    for (const char* p : PseudoClasses)
        pseudo << QLatin1String(p);
    // One group of the wizard: an element, a class or an id, a pseudo class.
    const auto makeGroup = [&](const QString& Suffix, QGroupBox*& Group, QComboBox*& Element,
                               QRadioButton*& ClassChoice, QRadioButton*& IdChoice,
                               QLineEdit*& ClassText, QComboBox*& Pseudo) {
        // Group and the other reference parameters are the dialog's members, so each call fills
        // one set of them. Suffix is empty for the first group and "2" for the second.
        Group = new QGroupBox(ApplyStyleTo, this);
        Group->setObjectName(Suffix.isEmpty() ? QStringLiteral("gbFirst")
                                              : QStringLiteral("gbSecond"));
        Element = EditableList(Group, QStringLiteral("lbHTML") + Suffix);
        ClassChoice = new QRadioButton(QStringLiteral("&Class:"), Group);
        ClassChoice->setObjectName(Suffix.isEmpty() ? QStringLiteral("rbClass")
                                                    : QStringLiteral("tbClass2"));
        // One of the two kinds is checked from the start; ClassKindChanged takes "not ID" to mean
        // a class.
        ClassChoice->setChecked(true);
        IdChoice = new QRadioButton(QStringLiteral("&ID:"), Group);
        IdChoice->setObjectName(QStringLiteral("rbID") + Suffix);
        // Radio buttons that share no parent would otherwise take each other's check.
        auto* kind = new QButtonGroup(Group);
        kind->addButton(ClassChoice);
        kind->addButton(IdChoice);
        ClassText = new QLineEdit(Group);
        ClassText->setObjectName(QStringLiteral("cbxClass") + Suffix);
        Pseudo = EditableList(Group, QStringLiteral("lbPseudoElement") + Suffix);
        Pseudo->addItems(pseudo);
        // Adding items to an empty combo selects the first one, which would put ":active" into the
        // selector before the user chose anything.
        Pseudo->setCurrentIndex(-1);
        auto* elementLabel = new QLabel(QStringLiteral("&HTML element:"), Group);
        elementLabel->setBuddy(Element);
        auto* pseudoLabel = new QLabel(QStringLiteral("&Pseudo class:"), Group);
        pseudoLabel->setBuddy(Pseudo);
        auto* choices = new QHBoxLayout;
        choices->addWidget(ClassChoice);
        choices->addWidget(IdChoice);
        choices->addStretch();
        auto* grid = new QGridLayout(Group);
        grid->addWidget(elementLabel, 0, 0);
        grid->addWidget(Element, 0, 1);
        grid->addLayout(choices, 1, 0, 1, 2);
        grid->addWidget(ClassText, 2, 1);
        grid->addWidget(pseudoLabel, 3, 0);
        grid->addWidget(Pseudo, 3, 1);
        grid->setColumnStretch(1, 1);
        // The caption alone turns bold: the controls keep the dialog's font.
        QFont normal = font();
        // Setting the weight explicitly on each child stops it from inheriting the bold font that
        // CombinatorChanged later gives the group. The loop has to come after the group's controls
        // are created, as it reaches just those that exist by then.
        normal.setBold(false);
        for (QWidget* w : Group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->setFont(normal);
    };
    makeGroup(QString(), gbFirst, lbHTML, rbClass, rbID, cbxClass, lbPseudoElement);
    makeGroup(QStringLiteral("2"), gbSecond, lbHTML2, tbClass2, rbID2, cbxClass2, lbPseudoElement2);
    // Matches the combinator "None" at index 0; CombinatorChanged shows the group once another
    // entry is chosen.
    gbSecond->setVisible(false);

    edSelector = new QLineEdit(this);
    edSelector->setObjectName(QStringLiteral("edSelector"));
    edSelector->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* selectorLabel = new QLabel(QStringLiteral("Selector:"), this);
    selectorLabel->setBuddy(edSelector);
    btnAdd = new QPushButton(QStringLiteral("Add >>"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    // Push buttons in a dialog are auto-default unless told otherwise and would take over Enter
    // when focused. Turning this off here and on Cancel and Help leaves Enter to OK.
    btnAdd->setAutoDefault(false);

    // ---- the list
    lbSelectors = new QListWidget(this);
    lbSelectors->setObjectName(QStringLiteral("lbSelectors"));
    lbSelectors->setFont(edSelector->font());
    // Routes the list's key presses through eventFilter, where Delete removes the current row.
    lbSelectors->installEventFilter(this);
    auto* listLabel = new QLabel(QStringLiteral("Se&lectors:"), this);
    listLabel->setBuddy(lbSelectors);
    BitBtn1 = ImageButton(this, QStringLiteral("BitBtn1"), QStyle::SP_DialogDiscardButton,
                          QStringLiteral("Remove"));
    btnUp =
        ImageButton(this, QStringLiteral("btnUp"), QStyle::SP_ArrowUp, QStringLiteral("Move up"));
    btnDown = ImageButton(this, QStringLiteral("btnDown"), QStyle::SP_ArrowDown,
                          QStringLiteral("Move down"));
    rbSingle = new QRadioButton(QStringLiteral("Insert as si&ngle selector"), this);
    rbSingle->setObjectName(QStringLiteral("rbSingle"));
    rbSingle->setChecked(true);
    rbSeparate = new QRadioButton(QStringLiteral("Insert as sep&arate selectors"), this);
    rbSeparate->setObjectName(QStringLiteral("rbSeparate"));
    auto* insertion = new QButtonGroup(this);
    insertion->addButton(rbSingle);
    insertion->addButton(rbSeparate);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setAutoDefault(false);

    // ---- layout: the wizard on the left, the list on the right, the buttons below
    auto* combinatorRow = new QHBoxLayout;
    combinatorRow->addWidget(combinatorLabel);
    combinatorRow->addWidget(cbxCombinator);
    combinatorRow->addStretch();
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbFirst);
    groups->addWidget(gbSecond);
    auto* selectorRow = new QHBoxLayout;
    selectorRow->addWidget(selectorLabel);
    selectorRow->addWidget(edSelector, 1);
    selectorRow->addWidget(btnAdd);
    auto* wizard = new QVBoxLayout;
    wizard->addWidget(lbSelectorBuilder);
    wizard->addWidget(lbWizard);
    wizard->addLayout(combinatorRow);
    wizard->addLayout(groups);
    wizard->addStretch();
    wizard->addLayout(selectorRow);

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(BitBtn1);
    listButtons->addWidget(btnUp);
    listButtons->addWidget(btnDown);
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(lbSelectors, 1);
    listRow->addLayout(listButtons);
    auto* list = new QVBoxLayout;
    list->addWidget(listLabel);
    list->addLayout(listRow, 1);
    list->addWidget(rbSingle);
    list->addWidget(rbSeparate);

    auto* body = new QHBoxLayout;
    body->addLayout(wizard, 3);
    body->addLayout(list, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(buttons);

    // ---- behaviour
    connect(cbxCombinator, &QComboBox::currentIndexChanged, this, [this] { CombinatorChanged(); });
    // currentTextChanged covers both picking an entry and typing, so the selector follows each
    // keystroke.
    for (QComboBox* box : {lbHTML, lbHTML2, lbPseudoElement, lbPseudoElement2})
        connect(box, &QComboBox::currentTextChanged, this, [this] { RebuildSelector(); });
    // Connecting the class button alone is enough: the two buttons exclude each other, so choosing
    // ID unchecks Class and toggles it as well. Connecting both would handle one switch twice.
    connect(rbClass, &QRadioButton::toggled, this, [this] { ClassKindChanged(false); });
    // textEdited reports typing but not setText, so the correction ClassKindChanged makes to the
    // same field does not call it again.
    connect(cbxClass, &QLineEdit::textEdited, this, [this] { ClassKindChanged(false); });
    connect(tbClass2, &QRadioButton::toggled, this, [this] { ClassKindChanged(true); });
    connect(cbxClass2, &QLineEdit::textEdited, this, [this] { ClassKindChanged(true); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddSelector(); });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { RemoveSelector(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveSelector(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveSelector(1); });
    // Goes to the dialog's own Accept, not QDialog::accept: FCode and FSingle have to be filled
    // before the dialog closes.
    connect(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuCss)); });
}

void TfmCssNewSelector::FormShow() {
    gbFirst->setTitle(gbSecond->title());
    {
        TRegistryAPI store;
        // Without a stored value the constructor's choice stays, which is one rule for all
        // selectors.
        if (store.OpenKey(SettingsRootPath, false) &&
            store.ValueExists(QLatin1String(NewSelectorSingleValue))) {
            const bool single = store.ReadBool(QLatin1String(NewSelectorSingleValue));
            rbSingle->setChecked(single);
            rbSeparate->setChecked(!single);
        }
    }
    const QStringList elements = SelectorElements();
    for (QComboBox* box : {lbHTML, lbHTML2}) {
        // Clearing and filling would otherwise signal text changes and rebuild the selector from
        // half-filled combos. The single rebuild comes from CombinatorChanged below.
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(elements);
        // Undoes the automatic selection of the first item, so "*" is not preset.
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    // Setting the index a combo already has emits no signal, so in that case the handler is called
    // directly. Either way the captions, the fonts and the selector are brought up to date once.
    if (cbxCombinator->currentIndex() != 0)
        cbxCombinator->setCurrentIndex(0);
    else
        CombinatorChanged();
}

// Subtracting the dialog's own centre gives its top left corner: in a 1920 by 1040 area at 0,0 an
// 800 by 500 dialog goes to 959 - 399 = 560 and 519 - 249 = 270.
void TfmCssNewSelector::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Centred on the screen, not over its owner.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// The filter sits on the list alone, so Delete in the text fields still deletes characters.
// Returning true ends the handling of the key; other events go on to the base class.
bool TfmCssNewSelector::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbSelectors && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        RemoveSelector();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Marks in bold the group that gets the style. In a combined selector that is the second one,
// since CSS applies a rule to the last part: with "> Child" the first group reads "Parent" in
// normal weight and the second "Apply style to" in bold. Hiding the second group keeps its texts,
// and they count again when a combinator is chosen.
void TfmCssNewSelector::CombinatorChanged() {
    const int index = cbxCombinator->currentIndex();
    // Both "None" (0) and no current entry (-1) count as not combined.
    const bool combined = index > 0;
    gbSecond->setVisible(combined);
    QFont bold = font();
    bold.setBold(true);
    QFont normal = font();
    normal.setBold(false);
    gbFirst->setFont(combined ? normal : bold);
    gbSecond->setFont(combined ? bold : normal);
    // The null at index 0 is a placeholder that keeps the positions aligned; the index check below
    // never lets it be read.
    static const char* const firstCaptions[] = {nullptr, "Ancestor", "Parent", "Sibling",
                                                "Sibling"};
    gbFirst->setTitle(index > 0 && index < int(std::size(firstCaptions))
                          ? QLatin1String(firstCaptions[index])
                          : gbSecond->title());
    RebuildSelector();
}

// Runs on each edit of a class field and when its kind is switched, and makes the text start with
// the mark of the chosen kind. With Class chosen "note" becomes ".note"; switching to ID then
// gives "#note".
void TfmCssNewSelector::ClassKindChanged(bool Second) {
    QLineEdit* edit = Second ? cbxClass2 : cbxClass;
    const bool id = Second ? rbID2->isChecked() : rbID->isChecked();
    QString text = edit->text();
    const QChar mark = id ? u'#' : u'.';
    const QChar other = id ? u'.' : u'#';
    // An empty field stays empty, as a lone "." or "#" would spoil the selector.
    if (!text.isEmpty() && !text.startsWith(mark)) {
        // The mark of the other kind is replaced, not preceded by a second one, which would give
        // "#.note".
        if (text.startsWith(other))
            text[0] = mark;
        else
            text.prepend(mark);
        edit->setText(text);
    }
    edit->setFocus();
    edit->setCursorPosition(int(edit->text().size()));
    // The class fields have no connection of their own to RebuildSelector, so their changes reach
    // the selector through this call.
    RebuildSelector();
}

// Joins the parts without separators, so their order matters: "div", ".note" and ":hover" give
// "div.note:hover", and "> Child" with "p" extends it to "div.note:hover > p". The result replaces
// whatever was typed into edSelector by hand, so manual changes last until the next change in the
// wizard.
void TfmCssNewSelector::RebuildSelector() {
    const auto group = [](QComboBox* Element, QLineEdit* Class, QComboBox* Pseudo) {
        // A stray space around a part would act as a descendant combinator in CSS, hence the
        // trimming.
        return Element->currentText().trimmed() + Class->text().trimmed() +
               Pseudo->currentText().trimmed();
    };
    QString selector = group(lbHTML, cbxClass, lbPseudoElement);
    const int index = cbxCombinator->currentIndex();
    if (index > 0 && index < int(std::size(CombinatorTexts)))
        selector +=
            QLatin1String(CombinatorTexts[index]) + group(lbHTML2, cbxClass2, lbPseudoElement2);
    edSelector->setText(selector);
    edSelector->setCursorPosition(int(selector.size()));
}

// Takes the text from edSelector and not from the wizard, so manual changes are included. Blank
// text adds no row; duplicates are accepted.
void TfmCssNewSelector::AddSelector() {
    const QString text = edSelector->text().trimmed();
    if (!text.isEmpty()) {
        lbSelectors->addItem(text);
        // The new row becomes current, so the remove and move buttons act on it next.
        lbSelectors->setCurrentRow(lbSelectors->count() - 1);
    }
    edSelector->setFocus();
}

void TfmCssNewSelector::RemoveSelector() {
    const int row = lbSelectors->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lbSelectors->takeItem(row);
    // Selects the row that moved up into the gap, or the new last one: after removing row 2 of
    // three, min(2, 1) selects row 1. Pressing Delete repeatedly thus keeps working.
    if (lbSelectors->count() > 0)
        lbSelectors->setCurrentRow(std::min(row, lbSelectors->count() - 1));
}

// Step is -1 for up and 1 for down. With no current row, or at the end of the list in that
// direction, nothing happens.
void TfmCssNewSelector::MoveSelector(int Step) {
    const int row = lbSelectors->currentRow();
    const int to = row + Step;
    if (row < 0 || to < 0 || to >= lbSelectors->count())
        return;
    QListWidgetItem* item = lbSelectors->takeItem(row);
    // The target is right in both directions although the item was taken out first: moving a down
    // in a, b, c leaves b, c, and inserting at 1 gives b, a, c. The list owns the item again from
    // here.
    lbSelectors->insertItem(to, item);
    lbSelectors->setCurrentRow(to);
}

// Stores the choice on OK alone, so cancelling leaves the remembered one as it was. If the
// settings key cannot be opened, the result is still built.
void TfmCssNewSelector::Accept() {
    FSingle = rbSingle->isChecked();
    {
        TRegistryAPI store;
        if (store.OpenKey(SettingsRootPath, true))
            store.WriteBool(QLatin1String(NewSelectorSingleValue), FSingle);
    }
    QStringList items;
    // Just the list rows count; text still waiting in edSelector is not included.
    for (int i = 0; i < lbSelectors->count(); ++i)
        items << lbSelectors->item(i)->text();
    // The rows "h1" and "p.note" become "h1, p.note" for one rule and "h1;p.note;" for separate
    // ones.
    if (FSingle) {
        FCode = items.join(QStringLiteral(", "));
    } else {
        // FCode still holds the text ShowNewSelector put there, and the loop below appends.
        FCode.clear();
        for (const QString& item : std::as_const(items))
            FCode += item + u';';
    }
    accept();
}

bool ShowNewSelector(QString& Text, bool& Single) {
    TfmCssNewSelector dialog(TLarkwell::MainForm());
    dialog.FCode = Text;
    dialog.FormShow();
    // An empty list makes no rule: a rule without a selector would break the sheet.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.FCode.trimmed().isEmpty())
        return false;
    // The caller's variables are written after both checks have passed, which keeps them untouched
    // on cancel or with an empty list.
    Text = dialog.FCode;
    Single = dialog.FSingle;
    return true;
}
