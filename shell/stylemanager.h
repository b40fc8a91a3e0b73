#pragma once
// The interface styles: the eight looks the "Interface Style" list offers, stored as "UIStyle2".
// A style colours the main window, its menus, toolbars and status bar, the document area's dock
// site and tab rows and the docked find bars, and decides between the light and the dark mode.
// The dark mode skins every window with the dark skin file (a palette and a style sheet over the
// Fusion style), gives the editors the "ColorsDark" set and reloads the loaded highlighters with
// their dark colours. Light styles go back to the desktop's own palette.
//
// The class holds no instances: its state is program-wide, like the settings it follows.
#include <QColor>
#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QWidget;

// A dock style: how the document area's site and its tab bars look. Read from
// "data/dockstyles/<name>.xml".
struct TDockStyle {
    QColor Background;  // the site, behind its zones and tab bars; none: the button colour
    QColor ActiveTab;   // the bar over the selected tab of the active group
    QColor InactiveTab; // the bar over the selected tab of other groups
    QColor Border;      // lines between tabs and below the tab row
    QColor Text;        // tab captions, where they read on their tabs (else made to)
    int Margin = 0;     // blank space around the zones

    bool operator==(const TDockStyle&) const = default;
};

// A dark skin: the palette every window takes and the style sheet laid over the base style.
// Read from "data/skins/Dark*.vsf": a "[Palette]" section of role=#RRGGBB lines (roles as
// QPalette names them: Window, WindowText, Base ...), then a "[StyleSheet]" section whose lines
// are the style sheet as they stand.
struct TSkin {
    QPalette Palette;
    QString StyleSheet;
};

class TLarkwellStyleManager {
public:
    TLarkwellStyleManager() = delete;

    // The names of the styles, "UIStyle2" 0 to 7 in order.
    static const QStringList& StyleNames();
    // "UIStyle2" as a style index: anything outside 1 to 7 is 0.
    static int CurrentStyleIndex();

    // Applies "UIStyle2". A "Flat Dark" whose skin file is missing stops after the failed switch
    // to the dark mode and leaves the interface as it was. A missing dock style file throws
    // std::runtime_error.
    static void UpdateInterfaceStyle();
    // Widgets made or moved after a style was applied take their parent's palette.
    static void InstallInheritedPalettes();
    // Colours the docked find bars that exist with the current style's find colour.
    static void UpdateFindWindowStyle();
    // "ColorsDark" when the dark mode is on, else "Colors", into the active editor colours.
    static void SetGeneralColorsDarkOrLight();
    // The dark skin for the screen's dots per inch (those the image lists choose their sets by):
    // "Dark_200.vsf" from 192, "Dark_150.vsf" above 133, each only when it exists, else
    // "Dark.vsf" (in "data/skins/" of the program's folder).
    static QString GetDarkSkinFileName();
    static QString GetDarkSkinThemeName() { return QStringLiteral("Larkwell Dark"); }
    // Switches the dark mode; false when the dark skin could not be had (the mode stays off).
    static bool SetDarkMode(bool On);
    // Loads the dock style Name (once per run) and gives it to the main window's dock site.
    // Throws std::runtime_error when its file is missing or not a dock style.
    static void SetDockStyle(const QString& Name);
    // The background of every document window's tab row.
    static void SetDocumentTabsColor(const QColor& Color);
    // Makes every window take up the new palette, the main window keeping its place and state.
    static void RefreshSystemColors();

    // Gives Widget every colour of the application's palette, so that a style's window colour
    // set on a parent does not reach into it (document contents, fields on a coloured bar).
    static void ApplyApplicationPalette(QWidget* Widget);
    // The text of a style on its background Back, whatever the desktop's palette: white on a
    // dark background; on a light one the desktop's window text where it reads there, else
    // black. A colour the style wants (a dimmed caption, a dock style's text) is kept where it
    // reads on Back, else moved towards that text just as far as it takes to read, so it stays
    // as dim as it can. Every text colour of the styles is chosen here.
    static QColor ContrastText(const QColor& Back, const QColor& Wanted = QColor());
    // The contrast of two colours as the web's accessibility guidelines measure it, from their
    // relative luminance: 1 (none) to 21 (black on white).
    static double ContrastRatio(const QColor& A, const QColor& B);
    // The palette of a bar on Back: its text in the contrasting colour, disabled text half-way
    // to the background, its buttons, tabs and their edges in shades of Back; the colours of
    // fields (base, text, selection) follow the parent.
    static QPalette BarPalette(const QBrush& Back);

    // A small picture of the main window in the style Style ("UIStyle2" code): its menu and
    // tool bars, a side panel, the document tabs, an editor and the status bar in the style's
    // colours. The configuration wizard shows it beside its style buttons.
    static QPixmap StylePreview(int Style, const QSize& Size);

    // The style list of the toolbar: the eight names with "UIStyle2" selected; choosing one
    // stores it and applies it. A dock style error is shown in a message box.
    static QComboBox* CreateInterfaceStyleList(QWidget* Parent);

    // ---- State ----------------------------------------------------------------------------------
    // The dark mode is on (the settings' DarkInterfaceActive).
    static bool DarkModeActive();
    // The dark skin file has been read; it is read at most once per run.
    static bool DarkSkinLoaded() { return FDarkSkinLoaded; }
    static const QString& CurrentDockStyleName() { return FCurrentDockStyleName; }
    // A loaded dock style (Name, or Name + "ML": the same without margins); null when none.
    static const TDockStyle* DockStyle(const QString& Name);
    // The colours the last applied style gave out.
    static QColor StatusBarColor() { return FStatusBarColor; }
    static QColor DocumentTabsColor() { return FDocumentTabsColor; }
    static QColor FindWindowColor() { return FFindWindowColor; }
    // How many times dock style and skin files were read (tests count them).
    static int FilesRead() { return FFilesRead; }

    // The two docked find bars, registered by them when they are made.
    static QPointer<QWidget> FindBar;
    static QPointer<QWidget> FindInFilesBar;
    // Every document window applies its editor settings again (the document service sets it).
    static std::function<void()> OnApplyEditorSettings;
    // Gives every document window's tab row its background (the document service sets it).
    static std::function<void(const QColor& Color)> OnDocumentTabsColor;

    // Forgets the loaded files and the state (tests).
    static void Reset();

    // Readers of the two file formats; false, with nothing changed, when the file cannot be
    // read or holds no style.
    static bool ReadDockStyleFile(const QString& FileName, TDockStyle& Style);
    static bool ReadSkinFile(const QString& FileName, TSkin& Skin);

private:
    static void ApplyBars(int Style);
    static QColor ButtonFace();
    // The desktop's palette: the one the program found before the dark skin replaced it.
    static QPalette DesktopPalette();

    static bool FDarkSkinLoaded;
    static TSkin FDarkSkin;
    static QString FCurrentDockStyleName;
    static QHash<QString, TDockStyle> FDockStyles;
    static QColor FStatusBarColor;
    static QColor FDocumentTabsColor;
    static QColor FFindWindowColor;
    static int FFilesRead;
    static bool FDesktopPaletteKept;
    static QPalette FDesktopPalette;
};
