// The Preferences over the sandboxed main window: the navigator and its captions, every page's
// controls against the settings they show (OK stores and saves, Cancel changes nothing), the
// remembered page and the openings on a page, the colour page and colour schemes, the file
// associations, the document types, the browsers, the tools, the AI and account pages.
#include "commands/colorschemes.h"
#include "commands/preferencesdialog.h"
#include "commands/preferenceservices.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/easyparserstyles.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/environment.h"
#include "shell/fileassociations.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The stored text of a setting ("Sub-key\Value") in memory and in the settings store.
const TSettingDescriptor* Descriptor(const QString& Path) {
    // Path() must match exactly, including the sub-key and the case. A path that is not found
    // gives null, which MemoryText turns into a marker text.
    for (const TSettingDescriptor& d : SettingDescriptors())
        if (d.Path() == Path)
            return &d;
    return nullptr;
}

QString MemoryText(const QString& Path) {
    const TSettingDescriptor* d = Descriptor(Path);
    // The marker equals no stored text in the tests' tables, so a mistyped setting name ends as a
    // readable mismatch instead of a null access.
    return d ? SettingStoredText(*d, AppSettings) : QStringLiteral("<no such setting>");
}

QString StoreText(const QString& Path) {
    // The last backslash separates the key from the value name: for "Settings\TabSize" cut is 8,
    // the key is "Settings" under SettingsRootPath and the name is "TabSize". A missing key and a
    // missing value give different markers, so a failure tells which of the two was not saved.
    const qsizetype cut = Path.lastIndexOf(u'\\');
    TRegistryAPI store;
    if (!store.OpenKey(SettingsRootPath + Path.left(cut), false))
        return QStringLiteral("<no key>");
    const QString name = Path.mid(cut + 1);
    return store.ValueExists(name) ? store.ReadString(name) : QStringLiteral("<missing>");
}

class PreferencesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FHome = qgetenv("HOME");
        // HOME is switched to the sandbox before LoadEnvironment runs and before a dialog is
        // built. The former value stays in FHome, because the environment belongs to the whole
        // process and would otherwise leak into the tests that follow.
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
        LoadEnvironment();
        PreferencesServices() = {};
        FStarter = AssociationStarter;
        // The replacement notes the program and its arguments as one line in Started and reports
        // success without running anything. It captures this, so TearDown has to put the former
        // starter back before the fixture is gone.
        AssociationStarter = [this](const QString& Program, const QStringList& Arguments) {
            Started << (QStringList{Program} + Arguments).join(u' ');
            return true;
        };
        // Page 0 is General. RememberedPageAndOpenings counts on this start value for its first
        // opening.
        Data->MemLastPrefPage = 0;
    }
    void TearDown() override {
        // The dialog is a child of Window and is owned by the unique_ptr too. It must be deleted
        // while Window still exists: a parent deletes its children, and the pointer would then
        // delete the dialog a second time.
        Dialog.reset();
        PreferencesServices() = {};
        AssociationStarter = FStarter;
        qputenv("HOME", FHome);
        DocumentTest::TearDown();
    }
    // A dialog shown, its pages filled, and nothing reaching a user.
    TfmPreferences& Prefs() {
        // The new dialog is constructed before the assignment destroys the previous one. A
        // reference returned by an earlier call dangles from here on, so tests that open the
        // dialog twice take a new reference or go through Control().
        Dialog = std::make_unique<TfmPreferences>(Window.get());
        Dialog->OnBeep = [this] { ++Beeps; };
        Dialog->OnMessage = [this](const QString& Text) { Messages << Text; };
        Dialog->OnOpenUrl = [this](const QString& Url) { Urls << Url; };
        Dialog->show();
        return *Dialog;
    }
    template <class T> T* Control(const char* Name) const {
        // The search goes through all descendants by object name and by widget class together.
        // Renaming a control in the dialog, or changing its class, therefore breaks the tests that
        // name it, and the failure message carries the name that was asked for.
        T* c = Dialog->findChild<T*>(QLatin1String(Name));
        EXPECT_TRUE(c) << Name;
        return c;
    }
    void Ok() {
        // The click takes the same path as a user's, including whatever the button's handler
        // stores and saves. The result check notices an OK that did not close the dialog as
        // accepted.
        Dialog->btnOK->click();
        EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    }
    void Cancel() {
        Dialog->btnCancel->click();
        EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    }

    std::unique_ptr<TfmPreferences> Dialog;
    int Beeps = 0;
    QStringList Messages, Urls, Started;
    QByteArray FHome;
    std::function<bool(const QString&, const QStringList&)> FStarter;
};

// The navigator as the user sees it: 13 groups, the pages, one child per file-type group.
TEST_F(PreferencesTest, NavigatorAndPageCaptions) {
    TfmPreferences& d = Prefs();
    // There are 49 nodes but 30 pages. Seven groups without children have a page each, the
    // children of five groups add 7 + 5 + 3 + 5 + 2 = 22, and Document Types shares a single page
    // with its 14 children.
    EXPECT_EQ(d.Pages->count(), 30);
    const QStringList expected = {"General",
                                  "Text Editor",
                                  "    General",
                                  "    Margin and Gutter",
                                  "    Highlighting",
                                  "    Colors",
                                  "    Auto Complete",
                                  "    Auto Replace",
                                  "    Special",
                                  "Files",
                                  "    General",
                                  "    Backups",
                                  "    Associations",
                                  "    Open Dialog",
                                  "    Save Dialog",
                                  "Document Types",
                                  "    HTML",
                                  "    CSS",
                                  "    SASS",
                                  "    LESS",
                                  "    JavaScript",
                                  "    PHP",
                                  "    Smarty",
                                  "    Twig",
                                  "    XML",
                                  "    Apache Config",
                                  "    SQL",
                                  "    Text",
                                  "    SVG",
                                  "    Markdown",
                                  "Language Options",
                                  "    HTML",
                                  "    CSS",
                                  "    PHP",
                                  "Preview",
                                  "    General",
                                  "    Browsers",
                                  "    Script Preview",
                                  "    Mappings",
                                  "    CSS Preview",
                                  "External Tools",
                                  "    External Programs",
                                  "    Integration",
                                  "Search",
                                  "AI",
                                  "Spelling",
                                  "PHP Settings",
                                  "Account",
                                  "Other"};
    // TreeToText gives one line per node, with four blanks in front of a child. Splitting at the
    // line ends and skipping empty parts drops what follows the last line end, so the lists can be
    // compared entry by entry.
    EXPECT_EQ(TreeToText(d.tvNavigator).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              expected);
    // Every node shows a page whose caption bar names it.
    const struct {
        // Select is the path given to SelectPage, Page the caption of the page that must then be
        // current, and Bar the text above it. They differ where a group leads to its first child
        // ("Text Editor" opens its General page) and where several nodes share a page (Document
        // Types).
        const char* Select;
        const char* Page;
        const char* Bar;
    } cases[] = {
        {"Preview - Mappings", "Preview - Mappings", " Preview » Mappings"},
        {"Text Editor", "Text Editor - General", " Text Editor » General"},
        {"Document Types", "Document Types", " Document Types » HTML"},
        {"Document Types - PHP", "Document Types", " Document Types » PHP"},
        {"AI", "AI", " AI"},
        {"General", "General", " General"},
        {"External Tools - Integration", "External Tools - Integration",
         " External Tools » Integration"},
        // No such node: the page stays.
        {"Preview - Nowhere", "External Tools - Integration", " External Tools » Integration"},
        {"Files - General - More", "External Tools - Integration", " External Tools » Integration"},
    };
    // The rows run in order on one dialog. The last two name nodes that do not exist and expect
    // the page of the row before them, so a row inserted ahead of them changes what they must
    // expect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Select);
        d.SelectPage(QString::fromUtf8(c.Select));
        EXPECT_EQ(d.PageCaption(d.CurrentPage()), QString::fromUtf8(c.Page));
        EXPECT_EQ(d.lbCaption->text(), QString::fromUtf8(c.Bar));
    }
    // A document type's child page lists its group's extensions.
    d.SelectPage(QStringLiteral("Document Types - PHP"));
    EXPECT_EQ(d.lbDocTypeExtensions->text(), QStringLiteral("PHP file extensions"));
    // The shared page is refilled for the chosen group: the label takes the group's name and the
    // list its extensions, with "inc" second.
    ASSERT_EQ(d.lbExtensions->count(), 3);
    EXPECT_EQ(d.lbExtensions->item(1)->text(), QStringLiteral("inc"));
    EXPECT_EQ(d.GetItemByName(QStringLiteral("Files - Backups"))->text(0),
              QStringLiteral("Backups"));
    // A child is found by its full path only; its bare caption gives null, just as a path that
    // does not exist would.
    EXPECT_EQ(d.GetItemByName(QStringLiteral("Backups")), nullptr);
}

// Every page's controls against their settings: showing fills a control from its setting, OK
// stores the changed control and saves it; Cancel stores nothing.
TEST_F(PreferencesTest, ControlsAndSettings) {
    // The kind decides how set() applies a row's Value: a check box is checked for "1" and cleared
    // otherwise, spin and combo boxes take it as a number, an edit as text. A radio row leaves it
    // empty, since naming the button is already the choice.
    enum TKind { kCheck, kSpin, kCombo, kRadio, kEdit };
    const struct {
        const char* Page;
        const char* Control;
        TKind Kind;
        const char* Value; // what the control is set to
        const char* Setting;
        // This need not equal Value. The radio button rbOnChangedNothing stores "2", and
        // cbLeaveTrailSpaces stores "1" when it is cleared.
        const char* Stored; // the setting's stored text afterwards
    } rows[] = {
        {"Text Editor - General", "cbCursorTraverse", kCheck, "1", "Settings\\CursorTraverse", "1"},
        {"Text Editor - General", "cbSmartHome", kCheck, "1", "Settings\\SmartHome", "1"},
        {"Text Editor - General", "seBlockIndent", kSpin, "7", "Settings\\BlockIndent", "7"},
        {"Text Editor - General", "seTabSize", kSpin, "8", "Settings\\TabSize", "8"},
        {"Text Editor - General", "cbAutoIndent", kCheck, "0", "Settings\\AutoIndent", "0"},
        {"Text Editor - General", "cbTabsToSpaces", kCheck, "0", "Settings\\TabsToSpaces", "0"},
        {"Text Editor - General", "cbTabIndent", kCheck, "0", "Settings\\TabIndent", "0"},
        // Checked means the spaces are removed: the stored value says they are left.
        {"Text Editor - General", "cbLeaveTrailSpaces", kCheck, "0", "Settings\\LeaveTrailSpaces",
         "1"},
        {"Text Editor - Margin and Gutter", "seMargin", kSpin, "120", "Settings\\Margin", "120"},
        {"Text Editor - Margin and Gutter", "cbShowMargin", kCheck, "0", "Settings\\ShowMargin",
         "0"},
        {"Text Editor - Margin and Gutter", "cbShowGutter", kCheck, "0", "Settings\\ShowGutter",
         "0"},
        {"Text Editor - Margin and Gutter", "cbLineNumbers", kCheck, "0", "Settings\\LineNumbers",
         "0"},
        {"Text Editor - Margin and Gutter", "cbIndentLinesVisible", kCheck, "0",
         "Settings\\IndentLinesVisible", "0"},
        {"Text Editor - Highlighting", "cbHighlightBrackets", kCheck, "0",
         "Settings\\HighlightBrackets", "0"},
        {"Text Editor - Highlighting", "cbHighlightTokens", kCheck, "0",
         "Settings\\HighlightTokens", "0"},
        {"Text Editor - Highlighting", "cbHighlightSelectedWord", kCheck, "0",
         "Settings\\HighlightSelectedWord", "0"},
        {"Text Editor - Highlighting", "cbHighlightFocused", kCheck, "0",
         "Settings\\HighlightFocused", "0"},
        {"Text Editor - Highlighting", "cbHighlightBookmarked", kCheck, "0",
         "Settings\\HighlightBookmarked", "0"},
        {"Text Editor - Highlighting", "cbInlineColorPreview", kCheck, "0",
         "Settings\\InlineColorPreview", "0"},
        {"Text Editor - Auto Complete", "cbAutoComplete", kCheck, "0", "Settings\\AutoComplete",
         "0"},
        {"Text Editor - Auto Complete", "seAutoCompleteDelay", kSpin, "250",
         "Settings\\AutoCompleteDelay", "250"},
        {"Text Editor - Auto Complete", "cbCurlyBracketAutoComplete", kCheck, "0",
         "Settings\\CurlyBracketAutoComplete", "0"},
        {"Text Editor - Auto Complete", "cbCurlyBracketAutoIndent", kCheck, "0",
         "Settings\\CurlyBracketAutoIndent", "0"},
        {"Text Editor - Auto Complete", "cbSquareBracketAutoComplete", kCheck, "0",
         "Settings\\SquareBracketAutoComplete", "0"},
        {"Text Editor - Auto Complete", "cbSingleQuoteAutoComplete", kCheck, "0",
         "Settings\\SingleQuoteAutoComplete", "0"},
        {"Text Editor - Auto Complete", "cbDoubleQuoteAutoComplete", kCheck, "0",
         "Settings\\DoubleQuoteAutoComplete", "0"},
        {"Text Editor - Auto Complete", "cbRoundBracketAutoComplete", kCheck, "0",
         "Settings\\optRoundBracketAutoComplete", "0"},
        {"Text Editor - Auto Replace", "cbAutoReplace", kCheck, "0", "Settings\\AutoReplace", "0"},
        {"Text Editor - Special", "cbSmartButton", kCheck, "0", "Settings\\SmartButton", "0"},
        {"Text Editor - Special", "cbRememberCursorPos", kCheck, "0", "Settings\\RememberCursorPos",
         "0"},
        {"Text Editor - Special", "cbRememberBookmarks", kCheck, "0", "Settings\\RememberBookmarks",
         "0"},
        {"Text Editor - Special", "cbReindentOnPaste", kCheck, "0", "Settings\\ReindentOnPaste",
         "0"},
        {"Files - General", "rbOnChangedNothing", kRadio, "", "Files\\OnChanged", "2"},
        {"Files - General", "rbTextFormatPC", kRadio, "", "Files\\TextFormat", "0"},
        {"Files - General", "cbxDefaultEncoding", kCombo, "3", "Files\\DefaultEncoding", "3"},
        {"Files - General", "cbAnsiUtf8", kCheck, "1", "Files\\AnsiUtf8", "1"},
        {"Files - Backups", "cbBackups", kCheck, "1", "Files\\Backups", "1"},
        {"Files - Backups", "edBackupDir", kEdit, "/srv/backups/", "Files\\BackupDir",
         "/srv/backups/"},
        {"General", "cbxStartOpen", kCombo, "2", "Settings\\StartOpen", "2"},
        {"General", "cbHideSplashScreen", kCheck, "1", "General\\HideSplashScreen", "1"},
        {"General", "cbxExitSave", kCombo, "1", "Settings\\ExitSave", "1"},
        {"General", "edDefTemplate", kEdit, "/t/page.htm", "Settings\\DefTemplate", "/t/page.htm"},
        {"General", "cbCrashRecovery", kCheck, "0", "Files\\CrashRecovery", "0"},
        {"General", "cbShowTabClose", kCheck, "0", "Settings\\ShowTabClose", "0"},
        {"Language Options - HTML", "cbUseDoctype", kCheck, "0", "HTML\\UseDoctype", "0"},
        {"Language Options - HTML", "cbUpperCaseTags", kCheck, "1", "HTML\\UpperCaseTags", "1"},
        {"Language Options - HTML", "cbUpperCaseTagNames", kCheck, "1", "HTML\\UpperCaseTagNames",
         "1"},
        {"Language Options - HTML", "cbUseStrong", kCheck, "1", "HTML\\UseStrong", "1"},
        {"Language Options - HTML", "cbUseEm", kCheck, "1", "HTML\\UseEm", "1"},
        {"Language Options - HTML", "cbHtmlAutoComplete", kCheck, "0", "HTML\\AutoComplete", "0"},
        {"Language Options - HTML", "cbHtmlAutoIndent", kCheck, "0", "HTML\\AutoIndent", "0"},
        {"Language Options - CSS", "rbBraceNextLine", kRadio, "", "CSS\\RuleFormat", "2"},
        {"Language Options - CSS", "cbInsertEmptyLine", kCheck, "0", "CSS\\InsertEmptyLine", "0"},
        {"Language Options - CSS", "cbCompleteBraces", kCheck, "0", "CSS\\CompleteBraces", "0"},
        {"Language Options - CSS", "cbAutoToolbar", kCheck, "1", "CSS\\AutoToolbar", "1"},
        {"Language Options - PHP", "cbPHPAutoAC", kCheck, "0", "PHP\\PHPAutoAC", "0"},
        {"Language Options - PHP", "rbPHPTagShort", kRadio, "", "PHP\\PHPTag", "0"},
        {"Preview - General", "sePreviewTimer", kSpin, "9", "Settings\\PreviewTimer", "9"},
        {"Preview - General", "edTempDir", kEdit, "/srv/tmp/", "Settings\\TempDir", "/srv/tmp/"},
        {"Preview - General", "cbNoDebugger", kCheck, "0", "Tools\\NoDebugger", "0"},
        {"Preview - General", "cbRememberPreviewFile", kCheck, "0", "Settings\\RememberPreviewFile",
         "0"},
        {"Preview - General", "cbRefreshPreviewOnSave", kCheck, "0", "Tools\\RefreshPreviewOnSave",
         "0"},
        {"Preview - General", "cbNoSavePrev", kCheck, "0", "Settings\\NoSavePrev", "0"},
        {"Preview - Script Preview", "cbUseWebServer", kCheck, "0", "Tools\\UseWebServer", "0"},
        {"Preview - Mappings", "cbUseMappings", kCheck, "0", "Tools\\UseMappings", "0"},
        {"External Tools - Integration", "edDiffPath", kEdit, "meld \"%file1\" \"%file2\"",
         "Tools\\DiffPath", "meld \"%file1\" \"%file2\""},
        {"Search", "cbCloseFind", kCheck, "1", "Settings\\CloseFind", "1"},
        {"Search", "cbNotifyFind", kCheck, "0", "Settings\\NotifyFind", "0"},
        {"Search", "cbFindEntireScope", kCheck, "1", "Settings\\FindEntireScope", "1"},
        {"AI", "cbAIShowPreview", kCheck, "0", "Tools\\AIShowPreview", "0"},
        {"Spelling", "cbSpellAutoCheck", kCheck, "1", "Tools\\SpellAutoCheck", "1"},
        {"PHP Settings", "edPHPExe", kEdit, "/usr/bin/php8", "PHP\\PHPExe", "/usr/bin/php8"},
        {"PHP Settings", "cbSilentSyntaxChckPHP", kCheck, "0", "Settings\\SilentSyntaxChckPHP",
         "0"},
        {"Account", "edAccountEmail", kEdit, "me@example.org", "Tools\\AccountUsername",
         "me@example.org"},
        {"Other", "cbPrintLineNumbers", kCheck, "1", "Settings\\PrintLineNumbers", "1"},
        {"Other", "cbBlackAndWhite", kCheck, "1", "Settings\\Black&White", "1"},
        {"Other", "cbPrintHighlighted", kCheck, "0", "Settings\\PrintHighlighted", "0"},
        {"Other", "cbWrapLongLines", kCheck, "0", "Settings\\WrapLongLines", "0"},
    };
    // The parameter is auto because the row type has no name. Controls are looked up in whatever
    // dialog is open at the time of the call, so the same lambda serves the Cancel pass and the OK
    // pass.
    const auto set = [this](const auto& r) {
        const QString value = QLatin1String(r.Value);
        switch (r.Kind) {
        case kCheck:
            Control<QCheckBox>(r.Control)->setChecked(value == u"1");
            break;
        case kSpin:
            Control<QSpinBox>(r.Control)->setValue(value.toInt());
            break;
        case kCombo:
            Control<QComboBox>(r.Control)->setCurrentIndex(value.toInt());
            break;
        case kRadio:
            Control<QRadioButton>(r.Control)->setChecked(true);
            break;
        case kEdit:
            Control<QLineEdit>(r.Control)->setText(QString::fromUtf8(r.Value));
            break;
        }
    };
    // Every row changes its setting: what was there before differs from what it stores.
    QHash<QString, QString> before;
    for (const auto& r : rows) {
        // A row added to the table needs a value other than the one the setting starts with.
        // Otherwise the later checks would pass even if OK stored nothing, and this check reports
        // it. The remembered text is also what the Cancel pass must find again.
        before[QLatin1String(r.Setting)] = MemoryText(QLatin1String(r.Setting));
        EXPECT_NE(before[QLatin1String(r.Setting)], QLatin1String(r.Stored)) << r.Control;
    }
    // Cancel: nothing is stored.
    Prefs();
    for (const auto& r : rows) {
        // The folder belongs to one of the radio choices on the page, so that choice is made
        // before the text is entered. Both passes do it, so Cancel has to drop the same changes
        // that OK later stores.
        if (QLatin1String(r.Control) == u"edBackupDir")
            Control<QRadioButton>("rbBackupThisFolder")->setChecked(true);
        set(r);
    }
    Cancel();
    for (const auto& r : rows)
        EXPECT_EQ(MemoryText(QLatin1String(r.Setting)), before[QLatin1String(r.Setting)])
            << r.Control;
    // OK: stored in memory and in the settings store, and the controls show it again.
    TfmPreferences& d = Prefs();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Control);
        // Here the pages are really visited, which also shows that moving from page to page loses
        // no change made earlier: nothing is stored until the single OK after the loop. The Page
        // column is used in this pass alone.
        d.SelectPage(QLatin1String(r.Page));
        ASSERT_EQ(d.PageCaption(d.CurrentPage()), QLatin1String(r.Page));
        if (QLatin1String(r.Control) == u"edBackupDir")
            Control<QRadioButton>("rbBackupThisFolder")->setChecked(true);
        set(r);
    }
    Ok();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Control);
        // Memory and store are checked separately, because a setting could reach the running
        // program and still be missing from what the next start reads.
        EXPECT_EQ(MemoryText(QLatin1String(r.Setting)), QString::fromUtf8(r.Stored));
        EXPECT_EQ(StoreText(QLatin1String(r.Setting)), QString::fromUtf8(r.Stored));
    }
    // A third dialog shows the way back, from setting to control, with a sample of a check box, a
    // spin box and a radio button.
    Prefs();
    EXPECT_TRUE(Control<QCheckBox>("cbCursorTraverse")->isChecked());
    EXPECT_EQ(Control<QSpinBox>("seMargin")->value(), 120);
    EXPECT_TRUE(Control<QRadioButton>("rbBraceNextLine")->isChecked());
    // A single line has no braces to place.
    EXPECT_TRUE(Control<QCheckBox>("cbInsertEmptyLine")->isEnabled());
    // The dependent controls follow the radio button at once, without OK. They were enabled while
    // rbBraceNextLine was chosen, which the line above confirms, so the change comes from this
    // choice.
    Control<QRadioButton>("rbSingleLine")->setChecked(true);
    EXPECT_FALSE(Control<QCheckBox>("cbInsertEmptyLine")->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>("rbBraceNextLine")->isEnabled());
}

// The running program follows OK at once: the editors, the colour set, the spell-check command.
TEST_F(PreferencesTest, OkReachesTheRunningProgram) {
    TChildForm* form = Open(QStringLiteral("/x/a.php"));
    ASSERT_TRUE(form);
    // Line numbers have to be visible to begin with; otherwise the check after OK would hold
    // without OK having done anything.
    ASSERT_TRUE(form->Editor()->LineNumbers().Visible());
    TfmPreferences& d = Prefs();
    Control<QCheckBox>("cbLineNumbers")->setChecked(false);
    auto* swatch = Control<QLabel>("pnlFocusedColor");
    // The swatch is given its colour directly instead of through the colour dialog. OK must carry
    // it to both places the test looks at: the stored settings and GeneralColors, the set in use.
    SetColorPanel(swatch, 0x00123456);
    Ok();
    EXPECT_FALSE(form->Editor()->LineNumbers().Visible());
    EXPECT_EQ(AppSettings.Colors.FocusedColor, 0x00123456);
    EXPECT_EQ(GeneralColors.FocusedColor, 0x00123456);
    Q_UNUSED(d);
}

// OK on a dialog nobody changed writes no setting, whatever the settings held: a fresh profile
// (an AI engine not chosen yet shows as the list's first entry) and one with every page's
// values as the load left them. Every page is visited first, as a person looking around would.
TEST_F(PreferencesTest, OkWithoutAChangeWritesNothing) {
    for (const bool freshProfile : {true, false}) {
        SCOPED_TRACE(freshProfile ? "fresh profile" : "settings as loaded");
        if (freshProfile)
            AppSettings.AIEngine.clear();
        // The snapshot is taken before the dialog opens, so a value altered by merely filling the
        // controls or by turning the pages counts as a change too, not just one altered by OK.
        std::map<QString, QString> before;
        for (const TSettingDescriptor& s : SettingDescriptors())
            before[s.Path()] = SettingStoredText(s, AppSettings);
        TfmPreferences& d = Prefs();
        // The index is set on Pages directly, which reaches each page once whatever the navigator
        // holds. Pages that load on first sight are loaded by this as well, so OK runs with their
        // contents filled.
        for (int i = 0; i < d.Pages->count(); ++i)
            d.Pages->setCurrentIndex(i);
        Ok();
        for (const TSettingDescriptor& s : SettingDescriptors())
            EXPECT_EQ(SettingStoredText(s, AppSettings).toStdString(),
                      before[s.Path()].toStdString())
                << s.Path().toStdString();
    }
}

// Apply saves and keeps the dialog open; a later Cancel keeps what Apply saved.
TEST_F(PreferencesTest, ApplyTwiceThenCancel) {
    TfmPreferences& d = Prefs();
    // The numbers differ at each step to show which one counts: 6 is applied, 5 is applied over
    // it, and 3 is entered but cancelled. The result must be 5 and not 6, so the second Apply
    // saves as the first did and Cancel does not go back to the state at opening.
    Control<QSpinBox>("seTabSize")->setValue(6);
    d.btnApply->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(StoreText(QStringLiteral("Settings\\TabSize")), QStringLiteral("6"));
    Control<QSpinBox>("seTabSize")->setValue(5);
    d.btnApply->click();
    EXPECT_EQ(StoreText(QStringLiteral("Settings\\TabSize")), QStringLiteral("5"));
    Control<QSpinBox>("seTabSize")->setValue(3);
    Cancel();
    EXPECT_EQ(AppSettings.TabSize, 5);
    EXPECT_EQ(StoreText(QStringLiteral("Settings\\TabSize")), QStringLiteral("5"));
}

// The page chosen last opens next time; Configure Browsers and the sign-in prompt open on their
// own page whatever was remembered.
TEST_F(PreferencesTest, RememberedPageAndOpenings) {
    struct TSeen {
        QString Page;
        bool EmailFocused = false;
    };
    // Opens the dialog, notes which page it came up on, chooses another page if Choose is given,
    // and closes it. It closes with reject(), so the page is remembered without OK.
    const auto run = [this](const QString& Page, bool Account, const QString& Choose) {
        TSeen seen;
        // The timer is queued before the dialog is opened, so its code runs from the event loop
        // once the dialog is up. It works on run()'s locals by reference, which holds as long as
        // the dialog is closed before run() returns.
        QTimer::singleShot(0, Window.get(), [&] {
            TfmPreferences* d = TfmPreferences::Instance();
            ASSERT_TRUE(d);
            seen.Page = d->PageCaption(d->CurrentPage());
            // focusWidget() names the dialog's own focus child, so the check does not depend on
            // the window being the active one on the desktop.
            seen.EmailFocused = d->focusWidget() == d->edAccountEmail;
            if (!Choose.isEmpty())
                d->SelectPage(Choose);
            d->reject();
        });
        if (Account)
            ShowAccountPreferences(Window.get());
        else
            ShowPreferences(Window.get(), Page);
        // Pending events are handled first, so that a closed dialog is really gone. The next run
        // must create a new one, or it would not show what was remembered.
        Settle();
        EXPECT_EQ(TfmPreferences::Instance(), nullptr);
        return seen;
    };
    // The runs build on each other. The first starts at page 0, General, and leaves on Mappings;
    // the second names no page and must come up on Mappings. The third asks for Browsers and gets
    // it although Mappings was remembered, and the account opening likewise ignores Browsers.
    EXPECT_EQ(run(QString(), false, QStringLiteral("Preview - Mappings")).Page,
              QStringLiteral("General"));
    EXPECT_EQ(run(QString(), false, QString()).Page, QStringLiteral("Preview - Mappings"));
    EXPECT_EQ(run(QStringLiteral("Preview - Browsers"), false, QString()).Page,
              QStringLiteral("Preview - Browsers"));
    const TSeen account = run(QString(), true, QString());
    EXPECT_EQ(account.Page, QStringLiteral("Account"));
    EXPECT_TRUE(account.EmailFocused);
    // The last page closed on is remembered again: Account.
    EXPECT_EQ(run(QString(), false, QString()).Page, QStringLiteral("Account"));
}

// ---- The colour page and colour schemes
// ----------------------------------------------------------

class ColorPageTest : public PreferencesTest {
protected:
    TEasyEditorParser& Working(const QString& Language) {
        // ParserArray holds the dialog's own highlighters, which the colour page edits; Program()
        // reads the ones the editors use. The array is filled when the colour page loads, so tests
        // load that page before calling this. An unknown language is reported and answered with
        // the first entry, because a reference has to be returned.
        for (auto& e : Dialog->ParserArray)
            if (e.Name == Language)
                return *e.Parser;
        ADD_FAILURE() << Language.toStdString();
        return *Dialog->ParserArray.front().Parser;
    }
    static TEasyEditorParser& Program(const QString& Language) {
        for (const TParserData& p : std::as_const(ParserDataTable))
            if (p.ParserName == Language)
                return *p.Parser;
        return *ParserDataTable.front().Parser;
    }
    static int FontColor(const TEasyEditorParser& P, const char* Style) {
        const TEasyParserStyle* s = StyleOf(P, Style);
        // A missing style gives -2, which is none of the fixed colours the tests expect, so it
        // shows up as a mismatch and not as a null access.
        return s ? s->FontColor() : -2;
    }
    QList<TSchemeLanguage> Languages() {
        QList<TSchemeLanguage> list;
        // The list carries bare pointers to the dialog's working highlighters. It is valid only
        // while that dialog lives, and loading a scheme through it changes the working set, not
        // the program's highlighters.
        for (auto& e : Dialog->ParserArray)
            list.append({e.Name, e.Parser.get()});
        return list;
    }
};

TEST_F(ColorPageTest, ElementsColoursAndCancel) {
    TfmPreferences& d = Prefs();
    // The colour page is filled on first showing, not when the dialog opens. Tests that need the
    // working highlighters must therefore select the page or call LoadColorPage().
    EXPECT_FALSE(d.ColorPageLoaded());
    d.SelectPage(QStringLiteral("Text Editor - Colors"));
    ASSERT_TRUE(d.ColorPageLoaded());
    EXPECT_EQ(d.cbLanguage->count(), ParserDataTable.size());
    EXPECT_EQ(d.cbLanguage->currentText(), QStringLiteral("HTML"));
    // The elements are the token descriptions.
    const QList<QListWidgetItem*> comment =
        d.lbElements->findItems(QStringLiteral("HTML Comment"), Qt::MatchExactly);
    ASSERT_EQ(comment.size(), 1);
    d.lbElements->setCurrentItem(comment.first());
    // Takes the place of the colour dialog: it writes the chosen colour through the reference, and
    // returning true means that a colour was chosen.
    d.OnPickColor = [](int& Color) {
        Color = 0x000000FF;
        return true;
    };
    d.cbBold->setChecked(true);
    // The swatches are labels and have no click(), so the test sends them the release of the left
    // button. The same event object is sent again to the second dialog's swatch further down.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.pnlForeground, &press);
    TEasyEditorParser& html = Working(QStringLiteral("HTML"));
    EXPECT_EQ(FontColor(html, "tcomment"), 0x000000FF);
    // Bit 1 of the font style is bold. It is tested with a mask, so that other style bits the
    // comment style may carry do not matter.
    EXPECT_EQ(StyleOf(html, "tcomment")->FontStyle() & 1, 1);
    EXPECT_EQ(GetColorPanelColor(d.pnlForeground), 0x000000FF);
    // Cancel: the program's highlighter is as it was.
    const int before = FontColor(Program(QStringLiteral("HTML")), "tcomment");
    Cancel();
    EXPECT_EQ(FontColor(Program(QStringLiteral("HTML")), "tcomment"), before);
    // OK: it takes the colour.
    TfmPreferences& again = Prefs();
    // The second dialog begins with a working set of its own, so the element has to be selected
    // again. The colour differs from the first round's, so finding it in the program's highlighter
    // proves that this OK brought it there.
    again.SelectPage(QStringLiteral("Text Editor - Colors"));
    again.lbElements->setCurrentItem(
        again.lbElements->findItems(QStringLiteral("HTML Comment"), Qt::MatchExactly).first());
    again.OnPickColor = [](int& Color) {
        Color = 0x0000FF00;
        return true;
    };
    QCoreApplication::sendEvent(again.pnlForeground, &press);
    Ok();
    EXPECT_EQ(FontColor(Program(QStringLiteral("HTML")), "tcomment"), 0x0000FF00);
}

TEST_F(ColorPageTest, FontChoiceStaysAfterCancel) {
    TfmPreferences& d = Prefs();
    // Takes the place of the font dialog: it leaves the choice in the shared FontDialog object,
    // where the dialog's code picks it up once true is returned.
    d.OnChooseFont = [] {
        DataMain()->FontDialog()->setCurrentFont(QFont(QStringLiteral("Liberation Mono"), 17));
        return true;
    };
    Control<QPushButton>("btnFont")->click();
    EXPECT_TRUE(d.pnlFont->text().startsWith(QStringLiteral("Liberation Mono 17pt")))
        << d.pnlFont->text().toStdString();
    Cancel();
    // The font goes into the settings as soon as it is chosen, so Cancel does not take it back,
    // unlike the controls that are stored by OK.
    EXPECT_EQ(AppSettings.FontName, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(AppSettings.FontSize, 17);
}

TEST_F(ColorPageTest, SchemeFallbacks) {
    TfmPreferences& d = Prefs();
    // Fills the working highlighters without showing the page. Working() and Languages() have
    // nothing to return before this.
    d.LoadColorPage();
    const QString file = Box.Path(QStringLiteral("scheme.xsc"));
    // No IndentLineColor; a CSS comment only under HTML; no tcsscolor section anywhere.
    WriteFile(file, "[General]\r\nFmtMarkColor=255\r\nFocusedColor=65280\r\n"
                    "[HTML.tcsscomment]\r\nText=16711680\r\nItalic=1\r\n"
                    "[CSS.tcssinteger]\r\nText=4660\r\nBackground=536870911\r\nBold=7\r\n");
    TGeneralColors colors;
    // Two marks tell replacing from keeping. IndentLineColor is missing in the file but has a
    // substitute there, FmtMarkColor, so 1 must become 255. MarginColor has none, so 99 must
    // survive.
    colors.IndentLineColor = 1;
    colors.MarginColor = 99;
    QString error;
    ASSERT_TRUE(LoadColorScheme(file, colors, Languages(), error)) << error.toStdString();
    EXPECT_EQ(colors.IndentLineColor, 255) << "the formatting-mark colour";
    EXPECT_EQ(colors.FocusedColor, 65280);
    EXPECT_EQ(colors.MarginColor, 99) << "what the scheme lacks stays";
    TEasyEditorParser& css = Working(QStringLiteral("CSS"));
    TEasyEditorParser& html = Working(QStringLiteral("HTML"));
    // Another language's section of the same style.
    EXPECT_EQ(FontColor(css, "tcsscomment"), 16711680);
    // Italic is bit 2 of the font style, so Italic=1 in the file gives 2 here.
    EXPECT_EQ(StyleOf(css, "tcsscomment")->FontStyle(), 2);
    // tcsscolor like tcssinteger: the own language's, else another's; none as none.
    for (TEasyEditorParser* p : {&css, &html}) {
        // The file has one tcssinteger section, under CSS. For CSS it is the language's own
        // substitute for tcsscolor; HTML has neither section and has to borrow it, so both end
        // with 4660.
        EXPECT_EQ(FontColor(*p, "tcsscolor"), 4660);
        // The file's 536870911 stands for no background and must arrive as EasyNoColor. Bold=7
        // counts simply as set: it gives style 1, the bold bit, and does not let the other bits of
        // 7 through.
        EXPECT_EQ(StyleOf(*p, "tcsscolor")->Color(), EasyNoColor);
        EXPECT_EQ(StyleOf(*p, "tcsscolor")->FontStyle(), 1);
    }
    // A style without any section: black on white, plain.
    EXPECT_EQ(FontColor(css, "tcssselector"), 0);
    EXPECT_EQ(StyleOf(css, "tcssselector")->Color(), 0xFFFFFF);

    // The dialog's Open shows the swatches from the file.
    d.OnFileDialog = [&](const QString&, const QString&, const QString&, bool) { return file; };
    Control<QPushButton>("btnOpenScheme")->click();
    // The indent-line swatch shows the substituted 255 again, so the button's way of loading
    // applies the same rule as the direct call above.
    EXPECT_EQ(GetColorPanelColor(Control<QLabel>("pnlIndentLineColor")), 255);
}

TEST_F(ColorPageTest, SavingKeepsForeignSectionsAndReadsBack) {
    TfmPreferences& d = Prefs();
    d.LoadColorPage();
    const QString file = Box.Path(QStringLiteral("colors/mine.xsc"));
    // The existing file holds a section for a language the program does not handle, and a General
    // section with an old value. Saving has to update the file in place, not write a new one, for
    // the Ruby section to survive.
    WriteFile(file, "[Ruby.tcomment]\r\nText=5\r\n[General]\r\nFocusedColor=1\r\n");
    // The style is looked up anew at each call, in the working PHP highlighter. The result is used
    // without a null check, so the name has to exist there.
    const auto style = [this](const char* Name) {
        TEasyParserStyles& styles = Working(QStringLiteral("PHP")).Styles();
        return styles.Items(styles.IndexOfName(QLatin1String(Name)));
    };
    style("tcsscolor")->SetFontColor(0x00ABCDEF); // a value to find again
    TGeneralColors colors;
    // Having no colour has to survive the round trip: it is written as the number 536870911 and
    // must come back as ColorNone.
    colors.GutterColor = ColorNone;
    QString error;
    ASSERT_TRUE(SaveColorScheme(file, colors, Languages(), error)) << error.toStdString();
    const QString text = QString::fromUtf8(ReadFile(file));
    EXPECT_TRUE(text.contains(QStringLiteral("[Ruby.tcomment]")));
    EXPECT_TRUE(text.contains(QStringLiteral("GutterColor=536870911")));
    EXPECT_TRUE(text.contains(QStringLiteral("[PHP.tcsscolor]")));
    // Read back into the working set after a change: the saved values return.
    style("tcsscolor")->SetFontColor(7);
    TGeneralColors read;
    ASSERT_TRUE(LoadColorScheme(file, read, Languages(), error));
    EXPECT_EQ(FontColor(Working(QStringLiteral("PHP")), "tcsscolor"), 0x00ABCDEF);
    EXPECT_EQ(read.GutterColor, ColorNone);
}

// Builds a highlighter with the tokens given as "name{Description}".
std::unique_ptr<TEasyEditorParser> Tokens(const QStringList& List) {
    auto p = std::make_unique<TEasyEditorParser>();
    QString rules = QStringLiteral("State=s\n");
    // The rules want a blank before the brace: "tcomment{Comment}" becomes the line
    // "Token=tcomment {Comment}".
    for (const QString& t : List)
        rules += QStringLiteral("Token=") + QString(t).replace(u'{', QStringLiteral(" {")) + u'\n';
    p->SetRulesText(rules);
    // The rules' descriptions, also where a preset style of the name has its own.
    for (const QString& t : List) {
        // For "tcomment{Comment}" brace is 8: the first 8 characters are the name, and the rest
        // from 9 on, less its last character, is the description. An entry without braces does not
        // fit this cutting, so callers always give both parts.
        const qsizetype brace = t.indexOf(u'{');
        TEasyParserStyles& styles = p->Styles();
        if (TEasyParserStyle* s = styles.Items(styles.IndexOfName(t.left(brace))))
            s->SetDescription(t.mid(brace + 1).chopped(1));
    }
    return p;
}

TEST(ColorSchemeRules, ApplyStyleToAllLanguages) {
    const struct {
        // The table fixes when a style is carried over: the name or the description must match,
        // with limits for HTML. If the current language has no embedded HTML, a target described
        // as "HTML ..." is left alone, even when both descriptions are equal. If it has, "Comment"
        // reaches "HTML Remark" by name, but two different HTML descriptions under one name do not
        // match.
        bool EmbedsHtml;
        const char* Source;
        const char* SourceDescription;
        const char* Target;
        const char* TargetDescription;
        bool Applied;
    } cases[] = {
        {false, "tcomment", "Comment", "tcomment", "Remark", true},
        {false, "tcomment", "Comment", "tcomment", "HTML Remark", false},
        {false, "tcomment", "Comment", "tnote", "Comment", true},
        {false, "tcomment", "Comment", "tnote", "Note", false},
        {true, "tcomment", "Comment", "tcomment", "HTML Remark", true},
        {true, "thcomment", "HTML Comment", "thcomment", "HTML Other", false},
        {true, "thcomment", "HTML Comment", "thcomment", "Other", true},
        {true, "thcomment", "HTML Comment", "tnote", "HTML Comment", true},
        {false, "thcomment", "HTML Comment", "tnote", "HTML Comment", false},
        // Names compare exactly.
        {false, "tcomment", "Comment", "TComment", "Remark", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Target) + " " + c.TargetDescription);
        QStringList own = {QStringLiteral("tnone{Default}"),
                           QLatin1String(c.Source) + u'{' + QLatin1String(c.SourceDescription) +
                               u'}'};
        // This extra token is what makes the current language count as embedding HTML. The second
        // and fifth rows are alike except for it, and their results are opposite.
        if (c.EmbedsHtml)
            own << QStringLiteral("thtmlstyle{HTML Style}");
        auto current = Tokens(own);
        auto other =
            Tokens({QStringLiteral("tnone{Default}"),
                    QLatin1String(c.Target) + u'{' + QLatin1String(c.TargetDescription) + u'}'});
        // The preconditions are checked first: if the target were missing, or still had a preset
        // description, the row would test another case than the one it names.
        ASSERT_TRUE(StyleOf(*other, c.Target));
        ASSERT_EQ(StyleOf(*other, c.Target)->Description(), QLatin1String(c.TargetDescription));
        TEasyParserStyle* source =
            current->Styles().Items(current->Styles().IndexOfName(QLatin1String(c.Source)));
        // Font colour, background and font style are all set, and a row counts as applied when all
        // three arrive. A style copied in part fails the rows that expect true.
        source->SetFontColor(0x0000AA);
        source->SetColor(0x00BB00);
        source->SetFontStyle(4);
        ApplyStyleToAllLanguages({current.get(), other.get()}, *current, QLatin1String(c.Source));
        const TEasyParserStyle* x = StyleOf(*other, c.Target);
        EXPECT_EQ(x->FontColor() == 0x0000AA && x->Color() == 0x00BB00 && x->FontStyle() == 4,
                  c.Applied);
        // Both highlighters have tnone, but it is not the style being applied, so it must not take
        // the colour: the call spreads the named style and not the whole set.
        EXPECT_NE(StyleOf(*other, "tnone")->FontColor(), 0x0000AA);
    }
    // Background to all elements: the current language only.
    auto a = Tokens({QStringLiteral("tx{X}"), QStringLiteral("ty{Y}")});
    auto b = Tokens({QStringLiteral("tx{X}")});
    ApplyBackgroundToAllElements(*a, 0x010203);
    EXPECT_EQ(StyleOf(*a, "ty")->Color(), 0x010203);
    EXPECT_NE(StyleOf(*b, "tx")->Color(), 0x010203);
}

// ---- Files
// ---------------------------------------------------------------------------------------

TEST_F(PreferencesTest, AssociationsPage) {
    // Written in lower case on purpose. The untouched round must leave the text exactly so, while
    // the round with changes rewrites it in capitals as "CSS,PHP,TWIG"; the spelling thus shows
    // whether the list was applied.
    AppSettings.Associations = QStringLiteral("css,php,md");
    {
        // Showing and OK without touching the list applies nothing.
        Prefs();
        Ok();
        EXPECT_TRUE(Started.isEmpty());
        EXPECT_EQ(AppSettings.Associations, QStringLiteral("css,php,md"));
    }
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("Files - Associations"));
    ASSERT_EQ(d.lvAssoc->topLevelItemCount(), 3);
    EXPECT_EQ(d.lvAssoc->topLevelItem(1)->text(0), QStringLiteral("PHP"));
    EXPECT_FALSE(d.FlagNeedAssoc);
    // An extension with a slash is refused with a beep and adds no row; the valid ones that follow
    // must not beep.
    d.edAssoc->setText(QStringLiteral("a/b"));
    Control<QPushButton>("btnAssocAdd")->click();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(d.lvAssoc->topLevelItemCount(), 3);
    d.edAssoc->setText(QStringLiteral("twig"));
    Control<QPushButton>("btnAssocAdd")->click();
    ASSERT_EQ(d.lvAssoc->topLevelItemCount(), 4);
    EXPECT_EQ(d.lvAssoc->topLevelItem(3)->text(0), QStringLiteral("TWIG"));
    EXPECT_EQ(d.lvAssoc->topLevelItem(3)->checkState(0), Qt::Checked);
    // Enter in the field adds as the button does; the dialog stays open.
    d.edAssoc->setText(QStringLiteral("tpl"));
    // A Return key that the field lets through reaches QDialog, which clicks its default button.
    // The event therefore has to add the row and end there, or the dialog would close.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(d.edAssoc, &enter);
    ASSERT_EQ(d.lvAssoc->topLevelItemCount(), 5);
    EXPECT_EQ(d.lvAssoc->topLevelItem(4)->text(0), QStringLiteral("TPL"));
    EXPECT_TRUE(d.isVisible());
    // The rows are now CSS, PHP, MD, TWIG, TPL. Row 4 is removed before row 2, so the first
    // removal does not shift the second; TPL and MD go, and CSS, PHP and TWIG are left.
    d.lvAssoc->setCurrentItem(d.lvAssoc->topLevelItem(4));
    Control<QPushButton>("btnAssocRemove")->click();
    d.lvAssoc->setCurrentItem(d.lvAssoc->topLevelItem(2));
    Control<QPushButton>("btnAssocRemove")->click();
    Ok();
    EXPECT_EQ(AppSettings.Associations, QStringLiteral("CSS,PHP,TWIG"));
    // The program became the default of the checked type only, and the reopened page shows
    // what the desktop now answers.
    EXPECT_FALSE(IsExtensionAssociated(QStringLiteral("CSS")));
    EXPECT_TRUE(IsExtensionAssociated(QStringLiteral("TWIG")));
    TfmPreferences& again = Prefs();
    again.SelectPage(QStringLiteral("Files - Associations"));
    ASSERT_EQ(again.lvAssoc->topLevelItemCount(), 3);
    EXPECT_EQ(again.lvAssoc->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(again.lvAssoc->topLevelItem(2)->checkState(0), Qt::Checked);
}

TEST_F(PreferencesTest, DocumentTypeExtensions) {
    // Group 5 is PHP, the same index that TempFileExts uses below.
    const QString before = FileTypeGroups[5].Extensions;
    {
        TfmPreferences& d = Prefs();
        d.SelectPage(QStringLiteral("Document Types - PHP"));
        d.edExtension->clear();
        Control<QPushButton>("btnExtensionAdd")->click();
        d.edExtension->setText(QStringLiteral("\".phtml\""));
        Control<QPushButton>("btnExtensionAdd")->click();
        d.edExtension->setText(QStringLiteral("inc"));
        Control<QPushButton>("btnExtensionAdd")->click();
        EXPECT_EQ(Beeps, 1);
        // Enter in the field adds as the button does (a known one beeps); the dialog stays.
        d.edExtension->setText(QStringLiteral("inc"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(d.edExtension, &enter);
        EXPECT_EQ(Beeps, 2);
        EXPECT_TRUE(d.isVisible());
        // Removing the first row leaves inc and class, then the two additions in the order they
        // were made. That is the text expected in TempFileExts, the dialog's own copy, which
        // Cancel drops without touching FileTypeGroups.
        d.lbExtensions->setCurrentRow(0);
        Control<QPushButton>("btnExtensionRemove")->click();
        EXPECT_EQ(d.TempFileExts[5], QStringLiteral("PHP=inc,class,<none>,.phtml"));
        d.lbExtensions->clearSelection();
        // With nothing selected there is nothing to remove, and the button beeps instead, the
        // third beep in this dialog.
        Control<QPushButton>("btnExtensionRemove")->click();
        EXPECT_EQ(Beeps, 3);
        Cancel();
    }
    EXPECT_EQ(FileTypeGroups[5].Extensions, before);
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("Document Types - PHP"));
    d.edExtension->setText(QStringLiteral("php8"));
    Control<QPushButton>("btnExtensionAdd")->click();
    Ok();
    EXPECT_EQ(FileTypeGroups[5].Extensions, before + QStringLiteral(",php8"));
    // The new extension works at once for recognising a file's type, not only after the groups are
    // loaded again.
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("/x/a.php8")), int(dtPHP));
}

TEST_F(PreferencesTest, DialogTypesAndAutoReplaceLists) {
    // Both lists are set before the dialog opens, since it fills its pages from them. The rule is
    // given in its stored form, with the sign as an escape sequence.
    Environment().AutoReplace = {QStringLiteral("(c)=\\u00a9")};
    OpenDialogTypes = {QStringLiteral("PHP files=*.php;*.inc")};
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("Files - Open Dialog"));
    // Selecting a row copies its wildcards into the field; the change goes back into the row when
    // Return is pressed.
    d.lvOpenTypes->setCurrentItem(d.lvOpenTypes->topLevelItem(0));
    EXPECT_EQ(d.edOpenWildCards->text(), QStringLiteral("*.php;*.inc"));
    d.edOpenWildCards->setText(QStringLiteral("*.php"));
    // Enter in the field writes it into the item and goes no further.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(d.edOpenWildCards, &enter);
    // Being accepted is what keeps the key from travelling on to the dialog, where Return would
    // press the default button.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(d.isVisible());
    // Add puts a placeholder row with no wildcards behind the others. OK stores it as it stands,
    // as "New File Type=".
    Control<QPushButton>("btnOpenAdd")->click();
    // The rule dialog answers with a rule whose replacement holds a line break and "=".
    d.OnInputQuery2 = [](const QString& Caption, const QString&, QString& V1, const QString&,
                         QString& V2) {
        EXPECT_EQ(Caption, QStringLiteral("Replace Rule"));
        V1 = QStringLiteral("sig");
        V2 = QStringLiteral("Kind regards,\r\nMe = me");
        return true;
    };
    d.btnReplaceAdd->click();
    Ok();
    EXPECT_EQ(OpenDialogTypes.value(0), QStringLiteral("PHP files=*.php"));
    EXPECT_EQ(OpenDialogTypes.value(1), QStringLiteral("New File Type="));
    // The filter text is rebuilt from the changed list, so the wildcards appear as "*.php" without
    // the former "*.inc".
    EXPECT_TRUE(OpenDialogFilter.startsWith(QStringLiteral("PHP files|*.php|")));
    ASSERT_EQ(Environment().AutoReplace.size(), 2);
    // The new rule follows the loaded one at index 1. Its replacement is expected in escaped form,
    // so the line break does not appear as such in the entry.
    EXPECT_EQ(Environment().AutoReplace[1],
              QStringLiteral("sig=") +
                  EscapeSettingString(QStringLiteral("Kind regards,\r\nMe = me")));
}

// ---- Preview and tools
// -------------------------------------------------------------------------------

TEST_F(PreferencesTest, DefaultBrowserList) {
    AppSettings.FireFox = QStringLiteral("/usr/bin/firefox");
    Environment().Browsers = {QStringLiteral("Lynx=/usr/bin/lynx")};
    const struct {
        // Stored is the number in the settings, Shown the list index it must lead to. The six
        // entries have indexes 0 to 5 and the additional browser Lynx is the last, so 6 lies
        // outside and falls back to 0.
        int Stored;
        int Shown;
        const char* DefPreview;
    } cases[] = {{6, 0, ""}, {5, 5, "/usr/bin/lynx"}, {2, 2, "/usr/bin/firefox"}, {0, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        AppSettings.Default = c.Stored;
        // "old" is none of the expected paths, so it has to be replaced in each round, also by the
        // empty text that belongs to entry 0.
        AppSettings.DefPreview = QStringLiteral("old");
        TfmPreferences& d = Prefs();
        EXPECT_EQ(d.cbxDefaultBrowser->count(), 6);
        EXPECT_EQ(d.cbxDefaultBrowser->itemText(5), QStringLiteral("Lynx"));
        EXPECT_EQ(d.cbxDefaultBrowser->currentIndex(), c.Shown);
        Ok();
        // OK stores the index that was shown, so a number out of range is corrected in the
        // settings: 6 becomes 0.
        EXPECT_EQ(AppSettings.Default, c.Shown);
        EXPECT_EQ(AppSettings.DefPreview, QLatin1String(c.DefPreview));
    }
    // Deleting the only additional browser while it is the default: entry 0.
    AppSettings.Default = 5;
    TfmPreferences& d = Prefs();
    d.lvBrowsers->setCurrentItem(d.lvBrowsers->topLevelItem(0));
    Control<QPushButton>("btnBrowserDelete")->click();
    // With Lynx gone the list ends at index 4, so the chosen 5 no longer exists and the selection
    // must move to 0 at once, before OK stores it.
    EXPECT_EQ(d.cbxDefaultBrowser->count(), 5);
    EXPECT_EQ(d.cbxDefaultBrowser->currentIndex(), 0);
    Ok();
    EXPECT_TRUE(Environment().Browsers.isEmpty());
    EXPECT_EQ(AppSettings.DefPreview, QString());
}

TEST_F(PreferencesTest, ExternalToolIds) {
    const struct {
        // The next id is one above the highest number, so the gap at 2 in "1, 3" is not filled.
        // Entries that are no number are passed over, blanks around a number do not matter (" 7 "
        // leads to 8), and without any number the ids start at 1.
        QStringList Ids;
        const char* Next;
    } cases[] = {{{"1", "3", "x"}, "4"}, {{}, "1"}, {{"x"}, "1"}, {{" 7 ", "2"}, "8"}};
    for (const auto& c : cases)
        EXPECT_EQ(NextToolId(c.Ids), QLatin1String(c.Next)) << c.Ids.join(u',').toStdString();
    // An entry reads id=name,path,parameters, with quotes around a field where needed. The odd id
    // "x" stays in the list but does not count when the new id is chosen.
    Environment().ExternalTools = {QStringLiteral("1=\"Term\",xterm,"),
                                   QStringLiteral("3=Other,/bin/other,\"%file\""),
                                   QStringLiteral("x=Odd,/bin/odd,")};
    // Takes the place of the tool dialog: it fills in the fields, and true means that the tool is
    // to be added.
    PreferencesServices().OnAddTool = [](QWidget*, TToolFields& F) {
        EXPECT_FALSE(F.ParamsFixed);
        F.Name = QStringLiteral("Meld");
        F.Path = QStringLiteral("/usr/bin/meld");
        F.Params = QStringLiteral("\"%file\"");
        return true;
    };
    Prefs();
    Control<QPushButton>("btnToolAdd")->click();
    Ok();
    ASSERT_EQ(Environment().ExternalTools.size(), 4);
    // The ids 1 and 3 give 4. The parameters contain quotes themselves, so the field is enclosed
    // in quotes and each inner one is doubled, which makes three at either end.
    EXPECT_EQ(Environment().ExternalTools[3],
              QStringLiteral("4=Meld,/usr/bin/meld,\"\"\"%file\"\"\""));
}

TEST_F(PreferencesTest, PhpDocumentationLocation) {
    const struct {
        // A folder or web address gets exactly one slash at its end, so page names can be
        // appended. A .CHM file is a single file and stays as it is, as does an empty location.
        const char* In;
        const char* Out;
    } cases[] = {{"https://www.php.net/manual/de", "https://www.php.net/manual/de/"},
                 {"https://www.php.net/manual/en/", "https://www.php.net/manual/en/"},
                 {"/usr/share/doc/php-doc/html", "/usr/share/doc/php-doc/html/"},
                 {"/docs/PHP_Manual.CHM", "/docs/PHP_Manual.CHM"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePhpDocLocation(QLatin1String(c.In)), QLatin1String(c.Out)) << c.In;
    AppSettings.PHPDoc = QStringLiteral("/usr/share/doc/php");
    TfmPreferences& d = Prefs();
    // A location that is no web address selects the local choice, fills its field and leaves the
    // web field disabled.
    EXPECT_TRUE(d.rbPHPDocLocal->isChecked());
    EXPECT_EQ(d.edPHPDocLocal->text(), QStringLiteral("/usr/share/doc/php"));
    EXPECT_FALSE(d.edPHPDocWeb->isEnabled());
    d.rbPHPDocWeb->setChecked(true);
    d.edPHPDocWeb->setText(QStringLiteral("https://www.php.net/manual/fr"));
    Ok();
    // The chosen radio button decides which field is stored, and the text is normalised on the
    // way: the slash missing from the typed address is there in the setting.
    EXPECT_EQ(AppSettings.PHPDoc, QStringLiteral("https://www.php.net/manual/fr/"));
}

// ---- AI and account
// ----------------------------------------------------------------------------------

TEST_F(PreferencesTest, AiPageCreditsAndEngine) {
    int requests = 0;
    std::function<void(int, const QByteArray&)> reply;
    PreferencesServices().OnRequestRemainingCredits =
        [&](std::function<void(int, const QByteArray&)> Completion) {
            ++requests;
            reply = std::move(Completion);
        };
    AppSettings.AIEngine = QStringLiteral("Claude Opus thinking");
    AppSettings.AccountToken.clear();
    {
        TfmPreferences& d = Prefs();
        // The stored name carries " thinking", but the list offers the plain name and must not
        // gain the long one as an entry of its own. OK puts the ending back on, also for the
        // engine newly chosen here.
        EXPECT_EQ(d.cbxAIEngine->currentText(), QStringLiteral("Claude Opus"));
        EXPECT_EQ(d.cbxAIEngine->findText(QStringLiteral("Claude Opus thinking")), -1);
        d.SelectPage(QStringLiteral("AI"));
        d.SelectPage(QStringLiteral("General"));
        d.SelectPage(QStringLiteral("AI"));
        EXPECT_EQ(d.lbCredits->text(), QStringLiteral("0"));
        // Without an account token, visiting the page asks for nothing, however often it is shown,
        // and the credits read 0.
        EXPECT_EQ(requests, 0);
        d.memAIUserContext->setPlainText(QStringLiteral("\n  Be brief.\nUse tabs.\t \n"));
        d.cbxAIEngine->setCurrentText(QStringLiteral("Claude Sonnet"));
        Ok();
        EXPECT_EQ(AppSettings.AIEngine, QStringLiteral("Claude Sonnet thinking"));
        // Blanks, tabs and line ends are trimmed from both ends of the text, and the line break
        // left inside is stored as a carriage return and line feed.
        EXPECT_EQ(AppSettings.AIUserContext, QStringLiteral("Be brief.\r\nUse tabs."));
    }
    AppSettings.AccountToken = QStringLiteral("token");
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("AI"));
    d.SelectPage(QStringLiteral("General"));
    d.SelectPage(QStringLiteral("AI"));
    // With a token the first visit sends a request; returning to the page while the dialog is open
    // does not send a second one.
    EXPECT_EQ(requests, 1);
    reply(200, QByteArray("{\"remaining\": 42}"));
    EXPECT_EQ(d.lbCredits->text(), QStringLiteral("42"));
    // An answer that cannot be read leaves the number already shown and does not reset it to 0.
    reply(200, QByteArray("not json"));
    EXPECT_EQ(d.lbCredits->text(), QStringLiteral("42"));
    Cancel();
    reply(200, QByteArray("{\"remaining\": 7}")); // after the dialog closed: nothing
}

TEST_F(PreferencesTest, AccountPage) {
    QStringList sent;
    // The account calls note what they are given and do nothing more. No answer ever comes, so the
    // page stays in its waiting state until the test plays the completion.
    PreferencesServices().OnLogin = [&](const QString& E, const QString& P) {
        sent << E + u'/' + P;
    };
    PreferencesServices().OnRegister = [&](const QString& E, const QString&) { sent << E; };
    PreferencesServices().OnLogout = [&] { sent << QStringLiteral("logout"); };
    AppSettings.AccountToken.clear();
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("Account"));
    EXPECT_EQ(d.lbAccountStatus->text(), QStringLiteral("Not logged in"));
    // isVisibleTo(&d) looks at the widgets between the control and the dialog. The Account page
    // must be the current one for this, because a stacked widget hides its other pages and their
    // controls with them.
    EXPECT_TRUE(d.btnLogin->isVisibleTo(&d));
    EXPECT_FALSE(d.btnLogout->isVisibleTo(&d));
    d.edAccountEmail->setText(QStringLiteral("me@example.org"));
    d.edAccountPassword->clear();
    // With no password the sign-in stops before OnLogin: a message appears and the focus goes to
    // the empty field. The e-mail address is stored nevertheless, without OK.
    d.btnLogin->click();
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("Please enter e-mail and password to continue.")});
    EXPECT_EQ(d.focusWidget(), d.edAccountPassword);
    EXPECT_EQ(AppSettings.AccountUsername, QStringLiteral("me@example.org"));
    EXPECT_TRUE(sent.isEmpty());
    d.edAccountPassword->setText(QStringLiteral("secret"));
    d.btnLogin->click();
    // The call arrives once, with both values, since the first click sent nothing. Meanwhile the
    // status line changes and the fields are locked.
    EXPECT_EQ(sent, QStringList{QStringLiteral("me@example.org/secret")});
    EXPECT_EQ(d.lbAccountStatus->text(), QStringLiteral("Logging in..."));
    EXPECT_FALSE(d.edAccountEmail->isEnabled());
    // The completion signs in and refreshes the page.
    AppSettings.AccountToken = QStringLiteral("t");
    d.AccountToControls();
    EXPECT_EQ(d.lbAccountStatus->text(), QStringLiteral("Logged in"));
    EXPECT_TRUE(d.btnLogout->isVisibleTo(&d));
    EXPECT_FALSE(d.edAccountEmail->isEnabled());
    // Buying credits without an account sends the user to this page.
    AppSettings.AccountToken.clear();
    d.SelectPage(QStringLiteral("AI"));
    // The button looks at the token when it is clicked, so clearing it above is enough although
    // the page was not refreshed. It explains why and moves the dialog to the Account page.
    Control<QPushButton>("btnBuyCredits")->click();
    EXPECT_EQ(Messages.last(),
              QStringLiteral("To use AI features, you need to create a user account"));
    EXPECT_EQ(d.PageCaption(d.CurrentPage()), QStringLiteral("Account"));
}

// The account's web pages are the product web site's: with the guide beside the program as the
// product's pages there are none, and nothing leads to them; the spelling page's link opens the
// guide's page on spelling.
TEST_F(PreferencesTest, TheProductsPagesOnlyWhereTheyExist) {
    // These addresses and the desktop opener are shared by the whole program, so they are changed
    // for this test and put back by the guard on any way out. The guard is declared after opened,
    // so the opener that refers to that list is removed before the list is destroyed.
    const QString general = strURLGeneral, help = strURLHelp;
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    const auto restore = qScopeGuard([&] {
        strURLGeneral = general;
        strURLHelp = help;
        SetDesktopUrlOpener(nullptr);
    });
    // Signed in, so that the buttons are not held back for want of an account: what decides here
    // is whether the product has a web site.
    AppSettings.AccountToken = QStringLiteral("t");
    strURLGeneral = QStringLiteral("guide/index.html");
    strURLHelp = QStringLiteral("guide/");
    {
        TfmPreferences& d = Prefs();
        d.SelectPage(QStringLiteral("Account"));
        EXPECT_FALSE(d.btnManageAccount->isVisibleTo(&d));
        EXPECT_FALSE(Control<QLabel>("lbPrivacy")->isVisibleTo(&d));
        d.SelectPage(QStringLiteral("AI"));
        Control<QPushButton>("btnBuyCredits")->click();
        d.SelectPage(QStringLiteral("Spelling"));
        // The link's signal is emitted directly, which saves finding the link's place within the
        // label's text.
        emit Control<QLabel>("lbDictionaries")->linkActivated(QStringLiteral("dictionaries"));
        EXPECT_TRUE(Urls.isEmpty());
        // Two ways out are watched. Urls takes what the dialog opens as a web page and must stay
        // empty, while the guide goes through the desktop opener as a local file: program folder,
        // "guide/" from strURLHelp, then the spelling page.
        EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(ProgramFolder() +
                                                          QStringLiteral("guide/spelling.html"))});
        Cancel();
    }
    // Now there is a web site. A new dialog is opened after the change, so its Account page is set
    // up from the new address.
    strURLGeneral = QStringLiteral("https://example.org/app/");
    TfmPreferences& d = Prefs();
    d.SelectPage(QStringLiteral("Account"));
    EXPECT_TRUE(d.btnManageAccount->isVisibleTo(&d));
    EXPECT_TRUE(Control<QLabel>("lbPrivacy")->isVisibleTo(&d));
    d.btnManageAccount->click();
    emit Control<QLabel>("lbPrivacy")->linkActivated(QStringLiteral("privacy"));
    d.SelectPage(QStringLiteral("AI"));
    Control<QPushButton>("btnBuyCredits")->click();
    // The addresses are the general one with "account/", "privacy/" and "ai-credits/" appended,
    // listed in the order of the clicks. Urls was still empty after the first dialog, so these
    // three are all from this one.
    EXPECT_EQ(Urls, (QStringList{QStringLiteral("https://example.org/app/account/"),
                                 QStringLiteral("https://example.org/app/privacy/"),
                                 QStringLiteral("https://example.org/app/ai-credits/")}));
    AppSettings.AccountToken.clear();
}

} // namespace
