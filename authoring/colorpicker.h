#pragma once
// The colour picker: the one dialog in which a colour is chosen anywhere in the program. An HSV
// wheel with a lightness strip, the palettes of data/colors.ini, the colours of the active
// document and of the current project, typed values (hex or CSS text, HSL, RGB, alpha) and a
// picker that takes any pixel of the screen. PickCssColor works on CSS colour text and answers
// in one of six notations, keeping comments and "!important" around the colour; OK on the
// colour it came up with answers false, so that text it could not read stays. PickColor works on a
// colour value and hides the notations, the alpha and the extra colours.
#include "language/colorvalue.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class TProjectColorScanner;

// One colour of a grid and the text it was read from.
struct TColorData {
    TColorValue Color = ColorNone;
    QString Code;
};
using TColorDataArray = QList<TColorData>;

// Where the pointer last stood over a colour grid (grid coordinates) and the cell there.
struct THintData {
    int X = 0;
    int Y = 0;
    int Index = 0;
};

// A grid of colour cells: a cell without a colour stays blank; the selected cell has a black
// and a white frame. The mouse wheel over it is swallowed.
class TColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit TColorGrid(QWidget* AParent = nullptr);

    // Cell (Col, Row) at a point of the grid; false outside the cells.
    bool CellAt(QPoint Pos, int& Col, int& Row) const;
    QRect CellRect(int Index) const;
    void SetSelected(int Index);

    int ColCount = 10;
    int RowCount = 10;
    int CellWidth = 22;
    int CellHeight = 22;
    int ColorCount = 0;
    int Selected = -1;
    const TColorDataArray* Colors = nullptr;
    std::function<void(int Col, int Row)> OnSelectCell;
    std::function<void(QPoint Pos)> OnHover;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
};

// A picture with mouse handlers: the wheel, the lightness strip and its slider.
class TPickerImage : public QWidget {
    Q_OBJECT
public:
    explicit TPickerImage(QWidget* AParent = nullptr);
    void SetPicture(const QImage& Picture);
    const QImage& Picture() const { return FPicture; }

    std::function<void(QMouseEvent* Event)> OnMouseDown;
    std::function<void(QMouseEvent* Event)> OnMouseMove;
    std::function<void(QMouseEvent* Event)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QImage FPicture;
};

// How the screen picker can take a pixel here: a copy of the X11 screen, the Wayland desktop
// portal's own picking, or not at all (another platform; the reason is the hint).
enum class TScreenPickWay { Grab, Portal, None };
TScreenPickWay ScreenPickWay();

// The whole desktop as a borderless window with a cross-hair: a press takes the pixel under the
// pointer (OK), Escape cancels.
class TfmColorPickerScreen : public QDialog {
    Q_OBJECT
public:
    explicit TfmColorPickerScreen(QWidget* AParent = nullptr);
    // Copies the desktop (all screens) and covers it; done before showing.
    void GrabDesktop();
    const QImage& Desktop() const { return FDesktop; }

    TColorValue SelectedColor = ColorNone;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TColorValue PixelAt(QPoint Pos) const;

    QImage FDesktop;
    QWidget* FPreview = nullptr;
};

class TfmColorPickerEx : public QDialog {
    Q_OBJECT
public:
    // Plain: no notations, no alpha, no document or project colours, "ResultType" untouched.
    explicit TfmColorPickerEx(QWidget* AParent, bool Plain);
    ~TfmColorPickerEx() override;

    void AddColor(TColorDataArray& ColorsArray, const QString& Code);
    void LoadHSVWheel();
    void LoadPalette(const QString& Name);
    void LoadExtraColors(const QString& ColorsText, int Index);
    void SetLayout();
    int GetColorIndex(int Col, int Row, const TColorGrid* Grid) const;
    void UpdateGui(const QString& Code, bool UpdateColorText);
    void UpdateSVCircle();
    void UpdateHueSaturationfromMouse(int X, int Y);
    // The result type chosen (the box's index) and applied: the alpha shown for rgba and hsla.
    void ResultTypeChanged();
    void PaletteChanged();
    // The project colour scan's button: starts a scan, or stops the one running.
    void RefreshProjectColors();
    // What showing does: the handed-in colour normalised into the controls.
    void PrepareShow();
    // What OK answers now: the name or the colour text in the chosen notation.
    QString OkResult() const;
    // What OK answered when the picker came up: the same after OK means nothing was changed.
    const QString& ShownResult() const { return FShownResult; }

    bool PlainMode() const { return FPlain; }
    TColorValue NewColor() const { return FNewColor; }
    bool ScanRunning() const { return FScanner && FRefreshTag == 1; }

    TColorDataArray Colors;
    TColorDataArray ExtraColors1;
    TColorDataArray ExtraColors2;
    QString CurrentColor;
    THintData HD;
    bool FlagFreezeChanges = false;
    bool HSVMouseDownFlag = false;
    bool LockHSFlag = false;
    bool LockHFlag = false;
    int OldH = -1;
    int OldS = -1;
    QImage HSVCircleCache;
    // How the Refresh button makes a scanner; by default the main window's.
    std::function<std::unique_ptr<TProjectColorScanner>()> OnCreateScanner;
    // How the dialog tells whether a project is current and which; by default the settings'.
    std::function<QString()> OnSelectedProject;

    QComboBox* cbxPalette = nullptr;
    QWidget* pnlCircle = nullptr;
    TPickerImage* ImageHS = nullptr;
    TColorGrid* ColorGrid = nullptr;
    QWidget* pnlLum = nullptr;
    TPickerImage* ImageL = nullptr;
    TPickerImage* imgSlider = nullptr;
    QWidget* pnlWhite = nullptr;
    QWidget* pnlBlack = nullptr;
    QLineEdit* edColor = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbxResultType = nullptr;
    QLineEdit* edH = nullptr;
    QLineEdit* edS = nullptr;
    QLineEdit* edL = nullptr;
    QLineEdit* edR = nullptr;
    QLineEdit* edG = nullptr;
    QLineEdit* edB = nullptr;
    QLineEdit* edV = nullptr;
    QLabel* lblA = nullptr;
    QLineEdit* edA = nullptr;
    QWidget* pnlNew = nullptr;
    QWidget* pnlCurrent = nullptr;
    QLabel* lblDocument = nullptr;
    TColorGrid* ColorGrid1 = nullptr;
    QLabel* lblProject = nullptr;
    TColorGrid* ColorGrid2 = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QLabel* pnlHint = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void BuildControls();
    void ReadStoredChoices();
    void SetSwatch(QWidget* Panel, TColorValue Color);
    TColorValue SwatchColor(const QWidget* Panel) const;
    void SelectCell(TColorGrid* Grid, const TColorDataArray& Source, int Col, int Row);
    void GridHover(TColorGrid* Grid, const TColorDataArray& Source, QPoint Pos);
    void DrawLightnessStrip(int H, int S);
    void StripMouse(int Y);
    void HslBoxChanged(QLineEdit* Box);
    void RgbBoxChanged(QLineEdit* Box);
    void StepBox(QLineEdit* Box, int Delta);
    void PickFromScreen();
    void PortalColorPicked(double Red, double Green, double Blue);
    void ScanDone(const QString& Found);

    bool FPlain = false;
    bool FStepFlag = false;
    bool FShownOnce = false;
    QString FShownResult;
    TColorValue FNewColor = ColorNone;
    int FRefreshTag = 0;
    int FPortalRequests = 0;
    std::unique_ptr<TProjectColorScanner> FScanner;

private slots:
    // The desktop portal's answer to a colour pick.
    void PortalResponse(uint Response, const QVariantMap& Results);
};

// The CSS colour picker over ColorText (its notation chooses the one answered in), with the
// document's and the project's colours as texts of one colour per line. True with ColorText
// set when the user chose OK on a change; comments and "!important" around the colour stay.
// OK on the colour it came up with answers false and leaves ColorText as written, unless
// ColorText held no colour or AnswerUnchanged asks for the colour in the picker's notation.
bool PickCssColor(QWidget* Owner, QString& ColorText, const QString& DocumentColors,
                  const QString& ProjectColors, bool AnswerUnchanged = false);
// The plain colour picker over a colour value (ColorNone: none). True with Color set on OK.
bool PickColor(QWidget* Owner, TColorValue& Color);
// Called with the dialog just before it runs modally (tests drive it from here).
extern std::function<void(TfmColorPickerEx& Dialog)> OnColorPickerShowing;
