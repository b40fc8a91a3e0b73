#include "search/outputpanel.h"
#include "commands/codetoolcommands.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/editprocs.h"
#include "editor/model/easysettings.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "platform/imagelist.h"
#include "platform/qmlistview.h"
#include "search/replaceprompt.h"
#include "search/textsearch.h"
#include "shell/datamain.h"
#include "shell/statustexts.h"
#include "shell/stylemanager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// ---- texts of a search's results ----------------------------------------------------------------

QString SearchStatusText(const TSearchStatusRec& Status) {
    // With 12 files searched, 3 matches in 1 file and nothing excluded this gives "12 files
    // searched, 3 matches found in 1 file". The two counting helpers choose singular or plural, so
    // the sentence itself needs no cases.
    QString s = QStringLiteral("%1 searched, %2 found in %3")
                    .arg(CountedFiles(Status.TotalFiles), CountedMatches(Status.MatchCount),
                         CountedFiles(Status.MatchFiles));
    if (Status.Ommited > 0)
        s += QStringLiteral(" (%1 excluded by filters)").arg(CountedFiles(Status.Ommited));
    return s;
}

QString CountedMatches(int Count) {
    return Count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(Count);
}

QString CountedFiles(int Count) {
    return Count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(Count);
}

namespace {

// A carriage return and a line feed each count as a break on their own, so a pair ends a fragment
// at its first character whichever way the text is scanned.
bool IsBreak(QChar C) {
    return C == u'\r' || C == u'\n';
}

// The text a TODO comment shows: the match without the line break it may end in.
QString WithoutTrailingBreak(QString S) {
    while (!S.isEmpty() && IsBreak(S.back()))
        S.chop(1);
    return S;
}

// Sets the match count apart from the file name: StaticText puts these blanks in front of the
// count, both on screen and in copied text.
const QString ElevenBlanks = QString(11, u' ');

} // namespace

// Appends one match with its surroundings to Into and reports the lengths of the three pieces.
// Position counts from 1. For the text "ab", a line feed, then "cd foo bar", the match "foo" has
// Position 7 and Length 3: the scan back stops after the line feed, so "cd " (3), "foo" (3) and "
// bar" (4) are appended. Positions and lengths beyond the text are clamped rather than rejected.
void AppendMatchFragments(const QString& Text, int Position, int Length, QString& Into,
                          int& BeforeLength, int& MatchLength, int& AfterLength) {
    const qsizetype n = Text.size();
    const QChar* t = Text.constData();
    const qsizetype at = std::clamp<qsizetype>(Position - 1, 0, n);
    // Into may already hold the fragments of earlier matches, so the lengths are measured from its
    // size on entry and not from zero.
    const qsizetype before = Into.size();
    // Up to 100 characters before the match, from the last line break among them on.
    const qsizetype from = std::min<qsizetype>(Position > 100 ? Position - 101 : 0, at);
    qsizetype cut = at;
    while (cut > from && !IsBreak(t[cut - 1]))
        --cut;
    // The dots appear only when the scan used up its whole window without meeting a break and text
    // lies before the window. At Position 101 the window begins at offset 0, so there are none; at
    // Position 150 it begins at 49. They are counted in BeforeLength, which keeps the three
    // lengths adding up to what was appended.
    if (cut == from && from > 0)
        Into += QLatin1String("...");
    Into.append(t + cut, at - cut);
    BeforeLength = int(Into.size() - before);
    // A negative Length counts as an empty match here, and a match running past the end of the
    // text is cut there, so MatchLength can be smaller than Length.
    const qsizetype end = std::min<qsizetype>(at + std::max(Length, 0), n);
    Into.append(t + at, end - at);
    MatchLength = int(end - at);
    // Up to 100 characters after it, up to the first line break among them.
    const qsizetype after = std::clamp<qsizetype>(qsizetype(Position) - 1 + Length, 0, n);
    const qsizetype limit = std::min<qsizetype>(after + 100, n);
    qsizetype stop = after;
    while (stop < limit && !IsBreak(t[stop]))
        ++stop;
    Into.append(t + after, stop - after);
    // Reaching the limit is not enough for the dots, because the limit may be the end of the text;
    // the second condition asks for text beyond the 100 characters. Like the leading dots they
    // count as part of their fragment.
    if (stop == limit && qsizetype(Position) - 1 + Length + 100 < n)
        Into += QLatin1String("...");
    AfterLength = int(Into.size() - before) - BeforeLength - MatchLength;
}

// Splits what AppendMatchFragments builds and leaves out the middle: the start is the first
// "before" characters, the end is whatever follows the match. Either may carry the three dots.
void MatchFragments(const QString& Text, int Position, int Length, QString& FragmentStart,
                    QString& FragmentEnd) {
    QString all;
    int before = 0;
    int match = 0;
    int after = 0;
    AppendMatchFragments(Text, Position, Length, all, before, match, after);
    FragmentStart = all.left(before);
    FragmentEnd = all.mid(before + match);
}

// One record for the whole program, made at the first call. JumpToMatch reads the search text, the
// replacement and the options from it, so they must still be those of the search whose results the
// tree shows.
TLastFileSearch& LastFileSearch() {
    static TLastFileSearch last;
    return last;
}

// ---- the tree's model ---------------------------------------------------------------------------

TOutputTreeModel::TOutputTreeModel(QObject* Parent) : QAbstractItemModel(Parent) {}
TOutputTreeModel::~TOutputTreeModel() = default;

// An index carries its node's address as internal pointer, so it is usable only as long as that
// node lives. An invalid index gives null, not the root; callers that mean the root test for it
// themselves.
TOutputNode* TOutputTreeModel::Node(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TOutputNode*>(Index.internalPointer()) : nullptr;
}

// The root is invisible to the view, and Qt expresses that as an invalid index. For other nodes
// the row comes from Node->Index, which is why the methods that add or remove nodes must keep that
// field equal to the position among the siblings.
QModelIndex TOutputTreeModel::IndexOf(const TOutputNode* Node, int Column) const {
    if (!Node || Node == &FRoot)
        return {};
    return createIndex(Node->Index, Column, const_cast<TOutputNode*>(Node));
}

void TOutputTreeModel::Clear() {
    beginResetModel();
    FRoot.Children.clear();
    FNodeCount = 0;
    ResultsBase.clear();
    endResetModel();
}

namespace {
// Node becomes child Row of Parent; its own children point at it.
void AttachNode(TOutputNode* Parent, TOutputNode& Node, int Row) {
    // A node may arrive with children that were only pushed into its vector, as
    // MakeFindResultsNode does, and those have no parent or index yet. Only the direct children
    // are linked here; a deeper level would have to be linked by whoever built it.
    Node.Parent = Parent;
    Node.Index = Row;
    for (size_t i = 0; i < Node.Children.size(); ++i) {
        Node.Children[i]->Parent = &Node;
        Node.Children[i]->Index = int(i);
    }
}

// Counts the node itself as well: a file node with three matches gives 4. Adding and removing both
// use it, so FNodeCount moves by the same amount in either direction.
int CountNodes(const TOutputNode& N) {
    int n = 1;
    for (const auto& c : N.Children)
        n += CountNodes(*c);
    return n;
}
} // namespace

// Takes ownership and returns a plain pointer that stays good until the node is removed or the
// model cleared: when the vector grows, it moves the owning pointers and not the nodes. A null
// Parent means the root.
TOutputNode* TOutputTreeModel::AppendChild(TOutputNode* Parent, std::unique_ptr<TOutputNode> Node) {
    if (!Parent)
        Parent = &FRoot;
    const int row = int(Parent->Children.size());
    AttachNode(Parent, *Node, row);
    beginInsertRows(IndexOf(Parent), row, row);
    FNodeCount += CountNodes(*Node);
    Parent->Children.push_back(std::move(Node));
    endInsertRows();
    return Parent->Children.back().get();
}

TOutputNode* TOutputTreeModel::AppendTop(std::unique_ptr<TOutputNode> Node) {
    return AppendChild(&FRoot, std::move(Node));
}

// Announces the whole batch to the view with one insertion. With 10 top rows present and 3 nodes
// coming, rows 10 to 12 are announced. An empty batch returns first, since it would announce a
// last row below the first one. Nodes is left empty, so a caller must read what it needs from it
// beforehand.
void TOutputTreeModel::AppendTops(std::vector<std::unique_ptr<TOutputNode>>& Nodes) {
    if (Nodes.empty())
        return;
    const int row = int(FRoot.Children.size());
    beginInsertRows(QModelIndex(), row, row + int(Nodes.size()) - 1);
    for (auto& node : Nodes) {
        AttachNode(&FRoot, *node, int(FRoot.Children.size()));
        FNodeCount += CountNodes(*node);
        FRoot.Children.push_back(std::move(node));
    }
    Nodes.clear();
    endInsertRows();
}

// Frees the node with everything below it, so the caller's pointer is dead afterwards. The root,
// null and a node not attached to a parent are ignored.
void TOutputTreeModel::Remove(TOutputNode* Node) {
    if (!Node || Node == &FRoot || !Node->Parent)
        return;
    TOutputNode* parent = Node->Parent;
    const int row = Node->Index;
    beginRemoveRows(IndexOf(parent), row, row);
    // The subtree is counted before the erase destroys it. The siblings behind it then move up by
    // one, and their Index must be corrected before endRemoveRows, because the view may ask for
    // indexes from then on.
    FNodeCount -= CountNodes(*Node);
    parent->Children.erase(parent->Children.begin() + row);
    for (size_t i = size_t(row); i < parent->Children.size(); ++i)
        parent->Children[i]->Index = int(i);
    endRemoveRows();
}

QString TOutputTreeModel::Column0Text(const TOutputNode& N) const {
    if (ItemType == opiTodo)
        return N.Typ == 0 ? N.Name : N.FName + QStringLiteral(" (%1)").arg(N.Row);
    if (N.Typ == 0) {
        if (N.Name.startsWith(u'*'))
            return N.Name.mid(1);
        const QString base = IncludeTrailingSlash(ResultsBase);
        if (ResultsBase.isEmpty() || !N.Name.startsWith(base) || N.Name.size() == base.size())
            return N.Name;
        return N.Name.mid(base.size());
    }
    return QStringLiteral("[%1:%2]").arg(N.Row).arg(N.Column);
}

// Kept apart from Column0Text because the delegate paints it in another colour and weight, while
// data and CopyText join it to the name.
QString TOutputTreeModel::StaticText(const TOutputNode& N) const {
    if (ItemType == opiFindResults && N.Typ == 0)
        return ElevenBlanks + CountedMatches(N.itCount);
    return QString();
}

// The three lengths cover one continuous stretch of Context starting at ContextAt, so the
// fragments are cut out in one piece. Tabs become two blanks for display only; CopyText keeps
// them.
QString TOutputTreeModel::Column1Text(const TOutputNode& N) const {
    if (N.Typ != 1)
        return QString();
    if (ItemType == opiTodo)
        return N.Name;
    return N.Context.mid(N.ContextAt, N.BeforeLength + N.MatchLength + N.AfterLength)
        .replace(u'\t', QLatin1String("  "));
}

// Walks the subtree depth first, each node but the root beginning with its own line break. The
// text therefore starts with a break, which TreeText trims away. File names are copied in full
// here, not shortened by ResultsBase as on screen.
QString TOutputTreeModel::CopyText(const TOutputNode& N) const {
    QString s;
    if (&N != &FRoot) {
        s = QStringLiteral("\r\n");
        if (ItemType == opiTodo)
            s += N.Typ == 0 ? N.Name : N.FName + QStringLiteral(" (%1)\t").arg(N.Row) + N.Name;
        else if (N.Typ == 0)
            s += N.Name + StaticText(N);
        else
            s += QStringLiteral("[%1:%2]\t").arg(N.Row).arg(N.Column) +
                 N.Context.mid(N.ContextAt, N.BeforeLength + N.MatchLength + N.AfterLength);
    }
    for (const auto& c : N.Children)
        s += CopyText(*c);
    return s;
}

int TOutputTreeModel::ImageOf(const TOutputNode& N) const {
    if (N.Typ != 0)
        return -1;
    if (ItemType == opiTodo)
        return N.ImageIndex;
    return N.IsItemToBeReplaced ? TpnOutput::imgReplaceFile : TpnOutput::imgFindFile;
}

// An invalid Parent stands for the root. Rows and columns out of range give an invalid index
// instead of reaching past the children; the upper column bound of 1 must agree with columnCount.
QModelIndex TOutputTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TOutputNode* p = Parent.isValid() ? Node(Parent) : &FRoot;
    if (!p || Row < 0 || Row >= int(p->Children.size()) || Column < 0 || Column > 1)
        return {};
    return createIndex(Row, Column, p->Children[size_t(Row)].get());
}

// A top row's parent is the root, which IndexOf turns into the invalid index Qt expects there.
QModelIndex TOutputTreeModel::parent(const QModelIndex& Child) const {
    const TOutputNode* n = Node(Child);
    return n ? IndexOf(n->Parent) : QModelIndex();
}

// Children hang on column 0 only, as Qt's tree views expect, so an index in the second column
// reports none.
int TOutputTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0)
        return 0;
    const TOutputNode* p = Parent.isValid() ? Node(Parent) : &FRoot;
    return p ? int(p->Children.size()) : 0;
}

int TOutputTreeModel::columnCount(const QModelIndex&) const {
    return 2;
}

// Only the display text is served. The delegate draws the cells by itself, but the inherited size
// hint still measures this text, so it should contain what is painted, including the match count.
QVariant TOutputTreeModel::data(const QModelIndex& Index, int Role) const {
    const TOutputNode* n = Node(Index);
    if (!n)
        return {};
    if (Role == Qt::DisplayRole)
        return Index.column() == 0 ? Column0Text(*n) + StaticText(*n) : Column1Text(*n);
    return {};
}

// ---- the tree's painting ------------------------------------------------------------------------

namespace {

// Text that the rich-text reader must take as it stands: escaped, a "|" (which would separate
// columns) shown by its look-alike, line breaks as blanks.
QString RtfPlain(QString S) {
    S.replace(u'|', QChar(0x01C0));
    // The pair goes before the single characters, so that a CR LF becomes one blank and not two.
    // Escaping comes last and works on the text as it will be drawn.
    S.replace(QLatin1String("\r\n"), QLatin1String(" "));
    S.replace(u'\r', u' ');
    S.replace(u'\n', u' ');
    S.replace(u'\t', QLatin1String("  "));
    return EasyRtfEscapeText(S);
}

// Draws both columns of the tree: the style paints only the row's background, then picture, name,
// count or match text are laid over it, with colours depending on the kind of row.
class TOutputTreeDelegate : public QStyledItemDelegate {
public:
    TOutputTreeDelegate(QTreeView* Tree, TOutputTreeModel* Model, TCustomImageList* Images)
        : QStyledItemDelegate(Tree), FTree(Tree), FModel(Model), FImages(Images) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // The tallest of three wishes wins: the style's own height, the font's height plus 4, and
        // 18 scaled pixels. The tree uses uniform row heights, so one row's answer serves for the
        // others.
        return QSize(s.width(),
                     std::max({s.height(), Option.fontMetrics.height() + 4, ScaleToDpi(18)}));
    }

    void paint(QPainter* P, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const TOutputNode* n = FModel->Node(Index);
        if (!n)
            return;
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        // With the text emptied, the style draws only the background and the selection; otherwise
        // the plain text would show beneath the one painted below.
        opt.text.clear();
        const QStyle* style = FTree->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, P, FTree);
        // The highlighted text colour is used only while the tree has the focus; a selected row in
        // an unfocused tree keeps its ordinary colours.
        const bool selected = (Option.state & QStyle::State_Selected) && FTree->hasFocus();
        const QPalette& pal = Option.palette;
        const QColor highlighted = pal.color(QPalette::HighlightedText);
        const QColor grey = pal.color(QPalette::Disabled, QPalette::Text);
        QRect r = Option.rect.adjusted(2, 0, -2, 0);
        P->save();
        if (Index.column() == 0) {
            const int image = FModel->ImageOf(*n);
            // The text moves right only when a picture was drawn, so rows without one begin at the
            // left edge of the cell.
            if (image >= 0 && FImages) {
                const QPixmap pix = FImages->Image(image);
                P->drawPixmap(r.left(), r.top() + (r.height() - pix.height()) / 2, pix);
                r.setLeft(r.left() + pix.width() + 4);
            }
            const QString text = FModel->Column0Text(*n);
            QColor color = pal.color(QPalette::Text);
            if (FModel->ItemType == opiFindResults)
                color = n->Typ == 0
                            ? (TLarkwellStyleManager::DarkModeActive() ? QColor(0xBA, 0xBA, 0xBA)
                                                                       : QColor(53, 53, 53))
                            : grey;
            P->setPen(selected ? highlighted : color);
            P->setFont(Option.font);
            // Measured with the normal font, before the bold one is set: the count has to start
            // where the name ends.
            const QRect used =
                P->boundingRect(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            P->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            const QString statics = FModel->StaticText(*n);
            if (!statics.isEmpty()) {
                QFont bold = Option.font;
                bold.setBold(true);
                P->setFont(bold);
                P->setPen(selected ? highlighted : grey);
                P->drawText(r.adjusted(used.width(), 0, 0, 0),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, statics);
            }
        } else if (n->Typ == 1 && FModel->ItemType == opiFindResults) {
            // The matched text in bold within its line, by the editor family's rich-text painter.
            TEasyRtfPainter painter;
            // The three fragments are escaped one by one and the bold group is put around the
            // match afterwards. Escaping the joined string instead would turn the group's own
            // braces into plain text.
            painter.AssignFont(Option.font);
            const TEasyRtfItem item = painter.ParseRtfString(
                RtfPlain(n->FragmentStart().toString()) + QStringLiteral("{\\b ") +
                RtfPlain(n->Matched().toString()) + u'}' + RtfPlain(n->FragmentEnd().toString()));
            const int top = r.top() + (r.height() - item.Head.Height) / 2;
            painter.PaintToCanvas(*P, QRect(r.left(), top, r.width(), item.Head.Height), item,
                                  false, selected, false, pal);
        } else {
            P->setPen(selected ? highlighted : pal.color(QPalette::Text));
            P->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        FModel->Column1Text(*n));
        }
        P->restore();
    }

private:
    QTreeView* FTree;
    TOutputTreeModel* FModel;
    TCustomImageList* FImages;
};

// A guarded pointer: it turns null by itself when the panel is destroyed, so Instance then gives
// null and not a dead address.
QPointer<TpnOutput> gOutputPanel;

// The panel's nine pictures, from the icon theme (or the style where the theme has none).
TCustomImageList* MakeOutputImages(QObject* Owner) {
    auto* list = new TCustomImageList(Owner);
    const int size = ScaleToDpi(16);
    list->SetSize(size, size);
    const QStyle* style = QApplication::style();
    const auto add = [&](const char* Theme, QStyle::StandardPixmap Fallback) {
        QIcon icon = QIcon::fromTheme(QLatin1String(Theme));
        // A theme need not contain an icon of that name. The style's standard picture then takes
        // its place, so that the list keeps its numbering.
        if (icon.isNull())
            icon = style->standardIcon(Fallback);
        list->Add(icon.pixmap(size, size));
    };
    add("dialog-information", QStyle::SP_MessageBoxInformation);
    add("dialog-warning", QStyle::SP_MessageBoxWarning);
    add("dialog-error", QStyle::SP_MessageBoxCritical);
    add("emblem-important", QStyle::SP_MessageBoxCritical);
    add("text-x-generic", QStyle::SP_FileIcon);
    add("edit-find-replace", QStyle::SP_FileDialogDetailedView);
    add("dialog-error", QStyle::SP_MessageBoxCritical);
    add("emblem-documents", QStyle::SP_FileDialogInfoView);
    add("document-edit", QStyle::SP_FileDialogContentsView);
    return list;
}

} // namespace

// Brings the document of a result to the front and returns it, or null when that fails. A name
// beginning with "*" is a document's caption, not a path: it is looked up among the open
// documents. If several have that caption, each is shown and the last one is returned.
TChildForm* ShowDocumentByName(const QString& Name) {
    if (Name.startsWith(u'*')) {
        TChildForm* shown = nullptr;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            if (QLatin1Char('*') + f->Caption() == Name) {
                UpdateDocumentCaption(f, 2);
                f->FormShow();
                shown = f;
            }
        }
        if (shown)
            return shown;
    }
    // A document already open is shown as it stands (its changes are what the results are
    // about), not offered a revert.
    if (TChildForm* open = FindDocumentByFileName(Name)) {
        UpdateDocumentCaption(open, 2);
        open->FormShow();
        return open;
    }
    // A starred name that matched no open document ends here, as it must not reach OpenFile as a
    // path. For a real path the newly opened document is taken to be the active one.
    if (Name.startsWith(u'*') || !OpenFile(Name, false))
        return nullptr;
    return ChildFormManager->ActiveChild();
}

// ---- the panel ----------------------------------------------------------------------------------

TpnOutput::THooks& TpnOutput::Hooks() {
    // Created at the first use and shared by the program. A hook left empty means the built-in
    // behaviour, or nothing where there is none, so the callers test each before calling it.
    static THooks hooks;
    return hooks;
}

TpnOutput* TpnOutput::Instance() {
    return gOutputPanel;
}

// Builds both views over the same picture list and starts with the message list showing. List,
// tree, model and pictures are children of the panel and are deleted with it by Qt.
TpnOutput::TpnOutput(QWidget* Parent)
    : QWidget(Parent), FList(new TQmListView(this)), FTree(new QTreeView(this)),
      FModel(new TOutputTreeModel(this)), FImages(MakeOutputImages(this)) {
    setObjectName(QStringLiteral("pnOutput"));
    setWindowTitle(QStringLiteral("Output"));
    gOutputPanel = this;
    FList->SetViewStyle(vsReport);
    FList->SetSmallImages(FImages);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setHeaderHidden(true);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { lvOutputDblClick(); });
    FTree->setModel(FModel);
    FTree->setItemDelegate(new TOutputTreeDelegate(FTree, FModel, FImages));
    FTree->setHeaderHidden(true);
    FTree->setUniformRowHeights(true);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->header()->setStretchLastSection(true);
    FTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    FTree->setAllColumnsShowFocus(true);
    connect(FTree, &QTreeView::doubleClicked, this, [this] { vstOutputDblClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FList);
    layout->addWidget(FTree);
    FTree->hide();
}

TpnOutput::~TpnOutput() = default;

void TpnOutput::FocusEditor() const {
    if (Hooks().OnFocusEditor)
        Hooks().OnFocusEditor();
}

void TpnOutput::ShowMessage(const QString& Text) const {
    if (Hooks().OnShowMessage)
        Hooks().OnShowMessage(Text);
    else
        ShowInformationMessage(QStringLiteral("Output"), Text);
}

// isHidden tells whether the tree itself was hidden on purpose. isVisible would also be false
// while the whole panel is not on screen, and the menus and copying would then pick the wrong
// view.
bool TpnOutput::TreeShowing() const {
    return !FTree->isHidden();
}

void TpnOutput::ShowTree(bool Tree) {
    FTree->setVisible(Tree);
    FList->setVisible(!Tree);
}

// Prepares the list for a new set of messages. It goes back to one column without a header, so
// callers wanting more columns must set them up after this call. ValidationSource is left alone
// and has to be set by the caller whose rows depend on it.
void TpnOutput::Initialize() {
    if (FList->isHidden())
        ShowTree(false);
    FList->setUpdatesEnabled(false);
    FList->clear();
    FList->setColumnCount(1);
    FList->setHeaderHidden(true);
    FList->header()->resizeSection(0, std::max(FList->viewport()->width() - ScaleToDpi(30), 50));
    FList->setUpdatesEnabled(true);
    FocusEditor();
}

QTreeWidgetItem* TpnOutput::AddMessage(const QString& Caption, const QStringList& SubItems,
                                       int ImageIndex, const QString& DataText) {
    // Constructing the item with the list as parent appends it there and gives the list its
    // ownership.
    auto* item = new QTreeWidgetItem(FList);
    item->setText(0, Caption);
    for (int i = 0; i < SubItems.size(); ++i)
        item->setText(i + 1, SubItems[i]);
    item->setData(0, TQmListView::ImageIndexRole, ImageIndex);
    // The test is for null, not for empty: an empty but non-null text is stored, while a
    // default-made QString leaves the role unset.
    if (!DataText.isNull())
        item->setData(0, DataTextRole, DataText);
    return item;
}

// Must come before the results of a new search are added. Clear empties ResultsBase, so the base
// folder has to be set after this call, and the result type stays at -1 until nodes arrive. A
// pCallType of 1 switches Open All off for these results.
void TpnOutput::Initialize2(TOutputPaneItems itType, int pCallType) {
    FTree->setUpdatesEnabled(false);
    FModel->Clear();
    FModel->ItemType = itType;
    gLoadExpandedTree = 0;
    gAllowOpenAll = pCallType != 1;
    if (FTree->isHidden())
        ShowTree(true);
    SearchStatus = TSearchStatusRec();
    std::fill(std::begin(FTodoGroups), std::end(FTodoGroups), nullptr);
    FTree->setToolTip(QString());
    gResultTypeLoaded = -1;
    FTree->header()->resizeSection(0, ScaleToDpi(itType == opiFindResults ? 100 : 170));
    FTree->setUpdatesEnabled(true);
    FocusEditor();
}

void TpnOutput::vstAddLoadTree_FindResults(const QString& FileName, const QString& pText,
                                           bool advResults, bool IsItemToBeReplaced,
                                           const TIntegerArray& iPositions, int imgID) {
    std::vector<std::unique_ptr<TOutputNode>> nodes;
    nodes.push_back(
        MakeFindResultsNode(FileName, pText, advResults, IsItemToBeReplaced, iPositions, imgID));
    AddFindResultsNodes(nodes, advResults);
}

// Builds a file's node with its matches and touches neither model nor view; AddFindResultsNodes
// attaches it later. iPositions holds four numbers for each match: position, length, row and
// column, so 8 numbers mean 2 matches. Without advResults the node gets its count but no children.
std::unique_ptr<TOutputNode>
TpnOutput::MakeFindResultsNode(const QString& FileName, const QString& pText, bool advResults,
                               bool IsItemToBeReplaced, const TIntegerArray& iPositions, int imgID,
                               const TIntegerArray& Starts) {
    auto file = std::make_unique<TOutputNode>();
    file->Typ = 0;
    file->Name = FileName;
    file->IsItemToBeReplaced = IsItemToBeReplaced;
    file->itCount = int(iPositions.size() / 4);
    file->ImageIndex = 1;
    if (advResults && file->itCount > 0) {
        file->Children.reserve(size_t(file->itCount));
        QString context;
        // An incomplete group of fewer than four numbers at the end is passed over, in step with
        // the rounding down in itCount.
        for (qsizetype i = 0; i + 3 < iPositions.size(); i += 4) {
            auto m = std::make_unique<TOutputNode>();
            m->Typ = 1;
            m->Position = iPositions[i];
            m->Length = iPositions[i + 1];
            m->Row = iPositions[i + 2];
            m->Column = iPositions[i + 3];
            // A line's text around a match without breaks is the same whatever the breaks.
            const int at = Starts.isEmpty() ? m->Position : Starts[i / 4] + 1;
            // The fragments of a file's matches go into one string, and each match remembers where
            // its part begins.
            m->ContextAt = int(context.size());
            AppendMatchFragments(pText, at, m->Length, context, m->BeforeLength, m->MatchLength,
                                 m->AfterLength);
            m->IsItemToBeReplaced = IsItemToBeReplaced;
            m->ImageIndex = imgID;
            file->Children.push_back(std::move(m));
        }
        // Handed out only once the string is complete. QString shares its data between copies, so
        // the matches all refer to one buffer; a copy taken inside the loop would miss the later
        // fragments and force the buffer to be duplicated at the next append.
        for (const auto& m : file->Children)
            m->Context = context;
    }
    return file;
}

// Attaches prepared file nodes in one go. The result type noted here, 1 with matches and 2 with
// files only, decides later what a double click does.
void TpnOutput::AddFindResultsNodes(std::vector<std::unique_ptr<TOutputNode>>& Nodes,
                                    bool advResults) {
    if (Nodes.empty())
        return;
    gResultTypeLoaded = advResults ? 1 : 2;
    // Counts the files that brought matches, for the choice at the end of the search whether to
    // expand the tree. It has to run before AppendTops, which empties the vector.
    for (const auto& node : Nodes)
        if (!node->Children.empty())
            ++gLoadExpandedTree;
    const int first = int(FModel->Root().Children.size());
    FModel->AppendTops(Nodes);
    // A file's name and count take the whole row.
    for (int row = first; row < int(FModel->Root().Children.size()); ++row)
        FTree->setFirstColumnSpanned(row, QModelIndex(), true);
}

void TpnOutput::SetStatus() {
    const QString text = SearchStatusText(SearchStatus);
    SetStatusText(text);
    FTree->setToolTip(text);
}

// Type 0 ends a search: the tree is expanded when exactly one file had matches, and stays folded
// for more. The other types are passed on to the counting.
void TpnOutput::vstAddLoadTree_UpdateStatus(int FileCount, int Ommited, int MatchesFound,
                                            int updateType) {
    Q_UNUSED(FileCount);
    if (updateType == 0) {
        if (gLoadExpandedTree == 1)
            FTree->expandAll();
        return;
    }
    CountSearchUpdate(Ommited, MatchesFound, updateType);
}

// The counterpart of CountSearchUpdate for several files at a time. Files, files with matches and
// matches are added up, but Ommited replaces the old value, so it has to be the running total. A
// batch without files changes nothing.
void TpnOutput::CountSearchedFiles(int Ommited, int Files, int MatchFiles, int Matches) {
    if (Files <= 0)
        return;
    SearchStatus.Ommited = Ommited;
    SearchStatus.TotalFiles += Files;
    SearchStatus.MatchFiles += MatchFiles;
    SearchStatus.MatchCount += Matches;
    SetStatus();
}

// Type 1 reports one searched file, type 3 only a new number of excluded files, and other types
// just show the status again. From 4 files with 3 matches in 2 of them, a type 1 update with 2
// matches leads to "5 files searched, 5 matches found in 3 files". Ommited is a total here as
// well.
void TpnOutput::CountSearchUpdate(int Ommited, int MatchesFound, int updateType) {
    switch (updateType) {
    case 1:
        SearchStatus.Ommited = Ommited;
        ++SearchStatus.TotalFiles;
        if (MatchesFound != 0)
            ++SearchStatus.MatchFiles;
        SearchStatus.MatchCount += MatchesFound;
        break;
    case 3:
        SearchStatus.Ommited = Ommited;
        break;
    default:
        break;
    }
    SetStatus();
}

void TpnOutput::vstLoadTodo_AddResults(const QString& FileName, const QString& pText,
                                       const TIntegerArray& iPositions) {
    // The position in this array is the group's number. It selects the slot in FTodoGroups and the
    // picture counted from imgFixme, and the choice by the comment's first word below must give
    // the same numbers.
    static const char* const names[] = {"FIXME", "TODO", "CHANGED"};
    for (int g = 0; g < 3; ++g)
        if (!FTodoGroups[g]) {
            auto group = std::make_unique<TOutputNode>();
            group->Typ = 0;
            group->Name = QLatin1String(names[g]);
            group->ImageIndex = imgFixme + g;
            FTodoGroups[g] = FModel->AppendTop(std::move(group));
            FTree->setFirstColumnSpanned(FTodoGroups[g]->Index, QModelIndex(), true);
        }
    for (qsizetype i = 0; i + 3 < iPositions.size(); i += 4) {
        // Only a line break is dropped: a comment on the file's last line keeps its last
        // character.
        const QString text = WithoutTrailingBreak(pText.mid(iPositions[i] - 1, iPositions[i + 1]));
        const QString upper = text.toUpper();
        const int g = upper.startsWith(QLatin1String("FIXME"))     ? 0
                      : upper.startsWith(QLatin1String("CHANGED")) ? 2
                                                                   : 1;
        if (!FTodoGroups[g]) {
            // The user removed the group meanwhile: the search stops.
            LastFileSearch().StopFlag = true;
            break;
        }
        auto item = std::make_unique<TOutputNode>();
        item->Typ = 1;
        const qsizetype colon = text.indexOf(u':');
        item->Name = colon < 0 ? text : text.mid(colon + 1);
        item->FName = QFileInfo(FileName).fileName();
        item->FileName = FileName;
        item->Position = iPositions[i];
        item->Row = iPositions[i + 2];
        item->ImageIndex = imgFindFile;
        FModel->AppendChild(FTodoGroups[g], std::move(item));
    }
    FTree->expandAll();
}

void TpnOutput::vstLoadTodo_UpdateStatus(int FileCount, int Ommited, int MatchesFound,
                                         int updateType) {
    Q_UNUSED(FileCount);
    if (updateType == 0) {
        // At the end of the search, groups that got no items leave the tree. The loop goes by
        // reference so that the slots themselves are cleared, and unlike the find results this
        // case goes on to refresh the status text. Removing one group shifts the rows of the
        // others, but pointers to them stay good.
        for (TOutputNode*& group : FTodoGroups) {
            if (group && group->Children.empty())
                FModel->Remove(group);
            group = nullptr;
        }
    }
    CountSearchUpdate(Ommited, MatchesFound, updateType);
}

// ---- going to a message's place -----------------------------------------------------------------

bool TpnOutput::GotoLineColumn(int Line, int Column) const {
    // Line and Column count from 1. A line beyond the end becomes the last line, and a column is
    // held within its line: column 0 goes to the line's start, one too large to its end. A line
    // below 1, or no active editor, gives false and moves nothing.
    TCustomEasyEdit* e = GetActiveEditor();
    if (!e || Line < 1)
        return false;
    const int line = std::min(Line, std::max(e->LineCount(), 1)) - 1;
    const int length = e->Lines().GetLength(line);
    const int offset =
        e->TextPointToPos(QPoint(0, line)) + std::clamp(Column - 1, 0, std::max(length, 0));
    JumpToTextPos(*e, offset, true);
    FocusEditor();
    return true;
}

// Looks among the open documents only and opens none; it returns false when no document fits. The
// caret is then moved in whichever editor is active, so a fitting document has to be brought to
// the front first.
bool TpnOutput::GotoFileLineColumn(const QString& File, int Line, int Column) const {
    // The documents of that file: its name, or a name ending in it after a "/" (a relative
    // path, "./" aside, or a bare file name).
    QString name = File;
    while (name.startsWith(QLatin1String("./")))
        name = name.mid(2);
    const auto fits = [&name](const QString& FName) {
        if (FName == name)
            return true;
        if (name.isEmpty() || !FName.endsWith(name))
            return false;
        // The match must begin at a folder boundary: "src/a.cpp" fits "/p/src/a.cpp" but not
        // "/p/mysrc/a.cpp". The index cannot go below zero, since equal names returned earlier and
        // the document's name is therefore the longer one.
        return name.startsWith(u'/') || FName.at(FName.size() - name.size() - 1) == u'/';
    };
    // The active document wins when it fits, so a bare file name shared by several open documents
    // does not pull the user away from the present one. Otherwise each fitting document is shown
    // in turn.
    TChildForm* active = ChildFormManager->ActiveChild();
    if (!active || !fits(active->FName)) {
        bool any = false;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            TChildForm* f = ChildFormManager->GetChild(i);
            if (fits(f->FName)) {
                UpdateDocumentCaption(f, 2);
                f->FormShow();
                any = true;
            }
        }
        if (!any)
            return false;
    }
    return GotoLineColumn(Line, Column);
}

// Decides by the row's data how its place is found. A row with a linked file goes first, whatever
// ValidationSource says. Then the source chooses the format: 0 reads the caption, 1 the stored
// "line;column", 2 the second column of the row. Rows that meet none of these are searched for
// places in their caption, and a row whose place cannot be read shows its text as a message in
// most branches.
void TpnOutput::lvOutputDblClick() {
    QTreeWidgetItem* item = FList->currentItem();
    if (!item || !item->isSelected())
        return;
    const int image = item->data(0, TQmListView::ImageIndexRole).toInt();
    const QString caption = item->text(0);
    const QString linked = item->data(0, FileLinkRole).toString();
    if (!linked.isEmpty()) {
        // The stored text is like "12;1": the part before the semicolon is the line. Missing or
        // unreadable text gives 0, which is raised to 1 below.
        const int line = item->data(0, DataTextRole).toString().section(u';', 0, 0).toInt();
        if (ShowDocumentByName(linked))
            GotoLineColumn(std::max(line, 1), 1);
        return;
    }
    const bool hasDocument = GetActiveEditor() != nullptr;
    if ((image == imgWarning || image == imgError) && ValidationSource == 0) {
        // "line 12 column 5 - Warning: ..."
        static const QRegularExpression tidy(QStringLiteral("^line (\\d+) column (\\d+)\\b"));
        const QRegularExpressionMatch m = tidy.match(caption);
        if (!m.hasMatch()) {
            ShowMessage(caption);
            return;
        }
        if (hasDocument)
            GotoLineColumn(m.captured(1).toInt(), m.captured(2).toInt());
        return;
    }
    if ((image == imgWarning || image == imgError) && ValidationSource == 1) {
        const QString data = item->data(0, DataTextRole).toString();
        const qsizetype semi = data.indexOf(u';');
        bool lineOk = false;
        bool columnOk = false;
        const int line = semi < 0 ? 0 : data.left(semi).trimmed().toInt(&lineOk);
        const int column = semi < 0 ? 0 : data.mid(semi + 1).trimmed().toInt(&columnOk);
        if (!lineOk || !columnOk) {
            ShowMessage(caption);
            return;
        }
        if (hasDocument)
            GotoLineColumn(line, column);
        return;
    }
    if ((image == imgInformation || image == imgWarning || image == imgError) &&
        ValidationSource == 2) {
        const QString position = item->text(1);
        if (position.isEmpty()) {
            ShowMessage(item->text(2));
            return;
        }
        const qsizetype colon = position.indexOf(u':');
        const int line = position.left(colon < 0 ? position.size() : colon).trimmed().toInt();
        const int column = colon < 0 ? 0 : position.mid(colon + 1).trimmed().toInt();
        // Both numbers must be above zero for the product to pass. A position without a colon has
        // column 0, so the caret does not move for it.
        if (line * column > 0 && hasDocument)
            GotoLineColumn(line, column);
        return;
    }
    // Any other message: "Line 12", "Line: 12:5", or "file:line:column" with a path of "/"
    // folders (absolute or relative), a Windows path, or a quoted name that may hold blanks.
    static const QRegularExpression places(
        QStringLiteral("\\bLine\\:? ([0-9]+)(?:\\:([0-9]+))?\\b|"
                       "(?:\"([^\"\\r\\n]+)\"|((?:[a-z]\\:\\\\)?[a-z0-9\\._\\\\/~+-]+))"
                       "\\:([0-9]+)\\:([0-9]+)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption |
            QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = places.globalMatch(caption);
    if (!it.hasNext()) {
        ShowMessage(caption);
        return;
    }
    // A caption may name several places, and they are visited one after another. Groups 1 and 2
    // hold the line and column of the "Line" form; groups 3 or 4 hold the file of the other form,
    // with 5 and 6 as its line and column. A group that took no part has a start of -1.
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(1) >= 0) {
            TCustomEasyEdit* e = GetActiveEditor();
            if (!e)
                continue;
            // GotoLine takes no argument, so the number is placed in the shared search settings
            // before the call.
            GetEasySearchSettings()->SetGotoLineNumber(m.captured(1).toInt());
            e->GotoLine();
            if (m.capturedStart(2) >= 0) {
                bool ok = false;
                const int column = m.captured(2).toInt(&ok);
                // The caret's line counts from 0 and GotoLineColumn wants it from 1. For "Line:
                // 12:5" the caret is on line index 11 after GotoLine, so 12 and 5 are passed.
                GotoLineColumn(e->CurrentPosition().y() + 1, ok ? column : 1);
            }
            FocusEditor();
        } else {
            const QString file = m.capturedStart(3) >= 0 ? m.captured(3) : m.captured(4);
            GotoFileLineColumn(file, m.captured(5).toInt(), m.captured(6).toInt());
        }
    }
}

// ---- going to a result's place ------------------------------------------------------------------

TOutputNode* TpnOutput::SelectedNode() const {
    // With several rows selected the first in the selection's list stands for them. Without a
    // selection the current row is used, and null comes back when there is none.
    const QModelIndexList rows = FTree->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return FModel->Node(rows.first());
    return FModel->Node(FTree->currentIndex());
}

void TpnOutput::Select(TOutputNode* Node) {
    const QModelIndex index = FModel->IndexOf(Node);
    FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    FTree->scrollTo(index);
}

void TpnOutput::vstOutputDblClick() {
    if (FModel->ItemType == opiFindResults) {
        DblClickFindResults();
        return;
    }
    const TOutputNode* n = SelectedNode();
    if (n && n->Typ == 1)
        ShowDocumentAtPosition(n->FileName, n->Row, 0);
}

void TpnOutput::DblClickFindResults() {
    // File after file: the walk of a replace in files goes on with the next file's first
    // occurrence when a file's last one was answered.
    for (;;) {
        TOutputNode* node = SelectedNode();
        if (!node || node->Typ < 0)
            return;
        // With matches loaded, a file row is only a heading, so opening is left to its match rows.
        if (node->Typ == 0 && gResultTypeLoaded == 1)
            return;
        const QString file = node->Typ == 1 ? node->Parent->Name : node->Name;
        TChildForm* form = ShowDocumentByName(file);
        if (!form)
            return;
        TEasyEdit* e = form->Editor();
        if (gResultTypeLoaded == 2) {
            // A row of a files-only search has no match position, so the caret goes to the top of
            // the document and the hook takes over. The old place is marked before the caret
            // moves, and again afterwards if the caret ended somewhere else.
            const QPoint old = e->CurrentPosition();
            e->EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
            e->SetCurrentPosition(QPoint(0, 0));
            if (Hooks().OnFileOnlyResult)
                Hooks().OnFileOnlyResult(node->IsItemToBeReplaced);
            if (e->CurrentPosition() != old)
                e->EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
            return;
        }
        // Trailing blanks stay while the results are walked: the offsets must keep.
        TCustomEasyEditSource* doc = e->EditSource();
        const TEasySourceOptions saved = doc->Options();
        TEasySourceOptions keep = saved;
        keep.Include(srLeaveTrailSpaces);
        doc->SetOptions(keep);
        // Puts the options back on each way out of this block, including the step to the next
        // file, which then saves and changes those of its own document.
        const auto restore = qScopeGuard([doc, saved] { doc->SetOptions(saved); });
        for (;;) {
            // Parent and index are read before the jump, because a replacement removes the node
            // and frees it.
            TOutputNode* parent = node->Parent;
            const int index = node->Index;
            const TJump jump = JumpToMatch(node);
            if (jump == jStop)
                return;
            // A replaced occurrence is gone: the one after it took its place.
            const size_t next = size_t(jump == jReplaced ? index : index + 1);
            // From index 2, a skipped match leads to index 3, while a replaced one leads to index
            // 2 again. Past the last child the walk turns to the next file.
            if (next < parent->Children.size()) {
                node = parent->Children[next].get();
                Select(node);
                continue;
            }
            const std::vector<std::unique_ptr<TOutputNode>>& files = FModel->Root().Children;
            if (size_t(parent->Index + 1) >= files.size())
                return;
            TOutputNode* nextFile = files[size_t(parent->Index + 1)].get();
            if (nextFile->Children.empty())
                return;
            FTree->expand(FModel->IndexOf(nextFile));
            // The selection carries the walk over: the break leaves the inner loop, and the outer
            // one starts again from SelectedNode with the next file's first match.
            Select(nextFile->Children.front().get());
            break;
        }
    }
}

// Selects one match in the active editor and, for a replace in files, asks what to do with it.
// jStop ends the walk, jNext means the match was left as it is, and jReplaced means it was
// replaced and Node no longer exists. The match's document has to be active already.
TpnOutput::TJump TpnOutput::JumpToMatch(TOutputNode* Node) {
    if (Node->Typ != 1)
        return jStop;
    TEasyEdit* e = GetActiveEditor();
    if (!e)
        return jStop;
    const QString text = e->Lines().Text();
    const QString there = text.mid(Node->Position - 1, Node->Length);
    JumpToTextPos(*e, Node->Position - 1, true);
    e->SetSelStart(Node->Position - 1);
    e->SetSelLength(Node->Length);
    ApplyStreamSelection(*e, true);
    FocusEditor();
    // The text at the match is compared with what the search found, ignoring case. If it differs,
    // the positions no longer fit and the walk stops before any question or replacement. The
    // selection was made earlier, so the user still sees the place.
    if (QStringView(there).compare(Node->Matched(), Qt::CaseInsensitive) != 0) {
        QApplication::beep();
        SetStatusText(QStringLiteral("The file was changed; search results are not accurate."),
                      true);
        return jStop;
    }
    if (!Node->IsItemToBeReplaced)
        return jStop;
    const TLastFileSearch& last = LastFileSearch();
    // How far the following matches move when this one is replaced: "foo" by "foobar" gives 3. A
    // regular expression has no fixed replacement, so its value is worked out again below.
    int delta = int(last.LastReplace.size() - last.LastSearch.size());
    int answer = QMessageBox::Cancel;
    if (Hooks().OnConfirmReplace) {
        answer = Hooks().OnConfirmReplace(*e);
    } else {
        // Under the selection, the view scrolled first when the selection sits near its bottom.
        QRect sel = e->SelRect();
        const int visible = e->WindowLastLine() - e->WindowLine();
        const int quarter = e->WindowLine() + visible / 4;
        if (e->WindowLastLine() - sel.bottom() < 3 && quarter < sel.top())
            e->SetWindowLine(quarter);
        const QPoint end = e->PosToTextPoint(Node->Position - 1 + Node->Length);
        const QPoint pixel = e->TextToPixelPoint(QPoint(end.x(), end.y() + 1));
        TfmReplace dialog(ChildFormManager->GetDocumentTopForm(ChildFormManager->ActiveChild()));
        const QPoint global = e->mapToGlobal(pixel);
        dialog.CalcPos(global.x(), global.y());
        dialog.exec();
        answer = dialog.Answer();
    }
    if (answer == QMessageBox::Cancel)
        return jStop;
    if (answer == QMessageBox::Yes) {
        QString replacement = last.LastReplace;
        // The expression is run again because the node keeps only the matched text, while the
        // template needs the groups of this very match. If it no longer matches at this place and
        // length, the walk ends without a change.
        if (last.LastRegExpr) {
            TTextSearchOptions o;
            o.Search = last.LastSearch;
            o.Replace = last.LastReplace;
            o.CaseSensitive = last.LastMatchCase;
            o.RegEx = true;
            const TTextSearch search(o, this);
            TTextMatch m;
            // Matched at its place in the whole text; the template never goes in unexpanded.
            if (!search.MatchAt(text, Node->Position - 1, Node->Length, m))
                return jStop;
            replacement =
                last.LastPresCase ? ApplyCasePattern(there, m.Replacement) : m.Replacement;
            delta = int(replacement.size()) - Node->Length;
        } else if (last.LastPresCase) {
            replacement = ApplyCasePattern(there, replacement);
        }
        e->SetSelText(replacement);
        TOutputNode* parent = Node->Parent;
        // Matches at 10, 20 and 30 become 23 and 33 for the last two when the first grew by 3.
        // Only later matches of the same file are moved, as other files are not touched. This must
        // precede Remove, which frees Node and renumbers the siblings.
        for (size_t i = size_t(Node->Index + 1); i < parent->Children.size(); ++i)
            parent->Children[i]->Position += delta;
        FModel->Remove(Node);
        return jReplaced;
    }
    return jNext;
}

// ---- the menus ----------------------------------------------------------------------------------

QString TpnOutput::ListText(bool SelectedOnly) const {
    // One line for each item, its columns separated by tabs and ended by CR LF. Columns an item
    // does not fill still get their tab, so the columns stay aligned.
    QString out;
    const int columns = FList->columnCount();
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FList->topLevelItem(i);
        if (SelectedOnly && !item->isSelected())
            continue;
        out += item->text(0);
        for (int s = 1; s < columns; ++s)
            out += u'\t' + item->text(s);
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString TpnOutput::TreeText(bool SelectedOnly) const {
    // Trimming takes off the break with which CopyText begins. For a selected file its matches are
    // copied with it, as CopyText includes the children.
    if (!SelectedOnly)
        return FModel->CopyText(FModel->Root()).trimmed();
    const TOutputNode* n = SelectedNode();
    return n ? FModel->CopyText(*n).trimmed() : QString();
}

void TpnOutput::CopyLine() {
    SetClipboardTextRetry(TreeShowing() ? TreeText(true) : ListText(true));
}

void TpnOutput::CopyAllAsText() {
    SetClipboardTextRetry(TreeShowing() ? TreeText(false) : ListText(false));
}

void TpnOutput::RemoveSelected() {
    if (!TreeShowing()) {
        delete FList->currentItem();
        return;
    }
    // The nodes are collected before any is removed, because each removal shifts rows and would
    // spoil a walk over the selection.
    std::vector<TOutputNode*> nodes;
    for (const QModelIndex& i : FTree->selectionModel()->selectedRows())
        nodes.push_back(FModel->Node(i));
    // A node whose ancestor goes too goes with it.
    const auto under = [&nodes](const TOutputNode* N) {
        for (const TOutputNode* p = N->Parent; p; p = p->Parent)
            if (std::find(nodes.begin(), nodes.end(), p) != nodes.end())
                return true;
        return false;
    };
    std::vector<TOutputNode*> top;
    // With a file and two of its matches selected only the file is kept. Removing it frees the
    // matches, so removing them again would use dead pointers.
    for (TOutputNode* n : nodes)
        if (!under(n))
            top.push_back(n);
    for (TOutputNode* n : top) {
        for (TOutputNode*& group : FTodoGroups)
            if (group == n)
                group = nullptr;
        FModel->Remove(n);
    }
}

void TpnOutput::ClearAll() {
    if (!TreeShowing()) {
        FList->clear();
        return;
    }
    // The slots are emptied along with the model, since Clear frees the groups they point to.
    std::fill(std::begin(FTodoGroups), std::end(FTodoGroups), nullptr);
    FModel->Clear();
}

void TpnOutput::ExpandAll() {
    FTree->expandAll();
}

void TpnOutput::CollapseAll() {
    FTree->collapseAll();
}

void TpnOutput::OpenAll() {
    if (FModel->ItemType != opiFindResults)
        return;
    const int count = int(FModel->Root().Children.size());
    // Five documents open without a question, six ask first. The hook, where set, answers in place
    // of the message box.
    if (count > 5) {
        const bool go =
            Hooks().OnConfirmOpenAll
                ? Hooks().OnConfirmOpenAll(count)
                : QMessageBox::question(
                      this, QStringLiteral("Find in Files"),
                      QStringLiteral("You are about to open %1 documents at once. This may take "
                                     "a while. Are you sure you want to continue?")
                          .arg(count)) == QMessageBox::Yes;
        if (!go)
            return;
    }
    // The names are copied before the first document opens, so the loop does not depend on the
    // tree staying unchanged meanwhile.
    QStringList names;
    for (const auto& file : FModel->Root().Children)
        names << file->Name;
    for (const QString& name : names)
        ShowDocumentByName(name);
}

QMenu* TpnOutput::PopupMenu() {
    if (!FMenu) {
        FMenu = new QMenu(this);
        FMenu->addAction(QStringLiteral("&Remove Selected"), this, &TpnOutput::RemoveSelected);
        FMenu->addAction(QStringLiteral("Copy &Line"), this, &TpnOutput::CopyLine);
        FMenu->addAction(QStringLiteral("&Copy All as Text"), this, &TpnOutput::CopyAllAsText);
        FMenu->addAction(QStringLiteral("&Clear All Messages"), this, &TpnOutput::ClearAll);
    }
    // The menu is built once and only its states are refreshed at each call. The numbers follow
    // the order of the additions above: 0 removes, 1 copies the line, 3 clears. A new entry in
    // between would shift them.
    const QList<QAction*> a = FMenu->actions();
    const bool selected = FList->currentItem() && FList->currentItem()->isSelected();
    a[0]->setEnabled(selected);
    a[1]->setEnabled(selected);
    a[3]->setEnabled(FList->topLevelItemCount() > 0);
    return FMenu;
}

QMenu* TpnOutput::PopupMenu2() {
    if (!FMenu2) {
        FMenu2 = new QMenu(this);
        FMenu2->addAction(QStringLiteral("O&pen All"), this, &TpnOutput::OpenAll);
        FMenu2->addSeparator();
        FMenu2->addAction(QStringLiteral("Co&llapse All"), this, &TpnOutput::CollapseAll);
        FMenu2->addAction(QStringLiteral("&Expand All"), this, &TpnOutput::ExpandAll);
        FMenu2->addSeparator();
        FMenu2->addAction(QStringLiteral("&Remove Selected"), this, &TpnOutput::RemoveSelected);
        FMenu2->addAction(QStringLiteral("Copy &Line"), this, &TpnOutput::CopyLine);
        FMenu2->addAction(QStringLiteral("C&opy All as Text"), this, &TpnOutput::CopyAllAsText);
        FMenu2->addAction(QStringLiteral("&Clear All Messages"), this, &TpnOutput::ClearAll);
    }
    // Separators count as actions too: they are numbers 1 and 4, so Collapse All is 2 and Remove
    // Selected is 5. The numbers below have to follow any change in the order of the entries.
    const QList<QAction*> a = FMenu2->actions();
    const bool any = !FModel->Root().Children.empty();
    const bool selected = SelectedNode() != nullptr;
    a[0]->setEnabled(gAllowOpenAll && FModel->ItemType == opiFindResults && any);
    a[2]->setEnabled(any);
    a[3]->setEnabled(any);
    a[5]->setEnabled(selected);
    a[6]->setEnabled(selected);
    a[7]->setEnabled(any);
    a[8]->setEnabled(any);
    return FMenu2;
}

void TpnOutput::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu* menu = TreeShowing() ? PopupMenu2() : PopupMenu();
    menu->popup(Event->globalPos());
}

void LoadCssCheckRows(TpnOutput& Panel, const QList<TCssCheckRow>& Rows) {
    // Initialize returns the list to one column, so it has to run before the two columns are set
    // up. ValidationSource 1 makes a double click read each row's Data as "line;column".
    Panel.Initialize();
    TQmListView* list = Panel.lvOutput();
    Panel.ValidationSource = 1;
    list->setUpdatesEnabled(false);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Selector"), QStringLiteral("Message")});
    list->setHeaderHidden(false);
    const int selector = ScaleToDpi(120);
    list->header()->resizeSection(0, selector);
    list->header()->resizeSection(1, std::max(list->viewport()->width() - selector, 50));
    for (const TCssCheckRow& row : Rows)
        Panel.AddMessage(row.Caption, {row.Message}, row.ImageIndex, row.Data);
    list->setUpdatesEnabled(true);
}

// Adds rows to those already there, unlike LoadCssCheckRows, which starts afresh. The list is set
// up anew only when the tree is showing or the list does not have this layout yet; two columns and
// the first header's text serve as the sign of it.
void AddFileMessageRows(TpnOutput& Panel, const QList<TFileMessageRow>& Rows) {
    TQmListView* list = Panel.lvOutput();
    const QString placeHeader = QStringLiteral("Script");
    if (Panel.TreeShowing() || list->isHidden() || list->columnCount() != 2 ||
        list->headerItem()->text(0) != placeHeader) {
        Panel.Initialize();
        list->setColumnCount(2);
        list->setHeaderLabels({placeHeader, QStringLiteral("Message")});
        list->setHeaderHidden(false);
        const int place = ScaleToDpi(160);
        list->header()->resizeSection(0, place);
        list->header()->resizeSection(1, std::max(list->viewport()->width() - place, 50));
    }
    list->setUpdatesEnabled(false);
    for (const TFileMessageRow& row : Rows) {
        const bool linked = !row.File.isEmpty();
        const QString place =
            linked ? QStringLiteral("%1:%2").arg(QFileInfo(row.File).fileName()).arg(row.Line)
                   : QString();
        // A linked row shows "main.js:12" and stores "12;1", of which the double click uses the
        // line. A row without a file gets an empty place and a null text, so no data is stored for
        // it.
        QTreeWidgetItem* item =
            Panel.AddMessage(place, {row.Text}, row.ImageIndex,
                             linked ? QStringLiteral("%1;1").arg(row.Line) : QString());
        // The full path is kept in its own role, since the visible place has only the file's name.
        // Its presence sends the double click to that file whatever ValidationSource holds.
        if (linked) {
            item->setData(0, TpnOutput::FileLinkRole, row.File);
            item->setToolTip(0, QStringLiteral("%1, line %2").arg(row.File).arg(row.Line));
            QFont font = item->font(0);
            font.setUnderline(true);
            item->setFont(0, font);
            item->setForeground(0, list->palette().brush(QPalette::Link));
        }
    }
    // The oldest rows go first. takeTopLevelItem hands the item over to the caller, so it has to
    // be deleted here.
    while (list->topLevelItemCount() > MaxFileMessageRows)
        delete list->takeTopLevelItem(0);
    if (list->topLevelItemCount() > 0)
        list->scrollToItem(list->topLevelItem(list->topLevelItemCount() - 1));
    list->setUpdatesEnabled(true);
}

// Called for each refused file: First must be true for the first one, which empties the list, and
// false for the later ones, which are added below it.
void ListRefusedReplacement(TpnOutput& Panel, bool First, const QString& FileName,
                            const QString& EncodingName, const QString& Characters) {
    if (First)
        Panel.Initialize();
    Panel.AddMessage(QStringLiteral("%1: not replaced, its encoding %2 cannot hold %3")
                         .arg(FileName, EncodingName, Characters),
                     {}, TpnOutput::imgWarning);
}
