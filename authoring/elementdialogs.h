#pragma once
// The tag dialogs for single elements: the horizontal line, the inline frame, the frame and the
// frameset, the document's base address and the meta tags (a named or an http-equiv variable,
// and the refresh). Only the line and the inline frame edit an existing element; the others
// always write a new one.
//
// Each dialog's rules are plain functions over its state record: Read... fills the record from
// an edited tag's attribute list, Build... makes the answer texts from it. The forms only show
// and collect the record.
#include "authoring/tagform.h"
#include "editor/model/easyparser.h"
#include "language/colorvalue.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// ---- Horizontal line

struct TLineState {
    QString Width;
    QString WidthUnit = QStringLiteral("%");
    QString Height;
    QString HeightUnit = QStringLiteral("px");
    TEasyColor Color = ColorNone; // the swatch
    // The edited style's background when the swatch cannot show it; written back while the
    // swatch has no colour.
    QString KeptColor;
    bool NoShade = false;
    QString StyleValue; // the edited tag's style, declarations the dialog does not show kept
};
// The line's style: width, height, background colour and a border of "none", "0" or "0px"
// (which ticks No shading).
void ReadLineAttributes(TLineState& State, const QString& AttributeList);
// No shading just ticked: a line needs some height and a colour to show without its border.
void ApplyNoShading(TLineState& State);
// "<hr" with the style, set text in TextBuffA and removal text in TextBuffB.
TSetAppData BuildLineAnswer(const TLineState& State, const TGetAppData& Data);

// ---- Inline frame

extern const char* const ScrollingDefault; // "<default>": no scrolling attribute

struct TIframeState {
    QString Name;
    QString Source;
    QString Width;
    QString Height;
    QString Scrolling = QString::fromLatin1(ScrollingDefault);
    QString VAlign; // the style's vertical-align
    bool Seamless = false;
    QString StyleValue;
};
void ReadIframeAttributes(TIframeState& State, const QString& AttributeList);
// Inserting: the opening tag and "</iframe>" to wrap the selection; editing: set and removal
// texts.
TSetAppData BuildIframeAnswer(const TIframeState& State, const TGetAppData& Data);

// ---- Frame and frameset (insert only)

struct TFrameState {
    QString Name;
    QString Source;
    bool Resizable = false;
    QString Scrolling = QString::fromLatin1(ScrollingDefault);
    QString MarginWidth = QStringLiteral("12");
    QString MarginHeight = QStringLiteral("16");
};
TSetAppData BuildFrameAnswer(const TFrameState& State, const TGetAppData& Data);

// The units of a frameset's two sizes, in the order of the dialog's lists.
enum TFrameUnit { fuRelative, fuPercent, fuPixels };

struct TFramesetState {
    bool Rows = false; // "cols" or "rows"
    QString Spacing;
    QString Frame1 = QStringLiteral("0");
    TFrameUnit Unit1 = fuPixels;
    QString Frame2 = QStringLiteral("0");
    TFrameUnit Unit2 = fuPixels;
    bool Borders = false;
    QString BorderWidth = QStringLiteral("0");
};
// The opening tag and a line break; TextBuffB a line break and "</frameset>".
TSetAppData BuildFramesetAnswer(const TFramesetState& State, const TGetAppData& Data);

// ---- Base, meta variable, meta refresh (insert only)

struct TBaseState {
    QString Url;
    QString Target;
};
// False, answering nothing, when both the address and the target are empty.
bool BuildBaseAnswer(const TBaseState& State, const TGetAppData& Data, TSetAppData& Answer);

struct TMetaState {
    int Mode = 0; // 0 a "name" variable, 1 an "http-equiv" one
    QString Name;
    QString Content;
};
TSetAppData BuildMetaAnswer(const TMetaState& State, const TGetAppData& Data);

struct TMetaRefreshState {
    QString Seconds = QStringLiteral("0");
    QString Url = QStringLiteral("http://");
};
TSetAppData BuildMetaRefreshAnswer(const TMetaRefreshState& State, const TGetAppData& Data);

// ---- The forms

// "Horizontal Line": an hr with its size, colour and shading in its style; inserts or edits.
class TLineForm : public TTagForm {
    Q_OBJECT
public:
    explicit TLineForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("hr"); }

    TLineState State() const;
    void ShowState(const TLineState& State);

    TTagNumberEdit* edWidth;
    QComboBox* cbxWidth;
    TTagNumberEdit* edHeight;
    QComboBox* cbxHeight;
    QLabel* pnlColor;
    QCheckBox* cbNoshade;

private:
    QString StyleValue;
    QString KeptColor;
};

// "Inline Frame": wraps the selection in an iframe, or edits the one at the caret.
class TIframeForm : public TTagForm {
    Q_OBJECT
public:
    explicit TIframeForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("iframe"); }

    TIframeState State() const;
    void ShowState(const TIframeState& State);

    QLineEdit* edName;
    QLineEdit* edSource;
    QPushButton* btnBrowse;
    TTagNumberEdit* edWidth;
    TTagNumberEdit* edHeight;
    QComboBox* cbxScrollbars;
    QComboBox* cbxVAlign;
    QCheckBox* cbSeamless;

private:
    QString StyleValue;
};

// "Frame": one frame of a frameset.
class TFrameForm : public TTagForm {
    Q_OBJECT
public:
    explicit TFrameForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("frame"); }

    TFrameState State() const;

    QLineEdit* edName;
    QLineEdit* edSource;
    QPushButton* btnBrowse;
    QCheckBox* cbResizable;
    QComboBox* cbxScrollbars;
    TTagNumberEdit* edWidth;
    TTagNumberEdit* edHeight;
};

// "Frameset": two frames' sizes side by side or one above the other, round the selection.
class TFramesetForm : public TTagForm {
    Q_OBJECT
public:
    explicit TFramesetForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("frameset"); }

    TFramesetState State() const;

    QComboBox* cbType;
    TTagNumberEdit* edSpacing;
    TTagNumberEdit* edFrame1;
    QComboBox* cbF1;
    TTagNumberEdit* edFrame2;
    QComboBox* cbF2;
    QCheckBox* cbBorder;
    TTagNumberEdit* edWidth;
};

// "Base": the document's base address and default target, at least one of them.
class TBaseForm : public TTagForm {
    Q_OBJECT
public:
    explicit TBaseForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("base"); }

    QLineEdit* edURL;
    QComboBox* edTarget;
};

// "Meta Variable": a named meta tag (Mode 0) or an http-equiv one (Mode 1).
class TMetaForm : public TTagForm {
    Q_OBJECT
public:
    explicit TMetaForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("meta"); }

    int Mode = 0; // the iData of the call
    QComboBox* Named;
    QLineEdit* Contented;
};

// "Meta Refresh": reload or go to another address after some seconds.
class TMetaRefForm : public TTagForm {
    Q_OBJECT
public:
    explicit TMetaRefForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("meta"); }

    TTagNumberEdit* edSec;
    QLineEdit* edUrl;
};
