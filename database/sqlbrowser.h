#pragma once
// The SQL Browser: a small window that stays on top, in which SQL for one connection is typed
// in our editor (SQL highlighting) and run; a statement that returns rows shows them in a grid
// that asks the window's database worker for more rows as the user scrolls. Enter runs the text
// when the caret stands behind its last ";" (or the text has none); Ctrl+Enter only breaks the
// line. Names dragged from the explorer's tree drop in at the mouse. Each window frees itself
// when closed.
//
// The window keeps one connection from run to run (its worker's), so that variables, settings
// and transactions carry over; it is opened again only when a run found it lost, and that
// run's error is the one shown. A run under way (or the reading of its rows) is ended by Stop
// Query, and by closing the window, which ends the connection too; Execute waits for neither:
// it is off while a run is under way.
//
// The windows are windows of their own: the program's exit asks before it stops a run under
// way in one of them, and closes them all, or the program would go on running behind them.
#include "database/sqlsites.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;
class TDbWorker;
class TEasyEdit;

// The rows of one result, fetched from a worker in batches as the grid asks for them. A row is
// kept as one text, its values separated by U+0000 and split only when shown, so a long result
// costs little more than its text.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSqlResultModel(TDbWorker* Worker, QObject* AParent = nullptr);

    // The first batch, and the most one batch grows to while the grid keeps asking.
    static constexpr int FirstBatch = 200;
    static constexpr int LargestBatch = 5000;

    // A new result of Request with these columns; the first batch is asked for at once.
    void Start(int Request, const QStringList& Columns);
    // No result (a statement that returned none, or a new run).
    void Clear();
    // Reading the result failed: the rows so far stay, no more are asked for.
    void Stop();
    bool AtEnd() const { return FAtEnd; }
    bool Fetching() const { return FFetching; }
    int Request() const { return FRequest; }
    // Rows and one of their values as shown.
    QString Value(int Row, int Column) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;

signals:
    // A batch was added (the first one too).
    void BatchAdded(int Rows);

private:
    void RowsArrived(int Request, const QList<QStringList>& Rows, bool AtEnd);
    void Ask();

    TDbWorker* FWorker;
    int FRequest = 0;
    QStringList FColumns;
    QStringList FRows;
    bool FAtEnd = true;
    bool FFetching = false;
    int FBatch = FirstBatch;
};

class TfmSqlBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TfmSqlBrowser(QWidget* AOwner = nullptr);
    ~TfmSqlBrowser() override;

    // The window's copy of the connection, maybe with another database than the stored one.
    const TSqlSite& CurrentSite() const { return FCurrentSite; }
    void SetSite(const TSqlSite& Value);
    void SetQueryText(const QString& Text);
    QString QueryText() const;

    // Runs the editor's text: nothing when it is blank or a run is under way; a statement that
    // returns rows fills the grid.
    void ExecuteQuery();
    // Stops the run under way, or the reading of its rows.
    void StopQuery();
    // Whether Enter with the caret at Caret (an offset of the editor, line breaks counting two)
    // runs Text: behind its last ";" or anywhere when it has none.
    static bool EnterRunsQuery(const QString& Text, int Caret);
    // True between a run's start and its answer.
    bool Running() const { return FRunning; }

    // Every column wider than this is narrowed to it when a result opens.
    static constexpr int MaxColumnWidth = 300;

    TEasyEdit* Editor() const { return FEditor; }
    QTableView* Grid() const { return FGrid; }
    TSqlResultModel* Results() const { return FResults; }
    QLabel* StatusName() const { return FStatusName; }
    QLabel* StatusState() const { return FStatusState; }
    QAction* CmdExecute = nullptr;
    QAction* CmdStop = nullptr;
    QAction* ActCopy = nullptr;
    QAction* ActCut = nullptr;
    QAction* ActPaste = nullptr;
    QAction* ActSelectAll = nullptr;
    QAction* ActUndo = nullptr;
    QAction* ActRedo = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void QueryDone(int Request, bool HasRows, const QStringList& Columns, qint64 RowsAffected);
    void QueryFailed(int Request, const QString& Message, bool Connection);
    void QueryStopped(int Request);
    void StopFailed(int Request, const QString& Message);
    void UpdateCommands();
    void FirstBatch();
    void Finished(bool Ok);
    void EndRunAndConnection();

    TSqlSite FCurrentSite;
    TEasyEdit* FEditor = nullptr;
    QToolBar* FToolBar = nullptr;
    QTableView* FGrid = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatusName = nullptr;
    QLabel* FStatusState = nullptr;
    TDbWorker* FWorker = nullptr;
    TSqlResultModel* FResults = nullptr;
    int FRequest = 0;
    bool FRunning = false;
    bool FWidthsSet = false;
};

// For the program's exit: true when no SQL Browser window is running a statement, or the person
// agreed to stop it (one question for all of them).
bool MayCloseSqlBrowsers();
// Closes every SQL Browser window, ending its run and its connection.
void CloseSqlBrowsers();
