#pragma once
// What the user made of the toolbars and the two context menus, kept between runs: which
// toolbars are shown and where, each one's buttons in order, the items of the editor's and the
// document tab's context menus, and the caption and picture a user gave an item. The files are
// INI texts of the layouts folder: "Default.lay" and every named layout's "<Name>.lay" (the
// toolbars, one form for all of them: the wizard makes a named one the default by copying it),
// "Editor.pop" and "Tab.pop" (section "Larkwell.PopupMenu", "Larkwell.TaskbarPopup").
//
// A link names its command (or the sub-menu or toolbar control it shows); one that names
// nothing this version has is dropped on load. A file that cannot be read whole changes
// nothing.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QImage;
class QMainWindow;
class QMenu;
class QPalette;
class QToolBar;
class QWidget;
class TToolPanels;
struct TMainMenus;

// One item of a toolbar or context menu.
struct TBarItemLink {
    // "UserDefine": what the user changed.
    enum : quint8 { udCaption = 1, udGlyph = 2, udPaintStyle = 4, udWidth = 8 };
    QString ItemName{};
    bool BeginGroup = false; // a separator before the item
    quint8 UserDefine = 0;
    QString UserCaption{};  // with udCaption
    QByteArray UserGlyph{}; // with udGlyph: the picture as PNG bytes
    bool Visible = true;    // items of toolbars
    bool operator==(const TBarItemLink&) const = default;
};

// One toolbar.
struct TBarLayout {
    QString Name{}; // the toolbar's object name
    bool Visible = true;
    int Area = 4; // Qt::ToolBarArea, top by default
    QList<TBarItemLink> Links{};
    // False when the file named no buttons (a named layout of an earlier version): the toolbar
    // keeps the ones it has.
    bool HasLinks = true;
    bool operator==(const TBarLayout&) const = default;
};

// Finds what a link names: a command, or a sub-menu's action; null for none.
using TBarItemResolver = std::function<QAction*(const QString& Name)>;

// ---- Links of a live toolbar or menu -----------------------------------------------------------
// The name a link of Container is stored under; empty for items that are not stored (the
// run-time entries of lists).
QString BarLinkName(const QWidget* Container, const QAction* Action);
QList<TBarItemLink> ReadBarLinks(const QWidget* Container);
// Replaces Container's items with Links. Controls already on the container (a toolbar's lists
// and edit boxes) are found by their own names first. Returns the number of links dropped
// because they name nothing.
int ApplyBarLinks(QWidget* Container, const QList<TBarItemLink>& Links,
                  const TBarItemResolver& Resolve);
// Gives the item at Index of Container its own picture (what Change Icon does): the command's
// other places keep theirs. False when there is no such item or the picture is empty.
bool SetBarLinkGlyph(QWidget* Container, int Index, const QImage& Glyph);

// ---- The text forms ----------------------------------------------------------------------------
QByteArray ToolbarsToText(const QList<TBarLayout>& Bars);
// False, with the reason, when Text is not a complete toolbar file; Bars is then unchanged.
// Named layouts of earlier versions (section "toolbars", one "<name>=<visible>,<area>" each)
// are read too, as toolbars without buttons.
bool TextToToolbars(const QByteArray& Text, QList<TBarLayout>& Bars, QString& Error);
QByteArray PopupToText(const QString& Section, const QList<TBarItemLink>& Links);
bool TextToPopup(const QByteArray& Text, const QString& Section, QList<TBarItemLink>& Links,
                 QString& Error);
// "UserGlyph": every byte as two upper-case hexadecimal digits. Decoding takes texts longer
// than two characters of even length only; a pair that is not hexadecimal fails the whole text.
QString GlyphToHex(const QByteArray& Bytes);
bool HexToGlyph(const QString& Text, QByteArray& Bytes);

// ---- The window's toolbars and the files
// ---------------------------------------------------------
QList<TBarLayout> ReadToolbars(const QMainWindow& Window, const QList<QToolBar*>& Bars);
// Toolbars the list names that the window does not have are passed over.
void ApplyToolbars(QMainWindow& Window, const QList<QToolBar*>& Bars,
                   const QList<TBarLayout>& Layouts, const TBarItemResolver& Resolve);

bool SaveToolbarsToFile(const QMainWindow& Window, const QList<QToolBar*>& Bars,
                        const QString& FileName, QString& Error);
// A missing or broken file changes nothing: false, with the reason in Error (empty for a
// missing file).
bool LoadToolbarsFromFile(QMainWindow& Window, const QList<QToolBar*>& Bars,
                          const TBarItemResolver& Resolve, const QString& FileName, QString& Error);
bool SavePopupToFile(const QMenu* Popup, const QString& FileName, QString& Error);
bool LoadPopupFromFile(QMenu* Popup, const TBarItemResolver& Resolve, const QString& FileName,
                       QString& Error);

// The resolver of the main window: the command table's actions, then the menus by name.
TBarItemResolver MainBarResolver(const TMainMenus& Menus);
// "Default.lay", "Editor.pop" and "Tab.pop" of Folder; read at start, written at close. Problems
// are logged, never shown: the built-in layout stays.
void LoadMainBars(QMainWindow& Window, const TMainMenus& Menus, const QString& Folder);
void SaveMainBars(const QMainWindow& Window, const TMainMenus& Menus, const QString& Folder);
// The panels' named layouts keep their toolbars here too: "<Name>.lay" is written and read as
// "Default.lay" is.
void ConnectNamedLayoutToolbars(TToolPanels& Panels, QMainWindow& Window, const TMainMenus& Menus);

// ---- Menu colours
// ---------------------------------------------------------------------------------- The colours a
// menu item is drawn in: the highlight for the selected item of a popup menu, the menu's own
// colours for the items of the menu bar (whose hot item the style marks), grey text for an item
// that is switched off.
struct TMenuItemColors {
    QColor Background;
    QColor Text;
};
TMenuItemColors MenuItemColors(const QPalette& Palette, bool Selected, bool TopLevel, bool Enabled);
// Gives every menu and menu bar of the program, those made later included, these colours from
// Palette (the application's by default).
void ApplyMenuColors(const QPalette& Palette);
void ApplyMenuColors();
