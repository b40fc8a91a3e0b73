#pragma once
// The workspace's commands: the Library and debugger panels, Hide Panels, moving between the
// documents and their views, environment layouts, the toolbar lock, the minimap, lists of open
// files, the external comparison of the active document with another file, and the About and
// Frameworks dialogs. Commands whose subsystem is not part of the program yet (the library
// editor, the layouts dialog, menu customisation, the full-screen preview, the chat history,
// plug-ins, the File Explorer's folders) are connected only when their hook is set.
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class TChildForm;
class TDataActions;
class TLarkwell;

struct TWorkspaceCommandHooks {
    std::function<void()> OnEditLibrary;
    // The Environment Layouts dialog (the Layouts menu is filled again after it).
    std::function<void()> OnManageLayouts;
    std::function<void()> OnFullScreenPreview;
    // The AI chat history dialog; true when it closed with OK (the AI Chat panel opens).
    std::function<bool()> OnAIChatHistory;
    std::function<void()> OnManagePlugins;
    // The File Explorer shows Folder in its folders view.
    std::function<void(const QString& Folder)> OnFileExplorerShowFolder;
    // Writes the document's preview copy and gives its name; empty when there is none.
    std::function<QString(TChildForm* Form)> OnWritePreviewCopy;
    // The name questions; none: the program's own dialogs. Each gives empty on cancel.
    std::function<QString(const QString& Proposed)> OnAskLayoutName;
    std::function<QString(bool Save)> OnAskFileListName;
    std::function<QString(const QString& Current, const QStringList& Open)> OnAskDiffFile;
    // The Layouts menu list is to be filled again.
    std::function<void()> OnLayoutsChanged;
};
TWorkspaceCommandHooks& WorkspaceCommandHooks();

// Connects the workspace commands; the names of the commands connected.
QStringList ConnectWorkspaceCommands(TDataActions& Actions, TLarkwell& Window);

// The next (Step 1) or previous (-1) document window of the window list, round the ends, made
// active with the focus in its editor. False with fewer than two documents.
bool ActivateNeighbourDocument(TLarkwell& Window, int Step);

// The external comparison's program and arguments: DiffPath split into program and arguments
// first, then "%file1" and "%file2" (any letter case) replaced inside each argument, so that a
// name with blanks or quotes stays one argument. False when DiffPath names no program.
bool DiffCommand(const QString& DiffPath, const QString& File1, const QString& File2,
                 QString& Program, QStringList& Arguments);
// Compares the active document with another file through the external tool.
void CompareActiveDocument(TDataActions& Actions, TLarkwell& Window);

// Fills Menu with the environment layouts of the layouts folder; choosing one loads it.
void FillLayoutsMenuList(QMenu* Menu, TLarkwell& Window);
