/*
 * Shows the structure of the active document as a tree, and moves the caret when an entry is
 * clicked. ExecuteExplorer is the centre: it settles the language, clears or keeps the tree, and
 * hands the text to one loader, which parses it into Items and builds nodes whose CustomData is an
 * index into those records. Branch states, scroll positions and the filter are put back
 * afterwards. Long texts are put off while typing, and LateLoad catches up when the pointer moves
 * over the tree. FlagDoNow, FlagMustReload, LockMain and FQuietExpand carry the state between
 * these steps.
 */
#include "navigation/codeexplorer.h"

#include "commands/authoring.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "navigation/navigationimages.h"
#include "platform/desktopprocs.h"
#include "platform/qmdpiimagelist.h"
#include "platform/userinterface.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The panel made last is the one Instance() returns. The destructor clears the pointer only when
// it still names the panel being destroyed, so an older panel cannot take away a newer one.
QPointer<TpnExplorer> GExplorer;

// The languages in the order the rebuild tries them, with the document types that hold them.
struct TLangOffer {
    int Lang;
    std::initializer_list<int> DocTypes;
};
// The order decides the language when none is chosen: the first row holding the document type
// wins. Type 9 starts as PHP, types 1 and 10 as HTML, type 19 as CSS and type 4 as JavaScript.
// Ruby has no row, so it is neither loaded nor offered.
const TLangOffer LoadOrder[] = {
    {elPHP, {9}},
    {elHTML, {1, 9, 10, 21, 22}},
    {elCSS, {1, 3, 9, 10, 19, 20, 21, 22}},
    {elJavaScript, {1, 4, 9, 10, 21, 22}},
    {elMarkdown, {23}},
};

bool Holds(std::initializer_list<int> List, int Value) {
    return std::find(List.begin(), List.end(), Value) != List.end();
}

// Whether the language stays with "Auto Switch Language" off in a document of that type.
bool DocTypeKeeps(int DocType, int Lang) {
    switch (Lang) {
    case elHTML:
        return Holds({1, 9, 10, 22}, DocType);
    case elCSS:
        return Holds({1, 3, 9, 10, 19, 20, 22}, DocType);
    case elJavaScript:
        return Holds({1, 4, 9, 10, 22}, DocType);
    case elPHP:
        return DocType == 9;
    case elRuby:
        return DocType == 12;
    default:
        return false;
    }
}

// ExecuteExplorer turns any other value into elNone, which then makes it choose a language from
// LoadOrder.
bool IsKnownLang(int Lang) {
    return Lang == elHTML || Lang == elCSS || Lang == elJavaScript || Lang == elPHP ||
           Lang == elRuby || Lang == elMarkdown;
}

// Rows at least 20 pixels high, scaled with the screen.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        s.setHeight(std::max(s.height(), ScaleToDpi(20)));
        return s;
    }
};

} // namespace

TpnExplorer* TpnExplorer::Instance() {
    return GExplorer.data();
}

// The commands come before the layout, which puts them into the bars and menus, and ResetExplorer
// comes last because it needs both the tree and the commands.
TpnExplorer::TpnExplorer(QWidget* AParent)
    : QWidget(AParent), FModel(new TMirrorTreeModel(this)), FBuilder(*FModel) {
    setObjectName(QStringLiteral("pnExplorer"));
    GExplorer = this;
    FImages.insert(elCSS, MakeNavigationImages(niExplorerCSS, this));
    FImages.insert(elPHP, MakeNavigationImages(niExplorerPHP, this));
    FImages.insert(elJavaScript, MakeNavigationImages(niExplorerJS, this));
    FImages.insert(elHTML, MakeNavigationImages(niExplorerHTML, this));
    MakeCommands();
    MakeLayout();
    // Painting stops at the first real change, not at the start of a build, so a rebuild that
    // changes nothing never touches the view. EndBuild turns painting on again when
    // TreeUpdateStarted says it was stopped.
    FBuilder.OnFirstChange = [this] {
        TreeUpdateStarted = true;
        FTree->setUpdatesEnabled(false);
    };
    FBuilder.OnBeforeDelete = [this] {
        // The script tree drops the focused entry; the others their selection.
        if (FJsLoad)
            FTree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        else
            FTree->clearSelection();
    };
    OnFocusEditor = [] {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
    };
    OnOpenDocument = [](const QString& FileName) { return OpenFile(FileName, false); };
    OnOpenDesktop = [](const QUrl& Url) { return OpenDesktopUrl(Url); };
    // The default button is No, so pressing Enter without reading does not open the address.
    OnAskOpen = [this](const QString& Address) {
        return QMessageBox::question(
                   this, QStringLiteral("Open"),
                   QStringLiteral("This is not a web or mail address, nor a picture:\n\n%1\n\n"
                                  "Open it with the program the desktop chooses?")
                       .arg(Address),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    OnMessage = [this](const QString& Message) {
        QMessageBox::information(this, QApplication::applicationName(), Message);
    };
    ResetExplorer();
}

TpnExplorer::~TpnExplorer() {
    BeforeClosing();
    if (GExplorer == this)
        GExplorer = nullptr;
}

TChildForm* TpnExplorer::ActiveForm() const {
    return ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
}

// ---- making the panel ---------------------------------------------------------------------------

void TpnExplorer::MakeCommands() {
    const auto make = [this](const QString& Name, const QString& Caption) {
        auto* a = new QAction(Caption, this);
        a->setObjectName(Name);
        return a;
    };
    FCmdRefresh = make(QStringLiteral("CmdRefresh"), QStringLiteral("&Refresh"));
    FCmdRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    connect(FCmdRefresh, &QAction::triggered, this, &TpnExplorer::RefreshCommand);
    FCmdSort = make(QStringLiteral("CmdSort"), QStringLiteral("S&ort"));
    FCmdSort->setIcon(QIcon::fromTheme(QStringLiteral("view-sort-ascending")));
    FCmdSort->setCheckable(true);
    FCmdSort->setChecked(AppSettings.ExplorerSort);
    // The handlers hang on triggered, which setChecked does not emit. The check mark can therefore
    // be set from the setting without running the command again.
    connect(FCmdSort, &QAction::triggered, this, [this] {
        AppSettings.ExplorerSort = !AppSettings.ExplorerSort;
        FCmdSort->setChecked(AppSettings.ExplorerSort);
        RefreshCommand();
    });
    FCmdAutoSwitch = make(QStringLiteral("CmdAutoSwitch"), QStringLiteral("&Auto Switch Language"));
    FCmdAutoSwitch->setCheckable(true);
    FCmdAutoSwitch->setChecked(AppSettings.ExplorerSwitch);
    // Takes effect the next time SetCurrentLang is asked; the tree shown now stays as it is.
    connect(FCmdAutoSwitch, &QAction::triggered, this, [this] {
        AppSettings.ExplorerSwitch = !AppSettings.ExplorerSwitch;
        FCmdAutoSwitch->setChecked(AppSettings.ExplorerSwitch);
    });
    struct TOption {
        const char* Name;
        const char* Caption;
        const char* Setting;
        bool TAppSettings::*Field;
    };
    const TOption options[] = {
        {"CmdCSSSeparate", "&Separate Grouped Selectors", "CSSSelSeparate",
         &TAppSettings::CSSSelSeparate},
        {"CmdCSSCategorize", "&Categorize by Type", "CSSSelCategorize",
         &TAppSettings::CSSSelCategorize},
        {"CmdCSSListVarReferences", "&List Variable References", "CSSExGetVarReferences",
         &TAppSettings::CSSExGetVarReferences},
        {"CmdPHPListVars", "&List Variables", "PHPExGetVars", &TAppSettings::PHPExGetVars},
        {"CmdPHPGroupVars", "&Group Listed Variables", "PHPExGroupVars",
         &TAppSettings::PHPExGroupVars},
        {"CmdJSListVars", "&List Local Variables", "JSExGetVars", &TAppSettings::JSExGetVars},
        {"CmdJSCategorize", "&Categorize by Type", "JSExCategorize", &TAppSettings::JSExCategorize},
    };
    for (const TOption& o : options) {
        QAction* a = make(QString::fromLatin1(o.Name), QString::fromLatin1(o.Caption));
        a->setCheckable(true);
        a->setChecked(AppSettings.*(o.Field));
        // Copied because the table is local to this function: the handler runs long after it is
        // gone, so it may hold the member pointer but no reference to the row. The settings object
        // itself is looked up again on each use.
        const auto field = o.Field;
        connect(a, &QAction::triggered, this, [this, a, field] {
            AppSettings.*field = a->isChecked();
            RefreshCommand();
        });
        FOptions.insert(QString::fromLatin1(o.Setting), a);
    }
    FCmdOpenItem = make(QStringLiteral("CmdOpenItem"), QStringLiteral("&Open"));
    connect(FCmdOpenItem, &QAction::triggered, this, &TpnExplorer::OpenItem);
    FCmdCSSCreate = make(QStringLiteral("CmdCSSCreate"), QStringLiteral("Create &Selector..."));
    FCmdCSSDuplicate =
        make(QStringLiteral("CmdCSSDuplicate"), QStringLiteral("Duplicat&e Selector"));
    FCmdCSSDelete = make(QStringLiteral("CmdCSSDelete"), QStringLiteral("&Delete Selector"));
    connect(FCmdCSSCreate, &QAction::triggered, this, [] { MarkupAuthoring().CreateCssRule(); });
    connect(FCmdCSSDuplicate, &QAction::triggered, this,
            [] { MarkupAuthoring().DuplicateCssRule(); });
    connect(FCmdCSSDelete, &QAction::triggered, this, [] { MarkupAuthoring().DeleteCssRule(); });
}

void TpnExplorer::MakeLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FFilter = MakeTreeFilterEdit(this);
    connect(FFilter, &QLineEdit::textChanged, this, &TpnExplorer::ApplyFilter);
    layout->addWidget(FFilter);

    FTopBar = new QToolBar(this);
    FTopBar->setObjectName(QStringLiteral("tbTop"));
    FTopBar->setIconSize(QSize(16, 16));
    FTopBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FTopBar->addAction(FCmdRefresh);
    FOptionsMenu = new QMenu(QStringLiteral("Options"), this);
    FOptionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    FOptionsMenu->addAction(FCmdAutoSwitch);
    FOptionsMenu->addSeparator();
    for (const char* name : {"CSSSelSeparate", "CSSSelCategorize", "CSSExGetVarReferences",
                             "PHPExGetVars", "PHPExGroupVars", "JSExGetVars", "JSExCategorize"})
        FOptionsMenu->addAction(FOptions.value(QString::fromLatin1(name)));
    QAction* options = FOptionsMenu->menuAction();
    options->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));
    FTopBar->addAction(options);
    // The tool button exists only once the action is in the bar. InstantPopup makes a click open
    // the menu, since the action has nothing of its own to do.
    if (auto* b = qobject_cast<QToolButton*>(FTopBar->widgetForAction(options)))
        b->setPopupMode(QToolButton::InstantPopup);
    FTopBar->addAction(FCmdSort);
    layout->addWidget(FTopBar);

    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("vstTree"));
    FTree->setModel(FModel);
    FTree->setHeaderHidden(true);
    // Lets the view measure one row and use that height for all, which keeps a tree of thousands
    // of entries quick. It holds only as long as the delegate gives every row the same height.
    FTree->setUniformRowHeights(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setRootIsDecorated(true);
    FTree->setAllColumnsShowFocus(true);
    FTree->setItemDelegate(new TRowHeightDelegate(FTree));
    // The tree, not the filter box above it, is what the panel's command and the keyboard's walk
    // through the panels reach.
    setFocusProxy(FTree);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // With tracking on, moves arrive without a button held down, and the event filter needs those
    // to start a load that was put off. The filter sits on the viewport because that is the widget
    // a scroll area receives mouse events on.
    FTree->setMouseTracking(true);
    FTree->viewport()->installEventFilter(this);
    FTree->header()->setStretchLastSection(true);
    connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex& Index) {
        if (Index.isValid())
            ClickTree();
    });
    connect(FTree, &QTreeView::expanded, this,
            [this](const QModelIndex& I) { RecordBranch(I, false); });
    connect(FTree, &QTreeView::collapsed, this,
            [this](const QModelIndex& I) { RecordBranch(I, true); });
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // A right click focuses the entry under it first, because PreparePopup and the commands
        // work on the focused entry. Over empty space the earlier focus stays.
        const QModelIndex at = FTree->indexAt(Pos);
        if (at.isValid())
            FTree->setCurrentIndex(at);
        PreparePopup();
        FPopup->popup(FTree->viewport()->mapToGlobal(Pos));
    });
    layout->addWidget(FTree, 1);

    FBottomBar = new QToolBar(this);
    FBottomBar->setObjectName(QStringLiteral("tbLanguages"));
    FBottomBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct {
        int Lang;
        const char* Name;
        const char* Caption;
    } buttons[] = {{elHTML, "cmdHTML", "HTML"},
                   {elCSS, "cmdCSS", "CSS"},
                   {elJavaScript, "cmdJavaScript", "JavaScript"},
                   {elPHP, "cmdPHP", "PHP"},
                   {elRuby, "cmdRuby", "Ruby"},
                   {elMarkdown, "cmdMarkdown", "Markdown"}};
    // All buttons start hidden; ExecuteExplorer shows those whose language the document type can
    // hold.
    for (const auto& b : buttons) {
        auto* a = new QAction(QString::fromLatin1(b.Caption), this);
        a->setObjectName(QString::fromLatin1(b.Name));
        a->setCheckable(true);
        FBottomBar->addAction(a);
        a->setVisible(false);
        FLanguageActions.insert(b.Lang, a);
        FLanguageButtons.insert(b.Lang, qobject_cast<QToolButton*>(FBottomBar->widgetForAction(a)));
        const int lang = b.Lang;
        connect(a, &QAction::triggered, this, [this, lang] { ChooseLanguage(lang); });
    }
    layout->addWidget(FBottomBar);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("pmExplorer"));
    FPopup->addAction(FCmdOpenItem);
    FPopup->addSeparator();
    FPopup->addAction(FCmdCSSCreate);
    FPopup->addAction(FCmdCSSDuplicate);
    FPopup->addAction(FCmdCSSDelete);
    if (TDataActions* actions = TDataActions::Instance())
        if (QAction* refresh = actions->Action(QStringLiteral("ActRefreshPreview"))) {
            FPopup->addSeparator();
            FPopup->addAction(refresh);
        }
}

QToolButton* TpnExplorer::LanguageButton(int Lang) const {
    return FLanguageButtons.value(Lang);
}

QAction* TpnExplorer::OptionCommand(const QString& Setting) const {
    return FOptions.value(Setting);
}

// The timer of zero lets the event finish first. ExecuteExplorer lowers FRebuildAfterShow once it
// really starts, so a rebuild that came in between is not repeated. A panel hidden again by then
// is left empty until it is next shown.
void TpnExplorer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Hidden, the panel was not kept up to date: it starts again from an empty tree, rebuilt
    // once the event is done unless the feature refresh rebuilds it first.
    FModel->Clear();
    FRebuildAfterShow = true;
    QTimer::singleShot(0, this, [this] {
        if (FRebuildAfterShow && isVisible())
            ExecuteExplorer(true);
    });
}

// ---- the commands
// --------------------------------------------------------------------------------

void TpnExplorer::RefreshCommand() {
    FlagDoNow = true;
    ExecuteExplorer(true);
}

// Changes CurrentLang but not PreviousLang, which is how ExecuteExplorer notices the switch and
// starts from an empty tree.
void TpnExplorer::ChooseLanguage(int Lang) {
    if (Lang == elRuby) {
        // Ruby has no tree: its button does nothing.
        if (QAction* a = FLanguageActions.value(elRuby))
            a->setChecked(CurrentLang == elRuby);
        return;
    }
    CurrentLang = Lang;
    if (Lang == elPHP)
        FlagDoNow = true;
    ExecuteExplorer(true);
}

// Languages without options, such as HTML and Markdown, change nothing here. For CSS the three
// selector commands of the popup menu go along with the options.
void TpnExplorer::ShowOptionCommands(int Lang, bool Visible) {
    QStringList names;
    if (Lang == elCSS) {
        names = {QStringLiteral("CSSSelSeparate"), QStringLiteral("CSSSelCategorize"),
                 QStringLiteral("CSSExGetVarReferences")};
        FCmdCSSCreate->setVisible(Visible);
        FCmdCSSDuplicate->setVisible(Visible);
        FCmdCSSDelete->setVisible(Visible);
    } else if (Lang == elPHP) {
        names = {QStringLiteral("PHPExGetVars"), QStringLiteral("PHPExGroupVars")};
    } else if (Lang == elJavaScript) {
        names = {QStringLiteral("JSExGetVars"), QStringLiteral("JSExCategorize")};
    }
    for (const QString& n : std::as_const(names))
        if (QAction* a = FOptions.value(n))
            a->setVisible(Visible);
}

// With automatic switching the requested type wins, except that HTML asked for in a document of
// type 4 becomes JavaScript. Without it the present language stays as long as DocTypeKeeps allows:
// CSS stays in a type 1 document but gives way in type 4. Returns whether the language changed;
// the rebuild is left to the caller.
bool TpnExplorer::SetCurrentLang(int AType) {
    const int before = CurrentLang;
    const TChildForm* form = ActiveForm();
    const int docType = form ? form->DocType : 0;
    if (AppSettings.ExplorerSwitch) {
        CurrentLang = AType;
        if (AType == elHTML && docType == 4)
            CurrentLang = elJavaScript;
    } else if (!DocTypeKeeps(docType, CurrentLang)) {
        CurrentLang = AType;
    }
    return CurrentLang != before;
}

// Empties the tree and hides the option commands of all languages. ExecuteExplorer then shows
// those of each language the document can hold, so a type 9 document gets the CSS, PHP and
// JavaScript options together.
void TpnExplorer::ResetExplorer() {
    // Holds whether painting was on before, so that a call made while the tree is frozen leaves it
    // frozen.
    const bool locked = FTree->updatesEnabled();
    FTree->setUpdatesEnabled(false);
    FModel->Clear();
    FTree->setUpdatesEnabled(locked);
    for (int lang : {elCSS, elPHP, elJavaScript})
        ShowOptionCommands(lang, false);
    FCmdRefresh->setEnabled(false);
}

// The script records are held by pointer in two lists, and each list is disposed of separately.
void TpnExplorer::BeforeClosing() {
    DisposeJsItems(Items.JSItems);
    DisposeJsItems(Items.JSTreeItems);
}

// ---- the rebuild -----------------------------------------------------------------------------

void TpnExplorer::ExecuteExplorer(bool ClearCache) {
    TChildForm* form = ActiveForm();
    if (!form || !form->Editor() || LockMain)
        return;
    FRebuildAfterShow = false;
    // Saved under PreviousLang because CurrentLang may already name the language just chosen.
    // Going from HTML to CSS, the bar still shows the HTML position. This has to happen before the
    // tree is cleared, which would lose the value.
    ScrollPoses.insert(ExplorerLangKey(PreviousLang), FTree->verticalScrollBar()->value());
    if (!IsKnownLang(CurrentLang))
        CurrentLang = elNone;
    const bool changed = CurrentLang != PreviousLang;
    const bool fromEmpty = ClearCache || changed || CurrentLang == elNone;
    if (fromEmpty) {
        FModel->Clear();
        ResetExplorer();
    }
    if (changed || CurrentLang == elNone) {
        // Signals are blocked so that clearing the box does not run the filter by itself;
        // ApplyFilter is then called once directly. A refresh in the same language keeps the
        // filter text.
        const QSignalBlocker quiet(FFilter);
        FFilter->clear();
        ApplyFilter();
    }
    {
        // While this is set RecordBranch ignores expanding and collapsing, so what the loaders do
        // is not remembered as the user's choice.
        QScopedValueRollback<bool> loading(FlagLoadingTree, true);
        const int docType = form->DocType;
        QHash<int, bool> visible;
        QString text;
        bool haveText = false;
        for (const TLangOffer& offer : LoadOrder) {
            if (!Holds(offer.DocTypes, docType))
                continue;
            visible.insert(offer.Lang, true);
            // Takes effect on the first matching row only, as CurrentLang is set from then on.
            // Later rows still show their buttons and options but load nothing.
            if (CurrentLang == elNone)
                CurrentLang = offer.Lang;
            ShowOptionCommands(offer.Lang, true);
            if (CurrentLang != offer.Lang)
                continue;
            // Raised before the size check. When the load is put off the flag stays up, and
            // LateLoad finds it there.
            FlagMustReload = true;
            // The size limit only defers the rebuilds of typing, which keep the tree they had;
            // a tree started afresh (another document, another language, the panel shown)
            // would otherwise stay empty with nothing to say why.
            if (fromEmpty)
                FlagDoNow = true;
            // The loader of a long text does nothing while typing: its size is known without
            // joining the lines (a whole copy of the text after every key).
            const TEasyStrings& lines = form->Editor()->Lines();
            if (!haveText && DefersForSize(offer.Lang, qsizetype(lines.TextLength()) +
                                                           2 * qsizetype(lines.Count()))) {
                SetImagesFor(offer.Lang);
                continue;
            }
            if (!haveText) {
                text = lines.Text();
                haveText = true;
            }
            LoadLanguage(offer.Lang, *form, text);
        }
        for (auto it = FLanguageActions.cbegin(); it != FLanguageActions.cend(); ++it) {
            it.value()->setVisible(visible.value(it.key()));
            it.value()->setChecked(it.key() == CurrentLang);
        }
    }
    // The loaders work from the parsed records alone, so for this type the function around the
    // caret is focused as a separate step, before branches and scroll position are restored.
    if (form->DocType == 9)
        SyncCodeExplorer(form->Editor()->SelStart(), 9);
    // Branches go first because opening and closing them changes the height of the tree; a scroll
    // position set earlier would then point at other rows.
    ApplyBranchMemories();
    RestoreScroll();
    FCmdRefresh->setEnabled(CurrentLang != elNone);
    PreviousLang = CurrentLang;
    // Entries added by this rebuild start out visible, so a filter still in the box has to be
    // applied to them.
    if (!FFilter->text().isEmpty())
        ApplyFilter();
}

void TpnExplorer::LoadLanguage(int Lang, TChildForm& Form, const QString& Text) {
    SetImagesFor(Lang);
    // The caller may have checked an estimate from the line lengths; this check uses the real
    // size. Returning here leaves both flags alone. Past it they are cleared, so one request for
    // an immediate load covers one load and later typing is deferred again.
    if (DefersForSize(Lang, Text.size()))
        return;
    FlagDoNow = FlagMustReload = false;
    FTree->setCursor(Qt::WaitCursor);
    switch (Lang) {
    case elCSS:
        LoadCSS(Form, Text);
        break;
    case elPHP:
        LoadPHP(Form, Text);
        break;
    case elJavaScript:
        LoadJS(Form, Text);
        break;
    case elHTML:
        LoadHTML(Form, Text);
        break;
    case elMarkdown:
        LoadMarkdown(Form, Text);
        break;
    default:
        break;
    }
    FTree->unsetCursor();
}

// A language without an image list, such as Markdown, gets none and an icon size of 16.
void TpnExplorer::SetImagesFor(int Lang) {
    TQmDpiImageList* images = FImages.value(Lang);
    FModel->SetImages(images);
    const int size = images ? images->Height() : 16;
    FTree->setIconSize(QSize(size, size));
}

void TpnExplorer::BeginBuild() {
    TreeUpdateStarted = false;
    FBuilder.Begin();
}

// Applies what the loader collected, and repaints only if that changed something. Must follow
// BeginBuild, which resets TreeUpdateStarted.
void TpnExplorer::EndBuild(bool Sort, bool Php) {
    FBuilder.Finish(Sort, Php);
    if (TreeUpdateStarted)
        FTree->setUpdatesEnabled(true);
}

void TpnExplorer::FocusNode(TMirrorNode* Node, int ScrollHint) {
    const QModelIndex index = IndexOf(Node);
    if (!index.isValid())
        return;
    // scrollTo opens closed branches above the entry. Keeping quiet stops this from being stored
    // as if the user had opened them.
    QScopedValueRollback<bool> quiet(FQuietExpand, true);
    FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    FTree->scrollTo(index, QAbstractItemView::ScrollHint(ScrollHint));
}

// Keep names the entries to leave as they are, open or closed; their children are still visited.
// Returning true in every case carries the walk through the whole tree.
void TpnExplorer::ExpandAll(const std::function<bool(const TMirrorNode*)>& Keep) {
    QScopedValueRollback<bool> quiet(FQuietExpand, true);
    FModel->Root()->ForEachDescendant([&](TMirrorNode* N) {
        if (N->ChildCount() == 0 || (Keep && Keep(N)))
            return true;
        const QModelIndex i = IndexOf(N);
        if (!FTree->isExpanded(i))
            FTree->setExpanded(i, true);
        return true;
    });
}

void TpnExplorer::LoadCSS(TChildForm& Form, const QString& Text) {
    const int caret = Form.Editor()->SelStart();
    CSSReloadItems(Text, Form.DocType, AppSettings.CSSSelSeparate,
                   AppSettings.CSSExGetVarReferences, Items);
    BeginBuild();
    TMirrorNode* focused = LoadCSSTree(FBuilder, Items, AppSettings.CSSSelCategorize, caret);
    EndBuild(AppSettings.ExplorerSort, false);
    if (FModel->Root()->ChildCount() == 0)
        return;
    // With an entry found at the caret only the path to it is opened, by the scrolling; without
    // one the whole tree is expanded.
    if (focused)
        FocusNode(focused, QAbstractItemView::PositionAtCenter);
    else
        ExpandAll();
}

int TpnExplorer::SizeLimit(int Lang) {
    switch (Lang) {
    case elPHP:
        return PhpSizeLimit;
    case elJavaScript:
        return JsSizeLimit;
    default:
        return MarkupSizeLimit;
    }
}

// The limit itself still loads; one character more is deferred. FlagDoNow overrides any size.
bool TpnExplorer::DefersForSize(int Lang, qsizetype Size) const {
    return !FlagDoNow && Size > SizeLimit(Lang);
}

void TpnExplorer::LoadPHP(TChildForm& Form, const QString& Text) {
    TMirrorNode* root = FModel->Root();
    // Positions are noted as row numbers counted through the tree, because the build may delete
    // the nodes themselves. The row at point (1, 1) is the one at the top of the view. Both must
    // be read before the build.
    const int focusedAt = AbsoluteIndexOf(root, FocusedNode());
    const int topAt = AbsoluteIndexOf(root, FModel->NodeOf(FTree->indexAt(QPoint(1, 1))));
    PHPReloadItems(Text, Form.DocType, AppSettings.PHPExGetVars, AppSettings.PHPExGroupVars, Items);
    BeginBuild();
    LoadPHPTree(FBuilder, Items);
    EndBuild(AppSettings.ExplorerSort, true);
    TMirrorNode* focused = nullptr;
    if (focusedAt >= 0) {
        focused = NodeAtAbsoluteIndex(root, focusedAt, true);
        FocusNode(focused, QAbstractItemView::EnsureVisible);
    }
    // Occurrence lists stay as they are: collapsed unless the user opened them.
    ExpandAll([this](const TMirrorNode* N) {
        const TPhpItem* item = PhpRecordOf(Items, N->Info.CustomData);
        return item && item->ItemType == pitVariable;
    });
    // Runs after the expanding, which moves rows. The old top row is put back first and the
    // focused entry brought into view second, so the focus wins if both do not fit. An unchanged
    // tree is not scrolled.
    if (FBuilder.Changed()) {
        if (TMirrorNode* top = topAt >= 0 ? NodeAtAbsoluteIndex(root, topAt, true) : nullptr)
            FTree->scrollTo(IndexOf(top), QAbstractItemView::PositionAtTop);
        if (focused)
            FTree->scrollTo(IndexOf(focused), QAbstractItemView::EnsureVisible);
    }
}

void TpnExplorer::LoadJS(TChildForm& Form, const QString& Text) {
    TMirrorNode* root = FModel->Root();
    const int focusedAt = AbsoluteIndexOf(root, FocusedNode());
    const int topAt = AbsoluteIndexOf(root, FModel->NodeOf(FTree->indexAt(QPoint(1, 1))));
    // A document name that begins with "*" is passed on as an empty file name.
    JSReloadItems(Text, Form.DocType, Form.FName.startsWith(u'*') ? QString() : Form.FName, Items);
    BeginBuild();
    LoadJSTree(FBuilder, Items, AppSettings.JSExCategorize, AppSettings.JSExGetVars);
    {
        // Set just around EndBuild, so the builder's delete callback takes its script branch for
        // this build and no other.
        QScopedValueRollback<bool> js(FJsLoad, true);
        EndBuild(AppSettings.ExplorerSort, false);
    }
    TMirrorNode* focused = nullptr;
    if (focusedAt >= 0) {
        focused = NodeAtAbsoluteIndex(root, focusedAt, true);
        FocusNode(focused, QAbstractItemView::EnsureVisible);
    }
    // Entries for external scripts keep the state they have. The bounds check lets entries without
    // a record in JSTreeItems be expanded like the rest.
    ExpandAll([this](const TMirrorNode* N) {
        const int d = N->Info.CustomData;
        return d >= 0 && size_t(d) < Items.JSTreeItems.size() &&
               Items.JSTreeItems[size_t(d)]->ItemType == jitExternal;
    });
    if (FBuilder.Changed()) {
        if (TMirrorNode* top = topAt >= 0 ? NodeAtAbsoluteIndex(root, topAt, true) : nullptr)
            FTree->scrollTo(IndexOf(top), QAbstractItemView::PositionAtTop);
        if (focused)
            FTree->scrollTo(IndexOf(focused), QAbstractItemView::EnsureVisible);
    }
}

void TpnExplorer::LoadHTML(TChildForm& Form, const QString& Text) {
    HTMLReloadItems(Text, Form.DocType, Items);
    FTree->setUpdatesEnabled(false);
    // Replaces the whole tree instead of going through FBuilder, so the callback that stops
    // painting is not in play and painting is switched off and on by hand.
    FModel->Rebuild([this](TMirrorNode* Root) {
        LoadHTMLTree(Root, Items);
        if (AppSettings.ExplorerSort)
            SortMirrorTree(Root, false);
    });
    ExpandAll();
    FTree->setUpdatesEnabled(true);
}

void TpnExplorer::LoadMarkdown(TChildForm& Form, const QString& Text) {
    const int caret = Form.Editor()->SelStart();
    MarkdownReloadItems(Text, Items);
    BeginBuild();
    TMirrorNode* focused = LoadMarkdownTree(FBuilder, Items, caret);
    // Markdown entries keep the order of the text whatever the sort setting says.
    EndBuild(false, false);
    if (FModel->Root()->ChildCount() == 0)
        return;
    ExpandAll();
    if (focused)
        FocusNode(focused, QAbstractItemView::PositionAtCenter);
}

// ---- memories ---------------------------------------------------------------------------------

void TpnExplorer::RecordBranch(const QModelIndex& Index, bool Collapsed) {
    if (FlagLoadingTree || FQuietExpand || !Index.isValid())
        return;
    ClosedBranches.insert(BranchKey(ExplorerLangKey(CurrentLang), FModel->NodeOf(Index)),
                          Collapsed);
}

void TpnExplorer::ApplyBranchMemories() {
    const QString lang = ExplorerLangKey(CurrentLang);
    if (lang.isEmpty())
        return;
    QScopedValueRollback<bool> quiet(FQuietExpand, true);
    // Memories whose entry is not in the tree are passed over but kept, so they apply again when
    // the entry returns.
    for (auto it = ClosedBranches.cbegin(); it != ClosedBranches.cend(); ++it) {
        if (!it.key().startsWith(lang + QChar(1)))
            continue;
        TMirrorNode* node = NodeOfBranchKey(FModel->Root(), lang, it.key());
        if (!node)
            continue;
        const QModelIndex i = IndexOf(node);
        // The stored value means closed, the view's answer means open, so equal values mean the
        // two disagree. An entry stored as closed (true) and now expanded (true) is collapsed.
        if (FTree->isExpanded(i) == it.value())
            FTree->setExpanded(i, !it.value());
    }
}

void TpnExplorer::RestoreScroll() {
    const int pos = ScrollPoses.value(ExplorerLangKey(CurrentLang));
    // Zero stands both for no stored position and for the top; the view then stays where the
    // loader put it.
    if (pos != 0)
        FTree->verticalScrollBar()->setValue(pos);
}

// ---- nodes and the view -----------------------------------------------------------------------

QModelIndex TpnExplorer::IndexOf(const TMirrorNode* Node) const {
    return FModel->IndexOf(Node);
}

TMirrorNode* TpnExplorer::FocusedNode() const {
    const QModelIndex i = FTree->currentIndex();
    return i.isValid() ? FModel->NodeOf(i) : nullptr;
}

// Stops at the first match. Rows with an image index below 2 are passed over, as their number is
// not used to find a record; clicking, dragging and Open apply the same test.
TMirrorNode* TpnExplorer::NodeOfData(int Data) const {
    TMirrorNode* found = nullptr;
    FModel->Root()->ForEachDescendant([&](TMirrorNode* N) {
        if (N->Info.CustomData == Data && N->Info.ImageIndex >= 2) {
            found = N;
            return false;
        }
        return true;
    });
    return found;
}

// ---- following the caret -----------------------------------------------------------------------

void TpnExplorer::SyncCodeExplorer(int APos, int pDocType) {
    int data = -1;
    if (pDocType == 9 && CurrentLang == elPHP) {
        data = FindPhpFunctionAt(Items.PHPItems, Items.PHPReach, APos);
    } else if (pDocType == 4 && CurrentLang == elJavaScript) {
        data = FindJsFunctionAt(Items.JSTreeItems, APos);
        if (data >= 0)
            if (const TMirrorNode* focused = FocusedNode();
                focused && focused->Info.CustomData == data)
                return;
    } else {
        return;
    }
    if (data < 0)
        return;
    // Typing inside one function finds the entry already focused: the tree is not searched
    // again for it on every key.
    TMirrorNode* node = FocusedNode();
    if (!node || node->Info.CustomData != data || node->Info.ImageIndex < 2)
        node = NodeOfData(data);
    if (node)
        FocusNode(node, QAbstractItemView::EnsureVisible);
}

// ---- clicks, the pointer, the filter ----------------------------------------------------------

void TpnExplorer::ClickTree() {
    TChildForm* form = ActiveForm();
    const TMirrorNode* node = FocusedNode();
    if (!form || !node)
        return;
    TEasyEdit* edit = form->Editor();
    const int data = node->Info.CustomData;
    if (node->Info.ImageIndex < 2 && CurrentLang != elMarkdown)
        return;
    // PHP, script and HTML records count positions from 1 and the editor from 0, so the callers
    // subtract one: Start 1 gives offset 0. Markdown passes Start unchanged. A negative result is
    // raised to 0.
    const auto jump = [edit](int Offset) {
        edit->SetSelStart(std::max(0, Offset));
        edit->CenterCurrentLine(false);
    };
    switch (CurrentLang) {
    case elCSS:
        if (data >= 0 && size_t(data) < Items.CSSEntries.size()) {
            JumpToTextPos(*edit, Items.CSSEntries[size_t(data)].StyleStart, true);
            edit->CenterCurrentLine(false);
            if (TDataActions* actions = TDataActions::Instance())
                actions->InvokeCodeFeatures(TCodeFeatures(cfInspector) | cfCssToolbar |
                                            cfCssPreview);
        }
        break;
    case elPHP:
        if (const TPhpItem* item = PhpRecordOf(Items, data))
            jump(item->Start - 1);
        break;
    case elJavaScript:
        if (data >= 0 && size_t(data) < Items.JSTreeItems.size())
            jump(Items.JSTreeItems[size_t(data)]->Start - 1);
        break;
    case elHTML:
        if (data >= 0 && size_t(data) < Items.HtmlItems.size())
            jump(Items.HtmlItems[size_t(data)].Start - 1);
        break;
    case elMarkdown:
        if (data >= 0 && size_t(data) < Items.MdItems.size()) {
            jump(Items.MdItems[size_t(data)].Start);
            if (OnMarkdownCaret)
                OnMarkdownCaret(form);
        }
        break;
    default:
        break;
    }
    // The focus going back to the editor must not rebuild the tree.
    QScopedValueRollback<bool> lock(LockMain, true);
    if (OnFocusEditor)
        OnFocusEditor();
}

// Does the load that the size limit put off. It runs on every pointer move, but FlagMustReload is
// lowered by the load, so later moves return at once until another rebuild is deferred.
void TpnExplorer::LateLoad() {
    if (CurrentLang == elNone || !FlagMustReload)
        return;
    TChildForm* form = ActiveForm();
    if (!form || !form->Editor())
        return;
    FlagDoNow = true;
    ScrollPoses.insert(ExplorerLangKey(CurrentLang), FTree->verticalScrollBar()->value());
    {
        QScopedValueRollback<bool> loading(FlagLoadingTree, true);
        LoadLanguage(CurrentLang, *form, form->Editor()->Lines().Text());
    }
    ApplyBranchMemories();
    RestoreScroll();
    // What the load added is filtered as a rebuild's entries are.
    if (!FFilter->text().isEmpty())
        ApplyFilter();
}

// Children are handled first, so an entry stays visible when anything below it matches. With a
// class "Foo" holding "bar", the filter "ba" shows both, while "foo" shows the class and hides
// "bar". Filter must already be in lower case. The root has no row and just passes the result on.
bool TpnExplorer::FilterNode(TMirrorNode* Node, const QString& Filter) {
    bool anyChild = false;
    for (int i = 0; i < Node->ChildCount(); ++i)
        anyChild |= FilterNode(Node->Child(i), Filter);
    if (!Node->Parent())
        return anyChild;
    const bool visible = Filter.isEmpty() || anyChild || Node->Info.Text.toLower().contains(Filter);
    const QModelIndex index = IndexOf(Node);
    if (FTree->isRowHidden(index.row(), index.parent()) == visible)
        FTree->setRowHidden(index.row(), index.parent(), !visible);
    return visible;
}

void TpnExplorer::ApplyFilter() {
    const QString filter = FFilter->text().toLower();
    const bool locked = FTree->updatesEnabled();
    FTree->setUpdatesEnabled(false);
    FilterNode(FModel->Root(), filter);
    FTree->setUpdatesEnabled(locked);
}

bool TpnExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FTree->viewport() && Event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(Event);
        // Loads before looking up the row, since the load may change which entry lies under the
        // pointer.
        LateLoad();
        const QModelIndex under = FTree->indexAt(move->position().toPoint());
        if (under.isValid() && FModel->NodeOf(under)->Info.ImageIndex >= 2 &&
            BeginDragIfSelected(FTree, move->buttons(), move->position().toPoint()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- the popup and Open -----------------------------------------------------------------------

QString TpnExplorer::FocusedItemAddress() const {
    const TMirrorNode* node = FocusedNode();
    if (!node || node->Info.ImageIndex < 2)
        return QString();
    const int data = node->Info.CustomData;
    switch (CurrentLang) {
    case elHTML:
        if (data >= 0 && size_t(data) < Items.HtmlItems.size() &&
            Items.HtmlItems[size_t(data)].ItemType <= htlScript)
            return Items.HtmlItems[size_t(data)].Text;
        break;
    case elPHP:
        if (const TPhpItem* item = PhpRecordOf(Items, data);
            item && (item->ItemType == pitInclude || item->ItemType == pitRequire) &&
            data < int(Items.PHPItems.size()))
            return item->Name;
        break;
    case elJavaScript:
        if (data >= 0 && size_t(data) < Items.JSTreeItems.size() &&
            Items.JSTreeItems[size_t(data)]->ItemType == jitExternal)
            return Items.JSTreeItems[size_t(data)]->Name;
        break;
    default:
        break;
    }
    return QString();
}

void TpnExplorer::PreparePopup() {
    FCmdOpenItem->setVisible(!FocusedItemAddress().isEmpty());
    // Each command copies the enabled state of the program action of that name, and is disabled if
    // the action cannot be found.
    const auto follow = [](QAction* Own, const char* Name) {
        const QAction* a = TDataActions::Instance()
                               ? TDataActions::Instance()->Action(QLatin1String(Name))
                               : nullptr;
        Own->setEnabled(a && a->isEnabled());
    };
    follow(FCmdCSSCreate, "ActCSSSelector");
    follow(FCmdCSSDuplicate, "ActCSSDuplicate");
    follow(FCmdCSSDelete, "ActCSSDelete");
}

void TpnExplorer::OpenItem() {
    TChildForm* form = ActiveForm();
    const QString item = FocusedItemAddress();
    if (!form || item.isEmpty())
        return;
    const TMirrorNode* node = FocusedNode();
    // The index needs no check of its own: in HTML a non-empty address means FocusedItemAddress
    // has already found it within HtmlItems.
    const bool htmlImage = CurrentLang == elHTML && node &&
                           Items.HtmlItems[size_t(node->Info.CustomData)].ItemType == hltImage;
    // An address: web and mail addresses open at once, any other scheme only when the user
    // agrees.
    const QUrl url(item.trimmed());
    const QString scheme = url.scheme().toLower();
    // Mail addresses are tested by scheme because "mailto:" is not followed by "//". Without
    // OnAskOpen set, other schemes are not opened.
    if (item.contains(QLatin1String("://")) || scheme == QLatin1String("mailto")) {
        const bool direct = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                            scheme == QLatin1String("mailto");
        if (direct || (OnAskOpen && OnAskOpen(item)))
            OnOpenDesktop(url);
        return;
    }
    const QString decoded = QUrl::fromPercentEncoding(item.toUtf8());
    // A page's link or script address may carry a query or a fragment ("page.html#part"):
    // they name no part of the file. A PHP include names a path, taken as it stands.
    QString path = item;
    if (CurrentLang == elHTML || CurrentLang == elJavaScript) {
        // The cut is made before percent decoding, so an encoded "#" in a file name survives:
        // "a%23b.html?x=1" is cut to "a%23b.html" and decoded to "a#b.html". An address that
        // starts with "?" or "#" is left whole, as nothing would remain.
        const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut > 0)
            path.truncate(cut);
    }
    const QString name = QUrl::fromPercentEncoding(path.toUtf8());
    QString file;
    // The place relative to the document is tried first. The project's library folders are
    // searched only when no file is there, and the first folder that has one wins.
    const QString beside = ResolveLinkPathEx(form->FName, name);
    if (!beside.isEmpty() && QFileInfo(beside).isFile()) {
        file = beside;
    } else {
        TCodeIndexProject project;
        if (GetCurrentProject(project)) {
            for (const QString& folder : std::as_const(project.LibraryPaths)) {
                QString link = name;
                // QDir returns an absolute path unchanged, which would ignore the folder. Without
                // its leading slash "/js/app.js" is looked for as "js/app.js" below each library
                // folder.
                while (link.startsWith(u'/'))
                    link.remove(0, 1);
                const QString candidate = QDir::cleanPath(QDir(folder).absoluteFilePath(link));
                if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) {
                    file = candidate;
                    break;
                }
            }
        }
    }
    if (file.isEmpty()) {
        if (OnMessage)
            OnMessage(QStringLiteral("File %1 not found.").arg(decoded));
        return;
    }
    if (!htmlImage) {
        OnOpenDocument(file);
        return;
    }
    // A picture goes to the desktop's program only when its content is one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
    // A file named photo.png that holds plain text is recognised as text, so it is opened only if
    // the user agrees.
    if (type.name().startsWith(QLatin1String("image/")) || (OnAskOpen && OnAskOpen(file)))
        OnOpenDesktop(QUrl::fromLocalFile(file));
}
