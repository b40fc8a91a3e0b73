// The CSS rule edits on real documents: a property set, added or removed in the block at the
// caret in the user's indentation, new rules in the three layouts, rules duplicated, created and
// deleted around the caret, and the rules related to the tag at the caret with the jump to one
// of them in a linked sheet. Every edit undoes in one step; the sheets written are read back by
// css-tree as the declarations they were meant to be.
#include "authoring/newselector.h"
#include "authoring/tests/authoringtesting.h"
#include "commands/csscommands.h"
#include "commands/userprompts.h"
#include "language/tests/nodeoracle.h"
#include "shell/globalsettings.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

class CssEditing : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        ConnectCssCommands(*Actions, *Window);
        // The wizard's answer: the real dialog, filled in as queued.
        UserPrompts().Exec = [this](QDialog& Dialog) {
            auto* wizard = qobject_cast<TfmCssNewSelector*>(&Dialog);
            if (!wizard || WizardAnswers.isEmpty())
                return int(QDialog::Rejected);
            ++WizardShown;
            const QString answer = WizardAnswers.takeFirst();
            if (answer.isNull())
                return int(QDialog::Rejected);
            // "a;b" lists two selectors for one rule each, "a,b" for one rule.
            const bool separate = answer.contains(u';');
            for (const QString& s : answer.split(separate ? u';' : u',', Qt::SkipEmptyParts)) {
                wizard->edSelector->setText(s);
                wizard->btnAdd->click();
            }
            (separate ? wizard->rbSeparate : wizard->rbSingle)->setChecked(true);
            wizard->btnOK->click();
            return Dialog.result();
        };
    }
    void TearDown() override {
        UserPrompts().Exec = nullptr;
        AuthoringTest::TearDown();
    }

    // Undo once: the text is the one the case began with.
    static void ExpectOneUndoStep(TChildForm* F, const QString& Before) {
        QString original = Before;
        original.remove(u'|').remove(u'«').remove(u'»');
        F->Editor()->Undo();
        QString text = QString::fromStdString(Marked(F));
        text.remove(u'|').remove(u'«').remove(u'»');
        EXPECT_EQ(text.toStdString(), original.toStdString()) << "one undo should restore it";
    }

    // Marked(), with the caret shown where it stands also beyond the end of its line (after
    // blanks up to it).
    static std::string Shown(TChildForm* F) {
        const TEasyEdit& e = *F->Editor();
        const QPoint caret = e.CurrentPosition();
        const QString line = e.Lines().GetStr(caret.y());
        if (e.SelLength() > 0 || line.contains(u'\t') || caret.x() <= line.size())
            return Marked(F);
        QStringList lines;
        for (int i = 0; i < e.Lines().Count(); ++i)
            lines << e.Lines().GetStr(i);
        lines[caret.y()] += QString(caret.x() - line.size(), u' ') + u'|';
        return lines.join(u'\n').toStdString();
    }

    QStringList WizardAnswers;
    int WizardShown = 0;
};

// The settings the layout of written CSS follows.
struct TLayout {
    int RuleFormat = 1;
    bool TabsToSpaces = true;
    int BlockIndent = 4;
};

void ApplyLayout(const TLayout& L) {
    AppSettings.RuleFormat = L.RuleFormat;
    AppSettings.TabsToSpaces = L.TabsToSpaces;
    AppSettings.BlockIndent = L.BlockIndent;
}

const TLayout Spaces4;
const TLayout Spaces2{1, true, 2};
const TLayout Tabs{1, false, 4};

struct TPropertyCase {
    const char* Document;
    const char* Name;
    const char* Value;
    bool Prefixes;
    TLayout Layout;
    bool Result;
    const char* After;
};

const TPropertyCase PropertyCases[] = {
    // one-line blocks: after the last declaration, ";" added where it is missing
    {"p { margin: 0| }", "color", "red", false, Spaces4, true, "p { margin: 0; color: «|red» }"},
    {"p { margin: 0;| }", "color", "red", false, Spaces4, true, "p { margin: 0; color: «|red»; }"},
    {"p {|}", "color", "red", false, Spaces4, true, "p { color: «|red» }"},
    {"p { | }", "color", "red", false, Spaces4, true, "p { color: «|red» }"},
    // a value replaced; of a property written twice, the last one
    {"p { color: blue; margin: 0; color: gr|een }", "color", "red", false, Spaces4, true,
     "p { color: blue; margin: 0; color: «|red» }"},
    {"p { COLOR: bl|ue }", "color", "red", false, Spaces4, true, "p { COLOR: «|red» }"},
    // multi-line blocks: a line of its own, indented as the caret line
    {"p {\n    margin: 0;|\n}", "color", "red", false, Spaces4, true,
     "p {\n    margin: 0;\n    color: «|red»;\n}"},
    {"p {\n    margin: 0|\n}", "color", "red", false, Spaces4, true,
     "p {\n    margin: 0;\n    color: «|red»;\n}"},
    {"p {\n\tmargin: 0;|\n}", "color", "red", false, Tabs, true,
     "p {\n\tmargin: 0;\n\tcolor: «|red»;\n}"},
    // trailing blanks of the caret line go first
    {"p {\n    margin: 0;   |\n}", "color", "red", false, Spaces4, true,
     "p {\n    margin: 0;\n    color: «|red»;\n}"},
    // an empty multi-line block: one indentation step in, "}" back at the caret line's indent
    {"p {|\n}", "color", "red", false, Spaces2, true, "p {\n  color: «|red»;\n}"},
    {"p {|\n\n}", "color", "red", false, Tabs, true, "p {\n\tcolor: «|red»;\n}"},
    {"@media print {\n  p {|\n  }\n}", "color", "red", false, Spaces4, true,
     "@media print {\n  p {\n      color: «|red»;\n  }\n}"},
    // an empty value ending its line: the value goes behind the colon
    {"p {\n    color:|\n}", "color", "red", false, Spaces4, true, "p {\n    color: «|red»\n}"},
    // removed with the blanks and the line break before it
    {"p {\n    margin: 0;\n    color: r|ed;\n}", "color", "", false, Spaces4, true,
     "p {\n    margin: 0;|\n}"},
    {"p { color: red; margin:| 0 }", "color", "", false, Spaces4, true, "p {| margin: 0 }"},
    {"p { margin: 0; colo|r: red }", "color", "", false, Spaces4, true, "p { margin: 0;| }"},
    {"p { margin: |0 }", "color", "", false, Spaces4, false, "p { margin: |0 }"},
    // only a declaration of the same function is replaced when asked
    {"p { background-image: linear-gradient(red, blue); background-image: url(a.png)| }",
     "background-image", "linear-gradient(white, black)", true, Spaces4, true,
     "p { background-image: «|linear-gradient(white, black)»; background-image: url(a.png) }"},
    {"p { background-image: linear-gradient(red, blue); background-image: url(a.png)| }",
     "background-image", "linear-gradient(white, black)", false, Spaces4, true,
     "p { background-image: linear-gradient(red, blue); background-image: «|linear-gradient(white, "
     "black)» }"},
    // no block at the caret, or one that is never closed
    {"p| { margin: 0 }", "color", "red", false, Spaces4, false, "p| { margin: 0 }"},
    {"p { margin: 0|", "color", "red", false, Spaces4, false, "p { margin: 0|"},
};

// Set, added and removed in style sheets; each change one undo step.
TEST_F(CssEditing, SetCssPropertyInTheBlockAtTheCaret) {
    for (const TPropertyCase& c : PropertyCases) {
        SCOPED_TRACE(c.Document);
        ApplyLayout(c.Layout);
        TChildForm* f = OpenMarked(QStringLiteral("a.css"), QString::fromUtf8(c.Document));
        EXPECT_EQ(Authoring->SetCssProperty(QLatin1String(c.Name), QString::fromUtf8(c.Value),
                                            c.Prefixes),
                  c.Result);
        EXPECT_EQ(Marked(f), c.After);
        if (c.Result)
            ExpectOneUndoStep(f, QString::fromUtf8(c.Document));
        CloseAll();
    }
}

// The style elements of a page and the tag's own style attribute are blocks too; no editor, no
// change.
TEST_F(CssEditing, SetCssPropertyInAPage) {
    TChildForm* f =
        OpenMarked(QStringLiteral("a.htm"),
                   QStringLiteral("<style>\nh1 {\n  margin: 0;|\n}\n</style>\n<p>x</p>"));
    AppSettings.BlockIndent = 2;
    EXPECT_TRUE(Authoring->SetCssProperty(QStringLiteral("color"), QStringLiteral("red"), false));
    EXPECT_EQ(Marked(f), "<style>\nh1 {\n  margin: 0;\n  color: «|red»;\n}\n</style>\n<p>x</p>");
    CloseAll();
    EXPECT_FALSE(Authoring->SetCssProperty(QStringLiteral("color"), QStringLiteral("red"), false));
}

struct TRulesCase {
    const char* Document;
    const char* Selector;
    const char* Body;
    bool BlankLine;
    bool Single;
    int RuleFormat;
    const char* After;
};

const TRulesCase RulesCases[] = {
    // an empty rule in the three layouts, always on a new line
    {"a {}\n|\nz {}", "p", "", false, true, 0, "a {}\n\np { | }\nz {}"},
    {"a {}\n|\nz {}", "p", "", false, true, 1, "a {}\n\np {\n    |\n}\nz {}"},
    {"a {}\n|\nz {}", "p", "", false, true, 2, "a {}\n\np\n{\n    |\n}\nz {}"},
    {"a {}|", "p", "", true, true, 1, "a {}\n\np {\n    |\n}"},
    // one rule per selector, the caret in the last one
    {"x|", "a;b;", "", false, false, 0, "x\na {  }\nb { | }"},
    {"x|", "a;b;", "", false, false, 1, "x\na {\n\n}\nb {\n    |\n}"},
    {"x|", "a, b", "", false, true, 0, "x\na, b { | }"},
    // the selection gives way
    {"«x»", "p", "", false, true, 0, "\np { | }"},
    // a body: the caret before the "}"
    {"a {}|", "h1", " color: red ", true, true, 1, "a {}\n\nh1 { color: red |}"},
    {"a {}|", "h1", "\n    color: red;\n", true, true, 2, "a {}\n\nh1\n{\n    color: red;\n|}"},
    // no selector: the caret where it is to be written
    {"h1|", "", "", false, true, 1, "h1\n| {\n\n}"},
    {"h1|", "", "", false, true, 0, "h1\n| {  }"},
};

TEST_F(CssEditing, InsertCssRulesInTheRuleLayout) {
    for (const TRulesCase& c : RulesCases) {
        SCOPED_TRACE(std::string(c.Document) + " / " + c.Selector + " / " +
                     std::to_string(c.RuleFormat));
        ApplyLayout({c.RuleFormat, true, 4});
        TChildForm* f = OpenMarked(QStringLiteral("a.css"), QString::fromUtf8(c.Document));
        QString body = QString::fromUtf8(c.Body);
        body.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        Authoring->InsertCssRules(QString::fromUtf8(c.Selector), body, c.BlankLine, c.Single);
        EXPECT_EQ(Shown(f), c.After);
        ExpectOneUndoStep(f, QString::fromUtf8(c.Document));
        CloseAll();
    }
}

struct TRuleCommandCase {
    const char* Name;
    const char* Document;
    const char* Wizard; // null: cancelled
    bool SplitGroups;
    const char* After;
};

const TRuleCommandCase RuleCommandCases[] = {
    // Delete: the rule holding the caret, from the blanks before it through its "}"
    {"a.css", "a {}\n\nb {| x: 1 }\nc {}", nullptr, false, "a {}|\nc {}"},
    {"a.css", "a {}\nb| { x: 1 }", nullptr, false, "a {}\nb| { x: 1 }"},
    {"a.css", "a {}\nb { x: 1 }|", nullptr, false, "a {}\nb { x: 1 }|"},
    {"a.css", "@media print {\n  h1 { c|olor: red }\n}", nullptr, false, "@media print {|\n}"},
    {"a.htm", "<style>\na {}\nb { x:|1 }\n</style>", nullptr, false, "<style>\na {}|\n</style>"},
    // a selector list read one entry per selector still goes once
    {"a.css", "p, div { x:|1 }\nq { y: 2 }", nullptr, true, "|\nq { y: 2 }"},
};

TEST_F(CssEditing, DeleteCssRule) {
    for (const TRuleCommandCase& c : RuleCommandCases) {
        SCOPED_TRACE(c.Document);
        AppSettings.CSSSelSeparate = c.SplitGroups;
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Authoring->DeleteCssRule();
        EXPECT_EQ(Marked(f), c.After);
        if (QString::fromUtf8(c.Document).remove(u'|') != QString::fromUtf8(c.After).remove(u'|'))
            ExpectOneUndoStep(f, QString::fromUtf8(c.Document));
        CloseAll();
    }
    AppSettings.CSSSelSeparate = false;
}

const TRuleCommandCase DuplicateCases[] = {
    // after the rule, a blank line between, the body as it was
    {"a.css", "p {\n    color: |red;\n}\nq {}", "h1", false,
     "p {\n    color: red;\n}\n\nh1 {\n    color: red;\n|}\nq {}"},
    {"a.css", "p { color: |red }", "h1;h2;", false,
     "p { color: red }\n\nh1 { color: red }\n\nh2 { color: red |}"},
    {"a.css", "p { color: |red }", "h1,h2", false, "p { color: red }\n\nh1, h2 { color: red |}"},
    // no rule at the caret, or the wizard cancelled: nothing
    {"a.css", "p {}\n|\nq {}", "h1", false, "p {}\n|\nq {}"},
    {"a.css", "p { color: |red }", nullptr, false, "p { color: |red }"},
};

TEST_F(CssEditing, DuplicateCssRule) {
    for (const TRuleCommandCase& c : DuplicateCases) {
        SCOPED_TRACE(c.Document);
        AppSettings.RuleFormat = 1;
        WizardAnswers = {c.Wizard ? QString::fromUtf8(c.Wizard) : QString()};
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Authoring->DuplicateCssRule();
        EXPECT_EQ(Shown(f), c.After);
        EXPECT_EQ(WizardShown, 1);
        WizardShown = 0;
        if (QString::fromUtf8(c.Document).remove(u'|') != QString::fromUtf8(c.After).remove(u'|'))
            ExpectOneUndoStep(f, QString::fromUtf8(c.Document));
        CloseAll();
    }
}

const TRuleCommandCase CreateCases[] = {
    // inside a rule: after it, with a blank line
    {"a.css", "p { color: |red }\nq {}", "h1", false, "p { color: red }\n\nh1 {\n    |\n}\nq {}"},
    // elsewhere: at the caret
    {"a.css", "p {}\n|\nq {}", "h1;h2;", false, "p {}\n\nh1 {\n\n}\nh2 {\n    |\n}\nq {}"},
    {"a.htm", "<style>\n|\n</style>", "ul li", false, "<style>\n\nul li {\n    |\n}\n</style>"},
    {"a.css", "p {}\n|\nq {}", nullptr, false, "p {}\n|\nq {}"},
};

TEST_F(CssEditing, CreateCssRule) {
    for (const TRuleCommandCase& c : CreateCases) {
        SCOPED_TRACE(c.Document);
        AppSettings.RuleFormat = 1;
        WizardAnswers = {c.Wizard ? QString::fromUtf8(c.Wizard) : QString()};
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Authoring->CreateCssRule();
        EXPECT_EQ(Shown(f), c.After);
        if (c.Wizard)
            ExpectOneUndoStep(f, QString::fromUtf8(c.Document));
        CloseAll();
    }
}

// The caret moved out of the rule: Navigate Back returns to where it was.
TEST_F(CssEditing, CreatedRuleLeavesANavigateBackMark) {
    AppSettings.RuleFormat = 0;
    WizardAnswers = {QStringLiteral("h1")};
    TChildForm* f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("p {\n  color: |red;\n}"));
    Run("ActCSSSelector");
    EXPECT_EQ(Marked(f), "p {\n  color: red;\n}\n\nh1 { | }");
    int line = -1, ch = -1;
    f->Editor()->EditSource()->NavigateBack(true, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(9, 1));
}

// The rules of the page and of the sheet it links that apply to the tag at the caret, and the
// jump to one of them: in the page, or in the sheet, opened for it. The sheet's lines end in
// LF alone, which the editor counts as two characters.
TEST_F(CssEditing, RelatedStylesAndTheJumpToOne) {
    File(QStringLiteral("site.css"), "h1 { color: red }\n.note { margin: 0 }\np { x: 1 }\n"
                                     "#main { padding: 0 }\n");
    const QString page = QStringLiteral("<link rel=\"stylesheet\" href=\"site.css\">\n"
                                        "<style>\nh1 { font-size: 2em }\n</style>\n"
                                        "<h1 cl|ass=\"note\" id=\"main\">x</h1>");
    File(QStringLiteral("page.htm"), QString(page).remove(u'|').toUtf8());
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), page);
    QList<TRelatedStyle> rules;
    ASSERT_TRUE(Authoring->FindRelatedStyles(rules));
    QStringList found;
    for (const TRelatedStyle& r : rules)
        found << r.Selector + u'@' + QFileInfo(r.FileName).fileName();
    found.sort();
    EXPECT_EQ(found.join(u' ').toStdString(), "#main@site.css .note@site.css h1@ h1@site.css");

    const auto index = [&](const QString& Selector, bool InSheet) {
        for (int i = 0; i < rules.size(); ++i)
            if (rules[i].Selector == Selector && rules[i].FileName.isEmpty() != InSheet)
                return i;
        return -1;
    };
    // The page's own rule: the caret goes inside it.
    Authoring->OpenRelatedStyle(index(QStringLiteral("h1"), false));
    EXPECT_EQ(Marked(f), "<link rel=\"stylesheet\" href=\"site.css\">\n<style>\nh1 {| font-size: "
                         "2em }\n</style>\n<h1 class=\"note\" id=\"main\">x</h1>");
    // A rule of the sheet, further down: the sheet opens with the caret inside it.
    Authoring->OpenRelatedStyle(index(QStringLiteral("#main"), true));
    TChildForm* sheet = ChildFormManager->ActiveChild();
    ASSERT_NE(sheet, f);
    EXPECT_EQ(QFileInfo(sheet->FName).fileName().toStdString(), "site.css");
    EXPECT_EQ(Marked(sheet),
              "h1 { color: red }\n.note { margin: 0 }\np { x: 1 }\n#main {| padding: "
              "0 }");
    // Out of range: nothing.
    Authoring->OpenRelatedStyle(99);
    Authoring->OpenRelatedStyle(-1);
    EXPECT_EQ(ChildFormManager->ActiveChild(), sheet);
    // Outside a tag there is nothing to relate to.
    ChildFormManager->SetActiveChild(f);
    f->Editor()->SetSelStart(f->Editor()->GetTextLen());
    f->ResetCodeDataCache();
    EXPECT_FALSE(Authoring->FindRelatedStyles(rules));
    EXPECT_TRUE(rules.isEmpty());
}

// What css-tree reads from the sheets the edits wrote: the declarations meant, no more and no
// fewer (a missing ";" would make two declarations one).
TEST_F(CssEditing, WrittenSheetsReadAsMeantByCssTree) {
    SKIP_WITHOUT_NODE_PACKAGE("css-tree");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TSheet {
        QString Text;
        std::string Expected;
    };
    std::vector<TSheet> sheets;
    const auto take = [&](TChildForm* F, const char* Expected) {
        QString text = F->Editor()->Lines().Text();
        sheets.push_back({text, Expected});
        CloseAll();
    };
    const auto set = [&](const char* Document, const char* Name, const char* Value,
                         const char* Expected) {
        OpenMarked(QStringLiteral("a.css"), QString::fromUtf8(Document));
        Authoring->SetCssProperty(QLatin1String(Name), QLatin1String(Value), false);
        take(ChildFormManager->ActiveChild(), Expected);
    };
    set("p { margin: 0| }", "color", "red", "p|margin=0|color=red");
    set("p {\n    margin: 0|\n}", "color", "red", "p|margin=0|color=red");
    set("p {|\n}", "color", "red", "p|color=red");
    set("p {|}", "color", "red", "p|color=red");
    set("p {\n    color:|\n}", "color", "red", "p|color=red");
    set("p {\n  margin: 0;\n  color: r|ed;\n  border: 0\n}", "color", "", "p|margin=0|border=0");
    for (int format = 0; format <= 2; ++format) {
        AppSettings.RuleFormat = format;
        OpenMarked(QStringLiteral("a.css"), QStringLiteral("a { b: 1 }\n|\n"));
        Authoring->InsertCssRules(QStringLiteral("h1;h2 > p;"), QString(), false, false);
        Authoring->SetCssProperty(QStringLiteral("color"), QStringLiteral("red"), false);
        take(ChildFormManager->ActiveChild(), "a|b=1\nh1\nh2 > p|color=red");
    }
    AppSettings.RuleFormat = 1;
    WizardAnswers = {QStringLiteral("h1;h2;")};
    OpenMarked(QStringLiteral("a.css"), QStringLiteral("p {\n  color: |red;\n  margin: 0\n}"));
    Authoring->DuplicateCssRule();
    take(ChildFormManager->ActiveChild(),
         "p|color=red|margin=0\nh1|color=red|margin=0\nh2|color=red|margin=0");

    QStringList files;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QString name = dir.filePath(QStringLiteral("sheet%1.css").arg(i));
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(sheets[i].Text.toUtf8());
        files << name;
    }
    QString error;
    const QString read = QString::fromUtf8(RunNodeScript(
        QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/oracle/cssdeclarations.mjs"), "css-tree",
        files, error));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList perFile = read.split(QStringLiteral("----\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(perFile.size(), qsizetype(sheets.size())) << read.toStdString();
    for (size_t i = 0; i < sheets.size(); ++i)
        EXPECT_EQ(perFile[qsizetype(i)].trimmed().toStdString(), sheets[i].Expected)
            << sheets[i].Text.toStdString();
}

} // namespace
