#pragma once
// The parts of the program that commands hand their work to and that come with their own
// subsystems: the projects and the FTP client, the AI assistant, the HTML and CSS dialogs, the
// formatters and validators, the panels of the explorers and the debugger. Each service object
// says which of them it provides (its base, the stand-in until the subsystem is installed,
// provides none), and a command that needs one that is missing is greyed, its hint naming what
// it waits for ("Needs the FTP client"). Installing a service object (or a panel's form) tells
// the listeners, so its commands turn on at once. A few needs are the person's to meet rather
// than the program's: an open project, a file comparison tool, a button chosen to customise;
// what changes them tells the listeners too (the Preferences' OK: a browser's program found or
// gone). A retired command is greyed for good.
#include <QString>

#include <functional>
#include <span>

enum class TServiceFeature {
    Projects,         // the project definitions and dialogs
    FtpClient,        // the FTP client, its windows and transfers
    FtpBrowser,       // the Browse FTP window (open, save as, publish, manager)
    Publishing,       // the dialogs that choose the files to publish
    FileExplorer,     // the File Explorer panel
    AiSettings,       // the AI assistant's settings dialog
    AiChat,           // the AI chat panel
    AiDialogs,        // the AI prompt dialog and the AI chat history dialog
    CodingAgents,     // the coding agents' terminal sessions
    TagDialogs,       // the tag dialogs of the HTML commands
    MarkupTools,      // the markup edits into the head and of a tag from its dialog
    CssRules,         // the edits of the CSS rule and style attribute at the caret
    CssDialogs,       // the CSS value dialogs
    CssColorPicker,   // the colour picker of the CSS colour commands
    PageWizards,      // the new page and new style sheet wizards
    CharacterMap,     // the special characters window
    MetaViewport,     // the meta viewport dialog
    JsLibraries,      // the hosted JavaScript libraries dialog
    HtmlFormatter,    // the HTML formatter
    PhpTools,         // the PHP syntax check on demand and the PHP formatter
    PhpVariables,     // the PHP server variables picker
    Tidy,             // the HTML Tidy tasks
    Spelling,         // the spelling dialog
    CodeFormatters,   // the CSS and JavaScript formatters, minifiers and checker
    CssValidator,     // the CSS checks
    Inspector,        // the Inspector panel
    DatabaseExplorer, // the SQL panel
    Debugger,         // the Debug Tools panel
    OpenProject,      // a current project (the commands that work on it)
    CompareTool,      // a file comparison tool, set in the Preferences or found to offer there
    CseValidator,     // the outside CSE HTML Validator library, made for Windows only
    W3Validators,     // the online W3C HTML and CSS checks
    CustomizedButton, // a button chosen in a Customize window (Change Icon works on it)
    UpdateAddress,    // an address this copy reads the update information from
    FirefoxProgram,   // the browsers' programs as the Preferences set them: a program that is
    ChromeProgram,    // set and names no executable file (itself, or found on the search path)
    OperaProgram,     // could only fail to start; none set leaves the choice to the desktop
    EdgeProgram,      // (Edge's blank program counts as none)
    Retired,          // nothing: the command's work is done by a newer one
};

// What a command greyed for want of Feature says: "Needs the FTP client".
QString ServiceFeatureNeed(TServiceFeature Feature);
// Whether the installed service objects (and registered panel forms) provide Feature.
bool ServiceProvides(TServiceFeature Feature);

// One thing a built-in command needs; a command may need several (one row each).
struct TCommandNeed {
    const char* Action;
    TServiceFeature Feature;
};
// Every built-in command's needs.
std::span<const TCommandNeed> CommandNeeds();
// The first of the command's needs that is missing, as its reason; empty when it has all.
QString MissingCommandNeed(const QString& Action);

// Called after a service object or a panel form is installed or taken away; the listeners
// (the command handlers) enable and grey their commands again.
void NoteServicesChanged();
int AddServicesListener(std::function<void()> Listener);
void RemoveServicesListener(int Id);
