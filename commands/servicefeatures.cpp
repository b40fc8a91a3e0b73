/*
 * Answers whether a command can work at present and, if not, what it lacks. A table pairs action
 * names with features; MissingCommandNeed goes through it, has ServiceProvides test each feature
 * of the action and returns the text ServiceFeatureNeed holds for the first one missing. The tests
 * ask the services, the panel registry and the settings anew on each call, so no answer is stored
 * that could go stale here. Code that shows such answers registers a listener and is told through
 * NoteServicesChanged when to ask again. The listeners sit in one shared map without a lock, so
 * these calls belong on one thread.
 */
#include "commands/servicefeatures.h"

#include "commands/authoring.h"
#include "commands/customizebar.h"
#include "commands/difftools.h"
#include "commands/featureservices.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/toolpanels.h"

#include <map>

namespace {

// One row is one need, and an action with several rows needs them all. Row order decides which
// text is shown: ActProjectPublish has Projects, FtpClient and Publishing first and OpenProject in
// a later group, so a lacking project is reported only once the three services are there. An
// action without a row is never reported as lacking something. The names are compared exactly, so
// a misspelt one matches no action and its need goes unchecked without notice.
const TCommandNeed Needs[] = {
    // ---- projects and remote sites
    {"ActFolderOpen", TServiceFeature::Projects},
    {"ActFolderOpen", TServiceFeature::FileExplorer},
    {"ActProjectNew", TServiceFeature::Projects},
    {"ActProjectEditCurrent", TServiceFeature::Projects},
    {"ActProjectManage", TServiceFeature::Projects},
    {"ActProjectToDo", TServiceFeature::Projects},
    {"ActProjectGoto", TServiceFeature::Projects},
    {"ActProjectOpenFTP", TServiceFeature::Projects},
    {"ActProjectOpenFTP", TServiceFeature::FtpClient},
    {"ActProjectOpenFTP", TServiceFeature::FtpBrowser},
    {"ActProjectPublish", TServiceFeature::Projects},
    {"ActProjectPublish", TServiceFeature::FtpClient},
    {"ActProjectPublish", TServiceFeature::Publishing},
    {"ActProjectUpload", TServiceFeature::Projects},
    {"ActProjectUpload", TServiceFeature::FtpClient},
    {"ActProjectUploadAll", TServiceFeature::Projects},
    {"ActProjectUploadAll", TServiceFeature::FtpClient},
    {"ActFTPOpen", TServiceFeature::FtpClient},
    {"ActFTPOpen", TServiceFeature::FtpBrowser},
    {"ActFTPSave", TServiceFeature::FtpClient},
    {"ActFTPSave", TServiceFeature::FtpBrowser},
    {"ActPublishToWeb", TServiceFeature::FtpClient},
    {"ActPublishToWeb", TServiceFeature::FtpBrowser},
    {"ActFtpManager", TServiceFeature::FtpClient},
    {"ActFtpManager", TServiceFeature::FtpBrowser},
    {"ActFileExplorer", TServiceFeature::FileExplorer},
    {"ActFileExplorerFocus", TServiceFeature::FileExplorer},
    {"ActActivateFolderOfCurrentFile", TServiceFeature::FileExplorer},
    {"ActReloadFromFTP", TServiceFeature::FtpClient},
    // ---- what the person has set up: a project to work on, a comparison tool
    {"ActProjectEditCurrent", TServiceFeature::OpenProject},
    {"ActProjectToDo", TServiceFeature::OpenProject},
    {"ActProjectPublish", TServiceFeature::OpenProject},
    {"ActProjectUpload", TServiceFeature::OpenProject},
    {"ActProjectUploadAll", TServiceFeature::OpenProject},
    {"ActReloadFromFTP", TServiceFeature::OpenProject},
    {"ActDiffCompare", TServiceFeature::CompareTool},
    {"ActCompareWithRemote", TServiceFeature::CompareTool},
    {"ActCompareWithRemote", TServiceFeature::OpenProject},
    // ---- the AI assistant
    {"ActAIChat", TServiceFeature::AiChat},
    {"ActAIAsk", TServiceFeature::AiDialogs},
    {"ActAIWrite", TServiceFeature::AiDialogs},
    {"ActAIModify", TServiceFeature::AiDialogs},
    {"ActAICheck", TServiceFeature::AiChat},
    {"ActAIExplain", TServiceFeature::AiChat},
    {"ActAISimplify", TServiceFeature::AiChat},
    {"ActAIComments", TServiceFeature::AiChat},
    {"ActAITools", TServiceFeature::AiSettings},
    {"ActAILoadChat", TServiceFeature::AiDialogs},
    {"ActAICodex", TServiceFeature::CodingAgents},
    {"ActAIClaudeCode", TServiceFeature::CodingAgents},
    // ---- the tag dialogs
    {"ActHTMLLink", TServiceFeature::TagDialogs},
    {"ActHTMLImage", TServiceFeature::TagDialogs},
    {"ActHTMLLine", TServiceFeature::TagDialogs},
    {"ActHTMLList", TServiceFeature::TagDialogs},
    {"ActHTMLTable", TServiceFeature::TagDialogs},
    {"ActHTMLCell", TServiceFeature::TagDialogs},
    {"ActHTMLForm", TServiceFeature::TagDialogs},
    {"ActHTMLTextBox", TServiceFeature::TagDialogs},
    {"ActHTMLTextArea", TServiceFeature::TagDialogs},
    {"ActHTMLCheckBox", TServiceFeature::TagDialogs},
    {"ActHTMLRadioButt", TServiceFeature::TagDialogs},
    {"ActHTMLListBox", TServiceFeature::TagDialogs},
    {"ActHTMLButton", TServiceFeature::TagDialogs},
    {"ActHTMLFmImage", TServiceFeature::TagDialogs},
    {"ActHTMLHidden", TServiceFeature::TagDialogs},
    {"ActHTMLFrameset", TServiceFeature::TagDialogs},
    {"ActHTMLFrame", TServiceFeature::TagDialogs},
    {"ActHTMLBase", TServiceFeature::TagDialogs},
    {"ActHTMLIFrame", TServiceFeature::TagDialogs},
    {"ActHTMLUserMetaVar", TServiceFeature::TagDialogs},
    {"ActHTMLSysMetaVar", TServiceFeature::TagDialogs},
    {"ActHTMLMetaRef", TServiceFeature::TagDialogs},
    {"ActHTMLSSLink", TServiceFeature::TagDialogs},
    {"ActEditThisTag", TServiceFeature::TagDialogs},
    // ---- markup edits and the HTML tools
    {"ActHTMLStyle", TServiceFeature::MarkupTools},
    {"ActHTMLConvertStyle", TServiceFeature::MarkupTools},
    {"ActHTMLMetaViewport", TServiceFeature::MetaViewport},
    {"ActHTMLFormatter", TServiceFeature::HtmlFormatter},
    {"ActHTMLW3Valid", TServiceFeature::W3Validators},
    {"ActHTMLChar", TServiceFeature::CharacterMap},
    {"ActHTMLNewDoc", TServiceFeature::PageWizards},
    {"ActCSSWizard", TServiceFeature::PageWizards},
    {"ActJSLibrary", TServiceFeature::JsLibraries},
    {"ActJSLibrary", TServiceFeature::MarkupTools},
    // ---- CSS rules and their value dialogs
    {"ActCSSSelector", TServiceFeature::CssRules},
    {"ActCSSDuplicate", TServiceFeature::CssRules},
    {"ActCSSDelete", TServiceFeature::CssRules},
    {"ActCSSParagraph", TServiceFeature::CssDialogs},
    {"ActCSSTextColor", TServiceFeature::CssColorPicker},
    {"ActCSSBgColor", TServiceFeature::CssColorPicker},
    {"ActCSSLine", TServiceFeature::CssDialogs},
    {"ActCSSFont", TServiceFeature::CssDialogs},
    {"ActCSSBox", TServiceFeature::CssDialogs},
    {"ActCSSBox", TServiceFeature::CssRules},
    {"ActCSSGradient", TServiceFeature::CssDialogs},
    {"ActCSSTextShadow", TServiceFeature::CssDialogs},
    {"ActCSSTextShadow", TServiceFeature::CssRules},
    {"ActCSSImport", TServiceFeature::CssDialogs},
    {"ActCSSMedia", TServiceFeature::CssDialogs},
    // ---- PHP, Tidy, spelling, formatters and validators
    {"ActPHPSyntaxCheck", TServiceFeature::PhpTools},
    {"ActPHPFormat", TServiceFeature::PhpTools},
    {"ActPHPVar", TServiceFeature::PhpVariables},
    {"ActTidyConfig", TServiceFeature::Tidy},
    {"ActTidyRun", TServiceFeature::Tidy},
    {"ActSpellCheck", TServiceFeature::Spelling},
    {"ActCSSFormatter", TServiceFeature::CodeFormatters},
    {"ActCSSFormatterLegacyCssComb", TServiceFeature::CodeFormatters},
    {"ActCSSCompress", TServiceFeature::CodeFormatters},
    {"ActCSSCompressLegacy", TServiceFeature::CodeFormatters},
    {"ActJavaScriptFormat", TServiceFeature::CodeFormatters},
    {"ActJavascriptMinify", TServiceFeature::CodeFormatters},
    {"ActJavaScriptLint", TServiceFeature::CodeFormatters},
    {"ActCSSValidate", TServiceFeature::CssValidator},
    {"ActCSSW3Valid", TServiceFeature::W3Validators},
    {"ActCseValidator", TServiceFeature::CseValidator},
    {"ActCSSFormatterLegacy", TServiceFeature::Retired},
    {"ActPHPFormatLegacy", TServiceFeature::Retired},
    {"ActCustomizeToolbarIcon", TServiceFeature::CustomizedButton},
    // ---- what this copy and its computer have: an update address, the browsers
    {"ActNewVersion", TServiceFeature::UpdateAddress},
    {"ActPreviewFireFox", TServiceFeature::FirefoxProgram},
    {"ActPreviewChrome", TServiceFeature::ChromeProgram},
    {"ActPreviewOpera", TServiceFeature::OperaProgram},
    {"ActPreviewEdge", TServiceFeature::EdgeProgram},
    // ---- panels whose forms come with their subsystems
    {"ActInspector", TServiceFeature::Inspector},
    {"ActSqlExplorer", TServiceFeature::DatabaseExplorer},
    {"ActDebugTools", TServiceFeature::Debugger},
    {"ActDbgStop", TServiceFeature::Debugger},
    {"ActDbgStepOver", TServiceFeature::Debugger},
    {"ActDbgStepInto", TServiceFeature::Debugger},
    {"ActDbgStepOut", TServiceFeature::Debugger},
    {"ActDbgSettings", TServiceFeature::Debugger},
};

// The standard browsers: their names as the Preferences list them, and their programs.
struct TBrowserProgram {
    const char* Caption;
    // A pointer to the settings member instead of its text, so that each use reads the path as it
    // is set at that moment.
    QString TAppSettings::*Program;
};

// The default branch stands for Edge, so a feature that is no browser would get Edge's data as
// well. Both users call this only after a switch has picked out the four browser features; keep to
// that when adding a caller, and give a new browser its own case.
TBrowserProgram BrowserOf(TServiceFeature Feature) {
    switch (Feature) {
    case TServiceFeature::FirefoxProgram:
        return {"Mozilla Firefox", &TAppSettings::FireFox};
    case TServiceFeature::ChromeProgram:
        return {"Google Chrome", &TAppSettings::Chrome};
    case TServiceFeature::OperaProgram:
        return {"Opera", &TAppSettings::Opera};
    default:
        return {"Edge", &TAppSettings::Edge};
    }
}

// A browser without a program is previewed in by the desktop's choice of browser (Edge's blank
// program counts as none, as its command reads it); one with a program needs it to start.
bool BrowserProvided(TServiceFeature Feature) {
    // The call and the "." bind tighter than ".*", so the member pointer is fetched first and then
    // applied to AppSettings. The reference refers to the setting itself, not to the temporary
    // TBrowserProgram, and stays valid after this line.
    const QString& program = AppSettings.*BrowserOf(Feature).Program;
    // A path of spaces only shows the difference: for Edge it is trimmed to nothing and the answer
    // is true, for the others it counts as a program and goes on to the search below.
    if (Feature == TServiceFeature::EdgeProgram ? program.trimmed().isEmpty() : program.isEmpty())
        return true;
    return BrowserProgramFound(program);
}

// Depends on a form being registered under exactly this name, not on whether the panel is open or
// visible.
bool PanelProvided(const char* Name) {
    return TToolPanels::HasPanelForm(QLatin1String(Name));
}

// Created on first use, so a listener can be added even while other files' static objects are
// still being set up. The keys are the ids given out by AddServicesListener; as these only rise
// and the map is sorted, listeners are called in the order they were added.
std::map<int, std::function<void()>>& Listeners() {
    static std::map<int, std::function<void()>> listeners;
    return listeners;
}

} // namespace

// Gives the text for a feature without testing whether it is missing; that is for the caller to
// find out through ServiceProvides. A feature added to the enumeration needs a case here and one
// in ServiceProvides.
QString ServiceFeatureNeed(TServiceFeature Feature) {
    switch (Feature) {
    case TServiceFeature::Projects:
        return QStringLiteral("Needs the projects");
    case TServiceFeature::FtpClient:
        return QStringLiteral("Needs the FTP client");
    case TServiceFeature::FtpBrowser:
        return QStringLiteral("Needs the Browse FTP window");
    case TServiceFeature::Publishing:
        return QStringLiteral("Needs the publishing dialogs");
    case TServiceFeature::FileExplorer:
        return QStringLiteral("Needs the File Explorer");
    case TServiceFeature::AiSettings:
        return QStringLiteral("Needs the AI assistant");
    case TServiceFeature::AiChat:
        return QStringLiteral("Needs the AI chat");
    case TServiceFeature::AiDialogs:
        return QStringLiteral("Needs the AI prompt and history dialogs");
    case TServiceFeature::CodingAgents:
        return QStringLiteral("Needs the coding agents");
    case TServiceFeature::TagDialogs:
        return QStringLiteral("Needs the HTML dialogs");
    case TServiceFeature::MarkupTools:
        return QStringLiteral("Needs the HTML editing tools");
    case TServiceFeature::CssRules:
        return QStringLiteral("Needs the CSS editing tools");
    case TServiceFeature::CssDialogs:
        return QStringLiteral("Needs the CSS dialogs");
    case TServiceFeature::CssColorPicker:
        return QStringLiteral("Needs the colour picker");
    case TServiceFeature::PageWizards:
        return QStringLiteral("Needs the page wizards");
    case TServiceFeature::CharacterMap:
        return QStringLiteral("Needs the special characters window");
    case TServiceFeature::MetaViewport:
        return QStringLiteral("Needs the meta viewport dialog");
    case TServiceFeature::JsLibraries:
        return QStringLiteral("Needs the hosted libraries dialog");
    case TServiceFeature::HtmlFormatter:
        return QStringLiteral("Needs the HTML formatter");
    case TServiceFeature::PhpTools:
        return QStringLiteral("Needs the PHP tools");
    case TServiceFeature::PhpVariables:
        return QStringLiteral("Needs the PHP variables picker");
    case TServiceFeature::Tidy:
        return QStringLiteral("Needs HTML Tidy");
    case TServiceFeature::Spelling:
        return QStringLiteral("Needs the spelling dialog");
    case TServiceFeature::CodeFormatters:
        return QStringLiteral("Needs the code formatters");
    case TServiceFeature::CssValidator:
        return QStringLiteral("Needs the CSS validator");
    case TServiceFeature::Inspector:
        return QStringLiteral("Needs the Inspector");
    case TServiceFeature::DatabaseExplorer:
        return QStringLiteral("Needs the database explorer");
    case TServiceFeature::Debugger:
        return QStringLiteral("Needs the debugger");
    case TServiceFeature::OpenProject:
        return QStringLiteral("Needs an open project");
    case TServiceFeature::CompareTool:
        return QStringLiteral("Needs a file comparison tool");
    case TServiceFeature::CseValidator:
        return QStringLiteral("Needs the CSE HTML Validator (Windows only)");
    case TServiceFeature::W3Validators:
        return QStringLiteral("Needs the W3C validators");
    case TServiceFeature::CustomizedButton:
        return QStringLiteral("Needs a button chosen in a Customize window");
    case TServiceFeature::UpdateAddress:
        return QStringLiteral("No update address is set for this copy of the program");
    case TServiceFeature::FirefoxProgram:
    case TServiceFeature::ChromeProgram:
    case TServiceFeature::OperaProgram:
    case TServiceFeature::EdgeProgram: {
        // The text names the path as set now. Through MissingCommandNeed this is reached only with
        // a path that was looked for and not found, because BrowserProvided accepts an empty one.
        const TBrowserProgram browser = BrowserOf(Feature);
        // Both values go in with a single arg call, which fills the places in one pass. With two
        // chained calls, a "%2" inside the first value would be taken for a place to fill.
        return QStringLiteral("Needs %1: no program \"%2\" is found (Tools > Configure Browsers)")
            .arg(QLatin1String(browser.Caption), AppSettings.*browser.Program);
    }
    // The same words as the message box that the ActPHPFormatLegacy handler shows when it is run.
    case TServiceFeature::Retired:
        return QStringLiteral("Deprecated action");
    }
    // Reached only by a value without a case. The empty text is risky for a feature that
    // ServiceProvides denies: MissingCommandNeed would return it, and its caller could not tell it
    // from "nothing is missing".
    return QString();
}

// Sends each feature to the one that knows: groups of features go on to a service object, which
// gets the feature and answers for itself, panels are looked up by name, and the rest is decided
// from settings or state here. Nothing is cached, so the answer can differ between two calls;
// whoever keeps it has to listen for changes.
bool ServiceProvides(TServiceFeature Feature) {
    switch (Feature) {
    case TServiceFeature::Projects:
    case TServiceFeature::FtpClient:
    case TServiceFeature::FtpBrowser:
    case TServiceFeature::Publishing:
        return RemoteSites().Provides(Feature);
    case TServiceFeature::FileExplorer:
        // This name and the other panel names below are keys of the panel registry. They have to
        // match the registered ones, or the feature counts as missing although its form is there.
        return PanelProvided("dockPanelFileExplorer");
    case TServiceFeature::AiSettings:
    case TServiceFeature::AiChat:
    case TServiceFeature::AiDialogs:
    case TServiceFeature::CodingAgents:
        return Assistants().Provides(Feature);
    case TServiceFeature::TagDialogs:
    case TServiceFeature::MarkupTools:
    case TServiceFeature::CssRules:
    case TServiceFeature::CssDialogs:
    case TServiceFeature::CssColorPicker:
        return MarkupAuthoring().Provides(Feature);
    case TServiceFeature::PageWizards:
    case TServiceFeature::CharacterMap:
    case TServiceFeature::MetaViewport:
    case TServiceFeature::JsLibraries:
    case TServiceFeature::HtmlFormatter:
    case TServiceFeature::PhpTools:
    case TServiceFeature::PhpVariables:
    case TServiceFeature::Tidy:
    case TServiceFeature::Spelling:
    case TServiceFeature::CodeFormatters:
    case TServiceFeature::CssValidator:
    case TServiceFeature::W3Validators:
    case TServiceFeature::UpdateAddress:
        return DocumentTools().Provides(Feature);
    case TServiceFeature::Inspector:
        return PanelProvided("dockPanelInspector");
    case TServiceFeature::DatabaseExplorer:
        return PanelProvided("dockPanelSQL");
    case TServiceFeature::Debugger:
        return PanelProvided("dockPanelDebug");
    case TServiceFeature::OpenProject:
        // Only tells that a project is selected in the settings. Whether the project services
        // exist is a need of its own, which the table lists in separate rows.
        return !AppSettings.SelectedProject.isEmpty();
    case TServiceFeature::CompareTool:
        return DiffToolAvailable();
    case TServiceFeature::CseValidator:
        // A library for another operating system: it can never load here.
        return false;
    case TServiceFeature::CustomizedButton: {
        const TfmCustomizeBar* customizing = TfmCustomizeBar::Active();
        // The pointer is tested first, as there may be no Customize window at the time. Link 0
        // counts as a chosen button; only a negative value means none.
        return customizing && customizing->CurrentLink() >= 0;
    }
    case TServiceFeature::FirefoxProgram:
    case TServiceFeature::ChromeProgram:
    case TServiceFeature::OperaProgram:
    case TServiceFeature::EdgeProgram:
        return BrowserProvided(Feature);
    case TServiceFeature::Retired:
        // Never provided, so actions with this need, such as ActCSSFormatterLegacy, are reported
        // as deprecated whatever is installed or set.
        return false;
    }
    // A value without a case counts as missing, so a command that needs it is held back instead of
    // being offered with nothing behind it.
    return false;
}

// The span points into the constant table itself. It stays valid for the whole run and lists the
// rows in the order MissingCommandNeed tests them.
std::span<const TCommandNeed> CommandNeeds() {
    return Needs;
}

// An empty result means that nothing is missing, and it is also the answer for an action the table
// does not know. If ActCompareWithRemote lacks both the comparison tool and the project, the
// result names the tool, whose row comes first; the project shows up once the tool is there.
QString MissingCommandNeed(const QString& Action) {
    // The name is compared before the feature is tested, so services are asked only about the rows
    // of this action.
    for (const TCommandNeed& need : Needs)
        if (Action == QLatin1String(need.Action) && !ServiceProvides(need.Feature))
            return ServiceFeatureNeed(need.Feature);
    return QString();
}

// The round runs over a copy, since changing the map during the loop could invalidate the iterator
// in use. It follows that a listener added during the round is first called in the next one, and
// that one removed during the round may still be called once more. What a listener captures must
// therefore outlive the round, not just its removal.
void NoteServicesChanged() {
    // A listener may add or remove listeners.
    const auto listeners = Listeners();
    for (const auto& [id, listener] : listeners)
        listener();
}

// Returns the id that RemoveServicesListener needs; a caller that drops it cannot take its
// listener away again. The listener is not called on registration, so the caller has to read the
// present state itself.
int AddServicesListener(std::function<void()> Listener) {
    // Raised before use, so the first id is 1 and 0 is never given out. Ids are not reused after a
    // removal, so a stale one cannot hit a later listener.
    static int next = 0;
    // A panel form registered or taken away changes what the panels' commands find.
    TToolPanels::SetFormsChangedHook(NoteServicesChanged);
    Listeners()[++next] = std::move(Listener);
    return next;
}

void RemoveServicesListener(int Id) {
    // Erasing an id that is not in the map does nothing, so a second removal does no harm. The
    // forms hook stays set even after the last listener has gone; the round then runs over an
    // empty copy.
    Listeners().erase(Id);
}
