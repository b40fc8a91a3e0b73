/*
 * Lets the user build a CSS font-family list and hands it back to the caller, with the line that
 * imports a web font when one was chosen. The text in edFonts is the working state: clicks on
 * favourites, ticks on installed fonts, a generic family and messages from the web page all
 * rewrite it through the list functions, and ReadFonts and FontsChanged then bring the ticks,
 * buttons and code panel back in line with it. An entry function constructs the dialog, sets
 * FCode, calls FormShow and then runs it modally; done() writes the favourites and puts the result
 * into FCode. The web page answers through console messages, which ConsoleMessage turns into a
 * font name or an import line.
 */
#include "authoring/fontdialog.h"

#include "authoring/authoringtools.h"
#include "authoring/dialogpreview.h"
#include "commands/cssfonts.h"
#include "commands/userprompts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// The web-font service's style sheets.
const char* const WebFontCssAddress = "https://fonts.googleapis.com/css";

// The form in which names are compared: "Open Sans" with quotes and Open Sans without them both
// give open sans. Trimming comes first because splitting a list at its commas leaves a blank
// before the quote, and UnquoteFontName looks only at the first character.
QString FontKey(const QString& Name) {
    return UnquoteFontName(Name.trimmed()).toLower();
}

// Only a blank leads to quotes; a name such as sans-serif stays bare, which matters because CSS
// reads a quoted generic name as an ordinary font name.
QString QuotedFontName(const QString& Name) {
    return Name.contains(u' ') ? u'"' + Name + u'"' : Name;
}

// 25 pixels times the screen scale, rounded: a factor of 1.5 gives 37.5 and so 38. A factor of
// zero or less counts as 1, so the height cannot collapse.
int ItemHeight() {
    return qRound(25 * (ScreenScaleFactor > 0 ? ScreenScaleFactor : 1.0));
}

// The three lists' rows are all ItemHeight() high, whatever font an item is drawn in.
class TFontRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The width still comes from the item's own font, so long names are measured as they are
        // drawn; only the height is fixed.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), ItemHeight());
    }
};

// The font configuration's names for the generic families, listed by the font database as if
// they were fonts: the generic list offers them.
bool IsGenericAlias(const QString& Family) {
    // Kept in lower case to match the lowered argument. It covers each name of
    // GenericFontFamilies() and further spellings such as "mono", so a generic family does not
    // turn up as a tickable installed font.
    static const QStringList aliases = {"serif",   "sans-serif", "sans serif",
                                        "sans",    "monospace",  "mono",
                                        "cursive", "fantasy",    "system-ui"};
    return aliases.contains(Family.toLower());
}

// A borderless row whose layout is a QHBoxLayout. Callers add their widgets through layout(), and
// the constructor casts that layout back to QHBoxLayout to add a stretch, so the layout type must
// stay.
QFrame* Bar(QWidget* Parent) {
    auto* frame = new QFrame(Parent);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

} // namespace

// ---- font lists --------------------------------------------------------------------------------

QString UnquoteFontName(const QString& Name) {
    if (Name.startsWith(u'"') || Name.startsWith(u'\''))
        return Name.mid(1, Name.size() - 2);
    return Name;
}

QString AddFontToList(const QString& List, const QString& Name) {
    // Comparing keys rather than text makes adding idempotent: adding arial to a list that holds
    // "Arial" returns the list unchanged, with its spelling and spacing kept.
    const QString key = FontKey(Name);
    for (const QString& name : List.split(u','))
        if (FontKey(name) == key)
            return List;
    const QString quoted = QuotedFontName(Name.trimmed());
    return List.isEmpty() ? quoted : List + QLatin1String(", ") + quoted;
}

// Rebuilds the list instead of cutting the name out, so spacing is normalised and empty entries
// vanish even when Name is absent: "Arial,,serif" without serif becomes "Arial". The quotes of the
// kept names stay.
QString RemoveFontFromList(const QString& List, const QString& Name) {
    const QString key = FontKey(Name);
    QStringList kept;
    for (const QString& name : List.split(u',', Qt::SkipEmptyParts))
        if (FontKey(name) != key && !name.trimmed().isEmpty())
            kept << name.trimmed();
    return kept.join(QLatin1String(", "));
}

const QStringList& GenericFontFamilies() {
    static const QStringList names = {"serif",   "sans-serif", "cursive",
                                      "fantasy", "monospace",  "system-ui"};
    return names;
}

QString SetGenericFont(const QString& List, const QString& Generic) {
    // Removing each generic family first and appending last keeps the fallback at the end, where
    // CSS needs it: "serif, Arial" with monospace becomes "Arial, monospace". Clicking the same
    // family again gives the same list.
    QString list = List;
    for (const QString& generic : GenericFontFamilies())
        list = RemoveFontFromList(list, generic);
    return AddFontToList(list, Generic);
}

QString CssToSysFont(const QString& List, const QStringList& Installed) {
    // The outer loop runs over the CSS list, so its order of preference decides and not the order
    // of Installed. With Arial and Verdana installed, "Foo, verdana, arial" gives Verdana.
    for (const QString& name : List.split(u',')) {
        const QString key = FontKey(name);
        for (const QString& installed : Installed)
            if (installed.toLower() == key)
                return installed;
    }
    return QString();
}

// ---- the web-font page -------------------------------------------------------------------------

QUrl WebFontPageUrl(const QString& Page, const QString& Size, const QString& Subset,
                    const QStringList& Favorites, bool OnlyFavorites, const QString& Filter) {
    QUrlQuery query;
    // Both values typed by the user and names from the favourites go through this one helper, so
    // no caller has to encode.
    auto add = [&query](const QString& Key, const QString& Value) {
        // Encoded in full: a "&", "#" or "+" in a value must reach the page as typed.
        query.addQueryItem(Key, QString::fromLatin1(QUrl::toPercentEncoding(Value)));
    };
    add(QStringLiteral("size"), Size);
    add(QStringLiteral("subset"), Subset);
    if (OnlyFavorites) {
        QStringList names;
        // Each favourite is itself a whole list, so it is split again: a line holding "Open Sans",
        // serif adds the two names Open Sans and serif. Duplicates across favourites are kept.
        for (const QString& line : Favorites)
            for (const QString& name : line.split(u','))
                names << QString(name).remove(u'"').trimmed();
        add(QStringLiteral("favorites"), names.join(u','));
    }
    if (!Filter.isEmpty())
        add(QStringLiteral("filter"), Filter.toLower());
    QUrl url = QUrl::fromLocalFile(Page);
    // The values are already percent-encoded, so the query is taken over in encoded form and
    // parsed strictly. A filter typed as A&B travels as a%26b and does not start a new key.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Names no styles, so this line serves from the moment a family is picked until the page sends a
// "code:" address. Open Sans is written as Open+Sans.
QString WebFontFamilyImport(const QString& Family) {
    return QLatin1String("@import url(") + QLatin1String(WebFontCssAddress) +
           QLatin1String("?family=") + QString(Family).replace(u' ', u'+') + QLatin1String(");");
}

QString WebFontCodeImport(const QString& Address, const QString& Subset) {
    QString address = QString(Address).replace(u' ', u'+');
    // The subset goes on before the line is wrapped, so that it ends up inside the brackets.
    // Choosing greek appends "&subset=latin,greek": latin is requested along with the chosen
    // subset.
    if (Subset != QLatin1String("latin"))
        address += QLatin1String("&subset=latin,") + Subset;
    QString code = QLatin1String("@import url(") + address + QLatin1String(");");
    // Matches only when regular is the sole style, directly before the closing bracket:
    // "Roboto:regular)" becomes "Roboto)", while "Roboto:regular,700)" is left alone because a
    // comma follows. The 9 is the length of the searched text, including its last character, which
    // the replacement puts back.
    const int closing = int(code.indexOf(QLatin1String(":regular)")));
    if (closing >= 0)
        code.replace(closing, 9, QLatin1String(")"));
    // The same shortening when a subset follows: "Open+Sans:regular&subset=latin,greek" becomes
    // "Open+Sans&subset=latin,greek".
    const int amp = int(code.indexOf(QLatin1String(":regular&")));
    if (amp >= 0)
        code.replace(amp, 9, QLatin1String("&"));
    return code;
}

void InsertWebFontFamily(QString& Text, int& SelStart, int& SelLength, const QString& Family) {
    const QString name = QuotedFontName(Family);
    // The range is checked against the text before replacing; a selection that does not fit falls
    // through to the branches below. With "Arial, serif" and Arial selected (0, 5), Open Sans
    // gives "Open Sans" in quotes followed by ", serif", and the new selection is (0, 11), quotes
    // included.
    if (SelLength > 0 && SelStart >= 0 && SelStart + SelLength <= Text.size()) {
        Text.replace(SelStart, SelLength, name);
    } else if (Text.isEmpty()) {
        Text = name;
        SelStart = 0;
    } else {
        // In front, because a browser tries the names of a font-family list from left to right,
        // and the family just chosen should win.
        Text = name + QLatin1String(", ") + Text;
        SelStart = 0;
    }
    // Leaving the inserted name selected lets the next family picked on the page replace this one
    // instead of piling up in front of it.
    SelLength = int(name.size());
}

// ---- the dialog --------------------------------------------------------------------------------

TfmCssSelectFont::TfmCssSelectFont(bool WithImport, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Select Font"));
    setMinimumSize(550, 400);
    resize(640, 520);
    FFavoritesFolder = SettingsFolder();
    FPagePath = ProgramFolder() + QStringLiteral("data/googlefont/index.htm");

    // The tab order must match the order in which the pages are added to the stack, since the tab
    // index is passed straight on as the page index.
    tabs = new QTabBar(this);
    tabs->addTab(QStringLiteral("Favorites"));
    tabs->addTab(QStringLiteral("Custom"));
    // Only the tab depends on WithImport. The web page's widgets are created in either case, so
    // code that reads cbAddAutomatically, edCode or pnlCode needs no null check; only
    // WebkitBrowser can be null.
    if (WithImport)
        tabs->addTab(QStringLiteral("Google Fonts"));
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(ItemHeight()));
    pages = new QStackedWidget(this);

    // Favorites
    auto* favPage = new QWidget(pages);
    auto* favGrid = new QGridLayout(favPage);
    auto* favLabel = new QLabel(QStringLiteral("Select &Favorite:"), favPage);
    lbFavorites = new QListWidget(favPage);
    favLabel->setBuddy(lbFavorites);
    // Lets eventFilter() see the Delete key before the list handles it.
    lbFavorites->installEventFilter(this);
    btnUp = new QToolButton(favPage);
    btnUp->setArrowType(Qt::UpArrow);
    btnUp->setToolTip(QStringLiteral("Move up"));
    btnDown = new QToolButton(favPage);
    btnDown->setArrowType(Qt::DownArrow);
    btnDown->setToolTip(QStringLiteral("Move down"));
    btnDeleteFavorite = new QPushButton(QStringLiteral("Delete Favorite"), favPage);
    favGrid->addWidget(favLabel, 0, 0);
    favGrid->addWidget(lbFavorites, 1, 0, 4, 1);
    favGrid->addWidget(btnUp, 1, 1);
    favGrid->addWidget(btnDown, 2, 1);
    favGrid->addWidget(btnDeleteFavorite, 5, 0, Qt::AlignLeft);
    favGrid->setRowStretch(4, 1);
    pages->addWidget(favPage);

    // Custom
    auto* customPage = new QWidget(pages);
    auto* customGrid = new QGridLayout(customPage);
    auto* installedLabel = new QLabel(QStringLiteral("1. Pick from Installed &Fonts:"), customPage);
    lbInstalled = new QListWidget(customPage);
    installedLabel->setBuddy(lbInstalled);
    auto* genericLabel = new QLabel(QStringLiteral("2. Select &Generic Font:"), customPage);
    lbGeneric = new QListWidget(customPage);
    genericLabel->setBuddy(lbGeneric);
    for (const QString& generic : GenericFontFamilies()) {
        auto* item = new QListWidgetItem(generic, lbGeneric);
        // The samples use the generic names as the font configuration resolves them.
        item->setFont(QFont(generic));
    }
    customGrid->addWidget(installedLabel, 0, 0);
    customGrid->addWidget(lbInstalled, 1, 0);
    customGrid->addWidget(genericLabel, 0, 1);
    customGrid->addWidget(lbGeneric, 1, 1);
    customGrid->setColumnStretch(0, 3);
    customGrid->setColumnStretch(1, 2);
    pages->addWidget(customPage);

    // Google Fonts
    auto* webPage = new QWidget(pages);
    auto* webLayout = new QVBoxLayout(webPage);
    pnlFilter = Bar(webPage);
    cbOnlyFavorites = new QCheckBox(QStringLiteral("Show only favorites"), pnlFilter);
    cbxSubset = new QComboBox(pnlFilter);
    cbxSubset->addItems(
        {"latin", "latin-ext", "cyrillic", "cyrillic-ext", "greek", "greek-ext", "vietnamese"});
    cbxSize = new QComboBox(pnlFilter);
    cbxSize->addItems({"12px", "13px", "14px", "16px", "18px", "24px", "28px", "36px"});
    cbxSize->setCurrentText(QStringLiteral("16px"));
    edFilter = new QLineEdit(pnlFilter);
    btnSearch = new QPushButton(QStringLiteral("Search"), pnlFilter);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbOnlyFavorites, cbxSubset, cbxSize, edFilter, btnSearch})
        pnlFilter->layout()->addWidget(w);
    pnlBack = Bar(webPage);
    btnBack = new QToolButton(pnlBack);
    btnBack->setArrowType(Qt::LeftArrow);
    btnBack->setToolTip(QStringLiteral("Back"));
    pnlBack->layout()->addWidget(btnBack);
    pnlBack->layout()->addWidget(
        new QLabel(QStringLiteral("Choose the styles you want to use."), pnlBack));
    // Relies on Bar() having created a QHBoxLayout; QLayout itself has no addStretch.
    static_cast<QHBoxLayout*>(pnlBack->layout())->addStretch();
    pnlBack->hide();
    pnlChrome = new QFrame(webPage);
    pnlChrome->setFrameShape(QFrame::StyledPanel);
    auto* chromeLayout = new QVBoxLayout(pnlChrome);
    chromeLayout->setContentsMargins(0, 0, 0, 0);
    pnlCode = new QFrame(webPage);
    auto* codeGrid = new QGridLayout(pnlCode);
    codeGrid->setContentsMargins(0, 0, 0, 0);
    auto* warnIcon = new QLabel(pnlCode);
    warnIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    codeGrid->addWidget(warnIcon, 0, 0);
    codeGrid->addWidget(new QLabel(QStringLiteral("For this font to work, you must "
                                                  "<b>add the following to your CSS code</b>:"),
                                   pnlCode),
                        0, 1, 1, 3);
    edCode = new QLineEdit(pnlCode);
    edCode->setReadOnly(true);
    btnCopy = new QPushButton(QStringLiteral("Copy"), pnlCode);
    cbAddAutomatically = new QCheckBox(QStringLiteral("Add automatically"), pnlCode);
    cbAddAutomatically->setChecked(true);
    codeGrid->addWidget(edCode, 1, 1);
    codeGrid->addWidget(btnCopy, 1, 2);
    codeGrid->addWidget(cbAddAutomatically, 1, 3);
    pnlCode->hide();
    webLayout->addWidget(pnlFilter);
    webLayout->addWidget(pnlBack);
    webLayout->addWidget(pnlChrome, 1);
    webLayout->addWidget(pnlCode);
    pages->addWidget(webPage);

    // Below the pages
    auto* fontsLabel = new QLabel(QStringLiteral("&Selected Fonts:"), this);
    edFonts = new QLineEdit(this);
    fontsLabel->setBuddy(edFonts);
    btnAddFavorite = new QPushButton(QStringLiteral("Add Favorite"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    auto* fontsRow = new QHBoxLayout;
    fontsRow->addWidget(fontsLabel);
    fontsRow->addWidget(edFonts, 1);
    fontsRow->addWidget(btnAddFavorite);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs);
    main->addWidget(pages, 1);
    main->addLayout(fontsRow);
    main->addLayout(buttons);

    // A view does not take ownership of its delegate, so each delegate gets its list as parent and
    // is destroyed with it.
    for (QListWidget* list : {lbFavorites, lbInstalled, lbGeneric})
        list->setItemDelegate(new TFontRowDelegate(list));
    connect(tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    connect(lbFavorites, &QListWidget::itemClicked, this, [this] { FavoriteClicked(); });
    // The list is loaded into edFonts first, so that accepting through OK returns the favourite
    // that was double-clicked.
    connect(lbFavorites, &QListWidget::itemDoubleClicked, this, [this] {
        FavoriteClicked();
        btnOK->click();
    });
    connect(lbFavorites, &QListWidget::currentRowChanged, this,
            [this] { UpdateFavoriteButtons(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveFavorite(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveFavorite(1); });
    connect(btnDeleteFavorite, &QPushButton::clicked, this, [this] { DeleteFavorite(); });
    // Fires for changes made by code as well as by the user, and for font and colour as well as
    // the tick; FReading tells the cases apart.
    connect(lbInstalled, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { InstalledItemChanged(item); });
    // No ReadFonts here: the installed list leaves the generic names out, so changing them cannot
    // alter a tick.
    connect(lbGeneric, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        edFonts->setText(SetGenericFont(edFonts->text(), item->text()));
        FontsChanged();
    });
    // textEdited is emitted for typing but not for setText, so each place that sets the text from
    // code has to call FontsChanged, and ReadFonts where ticks may change, by itself.
    connect(edFonts, &QLineEdit::textEdited, this, [this] {
        ReadFonts();
        FontsChanged();
    });
    // The new favourite lives only in the list widget until done() writes the list out.
    connect(btnAddFavorite, &QPushButton::clicked, this, [this] {
        auto* item = new QListWidgetItem(edFonts->text(), lbFavorites);
        StyleFavoriteItem(item);
    });
    connect(btnCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(edCode->text()); });
    connect(cbxSubset, &QComboBox::activated, this, [this] { GoogleFilterChange(); });
    connect(cbxSize, &QComboBox::activated, this, [this] { GoogleFilterChange(); });
    connect(cbOnlyFavorites, &QCheckBox::toggled, this, [this] { GoogleFilterChange(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { GoogleFilterChange(); });
    connect(edFilter, &QLineEdit::returnPressed, this, [this] { GoogleFilterChange(); });
    // Returns from the style choice to the list of fonts: the filter bar comes back and the page
    // is loaded afresh with the current filters.
    connect(btnBack, &QToolButton::clicked, this, [this] {
        pnlFilter->show();
        pnlBack->hide();
        GoogleFilterChange();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuCss)); });

    if (WithImport) {
        WebkitBrowser = CreateDialogPreview(
            pnlChrome, [this](const QString& Message) { ConsoleMessage(Message); });
        chromeLayout->addWidget(WebkitBrowser);
        // The page is loaded once the view has shown its first, blank page.
        auto first = std::make_shared<QMetaObject::Connection>();
        *first = connect(WebkitBrowser, &QWebEngineView::loadFinished, this, [this, first] {
            // Without this, each finished load would start another one, and the page would reload
            // endlessly.
            disconnect(*first);
            // Starts the next load from the event loop instead of from inside the view's
            // loadFinished signal.
            QTimer::singleShot(1, this, [this] { GoogleFilterChange(); });
        });
    }
    UpdateFavoriteButtons();
    FontsChanged();
}

// To be called after FCode is set and before the dialog runs. The order matters: EnumFonts
// restyles the favourites and fills the list whose ticks ReadFonts sets, and ReadFonts takes its
// names from edFonts.
void TfmCssSelectFont::FormShow() {
    lbFavorites->clear();
    for (const QString& line : CssFontFavourites(FFavoritesFolder))
        StyleFavoriteItem(new QListWidgetItem(line, lbFavorites));
    EnumFonts();
    edFonts->setText(FCode);
    // With nothing selected, a family picked on the web page goes in front of the caller's fonts
    // instead of replacing them.
    edFonts->deselect();
    ReadFonts();
    FontsChanged();
    UpdateFavoriteButtons();
    // The blank page's loadFinished is what triggers the first GoogleFilterChange, through the
    // one-time connection made in the constructor.
    if (WebkitBrowser)
        WebkitBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TfmCssSelectFont::EnumFonts() {
    QStringList names;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isSmoothlyScalable(family) || IsGenericAlias(family))
            continue;
        // Merges neighbouring entries that differ only in case, keeping the first spelling. Names
        // are compared without case everywhere else, so two such rows would be ticked together.
        if (!names.isEmpty() && names.last().compare(family, Qt::CaseInsensitive) == 0)
            continue;
        names << family;
    }
    names.sort(Qt::CaseInsensitive);
    FInstalled = names;
    // The items already belong to the list while they are set up, so each setter raises
    // itemChanged. Unguarded, the unticked state would be taken for the user removing that font
    // from edFonts.
    FReading = true;
    lbInstalled->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, lbInstalled);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setFont(QFont(name));
    }
    FReading = false;
    // The favourites' samples need the installed fonts.
    for (int i = 0; i < lbFavorites->count(); ++i)
        StyleFavoriteItem(lbFavorites->item(i));
}

// One direction of the link between text and ticks: edFonts decides, and the rows follow.
// InstalledItemChanged is the other direction, and FReading keeps the two from calling each other
// in a loop.
void TfmCssSelectFont::ReadFonts() {
    FReading = true;
    const QStringList names = edFonts->text().split(u',');
    const QColor ticked = DarkInterfaceActive ? QColor(0x66, 0xAC, 0xE9) : QColor(0, 0, 0xFF);
    for (int i = 0; i < lbInstalled->count(); ++i) {
        QListWidgetItem* item = lbInstalled->item(i);
        bool on = false;
        for (const QString& name : names)
            if (FontKey(name) == item->text().toLower())
                on = true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // An empty brush clears the colour of an earlier tick, so the row goes back to the list's
        // normal text colour.
        item->setForeground(on ? QBrush(ticked) : QBrush());
    }
    FReading = false;
}

void TfmCssSelectFont::AddFont(const QString& Name) {
    edFonts->setText(AddFontToList(edFonts->text(), Name));
    FontsChanged();
}

void TfmCssSelectFont::RemoveFont(const QString& Name) {
    edFonts->setText(RemoveFontFromList(edFonts->text(), Name));
    FontsChanged();
}

void TfmCssSelectFont::InstalledItemChanged(QListWidgetItem* Item) {
    // The change came from EnumFonts or ReadFonts and not from the user, so the text must stay as
    // it is.
    if (FReading)
        return;
    if (Item->checkState() == Qt::Checked)
        AddFont(Item->text());
    else
        RemoveFont(Item->text());
    // The text is right by now; this run brings the tick colour of the changed row up to date.
    ReadFonts();
}

// Has to run after each change of edFonts or GoogleFont, as it derives the button and the code
// panel from those two.
void TfmCssSelectFont::FontsChanged() {
    btnAddFavorite->setEnabled(!edFonts->text().isEmpty());
    // A case-sensitive search in the raw text, so quotes around the name do not matter. The empty
    // check is needed because any text contains the empty string, which would show the panel
    // before a web font was chosen.
    pnlCode->setVisible(!GoogleFont.isEmpty() && edFonts->text().contains(GoogleFont));
}

void TfmCssSelectFont::FavoriteClicked() {
    // Replaces the whole text, not just the selection. currentItem is null when the list is empty,
    // and then the text stays.
    if (QListWidgetItem* item = lbFavorites->currentItem()) {
        edFonts->setText(item->text());
        ReadFonts();
        FontsChanged();
    }
    UpdateFavoriteButtons();
}

void TfmCssSelectFont::MoveFavorite(int Step) {
    const int row = lbFavorites->currentRow();
    const int to = row + Step;
    // Up and Down stay enabled on the first and last row, so the range check here is what stops a
    // move off either end.
    if (row < 0 || to < 0 || to >= lbFavorites->count())
        return;
    QListWidgetItem* item = lbFavorites->takeItem(row);
    // The target row holds for both directions although the item was taken out first: moving A
    // down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    lbFavorites->insertItem(to, item);
    // Taking the item out moved the current row elsewhere; setting it again lets repeated clicks
    // carry the same favourite along.
    lbFavorites->setCurrentRow(to);
}

void TfmCssSelectFont::DeleteFavorite() {
    const int row = lbFavorites->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete lbFavorites->takeItem(row);
    UpdateFavoriteButtons();
}

void TfmCssSelectFont::UpdateFavoriteButtons() {
    // A list can have a current row that is not selected, for instance one that only holds the
    // focus, so both are asked.
    const bool selected = lbFavorites->currentRow() >= 0 && lbFavorites->currentItem() &&
                          lbFavorites->currentItem()->isSelected();
    btnUp->setEnabled(selected);
    btnDown->setEnabled(selected);
    btnDeleteFavorite->setEnabled(selected);
}

void TfmCssSelectFont::StyleFavoriteItem(QListWidgetItem* Item) {
    // Draws the favourite in the first of its fonts that is installed, or in the dialog's own font
    // when there is none. While FInstalled is still empty this gives the dialog's font, which is
    // why EnumFonts styles the favourites again.
    const QString family = CssToSysFont(Item->text(), FInstalled);
    Item->setFont(family.isEmpty() ? font() : QFont(family));
}

void TfmCssSelectFont::GoogleFilterChange() {
    if (!WebkitBrowser)
        return;
    // Taken from the list widget and not from the file, so favourites added or deleted in this
    // session already count.
    QStringList favorites;
    for (int i = 0; i < lbFavorites->count(); ++i)
        favorites << lbFavorites->item(i)->text();
    PageUrl = WebFontPageUrl(FPagePath, cbxSize->currentText(), cbxSubset->currentText(), favorites,
                             cbOnlyFavorites->isChecked(), edFilter->text());
    WebkitBrowser->setUrl(PageUrl);
}

void TfmCssSelectFont::ConsoleMessage(const QString& Message) {
    FChromiumConsoleMessage = Message;
    // The message itself is kept untrimmed in FChromiumConsoleMessage; only the prefix test and
    // the values use the trimmed text. Messages with neither prefix, such as the page's own
    // diagnostics, have no further effect.
    const QString text = Message.trimmed();
    if (text.startsWith(QLatin1String("font:"))) {
        // Both prefixes are 5 characters long: "font:Open Sans" gives Open Sans. GoogleFont must
        // be set before FontsChanged below, which compares it with the text to show the code
        // panel.
        GoogleFont = text.mid(5);
        edCode->setText(WebFontFamilyImport(GoogleFont));
        QString fonts = edFonts->text();
        // Without a selection the length is 0, which makes InsertWebFontFamily put the family in
        // front or fill the empty text.
        int start = edFonts->hasSelectedText() ? edFonts->selectionStart() : 0;
        int length = edFonts->hasSelectedText() ? int(edFonts->selectedText().size()) : 0;
        InsertWebFontFamily(fonts, start, length, GoogleFont);
        edFonts->setText(fonts);
        // Has to follow setText, which drops the selection.
        edFonts->setSelection(start, length);
        pnlFilter->hide();
        pnlBack->show();
        ReadFonts();
        FontsChanged();
    } else if (text.startsWith(QLatin1String("code:"))) {
        // Sent once a family is open, this replaces the plain family line with one that names the
        // chosen styles. The subset is read at this moment from the filter bar, which is hidden
        // but keeps its value.
        edCode->setText(WebFontCodeImport(text.mid(5), cbxSubset->currentText()));
    }
}

QString TfmCssSelectFont::ImportCode() const {
    return cbAddAutomatically->isChecked() ? edCode->text() : QString();
}

// Accept and reject both end here, so changes to the favourites are written even when the dialog
// is cancelled. FCode changes only on OK.
void TfmCssSelectFont::done(int Result) {
    QStringList favorites;
    for (int i = 0; i < lbFavorites->count(); ++i)
        favorites << lbFavorites->item(i)->text();
    SaveCssFontFavourites(FFavoritesFolder, favorites);
    if (Result == QDialog::Accepted) {
        if (!cbAddAutomatically->isChecked())
            edCode->clear();
        FCode = edFonts->text();
    }
    QDialog::done(Result);
}

bool TfmCssSelectFont::eventFilter(QObject* Watched, QEvent* Event) {
    // The event type is tested before the cast, as only a key event may be read as QKeyEvent.
    if (Watched == lbFavorites && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        DeleteFavorite();
        // Reports the key as handled, so the list does not process it as well.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- entries -----------------------------------------------------------------------------------

bool TAuthoringTools::SelectCssFontWithImport(QString& Fonts, QString& ImportCode) {
    // Emptied before the dialog runs, so a cancelled dialog leaves no import code from an earlier
    // call; Fonts keeps its value in that case.
    ImportCode.clear();
    TfmCssSelectFont dialog(true, TLarkwell::MainForm());
    dialog.FCode = Fonts;
    dialog.FormShow();
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    // Both results are read while the dialog still exists, after done() has filled FCode.
    Fonts = dialog.FCode;
    ImportCode = dialog.ImportCode();
    return true;
}

bool TAuthoringTools::SelectCssFont(QString& Fonts) {
    // Without import support there is no web tab and no browser view, so this entry returns fonts
    // only and never has code to pass on.
    TfmCssSelectFont dialog(false, TLarkwell::MainForm());
    dialog.FCode = Fonts;
    dialog.FormShow();
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Fonts = dialog.FCode;
    return true;
}

QString TAuthoringTools::FontImportToLink(const QString& Import, bool Xhtml) {
    // Undoes the wrapping of the two import functions: 12 is the length of "@import url(" and 2
    // that of ");". Each part is removed only when found, so a bare address passes through
    // unchanged.
    QString href = Import;
    const int open = int(href.indexOf(QLatin1String("@import url(")));
    if (open >= 0)
        href.remove(open, 12);
    const int close = int(href.indexOf(QLatin1String(");")));
    if (close >= 0)
        href.remove(close, 2);
    // Escaped: the address's "&" would otherwise leave an XHTML page not well-formed.
    return QLatin1String("<link href=\"") + href.toHtmlEscaped() +
           QLatin1String("\" rel=\"stylesheet\" ") + QLatin1String("type=\"text/css\"") +
           (Xhtml ? QLatin1String(" />") : QLatin1String(">"));
}
