/*
 * Turns HTML form elements into dialog fields and back again. The entry functions at the end start
 * a dialog class through RunTagForm. Its FormShow makes a state record, fills it from the tag text
 * in Data.sData when a tag is being edited, and copies it to the widgets. Its BuildAnswer gathers
 * the widgets into a new record, has the matching build function write it through TTagTexts, and
 * passes the result to TakeAnswer. No record outlives the method that made it, so between the two
 * calls the values live only in the widgets and in Data.
 */
#include "authoring/formfielddialogs.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// ---- reading

namespace {

// The entry of List equal to Value (lower-cased), else Fallback.
QString FormFieldEntry(const QStringList& List, const QString& Value, const QString& Fallback) {
    // Only Value is lower-cased, so the entries of List must be lower case themselves. "EMAIL"
    // finds "email", while a type outside the list, such as "color", gives Fallback. The result
    // can therefore be looked up in the combo box that was filled from the same list.
    const QString v = Value.toLower();
    return List.contains(v) ? v : Fallback;
}

} // namespace

// Overwrites only the fields whose attribute occurs in the list; the others keep what the caller
// put there, so defaults must be set or cleared before the call. If a name comes up twice, the
// later value wins. Attributes not named here are skipped.
void ReadFormAttributes(TFormState& State, const QString& AttributeList) {
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"action")
            State.Action = a.Value;
        else if (a.Name == u"method")
            State.Method = a.Value;
        else if (a.Name == u"target")
            State.Target = a.Value;
        else if (a.Name == u"enctype")
            State.Encoding = a.Value;
    }
}

// The two modes give TextBuffB different meanings: the list of attributes to remove when editing,
// the end tag when inserting. Editing must therefore agree with the way the answer is going to be
// applied.
TSetAppData BuildFormAnswer(const TFormState& State, bool Editing) {
    TTagTexts t(QStringLiteral("form"));
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    t.SetOrRemove(QStringLiteral("name"), State.Name);
    t.Always(QStringLiteral("action"), State.Action);
    t.SetOrRemove(QStringLiteral("method"), State.Method);
    t.SetOrRemove(QStringLiteral("enctype"), State.Encoding);
    t.SetOrRemove(QStringLiteral("target"), State.Target);
    // The attributes have to be added before this point, because it finishes the start tag that is
    // read from t.Set below.
    t.CloseStart();
    TSetAppData out;
    if (Editing) {
        out.TextBuffA = t.Set;
        out.TextBuffB = t.Remove;
    } else {
        // A new tag has no old attributes, so t.Remove is left out here and its buffer is free for
        // the end tag.
        out.TextBuffA = t.Set + QStringLiteral("\r\n\r\n");
        out.TextBuffB = QStringLiteral("</form>");
    }
    return out;
}

// The constructor fills the combo box from this list and FormShow selects by position in it, so
// both follow a change of order. New entries must be lower case, or FormFieldEntry will not find
// them. The text "<default>" is also compared or assigned literally in the reading, the building
// and FormShow, and has to be changed in all of them together.
QStringList TextBoxTypes() {
    return {QStringLiteral("<default>"), QStringLiteral("date"), QStringLiteral("datetime-local"),
            QStringLiteral("email"),     QStringLiteral("file"), QStringLiteral("number"),
            QStringLiteral("password"),  QStringLiteral("tel"),  QStringLiteral("text"),
            QStringLiteral("time")};
}

// The size, tab index and maximum length go through TagNumber, while step, min and max stay text
// because they may hold dates or fractions. "disabled" and "readonly" count by being present, as
// HTML boolean attributes do, so disabled="false" also sets the flag. The type is reduced to an
// entry of TextBoxTypes(), which FormShow relies on when it looks up the index.
void ReadTextBoxAttributes(TTextBoxState& State, const QString& AttributeList) {
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"value")
            State.Value = a.Value;
        else if (a.Name == u"placeholder")
            State.Placeholder = a.Value;
        else if (a.Name == u"step")
            State.Step = a.Value;
        else if (a.Name == u"min")
            State.Min = a.Value;
        else if (a.Name == u"max")
            State.Max = a.Value;
        else if (a.Name == u"size")
            State.Width = TagNumber(a.Value);
        else if (a.Name == u"tabindex")
            State.TabOrder = TagNumber(a.Value);
        else if (a.Name == u"maxlength")
            State.MaxLength = TagNumber(a.Value);
        else if (a.Name == u"disabled")
            State.Disabled = true;
        else if (a.Name == u"readonly")
            State.ReadOnly = true;
        else if (a.Name == u"type")
            State.Type = FormFieldEntry(TextBoxTypes(), a.Value, QStringLiteral("<default>"));
    }
}

TSetAppData BuildTextBoxAnswer(const TTextBoxState& State, bool Xhtml) {
    TTagTexts t(QStringLiteral("input"));
    // XHTML does not allow a bare attribute name such as disabled without a value, so the mode is
    // set before the Flag calls below.
    t.Xhtml = Xhtml;
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    t.Always(QStringLiteral("name"), State.Name);
    // "<default>" is a caption of the list and must never reach the tag. Both it and an empty type
    // are passed on as an empty string, which stands for no type attribute; "email" is passed on
    // as it is.
    const bool typed = !State.Type.isEmpty() && State.Type != u"<default>";
    t.SetOrRemove(QStringLiteral("type"), typed ? State.Type : QString());
    t.SetOrRemove(QStringLiteral("size"), State.Width);
    t.SetOrRemove(QStringLiteral("value"), State.Value);
    t.SetOrRemove(QStringLiteral("tabindex"), State.TabOrder);
    t.SetOrRemove(QStringLiteral("maxlength"), State.MaxLength);
    t.SetOrRemove(QStringLiteral("placeholder"), State.Placeholder);
    t.SetOrRemove(QStringLiteral("step"), State.Step);
    t.SetOrRemove(QStringLiteral("min"), State.Min);
    t.SetOrRemove(QStringLiteral("max"), State.Max);
    t.Flag(QStringLiteral("disabled"), State.Disabled);
    t.Flag(QStringLiteral("readonly"), State.ReadOnly);
    // An input element has no end tag, so this one tag is the whole element and TextBuffA needs
    // nothing after it.
    t.CloseEmpty(Xhtml);
    TSetAppData out;
    out.TextBuffA = t.Set;
    // The removal list is handed over for a new text box as well, since this function is not told
    // whether a tag is being edited.
    out.TextBuffB = t.Remove;
    return out;
}

// Compares exactly, in lower case, as the entries of TextBoxTypes() are written. "<default>" gives
// false, so ApplyTypeRule disables the length field for it.
bool TextBoxHasMaxLength(const QString& Type) {
    return Type == u"text" || Type == u"tel" || Type == u"email" || Type == u"password";
}

bool TextBoxHasRange(const QString& Type) {
    return Type == u"number" || Type == u"date" || Type == u"datetime-local";
}

// The content arrives as repeated "value" entries, one for each line, and is joined here. The
// entries "a", "" and "b" give "a", CR LF, CR LF, "b". The remaining attributes are read as for
// the text box.
void ReadTextAreaAttributes(TTextAreaState& State, const QString& AttributeList) {
    // Counts the "value" entries seen so far, because an empty Content does not show whether a
    // first line was already read. With the entries "" and "b" the count is 1 at the second one,
    // so the result is CR LF and "b"; a test for empty Content would give just "b" and lose the
    // first line.
    int lines = 0;
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"placeholder")
            State.Placeholder = a.Value;
        else if (a.Name == u"cols")
            State.Width = TagNumber(a.Value);
        else if (a.Name == u"rows")
            State.Lines = TagNumber(a.Value);
        else if (a.Name == u"tabindex")
            State.TabOrder = TagNumber(a.Value);
        else if (a.Name == u"disabled")
            State.Disabled = true;
        else if (a.Name == u"readonly")
            State.ReadOnly = true;
        else if (a.Name == u"value") {
            // One line each: an empty first line is a line of its own, not a line break that
            // the next line would add a second one to.
            if (!lines)
                State.Content = a.Value;
            else
                State.Content += QStringLiteral("\r\n") + a.Value;
            ++lines;
        }
    }
}

TSetAppData BuildTextAreaAnswer(const TTextAreaState& State, bool Editing, bool Xhtml) {
    TTagTexts t(QStringLiteral("textarea"));
    t.Xhtml = Xhtml;
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    t.Always(QStringLiteral("name"), State.Name);
    t.SetOrRemove(QStringLiteral("rows"), State.Lines);
    t.SetOrRemove(QStringLiteral("cols"), State.Width);
    t.SetOrRemove(QStringLiteral("tabindex"), State.TabOrder);
    t.SetOrRemove(QStringLiteral("placeholder"), State.Placeholder);
    t.Flag(QStringLiteral("disabled"), State.Disabled);
    t.Flag(QStringLiteral("readonly"), State.ReadOnly);
    // A textarea needs its end tag even when it is empty, so only the start tag is closed here and
    // the end tag is added as text below.
    t.CloseStart();
    const QString end = QStringLiteral("</textarea>");
    // Written as element text: a "</textarea>" or an entity typed into the content stays text.
    const QString content = ElementText(State.Content);
    // An HTML parser drops one line break that directly follows the textarea start tag. The break
    // put in front is therefore not part of the content, and content that begins with an empty
    // line keeps that line. The content "a" gives CR LF, "a", CR LF and the end tag; empty content
    // gives the end tag alone, with no breaks.
    const QString body =
        content.isEmpty() ? end : QStringLiteral("\r\n") + content + QStringLiteral("\r\n") + end;
    TSetAppData out;
    // The text area is the only element here whose answer uses TextBuffC, and only when editing.
    // This belongs together with tdrEditTagContent in ShowTextAreaDialog, where the other entries
    // pass tdrEditTag.
    if (Editing) {
        out.TextBuffA = t.Set + end;
        out.TextBuffB = t.Remove;
        out.TextBuffC = body;
    } else {
        out.TextBuffA = t.Set + body;
    }
    return out;
}

// "button" must stay in the list: it is both the default of TButtonState and the fallback in
// ReadButtonAttributes. Without it the index lookup in FormShow would give -1, the combo box would
// have no selection and the type would be read back empty.
QStringList ButtonTypes() {
    return {QStringLiteral("button"), QStringLiteral("submit"), QStringLiteral("reset")};
}

// A tag with no type attribute leaves State.Type at the caller's value, and one with an unlisted
// type gets "button". Either way a fresh TButtonState ends up with an entry of ButtonTypes().
void ReadButtonAttributes(TButtonState& State, const QString& AttributeList) {
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"value")
            State.Value = a.Value;
        else if (a.Name == u"tabindex")
            State.TabOrder = TagNumber(a.Value);
        else if (a.Name == u"disabled")
            State.Disabled = true;
        else if (a.Name == u"type")
            State.Type = FormFieldEntry(ButtonTypes(), a.Value, QStringLiteral("button"));
    }
}

TSetAppData BuildButtonAnswer(const TButtonState& State, bool Xhtml) {
    TTagTexts t(QStringLiteral("input"));
    t.Xhtml = Xhtml;
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    t.Always(QStringLiteral("name"), State.Name);
    // The type has to be written even for the default entry, because HTML treats an input without
    // a type as a text box.
    t.Always(QStringLiteral("type"), State.Type);
    t.Always(QStringLiteral("value"), State.Value);
    t.SetOrRemove(QStringLiteral("tabindex"), State.TabOrder);
    t.Flag(QStringLiteral("disabled"), State.Disabled);
    t.CloseEmpty(Xhtml);
    TSetAppData out;
    out.TextBuffA = t.Set;
    out.TextBuffB = t.Remove;
    return out;
}

// The type attribute is not read. Whether the tag is a radio button is for the caller to set in
// State.Radio, and reading leaves that field alone. "checked" and "disabled" count by being
// present, whatever their value.
void ReadCheckRadioAttributes(TCheckRadioState& State, const QString& AttributeList) {
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"value")
            State.Value = a.Value;
        else if (a.Name == u"tabindex")
            State.TabOrder = TagNumber(a.Value);
        else if (a.Name == u"checked")
            State.Checked = true;
        else if (a.Name == u"disabled")
            State.Disabled = true;
    }
}

TSetAppData BuildCheckRadioAnswer(const TCheckRadioState& State, bool Xhtml) {
    TTagTexts t(QStringLiteral("input"));
    t.Xhtml = Xhtml;
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    t.Always(QStringLiteral("name"), State.Name);
    // Radio is the only thing that separates the two elements in the answer. It defaults to false,
    // so a caller that forgets to set it gets a check box.
    t.Always(QStringLiteral("type"),
             State.Radio ? QStringLiteral("radio") : QStringLiteral("checkbox"));
    // An empty value field means no value attribute, and a browser then submits "on" for a checked
    // control.
    t.SetOrRemove(QStringLiteral("value"), State.Value);
    t.SetOrRemove(QStringLiteral("tabindex"), State.TabOrder);
    t.Flag(QStringLiteral("checked"), State.Checked);
    t.Flag(QStringLiteral("disabled"), State.Disabled);
    t.CloseEmpty(Xhtml);
    TSetAppData out;
    out.TextBuffA = t.Set;
    out.TextBuffB = t.Remove;
    return out;
}

// Only these three attributes have a field in the dialog. The type is not looked at, as the answer
// writes it as a constant.
void ReadHiddenAttributes(THiddenState& State, const QString& AttributeList) {
    for (const TTagAttribute& a : ReadTagAttributes(AttributeList)) {
        if (a.Name == u"name")
            State.Name = a.Value;
        else if (a.Name == u"id")
            State.ID = a.Value;
        else if (a.Name == u"value")
            State.Value = a.Value;
    }
}

TSetAppData BuildHiddenAnswer(const THiddenState& State, bool Xhtml) {
    TTagTexts t(QStringLiteral("input"));
    t.Xhtml = Xhtml;
    t.SetOrRemove(QStringLiteral("id"), State.ID);
    // Without this attribute the element would appear on the page as a text box.
    t.Always(QStringLiteral("type"), QStringLiteral("hidden"));
    // An empty name is treated as no attribute here, while the text box, text area, button and
    // check box pass their name through Always.
    t.SetOrRemove(QStringLiteral("name"), State.Name);
    t.SetOrRemove(QStringLiteral("value"), State.Value);
    t.CloseEmpty(Xhtml);
    TSetAppData out;
    out.TextBuffA = t.Set;
    out.TextBuffB = t.Remove;
    return out;
}

// ---- the dialogs

namespace {

// A tab order, width or length field: three digits with up-down buttons from 0 to 999.
TTagNumberEdit* FormFieldNumber(QWidget* Parent, const char* Name) {
    // The limit of 999 and the length of three characters belong together; a larger range needs a
    // longer field too.
    auto* edit = TagNumberField(Parent, Name, 0, 999);
    edit->setMaxLength(3);
    return edit;
}

// An editable box accepts text outside Items, so unusual values of an edited tag can be shown and
// kept. A fixed one limits the answer to the entries of the list.
QComboBox* FormFieldCombo(QWidget* Parent, const char* Name, const QStringList& Items,
                          bool Editable) {
    QComboBox* combo = TagCombo(Parent, Name, Items, Editable);
    // Qt selects the first item added to an empty combo box. Without this step an editable box
    // would start with its first suggestion, such as "POST", as if it had been chosen.
    if (Editable)
        combo->setCurrentText(QString());
    return combo;
}

// A label in Grid at Row, Column whose mnemonic focuses Buddy.
QLabel* FormFieldLabel(QGridLayout* Grid, int Row, int Column, const QString& Text,
                       QWidget* Buddy) {
    // The label's parent is taken from the grid, so the grid must already be installed on a
    // widget. The callers ensure this by constructing it with the group box as its parent.
    auto* label = TagCaption(Text, Buddy, Grid->parentWidget());
    Grid->addWidget(label, Row, Column);
    return label;
}

// The group "General" with name, value and ID (and a placeholder when given) in Layout.
QGroupBox* FormFieldGeneral(QWidget* Parent, QVBoxLayout* Layout,
                            const QList<std::pair<QString, QWidget*>>& Rows) {
    auto* box = new QGroupBox(QStringLiteral("General"), Parent);
    // The fields come in as children of the dialog, and the layout moves them into the group box
    // when a row is added. It also makes each caption a label with the field as its buddy, which
    // is what makes the "&" shortcuts work.
    auto* form = new QFormLayout(box);
    for (const auto& [caption, field] : Rows)
        form->addRow(caption, field);
    Layout->addWidget(box);
    return box;
}

} // namespace

// Form

TFormForm::TFormForm(QWidget* Parent) : TTagForm(Parent) {
    // Builds two tabs, one for what identifies the form and one for where and how it is sent. The
    // combo boxes on both are editable, so they offer common values without limiting the tag to
    // them.
    setWindowTitle(captTagForm);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    auto* properties = new QWidget(tabs);
    auto* pform = new QFormLayout(properties);
    edName = TagLineEdit(properties, "edName");
    cbxTarget = FormFieldCombo(properties, "cbxTarget", TagTargets(), true);
    edID = TagLineEdit(properties, "edID");
    pform->addRow(QStringLiteral("&Name:"), edName);
    pform->addRow(QStringLiteral("&Target:"), cbxTarget);
    pform->addRow(QStringLiteral("&ID:"), edID);
    tabs->addTab(properties, QStringLiteral("Properties"));

    auto* handler = new QWidget(tabs);
    auto* hform = new QFormLayout(handler);
    auto* actionRow = new QHBoxLayout;
    edAction = TagLineEdit(handler, "edAction");
    EmlBtn = TagNamed(new QToolButton(handler), "EmlBtn");
    EmlBtn->setText(QStringLiteral("@"));
    EmlBtn->setToolTip(QStringLiteral("Make a hyperlink to e-mail"));
    actionRow->addWidget(edAction, 1);
    actionRow->addWidget(EmlBtn);
    cbxMethod =
        FormFieldCombo(handler, "cbxMethod", {QStringLiteral("POST"), QStringLiteral("GET")}, true);
    cbxEncod = FormFieldCombo(handler, "cbxEncod",
                              {QStringLiteral("text/plain"), QStringLiteral("multipart/form-data"),
                               QStringLiteral("application/x-www-form-urlencoded")},
                              true);
    // The action row is a layout and not a single widget, so QFormLayout could not give its
    // caption a buddy. The label is made separately to let Alt+A reach edAction.
    auto* actionLabel = TagCaption(QStringLiteral("&Action:"), edAction, handler);
    hform->addRow(actionLabel, actionRow);
    hform->addRow(QStringLiteral("&Method:"), cbxMethod);
    hform->addRow(QStringLiteral("&Encoding:"), cbxEncod);
    tabs->addTab(handler, QStringLiteral("Handler"));

    // Replaces the whole action, including an address already typed, and leaves the cursor behind
    // the colon at position 7, ready for the address. The cast is there because the length of a
    // QString can be a wider type than the int the cursor position takes.
    connect(EmlBtn, &QToolButton::clicked, this, [this] {
        edAction->setText(QStringLiteral("mailto:"));
        edAction->setFocus();
        edAction->setCursorPosition(int(edAction->text().size()));
    });
    AddButtons(layout);
    setMinimumWidth(420);
}

void TFormForm::FormShow() {
    TFormState s;
    if (Editing()) {
        // A new form starts with an address to fill in; one written without an action keeps
        // none.
        s.Action.clear();
        ReadFormAttributes(s, Data.sData);
    }
    edName->setText(s.Name);
    // An editable combo box shows text that is not among its items. A frame name as target, or a
    // method written as "post", appears as it was read and returns unchanged through BuildAnswer.
    cbxTarget->setCurrentText(s.Target);
    edID->setText(s.ID);
    edAction->setText(s.Action);
    cbxMethod->setCurrentText(s.Method);
    cbxEncod->setCurrentText(s.Encoding);
    edName->setFocus();
}

bool TFormForm::BuildAnswer() {
    TFormState s;
    s.Name = edName->text();
    s.Target = cbxTarget->currentText();
    s.ID = edID->text();
    s.Action = edAction->text();
    s.Method = cbxMethod->currentText();
    s.Encoding = cbxEncod->currentText();
    const TSetAppData a = BuildFormAnswer(s, Editing());
    TakeAnswer(a);
    return true;
}

// Text Box

TTextBoxForm::TTextBoxForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagTextBox);
    auto* layout = new QVBoxLayout(this);
    edName = TagLineEdit(this, "edName");
    edValue = TagLineEdit(this, "edValue");
    edID = TagLineEdit(this, "edID");
    edPlaceholder = TagLineEdit(this, "edPlaceholder");
    FormFieldGeneral(this, layout,
                     {{QStringLiteral("&Name:"), edName},
                      {QStringLiteral("&Value:"), edValue},
                      {QStringLiteral("&ID:"), edID},
                      {QStringLiteral("Place&holder:"), edPlaceholder}});

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* grid = new QGridLayout(options);
    edWidth = FormFieldNumber(options, "edWidth");
    edTab = FormFieldNumber(options, "edTab");
    // The type list is fixed because BuildAnswer takes its current text directly as the type.
    cbxType = FormFieldCombo(options, "cbxType", TextBoxTypes(), false);
    cbDisabled = TagNamed(new QCheckBox(QStringLiteral("&Disabled"), options), "cbDisabled");
    edMaxlength = FormFieldNumber(options, "edMaxlength");
    cbReadonly = TagNamed(new QCheckBox(QStringLiteral("&Read only"), options), "cbReadonly");
    // Step, min and max are shown for numbers and dates, so they take any text ("0.01",
    // "-5", "2024-01-01").
    edStep = TagLineEdit(options, "edStep");
    edMin = TagLineEdit(options, "edMin");
    edMax = TagLineEdit(options, "edMax");
    FormFieldLabel(grid, 0, 0, QStringLiteral("&Width in characters:"), edWidth);
    grid->addWidget(edWidth, 0, 1);
    FormFieldLabel(grid, 0, 2, QStringLiteral("Typ&e:"), cbxType);
    grid->addWidget(cbxType, 0, 3);
    FormFieldLabel(grid, 1, 0, QStringLiteral("&Tab order:"), edTab);
    grid->addWidget(edTab, 1, 1);
    grid->addWidget(cbDisabled, 1, 3);
    // The labels for the length, the step and the range are kept as members, since ApplyTypeRule
    // switches them together with their fields.
    lblMaxlength = FormFieldLabel(grid, 2, 0, QStringLiteral("&Max length:"), edMaxlength);
    grid->addWidget(edMaxlength, 2, 1);
    grid->addWidget(cbReadonly, 2, 3);
    lblStep = FormFieldLabel(grid, 3, 0, QStringLiteral("&Step:"), edStep);
    grid->addWidget(edStep, 3, 1);
    lblMinMax = FormFieldLabel(grid, 3, 2, QStringLiteral("Min / Max:"), edMin);
    // Min and max share one grid cell, so they sit side by side under a single label.
    auto* range = new QHBoxLayout;
    range->addWidget(edMin);
    range->addWidget(edMax);
    grid->addLayout(range, 3, 3);
    grid->setColumnStretch(3, 1);
    layout->addWidget(options);
    AddButtons(layout);
    setMinimumWidth(460);
    // Connected after the combo box has been filled, so that filling it does not run the rule.
    // From here on each change of index does, unless signals are blocked as in FormShow.
    connect(cbxType, &QComboBox::currentIndexChanged, this, [this] { ApplyTypeRule(); });
}

void TTextBoxForm::ApplyTypeRule() {
    // The length field is greyed out but stays in place, while step, min and max disappear
    // altogether. "password" enables the length and hides the range, "number" does the reverse,
    // and "file" has neither. The texts in the fields are left alone, so switching the type and
    // back loses no input.
    const QString type = cbxType->currentText();
    const bool length = TextBoxHasMaxLength(type);
    lblMaxlength->setEnabled(length);
    edMaxlength->setEnabled(length);
    const bool range = TextBoxHasRange(type);
    // A loop over a braced list needs one common element type, so the label and edit pointers are
    // cast to their base class.
    for (QWidget* w : {static_cast<QWidget*>(lblStep), static_cast<QWidget*>(edStep),
                       static_cast<QWidget*>(lblMinMax), static_cast<QWidget*>(edMin),
                       static_cast<QWidget*>(edMax)})
        w->setVisible(range);
}

void TTextBoxForm::FormShow() {
    TTextBoxState s;
    // The record's own default is an empty type, which is not in the list; the lookup below would
    // give -1 and leave the combo box without a selection.
    s.Type = QStringLiteral("<default>");
    const bool editing = Editing();
    if (editing)
        ReadTextBoxAttributes(s, Data.sData);
    {
        // A new text box starts with every field enabled and shown until the type changes.
        const QSignalBlocker block(cbxType);
        // The blocker stops this call from running ApplyTypeRule through the connected signal. It
        // ends with the inner scope, so later changes by the user get through. The lookup cannot
        // fail, because the type is "<default>" or was matched against the same list; "email"
        // gives index 3.
        cbxType->setCurrentIndex(int(TextBoxTypes().indexOf(s.Type)));
    }
    edName->setText(s.Name);
    edValue->setText(s.Value);
    edID->setText(s.ID);
    edPlaceholder->setText(s.Placeholder);
    edWidth->setText(s.Width);
    edTab->setText(s.TabOrder);
    cbDisabled->setChecked(s.Disabled);
    edMaxlength->setText(s.MaxLength);
    cbReadonly->setChecked(s.ReadOnly);
    edStep->setText(s.Step);
    edMin->setText(s.Min);
    edMax->setText(s.Max);
    // The rule has to be called directly for an edited tag. The signal was blocked above, and it
    // would not be sent at all for a type that leaves the index unchanged.
    if (editing)
        ApplyTypeRule();
}

bool TTextBoxForm::BuildAnswer() {
    // Reads the fields that are greyed out or hidden for the current type as well. "<default>" is
    // passed on as it is, and BuildTextBoxAnswer leaves it out of the tag.
    TTextBoxState s;
    s.Name = edName->text();
    s.Value = edValue->text();
    s.ID = edID->text();
    s.Placeholder = edPlaceholder->text();
    s.Width = edWidth->text();
    s.TabOrder = edTab->text();
    s.Type = cbxType->currentText();
    s.Disabled = cbDisabled->isChecked();
    s.MaxLength = edMaxlength->text();
    s.ReadOnly = cbReadonly->isChecked();
    s.Step = edStep->text();
    s.Min = edMin->text();
    s.Max = edMax->text();
    const TSetAppData a = BuildTextBoxAnswer(s, Data.DocIsXHTML);
    TakeAnswer(a);
    return true;
}

// Text Area

TTextAreaForm::TTextAreaForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagTextArea);
    auto* layout = new QVBoxLayout(this);
    edName = TagLineEdit(this, "edName");
    edValue = TagNamed(new QPlainTextEdit(this), "edValue");
    // Lets Tab move on to the next field as it does elsewhere in the dialog, instead of typing a
    // tab character into the content.
    edValue->setTabChangesFocus(true);
    edValue->setMinimumHeight(90);
    edID = TagLineEdit(this, "edID");
    edPlaceholder = TagLineEdit(this, "edPlaceholder");
    FormFieldGeneral(this, layout,
                     {{QStringLiteral("&Name:"), edName},
                      {QStringLiteral("&Value:"), edValue},
                      {QStringLiteral("&ID:"), edID},
                      {QStringLiteral("Place&holder:"), edPlaceholder}});

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* grid = new QGridLayout(options);
    edTab = FormFieldNumber(options, "edTab");
    edWidth = FormFieldNumber(options, "edWidth");
    edLines = FormFieldNumber(options, "edLines");
    cbDisabled = TagNamed(new QCheckBox(QStringLiteral("&Disabled"), options), "cbDisabled");
    cbReadonly = TagNamed(new QCheckBox(QStringLiteral("&Read only"), options), "cbReadonly");
    FormFieldLabel(grid, 0, 0, QStringLiteral("&Tab order:"), edTab);
    grid->addWidget(edTab, 0, 1);
    grid->addWidget(cbDisabled, 0, 3);
    FormFieldLabel(grid, 1, 0, QStringLiteral("&Width in characters:"), edWidth);
    grid->addWidget(edWidth, 1, 1);
    grid->addWidget(cbReadonly, 1, 3);
    FormFieldLabel(grid, 2, 0, QStringLiteral("N&umber of lines:"), edLines);
    grid->addWidget(edLines, 2, 1);
    // Column 2 holds no widgets. It takes the spare width, which pushes the check boxes to the
    // right and keeps the number fields next to their labels.
    grid->setColumnStretch(2, 1);
    layout->addWidget(options);
    AddButtons(layout);
    setMinimumWidth(440);
}

void TTextAreaForm::FormShow() {
    TTextAreaState s;
    // The selection becomes the content of a new text area, read as the page reads a text
    // area's markup (references decoded, tags as text); an edited one shows its own content.
    if (Editing())
        ReadTextAreaAttributes(s, Data.sData);
    else
        s.Content = PageText(Data.EditorSelText);
    edName->setText(s.Name);
    QString content = s.Content;
    // The record separates lines with CR LF while the edit field works with LF alone. BuildAnswer
    // converts back.
    content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    edValue->setPlainText(content);
    edID->setText(s.ID);
    edPlaceholder->setText(s.Placeholder);
    edTab->setText(s.TabOrder);
    edWidth->setText(s.Width);
    edLines->setText(s.Lines);
    cbDisabled->setChecked(s.Disabled);
    cbReadonly->setChecked(s.ReadOnly);
}

bool TTextAreaForm::BuildAnswer() {
    TTextAreaState s;
    s.Name = edName->text();
    s.Content = edValue->toPlainText();
    // Every CR must go before the line feeds are expanded. Otherwise a CR LF already in the text
    // would become CR CR LF.
    s.Content.replace(u'\r', QString());
    s.Content.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    s.ID = edID->text();
    s.Placeholder = edPlaceholder->text();
    s.TabOrder = edTab->text();
    s.Width = edWidth->text();
    s.Lines = edLines->text();
    s.Disabled = cbDisabled->isChecked();
    s.ReadOnly = cbReadonly->isChecked();
    // The XHTML argument has a default of false, so leaving it out would still compile but would
    // write HTML into an XHTML document.
    const TSetAppData a = BuildTextAreaAnswer(s, Editing(), Data.DocIsXHTML);
    TakeAnswer(a);
    return true;
}

// Button

TButtonForm::TButtonForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagButton);
    auto* layout = new QVBoxLayout(this);
    edName = TagLineEdit(this, "edName");
    edValue = TagLineEdit(this, "edValue");
    edID = TagLineEdit(this, "edID");
    FormFieldGeneral(this, layout,
                     {{QStringLiteral("&Name:"), edName},
                      {QStringLiteral("&Value:"), edValue},
                      {QStringLiteral("&ID:"), edID}});
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* grid = new QGridLayout(options);
    edTab = FormFieldNumber(options, "edTab");
    cbxType = FormFieldCombo(options, "cbxType", ButtonTypes(), false);
    cbDisabled = TagNamed(new QCheckBox(QStringLiteral("&Disabled"), options), "cbDisabled");
    FormFieldLabel(grid, 0, 0, QStringLiteral("&Tab order:"), edTab);
    grid->addWidget(edTab, 0, 1);
    FormFieldLabel(grid, 0, 2, QStringLiteral("Typ&e:"), cbxType);
    grid->addWidget(cbxType, 0, 3);
    grid->addWidget(cbDisabled, 1, 3);
    grid->setColumnStretch(3, 1);
    layout->addWidget(options);
    AddButtons(layout);
    setMinimumWidth(400);
}

void TButtonForm::FormShow() {
    TButtonState s;
    if (Editing())
        ReadButtonAttributes(s, Data.sData);
    edName->setText(s.Name);
    edValue->setText(s.Value);
    edID->setText(s.ID);
    edTab->setText(s.TabOrder);
    // The type is always found: a new button has the record's default "button" at index 0, and
    // reading an edited tag yields only listed types, such as "reset" at index 2.
    cbxType->setCurrentIndex(int(ButtonTypes().indexOf(s.Type)));
    cbDisabled->setChecked(s.Disabled);
}

bool TButtonForm::BuildAnswer() {
    TButtonState s;
    s.Name = edName->text();
    s.Value = edValue->text();
    s.ID = edID->text();
    s.TabOrder = edTab->text();
    s.Type = cbxType->currentText();
    s.Disabled = cbDisabled->isChecked();
    const TSetAppData a = BuildButtonAnswer(s, Data.DocIsXHTML);
    TakeAnswer(a);
    return true;
}

// Checkbox and radio button

TCheckRadioForm::TCheckRadioForm(QWidget* Parent) : TTagForm(Parent) {
    // This title and the caption of cbChecked are only starting texts. FormShow sets both again,
    // according to Data.iData.
    setWindowTitle(CheckBox);
    auto* layout = new QVBoxLayout(this);
    edName = TagLineEdit(this, "edName");
    edValue = TagLineEdit(this, "edValue");
    edID = TagLineEdit(this, "edID");
    FormFieldGeneral(this, layout,
                     {{QStringLiteral("&Name:"), edName},
                      {QStringLiteral("&Value:"), edValue},
                      {QStringLiteral("&ID:"), edID}});
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* grid = new QGridLayout(options);
    edTab = FormFieldNumber(options, "edTab");
    cbChecked = TagNamed(new QCheckBox(CheckedCapt, options), "cbChecked");
    cbDisabled = TagNamed(new QCheckBox(QStringLiteral("&Disabled"), options), "cbDisabled");
    FormFieldLabel(grid, 0, 0, QStringLiteral("&Tab order:"), edTab);
    grid->addWidget(edTab, 0, 1);
    grid->addWidget(cbChecked, 0, 3);
    grid->addWidget(cbDisabled, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(options);
    AddButtons(layout);
    setMinimumWidth(400);
}

void TCheckRadioForm::FormShow() {
    TCheckRadioState s;
    // The kind comes from Data.iData and not from the type attribute of the tag; any number other
    // than 1 means a check box. The title and caption follow it because a radio button is called
    // selected rather than checked.
    s.Radio = Data.iData == 1;
    setWindowTitle(s.Radio ? RadioButton : CheckBox);
    cbChecked->setText(s.Radio ? SelectedCapt : CheckedCapt);
    if (Editing())
        ReadCheckRadioAttributes(s, Data.sData);
    edName->setText(s.Name);
    edValue->setText(s.Value);
    edID->setText(s.ID);
    edTab->setText(s.TabOrder);
    cbChecked->setChecked(s.Checked);
    cbDisabled->setChecked(s.Disabled);
}

bool TCheckRadioForm::BuildAnswer() {
    TCheckRadioState s;
    // The record of FormShow is gone by now, so the kind is taken from Data once more. Without
    // this line every radio button would be written back as a check box.
    s.Radio = Data.iData == 1;
    s.Name = edName->text();
    s.Value = edValue->text();
    s.ID = edID->text();
    s.TabOrder = edTab->text();
    s.Checked = cbChecked->isChecked();
    s.Disabled = cbDisabled->isChecked();
    const TSetAppData a = BuildCheckRadioAnswer(s, Data.DocIsXHTML);
    TakeAnswer(a);
    return true;
}

// Hidden field

THiddenForm::THiddenForm(QWidget* Parent) : TTagForm(Parent) {
    setWindowTitle(captTagHidden);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = TagLineEdit(this, "edName");
    edValue = TagLineEdit(this, "edValue");
    edID = TagLineEdit(this, "edID");
    form->addRow(QStringLiteral("&Name:"), edName);
    form->addRow(QStringLiteral("&Value:"), edValue);
    form->addRow(QStringLiteral("&ID:"), edID);
    // The form layout was created without a parent. Adding it here gives it to the dialog's
    // layout, above the buttons that AddButtons appends next.
    layout->addLayout(form);
    AddButtons(layout);
    setMinimumWidth(360);
}

void THiddenForm::FormShow() {
    THiddenState s;
    if (Editing())
        ReadHiddenAttributes(s, Data.sData);
    edName->setText(s.Name);
    edValue->setText(s.Value);
    edID->setText(s.ID);
}

bool THiddenForm::BuildAnswer() {
    THiddenState s;
    s.Name = edName->text();
    s.Value = edValue->text();
    s.ID = edID->text();
    const TSetAppData a = BuildHiddenAnswer(s, Data.DocIsXHTML);
    TakeAnswer(a);
    return true;
}

// ---- the entries

int ShowFormDialog(const TGetAppData& Data, TSetAppData& Result) {
    // The form is the one element here that encloses the selection, so it passes tdrSurround where
    // the others pass tdrInsert. This fits BuildFormAnswer, which returns a start part and an end
    // part for a new form.
    return RunTagForm<TFormForm>(Data, Result, tdrSurround, tdrEditTag);
}

int ShowTextBoxDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TTextBoxForm>(Data, Result, tdrInsert, tdrEditTag);
}

int ShowTextAreaDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TTextAreaForm>(Data, Result, tdrInsert, tdrEditTagContent);
}

int ShowButtonDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TButtonForm>(Data, Result, tdrInsert, tdrEditTag);
}

int ShowCheckBoxDialog(const TGetAppData& Data, TSetAppData& Result) {
    // Data is constant, so the kind is set in a copy. It replaces whatever number the caller
    // supplied, so the entry function alone decides between check box and radio button.
    TGetAppData data = Data;
    data.iData = 0;
    return RunTagForm<TCheckRadioForm>(data, Result, tdrInsert, tdrEditTag);
}

int ShowRadioButtonDialog(const TGetAppData& Data, TSetAppData& Result) {
    TGetAppData data = Data;
    // 1 is the value that FormShow and BuildAnswer of the shared dialog test for.
    data.iData = 1;
    return RunTagForm<TCheckRadioForm>(data, Result, tdrInsert, tdrEditTag);
}

int ShowHiddenDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<THiddenForm>(Data, Result, tdrInsert, tdrEditTag);
}
