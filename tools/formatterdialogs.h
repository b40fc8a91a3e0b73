#pragma once
// The options dialogs of the JavaScript-hosted formatters: CSScomb, Prettier for style sheets
// and for scripts, and the HTML beautifier. Each edits its JSON options file in the settings
// folder with a live preview of a sample (see formatteroptions.h).
#include "tools/formatteroptions.h"

class QLineEdit;
class QRadioButton;

class TfmCSSBeautyCssComb : public TFormatterOptionsDialog {
    Q_OBJECT
public:
    explicit TfmCSSBeautyCssComb(QWidget* Parent = nullptr);

    QString UserFileName() const override { return QStringLiteral(".csscomb.json"); }
    QString PreviewFileName() const override { return QStringLiteral(".preview.csscomb.json"); }
    QString DefaultFile() const override;
    TJsonOptions OptionsFromControls() const override;

    QCheckBox* cbRemoveEmptyRulesets = nullptr;
    TOptionCombo cmbSpaceBeforeOpeningBrace, cmbSpaceAfterOpeningBrace, cmbSpaceBeforeClosingBrace;
    QCheckBox* cbLinesBetweenRulesets = nullptr;
    QSpinBox* seLinesBetweenRulesets = nullptr;
    TOptionCombo cmbElementCase, cmbSpaceBeforeSelectorDelimiter, cmbSpaceAfterSelectorDelimiter,
        cmbSpaceBeforeCombinator, cmbSpaceAfterCombinator;
    QCheckBox* cbAlwaysSemicolon = nullptr;
    QComboBox* cmbSortOrder = nullptr;
    QCheckBox* cbSortOrderFallback = nullptr;
    TOptionCombo cmbSpaceBeforeColon, cmbSpaceAfterColon, cmbSpaceBetweenDeclarations, cmbColorCase,
        cmbColorShorthand, cmbLeadingZero;
    QCheckBox* cbUnitlessZero = nullptr;
    QCheckBox* cbBlockIndent = nullptr;
    QRadioButton* rbIndentTab = nullptr;
    QRadioButton* rbIndentSpaces = nullptr;
    QSpinBox* seIndent = nullptr;
    TOptionCombo cmbQuotes;
    QCheckBox* cbStripSpaces = nullptr;
    QCheckBox* cbVendorPrefixAlign = nullptr;
    QCheckBox* cbRemoveComments = nullptr;

protected:
    void LoadOptions() override;
    void UpdateEnabled() override;
    void StartPreview(TJSExecuterResponseEvent Handler) override;

private:
    // The "sort-order" of a preset beside the program; nothing when it cannot be read.
    std::optional<TJsonOptions> PresetSortOrder(const QString& Preset) const;
};

// Prettier's options for style sheets ("css") or scripts (the JavaScript dialog).
class TfmPrettierOptions : public TFormatterOptionsDialog {
    Q_OBJECT
public:
    QString DefaultFile() const override;

    QRadioButton* rbIndentTab = nullptr;
    QRadioButton* rbIndentSpaces = nullptr;
    QSpinBox* seIndent = nullptr;
    QSpinBox* seLineWidth = nullptr;

protected:
    TfmPrettierOptions(QWidget* Parent, const QString& Caption, TPreviewStateSlot Slot,
                       const QString& Parser, const QString& Sample, const QString& FirstPage,
                       int LineWidth);
    // The first tab's combos in the order they are written, each with its key.
    std::vector<std::pair<const char*, TOptionCombo>> FCombos;
    QFormLayout* FFirstPage = nullptr;
    void AddOption(const char* Key, const QString& Caption, std::vector<TOptionCombo::TItem> Items);
    // The keys after the combos: tabWidth, useTabs, then those of the JavaScript dialog's order.
    void WriteIndent(TJsonOptions& Json) const;
    void LoadOptions() override;
};

class TfmCSSBeautyPrettier : public TfmPrettierOptions {
    Q_OBJECT
public:
    explicit TfmCSSBeautyPrettier(QWidget* Parent = nullptr,
                                  const QString& Language = QStringLiteral("css"));

    QString UserFileName() const override { return QStringLiteral(".prettierrc.json"); }
    QString PreviewFileName() const override { return QStringLiteral(".preview.prettierrc.json"); }
    TJsonOptions OptionsFromControls() const override;

    QString CssLanguageName = QStringLiteral("css");

protected:
    void StartPreview(TJSExecuterResponseEvent Handler) override;
};

class TfmJSBeautyPrettier : public TfmPrettierOptions {
    Q_OBJECT
public:
    explicit TfmJSBeautyPrettier(QWidget* Parent = nullptr);

    QString UserFileName() const override { return QStringLiteral(".jsprettierrc.json"); }
    QString PreviewFileName() const override {
        return QStringLiteral(".preview.jsprettierrc.json");
    }
    TJsonOptions OptionsFromControls() const override;

protected:
    void StartPreview(TJSExecuterResponseEvent Handler) override;
};

class TfmHTMLBeauty : public TFormatterOptionsDialog {
    Q_OBJECT
public:
    explicit TfmHTMLBeauty(QWidget* Parent = nullptr);

    QString UserFileName() const override { return QStringLiteral(".jsbeautifyrc"); }
    QString PreviewFileName() const override { return QStringLiteral(".preview.jsbeautifyrc"); }
    QString DefaultFile() const override;
    TJsonOptions OptionsFromControls() const override;

    QRadioButton* rbIndentTab = nullptr;
    QRadioButton* rbIndentSpaces = nullptr;
    QSpinBox* seIndent = nullptr;
    QCheckBox* cbPreserveNewlines = nullptr;
    QSpinBox* seMaxPreserveNewlines = nullptr;
    QCheckBox* cbIndentInnerHtml = nullptr;
    QCheckBox* cbIndentScripts = nullptr;
    QCheckBox* cbUnformatted = nullptr;
    QLineEdit* edUnformatted = nullptr;
    QCheckBox* cbExtraLiners = nullptr;
    QLineEdit* edExtraLiners = nullptr;

protected:
    void LoadOptions() override;
    void UpdateEnabled() override;
    void StartPreview(TJSExecuterResponseEvent Handler) override;
    bool CloseAfterFailedSave() const override { return false; }
};

// Sets the formatters' and JSHint's dialog hooks (JsToolDialogs()): each dialog shown modally
// over the active window before its tool's run.
void InstallFormatterDialogs();
