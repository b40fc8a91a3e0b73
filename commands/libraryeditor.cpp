/*
 * Edits the snippet library through two structures kept in step: the collections of folders and
 * snippets, and the tree nodes that show them. A node leads to its item by its text, so titles
 * must differ within a collection, and an operation changes the item first and its node after. The
 * same node operations and drop rules serve the Library Editor and the library panel. The Snippet
 * Editor works on copies of a snippet's values, while the Library Editor changes the library
 * directly and saves it in done, however it is closed.
 */
#include "commands/libraryeditor.h"

#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/userprompts.h"
#include "documents/activeeditor.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/interfacehelpers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// EditLibrary calls the first before it opens the editor and the second once the editor is gone.
// Either may be left empty.
std::function<void()> OnLibraryPanelSaveExpand;
std::function<void()> OnLibraryPanelRefresh;

namespace {

const QString LibraryCaption = QStringLiteral("Library");

// Gives null when no item answers to the node; the callers here test for that before they use the
// result.
TXMLCollectionItem* ItemOfNode(const TFolderCollection& Root, const QStandardItem* Node) {
    if (IsFolderNode(Node))
        return FolderOfNode(Root, Node);
    return SnippetOfNode(Root, Node);
}

// Whether Collection holds an item titled Title other than Item.
bool TitleTaken(const TXMLCollection& Collection, const QString& Title,
                const TXMLCollectionItem* Item) {
    // The casts let one loop serve folder and snippet collections. Titles are compared with case,
    // so "Mail" and "mail" can stand side by side. Subfolders and snippets of a folder are
    // separate collections, so one of each may share a title.
    for (int i = 0; i < Collection.Count(); ++i) {
        const TXMLCollectionItem* other = Collection.GetXMLCollectionItem(i);
        // An item does not compete with its own title. A null Item, as for a new snippet, leaves
        // nothing out.
        if (other == Item)
            continue;
        if (const auto* f = dynamic_cast<const TFolderCollectionItem*>(other);
            f && f->Title == Title)
            return true;
        if (const auto* s = dynamic_cast<const TSnippetCollectionItem*>(other);
            s && s->Title == Title)
            return true;
    }
    return false;
}

// A node counts as inside itself. For the folder C in A/B/C and the ancestor A the loop visits C,
// B and A and gives true; this is how a folder is kept from being dropped into its own subtree.
bool IsInside(const QStandardItem* Node, const QStandardItem* Ancestor) {
    for (const QStandardItem* n = Node; n; n = n->parent())
        if (n == Ancestor)
            return true;
    return false;
}

// Moves Item to the end of Collection, which may be its own.
void MoveItemToEnd(TXMLCollectionItem& Item, TXMLCollection& Collection) {
    // Within its own collection the item does not add to the count, so the last index is Count() -
    // 1.
    if (Item.Collection() == &Collection)
        Item.SetIndex(Collection.Count() - 1);
    else
        Item.SetCollection(&Collection);
}

// The row a folder's node takes under a folder node: after its subfolder nodes, before its
// snippet nodes.
int FolderRowUnder(const QStandardItem* Parent) {
    // With two subfolders and three snippets the first snippet is at row 2, and that is the
    // answer; without snippets it is the row count.
    for (int i = 0; i < Parent->rowCount(); ++i)
        if (!IsFolderNode(Parent->child(i)))
            return i;
    return Parent->rowCount();
}

// The drop checks both trees share: Dragged's item may go into the folder of FolderNode (the
// root for none) without taking another item's title.
bool FitsInto(const TFolderCollection& Root, QStandardItem* Dragged, QStandardItem* FolderNode) {
    const TXMLCollectionItem* item = ItemOfNode(Root, Dragged);
    if (!item)
        return false;
    const TXMLCollection* target = nullptr;
    // The kind of Dragged is not looked at here: CanDropInLibraryEditor lets only folders through
    // to this branch, since the root collection holds folders.
    if (!FolderNode) {
        target = &Root;
    } else {
        const TFolderCollectionItem* folder = FolderOfNode(Root, FolderNode);
        if (!folder)
            return false;
        // A folder competes with the target's subfolders and a snippet with its snippets. The cast
        // gives both branches of the choice one pointer type.
        target = IsFolderNode(Dragged)
                     ? static_cast<const TXMLCollection*>(folder->SubFolders.get())
                     : folder->Snippets.get();
    }
    // The item itself is left out of the comparison, so a drop into the folder it is already in is
    // not refused for its own title.
    return !TitleTaken(*target, Dragged->text(), item);
}

// A snippet or folder into the folder of FolderNode (a folder into the root for none), item
// and node.
void MoveInto(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Dragged,
              QStandardItem* FolderNode) {
    // Both items are looked up before anything is moved. If either is missing, neither the
    // collections nor the tree are touched and the two stay in step.
    if (IsFolderNode(Dragged)) {
        TFolderCollectionItem* folder = FolderOfNode(Root, Dragged);
        if (!folder)
            return;
        if (!FolderNode) {
            MoveItemToEnd(*folder, Root);
            Tree.MoveNode(Dragged, nullptr, Tree.Model()->rowCount());
            return;
        }
        TFolderCollectionItem* target = FolderOfNode(Root, FolderNode);
        if (!target)
            return;
        MoveItemToEnd(*folder, *target->SubFolders);
        Tree.MoveNode(Dragged, FolderNode, FolderRowUnder(FolderNode));
        return;
    }
    TSnippetCollectionItem* snippet = SnippetOfNode(Root, Dragged);
    TFolderCollectionItem* target = FolderOfNode(Root, FolderNode);
    if (!snippet || !target)
        return;
    MoveItemToEnd(*snippet, *target->Snippets);
    // Snippets go after everything else in the folder, which matches the item's place at the end
    // of its collection. DropInLibraryPanel relies on this to find the moved node again.
    Tree.MoveNode(Dragged, FolderNode, FolderNode->rowCount());
}

// The star also admits an empty text, so a snippet may go without a callword.
const char* const CallWordPattern = "[A-Za-z0-9]*";

} // namespace

// ---- Snippet Editor -----------------------------------------------------------------------------

TfmLibSnippet::TfmLibSnippet(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("fmLibSnippet"));
    setWindowTitle(tr("Snippet Editor"));
    resize(520, 460);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    auto* nameLabel = new QLabel(tr("&Name:"), this);
    nameLabel->setBuddy(edName);
    form->addRow(nameLabel, edName);
    layout->addLayout(form);
    // Makes one labelled multi-line box. The two boxes share the spare height equally, as both get
    // a stretch of 1.
    const auto memo = [this, layout](const QString& Caption) {
        auto* label = new QLabel(Caption, this);
        auto* edit = new QPlainTextEdit(this);
        // Tab types a tab character into the snippet instead of moving on to the next field.
        edit->setTabChangesFocus(false);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit, 1);
        return edit;
    };
    memBefore = memo(tr("Insert &before caret:"));
    memAfter = memo(tr("Insert &after caret:"));
    auto* keys = new QFormLayout;
    hkShortcut = new THotKeyEdit(this);
    auto* keyLabel = new QLabel(tr("&Shortcut key:"), this);
    keyLabel->setBuddy(hkShortcut);
    keys->addRow(keyLabel, hkShortcut);
    edCallWord = new QLineEdit(this);
    // Letters A to Z, digits: whatever else is typed or pasted is dropped.
    edCallWord->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromLatin1(CallWordPattern)), edCallWord));
    auto* wordLabel = new QLabel(tr("&Callword:"), this);
    wordLabel->setBuddy(edCallWord);
    keys->addRow(wordLabel, edCallWord);
    layout->addLayout(keys);
    lblTokens = new QLabel(tr("Replacement tokens make the snippet ask for custom values upon "
                              "insertion. <a href=\"tokens\">Learn more</a>"),
                           this);
    lblTokens->setWordWrap(true);
    lblTokens->setTextFormat(Qt::RichText);
    connect(lblTokens, &QLabel::linkActivated, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuTools)); });
    layout->addWidget(lblTokens);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnHelp = buttons->addButton(QDialogButtonBox::Help);
    layout->addWidget(buttons);
    // OK runs this class's own accept, which can refuse and keep the dialog open.
    connect(btnOK, &QPushButton::clicked, this, &TfmLibSnippet::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmLibSnippet::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuTools)); });
    edName->setFocus();
}

void TfmLibSnippet::SetValues(const QString& Name, const QString& Before, const QString& After,
                              int ShortCut, const QString& CallWord) {
    // The boxes hold lines; the stored parts may break them with CR LF.
    const auto lines = [](QString Text) {
        // The pairs go first: replacing the single CR first would turn "a\r\nb" into two line
        // breaks instead of one.
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return Text.replace(u'\r', u'\n');
    };
    edName->setText(Name);
    memBefore->setPlainText(lines(Before));
    memAfter->setPlainText(lines(After));
    hkShortcut->SetShortCut(quint16(ShortCut));
    edCallWord->setText(CallWord);
    // The key the snippet came with; accept does not check it again as long as it is kept.
    prevKey = quint16(ShortCut);
}

void TfmLibSnippet::showEvent(QShowEvent* Event) {
    // Taken again from the field at each showing, so the key to compare with is the one the user
    // starts from, even without SetValues.
    prevKey = hkShortcut->ShortCut();
    QDialog::showEvent(Event);
}

void TfmLibSnippet::accept() {
    const quint16 key = hkShortcut->ShortCut();
    // Zero means no key and needs no check. An unchanged key is passed over because the snippet
    // being edited may itself be the one that holds it.
    if (key != 0 && key != prevKey && !CheckKBShortcutFree(key)) {
        hkShortcut->setFocus();
        return;
    }
    if (OnCheckName) {
        // The check returns the text of its refusal, empty when the name will do. A refused name
        // puts the focus back on the field and leaves the dialog open with all entries kept.
        const QString refusal = OnCheckName(edName->text());
        if (!refusal.isEmpty()) {
            AskUser(windowTitle(), refusal, QMessageBox::Information, QMessageBox::Ok);
            edName->setFocus();
            return;
        }
    }
    QDialog::accept();
}

namespace {

// Runs the Snippet Editor over the values; true on OK with the values as entered.
bool RunSnippetEditor(QWidget* Owner, QString& Name, QString& Before, QString& After, int& ShortCut,
                      QString& CallWord, std::function<QString(const QString&)> CheckName) {
    TfmLibSnippet dialog(Owner);
    dialog.SetValues(Name, Before, After, ShortCut, CallWord);
    dialog.OnCheckName = std::move(CheckName);
    // The caller's variables are written only after this test, so Cancel leaves them as they were.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Name = dialog.edName->text();
    // toPlainText separates lines with LF, so a part that came in with CR LF goes back with LF.
    Before = dialog.memBefore->toPlainText();
    After = dialog.memAfter->toPlainText();
    ShortCut = dialog.hkShortcut->ShortCut();
    CallWord = dialog.edCallWord->text();
    return true;
}

std::function<QString(const QString&)> NameCheck(const TSnippetCollection* Folder,
                                                 const TSnippetCollectionItem* Self) {
    // Without a folder there is nothing to compare with: the empty function makes accept skip the
    // name check.
    if (!Folder)
        return {};
    return [Folder, Self](const QString& Name) {
        // The name is compared in the form in which it will be stored, without backslashes;
        // otherwise a typed name could pass here and still match an existing title once it is
        // stripped.
        if (!TitleTaken(*Folder, WithoutBackslashes(Name), Self))
            return QString();
        return QStringLiteral("The folder already holds a snippet named \"%1\". Please enter a "
                              "different name.")
            .arg(WithoutBackslashes(Name));
    };
}

} // namespace

bool EditLibrarySnippet(QWidget* Owner, TSnippetCollectionItem& Snippet,
                        const TSnippetCollection* Folder) {
    // The dialog edits copies, so a cancelled edit leaves the snippet as it was. The snippet is
    // passed to the check as well, so that it may keep its own name.
    QString name = Snippet.Title, before = Snippet.Contents1, after = Snippet.Contents2;
    QString word = Snippet.CallWord;
    int key = Snippet.ShCut;
    if (!RunSnippetEditor(Owner, name, before, after, key, word, NameCheck(Folder, &Snippet)))
        return false;
    Snippet.Title = WithoutBackslashes(name);
    Snippet.Contents1 = before;
    Snippet.Contents2 = after;
    Snippet.ShCut = key;
    Snippet.CallWord = word;
    return true;
}

bool EditSnippetFields(QWidget* Owner, QString& Name, QString& Before, QString& After,
                       int& ShortCut, QString& CallWord) {
    // No folder is known here, so no name is refused, and Name comes back as typed, backslashes
    // included.
    return RunSnippetEditor(Owner, Name, Before, After, ShortCut, CallWord, {});
}

// ---- Node operations ----------------------------------------------------------------------------

QStandardItem* TargetFolderNode(const TLibraryTree& Tree) {
    // A selected folder stands for itself and a selected snippet for the folder that holds it;
    // without a selection the result is null.
    QStandardItem* node = Tree.SelectedNode();
    if (node && !IsFolderNode(node))
        node = TLibraryTree::ParentNode(node);
    return node;
}

void NewLibrarySnippet(TFolderCollection& Root, TLibraryTree& Tree, QWidget* Owner,
                       const QString& Before) {
    QStandardItem* folderNode = TargetFolderNode(Tree);
    if (!folderNode)
        return;
    TFolderCollectionItem* folder = FolderOfNode(Root, folderNode);
    QString name, before = Before, after, word;
    int key = 0;
    if (!RunSnippetEditor(Owner, name, before, after, key, word,
                          NameCheck(folder ? folder->Snippets.get() : nullptr, nullptr)))
        return;
    name = WithoutBackslashes(name);
    // Looked up again: the folder may be gone while the dialog was open.
    folder = FolderOfNode(Root, folderNode);
    // The node is added only once the collection has taken the snippet, so the tree does not show
    // one that was not stored.
    if (!folder || !folder->Snippets->AddSnippet(name, before, key, word, after))
        return;
    Tree.AddNode(folderNode, name, liSnippet);
    // The folder is selected, not the new snippet. This keeps New Snippet enabled in the editor,
    // and the next one goes into the same folder.
    Tree.SelectNode(folderNode);
}

void EditSelectedLibrarySnippet(TFolderCollection& Root, TLibraryTree& Tree, QWidget* Owner) {
    QStandardItem* node = Tree.SelectedNode();
    QStandardItem* folderNode = TargetFolderNode(Tree);
    TFolderCollectionItem* folder = FolderOfNode(Root, folderNode);
    if (!node || !folder)
        return;
    TSnippetCollectionItem* snippet = FindLibrarySnippet(*folder->Snippets, node->text());
    if (!snippet || !EditLibrarySnippet(Owner, *snippet, folder->Snippets.get()))
        return;
    // The node must carry the new title, as later lookups go by its text.
    node->setText(snippet->Title);
}

void DeleteLibraryNode(TFolderCollection& Root, TLibraryTree& Tree) {
    QStandardItem* node = Tree.SelectedNode();
    if (!node)
        return;
    TXMLCollectionItem* item = ItemOfNode(Root, node);
    if (!item)
        return;
    if (IsFolderNode(node)) {
        // An empty folder is deleted without a question; one with children, and any snippet, needs
        // a Yes.
        if (node->hasChildren() &&
            AskUser(LibraryCaption,
                    QStringLiteral("You are about to delete the selected folder with its snippets "
                                   "and subfolders.\r\n\r\nAre you sure you want to delete the "
                                   "selected folder?"),
                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    } else if (AskUser(LibraryCaption,
                       QStringLiteral("Are you sure you want to delete the selected snippet?"),
                       QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // Looked up again after the question.
    item = ItemOfNode(Root, node);
    if (!item)
        return;
    item->Collection()->Delete(item->Index());
    // A top-level node has no parent in Qt's model, so its row is taken from the invisible root.
    // The item is deleted before the node because the node is what leads to it.
    QStandardItem* parent = node->parent() ? node->parent() : Tree.Model()->invisibleRootItem();
    parent->removeRow(node->row());
}

void AddNewFolder(TFolderCollection& Root, TLibraryTree& Tree, bool Subfolder) {
    QStandardItem* reference = TargetFolderNode(Tree);
    // With a snippet of A/B selected, Subfolder puts the new folder into B, while New Folder puts
    // it beside B in A.
    QStandardItem* parentNode = Subfolder ? reference : TLibraryTree::ParentNode(reference);
    QString name;
    if (!InputValue(QStringLiteral("New Folder"), QStringLiteral("Enter Folder Name:"), name))
        return;
    name = WithoutBackslashes(name);
    TFolderCollectionItem* parent = parentNode ? FolderOfNode(Root, parentNode) : nullptr;
    TFolderCollection& target = parent ? *parent->SubFolders : Root;
    // When the parent node has no item the folder goes into the root collection, so its node has
    // to go to the top level too.
    if (!parent)
        parentNode = nullptr;
    if (!target.AddFolder(name))
        return;
    QStandardItem* node = Tree.AddNode(parentNode, name, liFolder);
    // Its node goes after the folders of its place, before their snippets.
    if (parentNode)
        node = Tree.MoveNode(node, parentNode, FolderRowUnder(parentNode));
    Tree.SelectNode(node);
}

bool MoveLibraryNode(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Node, bool Up) {
    TXMLCollectionItem* item = ItemOfNode(Root, Node);
    if (!item)
        return false;
    // The index counts within the item's own collection, not in rows. In a folder with two
    // subfolders the first snippet has index 0 but row 2: moving it up is refused here, so it
    // cannot slip in among the folders.
    const int index = item->Index();
    const int count = item->Collection()->Count();
    if ((Up && index <= 0) || (!Up && index >= count - 1))
        return false;
    item->SetIndex(Up ? index - 1 : index + 1);
    const int row = Node->row();
    // The target row is counted with the node still in its old place. Going down from row 1 means
    // row 3, before the node that is two further on; going up from row 1 means row 0.
    Tree.MoveNode(Node, TLibraryTree::ParentNode(Node), Up ? row - 1 : row + 2);
    return true;
}

// Called after the view has already put the typed text into the node. The old text is restored
// first, so a refused title leaves the node as it was before the edit.
bool RenameLibraryNode(TFolderCollection& Root, QStandardItem* Node, const QString& OldText,
                       const QString& NewText) {
    const QString title = WithoutBackslashes(NewText);
    // The item is found under the node's old text.
    Node->setText(OldText);
    TXMLCollectionItem* item = ItemOfNode(Root, Node);
    // An empty title is refused, also when nothing is left once the backslashes are taken out, and
    // so is one that another item of the same collection has.
    if (!item || title.isEmpty() || TitleTaken(*item->Collection(), title, item))
        return false;
    if (auto* f = dynamic_cast<TFolderCollectionItem*>(item))
        f->Title = title;
    else if (auto* s = dynamic_cast<TSnippetCollectionItem*>(item))
        s->Title = title;
    Node->setText(title);
    return true;
}

bool CanDropInLibraryEditor(const TFolderCollection& Root, QStandardItem* Dragged,
                            QStandardItem* Target) {
    if (!Dragged || Dragged == Target)
        return false;
    // No target means the root, which takes folders but no snippets.
    if (!Target)
        return IsFolderNode(Dragged) && FitsInto(Root, Dragged, nullptr);
    // A folder cannot go into itself or into a folder below it, as that would cut its branch off
    // from the tree. Snippets are no targets here.
    if (!IsFolderNode(Target) || IsInside(Target, Dragged))
        return false;
    return FitsInto(Root, Dragged, Target);
}

void DropInLibraryEditor(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Dragged,
                         QStandardItem* Target) {
    // The rule is tested again at the drop, so a caller need not have asked before.
    if (CanDropInLibraryEditor(Root, Dragged, Target))
        MoveInto(Root, Tree, Dragged, Target);
}

bool CanDropInLibraryPanel(const TFolderCollection& Root, QStandardItem* Dragged,
                           QStandardItem* Target) {
    if (!Dragged || !Target)
        return false;
    // This test comes before the one for equal nodes, so a folder dropped on itself is refused,
    // while a snippet dropped on itself is taken without effect.
    if (IsFolderNode(Dragged) && IsFolderNode(Target) && IsInside(Target, Dragged))
        return false;
    if (Dragged == Target)
        return true; // taken, and nothing happens
    if (IsFolderNode(Dragged) && !IsFolderNode(Target))
        return true; // taken, and nothing happens
    // A snippet as target stands for the folder it lies in.
    return FitsInto(Root, Dragged,
                    IsFolderNode(Target) ? Target : TLibraryTree::ParentNode(Target));
}

void DropInLibraryPanel(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Dragged,
                        QStandardItem* Target) {
    // Some drops are accepted without effect, so a true answer is not enough to move something:
    // equal nodes are sorted out here, and a folder on a snippet further down.
    if (!CanDropInLibraryPanel(Root, Dragged, Target) || Dragged == Target)
        return;
    if (IsFolderNode(Target)) {
        MoveInto(Root, Tree, Dragged, Target);
        return;
    }
    if (IsFolderNode(Dragged))
        return;
    // Into the target's folder, just before the target.
    QStandardItem* folderNode = TLibraryTree::ParentNode(Target);
    // MoveInto returns silently when an item is missing, and the lines after it would then take
    // another node for the moved one. Both items are therefore checked first.
    if (!SnippetOfNode(Root, Dragged) || !FolderOfNode(Root, folderNode))
        return;
    MoveInto(Root, Tree, Dragged, folderNode);
    QStandardItem* moved = folderNode->child(folderNode->rowCount() - 1);
    // The snippet climbs from the end until Target follows it. With S1, S2, S3 and a drop on S2 it
    // starts at row 3 and goes up twice, giving S1, X, S2, S3. MoveLibraryNode moves item and node
    // together, so the stored order follows the tree.
    while (moved->row() > 0 && folderNode->child(moved->row() + 1) != Target)
        if (!MoveLibraryNode(Root, Tree, moved, true))
            break;
}

// ---- Library Editor -----------------------------------------------------------------------------

TfmLibEdit::TfmLibEdit(TSnippetLibrary& Library, QWidget* AParent)
    : QDialog(AParent), Folders(Library.Folders.get()), FLibrary(Library) {
    setObjectName(QStringLiteral("fmLibEdit"));
    setWindowTitle(tr("Library Editor"));
    resize(560, 440);
    auto* layout = new QHBoxLayout(this);
    tvLibrary = new TLibraryTree(this);
    layout->addWidget(tvLibrary, 1);
    auto* column = new QVBoxLayout;
    const auto button = [this, column](const QString& Caption) {
        return AddColumnButton(this, column, Caption);
    };
    btnNewFolder = button(tr("New Folder"));
    btnSubfolder = button(tr("Subfolder"));
    btnNewSnippet = button(tr("New Snippet"));
    btnEditSnippet = button(tr("Edit Snippet"));
    btnDelete = button(tr("Delete"));
    btnRename = button(tr("Rename"));
    AddMoveArrows(this, column, btnUp, btnDown);
    column->addStretch(1);
    btnClose = button(tr("Close"));
    layout->addLayout(column);

    // The tree is filled before the signals are connected, so loading it does not run the handlers
    // below; the buttons are therefore set once by hand.
    FLibrary.LoadTree(*tvLibrary);
    UpdateButtons();

    // The buttons follow the selection however it changes: a click can select the current node
    // without moving it, Ctrl+click can clear it.
    connect(tvLibrary->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfmLibEdit::UpdateButtons);
    connect(tvLibrary->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmLibEdit::UpdateButtons);
    connect(btnNewFolder, &QPushButton::clicked, this,
            [this] { AddNewFolder(*Folders, *tvLibrary, false); });
    connect(btnSubfolder, &QPushButton::clicked, this,
            [this] { AddNewFolder(*Folders, *tvLibrary, true); });
    connect(btnNewSnippet, &QPushButton::clicked, this, [this] {
        NewLibrarySnippet(*Folders, *tvLibrary, this, QString());
        // Snippets carry shortcut keys, so the list of keys is built again after each run of the
        // editor and after a deletion.
        BuildKBShortcutList();
    });
    const auto edit = [this] {
        EditSelectedLibrarySnippet(*Folders, *tvLibrary, this);
        BuildKBShortcutList();
    };
    connect(btnEditSnippet, &QPushButton::clicked, this, edit);
    connect(tvLibrary, &QTreeView::doubleClicked, this, [this, edit](const QModelIndex& Index) {
        // On a folder a double click is left to the tree view's own handling.
        if (!IsFolderNode(tvLibrary->NodeFromIndex(Index)))
            edit();
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        DeleteLibraryNode(*Folders, *tvLibrary);
        UpdateButtons();
        BuildKBShortcutList();
    });
    connect(btnRename, &QPushButton::clicked, this, &TfmLibEdit::Rename);
    connect(btnUp, &QPushButton::clicked, this, [this] { Move(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { Move(false); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // An in-place edit that ends without a change (Escape, or another node chosen with the text
    // kept) leaves no rename pending for a later change of the node's text. Both run after the
    // view has handed a typed text to the model.
    const auto renameOver = [this] { FRenaming = nullptr; };
    connect(tvLibrary->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, renameOver);
    connect(tvLibrary->selectionModel(), &QItemSelectionModel::currentChanged, this, renameOver);
    connect(tvLibrary->Model(), &QStandardItemModel::itemChanged, this,
            [this](QStandardItem* Item) {
                // The model reports every change of a node. Only the node whose edit was started
                // by Rename counts, and only if its text really differs.
                if (Item != FRenaming || Item->text() == FRenameOld)
                    return;
                // Cleared before the call because RenameLibraryNode sets the node's text, which
                // raises this same signal again; the nested calls then return at the test above.
                FRenaming = nullptr;
                const QString typed = Item->text();
                RenameLibraryNode(*Folders, Item, FRenameOld, typed);
            });
    tvLibrary->OnCanDrop = [this](QStandardItem* Dragged, QStandardItem* Target) {
        return CanDropInLibraryEditor(*Folders, Dragged, Target);
    };
    tvLibrary->OnDrop = [this](QStandardItem* Dragged, QStandardItem* Target) {
        DropInLibraryEditor(*Folders, *tvLibrary, Dragged, Target);
        UpdateButtons();
    };
}

void TfmLibEdit::UpdateButtons() {
    QStandardItem* node = tvLibrary->SelectedNode();
    const bool any = node != nullptr;
    const bool folder = IsFolderNode(node);
    btnEditSnippet->setEnabled(any && !folder);
    btnSubfolder->setEnabled(folder);
    btnNewSnippet->setEnabled(folder);
    // Up and Down are also enabled at the ends of a collection, where MoveLibraryNode refuses the
    // step.
    for (QPushButton* b : {btnDelete, btnRename, btnUp, btnDown})
        b->setEnabled(any);
}

void TfmLibEdit::Rename() {
    QStandardItem* node = tvLibrary->SelectedNode();
    if (!node)
        return;
    // Node and old text are noted before the in-place edit starts. The typed text arrives later
    // through itemChanged, when the old one is no longer in the node.
    FRenaming = node;
    FRenameOld = node->text();
    tvLibrary->edit(node->index());
}

void TfmLibEdit::Move(bool Up) {
    if (QStandardItem* node = tvLibrary->SelectedNode())
        MoveLibraryNode(*Folders, *tvLibrary, node, Up);
}

void TfmLibEdit::done(int Result) {
    // The expanded state is taken from the tree before the library is written. Close and Escape
    // both come through here, so either way of closing saves.
    FLibrary.SaveExpand(*tvLibrary);
    // The program's shared library has its own save function. Another library is written directly,
    // and a failure there is shown to the user without keeping the dialog open.
    if (&FLibrary == SnippetLibrary())
        SaveSnippetLibrary();
    else
        try {
            FLibrary.SaveToFile();
        } catch (const EProgramError& e) {
            AskUser(windowTitle(), e.Message(), QMessageBox::Critical, QMessageBox::Ok);
        }
    LoadCodeTemplates(nullptr);
    QDialog::done(Result);
}

void EditLibrary(QWidget* Owner) {
    TSnippetLibrary* library = SnippetLibrary();
    if (!library)
        return;
    // The panel stores its expanded state first, before the editor loads its own tree from the
    // same library.
    if (OnLibraryPanelSaveExpand)
        OnLibraryPanelSaveExpand();
    {
        // The block destroys the dialog and its tree before the panel is refreshed from the
        // changed library.
        TfmLibEdit dialog(*library, Owner);
        ExecModal(dialog);
    }
    if (OnLibraryPanelRefresh)
        OnLibraryPanelRefresh();
}
