/*
 * Shows a dialog of files that can be ticked and sends the chosen ones to the AI chat. Every row
 * is a record in FNodes, whose index is its lasting id; FChildren keeps each category's ids in
 * order of arrival, and FShown keeps those that pass the filter, in sorted order, for the model to
 * read. A worker thread finds the project files and queues them in batches to the main thread,
 * which alone touches these lists. AddFilesToAIChat fills the dialog, runs it and submits the
 * result.
 */
#include "assistant/aiaddfile.h"

#include "assistant/airequestqueue.h"
#include "assistant/conversation.h"
#include "documents/documentservice.h"
#include "platform/userinterface.h"
#include "shell/larkwell.h"

#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "search/fuzzyrank.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the number of TFileCategory, which is also the category's top-level row in the model
// and its place in FShown, FChildren and FExpanded. The captions and the enum must keep the same
// order.
const char* const CategoryCaptions[FileCategoryCount] = {"Manually Added Files", "Suggested Files",
                                                         "Recently Sent Files", "Open Files",
                                                         "Project Files"};

// Goes by the last suffix without regard to case and does not open the file: "A.PNG" is an image,
// "a.png.bak" is not.
bool IsImageFile(const QString& Path) {
    const QString s = QFileInfo(Path).suffix().toLower();
    return s == QLatin1String("png") || s == QLatin1String("jpg") || s == QLatin1String("jpeg") ||
           s == QLatin1String("gif") || s == QLatin1String("webp");
}

bool IsPdfFile(const QString& Path) {
    return QFileInfo(Path).suffix().toLower() == QLatin1String("pdf");
}

// The folder part of a shown name, "/" at the end; empty at the top.
QString FolderPart(const QString& FileName) {
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

// What the list shows of the file Full (a project file or one added by hand): its shown name
// relative to Base when it lies there, its folder, size, time and size marks. Row is a
// TMyFileRec or a worker's TFileNodeInfo.
template <typename TRow>
void DescribeFile(TRow& Row, const QString& Full, const QString& Base, const QFileInfo& Info,
                  qint64 SizeThreshold, qint64 TooLargeThreshold) {
    Row.FullName = Full;
    // Base ends in a slash, so "/work/app/" does not claim "/work/apple/x.cpp". With that base,
    // "/work/app/src/x.cpp" is shown as "src/x.cpp", and a file elsewhere keeps its full path and
    // an empty BaseDir.
    if (!Base.isEmpty() && Full.startsWith(Base)) {
        Row.BaseDir = Base;
        Row.FileName = Full.mid(Base.size());
    } else {
        Row.FileName = Full;
    }
    Row.Folder = FolderPart(Row.FileName);
    Row.FileSize = Info.size();
    Row.DateModified = Info.lastModified();
    // A file whose time cannot be read gets the present time, so the record holds a valid date.
    if (!Row.DateModified.isValid())
        Row.DateModified = QDateTime::currentDateTime();
    AIAddFileSizeFlags(Full, Row.FileSize, SizeThreshold, TooLargeThreshold,
                       Row.ExceedsSizeThreshold, Row.ExceedsTooLargeThreshold);
}

// Folder followed by the name, the text the filter's second test looks at: a shown name that
// is already a path carries its folder.
QString PathText(const TMyFileRec& Rec) {
    // "src/a.cpp" is returned as it is, while a file added by hand, shown as "a.cpp" with folder
    // "/tmp/", gives "/tmp/a.cpp".
    if (Rec.FileName.contains(QLatin1Char('/')))
        return Rec.FileName;
    return Rec.Folder + Rec.FileName;
}

QString BareFileName(const QString& Path) {
    return QFileInfo(Path).fileName();
}

} // namespace

// Images and PDFs have limits of their own, 1 MB and 5 MB for an image and 5 MB and 32 MB for a
// PDF; other files use the limits passed in. A size equal to a limit does not exceed it: an image
// of 1048576 bytes is not large, one byte more is.
void AIAddFileSizeFlags(const QString& Path, qint64 Size, qint64 SizeThreshold,
                        qint64 TooLargeThreshold, bool& Large, bool& TooLarge) {
    qint64 large = SizeThreshold;
    qint64 tooLarge = TooLargeThreshold;
    if (IsImageFile(Path)) {
        large = 1048576;
        tooLarge = 5242880;
    } else if (IsPdfFile(Path)) {
        large = 5242880;
        tooLarge = 33554432;
    }
    Large = Size > large;
    TooLarge = Size > tooLarge;
}

// 1536 gives "1.50 KB" and 0 gives "0.00 B". The unit stops at TB, so a still larger size shows as
// a number of 1024 TB or more.
QString FormatAddFileSize(qint64 Size) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(Size);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QString::asprintf("%.2f %s", value, units[unit]);
}

// A tenth of the files, held between 50 and 200: 300 files give batches of 50, 1200 give 120 and
// 5000 give 200. Small projects are not split into crumbs, and one batch does not hold the main
// thread for long.
int AddFileBatchSize(int FileCount) {
    return std::clamp(FileCount / 10, 50, 200);
}

// F must already be in lower case, as RefreshFilter makes it, or the test for the whole name
// fails. A name that matches earns 100 on top of the better of the name and path scores: 40 and 60
// give 160. A match in the path alone keeps its 60. Typing the exact file name multiplies the
// result by ten.
long double AddFileScore(const QString& F, const QString& FileName, const QString& Folder) {
    const QString name = BareFileName(FileName);
    long double s = FuzzyMatchScore(F, name);
    if (!Folder.isEmpty()) {
        const long double p = FuzzyMatchScore(F, FileName);
        s = s > 0 ? std::max(s, p) + 100 : std::max(s, p);
    }
    if (F == name.toLower())
        s *= 10;
    return s;
}

// ---- the worker ------------------------------------------------------------------------------

std::function<void(const std::atomic<bool>&)>& TProjectFilesThread::BatchHook() {
    static std::function<void(const std::atomic<bool>&)> hook;
    return hook;
}

// Must run on the receiver's thread, since the sink becomes its child. The project and the set of
// sent files are the worker's own members, so it reads nothing of the dialog while it runs.
TProjectFilesThread::TProjectFilesThread(QObject* Receiver, const TSearchProject& Project,
                                         QSet<QString> AlreadySent, qint64 SizeThreshold,
                                         qint64 TooLargeThreshold, TCallbacks Callbacks)
    : FSinkObject(new QObject(Receiver)), FSink(FSinkObject), FProjectData(Project),
      FAlreadySent(std::move(AlreadySent)), FSizeThreshold(SizeThreshold),
      FTooLargeThreshold(TooLargeThreshold), FCallbacks(std::move(Callbacks)) {}

TProjectFilesThread::~TProjectFilesThread() {
    // The worker is joined before the sink is deleted, so no Post can be using the sink when it
    // goes.
    Stop();
    delete FSink.data();
}

void TProjectFilesThread::Post(std::function<void()> Call) {
    // Once a stop is asked for nothing more is queued, including a batch that was cut short half
    // way.
    if (FStopFlag.load())
        return;
    RunOnMainThreadLater(FSinkObject, std::move(Call));
}

void TProjectFilesThread::Start() {
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
}

void TProjectFilesThread::Stop() {
    // The flag goes up before the join, because Run checks it between files and batches and ends
    // early; the other order would wait for the full scan. A second call finds nothing to join, so
    // both the dialog and the destructor may call it.
    FStopFlag.store(true);
    if (FThread.joinable())
        FThread.join();
}

void TProjectFilesThread::Run() {
    // Everything handed over goes through a queued call to the receiver: if the receiver is
    // destroyed first (it joins this thread before that), the calls still waiting are dropped.
    const auto post = [this](std::function<void()> Call) { Post(std::move(Call)); };
    try {
        const QString base = IncludeTrailingSlash(FProjectData.RootFolder);
        QStringList files;
        int skipped = 0;
        FindFiles(ExcludeTrailingSlash(FProjectData.RootFolder), FProjectData.FileTypes, true,
                  FStopFlag, files, false, skipped);
        if (FStopFlag.load()) {
            FFinished.store(true);
            return;
        }
        RemoveExcludedPaths(files, FProjectData.ExcludeFilters, FProjectData.RootFolder);
        const int total = int(files.size());
        if (total == 0) {
            // A project without files still sends one empty last batch, so that the dialog removes
            // its loading notice and reports the end.
            post([cb = FCallbacks.OnBatch] { cb(TFileNodeBatch(), true); });
            FFinished.store(true);
            return;
        }
        post([cb = FCallbacks.OnTotal, total] { cb(total); });
        const int size = AddFileBatchSize(total);
        // Rounds up so the remainder gets a batch of its own: 1234 files with a size of 123 make
        // 11 batches, ten full ones and a last one of 4.
        const int batches = (total + size - 1) / size;
        FTotalBatches.store(batches);
        for (int b = 0; b < batches && !FStopFlag.load(); ++b) {
            TFileNodeBatch batch;
            batch.reserve(size_t(size));
            const int end = std::min(total, (b + 1) * size);
            for (int i = b * size; i < end && !FStopFlag.load(); ++i) {
                const QString& full = files[i];
                const QFileInfo info(full);
                TFileNodeInfo node;
                DescribeFile(node, full, base, info, FSizeThreshold, FTooLargeThreshold);
                node.AlreadySent = FAlreadySent.contains(full);
                batch.push_back(std::move(node));
            }
            // Called on the worker thread between filling a batch and posting it, with the stop
            // flag so that a hook that waits can give up when the dialog closes.
            if (BatchHook())
                BatchHook()(FStopFlag);
            // Worked out before the batch is moved into the call. The receiver ends the loading on
            // this mark, not by counting files.
            const bool last = b == batches - 1;
            post([cb = FCallbacks.OnBatch, batch = std::move(batch), last] { cb(batch, last); });
        }
    } catch (...) {
        // The loading ends quietly; the notice stays in the tree.
    }
    FFinished.store(true);
}

// ---- the model -------------------------------------------------------------------------------

TAIAddFileModel::TAIAddFileModel(TfmAIAddFile* Form) : QAbstractItemModel(Form), FForm(Form) {}

// An internal id of 0 marks a category row, and a file row carries its node id plus one: node 7
// travels as 8. Without the added one, node 0 could not be told from a category. The row number
// does not matter for a file, so sorting does not change which node an id means.
int TAIAddFileModel::NodeOf(const QModelIndex& Index) const {
    if (!Index.isValid())
        return -1;
    if (Index.internalId() == 0)
        return FForm->FRootNodes[Index.row()];
    return int(Index.internalId() - 1);
}

QModelIndex TAIAddFileModel::IndexOf(int Node, int Column) const {
    const TMyFileRec& rec = FForm->FNodes[size_t(Node)];
    if (rec.IsRootNode)
        return createIndex(int(rec.CategoryType), Column, quintptr(0));
    // A node hidden by the filter has ShownRow -1 and no place in the view, so it gets an invalid
    // index that callers must test.
    if (rec.ShownRow < 0)
        return {};
    return createIndex(rec.ShownRow, Column, quintptr(Node + 1));
}

QModelIndex TAIAddFileModel::index(int Row, int Column, const QModelIndex& Parent) const {
    // Rows outside the lists and columns other than 0 and 1 give an invalid index, and a file row,
    // whose internal id is not 0, has no children.
    if (Row < 0 || Column < 0 || Column > 1)
        return {};
    if (!Parent.isValid())
        return Row < FileCategoryCount ? createIndex(Row, Column, quintptr(0)) : QModelIndex();
    if (Parent.internalId() != 0)
        return {};
    const std::vector<int>& shown = FForm->FShown[Parent.row()];
    if (size_t(Row) >= shown.size())
        return {};
    return createIndex(Row, Column, quintptr(shown[size_t(Row)] + 1));
}

QModelIndex TAIAddFileModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid() || Child.internalId() == 0)
        return {};
    const TMyFileRec& rec = FForm->FNodes[size_t(Child.internalId() - 1)];
    // A parent is given in column 0, matching rowCount, which reports children for that column
    // alone.
    return createIndex(int(rec.CategoryType), 0, quintptr(0));
}

int TAIAddFileModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return FileCategoryCount;
    if (Parent.internalId() != 0 || Parent.column() != 0)
        return 0;
    // Counts the rows that pass the filter, not the files held, so FShown must change only between
    // the matching begin and end calls of the model.
    return int(FForm->FShown[Parent.row()].size());
}

int TAIAddFileModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant TAIAddFileModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return Section == 0 ? QStringLiteral("File name") : QStringLiteral("Size");
    return {};
}

QVariant TAIAddFileModel::data(const QModelIndex& Index, int Role) const {
    const int node = NodeOf(Index);
    if (node < 0)
        return {};
    const TMyFileRec& rec = FForm->FNodes[size_t(node)];
    const int column = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
        if (column == 0)
            return FForm->NodeText(node);
        if (rec.IsRootNode || rec.IsLoadingNode)
            return QString();
        return FormatAddFileSize(rec.FileSize);
    case Qt::DecorationRole:
        if (column != 0 || rec.IsLoadingNode)
            return {};
        return rec.IsRootNode ? FForm->FFolderIcon : rec.Icon;
    case Qt::FontRole:
        if (rec.IsRootNode) {
            QFont font = FForm->Tree->font();
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (rec.IsRootNode || rec.IsLoadingNode)
            return {};
        return FForm->NodeColor(node);
    // A file over the upper limit still reports its state here, but flags leaves it without
    // ItemIsUserCheckable, so a click cannot tick it.
    case Qt::CheckStateRole:
        if (column != 0 || rec.IsRootNode || rec.IsLoadingNode)
            return {};
        return rec.Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return column == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TAIAddFileModel::flags(const QModelIndex& Index) const {
    const int node = NodeOf(Index);
    if (node < 0)
        return Qt::NoItemFlags;
    const TMyFileRec& rec = FForm->FNodes[size_t(node)];
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Index.column() == 0 && FForm->HasBox(rec))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TAIAddFileModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    const int node = NodeOf(Index);
    if (node < 0 || Role != Qt::CheckStateRole)
        return false;
    // SetNodeChecked announces the change itself, for this row and for the same file in other
    // categories, so no dataChanged is sent here.
    return FForm->SetNodeChecked(node, Value.toInt() == Qt::Checked);
}

void TAIAddFileModel::NodeChanged(int Node) {
    const QModelIndex first = IndexOf(Node, 0);
    // Both columns are announced because the text colour depends on the tick and applies to the
    // size as well.
    if (first.isValid())
        emit dataChanged(first, IndexOf(Node, 1));
}

// ---- the delegate ----------------------------------------------------------------------------

TAIAddFileDelegate::TAIAddFileDelegate(TfmAIAddFile* Form)
    : QStyledItemDelegate(Form), FForm(Form) {}

void TAIAddFileDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const {
    const int node = FForm->FModel->NodeOf(Index);
    // Without a filter, in the size column, and for category and loading rows there is nothing to
    // mark, so the ordinary drawing does.
    if (FForm->FFilter.isEmpty() || Index.column() != 0 || node < 0 ||
        FForm->FNodes[size_t(node)].IsRootNode || FForm->FNodes[size_t(node)].IsLoadingNode) {
        QStyledItemDelegate::paint(Painter, Option, Index);
        return;
    }
    // The style draws the row without its text; the text goes in as HTML, the matched
    // characters in bold, in the node's colour.
    QStyleOptionViewItem opt = Option;
    initStyleOption(&opt, Index);
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The HTML is built once per node and kept, as painting asks for it often. It depends on the
    // filter and on the marks after the name, so RebuildShown and SetAlreadySentFiles empty the
    // cache.
    auto found = FForm->FHighlightedText.find(node);
    if (found == FForm->FHighlightedText.end()) {
        const TMyFileRec& rec = FForm->FNodes[size_t(node)];
        QString html = FuzzyHighlight(FForm->FFilter, rec.FileName);
        const QString plain = FForm->NodeText(node);
        // NodeText begins with the file name, so cutting that length leaves just the marks, such
        // as " [LARGE] [SENT]", which are added without highlighting and escaped for HTML.
        html += plain.mid(rec.FileName.size()).toHtmlEscaped();
        found = FForm->FHighlightedText.insert(node, html);
    }
    QTextDocument doc;
    doc.setDefaultFont(opt.font);
    doc.setDocumentMargin(0);
    doc.setHtml(QStringLiteral("<span style=\"white-space:pre\">") + *found +
                QStringLiteral("</span>"));
    const bool selected = opt.state & QStyle::State_Selected;
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    // Text without a colour of its own takes the palette's Text colour in the paint context, so
    // the node's colour is put there and not into the cached HTML.
    context.palette.setColor(QPalette::Text, FForm->NodeColor(node, selected));
    Painter->save();
    // Centres the line in the row: a text 16 high in a rectangle of 20 starts 2 lower. The clip
    // that follows is in the moved coordinates and cuts a long name off at the column's edge.
    Painter->translate(textRect.left(),
                       textRect.top() + (textRect.height() - doc.size().height()) / 2);
    Painter->setClipRect(QRect(0, 0, textRect.width(), textRect.height()));
    doc.documentLayout()->draw(Painter, context);
    Painter->restore();
}

// ---- the dialog ------------------------------------------------------------------------------

QStringList& TfmAIAddFile::RecentlySentFiles() {
    // One list shared by the dialogs of this run of the program; AddRecentlySentFile keeps it
    // newest first.
    static QStringList list;
    return list;
}

QStringList& TfmAIAddFile::RememberedSelection() {
    static QStringList list;
    return list;
}

void TfmAIAddFile::AddRecentlySentFile(const QString& FullName) {
    QStringList& list = RecentlySentFiles();
    // The old entry goes first, so a file sent again moves to the front and does not appear twice:
    // with A, B, C in the list, sending C gives C, A, B. After ten the oldest falls off.
    list.removeAll(FullName);
    list.prepend(FullName);
    while (list.size() > 10)
        list.removeLast();
}

TfmAIAddFile::TfmAIAddFile(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Add Files to AI Chat"));
    setAcceptDrops(true);
    resize(760, 520);
    // Without a current project both texts stay empty; relative names are then skipped, and files
    // are shown with their full path.
    if (LoadCurrentProject(ProjectData)) {
        ProjectName = ProjectData.Name;
        ProjectFolder = IncludeTrailingSlash(ProjectData.RootFolder);
    }
    const QFileIconProvider icons;
    FGenericFileIcon = icons.icon(QAbstractFileIconProvider::File);
    FFolderIcon = icons.icon(QAbstractFileIconProvider::Folder);

    auto* layout = new QVBoxLayout(this);
    edtFilter = new QLineEdit(this);
    edtFilter->setPlaceholderText(QStringLiteral("Filter"));
    edtFilter->setClearButtonEnabled(true);
    layout->addWidget(edtFilter);

    auto* splitter = new QSplitter(this);
    FModel = new TAIAddFileModel(this);
    Tree = new QTreeView(splitter);
    Tree->setModel(FModel);
    Tree->setItemDelegate(new TAIAddFileDelegate(this));
    // The view may take one row's height for all of them and need not measure each, which matters
    // with thousands of project files.
    Tree->setUniformRowHeights(true);
    Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Tree->header()->setSectionsClickable(true);
    Tree->header()->setSortIndicatorShown(false);
    auto* addedPanel = new QWidget(splitter);
    auto* addedLayout = new QVBoxLayout(addedPanel);
    addedLayout->setContentsMargins(0, 0, 0, 0);
    lblAdded = new QLabel(QStringLiteral("Add&ed Files:"), addedPanel);
    lstAdded = new QListWidget(addedPanel);
    lblAdded->setBuddy(lstAdded);
    // Lets eventFilter below catch the Delete key in this list.
    lstAdded->installEventFilter(this);
    addedLayout->addWidget(lblAdded);
    addedLayout->addWidget(lstAdded, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    btnAddFiles = new QPushButton(QStringLiteral("Add Files..."), this);
    btnDeselectAll = new QPushButton(QStringLiteral("&Deselect All"), this);
    chkRememberSelection = new QCheckBox(QStringLiteral("&Remember selection"), this);
    chkRememberSelection->setChecked(AppSettings.AIRememberAddFileSelection);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnAddFiles);
    buttons->addWidget(btnDeselectAll);
    buttons->addWidget(chkRememberSelection);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    DropOverlay = new QLabel(QStringLiteral("Drop files here to add them"), this);
    DropOverlay->setAlignment(Qt::AlignCenter);
    DropOverlay->setAutoFillBackground(true);
    DropOverlay->hide();
    FDrainTimer = new QTimer(this);
    FDrainTimer->setSingleShot(true);
    // An interval of 0 fires as soon as the event loop has dealt with what is waiting, so painting
    // and typing get their turn between slices.
    FDrainTimer->setInterval(0);
    connect(FDrainTimer, &QTimer::timeout, this, [this] { DrainBatches(); });

    // The five categories, bold, expanded, without a box.
    for (int c = 0; c < FileCategoryCount; ++c) {
        TMyFileRec root;
        root.FileName = QString::fromLatin1(CategoryCaptions[c]);
        root.IsRootNode = true;
        root.CategoryType = TFileCategory(c);
        // The category nodes are made before any other, and their ids are kept in FRootNodes
        // because the model finds them by row, not through FShown.
        FRootNodes[c] = int(FNodes.size());
        FNodes.push_back(std::move(root));
    }
    UpdateCategoryRows();

    connect(edtFilter, &QLineEdit::textChanged, this, [this] { RefreshFilter(); });
    connect(Tree->header(), &QHeaderView::sectionClicked, this,
            [this](int Section) { SortByColumn(Section); });
    // What the user opens or closes is remembered per category, because a model reset makes the
    // view forget it; UpdateCategoryRows puts it back. File rows have a valid parent and are
    // ignored.
    connect(Tree, &QTreeView::expanded, this, [this](const QModelIndex& I) {
        if (!I.parent().isValid())
            FExpanded[I.row()] = true;
    });
    connect(Tree, &QTreeView::collapsed, this, [this](const QModelIndex& I) {
        if (!I.parent().isValid())
            FExpanded[I.row()] = false;
    });
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { AddAdditionalFiles(); });
    connect(btnDeselectAll, &QPushButton::clicked, this, [this] { DeselectAll(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmAIAddFile::~TfmAIAddFile() {
    StopProjectLoading();
    // The model reads the nodes, which go before the widgets do: the view lets go of it first.
    hide();
    Tree->setModel(nullptr);
}

void TfmAIAddFile::StopProjectLoading() {
    // Set before the worker is joined. From here on the methods that fill the dialog, take in
    // batches or refresh the filter return at once, even if a queued call still arrives.
    FFormClosed = true;
    // The worker never waits for this thread, so joining it here cannot hang; the batches it
    // queued before it ended are dropped with this object.
    if (FProjectLoadingThread)
        FProjectLoadingThread->Stop();
}

bool TfmAIAddFile::HasBox(const TMyFileRec& Rec) const {
    // The one rule for what may be ticked, asked by both the model's flags and SetNodeChecked.
    return !Rec.IsRootNode && !Rec.IsLoadingNode && !Rec.ExceedsTooLargeThreshold;
}

QIcon TfmAIAddFile::FileIcon(const QString& Path, bool Exact) {
    // Asking the system for an icon is slow, so long lists use the general one. Exact icons are
    // looked up once per suffix, so files of one suffix share the icon of the first one met.
    if (!Exact)
        return FGenericFileIcon;
    const QString suffix = QFileInfo(Path).suffix().toLower();
    auto found = FIconCache.constFind(suffix);
    if (found != FIconCache.constEnd())
        return *found;
    const QFileIconProvider icons;
    const QIcon icon = icons.icon(QFileInfo(Path));
    FIconCache.insert(suffix, icon);
    return icon;
}

// Decides the tick of a new row. The upper size limit beats all else. A default tick is withheld
// from large files, while a remembered file is ticked even when large, unless it was already sent.
// The last test ticks a file that is already chosen in another category, so that the rows of one
// file agree.
bool TfmAIAddFile::CheckRule(const TMyFileRec& Rec, bool DefaultChecked) const {
    if (Rec.ExceedsTooLargeThreshold)
        return false;
    if (DefaultChecked && !Rec.ExceedsSizeThreshold)
        return true;
    if (AppSettings.AIRememberAddFileSelection && !Rec.AlreadySent &&
        RememberedSelection().contains(Rec.FullName))
        return true;
    return FAddedFilesFullPath.contains(Rec.FullName);
}

// The shown name is tried first, then the folder with the name, so a filter can match a folder of
// a file that shows its bare name. The loading notice passes every filter.
bool TfmAIAddFile::NodeVisible(const TMyFileRec& Rec, const QString& F) const {
    if (F.isEmpty() || Rec.IsLoadingNode)
        return true;
    return FuzzyMatch(F, Rec.FileName) || (!Rec.Folder.isEmpty() && FuzzyMatch(F, PathText(Rec)));
}

// Adds a record at the end of FNodes and enters it in the path and category tables; the returned
// id stays valid because records are not removed. A visible node becomes the last row whatever the
// sort, so callers that need the order call RefreshFilter afterwards.
int TfmAIAddFile::AppendNode(TMyFileRec Rec, TFileCategory Category) {
    const int node = int(FNodes.size());
    Rec.CategoryType = Category;
    Rec.ShownRow = -1;
    if (!FFilter.isEmpty() && NodeVisible(Rec, FFilter)) {
        Rec.Score = AddFileScore(FFilter, Rec.FileName, Rec.Folder);
        Rec.HasScore = true;
    }
    const bool visible = NodeVisible(Rec, FFilter);
    FCategoryPaths[Category].insert(Rec.FullName);
    FByPath[Rec.FullName].push_back(node);
    FNodes.push_back(std::move(Rec));
    FChildren[Category].push_back(node);
    if (visible) {
        std::vector<int>& shown = FShown[Category];
        const int row = int(shown.size());
        // The view must hear of the row before FShown grows and again after ShownRow is set;
        // changing the list outside this pair would leave the view with wrong row counts.
        FModel->BeginInsert(Category, row, row);
        shown.push_back(node);
        FNodes[size_t(node)].ShownRow = row;
        FModel->EndInsert();
    }
    return node;
}

void TfmAIAddFile::PopulateList(const QString& FileListStr, TFileCategory Category,
                                bool DefaultChecked) {
    if (FFormClosed)
        return;
    QStringList lines;
    for (const QString& line : FileListStr.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    // Exact icons are fetched for lists shorter than 1000 lines; longer ones get the general icon.
    const bool icons = lines.size() < 1000;
    bool any = false;
    for (QString path : lines) {
        if (!QFileInfo(path).isAbsolute()) {
            // A relative name only means something inside a project.
            if (ProjectFolder.isEmpty())
                continue;
            path = ProjectFolder + path;
        }
        // Paths are brought to one form before they are compared, since the tables match them as
        // plain text. The test that follows looks at this category alone: the same file may also
        // have a row in another one.
        path = NormalizeLocalPath(path);
        if (FCategoryPaths[Category].contains(path))
            continue;
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        TMyFileRec rec;
        DescribeFile(rec, path, ProjectFolder, info, FSizeThreshold, FTooLargeThreshold);
        rec.Icon = FileIcon(path, icons);
        rec.AlreadySent = FAlreadySentFiles.contains(path);
        rec.Checked = CheckRule(rec, DefaultChecked);
        AppendNode(std::move(rec), Category);
        any = true;
    }
    if (any) {
        FExpanded[Category] = true;
        // AppendNode put the rows at the end, so the current sort and filter are applied once for
        // the whole list rather than for each file.
        RefreshFilter();
        RefreshAddedList();
    }
}

void TfmAIAddFile::PopulateRecentlySentList() {
    PopulateList(RecentlySentFiles().join(QLatin1Char('\n')), fcRecentlySent, false);
}

// Replaces the set of sent files and marks every row from it. A sent file that already has a row
// elsewhere is also copied into the recently sent category; one that is not yet known, such as a
// project file still to be loaded, gets just its mark when it arrives.
void TfmAIAddFile::SetAlreadySentFiles(const QString& FileList) {
    FAlreadySentFiles.clear();
    for (const QString& line : FileList.split(QLatin1Char('\n'))) {
        QString path = line.trimmed();
        if (path.isEmpty())
            continue;
        if (!QFileInfo(path).isAbsolute()) {
            if (ProjectFolder.isEmpty())
                continue;
            path = ProjectFolder + path;
        }
        path = NormalizeLocalPath(path);
        // Entered before the test that the file exists, so the set holds every path given, even of
        // a file that is gone now.
        FAlreadySentFiles.insert(path);
        if (!QFileInfo(path).isFile() || FCategoryPaths[fcRecentlySent].contains(path))
            continue;
        const auto found = FByPath.constFind(path);
        if (found == FByPath.constEnd() || found->empty())
            continue;
        // Copied out first, because AppendNode lets FNodes grow, which may move the records and
        // leave a reference into it dangling. The copy keeps the tick, so both rows agree.
        TMyFileRec copy = FNodes[size_t(found->front())];
        AppendNode(std::move(copy), fcRecentlySent);
    }
    for (TMyFileRec& rec : FNodes)
        if (!rec.IsRootNode && !rec.IsLoadingNode)
            rec.AlreadySent = FAlreadySentFiles.contains(rec.FullName);
    // The kept HTML includes the [SENT] mark and would show the old state.
    FHighlightedText.clear();
    RefreshFilter();
    RefreshAddedList();
}

void TfmAIAddFile::LoadProjectFilesAsync(const QString& Name, TFileCategory Category,
                                         bool DefaultChecked) {
    // One loading at a time: the notice, the counters and the category being loaded are single
    // members that a second worker would overwrite.
    if (FFormClosed || FIsLoadingProject)
        return;
    TSearchProject project;
    if (!LoadProject(Name, project) || project.RootFolder.isEmpty())
        return;
    // Set after the project was read and has a folder, so a failed start leaves no notice and does
    // not block a later attempt.
    FIsLoadingProject = true;
    FTotalFilesCount = 0;
    FProcessedFilesCount = 0;
    FReceivedBatches.clear();
    FLoadingCategory = Category;
    FLoadingDefaultChecked = DefaultChecked;
    TMyFileRec loading;
    loading.IsLoadingNode = true;
    loading.CategoryType = Category;
    const int node = int(FNodes.size());
    // The notice is not entered in FChildren or FByPath, so it is not taken for a file;
    // RebuildShown puts it back through FLoadingNode.
    FNodes.push_back(std::move(loading));
    FLoadingNode = node;
    // The notice leads the category's rows.
    FModel->BeginInsert(Category, 0, 0);
    FShown[Category].insert(FShown[Category].begin(), node);
    // Inserting at the front moves the other rows down by one, so all their stored row numbers are
    // written again before the insertion is declared finished.
    for (size_t r = 0; r < FShown[Category].size(); ++r)
        FNodes[size_t(FShown[Category][r])].ShownRow = int(r);
    FModel->EndInsert();
    FExpanded[Category] = true;
    UpdateCategoryRows();
    // The worker works on a copy of the files already sent; what arrives is marked again
    // here from the set as it is then.
    FProjectLoadingThread = std::make_unique<TProjectFilesThread>(
        this, project, FAlreadySentFiles, FSizeThreshold, FTooLargeThreshold,
        TProjectFilesThread::TCallbacks{
            [this](int Total) { ReceiveTotal(Total); },
            [this](const TFileNodeBatch& Batch, bool Last) { ReceiveBatch(Batch, Last); }});
    FProjectLoadingThread->Start();
}

QString TfmAIAddFile::LoadingText() const {
    // Until ReceiveTotal has run the total is 0 and no numbers are shown; later it reads, say,
    // "Loading project files... (400 of 1200)".
    if (FTotalFilesCount == 0)
        return QStringLiteral("Loading project files...");
    return QStringLiteral("Loading project files... (%1 of %2)")
        .arg(FProcessedFilesCount)
        .arg(FTotalFilesCount);
}

void TfmAIAddFile::ReceiveTotal(int Total) {
    if (FFormClosed)
        return;
    FTotalFilesCount = Total;
    // Room for them all at once: growing the tables step by step would rehash and move the
    // nodes while the person waits, ever longer as they fill.
    const size_t more = size_t(Total);
    FNodes.reserve(FNodes.size() + more);
    FChildren[FLoadingCategory].reserve(FChildren[FLoadingCategory].size() + more);
    FShown[FLoadingCategory].reserve(FShown[FLoadingCategory].size() + more);
    FByPath.reserve(FByPath.size() + qsizetype(Total));
    FCategoryPaths[FLoadingCategory].reserve(FCategoryPaths[FLoadingCategory].size() +
                                             qsizetype(Total));
    if (FLoadingNode >= 0)
        FModel->NodeChanged(FLoadingNode);
}

void TfmAIAddFile::ReceiveBatch(const TFileNodeBatch& Batch, bool Last) {
    if (FFormClosed)
        return;
    // Batches queued faster than they are taken in would all be taken in one go, with no
    // painting and no timer in between: they wait here and go into the tree a slice at a time.
    FPendingBatches.push_back({Batch, Last});
    if (!FDrainTimer->isActive())
        FDrainTimer->start();
}

void TfmAIAddFile::DrainBatches() {
    QElapsedTimer slice;
    slice.start();
    while (!FPendingBatches.empty() && !FFormClosed) {
        // Taken out of the queue before it is applied, so the queue no longer holds it while
        // ApplyBatch runs and emits its signals.
        const auto [batch, last] = std::move(FPendingBatches.front());
        FPendingBatches.pop_front();
        ApplyBatch(batch, last);
        // Measured after each batch, so every turn takes in at least one. With batches of 4 ms
        // each, three go in, at 4, 8 and 12 ms, and the timer is started again for the rest.
        if (slice.elapsed() >= 10)
            break;
    }
    if (!FPendingBatches.empty() && !FFormClosed)
        FDrainTimer->start();
}

// Turns one batch into rows on the main thread and moves the notice's count on. The last batch,
// which may be empty, also ends the loading: the notice goes, a sort is applied if one is set, and
// ProjectLoaded is emitted when the lists are complete.
void TfmAIAddFile::ApplyBatch(const TFileNodeBatch& Batch, bool Last) {
    if (!Batch.empty())
        FReceivedBatches.push_back(int(Batch.size()));
    const TFileCategory category = FLoadingCategory;
    // The worker posts the total before its first batch, so the number of files is known here and
    // big projects go without exact icons.
    const bool icons = FTotalFilesCount < 500;
    bool anyChecked = false;
    for (const TFileNodeInfo& info : Batch) {
        if (FCategoryPaths[category].contains(info.FullName))
            continue;
        TMyFileRec rec;
        rec.FullName = info.FullName;
        rec.FileName = info.FileName;
        rec.Folder = info.Folder;
        rec.BaseDir = info.BaseDir;
        rec.FileSize = info.FileSize;
        rec.DateModified = info.DateModified;
        rec.ExceedsSizeThreshold = info.ExceedsSizeThreshold;
        rec.ExceedsTooLargeThreshold = info.ExceedsTooLargeThreshold;
        rec.AlreadySent = FAlreadySentFiles.contains(info.FullName);
        rec.Icon = FileIcon(info.FullName, icons);
        rec.Checked = CheckRule(rec, FLoadingDefaultChecked);
        anyChecked |= rec.Checked;
        AppendNode(std::move(rec), category);
    }
    // Counts the whole batch, including files skipped because they already had a row, so the
    // number shown reaches the total.
    FProcessedFilesCount += int(Batch.size());
    // Rebuilding the list of added files walks all nodes, so it is left out for a batch that
    // brought no ticked file.
    if (anyChecked)
        RefreshAddedList();
    if (FLoadingNode >= 0)
        FModel->NodeChanged(FLoadingNode);
    UpdateCategoryRows();
    if (Last) {
        RemoveLoadingNode();
        FIsLoadingProject = false;
        FExpanded[category] = true;
        // The rows came in their order, filtered as they came: only a sort still has to be
        // applied to them.
        if (FSortType != stNone)
            RefreshFilter();
        else
            UpdateCategoryRows();
        emit ProjectLoaded();
    }
}

// Takes the notice out of the shown rows and renumbers those below it. A second call finds
// FLoadingNode at -1 and does nothing.
void TfmAIAddFile::RemoveLoadingNode() {
    if (FLoadingNode < 0)
        return;
    TMyFileRec& rec = FNodes[size_t(FLoadingNode)];
    const TFileCategory category = rec.CategoryType;
    std::vector<int>& shown = FShown[category];
    const auto at = std::find(shown.begin(), shown.end(), FLoadingNode);
    if (at != shown.end()) {
        const int row = int(at - shown.begin());
        FModel->BeginRemove(category, row, row);
        shown.erase(at);
        for (size_t r = size_t(row); r < shown.size(); ++r)
            FNodes[size_t(shown[r])].ShownRow = int(r);
        rec.ShownRow = -1;
        FModel->EndRemove();
    }
    // The record stays (its index is a node id) but belongs to no list any more.
    rec.IsLoadingNode = false;
    // Marking the spent record as a root makes HasBox, FindNode and the marking loop in
    // SetAlreadySentFiles pass over it. Erasing it would shift the ids of all later nodes.
    rec.IsRootNode = true;
    rec.CategoryType = category;
    FLoadingNode = -1;
}

void TfmAIAddFile::AddAdditionalFiles() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Select Files to Add"), ProjectFolder,
                                      QStringLiteral("All Files (*)"));
    AddManualFiles(files);
}

// Adds files picked or dropped by the user. Folders and missing files are passed over. A file that
// already has a row is ticked there and, unless it was added by hand before, gets a second row in
// this category.
void TfmAIAddFile::AddManualFiles(const QStringList& Paths) {
    if (FFormClosed)
        return;
    for (const QString& raw : Paths) {
        const QString path = NormalizeLocalPath(raw);
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const auto found = FByPath.constFind(path);
        if (found != FByPath.constEnd() && !found->empty()) {
            const int existing = found->front();
            if (!FNodes[size_t(existing)].ExceedsTooLargeThreshold)
                SetNodeChecked(existing, true);
            if (FCategoryPaths[fcAdditional].contains(path))
                continue;
        }
        TMyFileRec rec;
        rec.FullName = path;
        // A file added by hand shows its bare name, with the folder kept apart; that is why
        // NodeVisible and PathText look at Folder too.
        rec.FileName = info.fileName();
        rec.Folder = IncludeTrailingSlash(info.absolutePath());
        rec.FileSize = info.size();
        rec.DateModified = info.lastModified();
        rec.Icon = FileIcon(path, true);
        rec.AlreadySent = FAlreadySentFiles.contains(path);
        AIAddFileSizeFlags(path, rec.FileSize, FSizeThreshold, FTooLargeThreshold,
                           rec.ExceedsSizeThreshold, rec.ExceedsTooLargeThreshold);
        // A file over the upper limit still gets its row, with the [TOO LARGE] mark, but is not
        // ticked.
        const bool checked = !rec.ExceedsTooLargeThreshold;
        rec.Checked = checked;
        const int node = AppendNode(std::move(rec), fcAdditional);
        if (checked)
            SetNodeChecked(node, true);
    }
    FExpanded[fcAdditional] = true;
    RefreshFilter();
    RefreshAddedList();
}

// Ticks or clears a file in all categories at once, so its rows cannot disagree. It returns false
// for an id out of range and for a row without a box, and true even when the state was already the
// one asked for.
bool TfmAIAddFile::SetNodeChecked(int Node, bool Checked) {
    if (Node < 0 || Node >= NodeCount() || !HasBox(FNodes[size_t(Node)]))
        return false;
    const QString path = FNodes[size_t(Node)].FullName;
    for (int other : FByPath.value(path)) {
        TMyFileRec& rec = FNodes[size_t(other)];
        if (!HasBox(rec) || rec.Checked == Checked)
            continue;
        rec.Checked = Checked;
        FModel->NodeChanged(other);
    }
    RefreshAddedList();
    Tree->viewport()->update();
    return true;
}

void TfmAIAddFile::DeselectAll() {
    // Goes through all nodes, so files hidden by the filter are cleared as well.
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].Checked) {
            FNodes[i].Checked = false;
            FModel->NodeChanged(int(i));
        }
    RefreshAddedList();
}

// Rebuilds the list of chosen files from the ticks, each path once, where it is first met:
// category by category, shown rows in their present order and then the hidden ones. The ticks are
// the source; FAddedFilesFullPath and the list at the side follow from them.
void TfmAIAddFile::RefreshAddedList() {
    QStringList paths;
    QSet<QString> seen;
    const auto take = [&](int Node) {
        const TMyFileRec& rec = FNodes[size_t(Node)];
        if (rec.Checked && !seen.contains(rec.FullName)) {
            seen.insert(rec.FullName);
            paths << rec.FullName;
        }
    };
    for (int c = 0; c < FileCategoryCount; ++c) {
        // The shown rows in their order, then the checked files the filter hides.
        for (int node : FShown[c])
            take(node);
        for (int node : FChildren[c])
            if (FNodes[size_t(node)].ShownRow < 0)
                take(node);
    }
    // An unchanged list is left alone, so its current item and scroll position survive.
    if (paths == FAddedFilesFullPath)
        return;
    FAddedFilesFullPath = paths;
    lstAdded->clear();
    for (const QString& p : paths) {
        auto* item = new QListWidgetItem(BareFileName(p), lstAdded);
        item->setData(Qt::UserRole, p);
        item->setToolTip(p);
    }
}

bool TfmAIAddFile::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lstAdded && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        if (QListWidgetItem* item = lstAdded->currentItem()) {
            const QString path = item->data(Qt::UserRole).toString();
            for (int node : FByPath.value(path))
                if (FNodes[size_t(node)].Checked) {
                    // Clearing one ticked row clears the file's other rows too, so the loop can
                    // stop. The call also rebuilds lstAdded and deletes the item, which is why the
                    // path was copied out of it beforehand.
                    SetNodeChecked(node, false);
                    break;
                }
        }
        // Delete is used up here even with no current item and does not reach the list itself.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Sorts one category's shown ids in place and leaves ShownRow stale, so the caller must number the
// rows afterwards, as RebuildShown does. The sorts are stable: files of equal size keep the order
// they arrived in.
void TfmAIAddFile::SortShown(TFileCategory Category) {
    std::vector<int>& shown = FShown[Category];
    // The loading notice stays first.
    auto from = shown.begin();
    if (from != shown.end() && FNodes[size_t(*from)].IsLoadingNode)
        ++from;
    const auto byName = [this](int A, int B) {
        return FNodes[size_t(A)].FileName.compare(FNodes[size_t(B)].FileName, Qt::CaseInsensitive);
    };
    const bool ascending = FSortDirection == 1;
    switch (FSortType) {
    case stNone:
        return;
    case stName:
        std::stable_sort(from, shown.end(), [&](int A, int B) {
            const int c = byName(A, B);
            return ascending ? c < 0 : c > 0;
        });
        break;
    case stSize:
        std::stable_sort(from, shown.end(), [&](int A, int B) {
            const qint64 a = FNodes[size_t(A)].FileSize;
            const qint64 b = FNodes[size_t(B)].FileSize;
            return ascending ? a < b : a > b;
        });
        break;
    case stScore:
        std::stable_sort(from, shown.end(), [&](int A, int B) {
            const TMyFileRec& a = FNodes[size_t(A)];
            const TMyFileRec& b = FNodes[size_t(B)];
            // Scores decide first; equal ones fall back to the name in the same direction, so in
            // the filter's descending order "b.cpp" comes before "a.cpp".
            if (a.HasScore && b.HasScore && a.Score != b.Score)
                return ascending ? a.Score < b.Score : a.Score > b.Score;
            const int c = byName(A, B);
            return ascending ? c < 0 : c > 0;
        });
        break;
    }
}

// Builds the shown rows of every category anew from FChildren, in order of arrival, then filters,
// scores and sorts them. Starting from FChildren is what lets a cleared sort return to the
// original order.
void TfmAIAddFile::RebuildShown() {
    FModel->BeginReset();
    for (int c = 0; c < FileCategoryCount; ++c) {
        // The old row numbers are wiped first, so a node that now fails the filter reads as hidden
        // to IndexOf and RefreshAddedList.
        for (int node : FShown[c])
            FNodes[size_t(node)].ShownRow = -1;
        std::vector<int>& shown = FShown[c];
        shown.clear();
        if (FLoadingNode >= 0 && FNodes[size_t(FLoadingNode)].CategoryType == c)
            shown.push_back(FLoadingNode);
        for (int node : FChildren[c]) {
            TMyFileRec& rec = FNodes[size_t(node)];
            rec.HasScore = false;
            if (!NodeVisible(rec, FFilter))
                continue;
            if (!FFilter.isEmpty()) {
                rec.Score = AddFileScore(FFilter, rec.FileName, rec.Folder);
                rec.HasScore = true;
            }
            shown.push_back(node);
        }
        SortShown(TFileCategory(c));
        for (size_t r = 0; r < shown.size(); ++r)
            FNodes[size_t(shown[r])].ShownRow = int(r);
    }
    FHighlightedText.clear();
    FModel->EndReset();
    // Must come after the reset has ended, since the reset drops the view's hidden and expanded
    // states.
    UpdateCategoryRows();
}

// Takes over the filter text and rebuilds the rows. While there is a filter each call sets the
// order to best score first, replacing a column sort chosen by the user. When the filter is
// emptied, a score order is dropped, but a sort by name or size stays.
void TfmAIAddFile::RefreshFilter() {
    if (FFormClosed)
        return;
    // Lower case is needed by AddFileScore, which compares the text with the lowered file name.
    const QString f = edtFilter->text().trimmed().toLower();
    if (f.isEmpty() && FSortType == stScore) {
        // Back to the order the files came in.
        FSortType = stNone;
        FSortDirection = 1;
        Tree->header()->setSortIndicatorShown(false);
    }
    FFilter = f;
    if (!f.isEmpty()) {
        FSortType = stScore;
        FSortDirection = 0;
        Tree->header()->setSortIndicatorShown(true);
        Tree->header()->setSortIndicator(0, Qt::DescendingOrder);
    }
    RebuildShown();
}

void TfmAIAddFile::SortByColumn(int Column) {
    const TSortType type = Column == 0 ? stName : stSize;
    // A click on the sorted column turns the direction round; a click on the other one starts
    // ascending. After a filter, the first click on the name column sorts by name ascending, since
    // the score is a type of its own.
    if (FSortType == type) {
        FSortDirection = FSortDirection == 1 ? 0 : 1;
    } else {
        FSortType = type;
        FSortDirection = 1;
    }
    Tree->header()->setSortIndicatorShown(true);
    Tree->header()->setSortIndicator(Column, FSortDirection == 1 ? Qt::AscendingOrder
                                                                 : Qt::DescendingOrder);
    RebuildShown();
}

// Brings the view's hidden and expanded states in line with the lists. Each state is set only
// where it differs, which spares the view needless work, and a hidden category keeps its
// remembered state until it is shown again.
void TfmAIAddFile::UpdateCategoryRows() {
    for (int c = 0; c < FileCategoryCount; ++c) {
        const bool shown = CategoryShown(TFileCategory(c));
        if (Tree->isRowHidden(c, QModelIndex()) == shown)
            Tree->setRowHidden(c, QModelIndex(), !shown);
        const QModelIndex index = FModel->index(c, 0);
        if (shown && Tree->isExpanded(index) != FExpanded[c])
            Tree->setExpanded(index, FExpanded[c]);
    }
}

bool TfmAIAddFile::CategoryShown(TFileCategory Category) const {
    // The loading notice counts as a child though it is not in FChildren, so the category is
    // visible from the start of the loading. With a filter, a category without matching rows is
    // hidden.
    const bool hasChildren =
        !FChildren[Category].empty() ||
        (FLoadingNode >= 0 && FNodes[size_t(FLoadingNode)].CategoryType == Category);
    if (!hasChildren)
        return false;
    if (FFilter.isEmpty())
        return true;
    return !FShown[Category].empty();
}

int TfmAIAddFile::FindNode(TFileCategory Category, const QString& FullName) const {
    // One path may have a node in several categories, so the category decides; -1 means there is
    // none. Hidden nodes are found as well.
    for (int node : FByPath.value(FullName))
        if (FNodes[size_t(node)].CategoryType == Category && !FNodes[size_t(node)].IsRootNode)
            return node;
    return -1;
}

// The text must start with the file name, because the delegate cuts that length off to get the
// marks. The two size marks exclude each other, while [SENT] may follow either: "logo.png [LARGE]
// [SENT]".
QString TfmAIAddFile::NodeText(int Node) const {
    const TMyFileRec& rec = FNodes[size_t(Node)];
    if (rec.IsLoadingNode)
        return LoadingText();
    if (rec.IsRootNode)
        return rec.FileName;
    QString text = rec.FileName;
    if (rec.ExceedsTooLargeThreshold)
        text += QStringLiteral(" [TOO LARGE]");
    else if (rec.ExceedsSizeThreshold)
        text += QStringLiteral(" [LARGE]");
    if (rec.AlreadySent)
        text += QStringLiteral(" [SENT]");
    return text;
}

// The first matching state wins: sent, too large, large, ticked, then the ordinary colour. A file
// that is both sent and large is therefore grey, and its size shows in the marks alone.
QColor TfmAIAddFile::NodeColor(int Node, bool Selected) const {
    const TMyFileRec& rec = FNodes[size_t(Node)];
    const bool dark = DarkInterfaceActive;
    if (rec.AlreadySent)
        return dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x80, 0x80, 0x80);
    if (rec.ExceedsTooLargeThreshold)
        return dark ? QColor(0xFF, 0x80, 0x80) : QColor(0xFF, 0x00, 0x00);
    if (rec.ExceedsSizeThreshold)
        return dark ? QColor(0xFF, 0xFF, 0x00) : QColor(0x80, 0x80, 0x00);
    // The blue of a ticked file is not used on a selected row, which takes the highlight's text
    // colour instead; the three colours above stay even there.
    if (rec.Checked && !Selected)
        return dark ? QColor(0x80, 0xB0, 0xFF) : QColor(0x00, 0x00, 0xFF);
    const QPalette palette = Tree->palette();
    return Selected ? palette.highlightedText().color() : palette.text().color();
}

void TfmAIAddFile::done(int Result) {
    if (Result == QDialog::Accepted) {
        AppSettings.AIRememberAddFileSelection = chkRememberSelection->isChecked();
        // With the box off the older list is kept but has no effect, since CheckRule asks the
        // setting first. Cancel changes neither.
        if (chkRememberSelection->isChecked())
            RememberedSelection() = FAddedFilesFullPath;
    }
    // The placement is taken on Cancel as well as on OK, before the base class closes the dialog.
    GetFormPlacement(this, AIAddFilePlacement);
    QDialog::done(Result);
}

void TfmAIAddFile::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasUrls()) {
        // The overlay is in no layout, so it is sized to the dialog by hand here and in
        // resizeEvent, and raised above the other widgets.
        DropOverlay->setGeometry(rect());
        DropOverlay->raise();
        DropOverlay->show();
        // Without accepting the drag here, Qt would not deliver the drop.
        Event->acceptProposedAction();
    }
}

void TfmAIAddFile::dragLeaveEvent(QDragLeaveEvent* Event) {
    DropOverlay->hide();
    QDialog::dragLeaveEvent(Event);
}

void TfmAIAddFile::dropEvent(QDropEvent* Event) {
    // A drop is not followed by a leave event, so the overlay has to be hidden here, also when no
    // local file was dropped.
    DropOverlay->hide();
    const QStringList paths = LocalFilesOf(Event->mimeData());
    if (paths.isEmpty())
        return;
    Event->acceptProposedAction();
    AddManualFiles(paths);
}

void TfmAIAddFile::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    if (DropOverlay->isVisible())
        DropOverlay->setGeometry(rect());
}

bool RunAIAddFileDialog(TfmAIAddFile& Dialog) {
    SetFormPlacement(AIAddFilePlacement, &Dialog);
    return Dialog.exec() == QDialog::Accepted;
}

// Fills the dialog, lets the caller adjust it, runs it and sends the chosen files. Nothing is sent
// or remembered on Cancel or with no file chosen.
void AddFilesToAIChat(const QStringList& Suggested,
                      const std::function<void(TfmAIAddFile&)>& Dialog) {
    TfmAIAddFile d(TLarkwell::MainForm());
    d.PopulateList(Suggested.join(u'\n'), fcSuggested, true);
    d.PopulateList(GetOpenFileNames().join(u'\n'), fcOpen, false);
    // The worker may start now, but its results are queued and go in once the dialog's event loop
    // runs. The sent files set next are therefore known before the first batch is applied.
    d.LoadProjectFilesAsync(AppSettings.SelectedProject, fcProject, false);
    // Comes after the suggested and open files, because it copies rows from what is already there.
    // PopulateRecentlySentList then skips the paths this has entered.
    d.SetAlreadySentFiles(AIFilesSent.join(u'\n'));
    d.PopulateRecentlySentList();
    if (Dialog)
        Dialog(d);
    if (!RunAIAddFileDialog(d))
        return;
    const QStringList chosen = d.GetSelectedFilesFullPath();
    if (chosen.isEmpty())
        return;
    // Each file goes to the front in turn, so the last one chosen ends up first: A then B leaves
    // B, A. Of more than ten, the last ten remain.
    for (const QString& file : chosen)
        TfmAIAddFile::AddRecentlySentFile(file);
    SubmitAIRequest(QStringLiteral("Sending file content to improve context:"), QString(), 101,
                    TPromptMetaAnalysisResult(), true, false, false, chosen, {}, ahmContinueLast);
}
