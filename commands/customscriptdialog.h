#pragma once
// The Custom Highlighter Scripts dialog: saves a language's built-in highlighter rules as a
// script file to start from, and chooses the custom script a language is to run. It works on
// the Preferences dialog's working data; the scripts take effect after a restart.
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// One language of the Preferences' highlighting page.
struct TCustomScriptLanguage {
    QString Name{};
    // The custom script file; empty for none.
    QString CustomScript{};
    // The working highlighter's rules came from a custom script.
    bool RunsCustomScript = false;
    // The built-in rules as script text.
    QString RuleText{};
};

class TfmCustomScript : public QDialog {
    Q_OBJECT
public:
    // Languages stays the caller's: every change of the file box goes into it at once.
    TfmCustomScript(QList<TCustomScriptLanguage>& Languages, int Selected,
                    QWidget* Parent = nullptr);

    QListWidget* lbLanguages = nullptr;
    QLineEdit* edCustomFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* lbInfo = nullptr;

    // The shipped scripts: "data/hscripts/" of the program folder.
    static QString ScriptsFolder();
    // The file dialogs; tests answer in their place. Empty: cancelled.
    std::function<QString(const QString& StartFolder)> OnBrowseFile;
    std::function<QString()> OnSaveFile;
    // Opens the help page about highlighter scripts; nothing without it.
    std::function<void()> OnHelp;

    void LanguageChosen();
    void SaveOriginalScript();
    void Browse();

private:
    TCustomScriptLanguage* Current() const;
    QList<TCustomScriptLanguage>& FLanguages;
};
