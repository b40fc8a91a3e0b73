#pragma once
// The publish dialog: the files of a project (or of given folders and files) with their
// modification and upload dates, filtered by date or by what is unpublished, with check boxes
// for the files to upload. The listing runs on a worker thread; the dialog shows its result.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialog>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

// One listed file. Dates are kept as DOS date-time numbers too: they decide what is published,
// so a file saved within the two-second step of its upload counts as published everywhere.
struct TMyFileRec {
    QString FullName;
    // Below BaseDir, with "/" between folders.
    QString FileName;
    // The folder part of FileName with its "/" (empty for a file directly in BaseDir).
    QString Folder;
    // The base folder with its "/".
    QString BaseDir;
    QDateTime DateModified;
    // Invalid when the file has no recorded upload.
    QDateTime DateUploaded;
    quint32 DosModified = 0;
    quint32 DosUploaded = 0;
    bool Checked = false;
};

enum TPublishFilter { pfShowAll, pfUnpublished, pfToday, pfWeek, pfMonth };

// The rows of the dialog's tree: four columns, the first checkable. Checked rows are drawn in
// blue. Sorting is this model's own, so the model's order is the tree's order.
class TPublishFileModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colFileName, colDirectory, colModified, colUploaded, colCount };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<TMyFileRec> Rows, bool WithIcons);
    const TMyFileRec& Row(int Index) const { return FRows[size_t(Index)]; }
    int Count() const { return int(FRows.size()); }
    bool WithIcons() const { return FWithIcons; }
    void SetChecked(int Index, bool Checked);
    void SetAllChecked(bool Checked);
    // Many rows at once, with one change notice.
    void SetRowsChecked(const std::vector<int>& Rows, bool Checked);
    void SetUploaded(int Index, quint32 Dos);
    // Removes the rows named (any order).
    void RemoveRowList(std::vector<int> Rows);
    void SortBy(int Column, Qt::SortOrder Order);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    void RowChanged(int Index);

    std::vector<TMyFileRec> FRows;
    bool FWithIcons = false;
    mutable QFileIconProvider FIcons;
    mutable QHash<QString, QIcon> FIconCache;
};

// The dates and the text shown for them.
QString PublishDateText(const QDateTime& Time);

class TfmPublishProject : public QDialog {
    Q_OBJECT
public:
    // FolderMode: "Publish files to FTP" for PublishProjectFoldersAndFiles; without a project
    // name the two remembering check boxes and the "Uploaded" column are hidden.
    TfmPublishProject(QWidget* Owner, bool FolderMode, const QString& ProjectName);
    ~TfmPublishProject() override;

    QString ProjectName;
    QString ProjectFolder;
    QString ProjectFilter;
    QStringList ProjectExcludeFilters;
    QStringList PublishProjectFoldersAndFiles;

    // Starts listing the files on a worker; an earlier listing still running is dropped.
    void LoadFileList();
    bool Listing() const { return FListing; }
    // "&Mark All" once the list has arrived (at once when it is there).
    void MarkAllWhenListed();
    void SetFilter(TPublishFilter Filter);
    TPublishFilter Filter() const;

    void MarkAll();
    void MarkSelected();
    void UnmarkAll();
    void SelectUnpublished();
    void MarkSelectedAsPublished();
    void CompareSelectedWithRemote();
    // Writes the remembered selection and the dialog's options to publish.ini.
    void SaveChecked();
    // The checked rows in tree order.
    void CheckedFiles(QStringList& Files, QStringList& BaseFolders) const;

    TPublishFileModel* Model() const { return FModel; }
    QTreeView* Tree() const { return vstFiles; }
    QComboBox* FilterBox() const { return cbxFilter; }
    QCheckBox* AutoSelectBox() const { return chkAutoSelect; }
    QCheckBox* RememberBox() const { return chkRemember; }
    QPushButton* PublishButton() const { return btnPublish; }
    QMenu* PopupMenu() const { return pmFiles; }

signals:
    // The rows of the latest listing are in the tree.
    void FileListLoaded();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TListing;
    void ListingDone(quint64 Generation, std::shared_ptr<TListing> Result);
    void StopWorker();
    void ToggleSelectedBySpace();
    void HeaderClicked(int Column);
    std::vector<int> SelectedRows() const;
    void FitColumns();

    TPublishFileModel* FModel = nullptr;
    QLabel* lblInfo = nullptr;
    QComboBox* cbxFilter = nullptr;
    QTreeView* vstFiles = nullptr;
    QCheckBox* chkAutoSelect = nullptr;
    QCheckBox* chkRemember = nullptr;
    QPushButton* btnPublish = nullptr;
    QMenu* pmFiles = nullptr;
    bool FFolderMode = false;
    bool FListing = false;
    bool FMarkAllWhenListed = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    quint64 FGeneration = 0;
    std::shared_ptr<std::atomic<bool>> FAbort;
    std::thread FWorker;
};
