#pragma once
// The Debugger Settings dialog: what Run does with the script's output, the parameters added to
// the run address, the session name the engine must bring, the port the debugger listens on
// and whether it keeps listening for sessions it did not start. OK writes them to the settings;
// Run does the same and asks the caller to start a session.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfmDbgSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmDbgSettings(QWidget* Parent = nullptr);

    // Closed with Run.
    bool FlagRun = false;

    // The settings from the controls: a port box that holds no number from 1 to 65535 keeps
    // the port that was set.
    void StoreSettings();

    QRadioButton* rbOpenInEditor = nullptr;
    QRadioButton* rbShowInBrowser = nullptr;
    QRadioButton* rbNoOutput = nullptr;
    QLineEdit* edParams = nullptr;
    QLineEdit* edSession = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* cbListenExternal = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QToolButton* btnHelp = nullptr;
};

// Opens the guide's debugger page in the desktop's browser, as Help does.
void OpenDebuggerGuide();
