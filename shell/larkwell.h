#pragma once
// The main window: menus, toolbars, the document area, the tool panels' dock frame and the
// status bar, and the start-up and shut-down work that follows the program's entry. It reads
// the settings when it is made, opens the start documents when it is first shown, queues the
// documents a later start hands over and the files dropped on it, and at closing remembers the
// open documents and writes the settings back.
//
// The document windows belong to the document service; until it exists the window reaches the
// documents through the On... hooks, which the program sets.
#include "foundation/myunicode.h"
#include "shell/statustexts.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QSessionManager;
class QToolBar;
class TCustomEasyEdit;
class TDbgListener;
class TDockSite;
class TToolPanels;

class TLarkwell : public QMainWindow {
    Q_OBJECT
public:
    // Makes the window: the file-type groups, the settings, its place on the screen.
    explicit TLarkwell(QWidget* AParent = nullptr);
    ~TLarkwell() override;

    // The program's main window while it exists.
    static TLarkwell* MainForm() { return FMainForm; }

    TShellStatusBar* StatusBar() const { return FStatusBar; }
    // The document area: tab groups of document windows, split into rows and columns.
    TDockSite* DockSite() const { return FDockSite; }
    // The document window activated last, and the active document of this window.
    QPointer<QWidget> CurrChild;
    QPointer<QWidget> ActiveChildOfForm;
    // Lent to a document's activation: a moment after it, the document checks its file.
    QTimer& TmpTimer() { return FTmpTimer; }
    // The title names the active document, and each floating window's title its own.
    void UpdateAppTitle();
    // The Insert-key indicator follows the active editor's overwrite mode.
    void RefreshKeyboard(bool Overwrite);
    // The active document changed (OnActiveWindowChanged: the bookmark commands' checks follow
    // it); a document window closed (the last one takes the preview commands' checks back to
    // their settings and the document commands off: the hooks with the services below).
    void ActiveWindowChanged();
    void ClosedWindow(bool WasActive);
    std::function<void()> OnActiveWindowChanged;
    std::function<void(bool WasActive)> OnClosedWindow;
    // The encoding choice the save dialog shows ("ANSI", "UTF-8", "UTF-8 without BOM",
    // "UTF-16": the item index is the document encoding code), hidden while no dialog has it.
    QWidget* AddPanel() const { return FAddPanel; }
    QComboBox* cbxEncoding() const { return FEncoding; }
    QLabel* StatusPanelProject() const { return FStatusPanelProject; }

    // The documents named on the command line (absolute names), opened at the first show.
    void SetStartDocuments(const QStringList& Documents) { FStartDocuments = Documents; }
    // Documents handed over by a later start or dropped on the window: queued and opened one
    // per tick of PendingFilesTimer, in the order they came.
    void QueueDocuments(const QStringList& Documents);
    const QStringList& PendingFilesToOpen() const { return FPendingFilesToOpen; }
    // Files dropped on the window: each local file that exists opens at once (folders and
    // anything else do not); true when one did.
    bool OpenDroppedFiles(const QList<QUrl>& Urls);

    // The document service, until the document windows exist.
    std::function<void(const QString& FileName)> OnOpenFile;
    // Brings the open document of the file to the front.
    std::function<void(const QString& FileName)> OnActivateDocument;
    std::function<void(const QString& FileName)> OnOpenFileList;
    std::function<void()> OnNewDocument;
    // The open documents' names in tab order ("*" first for an untitled one) and the active
    // one's index (-1 for none).
    std::function<QStringList()> OnDocumentNames;
    std::function<int()> OnActiveDocumentIndex;
    // "ExitSave": 1 saves every modified document, 2 the active one.
    std::function<void(int ExitSave)> OnSaveAtExit;
    // Closes every document, the last first; false when one stayed open (the close is then
    // refused).
    std::function<bool()> OnCloseAllDocuments;
    // The window was shown for the first time and takes hand-overs from now on.
    std::function<void()> OnFirstShown;
    // The program became the active one: a moment later the active document checks whether
    // its file changed on disk.
    std::function<void()> OnActivationCheck;
    // Ctrl+F4: the active document closes.
    std::function<void()> OnCloseActiveDocument;
    // The close was accepted and the window is hidden: the last things offered to the user
    // (the notification centre's "exit"), before anything is freed.
    std::function<void()> OnClosing;

    // Crash recovery. At the first show, before the start documents open, OnOfferRecovery
    // offers what a run that did not end properly left behind; true when it was loaded (the
    // last run's documents are then not reopened). From then on RecoveryTimer (3000 ms) runs
    // OnRecoveryTimer, the recovery pass; a clean shut-down deletes the recovery folder.
    std::function<bool()> OnOfferRecovery;
    // The document that was in front when the last run closed ("Open Documents" and
    // "OpenDocIndex"); empty when none was.
    QString LastFrontDocument() const;
    std::function<void()> OnRecoveryTimer;
    QTimer& RecoveryTimer() { return FRecoveryTimer; }

    // The first start of the program for this user (the welcome wizard due, no layout kept
    // yet): the first window shows the File Explorer and Code Explorer and a document saying where
    // to begin.
    bool FirstStart() const { return FFirstWindow; }
    // Whether a first start opens those panels and that document: the program's choice, off for
    // windows made on their own.
    static bool GuideFirstStart;

    // Set while the window is being made, and once its close was asked for.
    static bool Creating;
    static bool ClosingRequested;
    // The settings export and import: the commands ask for them, and the window carries them
    // out as it closes (the export writes every setting into "settings.dat" and packs the
    // settings folder, the import unpacks an archive there), restarting the program when asked.
    static bool ExportRequested;
    static bool ImportRequested;
    static bool RestartRequested;
    // This run only moves imported settings from "settings.dat" into the per-user store: the
    // window stays invisible, closes at once and the program starts again.
    static bool ImportRun;
    // The configuration wizard of a first start ("ShowWelcome"), shown while the window is
    // made, after the settings are read and before the layout and the interface style are
    // applied. The program sets it; without it no wizard is shown and the setting stays.
    static std::function<void()> OnShowWelcome;
    // Starts the program again (tests replace it).
    std::function<void()> OnRestart;
    // The session is ending: the close runs as a user's close would, prompts included.
    bool FlagWindowsShuttingDown = false;
    // Ends the program as a logout that cannot wait for answers (TERM, HUP and INT): the
    // settings, the layout and the documents' list are written, every modified document's
    // recovery copy too (OnEndSession), and the window closes without a question. The
    // recovery folder stays for the next start to offer. True when the window closed.
    bool EndSession();
    bool SessionEnded() const { return FSessionEnded; }
    // Writes the recovery copies of every modified document now and closes the documents
    // without asking.
    std::function<void()> OnEndSession;

    // The settings are written SettingsSaveDelay ms after the last change noted here (a
    // command run, a dialog applied), so a crash later in the run keeps them; at once by
    // SaveSettingsNow. The writes are atomic, and a write that would change nothing is not made.
    void NoteSettingsChanged();
    bool SaveSettingsNow();
    QTimer& SettingsTimer() { return FSettingsTimer; }
    static constexpr int SettingsSaveDelay = 2000;
    // The next key release in any editor is not the editor's (the key went down elsewhere, in
    // a window that closed on it): ignored once.
    bool FlagLockEditorKeyUp = false;

    // Hints of exactly one blank, application-wide, are not shown.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The menu of the toolbars and menu bar: the toolbars to show, then what OnToolbarMenu adds
    // for the toolbar the menu was opened over (null over the menu bar or a bar's handle).
    QMenu* createPopupMenu() override;
    std::function<void(QMenu* Menu, QToolBar* Bar)> OnToolbarMenu;

    // The settings key of the documents open at the end of the last run.
    static const QString OpenDocumentsKey;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void setVisible(bool Visible) override;
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void PendingFilesTimerEvent();
    void OpenDocumentName(const QString& Name);
    void ReopenLastDocuments();
    void ApplyPlacement();
    void StorePlacement();
    void CommitData(QSessionManager& Manager);

    static TLarkwell* FMainForm;
    TShellStatusBar* FStatusBar;
    TDockSite* FDockSite;
    QWidget* FAddPanel;
    QComboBox* FEncoding;
    QLabel* FStatusPanelProject;
    QStringList FStartDocuments;
    QStringList FPendingFilesToOpen;
    QTimer FPendingFilesTimer;
    QTimer FTmpTimer;
    QTimer FRecoveryTimer;
    QTimer FSettingsTimer;
    bool FFlagOpeningFile = false;
    bool FEndingSession = false;
    bool FFirstStart = false;
    bool FFirstWindow = false;
    bool FSessionEnded = false;
    bool FShown = false;
    bool FLayoutLoaded = false;
    bool FClosed = false;

    // ---- Services the rest of the program calls (larkwellservices.cpp) ------------------------
    // Every one is safe without a document: it does nothing, or gives null, empty or 0. What they
    // need of the subsystems above the shell comes through the hooks here, which the program
    // sets; while a hook is empty its part of the work is not done, and where the user would
    // wait for a result a message says that it is not available.
public:
    // The active document's editor; null without one.
    TCustomEasyEdit* GetEditor() const;
    std::function<TCustomEasyEdit*()> OnGetEditor;
    // The keyboard focus to the active document's editor (its tab shown first); while the
    // document area is not on screen the selected panel takes it and the document's caret
    // comes back later (OnStartCaretReturn).
    void SetEditorFocus();
    std::function<void()> OnStartCaretReturn;
    // The visible floating windows, each with its active document, for UpdateAppTitle.
    std::function<QList<QPair<QWidget*, QWidget*>>()> OnFloatingWindows;
    // The Insert-key indicator shows the program's overwrite mode while an editor is active.
    void RefreshKeyboard();

    // Projects. The "Projects" list is made here and placed by whoever builds the toolbars;
    // choosing one of its entries switches to it.
    QComboBox* cbxProjects() const { return FProjects; }
    // Makes Name the current project (empty: none), telling the plug-ins before and after.
    void SwitchProject(const QString& Name);
    // Switches to the project the project dialog has just made (LastCreatedProjectName).
    void ActivateLastCreatedProject();
    // The folder image and link pickers open first, remembered for the current project too.
    void SetAssetsBrowseDir(const QString& Folder);
    static QString AssetsBrowseDir;
    static QString LastCreatedProjectName;
    // A plug-in signal without arguments: the projects' ("project_before_select",
    // "project_after_select", "project_edited", "project_deleted"), "ready" at the first
    // showing and "exit" at the start of the closing.
    std::function<void(const QString& Signal, const QVariant& Data)> OnPluginSignal;
    // Forgets the cached symbols of the current project.
    std::function<void()> OnResetProjectItemCache;
    // Makes a project current: false when it cannot be loaded; its root and browse folders. An
    // empty name makes none current.
    std::function<bool(const QString& Name, QString& RootFolder, QString& BrowseFolder)>
        OnSetCurrentProject;
    std::function<void(const QString& Name, const QString& Folder)> OnSaveProjectBrowseFolder;
    // The colours recorded for a project, one per line.
    std::function<QString(const QString& Name)> OnGetProjectColors;
    // True while a transfer to or from a site runs: the window does not close meanwhile (a
    // document waiting for its upload would lose what it sent).
    std::function<bool()> OnTransferBusy;
    // Before the window closes, after the transfer check: windows of the features that may be
    // working (the Browse FTP window) ask whether to stop; false keeps the program running. Not
    // asked when the session ends.
    std::function<bool()> OnToolWindowsMayClose;
    // The File Explorer: whether its command is checked, keeping its last folder, showing a
    // project.
    std::function<bool()> OnFileExplorerChecked;
    std::function<void()> OnFileExplorerRememberFolder;
    std::function<void(const QString& Name)> OnFileExplorerActivateProject;

    // Repeats the search with the find dialog's settings; true when a match was selected.
    bool FindText(bool Replace, bool ReplaceAll);
    std::function<bool(bool Replace, bool ReplaceAll)> OnFindText;

    // Opens the active document in an outside browser: through Launcher when given, else in
    // Program (may be empty: the desktop's own choice); untitled and changed documents are
    // offered a save first. Without a document Program is just started.
    void ExecFilePreview(const QString& Program,
                         const std::function<void(const QString& FileName)>& Launcher = {});
    // The address a PHP or eRuby preview needs: the folder mappings, the built-in web server
    // (for PHP only when it has its interpreter), else "preview.htm" beside the program.
    void PrepareWebserverIfNeeded(QString& Path);
    std::function<int()> OnActiveDocType;
    // Saves the active document (asking for a name when it has none).
    std::function<void()> OnSaveActiveDocument;
    // Writes the active document's preview copy and gives its name (empty on failure).
    std::function<QString()> OnUpdatePreviewFile;
    // The built-in web server: made (and started when asked); true when it runs. The address
    // of a file on it.
    std::function<bool(bool Start)> OnEnsureWebServer;
    std::function<QString(const QString& FileName)> OnGetWebServerUrl;
    // Whether the built-in web server has a PHP interpreter (php-cgi) to run pages with.
    std::function<bool()> OnWebServerRunsPhp;
    // Starts a program of the user's with its arguments (detached by default); false when it
    // could not be started.
    std::function<bool(const QString& Program, const QStringList& Arguments)> OnStartProgram;
    // A question over the window (OK/Cancel, else Yes/No): true for OK or Yes.
    std::function<bool(const QString& Text, bool OkCancel)> OnAskUser;

    // Uploads Editor's text to a site under RemoteName; once it is there the window counts as
    // saved (or closes when it was waiting for that), unless it changed again meanwhile.
    void SaveFileFtp(const QString& RemoteName, TCustomEasyEdit* Editor,
                     const TEncodingPtr& Encoding, QWidget* Window);
    std::function<void(const QString& RemoteName, const QString& Text, const TEncodingPtr& Encoding,
                       std::function<void(const QString& RemoteName)> Completion)>
        OnSaveTextToFtp;
    // A document window's own flags, by name; null when the window has none.
    enum TDocumentFlag { dfModifiedAfterTransfer, dfShouldCloseAfterFtpSave, dfIsDirty };
    std::function<bool*(QWidget* Window, TDocumentFlag Flag)> OnDocumentFlag;
    std::function<QWidget*(const QString& FileName)> OnFindDocumentWindow;
    std::function<TCustomEasyEdit*(QWidget* Window)> OnDocumentEditor;
    std::function<void(QWidget* Window)> OnRefreshDocumentCaptions;
    std::function<void(QWidget* Window)> OnDeleteRecoveryCopy;
    std::function<void(QWidget* Window)> OnCloseDocumentWindow;

    // Scope 1: the colour values of the active document's styles, sorted, one per line (empty
    // for a document that holds no CSS); any other scope: the current project's colours.
    void LoadCSSColors(int Scope, QString& Text);

    // Starts the debugger's listener on "DbgPHPPort" (made on first use); true when it listens
    // or a session runs. A busy port is reported to the user and gives false.
    bool DbgStartListening();
    std::function<std::unique_ptr<TDbgListener>()> OnCreateDbgListener;
    TDbgListener* DbgListener() const { return FDbgListener.get(); }

    // Writes Text in Encoding to a new copy in the private temporary folder for the hidden
    // preview parser (earlier copies deleted first); false when it could not be written.
    bool PrePareDocForParser(QString& FileName, const QString& Text, const TEncodingPtr& Encoding);
    void DeleteOldPrevFiles();
    const QStringList& OldPrevFilesList() const { return FOldPrevFilesList; }
    // Files the tools leave behind (the validator's upload copy), deleted when the window goes.
    QStringList TempFilesToDelete;
    // Loads a copy into the hidden preview parser. The load is done when PreviewLoadTag()
    // equals CommandNumber (negative while it loads; another load changes it).
    void LoadPreviewForSync(const QString& FileName, int& CommandNumber);
    // Called by the hidden preview parser when a load is complete.
    void PreviewForSyncLoaded();
    int PreviewLoadTag() const { return FPreviewLoadTag; }
    std::function<void(const QString& FileName)> OnLoadHiddenPreview;

    // 1, 2, 3, ... one new number per call.
    int GetNavBackItemCounter() { return ++FGlobalNavIdxCounter; }
    // The active document's previous and next view tab, round the ends.
    void PreviousCodeView();
    void NextCodeView();
    // The custom reserved words applied to the active document's highlighter.
    void RefreshParser();
    std::function<void()> OnRefreshParser;

    // For ClosedWindow: the preview commands' checks back to their settings and the document
    // commands off (with the last document); the Inspector cleared and the Code Explorer reset
    // when they are visible.
    std::function<void(bool Toolbar, bool Rulers, bool Synch)> OnResetPreviewCommands;
    std::function<void()> OnDisableDocumentCommands;
    std::function<void()> OnClearInspector;
    std::function<void()> OnResetCodeExplorer;

    // A fetched remote file: into the window that has it (caret and scroll kept), else into a
    // new window, which joins the recent files.
    void OpenFileWithText(const QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                          bool Modified);
    std::function<void(QWidget* Window, const QString& Text, bool Modified)> OnReloadDocumentText;
    // Makes a document window with Name as name and caption; gives its editor.
    std::function<TCustomEasyEdit*(const QString& Name, const QString& Text,
                                   const TEncodingPtr& Encoding, bool Modified)>
        OnCreateDocumentWithText;
    // The recent files changed (the "&Reopen" menu follows).
    std::function<void()> OnRecentFilesChanged;

    // The program's version: "major.minor.release.build" and its numbers.
    static QString Version();
    static int BuildNumber();
    static int MajorVersion();
    static int MinorVersion();
    // Documents are tabs here: there is no window arrangement to restore or swap.
    void RestoreMDI() {}
    void SwapActiveTDIWindow(QWidget* /*Window*/) {}

private:
    void CreateServices();
    void FtpSaveCompleted(const QString& RemoteName);
    bool AskUser(const QString& Text, bool OkCancel);
    QString ActiveDocumentName() const;
    int ActiveDocType() const;

    QComboBox* FProjects = nullptr;
    int FGlobalNavIdxCounter = 0;
    int FPreviewLoadTag = 0;
    QStringList FOldPrevFilesList;
    // Shared only for the incomplete type; the window alone holds it.
    std::shared_ptr<TDbgListener> FDbgListener;
    // The tool panels around the document area and the layout files of the layouts folder:
    // "Default.lmd" read as the window is first shown and written at closing, "HiddenPanels.ini"
    // while Hide Panels is on, "docs.xml" (the document zones) through the document service.
public:
    TToolPanels* ToolPanels() const { return FToolPanels; }
    // Writes or restores the document area's zones; a file that is missing or cannot be read
    // changes nothing.
    std::function<void(const QString& FileName)> OnSaveDocumentZones;
    std::function<void(const QString& FileName)> OnLoadDocumentZones;

private:
    void CreateToolPanels();
    void LoadToolPanelLayout();
    void ToolPanelsShown();
    void SaveToolPanels();
    void SaveHiddenToolPanels();
    TToolPanels* FToolPanels = nullptr;
    bool FOpenedLastFiles = false;
};
