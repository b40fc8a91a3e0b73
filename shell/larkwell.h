#pragma once
// The main window: menus, toolbars, the document area, the tool panels' dock frame and the
// status bar, and the start-up and shut-down work that follows the program's entry. It reads
// the settings when it is made, opens the start documents when it is first shown, queues the
// documents a later start hands over and the files dropped on it, and at closing remembers the
// open documents and writes the settings back.
//
// The document windows belong to the document service; until it exists the window reaches the
// documents through the On... hooks, which the program sets.
#include "shell/statustexts.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

class QComboBox;
class QLabel;
class QSessionManager;
class TDockSite;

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
    // The title names the active document.
    void UpdateAppTitle();
    // The Insert-key indicator follows the active editor's overwrite mode.
    void RefreshKeyboard(bool Overwrite);
    // The active document changed; a document window closed (the document commands go off
    // with the last one).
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

    // Crash recovery. At the first show, before the start documents open, OnOfferRecovery
    // offers what a run that did not end properly left behind; true when it was loaded (the
    // last run's documents are then not reopened). From then on RecoveryTimer (3000 ms) runs
    // OnRecoveryTimer, the recovery pass; a clean shut-down deletes the recovery folder.
    std::function<bool()> OnOfferRecovery;
    std::function<void()> OnRecoveryTimer;
    QTimer& RecoveryTimer() { return FRecoveryTimer; }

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
    // Starts the program again (tests replace it).
    std::function<void()> OnRestart;
    // The session is ending: the close runs as a user's close would, prompts included.
    bool FlagWindowsShuttingDown = false;

    // Hints of exactly one blank, application-wide, are not shown.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // The settings key of the documents open at the end of the last run.
    static const QString OpenDocumentsKey;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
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
    bool FFlagOpeningFile = false;
    bool FShown = false;
    bool FClosed = false;
};
