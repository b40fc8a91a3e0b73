#pragma once
// "Goto": the Go to Anything window. The user types a query and sees ranked rows: the current
// project's files matched fuzzily by name and path, the symbols of a file or of the project
// ("@"), the occurrences of a word in a file ("#"), a line number (":"), or the projects ("\" in
// front). Enter or a double click goes there.
//
// The project's files are listed, prepared and ranked by a worker the window owns (a
// TFileRanker): a file query goes to it at every key and its rows come back when they are
// ranked, the last ones staying until then; the other queries are answered after a 50 ms pause.
// Closing the window stops the worker, and its destruction joins it. The rows are HTML drawn by
// a delegate; every name, path and text in them is escaped.
#include "search/fileranker.h"
#include "search/fuzzyrank.h"
#include "search/projectfolder.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QTimer;
class QWidget;

class TfmGotoAnything : public QDialog {
    Q_OBJECT
public:
    explicit TfmGotoAnything(QWidget* Parent = nullptr);
    ~TfmGotoAnything() override;
    // The window while it is open.
    static TfmGotoAnything* Instance();

    TGotoData GotoData;
    QStringList ProjectsList;
    QString SelectedFile;
    QString BasePath;
    std::vector<TProjectSymbol> ProjectSymbols;
    QString ProjectSymbolsFile;
    int SelectedSymbolInd = -1;
    bool LoadingFlag = false; // the project's files are being listed

    // Lists the project's files again (on a worker) and the project names.
    void Reload();
    // The query parsed and answered now (what the 50 ms pause leads to); a file query is handed
    // to the worker, and its rows come with FileRowsArrived.
    void ChangesEnded();
    // Enter and the double click. While the file query's rows are still being ranked, it goes
    // to the first of them when they come.
    void ExecuteGoto();
    // The rows as shown (HTML), for tests.
    QStringList Rows() const;
    // The ranked symbols behind the rows in Symbol mode, for tests.
    const TSymbolFilteringResults& SymbolResults() const { return FSymResults; }
    int CurrentRow() const;
    void SetCurrentRow(int Row);
    bool NoticeShown() const;
    // A file query was handed to the worker and its rows have not come yet.
    bool RankingPending() const { return FRankingPending; }

    QComboBox* cbxType;
    QLineEdit* edSearch;
    QListView* lstResults;

    struct THooks {
        std::function<void()> OnBeep;
        // Opens a file, at a line (from 1) when Line > 0, at the text position -Line (from 1,
        // counting the file's own line breaks) when it is below 0; true when it opened.
        std::function<bool(const QString& File, int Line)> OnOpenFile;
        // A CSS symbol chosen: the Code Explorer's filter takes its name.
        std::function<void(const QString& Name)> OnCodeExplorerFilter;
    };
    static THooks& Hooks();

signals:
    // The rows of the last file query are shown.
    void FileRowsArrived();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void FileListArrived();
    void FileRowsRanked(const TFileRankBatch& Batch);
    void CancelRanking();
    void SetRows(const QStringList& Rows);
    void UpdateSelection();
    void CollectSymbols();
    void FitHeight();
    void ShowNotice(bool Show);
    void TypeChanged(int Index);
    void Beep() const;
    QString ActiveDocumentLabel() const;

    QStandardItemModel* FModel;
    QWidget* FTopPanel;
    QWidget* FNotice;
    QTimer* FTimer;
    TFileFilteringResults FResults; // behind the file rows
    TSymbolFilteringResults FSymResults;
    std::vector<TWordHit> FWordHits;
    TSearchProject FProject;
    bool FHasProject = false;
    bool FNoticeWanted = false;
    std::unique_ptr<TFileRanker> FRanker;
    QString FRankingFilter;       // the file part handed to the worker and not cancelled since
    bool FRankingPending = false; // its rows have not come yet
    bool FGotoWhenRanked = false; // Enter came before them
};

// Shows the window, made when there is none: Mode 3 puts ":" into the search box, 4 "\".
void ShowGotoAnything(int Mode);
