#pragma once
// The options of JSHint's on-demand check, edited before the check runs: every option control
// is named after the option it sets ("cbJSHint_" check boxes for true/false options,
// "cmbJSHint_" combos, "edJSHint_" number fields), and OK writes the settings folder's
// ".jshintrc" with the options of the loaded file that no control sets kept in front.
#include "tools/formatteroptions.h"

#include <QDialog>

class QLineEdit;
class QTabWidget;

class TfmJSHint : public QDialog {
    Q_OBJECT
public:
    explicit TfmJSHint(QWidget* Parent = nullptr);

    // Loads an options file into the object and the controls; nothing when it does not exist,
    // and what cannot be read leaves the controls as they are.
    void LoadFromFile(const QString& FileName);
    void btnOKClick();

    // The option controls in the form's order.
    QList<QWidget*> OptionControls() const { return FControls; }
    QLineEdit* edAdditionalGlobals = nullptr;
    QTabWidget* Pages = nullptr;
    TJsonOptions FJson = TJsonOptions::object();

private:
    QList<QWidget*> FControls;
};
