#pragma once
// The Preferences dialog: the one place where the user edits the program's settings. A
// navigator tree on the left, a caption bar and one page of controls per settings area on the
// right (30 pages). Showing the dialog copies the settings, the environment lists, the
// file-type groups' extensions and the highlighters' styles into the controls; OK and Apply
// copy them back, apply them to the running program and save them; Cancel copies nothing back.
// A few things take effect at once and stay after Cancel: the editor font, the account
// requests, the custom highlighter scripts and the dialogs of other parts of the program.
//
// The pages' controls are named after the settings they show ("cbCursorTraverse",
// "seTabSize", ...), the colour swatches "pnl" + the colour's name.
#include "commands/aiendpoints.h"
#include "commands/customscriptdialog.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TEasyEditorParser;

class TfmPreferences : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreferences(QWidget* Parent = nullptr);
    ~TfmPreferences() override;

    // The dialog that exists now, none when none does (at most one exists at a time).
    static TfmPreferences* Instance();

    // ---- Pages --------------------------------------------------------------------------------
    // Selects the node of a caption: a top-level caption, or a group caption, " - " and a
    // child's caption (translated texts). Nothing for a caption no node has.
    void SelectPage(const QString& Caption);
    // The first node whose caption ("group - child" for a child) is Caption; none when absent.
    QTreeWidgetItem* GetItemByName(const QString& Caption) const;
    // A translated caption for a node and page known by their English caption.
    void TranslateItemAndPage(const QString& Translated, const QString& English);
    // Shows a page; Group names the file-type group of the "Document Types" page.
    void ShowPage(int Page, const QString& Group);
    // The page index of a caption, -1 when no page bears it.
    int PageIndex(const QString& Caption) const;
    QString PageCaption(int Page) const;
    int CurrentPage() const;
    // The node's index in the navigator read from the top, children included; -1 for none.
    int AbsoluteIndex(const QTreeWidgetItem* Item) const;
    QTreeWidgetItem* ItemAtAbsoluteIndex(int Index) const;

    // ---- Showing and applying
    // --------------------------------------------------------------------- Fills the pages from
    // the settings (the first show runs it).
    void FormShow();
    // OK (Close) and Apply: the controls into the settings, applied and saved.
    void ApplySettings(bool Close);
    // The Account page from the stored account.
    void AccountToControls();
    // The colour page's languages, loaded on its first visit.
    void LoadColorPage();
    bool ColorPageLoaded() const;
    // The colour page's element list for its language.
    void LanguageChosen();
    void ElementChosen();
    // The default-browser list from the browsers as they stand on the page.
    void InitDefPrevBox();

    // ---- Working data -------------------------------------------------------------------------
    struct TParserEntry {
        std::unique_ptr<TEasyEditorParser> Parser;
        QString Name;
        // The entry of the program's language list (its custom script name).
        int Index = -1;
    };
    std::vector<TParserEntry> ParserArray;
    TEasyEditorParser* CurHighlighter = nullptr;
    // group name = comma list of extensions, one line per file-type group.
    QStringList TempFileExts;
    int ShownGroupIndex = -1;
    bool FlagNeedAssoc = false;
    bool FlagSelectIndex = true;
    bool LockParser = true;
    bool AlreadyUpdatedRemainingCredits = false;
    QString AIUserContextDefaultPlaceholderText;
    // Focused when the dialog is shown, then cleared.
    QPointer<QWidget> InitialFocusControl;
    // Opened for a comparison without a tool: an empty tool field gets the first one found.
    bool OfferDiffTool = false;

    // ---- Frame --------------------------------------------------------------------------------
    QTreeWidget* tvNavigator = nullptr;
    QLabel* lbCaption = nullptr;
    QStackedWidget* Pages = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

    // ---- Controls the pages' logic works on -----------------------------------------------------
    QLabel* pnlFont = nullptr;
    QPushButton* btnFont = nullptr;
    QListWidget* lbElements = nullptr;
    QComboBox* cbLanguage = nullptr;
    QLabel* pnlForeground = nullptr;
    QLabel* pnlBackground = nullptr;
    QLabel* lbPreview = nullptr;
    QCheckBox* cbBold = nullptr;
    QCheckBox* cbItalic = nullptr;
    QCheckBox* cbUnderline = nullptr;
    QCheckBox* cbStrikeOut = nullptr;
    QPushButton* btnAdvancedTools = nullptr;
    QPushButton* btnOpenScheme = nullptr;
    QPushButton* btnSaveScheme = nullptr;
    QTreeWidget* lvAutoReplace = nullptr;
    QPushButton* btnReplaceAdd = nullptr;
    QPushButton* btnReplaceEdit = nullptr;
    QPushButton* btnReplaceDelete = nullptr;
    QLineEdit* edBackupDir = nullptr;
    QRadioButton* rbBackupSameFolder = nullptr;
    QRadioButton* rbBackupThisFolder = nullptr;
    QTreeWidget* lvAssoc = nullptr;
    QLineEdit* edAssoc = nullptr;
    QTreeWidget* lvOpenTypes = nullptr;
    QTreeWidget* lvSaveTypes = nullptr;
    QLineEdit* edOpenWildCards = nullptr;
    QLineEdit* edSaveWildCards = nullptr;
    QLabel* lbDocTypeExtensions = nullptr;
    QListWidget* lbExtensions = nullptr;
    QLineEdit* edExtension = nullptr;
    QComboBox* cbxDefaultBrowser = nullptr;
    QTreeWidget* lvStandardBrowsers = nullptr;
    QTreeWidget* lvBrowsers = nullptr;
    QTreeWidget* lvMappings = nullptr;
    QListWidget* lbCssPreview = nullptr;
    QTreeWidget* lvTools = nullptr;
    QComboBox* cbxAIEngine = nullptr;
    QPlainTextEdit* memAIUserContext = nullptr;
    QLabel* lbCredits = nullptr;
    // The OpenAI-compatible endpoint of the engine chosen in cbxAIEngine.
    QLineEdit* edAIEndpointAddress = nullptr;
    QLineEdit* edAIEndpointKey = nullptr;
    QLineEdit* edAIEndpointModel = nullptr;
    // The models the endpoint lists (its editor is edAIEndpointModel: any name may be typed).
    QComboBox* cbxAIEndpointModel = nullptr;
    QPushButton* btnAITestEndpoint = nullptr;
    // What the endpoint's address check, its models list or the connection test found.
    QLabel* lbAIEndpointStatus = nullptr;
    // How to set up a model server, while nothing answers the AI requests.
    QLabel* lbAISetupNote = nullptr;
    // The credits, "Buy AI Credits..." and the paid-service note: only with an AI service.
    QWidget* pnlAICredits = nullptr;
    QLineEdit* edPHPDocWeb = nullptr;
    QLineEdit* edPHPDocLocal = nullptr;
    QRadioButton* rbPHPDocWeb = nullptr;
    QRadioButton* rbPHPDocLocal = nullptr;
    QLineEdit* edAccountEmail = nullptr;
    QLineEdit* edAccountPassword = nullptr;
    QLabel* lbAccountStatus = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnRegister = nullptr;
    QPushButton* btnLogout = nullptr;
    QPushButton* btnManageAccount = nullptr;
    QComboBox* cbxInterfaceLanguage = nullptr;
    QCheckBox* cbReplaceSourceViewer = nullptr;

    // ---- What reaches the user (tests answer in its place) --------------------------------------
    std::function<void()> OnBeep;
    // A plain colour for the colour page's swatches; false on cancel.
    std::function<bool(int& Color)> OnPickColor;
    // The colour of one of the twelve editor-colour swatches.
    std::function<void(QWidget* Panel)> OnPickPanelColor;
    // The editor font; false on cancel.
    std::function<bool()> OnChooseFont;
    // A file dialog: Caption, start folder or file, filter ("Name (*.x)"), Save; empty on
    // cancel.
    std::function<QString(const QString& Caption, const QString& Start, const QString& Filter,
                          bool Save)>
        OnFileDialog;
    std::function<bool(QString& Folder, const QString& Prompt, bool NewFolder)> OnBrowseFolder;
    std::function<bool(const QString& Caption, const QString& Label1, QString& Value1,
                       const QString& Label2, QString& Value2)>
        OnInputQuery2;
    std::function<void(const QString& Text)> OnMessage;
    // A warning the person may go on from (Yes) or stop at.
    std::function<bool(const QString& Text)> OnWarningGoOn;
    std::function<void(const QString& Address)> OnOpenUrl;
    std::function<void(QList<TCustomScriptLanguage>& Languages, int Selected)> OnCustomScripts;

    // A control's two ways: settings to control when shown, control to settings on OK.
    void Bind(std::function<void()> Show, std::function<void()> Store);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TBinding {
        std::function<void()> Show;
        std::function<void()> Store;
    };
    // The page builders (one per settings area) and the shared control makers.
    QVBoxLayout* NewPage(const QString& Caption, const QString& Note = QString());
    void BuildNavigator();
    void BuildGeneralPage();
    void BuildEditorPages();
    void BuildColorPage();
    void BuildFilePages();
    void BuildLanguagePages();
    void BuildPreviewPages();
    void BuildToolPages();
    void BuildMiscPages();
    void NavigatorChange();
    void FormClose();
    void StoreLists();
    void ShowElementStyle();
    void StyleFromControls();
    void PickElementColor(bool Foreground);
    void OpenColorScheme();
    void SaveColorScheme();
    void ShowAdvancedTools();
    QList<TEasyEditorParser*> WorkingParsers() const;
    int CurrentStyleIndex() const;
    void ShowDocumentTypeList();
    void AddExtension();
    void RemoveExtension();
    void AddAssociation();
    void EditBrowser(bool Standard, bool Add);
    void EditTool(bool Add);
    void EditMapping(bool Add);
    void EditReplaceRule(bool Add);
    void AccountRequest(int Kind);
    void OpenBuyCredits();
    void UpdateListButtons();

    std::vector<TBinding> FBindings;
    QStringList FPageCaptions;
    QWidget* FDocTypesPage = nullptr;
    QWidget* FColorsPage = nullptr;
    QWidget* FAIPage = nullptr;
    // The AI page's endpoints by plain engine name, as the page holds them (read when an engine
    // is first shown, written on OK); the engine the fields show; the balance as last known.
    std::map<QString, TCompatibleEndpoint> FAIEndpoints;
    QString FAIEndpointEngine;
    QString FCreditsText;
    void AIEndpointFromControls();
    void AIEndpointToControls();
    bool AIEndpointChosen() const;
    // "Not applicable" for an engine with an endpoint, else the balance.
    void ShowCreditsText();
    // The set-up note and the credits shown as the AI page's state asks.
    void ShowAISetupState();
    // The address checked as entered; a usable one is asked for its models.
    void CheckAIEndpointAddress();
    void AskAIEndpointModels();
    void TestAIEndpoint();
    void ShowAIEndpointStatus(const QString& Text, bool Problem);
    // OK's check of the endpoints: a wrong address stops it, plain http to another machine is
    // warned of once (when it is newly set); false when OK goes no further.
    bool AIEndpointsAcceptable();
    // Which answer of the endpoint the page still waits for: a later ask makes older ones stale.
    int FAIEndpointAsk = 0;
    QWidget* FAccountPage = nullptr;
    bool FShown = false;
    bool FShowTabClose = false;
    int FDefaultBrowserIndex = 0;
    bool FClosed = false;
};

// The id of a new external tool: the largest numeric id of Ids plus one (an id that is no
// number counts as 0).
QString NextToolId(const QStringList& Ids);
// The PHP documentation's location as OK stores it: a ".chm" file as it is, a local folder
// (an absolute path) with a trailing "/", an address with a final "/"; empty stays empty.
QString NormalizePhpDocLocation(const QString& Location);

// Opens the Preferences modally over Owner: on Page when given (the remembered page is
// forgotten), else where they were left; with FocusEmail the Account page's e-mail field has
// the focus.
void ShowPreferences(QWidget* Owner, const QString& Page = QString(), bool FocusEmail = false);
// The AI assistant's sign-in prompt: the Account page with the focus in the e-mail field.
void ShowAccountPreferences(QWidget* Owner);
// A comparison without a tool: the External Tools - Integration page, the first comparison
// tool found on the search path filled in (OK keeps it).
void ShowDiffToolPreferences(QWidget* Owner);
