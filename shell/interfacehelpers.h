#pragma once
// Small routines the dialogs, panels and settings code share: escaping of text for name=value
// stores, recent lists, lists kept in the settings store, list-view editing, form placement,
// file-dialog helpers, the pixel rulers of the previews, colour swatch panels and a tree dump.
// Each routine works on the objects it is given and keeps no state of its own.
#include "shell/formplacement.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Makes a text safe as a name or value of a name=value line: "\" becomes "\\", "=" "\e", a
// CR LF "\n", a lone LF "\l", a lone CR "\r" and a tab "\t".
QString EscapeSettingString(const QString& Text);
// Reverses EscapeSettingString: after a "\", "n" gives CR LF, "l" LF, "r" CR, "t" a tab, "e"
// "=", and any other character itself; a "\" at the very end is dropped.
QString UnescapeSettingString(const QString& Text);

// The filter text of a file dialog from name=value lines of dialog types: for each line its
// name, "|", its value, "|" (so the text ends with "|").
QString BuildDialogFilter(const QStringList& Types);

// A comma text as the settings' lists store it: items separated by "," or by blanks outside
// double quotes; a quoted item may hold both, with "" standing for one quote.
QStringList ParseCommaText(const QString& Text);
// The comma text of Items: an item that is empty or holds a blank, a comma, a quote or a
// control character is quoted.
QString BuildCommaText(const QStringList& Items);
// Item N (from 0) of Text read as a comma text; empty when there is no such item.
QString GetCommaTextItem(const QString& Text, int N);

class QBoxLayout;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPainter;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// ---- Text and lists ----

// The value of Name in name=value lines sorted by name in code-unit order (case-sensitive);
// empty when the name is not there.
QString LookupSortedValue(const QStringList& List, const QString& Name);
// Moves a non-empty Entry to the top of the list, or inserts it there when it is not in it.
// Recent lists compare without regard to case unless told otherwise; lists of local paths pass
// Qt::CaseSensitive, since two names that differ in case are two files here.
void MoveOrInsertFirst(QStringList& List, const QString& Entry,
                       Qt::CaseSensitivity Cs = Qt::CaseInsensitive);
void MoveOrInsertFirst(QComboBox* List, const QString& Entry);
// Deletes the last entries until at most N are left.
void TrimListTo(QStringList& List, int N);
void TrimListTo(QComboBox* List, int N);
// MoveOrInsertFirst, then TrimListTo(Maximum) when Maximum is above 0. The combo box keeps the
// text of its edit field (the search text of a find window) and the current entry.
void AddToRecentList(QStringList& List, const QString& Entry, int Maximum,
                     Qt::CaseSensitivity Cs = Qt::CaseInsensitive);
void AddToRecentList(QComboBox* List, const QString& Entry, int Maximum);
// Turns external-tool lines of the old form "key=caption=program,parameters" into the comma
// text of three fields "key="caption","program",parameters", stopping at the first line whose
// value does not hold exactly one ",".
void QuoteLegacyToolEntries(QStringList& List);
// Splits a text into lines at CR LF, LF or CR; a break at the end adds no empty line.
QStringList SplitTextLines(const QString& Text);
// Loads the lines of a file into List, detecting its encoding, when the file exists and can be
// read; false, with List unchanged, otherwise.
bool LoadStringsIfExists(QStringList& List, const QString& FileName);
// The same, reading the file as UTF-8.
bool LoadUtf8StringsIfExists(QStringList& List, const QString& FileName);
// Every node's text (column 0), depth first, indented by 4 blanks per level, each line ended
// by CR LF; empty without a tree.
QString TreeToText(const QTreeView* Tree);

// ---- Lists in the settings store (below HKEY_CURRENT_USER) ----
//
// The store's lines cannot hold a line break. A value or name that has one (or that begins with
// StoreTextMark) is therefore kept as StoreTextMark followed by its EscapeSettingString form;
// everything else is stored as it is, and reading reverses it.
inline constexpr char16_t StoreTextMark[] = u"\\~";

// Clears List and adds the values "0", "1", ... of Key up to the first missing number; false
// when the key does not exist or cannot be read.
bool LoadStringsFromStore(QStringList& List, const QString& Key, bool UseFile);
// Deletes the values "0", "1", ... of Key up to the first missing number and writes the list
// as "0", "1", ...; with FirstIndex in range that entry comes first and the others follow in
// list order. False when the key cannot be opened.
bool SaveStringsToStore(const QStringList& List, const QString& Key, bool UseFile,
                        int FirstIndex = -1);
// SaveStringsToStore only when the list has entries: an empty list leaves the stored numbers
// as they were, and the answer is false (nothing was written).
bool SaveNonEmptyStringsToStore(const QStringList& List, const QString& Key, bool UseFile,
                                int FirstIndex = -1);
// Clears List and adds a name=value line for every value of Key; with Escape, name and value
// pass through EscapeSettingString. False when the key does not exist or cannot be read.
bool LoadValuesFromStore(QStringList& List, const QString& Key, bool Escape, bool UseFile);
// Replaces the values of Key by the list's name=value lines (the first line of a name wins);
// with Escape, names and values are unescaped first. False when the key cannot be opened.
bool SaveValuesToStore(const QStringList& List, const QString& Key, bool Escape, bool UseFile);

// ---- List views (a QTreeWidget such as TQmListView: caption in column 0, sub-items after) ----

// Adds an item; its sub-items are Text read as comma text (CommaText) or as lines.
QTreeWidgetItem* AddListViewItem(QTreeWidget* View, const QString& Caption, const QString& Text,
                                 bool CommaText, int ImageIndex);
// Sets the caption and replaces the sub-items the same way.
void SetListViewItem(QTreeWidgetItem* Item, const QString& Caption, const QString& Text,
                     bool CommaText);
// Adds one item per name=value line: the name as caption, the value as sub-items (comma text
// when the view has more than 2 columns); with Unescape both are unescaped first.
void LoadListView(QTreeWidget* View, const QStringList& List, int ImageIndex, bool Unescape);
// Writes the items back as caption=value lines: the first sub-item, or with 3 columns or more
// all sub-items as comma text; with Escape both are escaped.
void SaveListView(const QTreeWidget* View, QStringList& List, bool Escape);
// Deletes the selected item and selects the one now at its place (or the new last item).
void DeleteSelectedListItem(QTreeWidget* View);
// Moves the current item one place up (down) and keeps it current and selected.
void MoveListItemUp(QTreeWidget* View);
void MoveListItemDown(QTreeWidget* View);

// ---- Forms, dialogs and controls ----

// Rect as it is when it touches a screen, else moved to the middle of the primary screen.
QRect KeptOnScreen(const QRect& Rect);
// The form's placement; for a maximised form its normal (restored) rectangle. Sizes of 50 x 40
// pixels or less are not kept.
void GetFormPlacement(const QWidget* Form, TFormPlacement& Placement);
// Applies a valid placement; a rectangle that lies on no monitor is centred on the primary one.
void SetFormPlacement(const TFormPlacement& Placement, QWidget* Form);
// The edit's background: the window colour when enabled, the button face when disabled.
void UpdateEditColor(QWidget* Edit);
// Return or Enter in Edit (a field with its own Add button) runs Run and goes no further: the
// dialog's default button is not pressed.
void RunOnEnterKey(QWidget* Edit, std::function<void()> Run);
// Marks Widget (and everything inside it) as a control that decides itself which keys it keeps
// from the main window's commands, as a terminal keeps nearly all of them: the command keys ask
// its focused part first, the way Qt asks a focused widget before a shortcut takes its key
// (ShortcutOverride), and a key it accepts runs no command.
void SetKeepsItsKeys(QWidget* Widget);
// Widget or one of its parents was marked by SetKeepsItsKeys.
bool KeepsItsKeys(const QWidget* Widget);
// Enables or disables every direct child widget of Panel.
void EnablePanelControls(QWidget* Panel, bool Enabled);
// Puts Panel below the controls of a file dialog (made non-native, so that it has a layout).
void EmbedPanelInFileDialog(QFileDialog* Dialog, QWidget* Panel);
// Hides Panel and gives it back to MainWindow; the room made for it in the dialog goes.
void ReleaseFileDialogPanel(QWidget* Panel, QWidget* MainWindow);
// A button of a dialog's button column: never the default button, added to Column.
QPushButton* AddColumnButton(QWidget* Owner, QBoxLayout* Column, const QString& Caption);
// The "Move Up" and "Move Down" arrow buttons of a list dialog, side by side below the buttons
// already in Column.
void AddMoveArrows(QWidget* Owner, QBoxLayout* Column, QPushButton*& Up, QPushButton*& Down);
// Appends one Qt name filter ("PHP files (*.php *.inc)") per pair of a "|"-separated filter
// text ("PHP files|*.php;*.inc|..."); an unpaired last piece is ignored. "*.*" becomes "*", and
// masks the description already names in parentheses are not named twice.
void FillFileTypeItems(QStringList& Items, const QString& Filter);

// ---- Preview rulers ----

// Paint a pixel ruler on Box; call them from Box's paint event. The horizontal one begins
// after the corner square (as wide as Box is high).
void PaintHorizontalRuler(QWidget* Box);
void PaintVerticalRuler(QWidget* Box);
// Draws Text turned by 90 degrees (reading upwards) with its top-left corner, before turning,
// at X, Y; the painter's state is restored afterwards.
void DrawRotatedText(QPainter& Canvas, int X, int Y, const QString& Text);
