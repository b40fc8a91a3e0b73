// The main window's services to the rest of the program: the active editor and focus, projects,
// searching again, previews in outside browsers, saving to a site, the document's colours, the
// debugger listener, the copies the hidden preview parser loads, counters and view switching.
#include "shell/larkwellservices.h"

#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "language/csscolors.h"
#include "language/previewmarks.h"
#include "platform/desktopprocs.h"
#include "platform/docksite.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTabBar>

#include <cstdlib>
#include <exception>
#include <utility>

QString TLarkwell::AssetsBrowseDir;
QString TLarkwell::LastCreatedProjectName;

// ---- Plain rules --------------------------------------------------------------------------------

QString ApplyFolderMappings(const QString& Path, const QStringList& Mappings) {
    QString work = Path;
    const bool remote = work.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    if (remote) {
        // The bar between the remote folder and the file becomes a folder step; a folder
        // that ends in a delimiter already has one.
        work.replace(QLatin1String("\\|"), QLatin1String("\\"));
        work.replace(QLatin1String("/|"), QLatin1String("/"));
        work.replace(u'|', u'/');
    }
    const Qt::CaseSensitivity cs = remote ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString result = Path;
    for (const QString& line : Mappings) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString folder = line.left(eq);
        if (!work.startsWith(folder, cs))
            continue;
        // Each matching line maps the path afresh; the last one wins.
        result = line.mid(eq + 1) + work.mid(folder.size());
        result.replace(u'\\', u'/');
    }
    return result;
}

QString PreviewParserFileName(const QString& Folder, const QStringList& Taken) {
    for (int i = 0; i <= PreviewParserNameLimit; ++i) {
        const QString name = Folder + QStringLiteral("prevVeskParserOfIE-") + QString::number(i) +
                             QStringLiteral("~.htm");
        if (Taken.contains(name))
            continue;
        // Something left there that is not a file (a folder) would refuse every write.
        const QFileInfo info(name);
        if (info.exists() && !info.isFile())
            continue;
        return name;
    }
    return QString();
}

bool DocTypeHoldsCssColors(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtCSS:
    case dtPHP:
    case dtASP:
    case dtERuby:
    case dtASPX:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

namespace {

// The dock panel a document window sits in.
TDockPanel* PanelOf(QWidget* Window) {
    for (QWidget* w = Window; w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<TDockPanel*>(w))
            return panel;
    }
    return nullptr;
}

// The code and preview view tabs of a document window.
QTabBar* ViewTabsOf(QWidget* Window) {
    return Window ? Window->findChild<QTabBar*>(QStringLiteral("TabSet")) : nullptr;
}

// A preview name as an address for the desktop: web addresses as they are, else a local file.
QUrl PreviewUrl(const QString& Name) {
    if (Name.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ||
        Name.contains(QLatin1String("://")))
        return QUrl(Name);
    return QUrl::fromLocalFile(Name);
}

const QString NotAvailableRemoteSave =
    QStringLiteral("Saving to a remote site is not available in this version.");
const QString NotAvailableDebugger =
    QStringLiteral("The debugger is not available in this version.");

// Shows the next view of a document's view tabs in Direction (1 or -1), round the ends; views
// that cannot be chosen now (hidden or switched off) are passed over.
void StepViewTab(QTabBar* Tabs, int Direction) {
    if (!Tabs || Tabs->isHidden() || Tabs->count() == 0)
        return;
    const int count = Tabs->count();
    for (int step = 1; step < count; ++step) {
        const int index = ((Tabs->currentIndex() + Direction * step) % count + count) % count;
        if (Tabs->isTabVisible(index) && Tabs->isTabEnabled(index)) {
            Tabs->setCurrentIndex(index);
            return;
        }
    }
}

} // namespace

// ---- The window's side ------------------------------------------------------------------------

void TLarkwell::CreateServices() {
    FProjects = new QComboBox(this);
    FProjects->setObjectName(QStringLiteral("cbxProjects"));
    FProjects->setToolTip(QStringLiteral("Projects"));
    FProjects->setMinimumContentsLength(16);
    // Out of sight until a toolbar takes it.
    FProjects->hide();
    connect(FProjects, &QComboBox::activated, this, [this](int Index) {
        SwitchProject(Index < 0 ? QString() : FProjects->itemText(Index));
    });
}

TCustomEasyEdit* TLarkwell::GetEditor() const {
    return OnGetEditor ? OnGetEditor() : nullptr;
}

QString TLarkwell::ActiveDocumentName() const {
    if (!OnDocumentNames || !OnActiveDocumentIndex)
        return QString();
    const QStringList names = OnDocumentNames();
    const int index = OnActiveDocumentIndex();
    return index >= 0 && index < names.size() ? names[index] : QString();
}

int TLarkwell::ActiveDocType() const {
    return OnActiveDocType ? OnActiveDocType() : dtDefault;
}

bool TLarkwell::AskUser(const QString& Text, bool OkCancel) {
    if (OnAskUser)
        return OnAskUser(Text, OkCancel);
    const auto yes = OkCancel ? QMessageBox::Ok : QMessageBox::Yes;
    const auto no = OkCancel ? QMessageBox::Cancel : QMessageBox::No;
    return QMessageBox::question(this, AppTitle, Text, yes | no, yes) == yes;
}

void TLarkwell::SetEditorFocus() {
    QWidget* document = ActiveChildOfForm.data();
    if (isHidden() || FDockSite->isHidden() || !document)
        return;
    TDockPanel* panel = PanelOf(document);
    const bool panelShown = panel && panel->PanelVisible();
    if (FDockSite->isVisible()) {
        if (panelShown)
            panel->ShowPanel();
        if (TCustomEasyEdit* editor = GetEditor())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Not on screen yet: the selected tab holds the focus and the caret follows later.
    if (panelShown) {
        if (TDockPanel* selected = FDockSite->ActivePanel())
            selected->setFocus(Qt::OtherFocusReason);
    }
    if (OnStartCaretReturn)
        OnStartCaretReturn();
}

void TLarkwell::RefreshKeyboard() {
    if (GetEditor())
        RefreshKeyboard(TCustomEasyEdit::Overwrite());
}

// ---- Projects -----------------------------------------------------------------------------------

void TLarkwell::SwitchProject(const QString& Name) {
    if (OnPluginSignal)
        OnPluginSignal(QStringLiteral("project_before_select"), QVariant());
    if (OnResetProjectItemCache)
        OnResetProjectItemCache();
    const bool explorer = OnFileExplorerChecked && OnFileExplorerChecked();
    QString root;
    QString browse;
    bool loaded = false;
    if (!Name.isEmpty()) {
        if (explorer && OnFileExplorerRememberFolder)
            OnFileExplorerRememberFolder();
        loaded = OnSetCurrentProject && OnSetCurrentProject(Name, root, browse);
    } else if (OnSetCurrentProject) {
        // No project: the code index and whatever follows the current project hear that none
        // is current any more.
        OnSetCurrentProject(QString(), root, browse);
    }
    if (!loaded) {
        // No project, or one that cannot be loaded: nothing claims to be current.
        AppSettings.SelectedProject.clear();
        FStatusPanelProject->setText(QStringLiteral("no project loaded"));
        FProjects->setCurrentIndex(-1);
        return;
    }
    AppSettings.SelectedProject = Name;
    FStatusPanelProject->setText(Name);
    AssetsBrowseDir = browse.isEmpty() ? root : browse;
    if (explorer && OnFileExplorerActivateProject)
        OnFileExplorerActivateProject(Name);
    if (FProjects->currentIndex() < 0 || FProjects->currentText() != Name) {
        const int index = FProjects->findText(Name, Qt::MatchExactly);
        if (index >= 0)
            FProjects->setCurrentIndex(index);
    }
    if (OnPluginSignal)
        OnPluginSignal(QStringLiteral("project_after_select"), QVariant());
}

void TLarkwell::ActivateLastCreatedProject() {
    const QString name = std::exchange(LastCreatedProjectName, QString());
    if (name.isEmpty())
        return;
    const int index = FProjects->findText(name, Qt::MatchExactly);
    if (index >= 0)
        FProjects->setCurrentIndex(index);
    SwitchProject(name);
}

void TLarkwell::SetAssetsBrowseDir(const QString& Folder) {
    AssetsBrowseDir = Folder;
    if (!AppSettings.SelectedProject.isEmpty() && OnSaveProjectBrowseFolder)
        OnSaveProjectBrowseFolder(AppSettings.SelectedProject, Folder);
}

bool TLarkwell::FindText(bool Replace, bool ReplaceAll) {
    return OnFindText && OnFindText(Replace, ReplaceAll);
}

// ---- Previews in outside browsers -----------------------------------------------------------

void TLarkwell::ExecFilePreview(const QString& Program,
                                const std::function<void(const QString& FileName)>& Launcher) {
    const auto startProgram = [this](const QString& Program, const QStringList& Arguments) {
        const bool started = OnStartProgram ? OnStartProgram(Program, Arguments)
                                            : QProcess::startDetached(Program, Arguments);
        if (!started)
            ShowErrorMessage(QStringLiteral("The program %1 could not be started.").arg(Program));
    };
    QString name = ActiveDocumentName();
    if (name.isEmpty()) {
        if (!Program.isEmpty())
            startProgram(Program, {});
        return;
    }
    if (AppSettings.NoSavePrev || ActiveDocType() == dtCSS) {
        // The preview copy of the text as it stands; the document itself stays unsaved.
        name = OnUpdatePreviewFile ? OnUpdatePreviewFile() : QString();
        if (name.isEmpty())
            return;
    } else if (name.startsWith(u'*')) {
        if (!AskUser(strNeedSavePrev, true))
            return;
        if (OnSaveActiveDocument)
            OnSaveActiveDocument();
        name = ActiveDocumentName();
        if (name.isEmpty() || name.startsWith(u'*'))
            return;
    } else if (TCustomEasyEdit* editor = GetEditor(); editor && editor->Modified()) {
        if (AskUser(strSaveAndPrev, false) && OnSaveActiveDocument)
            OnSaveActiveDocument();
    }
    PrepareWebserverIfNeeded(name);
    if (Launcher)
        Launcher(name);
    else if (!Program.isEmpty())
        startProgram(Program, {name});
    else
        OpenDesktopUrl(PreviewUrl(name));
}

void TLarkwell::PrepareWebserverIfNeeded(QString& Path) {
    if (AppSettings.UseMappings)
        Path = ApplyFolderMappings(Path, Environment().FolderMappings);
    const int type = ActiveDocType();
    if (type != dtPHP && type != dtERuby)
        return;
    const bool running = AppSettings.UseWebServer && OnEnsureWebServer && OnEnsureWebServer(true);
    if (Path.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return;
    // A server page cannot be shown as a file, and without php-cgi the server could only
    // answer a PHP page with an error: the page beside the program says what is missing.
    const bool runsPage = type != dtPHP || !OnWebServerRunsPhp || OnWebServerRunsPhp();
    if (running && runsPage && OnGetWebServerUrl)
        Path = OnGetWebServerUrl(Path);
    else
        Path = ProgramFolder() + QStringLiteral("preview.htm");
}

// ---- Saving to a site ---------------------------------------------------------------------------

void TLarkwell::SaveFileFtp(const QString& RemoteName, TCustomEasyEdit* Editor,
                            const TEncodingPtr& Encoding, QWidget* Window) {
    if (!Editor)
        return;
    if (!OnSaveTextToFtp) {
        ShowErrorMessage(NotAvailableRemoteSave);
        return;
    }
    // The text as a save to a local file writes it: the document's own line breaks (those it
    // was read with, or the setting's for a new one) and its final break, in its encoding with
    // its byte-order mark. The site then holds the bytes the same document would have on disk.
    const TEasyStrings& lines = Editor->Lines();
    const QString text = lines.Snapshot().Text();
    TEncodingPtr encoding = Encoding ? Encoding : lines.Encoding();
    if (!encoding)
        encoding = NoBOMUtf8Encoding();
    // Cleared before the upload starts, so that only a change made while it runs counts, also
    // when the transfer reports back at once.
    if (bool* changed = OnDocumentFlag ? OnDocumentFlag(Window, dfModifiedAfterTransfer) : nullptr)
        *changed = false;
    QPointer<TLarkwell> self(this);
    OnSaveTextToFtp(RemoteName, text, encoding, [self](const QString& Name) {
        if (self)
            self->FtpSaveCompleted(Name);
    });
}

void TLarkwell::FtpSaveCompleted(const QString& RemoteName) {
    QWidget* window = OnFindDocumentWindow ? OnFindDocumentWindow(RemoteName) : nullptr;
    if (!window)
        return;
    const auto flag = [this, window](TDocumentFlag Flag) {
        return OnDocumentFlag ? OnDocumentFlag(window, Flag) : nullptr;
    };
    bool* closeAfter = flag(dfShouldCloseAfterFtpSave);
    if (bool* changed = flag(dfModifiedAfterTransfer); changed && *changed) {
        // What was sent is not what the window holds now: it stays modified and open.
        if (closeAfter)
            *closeAfter = false;
        return;
    }
    if (window == ActiveChildOfForm.data())
        SetStatusModified(false);
    if (TCustomEasyEdit* editor = OnDocumentEditor ? OnDocumentEditor(window) : nullptr)
        editor->SetModified(false);
    if (OnRefreshDocumentCaptions)
        OnRefreshDocumentCaptions(window);
    if (bool* dirty = flag(dfIsDirty))
        *dirty = false;
    if (AppSettings.CrashRecovery && OnDeleteRecoveryCopy)
        OnDeleteRecoveryCopy(window);
    if (closeAfter && *closeAfter) {
        *closeAfter = false;
        if (OnCloseDocumentWindow)
            OnCloseDocumentWindow(window);
    }
}

// ---- Colours ------------------------------------------------------------------------------------

void TLarkwell::LoadCSSColors(int Scope, QString& Text) {
    Text.clear();
    if (Scope == 1) {
        TCustomEasyEdit* editor = GetEditor();
        const int type = ActiveDocType();
        if (editor && DocTypeHoldsCssColors(type)) {
            QStringList colors;
            GetDocumentCssColors(editor->Lines().Text(), colors);
            colors.sort();
            colors.removeDuplicates();
            Text = colors.join(u'\n');
        }
    } else if (!AppSettings.SelectedProject.isEmpty() && OnGetProjectColors) {
        Text = OnGetProjectColors(AppSettings.SelectedProject);
    }
}

// ---- Debugger -----------------------------------------------------------------------------------

bool TLarkwell::DbgStartListening() {
    if (!FDbgListener) {
        if (!OnCreateDbgListener) {
            ShowInformationMessage(AppTitle, NotAvailableDebugger);
            return false;
        }
        FDbgListener = OnCreateDbgListener();
        // A program built without a client says so as one without the hook does.
        if (!FDbgListener) {
            ShowInformationMessage(AppTitle, NotAvailableDebugger);
            return false;
        }
    }
    if (FDbgListener->SessionActive())
        return true;
    // The port as set now: a port changed since the listener was made is the one tried.
    const int port = AppSettings.DbgPHPPort;
    if (FDbgListener->Listen(port, AppSettings.DbgPHPSession) == TDbgListener::lrListening)
        return true;
    ShowInformationMessage(
        AppTitle, QString(strPHPDbgPortInUse).replace(QLatin1String("%d"), QString::number(port)));
    return false;
}

// ---- The hidden preview parser ----------------------------------------------------------------

void TLarkwell::DeleteOldPrevFiles() {
    for (qsizetype i = FOldPrevFilesList.size() - 1; i >= 0; --i) {
        const QString& name = FOldPrevFilesList[i];
        if (QFile::remove(name) || !QFileInfo::exists(name))
            FOldPrevFilesList.removeAt(i);
    }
}

bool TLarkwell::PrePareDocForParser(QString& FileName, const QString& Text,
                                    const TEncodingPtr& Encoding) {
    DeleteOldPrevFiles();
    // The program's private folder: nobody else can put a file or a link in the copy's place.
    const QString name = PreviewParserFileName(GetTempDir(), FOldPrevFilesList);
    if (name.isEmpty())
        return false;
    if (!SaveTextToFile(FixProtocolRelativeUrls(Text), name,
                        Encoding ? Encoding : TEncoding::UTF8()))
        return false;
    FOldPrevFilesList.append(name);
    FileName = name;
    return true;
}

void TLarkwell::LoadPreviewForSync(const QString& FileName, int& CommandNumber) {
    // Marked as loading before the load starts, so that a load that completes at once is seen.
    CommandNumber = std::abs(FPreviewLoadTag) + 1;
    FPreviewLoadTag = -CommandNumber;
    if (!OnLoadHiddenPreview)
        return;
    try {
        OnLoadHiddenPreview(FileName);
    } catch (const std::exception&) {
        // A copy that does not load leaves its caller waiting for the next one.
    }
}

void TLarkwell::PreviewForSyncLoaded() {
    FPreviewLoadTag = std::abs(FPreviewLoadTag);
}

// ---- Views, parser, documents -----------------------------------------------------------------

void TLarkwell::PreviousCodeView() {
    StepViewTab(ViewTabsOf(ActiveChildOfForm.data()), -1);
}

void TLarkwell::NextCodeView() {
    StepViewTab(ViewTabsOf(ActiveChildOfForm.data()), 1);
}

void TLarkwell::RefreshParser() {
    if (OnRefreshParser)
        OnRefreshParser();
}

void TLarkwell::OpenFileWithText(const QString& Name, const QString& Text,
                                 const TEncodingPtr& Encoding, bool Modified) {
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return;
    if (QWidget* window = OnFindDocumentWindow ? OnFindDocumentWindow(name) : nullptr) {
        if (OnReloadDocumentText)
            OnReloadDocumentText(window, Text, Modified);
        return;
    }
    TCustomEasyEdit* editor = OnCreateDocumentWithText
                                  ? OnCreateDocumentWithText(name, Text, Encoding, Modified)
                                  : nullptr;
    if (!editor)
        return;
    Environment().AddRecentFile(name);
    if (OnRecentFilesChanged)
        OnRecentFilesChanged();
    const QPoint caret = editor->CurrentPosition();
    editor->EditSource()->PlaceNavigateBackMark(caret.y(), caret.x(), caret, true);
}

QString TLarkwell::Version() {
    return GetVersionString();
}

int TLarkwell::BuildNumber() {
    return GetBuildNumber();
}

int TLarkwell::MajorVersion() {
    return GetMajorVersion();
}

int TLarkwell::MinorVersion() {
    int major, minor, release, build;
    GetExeVersionParts(major, minor, release, build);
    return minor;
}
