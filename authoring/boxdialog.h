#pragma once
// The "Edit Box Properties" dialog: width and height, margin, border (all sides and each side:
// width, style and colour), padding, corner radius and box shadow of one CSS rule, with a live
// preview of a sample element. It reads the rule's declarations as name=value lines and gives
// back lines in which an empty value removes the property, collapsing sides into shorthands
// when asked to. Shadow-only, it edits one box-shadow value on its Shadow page.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabBar;
class QTimer;
class QWebEngineView;
class TCssNumberEdit;

class TfmCssBox : public QDialog {
    Q_OBJECT
public:
    // WithPreview false leaves the browser view out (the page is still generated).
    explicit TfmCssBox(QWidget* Parent = nullptr, bool WithPreview = true);

    // The sides of the margin, border and padding boxes.
    enum TSide { sAll, sLeft, sTop, sRight, sBottom };

    // Fills the dialog from a rule's name=value lines (names in any letter case).
    void Load(const QStringList& Declarations);
    // Shadow-only: the Shadow page alone, on one box-shadow value.
    void LoadShadow(const QString& Value);
    // The lines of every property the dialog edits, in the order they are to be applied.
    QStringList Result() const;
    // The lines written on OK: those of Result that differ from what it gave right after
    // Load, so that OK without a change writes nothing.
    QStringList Changes() const;
    // The box-shadow value written on OK in shadow-only mode.
    QString ShadowResult() const;
    // The page the preview shows for the current values.
    QString PreviewHtml() const;
    // Whether the Shadow page's controls were changed since loading.
    bool ShadowChanged() const { return FShadowChanged; }

    QTabBar* tabs = nullptr;
    QStackedWidget* pages = nullptr;
    TCssNumberEdit* edMargin[5] = {};
    TCssNumberEdit* edBorder[5] = {};
    TCssNumberEdit* edPadding[5] = {};
    TCssNumberEdit* edWidth = nullptr;
    TCssNumberEdit* edHeight = nullptr;
    // The Borders page: the width boxes mirror edBorder.
    TCssNumberEdit* edBorder2[5] = {};
    QComboBox* cbxStyle[5] = {};
    QLabel* pnlColor[5] = {};
    QPushButton* btnDefAll = nullptr;
    TCssNumberEdit* edRadius[5] = {};
    QLabel* lbRadius[5] = {};
    // The Shadow page.
    QCheckBox* chkInset = nullptr;
    QLabel* pnlShadow = nullptr;
    QPushButton* btnDefShadow = nullptr;
    TCssNumberEdit* edX = nullptr;
    TCssNumberEdit* edY = nullptr;
    TCssNumberEdit* edBlur = nullptr;
    TCssNumberEdit* edSpread = nullptr;
    QSlider* tbX = nullptr;
    QSlider* tbY = nullptr;
    QSlider* tbBlur = nullptr;
    QSlider* tbSpread = nullptr;
    QCheckBox* chkShortHand = nullptr;
    QWebEngineView* Preview = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* CreateSizesPage();
    QWidget* CreateBordersPage();
    QWidget* CreateShadowPage();
    void ReadShadow(const QString& Value);
    // The shadow of the Shadow page, with the other shadows of the list read.
    QString ShadowValue() const;
    // Every non-empty declaration the preview shows, as name=value lines.
    QStringList GenerateCss() const;
    void SchedulePreview();
    void GeneratePreview();
    void ShadowEdited();
    void ShadowBoxChanged(TCssNumberEdit* Box, QSlider* Bar);
    void PickColor(QLabel* Panel);
    void ResetHighlights();
    void Highlight(QFrame* Shape);

    bool FShadowOnly = false;
    bool FLoading = false;
    bool FShadowChanged = false;
    bool FRadiusShown = true;
    // The box-shadow list as read; the first item is the one the page shows.
    QStringList FShadowItems;
    QString FShadowInput;
    // The declarations loaded, and Result right after loading them.
    QStringList FDeclarations;
    QStringList FBaseline;
    // Values the boxes cannot show (a border with var() in it, a width made by a function),
    // written back as they were while their boxes stay empty.
    QHash<QString, QString> FKept;
    // The declaration list last generated for the preview.
    QString FStyleData;
    QTimer* FPreviewTimer = nullptr;
    QFrame* FShapes[4] = {};
    QList<QWidget*> FShapeBoxes[4];
};
