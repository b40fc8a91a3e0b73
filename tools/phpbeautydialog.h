#pragma once
// The PHP formatter's options dialog ("PHP Formatter Settings"): the base standard, the indent,
// the brace style and the formatting passes of ".phpfmt.ini", with a read-only preview of a
// small sample formatted with the options as they stand. OK writes the user's file in the
// settings folder; Cancel writes nothing (the preview has its own file). The preview runs in
// the background, a newer run replacing an older one, so the dialog never waits for it.
#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TEasyEdit;
class TPhpFormatRun;

class TfmPHPBeauty : public QDialog {
public:
    explicit TfmPHPBeauty(QWidget* Parent = nullptr);
    ~TfmPHPBeauty() override;

    // "Activate Preview" for this program run: off at start, read from the settings store
    // ("Tools\PHP Formatter", "phpAutomaticRefresh") when the dialog shows, stored there on OK.
    static bool& AutomaticRefresh();

    // The options file's lines as the controls stand ("psr1=1" ... "passes=...").
    QStringList OptionLines() const;
    // Loads an options file (nothing when it does not exist).
    void LoadSettings(const QString& FileName);
    // Writes the options to the settings folder under Name; false after the warning.
    bool SaveSettings(const QString& Name);
    // A preview run now (nothing while loading).
    void RefreshExample();
    // The preview run in progress, if any.
    bool PreviewRunning() const;

    // The controls, by their captions.
    QRadioButton* rbKR;
    QRadioButton* rbPSR1;
    QRadioButton* rbPSR2;
    QRadioButton* rbTab;
    QRadioButton* rbSpaces;
    QSpinBox* edIndent;
    QCheckBox* chBraceStyle;
    QComboBox* cbBraceStyle;
    QCheckBox* chWrap;
    QCheckBox* chEmptyLines;
    QCheckBox* chAlignEquals;
    QCheckBox* chAlignPHPCode;
    QCheckBox* chSpaceControl;
    QCheckBox* chSpaceParentheses;
    QCheckBox* chSpaceMethods;
    QCheckBox* chStripControl;
    QCheckBox* chStripClosingTag;
    QCheckBox* chArrays;
    QComboBox* cbArrays;
    QCheckBox* chShortTags;
    QCheckBox* chAutomaticRefresh;
    TEasyEdit* EditorExample;
    QTabWidget* PageControl;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CallRefresh();
    void PreviewDone(bool Success, const QString& Output, const QString& ErrorText);
    void btnOKClick();

    QString examplePHPCode;
    QString DefaultIncludes;
    QString DefaultExcludes;
    bool FlagLoadingSettings = false;
    bool PreviewVisible = false;
    bool FShown = false;
    std::unique_ptr<TPhpFormatRun> FPreviewRun;
};
