#pragma once
// The Library panel: the code library as a tree with a filter field, inserting a snippet into
// the active document by a double click or Insert; new, edited and deleted snippets, order by
// drag and drop, and the Library Editor. The main window makes it the first time the panel
// opens; LibraryPanel() is the one panel while it exists.
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QStandardItem;
class QToolBar;
class TLibraryTree;

class TpnLibrary : public QWidget {
    Q_OBJECT
public:
    explicit TpnLibrary(QWidget* AParent = nullptr);
    // Stores the expanded folders and saves the library.
    ~TpnLibrary() override;

    QToolBar* tbLibrary;
    QLineEdit* edFilter;
    TLibraryTree* tvLibrary;
    TLibraryTree* tvFilter; // the filter's results, each node linked to its library node
    QMenu* pmLibrary;
    QAction* actInsert;
    QAction* actNewSnippet;
    QAction* actEditSnippet;
    QAction* actDelete;
    QAction* actLibraryEditor;

    // The tree filled again from the library (the filter applied again).
    void RefreshLibrary();
    void UpdateLibraryActions();
    void InsertSelected();
    void NewSnippet();
    void EditSnippet();
    void DeleteSnippet();
    // The filter tree from the typed text; empty shows the library tree again.
    void ApplyFilter(const QString& Text);
    // The library node a filter node stands for.
    QStandardItem* LinkedNode(const QStandardItem* FilterNode) const;
    // The library saved, the editors' code templates reloaded and the key registry rebuilt.
    void LibraryChanged();
    // The expanded folders into the library.
    void SaveExpand();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AddFilteredPath(QStandardItem* Node);
};

// The panel while it exists; none before and after.
TpnLibrary* LibraryPanel();
