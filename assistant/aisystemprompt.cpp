/*
 * Builds what the model is given besides the conversation: the JSON definitions of its tools and
 * the text of the system prompt. The definitions come from one static table that is turned once
 * into each of two JSON styles; the list for an engine's style can then be cut down to what the
 * current permissions allow. The prompt grows in one string in a fixed order: role, contexts from
 * the editor, the project and the user, tool rules, answer format. Both parts read the permissions
 * in AppSettings, so a prompt rule that orders a tool call has to test the same permissions as
 * that tool's gate.
 */
#include "assistant/aisystemprompt.h"

#include "assistant/aiengines.h"
#include "assistant/aiidetools.h"
#include "assistant/airequest.h"
#include "commands/featureservices.h"
#include "commands/preferencesdialog.h"
#include "documents/activeeditor.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "language/codeindexscanner.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QTreeWidget>

#include <vector>

namespace {

// Which permission keeps a tool.
enum class TToolGate { Always, ReadOrSearch, Write, Search, Read, Browse };

// One parameter of a tool, or one property of the objects inside an array parameter, which is why
// the type holds a list of itself. The table fills it by position, so a field inserted in the
// middle shifts the values that follow it.
struct TToolParam {
    // Becomes the key under "properties" and comes back as the key of the model's arguments. The
    // code that runs the tool looks it up by the same spelling, so a rename has to be made on both
    // sides.
    const char* Name;
    // "string", "boolean", "integer", "number", "array"
    const char* Type;
    // For arrays: the element type ("string" or "object").
    const char* Items = nullptr;
    // JSON text of the default in function style; null: none.
    const char* Default = nullptr;
    // Used by the function style; ShortDescription below is its counterpart in the
    // name/input_schema style. Both default to an empty text rather than null because they are
    // written to the JSON without a test.
    const char* Description = "";
    const char* ShortDescription = "";
    // The name/input_schema style states this default too.
    bool ShortDefault = false;
    // The element properties of an array of objects.
    std::vector<TToolParam> Properties{};
};

// One tool with the texts for both styles side by side, so that a change of meaning can be made in
// both at once. It is filled by position, like its parameters.
struct TToolDef {
    // Besides being sent to the model, the name is what ToolAllowed matches to find the gate and
    // what the dispatcher compares to choose a handler.
    const char* Name;
    TToolGate Gate;
    // null: no "required" key; an empty list: "required": [].
    std::vector<const char*>* Required;
    const char* Description;
    const char* ShortDescription;
    // Matters only in the function style: the entry then states "strict": false outright and its
    // parameters get "additionalProperties": false. The name/input_schema style ignores it.
    bool Strict;
    std::vector<TToolParam> Params;
};

// Gives the one table both styles are generated from. The order of its entries is the order in
// which the tools are listed to the model. It is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const std::vector<TToolDef>& ToolTable() {
    // The lists of required names are statics because the table stores only their addresses. This
    // one is empty on purpose: it makes ide_info say "required": [], whereas the null of
    // list_files leaves the key out.
    static std::vector<const char*> none;
    static std::vector<const char*> message{"message"};
    static std::vector<const char*> write{"filename", "content"};
    // The names here must match parameter names of the same tool. "reason" is a parameter of both
    // file tools but stands in neither list, so the model may omit it.
    static std::vector<const char*> diff{"filename", "diff_blocks"};
    static std::vector<const char*> symbol{"symbol"};
    static std::vector<const char*> text{"text"};
    static std::vector<const char*> filename{"filename"};
    static std::vector<const char*> pattern{"pattern"};
    // A default given here only informs the model. The code that runs the tool applies its own, so
    // the two must be kept equal: max_results of search_content is "20" here and 20 there.
    static const std::vector<TToolDef> table{
        {"ide_info",
         TToolGate::Always,
         &none,
         "Provides information about the IDE, its features, settings, and keyboard shortcuts. "
         "Use this tool when the user asks questions about how to use the IDE, find features, "
         "or understand its capabilities.",
         "Get IDE info, features, shortcuts",
         false,
         {{"keywords", "string", nullptr, nullptr,
           "Keywords to filter the IDE information by specific topics (e.g., 'shortcuts', "
           "'menus', 'settings', etc.)",
           "Filter keywords"}}},
        {"status_update",
         TToolGate::ReadOrSearch,
         &message,
         "Report progress during tasks to user. You MUST use this during a task after every 5-10 "
         "tool calls to keep the user informed.",
         "Report progress during tasks to user. You MUST use this during a task after every 5-10 "
         "tool calls to keep the user informed.",
         false,
         {{"message", "string", nullptr, nullptr,
           "Brief plain-text progress update (e.g., 'Analyzed 15/36 calls, looking up "
           "translations next')",
           "Brief plain-text progress update (e.g., 'Analyzed 15/36 calls, looking up "
           "translations next')"}}},
        {"write_entire_file",
         TToolGate::Write,
         &write,
         "Write or completely overwrite a file with the provided content. Use this for creating "
         "new files or completely rewriting existing ones.",
         "Write/overwrite file with complete content",
         true,
         {{"filename", "string", nullptr, nullptr,
           "The file path (absolute or relative to project root)", "File path"},
          {"reason", "string", nullptr, nullptr, "Brief reason for writing this file",
           "Brief edit reason"},
          {"ends_without_newline", "boolean", nullptr, nullptr,
           "True if file should not end with newline", "End without newline"},
          {"content", "string", nullptr, nullptr, "Complete file content - do not truncate",
           "Complete file content (no truncation)"}}},
        {"apply_diff",
         TToolGate::Write,
         &diff,
         "Apply precise edits to a file using search and replace blocks. Each block specifies "
         "exact content to find and replace.",
         "Edit file with search/replace blocks",
         true,
         {{"filename", "string", nullptr, nullptr, "The file path to edit", "File path"},
          {"reason", "string", nullptr, nullptr, "Brief reason for these edits",
           "Brief edit reason"},
          {"diff_blocks",
           "array",
           "object",
           nullptr,
           "Array of search/replace operations to apply",
           "Diff blocks to apply",
           false,
           {{"start_line", "integer", nullptr, nullptr, "Optional hint for starting line number",
             "Starting line number"},
            {"search_content", "string", nullptr, nullptr,
             "Exact content to find (including whitespace and indentation)",
             "Exact content including whitespace"},
            {"replace_content", "string", nullptr, nullptr, "Content to replace with",
             "Content to replace with"}}}}},
        {"search_php_symbols",
         TToolGate::Search,
         &symbol,
         "Searches for PHP symbol definitions (classes, methods, functions, etc.) using the IDE's "
         "code index. Looks for exact match.",
         "Find PHP symbols using code index",
         true,
         {{"symbol", "string", nullptr, nullptr,
           "Symbol to search for. Can be a simple name (e.g., 'functionName') or qualified "
           "(e.g., 'ClassName::methodName', 'ClassName->methodName').",
           "Symbol name or qualified name"}}},
        {"search_content",
         TToolGate::Search,
         &text,
         "Searches for text content in project files. Can search using plain text or regular "
         "expressions.",
         "Search text in project files",
         true,
         {{"text", "string", nullptr, nullptr, "Text or pattern to search for in file contents.",
           "Text to search"},
          {"is_regex", "boolean", nullptr, "false",
           "Whether to treat the search text as a regular expression.", "Use regex"},
          {"case_sensitive", "boolean", nullptr, "true",
           "Whether the search should be case-sensitive.", "Case sensitive"},
          {"directories", "array", "string", nullptr,
           "Specific directories to search within (e.g., ['src/', 'lib/']). If not specified, "
           "searches the entire project.",
           "Directories to search"},
          {"filename_patterns", "array", "string", nullptr,
           "Filename patterns to include in search using wildcards (e.g., ['*.php', '*.js', "
           "'*.html']). If not specified, searches all file types (*.*).",
           "File patterns"},
          {"files", "array", "string", nullptr,
           "Specific files to search in (e.g., ['index.php', 'src/utils.js']). When specified, "
           "only these files are searched and directories/filename_patterns are ignored.",
           "Specific files (overrides dirs/patterns)"},
          {"max_results", "integer", nullptr, "20", "Maximum number of results to return.",
           "Max results"},
          {"max_line_length", "integer", nullptr, "1000",
           "Maximum characters per result line (longer lines truncated around match).",
           "Max chars per line (truncated around match)", true}}},
        {"read_file",
         TToolGate::Read,
         &filename,
         "Reads a text file or a specified range of lines. For images (PNG, JPG, GIF, WebP) and "
         "PDFs, the content is provided for visual analysis.",
         "Read text file or line range. For images (PNG, JPG, GIF, WebP) and PDFs, provides "
         "content for visual analysis.",
         true,
         {{"filename", "string", nullptr, nullptr,
           "The name of the file to read. Can be an absolute path or relative to the project "
           "root.",
           "File path"},
          {"line_from", "number", nullptr, nullptr,
           "The starting line number to read from (1-based). If not provided, it starts from "
           "the beginning of the file.",
           "Start line (1-based)"},
          {"line_to", "number", nullptr, nullptr,
           "The ending line number to read to (1-based, inclusive). If not provided, it reads "
           "to the end of the file.",
           "End line (1-based)"}}},
        {"list_files",
         TToolGate::Browse,
         nullptr,
         "Lists files in a directory with optional pattern matching. Useful for exploring "
         "project structure.",
         "List files with pattern matching",
         true,
         {{"path", "string", nullptr, nullptr,
           "Directory to list files from, relative to project root. If omitted, lists files "
           "from project root.",
           "Directory path"},
          {"pattern", "string", nullptr, "\"*.*\"",
           "File pattern to filter by (e.g., '*.php', '*.js').", "File pattern"},
          {"filename_regex", "string", nullptr, nullptr,
           "Regular expression to filter file names. Use this for more advanced pattern "
           "matching than what glob patterns support.",
           "Regex filter"},
          {"recursive", "boolean", nullptr, "true",
           "Whether to include subdirectories in the listing.", "Include subdirectories"},
          {"max_depth", "integer", nullptr, "5",
           "Maximum directory depth to search when recursive is true.", "Max depth"},
          {"max_files", "integer", nullptr, "200", "Maximum number of files to return.",
           "Max files"},
          {"include_hidden", "boolean", nullptr, "false", "Whether to include hidden files.",
           "Include hidden files"}}},
        {"glob",
         TToolGate::Browse,
         &pattern,
         "Searches for files using glob patterns. Supports ** for recursive directory matching, "
         "* for wildcards, and ? for single character matching. Examples: '**/*.php' finds all "
         "PHP files, 'src/**/test_*.js' finds test files under src.",
         "Find files with glob patterns",
         true,
         {{"pattern", "string", nullptr, nullptr,
           "Glob pattern to match files. Examples: '**/*.js' (all JS files), 'src/**/*.php' "
           "(PHP files under src), '**/config.*' (any config file), 'tests/**/test_*.py' (test "
           "files in tests).",
           "Glob pattern"},
          {"cwd", "string", nullptr, nullptr,
           "Working directory to search from. Can be absolute or relative to project root. "
           "Defaults to project root.",
           "Working directory"},
          {"ignore", "array", "string", nullptr,
           "Additional glob patterns for paths to ignore (e.g., ['**/node_modules/**', "
           "'**/.git/**']).",
           "Patterns to ignore"},
          {"max_results", "integer", nullptr, "100", "Maximum number of results to return.",
           "Max results"},
          {"case_sensitive", "boolean", nullptr, "false",
           "Whether the pattern matching is case-sensitive.", "Case sensitive"}}},
    };
    return table;
}

// Declared ahead because the two functions call each other: a parameter that is an array of
// objects has properties of its own.
TAIJson ParamSchema(const TToolParam& Param, bool Short);

// Turns a list of parameters into the object that maps each name to its schema. It serves the top
// level of a tool and the elements of an object array alike; an empty list gives {}.
TAIJson PropertiesObject(const std::vector<TToolParam>& Params, bool Short) {
    TAIJson props = TAIJson::object();
    for (const TToolParam& p : Params)
        props[p.Name] = ParamSchema(p, Short);
    return props;
}

// Builds the schema of one parameter and goes down into Properties for arrays of objects. For
// diff_blocks it yields type "array" whose items are objects with start_line, search_content and
// replace_content.
TAIJson ParamSchema(const TToolParam& Param, bool Short) {
    TAIJson schema = TAIJson::object();
    schema["type"] = Param.Type;
    // Items is set only for arrays. Without it the schema has no "items" key at all, as a plain
    // string or boolean needs none.
    if (Param.Items) {
        TAIJson items = TAIJson::object();
        items["type"] = Param.Items;
        if (!Param.Properties.empty())
            items["properties"] = PropertiesObject(Param.Properties, Short);
        schema["items"] = items;
    }
    // The default is stored as JSON text and parsed below, so its type survives: "20" becomes a
    // number, "false" a boolean and "\"*.*\"" a string. The short style leaves defaults out unless
    // ShortDefault is set, as it is for max_line_length. Malformed default text would throw here,
    // while the list is being built.
    schema["description"] = Short ? Param.ShortDescription : Param.Description;
    if (Param.Default && (!Short || Param.ShortDefault))
        schema["default"] = TAIJson::parse(Param.Default);
    return schema;
}

// Wraps a tool's parameters in the object schema both styles share; the styles differ only in the
// key the caller stores it under and in the extras of the long form.
TAIJson ToolSchema(const TToolDef& Tool, bool Short) {
    TAIJson schema = TAIJson::object();
    schema["type"] = "object";
    schema["properties"] = PropertiesObject(Tool.Params, Short);
    // Tests the pointer, not the length: a list without names still writes an empty "required"
    // array.
    if (Tool.Required) {
        TAIJson required = TAIJson::array();
        for (const char* name : *Tool.Required)
            required.push_back(name);
        schema["required"] = required;
    }
    // Closes the parameter object to unlisted keys. It applies to the top level only; the element
    // objects of diff_blocks do not get this key.
    if (!Short && Tool.Strict)
        schema["additionalProperties"] = false;
    return schema;
}

// Generates the whole list in one style. Permissions play no part here, which lets the callers
// keep the result for good although the settings may change.
QString BuildToolsJson(bool Short) {
    TAIJson list = TAIJson::array();
    for (const TToolDef& tool : ToolTable()) {
        TAIJson item = TAIJson::object();
        // The short form is flat, with the name at the top of the element. The long form nests
        // name, description and parameters in a "function" object. FilterToolsByPermission relies
        // on exactly this difference to find the name.
        if (Short) {
            item["name"] = tool.Name;
            item["description"] = tool.ShortDescription;
            item["input_schema"] = ToolSchema(tool, true);
        } else {
            TAIJson function = TAIJson::object();
            function["name"] = tool.Name;
            function["description"] = tool.Description;
            function["parameters"] = ToolSchema(tool, false);
            if (tool.Strict)
                function["strict"] = false;
            item["type"] = "function";
            item["function"] = function;
        }
        list.push_back(item);
    }
    // dump() without an indent gives compact text in UTF-8, hence the conversion with fromUtf8.
    return QString::fromUtf8(list.dump());
}

// Looks the tool up in the table and tests its gate against the current settings. Any level above
// 0 keeps the tool; what the higher levels mean is not decided here.
bool ToolAllowed(const QString& Name) {
    const TAppSettings& s = AppSettings;
    for (const TToolDef& tool : ToolTable()) {
        if (Name != QLatin1String(tool.Name))
            continue;
        // There is no default branch, so a compiler that checks enum switches can warn when a new
        // gate is added without a case. Until it has one, such a tool would fall through to the
        // final return and be kept.
        switch (tool.Gate) {
        case TToolGate::Always:
            return true;
        case TToolGate::ReadOrSearch:
            return s.AIToolsReadPermission > 0 || s.AIToolsSearchPermission > 0;
        case TToolGate::Write:
            return s.AIToolsWritePermission > 0;
        case TToolGate::Search:
            return s.AIToolsSearchPermission > 0;
        case TToolGate::Read:
            return s.AIToolsReadPermission > 0;
        case TToolGate::Browse:
            return s.AIToolsBrowsePermission > 0;
        }
    }
    return true; // a tool this table does not know is not the permissions' business
}

// Tells whether the question is about code. An empty nature is not coding here; callers that want
// to treat it so test for it themselves.
bool IsCodingNature(const QString& Nature) {
    return Nature == QLatin1String("programming_general") ||
           Nature == QLatin1String("codebase_specific");
}

// The languages that can share one PHP or HTML document, so that naming the one at the caret tells
// the model something the document type does not.
bool IsWebLanguage(const QString& L) {
    return L == QLatin1String("PHP") || L == QLatin1String("HTML") || L == QLatin1String("CSS") ||
           L == QLatin1String("JavaScript");
}

// Prefers the menu of the running main window and falls back to the hook when there is no window
// or its menu bar has no actions yet. With neither, the text is empty.
QString MainMenuText() {
    if (TLarkwell* main = TLarkwell::MainForm())
        if (QMenuBar* bar = main->menuBar(); bar && !bar->actions().isEmpty())
            return ListMainMenuItems(bar);
    // The hook may be unset, and calling an empty function object would fail, so it is tested
    // first.
    if (IdeToolsHooks().MainMenuLines)
        return IdeToolsHooks().MainMenuLines().join(QStringLiteral("\r\n"));
    return QString();
}

// Reads the page names from the dialog's own tree, so the prompt follows the dialog when pages are
// added or renamed. A whole dialog is constructed for this and destroyed on return; it is not
// shown here.
QString PreferencesPagesText() {
    TfmPreferences dialog;
    return TreeToText(static_cast<const QTreeView*>(dialog.tvNavigator));
}

} // namespace

// The text is built on the first call and shared from then on. Keeping it is possible because it
// depends on nothing but the table.
QString FunctionStyleToolsJson() {
    static const QString text = BuildToolsJson(false);
    return text;
}

QString InputSchemaStyleToolsJson() {
    static const QString text = BuildToolsJson(true);
    return text;
}

// Chooses the list that fits the engine. The result still holds tools the user may have forbidden;
// FilterToolsByPermission has to be applied to it separately, with the same engine.
QString ToolListForEngine(const QString& Engine) {
    switch (AIEngineFacts(Engine).Tools) {
    case TAIToolStyle::NameInputSchema:
        return InputSchemaStyleToolsJson();
    case TAIToolStyle::Function:
        return FunctionStyleToolsJson();
    case TAIToolStyle::NoTools:
        break;
    }
    return QString();
}

// Works on the JSON text instead of the table, so List may also contain tools the table does not
// know; these are kept. Engine must be the one List was made for, since it decides where the name
// is looked up.
QString FilterToolsByPermission(const QString& List, const QString& Engine) {
    const TAppSettings& s = AppSettings;
    // With all four permissions at 0 even ide_info goes, although its gate is Always: that gate
    // counts only while at least one permission is given.
    if (s.AIToolsReadPermission == 0 && s.AIToolsWritePermission == 0 &&
        s.AIToolsSearchPermission == 0 && s.AIToolsBrowsePermission == 0)
        return QString();
    // The last argument turns exceptions off: unreadable text gives a discarded value, which is
    // not an array and so leads to List being returned unchanged.
    const TAIJson list = TAIJson::parse(List.toStdString(), nullptr, false);
    if (!list.is_array())
        return List;
    // A list in the wrong style loses its elements, since the name is then not where it is
    // expected. The result would be "[]", not an empty text.
    const bool nameStyle = AIEngineFacts(Engine).Tools == TAIToolStyle::NameInputSchema;
    TAIJson kept = TAIJson::array();
    for (const TAIJson& element : list) {
        // Points at the object that holds the name: the element itself in the short style, its
        // "function" member otherwise. Only this view changes; the whole element is what gets
        // kept.
        const TAIJson* holder = &element;
        if (!nameStyle) {
            if (!element.is_object() || !element.contains("function"))
                continue;
            holder = &element["function"];
        }
        // An element without a readable name cannot be checked against a gate, so it is left out
        // rather than passed on.
        if (!holder->is_object() || !holder->contains("name") || !(*holder)["name"].is_string())
            continue;
        if (ToolAllowed(QString::fromStdString((*holder)["name"].get<std::string>())))
            kept.push_back(element);
    }
    return QString::fromUtf8(kept.dump());
}

// Maps the 1-based code type to the name used in the prompt, so 6 reads names[5] and gives "PHP".
// Zero, negative and larger numbers give an empty text, which the prompt takes as "say nothing
// about it".
QString CodeTypeName(int CodeType) {
    static const char* const names[] = {"HTML", "XML",  "CSS",    "JavaScript", "WML", "PHP",
                                        "ASP",  "Ruby", "Smarty", "C#",         "Twig"};
    if (CodeType >= 1 && CodeType <= int(std::size(names)))
        return QString::fromLatin1(names[CodeType - 1]);
    return QString();
}

// Has its own numbering: "PHP" is 9 here but 6 among the code types, so the two kinds of number
// must not be mixed. The order of the names is the mapping; a new one can only go at the end.
QString DocTypeName(int DocType) {
    static const char* const names[] = {
        "HTML",   "XML",           "CSS",      "JavaScript", "VBScript", "Perl", "Text", "WML",
        "PHP",    "ASP",           "SQL",      "Ruby",       "ERuby",    "ASPX", "C#",   "Smarty",
        "Python", "Apache Config", "Sass CSS", "Less CSS",   "Twig",     "SVG"};
    if (DocType >= 1 && DocType <= int(std::size(names)))
        return QString::fromLatin1(names[DocType - 1]);
    return QString();
}

// Assembles the prompt from what is true at this moment: the active editor, the settings and the
// analysis of the question in Meta. Tools is tested only for being empty; the definitions
// themselves are not written into the text. Prompt is only searched for words that show a question
// about the IDE.
QString BuildSystemPrompt(int Action, bool UseTools, const TPromptMetaAnalysisResult& Meta,
                          const QString& Tools, const TProjectFolder& Project,
                          const QString& Prompt) {
    const QString crlf = QStringLiteral("\r\n");
    const QString& nature = Meta.QuestionNature;
    QString text = QStringLiteral("You are a world class programmer level IDE agent working in ") +
                   AppTitle + QStringLiteral(" to assist with code and technical questions.");

    // Stays empty without an active editor. Its text does not enter the prompt; only whether there
    // is a selection changes the hints further down.
    QString selection;
    QString ide;
    // Everything in the IDE context hangs on an open editor. Without one, ide stays empty and the
    // context block is left out.
    if (TEasyEdit* editor = GetActiveEditor()) {
        // Must come before GetSelText, so that the text read is the extended selection. Action 1
        // and the actions 100 to 102 leave the selection as the user made it.
        if (Action != 1 && !(Action >= 100 && Action <= 102))
            ExtendSelectionToLineStart(*editor);
        selection = LimitSelectionText(editor->GetSelText());
        // Receives the second result of GetActiveCodeData; only the returned code type is used
        // here.
        QString data;
        const QString language = CodeTypeName(GetActiveCodeData(data));
        const QString docType = DocTypeName(GetActiveDocType());
        const QString fileName = GetActiveFileName();
        const QString bareName =
            IsFtpPath(fileName) ? ExtractFileNameEx(fileName) : QFileInfo(fileName).fileName();
        bool isFtp = false;
        // The project root is passed only while a project is selected; otherwise it is empty,
        // whatever Project holds. isFtp is filled in by the call and decides below whether the
        // model is told that its tools cannot reach the file.
        const QString shownName = SelectionFileName(
            fileName, AppSettings.SelectedProject.isEmpty() ? QString() : Project.RootFolder,
            &isFtp);
        // With tools, the model gets the file name and the open tabs whatever the question is
        // about. Without them, the other branch weighs each detail by the nature of the question.
        if (UseTools) {
            ide = crlf + QStringLiteral("<IDE_Environment_Details>") + crlf +
                  QStringLiteral("# Current file name") + crlf + shownName +
                  (isFtp ? QStringLiteral(" (remote FTP - tools cannot access)") : QString()) +
                  crlf + crlf + QStringLiteral("# Open tabs") + crlf + GetOpenDocumentsList(500) +
                  crlf + QStringLiteral("</IDE_Environment_Details>") + crlf;
        } else {
            // An empty nature counts as coding for the file type and language lines, but not for
            // the file name or the note on the selected fragment. So without a nature the model
            // still learns the type of the document.
            const bool coding = IsCodingNature(nature);
            const bool codingOrEmpty = coding || nature.isEmpty();
            if (!bareName.isEmpty() && coding && IsMetaNeeded(Meta.CurrentFilenameNeeded))
                ide += QStringLiteral("\r\nCurrent file name: ") + bareName;
            if (!docType.isEmpty() && codingOrEmpty)
                ide += QStringLiteral("\r\nCurrent file type: ") + docType;
            // The language at the caret is mentioned only when the analysis did not settle on a
            // single one. If Meta names Python while the caret is in PHP code, the line is left
            // out so as not to contradict it.
            const QString& lang = Meta.ProgrammingLanguage;
            if (!language.isEmpty() && codingOrEmpty &&
                (lang == QLatin1String("undetermined") ||
                 lang == QLatin1String("multiple_languages") || lang.isEmpty()))
                ide += QStringLiteral("\r\nCurrent language: ") + language;
            // The notes about surrounding tags make sense only in documents that mix languages.
            // With a PHP document and the caret in CSS, the model hears "inside CSS tags". The
            // cursor note wins over the fragment note; they are not given together.
            const bool webDoc = docType == QLatin1String("PHP") || docType == QLatin1String("HTML");
            if (Action == 1 && Meta.QuestionTask == QLatin1String("write") && webDoc &&
                IsWebLanguage(language))
                ide += QStringLiteral("\r\nCursor is placed inside ") + language +
                       QStringLiteral(" tags. If you return code snippet, prepare it for "
                                      "insertion at cursor.");
            else if (!selection.isEmpty() && coding && webDoc && IsWebLanguage(language))
                ide += QStringLiteral("\r\nThe code fragment is wrapped in ") + language +
                       QStringLiteral(" tags.");
            // The comparison is made in lower case, so the words in the list below must be written
            // in lower case too.
            const QString lower = Prompt.toLower();
            // Either the analysis or a mere mention is enough. The words are looked for as parts
            // of the text, so "editor" also matches "editors".
            bool aboutIde = nature == QLatin1String("how_to_use_ide");
            for (const char* word : {"larkwell", "corvelphp", "corvel php", "tessel", "editor"})
                aboutIde = aboutIde || lower.contains(QLatin1String(word));
            // The menu and the page list are long and costly to collect, the latter needing a
            // dialog, so they are gathered only for such questions.
            if (aboutIde)
                ide += QStringLiteral("\r\n<main_menu>\r\n") + MainMenuText() + crlf +
                       QStringLiteral("</main_menu>") +
                       QStringLiteral("\r\n<preferences_dialog_pages>\r\n") +
                       PreferencesPagesText() + crlf +
                       QStringLiteral("</preferences_dialog_pages>");
        }
    }

    // Questions that have nothing to do with the code get no project context. An empty nature
    // keeps it.
    const QString projectContext =
        nature == QLatin1String("non_technical") || nature == QLatin1String("how_to_use_ide")
            ? QString()
            : Project.ProjectContext;
    const QString userContext = AppSettings.AIUserContext;
    // The heading is written only if at least one context follows, so the model is not promised
    // something that is missing.
    if (!ide.isEmpty() || !projectContext.isEmpty() || !userContext.isEmpty()) {
        text += QStringLiteral("\r\nThe following contexts are provided for reference:");
        if (!ide.isEmpty())
            text += QStringLiteral("\r\n<IDE_Context>") + ide + QStringLiteral("</IDE_Context>");
        if (!projectContext.isEmpty())
            text += QStringLiteral("\r\n<Project_Context>") + projectContext +
                    QStringLiteral("</Project_Context>");
        if (!userContext.isEmpty())
            text += QStringLiteral("\r\n<User_Preferences>") + userContext +
                    QStringLiteral("</User_Preferences>");
        // The usage rules cover only the project and user contexts. IDE details on their own add
        // no such heading.
        if (!projectContext.isEmpty() || !userContext.isEmpty()) {
            text += QStringLiteral("\r\nApply contexts appropriately:");
            if (!projectContext.isEmpty())
                text += QStringLiteral("\r\n* Project Context: for codebase/architecture queries");
            if (!userContext.isEmpty())
                text += QStringLiteral("\r\n* User Preferences: always honor communication style; "
                                       "apply technical preferences for implementation tasks");
        }
    }

    const TAppSettings& s = AppSettings;
    // Needs both: with UseTools set but an empty list, neither these rules nor the notice in the
    // other branch is added.
    if (UseTools && !Tools.isEmpty()) {
        text += QStringLiteral("\r\n\r\nTool Usage:");
        text += QStringLiteral("\r\n- Use tools immediately when task is clear - don't ask "
                               "permission. Tools will show the \"would you like to\" request to "
                               "user, so you don't.");
        // Can be ordered without a test because ide_info survives the filter whenever the list is
        // not empty.
        text += QStringLiteral("\r\n- For IDE functionality/settings questions, ALWAYS use "
                               "ide_info tool - never guess");
        text += QStringLiteral("\r\n- Continue using tools until task completion");
        if (!selection.isEmpty())
            text += QStringLiteral("\r\n- Code selected: start with the selection, read files if "
                                   "broader context needed");
        // The same condition as the gate ReadOrSearch, which guards status_update. If one changes,
        // the other must follow, or the model is told to call a tool it was not given.
        if (s.AIToolsReadPermission > 0 || s.AIToolsSearchPermission > 0)
            text += QStringLiteral("\r\n- IMPORTANT:  After every 5 tool calls (or 10 at most), "
                                   "you must call status_update with what was done and "
                                   "what\u2019s next.");
        // The advice concerns search arguments, so it is pointless when searching is not
        // permitted.
        if (s.AIToolsSearchPermission > 0) {
            const TLibraryScannerThread* scanner = CodeIndexScanner();
            // Without a scanner the count is 0, which simply means no hint. The hint starts at 501
            // files, shown as "501+ files"; at exactly 500 there is none.
            const int scanned = scanner ? scanner->ScannedFilesCount() : 0;
            if (scanned > 500)
                text += QStringLiteral("\r\n- Large project (") + QString::number(scanned) +
                        QStringLiteral("+ files): when searching, narrow scope by specifying "
                                       "filename_patterns (e.g., *.php) or directories");
        }
        // These tags are explained only along with the tools, so a conversation without tools is
        // not told to use them.
        text += QStringLiteral("\r\n\r\nSpecial tags:");
        text += QStringLiteral("\r\n- <show_file_to_user_button name=\"filepath\" line=\"num\" /> "
                               "- standard markdown extension, required for any code or file "
                               "reference, quote or mention - no exceptions.");
        text += QStringLiteral("\r\n- <quick_response text=\"text\" /> - creates a clickable "
                               "quick-reply button that sends its text back verbatim as the next "
                               "user message. ");
        text += QStringLiteral("Rule: If your response contains a list, examples, or any items "
                               "the user might choose, you MUST provide quick_response tags for "
                               "each item, and this includes \"Would you like\" questions. ");
        text += QStringLiteral("Make each text self-explanatory on its own (e.g. <quick_response "
                               "text=\"Yes, apply the fix\" /> <quick_response text=\"Skip this "
                               "file\" />, not a bare number or word that only makes sense next "
                               "to your question); keep each under 6 words.");
        text += QStringLiteral("\r\nAlways use these special tags to enhance user experience when "
                               "applicable.");
    } else if (!UseTools && EngineSupportsTools(s.AIEngine) &&
               (!s.AIEnableTools ||
                (s.AIToolsReadPermission == 0 && s.AIToolsWritePermission == 0 &&
                 s.AIToolsSearchPermission == 0 && s.AIToolsBrowsePermission == 0))) {
        // Sent only if the engine could use tools and the settings are what prevents it: tools
        // switched off, or all four permissions at 0. An engine without tools gets no notice, nor
        // does a call that goes without them for another reason.
        text += QStringLiteral("\r\n\r\nIMPORTANT: User has configured to disable AI tools for "
                               "reading and writing files. Work with the provided context only.");
    }
    // Closes the prompt in every case, whichever of the blocks above were added.
    text += QStringLiteral("\r\n\r\nReturn responses as markdown. Skip introductions and flavor "
                           "text.");
    return text;
}
