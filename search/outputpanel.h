#pragma once
// The Output panel: what the tools report and what the searches find. It shows one of two
// views at a time:
// - the message list (lvOutput), which the writers (the HTML Tidy report, the syntax check, the
//   CSS and HTML validators, plug-ins) fill directly, saying where an item's position is read
//   from (ValidationSource);
// - the result tree (vstOutput) of a search in a document, of find and replace in files (one
//   node per file, one child per match with its context) or of the TODO search (the groups
//   FIXME, TODO and CHANGED with one item per comment).
// A double click takes the user to the place a message or result names; in the tree of a
// replace in files it goes on to replace occurrence after occurrence, each confirmed.
#include "foundation/searchutils.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTreeView;
class QTreeWidgetItem;
class TChildForm;
class TCustomEasyEdit;
class TCustomImageList;
class TQmListView;

enum TOutputPaneItems { opiFindResults, opiTodo };

// The running counts of a search in files.
struct TSearchStatusRec {
    int TotalFiles = 0;
    int MatchCount = 0;
    int MatchFiles = 0;
    int Ommited = 0;
};
// The status text of a search: "12 files searched, 5 matches found in 3 files", with " (2 files
// excluded by filters)" when files were left out; one file or match is written so.
QString SearchStatusText(const TSearchStatusRec& Status);
// "1 match", "2 matches"; "1 file", "0 files".
QString CountedMatches(int Count);
QString CountedFiles(int Count);

// One node of the result tree. Find results: a file (Typ 0: Name the file, an untitled document
// "*" and its caption; itCount its matches) with a match per child (Typ 1: the line's text before
// the match, the matched text and the line's text after it, Position from 1, Length, Row,
// Column). TODO list: a group (Typ 0: Name "FIXME", "TODO" or "CHANGED") with an item per comment
// (Typ 1: Name its text, FName the file's name, FileName its path, Position, Row).
struct TOutputNode {
    TOutputNode* Parent = nullptr;
    int Index = 0; // among its parent's children
    std::vector<std::unique_ptr<TOutputNode>> Children;

    int Typ = -2;
    QString Name;
    // A match's three texts stand one after another in Context from ContextAt on, which all the
    // matches of a file share (one buffer a file rather than three strings a match).
    QString Context;
    int ContextAt = 0;
    int BeforeLength = 0;
    int MatchLength = 0;
    int AfterLength = 0;
    QStringView FragmentStart() const { return QStringView(Context).mid(ContextAt, BeforeLength); }
    QStringView Matched() const {
        return QStringView(Context).mid(ContextAt + BeforeLength, MatchLength);
    }
    QStringView FragmentEnd() const {
        return QStringView(Context).mid(ContextAt + BeforeLength + MatchLength, AfterLength);
    }
    QString FName;
    QString FileName;
    bool IsItemToBeReplaced = false;
    int Position = 0;
    int Length = 0;
    int Row = 0;
    int Column = 0;
    int itCount = 0;
    int ImageIndex = 0;
};

// The context of a match as the tree shows it: up to 100 characters before it, cut after the
// last line feed (else "..." in front unless it reaches the text's start), and up to 100 after
// it, cut before the first line break (else "..." behind unless it reaches the text's end).
// Position from 1.
void MatchFragments(const QString& Text, int Position, int Length, QString& FragmentStart,
                    QString& FragmentEnd);
// The same appended to Into as the text before, the match and the text after; their lengths.
void AppendMatchFragments(const QString& Text, int Position, int Length, QString& Into,
                          int& BeforeLength, int& MatchLength, int& AfterLength);

// The result tree's model: two columns, the nodes as they are (the view draws them).
class TOutputTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TOutputTreeModel(QObject* Parent = nullptr);
    ~TOutputTreeModel() override;

    TOutputPaneItems ItemType = opiFindResults;
    // The folder a search looked in: file nodes under it show their names relative to it
    // (cleared with the tree; copying still gives the whole name).
    QString ResultsBase;
    TOutputNode& Root() { return FRoot; }
    const TOutputNode& Root() const { return FRoot; }
    TOutputNode* Node(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TOutputNode* Node, int Column = 0) const;

    void Clear();
    // Appends a top-level node with its children in one insertion.
    TOutputNode* AppendTop(std::unique_ptr<TOutputNode> Node);
    // Appends top-level nodes with their children in one insertion.
    void AppendTops(std::vector<std::unique_ptr<TOutputNode>>& Nodes);
    // Appends a child under Parent.
    TOutputNode* AppendChild(TOutputNode* Parent, std::unique_ptr<TOutputNode> Node);
    // Removes a node with its children.
    void Remove(TOutputNode* Node);
    int NodeCount() const { return FNodeCount; }

    // The text of column 0 (file name, "[row:col]", group, "file (row)"), the static text after
    // it (file nodes: the match count), and column 1 (the matched text's line, the comment).
    QString Column0Text(const TOutputNode& N) const;
    QString StaticText(const TOutputNode& N) const;
    QString Column1Text(const TOutputNode& N) const;
    // What copying a node gives: its own line (CR LF first), then its children's.
    QString CopyText(const TOutputNode& N) const;
    // The picture of a node in the panel's image list, -1 for none.
    int ImageOf(const TOutputNode& N) const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;

private:
    TOutputNode FRoot;
    int FNodeCount = 0;
};

// The find-in-files dialog's last run, which the Output panel reads when the user opens or
// replaces a result, and its stop flag (a removed TODO group stops the TODO search). The
// find-in-files dialog owns and fills it.
struct TLastFileSearch {
    QString LastSearch;
    QString LastReplace;
    bool LastMatchCase = false;
    bool LastWholeWord = false;
    bool LastPresCase = false;
    bool LastRegExpr = false;
    bool StopFlag = false;
};
TLastFileSearch& LastFileSearch();

class TpnOutput : public QWidget {
    Q_OBJECT
public:
    // The message list's roles: the item's picture (TQmListView::ImageIndexRole) and its data
    // text ("line;column" for ValidationSource 1).
    static constexpr int DataTextRole = Qt::UserRole + 2;
    // The file a row's place names (its line in DataTextRole as "line;1"): a double click opens
    // the file there, whichever ValidationSource the list has.
    static constexpr int FileLinkRole = Qt::UserRole + 3;
    // Pictures of the panel's image list.
    enum {
        imgInformation,
        imgWarning,
        imgError,
        imgDocumentError,
        imgFindFile,
        imgReplaceFile,
        imgFixme,
        imgTodo,
        imgChanged
    };

    explicit TpnOutput(QWidget* Parent = nullptr);
    ~TpnOutput() override;
    // The panel while it exists.
    static TpnOutput* Instance();

    // ---- the message list ----
    // Shows the list, empty, with one column and no header; the active editor gets the focus
    // back. ValidationSource stays.
    void Initialize();
    TQmListView* lvOutput() const { return FList; }
    // 0 the caption begins with "line <n> column <m>" (HTML Tidy); 1 the data text holds
    // "line;column"; 2 sub-item 0 holds "line : column" and sub-item 1 the message.
    int ValidationSource = 0;
    // Adds an item under the list's columns: caption, sub-items, picture, data text.
    QTreeWidgetItem* AddMessage(const QString& Caption, const QStringList& SubItems = {},
                                int ImageIndex = imgInformation, const QString& DataText = {});

    // ---- the result tree ----
    // Shows the tree, empty, prepared for a search: CallType 1 (the search in one document)
    // offers no "Open All".
    void Initialize2(TOutputPaneItems itType, int pCallType);
    // One file's matches (four integers each: position from 1, length, row, column) in Text,
    // its whole text; with advResults a child per match.
    void vstAddLoadTree_FindResults(const QString& FileName, const QString& pText, bool advResults,
                                    bool IsItemToBeReplaced, const TIntegerArray& iPositions,
                                    int imgID);
    // The same in two halves: the file's node made anywhere (it touches no widget, so a
    // search's worker threads make them), then a run of such nodes added in one insertion.
    // Starts, when given, holds each match's 0-based place in pText for a text that kept its
    // own line breaks (the records' positions count every break as CR LF); its matches hold
    // no line break.
    static std::unique_ptr<TOutputNode>
    MakeFindResultsNode(const QString& FileName, const QString& pText, bool advResults,
                        bool IsItemToBeReplaced, const TIntegerArray& iPositions, int imgID,
                        const TIntegerArray& Starts = {});
    void AddFindResultsNodes(std::vector<std::unique_ptr<TOutputNode>>& Nodes, bool advResults);
    // updateType 1: a file was searched (MatchesFound in it); 3: the file list was empty; 0:
    // the search ended (a tree of one detailed file is expanded).
    void vstAddLoadTree_UpdateStatus(int FileCount, int Ommited, int MatchesFound, int updateType);
    // A batch of searched files counted at once (Files searched, MatchFiles of them with
    // Matches in all), the status shown once: what updateType 1 shows after the batch's last
    // file.
    void CountSearchedFiles(int Ommited, int Files, int MatchFiles, int Matches);
    void vstLoadTodo_AddResults(const QString& FileName, const QString& pText,
                                const TIntegerArray& iPositions);
    void vstLoadTodo_UpdateStatus(int FileCount, int Ommited, int MatchesFound, int updateType);
    QTreeView* vstOutput() const { return FTree; }
    TOutputTreeModel* Model() const { return FModel; }
    TOutputPaneItems gItemTypeLoaded() const { return FModel->ItemType; }
    int gResultTypeLoaded = -1;
    int gLoadExpandedTree = 0;
    bool gAllowOpenAll = false;
    TSearchStatusRec SearchStatus;
    // Whether the tree (not the list) shows.
    bool TreeShowing() const;

    // ---- double clicks ----
    void lvOutputDblClick();
    void vstOutputDblClick();
    void DblClickFindResults();

    // ---- the menus' commands ----
    void RemoveSelected();
    void CopyLine();
    void CopyAllAsText();
    void ClearAll();
    void OpenAll();
    void ExpandAll();
    void CollapseAll();
    // The menu of the view that shows, its items enabled for the state.
    QMenu* PopupMenu();
    QMenu* PopupMenu2();
    // The texts the copy commands put on the clipboard.
    QString ListText(bool SelectedOnly) const;
    QString TreeText(bool SelectedOnly) const;

    // Hooks for what lies beyond the panel.
    struct THooks {
        // A file-only result of find in files: the find dialog takes the last file search and
        // finds (Replace: replaces) from the top of the active document.
        std::function<void(bool Replace)> OnFileOnlyResult;
        // The confirmation of one replacement: QMessageBox::Yes, No or Cancel. None: the
        // "Replace in Files" dialog under the selection.
        std::function<int(TCustomEasyEdit& Edit)> OnConfirmReplace;
        // "Open All" with more than five files: true to go on. None: a question box.
        std::function<bool(int Count)> OnConfirmOpenAll;
        // A message for the user (its caption, or the message of a validator item). None:
        // an information box.
        std::function<void(const QString& Text)> OnShowMessage;
        // The keyboard focus back to the active editor.
        std::function<void()> OnFocusEditor;
    };
    static THooks& Hooks();

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void ShowTree(bool Tree);
    void ShowMessage(const QString& Text) const;
    void FocusEditor() const;
    bool GotoLineColumn(int Line, int Column) const;
    bool GotoFileLineColumn(const QString& File, int Line, int Column) const;
    void SetStatus();
    // A file search step counted into the status (1: a file searched, 3: the files left out),
    // then the status shown.
    void CountSearchUpdate(int Ommited, int MatchesFound, int updateType);
    // One node of detailed results: the caret to its match, the replacement asked for when
    // the results are to be replaced. Whether the walk goes on, and whether the node went.
    enum TJump { jStop, jNext, jReplaced };
    TJump JumpToMatch(TOutputNode* Node);
    TOutputNode* SelectedNode() const;
    void Select(TOutputNode* Node);

    TQmListView* FList;
    QTreeView* FTree;
    TOutputTreeModel* FModel;
    TCustomImageList* FImages;
    QMenu* FMenu = nullptr;
    QMenu* FMenu2 = nullptr;
    TOutputNode* FTodoGroups[3] = {nullptr, nullptr, nullptr};
};

// A line a program wrote about a file (a PHP script's warning or error): its text, the file and
// line it names (no File: no place), the picture (TpnOutput's imgInformation, imgWarning,
// imgError).
struct TFileMessageRow {
    QString Text;
    QString File;
    int Line = 0;
    int ImageIndex = 0;
};
// The rows appended to the message list under the columns "Script" (the file's name and line,
// shown as a link to that place) and "Message"; the list is reset first unless it shows such
// rows already. Only the last MaxFileMessageRows stay.
constexpr int MaxFileMessageRows = 2000;
void AddFileMessageRows(TpnOutput& Panel, const QList<TFileMessageRow>& Rows);

// A line of the message list for a file (or document) that a Replace All left as it was: its
// encoding cannot hold Characters of the replacement. First clears the list before the line
// (the first such file of a run).
void ListRefusedReplacement(TpnOutput& Panel, bool First, const QString& FileName,
                            const QString& EncodingName, const QString& Characters);

// Opens a document by name for the panel: an untitled one ("*" + caption) is shown, a file is
// activated or opened. The document's window, or null.
TChildForm* ShowDocumentByName(const QString& Name);

// The built-in CSS check's findings in the message list: the list reset with the columns
// "Selector" (120 pixels) and "Message" (the rest), one row per finding in the order given, and
// a double click jumping to the row's "line;column".
struct TCssCheckRow;
void LoadCssCheckRows(TpnOutput& Panel, const QList<TCssCheckRow>& Rows);
