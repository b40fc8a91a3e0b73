// The AI chat's requests as the AI service's stand-in receives them, compared as exact JSON
// text: the system prompt of each situation, the project overview, the selection and its file,
// attached files (an image as its own block), compression's file names, the tool definitions
// the permissions leave; and the submission queue: batches, blocking requests, new
// conversations, repaired tool rounds and the meta-analysis.
#include "assistant/aifiletools.h"
#include "assistant/aiidetools.h"
#include "assistant/aisystemprompt.h"
#include "assistant/tests/aichatlogictesting.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"
#include "shell/constants.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace aichatlogictest {

// Builds the opening sentence at each call, so AppTitle is read while a test runs and not during
// static initialisation, where the order between source files is not fixed.
const QString SysHead() {
    return QStringLiteral("You are a world class programmer level IDE agent working in ") +
           AppTitle + QStringLiteral(" to assist with code and technical questions.");
}
// Ends each composed prompt, after the contexts and the tool rules. Like the pieces below it
// brings its own leading line breaks, so the tests join the pieces with plain + and no separators.
const QString SysTail =
    QStringLiteral("\r\n\r\nReturn responses as markdown. Skip introductions and flavor text.");
// Expected when the engine could use tools but the settings leave none: AIEnableTools off, or all
// four permissions at 0. An engine without tools gets neither this paragraph nor ToolUsage.
const QString ToolsOffParagraph =
    QStringLiteral("\r\n\r\nIMPORTANT: User has configured to disable AI tools for reading and "
                   "writing files. Work with the provided context only.");
// Has no line break at its end, because further bullets may follow it: the note about a selection,
// then StatusRule, each starting with its own break and dash.
const QString ToolUsage = QStringLiteral(
    "\r\n\r\nTool Usage:\r\n- Use tools immediately when task is clear - don't ask permission. "
    "Tools will show the \"would you like to\" request to user, so you don't.\r\n- For IDE "
    "functionality/settings questions, ALWAYS use ide_info tool - never guess\r\n- Continue using "
    "tools until task completion");
// Kept apart from ToolUsage because it appears only together with the status_update tool; with
// read and search at 0 both are gone. The double space after the colon and the typographic
// apostrophe belong to the compared text.
const QString StatusRule =
    QStringLiteral("\r\n- IMPORTANT:  After every 5 tool calls (or 10 at most), you must call "
                   "status_update with what was done and what\u2019s next.");
// Follows the tool bullets in prompts that offer tools. The two line breaks at its start close the
// bullet list before it.
const QString SpecialTags = QStringLiteral(
    "\r\n\r\nSpecial tags:\r\n- <show_file_to_user_button name=\"filepath\" line=\"num\" /> - "
    "standard markdown extension, required for any code or file reference, quote or mention - "
    "no exceptions.\r\n- <quick_response text=\"text\" /> - creates a clickable quick-reply "
    "button that sends its text back verbatim as the next user message. Rule: If your response "
    "contains a list, examples, or any items the user might choose, you MUST provide "
    "quick_response tags for each item, and this includes \"Would you like\" questions. Make "
    "each text self-explanatory on its own (e.g. <quick_response text=\"Yes, apply the fix\" /> "
    "<quick_response text=\"Skip this file\" />, not a bare number or word that only makes sense "
    "next to your question); keep each under 6 words.\r\nAlways use these special tags to "
    "enhance user experience when applicable.");

// The tool names of a JSON list text.
QStringList ToolNames(const QString& List) {
    QStringList names;
    // Parsing without exceptions gives a discarded value for empty or broken text. That is no
    // array, so the result is an empty list, which the cases without tools compare with {}.
    const TAIJson list = TAIJson::parse(List.toStdString(), nullptr, false);
    if (!list.is_array())
        return names;
    // The two styles keep the name in different places: the function style inside a "function"
    // object, the input schema style at the top of the entry. Reading both here lets one list of
    // expected names serve both.
    for (const TAIJson& t : list)
        names << QString::fromStdString(
            (t.contains("function") ? t["function"]["name"] : t["name"]).get<std::string>());
    return names;
}

// Gives the list back as text, ready for ToolNames. A body without the "tools" key gives an empty
// string, so ToolNames then yields no names; a test that must tell a missing key from an empty
// list has to look at the body itself.
QString BodyTools(const QString& Body) {
    const TAIJson body = TAIJson::parse(Body.toStdString(), nullptr, false);
    return body.contains("tools") ? QString::fromStdString(body["tools"].dump()) : QString();
}

// The directory is a string literal joined at compile time, so the tests find their data whatever
// the working directory. Trimming removes the line break that regeneration writes at the end of
// the file. A file that cannot be opened reads as an empty string and fails the comparison with
// the real text.
QString ReadFixture(const QString& Name) {
    QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/assistant/tests/data/") + Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

// ---- tool definitions ------------------------------------------------------------------------

TEST(AIChatToolDefinitions, BothStylesAreTheCommittedTexts) {
    // CORVEL_REGENERATE=1 rewrites the two files from the table (then review the diff).
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        // Writes each style under the name that the comparisons below read, so a changed tool
        // table needs no editing of the JSON by hand.
        for (const auto& [name, text] :
             {std::pair{"tools_function.json", FunctionStyleToolsJson()},
              std::pair{"tools_input_schema.json", InputSchemaStyleToolsJson()}}) {
            QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/assistant/tests/data/") +
                    QString::fromLatin1(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8() + '\n');
        }
        // Skipping leaves the test here, so a run that has just rewritten the files is reported as
        // skipped and not as a comparison that passed.
        GTEST_SKIP() << "regenerated";
    }
    // Compact, nine tools in the same order, each text as reviewed.
    EXPECT_EQ(FunctionStyleToolsJson(), ReadFixture(QStringLiteral("tools_function.json")));
    EXPECT_EQ(InputSchemaStyleToolsJson(), ReadFixture(QStringLiteral("tools_input_schema.json")));
    // The order counts as well as the names: the lists are compared element by element, and the
    // filter tests below expect the remaining tools in this same order.
    const QStringList nine{"ide_info",   "status_update",      "write_entire_file",
                           "apply_diff", "search_php_symbols", "search_content",
                           "read_file",  "list_files",         "glob"};
    EXPECT_EQ(ToolNames(FunctionStyleToolsJson()), nine);
    EXPECT_EQ(ToolNames(InputSchemaStyleToolsJson()), nine);
    // Looks for a space directly before a quote, as indented or spaced JSON would have after a
    // colon. A quote inside a description does not match, because its escaping backslash stands
    // between the space and the quote.
    EXPECT_FALSE(FunctionStyleToolsJson().contains(u' ' + QStringLiteral("\"")));
}

// One setting of the four permissions and the tools that must remain, in list order. The
// expectation holds for both engines of the test, whatever the style of their lists.
struct TPermissionCase {
    const char* Name;
    int Read, Write, Search, Browse;
    QStringList Expected;
};

TEST(AIChatToolDefinitions, PermissionsFilterTheList) {
    // This test has no fixture and AppSettings is shared by the whole test program, so the four
    // values are kept here and put back at the end.
    const int read = AppSettings.AIToolsReadPermission, write = AppSettings.AIToolsWritePermission,
              search = AppSettings.AIToolsSearchPermission,
              browse = AppSettings.AIToolsBrowsePermission;
    // The table shows which permission carries which tool. Browse holds list_files and glob, write
    // the two writing tools, search the two searches and read read_file. The tool status_update
    // stays with read alone but not with write alone, and ide_info stays as long as one of the
    // permissions is on.
    const TPermissionCase cases[] = {
        {"all on",
         1,
         1,
         1,
         2,
         {"ide_info", "status_update", "write_entire_file", "apply_diff", "search_php_symbols",
          "search_content", "read_file", "list_files", "glob"}},
        {"browse 0",
         1,
         1,
         1,
         0,
         {"ide_info", "status_update", "write_entire_file", "apply_diff", "search_php_symbols",
          "search_content", "read_file"}},
        {"read and search 0, write 2", 0, 2, 0, 0, {"ide_info", "write_entire_file", "apply_diff"}},
        {"read only", 1, 0, 0, 0, {"ide_info", "status_update", "read_file"}},
        {"all 0", 0, 0, 0, 0, {}},
    };
    for (const TPermissionCase& c : cases) {
        AppSettings.AIToolsReadPermission = c.Read;
        AppSettings.AIToolsWritePermission = c.Write;
        AppSettings.AIToolsSearchPermission = c.Search;
        AppSettings.AIToolsBrowsePermission = c.Browse;
        // Each case runs on the list of both engines, so the filter has to find the tool's name in
        // whatever form the engine's list has it.
        for (const QString& engine :
             {QStringLiteral("OpenAI GPT Luna"), QStringLiteral("Claude Haiku")}) {
            const QString filtered = FilterToolsByPermission(ToolListForEngine(engine), engine);
            EXPECT_EQ(ToolNames(filtered), c.Expected) << c.Name << " " << engine.toStdString();
            if (c.Expected.isEmpty()) {
                // With nothing left the filter must return an empty string and not "[]". ToolNames
                // gives an empty list for both, so the comparison above cannot tell them apart.
                EXPECT_TRUE(filtered.isEmpty()) << c.Name;
            }
        }
    }
    // Text that is no list passes unchanged; an unknown tool is kept, a nameless one dropped.
    AppSettings.AIToolsReadPermission = 1;
    // The last case left all permissions at 0, which is why read was switched on first: these
    // checks are about the form of the text and not about permissions.
    EXPECT_EQ(FilterToolsByPermission(QStringLiteral("{oops"), QStringLiteral("Claude Haiku")),
              QStringLiteral("{oops"));
    EXPECT_EQ(FilterToolsByPermission(QStringLiteral("[{\"name\":\"mine\"},{\"x\":1}]"),
                                      QStringLiteral("Claude Haiku")),
              QStringLiteral("[{\"name\":\"mine\"}]"));
    // Puts the shared settings back, so that tests running later in the same program do not
    // inherit the values of the last case.
    AppSettings.AIToolsReadPermission = read;
    AppSettings.AIToolsWritePermission = write;
    AppSettings.AIToolsSearchPermission = search;
    AppSettings.AIToolsBrowsePermission = browse;
}

// Checks both sides of the point where the names stop: 11 and 22 still have one, 12 and 23 give an
// empty string, as does code type 0. These numbers are fixed values to the tests, so inserting a
// type in the middle of a list shows up here.
TEST(AIChatToolDefinitions, TypeNames) {
    EXPECT_EQ(CodeTypeName(6), QStringLiteral("PHP"));
    EXPECT_EQ(CodeTypeName(11), QStringLiteral("Twig"));
    EXPECT_EQ(CodeTypeName(12), QString());
    EXPECT_EQ(CodeTypeName(0), QString());
    EXPECT_EQ(DocTypeName(9), QStringLiteral("PHP"));
    EXPECT_EQ(DocTypeName(18), QStringLiteral("Apache Config"));
    EXPECT_EQ(DocTypeName(22), QStringLiteral("SVG"));
    EXPECT_EQ(DocTypeName(23), QString());
}

TEST(AIChatRequestHelpers, SelectionLimitAndPaths) {
    // Exactly 100000 characters pass untouched; one more is cut back to 100000 and the note is
    // added after the cut. The result is therefore longer than the limit, and the note names the
    // original length.
    EXPECT_EQ(LimitSelectionText(QString(100000, u'a')), QString(100000, u'a'));
    EXPECT_EQ(LimitSelectionText(QString(100001, u'a')),
              QString(100000, u'a') +
                  QStringLiteral("\r\n[Selection truncated from 100001 to 100000 characters]"));
    // Display names compare the root without regard to case; the sent file name with it.
    EXPECT_EQ(
        RelativeDisplayPath(QStringLiteral("/srv/Site/app/index.php"), QStringLiteral("/srv/site")),
        QStringLiteral("app/index.php"));
    // A root that already ends in a slash gives the same relative path, so callers need not
    // normalise it.
    EXPECT_EQ(RelativeDisplayPath(QStringLiteral("/srv/site/app/index.php"),
                                  QStringLiteral("/srv/site/")),
              QStringLiteral("app/index.php"));
    // A file outside the root is shown by its bare name, without its directory.
    EXPECT_EQ(
        RelativeDisplayPath(QStringLiteral("/srv/other/index.php"), QStringLiteral("/srv/site")),
        QStringLiteral("index.php"));
    EXPECT_EQ(SelectionFileName(QStringLiteral("/srv/site/app/index.php"),
                                QStringLiteral("/srv/site"), nullptr),
              QStringLiteral("app/index.php"));
    // Here the root differs from the path only in the case of one letter, which is enough to count
    // as outside, so the full path is sent. The display name above accepts the same difference.
    EXPECT_EQ(SelectionFileName(QStringLiteral("/srv/site/app/index.php"),
                                QStringLiteral("/srv/Site"), nullptr),
              QStringLiteral("/srv/site/app/index.php"));
    // The flag is an optional output: the calls above pass a null pointer for it.
    bool ftp = false;
    // Of a remote document's name only what follows the bar is sent, here /www/app/index.php. The
    // local project root plays no part, and the flag reports that the name is a remote one.
    EXPECT_EQ(SelectionFileName(QStringLiteral("FTP::mysite\\www\\|/www/app/index.php"),
                                QStringLiteral("/srv/site"), &ftp),
              QStringLiteral("/www/app/index.php"));
    EXPECT_TRUE(ftp);
}

// ---- request bodies --------------------------------------------------------------------------

TEST_F(AIChatLogicTest, NewConversationWithoutProjectOrEditor) {
    // The reply is put in place before the question is asked, so there is one to return whenever
    // the request arrives. The other tests keep this order too.
    Service->AnswerPrompt(Answer());
    Ask(QStringLiteral("Hi"));
    // Comparing the whole text also fixes the order of the keys and the absence of others: no
    // token, tools or selection file name here. The question travels in "batch_items" only;
    // "messages" holds just the system prompt, because the history is sent as it was before this
    // question.
    EXPECT_EQ(PromptBody(),
              QStringLiteral("{\"batch_items\":[{\"prompt\":\"Hi\",\"action\":\"ask\"}],"
                             "\"selcode\":\"\",\"engine\":\"OpenAI GPT Luna\",\"vers\":\"2\","
                             "\"queue\":true,\"language\":\"English\",\"messages\":[{\"role\":"
                             "\"system\",\"content\":") +
                  JsonQuoted(SysHead() + SysTail) + QStringLiteral("}]}"));
    ASSERT_TRUE(WaitIdle());
    // The order matters as much as the entries: a new conversation clears the view first, and the
    // question stands in its own segment before the segment of the answer opens.
    EXPECT_EQ(View.Events,
              QStringList({"clear", "recording", "tools status", "segment: user_question",
                           "question*: Hi", "abort button", "segment: assistant_response",
                           "response: Done.", "segment end"}));
    // The finished conversation holds the system prompt, the question and the answer, although the
    // request itself carried only the first of them as a message.
    EXPECT_EQ(AIConversation.size(), 3u);
    EXPECT_EQ(AppSettings.AICreditsLeft, 7);
    EXPECT_EQ(AIChatHistoryManager().GetConversationTitle(), QStringLiteral("Hi"));
}

// One situation of the system prompt without an editor: the settings, the meta, the prompt.
struct TPromptCase {
    const char* Name;
    // Runs after the chat was reset and before the question is asked. It receives the fixture, so
    // a case can select a project or change settings for itself alone.
    std::function<void(AIChatLogicTest&)> Setup;
    // What an earlier analysis of the question would have found. Left empty it stands for no
    // analysis, and then the project context is still included.
    TPromptMetaAnalysisResult Meta{};
    QString Expected;
    // The body carries these tools (empty: no "tools" key).
    QStringList Tools{};
    // Whether the project overview is expected as a second message after the system prompt. It is
    // false by default, so the cases without one can leave the field out.
    bool Overview = false;
};

// Runs one question through each situation and compares the system prompt, the tools and the
// number of messages. The expected prompts are put together in a fixed order: head, contexts, tool
// paragraphs, tail.
TEST_F(AIChatLogicTest, SystemPromptsWithoutAnEditor) {
    // Each context brings two things: its tagged block and its own bullet under "Apply contexts
    // appropriately". A change to one of them has to be made in the other text below as well.
    const QString contexts = QStringLiteral(
        "\r\nThe following contexts are provided for reference:\r\n<Project_Context>Laravel "
        "shop\r\nPHP 8.2</Project_Context>\r\n<User_Preferences>Be brief.</User_Preferences>"
        "\r\nApply contexts appropriately:\r\n* Project Context: for codebase/architecture "
        "queries\r\n* User Preferences: always honor communication style; apply technical "
        "preferences for implementation tasks");
    // What remains for a non-technical question: the project's block and its bullet are both gone,
    // while the user's preferences stay.
    const QString userOnly = QStringLiteral(
        "\r\nThe following contexts are provided for reference:\r\n<User_Preferences>Be brief."
        "</User_Preferences>\r\nApply contexts appropriately:\r\n* User Preferences: always "
        "honor communication style; apply technical preferences for implementation tasks");
    const QStringList all{"ide_info",   "status_update",      "write_entire_file",
                          "apply_diff", "search_php_symbols", "search_content",
                          "read_file",  "list_files",         "glob"};
    // Shared by several cases. It takes the fixture as a parameter so that a case can use it as
    // its whole setup or call it from a longer one.
    const auto project = [](AIChatLogicTest& T) {
        T.SelectProject(QStringLiteral("Laravel shop\r\nPHP 8.2"));
        AppSettings.AIUserContext = QStringLiteral("Be brief.");
    };
    TPromptMetaAnalysisResult nonTechnical;
    nonTechnical.QuestionNature = QStringLiteral("non_technical");
    TPromptMetaAnalysisResult needsFiles;
    needsFiles.QuestionNature = QStringLiteral("codebase_specific");
    // The weaker answer "might_help" is used on purpose here: it must already be enough to bring
    // the overview, without waiting for "essential".
    needsFiles.ProjectFilesNeeded = QStringLiteral("might_help");
    // The overview depends on two things: a selected project, and either a meta result that wants
    // the files or tools that may be used. The first case has a project but neither reason, so it
    // gets none; "tools" gets it with an empty meta; "tools, browse 0" has tools but no project
    // and gets none.
    const std::vector<TPromptCase> cases = {
        {"project and user context, tools not available yet",
         project,
         {},
         SysHead() + contexts + SysTail},
        {"non-technical question: no project context", project, nonTechnical,
         SysHead() + userOnly + SysTail},
        {"project files needed: the overview",
         project,
         needsFiles,
         SysHead() + contexts + SysTail,
         {},
         true},
        {"tools",
         [&](AIChatLogicTest& T) {
             project(T);
             AIToolRoundsAvailable = true;
         },
         {},
         SysHead() + contexts + ToolUsage + StatusRule + SpecialTags + SysTail,
         all,
         true},
        {"tools, read and search 0, write 2",
         [&](AIChatLogicTest& T) {
             project(T);
             AIToolRoundsAvailable = true;
             // With read and search at 0 the status_update tool is dropped, and so is StatusRule
             // from the expected prompt: the model must not be told to call a tool it was not
             // given. The overview is still sent.
             AppSettings.AIToolsReadPermission = 0;
             AppSettings.AIToolsSearchPermission = 0;
             AppSettings.AIToolsBrowsePermission = 0;
             AppSettings.AIToolsWritePermission = 2;
         },
         {},
         SysHead() + contexts + ToolUsage + SpecialTags + SysTail,
         {"ide_info", "write_entire_file", "apply_diff"},
         true},
        {"tools, browse 0",
         [](AIChatLogicTest&) {
             // No project is selected here, so neither contexts nor an overview appear. Read is
             // still on, which keeps status_update and with it StatusRule.
             AIToolRoundsAvailable = true;
             AppSettings.AIToolsBrowsePermission = 0;
         },
         {},
         SysHead() + ToolUsage + StatusRule + SpecialTags + SysTail,
         {"ide_info", "status_update", "write_entire_file", "apply_diff", "search_php_symbols",
          "search_content", "read_file"}},
        {"all permissions 0",
         [](AIChatLogicTest&) {
             // Taking away all four permissions has the same effect on the prompt as switching the
             // tools off in the next case, although AIEnableTools is left alone.
             AIToolRoundsAvailable = true;
             AppSettings.AIToolsReadPermission = 0;
             AppSettings.AIToolsWritePermission = 0;
             AppSettings.AIToolsSearchPermission = 0;
             AppSettings.AIToolsBrowsePermission = 0;
         },
         {},
         SysHead() + ToolsOffParagraph + SysTail},
        {"tools switched off",
         [](AIChatLogicTest&) {
             AIToolRoundsAvailable = true;
             AppSettings.AIEnableTools = false;
         },
         {},
         SysHead() + ToolsOffParagraph + SysTail},
        {"engine without tools",
         [](AIChatLogicTest&) {
             // The engine decides before the setting does: AIEnableTools is off as in the case
             // above, yet the paragraph about disabled tools is missing, since this engine could
             // not use them anyway.
             AIToolRoundsAvailable = true;
             AppSettings.AIEnableTools = false;
             AppSettings.AIEngine = QStringLiteral("ChatGPT 3.5");
         },
         {},
         SysHead() + SysTail},
    };
    for (const TPromptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The setups change global settings, so each case needs a fresh start. The later cases
        // count on it: "tools, browse 0" expects no project context although cases before it
        // selected a project.
        ResetChat();
        c.Setup(*this);
        Service->AnswerPrompt(Answer());
        Ask(QStringLiteral("Hi"), 0, ahmNewConversation, {}, c.Meta);
        const QString body = PromptBody();
        QString system;
        const QString rest = WithoutSystemPrompt(body, &system);
        EXPECT_EQ(system, c.Expected);
        EXPECT_EQ(ToolNames(BodyTools(body)), c.Tools);
        // The key itself must be missing when no tools are offered. An empty list under "tools"
        // would pass the comparison of names above, so the text of the body is searched too.
        EXPECT_EQ(body.contains(QLatin1String("\"tools\":")), !c.Tools.isEmpty());
        const TAIJson parsed = TAIJson::parse(body.toStdString());
        // Stops the test when the number is wrong, because the second message is read by its index
        // just below.
        ASSERT_EQ(parsed["messages"].size(), c.Overview ? 2u : 1u);
        if (c.Overview) {
            const QString overview =
                QString::fromStdString(parsed["messages"][1]["content"].get<std::string>());
            // Only the heading, two of the project's files and the closing instruction are
            // checked. How the files are listed between them is not fixed by this test.
            EXPECT_TRUE(overview.startsWith(QLatin1String("Project overview:\r\n")))
                << overview.toStdString();
            EXPECT_TRUE(overview.contains(QLatin1String("index.php"))) << overview.toStdString();
            EXPECT_TRUE(overview.contains(QLatin1String("site.css"))) << overview.toStdString();
            EXPECT_TRUE(overview.endsWith(QLatin1String(
                "\r\n---\r\n\r\nUse the information about the project files only when it is "
                "relevant to user's question, as user is free to ask any questions, even "
                "unrelated to the project.\r\n\r\n")));
        }
        // The answer has to be finished before the next case resets the chat, or its late events
        // would fall into that case.
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(AIChatLogicTest, SystemPromptsWithAnEditor) {
    const QString path = File(QStringLiteral("page.php"), "<?php\n$a = 1;\n$b = 2;\n");
    ASSERT_TRUE(OpenFile(path, false));
    Settle();
    TEasyEdit* editor = GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    // Positions hold the column in x and the row in y, both from 0, so this is inside the line "$a
    // = 1;". The cursor has to stand within the PHP code, because the code type of the active
    // editor decides which language the prompt names.
    editor->SetCurrentPosition(QPoint(3, 1));
    Settle();
    // Columns 0 to 7 of row 1 take in the seven characters of "$a = 1;"; the end column itself is
    // not included. The two assertions after it make sure that the selection and the language are
    // as the expected prompts assume.
    editor->SetSelection(QRect(QPoint(0, 1), QPoint(7, 1)), slStream);
    ASSERT_EQ(editor->GetSelText(), QStringLiteral("$a = 1;"));
    QString word;
    ASSERT_EQ(CodeTypeName(GetActiveCodeData(word)), QStringLiteral("PHP"));
    // Supplies a menu of two fixed lines, so that the main menu block in the prompt can be
    // compared as exact text.
    IdeToolsHooks().MainMenuLines = [] {
        return QStringList({QStringLiteral("File"), QStringLiteral("    New")});
    };
    // Asks in a new conversation and returns the system prompt that was sent. Counting the
    // requests first gives the index of the one this call causes. The text comes back as a
    // std::string, which the test library prints readably when a comparison fails.
    const auto system = [this](const QString& Prompt, const TPromptMetaAnalysisResult& Meta) {
        const int before = PromptCount();
        Service->AnswerPrompt(Answer());
        Ask(Prompt, 0, ahmNewConversation, {}, Meta);
        QString text;
        WithoutSystemPrompt(PromptBody(before), &text);
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_TRUE(WaitIdle());
        return text.toStdString();
    };
    // An empty nature gets the file type and the language.
    EXPECT_EQ(system(QStringLiteral("Why?"), {}),
              (SysHead() +
               QStringLiteral("\r\nThe following contexts are provided for reference:\r\n"
                              "<IDE_Context>\r\nCurrent file type: PHP\r\nCurrent language: "
                              "PHP</IDE_Context>") +
               SysTail)
                  .toStdString());
    // A coding question that needs the file name, with a selection in PHP.
    TPromptMetaAnalysisResult coding;
    coding.QuestionNature = QStringLiteral("programming_general");
    // Asking for the file name adds the line "Current file name", here with the bare name and not
    // the path. Because the nature is no longer empty, the line with the current language goes and
    // the note about PHP tags takes its place.
    coding.CurrentFilenameNeeded = QStringLiteral("essential");
    coding.ProgrammingLanguage = QStringLiteral("php");
    EXPECT_EQ(system(QStringLiteral("Why?"), coding),
              (SysHead() +
               QStringLiteral("\r\nThe following contexts are provided for reference:\r\n"
                              "<IDE_Context>\r\nCurrent file name: page.php\r\nCurrent file "
                              "type: PHP\r\nThe code fragment is wrapped in PHP tags."
                              "</IDE_Context>") +
               SysTail)
                  .toStdString());
    // "Editor" in any case adds the main menu and the preferences pages.
    const QString withMenu =
        QString::fromStdString(system(QStringLiteral("How does the EDITOR fold?"), coding));
    // The question has the word in capitals, so this also shows that the search ignores case. The
    // lines of the menu keep their indentation.
    EXPECT_TRUE(withMenu.contains(QLatin1String("\r\n<main_menu>\r\nFile\r\n    New")))
        << withMenu.toStdString();
    // Only the tags around the preferences pages are checked, together with their place: directly
    // after the menu and last in the IDE context. The pages themselves may change without touching
    // this test.
    EXPECT_TRUE(withMenu.contains(QLatin1String("</main_menu>\r\n<preferences_dialog_pages>\r\n")));
    EXPECT_TRUE(withMenu.contains(QLatin1String("</preferences_dialog_pages></IDE_Context>")));
    // With tools: the environment block only.
    AIToolRoundsAvailable = true;
    // The word "editor" and the same meta no longer add the menu or the file name lines. Instead
    // the environment block gives the full path and the open tabs, and the selection adds a bullet
    // between ToolUsage and StatusRule. The tab list is built by the same call with the same limit
    // of 500, so the test does not depend on its layout.
    EXPECT_EQ(system(QStringLiteral("How does the editor fold?"), coding),
              (SysHead() +
               QStringLiteral("\r\nThe following contexts are provided for reference:\r\n"
                              "<IDE_Context>\r\n<IDE_Environment_Details>\r\n# Current file "
                              "name\r\n") +
               path + QStringLiteral("\r\n\r\n# Open tabs\r\n") + GetOpenDocumentsList(500) +
               QStringLiteral("\r\n</IDE_Environment_Details>\r\n</IDE_Context>") + ToolUsage +
               QStringLiteral("\r\n- Code selected: start with the selection, read files if "
                              "broader context needed") +
               StatusRule + SpecialTags + SysTail)
                  .toStdString());
}

TEST_F(AIChatLogicTest, SelectionAndItsFile) {
    SelectProject();
    AIToolRoundsAvailable = true;
    // One character over the limit of 100000, the smallest length that is cut.
    const QString long1 = QString(100001, u'x');
    const QString path = ProjectRoot + QStringLiteral("/app/long.php");
    // The rows, counted from 0: the opening tag is row 0, the long line row 1 and "$c = 3;" row 2.
    // The selections below address them by these numbers.
    WriteFile(path, "<?php\n" + long1.toUtf8() + "\n$c = 3;\n");
    ASSERT_TRUE(OpenFile(path, false));
    Settle();
    TEasyEdit* editor = GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    // Sends a question with the given action and returns the body reduced to what depends on the
    // selection. Each call starts a new conversation, so earlier questions do not show up among
    // the messages.
    const auto body = [this](int Action) {
        const int before = PromptCount();
        Service->AnswerPrompt(Answer());
        Ask(QStringLiteral("Q"), Action, ahmNewConversation);
        const QString text = WithoutSystemPrompt(PromptBody(before));
        EXPECT_TRUE(WaitIdle());
        // The overview and tools are checked elsewhere.
        TAIJson parsed = TAIJson::parse(text.toStdString());
        parsed.erase("tools");
        // Removes the overview, which follows the system prompt. Erasing by index throws when
        // there is no such element, so this helper works only while a project is selected and
        // tools are on offer; the write and other permissions keep that true even after read is
        // set to 0.
        parsed["messages"].erase(1);
        return QString::fromLatin1(AIJsonAscii(parsed));
    };
    // Builds the whole expected body. The extra keys come directly after the selection, so the
    // text passed for them begins with its own comma or is empty. The mark %SYS% is what
    // WithoutSystemPrompt leaves in place of the prompt.
    const auto expected = [](const QString& Action, const QString& Selection,
                             const QString& Extra) {
        return QStringLiteral("{\"batch_items\":[{\"prompt\":\"Q\",\"action\":\"") + Action +
               QStringLiteral("\"}],\"selcode\":") + JsonQuoted(Selection) + Extra +
               QStringLiteral(",\"engine\":\"OpenAI GPT Luna\",\"vers\":\"2\",\"queue\":true,"
                              "\"language\":\"English\",\"messages\":[{\"role\":\"system\","
                              "\"content\":\"%SYS%\"}]}");
    };
    // The long line: cut with its note, at line 1.
    editor->SetSelection(QRect(QPoint(0, 1), QPoint(100001, 1)), slStream);
    // Cutting the text does not change where it starts: the line sent is 1, the row of the
    // selection's start counted from 0.
    EXPECT_EQ(body(4), expected(QStringLiteral("explain"),
                                QString(100000, u'x') +
                                    QStringLiteral("\r\n[Selection truncated from 100001 to "
                                                   "100000 characters]"),
                                QStringLiteral(",\"selcode_filename\":\"app/long.php\","
                                               "\"selcode_line\":1")));
    // On the first line: no line.
    editor->SetSelection(QRect(QPoint(0, 0), QPoint(5, 0)), slStream);
    // For row 0 the key is left out altogether and not sent as 0, while the file name still goes
    // along.
    EXPECT_EQ(body(4), expected(QStringLiteral("explain"), QStringLiteral("<?php"),
                                QStringLiteral(",\"selcode_filename\":\"app/long.php\"")));
    // Without read permission the line is not sent.
    AppSettings.AIToolsReadPermission = 0;
    // This selection starts in row 2, so with read permission a line number would be expected
    // here. The permission stays at 0 for the rest of the test.
    editor->SetSelection(QRect(QPoint(0, 2), QPoint(7, 2)), slStream);
    EXPECT_EQ(body(3), expected(QStringLiteral("check"), QStringLiteral("$c = 3;"),
                                QStringLiteral(",\"selcode_filename\":\"app/long.php\"")));
    // Nothing selected: no file name.
    editor->SetSelection(QRect(QPoint(0, 2), QPoint(0, 2)), slStream);
    // A selection that starts and ends at the same point is empty. The body then has an empty
    // "selcode" and neither file name nor line, even though the document is open.
    EXPECT_EQ(body(0), expected(QStringLiteral("ask"), QString(), QString()));
    // The chat showed the selection for check and explain.
    EXPECT_EQ(View.Only(QStringLiteral("code: ")).size(), 3);
    EXPECT_EQ(View.Only(QStringLiteral("question")).last(), QStringLiteral("question*: Q"));
}

TEST_F(AIChatLogicTest, RemoteDocumentsSendTheirRemoteName) {
    // The name holds the connection and the remote path, separated by a bar. The text is given
    // directly, so no server is needed.
    TChildForm* form = Open(QStringLiteral("FTP::mysite\\www\\|/www/app/index.php"),
                            QStringLiteral("<?php\necho 1;\n"));
    ASSERT_NE(form, nullptr);
    Settle();
    TEasyEdit* editor = GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(QRect(QPoint(0, 1), QPoint(7, 1)), slStream);
    Service->AnswerPrompt(Answer());
    Ask(QStringLiteral("Q"), 4);
    const TAIJson body = TAIJson::parse(PromptBody().toStdString());
    // Only the part after the bar is sent, as SelectionFileName gives it, even though no project
    // is selected here.
    EXPECT_EQ(body["selcode_filename"], "/www/app/index.php");
    EXPECT_EQ(body["selcode"], "echo 1;");
}

TEST_F(AIChatLogicTest, AttachedFilesAndAnImage) {
    SelectProject();
    const QString notes = ProjectRoot + QStringLiteral("/docs/notes.txt");
    const QString png = ProjectRoot + QStringLiteral("/img/pic.png");
    WriteFile(notes, "line1\nline2\n");
    // Just the eight bytes of the PNG signature. The length is passed along so that the array
    // holds exactly these bytes, which appear in the body as iVBORw0KGgo= in base64.
    WriteFile(png, QByteArray("\x89PNG\r\n\x1a\n", 8));
    // This file is never written. It tests that a missing attachment does not stop the request.
    const QString gone = ProjectRoot + QStringLiteral("/gone.php");
    Service->AnswerPrompt(Answer());
    // The mode continues the last conversation, but there is none yet, so the body still starts
    // with a system prompt as a new conversation would.
    SubmitAIRequest(QStringLiteral("Look"), QString(), 101, {}, false, false, false,
                    {notes, png, gone}, {}, ahmContinueLast);
    const QString body = WithoutSystemPrompt(PromptBody());
    // The image comes first as its own block although it was attached second, and the text files
    // follow together in one block. The missing file is left out of the content. Line ends inside
    // the file become CR LF, while the LF CR after the heading is part of the fixed text and must
    // stay in that order.
    EXPECT_EQ(
        body,
        QStringLiteral(
            "{\"batch_items\":[{\"prompt\":\"Look\",\"action\":\"custom\"}],\"selcode\":\"\","
            "\"engine\":\"OpenAI GPT Luna\",\"vers\":\"2\",\"queue\":true,\"language\":"
            "\"English\",\"messages\":[{\"role\":\"system\",\"content\":\"%SYS%\"},{\"role\":"
            "\"user\",\"content\":[{\"type\":\"image\",\"source\":{\"type\":\"base64\","
            "\"media_type\":\"image/png\",\"data\":\"iVBORw0KGgo=\",\"path\":") +
            JsonQuoted(png) +
            QStringLiteral("}},{\"type\":\"text\",\"text\":\"Included full content of files:\\n"
                           "\\r---\\r\\ndocs/notes.txt\\r\\n---\\r\\nline1\\r\\nline2\\r\\n\\r\\n"
                           "---\"}],\"client_meta\":{\"is_file_content\":true}}]}"));
    ASSERT_TRUE(WaitIdle());
    // All three paths are recorded as sent and named in the view, the missing one included, so
    // this list reflects what was attached and not what could be read.
    EXPECT_EQ(AIFilesSent, QStringList({notes, png, gone}));
    EXPECT_EQ(View.Only(QStringLiteral("sent files: ")),
              QStringList({"sent files: docs/notes.txt|img/pic.png|gone.php"}));
    // Files alone do not bring the panel forward.
    EXPECT_EQ(PanelShown.last(), QStringLiteral("kept"));

    // Text files alone: a plain message.
    const int before = PromptCount();
    Service->AnswerPrompt(Answer());
    SubmitAIRequest(QStringLiteral("More"), QString(), 101, {}, false, false, false, {notes}, {},
                    ahmNewConversation);
    const TAIJson next = TAIJson::parse(PromptBody(before).toStdString());
    // Without an image the content is a plain string and not a list of blocks. With one file
    // attached the heading says "file" in the singular; above it was "files", though only one of
    // the three was text.
    EXPECT_EQ(next["messages"].back()["content"],
              "Included full content of file:\n\r---\r\ndocs/notes.txt\r\n---\r\nline1\r\nline2"
              "\r\n\r\n---");
}

TEST_F(AIChatLogicTest, CompressionSendsOnlyTheFileNames) {
    SelectProject();
    const QString a = ProjectRoot + QStringLiteral("/index.php");
    const QString b = ProjectRoot + QStringLiteral("/css/site.css");
    // The caller brings its own system message. Together with the custom mode this replaces the
    // composed prompt, so none of the usual paragraphs may appear in the body.
    TAIMessage system;
    system.role = QStringLiteral("system");
    system.content = QStringLiteral("You are AI assistant");
    TAIMessagesHistory custom;
    custom.push_back(std::move(system));
    Service->AnswerPrompt(Answer());
    SubmitAIRequest(QStringLiteral("Summarize"), QStringLiteral("Summarizing conversation..."), 103,
                    {}, false, false, false, {a, b}, custom, ahmCustom);
    // The action 103 is sent as "compress". The attachments appear only as names relative to the
    // project root, one bullet each, and none of their content is included.
    EXPECT_EQ(PromptBody(),
              QStringLiteral(
                  "{\"batch_items\":[{\"prompt\":\"Summarize\",\"action\":\"compress\"}],"
                  "\"selcode\":\"\",\"engine\":\"OpenAI GPT Luna\",\"vers\":\"2\",\"queue\":"
                  "true,\"language\":\"English\",\"messages\":[{\"role\":\"system\",\"content\":"
                  "\"You are AI assistant\"},{\"role\":\"user\",\"content\":\"Files that were "
                  "attached during this conversation:\\n\\r- index.php\\r\\n- css/site.css\","
                  "\"client_meta\":{\"is_file_content\":true}}]}"));
}

TEST_F(AIChatLogicTest, AccountTokenAndTheContinuedConversation) {
    // A token set in the settings adds the key "token" just before the messages. The first request
    // test runs without one and has no such key.
    AppSettings.AccountToken = QStringLiteral("tok-1");
    TAIMessage user;
    user.role = QStringLiteral("user");
    user.content = QStringLiteral("Earlier");
    // The thought and the meta data of an earlier message are sent back with it, so they must
    // survive in the history and appear in the body after the content.
    user.thought = QStringLiteral("hm");
    user.meta = TAIJson::parse("{\"a\":1}");
    TAIMessagesHistory history;
    history.push_back(std::move(user));
    SetConversation(std::move(history));
    Service->AnswerPrompt(Answer());
    SubmitAIRequest(QStringLiteral("Go"), QString(), 100, {}, false, false, false, {}, {},
                    ahmContinueLast);
    // The conversation is not empty, so it is sent as it stands and no system prompt is put in
    // front, although this one has none.
    EXPECT_EQ(PromptBody(),
              QStringLiteral("{\"batch_items\":[{\"prompt\":\"Go\",\"action\":\"custom\"}],"
                             "\"selcode\":\"\",\"engine\":\"OpenAI GPT Luna\",\"vers\":\"2\","
                             "\"queue\":true,\"language\":\"English\",\"token\":\"tok-1\","
                             "\"messages\":[{\"role\":\"user\",\"content\":\"Earlier\","
                             "\"thought\":\"hm\",\"meta\":{\"a\":1}}]}"));
}

// ---- the queue -------------------------------------------------------------------------------

TEST_F(AIChatLogicTest, SubmissionsWhileBusyGoAsOneBatch) {
    // The delayed reply keeps the first request running while the next two are submitted; without
    // it the queue might already be empty when it is checked.
    Service->AnswerPrompt(SlowAnswer(Answer(), 300));
    Ask(QStringLiteral("First"));
    ASSERT_TRUE(CurrentAIRequest);
    SubmitAIRequest(QStringLiteral("Second"), QStringLiteral("Second"), 100, {}, false, false,
                    false, {}, {}, ahmContinueLast);
    SubmitAIRequest(QStringLiteral("Third"), QStringLiteral("Third"), 100, {}, false, false, false,
                    {}, {}, ahmContinueLast);
    EXPECT_EQ(AIRequestQueue.size(), 2u);
    EXPECT_TRUE(IsAIBusy());
    // The panel's timer finds the assistant busy and waits.
    ProcessAIRequestQueue();
    EXPECT_EQ(AIRequestQueue.size(), 2u);
    Service->AnswerPrompt(Answer());
    // The polling takes the place of the panel's timer. Calls made while the first answer is still
    // out change nothing; the first call after it takes both waiting items at once.
    ASSERT_TRUE(WaitUntil([] {
        ProcessAIRequestQueue();
        return AIRequestQueue.empty();
    }));
    const TAIJson second = TAIJson::parse(PromptBody(1).toStdString());
    EXPECT_EQ(second["batch_items"].dump(),
              "[{\"prompt\":\"Second\",\"action\":\"custom\"},{\"prompt\":\"Third\",\"action\":"
              "\"custom\"}]");
    ASSERT_TRUE(WaitIdle());
    // Three questions need only two requests, since the second and third shared one. The view
    // still shows each of them as a question of its own.
    EXPECT_EQ(PromptCount(), 2);
    EXPECT_EQ(View.Only(QStringLiteral("question")),
              QStringList({"question*: First", "question*: Second", "question*: Third"}));
}

TEST_F(AIChatLogicTest, BlockingGoesAtOnceAndNewConversationsEmptyTheQueue) {
    Service->AnswerPrompt(SlowAnswer(Answer(), 300));
    Ask(QStringLiteral("First"));
    // Waits in the queue because the first request is still running, which gives the next step
    // something to replace.
    SubmitAIRequest(QStringLiteral("Queued"), QString(), 100, {}, false, false, false, {}, {},
                    ahmContinueLast);
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    // A new conversation queued behind it replaces what waited.
    EnqueueAIRequest(QStringLiteral("Anew"), QString(), 100, {}, false, false, false, {}, {},
                     ahmNewConversation);
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_EQ(AIRequestQueue.front().Prompt, QStringLiteral("Anew"));
    // A compression goes first and empties nothing.
    EnqueueAIRequestFirst(QStringLiteral("Squeeze"), QString(), 103, {}, false, false, false, {},
                          {}, ahmCustom);
    ASSERT_EQ(AIRequestQueue.size(), 2u);
    EXPECT_EQ(AIRequestQueue.front().Prompt, QStringLiteral("Squeeze"));
    // Empties the queue so that the check after the blocking request sees only what that request
    // does.
    ClearAIRequestQueue();
    // A blocking request is sent at once, even while another runs.
    Service->AnswerPrompt(Answer("Blocked."));
    SubmitAIRequest(QStringLiteral("Now"), QStringLiteral("Now"), 0, {}, false, false, true, {}, {},
                    ahmContinueLast);
    // Checked without waiting: a blocking call comes back only after its request was sent and its
    // answer shown. It did not pass through the queue either.
    EXPECT_EQ(PromptCount(), 2);
    EXPECT_TRUE(AIRequestQueue.empty());
    EXPECT_TRUE(
        View.Only(QStringLiteral("response: ")).contains(QStringLiteral("response: Blocked.")));
}

TEST_F(AIChatLogicTest, ABatchThatStartsOverDropsWhatCameBefore) {
    // The items are filled in and handed straight to the sending function. This bypasses the
    // queue, which would already have dropped the first item when the new conversation was added.
    TAIRequestQueue batch(3);
    MakeAIRequestQueueItem(QStringLiteral("old"), QString(), 100, batch[0], false, false, {},
                           ahmContinueLast);
    MakeAIRequestQueueItem(QStringLiteral("new"), QString(), 100, batch[1], false, false, {},
                           ahmNewConversation);
    MakeAIRequestQueueItem(QStringLiteral("more"), QString(), 100, batch[2], false, false, {},
                           ahmContinueLast);
    TAIMessage old;
    old.role = QStringLiteral("user");
    old.content = QStringLiteral("old question");
    TAIMessagesHistory history;
    history.push_back(std::move(old));
    SetConversation(std::move(history));
    Service->AnswerPrompt(Answer());
    DoAIRequestBatch(batch);
    const TAIJson body = TAIJson::parse(PromptBody().toStdString());
    // The item "new" starts a conversation, so "old" before it is dropped, while "more" after it
    // continues the new conversation and stays in the same batch.
    EXPECT_EQ(body["batch_items"].dump(),
              "[{\"prompt\":\"new\",\"action\":\"custom\"},{\"prompt\":\"more\",\"action\":"
              "\"custom\"}]");
    // The one message is the fresh system prompt. The old question from the conversation set above
    // must not be sent any more.
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
}

TEST_F(AIChatLogicTest, UnansweredToolCallsAreAnsweredAsCancelled) {
    TAIMessage assistant;
    assistant.role = QStringLiteral("assistant");
    assistant.content = QStringLiteral("Let me look.");
    // Three calls in the forms that can occur: the name inside "function", the name at the top,
    // and a call without an id. The repair has to find the name in both places.
    assistant.tool_use = TAIJson::parse(
        "[{\"id\":\"c1\",\"function\":{\"name\":\"read_file\"}},"
        "{\"id\":\"c2\",\"name\":\"glob\"},{\"function\":{\"name\":\"list_files\"}}]");
    TAIMessagesHistory conversation;
    conversation.push_back(CloneMessage(assistant));

    // c1 answered: c2 gets a cancellation, the call without an id none (a result came).
    TAIRequestQueue batch(1);
    MakeAIRequestQueueItem(BuildToolResponseJson(QStringLiteral("c1"), QStringLiteral("read_file"),
                                                 QStringLiteral("text"), false),
                           QString(), 102, batch[0], true, false, {}, ahmContinueLast);
    // Compares the calls of the last assistant message with the results in the batch and puts a
    // cancellation in front for each call left open. The batch passed in is not changed, so its
    // item can be compared with the result afterwards.
    TAIRequestQueue repaired = RepairToolRound(batch, conversation);
    // One cancellation for c2 and the result for c1 that was already there.
    ASSERT_EQ(repaired.size(), 2u);
    EXPECT_EQ(repaired[0].Prompt,
              QStringLiteral("{\"tool_use_id\":\"c2\",\"name\":\"glob\",\"content\":\"Request "
                             "cancelled by user before it was executed.\",\"is_error\":false}"));
    EXPECT_EQ(repaired[0].Action, 102);
    EXPECT_EQ(repaired[1].Prompt, batch[0].Prompt);

    // A typed message: every call is answered, the one without an id as "gen_repair" (its
    // result has no "tool_use_id").
    SetConversation(std::move(conversation));
    Service->AnswerPrompt(Answer());
    SubmitAIRequest(QStringLiteral("Go on"), QStringLiteral("Go on"), 100, {}, false, false, false,
                    {}, {}, ahmContinueLast);
    const TAIJson body = TAIJson::parse(PromptBody().toStdString());
    // Three cancellations in the order of the calls, then the typed message last, so that each
    // call has its result before the user speaks again. A result is itself JSON text inside a JSON
    // string, hence the double escaping.
    EXPECT_EQ(
        body["batch_items"].dump(),
        "[{\"prompt\":\"{\\\"tool_use_id\\\":\\\"c1\\\",\\\"name\\\":\\\"read_file\\\",\\\"content"
        "\\\":\\\"Request cancelled by user before it was executed.\\\",\\\"is_error\\\":false}\","
        "\"action\":\"tool\"},{\"prompt\":\"{\\\"tool_use_id\\\":\\\"c2\\\",\\\"name\\\":\\\"glob"
        "\\\",\\\"content\\\":\\\"Request cancelled by user before it was executed.\\\",\\\"is_"
        "error\\\":false}\",\"action\":\"tool\"},{\"prompt\":\"{\\\"name\\\":\\\"list_files\\\","
        "\\\"content\\\":\\\"Request cancelled by user before it was executed.\\\",\\\"is_error"
        "\\\":false}\",\"action\":\"tool\"},{\"prompt\":\"Go on\",\"action\":\"custom\"}]");
    // The last assistant message without calls: nothing to repair.
    TAIMessagesHistory plain;
    TAIMessage answer;
    answer.role = QStringLiteral("assistant");
    plain.push_back(std::move(answer));
    // The single item comes back alone, since a message without calls leaves nothing to answer.
    EXPECT_EQ(RepairToolRound(batch, plain).size(), 1u);
}

TEST_F(AIChatLogicTest, ToolResultsAfterAnAbortAreDropped) {
    // Sets the state that an abort leaves behind, without running a round.
    RoundCancelledByUser = true;
    // Action 102 marks a tool result. It belongs to the round that was aborted and must not start
    // a new request, so it never reaches the queue.
    EnqueueAIRequest(QStringLiteral("{}"), QString(), 102, {}, true, false, false, {}, {},
                     ahmContinueLast);
    EXPECT_TRUE(AIRequestQueue.empty());
    // A message of the user is queued and forgets the abort.
    EnqueueAIRequest(QStringLiteral("Hi"), QString(), 100, {}, true, false, false, {}, {},
                     ahmContinueLast);
    EXPECT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_FALSE(RoundCancelledByUser);
    // Taking the user's items leaves the tool results queued.
    EnqueueAIRequest(QStringLiteral("{\"content\":\"r\"}"), QString(), 102, {}, true, false, false,
                     {}, {}, ahmContinueLast);
    TAIRequestQueue taken;
    // Moves the user's items into the given list and keeps the results in place, so messages can
    // be handled apart from a round that is still collecting its results.
    TakeNonToolQueueItems(taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Prompt, QStringLiteral("Hi"));
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_EQ(AIRequestQueue[0].Action, 102);
}

TEST_F(AIChatLogicTest, OpenToolRoundsTakeTheMessages) {
    // Makes the view report a tool round that still waits for the user. From here on messages must
    // go to that round and not to the service.
    View.OpenRound = true;
    Ask(QStringLiteral("Typed"), 100, ahmContinueLast);
    CompressConversation(); // nothing to compress: no request
    SubmitAIRequest(QStringLiteral("Squeeze"), QString(), 103, {}, false, false, false, {}, {},
                    ahmCustom);
    // The typed text reached the round together with its action. The compression with action 103
    // is refused with an error, because its summary would be made while calls are still
    // unanswered.
    EXPECT_EQ(View.Events,
              QStringList({"round reply: Typed 100  1",
                           "error: Finish or abort the pending tool requests before summarizing "
                           "the conversation."}));
    // Images while a round runs: the person is asked; No sends nothing.
    const QString png = Box.Path(QStringLiteral("pic.png"));
    WriteFile(png, "png");
    QStringList asked;
    // Records each question and answers No. It keeps a reference to the local list, so it must not
    // be called after this test has ended.
    AIChatHooks().AskYesNo = [&asked](const QString& Q) {
        asked << Q;
        return false;
    };
    SubmitAIRequest(QStringLiteral("Files"), QString(), 101, {}, false, false, false, {png}, {},
                    ahmContinueLast);
    EXPECT_EQ(asked.size(), 1);
    // Still no request at all: the typed message went to the round, the compression was refused
    // and the files were declined.
    EXPECT_EQ(PromptCount(), 0);
    // A new conversation ends the round and goes out.
    Service->AnswerPrompt(Answer());
    // Asks without a mode, which starts a new conversation. That may interrupt the round, so the
    // round is cancelled first and the question then goes to the service.
    Ask(QStringLiteral("Anew"));
    EXPECT_TRUE(View.Events.contains(QStringLiteral("round cancelled: new conversation")));
    EXPECT_FALSE(PromptBody().isEmpty());
}

// ---- meta-analysis ---------------------------------------------------------------------------

struct TMetaEngineCase {
    const char* Engine;
    // Copied to the switch that says whether tool rounds can run. For an engine with tools it
    // decides whether an analysis is still needed.
    bool RoundsAvailable;
    bool ExpectMeta;
};

TEST_F(AIChatLogicTest, MetaAnalysisByEngine) {
    const TMetaEngineCase cases[] = {
        {"OpenAI GPT-4o", true, true},    // always
        {"ChatGPT 3.5", false, false},    // never
        {"OpenAI GPT Luna", false, true}, // only without tools: tools cannot run yet
        {"OpenAI GPT Luna", true, false}, // tools may be used
        {"Claude Haiku", true, false},
    };
    for (const TMetaEngineCase& c : cases) {
        SCOPED_TRACE(c.Engine);
        ResetChat();
        AppSettings.AIEngine = QString::fromLatin1(c.Engine);
        AIToolRoundsAvailable = c.RoundsAvailable;
        // The reply is supplied in each case, also where no analysis is expected. An analysis sent
        // by mistake then shows up as a wrong count and does not fail for lack of an answer.
        Service->AnswerMetaAnalysis(TStandInReply::Json(
            "{\"analysis\":\"* Question nature: codebase_specific\\n* Project files: essential"
            "\\n\"}"));
        Service->AnswerPrompt(Answer());
        AIRequestWithMeta(QStringLiteral("Hi"), QStringLiteral("Hi"), 0, true, true, false, {}, {},
                          ahmNewConversation);
        // The analysis comes before the question, so once the question has arrived the number of
        // analysis requests is final and can be compared.
        ASSERT_FALSE(PromptBody().isEmpty());
        EXPECT_EQ(PromptCount(QStringLiteral("ai-meta-analysis")), c.ExpectMeta ? 1 : 0);
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(AIChatLogicTest, MetaAnalysisRequestAndItsResult) {
    // This engine gets an analysis in each case, so the test does not depend on whether tool
    // rounds are available.
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT-4o");
    SelectProject();
    const QString notes = ProjectRoot + QStringLiteral("/notes.txt");
    WriteFile(notes, "n\n");
    Service->AnswerMetaAnalysis(
        TStandInReply::Json("{\"analysis\":\"* Question nature: codebase_specific\\n* Project "
                            "files: might_help\\n\"}"));
    Service->AnswerPrompt(Answer());
    AIRequestWithMeta(QStringLiteral("Why?"), QStringLiteral("Why?"), 0, false, true, false,
                      {notes}, {}, ahmNewConversation);
    // The analysis is a request of its own shape: the question stands under "prompt" and the form
    // to fill in under "metaprompt", with no batch and no queue key. It has a short system prompt
    // of its own, and the attached file goes along under the heading "Added files" so that it can
    // be taken into account.
    EXPECT_EQ(PromptBody(0, QStringLiteral("ai-meta-analysis")),
              QStringLiteral("{\"prompt\":\"Why?\",\"metaprompt\":") +
                  JsonQuoted(MetaAnalysisPromptText()) +
                  QStringLiteral(",\"selcode\":\"\",\"action\":\"ask\",\"engine\":\"OpenAI "
                                 "GPT-4o\",\"vers\":\"2\",\"language\":\"English\",\"messages\":"
                                 "[{\"role\":\"system\",\"content\":\"You are LLM agent analyzing "
                                 "user's prompt and providing meta information.\"},{\"role\":"
                                 "\"user\",\"content\":\"Added files:\\n\\r---\\r\\nnotes.txt"
                                 "\\r\\n---\\r\\nn\\r\\n\\r\\n---\",\"client_meta\":"
                                 "{\"is_file_content\":true}}]}"));
    // The meta it read asked for the project's files: the overview goes with the question.
    const TAIJson body = TAIJson::parse(PromptBody().toStdString());
    ASSERT_GE(body["messages"].size(), 2u);
    EXPECT_TRUE(QString::fromStdString(body["messages"][1]["content"].get<std::string>())
                    .startsWith(QLatin1String("Project overview:")));
    // The form is compared above with the function's own text, which would hold for any wording.
    // These two checks fix its beginning and its end, where the question is to follow.
    EXPECT_TRUE(MetaAnalysisPromptText().startsWith(
        QLatin1String("Let's analyze this user's question, fill in this file:\r\n\r\n```plaintext"
                      "\r\n")));
    EXPECT_TRUE(MetaAnalysisPromptText().endsWith(
        QLatin1String("The question to analyze starts here\r\n\r\n---\r\n\r\n")));
}

TEST_F(AIChatLogicTest, ACancelledMetaAnalysisEndsTheRequest) {
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT-4o");
    DialogExists = true;
    // The long delay makes sure that the analysis is still running when it is cancelled.
    Service->AnswerMetaAnalysis(SlowAnswer(TStandInReply::Json("{\"analysis\":\"\"}"), 2000));
    AIRequestWithMeta(QStringLiteral("Hi"), QStringLiteral("Hi"), 0, false, true, false, {}, {},
                      ahmNewConversation);
    // Waits until the analysis has really reached the service, so that the cancellation meets a
    // running request and not one that was never sent.
    ASSERT_TRUE(WaitUntil([this] { return PromptCount(QStringLiteral("ai-meta-analysis")) == 1; }));
    // Drops the events from the start of the request, so that the comparison below sees only what
    // the cancellation causes.
    View.Events.clear();
    CancelCurrentAIRequest();
    // Gives the event loop time to deliver the cancellation, and a wrongly continued question time
    // to be sent before the count is checked.
    RunEventsFor(100);
    EXPECT_EQ(View.Events, QStringList({"error: Request cancelled."}));
    EXPECT_EQ(DialogShownAgain, 1);
    // The question itself never went out: a cancelled analysis ends the whole request and does not
    // fall back to asking without meta data.
    EXPECT_EQ(PromptCount(), 0);
}

// A filled-in form and the six values that must be read from it. An empty string means that the
// line is missing from the form or was not read.
struct TAnalysisCase {
    const char* Name;
    QString Analysis;
    QString Nature, Task, Language, Filename, ProjectFiles, Related;
};

TEST(AIChatMetaAnalysis, TheFormIsRead) {
    // The lines may end in LF or CR LF, and blanks around a value are removed. A line counts only
    // when a line break follows it: in the third form "Related files" is the last line without
    // one, so its value stays empty.
    const TAnalysisCase cases[] = {
        {"LF lines",
         QStringLiteral("* Question nature: codebase_specific\n* Question task: write\n"
                        "* Programming language detection: PHP\n* Current filename: essential\n"
                        "* Project files: no\n* Related files: might_help\n"),
         "codebase_specific", "write", "PHP", "essential", "no", "might_help"},
        {"CR LF lines and blanks",
         QStringLiteral("* Question nature:   how_to_use_ide  \r\n* Related files: no\r\n"),
         "how_to_use_ide", "", "", "", "", "no"},
        {"last line without a break is not read",
         QStringLiteral("* Question nature: non_technical\n* Related files: essential"),
         "non_technical", "", "", "", "", ""},
        {"nothing", QString(), "", "", "", "", "", ""},
    };
    for (const TAnalysisCase& c : cases) {
        const TPromptMetaAnalysisResult m = ParseMetaAnalysis(c.Analysis);
        EXPECT_EQ(m.QuestionNature, c.Nature) << c.Name;
        EXPECT_EQ(m.QuestionTask, c.Task) << c.Name;
        EXPECT_EQ(m.ProgrammingLanguage, c.Language) << c.Name;
        EXPECT_EQ(m.CurrentFilenameNeeded, c.Filename) << c.Name;
        EXPECT_EQ(m.ProjectFilesNeeded, c.ProjectFiles) << c.Name;
        EXPECT_EQ(m.RelatedFilesNeeded, c.Related) << c.Name;
    }
    EXPECT_TRUE(IsMetaNeeded(QStringLiteral("essential")));
    EXPECT_TRUE(IsMetaNeeded(QStringLiteral("might_help")));
    // The comparison is exact, so a capital letter already makes the answer count as not needed.
    EXPECT_FALSE(IsMetaNeeded(QStringLiteral("Essential")));
    EXPECT_FALSE(IsMetaNeeded(QString()));
}

// One reply of the service with its HTTP status, the events the view must receive and the nature
// that must be read. For a failed reply the nature is empty.
struct TMetaResultCase {
    const char* Name;
    int Code;
    QString Body;
    QStringList Events;
    QString Nature;
};

TEST(AIChatMetaAnalysis, ResultsAndErrors) {
    TRecordingChatView view;
    // There is no fixture here, so the global panel points at a local view. It has to be reset
    // before the test returns, or it would point at an object that no longer exists.
    AIChatPanel = &view;
    // A reply with status 200 but no usable analysis gives the short message about the response.
    // For other statuses the message uses the error text of a JSON body if there is one, else the
    // status with its standard name and the plain body, and with an empty body the status alone.
    const TMetaResultCase cases[] = {
        {"form", 200, QStringLiteral("{\"analysis\":\"* Question nature: x\\n\"}"), {}, "x"},
        {"no analysis",
         200,
         QStringLiteral("{\"other\":1}"),
         {"error: Server response error."},
         {}},
        {"not JSON", 200, QStringLiteral("<html>"), {"error: Server response error."}, {}},
        {"error text",
         500,
         QStringLiteral("{\"is_error\":true,\"error\":\"Quota\"}"),
         {"error: Request error. Quota. Check the address, the key and the model on the AI page of "
          "Preferences."},
         {}},
        {"plain body",
         502,
         QStringLiteral("Bad gateway"),
         {"error: Request error. The AI server answered 502 (Bad Gateway): Bad gateway. Check the "
          "address, the key and the model on the AI page of Preferences."},
         {}},
        {"empty",
         500,
         QString(),
         {"error: Request error. The AI server answered 500 (Internal Server Error). Check the "
          "address, the key and the model on the AI page of Preferences."},
         {}},
    };
    for (const TMetaResultCase& c : cases) {
        view.Events.clear();
        TPromptMetaAnalysisResult meta;
        // A value left over from before. It must be gone after each reply, also after a failed
        // one, so that the meta data of another question is not used.
        meta.QuestionTask = QStringLiteral("stale");
        // Starts as true so that the check below shows it was really set to false. A failed
        // analysis is reported but does not stop the question; only a cancellation does.
        bool abort = true;
        HandleMetaAnalysisResult(0, THttpRequestResult{c.Code, c.Body}, false, meta, abort);
        EXPECT_EQ(view.Events, c.Events) << c.Name;
        EXPECT_FALSE(abort) << c.Name;
        EXPECT_EQ(meta.QuestionNature, c.Nature) << c.Name;
        EXPECT_TRUE(meta.QuestionTask.isEmpty()) << c.Name;
    }
    AIChatPanel = nullptr;
}

} // namespace aichatlogictest
