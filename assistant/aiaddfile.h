#pragma once
// "Add Files to AI Chat": the modal picker of the files whose content goes with an AI request.
// One check-box tree holds five categories of candidates (manually added, suggested, recently
// sent, open and project files); the project's files are listed by a worker the dialog owns and
// arrive in batches through queued calls, so the dialog stays responsive on a large project.
// Files that are large, too large to send or already sent are marked; the same file in several
// categories is checked and unchecked as one; a fuzzy filter hides and ranks the candidates as
// the user types; the chosen files are listed beside the tree.
//
// The chat panel and the prompt dialog fill it (PopulateList, LoadProjectFilesAsync,
// SetAlreadySentFiles, PopulateRecentlySentList), run it with RunAIAddFileDialog and read
// GetSelectedFilesFullPath after OK. User-interface thread only, but for the worker.
#include "search/projectfolder.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeView;

// In tree order.
enum TFileCategory { fcAdditional, fcSuggested, fcRecentlySent, fcOpen, fcProject };
constexpr int FileCategoryCount = 5;
enum TSortType { stNone, stName, stSize, stScore };

// The publishing dialog (remote/) has a file record of this name too: this one lives in a
// namespace of its own, so that the program holds one definition of each.
namespace aiaddfile {
// One node of the tree: a category, the loading notice or a file.
struct TMyFileRec {
    QString FullName; // empty for a category and the loading notice
    QString FileName; // shown: relative to the project folder inside it, else the full path
    QString Folder;   // the folder part of FileName ("/" at the end), or the folder of a file
                      // added by hand
    QString BaseDir;  // the project folder when the file lies in it
    QDateTime DateModified;
    QIcon Icon;
    qint64 FileSize = 0;
    bool AlreadySent = false;
    bool ExceedsSizeThreshold = false;
    bool ExceedsTooLargeThreshold = false;
    bool IsRootNode = false;
    bool IsLoadingNode = false;
    TFileCategory CategoryType = fcAdditional;
    bool Checked = false;
    // The row under its category while it is shown, else -1.
    int ShownRow = -1;
    long double Score = 0;
    bool HasScore = false;
};
} // namespace aiaddfile
using aiaddfile::TMyFileRec;

// One file as the worker hands it over.
struct TFileNodeInfo {
    QString FullName;
    QString FileName;
    QString Folder;
    QString BaseDir;
    qint64 FileSize = 0;
    QDateTime DateModified;
    bool AlreadySent = false;
    bool ExceedsSizeThreshold = false;
    bool ExceedsTooLargeThreshold = false;
};
using TFileNodeBatch = std::vector<TFileNodeInfo>;

// The size marks of a file: images are large above 1 MB and too large above 5 MB, PDF files
// above 5 MB and 32 MB, any other file above SizeThreshold and TooLargeThreshold.
void AIAddFileSizeFlags(const QString& Path, qint64 Size, qint64 SizeThreshold,
                        qint64 TooLargeThreshold, bool& Large, bool& TooLarge);
// "%.2f %s": the size divided by 1024 while it is at least 1024, at most four times, with "B",
// "KB", "MB", "GB" or "TB".
QString FormatAddFileSize(qint64 Size);
// How many files the worker hands over at once: a tenth of them, between 50 and 200.
int AddFileBatchSize(int FileCount);
// The rank of a file for the lowered filter F: the better of its name's and its path's fuzzy
// scores plus 100 when the name matches, else its path's score; ten times that when F is the
// file's name.
long double AddFileScore(const QString& F, const QString& FileName, const QString& Folder);

// Lists a project's files on a thread of its own and hands them to the dialog in batches,
// through queued calls to Receiver; the files already sent are a copy taken at the start.
class TProjectFilesThread {
public:
    struct TCallbacks {
        std::function<void(int Total)> OnTotal;
        // Last: no batch follows (also for a project without files).
        std::function<void(const TFileNodeBatch& Batch, bool Last)> OnBatch;
    };
    TProjectFilesThread(QObject* Receiver, const TSearchProject& Project, QSet<QString> AlreadySent,
                        qint64 SizeThreshold, qint64 TooLargeThreshold, TCallbacks Callbacks);
    ~TProjectFilesThread();
    TProjectFilesThread(const TProjectFilesThread&) = delete;
    TProjectFilesThread& operator=(const TProjectFilesThread&) = delete;

    void Start();
    // Asks the worker to end without waiting.
    void RequestStop() { FStopFlag.store(true); }
    // Asks it to end and joins it; nothing is handed over after this.
    void Stop();
    bool Running() const { return FThread.joinable() && !FFinished.load(); }
    int TotalBatches() const { return FTotalBatches.load(); }

    // Tests: called on the worker before each batch is handed over, with the stop flag.
    static std::function<void(const std::atomic<bool>& Stop)>& BatchHook();

private:
    void Run();
    // Hands Call to the receiver's thread.
    void Post(std::function<void()> Call);
    // Takes the calls on the receiver's thread (a child of it: its end drops what still waits).
    // The loading thread posts to FSinkObject; FSink tells whether it still exists at the end.
    QObject* FSinkObject;
    QPointer<QObject> FSink;
    TSearchProject FProjectData;
    QSet<QString> FAlreadySent;
    qint64 FSizeThreshold;
    qint64 FTooLargeThreshold;
    TCallbacks FCallbacks;
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FFinished{false};
    std::atomic<int> FTotalBatches{0};
    std::thread FThread;
};

class TfmAIAddFile;

// The tree's model over the dialog's nodes: the five categories at the top, each with the
// files it shows in their order.
class TAIAddFileModel : public QAbstractItemModel {
public:
    explicit TAIAddFileModel(TfmAIAddFile* Form);
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    // -1 for a category row.
    int NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(int Node, int Column = 0) const;

    // The model's notices, for the dialog.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginInsert(int Category, int First, int Last) {
        beginInsertRows(index(Category, 0), First, Last);
    }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int Category, int First, int Last) {
        beginRemoveRows(index(Category, 0), First, Last);
    }
    void EndRemove() { endRemoveRows(); }
    void NodeChanged(int Node);

private:
    TfmAIAddFile* FForm;
};

// Draws the file names of a filtered tree as HTML with the matched characters in bold.
class TAIAddFileDelegate : public QStyledItemDelegate {
public:
    explicit TAIAddFileDelegate(TfmAIAddFile* Form);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;

private:
    TfmAIAddFile* FForm;
};

class TfmAIAddFile : public QDialog {
    Q_OBJECT
    friend class TAIAddFileModel;
    friend class TAIAddFileDelegate;

public:
    explicit TfmAIAddFile(QWidget* Parent = nullptr);
    ~TfmAIAddFile() override;

    QString ProjectName;
    TSearchProject ProjectData;
    QString ProjectFolder; // "/" at the end; empty without a project

    QLineEdit* edtFilter = nullptr;
    QTreeView* Tree = nullptr;
    QLabel* lblAdded = nullptr;
    QListWidget* lstAdded = nullptr;
    QPushButton* btnAddFiles = nullptr;
    QPushButton* btnDeselectAll = nullptr;
    QCheckBox* chkRememberSelection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* DropOverlay = nullptr;

    // Adds the existing files of a line list (absolute, or relative to the project folder) to a
    // category; each file once per category.
    void PopulateList(const QString& FileListStr, TFileCategory Category, bool DefaultChecked);
    void PopulateRecentlySentList();
    void SetAlreadySentFiles(const QString& FileList);
    // Starts listing the project's files into Category; nothing for an unknown project.
    void LoadProjectFilesAsync(const QString& ProjectName, TFileCategory Category,
                               bool DefaultChecked);
    // The "Add Files..." open dialog; the files chosen go in as manually added files.
    void AddAdditionalFiles();
    // Files added by hand (the open dialog, dropped files): checked, with their duplicates.
    void AddManualFiles(const QStringList& Paths);
    // The checked files' full paths in tree order, each once.
    QStringList GetSelectedFilesFullPath() const { return FAddedFilesFullPath; }
    int GetSelectedFilesCount() const { return int(FAddedFilesFullPath.size()); }
    // Puts a path at the front of the recently-sent list (at most 10, each once).
    static void AddRecentlySentFile(const QString& FullName);
    static QStringList& RecentlySentFiles();
    static QStringList& RememberedSelection();

    // The filter edit's text applied to the tree.
    void RefreshFilter();
    // Sorts by a column: 0 the name, 1 the size (again on the same column: the other way).
    void SortByColumn(int Column);
    void DeselectAll();
    // Checks or unchecks a file node and its duplicates; false when its box cannot change.
    bool SetNodeChecked(int Node, bool Checked);

    // ---- reading the tree, for the callers' and the tests' checks
    int NodeCount() const { return int(FNodes.size()); }
    const TMyFileRec& Node(int I) const { return FNodes[size_t(I)]; }
    // The file node of FullName in Category, -1 when there is none.
    int FindNode(TFileCategory Category, const QString& FullName) const;
    // The nodes a category shows, in order (the loading notice included).
    const std::vector<int>& ShownNodes(TFileCategory Category) const { return FShown[Category]; }
    bool CategoryShown(TFileCategory Category) const;
    // The shown text of a node's name column and its text colour.
    QString NodeText(int Node) const;
    QColor NodeColor(int Node, bool Selected = false) const;
    bool IsLoadingProject() const { return FIsLoadingProject; }
    int TotalFilesCount() const { return FTotalFilesCount; }
    int ProcessedFilesCount() const { return FProcessedFilesCount; }
    // The batches received so far, their sizes in order.
    const std::vector<int>& ReceivedBatches() const { return FReceivedBatches; }
    TProjectFilesThread* ProjectLoadingThread() const { return FProjectLoadingThread.get(); }
    TSortType SortType() const { return FSortType; }
    int SortDirection() const { return FSortDirection; }
    QString LoadingText() const;

signals:
    // The last batch of the project's files is in the tree.
    void ProjectLoaded();

protected:
    void done(int Result) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int AppendNode(TMyFileRec Rec, TFileCategory Category);
    bool CheckRule(const TMyFileRec& Rec, bool DefaultChecked) const;
    bool NodeVisible(const TMyFileRec& Rec, const QString& F) const;
    void SortShown(TFileCategory Category);
    void RebuildShown();
    void UpdateCategoryRows();
    void RefreshAddedList();
    void ReceiveTotal(int Total);
    void ReceiveBatch(const TFileNodeBatch& Batch, bool Last);
    void DrainBatches();
    void ApplyBatch(const TFileNodeBatch& Batch, bool Last);
    void RemoveLoadingNode();
    void StopProjectLoading();
    QIcon FileIcon(const QString& Path, bool Exact);
    bool HasBox(const TMyFileRec& Rec) const;

    bool FFormClosed = false;
    qint64 FSizeThreshold = 30720;
    qint64 FTooLargeThreshold = 204800;
    QSet<QString> FAlreadySentFiles;
    std::vector<TMyFileRec> FNodes;
    int FRootNodes[FileCategoryCount] = {};
    // Every file node of a category in the order added; those shown, in the shown order.
    std::vector<int> FChildren[FileCategoryCount];
    std::vector<int> FShown[FileCategoryCount];
    QSet<QString> FCategoryPaths[FileCategoryCount];
    // The file nodes of each path, over all categories.
    QHash<QString, std::vector<int>> FByPath;
    bool FExpanded[FileCategoryCount] = {true, true, true, true, true};
    bool FIsLoadingProject = false;
    int FLoadingNode = -1;
    TFileCategory FLoadingCategory = fcProject;
    bool FLoadingDefaultChecked = false;
    std::unique_ptr<TProjectFilesThread> FProjectLoadingThread;
    int FTotalFilesCount = 0;
    int FProcessedFilesCount = 0;
    std::vector<int> FReceivedBatches;
    std::deque<std::pair<TFileNodeBatch, bool>> FPendingBatches;
    QTimer* FDrainTimer = nullptr;
    TSortType FSortType = stNone;
    int FSortDirection = 1;
    QString FFilter; // the filter applied last, lowered
    mutable QHash<int, QString> FHighlightedText;
    QStringList FAddedFilesFullPath;
    QHash<QString, QIcon> FIconCache;
    QIcon FGenericFileIcon;
    QIcon FFolderIcon;
    TAIAddFileModel* FModel = nullptr;
};

// Runs the picker modally at its stored place; true after OK. Closing stores the place again.
bool RunAIAddFileDialog(TfmAIAddFile& Dialog);
// The chat's Add Files: the picker with the Suggested paths checked, the open documents, the
// selected project's files, the files already sent and the recent ones; the chosen files go to
// the conversation as a request of their own. Dialog, when given, is called with the picker
// before it runs (tests close it).
void AddFilesToAIChat(const QStringList& Suggested,
                      const std::function<void(TfmAIAddFile&)>& Dialog = nullptr);
