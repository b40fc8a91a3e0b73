#pragma once
// The form field dialogs: the form itself, the text box, the text area, the button, the check
// box or radio button and the hidden field. Each keeps its values in a small state record; the
// reading of an edited tag and the building of the answer are plain functions over that record,
// and the widgets only fill and read it.
#include "authoring/tagform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// ---- Form

struct TFormState {
    QString Name;
    QString Target;
    QString ID;
    QString Action = QStringLiteral("http://");
    QString Method;
    QString Encoding;
};
void ReadFormAttributes(TFormState& State, const QString& AttributeList);
// Inserting: the start tag and two line breaks, and "</form>" (the selection goes between);
// editing: the attributes to set and the ones to remove.
TSetAppData BuildFormAnswer(const TFormState& State, bool Editing);

// ---- Text Box

struct TTextBoxState {
    QString Name;
    QString Value;
    QString ID;
    QString Placeholder;
    QString Width;
    QString TabOrder;
    QString Type; // one of TextBoxTypes()
    bool Disabled = false;
    QString MaxLength;
    bool ReadOnly = false;
    QString Step;
    QString Min;
    QString Max;
};
// The type list in its order: "<default>" first (no type attribute), then the types sorted.
QStringList TextBoxTypes();
void ReadTextBoxAttributes(TTextBoxState& State, const QString& AttributeList);
TSetAppData BuildTextBoxAnswer(const TTextBoxState& State, bool Xhtml);
// The maximum length applies to the types a person types free text into.
bool TextBoxHasMaxLength(const QString& Type);
// Step, minimum and maximum apply to numbers and dates.
bool TextBoxHasRange(const QString& Type);

// ---- Text Area

struct TTextAreaState {
    QString Name;
    QString Content; // lines separated by CR LF, as the page shows them
    QString ID;
    QString Placeholder;
    QString TabOrder;
    QString Width;
    QString Lines;
    bool Disabled = false;
    bool ReadOnly = false;
};
// The attributes and, from the "value" lines, the content (each line added with CR LF).
void ReadTextAreaAttributes(TTextAreaState& State, const QString& AttributeList);
// Inserting: the whole element; editing: the start tag to set, the removal text, and the new
// content with its end tag in TextBuffC. The content is written as element text, so nothing
// typed can end the element early.
TSetAppData BuildTextAreaAnswer(const TTextAreaState& State, bool Editing, bool Xhtml = false);

// ---- Button

struct TButtonState {
    QString Name;
    QString Value;
    QString ID;
    QString TabOrder;
    QString Type = QStringLiteral("button"); // one of ButtonTypes()
    bool Disabled = false;
};
QStringList ButtonTypes();
void ReadButtonAttributes(TButtonState& State, const QString& AttributeList);
TSetAppData BuildButtonAnswer(const TButtonState& State, bool Xhtml);

// ---- Checkbox and radio button

struct TCheckRadioState {
    bool Radio = false; // iData 1
    QString Name;
    QString Value;
    QString ID;
    QString TabOrder;
    bool Checked = false;
    bool Disabled = false;
};
void ReadCheckRadioAttributes(TCheckRadioState& State, const QString& AttributeList);
TSetAppData BuildCheckRadioAnswer(const TCheckRadioState& State, bool Xhtml);

// ---- Hidden field

struct THiddenState {
    QString Name;
    QString Value;
    QString ID;
};
void ReadHiddenAttributes(THiddenState& State, const QString& AttributeList);
TSetAppData BuildHiddenAnswer(const THiddenState& State, bool Xhtml);

// ---- the dialogs

// "Form": the form element, with its properties and its handler on two pages.
class TFormForm : public TTagForm {
    Q_OBJECT
public:
    explicit TFormForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("form"); }

    QLineEdit* edName;
    QComboBox* cbxTarget;
    QLineEdit* edID;
    QLineEdit* edAction;
    QComboBox* cbxMethod;
    QComboBox* cbxEncod;
    QToolButton* EmlBtn;
};

// "Text Box": a text-like input.
class TTextBoxForm : public TTagForm {
    Q_OBJECT
public:
    explicit TTextBoxForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("input"); }
    // Enables the max length and shows step, min and max as the selected type asks.
    void ApplyTypeRule();

    QLineEdit* edName;
    QLineEdit* edValue;
    QLineEdit* edID;
    QLineEdit* edPlaceholder;
    TTagNumberEdit* edWidth;
    TTagNumberEdit* edTab;
    QComboBox* cbxType;
    QCheckBox* cbDisabled;
    QLabel* lblMaxlength;
    TTagNumberEdit* edMaxlength;
    QCheckBox* cbReadonly;
    QLabel* lblStep;
    QLineEdit* edStep;
    QLabel* lblMinMax;
    QLineEdit* edMin;
    QLineEdit* edMax;
};

// "Text Area": a textarea element with its content.
class TTextAreaForm : public TTagForm {
    Q_OBJECT
public:
    explicit TTextAreaForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("textarea"); }

    QLineEdit* edName;
    QPlainTextEdit* edValue;
    QLineEdit* edID;
    QLineEdit* edPlaceholder;
    TTagNumberEdit* edTab;
    TTagNumberEdit* edWidth;
    TTagNumberEdit* edLines;
    QCheckBox* cbDisabled;
    QCheckBox* cbReadonly;
};

// "Button": a button, submit or reset input.
class TButtonForm : public TTagForm {
    Q_OBJECT
public:
    explicit TButtonForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("input"); }

    QLineEdit* edName;
    QLineEdit* edValue;
    QLineEdit* edID;
    TTagNumberEdit* edTab;
    QComboBox* cbxType;
    QCheckBox* cbDisabled;
};

// "Checkbox" or "Radio button" (Data.iData 1): a check box or radio button input.
class TCheckRadioForm : public TTagForm {
    Q_OBJECT
public:
    explicit TCheckRadioForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("input"); }

    QLineEdit* edName;
    QLineEdit* edValue;
    QLineEdit* edID;
    TTagNumberEdit* edTab;
    QCheckBox* cbChecked;
    QCheckBox* cbDisabled;
};

// "Hidden Field": a hidden input.
class THiddenForm : public TTagForm {
    Q_OBJECT
public:
    explicit THiddenForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("input"); }

    QLineEdit* edName;
    QLineEdit* edValue;
    QLineEdit* edID;
};
