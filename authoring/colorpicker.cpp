/*
 * Lets the user choose a colour from a wheel, a palette, typed numbers or text, or a pixel of the
 * screen, and hands it back as CSS text or as a colour value. The ways of choosing meet in
 * UpdateGui, which reads a colour text, keeps it in FNewColor and rewrites the boxes, swatches and
 * pictures from it, while FlagFreezeChanges holds back the boxes' own handlers. An entry point
 * sets CurrentColor and the other choices before running the dialog, because the first show turns
 * CurrentColor into the starting display. OK puts the chosen text back into CurrentColor, where
 * the entry point reads it.
 */
#include "authoring/colorpicker.h"

#include "authoring/cssvaluetext.h"

#include "authoring/authoringtools.h"
#include "authoring/colorwheel.h"
#include "foundation/registryapi.h"
#include "language/authoringdefs.h"
#include "language/cssreaders.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/globalsettings.h"
#include "shell/projectcolorscan.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

// Called by RunPicker after the entry point has set the dialog up and before it is shown; it may
// be left empty.
std::function<void(TfmColorPickerEx& Dialog)> OnColorPickerShowing;

namespace {

// ReadStoredChoices reads under this key what done wrote there, so both have to use the same one.
const QString ColorPickerKey = QStringLiteral("\\Software\\Quillmere Works\\Common\\ColorPicker\\");
// Shown in place of a starting value that cannot be read as a colour.
const QString StartColor = QStringLiteral("#CC0000");
// The palette grid and the wheel's panel share this top and size, so that one can stand in for the
// other.
constexpr int GridTop = 40;
constexpr int GridSize = 281;
// Cell size and column count of the document and project grids, unless LoadExtraColors shrinks the
// cells for a long list.
constexpr int ExtraCell = 17;
constexpr int ExtraColumns = 16;
// LoadExtraColors drops the entries past this count, which bounds the height of the dialog.
constexpr int MaxExtraColors = 151;

// Rounding to the nearest whole number, halves to the even neighbour.
int PickerRound(double Value) {
    // The result follows the current rounding mode, by default to the even neighbour: 2.5 gives 2
    // and 3.5 gives 4.
    return int(std::nearbyint(Value));
}

// The box's number, or Default when it holds none.
int BoxNumber(const QLineEdit* Box, int Default) {
    // The range is not checked here: -1 or 400 come back as they are, and the callers deal with
    // them. Empty text gives Default.
    bool ok = false;
    const int v = Box->text().trimmed().toInt(&ok);
    return ok ? v : Default;
}

QColor PickerQColor(TColorValue Color) {
    int r = 0, g = 0, b = 0;
    ColorToRgb(Color, r, g, b);
    return QColor(r, g, b);
}

TColorValue PickerColorValue(const QColor& Color) {
    return RgbToColor(Color.red(), Color.green(), Color.blue());
}

// No layout manages the labels, so each is sized to its text here. With a Buddy, the letter after
// "&" in the text moves the focus to that control.
QLabel* MakeLabel(const QString& Text, QWidget* Parent, int X, int Y, QWidget* Buddy = nullptr) {
    auto* label = new QLabel(Text, Parent);
    label->move(X, Y);
    label->adjustSize();
    if (Buddy)
        label->setBuddy(Buddy);
    return label;
}

QLineEdit* MakeEdit(QWidget* Parent, const QString& Name, QRect Rect) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setGeometry(Rect);
    return edit;
}

// The small arrow beside the lightness strip.
QImage SliderPicture() {
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the arrow is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // The tip is on the left, pointing at the strip, which lies to the left of the slider.
    const QPointF arrow[3] = {QPointF(0, 5.5), QPointF(10, 0.5), QPointF(10, 10.5)};
    p.drawPolygon(arrow, 3);
    return image;
}

} // namespace

// ---- TColorGrid ---------------------------------------------------------------------------------

TColorGrid::TColorGrid(QWidget* AParent) : QWidget(AParent) {
    // Without tracking, Qt sends moves only while a button is held, and the colour hint has to
    // follow a free pointer.
    setMouseTracking(true);
}

// Turns a point into a cell: with 17-pixel cells, (40, 20) is column 2, row 1. The size check
// keeps the divisions from dividing by zero. Col and Row are also written when the point lies past
// the last cell, so they mean something only when the result is true.
bool TColorGrid::CellAt(QPoint Pos, int& Col, int& Row) const {
    if (CellWidth <= 0 || CellHeight <= 0 || Pos.x() < 0 || Pos.y() < 0)
        return false;
    Col = Pos.x() / CellWidth;
    Row = Pos.y() / CellHeight;
    return Col < ColCount && Row < RowCount;
}

// The reverse of CellAt, counting row by row: with 16 columns of 17-pixel cells, index 18 is
// column 2, row 1, at (34, 17).
QRect TColorGrid::CellRect(int Index) const {
    if (ColCount <= 0)
        return QRect();
    return QRect(Index % ColCount * CellWidth, Index / ColCount * CellHeight, CellWidth,
                 CellHeight);
}

// An Index of -1 marks no cell.
void TColorGrid::SetSelected(int Index) {
    if (Selected == Index)
        return;
    Selected = Index;
    update();
}

void TColorGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!Colors)
        return;
    // ColorCount is set apart from the list it counts, so the smaller of the two bounds the loop.
    const int count = std::min<int>(ColorCount, Colors->size());
    for (int i = 0; i < count; ++i) {
        const TColorValue color = (*Colors)[i].Color;
        // Such an entry leaves its cell blank but keeps its place, so the later colours still
        // match their indexes.
        if (color == TColorValue(ColorNone))
            continue;
        const QRect cell = CellRect(i);
        p.fillRect(cell.adjusted(1, 1, -1, -1), PickerQColor(color));
        if (i == Selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(Qt::black);
            // A one-pixel pen draws a rectangle one pixel wider and higher than given, hence the
            // extra -1. The black frame with a white one inside it stands out on both light and
            // dark colours.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(Qt::white);
            p.drawRect(cell.adjusted(1, 1, -2, -2));
        }
    }
}

// Reports the cell, not a colour. A blank cell behind the last colour is reported too, and
// GetColorIndex turns it down.
void TColorGrid::mousePressEvent(QMouseEvent* Event) {
    int col = 0, row = 0;
    if (Event->button() == Qt::LeftButton && CellAt(Event->position().toPoint(), col, row) &&
        OnSelectCell)
        OnSelectCell(col, row);
}

void TColorGrid::mouseMoveEvent(QMouseEvent* Event) {
    if (OnHover)
        OnHover(Event->position().toPoint());
}

// Accepting the event keeps it from reaching the dialog, whose wheelEvent would step the number
// box that has the focus.
void TColorGrid::wheelEvent(QWheelEvent* Event) {
    Event->accept();
}

// ---- TPickerImage -------------------------------------------------------------------------------

TPickerImage::TPickerImage(QWidget* AParent) : QWidget(AParent) {}

void TPickerImage::SetPicture(const QImage& Picture) {
    FPicture = Picture;
    update();
}

void TPickerImage::paintEvent(QPaintEvent*) {
    if (FPicture.isNull())
        return;
    QPainter p(this);
    // Drawn unscaled from the corner, so the picture has to be made in the widget's size, and
    // mouse positions are picture positions.
    p.drawImage(0, 0, FPicture);
}

// The three mouse handlers pass the event on unfiltered, so the owner's functions check the button
// themselves. As tracking is not turned on, moves arrive only while a button is held.
void TPickerImage::mousePressEvent(QMouseEvent* Event) {
    if (OnMouseDown)
        OnMouseDown(Event);
}

void TPickerImage::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouseMove)
        OnMouseMove(Event);
}

void TPickerImage::mouseReleaseEvent(QMouseEvent* Event) {
    if (OnMouseUp)
        OnMouseUp(Event);
}

// ---- Screen picker ------------------------------------------------------------------------------

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

// On X11 the program can copy the screen itself. Wayland does not let it, so there the desktop
// portal has to be asked, provided its service is present on the session bus. PickFromScreen asks
// again at each use, since the portal may come or go while the dialog is open.
TScreenPickWay ScreenPickWay() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return TScreenPickWay::Grab;
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface() &&
            bus.interface()->isServiceRegistered(PortalService).value())
            return TScreenPickWay::Portal;
    }
    return TScreenPickWay::None;
}

TfmColorPickerScreen::TfmColorPickerScreen(QWidget* AParent) : QDialog(AParent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    FPreview = new QWidget(this);
    FPreview->setAutoFillBackground(true);
    FPreview->setFixedSize(40, 40);
    FPreview->setStyleSheet(QStringLiteral("border: 1px solid black"));
    FPreview->hide();
}

// Has to run before this window is shown, or the window would be in its own picture. Without a
// primary screen the picture stays empty, and PixelAt then answers ColorNone.
void TfmColorPickerScreen::GrabDesktop() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect desktop = primary->virtualGeometry();
    FDesktop = QImage(desktop.size(), QImage::Format_RGB32);
    // Screens of different sizes leave parts of the desktop rectangle uncovered; those stay black.
    FDesktop.fill(Qt::black);
    QPainter p(&FDesktop);
    // Each screen copied where it lies on the desktop.
    for (QScreen* screen : primary->virtualSiblings()) {
        // Screen positions may be negative, so they are shifted by the desktop's corner: with the
        // desktop starting at x -1920, a screen at x 0 is drawn at x 1920.
        const QRect area = screen->geometry();
        const QPixmap shot = screen->grabWindow(0);
        p.drawPixmap(QRect(area.topLeft() - desktop.topLeft(), area.size()), shot);
    }
    p.end();
    // The window covers the desktop exactly, which makes a position in the window a position in
    // the picture, as PixelAt expects.
    setGeometry(desktop);
}

TColorValue TfmColorPickerScreen::PixelAt(QPoint Pos) const {
    if (!FDesktop.valid(Pos))
        return ColorNone;
    return PickerColorValue(FDesktop.pixelColor(Pos));
}

void TfmColorPickerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, FDesktop);
}

void TfmColorPickerScreen::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const TColorValue color = PixelAt(pos);
    if (color == TColorValue(ColorNone))
        return;
    QPalette palette = FPreview->palette();
    palette.setColor(QPalette::Window, PickerQColor(color));
    FPreview->setPalette(palette);
    // The offset keeps the preview from lying under the pointer, where it would take the click
    // meant for this window.
    FPreview->move(pos + QPoint(5, 5));
    FPreview->show();
}

// A press with whichever button takes the pixel under it. A press outside the picture leaves the
// window open, and SelectedColor is written only when a pixel was found.
void TfmColorPickerScreen::mousePressEvent(QMouseEvent* Event) {
    const TColorValue color = PixelAt(Event->position().toPoint());
    if (color == TColorValue(ColorNone))
        return;
    SelectedColor = color;
    accept();
}

// ---- TfmColorPickerEx ---------------------------------------------------------------------------

TfmColorPickerEx::TfmColorPickerEx(QWidget* AParent, bool Plain) : QDialog(AParent), FPlain(Plain) {
    setWindowTitle(QStringLiteral("Color Picker"));
    setMouseTracking(true);
    // Has to come first: everything below fills or reads the controls it makes.
    BuildControls();
    // Creation: the palettes of the colour file, then what the user chose last time.
    OldH = -1;
    // Neither value occurs in a real colour, so the first colour shown counts as a change and gets
    // the lightness strip drawn.
    OldS = -1;
    HD = THintData();
    cbxResultType->setVisible(!FPlain);
    // Entry 0 stands for the wheel, as PaletteChanged assumes; the palettes of the colour file
    // follow it.
    cbxPalette->addItem(QStringLiteral("Default"));
    QStringList palettes;
    CachedDataFile(ColorsFile())->ReadSectionValues(QStringLiteral("Palettes"), palettes);
    cbxPalette->addItems(palettes);
    // Runs once the palettes are listed, because the stored number is checked against the length
    // of that list.
    ReadStoredChoices();
    CurrentColor = StartColor;
    // Setting an index in code does not send the combo box's activated signal, so the stored
    // palette is loaded by this call.
    PaletteChanged();
    LockHSFlag = false;
    LockHFlag = false;
    // The hook is looked up when a scan is first wanted, not now. Without a scanner, the Refresh
    // button does nothing.
    OnCreateScanner = []() -> std::unique_ptr<TProjectColorScanner> {
        if (ColorPickerHooks().CreateProjectColorScan)
            return ColorPickerHooks().CreateProjectColorScan();
        return nullptr;
    };
    OnSelectedProject = [] { return AppSettings.SelectedProject; };
}

TfmColorPickerEx::~TfmColorPickerEx() {
    // Stops a running scan and waits for its thread before the grids go.
    FScanner.reset();
}

// Places the controls at fixed coordinates and connects them. The document and project parts stay
// hidden, and SetLayout shows them and sets the final height.
void TfmColorPickerEx::BuildControls() {
    // Makes a box whose keys and clicks go through eventFilter. The digits validator restrains
    // typing only: StepBox sets the text in code, so a box can still come to hold -1 or a number
    // that is too high.
    const auto box = [this](const QString& Name, QRect Rect, bool Digits) {
        QLineEdit* edit = MakeEdit(this, Name, Rect);
        if (Digits)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
        edit->installEventFilter(this);
        return edit;
    };
    cbxPalette = new QComboBox(this);
    cbxPalette->setObjectName(QStringLiteral("cbxPalette"));
    cbxPalette->setGeometry(70, 8, 221, 24);
    MakeLabel(QStringLiteral("&Palette:"), this, 10, 12, cbxPalette);

    ColorGrid = new TColorGrid(this);
    ColorGrid->setObjectName(QStringLiteral("ColorGrid"));
    ColorGrid->setGeometry(10, GridTop, GridSize, GridSize);
    // The grid keeps a pointer to the list, not a copy. After the list changes, ColorCount has to
    // be set and the grid repainted.
    ColorGrid->Colors = &Colors;
    pnlCircle = new QWidget(this);
    pnlCircle->setObjectName(QStringLiteral("pnlCircle"));
    pnlCircle->setGeometry(10, GridTop, GridSize, GridSize);
    ImageHS = new TPickerImage(pnlCircle);
    ImageHS->setObjectName(QStringLiteral("ImageHS"));
    ImageHS->setGeometry(3, 3, 275, 275);

    pnlWhite = new QWidget(this);
    pnlWhite->setGeometry(300, GridTop, 20, 12);
    pnlBlack = new QWidget(this);
    pnlBlack->setGeometry(300, GridTop + GridSize - 12, 20, 12);
    SetSwatch(pnlWhite, 0xFFFFFF);
    SetSwatch(pnlBlack, 0);
    pnlWhite->installEventFilter(this);
    pnlBlack->installEventFilter(this);
    pnlLum = new QWidget(this);
    pnlLum->setObjectName(QStringLiteral("pnlLum"));
    pnlLum->setGeometry(296, GridTop + 14, 44, GridSize - 28);
    ImageL = new TPickerImage(pnlLum);
    ImageL->setObjectName(QStringLiteral("ImageL"));
    // The panel leaves room for the 11-pixel arrow at both ends: with the strip 241 high, the
    // arrow stands at y 1 for lightness 100 and at y 242 for 0, where it ends at 253, the panel's
    // height.
    ImageL->setGeometry(4, 6, 20, pnlLum->height() - 12);
    imgSlider = new TPickerImage(pnlLum);
    imgSlider->setObjectName(QStringLiteral("imgSlider"));
    imgSlider->setGeometry(26, 0, 11, 11);
    imgSlider->SetPicture(SliderPicture());

    const int x = 345;
    edColor = box(QStringLiteral("edColor"), QRect(400, 8, 160, 24), false);
    MakeLabel(QStringLiteral("&Value:"), this, x, 12, edColor);
    edName = MakeEdit(this, QStringLiteral("edName"), QRect(400, 38, 160, 24));
    edName->setReadOnly(true);
    MakeLabel(QStringLiteral("Name:"), this, x, 42, edName);
    cbxResultType = new QComboBox(this);
    cbxResultType->setObjectName(QStringLiteral("cbxResultType"));
    cbxResultType->setGeometry(400, 68, 160, 24);
    // The order is fixed: the index goes to FormatCssColor, is compared with the crt constants and
    // is stored between sessions.
    cbxResultType->addItems({QStringLiteral("HEX"), QStringLiteral("HEX + names"),
                             QStringLiteral("rgb"), QStringLiteral("rgba"), QStringLiteral("hsl"),
                             QStringLiteral("hsla")});
    edH = box(QStringLiteral("edH"), QRect(x + 20, 100, 45, 24), true);
    edS = box(QStringLiteral("edS"), QRect(x + 90, 100, 45, 24), true);
    edL = box(QStringLiteral("edL"), QRect(x + 160, 100, 45, 24), true);
    edR = box(QStringLiteral("edR"), QRect(x + 20, 130, 45, 24), true);
    edG = box(QStringLiteral("edG"), QRect(x + 90, 130, 45, 24), true);
    edB = box(QStringLiteral("edB"), QRect(x + 160, 130, 45, 24), true);
    MakeLabel(QStringLiteral("H:"), this, x, 104, edH);
    MakeLabel(QStringLiteral("S:"), this, x + 72, 104, edS);
    MakeLabel(QStringLiteral("L:"), this, x + 142, 104, edL);
    MakeLabel(QStringLiteral("R:"), this, x, 134, edR);
    MakeLabel(QStringLiteral("G:"), this, x + 72, 134, edG);
    MakeLabel(QStringLiteral("B:"), this, x + 142, 134, edB);
    // Never shown; it holds the brightness of the colour in percent, which
    // UpdateHueSaturationfromMouse needs to keep the brightness while hue and saturation change.
    edV = MakeEdit(this, QStringLiteral("edV"), QRect(0, 0, 10, 10));
    edV->hide();
    // Alpha is a decimal number, so the digits validator would get in the way here.
    edA = box(QStringLiteral("edA"), QRect(x + 20, 160, 60, 24), false);
    edA->setText(QStringLiteral("1"));
    lblA = MakeLabel(QStringLiteral("A:"), this, x, 164, edA);
    lblA->hide();
    edA->hide();

    pnlNew = new QWidget(this);
    pnlNew->setObjectName(QStringLiteral("pnlNew"));
    pnlNew->setGeometry(410, 194, 70, 28);
    MakeLabel(QStringLiteral("New:"), this, x, 200);
    pnlCurrent = new QWidget(this);
    pnlCurrent->setObjectName(QStringLiteral("pnlCurrent"));
    pnlCurrent->setGeometry(410, 222, 70, 28);
    pnlCurrent->installEventFilter(this);
    MakeLabel(QStringLiteral("Current:"), this, x, 228);
    btnSelect = new QPushButton(QStringLiteral("Select..."), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setGeometry(488, 194, 72, 28);
    switch (ScreenPickWay()) {
    case TScreenPickWay::None:
        btnSelect->setEnabled(false);
        btnSelect->setToolTip(
            QStringLiteral("Picking a colour from the screen needs an X11 desktop, or the "
                           "desktop portal on Wayland."));
        break;
    default:
        btnSelect->setToolTip(QStringLiteral("Take the colour of a pixel on the screen"));
        break;
    }

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(x, GridTop + GridSize - 28, 75, 28);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(x + 80, GridTop + GridSize - 28, 75, 28);
    btnHelp = new QPushButton(QStringLiteral("?"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnHelp->setGeometry(x + 160, GridTop + GridSize - 28, 55, 28);

    lblDocument = MakeLabel(QStringLiteral("Document colors:"), this, 10, GridTop + GridSize + 14);
    ColorGrid1 = new TColorGrid(this);
    ColorGrid1->setObjectName(QStringLiteral("ColorGrid1"));
    ColorGrid1->Colors = &ExtraColors1;
    ColorGrid1->move(10, lblDocument->y() + 17);
    lblProject = MakeLabel(QStringLiteral("Project colors:"), this, 10, 0);
    ColorGrid2 = new TColorGrid(this);
    ColorGrid2->setObjectName(QStringLiteral("ColorGrid2"));
    ColorGrid2->Colors = &ExtraColors2;
    for (TColorGrid* grid : {ColorGrid1, ColorGrid2}) {
        grid->ColCount = ExtraColumns;
        grid->RowCount = grid == ColorGrid1 ? 1 : 2;
        grid->CellWidth = ExtraCell;
        grid->CellHeight = ExtraCell;
        grid->resize(ExtraColumns * ExtraCell + 4, grid->RowCount * ExtraCell + 4);
    }
    btnRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    // SetLayout shows these when there is something to list or a project is selected.
    for (QWidget* w : {static_cast<QWidget*>(lblDocument), static_cast<QWidget*>(ColorGrid1),
                       static_cast<QWidget*>(lblProject), static_cast<QWidget*>(ColorGrid2),
                       static_cast<QWidget*>(btnRefresh)})
        w->hide();

    pnlHint = new QLabel(this);
    pnlHint->setObjectName(QStringLiteral("pnlHint"));
    pnlHint->setFrameShape(QFrame::Box);
    pnlHint->setAutoFillBackground(true);
    pnlHint->setMargin(2);
    pnlHint->hide();

    setFixedSize(570, GridTop + GridSize + 20);

    // The wheel.
    ImageHS->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton)
            return;
        // While this is set, UpdateSVCircle reuses its stored wheel and moves only the marker,
        // which keeps dragging quick.
        HSVMouseDownFlag = true;
        UpdateHueSaturationfromMouse(e->position().toPoint().x(), e->position().toPoint().y());
    };
    ImageHS->OnMouseMove = [this](QMouseEvent* e) {
        if (HSVMouseDownFlag)
            UpdateHueSaturationfromMouse(e->position().toPoint().x(), e->position().toPoint().y());
    };
    ImageHS->OnMouseUp = [this](QMouseEvent*) {
        HSVMouseDownFlag = false;
        // With the flag cleared, this call makes the wheel anew for the final colour.
        UpdateSVCircle();
    };
    // The lightness strip and its slider, in the strip's coordinates.
    const auto stripDown = [this](QWidget* Source, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            StripMouse(Source->mapTo(pnlLum, e->position().toPoint()).y() - ImageL->y());
    };
    const auto stripMove = [this](QWidget* Source, QMouseEvent* e) {
        if (e->buttons() & Qt::LeftButton)
            StripMouse(Source->mapTo(pnlLum, e->position().toPoint()).y() - ImageL->y());
    };
    ImageL->OnMouseDown = [=, this](QMouseEvent* e) { stripDown(ImageL, e); };
    ImageL->OnMouseMove = [=, this](QMouseEvent* e) { stripMove(ImageL, e); };
    imgSlider->OnMouseDown = [=, this](QMouseEvent* e) { stripDown(imgSlider, e); };
    imgSlider->OnMouseMove = [=, this](QMouseEvent* e) { stripMove(imgSlider, e); };
    // StripMouse keeps the wheel from being redrawn during the drag, so the wheel catches up with
    // the new colour on release.
    ImageL->OnMouseUp = [this](QMouseEvent*) { UpdateSVCircle(); };
    imgSlider->OnMouseUp = [this](QMouseEvent*) { UpdateSVCircle(); };

    // The grids.
    const auto wire = [this](TColorGrid* Grid, const TColorDataArray& Source) {
        // Source refers to a member list that lives as long as the grid, so the functions also see
        // the colours loaded into it later.
        Grid->OnSelectCell = [this, Grid, &Source](int Col, int Row) {
            SelectCell(Grid, Source, Col, Row);
        };
        Grid->OnHover = [this, Grid, &Source](QPoint Pos) { GridHover(Grid, Source, Pos); };
    };
    wire(ColorGrid, Colors);
    wire(ColorGrid1, ExtraColors1);
    wire(ColorGrid2, ExtraColors2);

    // Typed values.
    connect(edColor, &QLineEdit::textEdited, this, [this](const QString& Text) {
        // The text is left as typed while the other controls follow it; rewriting it at each key
        // would disturb the typing.
        if (!FlagFreezeChanges)
            UpdateGui(Text, false);
    });
    connect(edA, &QLineEdit::textEdited, this, [this] {
        // The colour text is read again only to be written out with the new alpha.
        if (!FlagFreezeChanges)
            UpdateGui(edColor->text(), true);
    });
    for (QLineEdit* e : {edH, edS, edL}) {
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (!FlagFreezeChanges)
                HslBoxChanged(e);
        });
        // Text set in code sends textChanged but not textEdited. FStepFlag lets in the changes
        // made by StepBox, while typing is handled once, by the connection above.
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            if (!FlagFreezeChanges && FStepFlag)
                HslBoxChanged(e);
        });
    }
    for (QLineEdit* e : {edR, edG, edB}) {
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (!FlagFreezeChanges)
                RgbBoxChanged(e);
        });
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            if (!FlagFreezeChanges && FStepFlag)
                RgbBoxChanged(e);
        });
    }
    connect(cbxResultType, &QComboBox::activated, this, [this] { ResultTypeChanged(); });
    connect(cbxPalette, &QComboBox::activated, this, [this] { PaletteChanged(); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Set before accept, since the entry points read CurrentColor as soon as the dialog has
        // closed.
        CurrentColor = OkResult();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuCss)); });
    connect(btnSelect, &QPushButton::clicked, this, [this] { PickFromScreen(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { RefreshProjectColors(); });
}

void TfmColorPickerEx::ReadStoredChoices() {
    // The picker's two choices live in the per-user store also in portable mode.
    TRegistryAPI store(false);
    if (!store.OpenKey(ColorPickerKey, false))
        return;
    if (!FPlain && store.ValueExists(QStringLiteral("ResultType"))) {
        const int type = store.ReadInteger(QStringLiteral("ResultType"));
        // A stored number may no longer fit the list, and then the first entry stays chosen.
        if (type >= 0 && type < cbxResultType->count()) {
            cbxResultType->setCurrentIndex(type);
            ResultTypeChanged();
        }
    }
    if (store.ValueExists(QStringLiteral("Palette"))) {
        // The position is stored, not the name, so a changed colour file may put another palette
        // there. The constructor loads it afterwards.
        const int palette = store.ReadInteger(QStringLiteral("Palette"));
        if (palette >= 0 && palette < cbxPalette->count())
            cbxPalette->setCurrentIndex(palette);
    }
}

// OK, Cancel and closing the window all end here, so the notation and the palette are remembered
// even when the colour is not taken.
void TfmColorPickerEx::done(int Result) {
    {
        TRegistryAPI store(false);
        if (store.OpenKey(ColorPickerKey, true)) {
            if (!FPlain)
                store.WriteInteger(QStringLiteral("ResultType"), cbxResultType->currentIndex());
            store.WriteInteger(QStringLiteral("Palette"), cbxPalette->currentIndex());
        }
    }
    if (FScanner)
        FScanner->Stop();
    QDialog::done(Result);
}

// The colour is kept twice: as a property, from which SwatchColor gives back the exact value, and
// in the palette, from which the panel is painted. A plain child widget does not paint its
// background by itself, hence the auto fill.
void TfmColorPickerEx::SetSwatch(QWidget* Panel, TColorValue Color) {
    Panel->setProperty("SwatchColor", quint32(Color));
    QPalette palette = Panel->palette();
    palette.setColor(QPalette::Window, PickerQColor(Color));
    Panel->setPalette(palette);
    Panel->setAutoFillBackground(true);
}

// A panel that was never given a colour answers ColorNone.
TColorValue TfmColorPickerEx::SwatchColor(const QWidget* Panel) const {
    const QVariant v = Panel->property("SwatchColor");
    return v.isValid() ? TColorValue(v.toUInt()) : TColorValue(ColorNone);
}

void TfmColorPickerEx::AddColor(TColorDataArray& ColorsArray, const QString& Code) {
    ColorsArray.append(TColorData{HtmlToColor(Code), Code});
}

void TfmColorPickerEx::PaletteChanged() {
    if (cbxPalette->currentIndex() < 1)
        LoadHSVWheel();
    else
        LoadPalette(cbxPalette->currentText());
}

// The panel is shown before UpdateGui is called, because that draws the wheel only when the panel
// is not hidden. With the empty text of a new dialog, drawing the wheel is all it does.
void TfmColorPickerEx::LoadHSVWheel() {
    pnlCircle->show();
    pnlCircle->raise();
    ColorGrid->hide();
    UpdateGui(edColor->text(), true);
}

void TfmColorPickerEx::LoadPalette(const QString& Name) {
    pnlCircle->hide();
    ColorGrid->show();
    Colors.clear();
    const auto file = CachedDataFile(ColorsFile());
    QStringList lines;
    file->ReadSectionValues(Name, lines);
    // A palette's section holds its colours, one to a line, along with settings such as %cols,
    // which the "%" tells apart.
    for (const QString& line : lines)
        if (!line.contains(u'%'))
            AddColor(Colors, line);
    // At least one column and one row, because the cell sizes below are divided by them.
    ColorGrid->ColCount = std::max(1, file->ReadInteger(Name, QStringLiteral("%cols"), 10));
    ColorGrid->RowCount = std::max(1, file->ReadInteger(Name, QStringLiteral("%rows"), 10));
    ColorGrid->ColorCount = int(Colors.size());
    // Whole pixels: ten columns in a width of 281 give cells of 28, and the pixel left over at the
    // edge belongs to no cell.
    ColorGrid->CellWidth = ColorGrid->width() / ColorGrid->ColCount;
    ColorGrid->CellHeight = ColorGrid->height() / ColorGrid->RowCount;
    ColorGrid->SetSelected(-1);
    ColorGrid->update();
}

// Index 1 fills the document colours, another number the project colours. The text has one colour
// to a line, and the old list is replaced. The grid is resized but not moved, so SetLayout has to
// follow.
void TfmColorPickerEx::LoadExtraColors(const QString& ColorsText, int Index) {
    TColorDataArray& target = Index == 1 ? ExtraColors1 : ExtraColors2;
    TColorGrid* grid = Index == 1 ? ColorGrid1 : ColorGrid2;
    target.clear();
    const QStringList lines = ColorsText.split(u'\n', Qt::SkipEmptyParts);
    grid->CellWidth = ExtraCell;
    grid->CellHeight = ExtraCell;
    grid->ColCount = ExtraColumns;
    // A long list gets smaller cells in about the same width: cells of 17 become 11 and 16 columns
    // become 24, which makes rows of 264 pixels instead of 272.
    if (lines.size() > 80) {
        grid->CellHeight = PickerRound(grid->CellHeight / 1.5);
        grid->CellWidth = PickerRound(grid->CellWidth / 1.5);
        grid->ColCount = PickerRound(grid->ColCount * 1.5);
    }
    for (int i = 0; i < lines.size() && i < MaxExtraColors; ++i)
        AddColor(target, lines[i].trimmed());
    const int count = int(target.size());
    // A last row that is only partly filled counts as well: 40 colours in 16 columns take 3 rows.
    // An empty list has none.
    grid->RowCount = count / grid->ColCount + (count % grid->ColCount ? 1 : 0);
    grid->resize(grid->ColCount * grid->CellWidth + 4, grid->RowCount * grid->CellHeight + 4);
    grid->ColorCount = count;
    grid->update();
}

// Stacks the document colours, the project colours and the Refresh button below the palette and
// fits the dialog's height to them. Both lists have to be loaded before, since their sizes decide
// the places.
void TfmColorPickerEx::SetLayout() {
    int extra = 0;
    const int gridBottom = ColorGrid->y() + ColorGrid->height();
    if (!ExtraColors1.isEmpty()) {
        lblDocument->show();
        ColorGrid1->show();
        // The height used below the palette so far; the project part starts after it.
        extra = 8 + lblDocument->height() + 5 + ColorGrid1->height();
    }
    const QString project = OnSelectedProject ? OnSelectedProject() : QString();
    // The project part depends on a project being selected, not on colours being found: with an
    // empty list the label and the button still appear, so that a scan can be started.
    if (!project.isEmpty()) {
        lblProject->move(10, gridBottom + 16 + extra);
        lblProject->show();
        QWidget* last = lblProject;
        if (!ExtraColors2.isEmpty()) {
            ColorGrid2->move(10, lblProject->y() + lblProject->height() + 5);
            ColorGrid2->show();
            last = ColorGrid2;
        } else {
            ColorGrid2->hide();
        }
        btnRefresh->setGeometry(10, last->y() + last->height() + 5, 90, 28);
        btnRefresh->show();
        // Measured from the button, so it already includes the document part.
        extra = btnRefresh->y() + btnRefresh->height() - gridBottom;
    }
    extra = std::max(extra, 50);
    // With neither part shown, the palette ends at 321 and the dialog becomes 321 + 50 + 10 = 381
    // high.
    setFixedSize(width(), gridBottom + extra + 10);
    for (TColorGrid* grid : {ColorGrid, ColorGrid1, ColorGrid2})
        grid->SetSelected(-1);
}

// Gives -1 for the blank cells after the last colour: with 40 colours in 16 columns, column 10 of
// row 2 would be 42.
int TfmColorPickerEx::GetColorIndex(int Col, int Row, const TColorGrid* Grid) const {
    const int index = Col + Row * Grid->ColCount;
    return index < Grid->ColorCount ? index : -1;
}

// The mark is cleared in the three grids first, so at most one cell is marked among them. A click
// on a blank cell removes the mark and leaves the colour alone.
void TfmColorPickerEx::SelectCell(TColorGrid* Grid, const TColorDataArray& Source, int Col,
                                  int Row) {
    for (TColorGrid* grid : {ColorGrid, ColorGrid1, ColorGrid2})
        grid->SetSelected(-1);
    const int index = GetColorIndex(Col, Row, Grid);
    if (index < 0 || index >= Source.size())
        return;
    Grid->SetSelected(index);
    const TColorValue color = Source[index].Color;
    if (color != TColorValue(ColorNone))
        UpdateGui(ColorToHtml(color), true);
}

void TfmColorPickerEx::GridHover(TColorGrid* Grid, const TColorDataArray& Source, QPoint Pos) {
    // Moves of a single pixel from the place last handled are skipped, so the hint is not rebuilt
    // for each of them.
    if (std::abs(Pos.x() - HD.X) < 2 && std::abs(Pos.y() - HD.Y) < 2)
        return;
    HD.X = Pos.x();
    HD.Y = Pos.y();
    int col = 0, row = 0;
    HD.Index = Grid->CellAt(Pos, col, row) ? GetColorIndex(col, row, Grid) : -1;
    if (HD.Index < 0 || HD.Index >= Source.size() ||
        Source[HD.Index].Color == TColorValue(ColorNone)) {
        pnlHint->hide();
        return;
    }
    pnlHint->setText(ColorToHtml(Source[HD.Index].Color));
    pnlHint->adjustSize();
    QPoint at = Grid->mapTo(this, Pos) + QPoint(0, 25);
    // The hint is a child of the dialog and would be cut off at its edges, so it is pushed back in
    // at the right and at the bottom.
    at.setX(std::min(at.x(), width() - pnlHint->width()));
    at.setY(std::min(at.y(), height() - pnlHint->height()));
    pnlHint->move(at);
    pnlHint->raise();
    pnlHint->show();
}

// Reached when the pointer is on the dialog's own surface, that is, when it has left a grid, whose
// hint no longer applies.
void TfmColorPickerEx::mouseMoveEvent(QMouseEvent* Event) {
    pnlHint->hide();
    QDialog::mouseMoveEvent(Event);
}

// Shows the colour written in Code. With UpdateColorText the colour text is rewritten, using the
// alpha in edA; without it the text stays as typed and edA takes the alpha found in Code. Code
// that is no colour, such as a half-typed value, leaves the last colour in place and at most
// redraws the wheel.
void TfmColorPickerEx::UpdateGui(const QString& Code, bool UpdateColorText) {
    // Marks the box changes below as the dialog's own and ends that on leaving. Calls must not
    // nest: the inner one would clear the flag while the outer one is still writing.
    struct TFreeze {
        bool& Flag;
        explicit TFreeze(bool& AFlag) : Flag(AFlag) { Flag = true; }
        ~TFreeze() { Flag = false; }
    } freeze(FlagFreezeChanges);
    QString alpha;
    const QString hex = NormalizeCssColor(Code, alpha);
    if (IsHexColor(hex)) {
        if (!UpdateColorText)
            edA->setText(alpha);
        const TColorValue value = HtmlToColor(hex);
        const QString text = FormatCssColor(value, cbxResultType->currentIndex(), edA->text());
        if (UpdateColorText)
            edColor->setText(text);
        FNewColor = value;
        SetSwatch(pnlNew, value);
        edName->setText(ColorToName(hex));
        int h = 0, s = 0, l = 0;
        ColorToHsl(value, h, s, l);
        // Boxes stepped past their ends come back in range first.
        if (const int v = BoxNumber(edH, 0); v > 360)
            edH->setText(QStringLiteral("0"));
        else if (v < 0)
            edH->setText(QStringLiteral("360"));
        if (const int v = BoxNumber(edS, 0); v > 100)
            edS->setText(QStringLiteral("100"));
        else if (v < 0)
            edS->setText(QStringLiteral("0"));
        // While lightness is dragged or an HSL box is edited, hue and saturation stay as they
        // stand. Read back from the colour they would shift by rounding, and at black or white
        // they would be lost.
        if (!LockHSFlag && !LockHFlag) {
            edH->setText(QString::number(h));
            edS->setText(QString::number(s));
        }
        edL->setText(QString::number(l));
        // The strip depends on hue and saturation alone, so it is redrawn when one of them
        // changed. During a drag on the strip, a hue shifted by rounding does not count as a
        // change.
        if ((!LockHSFlag && h != OldH) || s != OldS) {
            OldH = h;
            OldS = s;
            DrawLightnessStrip(h, s);
        }
        int r = 0, g = 0, b = 0;
        ColorToRgb(value, r, g, b);
        edR->setText(QString::number(r));
        edG->setText(QString::number(g));
        edB->setText(QString::number(b));
        // Lightness 100 is at the top and the arrow is centred on its row: for 50 in a strip 241
        // high, 120.5 rounds to 120, and 6 + 120 - 5 puts the arrow at y 121.
        imgSlider->move(imgSlider->x(), ImageL->y() +
                                            PickerRound((100 - l) / 100.0 * ImageL->height()) -
                                            imgSlider->height() / 2);
        int hv = 0, sv = 0, vv = 0;
        RgbToHsv(MakeRgbTriple(r, g, b), hv, sv, vv);
        // From 0..255 to percent: 204 becomes 80.
        edV->setText(QString::number(PickerRound(vv / 255.0 * 100)));
    }
    if (!pnlCircle->isHidden())
        UpdateSVCircle();
}

void TfmColorPickerEx::DrawLightnessStrip(int H, int S) {
    const int w = ImageL->width();
    const int h = ImageL->height();
    QImage strip(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        // The top row is lightness 100. In a strip 241 high, row 120 gives 50 and the last row 0.
        const QColor c = PickerQColor(HslToColor(H, S, PickerRound(double(h - row) / h * 100)));
        const QRgb rgb = c.rgb();
        // An RGB32 image stores each pixel as one 32-bit QRgb, so a row can be filled as an array.
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(row));
        std::fill(line, line + w, rgb);
    }
    ImageL->SetPicture(strip);
}

// Y is measured from the top of the strip and may lie outside it during a drag. The lock keeps the
// hue and saturation boxes as they are and holds back the wheel until the button is released.
void TfmColorPickerEx::StripMouse(int Y) {
    LockHSFlag = true;
    // In a strip 241 high, Y 60 is 25 percent down and gives lightness 75; Y -10 would give 104.
    int l = 100 - PickerRound(double(Y) / ImageL->height() * 100);
    int h = 0, s = 0, lightness = 0;
    ColorToHsl(FNewColor, h, s, lightness);
    // Hue and saturation would be lost at black and white.
    if (s != 0)
        l = std::clamp(l, 2, 98);
    // Hue and saturation come from the boxes, not from the last colour, so rounding does not add
    // up over a long drag.
    const TColorValue color = HslToColor(BoxNumber(edH, 0), BoxNumber(edS, 0), l);
    UpdateGui(ColorToHtml(color), true);
    LockHSFlag = false;
}

// Draws the wheel with a marker at the current colour, which it takes from the R, G and B boxes;
// those have to be up to date before the call.
void TfmColorPickerEx::UpdateSVCircle() {
    if (LockHSFlag)
        return;
    int h = 0, s = 0, v = 0;
    RgbToHsv(MakeRgbTriple(BoxNumber(edR, 255), BoxNumber(edG, 0), BoxNumber(edB, 0)), h, s, v);
    // The wheel itself depends only on the brightness v, which a drag on the wheel keeps, so the
    // stored picture serves until the button is released.
    if (!HSVMouseDownFlag || HSVCircleCache.isNull())
        HSVCircleCache =
            MakeHsvWheel(std::max(ImageHS->width(), ImageHS->height()), 0, 0, v,
                         PickerColorValue(palette().color(QPalette::Window)), 0xC0C0C0);
    // The marker goes onto a copy, so that the stored wheel stays free of old markers.
    QImage shown = HSVCircleCache.copy();
    DrawHsvMarker(shown, h, s, 0);
    ImageHS->SetPicture(shown);
}

// Reads a point on the wheel as an angle for the hue and a distance from the centre for the
// saturation. In the 275-pixel picture the centre is 137, so (137, 37) lies 100 straight up: hue
// 90, saturation 100 * 255 / 137, rounded to 186.
void TfmColorPickerEx::UpdateHueSaturationfromMouse(int X, int Y) {
    const int c = ImageHS->height() / 2;
    const int dx = X - c;
    // Screen rows grow downwards; turning the sign makes angles run counter-clockwise.
    const int dy = c - Y;
    int hue = PickerRound(std::atan2(double(dy), double(dx)) * 180 / std::numbers::pi + 360);
    if (hue < 0)
        hue += 360;
    if (hue > 360)
        hue -= 360;
    edH->setText(QString::number(hue));
    const int d = PickerRound(std::sqrt(double(dx) * dx + double(dy) * dy));
    // Outside the rim the saturation is full, so a drag beyond the wheel moves along its edge.
    const int saturation = d < c ? PickerRound(double(d) * 255 / c) : 255;
    const int value = PickerRound(BoxNumber(edV, 0) / 100.0 * 255);
    // The triple and TColorValue hold red and blue in opposite order, hence the swap.
    const TColorValue color = SwapRedBlue(HsvToRgbTriple(hue, saturation, value));
    UpdateGui(ColorToHtml(color), true);
}

// Makes a colour from the three boxes, keeping hue and saturation as entered. A number above the
// limit leaves the colour as it was, and UpdateGui brings the box back in range: stepping a hue of
// 360 up gives 361, which turns into 0.
void TfmColorPickerEx::HslBoxChanged(QLineEdit* Box) {
    LockHFlag = true;
    FStepFlag = false;
    const int limit = Box == edH ? 360 : 100;
    if (BoxNumber(Box, 0) <= limit) {
        // While it is being retyped, an empty box counts as hue 0, saturation 100 or lightness 50.
        const TColorValue color =
            HslToColor(BoxNumber(edH, 0), BoxNumber(edS, 100), BoxNumber(edL, 50));
        UpdateGui(ColorToHtml(color), true);
    } else {
        UpdateGui(ColorToHtml(FNewColor), true);
    }
    LockHFlag = false;
}

// Makes a colour from the three boxes. A number above 255 is refused by showing the last colour
// again: with 25 in the box, typing a 6 behind it makes 256 and brings back 25.
void TfmColorPickerEx::RgbBoxChanged(QLineEdit* Box) {
    FStepFlag = false;
    if (BoxNumber(Box, 0) < 256) {
        // A value stepped below 0 counts as 0.
        const TColorValue color =
            RgbToColor(std::max(0, BoxNumber(edR, 0)), std::max(0, BoxNumber(edG, 0)),
                       std::max(0, BoxNumber(edB, 0)));
        UpdateGui(ColorToHtml(color), true);
    } else {
        UpdateGui(ColorToHtml(FNewColor), true);
    }
}

// The new text bypasses the validator and may be out of range; the box's handler, called through
// textChanged because FStepFlag is set, puts that right before this returns. The text is then
// selected, so that typing replaces it.
void TfmColorPickerEx::StepBox(QLineEdit* Box, int Delta) {
    FStepFlag = true;
    Box->setText(QString::number(BoxNumber(Box, 0) + Delta));
    FStepFlag = false;
    Box->selectAll();
}

bool TfmColorPickerEx::eventFilter(QObject* Watched, QEvent* Event) {
    auto* box = qobject_cast<QLineEdit*>(Watched);
    const bool number =
        box && (box == edH || box == edS || box == edL || box == edR || box == edG || box == edB);
    if (Event->type() == QEvent::KeyPress && number) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBox(box, key == Qt::Key_Up ? 1 : -1);
            // The key is used up here, so the box does not act on it as well.
            return true;
        }
    }
    if (Event->type() == QEvent::MouseButtonPress) {
        if (number || box == edA) {
            // The box handles the press after this filter and would drop the selection again, so
            // selecting waits until the press is done.
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        } else if (Watched == pnlWhite || Watched == pnlBlack || Watched == pnlCurrent) {
            // A click on white, black or the current colour takes that colour; on the current one
            // it undoes what was chosen since the dialog opened.
            UpdateGui(ColorToHtml(SwatchColor(static_cast<QWidget*>(Watched))), true);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// The box with the focus is stepped wherever the pointer is on the dialog, except over the grids,
// which keep the wheel to themselves.
void TfmColorPickerEx::wheelEvent(QWheelEvent* Event) {
    QWidget* focus = focusWidget();
    for (QLineEdit* box : {edR, edG, edB, edH, edS, edL})
        if (focus == box) {
            StepBox(box, Event->angleDelta().y() > 0 ? 1 : -1);
            Event->accept();
            return;
        }
    QDialog::wheelEvent(Event);
}

void TfmColorPickerEx::ResultTypeChanged() {
    const int type = cbxResultType->currentIndex();
    const bool alpha = type == crtRgba || type == crtHsla;
    // Alpha starts at 1.0 only when its box was hidden before; going from rgba to hsla keeps the
    // number.
    const bool appearing = alpha && edA->isHidden();
    lblA->setVisible(alpha);
    edA->setVisible(alpha);
    if (appearing)
        edA->setText(QStringLiteral("1.0"));
    // Writes the present colour out again in the new notation.
    UpdateGui(edColor->text(), true);
}

void TfmColorPickerEx::PrepareShow() {
    QString alpha;
    CurrentColor = NormalizeCssColor(CurrentColor, alpha);
    // Alpha has to be in its box before UpdateGui is called, which reads it from there when it
    // rewrites the colour text.
    edA->setText(alpha);
    if (!IsHexColor(CurrentColor))
        CurrentColor = StartColor;
    SetSwatch(pnlCurrent, HtmlToColor(CurrentColor));
    UpdateGui(CurrentColor, true);
    // What OK would answer if nothing were touched; PickCssColor compares with it to tell whether
    // the user changed anything.
    FShownResult = OkResult();
}

// The name is the answer only in the "HEX + names" notation and only for a colour that has one;
// otherwise it is the colour text.
QString TfmColorPickerEx::OkResult() const {
    if (!edName->text().isEmpty() && cbxResultType->currentIndex() == crtHexNames)
        return edName->text();
    return edColor->text();
}

void TfmColorPickerEx::showEvent(QShowEvent* Event) {
    // Runs at the first show, after the caller has set CurrentColor. Doing it again at a later
    // show would discard the user's choice.
    if (!FShownOnce) {
        FShownOnce = true;
        PrepareShow();
    }
    QDialog::showEvent(Event);
}

void TfmColorPickerEx::PickFromScreen() {
    switch (ScreenPickWay()) {
    case TScreenPickWay::Grab: {
        TfmColorPickerScreen screen(this);
        screen.GrabDesktop();
        if (screen.exec() == QDialog::Accepted && screen.SelectedColor != TColorValue(ColorNone))
            UpdateGui(ColorToHtml(screen.SelectedColor), true);
        break;
    }
    case TScreenPickWay::Portal: {
        // The portal answers later through a request object whose path follows from our
        // token; we listen on it before asking, so that no answer comes too early to be heard.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The counter gives each request its own token and so its own path.
        const QString token = QStringLiteral("corvel%1").arg(++FPortalRequests);
        // The portal builds the path from the bus name without its colon and with dots as
        // underscores: ":1.42" becomes "1_42".
        QString sender = bus.baseService().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        bus.connect(PortalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(PortalResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"));
        // The token sent has to be the one in the path above, or the answer would go to a path
        // nobody listens on.
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        // Stays off until the portal answers or refuses, so that two requests do not overlap.
        btnSelect->setEnabled(false);
        // This hears only whether the request was taken on; the colour itself comes to
        // PortalResponse.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* Watcher) {
                    Watcher->deleteLater();
                    // Refused at once: nothing will answer.
                    if (Watcher->isError())
                        btnSelect->setEnabled(true);
                });
        break;
    }
    case TScreenPickWay::None:
        break;
    }
}

// The button comes back whatever the answer. A Response other than 0 means that no colour was
// picked, for instance because the user cancelled.
void TfmColorPickerEx::PortalResponse(uint Response, const QVariantMap& Results) {
    btnSelect->setEnabled(true);
    if (Response != 0 || !Results.contains(QStringLiteral("color")))
        return;
    double red = 0, green = 0, blue = 0;
    // The colour arrives as a structure of three doubles, red, green and blue, which has to be
    // opened before they can be read.
    const QDBusArgument arg = Results.value(QStringLiteral("color")).value<QDBusArgument>();
    arg.beginStructure();
    arg >> red >> green >> blue;
    arg.endStructure();
    PortalColorPicked(red, green, blue);
}

void TfmColorPickerEx::PortalColorPicked(double Red, double Green, double Blue) {
    // Turns a part of 1 into a byte: 0.5 gives 127.5 and so 128. Values outside 0..1 end at 0 or
    // 255.
    const auto byte = [](double v) { return std::clamp(PickerRound(v * 255), 0, 255); };
    UpdateGui(ColorToHtml(RgbToColor(byte(Red), byte(Green), byte(Blue))), true);
}

// One button starts and stops the scan, with FRefreshTag at 1 while it runs. The scanner is made
// at the first use and kept for later scans. Without a scanner or a project, or when Start fails,
// the button goes back to "Refresh".
void TfmColorPickerEx::RefreshProjectColors() {
    if (FRefreshTag == 0) {
        const QString project = OnSelectedProject ? OnSelectedProject() : QString();
        if (!FScanner && OnCreateScanner)
            FScanner = OnCreateScanner();
        if (FScanner && !project.isEmpty() &&
            FScanner->Start(project, [this](const QString& Found) { ScanDone(Found); })) {
            FRefreshTag = 1;
            btnRefresh->setText(QStringLiteral("Stop"));
            return;
        }
    } else if (FScanner) {
        // The scan answers with an empty list, which ScanDone leaves alone.
        FScanner->Stop();
    }
    FRefreshTag = 0;
    btnRefresh->setText(QStringLiteral("Refresh"));
}

void TfmColorPickerEx::ScanDone(const QString& Found) {
    FRefreshTag = 0;
    btnRefresh->setText(QStringLiteral("Refresh"));
    // A stopped scan, or one that found nothing, leaves the present list as it is.
    if (Found.isEmpty())
        return;
    LoadExtraColors(Found, 2);
    // The new list may have another number of rows, so the button and the dialog's height have to
    // follow.
    SetLayout();
}

// ---- entry points -------------------------------------------------------------------------------

namespace {

bool RunPicker(TfmColorPickerEx& Dialog) {
    if (OnColorPickerShowing)
        OnColorPickerShowing(Dialog);
    return Dialog.exec() == QDialog::Accepted;
}

} // namespace

// Returns true only when ColorText was rewritten; after Cancel it is as it was. The notation of
// the value decides the notation offered, and for an empty value the one remembered from last time
// stays.
bool PickCssColor(QWidget* Owner, QString& ColorText, const QString& DocumentColors,
                  const QString& ProjectColors, bool AnswerUnchanged) {
    // Comments and "!important" around the colour are no part of it: they stay as written.
    const TCssValueFrame frame = FrameCssValue(ColorText);
    TfmColorPickerEx dialog(Owner, false);
    // In lower case, so that the tests for "rgb(" and the like also find values written in
    // capitals.
    dialog.CurrentColor = frame.Core.toLower();
    const QString& c = dialog.CurrentColor;
    int type = -1;
    // The bracket belongs to the test: "rgba(" does not contain "rgb(", so the order of these
    // tests does not matter.
    if (c.contains(QLatin1String("rgb(")))
        type = crtRgb;
    else if (c.contains(QLatin1String("rgba(")))
        type = crtRgba;
    else if (c.contains(QLatin1String("hsl(")))
        type = crtHsl;
    else if (c.contains(QLatin1String("hsla(")))
        type = crtHsla;
    else if (!c.isEmpty())
        type = crtHex;
    if (type >= 0)
        dialog.cbxResultType->setCurrentIndex(type);
    // Called directly, because an index set in code does not send activated; it also shows or
    // hides the alpha box.
    dialog.ResultTypeChanged();
    dialog.LoadExtraColors(DocumentColors, 1);
    dialog.LoadExtraColors(ProjectColors, 2);
    // Comes after both lists are loaded, since it shows and places them by what they hold.
    dialog.SetLayout();
    if (!RunPicker(dialog))
        return false;
    // OK on what the picker showed changes nothing: a value it could not read (a var(), a
    // keyword) is not replaced by the colour it showed instead. Without a value the colour
    // shown is the one chosen.
    if (!AnswerUnchanged && !frame.Core.trimmed().isEmpty() &&
        dialog.CurrentColor == dialog.ShownResult())
        return false;
    ColorText = frame.Lead + dialog.CurrentColor + frame.Trail;
    return true;
}

// The plain form, without a choice of notation or lists of extra colours. Color is written only
// after OK.
bool PickColor(QWidget* Owner, TColorValue& Color) {
    TfmColorPickerEx dialog(Owner, true);
    dialog.CurrentColor = ColorToHtmlSys(Color);
    dialog.setFixedSize(dialog.width(), dialog.ColorGrid->y() + dialog.ColorGrid->height() + 20);
    dialog.ColorGrid->SetSelected(-1);
    if (!RunPicker(dialog))
        return false;
    // A colour typed by name or in a CSS notation counts as the colour the dialog showed for it.
    QString alpha;
    const QString hex = NormalizeCssColor(dialog.CurrentColor, alpha);
    // Text that is no colour, such as a half-typed value, gives the last colour the dialog showed.
    Color = IsHexColor(hex) ? HtmlToColor(hex) : dialog.NewColor();
    return true;
}

bool TAuthoringTools::PickCssColor(QString& Color, const QStringList& DocumentColors,
                                   const QStringList& ProjectColors) {
    // The leading "::" calls the free function; without it the name would mean this method. The
    // lists are joined by line breaks because LoadExtraColors splits them there.
    return ::PickCssColor(QApplication::activeWindow(), Color, DocumentColors.join(u'\n'),
                          ProjectColors.join(u'\n'));
}
