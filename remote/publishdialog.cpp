/*
 * Builds the list of files a user may upload, shows it in a tree with check boxes, and remembers
 * the ticks per project. LoadFileList copies the inputs into a TListing and starts a worker, which
 * runs ListFiles and posts the result back to ListingDone on the user interface thread.
 * ListingDone hands the rows to TPublishFileModel, which from then on holds the dates and ticks
 * that marking, sorting and saving work on. A generation counter and an abort flag keep a
 * superseded listing out of the tree. The public project fields must be filled before LoadFileList
 * is called; CheckedFiles gives the outcome.
 */
#include "remote/publishdialog.h"

#include "commands/webcommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "remote/projectrecord.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialogs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The options of the dialog itself go under this section; the ticks of a project go under a
// section bearing the project's name.
const QString GeneralSection = QStringLiteral("General");
const QString DateFilterKey = QStringLiteral("DateFilter");
const QString AutoSelectKey = QStringLiteral("AutoSelectUnpublished");
// File icons cost a look-up each: a long list goes without them.
constexpr int MaxFilesWithIcons = 1000;

// A root such as "/" already ends in a slash and stays as it is, so a base folder never gets two.
// ListFiles cuts FileName by the length of this string, so the slash has to be counted in it.
QString WithSlash(const QString& Folder) {
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// The key a file's upload date and remembered line are kept under.
QString PublishKey(const QString& Prefix, const QString& FileName) {
    // Reading and saving must build the key alike or nothing matches: prefix "sub/" and name
    // "img/a.png" give "sub\img\a.png" both in ListFiles and in SaveChecked.
    return SlashToBackslash(Prefix + FileName);
}

// Returns an empty list for a missing file as well as for an unreadable one. ListFiles calls this
// on the worker thread, where an exception leaving the thread function would end the program, so
// ETextFileError has to stop here.
QStringList SectionLines(const QString& File, const QString& Section) {
    QStringList lines;
    try {
        if (QFileInfo::exists(File)) {
            TMemDataFile ini(File);
            ini.ReadSectionValues(Section, lines);
        }
    } catch (const ETextFileError&) {
        // An unreadable file lists nothing remembered; the dialog still works.
    }
    return lines;
}

// The result becomes an index of the filter box, so a stored number outside pfShowAll (0) to
// pfMonth (4), say 7, is replaced by pfShowAll.
int ReadDateFilter() {
    try {
        const QString file = PublishIniFile();
        if (!QFileInfo::exists(file))
            return pfShowAll;
        TMemDataFile ini(file);
        const int value = ini.ReadInteger(GeneralSection, DateFilterKey, pfShowAll);
        return value >= pfShowAll && value <= pfMonth ? value : int(pfShowAll);
    } catch (const ETextFileError&) {
        return pfShowAll;
    }
}

// Without a file, a stored value or a readable file the answer is true, so unpublished files are
// ticked until the user has saved otherwise.
bool ReadAutoSelect() {
    try {
        const QString file = PublishIniFile();
        if (!QFileInfo::exists(file))
            return true;
        TMemDataFile ini(file);
        return ini.ReadBool(GeneralSection, AutoSelectKey, true);
    } catch (const ETextFileError&) {
        return true;
    }
}

} // namespace

QColor CheckedFileColor() {
    return DarkInterfaceActive ? QColor(102, 172, 233) : QColor(0, 0, 255);
}

// Only the date follows the system locale; the time is always 24-hour with seconds. The
// constructor measures this same text to size the date columns, so a longer format widens them
// too.
QString PublishDateText(const QDateTime& Time) {
    if (!Time.isValid())
        return QStringLiteral("n/a");
    const QLocale locale = QLocale::system();
    return locale.toString(Time.date(), QLocale::ShortFormat) + u' ' +
           Time.time().toString(QStringLiteral("HH:mm:ss"));
}

// ---- the model

void TPublishFileModel::SetRows(std::vector<TMyFileRec> Rows, bool WithIcons) {
    beginResetModel();
    FRows = std::move(Rows);
    FWithIcons = WithIcons;
    endResetModel();
}

// Covers all columns because a tick also changes the text colour of the whole row, not just the
// box in the first column.
void TPublishFileModel::RowChanged(int Index) {
    emit dataChanged(index(Index, 0), index(Index, colCount - 1));
}

// The row must exist; there is no range check. A tick that does not change sends no notice, which
// spares the view a repaint.
void TPublishFileModel::SetChecked(int Index, bool Checked) {
    if (FRows[size_t(Index)].Checked == Checked)
        return;
    FRows[size_t(Index)].Checked = Checked;
    RowChanged(Index);
}

void TPublishFileModel::SetAllChecked(bool Checked) {
    for (TMyFileRec& row : FRows)
        row.Checked = Checked;
    // With no rows the last index would be row -1, which is no valid index to announce.
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(Count() - 1, colCount - 1));
}

void TPublishFileModel::SetRowsChecked(const std::vector<int>& Rows, bool Checked) {
    if (Rows.empty())
        return;
    // Both bounds start outside the list so that the first row sets them. With 20 rows and {2, 9,
    // 5}, first falls from 20 to 2 and last rises from -1 to 9; the one notice covers 2 to 9, and
    // rows between that did not change are merely repainted.
    int first = Count();
    int last = -1;
    for (int row : Rows) {
        FRows[size_t(row)].Checked = Checked;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    emit dataChanged(index(first, 0), index(last, colCount - 1));
}

// Keeps the number and the displayed date in step; the tick of the row is left alone.
void TPublishFileModel::SetUploaded(int Index, quint32 Dos) {
    TMyFileRec& row = FRows[size_t(Index)];
    row.DosUploaded = Dos;
    row.DateUploaded = DosDateTimeToDateTime(Dos);
    RowChanged(Index);
}

void TPublishFileModel::RemoveRowList(std::vector<int> Rows) {
    // Going from the highest row down keeps the remaining numbers valid: {2, 5, 5} becomes 5, 2.
    // Upwards, erasing row 2 would move the old row 6 to place 5 and the wrong file would go.
    // Sorting also puts duplicates side by side, which std::unique needs.
    std::sort(Rows.begin(), Rows.end(), std::greater<int>());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    for (int row : Rows) {
        beginRemoveRows(QModelIndex(), row, row);
        FRows.erase(FRows.begin() + row);
        endRemoveRows();
    }
}

void TPublishFileModel::SortBy(int Column, Qt::SortOrder Order) {
    // Names lower-cased once each, not at every comparison: 20,000 rows sort at a click.
    std::vector<QString> names;
    if (Column == colFileName || Column == colDirectory) {
        names.reserve(FRows.size());
        for (const TMyFileRec& row : FRows)
            names.push_back((Column == colDirectory ? row.Folder : row.FileName).toLower());
    }
    // The date columns compare the DOS numbers, so a file without a recorded upload (0) comes
    // first in ascending order. The default branch reads names, which is filled only for the two
    // text columns.
    const auto less = [&](int A, int B) {
        switch (Column) {
        case colModified:
            return FRows[size_t(A)].DosModified < FRows[size_t(B)].DosModified;
        case colUploaded:
            return FRows[size_t(A)].DosUploaded < FRows[size_t(B)].DosUploaded;
        default:
            return names[size_t(A)] < names[size_t(B)];
        }
    };
    // This signal has to come before persistentIndexList is read, because views answer it by
    // storing their selection as persistent indexes.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Rows remember where they were so selections and the current row follow them.
    std::vector<int> order(FRows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Descending swaps the arguments instead of reversing the result, so equal rows keep their
    // earlier order both ways. Sorting by date and then by directory therefore leaves each
    // directory's files in date order.
    std::stable_sort(order.begin(), order.end(), [&](int A, int B) {
        return Order == Qt::AscendingOrder ? less(A, B) : less(B, A);
    });
    std::vector<TMyFileRec> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newPlace(FRows.size());
    // order tells which old row comes to place i, and newPlace is its inverse. Names b, c, a give
    // order {2, 0, 1} and newPlace {1, 2, 0}: the old row 0 (b) is now row 1. The persistent
    // indexes are moved by newPlace.
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(FRows[size_t(order[i])]));
        newPlace[size_t(order[i])] = int(i);
    }
    FRows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newPlace[size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int TPublishFileModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : Count();
}

int TPublishFileModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : colCount;
}

QVariant TPublishFileModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= Count())
        return {};
    const TMyFileRec& row = FRows[size_t(Index.row())];
    switch (Role) {
    case Qt::DisplayRole:
        switch (Index.column()) {
        case colFileName:
            return row.FileName;
        case colDirectory:
            return row.Folder;
        case colModified:
            return PublishDateText(row.DateModified);
        case colUploaded:
            return PublishDateText(row.DateUploaded);
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (Index.column() == colFileName)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (row.Checked)
            return CheckedFileColor();
        return {};
    case Qt::DecorationRole: {
        if (!FWithIcons || Index.column() != colFileName)
            return {};
        // One look-up per kind of file, not per row.
        const QFileInfo info(row.FullName);
        // "a.PHP" and "b.php" share the key "php", and files without an extension share the empty
        // key. The cache outlives SetRows, so a new listing reuses the icons already found.
        const QString kind = info.suffix().toLower();
        auto found = FIconCache.constFind(kind);
        if (found == FIconCache.constEnd())
            found = FIconCache.insert(kind, FIcons.icon(info));
        return *found;
    }
    default:
        return {};
    }
}

// The view calls this when a box is clicked. The change goes through SetChecked, which sends the
// notice; true is returned even if the tick was already as asked.
bool TPublishFileModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::CheckStateRole || !Index.isValid() || Index.column() != colFileName)
        return false;
    SetChecked(Index.row(), Value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TPublishFileModel::flags(const QModelIndex& Index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Index.column() == colFileName)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TPublishFileModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    switch (Section) {
    case colFileName:
        return QStringLiteral("File name");
    case colDirectory:
        return QStringLiteral("Directory");
    case colModified:
        return QStringLiteral("Modified");
    case colUploaded:
        return QStringLiteral("Uploaded");
    default:
        return {};
    }
}

// ---- the listing

// What the worker is given (copied on the user-interface thread) and what it hands back.
struct TfmPublishProject::TListing {
    // The fields down to PublishIni are inputs, set before the thread starts. They are copies
    // because the dialog's own strings may change while the worker reads.
    QString ProjectName;
    QString ProjectFolder;
    QString ProjectFilter;
    QStringList ExcludeFilters;
    QStringList Items;
    QString Prefix;
    TPublishFilter Filter = pfShowAll;
    QDateTime Now;
    QSet<QString> PreviewCopies;
    QString UploadIni;
    QString PublishIni;

    // Written by ListFiles alone while the worker runs. The user interface thread reads them only
    // once the worker has posted the result, so no lock is needed.
    std::vector<TMyFileRec> Rows;
    bool Remember = false;
    // Counts the files found before preview copies and published files are dropped. It decides
    // about icons, so 1000 found files go without them even if few rows remain.
    int Found = 0;
};

namespace {

struct TFoundFile {
    QString FullName;
    QString BaseDir;
};

// Collects the paths of the project folder and of Items, loads the remembered ticks and upload
// dates, then turns each path into a row. It touches no widget, so it can run on the worker
// thread. On Abort it returns with whatever Rows holds so far, and the caller must throw that
// away.
void ListFiles(const std::shared_ptr<std::atomic<bool>>& Abort, const QString& ProjectName,
               const QString& ProjectFolder, const QString& ProjectFilter,
               const QStringList& ExcludeFilters, const QStringList& Items, const QString& Prefix,
               TPublishFilter Filter, const QDateTime& Now, const QSet<QString>& PreviewCopies,
               const QString& UploadIni, const QString& PublishIni, std::vector<TMyFileRec>& Rows,
               bool& Remember, int& Found) {
    // Stays invalid for pfShowAll and pfUnpublished, which set no date limit; pfUnpublished is
    // applied later, when the upload dates are known. A week is 168 hours back from Now, not a
    // calendar week, and addMonths turns 31 March into the last day of February.
    QDateTime limit;
    if (Filter == pfToday)
        limit = Now.addSecs(-24 * 3600);
    else if (Filter == pfWeek)
        limit = Now.addSecs(-168 * 3600);
    else if (Filter == pfMonth)
        limit = Now.addMonths(-1);

    std::vector<TFoundFile> found;
    int skipped = 0;
    if (!ProjectFolder.isEmpty()) {
        const QString root = ExcludeTrailingSlash(QDir::cleanPath(ProjectFolder));
        QStringList files;
        FindFiles(root, ProjectFilter, true, *Abort, files, false, skipped, limit);
        // The exclude filters work on the project folder only; paths from Items are not passed
        // through them.
        RemoveExcludedPaths(files, ExcludeFilters, root);
        const QString base = WithSlash(root);
        for (const QString& file : files)
            found.push_back({file, base});
    }
    for (const QString& item : Items) {
        if (Abort->load())
            return;
        // Cleaning removes a trailing slash. Without that, absolutePath of "/site/img/" would be
        // the folder itself rather than its parent, and the base below would be wrong.
        const QString path = QDir::cleanPath(item);
        const QFileInfo info(path);
        // A file named directly is taken as it is, whatever the project filter or the date limit
        // says.
        if (info.isFile()) {
            found.push_back({path, WithSlash(info.absolutePath())});
            continue;
        }
        QStringList files;
        FindFiles(path, ProjectFilter, true, *Abort, files, false, skipped, limit);
        // The base is the parent, so the folder's own name stays in the upload path: for
        // "/site/img" the base is "/site/" and a file becomes "img/a.png".
        const QString base = WithSlash(QFileInfo(path).absolutePath());
        for (const QString& file : files)
            found.push_back({file, base});
    }
    if (Abort->load())
        return;

    QSet<QString> remembered;
    QHash<QString, QString> uploads;
    if (!ProjectName.isEmpty()) {
        const QStringList lines = SectionLines(PublishIni, ProjectName);
        // There is no stored flag for the check box: having any remembered line for the project is
        // what turns it on.
        Remember = !lines.isEmpty();
        remembered = QSet<QString>(lines.begin(), lines.end());
        for (const QString& line : SectionLines(UploadIni, ProjectName)) {
            // A line without "=" or with nothing before it is passed over.
            const qsizetype eq = line.indexOf(u'=');
            // The first line of a name is the one the data file reads.
            if (eq > 0 && !uploads.contains(line.left(eq)))
                uploads.insert(line.left(eq), line.mid(eq + 1).trimmed());
        }
    }

    Found = int(found.size());
    Rows.reserve(found.size());
    for (const TFoundFile& file : found) {
        if (Abort->load())
            return;
        // Both sides are cleaned paths with forward slashes, so plain string equality is enough.
        if (PreviewCopies.contains(file.FullName))
            continue;
        const QFileInfo info(file.FullName);
        // The file may have gone between the search and this point.
        if (!info.isFile())
            continue;
        TMyFileRec row;
        row.FullName = file.FullName;
        row.BaseDir = file.BaseDir;
        // Relies on FullName beginning with BaseDir, which includes its slash: "/site/img/a.png"
        // less "/site/" is "img/a.png".
        row.FileName = file.FullName.mid(file.BaseDir.size());
        // For a name without a slash lastIndexOf gives -1, so left(0) yields the empty folder.
        row.Folder = row.FileName.left(row.FileName.lastIndexOf(u'/') + 1);
        row.DateModified = info.lastModified();
        if (!row.DateModified.isValid())
            row.DateModified = Now;
        row.DosModified = DateTimeToDosDateTime(row.DateModified);
        const QString key = PublishKey(Prefix, row.FileName);
        // A missing or non-numeric entry gives 0, which stands for never uploaded.
        const quint32 uploaded = uploads.value(key).toUInt();
        if (Filter == pfUnpublished && uploaded != 0 && uploaded >= row.DosModified)
            continue;
        row.DateUploaded = uploaded ? DosDateTimeToDateTime(uploaded) : QDateTime();
        // A number that gives no valid date counts as no upload, so the "n/a" in the column and
        // the number used for marking agree.
        row.DosUploaded = row.DateUploaded.isValid() ? uploaded : 0;
        row.Checked = Remember && remembered.contains(key);
        Rows.push_back(std::move(row));
    }
}

QPushButton* HelpButton(QWidget* Parent, TGuidePage Page) {
    // Styles without an icon theme draw the stock help icon as a broken image: a word is plain.
    auto* button = new QPushButton(QStringLiteral("Help"), Parent);
    button->setToolTip(QStringLiteral("Help"));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked,
                     [Page] { OpenDesktopUrl(ProductHelpPage(Page)); });
    return button;
}

} // namespace

// ---- the dialog

TfmPublishProject::TfmPublishProject(QWidget* Owner, bool FolderMode, const QString& Name)
    : QDialog(Owner), ProjectName(Name), FFolderMode(FolderMode) {
    // Building the dialog lists nothing: the owner sets the folder, filters and items afterwards
    // and then calls LoadFileList.
    setObjectName(QStringLiteral("fmPublishProject"));
    setWindowTitle(FolderMode ? QStringLiteral("Publish files to FTP")
                              : QStringLiteral("Publish Project to FTP"));
    setSizeGripEnabled(true);
    setMinimumSize(700, 320);
    resize(800, 480);

    lblInfo = new QLabel(
        FolderMode ? QStringLiteral("The directory contains following files.<BR>Please <B>mark "
                                    "the files</B> you wish to <B>upload to FTP</B> server.")
                   : QStringLiteral("Your project contains following files.<BR>Please <B>mark "
                                    "the files</B> you wish to <B>upload to FTP</B> server."),
        this);
    lblInfo->setTextFormat(Qt::RichText);

    cbxFilter = new QComboBox(this);
    // The order must match TPublishFilter, since the index is cast to it and is also the number
    // stored in the settings.
    cbxFilter->addItems({QStringLiteral("Show All"), QStringLiteral("Unpublished"),
                         QStringLiteral("Today"), QStringLiteral("Week"), QStringLiteral("Month")});
    auto* lblFilter = new QLabel(QStringLiteral("&Filter:"), this);
    lblFilter->setBuddy(cbxFilter);

    FModel = new TPublishFileModel(this);
    vstFiles = new QTreeView(this);
    vstFiles->setModel(FModel);
    vstFiles->setRootIsDecorated(false);
    // Lets the view take one row height for all instead of measuring each, which matters with
    // thousands of rows.
    vstFiles->setUniformRowHeights(true);
    vstFiles->setAllColumnsShowFocus(true);
    vstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // FitColumns gives the spare width to the first column, so the last one must not claim it.
    vstFiles->header()->setStretchLastSection(false);
    vstFiles->header()->setSectionsClickable(true);
    vstFiles->setColumnWidth(TPublishFileModel::colFileName, 305);
    vstFiles->setColumnWidth(TPublishFileModel::colDirectory, 200);
    // The date columns fit a whole date and time in this locale's short form.
    const int dateWidth = std::max(120, vstFiles->fontMetrics().horizontalAdvance(PublishDateText(
                                            QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)))) +
                                            24);
    vstFiles->setColumnWidth(TPublishFileModel::colModified, dateWidth);
    vstFiles->setColumnWidth(TPublishFileModel::colUploaded, dateWidth);
    // The filter catches the space key before the tree does; see ToggleSelectedBySpace.
    vstFiles->installEventFilter(this);
    // A folder's files are listed without their upload dates.
    if (FolderMode)
        vstFiles->setColumnHidden(TPublishFileModel::colUploaded, true);

    auto* btnMarkAll = new QPushButton(QStringLiteral("&Mark All"), this);
    auto* btnMarkSelected = new QPushButton(QStringLiteral("Mark &Selected"), this);
    auto* btnUnmarkAll = new QPushButton(QStringLiteral("&Unmark All"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would then
    // take Enter away from Publish.
    for (QPushButton* b : {btnMarkAll, btnMarkSelected, btnUnmarkAll})
        b->setAutoDefault(false);
    chkAutoSelect = new QCheckBox(QStringLiteral("&Auto select unpublished"), this);
    chkRemember = new QCheckBox(QStringLiteral("&Remember selection"), this);
    // Hiding does not clear the boxes. Auto select still works from its stored setting, and as no
    // upload dates exist without a project name, it then ticks every file listed.
    if (FolderMode && ProjectName.isEmpty()) {
        chkAutoSelect->hide();
        chkRemember->hide();
    }
    btnPublish = new QPushButton(QStringLiteral("Publish"), this);
    btnPublish->setDefault(true);
    QFont bold = btnPublish->font();
    bold.setBold(true);
    btnPublish->setFont(bold);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setAutoDefault(false);

    pmFiles = new QMenu(this);
    pmFiles->addAction(QStringLiteral("&Mark All"), this, [this] { MarkAll(); });
    pmFiles->addAction(QStringLiteral("Mark &Selected"), this, [this] { MarkSelected(); });
    pmFiles->addAction(QStringLiteral("&Unmark All"), this, [this] { UnmarkAll(); });
    pmFiles->addSeparator();
    QAction* compare = pmFiles->addAction(QStringLiteral("Compare Selected with Remote"), this,
                                          [this] { CompareSelectedWithRemote(); });
    pmFiles->addSeparator();
    QAction* published = pmFiles->addAction(QStringLiteral("Mark Selected as &Published"), this,
                                            [this] { MarkSelectedAsPublished(); });
    // Decided once from the name given to the constructor; a later change of ProjectName does not
    // alter the menu.
    compare->setEnabled(!ProjectName.isEmpty());
    published->setEnabled(!ProjectName.isEmpty());

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lblFilter);
    filterRow->addWidget(cbxFilter);
    filterRow->addStretch(1);
    auto* markRow = new QHBoxLayout;
    markRow->addWidget(btnMarkAll);
    markRow->addWidget(btnMarkSelected);
    markRow->addWidget(btnUnmarkAll);
    markRow->addStretch(1);
    markRow->addWidget(chkAutoSelect);
    markRow->addWidget(chkRemember);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(HelpButton(this, TGuidePage::RemoteSites));
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnPublish);
    buttonRow->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addLayout(filterRow);
    layout->addWidget(vstFiles, 1);
    layout->addLayout(markRow);
    layout->addLayout(buttonRow);

    // Both values are set before the signals are connected below. The other way round, restoring
    // the filter would start a listing while the project fields are still empty.
    chkAutoSelect->setChecked(ReadAutoSelect());
    cbxFilter->setCurrentIndex(FolderMode ? int(pfShowAll) : ReadDateFilter());

    connect(cbxFilter, &QComboBox::currentIndexChanged, this, [this] { LoadFileList(); });
    connect(btnMarkAll, &QPushButton::clicked, this, [this] { MarkAll(); });
    connect(btnMarkSelected, &QPushButton::clicked, this, [this] { MarkSelected(); });
    connect(btnUnmarkAll, &QPushButton::clicked, this, [this] { UnmarkAll(); });
    // The ticks are saved before the dialog closes. SaveChecked reports its own file errors, so a
    // failed save does not hold up publishing.
    connect(btnPublish, &QPushButton::clicked, this, [this] {
        if (!ProjectName.isEmpty())
            SaveChecked();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(vstFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmFiles->popup(vstFiles->viewport()->mapToGlobal(At)); });
    connect(vstFiles->header(), &QHeaderView::sectionClicked, this,
            [this](int Column) { HeaderClicked(Column); });
}

// The worker holds a pointer to this dialog, and destroying a std::thread that is still joinable
// ends the program, so the thread must be finished first.
TfmPublishProject::~TfmPublishProject() {
    StopWorker();
}

// The flag has to be set before the join, or the wait would last for the whole listing. The
// calling thread blocks until the worker next looks at the flag. Does nothing harmful when no
// worker was started.
void TfmPublishProject::StopWorker() {
    if (FAbort)
        FAbort->store(true);
    if (FWorker.joinable())
        FWorker.join();
    FAbort.reset();
}

TPublishFilter TfmPublishProject::Filter() const {
    // An empty selection has index -1 and is read as pfShowAll.
    return TPublishFilter(std::clamp(cbxFilter->currentIndex(), int(pfShowAll), int(pfMonth)));
}

void TfmPublishProject::SetFilter(TPublishFilter Value) {
    // Blocking the signal keeps this from starting a listing; the caller runs LoadFileList when it
    // is ready.
    const QSignalBlocker quiet(cbxFilter);
    cbxFilter->setCurrentIndex(int(Value));
}

// The wish survives a restart of the listing: LoadFileList leaves the flag alone and the next
// accepted ListingDone uses it up.
void TfmPublishProject::MarkAllWhenListed() {
    if (FListing)
        FMarkAllWhenListed = true;
    else
        MarkAll();
}

void TfmPublishProject::LoadFileList() {
    // An earlier listing is of another filter: it stops and its result is dropped.
    StopWorker();
    // A stopped worker may already have queued its result. If that was posted under generation 4
    // and the counter is now 5, ListingDone ignores it.
    ++FGeneration;
    FListing = false;
    unsetCursor();
    btnPublish->setEnabled(true);
    // A named project with neither folder nor items has nothing to search. The lines above have
    // already put the dialog in its idle state; the rows stay as they are and FileListLoaded is
    // not sent.
    if (ProjectFolder.isEmpty() && !ProjectName.isEmpty() &&
        PublishProjectFoldersAndFiles.isEmpty())
        return;
    auto listing = std::make_shared<TListing>();
    listing->ProjectName = ProjectName;
    listing->ProjectFolder = ProjectFolder;
    listing->ProjectFilter = ProjectFilter;
    listing->ExcludeFilters = ProjectExcludeFilters;
    listing->Items = PublishProjectFoldersAndFiles;
    listing->Prefix = UploadPathPrefix;
    listing->Filter = Filter();
    // Taken once, so every file of a listing is measured against the same moment.
    listing->Now = QDateTime::currentDateTime();
    listing->UploadIni = ProjectsUploadIniFile();
    listing->PublishIni = PublishIniFile();
    // A document's preview copy lies beside it and is no file of the site.
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        const TChildForm* form = ChildFormManager->GetChild(i);
        if (!form->PName.isEmpty() && form->PName != form->FName)
            listing->PreviewCopies.insert(QDir::cleanPath(form->PName));
    }
    FListing = true;
    setCursor(Qt::BusyCursor);
    // The rows of the last listing are not what the filter now asks for.
    btnPublish->setEnabled(false);
    // Each worker gets a flag of its own and shares its ownership, so resetting FAbort cannot pull
    // it away from a running thread.
    FAbort = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = FGeneration;
    FWorker = std::thread([this, listing, abort = FAbort, generation] {
        TListing& L = *listing;
        ListFiles(abort, L.ProjectName, L.ProjectFolder, L.ProjectFilter, L.ExcludeFilters, L.Items,
                  L.Prefix, L.Filter, L.Now, L.PreviewCopies, L.UploadIni, L.PublishIni, L.Rows,
                  L.Remember, L.Found);
        // An aborted listing may be incomplete, so it is never posted.
        if (abort->load())
            return;
        // The dialog joins this thread before it goes, so it is there to take the result.
        QMetaObject::invokeMethod(
            this, [this, generation, listing] { ListingDone(generation, listing); },
            Qt::QueuedConnection);
    });
}

void TfmPublishProject::ListingDone(quint64 Generation, std::shared_ptr<TListing> Result) {
    if (Generation != FGeneration)
        return;
    // The worker posts as its last act, so this wait is short. It leaves FWorker free for the next
    // thread.
    if (FWorker.joinable())
        FWorker.join();
    FListing = false;
    unsetCursor();
    btnPublish->setEnabled(true);
    if (!ProjectName.isEmpty()) {
        const QSignalBlocker quiet(chkRemember);
        chkRemember->setChecked(Result->Remember);
    }
    // New rows come in listing order, so no column is marked as sorted and the next header click
    // starts ascending.
    FSortColumn = -1;
    vstFiles->header()->setSortIndicatorShown(false);
    FModel->SetRows(std::move(Result->Rows), Result->Found < MaxFilesWithIcons);
    // This adds to the remembered ticks set by ListFiles and removes none. Both steps need the new
    // rows, so SetRows comes first.
    if (chkAutoSelect->isChecked())
        SelectUnpublished();
    if (FMarkAllWhenListed) {
        FMarkAllWhenListed = false;
        MarkAll();
    }
    emit FileListLoaded();
}

void TfmPublishProject::SelectUnpublished() {
    std::vector<int> rows;
    for (int i = 0; i < FModel->Count(); ++i) {
        const TMyFileRec& row = FModel->Row(i);
        // Equal numbers count as published, the same rule that ListFiles uses for the Unpublished
        // filter.
        if (row.DosUploaded == 0 || row.DosUploaded < row.DosModified)
            rows.push_back(i);
    }
    FModel->SetRowsChecked(rows, true);
}

void TfmPublishProject::MarkAll() {
    FModel->SetAllChecked(true);
    // A finished listing can lead here before the dialog is shown, so the focus moves only when it
    // is visible.
    if (isVisible())
        btnPublish->setFocus();
}

void TfmPublishProject::MarkSelected() {
    FModel->SetRowsChecked(SelectedRows(), true);
    btnPublish->setFocus();
}

void TfmPublishProject::UnmarkAll() {
    FModel->SetAllChecked(false);
    btnPublish->setFocus();
}

// The selection model promises no order. Sorting makes front() the topmost selected row, which the
// comparison and the space key rely on.
std::vector<int> TfmPublishProject::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : vstFiles->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfmPublishProject::MarkSelectedAsPublished() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || ProjectName.isEmpty())
        return;
    // One time for all rows, so files marked together carry the same number.
    const quint32 now = DateTimeToDosDateTime(QDateTime::currentDateTime());
    QStringList lines;
    for (int row : rows) {
        // The name goes in without the prefix, which is handed to RecordUploadDates separately.
        // All names are read before any row is removed, because removal shifts the row numbers.
        lines.append(FModel->Row(row).FileName + u'=' + QString::number(now));
        FModel->SetUploaded(row, now);
    }
    // The rows no longer fit the Unpublished filter; under the other filters they stay and show
    // the new date.
    if (Filter() == pfUnpublished)
        FModel->RemoveRowList(rows);
    RecordUploadDates(ProjectName, lines, UploadPathPrefix);
}

void TfmPublishProject::CompareSelectedWithRemote() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Only the topmost selected file is compared, however many are selected.
    const QString file = FModel->Row(rows.front()).FullName;
    // Without a tool the comparison says so; with one, only a file still there is compared.
    if (!AppSettings.DiffPath.trimmed().isEmpty() && !QFileInfo(file).isFile())
        return;
    CompareWithRemote(file);
}

void TfmPublishProject::SaveChecked() {
    try {
        CreateDirPath(QFileInfo(PublishIniFile()).absolutePath());
        TMemDataFile ini(PublishIniFile());
        const QString prefix = SlashToBackslash(UploadPathPrefix);
        // Without a prefix the listing stands for the whole project, so all its old lines go. With
        // a prefix and no rows, or a first row directly in the base folder, nothing is erased.
        if (UploadPathPrefix.isEmpty()) {
            ini.EraseSection(ProjectName);
        } else if (FModel->Count() > 0 && FModel->Row(0).FileName.contains(u'/')) {
            // Only the lines of the folder listed now are replaced; other folders keep theirs.
            const QString first = FModel->Row(0).FileName;
            // Prefix "sub/" and first name "img/icons/a.png" give "sub\img\". The closing
            // backslash keeps lines of a neighbour such as "sub\img2\" from matching.
            const QString folder = prefix + SlashToBackslash(first.left(first.indexOf(u'/') + 1));
            QStringList lines;
            ini.ReadSectionValues(ProjectName, lines);
            ini.EraseSection(ProjectName);
            for (const QString& line : lines)
                if (!line.startsWith(folder))
                    ini.WriteValue(ProjectName, line);
        }
        // With the box off, nothing is written in place of the erased lines. When that leaves the
        // section empty, the box comes up unticked next time.
        if (chkRemember->isChecked())
            for (int i = 0; i < FModel->Count(); ++i)
                if (FModel->Row(i).Checked)
                    ini.WriteValue(ProjectName,
                                   PublishKey(UploadPathPrefix, FModel->Row(i).FileName));
        ini.WriteInteger(GeneralSection, DateFilterKey, int(Filter()));
        ini.WriteBool(GeneralSection, AutoSelectKey, chkAutoSelect->isChecked());
        ini.UpdateFile();
    } catch (const ETextFileError& e) {
        ShowErrorMessage(e.Message());
    }
}

// The two lists run in parallel: BaseFolders[i] followed by Files[i] is the full path of one
// ticked file. Earlier contents of both are discarded.
void TfmPublishProject::CheckedFiles(QStringList& Files, QStringList& BaseFolders) const {
    Files.clear();
    BaseFolders.clear();
    for (int i = 0; i < FModel->Count(); ++i) {
        const TMyFileRec& row = FModel->Row(i);
        if (!row.Checked)
            continue;
        Files.append(row.FileName);
        BaseFolders.append(row.BaseDir);
    }
}

void TfmPublishProject::ToggleSelectedBySpace() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const QModelIndex current = vstFiles->currentIndex();
    // All selected rows get one common state, the opposite of the reference row: if the current
    // row is ticked and two others are not, all three end up unticked. The topmost row decides
    // when the current one is not part of the selection.
    int reference = rows.front();
    if (current.isValid() && vstFiles->selectionModel()->isRowSelected(current.row()))
        reference = current.row();
    FModel->SetRowsChecked(rows, !FModel->Row(reference).Checked);
}

bool TfmPublishProject::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == vstFiles && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            ToggleSelectedBySpace();
            // Swallowing the key stops the tree from toggling the current row a second time. Space
            // with a modifier goes on to the tree.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmPublishProject::HeaderClicked(int Column) {
    // Clicks on one column go ascending, descending, ascending; another column always begins
    // ascending.
    if (Column != FSortColumn || FSortOrder == Qt::DescendingOrder)
        FSortOrder = Qt::AscendingOrder;
    else
        FSortOrder = Qt::DescendingOrder;
    FSortColumn = Column;
    FModel->SortBy(Column, FSortOrder);
    // The tree's own sorting is not switched on, so the indicator only shows what SortBy has done.
    vstFiles->header()->setSortIndicatorShown(true);
    vstFiles->header()->setSortIndicator(Column, FSortOrder);
}

// Gives the first column what the visible others leave, less 25 pixels. At a width of 800 with
// columns of 200, 130 and 130 that is 800 - 460 - 25 = 315; it never falls below 100. It runs at
// each resize, so a width the user gave the first column lasts only until then.
void TfmPublishProject::FitColumns() {
    int others = 0;
    for (int c = TPublishFileModel::colDirectory; c < TPublishFileModel::colCount; ++c)
        if (!vstFiles->isColumnHidden(c))
            others += vstFiles->columnWidth(c);
    vstFiles->setColumnWidth(TPublishFileModel::colFileName,
                             std::max(100, vstFiles->width() - others - 25));
}

void TfmPublishProject::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    FitColumns();
}
