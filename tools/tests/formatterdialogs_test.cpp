// The formatters' and JSHint's options dialogs, offscreen, as the commands show them (through
// their hooks, the dialog run by the test in the person's place): the JSON line OK writes for
// the controls (key order, empty strings, keys left out), what reopening shows, the preview runs
// through the recording tool page (the preview file written before each, the reply shown, an
// error's line), Cancel, and the "Activate Preview" state kept in memory and in the registry.
#include "tools/tests/spytoolpage.h"

#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "tools/codeformatters.h"
#include "tools/formatterdialogs.h"
#include "tools/formatteroptions.h"
#include "tools/jshintdialog.h"
#include "tools/jslint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

const QString PreviewIntro =
    QStringLiteral("The operation could not be performed due to following error:\r\n\r\n");

class FormatterDialogs : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        // The shipped default option files beside the fake tool scripts.
        const QString own = QStringLiteral(CORVEL_SOURCE_DIR) + QStringLiteral("/tools/scripts/");
        for (const char* name :
             {"csscomb/.csscomb.json", "prettier/.prettierrc.json", "prettier/.jsprettierrc.json",
              "beautifyhtml/.jsbeautifyrc", "jshint/.jshintrc"})
            WriteFile(Scripts + QLatin1String(name), ReadFile(own + QLatin1String(name)));
        // Presets of our own: the dialog copies their "sort-order".
        WriteFile(Scripts + QStringLiteral("csscomb/presets/csscomb.json"),
                  R"({"sort-order": [["position", "top"], ["color"]], "other": 1})");
        WriteFile(Scripts + QStringLiteral("csscomb/presets/zen.json"),
                  R"({"always-semicolon": true, "sort-order": ["display", "width"]})");
        FormatterPreviewStates() = {};
        AppSettings.TabsToSpaces = true;
        AppSettings.BlockIndent = 4;
        AppSettings.TabSize = 4;
        InstallFormatterDialogs();
    }
    void TearDown() override {
        UserPrompts() = {};
        ToolCommandTest::TearDown();
    }
    // The dialog the next command shows is run by Steps, then closed with OK (or Cancel).
    void NextDialog(std::function<void(QDialog&)> Steps, bool Ok = true) {
        UserPrompts().Exec = [Steps = std::move(Steps), Ok](QDialog& Dialog) {
            Dialog.show();
            Steps(Dialog);
            if (Dialog.isVisible())
                Dialog
                    .findChild<QPushButton*>(Ok ? QStringLiteral("btnOK")
                                                : QStringLiteral("btnCancel"))
                    ->click();
            return Dialog.result();
        };
    }
    static QString Settings(const QString& Name) { return SettingsFolder() + Name; }
    static QString UserFile(const QString& Name) {
        return QString::fromUtf8(ReadFile(Settings(Name)));
    }
    template <class T> static T* Find(QDialog& D, const QString& Name) {
        T* found = D.findChild<T*>(Name);
        EXPECT_NE(found, nullptr) << Name.toStdString();
        return found;
    }
    static void Choose(QDialog& D, const QString& Combo, const QString& Item) {
        QComboBox* box = Find<QComboBox>(D, Combo);
        const int index = box->findText(Item);
        ASSERT_GE(index, 0) << Item.toStdString();
        box->setCurrentIndex(index);
    }
    static void Check(QDialog& D, const QString& Name, bool On) {
        Find<QAbstractButton>(D, Name)->setChecked(On);
    }

public:
    // The CSS formatter commands with their dialog: true when the dialog ended with OK.
    bool CssComb() {
        return FormatCSSWithCSScomb(
            2, [](const TJsReplyMessage&, const TJsExtra&) {}, {QStringLiteral("a{}")}, false);
    }
    bool CssPrettier(const QString& Language = QStringLiteral("css")) {
        return FormatCSSWithPrettier(
            2, [](const TJsReplyMessage&, const TJsExtra&) {}, {QStringLiteral("a{}")}, Language,
            false);
    }
    bool JsPrettier() {
        return FormatJSWithPrettier(
            1, [](const TJsReplyMessage&, const TJsExtra&) {}, {QStringLiteral("a()")}, false);
    }
    bool Html() {
        return FormatHTMLWithJsBeautify(1, [](const TJsReplyMessage&, const TJsExtra&) {},
                                        {QStringLiteral("<p>")});
    }

protected:
    // The runs on the page other than previews.
    QList<TJsToolRun> CommandRuns() const {
        QList<TJsToolRun> runs;
        for (const TJsToolRun& run : Page->Runs)
            if (!run.Options.contains(QStringLiteral(".preview.")))
                runs << run;
        return runs;
    }
    // Answers every run waiting, in order (each answer sends the next run of its channel).
    void AnswerPreviews(const QString& Result) {
        while (Answered < Page->Runs.size())
            Page->Answer(Answered++, Result);
    }
    void Drain() { AnswerPreviews(QStringLiteral("{\"errors\":[]}")); }
    int Answered = 0;
};

// OK on the shipped options writes them back as they were, on one line with a line break, in
// the dialog's key order; the formatter's run then reads the user's file.
TEST_F(FormatterDialogs, OkOnTheShippedOptionsWritesThemInOneLine) {
    const struct {
        const char* File;
        const char* Tool;
        std::function<bool(FormatterDialogs&)> Command;
    } cases[] = {
        {".csscomb.json", "csscomb", [](FormatterDialogs& T) { return T.CssComb(); }},
        {".prettierrc.json", "prettier", [](FormatterDialogs& T) { return T.CssPrettier(); }},
        {".jsprettierrc.json", "prettier", [](FormatterDialogs& T) { return T.JsPrettier(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString shipped = Scripts + QLatin1String(c.Tool) + u'/' + QLatin1String(c.File);
        NextDialog([](QDialog&) {});
        ASSERT_TRUE(c.Command(*this));
        Drain();
        const QByteArray written = ReadFile(Settings(QLatin1String(c.File)));
        EXPECT_EQ(written, JsonOptionsBytes(TJsonOptions::parse(ReadFile(shipped).toStdString())));
        EXPECT_EQ(written.count('\n'), 1);
        ASSERT_FALSE(CommandRuns().isEmpty());
        EXPECT_EQ(CommandRuns().last().Options, Settings(QLatin1String(c.File)));
    }
}

// The CSScomb options: each row sets controls on the shipped options and names what OK writes
// for the keys concerned (absent: null) and what the reopened dialog shows.
TEST_F(FormatterDialogs, CssCombEdgeCases) {
    const struct {
        const char* Name;
        std::function<void(QDialog&)> Set;
        std::vector<std::pair<const char*, const char*>> Written; // key, JSON value or null
        std::function<void(QDialog&)> Reopened;
    } cases[] = {
        {"Remove spaces",
         [](QDialog& D) {
             Choose(D, "space-before-opening-brace", "Remove spaces");
             Choose(D, "space-after-combinator", "Don't change");
         },
         {{"space-before-opening-brace", R"("")"}, {"space-after-combinator", nullptr}},
         [](QDialog& D) {
             EXPECT_EQ(Find<QComboBox>(D, "space-before-opening-brace")->currentText(),
                       "Remove spaces");
             EXPECT_EQ(Find<QComboBox>(D, "space-after-combinator")->currentText(), "Don't change");
         }},
        {"block indent off",
         [](QDialog& D) { Check(D, "block-indent", false); },
         {{"block-indent", nullptr},
          {"tab-size", nullptr},
          {"-larkwell-default-block-indent", nullptr}},
         [](QDialog& D) { EXPECT_FALSE(Find<QCheckBox>(D, "block-indent")->isChecked()); }},
        {"block indent a tab",
         [](QDialog& D) { Check(D, "rbIndentTab", true); },
         {{"block-indent", R"("\t")"}, {"tab-size", nullptr}},
         [](QDialog& D) {
             EXPECT_TRUE(Find<QCheckBox>(D, "block-indent")->isChecked());
             EXPECT_TRUE(Find<QRadioButton>(D, "rbIndentTab")->isChecked());
             EXPECT_FALSE(Find<QSpinBox>(D, "seIndent")->isEnabled());
         }},
        {"block indent 3 spaces",
         [](QDialog& D) { Find<QSpinBox>(D, "seIndent")->setValue(3); },
         {{"block-indent", R"("   ")"}, {"tab-size", "3"}},
         [](QDialog& D) { EXPECT_EQ(Find<QSpinBox>(D, "seIndent")->value(), 3); }},
        {"don't sort, fallback off",
         [](QDialog& D) {
             Choose(D, "sort-order", "Don't sort");
             Check(D, "sort-order-fallback", false);
         },
         {{"sort-order", nullptr},
          {"-larkwell-sort-order-index", "0"},
          {"sort-order-fallback", R"("abc")"}},
         [](QDialog& D) {
             EXPECT_EQ(Find<QComboBox>(D, "sort-order")->currentIndex(), 0);
             EXPECT_TRUE(Find<QCheckBox>(D, "sort-order-fallback")->isChecked());
         }},
        {"alphabetically, fallback off",
         [](QDialog& D) {
             Choose(D, "sort-order", "Sort alphabetically");
             Check(D, "sort-order-fallback", false);
         },
         {{"sort-order", "[]"},
          {"-larkwell-sort-order-index", "1"},
          {"sort-order-fallback", nullptr}},
         [](QDialog& D) {
             EXPECT_EQ(Find<QComboBox>(D, "sort-order")->currentIndex(), 1);
             EXPECT_FALSE(Find<QCheckBox>(D, "sort-order-fallback")->isChecked());
         }},
        {"default and zen sorting copy the presets",
         [](QDialog& D) {
             Choose(D, "sort-order", "Default sorting");
             Check(D, "sort-order-fallback", true);
         },
         {{"sort-order", R"([["position","top"],["color"]])"},
          {"-larkwell-sort-order-index", "2"},
          {"sort-order-fallback", R"("abc")"}},
         [](QDialog& D) { EXPECT_EQ(Find<QComboBox>(D, "sort-order")->currentIndex(), 2); }},
        {"zen",
         [](QDialog& D) { Choose(D, "sort-order", "Zen sorting"); },
         {{"sort-order", R"(["display","width"])"}, {"-larkwell-sort-order-index", "3"}},
         [](QDialog& D) { EXPECT_EQ(Find<QComboBox>(D, "sort-order")->currentIndex(), 3); }},
        {"lines between rulesets off keeps the number",
         [](QDialog& D) {
             Find<QSpinBox>(D, "seLinesBetweenRulesets")->setValue(2);
             Check(D, "lines-between-rulesets", false);
         },
         {{"lines-between-rulesets", nullptr}, {"-larkwell-lines-between-rulesets-index", "2"}},
         [](QDialog& D) {
             EXPECT_FALSE(Find<QCheckBox>(D, "lines-between-rulesets")->isChecked());
             EXPECT_EQ(Find<QSpinBox>(D, "seLinesBetweenRulesets")->value(), 2);
             EXPECT_FALSE(Find<QSpinBox>(D, "seLinesBetweenRulesets")->isEnabled());
         }},
        {"colours and zeros as Booleans",
         [](QDialog& D) {
             Choose(D, "color-shorthand", "Expand colors");
             Choose(D, "leading-zero", "Remove leading zero");
             Choose(D, "quotes", "Use single quotes");
             Choose(D, "element-case", "Set to uppercase");
         },
         {{"color-shorthand", "false"},
          {"leading-zero", "false"},
          {"quotes", R"("single")"},
          {"element-case", R"("upper")"}},
         [](QDialog& D) {
             EXPECT_EQ(Find<QComboBox>(D, "color-shorthand")->currentText(), "Expand colors");
             EXPECT_EQ(Find<QComboBox>(D, "leading-zero")->currentText(), "Remove leading zero");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Settings(".csscomb.json"));
        NextDialog(c.Set);
        ASSERT_TRUE(CssComb());
        Drain();
        const QString text = UserFile(".csscomb.json");
        ASSERT_TRUE(text.endsWith(u'\n') && text.count(u'\n') == 1) << text.toStdString();
        const TJsonOptions json = TJsonOptions::parse(text.toStdString());
        for (const auto& [key, value] : c.Written) {
            if (!value)
                EXPECT_FALSE(json.contains(key)) << key;
            else
                EXPECT_EQ(json.value(key, TJsonOptions()), TJsonOptions::parse(value)) << key;
        }
        // Reopened on the file just written: OK writes the same bytes again.
        NextDialog(c.Reopened);
        ASSERT_TRUE(CssComb());
        Drain();
        EXPECT_EQ(UserFile(".csscomb.json"), text);
    }
}

// Loading CSScomb's options: a value no item has leaves its combo without a choice and is not
// written again; a preset that cannot be read writes no "sort-order"; a file that is not JSON
// loads nothing.
TEST_F(FormatterDialogs, CssCombLoadsWhatItCan) {
    WriteFile(Settings(".csscomb.json"),
              R"({"space-after-colon":"\t","-larkwell-sort-order-index":3,"color-case":"upper",)"
              R"("block-indent":2,"-larkwell-default-block-indent":true,"unknown":1})");
    QFile::remove(Scripts + QStringLiteral("csscomb/presets/zen.json"));
    NextDialog([](QDialog& D) {
        EXPECT_EQ(Find<QComboBox>(D, "space-after-colon")->currentIndex(), -1);
        EXPECT_EQ(Find<QComboBox>(D, "color-case")->currentText(), "Set to uppercase");
        EXPECT_EQ(Find<QComboBox>(D, "sort-order")->currentIndex(), 3);
        EXPECT_TRUE(Find<QCheckBox>(D, "block-indent")->isChecked());
        // The indentation from the preferences: 4 spaces.
        EXPECT_EQ(Find<QSpinBox>(D, "seIndent")->value(), 4);
    });
    ASSERT_TRUE(CssComb());
    Drain();
    const TJsonOptions json = TJsonOptions::parse(UserFile(".csscomb.json").toStdString());
    EXPECT_FALSE(json.contains("space-after-colon"));
    EXPECT_FALSE(json.contains("sort-order"));
    EXPECT_FALSE(json.contains("unknown"));
    EXPECT_EQ(json["block-indent"], "    ");

    WriteFile(Settings(".csscomb.json"), "not json");
    NextDialog([](QDialog& D) {
        EXPECT_EQ(Find<QComboBox>(D, "space-after-colon")->currentText(), "Don't change");
    });
    ASSERT_TRUE(CssComb());
    Drain();
}

// Prettier: a file without "printWidth" shows 90 in both dialogs; a tab still writes the
// number field as "tabWidth"; the CSS dialog writes the parser it was given, and both keep the
// Part's key order.
TEST_F(FormatterDialogs, PrettierOptions) {
    WriteFile(Settings(".prettierrc.json"), R"({"parser":"css","useTabs":true,"tabWidth":3})");
    WriteFile(Settings(".jsprettierrc.json"), R"({"semi":false,"trailingComma":"bogus"})");
    NextDialog([](QDialog& D) {
        EXPECT_EQ(Find<QSpinBox>(D, "seLineWidth")->value(), 90);
        EXPECT_TRUE(Find<QRadioButton>(D, "rbIndentTab")->isChecked());
        Choose(D, "colorsUpperCase", "Set to uppercase");
        Choose(D, "singleQuote", "Single quotes");
    });
    ASSERT_TRUE(CssPrettier(QStringLiteral("scss")));
    Drain();
    EXPECT_EQ(UserFile(".prettierrc.json"),
              R"({"parser":"scss","openingBraceNewLine":false,"selectorGroupSpacing":"newline",)"
              R"("preventSplittingSelector":false,"colorsUpperCase":true,"tabWidth":3,)"
              R"("useTabs":true,"singleQuote":true,"printWidth":90})"
              "\n");
    NextDialog([](QDialog& D) {
        EXPECT_EQ(Find<QSpinBox>(D, "seLineWidth")->value(), 90);
        // No "tabWidth": the editor's tab size.
        EXPECT_EQ(Find<QSpinBox>(D, "seIndent")->value(), 4);
        EXPECT_EQ(Find<QComboBox>(D, "trailingComma")->currentIndex(), -1);
        Choose(D, "arrowParens", "Avoid parentheses");
        Check(D, "rbIndentTab", true);
    });
    ASSERT_TRUE(JsPrettier());
    Drain();
    EXPECT_EQ(UserFile(".jsprettierrc.json"),
              R"({"parser":"babel","quoteProps":"preserve","bracketSpacing":true,"semi":false,)"
              R"("arrowParens":"avoid","singleQuote":true,"tabWidth":4,"useTabs":true,)"
              R"("printWidth":90})"
              "\n");
}

// The HTML options: "Preserve empty lines" off writes true with 0 and reopens off; a tab
// writes an indent size of 1; the indentation always starts from the preferences; the extra
// newline tags are written only with their box.
TEST_F(FormatterDialogs, HtmlOptions) {
    NextDialog([](QDialog& D) {
        // The shipped options: empty lines kept, one at most.
        EXPECT_TRUE(Find<QCheckBox>(D, "cbPreserveNewlines")->isChecked());
        Check(D, "cbPreserveNewlines", false);
        Check(D, "rbIndentTab", true);
        Find<QSpinBox>(D, "seIndent")->setValue(7);
        Check(D, "cbIndentScripts", true);
        Check(D, "cbUnformatted", true);
        Find<QLineEdit>(D, "edUnformatted")->setText("pre,code");
        Check(D, "cbExtraLiners", false);
    });
    ASSERT_TRUE(Html());
    Drain();
    EXPECT_EQ(UserFile(".jsbeautifyrc"),
              R"({"indent_size":1,"indent_with_tabs":true,"preserve_newlines":true,)"
              R"("max_preserve_newlines":0,"indent_inner_html":false,"indent_scripts":"keep",)"
              R"("unformatted":"pre,code"})"
              "\n");
    NextDialog([](QDialog& D) {
        EXPECT_FALSE(Find<QCheckBox>(D, "cbPreserveNewlines")->isChecked());
        EXPECT_FALSE(Find<QSpinBox>(D, "seMaxPreserveNewlines")->isEnabled());
        EXPECT_TRUE(Find<QRadioButton>(D, "rbIndentSpaces")->isChecked());
        EXPECT_EQ(Find<QSpinBox>(D, "seIndent")->value(), 4);
        EXPECT_TRUE(Find<QCheckBox>(D, "cbIndentScripts")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(D, "cbUnformatted")->isChecked());
        EXPECT_EQ(Find<QLineEdit>(D, "edUnformatted")->text(), "pre,code");
        EXPECT_FALSE(Find<QCheckBox>(D, "cbExtraLiners")->isChecked());
        EXPECT_FALSE(Find<QLineEdit>(D, "edExtraLiners")->isEnabled());
        Check(D, "cbPreserveNewlines", true);
        Find<QSpinBox>(D, "seMaxPreserveNewlines")->setValue(3);
    });
    ASSERT_TRUE(Html());
    Drain();
    EXPECT_EQ(UserFile(".jsbeautifyrc"),
              R"({"indent_size":4,"indent_with_tabs":false,"indent_char":" ",)"
              R"("preserve_newlines":true,"max_preserve_newlines":3,"indent_inner_html":false,)"
              R"("indent_scripts":"keep","unformatted":"pre,code"})"
              "\n");
}

// The preview: each change writes the preview file and runs the formatter on the sample in its
// preview mode; the reply replaces the preview's text; an error "[3]" puts the preview's caret on
// line 3 and is shown without its bracket; Cancel leaves the user's file as it was, and a reply
// after the dialog closed changes nothing.
TEST_F(FormatterDialogs, PreviewRunsAndCancel) {
    WriteFile(Settings(".csscomb.json"), "{\"remove-comments\":true}\n");
    QPointer<QDialog> closed;
    NextDialog(
        [&](QDialog& D) {
            // The first preview as the dialog is shown.
            ASSERT_EQ(Page->Runs.size(), 1);
            const TJsToolRun& run = Page->Runs[0];
            EXPECT_EQ(run.Channel, "LW_EXEC_CSSCOMB");
            EXPECT_EQ(run.Options, Settings(".preview.csscomb.json"));
            EXPECT_EQ(run.FileName, "preview.css");
            auto* editor = Find<TEasyEdit>(D, "EditorExample");
            EXPECT_TRUE(editor->ReadOnly());
            const QStringList sample = editor->Lines().ToStringList();
            EXPECT_EQ(run.Lines, sample);
            AnswerPreviews("a {\n  color: red;\n}\n");
            EXPECT_EQ(editor->Lines().ToStringList(), QStringList({"a {", "  color: red;", "}"}));

            Choose(D, "space-after-colon", "Remove space");
            ASSERT_EQ(Page->Runs.size(), 2);
            EXPECT_EQ(Page->Runs[1].Lines, sample);
            EXPECT_EQ(TJsonOptions::parse(ReadFile(Settings(".preview.csscomb.json")).toStdString())
                          .value("space-after-colon", TJsonOptions()),
                      "");
            Page->Answer(Answered++, "", "[3] Unknown word\n[4] and more");
            EXPECT_EQ(editor->CurrentPosition(), QPoint(0, 2));
            EXPECT_EQ(Boxes,
                      QStringList({AppTitle + " | " + PreviewIntro + "Unknown word\nand more"}));
            EXPECT_EQ(editor->Lines().ToStringList(), QStringList({"a {", "  color: red;", "}"}));

            // One more preview, whose reply comes after Cancel.
            Check(D, "remove-comments", false);
            ASSERT_EQ(Page->Runs.size(), 3);
            closed = &D;
        },
        false);
    EXPECT_FALSE(CssComb());
    EXPECT_TRUE(CommandRuns().isEmpty());
    EXPECT_EQ(UserFile(".csscomb.json"), "{\"remove-comments\":true}\n");
    EXPECT_TRUE(closed.isNull());
    Page->Answer(Answered++, "late\n");
    EXPECT_EQ(Boxes.size(), 1);
}

// "Activate Preview": off, a change runs no preview; OK keeps the state for the next dialog of
// the kind and in the registry, which the other CSS dialog reads when it opens, while its own
// state in memory is its own.
TEST_F(FormatterDialogs, ActivatePreviewState) {
    NextDialog([this](QDialog& D) {
        EXPECT_TRUE(Find<QCheckBox>(D, "chAutomaticRefresh")->isChecked());
        Check(D, "chAutomaticRefresh", false);
        const int waiting = PendingJsToolReplies("LW_EXEC_CSSPRETTIER_RESULTS");
        Choose(D, "colorsUpperCase", "Set to uppercase");
        EXPECT_EQ(PendingJsToolReplies("LW_EXEC_CSSPRETTIER_RESULTS"), waiting);
    });
    ASSERT_TRUE(CssPrettier());
    Drain();
    EXPECT_FALSE(FormatterPreviewStates().CssPrettier);
    EXPECT_TRUE(FormatterPreviewStates().CssComb);
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(
            "\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Tools\\CSS Formatter", false));
        EXPECT_TRUE(store.ValueExists("cssAutomaticRefresh"));
        EXPECT_FALSE(store.ReadBool("cssAutomaticRefresh"));
    }
    // The CSScomb dialog reads the shared registry value as it opens.
    NextDialog(
        [](QDialog& D) { EXPECT_FALSE(Find<QCheckBox>(D, "chAutomaticRefresh")->isChecked()); });
    ASSERT_TRUE(CssComb());
    Drain();
    // The JavaScript dialog has its own value: still on.
    NextDialog(
        [](QDialog& D) { EXPECT_TRUE(Find<QCheckBox>(D, "chAutomaticRefresh")->isChecked()); });
    ASSERT_TRUE(JsPrettier());
    Drain();
}

// An options file that cannot be written: the warning names the reason; the formatter
// dialogs still close with OK, the HTML one stays open.
TEST_F(FormatterDialogs, SaveFailure) {
    // A folder where the file should be.
    QDir().mkpath(Settings(".jsprettierrc.json"));
    QDir().mkpath(Settings(".jsbeautifyrc"));
    NextDialog([](QDialog&) {});
    EXPECT_TRUE(JsPrettier());
    Drain();
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(AppTitle + " | Could not save settings file. Please "
                                                   "check if the folder is writable.\r\nError: "))
        << Boxes.last().toStdString();
    Boxes.clear();
    bool open = false;
    NextDialog([&](QDialog& D) {
        D.findChild<QPushButton*>("btnOK")->click();
        open = D.isVisible();
        D.findChild<QPushButton*>("btnCancel")->click();
    });
    EXPECT_FALSE(Html());
    Drain();
    EXPECT_TRUE(open);
    EXPECT_FALSE(Boxes.isEmpty());
}

// JSHint's dialog: the options of the loaded file that no control sets stay in front of the
// dialog's own; "esversion" a string ("" when empty), the number fields numbers (0 left out:
// no limit); the globals from the edit, blanks and empty items dropped; a "globals" array leaves
// the edit as it was; the file read as UTF-8; Cancel writes nothing.
TEST_F(FormatterDialogs, JSHintOptions) {
    WriteFile(Settings(".jshintrc"),
              "\xEF\xBB\xBF{\"esversion\":6,\"custom\":\"é\",\"maxparams\":3,"
              "\"undef\":false,\"shadow\":\"outer\",\"globals\":{\"$\":true,\"Ünï\":false}}");
    TChildForm* f = OpenMarked("a.js", "var a|;\n");
    QStringList order;
    NextDialog([&](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), "JSHint JavaScript Checker");
        EXPECT_EQ(Find<QComboBox>(D, "cmbJSHint_esversion")->currentText(), "6");
        EXPECT_EQ(Find<QSpinBox>(D, "edJSHint_maxparams")->value(), 3);
        EXPECT_FALSE(Find<QCheckBox>(D, "cbJSHint_undef")->isChecked());
        // Not a Boolean: the box keeps the form's state.
        EXPECT_TRUE(Find<QCheckBox>(D, "cbJSHint_shadow")->isChecked());
        // Left out of the file: off, as JSHint reads it, whatever the form checks without one.
        EXPECT_FALSE(Find<QCheckBox>(D, "cbJSHint_strict")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(D, "cbJSHint_varstmt")->isChecked());
        EXPECT_EQ(Find<QLineEdit>(D, "edAdditionalGlobals")->text(), "$,Ünï");
        Find<QLineEdit>(D, "edAdditionalGlobals")->setText(" a , ,b,, Ünï ");
        Find<QSpinBox>(D, "edJSHint_maxdepth")->setValue(4);
        for (QWidget* w : static_cast<TfmJSHint&>(D).OptionControls())
            order << w->objectName();
    });
    bool started = false;
    LintJavaScriptWithJSHint(
        f, false, [](const TJsReplyMessage&, const TJsExtra&) {}, 4, started);
    Drain();
    const TJsonOptions json = TJsonOptions::parse(UserFile(".jshintrc").toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    ASSERT_GE(keys.size(), 3u);
    // The file's own option first, then every control in the form's order, then the globals.
    EXPECT_EQ(keys[0], "custom");
    EXPECT_EQ(json["custom"], "é");
    EXPECT_EQ(keys[1], "esversion");
    EXPECT_EQ(json["esversion"], "6");
    EXPECT_EQ(json["maxdepth"], 4);
    EXPECT_EQ(json["maxparams"], 3);
    EXPECT_FALSE(json.contains("maxcomplexity"));
    EXPECT_EQ(json["undef"], false);
    EXPECT_EQ(json["strict"], false);
    EXPECT_EQ(json["shadow"], true);
    EXPECT_EQ(json["globals"], TJsonOptions::parse(R"({"a":true,"b":true,"Ünï":true})"));
    EXPECT_EQ(keys.back(), "globals");
    std::vector<std::string> expected = {"custom"};
    for (const QString& name : order)
        expected.push_back(name.mid(name.indexOf(u'_') + 1).toStdString());
    expected.push_back("globals");
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&](const std::string& k) { return !json.contains(k); }),
                   expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(order.indexOf("cbJSHint_strict"), 6);
    EXPECT_EQ(order.last(), "cbJSHint_phantom");
    // The check read the file just written.
    ASSERT_FALSE(Page->Runs.isEmpty());
    EXPECT_EQ(Page->Runs.last().Options, Settings(".jshintrc"));

    // The settings folder's file now; an empty esversion and a "globals" array.
    WriteFile(Settings(".jshintrc"), R"({"globals":["x"],"esversion":""})");
    const int runs = int(Page->Runs.size());
    NextDialog([](QDialog& D) {
        EXPECT_EQ(Find<QLineEdit>(D, "edAdditionalGlobals")->text(), "");
        Find<QLineEdit>(D, "edAdditionalGlobals")->setText("kept");
        static_cast<TfmJSHint&>(D).LoadFromFile(SettingsFolder() + ".jshintrc");
        EXPECT_EQ(Find<QLineEdit>(D, "edAdditionalGlobals")->text(), "kept");
    });
    LintJavaScriptWithJSHint(
        f, false, [](const TJsReplyMessage&, const TJsExtra&) {}, 4, started);
    Drain();
    const TJsonOptions second = TJsonOptions::parse(UserFile(".jshintrc").toStdString());
    EXPECT_EQ(second["esversion"], "");
    EXPECT_EQ(second["globals"], TJsonOptions::parse(R"({"kept":true})"));

    // Cancel: nothing written, nothing checked.
    const QString before = UserFile(".jshintrc");
    NextDialog([](QDialog& D) { Check(D, "cbJSHint_node", true); }, false);
    LintJavaScriptWithJSHint(
        f, false, [](const TJsReplyMessage&, const TJsExtra&) {}, 4, started);
    Drain();
    EXPECT_EQ(UserFile(".jshintrc"), before);
    EXPECT_EQ(Page->Runs.size(), runs + 1);
}

// The shipped options and the dialog are one set of defaults: OK on the shipped file unchanged
// writes the options it holds, every other box off and no limit added, so the first check
// after OK finds what the check before it found.
TEST_F(FormatterDialogs, JSHintOkOnTheShippedOptionsKeepsThem) {
    QFile::remove(Settings(".jshintrc"));
    const QString shippedFile =
        JsToolOptionFile(QStringLiteral("jshint"), QStringLiteral(".jshintrc"));
    ASSERT_TRUE(QFileInfo(shippedFile).isFile()) << shippedFile.toStdString();
    QFile in(shippedFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const TJsonOptions shipped = TJsonOptions::parse(in.readAll().toStdString());
    ASSERT_TRUE(shipped.is_object());
    TChildForm* f = OpenMarked("a.js", "var a|;\n");
    NextDialog([](QDialog&) {});
    bool started = false;
    LintJavaScriptWithJSHint(
        f, false, [](const TJsReplyMessage&, const TJsExtra&) {}, 4, started);
    Drain();
    const TJsonOptions written = TJsonOptions::parse(UserFile(".jshintrc").toStdString());
    ASSERT_TRUE(written.is_object());
    for (const auto& [key, value] : shipped.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(written.contains(key));
        EXPECT_EQ(JsonValueText(written[key]), JsonValueText(value));
    }
    for (const auto& [key, value] : written.items()) {
        SCOPED_TRACE(key);
        if (!shipped.contains(key)) {
            EXPECT_EQ(value, false);
        }
    }
}

} // namespace
