#pragma once
// The program's settings: one program-wide record of every value the settings store keeps under
// the program's key, each with its built-in default, the one table that says where each value
// lives and how it is typed, and the loader and saver built over that table.
//
// LoadGlobalSettings runs once while the main window is being made, after the file-type groups
// exist; SaveGlobalSettings runs when the Preferences are applied and at shut-down. A value the
// store does not hold leaves its member at the default. A stored value whose text does not read
// as its type keeps the default too, is listed by BadSettingValues(), and is not overwritten by
// the next save unless the member was changed since: the user's text is never silently lost.
#include "shell/constants.h"
#include "shell/formplacement.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TRegistryAPI;

// Colour values are 0x00BBGGRR; 0xFF0000nn names system colour nn.

// The twelve editor colours of one colour mode.
struct TGeneralColors {
    int FocusedColor = 0x00BFFFFF;
    int BookmarkedColor = 0x00FFEEDD;
    int ErrorLineColor = 0x00DCDCFF;
    int BracketMatchColor = 0x00FFCC99;
    int BlockMatchColor = 0x00BFFFBF;
    int BlockMatchErrorColor = 0x00DCDCFF;
    int SelectedMatchColor = 0x003CC7FF;
    int MarginColor = 0x00E6E6E6;
    int GutterColor = ColorNone;
    int LineNumberColor = 0x00808080;
    // System colour 16, the button shadow.
    int FmtMarkColor = int(0xFF000010u);
    int IndentLineColor = 0x00C0C0C0;

    bool operator==(const TGeneralColors&) const = default;
};
// The defaults of the dark set.
TGeneralColors DefaultDarkColors();

// Every stored setting of the program, named after its value name. Values of the same name in
// two sub-keys carry the sub-key as a prefix (HTML's "AutoComplete" is HtmlAutoComplete).
struct TAppSettings {
    // "General": start-up and the panels of other parts of the program.
    bool ShowWelcome = true;
    bool HideSplashScreen = false;
    QString InterfaceLanguage = QStringLiteral("English");
    // The open dialog's initial folder.
    QString OpenDlgDir;
    int FilexSplitter = 35;
    QString FilexDirectory;
    int FilexView = 0;
    int FilexFileSort = 0;
    QString FilexTreeRoot;
    QString FilexFilter = QStringLiteral("*");
    bool FilexProject = false;
    bool ShellMenu = false;
    bool ViewDetails = false;
    bool FTPViewDetails = false;
    bool ShowHiddenFiles = true;
    int ftpMainPanelLeftRatioPercent = 50;
    int ftpMainLocalView = 1;
    int ftpMainRemoteView = 1;
    int ftpMainLocalSort = 0;
    int ftpMainRemoteSort = 0;
    int ftpMainLocalFirstColWidth = 0;

    // "Settings": editor display.
    bool HighlightSyntax = true;
    bool WordWrap = false;
    bool ClickableURL = false;
    bool HiddenCharacters = false;
    bool HighlightBrackets = true;
    bool HighlightTokens = true;
    bool HighlightSelectedWord = true;
    bool CodeCollapse = false;
    // Never on together with CodeCollapse.
    bool CodeCollapse2 = false;
    bool MiniMap = true;
    bool IndentLinesVisible = true;
    bool ShowGutter = true;
    bool LineNumbers = true;
    bool ShowMargin = true;
    int Margin = 90;
    bool HighlightFocused = true;
    bool HighlightBookmarked = true;
    bool InlineColorPreview = true;
    int PreviewTimer = 3;

    // "Settings": editing.
    bool AutoIndent = true;
    bool SmartTabs = false;
    bool TabIndent = true;
    bool TabsToSpaces = true;
    int TabSize = 4;
    int BlockIndent = 4;
    bool SmartHome = false;
    bool CursorTraverse = false;
    bool LeaveTrailSpaces = false;
    bool AutoReplace = true;
    bool SmartButton = true;
    bool AutoComplete = true;
    int AutoCompleteDelay = 1000;
    bool CurlyBracketAutoComplete = true;
    bool CurlyBracketAutoIndent = true;
    bool SquareBracketAutoComplete = true;
    bool optRoundBracketAutoComplete = true;
    bool SingleQuoteAutoComplete = true;
    bool DoubleQuoteAutoComplete = true;
    bool ReindentOnPaste = true;
    bool SilentSyntaxChckPHP = true;
    bool SilentSyntaxChckJavaScript = true;

    // "Settings": documents, start and shut-down, panels.
    QString DefTemplate;
    // Folder of preview files; empty means the private temporary folder. The loader starts it
    // at that folder and a "Settings" sub-key without the value empties it.
    QString TempDir;
    QString DocType = QStringLiteral("PHP");
    bool NoSavePrev = true;
    int StartOpen = 0;
    int OpenDocIndex = 0;
    int ExitSave = 0;
    bool RememberBookmarks = true;
    bool RememberCursorPos = true;
    bool RememberPreviewFile = true;
    QString SelectedProject;
    int UIStyle2 = 0;
    bool LockToolbars = false;
    bool ShowTabClose = true;
    bool InspectorSort = false;
    bool ExplorerSwitch = true;
    bool ExplorerSort = false;
    bool TidyErrorsOnly = false;
    // Tidy's option reference: the task editor's Help opens it with the focused option's name
    // as the anchor; empty: no page. The default is the reference of the Tidy release Debian
    // ships.
    QString TidyOptionHelp = QStringLiteral("https://api.html-tidy.org/tidy/quickref_5.6.0.html");
    // The command usage text; the main window parses it and puts TActionUse's text back
    // before a save.
    QString ActionStat;

    // "Settings": find and print.
    bool FindDocked = true;
    bool NotifyFind = true;
    bool CloseFind = false;
    bool FindEntireScope = false;
    bool FindWrap = false;
    bool CloseFindInFiles = true;
    bool FindAdvanced = true;
    bool FindCurrentProjectPreselected = false;
    bool WrapLongLines = true;
    bool PrintHighlighted = true;
    bool BlackAndWhite = false;
    bool PrintLineNumbers = false;

    // "Colors" and "ColorsDark".
    TGeneralColors Colors;
    TGeneralColors ColorsDark = DefaultDarkColors();

    // "HTML".
    bool HtmlAutoComplete = true;
    bool HtmlAutoIndent = true;
    bool UpperCaseTags = false;
    bool UpperCaseTagNames = false;
    bool UseStrong = false;
    bool UseEm = false;
    bool UseDoctype = true;
    QString HTMLSpec = QStringLiteral("HTML 5");
    bool JSExGetVars = false;
    bool JSExCategorize = false;

    // "CSS".
    QString CSSSpec = QStringLiteral("CSS Actual");
    int RuleFormat = 1;
    bool CompleteBraces = true;
    bool InsertEmptyLine = true;
    bool CSSSelSeparate = false;
    bool CSSSelCategorize = false;
    bool CSSExGetVarReferences = false;
    bool AutoToolbar = false;

    // "PHP".
    QString PHPExe;
    QString PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    bool PHPAutoAC = true;
    bool PHPExGetVars = false;
    bool PHPExGroupVars = false;
    bool PHPTag = true;
    int DbgPHPOutput = 0;
    QString DbgPHPParams;
    QString DbgPHPSession = QStringLiteral("larkwell");
    int DbgPHPPort = 9000;
    bool DbgPHPListen = false;

    // "Tools": preview, browsers and tools.
    QString IExplore;
    QString FireFox;
    QString Opera;
    QString Chrome;
    QString Edge;
    QString DefPreview;
    // Index of the default browser in the Preferences list.
    int Default = 0;
    // A TPreviewBrowser; only the low byte of the stored integer counts.
    int PreviewBrowser = 1;
    bool PreviewToolbar = true;
    bool PreviewRulers = true;
    bool PreviewSynch = false;
    bool PreviewTabs = true;
    bool PreviewWinRulers = true;
    int PreviewWinSize = 0;
    bool RefreshPreviewOnSave = true;
    bool NoDebugger = true;
    bool UseMappings = true;
    bool UseWebServer = true;
    bool HidePanels = false;
    bool SpellAutoCheck = false;
    // The spell checker's dictionary (a hunspell language name).
    QString SpellLanguage = QStringLiteral("en_US");
    bool WatchClipboard = true;
    QString DiffPath;

    // "Tools": AI assistant and account.
    QString AIEngine;
    int AICreditsLeft = 0;
    bool AIShowPreview = true;
    bool AIPreviewPreferDiff = false;
    // Line breaks are CR LF in memory; the store holds "|||" for each.
    QString AIUserContext;
    bool AIRememberAddFileSelection = false;
    bool AIEnableTools = true;
    int AIToolsReadPermission = 1;
    int AIToolsWritePermission = 1;
    int AIToolsSearchPermission = 1;
    int AIToolsBrowsePermission = 1;
    QString AICurrentConversationFile;
    QString AccountUsername;
    // Plain in memory; stored scrambled.
    QString AccountPassword;
    QString AccountToken;
    bool AutoLoginIfLoggedOut = false;
    // The base addresses of the AI service (its methods follow, "ai-prompt", ...) and of the
    // account service (its methods follow with ".php"); empty: not set up.
    QString AIServiceAddress;
    QString AccountServiceAddress;

    // "Font": the editor font.
    QString FontName = QStringLiteral("Consolas");
    int FontSize = 11;
    // The store held a font: the editors start with it instead of the program's default.
    bool FontStored = false;

    // "Files". New documents get LF line breaks on this system.
    int OnChanged = 0;
    int TextFormat = 1;
    int DefaultEncoding = 2;
    bool AnsiUtf8 = false;
    bool Backups = false;
    QString BackupDir;
    bool CrashRecovery = true;

    // "Files\Types": the extensions offered for association; the groups' own lists live in
    // FileTypeGroups.
    QString Associations = QStringLiteral("htm,html,css,scss,less,js,php,twig,tpl,xml,md");
};
extern TAppSettings AppSettings;

// The main window's stored position; the main window applies it and fills it back before
// SaveGlobalSettings. Valid: the loader found the "General" key, or the window filled it; the
// save writes the position only then.
extern TFormPlacement MainWindowPlacement;
// The AI assistant's add-file dialog and change-preview window; Valid only when stored.
extern TFormPlacement AIAddFilePlacement;
extern TFormPlacement AIPreviewPlacement;
// True when this run is the first of the program's major version (nothing stored under
// "VersionRun" + the major version number).
extern bool FirstRunOfVersion;
// The build number the last run of this major version stored; 0 when none.
extern int LastVersionRun;

// The twelve colours the document windows use: the set of the active mode.
extern TGeneralColors GeneralColors;
// The interface is in dark mode; the colours and highlighter styles follow it.
extern bool DarkInterfaceActive;
// Copies Colors or ColorsDark, by DarkInterfaceActive, into GeneralColors.
void SetGeneralColorsDarkOrLight();

// The environment lists the loader checks and migrates: the open and save dialogs' file types
// (name=value lines) with the filters built from them, and the known HTML and CSS
// specification names. An empty specification list checks nothing.
extern QStringList OpenDialogTypes;
extern QStringList SaveDialogTypes;
extern QString OpenDialogFilter;
extern QString SaveDialogFilter;
extern QStringList HTMLSpecList;
extern QStringList CSSSpecList;
// The AI models offered, one per line; a stored engine that is not part of it is replaced.
extern QString AIModelListText;
// A stored engine name that is no whole line of AIModelListText becomes the default engine.
void CheckAIEngine(QString& Engine);

// Screen and desktop size in pixels. The screen gives the default window size, the desktop the
// limit beyond which a stored position is moved back. Tests replace the provider.
struct TDesktopMetrics {
    QSize Screen;
    QSize Desktop;
};
extern std::function<TDesktopMetrics()> DesktopMetricsProvider;
TDesktopMetrics CurrentDesktopMetrics();
// The place of a window nothing is stored for: 20, 20 and five sixths of the screen.
void SetDefaultPlacement(TFormPlacement& P, const TDesktopMetrics& M);

// How a setting is stored.
enum class TSettingType { Bool, Int, String };
enum TSettingFlag : unsigned {
    sfNone = 0,
    // A path: stored with PathToPortable, read with PathFromPortable.
    sfPortable = 1,
    // Read even when missing: an existing sub-key without the value gives an empty text.
    sfReadMissing = 2,
    // Stored scrambled with ScrambleText.
    sfScrambled = 4,
    // Line breaks stored as "|||".
    sfLineBreaks = 8,
};

// One row of the settings table. Ref gives the member of a settings record (or, for the few
// values another part of the program owns, that part's variable).
struct TSettingDescriptor {
    const char* SubKey;
    const char* Name;
    TSettingType Type;
    bool& (*BoolRef)(TAppSettings&) = nullptr;
    int& (*IntRef)(TAppSettings&) = nullptr;
    QString& (*StringRef)(TAppSettings&) = nullptr;
    unsigned Flags = sfNone;

    // "Sub-key\Value".
    QString Path() const;
};
// Every table-driven setting, in load and save order. The window positions, "VersionRun",
// the font, the file-type groups' extension lists and the parser rule files are read and
// written by their own steps around the table.
const std::vector<TSettingDescriptor>& SettingDescriptors();

// The store's text of a setting's value in Settings, as the saver writes it (paths portable,
// passwords scrambled, line breaks coded).
QString SettingStoredText(const TSettingDescriptor& D, TAppSettings& Settings);

// The key of the program's settings below HKEY_CURRENT_USER, with a trailing "\".
extern const QString SettingsRootPath;

// Reads every setting. Raises nothing; a value that does not read as its type keeps its default
// and is listed by BadSettingValues().
void LoadGlobalSettings();
// Writes every setting, then the highlighter styles and the parser rule files. A value whose
// stored text was bad at load is left alone unless its member changed since.
void SaveGlobalSettings();
// "HideSplashScreen" and "InterfaceLanguage", when stored, before the main window exists.
void ReadStartupSettings();
// Writes "AICurrentConversationFile" at once; errors are ignored.
void SaveCurrentConversationFile();

// The "Sub-key\Value" names of the stored values the last load could not read as their type.
QStringList BadSettingValues();

// Read the open key's value Name into Value when it is stored and reads as the type; a value
// that does not is listed as bad (under the sub-key the loader opened) and Value is kept. True
// when Value was read.
bool ReadBoolIfExists(TRegistryAPI& Store, bool& Value, const QString& Name);
bool ReadIntIfExists(TRegistryAPI& Store, int& Value, const QString& Name);
QString ReadStringIfExists(TRegistryAPI& Store, QString& Value, const QString& Name);

// Parses a stored value's text: an integer in decimal or "0x" hex; a Boolean as an integer,
// non-zero true. False when the text is not one.
bool ParseStoredInt(const QString& Text, int& Value);
bool ParseStoredBool(const QString& Text, bool& Value);

// Puts every setting, placement, colour set, environment list and the bad-value list back to
// the state before any load (tests, and a settings import that starts over).
void ResetGlobalSettings();

// The migrations of older settings. Each changes only what still lacks the added entries.
// The groups "HTML" and "JavaScript" get "vue" and "jsx".
void AddVueAndJsxExtensions();
// "md" joins the associated extensions.
void AddMarkdownAssociation();
// Adds the Markdown entries to the open and save dialogs' file types; each flag is set when
// its list changed.
void AddMarkdownDialogTypes(QStringList& OpenTypes, QStringList& SaveTypes, bool& OpenChanged,
                            bool& SaveChanged);
