#pragma once
// Four small modal dialogs the commands open: the code frameworks loaded into completion, the
// second file of a diff comparison, the About box and the address prompt of Open URL.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQmLinkLabel;

// The frameworks (external code libraries) whose items completion offers. The choice lives in
// the per-user store under FrameworksKey, also in portable mode: one Boolean value per library.
class TfmFrameworks : public QDialog {
    Q_OBJECT
public:
    explicit TfmFrameworks(QWidget* AParent = nullptr);

    static const QString FrameworksKey;
    // Whether the library Name is chosen (a missing value is not).
    static bool FrameworkSelected(const QString& Name);

    // The code index's side, set by the program: every loaded library, dropping the loaded items
    // of one library, and marking the PHP, CSS, JavaScript and HTML completion items for
    // rebuilding from the library files at their next use.
    static std::function<QStringList()> ListExternalLibraries;
    static std::function<void(const QString& Name)> UnloadExternalLibrary;
    static std::function<void()> RebuildCompletionItems;

    QTreeWidget* lvOptions() const { return FOptions; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancel; }
    // Set while the dialog is active: a changed item then drops its library's loaded items.
    bool FlagEnableWatch = false;

    // Fills the list from the loaded libraries and the stored choice (done when shown).
    void FillList();
    // OK: stores every item's check mark, forgets the values of libraries no longer listed,
    // has the completion items rebuilt and closes.
    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void done(int Result) override;

private:
    void ItemChanged(QTreeWidgetItem* Item);

    QTreeWidget* FOptions;
    QPushButton* FOK;
    QPushButton* FCancel;
};

// The second file of a comparison with the active document: the other open documents (a file
// of the same name first chosen), or one browsed for or typed.
class TfmDiffCompare : public QDialog {
    Q_OBJECT
public:
    // CurrentFile: the active document's name; OpenFiles: every open document's, in order.
    TfmDiffCompare(const QString& CurrentFile, const QStringList& OpenFiles,
                   QWidget* AParent = nullptr);

    QLineEdit* edCurrentFile() const { return FCurrentFile; }
    QListWidget* lbFiles() const { return FFiles; }
    QLineEdit* edOtherFile() const { return FOtherFile; }
    QPushButton* btnBrowse() const { return FBrowse; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancel; }

    // The file the browse button offers: the data module's open dialog unless set (tests).
    std::function<QString()> OnBrowse;
    // OK and a double-click accept with another file named; otherwise they beep, put the focus
    // into the other file's box and keep the dialog open. How many times that happened.
    void Accept();
    int Refusals() const { return FRefusals; }
    void btnBrowseClick();

private:
    void SelectRow(int Row);

    QLineEdit* FCurrentFile;
    QListWidget* FFiles;
    QLineEdit* FOtherFile;
    QPushButton* FBrowse;
    QPushButton* FOK;
    QPushButton* FCancel;
    int FRefusals = 0;
};

// The About box: the title, the version, the program's icon, the product's links and credits.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* AParent = nullptr);

    QLabel* lbTitle() const { return FTitle; }
    QLabel* lbVersion() const { return FVersion; }
    QLabel* imgIcon() const { return FIcon; }
    TQmLinkLabel* lbHomepage() const { return FHomepage; }
    TQmLinkLabel* lbSupport() const { return FSupport; }
    TQmLinkLabel* lbForum() const { return FForum; }
    QPushButton* btnOK() const { return FOK; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* FTitle;
    QLabel* FVersion;
    QLabel* FIcon;
    TQmLinkLabel* FHomepage;
    TQmLinkLabel* FSupport;
    TQmLinkLabel* FForum;
    QPlainTextEdit* FCredits;
    QPushButton* FOK;
};

// The address prompt of Open URL: a box that suggests the addresses of its list beginning with
// what was typed (letter case aside); Up and Down open the list.
class TfmURL : public QDialog {
    Q_OBJECT
public:
    explicit TfmURL(QWidget* AParent = nullptr);

    QComboBox* cbxURL() const { return FURL; }
    QCompleter* Completer() const { return FCompleter; }
    QPushButton* OKButt() const { return FOK; }
    QPushButton* CancelButt() const { return FCancel; }

    // Asks for an address with History as the list; true with Url set after OK with an address
    // that is not blank.
    static bool Execute(QWidget* Parent, const QStringList& History, QString& Url);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QComboBox* FURL;
    QCompleter* FCompleter;
    QPushButton* FOK;
    QPushButton* FCancel;
};
