#include "commands/dataactions.h"
#include "commands/editcommands.h"
#include "documents/actionstates.h"
#include "documents/tests/documenttesting.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

class EditCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        EditCommandHooks() = {};
        Actions = std::make_unique<TDataActions>();
        Connected = ConnectEditCommands(*Actions, *Window);
    }
    void TearDown() override {
        EditCommandHooks() = {};
        Actions.reset();
        ClearDocumentActions();
        DocumentTest::TearDown();
    }
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    // Runs a command as its menu item would; the enabling rules are not what is tested here.
    void Run(const char* Name) const {
        Act(Name)->setEnabled(true);
        Act(Name)->trigger();
    }
    // A document holding Text, the caret where "|" stands and, with "[" and "]", a selection.
    TChildForm* OpenAt(QString Text, const QString& Name = QStringLiteral("a.css")) {
        const auto offset = [](const QString& T, qsizetype At) {
            // The editor counts two characters per line break.
            return int(T.left(At).replace(QLatin1String("\n"), QLatin1String("\r\n")).size());
        };
        const qsizetype from = Text.indexOf(u'[');
        Text.remove(u'[');
        const qsizetype to = Text.indexOf(u']');
        Text.remove(u']');
        const qsizetype caret = Text.indexOf(u'|');
        Text.remove(u'|');
        TChildForm* f = Open(Box.Path(QStringLiteral("docs/") + Name), Text);
        ChildFormManager->SetActiveChild(f);
        if (from >= 0)
            f->Editor()->SetSel(offset(Text, from), offset(Text, to));
        else
            f->Editor()->SetSelStart(offset(Text, caret));
        return f;
    }
    static QString Line(TChildForm* F, int Index = 0) { return F->Editor()->Lines().Get(Index); }

    std::unique_ptr<TDataActions> Actions;
    QStringList Connected;
};

TEST_F(EditCommandsTest, ClipboardPanelAndPrefixerStayUnconnected) {
    EXPECT_FALSE(Connected.contains(QStringLiteral("ActExtClip")));
    EXPECT_FALSE(Connected.contains(QStringLiteral("ActCSSPrefixize")));
    for (const char* name : {"ActUndo", "ActPaste", "PasteMirror", "ActCopySyn", "ActColToHex",
                             "ActBlockSelect", "ActCodeCollapse", "ActCodeCollapse2"})
        EXPECT_TRUE(Connected.contains(QLatin1String(name))) << name;
}

// Insert Color: what the picker opens on, and what replaces it.
TEST_F(EditCommandsTest, InsertColorSelectsTheColourAtTheCaret) {
    const struct {
        const char* Text;
        const char* Initial; // what the picker is shown
        QColor Picked;       // invalid: the picker is cancelled
        const char* After;
    } cases[] = {
        // inside an rgba call: the whole call, answered in rgba form
        {"a { color: rgba(1, 2, 3, 0.|5); }", "rgba(1, 2, 3, 0.5)", QColor(10, 20, 30, 128),
         "a { color: rgba(10, 20, 30, 0.5); }"},
        // between "#" and the digits: the "#" goes with them
        {"b { color: #|ff0000; }", "#ff0000", QColor(0, 255, 0), "b { color: #00FF00; }"},
        {"b { color: #ff|0000; }", "#ff0000", QColor(0, 0, 255), "b { color: #0000FF; }"},
        {"c { color: hsl(120, 100%, 5|0%); }", "hsl(120, 100%, 50%)", QColor(255, 0, 0),
         "c { color: hsl(0, 100%, 50%); }"},
        {"d { color: re|d; }", "red", QColor(0, 0, 0), "d { color: #000000; }"},
        // right after the ")": the selection stays as it is (none), the colour goes in there
        {"e { color: rgb(1, 2, 3)|; }", "", QColor(255, 255, 255),
         "e { color: rgb(1, 2, 3)#FFFFFF; }"},
        {"f { color: rgb(1, 2, 3); |}", "", QColor(0, 0, 0), "f { color: rgb(1, 2, 3); #000000}"},
        // a selection of the user's is what the picker gets
        {"g { [color]: blue; }", "color", QColor(255, 0, 0), "g { #FF0000: blue; }"},
        // not inside a word: nothing is selected
        {"h { color: |blue; }", "", QColor(), "h { color: blue; }"},
        // a call without its ")": the selection stays as it is
        {"i { color: rgb(1, |2", "", QColor(), "i { color: rgb(1, 2"},
        // cancelled: nothing changes
        {"j { color: #ab|c; }", "#abc", QColor(), "j { color: #abc; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TChildForm* f = OpenAt(QString::fromUtf8(c.Text));
        QString initial = QStringLiteral("(not asked)");
        EditCommandHooks().OnPickColor = [&](const QString& Initial, const QStringList&,
                                             const QStringList&, QColor& Chosen) {
            initial = Initial;
            Chosen = c.Picked;
            return c.Picked.isValid();
        };
        Run("ActColToHex");
        EXPECT_EQ(initial.toStdString(), c.Initial);
        EXPECT_EQ(Line(f).toStdString(), c.After);
    }
}

// The picker's extra palettes hold the colours of the document.
TEST_F(EditCommandsTest, InsertColorOffersTheDocumentsColours) {
    Window->OnGetEditor = [] { return ChildFormManager->ActiveChild()->Editor(); };
    Window->OnActiveDocType = GetActiveDocType;
    OpenAt(QStringLiteral("a { color: #123456; }\nb { background: |red; }\n"));
    QStringList colours;
    EditCommandHooks().OnPickColor = [&](const QString&, const QStringList& Document,
                                         const QStringList&, QColor&) {
        colours = Document;
        return false;
    };
    Run("ActColToHex");
    EXPECT_TRUE(colours.contains(QStringLiteral("#123456"))) << colours.join(u' ').toStdString();
}

// Word wrap switched on wraps every document, also one whose very long line had kept it from
// wrapping; off unwraps them all.
TEST_F(EditCommandsTest, WordWrapReachesEveryDocument) {
    AppSettings.WordWrap = false;
    TChildForm* a = OpenAt(QStringLiteral("<?php\necho 1;|\n"), QStringLiteral("a.php"));
    TChildForm* b = OpenAt(QStringLiteral("<?php\necho 2;|\n"), QStringLiteral("b.php"));
    b->HugeDisableWordWrap = true;
    Run("ActWordWrap");
    EXPECT_TRUE(AppSettings.WordWrap);
    EXPECT_TRUE(Act("ActWordWrap")->isChecked());
    for (TChildForm* f : {a, b}) {
        EXPECT_TRUE(f->Editor()->WordWrap());
        EXPECT_FALSE(f->HugeDisableWordWrap);
        EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 1));
    }
    // The editor settings applied again later keep the wrap.
    RefreshAllEditors();
    EXPECT_TRUE(b->Editor()->WordWrap());
    Run("ActWordWrap");
    EXPECT_FALSE(AppSettings.WordWrap);
    EXPECT_FALSE(Act("ActWordWrap")->isChecked());
    EXPECT_FALSE(a->Editor()->WordWrap());
    EXPECT_FALSE(b->Editor()->WordWrap());
}

// The two folding modes are exclusive: switching one on switches the other off.
TEST_F(EditCommandsTest, FoldingModesAreExclusive) {
    OpenAt(QStringLiteral("<?php\nif (1) {\n    echo 1;|\n}\n"), QStringLiteral("a.php"));
    AppSettings.CodeCollapse = false;
    AppSettings.CodeCollapse2 = true;
    Act("ActCodeCollapse2")->setChecked(true);
    Run("ActCodeCollapse");
    EXPECT_TRUE(AppSettings.CodeCollapse);
    EXPECT_FALSE(AppSettings.CodeCollapse2);
    EXPECT_TRUE(Act("ActCodeCollapse")->isChecked());
    EXPECT_FALSE(Act("ActCodeCollapse2")->isChecked());

    Run("ActCodeCollapse2");
    EXPECT_FALSE(AppSettings.CodeCollapse);
    EXPECT_TRUE(AppSettings.CodeCollapse2);
    EXPECT_FALSE(Act("ActCodeCollapse")->isChecked());
    EXPECT_TRUE(Act("ActCodeCollapse2")->isChecked());

    Run("ActCodeCollapse2"); // off, the other stays off
    EXPECT_FALSE(AppSettings.CodeCollapse);
    EXPECT_FALSE(AppSettings.CodeCollapse2);
    EXPECT_FALSE(Act("ActCodeCollapse2")->isChecked());
}

// The switches of every editor: the setting, the check and what the editors show.
TEST_F(EditCommandsTest, OptionSwitchesReachTheEditors) {
    TChildForm* f = OpenAt(QStringLiteral("<?php\necho 1;|\n"), QStringLiteral("a.php"));
    AppSettings.ClickableURL = false;
    AppSettings.HiddenCharacters = false;
    const auto urls = [f] {
        return f->Editor()->EditSource()->Options().Contains(srHighlightUrls);
    };
    const auto marks = [f] { return f->Editor()->Options().Contains(eoPaintFormattingMarks); };
    const auto block = [f] { return f->Editor()->BlockSelMode() == bsBlock; };
    const struct {
        const char* Name;
        std::function<bool()> Shown;
        const bool* Setting;
    } cases[] = {{"ActURL", urls, &AppSettings.ClickableURL},
                 {"ActHiddenCharacters", marks, &AppSettings.HiddenCharacters},
                 {"ActBlockSelect", block, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool on : {true, false}) {
            Run(c.Name);
            EXPECT_EQ(Act(c.Name)->isChecked(), on);
            EXPECT_EQ(c.Shown(), on);
            if (c.Setting) {
                EXPECT_EQ(*c.Setting, on);
            }
        }
    }
}

// Undo down to the start disables Undo and enables Redo; the modified pane follows.
TEST_F(EditCommandsTest, UndoFollowsTheEditorsState) {
    TChildForm* f = OpenAt(QStringLiteral("<?php\necho 1;|\n"), QStringLiteral("a.php"));
    f->Editor()->InsertTypedText(QStringLiteral("x"));
    ASSERT_TRUE(f->Editor()->Modified());
    Run("ActUndo");
    EXPECT_EQ(Line(f, 1), QStringLiteral("echo 1;"));
    EXPECT_FALSE(Act("ActUndo")->isEnabled());
    EXPECT_TRUE(Act("ActRedo")->isEnabled());
    EXPECT_TRUE(ShellStatusBar()->StatusPanelModified()->text().isEmpty());
    Run("ActRedo");
    EXPECT_EQ(Line(f, 1), QStringLiteral("echo 1;x"));
    EXPECT_TRUE(Act("ActUndo")->isEnabled());
    EXPECT_FALSE(Act("ActRedo")->isEnabled());
    EXPECT_FALSE(ShellStatusBar()->StatusPanelModified()->text().isEmpty());
}

// Paste works without a document: it makes one first.
TEST_F(EditCommandsTest, PasteWithoutDocumentMakesOne) {
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    ASSERT_EQ(ChildFormManager->FormCount(), 0);
    Actions->DisableActions(); // the state without a document: Paste stays on
    ASSERT_TRUE(Act("ActPaste")->isEnabled());
    Act("ActPaste")->trigger();
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(Line(ChildFormManager->ActiveChild()), QStringLiteral("pasted"));
}

// Copy and cut take the word at the caret when nothing is selected; copy leaves the caret.
TEST_F(EditCommandsTest, CopyAndCutTakeTheWordAtTheCaret) {
    TChildForm* f = OpenAt(QStringLiteral("alpha be|ta gamma"), QStringLiteral("a.txt"));
    const int caret = f->Editor()->SelStart();
    Run("ActCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    EXPECT_FALSE(f->Editor()->SelAvail());
    EXPECT_EQ(f->Editor()->SelStart(), caret);
    f->Editor()->SetSelStart(14);
    Run("CutMirror");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gamma"));
    EXPECT_EQ(Line(f), QStringLiteral("alpha beta "));
}

// Copy with highlighting puts the plain text and the RTF on the clipboard together.
TEST_F(EditCommandsTest, CopyWithHighlightingGivesTextAndRtf) {
    OpenAt(QStringLiteral("<?php\n[echo 1;]\n"), QStringLiteral("a.php"));
    Run("ActCopySyn");
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("echo 1;"));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).toStdString();
    EXPECT_TRUE(rtf.contains("echo"));
}

// Indent and unindent work on the caret line without a selection, the caret staying on its
// text, and on every selected line with one.
TEST_F(EditCommandsTest, IndentTheCaretLineOrTheSelectedLines) {
    TChildForm* f = OpenAt(QStringLiteral("one\nt|wo\nthree\n"), QStringLiteral("a.txt"));
    f->Editor()->SetBlockIndent(4);
    Run("ActIndent");
    EXPECT_EQ(Line(f, 1), QStringLiteral("    two"));
    EXPECT_EQ(Line(f, 0), QStringLiteral("one"));
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(5, 1));
    Run("ActUnindent");
    EXPECT_EQ(Line(f, 1), QStringLiteral("two"));
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(1, 1));

    f->Editor()->SetSel(0, 10); // "one", "two"
    Run("ActIndent");
    EXPECT_EQ(Line(f, 0), QStringLiteral("    one"));
    EXPECT_EQ(Line(f, 1), QStringLiteral("    two"));
    EXPECT_EQ(Line(f, 2), QStringLiteral("three"));
}

// Delete Line takes the caret line; Delete the selection.
TEST_F(EditCommandsTest, DeleteLineAndSelection) {
    TChildForm* f = OpenAt(QStringLiteral("one\nt|wo\nthree\n"), QStringLiteral("a.txt"));
    Run("ActDeleteLine");
    EXPECT_EQ(Line(f, 0), QStringLiteral("one"));
    EXPECT_EQ(Line(f, 1), QStringLiteral("three"));
    f->Editor()->SetSel(0, 2);
    Run("ActDelete");
    EXPECT_EQ(Line(f, 0), QStringLiteral("e"));
}

} // namespace
