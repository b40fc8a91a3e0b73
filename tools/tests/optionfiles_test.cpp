// The option files the dialogs write are taken by the real tools: each dialog opened on the
// shipped options and presets laid out beside the program (<bin>/scripts), its controls set,
// closed with OK; then the page's scripts with the pinned libraries run under node with the file
// written (tools/tests/optionfile.mjs) on a sample, which must come back formatted, or linted,
// without an error about its options.
#include "tools/tests/spytoolpage.h"

#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tools/formatterdialogs.h"
#include "tools/jslint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

namespace {

// Deliberately untidy, with something for many of the options to act on: upper case, a zero with a
// unit, a vendor prefix next to its plain property, a comment and an empty rule. ExpectFormatted
// relies on it not being formatted already.
const QByteArray SampleCss =
    "/* rules */\n"
    "A>B , .c{COLOR:#FFFFFF;margin:0px 0.5em;-webkit-box-sizing:border-box;"
    "box-sizing:border-box;font-family:'Open Sans'}\n"
    ".empty{}\n"
    "@media (min-width:100px){.d{display:none;width:10px}}\n";
// The missing semicolons, mixed quotes and cramped spacing give Prettier something to change and
// JSHint something to report.
const QByteArray SampleJs = "var list=[1,2,3],o={'a':1,b:\"two\"};\n"
                            "function f(x,y){if(x==y){return list.map(v=>v*2)}return o}\n"
                            "f(1,2)\n";
// Blank lines, a pre element with blanks that matter and an inline script, for the options on line
// breaks, unformatted elements and script indentation.
const QByteArray SampleHtml = "<html><head><title>t</title></head><body>\n\n\n<pre> a  b</pre>"
                              "<script>var a=1;</script><p>x</p></body></html>\n";

class OptionFiles : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        // The scripts, libraries, shipped options and presets the build lays out.
        Real = QDir::currentPath() + QStringLiteral("/scripts/");
        // Real comes from the working directory, so the tests must be started in the folder that
        // holds scripts. A fatal failure in SetUp keeps the test body from running, so a wrong
        // folder is reported once and clearly.
        ASSERT_TRUE(QFileInfo::exists(Real + QStringLiteral("csscomb/bundle.js")))
            << Real.toStdString();
        // The page is given away two lines further on; the pointer kept in Page is what RunDialog
        // uses to find and answer the runs.
        auto page = std::make_unique<TSpyToolPage>(Real);
        Page = page.get();
        SetJsToolPage(std::move(page));
        FormatterPreviewStates() = {};
        InstallFormatterDialogs();
    }
    void TearDown() override {
        // The Exec hook still holds the steps of the last dialog, so it is dropped before the rest
        // is taken down.
        UserPrompts() = {};
        ToolCommandTest::TearDown();
    }
    // The next dialog set by Steps and closed with OK; every run answered.
    void RunDialog(const std::function<bool()>& Command, std::function<void(QDialog&)> Steps) {
        // The steps run inside the command, while its dialog exists, and the click on OK comes
        // last, so the option file holds what the steps have set by the time Command returns.
        UserPrompts().Exec = [Steps = std::move(Steps)](QDialog& D) {
            D.show();
            Steps(D);
            D.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return D.result();
        };
        ASSERT_TRUE(Command());
        // Runs.size() is read again on each turn, so a run started by an answer is answered as
        // well. The replies are made up, since only the option file matters here; the real tool is
        // run by Node. Clearing the list afterwards lets the next dialog count from 0 again.
        for (int i = 0; i < Page->Runs.size(); ++i)
            Page->Answer(i, QStringLiteral("x\n"), QStringLiteral("{\"errors\":[]}"));
        Page->Runs.clear();
    }
    // The page's reply under node for Input with the settings folder's option file Name.
    QJsonObject Node(const char* Tool, const QString& Name, const QByteArray& Input,
                     const QString& FileName) {
        QProcess node;
        node.start(
            QStringLiteral("node"),
            {QStringLiteral(CORVEL_SOURCE_DIR) + QStringLiteral("/tools/tests/optionfile.mjs"),
             Real, QLatin1String(Tool), SettingsFolder() + Name, FileName});
        // The sample goes in through standard input, and closing the channel marks its end; a
        // script that reads to the end would otherwise keep waiting until the time limit.
        node.write(Input);
        node.closeWriteChannel();
        // Waits up to two minutes, and is false as well when node could not be started. EXPECT is
        // used because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(node.waitForFinished(120000));
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        // Output that is not a JSON object becomes an empty object. That cannot pass unnoticed:
        // the formatter tests then find an empty value, and the JSHint test an empty list of
        // findings.
        return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    }
    // Controls are found by object name. A missing one fails the test, but the assertion leaves
    // only this helper, so the dialog's remaining steps still run and OK is still clicked.
    static void Choose(QDialog& D, const char* Combo, int Index) {
        auto* box = D.findChild<QComboBox*>(QLatin1String(Combo));
        ASSERT_NE(box, nullptr) << Combo;
        box->setCurrentIndex(Index);
    }
    // Looks for QAbstractButton so that one helper serves check boxes and radio buttons alike.
    static void Set(QDialog& D, const char* Name, bool On) {
        auto* button = D.findChild<QAbstractButton*>(QLatin1String(Name));
        ASSERT_NE(button, nullptr) << Name;
        button->setChecked(On);
    }
    // QSpinBox limits a value to its own range, so what reaches the option file can differ from
    // Value.
    static void Number(QDialog& D, const char* Name, int Value) {
        auto* spin = D.findChild<QSpinBox*>(QLatin1String(Name));
        ASSERT_NE(spin, nullptr) << Name;
        spin->setValue(Value);
    }
    QString Real;
};

// A formatter's reply: formatted text, no error.
void ExpectFormatted(const QJsonObject& Reply, const QByteArray& Input) {
    // An error text in "extra" is compared first so that the failure shows it. The value must also
    // differ from the input, because a tool that merely echoes the sample has not formatted it.
    EXPECT_EQ(Reply.value("extra").toString().toStdString(), "");
    const QString value = Reply.value("value").toString();
    EXPECT_FALSE(value.isEmpty());
    EXPECT_NE(value, QString::fromUtf8(Input));
}

TEST_F(OptionFiles, CssCombTakesWhatItsDialogWrites) {
    // The callback is empty because the reply from the spy page is of no interest; the command is
    // called only to bring up the dialog and have its file written.
    const auto comb = [] {
        return FormatCSSWithCSScomb(
            2, [](const TJsReplyMessage&, const TJsExtra&) {}, {"a{}"}, false);
    };
    const std::function<void(QDialog&)> cases[] = {
        // Every combo on its last item, the zen preset, a tab.
        [](QDialog& D) {
            for (QComboBox* box : D.findChildren<QComboBox*>())
                box->setCurrentIndex(box->count() - 1);
            for (const char* check : {"remove-empty-rulesets", "always-semicolon", "unitless-zero",
                                      "strip-spaces", "vendor-prefix-align", "remove-comments",
                                      "block-indent", "lines-between-rulesets"})
                Set(D, check, true);
            Set(D, "rbIndentTab", true);
        },
        // Line breaks and spaces, the default preset without its fallback, 3 spaces, 2 lines.
        [](QDialog& D) {
            // The loop touches every combo box, sort-order included, so sort-order gets its own
            // index only afterwards; the other way round the loop would set it back to 1.
            for (QComboBox* box : D.findChildren<QComboBox*>())
                box->setCurrentIndex(1);
            Choose(D, "sort-order", 2);
            Set(D, "sort-order-fallback", false);
            Number(D, "seIndent", 3);
            Number(D, "seLinesBetweenRulesets", 2);
        },
        // Nothing changed but the indentation and the lines between rule sets, left out.
        [](QDialog& D) {
            for (QComboBox* box : D.findChildren<QComboBox*>())
                box->setCurrentIndex(0);
            Set(D, "block-indent", false);
            Set(D, "lines-between-rulesets", false);
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Adds the case's index to each failure message, as the cases have no names.
        SCOPED_TRACE(i);
        RunDialog(comb, cases[i]);
        ExpectFormatted(Node("CSSCOMB", ".csscomb.json", SampleCss, "/site/a.css"), SampleCss);
    }
}

TEST_F(OptionFiles, PrettierTakesWhatItsDialogsWrite) {
    const auto css = [] {
        return FormatCSSWithPrettier(
            2, [](const TJsReplyMessage&, const TJsExtra&) {}, {"a{}"}, QStringLiteral("scss"),
            false);
    };
    const auto js = [] {
        return FormatJSWithPrettier(
            1, [](const TJsReplyMessage&, const TJsExtra&) {}, {"a()"}, false);
    };
    // The same steps are applied to the CSS and the JavaScript dialog, so the controls named here
    // must exist under these names in both.
    const std::function<void(QDialog&)> cases[] = {
        [](QDialog& D) {
            for (QComboBox* box : D.findChildren<QComboBox*>())
                box->setCurrentIndex(box->count() - 1);
            Set(D, "rbIndentTab", true);
            Number(D, "seLineWidth", 40);
        },
        [](QDialog& D) {
            for (QComboBox* box : D.findChildren<QComboBox*>())
                box->setCurrentIndex(0);
            // The far ends from the first case: no indentation and a line of 300, against a tab
            // and a line of 40.
            Number(D, "seIndent", 0);
            Number(D, "seLineWidth", 300);
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Each dialog has its own option file, .prettierrc.json for style sheets and
        // .jsprettierrc.json for scripts, so each is checked right after the dialog that writes
        // it.
        RunDialog(css, cases[i]);
        ExpectFormatted(Node("CSSPRETTIER", ".prettierrc.json", SampleCss, "/site/page.html"),
                        SampleCss);
        RunDialog(js, cases[i]);
        ExpectFormatted(Node("PRETTIER", ".jsprettierrc.json", SampleJs, "/site/a.js"), SampleJs);
    }
}

TEST_F(OptionFiles, HtmlBeautifierTakesWhatItsDialogWrites) {
    const auto html = [] {
        return FormatHTMLWithJsBeautify(1, [](const TJsReplyMessage&, const TJsExtra&) {}, {"<p>"});
    };
    // The cases take opposite sides on indentation, kept line breaks and extra liners. The limit
    // of 2 is set only where line breaks are kept; the sample has three in a row after its body
    // tag, so the limit has something to act on.
    const std::function<void(QDialog&)> cases[] = {
        [](QDialog& D) {
            Set(D, "rbIndentTab", true);
            Set(D, "cbPreserveNewlines", false);
            Set(D, "cbIndentInnerHtml", true);
            Set(D, "cbIndentScripts", true);
            Set(D, "cbUnformatted", true);
            D.findChild<QLineEdit*>("edUnformatted")->setText("pre,code");
            Set(D, "cbExtraLiners", false);
        },
        [](QDialog& D) {
            Set(D, "rbIndentSpaces", true);
            Number(D, "seIndent", 3);
            Set(D, "cbPreserveNewlines", true);
            Number(D, "seMaxPreserveNewlines", 2);
            Set(D, "cbExtraLiners", true);
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        RunDialog(html, cases[i]);
        ExpectFormatted(Node("HTMLBEAUTIFY", ".jsbeautifyrc", SampleHtml, "/site/a.html"),
                        SampleHtml);
    }
}

// JSHint reads every option its dialog writes: the report has findings of the code, none
// about the options.
TEST_F(OptionFiles, JSHintTakesWhatItsDialogWrites) {
    // The formatters are given text directly, while this linter works on an open document, so the
    // sample is opened once and used for all the cases.
    TChildForm* f = OpenMarked(QStringLiteral("a.js"), QString::fromUtf8(SampleJs) + u'|');
    const auto lint = [f] {
        // Starts as false, so a call that never sets it counts as not started and fails the
        // assertion in RunDialog.
        bool started = false;
        LintJavaScriptWithJSHint(
            f, false, [](const TJsReplyMessage&, const TJsExtra&) {}, 4, started);
        return started;
    };
    const std::function<void(QDialog&)> cases[] = {
        // Every box on, limits set, version 6, globals.
        [](QDialog& D) {
            for (QCheckBox* box : D.findChildren<QCheckBox*>())
                box->setChecked(true);
            for (QSpinBox* spin : D.findChildren<QSpinBox*>())
                spin->setValue(10);
            // The version is typed into the combo box, not picked. The globals come with uneven
            // blanks and a trailing comma, so the dialog has to turn a carelessly typed list into
            // options JSHint accepts.
            D.findChild<QComboBox*>("cmbJSHint_esversion")->setEditText("6");
            D.findChild<QLineEdit*>("edAdditionalGlobals")->setText("app, $ ,");
        },
        // Every box off, no limits, no version.
        [](QDialog& D) {
            for (QCheckBox* box : D.findChildren<QCheckBox*>())
                box->setChecked(false);
            for (QSpinBox* spin : D.findChildren<QSpinBox*>())
                spin->setValue(0);
            // An empty text, not an index, is how no version is chosen.
            D.findChild<QComboBox*>("cmbJSHint_esversion")->setEditText("");
        },
        [](QDialog& D) { D.findChild<QComboBox*>("cmbJSHint_esversion")->setEditText("11"); },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        RunDialog(lint, cases[i]);
        const QJsonObject reply = Node("JSHINT", ".jshintrc", SampleJs, "/site/a.js");
        // "extra" is a string that itself holds JSON, so it is parsed a second time to reach the
        // errors array.
        const QJsonArray errors = QJsonDocument::fromJson(reply.value("extra").toString().toUtf8())
                                      .object()
                                      .value("errors")
                                      .toArray();
        // The sample must give findings under all three sets of options. Without this check an
        // unreadable report would leave the loop below with nothing to examine, and the test would
        // pass.
        EXPECT_FALSE(errors.isEmpty()) << reply.value("extra").toString().toStdString();
        for (const QJsonValue& e : errors) {
            const QString code = e.toObject().value("code").toString();
            // These five codes are the ones treated as complaints about the options; any other
            // code is taken as a finding about the sample and let through.
            EXPECT_FALSE(code == "E000" || code == "E001" || code == "E002" || code == "E054" ||
                         code == "E059")
                << QJsonDocument(e.toObject()).toJson().toStdString();
        }
    }
}

} // namespace
