#pragma once
// The frame of the HTML tag dialogs: the form they derive from, the run that shows one on a copy
// of the request and hands back its texts, the configuration reader, the reading of an edited
// tag's attribute list, the two texts a dialog builds (the attributes to set and the ones to
// remove), and the controls the dialogs share: number fields, Browse, Help and colour swatches.
//
// A dialog never touches the editor: it fills TextBuffA to TextBuffC from its controls and the
// command applies them by the result code. Its reading and building rules are plain functions
// over a small state record of its own, so that tables test them without widgets; the widgets
// only fill and read that record.
#include "commands/authoring.h"
#include "commands/commandediting.h"

#include <QAbstractSpinBox>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// ---- the request

// The value of Key among the "name=value;" entries of Config: the key matched without regard to
// letter case, the value as written. Empty when there is no such entry or its ";" is missing.
QString GetConfigValue(const QString& Config, const QString& Key);
// The configuration asks the dialog to edit the tag at the caret ("DoingReplace" reads "true").
bool IsTagEdit(const TGetAppData& Data);

// One attribute of the edited tag.
struct TTagAttribute {
    QString Name; // lower case
    QString Value;
};
// The name=value lines of an attribute list in order, names lower-cased and values as the page
// shows them (PageText); a name without "=" (a Boolean attribute written alone) reads with an
// empty value. Reading stops at the
// first empty name; a last line without its CR LF is not read; an empty name with lines after it
// reads "*unknown*".
QList<TTagAttribute> ReadTagAttributes(const QString& List);

// The number at the start of a field value, decimal point kept: "100px" gives "100", "12.5%"
// gives "12.5", "-3" keeps its sign; empty when the value starts with no number.
QString TagNumber(const QString& Value);
// What follows that number, trimmed ("12.5%" gives "%", "100 px" gives "px").
QString TagUnit(const QString& Value);

// ---- the answer

// The two texts a dialog builds side by side: the tag whose attributes are to be set (Set) and
// the tag naming the attributes to be removed (Remove), both starting with "<" and the element
// name. Values are written in double quotes as attribute text ("&", "<", ">" and '"' as
// entities), so that the page reads back what was typed; names as given (lower case).
struct TTagTexts {
    explicit TTagTexts(const QString& Element);
    // Always to Set, even with an empty value.
    void Always(const QString& Name, const QString& Value);
    // To Set when Value is not empty and ForceRemove is false, else to Remove.
    void SetOrRemove(const QString& Name, const QString& Value, bool ForceRemove = false);
    // A Boolean attribute: when Ticked its name alone (Name="Name" with Xhtml set), else
    // removed. Applied to a tag that has it in either form, it stays as written there.
    void Flag(const QString& Name, bool Ticked);
    // To Set only when Value is not empty (dialogs that only insert).
    void IfSet(const QString& Name, const QString& Value);
    // Both closed as an empty element: " />" with Xhtml, else ">".
    void CloseEmpty(bool Xhtml);
    // Both closed with ">".
    void CloseStart();

    QString Set;
    QString Remove;
    // The document is XHTML: a Boolean attribute is written Name="Name".
    bool Xhtml = false;
};

// Text inside an element (an option's caption): "&" and "<" as entities.
QString ElementText(const QString& Text);

// ---- the form

class TTagForm : public QDialog {
    Q_OBJECT
public:
    explicit TTagForm(QWidget* Parent = nullptr);

    // The request, copied in before the form is shown.
    TGetAppData Data;
    // The answer, read after OK.
    QString TextBuffA;
    QString TextBuffB;
    QString TextBuffC;
    bool CodeA = false;
    bool CodeB = false;
    // The folder of the last file a Browse button picked; empty when none was picked.
    QString BrowseDir;

    // "DoingReplace" reads "true" in Data's configuration.
    bool Editing() const;

    // Puts the controls to their start values and, when editing, reads the tag from Data.sData.
    // RunTagDialog calls it once, after Data is set and before the form shows.
    virtual void FormShow() = 0;
    // The OK button: builds the answer. False keeps the dialog open (a validation message was
    // shown).
    virtual bool BuildAnswer() = 0;
    // The element whose reference page Help opens.
    virtual QString HelpElement() const = 0;

    QPushButton* OKButt = nullptr;
    QPushButton* Cancelbutt = nullptr;
    QPushButton* btnHelp = nullptr;

protected:
    // Takes the texts of a built answer (TextBuffA to TextBuffC).
    void TakeAnswer(const TSetAppData& Answer);
    // OK, Cancel and Help in a row at the end of Layout. OK is the default button (Enter presses
    // it) unless OkDefault is false.
    void AddButtons(QBoxLayout* Layout, bool OkDefault = true);
    // Asks for a file (starting in Data.BrowsePath when not empty) and writes its path relative
    // to the document's folder, with "/", into Field; its folder becomes BrowseDir. Filter is
    // "description|mask|..." as the Parts write it. False when nothing was chosen.
    bool BrowseFile(QLineEdit* Field, const QString& Title, const QString& Filter);
};

// Shows a fresh form made by Create on a copy of Data, modally over the active window. OK fills
// Result from the form and gives Code; anything else empties Result and gives 0.
int RunTagDialog(const TGetAppData& Data, TSetAppData& Result,
                 const std::function<TTagForm*(QWidget* Parent)>& Create, int Code);
// RunTagDialog for a form class, with the code for inserting or for editing as the request
// asks; equal codes are given without reading the request.
template <class TForm>
int RunTagForm(const TGetAppData& Data, TSetAppData& Result, int InsertCode, int EditCode) {
    const int code = (InsertCode == EditCode || !IsTagEdit(Data)) ? InsertCode : EditCode;
    return RunTagDialog(
        Data, Result, [](QWidget* Parent) -> TTagForm* { return new TForm(Parent); }, code);
}

// ---- shared controls

// A number field: digit keys and Backspace only (any other character key is dropped with a
// beep), with AllowDecimal also one decimal point. It may stay empty. With up-down buttons
// (and the Up and Down keys) the number steps by one within Minimum and Maximum.
class TTagNumberEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TTagNumberEdit(QWidget* Parent, int Minimum, int Maximum, bool UpDown = true);

    QString text() const;
    void setText(const QString& Text);
    void setMaxLength(int Length);

    bool AllowDecimal = false;
    int Minimum;
    int Maximum;

    void stepBy(int Steps) override;
    QValidator::State validate(QString& Input, int& Pos) const override;

signals:
    void textChanged(const QString& Text);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// A colour swatch with its reset button, side by side in Row. The panel (named PanelName)
// shows "Default" without a colour; a click on it opens the colour picker for it; the reset
// button (named "btnDef" + PanelName without its first three characters) puts it back to no
// colour and is shown only while there is one. The swatch starts without a colour.
struct TTagSwatch {
    QWidget* Row = nullptr;
    QLabel* Panel = nullptr;
    QAbstractButton* Reset = nullptr;
};
TTagSwatch CreateTagSwatch(QWidget* Parent, const QString& PanelName);
// A colour as a style declaration or a legacy attribute writes it (a name, hex digits with or
// without "#", rgb(), hsl() ...) as "#RRGGBB"; empty when it reads as no colour.
QString TagColorHex(const QString& Text);
// The swatch's colour as "#RRGGBB"; empty without one.
QString TagSwatchHex(const QLabel* Panel);
// Shows a CSS colour text (a name, hex, rgb(), hsl() ...) on the swatch; an empty or unreadable
// text shows no colour.
void SetTagSwatchCss(QLabel* Panel, const QString& Css);

// ---- building the forms

// The entries of the target combos: "_self", "_top", "_blank", "_parent".
QStringList TagTargets();
// The picture filter of the Browse buttons that choose an image.
extern const QString TagImageFilter;

// Widget named Name (the dialogs' controls carry their component names).
template <class T> T* TagNamed(T* Widget, const char* Name) {
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}
QLineEdit* TagLineEdit(QWidget* Parent, const char* Name);
// A caption whose access key focuses Buddy.
QLabel* TagCaption(const QString& Text, QWidget* Buddy, QWidget* Parent);
// A combo box with Items; an editable one keeps what is typed out of its list.
QComboBox* TagCombo(QWidget* Parent, const char* Name, const QStringList& Items, bool Editable);
// An editable combo box with Items that starts with no entry chosen and an empty text.
QComboBox* TagEmptyCombo(QWidget* Parent, const char* Name, const QStringList& Items);
// Chooses the entry equal to Text (letter case counts), the first one when none is.
void SelectTagEntry(QComboBox* Box, const QString& Text);
// An editable combo's text: the entry equal to Text (letter case counts) chosen, else Text typed.
void SetTagComboText(QComboBox* Box, const QString& Text);
// A number field wide enough to show five digits beside its up-down buttons.
TTagNumberEdit* TagNumberField(QWidget* Parent, const char* Name, int Minimum, int Maximum,
                               bool UpDown = true);
