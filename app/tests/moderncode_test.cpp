// Code insight on style sheets and scripts as they are written today, where a person meets it
// in the assembled window: the classes a page's sheets declare inside cascade layers, container
// queries and nested rules are offered after class=, and a script's class fields and private
// methods show under their class in the Code Explorer, also one typed just now.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypopup.h"
#include "navigation/codeexplorer.h"
#include "navigation/mirrortree.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

QString WriteModernFile(const QString& Name, const QByteArray& Bytes) {
    const QString path = TestHome() + QStringLiteral("/modern/") + Name;
    QDir().mkpath(TestHome() + QStringLiteral("/modern"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(Bytes);
    return path;
}

// The Code Explorer's entries named Text.
std::vector<TMirrorNode*> ExplorerEntries(const QString& Text) {
    std::vector<TMirrorNode*> found;
    if (TpnExplorer* explorer = TpnExplorer::Instance())
        explorer->Model()->Root()->ForEachDescendant([&](TMirrorNode* N) {
            if (N->Info.Text == Text)
                found.push_back(N);
            return true;
        });
    return found;
}

// The names of the entries directly under the one entry named Owner, sorted and blank-separated;
// "(none)" or "(several)" when there is not exactly one Owner.
QString MembersOf(const QString& Owner) {
    const std::vector<TMirrorNode*> owners = ExplorerEntries(Owner);
    if (owners.size() != 1)
        return owners.empty() ? QStringLiteral("(none)") : QStringLiteral("(several)");
    QStringList names;
    for (int i = 0; i < owners[0]->ChildCount(); ++i)
        names << owners[0]->Child(i)->Info.Text;
    names.sort();
    return names.join(u' ');
}

} // namespace

TEST(ModernCode, InnerClassesAreOfferedAndClassFieldsShowUnderTheirClass) {
    const TAppSettings saved = AppSettings;
    const auto restore = qScopeGuard([&] {
        CloseAllTestDocuments();
        AppSettings = saved;
    });
    AppSettings.AutoComplete = true;
    AppSettings.HtmlAutoComplete = true;

    // Class completion in a page: its linked sheet and its own <style> element.
    WriteModernFile(
        QStringLiteral("modern.css"),
        "@layer reset, base;\n"
        "@layer base {\n"
        "    .btn { color: red; & .btn-icon { width: 1em; } &:hover { color: blue; } }\n"
        "}\n"
        "@container card (min-width: 400px) {\n"
        "    .card-title { font-size: 2em; }\n"
        "}\n"
        "@supports (display: grid) { .grid-box { display: grid; } }\n"
        ".parent {\n"
        "    color: red;\n"
        "    .child { margin: 0; }\n"
        "    .other & { padding: 0; }\n"
        "    @media (min-width: 600px) { .wide { width: 100%; } }\n"
        "    border: 0;\n"
        "}\n");
    const QString page = WriteModernFile(QStringLiteral("page.html"),
                                         "<html><head>\n"
                                         "<link rel=\"stylesheet\" href=\"modern.css\">\n"
                                         "<style>\n"
                                         "@layer page { .from-style { & .nested-style { } } }\n"
                                         "</style>\n"
                                         "</head>\n"
                                         "<body>\n"
                                         "\n"
                                         "</body></html>\n");
    {
        SCOPED_TRACE("class completion");
        TChildForm* form = OpenTestFile(page);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        editor->SetCurrentPosition(QPoint(0, 7));
        QCoreApplication::processEvents();
        RunSteps(editor, QStringLiteral("'<p class=' ~"));
        ASSERT_TRUE(editor->PopupListVisible()) << MarkedText(editor).toStdString();
        const QStringList& offered = editor->PopupWindow().CodeStrings;
        for (const char* name : {"btn", "btn-icon", "card-title", "grid-box", "parent", "child",
                                 "other", "wide", "from-style", "nested-style"})
            EXPECT_TRUE(offered.contains(QLatin1String(name)))
                << name << " is not offered: " << offered.join(u' ').toStdString();
        // A nested rule's selector repeats its parent's classes: each is offered once.
        EXPECT_EQ(offered.count(QStringLiteral("btn")), 1);
        // The inner class typed into the list is the one taken.
        RunSteps(editor, QStringLiteral("'nested-st' Enter"));
        EXPECT_EQ(MarkedText(editor).split(u'\n')[7].toStdString(), "<p class=\"nested-style\"|");
        editor->HidePopupListBox();
        CloseAllTestDocuments();
    }

    // The Code Explorer of a script: fields and private methods under their class.
    const QString script =
        WriteModernFile(QStringLiteral("cart.js"), "class Cart {\n"
                                                   "    #items = [];\n"
                                                   "    static count = 0;\n"
                                                   "    total = 0;\n"
                                                   "    handle = (event) => event.target;\n"
                                                   "    static {\n"
                                                   "        Cart.ready = true;\n"
                                                   "    }\n"
                                                   "    #secret() {\n"
                                                   "        return this.#items.length;\n"
                                                   "    }\n"
                                                   "}\n"
                                                   "function after() {}\n");
    {
        SCOPED_TRACE("code explorer");
        QAction* show = TestProgram().Actions().Action(QStringLiteral("ActCodeExplorer"));
        ASSERT_NE(show, nullptr);
        const auto shown = [] {
            return TpnExplorer::Instance() && TpnExplorer::Instance()->isVisible();
        };
        const bool wasShown = shown();
        if (!wasShown)
            show->trigger();
        const auto hide = qScopeGuard([&] {
            if (!wasShown && shown())
                show->trigger();
        });
        ASSERT_TRUE(WaitUntil(shown));
        TChildForm* form = OpenTestFile(script);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(WaitUntil([] {
            return ExplorerEntries(QStringLiteral("#secret")).size() == 1;
        })) << MembersOf(QStringLiteral("Cart")).toStdString();
        EXPECT_EQ(MembersOf(QStringLiteral("Cart")).toStdString(),
                  "#items #secret count handle ready total");
        // None of them is a global beside the class and the function.
        for (const char* name : {"#items", "items", "count", "total", "handle"})
            EXPECT_LE(ExplorerEntries(QLatin1String(name)).size(), 1u) << name;
        EXPECT_EQ(MembersOf(QStringLiteral("after")).toStdString(), "");

        // A field typed into the class joins it.
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        editor->SetCurrentPosition(QPoint(14, 3));
        QCoreApplication::processEvents();
        RunSteps(editor, QStringLiteral("Enter '#added = 1;'"));
        EXPECT_TRUE(WaitUntil([] { return ExplorerEntries(QStringLiteral("#added")).size() == 1; }))
            << MembersOf(QStringLiteral("Cart")).toStdString();
        const std::vector<TMirrorNode*> added = ExplorerEntries(QStringLiteral("#added"));
        ASSERT_EQ(added.size(), 1u);
        ASSERT_NE(added[0]->Parent(), nullptr);
        EXPECT_EQ(added[0]->Parent()->Info.Text, QStringLiteral("Cart"));
    }
}

// Select Rule with the caret inside a nested rule selects that rule, not the one around it.
TEST(ModernCode, SelectRuleTakesTheNestedRuleAroundTheCaret) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* form =
        OpenMarked("nested-select.css", ".card {\n  color: red;\n  .title { fo|nt: x }\n}\n");
    ASSERT_NE(form, nullptr);
    QAction* select = DataActions()->Action(QStringLiteral("ActCSSSelSel"));
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->isEnabled());
    select->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Editor()->SelText(), QStringLiteral(".title { font: x }"));
    CloseAllTestDocuments();
}
