// The JSON object, "Screen" and string lists, used by a plug-in loaded from a plug-ins folder of
// a sandboxed main window: JSON texts as the script builds and reads them, the screen's size
// against the application's own, and string lists written to and read from real files in each
// encoding, the completion list of "auto_complete" included. Failed reads and writes reach the
// script as errors (and the Output panel when uncaught) and leave lists and files as they were.
#include "plugins/tests/plugincommandsfixture.h"

#include "foundation/myunicode.h"
#include "platform/qmlistview.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/scriptjson.h"
#include "plugins/signalobjects.h"
#include "shell/tests/shelltesting.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Runs short scripts in the engine of a plug-in that is loaded afresh for each test, and compares
// the text they give with the text expected. Input goes in as script source, as files or as
// properties of the engine's global object; results come back through Eval, the bytes on disk and
// the rows of the Output panel. Several tests walk a table of cases and trace the current one, so
// a failure names it. Globals set by one script stay for the next one in the same test, which the
// checks after a script error and after the signal depend on.
class ScriptJsonTest : public TPluginCommandsFixture {
protected:
    // The base set-up has to come first, since Load needs the window and folders it prepares. The
    // handler is connected here for all the tests, but runs only when a test fires
    // "auto_complete".
    void SetUp() override {
        TPluginCommandsFixture::SetUp();
        // The order inside Complete matters: the list is saved before the load replaces its
        // strings, so before.txt shows what the caller passed in, and 'last' is added after the
        // load, so it has to end up behind the loaded lines. The global "kept" holds the list
        // beyond the call.
        PS = Load(QStringLiteral("Json"),
                  "var kept = null;\n"
                  "Script.ConnectSignal('auto_complete', 'Complete');\n"
                  "function Complete(code, ac, list, key, allow, images, args) {\n"
                  "  kept = list;\n"
                  "  list.SaveToFileWithEncoding(Script.Path + 'before.txt', 2);\n"
                  "  list.LoadFromFileWithEncoding(Script.Path + 'items.txt', 1);\n"
                  "  list.Add('last');\n"
                  "}\n");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use PS
        // without checking it again.
        ASSERT_NE(PS, nullptr);
    }

    // The value of a script run in the plug-in's engine as text; an error fails the test.
    QString Eval(const QString& Source) { return TPluginCommandsFixture::Eval(PS, Source); }
    // Builds the path and creates nothing; a test whose script saves here makes the folder first.
    QString File(const char* Name) const {
        return Box.Path(QStringLiteral("files/")) + QString::fromUtf8(Name);
    }
    // Takes the first column of the top-level rows, in the order shown; child rows are left out.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Panel->lvOutput()->topLevelItemCount(); ++i)
            rows << Panel->lvOutput()->topLevelItem(i)->text(0);
        return rows;
    }

    TPluginScript* PS = nullptr;
};

} // namespace

// ---- the JSON object ----------------------------------------------------------------------------

// Each case runs on a new object j; the result is the case's last expression.
TEST_F(ScriptJsonTest, JsonObjectOperations) {
    // Results are joined with '|' into one text. Array.join turns null into an empty string, so
    // the null cases compare with === inside the script instead. Adding 1 shows a real number:
    // 1099511627776 gives 1099511627777, where a string would give 10995116277761.
    const struct {
        const char* Name;
        // May hold several statements; the value of the last one is compared. Backslashes are read
        // by C++ first and by the script next, so a backslash in a JSON text or a member name is
        // doubled at both levels.
        const char* Script;
        const char* Result;
    } cases[] = {
        {"a new object is empty", "[j.Stringify(), j.Count(''), j.Keys('').length].join('|')",
         "{}|0|0"},
        {"Parse of an object replaces the members",
         "j.SetValue('old', 1); [j.Parse('{\"n\": {\"x\": 1}, \"s\": \"t\"}'), j.Stringify()]"
         ".join('|')",
         "true|{\"n\":{\"x\":1},\"s\":\"t\"}"},
        {"Parse of an array keeps the members",
         "j.Parse('{\"a\":1,\"b\":\"x\"}'); [j.Parse('[1, 2]'), j.Stringify()].join('|')",
         "false|{\"a\":1,\"b\":\"x\"}"},
        {"Parse of a number, a string, null or broken text keeps the members",
         "j.SetValue('a', 1); [j.Parse('5'), j.Parse('\"s\"'), j.Parse('null'), j.Parse('{\"a\":'),"
         " j.Parse(''), j.Parse('{} x'), j.Stringify()].join('|')",
         "false|false|false|false|false|false|{\"a\":1}"},
        {"SetValue of 1.5 stores its text as a string",
         "j.SetValue('f', 1.5); [j.Stringify(), typeof j.GetValue('f'), j.GetValue('f')].join('|')",
         "{\"f\":\"1.5\"}|string|1.5"},
        {"whole numbers are numbers, also beyond 32 bits and below 0",
         "j.SetValue('i', 42); j.SetValue('big', 1099511627776); j.SetValue('neg', -7);"
         "[j.Stringify(), typeof j.GetValue('i'), j.GetValue('big') + 1, j.GetValue('neg')]"
         ".join('|')",
         "{\"i\":42,\"big\":1099511627776,\"neg\":-7}|number|1099511627777|-7"},
        {"Booleans are true and false",
         "j.SetValue('t', true); j.SetValue('f', false);"
         "[j.Stringify(), typeof j.GetValue('t'), j.GetValue('t'), j.GetValue('f')].join('|')",
         "{\"t\":true,\"f\":false}|boolean|true|false"},
        {"a string of digits stays a string",
         "j.SetValue('s', '42'); [j.Stringify(), typeof j.GetValue('s')].join('|')",
         "{\"s\":\"42\"}|string"},
        {"null, undefined and an array are stored as their text",
         "j.SetValue('n', null); j.SetValue('u', undefined); j.SetValue('a', [1, 2]); "
         "j.Stringify()",
         "{\"n\":\"\",\"u\":\"\",\"a\":\"1,2\"}"},
        {"a number with a fraction or too large for 64 bits is text",
         "j.SetValue('x', 0.1); j.SetValue('e', 1e20); j.SetValue('m', -2.5); j.Stringify()",
         "{\"x\":\"0.1\",\"e\":\"1e+20\",\"m\":\"-2.5\"}"},
        {"SetValue of an existing key moves it to the end",
         "j.Parse('{\"a\":1,\"b\":2,\"c\":3}'); j.SetValue('a', 4); j.SetValue('b', 5);"
         "[j.Stringify(), j.Keys('').join(',')].join('|')",
         "{\"c\":3,\"a\":4,\"b\":5}|\"c\",\"a\",\"b\""},
        {"Keys of one member a: a between double quotes",
         "j.SetValue('a', 1); JSON.stringify(j.Keys(''))", "[\"\\\"a\\\"\"]"},
        {"Keys escape a double quote and a backslash inside a name",
         "j.SetValue('say \"hi\"', 1); j.SetValue('back\\\\slash', 2); j.Keys('').join(' ')",
         "\"say \\\"hi\\\"\" \"back\\\\slash\""},
        {"each of the Keys reads back as its name, whatever the name holds",
         "var names = ['a\\\\', 'q\"', 'line\\nbreak\\ttab', '\\\\\"', '€'];"
         "names.forEach(function (n, i) { j.SetValue(n, i); });"
         "var back = j.Keys('').map(function (k) { return JSON.parse(k); });"
         "JSON.stringify(back) === JSON.stringify(names)",
         "true"},
        {"Keys of a member object, of a string member and of a missing one",
         "j.Parse('{\"o\":{\"y\":1,\"x\":2},\"s\":\"t\"}');"
         "[j.Keys('o').join(','), j.Keys('s').length, j.Keys('missing').length, j.Keys().length]"
         ".join('|')",
         "\"y\",\"x\"|0|0|2"},
        {"Count of the object, a member object, a string member, a missing member",
         "j.Parse('{\"o\":{\"y\":1,\"x\":2,\"z\":[]},\"s\":\"t\",\"a\":[1,2]}');"
         "[j.Count(''), j.Count(), j.Count('o'), j.Count('s'), j.Count('a'), j.Count('none')]"
         ".join('|')",
         "3|3|3|0|0|0"},
        {"GetValue of a missing member or a JSON null is null",
         "j.Parse('{\"n\":null}'); [j.GetValue('missing') === null, j.GetValue('n') === null]"
         ".join('|')",
         "true|true"},
        {"GetValue of parsed numbers, an object and an array",
         "j.Parse('{\"f\":2.5,\"o\":{\"a\":[1,{\"b\":true}]},\"a\":[\"x\"],\"u\":"
         "18446744073709551615}');"
         "[j.GetValue('f') * 2, j.GetValue('o'), j.GetValue('a'), typeof j.GetValue('u')]"
         ".join('|')",
         "5|{\"a\":[1,{\"b\":true}]}|[\"x\"]|number"},
        {"HasKey and DeleteKey",
         "j.SetValue('a', 1); j.SetValue('b', 2); j.DeleteKey('a'); j.DeleteKey('none');"
         "[j.HasKey('a'), j.HasKey('b'), j.Stringify()].join('|')",
         "false|true|{\"b\":2}"},
        {"text beyond ASCII is kept as it is",
         "j.SetValue('ключ', '€ \"q\"\\n'); var t = j.Stringify(); var k = "
         "TScriptableJSON.Create();"
         "[t, k.Parse(t), k.GetValue('ключ') === '€ \"q\"\\n'].join('|')",
         "{\"ключ\":\"€ \\\"q\\\"\\n\"}|true|true"},
        {"nesting up to the limit is read, deeper nesting is refused and keeps the members",
         "var deep = function (n) { return '{\"d\":' + '['.repeat(n) + ']'.repeat(n) + '}'; };"
         "j.SetValue('a', 1);"
         "[j.Parse(deep(500)), j.Count(), j.Parse(deep(100000)), j.Parse(deep(600)),"
         " j.HasKey('d')].join('|')",
         "true|1|false|false|true"},
        {"two objects are independent",
         "var k = TScriptableJSON.Create(); j.SetValue('a', 1); k.SetValue('b', 2);"
         "j.Stringify() + k.Stringify()",
         "{\"a\":1}{\"b\":2}"},
    };
    // The cases share one engine, but "var j" is given a new object in each round, so members set
    // by one case do not reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both texts are decoded as UTF-8, because some cases hold Cyrillic letters and the euro
        // sign.
        EXPECT_EQ(
            Eval(QStringLiteral("var j = TScriptableJSON.Create();") + QString::fromUtf8(c.Script)),
            QString::fromUtf8(c.Result));
    }
}

// The deep text the script refused would have recursed that deep when written out again.
TEST_F(ScriptJsonTest, DeepNestingIsRefusedBeforeItIsHeld) {
    // Used directly from C++, without the engine, so that the exact limit can be read from the
    // class and tested on both sides.
    TScriptableJSON json;
    const int limit = TScriptableJSON::JsonDepthLimit;
    // Gives one object around Levels arrays, so the nesting is Levels + 1 deep: deep(2) is
    // {"d":[[]]}, three levels.
    const auto deep = [](int Levels) {
        return QStringLiteral("{\"d\":") + QString(Levels, u'[') + QString(Levels, u']') + u'}';
    };
    // Exactly at the limit: limit - 1 arrays and the object around them. One array more, in the
    // next line, is one level too many.
    EXPECT_TRUE(json.Parse(deep(limit - 1)));
    EXPECT_FALSE(json.Parse(deep(limit)));
    // The refused text left the accepted one in place, and a text at the limit is also written out
    // whole.
    EXPECT_EQ(json.Stringify(), deep(limit - 1));
}

// ---- Screen -------------------------------------------------------------------------------------

TEST_F(ScriptJsonTest, ScreenIsThePrimaryScreensSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Stops the test here if there is no screen, as the lines below dereference the pointer.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(
        Eval(QStringLiteral("Screen.Width + 'x' + Screen.Height")),
        QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height()));
    // Without this, a size of 0x0 on both sides would pass the comparison above.
    EXPECT_GT(screen->geometry().width(), 0);
    // Read only, as every read-only property of the API: a write is a TypeError.
    EXPECT_EQ(Eval(QStringLiteral("var r = ''; try { Screen.Width = 1; } catch (e) {"
                                  " r = e.name + ' '; } r + Screen.Width")),
              QStringLiteral("TypeError ") + QString::number(screen->geometry().width()));
}

// ---- string lists -------------------------------------------------------------------------------

// Saved in each encoding code, the bytes on disk; loaded back in the same code, the same strings.
TEST_F(ScriptJsonTest, StringListsSaveAndLoadInEachEncoding) {
    // Saving does not create folders, so the one the script writes into has to exist beforehand.
    QDir().mkpath(Box.Path(QStringLiteral("files")));
    // A line feed follows each string, the last one included. The three strings "a", "é б" and ""
    // therefore end in two line feeds: one closes "é б", the other the empty string.
    const QByteArray utf8 = QStringLiteral("a\né б\n\n").toUtf8();
    // The byte order mark of little-endian UTF-16, which the file is expected to begin with.
    QByteArray utf16("\xFF\xFE", 2);
    // Writes the low byte first whatever the machine's own byte order: "б" is U+0431 and becomes
    // 31 04, "a" becomes 61 00.
    for (QChar c : QStringLiteral("a\né б\n\n")) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    const struct {
        // The number the script passes as the encoding. Code 1 is UTF-8 with a byte order mark, 2
        // is UTF-8 without one, 3 is UTF-16.
        int Code;
        // A '|' at the end stands for an empty last string: "a|é|" splits into "a", "é" and "".
        // The text is pasted between single quotes and through QString::arg, so a new case must
        // not hold a quote, a backslash or a place marker such as %2.
        const char* Strings; // '|' between the strings
        // For the legacy page the bytes come from the application's own encoder, so the
        // expectation follows the page in use. Those cases leave out "б", which a page that has
        // "é" may lack.
        QByteArray Bytes;
    } cases[] = {
        {1, "a|é б|", QByteArray("\xEF\xBB\xBF") + utf8},
        {2, "a|é б|", utf8},
        {3, "a|é б|", utf16},
        // The legacy code page for 0 and for any other code.
        {0, "a|é|", EncodingFromCode(0)->Encode(QStringLiteral("a\né\n\n"))},
        {7, "a|é|", EncodingFromCode(0)->Encode(QStringLiteral("a\né\n\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        // The same file serves all the cases, so a save also has to replace what the case before
        // it wrote.
        const QString name = File("list.txt");
        // Handed over as a global property and not pasted into the source, so nothing in the path
        // needs escaping.
        PS->Engine().globalObject().setProperty(QStringLiteral("fileName"), name);
        EXPECT_EQ(Eval(QStringLiteral("var sl = TStringList.Create();"
                                      "'%1'.split('|').forEach(function (s) { sl.Add(s); });"
                                      "sl.SaveToFileWithEncoding(fileName, %2)")
                           .arg(QString::fromUtf8(c.Strings))
                           .arg(c.Code)),
                  QStringLiteral("true"));
        EXPECT_EQ(ReadFile(name), c.Bytes);
        // The list starts with 'old', so a count of 3 shows that loading replaces the strings and
        // does not append. The count also proves the empty third string, since join would print a
        // missing one just the same.
        EXPECT_EQ(Eval(QStringLiteral("var back = TStringList.Create(); back.Add('old');"
                                      "[back.LoadFromFileWithEncoding(fileName, %1), back.Count,"
                                      " back.Strings[0], back.Strings[1], back.Strings[2]]"
                                      ".join('|')")
                           .arg(c.Code)),
                  QStringLiteral("true|3|") + QString::fromUtf8(c.Strings));
    }
}

// A loaded file splits at CR LF, CR and LF; a break at the end starts no line.
TEST_F(ScriptJsonTest, StringListsSplitLoadedLines) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        // The count tells an empty list, "0:", from a list with one empty string, "1:". In
        // "a\r\r\nb" the first CR ends "a", the CR LF after it ends an empty line, and "b" is the
        // third string.
        const char* Strings; // the count, then the strings
    } cases[] = {
        {"mixed breaks", "a\r\nb\rc\n\nd", "5:a,b,c,,d"},
        {"break at the end", "a\r\n", "1:a"},
        {"only a break", "\n", "1:"},
        {"empty file", "", "0:"},
        {"CR CR LF", "a\r\r\nb", "3:a,,b"},
    };
    PS->Engine().globalObject().setProperty(QStringLiteral("fileName"), File("lines.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written from C++ and not by a script's save, because the breaks on disk have to be
        // exactly those of the case.
        WriteFile(File("lines.txt"), c.Bytes);
        // 'old' must be gone after the load, also for the empty file, where the count has to drop
        // to 0.
        EXPECT_EQ(Eval(QStringLiteral("var sl = TStringList.Create(); sl.Add('old');"
                                      "sl.LoadFromFileWithEncoding(fileName, 2);"
                                      "var a = []; for (var i = 0; i < sl.Count; ++i)"
                                      " a.push(sl.Strings[i]); sl.Count + ':' + a.join(',')")),
                  QString::fromLatin1(c.Strings));
    }
}

// Failed reads and writes are errors of the script; the list and the file stay as they were.
TEST_F(ScriptJsonTest, StringListReadAndWriteErrors) {
    // Makes "files" as well as the "folder" inside it, which stands where two of the cases expect
    // a file. "none" is left out on purpose.
    QDir().mkpath(Box.Path(QStringLiteral("files/folder")));
    const QByteArray old = "old contents\n";
    WriteFile(File("kept.txt"), old);
    // The cases append names straight to dir, so its slash at the end is needed.
    PS->Engine().globalObject().setProperty(QStringLiteral("dir"),
                                            Box.Path(QStringLiteral("files/")));
    const struct {
        const char* Name;
        // Is placed after "r = " inside a try block. Where it holds two statements, r first takes
        // the result of Add; the error from the save then overwrites it in the catch part.
        const char* Call;
    } cases[] = {
        {"a missing file", "sl.LoadFromFileWithEncoding(dir + 'missing.txt', 2)"},
        {"a folder", "sl.LoadFromFileWithEncoding(dir + 'folder', 2)"},
        {"a character the legacy page has no form for",
         "sl.Add('\\u0101'); sl.SaveToFileWithEncoding(dir + 'kept.txt', 0)"},
        {"a missing folder", "sl.SaveToFileWithEncoding(dir + 'none/new.txt', 2)"},
        {"over a folder", "sl.SaveToFileWithEncoding(dir + 'folder', 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // "error true" needs an exception with a message that is not empty; a call that merely
        // returned false would give "false|keep". The second part shows that the first string is
        // still there.
        EXPECT_EQ(Eval(QStringLiteral("var sl = TStringList.Create(); sl.Add('keep');"
                                      "var r; try { r = ") +
                       QString::fromUtf8(c.Call) +
                       QStringLiteral("; } catch (e) { r = 'error ' + (e.message.length > 0); }"
                                      "r + '|' + sl.Strings[0]")),
                  QStringLiteral("error true|keep"));
        // Compared after each case, though just one of them saves to this file. In that case the
        // character fails to encode, and the old contents must survive.
        EXPECT_EQ(ReadFile(File("kept.txt")), old);
        // The failed save must not have made the missing folder along the way.
        EXPECT_FALSE(QFileInfo::exists(File("none")));
    }
    // Uncaught, the error stops the script and is reported in the Output panel.
    Panel->lvOutput()->clear();
    // "after" is false before the save and true behind it, so its value tells whether the script
    // went on past the error.
    const QString source =
        QStringLiteral("var sl = TStringList.Create(); sl.Add('\\u0101'); var after = false;"
                       "sl.SaveToFileWithEncoding(dir + 'kept.txt', 0); after = true;");
    EXPECT_FALSE(PS->RunMainProgram(source, PS->FPath + QStringLiteral("init.js"), true));
    // The value false, and not undefined, also shows that the script did run up to the save.
    EXPECT_EQ(Eval(QStringLiteral("after")), QStringLiteral("false"));
    // The rows are joined so that the plug-in's name and the file's name may stand in the same row
    // or in different ones.
    const QString rows = Rows().join(u'\n');
    EXPECT_TRUE(rows.contains(QStringLiteral("Plugin \"Json\"")) &&
                rows.contains(QStringLiteral("kept.txt")))
        << rows.toStdString();
    EXPECT_EQ(ReadFile(File("kept.txt")), old);
}

// The completion list of "auto_complete" saves and loads as a script's own lists do, for the
// length of the call; kept afterwards, it neither reads nor writes a file.
TEST_F(ScriptJsonTest, CompletionListSavesAndLoadsDuringItsCall) {
    // The handler loads this with code 1. Neither the byte order mark nor the CR LF breaks may
    // show up in the strings.
    WriteFile(PS->FPath + QStringLiteral("items.txt"), "\xEF\xBB\xBFone\r\ntwo\r\n");
    QStringList strings{QStringLiteral("$alpha"), QStringLiteral("$beta")};
    bool allow = true;
    bool images = false;
    // The handler has finished when this returns, so the file and the strings can be checked at
    // once.
    FireAutoCompleteSignal(1, 2, strings, QStringLiteral("$"), allow, images);
    EXPECT_EQ(ReadFile(PS->FPath + QStringLiteral("before.txt")), QByteArray("$alpha\n$beta\n"));
    // What the handler did to its list has reached the caller's variable: the loaded lines in
    // place of the two old strings, then the one it added.
    EXPECT_EQ(strings,
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("last")}));
    const QByteArray before = ReadFile(PS->FPath + QStringLiteral("before.txt"));
    // After the call the kept list answers false and counts 0 instead of raising an error, which
    // Eval would report as a failure.
    EXPECT_EQ(Eval(QStringLiteral("[kept.SaveToFileWithEncoding(Script.Path + 'before.txt', 2),"
                                  " kept.LoadFromFileWithEncoding(Script.Path + 'items.txt', 1),"
                                  " kept.Count].join('|')")),
              QStringLiteral("false|false|0"));
    // A save that went through would have replaced the file with the contents of an empty list.
    EXPECT_EQ(ReadFile(PS->FPath + QStringLiteral("before.txt")), before);
    // The late load did not touch the caller's strings either: "one", "two" and "last" are still
    // there.
    EXPECT_EQ(strings.size(), 3);
}
