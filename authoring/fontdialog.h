#pragma once
// The "Select Font" dialog: builds a font-family list from the favourite lists of
// "cssfonts.ini", the installed font families with one generic family, or a family chosen on
// the web-font page (data/googlefont/index.htm), for which it also gives the "@import" line
// that loads the font. The list rules and the page's address and messages are free functions.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QWebEngineView;

// ---- font lists --------------------------------------------------------------------------------

// A font name without one pair of enclosing quotes: when it begins with " or ', its first and
// last characters are dropped.
QString UnquoteFontName(const QString& Name);
// The list with Name appended (in double quotes when it holds a blank, after ", " when the list
// is not empty), unless a name of the list is Name without regard to case or quotes.
QString AddFontToList(const QString& List, const QString& Name);
// The list's names, trimmed, without Name (case and quotes ignored), joined by ", ".
QString RemoveFontFromList(const QString& List, const QString& Name);
// The generic families the Custom page offers.
const QStringList& GenericFontFamilies();
// The list with every generic family removed and Generic appended: at most one, at the end.
QString SetGenericFont(const QString& List, const QString& Generic);
// The first name of List (unquoted, compared without case) that is one of Installed, as
// Installed spells it; empty when none is.
QString CssToSysFont(const QString& List, const QStringList& Installed);

// ---- the web-font page -------------------------------------------------------------------------

// The page's address: Page with the query keys "size", "subset", then "favorites" (every name of
// the favourite lists, quotes removed, joined by ",") when OnlyFavorites, and "filter" (lower
// case) when Filter is not empty; the values are encoded.
QUrl WebFontPageUrl(const QString& Page, const QString& Size, const QString& Subset,
                    const QStringList& Favorites, bool OnlyFavorites, const QString& Filter);
// The import line of a family chosen on the page: its style sheet address with the blanks of
// the family as "+".
QString WebFontFamilyImport(const QString& Family);
// The import line of the page's "code:" address: blanks as "+", the subset added unless it is
// "latin", the style "regular" left out when it is the only one named last.
QString WebFontCodeImport(const QString& Address, const QString& Subset);
// Puts a chosen family into the Selected Fonts text: over the selection (SelStart, SelLength),
// as the whole text when it is empty, else in front with ", "; the family (quoted when it holds
// a blank) is selected afterwards.
void InsertWebFontFamily(QString& Text, int& SelStart, int& SelLength, const QString& Family);

// ---- the dialog --------------------------------------------------------------------------------

class TfmCssSelectFont : public QDialog {
    Q_OBJECT
public:
    // WithImport: the web-font page is offered (only the entry that gives import code does).
    explicit TfmCssSelectFont(bool WithImport, QWidget* Parent = nullptr);

    QString FCode;
    QString GoogleFont;
    QString FChromiumConsoleMessage;
    // Where the favourites are read from and written to; the settings folder by default.
    QString FFavoritesFolder;
    // The web-font page; data/googlefont/index.htm beside the program by default.
    QString FPagePath;
    QWebEngineView* WebkitBrowser = nullptr;

    QTabBar* tabs = nullptr;
    QStackedWidget* pages = nullptr;
    QListWidget* lbFavorites = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QPushButton* btnDeleteFavorite = nullptr;
    QListWidget* lbInstalled = nullptr;
    QListWidget* lbGeneric = nullptr;
    QCheckBox* cbOnlyFavorites = nullptr;
    QComboBox* cbxSubset = nullptr;
    QComboBox* cbxSize = nullptr;
    QLineEdit* edFilter = nullptr;
    QPushButton* btnSearch = nullptr;
    QFrame* pnlFilter = nullptr;
    QFrame* pnlBack = nullptr;
    QToolButton* btnBack = nullptr;
    QFrame* pnlChrome = nullptr;
    QFrame* pnlCode = nullptr;
    QLineEdit* edCode = nullptr;
    QPushButton* btnCopy = nullptr;
    QCheckBox* cbAddAutomatically = nullptr;
    QLineEdit* edFonts = nullptr;
    QPushButton* btnAddFavorite = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The favourites, the installed fonts and Selected Fonts; starts the browser.
    void FormShow();
    void EnumFonts();
    void ReadFonts();
    void AddFont(const QString& Name);
    void RemoveFont(const QString& Name);
    // Loads the web-font page for the filter bar's choices.
    void GoogleFilterChange();
    // A console message of the web-font page, on the UI thread.
    void ConsoleMessage(const QString& Message);
    // The import code the dialog ends with: empty unless "Add automatically" is checked.
    QString ImportCode() const;
    // The address the page was last loaded with.
    QUrl PageUrl;

    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FontsChanged();
    void InstalledItemChanged(QListWidgetItem* Item);
    void FavoriteClicked();
    void MoveFavorite(int Step);
    void DeleteFavorite();
    void UpdateFavoriteButtons();
    void StyleFavoriteItem(QListWidgetItem* Item);
    bool FReading = false;
    QStringList FInstalled;
};
