/*
 * Fills a combo box with the available language sets and shows the chosen one as two trees: its
 * elements above, and the members or attributes of the selected element below. Choosing a set runs
 * ReloadData, which opens the set's definitions, rebuilds the upper tree and selects its first
 * entry; ShowNodeMembers then fills the lower tree from the same source. A typed filter swaps the
 * upper tree for a flat list of matches that point back to the full tree's nodes, so the full tree
 * must stay unchanged while that list is in use. Double clicks, Enter and the popup menu insert
 * the chosen name into the active document, in a form that depends on the kind of set. FFile,
 * FLibraryMode and CashedItem are shared by these steps and have to be reset whenever the set
 * changes.
 */
#include "navigation/languagebrowser.h"

#include "commands/authoring.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "foundation/datafiles.h"
#include "foundation/stringsu.h"
#include "language/markupdefs.h"
#include "language/markuptags.h"
#include "navigation/navigationimages.h"
#include "platform/desktopprocs.h"
#include "platform/qmdpiimagelist.h"
#include "platform/userinterface.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The browser that was constructed last, or null when there is none. It does not own the widget.
QPointer<TpnObjects> GBrowser;

// The model is taken as a TMirrorTreeModel, which is what makes the static_cast in SelectedNode
// and SelectNode valid. Uniform row heights spare Qt from measuring each row of a long list.
QTreeView* MakeTree(QWidget* Parent, const QString& Name, TMirrorTreeModel* Model) {
    auto* tree = new QTreeView(Parent);
    tree->setObjectName(Name);
    tree->setModel(Model);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    tree->setMouseTracking(true);
    return tree;
}

// A tag's attribute named Name (letter case aside) anywhere in its text outside quoted values.
bool TagHoldsAttribute(const QString& TagText, const QString& Name) {
    // Quoted values are emptied first, so that a word inside a value is not taken for an
    // attribute: <a title="the href here"> becomes <a title="">, which holds no href.
    QString bare = TagText;
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    bare.replace(quoted, QStringLiteral("\"\""));
    // The name has to follow white space or the opening bracket and end at white space, "=", "/",
    // ">" or the end of the text. So "href" is not found in "hreflang", nor "id" in "data-id".
    const QRegularExpression word(QStringLiteral("[\\s<]") + QRegularExpression::escape(Name) +
                                      QStringLiteral("(?=[\\s=/>]|$)"),
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(bare).hasMatch();
}

} // namespace

TpnObjects* TpnObjects::Instance() {
    return GBrowser.data();
}

// The models are made in the initializer list because MakeLayout hands them to the trees; the
// images and callbacks need no widgets and are set before it.
TpnObjects::TpnObjects(QWidget* AParent)
    : QWidget(AParent), FMainModel(new TMirrorTreeModel(this)),
      FFilteredModel(new TMirrorTreeModel(this)), FMemberModel(new TMirrorTreeModel(this)) {
    setObjectName(QStringLiteral("pnObjects"));
    GBrowser = this;
    FMainImages = MakeNavigationImages(niBrowserObjects, this);
    FMemberImages = MakeNavigationImages(niBrowserMembers, this);
    FMainModel->SetImages(FMainImages);
    FFilteredModel->SetImages(FMainImages);
    FMemberModel->SetImages(FMemberImages);
    OnFocusEditor = [] {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
    };
    OnHelp = [](const QString& Element) { ShowElementHelp(Element); };
    MakeLayout();
    // The sets, then the active document's specification chosen in the box without loading it,
    // so that the markup switch below loads it once.
    {
        // Adding the first item to an empty box moves its index from -1 to 0, which would run
        // ReloadData for whichever set happens to be first.
        const QSignalBlocker quiet(FSelect);
        FSelect->addItems(LanguageBrowserSets());
        const int doctype = FSelect->findText(GetDocumentDoctype());
        // A doctype the box does not offer falls back to the first set; an empty box stays at -1,
        // which CurrentKind reports as dkNone.
        FSelect->setCurrentIndex(doctype >= 0 ? doctype : (FSelect->count() > 0 ? 0 : -1));
    }
    // ReloadMarkupData returns without loading when the set is not a markup set or is already the
    // chosen one. The flag is still false then, and ReloadData does the first load.
    FMarkupJustLoaded = false;
    ReloadMarkupData(-1);
    if (!FMarkupJustLoaded)
        ReloadData();
}

TpnObjects::~TpnObjects() {
    // An instance made later may have taken the place already, and it must stay registered when
    // this one goes.
    if (GBrowser == this)
        GBrowser = nullptr;
}

// Builds all child widgets and connects them. It has to run before anything touches FSelect,
// FFilter, FTitle or the trees, as these are null until then.
void TpnObjects::MakeLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbSelect"));
    FSelect = new QComboBox(bar);
    FSelect->setObjectName(QStringLiteral("cbxSelect"));
    // The box takes its width from a minimum length rather than from its longest item, so a long
    // set name does not widen the panel.
    FSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FSelect->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(FSelect);
    layout->addWidget(bar);
    // This signal also comes when the index is set from code. ReloadMarkupData relies on that to
    // get its set loaded.
    connect(FSelect, &QComboBox::currentIndexChanged, this, [this](int) { ReloadData(); });

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    auto* upper = new QWidget(FSplitter);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    FFilter = MakeTreeFilterEdit(upper);
    connect(FFilter, &QLineEdit::textChanged, this, &TpnObjects::ApplyFilter);
    upperLayout->addWidget(FFilter);
    FTreeMain = MakeTree(upper, QStringLiteral("TreeMain"), FMainModel);
    FFilteredTreeMain = MakeTree(upper, QStringLiteral("FilteredTreeMain"), FFilteredModel);
    // The matches are a flat list without children, so there is nothing to expand.
    FFilteredTreeMain->setRootIsDecorated(false);
    FFilteredTreeMain->hide();
    upperLayout->addWidget(FTreeMain, 1);
    upperLayout->addWidget(FFilteredTreeMain, 1);

    auto* lower = new QWidget(FSplitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    // A single space stands for "no title"; ReloadData puts the same text back.
    FTitle = new QLabel(QStringLiteral(" "), lower);
    FTitle->setObjectName(QStringLiteral("TitlePanel"));
    FTitle->setFrameShape(QFrame::StyledPanel);
    // A long class name is cut, never widens the panel.
    FTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FTitle->setMinimumWidth(1);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    lowerLayout->addWidget(FTitle);
    FTree = MakeTree(lower, QStringLiteral("Tree"), FMemberModel);
    lowerLayout->addWidget(FTree, 1);
    FSplitter->addWidget(upper);
    FSplitter->addWidget(lower);
    FSplitter->setStretchFactor(0, 49);
    FSplitter->setStretchFactor(1, 51);
    layout->addWidget(FSplitter, 1);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("pmObjects"));
    QAction* insert = FPopup->addAction(QStringLiteral("Insert"));
    insert->setObjectName(QStringLiteral("mnuInsert"));
    FPopup->addSeparator();
    QAction* help = FPopup->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(insert, &QAction::triggered, this, [this] {
        // The menu is shared by the three trees. The property says over which of them it was
        // opened, and the handler runs what a double click there would run.
        QWidget* from = FPopup->property("tree").value<QWidget*>();
        if (from == FTree)
            TreeDblClick();
        else if (from == FFilteredTreeMain)
            FilteredTreeMainDblClick();
        else
            TreeMainDblClick();
    });
    connect(help, &QAction::triggered, this, [this] {
        if (const TMirrorNode* node = SelectedNode(FTreeMain); node && OnHelp)
            OnHelp(node->Info.Text);
    });

    for (QTreeView* tree : {FTreeMain, FFilteredTreeMain, FTree}) {
        // Key events arrive at the tree itself but mouse moves at its viewport, so eventFilter has
        // to be installed on both.
        tree->installEventFilter(this);
        tree->viewport()->installEventFilter(this);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& Pos) {
            // The row under the pointer becomes current before the menu opens, so that Insert acts
            // on it. A click on the empty area keeps the current row.
            const QModelIndex at = tree->indexAt(Pos);
            if (at.isValid())
                tree->setCurrentIndex(at);
            FPopup->setProperty("tree", QVariant::fromValue<QWidget*>(tree));
            FPopup->popup(tree->viewport()->mapToGlobal(Pos));
        });
    }
    // A click loads the members of the entry. The member tree has no such connection, as nothing
    // hangs below it.
    connect(FTreeMain, &QTreeView::clicked, this, [this] { ActivateObject(FTreeMain); });
    connect(FFilteredTreeMain, &QTreeView::clicked, this,
            [this] { ActivateObject(FFilteredTreeMain); });
    connect(FTreeMain, &QTreeView::doubleClicked, this, &TpnObjects::TreeMainDblClick);
    connect(FFilteredTreeMain, &QTreeView::doubleClicked, this,
            &TpnObjects::FilteredTreeMainDblClick);
    connect(FTree, &QTreeView::doubleClicked, this, &TpnObjects::TreeDblClick);
    // No tree has a menu until ReloadData has found a markup set.
    SetPopupFor(dkNone);
}

// The kind is worked out from the box's text at each call rather than stored, so it cannot lag
// behind the box.
TDataKind TpnObjects::CurrentKind() const {
    return FSelect->currentIndex() < 0 ? dkNone : GetDataKind(FSelect->currentText());
}

// Goes by the view's current index and returns null when there is none; callers have to test for
// that.
TMirrorNode* TpnObjects::SelectedNode(QTreeView* View) const {
    const QModelIndex i = View->currentIndex();
    if (!i.isValid())
        return nullptr;
    return static_cast<TMirrorTreeModel*>(View->model())->NodeOf(i);
}

// Moves the current row and scrolls to it, but loads no members: the trees react to clicks and
// keys, not to selection changes. Callers that want the lower tree to follow call ShowNodeMembers
// themselves. A node the model has no index for leaves the view as it is.
void TpnObjects::SelectNode(QTreeView* View, TMirrorNode* Node) {
    auto* model = static_cast<TMirrorTreeModel*>(View->model());
    const QModelIndex i = model->IndexOf(Node);
    if (!i.isValid())
        return;
    View->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    View->scrollTo(i);
}

// An entry of the filtered list carries in CustomData its place in FFilteredSources: the third
// match holds 2 and leads to FFilteredSources[2]. A number outside the list, such as -1, gives
// null.
TMirrorNode* TpnObjects::FilteredSource(TMirrorNode* Filtered) const {
    if (!Filtered)
        return nullptr;
    const int k = Filtered->Info.CustomData;
    return k >= 0 && size_t(k) < FFilteredSources.size() ? FFilteredSources[size_t(k)] : nullptr;
}

// The popup hangs on customContextMenuRequested, which Qt emits under the custom policy alone, so
// switching the policy is enough to turn the menu on or off.
void TpnObjects::SetPopupFor(TDataKind Kind) {
    // Only markup sets have the Insert and Help menu.
    const Qt::ContextMenuPolicy policy =
        Kind == dkMarkup ? Qt::CustomContextMenu : Qt::NoContextMenu;
    for (QTreeView* tree : {FTreeMain, FFilteredTreeMain, FTree})
        tree->setContextMenuPolicy(policy);
}

// Leaves library mode and replaces the open definitions. FFile is set when this returns, even for
// an unreadable file, which is why the loaders in ReloadData dereference it without a test.
void TpnObjects::OpenDefinitions(const QString& FileName) {
    FFile.reset();
    FLibraryMode = false;
    try {
        FFile = std::make_unique<TMemDataFile>(FileName);
    } catch (...) {
        // A file that cannot be read gives empty trees, as a missing one does.
        FFile = std::make_unique<TMemDataFile>(QString());
    }
}

// The first node is selected and its members shown, so that the lower tree never stands empty
// under a selected node.
void TpnObjects::SelectFirst() {
    if (FMainModel->Root()->ChildCount() == 0)
        return;
    SelectNode(FTreeMain, FMainModel->Root()->Child(0));
    // This has an effect only if CashedItem differs from the first entry's text, so callers clear
    // CashedItem before they come here.
    ShowNodeMembers(SelectedNode(FTreeMain));
}

// ---- loading a set --------------------------------------------------------------------------

void TpnObjects::ReloadData() {
    {
        // The signal is held back and ApplyFilter called directly, so that it runs exactly once
        // whether or not there was text to clear. It has to run before the main tree is rebuilt,
        // because FFilteredSources points into that tree.
        const QSignalBlocker quiet(FFilter);
        FFilter->clear();
    }
    ApplyFilter();
    FMemberModel->Clear();
    // Two sets may share an element name. Without this, going from one set whose "a" was shown to
    // another that begins with "a" would leave the lower tree empty.
    CashedItem.clear();
    FTitle->setText(QStringLiteral(" "));
    const QString name = FSelect->currentIndex() >= 0 ? FSelect->currentText() : QString();
    const TDataKind kind = GetDataKind(name);
    SetPopupFor(kind);
    // Painting stops while the tree is rebuilt and expanded, so that the steps between are not
    // seen.
    FTreeMain->setUpdatesEnabled(false);
    switch (kind) {
    case dkScript:
        OpenDefinitions(DefinitionFileOf(name));
        FMainModel->Rebuild([&](TMirrorNode* Root) {
            LoadScriptObjects(
                *FFile, name.compare(QLatin1String("JavaScript Common"), Qt::CaseInsensitive) == 0,
                Root);
        });
        FTreeMain->expandAll();
        break;
    case dkLibrary: {
        bool expand = false;
        if (IsIndexLibrary(name)) {
            // An index library has no definition file. FFile is dropped, and FLibraryMode with
            // FLibraryName tells ShowNodeMembers to read the members from the index.
            FFile.reset();
            FLibraryMode = true;
            FLibraryName = name;
            FMainModel->Rebuild(
                [&](TMirrorNode* Root) { LoadLibraryIndexTree(name, Root, expand); });
            if (expand)
                FTreeMain->expandAll();
        } else {
            // A library from a file leaves library mode through OpenDefinitions. Its tree is fully
            // expanded if the loader set expand; otherwise just the top level is opened.
            OpenDefinitions(DefinitionFileOf(name));
            FMainModel->Rebuild(
                [&](TMirrorNode* Root) { LoadLibraryFileTree(*FFile, name, Root, expand); });
            if (expand)
                FTreeMain->expandAll();
            else
                FTreeMain->expandToDepth(0);
        }
        break;
    }
    case dkMarkup:
        OpenDefinitions(DefinitionFileOf(name));
        FMainModel->Rebuild([&](TMirrorNode* Root) { LoadMarkupTags(*FFile, Root); });
        // Tells the constructor and ReloadMarkupData that the change of the box has already loaded
        // the tags, so that they do not load them again.
        FMarkupJustLoaded = true;
        break;
    case dkPhp:
        OpenDefinitions(DefinitionFileOf(name));
        FMainModel->Rebuild([&](TMirrorNode* Root) { LoadPhpObjects(*FFile, Root); });
        FTreeMain->expandAll();
        break;
    default:
        // With no known set the old definitions must go too, or the insert methods could still
        // look things up in them.
        FFile.reset();
        FLibraryMode = false;
        FMainModel->Clear();
        break;
    }
    FTreeMain->setUpdatesEnabled(true);
    SelectFirst();
}

// Switches to another markup set: the one at Idx, or with a negative Idx the one that fits the
// active document. A script, library or PHP set in the box is left alone, so changing documents
// does not take it away from the user.
void TpnObjects::ReloadMarkupData(int Idx) {
    const int current = FSelect->currentIndex();
    if (current >= 0 && GetDataKind(FSelect->currentText()) != dkMarkup)
        return;
    int chosen;
    if (Idx < 0) {
        const TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
        // Without an active document the type is 0, which leaves the name empty and picks the
        // first entry of the box.
        const int docType = form ? form->DocType : 0;
        QString name;
        if (docType == 1 || docType == 9 || docType == 10 || docType == 22)
            name = GetDocumentDoctype();
        else if (docType == 8)
            name = QStringLiteral("WML 1.1");
        // A specification the box does not offer keeps the set shown.
        chosen = name.isEmpty() ? 0 : FSelect->findText(name);
        if (chosen < 0)
            return;
    } else {
        if (Idx >= FSelect->count())
            return;
        chosen = Idx;
    }
    // Staying on the same set skips the reload, which would clear the filter and the selection.
    if (chosen == current)
        return;
    // The flag is cleared first because setCurrentIndex runs ReloadData before it returns, and
    // that sets the flag for a markup set. If the box's signals are blocked, ReloadData does not
    // run and the tags are loaded below instead.
    FMarkupJustLoaded = false;
    FSelect->setCurrentIndex(chosen);
    if (FMarkupJustLoaded)
        return;
    OpenDefinitions(DefinitionFileOf(FSelect->itemText(chosen)));
    FMainModel->Rebuild([&](TMirrorNode* Root) { LoadMarkupTags(*FFile, Root); });
    FMarkupJustLoaded = true;
    CashedItem.clear();
    SelectFirst();
}

// Selects the entry whose text equals Tag, letter case included, and shows its attributes. If
// there is none, the selection stays and its own attributes are shown.
void TpnObjects::LoadMarkupTag(const QString& Tag) {
    TMirrorNode* found = nullptr;
    FMainModel->Root()->ForEachDescendant([&](TMirrorNode* N) {
        if (N->Info.Text == Tag) {
            found = N;
            return false;
        }
        return true;
    });
    if (found)
        SelectNode(FTreeMain, found);
    ShowNodeMembers(SelectedNode(FTreeMain));
}

// ---- the element tree ---------------------------------------------------------------------------

void TpnObjects::ShowNodeMembers(TMirrorNode* Node) {
    // The entry is compared by its text, so repeated clicks and key releases on it cost nothing.
    // Code that changes the set has to clear CashedItem before it calls this.
    if (!Node || Node->Info.Text == CashedItem)
        return;
    CashedItem = Node->Info.Text;
    const TDataKind kind = CurrentKind();
    const TMirrorNode* root = FMainModel->Root();
    // The place in the tree decides what an entry is: directly below the root it is a section,
    // directly below the top entry "Objects" it is an object. Testing top first keeps the second
    // check from looking above the root.
    const bool top = Node->Parent() == root;
    const bool belowObjects = !top && Node->Parent()->Parent() == root &&
                              Node->Parent()->Info.Text == QLatin1String("Objects");
    QString title;
    FTree->setUpdatesEnabled(false);
    FMemberModel->Rebuild([&](TMirrorNode* Members) {
        switch (kind) {
        case dkMarkup:
            if (FFile)
                LoadTagAttributes(*FFile, Node->Info.Text, Members);
            title = Node->Info.Text;
            break;
        case dkScript: {
            // A top entry other than "Objects" is a section that lists its members directly. The
            // "Objects" heading is neither that nor an object, so it gets an empty list.
            const bool simple = top && Node->Info.Text != QLatin1String("Objects");
            if (!FFile || (!simple && !belowObjects))
                break;
            // InsertScriptMember needs this later to tell whether top entries of the lower tree
            // are members or groups.
            lbSimpleSec = simple;
            LoadScriptMembers(*FFile, Node->Info.Text, simple, Members);
            title = Node->Info.Text;
            break;
        }
        case dkPhp: {
            if (!FFile || !belowObjects)
                break;
            QString name = Node->Info.Text;
            // The two dots belong to the displayed text and not to the name in the definitions:
            // "Name.." is looked up as "Name". InsertFromObjectTree cuts them in the same way.
            if (name.endsWith(QLatin1String("..")))
                name.chop(2);
            LoadPhpMembers(*FFile, name, Members);
            title = name;
            break;
        }
        case dkLibrary: {
            // A top entry without children counts as a function group when its text ends in
            // "functions" in any letter case, as "String functions" does. The loaders are told,
            // because such an entry is not a class.
            const bool functions =
                top && Node->ChildCount() == 0 &&
                Node->Info.Text.endsWith(QLatin1String("functions"), Qt::CaseInsensitive);
            if (FLibraryMode)
                LoadLibraryIndexMembers(FLibraryName, Node->Info.Text, functions, Members);
            else if (FFile)
                LoadLibraryFileMembers(*FFile, Node->Info.Text, functions, Members);
            title = Node->Info.Text;
            break;
        }
        default:
            break;
        }
    });
    FTree->expandAll();
    FTree->setUpdatesEnabled(true);
    if (!title.isEmpty())
        FTitle->setText(u' ' + title);
}

void TpnObjects::ActivateObject(QTreeView* View) {
    TMirrorNode* node = SelectedNode(View);
    // The hidden main tree follows the filtered one, because TreeDblClick and the insert methods
    // take the element from the main tree's selection.
    if (View == FFilteredTreeMain) {
        node = FilteredSource(node);
        if (node)
            SelectNode(FTreeMain, node);
    }
    ShowNodeMembers(node);
}

// ---- the filter ---------------------------------------------------------------------------------

void TpnObjects::ApplyFilter() {
    const QString typed = FFilter->text();
    // Emptied before the list is rebuilt, since the numbers given to the copies start again at 0.
    FFilteredSources.clear();
    if (typed.isEmpty()) {
        FFilteredModel->Clear();
        FFilteredTreeMain->hide();
        FTreeMain->show();
        return;
    }
    // Both sides are compared in lower case, so "Ta" finds "TABLE" as well as "table".
    const QString filter = LowerCaseTagNames(typed).toLower();
    FFilteredModel->Rebuild([&](TMirrorNode* Root) {
        FMainModel->Root()->ForEachDescendant([&](TMirrorNode* N) {
            // Entries with children are headings and are left out; only what can stand in a flat
            // list is matched.
            if (N->ChildCount() == 0 && N->Info.Text.toLower().contains(filter)) {
                TMirrorNode* copy = Root->AddChild(N->Info.Text, N->Info.ImageIndex);
                copy->Info.OverlayIndex = N->Info.OverlayIndex;
                // The size before the push is the index the source is about to get, so the first
                // copy holds 0. FilteredSource depends on the two lines staying in this order.
                copy->Info.CustomData = int(FFilteredSources.size());
                FFilteredSources.push_back(N);
            }
            return true;
        });
    });
    FFilteredTreeMain->setContextMenuPolicy(FTreeMain->contextMenuPolicy());
    FTreeMain->hide();
    FFilteredTreeMain->show();
}

// ---- insertions ---------------------------------------------------------------------------------

void TpnObjects::Inserted() {
    // Gives the focus back to the editor after an insertion, so that typing goes on there. The
    // callback may be empty.
    if (OnFocusEditor)
        OnFocusEditor();
}

void TpnObjects::TreeMainDblClick() {
    TMirrorNode* node = SelectedNode(FTreeMain);
    if (!node || FSelect->currentIndex() < 0)
        return;
    InsertFromObjectTree(node);
}

void TpnObjects::FilteredTreeMainDblClick() {
    TMirrorNode* node = FilteredSource(SelectedNode(FFilteredTreeMain));
    if (!node)
        return;
    // TreeMainDblClick reads the main tree's selection, so the source has to be selected there
    // first.
    SelectNode(FTreeMain, node);
    ShowNodeMembers(node);
    TreeMainDblClick();
}

void TpnObjects::InsertFromObjectTree(TMirrorNode* Node) {
    const TMirrorNode* root = FMainModel->Root();
    // Script sets have no case here: their objects are inserted together with a member from the
    // lower tree. Top entries of PHP and library sets are headings and insert nothing, nor does a
    // library entry that has children.
    switch (CurrentKind()) {
    case dkMarkup:
        InsertTag(Node->Info.Text);
        break;
    case dkPhp:
        if (Node->Parent() != root) {
            QString name = Node->Info.Text;
            if (name.endsWith(QLatin1String("..")))
                name.chop(2);
            InsertTextAtCaret(name);
            Inserted();
        }
        break;
    case dkLibrary:
        if (Node->Parent() != root && Node->ChildCount() == 0) {
            InsertTextAtCaret(Node->Info.Text);
            Inserted();
        }
        break;
    default:
        break;
    }
}

void TpnObjects::InsertTag(const QString& Tag) {
    if (!ChildFormManager || !ChildFormManager->ActiveChild())
        return;
    // The setting decides the letter case of the inserted name alone; the definitions are looked
    // up in lower case.
    const QString name = AppSettings.UpperCaseTagNames ? Tag.toUpper() : Tag.toLower();
    // With "%endtag" at 1 or more the selection is put between a start and an end tag, as <b> and
    // </b>. A missing value reads as 0 and gives a single tag: <br />, or <br> without XHTML
    // syntax.
    const bool endTag =
        FFile && FFile->ReadInteger(Tag.toLower(), QStringLiteral("%endtag"), 0) >= 1;
    if (endTag)
        MarkupAuthoring().SurroundWithMarkup(u'<' + name + u'>',
                                             QStringLiteral("</") + name + u'>');
    else
        MarkupAuthoring().InsertMarkup(
            u'<' + name + (UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">")));
    Inserted();
}

void TpnObjects::TreeDblClick() {
    TMirrorNode* member = SelectedNode(FTree);
    // Members belong to the element selected above, so without one there is nothing to insert them
    // for.
    if (!member || !SelectedNode(FTreeMain) || FSelect->currentIndex() < 0)
        return;
    switch (CurrentKind()) {
    case dkMarkup:
        InsertTagAttribute(member->Info.Text);
        break;
    case dkScript:
        InsertScriptMember(member);
        break;
    case dkPhp:
        if (ChildFormManager && ChildFormManager->ActiveChild()) {
            InsertTextAtCaret(member->Info.Text);
            Inserted();
        }
        break;
    case dkLibrary:
        // Top entries of a library's member list are groups; just the entries below them are
        // inserted.
        if (member->Parent() != FMemberModel->Root() && ChildFormManager &&
            ChildFormManager->ActiveChild()) {
            InsertTextAtCaret(member->Info.Text);
            Inserted();
        }
        break;
    default:
        break;
    }
}

// If the caret is in a tag of the selected element, or follows one, the attribute goes into that
// tag, or the caret moves to it when it is already there. In any other place the attribute is
// inserted as text at the caret.
void TpnObjects::InsertTagAttribute(const QString& Attribute) {
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    const TMirrorNode* tagNode = SelectedNode(FTreeMain);
    if (!form || !tagNode || !FFile)
        return;
    const QString tag = tagNode->Info.Text;
    // The kind of value, from the tag's definition.
    QStringList lines;
    FFile->ReadSectionValues(tag.toLower(), lines);
    // Included definitions are expanded before the search, since the attribute may come from one
    // of them and not from the tag's own section.
    ExpandTagDefIncludes(*FFile, lines);
    bool boolean = false;
    for (const QString& line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        // The names in the definitions may carry flags, which the comparison has to ignore. Lines
        // without "=" define no attribute and are skipped.
        if (eq < 0 || StripAttrDefFlags(line.left(eq)).trimmed() != Attribute)
            continue;
        QString expanded;
        // Type 1 is an attribute written by its name alone, without a value.
        boolean = GetAttrValueType(*FFile, line.mid(eq + 1), 0, expanded) == 1;
        break;
    }
    const QString stripped = StripAttrDefFlags(Attribute).trimmed();
    // Upper case needs UpperCaseTags on and UpperCaseTagNames off; every other combination gives
    // lower case.
    const QString name = AppSettings.UpperCaseTags && !AppSettings.UpperCaseTagNames
                             ? stripped.toUpper()
                             : stripped.toLower();
    TEasyEdit* edit = form->Editor();
    const QString text = edit->Lines().Text();
    const int caret = edit->SelStart();
    const auto tagNameAt = [&text](int Start) {
        TTagData data;
        data.TagStart = Start;
        ParseTagData(text, data);
        return data.TagName;
    };
    // Tag starts count from 1, with 0 for "not in a tag", while caret positions count from 0. A
    // caret set to a tag's start therefore stands just behind its "<".
    int start = GetTagStartAt(text, caret);
    if (start == 0) {
        // Right after a tag of that name: the caret goes into it.
        int i = caret - 1;
        // Looks left for the nearest bracket. For "<a>" with the caret at 3, i stops at 2 on the
        // ">", the tag start is 1, and the caret moves to 1. A "<" found first, or no bracket at
        // all, means there is no finished tag to go into.
        while (i >= 0 && text[i] != u'<' && text[i] != u'>')
            --i;
        if (i >= 0 && text[i] == u'>') {
            const int s = GetTagStartAt(text, i);
            if (s > 0 && tagNameAt(s).toLower() == tag.toLower()) {
                edit->SetSelStart(s);
                start = s;
            }
        }
    }
    if (start > 0) {
        TTagData data;
        data.TagStart = start;
        // Besides the name and the end of the tag, this second parse looks for the attribute and
        // reports where its value begins.
        data.SearchParam = name.toLower();
        ParseTagData(text, data);
        if (data.TagName.toLower() == tag.toLower()) {
            // A tag that is not closed yet has no end and is taken to reach the end of the text.
            // Both ends count from 1 and are included: start 1 and end 3 give the three characters
            // of "<a>".
            const int end = data.TagEnd > 0 ? data.TagEnd : int(text.size());
            const QString tagText = text.mid(start - 1, end - start + 1);
            if (data.SearchValueStart > 0) {
                // A name alone ("hidden"): the caret goes right after it.
                edit->SetSelStart(data.SearchBare ? data.SearchValueStart - 1
                                                  : data.SearchValueStart);
            } else if (TagHoldsAttribute(tagText, name)) {
                const QRegularExpression at(QStringLiteral("[\\s<]") +
                                                QRegularExpression::escape(name),
                                            QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch m = at.match(tagText);
                // The match counts from the start of the tag and is moved to its place in the
                // document: a tag starting at 5 and a match ending at 8 put the caret at 12.
                if (m.hasMatch())
                    edit->SetSelStart(start - 1 + int(m.capturedEnd()));
            } else {
                // No position is passed, which is why the caret was moved into the tag above when
                // it stood behind it.
                MarkupAuthoring().SetTagAttribute(name, QString(), tafKeepEmpty);
            }
            Inserted();
            return;
        }
    }
    // No matching tag at the caret: a name-only attribute is inserted as it is, any other is put
    // around the selection, so that selected text becomes its value.
    if (boolean)
        InsertTextAtCaret(name);
    else
        SurroundSelection(name + QStringLiteral("=\""), QStringLiteral("\""));
    Inserted();
}

void TpnObjects::InsertScriptMember(TMirrorNode* Member) {
    if (!ChildFormManager || !ChildFormManager->ActiveChild() || !FFile)
        return;
    const TMirrorNode* object = SelectedNode(FTreeMain);
    // A group is no member; in a simple section every entry is one.
    if (!object || (!lbSimpleSec && Member->Parent() == FMemberModel->Root()))
        return;
    // A missing "%type" reads as 0 and so gives the form with the object's name: Math and abs
    // become "Math.abs".
    const QString objectName = object->Info.Text;
    // An object used by its name (window, Math) gives "object.member"; a type reached through
    // instances (HTMLInputElement) the member alone.
    if (FFile->ReadInteger(objectName, QStringLiteral("%type"), 0) != 0)
        InsertTextAtCaret(Member->Info.Text);
    else
        InsertTextAtCaret(objectName + u'.' + Member->Info.Text);
    Inserted();
}

// ---- events -------------------------------------------------------------------------------------

bool TpnObjects::eventFilter(QObject* Watched, QEvent* Event) {
    for (QTreeView* tree : {FTreeMain, FFilteredTreeMain, FTree}) {
        if (Watched == tree) {
            // By the time a key is released the tree has moved its current row, so the members
            // follow the arrow keys. The member tree is left out because it has nothing to load.
            if (Event->type() == QEvent::KeyRelease && tree != FTree) {
                ActivateObject(tree);
            } else if (Event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(Event)->key();
                // Return and the keypad's Enter do what a double click does. The true result keeps
                // the key from the tree's own handling.
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    if (tree == FTree)
                        TreeDblClick();
                    else if (tree == FFilteredTreeMain)
                        FilteredTreeMainDblClick();
                    else
                        TreeMainDblClick();
                    return true;
                }
            }
        } else if (Watched == tree->viewport() && Event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(Event);
            // Once a drag has been started the move is used up, and the view must not act on it as
            // well.
            if (BeginDragIfSelected(tree, move->buttons(), move->position().toPoint()))
                return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
