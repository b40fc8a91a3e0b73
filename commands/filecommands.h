#pragma once
// The File menu's commands over the active document window: new documents, open, save, close,
// delete, print and print preview, reopening a closed tab, the comparison with the remote copy
// and the settings export and import. The commands whose subsystem is not part of the program
// (templates dialog, projects, remote sites) are connected only when their hook is set, so that
// the menus show them disabled rather than doing nothing.
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QPrintDialog;
class QPrinter;
class TChildForm;
class TDataActions;
class TEasyPrintPreview;
class TLarkwell;
struct TNewDocType;

struct TFileCommandHooks {
    // The templates dialog: false when it has no templates to offer (the message follows).
    std::function<bool()> OnNewFromTemplate;
    // Downloads the remote copy of a saved local file of the current project and reloads its
    // document; false when the file belongs to no project.
    std::function<void(TChildForm* Form)> OnReloadFromFtp;
    // The comparison of a saved file with its remote copy through the external tool.
    std::function<void(const QString& FileName)> OnCompareWithRemote;
    // The File Explorer's folder tree reads the disk again (while the explorer is shown).
    std::function<void()> OnRefreshFileExplorer;
    // The file dialogs of the settings transfer: true with Name set when the user chose one.
    std::function<bool(bool Export, QString& Name)> OnAskSettingsFile;
    // The print dialog over the printer and page range: true when confirmed. None: exec().
    std::function<bool(QPrintDialog& Dialog)> OnExecPrintDialog;
    // The pages given to the printer (0-based, inclusive) and how often; none: printed.
    std::function<bool(TEasyPrintPreview& Engine, int From, int To, int Copies)> OnPrintPages;
    // The print preview window shown modally; none: the window over the active editor.
    std::function<void()> OnShowPrintPreview;
    // The printer the preview lays its pages out for, before its paper is read (a test sets its
    // paper, or throws as a failing printer driver would).
    std::function<void(QPrinter& Printer)> OnPrinterPaper;
    // The printer setup dialog; none: the platform's page setup dialog.
    std::function<void()> OnPrintSetup;
};
TFileCommandHooks& FileCommandHooks();

// Connects the file commands to the table's actions; the names of the commands connected.
QStringList ConnectFileCommands(TDataActions& Actions, TLarkwell& Window);

// A quick new document from the "css", "php" or "htm" section of "data/newdoc.ini": its
// template in the per-user templates folder (empty text without one) and its extension
// (the section name when the section gives none). TableFile replaces the program's table.
TChildForm* NewQuickDocument(const QString& Section, const QString& TableFile = QString());
// An entry of the New Document list: its template and its extension (the section name when it
// gives none).
TChildForm* NewDocumentOfType(const TNewDocType& Type);
// The New Document list: one entry per type of "data/newdoc.ini", in the table's order.
void FillNewDocumentList(QMenu* List);
// Closes every document window, the last first, until one stays open; the no-document state
// follows when none is left. False when a window stayed open.
bool CloseAllDocumentWindows(TLarkwell& Window);
// Closes every window but the active one, the last first, until one stays open.
bool CloseOtherDocumentWindows(TLarkwell& Window);
// Moves the active document's file to the trash after asking, and closes its window.
void DeleteActiveDocumentFile();
// Dark when 0.299 red + 0.587 green + 0.114 blue falls below 190.
bool IsDarkPrintBackground(const QColor& Background);
// Prints the active document through the print dialog; Silent asks nothing about a dark
// colour scheme (the preview's print button, whose window already asked).
void PrintDocument(bool Silent);
// The print preview of the active document.
void ShowPrintPreview();
// Compares the active document's file with its remote copy, saving it first when needed.
void CompareActiveWithRemote();
// The settings export and import: the file chosen, the request noted, the other command
// disabled; the main window closes (and restarts after an import) when the user agrees.
void RequestSettingsExport(TDataActions& Actions, TLarkwell& Window);
void RequestSettingsImport(TDataActions& Actions, TLarkwell& Window);
