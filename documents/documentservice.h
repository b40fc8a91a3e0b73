#pragma once
// How the rest of the program makes, docks, finds and names document windows. Opening files
// from disk, new documents from templates and reloading come with the document service's own
// operations; these are the ones every one of them ends in.
#include "foundation/myunicode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TChildForm;
class TCustomEasyEdit;
class TEasyEditSource;
class TEasyStrings;
class QWidget;
class TDockPanel;
class TDockSite;

// A document's source with the program's tab setting applied before any text comes in: with
// tabs kept (the default) a loaded file's tabs stay tabs; only a document that keeps no tabs
// expands them, as it does with every text stored into it.
std::unique_ptr<TEasyEditSource> NewDocumentSource();

// The name a tab shows for a caption: the file name of a local path, the remote form after
// the "FTP::" prefix, an untitled caption as it is.
QString DocumentDisplayName(const QString& Caption);

// Makes, fills and docks a document window. An empty Caption makes an untitled one
// ("Untitled" + a running number + the extension of FileName). Text may be empty when the
// caller loads the editor itself.
TChildForm* CreateDocumentWindow(const QString& FileName, const QString& Caption,
                                 const QString& Text, const TEncodingPtr& Encoding, bool Modified,
                                 bool Background);
// CreateDocumentWindow for a document read beforehand: Source keeps what its reader found
// (encoding, line breaks, the final one), so the window saves the bytes that were read.
TChildForm* CreateLoadedDocumentWindow(const QString& FileName, const QString& Caption,
                                       std::shared_ptr<TEasyEditSource> Source, bool Modified,
                                       bool Background);
// Reads File (a document's file, or a downloaded copy of a remote one) as every document is
// read: its encoding with its byte-order mark, each line's own break and the final one kept, so
// that saving writes back every byte not edited. The source is named Name and unmodified. On a
// read error (missing, not a regular file, too large) "File Name could not be opened." and the
// reason are shown and the result is empty.
std::unique_ptr<TEasyEditSource> ReadDocumentSource(const QString& Name, const QString& File);
// Docks a new window as the last tab of the active document's tab group (or the document
// area's first group) and shows it unless it opens in the background.
void DockDocumentWindow(TChildForm* Form, bool Background);
// 0 closes the window's tab, 1 refreshes the caption and hint of every tab showing its
// document, 2 shows the tab.
void UpdateDocumentCaption(TChildForm* Form, int Mode);
// Opens a file as a document (in the background: without showing it, unless it is the first),
// or shows the window that has it, offering to revert when the file differs from what saving
// the window would write. True when a window shows the file afterwards.
bool OpenFile(const QString& FileName, bool Background);
// Opening a remote document ("FTP::" and a site, folder and file) starts its download; unset,
// remote names are refused. The document opens when the copy has arrived.
extern std::function<void(const QString& RemoteName, bool Background)> OnOpenRemoteDocument;
// Shows LocalCopy, a downloaded copy of RemoteName, as that remote document: a new window, or
// the text of the window that has it (asking first when that one is modified; false on No).
// The window takes the copy's encoding and line breaks, so saving it sends the same bytes.
bool OpenRemoteDocumentCopy(const QString& RemoteName, const QString& LocalCopy, bool Background,
                            bool Quiet);
// "Do you want to revert to the last saved version of ...?" for the window's document: true on
// Yes.
bool AskToRevert(TChildForm* Form);
// Whether saving the window would write something else than its file holds now.
bool DocumentTextDiffersFromFile(TChildForm* Form);
// Reads the window's file again, replacing only the lines that differ; the window takes the
// file's encoding (byte-order mark included) and line breaks with it.
bool ReloadDocumentFromDisk(TChildForm* Form, bool Quiet);
// The same with the file read beforehand into Loaded (a document source's lines): for a caller
// that looked at the file first and must not be told of a read error.
void ReloadDocumentFromLines(TChildForm* Form, const TEasyStrings& Loaded, bool Quiet);
// An untitled document for FileMask ("*." and an extension) in the default encoding.
TChildForm* NewDocument(const QString& FileMask, const QString& Text, bool Modified);
// A new document of the default type, from its start template; Hint, when given, goes in as a
// comment (lines of text) where the language reads one (PHP and HTML documents).
TChildForm* NewDefaultDocument(const QStringList& Hint = {});
// A new document of an extension from its template of "data/newdoc.ini".
TChildForm* NewDocumentFromTemplate(const QString& Ext);
// An untitled document for "*." + Ext holding the text of Template, a file of the per-user
// templates folder (empty text when there is none or it is missing).
TChildForm* NewDocumentFromTemplateFile(const QString& Template, const QString& Ext);
// The open dialog; every chosen file opens.
void OpenFilesWithDialog();
// Hides the completion lists a file dialog's name box left open.
void HideCompletionLists(QWidget* Dialog);
// Opening many files adds them to the recent lists once, at the end.
void BeginRecentListsUpdate();
void EndRecentListsUpdate();
// Puts new text into a window keeping caret and scroll position; ByLines replaces only the
// block of lines that differ (one undo step).
void ReloadDocumentText(TChildForm* Form, const QString& Text, bool Modified, bool ByLines,
                        bool Quiet);
void ReplaceChangedLines(TCustomEasyEdit* Editor, const QString& Text);
// Shows (or opens) a document and, for a Line above 0, puts the caret at Column, Line - 1.
bool ShowDocumentAtPosition(const QString& FileName, int Line, int Column);

// The window holding a file: names that reach the same file are the same document.
TChildForm* FindDocumentByFileName(const QString& FileName);
bool IsFileOpen(const QString& FileName);
QString GetActiveFileName();
// Path relative to the active document's folder, every "\" as "/" (Path itself, so turned, when
// the document has no folder).
QString MakeRelativeToActiveDocument(const QString& Path);
int GetActiveDocType();
// The names of every titled document, in list order.
QStringList GetOpenFileNames();
// Applies the editor settings to every window again (after the preferences changed).
void RefreshAllEditors();
// A second view of the active document: 0 as a tab, 1 beside it in a new column, 2 below it
// in a new row. Null when there is no active document.
TChildForm* DuplicateActiveDocument(int Mode);

// After every change of the document area: the list in tab order, and the document in front
// of the area (its active panel) the active document.
void DocumentLayoutChanged(TDockSite* Site);

// Called for every new document window before it is docked (the program sets up what every
// editor gets from it).
extern std::function<void(TChildForm*)> OnDocumentWindowCreated;

// The files of the open documents are watched: a change to the active one's file is offered
// for reload at once. Called whenever documents open, close or are saved (not on every move of
// a tab or splitter: it looks at every document's file).
void WatchDocumentFiles();
// Tells of every change the watcher sees to an open document's file, whichever document it is
// (the coding agents read files an agent wrote without waiting for their next look).
class TDocumentFileEvents : public QObject {
    Q_OBJECT
signals:
    // Path: the file as watched (absolute).
    void FileChanged(const QString& Path);
};
TDocumentFileEvents& DocumentFileEvents();

// Set when the tabs changed, for the writer of the crash-recovery tab list.
extern bool FlagTabsChanged;
