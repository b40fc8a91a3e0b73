#pragma once
// The "Add Tool" dialog of the Preferences' tools and browsers pages: a tool's title, its
// program (typed or chosen with Browse...) and its parameters, with the placeholders the tools
// menu fills in.
#include "commands/preferenceservices.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfmAddTool : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddTool(QWidget* Parent = nullptr);

    QLineEdit* edName = nullptr;
    QLineEdit* edPath = nullptr;
    QLineEdit* edParams = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    // Text kept for the caller.
    QString ToolID;

    void accept() override;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The dialog over Parent on Fields (a read-only name, fixed parameters as Fields say); true on
// OK with Fields filled from it. What PreferencesServices().OnAddTool runs.
bool ExecAddTool(QWidget* Parent, TToolFields& Fields);
