#pragma once
// The Code Explorer panel: the structure of the active document as a tree, one language at a
// time (the style rules and variables, the PHP classes, functions and variables, the script's
// functions and variables, the page's images, links, ids, classes and forms, or the Markdown
// headings), with a button per language the document holds, a filter box, sorting and the
// language options. The command table's feature refresh rebuilds it after caret, document and
// text changes; the rebuild reuses every entry that still stands for the same thing, so that
// expansion, selection and scroll position survive typing. A click on an entry moves the caret
// there, and the tree follows the caret through the functions of PHP and script documents.
#include "navigation/explorerloaders.h"
#include "navigation/explorertree.h"

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeView;
class QUrl;
class TChildForm;
class TQmDpiImageList;

class TpnExplorer : public QWidget {
    Q_OBJECT
public:
    explicit TpnExplorer(QWidget* AParent = nullptr);
    ~TpnExplorer() override;

    // The program's one panel while it exists.
    static TpnExplorer* Instance();

    // ---- what the rest of the program calls ----
    // The caret's language proposed by the feature refresh; true when the language changed.
    bool SetCurrentLang(int AType);
    // Rebuilds the tree for the active document; ClearCache starts from an empty tree.
    void ExecuteExplorer(bool ClearCache);
    // Selects the function around the offset APos in a PHP (9) or script (4) document.
    void SyncCodeExplorer(int APos, int pDocType);
    // Empties the panel (the active document closed).
    void ResetExplorer();
    // Frees the script item trees.
    void BeforeClosing();

    // ---- state ----
    int CurrentLang = 0;
    int PreviousLang = 0;
    bool FlagDoNow = false;      // the next PHP or script load ignores the size limit
    bool FlagMustReload = false; // a load was skipped for the size limit
    bool FlagLoadingTree = false;
    bool LockMain = false;
    bool TreeUpdateStarted = false;
    QHash<QString, bool> ClosedBranches; // path key -> collapsed
    QHash<QString, int> ScrollPoses;     // language key -> vertical scroll offset
    TExplorerItems Items;

    // The texts above which the rebuilds of typing leave a tree as it was until Refresh or the
    // pointer over the tree; a tree built afresh is filled at once. The markup loaders (HTML,
    // CSS, Markdown) scan the whole text too: past their bound a key would cost a pass over a
    // long file.
    static constexpr int PhpSizeLimit = 150000;
    static constexpr int JsSizeLimit = 7000;
    static constexpr int MarkupSizeLimit = 1000000;
    static int SizeLimit(int Lang);

    // ---- the parts ----
    QTreeView* Tree() const { return FTree; }
    TMirrorTreeModel* Model() const { return FModel; }
    QLineEdit* Filter() const { return FFilter; }
    const TExplorerTreeBuilder& Builder() const { return FBuilder; }
    // The language buttons by code (1, 3, 4, 6, 8, 12).
    QToolButton* LanguageButton(int Lang) const;
    QAction* CmdRefresh() const { return FCmdRefresh; }
    QAction* CmdSort() const { return FCmdSort; }
    QAction* CmdAutoSwitch() const { return FCmdAutoSwitch; }
    QAction* CmdOpenItem() const { return FCmdOpenItem; }
    // The option commands by their setting's name ("CSSSelSeparate" ...).
    QAction* OptionCommand(const QString& Setting) const;
    QMenu* PopupMenu() const { return FPopup; }

    // The entry shown for a mirror node, and back.
    QModelIndex IndexOf(const TMirrorNode* Node) const;
    TMirrorNode* FocusedNode() const;
    // The first entry standing for record Data of the language shown.
    TMirrorNode* NodeOfData(int Data) const;

    // What a click on an entry does (the focused entry): the caret moves to it.
    void ClickTree();
    // The pointer over the tree: a skipped PHP or script tree is loaded now.
    void LateLoad();
    // Opens the file or address the focused entry names.
    void OpenItem();
    // Prepares the popup menu for the focused entry (what "Open" and the CSS commands show).
    void PreparePopup();
    // Applies the filter box's text.
    void ApplyFilter();

    // ---- hooks (the program's defaults; tests put their own) ----
    // The editor gets the focus back after a jump.
    std::function<void()> OnFocusEditor;
    // Opens a file as a document; true when it opened.
    std::function<bool(const QString& FileName)> OnOpenDocument;
    // Hands an address or a file to the desktop.
    std::function<bool(const QUrl& Url)> OnOpenDesktop;
    // Asks whether an address that is not a web or mail address, or a file that is not a
    // picture, is to be handed to the desktop.
    std::function<bool(const QString& Address)> OnAskOpen;
    // "File %s not found." and the like.
    std::function<void(const QString& Message)> OnMessage;
    // The Markdown preview follows the caret of the window.
    std::function<void(TChildForm* Form)> OnMarkdownCaret;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TChildForm* ActiveForm() const;
    void MakeCommands();
    void MakeLayout();
    void LoadLanguage(int Lang, TChildForm& Form, const QString& Text);
    // Whether a rebuild of typing leaves Lang's tree as it was for a text of Size characters.
    bool DefersForSize(int Lang, qsizetype Size) const;
    void LoadCSS(TChildForm& Form, const QString& Text);
    void LoadPHP(TChildForm& Form, const QString& Text);
    void LoadJS(TChildForm& Form, const QString& Text);
    void LoadHTML(TChildForm& Form, const QString& Text);
    void LoadMarkdown(TChildForm& Form, const QString& Text);
    void BeginBuild();
    void EndBuild(bool Sort, bool Php);
    void SetImagesFor(int Lang);
    void FocusNode(TMirrorNode* Node, int ScrollHint);
    void ExpandAll(const std::function<bool(const TMirrorNode*)>& Keep = {});
    void ApplyBranchMemories();
    void RestoreScroll();
    void RecordBranch(const QModelIndex& Index, bool Collapsed);
    bool FilterNode(TMirrorNode* Node, const QString& Filter);
    void ShowOptionCommands(int Lang, bool Visible);
    void ChooseLanguage(int Lang);
    void RefreshCommand();
    QString FocusedItemAddress() const;

    QLineEdit* FFilter = nullptr;
    QTreeView* FTree = nullptr;
    TMirrorTreeModel* FModel = nullptr;
    TExplorerTreeBuilder FBuilder;
    QToolBar* FTopBar = nullptr;
    QToolBar* FBottomBar = nullptr;
    QHash<int, QToolButton*> FLanguageButtons;
    QHash<int, QAction*> FLanguageActions;
    QHash<QString, QAction*> FOptions;
    QAction* FCmdRefresh = nullptr;
    QAction* FCmdSort = nullptr;
    QAction* FCmdAutoSwitch = nullptr;
    QAction* FCmdOpenItem = nullptr;
    QAction* FCmdCSSCreate = nullptr;
    QAction* FCmdCSSDuplicate = nullptr;
    QAction* FCmdCSSDelete = nullptr;
    QMenu* FOptionsMenu = nullptr;
    QMenu* FPopup = nullptr;
    QHash<int, TQmDpiImageList*> FImages;
    // Expansions and collapses made by the panel itself are not the user's.
    bool FQuietExpand = false;
    bool FRebuildAfterShow = false;
    bool FJsLoad = false;
};
