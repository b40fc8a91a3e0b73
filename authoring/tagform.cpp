/*
 * Holds what the tag dialogs share: reading the request, building the answer, running the form and
 * making its controls. RunTagDialog hands a form its Data, lets FormShow fill the fields, and
 * copies the buffers out only after an accepted run, which the OK button allows once BuildAnswer
 * returns true. TTagTexts grows two unfinished tags side by side, one with what to set and one
 * with what to remove, and a closing call must end both. On the reading side, attribute texts are
 * split into number and unit, and colours are brought to one hex form that swatches also use.
 */
#include "authoring/tagform.h"

#include "commands/commandediting.h"
#include "foundation/proclib.h"
#include "foundation/stringsu.h"
#include "language/cssreaders.h"
#include "platform/userinterface.h"
#include "shell/colorswatch.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

// ---- the request

QString GetConfigValue(const QString& Config, const QString& Key) {
    // The key matches in any letter case, but the value comes back as written. With "A=1;B=2;" and
    // key "b", the first entry fails the prefix "b=", the search moves on to index 4 and "2" is
    // returned. Of duplicate keys the first wins.
    const QString prefix = Key.toLower() + u'=';
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = Config.indexOf(u';', from);
        // An entry counts only when a semicolon ends it; text after the last semicolon is not
        // looked at. An absent key and an empty value both give an empty string.
        if (end < 0)
            return QString();
        const QString entry = Config.mid(from, end - from);
        if (entry.toLower().startsWith(prefix))
            return entry.mid(prefix.size());
        from = end + 1;
    }
}

bool IsTagEdit(const TGetAppData& Data) {
    // The value is compared exactly, so "True" or "1" means inserting, not editing.
    return GetConfigValue(Data.ConfigString, QStringLiteral("DoingReplace")) ==
           QLatin1String("true");
}

QList<TTagAttribute> ReadTagAttributes(const QString& List) {
    QList<TTagAttribute> out;
    QString rest = List;
    for (;;) {
        QString name;
        QString value;
        // PopAttribute takes one attribute off the front of rest on each pass, and an empty name
        // ends the loop. Duplicates are kept in their written order, so the caller decides which
        // one counts.
        PopAttribute(rest, name, value);
        if (name.isEmpty())
            return out;
        // Names are lowered here so that callers can compare them directly.
        out.append({name.toLower(), PageText(value)});
    }
}

namespace {

// Length of the number at the start of Value: an optional "-", digits and one decimal point,
// with at least one digit; 0 without one.
qsizetype NumberLength(const QString& Value) {
    // "-12.5px" gives 5, ".5em" gives 2, and "1.2.3" stops at the second point and gives 3. "auto"
    // has no digit and gives 0, which leaves the whole word to TagUnit.
    qsizetype i = 0;
    if (i < Value.size() && Value.at(i) == u'-')
        ++i;
    bool digit = false;
    bool point = false;
    for (; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // isDigit also accepts digits of other scripts, so the code limit keeps the number to 0
        // through 9.
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    if (!digit)
        return 0;
    // A point with no digit after it ("12.") belongs to the unit no more than to the number:
    // it is dropped from both.
    return i;
}

} // namespace

QString TagNumber(const QString& Value) {
    const QString v = Value.trimmed();
    QString number = v.left(NumberLength(v));
    // "12.px" has a number length of 3: the point is cut here, and TagUnit starts after it, giving
    // "12" and "px".
    if (number.endsWith(u'.'))
        number.chop(1);
    return number;
}

QString TagUnit(const QString& Value) {
    const QString v = Value.trimmed();
    return v.mid(NumberLength(v)).trimmed();
}

// ---- the answer

TTagTexts::TTagTexts(const QString& Element)
    : Set(QStringLiteral("<") + Element), Remove(QStringLiteral("<") + Element) {}

namespace {

void Append(QString& Tag, const QString& Name, const QString& Value) {
    // The value goes through AttributeText before it is put between double quotes, so callers pass
    // plain text. Name is written as it stands.
    Tag += u' ' + Name + QStringLiteral("=\"") + AttributeText(Value) + u'"';
}

} // namespace

void TTagTexts::Always(const QString& Name, const QString& Value) {
    Append(Set, Name, Value);
}

void TTagTexts::SetOrRemove(const QString& Name, const QString& Value, bool ForceRemove) {
    // Each call writes to exactly one of the two tags. An attribute to be removed is listed with
    // an empty value, whatever Value held, so ForceRemove drops one even when its field is filled.
    if (ForceRemove || Value.isEmpty())
        Append(Remove, Name, ForceRemove ? QString() : Value);
    else
        Append(Set, Name, Value);
}

void TTagTexts::Flag(const QString& Name, bool Ticked) {
    // A ticked flag is written as the bare name in HTML, and as name="name" in XHTML, which allows
    // no attribute without a value. An unticked one goes to the removal tag.
    if (Ticked && !Xhtml)
        Set += u' ' + Name;
    else
        SetOrRemove(Name, Name, !Ticked);
}

void TTagTexts::IfSet(const QString& Name, const QString& Value) {
    // Unlike SetOrRemove, an empty value leaves no trace in either tag, so an attribute already in
    // the edited tag is not marked for removal.
    if (!Value.isEmpty())
        Append(Set, Name, Value);
}

void TTagTexts::CloseEmpty(bool Xhtml) {
    // This parameter hides the Xhtml that Flag reads, so the two have to agree for flags and tag
    // ending to follow one syntax.
    CloseTag(Set, Xhtml);
    CloseTag(Remove, Xhtml);
}

void TTagTexts::CloseStart() {
    Set += u'>';
    Remove += u'>';
}

QString ElementText(const QString& Text) {
    QString out = Text;
    // The ampersand must go first; after the other replacement it would turn a fresh "&lt;" into
    // "&amp;lt;".
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    return out;
}

// ---- the form

TTagForm::TTagForm(QWidget* Parent) : QDialog(Parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

bool TTagForm::Editing() const {
    return IsTagEdit(Data);
}

void TTagForm::TakeAnswer(const TSetAppData& Answer) {
    TextBuffA = Answer.TextBuffA;
    TextBuffB = Answer.TextBuffB;
    TextBuffC = Answer.TextBuffC;
}

void TTagForm::AddButtons(QBoxLayout* Layout, bool OkDefault) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    OKButt = new QPushButton(QStringLiteral("OK"), this);
    OKButt->setObjectName(QStringLiteral("OKButt"));
    Cancelbutt = new QPushButton(QStringLiteral("Cancel"), this);
    Cancelbutt->setObjectName(QStringLiteral("Cancelbutt"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    for (QPushButton* b : {OKButt, Cancelbutt, btnHelp}) {
        // Push buttons in a dialog are auto-default by themselves, and Enter would then press one
        // even when OkDefault is false.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    OKButt->setDefault(OkDefault);
    Layout->addLayout(row);
    connect(OKButt, &QPushButton::clicked, this, [this] {
        // A false answer keeps the dialog open with its fields intact, so the user can correct
        // them.
        if (BuildAnswer())
            accept();
    });
    connect(Cancelbutt, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowElementHelp(HelpElement()); });
}

bool TTagForm::BrowseFile(QLineEdit* Field, const QString& Title, const QString& Filter) {
    const QString file = AskOpenFileName(Title, Filter, Data.BrowsePath);
    if (file.isEmpty())
        return false;
    // A document without a file name has no base for a relative path, so the chosen path stays
    // whole.
    QString path = Data.DocFileName.isEmpty() ? file : RelativeUrlPath(Data.DocFileName, file);
    path.replace(u'\\', u'/');
    Field->setText(path);
    // The folder comes from the file picked, not from the rewritten path. It reaches the caller
    // only if the dialog is accepted later.
    BrowseDir = QFileInfo(file).absolutePath();
    return true;
}

int RunTagDialog(const TGetAppData& Data, TSetAppData& Result,
                 const std::function<TTagForm*(QWidget* Parent)>& Create, int Code) {
    // Emptied up front, so a cancelled dialog leaves no old texts behind.
    Result = TSetAppData();
    // The parent window may be destroyed while the dialog runs and take the form with it. The
    // guarded pointer then turns null, which the check after exec relies on.
    QPointer<TTagForm> form = Create(QApplication::activeWindow());
    if (!form)
        return tdrCancel;
    // Data must be in place before FormShow, since Editing and BrowseFile read it.
    form->Data = Data;
    form->FormShow();
    const int modal = form->exec();
    int code = tdrCancel;
    if (form && modal == QDialog::Accepted) {
        Result.TextBuffA = form->TextBuffA;
        Result.TextBuffB = form->TextBuffB;
        Result.TextBuffC = form->TextBuffC;
        Result.CodeA = form->CodeA;
        Result.CodeB = form->CodeB;
        Result.BrowseDir = form->BrowseDir;
        code = Code;
    }
    // If the form is already gone this deletes null, which does nothing.
    delete form.data();
    return code;
}

// ---- shared controls

TTagNumberEdit::TTagNumberEdit(QWidget* Parent, int AMinimum, int AMaximum, bool UpDown)
    : QAbstractSpinBox(Parent), Minimum(AMinimum), Maximum(AMaximum) {
    setButtonSymbols(UpDown ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    // The line edit's signal is passed on, so typing, setText and stepping all report through the
    // same textChanged.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TTagNumberEdit::textChanged);
}

QString TTagNumberEdit::text() const {
    return lineEdit()->text();
}

void TTagNumberEdit::setText(const QString& Text) {
    lineEdit()->setText(Text);
}

void TTagNumberEdit::setMaxLength(int Length) {
    lineEdit()->setMaxLength(Length);
}

void TTagNumberEdit::stepBy(int Steps) {
    const QString current = text();
    const int point = current.indexOf(u'.');
    // Only the whole part is stepped and the fraction is put back as text: "12.5" one step up
    // becomes "13.5". An empty field counts as 0, then the limits apply to the result.
    const QString whole = point < 0 ? current : current.left(point);
    const QString fraction = point < 0 ? QString() : current.mid(point);
    bool ok = false;
    long long value = whole.toLongLong(&ok);
    if (!ok)
        value = 0;
    value = qBound(static_cast<long long>(Minimum), value + Steps, static_cast<long long>(Maximum));
    setText(QString::number(value) + fraction);
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TTagNumberEdit::stepEnabled() const {
    if (buttonSymbols() == QAbstractSpinBox::NoButtons || isReadOnly())
        return StepNone;
    bool ok = false;
    const QString current = text();
    const int point = current.indexOf(u'.');
    const long long value = (point < 0 ? current : current.left(point)).toLongLong(&ok);
    // Text without a readable whole part leaves both arrows usable, because stepBy starts such a
    // field from 0.
    if (!ok)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled out = StepNone;
    if (value < Maximum)
        out |= StepUpEnabled;
    if (value > Minimum)
        out |= StepDownEnabled;
    return out;
}

QValidator::State TTagNumberEdit::validate(QString& Input, int&) const {
    // Only digits pass, plus one point if AllowDecimal is set; a minus sign is refused even when
    // Minimum is negative. Empty text is acceptable, and the limits are not checked here, so they
    // bind stepping but not typed numbers.
    bool point = false;
    for (QChar c : std::as_const(Input)) {
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (AllowDecimal && c == u'.' && !point) {
            point = true;
            continue;
        }
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

void TTagNumberEdit::keyPressEvent(QKeyEvent* Event) {
    const QString typed = Event->text();
    // Only single printable characters are filtered. Editing keys and Ctrl or Alt shortcuts go
    // straight to the base class.
    if (typed.size() == 1 && typed.at(0).isPrint() &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QChar key = typed.at(0);
        // The first decimal point skips the digit filter, which would otherwise judge it as a key
        // that is no digit.
        if (!(AllowDecimal && key == u'.' && !text().contains(u'.')))
            FilterDigitKey(key);
        if (key.isNull()) {
            Event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(Event);
}

namespace {

// Opens the colour picker for a swatch clicked with the left button.
class TSwatchClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            // The cast holds because the filter is installed on the swatch label alone. Returning
            // true ends the handling of the release there.
            PickColorForPanel(static_cast<QWidget*>(Watched));
            return true;
        }
        return false;
    }
};

} // namespace

TTagSwatch CreateTagSwatch(QWidget* Parent, const QString& PanelName) {
    TTagSwatch s;
    s.Row = new QWidget(Parent);
    auto* row = new QHBoxLayout(s.Row);
    row->setContentsMargins(0, 0, 0, 0);
    s.Panel = new QLabel(s.Row);
    s.Panel->setObjectName(PanelName);
    s.Panel->setFrameShape(QFrame::Panel);
    s.Panel->setFrameShadow(QFrame::Sunken);
    s.Panel->setAlignment(Qt::AlignCenter);
    s.Panel->setMinimumSize(60, 22);
    s.Panel->setAutoFillBackground(true);
    s.Panel->setCursor(Qt::PointingHandCursor);
    // The filter is a child of the panel and is deleted with it.
    s.Panel->installEventFilter(new TSwatchClick(s.Panel));
    auto* reset = new QToolButton(s.Row);
    // The reset button's name replaces the panel's first three letters: "pnlBgColor" gives
    // "btnDefBgColor". PanelName therefore needs a prefix of that length.
    reset->setObjectName(QStringLiteral("btnDef") + PanelName.mid(3));
    reset->setText(QStringLiteral("x"));
    reset->setToolTip(QStringLiteral("Default"));
    s.Reset = reset;
    row->addWidget(s.Panel, 1);
    row->addWidget(reset);
    QLabel* panel = s.Panel;
    // With the panel as context, the connection ends when the panel is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(reset, &QToolButton::clicked, panel,
                     [panel] { SetColorPanel(panel, ColorNone); });
    SetColorPanel(panel, ColorNone);
    return s;
}

namespace {

// The colour of a CSS or legacy colour text; ColorNone when it reads as none.
TEasyColor TagColorOf(const QString& Text) {
    const QString text = Text.trimmed();
    TEasyColor color = ColorNone;
    double alpha = 1;
    // CSS reading is tried first, and its alpha is dropped, since a swatch holds a plain colour.
    // Empty text skips both readings and stays ColorNone.
    if (!text.isEmpty() && !ParseCssColor(text, color, alpha)) {
        // Legacy attributes also write hex digits without "#", and names of the colour table.
        color = TEasyColor(HtmlToColor(NameToColor(text)));
    }
    return color;
}

} // namespace

QString TagColorHex(const QString& Text) {
    return ColorToHexText(TagColorOf(Text));
}

QString TagSwatchHex(const QLabel* Panel) {
    return ColorToHexText(GetColorPanelColor(Panel));
}

void SetTagSwatchCss(QLabel* Panel, const QString& Css) {
    SetColorPanel(Panel, TagColorOf(Css));
}

// ---- building the forms

QStringList TagTargets() {
    return {QStringLiteral("_self"), QStringLiteral("_top"), QStringLiteral("_blank"),
            QStringLiteral("_parent")};
}

const QString TagImageFilter = QStringLiteral(
    "All Image Files (*.gif;*.jpg;*.jpeg;*.png;*.svg;*.webp;*.bmp)|"
    "*.gif;*.jpg;*.jpeg;*.png;*.svg;*.webp;*.bmp|"
    "GIF and JPEG Images (*.gif;*.jpg;*.jpeg)|*.gif;*.jpg;*.jpeg|PNG Images (*.png)|*.png|"
    "SVG Images (*.svg)|*.svg|WebP Images (*.webp)|*.webp|Bitmap Images (*.bmp)|*.bmp|"
    "All Files|*.*");

QLineEdit* TagLineEdit(QWidget* Parent, const char* Name) {
    return TagNamed(new QLineEdit(Parent), Name);
}

QLabel* TagCaption(const QString& Text, QWidget* Buddy, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setBuddy(Buddy);
    return label;
}

QComboBox* TagCombo(QWidget* Parent, const char* Name, const QStringList& Items, bool Editable) {
    auto* box = TagNamed(new QComboBox(Parent), Name);
    box->setEditable(Editable);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(Items);
    return box;
}

QComboBox* TagEmptyCombo(QWidget* Parent, const char* Name, const QStringList& Items) {
    QComboBox* box = TagCombo(Parent, Name, Items, true);
    // Adding items to an empty box selects the first one, so the selection is cleared to let the
    // field start blank.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

void SelectTagEntry(QComboBox* Box, const QString& Text) {
    const int i = Box->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown text falls back to the first entry, so a list should begin with its default.
    Box->setCurrentIndex(i < 0 ? 0 : i);
}

void SetTagComboText(QComboBox* Box, const QString& Text) {
    Box->setCurrentIndex(Box->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // This must follow the index change, which overwrites the edit text. A value missing from the
    // list, such as a custom target name, is thereby still shown as written.
    Box->setEditText(Text);
}

TTagNumberEdit* TagNumberField(QWidget* Parent, const char* Name, int Minimum, int Maximum,
                               bool UpDown) {
    auto* edit = TagNamed(new TTagNumberEdit(Parent, Minimum, Maximum, UpDown), Name);
    // The width is measured in the field's own font, with 70 pixels as the least.
    edit->setMinimumWidth(
        std::max(70, edit->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 36));
    return edit;
}
