/*
 * Builds the texts for hr, iframe, frame, frameset, base and meta tags from what the user enters.
 * A Show... entry hands a form class and two result codes to RunTagForm; the form's FormShow fills
 * the controls from a state record, and its BuildAnswer collects them again and calls the matching
 * Build... function. For hr and iframe, FormShow first overlays the record's defaults with the
 * attributes of the tag being edited. Their StyleValue, and the line's KeptColor, have no control
 * of their own and travel in private fields, so ShowState must run before State is used to build
 * an answer.
 */
#include "authoring/elementdialogs.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"
#include "language/cssdeclarations.h"
#include "language/cssreaders.h"
#include "shell/colorswatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// A list entry that stands for "no attribute", not an HTML value. State defaults, the reader and
// the builders all compare or assign this same text, so it must not be spelled out separately
// elsewhere. The header's extern declaration gives the constant external linkage, which a const at
// namespace scope would otherwise lack.
const char* const ScrollingDefault = "<default>";

namespace {

// Serves both as the content of the two scrollbar combos and as the set of values
// ReadIframeAttributes accepts, so an entry added here is offered and recognised at once.
QStringList ElemScrollingItems() {
    return {QString::fromLatin1(ScrollingDefault), QStringLiteral("auto"), QStringLiteral("no"),
            QStringLiteral("yes")};
}

} // namespace

// ---- Horizontal line

void ReadLineAttributes(TLineState& State, const QString& AttributeList) {
    // Only the style attribute counts; sizes or colours given as separate hr attributes are not
    // read. If the list yields more than one style, the last one stays.
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList))
        if (a.Name == u"style")
            State.StyleValue = a.Value;
    // A size without a unit ("0") keeps the field's start unit, so that a number typed later
    // is not written as a bare number the browser ignores.
    const auto size = [&State](const char* Name, QString& Number, QString& Unit) {
        // A missing property returns early and leaves the record's start values: with no width in
        // the style, Width stays empty and WidthUnit stays "%".
        const QString value = GetStyleProperty(State.StyleValue, QLatin1String(Name));
        if (value.isEmpty())
            return;
        Number = TagNumber(value);
        if (!TagUnit(value).isEmpty())
            Unit = TagUnit(value);
    };
    size("width", State.Width, State.WidthUnit);
    size("height", State.Height, State.HeightUnit);
    const QString color =
        GetStyleProperty(State.StyleValue, QStringLiteral("background-color")).trimmed();
    // A value starting with "#" goes straight to HtmlToColor; other notations pass through
    // CssColorToHtml first. When the result is still ColorNone, the original text is kept so that
    // BuildLineAnswer can leave the declaration in place.
    if (!color.isEmpty()) {
        State.Color = HtmlToColor(color.startsWith(u'#') ? color : CssColorToHtml(color));
        if (State.Color == ColorNone)
            State.KeptColor = color;
    }
    const QString border = GetStyleProperty(State.StyleValue, QStringLiteral("border")).trimmed();
    // The whole value is compared, so a longer one such as "0 none" does not tick the box.
    if (border == u"none" || border == u"0" || border == u"0px") {
        State.NoShade = true;
        // Must follow the reading of height and colour, because it only fills gaps. A style of
        // just "border:none" therefore loads as height 1 with unit "px" and a black swatch.
        ApplyNoShading(State);
    }
}

void ApplyNoShading(TLineState& State) {
    // The test is on the text, and the unit is left as it is: "0" with "px" becomes 1px, while a
    // height of "3" stays.
    if (State.Height.isEmpty() || State.Height == u"0")
        State.Height = QStringLiteral("1");
    // A kept colour counts as a colour, so a background the swatch cannot show is not replaced by
    // black.
    if (State.Color == ColorNone && State.KeptColor.isEmpty())
        State.Color = 0; // black
}

TSetAppData BuildLineAnswer(const TLineState& State, const TGetAppData& Data) {
    // Work starts from the complete old style, so declarations without a control in the dialog are
    // carried over into the answer.
    QString style = State.StyleValue;
    // Number and unit are joined only when there is a number: "50" with "%" gives "50%", but a
    // blank field passes an empty value rather than a lone "%".
    SetStyleProperty(style, QStringLiteral("width"),
                     State.Width.isEmpty() ? QString() : State.Width + State.WidthUnit);
    SetStyleProperty(style, QStringLiteral("height"),
                     State.Height.isEmpty() ? QString() : State.Height + State.HeightUnit);
    // A colour the swatch cannot show (a variable, "transparent") stays until one is chosen.
    if (State.Color != ColorNone || State.KeptColor.isEmpty())
        SetStyleProperty(style, QStringLiteral("background-color"), ColorToHtml(State.Color));
    // Unticked leaves a border the style has alone: it may be a border of the user's own.
    if (State.NoShade)
        SetStyleProperty(style, QStringLiteral("border"), QStringLiteral("none"));
    // SetOrRemove feeds two texts at once, Set for what the tag should have and Remove for what
    // should go. Both are copied only after the style is final and the tag is closed.
    TTagTexts tag(QStringLiteral("hr"));
    tag.SetOrRemove(QStringLiteral("style"), style);
    tag.CloseEmpty(Data.DocIsXHTML);
    TSetAppData answer;
    answer.TextBuffA = tag.Set;
    answer.TextBuffB = tag.Remove;
    return answer;
}

// ---- Inline frame

void ReadIframeAttributes(TIframeState& State, const QString& AttributeList) {
    // One pass handles the attributes in any order; those not named here are passed over. For
    // seamless the mere presence is enough and its value is not looked at.
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"width")
            State.Width = TagNumber(a.Value);
        else if (a.Name == u"height")
            State.Height = TagNumber(a.Value);
        else if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"src")
            State.Source = a.Value;
        else if (a.Name == u"seamless")
            State.Seamless = true;
        else if (a.Name == u"scrolling")
            // Only the list's own values, in their letter case; anything else reads as none.
            State.Scrolling = ElemScrollingItems().contains(a.Value)
                                  ? a.Value
                                  : QString::fromLatin1(ScrollingDefault);
        else if (a.Name == u"style")
            State.StyleValue = a.Value;
    }
    // Read after the loop, since the style may stand anywhere in the attribute list and StyleValue
    // is only settled once all attributes have been seen.
    const QString align = GetStyleProperty(State.StyleValue, QStringLiteral("vertical-align"));
    if (!align.isEmpty())
        State.VAlign = align;
}

TSetAppData BuildIframeAnswer(const TIframeState& State, const TGetAppData& Data) {
    TTagTexts tag(QStringLiteral("iframe"));
    // Set before any attribute is added. This tag ends with CloseStart, which takes no argument,
    // whereas the empty elements hand DocIsXHTML to CloseEmpty.
    tag.Xhtml = Data.DocIsXHTML;
    tag.SetOrRemove(QStringLiteral("name"), State.Name);
    tag.SetOrRemove(QStringLiteral("src"), State.Source);
    tag.SetOrRemove(QStringLiteral("width"), State.Width);
    tag.SetOrRemove(QStringLiteral("height"), State.Height);
    // An empty text and the "<default>" entry both mean no scrolling attribute, and both become an
    // empty value for SetOrRemove, so the marker itself never gets into the tag here.
    const bool defaultScrolling =
        State.Scrolling.isEmpty() || State.Scrolling == QLatin1String(ScrollingDefault);
    tag.SetOrRemove(QStringLiteral("scrolling"), defaultScrolling ? QString() : State.Scrolling);
    tag.Flag(QStringLiteral("seamless"), State.Seamless);
    // The alignment is put into a copy of the old style, which is then written as a whole; other
    // declarations of the style come along with it.
    QString style = State.StyleValue;
    SetStyleProperty(style, QStringLiteral("vertical-align"), State.VAlign.trimmed());
    tag.SetOrRemove(QStringLiteral("style"), style);
    tag.CloseStart();
    TSetAppData answer;
    answer.TextBuffA = tag.Set;
    // The second text changes its role with the request: a removal text for an edit, the end tag
    // for an insertion. ShowIframeDialog names a matching pair of result codes, tdrSurround and
    // tdrEditTag, so the two places have to be changed together.
    answer.TextBuffB = IsTagEdit(Data) ? tag.Remove : QStringLiteral("</iframe>");
    return answer;
}

// ---- Frame and frameset

TSetAppData BuildFrameAnswer(const TFrameState& State, const TGetAppData& Data) {
    TTagTexts tag(QStringLiteral("frame"));
    tag.IfSet(QStringLiteral("name"), State.Name);
    tag.IfSet(QStringLiteral("src"), State.Source);
    // "12" here and "16" below are the start values in TFrameState, and a margin equal to its
    // start value is left out of the tag. A changed default must be changed in both places, or an
    // untouched field would begin to be written.
    if (State.MarginWidth != u"12")
        tag.IfSet(QStringLiteral("marginwidth"), State.MarginWidth);
    if (State.MarginHeight != u"16")
        tag.IfSet(QStringLiteral("marginheight"), State.MarginHeight);
    // Resizable starts as false, so noresize is written unless the user ticks the box. The
    // attribute repeats its name as its value, the form XHTML requires for boolean attributes.
    if (!State.Resizable)
        tag.IfSet(QStringLiteral("noresize"), QStringLiteral("noresize"));
    if (State.Scrolling != QLatin1String(ScrollingDefault))
        tag.IfSet(QStringLiteral("scrolling"), State.Scrolling);
    tag.CloseEmpty(Data.DocIsXHTML);
    // TextBuffB keeps its initial state: a frame is an empty element and this dialog only inserts,
    // so there is neither an end tag nor a removal text.
    TSetAppData answer;
    answer.TextBuffA = tag.Set;
    return answer;
}

namespace {

// Appends the unit mark of the frameset size syntax: "2" gives "2*" when relative, "30%" comes
// from "30" in percent, and "200" in pixels stays bare. An empty number is not caught, so relative
// then yields just "*".
QString ElemFrameSize(const QString& Number, TFrameUnit Unit) {
    switch (Unit) {
    case fuRelative:
        return Number + u'*';
    case fuPercent:
        return Number + u'%';
    case fuPixels:
        break;
    }
    return Number;
}

} // namespace

TSetAppData BuildFramesetAnswer(const TFramesetState& State, const TGetAppData&) {
    TTagTexts tag(QStringLiteral("frameset"));
    // Both sizes go into one attribute, separated by a comma. With Rows false, Frame1 "30" in
    // percent and Frame2 "1" relative, the cols value becomes "30%,1*".
    tag.Always(State.Rows ? QStringLiteral("rows") : QStringLiteral("cols"),
               ElemFrameSize(State.Frame1, State.Unit1) + u',' +
                   ElemFrameSize(State.Frame2, State.Unit2));
    tag.IfSet(QStringLiteral("framespacing"), State.Spacing);
    tag.IfSet(QStringLiteral("border"), State.BorderWidth);
    // frameborder is written only to switch borders off; with Borders true it is left out. The
    // border width above is handed on independently of this box.
    if (!State.Borders)
        tag.Always(QStringLiteral("frameborder"), QStringLiteral("0"));
    TSetAppData answer;
    // The tag is ended by hand here, as neither CloseStart nor CloseEmpty is called. The line
    // breaks belong to the two texts, so that whatever ends up between them stands on lines of its
    // own.
    answer.TextBuffA = tag.Set + QStringLiteral(">\r\n");
    answer.TextBuffB = QStringLiteral("\r\n</frameset>");
    return answer;
}

// ---- Base and meta tags

bool BuildBaseAnswer(const TBaseState& State, const TGetAppData& Data, TSetAppData& Answer) {
    // Cleared before the check, so a refused call leaves no texts from an earlier answer behind.
    Answer = TSetAppData();
    // One of the two is enough: a base tag may carry a target without an address, or the reverse.
    if (State.Url.isEmpty() && State.Target.isEmpty())
        return false;
    TTagTexts tag(QStringLiteral("base"));
    tag.IfSet(QStringLiteral("href"), State.Url);
    tag.IfSet(QStringLiteral("target"), State.Target);
    tag.CloseEmpty(Data.DocIsXHTML);
    Answer.TextBuffA = tag.Set;
    return true;
}

TSetAppData BuildMetaAnswer(const TMetaState& State, const TGetAppData& Data) {
    TTagTexts tag(QStringLiteral("meta"));
    // Only Mode 1 selects http-equiv; any other number falls to name. The same text, State.Name,
    // becomes the value of whichever attribute is chosen.
    tag.Always(State.Mode == 1 ? QStringLiteral("http-equiv") : QStringLiteral("name"), State.Name);
    tag.Always(QStringLiteral("content"), State.Content);
    tag.CloseEmpty(Data.DocIsXHTML);
    TSetAppData answer;
    answer.TextBuffA = tag.Set;
    return answer;
}

TSetAppData BuildMetaRefreshAnswer(const TMetaRefreshState& State, const TGetAppData& Data) {
    const bool noUrl = State.Url.isEmpty() || State.Url == u"http://";
    TTagTexts tag(QStringLiteral("meta"));
    tag.Always(QStringLiteral("http-equiv"), QStringLiteral("refresh"));
    // The address is joined to the delay inside one content value: "5" with "page.html" gives "5;
    // url=page.html", and "5" without an address gives just "5", which reloads the same page.
    tag.Always(QStringLiteral("content"),
               State.Seconds + (noUrl ? QString() : QStringLiteral("; url=") + State.Url));
    tag.CloseEmpty(Data.DocIsXHTML);
    TSetAppData answer;
    answer.TextBuffA = tag.Set;
    return answer;
}

// ---- The forms

// The library is built in unity batches: these names are kept apart from the other dialogs'.
namespace {

// Used twice: as the Browse button's tool tip and as an argument of BrowseFile in the iframe and
// frame forms.
const QString ElemBrowseHint = QStringLiteral("Browse for file");
const QString ElemAllFiles = QStringLiteral("All Files|*.*");

// A row of a source field with its Browse button.
QWidget* ElemSourceRow(QWidget* Parent, QLineEdit*& Field, QPushButton*& Browse) {
    // Parent owns the row, and the row owns the field and the button. Both are handed back through
    // the reference parameters, so the caller's members are usable only after this call.
    auto* row = new QWidget(Parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Field = TagNamed(new QLineEdit(row), "edSource");
    Browse = TagNamed(new QPushButton(QStringLiteral("..."), row), "btnBrowse");
    Browse->setToolTip(ElemBrowseHint);
    // Qt makes push buttons in a dialog auto-default. Turned off here so that pressing Enter in
    // the form does not open the file browser.
    Browse->setAutoDefault(false);
    layout->addWidget(Field, 1);
    layout->addWidget(Browse);
    return row;
}

} // namespace

TLineForm::TLineForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagLine);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The entries are the unit texts themselves: State reads them back with currentText and
    // BuildLineAnswer appends them directly to the number.
    const QStringList units = {QStringLiteral("%"), QStringLiteral("px")};
    edWidth = TagNumberField(this, "edWidth", 0, 9999);
    edWidth->AllowDecimal = true;
    cbxWidth = TagCombo(this, "cbxWidth", units, true);
    edHeight = TagNumberField(this, "edHeight", 0, 9999);
    edHeight->AllowDecimal = true;
    cbxHeight = TagCombo(this, "cbxHeight", units, true);
    const TTagSwatch swatch = CreateTagSwatch(this, QStringLiteral("pnlColor"));
    pnlColor = swatch.Panel;
    cbNoshade = TagNamed(new QCheckBox(QStringLiteral("No &shading"), this), "cbNoshade");
    grid->addWidget(TagCaption(QStringLiteral("&Width:"), edWidth, this), 0, 0);
    grid->addWidget(edWidth, 0, 1);
    grid->addWidget(cbxWidth, 0, 2);
    grid->addWidget(TagCaption(QStringLiteral("&Height:"), edHeight, this), 1, 0);
    grid->addWidget(edHeight, 1, 1);
    grid->addWidget(cbxHeight, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Color:"), this), 2, 0);
    grid->addWidget(swatch.Row, 2, 1, 1, 2);
    grid->addWidget(cbNoshade, 3, 1, 1, 2);
    main->addLayout(grid);
    main->addStretch(1);
    AddButtons(main);
    // Reset means no colour, also for one the swatch could not show.
    connect(swatch.Reset, &QAbstractButton::clicked, this, [this] { KeptColor.clear(); });
    // Unticking returns at once, so a height or colour filled in by an earlier tick stays and is
    // not taken back.
    connect(cbNoshade, &QCheckBox::toggled, this, [this](bool Ticked) {
        if (!Ticked)
            return;
        // The controls are gathered into a record so that the same rule applies as on loading.
        // Only height and colour are written back, the two fields ApplyNoShading can change. With
        // a kept colour the record's Color remains ColorNone and the swatch stays empty.
        TLineState s = State();
        ApplyNoShading(s);
        edHeight->setText(s.Height);
        SetColorPanel(pnlColor, s.Color);
    });
}

TLineState TLineForm::State() const {
    TLineState s;
    s.Width = edWidth->text();
    s.WidthUnit = cbxWidth->currentText();
    s.Height = edHeight->text();
    s.HeightUnit = cbxHeight->currentText();
    s.Color = GetColorPanelColor(pnlColor);
    // KeptColor and StyleValue come from the form's fields, not from controls. Leaving them out
    // would drop the unshown background and the other declarations of an edited style.
    s.KeptColor = KeptColor;
    s.NoShade = cbNoshade->isChecked();
    s.StyleValue = StyleValue;
    return s;
}

void TLineForm::ShowState(const TLineState& S) {
    edWidth->setText(S.Width);
    cbxWidth->setCurrentText(S.WidthUnit);
    edHeight->setText(S.Height);
    cbxHeight->setCurrentText(S.HeightUnit);
    SetColorPanel(pnlColor, S.Color);
    // Blocks the toggled handler until this method ends. The handler calls State, and at this
    // point KeptColor still has its old value: for a record with NoShade set and a background the
    // swatch cannot show, it would find no colour and turn the swatch black.
    const QSignalBlocker quiet(cbNoshade);
    cbNoshade->setChecked(S.NoShade);
    StyleValue = S.StyleValue;
    KeptColor = S.KeptColor;
}

void TLineForm::FormShow() {
    // A fresh record supplies the defaults for an insertion, and also for whatever an edited tag
    // does not mention. Showing it resets StyleValue and KeptColor too, so nothing from an earlier
    // tag is carried over.
    TLineState s;
    if (Editing())
        ReadLineAttributes(s, Data.sData);
    ShowState(s);
    edWidth->setFocus();
}

bool TLineForm::BuildAnswer() {
    // Accepts any input; blank fields are handled in BuildLineAnswer, so there is no case that
    // answers false.
    const TSetAppData answer = BuildLineAnswer(State(), Data);
    TakeAnswer(answer);
    return true;
}

TIframeForm::TIframeForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagIframe);
    auto* main = new QVBoxLayout(this);

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* g = new QGridLayout(general);
    edName = TagNamed(new QLineEdit(general), "edName");
    // Assigns edSource and btnBrowse, which have no initial value in the class. It has to come
    // before the caption that refers to edSource and before the connect at the end.
    QWidget* source = ElemSourceRow(general, edSource, btnBrowse);
    g->addWidget(TagCaption(QStringLiteral("&Name:"), edName, general), 0, 0);
    g->addWidget(edName, 0, 1);
    g->addWidget(TagCaption(QStringLiteral("&Source:"), edSource, general), 1, 0);
    g->addWidget(source, 1, 1);
    main->addWidget(general);

    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    auto* s = new QGridLayout(size);
    edWidth = TagNumberField(size, "edWidth", 0, 9999);
    edWidth->AllowDecimal = true;
    edHeight = TagNumberField(size, "edHeight", 0, 9999);
    edHeight->AllowDecimal = true;
    s->addWidget(TagCaption(QStringLiteral("&Width:"), edWidth, size), 0, 0);
    s->addWidget(edWidth, 0, 1);
    s->addWidget(new QLabel(QStringLiteral("px"), size), 0, 2);
    s->addWidget(TagCaption(QStringLiteral("&Height:"), edHeight, size), 1, 0);
    s->addWidget(edHeight, 1, 1);
    s->addWidget(new QLabel(QStringLiteral("px"), size), 1, 2);
    s->setColumnStretch(1, 1);
    main->addWidget(size);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* o = new QGridLayout(options);
    // Filled from the list the reader checks against, so every value ReadIframeAttributes can
    // leave in the record has an entry here.
    cbxScrollbars = TagCombo(options, "cbxScrollbars", ElemScrollingItems(), false);
    cbxVAlign =
        TagCombo(options, "cbxVAlign",
                 {QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("bottom")}, true);
    cbSeamless = TagNamed(new QCheckBox(QStringLiteral("S&eamless"), options), "cbSeamless");
    o->addWidget(TagCaption(QStringLiteral("S&crollbars:"), cbxScrollbars, options), 0, 0);
    o->addWidget(cbxScrollbars, 0, 1);
    o->addWidget(TagCaption(QStringLiteral("&Vertical-align:"), cbxVAlign, options), 1, 0);
    o->addWidget(cbxVAlign, 1, 1);
    o->addWidget(cbSeamless, 2, 1);
    o->setColumnStretch(1, 1);
    main->addWidget(options);

    AddButtons(main);
    // The form is the context object, so Qt drops the connection when the form is destroyed and
    // the captured pointer is not used after that.
    connect(btnBrowse, &QPushButton::clicked, this,
            [this] { BrowseFile(edSource, ElemBrowseHint, ElemAllFiles); });
}

TIframeState TIframeForm::State() const {
    TIframeState s;
    s.Name = edName->text();
    s.Source = edSource->text();
    s.Width = edWidth->text();
    s.Height = edHeight->text();
    // The "<default>" entry is passed on as it is; BuildIframeAnswer translates it into a missing
    // attribute.
    s.Scrolling = cbxScrollbars->currentText();
    s.VAlign = cbxVAlign->currentText();
    s.Seamless = cbSeamless->isChecked();
    s.StyleValue = StyleValue;
    return s;
}

void TIframeForm::ShowState(const TIframeState& S) {
    edName->setText(S.Name);
    edSource->setText(S.Source);
    edWidth->setText(S.Width);
    edHeight->setText(S.Height);
    SelectTagEntry(cbxScrollbars, S.Scrolling);
    cbxVAlign->setCurrentText(S.VAlign);
    cbSeamless->setChecked(S.Seamless);
    // Has no control, but must be stored: State hands it to BuildIframeAnswer, which changes only
    // vertical-align in it.
    StyleValue = S.StyleValue;
}

void TIframeForm::FormShow() {
    TIframeState s;
    // For an insertion the record stays at its defaults and StyleValue is emptied by ShowState;
    // only an edit parses the tag's attribute list.
    if (Editing())
        ReadIframeAttributes(s, Data.sData);
    ShowState(s);
}

bool TIframeForm::BuildAnswer() {
    const TSetAppData answer = BuildIframeAnswer(State(), Data);
    TakeAnswer(answer);
    return true;
}

TFrameForm::TFrameForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagFrame);
    auto* main = new QVBoxLayout(this);

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* g = new QGridLayout(general);
    edName = TagNamed(new QLineEdit(general), "edName");
    QWidget* source = ElemSourceRow(general, edSource, btnBrowse);
    g->addWidget(TagCaption(QStringLiteral("&Name:"), edName, general), 0, 0);
    g->addWidget(edName, 0, 1);
    g->addWidget(TagCaption(QStringLiteral("&Source:"), edSource, general), 1, 0);
    g->addWidget(source, 1, 1);
    main->addWidget(general);

    auto* row = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* o = new QGridLayout(options);
    cbResizable = TagNamed(new QCheckBox(QStringLiteral("&Resizable"), options), "cbResizable");
    cbxScrollbars = TagCombo(options, "cbxScrollbars", ElemScrollingItems(), false);
    o->addWidget(cbResizable, 0, 0, 1, 2);
    o->addWidget(TagCaption(QStringLiteral("S&crollbars:"), cbxScrollbars, options), 1, 0);
    o->addWidget(cbxScrollbars, 1, 1);
    row->addWidget(options, 1);

    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* m = new QGridLayout(margins);
    // In this form edWidth and edHeight are the margins inside the frame, written as marginwidth
    // and marginheight, not the size of the frame. AllowDecimal is not set, unlike for the sizes
    // in the line and iframe forms.
    edWidth = TagNumberField(margins, "edWidth", 0, 9999);
    edHeight = TagNumberField(margins, "edHeight", 0, 9999);
    m->addWidget(TagCaption(QStringLiteral("&Width:"), edWidth, margins), 0, 0);
    m->addWidget(edWidth, 0, 1);
    m->addWidget(TagCaption(QStringLiteral("&Height:"), edHeight, margins), 1, 0);
    m->addWidget(edHeight, 1, 1);
    row->addWidget(margins, 1);
    main->addLayout(row);

    AddButtons(main);
    connect(btnBrowse, &QPushButton::clicked, this,
            [this] { BrowseFile(edSource, ElemBrowseHint, ElemAllFiles); });
}

TFrameState TFrameForm::State() const {
    TFrameState s;
    s.Name = edName->text();
    s.Source = edSource->text();
    s.Resizable = cbResizable->isChecked();
    s.Scrolling = cbxScrollbars->currentText();
    s.MarginWidth = edWidth->text();
    s.MarginHeight = edHeight->text();
    return s;
}

void TFrameForm::FormShow() {
    // The start values come from the record, so the margins shown are the very ones
    // BuildFrameAnswer leaves out. Name and source have no defaults to show and are not touched.
    const TFrameState s;
    cbResizable->setChecked(s.Resizable);
    SelectTagEntry(cbxScrollbars, s.Scrolling);
    edWidth->setText(s.MarginWidth);
    edHeight->setText(s.MarginHeight);
}

bool TFrameForm::BuildAnswer() {
    // Only the first text is taken, because BuildFrameAnswer fills no second one.
    TextBuffA = BuildFrameAnswer(State(), Data).TextBuffA;
    return true;
}

TFramesetForm::TFramesetForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagFrameset);
    auto* main = new QVBoxLayout(this);
    // The order must match TFrameUnit, since State casts the list index to the enum and FormShow
    // uses the enum as the index: relative is 0, percent 1, pixels 2.
    const QStringList units = {QStringLiteral("relative"), QStringLiteral("percent"),
                               QStringLiteral("pixels")};

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* g = new QGridLayout(general);
    // The position carries the meaning here: State takes index 1 as rows, so reordering these
    // entries would swap the two directions.
    cbType = TagCombo(general, "cbType", {QStringLiteral("cols"), QStringLiteral("rows")}, false);
    edSpacing = TagNumberField(general, "edSpacing", 0, 9999);
    edFrame1 = TagNumberField(general, "edFrame1", 0, 9999);
    cbF1 = TagCombo(general, "cbF1", units, false);
    edFrame2 = TagNumberField(general, "edFrame2", 0, 9999);
    cbF2 = TagCombo(general, "cbF2", units, false);
    g->addWidget(TagCaption(QStringLiteral("&Type:"), cbType, general), 0, 0);
    g->addWidget(cbType, 0, 1);
    g->addWidget(TagCaption(QStringLiteral("&Spacing:"), edSpacing, general), 1, 0);
    g->addWidget(edSpacing, 1, 1);
    g->addWidget(TagCaption(QStringLiteral("Frame &1:"), edFrame1, general), 2, 0);
    g->addWidget(edFrame1, 2, 1);
    g->addWidget(cbF1, 2, 2);
    g->addWidget(TagCaption(QStringLiteral("Frame &2:"), edFrame2, general), 3, 0);
    g->addWidget(edFrame2, 3, 1);
    g->addWidget(cbF2, 3, 2);
    main->addWidget(general);

    auto* border = new QGroupBox(QStringLiteral("Border"), this);
    auto* b = new QGridLayout(border);
    cbBorder = TagNamed(new QCheckBox(QStringLiteral("Show &borders"), border), "cbBorder");
    // The width of the border, not of a frame; it ends up in BorderWidth.
    edWidth = TagNumberField(border, "edWidth", 0, 9999);
    b->addWidget(cbBorder, 0, 0, 1, 2);
    b->addWidget(TagCaption(QStringLiteral("&Width:"), edWidth, border), 1, 0);
    b->addWidget(edWidth, 1, 1);
    b->setColumnStretch(1, 1);
    main->addWidget(border);

    AddButtons(main);
}

TFramesetState TFramesetForm::State() const {
    TFramesetState s;
    s.Rows = cbType->currentIndex() == 1;
    s.Spacing = edSpacing->text();
    s.Frame1 = edFrame1->text();
    // A plain cast without a range check: index 1 becomes fuPercent, so "30" is written as "30%".
    // A combo box without a selection reports -1, which is no unit, hence FormShow selects an
    // entry in both lists first.
    s.Unit1 = TFrameUnit(cbF1->currentIndex());
    s.Frame2 = edFrame2->text();
    s.Unit2 = TFrameUnit(cbF2->currentIndex());
    s.Borders = cbBorder->isChecked();
    s.BorderWidth = edWidth->text();
    return s;
}

void TFramesetForm::FormShow() {
    // Starts from the defaults, columns with two sizes of "0" in pixels; confirmed unchanged, they
    // give the cols value "0,0".
    const TFramesetState s;
    cbType->setCurrentIndex(s.Rows ? 1 : 0);
    edSpacing->setText(s.Spacing);
    edFrame1->setText(s.Frame1);
    cbF1->setCurrentIndex(s.Unit1);
    edFrame2->setText(s.Frame2);
    cbF2->setCurrentIndex(s.Unit2);
    cbBorder->setChecked(s.Borders);
    edWidth->setText(s.BorderWidth);
}

bool TFramesetForm::BuildAnswer() {
    const TSetAppData answer = BuildFramesetAnswer(State(), Data);
    TakeAnswer(answer);
    return true;
}

TBaseForm::TBaseForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagBase);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    edURL = TagNamed(new QLineEdit(this), "edURL");
    edTarget = TagCombo(this, "edTarget", TagTargets(), true);
    grid->addWidget(TagCaption(QStringLiteral("&URL:"), edURL, this), 0, 0);
    grid->addWidget(edURL, 0, 1);
    grid->addWidget(TagCaption(QStringLiteral("&Target:"), edTarget, this), 1, 0);
    grid->addWidget(edTarget, 1, 1);
    grid->setColumnStretch(1, 1);
    main->addLayout(grid);
    main->addStretch(1);
    AddButtons(main);
    setMinimumWidth(360);
}

void TBaseForm::FormShow() {
    // Nothing is read from the document, as this dialog only inserts; both fields start blank, and
    // one has to be filled before BuildAnswer agrees.
    edURL->clear();
    edTarget->setCurrentText(QString());
}

bool TBaseForm::BuildAnswer() {
    TSetAppData answer;
    // The braces fill TBaseState by position, address first and target second. Both are strings,
    // so swapping them would still compile.
    if (!BuildBaseAnswer({edURL->text(), edTarget->currentText()}, Data, answer)) {
        QApplication::beep();
        QMessageBox::warning(this, windowTitle(), NoBase);
        // The message box has closed by now; the focus goes to the address so that typing can go
        // on there.
        edURL->setFocus();
        return false;
    }
    TextBuffA = answer.TextBuffA;
    return true;
}

TMetaForm::TMetaForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagMeta);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Left without entries here, because the names to suggest depend on Mode, which is known only
    // in FormShow. The window title is replaced there as well.
    Named = TagNamed(new QComboBox(this), "Named");
    Named->setEditable(true);
    Contented = TagNamed(new QLineEdit(this), "Contented");
    grid->addWidget(TagCaption(QStringLiteral("&Name:"), Named, this), 0, 0);
    grid->addWidget(Named, 0, 1);
    grid->addWidget(TagCaption(QStringLiteral("&Content:"), Contented, this), 1, 0);
    grid->addWidget(Contented, 1, 1);
    grid->setColumnStretch(1, 1);
    main->addLayout(grid);
    main->addStretch(1);
    AddButtons(main);
    setMinimumWidth(360);
}

void TMetaForm::FormShow() {
    // Taken from the request, where ElemShowMeta has put it. BuildAnswer relies on it later to
    // choose between name and http-equiv.
    Mode = Data.iData;
    // Emptied before the suggestions are added, so that showing the form again does not pile them
    // up or mix the two sets.
    Named->clear();
    if (Mode == 1) {
        setWindowTitle(captTagSystemMeta);
        Named->addItems({QStringLiteral("content-type"), QStringLiteral("refresh")});
    } else {
        setWindowTitle(captTagUserMeta);
        Named->addItems({QStringLiteral("author"), QStringLiteral("description"),
                         QStringLiteral("generator"), QStringLiteral("keywords")});
    }
    // Adding entries to an empty combo box selects the first one, which would leave "content-type"
    // or "author" in the field as if the user had chosen it.
    Named->setCurrentText(QString());
    Contented->clear();
}

bool TMetaForm::BuildAnswer() {
    // Filled by position: mode, name, content. Blank fields are not refused here, unlike in the
    // base dialog.
    TextBuffA = BuildMetaAnswer({Mode, Named->currentText(), Contented->text()}, Data).TextBuffA;
    return true;
}

TMetaRefForm::TMetaRefForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagMetaRefresh);
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Redirect Settings"), this);
    auto* grid = new QGridLayout(group);
    edSec = TagNumberField(group, "edSec", 0, 9999);
    // Four characters are just enough for 9999, the upper number given to the field.
    edSec->setMaxLength(4);
    edUrl = TagNamed(new QLineEdit(group), "edUrl");
    auto* seconds = new QHBoxLayout;
    seconds->addWidget(edSec);
    seconds->addWidget(new QLabel(QStringLiteral("seconds"), group));
    seconds->addStretch(1);
    grid->addWidget(TagCaption(QStringLiteral("&After"), edSec, group), 0, 0);
    grid->addLayout(seconds, 0, 1);
    grid->addWidget(TagCaption(QStringLiteral("Go to &URL:"), edUrl, group), 1, 0);
    grid->addWidget(edUrl, 1, 1);
    grid->setColumnStretch(1, 1);
    main->addWidget(group);
    main->addStretch(1);
    AddButtons(main);
    setMinimumWidth(380);
}

void TMetaRefForm::FormShow() {
    const TMetaRefreshState s;
    edSec->setText(s.Seconds);
    edUrl->setText(s.Url);
}

bool TMetaRefForm::BuildAnswer() {
    TextBuffA = BuildMetaRefreshAnswer({edSec->text(), edUrl->text()}, Data).TextBuffA;
    return true;
}

// ---- The entries

int ShowLineDialog(const TGetAppData& Data, TSetAppData& Result) {
    // The line and the inline frame name tdrEditTag as their second code, since their forms can
    // load an existing tag. The insert-only dialogs pass the same code twice.
    return RunTagForm<TLineForm>(Data, Result, tdrInsert, tdrEditTag);
}

int ShowIframeDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TIframeForm>(Data, Result, tdrSurround, tdrEditTag);
}

int ShowFrameDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TFrameForm>(Data, Result, tdrInsert, tdrInsert);
}

int ShowFramesetDialog(const TGetAppData& Data, TSetAppData& Result) {
    // Surround rather than insert, because the answer has an opening and a closing text.
    return RunTagForm<TFramesetForm>(Data, Result, tdrSurround, tdrSurround);
}

int ShowBaseDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TBaseForm>(Data, Result, tdrInsert, tdrInsert);
}

namespace {

int ElemShowMeta(const TGetAppData& Data, TSetAppData& Result, int Mode) {
    // The caller's request is const, so the mode goes into a copy. It replaces any iData the
    // caller had set.
    TGetAppData request = Data;
    request.iData = Mode;
    return RunTagForm<TMetaForm>(request, Result, tdrInsert, tdrInsert);
}

} // namespace

int ShowUserMetaDialog(const TGetAppData& Data, TSetAppData& Result) {
    // Mode 0 offers names such as "author" and writes a name attribute; the system variant below
    // passes 1 for http-equiv.
    return ElemShowMeta(Data, Result, 0);
}

int ShowSystemMetaDialog(const TGetAppData& Data, TSetAppData& Result) {
    return ElemShowMeta(Data, Result, 1);
}

int ShowMetaRefreshDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TMetaRefForm>(Data, Result, tdrInsert, tdrInsert);
}
