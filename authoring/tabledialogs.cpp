/*
 * Turns the attributes of a table or cell tag into the fields of a dialog, and the fields back
 * into either a new tag or a list of changes to the old one. On showing, a form parses the tag
 * into a state struct, fills its controls from it and, when editing, reads them back as the
 * baseline. On OK the state is read again and given to a build function together with that
 * baseline, or with null for a new tag. A shared writer compares the two states field by field and
 * moves changed legacy attributes into the style. The style text has no control of its own, so it
 * travels through each form's StyleValue member.
 */
#include "authoring/tabledialogs.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"
#include "language/cssdeclarations.h"
#include "language/cssreaders.h"
#include "shell/colorswatch.h"
#include "shell/constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

// ---- rules

namespace {

// A legacy "width" or "height" attribute: its number, and its unit only when it is a
// percentage (a plain number is pixels, which the unit combo already shows).
void ReadTableLegacyLength(const QString& Value, QString& Number, QString& Unit) {
    // The unit is left alone for a plain number, so the caller must pass in a state whose unit
    // already holds its default. With "50%" both number and unit are taken from the value; with
    // "300" only the number changes.
    Number = TagNumber(Value);
    if (Value.trimmed().endsWith(u'%'))
        Unit = TagUnit(Value);
}

// A length the style declares, any unit; nothing when the style has none.
void ReadTableStyleLength(const QString& Style, const QString& Property, QString& Number,
                          QString& Unit) {
    // Number and unit are replaced together or not at all. If a tag has width="50%" and a style
    // width of 300px, the result is 300 with px, never the style's number beside the attribute's
    // unit.
    const QString value = GetStyleProperty(Style, Property);
    if (value.isEmpty())
        return;
    Number = TagNumber(value);
    Unit = TagUnit(value);
}

// A colour the style declares; the legacy one stays when it declares none.
void ReadTableStyleColor(const QString& Style, const QString& Property, QString& Color) {
    // Call this after the legacy attribute has been read, since a declared colour overwrites
    // whatever Color holds by then.
    const QString value = GetStyleProperty(Style, Property);
    if (!value.isEmpty())
        Color = TagColorHex(value);
}

// A length field and its unit into the style; an empty field leaves what the style has.
void WriteTableStyleLength(QString& Style, const QString& Property, const QString& Number,
                           const QString& Unit) {
    // Unit may carry spaces from an editable text, and CSS allows none between a number and its
    // unit, so it is trimmed: "50" and " % " give "50%".
    if (!Number.isEmpty())
        SetStyleProperty(Style, Property, Number + Unit.trimmed());
}

// A row or column count: empty (no rows or cells) or a whole number; a negative one counts as
// none. False for anything else.
bool TableCount(const QString& Text, int& Count) {
    // Count is set before any return, so the caller finds 0 and not an old value after an empty or
    // rejected text.
    Count = 0;
    if (Text.isEmpty())
        return true;
    // The characters are checked first because toInt alone is more lenient: it would take a
    // leading plus sign or surrounding spaces, as in "+5" or " 5".
    for (QChar c : Text)
        if (c != u'-' && (c < u'0' || c > u'9'))
            return false;
    // A text of allowed characters can still be no number: "-" and "1-2" pass the loop and fail
    // here, and so does a number too large for an int.
    bool ok = false;
    const int value = Text.toInt(&ok);
    if (!ok)
        return false;
    // "-3" is accepted but yields 0, so the loops that write the grid simply do not run and no
    // error is shown.
    Count = qMax(0, value);
    return true;
}

// What a table dialog writes into the tag it builds. With nothing shown (a new tag) every field
// is written; editing, only the fields changed from what the dialog showed: such a field drops
// its legacy attributes and writes itself, while the others keep their attributes and
// declarations as the tag wrote them (a bare "nowrap", a "bgcolor"), so that OK without a
// change writes nothing.
template <class TState> class TTableTagWriter {
public:
    TTableTagWriter(const QString& Element, const TState& State, const TState* Shown)
        : Texts(Element), Style(State.StyleValue), Now(State), Shown(Shown) {}

    // Whether any of these fields differs from what was shown; always true with nothing shown.
    template <class... TFields> bool Changed(TFields TState::*... Fields) const {
        // The fold is true as soon as one of the listed fields differs, so a length is tested by
        // number and unit together: 50 px turned into 50 % counts as changed although the number
        // is the same. The null test must come first, as Shown is dereferenced after it.
        return !Shown || ((Now.*Fields != Shown->*Fields) || ...);
    }
    // A legacy attribute the field is read from, removed when the field changed.
    void Drop(const char* Name, bool Changed) {
        // The empty value with the default flag set asks for removal, whatever the field now
        // holds. The new value is written separately as a style declaration, so the tag does not
        // end up with both forms.
        if (Changed)
            Texts.SetOrRemove(QLatin1String(Name), QString(), true);
    }
    // An attribute the field writes itself: removed when empty or Default.
    void Attribute(const QString& Name, const QString& Value, bool Default, bool Changed) {
        // Unlike the fields that move into the style, these stay attributes. The caller decides
        // what counts as the default, and passes the comparison result rather than the default
        // text.
        if (Changed)
            Texts.SetOrRemove(Name, Value, Default);
    }
    // Edits only the writer's own copy of the style. Nothing reaches the tag until Close, so
    // several declarations can be made in turn and still produce one style attribute.
    void Length(const QString& Property, const QString& Number, const QString& Unit, bool Changed) {
        if (Changed)
            WriteTableStyleLength(Style, Property, Number, Unit);
    }
    void Declaration(const QString& Property, const QString& Value, bool Changed) {
        if (Changed)
            SetStyleProperty(Style, Property, Value);
    }
    // The style, when some field changed it, and both tags closed.
    void Close() {
        // Now.StyleValue is still the text the tag came with, because the dialogs have no control
        // that edits it. Comparing against it shows whether any Length or Declaration call had an
        // effect; if none had, an edited tag keeps its style attribute exactly as written.
        if (!Shown || Style != Now.StyleValue)
            Texts.SetOrRemove(QStringLiteral("style"), Style);
        // Has to be the last step: attributes and declarations must all be in place before the
        // start tag is closed, and callers read Texts only after this.
        Texts.CloseStart();
    }

    TTagTexts Texts;

private:
    // A working copy that starts as the state's style, so declarations the dialog does not know
    // about are carried along while its own are set.
    QString Style;
    // Held by reference, and Shown by pointer, so both states must outlive the writer. The build
    // functions meet this by creating it as a local beside their own parameters.
    const TState& Now;
    const TState* Shown;
};

} // namespace

// Fills State in two passes: legacy attributes first, then the style, which wins as it does in a
// browser. Fields that neither mentions keep the values State came with, so pass a freshly made
// state. Rows and Columns are not read from the tag.
void ReadTableAttributes(TTableState& State, const QString& Attributes) {
    for (const TTagAttribute& a : ReadTagAttributes(Attributes)) {
        if (a.Name == u"width")
            ReadTableLegacyLength(a.Value, State.Width, State.WidthUnit);
        else if (a.Name == u"height")
            ReadTableLegacyLength(a.Value, State.Height, State.HeightUnit);
        else if (a.Name == u"cellpadding")
            State.CellPad = TagNumber(a.Value);
        else if (a.Name == u"cellspacing")
            State.CellSp = TagNumber(a.Value);
        else if (a.Name == u"bgcolor")
            State.BgColor = TagColorHex(a.Value);
        else if (a.Name == u"bordercolor")
            State.BorderColor = TagColorHex(a.Value);
        else if (a.Name == u"style")
            State.StyleValue = a.Value;
    }
    // The style is examined only after the loop, so the result does not depend on whether the
    // style attribute stands before or after width, height or bgcolor in the tag. The reference
    // stays valid because the readers below change other fields of State.
    const QString& style = State.StyleValue;
    // Assigned outright, so a missing declaration or "separate" both give false. Lower-casing is
    // needed because CSS keywords ignore case.
    State.Collapse = GetStyleProperty(style, QStringLiteral("border-collapse")).toLower() ==
                     QLatin1String("collapse");
    ReadTableStyleColor(style, QStringLiteral("background-color"), State.BgColor);
    ReadTableStyleColor(style, QStringLiteral("border-color"), State.BorderColor);
    ReadTableStyleLength(style, QStringLiteral("border-width"), State.Border, State.BorderUnit);
    ReadTableStyleLength(style, QStringLiteral("width"), State.Width, State.WidthUnit);
    ReadTableStyleLength(style, QStringLiteral("height"), State.Height, State.HeightUnit);
    const QString floating = GetStyleProperty(style, QStringLiteral("float"));
    if (!floating.isEmpty())
        State.Float = floating;
}

// Returns false with Error set when a count is not a whole number; Result is then left as the
// caller passed it. Shown must be null for a new table, which writes every field, and the baseline
// state when editing, which writes only differences.
bool BuildTableAnswer(const TTableState& State, const TGetAppData& Data, TSetAppData& Result,
                      QString& Error, const TTableState* Shown) {
    int rows = 0;
    int columns = 0;
    if (!TableCount(State.Rows, rows) || !TableCount(State.Columns, columns)) {
        Error = Integ;
        return false;
    }
    using S = TTableState;
    TTableTagWriter<S> w(QStringLiteral("table"), State, Shown);
    // These four results are kept because each is used twice: to drop the legacy attribute and to
    // write the declaration that replaces it. Both must follow the same answer, or a colour could
    // lose its bgcolor without gaining a background-color, or have both.
    const bool width = w.Changed(&S::Width, &S::WidthUnit);
    const bool height = w.Changed(&S::Height, &S::HeightUnit);
    const bool bgcolor = w.Changed(&S::BgColor);
    const bool bordercolor = w.Changed(&S::BorderColor);
    w.Drop("width", width);
    w.Drop("height", height);
    w.Drop("bordercolor", bordercolor);
    w.Drop("bgcolor", bgcolor);
    // A cell padding of 1 and, below, a cell spacing of 2 are what browsers use without the
    // attributes, so these values remove the attribute instead of writing it.
    w.Attribute(QStringLiteral("cellpadding"), State.CellPad, State.CellPad == u"1",
                w.Changed(&S::CellPad));
    w.Attribute(QStringLiteral("cellspacing"), State.CellSp, State.CellSp == u"2",
                w.Changed(&S::CellSp));
    // The style is built up from here to Close. For a table whose bgcolor was the only thing
    // changed, just the background-color declaration is written and all the other calls do
    // nothing.
    w.Length(QStringLiteral("width"), State.Width, State.WidthUnit, width);
    w.Length(QStringLiteral("height"), State.Height, State.HeightUnit, height);
    w.Length(QStringLiteral("border-width"), State.Border, State.BorderUnit,
             w.Changed(&S::Border, &S::BorderUnit));
    w.Declaration(QStringLiteral("float"), State.Float.trimmed(), w.Changed(&S::Float));
    w.Declaration(QStringLiteral("background-color"), State.BgColor, bgcolor);
    w.Declaration(QStringLiteral("border-color"), State.BorderColor, bordercolor);
    w.Declaration(QStringLiteral("border-collapse"),
                  State.Collapse ? QStringLiteral("collapse") : QString(), w.Changed(&S::Collapse));
    w.Close();
    const TTagTexts& t = w.Texts;

    // Starts from an empty answer so that no buffer keeps text from an earlier use of Result.
    Result = TSetAppData();
    // An edit is answered with two separate texts, what to set and what to remove, and stops here:
    // the rows and cells of an existing table are not touched.
    if (IsTagEdit(Data)) {
        Result.TextBuffA = t.Set;
        Result.TextBuffB = t.Remove;
        return true;
    }
    const QString crlf = QStringLiteral("\r\n");
    const QString& indent = Data.CodeIndent;
    QString grid;
    // Rows are indented once and cells twice with the caller's own indent. For 2 rows and 3
    // columns each row gives five lines, "<tr>", three cells and "</tr>", so the grid has ten.
    // With 0 columns the rows are written empty; with 0 rows the grid is empty and the end tag
    // follows on the line after the start tag.
    for (int r = 0; r < rows; ++r) {
        grid += indent + QStringLiteral("<tr>") + crlf;
        for (int c = 0; c < columns; ++c)
            grid += indent + indent + QStringLiteral("<td></td>") + crlf;
        grid += indent + QStringLiteral("</tr>") + crlf;
    }
    Result.TextBuffA = t.Set + crlf + grid + QStringLiteral("</table>");
    return true;
}

// Works like ReadTableAttributes, with the style overriding the attributes. For nowrap the mere
// presence of the attribute counts and its value is ignored. The entry named "#tag#" is not an
// attribute of the cell but carries the element's name, from which Header is set: "TH" gives true,
// "td" false.
void ReadCellAttributes(TCellState& State, const QString& Attributes) {
    for (const TTagAttribute& a : ReadTagAttributes(Attributes)) {
        if (a.Name == u"align")
            State.TextAlign = a.Value.toLower();
        else if (a.Name == u"valign")
            State.VerticalAlign = a.Value.toLower();
        else if (a.Name == u"width")
            ReadTableLegacyLength(a.Value, State.Width, State.WidthUnit);
        else if (a.Name == u"height")
            ReadTableLegacyLength(a.Value, State.Height, State.HeightUnit);
        else if (a.Name == u"nowrap")
            State.Nowrap = true;
        else if (a.Name == u"rowspan")
            State.RowSpan = TagNumber(a.Value);
        else if (a.Name == u"colspan")
            State.ColSpan = TagNumber(a.Value);
        else if (a.Name == u"bgcolor")
            State.BgColor = TagColorHex(a.Value);
        else if (a.Name == u"bordercolor")
            State.BorderColor = TagColorHex(a.Value);
        else if (a.Name == u"style")
            State.StyleValue = a.Value;
        else if (a.Name == u"#tag#")
            State.Header = a.Value.trimmed().toLower() == u"th";
    }
    const QString& style = State.StyleValue;
    ReadTableStyleColor(style, QStringLiteral("background-color"), State.BgColor);
    ReadTableStyleColor(style, QStringLiteral("border-color"), State.BorderColor);
    ReadTableStyleLength(style, QStringLiteral("width"), State.Width, State.WidthUnit);
    ReadTableStyleLength(style, QStringLiteral("height"), State.Height, State.HeightUnit);
    // An alignment from the style replaces the one from the align attribute only when it is
    // declared, so a cell with just align="right" still shows "right".
    const QString align = GetStyleProperty(style, QStringLiteral("text-align"));
    if (!align.isEmpty())
        State.TextAlign = align;
    const QString valign = GetStyleProperty(style, QStringLiteral("vertical-align"));
    if (!valign.isEmpty())
        State.VerticalAlign = valign;
    if (GetStyleProperty(style, QStringLiteral("white-space")).toLower() == u"nowrap")
        State.Nowrap = true;
}

namespace {

// A span of 0 means none at all, which is the default span of 1.
QString CellSpan(const QString& Span) {
    bool ok = false;
    return Span.toDouble(&ok) == 0 && ok ? QStringLiteral("1") : Span;
}

} // namespace

// Has no failing case, unlike BuildTableAnswer. Shown follows the same rule: null for a new cell,
// the baseline when editing.
void BuildCellAnswer(const TCellState& State, const TGetAppData& Data, TSetAppData& Result,
                     const TCellState* Shown) {
    const QString element = State.Header ? QStringLiteral("th") : QStringLiteral("td");
    using S = TCellState;
    TTableTagWriter<S> w(element, State, Shown);
    const bool align = w.Changed(&S::TextAlign);
    const bool valign = w.Changed(&S::VerticalAlign);
    const bool width = w.Changed(&S::Width, &S::WidthUnit);
    const bool height = w.Changed(&S::Height, &S::HeightUnit);
    // One flag again drives both forms: the nowrap attribute is dropped and white-space is written
    // in its place. A cell with a bare "nowrap" that the user left alone keeps it as it is.
    const bool nowrap = w.Changed(&S::Nowrap);
    const bool bgcolor = w.Changed(&S::BgColor);
    const bool bordercolor = w.Changed(&S::BorderColor);
    w.Drop("align", align);
    w.Drop("valign", valign);
    w.Drop("width", width);
    w.Drop("height", height);
    w.Drop("nowrap", nowrap);
    const QString colSpan = CellSpan(State.ColSpan);
    const QString rowSpan = CellSpan(State.RowSpan);
    // The changed test uses the text in the field, while the value written has gone through
    // CellSpan. A colspan altered from 3 to 0 is therefore seen as a change and removes the
    // attribute.
    w.Attribute(QStringLiteral("colspan"), colSpan, colSpan == u"1", w.Changed(&S::ColSpan));
    w.Attribute(QStringLiteral("rowspan"), rowSpan, rowSpan == u"1", w.Changed(&S::RowSpan));
    w.Drop("bordercolor", bordercolor);
    w.Drop("bgcolor", bgcolor);
    w.Length(QStringLiteral("width"), State.Width, State.WidthUnit, width);
    w.Length(QStringLiteral("height"), State.Height, State.HeightUnit, height);
    w.Declaration(QStringLiteral("text-align"), State.TextAlign.trimmed(), align);
    w.Declaration(QStringLiteral("vertical-align"), State.VerticalAlign.trimmed(), valign);
    w.Declaration(QStringLiteral("background-color"), State.BgColor, bgcolor);
    w.Declaration(QStringLiteral("border-color"), State.BorderColor, bordercolor);
    w.Declaration(QStringLiteral("white-space"),
                  State.Nowrap ? QStringLiteral("nowrap") : QString(), nowrap);
    w.Close();
    const TTagTexts& t = w.Texts;

    Result = TSetAppData();
    Result.TextBuffA = t.Set;
    // The meaning of TextBuffB depends on the mode: attributes to remove when editing, the end tag
    // for a new cell. Header is not among the compared fields, so in an edit the element name goes
    // along in TextBuffC, whether or not the cell switched between td and th.
    if (IsTagEdit(Data)) {
        Result.TextBuffB = t.Remove;
        Result.TextBuffC = element;
    } else {
        Result.TextBuffB = QStringLiteral("</") + element + u'>';
    }
}

// ---- the forms

namespace {

// A caption in column 0 of Grid's row Row, its buddy Field beside it, and Extra after that.
void TableRow(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Field,
              QWidget* Extra = nullptr) {
    // The caption's parent is the widget the grid is installed on, so Grid must already belong to
    // one, as those made by TableGroup do. A field created as a child of the form is moved into
    // that group when it is added to the grid.
    auto* label = TagCaption(Caption, Field, Grid->parentWidget());
    Grid->addWidget(label, Row, 0);
    if (Extra) {
        Grid->addWidget(Field, Row, 1);
        Grid->addWidget(Extra, Row, 2);
    } else {
        Grid->addWidget(Field, Row, 1, 1, 2);
    }
}

// Returns the grid of a new captioned group, ready for TableRow. Column 1 takes the spare width,
// so fields grow with the dialog while captions and units keep their size. Qt's parent chain owns
// both objects.
QGridLayout* TableGroup(QVBoxLayout* Layout, QWidget* Parent, const QString& Caption) {
    auto* group = new QGroupBox(Caption, Parent);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    Layout->addWidget(group);
    return grid;
}

} // namespace

TTableForm::TTableForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TTableForm"));
    setWindowTitle(captTagTable);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    // Made in the order they stand, which is the order Tab takes them in.
    edRows = TagNumberField(this, "edRows", 0, 99);
    edColumns = TagNumberField(this, "edColumns", 0, 99);
    // Two characters are enough for the upper limit of 99 given to both fields.
    edColumns->setMaxLength(2);
    edRows->setMaxLength(2);
    // TagCaption is called directly here and given the form as parent, because the top grid
    // belongs to no widget until addLayout below. The letters marked with & differ throughout this
    // form (R, C, W, H, F, S, E, L); a repeated one would make Alt with that letter ambiguous.
    auto* columnsLabel = TagCaption(QStringLiteral("&Columns:"), edColumns, this);
    auto* rowsLabel = TagCaption(QStringLiteral("&Rows:"), edRows, this);
    top->addWidget(rowsLabel, 0, 0);
    top->addWidget(edRows, 0, 1);
    top->addWidget(columnsLabel, 0, 2);
    top->addWidget(edColumns, 0, 3);
    // Column 4 holds nothing and takes all spare width, which keeps the two short count fields
    // together at the left.
    top->setColumnStretch(4, 1);
    layout->addLayout(top);

    QGridLayout* size = TableGroup(layout, this, QStringLiteral("Layout"));
    edWidth = TagNumberField(this, "edWidth", 0, 9999);
    edWidth->AllowDecimal = true;
    cbxWidth = TagCombo(this, "cbxWidth", {QStringLiteral("px"), QStringLiteral("%")}, true);
    TableRow(size, 0, QStringLiteral("&Width:"), edWidth, cbxWidth);
    edHeight = TagNumberField(this, "edHeight", 0, 9999);
    edHeight->AllowDecimal = true;
    cbxHeight = TagCombo(this, "cbxHeight", {QStringLiteral("px"), QStringLiteral("%")}, true);
    TableRow(size, 1, QStringLiteral("&Height:"), edHeight, cbxHeight);
    cbxFloat = TagCombo(this, "cbxFloat", {QStringLiteral("left"), QStringLiteral("right")}, true);
    TableRow(size, 2, QStringLiteral("&Float:"), cbxFloat);

    QGridLayout* borders = TableGroup(layout, this, QStringLiteral("Borders and Colors"));
    const TTagSwatch bg = CreateTagSwatch(this, QStringLiteral("pnlBgColor"));
    pnlBgColor = bg.Panel;
    btnDefBgColor = bg.Reset;
    TableRow(borders, 0, QStringLiteral("Background color:"), bg.Row);
    const TTagSwatch border = CreateTagSwatch(this, QStringLiteral("pnlBorderColor"));
    pnlBorderColor = border.Panel;
    btnDefBorderColor = border.Reset;
    TableRow(borders, 1, QStringLiteral("Border color:"), border.Row);
    edBorder = TagNumberField(this, "edBorder", 0, 9999);
    edBorder->AllowDecimal = true;
    cbxBorder = TagCombo(this, "cbxBorder", {QStringLiteral("px")}, true);
    TableRow(borders, 2, QStringLiteral("Border &size:"), edBorder, cbxBorder);
    cbCollapse = new QCheckBox(QStringLiteral("Border collapse"), this);
    cbCollapse->setObjectName(QStringLiteral("cbCollapse"));
    borders->addWidget(cbCollapse, 3, 0, 1, 3);

    QGridLayout* legacy = TableGroup(layout, this, QStringLiteral("Legacy (not recommended)"));
    edCellPad = TagNumberField(this, "edCellPad", 0, 9999);
    TableRow(legacy, 0, QStringLiteral("C&ell padding:"), edCellPad);
    edCellSp = TagNumberField(this, "edCellSp", 0, 9999);
    TableRow(legacy, 1, QStringLiteral("Ce&ll spacing:"), edCellSp);

    AddButtons(layout);
}

// The counterpart of ReadState: a field added to one must be added to the other, or an edit would
// lose it or never see it change. StyleValue is stored in the form since no control shows it.
void TTableForm::ShowState(const TTableState& State) {
    edRows->setText(State.Rows);
    edColumns->setText(State.Columns);
    edWidth->setText(State.Width);
    SetTagComboText(cbxWidth, State.WidthUnit);
    edHeight->setText(State.Height);
    SetTagComboText(cbxHeight, State.HeightUnit);
    SetTagComboText(cbxFloat, State.Float);
    SetTagSwatchCss(pnlBgColor, State.BgColor);
    SetTagSwatchCss(pnlBorderColor, State.BorderColor);
    edBorder->setText(State.Border);
    SetTagComboText(cbxBorder, State.BorderUnit);
    cbCollapse->setChecked(State.Collapse);
    edCellPad->setText(State.CellPad);
    edCellSp->setText(State.CellSp);
    StyleValue = State.StyleValue;
}

// Used twice per edit, for the baseline in FormShow and for the answer in BuildAnswer. Any
// adjustment a control makes to a text is therefore in both states and does not count as a change.
TTableState TTableForm::ReadState() const {
    TTableState s;
    s.Rows = edRows->text();
    s.Columns = edColumns->text();
    s.Width = edWidth->text();
    s.WidthUnit = cbxWidth->currentText();
    s.Height = edHeight->text();
    s.HeightUnit = cbxHeight->currentText();
    s.Float = cbxFloat->currentText();
    s.BgColor = TagSwatchHex(pnlBgColor);
    s.BorderColor = TagSwatchHex(pnlBorderColor);
    s.Border = edBorder->text();
    s.BorderUnit = cbxBorder->currentText();
    s.Collapse = cbCollapse->isChecked();
    s.CellPad = edCellPad->text();
    s.CellSp = edCellSp->text();
    s.StyleValue = StyleValue;
    return s;
}

// A new table shows the state's defaults and leaves FShown unused. For an edit the order matters:
// the tag is read, shown, and only then read back as the baseline.
void TTableForm::FormShow() {
    TTableState state;
    if (!Editing()) {
        ShowState(state);
        edRows->setFocus();
        return;
    }
    ReadTableAttributes(state, Data.sData);
    ShowState(state);
    // What the controls show, read back through them, so that OK can tell what was changed.
    FShown = ReadState();
    // The grid is written only with a new table.
    for (TTagNumberEdit* count : {edRows, edColumns}) {
        // Grey is set for all three colour groups, because a disabled widget is painted with the
        // Disabled group and setting just the active one would not show.
        QPalette silver = count->palette();
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            silver.setColor(group, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        count->setPalette(silver);
        count->setEnabled(false);
    }
    // The count fields are disabled by now and cannot take the focus, so it goes to the first
    // field that can be edited.
    edWidth->setFocus();
}

// When the counts are invalid, the message is shown and false is returned before TakeAnswer, so
// the form never takes an incomplete answer. FShown is passed only when editing, as FormShow fills
// it only then.
bool TTableForm::BuildAnswer() {
    TSetAppData answer;
    QString error;
    if (!BuildTableAnswer(ReadState(), Data, answer, error, Editing() ? &FShown : nullptr)) {
        QMessageBox box(QMessageBox::Critical, AppTitle, error, QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    TakeAnswer(answer);
    return true;
}

TCellForm::TCellForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TCellForm"));
    setWindowTitle(captTagCell);
    auto* layout = new QVBoxLayout(this);

    QGridLayout* size = TableGroup(layout, this, QStringLiteral("Layout"));
    // The fields start at 1, the smallest span that means anything, but the text put in by
    // ShowState comes from the tag, so CellSpan deals with a 0 on the way out.
    edColSpan = TagNumberField(this, "edColSpan", 1, 9999);
    TableRow(size, 0, QStringLiteral("Col&umns spanned:"), edColSpan);
    edRowSpan = TagNumberField(this, "edRowSpan", 1, 9999);
    TableRow(size, 1, QStringLiteral("&Rows spanned:"), edRowSpan);
    edWidth = TagNumberField(this, "edWidth", 0, 9999, false);
    edWidth->AllowDecimal = true;
    cbxWidth = TagCombo(this, "cbxWidth", {QStringLiteral("px"), QStringLiteral("%")}, true);
    TableRow(size, 2, QStringLiteral("&Width:"), edWidth, cbxWidth);
    edHeight = TagNumberField(this, "edHeight", 0, 9999);
    edHeight->AllowDecimal = true;
    cbxHeight = TagCombo(this, "cbxHeight", {QStringLiteral("px"), QStringLiteral("%")}, true);
    TableRow(size, 3, QStringLiteral("&Height:"), edHeight, cbxHeight);
    cbHCell = new QCheckBox(QStringLiteral("H&eader cell"), this);
    cbHCell->setObjectName(QStringLiteral("cbHCell"));
    size->addWidget(cbHCell, 4, 0, 1, 3);

    QGridLayout* colors = TableGroup(layout, this, QStringLiteral("Colors"));
    const TTagSwatch bg = CreateTagSwatch(this, QStringLiteral("pnlBgColor"));
    pnlBgColor = bg.Panel;
    btnDefBgColor = bg.Reset;
    TableRow(colors, 0, QStringLiteral("Background color:"), bg.Row);
    const TTagSwatch border = CreateTagSwatch(this, QStringLiteral("pnlBorderColor"));
    pnlBorderColor = border.Panel;
    btnDefBorderColor = border.Reset;
    TableRow(colors, 1, QStringLiteral("Border color:"), border.Row);

    QGridLayout* text = TableGroup(layout, this, QStringLiteral("Text"));
    cbxTAlign = TagCombo(this, "cbxTAlign",
                         {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center"),
                          QStringLiteral("justify")},
                         true);
    TableRow(text, 0, QStringLiteral("Text align:"), cbxTAlign);
    cbxVAlign = TagCombo(this, "cbxVAlign",
                         {QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("bottom"),
                          QStringLiteral("baseline")},
                         true);
    TableRow(text, 1, QStringLiteral("Vertical align:"), cbxVAlign);
    cbNowrap = new QCheckBox(QStringLiteral("&No wrap"), this);
    cbNowrap->setObjectName(QStringLiteral("cbNowrap"));
    text->addWidget(cbNowrap, 2, 0, 1, 3);

    AddButtons(layout);
}

// Keep in step with ReadState below, field for field. The header box has no part in the
// attributes: it decides between td and th when the answer is built.
void TCellForm::ShowState(const TCellState& State) {
    edColSpan->setText(State.ColSpan);
    edRowSpan->setText(State.RowSpan);
    edWidth->setText(State.Width);
    SetTagComboText(cbxWidth, State.WidthUnit);
    edHeight->setText(State.Height);
    SetTagComboText(cbxHeight, State.HeightUnit);
    cbHCell->setChecked(State.Header);
    SetTagSwatchCss(pnlBgColor, State.BgColor);
    SetTagSwatchCss(pnlBorderColor, State.BorderColor);
    SetTagComboText(cbxTAlign, State.TextAlign);
    SetTagComboText(cbxVAlign, State.VerticalAlign);
    cbNowrap->setChecked(State.Nowrap);
    StyleValue = State.StyleValue;
}

TCellState TCellForm::ReadState() const {
    TCellState s;
    s.ColSpan = edColSpan->text();
    s.RowSpan = edRowSpan->text();
    s.Width = edWidth->text();
    s.WidthUnit = cbxWidth->currentText();
    s.Height = edHeight->text();
    s.HeightUnit = cbxHeight->currentText();
    s.Header = cbHCell->isChecked();
    s.BgColor = TagSwatchHex(pnlBgColor);
    s.BorderColor = TagSwatchHex(pnlBorderColor);
    s.TextAlign = cbxTAlign->currentText();
    s.VerticalAlign = cbxVAlign->currentText();
    s.Nowrap = cbNowrap->isChecked();
    s.StyleValue = StyleValue;
    return s;
}

// The baseline is taken for a new cell too, but BuildAnswer passes it on only when editing, so
// every field of a new cell is still written.
void TCellForm::FormShow() {
    TCellState state;
    if (Editing())
        ReadCellAttributes(state, Data.sData);
    ShowState(state);
    // What the controls show, read back through them, so that OK can tell what was changed.
    FShown = ReadState();
}

// Succeeds in every case, since BuildCellAnswer reports no errors.
bool TCellForm::BuildAnswer() {
    TSetAppData answer;
    BuildCellAnswer(ReadState(), Data, answer, Editing() ? &FShown : nullptr);
    TakeAnswer(answer);
    return true;
}

// ---- the entries

int ShowTableDialog(const TGetAppData& Data, TSetAppData& Result) {
    // A new table is one finished text, start tag to end tag, in TextBuffA, and so is answered
    // with tdrInsert; an edited one is answered with tdrEditTag.
    return RunTagForm<TTableForm>(Data, Result, tdrInsert, tdrEditTag);
}

// A new cell comes as two texts, the start tag and the end tag, to stand around the content; hence
// tdrSurround here where the table has tdrInsert.
int ShowCellDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TCellForm>(Data, Result, tdrSurround, tdrEditTag);
}
