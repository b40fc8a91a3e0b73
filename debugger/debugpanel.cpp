/*
 * Shows what the debugger reports at a break in four trees (stack, evaluation, watches, context),
 * all built on one model whose rows are lists of strings. Replies enter through the data-received
 * methods and UpdateWatchValue, and AddItemToTree turns variable records into rows. Watches are
 * matched with replies by the text of their name. Members of large arrays come by page: the view
 * asks the model, FetchPage sends the request, and UpdateWatchValue passes the answer to AddPage.
 * Between request and answer the state lies in FPendingPages and FEvalExpression, while
 * slNodeStates keeps the open rows across refills.
 */
#include "debugger/debugpanel.h"

#include "debugger/dbgpprotocol.h"

#include "documents/debuggerglue.h"
#include "documents/documentservice.h"
#include "platform/desktopprocs.h"
#include "shell/datamain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>

// ---- the rows ---------------------------------------------------------------------------------

struct TDebugTreeModel::TRow {
    // One string per column. The list may be shorter than the headers, since Text gives an empty
    // string for a column it lacks.
    QStringList Texts;
    // Not owned. Null only for the hidden root; a top-level row points to that root, which is how
    // parent() recognises it.
    TRow* Parent = nullptr;
    int Total = -1; // members of a paged row; -1: not paged
    // Doubles as the number of the next page to ask for, because pages count from 0: with pages 0
    // and 1 here it is 2, and page 2 is next.
    int PagesLoaded = 0;
    // True from the request until PageArrived or SetPaging. Meanwhile canFetchMore refuses, so
    // that scrolling about does not repeat the request.
    bool Fetching = false;
    // Held by pointer so that a row keeps its address when the vector grows or closes a gap: the
    // model indexes carry that address. Erasing an entry frees its whole subtree.
    std::vector<std::unique_ptr<TRow>> Children;
    // Searches the siblings instead of storing a position, which each removal above the row would
    // make stale. The cost grows with the number of siblings.
    int IndexInParent() const {
        if (!Parent)
            return 0;
        for (size_t i = 0; i < Parent->Children.size(); ++i)
            if (Parent->Children[i].get() == this)
                return int(i);
        return 0;
    }
};

TDebugTreeModel::TDebugTreeModel(const QStringList& Headers, QObject* Parent)
    : QAbstractItemModel(Parent), FRoot(std::make_unique<TRow>()), FHeaders(Headers) {}

TDebugTreeModel::~TDebugTreeModel() = default;

// An invalid index stands for the hidden root, so the top level is handled like any other parent.
// The pointer is good only while the row lives: an index kept across RemoveRows or Clear must not
// be passed in.
TDebugTreeModel::TRow* TDebugTreeModel::RowOf(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TRow*>(Index.internalPointer()) : FRoot.get();
}

// Appends after the last child. Parent is brought to column 0 because only that column has
// children; an invalid index stays invalid by this and still means the top level.
QModelIndex TDebugTreeModel::AddRow(const QModelIndex& Parent, const QStringList& Texts) {
    TRow* parent = RowOf(Parent.siblingAtColumn(0));
    const int at = int(parent->Children.size());
    // Qt requires the announcement before the vector changes and endInsertRows after it, since
    // views and persistent indexes adjust themselves by the pair.
    beginInsertRows(Parent.siblingAtColumn(0), at, at);
    auto row = std::make_unique<TRow>();
    row->Texts = Texts;
    row->Parent = parent;
    parent->Children.push_back(std::move(row));
    endInsertRows();
    return index(at, 0, Parent.siblingAtColumn(0));
}

// Replaces the texts of every column at once, so a caller that changes one passes the others back,
// as Edit Watch does. Members and paging are not touched.
void TDebugTreeModel::SetTexts(const QModelIndex& Row, const QStringList& Texts) {
    if (!Row.isValid())
        return;
    RowOf(Row)->Texts = Texts;
    emit dataChanged(Row.siblingAtColumn(0), Row.siblingAtColumn(columnCount() - 1));
}

QString TDebugTreeModel::Text(const QModelIndex& Row, int Column) const {
    if (!Row.isValid())
        return QString();
    const TRow* row = RowOf(Row);
    return Column < row->Texts.size() ? row->Texts[Column] : QString();
}

void TDebugTreeModel::RemoveChildren(const QModelIndex& Row) {
    const int count = rowCount(Row.siblingAtColumn(0));
    if (count > 0)
        RemoveRows(0, count, Row.siblingAtColumn(0));
}

void TDebugTreeModel::RemoveRows(int First, int Count, const QModelIndex& Parent) {
    TRow* parent = RowOf(Parent);
    // A range that does not fit is ignored as a whole. With 3 rows, First 1 and Count 2 removes
    // the last two, while First 2 and Count 2 removes nothing.
    if (First < 0 || Count <= 0 || First + Count > int(parent->Children.size()))
        return;
    beginRemoveRows(Parent, First, First + Count - 1);
    parent->Children.erase(parent->Children.begin() + First,
                           parent->Children.begin() + First + Count);
    endRemoveRows();
}

// Also ends a fetch under way. An array of 250 whose first 100 members were delivered gets Total
// 250 and PagesLoaded 1; one delivered without members gets 250 and 0. A Total of -1 turns paging
// off, as it never exceeds the number of children.
void TDebugTreeModel::SetPaging(const QModelIndex& Row, int Total, int PagesLoaded) {
    if (!Row.isValid())
        return;
    TRow* row = RowOf(Row.siblingAtColumn(0));
    row->Total = Total;
    row->PagesLoaded = PagesLoaded;
    row->Fetching = false;
}

// Moves on to the next page number and permits another fetch. Total stays, so canFetchMore can go
// on comparing it with the members present.
void TDebugTreeModel::PageArrived(const QModelIndex& Row) {
    if (!Row.isValid())
        return;
    TRow* row = RowOf(Row.siblingAtColumn(0));
    row->Fetching = false;
    ++row->PagesLoaded;
}

bool TDebugTreeModel::Fetching(const QModelIndex& Row) const {
    return Row.isValid() && RowOf(Row.siblingAtColumn(0))->Fetching;
}

// Gives a row an expander before its members are here: a Total above 0 is enough, but only in a
// model that can fetch. Without OnFetchPage the expander would open onto nothing.
bool TDebugTreeModel::hasChildren(const QModelIndex& Parent) const {
    if (Parent.column() > 0)
        return false;
    const TRow* row = RowOf(Parent);
    return !row->Children.empty() || (OnFetchPage && row->Total > 0);
}

// Goes by the members present, not by the pages. With 250 members in pages of 100 it is true at
// 100 and at 200 and false at 250. The top level is not paged, so an invalid parent is refused.
bool TDebugTreeModel::canFetchMore(const QModelIndex& Parent) const {
    if (!Parent.isValid() || Parent.column() > 0 || !OnFetchPage)
        return false;
    const TRow* row = RowOf(Parent);
    return !row->Fetching && row->Total > int(row->Children.size());
}

void TDebugTreeModel::fetchMore(const QModelIndex& Parent) {
    if (!canFetchMore(Parent))
        return;
    TRow* row = RowOf(Parent);
    // Set before the callback, because the callback may call SetPaging to say there is nobody to
    // ask. The other way round, the row would wait for an answer to a request that was never sent.
    row->Fetching = true;
    OnFetchPage(Parent, row->PagesLoaded);
}

// A reset makes every index into the tree invalid and the views forget which rows were open;
// OpenRememberedRows has to open them again after a refill.
void TDebugTreeModel::Clear() {
    beginResetModel();
    FRoot->Children.clear();
    endResetModel();
}

QModelIndex TDebugTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TRow* parent = RowOf(Parent);
    if (Row < 0 || Row >= int(parent->Children.size()) || Column < 0 || Column >= columnCount())
        return {};
    // The index carries the row itself, not its parent. RowOf and parent() rely on this.
    return createIndex(Row, Column, parent->Children[size_t(Row)].get());
}

QModelIndex TDebugTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid())
        return {};
    TRow* parent = RowOf(Child)->Parent;
    // Top-level rows must report an invalid parent: the root has no index of its own, and handing
    // one out would show the view a level that rowCount does not know.
    if (!parent || parent == FRoot.get())
        return {};
    return createIndex(parent->IndexInParent(), 0, parent);
}

int TDebugTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.column() > 0)
        return 0;
    return int(RowOf(Parent)->Children.size());
}

int TDebugTreeModel::columnCount(const QModelIndex&) const {
    return int(FHeaders.size());
}

// FullTextRole gives the text uncut and DisplayRole one line short enough to draw; other roles get
// nothing and the view uses its defaults.
QVariant TDebugTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    const QString text = Text(Index, Index.column());
    if (Role == FullTextRole)
        return text;
    if (Role != Qt::DisplayRole)
        return {};
    // A value of many lines is shown on one, and a long one only as far as a row can show it:
    // the whole text stays in the model for the copy commands.
    constexpr qsizetype shown = 1000;
    // Taking one character beyond the limit bounds the loop below to 1001 characters, however long
    // the value is. A text of 1000 is shown whole, one of 1001 as 1000 and an ellipsis, and a line
    // end of CR and LF becomes two blanks.
    QString line = text.left(shown + 1);
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    if (text.size() > shown) {
        line.truncate(shown);
        line += QChar(0x2026);
    }
    return line;
}

QVariant TDebugTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < FHeaders.size())
        return FHeaders[Section];
    return {};
}

// ---- the panel --------------------------------------------------------------------------------

namespace {

// The panel that registered last, or null. The guarded pointer also turns null by itself when the
// widget is destroyed.
QPointer<TpnDebug> GDebugPanel;

const QString& FormCaption() {
    static const QString caption = QStringLiteral("PHP Debugger");
    return caption;
}

// "$" followed only by letters, digits and "_".
bool IsSimpleVariable(const QString& Name) {
    // A lone "$" fails here; "$a[0]" and "$a->b" fail below at the bracket and the dash, and so do
    // letters outside ASCII.
    if (Name.size() < 2 || Name[0] != u'$')
        return false;
    for (qsizetype i = 1; i < Name.size(); ++i) {
        const QChar c = Name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && !(c >= u'0' && c <= u'9') && c != u'_')
            return false;
    }
    return true;
}

// Decides whether an array key is written bare or in quotes. The sign makes "-1" fail, so it is
// quoted, and an empty text is no number.
bool AllDigits(const QString& Text) {
    if (Text.isEmpty())
        return false;
    for (const QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The page buttons' pictures: a stack of frames, an "=", a lens and a "$".
QIcon PageIcon(int Page) {
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x3a, 0x6e, 0xa5);
    p.setPen(QPen(ink, 1.5));
    switch (Page) {
    case TpnDebug::pgStack:
        // The tops are at 2.5, 7 and 11.5, so the last frame ends at 14.5, within the 16 pixels.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(2.5, 2.5 + i * 4.5, 11, 3));
        break;
    case TpnDebug::pgEval:
        p.drawLine(QPointF(3, 6), QPointF(13, 6));
        p.drawLine(QPointF(3, 10), QPointF(13, 10));
        break;
    case TpnDebug::pgWatches:
        p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    default: {
        QFont f = p.font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("$"));
        break;
    }
    }
    return QIcon(pix);
}

// Value is both the text offered and the answer. A query function set in the data module takes the
// place of the dialog; when the dialog is cancelled, Value keeps what it held.
bool AskName(QWidget* Parent, const QString& Caption, QString& Value) {
    const QString prompt = QStringLiteral("Enter variable name.");
    if (TDataMain* data = DataMain(); data && data->InputQuery)
        return data->InputQuery(Caption, prompt, Value);
    bool ok = false;
    const QString answer =
        QInputDialog::getText(Parent, Caption, prompt, QLineEdit::Normal, Value, &ok);
    if (ok)
        Value = answer;
    return ok;
}

} // namespace

TpnDebug* TpnDebug::Instance() {
    return GDebugPanel.data();
}

QString TpnDebug::PageCaption(int Page) {
    switch (Page) {
    case pgStack:
        return QStringLiteral("Call Stack");
    case pgEval:
        return QStringLiteral("Evaluate");
    case pgWatches:
        return QStringLiteral("Watches");
    default:
        return QStringLiteral("Context Variables");
    }
}

TpnDebug::TpnDebug(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("pnDebug"));
    setWindowTitle(FormCaption());
    const QStringList variables = {QStringLiteral("Name"), QStringLiteral("Type"),
                                   QStringLiteral("Data")};
    StackModel = new TDebugTreeModel(
        {QStringLiteral("Function"), QStringLiteral("Line"), QStringLiteral("File")}, this);
    EvalModel = new TDebugTreeModel(variables, this);
    WatchesModel = new TDebugTreeModel(variables, this);
    ContextModel = new TDebugTreeModel(variables, this);

    vstStack = MakeTree(StackModel, "vstStack");
    vstStack->setRootIsDecorated(false);
    vstStack->header()->resizeSection(0, 180);
    vstStack->header()->resizeSection(1, 50);
    vstEval = MakeTree(EvalModel, "vstEval");
    vstWatches = MakeTree(WatchesModel, "vstWatches");
    // Several watches can be marked at once because Delete Watch works on the selection, not on
    // the current row.
    vstWatches->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstContext = MakeTree(ContextModel, "vstContext");

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // The order of these four must be that of the page numbers from pgStack to pgContext, since
    // SetActivePage uses the number as the index in the stack.
    Pages->addWidget(vstStack);
    Pages->addWidget(MakeEvalPage());
    Pages->addWidget(vstWatches);
    Pages->addWidget(vstContext);

    BottomBar = new QToolBar(this);
    BottomBar->setObjectName(QStringLiteral("BottomBar"));
    BottomBar->setIconSize(QSize(16, 16));
    FPageGroup = new QActionGroup(this);
    FPageGroup->setExclusive(true);
    const char* const buttonNames[] = {"btnCallStack", "btnEvaluate", "btnWatches", "btnContext"};
    const QString captions[] = {QStringLiteral("Call Stack"), QStringLiteral("Evaluate"),
                                QStringLiteral("Watches"), QStringLiteral("Context")};
    // The page number indexes both arrays, and PageButton finds an action by its place in the
    // group, so the buttons have to be made in page order.
    for (int page = pgStack; page <= pgContext; ++page) {
        auto* button = new QAction(PageIcon(page), captions[page], FPageGroup);
        button->setObjectName(QLatin1String(buttonNames[page]));
        button->setCheckable(true);
        button->setData(page);
        BottomBar->addAction(button);
        connect(button, &QAction::triggered, this, [this, page] { SetActivePage(page); });
    }

    FMainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    FMainLayout->setContentsMargins(0, 0, 0, 0);
    FMainLayout->setSpacing(0);
    FMainLayout->addWidget(Pages, 1);
    FMainLayout->addWidget(BottomBar);

    // These come last because they need the rest: MakeActions connects the trees and looks up the
    // Execute button, SetActivePage needs the pages and their buttons, and UpdateBarLayout needs
    // the layout and the bar.
    MakeActions();
    SetActivePage(pgStack);
    UpdateBarLayout();

    // Reads the columns as OnStackDataReceived fills them: 1 is the line, 2 the file. A frame
    // without a file has nothing to open and is passed over.
    connect(vstStack, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        const QModelIndex row = Index.siblingAtColumn(0);
        const QString file = StackModel->Text(row, 2);
        const int line = StackModel->Text(row, 1).toInt();
        if (!file.isEmpty())
            ShowDocumentAtPosition(file, line, 0);
    });
    // Only these two trees record what is opened and fetch pages. The evaluation tree opens rows
    // by the names recorded here, and its model, having no fetch callback, shows just the members
    // that came with the answer.
    for (QTreeView* tree : {vstWatches, vstContext}) {
        connect(tree, &QTreeView::expanded, this,
                [this, tree](const QModelIndex& Row) { RememberRow(tree, Row, true); });
        connect(tree, &QTreeView::collapsed, this,
                [this, tree](const QModelIndex& Row) { RememberRow(tree, Row, false); });
        // Large arrays and objects come a page at a time: the rest as the person goes there.
        auto* model = static_cast<TDebugTreeModel*>(tree->model());
        model->OnFetchPage = [this, model](const QModelIndex& Row, int Page) {
            FetchPage(model, Row, Page);
        };
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, tree] { FetchVisible(tree); });
        // The range changes when rows are added or the panel is resized, which can bring the last
        // delivered row into view although nobody scrolled.
        connect(tree->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, tree] { FetchVisible(tree); });
    }

    GDebugPanel = this;
    // A panel opened during a break fills at once: the stack and the variables are asked for
    // again once the panel is shown (its command checked).
    if (DebuggerGlue().SessionActive())
        QTimer::singleShot(0, this, [] {
            // Checked again because the session may have ended before the event loop got here.
            // Naming the panel as the context drops the call if the panel is destroyed first.
            if (DebuggerGlue().SessionActive())
                DebuggerGlue().XDBreak();
        });
}

TpnDebug::~TpnDebug() {
    // Clears only its own registration: a panel made later may have taken the place, and it must
    // stay reachable.
    if (GDebugPanel == this)
        GDebugPanel = nullptr;
}

QTreeView* TpnDebug::MakeTree(TDebugTreeModel* Model, const char* Name) {
    auto* tree = new QTreeView(this);
    tree->setObjectName(QLatin1String(Name));
    tree->setModel(Model);
    // Spares the view from measuring each row of a large array. It holds because data() turns line
    // breaks into blanks, so no row is taller than another.
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // In the stack a double click opens the frame's file, so it must not also expand.
    tree->setExpandsOnDoubleClick(Model != StackModel);
    tree->header()->setStretchLastSection(true);
    tree->header()->resizeSection(0, 160);
    tree->header()->resizeSection(1, 70);
    tree->installEventFilter(this);
    return tree;
}

QWidget* TpnDebug::MakeEvalPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("pgEvaluate"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edDbgEval = new QLineEdit(page);
    edDbgEval->setObjectName(QStringLiteral("edDbgEval"));
    edDbgEval->installEventFilter(this);
    row->addWidget(edDbgEval, 1);
    auto* execute = new QToolButton(page);
    execute->setObjectName(QStringLiteral("btnExecute"));
    // The box is this much narrower than the tree below it.
    execute->setFixedWidth(35);
    row->addWidget(execute);
    column->addLayout(row);
    // The tree was made as a child of the panel and moves into this page with the layout, so the
    // constructor has to create it before calling this method.
    column->addWidget(vstEval, 1);
    return page;
}

void TpnDebug::MakeActions() {
    const auto make = [this](QAction*& Field, const char* Name, const char* Caption) {
        Field = new QAction(QString::fromUtf8(Caption), this);
        Field->setObjectName(QLatin1String(Name));
        return Field;
    };
    make(ActDbgAddWatch, "ActDbgAddWatch", "Add Watch...");
    make(ActDbgEditWatch, "ActDbgEditWatch", "Edit Watch");
    make(ActDbgDelWatch, "ActDbgDelWatch", "Delete Watch");
    make(ActDbgDelAllWatches, "ActDbgDelAllWatches", "Delete All Watches");
    make(ActDbgRevaluateWatch, "ActDbgRevaluateWatch", "Reevaluate Watch");
    make(ActDbgExecute, "ActDbgExecute", "Execute");
    ActDbgExecute->setToolTip(QStringLiteral("Evaluate"));
    ActDbgExecute->setIcon(PageIcon(pgEval));
    make(ActDbgCopyName, "ActDbgCopyName", "Copy Name");
    make(ActDbgCopyValue, "ActDbgCopyValue", "Copy Value");
    make(ActDbgAddToWatches, "ActDbgAddToWatches", "Add Watch");
    // The button takes its icon, tooltip and click from the action. It is found by object name, so
    // renaming it in MakeEvalPage would leave it without any.
    if (auto* execute = findChild<QToolButton*>(QStringLiteral("btnExecute")))
        execute->setDefaultAction(ActDbgExecute);

    connect(ActDbgAddWatch, &QAction::triggered, this, [this] {
        QString name;
        if (AskName(this, QStringLiteral("Add Watch"), name))
            AddWatchByName(name);
    });
    connect(ActDbgEditWatch, &QAction::triggered, this, [this] {
        const QModelIndex watch = FocusedWatch();
        if (!watch.isValid())
            return;
        QString name = WatchesModel->Text(watch, 0);
        // Only the name changes: the value is asked for at the next break or reevaluation.
        if (AskName(this, QStringLiteral("Edit Watch"), name))
            WatchesModel->SetTexts(
                watch, {name, WatchesModel->Text(watch, 1), WatchesModel->Text(watch, 2)});
    });
    connect(ActDbgDelWatch, &QAction::triggered, this, [this] {
        QList<int> rows;
        // Members of an opened watch can be selected too, but only top-level rows are watches, so
        // the others are skipped.
        for (const QModelIndex& i : vstWatches->selectionModel()->selectedRows())
            if (!i.parent().isValid())
                rows << i.row();
        // Highest row first, so that the numbers still to come stay right: with rows 1 and 3
        // selected, removing 1 first would turn 3 into 2.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const int row : std::as_const(rows))
            WatchesModel->RemoveRows(row, 1, {});
    });
    connect(ActDbgDelAllWatches, &QAction::triggered, this, [this] { WatchesModel->Clear(); });
    connect(ActDbgRevaluateWatch, &QAction::triggered, this, [this] {
        const QModelIndex watch = FocusedWatch();
        // The value comes back by way of OnEvalDataReceived, which gives it to the watches of this
        // name. The evaluation tree is emptied on the way, and filled only if its box holds the
        // same text.
        if (watch.isValid())
            Evaluate(WatchesModel->Text(watch, 0));
    });
    connect(ActDbgExecute, &QAction::triggered, this, [this] { Evaluate(edDbgEval->text()); });
    connect(ActDbgCopyName, &QAction::triggered, this, [this] {
        const QString text = GetTreeData(false);
        if (!text.isEmpty())
            SetClipboardTextRetry(text);
    });
    connect(ActDbgCopyValue, &QAction::triggered, this, [this] {
        const QString text = GetTreeData(true);
        // An empty name or value leaves the clipboard as it was.
        if (!text.isEmpty())
            SetClipboardTextRetry(text);
    });
    connect(ActDbgAddToWatches, &QAction::triggered, this, [this] {
        const QString name = GetTreeData(false);
        if (!name.isEmpty())
            AddWatchByName(name);
    });

    WatchesPopup = new QMenu(this);
    WatchesPopup->setObjectName(QStringLiteral("WatchesPopup"));
    WatchesPopup->addActions(
        {ActDbgAddWatch, ActDbgEditWatch, ActDbgDelWatch, ActDbgDelAllWatches});
    WatchesPopup->addSeparator();
    WatchesPopup->addAction(ActDbgRevaluateWatch);
    WatchesPopup->addSeparator();
    WatchesPopup->addAction(ActDbgCopyValue);
    VariablesPopup = new QMenu(this);
    VariablesPopup->setObjectName(QStringLiteral("VariablesPopup"));
    VariablesPopup->addAction(ActDbgAddToWatches);
    VariablesPopup->addSeparator();
    VariablesPopup->addActions({ActDbgCopyName, ActDbgCopyValue});
    for (QTreeView* tree : {vstWatches, vstEval, vstContext}) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tree is noted here as well as on focus, so that Copy and Add Watch act on the tree
        // whose menu was opened. Null stands for the watches.
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& P) {
            if (tree != vstWatches)
                FLastVariableTree = tree;
            else
                FLastVariableTree = nullptr;
            (tree == vstWatches ? WatchesPopup : VariablesPopup)
                ->popup(tree->viewport()->mapToGlobal(P));
        });
    }
}

void TpnDebug::Evaluate(const QString& Expression) {
    // Kept because OnEvalDataReceived names the answer by it and compares it with the box. It is
    // set even when there is no server to ask.
    FEvalExpression = Expression;
    if (TXDebugServer* server = DebuggerGlue().Server())
        server->DoEval(Expression, XDUnmatchedTransaction);
}

// Gives the row in column 0 whichever cell was clicked. A member of an opened watch gives an
// invalid index, so Edit and Reevaluate do nothing there.
QModelIndex TpnDebug::FocusedWatch() const {
    const QModelIndex current = vstWatches->currentIndex();
    if (!current.isValid() || current.parent().isValid())
        return {};
    return current.siblingAtColumn(0);
}

QAction* TpnDebug::PageButton(int Page) const {
    const QList<QAction*> buttons = FPageGroup->actions();
    return Page >= 0 && Page < buttons.size() ? buttons[Page] : nullptr;
}

int TpnDebug::ActivePage() const {
    return Pages->currentIndex();
}

void TpnDebug::SetActivePage(int Page) {
    if (Page < pgStack || Page > pgContext)
        return;
    Pages->setCurrentIndex(Page);
    // Needed when the page is changed from code rather than by a click. It does not come back
    // here: setChecked does not emit triggered, the signal the buttons are connected to.
    if (QAction* button = PageButton(Page))
        button->setChecked(true);
    UpdateDockCaption();
}

void TpnDebug::UpdateDockCaption() {
    if (!Pages)
        return;
    // The dock may be several levels up, so all ancestors are tried and the nearest dock takes the
    // caption. A panel outside a dock keeps its own title.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->setWindowTitle(FormCaption() + QStringLiteral(" - ") + PageCaption(ActivePage()));
            return;
        }
    }
}

void TpnDebug::UpdateBarLayout() {
    // Exactly 180 pixels moves the bar neither way.
    const bool atBottom = height() < 180 ? false : height() > 180 ? true : FBarAtBottom;
    // Remembered for the undecided height: a panel shrinking from 200 to 180 keeps the bar at the
    // bottom, and one growing from 150 to 180 keeps it at the side.
    FBarAtBottom = atBottom;
    // Right to left: the bar, laid out after the pages, lands on their left.
    FMainLayout->setDirection(atBottom ? QBoxLayout::TopToBottom : QBoxLayout::RightToLeft);
    BottomBar->setOrientation(atBottom ? Qt::Horizontal : Qt::Vertical);
    // Captions need a horizontal bar and a width of 300. A panel 200 high and 250 wide has icons
    // only, and so has one 150 high, however wide it is.
    BottomBar->setToolButtonStyle(atBottom && width() >= 300 ? Qt::ToolButtonTextBesideIcon
                                                             : Qt::ToolButtonIconOnly);
}

void TpnDebug::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    UpdateBarLayout();
}

bool TpnDebug::event(QEvent* Event) {
    // The panel's frame comes after the panel is made: its caption is set once it is there.
    if (Event->type() == QEvent::ParentChange || Event->type() == QEvent::Show)
        UpdateDockCaption();
    return QWidget::event(Event);
}

bool TpnDebug::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == edDbgEval && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Goes through the action, so Enter and the button do the same. Returning true keeps
            // the key from the box and from the widgets around it.
            ActDbgExecute->trigger();
            return true;
        }
    } else if (Event->type() == QEvent::FocusIn) {
        // The tree is remembered instead of asking for the focus later, since a click on a button
        // or menu may have moved it by then.
        if (Watched == vstEval || Watched == vstContext)
            FLastVariableTree = static_cast<QTreeView*>(Watched);
        else if (Watched == vstWatches || Watched == vstStack)
            FLastVariableTree = nullptr;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- filling the trees ------------------------------------------------------------------------

QModelIndex TpnDebug::AddItemToTree(TDebugTreeModel& Tree, const QModelIndex& Row,
                                    const TXDContextItem& Item, bool Reuse,
                                    const TSourceRow* Source) {
    // The name is chosen from the surest source down: the engine's full name, the short name
    // joined to the parent's, the short name alone, and last the Source's own name, which is how
    // an evaluated expression names its result.
    QString name;
    bool keepSource = Source != nullptr;
    if (!Item.VarName.isEmpty()) {
        name = Item.VarName;
    } else if (!Item.VarSName.isEmpty() && Source && !Source->Name.isEmpty() &&
               Source->Type == QLatin1String("array")) {
        // Under "$a", the key 3 becomes $a[3] and the key id becomes $a['id']: an expression that
        // can be sent back to the engine or made a watch.
        name = Source->Name + u'[' +
               (AllDigits(Item.VarSName) ? Item.VarSName : u'\'' + Item.VarSName + u'\'') + u']';
    } else if (!Item.VarSName.isEmpty() && Source && !Source->Name.isEmpty() &&
               Source->Type == QLatin1String("object")) {
        name = Source->Name + QStringLiteral("->") + Item.VarSName;
    } else if (!Item.VarSName.isEmpty()) {
        // With no parent to build on, the member shows just its key or property name.
        name = Item.VarSName;
    } else if (Source) {
        name = Source->Name;
        // Members may build on "$a", but not on an expression such as "$a + $b" or "f()"; there
        // the source is dropped and they show their short names.
        keepSource = IsSimpleVariable(Source->Name);
    }
    // For a top-level item with members this is the text of its whole subtree, which the rows
    // below show anyway. A count replaces it for an array, and an empty cell for other types: 100
    // members delivered out of 250 still read array(250).
    QString value = Item.VarData;
    if (!Item.Children.isEmpty())
        // An array says how many it holds, also when only a page of them is here.
        value = Item.VarType == QLatin1String("array") && Item.NumChildren >= 0
                    ? QStringLiteral("array(%1)").arg(Item.NumChildren)
                    : QString();
    const QStringList texts = {name, Item.VarType, value};
    QModelIndex row;
    // Reuse writes over Row itself, which keeps a watch at its place in the list. Old members are
    // not removed here; FillWatch does that first.
    if (Reuse) {
        row = Row.siblingAtColumn(0);
        Tree.SetTexts(row, texts);
    } else {
        row = Tree.AddRow(Row, texts);
    }
    // Members beyond those delivered are fetched page by page; a page holds PageSize of them
    // (the engine names it with every reply that was cut).
    if (Item.NumChildren > Item.Children.size() && Item.PageSize > 0)
        Tree.SetPaging(row, Item.NumChildren, Item.Children.isEmpty() ? 0 : Item.Page + 1);
    else if (Item.NumChildren > 0 && Item.Children.isEmpty())
        Tree.SetPaging(row, Item.NumChildren, 0);
    else
        Tree.SetPaging(row, -1, 0);
    // Members see the name as it was just composed, so paths grow with depth: $a['b'] and then
    // $a['b'][0]. The record lives on the stack and is valid only during the loop.
    const TSourceRow self{name, Item.VarType};
    for (const TXDContextItem& member : Item.Children)
        AddItemToTree(Tree, row, member, false, keepSource ? &self : nullptr);
    return row;
}

// Opens the rows below Row, not Row itself. It also goes below closed rows, so that an inner row
// is already open when its parent is opened later. Rows with no members delivered are passed over.
void TpnDebug::OpenRememberedRows(QTreeView* Tree, const QModelIndex& Row) {
    auto* model = static_cast<TDebugTreeModel*>(Tree->model());
    const int count = model->rowCount(Row);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = model->index(i, 0, Row);
        if (model->rowCount(child) == 0)
            continue;
        if (slNodeStates.contains(model->Text(child, 0)))
            Tree->expand(child);
        OpenRememberedRows(Tree, child);
    }
}

// Goes by the name alone, so the watches and the context share the state: opening $a in one has it
// open in the other after the next refill.
void TpnDebug::RememberRow(QTreeView* Tree, const QModelIndex& Row, bool Expanded) {
    const QString name = static_cast<TDebugTreeModel*>(Tree->model())->Text(Row, 0);
    if (name.isEmpty())
        return;
    if (Expanded) {
        if (!slNodeStates.contains(name))
            slNodeStates << name;
    } else {
        slNodeStates.removeAll(name);
    }
}

void TpnDebug::FillWatch(const QModelIndex& Watch, const QList<TXDContextItem>& Items) {
    const QString name = WatchesModel->Text(Watch, 0);
    // The old members and value go first, so a watch the reply does not mention shows its name and
    // no stale value.
    WatchesModel->RemoveChildren(Watch);
    WatchesModel->SetTexts(Watch, {name, QString(), QString()});
    // Members are searched too, so a watch on $a['b'] is filled from within $a when the engine
    // sent that member with its full name.
    const TXDContextItem* found = FindXDContextItem(Items, name);
    if (!found)
        return;
    AddItemToTree(*WatchesModel, Watch, *found, true, nullptr);
    if (!found->Children.isEmpty() && slNodeStates.contains(name))
        vstWatches->expand(Watch);
    OpenRememberedRows(vstWatches, Watch);
}

// With All, watches without an item are blanked as well, which suits a break, where old values no
// longer hold. Without it, only watches named by a top-level item change: an answer about $a
// leaves $b alone.
void TpnDebug::RefreshWatches(const QList<TXDContextItem>& Items, bool All) {
    // Holds back repainting until all the rows are in place; each return to the caller must come
    // after the matching call that turns it on again.
    vstWatches->setUpdatesEnabled(false);
    for (int i = 0; i < WatchesModel->rowCount(); ++i) {
        const QModelIndex watch = WatchesModel->index(i, 0);
        const QString name = WatchesModel->Text(watch, 0);
        if (!All && std::none_of(Items.begin(), Items.end(),
                                 [&](const TXDContextItem& Item) { return Item.VarName == name; }))
            continue;
        FillWatch(watch, Items);
    }
    vstWatches->setUpdatesEnabled(true);
}

void TpnDebug::OnStackDataReceived(const QList<TXDStackData>& StackItems) {
    vstStack->setUpdatesEnabled(false);
    // A stack reply is complete in itself, so the old frames are dropped, and an empty reply
    // leaves an empty tree.
    StackModel->Clear();
    for (const TXDStackData& frame : StackItems)
        StackModel->AddRow({}, {frame.Where, QString::number(frame.LineNo), frame.FileName});
    vstStack->setUpdatesEnabled(true);
}

void TpnDebug::OnContextDataReceived(const QList<TXDContextItem>& ContextItems) {
    vstContext->setUpdatesEnabled(false);
    // Pages asked for at the last break are of no use now.
    FPendingPages.clear();
    ContextModel->Clear();
    for (const TXDContextItem& item : ContextItems)
        AddItemToTree(*ContextModel, {}, item, false, nullptr);
    // Only after the filling: Clear closed everything, and a row can be opened only once its
    // members are there.
    OpenRememberedRows(vstContext, {});
    vstContext->setUpdatesEnabled(true);
    RefreshWatches(ContextItems, true);
}

void TpnDebug::OnEvalDataReceived(const TXDContextItem& ContextItem) {
    vstEval->setUpdatesEnabled(false);
    EvalModel->Clear();
    // An answer to an expression the box no longer holds has no place in the tree.
    if (FEvalExpression == edDbgEval->text()) {
        // The type is left empty because this source only lends its name to the result. Members
        // then build on the type the answer itself carries.
        const TSourceRow source{FEvalExpression, QString()};
        AddItemToTree(*EvalModel, {}, ContextItem, false, &source);
        OpenRememberedRows(vstEval, {});
    }
    vstEval->setUpdatesEnabled(true);
    // The answer is the value of the expression asked for: a watch of that text takes it.
    if (FEvalExpression.isEmpty())
        return;
    // Watches are compared by full name, so a copy of the answer takes the expression as its name.
    // After evaluating "$a + 1", a watch with exactly that text gets the value and the others keep
    // theirs.
    TXDContextItem named = ContextItem;
    named.VarName = FEvalExpression;
    RefreshWatches({named}, false);
}

void TpnDebug::UpdateWatchValue(const TXDContextItem& ContextItem) {
    // Name and page together tell a page that was asked for from a plain value. With page 1 of $a
    // awaited, an answer for $a with page 1 goes to AddPage, while an answer for $b refreshes its
    // watch.
    const QPair<QString, int> page{ContextItem.VarName, ContextItem.Page};
    if (!FPendingPages.contains(page)) {
        RefreshWatches({ContextItem}, false);
        return;
    }
    FPendingPages.removeAll(page);
    // A first page (of a member that came without its own) also answers a watch of that name.
    if (ContextItem.Page == 0)
        RefreshWatches({ContextItem}, false);
    // Both trees are tried, because FetchPage sends one request even when $a is waiting in the
    // context and in the watches.
    for (TDebugTreeModel* model : {ContextModel, WatchesModel})
        AddPage(model, {}, ContextItem);
}

void TpnDebug::FetchPage(TDebugTreeModel* Model, const QModelIndex& Row, int Page) {
    TDebuggerGlue& glue = DebuggerGlue();
    const QString name = Model->Text(Row, 0);
    // Empty for a row whose name is blank, as there is no expression to ask about; the test below
    // treats that like a missing session.
    const QString command = DbgpCommand::PropertyGet(name, XDUnmatchedTransaction, Page);
    if (!glue.Server() || !glue.SessionActive() || command.isEmpty()) {
        // Nothing to ask: the row stays as it is, and may ask again later.
        Model->SetPaging(Row, -1, 0);
        return;
    }
    const QPair<QString, int> page{name, Page};
    // One request serves every row of that name.
    if (!FPendingPages.contains(page)) {
        // Noted before the command goes out, so that UpdateWatchValue can recognise the answer as
        // a page.
        FPendingPages << page;
        glue.Server()->SendRawCommand(command);
    }
}

bool TpnDebug::AddPage(TDebugTreeModel* Model, const QModelIndex& Parent,
                       const TXDContextItem& Item) {
    bool added = false;
    // Counting once is enough: new rows go below the children of Parent, never directly into it.
    const int count = Model->rowCount(Parent);
    for (int i = 0; i < count; ++i) {
        const QModelIndex row = Model->index(i, 0, Parent);
        // Only a row still waiting takes the page. Another row of that name which has asked for
        // nothing would otherwise get members twice or out of order.
        if (Model->Fetching(row) && Model->Text(row, 0) == Item.VarName) {
            Model->PageArrived(row);
            if (Item.VarType == QLatin1String("array") && Item.NumChildren >= 0)
                Model->SetTexts(row, {Item.VarName, Item.VarType,
                                      QStringLiteral("array(%1)").arg(Item.NumChildren)});
            // The new members go behind those already there. They have no Source, so a member the
            // engine sent without a full name shows its short one.
            for (const TXDContextItem& member : Item.Children)
                AddItemToTree(*Model, row, member, false, nullptr);
            // An engine that has no more to give ends the fetching.
            if (Item.Children.isEmpty())
                Model->SetPaging(row, -1, 0);
            added = true;
            continue;
        }
        if (AddPage(Model, row, Item))
            added = true;
    }
    return added;
}

// Walks from the top visible row down to the lower edge, so the cost depends on the height of the
// view and not on the size of the tree. An empty tree gives an invalid first row and ends the loop
// at once.
void TpnDebug::FetchVisible(QTreeView* Tree) {
    auto* model = static_cast<TDebugTreeModel*>(Tree->model());
    const int bottom = Tree->viewport()->height();
    // Each row in view that is the last one delivered of its array or object fetches the next
    // page of them.
    for (QModelIndex row = Tree->indexAt(QPoint(1, 1)); row.isValid();
         row = Tree->indexBelow(row)) {
        if (Tree->visualRect(row).top() >= bottom)
            break;
        const QModelIndex parent = row.parent();
        // With 100 of 250 members here, row 99 coming into view asks for page 1. Once the request
        // is out, canFetchMore is false and further scrolling adds none.
        if (parent.isValid() && row.row() == model->rowCount(parent) - 1 &&
            model->canFetchMore(parent))
            model->fetchMore(parent);
    }
}

void TpnDebug::AddWatchByName(const QString& AName) {
    // The row must be there before the answer, which finds it by its name. Without a session it
    // stays blank until the next break fills it.
    WatchesModel->AddRow({}, {AName, QString(), QString()});
    TDebuggerGlue& glue = DebuggerGlue();
    if (glue.Server() && glue.SessionActive())
        glue.Server()->DoRequestProperty(AName, XDUnmatchedTransaction);
}

// The watches are left out on purpose of the list: their names were entered by the person and
// serve again at the next break. Pending pages go too, as the rows that wanted them in the context
// are gone.
void TpnDebug::ClearAllData() {
    FPendingPages.clear();
    EvalModel->Clear();
    ContextModel->Clear();
    StackModel->Clear();
}

QString TpnDebug::GetTreeData(bool GetValue) const {
    const QTreeView* tree = FLastVariableTree ? FLastVariableTree : vstWatches;
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid())
        return QString();
    // Column 2 is the value and column 0 the name. Text gives the whole string, not the shortened
    // line on screen, so copying a long value loses nothing.
    return static_cast<TDebugTreeModel*>(tree->model())->Text(current, GetValue ? 2 : 0);
}
