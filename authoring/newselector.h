#pragma once
// The "New Selector" dialog: the selectors of a new or duplicated CSS rule, built with a small
// wizard (an element, a class or id and a pseudo class, optionally combined with a second
// such group), collected in a list, and inserted as one rule for them all or one rule each.
// The choice between the two is remembered in the settings store ("SingleSelector").
#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfmCssNewSelector : public QDialog {
    Q_OBJECT
public:
    explicit TfmCssNewSelector(QWidget* Parent = nullptr);

    // The selectors on OK: joined with ", " for one rule, else each followed by ";".
    QString FCode;
    // One rule for all selectors.
    bool FSingle = true;

    QListWidget* lbSelectors = nullptr;
    QLineEdit* edSelector = nullptr;
    QPushButton* btnAdd = nullptr;
    QToolButton* BitBtn1 = nullptr; // removes the selected selector
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QRadioButton* rbSingle = nullptr;
    QRadioButton* rbSeparate = nullptr;
    QLabel* lbSelectorBuilder = nullptr;
    QLabel* lbWizard = nullptr;
    QComboBox* cbxCombinator = nullptr;
    QGroupBox* gbFirst = nullptr;
    QGroupBox* gbSecond = nullptr;
    QComboBox* lbHTML = nullptr;
    QComboBox* lbHTML2 = nullptr;
    QRadioButton* rbClass = nullptr;
    QRadioButton* tbClass2 = nullptr;
    QRadioButton* rbID = nullptr;
    QRadioButton* rbID2 = nullptr;
    QLineEdit* cbxClass = nullptr;
    QLineEdit* cbxClass2 = nullptr;
    QComboBox* lbPseudoElement = nullptr;
    QComboBox* lbPseudoElement2 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The remembered choice and the element lists; the wizard starts without a combinator.
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CombinatorChanged();
    // A class text made an id ("#") or a class (".") as the group's choice says.
    void ClassKindChanged(bool Second);
    void RebuildSelector();
    void AddSelector();
    void RemoveSelector();
    void MoveSelector(int Step);
    void Accept();
};

// The dialog over the main window: true on OK with Text the selectors and Single the choice
// between one rule and one rule per selector; on cancel, or OK with no selector in the list,
// false and nothing changes.
bool ShowNewSelector(QString& Text, bool& Single);

// Where the settings store keeps the remembered choice.
inline constexpr const char* NewSelectorSingleValue = "SingleSelector";
