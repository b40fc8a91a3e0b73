// The objects of language plug-ins run through a plug-in's own engine over a sandboxed main window
// with real document windows: the settings objects against the preferences and the editors, the
// "AutoComplete" object on the active editor's popup (and in a real completion filled by a
// plug-in on "auto_complete"), and "AutoCompleteLibrary" writing the user's library files, whose
// rows are read back with the sqlite3 program and then offered by completion.
#include "documents/tests/documenttesting.h"
#include "documents/tests/markedtext.h"

#include "commands/dataactions.h"
#include "documents/completion.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringprocs.h"
#include "language/codeindexproject.h"
#include "language/extlibraries.h"
#include "language/paramhints.h"
#include "plugins/languageapi.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/signalobjects.h"
#include "search/projectfolder.h"
#include "shell/codeindexsetup.h"
#include "shell/globalsettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the script objects by evaluating JavaScript in one plug-in's engine and then looking at
// the C++ side: global preferences, the editors' options and popups, and the user's library files.
// SetUp builds the sandbox first and the script on top of it; the tests then go through Eval,
// mostly after opening a document and making it the active one. Preferences, project hooks,
// library hooks and the two editor switches are globals shared by the tests, so TearDown puts
// several of them back and destroys the script before the sandbox goes.
class LanguageApiTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        RefreshCodeIndexSettings();
        PS = std::make_unique<TPluginScript>(Box.Path(QStringLiteral("plugins/Lang/")),
                                             QStringLiteral("Lang"));
        PS->RegisterScriptApi();
    }
    void TearDown() override {
        // Popups are closed first, while the editors that own them still exist.
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            ChildFormManager->GetChild(i)->Editor()->HidePopupListBox();
        // The handlers are removed by script pointer, so this comes before the reset below. The
        // test that unloads the plug-in itself arrives here with an already empty PS, so the
        // pointer can be null.
        RemoveSignalEvents(PS.get());
        PS.reset();
        ::LegacyWordNavigation = false;
        ::ShowNewlinesAsHiddenCharacters = false;
        // The project test installs a hook that captures a local counter by reference. Left in
        // place, it would refer to a variable that ended with the test body.
        ProjectHooks() = TProjectHooks();
        // A static that outlives the test; a folder left here could show up in the next test's
        // project settings.
        TLarkwell::AssetsBrowseDir.clear();
        SetExtLibraryHooks({});
        Settle();
        DocumentTest::TearDown();
    }

    // Runs Source in the plug-in's global scope, so variables and functions declared in one call
    // remain for the next. The result is compared as text: a number 7 becomes "7" and a boolean
    // "true". A script error fails the test without stopping it, and the error's text is returned.
    QString Eval(const QString& Source) {
        const QJSValue v = PS->Engine().evaluate(Source);
        EXPECT_FALSE(v.isError()) << Source.toStdString() << " -> " << v.toString().toStdString();
        return v.toString();
    }
    // Opens the document empty, then loads the marked text, in which "|" stands for the caret. It
    // is made the active child because the "AutoComplete" object works on the active editor. With
    // several calls in one test, the last document opened is the active one.
    TChildForm* Doc(const QString& Name, const QString& Marked) {
        TChildForm* f = Open(Name, QString());
        LoadMarked(*f->Editor(), Marked);
        f->FlagNotYetActuallyVisible = false;
        ChildFormManager->SetActiveChild(f);
        Settle();
        return f;
    }
    // The user's library files.
    static QString Ini() { return UserLibrariesIniPath(); }
    static QString Db() { return UserLibrariesDatabasePath(); }
    // What the sqlite3 program prints for Sql on the user's library database.
    static QString Sqlite(const QString& Sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {Db(), Sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Used to show that no byte of a file changed. A file that cannot be opened gives the digest
    // of empty data, which would equal that of another unreadable file, so the failed open is
    // reported as well.
    static QByteArray Digest(const QString& Path) {
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    // The rows of the open completion list, as plain text, each with its picture.
    static QStringList PopupRows(TEasyEdit& E) {
        QStringList rows;
        for (const auto& item : E.PopupListBox()->Painter().List()) {
            // A row can be split into several formatted runs, so their texts are joined before
            // comparing. The picture number is appended, as in "aa_plugin #9"; a row without a
            // picture ends in "#-1".
            QString row;
            for (const TEasyRtfInfo& run : item.Runs)
                row += run.FString;
            rows << row.simplified() + QStringLiteral(" #%1").arg(item.Head.ImageIndex);
        }
        return rows;
    }

    std::unique_ptr<TPluginScript> PS;
};

// Carriage returns are dropped so that checks spanning several lines can be written with "\n"
// whatever line ends the file uses. An unreadable file gives an empty string and reports no
// failure itself.
QString LinesOf(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).remove(u'\r');
}

} // namespace

// ---- settings -----------------------------------------------------------------------------------

TEST_F(LanguageApiTest, SettingsFollowThePreferences) {
    AppSettings.TabSize = 7;
    AppSettings.TabsToSpaces = false;
    AppSettings.BlockIndent = 3;
    AppSettings.TabIndent = false;
    AppSettings.AutoIndent = false;
    AppSettings.CursorTraverse = true;
    AppSettings.LeaveTrailSpaces = true;
    // The write cases join two answers in one text: "true7" is the TypeError check followed by
    // TabSize, still 7. In the last case no project is selected, so the root is empty and only
    // "true" remains.
    const struct {
        const char* Expression;
        const char* Expected;
    } cases[] = {
        {"Script.Settings.TabSize", "7"},
        {"Script.Settings.TabsToSpaces", "false"},
        {"Script.Settings.BlockIndent", "3"},
        {"Script.Settings.TabIndent", "false"},
        {"Script.Settings.AutoIndent", "false"},
        {"Script.Settings.CursorTraverse", "true"},
        {"Script.Settings.LeaveTrailSpaces", "true"},
        {"Script.Settings.LegacyWordNavigation", "false"},
        {"Script.Settings.ShowNewlinesAsHiddenCharacters", "false"},
        // Read only: a write is a TypeError and changes nothing.
        {"(function () { try { Script.Settings.TabSize = 2; return 'written'; } catch (e) {"
         " return String(e instanceof TypeError) + Script.Settings.TabSize; } })()",
         "true7"},
        {"Script.IdeOptions.InterfaceLanguage", "English"},
        {"(function () { try { Script.IdeOptions.InterfaceLanguage = 'Deutsch'; return 'written';"
         " } catch (e) { return String(e instanceof TypeError) +"
         " Script.IdeOptions.InterfaceLanguage; } })()",
         "trueEnglish"},
        {"(function () { try { Script.ProjectSettings.SelectedProjectRoot = '/'; return 'written';"
         " } catch (e) { return String(e instanceof TypeError) +"
         " Script.ProjectSettings.SelectedProjectRoot; } })()",
         "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression)), QString::fromLatin1(c.Expected))
            << c.Expression;
    // TabSize has been read as 7 above, so getting 2 now proves that the object looks at the
    // preference on each access and keeps no copy.
    AppSettings.TabSize = 2;
    EXPECT_EQ(Eval(QStringLiteral("Script.Settings.TabSize")), "2");
}

// Writing one of the two switches applies the editor settings to every window; writing the value
// it has already applies nothing (a preference changed meanwhile stays unapplied).
TEST_F(LanguageApiTest, WritableSwitchesRefreshEveryEditorOnlyOnChange) {
    TChildForm* a = Doc(QStringLiteral("a.php"), QStringLiteral("<?php\n|"));
    TChildForm* b = Doc(QStringLiteral("b.txt"), QStringLiteral("b|"));
    // The margin serves as a probe. ShowMargin is flipped without being applied, so an editor's
    // eoPaintMargin option changes only when something applies the settings to that editor.
    const bool margin = a->Editor()->Options().Contains(eoPaintMargin);
    AppSettings.ShowMargin = !margin;
    // Both switches are already false, so these writes must apply nothing and the editors keep the
    // old margin.
    Eval(QStringLiteral("Script.Settings.LegacyWordNavigation = false;"
                        "Script.Settings.ShowNewlinesAsHiddenCharacters = false;"));
    for (TChildForm* f : {a, b}) {
        EXPECT_EQ(f->Editor()->Options().Contains(eoPaintMargin), margin);
        EXPECT_FALSE(f->Editor()->Options2().Contains(eoLegacyWordNavigate));
    }
    // This write does change the value. Both editors, not just the active one, must now have
    // picked up the flipped margin along with the word navigation option.
    EXPECT_EQ(Eval(QStringLiteral("Script.Settings.LegacyWordNavigation = true;"
                                  "Script.Settings.LegacyWordNavigation")),
              "true");
    EXPECT_TRUE(::LegacyWordNavigation);
    for (TChildForm* f : {a, b}) {
        EXPECT_EQ(f->Editor()->Options().Contains(eoPaintMargin), !margin);
        EXPECT_TRUE(f->Editor()->Options2().Contains(eoLegacyWordNavigate));
    }
    // The probe is flipped back to test the second switch in the same way: its write must bring
    // the first margin state back in both editors.
    AppSettings.ShowMargin = margin;
    Eval(QStringLiteral("Script.Settings.ShowNewlinesAsHiddenCharacters = true"));
    EXPECT_TRUE(::ShowNewlinesAsHiddenCharacters);
    for (TChildForm* f : {a, b})
        EXPECT_EQ(f->Editor()->Options().Contains(eoPaintMargin), margin);
}

TEST_F(LanguageApiTest, ProjectSettingsAreTheSelectedProjectsRecord) {
    // JSON.stringify makes empty values visible as a pair of quotes and a carriage return as \r,
    // so the five properties can be compared in one line of text.
    const QString all = QStringLiteral(
        "['SelectedProjectName', 'SelectedProjectRoot', 'SelectedProjectFileTypes',"
        " 'SelectedProjectExcludeFilters', 'SelectedProjectAssetsBrowseDir']"
        ".map(function (k) { return JSON.stringify(Script.ProjectSettings[k]); }).join('|')");
    // No project selected, and a selected name the store does not know.
    EXPECT_EQ(Eval(all), R"(""|""|""|""|"")");
    AppSettings.SelectedProject = QStringLiteral("Gone");
    // The browse folder is held apart from the project record. With a selected name that cannot be
    // loaded, this left-over value must not be reported.
    TLarkwell::AssetsBrowseDir = QStringLiteral("/srv/left/over/");
    EXPECT_EQ(Eval(all), R"(""|""|""|""|"")");
    // Counts successful loads only. The script reads five properties once each after "Shop" is
    // selected, so a final count of 5 means one load per property read; a cached record would give
    // 1.
    int loads = 0;
    ProjectHooks().OnLoadProject = [&loads](const QString& Name, TSearchProject& P) {
        if (Name != QLatin1String("Shop"))
            return false;
        ++loads;
        P.Name = Name;
        P.RootFolder = QStringLiteral("/srv/shop/");
        P.FileTypes = QStringLiteral("*.php;*.js");
        // The three filters come back as one string joined by carriage returns, not by line feeds
        // or semicolons.
        P.ExcludeFilters = {QStringLiteral("vendor/*"), QStringLiteral("node_modules"),
                            QStringLiteral("cache")};
        return true;
    };
    AppSettings.SelectedProject = QStringLiteral("Shop");
    TLarkwell::AssetsBrowseDir = QStringLiteral("/srv/shop/img/");
    EXPECT_EQ(
        Eval(all),
        R"("Shop"|"/srv/shop/"|"*.php;*.js"|"vendor/*\rnode_modules\rcache"|"/srv/shop/img/")");
    // Read anew at each access.
    EXPECT_EQ(loads, 5);
}

// ---- AutoComplete -------------------------------------------------------------------------------

TEST_F(LanguageApiTest, AutoCompleteWithoutADocumentDoesNothing) {
    // The list holds one entry so that a call that wrongly touches it would show.
    // AutoComplete.Count still answers 0 for it, while the list's own Count stays 1 after Clear.
    QStringList strings{QStringLiteral("kept")};
    TScriptStrings list;
    // The script list works directly on this QStringList, so what the script adds or removes can
    // be checked in strings. The QStringList is declared first and so outlives the object bound to
    // it.
    list.Bind(&strings);
    PS->Engine().globalObject().setProperty(QStringLiteral("L"), ScriptStringsValue(*PS, &list));
    const struct {
        const char* Expression;
        const char* Expected;
    } cases[] = {
        {"AutoComplete.AddItem(L, 'a', 'A')", "-1"},
        {"AutoComplete.Count(L)", "0"},
        {"AutoComplete.GetCodeWord(0)", ""},
        {"AutoComplete.GetWordBeforeCursor('$_')", ""},
        {"AutoComplete.FormatActiveParam('f($a, $b)', 1)", ""},
        {"var d = AutoComplete.GetFunctionData('PHP'); [d.Name, d.Param, d.Start].join(',')",
         ",0,0"},
        {"AutoComplete.Clear(L); AutoComplete.SetImageIndex(0, 3); L.Count", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression)), QString::fromLatin1(c.Expected))
            << c.Expression;
    EXPECT_EQ(strings, QStringList{QStringLiteral("kept")});
}

// Items go in at their code word's place (ordinal order, capitals first); the pictures after
// the place move down with their items and the new item gets picture 0.
TEST_F(LanguageApiTest, AddItemKeepsCodeWordOrderAndShiftsPictures) {
    TChildForm* f = Doc(QStringLiteral("a.php"), QStringLiteral("<?php\n|"));
    TEasyPopupWindow& pw = f->Editor()->PopupWindow();
    QStringList strings;
    TScriptStrings list;
    list.Bind(&strings);
    PS->Engine().globalObject().setProperty(QStringLiteral("L"), ScriptStringsValue(*PS, &list));
    // Starts with no code words, so that the indexes returned below depend only on the items added
    // here. The shown texts go into the test's own list, the code words into the popup of the
    // active editor.
    pw.CodeStrings.clear();
    EXPECT_EQ(Eval(QStringLiteral("AutoComplete.AddItem(L, 'beta', 'show beta')")), "0");
    pw.SetImageIndex(0, 5);
    // Picture 5 marks "beta" and shows where it moves. Adding "delta" and "charlie" at 1 leaves it
    // at 0, "alpha" at 0 pushes it to 1, and "Zulu" at 0 pushes it to 2, because "Z" (90) sorts
    // before "a" (97). "echo" goes in at 5, behind it, and moves nothing.
    const struct {
        const char* Code;
        const char* Index;
        const char* Codes;
        std::vector<int> Pictures;
    } steps[] = {
        {"delta", "1", "beta,delta", {5, 0}},
        {"charlie", "1", "beta,charlie,delta", {5, 0, 0}},
        {"alpha", "0", "alpha,beta,charlie,delta", {0, 5, 0, 0}},
        {"Zulu", "0", "Zulu,alpha,beta,charlie,delta", {0, 0, 5, 0, 0}},
        {"echo", "5", "Zulu,alpha,beta,charlie,delta,echo", {0, 0, 5, 0, 0, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Code);
        EXPECT_EQ(Eval(QStringLiteral("AutoComplete.AddItem(L, '%1', 'show %1')")
                           .arg(QLatin1String(s.Code))),
                  QLatin1String(s.Index));
        EXPECT_EQ(pw.CodeStrings.join(u','), QLatin1String(s.Codes));
        std::vector<int> pictures;
        for (int i = 0; i < strings.size(); ++i)
            pictures.push_back(pw.GetImageIndex(i));
        EXPECT_EQ(pictures, s.Pictures);
        // An assertion, not an expectation, because the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(strings.size(), pw.CodeStrings.size());
        for (int i = 0; i < strings.size(); ++i)
            EXPECT_EQ(strings[i], QStringLiteral("show ") + pw.CodeStrings[i]);
    }
    // Six items are in the list, so the valid indexes are 0 to 5. Index 2 is "beta", while 6 and
    // -1 lie just outside and give empty text.
    EXPECT_EQ(
        Eval(QStringLiteral("AutoComplete.Count(L) + ' ' + AutoComplete.GetCodeWord(2) +"
                            "' [' + AutoComplete.GetCodeWord(6) + AutoComplete.GetCodeWord(-1)"
                            "+ ']'")),
        "6 beta []");
    // The negative index is there to show that it raises no script error, which Eval would report.
    Eval(QStringLiteral("AutoComplete.SetImageIndex(2, 11); AutoComplete.SetImageIndex(-1, 4)"));
    EXPECT_EQ(pw.GetImageIndex(2), 11);
    // More code words than shown items: an index beyond the shown ones is refused.
    strings.clear();
    // Count follows the shown list and is now 0, but six code words remain. "zz" sorts after
    // "echo" and would belong at 6, past the end of the empty shown list, so nothing is inserted
    // and -1 comes back.
    EXPECT_EQ(Eval(QStringLiteral("AutoComplete.Count(L) + ' ' + "
                                  "AutoComplete.AddItem(L, 'zz', 'zz')")),
              "0 -1");
    // Clear also empties the code words, which brings both lists back in step; the next item can
    // then go in at 0.
    Eval(QStringLiteral("AutoComplete.Clear(L)"));
    EXPECT_TRUE(pw.CodeStrings.isEmpty());
    EXPECT_EQ(Eval(QStringLiteral("AutoComplete.AddItem(L, 'first', 'first')")), "0");
}

TEST_F(LanguageApiTest, WordBeforeCursorTakesTheExtraCharacters) {
    // Letters are word characters by themselves, while "$" and "_" count only when passed in.
    // Without "_" the word stops at the underscore and gives "name"; with "_" alone it stops at
    // the dollar sign. The word ends at the caret, so an accented letter directly before it, or a
    // caret at the start of a line, gives nothing.
    const struct {
        const char* Marked;
        const char* Extra;
        const char* Expected;
    } cases[] = {
        {"<?php\n$user_name| = 1;", "$_", "$user_name"},
        {"<?php\n$user_name| = 1;", "", "name"},
        {"<?php\n$user_name| = 1;", "_", "user_name"},
        // A character counts by its code modulo 256: U+0124 stands for "$".
        {"<?php\n$user_name| = 1;", "\u0124_", "$user_name"},
        {"<?php\necho $a;\n|", "$_", ""},
        {"<?php\n$x = 'été|';", "", ""},
        {"|abc", "", ""},
    };
    TChildForm* f = Doc(QStringLiteral("w.php"), QStringLiteral("|"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Marked);
        LoadMarked(*f->Editor(), QString::fromUtf8(c.Marked));
        // The extra characters are pasted into a single-quoted script literal, so a new case must
        // not contain a quote or a backslash.
        EXPECT_EQ(Eval(QStringLiteral("AutoComplete.GetWordBeforeCursor('%1')")
                           .arg(QString::fromUtf8(c.Extra))),
                  QString::fromUtf8(c.Expected));
    }
}

TEST_F(LanguageApiTest, FunctionDataOfTheCallAroundTheCaret) {
    // Param counts from 0 and Start from 1. "<?php" and its line break take 6 characters, so
    // str_replace starts at 7; in the second case "$db->" adds 5 more, which puts query at 12. An
    // object before "->" or "." fills ObjName, a class before "::" fills ObjClass, and the JS
    // cases leave ObjSignature empty. Without an open call, the texts are empty and both numbers
    // 0.
    const struct {
        const char* File;
        const char* Marked;
        const char* Lookup;
        const char* Expected; // Name|ObjName|ObjClass|ObjSignature|Param|Start
    } cases[] = {
        {"f.php", "<?php\nstr_replace($a, $b|", "PHP", "str_replace||||1|7"},
        {"f.php", "<?php\n$db->query('x', |", "PHP", "query|db||$db->|1|12"},
        {"f.php", "<?php\nFoo::make(1, 2, |", "PHP", "make||Foo|Foo::|2|12"},
        {"f.php", "<?php\n$x = 1;|", "PHP", "||||0|0"},
        {"f.js", "window.alert(|", "JS", "alert|window|||0|8"},
        {"f.js", "obj.method(1, «2»", "JS", "method|obj|||1|5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Marked);
        TChildForm* f = Doc(QString::fromLatin1(c.File), QString::fromUtf8(c.Marked));
        EXPECT_EQ(Eval(QStringLiteral("var d = AutoComplete.GetFunctionData('%1');"
                                      "[d.Name, d.ObjName, d.ObjClass, d.ObjSignature, d.Param,"
                                      " d.Start].join('|')")
                           .arg(QLatin1String(c.Lookup))),
                  QLatin1String(c.Expected));
        // Later cases use the same file names, so each document is closed before the next is
        // opened. The modified state is cleared first so that the test text does not count as
        // unsaved work when closing.
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
    }
}

// A document longer than the span read around the caret: the call is found near the caret and
// its start counted over the whole text; a selection reaching far back still finds its end.
TEST_F(LanguageApiTest, FunctionDataAndWordInALongDocument) {
    QString text = QStringLiteral("<?php\n");
    while (text.size() < 400 * 1024)
        text += QStringLiteral("$padding = 'a line that only makes the document long';\n");
    // The length up to the call is the zero-based offset of str_replace, so the expected Start is
    // this number plus 1.
    const int before = int(text.size());
    TChildForm* f = Doc(QStringLiteral("long.php"), text + QStringLiteral("str_replace($a, $b|"));
    EXPECT_EQ(Eval(QStringLiteral("var d = AutoComplete.GetFunctionData('PHP');"
                                  "[d.Name, d.Param, d.Start].join('|')")),
              QStringLiteral("str_replace|1|%1").arg(before + 1));
    EXPECT_EQ(Eval(QStringLiteral("AutoComplete.GetWordBeforeCursor('$')")), "$b");
    // Selected from the document's start to just after "$a": the call's first argument.
    f->Editor()->SetSelStart(0);
    // "str_replace(" is 12 characters and "$a" another 2, so the selection ends at before + 14,
    // ahead of the first comma. That is why Param is 0 here and was 1 with the caret after "$b".
    f->Editor()->SetSelLength(before + 14);
    EXPECT_EQ(Eval(QStringLiteral("var d = AutoComplete.GetFunctionData('PHP');"
                                  "[d.Name, d.Param, d.Start].join('|')")),
              QStringLiteral("str_replace|0|%1").arg(before + 1));
}

TEST_F(LanguageApiTest, FormatActiveParamMarksTheParameter) {
    Doc(QStringLiteral("h.php"), QStringLiteral("<?php\n|"));
    const QString s = QStringLiteral("str_replace($search, $replace, $subject)");
    for (int param : {0, 1, 2}) {
        const QString rtf =
            Eval(QStringLiteral("AutoComplete.FormatActiveParam('%1', %2)").arg(s).arg(param));
        EXPECT_EQ(rtf, FormatParamHintRtf(s, param, QString()));
        // Cuts out the text between the first bold mark and the next closing brace. If nothing is
        // bold the result is empty, and the check for the parameter's name fails.
        const QString bold = rtf.section(QStringLiteral("{\\b "), 1).section(u'}', 0, 0);
        EXPECT_TRUE(bold.contains(QStringList{"$search", "$replace", "$subject"}[param]))
            << rtf.toStdString();
    }
    // Text without a parameter list comes back unchanged, with no formatting added.
    EXPECT_EQ(Eval(QStringLiteral("AutoComplete.FormatActiveParam('plain', 0)")), "plain");
}

// A real completion: the plug-in's handler adds items through "AutoComplete" among the
// program's own, pictures them, and the open popup shows them in code-word order with those
// pictures, the program's items keeping theirs.
TEST_F(LanguageApiTest, PluginItemsShowWithTheirPicturesInThePopup) {
    AppSettings.AutoComplete = true;
    AppSettings.PHPAutoAC = true;
    auto actions = std::make_unique<TDataActions>();
    ConnectPluginSignalFirers(*Window, *actions);
    // The variable before starts at -1, so the test can tell that the handler ran. "aa_plugin" is
    // added after "zz_plugin" has its picture 4 and goes in ahead of it, so that picture has to
    // move along. The last line sets positions 4 and 5 of args, those of allow and images, because
    // assigning to the plain parameters would not reach the caller.
    Eval(QStringLiteral("Script.ConnectSignal('auto_complete', 'Fill');"
                        "var before = -1;"
                        "function Fill(code, ac, list, key, allow, images, args) {"
                        "  before = AutoComplete.Count(list);"
                        "  var i = AutoComplete.AddItem(list, 'zz_plugin', 'zz_plugin');"
                        "  AutoComplete.SetImageIndex(i, 4);"
                        "  i = AutoComplete.AddItem(list, 'aa_plugin', 'aa_plugin');"
                        "  AutoComplete.SetImageIndex(i, 9);"
                        "  list.Add('zzz_plain');"
                        "  args[4] = true; args[5] = true; }"));
    TChildForm* f = Open(QStringLiteral("c.php"), QString());
    LoadMarked(*f->Editor(), QStringLiteral("<?php\n$alpha = 1;\n$omega = 2;\n$|"));
    // The document was opened empty and got its text afterwards, so code data gathered earlier
    // must be dropped before completion can be expected to know $alpha and $omega.
    f->ResetCodeDataCache();
    InstallDocumentCompletion(*f);
    ChildFormManager->SetActiveChild(f);
    TEasyEdit& e = *f->Editor();
    // An earlier, longer list had a picture on every row: none of them stays.
    for (int i = 0; i < 60; ++i) {
        e.PopupWindow().Strings << QStringLiteral("earlier");
        e.PopupWindow().SetImageIndex(i, 12);
    }
    e.ExecAutoCompleteNow(u'$');
    ASSERT_TRUE(e.PopupListVisible());
    // The number of items the program had put in the list when the handler was entered: at least
    // $alpha and $omega. The handler adds three more, two through AddItem and one through the list
    // itself, hence before + 3 rows.
    const int before = Eval(QStringLiteral("before")).toInt();
    EXPECT_GE(before, 2);
    const QStringList rows = PopupRows(e);
    EXPECT_EQ(rows.size(), before + 3) << rows.join(u'|').toStdString();
    // In code-word order among the program's variables (code words without "$", capitals and
    // "_" before small letters), which keep their own pictures (none).
    const QString shown = rows.join(u'|');
    EXPECT_TRUE(shown.contains(QStringLiteral("$_SESSION #-1|aa_plugin #9|$alpha #-1|")))
        << shown.toStdString();
    // "zz_plugin" comes before "zzz_plain" because "_" (95) is lower than "z" (122). The plain
    // item was added without a code word or a picture, yet it takes its place in the order and
    // shows none.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("|$omega #-1|$this #-1|zz_plugin #4|zzz_plain #-1")))
        << shown.toStdString();
    // Code words and shown rows must stay parallel: the same index has to mean the same item in
    // both lists.
    EXPECT_EQ(e.PopupWindow().CodeStrings.indexOf(QStringLiteral("aa_plugin")),
              rows.indexOf(QStringLiteral("aa_plugin #9")));
    EXPECT_EQ(e.PopupWindow().CodeStrings.size(), e.PopupWindow().Strings.size());
    EXPECT_FALSE(e.PopupWindow().Images.isEmpty());
    e.HidePopupListBox();
    f->Editor()->SetModified(false);
    // The script's handlers are removed while the actions connected to the signals still exist;
    // only then are the actions destroyed.
    RemoveSignalEvents(PS.get());
    actions.reset();
}

// ---- AutoCompleteLibrary ------------------------------------------------------------------------

// Missing user files come from the program's data/libraries; the entries are stored (read back
// by the sqlite3 program), the library is listed once however often it is added, and completion
// offers its functions.
TEST_F(LanguageApiTest, LibraryRowsAreStoredListedOnceAndCompleted) {
    // The rows are checked with the external program, so without it the test is skipped rather
    // than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    // The sandbox must start without user files; otherwise their existence further down would not
    // prove that adding entries created them.
    ASSERT_FALSE(QFile::exists(Ini()));
    ASSERT_FALSE(QFile::exists(Db()));
    const QString shipped = ProgramFolder() + QStringLiteral("data/libraries/");
    Eval(QStringLiteral(
        "AutoCompleteLibrary.AddPHPEntry('AcmeLib', pitFunction, 'acme_greet', 'Greets.', '',"
        "  pscPublic, false, 'acme_greet ($name, $loud = false)', '', '', 'string');"
        "AutoCompleteLibrary.AddPHPEntry('AcmeLib', pitClass, 'AcmeClient', 'A client.', '',"
        "  pscUnknown, false, '', '', 'BaseClient', '');"
        "AutoCompleteLibrary.AddPHPEntry('AcmeLib', pitFunction, 'make', 'Builds.', '',"
        "  pscPublic, true, 'make ()', 'AcmeClient', 'BaseClient', 'AcmeClient');"));
    // Written once the script's call has returned, before any AddPHPLibrary.
    Settle();
    ASSERT_TRUE(QFile::exists(Ini()));
    ASSERT_TRUE(QFile::exists(Db()));
    // Adding entries alone does not list the library, so at this point the list file is still an
    // exact copy of the shipped one.
    EXPECT_EQ(Digest(Ini()), Digest(shipped + QStringLiteral("libraries.ini")));
    // Sorting by id gives the order in which the entries were added. quote() prints an empty text
    // as two single quotes and a missing value as NULL, so filepath is shown to be stored as empty
    // text. In the numbers, pitFunction is 3 and pitClass 2, pscPublic 2 and pscUnknown 0.
    EXPECT_EQ(
        Sqlite(QStringLiteral(
            "SELECT itemtype, libname, name, description, inheritance, scope, static,"
            " contents, classname, classextends, quote(filepath), returns FROM phpitems"
            " WHERE libname = 'AcmeLib' ORDER BY id")),
        QStringLiteral("3|AcmeLib|acme_greet|Greets.||2|0|acme_greet ($name, $loud = false)|||''|"
                       "string\n"
                       "2|AcmeLib|AcmeClient|A client.||0|0|||BaseClient|''|\n"
                       "3|AcmeLib|make|Builds.||2|1|make ()|AcmeClient|BaseClient|''|"
                       "AcmeClient"));
    // The shipped rows were copied with the file.
    QProcess shippedCount;
    // The Sqlite helper reads only the user's database, so the shipped one is counted with a
    // process of its own.
    shippedCount.start(QStringLiteral("sqlite3"),
                       {shipped + QStringLiteral("libraries.sqlite"),
                        QStringLiteral("SELECT count(*) FROM phpitems")});
    ASSERT_TRUE(shippedCount.waitForFinished(30000));
    EXPECT_EQ(Sqlite(QStringLiteral("SELECT count(*) FROM phpitems WHERE libname <> 'AcmeLib'")),
              QString::fromUtf8(shippedCount.readAllStandardOutput()).trimmed());

    Eval(QStringLiteral("AutoCompleteLibrary.AddPHPLibrary('AcmeLib');"
                        "AutoCompleteLibrary.AddPHPLibrary('AcmeLib');"));
    const QString ini = LinesOf(Ini());
    // Two calls were made, yet the line must occur once. The line breaks on both sides keep a
    // longer name or another key from being counted.
    EXPECT_EQ(ini.count(QStringLiteral("\nPHP=AcmeLib\n")), 1) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("[%ext_libraries]\nPHP=AcmeLib\n")))
        << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("[%AcmeLib]\nfiletype=PHP\nentries=libraries.sqlite\n"
                                            "objects=libraries.sqlite\n")))
        << ini.toStdString();
    // The shipped libraries stay listed.
    EXPECT_TRUE(ini.contains(QStringLiteral("1=Bootstrap 5#Laravel"))) << ini.toStdString();
    // The lookup already finds the new library, although this test has not yet called
    // LoadExternalLibraries itself.
    EXPECT_GE(IndexOfExternalLibrary(QStringLiteral("AcmeLib")), 0);
    EXPECT_GE(IndexOfExternalLibrary(QStringLiteral("Laravel")), 0);

    // Switched on in the Frameworks dialog, the library's functions are offered.
    TExtLibraryHooks hooks;
    // Only "AcmeLib" counts as enabled. The hooks are set before the libraries are loaded so that
    // the load can ask them.
    hooks.IsFrameworkEnabled = [](const QString& Name) { return Name == "AcmeLib"; };
    hooks.DocTypeName = &GetDocTypeName;
    hooks.DocTypeByName = &GetDocTypeByName;
    SetExtLibraryHooks(hooks);
    LoadExternalLibraries();
    AppSettings.AutoComplete = true;
    AppSettings.PHPAutoAC = true;
    TChildForm* f = Open(QStringLiteral("lib.php"), QString());
    LoadMarked(*f->Editor(), QStringLiteral("<?php\nacme_|"));
    f->ResetCodeDataCache();
    InstallDocumentCompletion(*f);
    ChildFormManager->SetActiveChild(f);
    f->Editor()->ExecAutoCompleteNow(u'_');
    ASSERT_TRUE(f->Editor()->PopupListVisible());
    const QStringList codes = f->Editor()->PopupWindow().CodeStrings;
    // The pattern is anchored at the start and ends at a word boundary, so a code word may carry
    // more text after the name. Exactly one match shows that adding the library twice does not
    // offer the function twice.
    EXPECT_EQ(codes.filter(QRegularExpression(QStringLiteral("^acme_greet\\b"))).size(), 1)
        << codes.join(u'|').toStdString();
    f->Editor()->HidePopupListBox();
    f->Editor()->SetModified(false);

    // Deleting takes the list lines and the rows away, and leaves the other libraries.
    Eval(QStringLiteral("AutoCompleteLibrary.DeleteLibrary('AcmeLib')"));
    // The name must be gone altogether, which covers both the line in the list and the library's
    // own section.
    EXPECT_FALSE(LinesOf(Ini()).contains(QStringLiteral("AcmeLib")));
    EXPECT_EQ(Sqlite(QStringLiteral("SELECT count(*) FROM phpitems WHERE libname = 'AcmeLib'")),
              "0");
    EXPECT_LT(IndexOfExternalLibrary(QStringLiteral("AcmeLib")), 0);
    EXPECT_GE(IndexOfExternalLibrary(QStringLiteral("Laravel")), 0);
}

// AddPHPLibrary makes the list section when the file has none; deleting a library nobody added,
// or one with an unusable name, changes no byte of either file.
TEST_F(LanguageApiTest, LibraryListEdges) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Ini()).path()));
    // The list file exists but lacks the list section, so AddPHPLibrary has to create it and leave
    // the foreign section as it is.
    WriteFile(Ini(), "[%Other]\nfiletype=HTML\n");
    Eval(QStringLiteral("AutoCompleteLibrary.AddPHPLibrary('Fresh')"));
    const QString ini = LinesOf(Ini());
    EXPECT_EQ(ini.count(QStringLiteral("PHP=Fresh")), 1) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("[%ext_libraries]\nPHP=Fresh\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("[%Other]\nfiletype=HTML\n"))) << ini.toStdString();
    // The database was missing and came from the program's copy.
    ASSERT_TRUE(QFile::exists(Db()));

    // Both digests are taken after "Fresh" was added, so they are the state that each refused call
    // below must leave untouched.
    const QByteArray iniBefore = Digest(Ini());
    const QByteArray dbBefore = Digest(Db());
    for (const char* name : {"Nobody", "", "Bad\nPHP=Injected", "[x]", "a#b"}) {
        SCOPED_TRACE(name);
        // The name is handed over as a global variable and not pasted into the source, so a line
        // break in it reaches the call as it is. "#" separates names within a line of the list and
        // brackets mark a section, which makes such names unusable.
        PS->Engine().globalObject().setProperty(QStringLiteral("N"), QString::fromUtf8(name));
        Eval(QStringLiteral("AutoCompleteLibrary.DeleteLibrary(N)"));
        EXPECT_EQ(Digest(Ini()), iniBefore);
        EXPECT_EQ(Digest(Db()), dbBefore);
    }
    // A name that would split the list's lines is not written either.
    for (const char* name : {"Bad\nPHP=Injected", "Two#Names", "[x]", " "}) {
        SCOPED_TRACE(name);
        PS->Engine().globalObject().setProperty(QStringLiteral("N"), QString::fromUtf8(name));
        Eval(QStringLiteral("AutoCompleteLibrary.AddPHPLibrary(N)"));
        // After each refused name the list must still be the one that holds "Fresh" and nothing
        // new.
        EXPECT_EQ(Digest(Ini()), iniBefore);
    }
}

// Rows are written however the plug-in ends: unloaded right after adding them, they are stored.
TEST_F(LanguageApiTest, RowsOfAnUnloadedPluginAreStored) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    // The names run from LATE_0 to LATE_249. The count shows that none of the 250 rows is lost,
    // and LATE_0 is the smallest name in text order, so the first row is known to be there too.
    Eval(QStringLiteral("for (var i = 0; i < 250; ++i)"
                        "  AutoCompleteLibrary.AddPHPEntry('Late', pitConstant, 'LATE_' + i, '',"
                        "  '', pscPublic, false, '', '', '', 'int');"));
    // The script is destroyed without letting pending work run first, so rows still waiting have
    // to be written as part of the unloading.
    PS.reset();
    EXPECT_EQ(Sqlite(QStringLiteral("SELECT count(*), min(name) FROM phpitems "
                                    "WHERE libname = 'Late'")),
              "250|LATE_0");
}

// A library database that is none (damaged) takes no rows and raises nothing in the script: the
// file stays as it was, and the library is still listed.
TEST_F(LanguageApiTest, ADamagedDatabaseTakesNoRowsAndRaisesNothing) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Db()).path()));
    // An SQLite file begins with a fixed header text, so 8192 times "x" cannot be opened as a
    // database. As the file exists, it does not count as missing and must not be replaced by the
    // shipped copy.
    const QByteArray garbage(8192, 'x');
    WriteFile(Db(), garbage);
    // The value of the script is its last expression, so "done" comes back only if none of the
    // three calls before it raised an error.
    EXPECT_EQ(Eval(QStringLiteral(
                  "AutoCompleteLibrary.AddPHPEntry('Broken', pitFunction, 'broken_fn', '', '',"
                  "  pscPublic, false, 'broken_fn ()', '', '', '');"
                  "AutoCompleteLibrary.AddPHPLibrary('Broken');"
                  "AutoCompleteLibrary.DeleteLibrary('Other'); 'done'")),
              "done");
    // The file is compared byte by byte with what was written, since the sqlite3 program could not
    // read it.
    QFile db(Db());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), garbage);
    EXPECT_TRUE(LinesOf(Ini()).contains(QStringLiteral("[%ext_libraries]\nPHP=Broken\n")))
        << LinesOf(Ini()).toStdString();
}
