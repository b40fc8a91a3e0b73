#pragma once
// Colour swatch panels: a panel whose background shows a chosen colour, "Default" when there is
// none, with an optional reset button beside it and, for colours with transparency, a
// TAlphaColorImage that shows the colour blended over a checkerboard. Colours are stored values
// (0x00BBGGRR, 0xFF0000nn for a system colour); CSS colour texts come from the style editors.
#include "editor/model/easyparserstyles.h"
#include "shell/constants.h"

#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QColor;
class TProjectColorScanner;

// The program's colour picker, installed by the authoring tools: the swatches, the Preferences
// and the Edit menu open it. Unset (a library's own tests), the swatches fall back to the
// toolkit's colour dialog.
struct TColorPickerHooks {
    // CSS colour text in and out; true when the user confirmed a colour.
    std::function<bool(QWidget* Owner, QString& Color, const QStringList& DocumentColors,
                       const QStringList& ProjectColors)>
        PickCssColor;
    // A stored colour (ColorNone for none) in and out, without transparency or CSS notations.
    std::function<bool(QWidget* Owner, TEasyColor& Color)> PickColor;
    // A new scanner of a project's colours for the picker's "Refresh", made by the projects
    // code; unset: no scan.
    std::function<std::unique_ptr<TProjectColorScanner>()> CreateProjectColorScan;
};
TColorPickerHooks& ColorPickerHooks();

// Reads a CSS colour text: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb()"/"rgba()" with
// numbers or percentages, "hsl()"/"hsla()", or a colour name. Alpha is the alpha as written
// (a percentage as a fraction), not clamped; 1 when the text has none. False for anything else.
bool ParseCssColor(const QString& Text, TEasyColor& Color, double& Alpha);
// The CSS text of a colour: "#RRGGBB" when opaque, else "rgba(r, g, b, a)".
QString CssColorText(const QColor& Color);
// "#RRGGBB" of a stored colour (system colours as the palette shows them); empty for none.
QString ColorToHexText(TEasyColor Color);

// The picture of a swatch that must show transparency: the colour blended over a grey and white
// checkerboard, redrawn whenever it is resized. Clicks go through to the panel below.
class TAlphaColorImage : public QLabel {
    Q_OBJECT
public:
    explicit TAlphaColorImage(QWidget* AParent = nullptr);

    // Redraws the picture from the three fields below; empty without a colour text or colour.
    void GenerateDrawGrid();

    TEasyColor SelectedColor = ColorNone;
    int SelectedAlpha = 255;
    QString SelectedColorString;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};

// Shows Color on the swatch Panel (ColorNone: the button face and "Default"). CssText, when
// given, is the colour as the user wrote it, alpha included, for a panel with an alpha image.
// The panel keeps Tag (1 without a colour, else 0) and Color as dynamic properties; a label or
// button panel shows the caption. The button named "btnDef" + the panel's name without its first
// three characters is shown only while there is a colour.
void SetColorPanel(QWidget* Panel, TEasyColor Color, const QString& CssText = QString());
// The swatch's colour, ColorNone when it shows none.
TEasyColor GetColorPanelColor(const QWidget* Panel);
// The alpha image's colour text, or the colour as "#RRGGBB" (empty for none).
QString GetColorPanelText(const QWidget* Panel);
// Lets the user choose the swatch's colour: with an alpha image, with transparency and as a CSS
// text; otherwise a plain colour.
void PickColorForPanel(QWidget* Panel);
// Gives a panel without child widgets an alpha image filling it.
void AttachAlphaColorImage(QWidget* Panel);
// A swatch of a dialog: a framed label named Name, at least 60 x 22, with an alpha image and
// the pointing cursor (its owner opens the picker on a click).
QLabel* CreateColorSwatch(QWidget* Parent, const QString& Name);
// The panel's first child widget when it is an alpha image, or none.
TAlphaColorImage* GetPanelAlphaImage(const QWidget* Panel);
bool HasAlphaColorImage(const QWidget* Panel);
