#pragma once
// The main window's own menu and toolbar handlers: the CSS formatting toolbar's boxes and lists
// and where their values go (the CSS rule, the tag's style attribute or a span round the
// selection), the URL box, the status bar's encoding popup, the spelling suggestions of the
// editor's context menu, the Reopen list's upkeep, the lists filled when they open (DOCTYPE,
// Encoding, Tidy Tasks, Related Styles, Projects) and the focus on a toolbar's box.
#include "commands/cssfonts.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolBar;
class QWidget;
class TCustomEasyEdit;
class TDataActions;
class TLarkwell;

// ---- the CSS formatting toolbar -------------------------------------------------------------

// The fixed entries of the size and line-spacing lists; the first of each is "Default".
const QStringList& CssFontSizeEntries();
const QStringList& CssLineSpacingEntries();

// Sets Property to Value where the caret is: in a style sheet in the rule or style block (an
// empty value removes it) or, failing that, in the style attribute of the tag at the caret; in
// HTML in the tag's style attribute; either refreshes the CSS toolbar. Anywhere else the
// selection is wrapped in a span with that style (WrapEmpty: also for an empty value).
void SetSelectedCSSProperty(const QString& Property, const QString& Value, bool WrapEmpty = false);
void SetSelectedCSSFont(const QString& Family);
void SetSelectedCSSFontSize(const QString& Size);
// A common style entry's value "property:value", dispatched as above (the wrap also empty).
void ApplyCommonCssStyle(const QString& Declaration);
// The line-spacing list's entry ("Default": no value): the rule, the tag's style attribute
// (no toolbar refresh), else the selection wrapped with the value or "normal".
void ApplyCssLineSpacing(const QString& Entry);
// Typing in the size box: "font-size" in the CSS rule at the caret only.
void TypeCssFontSize(const QString& Size);

// The toolbar's controls, made into Bar: the font and size lists with their edit boxes, the
// common styles and the line spacing. Actions' CSS refresh writes the boxes without running
// their handlers.
struct TCssToolbarBoxes {
    QComboBox* ListCSSFont = nullptr;
    QLineEdit* edCSSFont = nullptr;
    QComboBox* ListCSSFontSize = nullptr;
    QLineEdit* edCSSFontSize = nullptr;
    QComboBox* ListCssCommonStyles = nullptr;
    QComboBox* CSSLineSpacingList = nullptr;
};
TCssToolbarBoxes CreateCssToolbarBoxes(QToolBar* Bar, TDataActions& Actions,
                                       const QString& SettingsFolder);

// ---- the URL box ----------------------------------------------------------------------------

// The Web toolbar's address box ("cbxURL"): the address history as its list; Enter runs Open
// (the key is swallowed). Added to Bar.
QComboBox* CreateUrlBox(QToolBar* Bar, std::function<void(const QString& Url)> Open);

// ---- the encoding popup ---------------------------------------------------------------------

// "ANSI", "UTF-8", "UTF-8 without BOM", "UTF-16": on opening the active document's encoding is
// checked; a choice sets the document's encoding for its next save and shows it in the status
// bar; the text and the modified state stay as they are.
QMenu* CreateEncodingPopup(QWidget* Parent);
// The document encoding code of the item (0 ANSI, 1 UTF-8, 2 without BOM, 3 UTF-16 LE).
void SetActiveDocumentEncoding(int Code);

// ---- spelling and recent files --------------------------------------------------------------

// With "SpellAutoCheck", no selection and a word at the caret the checker refuses: selects the
// word and fills List with the suggestions (or one disabled "(No Suggestions)"); true when the
// suggestions' sub-menu is to show. A chosen suggestion replaces the selection.
bool FillSpellingSuggestions(TCustomEasyEdit& Edit, QMenu* List);
// The Reopen list without the local files that no longer exist (remote names stay).
void DropMissingRecentFiles(QStringList& Files);

// ---- the lists filled when they open -------------------------------------------------------

// The "DOCTYPE" list from the name=declaration lines: the chosen declaration, each "\n" in it
// a line break (CR LF), becomes the active document's DOCTYPE.
void FillDoctypeList(QMenu* List, const QStringList& Doctypes);
// The "Encoding" list from the name=charset lines: the charset becomes the page's declared
// encoding.
void FillEncodingList(QMenu* List, const QStringList& Encodings);
// The "Tidy Tasks" list: the task names, sorted; the chosen task runs on the active document.
void FillTidyTasksList(QMenu* List);
// The "Related Styles" list: one entry per rule that applies to the tag at the caret (its
// selector, then " [" + the style sheet's file name + "]" when it comes from a file), or one
// disabled "(n/a)"; the chosen rule is opened.
void FillRelatedStyles(QMenu* List);
// The "Projects" list (and the project pane's menu): Window's project list refilled, one entry
// per project with the current one checked; choosing one switches to it.
void FillProjectsList(QMenu* List, TLarkwell& Window);

// ---- toolbars -------------------------------------------------------------------------------

// Gives the first toolbar control that shows Item and can take the focus the focus, and
// selects the first Length characters of its edit field. False when none could.
bool FocusBarItem(QAction* Item, int Length);
