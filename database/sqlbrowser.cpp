/*
 * Runs SQL typed into an editor against one database site and shows the rows in a grid that loads
 * them in batches. The window sends the text to its own worker, which answers later with signals
 * carrying a request number; an answer whose number is not the current one is dropped. When a
 * statement returns rows, the window hands the request to the result model, which shares the
 * worker and asks it for a batch at once and again as the view wants more. Closing a window stops
 * its query and ends its connection, and two functions at the end do the asking and closing for
 * the open windows when the program exits.
 */
#include "database/sqlbrowser.h"

#include "database/dbprompts.h"
#include "database/dbworker.h"
#include "database/sqlpanel.h"
#include "editor/model/easyutils.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "shell/datamain.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

// ---- TSqlResultModel -----------------------------------------------------------------------

TSqlResultModel::TSqlResultModel(TDbWorker* Worker, QObject* AParent)
    : QAbstractTableModel(AParent), FWorker(Worker) {
    // The model hears the worker directly, so batches do not pass through the window; the window
    // learns of them from BatchAdded.
    connect(FWorker, &TDbWorker::RowsArrived, this, &TSqlResultModel::RowsArrived);
}

// Takes over a request that has produced a result set. Request and columns are set inside the
// reset, so a view never sees new columns with old rows, and the first batch is asked for only
// after it.
void TSqlResultModel::Start(int Request, const QStringList& Columns) {
    beginResetModel();
    FRequest = Request;
    FColumns = Columns;
    FRows.clear();
    FAtEnd = false;
    FFetching = false;
    FBatch = FirstBatch;
    endResetModel();
    Ask();
}

// Request 0 means no result: canFetchMore then refuses and RowsArrived drops a batch that was
// still on its way.
void TSqlResultModel::Clear() {
    beginResetModel();
    FRequest = 0;
    FColumns.clear();
    FRows.clear();
    FAtEnd = true;
    FFetching = false;
    endResetModel();
}

// Ends the fetching but keeps the rows already shown. Setting FAtEnd keeps canFetchMore false, so
// scrolling does not ask again for a request that has failed or was stopped.
void TSqlResultModel::Stop() {
    FFetching = false;
    FAtEnd = true;
}

// A row is kept as one string with its cells separated by U+0000, and a cell is found by skipping
// Column separators. For "a", "bc", "d" and column 1, the first separator is at 1, so start
// becomes 2; the next is at 4, so mid(2, 2) gives "bc". The last cell has no separator after it
// and runs to the end. A row or column out of range gives an empty string.
QString TSqlResultModel::Value(int Row, int Column) const {
    if (Row < 0 || Row >= FRows.size())
        return {};
    const QString& row = FRows[Row];
    int start = 0;
    for (int c = 0; c < Column; ++c) {
        start = row.indexOf(QChar(0), start);
        if (start < 0)
            return {};
        ++start;
    }
    const int end = row.indexOf(QChar(0), start);
    return row.mid(start, end < 0 ? -1 : end - start);
}

int TSqlResultModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TSqlResultModel::data(const QModelIndex& Index, int Role) const {
    if (Role != Qt::DisplayRole || !Index.isValid())
        return {};
    return Value(Index.row(), Index.column());
}

QVariant TSqlResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole)
        return {};
    if (Orientation == Qt::Horizontal)
        return Section < FColumns.size() ? FColumns[Section] : QVariant();
    // Rows are numbered from 1 in the vertical header.
    return Section + 1;
}

// FFetching lets only one batch be under way at a time; without it a view that asks repeatedly
// while scrolling would queue a request each time.
bool TSqlResultModel::canFetchMore(const QModelIndex& Parent) const {
    return !Parent.isValid() && FRequest != 0 && !FAtEnd && !FFetching;
}

void TSqlResultModel::fetchMore(const QModelIndex& Parent) {
    if (canFetchMore(Parent))
        Ask();
}

void TSqlResultModel::Ask() {
    FFetching = true;
    FWorker->FetchRows(FRequest, FBatch);
    // A grid that keeps asking (the user scrolls on) gets larger batches.
    FBatch = std::min(FBatch * 2, int(LargestBatch));
}

// Takes in one batch. The check for 0 covers the cleared model, which has no request to match.
void TSqlResultModel::RowsArrived(int Request, const QList<QStringList>& Rows, bool AtEnd) {
    if (Request != FRequest || FRequest == 0)
        return;
    FFetching = false;
    FAtEnd = AtEnd;
    if (!Rows.isEmpty()) {
        const int first = int(FRows.size());
        // The range given to beginInsertRows includes its last row: with 100 rows present and 50
        // arriving it is 100 to 149. An empty batch must skip this, as its last row would lie
        // before its first.
        beginInsertRows(QModelIndex(), first, first + int(Rows.size()) - 1);
        for (const QStringList& row : Rows) {
            QString packed = row.join(QChar(0));
            // A row of n cells joins with n - 1 separators. Three cells with 3 separators
            // therefore mean that a value holds U+0000 itself, which would shift the cells after
            // it in Value; only such rows pay for the copy and the replacing.
            if (packed.size() > 0 && packed.count(QChar(0)) != row.size() - 1) {
                // A value holding U+0000 itself shows it as the symbol for it.
                QStringList shown = row;
                for (QString& value : shown)
                    value.replace(QChar(0), QChar(0x2400));
                packed = shown.join(QChar(0));
            }
            FRows.append(packed);
        }
        endInsertRows();
    }
    // Sent for an empty batch too, so that a result without rows still gets its column widths and
    // the Stop command is updated.
    emit BatchAdded(int(Rows.size()));
}

// ---- TfmSqlBrowser -------------------------------------------------------------------------

TfmSqlBrowser::TfmSqlBrowser(QWidget* AOwner)
    : QWidget(AOwner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmSqlBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SQL Browser"));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CmdExecute = new QAction(QIcon::fromTheme(QStringLiteral("media-playback-start")),
                             QStringLiteral("&Execute Query"), this);
    CmdExecute->setObjectName(QStringLiteral("CmdExecute"));
    connect(CmdExecute, &QAction::triggered, this, &TfmSqlBrowser::ExecuteQuery);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbSqlBrowser"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FToolBar->setIconSize(QSize(16, 16));
    CmdStop = new QAction(QIcon::fromTheme(QStringLiteral("media-playback-stop")),
                          QStringLiteral("&Stop Query"), this);
    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    connect(CmdStop, &QAction::triggered, this, &TfmSqlBrowser::StopQuery);
    FToolBar->addAction(CmdExecute);
    FToolBar->addAction(CmdStop);
    layout->addWidget(FToolBar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter, 1);
    FEditor = new TEasyEdit(splitter);
    FEditor->setObjectName(QStringLiteral("Editor"));
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(10);
    FEditor->setFont(font);
    FEditor->InitFont();
    FEditor->SetLineBreak(lbCRLF);
    // A few lines of SQL: no minimap, a narrow gutter.
    TEasyEditorOptions2 options = FEditor->Options2();
    options.Exclude(eoMinimap);
    FEditor->SetOptions2(options);
    FEditor->Gutter().SetWidth(12);
    // The SQL parser is optional: without the data module or a parser of that name the editor is
    // left without one.
    if (TDataMain* data = DataMain()) {
        if (TEasyEditorParser* parser = data->ParserByName(QStringLiteral("SqlParser"))) {
            data->InitParserScript(parser);
            FEditor->SetParser(parser);
        }
    }
    // Return is the only key handled here. Where the handler leaves Key unchanged, the editor gets
    // it as typed.
    FEditor->OnKeyDown = [this](TCustomEasyEdit* Sender, quint16& Key, int Shift) {
        if (Key != vkReturn)
            return;
        if (Shift & ssCtrlFlag) {
            // Ctrl+Enter only breaks the line.
            Key = 0;
            Sender->ProcessKey(16);
            return;
        }
        // The text and the caret offset both come from the editor, so that they count line breaks
        // alike. QueryText joins the lines with a single "\n", so its offsets could differ from
        // the editor's.
        const QPoint caret = Sender->CurrentPosition();
        if (!EnterRunsQuery(Sender->GetTextRange(0, -1), Sender->TextPointToPos(caret)))
            return;
        Key = 0;
        ExecuteQuery();
    };
    // Drops reach the editor's text area.
    FEditor->viewport()->installEventFilter(this);
    splitter->addWidget(FEditor);

    FWorker = new TDbWorker(this);
    connect(FWorker, &TDbWorker::QueryDone, this, &TfmSqlBrowser::QueryDone);
    connect(FWorker, &TDbWorker::Failed, this, &TfmSqlBrowser::QueryFailed);
    connect(FWorker, &TDbWorker::Stopped, this, &TfmSqlBrowser::QueryStopped);
    connect(FWorker, &TDbWorker::StopFailed, this, &TfmSqlBrowser::StopFailed);
    FResults = new TSqlResultModel(FWorker, this);
    connect(FResults, &TSqlResultModel::BatchAdded, this, &TfmSqlBrowser::FirstBatch);
    // A batch ends a fetch, which may be all that kept Stop enabled.
    connect(FResults, &TSqlResultModel::BatchAdded, this, &TfmSqlBrowser::UpdateCommands);
    FGrid = new QTableView(splitter);
    FGrid->setObjectName(QStringLiteral("DBGrid"));
    FGrid->setModel(FResults);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setWordWrap(false);
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Rows share one fixed height, the font's height plus 6 pixels, and text does not wrap, so no
    // row has to be measured as batches come in.
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    splitter->addWidget(FGrid);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(true);
    FStatusName = new QLabel(FStatusBar);
    FStatusName->setObjectName(QStringLiteral("lbStatusName"));
    FStatusName->setFixedWidth(120);
    FStatusState = new QLabel(FStatusBar);
    FStatusState->setObjectName(QStringLiteral("lbStatusState"));
    FStatusState->setMinimumWidth(50);
    FStatusBar->addWidget(FStatusName);
    FStatusBar->addWidget(FStatusState, 1);
    layout->addWidget(FStatusBar);

    // The editing keys work while this window is the active one and never reach the main
    // window's commands behind it.
    const auto editAction = [this](QAction*& Act, const char* Name, const char* Caption,
                                   QKeySequence::StandardKey Key, auto Method) {
        Act = new QAction(QString::fromLatin1(Caption), this);
        Act->setObjectName(QString::fromLatin1(Name));
        Act->setShortcut(QKeySequence(Key));
        Act->setShortcutContext(Qt::WindowShortcut);
        connect(Act, &QAction::triggered, FEditor, [this, Method] { (FEditor->*Method)(); });
        addAction(Act);
    };
    editAction(ActCopy, "ActCopy", "Copy", QKeySequence::Copy, &TCustomEasyEdit::CopyToClipboard);
    editAction(ActCut, "ActCut", "Cut", QKeySequence::Cut, &TCustomEasyEdit::CutToClipboard);
    editAction(ActPaste, "ActPaste", "Paste", QKeySequence::Paste,
               &TCustomEasyEdit::PasteFromClipboard);
    editAction(ActSelectAll, "ActSelectAll", "Select All", QKeySequence::SelectAll,
               &TCustomEasyEdit::SelectAll);
    editAction(ActUndo, "ActUndo", "Undo", QKeySequence::Undo, &TCustomEasyEdit::Undo);
    editAction(ActRedo, "ActRedo", "Redo", QKeySequence::Redo, &TCustomEasyEdit::Redo);
    // Ctrl+Y, whatever the desktop's redo key is.
    ActRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    // Comes last because it reads the results model and both toolbar actions, which must exist by
    // then.
    UpdateCommands();
}

// The editor is a child and is deleted only after this body, by the base class. The filter is
// removed first so that late events of the viewport no longer come to a half-destroyed window.
TfmSqlBrowser::~TfmSqlBrowser() {
    FEditor->viewport()->removeEventFilter(this);
    EndRunAndConnection();
}

// Runs on closing and again in the destructor. The second run does no harm: Stop ignores a request
// that is not running, and the model is simply cleared again.
void TfmSqlBrowser::EndRunAndConnection() {
    // A query left running would go on on the server (or hold the file) after the window.
    if (FRequest != 0)
        FWorker->Stop(FRequest);
    FResults->Clear();
    FWorker->Disconnect();
}

void TfmSqlBrowser::closeEvent(QCloseEvent* Event) {
    // Now, not when the window is freed: at the program's exit that happens only once the
    // event loop has ended, and the server would hold the connection (and its locks) till then.
    EndRunAndConnection();
    QWidget::closeEvent(Event);
}

// The commands depend on the kind of database, as not every kind can stop a query. The worker
// notices the changed site at the next query and opens a new connection; the name in the status
// bar is set in showEvent.
void TfmSqlBrowser::SetSite(const TSqlSite& Value) {
    FCurrentSite = Value;
    UpdateCommands();
}

// Puts the caret at the end, behind any last semicolon, so that Enter runs the text straight away.
void TfmSqlBrowser::SetQueryText(const QString& Text) {
    FEditor->Lines().SetText(Text);
    FEditor->SetCurrentPosition(FEditor->PosToTextPoint(FEditor->GetTextLen()));
}

QString TfmSqlBrowser::QueryText() const {
    return FEditor->Lines().ToStringList().join(u'\n');
}

void TfmSqlBrowser::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FStatusName->setText(FCurrentSite.Name);
    // The caret stays where it was, seen from the start of the text now that the window has
    // its width.
    const QPoint caret = FEditor->CurrentPosition();
    FEditor->SetCurrentPosition(QPoint(0, 0));
    FEditor->EnsureCaretVisible();
    FEditor->SetCurrentPosition(caret);
    FEditor->EnsureCaretVisible();
    FEditor->setFocus();
}

// Enter runs the query when the text has no semicolon or the caret is behind the last one;
// otherwise it breaks the line. In "SELECT 1;" the semicolon is at offset 8: a caret at 9 runs the
// query, one at 8 or before does not.
bool TfmSqlBrowser::EnterRunsQuery(const QString& Text, int Caret) {
    const int semicolon = int(Text.lastIndexOf(u';'));
    return semicolon < 0 || Caret > semicolon;
}

// Sends the whole text as one request. FRunning is tested here as well as in UpdateCommands,
// because the Enter key calls this directly and is not held back by the disabled action.
void TfmSqlBrowser::ExecuteQuery() {
    const QString sql = QueryText();
    if (sql.trimmed().isEmpty() || FRunning)
        return;
    // Rows still being read (a slow one of SQLite or PostgreSQL) would hold the new run up.
    if (FResults->Fetching())
        FWorker->Stop(FResults->Request());
    // Must follow the Stop above, since clearing sets the model's request to 0 and the number to
    // stop would be lost.
    FResults->Clear();
    FWidthsSet = false;
    FStatusState->setText(QStringLiteral("Executing SQL query. Please wait..."));
    FRunning = true;
    // From here on, answers to the previous request no longer match FRequest and are ignored,
    // including the Stopped that the Stop above may bring.
    FRequest = FWorker->RunQuery(FCurrentSite, sql);
    UpdateCommands();
}

// A request can be stopped in two phases: while the statement runs, and while a batch of its rows
// is being read. This only asks; FRunning stays set until an answer comes.
void TfmSqlBrowser::StopQuery() {
    if (!FRunning && !(FResults->Fetching() && FResults->Request() == FRequest))
        return;
    if (!TDbWorker::CanStop(FCurrentSite.DbType))
        return;
    FStatusState->setText(QStringLiteral("Stopping SQL query..."));
    FWorker->Stop(FRequest);
}

// Execute is available while a batch is still being read, because ExecuteQuery stops that reading
// itself; only a running statement disables it.
void TfmSqlBrowser::UpdateCommands() {
    CmdExecute->setEnabled(!FRunning);
    const bool busy = FRunning || (FResults->Fetching() && FResults->Request() == FRequest);
    CmdStop->setEnabled(busy && TDbWorker::CanStop(FCurrentSite.DbType));
    CmdStop->setToolTip(TDbWorker::CanStop(FCurrentSite.DbType)
                            ? QStringLiteral("Stop Query")
                            : QStringLiteral("Queries on Firebird and Microsoft SQL Server "
                                             "connections cannot be stopped."));
}

void TfmSqlBrowser::QueryDone(int Request, bool HasRows, const QStringList& Columns, qint64) {
    if (Request != FRequest)
        return;
    // Start comes before Finished because it asks for the first batch: when Finished updates the
    // commands, Fetching is already true and Stop stays enabled for the reading.
    if (HasRows)
        FResults->Start(Request, Columns);
    Finished(true);
}

// Failures while connecting, running or reading rows all end here. In the last case the model
// already belongs to this request, and the rows read so far stay in the grid.
void TfmSqlBrowser::QueryFailed(int Request, const QString& Message, bool) {
    if (Request != FRequest)
        return;
    if (FResults->Request() == Request)
        FResults->Stop();
    Finished(false);
    // The driver's message, once, whether connecting or the statement failed.
    if (!Message.isEmpty())
        DbError(this, Message);
}

void TfmSqlBrowser::QueryStopped(int Request) {
    if (Request != FRequest)
        return;
    if (FResults->Request() == Request)
        FResults->Stop();
    // Finished writes its own success text, so the text about stopping has to be set after it.
    Finished(true);
    FStatusState->setText(QStringLiteral("SQL query was stopped."));
}

// The statement runs on, so FRunning stays as it is and the status goes back from stopping to
// executing. If the request has ended meanwhile, nothing is shown and its final status is kept.
void TfmSqlBrowser::StopFailed(int Request, const QString& Message) {
    if (Request != FRequest || (!FRunning && !FResults->Fetching()))
        return;
    FStatusState->setText(QStringLiteral("Executing SQL query. Please wait..."));
    DbError(this, QStringLiteral("The SQL query could not be stopped: %1").arg(Message));
}

void TfmSqlBrowser::Finished(bool Ok) {
    FRunning = false;
    FStatusState->setText(Ok ? QStringLiteral("SQL query was executed successfully.")
                             : QStringLiteral("There was an error executing SQL query."));
    UpdateCommands();
}

// Called for every batch but acts on the first one after ExecuteQuery has reset FWidthsSet. Later
// batches leave the widths alone, so columns the user has resized do not jump while scrolling.
void TfmSqlBrowser::FirstBatch() {
    if (FWidthsSet)
        return;
    FWidthsSet = true;
    FGrid->resizeColumnsToContents();
    QHeaderView* header = FGrid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        if (header->sectionSize(c) > MaxColumnWidth)
            header->resizeSection(c, MaxColumnWidth);
    }
}

// Looks at drags over the editor before the editor does. Returning true after ignore() refuses a
// dragged connection; other events, drops of databases, tables and fields among them, go on to the
// editor.
bool TfmSqlBrowser::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FEditor->viewport() &&
        (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove ||
         Event->type() == QEvent::Drop)) {
        // Valid for the three types tested above, as Qt's drag enter and drag move events derive
        // from QDropEvent.
        const auto* drop = static_cast<QDropEvent*>(Event);
        if (const auto* node = qobject_cast<const TSqlNodeMimeData*>(drop->mimeData())) {
            // Connections are not names to write; databases, tables and fields are.
            if (node->Level < 1) {
                Event->ignore();
                return true;
            }
            if (Event->type() == QEvent::DragEnter) {
                activateWindow();
                FEditor->setFocus();
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

namespace {

// Every SQL Browser window there is. Each is a window of its own, whatever owns it.
QList<TfmSqlBrowser*> SqlBrowsers() {
    QList<TfmSqlBrowser*> browsers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* browser = qobject_cast<TfmSqlBrowser*>(w))
            browsers << browser;
    return browsers;
}

} // namespace

// Asks at most once: the first visible window with a running query puts the question, and its
// answer counts for all windows.
bool MayCloseSqlBrowsers() {
    for (TfmSqlBrowser* browser : SqlBrowsers()) {
        if (browser->isVisible() && browser->Running())
            return DbConfirm(browser, QStringLiteral("The SQL Browser is still running a query."
                                                     "\n\nStop it and exit?"));
    }
    return true;
}

// Closing ends each window's query and connection at once through closeEvent. The windows delete
// themselves on close, but Qt defers that to the event loop, so the pointers in the list stay
// valid during the loop.
void CloseSqlBrowsers() {
    for (TfmSqlBrowser* browser : SqlBrowsers())
        browser->close();
}
