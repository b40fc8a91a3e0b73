/*
 * Turns one line of typed text into a jump to a file, symbol, word, line number or project.
 * ChangesEnded parses the text into GotoData, whose Kind (0 to 4) picks the source of the rows;
 * file rows are ranked by FRanker and return through FileRowsRanked, while the other kinds are
 * answered in place. UpdateSelection then turns the current row into SelectedFile or
 * SelectedSymbolInd, and ExecuteGoto acts on those. SelectedFile outlives a change of kind, so a
 * file picked first narrows a later symbol, word or line query. Closing the box schedules its
 * deletion, and the next call of ShowGotoAnything builds a new one.
 */
#include "search/gotoanything.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/editprocs.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/docstylesheets.h"
#include "language/editortext.h"
#include "language/jsitems.h"
#include "language/jsparser.h"
#include "language/markuptags.h"
#include "language/phpsource.h"
#include "search/outputpanel.h"
#include "shell/interfacehelpers.h"
#include "shell/inwindowoverlay.h"
#include "shell/larkwell.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The open box, or null. A QPointer empties itself when the dialog is destroyed, even if its
// parent does that.
QPointer<TfmGotoAnything> gGoto;

// Rows are the program's HTML: its large font is a point size here.
QString QtRowHtml(QString Html) {
    return Html.replace(QLatin1String("<font size=11>"),
                        QLatin1String("<font style=\"font-size:11pt\">"));
}

// Draws each row's HTML.
class THtmlRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in two passes: the style draws the item without text, then the HTML is laid out and
    // drawn over it.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        const QString html = opt.text;
        // With the text left in, the style would draw the raw markup beneath the formatted row.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        QString rowHtml = QtRowHtml(html);
        if (selected) {
            // The grey second line would vanish on the selection's colour: a shade between the
            // selection's text and background keeps it readable and still secondary.
            const QColor text = opt.palette.color(QPalette::HighlightedText);
            const QColor back = opt.palette.color(QPalette::Highlight);
            // Three parts text to one part background: a channel of 1.0 over 0.2 gives 0.75 + 0.05
            // = 0.80.
            const QColor dim = QColor::fromRgbF(text.redF() * 0.75f + back.redF() * 0.25f,
                                                text.greenF() * 0.75f + back.greenF() * 0.25f,
                                                text.blueF() * 0.75f + back.blueF() * 0.25f);
            // The colour is matched as literal text, so rows must write it exactly as color="..."
            // with SecondaryRowColor for the shade to be replaced.
            rowHtml.replace(QLatin1String("color=\"") + QLatin1String(SecondaryRowColor) +
                                QLatin1Char('"'),
                            QLatin1String("color=\"") + dim.name() + QLatin1Char('"'));
        }
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(rowHtml);
        doc.setTextWidth(opt.rect.width());
        QAbstractTextDocumentLayout::PaintContext context;
        // Reaches just the text that names no colour of its own; colours in the markup win over
        // the palette, which is why the grey was replaced above.
        if (selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        Painter->save();
        Painter->translate(opt.rect.topLeft());
        // The clip is set after the translation, so it has to start at the origin: a row at (0,
        // 80) is clipped to (0, 0) with its own width and height. Without it a tall document would
        // paint over the next row.
        Painter->setClipRect(opt.rect.translated(-opt.rect.topLeft()));
        doc.documentLayout()->draw(Painter, context);
        Painter->restore();
    }
    // Must prepare the document as paint does, with the same font and the same QtRowHtml step, or
    // the measured height would not fit what is drawn. No text width is set, so the height is that
    // of unwrapped lines.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(QtRowHtml(opt.text));
        return QSize(int(doc.idealWidth()), int(doc.size().height()));
    }
};

// An empty FName, or one that starts with '*', is replaced by '*' and the caption, so such a
// document still has a name to show and compare: the caption "Untitled" gives "*Untitled".
QString DocumentName(const TChildForm* F) {
    return F->FName.startsWith(u'*') || F->FName.isEmpty() ? QLatin1Char('*') + F->Caption()
                                                           : F->FName;
}

// Symbol and word positions count a document's own line breaks (one character for LF), as
// the code index counts them in the files it reads and as TEditorText turns them back into
// editor places. An open document's text is therefore taken with its own breaks.
QString DocumentText(const TCustomEasyEdit& Editor) {
    return Editor.Lines().GetTextAsStr();
}

// The text of a file: the open document's when it is open, else the file decoded.
QString FileText(const QString& File) {
    // The open document comes first so that positions found in the text agree with the editor they
    // are later used in, unsaved edits included.
    if (TChildForm* f = FindDocumentByFileName(File))
        return DocumentText(*f->Editor());
    return TryLoadTextFile(File);
}

// The code index keeps paths in their stored (portable) form; the symbols need them as local
// paths. The items of one file come one after another, so the last answer is kept.
class TIndexPaths {
public:
    QString Local(const QString& Stored) {
        if (!FValid || Stored != FStored) {
            FStored = Stored;
            // An empty path stays empty instead of being converted, because AddCssSymbols takes it
            // as the sign to skip an item.
            FLocal = Stored.isEmpty() ? Stored : IndexPathFromPortable(Stored);
            FValid = true;
        }
        return FLocal;
    }

private:
    bool FValid = false;
    QString FStored;
    QString FLocal;
};

// A path as a symbol keeps it: relative to Root when it lies inside.
void PlaceSymbol(TProjectSymbol& S, const QString& Path, const QString& Root) {
    const QString relative = Root.isEmpty() ? Path : RemoveBasePath(Root, Path);
    // An unchanged path means that it lies outside Root or that there is no Root. ExecuteGoto
    // relies on the flag: "src/a.php" marked relative is opened as BasePath + "/src/a.php", while
    // an unmarked path is used as it is.
    S.IsRelativeFPath = relative != Path;
    S.FPath = relative;
}

// A PHP declaration of the file Path as a symbol: classes, functions, properties and
// constants; false for the rest. The path is made relative to Root when it lies inside.
bool SymbolOfPhpItem(const TPhpItem& Item, const QString& Path, const QString& Root,
                     TProjectSymbol& S) {
    switch (Item.ItemType) {
    case pitClass:
        S.SymbolType = stClass;
        break;
    case pitFunction:
        // A function that carries a class name is a method.
        S.SymbolType = Item.ClassName.isEmpty() ? stFunction : stClassMethod;
        break;
    case pitProperty:
        S.SymbolType = stClassProperty;
        break;
    case pitConstant:
        S.SymbolType = stOther;
        break;
    default:
        // Returns before S is touched; the callers then drop S.
        return false;
    }
    S.Name = Item.Name;
    S.Position = Item.Start; // the language library counts from 1
    // The class name "unknown" counts as no class. For the class Cart, a static member add is
    // shown as "Cart::add" and any other as "Cart->add"; a class itself keeps its plain name.
    const bool known = !Item.ClassName.isEmpty() && Item.ClassName != QLatin1String("unknown") &&
                       Item.ItemType != pitClass;
    S.DispName = known ? Item.ClassName +
                             (Item.isStatic ? QLatin1String("::") : QLatin1String("->")) + Item.Name
                       : Item.Name;
    PlaceSymbol(S, Path, Root);
    return true;
}

// Style sheet classes (".name"), ids ("#name") and variables of a file; items of the file
// Skip are left out. Paths, when given, turns the paths the code index stored into local ones.
void AddCssSymbols(const TCSSItems& Items, const QString& Root, const QString& Skip,
                   std::vector<TProjectSymbol>& Out, TIndexPaths* Paths = nullptr) {
    for (const TCSSItem& item : Items) {
        const QString path = Paths ? Paths->Local(item.FilePath) : item.FilePath;
        // A symbol without a file could not be opened. When Skip is empty this test drops nothing
        // more than those.
        if (path.isEmpty() || path == Skip)
            continue;
        TProjectSymbol s;
        s.Name = item.Name;
        // The mark goes into DispName alone; Name stays bare, and that is what ExecuteGoto hands
        // to OnCodeExplorerFilter.
        s.DispName = item.ItemType == citCSSClass ? QLatin1Char('.') + item.Name
                     : item.ItemType == citCSSId  ? QLatin1Char('#') + item.Name
                                                  : item.Name;
        s.Position = item.Start;
        s.SymbolType = stCss;
        PlaceSymbol(s, path, Root);
        Out.push_back(std::move(s));
    }
}

// Script functions, methods and classes of a tree, at any depth; items of the file Skip are
// left out, items without a file are File's. Paths as for AddCssSymbols.
void AddScriptSymbols(const TPArrJsItems& Items, const QString& File, const QString& Root,
                      const QString& Skip, std::vector<TProjectSymbol>& Out,
                      TIndexPaths* Paths = nullptr) {
    for (const PTJsItem& item : Items) {
        const QString path = item->FilePath.isEmpty() ? File
                             : Paths                  ? Paths->Local(item->FilePath)
                                                      : item->FilePath;
        if ((item->ItemType == jitFunction || item->ItemType == jitMethod ||
             item->ItemType == jitClass) &&
            path != Skip) {
            TProjectSymbol s;
            s.Name = item->Name;
            s.DispName = item->Name;
            s.Position = item->Start;
            s.SymbolType = stFunction;
            PlaceSymbol(s, path, Root);
            Out.push_back(std::move(s));
        }
        // Outside the test above, so functions nested in an item that is not listed itself, or in
        // one of the file Skip, are still visited.
        AddScriptSymbols(item->Childs, File, Root, Skip, Out, Paths);
    }
}

// The symbols of one text: a style sheet's classes, ids and variables; else its script
// functions, methods and classes (in a page, those of its script elements), and, unless it is
// a script, its PHP classes, functions, properties and constants and the classes, ids and
// variables of its style elements.
void AddSymbolsOfText(const QString& Text, const QString& File, const QString& Root,
                      std::vector<TProjectSymbol>& Out) {
    if (File.endsWith(QLatin1String(".css"), Qt::CaseInsensitive)) {
        TCSSItems items;
        CollectCssItemsFromText(Text, File, items, true);
        RemoveDuplicateCssItems(items);
        AddCssSymbols(items, Root, QString(), Out);
        return;
    }
    const QString suffix = QFileInfo(File).suffix().toLower();
    // Whatever has none of these suffixes is treated as a page: its script is looked for first,
    // then its PHP and its style elements.
    const bool script = suffix == QLatin1String("js") || suffix == QLatin1String("mjs") ||
                        suffix == QLatin1String("cjs") || suffix == QLatin1String("jsx");
    TPArrJsItems scriptItems;
    int caret = 0;
    ParseJsSource(Text, !script, caret, false, File, false, scriptItems);
    AddScriptSymbols(scriptItems, File, Root, QString(), Out);
    if (script)
        return;
    TPhpItems items;
    ParsePhpOutline(Text, false, false, items);
    for (const TPhpItem& item : items) {
        TProjectSymbol s;
        // An item's own file wins; one without a file belongs to the text being read.
        if (SymbolOfPhpItem(item, item.FilePath.isEmpty() ? File : item.FilePath, Root, s))
            Out.push_back(std::move(s));
    }
    // The style elements' rules, at their places in the page.
    TCSSItems css;
    ForEachTagBlock(Text, QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        // css grows over all style elements, and the blocks before this one are already shifted.
        // Starting at first keeps them from being shifted twice.
        const size_t first = css.size();
        CollectCssItemsFromText(Block.Contents, File, css, true);
        // Both numbers count from 1, hence the minus one: a rule at 5 in a block whose contents
        // begin at 101 lies at 105 in the page.
        for (size_t i = first; i < css.size(); ++i)
            css[i].Start += Block.Position - 1;
    });
    // Done once after the last block, so a name repeated in two style elements is compared across
    // them.
    RemoveDuplicateCssItems(css);
    AddCssSymbols(css, Root, QString(), Out);
}

} // namespace

// One set of hooks for the whole program, built on first use. For Beep and for opening files, an
// unset hook means the built-in behaviour.
TfmGotoAnything::THooks& TfmGotoAnything::Hooks() {
    static THooks hooks;
    return hooks;
}

// Null while no box is open, and from the moment one is closed even though its deletion comes
// later.
TfmGotoAnything* TfmGotoAnything::Instance() {
    return gGoto;
}

TfmGotoAnything::TfmGotoAnything(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("GotoAnything"));
    setWindowTitle(QStringLiteral("Goto"));
    // A box over the main window's documents, part of that window: the keys typed into it
    // stay in the window the person works in, and it shows where it is put, on Wayland too.
    if (Parent)
        MakeInWindowOverlay(this, Parent);
    else
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    SetShortcutFormKind(this, sfkGotoAnything);
    FTopPanel = new QWidget(this);
    cbxType = new QComboBox(FTopPanel);
    // The order is the query kind, 0 to 4: ChangesEnded sets the index from GotoData.Kind, and
    // TypeChanged looks up a prefix by it.
    cbxType->addItems({QStringLiteral("File"), QStringLiteral("Symbol"), QStringLiteral("Word"),
                       QStringLiteral("Line number"), QStringLiteral("Project")});
    edSearch = new QLineEdit(FTopPanel);
    // The focus stays in the edit, as the list takes none; the filter passes the arrow, page and
    // Enter keys on to the list.
    edSearch->installEventFilter(this);
    auto* top = new QHBoxLayout(FTopPanel);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(cbxType);
    top->addWidget(edSearch, 1);
    FNotice = new QWidget(this);
    auto* noticeLayout = new QHBoxLayout(FNotice);
    auto* info = new QLabel(FNotice);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    auto* noticeText = new QLabel(QStringLiteral("To use goto with files, please first <a "
                                                 "href=\"new\">create a project</a>."),
                                  FNotice);
    noticeText->setTextFormat(Qt::RichText);
    connect(noticeText, &QLabel::linkActivated, this, [this] {
        // Nothing after this line touches a member, as closing has already scheduled the deletion
        // of the dialog.
        close();
        QString name;
        if (ProjectHooks().OnNewProject && ProjectHooks().OnNewProject(name) &&
            ProjectHooks().OnSwitchProject)
            ProjectHooks().OnSwitchProject(name);
    });
    noticeLayout->addWidget(info);
    noticeLayout->addWidget(noticeText, 1);
    FNotice->hide();
    FModel = new QStandardItemModel(this);
    lstResults = new QListView(this);
    lstResults->setModel(FModel);
    lstResults->setItemDelegate(new THtmlRowDelegate(lstResults));
    lstResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view takes one row's size for all of them, the same assumption that FitHeight makes when
    // it multiplies the first row's height.
    lstResults->setUniformItemSizes(true);
    lstResults->setFocusPolicy(Qt::NoFocus);
    // Clicks are the only list signal that updates the selection; code that moves the current row
    // has to call UpdateSelection itself.
    connect(lstResults, &QListView::clicked, this, [this] { UpdateSelection(); });
    connect(lstResults, &QListView::doubleClicked, this, [this] { ExecuteGoto(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTopPanel);
    layout->addWidget(FNotice);
    layout->addWidget(lstResults, 1);
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, &TfmGotoAnything::ChangesEnded);
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& Text) {
        // Emptying the edit starts over. A text such as "@" that replaces a file query keeps the
        // file, so its symbols can be searched.
        if (Text.isEmpty())
            SelectedFile.clear();
        // Enter meant the query as it was.
        FGotoWhenRanked = false;
        // A file query costs this thread nothing: the worker drops the one before and ranks
        // it at once. The other queries are answered here, after the pause.
        TGotoData parsed = GotoData;
        // Parsed into a copy, so that GotoData goes on describing the rows on screen until
        // ChangesEnded takes over the new query.
        ParseGotoQuery(Text, parsed);
        if (parsed.Kind == 0)
            ChangesEnded();
        else
            FTimer->start();
    });
    // activated comes from the person's choice alone. With currentIndexChanged, the
    // setCurrentIndex in ChangesEnded would run TypeChanged, which would overwrite the typed text
    // with a bare prefix.
    connect(cbxType, &QComboBox::activated, this, &TfmGotoAnything::TypeChanged);
    resize(ScaleToDpi(560), FTopPanel->sizeHint().height());
    gGoto = this;
    // Comes last because it clears the edit and the model and starts the worker, whose notices
    // need the timer and the list.
    Reload();
}

TfmGotoAnything::~TfmGotoAnything() {
    // Joins the worker while the members its callbacks use still exist.
    FRanker.reset();
}

void TfmGotoAnything::Beep() const {
    if (Hooks().OnBeep)
        Hooks().OnBeep();
    else
        QApplication::beep();
}

// ---- the file list ----------------------------------------------------------------------------

void TfmGotoAnything::Reload() {
    // The worker before is joined here; its notices still queued go with it.
    FRanker = std::make_unique<TFileRanker>();
    // Both callbacks are set before Start, so no notice can come before there is someone to take
    // it.
    FRanker->OnLoaded = [this](int) { FileListArrived(); };
    FRanker->OnRanked = [this](const TFileRankBatch& Batch) { FileRowsRanked(Batch); };
    FRankingFilter.clear();
    FRankingPending = false;
    FGotoWhenRanked = false;
    {
        // Without the blocker, clearing old text would run the textChanged handler, and through it
        // ChangesEnded, on a state that is half reset.
        const QSignalBlocker block(edSearch);
        edSearch->clear();
    }
    FModel->clear();
    FResults.clear();
    FHasProject = LoadCurrentProject(FProject);
    FNoticeWanted = !FHasProject;
    // Stays set until FileListArrived; without a project there is no list to wait for.
    LoadingFlag = FHasProject;
    if (FHasProject) {
        // Kept without its last slash, since paths are put together as BasePath + '/' + relative
        // path.
        BasePath = ExcludeTrailingSlash(FProject.RootFolder);
        FRanker->Start(FProject);
    }
    ProjectsList = ListProjects();
}

void TfmGotoAnything::FileListArrived() {
    // Cleared before the timer fires, or ChangesEnded would show the loading row once more.
    LoadingFlag = false;
    // A query typed meanwhile is ranked now.
    FTimer->start();
}

// ---- ranking ----------------------------------------------------------------------------------

void TfmGotoAnything::SetRows(const QStringList& Rows) {
    FModel->clear();
    for (const QString& row : Rows)
        FModel->appendRow(new QStandardItem(row));
    // Makes the first row current but leaves SelectedFile and the title alone. Callers add
    // UpdateSelection where the new rows are real choices.
    if (!Rows.isEmpty())
        lstResults->setCurrentIndex(FModel->index(0, 0));
}

QStringList TfmGotoAnything::Rows() const {
    QStringList rows;
    for (int i = 0; i < FModel->rowCount(); ++i)
        rows << FModel->item(i)->text();
    return rows;
}

int TfmGotoAnything::CurrentRow() const {
    const QModelIndex index = lstResults->currentIndex();
    // -1 when no row is current, so that Down, which adds one, lands on row 0.
    return index.isValid() ? index.row() : -1;
}

void TfmGotoAnything::SetCurrentRow(int Row) {
    if (FModel->rowCount() == 0)
        return;
    // Stops at both ends instead of wrapping: with five rows, Down on row 4 asks for 5 and gets 4.
    // The empty model is ruled out first because std::clamp needs a lower bound not above the
    // upper one.
    lstResults->setCurrentIndex(FModel->index(std::clamp(Row, 0, FModel->rowCount() - 1), 0));
    UpdateSelection();
}

bool TfmGotoAnything::NoticeShown() const {
    // isHidden tells what was asked for; isVisible would also be false while the dialog itself is
    // not shown.
    return !FNotice->isHidden();
}

void TfmGotoAnything::ShowNotice(bool Show) {
    FNotice->setVisible(Show);
}

void TfmGotoAnything::CancelRanking() {
    if (!FRankingFilter.isEmpty())
        FRanker->Cancel();
    // Forgetting the filter lets the same text be ranked again later, since ChangesEnded passes
    // over a filter equal to FRankingFilter.
    FRankingFilter.clear();
    FRankingPending = false;
    FGotoWhenRanked = false;
}

void TfmGotoAnything::FileRowsRanked(const TFileRankBatch& Batch) {
    // Only the batch of the query asked for last comes here.
    FRankingPending = false;
    // Rows and results run in parallel, row 3 standing for FResults[3], so both are replaced
    // before UpdateSelection looks one up by the other.
    FResults = Batch.Results;
    SetRows(Batch.Rows);
    UpdateSelection();
    FitHeight();
    emit FileRowsArrived();
    if (FGotoWhenRanked) {
        // Cleared before the jump. With FRankingPending already false, ExecuteGoto goes ahead
        // instead of waiting for another batch.
        FGotoWhenRanked = false;
        ExecuteGoto();
    }
}

QString TfmGotoAnything::ActiveDocumentLabel() const {
    TChildForm* f = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    return f ? DocumentName(f) : QString();
}

void TfmGotoAnything::ChangesEnded() {
    // The edit and ExecuteGoto also call this directly; stopping the timer keeps a pending run
    // from repeating the query.
    FTimer->stop();
    ParseGotoQuery(edSearch->text(), GotoData);
    cbxType->setCurrentIndex(GotoData.Kind);
    // The list must be ready before the switch below ranks it.
    if (GotoData.Kind == 1)
        CollectSymbols();
    // Rows of a file query still being ranked would replace what this query shows.
    const bool ranks =
        GotoData.Kind == 0 && !GotoData.FileFilter.isEmpty() && !LoadingFlag && FHasProject;
    if (!ranks)
        CancelRanking();
    switch (GotoData.Kind) {
    case 0:
        if (GotoData.FileFilter.isEmpty()) {
            SetRows({});
            UpdateSelection();
        } else if (LoadingFlag) {
            // A message, not a choice: UpdateSelection is not called, so SelectedFile stays as it
            // was.
            SetRows({QStringLiteral("<font color=\"") + QLatin1String(SecondaryRowColor) +
                     QStringLiteral("\">") + strLoading + QStringLiteral("...</font>")});
        } else if (!FHasProject) {
            ShowNotice(true);
            SetRows({});
        } else if (GotoData.FileFilter != FRankingFilter) {
            // The rows shown stay until the worker's come.
            FRankingFilter = GotoData.FileFilter;
            // From here until FileRowsRanked, Enter is held back by ExecuteGoto. Because the
            // filter is remembered, running ChangesEnded again for the same text does not ask the
            // worker twice.
            FRankingPending = true;
            FRanker->Rank(GotoData.FileFilter);
        }
        break;
    case 4: {
        QStringList rows;
        // Row n is the n-th matching name, and UpdateSelection repeats this very test to find the
        // name again. The two conditions must stay alike. Names are escaped because rows are drawn
        // as HTML.
        for (const QString& name : ProjectsList)
            if (name.contains(GotoData.Data, Qt::CaseInsensitive))
                rows << name.toHtmlEscaped();
        SetRows(rows);
        UpdateSelection();
        break;
    }
    case 3:
        ShowNotice(false);
        // UpdateSelection is left out on purpose of the result: with no rows it would clear
        // SelectedFile for this kind, and ExecuteGoto needs that file when the query names both a
        // file and a line.
        SetRows({});
        break;
    case 1: {
        ShowNotice(false);
        const QString chosen = SelectedFile.isEmpty() ? ActiveDocumentLabel() : SelectedFile;
        // Symbols inside the project keep relative paths, so the chosen file has to take the same
        // form to compare equal to theirs.
        const QString chosenRelative = FHasProject ? RemoveBasePath(BasePath, chosen) : chosen;
        FSymResults = RankSymbols(GotoData.SymFilter, ProjectSymbols, chosenRelative);
        QStringList rows;
        for (const TSymbolFilteringResult& r : FSymResults)
            rows << SymbolRowHtml(r, GotoData.SymFilter, GotoData.FileFilter);
        SetRows(rows);
        UpdateSelection();
        break;
    }
    case 2: {
        ShowNotice(false);
        QString file = SelectedFile;
        QString text;
        // After a project query SelectedFile holds a project's name, so it is checked to be a file
        // before it is read. Otherwise the active editor's text is searched.
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            text = FileText(file);
        } else if (TCustomEasyEdit* e = GetActiveEditor()) {
            text = DocumentText(*e);
            file = ActiveDocumentLabel();
        }
        FWordHits = FindWordHits(text, GotoData.SymFilter, file);
        QStringList rows;
        for (const TWordHit& hit : FWordHits)
            rows << hit.Row;
        SetRows(rows);
        UpdateSelection();
        break;
    }
    default:
        break;
    }
    FitHeight();
}

void TfmGotoAnything::CollectSymbols() {
    // The symbols are kept while SelectedFile stays the same, so typing on in a symbol query just
    // ranks them again. Without a chosen file, an empty list is collected anew each time.
    const bool stale =
        ProjectSymbolsFile != SelectedFile || (SelectedFile.isEmpty() && ProjectSymbols.empty());
    if (!stale)
        return;
    ProjectSymbols.clear();
    // Recorded before the early returns below, so that a file without symbols is not parsed again
    // at every key.
    ProjectSymbolsFile = SelectedFile;
    const QString root = FHasProject ? BasePath : QString();
    if (!SelectedFile.isEmpty() && QFileInfo(SelectedFile).isFile()) {
        AddSymbolsOfText(FileText(SelectedFile), SelectedFile, root, ProjectSymbols);
        // A chosen file limits the search to itself; the active document and the code index are
        // not consulted.
        return;
    }
    TChildForm* active = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    QString activeName;
    if (active) {
        activeName = DocumentName(active);
        // Inside the project its path is shown, and compared with the chosen file, relative
        // to the root as the project's other files are.
        AddSymbolsOfText(DocumentText(*active->Editor()), activeName, root, ProjectSymbols);
    }
    if (!FHasProject)
        return;
    TIndexPaths paths;
    for (const TPhpItem& item : GetProjectPhpItems()) {
        const QString path = paths.Local(item.FilePath);
        // The active document has given its symbols above from its present text. The index's
        // entries for it would list them twice, perhaps at outdated positions.
        if (path == activeName)
            continue;
        TProjectSymbol s;
        if (SymbolOfPhpItem(item, path, BasePath, s))
            ProjectSymbols.push_back(std::move(s));
    }
    AddScriptSymbols(ProjectJsItemTree(), QString(), BasePath, activeName, ProjectSymbols, &paths);
    AddCssSymbols(GetProjectCssItems(), BasePath, activeName, ProjectSymbols, &paths);
}

void TfmGotoAnything::UpdateSelection() {
    const int row = CurrentRow();
    if (row < 0) {
        setWindowTitle(QStringLiteral("Goto"));
        // For symbols and words, SelectedFile is the file being searched, so a query without hits
        // must not lose it. For the other kinds it is the choice itself and goes with the rows.
        if (GotoData.Kind == 1 || GotoData.Kind == 2)
            SelectedSymbolInd = -1;
        else
            SelectedFile.clear();
        return;
    }
    switch (GotoData.Kind) {
    case 4: {
        const QStringList rows = Rows();
        SelectedFile.clear();
        // Counts matches from -1 so that the first one is 0. With alpha, beta and alphabet, the
        // text "alp" and row 1: alpha makes k 0, beta is passed over, alphabet makes k 1 and is
        // taken.
        int k = -1;
        for (const QString& name : ProjectsList)
            if (name.contains(GotoData.Data, Qt::CaseInsensitive) && ++k == row)
                SelectedFile = name;
        setWindowTitle(QStringLiteral("Goto - ") + SelectedFile);
        break;
    }
    case 1:
        SelectedSymbolInd = row;
        if (size_t(row) < FSymResults.size()) {
            QString caption = QStringLiteral("Goto");
            if (!SelectedFile.isEmpty())
                caption += QStringLiteral(" - ") + QFileInfo(SelectedFile).fileName();
            caption += QStringLiteral(" - ") + FSymResults[size_t(row)].Symbol.DispName;
            setWindowTitle(caption);
        }
        break;
    case 2:
        SelectedSymbolInd = row;
        if (size_t(row) < FWordHits.size())
            setWindowTitle(QStringLiteral("Goto - ") +
                           QFileInfo(FWordHits[size_t(row)].Symbol.FPath).fileName());
        break;
    case 0:
        if (size_t(row) < FResults.size()) {
            // The results hold paths relative to the project's root; everything that uses
            // SelectedFile expects a full one.
            SelectedFile = BasePath + u'/' + FResults[size_t(row)].FPath;
            setWindowTitle(QStringLiteral("Goto - ") + FResults[size_t(row)].FName);
        }
        break;
    default:
        break;
    }
}

// Sizes the box to its content, and is to be called after the rows or the notice have changed.
void TfmGotoAnything::FitHeight() {
    int height = FTopPanel->sizeHint().height();
    const int rows = FModel->rowCount();
    if (rows > 0) {
        int rowHeight = lstResults->sizeHintForRow(0);
        if (rowHeight <= 4)
            rowHeight = 40;
        // With a top panel of 40 and rows of 36, three rows give 40 + 113 + 8 = 161. Twenty rows
        // would need 725, are held at 400 and give 448; the list scrolls from there.
        height += std::min(rows * rowHeight + 5, 400) + 8;
    } else if (!FNotice->isHidden()) {
        height += FNotice->sizeHint().height();
    }
    lstResults->setVisible(rows > 0);
    resize(width(), height);
    // As an overlay the box lies within the main window, and growing may have pushed it over the
    // edge.
    if (!isWindow())
        KeepOverlayInside(this);
}

void TfmGotoAnything::TypeChanged(int Index) {
    static const char* const prefixes[] = {"", "@", "#", ":", "\\"};
    if (Index < 0 || Index > 4)
        return;
    // Replaces what was typed by the bare prefix of the kind. The change goes through the
    // textChanged handler, which is what starts the new query; for "File" the empty text also
    // clears SelectedFile.
    edSearch->setText(QLatin1String(prefixes[Index]));
    edSearch->setCursorPosition(edSearch->text().size());
    edSearch->setFocus();
    if (Index == 1)
        CollectSymbols();
}

// ---- going there ------------------------------------------------------------------------------

void TfmGotoAnything::ExecuteGoto() {
    // Carries out the current choice. Where there is nothing to go to, it mostly returns with the
    // box still open, so the person can go on typing.
    if (edSearch->text().isEmpty())
        return;
    // A query typed within the pause is ranked first.
    if (FTimer->isActive())
        ChangesEnded();
    // Its rows are not there yet: the first of them is taken when they come.
    if (GotoData.Kind == 0 && FRankingPending) {
        FGotoWhenRanked = true;
        return;
    }
    // Line counts from 1 while editor rows count from 0; a Line of 0 opens the file without moving
    // the caret. A hook that is set takes over the opening entirely.
    const auto open = [](const QString& File, int Line) -> TChildForm* {
        if (Hooks().OnOpenFile) {
            Hooks().OnOpenFile(File, Line);
            return nullptr;
        }
        TChildForm* f = ShowDocumentByName(File);
        if (f && Line > 0)
            JumpToTextPoint(*f->Editor(), QPoint(0, Line - 1), true);
        return f;
    };
    switch (GotoData.Kind) {
    case 0:
        if (!SelectedFile.isEmpty()) {
            open(SelectedFile, 0);
            close();
        }
        return;
    case 3: {
        bool ok = false;
        int line = GotoData.Data.trimmed().toInt(&ok);
        // Text such as "12a", or no number at all, beeps and leaves the box open for correction.
        if (!ok) {
            Beep();
            return;
        }
        // Both are needed: SelectedFile may be left from an earlier query, and a plain line number
        // is meant for the active editor.
        if (!SelectedFile.isEmpty() && !GotoData.FileFilter.isEmpty()) {
            open(SelectedFile, line);
            close();
            return;
        }
        TCustomEasyEdit* e = GetActiveEditor();
        if (!e)
            return;
        // At least 1, so an empty document still has a line to go to. In a text of 120 lines, 500
        // beeps and goes to 120, while 0 goes to 1 without a beep.
        const int last = std::max(e->LineCount(), 1);
        if (line > last) {
            Beep();
            line = last;
        }
        line = std::max(line, 1);
        const QPoint old = e->CurrentPosition();
        e->SetCurrentPosition(QPoint(0, line - 1));
        e->EnsureCaretVisible();
        if (e->WindowLine() == line - 1)
            e->SetWindowLine(std::max(line - 1 - 5, 0));
        const QPoint now = e->CurrentPosition();
        // Marks both where the caret was and where it went, and neither when it did not move.
        if (now != old) {
            e->EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
            e->EditSource()->PlaceNavigateBackMark(now.y(), now.x(), now, true);
        }
        close();
        e->setFocus();
        return;
    }
    case 4:
        // For this kind SelectedFile is a project's name, set by UpdateSelection.
        if (!SelectedFile.isEmpty() && ProjectHooks().OnSwitchProject)
            ProjectHooks().OnSwitchProject(SelectedFile);
        close();
        return;
    case 1:
    case 2: {
        const TProjectSymbol* symbol = nullptr;
        if (GotoData.Kind == 1 && SelectedSymbolInd >= 0 &&
            size_t(SelectedSymbolInd) < FSymResults.size())
            symbol = &FSymResults[size_t(SelectedSymbolInd)].Symbol;
        if (GotoData.Kind == 2 && SelectedSymbolInd >= 0 &&
            size_t(SelectedSymbolInd) < FWordHits.size())
            symbol = &FWordHits[size_t(SelectedSymbolInd)].Symbol;
        if (!symbol)
            return;
        // A copy, because the pointer leads into FSymResults or FWordHits, and a ChangesEnded run
        // while the document opens would replace those.
        const TProjectSymbol chosen = *symbol;
        if (TCustomEasyEdit* e = GetActiveEditor()) {
            // Taken before the other document is shown, while the active editor is still the one
            // being left.
            const QPoint p = e->CurrentPosition();
            e->EditSource()->PlaceNavigateBackMark(p.y(), p.x(), p, true);
        }
        const QString file = chosen.IsRelativeFPath ? BasePath + u'/' + chosen.FPath : chosen.FPath;
        if (Hooks().OnOpenFile) {
            // The hook has a single number for both uses: a line is passed as positive and a
            // character position as negative, so position 250 arrives as -250.
            Hooks().OnOpenFile(file, -chosen.Position);
        } else if (TChildForm* f = ShowDocumentByName(file)) {
            TEasyEdit* e = f->Editor();
            // Position counts characters with the text's own line breaks. TEditorText turns it
            // into a place in the editor, and TextPointToPos into the offset that SetSelStart
            // takes.
            e->SetSelStart(e->TextPointToPos(TEditorText(*e).PosToPoint(chosen.Position)));
            e->EnsureCaretVisible();
        }
        if (chosen.SymbolType == stCss && Hooks().OnCodeExplorerFilter)
            Hooks().OnCodeExplorerFilter(chosen.Name);
        close();
        return;
    }
    default:
        return;
    }
}

// ---- keys and life ----------------------------------------------------------------------------

bool TfmGotoAnything::eventFilter(QObject* Watched, QEvent* Event) {
    // Returning true keeps a key from the edit; the keys not handled here go on to it as usual.
    if (Watched == edSearch && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const int rows = FModel->rowCount();
        int page = 1;
        if (rows > 0) {
            const int h = lstResults->sizeHintForRow(0);
            // One row less than fits, so that a row stays in sight as a link between pages: a
            // viewport of 360 with rows of 36 moves by 9. Heights below 11, zero included, move by
            // 1 and never reach the division.
            page = h < 11 ? 1 : std::max(lstResults->viewport()->height() / h - 1, 1);
        }
        switch (key->key()) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // While the kind list is dropped down, Enter is swallowed without a jump.
            if (!cbxType->view()->isVisible())
                ExecuteGoto();
            return true;
        case Qt::Key_Down:
            SetCurrentRow(CurrentRow() + 1);
            return true;
        case Qt::Key_Up:
            SetCurrentRow(CurrentRow() - 1);
            return true;
        case Qt::Key_PageDown:
            SetCurrentRow(CurrentRow() + page);
            return true;
        case Qt::Key_PageUp:
            SetCurrentRow(CurrentRow() - page);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmGotoAnything::keyPressEvent(QKeyEvent* Event) {
    // Serves Escape when the focus is not in the edit, and uses close() so that closeEvent does
    // its cleaning up.
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfmGotoAnything::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    edSearch->setFocus();
    edSearch->setCursorPosition(edSearch->text().size());
    // Runs the query for any text set before the box was shown, and fits the height to the result.
    FTimer->start();
}

void TfmGotoAnything::closeEvent(QCloseEvent* Event) {
    // The worker ends on its own; the destruction that follows joins it.
    FRanker->RequestStop();
    // Also forgets an Enter that was waiting for rows, so a late batch cannot start a jump from a
    // closed box.
    CancelRanking();
    ReturnFocusFromOverlay(this, GetActiveEditor());
    QDialog::closeEvent(Event);
    // Deferred because close() is called from inside the dialog's own methods and signal handlers,
    // which still have to return.
    deleteLater();
    // The object lives on until the event loop deletes it. Clearing the pointer now makes a call
    // in between build a new box instead of raising this one.
    if (gGoto == this)
        gGoto = nullptr;
}

void ShowGotoAnything(int Mode) {
    static bool entered = false;
    if (entered)
        return;
    // Building and showing the box can deliver events that call this function again; such a call
    // returns at once. The guard resets the flag on every way out.
    QScopedValueRollback<bool> guard(entered, true);
    TfmGotoAnything* dialog = TfmGotoAnything::Instance();
    // A box that is already open is reused and keeps its place; unless Mode sets a prefix, it
    // keeps its text too.
    if (!dialog) {
        QWidget* owner = TLarkwell::MainForm();
        dialog = new TfmGotoAnything(owner);
        // At the top of the active editor, centred over it.
        QWidget* over = GetActiveEditor();
        if (!over)
            over = owner;
        if (!dialog->isWindow()) {
            PlaceOverlayAtTop(dialog, over);
        } else if (over) {
            const QPoint topLeft = over->mapToGlobal(QPoint(0, 0));
            // Centred by half the difference in width: over an editor 1000 wide, a box of 560
            // starts 220 to the right of its left edge.
            dialog->move(topLeft.x() + (over->width() - dialog->width()) / 2, topLeft.y());
        }
    }
    // The modes 3 and 4 agree with the query kinds for a line number and a project; any other
    // value leaves the text alone.
    if (Mode == 3)
        dialog->edSearch->setText(QStringLiteral(":"));
    else if (Mode == 4)
        dialog->edSearch->setText(QStringLiteral("\\"));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Needed when the box was already visible, as showEvent, which also sets the focus, does not
    // run then.
    dialog->edSearch->setFocus();
}
