/*
 * Runs two modal forms, one for the paragraph properties of a CSS rule and one that composes a
 * media query. The paragraph form takes name=value lines in Load, which fills the boxes and then
 * stores what Result makes of them; Changes compares a later Result with that snapshot, so Load
 * has to run first. Lengths the number and unit boxes cannot show are set aside by name and handed
 * back by Result. The media query form starts afresh and joins its ticked types and filled
 * conditions into one text. The two TAuthoringTools functions at the end open the forms and write
 * to the caller's argument after OK.
 */
#include "authoring/paragraphdialog.h"

#include "authoring/authoringtools.h"
#include "authoring/cssvaluetext.h"
#include "authoring/numberedit.h"
#include "platform/userinterface.h"
#include "shell/larkwell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The value of Name in name=value lines, names in any letter case; the last one counts.
QString DeclarationValue(const QStringList& Lines, const QString& Name) {
    // Stays empty when no line has the name, so a missing declaration and one with an empty value
    // look the same to the caller.
    QString value;
    for (const QString& line : Lines) {
        // The split is at the first equals sign, so "a=b=c" has the value "b=c". A line that
        // starts with the sign has no name and is passed over, as is one without the sign.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            value = line.mid(eq + 1).trimmed();
    }
    return value;
}

// A length the number and unit boxes show as it is: a number followed by nothing, "%" or
// letters.
bool IsShowableLength(const TCssNumberText& N) {
    // No number at the front, as in "auto", means there is nothing to put in the number box.
    if (N.Number.isEmpty())
        return false;
    if (N.Unit == QLatin1String("%"))
        return true;
    // An empty unit passes the loop untouched, so a bare "0" is showable. A space, bracket or
    // operator after the number is not a letter and turns the value down.
    for (QChar c : N.Unit)
        if (!c.isLetter())
            return false;
    return true;
}

// Adding items to an empty combo box selects the first one. The index and the text are cleared
// again so that the box starts blank; otherwise "left" or "1" would be read back by Result as if
// it had been chosen.
QComboBox* EditableList(QWidget* Parent, const QStringList& Items) {
    auto* box = new QComboBox(Parent);
    box->setEditable(true);
    box->addItems(Items);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

struct TMediaTypeInfo {
    const char* Name;
    const char* Info;
};

// The position in this table is the row in lbTypes: the constructor adds the names in this order
// and ShowInfo uses the row as the index. Sorting the list widget or adding rows elsewhere would
// pair names with the wrong descriptions.
const TMediaTypeInfo MediaTypes[] = {
    {"all", "Suitable for all devices."},
    {"braille", "Intended for braille tactile feedback devices."},
    {"embossed", "Intended for paged braille printers."},
    {"handheld", "Intended for handheld devices (typically small screen, monochrome, limited "
                 "bandwidth)."},
    {"print", "Intended for paged, opaque material and for documents viewed on screen in print "
              "preview mode."},
    {"projection", "Intended for projected presentations, for example projectors or print to "
                   "transparencies."},
    {"screen", "Intended primarily for color computer screens."},
    {"speech", "Intended for speech synthesizers."},
    {"tty", "Intended for media using a fixed-pitch character grid, such as teletypes, "
            "terminals, or portable devices with limited display capabilities. Authors should "
            "not use pixel units with the \"tty\" media type."},
    {"tv", "Intended for television-type devices (low resolution, color, limited-scrollability "
           "screens, sound available)."},
};

// A width in pixels: digits and one decimal point ("767.98").
QLineEdit* DigitsBox(QWidget* Parent) {
    // The pattern also matches an empty text, which is how a condition is left out of the query.
    auto* box = new QLineEdit(Parent);
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,6}(\\.\\d{0,4})?$")), box));
    return box;
}

// Putting Box into the layout makes the new row its parent, whatever parent it was created with,
// so the row can be moved and destroyed as one piece.
QWidget* WithPx(QWidget* Parent, QWidget* Box) {
    auto* row = new QWidget(Parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Box, 1);
    layout->addWidget(new QLabel(QStringLiteral("px"), row));
    return row;
}

} // namespace

// One index serves this table, edLength, cbxUnit and the captions in the constructor. The first
// four entries go to the Margins group and the last two to Spacing, so a change of order has to be
// made in all of them.
const char* const TfmCssParagraph::LengthNames[6] = {
    "margin-left", "margin-right", "margin-top", "margin-bottom", "word-spacing", "text-indent"};

TfmCssParagraph::TfmCssParagraph(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Paragraph"));
    setObjectName(QStringLiteral("fmCssParagraph"));
    cbxTextAlign = EditableList(this, {QStringLiteral("left"), QStringLiteral("right"),
                                       QStringLiteral("center"), QStringLiteral("justify")});
    cbxTextAlign->setObjectName(QStringLiteral("cbxTextAlign"));
    cbxLineHeight = EditableList(this, {QStringLiteral("1"), QStringLiteral("1.2"),
                                        QStringLiteral("1.5"), QStringLiteral("2")});
    cbxLineHeight->setObjectName(QStringLiteral("cbxLineHeight"));
    const char* const captions[6] = {"Margin &left:",   "Margin &right:", "Margin &top:",
                                     "Margin &bottom:", "&Word spacing:", "Text &indent:"};
    QWidget* rows[6] = {};
    for (int i = 0; i < 6; ++i) {
        edLength[i] = new TCssNumberEdit(this, true);
        edLength[i]->setObjectName(QString::fromLatin1(LengthNames[i]));
        edLength[i]->Minimum = -9999;
        cbxUnit[i] = new QComboBox(this);
        cbxUnit[i]->setEditable(true);
        cbxUnit[i]->addItems({QStringLiteral("px"), QStringLiteral("em")});
        cbxUnit[i]->setObjectName(QString::fromLatin1(LengthNames[i]) + QLatin1String("-unit"));
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            b->setAutoRaise(true);
            b->setFixedSize(16, 12);
            // Clicking an arrow leaves the keyboard focus where it was, so typing can go on in the
            // number box.
            b->setFocusPolicy(Qt::NoFocus);
        }
        // The pointer is copied for the lambdas, which run long after the loop variable is gone.
        // The edit is also the context object, so the connections end with it.
        TCssNumberEdit* edit = edLength[i];
        connect(up, &QToolButton::clicked, edit, [edit] { edit->Step(1); });
        connect(down, &QToolButton::clicked, edit, [edit] { edit->Step(-1); });
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        arrows->addWidget(up);
        arrows->addWidget(down);
        rows[i] = new QWidget(this);
        auto* row = new QHBoxLayout(rows[i]);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(edLength[i], 1);
        row->addLayout(arrows);
        row->addWidget(cbxUnit[i]);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Text &align:"), cbxTextAlign);
    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* marginForm = new QFormLayout(margins);
    for (int i = 0; i < 4; ++i)
        marginForm->addRow(QString::fromLatin1(captions[i]), rows[i]);
    auto* spacing = new QGroupBox(QStringLiteral("Spacing"), this);
    auto* spacingForm = new QFormLayout(spacing);
    spacingForm->addRow(QStringLiteral("&Line spacing:"), cbxLineHeight);
    for (int i = 4; i < 6; ++i)
        spacingForm->addRow(QString::fromLatin1(captions[i]), rows[i]);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(margins);
    main->addWidget(spacing);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the boxes anew: what an earlier call kept or displayed is cleared first, so nothing of one
// rule can turn up in the next.
void TfmCssParagraph::Load(const QStringList& Declarations) {
    FKept.clear();
    FDeclarations = Declarations;
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(LengthNames[i]);
        const QString value = DeclarationValue(Declarations, name);
        const TCssNumberText n = ReadCssNumber(value);
        edLength[i]->clear();
        edLength[i]->setPlaceholderText(QString());
        // Back to "px", the unit a number typed into an empty box gets. A showable value then puts
        // in its own unit: "1.5em" gives "1.5" and "em", and a bare "0" gives an empty unit, so
        // that it is read back as "0".
        cbxUnit[i]->setCurrentIndex(0);
        if (IsShowableLength(n)) {
            edLength[i]->setText(n.Number);
            cbxUnit[i]->setEditText(n.Unit);
        } else if (!value.isEmpty()) {
            // Kept as written; the box says what stays.
            FKept.insert(name, value);
            edLength[i]->setPlaceholderText(value);
        }
    }
    cbxTextAlign->setEditText(DeclarationValue(Declarations, QStringLiteral("text-align")));
    cbxLineHeight->setEditText(DeclarationValue(Declarations, QStringLiteral("line-height")));
    cbxTextAlign->setFocus();
    // Must come last, when all boxes are filled. Taking the baseline from Result and not from the
    // loaded lines means that a difference made just by passing through the boxes, such as trimmed
    // spaces, does not count as a change.
    FBaseline = Result();
}

QStringList TfmCssParagraph::Changes() const {
    return ChangedDeclarations(FBaseline, Result(), FDeclarations);
}

// Gives eight lines in a fixed order: text-align, the six lengths as in LengthNames, then
// line-height. Properties without a value are listed too, as "name=" with nothing after it.
QStringList TfmCssParagraph::Result() const {
    QStringList lines;
    lines << QStringLiteral("text-align=") + cbxTextAlign->currentText().trimmed();
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(LengthNames[i]);
        const QString number = edLength[i]->text().trimmed();
        QString value;
        // With "2" and "em" the line is "margin-left=2em". A text in which CssNumberPart finds no
        // number goes out without the unit. An empty box falls back to the kept value, so "auto"
        // survives; for a name that was not kept the lookup gives an empty text.
        if (!number.isEmpty())
            value = CssNumberPart(number).isEmpty() ? number
                                                    : number + cbxUnit[i]->currentText().trimmed();
        else
            value = FKept.value(name);
        lines << name + u'=' + value;
    }
    lines << QStringLiteral("line-height=") + cbxLineHeight->currentText().trimmed();
    return lines;
}

TfmCssMediaType::TfmCssMediaType(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Media Query"));
    setObjectName(QStringLiteral("fmCssMediaType"));
    lbTypes = new QListWidget(this);
    lbTypes->setObjectName(QStringLiteral("lbTypes"));
    for (const TMediaTypeInfo& type : MediaTypes) {
        auto* item = new QListWidgetItem(QString::fromLatin1(type.Name), lbTypes);
        // The check state is what Result reads; the selected row just decides which description is
        // shown.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lbTitle = new QLabel(this);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbInfo = new QLabel(this);
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo->setMinimumWidth(220);

    auto* typeGroup = new QGroupBox(QStringLiteral("Media Type"), this);
    auto* typeLayout = new QHBoxLayout(typeGroup);
    typeLayout->addWidget(lbTypes);
    auto* infoLayout = new QVBoxLayout;
    infoLayout->addWidget(lbTitle);
    infoLayout->addWidget(lbInfo, 1);
    typeLayout->addLayout(infoLayout, 1);

    edMaxWidth = DigitsBox(this);
    edMaxWidth->setObjectName(QStringLiteral("edMaxWidth"));
    edMinWidth = DigitsBox(this);
    edMinWidth->setObjectName(QStringLiteral("edMinWidth"));
    edMaxDeviceWidth = DigitsBox(this);
    edMaxDeviceWidth->setObjectName(QStringLiteral("edMaxDeviceWidth"));
    edMinDeviceWidth = DigitsBox(this);
    edMinDeviceWidth->setObjectName(QStringLiteral("edMinDeviceWidth"));
    cbxOrientation = EditableList(this, {QStringLiteral("landscape"), QStringLiteral("portrait")});
    cbxOrientation->setObjectName(QStringLiteral("cbxOrientation"));

    auto* viewport = new QGroupBox(QStringLiteral("Browser / Viewport"), this);
    auto* viewportForm = new QFormLayout(viewport);
    viewportForm->addRow(QStringLiteral("&max-width:"), WithPx(viewport, edMaxWidth));
    viewportForm->addRow(QStringLiteral("m&in-width:"), WithPx(viewport, edMinWidth));
    auto* surface = new QGroupBox(QStringLiteral("Screen / Surface"), this);
    auto* surfaceForm = new QFormLayout(surface);
    surfaceForm->addRow(QStringLiteral("m&ax-device-width:"), WithPx(surface, edMaxDeviceWidth));
    surfaceForm->addRow(QStringLiteral("mi&n-device-width:"), WithPx(surface, edMinDeviceWidth));
    surfaceForm->addRow(QStringLiteral("&orientation:"), cbxOrientation);
    auto* conditions = new QHBoxLayout;
    conditions->addWidget(viewport);
    conditions->addWidget(surface);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    // Keeps Enter on the OK button even while Help has the focus.
    btnHelp->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(typeGroup);
    main->addLayout(conditions);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(QUrl(QStringLiteral("https://www.w3.org/TR/mediaqueries-4/"))); });
    // Connected after both labels exist, because ShowInfo writes to them. The direct call below
    // fills them whether or not setting the row sends the signal.
    connect(lbTypes, &QListWidget::currentRowChanged, this, &TfmCssMediaType::ShowInfo);
    lbTypes->item(0)->setCheckState(Qt::Checked);
    lbTypes->setCurrentRow(0);
    ShowInfo(0);
}

// The row is -1 when the list has no current item; the labels then keep their last text.
void TfmCssMediaType::ShowInfo(int Row) {
    if (Row < 0 || Row >= int(std::size(MediaTypes)))
        return;
    lbTitle->setText(QString::fromLatin1(MediaTypes[Row].Name));
    lbInfo->setText(QString::fromLatin1(MediaTypes[Row].Info));
}

// The match is exact and minds the case: "screen" is found, "Screen" is not and gives false.
bool TfmCssMediaType::SetTypeChecked(const QString& Name, bool Checked) {
    const QList<QListWidgetItem*> found = lbTypes->findItems(Name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    found.first()->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

// With "screen" ticked and 768 as the minimum width the query is "screen and (min-width: 768px)".
// Types come in list order and conditions in the order of the calls below. Nothing ticked and
// nothing filled gives an empty text.
QString TfmCssMediaType::Result() const {
    QStringList types;
    for (int i = 0; i < lbTypes->count(); ++i)
        if (lbTypes->item(i)->checkState() == Qt::Checked)
            types << lbTypes->item(i)->text();
    QStringList parts;
    if (!types.isEmpty())
        parts << types.join(QLatin1String(", "));
    const auto add = [&parts](const QString& Text, const QString& Before, const QString& After) {
        if (!Text.trimmed().isEmpty())
            parts << Before + Text.trimmed() + After;
    };
    add(edMaxWidth->text(), QStringLiteral("(max-width:"), QStringLiteral("px)"));
    add(edMinWidth->text(), QStringLiteral("(min-width: "), QStringLiteral("px)"));
    add(edMaxDeviceWidth->text(), QStringLiteral("(max-device-width: "), QStringLiteral("px)"));
    add(edMinDeviceWidth->text(), QStringLiteral("(min-device-width: "), QStringLiteral("px)"));
    add(cbxOrientation->currentText(), QStringLiteral("(orientation: "), QStringLiteral(")"));
    return parts.join(QLatin1String(" and "));
}

// The list goes in as the full set of declarations and comes back holding just the lines to write,
// so the caller has to merge it. Cancel leaves it as it was.
bool TAuthoringTools::EditParagraphCss(QStringList& Declarations) {
    TfmCssParagraph dialog(TLarkwell::MainForm());
    dialog.Load(Declarations);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Declarations = dialog.Changes();
    return true;
}

// The incoming text is not read: the form opens with "all" ticked and, on OK, its result replaces
// Query.
bool TAuthoringTools::EditMediaQuery(QString& Query) {
    TfmCssMediaType dialog(TLarkwell::MainForm());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Query = dialog.Result();
    return true;
}
