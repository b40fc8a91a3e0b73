#pragma once
// The Language Browser panel: the elements of one language data set in two trees, the objects
// above (the tags of a markup specification, the objects of the script object model, the PHP
// built-in classes, a code library's categories and classes) and the members of the selected
// one below (attributes, properties, methods, events, functions), inserted into the active
// document by a double click or Enter. A box chooses the set; a filter box lists the objects
// that contain a text. The browser follows the editor: the tag at the caret is selected with
// its attributes, and a document of another markup specification switches the markup set.
#include "navigation/languagedata.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSplitter;
class QTreeView;
class TMemDataFile;
class TQmDpiImageList;

class TpnObjects : public QWidget {
    Q_OBJECT
public:
    explicit TpnObjects(QWidget* AParent = nullptr);
    ~TpnObjects() override;

    // The program's one panel while it exists.
    static TpnObjects* Instance();

    // Loads the set chosen in the box (also what choosing one in the box does).
    void ReloadData();
    // Switches to a markup set while the browser shows one: Idx < 0 the active document's
    // specification, else the box's item Idx.
    void ReloadMarkupData(int Idx);
    // Selects the tag in the object tree and shows the members of the selected object.
    void LoadMarkupTag(const QString& Tag);
    // Insertions: the selected object, the selected member, the selected filtered object.
    void TreeMainDblClick();
    void TreeDblClick();
    void FilteredTreeMainDblClick();
    // The members of an object-tree node in the element tree.
    void ShowNodeMembers(TMirrorNode* Node);
    // Applies the filter box's text.
    void ApplyFilter();

    // The text of the object-tree node whose members are shown.
    QString CashedItem;
    bool FMarkupJustLoaded = false;
    bool lbSimpleSec = false;

    // ---- the parts ----
    QComboBox* cbxSelect() const { return FSelect; }
    QLineEdit* edFilter() const { return FFilter; }
    QTreeView* TreeMain() const { return FTreeMain; }
    QTreeView* FilteredTreeMain() const { return FFilteredTreeMain; }
    QTreeView* Tree() const { return FTree; }
    QLabel* TitlePanel() const { return FTitle; }
    TMirrorTreeModel* MainModel() const { return FMainModel; }
    TMirrorTreeModel* FilteredModel() const { return FFilteredModel; }
    TMirrorTreeModel* MemberModel() const { return FMemberModel; }
    QMenu* PopupMenu() const { return FPopup; }
    TDataKind CurrentKind() const;
    // The selected node of a tree, or null.
    TMirrorNode* SelectedNode(QTreeView* View) const;
    void SelectNode(QTreeView* View, TMirrorNode* Node);
    // The object-tree node a filtered node copies.
    TMirrorNode* FilteredSource(TMirrorNode* Filtered) const;

    // ---- hooks (the program's defaults; tests put their own) ----
    // The editor gets the focus after an insertion.
    std::function<void()> OnFocusEditor;
    // The reference page of an element.
    std::function<void(const QString& Element)> OnHelp;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MakeLayout();
    void OpenDefinitions(const QString& FileName);
    void SelectFirst();
    void ActivateObject(QTreeView* View);
    void InsertFromObjectTree(TMirrorNode* Node);
    void InsertTag(const QString& Tag);
    void InsertTagAttribute(const QString& Attribute);
    void InsertScriptMember(TMirrorNode* Member);
    void Inserted();
    void SetPopupFor(TDataKind Kind);

    QComboBox* FSelect = nullptr;
    QLineEdit* FFilter = nullptr;
    QSplitter* FSplitter = nullptr;
    QTreeView* FTreeMain = nullptr;
    QTreeView* FFilteredTreeMain = nullptr;
    QTreeView* FTree = nullptr;
    QLabel* FTitle = nullptr;
    TMirrorTreeModel* FMainModel = nullptr;
    TMirrorTreeModel* FFilteredModel = nullptr;
    TMirrorTreeModel* FMemberModel = nullptr;
    TQmDpiImageList* FMainImages = nullptr;
    TQmDpiImageList* FMemberImages = nullptr;
    QMenu* FPopup = nullptr;
    std::unique_ptr<TMemDataFile> FFile;
    bool FLibraryMode = false;
    QString FLibraryName;
    // The object-tree node of each filtered node, by the filtered node's CustomData.
    std::vector<TMirrorNode*> FFilteredSources;
};
