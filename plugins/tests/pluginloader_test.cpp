// The plug-in loader on plug-in folders written for each test: the manifest, what is loaded and
// what only listed, safe mode, the crash guard's question, the error rows of the Output panel,
// unloading (also from the plug-in's own call), the runaway-script watchdog and the crash note.
// And the source precompiler on its own.
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "platform/qmlistview.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "plugins/precompiler.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/crashreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Each loader test writes real plug-in folders into a temporary directory, loads them, and then
// compares the loader's answer with the plug-in lists, the manifest read again from disk and the
// rows of the Output panel. The lists, the prompt handler and the script time limit are shared by
// the whole program, so the fixture prepares them before a test and puts them back after it. Where
// a test has to act in the middle of a script's call, the script reaches C++ through a TBridge
// object. The precompiler table needs none of this, only a folder for its include files.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Makes missing parent folders first, so callers can name a file in a folder that does not exist
// yet. Truncate replaces an older file of that name, which the loops below rely on when they write
// the same plug-in again. A failed ASSERT_TRUE leaves only this helper: the test is marked failed
// but its body runs on. The file is closed when f goes out of scope, so it can be read as soon as
// this returns.
void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// ---- the precompiler -------------------------------------------------------------------------

constexpr int Build = 9000;

// The same text with every byte but line breaks from From up to To blanked.
QString Blanked(const QString& Text, const QString& From, const QString& To) {
    // Works on UTF-8 bytes, not on characters, because the precompiler is expected to keep byte
    // lengths: a removed "ü" leaves two blanks and a removed "€" three.
    QByteArray b = Text.toUtf8();
    const qsizetype start = b.indexOf(From.toUtf8());
    // The search for To begins at From, so an earlier match of To is passed over, and To itself is
    // blanked too. From and To must both occur in Text.
    const qsizetype end = b.indexOf(To.toUtf8(), start) + To.toUtf8().size();
    for (qsizetype i = start; i < end; ++i)
        if (b[i] != '\n' && b[i] != '\r')
            b[i] = ' ';
    return QString::fromUtf8(b);
}

// One row of the table. Error comes last with a default, so rows that expect a result can leave it
// out.
struct TPrecompileCase {
    const char* Name;
    QString Source;
    std::map<QString, QByteArray> Files; // of the plug-in folder
    // An error row may leave this empty when its message holds the path of the temporary folder;
    // the loop then looks only for the name of the include file.
    QString Expected;                    // the result, or the error's message when Error
    bool Error = false;
};

TEST(Precompiler, DirectivesAsATable) {
    // These sources are named because their rows use them twice, once as input and once to work
    // out the expected text with Blanked().
    const QString removed = QStringLiteral("a\n/*$IF build < 9000*/\nold();\n/*$IFEND*/\nb();\n");
    // The outer condition 9000 < 9000 is false and the inner 9000 > 1 is true. The inner block
    // must go all the same, so the expected text is blanked through both IFENDs and only "z" and
    // the line breaks remain.
    const QString outerFalse =
        QStringLiteral("/*$IF build < 9000*/x\n/*$IF build > 1*/y\n/*$IFEND*/\n/*$IFEND*/z");
    // Here only the inner condition 9000 = 1 is false. Blanking ends at the first IFEND, which
    // closes the inner block; the outer directives and "x" stay.
    const QString innerFalse =
        QStringLiteral("/*$IF build > 1*/x\n/*$IF build = 1*/y\n/*$IFEND*/\n/*$IFEND*/z");
    // Characters of two and three bytes stand before, inside and after the removed block, so an
    // offset counted in characters would blank the wrong place.
    const QString nonAscii = QStringLiteral("ä = 'ö';/*$IF build != 9000*/ü\n€/*$IFEND*/ß");
    // The file gone.js is never written: bringing it in would throw, so the row passes only if
    // includes inside a removed block are left alone. The b.js directive after the block is still
    // expanded, which adds the "B" at the end.
    const QString includeRemoved =
        QStringLiteral("/*$IF build <= 8999*//*$INCLUDE gone.js*//*$IFEND*/\n/*$INCLUDE b.js*/");
    const std::vector<TPrecompileCase> cases = {
        {"no directive comes back unchanged",
         QStringLiteral("var a = '/*';\n// x */\n"),
         {},
         QStringLiteral("var a = '/*';\n// x */\n")},
        {"a true block keeps its directives",
         QStringLiteral("/*$IF build >= 9000*/x/*$IFEND*/"),
         {},
         QStringLiteral("/*$IF build >= 9000*/x/*$IFEND*/")},
        {"a false block is blanked with its line breaks kept",
         removed,
         {},
         Blanked(removed, QStringLiteral("/*$IF"), QStringLiteral("/*$IFEND*/"))},
        {"every operator: <> false",
         QStringLiteral("/*$IF build <> 9000*/x/*$IFEND*/"),
         {},
         QString(32, QLatin1Char(' '))},
        {"another word keeps the block",
         QStringLiteral("/*$IF version < 1*/x/*$IFEND*/"),
         {},
         QStringLiteral("/*$IF version < 1*/x/*$IFEND*/")},
        {"no blanks: the whole run is the word",
         QStringLiteral("/*$IF build<1*/x/*$IFEND*/"),
         {},
         QStringLiteral("/*$IF build<1*/x/*$IFEND*/")},
        {"an inner false block alone",
         innerFalse,
         {},
         Blanked(innerFalse, QStringLiteral("/*$IF build = 1"), QStringLiteral("/*$IFEND*/"))},
        {"an inner true block goes with its false outer one",
         outerFalse,
         {},
         Blanked(outerFalse, QStringLiteral("/*$IF build < 9000"),
                 QStringLiteral("/*$IFEND*/\n/*$IFEND*/"))},
        {"byte lengths on non-ASCII text",
         nonAscii,
         {},
         Blanked(nonAscii, QStringLiteral("/*$IF"), QStringLiteral("/*$IFEND*/"))},
        {"two includes, each after its own directive, one nesting a third",
         QStringLiteral("1/*$INCLUDE a.js*/2/*$INCLUDE b.js*/3"),
         {{QStringLiteral("a.js"), "A/*$INCLUDE c.js*/"},
          {QStringLiteral("b.js"), "B"},
          {QStringLiteral("c.js"), "\xC3\xA4"}},
         QStringLiteral("1/*$INCLUDE a.js*/A/*$INCLUDE c.js*/ä2/*$INCLUDE b.js*/B3")},
        {"an include in a removed block is not brought in",
         includeRemoved,
         {{QStringLiteral("b.js"), "B"}},
         Blanked(includeRemoved, QStringLiteral("/*$IF"), QStringLiteral("/*$IFEND*/")) +
             QStringLiteral("B")},
        {"an include of itself stops",
         QStringLiteral("/*$INCLUDE a.js*/"),
         {{QStringLiteral("a.js"), "/*$INCLUDE b.js*/"},
          {QStringLiteral("b.js"), "/*$INCLUDE a.js*/"}},
         QStringLiteral("Recursive include of a.js"),
         true},
        {"a missing include", QStringLiteral("/*$INCLUDE none.js*/"), {}, {}, true},
        {"lower case directive",
         QStringLiteral("/*$if build > 1*/x/*$IFEND*/"),
         {},
         QStringLiteral("Unknown compiler directive /*$if build > 1*/"),
         true},
        {"a directive in a string counts",
         QStringLiteral("s = '/*$X*/';"),
         {},
         QStringLiteral("Unknown compiler directive /*$X*/"),
         true},
        {"IFEND without IF",
         QStringLiteral("x/*$IFEND*/"),
         {},
         QStringLiteral("Unexpected /*$IFEND*/"),
         true},
        {"IF without IFEND",
         QStringLiteral("/*$IF version = 1*/x"),
         {},
         QStringLiteral("Missing IFEND compiler directive"),
         true},
        {"no number",
         QStringLiteral("/*$IF build > next*/x/*$IFEND*/"),
         {},
         QStringLiteral("Invalid reference number for /*$IF build > next*/"),
         true},
        {"-1 is no number",
         QStringLiteral("/*$IF build > -1*/x/*$IFEND*/"),
         {},
         QStringLiteral("Invalid reference number for /*$IF build > -1*/"),
         true},
        {"an unknown operator",
         QStringLiteral("/*$IF build => 1*/x/*$IFEND*/"),
         {},
         QStringLiteral("Invalid comparison sign =>"),
         true},
    };
    // A result and an exception are both checked against Error, so a row fails when it throws
    // unexpectedly and also when an expected error does not come.
    for (const TPrecompileCase& c : cases) {
        // A new folder for each row, so an include file of one row cannot satisfy a directive of
        // another.
        QTemporaryDir dir;
        for (const auto& [name, bytes] : c.Files)
            WriteFile(dir.filePath(name), bytes);
        // The folder is handed over with its closing slash, the same form the plug-in folders have
        // in the loader tests.
        const QString folder = dir.path() + QLatin1Char('/');
        try {
            const QString result = PrecompilePluginScript(c.Source, folder, Build);
            EXPECT_FALSE(c.Error) << c.Name;
            EXPECT_EQ(result, c.Expected) << c.Name;
            // Kept and removed parts keep their byte length, so the lines stay where they were.
            if (c.Files.empty()) {
                // Only for rows without files, since an include adds its text after the directive
                // and makes the result longer.
                EXPECT_EQ(result.toUtf8().size(), c.Source.toUtf8().size()) << c.Name;
            }
        } catch (const TPrecompileError& e) {
            EXPECT_TRUE(c.Error) << c.Name << ": " << e.what();
            if (c.Error && !c.Expected.isEmpty()) {
                EXPECT_EQ(e.Text(), c.Expected) << c.Name;
            }
            // The one row without an expected message is the missing include, where the file name
            // is the part that does not depend on the temporary folder.
            if (c.Error && c.Expected.isEmpty()) {
                EXPECT_TRUE(e.Text().contains(QStringLiteral("none.js"))) << e.what();
            }
        }
    }
}

// ---- the loader ------------------------------------------------------------------------------

// A call from a plug-in's script into the program: runs what the test put there.
class TBridge : public QObject {
    Q_OBJECT
public:
    // May be left empty; call() then returns a default QJSValue, which the script sees as
    // undefined.
    std::function<QJSValue()> OnCall;
    Q_INVOKABLE QJSValue call() { return OnCall ? OnCall() : QJSValue(); }
};

class PluginLoader : public ::testing::Test {
protected:
    // The prompt handler is replaced so that no question waits for a user. It notes each question
    // as "caption|text", checks that Yes, No and Cancel are offered, and answers with Reply, which
    // a test sets before it loads.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FPanel = std::make_unique<TpnOutput>();
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons Buttons) {
            Questions << Caption + QLatin1Char('|') + Text;
            EXPECT_EQ(Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            return Reply;
        };
        SetPluginsAppReady(true);
    }
    // Plug-ins are unloaded first, while the panel and the temporary folder still exist; the
    // fixture's members are destroyed only after TearDown(). The prompt handler holds a pointer to
    // this fixture and must be replaced before the fixture is gone. The time limit is in
    // milliseconds and is put back because the watchdog test lowers it.
    void TearDown() override {
        UnloadAllPlugins();
        UserPrompts() = TUserPrompts();
        SetScriptTimeLimit(5000);
    }

    QString Folder(const QString& Name) const { return FDir.filePath(Name) + QLatin1Char('/'); }
    // A plug-in folder: its manifest lines (under the section) and files.
    QString Plugin(const QString& Name, const QString& Manifest,
                   const std::map<QString, QByteArray>& Files) {
        // Files of an earlier call with the same name are overwritten but not removed, so a test
        // that must not see old files needs another name or has to delete the folder. The returned
        // path ends in a slash and can be joined with a file name directly.
        const QString folder = Folder(Name);
        WriteFile(folder + QStringLiteral("plugin.ini"),
                  "[Quillmere Larkwell Plugin]\n" + Manifest.toUtf8() + "\n");
        for (const auto& [name, bytes] : Files)
            WriteFile(folder + name, bytes);
        return folder;
    }
    // An enabled JavaScript plug-in of that name with the entry text.
    QString JsPlugin(const QString& Name, const QByteArray& Script) {
        // Folder and plug-in get the same name, and with no entry key in the manifest the loader
        // is expected to take init.js.
        return Plugin(Name, QStringLiteral("name=%1\nenabled=1").arg(Name),
                      {{QStringLiteral("init.js"), Script}});
    }
    // Reads the file anew on each call, so a check sees what the loader has really written and not
    // what it holds in memory.
    static QString Manifest(const QString& Folder, const QString& Key) {
        return TMemDataFile(Folder + QStringLiteral("plugin.ini"))
            .ReadString(QStringLiteral("Quillmere Larkwell Plugin"), Key);
    }
    // Gives null in two cases: no plug-in of that name is listed, or it is listed but not loaded.
    // Tests that need to tell them apart ask FindPluginInfo() as well.
    static TPluginScript* Script(const QString& Name) {
        const int i = FindPluginInfo(Name);
        return i < 0 ? nullptr : PluginInfos()[size_t(i)].PS;
    }
    // The first header text counts only if the list has as many columns as the plug-in layout.
    // With any other layout the result is empty, and a comparison with the plug-in column's title
    // fails.
    QString Column() const {
        return FPanel->lvOutput()->columnCount() == PluginOutputColumns().size()
                   ? FPanel->lvOutput()->headerItem()->text(0)
                   : QString();
    }
    // The first column of the top-level rows in their order, so comparing the whole list also
    // proves that there are no further rows.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < FPanel->lvOutput()->topLevelItemCount(); ++i)
            rows << FPanel->lvOutput()->topLevelItem(i)->text(0);
        return rows;
    }

    // Declared before the panel and therefore destroyed after it; its destructor deletes the
    // folders the test has written.
    QTemporaryDir FDir;
    std::unique_ptr<TpnOutput> FPanel;
    QStringList Questions;
    // No is the default, so a test that does not set a reply lets a plug-in with a crash mark
    // load.
    QMessageBox::StandardButton Reply = QMessageBox::No;
};

TEST_F(PluginLoader, WhatIsLoadedAndWhatOnlyListed) {
    struct TCase {
        const char* Name;
        QString Manifest;
        // The name of the file that is written, not of the one the manifest asks for. The "missing
        // entry file" row uses the difference: it writes init.js while its manifest names
        // other.js.
        QString Entry;
        bool Listed;
        bool Loaded;
        // Rows expected when the plug-in is not loaded. A loaded one is expected to have exactly
        // one, the "ran" of its own script.
        int Rows;
    };
    // The lang value is compared with its letter case, so "fs" loads and "FS" is not even listed,
    // while the extension of the entry is not: "Main.Js" loads. An entry of another kind is listed
    // and explained in one row, but only if the plug-in is enabled.
    const std::vector<TCase> cases = {
        {"enabled js", QStringLiteral("enabled=1"), QStringLiteral("init.js"), true, true, 0},
        {"no enabled key", QString(), QStringLiteral("init.js"), true, false, 0},
        {"lang FS", QStringLiteral("enabled=1\nlang=FS"), QStringLiteral("init.js"), false, false,
         0},
        {"lang js", QStringLiteral("enabled=1\nlang=js"), QStringLiteral("init.js"), false, false,
         0},
        {"lang fs", QStringLiteral("enabled=1\nlang=fs"), QStringLiteral("init.js"), true, true, 0},
        {".Js entry", QStringLiteral("enabled=1\nentry=Main.Js"), QStringLiteral("Main.Js"), true,
         true, 0},
        {".pas entry", QStringLiteral("enabled=1\nentry=init.pas"), QStringLiteral("init.pas"),
         true, false, 1},
        {".cpp entry", QStringLiteral("enabled=1\nentry=init.cpp"), QStringLiteral("init.cpp"),
         true, false, 1},
        {"no extension", QStringLiteral("enabled=1\nentry=init"), QStringLiteral("init"), true,
         false, 1},
        {"disabled .pas says nothing", QStringLiteral("entry=init.pas"), QStringLiteral("init.pas"),
         true, false, 0},
        {"missing entry file", QStringLiteral("enabled=1\nentry=other.js"),
         QStringLiteral("init.js"), false, false, 0},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // The lists and the panel carry over between rows of the table, and the counts below are
        // absolute, so both are emptied first.
        UnloadAllPlugins();
        FPanel->lvOutput()->clear();
        // A new name means a new folder too, so an init.js from an earlier row cannot stand in for
        // a missing entry file.
        const QString name = QStringLiteral("p%1").arg(++n);
        const QString folder = Plugin(name, QStringLiteral("name=%1\n").arg(name) + c.Manifest,
                                      {{c.Entry, "Script.Message('ran');"}});
        const bool result = LoadPlugin(folder, false, true);
        EXPECT_EQ(result, c.Loaded) << c.Name;
        const int i = FindPluginInfo(name);
        EXPECT_EQ(i >= 0, c.Listed) << c.Name;
        if (i >= 0) {
            // A plug-in that cannot run is listed as not enabled although its manifest says
            // enabled=1; the check of the manifest further down shows that the file itself is left
            // as it was.
            EXPECT_EQ(PluginInfos()[size_t(i)].Enabled, c.Loaded) << c.Name;
            EXPECT_EQ(PluginInfos()[size_t(i)].PS != nullptr, c.Loaded) << c.Name;
        }
        EXPECT_EQ(LoadedPlugins().size(), c.Loaded ? 1u : 0u) << c.Name;
        // A loaded plug-in's main program ran ("Messages"); the others wrote their one line.
        EXPECT_EQ(Rows().size(), c.Loaded ? 1 : c.Rows) << c.Name << Rows().join('|').toStdString();
        if (c.Loaded) {
            EXPECT_EQ(Rows().value(0), QStringLiteral("ran")) << c.Name;
        }
        // For the seventh row, the .pas entry, the text has to begin with: Plugin "p7": and go on
        // to say that it cannot run in this version.
        if (c.Rows) {
            EXPECT_EQ(Column(), PluginOutputColumns()[0]);
            EXPECT_TRUE(Rows().value(0).startsWith(QStringLiteral("Plugin \"%1\": ").arg(name)));
            EXPECT_TRUE(Rows().value(0).contains(QStringLiteral("cannot run in this version")));
            // The manifest is kept for a version that runs the dialect.
            EXPECT_EQ(Manifest(folder, QStringLiteral("enabled")), QStringLiteral("1"));
        }
        // Compared with "1" and not with "0", because a plug-in that was never started may have no
        // such key at all.
        EXPECT_NE(Manifest(folder, QStringLiteral("loading")), QStringLiteral("1")) << c.Name;
    }
    // A folder with neither manifest nor name is no plug-in.
    WriteFile(Folder(QStringLiteral("empty")) + QStringLiteral("init.js"), "x");
    EXPECT_FALSE(LoadPlugin(Folder(QStringLiteral("empty")), false, true));
    // This folder has a manifest and an entry file but no name key. It must not end up in the list
    // under an empty name either.
    const QString noName = Plugin(QStringLiteral("noname"), QStringLiteral("enabled=1"),
                                  {{QStringLiteral("init.js"), "x"}});
    EXPECT_FALSE(LoadPlugin(noName, false, true));
    EXPECT_EQ(FindPluginInfo(QString()), -1);
}

TEST_F(PluginLoader, TheManifestIsReadWithItsDefaultsAndAboutUnescaped) {
    const QString folder =
        Plugin(QStringLiteral("about"),
               QStringLiteral("name=About\nversion=1.2\nabout=one\\ntwo\\Nthree \\\\ C:\\\\new"),
               {{QStringLiteral("init.js"), ""}, {QStringLiteral("properties.ini"), ""}});
    // Not loaded, since the manifest has no enabled key, but listed, which is all the checks of
    // its fields need.
    EXPECT_FALSE(LoadPlugin(folder, false, true));
    // A reference into the loader's list, so it is used only before the next LoadPlugin(), which
    // may change that list.
    const TPluginInfo& info = PluginInfos().at(size_t(FindPluginInfo(QStringLiteral("About"))));
    EXPECT_EQ(info.About, QStringLiteral("one\r\ntwo\r\nthree \\ C:\\new"));
    EXPECT_EQ(info.Author, QStringLiteral("Unknown"));
    EXPECT_EQ(info.Version, QStringLiteral("1.2"));
    EXPECT_EQ(info.Ini, folder + QStringLiteral("plugin.ini"));
    EXPECT_TRUE(info.HasOptions);
    // Forced on (install, Enable): written at once and loaded.
    EXPECT_TRUE(LoadPlugin(folder, true, true));
    EXPECT_EQ(Manifest(folder, QStringLiteral("enabled")), QStringLiteral("1"));
    EXPECT_EQ(PluginInfos().size(), 1u);
}

// Every error of the source, each in its exact row under "Script Errors and Warnings"; the
// plug-in counts as loaded all the same.
TEST_F(PluginLoader, ErrorRowsOfTheSource) {
    const QByteArray syntax = "var a = 1;\n\nfoo(;\n";
    // The wording of a syntax error belongs to the Qt version in use. A plain engine is asked for
    // it, so the test fixes only what the loader adds: the plug-in's name, the line and the
    // prefix.
    QJSEngine oracle;
    const QString syntaxMessage =
        oracle.evaluate(QString::fromUtf8(syntax)).property(QStringLiteral("message")).toString();
    struct TCase {
        const char* Name;
        QByteArray Script;
        QString Row;
    };
    const std::vector<TCase> cases = {
        {"compile error", syntax, QStringLiteral("Line 3:  Compile error: ") + syntaxMessage},
        {"compile error after a removed block keeps its line",
         "/*$IF build < 0*/\n\n\n/*$IFEND*/\nfoo(;\n",
         QStringLiteral("Line 5:  Compile error: ") + syntaxMessage},
        {"error of the main program", "var a = 1;\nthrow new Error('bad start');\n",
         QStringLiteral("Line 2: bad start")},
        {"a thrown text", "\n\nthrow 'plain';\n", QStringLiteral("Line 3: plain")},
        {"precompiler", "x/*$IFEND*/", QStringLiteral("Precompiler error: Unexpected /*$IFEND*/")},
        {"missing include", "/*$INCLUDE lost.js*/",
         QStringLiteral("Precompiler error: Cannot open file \"%1\". The file does not exist.")
             .arg(QDir::toNativeSeparators(Folder(QStringLiteral("bad")) +
                                           QStringLiteral("lost.js")))},
    };
    for (const TCase& c : cases) {
        UnloadAllPlugins();
        FPanel->lvOutput()->clear();
        const QString folder = JsPlugin(QStringLiteral("bad"), c.Script);
        EXPECT_TRUE(LoadPlugin(folder, false, true)) << c.Name;
        EXPECT_EQ(Column(), PluginOutputColumns()[0]) << c.Name;
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Plugin \"bad\": ") + c.Row}) << c.Name;
        // The script object exists even when its source could not be compiled.
        EXPECT_NE(Script(QStringLiteral("bad")), nullptr) << c.Name;
        // A script error is no crash: the start came to its end, so the mark is cleared and the
        // next start has nothing to ask.
        EXPECT_EQ(Manifest(folder, QStringLiteral("loading")), QStringLiteral("0")) << c.Name;
    }
}

// Messages and errors share one list, each row with its plug-in: none clears another, and
// ClearMessages takes only the plug-in's own rows away.
TEST_F(PluginLoader, OutputRowsShareOneListWithTheirPlugin) {
    JsPlugin(QStringLiteral("talk"),
             "Script.Message('one');\nScript.Message('two');\nthrow new Error('three');");
    JsPlugin(QStringLiteral("other"), "Script.Message('mine');");
    LoadPlugin(Folder(QStringLiteral("talk")), false, true);
    LoadPlugin(Folder(QStringLiteral("other")), false, true);
    // The error of "talk" stands between its own messages and that of "other", so rows are
    // appended in the order they arise, whatever their kind.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("one"), QStringLiteral("two"),
                                   QStringLiteral("Plugin \"talk\": Line 3: three"),
                                   QStringLiteral("mine")}));
    QStringList sources;
    for (int i = 0; i < FPanel->lvOutput()->topLevelItemCount(); ++i)
        sources << FPanel->lvOutput()->topLevelItem(i)->text(1);
    EXPECT_EQ(sources, (QStringList{QStringLiteral("talk"), QStringLiteral("talk"),
                                    QStringLiteral("talk"), QStringLiteral("other")}));
    // The same message twice in a row gives one new row, not two: four rows become five, and the
    // third column of the new one counts 2.
    Script(QStringLiteral("talk"))->Engine().evaluate(QStringLiteral("Script.Message('four')"));
    Script(QStringLiteral("talk"))->Engine().evaluate(QStringLiteral("Script.Message('four')"));
    EXPECT_EQ(Column(), PluginOutputColumns()[0]);
    EXPECT_EQ(Rows().size(), 5);
    EXPECT_EQ(FPanel->lvOutput()->topLevelItem(4)->text(2), QStringLiteral("2"));
    // Takes away four rows of "talk", its error row among them, and leaves the one of "other". The
    // next message is then appended after that row.
    Script(QStringLiteral("talk"))->Engine().evaluate(QStringLiteral("Script.ClearMessages()"));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("mine")});
    Script(QStringLiteral("talk"))->Engine().evaluate(QStringLiteral("Script.Message('six')"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("mine"), QStringLiteral("six")}));
}

// "loading" found 1: the last start crashed in the plug-in's initialisation. Yes disables it;
// No and Cancel load it again, and a start that ends cleanly clears the mark.
TEST_F(PluginLoader, TheCrashGuardAsks) {
    // Each round writes the manifest again, which brings back enabled=1 and loading=1 after the
    // load of the round before has changed them.
    for (const auto reply : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        UnloadAllPlugins();
        Questions.clear();
        Reply = reply;
        const QString folder =
            Plugin(QStringLiteral("crashy"), QStringLiteral("name=Crashy\nenabled=1\nloading=1"),
                   {{QStringLiteral("init.js"), "var a = 1;"}});
        const bool loaded = LoadPlugin(folder, false, true);
        // Comparing the whole list also proves that the question was asked exactly once.
        EXPECT_EQ(Questions,
                  QStringList{QStringLiteral(
                      "Corvel PHP|Plugin Crashy crashed during initialization on previous "
                      "application launch.\r\nWould you like to disable it?")});
        EXPECT_EQ(loaded, reply != QMessageBox::Yes);
        EXPECT_EQ(Manifest(folder, QStringLiteral("enabled")),
                  reply == QMessageBox::Yes ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(Manifest(folder, QStringLiteral("loading")), QStringLiteral("0"));
        // A plug-in disabled by the answer stays in the list. The index is checked here because
        // the next line uses it without a test.
        ASSERT_GE(FindPluginInfo(QStringLiteral("Crashy")), 0);
        EXPECT_EQ(PluginInfos()[size_t(FindPluginInfo(QStringLiteral("Crashy")))].Enabled,
                  reply != QMessageBox::Yes);
    }
}

// A crash in a plug-in's command or signal handler left its folder beside the crash report: the
// next start asks about that plug-in once; Yes disables it, No and Cancel load it again, and the
// mark is gone either way. Another plug-in is not asked about.
TEST_F(PluginLoader, ACrashInAHandlerIsAskedAboutAtTheNextStart) {
    // The test moves the program's folders by way of environment variables. The old values are
    // kept to be put back at the end; a variable that was not set comes back from qgetenv() as a
    // null array, which is different from an empty one.
    std::map<std::string, QByteArray> saved;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        saved[var] = qgetenv(var);
        qputenv(var, (FDir.path() + "/user/" + var).toUtf8());
    }
    PortableMode = false;
    InitAppFolders();
    // Stops here unless the logs folder lies in the temporary directory, since the test goes on to
    // create and write files there.
    ASSERT_TRUE(LogsFolder().startsWith(FDir.path()));
    QDir().mkpath(LogsFolder());
    const QString plugins = FDir.path() + QStringLiteral("/plugins/");
    for (const auto reply : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        UnloadAllPlugins();
        Questions.clear();
        Reply = reply;
        // A Yes in the first round leaves enabled=0 in the manifest, so both plug-ins are written
        // anew for each reply.
        QDir(plugins).removeRecursively();
        const QString crashy = plugins + QStringLiteral("crashy/");
        for (const QString& name : {QStringLiteral("crashy"), QStringLiteral("quiet")}) {
            QDir().mkpath(plugins + name);
            QFile ini(plugins + name + QStringLiteral("/plugin.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(("[Quillmere Larkwell Plugin]\nname=" + name + "\nenabled=1\n").toUtf8());
            ini.close();
            // Opening the file is enough: an empty init.js is a valid main program.
            QFile js(plugins + name + QStringLiteral("/init.js"));
            ASSERT_TRUE(js.open(QIODevice::WriteOnly));
        }
        // The mark is a file in the logs folder that holds the path of the plug-in's folder,
        // closing slash included.
        QFile culprit(CrashCulpritFile(LogsFolder()));
        ASSERT_TRUE(culprit.open(QIODevice::WriteOnly));
        culprit.write(crashy.toUtf8());
        // The object lives on to the end of the round, so it must be closed here: until then the
        // path may still sit in the write buffer and the loader would read an empty file.
        culprit.close();
        LoadAllPlugins({}, plugins);
        EXPECT_EQ(Questions, QStringList{QStringLiteral(
                                 "Corvel PHP|Plugin crashy crashed the program on previous "
                                 "application launch.\r\nWould you like to disable it?")});
        EXPECT_EQ(Manifest(crashy, QStringLiteral("enabled")),
                  reply == QMessageBox::Yes ? QStringLiteral("0") : QStringLiteral("1"));
        // With Yes only "quiet" is loaded; with No and Cancel it is both.
        EXPECT_EQ(LoadedPlugins().size(), reply == QMessageBox::Yes ? 1u : 2u);
        EXPECT_FALSE(QFileInfo::exists(CrashCulpritFile(LogsFolder())));
        // The start after that asks nothing.
        UnloadAllPlugins();
        Questions.clear();
        LoadAllPlugins({}, plugins);
        EXPECT_TRUE(Questions.isEmpty());
    }
    UnloadAllPlugins();
    // A variable that was not set before is removed again and not set to an empty text, which
    // other code could treat differently.
    for (const auto& [var, value] : saved)
        if (value.isNull())
            qunsetenv(var.c_str());
        else
            qputenv(var.c_str(), value);
}

// While the main program runs, the mark is on disk: a crash there is found at the next start.
TEST_F(PluginLoader, TheLoadingMarkIsOnDiskWhileTheMainProgramRuns) {
    const QString folder = JsPlugin(QStringLiteral("mark"), "Script.Message('running');");
    QStringList during;
    // Script.Message() adds its row while the main program is still running, so this handler reads
    // the manifest from disk at that very moment. One message gives one reading.
    QObject::connect(FPanel->lvOutput()->model(), &QAbstractItemModel::rowsInserted, FPanel.get(),
                     [&] { during << Manifest(folder, QStringLiteral("loading")); });
    EXPECT_TRUE(LoadPlugin(folder, false, true));
    EXPECT_EQ(during, QStringList{QStringLiteral("1")});
    EXPECT_EQ(Manifest(folder, QStringLiteral("loading")), QStringLiteral("0"));
}

TEST_F(PluginLoader, TwoFoldersWithOneNameShareTheEntry) {
    // Both folders are loaded and both scripts stay alive, but the list has a single entry for the
    // name, and the folder loaded later takes it over: its version 2 and its script replace those
    // of the first.
    const QString first = JsPlugin(QStringLiteral("a"), "");
    const QString second =
        Plugin(QStringLiteral("b"), QStringLiteral("name=a\nenabled=1\nversion=2"),
               {{QStringLiteral("init.js"), ""}});
    LoadAllPlugins({}, FDir.path() + QLatin1Char('/'));
    ASSERT_EQ(PluginInfos().size(), 1u);
    ASSERT_EQ(LoadedPlugins().size(), 2u);
    EXPECT_EQ(PluginInfos()[0].PS, LoadedPlugins()[1]);
    EXPECT_EQ(PluginInfos()[0].PS->FPath, second);
    EXPECT_EQ(PluginInfos()[0].Version, QStringLiteral("2"));
    EXPECT_EQ(LoadedPlugins()[0]->FPath, first);
}

TEST_F(PluginLoader, SafeModeInAnyLetterCaseLoadsNothing) {
    // Neither "made" nor the folder in it exists yet, so the loader has to create more than one
    // level.
    const QString plugins = FDir.filePath(QStringLiteral("made/plugins")) + QLatin1Char('/');
    // The number tells how many plug-ins load once one has been put into the folder. The switch is
    // found at any place among the arguments and in any letter case, but only with a single dash.
    const std::vector<std::pair<QStringList, size_t>> cases = {
        {{QStringLiteral("corvel"), QStringLiteral("-safe-mode")}, 0},
        {{QStringLiteral("-SAFE-MODE")}, 0},
        {{QStringLiteral("a.php"), QStringLiteral("-Safe-Mode"), QStringLiteral("b.php")}, 0},
        {{QStringLiteral("--safe-mode")}, 1},
        {{}, 1},
    };
    for (const auto& [arguments, count] : cases) {
        UnloadAllPlugins();
        // Deletes the plug-in of the round before, so each round starts with a missing folder and
        // the first load finds nothing.
        QDir(plugins).removeRecursively();
        LoadAllPlugins(arguments, plugins);
        EXPECT_EQ(LoadedPlugins().size(), 0u);
        if (count == 0)
            continue;
        // The folder is made when missing; a plug-in in it loads.
        EXPECT_TRUE(QFileInfo(plugins).isDir());
        WriteFile(plugins + QStringLiteral("p/plugin.ini"),
                  "[Quillmere Larkwell Plugin]\nname=p\nenabled=1\n");
        WriteFile(plugins + QStringLiteral("p/init.js"), "");
        LoadAllPlugins(arguments, plugins);
        EXPECT_EQ(LoadedPlugins().size(), count) << arguments.join(' ').toStdString();
    }
}

TEST_F(PluginLoader, UnloadingDisablesOrRemoves) {
    const QString folder = JsPlugin(QStringLiteral("gone"), "");
    ASSERT_TRUE(LoadPlugin(folder, false, true));
    // With only the first flag set the plug-in is disabled: the manifest gets enabled=0, the
    // script is gone, and the entry stays in the list.
    UnloadPlugin(Script(QStringLiteral("gone")), true, false, false);
    EXPECT_TRUE(LoadedPlugins().empty());
    EXPECT_EQ(Script(QStringLiteral("gone")), nullptr);
    EXPECT_FALSE(PluginInfos().at(0).Enabled);
    EXPECT_EQ(Manifest(folder, QStringLiteral("enabled")), QStringLiteral("0"));

    // The manifest now says enabled=0, so loading has to be forced.
    ASSERT_TRUE(LoadPlugin(folder, true, true));
    // With the other two flags set the entry leaves the list and the folder is deleted from disk.
    UnloadPlugin(Script(QStringLiteral("gone")), false, true, true);
    EXPECT_TRUE(LoadedPlugins().empty());
    EXPECT_EQ(FindPluginInfo(QStringLiteral("gone")), -1);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A plug-in that unloads itself from its own call is unloaded once that call has returned; in
// between nothing more is called in it.
TEST_F(PluginLoader, APluginUnloadingItselfIsUnloadedAfterItsCall) {
    const QString folder =
        JsPlugin(QStringLiteral("self"), "var after = 0;\n"
                                         "function quit() { bridge.call(); after = 1; return 7; }\n"
                                         "function other() { return 1; }\n");
    ASSERT_TRUE(LoadPlugin(folder, false, true));
    // A QPointer becomes null when its object is deleted, so the test can ask whether the script
    // still exists without touching a dead object.
    QPointer<TPluginScript> ps = Script(QStringLiteral("self"));
    TBridge bridge;
    // The bridge lives on the stack. Without this the JavaScript engine would own an object that
    // has no parent and could delete it during garbage collection.
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
    ps->Engine().globalObject().setProperty(QStringLiteral("bridge"),
                                            ps->Engine().newQObject(&bridge));
    // This runs while quit() is still on the script's stack; deleting the engine here would pull
    // it away from under the running function.
    bridge.OnCall = [&] {
        UnloadPlugin(ps, true, false, false);
        return QJSValue();
    };
    // Starts as true, so the check below shows that CallFunction() has really written false.
    bool failed = true;
    // The rest of quit() runs after the unload request: it sets "after" to 1 and its 7 still
    // reaches the caller.
    EXPECT_EQ(ps->CallFunction(QStringLiteral("quit"), {}, nullptr, &failed).toInt(), 7);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->Engine().globalObject().property(QStringLiteral("after")).toInt(), 1);
    bool called = false;
    // The function would return 1; undefined shows that it was not run, because the unload is
    // already pending.
    EXPECT_TRUE(ps->CallFunction(QStringLiteral("other"), {}, &called).isUndefined());
    // The unload was put off to the event loop, so it happens here and the pointer is null
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ps);
    EXPECT_TRUE(LoadedPlugins().empty());
    EXPECT_EQ(Manifest(folder, QStringLiteral("enabled")), QStringLiteral("0"));
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join('|').toStdString();
}

// The watchdog stops a script that runs past the limit, reports it, and the plug-in goes on
// working; a call nested in another plug-in's call is stopped alone, and the time the nested
// call took is not the outer call's.
TEST_F(PluginLoader, TheWatchdogStopsARunawayScript) {
    // Must be set before loading, because the endless loop is in the main program and runs inside
    // LoadPlugin().
    SetScriptTimeLimit(200);
    // The empty catch inside the loop shows that the stop cannot be swallowed by the script the
    // way an ordinary exception can.
    JsPlugin(QStringLiteral("loop"), "var n = 0;\nwhile (true) { try { n++; } catch (e) {} }\n");
    EXPECT_TRUE(LoadPlugin(Folder(QStringLiteral("loop")), false, true));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral(
                          "Plugin \"loop\": The script ran longer than 0.2 s and was stopped.")});
    TPluginScript* loop = Script(QStringLiteral("loop"));
    // The stop must not stick to the engine: a later evaluation has to run normally.
    EXPECT_EQ(loop->Engine().evaluate(QStringLiteral("1 + 1")).toInt(), 2);

    FPanel->lvOutput()->clear();
    JsPlugin(QStringLiteral("inner"), "function ok() { return 5; }\n\n"
                                      "function spin() {\n  for (;;) {}\n}\n");
    // Returns 42 only if the bridge gave undefined, which is what the stopped inner call is
    // expected to give. So 42 proves both that the inner call was stopped and that the outer one
    // ran on to its end.
    JsPlugin(QStringLiteral("outer"), "function run() {\n  var r = bridge.call();\n"
                                      "  return r === undefined ? 42 : -1;\n}\n");
    ASSERT_TRUE(LoadPlugin(Folder(QStringLiteral("inner")), false, true));
    ASSERT_TRUE(LoadPlugin(Folder(QStringLiteral("outer")), false, true));
    TPluginScript* inner = Script(QStringLiteral("inner"));
    TPluginScript* outer = Script(QStringLiteral("outer"));
    TBridge bridge;
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
    outer->Engine().globalObject().setProperty(QStringLiteral("bridge"),
                                               outer->Engine().newQObject(&bridge));
    QString noteInside;
    QString culpritInside;
    // The note and the culprit are read before the inner call starts, so they must describe the
    // outer plug-in and its run().
    bridge.OnCall = [&] {
        noteInside = CrashNote();
        culpritInside = CrashCulprit();
        bool failed = false;
        const QJSValue r = inner->CallFunction(QStringLiteral("spin"), {}, nullptr, &failed);
        EXPECT_TRUE(failed);
        return r;
    };
    // Both calls have the same limit of 300 ms and the inner one uses all of it. If that time
    // counted for the outer call as well, the outer would be over its limit too and a second row
    // would appear.
    SetScriptTimeLimit(300);
    bool failed = true;
    EXPECT_EQ(outer->CallFunction(QStringLiteral("run"), {}, nullptr, &failed).toInt(), 42);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Rows(),
              QStringList{QStringLiteral(
                  "Plugin \"inner\": Line 3: The script ran longer than 0.3 s and was stopped.")});
    EXPECT_EQ(noteInside, PluginCrashNote(outer->FPath, QStringLiteral("run()")));
    EXPECT_EQ(culpritInside, outer->FPath);
    // Once the outermost call has returned no plug-in is running, so a later crash must not be
    // blamed on one.
    EXPECT_TRUE(CrashNote().isEmpty());
    EXPECT_TRUE(CrashCulprit().isEmpty());
    EXPECT_EQ(inner->CallFunction(QStringLiteral("ok"), {}).toInt(), 5);
}

TEST_F(PluginLoader, ACallThatThrowsIsReportedAndGivesUndefined) {
    JsPlugin(QStringLiteral("thrower"), "function f(a, b) {\n  if (a) throw new Error('no ' + b);\n"
                                        "  return b;\n}\nfunction g() { throw 'text'; }\n");
    ASSERT_TRUE(LoadPlugin(Folder(QStringLiteral("thrower")), false, true));
    TPluginScript* ps = Script(QStringLiteral("thrower"));
    bool failed = true;
    // The values false and 3 turn into script arguments: with a false the function returns b,
    // which is 3.
    EXPECT_EQ(ps->CallFunction(QStringLiteral("f"), {false, 3}, nullptr, &failed).toInt(), 3);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(ps->CallFunction(QStringLiteral("f"), {true, 3}, nullptr, &failed).isUndefined());
    EXPECT_TRUE(failed);
    EXPECT_TRUE(ps->CallFunction(QStringLiteral("g"), {}, nullptr, &failed).isUndefined());
    EXPECT_TRUE(failed);
    // Starts as true, so false must have been written by the call. A missing function is not an
    // error for the user: the rows below hold only the two thrown ones.
    bool called = true;
    ps->CallFunction(QStringLiteral("missing"), {}, &called, &failed);
    EXPECT_FALSE(called);
    // The thrown Error carries its line, the plain text thrown by g() does not. In the main
    // program, by contrast, a thrown text is reported with its line.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Plugin \"thrower\": Line 2: no 3"),
                                   QStringLiteral("Plugin \"thrower\": text")}));
}

// The note has fixed columns: the folder name starts at 27 and the position at 54. "OnKey()" has 7
// characters, so the whole note has 54 + 7 = 61.
TEST(PluginCrashNote, TheLineNamesTheFolderAndThePosition) {
    const QString note =
        PluginCrashNote(QStringLiteral("/home/u/plugins/wrap-typed-x/"), QStringLiteral("OnKey()"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("00000000 +000 PLUGIN ")));
    EXPECT_EQ(note.indexOf(QStringLiteral("wrap-typed-x")), 27);
    EXPECT_EQ(note.indexOf(QStringLiteral("OnKey()")), 54);
    EXPECT_EQ(note.size(), 61);
    // Only the folder name's first 12 characters.
    const QString longName =
        PluginCrashNote(QStringLiteral("/p/a-very-long-plugin-name/"), QStringLiteral("3"));
    // The name is cut after "a-very-long-", and simplified() shrinks the padding to one blank. The
    // position still starts at 54, so with its single character the note has 55.
    EXPECT_EQ(longName.mid(27).simplified(), QStringLiteral("a-very-long- 3"));
    EXPECT_EQ(longName.size(), 55);
}

} // namespace

#include "pluginloader_test.moc"
