// Every index, count, position and size the script API takes, called from a plug-in's own engine
// with the values a careless or hostile plug-in passes (negative, the largest 32-bit integer, a
// billion, NaN, the infinities, 2^32 + 1), over a real document window with an open completion
// list: the program stays up, allocates nothing huge, the document keeps a bounded text, and a
// call that would address past what it names raises an error the script catches.
#include "documents/tests/documenttesting.h"

#include "commands/userprompts.h"
#include "editor/view/easyeditor.h"
#include "plugins/pluginscript.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The process's resident memory in MiB (from /proc, which every Linux kernel gives).
qint64 ResidentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

class HostileCallsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        PS = std::make_unique<TPluginScript>(Box.Path(QStringLiteral("plugins/Hostile/")),
                                             QStringLiteral("Hostile"));
        PS->RegisterScriptApi();
        // No message box waits for an answer here.
        UserPrompts().Ask = [](const QString&, const QString&, QMessageBox::Icon,
                               QMessageBox::StandardButtons) { return QMessageBox::Cancel; };
        UserPrompts().Input = [](const QString&, const QString&, QString&) { return false; };
    }
    void TearDown() override {
        UserPrompts() = TUserPrompts();
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            ChildFormManager->GetChild(i)->Editor()->HidePopupListBox();
        PS.reset();
        DocumentTest::TearDown();
    }
    // "ok" or "error <name>" for one call, as a plug-in's try/catch sees it.
    QString Outcome(const QString& Call) {
        const QJSValue v = PS->Engine().evaluate(
            QStringLiteral("(function () { try { %1; return 'ok'; } catch (e) {"
                           " return 'error ' + e.name; } })()")
                .arg(Call));
        EXPECT_FALSE(v.isError()) << Call.toStdString() << " -> " << v.toString().toStdString();
        return v.toString();
    }
    TChildForm* Doc() {
        TChildForm* f = Open(QStringLiteral("hostile.php"),
                             QStringLiteral("<?php\nfunction f($a) {\n    return $a;\n}\n"));
        f->FlagNotYetActuallyVisible = false;
        ChildFormManager->SetActiveChild(f);
        Settle();
        return f;
    }

    std::unique_ptr<TPluginScript> PS;
};

// The values every case is called with, as the script writes them.
const char* const HostileValues[] = {"-1",       "-2147483648", "2147483647", "1e9",  "NaN",
                                     "Infinity", "-Infinity",   "4294967297", "-1e9", "0.5"};

bool OutOfRange(const QString& Value) {
    // What an Integer parameter makes of it (the engine's 32-bit conversion): the largest
    // values stay large; NaN, the infinities and 2^32 + 1 become 0, 0, 0 and 1.
    return Value == u"2147483647" || Value == u"1e9";
}

} // namespace

TEST_F(HostileCallsTest, ExtremeValuesRaiseCatchableErrorsOrAreHarmless) {
    TChildForm* f = Doc();
    TEasyEdit& e = *f->Editor();
    const QString text = e.Lines().GetTextAsStr();
    // A completion list of three items, as the program's completion leaves it.
    e.PopupWindow().Strings = {QStringLiteral("alpha"), QStringLiteral("beta"),
                               QStringLiteral("gamma")};
    e.PopupWindow().CodeStrings = e.PopupWindow().Strings;
    // A comparison answering anything but a consistent order.
    PS->Engine().evaluate(QStringLiteral("var L = TStringList.Create(); L.Add('a'); L.Add('b');"
                                         "var S = Editor.Selection; var Hostile = 0;"
                                         "function Cmp(l, a, b) { return [NaN, 1e300, -Infinity,"
                                         " 2147483648][Hostile++ % 4]; }"));
    const struct {
        const char* Call; // V stands for the value
        // An index past what the call names: an error, for the values OutOfRange gives.
        bool RangeChecked;
    } cases[] = {
        {"AutoComplete.SetImageIndex(V, 1)", true},
        {"AutoComplete.SetImageIndex(1, V)", false},
        {"AutoComplete.GetCodeWord(V)", false},
        {"AutoComplete.FormatActiveParam('f($a, $b)', V)", false},
        {"Editor.Lines[V] = 'x'", true},
        {"Editor.Lines[V]", false},
        {"Editor.LinesAsDisplayed[V]", false},
        {"Editor.TextPosToCursorPos(V)", false},
        {"Editor.CursorPosToTextPos(V, 1)", false},
        {"Editor.CursorPosToTextPos(1, V)", false},
        {"Editor.IsLineCollapsed(V)", false},
        {"Editor.IsLineExpanded(V)", false},
        {"Editor.ToggleLineCollapse(V)", false},
        {"Editor.TopLine = V", false},
        {"S.SelStart = V; S.SelLength = 2; Editor.Selection = S", false},
        {"S.SelStart = 1; S.SelLength = V; Editor.Selection = S", false},
        {"S.SelStartLine = V; S.SelStartCol = 0; S.SelEndLine = 1; S.SelEndCol = 2;"
         "Editor.Selection = S",
         false},
        {"S.SelStartLine = 1; S.SelStartCol = V; S.SelEndLine = 1; S.SelEndCol = V;"
         "Editor.Selection = S",
         false},
        {"S.SelStartLine = 1; S.SelStartCol = 0; S.SelEndLine = 2; S.SelEndCol = V;"
         "Editor.Selection = S",
         false},
        {"S.SelStartLine = 1; S.SelStartColReal = V; S.SelEndLine = 2; S.SelEndColReal = V;"
         "Editor.Selection = S",
         false},
        {"Document.PreviewTabIndex = V", false},
        {"Document.Encoding = V", false},
        {"Documents.Tab[V]", false},
        {"L.Insert(V, 'x')", true},
        {"L.Strings[V] = 'x'", true},
        {"L.Strings[V]", false},
        {"_v([1, 2, 3], [V])", false},
        {"_v([[1, 2], [3, 4]], [1, V])", false},
        {"SaveStringToFile('x', Script.Path + 'out.txt', V)", false},
        {"LoadStringFromFile(Script.Path + 'out.txt', V)", false},
        {"Script.TimeOut(V, '')", false},
        {"AutoCompleteLibrary.AddPHPEntry('H', V, 'n', '', '', V, false, '', '', '', '')", false},
        {"Editor.ExecAutoCompleteNow(String.fromCharCode(V))", false},
        {"var a = ['b', 'a']; a.length = V; CustomSortStringList(a, 'Cmp')", false},
        {"CustomSortStringList(['b', 'a', 'c'], 'Cmp')", false},
        {"TDockPanel.Create('P' + V, 'Z' + V)", false},
    };
    const qint64 before = ResidentMiB();
    for (const auto& c : cases) {
        for (const char* value : HostileValues) {
            const QString v = QString::fromLatin1(value);
            const QString call = QString::fromLatin1(c.Call).replace(u'V', v);
            SCOPED_TRACE(call.toStdString());
            const QString outcome = Outcome(call);
            if (c.RangeChecked && OutOfRange(v))
                EXPECT_EQ(outcome, QStringLiteral("error RangeError"));
            else
                EXPECT_TRUE(outcome == u"ok" || outcome.startsWith(u"error "))
                    << outcome.toStdString();
            e.HidePopupListBox();
            Settle();
            // Nothing grew by more than the text of a few lines, and the caret stands in the
            // text, not two billion columns to its right.
            EXPECT_LT(ResidentMiB() - before, 256);
            EXPECT_LT(e.Lines().GetTextAsStr().size(), text.size() + 64);
            EXPECT_LT(e.CurrentPosition().x(), 1000);
            EXPECT_LT(e.PopupWindow().ImageIndexCount(), 1000);
        }
    }
    // The writes that were in range did their work, the text is the document's still.
    EXPECT_TRUE(e.Lines().GetTextAsStr().startsWith(QStringLiteral("x\n")) ||
                e.Lines().GetTextAsStr().startsWith(QStringLiteral("<?php")));
}

// The index checks on the completion list the "auto_complete" handlers are lent: an item the
// handler appended takes a picture; one past the list raises an error the handler catches.
TEST_F(HostileCallsTest, CompletionPictureIndexIsCheckedAgainstTheList) {
    TChildForm* f = Doc();
    TEasyPopupWindow& pw = f->Editor()->PopupWindow();
    pw.Strings = {QStringLiteral("one"), QStringLiteral("two")};
    pw.CodeStrings = pw.Strings;
    const struct {
        const char* Call;
        const char* Outcome;
    } cases[] = {
        {"AutoComplete.SetImageIndex(1, 7)", "ok"},
        {"AutoComplete.SetImageIndex(-1, 7)", "ok"},
        {"AutoComplete.SetImageIndex(2, 7)", "error RangeError"},
        {"AutoComplete.SetImageIndex(2147483647, 1)", "error RangeError"},
        {"AutoComplete.SetImageIndex(1e9, 1)", "error RangeError"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(QString::fromLatin1(c.Call)), QLatin1String(c.Outcome)) << c.Call;
    EXPECT_EQ(pw.GetImageIndex(1), 7);
    EXPECT_LE(pw.ImageIndexCount(), 2);
}

// Huge texts: what a call copies into the document or a setting stays the size it was given;
// a call whose result would multiply it raises an error instead of asking for gigabytes.
TEST_F(HostileCallsTest, HugeTextsStayBounded) {
    TChildForm* f = Doc();
    TEasyEdit& e = *f->Editor();
    PS->Engine().evaluate(QStringLiteral("var Big = 'x'.repeat(50e6);"));
    const struct {
        const char* Call;
        const char* Outcome; // null: either
    } cases[] = {
        {"Replace(Big, 'x', 'yyyy')", "error RangeError"},
        {"RegexReplace(Big, 'x', 'yyyy', false)", "error RangeError"},
        {"RegexReplace(Big, '(x)', '$1$1$1', false)", "error RangeError"},
        {"RegexMatchAll(Big, 'x', false)", "error RangeError"},
        {"RegexMatchAll(Big, '(?=(x*))', false)", "error RangeError"},
        {"RegexMatch(Big, 'x+', false).length == 50e6 || (() => { throw 1; })()", "ok"},
        {"Replace('ab', 'a', Big).length == 50e6 + 1 || (() => { throw 1; })()", "ok"},
        {"AutoComplete.GetWordBeforeCursor(Big)", "ok"},
        {"Editor.ExecAutoCompleteNow(Big)", "ok"},
        {"Script.WriteSetting('big', Big)", nullptr},
        {"Editor.Lines[1] = Big", "ok"},
        {"Editor.SelText = Big", "ok"},
    };
    const qint64 before = ResidentMiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        const QString outcome = Outcome(QString::fromLatin1(c.Call));
        if (c.Outcome) {
            EXPECT_EQ(outcome, QLatin1String(c.Outcome));
        }
        e.HidePopupListBox();
        Settle();
        // The text and its undo step, and a copy or two on the way: not gigabytes.
        EXPECT_LT(ResidentMiB() - before, 1500);
    }
    EXPECT_LE(e.Lines().GetTextAsStr().size(), 100000100);
}
