#pragma once
// The Library Editor, a modal dialog that organises the code library (folders and subfolders,
// new, edited, renamed and deleted snippets, their order and nesting by buttons and by drag and
// drop), and the Snippet Editor, the dialog of one snippet's name, two parts, key and call word
// that the library and the PHP and JavaScript snippet collections share. The node operations
// the Library panel shares with the editor live here too.
//
// A library item is found from its node by the node's path and text (snippetlibrary.h); an
// operation whose node no longer resolves leaves the library and the tree as they are.
#include "commands/snippetlibrary.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class THotKeyEdit;

// ---- Snippet Editor -----------------------------------------------------------------------------

class TfmLibSnippet : public QDialog {
    Q_OBJECT
public:
    explicit TfmLibSnippet(QWidget* AParent = nullptr);

    QLineEdit* edName;
    QPlainTextEdit* memBefore;
    QPlainTextEdit* memAfter;
    THotKeyEdit* hkShortcut;
    QLineEdit* edCallWord;
    QLabel* lblTokens;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // The key shown when the dialog opened: keeping it needs no check.
    quint16 prevKey = 0;
    // A name the dialog may not close with: the text of the message, empty when the name is
    // free (a library folder holding another snippet of that name).
    std::function<QString(const QString& Name)> OnCheckName;

    void SetValues(const QString& Name, const QString& Before, const QString& After, int ShortCut,
                   const QString& CallWord);
    // OK: a new key that something else holds keeps the dialog open with the key box focused
    // (the registry names the holder), and so does a name OnCheckName refuses.
    void accept() override;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The Snippet Editor over a library snippet; OK stores the name without "\" and the other
// values as they are. Folder (the snippet's own collection) refuses a name another of its
// snippets has.
bool EditLibrarySnippet(QWidget* Owner, TSnippetCollectionItem& Snippet,
                        const TSnippetCollection* Folder = nullptr);
// The same dialog over loose values (the name keeps any "\").
bool EditSnippetFields(QWidget* Owner, QString& Name, QString& Before, QString& After,
                       int& ShortCut, QString& CallWord);

// ---- Node operations of the Library Editor and the Library panel --------------------------------

// The folder node a new item goes into: the selected node, or a selected snippet's parent.
QStandardItem* TargetFolderNode(const TLibraryTree& Tree);
// A new snippet in the target folder (nothing without a selection), the Snippet Editor opened
// empty with Before as its text before the caret; its node is appended and the folder node
// selected. A name the folder already holds is refused in the dialog.
void NewLibrarySnippet(TFolderCollection& Root, TLibraryTree& Tree, QWidget* Owner,
                       const QString& Before);
// The selected snippet (of the selected folder node: the one named like the node) in the
// Snippet Editor; OK renames the node.
void EditSelectedLibrarySnippet(TFolderCollection& Root, TLibraryTree& Tree, QWidget* Owner);
// Deletes the selected node's folder (asking first when it holds anything) or snippet
// (always asking) with its node.
void DeleteLibraryNode(TFolderCollection& Root, TLibraryTree& Tree);
// "New Folder" (beside the selected folder, at the root without one) and "Subfolder" (inside
// the selected folder): asks for the name; nothing is added for a name that place holds.
void AddNewFolder(TFolderCollection& Root, TLibraryTree& Tree, bool Subfolder);
// Moves the node's item one place up or down in its collection and the node with it; false
// at the first (up) or last (down) place or when the node no longer resolves.
bool MoveLibraryNode(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Node, bool Up);
// Gives the node's item and the node the title NewText without "\"; OldText is the node's text
// before. A title that is empty, or that another item of the same collection holds, is
// refused: the node gets OldText back. True when renamed.
bool RenameLibraryNode(TFolderCollection& Root, QStandardItem* Node, const QString& OldText,
                       const QString& NewText);

// Drops in the Library Editor: onto a folder that is neither the dragged node nor inside it,
// or onto empty space for a folder; never where the target collection holds another item of
// the dragged one's title.
bool CanDropInLibraryEditor(const TFolderCollection& Root, QStandardItem* Dragged,
                            QStandardItem* Target);
void DropInLibraryEditor(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Dragged,
                         QStandardItem* Target);
// Drops in the Library panel: onto any node but a folder onto itself or a folder inside it,
// and never where the target collection holds another item of the dragged one's title. A
// snippet onto a snippet goes just before it; a folder onto a snippet changes nothing.
bool CanDropInLibraryPanel(const TFolderCollection& Root, QStandardItem* Dragged,
                           QStandardItem* Target);
void DropInLibraryPanel(TFolderCollection& Root, TLibraryTree& Tree, QStandardItem* Dragged,
                        QStandardItem* Target);

// ---- Library Editor -----------------------------------------------------------------------------

class TfmLibEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmLibEdit(TSnippetLibrary& Library, QWidget* AParent = nullptr);

    TLibraryTree* tvLibrary;
    QPushButton* btnNewFolder;
    QPushButton* btnSubfolder;
    QPushButton* btnNewSnippet;
    QPushButton* btnEditSnippet;
    QPushButton* btnDelete;
    QPushButton* btnRename;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnClose;

    TFolderCollection* Folders;

    // The buttons for the selected node; Any sets those that only need a node.
    void UpdateButtons();
    void Rename();
    void Move(bool Up);
    // Stores the expanded states, saves the library and reloads the editors' code templates.
    void done(int Result) override;

private:
    TSnippetLibrary& FLibrary;
    // The node being renamed in place and its text before.
    QStandardItem* FRenaming = nullptr;
    QString FRenameOld;
};

// The Library Editor as the command and the Library panel open it: the panel's expanded
// folders stored first, the panel reloaded after.
void EditLibrary(QWidget* Owner);
// Runs after the library changed outside the Library panel (EditLibrary); the panel sets it.
extern std::function<void()> OnLibraryPanelSaveExpand;
extern std::function<void()> OnLibraryPanelRefresh;
