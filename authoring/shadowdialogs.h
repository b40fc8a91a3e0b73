#pragma once
// The Text Shadow and Gradient Assistant dialogs: each builds one CSS value (a text-shadow, a
// two-colour linear-gradient) from a few controls and shows it live in a browser view. The
// readers and writers of the two values are free functions, so that what a dialog makes of a
// value can be checked without the dialog.
#include "language/colorvalue.h"

#include <QComboBox>
#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QWebEngineView;

// ---- text-shadow -------------------------------------------------------------------------------

// What the dialog shows of a text-shadow value: the first shadow's offsets and blur (number
// texts as read), its colour (ColorNone and no text: none written) and whether more shadows
// followed it.
struct TTextShadowFields {
    QString X = QStringLiteral("1");
    QString Y = QStringLiteral("1");
    QString Blur = QStringLiteral("3");
    TColorValue Color = 0x808080;
    QString ColorText;
    bool MoreShadows = false;
};

// Reads Value: empty keeps the initial fields; otherwise the numbers start at 0 and the colour
// at black, the first colour part (a hex text, a colour function or a colour name) is the
// colour, and the other parts are X, Y and blur in order (further numbers ignored).
TTextShadowFields ReadTextShadow(const QString& Value);
// "X" "px " "Y" "px " "Blur" "px " colour text: the texts as they stand.
QString TextShadowCode(const QString& X, const QString& Y, const QString& Blur,
                       const QString& ColorText);

// The preview's backgrounds, in the order of their toggles.
enum TShadowBackground { sbWhite = 0, sbGrey = 1, sbBlack = 2 };
// The page of the text-shadow preview: three paragraphs under the shadow Code, on the element's
// other declarations Css.
QString TextShadowPreviewPage(const QString& Code, const QString& Css, bool Bold,
                              TShadowBackground Background);

// A preset of the list after "<none>".
struct TTextShadowPreset {
    const char* Name;
    int X, Y, Blur;
    TColorValue Color;
    const char* ColorText;
    TShadowBackground Background;
};
const QList<TTextShadowPreset>& TextShadowPresets();

// ---- linear-gradient ---------------------------------------------------------------------------

// The four directions, in list order.
enum TGradientType { gtVertical = 0, gtHorizontal = 1, gtDiagonal1 = 2, gtDiagonal2 = 3 };

struct TGradientFields {
    TGradientType Type = gtVertical;
    TColorValue Color1 = 0xFFC35C; // #5CC3FF
    QString Text1 = QStringLiteral("#5CC3FF");
    TColorValue Color2 = 0xBF6000; // #0060BF
    QString Text2 = QStringLiteral("#0060BF");
    // The dialog was given a value it replaces (any non-empty one).
    bool Replaces = false;
};

// Reads a linear-gradient value: the direction from the first of at least three items (the
// colours swapped for the opposite words), the two colours from the next two items' first
// parts (stop positions dropped); what cannot be read keeps the initial fields.
TGradientFields ReadGradient(const QString& Value);
QString GradientCode(TGradientType Type, const QString& Color1, const QString& Color2);
// The page of the gradient preview: the gradient over a checkerboard.
QString GradientPreviewPage(const QString& Code);

// ---- the dialogs -------------------------------------------------------------------------------

// A combo box that draws an icon before each item; the first item is selected whenever the list
// is filled.
class TQmImageCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TQmImageCombo(QWidget* Parent = nullptr);
    // The images drawn before the items, by item index; the item height follows them.
    void SetImages(const QList<QIcon>& Images, const QSize& Size);
    void SetItems(const QStringList& Items);
    QString Version() const { return QStringLiteral("TQmImageCombo v1.0"); }

private:
    QSize FImageSize;
};

class TfmCssTextShadow : public QDialog {
    Q_OBJECT
public:
    explicit TfmCssTextShadow(QWidget* Parent = nullptr);

    QString Code;
    QString Css;
    bool UpdateControls = false;
    bool CanPreview = false;
    QWebEngineView* WebkitBrowser = nullptr;

    QLineEdit* edX = nullptr;
    QLineEdit* edY = nullptr;
    QLineEdit* edBlur = nullptr;
    QSlider* tbX = nullptr;
    QSlider* tbY = nullptr;
    QSlider* tbBlur = nullptr;
    QLabel* pnlColor = nullptr;
    QToolButton* btnDefColor = nullptr;
    QComboBox* cbxPresets = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnWhite = nullptr;
    QToolButton* btnGrey = nullptr;
    QToolButton* btnBlack = nullptr;
    QLabel* lbWarning = nullptr;
    // The last page given to the preview, for the tests.
    QString PreviewHtml;

    // Reads Code into the controls and starts the preview.
    void FormShow();
    // Builds Code from the controls and, once the browser is there, the preview.
    void Change();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void edChange();
    void tbChange();
    void cbxPresetsChange();
    TShadowBackground Background() const;
    QTimer* ChangeTimer = nullptr;
};

class TfmCssGradient : public QDialog {
    Q_OBJECT
public:
    explicit TfmCssGradient(QWidget* Parent = nullptr);

    QString Code;
    bool CanPreview = false;
    QWebEngineView* WebkitBrowser = nullptr;

    QLabel* pnlColor1 = nullptr;
    QLabel* pnlColor2 = nullptr;
    QToolButton* btnSwap = nullptr;
    TQmImageCombo* cbxType = nullptr;
    QLabel* lbWarning = nullptr;
    QString PreviewHtml;

    void FormShow();
    void Change();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Swap();
    QTimer* ChangeTimer = nullptr;
};
