/*
 * Shows the code library as a tree with a filter box and wires its commands to the node operations
 * shared with the Library Editor. The selection of tvLibrary is what every command works on:
 * tvFilter holds only copies of matching nodes, and selecting one there selects its linked node in
 * tvLibrary. New, Edit and Delete go through LibraryChanged, which saves the library and refreshes
 * what depends on it. The Library Editor reaches the panel through two global hooks that live
 * exactly as long as the panel.
 */
#include "commands/librarypanel.h"

#include "commands/libraryeditor.h"
#include "commands/shortcuts.h"
#include "commands/snippetlibrary.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Set by the constructor, cleared by the destructor of the panel it points to.
TpnLibrary* GPanel = nullptr;

// A filter node's library node.
constexpr int LinkRole = LibraryImageRole + 1;

// Null while there is no library. Callers fetch it again for each operation instead of keeping the
// pointer, and do nothing on null.
TFolderCollection* LibraryRoot() {
    TSnippetLibrary* library = SnippetLibrary();
    return library ? library->Folders.get() : nullptr;
}

} // namespace

TpnLibrary* LibraryPanel() {
    return GPanel;
}

TpnLibrary::TpnLibrary(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("pnLibrary"));
    setWindowTitle(tr("Library"));
    GPanel = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    tbLibrary = new QToolBar(this);
    tbLibrary->setIconSize(QSize(16, 16));
    layout->addWidget(tbLibrary);
    edFilter = new QLineEdit(this);
    edFilter->setPlaceholderText(tr("Filter"));
    edFilter->setClearButtonEnabled(true);
    layout->addWidget(edFilter);
    tvLibrary = new TLibraryTree(this);
    tvLibrary->setObjectName(QStringLiteral("tvLibrary"));
    tvFilter = new TLibraryTree(this);
    tvFilter->setObjectName(QStringLiteral("tvFilter"));
    tvFilter->setDragEnabled(false);
    tvFilter->setAcceptDrops(false);
    tvFilter->viewport()->setAcceptDrops(false);
    tvFilter->hide();
    layout->addWidget(tvLibrary, 1);
    layout->addWidget(tvFilter, 1);

    const auto action = [this](const QString& Icon, const QString& Caption, const QString& Hint) {
        auto* a = new QAction(QIcon::fromTheme(Icon), Caption, this);
        a->setToolTip(Hint);
        return a;
    };
    actInsert = action(QStringLiteral("insert-text"), tr("&Insert"), tr("Insert Snippet"));
    actNewSnippet =
        action(QStringLiteral("document-new"), tr("&New Snippet..."), tr("New Snippet"));
    actEditSnippet =
        action(QStringLiteral("document-properties"), tr("&Edit Snippet..."), tr("Edit Snippet"));
    actDelete = action(QStringLiteral("edit-delete"), tr("&Delete"), tr("Delete"));
    actLibraryEditor = action(QStringLiteral("accessories-text-editor"), tr("&Library Editor..."),
                              tr("Edit Library"));
    pmLibrary = new QMenu(this);
    // Toolbar and menu share the same QAction objects, so UpdateLibraryActions switches both at
    // once. Only the separators are made anew for each.
    for (QWidget* bar : {static_cast<QWidget*>(tbLibrary), static_cast<QWidget*>(pmLibrary)}) {
        const auto add = [bar](QAction* A) { bar->addAction(A); };
        const auto separator = [bar] {
            auto* s = new QAction(bar);
            s->setSeparator(true);
            bar->addAction(s);
        };
        add(actInsert);
        separator();
        add(actNewSnippet);
        add(actEditSnippet);
        separator();
        add(actDelete);
        separator();
        add(actLibraryEditor);
    }

    connect(actInsert, &QAction::triggered, this, &TpnLibrary::InsertSelected);
    connect(actNewSnippet, &QAction::triggered, this, &TpnLibrary::NewSnippet);
    connect(actEditSnippet, &QAction::triggered, this, &TpnLibrary::EditSnippet);
    connect(actDelete, &QAction::triggered, this, &TpnLibrary::DeleteSnippet);
    connect(actLibraryEditor, &QAction::triggered, this, [this] { EditLibrary(window()); });
    connect(edFilter, &QLineEdit::textChanged, this, &TpnLibrary::ApplyFilter);
    connect(tvLibrary->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TpnLibrary::UpdateLibraryActions);
    // Mirrors the filter's selection into the hidden library tree. Without it Insert, Edit and
    // Delete would act on whatever was selected there before filtering.
    connect(tvFilter->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tvLibrary->SelectNode(LinkedNode(tvFilter->SelectedNode())); });
    for (TLibraryTree* tree : {tvLibrary, tvFilter}) {
        tree->viewport()->installEventFilter(this);
        connect(tree, &QTreeView::doubleClicked, this, &TpnLibrary::InsertSelected);
    }
    // Only tvLibrary gets drop handlers; tvFilter has dragging and dropping turned off, since its
    // nodes are copies with no place of their own in the library.
    tvLibrary->OnCanDrop = [](QStandardItem* Dragged, QStandardItem* Target) {
        TFolderCollection* root = LibraryRoot();
        return root && CanDropInLibraryPanel(*root, Dragged, Target);
    };
    tvLibrary->OnDrop = [this](QStandardItem* Dragged, QStandardItem* Target) {
        if (TFolderCollection* root = LibraryRoot())
            DropInLibraryPanel(*root, *tvLibrary, Dragged, Target);
    };
    // Both hooks capture this panel, so the destructor has to clear them before the panel is gone.
    OnLibraryPanelSaveExpand = [this] { SaveExpand(); };
    OnLibraryPanelRefresh = [this] { RefreshLibrary(); };
    UpdateLibraryActions();
}

TpnLibrary::~TpnLibrary() {
    if (GPanel == this)
        GPanel = nullptr;
    OnLibraryPanelSaveExpand = nullptr;
    OnLibraryPanelRefresh = nullptr;
    // The tree is still alive here: child widgets are deleted by the QWidget base destructor,
    // after this body. The expanded states go into the library first so that the save below writes
    // them.
    SaveExpand();
    SaveSnippetLibrary();
}

void TpnLibrary::showEvent(QShowEvent* Event) {
    // The folders the user opened since the last save stay open across the reload.
    if (tvLibrary->Model()->rowCount() > 0)
        SaveExpand();
    // Loads the library on every show, so changes made while the panel was hidden appear.
    RefreshLibrary();
    QWidget::showEvent(Event);
}

bool TpnLibrary::eventFilter(QObject* Watched, QEvent* Event) {
    TLibraryTree* tree = Watched == tvLibrary->viewport()  ? tvLibrary
                         : Watched == tvFilter->viewport() ? tvFilter
                                                           : nullptr;
    if (tree && Event->type() == QEvent::MouseButtonPress) {
        // A press selects the node under the pointer, or nothing; the right button then opens
        // the menu there.
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // For a press in the filter tree this also moves the library tree's selection, through
        // selectionChanged, before the menu's actions are updated below.
        tree->SelectNode(tree->NodeFromIndex(tree->indexAt(mouse->position().toPoint())));
        if (mouse->button() == Qt::RightButton) {
            // The active editor may have changed since the last selection, so Insert is judged
            // again just before the menu opens.
            UpdateLibraryActions();
            pmLibrary->popup(mouse->globalPosition().toPoint());
            // The right press ends here; other presses go on to the tree, which needs them for
            // dragging and double clicks.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TpnLibrary::RefreshLibrary() {
    if (TSnippetLibrary* library = SnippetLibrary())
        library->LoadTree(*tvLibrary);
    // The filter nodes link to library nodes that the reload has replaced, so the results are
    // built again.
    if (!edFilter->text().isEmpty())
        ApplyFilter(edFilter->text());
    // Called directly because Qt emits no selectionChanged when a model is reset.
    UpdateLibraryActions();
}

void TpnLibrary::SaveExpand() {
    if (TSnippetLibrary* library = SnippetLibrary())
        library->SaveExpand(*tvLibrary);
}

void TpnLibrary::UpdateLibraryActions() {
    QStandardItem* node = tvLibrary->SelectedNode();
    // Insert and Edit need a snippet, while New and Delete also accept a folder. Insert needs an
    // active editor as well.
    const bool snippet = node && !IsFolderNode(node);
    actInsert->setEnabled(snippet && GetActiveEditor() != nullptr);
    actEditSnippet->setEnabled(snippet);
    actNewSnippet->setEnabled(node != nullptr);
    actDelete->setEnabled(node != nullptr);
}

// Also the double click handler of both trees. A double click in the filter works because its
// first press has already selected the linked library node.
void TpnLibrary::InsertSelected() {
    TEasyEdit* editor = GetActiveEditor();
    TFolderCollection* root = LibraryRoot();
    if (!editor || !root)
        return;
    const TSnippetCollectionItem* snippet = SnippetOfNode(*root, tvLibrary->SelectedNode());
    if (!snippet)
        return;
    // Copies: a prompt's input box lets the user reach the library meanwhile.
    const QString before = snippet->Contents1;
    const QString after = snippet->Contents2;
    InsertSnippetText(*editor, before, after);
    editor->setFocus();
}

// The three commands call this even after a cancelled dialog, because the node operations do not
// report whether anything changed.
void TpnLibrary::LibraryChanged() {
    SaveSnippetLibrary();
    LoadCodeTemplates(nullptr);
    BuildKBShortcutList();
}

void TpnLibrary::NewSnippet() {
    TFolderCollection* root = LibraryRoot();
    if (!root)
        return;
    QString text;
    if (TEasyEdit* editor = GetActiveEditor()) {
        text = editor->GetSelText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    NewLibrarySnippet(*root, *tvLibrary, this, text);
    // Clearing a non-empty filter fires textChanged, and ApplyFilter then brings the library tree
    // back, where the new node can be seen even if it would not have matched.
    edFilter->clear();
    LibraryChanged();
}

void TpnLibrary::EditSnippet() {
    TFolderCollection* root = LibraryRoot();
    if (!root)
        return;
    // The name or call word may have changed, so the results are matched afresh afterwards.
    EditSelectedLibrarySnippet(*root, *tvLibrary, this);
    if (!edFilter->text().isEmpty())
        ApplyFilter(edFilter->text());
    LibraryChanged();
}

void TpnLibrary::DeleteSnippet() {
    TFolderCollection* root = LibraryRoot();
    if (!root)
        return;
    DeleteLibraryNode(*root, *tvLibrary);
    ApplyFilter(edFilter->text());
    LibraryChanged();
}

// The link is a persistent index, which follows its node when rows shift and turns invalid when
// the node is removed; the result is then null.
QStandardItem* TpnLibrary::LinkedNode(const QStandardItem* FilterNode) const {
    if (!FilterNode)
        return nullptr;
    const QPersistentModelIndex link = FilterNode->data(LinkRole).value<QPersistentModelIndex>();
    return link.isValid() ? tvLibrary->Model()->itemFromIndex(link) : nullptr;
}

// Copies the node with its chain of parents into the filter tree, reusing the folders already
// there. After "for" under PHP, Loops, a match "foreach" in the same folder adds one node only.
void TpnLibrary::AddFilteredPath(QStandardItem* Node) {
    QList<QStandardItem*> chain;
    for (QStandardItem* n = Node; n; n = n->parent())
        chain.prepend(n);
    QStandardItem* parent = tvFilter->Model()->invisibleRootItem();
    QStandardItem* parentNode = nullptr;
    for (QStandardItem* n : std::as_const(chain)) {
        QStandardItem* found = nullptr;
        // Text alone is not enough: a folder and a snippet in the same place may share a title.
        for (int i = 0; i < parent->rowCount() && !found; ++i)
            if (parent->child(i)->text() == n->text() &&
                IsFolderNode(parent->child(i)) == IsFolderNode(n))
                found = parent->child(i);
        if (!found) {
            found = tvFilter->AddNode(parentNode, n->text(), n->data(LibraryImageRole).toInt());
            found->setData(QVariant::fromValue(QPersistentModelIndex(n->index())), LinkRole);
            // Opens all folders above the new node, so matches show without a click.
            for (QStandardItem* p = parentNode; p; p = p->parent())
                tvFilter->setExpanded(p->index(), true);
        }
        parent = found;
        parentNode = found;
    }
}

// Matches snippets by title or call word, ignoring case: "FOR" finds the title "Foreach" and the
// call word "forr". Folders are not matched themselves and appear only as the path to a match.
void TpnLibrary::ApplyFilter(const QString& Text) {
    const QString filter = Text.toLower();
    TFolderCollection* root = LibraryRoot();
    if (filter.isEmpty() || !root) {
        tvFilter->hide();
        tvLibrary->show();
        return;
    }
    tvFilter->setUpdatesEnabled(false);
    tvFilter->Model()->clear();
    for (QStandardItem* node : tvLibrary->AllNodes()) {
        if (IsFolderNode(node))
            continue;
        const TSnippetCollectionItem* snippet = SnippetOfNode(*root, node);
        // A node that resolves to no snippet can still match by its title.
        const QString word = snippet ? snippet->CallWord.toLower() : QString();
        if (node->text().toLower().contains(filter) || word.contains(filter))
            AddFilteredPath(node);
    }
    tvFilter->setUpdatesEnabled(true);
    tvLibrary->hide();
    tvFilter->show();
}
