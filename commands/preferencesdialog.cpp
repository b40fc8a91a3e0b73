// The Preferences dialog's frame: the navigator and its pages, page choice, showing, OK and
// Apply, and the control makers the page builders share.
#include "commands/preferencesdialog.h"
#include "commands/colorschemes.h"
#include "commands/dataactions.h"
#include "commands/inputquery2.h"
#include "commands/preferencesdialog_p.h"
#include "commands/preferenceservices.h"
#include "commands/servicefeatures.h"

#include "documents/documentservice.h"
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyedittypes.h"
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/codeindexsetup.h"
#include "shell/colorswatch.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/fileassociations.h"
#include "shell/filetypes.h"
#include "shell/floatingwindows.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set by the constructor and cleared by FormClose. Being a QPointer it also turns null if the
// dialog is destroyed, so Instance() never returns a dangling pointer.
QPointer<TfmPreferences> GInstance;

// The navigator: each top-level node with its catalogue entry and its children's.
struct TNavChild {
    // The English text. It serves as the node's first text and as the lookup name for node and
    // page until BuildNavigator has translated both.
    const char* Caption;
    // The entry's name in the message catalogue. An empty key, as for AI, means the caption stays
    // in English.
    const char* Key;
};
struct TNavTop {
    const char* Caption;
    const char* Key;
    std::vector<TNavChild> Children;
};

// The order here is the order on screen, and AbsoluteIndex counts nodes in that order. Inserting
// or moving an entry therefore changes which node a remembered MemLastPrefPage points to.
const std::vector<TNavTop>& NavigatorTable() {
    static const std::vector<TNavTop> table = {
        {"General", "strItemGeneral", {}},
        {"Text Editor",
         "strItemEditor",
         {{"General", "strItemEditor_General"},
          {"Margin and Gutter", "strItemEditor_MarginGutter"},
          {"Highlighting", "strItemEditor_Highlighting"},
          {"Colors", "strItemEditor_Colors"},
          {"Auto Complete", "strItemEditor_AutoComplete"},
          {"Auto Replace", "strItemEditor_AutoReplace"},
          {"Special", "strItemEditor_Special"}}},
        {"Files",
         "strItemFiles",
         {{"General", "strItemFiles_General"},
          {"Backups", "strItemFiles_Backups"},
          {"Associations", "strItemFiles_Associations"},
          {"Open Dialog", "strItemFiles_OpenDialog"},
          {"Save Dialog", "strItemFiles_SaveDialog"}}},
        {"Document Types", "strItemDocumentTypes", {}},
        {"Language Options",
         "strItemLanguageOptions",
         {{"HTML", "strItemLanguageOptions_HTML"},
          {"CSS", "strItemLanguageOptions_CSS"},
          {"PHP", "strItemLanguageOptions_PHP"}}},
        {"Preview",
         "strItemPreview",
         {{"General", "strItemPreview_General"},
          {"Browsers", "strItemPreview_Browsers"},
          {"Script Preview", "strItemPreview_ScriptPreview"},
          {"Mappings", "strItemPreview_Mappings"},
          {"CSS Preview", "strItemPreview_CSSPreview"}}},
        {"External Tools",
         "strItemTools",
         {{"External Programs", "strItemTools_Programs"},
          {"Integration", "strItemTools_Integration"}}},
        {"Search", "strItemSearch", {}},
        {"AI", "", {}},
        {"Spelling", "strItemSpelling", {}},
        {"PHP Settings", "strItemPHP", {}},
        {"Account", "strItemAccount", {}},
        {"Other", "strItemOther", {}},
    };
    return table;
}

// The message catalogue's current text of an entry; Fallback without one.
QString CatalogueText(const char* Key, const QString& Fallback) {
    // An empty key is answered before the search, so it is never compared with the catalogue.
    if (!*Key)
        return Fallback;
    for (const TMessageText& m : MessageCatalogue())
        if (qstrcmp(m.Key, Key) == 0)
            return *m.Text;
    return Fallback;
}

// Used both to join captions and to split them again, always at its first occurrence. A group
// caption that itself contained this text would be split in the wrong place.
const QString Separator = QStringLiteral(" - ");

// A node's caption: its text, or for a child its parent's text, " - " and its own.
QString NodeCaption(const QTreeWidgetItem* Item) {
    return Item->parent() ? Item->parent()->text(0) + Separator + Item->text(0) : Item->text(0);
}

} // namespace

// The click counts on release, and only with the left button and the pointer still inside.
// Pressing and then dragging off the label cancels it, as with a push button.
void TClickLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

// ---- Control makers ----------------------------------------------------------------------------

namespace prefs {

namespace {
// The label takes the control's parent, so Control must already have one. The row is returned so
// that the caller can add a unit, a button or a stretch after the control.
QHBoxLayout* LabelledRow(QBoxLayout* L, const QString& Caption, QWidget* Control) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Caption, Control->parentWidget());
    label->setBuddy(Control);
    row->addWidget(label);
    row->addWidget(Control);
    L->addLayout(row);
    return row;
}
} // namespace

// L must already belong to a widget, because the new control takes its parent from the layout. The
// same holds for the other makers that use L->parentWidget().
QCheckBox* AddCheck(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                    bool TAppSettings::*Member, const char* Name, bool Invert) {
    auto* box = new QCheckBox(Caption, L->parentWidget());
    box->setObjectName(QLatin1String(Name));
    L->addWidget(box);
    // The test against Invert works as an exclusive or in both directions. With Invert set, a
    // setting of true shows as true != true, an empty box; storing that box gives false != true,
    // so true again.
    D->Bind([box, Member, Invert] { box->setChecked(AppSettings.*Member != Invert); },
            [box, Member, Invert] { AppSettings.*Member = box->isChecked() != Invert; });
    return box;
}

QSpinBox* AddSpin(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                  int TAppSettings::*Member, int Min, int Max, const char* Name,
                  const QString& Unit) {
    auto* spin = new QSpinBox(L->parentWidget());
    spin->setObjectName(QLatin1String(Name));
    spin->setRange(Min, Max);
    QHBoxLayout* row = LabelledRow(L, Caption, spin);
    if (!Unit.isEmpty())
        row->addWidget(new QLabel(Unit, L->parentWidget()));
    row->addStretch();
    // QSpinBox clamps what it is given. With a range of 1 to 10, a setting of 50 shows as 10, and
    // the next Apply stores 10.
    D->Bind([spin, Member] { spin->setValue(AppSettings.*Member); },
            [spin, Member] { AppSettings.*Member = spin->value(); });
    return spin;
}

QComboBox* AddComboIndex(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                         const QStringList& Items, int TAppSettings::*Member, const char* Name) {
    auto* combo = new QComboBox(L->parentWidget());
    combo->setObjectName(QLatin1String(Name));
    combo->addItems(Items);
    LabelledRow(L, Caption, combo)->addStretch();
    D->Bind(
        [combo, Member] {
            // The setting is the position in Items, so reordering the items changes the meaning of
            // stored values. A value outside the list shows the first item, and that 0 is what
            // Apply then stores.
            const int i = AppSettings.*Member;
            combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : 0);
        },
        [combo, Member] { AppSettings.*Member = combo->currentIndex(); });
    return combo;
}

QLineEdit* AddEdit(TfmPreferences* D, QBoxLayout* L, const QString& Caption,
                   QString TAppSettings::*Member, const char* Name,
                   std::function<void(QLineEdit*)> Browse) {
    auto* edit = new QLineEdit(L->parentWidget());
    edit->setObjectName(QLatin1String(Name));
    QHBoxLayout* row = LabelledRow(L, Caption, edit);
    row->setStretchFactor(edit, 1);
    if (Browse) {
        auto* button = new QPushButton(QStringLiteral("Browse..."), L->parentWidget());
        button->setObjectName(QLatin1String(Name) + QStringLiteral("Browse"));
        // The edit is the connection's context object, so the handler is dropped with it. Browse
        // is copied into the handler and may outlive the caller's own object.
        QObject::connect(button, &QPushButton::clicked, edit, [edit, Browse] { Browse(edit); });
        row->addWidget(button);
    }
    D->Bind([edit, Member] { edit->setText(AppSettings.*Member); },
            [edit, Member] { AppSettings.*Member = edit->text(); });
    return edit;
}

// The setting is the position of the checked button in Buttons, which must not be empty. Qt makes
// radio buttons with the same parent exclude one another, so two independent sets need different
// parent widgets, for example two boxes from AddGroup.
QList<QRadioButton*> AddRadios(TfmPreferences* D, QBoxLayout* L,
                               const QList<QPair<QString, const char*>>& Buttons,
                               int TAppSettings::*Member) {
    QList<QRadioButton*> made;
    for (const auto& [caption, name] : Buttons) {
        auto* button = new QRadioButton(caption, L->parentWidget());
        button->setObjectName(QLatin1String(name));
        L->addWidget(button);
        made << button;
    }
    D->Bind(
        [made, Member] {
            const int i = AppSettings.*Member;
            // A stored value outside the list falls back to the first button. Checking one button
            // unchecks its siblings, so nothing else has to be cleared.
            made.value(i >= 0 && i < made.size() ? i : 0)->setChecked(true);
        },
        [made, Member] {
            // If no button is checked the setting keeps its old value.
            for (int i = 0; i < made.size(); ++i)
                if (made[i]->isChecked())
                    AppSettings.*Member = i;
        });
    return made;
}

TClickLabel* AddSwatch(TfmPreferences* D, QGridLayout* Grid, int Row, const QString& Caption,
                       int TGeneralColors::*Member, const char* Name, bool Reset) {
    QWidget* parent = Grid->parentWidget();
    auto* swatch = new TClickLabel(parent);
    // The swatch and its Default button are tied together by name only: a Name of X gives pnlX and
    // btnDefX. Both prefixes must stay in step with the code that looks them up.
    swatch->setObjectName(QStringLiteral("pnl") + QLatin1String(Name));
    swatch->setFrameShape(QFrame::Box);
    swatch->setFixedSize(90, 22);
    swatch->setCursor(Qt::PointingHandCursor);
    auto* label = new QLabel(Caption, parent);
    label->setBuddy(swatch);
    Grid->addWidget(label, Row, 0);
    Grid->addWidget(swatch, Row, 1);
    if (Reset) {
        // Shown only while the swatch has a colour (SetColorPanel finds it by its name).
        auto* button = new QPushButton(QStringLiteral("Default"), parent);
        button->setObjectName(QStringLiteral("btnDef") + QLatin1String(Name));
        QObject::connect(button, &QPushButton::clicked, swatch,
                         [swatch] { SetColorPanel(swatch, ColorNone); });
        Grid->addWidget(button, Row, 2, Qt::AlignLeft);
    }
    // The handler is looked up at the click, not here, because the constructor installs
    // OnPickPanelColor only after the pages are built. It can also be replaced later.
    QObject::connect(swatch, &TClickLabel::clicked, D, [D, swatch] {
        if (D->OnPickPanelColor)
            D->OnPickPanelColor(swatch);
    });
    // Showing reads the colours in use, while storing writes the set that belongs to the
    // interface's present mode and leaves the other set alone. ApplySettings calls
    // SetGeneralColorsDarkOrLight after the stores for this reason.
    D->Bind([swatch, Member] { SetColorPanel(swatch, GeneralColors.*Member); },
            [swatch, Member] {
                TGeneralColors& set =
                    DarkInterfaceActive ? AppSettings.ColorsDark : AppSettings.Colors;
                set.*Member = GetColorPanelColor(swatch);
            });
    return swatch;
}

// Returns the layout inside the box, so controls made with it become children of the group box and
// not of the page.
QBoxLayout* AddGroup(QBoxLayout* L, const QString& Caption, QWidget* Parent) {
    auto* group = new QGroupBox(Caption, Parent);
    auto* layout = new QVBoxLayout(group);
    L->addWidget(group);
    return layout;
}

QTreeWidget* MakeListView(QWidget* Parent, const QStringList& Columns, const char* Name) {
    auto* view = new QTreeWidget(Parent);
    view->setObjectName(QLatin1String(Name));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setColumnCount(int(Columns.size()));
    view->setHeaderLabels(Columns);
    view->header()->setStretchLastSection(true);
    return view;
}

QBoxLayout* ButtonColumn(const QList<QWidget*>& Buttons) {
    auto* column = new QVBoxLayout;
    for (QWidget* b : Buttons)
        column->addWidget(b);
    column->addStretch();
    return column;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const char* Name) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    return button;
}

} // namespace prefs

// ---- The frame ---------------------------------------------------------------------------------

TfmPreferences::TfmPreferences(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    // Registered at construction, before the dialog is visible, so that OpenPreferences already
    // finds it and does not build a second one.
    GInstance = this;
    // Held until FormShow has filled the controls from the settings.
    LockParser = true;
    // True means FormShow has to choose the page. SelectPage clears it once it has found the page
    // it was asked for.
    FlagSelectIndex = true;
    AlreadyUpdatedRemainingCredits = false;

    // One working highlighter per language of the program's language list.
    for (int i = 0; i < ParserDataTable.size(); ++i) {
        TParserEntry entry;
        entry.Parser = std::make_unique<TEasyEditorParser>();
        // The copy takes the name of the program's highlighter; a language without one gets its
        // name from ParserComponentName.
        entry.Parser->SetName(ParserDataTable[i].Parser ? ParserDataTable[i].Parser->Name()
                                                        : ParserComponentName(i));
        entry.Name = ParserDataTable[i].ParserName;
        // The way back to the language's row in ParserDataTable, which ApplySettings uses to find
        // the highlighter to update.
        entry.Index = i;
        ParserArray.push_back(std::move(entry));
    }

    tvNavigator = new QTreeWidget(this);
    tvNavigator->setObjectName(QStringLiteral("tvNavigator"));
    tvNavigator->setHeaderHidden(true);
    tvNavigator->setRootIsDecorated(false);
    tvNavigator->setIndentation(14);
    tvNavigator->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvNavigator->setFixedWidth(210);
    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setAutoFillBackground(true);
    lbCaption->setBackgroundRole(QPalette::Highlight);
    lbCaption->setForegroundRole(QPalette::HighlightedText);
    lbCaption->setContentsMargins(4, 4, 4, 4);
    QFont captionFont = lbCaption->font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.15);
    lbCaption->setFont(captionFont);
    // Must exist before the page builders run, as NewPage adds each page to it.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    // The order of these calls fixes the page numbers. FormShow opens page 0 together with the
    // first node, so the General page has to be built first. The navigator comes last because
    // translating it also renames the pages, which must be there by then.
    BuildGeneralPage();
    BuildEditorPages();
    BuildFilePages();
    BuildLanguagePages();
    BuildPreviewPages();
    BuildToolPages();
    BuildMiscPages();
    BuildNavigator();

    btnOK = prefs::MakeButton(this, QStringLiteral("OK"), "btnOK");
    btnCancel = prefs::MakeButton(this, QStringLiteral("Cancel"), "btnCancel");
    btnApply = prefs::MakeButton(this, QStringLiteral("&Apply"), "btnApply");
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { ApplySettings(true); });
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplySettings(false); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // finished is emitted for OK, Cancel and Escape alike, so this one connection covers every
    // ordinary way of closing.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    // Connected after BuildNavigator, so building the tree cannot switch pages.
    connect(tvNavigator, &QTreeWidget::currentItemChanged, this, [this] { NavigatorChange(); });

    auto* right = new QVBoxLayout;
    right->addWidget(lbCaption);
    right->addWidget(Pages, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(tvNavigator);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(900, 620);

    // What reaches the user, unless a test answers in its place.
    OnBeep = [] { QApplication::beep(); };
    OnPickPanelColor = [](QWidget* Panel) { PickColorForPanel(Panel); };
    // Returns false when the user cancels, and Color is then unchanged. An installed picker hook
    // takes precedence over Qt's dialog; it works on a local copy because its colour type differs
    // from int.
    OnPickColor = [this](int& Color) {
        if (ColorPickerHooks().PickColor) {
            TEasyColor color = Color;
            if (!ColorPickerHooks().PickColor(this, color))
                return false;
            Color = color;
            return true;
        }
        QColorDialog dialog(this);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // EasyNoColor stands for the absence of a colour, so the dialog then opens with its own
        // starting colour.
        if (Color != EasyNoColor)
            dialog.setCurrentColor(EasyToQColor(Color));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        Color = EasyFromQColor(dialog.selectedColor());
        return true;
    };
    OnChooseFont = [] {
        TDataMain* data = DataMain();
        return data && data->FontDialog()->exec() == QDialog::Accepted;
    };
    OnFileDialog = [this](const QString& Caption, const QString& Start, const QString& Filter,
                          bool Save) {
        return Save ? QFileDialog::getSaveFileName(this, Caption, Start, Filter)
                    : QFileDialog::getOpenFileName(this, Caption, Start, Filter);
    };
    OnBrowseFolder = [](QString& Folder, const QString& Prompt, bool NewFolder) {
        return BrowseForFolder(Folder, Prompt, NewFolder);
    };
    OnInputQuery2 = [this](const QString& Caption, const QString& Label1, QString& Value1,
                           const QString& Label2, QString& Value2) {
        return InputQuery2(this, Caption, Label1, Value1, Label2, Value2);
    };
    OnMessage = [this](const QString& Text) { QMessageBox::information(this, AppTitle, Text); };
    // No is the default button, so pressing Enter does not go on by accident.
    OnWarningGoOn = [this](const QString& Text) {
        return QMessageBox::warning(this, AppTitle, Text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    };
    OnOpenUrl = [this](const QString& Address) { OpenLinkAddress(Address, this); };
    OnCustomScripts = [this](QList<TCustomScriptLanguage>& Languages, int Selected) {
        TfmCustomScript dialog(Languages, Selected, this);
        dialog.exec();
    };
}

TfmPreferences::~TfmPreferences() {
    // Covers a dialog destroyed without having finished. The child widgets are still alive here,
    // since QObject deletes them only in its own destructor, so FormClose can still read the
    // navigator.
    if (!FClosed)
        FormClose();
}

TfmPreferences* TfmPreferences::Instance() {
    return GInstance.data();
}

// Show runs once, in FormShow; Store runs at each OK or Apply. Both run in the order of binding,
// so if two bindings store the same setting the later one wins.
void TfmPreferences::Bind(std::function<void()> Show, std::function<void()> Store) {
    FBindings.push_back({std::move(Show), std::move(Store)});
}

QVBoxLayout* TfmPreferences::NewPage(const QString& Caption, const QString& Note) {
    auto* page = new QWidget;
    // Spaces and hyphens are dropped: "Text Editor - Colors" gives PageTextEditorColors. The name
    // is made from the English caption and does not change with the language.
    page->setObjectName(QStringLiteral("Page") + QString(Caption).remove(u' ').remove(u'-'));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    if (!Note.isEmpty()) {
        auto* note = new QLabel(Note, page);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    // A page longer than the room scrolls instead of being squeezed.
    auto* scroll = new QScrollArea(Pages);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page and its caption are appended together, so a caption's position in FPageCaptions is
    // the page's index in Pages. PageIndex and PageCaption depend on this; adding a widget to
    // Pages elsewhere would break it.
    Pages->addWidget(scroll);
    FPageCaptions << Caption;
    return layout;
}

void TfmPreferences::BuildNavigator() {
    const QFont bold = [this] {
        QFont f = tvNavigator->font();
        f.setBold(true);
        return f;
    }();
    for (const TNavTop& top : NavigatorTable()) {
        auto* node = new QTreeWidgetItem(tvNavigator, {QLatin1String(top.Caption)});
        for (const TNavChild& child : top.Children)
            new QTreeWidgetItem(node, {QLatin1String(child.Caption)});
    }
    // The captions in the interface language, page captions before their group's.
    for (const TNavTop& top : NavigatorTable()) {
        const QString english = QLatin1String(top.Caption);
        // Children go first because GetItemByName finds a child by its parent's text plus its own.
        // Once "Text Editor" was translated, "Text Editor - Colors" would no longer be found.
        for (const TNavChild& child : top.Children) {
            const QString full = english + Separator + QLatin1String(child.Caption);
            TranslateItemAndPage(CatalogueText(child.Key, full), full);
        }
        // The file type groups become children of this node, under their own names and without
        // pages of their own. This must happen while the node still has its English text, or the
        // lookup would return null.
        if (english == QLatin1String("Document Types")) {
            QTreeWidgetItem* types = GetItemByName(english);
            for (const TSupportedFileType& group : std::as_const(FileTypeGroups))
                new QTreeWidgetItem(types, {group.Name});
        }
        TranslateItemAndPage(CatalogueText(top.Key, english), english);
    }
    // Done after the file type groups were added, so that Document Types counts as a group too
    // when it has any.
    for (int i = 0; i < tvNavigator->topLevelItemCount(); ++i)
        if (tvNavigator->topLevelItem(i)->childCount() > 0)
            tvNavigator->topLevelItem(i)->setFont(0, bold);
    tvNavigator->expandAll();
    tvNavigator->setItemsExpandable(false);
}

// Takes the full caption, such as "Files - Backups" for a child, and compares it with the texts
// the nodes have now. Returns null if none matches.
QTreeWidgetItem* TfmPreferences::GetItemByName(const QString& Caption) const {
    for (int i = 0; i < tvNavigator->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tvNavigator->topLevelItem(i);
        if (top->text(0) == Caption)
            return top;
        for (int c = 0; c < top->childCount(); ++c)
            if (NodeCaption(top->child(c)) == Caption)
                return top->child(c);
    }
    return nullptr;
}

void TfmPreferences::TranslateItemAndPage(const QString& Translated, const QString& English) {
    if (Translated == English)
        return;
    QTreeWidgetItem* node = GetItemByName(English);
    if (!node)
        return;
    // Looked up before the caption is overwritten, as the English text is the only link between
    // node and page.
    const int page = PageIndex(English);
    if (page >= 0) {
        FPageCaptions[page] = Translated;
        // The page keeps the full translated caption while a child node shows only the part after
        // the separator: "A - B" leaves "B" in the tree. NavigatorChange later rebuilds the full
        // caption from the two node texts, so the part before the separator must equal the group's
        // own translation, or the page will not be found.
        const qsizetype cut = Translated.indexOf(Separator);
        node->setText(0, node->parent() && cut >= 0 ? Translated.mid(cut + Separator.size())
                                                    : Translated);
    } else {
        node->setText(0, Translated);
    }
}

// An exact match against the captions as they stand, so after BuildNavigator it needs the
// translated text. Returns -1 if there is no such page.
int TfmPreferences::PageIndex(const QString& Caption) const {
    return int(FPageCaptions.indexOf(Caption));
}

QString TfmPreferences::PageCaption(int Page) const {
    // An index out of range gives an empty string.
    return FPageCaptions.value(Page);
}

int TfmPreferences::CurrentPage() const {
    return Pages->currentIndex();
}

// Counts the nodes from top to bottom, each parent before its children: General is 0, Text Editor
// is 1, its seven children are 2 to 8 and Files is 9. A null or unknown item gives -1.
int TfmPreferences::AbsoluteIndex(const QTreeWidgetItem* Item) const {
    int index = 0;
    for (int i = 0; i < tvNavigator->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tvNavigator->topLevelItem(i);
        if (top == Item)
            return index;
        ++index;
        for (int c = 0; c < top->childCount(); ++c, ++index)
            if (top->child(c) == Item)
                return index;
    }
    return -1;
}

// The inverse of AbsoluteIndex, and it must walk the tree in the same order. A negative index or
// one past the last node gives null, which can happen with a remembered index after file type
// groups were removed.
QTreeWidgetItem* TfmPreferences::ItemAtAbsoluteIndex(int Index) const {
    int index = 0;
    for (int i = 0; i < tvNavigator->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tvNavigator->topLevelItem(i);
        if (index++ == Index)
            return top;
        for (int c = 0; c < top->childCount(); ++c)
            if (index++ == Index)
                return top->child(c);
    }
    return nullptr;
}

// Compares with the texts the nodes show now. If nothing matches, FlagSelectIndex stays set and
// FormShow chooses the page instead.
void TfmPreferences::SelectPage(const QString& Caption) {
    const qsizetype cut = Caption.indexOf(Separator);
    const QString group = cut < 0 ? Caption : Caption.left(cut);
    const QString page = cut < 0 ? QString() : Caption.mid(cut + Separator.size());
    for (int i = 0; i < tvNavigator->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tvNavigator->topLevelItem(i);
        if (top->text(0) == group && page.isEmpty()) {
            // Making the node current triggers NavigatorChange, which shows the page. For a group
            // with children that is the page of its first child.
            tvNavigator->setCurrentItem(top);
            FlagSelectIndex = false;
            return;
        }
        for (int c = 0; c < top->childCount(); ++c)
            if (top->text(0) == group && top->child(c)->text(0) == page) {
                tvNavigator->setCurrentItem(top->child(c));
                FlagSelectIndex = false;
                return;
            }
    }
}

void TfmPreferences::NavigatorChange() {
    const QTreeWidgetItem* node = tvNavigator->currentItem();
    if (!node)
        return;
    QString name = NodeCaption(node);
    // A group node stands for its first child, so choosing "Text Editor" looks for the page "Text
    // Editor - General".
    if (!node->parent() && node->childCount() > 0)
        name += Separator + node->child(0)->text(0);
    if (const int page = PageIndex(name); page >= 0) {
        ShowPage(page, QString());
        return;
    }
    // No page has the full caption, as for a file type group under Document Types. The part before
    // the separator then names the page and the rest names the group to show on it. Cutting at the
    // first separator keeps a group name whole even if it contains " - " itself.
    const qsizetype cut = name.indexOf(Separator);
    if (cut < 0)
        return;
    if (const int page = PageIndex(name.left(cut)); page >= 0)
        ShowPage(page, name.mid(cut + Separator.size()));
}

void TfmPreferences::ShowPage(int Page, const QString& Group) {
    if (Page < 0 || Page >= Pages->count())
        return;
    // -1 means no file type group is shown. Resetting it first keeps a group from an earlier visit
    // from carrying over to another page.
    ShownGroupIndex = -1;
    if (!Group.isEmpty())
        for (int i = 0; i < FileTypeGroups.size(); ++i)
            if (FileTypeGroups[i].Name == Group)
                ShownGroupIndex = i;
    QWidget* page = Pages->widget(Page);
    // The colour page is filled on the first visit only, with an empty language list as the sign
    // that this has not happened yet. Opening the dialog is thus spared the work.
    if (page == FColorsPage && cbLanguage->count() == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        LoadColorPage();
        QApplication::restoreOverrideCursor();
    }
    Pages->setCurrentIndex(Page);
    // "Text Editor - Colors" becomes " Text Editor » Colors" in the title bar; a chosen file type
    // group is added as a further step.
    QString caption = u' ' + QString(PageCaption(Page)).replace(Separator, QStringLiteral(" » "));
    if (ShownGroupIndex >= 0 && page == FDocTypesPage) {
        caption += QStringLiteral(" » ") + FileTypeGroups[ShownGroupIndex].Name;
        ShowDocumentTypeList();
    }
    lbCaption->setText(caption);
    // An engine served by an endpoint of its own has no credits to ask for.
    if (page == FAIPage && !AlreadyUpdatedRemainingCredits && !AIEndpointChosen()) {
        // Without an account token there is nobody to ask for, so zero is shown and no request is
        // made. The flag stays clear, so a later visit checks again.
        if (AppSettings.AccountToken.isEmpty()) {
            FCreditsText = QStringLiteral("0");
            ShowCreditsText();
        } else if (PreferencesServices().OnRequestRemainingCredits) {
            // Set before the request goes out, so returning to the page while the answer is
            // pending does not send another. It is not cleared on failure, so each dialog asks at
            // most once.
            AlreadyUpdatedRemainingCredits = true;
            // The answer may come after the dialog was closed and deleted. The guarded pointer
            // then reads null and the answer is dropped.
            QPointer<TfmPreferences> self(this);
            PreferencesServices().OnRequestRemainingCredits([self](int Status,
                                                                   const QByteArray& Body) {
                if (!self || !self->isVisible() || Status != 200)
                    return;
                const QJsonDocument reply = QJsonDocument::fromJson(Body);
                if (reply.isObject() &&
                    reply.object().value(QLatin1String("remaining")).isDouble()) {
                    self->FCreditsText =
                        QString::number(reply.object().value(QLatin1String("remaining")).toInt());
                    self->ShowCreditsText();
                }
            });
        }
    }
}

void TfmPreferences::showEvent(QShowEvent* Event) {
    // Show events also arrive later, for instance when a window is restored. Running FormShow
    // again would overwrite the user's unsaved edits with the stored settings.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(Event);
}

void TfmPreferences::FormShow() {
    for (const TBinding& b : FBindings)
        b.Show();
    // One "Name=Extensions" line per group, in the order of FileTypeGroups, so both lists can be
    // addressed by the same index.
    TempFileExts.clear();
    for (const TSupportedFileType& group : std::as_const(FileTypeGroups))
        TempFileExts << group.Name + u'=' + group.Extensions;
    // Kept so that ApplySettings can tell whether the setting has changed.
    FShowTabClose = AppSettings.ShowTabClose;
    if (!ParserArray.empty())
        CurHighlighter = ParserArray.front().Parser.get();
    LockParser = false;
    // Cleared after the controls are filled. ApplySettings touches the file associations only if
    // this has been set since then.
    FlagNeedAssoc = false;
    if (FlagSelectIndex) {
        // Page 0 is the first node's: the node shows which page this is.
        tvNavigator->setCurrentItem(tvNavigator->topLevelItem(0));
        ShowPage(0, QString());
        // Index 0 is the page already shown. A remembered node that no longer exists leaves the
        // dialog on that first page.
        if (TDataMain* data = DataMain(); data && data->MemLastPrefPage > 0)
            if (QTreeWidgetItem* node = ItemAtAbsoluteIndex(data->MemLastPrefPage))
                tvNavigator->setCurrentItem(node);
    }
    AccountToControls();
    // Comes after the page choice, because the control has to be on the visible page to receive
    // the focus. Used once, then cleared.
    if (InitialFocusControl) {
        InitialFocusControl->setFocus();
        InitialFocusControl = nullptr;
    }
}

void TfmPreferences::ApplySettings(bool Close) {
    // Checked before anything is stored, so a refusal leaves the settings as they were and the
    // dialog open, even after OK.
    if (!AIEndpointsAcceptable())
        return;
    // The controls are read first because the steps below work from the settings, not from the
    // controls.
    for (const TBinding& b : FBindings)
        b.Store();
    // Must precede the steps below, which read the edited lists.
    StoreLists();
    // The lists reach the program: the tools menu, the browsers, the file dialogs' types.
    if (TDataActions* actions = DataActions())
        actions->LoadToolsMenu(Environment().ExternalTools);
    if (PreferencesServices().OnBrowsersChanged)
        PreferencesServices().OnBrowsersChanged();
    // The commands that wait for a setting made here (the file comparison tool) follow it.
    NoteServicesChanged();
    // The filter strings are built from the type lists just stored, then split into the entries
    // the two file dialogs take.
    OpenDialogFilter = BuildDialogFilter(OpenDialogTypes);
    SaveDialogFilter = BuildDialogFilter(SaveDialogTypes);
    if (TDataMain* data = DataMain()) {
        QStringList open, save;
        FillFileTypeItems(open, OpenDialogFilter);
        FillFileTypeItems(save, SaveDialogFilter);
        data->OpenDialog()->setNameFilters(open);
        data->SaveDialog()->setNameFilters(save);
    }
    SetGeneralColorsDarkOrLight();
    // The code index reads the file types of the groups as they now stand.
    RefreshCodeIndexSettings();
    // Tab buttons are redone only on a real change. The new value becomes the one to compare with,
    // since after Apply the dialog stays open and may be applied again.
    if (AppSettings.ShowTabClose != FShowTabClose) {
        FShowTabClose = AppSettings.ShowTabClose;
        ApplyTabCloseButtonsEverywhere();
    }
    // The colour page's styles reach the program's highlighters (only when it was shown).
    if (ColorPageLoaded())
        for (const TParserEntry& entry : ParserArray)
            if (TEasyEditorParser* program = ParserDataTable.value(entry.Index).Parser)
                CopyHighlighterStyles(*entry.Parser, *program);

    RefreshAllEditors();
    // Associations are applied only when marked as changed, each with its check state. Clearing
    // the mark keeps a second Apply from repeating the work.
    if (FlagNeedAssoc) {
        QList<TAssociationItem> items;
        for (int i = 0; i < lvAssoc->topLevelItemCount(); ++i)
            items.append({lvAssoc->topLevelItem(i)->text(0),
                          lvAssoc->topLevelItem(i)->checkState(0) == Qt::Checked});
        ApplyFileAssociations(items);
        FlagNeedAssoc = false;
    }
    if (TLarkwell* window = TLarkwell::MainForm()) {
        // Only panels that are open are refreshed.
        TToolPanels* panels = window->ToolPanels();
        if (panels && panels->IsPanelOpen(QStringLiteral("dockPanelLanguageBrowser")) &&
            PreferencesServices().OnLanguageBrowserReload)
            PreferencesServices().OnLanguageBrowserReload();
        if (panels && panels->IsPanelOpen(QStringLiteral("dockPanelInspector")) &&
            window->OnClearInspector)
            window->OnClearInspector();
    }
    if (TDataActions* actions = DataActions()) {
        // Brings the menu command's check mark in line with the setting just stored.
        if (QAction* spell = actions->Action(QStringLiteral("ActAutoSpellCheck")))
            spell->setChecked(AppSettings.SpellAutoCheck);
        actions->InvokeCodeFeatures(CodeFeatureSets::Preferences);
    }
    if (TLarkwell* window = TLarkwell::MainForm())
        window->RefreshParser();
    if (TDataMain* data = DataMain())
        data->SetInterfaceLanguage(cbxInterfaceLanguage->currentText());
    // Read back from the data module, so the setting holds the language actually in use rather
    // than the one asked for. Without a data module the chosen text is kept.
    AppSettings.InterfaceLanguage =
        DataMain() ? DataMain()->InterfaceLanguage() : cbxInterfaceLanguage->currentText();
    // The lists the user edited here are written with the settings.
    SaveEnvironment();
    // accept emits finished, which runs FormClose. Apply skips this and leaves the dialog open.
    if (Close)
        accept();
}

void TfmPreferences::FormClose() {
    // Reached through finished and possibly again from the destructor; the second call does
    // nothing.
    if (FClosed)
        return;
    FClosed = true;
    if (TDataMain* data = DataMain()) {
        const int index = AbsoluteIndex(tvNavigator->currentItem());
        // Both -1, for no current node, and 0 are remembered as the first page.
        data->MemLastPrefPage = index > 0 ? index : 0;
    }
    // Clears the registration only if it is still this dialog's.
    if (GInstance == this)
        GInstance = nullptr;
}

// ---- Opening -----------------------------------------------------------------------------------

namespace {
void OpenPreferences(QWidget* Owner, const QString& Page,
                     const std::function<void(TfmPreferences&)>& Prepare) {
    // Only one dialog can be open. A further request is ignored, including the page it asks for.
    if (TfmPreferences::Instance())
        return;
    auto* dialog = new TfmPreferences(Owner);
    // The dialog deletes itself after closing, so the pointer must not be used once exec has
    // returned.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!Page.isEmpty()) {
        // If the requested page is not found, this makes FormShow open the first page and not the
        // one used last time.
        if (TDataMain* data = DataMain())
            data->MemLastPrefPage = 0;
        dialog->SelectPage(Page);
    }
    // Runs when the controls exist but before the dialog is shown, so FormShow already sees what
    // was set here, such as InitialFocusControl.
    if (Prepare)
        Prepare(*dialog);
    dialog->exec();
}
} // namespace

void ShowPreferences(QWidget* Owner, const QString& Page, bool FocusEmail) {
    // The focus request is only recorded here; FormShow carries it out once the page is visible.
    OpenPreferences(Owner, Page, [FocusEmail](TfmPreferences& Dialog) {
        if (FocusEmail)
            Dialog.InitialFocusControl = Dialog.edAccountEmail;
    });
}

void ShowAccountPreferences(QWidget* Owner) {
    ShowPreferences(Owner, strItemAccount, true);
}

void ShowDiffToolPreferences(QWidget* Owner) {
    OpenPreferences(Owner, QStringLiteral("External Tools - Integration"),
                    [](TfmPreferences& Dialog) { Dialog.OfferDiffTool = true; });
}
