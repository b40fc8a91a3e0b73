#pragma once
// The code library: the user's own tree of folders holding snippets, kept in "library.xml" in
// the settings folder with one backup generation ("library.xml.bak"). A snippet is a named text
// in two parts, the one inserted before the caret and the one after it (around the selection),
// with an optional key and an optional call word that makes it a code template.
//
// Titles never hold "\": a folder is addressed by the titles from the root down joined with
// "\", and the trees that show the library (the Library Editor, the Library panel) find a
// node's folder and snippet by that path and the node's text. Titles compare exactly; within
// one collection the first item of a title is the one found.
#include "foundation/xmlworks2.h"

#include <QStandardItemModel>
#include <QString>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class TSnippetCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return QStringLiteral("TSnippetCollectionItem"); }
    const TXMLPropertyList& XMLProperties() const override;

    // The parts framed by two dots: the plain elements of the file are trimmed when read, the
    // framed ones carry the blanks and line breaks at either end. Setting a text that is not
    // framed changes nothing.
    QString Contents1Ex() const { return u'.' + Contents1 + u'.'; }
    void SetContents1Ex(const QString& Value);
    QString Contents2Ex() const { return u'.' + Contents2 + u'.'; }
    void SetContents2Ex(const QString& Value);

    QString Title;
    QString Contents1; // before the caret
    QString Contents2; // after the caret
    int ShCut = 0;     // shortcut word (virtual key, scShift, scCtrl, scAlt); 0 = none
    QString CallWord;  // empty = none
};

class TSnippetCollection : public TXMLCollection {
public:
    TSnippetCollection() : TXMLCollection(XMLItemClass<TSnippetCollectionItem>()) {}
    QString ClassName() const override { return QStringLiteral("TSnippetCollection"); }
    TSnippetCollectionItem* Snippet(int Index) const {
        return ItemAs<TSnippetCollectionItem>(Index);
    }
    bool SnippetExists(const QString& Title) const;
    // False when a snippet has exactly that title; else one is appended with the title
    // without "\" and the given values.
    bool AddSnippet(const QString& Title, const QString& Before, int ShortCut,
                    const QString& CallWord, const QString& After);
};

class TFolderCollection;

class TFolderCollectionItem : public TXMLCollectionItem {
public:
    TFolderCollectionItem();
    ~TFolderCollectionItem() override;
    QString ClassName() const override { return QStringLiteral("TFolderCollectionItem"); }
    const TXMLPropertyList& XMLProperties() const override;

    QString Title;
    std::unique_ptr<TFolderCollection> SubFolders;
    std::unique_ptr<TSnippetCollection> Snippets;
    bool Expanded = false;
};

class TFolderCollection : public TXMLCollection {
public:
    TFolderCollection() : TXMLCollection(XMLItemClass<TFolderCollectionItem>()) {}
    QString ClassName() const override { return QStringLiteral("TFolderCollection"); }
    TFolderCollectionItem* Folder(int Index) const { return ItemAs<TFolderCollectionItem>(Index); }
    bool FolderExists(const QString& Title) const;
    // False when a folder has exactly that title, or when the title without "\" is empty (a
    // folder without a title has no path); else a folder of that title is appended.
    bool AddFolder(const QString& Title);
};

using TSnippetArray = std::vector<TSnippetCollectionItem*>;

// Title without any "\".
QString WithoutBackslashes(QString Title);
// The first item with exactly that title; none when there is none.
TFolderCollectionItem* FindLibraryFolder(const TFolderCollection& Folders, const QString& Title);
TSnippetCollectionItem* FindLibrarySnippet(const TSnippetCollection& Snippets,
                                           const QString& Title);
// The folder at a path of titles joined with "\" (a "\" at the end allowed); none for an empty
// path or one that does not resolve.
TFolderCollectionItem* FindFolderByPath(const TFolderCollection& Root, QString Path);

// ---- Trees of the library ----------------------------------------------------------------------

// A node's picture: 0 a folder, 1 an expanded folder, 2 a snippet. A node is a folder when it
// is below 2.
constexpr int LibraryImageRole = Qt::UserRole + 1;
enum TLibraryImage { liFolder = 0, liFolderOpen = 1, liSnippet = 2 };

bool IsFolderNode(const QStandardItem* Node);
// The texts of the node and its ancestors from the root down, each followed by "\" ("HTML\Forms\"
// for the node Forms under HTML); empty for none.
QString GetNodePath(const QStandardItem* Node);
// The node's library items: the folder of a folder node, the snippet of a snippet node (looked
// up in its parent folder); none when the path or title no longer resolves.
TFolderCollectionItem* FolderOfNode(const TFolderCollection& Root, const QStandardItem* Node);
TSnippetCollectionItem* SnippetOfNode(const TFolderCollection& Root, const QStandardItem* Node);

// The tree view the Library Editor and the Library panel show the library in: a model of
// nodes with their pictures, rows 20 pixels high at 96 dpi, folder pictures that follow the
// expanded state, and drops within the tree decided and carried out by the owner.
class TLibraryTree : public QTreeView {
    Q_OBJECT
public:
    explicit TLibraryTree(QWidget* AParent = nullptr);

    QStandardItemModel* Model() const { return FModel; }
    // Appends a node under Parent (the root for none) with its text and picture.
    QStandardItem* AddNode(QStandardItem* Parent, const QString& Text, int Image);
    QStandardItem* SelectedNode() const;
    void SelectNode(QStandardItem* Node);
    QStandardItem* NodeFromIndex(const QModelIndex& Index) const;
    // The nodes in tree order, depth first.
    QList<QStandardItem*> AllNodes() const;
    // Where the node stands among its siblings, and its parent (none at the root).
    static QStandardItem* ParentNode(const QStandardItem* Node);
    // Moves Node to Row among the children of NewParent (the root for none), keeping its
    // children and the expanded state of its folders; gives the node in its new place.
    QStandardItem* MoveNode(QStandardItem* Node, QStandardItem* NewParent, int Row);

    // Drops of a node of this tree: whether Dragged may land on Target (none: empty space),
    // and the drop itself. Without OnCanDrop nothing is dragged out of the tree.
    std::function<bool(QStandardItem* Dragged, QStandardItem* Target)> OnCanDrop;
    std::function<void(QStandardItem* Dragged, QStandardItem* Target)> OnDrop;

    // Picture icons by image index.
    static QIcon ImageIcon(int Image);

protected:
    void startDrag(Qt::DropActions SupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool Accepts(QDropEvent* Event, QStandardItem*& Target) const;
    QStandardItemModel* FModel;
    QStandardItem* FDragged = nullptr;
};

// ---- The library --------------------------------------------------------------------------------

class TSnippetLibrary {
public:
    // Loads FileName; a file that is missing, unreadable or damaged (no folder list in it) gives
    // way to its backup when that exists. A file that holds an empty folder list is taken as it
    // is, so folders deleted earlier do not come back from the backup.
    explicit TSnippetLibrary(const QString& FileName);
    ~TSnippetLibrary();

    QString FileName() const { return FFileName; }
    QString BackupFileName() const { return FFileName + QStringLiteral(".bak"); }
    // Whether the backup stood in for the file at loading.
    bool LoadedFromBackup() const { return FLoadedFromBackup; }

    // Writes the file atomically. With at least one folder the file as it was becomes the backup
    // first (a copy: the old file stays whole when the write fails); an empty library leaves the
    // backup alone. Throws EXMLIOException when the file cannot be written.
    void SaveToFile();
    // Fills the tree: per root folder in order its node, its subfolders (recursively), then its
    // snippets; a folder's node is expanded when its folder is.
    void LoadTree(TLibraryTree& Tree) const;
    // Every folder node's expanded state into its folder.
    void SaveExpand(const TLibraryTree& Tree);
    // The snippets with a call word, depth first: each folder's subfolders' before its own.
    void GetTemplateSnippets(TSnippetArray& Snippets) const;

    QString FFileName;
    std::unique_ptr<TFolderCollection> Folders;

private:
    bool FLoadedFromBackup = false;
};

// The program's one library: made at start-up over "library.xml" of the settings folder,
// freed when the main window closes. None before and after.
TSnippetLibrary* SnippetLibrary();
void CreateSnippetLibrary(const QString& FileName);
void FreeSnippetLibrary();
// Saves the program's library; a failure is shown to the user, never thrown.
void SaveSnippetLibrary();
