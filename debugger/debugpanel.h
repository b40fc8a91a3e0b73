#pragma once
// The debug panel: what the debugger client delivers during a break, on four pages chosen by
// the buttons of its bottom bar: the call stack, the local variables of the current frame
// ("Context Variables"), the results of evaluated expressions ("Evaluate") and the watched
// expressions ("Watches"). The watches are the root rows of their tree and live as long as the
// panel; the other pages hold the last break's data until the next break or the session's end.
// Rows the user expanded in Watches or Context Variables are remembered by their names, so that
// a refreshed tree opens the same rows again.
#include "shell/xdebugserver.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QBoxLayout;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;

// The rows of one of the panel's trees: three texts each, kept whole; the view elides what
// does not fit, and a value is shown on one line.
class TDebugTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TDebugTreeModel(const QStringList& Headers, QObject* Parent);
    ~TDebugTreeModel() override;

    // The texts as stored, whole (the display role gives the one-line form).
    static constexpr int FullTextRole = Qt::UserRole + 1;

    // A new last child of Parent (a root row for an invalid Parent).
    QModelIndex AddRow(const QModelIndex& Parent, const QStringList& Texts);
    void SetTexts(const QModelIndex& Row, const QStringList& Texts);
    QString Text(const QModelIndex& Row, int Column) const;
    void RemoveChildren(const QModelIndex& Row);
    void RemoveRows(int First, int Count, const QModelIndex& Parent);
    void Clear();

    // A row of an array or object the engine delivers a page at a time: it has Total members,
    // PagesLoaded pages of them are below it. While more are to come the row can be expanded
    // and fetches the next page (OnFetchPage) when expanded or scrolled to its end.
    void SetPaging(const QModelIndex& Row, int Total, int PagesLoaded);
    // Marks the page asked for as arrived: the row fetches again when more are missing.
    void PageArrived(const QModelIndex& Row);
    // The row waits for the page OnFetchPage asked for.
    bool Fetching(const QModelIndex& Row) const;
    // Asks for page Page of the members of Row; null for a tree whose rows are not fetched.
    std::function<void(const QModelIndex& Row, int Page)> OnFetchPage;

    bool hasChildren(const QModelIndex& Parent = {}) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    struct TRow;
    TRow* RowOf(const QModelIndex& Index) const;
    std::unique_ptr<TRow> FRoot;
    QStringList FHeaders;
};

class TpnDebug : public QWidget {
    Q_OBJECT
public:
    explicit TpnDebug(QWidget* AParent = nullptr);
    ~TpnDebug() override;

    // The program's one panel while it exists.
    static TpnDebug* Instance();

    // ---- what the debugger's handlers call ----
    // The Call Stack tree made again, one root row per frame in the order received.
    void OnStackDataReceived(const QList<TXDStackData>& StackItems);
    // The Context Variables tree made again, then every watch refreshed from the same items.
    void OnContextDataReceived(const QList<TXDContextItem>& ContextItems);
    // The Evaluate tree shows the result while the Evaluate box still holds the expression it
    // answers; the watches of that expression take the result either way.
    void OnEvalDataReceived(const TXDContextItem& ContextItem);
    // The watches whose text is the item's full name take its value (a "property_get" answer).
    // An answer to a page the panel asked for adds its members to the rows that wait for it.
    void UpdateWatchValue(const TXDContextItem& ContextItem);
    // A new watch; its value is asked for at once while a session runs.
    void AddWatchByName(const QString& AName);
    // Empties Evaluate, Context Variables and Call Stack; the watches stay.
    void ClearAllData();
    // The name (or with GetValue the value) of the current row of the Evaluate or Context
    // Variables tree when one of them was the last in focus, else of the Watches tree; empty
    // when that tree has no current row.
    QString GetTreeData(bool GetValue) const;

    // The row a source row lends its name to: the evaluated expression of the Evaluate tree, or
    // the row just filled for its members.
    struct TSourceRow {
        QString Name;
        QString Type;
    };
    // Fills a row of Tree from Item and its members below it. Without Reuse a new child of
    // Row is made (a root row for an invalid Row), with Reuse Row itself is filled. The name is
    // the item's full name; else, with a short name and a named array or object source, the
    // source's name with the key in brackets (quoted unless all digits) or "->" and the
    // property; else the short name; else the source's name, the source then passed on to the
    // members only when it is a plain variable. The filled row.
    QModelIndex AddItemToTree(TDebugTreeModel& Tree, const QModelIndex& Row,
                              const TXDContextItem& Item, bool Reuse, const TSourceRow* Source);
    // Refreshes the watches from Items: with All every watch, else only those whose text is the
    // full name of one of the top-level items. A watch whose expression is found (depth first)
    // takes the item's type, value and members; one not found is left blank.
    void RefreshWatches(const QList<TXDContextItem>& Items, bool All);

    // Full names of the rows the user has expanded in Watches or Context Variables.
    QStringList slNodeStates;
    // The expression of the last evaluation request.
    QString FEvalExpression;

    // ---- the parts ----
    enum TPage { pgStack, pgEval, pgWatches, pgContext };
    QTreeView* vstStack = nullptr;
    QTreeView* vstEval = nullptr;
    QTreeView* vstWatches = nullptr;
    QTreeView* vstContext = nullptr;
    TDebugTreeModel* StackModel = nullptr;
    TDebugTreeModel* EvalModel = nullptr;
    TDebugTreeModel* WatchesModel = nullptr;
    TDebugTreeModel* ContextModel = nullptr;
    QStackedWidget* Pages = nullptr;
    QToolBar* BottomBar = nullptr;
    QLineEdit* edDbgEval = nullptr;
    QMenu* WatchesPopup = nullptr;
    QMenu* VariablesPopup = nullptr;

    QAction* ActDbgAddWatch = nullptr;
    QAction* ActDbgEditWatch = nullptr;
    QAction* ActDbgDelWatch = nullptr;
    QAction* ActDbgDelAllWatches = nullptr;
    QAction* ActDbgRevaluateWatch = nullptr;
    QAction* ActDbgExecute = nullptr;
    QAction* ActDbgCopyName = nullptr;
    QAction* ActDbgCopyValue = nullptr;
    QAction* ActDbgAddToWatches = nullptr;

    // The page buttons of the bottom bar, by page.
    QAction* PageButton(int Page) const;
    int ActivePage() const;
    void SetActivePage(int Page);
    static QString PageCaption(int Page);
    // The bottom bar's place: at the bottom, or on the left of a panel lower than 180 pixels.
    bool BottomBarAtBottom() const { return FBarAtBottom; }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QTreeView* MakeTree(TDebugTreeModel* Model, const char* Name);
    QWidget* MakeEvalPage();
    void MakeActions();
    void UpdateBarLayout();
    void UpdateDockCaption();
    void OpenRememberedRows(QTreeView* Tree, const QModelIndex& Row);
    void RememberRow(QTreeView* Tree, const QModelIndex& Row, bool Expanded);
    void FillWatch(const QModelIndex& Watch, const QList<TXDContextItem>& Items);
    // Asks the engine for a further page of a row's members.
    void FetchPage(TDebugTreeModel* Model, const QModelIndex& Row, int Page);
    // Adds an arrived page to the rows of Model that wait for it; true when one did.
    bool AddPage(TDebugTreeModel* Model, const QModelIndex& Parent, const TXDContextItem& Item);
    // Rows in view that are the last delivered of their array or object fetch the next page.
    void FetchVisible(QTreeView* Tree);
    QModelIndex FocusedWatch() const;
    void Evaluate(const QString& Expression);

    QBoxLayout* FMainLayout = nullptr;
    QActionGroup* FPageGroup = nullptr;
    QTreeView* FLastVariableTree = nullptr;
    // Pages asked for and not yet arrived: the full name and the page.
    QList<QPair<QString, int>> FPendingPages;
    bool FBarAtBottom = true;
};
