// The main window's own handlers: where the CSS toolbar's values go, the encoding popup, the
// spelling suggestions of the context menu, the URL box, the Reopen list's upkeep, the lists
// filled when they open and the focus on a toolbar's box.
#include "commands/mainwindowhandlers.h"
#include "commands/tests/fakefeatures.h"
#include "commands/tests/textcommandtesting.h"
#include "documents/tests/keytyping.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QWidgetAction>

namespace {

class MainWindowHandlers : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        Bar = new QToolBar(Window.get());
        Boxes = CreateCssToolbarBoxes(Bar, *Actions, UserSettingsFolder());
    }
    void TearDown() override {
        AppSettings.SpellAutoCheck = false;
        TextCommandTest::TearDown();
    }
    // Picks Entry of a toolbar list as the user does: the list opens (and fills), then the
    // entry is chosen.
    static void Choose(QComboBox* List, const QString& Entry) {
        List->showPopup();
        List->hidePopup();
        const int index = List->findText(Entry);
        ASSERT_GE(index, 0) << Entry.toStdString();
        List->setCurrentIndex(index);
        emit List->activated(index);
    }

    QToolBar* Bar = nullptr;
    TCssToolbarBoxes Boxes;
};

// Each toolbar value goes to the rule, the tag's style attribute or a span round the selection
// by where the caret is; the fake's answers stand for a rule or tag found or not.
TEST_F(MainWindowHandlers, CssToolbarDispatch) {
    QFile fonts(UserSettingsFolder() + QStringLiteral("cssfonts.ini"));
    ASSERT_TRUE(fonts.open(QIODevice::WriteOnly));
    fonts.write("[Fonts]\nArial, Helvetica, sans-serif\nGeorgia, serif\n[Other]\nx\n");
    fonts.close();
    Environment().CommonStyles = {QStringLiteral("Bold=font-weight:bold"),
                                  QStringLiteral("No weight=font-weight:")};
    enum TControl { FontList, SizeList, SizeTyped, Spacing, Common };
    const struct {
        const char* Name;
        const char* Document;
        bool CssFound;
        bool TagFound;
        TControl Control;
        const char* Entry;
        const char* Calls;
    } cases[] = {
        // in a rule: the rule, "Default" removing the property
        {"a.css", "a { color: red;| }", true, true, SizeList, "Default",
         "SetCssProperty(font-size||plain)"},
        {"a.css", "a { color: red;| }", true, true, FontList, "Georgia, serif",
         "SetCssProperty(font-family|Georgia, serif|plain)"},
        // no rule there: the tag's style attribute
        {"a.css", "a { color: red;| }", false, true, SizeList, "12px",
         "SetCssProperty(font-size|12px|plain)\nSetTagStyleProperty(font-size|12px)"},
        {"a.css", "a { color: red;| }", true, true, Spacing, "1.5",
         "SetCssProperty(line-height|1.5|plain)"},
        // on a tag: typing a size changes nothing, the list sets it in the style attribute
        {"a.htm", "<p |class=\"x\">t</p>", true, true, SizeTyped, "12px", ""},
        {"a.htm", "<p |class=\"x\">t</p>", true, true, SizeList, "12px",
         "SetTagStyleProperty(font-size|12px)"},
        {"a.htm", "<p |class=\"x\">t</p>", true, true, Spacing, "2",
         "SetTagStyleProperty(line-height|2)"},
        // in text: the selection wrapped, an empty value only by the common styles and the
        // line spacing ("normal")
        {"a.htm", "<p>«te|»xt</p>", true, false, FontList, "Arial, Helvetica, sans-serif",
         "SetTagStyleProperty(font-family|Arial, Helvetica, sans-serif)\n"
         "WrapInStyledSpan(font-family|Arial, Helvetica, sans-serif)"},
        {"a.htm", "<p>«te|»xt</p>", true, false, FontList, "Default",
         "SetTagStyleProperty(font-family|)"},
        {"a.htm", "<p>«te|»xt</p>", true, false, Spacing, "Default",
         "SetTagStyleProperty(line-height|)\nWrapInStyledSpan(line-height|normal)"},
        {"a.txt", "«te|»xt", true, true, Common, "Bold", "WrapInStyledSpan(font-weight|bold)"},
        {"a.txt", "«te|»xt", true, true, Common, "No weight", "WrapInStyledSpan(font-weight|)"},
        {"a.txt", "«te|»xt", true, true, SizeList, "Default", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Document) + " " + c.Entry);
        OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Fake->CssPropertyResult = c.CssFound;
        Fake->TagStyleResult = c.TagFound;
        Fake->Calls.clear();
        const QString entry = QString::fromUtf8(c.Entry);
        switch (c.Control) {
        case FontList:
            Choose(Boxes.ListCSSFont, entry);
            // (after a rule or tag changed, the CSS refresh shows what the document holds)
            if (!c.TagFound) {
                EXPECT_EQ(Boxes.edCSSFont->text(), entry == u"Default" ? QString() : entry);
            }
            break;
        case SizeList:
            Choose(Boxes.ListCSSFontSize, entry);
            break;
        case SizeTyped:
            TypeKeys(Boxes.edCSSFontSize, entry);
            break;
        case Spacing:
            Choose(Boxes.CSSLineSpacingList, entry);
            break;
        case Common:
            Choose(Boxes.ListCssCommonStyles, entry);
            break;
        }
        EXPECT_EQ(Calls(), c.Calls);
        CloseAll();
    }
}

// A value put into the font or size box shows from its start: a box that the toolbar squeezed
// narrower than its text must not read "2px" for "12px".
TEST_F(MainWindowHandlers, CssBoxesShowTheStartOfTheirValue) {
    const QString wide = QStringLiteral("Arial, Helvetica, sans-serif");
    Actions->OnCssFontEdits(wide, QStringLiteral("12px"));
    for (QLineEdit* edit : {Boxes.edCSSFont, Boxes.edCSSFontSize})
        EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString();
    // (in plain text: the selection is wrapped and no CSS refresh fills the box again)
    OpenMarked(QStringLiteral("a.txt"), QStringLiteral("«te|»xt"));
    Choose(Boxes.ListCSSFontSize, QStringLiteral("x-large"));
    EXPECT_EQ(Boxes.edCSSFontSize->text(), QStringLiteral("x-large"));
    EXPECT_EQ(Boxes.edCSSFontSize->cursorPosition(), 0);
}

// The encoding popup shows the document's encoding and changes only what the next save writes.
TEST_F(MainWindowHandlers, EncodingPopupLeavesTheDocumentUnmodified) {
    TChildForm* f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php echo 'é';|"));
    f->TextEncoding = NoBOMUtf8Encoding();
    f->Editor()->SetModified(false);
    std::unique_ptr<QMenu> popup(CreateEncodingPopup(nullptr));
    emit popup->aboutToShow();
    QStringList checked;
    for (QAction* a : popup->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("UTF-8 without BOM")});
    const QString before = f->Editor()->Lines().Text();
    popup->actions().at(3)->trigger();
    EXPECT_EQ(EncodingToCode(f->TextEncoding, -1), 3);
    EXPECT_FALSE(f->Editor()->Modified());
    EXPECT_EQ(f->Editor()->Lines().Text(), before);
    EXPECT_EQ(ShellStatusBar()->StatusPanelEncoding()->text(), QStringLiteral("UTF-16"));
    popup->actions().at(0)->trigger();
    emit popup->aboutToShow();
    EXPECT_TRUE(popup->actions().at(0)->isChecked());
    EXPECT_FALSE(f->Editor()->Modified());
}

// A misspelt word at the caret is selected and offered the hunspell program's suggestions;
// with a selection elsewhere nothing is offered.
TEST_F(MainWindowHandlers, SpellingSuggestionsOfTheContextMenu) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("hunspell"));
    if (program.isEmpty())
        GTEST_SKIP() << "hunspell is not installed";
    QProcess p;
    p.start(program, {QStringLiteral("-d"), QStringLiteral("en_US"), QStringLiteral("-a")});
    ASSERT_TRUE(p.waitForStarted());
    p.write("teh\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    QStringList expected;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(u'&'))
            expected = line.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
    ASSERT_FALSE(expected.isEmpty());

    AppSettings.SpellAutoCheck = true;
    TChildForm* f = OpenMarked(QStringLiteral("a.txt"), QStringLiteral("a t|eh b"));
    QMenu list;
    ASSERT_TRUE(FillSpellingSuggestions(*f->Editor(), &list));
    EXPECT_EQ(Marked(f), "a «teh|» b");
    QStringList offered;
    for (QAction* a : list.actions())
        offered << a->text().replace(QLatin1String("&&"), QLatin1String("&"));
    EXPECT_EQ(offered, expected);
    list.actions().first()->trigger();
    EXPECT_EQ(f->Editor()->Lines().Text().trimmed(),
              QStringLiteral("a ") + expected.first() + QStringLiteral(" b"));
    CloseAll();

    const struct {
        const char* Document;
        bool AutoCheck;
    } none[] = {{"a «teh» b", true}, {"a t|eh b", false}, {"a ho|use b", true}};
    for (const auto& c : none) {
        SCOPED_TRACE(c.Document);
        AppSettings.SpellAutoCheck = c.AutoCheck;
        f = OpenMarked(QStringLiteral("a.txt"), QString::fromUtf8(c.Document));
        const std::string before = Marked(f);
        EXPECT_FALSE(FillSpellingSuggestions(*f->Editor(), &list));
        EXPECT_EQ(Marked(f), before);
        CloseAll();
    }
}

// Enter in the URL box opens its text; typing alone does not.
TEST_F(MainWindowHandlers, UrlBoxOpensOnEnter) {
    QStringList opened;
    QComboBox* box = CreateUrlBox(Bar, [&opened](const QString& Url) { opened << Url; });
    TypeKeys(box, QStringLiteral("example.org/a.php"));
    EXPECT_TRUE(opened.isEmpty());
    TypeKeys(box, QStringLiteral("{Enter}"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("example.org/a.php")});
    box->setEditText(QStringLiteral("  "));
    SendKey(box, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    EXPECT_EQ(opened.size(), 1);
}

// The Reopen list drops local files that are gone and keeps remote names.
TEST_F(MainWindowHandlers, ReopenListDropsDeletedLocalFiles) {
    const QString kept = File(QStringLiteral("kept.php"));
    const QString gone = File(QStringLiteral("gone.php"));
    QFile::remove(gone);
    QStringList list = {gone, kept, QStringLiteral("FTP::site\\www|index.php"), gone};
    DropMissingRecentFiles(list);
    EXPECT_EQ(list, (QStringList{kept, QStringLiteral("FTP::site\\www|index.php")}));
}

// The entries of a list after it opened, and the calls choosing each of them makes.
QStringList Entries(QMenu* List) {
    QStringList shown;
    for (QAction* a : List->actions())
        shown << (a->isEnabled() ? QString() : QStringLiteral("-")) +
                     a->text().replace(QLatin1String("&&"), QLatin1String("&")) +
                     (a->isChecked() ? QStringLiteral(" *") : QString());
    return shown;
}

// Each list offers its entries and routes the chosen one to the authoring or document tools.
TEST_F(MainWindowHandlers, ListsRouteTheChosenEntry) {
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p |class=\"x\">t</p>"));
    Tools->TidyTaskNames = {QStringLiteral("strict"), QStringLiteral("Clean & tidy")};
    Fake->RelatedFound = true;
    Fake->Related = {{QStringLiteral("p.x"), QString()},
                     {QStringLiteral("#main p"), Box.Path(QStringLiteral("css/site.css"))}};
    const QStringList doctypes = {
        QStringLiteral("HTML 5=<!DOCTYPE html>"),
        QStringLiteral("HTML 4.01=<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\\n"
                       "\"http://www.w3.org/TR/html4/strict.dtd\">")};
    const QStringList encodings = {QStringLiteral("Unicode (UTF-8)=utf-8"),
                                   QStringLiteral("Western & more=windows-1252")};
    const struct {
        const char* Name;
        std::function<void(QMenu*)> Fill;
        QStringList Shown;
        int Chosen;
        const char* Calls;
    } cases[] = {
        {"doctype",
         [&](QMenu* L) { FillDoctypeList(L, doctypes); },
         {"HTML 5", "HTML 4.01"},
         1,
         "SetDoctype(<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\\n"
         "\"http://www.w3.org/TR/html4/strict.dtd\">)"},
        {"doctype, none", [](QMenu* L) { FillDoctypeList(L, {}); }, {"-(empty)"}, -1, ""},
        {"encoding",
         [&](QMenu* L) { FillEncodingList(L, encodings); },
         {"Unicode (UTF-8)", "Western & more"},
         1,
         "SetCharset(windows-1252)"},
        {"tidy",
         [](QMenu* L) { FillTidyTasksList(L); },
         {"Clean & tidy", "strict"},
         0,
         "RunTidy(Clean & tidy)"},
        {"related",
         [](QMenu* L) { FillRelatedStyles(L); },
         {"p.x", "#main p [site.css]"},
         1,
         "FindRelatedStyles()\nOpenRelatedStyle(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QMenu list;
        c.Fill(&list);
        // Opened again: the same entries, each choosing once.
        Fake->Calls.clear();
        Tools->Calls.clear();
        c.Fill(&list);
        EXPECT_EQ(Entries(&list), c.Shown);
        if (c.Chosen >= 0)
            list.actions().at(c.Chosen)->trigger();
        EXPECT_EQ((Fake->Calls + Tools->Calls).join(u'\n').toStdString(), c.Calls);
    }
    // The declaration's "\n" became a real line break.
    EXPECT_EQ(Fake->Doctype,
              QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\r\n"
                             "\"http://www.w3.org/TR/html4/strict.dtd\">"));
    // No rule, or no tag at the caret: one disabled "(n/a)".
    for (const bool found : {true, false}) {
        Fake->RelatedFound = found;
        Fake->Related.clear();
        QMenu list;
        FillRelatedStyles(&list);
        EXPECT_EQ(Entries(&list), QStringList{QStringLiteral("-(n/a)")});
    }
}

// The Projects list shows the projects with the current one checked; choosing one switches.
TEST_F(MainWindowHandlers, ProjectsListSwitchesProjects) {
    auto sites = std::make_unique<TFakeRemoteSites>();
    TFakeRemoteSites* fake = sites.get();
    SetRemoteSites(std::move(sites));
    QStringList switched;
    Window->OnSetCurrentProject = [&switched](const QString& Name, QString&, QString&) {
        switched << Name;
        return true;
    };
    QMenu list;
    FillProjectsList(&list, *Window);
    EXPECT_EQ(Entries(&list), QStringList{QStringLiteral("-(no projects)")});
    fake->Projects[QStringLiteral("web")] = TProjectFolder();
    fake->Projects[QStringLiteral("shop")] = TProjectFolder();
    Window->SwitchProject(QStringLiteral("web"));
    FillProjectsList(&list, *Window);
    EXPECT_EQ(Entries(&list), (QStringList{QStringLiteral("shop"), QStringLiteral("web *")}));
    list.actions().at(0)->trigger();
    EXPECT_EQ(switched, (QStringList{QStringLiteral("web"), QStringLiteral("shop")}));
    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("shop"));
    EXPECT_EQ(Window->cbxProjects()->currentText(), QStringLiteral("shop"));
    FillProjectsList(&list, *Window);
    EXPECT_EQ(Entries(&list), (QStringList{QStringLiteral("shop *"), QStringLiteral("web")}));
    SetRemoteSites(nullptr);
    Window->SwitchProject(QString());
}

// The focus goes to the first toolbar that shows the item and can take it; the first
// characters of its edit field are selected.
TEST_F(MainWindowHandlers, FocusBarItemSkipsControlsThatCannotTakeIt) {
    class TEditAction : public QWidgetAction {
    public:
        using QWidgetAction::QWidgetAction;

    protected:
        QWidget* createWidget(QWidget* Parent) override {
            auto* edit = new QLineEdit(QStringLiteral("search text"), Parent);
            edit->setObjectName(Parent->objectName());
            return edit;
        }
    };
    auto* hidden = new QToolBar(Window.get());
    hidden->setObjectName(QStringLiteral("hidden"));
    auto* disabled = new QToolBar(Window.get());
    disabled->setObjectName(QStringLiteral("disabled"));
    auto* shown = new QToolBar(Window.get());
    shown->setObjectName(QStringLiteral("shown"));
    Window->addToolBar(hidden);
    Window->addToolBar(disabled);
    Window->addToolBar(shown);
    TEditAction item(Window.get());
    for (QToolBar* bar : {hidden, disabled, shown})
        bar->addAction(&item);
    hidden->hide();
    disabled->widgetForAction(&item)->setEnabled(false);
    for (QToolBar* bar : {disabled, shown})
        bar->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(FocusBarItem(&item, 6));
    const auto* edit = qobject_cast<QLineEdit*>(shown->widgetForAction(&item));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("search"));
    for (QToolBar* bar : {hidden, disabled})
        EXPECT_FALSE(qobject_cast<QLineEdit*>(bar->widgetForAction(&item))->hasSelectedText());
    shown->hide();
    EXPECT_FALSE(FocusBarItem(&item, 6));
    EXPECT_FALSE(FocusBarItem(nullptr, 6));
}

} // namespace
