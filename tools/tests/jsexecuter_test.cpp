// The hidden tool page with a spy in place of the tools: handler.js echoes every request on its
// reply channel (the data text as the value, the page's load counts as the extra text), and each
// tool script and library counts its own loads in the page.
#include "tools/jsexecuter.h"

#include "foundation/myunicode.h"
#include "tests/support/eventwait.h"
#include "webbridge/pagebridge.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. Without it a failed
// comparison would list a string as a container of separate characters.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The counts hang on window, so they survive repeated injection into one page and start again from
// nothing in a new page. The reply suffix goes before any colon part: LW_EXEC_CSSCOMB:1 is
// answered on LW_EXEC_CSSCOMB_RESULTS:1, while a channel outside the pattern, such as MARK, simply
// becomes MARK_RESULTS.
const char SpyHandler[] = R"JS(
var loads = window.loads = window.loads || {};
loads['handler.js'] = (loads['handler.js'] || 0) + 1;
function Larkwell_OnData(c, d) {
    var m = /^(LW_EXEC_[A-Z]+)(:.*)?$/.exec(c);
    var reply = m ? m[1] + '_RESULTS' + (m[2] || '') : c + '_RESULTS';
    LarkwellData.SendNative(reply, d, JSON.stringify(window.loads));
})JS";

// Every file of the tools' folders, as "<tool folder>/<file>".
const char* const SpyFiles[] = {
    "jshint/jshint.js",       "jshint/script.js",       "csscomb/bundle.js",
    "csscomb/script.js",      "prettier/standalone.js", "prettier/babel.js",
    "prettier/estree.js",     "prettier/postcss.js",    "prettier/postcssextended.js",
    "prettier/script.js",     "csso/csso.js",           "csso/script.js",
    "beautifyhtml/bundle.js", "beautifyhtml/script.js", "terser/bundle.min.js",
    "terser/script.js",
};

// One recorded reply. Loads maps a file's key to how often the page had run it when the reply was
// sent; it is empty when the extra text holds no JSON object.
struct TReply {
    QString Channel, Value;
    QJsonObject Loads;
};

// Gives each test its own folder of spy scripts and its own runner. Handlers registered through
// Listen append to Replies as messages arrive, and Next hands them out one by one in arrival
// order, so a test registers its channels first, then starts runs, then calls Next.
class JsExecuterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Write(QStringLiteral("handler.js"), QString::fromUtf8(SpyHandler));
        for (const char* file : SpyFiles) {
            // The relative path is both the place of the file and its key in window.loads, which
            // is why Loads takes the same spelling.
            const QString name = QString::fromUtf8(file);
            // The libraries end in a line comment without a line break, as minified bundles
            // with a source map do.
            Write(name, QStringLiteral("var loads = window.loads = window.loads || {}; "
                                       "loads['%1'] = (loads['%1'] || 0) + 1;\n"
                                       "//# sourceMappingURL=%1.map")
                            .arg(name));
        }
        Runner = std::make_unique<TChromiumJsExecuter>(nullptr);
        Runner->SetScriptsFolder(Dir.path());
        // Both callbacks read the fixture's fields at the time of the call, so a test can change
        // ActiveFileName or ActiveLines between two runs without setting the callbacks again.
        Runner->OnActiveFileName = [this] { return ActiveFileName; };
        Runner->OnActiveLines = [this] { return ActiveLines; };
    }
    // The runner's callbacks capture the fixture, and Replies, ActiveLines and ActiveFileName are
    // declared after Runner, so they would be destroyed before it. Resetting here ends the runner
    // while they still exist.
    void TearDown() override { Runner.reset(); }

    // Creates the folders on the way and overwrites an existing file. A failed ASSERT_TRUE returns
    // from this helper only; the calling test is marked as failed but goes on.
    void Write(const QString& Name, const QString& Text) {
        QDir(Dir.path()).mkpath(QFileInfo(Dir.filePath(Name)).path());
        QFile file(Dir.filePath(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text.toUtf8());
    }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // Records the replies of a channel.
    void Listen(const QString& Channel, TJsExtra Extra = {}) {
        Runner->RegisterEvent(
            Channel,
            [this](const TJsReplyMessage& Msg, const TJsExtra&) {
                EXPECT_EQ(Msg.Name, QStringLiteral("sendtobrowsernative"));
                Replies.push_back({Msg.Channel(), Msg.Value(),
                                   QJsonDocument::fromJson(Msg.Extra().toUtf8()).object()});
            },
            std::move(Extra));
    }
    // The next reply (empty channel when none came).
    TReply Next() {
        // Counts from the replies already taken, so one that arrived earlier is returned at once
        // and later ones stay in Replies for the following calls.
        const size_t want = Taken + 1;
        // The page's first load waits for its render process, which takes its time on a busy
        // machine.
        EXPECT_TRUE(WaitUntil([&] { return Replies.size() >= want; }, 30000));
        // The failed expectation above does not leave the function, so this check keeps the index
        // below within the vector after a timeout.
        if (Replies.size() < want)
            return {};
        return Replies[Taken++];
    }
    // A file the page has not run has no entry, and the missing value converts to 0.
    static int Loads(const TReply& R, const char* File) {
        return R.Loads.value(QString::fromUtf8(File)).toInt();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TChromiumJsExecuter> Runner;
    QString ActiveFileName = QStringLiteral("/work/site/doc.txt");
    // No value stands for "no active document", which differs from a document with an empty list
    // of lines.
    std::optional<QStringList> ActiveLines;
    // Keeps taken replies too, so its size tells a test how many came in all, including ones it
    // never asked for.
    std::vector<TReply> Replies;
    size_t Taken = 0;
};

// Pins the text each tool receives: the active file name, the options on one line, then every
// source line with a break after it. CSSO and Terser get the source lines alone.
TEST_F(JsExecuterTest, DataTextLayoutPerTool) {
    // Every break character turns into one blank: the first \n and the two blanks of indentation
    // make three, \r\n makes two, and the final \n leaves one before the break that ends the
    // options line.
    Write(QStringLiteral("opts/multi.json"), QStringLiteral("{\n  \"a\": 1\r\n}\n"));
    Write(QStringLiteral("opts/empty.json"), QString());
    // The accented letter, the quote and the backslash show that the text reaches the page's
    // script unharmed by encoding or escaping.
    const QStringList lines = {QStringLiteral("one"), QStringLiteral("two \u00e9\"\\")};
    const QString body = QStringLiteral("one\ntwo \u00e9\"\\\n");
    const QString file = ActiveFileName + u'\n';
    struct Case {
        const char* Label;
        // Held as a function because the reply's channel has to be registered before the run
        // starts.
        std::function<void()> Run;
        QString Channel; // the reply's
        QString Data;
    };
    const std::vector<Case> cases = {
        {"several option lines become one",
         [&] {
             Runner->ExecCSSComb(Path(QStringLiteral("csscomb/script.js")),
                                 Path(QStringLiteral("opts/multi.json")), lines,
                                 QStringLiteral("LW_EXEC_CSSCOMB:1"));
         },
         QStringLiteral("LW_EXEC_CSSCOMB_RESULTS:1"), file + "{   \"a\": 1  } \n" + body},
        {"missing option file",
         [&] {
             Runner->ExecPrettier(Path(QStringLiteral("prettier/script.js")),
                                  Path(QStringLiteral("opts/none.json")), lines,
                                  QStringLiteral("LW_EXEC_PRETTIER"));
         },
         QStringLiteral("LW_EXEC_PRETTIER_RESULTS"), file + "{}\n" + body},
        {"empty option file",
         [&] {
             Runner->ExecHTMLBeautify(Path(QStringLiteral("beautifyhtml/script.js")),
                                      Path(QStringLiteral("opts/empty.json")), lines);
         },
         QStringLiteral("LW_EXEC_HTMLBEAUTIFY_RESULTS"), file + "{}\n" + body},
        {"CSSO takes no options",
         [&] {
             Runner->ExecCSSO(Path(QStringLiteral("csso/script.js")), lines,
                              QStringLiteral("LW_EXEC_CSSO:0"));
         },
         QStringLiteral("LW_EXEC_CSSO_RESULTS:0"), body},
        {"Terser takes no options",
         [&] { Runner->ExecTerser(Path(QStringLiteral("terser/script.js")), lines); },
         QStringLiteral("LW_EXEC_TERSER_RESULTS"), body},
        {"the active document's lines",
         [&] {
             // Set inside the run so that the cases before it still work without an active
             // document. The case after it passes its own lines, and these win over the active
             // ones.
             ActiveLines = QStringList{QStringLiteral("a {}")};
             Runner->ExecCSSO(Path(QStringLiteral("csso/script.js")), std::nullopt,
                              QStringLiteral("LW_EXEC_CSSO"));
         },
         QStringLiteral("LW_EXEC_CSSO_RESULTS"), QStringLiteral("a {}\n")},
        {"no lines: an empty last line still ends with a break",
         [&] {
             Runner->ExecJsLint(Path(QStringLiteral("jshint/script.js")), QString(),
                                QStringList{QString()}, 0);
         },
         QStringLiteral("LW_EXEC_JSHINT_RESULTS"), file + "{}\n\n"},
    };
    // The first run is asked for before the page's first load has ended: it waits for it.
    for (const Case& c : cases) {
        // Each case waits for its own reply before the next one starts, so a reply cannot be
        // matched with the wrong case.
        Listen(c.Channel);
        c.Run();
        const TReply reply = Next();
        EXPECT_EQ(reply.Channel, c.Channel) << c.Label;
        EXPECT_EQ(reply.Value, c.Data) << c.Label;
    }
}

TEST_F(JsExecuterTest, NothingRunsWithoutInput) {
    // Both channels are recorded, so a CSSO run that had started would put its reply ahead of
    // Terser's and fail the channel check below.
    Listen(QStringLiteral("LW_EXEC_CSSO_RESULTS"));
    Listen(QStringLiteral("LW_EXEC_TERSER_RESULTS"));
    // No lines given and no active document: neither tool is started.
    Runner->ExecCSSO(Path(QStringLiteral("csso/script.js")), std::nullopt,
                     QStringLiteral("LW_EXEC_CSSO"));
    // From here there is an active document, so Terser, also called without lines, does run. Its
    // reply doubles as the sign that the earlier call had its chance and sent nothing.
    ActiveLines = QStringList{QStringLiteral("x")};
    Runner->ExecTerser(Path(QStringLiteral("terser/script.js")), std::nullopt);
    const TReply reply = Next();
    EXPECT_EQ(reply.Channel, QStringLiteral("LW_EXEC_TERSER_RESULTS"));
    EXPECT_EQ(Loads(reply, "csso/script.js"), 0);
}

TEST_F(JsExecuterTest, LintOptionsAndLiveTextLimits) {
    Listen(QStringLiteral("LW_EXEC_JSHINT_RESULTS"));
    Write(QStringLiteral("opts/blank.jshintrc"), QStringLiteral("{\"maxerr\" : 50}"));
    // Holds the key twice with the colon directly after it. The override works on the text and
    // changes both places: the three blanks and 50 give way to 999, and so does the 7.
    Write(QStringLiteral("opts/after.jshintrc"),
          QStringLiteral("{\"maxerr\":   50, \"x\": \"maxerr\":7}"));
    // With no file name the first line of the data text is empty, hence the \n that opens the
    // expected texts.
    ActiveFileName.clear();
    const QString script = Path(QStringLiteral("jshint/script.js"));
    struct Case {
        const char* Label;
        QString Settings;
        QStringList Lines;
        // 0 means no override: the settings go out as they are and the length limit does not
        // apply. Another value replaces the number after "maxerr": and brings in the limit.
        int MaxErr;
        QString Data;
    };
    // The limit counts the whole data text, not just the source: the empty name line, the options
    // line and the last break add five characters to the 999,995.
    const QString justUnder(999995, u'a'); // "\n{}\n" + line + "\n": 1,000,000 characters
    const QString over(999996, u'a');      // 1,000,001
    // In the JSX case each tag becomes '' padded with blanks to its old length, so the code after
    // it keeps its line and column. "<div" is four characters and turns into '' and two blanks;
    // the rest of the element on the second line, up to the semicolon, is 17 characters and turns
    // into 17 blanks; "<br/>" turns into '' and three blanks.
    const std::vector<Case> cases = {
        {"a blank before the colon stays",
         Path(QStringLiteral("opts/blank.jshintrc")),
         {QStringLiteral("x")},
         999,
         QStringLiteral("\n{\"maxerr\" : 50}\nx\n")},
        {"blanks after the colon are replaced",
         Path(QStringLiteral("opts/after.jshintrc")),
         {QStringLiteral("x")},
         999,
         QStringLiteral("\n{\"maxerr\":999, \"x\": \"maxerr\":999}\nx\n")},
        {"no override: the file's own setting",
         Path(QStringLiteral("opts/after.jshintrc")),
         {QStringLiteral("x")},
         0,
         QStringLiteral("\n{\"maxerr\":   50, \"x\": \"maxerr\":7}\nx\n")},
        {"a live text of 1,000,001 characters is sent empty", QString(), {over}, 999, QString()},
        {"1,000,000 characters are sent",
         QString(),
         {justUnder},
         999,
         QStringLiteral("\n{}\n") + justUnder + u'\n'},
        {"without an override any length is sent",
         QString(),
         {over},
         0,
         QStringLiteral("\n{}\n") + over + u'\n'},
        {"a JSX tag over two lines keeps its break",
         QString(),
         {QStringLiteral("var x = <div"), QStringLiteral("  id='a'>hi</div>;"),
          QStringLiteral("f(<br/>, 1);")},
         999,
         QStringLiteral("\n{}\nvar x = ''  \n") + QString(17, u' ') +
             QStringLiteral(";\nf(''   , 1);\n")},
    };
    for (const Case& c : cases) {
        Runner->ExecJsLint(script, c.Settings, c.Lines, c.MaxErr);
        const TReply reply = Next();
        EXPECT_EQ(reply.Value.size(), c.Data.size()) << c.Label;
        // Texts of a million characters are compared as a plain truth value, so that a failure
        // does not print both of them in full; the size check above already gives a short hint.
        if (c.Data.size() < 1000)
            EXPECT_EQ(reply.Value, c.Data) << c.Label;
        else
            EXPECT_TRUE(reply.Value == c.Data) << c.Label;
    }
}

TEST_F(JsExecuterTest, LibrariesGoOnceEntryScriptsAsTheToolWants) {
    for (const char* channel :
         {"LW_EXEC_CSSCOMB_RESULTS", "LW_EXEC_PRETTIER_RESULTS", "LW_EXEC_JSHINT_RESULTS",
          "LW_EXEC_HTMLBEAUTIFY_RESULTS", "LW_EXEC_TERSER_RESULTS", "LW_EXEC_CSSO_RESULTS"})
        Listen(QString::fromUtf8(channel));
    const QStringList lines = {QStringLiteral("x")};
    // One run of each of the six tools, CSSO last, so the final reply of a round carries the
    // counts of the whole round.
    const auto all = [&] {
        Runner->ExecCSSComb(Path(QStringLiteral("csscomb/script.js")), QString(), lines,
                            QStringLiteral("LW_EXEC_CSSCOMB"));
        Runner->ExecPrettier(Path(QStringLiteral("prettier/script.js")), QString(), lines,
                             QStringLiteral("LW_EXEC_PRETTIER"));
        Runner->ExecJsLint(Path(QStringLiteral("jshint/script.js")), QString(), lines, 0);
        Runner->ExecHTMLBeautify(Path(QStringLiteral("beautifyhtml/script.js")), QString(), lines);
        Runner->ExecTerser(Path(QStringLiteral("terser/script.js")), lines);
        Runner->ExecCSSO(Path(QStringLiteral("csso/script.js")), lines,
                         QStringLiteral("LW_EXEC_CSSO"));
    };
    all();
    // The first round is answered completely before the second begins, so the second finds every
    // library already in the page.
    for (int i = 0; i < 6; ++i)
        Next();
    all();
    TReply last;
    for (int i = 0; i < 6; ++i)
        last = Next();
    // Twelve runs: handler.js with each; every library and tool script once (each file's
    // last line, a comment, did not swallow the next file's first), Prettier's entry each time.
    EXPECT_EQ(last.Channel, QStringLiteral("LW_EXEC_CSSO_RESULTS"));
    EXPECT_EQ(Loads(last, "handler.js"), 12);
    for (const char* file : SpyFiles) {
        // The comparison goes through QByteArray because two char pointers would be compared by
        // address and not by text.
        const int expected = QByteArray(file) == "prettier/script.js" ? 2 : 1;
        EXPECT_EQ(Loads(last, file), expected) << file;
    }
}

// The page's render process dies: the runner says so, loads the page again, and the next run
// sends the tool's libraries to the new page and is answered.
TEST_F(JsExecuterTest, APageWhoseRendererDiedComesBack) {
    Listen(QStringLiteral("LW_EXEC_CSSCOMB_RESULTS"));
    const QStringList lines = {QStringLiteral("x")};
    const QString script = Path(QStringLiteral("csscomb/script.js"));
    Runner->ExecCSSComb(script, QString(), lines, QStringLiteral("LW_EXEC_CSSCOMB"));
    // Shows that the library is in the first page, so the runner has reason to regard it as sent
    // when that page dies.
    EXPECT_EQ(Loads(Next(), "csscomb/bundle.js"), 1);
    int lost = 0;
    Runner->OnPageLost = [&lost] { ++lost; };
    // Chromium ends the render process on this address, which gives a real crash and not a
    // simulated signal.
    Runner->Page()->load(QUrl(QStringLiteral("chrome://crash")));
    ASSERT_TRUE(WaitUntil([&] { return lost > 0; }, 30000)) << "the render process did not end";
    Runner->ExecCSSComb(script, QString(), lines, QStringLiteral("LW_EXEC_CSSCOMB"));
    const TReply reply = Next();
    EXPECT_EQ(reply.Channel, QStringLiteral("LW_EXEC_CSSCOMB_RESULTS"));
    // The new page counts from zero. A runner that still took the library as loaded would leave 0
    // here; 1 means it was sent again, once.
    EXPECT_EQ(Loads(reply, "csscomb/bundle.js"), 1);
    EXPECT_EQ(Loads(reply, "handler.js"), 1);
    // Checked after the answered run, so a second loss reported during the reload would show up as
    // well.
    EXPECT_EQ(lost, 1);
}

TEST_F(JsExecuterTest, MissingFileThrowsAndSendsNothing) {
    Listen(QStringLiteral("LW_EXEC_CSSCOMB_RESULTS"));
    const QStringList lines = {QStringLiteral("x")};
    const QString script = Path(QStringLiteral("csscomb/script.js"));
    // A missing library: nothing is sent and the library is not taken as loaded.
    QFile::rename(Path(QStringLiteral("csscomb/bundle.js")), Path(QStringLiteral("keep.js")));
    EXPECT_THROW(Runner->ExecCSSComb(script, QString(), lines, QStringLiteral("LW_EXEC_CSSCOMB")),
                 ETextFileError);
    // A missing handler.js.
    QTemporaryDir empty;
    // The script is still given by its full path in the fixture's folder; only the folder that
    // should hold handler.js has changed.
    Runner->SetScriptsFolder(empty.path());
    EXPECT_THROW(Runner->ExecCSSComb(script, QString(), lines, QStringLiteral("LW_EXEC_CSSCOMB")),
                 ETextFileError);
    Runner->SetScriptsFolder(Dir.path());
    QFile::rename(Path(QStringLiteral("keep.js")), Path(QStringLiteral("csscomb/bundle.js")));
    Runner->ExecCSSComb(script, QString(), lines, QStringLiteral("LW_EXEC_CSSCOMB"));
    const TReply reply = Next();
    // Counts of exactly 1 prove that neither failed run left anything in the page: a part sent
    // before the exception would have raised one of them to 2.
    EXPECT_EQ(Loads(reply, "handler.js"), 1);
    EXPECT_EQ(Loads(reply, "csscomb/bundle.js"), 1);
    EXPECT_EQ(Loads(reply, "csscomb/script.js"), 1);
    EXPECT_EQ(Replies.size(), 1u);
}

TEST_F(JsExecuterTest, OnlyNativeRepliesOnRegisteredChannelsAreDelivered) {
    // Shared by the SPY and GONE handlers, so any delivery to either makes it differ from 0.
    int other = 0;
    Runner->RegisterEvent(QStringLiteral("SPY"),
                          [&](const TJsReplyMessage&, const TJsExtra&) { ++other; });
    Listen(QStringLiteral("MARK_RESULTS"));
    // Handled by a channel that is then unregistered: nothing.
    Runner->RegisterEvent(QStringLiteral("GONE"),
                          [&](const TJsReplyMessage&, const TJsExtra&) { ++other; });
    Runner->UnregisterEvent(QStringLiteral("GONE"));
    QStringList console;
    Runner->OnConsoleMessage = [&](const QString& Line) { console << Line; };
    // The unwanted messages go out while the script itself runs, and the marker is answered only
    // afterwards by the function it defines. Once the marker's reply is here, the earlier messages
    // have had their turn.
    Runner->ExecJavaScript(QStringLiteral("LarkwellData.SendNative('UNREGISTERED', 'v', '');\n"
                                          "LarkwellData.SendNative('GONE', 'v', '');\n"
                                          "LarkwellData.Send('SPY', 'v');\n"
                                          "LarkwellData.SendWithCallback('SPY', 'v', 'f');\n"
                                          "console.log('spy here');\n"
                                          "function Larkwell_OnData(c, d) {"
                                          " LarkwellData.SendNative(c + '_RESULTS', d, ''); }"),
                           QStringLiteral("MARK"), QStringLiteral("marker"));
    const TReply reply = Next();
    EXPECT_EQ(reply.Channel, QStringLiteral("MARK_RESULTS"));
    EXPECT_EQ(reply.Value, QStringLiteral("marker"));
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Replies.size(), 1u);
    // The console line is waited for separately, as the marker's reply does not promise that it
    // has arrived. The 5 fits the place of console.log, on the fifth line of the script.
    EXPECT_TRUE(WaitUntil([&] { return console.contains(QStringLiteral("[5] spy here")); }))
        << console.join(u'|').toStdString();
}

// An extra object that says when it goes.
struct TSpyExtra : TJsExtraObject {
    explicit TSpyExtra(QString AName) : Name(std::move(AName)) {}
    // Tells the objects apart in the recorded replies; their end is watched from outside through
    // weak pointers.
    QString Name;
};

TEST_F(JsExecuterTest, ExtraObjectsLiveWhileRegisteredOrQueued) {
    auto first = std::make_shared<TSpyExtra>(QStringLiteral("first"));
    std::weak_ptr<TJsExtraObject> firstGone = first;
    auto second = std::make_shared<TSpyExtra>(QStringLiteral("second"));
    std::weak_ptr<TJsExtraObject> secondGone = second;
    const auto ignore = [](const TJsReplyMessage&, const TJsExtra&) {};
    // Moving the pointer in leaves the registration as the only owner, so registering the channel
    // anew must release the object at once.
    Runner->RegisterEvent(QStringLiteral("X"), ignore, std::move(first));
    Runner->RegisterEvent(QStringLiteral("X"), ignore, second);
    EXPECT_TRUE(firstGone.expired());
    // Again with the same object: it stays.
    Runner->RegisterEvent(QStringLiteral("X"), ignore, second);
    // Drops the test's own reference; from here only the registration keeps the object alive.
    second.reset();
    EXPECT_FALSE(secondGone.expired());
    Runner->UnregisterEvent(QStringLiteral("X"));
    EXPECT_TRUE(secondGone.expired());

    // Two replies queued together: the first one's handler registers the second's channel
    // again and unregisters a third; the second reply still gets its own object, which lives
    // until then, and the third is not delivered.
    auto old = std::make_shared<TSpyExtra>(QStringLiteral("old"));
    std::weak_ptr<TJsExtraObject> oldGone = old;
    QStringList seen;
    const auto record = [&](const TJsReplyMessage& Msg, const TJsExtra& Extra) {
        auto* spy = dynamic_cast<TSpyExtra*>(Extra.get());
        // The cast gives null for a registration without an extra object, which is then recorded
        // as "none".
        seen << Msg.Channel() + u'=' + (spy ? spy->Name : QStringLiteral("none"));
    };
    Runner->RegisterEvent(QStringLiteral("B"), record, std::move(old));
    Runner->RegisterEvent(QStringLiteral("C"), record);
    Runner->RegisterEvent(
        QStringLiteral("A"), [&](const TJsReplyMessage& Msg, const TJsExtra& Extra) {
            record(Msg, Extra);
            Runner->RegisterEvent(QStringLiteral("B"), record,
                                  std::make_shared<TSpyExtra>(QStringLiteral("new")));
            Runner->UnregisterEvent(QStringLiteral("C"));
            // Registration B already holds "new" at this point, so "old kept" means the queued
            // reply itself keeps the former object alive.
            seen << (oldGone.expired() ? QStringLiteral("old gone") : QStringLiteral("old kept"));
        });
    const QString native = QStringLiteral("sendtobrowsernative");
    // Emitting the bridge's signal directly puts all three messages in before the event loop runs
    // again; replies from a real page could arrive one at a time.
    emit Runner->Bridge()->PageMessage(native, {QStringLiteral("A"), QString(), QString()});
    emit Runner->Bridge()->PageMessage(native, {QStringLiteral("B"), QString(), QString()});
    emit Runner->Bridge()->PageMessage(native, {QStringLiteral("C"), QString(), QString()});
    // A's handler adds two entries, its own reply and the state of the old object, and B's reply
    // adds the third.
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A=none"), QStringLiteral("old kept"),
                                 QStringLiteral("B=old")}));
    // With its reply delivered, nothing holds the old object any more.
    EXPECT_TRUE(oldGone.expired());
}

TEST(JsExecuterGlobal, CreatedOnce) {
    QObject owner;
    // Relies on no earlier test in the process having called CreateJsExecuter; the fixture builds
    // its runners directly and so leaves the global one unset.
    EXPECT_EQ(GetJsExecuter(), nullptr);
    CreateJsExecuter(&owner);
    TChromiumJsExecuter* runner = GetJsExecuter();
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->HasBrowser());
    // A second call must keep the existing runner, since callers may already hold the pointer.
    CreateJsExecuter(&owner);
    EXPECT_EQ(GetJsExecuter(), runner);
}

} // namespace
