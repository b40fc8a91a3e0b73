#pragma once
// The main data module: the one non-visual object the whole program shares. It owns one
// highlighter per language, the common file, font and colour dialogs, the image lists in their
// pixel sizes and the message catalogue's translation, and carries the shell services that have
// no better home: Ctrl+Tab between documents, the clipboard watch, the list of recently closed
// documents, the trimming of "memory.ini", the indentation helpers, the print settings, the
// prompt for a new file name, the screen-scale helpers and the settings archive.
//
// The program makes it once, after the splash window and before the command table, and reaches
// it through DataMain(). Everything here runs on the UI thread.
#include "shell/filetypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QColorDialog;
class QFileDialog;
class QFontDialog;
class QWidget;
class TCustomEasyEdit;
class TCustomImageList;
class TEasyEditorParser;
class TEasyUndoList;
class TQmDpiImageList;

// The screen's scale against 96 dots per inch: 1.0, or more on a denser screen. Set when the
// data module is made; dialogs scale their fixed item heights by it.
extern double ScreenScaleFactor;

// The number of highlighter components.
inline constexpr int HighlighterCount = 24;

// The filters of the open dialogs for web documents and for pictures ("caption|masks|...").
extern const char* const WebDocumentsFilter;
extern const char* const PicturesFilter;

class TDataMain : public QObject {
    Q_OBJECT
public:
    explicit TDataMain(QObject* Parent = nullptr);
    ~TDataMain() override;

    // ---- Highlighters -------------------------------------------------------------------------
    // The component names, "HTMLParser" ... "SVGParser", in the module's order.
    static const std::array<const char*, HighlighterCount>& HighlighterNames();
    // The highlighter of that component name; none for an unknown name.
    TEasyEditorParser* ParserByName(const QString& ComponentName) const;
    // The lookup InitFileTypeGroups takes.
    THighlighterLookup HighlighterLookup() const;
    // The highlighter a file gets (by its file-type group), made ready; none when no highlighter
    // fits.
    TEasyEditorParser* ParserForFile(const QString& FileName);

    // Makes a highlighter ready: its rule file of "data/parsers/" beside the program, the CSS
    // property list written into it, the default, replacement and stored styles, the colour
    // preview and JSX callbacks. Nothing when its rules already hold more than one line.
    void InitParserScript(TEasyEditorParser* TheParser);
    // Writes the CSS properties of the chosen CSS definition between the lines "//@@@CSS" and
    // "//CSS@@@" of TheRules; without both markers, or without a property list, nothing changes.
    void InitParserCustomReswords(QStringList& TheRules) const;
    // The default styles, the user's replacement rule file and the stored colours.
    void InitParserStyles(TEasyEditorParser* TheParser);
    // How many rule files InitParserScript has read (tests count the loads).
    int RuleFileReads() const { return FRuleFileReads; }

    // ---- Dialogs (made on first use) ----------------------------------------------------------
    QFileDialog* OpenDialog();
    QFileDialog* SaveDialog();
    QFileDialog* OpenDialogAC();
    QFileDialog* OpenPictureDialogAC();
    QFontDialog* FontDialog();
    QColorDialog* ColorDialog();

    // ---- Translation --------------------------------------------------------------------------
    // The interface language: "English", the only one until a translation file exists.
    QString InterfaceLanguage() const { return FLanguage; }
    // Chooses a language and re-translates the message catalogue; a language the translation
    // file "lang/Languages.sib" does not hold (or a missing file) gives English.
    void SetInterfaceLanguage(const QString& Language);
    // Sets every message of the catalogue to the chosen language's text, keeping a message
    // whose translation is missing.
    void UpdateStrings();

    // ---- Image lists --------------------------------------------------------------------------
    // The list of that name ("FileImages16", "DialogImages" ...), none when there is none.
    TCustomImageList* ImageList(const QString& Name) const;

    // ---- Closed documents ---------------------------------------------------------------------
    // Appends a closed document's name, or moves an equal one (letter case aside, first
    // spelling kept) to the end. Untitled documents ("*" first) and empty names stay out.
    void AddToClosedTabsList(const QString& S);
    // Removes the first entry equal to S, letter case aside.
    void RemoveFromClosedTabsList(const QString& S);
    // The last closed document, empty when none.
    QString GetLastClosedTab() const;

    // ---- Clipboard ----------------------------------------------------------------------------
    void StartClipboardMonitoring();
    void StopClipboardMonitoring();
    // A text that reaches the clipboard and differs from the last one becomes ClipboardBuff
    // and is handed to OnClipboardText (the clipboard history). Other formats are ignored.
    void ClipboardChanged();

    // ---- New file names -----------------------------------------------------------------------
    // Asks for a file name until it is valid or the user cancels; the full path in AFolder, or
    // empty on cancel or when the user will not replace an existing file.
    QString SaveFileFromIQ(const QString& ACaption, const QString& APrompt, const QString& AFolder,
                           const QString& AValue);

    // ---- Printing -----------------------------------------------------------------------------
    // Fills the shared print settings from the program's settings; the font is the active
    // editor's (ActiveEditor), when there is one.
    void SaveGeneralPrintSettings(bool ForceColorless);

    // ---- Settings archive ---------------------------------------------------------------------
    // Packs the per-user settings folder into SettingsExportFile. Outside portable mode the
    // folder's "settings.dat" (written by this exporting run only) is deleted afterwards; in
    // portable mode it is the live store and stays, only its export mark is cleared. Errors show
    // strSettingsError.
    void SettingsExport();
    // Unpacks SettingsExportFile, when it exists, into the per-user settings folder; a refused
    // or failed import leaves the folder as it was and shows strSettingsError.
    void SettingsImport();

    // ---- Fields -------------------------------------------------------------------------------
    // The last clipboard text that reached the clipboard history.
    QString ClipboardBuff;
    // The page the Preferences dialog showed last.
    int MemLastPrefPage = 0;
    // The last recorded keyboard macro.
    std::unique_ptr<TEasyUndoList> RecordedMacro;
    // The editor in which a macro is being recorded.
    QPointer<QWidget> CurrMacroWindow;
    // The ".szip" archive of a pending settings export or import.
    QString SettingsExportFile;
    // A command has just chosen the save dialog's folder; the next save-as keeps it.
    bool RecentlySetSaveDialogFolder = false;
    // File names of recently closed documents, oldest first.
    QStringList RecentlyClosedTabs;

    // The panel the save dialog shows below its own controls while it is open (the main
    // window's encoding choice) and the window it goes back to afterwards.
    QWidget* SaveDialogPanel = nullptr;
    QWidget* SaveDialogPanelOwner = nullptr;

    // ---- Hooks to the rest of the program -----------------------------------------------------
    // The active document's window and editor; none before the main window exists.
    std::function<QWidget*()> ActiveDocumentWindow;
    std::function<TCustomEasyEdit*()> ActiveEditor;
    // The next and previous document commands (Ctrl+Tab, Ctrl+Shift+Tab inside a document).
    std::function<void()> OnTabNext;
    std::function<void()> OnTabPrevious;
    // Enables the reopen-closed-document command: true when the closed list is not empty.
    std::function<void(bool Enabled)> OnReopenClosedEnabled;
    // A new clipboard text for the clipboard history.
    std::function<void(const QString& Text)> OnClipboardText;
    // The one-line input dialog: false on cancel. Tests answer in its place.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> InputQuery;
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& Text)> AskYesNo;

    // The application's event filter: Ctrl+Tab and Ctrl+Shift+Tab while the focus is inside
    // the active document run OnTabNext / OnTabPrevious and go no further.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MakeImageLists();
    void ReopenClosedChanged();
    std::unique_ptr<QFileDialog> MakeFileDialog(const QString& Filter, bool Save) const;

    std::array<std::unique_ptr<TEasyEditorParser>, HighlighterCount> FParsers;
    std::unique_ptr<QFileDialog> FOpenDialog;
    std::unique_ptr<QFileDialog> FSaveDialog;
    std::unique_ptr<QFileDialog> FOpenDialogAC;
    std::unique_ptr<QFileDialog> FOpenPictureDialogAC;
    std::unique_ptr<QFontDialog> FFontDialog;
    std::unique_ptr<QColorDialog> FColorDialog;
    QString FLanguage = QStringLiteral("English");
    int FRuleFileReads = 0;
    bool FWatchingClipboard = false;
};

// The program's data module; none before it is made and after it is gone.
TDataMain* DataMain();

// Cuts "memory.ini" of the per-user settings folder down to its last 99 sections (the oldest
// come first). A missing file stays missing.
void TrimMemoryFile();
// One indentation step: "BlockIndent" blanks with "TabsToSpaces", else a tab.
QString GetIndentString();
// The length of S with every tab counted as "TabSize" blanks.
int GetTabExpandedLength(const QString& S);

// Screen scaling, from the dots per inch the image lists choose their sets by.
int ScaleToDpi(int Pixels);
bool IsHighDpi();
double GetDpiScale();
// The list of the same family for the screen's scale: a name ending in "16" or "32" becomes
// "24"/"48" from 150 % and "32"/"64" from 200 %; that list is looked for beside List (its
// parent's children), then in the data module. List itself when there is none.
TCustomImageList* GetDpiImageList(TCustomImageList* List);

// The save dialog's answer to a change of file type: with a mask other than "*" and "*.*" its
// extension becomes the default and replaces the typed name's; otherwise the default is
// cleared and the name loses its extension. An empty name stays empty.
void SaveDialogTypeChange(const QString& Mask, QString& FileName, QString& DefaultExt);
