#pragma once
// "Goto": the Go to Anything window. The user types a query and, after a 50 ms pause, sees
// ranked rows: the current project's files matched fuzzily by name and path, the symbols of a
// file or of the project ("@"), the occurrences of a word in a file ("#"), a line number
// (":"), or the projects ("\" in front). Enter or a double click goes there.
//
// The project's files are listed once per opening by a worker thread the window owns; closing
// the window stops and joins it. The rows are HTML drawn by a delegate; every name, path and
// text in them is escaped.
#include "search/fuzzyrank.h"
#include "search/projectfolder.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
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
    QStringList FileList;         // full paths
    QStringList FileNameList;     // names
    QStringList FileRelativeList; // paths relative to BasePath
    QStringList ProjectsList;
    QString SelectedFile;
    QString BasePath;
    std::vector<TProjectSymbol> ProjectSymbols;
    QString ProjectSymbolsFile;
    int SelectedSymbolInd = -1;
    bool LoadingFlag = false;

    // Lists the project's files again (on a worker) and the project names.
    void Reload();
    // The query parsed and ranked now (what the 50 ms pause leads to).
    void ChangesEnded();
    // Enter and the double click.
    void ExecuteGoto();
    // The rows as shown (HTML), for tests.
    QStringList Rows() const;
    // The ranked symbols behind the rows in Symbol mode, for tests.
    const TSymbolFilteringResults& SymbolResults() const { return FSymResults; }
    int CurrentRow() const;
    void SetCurrentRow(int Row);
    // Waits for the file list (tests).
    void WaitForFileList();
    bool NoticeShown() const;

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

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void StopFileThread();
    void FileListArrived(const QStringList& Files);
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
    TFileRankList FRanked;
    TFileFilteringResults FResults;
    TSymbolFilteringResults FSymResults;
    std::vector<TWordHit> FWordHits;
    TProjectFolder FProject;
    bool FHasProject = false;
    bool FNoticeWanted = false;
    std::shared_ptr<std::atomic<bool>> FStop;
    std::thread FFileThread;
};

// Shows the window, made when there is none: Mode 3 puts ":" into the search box, 4 "\".
void ShowGotoAnything(int Mode);
